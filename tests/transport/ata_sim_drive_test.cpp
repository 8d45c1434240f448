// The ATA command set against the simulated SATA drives, through the real
// SG issue path: identification, returned registers in every form the
// translator can give them, SMART data, log reads with the DMA-to-PIO
// fallback, SCT, and every failure the drive can be told to make.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ata_cmds.h"
#include "ata_block_checksum.h"
#include "ata_identify.h"
#include "ata_log_sct.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"

namespace
{
using sim::Bytes;

class AtaSimDrive : public testing::Test
{
  protected:
    AtaSimDrive() : host(make_Test_Scratch_Dir()) {}

    sim::SimDrive& add(sim::SimDriveSpec spec) { return host.add_Drive(std::move(spec)); }

    static sim::SimDriveSpec nas_Drive()
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.maxLba = 7814037167;
        spec.worldWideName = UINT64_C(0x5000C500A1B2C3D4);
        return spec;
    }

    // A record opened without commands, then identified as an ATA drive.
    std::unique_ptr<tDevice> open(const char* node, opStatus expected = STATUS_SUCCESS)
    {
        auto device = sim::new_Device_Record(0, OPEN_HANDLE_ONLY);
        EXPECT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
        device->deviceFlags = 0;
        EXPECT_EQ(fill_In_ATA_Drive_Info(device.get()), expected);
        return device;
    }

    static size_t count_Ata(const sim::SimDrive& drive, uint8_t command)
    {
        size_t n = 0;
        for (const sim::CommandRecord& r : drive.log)
        {
            n += r.protocol == sim::Protocol::Ata && r.opcode == command;
        }
        return n;
    }

    // IDENTIFY word changes after the image was built (checksum kept right).
    static void patch_Identify(sim::SimDrive& drive, size_t word, uint16_t value)
    {
        Bytes& id = drive.spec.identify;
        id[2 * word] = static_cast<uint8_t>(value);
        id[2 * word + 1] = static_cast<uint8_t>(value >> 8);
        (void)set_ATA_Checksum_Into_Data_Buffer(id.data(), 512);
    }

    sim::SimHost host;
};
} // namespace

TEST_F(AtaSimDrive, IdentifyFillsTheRecord)
{
    add(nas_Drive());
    auto device = open("/dev/sg0");
    const tDriveInfo& info = device->drive_info;
    EXPECT_EQ(info.driveType, ATA_DRIVE);
    EXPECT_STREQ(info.product_identification, "ZQ4000VN006-3CW101");
    EXPECT_STREQ(info.serialNumber, "ZA1TEST01");
    EXPECT_STREQ(info.product_revision, "SC60");
    EXPECT_EQ(info.worldWideName, UINT64_C(0x5000C500A1B2C3D4));
    // A drive on a SATA port is opened with the IDE/ATA interface: the identity is its own.
    EXPECT_EQ(info.interfaceType, IDE_INTERFACE);
    EXPECT_EQ(info.deviceMaxLBA, 7814037167u);
    EXPECT_EQ(info.deviceBlockSize, 512u);
    EXPECT_EQ(info.devicePhysicalBlockSize, 4096u);
    EXPECT_EQ(info.mediaType, MEDIA_HDD);
    const ataOptions& o = info.ata_Options;
    EXPECT_TRUE(o.fortyEightBitAddressSupported);
    EXPECT_TRUE(o.generalPurposeLoggingSupported);
    EXPECT_TRUE(o.nativeCommandQueuingSupported);
    EXPECT_FALSE(o.isParallelTransport);
    EXPECT_EQ(o.dmaMode, ATA_DMA_MODE_UDMA);
}

TEST_F(AtaSimDrive, IdentifyChecksumAndSolidState)
{
    sim::SimDriveSpec ssd = nas_Drive();
    ssd.model = "ZQ500VN001-2ZH1";
    ssd.rotationRate = 1;
    sim::SimDrive& drive = add(ssd);
    auto device = open("/dev/sg0");
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_SSD);

    uint8_t buffer[512] = {};
    EXPECT_EQ(ata_Identify(device.get(), buffer, sizeof(buffer)), STATUS_SUCCESS);
    drive.spec.identify[300] ^= 0x01;  // the checksum no longer adds up
    EXPECT_EQ(ata_Identify(device.get(), buffer, sizeof(buffer)), STATUS_WARN_INVALID_CHECKSUM);
    EXPECT_EQ(device->drive_info.IdentifyData.ata.rawData[300], drive.spec.identify[300]);
}

TEST_F(AtaSimDrive, ReturnedRegistersInEveryForm)
{
    sim::SimDriveSpec descriptor = nas_Drive();
    sim::SimDriveSpec fixed = nas_Drive();
    fixed.descriptorSense = false;
    sim::SimDriveSpec followUp = nas_Drive();
    followUp.emptyReturnedRegisters = true;
    followUp.returnResponseInformation = true;
    add(descriptor);
    add(fixed);
    sim::SimDrive& bridge = add(followUp);
    for (const char* node : {"/dev/sg0", "/dev/sg1", "/dev/sg2"})
    {
        auto device = open(node);
        opStatus status = ata_SMART_Return_Status(device.get());
        if (std::strcmp(node, "/dev/sg2") == 0)
        {
            // The bridge takes CK_COND but returns nothing: that is said, and learned.
            EXPECT_EQ(status, STATUS_WARNING_INCOMPLETE_RTFRS);
            EXPECT_TRUE(device->drive_info.passThroughHackSet.CHKE);
            EXPECT_TRUE(device->drive_info.passThroughHackSet.RS);
            status = ata_SMART_Return_Status(device.get());
        }
        EXPECT_EQ(status, STATUS_SUCCESS) << node;
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x50) << node;
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.lbaMid, 0x4F) << node;
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.lbaHi, 0xC2) << node;
    }
    EXPECT_EQ(count_Ata(bridge, 0xB0), 2u);
}

TEST_F(AtaSimDrive, SmartDataAndThresholds)
{
    sim::SimDrive& drive = add(nas_Drive());
    auto device = open("/dev/sg0");
    std::vector<uint8_t> data(512, 0xEE), thresholds(512, 0xEE);
    EXPECT_EQ(ata_SMART_Read_Data(device.get(), data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(data, drive.spec.smartData);
    EXPECT_EQ(ata_SMART_Read_Thresholds(device.get(), thresholds.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(thresholds, drive.spec.smartThresholds);

    drive.spec.smartData[10] ^= 0xFF;
    EXPECT_EQ(ata_SMART_Read_Data(device.get(), data.data(), 512), STATUS_WARN_INVALID_CHECKSUM);
    EXPECT_EQ(data, drive.spec.smartData);  // the data is handed over all the same
}

TEST_F(AtaSimDrive, LogReadFallsBackFromDmaToPioAndRemembersIt)
{
    sim::SimDriveSpec spec = nas_Drive();
    Bytes log(2 * 512);
    for (size_t i = 0; i < log.size(); ++i)
    {
        log[i] = static_cast<uint8_t>(i / 3);
    }
    spec.ataLogs[0xA2] = log;
    sim::SimDrive& drive = add(spec);
    patch_Identify(drive, 119, 0x4008);  // READ LOG DMA EXT supported
    patch_Identify(drive, 120, 0x4008);
    auto device = open("/dev/sg0");
    ASSERT_TRUE(device->drive_info.ata_Options.readLogWriteLogDMASupported);
    EXPECT_GT(count_Ata(drive, 0x47), 0u);  // the identification read its logs in DMA
    drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Ata(0x47));  // from now on the adapter refuses it

    Bytes page(1024, 0);
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0xA2, 0, page.data(), 1024, 0), STATUS_SUCCESS);
    EXPECT_EQ(page, log);
    EXPECT_FALSE(device->drive_info.ata_Options.readLogWriteLogDMASupported);
    const size_t dmaTries = count_Ata(drive, 0x47);

    std::fill(page.begin(), page.end(), 0);
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0xA2, 1, page.data(), 512, 0), STATUS_SUCCESS);
    EXPECT_TRUE(std::equal(page.begin(), page.begin() + 512, log.begin() + 512));
    EXPECT_EQ(count_Ata(drive, 0x47), dmaTries);  // no further DMA attempt

    // A log the drive does not have is its answer, not a fallback.
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0xA1, 0, page.data(), 512, 0), STATUS_ABORTED);
}

TEST_F(AtaSimDrive, SctStatusAndErrorRecoveryControl)
{
    sim::SimDriveSpec spec = nas_Drive();
    Bytes status(512, 0);
    status[0] = 0x03;   // format version
    status[200] = 0x2A; // current temperature, 42 C
    spec.ataLogs[0xE0] = status;
    sim::SimDrive& drive = add(spec);
    auto device = open("/dev/sg0");

    Bytes page(512, 0xEE);
    EXPECT_EQ(send_ATA_SCT_Status(device.get(), page.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(page, status);

    uint16_t value = 0;
    EXPECT_EQ(send_ATA_SCT_Error_Recovery_Control(device.get(), 1, 1, nullptr, 70), STATUS_SUCCESS);
    EXPECT_EQ(send_ATA_SCT_Error_Recovery_Control(device.get(), 2, 1, &value, 0), STATUS_SUCCESS);
    EXPECT_EQ(value, 70);
    EXPECT_EQ(drive.sctSettings[0x00030001], 70);

    // Through SMART READ LOG when the adapter needs that.
    device->drive_info.passThroughHackSet.SCTSM = true;
    std::fill(page.begin(), page.end(), 0);
    EXPECT_EQ(send_ATA_SCT_Status(device.get(), page.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(page, status);
    EXPECT_EQ(drive.log.back().opcode, 0xB0);
}

TEST_F(AtaSimDrive, EveryFailureModeGivesItsStatus)
{
    struct Case
    {
        const char* name;
        sim::FaultRule rule;
        opStatus expected;
    };
    const Case cases[] = {
        {"medium error sense", sim::sense_Fault(0x03, 0x11, 0x00), STATUS_FAILURE},
        {"illegal request sense", sim::sense_Fault(0x05, 0x20, 0x00), STATUS_NOT_SUPPORTED},
        {"timeout", sim::timeout_Fault(), STATUS_COMMAND_TIMEOUT},
        {"short transfer", sim::short_Transfer_Fault(100), STATUS_COMMAND_FAILURE},
        {"ioctl error", sim::ioctl_Error_Fault(EIO), STATUS_OS_PASSTHROUGH_FAILURE},
        {"ATA abort", sim::ata_Error_Fault(0x51, 0x04), STATUS_ABORTED},
        {"ATA uncorrectable", sim::ata_Error_Fault(0x51, 0x40), STATUS_FAILURE},
        {"ATA device fault", sim::ata_Error_Fault(0x71, 0x00), STATUS_FAILURE},
        {"host status", sim::transport_Fault(0x07, 0x00), STATUS_OS_PASSTHROUGH_FAILURE},
    };
    for (const Case& c : cases)
    {
        sim::SimDrive& drive = add(nas_Drive());
        const std::string node = "/dev/sg" + std::to_string(host.drives().size() - 1);
        auto device = open(node.c_str());
        sim::FaultRule rule = c.rule;
        drive.add_Fault(rule.on_Ata(0xB0, 0xD0));
        Bytes data(512, 0);
        EXPECT_EQ(ata_SMART_Read_Data(device.get(), data.data(), 512), c.expected) << c.name;
        // the drive still answers the next command
        EXPECT_EQ(ata_SMART_Read_Thresholds(device.get(), data.data(), 512), STATUS_SUCCESS) << c.name;
    }

    // IDENTIFY: a refusal of the pass-through means no ATA device (1); a
    // drive or link error is retried once, then fails (3) - it tells nothing
    // of the kind of device.
    const struct
    {
        const char* name;
        sim::FaultRule rule;
        opStatus expected;
        size_t identifies;
    } identifyCases[] = {
        {"refused", sim::sense_Fault(0x05, 0x20, 0x00), STATUS_FAILURE, 2},   // 16-byte CDB, then 12-byte
        {"link error", sim::ioctl_Error_Fault(EIO), STATUS_COMMAND_FAILURE, 2},
        {"medium error", sim::sense_Fault(0x03, 0x11, 0x00), STATUS_COMMAND_FAILURE, 2},
        {"aborted", sim::ata_Error_Fault(0x51, 0x04), STATUS_COMMAND_FAILURE, 2},
        {"timeout", sim::timeout_Fault(), STATUS_COMMAND_FAILURE, 2},
        {"one medium error", sim::sense_Fault(0x03, 0x11, 0x00).times(1), STATUS_SUCCESS, 2},
    };
    for (const auto& c : identifyCases)
    {
        sim::SimDrive& failing = add(nas_Drive());
        failing.add_Fault(sim::FaultRule(c.rule).on_Ata(0xEC));
        const std::string node = "/dev/sg" + std::to_string(host.drives().size() - 1);
        failing.log.clear();
        open(node.c_str(), c.expected);
        EXPECT_EQ(count_Ata(failing, 0xEC), c.identifies) << c.name;
    }
}
