// SMART and self-test capability answers from IDENTIFY words, the SMART
// capability byte, the informational-exceptions mode page and NVMe OACS.
#include <gtest/gtest.h>

#include "informational_exceptions.h"
#include "linux_device_open.h"
#include "scsi_cmds.h"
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

// The control page 1Ch is taken only when it came back whole as page 1Ch:
// it is what a later MODE SELECT is built from. Cut at the mode parameter
// header, one byte short of the page header, one byte short of the report
// count, or answered by another page: no control record, so nothing to send.
TEST_F(SmartCapability, InformationalExceptionsControlOnlyFromAWholePage)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    // Every field distinct: PERF, EWASC, MRIE 4, interval 01020304h, count 05060708h.
    spec.modePages[0x1C00] = {0x1C, 0x0A, 0x90, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    spec.scsiLogPages[0x2F00] = {0x2F, 0x00, 0x00, 0x08, 0x00, 0x00, 0x03, 0x04, 0x5D, 0x10, 41, 0};
    auto device = open(spec);
    informationalExceptionsControl control{};
    informationalExceptionsLog log{};
    ASSERT_EQ(get_SCSI_Informational_Exceptions_Info(device.get(), MPC_CURRENT_VALUES, &control, &log),
              STATUS_SUCCESS);
    ASSERT_TRUE(control.isValid);
    EXPECT_TRUE(control.perf);
    EXPECT_FALSE(control.ebf);
    EXPECT_TRUE(control.ewasc);
    EXPECT_EQ(control.mrie, 4);
    EXPECT_EQ(control.intervalTimer, 0x01020304u);
    EXPECT_EQ(control.reportCount, 0x05060708u);
    ASSERT_TRUE(log.isValid);
    EXPECT_EQ(log.additionalSenseCode, 0x5D);
    EXPECT_EQ(log.additionalSenseCodeQualifier, 0x10);
    EXPECT_EQ(log.mostRecentTemperatureReading, 41);

    // MODE SENSE (10): 8-byte header (no block descriptors), then the 12-byte page.
    for (const uint32_t moved : {7u, 9u, 8u + 11u})
    {
        SCOPED_TRACE(moved);
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(0x5A).times(1));
        control = {};
        EXPECT_NE(get_SCSI_Informational_Exceptions_Info(device.get(), MPC_CURRENT_VALUES, &control, nullptr),
                  STATUS_SUCCESS);
        EXPECT_FALSE(control.isValid);
    }
    // The log cut one byte short of the ASCQ, or its header only: no log
    // record. Cut one byte short of the temperature: the record, without a
    // reading.
    for (const uint32_t moved : {4u, 9u, 10u})
    {
        SCOPED_TRACE(moved);
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Log_Sense(0x2F, 0).times(1));
        log = {};
        control = {};
        EXPECT_EQ(get_SCSI_Informational_Exceptions_Info(device.get(), MPC_CURRENT_VALUES, &control, &log),
                  STATUS_SUCCESS);
        EXPECT_EQ(log.isValid, moved == 10);
        EXPECT_EQ(log.additionalSenseCodeQualifier, moved == 10 ? 0x10 : 0);
        EXPECT_EQ(log.mostRecentTemperatureReading, 0);
        EXPECT_TRUE(control.isValid);
    }
    // Another page in the answer is no page 1Ch.
    drive->spec.modePages[0x1C00][0] = 0x1D;
    control = {};
    EXPECT_EQ(get_SCSI_Informational_Exceptions_Info(device.get(), MPC_CURRENT_VALUES, &control, nullptr),
              STATUS_SUCCESS);
    EXPECT_FALSE(control.isValid);
}

// Self-tests are supported when the self-test results page answers as
// itself: a header cut short or another page code is no such page.
TEST_F(SmartCapability, ScsiSelfTestPageMustAnswerAsItself)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.scsiLogPages[0x1000] = sim::Bytes(404, 0);
    spec.scsiLogPages[0x1000][0] = 0x10;
    spec.scsiLogPages[0x1000][3] = 0x90;
    auto device = open(spec);
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
    drive->add_Fault(sim::short_Transfer_Fault(3).on_Log_Sense(0x10, 0).times(1));
    EXPECT_FALSE(is_Self_Test_Supported(device.get()));
    drive->spec.scsiLogPages[0x1000][0] = 0x11;
    EXPECT_FALSE(is_Self_Test_Supported(device.get()));
    drive->spec.scsiLogPages[0x1000][0] = 0xD0;   // DS and SPF set, subpage 0: still page 10h
    EXPECT_TRUE(is_Self_Test_Supported(device.get()));
}
