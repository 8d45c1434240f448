// Simulated hosts described by fixture folders.
#include "sim_host_fixture.h"

#include "device_scan.h"
#include "linux_device_open.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace
{
// Checks the text descriptions from which simulated hosts are built, from single fault rules up to
// whole folders. A folder's host.txt is loaded into a host, and the tests then read the resulting
// drive specs, or run the real scan and open code against the simulated nodes. One test loads a
// stored folder found under this path; the others write their own into a scratch directory, where
// the files must exist before the load.
const std::string fixtures = std::string(TESSALY_SOURCE_DIR) + "/tests/support/fixtures/hosts";

TEST(FaultRuleText, ParsesActionsAndScopes)
{
    sim::FaultRule rule;
    // After the scope come opcode 2Fh and feature 0; "after 1" lands in skip and "times 2" in
    // count. Sense numbers are hexadecimal, so 11 is 0x11.
    ASSERT_TRUE(sim::parse_Fault_Rule("sense 3 11 0 on ata 2F 0 after 1 times 2", &rule));
    EXPECT_EQ(rule.action, sim::FaultRule::Action::Sense);
    EXPECT_EQ(rule.senseKey, 3);
    EXPECT_EQ(rule.asc, 0x11);
    EXPECT_EQ(rule.protocol, sim::Protocol::Ata);
    EXPECT_EQ(rule.opcode, 0x2F);
    EXPECT_EQ(rule.feature, 0);
    EXPECT_EQ(rule.skip, 1U);
    EXPECT_EQ(rule.count, 2);
    ASSERT_TRUE(sim::parse_Fault_Rule("nvme_status 1 9 dnr on nvme_admin 2", &rule));
    // Status type 1 goes to bits 8 and up, code 09h to the low byte, and dnr adds 4000h: 0x4000 +
    // 0x0100 + 0x09 = 0x4109.
    EXPECT_EQ(rule.nvmeStatus, 0x4109);
    ASSERT_TRUE(sim::parse_Fault_Rule("busy", &rule));
    // With no scope in the text, busy gets the Reset protocol by default.
    EXPECT_EQ(rule.protocol, sim::Protocol::Reset);
    ASSERT_TRUE(sim::parse_Fault_Rule("ioctl_error 5 on open", &rule));
    EXPECT_EQ(rule.error, 5);
    ASSERT_TRUE(sim::parse_Fault_Rule("transport 7 0", &rule));
    EXPECT_EQ(rule.hostStatus, 7);
    // These cover empty text, missing or surplus numbers, unknown words, and 300h, which is too
    // large for a byte.
    for (const char* bad : {"", "sense 3 11", "explode", "timeout on disk", "short x", "sense 3 11 0 times",
                            "sense 3 11 0 on ata 2F 0 1", "sense 300 0 0"})
    {
        EXPECT_FALSE(sim::parse_Fault_Rule(bad, &rule)) << bad;
    }
}

TEST(HostFixture, NasMixScansOnlyTheNasLine)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    std::string error;
    ASSERT_TRUE(sim::load_Host_Fixture(host, fixtures + "/nas_mix", &error)) << error;
    ASSERT_EQ(host.drives().size(), 5U);
    EXPECT_EQ(host.drives()[1]->spec.rotationRate, 1);
    EXPECT_EQ(host.drives()[3]->spec.rotationRate, 1);   // NVMe keeps its kind's defaults
    testing::internal::CaptureStdout();
    scan_And_Print_Devs(scan_flag::NAS_LINE_ONLY, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // An INQUIRY product field holds 16 characters, so only that much of the longer model name is
    // searched for.
    EXPECT_NE(printed.find("ZQ4000VN006-3CW1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ZQ500VN001-2ZH1"), std::string::npos);
    // The trailing space matters: the printed text must end after SASTEST0, and SASTEST01 would
    // not match.
    EXPECT_NE(printed.find("SASTEST0 "), std::string::npos);
    // Here npos is the wanted result: the NVMe and USB drives must be absent from the output.
    EXPECT_EQ(printed.find("NVTEST0001"), std::string::npos);
    EXPECT_EQ(printed.find("USBTEST01"), std::string::npos);

    auto device = sim::new_Device_Record();
    ASSERT_EQ(get_Lin_Device("/dev/sg2", device.get()), STATUS_SUCCESS);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.ATA28);   // the virtio adapter's row
    EXPECT_EQ(close_Device_Handle(device.get()), STATUS_SUCCESS);
}

TEST(HostFixture, BadDescriptionsNameTheLine)
{
    const std::string folder = make_Test_Scratch_Dir();
    // The host's root is a subfolder, which keeps its tree apart from the host.txt rewritten
    // beside it.
    sim::SimHost host(folder + "/root");
    std::string error;
    EXPECT_FALSE(sim::load_Host_Fixture(host, folder + "/missing", &error));
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[drive]\nkind = floppy\n", "host.txt:2: unknown kind"},
        {"[drive]\ncolour = red\n", "host.txt:2: unknown key colour"},
        {"[drive]\nidentify = none.bin\n", "host.txt:2: cannot read none.bin"},
        {"[disk]\n", "host.txt:1: unknown section [disk]"},
        {"[drive]\nmax_lba = lots\n", "host.txt:2: bad number"},
        {"[drive]\nfault = sense 3\n", "host.txt:2: bad fault rule"},
    };
    for (const Case& c : cases)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the load reads it; opening it again truncates the previous case.
        std::ofstream(folder + "/host.txt") << c.text;
        EXPECT_FALSE(sim::load_Host_Fixture(host, folder, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Page images keyed with and without a subpage: the short key is subpage 00h.
TEST(HostFixture, PageKeysWithAndWithoutASubpage)
{
    const std::string folder = make_Test_Scratch_Dir();
    sim::SimHost host(folder + "/root");
    std::ofstream(folder + "/a.bin") << "A";
    std::ofstream(folder + "/b.bin") << "B";
    std::ofstream(folder + "/host.txt") << "[drive]\nkind = sas\nscsi_log.0E = a.bin\nscsi_log.15.01 = b.bin\n"
                                           "mode_page.1A = a.bin\nmode_page.1A.01 = b.bin\n";
    std::string error;
    ASSERT_TRUE(sim::load_Host_Fixture(host, folder, &error)) << error;
    ASSERT_EQ(host.drives().size(), 1U);
    const sim::SimDriveSpec& spec = host.drives()[0]->spec;
    // Keys are page << 8 | subpage: "15.01" gives 0x1501, and "0E" alone gives 0x0E00.
    const std::map<uint16_t, sim::Bytes> logs = {{0x0E00, {'A'}}, {0x1501, {'B'}}};
    const std::map<uint16_t, sim::Bytes> modes = {{0x1A00, {'A'}}, {0x1A01, {'B'}}};
    for (const auto& [key, bytes] : logs)
    {
        // The count must be asserted first, because at() throws on a missing key.
        ASSERT_EQ(spec.scsiLogPages.count(key), 1U) << std::hex << key;
        EXPECT_EQ(spec.scsiLogPages.at(key), bytes) << std::hex << key;
    }
    for (const auto& [key, bytes] : modes)
    {
        ASSERT_EQ(spec.modePages.count(key), 1U) << std::hex << key;
        EXPECT_EQ(spec.modePages.at(key), bytes) << std::hex << key;
    }
}
} // namespace
