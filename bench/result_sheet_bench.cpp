// The result sheets of a national race: 10,000 birds as the HTML sheet and as the PDF
// (laid out and drawn with Qt, offscreen). Goal: each under 5 s.

#include <benchmark/benchmark.h>

#include "bench/qt_bench_app.h"
#include "race/club_race_fixture.h"
#include "race/result_sheet.h"
#include "raceview/result_sheet_pdf.h"

namespace wing {
namespace {

const RaceJudgement& NationalRace() {
    static const RaceJudgement j = test::ClubRace(10000, LANG_EN_US);
    return j;
}

void BM_ResultSheetHtml10000Birds(benchmark::State& state) {
    const RaceJudgement& j = NationalRace();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string html = RaceResultHtml(j, LANG_EN_US);
        bytes = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_ResultSheetHtml10000Birds)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ResultSheetPdf10000Birds(benchmark::State& state) {
    bench::EnsureApp("result_sheet_bench");
    const RaceJudgement& j = NationalRace();
    SheetPdf pdf;
    for (auto _ : state) {
        pdf = ResultSheetPdf(j, LANG_EN_US);
        benchmark::DoNotOptimize(pdf.bytes.data());
    }
    state.counters["pages"] = pdf.pages;
    state.counters["MiB"] = static_cast<double>(pdf.bytes.size()) / (1 << 20);
}
BENCHMARK(BM_ResultSheetPdf10000Birds)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace wing
