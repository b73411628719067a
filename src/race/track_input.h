#pragma once
// A bird's track from a file: an archive of ours (.wing) or a GPX 1.0/1.1 file from any
// other logger (its tracks, or its routes when it has no track). A GPX point without a
// usable time or position is left out and counted; a file with no usable point is refused.

#include <filesystem>
#include <istream>
#include <string>
#include <variant>

#include "log/log_record.h"

namespace wing {

struct RaceTrack {
    CLogRecordList records;  // as AnalyseFlight reads them, in time order
    std::string serial;      // the logger's serial number, when the file names it
    // What was left out of a GPX file, for the bird's line: "358 of 871 points had no time
    // and were left out"; empty when every point was read.
    std::string leftOut;
};

// The track, or a message that names the file and what is wrong with it. A file above
// 64 MiB is refused unread; a GPX file is read as a stream, in memory for its points.
std::variant<RaceTrack, std::string> ReadTrack(const std::filesystem::path& path);
// A GPX file's text from `in`, a piece at a time; messages begin with `name`.
std::variant<RaceTrack, std::string> ReadGpx(std::istream& in, const std::string& name);

}  // namespace wing
