// A club's season on disk: 20 race files of 1,000 clocked birds each (rings, owners, lofts,
// clock times, nominated places; prizes 1:4, FCI points and coefficients), its season file
// naming them with one championship of each kind; the standings from the files, every race
// read and judged.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "race/race_file.h"
#include "race/race_fixture.h"
#include "race/season.h"

namespace wing {
namespace {

constexpr int kRaces = 20;
constexpr int kBirds = 1000;
constexpr std::int64_t kFirstRelease = 1777618800;  // 2026-05-01 07:00 UTC
const GeoPoint kReleasePoint{47.9, 1.9};

struct SeasonOnDisk {
    std::filesystem::path folder, file;
    std::string problem;
    SeasonOnDisk() {
        char tmpl[] = "/tmp/wing-season-bench-XXXXXX";
        folder = ::mkdtemp(tmpl);
        std::string races;
        for (int r = 0; r < kRaces && problem.empty(); ++r) {
            Race race;
            race.name = "Race " + std::to_string(r + 1);
            race.releasePoint = kReleasePoint;
            race.releaseTime = kFirstRelease + r * 7 * 86400;
            race.rules.prizes.kind = PrizeRule::Kind::PerBirds;
            race.rules.prizes.perBirds = 4;
            race.rules.points.kind = PointsRule::Kind::Fci;
            race.rules.coefficient.enabled = true;
            for (int i = 0; i < kBirds; ++i) {
                // 250 members of four birds, each loft its own; a bird's speed changes from race to race.
                const GeoPoint loft = test::Direct(kReleasePoint, 20 + (i % 250) * 0.1, 250000 + (i % 250) * 200);
                const double metresPerMinute = 1100 + ((i * 37 + r * 101) % 400);
                RaceEntry entry;
                entry.ring = "BE-2026-" + std::to_string(4100000 + i);
                entry.owner = "Member " + std::to_string(i % 250);
                entry.loft.position = FormatCoordinates(loft);
                entry.arrival = race.releaseTime + static_cast<std::int64_t>(test::Geodesic(kReleasePoint, loft) / metresPerMinute * 60);
                entry.nominated = i / 250 + 1;
                race.entries.push_back(std::move(entry));
            }
            const std::string name = "race" + std::to_string(r + 1) + ".json";
            problem = WriteRace(race, folder / name);
            races += std::string(races.empty() ? "" : ", ") + "\"" + name + "\"";
        }
        file = folder / "season.json";
        std::ofstream(file) << "{\"name\": \"Bench season\", \"races\": [" << races << "], \"championships\": ["
                            << "{\"name\": \"Ace\", \"kind\": \"ace\", \"by\": \"coefficient\", \"best\": 5, \"min_prizes\": 3}, "
                            << "{\"name\": \"Points\", \"kind\": \"ace\", \"by\": \"points\", \"best\": 10}, "
                            << "{\"name\": \"Loft\", \"kind\": \"loft\", \"nominated\": 2}, "
                            << "{\"name\": \"Speed\", \"kind\": \"speed\", \"min_races\": 10}]}";
    }
    ~SeasonOnDisk() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The standings as the command line makes them: the season file and its 20 race files read,
// each race judged once, the four championships counted.
void BM_Season20Races1000BirdsFromFiles(benchmark::State& state) {
    static const SeasonOnDisk season;
    if (!season.problem.empty()) {
        state.SkipWithError(season.problem.c_str());
        return;
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        const SeasonStandings standings = JudgeSeasonFile(season.file, {});
        if (!standings.problem.empty()) {
            state.SkipWithError(standings.problem.c_str());
            return;
        }
        lines = 0;
        for (const auto& c : standings.championships) lines += c.lines.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["races"] = kRaces;
    state.counters["birds_per_race"] = kBirds;
    state.counters["standing_lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Season20Races1000BirdsFromFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace wing
