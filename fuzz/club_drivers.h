#pragma once
// What one fuzz input does to the club file reader and to the clock times (CSV) reader.
// The libFuzzer targets and the corpus replay test both call these, so a corpus file runs
// through exactly the same code in either. Each returns what went wrong, or null.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "race/club.h"
#include "race/race_additions.h"
#include "race/ring.h"

namespace wing::fuzz {

// The input as a club file's text: refused with a message, or read; a club read writes
// out and reads back as the same club, and writing it again gives the same text.
inline const char* DriveClubFile(const std::uint8_t* data, std::size_t size) {
    auto decoded = DecodeClub(std::string_view(reinterpret_cast<const char*>(data), size));
    if (const auto* why = std::get_if<std::string>(&decoded)) return why->empty() ? "a refusal that says nothing" : nullptr;
    const Club& club = std::get<Club>(decoded);
    const std::string written = EncodeClub(club);
    auto back = DecodeClub(written);
    if (!std::holds_alternative<Club>(back)) return "a club that was read does not read back once written";
    const Club& again = std::get<Club>(back);
    if (again.name != club.name || again.members != club.members) return "a club that was read reads back as another";
    if (EncodeClub(again) != written) return "writing a club is not stable";
    return nullptr;
}

// A race in Brussels released 2026-06-13 07:15 local, as the clock times are read against.
inline Race ClockTimesRace() {
    Race race;
    race.name = "Fuzz";
    race.releasePoint = {47.9, 1.9};
    race.releaseTime = 1781327700;
    race.zone = "Europe/Brussels";
    return race;
}

// The input as a CSV file of clock times: refused with a message naming the file, or rows
// that each have a ring (none twice) and an arrival not before the release.
inline const char* DriveClockTimes(const std::uint8_t* data, std::size_t size) {
    static const Race race = ClockTimesRace();
    auto read = DecodeClockTimes(std::string_view(reinterpret_cast<const char*>(data), size), race, "fuzz.csv");
    if (const auto* why = std::get_if<std::string>(&read))
        return why->rfind("fuzz.csv: ", 0) == 0 ? nullptr : "a refusal that does not name the file";
    std::set<std::string> rings;
    for (const RaceAddition& add : std::get<std::vector<RaceAddition>>(read)) {
        if (RingKey(add.ring).empty()) return "a row without a ring";
        if (!rings.insert(RingKey(add.ring)).second) return "a ring twice";
        if (!add.arrival || *add.arrival < race.releaseTime) return "a row without an arrival after the release";
        if (add.source.rfind("fuzz.csv line ", 0) != 0) return "a row that does not name its line";
    }
    return nullptr;
}

}  // namespace wing::fuzz
