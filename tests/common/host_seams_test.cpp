/*
 * Checks the two replaceable links to the host: the prefix put before absolute paths and the table
 * of service functions. Both stay in force until reset, so each test ends its change with an empty
 * prefix or a null table.
 */
#include "host_seams.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

TEST(HostSeams, RootPrefixIsPrependedWithoutDoubleSlash)
{
    set_Host_Root_Prefix("/fixtures/host/");
    EXPECT_EQ(host_Path("/etc/os-release"), "/fixtures/host/etc/os-release");
    set_Host_Root_Prefix("");
    EXPECT_EQ(host_Path("/etc/os-release"), "/etc/os-release");
}

TEST(HostSeams, ReplacedServicesAreUsedUntilRestored)
{
    // The table is installed by pointer, so fake must stay alive until the null call below.
    tHostServices fake = real_Host_Services();
    fake.getEuid = [] { return static_cast<uid_t>(1000); };
    set_Host_Services(&fake);
    EXPECT_EQ(host_Services().getEuid(), 1000u);
    set_Host_Services(nullptr);
    EXPECT_EQ(host_Services().getEuid(), geteuid());
}

TEST(HostSeams, FixtureTreeIsReadThroughThePrefix)
{
    const std::string root = make_Test_Scratch_Dir();
    // Stops before an empty root could direct the writes below to the real /etc.
    ASSERT_FALSE(root.empty());
    std::filesystem::create_directories(root + "/etc");
    std::ofstream(root + "/etc/os-release") << "ID=fixture\n";
    set_Host_Root_Prefix(root);
    std::ifstream in(host_Path("/etc/os-release"));
    std::string line;
    std::getline(in, line);
    set_Host_Root_Prefix("");
    EXPECT_EQ(line, "ID=fixture");
}
