/*
 * Turns a season's standings into the three result formats and writes them to disk.
 * ChampionshipSheet lays out one championship as a RaceSheet, and SeasonResultHtml passes one such
 * sheet per championship to SheetsHtml. SeasonResultCsv flattens every championship into a single
 * table whose rows each start with the championship's name. SeasonResultJson writes the standings
 * together with the rules they were counted by. SeasonFigureText and SeasonRemarks shape the
 * per-race figures and the flags the same way for every format. WriteSeasonResults writes each
 * chosen format and reports which files were written and which were not.
 */
#include "race/season_result.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "export/file_output.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "platform/text_width.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {
namespace {

// As the race's sheet bounds its text cells: a long ring or name must not widen the table.
constexpr int kRingWidth = 24;
constexpr int kNameWidth = 32;
constexpr int kRaceTitleWidth = 16;
constexpr int kRemarksWidth = 48;
constexpr int kTitleWidth = 120;


// A loft line has no ring or bird name, only the member in `owner`, so the sheet and the JSON drop
// those columns for it.
bool IsLoft(const ChampionshipStandings& c) { return c.championship.kind == Championship::Kind::LoftByPoints; }

// Both ace kinds give "ace"; the JSON's "by" key (ByName) is what tells them apart.
const char* KindName(Championship::Kind kind) {
    switch (kind) {
        case Championship::Kind::AceByCoefficient:
        case Championship::Kind::AceByPoints: return "ace";
        case Championship::Kind::LoftByPoints: return "loft";
        case Championship::Kind::Speed: return "speed";
    }
    return "";
}

// AceByPoints and LoftByPoints share "points", so "kind" and "by" together name each of the four
// kinds.
const char* ByName(Championship::Kind kind) {
    switch (kind) {
        case Championship::Kind::AceByCoefficient: return "coefficient";
        case Championship::Kind::AceByPoints:
        case Championship::Kind::LoftByPoints: return "points";
        case Championship::Kind::Speed: return "velocity";
    }
    return "";
}

// A race's column: its number and name, "2 Orleans".
std::string RaceTitle(const SeasonStandings& s, std::size_t race) {
    // A race index past s.races still gets its number: index 2 gives "3 " followed by an empty
    // name.
    const std::string name = race < s.races.size() ? s.races[race].name : std::string();
    // The title is cut to 16 columns, so "2 Orleans" fits but a long race name is cut short.
    return CutToWidth(std::to_string(race + 1) + " " + name, kRaceTitleWidth);
}

std::string NameAndOwner(const SeasonLine& line) {
    // The " / " appears only when both parts are present: name "Blue" with owner "" gives "Blue",
    // and both empty give "".
    return line.name.empty() || line.owner.empty() ? line.name + line.owner : line.name + " / " + line.owner;
}

}  // namespace

// An absent value gives an empty cell. A figure that is not counted is bracketed, so 12.5 at 2
// decimals gives "[12.50]" when FixedText pads to the decimals.
std::string SeasonFigureText(const SeasonFigure& figure, int decimals) {
    if (!figure.value) return {};
    const std::string text = FixedText(*figure.value, decimals);
    return figure.counted ? text : "[" + text + "]";
}

// Flags are joined with "; ". A flag that is neither known constant is written as it stands.
std::string SeasonRemarks(const SeasonLine& line, unsigned langId) {
    std::string out;
    for (const std::string& flag : line.flags) {
        if (!out.empty()) out += "; ";
        if (flag == kFlagTwoOwners) {
            std::string owners;
            // Every owner is listed, comma-separated, after the translated "two owners" words.
            for (const std::string& o : line.owners) owners += (owners.empty() ? "" : ", ") + o;
            out += LanguageText(langId, IDS_SEASON_TWO_OWNERS) + " " + owners;
        } else if (flag == kFlagTwiceInRace) {
            out += LanguageText(langId, IDS_SEASON_TWICE);
        } else {
            out += flag;
        }
    }
    return out;
}

RaceSheet ChampionshipSheet(const SeasonStandings& s, std::size_t championship, unsigned langId) {
    // at() throws std::out_of_range for an index past the championships, instead of reading beyond
    // the vector.
    const ChampionshipStandings& c = s.championships.at(championship);
    const bool loft = IsLoft(c);
    RaceSheet sheet;
    sheet.langId = langId;
    sheet.title = CutToWidth(LanguageText(langId, IDS_SEASON_TITLE) + " - " + s.season.name + " - " + c.championship.name, kTitleWidth);
    sheet.head = {c.counting};
    // A line has an uncounted figure when some race has a value that was not counted. Only then
    // does the head explain the brackets.
    const auto uncounted = [](const SeasonLine& l) {
        return std::any_of(l.races.begin(), l.races.end(), [](const SeasonFigure& f) { return f.value && !f.counted; });
    };
    if (std::any_of(c.lines.begin(), c.lines.end(), uncounted)) sheet.head.push_back(LanguageText(langId, IDS_SEASON_NOT_COUNTED));
    sheet.pageWords = LanguageText(langId, IDS_RACE_SHEET_PAGE);
    // The column order here must match the cells each row pushes below: place, member or ring plus
    // name/owner, total, counted, one cell per race, remarks.
    sheet.leading = {{LanguageText(langId, IDS_SEASON_COL_PLACE), true}};
    if (loft) {
        sheet.leading.push_back({LanguageText(langId, IDS_SEASON_COL_MEMBER), false});
    } else {
        sheet.leading.push_back({LanguageText(langId, IDS_RACE_COL_RING), false});
        sheet.leading.push_back({LanguageText(langId, IDS_RACE_COL_NAME) + " / " + LanguageText(langId, IDS_RACE_COL_OWNER), false});
    }
    sheet.leading.push_back({LanguageText(langId, IDS_SEASON_COL_TOTAL), true});
    sheet.leading.push_back({LanguageText(langId, IDS_SEASON_COL_COUNTED), true});
    // The sheet has one column per race in s.races, while each row has one cell per entry in
    // line.races, so the two lists must have the same length.
    for (std::size_t r = 0; r < s.races.size(); ++r) sheet.leading.push_back({RaceTitle(s, r), true});
    sheet.leading.push_back({LanguageText(langId, IDS_SEASON_COL_REMARKS), false});

    // The scope covers the whole row loop, so every FixedText call below runs under it.
    ScopedCNumeric numeric;
    for (const SeasonLine& line : c.lines) {
        RaceSheet::Row row;
        row.cells.push_back(std::to_string(line.place));
        if (loft) {
            row.cells.push_back(CutToWidth(line.owner, kNameWidth));
        } else {
            row.cells.push_back(CutToWidth(line.ring, kRingWidth));
            row.cells.push_back(CutToWidth(NameAndOwner(line), kNameWidth));
        }
        // The total uses the same decimals as the race figures, taken from the championship.
        row.cells.push_back(FixedText(line.total, c.decimals));
        row.cells.push_back(std::to_string(line.counted));
        for (const SeasonFigure& f : line.races) row.cells.push_back(SeasonFigureText(f, c.decimals));
        row.cells.push_back(CutToWidth(SeasonRemarks(line, langId), kRemarksWidth));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

std::string SeasonResultCsv(const SeasonStandings& s, unsigned langId) {
    std::string out;
    // Each row is the cells passed through CsvField, separated by commas and ended with CRLF.
    auto row = [&out](const std::vector<std::pair<std::string, bool>>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + CsvField(cells[i].first, cells[i].second);
        out += "\r\n";
    };
    // One table for every championship: the championship's name leads each row.
    std::vector<std::pair<std::string, bool>> titles = {
        {LanguageText(langId, IDS_SEASON_TITLE), false},      {LanguageText(langId, IDS_SEASON_COL_PLACE), false},
        {LanguageText(langId, IDS_RACE_COL_RING), false},     {LanguageText(langId, IDS_RACE_COL_NAME), false},
        {LanguageText(langId, IDS_RACE_COL_OWNER) + " / " + LanguageText(langId, IDS_SEASON_COL_MEMBER), false},
        {LanguageText(langId, IDS_SEASON_COL_TOTAL), false},  {LanguageText(langId, IDS_SEASON_COL_COUNTED), false}};
    // The race columns use the same titles as the sheet, so a figure lines up under "2 Orleans" in
    // both formats.
    for (std::size_t r = 0; r < s.races.size(); ++r) titles.push_back({RaceTitle(s, r), false});
    titles.push_back({LanguageText(langId, IDS_SEASON_COL_REMARKS), false});
    row(titles);
    // As in the sheet, all number formatting in the loop below runs under this scope.
    ScopedCNumeric numeric;
    for (const ChampionshipStandings& c : s.championships) {
        for (const SeasonLine& line : c.lines) {
            // For a loft line the ring and name cells stay empty and the member fills the owner
            // cell, which is why that header reads owner / member.
            std::vector<std::pair<std::string, bool>> cells = {
                {c.championship.name, false}, {std::to_string(line.place), true}, {line.ring, false},
                {line.name, false},          {line.owner, false},                 {FixedText(line.total, c.decimals), true},
                {std::to_string(line.counted), true}};
            // "[12.5]" is text to a spreadsheet, never a negative number as "(12.5)" would be.
            for (const SeasonFigure& f : line.races) cells.push_back({SeasonFigureText(f, c.decimals), f.counted});
            cells.push_back({SeasonRemarks(line, langId), false});
            row(cells);
        }
    }
    return out;
}

// The sheets follow the order of the championships; the document title is the season title and the
// season's name.
std::string SeasonResultHtml(const SeasonStandings& s, unsigned langId, SheetPaper paper) {
    std::vector<RaceSheet> sheets;
    for (std::size_t c = 0; c < s.championships.size(); ++c) sheets.push_back(ChampionshipSheet(s, c, langId));
    return SheetsHtml(LanguageText(langId, IDS_SEASON_TITLE) + " - " + s.season.name, sheets, paper);
}

// Race numbers and entry indexes are written one-based: the first race is 1, and entry index 0 is
// written as 1. An empty problem is written as null.
std::string SeasonResultJson(const SeasonStandings& s) {
    using nlohmann::json;
    json races = json::array();
    for (std::size_t r = 0; r < s.races.size(); ++r) {
        const SeasonRace& race = s.races[r];
        races.push_back({{"number", r + 1},
                         {"file", race.file.string()},
                         {"name", race.name},
                         {"birds", race.birds},
                         {"not_judged", race.notJudged},
                         {"problem", race.problem.empty() ? json(nullptr) : json(race.problem)}});
    }
    json championships = json::array();
    for (const ChampionshipStandings& c : s.championships) {
        json lines = json::array();
        for (const SeasonLine& line : c.lines) {
            json figures = json::array();
            for (const SeasonFigure& f : line.races)
                figures.push_back({{"value", f.value ? json(*f.value) : json(nullptr)},
                                   {"counted", f.counted},
                                   {"entry", f.entry ? json(*f.entry + 1) : json(nullptr)}});
            // Loft lines leave out the "ring" and "name" keys instead of writing them empty.
            json entry{{"place", line.place}};
            if (IsLoft(c)) {
                entry["owner"] = line.owner;
            } else {
                entry["ring"] = line.ring;
                entry["name"] = line.name;
                entry["owner"] = line.owner;
            }
            entry["total"] = line.total;
            entry["counted"] = line.counted;
            entry["races"] = figures;
            entry["owners"] = line.owners;
            entry["flags"] = line.flags;
            lines.push_back(std::move(entry));
        }
        json championship{{"name", c.championship.name},
                          {"kind", KindName(c.championship.kind)},
                          {"by", ByName(c.championship.kind)},
                          {"counting", c.counting},
                          {"decimals", c.decimals}};
        // The season file's rules as counted, defaults filled in.
        const Championship& rules = c.championship;
        // Only the rules that apply to the kind are written: best and min_prizes for both ace
        // kinds, nominated for loft, min_races and unit for speed.
        switch (rules.kind) {
            case Championship::Kind::AceByCoefficient:
            case Championship::Kind::AceByPoints:
                championship["best"] = rules.best ? json(*rules.best) : json(nullptr);
                championship["min_prizes"] = rules.minPrizes;
                break;
            case Championship::Kind::LoftByPoints:
                championship["nominated"] = rules.nominated ? json(*rules.nominated) : json(nullptr);
                break;
            case Championship::Kind::Speed:
                championship["min_races"] = rules.minRaces;
                // The unit comes from the standings, not the rules. Any unit other than yards per
                // minute is written "m/min".
                championship["unit"] = c.unit == VelocityUnit::YardsPerMinute ? "yd/min" : "m/min";
                break;
        }
        championship["standings"] = lines;
        championships.push_back(std::move(championship));
    }
    json doc{{"season", {{"name", s.season.name}, {"file", s.file.string()}, {"races", races}}},
             {"championships", championships}};
    // The "problem" key is present only when the season was refused.
    if (!s.problem.empty()) doc["problem"] = s.problem;
    // The output is indented by two spaces and non-ASCII characters stay as UTF-8. Invalid UTF-8
    // in a name is replaced rather than making dump throw.
    return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

RaceResultFiles WriteSeasonResults(const SeasonStandings& s, const std::filesystem::path& folder, const std::string& stem,
                                   const RaceResultFormats& formats, unsigned langId) {
    RaceResultFiles out;
    std::error_code ec;
    // The error code keeps a failed create from throwing; each file's write result below is what
    // reaches the caller.
    std::filesystem::create_directories(folder, ec);
    auto write = [&](const char* extension, const std::string& data) {
        // A stem of "spring" gives "spring-standings.csv" and so on in `folder`.
        const std::filesystem::path path = folder / (stem + "-standings." + extension);
        // A write failure goes into notWritten and does not stop the next format from being tried.
        if (auto failure = WriteResultFile(path, data)) out.notWritten.push_back(std::move(*failure));
        else out.written.push_back(path);
    };
    // The formats are written in the order CSV, HTML, JSON. A format that is switched off is
    // skipped, so both lists can end up empty.
    if (formats.csv) write("csv", SeasonResultCsv(s, langId));
    if (formats.html) write("html", SeasonResultHtml(s, langId, formats.paper));
    if (formats.json) write("json", SeasonResultJson(s));
    return out;
}

}  // namespace wing
