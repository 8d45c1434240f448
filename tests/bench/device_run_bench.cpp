// Cost per drive of `orvik --scan` and `orvik -d all -i` on simulated hosts of
// 1, 8, 64 and 256 SATA drives: the time per drive should stay flat as the
// host grows (no step that walks every node for every drive).
//
//   build/normal/tests/bench/device_run_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "orvik_main.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

namespace
{
// orvik with these arguments, its output thrown away.
int run_Quietly(const std::vector<std::string>& arguments)
{
    std::vector<std::string> texts = {"orvik"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
    {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    const int status = orvik_Main(static_cast<int>(texts.size()), argv.data());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    return status;
}

void run_On_Host(benchmark::State& state, const std::vector<std::string>& arguments)
{
    const auto drives = static_cast<size_t>(state.range(0));
    const std::string root = std::string(TESSALY_TEST_SCRATCH) + "/device_run_bench/" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    {
        sim::SimHost host(root);
        for (size_t index = 0; index < drives; ++index)
        {
            sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
            spec.serial = "ZA1T" + std::to_string(10000 + index);
            host.add_Drive(spec);
        }
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(run_Quietly(arguments));
        }
    }
    std::filesystem::remove_all(root);
    state.counters["drives"] = static_cast<double>(drives);
    state.counters["per_drive"] = benchmark::Counter(static_cast<double>(drives),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void scan(benchmark::State& state)
{
    run_On_Host(state, {"--scan"});
}

void drive_Information_Of_All(benchmark::State& state)
{
    run_On_Host(state, {"-d", "all", "-i"});
}
} // namespace

BENCHMARK(scan)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(drive_Information_Of_All)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
