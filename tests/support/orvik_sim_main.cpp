// orvik on a simulated host, for tests: the program's own entry with the
// drives, sysfs and mounts of the fixture folder that ORVIK_SIM_FIXTURE names.
// The simulated /dev, /sys and /etc tree is built in ORVIK_SIM_ROOT (or in a
// folder of its own under the test scratch area). Run by a user other than
// root, the program sees the rights of a run through sudo by that user, unless
// ORVIK_SIM_REAL_PRIVILEGES is set (non-empty): then it keeps the user's own.
// Nothing of this reaches the shipped orvik, which never reads these variables.
#include "orvik_main.h"
#include "sim_host_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
constexpr int SIMULATION_SETUP_FAILED = 125;

std::string simulated_Root()
{
    if (const char* root = std::getenv("ORVIK_SIM_ROOT"); root != nullptr && root[0] != '\0')
    {
        return root;
    }
    return std::string(TESSALY_TEST_SCRATCH) + "/orvik_sim/" + std::to_string(getpid());
}
} // namespace

int main(int argc, char* argv[])
{
    const char* fixture = std::getenv("ORVIK_SIM_FIXTURE");
    if (fixture == nullptr || fixture[0] == '\0')
    {
        fprintf(stderr, "orvik_sim: ORVIK_SIM_FIXTURE names no fixture folder\n");
        return SIMULATION_SETUP_FAILED;
    }
    const std::string root = simulated_Root();
    std::error_code error;
    std::filesystem::remove_all(root, error);
    std::filesystem::create_directories(root, error);
    if (error)
    {
        fprintf(stderr, "orvik_sim: cannot make %s: %s\n", root.c_str(), error.message().c_str());
        return SIMULATION_SETUP_FAILED;
    }
    sim::SimHost host(root);
    if (const char* real = std::getenv("ORVIK_SIM_REAL_PRIVILEGES"); real != nullptr && real[0] != '\0')
    {
        host.use_Real_Privileges();
    }
    std::string why;
    if (!sim::load_Host_Fixture(host, fixture, &why))
    {
        fprintf(stderr, "orvik_sim: %s\n", why.c_str());
        return SIMULATION_SETUP_FAILED;
    }
    return orvik_Main(argc, argv);
}
