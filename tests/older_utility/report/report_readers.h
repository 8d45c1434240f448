// Runs read_report_outputs.py (Python's own readers) over one output file.
// The target defines REPORT_PYTHON and REPORT_READERS_SCRIPT.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace report_test
{
struct readerResult
{
    int status = -1;
    std::string output;
};

// The reader's output (stdout and stderr) and exit status; paths are
// absolute, so the test runs from any folder.
inline readerResult read_With_Python(const char *reader, const std::string &path)
{
    const std::string command = std::string("'") + REPORT_PYTHON + "' -I '" + REPORT_READERS_SCRIPT + "' " + reader +
                                " '" + path + "' 2>&1";
    readerResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return result;
    }
    char chunk[512];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    {
        result.output.append(chunk, got);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
} // namespace report_test
