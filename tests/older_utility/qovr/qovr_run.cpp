/*
 * Runs the utility's main function inside the test process and returns its exit code with both
 * output streams. run_Qovr lends it a copy of the current host services with the clock held still,
 * and puts the earlier ones back afterwards. The file readers supply the expected texts that tests
 * compare with that output.
 */
#include "qovr_run.h"

#include "qovr_main.h"

#include "host_seams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
time_t fixed_Clock()
{
    return static_cast<time_t>(QOVR_TEST_CLOCK);
}
} // namespace

qovrRun run_Qovr(const std::vector<std::string>& arguments)
{
    // ctime prints local time: the golden texts are in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    // The services in use (a simulated host's, when one lives) with a fixed clock.
    const tHostServices* previous = &host_Services();
    tHostServices services = *previous;
    services.wallClock = fixed_Clock;
    set_Host_Services(&services);

    std::vector<std::string> texts = {"bellacrin_qovr"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // The pointers are taken only once texts is complete, as a growing vector could move its
    // strings. The closing null is not counted: {"-V"} gives argc 2.
    std::vector<char*> argv;
    for (std::string& text : texts)
    {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    qovrRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = bellacrin_Qovr_Main(static_cast<int>(texts.size()), argv.data());
    run.err = testing::internal::GetCapturedStderr();
    run.out = testing::internal::GetCapturedStdout();
    set_Host_Services(previous);
    return run;
}

std::string qovr_Read_File(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string qovr_Golden(const std::string& name)
{
    const std::string path = std::string(TESSALY_SOURCE_DIR) + "/tests/older_utility/qovr/golden/" + name;
    EXPECT_TRUE(std::ifstream(path).good()) << name;
    return qovr_Read_File(path);
}

std::string qovr_Banner()
{
    return qovr_Golden("banner.txt");
}
