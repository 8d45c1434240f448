// SMART and self-test capability answers from IDENTIFY words, the SMART
// capability byte, the informational-exceptions mode page and NVMe OACS.
#include <gtest/gtest.h>

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "smart_capability.h"

namespace
{
class SmartCapability : public testing::Test
{
protected:
    SmartCapability() : host(make_Test_Scratch_Dir()) {}

    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(drive->spec.kind == sim::DriveKind::Nvme ? "/dev/nvme0n1" : "/dev/sg0",
                                 device.get()),
                  STATUS_SUCCESS);
        return device;
    }

    static void set_Word(tDevice* device, size_t word, uint16_t value)
    {
        device->drive_info.IdentifyData.ata.Word[word] = value;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};
} // namespace

TEST_F(SmartCapability, AtaIdentifyWords)
{
    auto device = open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    struct row
    {
        uint16_t word84;
        uint16_t word85;
        uint16_t word87;
        bool enabled;
        bool errorLogging;
    } rows[] = {
        {0x4001, 0x0001, 0x4000, true, true},
        {0x4000, 0x0000, 0x4001, false, true},    // word 84 valid without the bit: 87 has it
        {0x4000, 0x0000, 0x4000, false, false},   // neither valid word has it
        {0xFFFF, 0xFFFF, 0x4001, false, true},    // FFFFh: neither word 85 nor 84 counts
        {0x0001, 0x0001, 0xC001, true, false},    // 84 lacks bit 14, 87 has bit 15
    };
    for (const row& r : rows)
    {
        set_Word(device.get(), 84, r.word84);
        set_Word(device.get(), 85, r.word85);
        set_Word(device.get(), 87, r.word87);
        EXPECT_EQ(is_SMART_Enabled(device.get()), r.enabled) << std::hex << r.word85;
        EXPECT_EQ(is_SMART_Error_Logging_Supported(device.get()), r.errorLogging) << std::hex << r.word84;
    }
    set_Word(device.get(), 206, 0x0001);
    EXPECT_TRUE(is_SCT_Command_Transport_Supported(device.get()));
    set_Word(device.get(), 206, 0xFFFF);
    EXPECT_FALSE(is_SCT_Command_Transport_Supported(device.get()));
}

TEST_F(SmartCapability, SelfTestsFromTheCapabilityByte)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.smartData = sim::smart_Data_Sector({}, 0x01 | 0x10 | 0x40);   // self-test and selective, no conveyance
    auto device = open(spec);
    set_Word(device.get(), 84, 0x4003);
    set_Word(device.get(), 85, 0x0001);
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
    EXPECT_TRUE(is_Selective_Self_Test_Supported(device.get()));
    EXPECT_FALSE(is_Conveyance_Self_Test_Supported(device.get()));

    drive->spec.smartData = sim::smart_Data_Sector({}, 0x20 | 0x10);   // bit 0 clear: nothing counts
    EXPECT_FALSE(is_Self_Test_Supported(device.get()));
    EXPECT_FALSE(is_Conveyance_Self_Test_Supported(device.get()));

    // Unreadable SMART data cannot refute the identify words; the other tests need it.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD0));
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
    EXPECT_FALSE(is_Selective_Self_Test_Supported(device.get()));
    set_Word(device.get(), 84, 0x4001);   // no self-test bit in either word
    set_Word(device.get(), 87, 0x4001);
    EXPECT_FALSE(is_Self_Test_Supported(device.get()));
    set_Word(device.get(), 87, 0x4003);   // word 87 has it
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
}

TEST_F(SmartCapability, PlainSimulatedDriveOffersEveryTest)
{
    // The SMART data every simulated SATA drive answers by default.
    auto device = open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    set_Word(device.get(), 84, 0x4003);
    set_Word(device.get(), 85, 0x0001);
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
    EXPECT_TRUE(is_Selective_Self_Test_Supported(device.get()));
    EXPECT_TRUE(is_Conveyance_Self_Test_Supported(device.get()));
}

TEST_F(SmartCapability, ScsiInformationalExceptionsAndSelfTestLog)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.modePages[0x1C00] = {0x1C, 0x0A, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0};   // MRIE 6
    auto device = open(spec);
    drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x5A));
    EXPECT_TRUE(is_SMART_Enabled(device.get()));
    drive->spec.modePages[0x1C00][3] = 0x00;
    EXPECT_FALSE(is_SMART_Enabled(device.get()));
    EXPECT_FALSE(is_Conveyance_Self_Test_Supported(device.get()));

    // A self-test results log page says the drive runs self-tests.
    EXPECT_FALSE(is_Self_Test_Supported(device.get()));
    drive->spec.scsiLogPages[0x1000] = sim::Bytes(404, 0);
    drive->spec.scsiLogPages[0x1000][0] = 0x10;
    drive->spec.scsiLogPages[0x1000][3] = 0x90;
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
}

TEST_F(SmartCapability, NvmeOacsAndLimitedPassthrough)
{
    auto device = open(sim::nvme_Drive("KORVANE ZP1000", "NV1TEST01", "NV01"));
    EXPECT_TRUE(is_SMART_Enabled(device.get()));
    EXPECT_FALSE(is_Selective_Self_Test_Supported(device.get()));
    EXPECT_FALSE(is_Conveyance_Self_Test_Supported(device.get()));
    device->drive_info.IdentifyData.nvme.ctrl.oacs = 0x0010;
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
    device->drive_info.passThroughHackSet.LIMPT = true;
    EXPECT_FALSE(is_Self_Test_Supported(device.get()));
    device->drive_info.passThroughHackSet.limitedCommands.deviceSelfTest = true;
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
    device->drive_info.IdentifyData.nvme.ctrl.oacs = 0;
    EXPECT_FALSE(is_Self_Test_Supported(device.get()));
}
