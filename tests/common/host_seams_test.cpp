#include "host_seams.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(HostSeams, RootPrefixIsPrependedWithoutDoubleSlash)
{
    set_Host_Root_Prefix("/fixtures/host/");
    EXPECT_EQ(host_Path("/etc/os-release"), "/fixtures/host/etc/os-release");
    set_Host_Root_Prefix("");
    EXPECT_EQ(host_Path("/etc/os-release"), "/etc/os-release");
}

TEST(HostSeams, ReplacedServicesAreUsedUntilRestored)
{
    tHostServices fake = real_Host_Services();
    fake.getEuid = [] { return static_cast<uid_t>(1000); };
    set_Host_Services(&fake);
    EXPECT_EQ(host_Services().getEuid(), 1000u);
    set_Host_Services(nullptr);
    EXPECT_EQ(host_Services().getEuid(), geteuid());
}
