#pragma once
// Birds added to a race after it was made: clock times read from a CSV file (an electronic
// clock's export, or times written down), or tracks of loggers read late. The command line
// (`race add`) and the race window's "Add birds..." both go through AddToRace, so they
// change a race alike and show the same list of changes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "race/club.h"
#include "race/race.h"

namespace wing {

// One bird to add or update. Empty text and no value: nothing to change.
struct RaceAddition {
    std::string ring;
    std::string owner;
    std::string name;
    std::string loftPosition;  // any form ParseCoordinates reads
    std::filesystem::path track;  // as the race file keeps it (RaceTrackPath)
    std::optional<std::int64_t> arrival;  // UTC seconds
    std::string logger;  // the track's logger serial: finds the bird in the club
    std::string source;  // where it came from, for messages: "times.csv line 4", a track's path
};

// The clock times of a CSV file: a header row naming the columns `ring` and `arrival`, and
// any of `owner`, `name`, `loft`, `track` (any order, any case); comma or semicolon
// separated (the header's tells which); quoted as RFC 4180; UTF-8 with or without BOM.
// An arrival is an ISO time as the race file writes one (local in the race's zone when it
// has no offset), or a time of day "HH:MM[:SS]" in the race's zone, the first on or after
// the release. Any fault refuses the whole file with a message naming it and the line.
std::variant<std::vector<RaceAddition>, std::string> DecodeClockTimes(std::string_view csv, const Race& race,
                                                                      const std::string& fileName);
std::variant<std::vector<RaceAddition>, std::string> ReadClockTimes(const std::filesystem::path& path, const Race& race);

// A track read (it must read) and named as `raceFile` keeps it, with its logger's serial.
std::variant<RaceAddition, std::string> AdditionFromTrack(const std::filesystem::path& track,
                                                          const std::filesystem::path& raceFile);

// What AddToRace did to one entry. Values are shown as the race file writes them (times
// in the race's zone); an empty text is a value that was not there.
struct RaceFieldChange {
    std::string key;  // "arrival", "owner", "loft.position", ...
    std::string before;
    std::string after;
};
struct RaceChange {
    enum class Kind { Added, Updated, Unchanged };
    Kind kind = Kind::Added;
    std::size_t entry = 0;  // index into the race's entries
    std::string source;     // the addition's
    std::vector<RaceFieldChange> fields;
};

// Each addition applied in order: an entry of the same ring (as RingKey compares), else of
// the same track, is updated with what the addition gives; any other is appended. A new
// entry's missing ring, name, owner and loft come from the club, when there is one: the
// bird by its logger's serial, else by its ring, and the loft from its member.
std::vector<RaceChange> AddToRace(Race& race, const std::vector<RaceAddition>& additions, const Club* club = nullptr);

// A new entry that has neither a loft nor an owner to find one by cannot be kept in a race
// file: the first such, named by its source ("other.gpx: ..."); empty when there is none.
std::string NewEntryWithoutLoft(const Race& race, const std::vector<RaceChange>& changes);

}  // namespace wing
