// The vendor identify command: its registers, the page it returns, and the
// drives it is refused for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "vandrelisk_ident_cmd.h"

namespace
{
// Holds one simulated host and points drive at the drive opened last, so a test can read back from
// drive->log what the command under test really sent.
class VendorIdentify : public testing::Test
{
protected:
    VendorIdentify() : host(make_Test_Scratch_Dir()) {}

    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        auto device = sim::new_Device_Record(0);
        // The node name comes from drive->spec because spec was given away by std::move and its
        // contents can no longer be relied on.
        EXPECT_EQ(get_Lin_Device(("/dev/" + drive->spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        // Opening the device may itself send commands; dropping them here lets the tests count
        // only their own.
        drive->log.clear();
        return device;
    }

    std::vector<sim::CommandRecord> ata_Commands() const
    {
        std::vector<sim::CommandRecord> commands;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata)
            {
                commands.push_back(r);
            }
        }
        return commands;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};
} // namespace

TEST_F(VendorIdentify, PageNineHoldsTheManufactureDate)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page("2047");
    auto device = open(spec);
    uint8_t page[512] = {};
    ASSERT_EQ(korvane_ATA_Identify(device.get(), 9, page), STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page) + 208, 8), "2047    ");
    // This copy is taken before the later calls, so the count of one covers just the successful
    // read.
    const auto commands = ata_Commands();
    ASSERT_EQ(commands.size(), 1u);
    // Registers: command, feature, count, LBA low/mid/high, device.
    const sim::Bytes& registers = commands[0].bytes;
    ASSERT_GE(registers.size(), 7u);
    EXPECT_EQ(registers[0], 0xEC);
    EXPECT_EQ(registers[1], 9);
    EXPECT_EQ(registers[2], 1);
    EXPECT_EQ(registers[3], 0xDB);
    EXPECT_EQ(registers[4], 0x97);
    EXPECT_EQ(registers[5], 0x20);
    // Only the upper four bits are compared; the lower four may hold anything.
    EXPECT_EQ(registers[6] & 0xF0, 0xA0);

    // A page the drive does not have: the command's failure.
    EXPECT_NE(korvane_ATA_Identify(device.get(), 3, page), STATUS_SUCCESS);
    EXPECT_EQ(korvane_ATA_Identify(device.get(), 9, nullptr), STATUS_BAD_PARAMETER);
}

TEST_F(VendorIdentify, OnlyTheMakersOwnDrives)
{
    auto device = open(sim::sata_Drive("OTHERCO HD4000", "OT1TEST01", "A001"));
    uint8_t page[512] = {};
    EXPECT_EQ(korvane_ATA_Identify(device.get(), 9, page), STATUS_NOT_SUPPORTED);
    // The same null buffer gives STATUS_BAD_PARAMETER on a supported drive, so the drive check has
    // to come before the pointer check.
    EXPECT_EQ(korvane_ATA_Identify(device.get(), 9, nullptr), STATUS_NOT_SUPPORTED);
    // The refusal must be decided without sending the drive a command.
    EXPECT_TRUE(drive->log.empty());
}
