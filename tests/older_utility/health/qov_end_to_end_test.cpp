// bellacrin_qovr's drive-health run end to end, in process on a simulated NAS
// host: `-d <handle> --qov` on hard drives and solid-state drives, and
// `--inputLog` on a saved log; the exit status, the result line and the
// files in the output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qov_test_logs.h"
#include "qovr_run.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

namespace fs = std::filesystem;
using sm2_builder::attributeValues;
using sm2_builder::logValues;

namespace
{
std::string result_Line(const char* text, int code)
{
    return "\n\t!!!\t" + std::string(text) + " " + std::to_string(code) + "\t!!!\n\n";
}

sim::SimDriveSpec nas_Hdd(const logValues& log)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    sm2_builder::frameValues summary;
    summary.version = 0x1280;
    summary.powerOnMicroseconds = 100ULL * 3600000000ULL;
    sim::add_Korvane_Logs(spec, {.attributes = log.attributes, .a2Frames = log.frames, .a1Frames = {summary}});
    return spec;
}

// 1234 power-on hours, 31 C, the life left (none when negative) and any
// further attributes.
sim::SimDriveSpec nas_Ssd(int lifeLeft, const std::vector<attributeValues>& further = {})
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ500VN001-2ZH1", "SSDTEST01", "SU01");
    spec.rotationRate = 1;
    std::vector<attributeValues> attributes = {{.id = 9, .current = 100, .raw = 1234},
                                               {.id = 194, .current = 31, .raw = 31}};
    if (lifeLeft >= 0)
    {
        attributes.push_back({.id = 231, .current = static_cast<uint8_t>(lifeLeft)});
    }
    attributes.insert(attributes.end(), further.begin(), further.end());
    sim::add_Korvane_Logs(spec, {.attributes = attributes});
    return spec;
}

sim::Bytes pending_Log(uint64_t first, uint32_t count)
{
    sm2_builder::byteWriter w((16 + 16 * size_t{count} + 511) / 512 * 512);
    w.le32(0, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        w.le32(16 + 16 * i, 10);
        w.le32(16 + 16 * i + 8, static_cast<uint32_t>(first + i));
    }
    return w.data();
}

class QovEndToEnd : public testing::Test
{
protected:
    QovEndToEnd() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
    }

    qovrRun qov(const std::string& handle) { return run_Qovr({"-d", handle, "--qov", "--outputPath", folder}); }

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

    std::string folder;
    sim::SimHost host;
};
} // namespace

TEST_F(QovEndToEnd, HardDriveLogPulledToAFileAndJudged)
{
    host.add_Drive(nas_Hdd(qov_test::healthy_Log()));
    const qovrRun run = qov("/dev/sg0");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Successfully pulled SM2 log for device\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(result_Line("HEALTHY DRIVE", 0)), std::string::npos) << run.out;
    EXPECT_EQ(files(), (std::vector<std::string>{"ZA1TEST01_SMART_2023-03-15__12_00_00.SM2",
                                                 "ZA1TEST01_SMART_2023-03-15__12_00_00_prm.csv"}));
}

TEST_F(QovEndToEnd, SolidStateDrives)
{
    const struct
    {
        int lifeLeft;
        int code;
        const char* text;
    } rows[] = {{50, 0, "HEALTHY DRIVE"},
                {8, 190, "CAUTION: PERFORM BACKUP"},
                {0, 220, "ERROR: BACKUP IMMEDIATELY"},
                {-1, 81, "Insufficient data for csv output"}};
    for (const auto& r : rows)
    {
        host.add_Drive(nas_Ssd(r.lifeLeft));
    }
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].lifeLeft);
        fs::remove(folder + "/SSDTEST01_prm.csv");
        const qovrRun run = qov("/dev/sg" + std::to_string(i));
        EXPECT_EQ(run.status, rows[i].code);
        EXPECT_NE(run.out.find(result_Line(rows[i].text, rows[i].code)), std::string::npos) << run.out;
        EXPECT_EQ(files(), (std::vector<std::string>{"SSDTEST01_prm.csv"}));
    }
}

TEST_F(QovEndToEnd, RebuildWithManyPendingEntries)
{
    logValues log = qov_test::healthy_Log();
    sm2_builder::attribute(log.attributes, 197).raw = 65001;
    sim::SimDriveSpec spec = nas_Hdd(log);
    spec.ataLogs[0x0C] = pending_Log(5000, 1000);
    host.add_Drive(spec);
    const qovrRun run = qov("/dev/sg0");
    EXPECT_EQ(run.status, 192);
    EXPECT_NE(run.out.find(result_Line("CAUTION: PERFORM REBUILD!!!", 192)), std::string::npos) << run.out;
    const std::vector<uint8_t> expected = {'d', 'L', 'B', 'A', 0x02, 0x00, 0xE8, 0x03, 0x88, 0x13, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(qov_test::read_Bytes(folder + "/ZA1TEST01_lst.lba"), expected);
}

TEST_F(QovEndToEnd, FirstDriveSkippedSecondChecked)
{
    host.add_Drive(sim::nas_Sas_Hdd());                    // sg0: not a supported drive type
    host.add_Drive(nas_Hdd(qov_test::healthy_Log()));      // sg1
    const qovrRun run = run_Qovr({"--qov", "--outputPath", folder});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Skipping /dev/sg0 - This drive (ZQ4000NE0001) is not a supported drive type.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(result_Line("HEALTHY DRIVE", 0)), std::string::npos) << run.out;
}

TEST_F(QovEndToEnd, HealthyDriveAfterSm2EndsHealthy)
{
    host.add_Drive(nas_Hdd(qov_test::healthy_Log()));
    const qovrRun run = run_Qovr({"-d", "/dev/sg0", "--sm2", "--qov", "--outputPath", folder});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(result_Line("HEALTHY DRIVE", 0)), std::string::npos) << run.out;
}

TEST_F(QovEndToEnd, InputLogJudgesASavedLog)
{
    logValues log = qov_test::healthy_Log();
    qov_test::frame_Attribute(log, 1, 184).raw = 600;
    qov_test::frame_Attribute(log, 2, 184).raw = 594;
    const std::string path = qov_test::write_Log(log, folder, "saved.SM2");
    const qovrRun run = run_Qovr({"--inputLog", path, "--qov"});
    EXPECT_EQ(run.status, 200);
    EXPECT_NE(run.out.find(result_Line("ERROR: BACKUP IMMEDIATELY", 200)), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(folder + "/saved_prm.csv"));
}

// A summary frame as the log's frame 1 on a hot drive: a 1380h frame holds
// its own maximum temperature (75.0), which the judgement reads and the
// frame CSV prints in whole degrees; a 1280h frame holds none, so frame 2's
// stands, and its MRR (700, as the parse left it) against 700 is no change -
// no rebuild. Every verdict is
// the one of the same log with a regular frame 1.
TEST_F(QovEndToEnd, InputLogWithASummaryFrameOne)
{
    const struct
    {
        const char* what;
        uint16_t version;
        int16_t tenths; // the maximum temperature of every frame
        int status;
        const char* text;
        const char* csvTemperature;
    } rows[] = {
        {"1380h at 75.0", 0x1380, 750, 100, "CAUTION: High temperature detected - check ventilation", "75"},
        {"1200h at 75.0", 0x1200, 750, 100, "CAUTION: High temperature detected - check ventilation", "75"},
        {"1280h at 61.0", 0x1280, 610, 100, "CAUTION: High temperature detected - check ventilation", "61"},
        {"1200h at 61.0", 0x1200, 610, 100, "CAUTION: High temperature detected - check ventilation", "61"},
        {"1280h at 60.0", 0x1280, 600, 0, "HEALTHY DRIVE", "60"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues log = qov_test::healthy_Log();
        for (auto& frame : log.frames)
        {
            frame.thirdTemperature = r.tenths;
        }
        sm2_builder::set_Frame_Version(log.frames[1], r.version);
        const std::string name = "summary" + std::to_string(&r - rows);
        const std::string path = qov_test::write_Log(log, folder, name + ".SM2");
        const qovrRun run = run_Qovr({"--inputLog", path, "--qov"});
        EXPECT_EQ(run.status, r.status);
        EXPECT_TRUE(run.out.ends_with("Output - " + folder + "/" + name + "_prm.csv.\n" + result_Line(r.text, r.status) +
                                      "\n"))
            << run.out;
        EXPECT_EQ(qov_test::read_File(folder + "/" + name + "_prm.csv"),
                  std::string("POH,Temperature,CumSectorRead,CumSectorWritten\n100,") + r.csvTemperature +
                      ",987654321,123456789\n");
    }
}

// An empty output file name names no file: the CSV takes the name built from
// the drive's serial number.
TEST_F(QovEndToEnd, AnEmptyOutputFileNameKeepsTheBuiltName)
{
    host.add_Drive(nas_Ssd(50));
    const qovrRun run = run_Qovr({"-d", "/dev/sg0", "--qov", "--outputPath", folder, "--outputFile", ""});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.ends_with("Output - " + folder + "/SSDTEST01_prm.csv.\n" + result_Line("HEALTHY DRIVE", 0) +
                                  "\n"))
        << run.out;
    EXPECT_EQ(files(), std::vector<std::string>{"SSDTEST01_prm.csv"});
}

// The CSV of the SSD check has no time stamp in its name: a second run into
// the same folder replaces it whole with the new values. A CSV that cannot be
// written (an insecure folder, its name held by a folder) is told at once: a
// drive graded anything but healthy keeps its exit code and its result line
// after it, a healthy drive ends the run with exit code 11 and no result line
// (never 0 with no file); the SM2 log already read stays.
TEST_F(QovEndToEnd, ReportCsvReplacedOrTheRunFails)
{
    logValues backup = qov_test::healthy_Log();
    qov_test::frame_Attribute(backup, 1, 184).raw = 600;  // the IOEDC pair: 200
    qov_test::frame_Attribute(backup, 2, 184).raw = 594;
    host.add_Drive(nas_Ssd(50));                         // sg0
    host.add_Drive(nas_Ssd(8));                          // sg1: the same serial number
    host.add_Drive(nas_Ssd(0));                          // sg2
    host.add_Drive(nas_Hdd(qov_test::healthy_Log()));    // sg3
    sim::SimDriveSpec backupHdd = nas_Hdd(backup);
    backupHdd.serial = "ZA1TEST02";
    host.add_Drive(backupHdd);                           // sg4
    const std::string open = folder + "/open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    const std::string ssdCsv = "SSDTEST01_prm.csv";
    const std::string hddLog = "ZA1TEST01_SMART_2023-03-15__12_00_00.SM2";
    const std::string hddCsv = "ZA1TEST01_SMART_2023-03-15__12_00_00_prm.csv";
    const std::string backupLog = "ZA1TEST02_SMART_2023-03-15__12_00_00.SM2";
    const std::string backupCsv = "ZA1TEST02_SMART_2023-03-15__12_00_00_prm.csv";
    const std::string header = "POH,Temperature,SSDLifeLeft,CumWrites\n";
    const std::string backupLine = result_Line("ERROR: BACKUP IMMEDIATELY", 220);
    struct row
    {
        const char* what;
        std::string handle;
        std::string outputPath;
        std::string heldByFolder;   // a folder of this name in the output folder first
        int status;
        std::string last;           // the end of the output (the final line feed included)
        std::vector<std::string> files;
        std::string csv;            // the CSV's contents when it is a file
    } const rows[] = {
        {"first run", "/dev/sg0", folder, "", 0, "Output - " + folder + "/" + ssdCsv + ".\n" +
         result_Line("HEALTHY DRIVE", 0) + "\n", {ssdCsv, "open"}, header + "1234,31,50,\n"},
        {"second run into the same folder", "/dev/sg1", folder, "", 190, "Output - " + folder + "/" + ssdCsv + ".\n" +
         result_Line("CAUTION: PERFORM BACKUP", 190) + "\n", {ssdCsv, "open"}, header + "1234,31,8,\n"},
        {"healthy, insecure folder", "/dev/sg0", open, "", 11, "\nCouldn't open file " + open + "/" + ssdCsv + "\n\n",
         {}, ""},
        {"graded 220, insecure folder", "/dev/sg2", open, "", 220,
         "\nCouldn't open file " + open + "/" + ssdCsv + "\n" + backupLine + "\n", {}, ""},
        {"graded 190, insecure folder", "/dev/sg1", open, "", 190,
         "\nCouldn't open file " + open + "/" + ssdCsv + "\n" + result_Line("CAUTION: PERFORM BACKUP", 190) + "\n",
         {}, ""},
        {"graded 220, name held by a folder", "/dev/sg2", folder, ssdCsv, 220,
         "\nError writing in file " + folder + "/" + ssdCsv + "\n" + backupLine + "\n", {ssdCsv, "open"}, ""},
        {"healthy, frame CSV name held by a folder", "/dev/sg3", folder, hddCsv, 11,
         "Successfully pulled SM2 log for device\nDrive Serial Number :\tZA1B2C3D\nError writing in file " + folder +
             "/" + hddCsv + "\n\n",
         {ssdCsv, hddLog, hddCsv, "open"}, ""},
        {"graded 200, frame CSV name held by a folder", "/dev/sg4", folder, backupCsv, 200,
         "Successfully pulled SM2 log for device\nDrive Serial Number :\tZA1B2C3D\nError writing in file " + folder +
             "/" + backupCsv + "\n-" + result_Line("ERROR: BACKUP IMMEDIATELY", 200) + "\n",
         {ssdCsv, hddLog, hddCsv, backupLog, backupCsv, "open"}, ""},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        if (!r.heldByFolder.empty())
        {
            fs::remove(folder + "/" + r.heldByFolder);
            fs::create_directory(folder + "/" + r.heldByFolder);
        }
        const qovrRun run = run_Qovr({"-d", r.handle, "--qov", "--outputPath", r.outputPath});
        EXPECT_EQ(run.status, r.status);
        EXPECT_TRUE(run.out.ends_with(r.last)) << run.out;
        if (r.status == 11)
        {
            // No health result goes out when its CSV is missing.
            EXPECT_EQ(run.out.find("\t!!!"), std::string::npos) << run.out;
        }
        if (r.outputPath == folder)
        {
            EXPECT_EQ(files(), (std::vector<std::string>(r.files)));
        }
        else
        {
            EXPECT_TRUE(fs::is_empty(r.outputPath));
        }
        if (!r.csv.empty())
        {
            EXPECT_EQ(qov_test::read_File(folder + "/" + ssdCsv), r.csv);
        }
    }
}

// `--qov` on a solid-state drive whose attribute 9 has every raw byte FFh:
// the hours are no reading and their field is empty, never 4.29497e+09.
TEST_F(QovEndToEnd, PowerOnHoursOfAllOnesAreAnEmptyField)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ500VN001-2ZH1", "SSDTEST01", "SU01");
    spec.rotationRate = 1;
    sim::add_Korvane_Logs(spec, {.attributes = {{.id = 9, .current = 100, .raw = 0x00FFFFFFFFFFFFFF},
                                                {.id = 194, .current = 31, .raw = 31},
                                                {.id = 231, .current = 50}}});
    host.add_Drive(spec);
    const qovrRun run = qov("/dev/sg0");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(qov_test::read_File(folder + "/SSDTEST01_prm.csv"), "POH,Temperature,SSDLifeLeft,CumWrites\n,31,50,\n");
}

// `--qov` on solid-state drives whose attribute 241 keeps its count in raw
// bytes 0-5: those six bytes all FFh are no reading and the field is empty,
// whatever byte 6 holds; a count beside a byte 6 that is not zero is the
// count alone (1000 x 1.074 + 0.5, cut).
TEST_F(QovEndToEnd, CumulativeWritesFromTheSixRawBytes)
{
    const struct
    {
        const char* serial;
        uint64_t raw;
        const char* line;
    } rows[] = {
        {"SSDTEST11", 0xFFFFFFFFFFFF, "1234,31,50,\n"},
        {"SSDTEST12", 0x01FFFFFFFFFFFF, "1234,31,50,\n"},
        {"SSDTEST13", UINT64_C(0x12) << 48 | 1000, "1234,31,50,1074\n"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.serial);
        sim::SimDriveSpec spec = nas_Ssd(50, {{.id = 241, .current = 100, .raw = r.raw}});
        spec.serial = r.serial;
        const sim::SimDrive& drive = host.add_Drive(spec);
        const qovrRun run = qov("/dev/" + drive.spec.genericNode);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(qov_test::read_File(folder + "/" + r.serial + "_prm.csv"),
                  std::string("POH,Temperature,SSDLifeLeft,CumWrites\n") + r.line);
    }
}
