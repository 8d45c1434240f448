// orvik's own entry run in the test's process, its standard output kept.
#pragma once

#include "orvik_exit_codes.h"
#include "orvik_main.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Builds a main-style argument array, calls orvik_Main directly and returns its exit code with the
// captured standard output; the braced-list overloads forward to the vector one.
struct tRun
{
    eUtilityExitCode status{-1};
    std::string out;
};

// orvik with these arguments (argv[0] is "orvik").
inline tRun run_Orvik(const std::vector<std::string>& arguments)
{
    std::vector<std::string> texts = {"orvik"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // By reference, since the pointers must aim into texts, which must not change until the call
    // returns.
    for (std::string& text : texts)
    {
        argv.push_back(text.data());
    }
    // Terminates argv without being counted: {"--plba"} gives argc 2.
    argv.push_back(nullptr);
    tRun run;
    testing::internal::CaptureStdout();
    run.status = eUtilityExitCode{orvik_Main(static_cast<int>(texts.size()), argv.data())};
    run.out = testing::internal::GetCapturedStdout();
    return run;
}

inline tRun run_Orvik(std::initializer_list<std::string> arguments)
{
    return run_Orvik(std::vector<std::string>(arguments));
}

// Braced string literals match this overload exactly, ahead of the std::string one.
inline tRun run_Orvik(std::initializer_list<const char*> arguments)
{
    return run_Orvik(std::vector<std::string>(arguments.begin(), arguments.end()));
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
