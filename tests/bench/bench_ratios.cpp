/*
 * Runs the selected benchmarks and prints how their costs per item compare. While they run, the
 * reporter passes every result on to the console table and stores one CPU time per benchmark name;
 * the ratios are worked out from those stored times, so they can only be printed once all runs are
 * over.
 */
#include "bench_ratios.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_ratios
{
namespace
{
// The console table, keeping each run's CPU time per iteration in seconds.
class ratioReporter : public benchmark::ConsoleReporter
{
  public:
    explicit ratioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.iterations == 0)
            {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Of the aggregates only the median is a time to compare; the mean, the deviation and
            // others are skipped.
            if (run.run_type == Run::RT_Aggregate && !median)
            {
                continue;
            }
            const std::string name = run.run_name.str();
            // Single runs overwrite one another until a median arrives, and after that only
            // another median may replace it.
            if (median || m_fromMedian.count(name) == 0)
            {
                // Times come in each benchmark's own unit and are turned into seconds, so 2500 ns
                // becomes 0.0000025 and runs in different units can be compared.
                m_seconds[name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                m_fromMedian[name] = median;
            }
        }
    }

    void print(std::span<const benchRatio> ratios) const
    {
        for (const benchRatio& ratio : ratios)
        {
            const auto numerator = m_seconds.find(ratio.numerator);
            const auto denominator = m_seconds.find(ratio.denominator);
            if (numerator == m_seconds.end() || denominator == m_seconds.end() || denominator->second <= 0.0)
            {
                continue;
            }
            // For example, 6 µs for 3 items against 4 µs for 1 item gives 2 / 4, printed as 0.500.
            const double value = (numerator->second / ratio.numeratorItems) /
                                 (denominator->second / ratio.denominatorItems);
            std::printf("%s: %.3f (%s)\n", ratio.what, value, ratio.target);
        }
    }

  private:
    std::map<std::string, double> m_seconds;
    std::map<std::string, bool> m_fromMedian;
};
} // namespace

int run_With_Ratios(int argc, char** argv, std::span<const benchRatio> ratios)
{
    // Initialize takes the flags it knows out of argv, so what remains after the program name is
    // reported as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    // Colours only on a terminal, as the default reporter does.
    ratioReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                      : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.print(ratios);
    benchmark::Shutdown();
    return 0;
}
} // namespace bench_ratios
