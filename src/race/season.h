#pragma once
// A club's season: its races (race files) and its championships, counted over the races'
// judgements. The season file is a small JSON document (docs/season-file.md), by default in
// <log folder>/seasons/; the standings are plain data every output shows alike.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "race/club.h"
#include "race/judgement.h"
#include "race/race.h"
#include "resources/string_table.h"
#include "settings/config.h"

namespace wing {

struct Championship {
    enum class Kind {
        AceByCoefficient,  // per bird: its coefficients over its best prize races summed, the lowest wins
        AceByPoints,       // per bird: its points over its best races summed, the highest wins
        LoftByPoints,      // per member: the points of its first nominated birds in each race, summed
        Speed,             // per bird: total distance over total flying time in the races it arrived in
    };
    std::string name;
    Kind kind = Kind::AceByPoints;
    std::optional<int> best;            // aces: the best K races count; none: every race
    int minPrizes = 1;                  // aces: prizes a bird needs to stand
    std::optional<int> nominated;       // loft: each member's first N birds count; none: all
    int minRaces = 1;                   // speed: races arrived in that a bird needs to stand
    std::optional<VelocityUnit> unit;   // speed: none: the unit the races share
    bool operator==(const Championship&) const = default;
};

struct Season {
    std::string name;
    // The race files as written in the season file: relative to its folder, or full paths.
    std::vector<std::filesystem::path> races;
    std::vector<Championship> championships;
    // The line of the season file each race is named on (0: not known), for messages.
    std::vector<int> raceLines;
    bool operator==(const Season&) const = default;
};

// The folder seasons are kept in by default: <log folder>/seasons.
std::filesystem::path DefaultSeasonFolder();

// The season a file's text holds, or a message naming what is wrong (the championship, the key).
std::variant<Season, std::string> DecodeSeason(std::string_view json);
// The same from a file; a message starts with the file's path.
std::variant<Season, std::string> ReadSeason(const std::filesystem::path& path);

// A bird's or a member's figure in one race of the season.
struct SeasonFigure {
    std::optional<double> value;       // none: no figure in that race (absent, no prize, not arrived)
    bool counted = false;              // part of the total
    std::optional<std::size_t> entry;  // index of the bird's entry in that race's entries (for the race's
                                       // window); a loft's first counted bird judged
};

// One line of a championship's standings.
struct SeasonLine {
    int place = 0;          // ties share a place: 1, 2, 2, 4
    std::string ring;       // a bird, as first written in the season; empty for a loft
    std::string name;       // a bird's name, first given
    std::string owner;      // a loft's member, or a bird's owner, as first written
    double total = 0;       // rounded to the championship's decimals
    int counted = 0;        // races counted in the total
    std::vector<SeasonFigure> races;   // one per race of the season, in its order
    std::vector<std::string> owners;   // every owner the ring was given, where more than one
    std::vector<std::string> flags;    // "two owners", "twice in one race"
};

struct ChampionshipStandings {
    Championship championship;
    std::string counting;   // one line saying how it was counted, in the interface's language
    int decimals = 2;       // of the totals and each race's figure
    VelocityUnit unit = VelocityUnit::MetresPerMinute;  // speed: its totals' unit
    std::vector<SeasonLine> lines;  // best first
};

struct SeasonRace {
    std::filesystem::path file;  // the full path the race was read from
    std::string name;            // the race's own name
    std::string problem;         // why it could not be read (the season is refused then)
    int birds = 0;               // entries judged
    int notJudged = 0;           // entries that could not be judged (a track missing, a loft unknown)
};

struct SeasonStandings {
    Season season;
    std::filesystem::path file;  // the season file
    std::vector<SeasonRace> races;
    std::vector<ChampionshipStandings> championships;
    // Non-empty: the season is refused whole (a race file missing or unreadable, races in two
    // units for a speed championship that names none); no standings then.
    std::string problem;
};

// The flags a line may carry.
inline constexpr char kFlagTwoOwners[] = "two owners";
inline constexpr char kFlagTwiceInRace[] = "twice in one race";

// Every race judged once (JudgeRace with the settings' lofts and the club's, where an entry
// names only its owner), then every championship counted over the judgements.
SeasonStandings JudgeSeason(const Season& season, const std::filesystem::path& seasonFile,
                            const std::vector<LoftEntry>& lofts, unsigned langId = LANG_EN_US, const Club* club = nullptr);
// The same from the file.
SeasonStandings JudgeSeasonFile(const std::filesystem::path& seasonFile, const std::vector<LoftEntry>& lofts,
                                unsigned langId = LANG_EN_US, const Club* club = nullptr);

// Every championship over races already judged, in the season's order. `problem` receives
// why they cannot be counted (a speed championship over races in two units), else stays.
std::vector<ChampionshipStandings> CountChampionships(const std::vector<Championship>& championships,
                                                      const std::vector<const RaceJudgement*>& races, unsigned langId,
                                                      std::string* problem = nullptr);

// The line saying how a championship is counted: "Sum of coefficients over the best 3 prize
// races, at least 2 prizes; the lowest wins".
std::string CountingLine(const Championship& championship, unsigned langId);

}  // namespace wing
