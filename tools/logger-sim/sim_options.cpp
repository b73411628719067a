/*
 * Parses the logger simulator's command-line arguments into SimOptions and supplies its usage
 * text. Small helpers turn text into bounded integers, locale-independent decimals, command ids,
 * coordinates and times; on bad input they return nullopt or false, so the caller can report a
 * single error. ParseSimOptions walks the arguments once and accepts both "--name value" and
 * "--name=value". It fills the device config, flight and faults directly, but gathers route
 * options in a RouteOptions that CheckRoute judges together after the last argument. The first bad
 * argument stops parsing, with a message in error.
 */
#include "logger-sim/sim_options.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/time_zone.h"
#include "race/race_time.h"
#include "platform/numbers.h"

namespace wing::sim {
namespace {

// The most a reply can carry after its 16-byte body: the logger takes bodies of up to 1024 bytes.
constexpr long long kMaxExtraBytes = 1024 - 16;

// Parses the whole string as a signed integer in [lo, hi]. Base 0 lets strtoll read "0x1F" as hex
// and a leading 0 as octal, so "010" gives 8.
std::optional<long long> Integer(const std::string& text, long long lo, long long hi) {
    // Needed because strtoll on an empty string returns 0 with end at the terminator, which the
    // checks below would accept.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // Cleared so that a stale ERANGE from an earlier call is not taken for overflow here; strtoll
    // sets errno when the text lies outside long long.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 0);
    // *end must be the terminator, so trailing text such as "12abc" fails. Well-formed numbers
    // outside [lo, hi] also give nullopt.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

// A decimal point whatever the locale: the options are written the same everywhere.
std::optional<double> Real(const std::string& text, double lo, double hi) {
    const auto v = ReadDecimal(text);
    // Written as a negated conjunction so that a NaN, which fails every comparison, is rejected as
    // well.
    if (!v || !(*v >= lo && *v <= hi)) return std::nullopt;
    return v;
}

// "CMD.SUB" -> command and sub id.
bool CommandIds(const std::string& text, int& command, int& sub) {
    // Splits at the first dot only: "1.2.3" leaves "2.3" for the sub id, which Integer rejects for
    // its trailing text.
    auto dot = text.find('.');
    if (dot == std::string::npos) return false;
    // Both ids are limited to 0-0xFFFF and accept any base Integer does, so "0x10.2" gives command
    // 16, sub 2.
    auto c = Integer(text.substr(0, dot), 0, 0xFFFF), s = Integer(text.substr(dot + 1), 0, 0xFFFF);
    if (!c || !s) return false;
    command = static_cast<int>(*c);
    sub = static_cast<int>(*s);
    return true;
}

// Always returns at least one part, so callers may read parts[0] unchecked. "" gives {""}, "a,,b"
// gives three parts, and a trailing separator adds an empty last part.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        auto pos = text.find(sep, from);
        // When pos is npos, pos - from stays huge, so substr takes the rest of the text.
        parts.push_back(text.substr(from, pos - from));
        if (pos == std::string::npos) return parts;
        from = pos + 1;
    }
}

// "LAT,LON" in degrees.
bool LatLon(const std::string& text, double& lat, double& lon) {
    const auto parts = Split(text, ',');
    // Exactly two parts: "1,2,3" and a lone "50" both fail.
    if (parts.size() != 2) return false;
    // Latitude is bounded to ±90 and longitude to ±180, so a value entered as "120,50" fails on
    // the latitude.
    const auto la = Real(parts[0], -90, 90), lo = Real(parts[1], -180, 180);
    if (!la || !lo) return false;
    lat = *la;
    lon = *lo;
    return true;
}

// Seconds since 1970, or an ISO 8601 time ("2026-06-14T07:15:00+02:00"; without an
// offset, the PC's local time).
std::optional<long long> Moment(const std::string& text) {
    // Plain numbers are tried first, so "1718342100" is read as seconds. Text that is not a plain
    // number in 1..0xFFFFFFFF falls through to the ISO parser.
    if (auto seconds = Integer(text, 1, 0xFFFFFFFFLL)) return seconds;
    const TimeZone pc = TimeZone::Pc();
    const auto utc = ParseIsoTime(text, &pc);
    // The same 1..0xFFFFFFFF bound keeps any result within the 32-bit range that --start casts it
    // to.
    if (!utc || *utc < 1 || *utc > 0xFFFFFFFFLL) return std::nullopt;
    return *utc;
}

// The route options taken together once all are read.
struct RouteOptions {
    // from and to record which endpoints were given. other marks --speed, --rest or --lost-at, and
    // distance marks --distance, which must not be combined with a route.
    bool from = false, to = false, other = false, distance = false;
    // Holds coordinates, speed, rests and loss point; it reaches the flight only when CheckRoute
    // accepts it.
    FlightRoute route;
};

// With no endpoint given, it returns true and leaves flight unchanged, unless a route-only option
// was used. Otherwise it checks the combination and copies the route. error is written only on
// failure.
bool CheckRoute(const RouteOptions& r, FlightSpec& flight, std::string& error) {
    if (!r.from && !r.to) {
        if (r.other) error = "--speed, --rest and --lost-at need a route: --fly-from and --fly-to";
        return !r.other;
    }
    if (!r.from || !r.to) {
        error = "a route needs both --fly-from and --fly-to";
        return false;
    }
    // zeroFix is read from flight, so --zero-fix conflicts with a route whichever order the two
    // options came in.
    if (r.distance || flight.zeroFix) {
        error = "--distance and --zero-fix do not apply to a route";
        return false;
    }
    double metres = 0;
    // Geodesic distance in metres on the WGS84 ellipsoid between release point and loft; every
    // later kilometre bound is measured against it.
    GeographicLib::Geodesic::WGS84().Inverse(r.route.fromLat, r.route.fromLon, r.route.toLat, r.route.toLon, metres);
    if (metres < 1000) {
        error = "--fly-to: the loft must lie at least 1 km from the release point";
        return false;
    }
    // Uses >=, so a point exactly at the loft counts as beyond. On a 3 km route, --lost-at 3 or
    // --rest 3:10 fails, while 2.99 passes.
    const auto beyond = [&](double km) { return km * 1000 >= metres; };
    // Real already allows 0, so this check is what excludes a loss at the release point itself.
    if (r.route.lostAtKm && *r.route.lostAtKm <= 0) {
        error = "--lost-at: the bird must leave the release point";
        return false;
    }
    if (r.route.lostAtKm && beyond(*r.route.lostAtKm)) {
        error = "--lost-at: beyond the loft (" + std::to_string(metres / 1000) + " km away)";
        return false;
    }
    // Equal distances pass, so two rests at the same km are allowed; 10 followed by 5 fails.
    for (std::size_t i = 1; i < r.route.rests.size(); ++i)
        if (r.route.rests[i].atKm < r.route.rests[i - 1].atKm) {
            error = "--rest: give the rests in the order they come";
            return false;
        }
    // A rest at km 0 passes, since only the loft end is bounded here.
    if (std::any_of(r.route.rests.begin(), r.route.rests.end(), [&](const RouteRest& rest) { return beyond(rest.atKm); })) {
        error = "--rest: beyond the loft (" + std::to_string(metres / 1000) + " km away)";
        return false;
    }
    // Copied only after every check, so a rejected route leaves flight.route as it was.
    flight.route = r.route;
    return true;
}

}  // namespace

// Returns a string literal, so the pointer stays valid for the whole run. It describes the options
// ParseSimOptions parses.
const char* SimUsage() {
    return "usage: wing-logger-sim [options]\n"
           "Plays the GPS logger on a pseudo-terminal registered as a Prolific adapter.\n"
           "Prints \"COM<n> <pty>\" when ready; runs until SIGINT, SIGTERM or SIGHUP, or a hang-up fault.\n"
           "Port:\n"
           "  --com N                  COM number to register (default: lowest free)\n"
           "  --no-register            do not enter the port in the serial device map\n"
           "Device:\n"
           "  --sn TEXT | --no-sn | --old-firmware   serial number, none, or Get SN refused (5)\n"
           "  --fw-version A.B.C.D     firmware version (default 1.2.3.4)\n"
           "  --battery TENTHS         battery in tenths of a volt, 0-63 (default 41)\n"
           "  --switch N               switch: 0 off, 1 on, other unknown (default 1)\n"
           "  --record-mode N          record mode 0-3 (default 0)\n"
           "  --start-type N           0 start now, 1 reserved (default 0)\n"
           "  --reserved-start T       reserved start, seconds since 1970 UTC\n"
           "  --clock-offset S         device clock = PC clock + S seconds\n"
           "  --set-mode-skew S        Set Mode stores the reserved start + S (verification NG)\n"
           "Log:\n"
           "  --seed N                 flight generated from seed N (default 1)\n"
           "  --slots N                exactly N slots, 0-2048 (default: the whole flight)\n"
           "  --distance KM            release point to loft (default 300)\n"
           "  --log-mode N             interval mode of the flight (default: --record-mode)\n"
           "  --log-start T            release time, seconds since 1970 UTC\n"
           "  --satellite-every N      a satellite slot after every N positions (default 4)\n"
           "  --nonfix-percent P       position slots without fix (default 3)\n"
           "  --cross-midnight         release at 22:00 local time\n"
           "  --zero-fix               one fix at 0,0\n"
           "  --empty-log              no slots stored\n"
           "  --records FILE           the log from FILE: raw 16-byte slots\n"
           "  --start TIME             release time: ISO 8601 (no offset: local time) or seconds since 1970\n"
           "Route (instead of a flight in the seed's region):\n"
           "  --fly-from LAT,LON       release point, degrees\n"
           "  --fly-to LAT,LON         loft, degrees\n"
           "  --speed M_PER_MIN        on the wing, metres a minute (default 1200)\n"
           "  --rest KM:MINUTES        sit MINUTES at KM from the release (repeatable, in order)\n"
           "  --lost-at KM             the bird stays at KM and never reaches the loft\n"
           "Faults:\n"
           "  --refuse C.S:CODE[:N]    refuse command C.S with status CODE (the first N times)\n"
           "  --drop N[@C.S]           drop every Nth reply (to command C.S)\n"
           "  --corrupt N[@C.S]        corrupt the checksum of every Nth reply\n"
           "  --duplicate N[@C.S]      send every Nth reply twice\n"
           "  --duplicate-late N[@C.S] send every Nth reply again when the next request arrives\n"
           "  --extra-data B[:N][@C.S] every (Nth) reply carries B bytes after its 16-byte body\n"
           "  --garbage N              N random bytes before every reply\n"
           "  --garbage-stream         random bytes without pause between replies\n"
           "  --split MAX[:MS]         replies in random chunks of 1..MAX bytes, MS apart\n"
           "  --delay MS               wait MS before every reply\n"
           "  --board-missing FROM[:TO]  status refused with code 8 between these seconds\n"
           "  --hangup-after K         answer K Read Log requests, hang up at the next\n"
           "  --overcount N            report N slots more than stored; they read as erased\n"
           "  --fault-seed N           seed of garbage bytes and chunk sizes\n"
           "Other:\n"
           "  --no-pacing              send at full speed instead of 115200 baud\n"
           "  --frame-log FILE|-       one line per frame in and out (- = standard error)\n"
           "  --help\n";
}

// Options apply in the order given: a repeated single-value option keeps its last value, while
// --refuse and the reply faults accumulate. On failure, options may already be partly filled.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error) {
    SimConfig& c = options.config;
    Faults& f = c.faults;
    RouteOptions route;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        // Only arguments starting with "--" are split, at their first '='. "--com=3" gives name
        // --com and value 3, whereas "-h" never carries a value.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Writes "name: why" into error and returns false. Branches either store it in ok or
        // return it straight out of ParseSimOptions.
        auto bad = [&](const std::string& why = "invalid value") {
            error = name + ": " + why;
            return false;
        };
        // A flag written as "--no-sn=x" fails flag(), drops through the chain and is reported as
        // an unknown option.
        auto flag = [&]() { return !hasValue; };
        // Takes the next argument as the value when none came after '=', advancing i so the loop
        // skips it. At the end of args it fails.
        auto take = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        // Casts the checked value to out's own type, so the bounds passed at each call must fit
        // that type.
        auto integer = [&](long long lo, long long hi, auto& out) {
            if (!take()) return bad("needs a value");
            auto v = Integer(value, lo, hi);
            if (!v) return bad();
            out = static_cast<std::remove_reference_t<decltype(out)>>(*v);
            return true;
        };
        auto replyFault = [&](ReplyFaultKind kind) {
            if (!take()) return bad("needs a value");
            ReplyFault rf;
            rf.kind = kind;
            auto at = value.find('@');
            auto every = Integer(value.substr(0, at), 1, 1000000);
            if (!every) return bad();
            rf.every = static_cast<int>(*every);
            if (at != std::string::npos && !CommandIds(value.substr(at + 1), rf.command, rf.sub)) return bad();
            f.replyFaults.push_back(rf);
            return true;
        };

        bool ok = true;
        if (name == "--help" || name == "-h") options.help = true;
        else if (name == "--com") ok = integer(1, 0x7FFFFFFF, c.comNumber);
        else if (name == "--no-register" && flag()) c.registerPort = false;
        else if (name == "--sn") {
            // The comma expression sets both the mode and the number, then yields true.
            ok = take() ? (c.serialMode = SerialNumberMode::Present, c.serialNumber = value, true) : bad("needs a value");
        } else if (name == "--no-sn" && flag()) c.serialMode = SerialNumberMode::None;
        else if (name == "--old-firmware" && flag()) c.serialMode = SerialNumberMode::OldFirmware;
        else if (name == "--fw-version") {
            if (!take()) return bad("needs a value");
            auto parts = Split(value, '.');
            if (parts.size() != 4) return bad();
            std::uint32_t v = 0;
            for (const auto& p : parts) {
                auto n = Integer(p, 0, 255);
                if (!n) return bad();
                v = (v << 8) | static_cast<std::uint32_t>(*n);
            }
            c.version = v;
        } else if (name == "--battery") ok = integer(0, 63, c.battery);
        else if (name == "--switch") ok = integer(0, 255, c.switchPos);
        else if (name == "--record-mode") ok = integer(0, 3, c.recordMode);
        else if (name == "--start-type") ok = integer(0, 1, c.startType);
        else if (name == "--reserved-start") ok = integer(0, 0xFFFFFFFFLL, c.reservedStart);
        else if (name == "--clock-offset") ok = integer(-0xFFFFFFFFLL, 0xFFFFFFFFLL, c.clockOffset);
        else if (name == "--set-mode-skew") ok = integer(-0xFFFFFFFFLL, 0xFFFFFFFFLL, c.setModeTimeSkew);
        else if (name == "--seed") ok = integer(0, 0xFFFFFFFFLL, c.flight.seed);
        else if (name == "--slots") ok = integer(0, kLogCapacity, c.flight.slots);
        else if (name == "--distance") {
            if (!take()) return bad("needs a value");
            auto v = Real(value, 0, 5000);
            if (!v) return bad();
            c.flight.distanceKm = *v;
            // Recorded so that CheckRoute can reject --distance alongside a route.
            route.distance = true;
        } else if (name == "--start") {
            if (!take()) return bad("needs a value");
            auto v = Moment(value);
            // Beyond Moment's own lower bound of 1, the time must also be later than
            // kBasketSeconds.
            if (!v || *v <= kBasketSeconds) return bad("not a time: ISO 8601 or seconds since 1970");
            // --log-start writes the same field, so whichever of the two comes last wins.
            c.flight.startTime = static_cast<std::uint32_t>(*v);
        } else if (name == "--fly-from" || name == "--fly-to") {
            if (!take()) return bad("needs a value");
            const bool from = name == "--fly-from";
            // The ternaries pick the from or to pair of fields; the seen flag is set only after
            // both numbers parse.
            if (!LatLon(value, from ? route.route.fromLat : route.route.toLat, from ? route.route.fromLon : route.route.toLon))
                return bad("LAT,LON in degrees, e.g. 50.85,4.35");
            (from ? route.from : route.to) = true;
        } else if (name == "--speed") {
            if (!take()) return bad("needs a value");
            auto v = Real(value, 100, 3000);
            if (!v) return bad("metres a minute, 100-3000");
            route.route.metresPerMinute = *v;
            route.other = true;
        } else if (name == "--rest") {
            if (!take()) return bad("needs a value");
            auto parts = Split(value, ':');
            auto km = Real(parts[0], 0, 5000);
            // parts[1] is read only when there are exactly two parts. Minutes run from 1 to
            // 7*24*60 = 10080.
            auto minutes = parts.size() == 2 ? Integer(parts[1], 1, 7 * 24 * 60) : std::optional<long long>();
            if (parts.size() != 2 || !km || !minutes) return bad("KM:MINUTES");
            // Order is not checked here; CheckRoute checks it once all rests are in.
            route.route.rests.push_back({*km, static_cast<int>(*minutes)});
            route.other = true;
        } else if (name == "--lost-at") {
            if (!take()) return bad("needs a value");
            auto v = Real(value, 0, 5000);
            if (!v) return bad();
            route.route.lostAtKm = *v;
            route.other = true;
        } else if (name == "--log-mode") ok = integer(0, 3, c.flight.recordMode);
        else if (name == "--log-start") ok = integer(1, 0xFFFFFFFFLL, c.flight.startTime);
        else if (name == "--satellite-every") ok = integer(0, 1000, c.flight.satelliteEvery);
        else if (name == "--nonfix-percent") {
            if (!take()) return bad("needs a value");
            auto v = Real(value, 0, 100);
            if (!v) return bad();
            c.flight.nonFixPercent = *v;
        } else if (name == "--cross-midnight" && flag()) c.flight.crossMidnight = true;
        else if (name == "--zero-fix" && flag()) c.flight.zeroFix = true;
        else if (name == "--empty-log" && flag()) c.records = std::vector<LogSlot>{};
        else if (name == "--records") {
            if (!take()) return bad("needs a value");
            std::ifstream in(value, std::ios::binary);
            if (!in) return bad("cannot read " + value);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A 40-byte file is rejected; a 32-byte file gives two slots.
            if (bytes.size() % 16 != 0 || bytes.size() / 16 > static_cast<std::size_t>(kLogCapacity))
                return bad("the file must hold whole 16-byte slots, at most 2048");
            std::vector<LogSlot> slots(bytes.size() / 16);
            // Byte k goes to slot k/16 at offset k%16, keeping the file's byte order: byte 17
            // lands in slot 1 at offset 1.
            for (std::size_t k = 0; k < bytes.size(); ++k) slots[k / 16][k % 16] = static_cast<std::uint8_t>(bytes[k]);
            c.records = std::move(slots);
        } else if (name == "--refuse") {
            if (!take()) return bad("needs a value");
            auto parts = Split(value, ':');
            Refusal r;
            if (parts.size() < 2 || parts.size() > 3 || !CommandIds(parts[0], r.command, r.sub)) return bad();
            auto code = Integer(parts[1], 0, 255);
            // Without N, times is stored as 0. "3.1:5:2" gives command 3, sub 1, code 5 and times
            // 2.
            auto times = parts.size() == 3 ? Integer(parts[2], 1, 1000000) : std::optional<long long>(0);
            if (!code || !times) return bad();
            r.code = static_cast<std::uint8_t>(*code);
            r.times = static_cast<int>(*times);
            f.refusals.push_back(r);
        } else if (name == "--drop") ok = replyFault(ReplyFaultKind::Drop);
        else if (name == "--corrupt") ok = replyFault(ReplyFaultKind::Corrupt);
        else if (name == "--duplicate") ok = replyFault(ReplyFaultKind::Duplicate);
        else if (name == "--duplicate-late") ok = replyFault(ReplyFaultKind::DuplicateLate);
        else if (name == "--extra-data") {
            if (!take()) return bad("needs a value");
            ReplyFault rf;
            rf.kind = ReplyFaultKind::Reshape;
            auto at = value.find('@');
            auto parts = Split(value.substr(0, at), ':');
            auto bytes = Integer(parts[0], 0, kMaxExtraBytes);
            auto every = parts.size() == 2 ? Integer(parts[1], 1, 1000000) : std::optional<long long>(1);
            if (parts.size() > 2 || !bytes || !every) return bad();
            rf.extraBytes = static_cast<int>(*bytes);
            rf.every = static_cast<int>(*every);
            if (at != std::string::npos && !CommandIds(value.substr(at + 1), rf.command, rf.sub)) return bad();
            f.replyFaults.push_back(rf);
        }
        else if (name == "--garbage") ok = integer(0, 4096, f.garbageBytes);
        else if (name == "--garbage-stream" && flag()) f.garbageStream = true;
        else if (name == "--split") {
            if (!take()) return bad("needs a value");
            auto parts = Split(value, ':');
            auto chunk = Integer(parts[0], 1, 4096);
            // MS defaults to 0. "64:10" stores splitMaxChunk 64 and splitDelayMs 10.
            auto delay = parts.size() == 2 ? Integer(parts[1], 0, 60000) : std::optional<long long>(0);
            if (parts.size() > 2 || !chunk || !delay) return bad();
            f.splitMaxChunk = static_cast<int>(*chunk);
            f.splitDelayMs = static_cast<int>(*delay);
        } else if (name == "--delay") ok = integer(0, 600000, f.replyDelayMs);
        else if (name == "--board-missing") {
            if (!take()) return bad("needs a value");
            auto parts = Split(value, ':');
            auto from = Real(parts[0], 0, 1e9);
            // Without TO, -1 is stored. A given TO must be at least FROM, so "10:5" fails, while
            // "10" stores from 10 and to -1.
            auto to = parts.size() == 2 ? Real(parts[1], 0, 1e9) : std::optional<double>(-1);
            if (parts.size() > 2 || !from || !to || (*to >= 0 && *to < *from)) return bad();
            f.boardMissingFrom = *from;
            f.boardMissingTo = *to;
        } else if (name == "--hangup-after") ok = integer(0, 0xFFFF, f.hangUpAfterPages);
        else if (name == "--overcount") ok = integer(0, 0xFFFF, f.overcount);
        else if (name == "--fault-seed") ok = integer(0, 0xFFFFFFFFLL, c.faultSeed);
        else if (name == "--no-pacing" && flag()) c.pacing = false;
        else if (name == "--frame-log") ok = take() ? (options.frameLog = value, true) : bad("needs a value");
        else {
            // Reports the argument as typed, with any "=value" still attached.
            error = "unknown option " + args[i];
            return false;
        }
        if (!ok) return false;
    }
    // Run after the loop, so the route options are judged together whatever their order on the
    // command line.
    return CheckRoute(route, c.flight, error);
}

}  // namespace wing::sim
