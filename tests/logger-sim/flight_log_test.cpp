// The generated race flight decodes to a plausible track.

#include "logger-sim/flight_log.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <cmath>
#include <ctime>

namespace wing::sim {
namespace {

// An independent reading of the 16-byte slot.
struct Slot {
    bool satellite;
    std::uint32_t time;
    double lat, lon;
    int speed, status, altitude;
};

// Reads four bytes as a little-endian signed integer, lowest byte first. The top byte is widened
// to unsigned before the 24-bit shift so the shift into bit 31 stays defined. For example, bytes
// 01 00 00 80 give 0x80000001, which is negative once cast.
std::int32_t I32(const LogSlot& s, int at) {
    return static_cast<std::int32_t>(s[at] | (s[at + 1] << 8) | (s[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(s[at + 3]) << 24));
}

// The packed value holds whole degrees times a million, plus minutes times ten thousand. Trace of
// 121305123: d is 121.305123 and i is 121, then 0.305123*100/60 = 0.508538, giving 121.508538.
// Using trunc keeps the sign, so -121305123 decodes to -121.508538.
double Degrees(std::int32_t v) {
    double d = v / 1000000.0;
    double i = std::trunc(d);
    return i + (d - i) * 100.0 / 60.0;
}

// d{} zeroes every field, so a satellite slot decodes with only time and status set. Altitude
// comes from bytes 14 and 15, so for a position slot it must stay below 32768 or it would set the
// kind bit that is tested first.
Slot Decode(const LogSlot& s) {
    Slot d{};
    d.satellite = (s[15] & 0x80) != 0;
    d.time = static_cast<std::uint32_t>(I32(s, 0));
    d.status = s[13];
    if (!d.satellite) {
        d.lat = Degrees(I32(s, 4));
        d.lon = Degrees(I32(s, 8));
        d.speed = s[12];
        d.altitude = s[14] | (s[15] << 8);
    }
    return d;
}

// Haversine distance on a sphere of radius 6371 km. One degree of latitude gives 6371*pi/180,
// about 111.19 km.
double Km(const Slot& a, const Slot& b) {
    constexpr double r = 6371.0, k = 3.14159265358979323846 / 180;
    double dlat = (b.lat - a.lat) * k, dlon = (b.lon - a.lon) * k;
    double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(a.lat * k) * std::cos(b.lat * k) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * r * std::asin(std::sqrt(h));
}

// Keeps slot order and count, so indexes match the raw log.
std::vector<Slot> DecodeAll(const std::vector<LogSlot>& log) {
    std::vector<Slot> out;
    for (const auto& s : log) out.push_back(Decode(s));
    return out;
}

// 24.5 degrees is 24 degrees 30 minutes, packed as 24300000. 59.99999999 must carry into 60 whole
// degrees rather than give 59 degrees and 60 minutes. The 2e-6 tolerance absorbs that rounding
// when the value is unpacked back to 60.
TEST(FlightLog, PackedCoordinatesRoundTrip) {
    struct Case { double degrees; std::int32_t packed; };
    for (const Case& k : {Case{121.508538, 121305123}, Case{-121.508538, -121305123}, Case{0.0, 0},
                          Case{24.5, 24300000}, Case{59.99999999, 60000000}, Case{-0.25, -150000}}) {
        SCOPED_TRACE(k.degrees);
        EXPECT_EQ(PackCoordinate(k.degrees), k.packed);
        EXPECT_NEAR(UnpackCoordinate(k.packed), k.degrees, 2e-6);
    }
}

// Each record mode 0 to 3 gets its own seed, and every run must produce between 21 and
// kLogCapacity slots.
TEST(FlightLog, EveryRecordModeFliesAPlausibleRace) {
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        FlightSpec flight;
        flight.seed = 11 + mode;
        flight.recordMode = mode;
        flight.distanceKm = 250;
        auto log = DecodeAll(GenerateFlightLog(flight));
        ASSERT_GT(log.size(), 20u);
        ASSERT_LE(log.size(), static_cast<std::size_t>(kLogCapacity));

        std::vector<Slot> positions;
        int nonFix = 0, satellites = 0;
        // Satellite slots are split from position slots. A satellite slot may not come first, and
        // its time must lie strictly between the times of its neighbours.
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].satellite) {
                ++satellites;
                ASSERT_GT(i, 0u);
                EXPECT_GT(log[i].time, log[i - 1].time) << "satellite slots sit between position slots";
                if (i + 1 < log.size()) {
                    EXPECT_LT(log[i].time, log[i + 1].time);
                }
                continue;
            }
            EXPECT_LT(log[i].altitude, 32768);
            // Any nonzero status counts as non-fix. Such slots are still kept in positions so
            // their timing is checked.
            if (log[i].status != 0) ++nonFix;
            positions.push_back(log[i]);
        }
        EXPECT_GT(satellites, 0);
        EXPECT_GT(nonFix, 0);
        // Uses integer division, so with 123 positions the limit is 24 and at most 23 non-fix
        // slots pass.
        EXPECT_LT(nonFix, static_cast<int>(positions.size()) / 5);

        // The expected gap between two positions depends on the mode and on seconds elapsed since
        // the first position. The gap is checked for every pair, before non-fix legs are skipped.
        const std::uint32_t start = positions.front().time;
        double flown = 0;
        const Slot* lastFix = nullptr;
        for (std::size_t i = 1; i < positions.size(); ++i) {
            const Slot& a = positions[i - 1];
            const Slot& b = positions[i];
            EXPECT_EQ(static_cast<int>(b.time - a.time), RecordIntervalSeconds(mode, a.time - start));
            // Legs touching a non-fix slot add no distance and get no speed check, since their
            // coordinates are not trusted.
            if (a.status != 0 || b.status != 0) continue;
            double km = Km(a, b);
            flown += km;
            if (b.speed > 0) {  // still flying: the reported speed carried it to the next fix
                EXPECT_GE(a.speed, 60);
                EXPECT_LE(a.speed, 100);
                // Converts km per second to km/h. For example, 1.5 km in 60 s is 90 km/h, which
                // must match the speed of the leg's starting slot to within 1.
                EXPECT_NEAR(km / (b.time - a.time) * 3600, a.speed, 1.0);
            }
            lastFix = &b;
        }
        // lastFix is only used to prove at least one fix-to-fix leg existed.
        ASSERT_NE(lastFix, nullptr);
        EXPECT_EQ(positions.back().speed, 0) << "it ends resting in the loft";
        // The straight-line gap must be the requested distance to within 0.5 km, and the summed
        // legs at most 10% longer.
        EXPECT_NEAR(Km(positions.front(), positions.back()), 250.0, 0.5) << "release point to loft";
        EXPECT_LT(flown, 250.0 * 1.1) << "a fairly straight line home";
    }
}

TEST(FlightLog, OptionsShapeTheLog) {
    FlightSpec base;
    base.seed = 3;
    // Generation must be deterministic for a seed and differ for another seed.
    EXPECT_EQ(GenerateFlightLog(base), GenerateFlightLog(base)) << "same seed, same flight";
    FlightSpec other = base;
    other.seed = 4;
    EXPECT_NE(GenerateFlightLog(base), GenerateFlightLog(other));

    FlightSpec exact = base;
    exact.slots = 10;
    EXPECT_EQ(GenerateFlightLog(exact).size(), 10u);
    exact.slots = kLogCapacity;
    EXPECT_EQ(GenerateFlightLog(exact).size(), static_cast<std::size_t>(kLogCapacity)) << "rests in the loft";
    FlightSpec far = base;
    far.distanceKm = 3000;
    far.recordMode = 3;
    // A 3000 km flight in mode 3 runs past capacity, so the log is cut at kLogCapacity.
    EXPECT_EQ(GenerateFlightLog(far).size(), static_cast<std::size_t>(kLogCapacity)) << "the flash is full";

    FlightSpec zero = base;
    zero.zeroFix = true;
    int zeroFixes = 0;
    for (const auto& s : DecodeAll(GenerateFlightLog(zero))) {
        // Exactly one status-0 position slot sits at 0,0 when zeroFix is set. Without it, no
        // position slot of any status may be at 0,0.
        zeroFixes += !s.satellite && s.status == 0 && s.lat == 0 && s.lon == 0;
    }
    EXPECT_EQ(zeroFixes, 1);
    int none = 0;
    for (const auto& s : DecodeAll(GenerateFlightLog(base))) none += !s.satellite && s.lat == 0 && s.lon == 0;
    EXPECT_EQ(none, 0);

    FlightSpec plain = base;
    // With both options at zero, every slot is a position slot with fix status 0.
    plain.nonFixPercent = 0;
    plain.satelliteEvery = 0;
    for (const auto& s : DecodeAll(GenerateFlightLog(plain))) {
        EXPECT_FALSE(s.satellite);
        EXPECT_EQ(s.status, 0);
    }

    FlightSpec fixedStart = base;
    fixedStart.startTime = 1430464200;
    EXPECT_EQ(Decode(GenerateFlightLog(fixedStart).front()).time, 1430464200u);
}

TEST(FlightLog, CrossesLocalMidnightWhenAsked) {
    // Returns day of month and hour in the local time zone of the test process via POSIX
    // localtime_r, so results follow the TZ setting of the run.
    auto localDay = [](std::uint32_t t) {
        std::time_t tt = t;
        std::tm tm{};
        localtime_r(&tt, &tm);
        return std::make_pair(tm.tm_mday, tm.tm_hour);
    };
    FlightSpec flight;
    flight.seed = 21;
    flight.crossMidnight = true;
    flight.recordMode = 1;
    auto log = GenerateFlightLog(flight);
    auto first = localDay(Decode(log.front()).time);
    auto last = localDay(Decode(log.back()).time);
    // The crossing flight must start at hour 22 local time and end on another day of the month.
    EXPECT_EQ(first.second, 22);
    EXPECT_NE(first.first, last.first);

    flight.crossMidnight = false;
    log = GenerateFlightLog(flight);
    EXPECT_EQ(localDay(Decode(log.front()).time).first, localDay(Decode(log.back()).time).first);
}

TEST(FlightLog, ARouteFliesTheGeodesicAtItsSpeedAndStopsWhereItEnds) {
    // Orléans to a loft near Brussels, about 373 km.
    constexpr double kFromLat = 47.9, kFromLon = 1.9, kToLat = 50.8075, kToLon = 4.938;
    constexpr std::uint32_t kRelease = 1781414100;  // 2026-06-14 07:15 in Brussels
    // WGS84 geodesic from release to loft; Distance() is in metres.
    const auto line = GeographicLib::Geodesic::WGS84().InverseLine(kFromLat, kFromLon, kToLat, kToLon);
    const double total = line.Distance();
    struct Case {
        const char* name;
        double metresPerMinute;
        int recordMode;
        std::vector<RouteRest> rests;
        std::optional<double> lostAtKm;
    };
    // Speeds are metres per minute, and rests are pairs of atKm and minutes. lostAtKm makes the
    // bird stop short of the loft.
    const std::vector<Case> cases = {
        {"straight home", 1250, 0, {}, std::nullopt},
        {"two rests on the way, racing mode", 1500, 1, {{100, 30}, {250.5, 12}}, std::nullopt},
        {"lost after a rest", 1100, 0, {{80, 45}}, 200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightSpec flight;
        flight.seed = 5;
        flight.recordMode = c.recordMode;
        flight.startTime = kRelease;
        flight.route = FlightRoute{kFromLat, kFromLon, kToLat, kToLon, c.metresPerMinute, c.rests, c.lostAtKm};
        const auto log = DecodeAll(GenerateFlightLog(flight));
        ASSERT_LE(log.size(), static_cast<std::size_t>(kLogCapacity));

        // Where the bird should be `seconds` after the release, worked out from the rests.
        const double end = c.lostAtKm ? *c.lostAtKm * 1000 : total;
        // Maps seconds after release to metres along the line. Time before release clamps to 0.
        // For each rest reached, its minutes are taken back off, but never below the moment of
        // arrival. The loop stops at the first unreached rest, so rests must be listed by
        // increasing distance. Trace at 1500 m/min with a rest at 100 km: arrival is 4000 s. At
        // 5000 s, max(4000, 3200) is 4000, giving 100 km. At 6000 s, 4200 gives 105 km.
        auto expected = [&](double seconds) {
            double flying = std::max(seconds, 0.0);
            for (const RouteRest& r : c.rests) {
                const double reach = r.atKm * 1000 / c.metresPerMinute * 60;
                if (flying < reach) break;
                flying = std::max(reach, flying - r.minutes * 60);
            }
            return std::min(end, flying * c.metresPerMinute / 60);
        };
        std::vector<Slot> positions;
        for (const Slot& s : log)
            if (!s.satellite) positions.push_back(s);
        ASSERT_GT(positions.size(), 20u);
        // The first slot precedes release by kBasketSeconds.
        EXPECT_EQ(positions.front().time, kRelease - kBasketSeconds) << "the logger starts in the basket";
        int settled = 0;
        std::uint32_t firstSettled = 0;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Slot& p = positions[i];
            if (i > 0) {
                EXPECT_EQ(p.time - positions[i - 1].time,
                          static_cast<std::uint32_t>(RecordIntervalSeconds(c.recordMode, positions[i - 1].time - positions[0].time)));
            }
            const double along = expected(static_cast<double>(p.time) - kRelease);
            double lat = 0, lon = 0;
            line.Position(along, lat, lon);
            double off = 0;
            // off is the ellipsoid distance in metres between the logged point and the expected
            // point.
            GeographicLib::Geodesic::WGS84().Inverse(lat, lon, p.lat, p.lon, off);
            EXPECT_LT(off, 0.5) << "slot at " << p.time << ", " << along << " m along";
            // Flying means after release, short of the end, and still moving over the last second.
            // Speeds map as 1250 m/min to 75 km/h, 1500 to 90 and 1100 to 66; resting or settled
            // slots report 0.
            const bool flying = p.time > kRelease && along < end && along > expected(static_cast<double>(p.time) - kRelease - 1);
            if (p.status == 0) {
                EXPECT_EQ(p.speed, flying ? std::lround(c.metresPerMinute * 0.06) : 0) << p.time;
            }
            // Slots at or past the end count as settled, and the first one's time is kept.
            if (along >= end) {
                if (settled++ == 0) firstSettled = p.time;
            }
        }
        EXPECT_EQ(settled, 10) << "ten slots where it settled";
        double restSeconds = 0;
        for (const RouteRest& r : c.rests)
            if (r.atKm * 1000 < end) restSeconds += r.minutes * 60;
        // Arrival equals release, plus travel to the end, plus only the rests before it. In the
        // lost case, 200000/1100*60 is about 10909 s, plus 2700 s of rest.
        const double due = kRelease + end / c.metresPerMinute * 60 + restSeconds;
        EXPECT_GE(firstSettled, due);
        EXPECT_LT(firstSettled, due + RecordIntervalSeconds(c.recordMode, 0) + 1);
        if (!c.lostAtKm) {
            // Compared at the logger's packed resolution, not as doubles.
            EXPECT_EQ(PackCoordinate(positions.back().lat), PackCoordinate(kToLat)) << "home is exactly the loft";
            EXPECT_EQ(PackCoordinate(positions.back().lon), PackCoordinate(kToLon));
        }
    }

    FlightSpec full;
    full.recordMode = 3;
    // At 900 m/min in mode 3, capacity runs out before the loft is reached.
    full.route = FlightRoute{kFromLat, kFromLon, kToLat, kToLon, 900, {}, std::nullopt};
    EXPECT_EQ(GenerateFlightLog(full).size(), static_cast<std::size_t>(kLogCapacity)) << "the flash is full before home";
}

TEST(FlightLog, SatelliteSlotKeepsSignalsInSixBits) {
    std::array<std::uint8_t, 12> cn{};
    // Signals run from 40 to 51, so byte 4 should hold cn[0] and byte 13 cn[9].
    for (int i = 0; i < 12; ++i) cn[i] = static_cast<std::uint8_t>(40 + i);
    cn[11] = 0xFF;  // more than six bits: only the low six are kept
    LogSlot s = SatelliteSlot(1430464200, cn);
    // Byte 15 carries the kind bit over the low six bits of cn[11], so 0xFF becomes 0x3F.
    EXPECT_EQ(s[15], 0x80 | 0x3F);
    EXPECT_EQ(s[13], 49) << "CN10 is the status byte";
    EXPECT_EQ(s[4], 40);
    // An altitude of 0xFFFF would put a set top bit in byte 15 if stored raw; the kind bit must
    // still read clear.
    LogSlot p = PositionSlot(1, 1, 1, 80, 0, 0xFFFF);
    EXPECT_EQ(p[15] & 0x80, 0) << "an altitude never sets the kind bit";
}

}  // namespace
}  // namespace wing::sim
