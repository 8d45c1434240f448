// Cost of the report printers of the older utility on the JSON tree of a
// drive's SM2 log (every frame decoded; 1920 frames make a 16 MB JSON text),
// at 1x and 16x the frames: every form should grow with its input (16x input
// within 17x time) and the text and metrics forms should stay within 2x the
// JSON form. The ratios of the medians are printed after the runs.
//
// Both sizes are measured as a single run of the program meets them: every
// run starts with the tree out of the caches, and every block above 128 KiB
// is fresh memory (the allocator's threshold is fixed; left sliding, it would
// recycle the blocks of the small tree from run to run but not those of the
// large one).
//
//   build/normal/tests/bench/report_printers_bench
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "message_util.h"
#include "report_forms.h"
#include "sm2_health_scenarios.h"
#include "sm2_log.h"
#include "tessaly_json.h"

using namespace tessaly_parser;

namespace
{
constexpr int64_t SMALL_FRAMES = 120;
constexpr int64_t LARGE_FRAMES = SMALL_FRAMES * 16;
constexpr std::size_t EVICT_BYTES = std::size_t{256} << 20;

struct treeDelete
{
    void operator()(jsonTreeNode* node) const { json_Node_Delete(node); }
};
using tree = std::unique_ptr<jsonTreeNode, treeDelete>;

// The tree of a SATA drive's log with `frames` hourly frames.
tree log_Tree(int64_t frames)
{
    sm2_builder::logValues log = sm2_builder::healthy_SATA_Log(static_cast<size_t>(frames), 40000);
    sm2_builder::grow_Counter(log, 241, 20000000);
    sm2_builder::grow_Counter(log, 242, 30000000);
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    CSm2Log reader(2, bytes.data(), bytes.size(), false);
    tree root(json_Node_New(JSON_TYPE_OBJECT));
    if (reader.parse_To_JSON(root.get()) != STATUS_SUCCESS)
    {
        std::fprintf(stderr, "the log of %lld frames did not parse\n", static_cast<long long>(frames));
    }
    return root;
}

// One tree per size, built once.
jsonTreeNode* tree_Of(int64_t frames)
{
    static std::map<int64_t, tree> trees;
    tree& slot = trees[frames];
    if (!slot)
    {
        slot = log_Tree(frames);
    }
    return slot.get();
}

using report_forms::form;

// Pushes the tree out of the caches, so that each run starts cold whatever
// the size (a small tree would otherwise stay cached from the run before).
void evict_Caches()
{
    static std::vector<uint64_t> sweep(EVICT_BYTES / sizeof(uint64_t));
    for (std::size_t i = 0; i < sweep.size(); i += 8)
    {
        sweep[i] += 1;
    }
    benchmark::DoNotOptimize(sweep.data());
}

void render(benchmark::State& state, form printer)
{
    jsonTreeNode* node = tree_Of(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        evict_Caches();
        state.ResumeTiming();
        const std::string text = printer(node);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["frames"] = static_cast<double>(state.range(0));
}

// The whole report through the output switch, file written (to a scratch
// folder): a form other than JSON no longer pays for the JSON text.
void report_File(benchmark::State& state, int mode)
{
    jsonTreeNode* node = tree_Of(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("report_printers_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "report.out").string();
    for (auto _ : state)
    {
        state.PauseTiming();
        evict_Caches();
        state.ResumeTiming();
        const CMessageUtil report(node, path, mode);
        benchmark::DoNotOptimize(report.get_Status());
    }
    std::filesystem::remove_all(folder);
    state.counters["frames"] = static_cast<double>(state.range(0));
}

// Real time per iteration of every benchmark (the median of its
// repetitions), by run name, for the ratios.
class ratioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
            {
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                m_times[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
            }
            else if (run.run_type == Run::RT_Iteration)
            {
                m_times.emplace(run.run_name.function_name + "/" + run.run_name.args, run.GetAdjustedRealTime());
            }
        }
    }

    [[nodiscard]] bool empty() const { return m_times.empty(); }
    [[nodiscard]] double time_Of(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? 0.0 : found->second;
    }

  private:
    std::map<std::string, double> m_times;
};

std::string run_Name(const char* name, int64_t frames)
{
    return std::string(name) + "/" + std::to_string(frames);
}

double ratio(double over, double under)
{
    return under > 0.0 ? over / under : 0.0;
}

void print_Ratios(const ratioReporter& times)
{
    if (times.empty())
    {
        return;
    }
    std::printf("\nGrowth for 16x input (time at %lld frames / time at %lld frames; linear is 16, target at most 17):\n",
                static_cast<long long>(LARGE_FRAMES), static_cast<long long>(SMALL_FRAMES));
    for (const char* name : {"json", "text", "csv_rows", "csv_columns", "metrics", "python", "report_json",
                             "report_text", "report_metrics"})
    {
        std::printf("  %-16s %6.2fx\n", name,
                    ratio(times.time_Of(run_Name(name, LARGE_FRAMES)), times.time_Of(run_Name(name, SMALL_FRAMES))));
    }
    std::printf("Against the JSON form at %lld frames (target at most 2):\n", static_cast<long long>(LARGE_FRAMES));
    for (const char* name : {"text", "metrics", "csv_rows", "csv_columns", "python"})
    {
        std::printf("  %-16s %6.2fx\n", name,
                    ratio(times.time_Of(run_Name(name, LARGE_FRAMES)), times.time_Of(run_Name("json", LARGE_FRAMES))));
    }
    for (const char* name : {"report_text", "report_metrics"})
    {
        std::printf("  %-16s %6.2fx\n", name,
                    ratio(times.time_Of(run_Name(name, LARGE_FRAMES)),
                          times.time_Of(run_Name("report_json", LARGE_FRAMES))));
    }
}

// Both sizes, five runs each, their median reported.
void two_Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(SMALL_FRAMES)->Arg(LARGE_FRAMES)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK_CAPTURE(render, json, report_forms::json_Of)->Name("json")->Apply(two_Sizes);
BENCHMARK_CAPTURE(render, text, report_forms::text_Of)->Name("text")->Apply(two_Sizes);
BENCHMARK_CAPTURE(render, csv_rows, report_forms::rows_Of)->Name("csv_rows")->Apply(two_Sizes);
BENCHMARK_CAPTURE(render, csv_columns, report_forms::columns_Of)->Name("csv_columns")->Apply(two_Sizes);
BENCHMARK_CAPTURE(render, metrics, report_forms::metrics_Of)->Name("metrics")->Apply(two_Sizes);
BENCHMARK_CAPTURE(render, python, report_forms::python_Of)->Name("python")->Apply(two_Sizes);
BENCHMARK_CAPTURE(report_File, report_json, MESSAGE_OUTPUT_JSON)->Name("report_json")->Apply(two_Sizes);
BENCHMARK_CAPTURE(report_File, report_text, MESSAGE_OUTPUT_TEXT)->Name("report_text")->Apply(two_Sizes);
BENCHMARK_CAPTURE(report_File, report_metrics, MESSAGE_OUTPUT_METRICS)->Name("report_metrics")->Apply(two_Sizes);

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    ratioReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    print_Ratios(times);
    benchmark::Shutdown();
    return 0;
}
