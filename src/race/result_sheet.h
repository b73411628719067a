#pragma once
// The race's results as files: one CSV row per bird, a printable HTML sheet (A4 from a
// browser, laid out as the PDF sheet is) and the JSON the command line prints, in the
// interface's language; every figure from the judgement.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/file_output.h"
#include "race/judgement.h"

namespace wing {

// A text of the string tables in the interface's language, English where that language
// lacks it, as UTF-8.
std::string LanguageText(unsigned langId, unsigned id);

// A column of the CSV and the sheet: its title (in the interface's language) and a bird's
// cell; `number` aligns it right on the sheet; the track's column, and the awards the rules
// do not give, are left off the sheet and the window's table.
// The cells refer to the judgement, which must outlive them.
struct RaceResultColumn {
    std::string title;
    std::function<std::string(const BirdResult&)> cell;
    bool number = true;
    bool onSheet = true;
};
std::vector<RaceResultColumn> RaceResultColumns(const RaceJudgement& judgement, unsigned langId);

// The printed sheet's paper: A4 across (the default) or upright.
enum class SheetPaper { Across, Upright };

// The sheet as printed, in the interface's language: the figures a fancier looks for lead
// (rank, ring, name / owner, loft, arrival, distance, velocity, flying time, then the prize,
// points and coefficient where the rules give them), the flight line's follow. Text cells are cut to a bounded width ("…"), so a row is one line and no
// column grows past its bound; a bird not judged has its reason in place of its figures.
struct RaceSheet {
    struct Column {
        std::string title;
        bool number = true;  // aligned right
    };
    struct Row {
        std::vector<std::string> cells;  // the leading columns, then the flight line's
        std::string problem;             // why the bird was not judged; its figures are empty
    };
    std::string title;                   // "Race results - <name>"
    std::vector<std::string> head;       // "label: value" of the liberation and each rule
    std::vector<Column> leading;
    std::size_t awardsFrom = 0;          // the leading columns from here: the awards the rules give
    std::vector<Column> flightLine;
    std::vector<Row> rows;
    std::string flightLineTitle;         // of a second table, where the flight line has no room
    std::string pageWords;               // "Page %1 of %2"
    unsigned langId = 0;
};
// The columns a bird's problem takes the place of: the arrival and every one after it.
inline constexpr std::size_t kSheetProblemFrom = 4;
// The leading columns that name the bird again in a second table: rank and ring.
inline constexpr std::size_t kSheetKeyColumns = 2;

RaceSheet RaceResultSheet(const RaceJudgement& judgement, unsigned langId);
// "Page 3 of 12" in the sheet's language.
std::string SheetPageText(const RaceSheet& sheet, int page, int pages);

std::string RaceResultCsv(const RaceJudgement& judgement, unsigned langId);
// A CSV field: quoted when it holds a separator, a quote or a line end; text (not a
// `number`) that a spreadsheet would run as a formula defused.
std::string CsvField(const std::string& text, bool number);
std::string RaceResultHtml(const RaceJudgement& judgement, unsigned langId, SheetPaper paper = SheetPaper::Across);
// Sheets laid out as the race's is, one table after another in one printable page titled
// `title` (in the first sheet's language); a sheet without a flight line is one table.
std::string SheetsHtml(const std::string& title, const std::vector<RaceSheet>& sheets, SheetPaper paper = SheetPaper::Across);
// {"race": ..., "birds": [...]}: the names scripts rely on (docs/race-file.md).
std::string RaceResultJson(const RaceJudgement& judgement);

struct RaceResultFormats {
    bool csv = true;
    bool html = true;
    bool json = true;
    SheetPaper paper = SheetPaper::Across;  // of the HTML sheet
};

struct RaceResultFiles {
    std::vector<std::filesystem::path> written;  // in place and read back as written
    std::vector<ExportFailure> notWritten;
};

// Writes one result file under a temporary name, renames it into place and reads it back;
// the failure, if any.
std::optional<ExportFailure> WriteResultFile(const std::filesystem::path& path, std::string_view data);

// The files <stem>-results.csv, .html and .json in `folder` (created when missing), each
// written under a temporary name, renamed into place and read back.
RaceResultFiles WriteRaceResults(const RaceJudgement& judgement, const std::filesystem::path& folder,
                                 const std::string& stem, const RaceResultFormats& formats, unsigned langId);

}  // namespace wing
