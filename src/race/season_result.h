#pragma once
// A season's standings as files, laid out as the race's result files are: one CSV row per
// bird or member of each championship, a printable HTML sheet with a table per
// championship, and the JSON the command line prints; every figure from the standings.

#include <filesystem>
#include <string>
#include <vector>

#include "race/result_sheet.h"
#include "race/season.h"

namespace wing {

// One championship as the sheets lay it out: place, ring (a member for a loft), name and
// owner, total, races counted, each race's figure (in brackets where it does not count),
// remarks.
RaceSheet ChampionshipSheet(const SeasonStandings& standings, std::size_t championship, unsigned langId);
// A figure as every output writes it: the championship's decimals, a decimal point,
// "[...]" where it is not counted, empty where there is none.
std::string SeasonFigureText(const SeasonFigure& figure, int decimals);
// A line's remarks in the interface's language: "two owners: Kees, Mia".
std::string SeasonRemarks(const SeasonLine& line, unsigned langId);

std::string SeasonResultCsv(const SeasonStandings& standings, unsigned langId);
std::string SeasonResultHtml(const SeasonStandings& standings, unsigned langId, SheetPaper paper = SheetPaper::Across);
// {"season": ..., "championships": [...]}: the names scripts rely on (docs/season-file.md).
std::string SeasonResultJson(const SeasonStandings& standings);

// The files <stem>-standings.csv, .html and .json in `folder` (created when missing), each
// written under a temporary name, renamed into place and read back.
RaceResultFiles WriteSeasonResults(const SeasonStandings& standings, const std::filesystem::path& folder,
                                   const std::string& stem, const RaceResultFormats& formats, unsigned langId);

}  // namespace wing
