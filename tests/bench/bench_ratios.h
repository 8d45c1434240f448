// Runs the benchmarks of one program and, after the usual console table,
// prints the ratios the work is judged by: the cost per item of one
// benchmark against that of another measured in the same run (CPU time per
// iteration; the median when repetitions are asked for).
#pragma once

#include <span>

namespace bench_ratios
{
struct benchRatio
{
    const char* what;        // printed before the value
    const char* numerator;   // benchmark name, e.g. "memcpy_Log/2046"
    double numeratorItems;   // its time is divided by this
    const char* denominator;
    double denominatorItems;
    const char* target;      // printed after the value
};

// Runs the benchmarks the command line selects; a ratio whose two runs were
// not both selected is left out.
int run_With_Ratios(int argc, char** argv, std::span<const benchRatio> ratios);
} // namespace bench_ratios
