/*
 * Reads and writes race timestamps as UTC seconds. ReadIsoTime runs ReadFields, which walks the
 * text with a Cursor and collects several things: the local fields as written, whether a fraction
 * rounds up, an optional offset and a leap-second flag. It then turns them into UTC, either by
 * subtracting the offset or, with no offset, through the given zone. The rounding and leap second
 * are added last, and the result must fit an unsigned 32-bit count of seconds since 1970. A
 * refusal carries the reason ReadFields or ReadOffset set, or the generic kNotATime when they set
 * none; IsoTimeText writes the reverse form with the zone's offset.
 */
#include "race/race_time.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <date/date.h>

namespace wing {
namespace {

// Offsets are bounded to 18 hours either way, 64800 seconds; ReadOffset refuses anything beyond.
constexpr int kMaxOffsetSeconds = 18 * 3600;
constexpr std::int64_t kLastMoment = std::numeric_limits<std::uint32_t>::max();  // logger times are 32-bit

// Reads the text from left to right; every step fails without moving on a mismatch.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}
    bool AtEnd() const { return m_at == m_text.size(); }
    // Yields '\0' past the end, so Take and the digit tests below need no separate bounds check:
    // no digit or wanted character equals it.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++m_at;
        return true;
    }
    bool TakeAny(std::string_view set) {
        if (AtEnd() || set.find(m_text[m_at]) == std::string_view::npos) return false;
        ++m_at;
        return true;
    }
    // Exactly `count` digits.
    std::optional<int> Digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = Peek();
            // Any non-digit fails the whole read, after the digits before it were consumed: asking
            // two digits of "7:" gives nothing.
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
            ++m_at;
        }
        return value;
    }
    // A fraction's digits, of any length: whether it is above, at or below one half.
    std::optional<int> HalfComparison() {
        if (Peek() < '0' || Peek() > '9') return std::nullopt;
        const int first = Peek() - '0';
        bool restNonZero = false;
        // Every remaining digit is consumed; only the first digit and whether any later one is
        // non-zero matter. ".5000" gives 0 (a tie), ".5001" gives 1 and ".4999" gives -1.
        for (++m_at; Peek() >= '0' && Peek() <= '9'; ++m_at) restNonZero |= Peek() != '0';
        if (first != 5) return first > 5 ? 1 : -1;
        return restNonZero ? 1 : 0;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// What ReadFields hands back: the wall-clock fields as written, plus the adjustments ReadIsoTime
// applies after converting them to UTC.
struct Written {
    LocalDateTime local;
    int roundUp = 0;                 // 1 when the fraction rounds up to the next second
    std::optional<int> offset;       // seconds east of UTC, when the text gives one
    bool leapSecond = false;         // ":60", RFC 3339's leap second: the next second's moment
};

TimeReading Refused(std::string why) { return TimeReading{std::nullopt, std::move(why)}; }

const char kNotATime[] = "not a date and time (YYYY-MM-DD HH:MM[:SS], with Z or an offset such as +02:00)";

// The offset after the time, "Z", "+02", "+0200" or "+02:00"; `why` set when it is out of bounds.
std::optional<int> ReadOffset(Cursor& in, std::string& why) {
    if (in.TakeAny("Zz")) return 0;
    const char sign = in.Peek();
    if (!in.TakeAny("+-")) return std::nullopt;
    const auto hours = in.Digits(2);
    if (!hours) return std::nullopt;
    int minutes = 0;
    // Minutes are read only when text follows the hours, so a final "+02" is whole; with more text
    // the colon is optional, but two digits must follow.
    if (!in.AtEnd()) {
        in.Take(':');  // "+0200" and "+02:00" alike
        const auto mm = in.Digits(2);
        if (!mm) return std::nullopt;
        minutes = *mm;
    }
    // Example: "+05:30" gives 19800 seconds; "+18:30" gives 66600, above 64800, and is refused
    // with a reason.
    const int seconds = *hours * 3600 + minutes * 60;
    if (minutes > 59 || seconds > kMaxOffsetSeconds) {
        char text[16];
        std::snprintf(text, sizeof text, "%c%02d:%02d", sign, *hours, minutes);
        why = std::string("the offset ") + text + " is beyond \xC2\xB1" "18:00";
        return std::nullopt;
    }
    // Seconds east of UTC, so "-03:00" gives -10800.
    return sign == '-' ? -seconds : seconds;
}

// The fields as written, checked one by one; `why` says what is wrong when none.
std::optional<Written> ReadFields(std::string_view text, std::string& why) {
    Cursor in(text);
    Written w;
    const auto y = in.Digits(4);
    const auto mo = in.Take('-') ? in.Digits(2) : std::nullopt;
    const auto d = in.Take('-') ? in.Digits(2) : std::nullopt;
    if (!y || !mo || !d || !in.TakeAny("Tt ")) return std::nullopt;
    const auto h = in.Digits(2);
    const auto mi = in.Take(':') ? in.Digits(2) : std::nullopt;
    if (!h || !mi) return std::nullopt;
    int s = 0;
    if (in.Take(':')) {
        const auto ss = in.Digits(2);
        if (!ss) return std::nullopt;
        s = *ss;
        if (in.Take('.')) {
            const auto half = in.HalfComparison();
            if (!half) return std::nullopt;
            // To the nearest second; a tie goes to the even second.
            w.roundUp = *half > 0 || (*half == 0 && s % 2 == 1) ? 1 : 0;
        }
    }
    // Anything after the time must be one whole offset; text left after it fails the read.
    if (!in.AtEnd()) {
        w.offset = ReadOffset(in, why);
        if (!w.offset || !in.AtEnd()) return std::nullopt;
    }
    const date::year_month_day ymd{date::year(*y), date::month(static_cast<unsigned>(*mo)), date::day(static_cast<unsigned>(*d))};
    // Range checks run only once the whole text has parsed, so malformed text gets the generic
    // message and only well-formed but impossible values, such as February 30 or 24:00, get this
    // one.
    if (!ymd.ok() || *h > 23 || *mi > 59 || s > 60) {
        why = "no such date or time";
        return std::nullopt;
    }
    // A leap second is stored as :59 and its extra second added after conversion, so 23:59:60Z
    // reads as the next day's 00:00:00Z.
    w.leapSecond = s == 60;
    w.local = LocalDateTime{*y, *mo, *d, *h, *mi, w.leapSecond ? 59 : s};
    return w;
}

}  // namespace

TimeReading ReadIsoTime(std::string_view text, const TimeZone* zone) {
    std::string why;
    const auto written = ReadFields(text, why);
    // ReadFields leaves `why` empty for a plain mismatch in the text, which gets the generic
    // kNotATime.
    if (!written) return Refused(why.empty() ? kNotATime : why);
    const LocalDateTime& l = written->local;
    std::int64_t utc = 0;
    if (written->offset) {
        const date::sys_days day = date::year_month_day{date::year(l.year), date::month(static_cast<unsigned>(l.month)),
                                                        date::day(static_cast<unsigned>(l.day))};
        // Days since the epoch times 86400, plus the seconds of the day, less the offset:
        // 2026-06-01T07:00:00+02:00 lands on 05:00:00Z that day.
        utc = static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400 + l.hour * 3600 + l.minute * 60 + l.second -
              *written->offset;
    } else {
        if (zone == nullptr) return Refused("no offset, and no time zone to read it in");
        const LocalMoment moment = zone->FromLocal(l);
        // A local time the zone skipped or showed twice is refused rather than guessed; any kind
        // other than these and Unique gets the generic message.
        if (moment.kind == LocalMoment::Kind::Skipped || moment.kind == LocalMoment::Kind::Repeated)
            return Refused("not one moment in " + zone->Name() + ": the clocks skipped that time or showed it twice");
        if (moment.kind != LocalMoment::Kind::Unique) return Refused(kNotATime);
        utc = moment.earlier;
    }
    // Added after conversion, so a rounded-up 23:59:59.6 carries into the next day by plain
    // arithmetic.
    utc += written->roundUp + (written->leapSecond ? 1 : 0);
    if (utc < 0) return Refused("before 1970");
    // kLastMoment is the largest unsigned 32-bit count of seconds, the moment the refusal text
    // names.
    if (utc > kLastMoment) return Refused("after 2106-02-07 06:28:15 UTC");
    return TimeReading{utc, {}};
}

std::optional<std::int64_t> ParseIsoTime(std::string_view text, const TimeZone* zone) { return ReadIsoTime(text, zone).utc; }

std::string IsoTimeText(std::int64_t utc, const TimeZone& zone) {
    const std::string local = zone.Format(utc, "%Y-%m-%dT%H:%M:%S");
    const long offset = zone.OffsetAt(utc);
    // A zero offset is written as Z, which ReadOffset reads back as 0.
    if (offset == 0) return local + "Z";
    // Example: an offset of -19800 seconds gives 330 minutes and the text "-05:30"; an offset's
    // seconds beyond whole minutes are dropped.
    const long minutes = std::labs(offset) / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return local + text;
}

}  // namespace wing
