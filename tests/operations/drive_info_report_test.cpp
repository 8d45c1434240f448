// The printed report of `-i`: whole reports of simulated drives compared with
// golden texts, and the lines that depend on what a record holds.
#include "drive_info.h"

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string read_Golden(const std::string& name)
{
    std::ifstream file(std::string(TESSALY_SOURCE_DIR) + "/tests/operations/golden/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string printed(const std::function<void()>& print)
{
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

// The report of one simulated drive opened by its handle.
std::string report_Of(sim::SimDriveSpec spec, const char* handle, bool showChildInfo = false)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(std::move(spec));
    auto device = sim::new_Device_Record();
    EXPECT_EQ(get_Lin_Device(handle, device.get()), STATUS_SUCCESS);
    opStatus status = STATUS_FAILURE;
    const std::string text = printed([&] { status = print_Drive_Information(device.get(), showChildInfo); });
    EXPECT_EQ(status, STATUS_SUCCESS);
    (void)close_Device_Handle(device.get());
    return text;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(DriveInfoReport, WholeReportsOfTheSimulatedDrives)
{
    EXPECT_EQ(report_Of(sim::nas_Sata_Hdd(), "/dev/sg0"), read_Golden("nas_sata_hdd.txt"));
    EXPECT_EQ(report_Of(sim::nas_Sata_Ssd(), "/dev/sg0"), read_Golden("nas_sata_ssd.txt"));
    EXPECT_EQ(report_Of(sim::nas_Sas_Hdd(), "/dev/sg0"), read_Golden("nas_sas_hdd.txt"));
    EXPECT_EQ(report_Of(sim::nvme_Ssd(), "/dev/nvme0n1"), read_Golden("nvme_ssd.txt"));
    EXPECT_EQ(report_Of(sim::usb_Sata_Hdd(), "/dev/sg0"), read_Golden("usb_sata_hdd.txt"));
}

TEST(DriveInfoReport, ChildInformationPrintsTranslatorAndDriveApart)
{
    struct Case
    {
        const char* what;
        sim::SimDriveSpec spec;
        const char* translatorModel;   // the translator's INQUIRY product identification, 16 characters
        const char* driveModel;
    };
    const Case cases[] = {
        {"behind a USB bridge", sim::usb_Sata_Hdd(), "External Disk   ", "ZQ2000VN004-2E4166"},
        // The kernel's own translator names the drive by its model's first 16 characters.
        {"on a SATA port", sim::nas_Sata_Hdd(), "ZQ4000VN006-3CW1", "ZQ4000VN006-3CW101"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = report_Of(c.spec, "/dev/sg0", true);
        const size_t translator = text.find("SCSI Translator Reported Information:\n");
        const size_t drive = text.find("ATA Reported Information:\n");
        ASSERT_NE(translator, std::string::npos);
        ASSERT_NE(drive, std::string::npos);
        EXPECT_LT(translator, drive);
        EXPECT_TRUE(contains(text.substr(drive), std::string("\tModel Number: ") + c.driveModel + "\n"));
        EXPECT_TRUE(contains(text.substr(translator, drive - translator),
                             std::string("\tModel Number: ") + c.translatorModel + "\n"));
    }
}

TEST(DriveInfoReport, WhatARecordDoesNotHoldIsSaidSo)
{
    auto info = std::make_unique<driveInformationSAS_SATA>();
    info->humidityData = {};
    info->dstInfo.dstInfoValid = true;   // a self-test, but no power-on time to measure it by
    info->dstInfo.entryFound = true;
    info->dstInfo.testPowerOnHours = 5;
    const std::string text = printed([&] { print_SAS_SATA_Device_Information(info.get()); });
    EXPECT_TRUE(contains(text, "\tTemperature Data:\n\t\tCurrent Temperature (C): Not Reported\n"
                               "\t\tHighest Temperature (C): Not Reported\n\t\tLowest Temperature (C): Not Reported\n"));
    EXPECT_FALSE(contains(text, "Humidity"));
    EXPECT_TRUE(contains(text, "\tLast DST information:\n\t\tTime since last DST (hours): Indeterminate\n"
                               "\t\tDST Status/Result: 0x0\n\t\tDST Test run: 0x0\n"));
    EXPECT_TRUE(contains(text, "\tPower On Time: Not Reported\n\tPower On Hours: Not Reported\n"));
    // No self-test log read: none is supported.
    info->dstInfo.dstInfoValid = false;
    EXPECT_TRUE(contains(printed([&] { print_SAS_SATA_Device_Information(info.get()); }),
                         "\tLast DST information:\n\t\tNot supported\n"));
    // No capacity, sizes or workload that could not be read are shown as zeros.
    EXPECT_TRUE(contains(text, "\tDrive Capacity: Not Reported\n"));
    EXPECT_TRUE(contains(text, "\tLogical Sector Size (B): Not Reported\n"));
    EXPECT_TRUE(contains(text, "\tAnnualized Workload Rate (TB/yr): Not Reported\n"));
    EXPECT_TRUE(contains(text, "\tSpecifications Supported:\n\t\tNone reported by device.\n"));
}

// `-i` of the simulated 4 TB SAS drive (7814037167 blocks of 512 bytes: READ
// CAPACITY (10) names FFFFFFFFh) whose READ CAPACITY (16) moves 12 bytes: the
// true capacity, 512 x 7814037167 bytes = 4.00 TB, 3.64 TiB; without its
// exponent and lowest aligned LBA the physical sector and the alignment are
// not reported (never the logical size and 0 in their place). Refused: no
// capacity and no last LBA; never the 10-byte form's 4294967295 nor its
// 2.20 TB.
TEST(DriveInfoReport, CapacityFromTheSixteenByteFieldsThatCameBack)
{
    struct Row
    {
        const char* name;
        sim::FaultRule fault;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"12 bytes",
         sim::short_Transfer_Fault(12).on_Scsi(0x9E),
         {"\tDrive Capacity (TB/TiB): 4.00/3.64\n", "\tMaxLBA: 7814037167\n", "\tLogical Sector Size (B): 512\n",
          "\tPhysical Sector Size (B): Not Reported\n", "\tSector Alignment: Not Reported\n"}},
        {"refused",
         sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E),
         {"\tDrive Capacity: Not Reported\n", "\tMaxLBA: Not Reported\n", "\tLogical Sector Size (B): 512\n"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& disk = host.add_Drive(sim::nas_Sas_Hdd());
        disk.add_Fault(row.fault);
        auto device = sim::new_Device_Record();
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        opStatus status = STATUS_FAILURE;
        const std::string text = printed([&] { status = print_Drive_Information(device.get(), false); });
        EXPECT_EQ(status, STATUS_SUCCESS);
        for (const std::string& line : row.lines)
        {
            EXPECT_TRUE(contains(text, line)) << line;
        }
        EXPECT_FALSE(contains(text, "4294967295"));
        EXPECT_FALSE(contains(text, "2.20/2.00"));
        (void)close_Device_Handle(device.get());
    }
}

// A capacity marked unknown is no capacity, whatever else the record holds
// (a merged record keeps the bridged drive's geometry).
TEST(DriveInfoReport, UnknownCapacityIsNotReportedBesideAGeometry)
{
    auto info = std::make_unique<driveInformationSAS_SATA>();
    info->maxLBAUnknown = true;
    info->logicalSectorSize = 512;
    info->chsGeometry.chsGeometryValid = true;
    info->chsGeometry.defaultCylinders = 1000;
    info->chsGeometry.defaultHeads = 16;
    info->chsGeometry.defaultSectorsPerTrack = 63;
    const std::string text = printed([&] { print_SAS_SATA_Device_Information(info.get()); });
    EXPECT_TRUE(contains(text, "\tDrive Capacity: Not Reported\n"));
}

TEST(DriveInfoReport, HumidityAndGeometryLines)
{
    auto info = std::make_unique<driveInformationSAS_SATA>();
    info->humidityData = {true, 40, true, 255, false, 0};
    info->logicalSectorSize = 512;
    info->chsGeometry = {true, 16383, 16, 63, true, 1000, 10, 50, 0};
    info->powerOnMinutesValid = true;
    info->powerOnMinutes = 600;
    info->totalBytesRead = 400000000000;
    info->totalBytesWritten = 600000000000;
    const std::string text = printed([&] { print_SAS_SATA_Device_Information(info.get()); });
    EXPECT_TRUE(contains(text, "\tHumidity Data:\n\t\tCurrent Humidity (%): 40\n"
                               "\t\tHighest Humidity (%): Invalid Reading\n\t\tLowest Humidity (%): Not Reported\n"));
    EXPECT_TRUE(contains(text, "\tDefault CHS: 16383 | 16 | 63\n\tCurrent CHS: 1000 | 10 | 50\n"
                               "\tSimulated MaxLBA: 500000\n"));
    EXPECT_FALSE(contains(text, "\tMaxLBA:"));
    // 16383 x 16 x 63 sectors of 512 bytes.
    EXPECT_TRUE(contains(text, "\tDrive Capacity (GB/GiB): 8.46/7.87\n"));
    // 0.4 TB read and 0.6 TB written in ten hours: 876 TB a year.
    EXPECT_TRUE(contains(text, "\tAnnualized Workload Rate (TB/yr): 876.00\n"));
}

// The workload rate is of the bytes read and written both over the power-on
// time. The SAS drive has written 3.5e12 and read 5e12 bytes (pages 02h and
// 03h, parameter 0005h) in 21000 hours (page 15h): 8.5 TB x 525600 /
// 1260000 minutes = 3.55 TB a year. A total the drive does not report gives
// no rate: the other total alone would make 2.09 (reads) or 1.46 (writes),
// rates of no workload the drive counted; without the hours there is none.
TEST(DriveInfoReport, WorkloadRateOnlyFromBothTotalsAndThePowerOnTime)
{
    // Pages 02h and 03h holding only their first error counter, 0000h (11).
    const auto without_Bytes_Processed = [](uint8_t page) {
        return sim::scsi_Log_Page(page, 0, {{0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 0x00, 11}});
    };
    const struct
    {
        const char* what;
        std::function<void(sim::SimDriveSpec&)> change;
        const char* lines;
    } rows[] = {
        {"both totals and the hours", [](sim::SimDriveSpec&) {},
         "\tAnnualized Workload Rate (TB/yr): 3.55\n\tTotal Bytes Read (TB): 5.00\n"
         "\tTotal Bytes Written (TB): 3.50\n"},
        {"the bytes written not reported",
         [&](sim::SimDriveSpec& spec) { spec.scsiLogPages[0x0200] = without_Bytes_Processed(0x02); },
         "\tAnnualized Workload Rate (TB/yr): Not Reported\n\tTotal Bytes Read (TB): 5.00\n"
         "\tTotal Bytes Written (B): Not Reported\n"},
        {"the bytes read not reported",
         [&](sim::SimDriveSpec& spec) { spec.scsiLogPages[0x0300] = without_Bytes_Processed(0x03); },
         "\tAnnualized Workload Rate (TB/yr): Not Reported\n\tTotal Bytes Read (B): Not Reported\n"
         "\tTotal Bytes Written (TB): 3.50\n"},
        {"no power-on time", [](sim::SimDriveSpec& spec) { spec.scsiLogPages.erase(0x1500); },
         "\tAnnualized Workload Rate (TB/yr): Not Reported\n\tTotal Bytes Read (TB): 5.00\n"
         "\tTotal Bytes Written (TB): 3.50\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        row.change(spec);
        const std::string text = report_Of(spec, "/dev/sg0");
        EXPECT_TRUE(contains(text, row.lines)) << text;
    }
}

TEST(DriveInfoReport, NvmeReportLines)
{
    auto info = std::make_unique<driveInformationNVMe>();
    info->controllerData.numberOfPowerStatesSupported = 5;
    info->smartData.valid = true;
    info->smartData.compositeTemperatureKelvin = 318;
    info->smartData.mediumIsReadOnly = true;
    info->smartData.powerOnHoursAsDouble = 100;
    info->dstInfo.dstInfoValid = true;
    info->dstInfo.entryFound = true;
    info->dstInfo.testPowerOnHours = 120;
    info->controllerData.fguid[3] = 0xAB;
    info->namespaceData.valid = true;
    info->namespaceData.namespaceSize = 999;
    info->namespaceData.logicalBlockSize = 512;
    const std::string text = printed([&] { (void)print_NVMe_Device_Information(info.get()); });
    EXPECT_TRUE(contains(text, "\tNVMe Version: Not reported (NVMe 1.1 or older)\n"));
    EXPECT_TRUE(contains(text, "\tNumber of supported power states: 5\n"));
    EXPECT_TRUE(contains(text, "\tRead-Only Medium: True\n"));
    EXPECT_TRUE(contains(text, "\tComposite Temperature (K): 318\n"));
    EXPECT_TRUE(contains(text, "\t\tTime since last DST (hours): Indeterminate\n"));
    EXPECT_TRUE(contains(text, "\tFGUID: 000000AB000000000000000000000000\n"));
    EXPECT_TRUE(contains(text, "\tNGUID: Not Supported\n"));
    EXPECT_TRUE(contains(text, "\tNamespace Size (KB/KiB): 511.49/499.50\n\tNamespace Size (LBAs): 999\n"));

    info->namespaceData.valid = false;
    info->dstInfo.entryFound = false;   // a log that holds no result
    info->smartData.powerOnHoursAsDouble = 0;
    const std::string invalid = printed([&] { (void)print_NVMe_Device_Information(info.get()); });
    EXPECT_TRUE(contains(invalid, "\nNVMe Namespace Information:\n\tERROR: Could not get namespace data!\n"));
    EXPECT_TRUE(contains(invalid, "\t\tDST has never been run\n"));
    EXPECT_TRUE(contains(invalid, "\tAnnualized Workload Rate (TB/yr): Not Reported\n"));
}

TEST(DriveInfoReport, DriveTypeNames)
{
    EXPECT_STREQ(get_Drive_Type_String(nullptr), "Invalid device structure pointer");
    tDevice device{};
    const std::pair<eDriveType, const char*> names[] = {
        {UNKNOWN_DRIVE, "UNKNOWN"}, {ATA_DRIVE, "ATA"},     {SCSI_DRIVE, "SCSI"},   {RAID_DRIVE, "RAID"},
        {NVME_DRIVE, "NVMe"},       {ATAPI_DRIVE, "ATAPI"}, {FLASH_DRIVE, "FLASH"}, {LEGACY_TAPE_DRIVE, "TAPE"},
        {static_cast<eDriveType>(8), "UNKNOWN"}};
    for (const auto& [type, name] : names)
    {
        device.drive_info.driveType = type;
        EXPECT_STREQ(get_Drive_Type_String(&device), name);
    }
}

namespace
{
// The lines under "\tLast DST information:" (the heading included) of a report.
std::string last_DST_Block(const std::string& report)
{
    const size_t start = report.find("\tLast DST information:\n");
    const size_t end = report.find("\tLong Drive Self Test Time:");
    if (start == std::string::npos || end == std::string::npos || end < start)
    {
        return "no self-test block in:\n" + report;
    }
    return report.substr(start, end - start);
}

// The block of a log whose newest entry is shown: the hours since it (or
// "Indeterminate"), its result and its test, and the LBA line when the
// result names one.
std::string entry_Block(const char* since, const char* status, const char* test, const char* lba = nullptr)
{
    std::string block = std::string("\tLast DST information:\n\t\tTime since last DST (hours): ") + since +
                        "\n\t\tDST Status/Result: " + status + "\n\t\tDST Test run: " + test + "\n";
    if (lba != nullptr)
    {
        block += std::string("\t\tError occurred at LBA: ") + lba + "\n";
    }
    return block;
}

// The block of a log that holds no entry.
const std::string NEVER_RUN = "\tLast DST information:\n\t\tDST has never been run\n";

// The newest self-test of a SATA drive's log.
struct tAtaSelfTest
{
    uint8_t test;
    uint8_t status;   // result in bits 7-4
    uint16_t stamp;   // the descriptor's 16-bit power-on hour
    uint64_t lba;
};

// The NAS hard drive at `hours` (device statistic and attribute 9, the
// attribute `minutesPast` later within its hour) whose extended self-test log
// holds one descriptor, or none.
sim::SimDriveSpec sata_At_Hours(uint32_t hours, uint32_t minutesPast, const std::optional<tAtaSelfTest>& newest)
{
    constexpr size_t PAGE = 512;
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::put_Le_Bytes(spec.ataLogs[0x04], PAGE + 0x10, sim::statistic(hours), 8);
    const uint64_t milliseconds = uint64_t{minutesPast} * 60000;
    EXPECT_TRUE(sim::set_Attribute_Raw(spec.smartData, 9, hours | milliseconds << 32));
    sim::Bytes log(PAGE, 0);
    log[0] = 0x01;
    if (newest)
    {
        sim::put_Le_Bytes(log, 2, 1, 2);   // the newest descriptor is the first
        log[4] = newest->test;
        log[5] = newest->status;
        sim::put_Le_Bytes(log, 6, newest->stamp, 2);
        log[8] = 0x2A;   // checkpoint
        sim::put_Le_Bytes(log, 9, newest->lba, 6);
    }
    sim::seal_Page(log);
    spec.ataLogs[0x07] = log;
    return spec;
}

constexpr uint64_t NO_LBA_48 = UINT64_C(0xFFFFFFFFFFFF);
} // namespace

// The descriptor keeps the low 16 bits of the hour the test ran at: the hours
// since are now minus the stamp, modulo 65536, never more than the drive has
// run. An entry at any hour, 0 included, is an entry.
TEST(DriveInfoReport, SataSelfTestHoursAcrossTheSixteenBitWrap)
{
    struct Row
    {
        const char* name;
        uint32_t hours;
        uint32_t minutesPast;
        std::optional<tAtaSelfTest> newest;
        std::string block;
    };
    const Row rows[] = {
        {"empty log", 12345, 0, std::nullopt, NEVER_RUN},
        {"failed at hour 0", 12345, 0, tAtaSelfTest{0x01, 0x70, 0, 5000},
         entry_Block("12345.00", "0x7", "0x1", "5000")},
        {"stamp above a young drive's hours", 100, 0, tAtaSelfTest{0x02, 0x00, 120, NO_LBA_48},
         entry_Block("Indeterminate", "0x0", "0x2")},
        {"65534 h, stamp 65535", 65534, 0, tAtaSelfTest{0x81, 0x00, 65535, NO_LBA_48},
         entry_Block("Indeterminate", "0x0", "0x81")},
        {"65535 h, stamp 65535", 65535, 0, tAtaSelfTest{0x82, 0x00, 65535, NO_LBA_48},
         entry_Block("0.00", "0x0", "0x82")},
        {"65535 h, stamp 0", 65535, 0, tAtaSelfTest{0x01, 0x50, 0, 0x123456},
         entry_Block("65535.00", "0x5", "0x1", "1193046")},
        {"65536 h, stamp 0", 65536, 0, tAtaSelfTest{0x02, 0x70, 0, 7777}, entry_Block("0.00", "0x7", "0x2", "7777")},
        {"65536 h, stamp 65535", 65536, 0, tAtaSelfTest{0x01, 0x00, 65535, NO_LBA_48},
         entry_Block("1.00", "0x0", "0x1")},
        {"65537 h, stamp 1", 65537, 0, tAtaSelfTest{0x02, 0x00, 1, NO_LBA_48}, entry_Block("0.00", "0x0", "0x2")},
        {"65537 h, stamp 65535", 65537, 0, tAtaSelfTest{0x81, 0x10, 65535, NO_LBA_48},
         entry_Block("2.00", "0x1", "0x81")},
        {"70000 h, stamp 3464", 70000, 0, tAtaSelfTest{0x02, 0x00, 3464, NO_LBA_48},
         entry_Block("1000.00", "0x0", "0x2")},
        {"70000 h 30 min, stamp 3464", 70000, 30, tAtaSelfTest{0x01, 0x00, 3464, NO_LBA_48},
         entry_Block("1000.50", "0x0", "0x1")},
        // Within the hour begun: the stamp of that hour, never the next.
        {"100 h 30 min, stamp 100", 100, 30, tAtaSelfTest{0x02, 0x00, 100, NO_LBA_48},
         entry_Block("0.50", "0x0", "0x2")},
        {"100 h 30 min, stamp 101", 100, 30, tAtaSelfTest{0x01, 0x00, 101, NO_LBA_48},
         entry_Block("Indeterminate", "0x0", "0x1")},
        {"70000 h, stamp 4464", 70000, 0, tAtaSelfTest{0x82, 0x00, 4464, NO_LBA_48},
         entry_Block("0.00", "0x0", "0x82")},
        {"70000 h, stamp 65000 from before the wrap", 70000, 0, tAtaSelfTest{0x02, 0x70, 65000, 5000},
         entry_Block("5000.00", "0x7", "0x2", "5000")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(last_DST_Block(report_Of(sata_At_Hours(row.hours, row.minutesPast, row.newest), "/dev/sg0")),
                  row.block);
    }
}

// The SMART self-test log's descriptors carry the same 16-bit stamp.
TEST(DriveInfoReport, SataSmartSelfTestLogEntryAtHourZero)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Ssd();   // 800 power-on hours
    sim::Bytes log(512, 0);
    log[0] = 0x01;
    log[2] = 0x81;                        // short, captive
    log[3] = 0x70;                        // read element failed
    sim::put_Le_Bytes(log, 4, 0, 2);      // hour 0
    log[6] = 0x33;                        // checkpoint
    sim::put_Le_Bytes(log, 7, 5000, 4);   // failing LBA
    log[508] = 1;
    sim::seal_Page(log);
    spec.ataLogs[0x06] = log;
    EXPECT_EQ(last_DST_Block(report_Of(spec, "/dev/sg0")),
              entry_Block("800.00", "0x7", "0x81", "5000"));
}

namespace
{
// The newest result of a SCSI self-test results page.
struct tScsiSelfTest
{
    uint8_t codeAndResult;   // self-test code in bits 7-5, result in bits 3-0
    uint16_t stamp;
    uint64_t lba;
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
};

// The NAS SCSI drive at `hours`, its self-test results page holding this
// result in parameter 0001h.
sim::SimDriveSpec sas_At_Hours(uint32_t hours, const tScsiSelfTest& newest)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::put_Be_Bytes(spec.scsiLogPages[0x1500], 8, uint64_t{hours} * 60, 4);   // minutes of parameter 0000h
    constexpr uint8_t NUMBER = 0x2B;   // self-test number
    spec.scsiLogPages[0x1000] = sim::scsi_Log_Page(
        0x10, 0x00,
        {sim::scsi_Self_Test_Result(0x0001, {newest.codeAndResult, NUMBER, newest.stamp, newest.lba,
                                             newest.senseKey, newest.asc, newest.ascq, 0})});
    return spec;
}
} // namespace

// The SCSI stamp stops at FFFFh, which stands for FFFFh hours or more: the
// time since is then not known. The step below it is an hour like any other.
TEST(DriveInfoReport, SasSelfTestStampSaturatesAtFFFFh)
{
    struct Row
    {
        const char* name;
        uint32_t hours;
        tScsiSelfTest newest;
        std::string block;
    };
    const Row rows[] = {
        {"stamp FFFEh", 70000, {0x40, 0xFFFE, UINT64_MAX, 0, 0, 0}, entry_Block("4466.00", "0x0", "0x2")},
        {"stamp FFFFh", 70000, {0x20, 0xFFFF, UINT64_MAX, 0, 0, 0}, entry_Block("Indeterminate", "0x0", "0x1")},
        {"failed at hour 0", 21000, {0x27, 0, 5000, 0x03, 0x11, 0x00}, entry_Block("21000.00", "0x7", "0x1", "5000")},
        {"unused result", 21000, {0x00, 0, 0, 0, 0, 0}, NEVER_RUN},
        // A test in progress names no failure, whatever its address field holds.
        {"in progress beside an address", 21000, {0x2F, 20500, 5000, 0, 0, 0}, entry_Block("500.00", "0xF", "0x1")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sas_At_Hours(row.hours, row.newest);
        if (row.newest.codeAndResult == 0)
        {
            spec.scsiLogPages[0x1000][9] = 0;   // every byte of the result zero
        }
        EXPECT_EQ(last_DST_Block(report_Of(spec, "/dev/sg0")), row.block);
    }
}

// The NVMe stamp is the whole hour: neither wrapped nor saturated. A log
// holds no result when its newest descriptor is unused (result Fh) or empty.
TEST(DriveInfoReport, NvmeSelfTestByTheNewestDescriptor)
{
    struct Row
    {
        const char* name;
        uint64_t hours;
        uint8_t codeAndResult;   // code in bits 7-4, result in bits 3-0
        uint8_t segment;
        uint8_t valid;           // bit 1: failing LBA valid
        uint64_t stamp;
        uint64_t lba;
        std::string block;
    };
    const Row rows[] = {
        {"failed at hour 0", 4000, 0x27, 3, 0x02, 0, 5000, entry_Block("4000.00", "0x7", "0x2", "5000")},
        {"at the drive's own hour", 4000, 0x10, 0, 0x00, 4000, 0, entry_Block("0.00", "0x0", "0x1")},
        {"an hour after the drive's", 4000, 0x26, 1, 0x00, 4001, 0, entry_Block("Indeterminate", "0x6", "0x2")},
        {"an hour after the drive's, past 65536", 70000, 0x15, 2, 0x00, 70001, 0,
         entry_Block("Indeterminate", "0x5", "0x1")},
        {"stamp FFFFh", 70000, 0x20, 0, 0x00, 0xFFFF, 0, entry_Block("4465.00", "0x0", "0x2")},
        {"at hour 0 on a drive at hour 0", 0, 0x27, 3, 0x02, 0, 5000, entry_Block("0.00", "0x7", "0x2", "5000")},
        {"a descriptor zero but for its hour", 4000, 0x00, 0, 0x00, 3900, 0, entry_Block("100.00", "0x0", "0x0")},
        {"unused descriptor", 4000, 0x1F, 0, 0x00, 3900, 0, NEVER_RUN},
        {"empty descriptor", 4000, 0x00, 0, 0x00, 0, 0, NEVER_RUN},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nvme_Ssd();
        sim::put_Le_Bytes(spec.nvmeLogPages[0x02], 128, row.hours, 8);
        sim::Bytes log(564, 0);
        log[4] = row.codeAndResult;
        log[5] = row.segment;
        log[6] = row.valid;
        sim::put_Le_Bytes(log, 8, row.stamp, 8);
        sim::put_Le_Bytes(log, 20, row.lba, 8);
        spec.nvmeLogPages[0x06] = log;
        EXPECT_EQ(last_DST_Block(report_Of(spec, "/dev/nvme0n1")), row.block);
    }
}

// A drive whose power-on time is not known (no statistic and attribute 9 of
// all ones, NVMe hours of all ones, no SAS background scan page) still shows
// its newest self-test, the failed one's LBA included: only the time since is
// not known. A log without an entry has never run one.
TEST(DriveInfoReport, SelfTestShownWithoutThePowerOnTime)
{
    constexpr uint64_t RAW_ALL_ONES = UINT64_C(0x00FFFFFFFFFFFFFF);
    const auto sata_Without_Hours = [&](const std::optional<tAtaSelfTest>& newest) {
        sim::SimDriveSpec spec = sata_At_Hours(12345, 0, newest);
        spec.ataLogs.erase(0x04);
        sim::set_Attribute_Raw(spec.smartData, 9, RAW_ALL_ONES);
        return spec;
    };
    sim::SimDriveSpec nvme = sim::nvme_Ssd();
    std::fill_n(nvme.nvmeLogPages[0x02].begin() + 128, 16, 0xFF);
    sim::Bytes nvmeLog(564, 0);
    nvmeLog[4] = 0x27;   // extended, failed segment
    nvmeLog[5] = 2;
    nvmeLog[6] = 0x02;   // failing LBA valid
    sim::put_Le_Bytes(nvmeLog, 8, 0, 8);   // at hour 0: no time since without the drive's own hours
    sim::put_Le_Bytes(nvmeLog, 20, 6000, 8);
    nvme.nvmeLogPages[0x06] = nvmeLog;
    sim::SimDriveSpec sas = sas_At_Hours(21000, {0x27, 20000, 7000, 0x03, 0x11, 0x00});
    sas.scsiLogPages.erase(0x1500);
    const struct
    {
        const char* name;
        sim::SimDriveSpec spec;
        const char* handle;
        std::string block;
    } rows[] = {
        {"SATA, failed", sata_Without_Hours(tAtaSelfTest{0x02, 0x70, 12000, 5000}), "/dev/sg0",
         entry_Block("Indeterminate", "0x7", "0x2", "5000")},
        {"SATA, empty log", sata_Without_Hours(std::nullopt), "/dev/sg0", NEVER_RUN},
        {"NVMe, failed", nvme, "/dev/nvme0n1", entry_Block("Indeterminate", "0x7", "0x2", "6000")},
        {"SAS, failed", sas, "/dev/sg0", entry_Block("Indeterminate", "0x7", "0x1", "7000")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string report = report_Of(row.spec, row.handle);
        EXPECT_EQ(last_DST_Block(report), row.block);
        EXPECT_FALSE(contains(report, "Power On Hours: 4294967")) << report;
    }
}

// `-i` of drives whose SMART data holds fields of all ones: each is no
// reading. A device statistic (or SCT status) that holds the value stands;
// without one the line says "Not Reported". Never the number the ones would
// make (4294967299.65 hours, "53 years", a temperature of -1, 65535 K).
TEST(DriveInfoReport, FieldsOfAllOnesAreNoReading)
{
    constexpr uint64_t RAW_ALL_ONES = UINT64_C(0x00FFFFFFFFFFFFFF);
    // The hard drive's statistics without their temperatures: 12345 hours,
    // 7e9 sectors written, 9.5e9 read.
    const auto without_Temperatures = [](sim::SimDriveSpec& spec) {
        spec.ataLogs[0x04] =
            sim::device_Statistics_Log({{1, {{0x10, 12345}, {0x18, 7000000000}, {0x28, 9500000000}}}});
    };
    // Sets a 16-byte NVMe health counter (or the 2-byte temperature) to all ones.
    const auto health_Ones = [](sim::SimDriveSpec& spec, size_t offset, size_t width) {
        sim::Bytes& health = spec.nvmeLogPages[0x02];
        std::fill(health.begin() + static_cast<std::ptrdiff_t>(offset),
                  health.begin() + static_cast<std::ptrdiff_t>(offset + width), 0xFF);
    };
    struct Row
    {
        const char* what;
        sim::SimDriveSpec spec;
        std::function<void(sim::SimDriveSpec&)> change;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        // 12345 hours: 1 year (365 days), 149 days and 9 hours; the self-test
        // ran at hour 12000.
        {"attribute 9 all ones beside the statistic",
         sim::nas_Sata_Hdd(),
         [](sim::SimDriveSpec& spec) { sim::set_Attribute_Raw(spec.smartData, 9, RAW_ALL_ONES); },
         {"\tPower On Time:  1 year 149 days 9 hours \n\tPower On Hours: 12345.00\n",
          "\t\tTime since last DST (hours): 345.00\n"}},
        {"attribute 9 all ones, no statistic",
         sim::nas_Sata_Hdd(),
         [](sim::SimDriveSpec& spec) {
             sim::set_Attribute_Raw(spec.smartData, 9, RAW_ALL_ONES);
             spec.ataLogs.erase(0x04);
         },
         {"\tPower On Time: Not Reported\n\tPower On Hours: Not Reported\n"}},
        {"attribute 194 all ones beside the statistics",
         sim::nas_Sata_Hdd(),
         [](sim::SimDriveSpec& spec) { sim::set_Attribute_Raw(spec.smartData, 194, RAW_ALL_ONES); },
         {"\t\tCurrent Temperature (C): 36\n\t\tHighest Temperature (C): 47\n\t\tLowest Temperature (C): 18\n"}},
        // The attribute's worst value, 47, is its own field: the highest.
        {"attribute 194 all ones, neither statistics nor SCT status",
         sim::nas_Sata_Hdd(),
         [&](sim::SimDriveSpec& spec) {
             sim::set_Attribute_Raw(spec.smartData, 194, RAW_ALL_ONES);
             without_Temperatures(spec);
             spec.ataLogs.erase(0xE0);
         },
         {"\t\tCurrent Temperature (C): Not Reported\n\t\tHighest Temperature (C): 47\n"
          "\t\tLowest Temperature (C): Not Reported\n"}},
        {"attributes 241 and 242 all ones, no statistics",
         sim::nas_Sata_Ssd(),
         [](sim::SimDriveSpec& spec) {
             sim::set_Attribute_Raw(spec.smartData, 241, RAW_ALL_ONES);
             sim::set_Attribute_Raw(spec.smartData, 242, RAW_ALL_ONES);
         },
         {"\tAnnualized Workload Rate (TB/yr): Not Reported\n\tTotal Bytes Read (B): Not Reported\n"
          "\tTotal Bytes Written (B): Not Reported\n"}},
        // 1e9 sectors written, 2e9 read over 800 hours: 0.512 + 1.024 TB in
        // 48000 minutes, 525600 / 48000 x 1.536 = 16.82 TB a year.
        {"attributes 241 and 242 all ones beside the statistics",
         sim::nas_Sata_Ssd(),
         [](sim::SimDriveSpec& spec) {
             sim::set_Attribute_Raw(spec.smartData, 241, RAW_ALL_ONES);
             sim::set_Attribute_Raw(spec.smartData, 242, RAW_ALL_ONES);
             spec.ataLogs[0x04] =
                 sim::device_Statistics_Log({{1, {{0x10, 800}, {0x18, 1000000000}, {0x28, 2000000000}}}});
         },
         {"\tAnnualized Workload Rate (TB/yr): 16.82\n\tTotal Bytes Read (TB): 1.02\n"
          "\tTotal Bytes Written (GB): 512.00\n"}},
        {"NVMe composite temperature FFFFh",
         sim::nvme_Ssd(),
         [&](sim::SimDriveSpec& spec) { health_Ones(spec, 1, 2); },
         {"\tComposite Temperature (K): Not Reported\n"}},
        {"NVMe composite temperature FFFEh",
         sim::nvme_Ssd(),
         [](sim::SimDriveSpec& spec) { sim::put_Le_Bytes(spec.nvmeLogPages[0x02], 1, 0xFFFE, 2); },
         {"\tComposite Temperature (K): 65534\n"}},
        {"NVMe power-on hours all ones",
         sim::nvme_Ssd(),
         [&](sim::SimDriveSpec& spec) { health_Ones(spec, 128, 16); },
         {"\tPower On Time: Not Reported\n\tPower On Hours (hours): Not Reported\n",
          "\tAnnualized Workload Rate (TB/yr): Not Reported\n\tTotal Bytes Read (GB): 512.00\n"
          "\tTotal Bytes Written (TB): 1.02\n"}},
        {"NVMe data units read all ones",
         sim::nvme_Ssd(),
         [&](sim::SimDriveSpec& spec) { health_Ones(spec, 32, 16); },
         {"\tPower On Hours (hours): 4000\n",
          "\tAnnualized Workload Rate (TB/yr): Not Reported\n\tTotal Bytes Read (B): Not Reported\n"
          "\tTotal Bytes Written (TB): 1.02\n"}},
        {"NVMe data units written all ones",
         sim::nvme_Ssd(),
         [&](sim::SimDriveSpec& spec) { health_Ones(spec, 48, 16); },
         {"\tAnnualized Workload Rate (TB/yr): Not Reported\n\tTotal Bytes Read (GB): 512.00\n"
          "\tTotal Bytes Written (B): Not Reported\n"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = row.spec;
        row.change(spec);
        const bool nvme = spec.kind == sim::DriveKind::Nvme;
        const std::string text = report_Of(spec, nvme ? "/dev/nvme0n1" : "/dev/sg0");
        for (const std::string& line : row.lines)
        {
            EXPECT_TRUE(contains(text, line)) << line << "\n--- in ---\n" << text;
        }
        for (const char* never : {"4294967", "53 years", "(C): -1\n", "65535", "e+38", "3402823669"})
        {
            EXPECT_FALSE(contains(text, never)) << never;
        }
    }
}
