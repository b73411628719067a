/*
 * Reads a club's clock-time CSV into additions and applies additions to a race's entries.
 * DecodeClockTimes picks the separator from the header, splits the text into records, maps the
 * header's names to columns and turns each row into a RaceAddition through RowAddition; it refuses
 * the whole file on the first bad row or repeated ring. AdditionFromTrack makes an addition from a
 * logger's track instead. AddToRace matches each addition to an entry by ring key, then by
 * normalized track path, and updates it with Apply, or appends a new entry whose gaps FromClub
 * fills from the club. NewEntryWithoutLoft then checks the entries just added.
 */
#include "race/race_additions.h"

#include <algorithm>
#include <array>
#include <map>

#include <date/date.h>

#include "flight/coordinates.h"
#include "platform/text.h"
#include "race/json_document.h"
#include "race/race_file.h"
#include "race/race_time.h"
#include "race/ring.h"
#include "race/track_input.h"

namespace wing {
namespace {

namespace fs = std::filesystem;

// Far beyond any club's clock export; a bigger file is refused unread.
constexpr std::uintmax_t kMaxCsvBytes = 16u << 20;

// A record with its quoting undone; a quoted field that runs over several lines still leaves
// `line` at the row's first line, so messages name where the row begins.
struct CsvRecord {
    std::size_t line = 0;  // where it starts
    std::vector<std::string> fields;
};

// Only spaces and tabs count as blanks, and an all-blank text gives empty; "  ab " has first 2 and
// last 3, so two characters, "ab", are kept.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The header's separator: a semicolon where it has more of them than commas (a decimal-comma
// spreadsheet's export), else a comma. Quoted text does not count.
char Separator(std::string_view text) {
    // Counting stops at the first unquoted line break, so only the header row decides:
    // "ring;arrival;owner" has 2 semicolons and 0 commas, giving ';'. A tie, including none of
    // either, gives ','.
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (const char c : text) {
        // A doubled quote inside a quoted name toggles twice, leaving the state as it was.
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r')) break;
        else if (!quoted && c == ',') ++commas;
        else if (!quoted && c == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

// RFC 4180 records: a quoted field may hold separators, line breaks and "" for a quote.
// Fields are trimmed of blanks outside quotes; blank lines are skipped.
std::variant<std::vector<CsvRecord>, std::string> SplitCsv(std::string_view text, char separator) {
    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    std::string field;
    bool quotedField = false;  // the field had quotes: kept as it is, blanks and all
    std::size_t line = 1;
    auto endField = [&] {
        // A quoted field keeps its blanks exactly; an unquoted one is trimmed.
        record.fields.push_back(quotedField ? std::move(field) : Trimmed(field));
        field.clear();
        quotedField = false;
    };
    auto endRecord = [&] {
        endField();
        // A record whose only field is empty is a blank line and is dropped, which also drops the
        // empty record after a final line break.
        if (!(record.fields.size() == 1 && record.fields[0].empty())) records.push_back(std::move(record));
        record = CsvRecord{line, {}};
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // A quote may open a field only when nothing but blanks came before it: `ab"c` is
            // refused, while ` "x"` is taken, its leading blanks discarded by the clear below.
            if (!Trimmed(field).empty() || quotedField)
                return "line " + std::to_string(line) + ": a quote inside a field (quote the whole field and double the quote)";
            // Kept apart from `line`, which grows with line breaks inside the quotes, so an
            // unclosed quote names the line where it opened.
            const std::size_t opened = line;
            field.clear();
            quotedField = true;
            for (++i;; ++i) {
                if (i >= text.size()) return "line " + std::to_string(opened) + ": a quote that is never closed";
                if (text[i] == '"') {
                    // A doubled quote adds one quote character and steps past the second.
                    if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
                    else break;
                } else {
                    // A line break inside quotes belongs to the field but is still counted, so
                    // later messages give the right line.
                    if (text[i] == '\n') ++line;
                    field += text[i];
                }
            }
            // Past the closing quote only blanks may follow before a separator, a line break or
            // the end; `continue` skips the final increment so the main loop then handles that
            // separator or break.
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            if (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n')
                return "line " + std::to_string(line) + ": text after a closing quote";
            continue;
        }
        if (c == separator) {
            endField();
        } else if (c == '\n' || c == '\r') {
            // "\r\n" counts as one break; a lone '\r' or '\n' is a break too.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
            endRecord();
        } else {
            field += c;
        }
        ++i;
    }
    // Ends the last record even when the text has no final line break.
    endRecord();
    return records;
}

// The order matches kColumnNames, so a column's value indexes its name, and kColumns is their
// count, six.
enum Column { kRing, kArrival, kOwner, kName, kLoft, kTrack, kColumns };
constexpr std::array<const char*, kColumns> kColumnNames = {"ring", "arrival", "owner", "name", "loft", "track"};

// Folds only ASCII letters; other bytes pass unchanged, so "RING" matches "ring" but no other
// letters are folded.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Each column's place in a record (-1: not in the file), or why the header is wrong.
std::variant<std::array<int, kColumns>, std::string> ReadHeader(const std::vector<std::string>& header) {
    std::array<int, kColumns> at;
    at.fill(-1);
    // Each header cell must name one of the six columns: "Ring,Arrival,Loft" gives ring 0, arrival
    // 1, loft 2 and -1 for the rest.
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = Lower(header[i]);
        const auto known = std::find(kColumnNames.begin(), kColumnNames.end(), name);
        if (known == kColumnNames.end())
            return "line 1: unknown column \"" + header[i] + "\" (the columns are ring, arrival, owner, name, loft, track)";
        int& place = at[static_cast<std::size_t>(known - kColumnNames.begin())];
        if (place >= 0) return "line 1: the column \"" + name + "\" is named twice";
        place = static_cast<int>(i);
    }
    // Ring and arrival must be there; the other four columns may be left out.
    for (const Column required : {kRing, kArrival})
        if (at[required] < 0)
            return std::string("line 1: no column \"") + kColumnNames[required] + "\" (the header names the columns: ring, arrival, ...)";
    return at;
}

// "HH:MM" or "HH:MM:SS": a time of day, else none.
std::optional<std::array<int, 3>> TimeOfDay(std::string_view text) {
    int h = 0, m = 0, s = 0;
    char extra = 0;
    const std::string copy(text);
    // The trailing %c catches anything after the seconds, making read 4 and refusing the text;
    // "123:4" stops after two digits and reads 1.
    const int read = std::sscanf(copy.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra);
    // Only 4 to 8 characters of digits and colons: "7:05" gives {7, 5, 0}, while an ISO time, with
    // '-' and 'T', is no time of day and goes to ReadIsoTime.
    const bool shape = copy.size() >= 4 && copy.size() <= 8 && copy.find_first_not_of("0123456789:") == std::string::npos;
    if (!shape || (read != 2 && read != 3) || h > 23 || m > 59 || s > 59) return std::nullopt;
    return std::array<int, 3>{h, m, s};
}

// An arrival as the file gives it: an ISO time, or a time of day (the first on or after
// the release in the race's zone). Releases run over several days: a bird of a later day
// needs the date.
TimeReading ReadArrival(const std::string& text, const Race& race, const TimeZone& zone) {
    const auto clock = TimeOfDay(text);
    // A full ISO time is read by ReadIsoTime, local in the race's zone when it carries no offset.
    if (!clock) return ReadIsoTime(text, &zone);
    std::tm local{};
    // The release's local calendar day in the race's zone is where the search for a time of day
    // starts.
    if (!zone.LocalTime(race.releaseTime, local)) return {std::nullopt, "the release's day is beyond this tool's calendar"};
    date::sys_days day = date::year_month_day{date::year(local.tm_year + 1900), date::month(static_cast<unsigned>(local.tm_mon + 1)),
                                              date::day(static_cast<unsigned>(local.tm_mday))};
    // Tries the release's own day, then the next: with a release at 06:30, "05:10" falls before it
    // on that day, so the next day's 05:10 is taken. A later day needs a full ISO date.
    for (int next = 0; next < 2; ++next, day += date::days{1}) {
        const date::year_month_day ymd{day};
        char iso[64];
        std::snprintf(iso, sizeof iso, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), (*clock)[0], (*clock)[1], (*clock)[2]);
        const TimeReading reading = ReadIsoTime(iso, &zone);
        // A reading that fails is handed back at once, with its reason.
        if (!reading.utc || *reading.utc >= race.releaseTime) return reading;
    }
    return {std::nullopt, "not a time after the release"};  // not reached: the next day's is always after
}

// Text counts as UTF-8 when converting it to the platform's wide form and back gives the same
// bytes.
bool IsUtf8(std::string_view text) { return ToUtf8(FromUtf8(text)) == text; }

std::variant<RaceAddition, std::string> RowAddition(const CsvRecord& record, const std::array<int, kColumns>& at,
                                                    const Race& race, const TimeZone& zone, const std::string& fileName) {
    const std::string where = "line " + std::to_string(record.line);
    // A column the header does not name reads as empty.
    auto cell = [&](Column c) { return at[c] < 0 ? std::string() : record.fields[static_cast<std::size_t>(at[c])]; };
    RaceAddition add;
    add.source = fileName + " " + where;
    add.ring = cell(kRing);
    // A ring that RingKey reduces to nothing counts as empty.
    if (RingKey(add.ring).empty()) return where + ": the ring is empty";
    const std::string arrival = cell(kArrival);
    if (arrival.empty()) return where + " (ring " + add.ring + "): the arrival is empty";
    const TimeReading time = ReadArrival(arrival, race, zone);
    if (!time.utc) return where + " (ring " + add.ring + "): arrival: " + time.why + ": \"" + arrival + "\"";
    // An ISO time may lie before the release, which a time of day never does; either way it is
    // refused here.
    if (*time.utc < race.releaseTime)
        return where + " (ring " + add.ring + "): arrival: before the release: \"" + arrival + "\"";
    add.arrival = time.utc;
    add.owner = cell(kOwner);
    add.name = cell(kName);
    add.loftPosition = cell(kLoft);
    // The loft is checked now, so a bad position refuses the file instead of failing that bird
    // when the race is judged.
    if (!add.loftPosition.empty() && !ParseCoordinates(add.loftPosition))
        return where + " (ring " + add.ring + "): loft: not a position: \"" + add.loftPosition + "\"";
    add.track = cell(kTrack);
    return add;
}

std::string Shown(const std::optional<std::int64_t>& utc, const TimeZone& zone) {
    // No time shows as empty text, which RaceFieldChange reads as a value that was not there.
    return utc ? IsoTimeText(*utc, zone) : std::string();
}

// Sets `value` to `wanted` when it is given and differs, noting the change.
void Change(std::vector<RaceFieldChange>& changes, const char* key, std::string& value, const std::string& wanted) {
    // An empty `wanted` never clears a value: an addition without a name leaves "Blue" as it is.
    if (wanted.empty() || wanted == value) return;
    changes.push_back({key, value, wanted});
    value = wanted;
}

std::optional<std::size_t> FindEntry(const Race& race, const RaceAddition& add) {
    // Both keys are computed once; an empty ring key or empty track path never matches.
    const std::string ring = RingKey(add.ring);
    const std::string track = add.track.lexically_normal().generic_string();
    // Two passes, so a ring match anywhere wins over a track match earlier in the list; tracks
    // compare as normalized paths, making "birds/./a.gpx" match "birds/a.gpx".
    for (std::size_t i = 0; i < race.entries.size(); ++i)
        if (!ring.empty() && RingKey(race.entries[i].ring) == ring) return i;
    for (std::size_t i = 0; i < race.entries.size(); ++i)
        if (!track.empty() && race.entries[i].track.lexically_normal().generic_string() == track) return i;
    return std::nullopt;
}

// The addition's values over `entry`'s; those of the club only where the entry has none.
std::vector<RaceFieldChange> Apply(RaceEntry& entry, const RaceAddition& add, const RaceAddition& club, const TimeZone& zone) {
    // The addition's value wins; the club's is used only when the entry had nothing; otherwise
    // empty, which Change ignores.
    auto given = [](const std::string& value, const std::string& had, const std::string& known) {
        return !value.empty() ? value : had.empty() ? known : std::string();
    };
    std::vector<RaceFieldChange> changes;
    // An entry found by its ring keeps the ring as it was written.
    if (RingKey(add.ring) != RingKey(entry.ring)) Change(changes, "ring", entry.ring, add.ring);
    Change(changes, "name", entry.name, given(add.name, entry.name, club.name));
    Change(changes, "owner", entry.owner, given(add.owner, entry.owner, club.owner));
    // A loft name counts as the entry having a loft, so the club's position is not put beside a
    // named loft, while an addition's position still is.
    const std::string loft = entry.loft.name.empty() ? entry.loft.position : entry.loft.name;
    Change(changes, "loft.position", entry.loft.position, given(add.loftPosition, loft, club.loftPosition));
    // The track goes through a string because Change works on strings, and is written back whether
    // or not it changed.
    std::string track = entry.track.generic_string();
    Change(changes, "track", track, add.track.generic_string());
    entry.track = track;
    // An arrival is changed only when given and different, and both times are noted as the race's
    // zone shows them.
    if (add.arrival && add.arrival != entry.arrival) {
        changes.push_back({"arrival", Shown(entry.arrival, zone), Shown(add.arrival, zone)});
        entry.arrival = add.arrival;
    }
    return changes;
}

// What the club knows of the addition's bird: by its logger, else its ring; the loft of
// its member (or of the member the addition names).
RaceAddition FromClub(const Club* club, const RaceAddition& add) {
    RaceAddition known;
    if (club == nullptr) return known;
    // The logger serial is tried first, and the ring only when it finds no bird.
    auto bird = FindBirdByLogger(*club, add.logger);
    if (!bird) bird = FindBirdByRing(*club, add.ring);
    const ClubMember* member = bird ? bird->member : nullptr;
    if (bird) {
        known.ring = bird->bird->ring;
        known.name = bird->bird->name;
        known.owner = member->name;
    }
    // A member named by the addition's owner gives the loft over the bird's own member.
    if (const ClubMember* named = FindMember(*club, add.owner)) member = named;
    if (member != nullptr) known.loftPosition = member->loft;
    return known;
}

}  // namespace

std::variant<std::vector<RaceAddition>, std::string> DecodeClockTimes(std::string_view csv, const Race& race,
                                                                      const std::string& fileName) {
    // Every message is prefixed with the file's name, as the callers show it.
    auto fail = [&](const std::string& why) { return std::variant<std::vector<RaceAddition>, std::string>(fileName + ": " + why); };
    // Removing the byte-order mark keeps it from being read as part of the first header name,
    // which would then be refused as unknown.
    if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);
    // A race without a zone reads times in UTC; a zone this system does not know refuses the file
    // before any row is read.
    const auto zone = race.zone.empty() ? std::optional(TimeZone::Utc()) : TimeZone::Named(race.zone);
    if (!zone) return fail("the race's zone is not one this system knows: " + race.zone);
    auto split = SplitCsv(csv, Separator(csv));
    if (auto* why = std::get_if<std::string>(&split)) return fail(*why);
    const auto& records = std::get<std::vector<CsvRecord>>(split);
    if (records.empty()) return fail("empty: no header naming the columns ring, arrival, ...");
    auto header = ReadHeader(records.front().fields);
    if (auto* why = std::get_if<std::string>(&header)) return fail(*why);
    const auto& at = std::get<std::array<int, kColumns>>(header);

    std::vector<RaceAddition> additions;
    std::map<std::string, std::size_t> lineOfRing;
    // Row 0 is the header; the others are birds.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        const std::string where = "line " + std::to_string(record.line);
        // Every row must have as many fields as the header, so a row with a stray separator is
        // refused rather than read into the wrong columns.
        if (record.fields.size() != records.front().fields.size())
            return fail(where + ": " + std::to_string(record.fields.size()) + " fields where the header names " +
                        std::to_string(records.front().fields.size()));
        for (const std::string& field : record.fields)
            if (!IsUtf8(field)) return fail(where + ": not UTF-8 text (save the file as UTF-8)");
        auto add = RowAddition(record, at, race, *zone, fileName);
        if (auto* why = std::get_if<std::string>(&add)) return fail(*why);
        RaceAddition& row = std::get<RaceAddition>(add);
        // Rings are compared by RingKey, so two spellings of one ring refuse the file, naming the
        // first line of that ring.
        if (const auto [seen, added] = lineOfRing.emplace(RingKey(row.ring), record.line); !added)
            return fail(where + ": the ring " + row.ring + " again (line " + std::to_string(seen->second) + ")");
        additions.push_back(std::move(row));
    }
    return additions;
}

std::variant<std::vector<RaceAddition>, std::string> ReadClockTimes(const fs::path& path, const Race& race) {
    // Reads at most kMaxCsvBytes (16 << 20, 16,777,216 bytes); on failure index 1 holds the
    // reason, prefixed with the path.
    auto text = json_document::ReadWholeFile(path, kMaxCsvBytes, "clock times file");
    if (text.index() == 1) return path.string() + ": " + std::get<1>(text);
    return DecodeClockTimes(std::get<0>(text), race, path.string());
}

// The path is stored as the race file keeps it, relative to its folder when the track lies under
// it, and the logger serial lets AddToRace find the bird in the club.
std::variant<RaceAddition, std::string> AdditionFromTrack(const fs::path& track, const fs::path& raceFile) {
    auto read = ReadTrack(track);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    RaceAddition add;
    add.track = RaceTrackPath(track, raceFile);
    add.logger = std::get<RaceTrack>(read).serial;
    add.source = track.string();
    return add;
}

std::vector<RaceChange> AddToRace(Race& race, const std::vector<RaceAddition>& additions, const Club* club) {
    // A zone that is unknown here falls back to UTC for showing the changes only.
    const auto zone = race.zone.empty() ? std::optional(TimeZone::Utc()) : TimeZone::Named(race.zone);
    const TimeZone& shown = zone ? *zone : TimeZone::Utc();
    std::vector<RaceChange> changes;
    // Each addition is copied so its ring can be filled; they apply in order, so a later row of
    // the same ring updates the entry an earlier one appended.
    for (RaceAddition add : additions) {
        const RaceAddition known = FromClub(club, add);
        // A track whose logger the club knows finds the bird already clocked by its ring.
        if (add.ring.empty()) add.ring = known.ring;
        RaceChange change;
        change.source = add.source;
        if (const auto found = FindEntry(race, add)) {
            change.entry = *found;
            // An empty club addition stops FromClub's values from being put over an existing
            // entry; no field changed makes it Unchanged.
            change.fields = Apply(race.entries[*found], add, RaceAddition{}, shown);
            change.kind = change.fields.empty() ? RaceChange::Kind::Unchanged : RaceChange::Kind::Updated;
        } else {
            // The new entry's index is taken before emplace_back appends it.
            change.entry = race.entries.size();
            change.fields = Apply(race.entries.emplace_back(), add, known, shown);
            change.kind = RaceChange::Kind::Added;
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

// Only added entries are checked; an owner alone is enough, because the loft is then that member's
// in the club file.
std::string NewEntryWithoutLoft(const Race& race, const std::vector<RaceChange>& changes) {
    for (const RaceChange& change : changes) {
        const RaceEntry& entry = race.entries[change.entry];
        if (change.kind == RaceChange::Kind::Added && entry.loft.name.empty() && entry.loft.position.empty() &&
            entry.owner.empty())
            return change.source + ": no loft: the club file knows no owner of this bird, and no loft or owner is given";
    }
    return {};
}

}  // namespace wing
