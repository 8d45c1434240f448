// bellacrin_qovr run in this process, with a fixed wall clock, and its output.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct qovrRun
{
    int status = -1;
    std::string out;
    std::string err;   // standard error
};

// Wall clock of every run: Wed Mar 15 12:00:00 2023 UTC.
inline constexpr long QOVR_TEST_CLOCK = 1678881600;

qovrRun run_Qovr(const std::vector<std::string>& arguments);

// A whole file, byte for byte ("" when it cannot be read).
std::string qovr_Read_File(const std::string& path);

// A whole file of the golden folder.
std::string qovr_Golden(const std::string& name);

// The banner as the fixed clock shows it.
std::string qovr_Banner();
