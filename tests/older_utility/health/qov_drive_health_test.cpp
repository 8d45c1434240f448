// The drive-health run on simulated drives: a SATA hard drive's SM2 log
// pulled into a file and judged, the SSD check of SATA and NVMe solid-state
// drives, and the pending-LBA list file of a drive to rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host_seams.h"
#include "linux_device_open.h"
#include "qov_health.h"
#include "qov_test_logs.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

namespace fs = std::filesystem;
using sm2_builder::attributeValues;
using sm2_builder::logValues;

namespace
{
class QovDriveHealth : public testing::Test
{
protected:
    QovDriveHealth() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
        options.outputFolder = folder.c_str();
    }

    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        sim::SimDrive& drive = host.add_Drive(std::move(spec));
        const std::string node = "/dev/" + (drive.is_Nvme() ? drive.spec.blockNode : drive.spec.genericNode);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        return device;
    }

    int32_t run(tDevice* device)
    {
        testing::internal::CaptureStdout();
        const int32_t code = run_Qov_Drive_Health(device, options);
        std::fflush(stdout);
        printed = testing::internal::GetCapturedStdout();
        return code;
    }

    // The names of the files in the output folder, sorted.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The SSD CSV a healthy ATA SSD with these attributes writes, header and
    // value line.
    std::string ata_Ssd_Csv(const std::vector<attributeValues>& attributes);

    std::string folder;
    sim::SimHost host;
    qovHealthOptions options;
    std::string printed;
};

std::string result_Line(const char* text, int code)
{
    return "\n\t!!!\t" + std::string(text) + " " + std::to_string(code) + "\t!!!\n\n";
}

// A SATA hard drive of the NAS line carrying the log in its vendor logs.
sim::SimDriveSpec nas_Hdd(const logValues& log)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    sm2_builder::frameValues summary;
    summary.version = 0x1280;
    summary.powerOnMicroseconds = 100ULL * 3600000000ULL;
    sim::add_Korvane_Logs(spec, {.attributes = log.attributes, .a2Frames = log.frames, .a1Frames = {summary}});
    return spec;
}

// The ATA Pending Defects log: entries of LBA `first` on, 10 power-on hours each.
sim::Bytes pending_Log(uint64_t first, uint32_t count)
{
    sm2_builder::byteWriter w((16 + 16 * size_t{count} + 511) / 512 * 512);
    w.le32(0, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        w.le32(16 + 16 * i, 10);
        w.le32(16 + 16 * i + 8, static_cast<uint32_t>(first + i));
        w.le32(16 + 16 * i + 12, static_cast<uint32_t>((first + i) >> 32));
    }
    return w.data();
}

sim::SimDriveSpec ata_Ssd(std::vector<attributeValues> attributes)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ500VN001-2ZH1", "ZB2TEST02", "SU01");
    spec.rotationRate = 1;
    sim::add_Korvane_Logs(spec, {.attributes = std::move(attributes)});
    return spec;
}

// The four SSD attributes as the CSV rows vary them: 100 hours and 30
// minutes, 31 C, 50 % left, 1000 x 1.074 + 0.5 writes.
const attributeValues SSD_HOURS = {.id = 9, .current = 100, .raw = 100 | 1800000ULL << 32};
const attributeValues SSD_TEMPERATURE = {.id = 194, .current = 31, .raw = 31};
const attributeValues SSD_LIFE = {.id = 231, .current = 50};
const attributeValues SSD_WRITES = {.id = 241, .current = 100, .raw = 1000};
const std::string SSD_CSV_HEADER = "POH,Temperature,SSDLifeLeft,CumWrites\n";
} // namespace

std::string QovDriveHealth::ata_Ssd_Csv(const std::vector<attributeValues>& attributes)
{
    const std::string name = folder + "/ZB2TEST02_prm.csv";
    fs::remove(name);
    auto device = open(ata_Ssd(attributes));
    EXPECT_EQ(run(device.get()), 0);
    return qov_test::read_File(name);
}

TEST_F(QovDriveHealth, HardDriveLogPulledIntoAFileAndJudged)
{
    // The log is named after the serial number and the local time: Wed Mar 15 12:00:00 2023 UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    tHostServices services = real_Host_Services();
    services.wallClock = [] { return static_cast<time_t>(1678881600); };
    set_Host_Services(&services);
    auto device = open(nas_Hdd(qov_test::healthy_Log()));
    const int32_t code = run(device.get());
    set_Host_Services(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"ZA1TEST01_SMART_2023-03-15__12_00_00.SM2",
                                                 "ZA1TEST01_SMART_2023-03-15__12_00_00_prm.csv"}));
    EXPECT_EQ(qov_test::read_File(folder + "/ZA1TEST01_SMART_2023-03-15__12_00_00_prm.csv"),
              "POH,Temperature,CumSectorRead,CumSectorWritten\n100,40,987654321,123456789\n");
    EXPECT_NE(printed.find("Successfully pulled SM2 log for device\n"), std::string::npos) << printed;
    EXPECT_TRUE(printed.ends_with(result_Line("HEALTHY DRIVE", 0))) << printed;
}

TEST_F(QovDriveHealth, OutputFileNamesTheLogAndItsCsv)
{
    auto device = open(nas_Hdd(qov_test::healthy_Log()));
    options.outputFile = "mylog.SM2";
    EXPECT_EQ(run(device.get()), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"mylog.SM2", "mylog_prm.csv"}));
    // A second run never overwrites the log it would write.
    EXPECT_EQ(run(device.get()), 3);
    EXPECT_NE(printed.find("Couldn't open file " + folder + "/mylog.SM2\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Failed to pull SM2 log\n"), std::string::npos) << printed;
}

TEST_F(QovDriveHealth, DriveWithoutTheVendorLogsIsNotSupported)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    sim::add_Korvane_Logs(spec, {.attributes = qov_test::healthy_Log().attributes});
    auto device = open(spec);
    EXPECT_EQ(run(device.get()), 4);
    EXPECT_EQ(printed, "SM2 log not supported on this device\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(QovDriveHealth, RebuildWritesThePendingList)
{
    logValues log = qov_test::healthy_Log();
    sm2_builder::attribute(log.attributes, 197).raw = 65001;
    sim::SimDriveSpec spec = nas_Hdd(log);
    spec.ataLogs[0x0C] = pending_Log(5000, 1000);
    auto device = open(spec);
    options.outputFile = "rebuild.SM2";
    // The list of an earlier run under the same name is replaced.
    {
        std::FILE* stale = std::fopen((folder + "/ZA1TEST01_lst.lba").c_str(), "w");
        ASSERT_NE(stale, nullptr);
        std::fputs("an earlier run's list\n", stale);
        std::fclose(stale);
    }
    EXPECT_EQ(run(device.get()), 192);
    const std::vector<uint8_t> expected = {
        'd',  'L',  'B',  'A',  0x02, 0x00, 0xE8, 0x03,   // 1000 pending LBAs
        0x88, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // run from LBA 5000
        0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,   // of 1000 LBAs
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(qov_test::read_Bytes(folder + "/ZA1TEST01_lst.lba"), expected);
    EXPECT_NE(printed.find("Potential problem LBAs for Rebuild - output in file: " + folder + "/ZA1TEST01_lst.lba   . . ."),
              std::string::npos)
        << printed;
}

TEST_F(QovDriveHealth, PullFailureLeavesNoFile)
{
    sim::SimDriveSpec spec = nas_Hdd(qov_test::healthy_Log());
    sim::SimDrive& drive = host.add_Drive(std::move(spec));
    // The second chunk of log A2h fails.
    drive.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x2F).after(2));
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device(("/dev/" + drive.spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
    EXPECT_EQ(run(device.get()), 3);
    EXPECT_EQ(printed, "Failed to pull SM2 log\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(QovDriveHealth, RebuildWithFewPendingEntriesWritesNoList)
{
    logValues log = qov_test::healthy_Log();
    sm2_builder::attribute(log.attributes, 197).raw = 65001;
    sim::SimDriveSpec spec = nas_Hdd(log);
    spec.ataLogs[0x0C] = pending_Log(5000, 999);
    auto device = open(spec);
    options.outputFile = "rebuild.SM2";
    EXPECT_EQ(run(device.get()), 192);
    EXPECT_EQ(files(), (std::vector<std::string>{"rebuild.SM2", "rebuild_prm.csv"}));
}

TEST_F(QovDriveHealth, SataSsdLifeLeft)
{
    struct row
    {
        int lifeLeft; // -1: no attribute 231
        int32_t code;
        const char* text;
        const char* field;
    } rows[] = {{50, 0, "HEALTHY DRIVE", "50"},
                {8, 190, "CAUTION: PERFORM BACKUP", "8"},
                {0, 220, "ERROR: BACKUP IMMEDIATELY", "0"},
                {-1, 81, "Insufficient data for csv output", ""}};
    for (const row& r : rows)
    {
        std::vector<attributeValues> attributes = {{.id = 9, .current = 100, .raw = 100 | 1800000ULL << 32},
                                                   {.id = 194, .current = 31, .raw = 31},
                                                   {.id = 241, .current = 100, .raw = 1000}};
        if (r.lifeLeft >= 0)
        {
            attributes.push_back({.id = 231, .current = static_cast<uint8_t>(r.lifeLeft)});
        }
        fs::remove(folder + "/ZB2TEST02_prm.csv");
        auto device = open(ata_Ssd(attributes));
        EXPECT_EQ(run(device.get()), r.code) << r.lifeLeft;
        // 100 hours and 30 minutes; 1000 x 1.074 + 0.5.
        EXPECT_EQ(qov_test::read_File(folder + "/ZB2TEST02_prm.csv"),
                  "POH,Temperature,SSDLifeLeft,CumWrites\n100.5,31," + std::string(r.field) + ",1074\n")
            << r.lifeLeft;
        EXPECT_EQ(printed, "Output - " + folder + "/ZB2TEST02_prm.csv.\n" + result_Line(r.text, r.code)) << r.lifeLeft;
    }
}

TEST_F(QovDriveHealth, NvmeSsdLifeLeft)
{
    struct row
    {
        uint8_t percentageUsed;
        int32_t code;
        const char* line;
        uint16_t kelvin = 300;
    } rows[] = {{97, 220, "100,27,3,1\n"}, {120, 220, "100,27,-20,1\n"}, {90, 190, "100,27,10,1\n"},
                {89, 0, "100,27,11,1\n"},
                // A composite temperature of 0 K is no reading: an empty field, not -273.
                {89, 0, "100,,11,1\n", 0}, {89, 0, "100,-272,11,1\n", 1}};
    for (const row& r : rows)
    {
        sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE ZP1000", "NV1TEST01", "NV01");
        sim::Bytes health(512, 0);
        health[1] = static_cast<uint8_t>(r.kelvin);
        health[2] = static_cast<uint8_t>(r.kelvin >> 8);
        health[5] = r.percentageUsed;
        health[48] = 0xE8;
        health[49] = 0x03; // 1000 units written: 0.512 GB
        health[128] = 100; // power-on hours
        spec.nvmeLogPages[0x02] = health;
        fs::remove(folder + "/NV1TEST01_prm.csv");
        auto device = open(spec);
        EXPECT_EQ(run(device.get()), r.code) << int(r.percentageUsed);
        EXPECT_EQ(qov_test::read_File(folder + "/NV1TEST01_prm.csv"),
                  "POH,Temperature,SSDLifeLeft,CumWrites\n" + std::string(r.line))
            << r.kelvin;
    }
}

TEST(QovPendingList, Runs)
{
    const auto entry = [](uint64_t lba, uint32_t hours = 7) { return pendingDefect{hours, lba}; };
    // An LBA followed by an entry without hours is kept; the entry is not.
    const std::vector<pendingDefect> list = {entry(100), entry(101), entry(102, 0), entry(0x123456789AB), entry(0)};
    const std::vector<uint8_t> expected = {
        'd',  'L',  'B',  'A',  0x02, 0x00, 0x05, 0x00,
        0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(build_Pending_LBA_List(list.data(), static_cast<uint32_t>(list.size())), expected);

    // The longest list as one run.
    std::vector<pendingDefect> longest(MAX_PLIST_ENTRIES);
    for (uint32_t i = 0; i < MAX_PLIST_ENTRIES; ++i)
    {
        longest[i] = entry(1000 + i);
    }
    const std::vector<uint8_t> one = build_Pending_LBA_List(longest.data(), MAX_PLIST_ENTRIES);
    ASSERT_EQ(one.size(), 32U);
    EXPECT_EQ(std::vector<uint8_t>(one.begin() + 6, one.begin() + 8), (std::vector<uint8_t>{0xFE, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(one.begin() + 16, one.begin() + 20), (std::vector<uint8_t>{0xFE, 0xFF, 0x00, 0x00}));

    // Isolated LBAs: 32766 runs fill the format's 65534 units; one more does not fit.
    std::vector<pendingDefect> isolated(MAX_PLIST_ENTRIES);
    for (uint32_t i = 0; i < MAX_PLIST_ENTRIES; ++i)
    {
        isolated[i] = entry(1000 + 2 * uint64_t{i});
    }
    EXPECT_EQ(build_Pending_LBA_List(isolated.data(), 32766).size(), 65534U * 8);
    EXPECT_TRUE(build_Pending_LBA_List(isolated.data(), 32767).empty());
}

// The table prints every entry it is given, numbered from 1, with the
// entry's own LBA (no entry is skipped or read past the count); the count is
// taken as 16 bits.
TEST(QovPendingList, Table)
{
    const std::string title = "                            pending LBAs                            \n"
                              "Defect Number          Defect LBA               \n";
    const std::vector<pendingDefect> list = {{7, 5000}, {0, 0x123456789AB}, {9, 18446744073709551615ULL}, {1, 42}};
    const auto table = [](const pendingDefect* entries, uint32_t count) {
        testing::internal::CaptureStdout();
        print_Pending_LBA_Table(entries, count);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(table(list.data(), 3), title +
                                         "    1                  5000                \n"
                                         "    2                  1250999896491       \n"
                                         "    3                  18446744073709551615\n");
    EXPECT_EQ(table(list.data(), 0), title);
    EXPECT_EQ(table(nullptr, 5), title);
    // 65536 + 2 entries: taken as 16 bits, the count is 2.
    std::vector<pendingDefect> many(65538, pendingDefect{1, 77});
    EXPECT_EQ(table(many.data(), 65538), title +
                                             "    1                  77                  \n"
                                             "    2                  77                  \n");
}

TEST_F(QovDriveHealth, SerialNumberStaysInsideTheOutputFolder)
{
    sim::SimDriveSpec spec = ata_Ssd({{.id = 231, .current = 50}});
    spec.serial = "../ESC01";
    auto device = open(spec);
    EXPECT_EQ(run(device.get()), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{".._ESC01_prm.csv"}));
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "ESC01_prm.csv"));

    logValues log = qov_test::healthy_Log();
    sm2_builder::attribute(log.attributes, 197).raw = 65001;
    sim::SimDriveSpec hdd = nas_Hdd(log);
    hdd.serial = "../ESC02";
    hdd.ataLogs[0x0C] = pending_Log(1, 1000);
    auto disk = open(hdd);
    EXPECT_EQ(run(disk.get()), 192);
    const std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 4U) << printed;
    EXPECT_EQ(names[3], ".._ESC02_lst.lba");
    EXPECT_TRUE(names[1].starts_with(".._ESC02_SMART_")) << names[1];
}

TEST_F(QovDriveHealth, SsdCsvNamedAfterTheOutputFile)
{
    fs::create_directory(folder + "/a");
    options.outputFile = "a/b.c.d";
    auto device = open(ata_Ssd({{.id = 231, .current = 50}}));
    EXPECT_EQ(run(device.get()), 0);
    // No attribute 9, 194 or 241: their fields are empty.
    EXPECT_EQ(qov_test::read_File(folder + "/a/b.c_prm.csv"), "POH,Temperature,SSDLifeLeft,CumWrites\n,,50,\n");
}

// A value the drive did not report is an empty CSV field, never 0; a value
// of 0 that it reported is written. The verdict comes from the life left.
TEST_F(QovDriveHealth, SsdValuesTheDriveDidNotReportAreEmptyFields)
{
    const struct
    {
        const char* what;
        std::vector<attributeValues> attributes;
        const char* line;
    } rows[] = {
        {"all four", {SSD_HOURS, SSD_TEMPERATURE, SSD_LIFE, SSD_WRITES}, "100.5,31,50,1074\n"},
        {"no attribute 9", {SSD_TEMPERATURE, SSD_LIFE, SSD_WRITES}, ",31,50,1074\n"},
        {"no attribute 194", {SSD_HOURS, SSD_LIFE, SSD_WRITES}, "100.5,,50,1074\n"},
        {"no attribute 241", {SSD_HOURS, SSD_TEMPERATURE, SSD_LIFE}, "100.5,31,50,\n"},
        {"zeros the drive reported",
         {{.id = 9, .current = 100, .raw = 0}, {.id = 194, .current = 100, .raw = 0}, SSD_LIFE,
          {.id = 241, .current = 100, .raw = 0}},
         "0,0,50,0\n"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ata_Ssd_Csv(r.attributes), SSD_CSV_HEADER + r.line);
    }
}

// Attribute 9's milliseconds are taken in hours to the nearest hundredth,
// halves away from zero: 18000 ms is half a hundredth of an hour.
TEST_F(QovDriveHealth, SsdPowerOnHoursToTheNearestHundredth)
{
    const struct
    {
        const char* what;
        uint64_t milliseconds;
        const char* line;
    } rows[] = {
        {"one millisecond short of half a hundredth", 17999, "100,31,50,1074\n"},
        {"half a hundredth", 18000, "100.01,31,50,1074\n"},
        {"one millisecond short of a hundredth and a half", 53999, "100.01,31,50,1074\n"},
        {"a hundredth and a half", 54000, "100.02,31,50,1074\n"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        const attributeValues hours = {.id = 9, .current = 100, .raw = 100 | r.milliseconds << 32};
        EXPECT_EQ(ata_Ssd_Csv({hours, SSD_TEMPERATURE, SSD_LIFE, SSD_WRITES}), SSD_CSV_HEADER + r.line);
    }
}

// A raw field of all ones (attribute 9's hours or milliseconds, 194's bytes
// 0-1, 241's six bytes of raw value, whatever byte 6 holds) and an NVMe counter of all ones or temperature of
// FFFFh are no reading: an empty field, never 4.29497e+09 or -1 or -274. One
// short of all ones is a reading.
TEST_F(QovDriveHealth, SsdFieldsOfAllOnesAreEmptyFields)
{
    constexpr uint64_t ALL_ONES = UINT64_C(0x00FFFFFFFFFFFFFF);
    // Each row changes one of the four attributes.
    const struct
    {
        const char* what;
        attributeValues changed;
        const char* line;
    } ata[] = {
        {"attribute 9", {.id = 9, .current = 100, .raw = ALL_ONES}, ",31,50,1074\n"},
        {"attribute 9's hours", {.id = 9, .current = 100, .raw = 0xFFFFFFFF}, ",31,50,1074\n"},
        // Raw byte 3 zero beside three bytes of FFh: 16777215 hours, six digits shown.
        {"attribute 9's hours with byte 3 zero", {.id = 9, .current = 100, .raw = 0x00FFFFFF},
         "1.67772e+07,31,50,1074\n"},
        {"attribute 9's milliseconds", {.id = 9, .current = 100, .raw = 100 | 0xFFFFFFULL << 32}, "100,31,50,1074\n"},
        // 16777214 ms: 4.66 hours.
        {"attribute 9's milliseconds one short", {.id = 9, .current = 100, .raw = 100 | 0xFFFFFEULL << 32},
         "104.66,31,50,1074\n"},
        {"attribute 194", {.id = 194, .current = 31, .raw = ALL_ONES}, "100.5,,50,1074\n"},
        {"attribute 194's bytes 0-1", {.id = 194, .current = 31, .raw = 0x2A0000FFFF}, "100.5,,50,1074\n"},
        {"attribute 194 one short", {.id = 194, .current = 31, .raw = 0xFFFE}, "100.5,-2,50,1074\n"},
        {"attribute 241", {.id = 241, .current = 100, .raw = ALL_ONES}, "100.5,31,50,\n"},
        {"attribute 241's six bytes with byte 6 zero", {.id = 241, .current = 100, .raw = 0xFFFFFFFFFFFF},
         "100.5,31,50,\n"},
        {"attribute 241's six bytes beside byte 6 01h", {.id = 241, .current = 100, .raw = 0x01FFFFFFFFFFFF},
         "100.5,31,50,\n"},
        // (2^48 - 2) x 1.074 + 0.5, cut: 302304124987242, six digits shown.
        {"attribute 241 one short", {.id = 241, .current = 100, .raw = 0xFFFFFFFFFFFE},
         "100.5,31,50,3.02304e+14\n"},
        // Byte 6 is no part of the count: 1000 x 1.074 + 0.5, cut.
        {"attribute 241 with byte 6 beside a count", {.id = 241, .current = 100, .raw = UINT64_C(0x12) << 48 | 1000},
         "100.5,31,50,1074\n"},
    };
    for (const auto& r : ata)
    {
        SCOPED_TRACE(r.what);
        std::vector<attributeValues> attributes = {SSD_HOURS, SSD_TEMPERATURE, SSD_LIFE, SSD_WRITES};
        std::replace_if(
            attributes.begin(), attributes.end(), [&](const attributeValues& a) { return a.id == r.changed.id; },
            r.changed);
        EXPECT_EQ(ata_Ssd_Csv(attributes), SSD_CSV_HEADER + r.line);
    }
    // NVMe: 300 K, 89 % used, 1000 units written, 100 hours.
    const struct
    {
        const char* what;
        size_t offset;
        sim::Bytes bytes;
        const char* line;
    } nvme[] = {
        {"temperature FFFFh", 1, {0xFF, 0xFF}, "100,,11,1\n"},
        {"temperature FFFEh", 1, {0xFE, 0xFF}, "100,65261,11,1\n"},
        {"power-on hours", 128, sim::Bytes(16, 0xFF), ",27,11,1\n"},
        {"data units written", 48, sim::Bytes(16, 0xFF), "100,27,11,\n"},
    };
    for (const auto& r : nvme)
    {
        SCOPED_TRACE(r.what);
        const std::string serial = "NV3TEST0" + std::to_string(&r - nvme);
        sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE ZP1000", serial, "NV01");
        sim::Bytes health(512, 0);
        health[1] = 0x2C;
        health[2] = 0x01;
        health[5] = 89;
        health[48] = 0xE8;
        health[49] = 0x03;
        health[128] = 100;
        std::copy(r.bytes.begin(), r.bytes.end(), health.begin() + static_cast<std::ptrdiff_t>(r.offset));
        spec.nvmeLogPages[0x02] = health;
        auto device = open(spec);
        EXPECT_EQ(run(device.get()), 0);
        EXPECT_EQ(qov_test::read_File(folder + "/" + serial + "_prm.csv"),
                  std::string("POH,Temperature,SSDLifeLeft,CumWrites\n") + r.line);
    }
}
