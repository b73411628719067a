// season SEASON.json: every race of the season judged once, each championship's standings
// printed and written.

#include <algorithm>
#include <filesystem>

#include "cli/commands.h"
#include "cli/output_choices.h"
#include "platform/text.h"
#include "platform/text_width.h"
#include "race/season.h"
#include "race/season_result.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing::cli {
namespace {

// A championship as a table in the terminal: the sheet's columns lined up (a Chinese
// character takes two), numbers to the right.
void PrintChampionship(const Context& ctx, const RaceSheet& sheet) {
    // A blank line sets each championship apart from what was printed before it.
    PrintLine(L"");
    PrintLine(FromUtf8(sheet.title));
    for (const std::string& item : sheet.head) PrintLine(FromUtf8(item));
    // Row 0 is the heading, built from the titles of the sheet's leading columns; each sheet row
    // then follows as one more line of cells.
    std::vector<std::vector<std::wstring>> lines(1);
    for (const RaceSheet::Column& column : sheet.leading) lines[0].push_back(FromUtf8(column.title));
    for (const RaceSheet::Row& row : sheet.rows) {
        lines.emplace_back();
        for (const std::string& cell : row.cells) lines.back().push_back(FromUtf8(cell));
    }
    // There is one width per leading column, so cells past the last leading column are neither
    // measured nor printed.
    std::vector<int> widths(sheet.leading.size(), 0);
    for (const auto& line : lines)
        for (std::size_t c = 0; c < line.size() && c < widths.size(); ++c) widths[c] = std::max(widths[c], TextWidth(line[c]));
    for (const auto& line : lines) {
        std::wstring text;
        for (std::size_t c = 0; c < line.size() && c < widths.size(); ++c) {
            // The width is the column's widest cell, so the pad never goes negative; for width 5
            // and a cell of width 2 it is three blanks.
            const std::wstring blanks(static_cast<std::size_t>(widths[c] - TextWidth(line[c])), L' ');
            // Number columns get the pad in front, so "12" prints as "   12"; other columns get it
            // behind, and two blanks separate the columns.
            text += (c ? L"  " : L"") + (sheet.leading[c].number ? blanks + line[c] : line[c] + blanks);
        }
        while (!text.empty() && text.back() == L' ') text.pop_back();
        PrintLine(text);
    }
    // The heading is printed even when there are no rows, and the notice that there are none
    // follows it.
    if (sheet.rows.empty()) PrintLine(ctx.Text(IDS_SEASON_NO_LINES));
}

}  // namespace

int RunSeason(const Context& ctx, const SeasonOptions& options) {
    auto formats = ResultFormatsFrom(options.formats);
    if (!formats) return Report(ctx, Failure{Exit::Usage, "usage", L"--format: csv, json, html"});
    formats->paper = options.portrait ? SheetPaper::Upright : SheetPaper::Across;
    // The path is made absolute so that parent_path below gives a folder even for a bare file
    // name.
    const std::filesystem::path file = std::filesystem::absolute(options.file);
    // A season with a race missing or unreadable is refused whole: standings without that
    // race would be published as the season's.
    const ClubChoice club = ClubForRun(options.club);
    if (!club.error.empty())
        return Report(ctx, Failure{Exit::Usage, "bad-club", ctx.Text(IDS_CLUB_CANNOT_READ) + L" " + Shown(FromUtf8(club.error))});
    const SeasonStandings standings = JudgeSeasonFile(file, ctx.config.lofts, ctx.langId, club.club ? &*club.club : nullptr);
    if (!standings.problem.empty())
        return Report(ctx, Failure{Exit::Usage, "bad-season", ctx.Text(IDS_SEASON_CANNOT_JUDGE) + L" " + Shown(FromUtf8(standings.problem))});

    // Without --out, the files go beside the season file and are named from its stem: spring.json
    // gives spring.
    const std::filesystem::path folder = options.out.empty() ? file.parent_path() : std::filesystem::absolute(options.out);
    const RaceResultFiles files = WriteSeasonResults(standings, folder, file.stem().string(), *formats, ctx.langId);
    // Only unwritten files change the exit code; races with birds not judged are reported but
    // still end as Done.
    const Exit exit = files.notWritten.empty() ? Exit::Done : Exit::FilesNotWritten;
    if (ctx.json) {
        // In JSON mode the standings document gains ok, exit and the file lists, and no tables or
        // error lines are printed.
        nlohmann::json doc = nlohmann::json::parse(SeasonResultJson(standings));
        doc["ok"] = exit == Exit::Done;
        doc["exit"] = static_cast<int>(exit);
        PutResultFiles(doc, files);
        PrintJson(doc);
        return static_cast<int>(exit);
    }
    for (std::size_t c = 0; c < standings.championships.size(); ++c)
        PrintChampionship(ctx, ChampionshipSheet(standings, c, ctx.langId));
    // Each race with a nonzero count of birds not judged gets one error line that gives the count.
    for (const SeasonRace& race : standings.races)
        if (race.notJudged > 0)
            PrintError(ctx.Text(IDS_RACE_NOT_JUDGED) + L" " + Shown(FromUtf8(race.name)) + L": " + std::to_wstring(race.notJudged));
    for (const auto& f : files.notWritten) PrintError(ctx.Text(IDS_FILE_NOT_SAVED) + L" " + Shown(f.path) + L": " + f.reason);
    if (!files.written.empty()) {
        PrintLine(L"");
        PrintLine(ctx.Text(IDS_RACE_FILES));
        for (const auto& path : files.written) PrintLine(L"  " + Shown(FromLocale8(path.string())));
    }
    return static_cast<int>(exit);
}

}  // namespace wing::cli
