// The race: judging a club race of 100 birds, each a full 2048-record archive, from the
// files (reading included; goal: median under 100 ms), a national race of 1,000 and
// 10,000 such birds (goal: 10,000 under 10 s and 1 GiB, time and memory growing in
// proportion), the printable sheet of 500 birds (goal: under 200 ms), and a club's result
// of 10,000 birds clocked without loggers, from its file (goal: under 1 s).

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "archive/download_archive.h"
#include "logger-sim/flight_log.h"
#include "race/dead_time.h"
#include "race/judgement.h"
#include "race/race_file.h"
#include "race/race_fixture.h"
#include "race/result_sheet.h"
#include "race/track_input.h"
#include "resources/string_table.h"

#include "bench/race_on_disk.h"

namespace wing {
namespace {

void BM_JudgeRace100Birds2048Records(benchmark::State& state) {
    const RaceOnDisk disk;
    for (auto _ : state) {
        RaceJudgement j = JudgeRace(disk.race, {}, disk.folder);
        benchmark::DoNotOptimize(j);
    }
    const RaceJudgement j = JudgeRace(disk.race, {}, disk.folder);
    state.counters["arrived"] = static_cast<double>(
        std::count_if(j.birds.begin(), j.birds.end(), [](const BirdResult& b) { return b.arrived; }));
    state.counters["problems"] = static_cast<double>(
        std::count_if(j.birds.begin(), j.birds.end(), [](const BirdResult& b) { return !b.problem.empty(); }));
}
// Wall time: the birds are judged on every core.
BENCHMARK(BM_JudgeRace100Birds2048Records)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The process's resident memory in MiB: its peak ("VmHWM") or now ("VmRSS").
double ResidentMib(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string name; status >> name;) {
        double kb = 0;
        if (name == std::string(key) + ":" && status >> kb) return kb / 1024;
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Starts a new peak of resident memory from what the process holds now (Linux 4.0 on).
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The race of `birds` birds on disk, made once per process (10,000 archives take a while).
const RaceOnDisk& RaceOf(int birds) {
    static std::map<int, std::unique_ptr<RaceOnDisk>> races;
    auto& race = races[birds];
    if (!race) race = std::make_unique<RaceOnDisk>(birds);
    return *race;
}

// CPU seconds of every thread of the process so far.
double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A national race from its archives, reading included. Peak memory is the judgement's:
// the process's peak from just before it, less what it held then; CPU time is that of
// every thread, a figure that other work on a shared machine disturbs less than the wall
// time. scripts/bench runs each size in a process of its own.
void BM_JudgeRaceFromArchives(benchmark::State& state) {
    const RaceOnDisk& disk = RaceOf(static_cast<int>(state.range(0)));
    const double before = ResidentMib("VmRSS");
    ResetPeakResident();
    const double cpuBefore = ProcessCpuSeconds();
    std::size_t arrived = 0;
    for (auto _ : state) {
        const RaceJudgement j = JudgeRace(disk.race, {}, disk.folder);
        arrived = static_cast<std::size_t>(
            std::count_if(j.birds.begin(), j.birds.end(), [](const BirdResult& b) { return b.arrived; }));
        benchmark::DoNotOptimize(j);
    }
    state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpuBefore) * 1000 / static_cast<double>(state.iterations());
    state.counters["arrived"] = static_cast<double>(arrived);
    state.counters["peak_mib"] = ResidentMib("VmHWM") - before;
}
BENCHMARK(BM_JudgeRaceFromArchives)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RaceSheetHtml500Birds(benchmark::State& state) {
    RaceJudgement j;
    j.race.name = "Bench national";
    j.race.releasePoint = kReleasePoint;
    j.race.releaseTime = kRelease;
    const GeoPoint loft = test::Direct(kReleasePoint, 30, 280000);
    const CLogRecordList records = Flight(loft);
    const BirdResult judged = JudgeBird(j.race, 0, loft, records);
    for (int i = 0; i < 500; ++i) {
        j.race.entries.push_back({"BE-2025-" + std::to_string(1000000 + i), "Blue <" + std::to_string(i) + ">", "J. Peeters & son",
                                  {"", FormatCoordinates(loft)}, "bird.wing", {}, {}});
        BirdResult b = judged;
        b.entry = static_cast<std::size_t>(i);
        b.rank = i + 1;
        j.birds.push_back(b);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string html = RaceResultHtml(j, LANG_EN_US);
        bytes = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["kB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_RaceSheetHtml500Birds)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A club's result of 10,000 birds clocked at their lofts, no track among them, from its race
// file: read and judged, the night's dead time taken off (goal: under 1 s).
void BM_JudgeClockedRace10000Birds(benchmark::State& state) {
    char tmpl[] = "/tmp/wing-clocked-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(tmpl);
    Race race;
    race.name = "Bench club";
    race.releasePoint = kReleasePoint;
    race.releaseTime = kRelease;
    race.zone = "Europe/Brussels";
    race.rules.deadTime = *ParseDeadTime("21:30-05:00");
    for (int i = 0; i < 10000; ++i) {
        const GeoPoint loft = test::Direct(kReleasePoint, 20 + (i % 100) * 0.4, 100000 + (i % 997) * 400);
        const double metresPerMinute = 900 + i % 400;
        const auto arrival = kRelease + std::llround(test::Geodesic(kReleasePoint, loft) / metresPerMinute * 60);
        race.entries.push_back({"BE-2025-" + std::to_string(1000000 + i), "", "Member " + std::to_string(i / 20),
                                {"", FormatCoordinates(loft)}, "", arrival, i % 5 + 1});
    }
    const std::filesystem::path file = folder / "club.json";
    if (const std::string why = WriteRace(race, file); !why.empty()) state.SkipWithError(why.c_str());
    std::size_t arrived = 0;
    for (auto _ : state) {
        auto read = ReadRace(file);
        const RaceJudgement j = JudgeRace(std::get<Race>(read), {}, folder);
        arrived = static_cast<std::size_t>(std::count_if(j.birds.begin(), j.birds.end(), [](const BirdResult& b) { return b.arrived; }));
        benchmark::DoNotOptimize(j);
    }
    state.counters["arrived"] = static_cast<double>(arrived);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_JudgeClockedRace10000Birds)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace wing

namespace wing {
namespace {

// The parts of the race's figure, on one thread: reading the 100 archives, and the flight
// analysis alone.
void BM_ReadRaceTracks100(benchmark::State& state) {
    const RaceOnDisk disk;
    for (auto _ : state)
        for (const RaceEntry& e : disk.race.entries) {
            auto t = ReadTrack(disk.folder / e.track);
            benchmark::DoNotOptimize(t);
        }
}
BENCHMARK(BM_ReadRaceTracks100)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AnalyseRaceFlights100(benchmark::State& state) {
    const RaceOnDisk disk;
    std::vector<CLogRecordList> tracks;
    std::vector<GeoPoint> lofts;
    for (const RaceEntry& e : disk.race.entries) {
        tracks.push_back(std::get<RaceTrack>(ReadTrack(disk.folder / e.track)).records);
        lofts.push_back(*ParseCoordinates(e.loft.position));
    }
    for (auto _ : state)
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            FlightInput in;
            in.loft = lofts[i];
            in.release = ReleaseEntry{disk.race.releasePoint, disk.race.releaseTime};
            auto s = AnalyseFlight(tracks[i], in);
            benchmark::DoNotOptimize(s);
        }
}
BENCHMARK(BM_AnalyseRaceFlights100)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace wing
