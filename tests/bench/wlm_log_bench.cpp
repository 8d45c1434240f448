// Cost per record of the workload log parser and its JSON report (built and
// released) on ATA logs of version 3 with 60 to 3840 data parameters: the
// cost of one record should stay flat as the log grows.
//
//   build/normal/tests/bench/wlm_log_bench
//
// On a busy machine add --benchmark_repetitions=5: the ratios then come from
// the medians.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_ratios.h"
#include "sim_event_logs.h"
#include "tessaly_json.h"
#include "wlm_log.h"

using namespace tessaly_parser;

namespace
{
// A header parameter and `records` data parameters, every field set.
sim::Bytes wlm_Log_Of(size_t records)
{
    std::vector<sim::Bytes> parameters = {sim::wlm_Header_Parameter("03")};
    for (size_t i = 1; i <= records; ++i)
    {
        sim::Bytes parameter = sim::wlm_Parameter(static_cast<uint16_t>(i), 0x3C);
        for (size_t offset = 4; offset + 4 <= parameter.size(); offset += 4)
        {
            sim::put_Field(parameter, offset, i * 1000 + offset, 4);
        }
        parameters.push_back(parameter);
    }
    return sim::wlm_Log(parameters, false);
}

void wlm_Parse(benchmark::State& state)
{
    const sim::Bytes log = wlm_Log_Of(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
        CWLM_Log parsed(2, log.data(), static_cast<uint32_t>(log.size()), root, 8, false, false);
        benchmark::DoNotOptimize(parsed.get_Status());
        json_Node_Delete(root);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

constexpr bench_ratios::benchRatio RATIOS[] = {
    {"cost per record, 3840 records / 60 records", "wlm_Parse/3840", 3840.0, "wlm_Parse/60", 60.0,
     "target: at most 1.3"},
};
} // namespace

BENCHMARK(wlm_Parse)->Arg(60)->Arg(240)->Arg(960)->Arg(3840)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratios::run_With_Ratios(argc, argv, RATIOS); }
