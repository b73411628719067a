// The race window's figures, offscreen, over tiles served on loopback, for a race of 100
// birds each with a full 2048-record archive, and a national one of 1,000:
//  - one replay frame of the map at 1000 x 700 with every tile in the memory cache, the
//    replay time moving on a minute each frame (median and 99th percentile; goal: median
//    under 16 ms), and the same while the map follows the leading bird (the view moves
//    every frame; goal: 99th percentile under 33 ms), and for 1,000 birds (goal: median
//    under 33 ms);
//  - opening the race file's window until it is drawn, map tiles complete (warm disk
//    cache; goals under 500 ms for 100 birds, under 5 s for 1,000), with the CPU time of
//    the UI thread and of all threads.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <functional>

#include "race/judgement.h"
#include "race/replay.h"
#include "raceview/race_map.h"
#include "raceview/race_window.h"
#include "support/tile_server.h"

#include "bench/race_on_disk.h"
#include "bench/qt_bench_app.h"

namespace wing {
namespace {

void EnsureApp() { bench::EnsureApp("race_window_bench"); }

using bench::Pump;

double Percentile(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(share * static_cast<double>(v.size())))];
}

Config LoopbackConfig(const test::TileServer& server) {
    Config config;
    config.map.tileUrl = server.UrlTemplate().toStdString();
    config.map.offline = 0;
    return config;
}

const RaceOnDisk& Disk(int birds = 100) {
    static const RaceOnDisk club;
    if (birds == 100) return club;
    static const RaceOnDisk national(1000);
    return national;
}

void ReplayFrames(benchmark::State& state, bool follow, int birds = 100) {
    EnsureApp();
    test::TileServer server;
    server.delayMs = 0;
    const RaceOnDisk& disk = Disk(birds);
    // The window's own map, as the replay drives it.
    RaceWindow window(disk.race, disk.folder, LoopbackConfig(server), 1033);
    RaceMap& map = window.Map();
    map.setParent(nullptr);
    map.resize(1000, 700);
    map.show();
    map.FitToRace();
    map.SetFollowLeader(follow);
    window.SetReplayTime(window.Replay().Start() + 3600);
    map.grab();
    if (!Pump([&] { return map.Complete(); })) state.SkipWithError("the tiles did not come");
    if (follow) {  // the tiles along the way, so every frame has them in memory
        for (double t = window.Replay().Start(); t < window.Replay().End(); t += 600) {
            map.SetReplayTime(t);
            map.grab();
            Pump([&] { return map.Complete(); });
        }
    }
    QImage frame(1000, 700, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms, cpu;
    double t = window.Replay().Start() + 3600;
    for (auto _ : state) {
        t += 60;
        if (t > window.Replay().End()) t = window.Replay().Start();
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = bench::ThreadCpuMs();
        map.SetReplayTime(t);
        map.render(&frame);
        cpu.push_back(bench::ThreadCpuMs() - cpu0);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["median_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    // The drawing thread's own time: on a busy machine the wall time also holds the waits
    // for a core.
    state.counters["median_cpu_ms"] = Percentile(cpu, 0.5);
    state.counters["p99_cpu_ms"] = Percentile(cpu, 0.99);
    state.counters["birds"] = static_cast<double>(window.Replay().BirdCount());
    map.setParent(&window);
}

void BM_ReplayFrame100Birds1000x700(benchmark::State& state) { ReplayFrames(state, false); }
BENCHMARK(BM_ReplayFrame100Birds1000x700)->Iterations(600)->Unit(benchmark::kMillisecond);

void BM_ReplayFrameFollowingLeader(benchmark::State& state) { ReplayFrames(state, true); }
BENCHMARK(BM_ReplayFrameFollowingLeader)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_ReplayFrame1000Birds1000x700(benchmark::State& state) { ReplayFrames(state, false, 1000); }
BENCHMARK(BM_ReplayFrame1000Birds1000x700)->Iterations(200)->Unit(benchmark::kMillisecond);

void OpenRace(benchmark::State& state, int birds) {
    EnsureApp();
    test::TileServer server;
    server.delayMs = 0;
    const RaceOnDisk& disk = Disk(birds);
    const Config config = LoopbackConfig(server);
    auto open = [&] {
        RaceWindow window(disk.race, disk.folder, config, 1033);
        window.resize(1400, 850);
        window.show();
        const bool complete = Pump([&] { return window.Map().Complete(); });
        window.grab();
        return complete;
    };
    open();  // warms the disk cache
    std::vector<double> ms, uiCpu, allCpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double ui0 = bench::ThreadCpuMs(), all0 = bench::ProcessCpuMs();
        if (!open()) state.SkipWithError("the map was not completed");
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        uiCpu.push_back(bench::ThreadCpuMs() - ui0);
        allCpu.push_back(bench::ProcessCpuMs() - all0);
    }
    state.counters["median_ms"] = Percentile(ms, 0.5);
    // The CPU time the opening costs, the UI thread's and all threads': on a busy machine
    // the wall time also holds the waits for a core.
    state.counters["median_ui_cpu_ms"] = Percentile(uiCpu, 0.5);
    state.counters["median_cpu_ms"] = Percentile(allCpu, 0.5);
}

void BM_OpenRace100Archives(benchmark::State& state) { OpenRace(state, 100); }
BENCHMARK(BM_OpenRace100Archives)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_OpenRace1000Archives(benchmark::State& state) { OpenRace(state, 1000); }
BENCHMARK(BM_OpenRace1000Archives)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wing
