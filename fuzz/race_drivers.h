#pragma once
// What one fuzz input does to the race file reader and to the GPX reader. The libFuzzer
// targets and the corpus replay test both call these, so a corpus file runs through
// exactly the same code in either. Each returns what went wrong, or null.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "race/race_file.h"
#include "race/track_input.h"

namespace wing::fuzz {

// The input as a race file's text: refused with a message, or read; a race read writes
// out and reads back as the same race, and writing it again gives the same text.
inline const char* DriveRaceFile(const std::uint8_t* data, std::size_t size) {
    auto decoded = DecodeRace(std::string_view(reinterpret_cast<const char*>(data), size));
    if (const auto* why = std::get_if<std::string>(&decoded)) return why->empty() ? "a refusal that says nothing" : nullptr;
    const Race& race = std::get<Race>(decoded);
    const std::string written = EncodeRace(race);
    auto back = DecodeRace(written);
    if (!std::holds_alternative<Race>(back)) return "a race that was read does not read back once written";
    const Race& again = std::get<Race>(back);
    if (again.name != race.name || again.zone != race.zone || again.releaseTime != race.releaseTime ||
        !(again.releasePoint == race.releasePoint) || !(again.rules == race.rules) || again.entries != race.entries)
        return "a race that was read reads back as another";
    if (EncodeRace(again) != written) return "writing a race is not stable";
    return nullptr;
}

// The input as a GPX file: refused with a message naming the file, or a track of valid
// fixes in time order, with a note of what was left out only when something was.
inline const char* DriveGpx(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    auto read = ReadGpx(in, "fuzz.gpx");
    if (const auto* why = std::get_if<std::string>(&read))
        return why->rfind("fuzz.gpx: ", 0) == 0 ? nullptr : "a refusal that does not name the file";
    const RaceTrack& track = std::get<RaceTrack>(read);
    if (track.records.empty()) return "a track without a point";
    for (std::size_t i = 0; i < track.records.size(); ++i) {
        const CLogRecord& r = track.records[i];
        if (!r.IsFix() || r.kind != 0) return "a point that is no position fix";
        if (!IsValidPoint({r.LatitudeDegrees(), r.LongitudeDegrees()})) return "a fix off the globe";
        if (i > 0 && r.time < track.records[i - 1].time) return "fixes out of time order";
    }
    if (!track.leftOut.empty() && (track.leftOut.front() < '1' || track.leftOut.front() > '9'))
        return "a note of left-out points that does not count them";
    return nullptr;
}

}  // namespace wing::fuzz
