// Cost of the qov check apart from drive I/O: reading, validating, building
// the frames of and grading a full-size SM2 log held in memory (no CSV).
//
//   build/normal/tests/bench/health_analysis_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "sm2_health_analysis.h"
#include "sm2_health_scenarios.h"

using namespace tessaly_parser;

namespace
{
// A SATA drive's log with `frames` hourly 8 KB frames.
std::vector<uint8_t> full_Log(size_t frames)
{
    sm2_builder::logValues log = sm2_builder::healthy_SATA_Log(frames, 40000);
    sm2_builder::grow_Counter(log, 241, 20000000);
    sm2_builder::grow_Counter(log, 242, 30000000);
    return sm2_builder::build_Log(log);
}

void grade_Log(benchmark::State& state)
{
    const std::vector<uint8_t> log = full_Log(static_cast<size_t>(state.range(0)));
    const CSM2HealthAnalysis::productLimits limits{180.0, 198.0, 156.0, 182.0};
    for (auto _ : state)
    {
        CSM2HealthAnalysis analysis(log.data(), static_cast<uint32_t>(log.size()), "", healthOutputInfo{}, 0, 0.0F,
                                    0.0F, limits, 52, true, false, healthMetricLevels{}, true);
        benchmark::DoNotOptimize(analysis.get_Levels());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(log.size()));
    state.counters["frames"] = static_cast<double>(state.range(0));
}
} // namespace

// 2046 frames is the most a health log holds without growing.
BENCHMARK(grade_Log)->Arg(168)->Arg(1024)->Arg(2046)->Unit(benchmark::kMillisecond);
