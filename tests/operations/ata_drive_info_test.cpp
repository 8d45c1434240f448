// The ATA gather against simulated SATA drives: which logs it reads, what it
// takes from each, and what it leaves alone when a step cannot run.
#include "drive_info.h"

#include "ata_command_codes.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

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

    // The first call opens the drive; later ones give the same drive the
    // SMART data and logs of the drive described by `spec`.
    driveInformationSAS_SATA gather_Row(sim::SimDriveSpec spec)
    {
        if (!device)
        {
            return gather(std::move(spec));
        }
        drive->spec.smartData = spec.smartData;
        drive->spec.ataLogs = spec.ataLogs;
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

// A raw field of all ones is no reading: the device statistic (or SCT status)
// stands, or the value stays unreported. The field one short of all ones is a
// reading like any other.
namespace
{
constexpr uint64_t RAW_ALL_ONES = UINT64_C(0x00FFFFFFFFFFFFFF);   // seven raw bytes of FFh

// The hard drive's device statistics without their temperature page.
sim::Bytes statistics_Without_Temperatures()
{
    return sim::device_Statistics_Log({{1, {{0x10, 12345}, {0x18, 7000000000}, {0x28, 9500000000}}}});
}
} // namespace

// Attribute 9: hours in raw bytes 0-3, milliseconds in bytes 4-6, kept as
// minutes in 32 bits; the statistic says 12345 hours (740700 minutes).
// Minutes past 32 bits are no reading (never the wrapped remainder): the
// largest that fits is 4294967295, 71582788 hours (4294967280 minutes) and
// 15 minutes' worth of milliseconds (900000).
TEST_F(AtaGather, PowerOnHoursOfAllOnesAreNoReading)
{
    const struct
    {
        const char* what;
        uint64_t raw;
        bool statistics;
        bool valid;
        uint64_t minutes;
    } rows[] = {
        {"every raw byte FFh, the statistic stands", RAW_ALL_ONES, true, true, 12345 * 60},
        {"hours of all ones without milliseconds, the statistic stands", 0xFFFFFFFF, true, true, 12345 * 60},
        {"every raw byte FFh, no statistic", RAW_ALL_ONES, false, false, 0},
        {"hours one short of all ones, past 32-bit minutes: the statistic stands", 0xFFFFFFFE, true, true,
         12345 * 60},
        {"hours one short of all ones, no statistic", 0xFFFFFFFE, false, false, 0},
        {"the most hours that fit", 71582788, true, true, 4294967280},
        {"the most hours and milliseconds that fit", 71582788 | UINT64_C(900000) << 32, true, true, 4294967295},
        {"one minute past 32 bits by the milliseconds", 71582788 | UINT64_C(960000) << 32, true, true, 12345 * 60},
        {"one hour past the most that fit", 71582789, true, true, 12345 * 60},
        {"one hour past the most that fit, no statistic", 71582789, false, false, 0},
        {"milliseconds of all ones add none", 13000 | UINT64_C(0xFFFFFF) << 32, true, true, 13000 * 60},
        // 16777214 ms: 279 whole minutes.
        {"milliseconds one short of all ones", 13000 | UINT64_C(0xFFFFFE) << 32, true, true, 13000 * 60 + 279},
        {"every raw byte FFh beside a statistic of zero hours", RAW_ALL_ONES, true, true, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        ASSERT_TRUE(sim::set_Attribute_Raw(spec.smartData, 9, row.raw));
        if (!row.statistics)
        {
            spec.ataLogs.erase(0x04);
        }
        if (row.statistics && row.minutes == 0)
        {
            spec.ataLogs[0x04] = sim::device_Statistics_Log({{1, {{0x10, 0}}}});
        }
        const driveInformationSAS_SATA info = gather_Row(spec);
        EXPECT_EQ(info.powerOnMinutesValid, row.valid);
        EXPECT_EQ(info.powerOnMinutes, row.minutes);
    }
}

// Attribute 194: raw bytes 0-1 the current temperature, 4-5 the lowest, the
// worst value the highest. The device statistics say 36/47/18 (current,
// highest, lowest), SCT status 40/51/21 here; the attribute's worst value 60.
TEST_F(AtaGather, TemperaturesOfAllOnesAreNoReading)
{
    enum class eSource
    {
        statistics,
        sct,
        none
    };
    constexpr int NONE = INT16_MIN;   // not reported
    const struct
    {
        const char* what;
        uint64_t raw;
        eSource source;
        int current;
        int highest;
        int lowest;
    } rows[] = {
        {"every raw byte FFh, the statistics stand", RAW_ALL_ONES, eSource::statistics, 36, 47, 18},
        {"every raw byte FFh, SCT status stands", RAW_ALL_ONES, eSource::sct, 40, 51, 21},
        {"every raw byte FFh, no other source", RAW_ALL_ONES, eSource::none, NONE, 60, NONE},
        // -5 would pass a check against the record's default current of 0.
        {"current FFFFh, lowest a reading but nothing to check it by", 0xFFFF | UINT64_C(0xFFFB) << 32,
         eSource::none, NONE, 60, NONE},
        {"current and lowest one short of FFFFh", 0xFFFE | UINT64_C(0xFFFD) << 32, eSource::none, -2, 60, -3},
        {"lowest FFFFh beside a current reading", 30 | UINT64_C(0xFFFF) << 32, eSource::none, 30, 60, NONE},
        {"lowest one short of FFFFh beside a current reading", 30 | UINT64_C(0xFFFE) << 32, eSource::none, 30, 60,
         -2},
        // The lowest is taken when it is not above the current reading.
        {"lowest equal to the current", 30 | UINT64_C(30) << 32, eSource::none, 30, 60, 30},
        {"lowest one above the current", 30 | UINT64_C(31) << 32, eSource::none, 30, 60, NONE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        for (size_t entry = 0; entry < 30; ++entry)
        {
            if (spec.smartData[2 + entry * 12] == 194)
            {
                spec.smartData[2 + entry * 12 + 4] = 60;   // the worst value
            }
        }
        ASSERT_TRUE(sim::set_Attribute_Raw(spec.smartData, 194, row.raw));   // and the checksum
        if (row.source != eSource::statistics)
        {
            spec.ataLogs[0x04] = statistics_Without_Temperatures();
        }
        if (row.source == eSource::sct)
        {
            spec.ataLogs[0xE0][200] = 40;
            spec.ataLogs[0xE0][203] = 21;
            spec.ataLogs[0xE0][204] = 51;
        }
        if (row.source == eSource::none)
        {
            spec.ataLogs.erase(0xE0);
        }
        const driveInformationSAS_SATA info = gather_Row(spec);
        const driveTemperatureData& t = info.temperatureData;
        EXPECT_EQ(t.temperatureDataValid ? t.currentTemperature : NONE, row.current);
        EXPECT_EQ(t.highestValid ? t.highestTemperature : NONE, row.highest);
        EXPECT_EQ(t.lowestValid ? t.lowestTemperature : NONE, row.lowest);
    }
}

// Attributes 241 and 242 (blocks written and read on this drive) and 234
// (GiB written to flash) count in the six bytes of the raw value, 0-5: those
// bytes all FFh count nothing, whatever byte 6 holds, and a byte 6 beside a
// count adds nothing to it; device statistics of 111 and 222 sectors stand
// where they are kept. The bytes written are the blocks x 512.
TEST_F(AtaGather, LifetimeCountersOfAllOnesAreNoReading)
{
    constexpr uint64_t SIX_BYTES_OF_ONES = UINT64_C(0x0000FFFFFFFFFFFF);
    constexpr uint64_t ONE_SHORT = SIX_BYTES_OF_ONES - 1;
    constexpr uint64_t BYTE_SIX = UINT64_C(0x80) << 48;
    const struct
    {
        const char* what;
        uint64_t writes;
        uint64_t reads;
        uint64_t flash;
        bool statistics;
        uint64_t written;
        uint64_t read;
        uint64_t toFlash;
        uint64_t bytesWritten;
    } rows[] = {
        {"241 and 242 of all ones, no statistics", RAW_ALL_ONES, RAW_ALL_ONES, 3000, false, 0, 0,
         3000ULL * 1024 * 1024 * 1024 / 512, 0},
        {"241 and 242 of all ones, the statistics stand", RAW_ALL_ONES, RAW_ALL_ONES, 3000, true, 111, 222,
         3000ULL * 1024 * 1024 * 1024 / 512, 111 * 512},
        {"241 and 242 of six bytes of FFh, byte 6 zero", SIX_BYTES_OF_ONES, SIX_BYTES_OF_ONES, 3000, false, 0, 0,
         3000ULL * 1024 * 1024 * 1024 / 512, 0},
        {"241 and 242 of six bytes of FFh beside byte 6 7Fh", UINT64_C(0x7F) << 48 | SIX_BYTES_OF_ONES,
         UINT64_C(0x7F) << 48 | SIX_BYTES_OF_ONES, 3000, false, 0, 0, 3000ULL * 1024 * 1024 * 1024 / 512, 0},
        {"241 and 242 one short of the six bytes' ones", ONE_SHORT, ONE_SHORT - 1, 3000, false, ONE_SHORT,
         ONE_SHORT - 1, 3000ULL * 1024 * 1024 * 1024 / 512, ONE_SHORT * 512},
        {"241, 242 and 234 beside byte 6 80h", BYTE_SIX | 1500000000, BYTE_SIX | 2000000000, BYTE_SIX | 3000, false,
         1500000000, 2000000000, 3000ULL * 1024 * 1024 * 1024 / 512, UINT64_C(1500000000) * 512},
        {"234 of all ones", 1500000000, 2000000000, RAW_ALL_ONES, false, 1500000000, 2000000000, 0,
         UINT64_C(1500000000) * 512},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Ssd();
        ASSERT_TRUE(sim::set_Attribute_Raw(spec.smartData, 241, row.writes));
        ASSERT_TRUE(sim::set_Attribute_Raw(spec.smartData, 242, row.reads));
        ASSERT_TRUE(sim::set_Attribute_Raw(spec.smartData, 234, row.flash));
        if (row.statistics)
        {
            spec.ataLogs[0x04] = sim::device_Statistics_Log({{1, {{0x10, 800}, {0x18, 111}, {0x28, 222}}}});
        }
        const driveInformationSAS_SATA info = gather_Row(spec);
        EXPECT_EQ(info.totalLBAsWritten, row.written);
        EXPECT_EQ(info.totalLBAsRead, row.read);
        EXPECT_EQ(info.totalWritesToFlash, row.toFlash);
        EXPECT_EQ(info.totalBytesWritten, row.bytesWritten);
    }
}

// The families whose rules read other raw fields: the SSD model list whose
// highest temperature is attribute 194's raw bytes 2-3 and whose flash writes
// are attribute 234 in GiB, and the SSD code line whose flash writes are 233
// and host writes 241 in GiB. A field of all ones is none; one short of all
// ones is a reading.
TEST(AtaGatherFamilies, FieldsOfAllOnesInTheFamilyRules)
{
    constexpr uint64_t ALL_ONES = UINT64_C(0x00FFFFFFFFFFFFFF);
    constexpr uint64_t SIX_BYTES_OF_ONES = UINT64_C(0x0000FFFFFFFFFFFF);
    constexpr uint64_t GIB_BYTES = UINT64_C(1) << 30;
    constexpr uint64_t GIB_BLOCKS = GIB_BYTES / 512;
    constexpr int NONE = INT16_MIN;
    const struct
    {
        const char* what;
        const char* model;
        uint64_t worldWideName;   // the maker's OUI marks the model list
        std::vector<sm2_builder::attributeValues> attributes;
        int highest;
        uint64_t toFlash;
        uint64_t written;
        uint64_t bytesWritten;
    } rows[] = {
        {"list: highest FFFFh, flash writes all ones", "SSDB000003", UINT64_C(0x5F1A002123456789),
         {{.id = 194, .current = 30, .worst = 60, .raw = 30 | UINT64_C(0xFFFF) << 16}, {.id = 234, .raw = ALL_ONES}},
         NONE, 0, 0, 0},
        // One short of all ones is a reading, but more blocks than 64 bits
        // count: no reading either, never the count's largest value.
        {"list: highest FFFEh, flash writes one short of all ones", "SSDB000003", UINT64_C(0x5F1A002123456789),
         {{.id = 194, .current = 30, .worst = 60, .raw = 30 | UINT64_C(0xFFFE) << 16},
          {.id = 234, .raw = ALL_ONES - 1}},
         -2, 0, 0, 0},
        // Raw byte 6 zero beside six bytes of FFh: no reading.
        {"list: flash writes with raw byte 6 zero", "SSDB000003", UINT64_C(0x5F1A002123456789),
         {{.id = 194, .current = 30, .worst = 60, .raw = 30 | UINT64_C(45) << 16},
          {.id = 234, .raw = SIX_BYTES_OF_ONES}},
         45, 0, 0, 0},
        // A GiB is 2^21 blocks of 512 bytes: 2^43 - 1 GiB is the most that fit.
        {"list: the most GiB that fit in 64 bits of blocks", "SSDB000003", UINT64_C(0x5F1A002123456789),
         {{.id = 194, .current = 30, .worst = 60, .raw = 30 | UINT64_C(45) << 16},
          {.id = 234, .raw = (UINT64_C(1) << 43) - 1}},
         45, ((UINT64_C(1) << 43) - 1) * GIB_BLOCKS, 0, 0},
        {"list: one GiB past them", "SSDB000003", UINT64_C(0x5F1A002123456789),
         {{.id = 194, .current = 30, .worst = 60, .raw = 30 | UINT64_C(45) << 16},
          {.id = 234, .raw = UINT64_C(1) << 43}},
         45, 0, 0, 0},
        {"code line: flash and host writes all ones", "ZQXA-LA12345", 0,
         {{.id = 233, .raw = ALL_ONES}, {.id = 241, .raw = ALL_ONES}}, NONE, 0, 0, 0},
        {"code line: flash and host writes with raw byte 6 zero", "ZQXA-LA12345", 0,
         {{.id = 233, .raw = SIX_BYTES_OF_ONES}, {.id = 241, .raw = SIX_BYTES_OF_ONES}}, NONE, 0, 0, 0},
        {"code line: 10 GiB to flash, 20 GiB from the host", "ZQXA-LA12345", 0,
         {{.id = 233, .raw = 10}, {.id = 241, .raw = 20}}, NONE, 10 * GIB_BLOCKS, 20 * GIB_BLOCKS,
         20 * GIB_BYTES},
        // Byte 6 is no part of the count.
        {"code line: 10 and 20 GiB beside raw byte 6 01h", "ZQXA-LA12345", 0,
         {{.id = 233, .raw = UINT64_C(1) << 48 | 10}, {.id = 241, .raw = UINT64_C(1) << 48 | 20}}, NONE,
         10 * GIB_BLOCKS, 20 * GIB_BLOCKS, 20 * GIB_BYTES},
        // The bytes written are the blocks x 512 in 64 bits: 2^34 - 1 GiB are
        // the most whose bytes fit; one GiB more is blocks whose bytes are not
        // reported.
        {"code line: the most GiB from the host whose bytes fit", "ZQXA-LA12345", 0,
         {{.id = 241, .raw = (UINT64_C(1) << 34) - 1}}, NONE, 0, ((UINT64_C(1) << 34) - 1) * GIB_BLOCKS,
         ((UINT64_C(1) << 34) - 1) * GIB_BYTES},
        {"code line: one GiB past them", "ZQXA-LA12345", 0, {{.id = 241, .raw = UINT64_C(1) << 34}}, NONE, 0,
         (UINT64_C(1) << 34) * GIB_BLOCKS, 0},
        // 2^64 + 2^30 bytes: not reported, never the 2^30 left in 64 bits.
        {"code line: two GiB past them", "ZQXA-LA12345", 0, {{.id = 241, .raw = (UINT64_C(1) << 34) + 1}}, NONE, 0,
         ((UINT64_C(1) << 34) + 1) * GIB_BLOCKS, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sata_Drive(row.model, "FAMTEST01", "FT01");
        spec.worldWideName = row.worldWideName;
        spec.rotationRate = 1;
        spec.smartData = sim::smart_Data_Sector(row.attributes);
        host.add_Drive(std::move(spec));
        auto device = sim::new_Device_Record();
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        driveInformationSAS_SATA info{};
        ASSERT_EQ(get_ATA_Drive_Information(device.get(), &info), STATUS_SUCCESS);
        EXPECT_EQ(info.temperatureData.highestValid ? info.temperatureData.highestTemperature : NONE, row.highest);
        EXPECT_EQ(info.totalWritesToFlash, row.toFlash);
        EXPECT_EQ(info.totalLBAsWritten, row.written);
        EXPECT_EQ(info.totalBytesWritten, row.bytesWritten);
        (void)close_Device_Handle(device.get());
    }
}
