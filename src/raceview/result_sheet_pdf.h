#pragma once
// The result sheet as PDF, laid out for paper with QPainter on QPdfWriter: A4 across or
// upright, a short head (the race, its liberation and rules) and the column titles on
// every page, "page N of M" at its foot, columns as wide as their content, one line per
// bird that is never split; the flight line's figures on the bird's row where the page
// has room for them, otherwise in a table of their own after the ranking. The text is
// real text: every ring and figure can be found and copied. A season's championships are
// sheets of the same layout, several in one document.

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <vector>

#include "export/file_output.h"
#include "race/judgement.h"
#include "race/result_sheet.h"

namespace wing {

struct SheetPdf {
    QByteArray bytes;
    int pages = 0;
};
SheetPdf ResultSheetPdf(const RaceJudgement& judgement, unsigned langId, SheetPaper paper = SheetPaper::Across);
// Several sheets in one document (a season's championships), each from a new page, the
// pages numbered over the whole; no sheets draw nothing.
SheetPdf SheetsPdf(const std::vector<RaceSheet>& sheets, SheetPaper paper = SheetPaper::Across);

// The sheet written through a temporary name and read back; the failure, if any.
std::optional<ExportFailure> SaveResultSheetPdf(const RaceJudgement& judgement, unsigned langId,
                                                const std::filesystem::path& path, SheetPaper paper = SheetPaper::Across);
std::optional<ExportFailure> SaveResultSheetHtml(const RaceJudgement& judgement, unsigned langId,
                                                 const std::filesystem::path& path, SheetPaper paper = SheetPaper::Across);
std::optional<ExportFailure> SaveSheetsPdf(const std::vector<RaceSheet>& sheets, const std::filesystem::path& path,
                                           SheetPaper paper = SheetPaper::Across);

}  // namespace wing
