// The ATA gather against simulated SATA drives: which logs it reads, what it
// takes from each, and what it leaves alone when a step cannot run.
#include "drive_info.h"

#include "ata_command_codes.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class AtaGather : public testing::Test
{
protected:
    AtaGather() : host(make_Test_Scratch_Dir()) {}
    ~AtaGather() override
    {
        if (device)
        {
            (void)close_Device_Handle(device.get());
        }
    }

    // Opens the drive and gathers; the drive's command log starts after the open.
    driveInformationSAS_SATA gather(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        device = sim::new_Device_Record();
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        drive->log.clear();
        driveInformationSAS_SATA info{};
        EXPECT_EQ(get_ATA_Drive_Information(device.get(), &info), STATUS_SUCCESS);
        return info;
    }

    bool has_Feature(const driveInformationSAS_SATA& info, const std::string& name) const
    {
        return std::find(info.featuresSupported, info.featuresSupported + info.numberOfFeaturesSupported, name) !=
               info.featuresSupported + info.numberOfFeaturesSupported;
    }

    // ATA commands the drive received with this command code (and feature).
    size_t ata_Commands(uint8_t command, int feature = -1) const
    {
        return static_cast<size_t>(std::count_if(drive->log.begin(), drive->log.end(), [&](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Ata && r.opcode == command && (feature < 0 || r.bytes[1] == feature);
        }));
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};

} // namespace

TEST_F(AtaGather, NasHardDriveFromItsLogs)
{
    const driveInformationSAS_SATA info = gather(sim::nas_Sata_Hdd());
    EXPECT_STREQ(info.modelNumber, "ZQ4000VN006-3CW101");
    EXPECT_EQ(info.maxLBA, 7814037167U);
    EXPECT_EQ(info.nativeMaxLBA, 7814037167U);
    // Device statistics.
    EXPECT_TRUE(info.powerOnMinutesValid);
    EXPECT_EQ(info.powerOnMinutes, 12345U * 60);
    EXPECT_EQ(info.totalLBAsWritten, 7000000000U);
    EXPECT_EQ(info.totalBytesRead, 9500000000ULL * 512);
    EXPECT_EQ(info.temperatureData.currentTemperature, 36);
    EXPECT_EQ(info.temperatureData.highestTemperature, 47);
    EXPECT_EQ(info.temperatureData.lowestTemperature, 18);
    // IDENTIFY DEVICE data log: cache size and deferred download.
    EXPECT_EQ(info.cacheSize, 256U * 1024 * 1024);
    EXPECT_TRUE(info.fwdlSupport.deferredSupported);
    // Extended self-test log.
    EXPECT_TRUE(info.dstInfo.dstInfoValid);
    EXPECT_EQ(info.dstInfo.testCode, 0x02);
    EXPECT_EQ(info.dstInfo.testStatus, 0x0);
    EXPECT_EQ(info.dstInfo.testPowerOnHours, 12000U);
    EXPECT_EQ(info.dstInfo.failingLBA, UINT64_MAX);
    // FARM: the log's signature and the date of manufacture.
    EXPECT_TRUE(has_Feature(info, "Field Accessible Reliability Metrics (FARM)"));
    EXPECT_TRUE(info.dateOfManufactureValid);
    EXPECT_EQ(info.manufactureWeek, 7);
    EXPECT_EQ(info.manufactureYear, 2023);
    // SCT status settled the ATA_SMART_CMD status: no ATA_SMART_CMD RETURN STATUS was sent.
    EXPECT_EQ(info.smartStatus, 0);
    EXPECT_EQ(ata_Commands(ATA_SMART_CMD, 0xDA), 0U);
    // ATA_SMART_CMD data: the long self-test time in bytes 375-376 and the maker's IDD bits.
    EXPECT_EQ(info.longDSTTimeMinutes, 600U);
    EXPECT_TRUE(has_Feature(info, "Korvane In Drive Diagnostics (IDD)"));
    EXPECT_DOUBLE_EQ(info.percentEnduranceUsed, -1.0);
    EXPECT_TRUE(info.lowCurrentSpinup.lowCurrentSpinupValid);
}

TEST_F(AtaGather, HostLoggingOnlyForExactlySixteenPages)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.ataLogs[0x80] = sim::Bytes(16 * 512, 0);
    const driveInformationSAS_SATA info = gather(spec);
    EXPECT_TRUE(has_Feature(info, "Host Logging"));
    for (const size_t pages : {15, 17})
    {
        drive->spec.ataLogs[0x80] = sim::Bytes(pages * 512, 0);
        driveInformationSAS_SATA other{};
        ASSERT_EQ(get_ATA_Drive_Information(device.get(), &other), STATUS_SUCCESS);
        EXPECT_FALSE(has_Feature(other, "Host Logging")) << pages;
    }
}

TEST_F(AtaGather, AttributesFillWhatTheLogsLeftOpen)
{
    const driveInformationSAS_SATA info = gather(sim::nas_Sata_Ssd());
    // Temperatures from attribute 194: raw bytes 0-1 now, 4-5 the lowest, the worst value the highest.
    EXPECT_EQ(info.temperatureData.currentTemperature, 31);
    EXPECT_EQ(info.temperatureData.lowestTemperature, 25);
    EXPECT_EQ(info.temperatureData.highestTemperature, 55);
    // Life left 96 of 100.
    EXPECT_DOUBLE_EQ(info.percentEnduranceUsed, 4.0);
    // Host counters from attributes 241/242 (blocks), flash writes from 234 (GiB).
    EXPECT_EQ(info.totalLBAsWritten, 1500000000U);
    EXPECT_EQ(info.totalLBAsRead, 2000000000U);
    EXPECT_EQ(info.totalWritesToFlash, 3000ULL * 1024 * 1024 * 1024 / 512);
    // ATA_SMART_CMD self-test log through ATA_SMART_CMD READ LOG.
    EXPECT_TRUE(info.dstInfo.dstInfoValid);
    EXPECT_EQ(info.dstInfo.testCode, 0x01);
    EXPECT_EQ(info.dstInfo.testPowerOnHours, 700U);
    // No SCT status: the ATA_SMART_CMD status comes from the health check.
    EXPECT_EQ(info.smartStatus, 0);
    EXPECT_EQ(ata_Commands(ATA_SMART_CMD, 0xDA), 1U);
    EXPECT_EQ(info.rotationRate, 1);
}

TEST_F(AtaGather, StatisticsAreNeverReplacedByAttributes)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Ssd();
    sim::Bytes& statistics = spec.ataLogs[0x04];
    sim::put_Le_Bytes(statistics, 512 + 0x18, sim::statistic(111), 8);   // sectors written
    sim::put_Le_Bytes(statistics, 512 + 0x28, sim::statistic(222), 8);   // sectors read
    // Attribute 9 at 900 hours is more than the statistic's 800: it wins.
    sim::put_Le_Bytes(spec.smartData, 2 + 5, 900, 7);
    const driveInformationSAS_SATA info = gather(spec);
    EXPECT_EQ(info.totalLBAsWritten, 111U);
    EXPECT_EQ(info.totalLBAsRead, 222U);
    EXPECT_EQ(info.powerOnMinutes, 900U * 60);
}

TEST_F(AtaGather, SctVersionTwoLeavesTheHealthToTheSmartCheck)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::Bytes& sct = spec.ataLogs[0xE0];
    sim::put_Le_Bytes(sct, 0, 2, 2);
    sim::put_Le_Bytes(sct, 214, 0x2CF4, 2);   // would say tripped; version 2 has no such field
    spec.ataLogs.erase(0x04);                  // temperatures from SCT
    sct[200] = 0x80;                           // no current reading
    const driveInformationSAS_SATA info = gather(spec);
    EXPECT_EQ(info.smartStatus, 0);
    EXPECT_EQ(ata_Commands(ATA_SMART_CMD, 0xDA), 1U);
    EXPECT_EQ(info.temperatureData.highestTemperature, 47);
    // 80h is no reading; the attribute fills the current temperature instead.
    EXPECT_EQ(info.temperatureData.currentTemperature, 36);
}

TEST_F(AtaGather, FarmWeekOutsideOneToFiftyThreeIsNoDate)
{
    const struct
    {
        char week[2];
        int expected; // 0: no date
    } rows[] = {{{'1', 'A'}, 0}, {{'0', '0'}, 0}, {{'0', '1'}, 1}, {{'5', '3'}, 53}, {{'5', '4'}, 0}, {{'9', '9'}, 0}};
    gather(sim::nas_Sata_Hdd());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.week, 2));
        drive->spec.ataLogs[0xA6][32 * 512 + 362] = static_cast<uint8_t>(row.week[0]);
        drive->spec.ataLogs[0xA6][32 * 512 + 363] = static_cast<uint8_t>(row.week[1]);
        driveInformationSAS_SATA info{};
        ASSERT_EQ(get_ATA_Drive_Information(device.get(), &info), STATUS_SUCCESS);
        EXPECT_EQ(info.dateOfManufactureValid, row.expected != 0);
        EXPECT_EQ(info.manufactureWeek, row.expected);
        EXPECT_EQ(info.manufactureYear, row.expected != 0 ? 2023 : 0);
    }
}

TEST_F(AtaGather, NoLogCommandsWithoutGeneralPurposeOrSmartErrorLogging)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::set_Identify_Word(spec.identify, 84, 0x4000);
    sim::set_Identify_Word(spec.identify, 87, 0x4000);
    sim::seal_Identify(spec.identify);
    const driveInformationSAS_SATA info = gather(spec);
    EXPECT_EQ(ata_Commands(ATA_READ_LOG_EXT) + ata_Commands(ATA_READ_LOG_EXT_DMA), 0U);
    EXPECT_EQ(ata_Commands(ATA_SMART_CMD, ATA_SMART_READ_LOG), 0U);
    EXPECT_EQ(info.totalLBAsRead, 0U);
    EXPECT_EQ(info.powerOnMinutes, 12345U * 60);   // attribute 9 alone
    EXPECT_FALSE(info.dstInfo.dstInfoValid);
    // IDENTIFY and ATA_SMART_CMD data still count.
    EXPECT_STREQ(info.serialNumber, "ZA1TEST01");
    EXPECT_EQ(info.longDSTTimeMinutes, 600U);
}

// Without IDENTIFY data (the command refused after the open) nothing was said
// of the capacity or the sectors: unknown, not a last LBA of 0 beside sector
// sizes of 0.
TEST_F(AtaGather, NoIdentifyDataIsNoCapacity)
{
    drive = &host.add_Drive(sim::nas_Sata_Hdd());
    device = sim::new_Device_Record();
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    ASSERT_FALSE(device->drive_info.deviceMaxLBAUnknown);
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
    driveInformationSAS_SATA info{};
    EXPECT_EQ(get_ATA_Drive_Information(device.get(), &info), STATUS_SUCCESS);
    EXPECT_TRUE(info.maxLBAUnknown);
    EXPECT_EQ(info.maxLBA, 0U);
    EXPECT_EQ(info.logicalSectorSize, 0U);
}

TEST(AtaGatherArguments, NullRecord)
{
    tDevice device{};
    EXPECT_EQ(get_ATA_Drive_Information(&device, nullptr), STATUS_BAD_PARAMETER);
}
