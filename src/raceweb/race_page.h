#pragma once
// The race as one web page: `<race>-web.html`, a file that needs no other file and asks for
// nothing at run time but the map's tiles. It holds Leaflet and the page's own script and
// styles, and the race's data as JSON: each judged bird's good fixes (compactly coded), the
// result sheet's columns and cells in the three interface languages, the replay's texts and
// the race zone's offsets. Every figure shown is the judgement's; the page computes none.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/file_output.h"
#include "log/log_record.h"
#include "race/judgement.h"
#include "settings/config.h"

namespace wing {

struct RacePageOptions {
    // A loft is a member's home: unless asked, the page leaves out the lofts and the last
    // kilometre of each track (the figures stay those judged), and says so.
    bool loftsShown = false;
    // The map's tiles; none: the page asks for no tile at all and draws a grid of degrees.
    std::optional<MapConfig> tiles;
};

// Fixes nearer than this to the loft, at the end of a track, are left out of a page that
// does not show the lofts.
inline constexpr double kHiddenNearLoftMetres = 1000;

// The page's data as JSON text (before it is made safe for its script element).
// tracks[i] holds the records judgement.birds[i] was judged from, as JudgeRace hands them back.
std::string RacePageData(const RaceJudgement& judgement, const std::vector<CLogRecordList>& tracks,
                         const RacePageOptions& options, unsigned langId);

// The whole page, in `langId` until the browser's language or the reader chooses another.
std::string RacePageHtml(const RaceJudgement& judgement, const std::vector<CLogRecordList>& tracks,
                         const RacePageOptions& options, unsigned langId);

// "<stem>-web.html": a name a club can put on its site as it is.
std::string RacePageFileName(const std::string& stem);

// The page written under a temporary name, renamed into place and read back (folder created
// when missing); the failure, if any.
std::optional<ExportFailure> WriteRacePage(const RaceJudgement& judgement, const std::vector<CLogRecordList>& tracks,
                                           const std::filesystem::path& path, const RacePageOptions& options,
                                           unsigned langId);

}  // namespace wing
