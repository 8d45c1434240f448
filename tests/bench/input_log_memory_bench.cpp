// Peak memory of `bellacrin_qovr --inputLog` on a saved SM2 log of a SATA
// drive with 2046 hourly 8 KB frames (16.8 MB): the program runs as a child
// process and its peak resident set (ru_maxrss) is reported beside the log
// file's size, with their ratio (peak_per_file).
//
// A child's ru_maxrss also counts what its parent held when it was started,
// so the log is built and written by a child process of its own and this
// process stays small (spawner_MiB: its resident set when it starts the run).
//
//   build/normal/tests/bench/input_log_memory_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sm2_health_scenarios.h"

extern char** environ;

namespace
{
constexpr double MIB = 1024.0 * 1024.0;

std::vector<uint8_t> full_Log(size_t frames)
{
    sm2_builder::logValues log = sm2_builder::healthy_SATA_Log(frames, 40000);
    sm2_builder::grow_Counter(log, 241, 20000000);
    sm2_builder::grow_Counter(log, 242, 30000000);
    return sm2_builder::build_Log(log);
}

// Builds the log and writes it to the file in a child process; its size, or
// 0 when that failed.
size_t write_Log_File(const std::string& path, size_t frames)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const std::vector<uint8_t> log = full_Log(frames);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
        _exit(file.good() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        return 0;
    }
    return static_cast<size_t>(std::filesystem::file_size(path));
}

// This process's resident set in bytes.
double own_Resident_Bytes()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// Runs the program on the log with its output thrown away; the child's peak
// resident set in bytes, or -1 when it could not run.
double peak_Of_Run(const std::string& logPath, const std::string& folder)
{
    std::vector<std::string> texts = {BELLACRIN_QOVR_PATH, "--inputLog", logPath, "--outputPath", folder};
    std::vector<char*> argv;
    for (std::string& text : texts)
    {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        return -1.0;
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child)
    {
        return -1.0;
    }
    return static_cast<double>(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

void input_Log_Peak_Memory(benchmark::State& state)
{
    const std::string folder =
        std::string(TESSALY_TEST_SCRATCH) + "/input_log_memory_bench/" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string logPath = folder + "/full.SM2";
    const size_t logSize = write_Log_File(logPath, static_cast<size_t>(state.range(0)));
    if (logSize == 0)
    {
        state.SkipWithError("the log file could not be written");
        return;
    }
    double peak = 0.0;
    for (auto _ : state)
    {
        peak = peak_Of_Run(logPath, folder);
        if (peak < 0.0)
        {
            state.SkipWithError("bellacrin_qovr did not run");
            break;
        }
    }
    state.counters["file_MiB"] = static_cast<double>(logSize) / MIB;
    state.counters["peak_MiB"] = peak / MIB;
    state.counters["peak_per_file"] = peak / static_cast<double>(logSize);
    state.counters["spawner_MiB"] = own_Resident_Bytes() / MIB;
    std::filesystem::remove_all(folder);
}
} // namespace

BENCHMARK(input_Log_Peak_Memory)->Arg(2046)->Iterations(3)->Unit(benchmark::kMillisecond);
