// The SCSI gather and its steps (VPD pages, log pages, mode pages, operation
// codes) against a simulated SCSI drive.
#include "scsi_drive_info.h"

#include "drive_info.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "scsi_opcodes.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
class ScsiGather : public testing::Test
{
protected:
    ScsiGather() : host(make_Test_Scratch_Dir()) {}
    ~ScsiGather() override
    {
        if (device)
        {
            (void)close_Device_Handle(device.get());
        }
    }

    tDevice* open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        device = sim::new_Device_Record();
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device.get();
    }

    // The (page, subpage) of every command with this opcode the drive received
    // (SCSI_INQUIRY: EVPD pages; LOG SENSE and MODE SENSE: page and subpage).
    std::vector<std::pair<uint8_t, uint8_t>> pages_Asked(uint8_t opcode) const
    {
        std::vector<std::pair<uint8_t, uint8_t>> pages;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.protocol != sim::Protocol::Scsi || record.opcode != opcode)
            {
                continue;
            }
            if (opcode == 0x12)
            {
                if ((record.bytes[1] & 0x01) != 0)
                {
                    pages.emplace_back(record.bytes[2], 0);
                }
            }
            else
            {
                pages.emplace_back(record.bytes[2] & 0x3F, record.bytes[3]);
            }
        }
        return pages;
    }

    static bool has(const driveInformationSAS_SATA& info, const std::string& name)
    {
        return std::find(info.featuresSupported, info.featuresSupported + info.numberOfFeaturesSupported, name) !=
               info.featuresSupported + info.numberOfFeaturesSupported;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};

using tPages = std::vector<std::pair<uint8_t, uint8_t>>;

// The drive information of this simulated SAS drive on a host of its own,
// as -i gathers it.
driveInformationSAS_SATA gathered_Info(const sim::SimDriveSpec& spec)
{
    sim::SimHost fresh(make_Test_Scratch_Dir());
    fresh.add_Drive(spec);
    auto dev = sim::new_Device_Record();
    EXPECT_EQ(get_Lin_Device("/dev/sg0", dev.get()), STATUS_SUCCESS);
    driveInformationSAS_SATA info{};
    EXPECT_EQ(get_SCSI_Drive_Information(dev.get(), &info), STATUS_SUCCESS);
    (void)close_Device_Handle(dev.get());
    return info;
}
} // namespace

TEST_F(ScsiGather, NasScsiDriveFromItsPages)
{
    tDevice* dev = open(sim::nas_Sas_Hdd());
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_Drive_Information(dev, &info), STATUS_SUCCESS);
    EXPECT_STREQ(info.serialNumber, "SASTEST01");
    EXPECT_EQ(std::string(info.vendorID), "KORVANE ");   // as the inquiry data holds it
    EXPECT_EQ(info.maxLBA, 7814037167U);
    EXPECT_EQ(info.physicalSectorSize, 4096U);
    EXPECT_EQ(info.worldWideName, 0x5000C500B1B2C3D4U);
    EXPECT_EQ(info.interfaceSpeedInfo.serialSpeed.activePortNumber, 0);
    EXPECT_EQ(info.longDSTTimeMinutes, 600U);
    EXPECT_EQ(info.totalBytesWritten, 3500000000000U);
    EXPECT_EQ(info.totalLBAsRead, 5000000000000U / 512);
    EXPECT_EQ(info.temperatureData.currentTemperature, 38);
    EXPECT_TRUE(info.dateOfManufactureValid);
    EXPECT_EQ(info.manufactureYear, 2021);
    EXPECT_EQ(info.manufactureWeek, 7);
    EXPECT_EQ(info.powerOnMinutes, 21000U * 60);
    EXPECT_EQ(info.dstInfo.testPowerOnHours, 20000U);
    EXPECT_EQ(info.smartStatus, 0);
    EXPECT_TRUE(info.writeCacheEnabled);
    EXPECT_TRUE(info.readLookAheadEnabled);
    EXPECT_EQ(info.interfaceSpeedInfo.speedType, INTERFACE_SPEED_SERIAL);
    EXPECT_EQ(info.interfaceSpeedInfo.serialSpeed.numberOfPorts, 2);
    EXPECT_EQ(info.interfaceSpeedInfo.serialSpeed.portSpeedsNegotiated[1], SERIAL_SPEED_12_GB);
    EXPECT_TRUE(has(info, "EPC [Enabled]"));
    EXPECT_TRUE(has(info, "Informational Exceptions [Mode 4]"));
    EXPECT_DOUBLE_EQ(info.percentEnduranceUsed, -1.0);
    // A drive without security protocol commands is not one whose commands are blocked.
    EXPECT_FALSE(info.trustedCommandsBlocked);
    // Both settings on: the changeable values of the caching page were never asked for.
    const auto changeableCaching = std::count_if(drive->log.begin(), drive->log.end(), [](const sim::CommandRecord& r) {
        return r.opcode == SCSI_MODE_SENSE_10 && (r.bytes[2] & 0x3F) == 0x08 && (r.bytes[2] >> 6) == 1;
    });
    EXPECT_EQ(changeableCaching, 0);
}

TEST_F(ScsiGather, InquiryVersionsAndAFailedInquiry)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.inquiry = sim::Bytes(96, 0);
    spec.inquiry[2] = 0x84;
    spec.inquiry[3] = 0x01;   // response data format 1: CCS
    spec.inquiry[4] = 91;
    sim::put_Scsi_String(&spec.inquiry[8], 8, "KORVANE");
    sim::put_Scsi_String(&spec.inquiry[16], 16, "ZQ4000NE0001");
    tDevice* dev = open(spec);
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_Drive_Information(dev, &info), STATUS_SUCCESS);
    ASSERT_GE(info.numberOfSpecificationsSupported, 3);
    EXPECT_STREQ(info.specificationsSupported[0], "SPC-2");
    EXPECT_STREQ(info.specificationsSupported[1], "SCSI-2");
    EXPECT_STREQ(info.specificationsSupported[2], "CCS");

    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(SCSI_INQUIRY));
    driveInformationSAS_SATA failed{};
    ASSERT_EQ(get_SCSI_Drive_Information(dev, &failed), STATUS_SUCCESS);
    EXPECT_EQ(failed.numberOfSpecificationsSupported, 0);
    EXPECT_EQ(failed.adapterInformation.vendorID, 0x1000U);
    EXPECT_DOUBLE_EQ(failed.percentEnduranceUsed, -1.0);
    EXPECT_EQ(failed.smartStatus, 2);   // the log step ends at once for version 0
}

TEST_F(ScsiGather, VpdListChoices)
{
    tDevice* dev = open(sim::nas_Sas_Hdd());
    scsiIdentifyInfo scsi{};
    scsi.version = 6;
    // Without VPD pages (and no unit serial number) the serial comes from the standard inquiry.
    dev->drive_info.passThroughHackSet.NVPD = true;
    memcpy(&dev->drive_info.scsiVpdData.inquiryData[36], "INQSERIAL0123456789X", 20);
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_VPD_Data(dev, &info, &scsi), STATUS_SUCCESS);
    EXPECT_STREQ(info.serialNumber, "INQSERIAL0123456789X");
    EXPECT_TRUE(pages_Asked(SCSI_INQUIRY).empty());

    // With the unit serial number known to work, only that page is asked for.
    dev->drive_info.passThroughHackSet.NVPD = false;
    dev->drive_info.passThroughHackSet.UNA = true;
    driveInformationSAS_SATA serialOnly{};
    ASSERT_EQ(get_SCSI_VPD_Data(dev, &serialOnly, &scsi), STATUS_SUCCESS);
    EXPECT_EQ(pages_Asked(SCSI_INQUIRY), (tPages{{0x80, 0}}));
    EXPECT_STREQ(serialOnly.serialNumber, "SASTEST01");
}

TEST_F(ScsiGather, AnAllZeroPageListGivesTheBuiltList)
{
    tDevice* dev = open(sim::nas_Sas_Hdd());
    drive->spec.vpdPages[0x00] = sim::Bytes(255, 0);
    dev->drive_info.passThroughHackSet.NSATVPD = false;
    scsiIdentifyInfo scsi{};
    scsi.version = 6;
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_VPD_Data(dev, &info, &scsi), STATUS_SUCCESS);
    EXPECT_EQ(pages_Asked(SCSI_INQUIRY), (tPages{{0x00, 0}, {0x80, 0}, {0x83, 0}, {0x89, 0}, {0xB1, 0}}));
}

TEST_F(ScsiGather, UnitSerialNumberOfTheMakersDrives)
{
    struct
    {
        std::string page;
        const char* serial;
        const char* pcba;
    } const cases[] = {
        {"AB12CD34PCBA98765432", "AB12CD34", "PCBA98765432"},   // 20 bytes: drive and board serials
        {"AB12CD34PCBA987654321234", "AB12CD34PCBA98765432", ""},
    };
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    tDevice* dev = open(spec);
    for (const auto& row : cases)
    {
        sim::Bytes page = {0x00, 0x80, 0x00, static_cast<uint8_t>(row.page.size())};
        page.insert(page.end(), row.page.begin(), row.page.end());
        drive->spec.vpdPages[0x80] = page;
        scsiIdentifyInfo scsi{};
        scsi.version = 6;
        driveInformationSAS_SATA info{};
        memcpy(info.vendorID, "KORVANE ", 8);
        ASSERT_EQ(get_SCSI_VPD_Data(dev, &info, &scsi), STATUS_SUCCESS);
        EXPECT_STREQ(info.serialNumber, row.serial) << row.page;
        EXPECT_STREQ(info.pcbaSerialNumber, row.pcba) << row.page;
    }
}

TEST_F(ScsiGather, LongDeviceIdentificationIsReadWhole)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    // An NAA 6 name (16 bytes), then a vendor designator that takes the page past 96 bytes.
    sim::Bytes descriptors = {0x01, 0x03, 0x00, 0x10, 0x60, 0x00, 0xC5, 0x00, 0x11, 0x22, 0x33, 0x44,
                              0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
    sim::Bytes vendor = {0x02, 0x01, 0x00, 0x60};
    vendor.resize(4 + 0x60, 'v');
    descriptors.insert(descriptors.end(), vendor.begin(), vendor.end());
    sim::Bytes page = {0x00, 0x83, 0x00, 0x00};
    sim::put_Be_Bytes(page, 2, descriptors.size(), 2);
    page.insert(page.end(), descriptors.begin(), descriptors.end());
    spec.vpdPages[0x83] = page;
    spec.vpdPages[0xB9] = sim::Bytes{0x00, 0xB9, 0x00, 60 + 96};
    spec.vpdPages[0xB9].resize(4 + 60 + 96, 0);
    tDevice* dev = open(spec);
    drive->spec.vpdPages[0x00] = sim::Bytes{0x00, 0x00, 0x00, 0x03, 0x00, 0x83, 0xB9};
    scsiIdentifyInfo scsi{};
    scsi.version = 6;
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_VPD_Data(dev, &info, &scsi), STATUS_SUCCESS);
    const tPages asked = pages_Asked(SCSI_INQUIRY);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), std::make_pair<uint8_t, uint8_t>(0x83, 0)), 2);
    EXPECT_TRUE(info.worldWideNameSupported);
    EXPECT_EQ(info.worldWideName, 0x6000C50011223344U);
    EXPECT_TRUE(info.worldWideNameExtensionValid);
    EXPECT_EQ(info.worldWideNameExtension, 0x5566778899AABBCCU);
    EXPECT_EQ(info.concurrentPositioningRanges, 3);
}

TEST_F(ScsiGather, LogPagesFromAListBuiltByVersion)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    tDevice* dev = open(spec);
    // The device gives no list in either form.
    drive->add_Fault(sim::sense_Fault(0x0B, 0x47, 0x00).on_Scsi(SCSI_LOG_SENSE).times(2));
    scsiIdentifyInfo scsi{};
    scsi.version = 6;
    driveInformationSAS_SATA info{};
    get_SCSI_Log_Data(dev, &info, &scsi);
    const tPages asked = pages_Asked(SCSI_LOG_SENSE);
    ASSERT_GE(asked.size(), 2U);
    // After the two list requests: the built pair-form list, minus the list pages themselves
    // and 0Ch, which carry nothing the record takes.
    const tPages walked(asked.begin() + 2, asked.end());
    EXPECT_EQ(walked, (tPages{{0x02, 0}, {0x03, 0}, {0x0D, 0}, {0x0E, 0}, {0x0F, 0}, {0x10, 0}, {0x11, 0},
                              {0x15, 0}, {0x19, 0}, {0x2F, 0}}));
    EXPECT_EQ(info.smartStatus, 0);
}

TEST_F(ScsiGather, HealthFromTheInformationalExceptionsPage)
{
    struct
    {
        bool present;
        uint8_t asc;
        uint8_t expected;
    } const cases[] = {{true, 0x00, 0}, {true, 0x01, 1}, {true, 0x5D, 1}, {false, 0x00, 2}};
    tDevice* dev = open(sim::nas_Sas_Hdd());
    for (const auto& row : cases)
    {
        if (row.present)
        {
            drive->spec.scsiLogPages[0x2F00] = {0x2F, 0x00, 0x00, 0x07, 0x00, 0x00, 0x03, 0x03, row.asc, 0x00, 38};
        }
        else
        {
            drive->spec.scsiLogPages.erase(0x2F00);
        }
        scsiIdentifyInfo scsi{};
        scsi.version = 6;
        driveInformationSAS_SATA info{};
        get_SCSI_Log_Data(dev, &info, &scsi);
        EXPECT_EQ(info.smartStatus, row.expected) << static_cast<int>(row.asc) << " " << row.present;
    }
}

// A SCSI temperature of FFh (page 0Dh parameter 0000h, the most recent
// temperature of page 2Fh, each reading of the environmental subpage 0Dh/01h)
// is no valid temperature: not a reading, and -i says "Not Reported"; where
// another page gives a reading, that reading stands. FEh is a reading (254
// in page 0Dh, -2 in the signed environmental subpage); 0 in page 2Fh is none.
TEST(ScsiGatherTemperature, ATemperatureOfFFhIsNoReadingNor80hInTheEnvironmentalSubpage)
{
    struct tReadings
    {
        uint8_t current, highest, lowest;
    };
    struct
    {
        const char* name;
        uint8_t temperaturePage;                // page 0Dh, parameter 0000h
        std::optional<tReadings> environment;   // page 0Dh/01h
        uint8_t exceptionsPage;                 // page 2Fh, the most recent temperature
        const char* current;
        const char* highest;
        const char* lowest;
    } const rows[] = {
        {"page 0Dh reads 38", 38, std::nullopt, 35, "38", "Not Reported", "Not Reported"},
        {"page 0Dh FFh beside a reading of 35 in page 2Fh", 0xFF, std::nullopt, 35, "35", "Not Reported",
         "Not Reported"},
        {"both FFh", 0xFF, std::nullopt, 0xFF, "Not Reported", "Not Reported", "Not Reported"},
        {"page 0Dh FFh, page 2Fh 0", 0xFF, std::nullopt, 0, "Not Reported", "Not Reported", "Not Reported"},
        {"page 0Dh FEh", 0xFE, std::nullopt, 35, "254", "Not Reported", "Not Reported"},
        {"page 2Fh FEh beside page 0Dh FFh", 0xFF, std::nullopt, 0xFE, "254", "Not Reported", "Not Reported"},
        {"the subpage's current 80h beside page 0Dh's 38, its highest 80h", 38, tReadings{0x80, 0x80, 20}, 35, "38",
         "Not Reported", "20"},
        {"the subpage's readings beside FFh in page 0Dh and 2Fh", 0xFF, tReadings{30, 50, 0x80}, 0xFF, "30", "50",
         "Not Reported"},
        {"the subpage's signed readings", 0xFF, tReadings{0xFE, 0x46, 0xF6}, 0xFF, "-2", "70", "-10"},
        {"the subpage's FFh is -1, 81h -127", 0xFF, tReadings{0xFF, 0x7F, 0x81}, 0xFF, "-1", "127", "-127"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x0D00][9] = row.temperaturePage;
        spec.scsiLogPages[0x2F00][10] = row.exceptionsPage;
        if (row.environment)
        {
            const tReadings& r = *row.environment;
            spec.scsiLogPages[0x0D01] = {0x4D, 0x01, 0x00, 0x08, 0x00, 0x00, 0x03, 0x04,
                                         0x00, r.current, r.highest, r.lowest};
        }
        const driveInformationSAS_SATA info = gathered_Info(spec);
        testing::internal::CaptureStdout();
        print_SAS_SATA_Device_Information(&info);
        const std::string report = testing::internal::GetCapturedStdout();
        const std::string lines = std::string("\tTemperature Data:\n") + "\t\tCurrent Temperature (C): " +
                                  row.current + "\n\t\tHighest Temperature (C): " + row.highest +
                                  "\n\t\tLowest Temperature (C): " + row.lowest + "\n";
        EXPECT_NE(report.find(lines), std::string::npos) << report;
    }
}

// The total bytes processed (parameter 0005h of pages 02h and 03h) is a
// counter as wide as its parameter's own length says: 1, 2, 4 or 8 bytes; a
// parameter of another length holds no counter. The logical blocks follow at
// 512 bytes each.
TEST_F(ScsiGather, TotalBytesProcessedAsWideAsItsParameter)
{
    const auto page_With = [](uint8_t page, const sim::Bytes& counter) {
        sim::Bytes parameter = {0x00, 0x05, 0x03, static_cast<uint8_t>(counter.size())};
        parameter.insert(parameter.end(), counter.begin(), counter.end());
        return sim::scsi_Log_Page(page, 0x00, {parameter});
    };
    const struct
    {
        sim::Bytes written, read;
        uint64_t bytesWritten, bytesRead;
    } rows[] = {
        {{0xA1}, {0x1C}, 0xA1, 0x1C},
        {{0xA1, 0xB2}, {0x1C, 0x2D}, 0xA1B2, 0x1C2D},
        {{0xA1, 0xB2, 0xC3}, {0x1C, 0x2D, 0x3E}, 0xA1B2C3, 0x1C2D3E},
        {{0xA1, 0xB2, 0xC3, 0xD4}, {0x1C, 0x2D, 0x3E, 0x4F}, 0xA1B2C3D4, 0x1C2D3E4F},
        {{0xA1, 0xB2, 0xC3, 0xD4, 0xE5}, {0x1C, 0x2D, 0x3E, 0x4F, 0x5A}, UINT64_C(0xA1B2C3D4E5),
         UINT64_C(0x1C2D3E4F5A)},
        {{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}, {0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B, 0x7C, 0x8D},
         UINT64_C(0xA1B2C3D4E5F60718), UINT64_C(0x1C2D3E4F5A6B7C8D)},
        // Wider than 64 bits: a value while the bytes above the low eight are
        // zero, none once one of them is not.
        {{0, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C},
         UINT64_C(0xA1B2C3D4E5F60718), 0x1C},
        {{0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 0, 0},
        {{}, {}, 0, 0},
    };
    tDevice* dev = open(sim::nas_Sas_Hdd());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.written.size() << " bytes written, " << row.read.size() << " read");
        drive->spec.scsiLogPages[0x0200] = page_With(0x02, row.written);
        drive->spec.scsiLogPages[0x0300] = page_With(0x03, row.read);
        scsiIdentifyInfo scsi{};
        scsi.version = 6;
        driveInformationSAS_SATA info{};
        info.logicalSectorSize = 512;
        get_SCSI_Log_Data(dev, &info, &scsi);
        EXPECT_EQ(info.totalBytesWritten, row.bytesWritten);
        EXPECT_EQ(info.totalLBAsWritten, row.bytesWritten / 512);
        EXPECT_EQ(info.totalBytesRead, row.bytesRead);
        EXPECT_EQ(info.totalLBAsRead, row.bytesRead / 512);
    }
}

// The maker's endurance page (3Ch, parameter 8004h in millionths) is read for
// the maker's drives and its OEM solid-state drives, for no other.
TEST(ScsiGatherEndurance, TheMakersPageForItsOwnDrivesAndItsOemSsds)
{
    const struct
    {
        const char* vendor;
        const char* model;
        uint64_t worldWideName;   // 0: the maker's own
        double used;
    } rows[] = {
        {"KORVANE", "ZQ4000NE0001", 0, 12.3456},
        {"KORVANE", "OEMSSD1", 0, 12.3456},
        {"OTHERCO", "OC4000SAS", UINT64_C(0x5001234500ABCDEF), -1.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.model);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.vendor = row.vendor;
        spec.model = row.model;
        if (row.worldWideName != 0)
        {
            spec.worldWideName = row.worldWideName;
            spec.vpdPages.erase(0x83);   // the device identification names the maker's port
        }
        spec.scsiLogPages.erase(0x1100);
        spec.scsiLogPages[0x3C00] = sim::scsi_Log_Page(0x3C, 0x00, {{0x80, 0x04, 0x03, 0x04, 0x00, 0x01, 0xE2, 0x40}});
        const driveInformationSAS_SATA info = gathered_Info(spec);
        EXPECT_NEAR(info.percentEnduranceUsed, row.used, 1e-9);
    }
}

TEST_F(ScsiGather, LogCountersAndDatesOnlyFromWellFormedParameters)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    // The counter's length names 4 bytes; the page's own length ends after 3.
    spec.scsiLogPages[0x0200] = {0x02, 0, 0, 7, 0x00, 0x05, 0x03, 0x04, 0x01, 0x02, 0x03};
    spec.scsiLogPages[0x0E00] = {0x0E, 0, 0, 10, 0x00, 0x01, 0x03, 0x06, '2', '0', 'X', '1', '0', '7'};
    tDevice* dev = open(spec);
    scsiIdentifyInfo scsi{};
    scsi.version = 6;
    driveInformationSAS_SATA info{};
    get_SCSI_Log_Data(dev, &info, &scsi);
    EXPECT_EQ(info.totalBytesWritten, 0U);
    EXPECT_FALSE(info.dateOfManufactureValid);
    EXPECT_EQ(info.manufactureYear, 0);
}

// The general access statistics' logical blocks into bytes at 512 bytes a
// block: 2^55 - 1 blocks are 2^64 - 512 bytes, the most 64 bits hold; 2^55
// and 2^55 + 1 blocks are past them (no reading), never the wrapped 0 or 512.
TEST(ScsiGatherStatistics, BytesFromLogicalBlocksPast64BitsAreNotReported)
{
    struct tRow
    {
        uint64_t blocks;
        uint64_t bytes;
    };
    const uint64_t most = (UINT64_C(1) << 55) - 1;
    for (const tRow row : {tRow{most, UINT64_MAX - 511}, tRow{most + 1, 0}, tRow{most + 2, 0}})
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages.erase(0x0200);
        spec.scsiLogPages.erase(0x0300);
        // Parameter 0001h of 40h bytes: blocks received (written) in its
        // bytes 20-27, transmitted (read) in bytes 28-35.
        std::vector<uint8_t> page(4 + 4 + 0x40, 0);
        page[0] = 0x19;
        page[3] = 4 + 0x40;
        page[5] = 0x01;
        page[6] = 0x03;
        page[7] = 0x40;
        for (size_t index = 0; index < 8; ++index)
        {
            const auto byte = static_cast<uint8_t>(row.blocks >> (56 - 8 * index));
            page[4 + 20 + index] = byte;
            page[4 + 28 + index] = byte;
        }
        spec.scsiLogPages[0x1900] = page;
        const driveInformationSAS_SATA info = gathered_Info(spec);
        EXPECT_EQ(info.totalLBAsWritten, row.blocks);
        EXPECT_EQ(info.totalLBAsRead, row.blocks);
        EXPECT_EQ(info.totalBytesWritten, row.bytes) << row.blocks;
        EXPECT_EQ(info.totalBytesRead, row.bytes) << row.blocks;
    }
}

TEST_F(ScsiGather, ManufactureWeekOutsideOneToFiftyThreeIsNoDate)
{
    const struct
    {
        char week[2];
        int expected; // 0: no date
    } rows[] = {{{'0', '0'}, 0}, {{'0', '1'}, 1}, {{'5', '3'}, 53}, {{'5', '4'}, 0}};
    tDevice* dev = open(sim::nas_Sas_Hdd());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.week, 2));
        drive->spec.scsiLogPages[0x0E00] = {0x0E, 0, 0, 10, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1',
                                            static_cast<uint8_t>(row.week[0]), static_cast<uint8_t>(row.week[1])};
        scsiIdentifyInfo scsi{};
        scsi.version = 6;
        driveInformationSAS_SATA info{};
        get_SCSI_Log_Data(dev, &info, &scsi);
        EXPECT_EQ(info.dateOfManufactureValid, row.expected != 0);
        EXPECT_EQ(info.manufactureWeek, row.expected);
        EXPECT_EQ(info.manufactureYear, row.expected != 0 ? 2021 : 0);
    }
}

TEST_F(ScsiGather, BridgesAreNotAskedForPagesTheyCannotHave)
{
    tDevice* dev = open(sim::nas_Sas_Hdd());
    dev->drive_info.interfaceType = USB_INTERFACE;
    scsiIdentifyInfo scsi{};
    scsi.version = 7;
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_Mode_Data(dev, &info, &scsi), STATUS_SUCCESS);
    for (const auto& [page, subpage] : pages_Asked(SCSI_MODE_SENSE_10))
    {
        EXPECT_NE(page, 0x04);
        EXPECT_NE(page, 0x19);
        EXPECT_FALSE(page == 0x0A && (subpage == 0x03 || subpage == 0x05 || subpage == 0x07));
        EXPECT_FALSE(page == 0x1C && subpage == 0x01);
    }
    // With mode subpages known not to work only subpage 0 is asked for.
    drive->log.clear();
    dev->drive_info.interfaceType = SCSI_INTERFACE;
    dev->drive_info.passThroughHackSet.NMSP = true;
    ASSERT_EQ(get_SCSI_Mode_Data(dev, &info, &scsi), STATUS_SUCCESS);
    for (const auto& [page, subpage] : pages_Asked(SCSI_MODE_SENSE_10))
    {
        EXPECT_EQ(subpage, 0) << static_cast<int>(page);
    }
}

TEST_F(ScsiGather, PowerConditionsWithoutEpc)
{
    // A power condition page of length 0Ah with a timer enabled in the current values.
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x1A00] = {0x1A, 0x0A, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
    tDevice* dev = open(spec);
    scsiIdentifyInfo scsi{};
    scsi.version = 6;
    driveInformationSAS_SATA info{};
    (void)get_SCSI_Mode_Data(dev, &info, &scsi);
    EXPECT_TRUE(has(info, "Power Conditions [Enabled]"));
    EXPECT_FALSE(has(info, "Power Conditions"));
    EXPECT_FALSE(has(info, "EPC [Enabled]"));
}

TEST_F(ScsiGather, RefusedOperationCodeQuestionsAreRemembered)
{
    tDevice* dev = open(sim::nas_Sas_Hdd());
    drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0xA3));
    dev->drive_info.passThroughHackSet.NRSUPOP = false;
    scsiIdentifyInfo scsi{};
    scsi.version = 6;
    driveInformationSAS_SATA info{};
    EXPECT_EQ(get_SCSI_Report_Op_Codes_Data(dev, &info, &scsi), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(dev->drive_info.passThroughHackSet.NRSUPOP);
    drive->log.clear();
    EXPECT_EQ(get_SCSI_Report_Op_Codes_Data(dev, &info, &scsi), STATUS_SUCCESS);
    EXPECT_TRUE(drive->log.empty());
}

namespace
{
// The nth command (from 0) with this opcode that the gather sends, found by a
// run on an unfaulted drive: the first INQUIRY of a VPD page, or the first
// MODE SENSE (10) of a page's current values.
struct tCommandAt
{
    uint8_t opcode;
    int page;   // -1: the first command with the opcode
};

unsigned skipped_Before(const tCommandAt& at)
{
    sim::SimHost dry(make_Test_Scratch_Dir());
    sim::SimDrive& disk = dry.add_Drive(sim::nas_Sas_Hdd());
    auto device = sim::new_Device_Record();
    EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    disk.log.clear();
    driveInformationSAS_SATA info{};
    EXPECT_EQ(get_SCSI_Drive_Information(device.get(), &info), STATUS_SUCCESS);
    unsigned before = 0;
    for (const sim::CommandRecord& record : disk.log)
    {
        if (record.protocol != sim::Protocol::Scsi || record.opcode != at.opcode)
        {
            continue;
        }
        const bool vpd = at.opcode == 0x12 && (record.bytes[1] & 0x01) != 0 && record.bytes[2] == at.page;
        const bool mode = at.opcode == 0x5A && record.bytes[2] == at.page;   // page control 00b: current values
        if (at.page < 0 || vpd || mode)
        {
            (void)close_Device_Handle(device.get());
            return before;
        }
        ++before;
    }
    ADD_FAILURE() << "no such command";
    (void)close_Device_Handle(device.get());
    return 0;
}

void lowest_Aligned_7(sim::SimDriveSpec& spec)
{
    spec.lowestAlignedLba = 7;
}

// The capacity of the simulated SAS drive (7814037167 blocks of 512 bytes), or
// none: never READ CAPACITY (10)'s FFFFFFFFh. The block length is 512 either
// way (the 10-byte form names it beside FFFFFFFFh). The physical sector and
// the lowest aligned LBA as the drive sent them, or unknown (the logical
// block and 0 kept as placeholders).
struct tGeometry
{
    uint32_t physical;
    uint16_t aligned;
};
constexpr std::optional<tGeometry> NO_GEOMETRY = std::nullopt;

void expect_Capacity(const driveInformationSAS_SATA& info, bool known, std::optional<tGeometry> geometry)
{
    EXPECT_EQ(info.maxLBA, known ? UINT64_C(7814037167) : 0u);
    EXPECT_EQ(info.maxLBAUnknown, !known);
    EXPECT_EQ(info.logicalSectorSize, 512u);
    EXPECT_EQ(info.physicalSectorSizeUnknown, !geometry.has_value());
    EXPECT_EQ(info.lowestAlignedSectorUnknown, !geometry.has_value());
    EXPECT_EQ(info.physicalSectorSize, geometry ? geometry->physical : 512u);
    EXPECT_EQ(info.lowestAlignedSector, geometry ? geometry->aligned : 0u);
}

struct tCutRow
{
    const char* name;
    tCommandAt at;      // the command cut (opcode 4Dh: the LOG SENSE of page << 8 | subpage in page)
    uint32_t moved;     // bytes it moves
    std::function<void(sim::SimDriveSpec&)> edit;   // a page edited (with or without a cut; opcode 0: none)
    std::function<void(const driveInformationSAS_SATA&)> check;
};
} // namespace

// The -i gather from a drive whose answers are cut at the field read, or that
// answer with another page: the field is absent (unset), never a zero value,
// a "healthy" or a value from the bytes the drive did not send.
TEST(ScsiGatherCut, NoFieldFromABytesTheDriveDidNotSend)
{
    const std::vector<tCutRow> rows = {
        {"standard inquiry cut inside the product identification", {0x12, -1}, 20, nullptr,
         [](const driveInformationSAS_SATA& info) {
             EXPECT_EQ(std::string(info.vendorID), "KORVANE ");
             EXPECT_STREQ(info.modelNumber, "");
             EXPECT_STREQ(info.firmwareRevision, "");
         }},
        {"unit serial number, header only", {0x12, 0x80}, 4, nullptr,
         [](const driveInformationSAS_SATA& info) { EXPECT_STREQ(info.serialNumber, ""); }},
        {"unit serial number one byte short", {0x12, 0x80}, 12, nullptr,
         [](const driveInformationSAS_SATA& info) { EXPECT_STREQ(info.serialNumber, ""); }},
        {"device identification, header only", {0x12, 0x83}, 4, nullptr,
         [](const driveInformationSAS_SATA& info) {
             EXPECT_FALSE(info.worldWideNameSupported);
             EXPECT_EQ(info.worldWideName, 0u);
         }},
        {"device identification one byte short of the NAA name", {0x12, 0x83}, 15, nullptr,
         [](const driveInformationSAS_SATA& info) { EXPECT_FALSE(info.worldWideNameSupported); }},
        {"device identification answered as another page", {0, 0}, 0,
         [](sim::SimDriveSpec& spec) { spec.vpdPages[0x83][1] = 0x84; },
         [](const driveInformationSAS_SATA& info) { EXPECT_FALSE(info.worldWideNameSupported); }},
        // The drive is larger than READ CAPACITY (10) can say: it names
        // FFFFFFFFh there, which is no capacity. The 16-byte form's capacity
        // is its first 12 bytes; byte 13 the physical block exponent, bytes
        // 14-15 the lowest aligned LBA (7 here), taken together or not at all.
        {"READ CAPACITY (16) whole to the lowest aligned LBA", {0x9E, -1}, 16, lowest_Aligned_7,
         [](const driveInformationSAS_SATA& info) { expect_Capacity(info, true, tGeometry{4096, 7}); }},
        {"READ CAPACITY (16) one byte short of the lowest aligned LBA", {0x9E, -1}, 15, lowest_Aligned_7,
         [](const driveInformationSAS_SATA& info) { expect_Capacity(info, true, NO_GEOMETRY); }},
        {"READ CAPACITY (16) with the exponent, no lowest aligned LBA", {0x9E, -1}, 14, lowest_Aligned_7,
         [](const driveInformationSAS_SATA& info) { expect_Capacity(info, true, NO_GEOMETRY); }},
        {"READ CAPACITY (16) one byte short of the exponent", {0x9E, -1}, 13, lowest_Aligned_7,
         [](const driveInformationSAS_SATA& info) { expect_Capacity(info, true, NO_GEOMETRY); }},
        {"READ CAPACITY (16) with the last LBA and block length only", {0x9E, -1}, 12, lowest_Aligned_7,
         [](const driveInformationSAS_SATA& info) { expect_Capacity(info, true, NO_GEOMETRY); }},
        {"READ CAPACITY (16) one byte short of the block length", {0x9E, -1}, 11, lowest_Aligned_7,
         [](const driveInformationSAS_SATA& info) { expect_Capacity(info, false, NO_GEOMETRY); }},
        {"READ CAPACITY (16) cut to 4 bytes", {0x9E, -1}, 4, lowest_Aligned_7,
         [](const driveInformationSAS_SATA& info) { expect_Capacity(info, false, NO_GEOMETRY); }},
        {"write error counters one byte short of the byte count", {0x4D, 0x0200}, 15, nullptr,
         [](const driveInformationSAS_SATA& info) { EXPECT_EQ(info.totalBytesWritten, 0u); }},
        {"start-stop page one byte short of the week", {0x4D, 0x0E00}, 13, nullptr,
         [](const driveInformationSAS_SATA& info) {
             EXPECT_FALSE(info.dateOfManufactureValid);
             EXPECT_TRUE(info.dateOfManufactureUnreadable);
         }},
        // Subpage 0 is named in either form: the page is the date's page.
        {"start-stop page in the subpage form (SPF set, subpage 0)", {0, 0}, 0,
         [](sim::SimDriveSpec& spec) { spec.scsiLogPages[0x0E00][0] = 0x4E; },
         [](const driveInformationSAS_SATA& info) {
             EXPECT_TRUE(info.dateOfManufactureValid);
             EXPECT_EQ(info.manufactureYear, 2021);
             EXPECT_EQ(info.manufactureWeek, 7);
         }},
        {"self-test results one byte short of the failing LBA", {0x4D, 0x1000}, 19, nullptr,
         [](const driveInformationSAS_SATA& info) { EXPECT_FALSE(info.dstInfo.dstInfoValid); }},
        {"background scan one byte short of the power-on minutes", {0x4D, 0x1500}, 11, nullptr,
         [](const driveInformationSAS_SATA& info) { EXPECT_FALSE(info.powerOnMinutesValid); }},
        {"informational exceptions, header only", {0x4D, 0x2F00}, 4, nullptr,
         [](const driveInformationSAS_SATA& info) { EXPECT_EQ(info.smartStatus, 2); }},
        {"informational exceptions one byte short of the ASC", {0x4D, 0x2F00}, 8, nullptr,
         [](const driveInformationSAS_SATA& info) { EXPECT_EQ(info.smartStatus, 2); }},
        {"informational exceptions answered as another page", {0, 0}, 0,
         [](sim::SimDriveSpec& spec) { spec.scsiLogPages[0x2F00][0] = 0x2E; },
         [](const driveInformationSAS_SATA& info) { EXPECT_EQ(info.smartStatus, 2); }},
        {"informational exceptions with every flag bit set", {0, 0}, 0,
         [](sim::SimDriveSpec& spec) { spec.scsiLogPages[0x2F00][0] = 0xEF; },
         [](const driveInformationSAS_SATA& info) { EXPECT_EQ(info.smartStatus, 0); }},
        {"caching page one byte short of its DRA byte", {0x5A, 0x08}, 8 + 8 + 12, nullptr,
         [](const driveInformationSAS_SATA& info) {
             EXPECT_FALSE(info.writeCacheEnabled);
             EXPECT_FALSE(info.readLookAheadEnabled);
         }},
        {"temperature page one byte short of the temperature, no other source", {0x4D, 0x0D00}, 9,
         [](sim::SimDriveSpec& spec) { spec.scsiLogPages[0x2F00][10] = 0; },
         [](const driveInformationSAS_SATA& info) { EXPECT_FALSE(info.temperatureData.temperatureDataValid); }},
        {"caching page whose own length ends before its NV_DIS byte", {0, 0}, 0,
         [](sim::SimDriveSpec& spec) {
             spec.modePages[0x0800].resize(13);
             spec.modePages[0x0800][1] = 0x0B;
         },
         [](const driveInformationSAS_SATA& info) {
             EXPECT_FALSE(info.nvCacheEnabled);
             EXPECT_TRUE(info.writeCacheEnabled);   // its own byte came back: the step goes on
         }},
        {"caching page whose own length ends before its DRA byte", {0, 0}, 0,
         [](sim::SimDriveSpec& spec) {
             spec.modePages[0x0800].resize(12);
             spec.modePages[0x0800][1] = 0x0A;
         },
         [](const driveInformationSAS_SATA& info) {
             EXPECT_FALSE(info.readLookAheadEnabled);
             EXPECT_FALSE(info.nvCacheEnabled);
             EXPECT_TRUE(info.writeCacheEnabled);
         }},
        {"power condition page whose own length ends before its timer bits", {0, 0}, 0,
         [](sim::SimDriveSpec& spec) {
             spec.modePages[0x1A00].resize(3);
             spec.modePages[0x1A00][1] = 0x01;
         },
         [](const driveInformationSAS_SATA& info) {
             for (uint8_t index = 0; index < info.numberOfFeaturesSupported; ++index)
             {
                 EXPECT_STRNE(info.featuresSupported[index], "Power Conditions [Enabled]");
             }
         }},
        {"informational exceptions control page, header only", {0x5A, 0x1C}, 8, nullptr,
         [](const driveInformationSAS_SATA& info) {
             for (uint8_t index = 0; index < info.numberOfFeaturesSupported; ++index)
             {
                 EXPECT_NE(std::string(info.featuresSupported[index]).rfind("Informational Exceptions", 0), 0u);
             }
         }},
    };
    for (const tCutRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        if (row.edit)
        {
            row.edit(spec);
        }
        const bool byIndex = row.at.opcode != 0 && row.at.opcode != 0x4D;
        const unsigned before = byIndex ? skipped_Before(row.at) : 0;   // its own host, gone before this one
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& disk = host.add_Drive(spec);
        auto device = sim::new_Device_Record();
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (row.at.opcode != 0)
        {
            if (row.at.opcode == 0x4D)
            {
                disk.add_Fault(sim::short_Transfer_Fault(row.moved)
                                   .on_Log_Sense(row.at.page >> 8, row.at.page & 0xFF)
                                   .times(1));
            }
            else
            {
                disk.add_Fault(sim::short_Transfer_Fault(row.moved).on_Scsi(row.at.opcode).after(before).times(1));
            }
        }
        driveInformationSAS_SATA info{};
        ASSERT_EQ(get_SCSI_Drive_Information(device.get(), &info), STATUS_SUCCESS);
        row.check(info);
        (void)close_Device_Handle(device.get());
    }
}

// The security protocol list: only the entries that came back are protocols.
// Cut inside its 8-byte header it is no list; cut after its first entry it
// lists protocol 00h only.
TEST_F(ScsiGather, SecurityProtocolsOnlyFromTheListThatCameBack)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.securityProtocolPages[0x00] = {0, 0, 0, 0, 0, 0, 0, 3, 0x00, 0x01, 0xEF};
    tDevice* dev = open(spec);
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_Drive_Information(dev, &info), STATUS_SUCCESS);
    ASSERT_TRUE(info.securityInfo.securityProtocolInfoValid);
    EXPECT_TRUE(info.securityInfo.tcg);
    EXPECT_TRUE(has(info, "TCG"));
    for (const uint32_t moved : {7u, 9u})
    {
        SCOPED_TRACE(moved);
        // Cut inside the header: its length's high byte came back, its low byte did not.
        if (moved == 7u)
        {
            drive->spec.securityProtocolPages[0x00] = {0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x01, 0xEF};
        }
        else
        {
            drive->spec.securityProtocolPages[0x00] = {0, 0, 0, 0, 0, 0, 0, 3, 0x00, 0x01, 0xEF};
        }
        // The first SECURITY PROTOCOL IN asks for no data; the second reads the list.
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(0xA2).after(1).times(1));
        driveInformationSAS_SATA cut{};
        ASSERT_EQ(get_SCSI_Drive_Information(dev, &cut), STATUS_SUCCESS);
        EXPECT_FALSE(cut.securityInfo.tcg);
        EXPECT_FALSE(cut.securityInfo.ataDeviceServerSecurity);
        EXPECT_FALSE(has(cut, "TCG"));
        EXPECT_EQ(cut.securityInfo.securityProtocolInfoValid, moved == 9u);
        drive->faults.clear();
    }
}

// The supported pages list names only the pages within its page length;
// bytes the drive sends past the page are no pages.
TEST_F(ScsiGather, PageListEndsAtItsPageLength)
{
    struct row
    {
        uint8_t pageLength;
        tPages asked;
    };
    const row rows[] = {
        {2, {{0x00, 0}, {0x80, 0}}},
        {3, {{0x00, 0}, {0x80, 0}, {0x83, 0}}},
    };
    tDevice* dev = open(sim::nas_Sas_Hdd());
    for (const row& r : rows)
    {
        SCOPED_TRACE(static_cast<int>(r.pageLength));
        // Four pages sent whatever the page length says.
        drive->spec.vpdPages[0x00] = sim::Bytes{0x00, 0x00, 0x00, r.pageLength, 0x00, 0x80, 0x83, 0xB1};
        drive->log.clear();
        scsiIdentifyInfo scsi{};
        scsi.version = 6;
        driveInformationSAS_SATA info{};
        ASSERT_EQ(get_SCSI_VPD_Data(dev, &info, &scsi), STATUS_SUCCESS);
        EXPECT_EQ(pages_Asked(SCSI_INQUIRY), r.asked);
    }
}

// READ CAPACITY (16) refused beside READ CAPACITY (10)'s FFFFFFFFh: the
// capacity is unknown (never 4294967295), the block length the 10-byte form's.
TEST_F(ScsiGather, RefusedSixteenByteCapacityBesideTheTenByteMarkerIsUnknown)
{
    tDevice* handle = open(sim::nas_Sas_Hdd());
    ASSERT_GT(drive->spec.maxLba, UINT32_MAX);
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_Drive_Information(handle, &info), STATUS_SUCCESS);
    expect_Capacity(info, false, NO_GEOMETRY);
}

// A device type that is not asked for its capacity (1Fh) has none: unknown,
// never a capacity of 0 nor a physical sector of 0 bytes.
TEST_F(ScsiGather, DeviceTypeNotAskedHasAnUnknownCapacity)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.scsiDeviceType = 0x1F;
    tDevice* handle = open(spec);
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_Drive_Information(handle, &info), STATUS_SUCCESS);
    EXPECT_TRUE(pages_Asked(0x25).empty() && pages_Asked(0x9E).empty());
    EXPECT_TRUE(info.maxLBAUnknown);
    EXPECT_TRUE(info.physicalSectorSizeUnknown);
    EXPECT_TRUE(info.lowestAlignedSectorUnknown);
    EXPECT_EQ(info.maxLBA, 0u);
    EXPECT_EQ(info.logicalSectorSize, 0u);
}

// The sense of each READ CAPACITY is looked at: a 10-byte form failing with a
// corrupt format (MEDIUM ERROR, 31h/00h) marks the medium even when the
// 16-byte form is then refused for another reason.
TEST_F(ScsiGather, CorruptFormatSeenInTheTenByteFormsSense)
{
    tDevice* handle = open(sim::nas_Sas_Hdd());
    drive->add_Fault(sim::sense_Fault(0x03, 0x31, 0x00).on_Scsi(0x25));
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
    driveInformationSAS_SATA info{};
    ASSERT_EQ(get_SCSI_Drive_Information(handle, &info), STATUS_SUCCESS);
    EXPECT_TRUE(info.mediumFormatCorrupt);
    EXPECT_TRUE(has(info, "Format Corrupt - not all features identifiable."));
    EXPECT_TRUE(info.maxLBAUnknown);
    EXPECT_EQ(info.logicalSectorSize, 0u);
}

// The FARM page (3Dh/03h) tells itself by its signature qword: bits 63 and
// 62 set, bits 47-0 the letters FARMER, at the page's bytes 4-11 or as the
// data of its header parameter (0000h) wherever that stands. Either names
// the page, on a drive that honours the parameter pointer and on one that
// sends the page from its start. A header parameter too short for the
// qword, another qword, or the qword in another parameter's data is no FARM
// page.
TEST(ScsiGatherFarm, FarmPageByTheSignatureOfItsHeaderParameter)
{
    constexpr uint64_t SIGNATURE = UINT64_C(0x4641524D4552);
    const auto page_With = [](uint16_t code, uint64_t qword, size_t length) {
        sim::Bytes page = {0x7D, 0x03, 0x00, 0x00, 0x00, 0x00, 0x03, static_cast<uint8_t>(length)};
        sim::put_Be_Bytes(page, 4, code, 2);
        sim::put_Be_Bytes(page, 8, qword, 8);
        page.resize(8 + length);
        sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
        return page;
    };
    sim::Bytes inThePageHeader = {0x7D, 0x03, 0x00, 0x10, 0xC0, 0x00, 0x46, 0x41, 0x52, 0x4D, 0x45, 0x52};
    inThePageHeader.resize(20, 0);
    sim::Bytes inTheHeaderBit63Clear = inThePageHeader;
    inTheHeaderBit63Clear[4] = 0x40;
    // A vendor's parameter (8000h, 4 bytes of the letters' bytes) before the
    // header parameter.
    const auto vendor_First = [&](size_t length) {
        sim::Bytes page = page_With(0x0000, UINT64_C(0xC000) << 48 | SIGNATURE, length);
        const sim::Bytes vendor = {0x80, 0x00, 0x03, 0x04, 0x46, 0x41, 0x52, 0x4D};
        page.insert(page.begin() + 4, vendor.begin(), vendor.end());
        sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
        return page;
    };
    const sim::Bytes vendorFirst = vendor_First(8);
    const sim::Bytes vendorFirstShort = vendor_First(7);
    const struct
    {
        const char* name;
        sim::Bytes page;
        bool farm;
    } rows[] = {
        {"the signature", page_With(0x0000, UINT64_C(0xC000) << 48 | SIGNATURE, 8), true},
        {"the signature with bits 61-48 set", page_With(0x0000, UINT64_C(0xFFFF) << 48 | SIGNATURE, 8), true},
        {"bit 62 clear", page_With(0x0000, UINT64_C(0x8000) << 48 | SIGNATURE, 8), false},
        {"bit 63 clear", page_With(0x0000, UINT64_C(0x4000) << 48 | SIGNATURE, 8), false},
        {"another last letter", page_With(0x0000, UINT64_C(0xC000) << 48 | (SIGNATURE + 1), 8), false},
        {"a header parameter one byte short of the qword", page_With(0x0000, UINT64_C(0xC000) << 48 | SIGNATURE, 7),
         false},
        {"the signature in another parameter", page_With(0x0001, UINT64_C(0xC000) << 48 | SIGNATURE, 8), false},
        {"the signature in the page's bytes 4-11", inThePageHeader, true},
        {"the page's bytes 4-11 with bit 63 clear", inTheHeaderBit63Clear, false},
        {"the header parameter after a vendor's", vendorFirst, true},
        {"the header parameter after a vendor's, one byte short of the qword", vendorFirstShort, false},
    };
    for (const auto& row : rows)
    {
        for (const bool honoursPointer : {false, true})
        {
            SCOPED_TRACE(testing::Message() << row.name << (honoursPointer ? ", pointer honoured" : ", from the start"));
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            spec.logSenseFromParameterPointer = honoursPointer;
            spec.scsiLogPages[0x3D03] = row.page;
            const driveInformationSAS_SATA info = gathered_Info(spec);
            bool farm = false;
            for (uint8_t index = 0; index < info.numberOfFeaturesSupported; ++index)
            {
                farm = farm ||
                       std::string(info.featuresSupported[index]) == "Field Accessible Reliability Metrics (FARM)";
            }
            EXPECT_EQ(farm, row.farm);
        }
    }
}

// The protection types -i lists come from the SPT field of the Extended
// INQUIRY Data page (byte 4 bits 5:3), and only on a drive that sets PROTECT
// (standard INQUIRY byte 5 bit 0). SPT as the standard defines it: 000b type
// 1; 001b types 1 and 2; 010b type 2; 011b types 1 and 3; 100b type 3; 101b
// types 2 and 3; 110b the types of the Supported Block Lengths and
// Protection Types page (here T1PS of its 512-byte descriptor and T3PS of
// its 4096-byte one); 111b types 1, 2 and 3. ACTIVATE_MICROCODE (bits 7:6)
// and GRD_CHK, APP_CHK, REF_CHK (bits 2:0) are set around the field. The type
// READ CAPACITY (16) names enabled (PROT_EN, P_TYPE + 1) is marked.
TEST(ScsiGatherProtection, TypesFromTheSptFieldOfADriveThatSetsProtect)
{
    using tTexts = std::vector<std::string>;
    const struct
    {
        uint8_t spt;
        uint8_t readCapacityByte12;
        tTexts listed;
    } rows[] = {
        {0, 0x00, {"Protection Type 1"}},
        {1, 0x00, {"Protection Type 1", "Protection Type 2"}},
        {2, 0x00, {"Protection Type 2"}},
        {3, 0x00, {"Protection Type 1", "Protection Type 3"}},
        {4, 0x00, {"Protection Type 3"}},
        {5, 0x00, {"Protection Type 2", "Protection Type 3"}},
        {6, 0x00, {"Protection Type 1", "Protection Type 3"}},
        {7, 0x00, {"Protection Type 1", "Protection Type 2", "Protection Type 3"}},
        // Enabled: P_TYPE 001b (type 2), 000b (type 1), 010b (type 3).
        {1, 0x03, {"Protection Type 1", "Protection Type 2 [Enabled]"}},
        {0, 0x01, {"Protection Type 1 [Enabled]"}},
        {7, 0x05, {"Protection Type 1", "Protection Type 2", "Protection Type 3 [Enabled]"}},
        // P_TYPE without PROT_EN enables nothing.
        {7, 0x04, {"Protection Type 1", "Protection Type 2", "Protection Type 3"}},
    };
    // Header, then 512 bytes with T1PS and 4096 bytes with T3PS.
    const sim::Bytes blockLengths = {0x00, 0xB4, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02,
                                     0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x08, 0x00, 0x00};
    for (const auto& row : rows)
    {
        for (const bool protect : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "SPT " << unsigned{row.spt} << ", READ CAPACITY (16) byte 12 "
                                            << unsigned{row.readCapacityByte12}
                                            << (protect ? ", PROTECT set" : ", PROTECT clear"));
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            sim::complete_Images(spec);
            spec.inquiry[5] = static_cast<uint8_t>(protect ? 0x01 : 0x00);
            spec.vpdPages[0x86][4] = static_cast<uint8_t>(0xC7 | row.spt << 3);
            spec.vpdPages[0xB4] = blockLengths;
            spec.readCapacityProtection = row.readCapacityByte12;
            const driveInformationSAS_SATA info = gathered_Info(spec);
            tTexts listed;
            for (uint8_t index = 0; index < info.numberOfFeaturesSupported; ++index)
            {
                const std::string text = info.featuresSupported[index];
                if (text.starts_with("Protection Type"))
                {
                    listed.push_back(text);
                }
            }
            EXPECT_EQ(listed, protect ? row.listed : tTexts{});
        }
    }
}
