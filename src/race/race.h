#pragma once
// A race: birds released together at one point and time, each flying to its own loft,
// judged by one set of rules. Plain data; race_file reads and writes it as JSON, and
// judgement turns it into the figures every output shows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flight/coordinates.h"

namespace wing {

enum class VelocityUnit { MetresPerMinute, YardsPerMinute };

// Time a bird out at night is not timed for.
//   None   nothing is taken off.
//   Fixed  a window of every local day in the race's zone, e.g. 21:30-05:00 (it runs over
//          midnight when it ends earlier than it starts); whatever of each night's window
//          lies between release and arrival is taken off.
//   Sun    from sunset to the next sunrise at the bird's loft, narrowed by an offset at
//          both ends: +60 opens the window an hour after sunset and closes it an hour
//          before sunrise.
struct DeadTimeRule {
    enum class Kind { None, Fixed, Sun };
    Kind kind = Kind::None;
    int startMinute = 0;        // Fixed: minutes after local midnight at which it opens
    int endMinute = 0;          // Fixed: minutes after local midnight at which it closes
    int sunOffsetMinutes = 0;   // Sun
    bool operator==(const DeadTimeRule&) const = default;
};

// Which arrival is judged where an entry has both a clock time and a track. Federations
// take the clock as the official record.
enum class ArrivalBy { Clock, Track };

// How many birds win a prize: none, one per N birds basketed ("1:N"), or a percentage of
// them ("P%"); rounded up unless roundDown. Birds sharing the last prize's place all win.
struct PrizeRule {
    enum class Kind { None, PerBirds, Percent };
    Kind kind = Kind::None;
    int perBirds = 0;      // PerBirds: N
    double percent = 0;    // Percent: P
    bool roundDown = false;
    bool operator==(const PrizeRule&) const = default;
};

// Points for a prize of place k among P prizes: none; "fci" (P - k + 1) x 100 / P;
// "linear:HIGH-LOW" HIGH - (k - 1/2) x (HIGH - LOW) / P; "table:a,b,c,..." by place, 0 beyond.
struct PointsRule {
    enum class Kind { None, Fci, Linear, Table };
    Kind kind = Kind::None;
    double high = 0, low = 0;     // Linear
    std::vector<double> table;    // Table
    bool operator==(const PointsRule&) const = default;
};

// place x multiplier / divisor for every arrived bird, the lowest the best; off unless the
// race's rules ask for it.
struct CoefficientRule {
    enum class Divisor { Basketed, OnResult };
    bool enabled = false;
    int multiplier = 1000;        // 1000 or 100
    Divisor divisor = Divisor::Basketed;
    std::optional<int> cap;       // on the divisor (5000 for the FCI's long races)
    bool operator==(const CoefficientRule&) const = default;
};

struct RaceRules {
    VelocityUnit unit = VelocityUnit::MetresPerMinute;  // the unit the ranking is published in
    int velocityDecimals = 3;          // the published velocity is rounded to this many places
    DeadTimeRule deadTime;
    double arrivalRadiusMetres = 100;  // a fix this close to the loft is home
    int maxDays = 3;                   // nothing after release + maxDays days is judged
    ArrivalBy arrivalBy = ArrivalBy::Clock;
    PrizeRule prizes;
    PointsRule points;
    CoefficientRule coefficient;
    bool operator==(const RaceRules&) const = default;
};

// A bird's loft: a named loft of the settings, or a position as typed (any form
// ParseCoordinates reads). When both are given the position is the one used; a race made
// from a named loft keeps the position it had then, so the file judges alike on any PC.
struct RaceLoft {
    std::string name;
    std::string position;
    bool operator==(const RaceLoft&) const = default;
};

struct RaceEntry {
    std::string ring;   // the bird's ring number; optional
    std::string name;   // optional
    std::string owner;  // optional
    // Empty: the member of the club file named by `owner` gives it.
    RaceLoft loft;
    // An archive of ours (.wing) or a GPX 1.0/1.1 file; a relative path is read from the
    // race file's folder. Empty for a bird clocked at its loft without a logger.
    std::filesystem::path track;
    // The clock's time of arrival (UTC seconds): an electronic clock's or one written down.
    std::optional<std::int64_t> arrival;
    // Its place in the member's list of nominated birds at basketing (1 = first).
    std::optional<int> nominated;
    bool operator==(const RaceEntry&) const = default;
};

struct Race {
    std::string name;
    GeoPoint releasePoint;
    std::int64_t releaseTime = 0;  // the liberation, UTC seconds
    // The race's zone (a TimeZone::Named value): local times are read and shown in it and
    // the fixed dead-time window lies in it. Empty: UTC.
    std::string zone;
    RaceRules rules;
    std::vector<RaceEntry> entries;
    // Birds basketed, where the club lists only the birds clocked; none: the entries.
    std::optional<int> basketed;
    // The file's JSON as it was read (empty for a new race): keys this version does not
    // know are written back unchanged.
    std::string keptJson;
};

}  // namespace wing
