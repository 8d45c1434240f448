// Feeds arbitrary command lines to orvik's option reading: no input may crash
// it or reach the constraint handler. The input is split into words at NUL
// bytes; its first byte chooses strict option order (POSIXLY_CORRECT).
#include "orvik_command_line.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host_seams.h"

namespace
{
bool g_strictOrder = false;

const char* fuzz_Environment(const char* name)
{
    return (g_strictOrder && std::string_view(name) == "POSIXLY_CORRECT") ? "1" : nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        // The texts the options print are not what is tested here.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)quiet;
    if (size == 0)
    {
        return 0;
    }
    g_strictOrder = (data[0] & 1) != 0;
    tHostServices services = real_Host_Services();
    services.getEnv = fuzz_Environment;
    set_Host_Services(&services);

    std::vector<std::string> words {"orvik"};
    std::string word;
    for (size_t i = 1; i < size && words.size() < 64; ++i)
    {
        if (data[i] == 0)
        {
            words.push_back(word);
            word.clear();
        }
        else
        {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
    {
        argv.push_back(w.c_str());
    }
    commandLine line;
    (void)parse_Utility_Options(static_cast<int>(argv.size()), argv.data(), line);
    set_Host_Services(nullptr);
    return 0;
}
