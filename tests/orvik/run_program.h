// Runs a program as a child process and collects what it writes.
#pragma once

#include <string>
#include <vector>

struct programResult
{
    int exitStatus = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

struct programEnvironment
{
    std::vector<std::string> set;    // "NAME=value" entries added or replaced
    std::vector<std::string> unset;  // names removed
    int userId = -1;                 // run as this user and group id (needs root), -1 as the caller
    std::string standardOutput;      // a file standard output is written to instead of collected
};

// Runs path with the arguments (argv[0] is path itself) and the caller's
// environment changed as given, with standard input from /dev/null.
programResult run_Program(const std::string& path, const std::vector<std::string>& arguments,
                          const programEnvironment& environment = {});
