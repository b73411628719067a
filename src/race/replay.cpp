/*
 * Turns a race judgement, and each bird's log records, into positions over time for a replay. The
 * constructor copies per bird the loft, the judged distance and arrival, and the fixes JudgedFixes
 * returns. It also copies the judgement's distances to the loft when they line up one to one with
 * those fixes, and it sets the replay's end. All queries then read only that copied state.
 * PositionAt interpolates along the WGS84 geodesic between neighbouring fixes, and the tail,
 * distance, series and leader queries build on it. Birds are addressed by their index in the
 * judgement, and at() throws std::out_of_range for an index beyond them.
 */
#include "race/replay.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <algorithm>
#include <limits>

namespace wing {
namespace {

constexpr double kDaySeconds = 24 * 60 * 60;

const GeographicLib::Geodesic& Wgs84() { return GeographicLib::Geodesic::WGS84(); }

// Geodesic length in metres between two points on the WGS84 ellipsoid.
double Distance(const GeoPoint& a, const GeoPoint& b) {
    double metres = 0;
    Wgs84().Inverse(a.lat, a.lon, b.lat, b.lon, metres);
    return metres;
}

// The point `share` of the way from a to b along their geodesic, as the judgement places
// a bird between two fixes.
GeoPoint Between(const GeoPoint& a, const GeoPoint& b, double share) {
    // The geodesic line is built once and walked for the given share of its length: a share of
    // 0.25 on a 40 km line places the point 10 km from a.
    const auto line = Wgs84().InverseLine(a.lat, a.lon, b.lat, b.lon);
    GeoPoint p;
    line.Position(line.Distance() * share, p.lat, p.lon);
    return p;
}

}  // namespace

// Per-bird copy of the judged figures the queries need; a bird not judged keeps only its loft,
// with no fixes and no arrival.
struct RaceReplay::Bird {
    bool judged = false;
    GeoPoint loft;
    double distance = 0;  // release point to loft
    std::optional<double> arrival;
    std::vector<ReplayFix> fixes;  // in time order
    std::vector<double> toLoft;    // per fix, as the judgement measured it; empty when it did not
};

RaceReplay::RaceReplay(const RaceJudgement& judgement, const std::vector<CLogRecordList>& tracks)
    : m_release(judgement.race.releasePoint),
      m_start(static_cast<double>(judgement.race.releaseTime)),
      m_end(m_start) {
    // The end is capped at maxDays whole days after the release: with maxDays 2, End is at most
    // Start + 172800. A negative maxDays counts as zero, which caps the end at the release itself.
    const double lastDay = m_start + std::max(judgement.race.rules.maxDays, 0) * kDaySeconds;
    m_birds.resize(judgement.birds.size());
    for (std::size_t i = 0; i < judgement.birds.size(); ++i) {
        const BirdResult& result = judgement.birds[i];
        Bird& bird = m_birds[i];
        bird.loft = result.loft;
        // A bird is replayed only when its judgement found no problem and a track exists at its
        // index.
        bird.judged = result.problem.empty() && i < tracks.size();
        if (!bird.judged) continue;
        bird.distance = result.distanceMetres;
        if (result.arrival) bird.arrival = static_cast<double>(*result.arrival);
        for (const JudgedFix& fix : JudgedFixes(tracks[i], result, judgement.race.releaseTime))
            bird.fixes.push_back({static_cast<double>(fix.time), fix.point});
        // The per-fix distances are kept only when they match the fixes one to one, since
        // DistanceSeries reads them by fix position.
        if (result.toLoftMetres.size() == bird.fixes.size()) bird.toLoft = result.toLoftMetres;
        // m_end grows to the latest fix or arrival of any judged bird, before the cap below.
        if (!bird.fixes.empty()) m_end = std::max(m_end, bird.fixes.back().time);
        if (bird.arrival) m_end = std::max(m_end, *bird.arrival);
    }
    m_end = std::min(m_end, lastDay);
}

RaceReplay::RaceReplay(const RaceReplay&) = default;
RaceReplay::RaceReplay(RaceReplay&&) noexcept = default;
RaceReplay& RaceReplay::operator=(const RaceReplay&) = default;
RaceReplay& RaceReplay::operator=(RaceReplay&&) noexcept = default;
RaceReplay::~RaceReplay() = default;

std::size_t RaceReplay::BirdCount() const { return m_birds.size(); }
double RaceReplay::Start() const { return m_start; }
double RaceReplay::End() const { return m_end; }
const GeoPoint& RaceReplay::ReleasePoint() const { return m_release; }

GeoPoint RaceReplay::PositionAt(std::size_t i, double t) const {
    const Bird& bird = m_birds.at(i);
    // Arrival is checked first, so from its arrival on a bird is on its loft even where its fixes
    // go on.
    if (bird.arrival && t >= *bird.arrival) return bird.loft;
    const auto& fixes = bird.fixes;
    if (t < m_start || fixes.empty() || t < fixes.front().time) return m_release;
    if (t >= fixes.back().time) return fixes.back().point;
    // After the checks above, front().time <= t < back().time, so the first fix strictly after t
    // is neither the first nor past the end. Both neighbours then exist, and b.time > t >= a.time
    // keeps the divisor positive.
    const auto after = std::upper_bound(fixes.begin(), fixes.end(), t,
                                        [](double when, const ReplayFix& f) { return when < f.time; });
    const ReplayFix& a = *(after - 1);
    const ReplayFix& b = *after;
    if (t == a.time) return a.point;
    // Example: a at 100 s, b at 160 s and t at 115 s give a share of 0.25.
    return Between(a.point, b.point, (t - a.time) / (b.time - a.time));
}

std::vector<GeoPoint> RaceReplay::TailAt(std::size_t i, double t, double seconds) const {
    const auto& fixes = m_birds.at(i).fixes;
    // The first fix strictly after t - seconds: with seconds 60 and t 1000, a fix at 940 is left
    // out and one at 941 kept. Fixes at or after t are left to PositionAt.
    const auto first = std::upper_bound(fixes.begin(), fixes.end(), t - seconds,
                                        [](double when, const ReplayFix& f) { return when < f.time; });
    std::vector<GeoPoint> tail;
    for (auto it = first; it != fixes.end() && it->time < t; ++it) tail.push_back(it->point);
    tail.push_back(PositionAt(i, t));
    return tail;
}

double RaceReplay::DistanceToFlyAt(std::size_t i, double t) const {
    const Bird& bird = m_birds.at(i);
    // A bird not judged reports 0 rather than a distance.
    if (!bird.judged) return 0;
    return Distance(PositionAt(i, t), bird.loft);
}

std::vector<std::pair<double, double>> RaceReplay::DistanceSeries(std::size_t i) const {
    const Bird& bird = m_birds.at(i);
    std::vector<std::pair<double, double>> series;
    // A bird clocked without a logger has no line: nothing is known of it before its arrival.
    if (!bird.judged || bird.fixes.empty()) return series;
    series.reserve(bird.fixes.size() + 2);
    // The series starts at the release with the full release-to-loft geodesic, whatever the first
    // fix says.
    series.emplace_back(m_start, Distance(m_release, bird.loft));
    const bool measured = !bird.toLoft.empty();
    for (std::size_t k = 0; k < bird.fixes.size(); ++k) {
        const ReplayFix& fix = bird.fixes[k];
        // Measured from the loft, as the judgement measures it.
        if (fix.time > m_start && (!bird.arrival || fix.time < *bird.arrival))
            series.emplace_back(fix.time, measured ? bird.toLoft[k] : Distance(bird.loft, fix.point));
    }
    if (bird.arrival) series.emplace_back(*bird.arrival, 0.0);
    return series;
}

bool RaceReplay::ArrivedBy(std::size_t i, double t) const {
    const Bird& bird = m_birds.at(i);
    return bird.arrival && t >= *bird.arrival;
}

std::optional<double> RaceReplay::NextArrivalAfter(double t) const {
    std::optional<double> next;
    for (const Bird& bird : m_birds)
        if (bird.arrival && *bird.arrival > t && (!next || *bird.arrival < *next)) next = bird.arrival;
    return next;
}

std::optional<std::size_t> RaceReplay::LeaderAt(double t) const {
    if (t < m_start) return std::nullopt;
    std::optional<std::size_t> leader;
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < m_birds.size(); ++i) {
        const Bird& bird = m_birds[i];
        // In the air: released, not home, and its track not yet ended.
        if (!bird.judged || bird.distance <= 0 || bird.fixes.empty() || ArrivedBy(i, t) || t > bird.fixes.back().time)
            continue;
        // The share of a bird's own distance still left lets lofts at different distances be
        // compared: 30 km left of 100 km (0.3) trails 50 km left of 200 km (0.25). On a tie the
        // lower index stays leader, since the comparison is strict.
        const double share = DistanceToFlyAt(i, t) / bird.distance;
        if (share < least) least = share, leader = i;
    }
    return leader;
}

}  // namespace wing
