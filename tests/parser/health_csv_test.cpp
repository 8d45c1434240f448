// The health CSV: names, the time-frame range of qovCSV, the simulation
// line, number formats and the failures of the file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "health_test_files.h"
#include "scratch_dir.h"
#include "sm2_health_analysis.h"
#include "sm2_health_scenarios.h"

using namespace tessaly_parser;

// The range is a pair of record indexes, both inclusive, into records that run from the newest
// hour to the oldest. Without bounds the time frame counts back from the first record, with 24
// hours as the default. With an end hour, the range starts at the last record still above it, not
// at the first one below.
TEST(HealthCSV, TimeFrameRange)
{
    struct row
    {
        // Hours are listed newest first. A 0 in timeFrame, start or end means the bound is not
        // given, which is why the last two rows use 0.001.
        const char* what;
        std::vector<float> hours;
        uint64_t timeFrame;
        float start;
        float end;
        size_t first;
        size_t last;
    };
    std::vector<float> hourly;
    for (int h = 100; h >= 0; --h)
    {
        hourly.push_back(static_cast<float>(h));
    }
    // In hourly, index i holds hour 100 - i, so 24 hours back from 100 is hour 76 at index 24. For
    // end 160, 190 is the last record above it, giving first 1. For start 130, 150 is the last
    // record not below it, giving last 2. Were 0.001 taken as not given, the last index would be
    // 24 instead of 100.
    const row rows[] = {
        {"no records", {}, 0, 0, 0, 0, 0},
        {"no bounds: the first record 24 hours older", hourly, 0, 0, 0, 0, 24},
        {"time frame 48", hourly, 48, 0, 0, 0, 48},
        {"time frame longer than the log", hourly, 500, 0, 0, 0, 100},
        {"start and end", {250, 190, 150, 120, 95, 80}, 0, 100, 200, 0, 3},
        {"end only", {250, 190, 150, 120, 95, 80}, 0, 0, 160, 1, 5},
        {"start only", {250, 190, 150, 120, 95, 80}, 0, 130, 0, 0, 2},
        {"end below every record", {250, 190}, 0, 0, 10, 0, 1},
        {"within the margin", {100.04F, 99.0F}, 0, 100.08F, 0, 0, 0},
        {"a start of 0.001 is given", hourly, 0, 0.001F, 0, 0, 100},
        {"an end of 0.001 is given", hourly, 0, 0, 0.001F, 0, 100},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        std::vector<frameHealthRecord> records;
        for (float h : r.hours)
        {
            records.push_back(records_At({h})[0]);
        }
        const auto range = records_Only(records, r.timeFrame, r.start, r.end)->find_Time_Frame_Range();
        EXPECT_EQ(range.first, r.first);
        EXPECT_EQ(range.second, r.last);
    }
}

TEST(HealthCSV, NamesAndFolders)
{
    const std::string scratch = make_Test_Scratch_Dir();
    struct row
    {
        // The three parts are the name, the folder and a flag that is true when the user chose the
        // name. Only the last extension gives way to .csv, so run.1.log keeps its inner dot, and a
        // slash at the folder's end is accepted.
        healthOutputInfo output;
        std::string expected;
    };
    const row rows[] = {
        {{"run.1.log", scratch, true}, "run.1.csv"},
        {{"health", scratch + "/", true}, "health.csv"},
    };
    const auto a = records_Only(records_At({30, 20}));
    for (const row& r : rows)
    {
        EXPECT_EQ(a->write_ATA_Health_CSV(0, 1, r.output, false), STATUS_SUCCESS);
        EXPECT_TRUE(std::ifstream(scratch + "/" + r.expected).good()) << r.expected;
    }
    // A name the user chose is never replaced.
    EXPECT_EQ(a->write_ATA_Health_CSV(0, 1, {"health", scratch, true}, false), STATUS_FILE_OPEN_ERROR);
    // One header and two records: the file written by the second row is still whole after the
    // refused call.
    EXPECT_EQ(health_Lines_Of(scratch + "/health.csv").size(), 3U);
}

// The file name holds the run's time stamp: a second run within the same
// second must still write its CSV, next to the first.
TEST(HealthCSV, SecondRunInTheSameSecondGetsItsOwnFile)
{
    const std::string folder = make_Test_Scratch_Dir();
    const auto a = records_Only(records_At({30, 20}));
    const healthOutputInfo output{"ZA1B2C3D", folder, false};
    ASSERT_EQ(a->write_ATA_Health_CSV(0, 1, output, false), STATUS_SUCCESS);
    ASSERT_EQ(a->write_ATA_Health_CSV(0, 1, output, false), STATUS_SUCCESS);
    const std::vector<std::string> files = health_Files_In(folder);
    ASSERT_EQ(files.size(), 2U);
    // The prefix is the 8-character name plus _SMART_, 15 characters in all. The time stamp after
    // it varies from run to run, so the second name is derived from the first by cutting the four
    // characters of .csv.
    EXPECT_EQ(files[0].substr(0, 15), "ZA1B2C3D_SMART_");
    EXPECT_EQ(files[1], files[0].substr(0, files[0].size() - 4) + "_2.csv");
}

TEST(HealthCSV, SimulationLineNumbersAndEmptyRange)
{
    const std::string folder = make_Test_Scratch_Dir();
    std::vector<frameHealthRecord> records = records_At({12345.67F, 3.5F});
    // The minimum is negative and differs from the maximum, so a lost sign or two swapped columns
    // would show in the row checked below.
    records[0].minTemperature = -7;
    records[0].maxTemperature = 71;
    records[0].volts12 = 11.875F;
    records[0].sectorsWritten = 18446744073709551615ULL;
    records[0].frameVersion = 0x1300;
    const auto a = records_Only(records);
    ASSERT_EQ(a->write_SCSI_Health_CSV(0, 1, {"sim", folder, true}, true), STATUS_SUCCESS);
    std::vector<std::string> lines = health_Lines_Of(folder + "/sim.csv");
    // The simulation line comes before the header, so this file has four lines where a plain one
    // with two records has three.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], "SIMULATED ERROR: This output is part of an error simulation scenario");
    EXPECT_EQ(lines[1].substr(0, 94), "POH,MaxTemperature,MinTemperature,LoadUnload,RetiredSect,PendingSpare,Reset,CumGlist,"
                                      "12V,5V,Rd");
    // Labels are compared letter for letter, WrtxfLen512KB-2MB included, since they are part of
    // the format that readers of the CSV see.
    EXPECT_NE(lines[1].find("RdTxfLen<16KB,RdTxfLen16-512KB,RdTxfLen512KB-2MB,RdTxfLen>2MB,WrtTxfLen<16KB,"
                            "WrtTxfLen16-512KB,WrtxfLen512KB-2MB,WrtTxfLen>2MB,"),
              std::string::npos);
    // Hours are rounded to one decimal, 12345.67 to 12345.7, while the 12 volt value keeps its
    // three.
    EXPECT_EQ(lines[2].substr(0, 30), "12345.7,71,-7,0,0,0,0,0,11.875");
    EXPECT_EQ(lines[3].substr(0, 6), "3.5,0,");

    // First index 1 above last index 0 is an empty range. That is a success which writes the
    // header alone.
    ASSERT_EQ(a->write_ATA_Health_CSV(1, 0, {"empty", folder, true}, false), STATUS_SUCCESS);
    lines = health_Lines_Of(folder + "/empty.csv");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("CumSectorRead"), std::string::npos);
}

TEST(HealthCSV, InsecureFolderIsRefused)
{
    const std::string folder = make_Test_Scratch_Dir() + "/open";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // The mode given to mkdir is reduced by the process's umask, so chmod is needed to make the
    // folder really writable for everyone.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const auto a = records_Only(records_At({30, 20}));
    EXPECT_EQ(a->write_ATA_Health_CSV(0, 1, {"ZA1B2C3D", folder, false}, false), STATUS_INSECURE_PATH);
    EXPECT_TRUE(health_Files_In(folder).empty());
}

// A CSV that cannot be written whole is reported and not left behind.
TEST(HealthCSV, FailedWriteIsReportedAndLeavesNoFile)
{
    const std::string folder = make_Test_Scratch_Dir();
    std::vector<frameHealthRecord> records;
    for (int h = 0; h < 200; ++h)
    {
        records.push_back(records_At({static_cast<float>(1000 - h)})[0]);
    }
    const auto a = records_Only(records);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the writer can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered, so the saved value can be set again without privileges. 512
    // bytes are far too few for 200 records.
    tiny.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The status is kept and checked only after the limit and the signal handler are restored, so
    // the test's own output is not written under the 512-byte limit.
    const opStatus status = a->write_ATA_Health_CSV(0, records.size() - 1, {"big", folder, true}, false);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(status, STATUS_ERROR_WRITING_FILE);
    EXPECT_TRUE(health_Files_In(folder).empty());
}
