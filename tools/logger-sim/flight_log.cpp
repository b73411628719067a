/*
 * Builds the logger's stored track as 16-byte slots from a seeded flight description.
 * GenerateFlightLog either hands a route to FlyRoute or flies a random course from a seeded
 * release point to a loft. FlyRoute places the bird on a WGS84 geodesic by elapsed time through
 * Progress. The random course drifts towards the loft with the spherical helpers Move, BearingDeg
 * and DistanceKm. Both paths feed positions to a LogWriter that shares the seeded generator, picks
 * each fix status, adds satellite slots and ends the log at its slot limit.
 */
#include "logger-sim/flight_log.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>

namespace wing::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadiusKm = 6371.0;

// Stores v little-endian, lowest byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

double Radians(double d) { return d * kPi / 180.0; }
double Degrees(double r) { return r * 180.0 / kPi; }

// Haversine great-circle distance on a sphere of kEarthRadiusKm. The min keeps sqrt(a) at 1 or
// below, so rounding near antipodal points cannot push asin out of its domain.
double DistanceKm(double lat1, double lon1, double lat2, double lon2) {
    double dlat = Radians(lat2 - lat1), dlon = Radians(lon2 - lon1);
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(Radians(lat1)) * std::cos(Radians(lat2)) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

// Initial bearing from the first point towards the second, in degrees from -180 to 180: 0 is north
// and 90 is east.
double BearingDeg(double lat1, double lon1, double lat2, double lon2) {
    double y = std::sin(Radians(lon2 - lon1)) * std::cos(Radians(lat2));
    double x = std::cos(Radians(lat1)) * std::sin(Radians(lat2)) -
               std::sin(Radians(lat1)) * std::cos(Radians(lat2)) * std::cos(Radians(lon2 - lon1));
    return Degrees(std::atan2(y, x));
}

// Moves the point in place km along a great circle that starts on bearingDeg. The remainder folds
// the longitude back into -180..180, so 179 moved 2 degrees east gives -179.
void Move(double& lat, double& lon, double bearingDeg, double km) {
    double d = km / kEarthRadiusKm, b = Radians(bearingDeg);
    double la = Radians(lat), lo = Radians(lon);
    double la2 = std::asin(std::sin(la) * std::cos(d) + std::cos(la) * std::sin(d) * std::cos(b));
    double lo2 = lo + std::atan2(std::sin(b) * std::sin(d) * std::cos(la), std::cos(d) - std::sin(la) * std::sin(la2));
    lat = Degrees(la2);
    lon = std::remainder(Degrees(lo2), 360.0);
}

// Picks the release in local time from the seed. Seed 1000 gives 1000 % 150 = 100, which is day
// 101 counted in April, and mktime normalises that into July 10. tm_isdst -1 lets mktime decide
// whether daylight saving applies.
std::uint32_t DefaultStart(const FlightSpec& flight) {
    std::tm tm{};
    tm.tm_year = 2015 - 1900;
    tm.tm_mon = 3;  // April, plus up to 150 days: the racing season
    tm.tm_mday = 1 + static_cast<int>(flight.seed % 150);
    tm.tm_hour = flight.crossMidnight ? 22 : 7;
    tm.tm_isdst = -1;
    return static_cast<std::uint32_t>(std::mktime(&tm));
}

// The logger's way of storing positions: the first two and a share of the others without
// a fix, and a satellite slot half an interval after every Nth position.
class LogWriter {
public:
    // m_limit is flight.slots capped at kLogCapacity, or the full capacity when slots is 0 or
    // negative. The writer keeps both the flight and the generator by reference, so both must
    // outlive it.
    LogWriter(const FlightSpec& flight, std::mt19937& rng)
        : m_flight(flight), m_rng(rng), m_limit(flight.slots > 0 ? std::min(flight.slots, kLogCapacity) : kLogCapacity) {}

    // Position and satellite slots count alike towards the limit.
    bool Full() const { return static_cast<int>(m_log.size()) >= m_limit; }
    // Slots the log may hold.
    int Limit() const { return m_limit; }
    int Positions() const { return m_positions; }
    // The status byte of the next position: 0 with a fix.
    std::uint8_t NextStatus() {
        // Whenever nonFixPercent is positive, the first two positions never get a fix. After that,
        // each position misses a fix with a chance of nonFixPercent percent.
        const bool fix = !(m_positions < 2 && m_flight.nonFixPercent > 0) &&
                         !(std::uniform_real_distribution<double>(0, 100)(m_rng) < m_flight.nonFixPercent);
        // A position without a fix gets status 1, 2 or 3.
        return fix ? 0 : static_cast<std::uint8_t>(1 + m_rng() % 3);
    }
    // The position slot, then its satellite slot when one is due.
    void Add(const LogSlot& position, std::uint32_t t, int interval) {
        m_log.push_back(position);
        ++m_positions;
        // The !Full() check keeps a due satellite slot from pushing the log past its limit. The
        // slot is stamped half an interval after its position, for example t + 15 at 30 s
        // intervals.
        if (m_flight.satelliteEvery > 0 && m_positions % m_flight.satelliteEvery == 0 && !Full()) {
            std::array<std::uint8_t, 12> cn{};
            // Between 6 and 12 channels get values from 24 to 47. The remaining entries of the
            // twelve stay 0.
            int tracked = 6 + static_cast<int>(m_rng() % 7);
            for (int i = 0; i < tracked; ++i) cn[i] = static_cast<std::uint8_t>(24 + m_rng() % 24);
            m_log.push_back(SatelliteSlot(t + static_cast<std::uint32_t>(interval / 2), cn));
        }
    }
    // Moves the log out and leaves the writer empty, so it is called once, at the end.
    std::vector<LogSlot> Take() { return std::move(m_log); }

private:
    const FlightSpec& m_flight;
    std::mt19937& m_rng;
    int m_limit;
    std::vector<LogSlot> m_log;
    int m_positions = 0;
};

// How far along its route the bird is `seconds` after the release, and whether it is on
// the wing then (not before the release, on a rest or once it has come to `end`).
struct RouteProgress {
    double metres = 0;
    bool flying = false;
};

// Walks the rests in order, with clock counting seconds since the release. A rest whose point is
// reached is either still running, so the bird sits at it and is not flying, or over, with its
// minutes taken off the clock. At 1200 m/min (20 m/s), a 10-minute rest at 6 km is reached at 300
// s. At 400 s the result is 6000 m, not flying. At 1000 s the clock is 400 s, giving 8000 m,
// flying. Rest points past end are pulled back to end.
RouteProgress Progress(const FlightRoute& route, double end, std::int64_t seconds) {
    // At and before the release, the bird is in the basket at 0 m.
    if (seconds <= 0) return {};
    const double perSecond = route.metresPerMinute / 60.0;
    double clock = static_cast<double>(seconds);  // seconds on the wing so far, rests taken off
    for (const RouteRest& rest : route.rests) {
        const double at = std::min(rest.atKm * 1000.0, end);
        const double reached = at / perSecond;
        if (clock < reached) break;
        if (clock < reached + rest.minutes * 60.0) return {at, false};
        clock -= rest.minutes * 60.0;
    }
    const double metres = clock * perSecond;
    return metres >= end ? RouteProgress{end, false} : RouteProgress{metres, true};
}

// Flies the given route, recording from kBasketSeconds before the release until the writer is full
// or the bird has settled.
std::vector<LogSlot> FlyRoute(const FlightSpec& flight) {
    const FlightRoute& route = *flight.route;
    std::mt19937 rng(flight.seed);
    LogWriter writer(flight, rng);
    const auto line =
        GeographicLib::Geodesic::WGS84().InverseLine(route.fromLat, route.fromLon, route.toLat, route.toLon);
    const double total = line.Distance();
    // A lost bird ends at its lost distance, capped at the route length.
    const double end = route.lostAtKm ? std::min(*route.lostAtKm * 1000.0, total) : total;
    const std::uint32_t release = flight.startTime != 0 ? flight.startTime : DefaultStart(flight);
    const std::uint32_t logStart = release - kBasketSeconds;
    // Metres per minute times 0.06 gives km/h, so 1200 becomes 72. The result is clamped to fit
    // the speed byte.
    const auto speedKmh = static_cast<std::uint8_t>(std::clamp(std::lround(route.metresPerMinute * 0.06), 0L, 255L));

    int settledSlots = 0;  // in the loft, or where a lost bird stayed
    for (std::uint32_t t = logStart; !writer.Full();) {
        const RouteProgress at = Progress(route, end, static_cast<std::int64_t>(t) - release);
        const bool settled = at.metres >= end;
        // Without a slot count, recording stops after ten settled positions. With one, only the
        // writer's limit ends the loop.
        if (settled && flight.slots <= 0 && settledSlots >= 10) break;
        double lat = route.toLat, lon = route.toLon;  // home: exactly the loft
        // A bird that arrives is placed exactly on toLat/toLon rather than the geodesic's end
        // point. A lost bird (end < total) stays on the line at end.
        if (!settled || end < total) line.Position(at.metres, lat, lon);
        const std::uint8_t status = writer.NextStatus();
        const int interval = RecordIntervalSeconds(flight.recordMode, t - logStart);
        // Speed is reported only while flying with a fix. Altitude is 150 on the wing and 20
        // otherwise.
        writer.Add(PositionSlot(t, lat, lon, at.flying && status == 0 ? speedKmh : 0, status, at.flying ? 150 : 20), t,
                   interval);
        settledSlots += settled;
        // The interval depends on time since logStart, so mode 2 switches to 180 s an hour after
        // recording began.
        t += static_cast<std::uint32_t>(interval);
    }
    return writer.Take();
}

}  // namespace

int RecordIntervalSeconds(int recordMode, std::uint32_t secondsSinceStart) {
    switch (recordMode) {
    case 1: return 180;
    case 2: return secondsSinceStart < 3600 ? 30 : 180;
    case 3: return 10;
    default: return 30;
    }
}

// Rounds to 1/10000 of a minute. For 1.99999999 degrees the rounding reaches 600000, which carries
// into the degree and gives 2000000 instead of 1600000. The sign applies to the whole packed
// value: -12.5 becomes -12300000.
std::int32_t PackCoordinate(double degrees) {
    double a = std::fabs(degrees);
    auto whole = static_cast<std::int64_t>(std::floor(a));
    auto minutes4 = static_cast<std::int64_t>(std::llround((a - static_cast<double>(whole)) * 60.0 * 10000.0));
    if (minutes4 >= 600000) {  // rounding reached a whole degree
        ++whole;
        minutes4 -= 600000;
    }
    std::int64_t packed = whole * 1000000 + minutes4;
    return static_cast<std::int32_t>(degrees < 0 ? -packed : packed);
}

// Reverses the packing: 12300000 gives d = 12.3, whole = 12, and 0.3 × 100 / 60 = 0.5, so 12.5.
// trunc treats negative values the same way as positive ones.
double UnpackCoordinate(std::int32_t packed) {
    double d = packed / 1000000.0;
    double whole = std::trunc(d);
    return whole + (d - whole) * 100.0 / 60.0;
}

LogSlot PositionSlot(std::uint32_t time, double latitude, double longitude, std::uint8_t speedKmh,
                     std::uint8_t status, std::uint16_t altitude) {
    LogSlot s{};
    PutU32(&s[0], time);
    PutU32(&s[4], static_cast<std::uint32_t>(PackCoordinate(latitude)));
    PutU32(&s[8], static_cast<std::uint32_t>(PackCoordinate(longitude)));
    s[12] = speedKmh;
    s[13] = status;
    // 40000 would become 7232 here.
    altitude &= 0x7FFF;  // bit 15 is the slot kind
    s[14] = static_cast<std::uint8_t>(altitude);
    s[15] = static_cast<std::uint8_t>(altitude >> 8);
    return s;
}

LogSlot SatelliteSlot(std::uint32_t time, const std::array<std::uint8_t, 12>& cn) {
    LogSlot s{};
    PutU32(&s[0], time);
    // Each signal value is cut to its low 6 bits. Byte 15 then gets its top bit set to mark the
    // slot as a satellite slot.
    for (int n = 0; n < 12; ++n) s[4 + n] = cn[n] & 0x3F;
    s[15] |= 0x80;
    return s;
}

// Without a route, the generator is shared by the course and the writer, so a seed repeats the
// same sequence of draws.
std::vector<LogSlot> GenerateFlightLog(const FlightSpec& flight) {
    if (flight.route) return FlyRoute(flight);
    std::mt19937 rng(flight.seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    LogWriter writer(flight, rng);
    const std::uint32_t start = flight.startTime != 0 ? flight.startTime : DefaultStart(flight);

    // Release point somewhere in the racing region, loft `distanceKm` away in a random direction.
    double lat = uniform(23.0, 40.0), lon = uniform(105.0, 121.0);
    double homeLat = lat, homeLon = lon;
    Move(homeLat, homeLon, uniform(0, 360), std::max(flight.distanceKm, 0.0));

    double speed = uniform(65, 95), altitude = uniform(120, 250);
    std::uint32_t t = start;
    int loftSlots = 0;
    // A distance of 0 or less starts in the loft, so every slot is a loft slot.
    bool arrived = flight.distanceKm <= 0;
    // Positions expected at an assumed 80 km/h: 300 km at 30 s intervals gives 300 / 80 × 3600 /
    // 30 = 450.
    const double expectedPositions = flight.distanceKm / 80.0 * 3600 / RecordIntervalSeconds(flight.recordMode, 0);
    // The zero fix comes at a third of that, capped by 80% of the limit: min(450, 1638.4) / 3 =
    // 150. It is never below 2, so it cannot land on the first two positions.
    const int zeroFixAt = std::max(2, static_cast<int>(std::min(expectedPositions, writer.Limit() * 0.8) / 3));
    bool zeroFixDone = false;

    while (!writer.Full()) {
        if (arrived && flight.slots <= 0 && loftSlots >= 10) break;
        const int interval = RecordIntervalSeconds(flight.recordMode, t - start);

        const std::uint8_t status = writer.NextStatus();
        if (arrived) {
            writer.Add(PositionSlot(t, homeLat, homeLon, 0, status, 20), t, interval);
            ++loftSlots;
        } else if (flight.zeroFix && !zeroFixDone && writer.Positions() >= zeroFixAt) {
            // The zero fix always has status 0 and altitude 0. It leaves lat/lon unchanged, so the
            // track resumes where it was.
            writer.Add(PositionSlot(t, 0.0, 0.0, static_cast<std::uint8_t>(speed), 0, 0), t, interval);
            zeroFixDone = true;
        } else {
            writer.Add(PositionSlot(t, lat, lon, status == 0 ? static_cast<std::uint8_t>(std::lround(speed)) : 0, status,
                                    static_cast<std::uint16_t>(altitude)),
                       t, interval);
        }

        // Fly on towards the loft: speed and height drift, the heading wanders a little.
        if (!arrived) {
            // Kilometres flown this interval: 80 km/h over 30 s gives 0.667 km.
            double step = speed * interval / 3600.0;
            double remaining = DistanceKm(lat, lon, homeLat, homeLon);
            // Within one step of the loft, the bird snaps onto it, so the track ends exactly at
            // home.
            if (remaining <= step) {
                lat = homeLat;
                lon = homeLon;
                arrived = true;
            } else {
                Move(lat, lon, BearingDeg(lat, lon, homeLat, homeLon) + uniform(-12, 12), step);
            }
            speed = std::clamp(speed + uniform(-4, 4), 60.0, 100.0);
            altitude = std::clamp(altitude + uniform(-15, 15), 60.0, 400.0);
        }
        t += static_cast<std::uint32_t>(interval);
    }
    return writer.Take();
}

}  // namespace wing::sim
