// The SM2 health analysis on whole logs from the SM2 builder: a healthy
// drive, each metric at its levels, the failures, the simulated errors and
// the faults it must not repeat.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "health_test_files.h"
#include "scratch_dir.h"
#include "sm2_health_analysis.h"
#include "sm2_health_scenarios.h"

using namespace tessaly_parser;
using sm2_builder::logValues;

namespace
{
const CSM2HealthAnalysis::productLimits STANDARD{180.0, 198.0, 156.0, 182.0};

struct runOptions
{
    bool judge = true;
    bool simulate = false;
    healthLevelArray simulated{};
    bool noCSV = true;
    int32_t driveAge = 52;
    std::string folder;
    uint64_t timeFrame = 0;
    float startPOH = 0.0F;
    float endPOH = 0.0F;
};

std::unique_ptr<CSM2HealthAnalysis> analyse(const logValues& values, const runOptions& o = {})
{
    const std::vector<uint8_t> log = sm2_builder::build_Log(values);
    healthMetricLevels simulated;
    simulated.levels = o.simulated;
    healthOutputInfo output{"ZA1B2C3D", o.folder, false};
    return std::make_unique<CSM2HealthAnalysis>(log.data(), static_cast<uint32_t>(log.size()), "", output,
                                                o.timeFrame, o.startPOH, o.endPOH, STANDARD, o.driveAge, o.judge,
                                                o.simulate, simulated, o.noCSV);
}

healthLevelArray only(healthMetric metric, int32_t level)
{
    healthLevelArray levels{};
    levels[metric] = level;
    return levels;
}

using mutation = std::function<void(logValues&)>;

struct metricCase
{
    const char* what;
    mutation change;
    healthMetric metric;
    int32_t level;
};

void set_Newest(logValues& log, const std::function<void(sm2_builder::frameValues&)>& change)
{
    change(sm2_builder::frame_Hours_Back(log, 0));
}

void set_All(logValues& log, const std::function<void(sm2_builder::frameValues&)>& change)
{
    for (auto& frame : log.frames)
    {
        change(frame);
    }
}

// Each case changes one thing of a healthy drive's log and raises one metric.
template <size_t N> void expect_Metric_Cases(logValues (*healthy)(size_t, uint32_t), const metricCase (&cases)[N])
{
    for (const metricCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        logValues log = healthy(30, 1000);
        c.change(log);
        auto a = analyse(log);
        ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
        EXPECT_EQ(a->get_Levels(), only(c.metric, c.level));
    }
}

uint8_t& log_Current(logValues& log, uint8_t id) { return sm2_builder::attribute(log.attributes, id).current; }
uint64_t& log_Raw(logValues& log, uint8_t id) { return sm2_builder::attribute(log.attributes, id).raw; }
} // namespace

TEST(HealthAnalysis, HealthySATADriveGradesNothingAndWritesTheDayInCSV)
{
    runOptions o;
    o.noCSV = false;
    o.folder = make_Test_Scratch_Dir();
    auto a = analyse(sm2_builder::healthy_SATA_Log(30, 1000), o);
    EXPECT_EQ(a->get_Status(), STATUS_SUCCESS);
    EXPECT_FALSE(a->is_Insufficient_Data());
    EXPECT_FALSE(a->is_Validation_Failed());
    EXPECT_EQ(a->get_Levels(), healthLevelArray{});
    ASSERT_EQ(a->get_Records().size(), 30U);
    EXPECT_FLOAT_EQ(a->get_Records()[0].poh, 1000.0F); // newest first
    EXPECT_FLOAT_EQ(a->get_Records()[29].poh, 971.0F);
    EXPECT_EQ(a->get_Records()[0].maxTemperature, 40);
    EXPECT_EQ(a->get_Records()[0].minTemperature, 25);

    const std::vector<std::string> files = health_Files_In(o.folder);
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].substr(0, 15), "ZA1B2C3D_SMART_");
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".csv");
    const std::vector<std::string> lines = health_Lines_Of(o.folder + "/" + files[0]);
    ASSERT_EQ(lines.size(), 1U + 25U); // records 0 to 24: the day window
    EXPECT_EQ(lines[0],
              "POH,MaxTemperature,MinTemperature,CumSectorRead,CumSectorWritten,LoadUnload,RetiredSect,"
              "PendingSpare,CRC,PwrCycle,Reset,CumGlist,12V,5V,RdTxfLen<4KB,RdTxfLen4-16KB,RdTxfLen16-128B,"
              "RdTxfLen>128KB,WrtTxfLen<4KB,WrtTxfLen4-16KB,WrtxfLen16-128KB,WrtTxfLen>128KB,CmdTimeout,"
              "CmdTimeoutOver5Sec,CmdTimeoutOver7.5Sec,SpinRetryCount,UncorrectableErrors,EmergencyRetractCount,"
              "Avg12VPower,Avg5VPower,CIVELowFreqScore,CIVEMidFreqScore,CIVEHighFreqScore,CIVEWorstLowFreqScore,"
              "CIVEWorstMidFreqScore,CIVEWorstHighFreqScore");
    EXPECT_EQ(lines[1], "1000,40,25,0,0,0,0,0,0,0,0,0,12,5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,6.2,2.1,0,0,0,0,0,0");
    EXPECT_EQ(lines[25].substr(0, 8), "976,40,2");
}

TEST(HealthAnalysis, EveryCSVColumnComesFromItsOwnField)
{
    // Per-LUN SATA frames (the only layout with CIVE scores); the newest frame
    // and the one before it differ so that every column of the newest line
    // has a value of its own.
    logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
    for (auto& frame : log.frames)
    {
        frame.version = 0x1300;
    }
    auto& older = sm2_builder::frame_Hours_Back(log, 1);
    sm2_builder::attribute(older.attributes, 193).raw = 40;
    sm2_builder::attribute(older.attributes, 12).raw = 20;
    sm2_builder::attribute(older.attributes, 192).raw = 3;
    auto& newest = sm2_builder::frame_Hours_Back(log, 0);
    newest.thirdTemperature = 415;  // 41.5 C: 42
    newest.secondTemperature = 385; // 38.5 C: 39
    const struct
    {
        uint8_t id;
        uint64_t raw;
    } raws[] = {
        {242, 7000001}, // sectors read
        {241, 6000002}, // sectors written
        {193, 46},      // load/unload: 6 since the older frame
        {5, 7},         // retired sectors
        {197, 8},       // pending sectors
        {199, 9},       // interface CRC errors
        {12, 30},       // power cycles: 10
        // Command timeouts: 23 in all; over 7.5 s: 25; over 5 s: 49 - 25 = 24.
        {188, (25ULL << 32) | (49ULL << 16) | 23},
        {10, 26},       // spin retries
        {187, 27},      // uncorrectable errors
        {192, 31},      // emergency retracts: 28
    };
    for (const auto& r : raws)
    {
        sm2_builder::attribute(newest.attributes, r.id).raw = r.raw;
    }
    newest.comResets = 11;
    newest.heads[0].gListEntries = 5;
    newest.heads[1].gListEntries = 7; // 12 in all
    newest.volts12 = 12013;
    newest.volts5 = 5014;
    const uint16_t readBins[4] = {15, 16, 17, 18};
    const uint16_t writeBins[4] = {19, 20, 21, 22};
    std::copy(std::begin(readBins), std::end(readBins), newest.readTransferBins);
    std::copy(std::begin(writeBins), std::end(writeBins), newest.writeTransferBins);
    newest.avg12VPower = 6029;
    newest.avg5VPower = 2030;
    const uint16_t cive[6] = {32, 33, 34, 35, 36, 37};
    std::copy(std::begin(cive), std::end(cive), newest.civeScores);

    runOptions o;
    o.noCSV = false;
    o.folder = make_Test_Scratch_Dir();
    auto a = analyse(log, o);
    ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
    const std::vector<std::string> files = health_Files_In(o.folder);
    ASSERT_EQ(files.size(), 1U);
    const std::vector<std::string> lines = health_Lines_Of(o.folder + "/" + files[0]);
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[0],
              "POH,MaxTemperature,MinTemperature,CumSectorRead,CumSectorWritten,LoadUnload,RetiredSect,"
              "PendingSpare,CRC,PwrCycle,Reset,CumGlist,12V,5V,RdTxfLen<16KB,RdTxfLen16-512KB,RdTxfLen512KB-2MB,"
              "RdTxfLen>2MB,WrtTxfLen<16KB,WrtTxfLen16-512KB,WrtxfLen512KB-2MB,WrtTxfLen>2MB,CmdTimeout,"
              "CmdTimeoutOver5Sec,CmdTimeoutOver7.5Sec,SpinRetryCount,UncorrectableErrors,EmergencyRetractCount,"
              "Avg12VPower,Avg5VPower,CIVELowFreqScore,CIVEMidFreqScore,CIVEHighFreqScore,CIVEWorstLowFreqScore,"
              "CIVEWorstMidFreqScore,CIVEWorstHighFreqScore");
    EXPECT_EQ(lines[1], "1000,42,39,7000001,6000002,6,7,8,9,10,11,12,12.013,5.014,15,16,17,18,19,20,21,22,23,24,"
                        "25,26,27,28,6.029,2.03,32,33,34,35,36,37");
}

TEST(HealthAnalysis, EachSATAMetricAtItsLevels)
{
    const metricCase cases[] = {
        {"attribute 5 near its threshold",
         [](logValues& l) {
             sm2_builder::attribute(l.attributes, 5).threshold = 50;
             log_Current(l, 5) = 55;
         },
         METRIC_RETIRED_SECT_NOM, 1},
        {"attribute 5 below 50", [](logValues& l) { log_Current(l, 5) = 40; }, METRIC_RETIRED_SECT_NOM, 2},
        {"attribute 5 below 10", [](logValues& l) { log_Current(l, 5) = 5; }, METRIC_RETIRED_SECT_NOM, 3},
        {"attribute 197 below 15", [](logValues& l) { log_Current(l, 197) = 10; }, METRIC_PENDING_SPARE_RAW, 1},
        {"over-5-s timeouts", [](logValues& l) { log_Raw(l, 188) = 250ULL << 16; }, METRIC_CMD_TO5, 2},
        {"many over-5-s timeouts", [](logValues& l) { log_Raw(l, 188) = 350ULL << 16; }, METRIC_CMD_TO5, 3},
        {"over-7.5-s timeouts", [](logValues& l) { log_Raw(l, 188) = (150ULL << 32) | (150ULL << 16); },
         METRIC_CMD_TO7, 2},
        {"many over-7.5-s timeouts", [](logValues& l) { log_Raw(l, 188) = (250ULL << 32) | (250ULL << 16); },
         METRIC_CMD_TO7, 3},
        {"emergency retracts", [](logValues& l) { log_Raw(l, 192) = 1700; }, METRIC_HI_PRIORITY_UNLOAD, 2},
        {"many emergency retracts", [](logValues& l) { log_Raw(l, 192) = 2000; }, METRIC_HI_PRIORITY_UNLOAD, 3},
        {"uncorrectable reads", [](logValues& l) { log_Raw(l, 187) = 5; }, METRIC_UNCORRECTABLE_ERR, 2},
        {"uncorrectable 100", [](logValues& l) { log_Raw(l, 187) = 100; }, METRIC_UNCORRECTABLE_ERR, 3},
        {"hot", [](logValues& l) { set_Newest(l, [](auto& f) { f.thirdTemperature = 650; }); }, METRIC_MAX_TEMP, 2},
        {"very hot", [](logValues& l) { set_Newest(l, [](auto& f) { f.thirdTemperature = 750; }); }, METRIC_MAX_TEMP,
         3},
        {"cold on average",
         [](logValues& l) {
             set_All(l, [](auto& f) { f.secondTemperature = 20; });
             set_Newest(l, [](auto& f) { f.secondTemperature = 60; });
         },
         METRIC_MIN_TEMP, 1},
        {"cold", [](logValues& l) { set_Newest(l, [](auto& f) { f.secondTemperature = 30; }); }, METRIC_MIN_TEMP, 2},
        {"below freezing", [](logValues& l) { set_Newest(l, [](auto& f) { f.secondTemperature = -50; }); },
         METRIC_MIN_TEMP, 3},
        {"resets", [](logValues& l) { set_All(l, [](auto& f) { f.comResets = 45; }); }, METRIC_RESET, 1},
        {"more resets", [](logValues& l) { set_All(l, [](auto& f) { f.comResets = 60; }); }, METRIC_RESET, 2},
        {"reset storm", [](logValues& l) { set_All(l, [](auto& f) { f.comResets = 90; }); }, METRIC_RESET, 3},
        {"workload", [](logValues& l) { sm2_builder::grow_Counter(l, 241, 41000000); }, METRIC_WORKLOAD, 2},
        {"heavy workload", [](logValues& l) { sm2_builder::grow_Counter(l, 241, 50000000); }, METRIC_WORKLOAD, 3},
        {"shocks", [](logValues& l) { sm2_builder::grow_Counter(l, 191, 60); }, METRIC_SHOCK_CNT, 1},
        {"CRC errors", [](logValues& l) { sm2_builder::grow_Counter(l, 199, 10); }, METRIC_CRC, 1},
        {"write faults",
         [](logValues& l) { set_All(l, [](auto& f) { f.heads[0].writeFaults = f.heads[1].writeFaults = 2100; }); },
         METRIC_WRT_FLT, 2},
        {"many write faults",
         [](logValues& l) { set_All(l, [](auto& f) { f.heads[0].writeFaults = f.heads[1].writeFaults = 2700; }); },
         METRIC_WRT_FLT, 3},
        {"command timeouts", [](logValues& l) { sm2_builder::grow_Counter(l, 188, 50); }, METRIC_CMD_TO, 1},
        {"retired sectors", [](logValues& l) { sm2_builder::grow_Counter(l, 5, 10); }, METRIC_RETIRED_SECT, 1},
        {"pending sectors", [](logValues& l) { sm2_builder::grow_Counter(l, 197, 10); }, METRIC_PENDING_SPARE, 1},
        {"IOEDC errors", [](logValues& l) { sm2_builder::grow_Counter(l, 184, 2); }, METRIC_IOEDC, 2},
        {"many IOEDC errors", [](logValues& l) { sm2_builder::grow_Counter(l, 184, 10); }, METRIC_IOEDC, 3},
        {"grown defects", [](logValues& l) { set_Newest(l, [](auto& f) { f.heads[0].gListEntries = 1500; }); },
         METRIC_G_LIST, 1},
        {"12 V out of range", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts12 = 14000; }); }, METRIC_V12, 1},
        {"5 V out of range", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts5 = 4500; }); }, METRIC_V5, 1},
    };
    expect_Metric_Cases(sm2_builder::healthy_SATA_Log, cases);
}

TEST(HealthAnalysis, RulesAtTheirThresholdAndOneStepPast)
{
    // The reset rate sums the COM resets of the newest 12 records over their
    // 11 hours: 11 records at x and the newest at y give (11x + y) / 11.
    const auto resets = [](uint16_t others, uint16_t newest) {
        return [=](logValues& l) {
            set_All(l, [=](auto& f) { f.comResets = others; });
            set_Newest(l, [=](auto& f) { f.comResets = newest; });
        };
    };
    // The workload moves p sectors per hour over the 24-hour window:
    // p x 512 bytes x 8760 hours a year, against 180 and 198 TB a year.
    const auto workload = [](uint64_t perHour) {
        return [=](logValues& l) { sm2_builder::grow_Counter(l, 241, perHour); };
    };
    const metricCase cases[] = {
        {"reset rate 50", resets(46, 44), METRIC_RESET, 1},
        {"reset rate 51", resets(46, 55), METRIC_RESET, 2},
        {"reset rate 80", resets(73, 77), METRIC_RESET, 2},
        {"reset rate 81", resets(73, 88), METRIC_RESET, 3},
        {"200 timeouts over 5 s", [](logValues& l) { log_Raw(l, 188) = 200ULL << 16; }, METRIC_CMD_TO5, 0},
        {"201 timeouts over 5 s", [](logValues& l) { log_Raw(l, 188) = 201ULL << 16; }, METRIC_CMD_TO5, 2},
        {"300 timeouts over 5 s", [](logValues& l) { log_Raw(l, 188) = 300ULL << 16; }, METRIC_CMD_TO5, 2},
        {"301 timeouts over 5 s", [](logValues& l) { log_Raw(l, 188) = 301ULL << 16; }, METRIC_CMD_TO5, 3},
        {"100 timeouts over 7.5 s", [](logValues& l) { log_Raw(l, 188) = (100ULL << 32) | (100ULL << 16); },
         METRIC_CMD_TO7, 0},
        {"101 timeouts over 7.5 s", [](logValues& l) { log_Raw(l, 188) = (101ULL << 32) | (101ULL << 16); },
         METRIC_CMD_TO7, 2},
        {"200 timeouts over 7.5 s", [](logValues& l) { log_Raw(l, 188) = (200ULL << 32) | (200ULL << 16); },
         METRIC_CMD_TO7, 2},
        {"201 timeouts over 7.5 s", [](logValues& l) { log_Raw(l, 188) = (201ULL << 32) | (201ULL << 16); },
         METRIC_CMD_TO7, 3},
        // 40132705 sectors an hour: 179.99999 TB a year; one more: 180.000002.
        {"workload just under the warning limit", workload(40132705), METRIC_WORKLOAD, 0},
        {"workload just over the warning limit", workload(40132706), METRIC_WORKLOAD, 2},
        // 44145976: 197.99999 TB a year; one more: 198.000004.
        {"workload just under the critical limit", workload(44145976), METRIC_WORKLOAD, 2},
        {"workload just over the critical limit", workload(44145977), METRIC_WORKLOAD, 3},
    };
    expect_Metric_Cases(sm2_builder::healthy_SATA_Log, cases);
}

TEST(HealthAnalysis, EachSASMetricFromItsFrameFields)
{
    const metricCase cases[] = {
        {"IOEDC", [](logValues& l) { set_Newest(l, [](auto& f) { f.frameField28 = 3; }); }, METRIC_IOEDC, 2},
        {"more IOEDC", [](logValues& l) { set_Newest(l, [](auto& f) { f.frameField28 = 10; }); }, METRIC_IOEDC, 3},
        {"retired", [](logValues& l) { set_All(l, [](auto& f) { f.frameField27 = 10; }); }, METRIC_RETIRED_SECT, 1},
        {"pending",
         [](logValues& l) { set_All(l, [](auto& f) { f.heads[0].reallocatedCandidates = 10; }); },
         METRIC_PENDING_SPARE, 1},
        {"timeouts", [](logValues& l) { set_All(l, [](auto& f) { f.commandTimeout9 = 20; }); }, METRIC_CMD_TO, 1},
        {"hot", [](logValues& l) { set_Newest(l, [](auto& f) { f.thirdTemperature = 720; }); }, METRIC_MAX_TEMP, 3},
    };
    expect_Metric_Cases(sm2_builder::healthy_SAS_Log, cases);
}

TEST(HealthAnalysis, SASDriveWritesTheShorterCSV)
{
    runOptions o;
    o.noCSV = false;
    o.folder = make_Test_Scratch_Dir();
    auto a = analyse(sm2_builder::healthy_SAS_Log(30, 1000), o);
    ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(a->get_Levels(), healthLevelArray{});
    const std::vector<std::string> files = health_Files_In(o.folder);
    ASSERT_EQ(files.size(), 1U);
    const std::vector<std::string> lines = health_Lines_Of(o.folder + "/" + files[0]);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "POH,MaxTemperature,MinTemperature,LoadUnload,RetiredSect,PendingSpare,Reset,CumGlist,12V,5V,"
              "RdTxfLen<4KB,RdTxfLen4-16KB,RdTxfLen16-128B,RdTxfLen>128KB,WrtTxfLen<4KB,WrtTxfLen4-16KB,"
              "WrtxfLen16-128KB,WrtTxfLen>128KB,CmdTimeout,Avg12VPower,Avg5VPower,CIVELowFreqScore,"
              "CIVEMidFreqScore,CIVEHighFreqScore,CIVEWorstLowFreqScore,CIVEWorstMidFreqScore,"
              "CIVEWorstHighFreqScore");
}

TEST(HealthAnalysis, DriveAgeAgainstTheServiceLimits)
{
    struct row
    {
        int32_t age;
        int32_t warning;
        int32_t critical;
    };
    for (const row& r : {row{156, 0, 0}, row{157, 2, 0}, row{182, 2, 0}, row{183, 2, 3}})
    {
        runOptions o;
        o.driveAge = r.age;
        auto a = analyse(sm2_builder::healthy_SATA_Log(), o);
        healthLevelArray expected{};
        expected[METRIC_SERVICE_TIME_WARNING] = r.warning;
        expected[METRIC_SERVICE_TIME_CRITICAL] = r.critical;
        EXPECT_EQ(a->get_Levels(), expected) << r.age;
    }
}

TEST(HealthAnalysis, TooLittleOrUnusableData)
{
    struct row
    {
        const char* what;
        logValues log;
        bool judge;
        opStatus status;
        bool insufficient;
        bool validation;
    };
    logValues young = sm2_builder::healthy_SATA_Log(5, 11);
    logValues twelve = sm2_builder::healthy_SATA_Log(2, 12);
    logValues noWritten = sm2_builder::healthy_SATA_Log();
    sm2_builder::frame_Hours_Back(noWritten, 3).attributes.pop_back(); // drops 242
    std::swap(sm2_builder::frame_Hours_Back(noWritten, 4).attributes[2],
              sm2_builder::frame_Hours_Back(noWritten, 4).attributes[13]); // 241 before 9
    logValues spoiled = sm2_builder::healthy_SATA_Log();
    spoiled.frames[0].serial = "00000000";
    logValues unknownInterface = sm2_builder::healthy_SATA_Log();
    for (auto& f : unknownInterface.frames)
    {
        f.interfaceType = 255;
    }
    logValues noFrames = sm2_builder::healthy_SATA_Log(0);
    const row rows[] = {
        {"one frame", sm2_builder::healthy_SATA_Log(1), true, STATUS_VALIDATION_FAILURE, true, false},
        {"newest below 12 hours", young, true, STATUS_VALIDATION_FAILURE, true, false},
        {"newest at 12 hours is graded", twelve, true, STATUS_SUCCESS, false, false},
        {"a frame whose 241 came before 9", noWritten, true, STATUS_VALIDATION_FAILURE, true, false},
        {"failed validation", spoiled, true, STATUS_BAD_PARAMETER, false, false},
        {"interface outside ATA and SCSI", unknownInterface, true, STATUS_VALIDATION_FAILURE, false, true},
        {"no frames at all", noFrames, true, STATUS_BAD_PARAMETER, false, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        runOptions o;
        o.judge = r.judge;
        auto a = analyse(r.log, o);
        EXPECT_EQ(a->get_Status(), r.status);
        EXPECT_EQ(a->is_Insufficient_Data(), r.insufficient);
        EXPECT_EQ(a->is_Validation_Failed(), r.validation);
    }
}

// Frames saved for the factory and frames with impossible hours give no
// record; a frame dropped after its hours were read does not make the log
// look inconsistent.
TEST(HealthAnalysis, DroppedFramesGiveNoRecordAndAreNotCounted)
{
    logValues log = sm2_builder::healthy_SATA_Log(30, 50);
    sm2_builder::frame_Hours_Back(log, 2).saveFlag = 6;
    sm2_builder::frame_Hours_Back(log, 3).saveFlag = 20;
    sm2_builder::frame_Hours_Back(log, 4).saveFlag = 23;
    // A frame of a drive that had not yet run: 0 hours, 1200h written.
    sm2_builder::frameValues fresh = log.frames.front();
    fresh.powerOnMicroseconds = 0;
    sm2_builder::attribute(fresh.attributes, 9).raw = 0;
    sm2_builder::attribute(fresh.attributes, 241).raw = 0x1300;
    log.frames.insert(log.frames.begin(), fresh);
    // A frame whose attribute 9 jumps 2000 hours above the newer one.
    sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 10).attributes, 9).raw = 2040;

    auto a = analyse(log);
    ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
    EXPECT_FALSE(a->is_Insufficient_Data());
    EXPECT_EQ(a->get_Records().size(), 31U - 5U);
    EXPECT_EQ(a->get_POH_Frame_Count(), 26);
    EXPECT_EQ(a->get_Written_Frame_Count(), 26);
    for (const frameHealthRecord& r : a->get_Records())
    {
        EXPECT_GT(r.poh, 20.0F);
        EXPECT_NE(r.poh, 2040.0F);
    }
}

// Counters that go down between frames are no new events.
TEST(HealthAnalysis, CountersThatGoDownAreNoWrapIntoCritical)
{
    logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
    // Attribute 188: the newer frames hold fewer over-5-s and over-7.5-s timeouts.
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        const uint64_t c = 300 - k;
        sm2_builder::attribute(log.frames[k].attributes, 188).raw = (c << 32) | (c << 16) | c;
    }
    // The SMART block: more over 7.5 s than over 5 s.
    log_Raw(log, 188) = (50ULL << 32) | (20ULL << 16);
    // Grown list and written sectors lower in the newest frame than a day before.
    for (auto& f : log.frames)
    {
        f.heads[0].gListEntries = 5000;
        sm2_builder::attribute(f.attributes, 241).raw = 900000000000ULL;
    }
    sm2_builder::frame_Hours_Back(log, 0).heads[0].gListEntries = 10;
    sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 0).attributes, 241).raw = 1000;

    auto a = analyse(log);
    ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(a->get_Levels(), healthLevelArray{});
    for (const frameHealthRecord& r : a->get_Records())
    {
        EXPECT_EQ(r.commandTimeouts, 0);
        EXPECT_EQ(r.commandTimeouts5s, 0);
        EXPECT_EQ(r.commandTimeouts7s, 0);
    }
}

TEST(HealthAnalysis, SimulatedErrorsShowOnlyTheSimulatedMetric)
{
    struct row
    {
        healthMetric metric;
        int32_t level;
        int32_t age;
        healthLevelArray expected;
    };
    auto with = [](std::initializer_list<std::pair<healthMetric, int32_t>> l) {
        healthLevelArray levels{};
        for (auto [m, v] : l)
        {
            levels[m] = v;
        }
        return levels;
    };
    std::vector<row> rows;
    for (healthMetric m : {METRIC_MAX_TEMP, METRIC_MIN_TEMP, METRIC_RESET, METRIC_WRT_FLT, METRIC_WORKLOAD})
    {
        for (int32_t level : {1, 2, 3})
        {
            rows.push_back({m, level, 52, only(m, level)});
        }
    }
    for (healthMetric m : {METRIC_CRC, METRIC_SHOCK_CNT, METRIC_G_LIST, METRIC_V5, METRIC_V12, METRIC_CMD_TO,
                           METRIC_PENDING_SPARE, METRIC_PENDING_SPARE_RAW})
    {
        rows.push_back({m, 1, 52, only(m, 1)});
    }
    for (healthMetric m : {METRIC_CMD_TO5, METRIC_CMD_TO7, METRIC_HI_PRIORITY_UNLOAD, METRIC_UNCORRECTABLE_ERR,
                           METRIC_RETIRED_SECT_NOM, METRIC_IOEDC})
    {
        rows.push_back({m, 2, 52, only(m, 2)});
        rows.push_back({m, 3, 52, only(m, 3)});
    }
    // The service-time codes: the drive age beyond the limit.
    rows.push_back({METRIC_SERVICE_TIME_WARNING, 2, 157, only(METRIC_SERVICE_TIME_WARNING, 2)});
    rows.push_back({METRIC_SERVICE_TIME_CRITICAL, 3, 183, only(METRIC_SERVICE_TIME_CRITICAL, 3)});
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::string(health_Metric_Key(r.metric)) + " level " + std::to_string(r.level));
        // A drive whose real data would raise other metrics shows only the simulated one.
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        log_Current(log, 5) = 5;
        set_Newest(log, [](auto& f) { f.thirdTemperature = 750; });
        runOptions o;
        o.simulate = true;
        o.simulated = only(r.metric, r.level);
        o.driveAge = r.age;
        auto a = analyse(log, o);
        ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
        EXPECT_EQ(a->get_Levels(), r.expected);
    }
    // Code 201: retired sectors at caution from both retired-sector metrics.
    runOptions o;
    o.simulate = true;
    o.simulated = with({{METRIC_RETIRED_SECT_NOM, 1}, {METRIC_RETIRED_SECT, 1}});
    auto a = analyse(sm2_builder::healthy_SATA_Log(30, 1000), o);
    EXPECT_EQ(a->get_Levels(), o.simulated);
}

TEST(HealthAnalysis, SimulatedErrorsASASDriveCannotShow)
{
    for (healthMetric m : {METRIC_CRC, METRIC_SHOCK_CNT, METRIC_WORKLOAD, METRIC_CMD_TO7, METRIC_CMD_TO5,
                           METRIC_HI_PRIORITY_UNLOAD, METRIC_UNCORRECTABLE_ERR, METRIC_PENDING_SPARE_RAW})
    {
        runOptions o;
        o.simulate = true;
        o.simulated = only(m, 1);
        EXPECT_EQ(analyse(sm2_builder::healthy_SAS_Log(), o)->get_Status(), STATUS_NOT_SUPPORTED)
            << health_Metric_Key(m);
    }
    runOptions o;
    o.simulate = true;
    o.simulated = only(METRIC_RETIRED_SECT_NOM, 2);
    EXPECT_EQ(analyse(sm2_builder::healthy_SAS_Log(), o)->get_Status(), STATUS_NOT_SUPPORTED);
    o.simulated = only(METRIC_MAX_TEMP, 2);
    auto a = analyse(sm2_builder::healthy_SAS_Log(), o);
    EXPECT_EQ(a->get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(a->get_Levels(), only(METRIC_MAX_TEMP, 2));
}
