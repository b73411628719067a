// The championships of a season counted over its races' judgements: birds the same bird by
// ring, members the same member by owner, every figure the race's own.

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "platform/numbers.h"
#include "platform/text.h"
#include "race/result_sheet.h"
#include "race/ring.h"
#include "race/season.h"
#include "resources/string_ids.h"

namespace wing {
namespace {

// Speeds are judged in metres per minute; SpeedLines multiplies by 1 / 0.9144 (about 1.0936) to
// give yards per minute, so 1200 m/min shows as about 1312.3 yd/min.
constexpr double kMetresPerYard = 0.9144;
// Rounding for the two ace kinds and for lofts; a speed championship takes the largest
// velocityDecimals of its races instead.
constexpr int kCoefficientDecimals = 4;
constexpr int kPointsDecimals = 2;


// "%1" and its kin replaced, as the string tables write their places.
std::string Filled(std::string text, const std::vector<std::string>& values) {
    // Each "%n" is replaced at its first occurrence only, in order of `values`; for example "best
    // %1, at least %2" with {"3", "1"} gives "best 3, at least 1".
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string mark = "%" + std::to_string(i + 1);
        if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), values[i]);
    }
    return text;
}

// Rounds half away from zero at `decimals` places: Rounded(12.34567, 2) scales to 1234.567, rounds
// to 1235 and gives 12.35.
double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// A member as the same member however the name was spaced or capitalised in each race.
std::string OwnerKey(std::string_view owner) {
    // Collapses each run of spaces and tabs into one space, drops leading and trailing ones, and
    // lower-cases ASCII A to Z only: "  Van  Dam\t" becomes "van dam", while other bytes pass
    // through unchanged.
    std::string key;
    for (const char c : owner) {
        if (c == ' ' || c == '\t') {
            if (!key.empty() && key.back() != ' ') key += ' ';
            continue;
        }
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// A bird over the season: its result in each race (null where it was not entered).
struct SeasonBird {
    // owners and ownerKeys run in step, one pair per distinct owner key, with the spelling first
    // met; results and entries are indexed by race, results null and entries 0 where the bird did
    // not fly.
    std::string ring, name, owner;
    std::vector<std::string> owners, ownerKeys;
    std::vector<const BirdResult*> results;
    std::vector<std::size_t> entries;
    bool twice = false;

    // Two owners means more than one distinct owner key; twice means the ring came up again within
    // one race.
    std::vector<std::string> Flags() const {
        std::vector<std::string> flags;
        if (ownerKeys.size() > 1) flags.push_back(kFlagTwoOwners);
        if (twice) flags.push_back(kFlagTwiceInRace);
        return flags;
    }
};

// Every ringed bird of the season, in the order first met; a bird without a ring cannot be
// followed from race to race and stands in no bird's championship.
std::vector<SeasonBird> GatherBirds(const std::vector<const RaceJudgement*>& races) {
    // byRing maps a ring's key to the bird's index in `birds`, so spellings of one ring that
    // RingKey takes as equal share one SeasonBird.
    std::vector<SeasonBird> birds;
    std::map<std::string, std::size_t> byRing;
    for (std::size_t r = 0; r < races.size(); ++r) {
        const RaceJudgement& race = *races[r];
        for (const BirdResult& result : race.birds) {
            // A result pointing past the race's entry list has no entry to take a ring from and is
            // skipped.
            if (result.entry >= race.race.entries.size()) continue;
            const RaceEntry& entry = race.race.entries[result.entry];
            const std::string key = RingKey(entry.ring);
            if (key.empty()) continue;
            const auto [at, added] = byRing.emplace(key, birds.size());
            if (added) {
                birds.push_back({});
                birds.back().ring = entry.ring;
                // Sized to the season's race count so index r always means race r, whichever race
                // the bird first appeared in.
                birds.back().results.assign(races.size(), nullptr);
                birds.back().entries.assign(races.size(), 0);
            }
            SeasonBird& bird = birds[at->second];
            // The same ring twice in one race: the better placed entry (the ranking's first) stands.
            if (bird.results[r] != nullptr) {
                bird.twice = true;
                continue;
            }
            bird.results[r] = &result;
            bird.entries[r] = result.entry;
            // The first non-empty name met stands; a later race's name for the same ring is
            // ignored.
            if (bird.name.empty()) bird.name = entry.name;
            if (const std::string owner = OwnerKey(entry.owner); !owner.empty() &&
                std::find(bird.ownerKeys.begin(), bird.ownerKeys.end(), owner) == bird.ownerKeys.end()) {
                bird.ownerKeys.push_back(owner);
                bird.owners.push_back(entry.owner);
            }
        }
    }
    // The owner shown is the first distinct owner met.
    for (SeasonBird& bird : birds)
        if (!bird.owners.empty()) bird.owner = bird.owners.front();
    return birds;
}

// The line's owners list is filled only when there is more than one, so a single owner shows just
// in `owner`.
SeasonLine LineOf(const SeasonBird& bird, std::size_t races) {
    SeasonLine line;
    line.ring = bird.ring;
    line.name = bird.name;
    line.owner = bird.owner;
    line.races.resize(races);
    if (bird.owners.size() > 1) line.owners = bird.owners;
    line.flags = bird.Flags();
    return line;
}

// A bird's ace: its figure in each race where `figure` gives one, the best `best` of them
// counted (lowest first when `lowest`).
template <typename Figure>
std::optional<SeasonLine> AceLine(const Championship& c, const SeasonBird& bird, int decimals, bool lowest, Figure figure) {
    // Each race's figure is rounded before sorting and summing, and the sum is rounded again, so
    // the total matches the shown race values.
    SeasonLine line = LineOf(bird, bird.results.size());
    std::vector<std::size_t> races;
    for (std::size_t r = 0; r < bird.results.size(); ++r) {
        const BirdResult* result = bird.results[r];
        if (result == nullptr) continue;
        line.races[r].entry = bird.entries[r];
        if (const std::optional<double> value = figure(*result)) {
            line.races[r].value = Rounded(*value, decimals);
            races.push_back(r);
        }
    }
    // At least one scoring race is always needed, even when minPrizes is 0; a bird without a prize
    // gets no line.
    if (static_cast<int>(races.size()) < std::max(c.minPrizes, 1)) return std::nullopt;
    // The best first; of equal figures the earlier race counts.
    std::stable_sort(races.begin(), races.end(), [&](std::size_t a, std::size_t b) {
        return lowest ? *line.races[a].value < *line.races[b].value : *line.races[a].value > *line.races[b].value;
    });
    // With best 3 and prizes in 5 races, the three best are counted; the other two keep their
    // values on the line but stay uncounted.
    if (c.best && static_cast<int>(races.size()) > *c.best) races.resize(static_cast<std::size_t>(*c.best));
    double total = 0;
    for (std::size_t r : races) {
        line.races[r].counted = true;
        total += *line.races[r].value;
    }
    line.total = Rounded(total, decimals);
    line.counted = static_cast<int>(races.size());
    return line;
}

std::vector<SeasonLine> AceLines(const Championship& c, const std::vector<SeasonBird>& birds, int decimals) {
    std::vector<SeasonLine> lines;
    // For coefficients the lower figure is better, so `lowest` is set only for that kind.
    const bool coefficient = c.kind == Championship::Kind::AceByCoefficient;
    for (const SeasonBird& bird : birds) {
        // Only a prize counts: a coefficient is given to every arrived bird, points to prizes.
        auto line = AceLine(c, bird, decimals, coefficient, [&](const BirdResult& b) -> std::optional<double> {
            if (!b.prize) return std::nullopt;
            return coefficient ? b.coefficient : b.points;
        });
        if (line) lines.push_back(std::move(*line));
    }
    return lines;
}

std::vector<SeasonLine> SpeedLines(const Championship& c, const std::vector<SeasonBird>& birds, VelocityUnit unit,
                                   int decimals) {
    // The line starts with every race entered, so a race window shows the entry even where no
    // speed counted.
    const double perMetre = unit == VelocityUnit::YardsPerMinute ? 1 / kMetresPerYard : 1;
    std::vector<SeasonLine> lines;
    for (const SeasonBird& bird : birds) {
        SeasonLine line = LineOf(bird, bird.results.size());
        double metres = 0, seconds = 0;
        for (std::size_t r = 0; r < bird.results.size(); ++r) {
            const BirdResult* b = bird.results[r];
            if (b == nullptr) continue;
            line.races[r].entry = bird.entries[r];
            // Only an arrived bird with a velocity and a positive flying time counts; every such
            // race counts, with no best-of limit.
            if (!b->arrived || !b->velocityMetresPerMinute || b->flyingSeconds <= 0) continue;
            line.races[r].value = Rounded(*b->velocityMetresPerMinute * perMetre, decimals);
            line.races[r].counted = true;
            metres += b->distanceMetres;
            seconds += static_cast<double>(b->flyingSeconds);
            ++line.counted;
        }
        if (line.counted < c.minRaces) continue;
        // The season speed is total distance over total flying minutes, not the mean of race
        // speeds: 300000 m in 240 min and 500000 m in 500 min give 800000 / 740 ≈ 1081 m/min, not
        // (1250 + 1000) / 2 = 1125.
        line.total = Rounded(metres / (seconds / 60) * perMetre, decimals);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Each member's points per race: its first N birds by their place in its list at basketing
// (entries without one follow, in the file's order), each bird's points or none.
std::vector<SeasonLine> LoftLines(const Championship& c, const std::vector<const RaceJudgement*>& races, int decimals) {
    std::vector<SeasonLine> lines;
    // byOwner maps an owner key to its line across every race, so a member keeps one line however
    // its name was spaced or capitalised.
    std::map<std::string, std::size_t> byOwner;
    for (std::size_t r = 0; r < races.size(); ++r) {
        const RaceJudgement& race = *races[r];
        // Entries with no judged result keep null here and add no points.
        std::vector<const BirdResult*> byEntry(race.race.entries.size(), nullptr);
        for (const BirdResult& b : race.birds)
            if (b.entry < byEntry.size()) byEntry[b.entry] = &b;
        // Keyed by line index, so members are handled in the order they were first met in the
        // season.
        std::map<std::size_t, std::vector<std::size_t>> entriesOf;  // member's line -> its entries
        for (std::size_t e = 0; e < race.race.entries.size(); ++e) {
            const RaceEntry& entry = race.race.entries[e];
            const std::string key = OwnerKey(entry.owner);
            // An entry with a blank owner belongs to no member and is left out of every loft line.
            if (key.empty()) continue;
            const auto [at, added] = byOwner.emplace(key, lines.size());
            if (added) {
                lines.push_back({});
                lines.back().owner = entry.owner;
                lines.back().races.resize(races.size());
            }
            entriesOf[at->second].push_back(e);
        }
        for (auto& [member, entries] : entriesOf) {
            // Entries with a nominated place come first, lowest place first; those without follow,
            // and the stable sort keeps them in the file's order.
            std::stable_sort(entries.begin(), entries.end(), [&](std::size_t a, std::size_t b) {
                const auto& na = race.race.entries[a].nominated;
                const auto& nb = race.race.entries[b].nominated;
                return na && nb ? *na < *nb : na.has_value() && !nb.has_value();
            });
            // With nominated 2, only the member's first two entries in this order can score, even
            // when a later bird has points.
            if (c.nominated && entries.size() > static_cast<std::size_t>(*c.nominated))
                entries.resize(static_cast<std::size_t>(*c.nominated));
            double points = 0;
            for (std::size_t e : entries)
                if (byEntry[e] != nullptr && byEntry[e]->points) points += *byEntry[e]->points;
            SeasonLine& line = lines[member];
            // The member's first counted bird that was judged stands for the loft in the race's window.
            for (std::size_t e : entries)
                if (byEntry[e] != nullptr) {
                    // When none of the counted entries was judged, the race's entry keeps its
                    // default.
                    line.races[r].entry = e;
                    break;
                }
            // Every member with an entry in this race counts the race, even at 0 points; the total
            // adds unrounded points and is rounded once at the end.
            line.races[r].value = Rounded(points, decimals);
            line.races[r].counted = true;
            line.total += points;
            ++line.counted;
        }
    }
    for (SeasonLine& line : lines) line.total = Rounded(line.total, decimals);
    return lines;
}

// Best first, and ties share a place: an ace by coefficient with more races counted comes
// before one with fewer, whatever its sum.
void Place(std::vector<SeasonLine>& lines, const Championship& c) {
    // A coefficient ace ranks first by more races counted, then by the lower total; every other
    // kind ranks by the higher total.
    const bool coefficient = c.kind == Championship::Kind::AceByCoefficient;
    auto better = [&](const SeasonLine& a, const SeasonLine& b) {
        if (coefficient && a.counted != b.counted) return a.counted > b.counted;
        return coefficient ? a.total < b.total : a.total > b.total;
    };
    // Lines equal by `better` are ordered by ring, then owner, so tied lines always list in the
    // same order.
    std::stable_sort(lines.begin(), lines.end(), [&](const SeasonLine& a, const SeasonLine& b) {
        if (better(a, b) || better(b, a)) return better(a, b);
        return a.ring != b.ring ? a.ring < b.ring : a.owner < b.owner;
    });
    // Ties share the earlier line's place and the next line takes its own position, so totals 50,
    // 40, 40, 30 give places 1, 2, 2, 4.
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].place = i > 0 && !better(lines[i - 1], lines[i]) ? lines[i - 1].place : static_cast<int>(i + 1);
}

std::string UnitName(VelocityUnit unit) { return unit == VelocityUnit::YardsPerMinute ? "yd/min" : "m/min"; }

}  // namespace

std::string CountingLine(const Championship& c, unsigned langId) {
    // best is left empty when the championship counts every prize; prizes uses the same floor of 1
    // that AceLine applies.
    const std::string best = c.best ? std::to_string(*c.best) : std::string();
    const std::string prizes = std::to_string(std::max(c.minPrizes, 1));
    switch (c.kind) {
        case Championship::Kind::AceByCoefficient:
            return Filled(LanguageText(langId, c.best ? IDS_SEASON_ACE_COEFFICIENT_BEST : IDS_SEASON_ACE_COEFFICIENT_ALL), {best, prizes});
        case Championship::Kind::AceByPoints:
            return Filled(LanguageText(langId, c.best ? IDS_SEASON_ACE_POINTS_BEST : IDS_SEASON_ACE_POINTS_ALL), {best, prizes});
        case Championship::Kind::LoftByPoints:
            return c.nominated ? Filled(LanguageText(langId, IDS_SEASON_LOFT_NOMINATED), {std::to_string(*c.nominated)})
                               : LanguageText(langId, IDS_SEASON_LOFT_ALL);
        case Championship::Kind::Speed:
            return Filled(LanguageText(langId, IDS_SEASON_SPEED),
                          {std::to_string(c.minRaces), c.unit ? UnitName(*c.unit) : LanguageText(langId, IDS_SEASON_RACES_UNIT)});
    }
    // Reached only for a kind value outside the enum.
    return {};
}

std::vector<ChampionshipStandings> CountChampionships(const std::vector<Championship>& championships,
                                                      const std::vector<const RaceJudgement*>& races, unsigned langId,
                                                      std::string* problem) {
    // Birds are gathered once and shared by every championship counted here.
    const std::vector<SeasonBird> birds = GatherBirds(races);
    std::vector<ChampionshipStandings> out;
    for (const Championship& c : championships) {
        ChampionshipStandings standings;
        standings.championship = c;
        standings.counting = CountingLine(c, langId);
        switch (c.kind) {
            case Championship::Kind::AceByCoefficient:
                standings.decimals = kCoefficientDecimals;
                standings.lines = AceLines(c, birds, standings.decimals);
                break;
            case Championship::Kind::AceByPoints:
                standings.decimals = kPointsDecimals;
                standings.lines = AceLines(c, birds, standings.decimals);
                break;
            case Championship::Kind::LoftByPoints:
                standings.decimals = kPointsDecimals;
                standings.lines = LoftLines(c, races, standings.decimals);
                break;
            case Championship::Kind::Speed: {
                // The races' own unit; races in two units need the championship to name one,
                // since a season's speed published in either would surprise half its races.
                standings.decimals = 0;
                std::optional<VelocityUnit> shared = c.unit;
                for (const RaceJudgement* race : races) {
                    // Speeds are shown with the most decimals any race used.
                    standings.decimals = std::max(standings.decimals, race->race.rules.velocityDecimals);
                    // A named unit settles the unit, so mixed race units are not checked.
                    if (c.unit) continue;
                    if (shared && *shared != race->race.rules.unit) {
                        if (problem != nullptr && problem->empty())
                            *problem = c.name + ": the races are timed in m/min and yd/min; give the championship a \"unit\"";
                        // Mixed units end the whole count with no standings at all; only the first
                        // problem found is kept in `problem`.
                        return {};
                    }
                    shared = race->race.rules.unit;
                }
                // With no races, the default race rules' decimals are used instead of 0.
                if (races.empty()) standings.decimals = RaceRules{}.velocityDecimals;
                standings.unit = shared.value_or(VelocityUnit::MetresPerMinute);
                // The counting line is built again with the settled unit, so it names yd/min or
                // m/min rather than the generic races unit.
                Championship shown = c;
                shown.unit = standings.unit;
                standings.counting = CountingLine(shown, langId);
                standings.lines = SpeedLines(c, birds, standings.unit, standings.decimals);
                break;
            }
        }
        Place(standings.lines, c);
        out.push_back(std::move(standings));
    }
    return out;
}

}  // namespace wing
