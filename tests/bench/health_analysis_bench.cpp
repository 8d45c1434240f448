// Cost of the qov check apart from drive I/O: reading, validating, building
// the frames of and grading a full-size SM2 log held in memory (no CSV), and
// the same log turned into its JSON tree. A memcpy of the log's bytes into a
// buffer of their size is the yardstick: the grading should run at a quarter
// of its bandwidth or more, and the JSON tree at a third of the grading's
// speed or more.
//
//   build/normal/tests/bench/health_analysis_bench
//
// The same tree's shape made of bare nodes (containers and nulls, no names
// and no values) shows what the node model itself costs: the library keeps
// every node as a handle of its own on shared, counted node data, and a
// container's children in a slot array of their own, and releases a tree
// node by node. The JSON tree cannot run faster than that.
//
// On a busy machine add --benchmark_repetitions=5: the ratios then come from
// the medians.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratios.h"
#include "sm2_health_analysis.h"
#include "sm2_health_scenarios.h"
#include "sm2_log.h"
#include "tessaly_json.h"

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

void set_Bytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["frames"] = static_cast<double>(state.range(0));
}

void memcpy_Log(benchmark::State& state)
{
    const std::vector<uint8_t> log = full_Log(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> copy(log.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), log.data(), log.size());
        benchmark::ClobberMemory();
    }
    set_Bytes(state, log.size());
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
    set_Bytes(state, log.size());
}

// The reader's JSON report of the whole log, built and released.
void json_Log(benchmark::State& state)
{
    const std::vector<uint8_t> log = full_Log(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
        CSm2Log reader(2, log.data(), log.size(), false);
        benchmark::DoNotOptimize(reader.parse_To_JSON(root));
        json_Node_Delete(root);
    }
    set_Bytes(state, log.size());
}

// The report tree's shape in preorder: each node's type and child count.
struct shapeEntry
{
    jsonNodeType type;
    uint32_t children;
};

void record_Shape(jsonTreeNode* node, std::vector<shapeEntry>& shape)
{
    const jsonNodeType type = json_Node_Type(node);
    const bool container = type == JSON_TYPE_ARRAY || type == JSON_TYPE_OBJECT;
    shape.push_back({container ? type : jsonNodeType{JSON_TYPE_NULL}, container ? json_Node_Size(node) : 0});
    if (container)
    {
        for (jsonTreeNode** child = json_Node_Begin(node); child != json_Node_End(node); ++child)
        {
            record_Shape(*child, shape);
        }
    }
}

jsonTreeNode* bare_Node(const std::vector<shapeEntry>& shape, size_t& next)
{
    const shapeEntry entry = shape[next++];
    jsonTreeNode* node = json_Node_New(entry.type);
    for (uint32_t i = 0; i < entry.children; ++i)
    {
        json_Node_Push_Back(node, bare_Node(shape, next));
    }
    return node;
}

void bare_Tree(benchmark::State& state)
{
    const std::vector<uint8_t> log = full_Log(static_cast<size_t>(state.range(0)));
    std::vector<shapeEntry> shape;
    {
        jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
        CSm2Log reader(2, log.data(), log.size(), false);
        benchmark::DoNotOptimize(reader.parse_To_JSON(root));
        record_Shape(root, shape);
        json_Node_Delete(root);
    }
    for (auto _ : state)
    {
        size_t next = 0;
        jsonTreeNode* root = bare_Node(shape, next);
        json_Node_Delete(root);
    }
    set_Bytes(state, log.size());
    state.counters["nodes"] = static_cast<double>(shape.size());
}

constexpr bench_ratios::benchRatio RATIOS[] = {
    {"grading speed / memcpy bandwidth, 2046 frames", "memcpy_Log/2046", 1.0, "grade_Log/2046", 1.0,
     "target: at least 0.25"},
    {"JSON tree speed / grading speed, 2046 frames", "grade_Log/2046", 1.0, "json_Log/2046", 1.0,
     "target: at least 0.333"},
    {"bare node tree of the same shape speed / grading speed, 2046 frames", "grade_Log/2046", 1.0, "bare_Tree/2046",
     1.0, "the node model's own bound on the line above"},
};
} // namespace

// 2046 frames is the most a health log holds without growing.
BENCHMARK(memcpy_Log)->Arg(2046)->Unit(benchmark::kMillisecond);
BENCHMARK(grade_Log)->Arg(168)->Arg(1024)->Arg(2046)->Unit(benchmark::kMillisecond);
BENCHMARK(json_Log)->Arg(2046)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_Tree)->Arg(2046)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratios::run_With_Ratios(argc, argv, RATIOS); }
