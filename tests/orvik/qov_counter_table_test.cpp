// Every counter of the SM2 frame counter table through orvik --qov on a
// simulated drive (the test build, orvik_sim): a placeholder of all ones in
// the counter's own width - in the newest frame, in frames between others
// that hold the count, in the oldest, in every frame - and one short of all
// ones, on a healthy log (SATA or SAS, 30 frames an hour apart) whose newest
// frame moves the counter just below its rule's threshold or one step past
// it. Exit status, result line and the counter's health CSV field.
#include "frame_counters.h"
#include "orvik_health_result.h"
#include "qov_fixture.h"
#include "sm2_frame_counters.h"
#include "sm2_health_scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using sm2_builder::frameValues;
using sm2_builder::logValues;
using namespace tessaly_parser;

namespace
{
// What each counter does to the check, worked out from the grading rules on
// the healthy log: the newest frame moves the counter by `quiet` (a running
// total: its growth over the frame before; a count the frame keeps for
// itself: its value) and nothing is graded, by `quiet` + 1 and `code`
// follows. Windows of the 30 hourly records: the 12 newest over 11 hours,
// the day over 24 hours, all 30 over 29 hours.
// The window of records a counter's rate is read over; none where no rate
// reads it (a newest count alone, a sum over the records, the CSV alone).
enum class rateWindow
{
    none,
    shortWindow, // the 12 newest records, 11 hours, reaching record 12
    day,         // read at the day's ends, records 0 and 24
    longWindow,  // all 30 records, 29 hours
};

struct counterProbe
{
    frameCounter counter;
    const char* column;        // the health CSV column; null: none
    uint64_t quiet;
    int32_t code;              // of quiet + 1; 0 where no rule reads the frames' counter
    int32_t oneShortCode;      // the newest frame one short of all ones
    const char* oneShortText;  // its CSV field then
    int32_t smartOneShortCode; // the SMART block one short of all ones; -1: the block is not graded by it
    rateWindow window = rateWindow::none;
    // The quiet move read over the window's hours less one that no frame's
    // count covers (a placeholder whose hour goes unread).
    int32_t unreadHourCode = 0;
};
// An hour unread: a running total read over the long window whose oldest
// frame holds none leaves 28 of its 29 hours, and over the day whose end
// holds none 23 of its 24; a count the frame keeps for itself leaves the hour
// of each record in the window that holds none: 11 x 11 / 12 hours of the
// short window (its counts reach record 12), 28 of the long one.
const counterProbe PROBES[] = {
    // 174 / 29 hours = 6 retired (pending) sectors an hour beside 174 in the
    // newest; 173 / 28 = 6.2.
    {COUNTER_RETIRED_SECTORS, "RetiredSect", 173, 201, 201, "4294967294", -1, rateWindow::longWindow, 201},
    {COUNTER_SPIN_RETRIES, "SpinRetryCount", 7, 0, 0, "281474976710654", -1},
    // The healthy log counts 20 power cycles, 3 retracts and 40 load/unload cycles.
    {COUNTER_POWER_CYCLES, "PwrCycle", 7, 0, 0, "4294967274", -1},
    // 58 / 29 = 2 IOEDC errors an hour (above 1); one short: critical; 57 /
    // 28 = 2.04.
    {COUNTER_IOEDC, nullptr, 57, 128, 228, nullptr, -1, rateWindow::longWindow, 128},
    // The block's count of 65534 is above 1 (and not 100).
    {COUNTER_UNCORRECTABLE, "UncorrectableErrors", 7, 0, 0, "65534", 125},
    // 500 timeouts over all records.
    {COUNTER_COMMAND_TIMEOUTS, "CmdTimeout", 499, 121, 121, "65534", -1},
    // The block's 65534 over 5 s beside none over 7.5 s: above 300.
    {COUNTER_TIMEOUTS_OVER_5S, "CmdTimeoutOver5Sec", 7, 0, 0, "65534", 224},
    // The block's 65534 over 7.5 s: above 200.
    {COUNTER_TIMEOUTS_OVER_7S, "CmdTimeoutOver7.5Sec", 7, 0, 0, "65534", 222},
    // 561 / 11 hours = 51 shocks an hour beside 561 in the newest.
    {COUNTER_SHOCKS, nullptr, 560, 102, 102, nullptr, -1, rateWindow::shortWindow, 0},
    // The block's 4294967294 retracts: above 1900.
    {COUNTER_EMERGENCY_RETRACTS, "EmergencyRetractCount", 7, 0, 0, "4294967291", 223},
    {COUNTER_LOAD_UNLOADS, "LoadUnload", 7, 0, 0, "4294967254", -1},
    {COUNTER_PENDING_SECTORS, "PendingSpare", 173, 202, 202, "4294967294", -1, rateWindow::longWindow, 202},
    // 66 / 11 hours = 6 CRC errors an hour beside 66 in the newest.
    {COUNTER_CRC_ERRORS, "CRC", 65, 101, 101, "4294967294", -1, rateWindow::shortWindow, 0},
    // 963184932 sectors of 512 bytes in the day's 24 hours are 180.0000001 TB
    // a year, 963184931 are 179.9999999: the warning limit of the NAS line;
    // 963184931 over 23 hours, 187.8.
    {COUNTER_SECTORS_WRITTEN, "CumSectorWritten", 963184931, 127, 227, "281474976710654", -1, rateWindow::day, 127},
    {COUNTER_SECTORS_READ, "CumSectorRead", 963184931, 127, 227, "281474976710654", -1, rateWindow::day, 127},
    {COUNTER_SCSI_RETIRED_SECTORS, "RetiredSect", 173, 201, 201, "4294967294", -1, rateWindow::longWindow, 201},
    // The newest IOEDC count alone: above 1 a warning, above 5 critical.
    {COUNTER_SCSI_IOEDC, nullptr, 1, 128, 228, nullptr, -1},
    {COUNTER_SCSI_LOAD_UNLOADS, "LoadUnload", 7, 0, 0, "4294967294", -1},
    // A byte of one frame never reaches 500 timeouts over the records.
    {COUNTER_SCSI_COMMAND_TIMEOUTS, "CmdTimeout", 7, 0, 0, "254", -1},
    // The frame sums each head's 16-bit word (the low half of the head's
    // field): one short of all ones in the first head is 65534.
    {COUNTER_REALLOCATED_CANDIDATES, "PendingSpare", 173, 202, 202, "65534", -1, rateWindow::longWindow, 202},
    // 451 / 11 hours = 41 resets an hour beside 451 in the newest; 65534:
    // 5957 an hour, critical; 450 / (121 / 12) = 44.6.
    {COUNTER_COM_RESETS, "Reset", 450, 106, 229, "65534", -1, rateWindow::shortWindow, 106},
    // 1001 more grown defects over the day: a count, not a rate.
    {COUNTER_G_LIST_ENTRIES, "CumGlist", 1000, 115, 115, "4294967294", -1},
    // 44011 / 11 hours = 4001 write faults an hour beside 44011 in the
    // newest; 65534: 5957 an hour beside 65534, critical; 44010 / (121 / 12)
    // = 4364.6.
    {COUNTER_HEAD_WRITE_FAULTS, nullptr, 44010, 132, 232, nullptr, -1, rateWindow::shortWindow, 132},
};

// Whether a placeholder in the frame `back` hours back leaves an hour of
// the probe's window unread.
bool leaves_Hour_Unread(const counterProbe& probe, const frameCounterRow& row, size_t back)
{
    if (row.kind == counterKind::runningTotal)
    {
        return (probe.window == rateWindow::longWindow && back == 29) || (probe.window == rateWindow::day && back == 24);
    }
    return (probe.window == rateWindow::shortWindow && back <= 11) ||
           (probe.window == rateWindow::longWindow && back < 29);
}

const counterProbe* probe_Of(frameCounter counter)
{
    const auto found = std::find_if(std::begin(PROBES), std::end(PROBES),
                                    [counter](const counterProbe& p) { return p.counter == counter; });
    return found != std::end(PROBES) ? &*found : nullptr;
}

uint64_t count_In(frameValues& frame, const frameCounterRow& row)
{
    uint64_t value = 0;
    EXPECT_TRUE(sm2_builder::frame_Counter_Value(frame, row, &value)) << row.name;
    return value;
}
void set_Count(frameValues& frame, const frameCounterRow& row, uint64_t value)
{
    EXPECT_TRUE(sm2_builder::set_Frame_Counter(frame, row, value)) << row.name;
}

// One run of orvik --qov on a drive holding the log: the exit status, what
// it printed, and the health CSV's lines.
struct qovRun
{
    int status = -1;
    std::string out;
    std::vector<std::string> csv;
};
qovRun run_Qov(const std::string& name, const logValues& log, bool sas)
{
    const std::string folder = write_Fixture(fixture_Folder(name), {sas ? nas_Sas(log) : nas_Hdd(log)});
    const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov"});
    qovRun result{run.status, run.out, {}};
    if (run.files.size() == 1)
    {
        result.csv = lines_Of(run.files[0]);
        result.out = result.out.substr(std::min(result.out.find('\n') + 1, result.out.size())); // "Output - ..."
    }
    return result;
}

// The field of the column in record `record` (0 the newest) of the CSV.
std::string csv_Field(const qovRun& run, const char* column, size_t record)
{
    if (run.csv.size() < record + 2)
    {
        ADD_FAILURE() << "no record " << record << " in the health CSV";
        return "?";
    }
    const std::vector<std::string> header = sm2_builder::csv_Fields(run.csv[0]);
    const auto at = std::find(header.begin(), header.end(), column);
    if (at == header.end())
    {
        ADD_FAILURE() << "no column " << column;
        return "?";
    }
    const std::vector<std::string> fields = sm2_builder::csv_Fields(run.csv[record + 1]);
    const auto index = static_cast<size_t>(at - header.begin());
    return index < fields.size() ? fields[index] : "?";
}

struct counterCase
{
    const frameCounterRow* row;
    bool sas;
};
void PrintTo(const counterCase& c, std::ostream* os) { *os << (c.sas ? "SAS " : "SATA ") << c.row->name; }

std::vector<counterCase> counter_Cases()
{
    std::vector<counterCase> cases;
    for (const frameCounterRow& row : frame_Counter_Rows())
    {
        if (row.place != counterPlace::scsiFrameField)
        {
            cases.push_back({&row, false});
        }
        if (row.place != counterPlace::ataAttribute)
        {
            cases.push_back({&row, true});
        }
    }
    return cases;
}

std::string case_Name(const testing::TestParamInfo<counterCase>& info)
{
    std::string name = std::string(info.param.sas ? "SAS_" : "SATA_") + info.param.row->name;
    for (char& c : name)
    {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

class QovCounterTable : public testing::TestWithParam<counterCase>
{
};
} // namespace

// Frames (hours back) whose counter is all ones: the healthy log otherwise,
// the newest frame moving the counter by quiet or quiet + 1.
TEST_P(QovCounterTable, APlaceholderIsNoCountAndAFrameWithoutOneIsSteppedOver)
{
    const frameCounterRow& row = *GetParam().row;
    const bool sas = GetParam().sas;
    const counterProbe* probe = probe_Of(row.counter);
    ASSERT_NE(probe, nullptr) << "no probe for the counter " << row.name;
    const logValues healthy = sas ? sm2_builder::healthy_SAS_Log() : sm2_builder::healthy_SATA_Log();
    const uint64_t ones = sm2_builder::counter_All_Ones(row);
    // The healthy log's count in the newest frame, and the counter moved by
    // `by` there.
    const auto moved = [&](uint64_t by) {
        logValues log = healthy;
        frameValues& newest = sm2_builder::frame_Hours_Back(log, 0);
        set_Count(newest, row, count_In(newest, row) + by);
        return log;
    };
    const auto placeholders = [&](logValues log, std::vector<size_t> backs) {
        for (const size_t back : backs)
        {
            set_Count(sm2_builder::frame_Hours_Back(log, back), row, ones);
        }
        return log;
    };
    const std::string raisedText = std::to_string(probe->quiet + 1);
    // The CSV field of a record as the rule gives it: the newest frame's
    // move, and 0 (the healthy log's counters do not move) in the others.
    const auto expect_Run = [&](const char* what, const logValues& log, int32_t code,
                                const std::vector<std::pair<size_t, std::string>>& fields) {
        SCOPED_TRACE(what);
        const qovRun run = run_Qov(what, log, sas);
        EXPECT_EQ(run.status, code);
        EXPECT_EQ(run.out, result_Output(code));
        if (probe->column != nullptr)
        {
            for (const auto& [record, text] : fields)
            {
                EXPECT_EQ(csv_Field(run, probe->column, record), text) << "record " << record;
            }
        }
    };

    expect_Run("quiet", moved(probe->quiet), 0, {{0, std::to_string(probe->quiet)}, {1, "0"}});
    expect_Run("raised", moved(probe->quiet + 1), probe->code, {{0, raisedText}, {1, "0"}});
    // Between frames that hold the count: the frame holds none (an empty
    // field), the next newer one takes the change across it, and nothing
    // else moves - neither the verdict nor, below the threshold, an estimate
    // for the frame without the count. 24 hours back is the day's end.
    // A frame whose hour no count covers leaves the quiet move read over
    // fewer hours.
    for (const size_t back : {size_t{1}, size_t{5}, size_t{24}})
    {
        const std::string newer = back == 1 ? raisedText : "0";
        const std::string at = std::to_string(back) + " hours back";
        expect_Run(("quiet, all ones " + at).c_str(), placeholders(moved(probe->quiet), {back}),
                   leaves_Hour_Unread(*probe, row, back) ? probe->unreadHourCode : 0,
                   {{back, ""}, {back - 1, back == 1 ? std::to_string(probe->quiet) : "0"}});
        expect_Run(("raised, all ones " + at).c_str(), placeholders(moved(probe->quiet + 1), {back}), probe->code,
                   {{back, ""}, {back - 1, newer}, {0, raisedText}});
    }
    // The oldest frame: its newer frame holds the count against no older one.
    expect_Run("quiet, all ones in the oldest", placeholders(moved(probe->quiet), {29}),
               leaves_Hour_Unread(*probe, row, 29) ? probe->unreadHourCode : 0, {});
    expect_Run("raised, all ones in the oldest", placeholders(moved(probe->quiet + 1), {29}), probe->code, {});
    // The newest frame without the count: nothing moved that the drive told.
    expect_Run("all ones in the newest", placeholders(moved(probe->quiet + 1), {0}), 0, {{0, ""}, {1, "0"}});
    // No frame holds it: not graded, every field empty.
    std::vector<size_t> every(30);
    for (size_t back = 0; back < every.size(); ++back)
    {
        every[back] = back;
    }
    expect_Run("all ones in every frame", placeholders(healthy, every), 0, {{0, ""}, {5, ""}, {24, ""}});
    // One short of all ones is a count.
    logValues oneShort = healthy;
    set_Count(sm2_builder::frame_Hours_Back(oneShort, 0), row, ones - 1);
    expect_Run("one short of all ones in the newest", oneShort, probe->oneShortCode,
               {{0, probe->oneShortText != nullptr ? probe->oneShortText : ""}});

    // The SMART block's count of the attributes the block is graded by.
    if (probe->smartOneShortCode >= 0)
    {
        ASSERT_EQ(row.place, counterPlace::ataAttribute);
        const auto block = [&](uint64_t value) {
            logValues log = healthy;
            uint64_t& raw = sm2_builder::attribute(log.attributes, row.attributeId).raw;
            const unsigned shift = 8U * row.firstByte;
            raw = (raw & ~(ones << shift)) | (value << shift);
            return log;
        };
        expect_Run("the SMART block all ones", block(ones), 0, {});
        expect_Run("the SMART block one short of all ones", block(ones - 1), probe->smartOneShortCode, {});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCounter, QovCounterTable, testing::ValuesIn(counter_Cases()), case_Name);

// Logs a healthy drive could send, through orvik --qov: the counts the drive
// reported decide the verdict, and a placeholder is an empty CSV field.
TEST(QovReportedCounts, PlaceholdersAreNoEventsAndEmptyFields)
{
    using sm2_builder::frame_Hours_Back;
    const frameCounterRow& crc = frame_Counter_Row(COUNTER_CRC_ERRORS);
    // CRC counts by hours back: 50 now, 48 back to 6 hours, 24 back to 10,
    // 0 before; all ones 5 and 9 hours back. Deltas 2 (newest), 24 (6 hours
    // back, against 7), 24 (10 hours back): 50 / 11 hours = 4 an hour.
    logValues crcLog = sm2_builder::healthy_SATA_Log();
    for (size_t back = 0; back < crcLog.frames.size(); ++back)
    {
        const uint64_t count = back == 0 ? 50 : back <= 6 ? 48 : back <= 10 ? 24 : 0;
        set_Count(frame_Hours_Back(crcLog, back), crc, back == 5 || back == 9 ? 0xFFFFFFFF : count);
    }
    const auto sasNewest = [](void (*spoil)(frameValues&)) {
        logValues log = sm2_builder::healthy_SAS_Log();
        spoil(frame_Hours_Back(log, 0));
        return log;
    };
    const auto sataNewest = [](uint8_t id, uint64_t raw) {
        logValues log = sm2_builder::healthy_SATA_Log();
        sm2_builder::attribute(frame_Hours_Back(log, 0).attributes, id).raw = raw;
        return log;
    };
    const struct
    {
        const char* what;
        logValues log;
        bool sas;
        const char* column;
        std::vector<std::pair<size_t, std::string>> fields;
    } rows[] = {
        {"crc", crcLog, false, "CRC",
         {{0, "2"}, {4, "0"}, {5, ""}, {6, "24"}, {8, "0"}, {9, ""}, {10, "24"}, {11, "0"}}},
        {"field-27", sasNewest([](frameValues& f) { f.frameField27 = 0xFFFFFFFF; }), true, "RetiredSect",
         {{0, ""}, {1, "0"}}},
        {"candidates", sasNewest([](frameValues& f) { f.heads.at(0).reallocatedCandidates = 0xFFFFFFFF; }), true,
         "PendingSpare", {{0, ""}, {1, "0"}}},
        {"field-28", sasNewest([](frameValues& f) { f.frameField28 = 0xFF; }), true, "RetiredSect", {{0, "0"}}},
        {"timeout-byte", sasNewest([](frameValues& f) { f.commandTimeout9 = 0xFF; }), true, "CmdTimeout",
         {{0, ""}, {1, "0"}}},
        {"241-six-bytes", sataNewest(241, 0x0000FFFFFFFFFFFF), false, "CumSectorWritten", {{0, ""}, {1, "0"}}},
        {"241-56-bits", sataNewest(241, 0x00FFFFFFFFFFFFFF), false, "CumSectorWritten", {{0, ""}, {1, "0"}}},
        {"10-six-bytes", sataNewest(10, 0x0000FFFFFFFFFFFF), false, "SpinRetryCount", {{0, ""}, {1, "0"}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const qovRun run = run_Qov(row.what, row.log, row.sas);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, result_Output("HEALTHY DRIVE", 0));
        for (const auto& [record, text] : row.fields)
        {
            EXPECT_EQ(csv_Field(run, row.column, record), text) << "record " << record;
        }
    }
}
