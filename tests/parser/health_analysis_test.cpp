// The SM2 health analysis on whole logs from the SM2 builder: a healthy
// drive, each metric at its levels, the failures, the simulated errors and
// the faults it must not repeat.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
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

// A frame attribute whose delta is `newest` in the newest record and `older`
// in every record after it but the oldest, which has no older frame (0). Of
// the healthy log's 30 records, the 12-record window sums newest + 11 x older
// over 11 hours, the whole log newest + 28 x older over 29 hours.
mutation deltas(uint8_t id, uint64_t newest, uint64_t older)
{
    return [=](logValues& l) {
        const size_t n = l.frames.size();
        for (size_t k = 0; k < n; ++k)
        {
            sm2_builder::attribute(l.frames[k].attributes, id).raw = older * std::min(k, n - 2);
        }
        sm2_builder::attribute(l.frames[n - 1].attributes, id).raw = older * (n - 2) + newest;
    };
}

// deltas(id, perHour, perHour) with frames `backs` (0 the newest) holding raw instead.
mutation frames_Raw(uint8_t id, std::vector<size_t> backs, uint64_t raw, uint64_t perHour)
{
    return [=](logValues& l) {
        deltas(id, perHour, perHour)(l);
        for (const size_t back : backs)
        {
            sm2_builder::attribute(l.frames[l.frames.size() - 1 - back].attributes, id).raw = raw;
        }
    };
}
mutation frame_Raw(uint8_t id, size_t back, uint64_t raw, uint64_t perHour = 10)
{
    return frames_Raw(id, {back}, raw, perHour);
}

// m, with 01h in raw byte 4 of the newest frame's attribute: bits a drive
// keeps beside a count, no part of it.
mutation beside_Byte_4(uint8_t id, mutation m)
{
    return [=](logValues& l) {
        m(l);
        sm2_builder::attribute(l.frames.back().attributes, id).raw |= UINT64_C(0x0100000000);
    };
}

// Write faults (first head; the second keeps none) of every frame, and of the newest.
mutation write_Faults(uint16_t others, uint16_t newest)
{
    return [=](logValues& l) {
        set_All(l, [=](auto& f) { f.heads[0].writeFaults = others; });
        set_Newest(l, [=](auto& f) { f.heads[0].writeFaults = newest; });
    };
}

// The newest frame's maximum or minimum temperature, in tenths of a degree.
mutation newest_Max_Tenths(int16_t tenths)
{
    return [=](logValues& l) { set_Newest(l, [=](auto& f) { f.thirdTemperature = tenths; }); };
}
mutation newest_Min_Tenths(int16_t tenths)
{
    return [=](logValues& l) { set_Newest(l, [=](auto& f) { f.secondTemperature = tenths; }); };
}

mutation smart_Current(uint8_t id, uint8_t current, uint8_t threshold)
{
    return [=](logValues& l) {
        sm2_builder::attribute(l.attributes, id).threshold = threshold;
        log_Current(l, id) = current;
    };
}
mutation smart_Raw(uint8_t id, uint64_t raw)
{
    return [=](logValues& l) { log_Raw(l, id) = raw; };
}
// Read bins 15-18, write bins 19-22, average power 6.029 V and 2.030 V,
// CIVE scores 32-37.
void set_Bins_Power_And_CIVE(sm2_builder::frameValues& frame)
{
    const uint16_t readBins[4] = {15, 16, 17, 18};
    const uint16_t writeBins[4] = {19, 20, 21, 22};
    std::copy(std::begin(readBins), std::end(readBins), frame.readTransferBins);
    std::copy(std::begin(writeBins), std::end(writeBins), frame.writeTransferBins);
    frame.avg12VPower = 6029;
    frame.avg5VPower = 2030;
    const uint16_t cive[6] = {32, 33, 34, 35, 36, 37};
    std::copy(std::begin(cive), std::end(cive), frame.civeScores);
}

// The lines of the health CSV that the analysis of the log writes; none
// when it fails or writes no single file.
// The lines of the health CSV the analysis of the log writes - judged, or
// on the qovCSV road (the day from the newest record) without judging - with
// the analysis that wrote it.
struct writtenCSV
{
    std::unique_ptr<CSM2HealthAnalysis> analysis;
    std::vector<std::string> lines;
};
writtenCSV written_Health_CSV(const logValues& log, bool judge)
{
    runOptions o;
    o.judge = judge;
    o.noCSV = false;
    o.folder = make_Test_Scratch_Dir();
    writtenCSV csv{analyse(log, o), {}};
    const std::vector<std::string> files = health_Files_In(o.folder);
    if (csv.analysis->get_Status() != STATUS_SUCCESS || files.size() != 1)
    {
        ADD_FAILURE() << "status " << csv.analysis->get_Status() << ", " << files.size() << " files";
        return csv;
    }
    csv.lines = health_Lines_Of(o.folder + "/" + files[0]);
    return csv;
}

std::vector<std::string> health_CSV_Lines(const logValues& log) { return written_Health_CSV(log, true).lines; }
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
    // A 1200h frame places no CIVE scores: those fields are empty.
    EXPECT_EQ(lines[1], "1000,40,25,0,0,0,0,0,0,0,0,0,12,5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,6.2,2.1,,,,,,");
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
    // Sectors read and written an hour back: the newest line shows the
    // newest frame's counts, not their growth since then.
    sm2_builder::attribute(older.attributes, 242).raw = 1000003;
    sm2_builder::attribute(older.attributes, 241).raw = 2000004;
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
    set_Bins_Power_And_CIVE(newest);
    const std::vector<std::string> lines = health_CSV_Lines(log);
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

// The transfer bins, power telemetry and CIVE scores of the health CSV are
// printed where the frame's layout places them and left empty elsewhere: the
// base frame's bins in every regular layout, the power words of the
// environment block only in the 4 KB and 8 KB layouts, the CIVE scores only in
// per-LUN frames. Whole logs of each version, newest frame with values of its own.
TEST(HealthAnalysis, BinsPowerAndCIVEColumnsWhereTheLayoutPlacesThem)
{
    const char* const BINS = "15,16,17,18,19,20,21,22";
    const char* const POWER = "6.029,2.03";
    const char* const CIVE = "32,33,34,35,36,37";
    const struct
    {
        uint16_t version;
        const char* bins;
        const char* power;
        const char* cive;
    } rows[] = {
        {0x1000, BINS, ",", ",,,,,"},
        {0x1100, BINS, POWER, ",,,,,"},
        {0x1200, BINS, POWER, ",,,,,"},
        {0x1300, BINS, POWER, CIVE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        set_All(log, [&row](auto& f) { f.version = row.version; });
        auto& newest = sm2_builder::frame_Hours_Back(log, 0);
        set_Bins_Power_And_CIVE(newest);
        const std::vector<std::string> lines = health_CSV_Lines(log);
        ASSERT_GE(lines.size(), 2U);
        EXPECT_EQ(lines[1], std::string("1000,40,25,0,0,0,0,0,0,0,0,0,12,5,") + row.bins + ",0,0,0,0,0,0," +
                                row.power + "," + row.cive);
    }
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
        // Over 5 s up to 7.5 s: the count over 5 s (bits 16-31) less the 100
        // over 7.5 s among them (bits 32-47, not above 100 themselves).
        {"200 over 5 s up to 7.5 s", smart_Raw(188, (100ULL << 32) | (300ULL << 16)), METRIC_CMD_TO5, 0},
        {"201 over 5 s up to 7.5 s", smart_Raw(188, (100ULL << 32) | (301ULL << 16)), METRIC_CMD_TO5, 2},
        {"300 over 5 s up to 7.5 s", smart_Raw(188, (100ULL << 32) | (400ULL << 16)), METRIC_CMD_TO5, 2},
        {"301 over 5 s up to 7.5 s", smart_Raw(188, (100ULL << 32) | (401ULL << 16)), METRIC_CMD_TO5, 3},
        // 40132705 sectors an hour: 179.99999 TB a year; one more: 180.000002.
        {"workload just under the warning limit", workload(40132705), METRIC_WORKLOAD, 0},
        {"workload just over the warning limit", workload(40132706), METRIC_WORKLOAD, 2},
        // 44145976: 197.99999 TB a year; one more: 198.000004.
        {"workload just under the critical limit", workload(44145976), METRIC_WORKLOAD, 2},
        {"workload just over the critical limit", workload(44145977), METRIC_WORKLOAD, 3},
        // Caution needs a rate above 40 and a newest count above 40.
        {"reset rate 40", resets(36, 45), METRIC_RESET, 0},
        {"reset rate 41", resets(36, 56), METRIC_RESET, 1},
        {"newest resets 40", resets(45, 40), METRIC_RESET, 0},
        {"newest resets 41", resets(45, 41), METRIC_RESET, 1},
        // The newest maximum, rounded to whole degrees, above 60 and above 70.
        {"maximum 60.0 C", newest_Max_Tenths(600), METRIC_MAX_TEMP, 0},
        {"maximum 60.5 C: 61", newest_Max_Tenths(605), METRIC_MAX_TEMP, 2},
        {"maximum 70.0 C", newest_Max_Tenths(700), METRIC_MAX_TEMP, 2},
        {"maximum 70.5 C: 71", newest_Max_Tenths(705), METRIC_MAX_TEMP, 3},
        // The newest minimum: below 0 critical, 0 to 4 warning; above 4 the
        // day's average (records 0 to 24) below 5.0 gives caution.
        {"minimum -0.5 C: -1", newest_Min_Tenths(-5), METRIC_MIN_TEMP, 3},
        {"minimum -0.4 C: 0", newest_Min_Tenths(-4), METRIC_MIN_TEMP, 2},
        {"minimum 4 C", newest_Min_Tenths(40), METRIC_MIN_TEMP, 2},
        {"minimum 5 C", newest_Min_Tenths(50), METRIC_MIN_TEMP, 0},
        {"day average 5.0", [](logValues& l) { set_All(l, [](auto& f) { f.secondTemperature = 50; }); },
         METRIC_MIN_TEMP, 0},
        {"day average 4.96",
         [](logValues& l) {
             set_All(l, [](auto& f) { f.secondTemperature = 50; });
             sm2_builder::frame_Hours_Back(l, 24).secondTemperature = 40;
         },
         METRIC_MIN_TEMP, 1},
        {"a colder record after the day window",
         [](logValues& l) {
             set_All(l, [](auto& f) { f.secondTemperature = 50; });
             sm2_builder::frame_Hours_Back(l, 25).secondTemperature = 0;
         },
         METRIC_MIN_TEMP, 0},
        // A record whose maximum is below 0 adds nothing to either average,
        // which still divides by all 25 records: 24 x 5 / 25 = 4.8.
        {"a day record with a maximum of -1 C",
         [](logValues& l) {
             set_All(l, [](auto& f) { f.secondTemperature = 50; });
             sm2_builder::frame_Hours_Back(l, 10).thirdTemperature = -10;
         },
         METRIC_MIN_TEMP, 1},
        {"a day record with a maximum of 0 C",
         [](logValues& l) {
             set_All(l, [](auto& f) { f.secondTemperature = 50; });
             sm2_builder::frame_Hours_Back(l, 10).thirdTemperature = 0;
         },
         METRIC_MIN_TEMP, 0},
        // IOEDC of an ATA drive: the rate over all 29 hours, above 1 and above 5.
        {"IOEDC rate 1", deltas(184, 1, 1), METRIC_IOEDC, 0},
        {"IOEDC rate 2", deltas(184, 2, 2), METRIC_IOEDC, 2},
        {"IOEDC rate 5", deltas(184, 5, 5), METRIC_IOEDC, 2},
        {"IOEDC rate 6", deltas(184, 6, 6), METRIC_IOEDC, 3},
        // Write faults: (11 x others + newest) / 11 above 4000 with the newest
        // above 2000; above 5000 with the newest above 2500.
        {"write-fault rate 4000", write_Faults(3800, 2200), METRIC_WRT_FLT, 0},
        {"write-fault rate 4001", write_Faults(3800, 2211), METRIC_WRT_FLT, 2},
        {"newest write faults 2000", write_Faults(4200, 2000), METRIC_WRT_FLT, 0},
        {"newest write faults 2001", write_Faults(4200, 2001), METRIC_WRT_FLT, 2},
        {"write-fault rate 5000", write_Faults(4750, 2750), METRIC_WRT_FLT, 2},
        {"write-fault rate 5001", write_Faults(4750, 2761), METRIC_WRT_FLT, 3},
        {"newest write faults 2500", write_Faults(5300, 2500), METRIC_WRT_FLT, 2},
        {"newest write faults 2501", write_Faults(5300, 2501), METRIC_WRT_FLT, 3},
        // Command timeouts summed over every record: above 499.
        {"499 command timeouts", deltas(188, 499, 0), METRIC_CMD_TO, 0},
        {"500 command timeouts", deltas(188, 500, 0), METRIC_CMD_TO, 1},
        // Retired and pending sectors: (newest + 28 x older) / 29 above 5 with
        // the newest above 5.
        {"retired rate 5", deltas(5, 33, 5), METRIC_RETIRED_SECT, 0},
        {"retired rate 6", deltas(5, 34, 5), METRIC_RETIRED_SECT, 1},
        {"newest retired 5", deltas(5, 5, 10), METRIC_RETIRED_SECT, 0},
        {"newest retired 6", deltas(5, 6, 10), METRIC_RETIRED_SECT, 1},
        {"pending rate 5", deltas(197, 33, 5), METRIC_PENDING_SPARE, 0},
        {"pending rate 6", deltas(197, 34, 5), METRIC_PENDING_SPARE, 1},
        {"newest pending 5", deltas(197, 5, 10), METRIC_PENDING_SPARE, 0},
        {"newest pending 6", deltas(197, 6, 10), METRIC_PENDING_SPARE, 1},
        // The count is raw bytes 0-3: 01h in byte 4 of the newest frame
        // leaves the newest delta what bytes 0-3 make of it.
        {"newest pending 5 beside 01h in byte 4", beside_Byte_4(197, deltas(197, 5, 10)), METRIC_PENDING_SPARE, 0},
        {"newest pending 6 beside 01h in byte 4", beside_Byte_4(197, deltas(197, 6, 10)), METRIC_PENDING_SPARE, 1},
        {"newest retired 5 beside 01h in byte 4", beside_Byte_4(5, deltas(5, 5, 10)), METRIC_RETIRED_SECT, 0},
        {"newest retired 6 beside 01h in byte 4", beside_Byte_4(5, deltas(5, 6, 10)), METRIC_RETIRED_SECT, 1},
        // A count of all ones (its low 32 bits) in a frame is no reading: that
        // frame's record holds no delta and adds nothing, never "no new
        // sectors"; the next newer frame that has a count takes its delta from
        // the nearest older one that has one, and the hours the frame leaves
        // unread divide nothing. p an hour in every frame (the oldest record
        // holds 0), the long window all 30 records over 29 hours: the newest
        // count all ones leaves records 1 to 28, 28p read across the 28 hours
        // from record 1 to record 29: p above 5 beside record 1's p, so p = 5
        // gives 5, p = 6 gives 6. The frame before the newest all ones: the
        // newest delta runs across it, 2p, beside records 2 to 28: 29p / 29 =
        // p, so p = 5 gives 5, p = 6 gives 6 (a record 1 that counted would
        // make no difference; one that added the mean would make p = 5 give
        // 5 + 5 / 29 = 5). Both newest frames all ones: records 2 to 28, 27p
        // over 27 hours, p = 5 gives 5, p = 6 gives 6. One short of all ones
        // is a count.
        {"newest pending count all ones, 5 an hour before", frame_Raw(197, 0, 0xFFFFFFFF, 5),
         METRIC_PENDING_SPARE, 0},
        {"newest pending count all ones, 6 an hour before", frame_Raw(197, 0, 0xFFFFFFFF, 6),
         METRIC_PENDING_SPARE, 1},
        {"newest pending count one short of all ones", frame_Raw(197, 0, 0xFFFFFFFE), METRIC_PENDING_SPARE, 1},
        {"pending count all ones in the frame before the newest, 5 an hour", frame_Raw(197, 1, 0xFFFFFFFF, 5),
         METRIC_PENDING_SPARE, 0},
        {"pending count all ones in the frame before the newest, 6 an hour", frame_Raw(197, 1, 0xFFFFFFFF, 6),
         METRIC_PENDING_SPARE, 1},
        {"pending count all ones in the newest two frames, 5 an hour", frames_Raw(197, {0, 1}, 0xFFFFFFFF, 5),
         METRIC_PENDING_SPARE, 0},
        {"pending count all ones in the newest two frames, 6 an hour", frames_Raw(197, {0, 1}, 0xFFFFFFFF, 6),
         METRIC_PENDING_SPARE, 1},
        {"newest retired count all ones, 5 an hour before", frame_Raw(5, 0, 0xFFFFFFFF, 5), METRIC_RETIRED_SECT,
         0},
        {"newest retired count all ones, 6 an hour before", frame_Raw(5, 0, 0xFFFFFFFF, 6), METRIC_RETIRED_SECT,
         1},
        {"newest retired count one short of all ones", frame_Raw(5, 0, 0xFFFFFFFE), METRIC_RETIRED_SECT, 1},
        {"newest command timeouts all ones", frame_Raw(188, 0, 0xFFFF, 0), METRIC_CMD_TO, 0},
        {"newest command timeouts one short of all ones", frame_Raw(188, 0, 0xFFFE, 0), METRIC_CMD_TO, 1},
        // Shocks and CRC errors the same way over the 12-record window of 11
        // hours, whose deltas reach record 12: records 1 to 11 hold 11p, read
        // across the 11 hours from record 1 to record 12, which are 11 x 11 /
        // 12 of the window's hours: 12p / 11, as when every frame holds the
        // count. Shocks 46 an hour give 50, 47 give 51 (beside record 1's p);
        // CRC errors 5 give 5, 6 give 6.
        {"newest shock count all ones, 46 an hour before", frame_Raw(191, 0, 0xFFFFFFFF, 46), METRIC_SHOCK_CNT, 0},
        {"newest shock count all ones, 47 an hour before", frame_Raw(191, 0, 0xFFFFFFFF, 47), METRIC_SHOCK_CNT, 1},
        {"newest CRC count all ones, 5 an hour before", frame_Raw(199, 0, 0xFFFFFFFF, 5), METRIC_CRC, 0},
        {"newest CRC count all ones, 6 an hour before", frame_Raw(199, 0, 0xFFFFFFFF, 6), METRIC_CRC, 1},
        // All ones in the frame 5 hours back: record 4 takes 2p across it,
        // the sum stays 12p over 11 hours (without the step, 10p).
        {"CRC count all ones 5 hours back, 5 an hour", frame_Raw(199, 5, 0xFFFFFFFF, 5), METRIC_CRC, 0},
        {"CRC count all ones 5 hours back, 6 an hour", frame_Raw(199, 5, 0xFFFFFFFF, 6), METRIC_CRC, 1},
        // Shocks and CRC errors: (newest + 11 x older) / 11; shocks above 50
        // with the newest above 20, CRC above 5 with the newest above 1.
        {"shock rate 50", deltas(191, 22, 48), METRIC_SHOCK_CNT, 0},
        {"shock rate 51", deltas(191, 33, 48), METRIC_SHOCK_CNT, 1},
        {"newest shocks 20", deltas(191, 20, 60), METRIC_SHOCK_CNT, 0},
        {"newest shocks 21", deltas(191, 21, 60), METRIC_SHOCK_CNT, 1},
        {"CRC rate 5", deltas(199, 5, 5), METRIC_CRC, 0},
        {"CRC rate 6", deltas(199, 11, 5), METRIC_CRC, 1},
        {"newest CRC errors 1", deltas(199, 1, 10), METRIC_CRC, 0},
        {"newest CRC errors 2", deltas(199, 2, 10), METRIC_CRC, 1},
        // Grown defects since record 24, the end of the day window (the older
        // records hold none): above 1000.
        {"1000 grown defects in the day",
         [](logValues& l) {
             sm2_builder::frame_Hours_Back(l, 24).heads[0].gListEntries = 10;
             set_Newest(l, [](auto& f) { f.heads[0].gListEntries = 1010; });
         },
         METRIC_G_LIST, 0},
        {"1001 grown defects in the day",
         [](logValues& l) {
             sm2_builder::frame_Hours_Back(l, 24).heads[0].gListEntries = 10;
             set_Newest(l, [](auto& f) { f.heads[0].gListEntries = 1011; });
         },
         METRIC_G_LIST, 1},
        // Supplies outside 10.8-13.2 V and 4.75-5.25 V in the day window.
        {"12 V at 10.800", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts12 = 10800; }); }, METRIC_V12, 0},
        {"12 V at 10.799", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts12 = 10799; }); }, METRIC_V12, 1},
        {"12 V at 13.200", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts12 = 13200; }); }, METRIC_V12, 0},
        {"12 V at 13.201", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts12 = 13201; }); }, METRIC_V12, 1},
        {"12 V out of range in record 24", [](logValues& l) { sm2_builder::frame_Hours_Back(l, 24).volts12 = 14000; },
         METRIC_V12, 1},
        {"12 V out of range in record 25", [](logValues& l) { sm2_builder::frame_Hours_Back(l, 25).volts12 = 14000; },
         METRIC_V12, 0},
        {"5 V at 4.750", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts5 = 4750; }); }, METRIC_V5, 0},
        {"5 V at 4.749", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts5 = 4749; }); }, METRIC_V5, 1},
        {"5 V at 5.250", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts5 = 5250; }); }, METRIC_V5, 0},
        {"5 V at 5.251", [](logValues& l) { set_Newest(l, [](auto& f) { f.volts5 = 5251; }); }, METRIC_V5, 1},
        // The SMART block: attribute 5 below 10, below 50, below threshold + 10.
        {"attribute 5 at 9", smart_Current(5, 9, 10), METRIC_RETIRED_SECT_NOM, 3},
        {"attribute 5 at 10", smart_Current(5, 10, 10), METRIC_RETIRED_SECT_NOM, 2},
        {"attribute 5 at 49", smart_Current(5, 49, 10), METRIC_RETIRED_SECT_NOM, 2},
        {"attribute 5 at 50", smart_Current(5, 50, 10), METRIC_RETIRED_SECT_NOM, 0},
        {"attribute 5 at 59, threshold 50", smart_Current(5, 59, 50), METRIC_RETIRED_SECT_NOM, 1},
        {"attribute 5 at 60, threshold 50", smart_Current(5, 60, 50), METRIC_RETIRED_SECT_NOM, 0},
        {"attribute 197 at 14", smart_Current(197, 14, 0), METRIC_PENDING_SPARE_RAW, 1},
        {"attribute 197 at 15", smart_Current(197, 15, 0), METRIC_PENDING_SPARE_RAW, 0},
        // Emergency retracts (low 32 bits of 192): above 1600, above 1900.
        {"1600 emergency retracts", smart_Raw(192, 1600), METRIC_HI_PRIORITY_UNLOAD, 0},
        {"1601 emergency retracts", smart_Raw(192, 1601), METRIC_HI_PRIORITY_UNLOAD, 2},
        {"1900 emergency retracts", smart_Raw(192, 1900), METRIC_HI_PRIORITY_UNLOAD, 2},
        {"1901 emergency retracts", smart_Raw(192, 1901), METRIC_HI_PRIORITY_UNLOAD, 3},
        {"1601 retracts under bit 32", smart_Raw(192, (1ULL << 32) | 1601), METRIC_HI_PRIORITY_UNLOAD, 2},
        {"66536 emergency retracts", smart_Raw(192, 66536), METRIC_HI_PRIORITY_UNLOAD, 3},
        // Uncorrectable reads (low 16 bits of 187): exactly 100 critical, above 1 warning.
        {"1 uncorrectable read", smart_Raw(187, 1), METRIC_UNCORRECTABLE_ERR, 0},
        {"2 uncorrectable reads", smart_Raw(187, 2), METRIC_UNCORRECTABLE_ERR, 2},
        {"100 uncorrectable reads", smart_Raw(187, 100), METRIC_UNCORRECTABLE_ERR, 3},
        {"101 uncorrectable reads", smart_Raw(187, 101), METRIC_UNCORRECTABLE_ERR, 2},
        {"100 uncorrectable reads under bit 16", smart_Raw(187, 0x10064), METRIC_UNCORRECTABLE_ERR, 3},
        // A count of all ones is no reading: nothing is judged by it; one
        // short of all ones is a count like any other.
        {"retracts of all ones", smart_Raw(192, 0xFFFFFFFF), METRIC_HI_PRIORITY_UNLOAD, 0},
        {"every raw byte of 192 FFh", smart_Raw(192, 0x00FFFFFFFFFFFFFF), METRIC_HI_PRIORITY_UNLOAD, 0},
        {"retracts one short of all ones", smart_Raw(192, 0xFFFFFFFE), METRIC_HI_PRIORITY_UNLOAD, 3},
        {"uncorrectable reads of all ones", smart_Raw(187, 0xFFFF), METRIC_UNCORRECTABLE_ERR, 0},
        {"uncorrectable reads one short of all ones", smart_Raw(187, 0xFFFE), METRIC_UNCORRECTABLE_ERR, 2},
        {"timeouts over 7.5 s of all ones", smart_Raw(188, (0xFFFFULL << 32) | (0xFFFFULL << 16)), METRIC_CMD_TO7,
         0},
        {"every raw byte of 188 FFh", smart_Raw(188, 0x00FFFFFFFFFFFFFF), METRIC_CMD_TO7, 0},
        {"timeouts over 7.5 s one short of all ones", smart_Raw(188, (0xFFFEULL << 32) | (0xFFFEULL << 16)),
         METRIC_CMD_TO7, 3},
        // Over 7.5 s of all ones beside 301 over 5 s: how many of those lie
        // over 7.5 s is not known, so neither count is judged.
        {"timeouts over 7.5 s of all ones beside 301 over 5 s", smart_Raw(188, (0xFFFFULL << 32) | (301ULL << 16)),
         METRIC_CMD_TO5, 0},
        // Over 5 s of all ones beside 100 over 7.5 s: no difference to judge.
        {"timeouts over 5 s of all ones", smart_Raw(188, (100ULL << 32) | (0xFFFFULL << 16)), METRIC_CMD_TO5, 0},
        {"timeouts over 5 s one short of all ones", smart_Raw(188, (100ULL << 32) | (0xFFFEULL << 16)),
         METRIC_CMD_TO5, 3},
    };
    expect_Metric_Cases(sm2_builder::healthy_SATA_Log, cases);
}

// A 1380h summary frame keeps its minimum temperature in frame bytes
// 146-147 (big-endian tenths); as the newest frame it sets the newest
// minimum that the minimum-temperature level grades: below 0 C critical,
// 0 to 4 C warning, from 5 C nothing.
TEST(HealthAnalysis, ASummaryFramesMinimumTemperatureIsTheNewestMinimum)
{
    const struct
    {
        int16_t tenths;
        int16_t degrees;
        int32_t level;
    } rows[] = {{-5, -1, 3}, {-4, 0, 2}, {40, 4, 2}, {50, 5, 0}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.tenths);
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        set_Newest(log, [&](auto& f) {
            f.version = 0x1380;
            f.minimumTemperature = r.tenths;
            f.secondTemperature = 600; // the regular frames' word; not the summary's
        });
        auto a = analyse(log);
        ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
        ASSERT_FALSE(a->get_Records().empty());
        EXPECT_EQ(a->get_Records()[0].minTemperature, r.degrees);
        EXPECT_EQ(a->get_Levels()[METRIC_MIN_TEMP], r.level);
    }
}

// The 12 V and 5 V supplies of a 1380h summary frame are its last readings
// at frame bytes 160-161 and 166-167 (big-endian millivolts); as the newest
// frame they are graded against 10.8-13.2 V and 4.75-5.25 V, the bounds in.
TEST(HealthAnalysis, ASummaryFramesSuppliesAreItsLastReadings)
{
    const struct
    {
        uint16_t volts12, volts5;
        healthMetric metric;
        int32_t level;
    } rows[] = {
        {10800, 5000, METRIC_V12, 0}, {10799, 5000, METRIC_V12, 1}, {13200, 5000, METRIC_V12, 0},
        {13201, 5000, METRIC_V12, 1}, {12000, 4750, METRIC_V5, 0},  {12000, 4749, METRIC_V5, 1},
        {12000, 5250, METRIC_V5, 0},  {12000, 5251, METRIC_V5, 1},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.volts12 << " " << r.volts5);
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        set_Newest(log, [&](auto& f) {
            f.version = 0x1380;
            f.minimumTemperature = 250;
            f.power12VLast = r.volts12;
            f.power5VLast = r.volts5;
        });
        auto a = analyse(log);
        ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
        ASSERT_FALSE(a->get_Records().empty());
        EXPECT_FLOAT_EQ(a->get_Records()[0].volts12, r.volts12 / 1000.0F);
        EXPECT_FLOAT_EQ(a->get_Records()[0].volts5, r.volts5 / 1000.0F);
        EXPECT_EQ(a->get_Levels()[r.metric], r.level);
    }
}

// A 1380h summary frame's maximum temperature is its own "Maximum
// Temperature" (frame bytes 148-149, signed tenths), rounded half away from
// zero and graded against 60 and 70 degrees like a regular frame's.
TEST(HealthAnalysis, ASummaryFramesMaximumTemperatureIsItsOwn)
{
    const struct
    {
        uint16_t tenths;
        int16_t degrees;
        int32_t level;
    } rows[] = {{604, 60, 0}, {605, 61, 2}, {704, 70, 2}, {705, 71, 3}, {0xFFCE, -5, 0}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.tenths);
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        set_Newest(log, [&](auto& f) {
            sm2_builder::set_Frame_Version(f, 0x1380);
            f.maximumTemperature = r.tenths;
        });
        auto a = analyse(log);
        ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
        ASSERT_FALSE(a->get_Records().empty());
        EXPECT_EQ(a->get_Records()[0].maxTemperature, r.degrees);
        EXPECT_EQ(a->get_Levels()[METRIC_MAX_TEMP], r.level);
    }
}

namespace
{
// A minimum of 5.0 C in every frame, the newest and the one 5 hours back
// 1280h frames.
void five_Degrees_Behind_1280h_Frames(logValues& l)
{
    set_All(l, [](auto& f) { f.secondTemperature = 50; });
    sm2_builder::set_Frame_Version(sm2_builder::frame_Hours_Back(l, 0), 0x1280);
    sm2_builder::set_Frame_Version(sm2_builder::frame_Hours_Back(l, 5), 0x1280);
}

// 1500 grown defects in every frame, a 1380h frame 24 hours back (the day's
// end), 1400 a frame past it, and `now` in the newest frame.
void g_List_To_A_Summary_Day_End(logValues& l, uint32_t now)
{
    sm2_builder::set_Steady_G_List(l, 1500);
    sm2_builder::set_Frame_Version(sm2_builder::frame_Hours_Back(l, 24), 0x1380);
    sm2_builder::frame_Hours_Back(l, 25).heads[0].gListEntries = 1400;
    sm2_builder::frame_Hours_Back(l, 0).heads[0].gListEntries = now;
}
void g_List_Behind_Summary_Frames(logValues& l, uint32_t now)
{
    sm2_builder::set_Steady_G_List(l, 1500);
    for (size_t back = 20; back <= 24; ++back)
    {
        sm2_builder::set_Frame_Version(sm2_builder::frame_Hours_Back(l, back), 0x1380);
    }
    sm2_builder::frame_Hours_Back(l, 25).heads[0].gListEntries = 1400;
    sm2_builder::frame_Hours_Back(l, 0).heads[0].gListEntries = now;
}
} // namespace

// What a summary frame does not hold is taken from the frames that hold it:
// the newest frame's place gives way to the next newest that holds it, the
// day's averages are over the frames that hold the temperature, the G-list
// growth runs to the count at the day's end or, where that frame has none,
// the oldest of the day that has one, and counters change from the next older frame
// that holds them. A 1180h frame holds nothing and gives no record.
TEST(HealthAnalysis, ValuesAFrameDoesNotHoldComeFromTheFramesThatDo)
{
    using sm2_builder::frame_Hours_Back;
    using sm2_builder::set_Frame_Version;
    const struct
    {
        const char* what;
        logValues (*healthy)(size_t, uint32_t);
        void (*change)(logValues&);
        healthMetric metric;
        int32_t level;
    } rows[] = {
        // Every frame at 5.0 C: the newest 1280h frame gives way to the next,
        // the average over the other frames stays at 5.0.
        {"minimum 5 C, a 1280h frame newest", sm2_builder::healthy_SATA_Log,
         [](logValues& l) { five_Degrees_Behind_1280h_Frames(l); }, METRIC_MIN_TEMP, 0},
        // One frame at 4.0 C brings the average below 5.0: (22 x 5 + 4) / 23.
        {"minimum 5 C, one frame at 4 C", sm2_builder::healthy_SATA_Log,
         [](logValues& l) {
             five_Degrees_Behind_1280h_Frames(l);
             frame_Hours_Back(l, 10).secondTemperature = 40;
         },
         METRIC_MIN_TEMP, 1},
        {"12 V of a 1280h frame newest",
         sm2_builder::healthy_SAS_Log,
         [](logValues& l) { set_Frame_Version(frame_Hours_Back(l, 0), 0x1280); }, METRIC_V12, 0},
        {"hot frame behind a 1280h frame",
         sm2_builder::healthy_SAS_Log,
         [](logValues& l) {
             set_Frame_Version(frame_Hours_Back(l, 0), 0x1280);
             frame_Hours_Back(l, 1).thirdTemperature = 750;
         },
         METRIC_MAX_TEMP, 3},
        // The G-list, a running total read at the day's ends: a 1380h frame
        // at the day's end (24 hours back) gives way to the oldest frame of
        // the day that has a count, 23 hours back (1500), never to the count
        // beyond the day, 25 hours back (1400).
        {"G-list growth of 1000 to a 1380h day's end", sm2_builder::healthy_SATA_Log,
         [](logValues& l) { g_List_To_A_Summary_Day_End(l, 2500); }, METRIC_G_LIST, 0},
        {"G-list growth of 1001 to a 1380h day's end", sm2_builder::healthy_SATA_Log,
         [](logValues& l) { g_List_To_A_Summary_Day_End(l, 2501); }, METRIC_G_LIST, 1},
        // 20 to 24 hours back all summary frames: 19 hours back (1500), the
        // oldest count of the day, not 25 hours back (1400).
        {"G-list growth of 1000 to the oldest count of the day",
         sm2_builder::healthy_SATA_Log,
         [](logValues& l) { g_List_Behind_Summary_Frames(l, 2500); }, METRIC_G_LIST, 0},
        {"G-list growth of 1001 to the oldest count of the day",
         sm2_builder::healthy_SATA_Log,
         [](logValues& l) { g_List_Behind_Summary_Frames(l, 2501); }, METRIC_G_LIST, 1},
        {"G-list growth from behind a 1380h newest frame",
         sm2_builder::healthy_SATA_Log,
         [](logValues& l) {
             sm2_builder::set_Steady_G_List(l, 1500);
             set_Frame_Version(frame_Hours_Back(l, 0), 0x1380);
             frame_Hours_Back(l, 1).heads[0].gListEntries = 2501;
         },
         METRIC_G_LIST, 1},
        // 100 IOEDC errors in every frame, none new: the oldest frame's change
        // is taken from the next older frame that has attributes, not from a
        // 1180h frame behind it (100 over 29 hours would be 3 an hour).
        {"IOEDC steady, a 1180h frame oldest",
         sm2_builder::healthy_SATA_Log,
         [](logValues& l) {
             set_All(l, [](auto& f) { sm2_builder::attribute(f.attributes, 184).raw = 100; });
             l.frames.insert(l.frames.begin() + 1, l.frames[0]);
             set_Frame_Version(l.frames[1], 0x1180);
         },
         METRIC_IOEDC, 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues log = r.healthy(30, 1000);
        r.change(log);
        auto a = analyse(log);
        ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
        EXPECT_EQ(a->get_Levels()[r.metric], r.level);
    }

    // SAS frames: a 1180h frame, without a time stamp, gives no record; the load/unload count
    // changes from the next older frame that holds it (7 a frame).
    // Newest at 50 hours: a frame at 0 hours would not be refused as far
    // behind the others.
    logValues sas = sm2_builder::healthy_SAS_Log(30, 50);
    for (size_t k = 0; k < sas.frames.size(); ++k)
    {
        sas.frames[k].frameField29 = static_cast<uint32_t>(7 * k);
    }
    set_Frame_Version(frame_Hours_Back(sas, 1), 0x1380);
    sas.frames.insert(sas.frames.begin() + 1, sas.frames[0]);
    set_Frame_Version(sas.frames[1], 0x1180);
    auto a = analyse(sas);
    ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
    ASSERT_EQ(a->get_Records().size(), 30U);
    const frameHealthRecord& newest = a->get_Records()[0];
    EXPECT_EQ(newest.loadUnloadDelta, 14U);
    EXPECT_TRUE(newest.holds(RECORD_LOAD_UNLOAD));
    EXPECT_FALSE(a->get_Records()[1].holds(RECORD_LOAD_UNLOAD));
    EXPECT_EQ(a->get_Records()[2].loadUnloadDelta, 7U);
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
        // The newest record's IOEDC count alone: above 1, above 5.
        {"1 IOEDC", [](logValues& l) { set_Newest(l, [](auto& f) { f.frameField28 = 1; }); }, METRIC_IOEDC, 0},
        {"2 IOEDC", [](logValues& l) { set_Newest(l, [](auto& f) { f.frameField28 = 2; }); }, METRIC_IOEDC, 2},
        {"5 IOEDC", [](logValues& l) { set_Newest(l, [](auto& f) { f.frameField28 = 5; }); }, METRIC_IOEDC, 2},
        {"6 IOEDC", [](logValues& l) { set_Newest(l, [](auto& f) { f.frameField28 = 6; }); }, METRIC_IOEDC, 3},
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
    // A frame that carried attribute 241 after its hours counts as written
    // whatever the count: sectors written or read of all ones leave the
    // frame without that count, never the log without a verdict.
    const auto counterOfFrame3 = [](uint8_t id, uint64_t raw) {
        logValues log = sm2_builder::healthy_SATA_Log();
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 3).attributes, id).raw = raw;
        return log;
    };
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
        {"a frame whose 241 is all ones", counterOfFrame3(241, 0x00FFFFFFFFFFFFFF), true, STATUS_SUCCESS, false,
         false},
        {"a frame whose 242 is all ones", counterOfFrame3(242, 0x00FFFFFFFFFFFFFF), true, STATUS_SUCCESS, false,
         false},
        {"a frame whose 241 is one short of all ones", counterOfFrame3(241, 0x00FFFFFFFFFFFFFE), true,
         STATUS_SUCCESS, false, false},
        {"a frame whose 242 is one short of all ones", counterOfFrame3(242, 0x00FFFFFFFFFFFFFE), true,
         STATUS_SUCCESS, false, false},
        // Six raw bytes of FFh beside a zero byte 6 are no count either.
        {"a frame whose 241 is six bytes of ones", counterOfFrame3(241, 0x0000FFFFFFFFFFFF), true, STATUS_SUCCESS,
         false, false},
        {"a frame whose 242 is six bytes of ones", counterOfFrame3(242, 0x0000FFFFFFFFFFFF), true, STATUS_SUCCESS,
         false, false},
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

// A frame whose attribute 9 holds hours of all ones has no power-on hours:
// it gives no record, and the newest frame that has them leads the log.
// Hours one short of all ones are hours like any others (and lie more than
// the last record's span above the next frame: the records end there).
TEST(HealthAnalysis, PowerOnHoursOfAllOnesGiveNoRecord)
{
    const struct
    {
        uint64_t raw;
        size_t records;
        float newest;
    } rows[] = {
        {0xFFFFFFFF, 29, 999.0F},
        {0x00FFFFFFFFFFFFFF, 29, 999.0F},
        {0xFFFFFFFE, 2, 4294967294.0F},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.raw);
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 0).attributes, 9).raw = r.raw;
        auto a = analyse(log);
        ASSERT_EQ(a->get_Records().size(), r.records);
        EXPECT_FLOAT_EQ(a->get_Records()[0].poh, r.newest);
        EXPECT_EQ(a->get_POH_Frame_Count(), static_cast<int>(r.records));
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

// Attribute 188's new timeouts over 7.5 s (bits 32-47), and over 5 s up to
// 7.5 s: the new ones over 5 s (bits 16-31) less the new ones over 7.5 s,
// each against the older frame (the healthy log's 0). Fewer new over 5 s
// than over 7.5 s is none over 5 s up to 7.5 s, no wrapped count; a total
// (bits 0-15) of all ones leaves the other two counters read.
TEST(HealthAnalysis, TimeoutsOverFiveSecondsAreThoseUpToSevenAndAHalf)
{
    const struct
    {
        uint64_t total;
        uint64_t over5;
        uint64_t over7;
        uint16_t new5;
        uint16_t new7;
        uint64_t older5 = 0; // the frame before's counters
        uint64_t older7 = 0;
    } rows[] = {
        {0, 6, 5, 1, 5},
        {0, 5, 5, 0, 5},
        {0, 4, 5, 0, 5},
        {0, 9, 0, 9, 0},
        {0xFFFF, 6, 5, 1, 5},
        // Over 5 s only: 7 now, 6 before (13 - 6 and 10 - 4); over 7.5 s: 2 new.
        {0, 13, 6, 1, 2, 10, 4},
        {0, 12, 6, 0, 2, 10, 4},
        // An over-5-s counter that went down (3 after 10) gives none new;
        // the over-7.5-s ones still count, and one step past stands too.
        {0, 3, 6, 0, 2, 10, 4},
        {0, 10, 6, 0, 2, 10, 4},
        {0, 11, 4, 1, 0, 10, 4},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.total) + " " + std::to_string(r.over5) + " " + std::to_string(r.over7));
        logValues log = sm2_builder::healthy_SATA_Log(5, 103);
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 0).attributes, 188).raw =
            r.over7 << 32 | r.over5 << 16 | r.total;
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 1).attributes, 188).raw =
            r.older7 << 32 | r.older5 << 16;
        const auto a = analyse(log);
        ASSERT_FALSE(a->get_Records().empty());
        const frameHealthRecord& newest = a->get_Records()[0];
        EXPECT_EQ(newest.commandTimeouts5s, r.new5);
        EXPECT_EQ(newest.commandTimeouts7s, r.new7);
        EXPECT_TRUE(newest.holds(RECORD_TIMEOUTS_OVER_5S));
        EXPECT_TRUE(newest.holds(RECORD_TIMEOUTS_OVER_7S));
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
    // A newest 1280h frame, which holds no temperature, takes the simulated
    // value all the same: the value written into it stands.
    for (const auto& [metric, level] : {std::pair{METRIC_MAX_TEMP, 3}, std::pair{METRIC_MIN_TEMP, 1},
                                        std::pair{METRIC_V12, 1}, std::pair{METRIC_G_LIST, 1}})
    {
        SCOPED_TRACE(std::string("1280h newest, ") + health_Metric_Key(metric));
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        sm2_builder::set_Frame_Version(sm2_builder::frame_Hours_Back(log, 0), 0x1280);
        sm2_builder::set_Frame_Version(sm2_builder::frame_Hours_Back(log, 24), 0x1280);
        runOptions o;
        o.simulate = true;
        o.simulated = only(metric, level);
        auto a = analyse(log, o);
        ASSERT_EQ(a->get_Status(), STATUS_SUCCESS);
        EXPECT_EQ(a->get_Levels(), only(metric, level));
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
    for (int32_t level : {2, 3})
    {
        o.simulated = only(METRIC_RETIRED_SECT_NOM, level);
        EXPECT_EQ(analyse(sm2_builder::healthy_SAS_Log(), o)->get_Status(), STATUS_NOT_SUPPORTED) << level;
    }
    o.simulated = only(METRIC_MAX_TEMP, 2);
    auto a = analyse(sm2_builder::healthy_SAS_Log(), o);
    EXPECT_EQ(a->get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(a->get_Levels(), only(METRIC_MAX_TEMP, 2));
}

namespace
{
// Records one hour apart, newest at `newest` hours, whose values grade nothing.
std::vector<frameHealthRecord> quiet_Records(size_t count, float newest = 1000.0F, uint8_t interfaceType = 8)
{
    std::vector<frameHealthRecord> records;
    for (size_t i = 0; i < count; ++i)
    {
        frameHealthRecord r;
        r.poh = newest - static_cast<float>(i);
        r.volts12 = 12.0F;
        r.volts5 = 5.0F;
        r.maxTemperature = 40;
        r.minTemperature = 25;
        r.sectorSize = 512;
        r.interfaceType = interfaceType;
        records.push_back(r);
    }
    return records;
}
} // namespace

TEST(HealthGrading, WindowsOfTheRecords)
{
    struct row
    {
        const char* what;
        std::vector<float> hours;
        size_t shortEnd;
        double shortHours;
        size_t dayEnd;
        double dayHours;
        size_t longEnd;
        double longHours;
    };
    auto hourly = [](size_t count) {
        std::vector<float> hours;
        for (size_t i = 0; i < count; ++i)
        {
            hours.push_back(1000.0F - static_cast<float>(i));
        }
        return hours;
    };
    // Records 0 to 58 at the same hour (spans below 0.001 count as 1.0), then
    // 25, 26 and 27 hours back: the long window passes record 59, whose span
    // of 25 hours is not above 25.
    std::vector<float> flatThen25(59, 1000.0F);
    flatThen25.insert(flatThen25.end(), {975.0F, 974.0F, 973.0F});
    const row rows[] = {
        {"two records 30 hours apart", {1030.0F, 1000.0F}, 1, 30.0, 0, 1.0, 1, 30.0},
        {"two records 25 hours apart", {1025.0F, 1000.0F}, 1, 25.0, 0, 1.0, 1, 25.0},
        {"two records 24 hours apart", {1024.0F, 1000.0F}, 1, 24.0, 1, 24.0, 1, 24.0},
        {"5 hourly records", hourly(5), 4, 4.0, 4, 4.0, 4, 4.0},
        {"30 hourly records", hourly(30), 11, 11.0, 24, 24.0, 29, 29.0},
        {"70 hourly records", hourly(70), 11, 11.0, 24, 24.0, 59, 59.0},
        {"record 59 at 25 hours", flatThen25, 11, 1.0, 59, 25.0, 61, 27.0},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        std::vector<frameHealthRecord> records;
        for (float h : r.hours)
        {
            records.push_back(records_At({h})[0]);
        }
        const healthWindows w = records_Only(records)->find_Windows();
        EXPECT_EQ(w.shortEnd, r.shortEnd);
        EXPECT_DOUBLE_EQ(w.shortHours, r.shortHours);
        EXPECT_EQ(w.dayEnd, r.dayEnd);
        EXPECT_DOUBLE_EQ(w.dayHours, r.dayHours);
        EXPECT_EQ(w.longEnd, r.longEnd);
        EXPECT_DOUBLE_EQ(w.longHours, r.longHours);
    }
}

// The sums of the 12-record window stop at their tops: a reset sum that
// stands at 65535, or whose addition would pass it, ends that record's
// additions (the CRC, shock and write-fault counts after it are not added);
// the write-fault sum stops below 65536 on its own.
TEST(HealthGrading, ShortWindowSumsStopAtTheirTops)
{
    struct row
    {
        const char* what;
        void (*change)(std::vector<frameHealthRecord>&);
        healthLevelArray expected;
    };
    auto levels = [](std::initializer_list<std::pair<healthMetric, int32_t>> l) {
        healthLevelArray a{};
        for (auto [m, v] : l)
        {
            a[m] = v;
        }
        return a;
    };
    const row rows[] = {
        // 65535 resets in the newest record: the sum reaches its top (rate
        // 5957) and the CRC errors of records 1 to 11 are not added: 2 / 11.
        {"reset sum at 65535",
         [](std::vector<frameHealthRecord>& r) {
             r[0].resets = 65535;
             r[0].crcDelta = 2;
             for (size_t i = 1; i <= 11; ++i)
             {
                 r[i].crcDelta = 10;
             }
         },
         levels({{METRIC_RESET, 3}})},
        // 6000 resets a record: 60000 after ten records; the eleventh would
        // pass 65535, so its CRC errors (and the twelfth's) are not added.
        {"reset sum that would pass 65535",
         [](std::vector<frameHealthRecord>& r) {
             for (size_t i = 0; i <= 11; ++i)
             {
                 r[i].resets = 6000;
             }
             r[0].crcDelta = 2;
             r[10].crcDelta = 40;
             r[11].crcDelta = 40;
         },
         levels({{METRIC_RESET, 3}})},
        // Write faults 4000 a record but 30000 in record 10, which would pass
        // 65535: 11 x 4000 / 11 = 4000, not above 4000.
        {"write-fault sum that would pass 65535",
         [](std::vector<frameHealthRecord>& r) {
             for (size_t i = 0; i <= 11; ++i)
             {
                 r[i].writeFaults = 4000;
             }
             r[10].writeFaults = 30000;
         },
         levels({})},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        std::vector<frameHealthRecord> records = quiet_Records(13);
        r.change(records);
        const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
        EXPECT_EQ(a->grade_Metrics(false, healthLevelArray{}), 12U); // day window: all 13 records, 12 hours
        EXPECT_EQ(a->get_Levels(), r.expected);
    }
}

// A window's hours for a count are its own in the share of its reach the
// count was read across. 13 records, 0, 2, 3, ... 12 and 14 hours back: the
// short window is records 0 to 11 (12 hours), its reach runs to record 12
// (14 hours). CRC errors (deltas, each taken against the next record) that
// the newest record does not hold: records 1 to 11 read across the 12 hours
// from record 12 to record 1, 12 x 12 / 14 = 10.29 of the window's: 11 x 5 =
// 55 give 5.3 an hour, 66 give 6.4, a caution (over the window's own 12
// hours, 5.5: none). Resets (a record's own count) that record 5 (5 to 6
// hours back) does not hold: 12 x 13 / 14 = 11.14 hours, 11 x 51 give 50.3
// an hour, a caution beside 51 newest; 11 x 52 give 51.3, a warning (over 12
// hours, 47.7: a caution).
TEST(HealthGrading, AWindowsHoursAreItsOwnInTheShareOfItsReachRead)
{
    const float back[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14};
    const auto records_Of = [&back](healthRecordValue value, size_t without, uint32_t each) {
        std::vector<frameHealthRecord> records = quiet_Records(13);
        for (size_t i = 0; i < records.size(); ++i)
        {
            records[i].poh = 1000.0F - back[i];
            if (i <= 11)
            {
                records[i].crcDelta = value == RECORD_CRC_ERRORS ? each : 0;
                records[i].resets = value == RECORD_RESETS ? static_cast<uint16_t>(each) : 0;
            }
        }
        records[without].set_Held(value, false);
        return records;
    };
    const struct
    {
        healthRecordValue value;
        size_t without;
        uint32_t each;
        healthMetric metric;
        int32_t level;
    } rows[] = {
        {RECORD_CRC_ERRORS, 0, 5, METRIC_CRC, 0},
        {RECORD_CRC_ERRORS, 0, 6, METRIC_CRC, 1},
        {RECORD_RESETS, 5, 51, METRIC_RESET, 1},
        {RECORD_RESETS, 5, 52, METRIC_RESET, 2},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.value) + " " + std::to_string(r.each));
        const auto a = records_Only(records_Of(r.value, r.without, r.each), 0, 0.0F, 0.0F, STANDARD);
        a->grade_Metrics(false, healthLevelArray{});
        EXPECT_EQ(a->get_Levels(), only(r.metric, r.level));
    }
}

// Hours that run backwards (records whose hours rise from the newest on, as
// when stamps and attribute 9 disagree) give no rate: 12 records of 10 CRC
// errors each over -11 hours adjusted to -10 would be -12 an hour, never a
// count of errors an hour, and nothing is graded.
TEST(HealthGrading, HoursThatRunBackwardsGiveNoRate)
{
    std::vector<frameHealthRecord> records = quiet_Records(30);
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].poh = 1000.0F + static_cast<float>(i);
        records[i].crcDelta = 10;
    }
    const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
    a->grade_Metrics(false, healthLevelArray{});
    EXPECT_EQ(a->get_Levels(), healthLevelArray{});
}

// Two records are enough to grade.
TEST(HealthGrading, TwoRecordsAreGraded)
{
    std::vector<frameHealthRecord> records = quiet_Records(2);
    records[0].maxTemperature = 65;
    const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
    EXPECT_EQ(a->grade_Metrics(false, healthLevelArray{}), 1U);
    EXPECT_EQ(a->get_Levels(), only(METRIC_MAX_TEMP, 2));
}

// A record that does not hold a value gives way, for that value, to the
// newest record that does: a rule's newest value is that record's, and a
// metric no record holds gets no verdict. 30 quiet records an hour apart
// (SAS), record 0 not holding the value: its own value never counts, record
// 1's does.
TEST(HealthGrading, ANewestRecordWithoutAValueGivesWayToTheNextThatHasIt)
{
    const struct
    {
        const char* what;
        healthRecordValue value;
        void (*trigger)(frameHealthRecord&); // what raises the metric in record 1
        healthMetric metric;
        int32_t level;
    } rows[] = {
        {"maximum temperature", RECORD_MAX_TEMPERATURE, [](frameHealthRecord& r) { r.maxTemperature = 75; },
         METRIC_MAX_TEMP, 3},
        {"minimum temperature", RECORD_MIN_TEMPERATURE, [](frameHealthRecord& r) { r.minTemperature = -5; },
         METRIC_MIN_TEMP, 3},
        {"IOEDC", RECORD_IOEDC, [](frameHealthRecord& r) { r.ioedcDelta = 6; }, METRIC_IOEDC, 3},
        // The rates over the windows add nothing for a record without the
        // value; the newest count decides.
        {"resets", RECORD_RESETS, [](frameHealthRecord& r) { r.resets = 45; }, METRIC_RESET, 1},
        {"retired", RECORD_RETIRED, [](frameHealthRecord& r) { r.retiredDelta = 6; }, METRIC_RETIRED_SECT, 1},
        {"pending", RECORD_PENDING, [](frameHealthRecord& r) { r.pendingDelta = 6; }, METRIC_PENDING_SPARE, 1},
        {"write faults", RECORD_WRITE_FAULTS, [](frameHealthRecord& r) { r.writeFaults = 2600; }, METRIC_WRT_FLT,
         3},
        {"shocks", RECORD_SHOCKS, [](frameHealthRecord& r) { r.shockDelta = 21; }, METRIC_SHOCK_CNT, 1},
        {"CRC errors", RECORD_CRC_ERRORS, [](frameHealthRecord& r) { r.crcDelta = 7; }, METRIC_CRC, 1},
    };
    // The rates: 45 resets, 6 retired, 6 pending, 6000 write faults, 60
    // shocks and 6 CRC errors in every record but the first two; with the
    // trigger in record 1, 45 resets, 5690 write faults, 56 shocks and 6 CRC
    // errors an hour over the short window, 6 retired and 6 pending over the
    // long one (record 0, without the value, adding nothing).
    auto rates = [](std::vector<frameHealthRecord>& records) {
        for (frameHealthRecord& r : records)
        {
            r.resets = 45;
            r.retiredDelta = 6;
            r.pendingDelta = 6;
            r.writeFaults = 6000;
            r.shockDelta = 60;
            r.crcDelta = 6;
        }
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        for (bool newestTriggers : {false, true})
        {
            std::vector<frameHealthRecord> records = quiet_Records(30, 1000.0F, 4);
            rates(records);
            for (frameHealthRecord* r : {&records[0], &records[1]})
            {
                r->resets = 0;
                r->retiredDelta = 0;
                r->pendingDelta = 0;
                r->writeFaults = 0;
                r->shockDelta = 0;
                r->crcDelta = 0;
            }
            row.trigger(records[newestTriggers ? 0 : 1]);
            records[0].set_Held(row.value, false);
            const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
            a->grade_Metrics(false, healthLevelArray{});
            EXPECT_EQ(a->get_Levels()[row.metric], newestTriggers ? 0 : row.level) << newestTriggers;
        }
        // No record holds it: no verdict, whatever the values.
        std::vector<frameHealthRecord> none = quiet_Records(30, 1000.0F, 4);
        rates(none);
        for (frameHealthRecord& r : none)
        {
            row.trigger(r);
            r.set_Held(row.value, false);
        }
        const auto a = records_Only(none, 0, 0.0F, 0.0F, STANDARD);
        a->grade_Metrics(false, healthLevelArray{});
        EXPECT_EQ(a->get_Levels()[row.metric], 0);
    }
}

// A sum over a window adds nothing for a record that does not hold the value
// (a summary frame's, a count of all ones): no mean or other estimate stands
// in for it. A count the frame keeps for itself (resets, write faults, and
// the retired and pending counts of SCSI-family frames) is then read over
// the hours of the records that hold it, so a record without it changes no
// rate of records that all count alike; a delta of a running total is read
// across the frames without it (records made by hand take each delta against
// the next record). Each row at its threshold and one step past, with every
// record holding the value and with record 3 (in every window) holding none.
// Records an hour apart; the short window's 12 records span 11 hours, and
// their deltas and counts reach 12.
TEST(HealthGrading, ASumAddsNothingForARecordWithoutTheValue)
{
    struct step
    {
        uint32_t others; // every record but the newest
        int32_t level;   // every record holding the value
        int32_t levelWithout; // record 3 without it
    };
    const struct
    {
        const char* what;
        healthRecordValue value;
        void (*set)(frameHealthRecord&, uint32_t);
        size_t count;
        uint8_t interfaceType;
        uint32_t newest; // 0: as the others
        healthMetric metric;
        step at;
        step past;
    } rows[] = {
        // 12 x 46 / 11 hours = 50, a caution beside 46 in the newest; without
        // record 3, 11 x 46 over 11 x 11 / 12 hours, 50 again; 47: 51 and 51,
        // warnings.
        {"resets", RECORD_RESETS, [](frameHealthRecord& r, uint32_t v) { r.resets = static_cast<uint16_t>(v); }, 30,
         8, 0, METRIC_RESET, {46, 1, 1}, {47, 2, 2}},
        // 12 x 3667 / 11 = 4000, without 11 x 3667 / (121 / 12) = 4000, not
        // above 4000; 3668: 4001 both.
        {"write faults", RECORD_WRITE_FAULTS, [](frameHealthRecord& r, uint32_t v) { r.writeFaults = v; }, 30, 8, 0,
         METRIC_WRT_FLT, {3667, 0, 0}, {3668, 2, 2}},
        // A delta: 6 x 5 / 5 hours = 6; without, 5 x 5 / 5 = 5; 6: 7 and 6.
        {"IOEDC", RECORD_IOEDC, [](frameHealthRecord& r, uint32_t v) { r.ioedcDelta = v; }, 6, 8, 0, METRIC_IOEDC,
         {5, 3, 2}, {6, 3, 3}},
        // SAS frames' own counts over 7 records and 6 hours, 6 in the newest:
        // (6 + 6 x 4) / 6 = 5, without record 3 (6 + 5 x 4) over 5 hours, 5;
        // 5: 6 and 6.
        {"retired", RECORD_RETIRED, [](frameHealthRecord& r, uint32_t v) { r.retiredDelta = v; }, 7, 4, 6,
         METRIC_RETIRED_SECT, {4, 0, 0}, {5, 1, 1}},
        {"pending", RECORD_PENDING, [](frameHealthRecord& r, uint32_t v) { r.pendingDelta = v; }, 7, 4, 6,
         METRIC_PENDING_SPARE, {4, 0, 0}, {5, 1, 1}},
        // Deltas: 12 x 50 / 11 hours = 54 shocks an hour beside 50 in the
        // newest; without, 50; 51: 55 and 51.
        {"shocks", RECORD_SHOCKS, [](frameHealthRecord& r, uint32_t v) { r.shockDelta = v; }, 30, 8, 0,
         METRIC_SHOCK_CNT, {50, 1, 0}, {51, 1, 1}},
        // 2 in the newest: (2 + 11 x 6) / 11 = 6 CRC errors an hour; without,
        // (2 + 10 x 6) / 11 = 5; 7: 7 and 6.
        {"CRC errors", RECORD_CRC_ERRORS, [](frameHealthRecord& r, uint32_t v) { r.crcDelta = v; }, 30, 8, 2,
         METRIC_CRC, {6, 1, 0}, {7, 1, 1}},
        // Over every record, a count and no rate: 30 x 17 = 510; without, 29
        // x 17 = 493; 18: 540 and 522.
        {"command timeouts", RECORD_COMMAND_TIMEOUTS,
         [](frameHealthRecord& r, uint32_t v) { r.commandTimeouts = static_cast<uint16_t>(v); }, 30, 4, 0,
         METRIC_CMD_TO, {17, 1, 0}, {18, 1, 1}},
        // 50 in the newest: 50 + 29 x 16 = 514; without, 50 + 28 x 16 = 498;
        // 17: 543 and 526.
        {"command timeouts, 50 in the newest", RECORD_COMMAND_TIMEOUTS,
         [](frameHealthRecord& r, uint32_t v) { r.commandTimeouts = static_cast<uint16_t>(v); }, 30, 4, 50,
         METRIC_CMD_TO, {16, 1, 0}, {17, 1, 1}},
    };
    for (const auto& row : rows)
    {
        for (const step& st : {row.at, row.past})
        {
            for (bool without3 : {false, true})
            {
                SCOPED_TRACE(std::string(row.what) + " " + std::to_string(st.others) +
                             (without3 ? ", record 3 without it" : ""));
                std::vector<frameHealthRecord> records = quiet_Records(row.count, 1000.0F, row.interfaceType);
                for (frameHealthRecord& r : records)
                {
                    row.set(r, st.others);
                }
                row.set(records[0], row.newest != 0 ? row.newest : st.others);
                if (without3)
                {
                    records[3].set_Held(row.value, false);
                }
                const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
                a->grade_Metrics(false, healthLevelArray{});
                EXPECT_EQ(a->get_Levels(), only(row.metric, without3 ? st.levelWithout : st.level));
            }
        }
    }
}

// A record without the value adds nothing, whatever its field holds: window
// values that all differ (records past the window hold 0), the record
// without the value holding more than all the others, each rule at its
// threshold and one step past. Records an hour apart; the 12-record window
// of 30 records spans 11 hours and reaches record 12, a log of 7 records 6
// hours, every record counts for the timeouts. A count a frame keeps for
// itself is read over the hours of the records that hold it: record 3's hour
// goes unread, 11 x 11 / 12 hours of the short window, 5 of the 7-record one.
TEST(HealthGrading, ARecordWithoutTheValueAddsNothingWhateverItHolds)
{
    // Each row sets one field of its records.
    using tSetter = void (*)(frameHealthRecord&, uint32_t);
    const tSetter set_Resets = [](frameHealthRecord& r, uint32_t v) { r.resets = static_cast<uint16_t>(v); };
    const tSetter set_WriteFaults = [](frameHealthRecord& r, uint32_t v) { r.writeFaults = v; };
    const tSetter set_Ioedc = [](frameHealthRecord& r, uint32_t v) { r.ioedcDelta = v; };
    const tSetter set_Retired = [](frameHealthRecord& r, uint32_t v) { r.retiredDelta = v; };
    const tSetter set_Pending = [](frameHealthRecord& r, uint32_t v) { r.pendingDelta = v; };
    const tSetter set_Timeouts = [](frameHealthRecord& r, uint32_t v) { r.commandTimeouts = static_cast<uint16_t>(v); };
    const struct
    {
        const char* what;
        healthRecordValue value;
        tSetter set;
        size_t count;
        uint8_t interfaceType;
        std::vector<uint32_t> values; // records 0 ...; the rest hold 0
        size_t without;               // the record that does not hold the value
        healthMetric metric;
        int32_t level;
    } rows[] = {
        // 60 + 10 + 20 + 30 + 35 + 25 + 15 + 5 + 45 + 55 = 300 beside record
        // 11's 214: 514 over 121 / 12 hours = 50.98, a caution (60 in the
        // newest); 215: 515 / (121 / 12) = 51.07, a warning. Record 3's 900
        // would make either critical.
        {"resets, 214 in the window's last", RECORD_RESETS, set_Resets, 30, 8,
         {60, 10, 20, 900, 30, 35, 25, 15, 5, 45, 55, 214}, 3, METRIC_RESET, 1},
        {"resets, 215 in the window's last", RECORD_RESETS, set_Resets, 30, 8,
         {60, 10, 20, 900, 30, 35, 25, 15, 5, 45, 55, 215}, 3, METRIC_RESET, 2},
        // 33100 beside record 11's 7243: 40343 / (121 / 12) = 4000.96 an hour;
        // 7244: 40344 / (121 / 12) = 4001.06, a warning (2100 in the newest).
        {"write faults, 7243 in the window's last", RECORD_WRITE_FAULTS, set_WriteFaults, 30, 8,
         {2100, 1000, 6000, 30000, 3000, 5000, 500, 7000, 1500, 4500, 2500, 7243}, 3, METRIC_WRT_FLT, 0},
        {"write faults, 7244 in the window's last", RECORD_WRITE_FAULTS, set_WriteFaults, 30, 8,
         {2100, 1000, 6000, 30000, 3000, 5000, 500, 7000, 1500, 4500, 2500, 7244}, 3, METRIC_WRT_FLT, 2},
        // Deltas read across record 3: 2 + 9 + 4 + 1 + 6 = 22 beside the
        // last's 13: 35 / 6 hours = 5, a warning; 14: 36 / 6 = 6, critical.
        // 2 + 9 + 4 + 1 + 6 = 22 beside the last's 13: 35 / 6 hours = 5, a
        // warning; 14: 36 / 6 = 6, critical.
        {"IOEDC, 13 in the last", RECORD_IOEDC, set_Ioedc, 7, 8, {2, 9, 4, 50, 1, 6, 13}, 3, METRIC_IOEDC, 2},
        {"IOEDC, 14 in the last", RECORD_IOEDC, set_Ioedc, 7, 8, {2, 9, 4, 50, 1, 6, 14}, 3, METRIC_IOEDC, 3},
        // SAS frames' own counts: 6 + 10 + 2 + 8 + 0 = 26 beside record 5's
        // 3: 29 over 5 hours = 5; 4: 30 / 5 = 6, a caution (6 in the newest).
        {"retired, 3 in record 5", RECORD_RETIRED, set_Retired, 7, 4, {6, 10, 2, 50, 8, 3, 0}, 3,
         METRIC_RETIRED_SECT, 0},
        {"retired, 4 in record 5", RECORD_RETIRED, set_Retired, 7, 4, {6, 10, 2, 50, 8, 4, 0}, 3,
         METRIC_RETIRED_SECT, 1},
        // Record 2 without it: 8 + 3 + 1 + 5 + 11 = 28 beside record 5's 1:
        // 29 / 5 = 5; 2: 30 / 5 = 6 (8 in the newest).
        {"pending, 1 in record 5", RECORD_PENDING, set_Pending, 7, 4, {8, 3, 50, 1, 5, 1, 11}, 2,
         METRIC_PENDING_SPARE, 0},
        {"pending, 2 in record 5", RECORD_PENDING, set_Pending, 7, 4, {8, 3, 50, 1, 5, 2, 11}, 2,
         METRIC_PENDING_SPARE, 1},
        // 100 + 20 + 70 + 10 + 90 + 40 = 330 beside the last's 169: 499; 170: 500.
        {"command timeouts, 169 in the last", RECORD_COMMAND_TIMEOUTS, set_Timeouts, 8, 4,
         {100, 20, 70, 900, 10, 90, 40, 169}, 3, METRIC_CMD_TO, 0},
        {"command timeouts, 170 in the last", RECORD_COMMAND_TIMEOUTS, set_Timeouts, 8, 4,
         {100, 20, 70, 900, 10, 90, 40, 170}, 3, METRIC_CMD_TO, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<frameHealthRecord> records = quiet_Records(row.count, 1000.0F, row.interfaceType);
        for (size_t i = 0; i < row.values.size(); ++i)
        {
            row.set(records[i], row.values[i]);
        }
        records[row.without].set_Held(row.value, false);
        const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
        a->grade_Metrics(false, healthLevelArray{});
        EXPECT_EQ(a->get_Levels(), only(row.metric, row.level));
    }
}

// The G-list growth needs a count at the day's start and one at its end:
// two records 30 hours apart make a day of record 0 alone (no growth, 2000
// more defects 30 hours back or not), and a newest count that stands at the
// day's end itself leaves none either.
TEST(HealthGrading, GListGrowthNeedsTwoCountsInTheDay)
{
    std::vector<frameHealthRecord> two = quiet_Records(2);
    two[1].poh = two[0].poh - 30.0F;
    two[0].gListEntries = 2000;
    auto a = records_Only(two, 0, 0.0F, 0.0F, STANDARD);
    EXPECT_EQ(a->grade_Metrics(false, healthLevelArray{}), 0U);
    EXPECT_EQ(a->get_Levels()[METRIC_G_LIST], 0);

    std::vector<frameHealthRecord> records = quiet_Records(30);
    for (size_t i = 0; i < 24; ++i)
    {
        records[i].set_Held(RECORD_G_LIST, false);
        records[i].gListEntries = 5000;
    }
    records[24].gListEntries = 2000;
    a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
    EXPECT_EQ(a->grade_Metrics(false, healthLevelArray{}), 24U);
    EXPECT_EQ(a->get_Levels()[METRIC_G_LIST], 0);
    records[23].set_Held(RECORD_G_LIST, true);
    a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
    a->grade_Metrics(false, healthLevelArray{});
    EXPECT_EQ(a->get_Levels()[METRIC_G_LIST], 1); // 5000 over 2000 a frame apart
}

// The workload exactly at a limit is not above it. Records 0, 10, 36.5 and
// 50 hours back: the day window ends at the third, 36.5 hours back (the gap
// to 50 hours closes it); 1611328125 sectors of 512 bytes in 36.5 hours are
// exactly 198 TB a year. Records 0, 10, 109.5 and 120 hours back with
// 13427734375 sectors: exactly 550 TB a year, the pro class's warning limit.
TEST(HealthGrading, WorkloadAtItsLimits)
{
    struct row
    {
        const char* what;
        float dayHours;
        uint64_t sectors;
        CSM2HealthAnalysis::productLimits limits;
        int32_t level;
    };
    const CSM2HealthAnalysis::productLimits pro{550.0, 605.0, 260.0, 286.0};
    const row rows[] = {
        {"198 TB a year", 36.5F, 1611328125ULL, STANDARD, 2},
        {"one sector more", 36.5F, 1611328126ULL, STANDARD, 3},
        {"550 TB a year", 109.5F, 13427734375ULL, pro, 0},
        {"one sector more", 109.5F, 13427734376ULL, pro, 2},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        std::vector<frameHealthRecord> records = quiet_Records(4);
        const float back[] = {0.0F, 10.0F, r.dayHours, r.dayHours + 13.5F};
        for (size_t i = 0; i < records.size(); ++i)
        {
            records[i].poh = 1000.0F - back[i];
        }
        records[0].sectorsWritten = r.sectors;
        const auto a = records_Only(records, 0, 0.0F, 0.0F, r.limits);
        EXPECT_EQ(a->grade_Metrics(false, healthLevelArray{}), 2U);
        EXPECT_EQ(a->get_Levels(), only(METRIC_WORKLOAD, r.level));
    }
    // Sectors read or written that the newest record or the day window's
    // last does not hold (a count of all ones): the next record of the day
    // that holds the count stands there, never one beyond the day, and each
    // counter is read over its own hours. The day is records 0 to 2 (36.5
    // hours); 198 TB a year is 1611328125 sectors over it, 44145976.0 an hour.
    // Record 0 reads 40 and writes 1611328086, record 1 (10 hours back) has
    // none of either, record 3 (beyond the day) read 10 and wrote 31.
    const struct
    {
        size_t without;
        healthRecordValue value;
        healthLevelArray levels;
    } steps[] = {
        // Record 1's 0 read, over 26.5 hours: 1611328086 written over 36.5.
        {0, RECORD_SECTORS_READ, only(METRIC_WORKLOAD, 2)},
        // Record 1's 0 written: 40 sectors over the day.
        {0, RECORD_SECTORS_WRITTEN, healthLevelArray{}},
        // Read from record 1's 0 over 10 hours: 4 an hour beside 44145975.0
        // written, 44145979.0, past the limit (record 3's 10 would give
        // 44145975.8 in all, below it).
        {2, RECORD_SECTORS_READ, only(METRIC_WORKLOAD, 3)},
        // Written from record 1's 0 over 10 hours: 161132808.6 an hour.
        {2, RECORD_SECTORS_WRITTEN, only(METRIC_WORKLOAD, 3)},
        // Inside the day, both over 36.5 hours: 1611328126.
        {1, RECORD_SECTORS_READ, only(METRIC_WORKLOAD, 3)},
    };
    for (const auto& st : steps)
    {
        SCOPED_TRACE(std::to_string(st.without) + " " + std::to_string(st.value));
        std::vector<frameHealthRecord> records = quiet_Records(4);
        const float back[] = {0.0F, 10.0F, 36.5F, 50.0F};
        for (size_t i = 0; i < records.size(); ++i)
        {
            records[i].poh = 1000.0F - back[i];
        }
        records[0].sectorsRead = 40;
        records[0].sectorsWritten = 1611328086ULL;
        records[3].sectorsRead = 10;
        records[3].sectorsWritten = 31;
        records[st.without].set_Held(st.value, false);
        const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
        a->grade_Metrics(false, healthLevelArray{});
        EXPECT_EQ(a->get_Levels(), st.levels);
    }
    // No record of the day but the newest holds the sectors written: no
    // workload, though record 3 beyond the day holds them.
    std::vector<frameHealthRecord> records = quiet_Records(4);
    const float back[] = {0.0F, 10.0F, 36.5F, 50.0F};
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].poh = 1000.0F - back[i];
    }
    records[0].sectorsWritten = 1611328126ULL;
    records[1].set_Held(RECORD_SECTORS_WRITTEN, false);
    records[2].set_Held(RECORD_SECTORS_WRITTEN, false);
    const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
    a->grade_Metrics(false, healthLevelArray{});
    EXPECT_EQ(a->get_Levels(), healthLevelArray{});
}

// What the simulated-error mode writes into the records. Record i > 0 lies
// 9 + i hours behind record 0: the short window ends at record 11 (20 hours),
// the day window at record 15 (24 hours: record 16 is 25 hours back), the
// long window at record 29 (38 hours).
TEST(HealthGrading, SimulatedErrorsWriteTheirValues)
{
    using records = std::vector<frameHealthRecord>;
    struct row
    {
        const char* what;
        healthLevelArray simulated;
        std::function<void(const records&)> check;
    };
    // Every record from `first` to `last` holds the value, the next one does not.
    auto span_Of = [](size_t first, size_t last, auto field, auto value) {
        return [=](const records& r) {
            for (size_t i = first; i <= last; ++i)
            {
                EXPECT_EQ(r[i].*field, value) << "record " << i;
            }
            if (last + 1 < r.size())
            {
                EXPECT_NE(r[last + 1].*field, value) << "record " << last + 1;
            }
        };
    };
    auto newest = [](auto field, auto value) {
        return [=](const records& r) { EXPECT_EQ(r[0].*field, value); };
    };
    auto both = [](std::function<void(const records&)> a, std::function<void(const records&)> b) {
        return [=](const records& r) {
            a(r);
            b(r);
        };
    };
    auto retired = only(METRIC_RETIRED_SECT_NOM, 3);
    retired[METRIC_RETIRED_SECT] = 1;
    const row rows[] = {
        // 10 x 38 / 29 + 5 = 18.1 in records 1 to 29.
        {"retired sectors", retired,
         both(newest(&frameHealthRecord::retiredDelta, 10U), span_Of(1, 29, &frameHealthRecord::retiredDelta, 18U))},
        {"pending sectors", only(METRIC_PENDING_SPARE, 1),
         both(newest(&frameHealthRecord::pendingDelta, 10U), span_Of(1, 29, &frameHealthRecord::pendingDelta, 18U))},
        {"timeouts over 5 s, warning", only(METRIC_CMD_TO5, 2), newest(&frameHealthRecord::commandTimeouts5s, 205)},
        {"timeouts over 5 s, critical", only(METRIC_CMD_TO5, 3), newest(&frameHealthRecord::commandTimeouts5s, 305)},
        {"timeouts over 7.5 s, warning", only(METRIC_CMD_TO7, 2), newest(&frameHealthRecord::commandTimeouts7s, 105)},
        {"timeouts over 7.5 s, critical", only(METRIC_CMD_TO7, 3), newest(&frameHealthRecord::commandTimeouts7s, 205)},
        {"emergency retracts, warning", only(METRIC_HI_PRIORITY_UNLOAD, 2),
         newest(&frameHealthRecord::emergencyRetractDelta, 1605U)},
        {"emergency retracts, critical", only(METRIC_HI_PRIORITY_UNLOAD, 3),
         newest(&frameHealthRecord::emergencyRetractDelta, 1905U)},
        {"uncorrectable reads, warning", only(METRIC_UNCORRECTABLE_ERR, 2),
         newest(&frameHealthRecord::uncorrectableDelta, 6U)},
        {"uncorrectable reads, critical", only(METRIC_UNCORRECTABLE_ERR, 3),
         newest(&frameHealthRecord::uncorrectableDelta, 105U)},
        {"maximum temperature, caution", only(METRIC_MAX_TEMP, 1),
         span_Of(0, 15, &frameHealthRecord::maxTemperature, int16_t{65})},
        {"maximum temperature, warning", only(METRIC_MAX_TEMP, 2), newest(&frameHealthRecord::maxTemperature, 65)},
        {"maximum temperature, critical", only(METRIC_MAX_TEMP, 3), newest(&frameHealthRecord::maxTemperature, 75)},
        {"minimum temperature, caution", only(METRIC_MIN_TEMP, 1),
         span_Of(0, 15, &frameHealthRecord::minTemperature, int16_t{0})},
        {"minimum temperature, warning", only(METRIC_MIN_TEMP, 2), newest(&frameHealthRecord::minTemperature, 0)},
        {"minimum temperature, critical", only(METRIC_MIN_TEMP, 3), newest(&frameHealthRecord::minTemperature, -5)},
        // 20 x 55 / 11 + 5 = 105; 20 x 85 / 11 + 5 = 159.5; 20 x 45 / 11 + 5 = 86.8.
        {"resets, warning", only(METRIC_RESET, 2), span_Of(0, 11, &frameHealthRecord::resets, uint16_t{105})},
        {"resets, critical", only(METRIC_RESET, 3), span_Of(0, 11, &frameHealthRecord::resets, uint16_t{159})},
        {"resets, caution", only(METRIC_RESET, 1),
         both(newest(&frameHealthRecord::resets, 45), span_Of(1, 11, &frameHealthRecord::resets, uint16_t{86}))},
        {"12 V", only(METRIC_V12, 1), newest(&frameHealthRecord::volts12, 18.2F)},
        {"5 V", only(METRIC_V5, 1), newest(&frameHealthRecord::volts5, 10.25F)},
        // 4005 x 20 / 11 + 5 = 7286.8; 5005 x 20 / 11 + 5 = 9105.
        {"write faults, warning", only(METRIC_WRT_FLT, 2),
         both(newest(&frameHealthRecord::writeFaults, 2005U),
              span_Of(1, 11, &frameHealthRecord::writeFaults, 7286U))},
        {"write faults, critical", only(METRIC_WRT_FLT, 3),
         both(newest(&frameHealthRecord::writeFaults, 2505U),
              span_Of(1, 11, &frameHealthRecord::writeFaults, 9105U))},
        // 500 / 30 + 5 = 21 in every record.
        {"command timeouts", only(METRIC_CMD_TO, 1), span_Of(0, 29, &frameHealthRecord::commandTimeouts, uint16_t{21})},
        // 10 x 20 / 11 + 5 = 23.2.
        {"CRC errors", only(METRIC_CRC, 1),
         both(newest(&frameHealthRecord::crcDelta, 6U), span_Of(1, 11, &frameHealthRecord::crcDelta, 23U))},
        {"grown defects", only(METRIC_G_LIST, 1), newest(&frameHealthRecord::gListEntries, 7U + 1005U)},
        // (5 + 180) x 10^12 / 8760 bytes an hour x 24 hours / 512 = 989940068
        // sectors, half of them read and half written, 5 more each.
        {"workload, warning", only(METRIC_WORKLOAD, 2),
         both(newest(&frameHealthRecord::sectorsRead, 1000ULL + 494970034ULL + 5ULL),
              newest(&frameHealthRecord::sectorsWritten, 2000ULL + 494970034ULL + 5ULL))},
        // (5 + 198) x ...: 1086258561 sectors.
        {"workload, critical", only(METRIC_WORKLOAD, 3),
         both(newest(&frameHealthRecord::sectorsRead, 1000ULL + 543129280ULL + 5ULL),
              newest(&frameHealthRecord::sectorsWritten, 2000ULL + 543129280ULL + 5ULL))},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        records given = quiet_Records(30);
        for (size_t i = 1; i < given.size(); ++i)
        {
            given[i].poh = 1000.0F - 9.0F - static_cast<float>(i);
        }
        given[15].gListEntries = 7;
        given[15].sectorsRead = 1000;
        given[15].sectorsWritten = 2000;
        const auto a = records_Only(given, 0, 0.0F, 0.0F, STANDARD);
        const healthWindows w = a->find_Windows();
        ASSERT_EQ(w.shortEnd, 11U);
        ASSERT_EQ(w.dayEnd, 15U);
        ASSERT_EQ(w.longEnd, 29U);
        a->apply_Simulated_Error(w, r.simulated);
        r.check(a->get_Records());
    }

    // Grown defects where no record past the newest holds a G-list count:
    // the day's end (record 15, 7 entries) takes the simulated count and
    // holds it, the newest 1005 more.
    records given = quiet_Records(30);
    for (size_t i = 1; i < given.size(); ++i)
    {
        given[i].poh = 1000.0F - 9.0F - static_cast<float>(i);
        given[i].set_Held(RECORD_G_LIST, false);
    }
    given[15].gListEntries = 7;
    const auto a = records_Only(given, 0, 0.0F, 0.0F, STANDARD);
    const healthWindows w = a->find_Windows();
    ASSERT_EQ(w.dayEnd, 15U);
    a->apply_Simulated_Error(w, only(METRIC_G_LIST, 1));
    EXPECT_EQ(a->get_Records()[0].gListEntries, 7U + 1005U);
    EXPECT_TRUE(a->get_Records()[15].holds(RECORD_G_LIST));
}

// Bytes per sector of the workload: 512 for ATA records and for SCSI-family
// records whose MSConfig has bit 9 set, else the record's sector size.
// 40132705 sectors an hour over the day: 179.99999 TB a year at 512 bytes,
// eight times that at 4096.
TEST(HealthGrading, WorkloadSectorSize)
{
    struct row
    {
        uint8_t interfaceType;
        uint16_t msConfig;
        uint16_t sectorSize;
        int32_t level;
    };
    const row rows[] = {
        {8, 0x0000, 4096, 0}, {4, 0x0200, 4096, 0}, {4, 0x0000, 4096, 3},
        {4, 0x0100, 4096, 3}, {1, 0x0000, 512, 0},  {2, 0x0000, 4096, 3},
    };
    for (const row& r : rows)
    {
        std::vector<frameHealthRecord> records = quiet_Records(30, 1000.0F, r.interfaceType);
        for (size_t i = 0; i < records.size(); ++i)
        {
            records[i].sectorsRead = 40132705ULL * (records.size() - i);
            records[i].msConfig = r.msConfig;
            records[i].sectorSize = r.sectorSize;
        }
        const auto a = records_Only(records, 0, 0.0F, 0.0F, STANDARD);
        a->grade_Metrics(false, healthLevelArray{});
        EXPECT_EQ(a->get_Levels(), only(METRIC_WORKLOAD, r.level))
            << int(r.interfaceType) << " " << r.msConfig << " " << r.sectorSize;
    }
}

namespace
{
// Sets a frame's power-on hours: the time stamp (which orders the frames)
// and attribute 9 (which the record takes), whole hours plus milliseconds.
void frame_Hours(sm2_builder::frameValues& frame, uint64_t stampHours, uint32_t hours, uint32_t milliseconds = 0)
{
    frame.powerOnMicroseconds = stampHours * 3600000000ULL;
    sm2_builder::attribute(frame.attributes, 9).raw = (static_cast<uint64_t>(milliseconds) << 32) | hours;
}
} // namespace

// Which frames give a record: hours more than 1000 above the record before,
// hours below 0.001 more than 100 below it, and 241 = 1200h with hours below
// 0.001 drop a frame; the walk ends after the record 65535 or more hours
// below the first. Hours take the milliseconds to the nearest hundredth.
TEST(HealthAnalysis, RecordsOfTheFramesAtTheirEdges)
{
    struct row
    {
        const char* what;
        void (*change)(logValues&);
        std::vector<float> hours; // of the records, newest first
    };
    // The healthy log of 5 frames, 99 to 103 hours, newest last.
    const row rows[] = {
        {"1000 hours above the record before",
         [](logValues& l) { frame_Hours(sm2_builder::frame_Hours_Back(l, 2), 101, 102 + 1000); },
         {103, 102, 1102, 100, 99}},
        {"1001 hours above the record before",
         [](logValues& l) { frame_Hours(sm2_builder::frame_Hours_Back(l, 2), 101, 102 + 1001); },
         {103, 102, 100, 99}},
        {"0 hours 100 below the record before", [](logValues& l) { frame_Hours(l.frames[0], 99, 0); },
         {103, 102, 101, 100, 0}},
        {"0 hours 100.01 below the record before",
         [](logValues& l) {
             frame_Hours(sm2_builder::frame_Hours_Back(l, 3), 100, 100, 36000); // 100.01
             frame_Hours(l.frames[0], 99, 0);
         },
         {103, 102, 101, 100.01F}},
        {"half an hour 100.5 below the record before",
         [](logValues& l) {
             frame_Hours(sm2_builder::frame_Hours_Back(l, 3), 100, 101);
             frame_Hours(l.frames[0], 99, 0, 1800000);
         },
         {103, 102, 101, 101, 0.5F}},
        {"half an hour with 241 at 1200h",
         [](logValues& l) {
             frame_Hours(l.frames[0], 99, 0, 1800000);
             sm2_builder::attribute(l.frames[0].attributes, 241).raw = 0x1200;
         },
         {103, 102, 101, 100, 0.5F}},
        {"18000 ms: 0.005 hours, a hundredth",
         [](logValues& l) { frame_Hours(sm2_builder::frame_Hours_Back(l, 0), 103, 103, 18000); },
         {103.01F, 102, 101, 100, 99}},
        {"17999 ms: no hundredth",
         [](logValues& l) { frame_Hours(sm2_builder::frame_Hours_Back(l, 0), 103, 103, 17999); },
         {103, 102, 101, 100, 99}},
        {"a record 65535 hours below the first ends the walk",
         [](logValues& l) {
             frame_Hours(sm2_builder::frame_Hours_Back(l, 0), 70000, 70000);
             frame_Hours(sm2_builder::frame_Hours_Back(l, 1), 69999, 70000 - 65535 + 999);
             frame_Hours(sm2_builder::frame_Hours_Back(l, 2), 69998, 70000 - 65535);
         },
         {70000, 70000 - 65535 + 999, 70000 - 65535}},
        {"65534 hours below the first",
         [](logValues& l) {
             frame_Hours(sm2_builder::frame_Hours_Back(l, 0), 70000, 70000);
             frame_Hours(sm2_builder::frame_Hours_Back(l, 1), 69999, 70000 - 65534 + 999);
             frame_Hours(sm2_builder::frame_Hours_Back(l, 2), 69998, 70000 - 65534);
         },
         {70000, 70000 - 65534 + 999, 70000 - 65534, 100}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues log = sm2_builder::healthy_SATA_Log(5, 103);
        r.change(log);
        auto a = analyse(log);
        std::vector<float> hours;
        for (const frameHealthRecord& record : a->get_Records())
        {
            hours.push_back(record.poh);
        }
        EXPECT_EQ(hours, r.hours);
        EXPECT_EQ(a->get_POH_Frame_Count(), static_cast<int32_t>(r.hours.size()));
    }
}

// Each delta takes the width the record gives it: a counter whose kept bits
// went down gives 0, though the whole raw value grew.
TEST(HealthAnalysis, AttributeDeltasUseTheirOwnWidths)
{
    struct row
    {
        uint8_t id;
        uint64_t older;
        uint64_t newer;
        uint64_t frameHealthRecord::*field64;
        uint32_t frameHealthRecord::*field32;
        uint16_t frameHealthRecord::*field16;
        uint64_t expected;
    };
    const row rows[] = {
        // 16 bits: the total of 188 and the count of 187.
        {188, 0xFFF0, 0x10010, nullptr, nullptr, &frameHealthRecord::commandTimeouts, 0},
        {187, 0xFFFE, 0x10002, nullptr, &frameHealthRecord::uncorrectableDelta, nullptr, 0},
        // 32 bits.
        {191, 0xFFFF, 0x10001, nullptr, &frameHealthRecord::shockDelta, nullptr, 2},
        {199, 0xFFFF, 0x10001, nullptr, &frameHealthRecord::crcDelta, nullptr, 2},
        {184, 0xFFFFFFFE, 0x100000001, nullptr, &frameHealthRecord::ioedcDelta, nullptr, 0},
        // 64 bits.
        {10, 0xFFFFFFFF, 0x100000001, &frameHealthRecord::spinRetryDelta, nullptr, nullptr, 2},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(int(r.id));
        logValues log = sm2_builder::healthy_SATA_Log(5, 103);
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 1).attributes, r.id).raw = r.older;
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 0).attributes, r.id).raw = r.newer;
        auto a = analyse(log);
        ASSERT_FALSE(a->get_Records().empty());
        const frameHealthRecord& newest = a->get_Records()[0];
        const uint64_t got = r.field64 != nullptr   ? newest.*r.field64
                             : r.field32 != nullptr ? uint64_t{newest.*r.field32}
                                                    : uint64_t{newest.*r.field16};
        EXPECT_EQ(got, r.expected);
    }
    // The write-fault word of each head is summed and the sum kept to 16 bits;
    // a head's word of all ones (FFFFh) is none, and the frame then holds no
    // sum of the heads.
    logValues log = sm2_builder::healthy_SATA_Log(5, 103);
    sm2_builder::frame_Hours_Back(log, 0).heads[0].writeFaults = 0xFFFE;
    sm2_builder::frame_Hours_Back(log, 0).heads[1].writeFaults = 3;
    const auto summed = analyse(log);
    EXPECT_EQ(summed->get_Records()[0].writeFaults, 1U);
    EXPECT_TRUE(summed->get_Records()[0].holds(RECORD_WRITE_FAULTS));
    sm2_builder::frame_Hours_Back(log, 0).heads[0].writeFaults = 0xFFFF;
    sm2_builder::frame_Hours_Back(log, 0).heads[1].writeFaults = 2;
    const auto placeholder = analyse(log);
    EXPECT_EQ(placeholder->get_Records()[0].writeFaults, 0U);
    EXPECT_FALSE(placeholder->get_Records()[0].holds(RECORD_WRITE_FAULTS));
    EXPECT_TRUE(placeholder->get_Records()[1].holds(RECORD_WRITE_FAULTS));
}

namespace
{
using sm2_builder::csv_Fields;

// The health CSV of the qovCSV road (the day from the newest record), with
// the analysis that wrote it.
struct timeFrameCSV
{
    std::unique_ptr<CSM2HealthAnalysis> analysis;
    std::vector<std::vector<std::string>> rows; // the records' fields, newest first
};
timeFrameCSV time_Frame_CSV(const logValues& log)
{
    writtenCSV written = written_Health_CSV(log, false);
    timeFrameCSV csv{std::move(written.analysis), {}};
    for (size_t i = 1; i < written.lines.size(); ++i)
    {
        csv.rows.push_back(csv_Fields(written.lines[i]));
    }
    return csv;
}

// The ATA health CSV's columns of the attribute counts.
enum ataCsvColumn : size_t
{
    CSV_SECTORS_READ = 3,
    CSV_SECTORS_WRITTEN = 4,
    CSV_LOAD_UNLOAD = 5,
    CSV_RETIRED = 6,
    CSV_PENDING = 7,
    CSV_CRC = 8,
    CSV_POWER_CYCLES = 9,
    CSV_TIMEOUTS = 22,
    CSV_TIMEOUTS_OVER_5S = 23,
    CSV_TIMEOUTS_OVER_7S = 24,
    CSV_SPIN_RETRIES = 25,
    CSV_UNCORRECTABLE = 26,
    CSV_EMERGENCY_RETRACTS = 27,
};
} // namespace

// A counter of all ones in its own width (16 bits for the total of 188, for
// 187 and for each part of 188, bytes 0-3 for the 32-bit counts, the six
// raw bytes of 10) is a count the drive did not keep: the record of its own
// frame holds no delta, and the health CSV leaves its field empty; the
// newer frame's delta is taken from the nearest older frame that has a
// count, so the records on either side keep theirs (0, the healthy log's
// counters do not move), and every record holds every other value the
// healthy log's does. Bits past the width are no part of the counter.
TEST(HealthAnalysis, ACounterOfAllOnesLeavesItsDeltasUnknown)
{
    const struct
    {
        const char* what;
        uint8_t id;
        uint64_t raw;
        std::vector<healthRecordValue> values;
        std::vector<size_t> columns;
    } rows[] = {
        {"193, 32 bits", 193, 0xFFFFFFFF, {RECORD_LOAD_UNLOAD}, {CSV_LOAD_UNLOAD}},
        {"5, 32 bits", 5, 0xFFFFFFFF, {RECORD_RETIRED}, {CSV_RETIRED}},
        {"197, 32 bits", 197, 0xFFFFFFFF, {RECORD_PENDING}, {CSV_PENDING}},
        {"199, 32 bits", 199, 0xFFFFFFFF, {RECORD_CRC_ERRORS}, {CSV_CRC}},
        {"12, 32 bits", 12, 0xFFFFFFFF, {RECORD_POWER_CYCLES}, {CSV_POWER_CYCLES}},
        {"191, 32 bits", 191, 0xFFFFFFFF, {RECORD_SHOCKS}, {}},
        {"184, 32 bits", 184, 0xFFFFFFFF, {RECORD_IOEDC}, {}},
        {"192, 32 bits beside bit 32", 192, 0x1FFFFFFFF, {RECORD_EMERGENCY_RETRACTS}, {CSV_EMERGENCY_RETRACTS}},
        {"188 total, 16 bits", 188, 0xFFFF, {RECORD_COMMAND_TIMEOUTS}, {CSV_TIMEOUTS}},
        {"188 over 5 s, 16 bits", 188, 0xFFFF0000, {RECORD_TIMEOUTS_OVER_5S}, {CSV_TIMEOUTS_OVER_5S}},
        // Over 5 s up to 7.5 s is worked out from both counters.
        {"188 over 7.5 s, 16 bits", 188, 0xFFFF00000000, {RECORD_TIMEOUTS_OVER_5S, RECORD_TIMEOUTS_OVER_7S},
         {CSV_TIMEOUTS_OVER_5S, CSV_TIMEOUTS_OVER_7S}},
        {"187, 16 bits beside bit 16", 187, 0x1FFFF, {RECORD_UNCORRECTABLE}, {CSV_UNCORRECTABLE}},
        {"10, six raw bytes", 10, 0x00FFFFFFFFFFFFFF, {RECORD_SPIN_RETRIES}, {CSV_SPIN_RETRIES}},
        {"10, six raw bytes beside a seventh of 0", 10, 0x0000FFFFFFFFFFFF, {RECORD_SPIN_RETRIES},
         {CSV_SPIN_RETRIES}},
    };
    // The frames whose counter is all ones (0 the newest): their records
    // are the ones left without the value.
    const struct
    {
        const char* what;
        std::vector<size_t> backs;
    } placements[] = {
        {", the later frame of the newest delta", {0}},
        {", the earlier frame of the newest delta", {1}},
        {", both frames of the newest delta", {0, 1}},
    };
    // The values the healthy log's records hold: a counter of all ones takes
    // its own values from them and no other.
    const timeFrameCSV healthy = time_Frame_CSV(sm2_builder::healthy_SATA_Log(30, 1000));
    const std::vector<frameHealthRecord>& healthyRecords = healthy.analysis->get_Records();
    ASSERT_GE(healthyRecords.size(), 3U);
    for (const auto& row : rows)
    {
        for (const auto& placed : placements)
        {
            SCOPED_TRACE(std::string(row.what) + placed.what);
            logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
            for (const size_t back : placed.backs)
            {
                sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, back).attributes, row.id).raw = row.raw;
            }
            const timeFrameCSV csv = time_Frame_CSV(log);
            ASSERT_EQ(csv.rows.size(), 25U);
            const std::vector<frameHealthRecord>& records = csv.analysis->get_Records();
            for (size_t record = 0; record <= 2; ++record)
            {
                const bool unknown =
                    std::find(placed.backs.begin(), placed.backs.end(), record) != placed.backs.end();
                frameHealthRecord held = healthyRecords[record];
                for (const healthRecordValue value : row.values)
                {
                    EXPECT_EQ(records[record].holds(value), !unknown) << "record " << record << ", value " << value;
                    held.set_Held(value, !unknown);
                }
                EXPECT_EQ(records[record].heldValues, held.heldValues) << "record " << record;
                for (const size_t column : row.columns)
                {
                    ASSERT_EQ(csv.rows[record].size(), 36U);
                    EXPECT_EQ(csv.rows[record][column], unknown ? "" : "0")
                        << "record " << record << ", column " << column;
                }
            }
        }
    }
    // Sectors read and written are the frame's own totals: six raw bytes of
    // FFh (whatever the seventh byte holds) leave that frame's field empty
    // and no other.
    for (const auto& [id, column, raw] :
         {std::tuple{uint8_t{242}, CSV_SECTORS_READ, uint64_t{0x00FFFFFFFFFFFFFF}},
          {uint8_t{241}, CSV_SECTORS_WRITTEN, uint64_t{0x00FFFFFFFFFFFFFF}},
          {uint8_t{242}, CSV_SECTORS_READ, uint64_t{0x0000FFFFFFFFFFFF}},
          {uint8_t{241}, CSV_SECTORS_WRITTEN, uint64_t{0x0000FFFFFFFFFFFF}}})
    {
        SCOPED_TRACE(std::to_string(id) + " " + std::to_string(raw));
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 1).attributes, id).raw = raw;
        const timeFrameCSV csv = time_Frame_CSV(log);
        ASSERT_EQ(csv.rows.size(), 25U);
        EXPECT_EQ(csv.rows[0][column], "0");
        EXPECT_EQ(csv.rows[1][column], "");
        EXPECT_EQ(csv.rows[2][column], "0");
        const std::vector<frameHealthRecord>& records = csv.analysis->get_Records();
        frameHealthRecord held = healthyRecords[1];
        held.set_Held(id == 242 ? RECORD_SECTORS_READ : RECORD_SECTORS_WRITTEN, false);
        EXPECT_EQ(records[0].heldValues, healthyRecords[0].heldValues);
        EXPECT_EQ(records[1].heldValues, held.heldValues);
        EXPECT_EQ(records[2].heldValues, healthyRecords[2].heldValues);
    }
}

// A SAS frame's load/unload counter (field 29) of all ones leaves its own
// record without a delta: the SCSI health CSV's "LoadUnload" field is empty
// there, and the newer frame's delta runs across it to the nearest older
// frame that holds a count (7 + 7); one short of all ones is a count.
// SCSI-family frames keep none of the counts of ATA attributes. The
// counter grows by 7 a frame.
TEST(HealthAnalysis, ASASLoadUnloadCounterOfAllOnesLeavesItsDeltaUnknown)
{
    constexpr size_t SCSI_CSV_LOAD_UNLOAD = 3;
    logValues log = sm2_builder::healthy_SAS_Log(30, 1000);
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        log.frames[k].frameField29 = static_cast<uint32_t>(7 * k);
    }
    logValues ones = log;
    sm2_builder::frame_Hours_Back(ones, 1).frameField29 = 0xFFFFFFFF;
    const timeFrameCSV csv = time_Frame_CSV(ones);
    ASSERT_EQ(csv.rows.size(), 25U);
    ASSERT_EQ(csv.rows[0].size(), 27U);
    EXPECT_EQ(csv.rows[0][SCSI_CSV_LOAD_UNLOAD], "14");
    EXPECT_EQ(csv.rows[1][SCSI_CSV_LOAD_UNLOAD], "");
    EXPECT_EQ(csv.rows[2][SCSI_CSV_LOAD_UNLOAD], "7");
    const std::vector<frameHealthRecord>& records = csv.analysis->get_Records();
    EXPECT_TRUE(records[0].holds(RECORD_LOAD_UNLOAD));
    EXPECT_FALSE(records[1].holds(RECORD_LOAD_UNLOAD));
    EXPECT_TRUE(records[2].holds(RECORD_LOAD_UNLOAD));
    for (const healthRecordValue ataOnly : {RECORD_SECTORS_READ, RECORD_SECTORS_WRITTEN, RECORD_SHOCKS,
                                            RECORD_CRC_ERRORS, RECORD_POWER_CYCLES, RECORD_TIMEOUTS_OVER_5S,
                                            RECORD_TIMEOUTS_OVER_7S, RECORD_SPIN_RETRIES, RECORD_UNCORRECTABLE,
                                            RECORD_EMERGENCY_RETRACTS})
    {
        EXPECT_FALSE(records[2].holds(ataOnly)) << ataOnly;
    }

    logValues below = log;
    sm2_builder::frame_Hours_Back(below, 0).frameField29 = 0xFFFFFFFE;
    const timeFrameCSV counted = time_Frame_CSV(below);
    ASSERT_GE(counted.rows.size(), 2U);
    EXPECT_EQ(counted.rows[0][SCSI_CSV_LOAD_UNLOAD], "4294967098"); // FFFFFFFEh - 7 x 28
}

// One step below all ones of the width is a count like any other, and so
// are the ones of a narrower width than the counter's: the newest frame's
// counter less the healthy frame before it (12 counts 20 power cycles, 192
// 3 retracts, 193 40 load/unload cycles, every other counter 0).
TEST(HealthAnalysis, ACounterOneShortOfAllOnesIsACount)
{
    const struct
    {
        const char* what;
        uint8_t id;
        uint64_t raw;
        size_t column;
        const char* text;
    } rows[] = {
        {"193, 32 bits", 193, 0xFFFFFFFE, CSV_LOAD_UNLOAD, "4294967254"},
        {"5, 32 bits", 5, 0xFFFFFFFE, CSV_RETIRED, "4294967294"},
        {"197, 32 bits", 197, 0xFFFFFFFE, CSV_PENDING, "4294967294"},
        {"199, 32 bits", 199, 0xFFFFFFFE, CSV_CRC, "4294967294"},
        {"12, 32 bits", 12, 0xFFFFFFFE, CSV_POWER_CYCLES, "4294967274"},
        {"192, 32 bits beside bit 32", 192, 0x1FFFFFFFE, CSV_EMERGENCY_RETRACTS, "4294967291"},
        {"192, 16 bits of ones in a 32-bit counter", 192, 0xFFFF, CSV_EMERGENCY_RETRACTS, "65532"},
        {"188 total, 16 bits", 188, 0xFFFE, CSV_TIMEOUTS, "65534"},
        {"188 over 5 s, 16 bits", 188, 0xFFFE0000, CSV_TIMEOUTS_OVER_5S, "65534"},
        {"188 over 7.5 s, 16 bits", 188, 0xFFFEFFFE0000, CSV_TIMEOUTS_OVER_7S, "65534"},
        {"187, 16 bits beside bit 16", 187, 0x1FFFE, CSV_UNCORRECTABLE, "65534"},
        // The six raw bytes of 10, 241 and 242: the seventh byte a frame keeps
        // (FFh or 00h) is no part of the count.
        {"10, six raw bytes beside a seventh of FFh", 10, 0x00FFFFFFFFFFFFFE, CSV_SPIN_RETRIES, "281474976710654"},
        {"10, six raw bytes beside a seventh of 0", 10, 0x0000FFFFFFFFFFFE, CSV_SPIN_RETRIES, "281474976710654"},
        {"10, five bytes of ones in a six-byte counter", 10, 0x000000FFFFFFFFFF, CSV_SPIN_RETRIES,
         "1099511627775"},
        {"242, six raw bytes beside a seventh of FFh", 242, 0x00FFFFFFFFFFFFFE, CSV_SECTORS_READ, "281474976710654"},
        {"241, six raw bytes beside a seventh of FFh", 241, 0x00FFFFFFFFFFFFFE, CSV_SECTORS_WRITTEN,
         "281474976710654"},
        {"242, six raw bytes beside a seventh of 0", 242, 0x0000FFFFFFFFFFFE, CSV_SECTORS_READ, "281474976710654"},
        {"241, six raw bytes beside a seventh of 0", 241, 0x0000FFFFFFFFFFFE, CSV_SECTORS_WRITTEN, "281474976710654"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        logValues log = sm2_builder::healthy_SATA_Log(30, 1000);
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 0).attributes, row.id).raw = row.raw;
        const timeFrameCSV csv = time_Frame_CSV(log);
        ASSERT_GE(csv.rows.size(), 2U);
        EXPECT_EQ(csv.rows[0][row.column], row.text);
    }
}

// The CSV road needs a newest record of 0.001 hours (3.6 s) or more.
TEST(HealthAnalysis, CSVRoadNeedsANewestRecordOfAThousandthOfAnHour)
{
    struct row
    {
        uint64_t newestMicroseconds;
        opStatus status;
        bool insufficient;
    };
    for (const row& r : {row{3600000, STATUS_SUCCESS, false}, row{3599999, STATUS_VALIDATION_FAILURE, true}})
    {
        logValues log = sm2_builder::healthy_SAS_Log(2, 0);
        sm2_builder::frame_Hours_Back(log, 0).powerOnMicroseconds = r.newestMicroseconds;
        runOptions o;
        o.judge = false;
        o.noCSV = false;
        o.folder = make_Test_Scratch_Dir();
        auto a = analyse(log, o);
        EXPECT_EQ(a->get_Status(), r.status) << r.newestMicroseconds;
        EXPECT_EQ(a->is_Insufficient_Data(), r.insufficient) << r.newestMicroseconds;
        EXPECT_EQ(health_Files_In(o.folder).size(), r.insufficient ? 0U : 1U) << r.newestMicroseconds;
    }
}
