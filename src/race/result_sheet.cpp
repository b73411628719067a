/*
 * Renders a judged race as a CSV table, an HTML sheet laid out for printing and a JSON document,
 * and writes them to files. Columns builds one list of titled cell functions; the CSV uses all of
 * it. RaceResultSheet picks from that list by CsvColumn index, cutting long text and reshaping
 * arrivals for print, and AppendTable turns the sheet into HTML tables. Times are shown in the
 * race's zone, or in UTC when the race names none or one that cannot be resolved. Labels come from
 * the string table in the chosen language, falling back to English. WriteRaceResults writes each
 * chosen format and reads each file back to check it.
 */
#include "race/result_sheet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "export/file_output.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "platform/text_width.h"
#include "platform/time_zone.h"
#include "race/dead_time.h"
#include "race/race_time.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

// Looks the string up in the chosen language and, when that fails, in English, then converts the
// wide text to UTF-8; when both fail the text stays empty.
std::string Text(unsigned langId, unsigned id) {
    std::wstring text;
    if (!LoadLanguageString(langId, id, text)) LoadLanguageString(LANG_EN_US, id, text);
    return ToUtf8(text);
}

// An empty zone means UTC, and so does a name TimeZone::Named cannot resolve, so a bad zone name
// never stops the sheet.
TimeZone ZoneOf(const RaceJudgement& j) {
    if (j.race.zone.empty()) return TimeZone::Utc();
    return TimeZone::Named(j.race.zone).value_or(TimeZone::Utc());
}

std::string LocalTime(std::int64_t utc, const TimeZone& zone) { return zone.Format(utc, "%Y-%m-%d %H:%M:%S"); }

std::string Fixed(double value, int places) { return FixedText(value, places); }

// Hours are not wrapped into days, and the sign goes in front: 90000 gives "25:00:00" and -3725
// gives "-1:02:05".
std::string Duration(std::int64_t seconds) {
    const char* sign = seconds < 0 ? "-" : "";
    seconds = std::llabs(seconds);
    return Format("%s%lld:%02lld:%02lld", sign, static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::string UnitText(const RaceRules& rules, unsigned langId) {
    return Text(langId, rules.unit == VelocityUnit::YardsPerMinute ? IDS_RACE_UNIT_YD : IDS_RACE_UNIT_M);
}

// The fixed window is in minutes of the day: startMinute 1290 and endMinute 390 print as
// "21:30-06:30". The sun offset always shows its sign, "+30" or "-15".
std::string DeadTimeWords(const DeadTimeRule& rule, unsigned langId) {
    switch (rule.kind) {
        case DeadTimeRule::Kind::None: return Text(langId, IDS_RACE_DEAD_NONE);
        case DeadTimeRule::Kind::Fixed:
            return Text(langId, IDS_RACE_DEAD_FIXED) + " " +
                   Format("%02d:%02d-%02d:%02d", rule.startMinute / 60, rule.startMinute % 60, rule.endMinute / 60,
                          rule.endMinute % 60);
        case DeadTimeRule::Kind::Sun: return Text(langId, IDS_RACE_DEAD_SUN) + " " + Format("%+d", rule.sunOffsetMinutes);
    }
    // Reached only for a kind outside the three listed.
    return {};
}

using Column = RaceResultColumn;

// The other arrival less the judged one: positive when the other came later.
std::optional<std::int64_t> ArrivalDifference(const BirdResult& b) {
    if (!b.arrival || !b.otherArrival) return std::nullopt;
    // Example: an arrival at 1000 and the other at 1090 give 90; the other 30 s earlier gives -30.
    return *b.otherArrival - *b.arrival;
}

std::string Joined(const std::vector<std::string>& notes) {
    std::string text;
    // Notes joined with "; ", with no separator before the first.
    for (const std::string& note : notes) text += (text.empty() ? "" : "; ") + note;
    return text;
}

std::vector<Column> Columns(const RaceJudgement& j, unsigned langId, const TimeZone& zone) {
    const RaceRules& rules = j.race.rules;
    // Captures the judgement by reference, and every cell function keeps a copy of this lambda, so
    // each column returned refers to the judgement. The judgement must therefore outlive any call
    // of a cell. An entry index past the race's entries gives an empty entry, so that bird's text
    // cells are blank.
    auto entry = [&j](const BirdResult& b) -> const RaceEntry& {
        static const RaceEntry none;
        return b.entry < j.race.entries.size() ? j.race.entries[b.entry] : none;
    };
    auto judged = [](const BirdResult& b) { return b.problem.empty(); };
    // A bird clocked without a logger has no flight line: its figures are left empty.
    auto flown = [](const BirdResult& b) { return HasFlightLine(b); };
    // Metres shown as kilometres with three places, 12345 m giving "12.345"; an absent value gives
    // an empty cell.
    auto km = [](std::optional<double> metres) { return metres ? Fixed(*metres / 1000, 3) : std::string(); };
    // The cells are called after this returns: the language is held by value.
    auto t = [langId](unsigned id) { return Text(langId, id); };
    // This list's order is CsvColumn's order, and RaceResultSheet reads cells by those indices, so
    // a column added here must be added there at the same place. The by-value captures copy the
    // zone and rules into each cell.
    return {
        {t(IDS_RACE_COL_RANK), [](const BirdResult& b) { return b.rank > 0 ? std::to_string(b.rank) : std::string(); }},
        {t(IDS_RACE_COL_RING), [=](const BirdResult& b) { return entry(b).ring; }, false},
        {t(IDS_RACE_COL_NAME), [=](const BirdResult& b) { return entry(b).name; }, false},
        {t(IDS_RACE_COL_OWNER), [=](const BirdResult& b) { return entry(b).owner; }, false},
        {t(IDS_RACE_COL_LOFT),
         [=](const BirdResult& b) { return entry(b).loft.name.empty() ? entry(b).loft.position : entry(b).loft.name; }, false},
        {t(IDS_RACE_COL_TRACK), [=](const BirdResult& b) { return entry(b).track.string(); }, false, false},
        {t(IDS_RACE_COL_ARRIVAL),
         [=](const BirdResult& b) {
             // A bird with a problem leaves the arrival empty; a judged bird with no arrival shows
             // the not-arrived words.
             if (!judged(b)) return std::string();
             return b.arrival ? LocalTime(*b.arrival, zone) : t(IDS_RACE_NOT_ARRIVED);
         },
         false},
        {t(IDS_RACE_COL_DISTANCE), [=](const BirdResult& b) { return judged(b) ? km(b.distanceMetres) : ""; }},
        {t(IDS_RACE_COL_FLYING), [=](const BirdResult& b) { return judged(b) ? Duration(b.flyingSeconds) : ""; }},
        {t(IDS_RACE_COL_DEAD), [=](const BirdResult& b) { return judged(b) ? Duration(b.deadSeconds) : ""; }},
        {t(IDS_RACE_COL_VELOCITY) + " (" + UnitText(rules, langId) + ")",
         [=](const BirdResult& b) {
             const auto v = PublishedVelocity(rules, b);
             // Decimals are clamped to 0..6, so a rule of 9 prints six places; a bird with no
             // published velocity gets an empty cell.
             return v ? Fixed(*v, std::clamp(rules.velocityDecimals, 0, 6)) : std::string();
         }},
        {t(IDS_RACE_COL_PATH), [=](const BirdResult& b) { return flown(b) ? km(b.pathMetres) : ""; }},
        {t(IDS_RACE_COL_EXTRA), [=](const BirdResult& b) { return flown(b) ? km(b.extraMetres) : ""; }},
        {t(IDS_RACE_COL_MAX_CROSS), [=](const BirdResult& b) { return flown(b) ? Fixed(b.maxCrossTrackMetres, 0) : ""; }},
        {t(IDS_RACE_COL_MEAN_CROSS), [=](const BirdResult& b) { return flown(b) ? Fixed(b.meanCrossTrackMetres, 0) : ""; }},
        {t(IDS_RACE_COL_SIDE),
         [=](const BirdResult& b) {
             // A negative side is left, a positive one right, and zero leaves the cell empty.
             return b.crossTrackSide < 0 ? t(IDS_RACE_SIDE_LEFT) : b.crossTrackSide > 0 ? t(IDS_RACE_SIDE_RIGHT) : "";
         },
         false},
        {t(IDS_RACE_COL_TURN_BACKS),
         [=](const BirdResult& b) {
             std::string cell;
             // Each turn-back in minutes with one place: 150 s gives "2.5".
             for (const TurnBack& tb : b.turnBacks) cell += (cell.empty() ? "" : "; ") + Fixed(tb.seconds / 60.0, 1);
             return cell;
         }},
        {t(IDS_RACE_COL_RESTS),
         [=](const BirdResult& b) {
             std::string cell;
             for (const JudgedRest& r : b.rests) {
                 cell += (cell.empty() ? "" : "; ") + Fixed(r.rest.durationSeconds / 60.0, 0);
                 if (r.velocityWithoutMetresPerMinute) {
                     // A scratch result holding only the velocity without this rest, in both
                     // units, lets PublishedVelocity apply the race's unit rule just as for a real
                     // bird.
                     BirdResult without;
                     without.velocityMetresPerMinute = r.velocityWithoutMetresPerMinute;
                     without.velocityYardsPerMinute = *r.velocityWithoutMetresPerMinute / kMetresPerYard;
                     cell += ": " + Fixed(*PublishedVelocity(rules, without), std::clamp(rules.velocityDecimals, 0, 6));
                 }
             }
             return cell;
         }},
        {t(IDS_RACE_COL_BEHIND), [=](const BirdResult& b) { return km(b.behindWinnerMetres); }},
        {t(IDS_RACE_COL_BEHIND_MIN),
         [=](const BirdResult& b) { return b.behindWinnerMinutes ? Fixed(*b.behindWinnerMinutes, 1) : std::string(); }},
        {t(IDS_RACE_COL_CLOSEST), [=](const BirdResult& b) { return km(b.closestMetres); }},
        // A judged bird's notes (points left out, a loft implausibly far) stand where a problem would.
        {t(IDS_RACE_COL_PROBLEM), [](const BirdResult& b) { return b.problem.empty() ? Joined(b.notes) : b.problem; }, false},
        // Where the judged arrival came from, and the other one with how much later it was.
        {t(IDS_RACE_COL_ARRIVAL_BY),
         [=](const BirdResult& b) {
             using Source = BirdResult::ArrivalSource;
             // A source other than clock or track leaves the cell empty.
             return b.arrivalSource == Source::Clock ? t(IDS_RACE_BY_CLOCK) : b.arrivalSource == Source::Track ? t(IDS_RACE_BY_TRACK) : "";
         },
         false},
        {t(IDS_RACE_COL_OTHER_ARRIVAL), [=](const BirdResult& b) { return b.otherArrival ? LocalTime(*b.otherArrival, zone) : ""; }, false},
        {t(IDS_RACE_COL_ARRIVAL_DIFF), [](const BirdResult& b) { return ArrivalDifference(b) ? Duration(*ArrivalDifference(b)) : ""; }},
    };
}

// A CSV field: quoted when it holds a separator, a quote or a line end. Text a spreadsheet
// would run as a formula (=, +, -, @ first) gets a leading apostrophe: a ring number or an
// owner's name from a race file must never become a command.
std::string CsvField(const std::string& text, bool number) {
    std::string out = text;
    // Only text cells get the apostrophe, so a numeric cell such as a negative arrival difference
    // keeps its leading minus. The apostrophe goes in before the quoting test, so "=1,2" comes out
    // quoted as "'=1,2".
    if (!number && !out.empty() && std::string_view("=+-@\t\r").find(out[0]) != std::string_view::npos) out.insert(0, "'");
    if (out.find_first_of(",\"\r\n") == std::string::npos) return out;
    std::string quoted = "\"";
    for (char c : out) {
        // Quotes inside are doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Escapes the five characters that are special in HTML text and attributes; every other byte,
// UTF-8 included, is copied as is.
std::string Html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string LangAttribute(unsigned langId) {
    // Any language other than the two Chinese ones is marked as English.
    return langId == LANG_ZH_TW ? "zh-TW" : langId == LANG_ZH_CN ? "zh-CN" : "en";
}

// The columns in the order the CSV has them (scripts read it by position, so it stays).
enum CsvColumn : std::size_t {
    // Each value indexes the vector Columns returns, so the two orders must match entry for entry.
    kRank, kRing, kName, kOwner, kLoft, kTrack, kArrival, kDistance, kFlying, kDead, kVelocity, kPath, kExtra,
    kMaxCross, kMeanCross, kSide, kTurnBacks, kRests, kBehind, kBehindMin, kClosest, kProblem, kArrivalBy,
    kOtherArrival, kArrivalDiff
};

// Widths, in columns of a fixed-width grid (a Chinese character takes two), that a text cell
// of the sheet is cut to: a ring of thousands of characters must not widen the table.
constexpr int kRingWidth = 24;
constexpr int kNameWidth = 32;
constexpr int kLoftWidth = 24;
constexpr int kListWidth = 24;
constexpr int kProblemWidth = 160;
constexpr int kTitleWidth = 120;
// kFileWidth bounds the judged-from file name in the head; kTitleWidth bounds the sheet title.
constexpr int kFileWidth = 48;

// English gets ": "; any other language gets the single wide colon character written here, with no
// space after it.
std::string Colon(unsigned langId) { return langId == LANG_EN_US ? ": " : "\uff1a"; }

// The sheet's short head: the liberation and each rule, "label: value".
std::vector<std::string> HeadItems(const RaceJudgement& j, unsigned langId, const TimeZone& zone) {
    const Race& r = j.race;
    auto item = [&](unsigned id, const std::string& value) { return Text(langId, id) + Colon(langId) + value; };
    // The release shows the race's zone name beside the time, or UTC when the race names none.
    std::vector<std::string> items{
        item(IDS_RACE_RELEASE, LocalTime(r.releaseTime, zone) + " (" + (r.zone.empty() ? "UTC" : r.zone) + ")"),
        item(IDS_RACE_POINT, FormatCoordinates(r.releasePoint)),
        item(IDS_RACE_UNIT, UnitText(r.rules, langId)),
        item(IDS_RACE_DECIMALS, std::to_string(r.rules.velocityDecimals)),
        item(IDS_RACE_DEAD_TIME, DeadTimeWords(r.rules.deadTime, langId)),
        item(IDS_RACE_ARRIVAL_RADIUS, Fixed(r.rules.arrivalRadiusMetres, 0)),
        item(IDS_RACE_MAX_DAYS, std::to_string(r.rules.maxDays)),
    };
    if (j.winnerArrival) items.push_back(item(IDS_RACE_WINNER_ARRIVAL, LocalTime(*j.winnerArrival, zone)));
    // Where a bird has a clock time and a track, which of the two the ranking took.
    if (std::any_of(r.entries.begin(), r.entries.end(), [](const RaceEntry& e) { return e.arrival && !e.track.empty(); }))
        items.push_back(item(IDS_RACE_ARRIVALS_BY, Text(langId, r.rules.arrivalBy == ArrivalBy::Track ? IDS_RACE_BY_TRACK : IDS_RACE_BY_CLOCK)));
    // A race judged again after a protest: which judgement this is.
    if (j.judgedAt) {
        const std::string file = j.judgedFrom.filename().string();
        // The judged-from file name is added only when there is one.
        items.push_back(item(IDS_RACE_JUDGED, LocalTime(*j.judgedAt, zone) + (file.empty() ? "" : ", " + CutToWidth(file, kFileWidth))));
    }
    return items;
}

// The arrival as the sheet prints it: the time alone on the liberation's day (the head
// gives that day), the date as well on any later one.
std::string SheetArrival(const std::string& csvCell, std::optional<std::int64_t> arrival, std::int64_t release,
                         const TimeZone& zone) {
    if (!arrival) return csvCell;
    const std::string day = zone.Format(release, "%Y-%m-%d");
    // Dates are compared in the race's zone. With the release on 2026-06-01 at 07:00, an arrival
    // at 15:42:10 that day prints as "15:42:10", while one the next day keeps the full date from
    // csvCell.
    return zone.Format(*arrival, "%Y-%m-%d") == day ? zone.Format(*arrival, "%H:%M:%S") : csvCell;
}

// The other arrival on the sheet: its time as the arrival's, how much later it was, and a
// mark where the two are too far apart (the bird's line says why).
std::string SheetOtherArrival(const BirdResult& bird, std::int64_t release, const TimeZone& zone) {
    const auto apart = ArrivalDifference(bird);
    // A bird with a problem, or without another arrival, gets an empty cell.
    if (!bird.problem.empty() || !bird.otherArrival) return {};
    std::string cell = SheetArrival(LocalTime(*bird.otherArrival, zone), bird.otherArrival, release, zone);
    // Duration puts its own minus on a negative, so the plus is added only for zero or later: 90 s
    // later reads " (+0:01:30)", 30 s earlier " (-0:00:30)".
    if (apart) cell += " (" + std::string(*apart >= 0 ? "+" : "") + Duration(*apart) + ")";
    return bird.arrivalsDisagree ? cell + " !" : cell;
}

std::string CssString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes are backslash-escaped, so the words stay one CSS string.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// "Page %1 of %2" as CSS generated content: the page counters in place of the numbers.
std::string CssPageContent(const std::string& words) {
    std::string out = CssString(words);
    auto swap = [&out](const char* mark, const char* counter) {
        const std::size_t at = out.find(mark);
        // Only the first occurrence of each mark is replaced. Closing and reopening the string
        // around counter() turns "Page %1 of %2" into "Page " counter(page) " of " counter(pages)
        // "".
        if (at != std::string::npos) out.replace(at, 2, std::string("\" counter(") + counter + ") \"");
    };
    swap("%1", "page");
    swap("%2", "pages");
    return out;
}

// Laid out as the PDF sheet is: a short head and the column titles repeated on every
// page (the head is in the table's head for that), a row one line that is never split,
// the page's number in its foot; a browser's own header and footer are left out.
constexpr char kStyle[] = R"(
body { font-family: "Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans", "DejaVu Sans", sans-serif; font-size: 10pt; margin: 1em; }
html:lang(zh-TW) body { font-family: "Noto Sans CJK TC", "Noto Sans CJK SC", "Noto Sans", sans-serif; }
table.sheet { border-collapse: collapse; margin-bottom: 1.5em; }
table.sheet caption { text-align: left; font-weight: bold; padding: 0.2em 0; }
table.sheet th, table.sheet td { border: 0.5pt solid #999; padding: 1px 4px; white-space: nowrap; vertical-align: top; }
table.sheet th.title { white-space: normal; vertical-align: bottom; background: #eee; }
table.sheet th.head { text-align: left; font-weight: normal; border: none; padding: 0 0 4px; white-space: normal; }
th.head .name { font-size: 13pt; font-weight: bold; }
th.head .rules span { white-space: nowrap; margin-right: 1.6em; }
td.n { text-align: right; }
tr.problem td { color: #900; }
td.why div { width: 0; min-width: 100%; overflow: hidden; text-overflow: ellipsis; }
@media print {
  body { margin: 0; font-size: 7pt; }
  th.head .name { font-size: 10pt; }
  table.sheet th.title { background: none; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; page-break-inside: avoid; }
}
)";

// One table of the sheet: `columns` index the leading columns, then the flight line's.
void AppendTable(std::string& out, const RaceSheet& sheet, const std::vector<std::size_t>& columns,
                 const std::string& caption) {
    const std::size_t leading = sheet.leading.size();
    auto column = [&](std::size_t c) -> const RaceSheet::Column& {
        // Indices below the number of leading columns name a leading column; the rest name
        // flight-line columns after them, the same order in which a row's cells are stored.
        return c < leading ? sheet.leading[c] : sheet.flightLine[c - leading];
    };
    out += "<table class=\"sheet\">\n";
    if (!caption.empty()) out += "<caption>" + Html(caption) + "</caption>\n";
    // The first head row spans every column of this table and holds the title and the head items,
    // so a printed table repeats them on each page together with the column titles.
    out += "<thead>\n<tr><th class=\"head\" colspan=\"" + std::to_string(columns.size()) + "\"><div class=\"name\">" +
           Html(sheet.title) + "</div><div class=\"rules\">";
    for (const std::string& item : sheet.head) out += "<span>" + Html(item) + "</span> ";
    out += "</div></th></tr>\n<tr>";
    for (std::size_t c : columns) out += "<th class=\"title\">" + Html(column(c).title) + "</th>";
    out += "</tr>\n</thead>\n<tbody>\n";
    for (const RaceSheet::Row& row : sheet.rows) {
        out += row.problem.empty() ? "<tr>" : "<tr class=\"problem\">";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::size_t c = columns[i];
            // A problem row stops at the first column at or past kSheetProblemFrom, and one cell
            // with the reason takes all the columns that remain.
            if (!row.problem.empty() && c >= kSheetProblemFrom) {
                // The reason in place of the figures, never wider than they are.
                out += "<td class=\"why\" colspan=\"" + std::to_string(columns.size() - i) + "\"><div>" +
                       Html(row.problem) + "</div></td>";
                break;
            }
            out += column(c).number ? "<td class=\"n\">" : "<td>";
            // row.cells is indexed by the sheet-wide column index, not by the position in this
            // table.
            out += Html(row.cells[c]);
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
}

}  // namespace

RaceSheet RaceResultSheet(const RaceJudgement& judgement, unsigned langId) {
    ScopedCNumeric numeric;
    const TimeZone zone = ZoneOf(judgement);
    const std::vector<Column> columns = Columns(judgement, langId, zone);
    RaceSheet sheet;
    sheet.langId = langId;
    sheet.title = CutToWidth(Text(langId, IDS_RACE_TITLE) + " - " + judgement.race.name, kTitleWidth);
    sheet.head = HeadItems(judgement, langId, zone);
    sheet.flightLineTitle = Text(langId, IDS_RACE_SHEET_FLIGHT_LINE);
    sheet.pageWords = Text(langId, IDS_RACE_SHEET_PAGE);
    // Copies the title and number flag of the CSV column at the given CsvColumn index.
    auto title = [&](std::size_t c) { return RaceSheet::Column{columns[c].title, columns[c].number}; };
    // The leading columns; each row's cells below are built in this same order. Name and owner
    // share one column, and the arrival is marked as a number, so it is right-aligned.
    sheet.leading = {title(kRank),
                     title(kRing),
                     {columns[kName].title + " / " + columns[kOwner].title, false},
                     title(kLoft),
                     {columns[kArrival].title, true},
                     title(kDistance),
                     title(kVelocity),
                     title(kFlying)};
    // The other arrival only where a bird has one: a club's clocked birds leave no empty column.
    const bool otherArrivals = std::any_of(judgement.birds.begin(), judgement.birds.end(),
                                           [](const BirdResult& b) { return b.otherArrival.has_value(); });
    std::vector<std::size_t> flightLine;
    // The other arrival leads the flight line, and only when some bird has one.
    if (otherArrivals) flightLine.push_back(kOtherArrival);
    for (std::size_t c : {kDead, kPath, kExtra, kMaxCross, kMeanCross, kSide, kTurnBacks, kRests, kBehind, kBehindMin, kClosest})
        flightLine.push_back(c);
    for (std::size_t c : flightLine) {
        sheet.flightLine.push_back(title(c));
        // Lists of figures, and times, are read from the left.
        if (c == kTurnBacks || c == kRests || c == kOtherArrival) sheet.flightLine.back().number = false;
    }

    sheet.rows.reserve(judgement.birds.size());
    // One row per bird, in judgement order, its cells matching sheet.leading followed by
    // sheet.flightLine.
    for (const BirdResult& bird : judgement.birds) {
        auto cell = [&](std::size_t c) { return columns[c].cell(bird); };
        const std::string name = cell(kName), owner = cell(kOwner);
        RaceSheet::Row row;
        row.cells = {cell(kRank),
                     CutToWidth(cell(kRing), kRingWidth),
                     CutToWidth(name.empty() || owner.empty() ? name + owner : name + " / " + owner, kNameWidth),
                     CutToWidth(cell(kLoft), kLoftWidth),
                     SheetArrival(cell(kArrival), bird.problem.empty() ? bird.arrival : std::nullopt,
                                  judgement.race.releaseTime, zone),
                     cell(kDistance),
                     cell(kVelocity),
                     cell(kFlying)};
        for (std::size_t c : flightLine) {
            // The other arrival is built for the sheet rather than taken from the CSV cell; the
            // two list columns are cut to kListWidth.
            if (c == kOtherArrival) row.cells.push_back(SheetOtherArrival(bird, judgement.race.releaseTime, zone));
            else row.cells.push_back(c == kTurnBacks || c == kRests ? CutToWidth(cell(c), kListWidth) : cell(c));
        }
        // The reason is cut so that the spanning cell AppendTable gives it stays bounded.
        row.problem = CutToWidth(bird.problem, kProblemWidth);
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

std::string SheetPageText(const RaceSheet& sheet, int page, int pages) {
    // Fills the first "%1" and "%2" of the page words with numbers: "Page %1 of %2" with 3 and 7
    // gives "Page 3 of 7".
    std::string text = sheet.pageWords;
    auto put = [&text](const char* mark, int value) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
    };
    put("%1", page);
    put("%2", pages);
    return text;
}

std::vector<RaceResultColumn> RaceResultColumns(const RaceJudgement& judgement, unsigned langId) {
    // The cells returned refer to `judgement`, which must stay alive while they are called.
    return Columns(judgement, langId, ZoneOf(judgement));
}

std::string RaceResultCsv(const RaceJudgement& judgement, unsigned langId) {
    ScopedCNumeric numeric;
    const TimeZone zone = ZoneOf(judgement);
    const std::vector<Column> columns = Columns(judgement, langId, zone);
    std::string out;
    // Titles are always guarded as text; rows end in CRLF, one per bird in judgement order.
    for (std::size_t c = 0; c < columns.size(); ++c) out += (c ? "," : "") + CsvField(columns[c].title, false);
    out += "\r\n";
    for (const BirdResult& bird : judgement.birds) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            out += (c ? "," : "") + CsvField(columns[c].cell(bird), columns[c].number);
        out += "\r\n";
    }
    return out;
}

std::string RaceResultHtml(const RaceJudgement& judgement, unsigned langId, SheetPaper paper) {
    const RaceSheet sheet = RaceResultSheet(judgement, langId);
    const bool across = paper == SheetPaper::Across;
    std::string out;
    // The reserve is only an estimate of the output size, to spare reallocations.
    out.reserve(4096 + sheet.rows.size() * 640);
    out += "<!DOCTYPE html>\n<html lang=\"" + LangAttribute(langId) + "\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<title>" + Html(sheet.title) + "</title>\n<style>";
    // Sets A4 in the chosen orientation and blanks the page-margin boxes a browser would fill,
    // except the bottom right, which gets the page counter.
    out += std::string("@page { size: A4 ") + (across ? "landscape" : "portrait") +
           "; margin: 8mm 8mm 10mm;\n  @top-left { content: \"\"; } @top-center { content: \"\"; } "
           "@top-right { content: \"\"; }\n  @bottom-left { content: \"\"; } @bottom-center { content: \"\"; }\n"
           "  @bottom-right { content: " + CssPageContent(sheet.pageWords) + "; font-size: 7pt; } }";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n";
    // Sheet-wide column indices. leading holds the leading columns, and all adds the flight line
    // after them. second holds the first kSheetKeyColumns leading columns followed by the flight
    // line.
    std::vector<std::size_t> leading, all, second;
    for (std::size_t c = 0; c < sheet.leading.size(); ++c) leading.push_back(c);
    all = leading;
    for (std::size_t c = 0; c < kSheetKeyColumns; ++c) second.push_back(c);
    for (std::size_t c = 0; c < sheet.flightLine.size(); ++c) {
        all.push_back(sheet.leading.size() + c);
        second.push_back(sheet.leading.size() + c);
    }
    // Across, the flight line has room on each bird's row; upright, it follows as a table
    // of its own.
    if (across) {
        AppendTable(out, sheet, all, "");
    } else {
        AppendTable(out, sheet, leading, "");
        AppendTable(out, sheet, second, sheet.flightLineTitle);
    }
    out += "</body>\n</html>\n";
    return out;
}

std::string RaceResultJson(const RaceJudgement& judgement) {
    using nlohmann::json;
    const Race& race = judgement.race;
    const TimeZone zone = ZoneOf(judgement);
    // An empty optional becomes JSON null, so the key is still written.
    auto optional = [](const auto& value) { return value ? json(*value) : json(nullptr); };
    json birds = json::array();
    for (const BirdResult& b : judgement.birds) {
        // An entry index past the race's entries gives an empty entry, as in the CSV.
        const RaceEntry entry = b.entry < race.entries.size() ? race.entries[b.entry] : RaceEntry{};
        json bird{
            {"rank", b.rank > 0 ? json(b.rank) : json(nullptr)},
            {"entry", b.entry + 1},
            {"ring", entry.ring},
            {"name", entry.name},
            {"owner", entry.owner},
            {"loft", {{"name", entry.loft.name}, {"lat", b.loft.lat}, {"lon", b.loft.lon}}},
            {"track", entry.track.empty() ? json(nullptr) : json(entry.track.string())},
            {"problem", b.problem.empty() ? json(nullptr) : json(b.problem)},
            {"notes", b.notes},
            {"arrived", b.arrived},
            {"arrival", b.arrival ? json(IsoTimeText(*b.arrival, zone)) : json(nullptr)},
        };
        // Distance and times are written only for a bird without a problem; otherwise the same
        // keys hold null.
        if (b.problem.empty()) {
            bird["distance_m"] = b.distanceMetres;
            bird["flying_seconds"] = b.flyingSeconds;
            bird["dead_seconds"] = b.deadSeconds;
        } else {
            for (const char* key : {"distance_m", "flying_seconds", "dead_seconds"}) bird[key] = nullptr;
        }
        if (HasFlightLine(b)) {
            bird["path_m"] = b.pathMetres;
            bird["extra_m"] = b.extraMetres;
            bird["max_cross_track_m"] = b.maxCrossTrackMetres;
            bird["mean_cross_track_m"] = b.meanCrossTrackMetres;
            // The side as text, null for zero.
            bird["cross_track_side"] = b.crossTrackSide < 0 ? json("left") : b.crossTrackSide > 0 ? json("right") : json(nullptr);
        } else {
            for (const char* key : {"path_m", "extra_m", "max_cross_track_m", "mean_cross_track_m", "cross_track_side"})
                bird[key] = nullptr;
        }
        bird["velocity_m_per_min"] = optional(b.velocityMetresPerMinute);
        bird["velocity_yd_per_min"] = optional(b.velocityYardsPerMinute);
        bird["velocity_published"] = optional(PublishedVelocity(race.rules, b));
        json turnBacks = json::array();
        for (const TurnBack& t : b.turnBacks)
            turnBacks.push_back({{"start", IsoTimeText(t.start, zone)}, {"seconds", t.seconds}, {"metres_lost", t.metresLost}});
        bird["turn_backs"] = turnBacks;
        json rests = json::array();
        for (const JudgedRest& r : b.rests)
            rests.push_back({{"start", IsoTimeText(r.rest.start, zone)},
                             {"seconds", r.rest.durationSeconds},
                             {"lat", r.rest.centre.lat},
                             {"lon", r.rest.centre.lon},
                             {"velocity_without_m_per_min", optional(r.velocityWithoutMetresPerMinute)}});
        bird["rests"] = rests;
        bird["behind_winner_m"] = optional(b.behindWinnerMetres);
        bird["behind_winner_minutes"] = optional(b.behindWinnerMinutes);
        bird["closest_m"] = optional(b.closestMetres);
        using Source = BirdResult::ArrivalSource;
        bird["arrival_source"] = b.arrivalSource == Source::Clock ? json("clock") : b.arrivalSource == Source::Track ? json("track") : json(nullptr);
        bird["other_arrival"] = b.otherArrival ? json(IsoTimeText(*b.otherArrival, zone)) : json(nullptr);
        bird["arrival_difference_seconds"] = optional(ArrivalDifference(b));
        bird["arrivals_disagree"] = b.arrivalsDisagree;
        birds.push_back(std::move(bird));
    }
    const RaceRules& rules = race.rules;
    json doc{
        {"race",
         {{"name", race.name},
          {"release", {{"lat", race.releasePoint.lat}, {"lon", race.releasePoint.lon}, {"time", IsoTimeText(race.releaseTime, zone)}}},
          {"zone", race.zone.empty() ? "UTC" : race.zone},
          {"rules",
           {{"unit", rules.unit == VelocityUnit::YardsPerMinute ? "yd/min" : "m/min"},
            {"velocity_decimals", rules.velocityDecimals},
            {"dead_time", DeadTimeText(rules.deadTime)},
            {"arrival_radius_m", rules.arrivalRadiusMetres},
            {"max_days", rules.maxDays},
            {"arrival_by", rules.arrivalBy == ArrivalBy::Track ? "track" : "clock"}}},
          {"winner_arrival", judgement.winnerArrival ? json(IsoTimeText(*judgement.winnerArrival, zone)) : json(nullptr)},
          {"judged_at", judgement.judgedAt ? json(IsoTimeText(*judgement.judgedAt, zone)) : json(nullptr)},
          {"judged_from", judgement.judgedFrom.empty() ? json(nullptr) : json(judgement.judgedFrom.string())}}},
        {"birds", birds},
    };
    // Indented by two spaces; non-ASCII stays UTF-8 rather than escaped, and invalid UTF-8 is
    // replaced instead of throwing.
    return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

namespace {

// Empty when `path` holds exactly `data`; else why not.
std::string ReadBackProblem(const std::filesystem::path& path, std::string_view data) {
    std::ifstream in(path, std::ios::binary);
    // errno from the failed open gives the reason text.
    if (!in) return std::string("cannot be read back: ") + std::strerror(errno);
    const std::string back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The whole file is compared byte for byte with what was meant to be written.
    return back == data ? std::string() : std::string("does not read back as it was written");
}

}  // namespace

std::optional<ExportFailure> WriteResultFile(const std::filesystem::path& path, std::string_view data) {
    std::string why;
    // The read-back runs only when the write reported success; either failure leaves its reason in
    // `why`.
    if (ReplaceFileContents(path, data, &why)) why = ReadBackProblem(path, data);
    if (why.empty()) return std::nullopt;
    return ExportFailure{FromLocale8(path.string()), FromLocale8(why)};
}

RaceResultFiles WriteRaceResults(const RaceJudgement& judgement, const std::filesystem::path& folder,
                                 const std::string& stem, const RaceResultFormats& formats, unsigned langId) {
    RaceResultFiles out;
    std::error_code ec;
    // An error creating the folder goes into `ec` and is not raised; each write below reports its
    // own failure.
    std::filesystem::create_directories(folder, ec);
    auto write = [&](const char* extension, const std::string& data) {
        // With stem "spring", the CSV goes to spring-results.csv in the folder.
        const std::filesystem::path path = folder / (stem + "-results." + extension);
        // A format that fails is recorded and does not stop the others.
        if (auto failure = WriteResultFile(path, data)) out.notWritten.push_back(std::move(*failure));
        else out.written.push_back(path);
    };
    if (formats.csv) write("csv", RaceResultCsv(judgement, langId));
    if (formats.html) write("html", RaceResultHtml(judgement, langId, formats.paper));
    if (formats.json) write("json", RaceResultJson(judgement));
    return out;
}

}  // namespace wing
