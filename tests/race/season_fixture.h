#pragma once
// Races already judged, built by hand for the season's tests: each bird's prize, points,
// coefficient, distance and flying time as a club's result gives them, so every total of
// a championship can be worked out on paper.

#include <optional>
#include <string>
#include <vector>

#include "race/judgement.h"

namespace wing::test {

struct Flown {
    std::string ring;
    std::string owner;
    std::optional<int> prize;
    std::optional<double> points;
    std::optional<double> coefficient;
    double km = 0;
    double minutes = 0;  // 0: did not arrive
    std::optional<int> nominated = {};
};

// A race whose entries are `birds` in order, judged in that order.
inline RaceJudgement Judged(const std::string& name, const std::vector<Flown>& birds,
                            VelocityUnit unit = VelocityUnit::MetresPerMinute) {
    RaceJudgement j;
    j.race.name = name;
    j.race.rules.unit = unit;
    for (std::size_t i = 0; i < birds.size(); ++i) {
        const Flown& f = birds[i];
        RaceEntry entry;
        entry.ring = f.ring;
        entry.owner = f.owner;
        entry.name = "bird " + f.ring;
        entry.nominated = f.nominated;
        j.race.entries.push_back(entry);
        BirdResult b;
        b.entry = i;
        b.distanceMetres = f.km * 1000;
        b.arrived = f.minutes > 0;
        if (b.arrived) {
            b.rank = static_cast<int>(i + 1);
            b.flyingSeconds = static_cast<std::int64_t>(f.minutes * 60);
            b.velocityMetresPerMinute = b.distanceMetres / f.minutes;
            b.velocityYardsPerMinute = *b.velocityMetresPerMinute / 0.9144;
        }
        b.prize = f.prize;
        b.points = f.points;
        b.coefficient = f.coefficient;
        j.birds.push_back(b);
    }
    j.basketed = static_cast<int>(birds.size());
    return j;
}

}  // namespace wing::test
