// Test support shared by the rules checked over drawn seeds: the programs a
// drawn drive or log is run through, and the numbers a long run takes from
// the environment.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>

namespace seed_runs
{
enum class eProgram
{
    orvik,
    qovr,
};

inline const char* program_Name(eProgram program) { return program == eProgram::orvik ? "orvik" : "bellacrin_qovr"; }

inline void PrintTo(eProgram program, std::ostream* out) { *out << program_Name(program); }

// The number in the environment variable (decimal, or hexadecimal after
// 0x), or the fallback when it is not set or empty.
inline uint64_t environment_Number(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] == '\0')
    {
        return fallback;
    }
    return std::strtoull(text, nullptr, 0);
}

// A batch of the fast seeds the suite runs side by side: the program and the
// batch's index, named "orvik_3" or "qovr_3".
using programBatch = std::tuple<eProgram, uint64_t>;
template <typename ParamInfo> std::string batch_Name(const ParamInfo& run)
{
    return std::string(std::get<0>(run.param) == eProgram::orvik ? "orvik" : "qovr") + "_" +
           std::to_string(std::get<1>(run.param));
}
} // namespace seed_runs
