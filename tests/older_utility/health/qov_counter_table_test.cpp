// Every counter of the SM2 frame counter table through bellacrin_qovr's
// health run on a saved log (`--inputLog`): the counter set, by its row, to
// all ones in its own width - in the newest frame the run reads (frame 1),
// in frames between two that hold the count (frame 2, frame 12), in the
// oldest frame, in every frame, in the log's SMART block - and to one short
// of all ones. Each run is seen whole: exit status, result line, the frame
// CSV, every value of "Qov Parameters" and the counter items of the frame
// nodes. Counters the run does not read change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frame_counters.h"
#include "qov_health.h"
#include "qov_test_logs.h"
#include "qovr_run.h"
#include "scratch_dir.h"
#include "sm2_frame_counters.h"
#include "sm2_log.h"
#include "tessaly_json.h"

using sm2_builder::frameValues;
using sm2_builder::logValues;
using namespace tessaly_parser;

namespace
{
// The logs: 14 frames newest first, frame k at 101 - k power-on hours.
// Rates over 12 frames are read between the newest and the oldest of frames
// 1 to 12 that hold the count, over the hours between them (frame 1's 100
// to frame 12's 89: 11); rates over 60 frames reach the last frame, frame
// 13, over frame 1's 100 hours in the share of the 12 hours from frame 1 to
// frame 13 the change was read across (100 x 11 / 12 with one hour unread). The frame nodes are frames 1 to 13. The log's serial number
// (ZA1B2C3D) names the first product of the built-in list: write faults are
// judged above 3000 and 1000, shocks above 50 and 20.
constexpr size_t FRAMES = 14;

// The frame node items made of counts.
constexpr const char* FRAME_ITEMS[] = {
    "Vibrations",          "Shock Counter",      "Lifetime Writes from Host", "Lifetime Reads from Host",
    "Host Reset",          "Cum GList",          "Drive Power Cycle Count",   "Emergency Retract Count",
    "UDMA CRC Error Count",
};

// What a run shows: keys "Qov Parameters/<name>" (in their order),
// "Frame <k>/<item>", and "csv" (the data line of the frame CSV).
struct outcome
{
    int code = -1;
    std::vector<std::pair<std::string, std::string>> values;
};

std::string text_Of(jsonTreeNode* node)
{
    char* text = json_Node_As_String(node);
    std::string s = text != nullptr ? text : "";
    json_Text_Free(text);
    return s;
}

std::string name_Of(jsonTreeNode* node)
{
    char* name = json_Node_Name(node);
    std::string s = name != nullptr ? name : "";
    json_Text_Free(name);
    return s;
}

// The run of bellacrin_qovr on the log, and the tree its judgement reads.
outcome run_On(const logValues& log, const std::string& folder, const std::string& name)
{
    outcome seen;
    const std::string path = qov_test::write_Log(log, folder, name + ".SM2");
    const qovrRun run = run_Qovr({"--inputLog", path, "--qov"});
    seen.code = run.status;
    const std::string line =
        "\n\t!!!\t" + std::string(qov_test::result_Text(run.status)) + " " + std::to_string(run.status) + "\t!!!\n\n";
    EXPECT_TRUE(run.out.ends_with(line + "\n"))
        << run.out;
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    const CSm2Log reader(2, bytes.data(), bytes.size(), false);
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    std::string serial;
    EXPECT_EQ(build_SM2_Health_JSON(reader, root, 60, 1, serial), 0);
    jsonTreeNode* qov = json_Node_Get(root, "Qov Parameters");
    for (uint32_t i = 0; qov != nullptr && i < json_Node_Size(qov); ++i)
    {
        jsonTreeNode* child = json_Node_At(qov, i);
        seen.values.emplace_back("Qov Parameters/" + name_Of(child), text_Of(child));
    }
    jsonTreeNode* sm2Log = json_Node_Get(root, "SM2 Log");
    for (size_t k = 1; k < FRAMES; ++k)
    {
        const std::string frameName = "Frame " + std::to_string(k);
        jsonTreeNode* frame = sm2Log != nullptr ? json_Node_Get(sm2Log, frameName.c_str()) : nullptr;
        for (const char* item : FRAME_ITEMS)
        {
            jsonTreeNode* child = frame != nullptr ? json_Node_Get(frame, item) : nullptr;
            seen.values.emplace_back(frameName + "/" + item, child != nullptr ? text_Of(child) : "(none)");
        }
    }
    json_Node_Delete(root);
    const std::string csv = qov_test::read_File(folder + "/" + name + "_prm.csv");
    const std::string header = "POH,Temperature,CumSectorRead,CumSectorWritten\n";
    EXPECT_TRUE(csv.starts_with(header)) << csv;
    seen.values.emplace_back("csv", csv.starts_with(header) ? csv.substr(header.size()) : csv);
    return seen;
}

// A change of what a run shows: a key's new text, or none (nullptr) for a
// value left out.
struct change
{
    std::string key;
    const char* text;
};

struct expectation
{
    int code;
    std::vector<change> changes;
};

// The healthy log's outcome, worked out from the rules: counters that do
// not move give rates and increases of 0, frame 1 holds 123456789 sectors
// written and 987654321 read, every frame 40.0 degrees and MRR 700.
outcome healthy_Outcome()
{
    outcome o;
    o.code = 0;
    const std::pair<const char*, const char*> qov[] = {
        {"Retired Sectors Nom", "100"}, {"Retired Sectors Thres", "10"}, {"Retired Sectors Raw", "0"},
        {"Pending Spare Raw", "0"},     {"IOEDC", "0"},                  {"Latest IOEDC", "0"},
        {"Retired Sectors", "0"},       {"Latest Retired Sectors", "0"}, {"Pending Spare", "0"},
        {"Latest Pending Spare", "0"},  {"MRR Change Percentage", "0.00"}, {"Avg MaxTemperature", "40"},
        {"Latest MaxTemperature", "40"}, {"Write Faults", "0"},          {"Latest Write Faults", "0"},
        {"Shock Count", "0"},           {"Latest Shock Count", "0"},     {"CRC Error", "0"},
        {"Latest CRC Error", "0"},      {"Host Reset", "0"},             {"Latest Host Reset", "0"},
    };
    for (const auto& [key, text] : qov)
    {
        o.values.emplace_back(std::string("Qov Parameters/") + key, text);
    }
    for (size_t k = 1; k < FRAMES; ++k)
    {
        for (const std::string item : FRAME_ITEMS)
        {
            std::string text = "0";
            if (k == 1 && item == "Lifetime Writes from Host")
            {
                text = "123456789";
            }
            if (k == 1 && item == "Lifetime Reads from Host")
            {
                text = "987654321";
            }
            o.values.emplace_back("Frame " + std::to_string(k) + "/" + item, text);
        }
    }
    o.values.emplace_back("csv", "100,40,987654321,123456789\n");
    return o;
}

outcome changed(outcome base, const expectation& e)
{
    if (e.code >= 0)
    {
        base.code = e.code;
    }
    for (const change& c : e.changes)
    {
        bool found = false;
        for (auto at = base.values.begin(); at != base.values.end(); ++at)
        {
            if (at->first == c.key)
            {
                found = true;
                if (c.text == nullptr)
                {
                    base.values.erase(at);
                }
                else
                {
                    at->second = c.text;
                }
                break;
            }
        }
        EXPECT_TRUE(found) << "no such value: " << c.key;
    }
    return base;
}

// Where the placeholder (or the count one short of it) goes.
enum placement : size_t
{
    NEWEST,         // frame 1, all ones
    SECOND,         // frame 2 (between frames 1 and 3), all ones
    TWELFTH,        // frame 12 (between frames 11 and 13), all ones
    OLDEST,         // frame 13, all ones
    EVERY_FRAME,    // frames 0 to 13, all ones
    ONE_SHORT,      // frame 1, one short of all ones
    BLOCK_ALL_ONES, // the log's SMART block (an attribute's entry), all ones
    BLOCK_ONE_SHORT,
    PLACEMENT_COUNT
};
constexpr const char* PLACEMENT_NAMES[PLACEMENT_COUNT] = {
    "all ones in frame 1",  "all ones in frame 2",       "all ones in frame 12",  "all ones in frame 13",
    "all ones in every frame", "one short in frame 1", "all ones in the SMART block", "one short in the SMART block"};

void place(logValues& log, const frameCounterRow& row, placement where)
{
    const uint64_t ones = sm2_builder::counter_All_Ones(row);
    const auto put = [&](size_t frame, uint64_t value) {
        sm2_builder::set_Frame_Counter(log.frames.at(frame), row, value);
    };
    switch (where)
    {
    case NEWEST: put(1, ones); break;
    case SECOND: put(2, ones); break;
    case TWELFTH: put(12, ones); break;
    case OLDEST: put(13, ones); break;
    case EVERY_FRAME:
        for (size_t k = 0; k < FRAMES; ++k)
        {
            put(k, ones);
        }
        break;
    case ONE_SHORT: put(1, ones - 1); break;
    case BLOCK_ALL_ONES:
    case BLOCK_ONE_SHORT:
        if (row.place == counterPlace::ataAttribute)
        {
            uint64_t& raw = sm2_builder::attribute(log.attributes, row.attributeId).raw;
            const unsigned shift = 8U * row.firstByte;
            raw = (raw & ~(ones << shift)) | ((where == BLOCK_ALL_ONES ? ones : ones - 1) << shift);
        }
        break;
    case PLACEMENT_COUNT: break;
    }
}

// A running total grown by `perHour` an hour: frame k holds perHour x (14 - k).
template <frameCounter COUNTER, uint64_t PER_HOUR> void grow(logValues& log)
{
    for (size_t k = 0; k < FRAMES; ++k)
    {
        sm2_builder::set_Frame_Counter(log.frames[k], frame_Counter_Row(COUNTER), PER_HOUR * (FRAMES - k));
    }
}

void write_Faults_1376(logValues& log)
{
    for (frameValues& frame : log.frames)
    {
        frame.heads[0].writeFaults = frame.heads[1].writeFaults = 1376;
    }
}

void host_Resets_41(logValues& log)
{
    for (frameValues& frame : log.frames)
    {
        frame.comResets = 41;
    }
}

// The item of frames `first` to `last`, each with its text.
std::vector<change> items(const char* item, size_t first, const std::vector<const char*>& texts)
{
    std::vector<change> out;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        out.push_back({"Frame " + std::to_string(first + i) + "/" + item, texts[i]});
    }
    return out;
}

std::vector<change> every_Frame(const char* item, const char* text)
{
    return items(item, 1, std::vector<const char*>(FRAMES - 1, text));
}

std::vector<change> with(std::vector<change> a, const std::vector<change>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr int SAME = -1; // the grown log's code, nothing else changed

struct counterCase
{
    frameCounter counter;
    void (*grown)(logValues&); // null: the run does not read the counter
    expectation onGrown;       // against the healthy log
    expectation placed[PLACEMENT_COUNT]; // against the grown log
};

const expectation UNCHANGED = {SAME, {}};

std::vector<counterCase> counter_Cases()
{
    const char* Q = "Qov Parameters/";
    const auto q = [Q](const char* key, const char* text) { return change{std::string(Q) + key, text}; };
    const auto twelveFrames = [](const char* item, const char* text) {
        return items(item, 1, std::vector<const char*>(12, text));
    };
    // Frame 1's placeholder carries frame 2's count: no latest change. Frame
    // 2's carries frame 3's. A rate is read from the holders of its window.
    return {
        // 6 an hour: frame 1 78, frame 2 72, frame 3 66, frame 12 12, frame 13 6.
        {COUNTER_CRC_ERRORS, grow<COUNTER_CRC_ERRORS, 6>,
         {101, with({q("CRC Error", "6"), q("Latest CRC Error", "6")}, twelveFrames("UDMA CRC Error Count", "6"))},
         {
             // (72 - 12) / (99 - 89); 72 - 72.
             {0, {q("Latest CRC Error", "0"), {"Frame 1/UDMA CRC Error Count", ""}}},
             // (78 - 12) / 11; 78 - 66.
             {101, {q("Latest CRC Error", "12"), {"Frame 1/UDMA CRC Error Count", "12"},
                    {"Frame 2/UDMA CRC Error Count", ""}}},
             // Frame 11 is the window's oldest holder: (78 - 18) / (100 - 90) = 6.
             {101, {{"Frame 11/UDMA CRC Error Count", "12"}, {"Frame 12/UDMA CRC Error Count", ""}}},
             {101, {{"Frame 12/UDMA CRC Error Count", "0"}, {"Frame 13/UDMA CRC Error Count", ""}}},
             {0, with({q("CRC Error", nullptr), q("Latest CRC Error", nullptr)},
                      every_Frame("UDMA CRC Error Count", ""))},
             // (4294967294 - 12) / 11; 4294967294 - 72 past the signed 32 bits.
             {101, {q("CRC Error", "390451571"), q("Latest CRC Error", "2147483647"),
                    {"Frame 1/UDMA CRC Error Count", "4294967222"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        // 51 an hour: frame 1 663, frame 2 612, frame 3 561, frame 12 102, frame 13 51.
        {COUNTER_SHOCKS, grow<COUNTER_SHOCKS, 51>,
         {102, with({q("Shock Count", "51"), q("Latest Shock Count", "51")}, twelveFrames("Shock Counter", "51"))},
         {
             // (612 - 102) / (99 - 89) = 51; no latest increase.
             {0, {q("Latest Shock Count", "0"), {"Frame 1/Shock Counter", ""}}},
             {102, {q("Latest Shock Count", "102"), {"Frame 1/Shock Counter", "102"}, {"Frame 2/Shock Counter", ""}}},
             // (663 - 153) / (100 - 90) = 51.
             {102, {{"Frame 11/Shock Counter", "102"}, {"Frame 12/Shock Counter", ""}}},
             {102, {{"Frame 12/Shock Counter", "0"}, {"Frame 13/Shock Counter", ""}}},
             {0, with({q("Shock Count", nullptr), q("Latest Shock Count", nullptr)}, every_Frame("Shock Counter", ""))},
             // (4294967294 - 102) / 11; 4294967294 - 612.
             {102, {q("Shock Count", "390451562"), q("Latest Shock Count", "2147483647"),
                    {"Frame 1/Shock Counter", "4294966682"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        // 50 an hour: frame 1 650, frame 2 600, frame 3 550, frame 12 100,
        // frame 13 50; over 100 hours: (650 - 50) / 100 = 6. With frame 1 all
        // ones, (600 - 50) over 100 x 11 / 12 hours: 550 x 12 / 1100 = 6 and
        // no latest increase; with frame 13, (650 - 100) x 12 / 1100 = 6.
        // Frame 12 between two holders changes nothing.
        {COUNTER_IOEDC, grow<COUNTER_IOEDC, 50>,
         {200, {q("IOEDC", "6"), q("Latest IOEDC", "50")}},
         {
             {0, {q("Latest IOEDC", "0")}},
             {200, {q("Latest IOEDC", "100")}},
             UNCHANGED,
             UNCHANGED,
             {0, {q("IOEDC", nullptr), q("Latest IOEDC", nullptr)}},
             {200, {q("IOEDC", "42949672"), q("Latest IOEDC", "2147483647")}},
             UNCHANGED,
             UNCHANGED,
         }},
        // 600000 an hour: frame 1 7800000, frame 2 7200000, frame 3 6600000,
        // frame 12 1200000, frame 13 600000; (7800000 - 600000) / 100 =
        // 72000, and 6600000 x 12 / 1100 = 72000 with frame 1 or frame 13
        // all ones.
        {COUNTER_RETIRED_SECTORS, grow<COUNTER_RETIRED_SECTORS, 600000>,
         {201, {q("Retired Sectors", "72000"), q("Latest Retired Sectors", "600000")}},
         {
             {0, {q("Latest Retired Sectors", "0")}},
             {201, {q("Latest Retired Sectors", "1200000")}},
             UNCHANGED,
             UNCHANGED,
             {0, {q("Retired Sectors", nullptr), q("Latest Retired Sectors", nullptr)}},
             // (4294967294 - 600000) / 100.
             {201, {q("Retired Sectors", "42943672"), q("Latest Retired Sectors", "2147483647")}},
             // The block's raw count is left out, or given as the largest
             // signed 32-bit number; the walk steps over it either way.
             {201, {q("Retired Sectors Raw", nullptr)}},
             {201, {q("Retired Sectors Raw", "2147483647")}},
         }},
        // As the IOEDC errors.
        {COUNTER_PENDING_SECTORS, grow<COUNTER_PENDING_SECTORS, 50>,
         {202, {q("Pending Spare", "6"), q("Latest Pending Spare", "50")}},
         {
             {0, {q("Latest Pending Spare", "0")}},
             {202, {q("Latest Pending Spare", "100")}},
             UNCHANGED,
             UNCHANGED,
             {0, {q("Pending Spare", nullptr), q("Latest Pending Spare", nullptr)}},
             {202, {q("Pending Spare", "42949672"), q("Latest Pending Spare", "2147483647")}},
             {202, {q("Pending Spare Raw", nullptr)}},
             // Above 65000: a rebuild, which decides alone.
             {192, {q("Pending Spare Raw", "2147483647")}},
         }},
        // 7 an hour: frame 1 91, frame 2 84, frame 3 77, frame 11 21, frame 12 14, frame 13 7.
        {COUNTER_POWER_CYCLES, grow<COUNTER_POWER_CYCLES, 7>,
         {0, twelveFrames("Drive Power Cycle Count", "7")},
         {
             {0, {{"Frame 1/Drive Power Cycle Count", ""}}},
             {0, {{"Frame 1/Drive Power Cycle Count", "14"}, {"Frame 2/Drive Power Cycle Count", ""}}},
             {0, {{"Frame 11/Drive Power Cycle Count", "14"}, {"Frame 12/Drive Power Cycle Count", ""}}},
             {0, {{"Frame 12/Drive Power Cycle Count", "0"}, {"Frame 13/Drive Power Cycle Count", ""}}},
             {0, every_Frame("Drive Power Cycle Count", "")},
             {0, {{"Frame 1/Drive Power Cycle Count", "4294967210"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        {COUNTER_EMERGENCY_RETRACTS, grow<COUNTER_EMERGENCY_RETRACTS, 7>,
         {0, twelveFrames("Emergency Retract Count", "7")},
         {
             {0, {{"Frame 1/Emergency Retract Count", ""}}},
             {0, {{"Frame 1/Emergency Retract Count", "14"}, {"Frame 2/Emergency Retract Count", ""}}},
             {0, {{"Frame 11/Emergency Retract Count", "14"}, {"Frame 12/Emergency Retract Count", ""}}},
             {0, {{"Frame 12/Emergency Retract Count", "0"}, {"Frame 13/Emergency Retract Count", ""}}},
             {0, every_Frame("Emergency Retract Count", "")},
             {0, {{"Frame 1/Emergency Retract Count", "4294967210"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        // 5000000000 sectors an hour in six raw bytes: frame k holds 5000000000 x (14 - k).
        {COUNTER_SECTORS_WRITTEN, grow<COUNTER_SECTORS_WRITTEN, 5000000000>,
         {0, with({{"csv", "100,40,987654321,65000000000\n"}},
                  items("Lifetime Writes from Host", 1,
                        {"65000000000", "60000000000", "55000000000", "50000000000", "45000000000", "40000000000",
                         "35000000000", "30000000000", "25000000000", "20000000000", "15000000000", "10000000000",
                         "5000000000"}))},
         {
             {0, {{"csv", "100,40,987654321,\n"}, {"Frame 1/Lifetime Writes from Host", ""}}},
             {0, {{"Frame 2/Lifetime Writes from Host", ""}}},
             {0, {{"Frame 12/Lifetime Writes from Host", ""}}},
             {0, {{"Frame 13/Lifetime Writes from Host", ""}}},
             {0, with({{"csv", "100,40,987654321,\n"}}, every_Frame("Lifetime Writes from Host", ""))},
             {0, {{"csv", "100,40,987654321,281474976710654\n"},
                  {"Frame 1/Lifetime Writes from Host", "281474976710654"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        {COUNTER_SECTORS_READ, grow<COUNTER_SECTORS_READ, 7000000000>,
         {0, with({{"csv", "100,40,91000000000,123456789\n"}},
                  items("Lifetime Reads from Host", 1,
                        {"91000000000", "84000000000", "77000000000", "70000000000", "63000000000", "56000000000",
                         "49000000000", "42000000000", "35000000000", "28000000000", "21000000000", "14000000000",
                         "7000000000"}))},
         {
             {0, {{"csv", "100,40,,123456789\n"}, {"Frame 1/Lifetime Reads from Host", ""}}},
             {0, {{"Frame 2/Lifetime Reads from Host", ""}}},
             {0, {{"Frame 12/Lifetime Reads from Host", ""}}},
             {0, {{"Frame 13/Lifetime Reads from Host", ""}}},
             {0, with({{"csv", "100,40,,123456789\n"}}, every_Frame("Lifetime Reads from Host", ""))},
             {0, {{"csv", "100,40,281474976710654,123456789\n"},
                  {"Frame 1/Lifetime Reads from Host", "281474976710654"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        // 1376 on each head of every frame: 12 frames x 2752 over 11 hours =
        // 3002. A frame whose first head's word is all ones holds none and
        // adds nothing, and its hour to the next frame is unread: 11 x 2752
        // over 11 x 11 / 12 hours (the reach to frame 13 is 12), 3002 again.
        {COUNTER_HEAD_WRITE_FAULTS, write_Faults_1376,
         {105, with({q("Write Faults", "3002"), q("Latest Write Faults", "2752")}, every_Frame("Vibrations", "2752"))},
         {
             {0, {q("Latest Write Faults", "0"), {"Frame 1/Vibrations", ""}}},
             {105, {{"Frame 2/Vibrations", ""}}},
             {105, {{"Frame 12/Vibrations", ""}}},
             // Frame 13 lies past the 12 frames of the sum.
             {105, {{"Frame 13/Vibrations", ""}}},
             {0, with({q("Write Faults", nullptr), q("Latest Write Faults", nullptr)}, every_Frame("Vibrations", ""))},
             // Frame 1: 65534 + 1376 = 66910 (1374 in the item's 16 bits);
             // (11 x 2752 + 66910) / 11 = 8834.
             {105, {q("Write Faults", "8834"), q("Latest Write Faults", "66910"), {"Frame 1/Vibrations", "1374"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        // 41 resets in every frame: 12 x 41 / 11 = 44; a frame without a
        // count: 11 x 41 x 12 / 121 = 44.
        {COUNTER_COM_RESETS, host_Resets_41,
         {106, with({q("Host Reset", "44"), q("Latest Host Reset", "41")}, every_Frame("Host Reset", "41"))},
         {
             {0, {q("Latest Host Reset", "0"), {"Frame 1/Host Reset", ""}}},
             {106, {{"Frame 2/Host Reset", ""}}},
             {106, {{"Frame 12/Host Reset", ""}}},
             {106, {{"Frame 13/Host Reset", ""}}},
             {0, with({q("Host Reset", nullptr), q("Latest Host Reset", nullptr)}, every_Frame("Host Reset", ""))},
             // (11 x 41 + 65534) / 11 = 5998.
             {106, {q("Host Reset", "5998"), q("Latest Host Reset", "65534"), {"Frame 1/Host Reset", "65534"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        // 3 grown defects an hour on the first head: frame k holds 3 x (14 - k).
        {COUNTER_G_LIST_ENTRIES, grow<COUNTER_G_LIST_ENTRIES, 3>,
         {0, items("Cum GList", 1, {"39", "36", "33", "30", "27", "24", "21", "18", "15", "12", "9", "6", "3"})},
         {
             {0, {{"Frame 1/Cum GList", ""}}},
             {0, {{"Frame 2/Cum GList", ""}}},
             {0, {{"Frame 12/Cum GList", ""}}},
             {0, {{"Frame 13/Cum GList", ""}}},
             {0, every_Frame("Cum GList", "")},
             {0, {{"Frame 1/Cum GList", "4294967294"}}},
             UNCHANGED,
             UNCHANGED,
         }},
        // Counters the run does not read.
        {COUNTER_SPIN_RETRIES, nullptr, {0, {}}, {}},
        {COUNTER_UNCORRECTABLE, nullptr, {0, {}}, {}},
        {COUNTER_COMMAND_TIMEOUTS, nullptr, {0, {}}, {}},
        {COUNTER_TIMEOUTS_OVER_5S, nullptr, {0, {}}, {}},
        {COUNTER_TIMEOUTS_OVER_7S, nullptr, {0, {}}, {}},
        {COUNTER_LOAD_UNLOADS, nullptr, {0, {}}, {}},
        {COUNTER_SCSI_RETIRED_SECTORS, nullptr, {0, {}}, {}},
        {COUNTER_SCSI_IOEDC, nullptr, {0, {}}, {}},
        {COUNTER_SCSI_LOAD_UNLOADS, nullptr, {0, {}}, {}},
        {COUNTER_SCSI_COMMAND_TIMEOUTS, nullptr, {0, {}}, {}},
        {COUNTER_REALLOCATED_CANDIDATES, nullptr, {0, {}}, {}},
    };
}

void expect_Outcome(const outcome& seen, const outcome& expected)
{
    EXPECT_EQ(seen.code, expected.code);
    // Value by value, for a readable failure; then whole.
    std::map<std::string, std::string> want(expected.values.begin(), expected.values.end());
    for (const auto& [key, text] : seen.values)
    {
        const auto found = want.find(key);
        EXPECT_TRUE(found != want.end() && found->second == text)
            << key << ": \"" << text << "\", expected "
            << (found != want.end() ? "\"" + found->second + "\"" : std::string("none"));
    }
    EXPECT_EQ(seen.values, expected.values);
}
} // namespace

TEST(QovCounterTable, EveryCounterOfTheTableThroughTheHealthRun)
{
    const std::vector<counterCase> cases = counter_Cases();
    const std::string folder = make_Test_Scratch_Dir();
    const outcome healthy = healthy_Outcome();
    size_t n = 0;
    for (const frameCounterRow& row : frame_Counter_Rows())
    {
        SCOPED_TRACE(row.name);
        const counterCase* found = nullptr;
        for (const counterCase& c : cases)
        {
            found = c.counter == row.counter ? &c : found;
        }
        ASSERT_NE(found, nullptr) << "no case for the row";
        logValues grownLog = qov_test::healthy_Log(FRAMES, 101);
        if (found->grown != nullptr)
        {
            found->grown(grownLog);
        }
        const outcome grown = changed(healthy, found->onGrown);
        {
            SCOPED_TRACE("grown");
            expect_Outcome(run_On(grownLog, folder, "table" + std::to_string(n++)), grown);
        }
        for (size_t where = 0; where < PLACEMENT_COUNT; ++where)
        {
            SCOPED_TRACE(PLACEMENT_NAMES[where]);
            logValues log = grownLog;
            place(log, row, static_cast<placement>(where));
            const expectation& e = found->grown != nullptr ? found->placed[where] : UNCHANGED;
            expect_Outcome(run_On(log, folder, "table" + std::to_string(n++)), changed(grown, e));
        }
    }
}

namespace
{
struct judgedRun
{
    int code;
    std::map<std::string, std::string> values; // "Qov Parameters/...", "Frame k/...", "csv"

    // A value's text; "(none)" for a value left out.
    std::string at(const std::string& key) const
    {
        const auto found = values.find(key);
        return found != values.end() ? found->second : "(none)";
    }
};

judgedRun judged_Run(const logValues& log, const std::string& name)
{
    const outcome seen = run_On(log, make_Test_Scratch_Dir(), name);
    return {seen.code, {seen.values.begin(), seen.values.end()}};
}

// An attribute's raw value in frames first to last of the log.
void set_Raw(logValues& log, uint8_t id, size_t first, size_t last, uint64_t raw)
{
    for (size_t k = first; k <= last && k < log.frames.size(); ++k)
    {
        qov_test::frame_Attribute(log, k, id).raw = raw;
    }
}

constexpr uint64_t COUNT_ALL_ONES = 0xFFFFFFFF;
} // namespace

// Interface CRC errors with frames of all ones among them, on a 30-frame log
// an hour apart (frame k at 1000 - k; the rate over frames 1 to 12): the
// counts the drive reported give the verdict. 50 errors in frame 1, 48 in
// frames 2-5, 24 in frames 6-9, none before: (50 - 0) / (999 - 988) = 4 an
// hour and 2 since frame 2 - no caution - with frames 5 and 9 all ones; with
// frames 2 and 12 too the oldest holder is frame 11: 50 / (999 - 989) = 5,
// still none. The same log with 80 and 72 errors: 7 (or 80 / 10 = 8) an hour
// and 8 since frame 2, a caution the frames of all ones in 2 and 12 must not
// hide.
TEST(QovReportedCounts, CrcErrorsAcrossFramesOfAllOnes)
{
    const struct
    {
        const char* what;
        uint64_t newest;
        uint64_t next; // frames 2-5
        std::vector<size_t> allOnes;
        int code;
        const char* rate;
        const char* latest;
    } rows[] = {
        {"50 errors, frames 5 and 9 all ones", 50, 48, {5, 9}, 0, "4", "2"},
        {"50 errors, frames 2, 5, 9 and 12 all ones", 50, 48, {2, 5, 9, 12}, 0, "5", "2"},
        {"80 errors, frames 5 and 9 all ones", 80, 72, {5, 9}, 101, "7", "8"},
        {"80 errors, frames 2, 5, 9 and 12 all ones", 80, 72, {2, 5, 9, 12}, 101, "8", "8"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues log = qov_test::healthy_Log(30, 1000);
        set_Raw(log, 199, 0, 1, r.newest);
        set_Raw(log, 199, 2, 5, r.next);
        set_Raw(log, 199, 6, 9, 24);
        for (const size_t k : r.allOnes)
        {
            set_Raw(log, 199, k, k, COUNT_ALL_ONES);
        }
        const judgedRun run = judged_Run(log, "crc" + std::to_string(&r - rows));
        EXPECT_EQ(run.code, r.code);
        EXPECT_EQ(run.at("Qov Parameters/CRC Error"), r.rate);
        EXPECT_EQ(run.at("Qov Parameters/Latest CRC Error"), r.latest);
    }
}

namespace
{
// Attribute `id` of every frame k of the log at perFrame x (frames - k).
void grow_Raw(logValues& log, uint8_t id, uint64_t perFrame)
{
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        qov_test::frame_Attribute(log, k, id).raw = perFrame * (log.frames.size() - k);
    }
}

// Frame k's power-on hours (time stamp and attribute 9).
void set_Hours(logValues& log, size_t frame, uint32_t hours)
{
    log.frames.at(frame).powerOnMicroseconds = uint64_t{hours} * 3600000000ULL;
    qov_test::frame_Attribute(log, frame, 9).raw = hours;
}

// A counter of the table in frames first to last, all ones in its own width.
void spoil(logValues& log, frameCounter counter, const std::vector<size_t>& frames)
{
    const frameCounterRow& row = frame_Counter_Row(counter);
    for (const size_t k : frames)
    {
        sm2_builder::set_Frame_Counter(log.frames.at(k), row, sm2_builder::counter_All_Ones(row));
    }
}

std::vector<size_t> frame_Range(size_t first, size_t last)
{
    std::vector<size_t> out;
    for (size_t k = first; k <= last; ++k)
    {
        out.push_back(k);
    }
    return out;
}

// 14 frames at 101 - k hours up to frame 3 and 96 - k from frame 4 on: five
// hours from frame 3 (98) to frame 4 (92), one between any other two; frame
// 1 at 100, frame 12 at 84, frame 13 at 83.
logValues five_Hour_Gap_Log()
{
    logValues log = qov_test::healthy_Log(FRAMES, 101);
    for (size_t k = 4; k < FRAMES; ++k)
    {
        set_Hours(log, k, static_cast<uint32_t>(96 - k));
    }
    return log;
}
} // namespace

// A running total's rate is read between the newest and the oldest frame of
// its window (frames 1 to 12, or 1 to 60) that hold the count, over the hours
// between those two frames; a count from past the window never enters, and
// with fewer than two holders in the window the pair is left out. Over a
// window that reaches the log's oldest frame the hours are frame 1's (as
// with every frame holding), in the share of frames 1 to d the change was
// read across. "Latest" is frame 1's count less frame 2's, each carried from
// the nearest older holder, and a count that went down is no increase.
// A count a frame keeps for itself is the sum of the frames that hold it
// over the window's hours in the share those frames cover.
TEST(QovReportedCounts, RatesReadWithinTheWindow)
{
    struct row
    {
        const char* what;
        logValues log;
        int code;
        std::vector<std::pair<std::string, std::string>> values; // "(none)": left out
    };
    std::vector<row> rows;

    // 30 frames an hour apart (frame k at 1000 - k), 199 at 4 x (30 - k):
    // frame 1 116, frame 11 76, frame 29 4. With frames 12-28 all ones the
    // window's holders are frames 1 and 11: (116 - 76) / (999 - 989) = 4,
    // no caution though frame 29 lies 112 errors below frame 1; 116 - 112.
    {
        logValues log = qov_test::healthy_Log(30, 1000);
        grow_Raw(log, 199, 4);
        spoil(log, COUNTER_CRC_ERRORS, frame_Range(12, 28));
        rows.push_back({"CRC errors, frames 12-28 all ones", log, 0,
                        {{"CRC Error", "4"}, {"Latest CRC Error", "4"}}});
    }
    // 100 errors in frames 2-29 and 0 in frame 1 (a reset): no increase, and
    // no rate (frame 12's 100 is not below frame 1's 0).
    {
        logValues log = qov_test::healthy_Log(30, 1000);
        set_Raw(log, 199, 2, 29, 100);
        set_Raw(log, 199, 0, 1, 0);
        rows.push_back({"CRC errors reset in frame 1", log, 0, {{"CRC Error", "0"}, {"Latest CRC Error", "0"}}});
    }
    // The 12-frame window's reach (14 frames, frame k at 101 - k): frame 1
    // 78 errors, frames 12 and 13 12 each. With frames 2-11 all ones frame
    // 12 is the oldest holder: (78 - 12) / (100 - 89) = 6 and 78 - 12 = 66,
    // a caution (frame 13 as the far frame would make it 66 / 12 = 5). With
    // frame 12 all ones too only frame 13, past the window, holds a count.
    for (const size_t lastSpoiled : {size_t{11}, size_t{12}})
    {
        logValues log = qov_test::healthy_Log(FRAMES, 101);
        set_Raw(log, 199, 0, 0, 84);
        set_Raw(log, 199, 1, 1, 78);
        set_Raw(log, 199, 12, 13, 12);
        spoil(log, COUNTER_CRC_ERRORS, frame_Range(2, lastSpoiled));
        if (lastSpoiled == 11)
        {
            rows.push_back({"CRC errors, frames 2-11 all ones", log, 101,
                            {{"CRC Error", "6"}, {"Latest CRC Error", "66"}}});
        }
        else
        {
            rows.push_back({"CRC errors, frames 2-12 all ones", log, 0,
                            {{"CRC Error", "(none)"}, {"Latest CRC Error", "(none)"}}});
        }
    }
    // The 60-frame window's reach on 62 frames (frame k at 101 - k, frame
    // 60 at 41): 184 at 600 in frame 1 and 10 in frames 60 and 61. With
    // frames 2-59 all ones: (600 - 10) / (100 - 41) = 10 and 590, a backup
    // (frame 61 as the far frame would make it 590 / 60 = 9). With frame 60
    // all ones too only frame 61 holds a count.
    for (const size_t lastSpoiled : {size_t{59}, size_t{60}})
    {
        logValues log = qov_test::healthy_Log(62, 101);
        set_Raw(log, 184, 0, 1, 600);
        set_Raw(log, 184, 60, 61, 10);
        spoil(log, COUNTER_IOEDC, frame_Range(2, lastSpoiled));
        if (lastSpoiled == 59)
        {
            rows.push_back({"IOEDC, frames 2-59 all ones", log, 200, {{"IOEDC", "10"}, {"Latest IOEDC", "590"}}});
        }
        else
        {
            rows.push_back({"IOEDC, frames 2-60 all ones", log, 0,
                            {{"IOEDC", "(none)"}, {"Latest IOEDC", "(none)"}}});
        }
    }
    // The window's hours at the log's length: a 12-frame window on a log of
    // 12 frames (frame k at 101 - k, 199 at 6 x (12 - k)) reaches its oldest
    // frame and is over frame 1's hours alone, (66 - 6) / 100 = 0; on 13
    // frames (199 at 6 x (13 - k)) it ends at frame 12, (72 - 6) / (100 - 89)
    // = 6, a caution with the 6 since frame 2.
    for (const size_t frames : {size_t{12}, size_t{13}})
    {
        logValues log = qov_test::healthy_Log(frames, 101);
        grow_Raw(log, 199, 6);
        rows.push_back({frames == 12 ? "CRC errors on 12 frames" : "CRC errors on 13 frames", log,
                        frames == 12 ? 0 : 101,
                        {{"CRC Error", frames == 12 ? "0" : "6"}, {"Latest CRC Error", "6"}}});
    }
    // A 60-frame window over all 14 frames: 184 at 50 x (14 - k), frames 1
    // and 13 all ones. The change is frame 2's 600 less frame 12's 100, read
    // across 10 of the 12 hours from frame 1 (100) to frame 13 (88): over
    // 100 x 10 / 12 hours, 500 x 12 / 1000 = 6 - the rate of the whole log
    // (650 - 50) / 100. Frame 1 carries frame 2's count: no latest increase.
    {
        logValues log = qov_test::healthy_Log(FRAMES, 101);
        grow_Raw(log, 184, 50);
        spoil(log, COUNTER_IOEDC, {1, 13});
        rows.push_back({"IOEDC over the whole log, frames 1 and 13 all ones", log, 0,
                        {{"IOEDC", "6"}, {"Latest IOEDC", "0"}}});
    }
    // 125 an hour with frames 1-4 all ones: frame 5's 1125 less frame 13's
    // 125 over 100 x 8 / 12 hours is 1000 x 12 / 800 = 15 exactly, the
    // whole log's (1625 - 125) / 100 - never 14 from the hours' rounding.
    {
        logValues log = qov_test::healthy_Log(FRAMES, 101);
        grow_Raw(log, 184, 125);
        spoil(log, COUNTER_IOEDC, frame_Range(1, 4));
        rows.push_back({"IOEDC 125 an hour, frames 1-4 all ones", log, 0, {{"IOEDC", "15"}, {"Latest IOEDC", "0"}}});
    }
    // Kept counts on the log with five hours from frame 3 to frame 4: the
    // window's hours 100 - 84 = 16, its reach to frame 13 100 - 83 = 17.
    // Frames 3 and 12 all ones leave 6 + 1 of those hours unread: the sum of
    // the 10 frames that hold the count over 16 x 10 / 17 hours. Resets: 41
    // a frame, 410 x 17 / 160 = 43 and 41, excessive (the 410 over 16 hours
    // would be 25). Write faults: 1600 a head, 32000 x 17 / 160 = 3400 and
    // 3200, vibration (32000 / 16 = 2000 would not be).
    {
        logValues log = five_Hour_Gap_Log();
        for (frameValues& frame : log.frames)
        {
            frame.comResets = 41;
        }
        spoil(log, COUNTER_COM_RESETS, {3, 12});
        rows.push_back({"host resets, frames 3 and 12 all ones", log, 106,
                        {{"Host Reset", "43"}, {"Latest Host Reset", "41"}}});
    }
    {
        logValues log = five_Hour_Gap_Log();
        for (frameValues& frame : log.frames)
        {
            frame.heads[0].writeFaults = frame.heads[1].writeFaults = 1600;
        }
        spoil(log, COUNTER_HEAD_WRITE_FAULTS, {3, 12});
        rows.push_back({"write faults, frames 3 and 12 all ones", log, 105,
                        {{"Write Faults", "3400"}, {"Latest Write Faults", "3200"}}});
    }
    // Resets held by the log's oldest frame alone (frame 9 of 10, 500), the
    // window's frames 1-8 all ones: that frame's hours begin nowhere, no
    // hour of the window is read, and no rate stands (over an hour, 500).
    {
        logValues log = qov_test::healthy_Log(10, 101);
        log.frames.back().comResets = 500;
        spoil(log, COUNTER_COM_RESETS, frame_Range(1, 8));
        rows.push_back({"host resets held by the oldest frame alone", log, 0,
                        {{"Host Reset", "(none)"}, {"Latest Host Reset", "(none)"}}});
    }
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const judgedRun run = judged_Run(r.log, "window" + std::to_string(&r - rows.data()));
        EXPECT_EQ(run.code, r.code);
        for (const auto& [key, text] : r.values)
        {
            EXPECT_EQ(run.at("Qov Parameters/" + key), text) << key;
        }
    }
}

// Retired and pending sectors: frames of all ones never make a backup
// verdict, and a drive that retires 4 sectors an hour (frame k of the 10
// holds 4 x (10 - k)) is judged by those counts: (36 - 4) / 100 hours = 0 an
// hour, 36 - 28 = 8 since frame 2 (frame 3 standing for frame 2).
TEST(QovReportedCounts, RetiredAndPendingSectorsAcrossFramesOfAllOnes)
{
    for (const uint8_t id : {uint8_t{5}, uint8_t{197}})
    {
        SCOPED_TRACE(int(id));
        const std::string rate = id == 5 ? "Qov Parameters/Retired Sectors" : "Qov Parameters/Pending Spare";
        const std::string latest =
            id == 5 ? "Qov Parameters/Latest Retired Sectors" : "Qov Parameters/Latest Pending Spare";
        logValues steady = qov_test::healthy_Log();
        set_Raw(steady, id, 2, 2, COUNT_ALL_ONES);
        set_Raw(steady, id, 5, 5, COUNT_ALL_ONES);
        judgedRun run = judged_Run(steady, "steady" + std::to_string(id));
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.at(rate), "0");
        EXPECT_EQ(run.at(latest), "0");

        logValues growing = steady;
        for (size_t k = 0; k < growing.frames.size(); ++k)
        {
            if (k != 2 && k != 5)
            {
                set_Raw(growing, id, k, k, 4 * (10 - k));
            }
        }
        run = judged_Run(growing, "growing" + std::to_string(id));
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.at(rate), "0");
        EXPECT_EQ(run.at(latest), "8");
    }
}

// A count a frame keeps for itself is the rate of the frames that hold it: in
// 14 frames an hour apart whose heads each count 1376 write faults, frames 7
// to 12 of version 1380h hold none. The sum over frames 1 to 12 is the 6 x
// 2752 the others hold, read across 6 of the 12 hours from frame 1 to frame
// 13: over 11 x 6 / 12 hours, 3002 - the vibration every frame holding its
// count gives (the 16512 over all 11 hours would be 1501, none).
TEST(QovReportedCounts, WriteFaultsAreTheRateOfTheFramesThatHoldThem)
{
    logValues log = qov_test::healthy_Log(14, 101);
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        log.frames[k].heads[0].writeFaults = log.frames[k].heads[1].writeFaults = 1376;
        if (k >= 7 && k <= 12)
        {
            sm2_builder::set_Frame_Version(log.frames[k], 0x1380);
        }
    }
    const judgedRun run = judged_Run(log, "faults");
    EXPECT_EQ(run.code, 105);
    EXPECT_EQ(run.at("Qov Parameters/Write Faults"), "3002");
    EXPECT_EQ(run.at("Qov Parameters/Latest Write Faults"), "2752");
    EXPECT_EQ(run.at("Frame 7/Vibrations"), "");
    EXPECT_EQ(run.at("Frame 6/Vibrations"), "2752");
}

// A frame without a count hides no change across it: pending sectors (and
// CRC errors) at 0 in every frame, 1000 in frame 1 and all ones in frame 2
// give what 0 in frame 2 gives - 1000 / 100 hours = 10 an hour and 1000
// since frame 3: backup (202), and a cable caution (101); frame 1's CRC
// increase is the 1000 over frame 3, frame 2's none. The frame CSV is the
// same.
TEST(QovReportedCounts, AFrameWithoutACountHidesNoChangeAcrossIt)
{
    for (const uint64_t second : {uint64_t{0}, COUNT_ALL_ONES})
    {
        SCOPED_TRACE(second);
        for (const auto& [id, code] : {std::pair<uint8_t, int>{197, 202}, {199, 101}})
        {
            logValues log = qov_test::healthy_Log();
            set_Raw(log, id, 1, 1, 1000);
            set_Raw(log, id, 2, 2, second);
            const judgedRun run = judged_Run(log, "hidden" + std::to_string(id) + "_" + std::to_string(second & 1));
            EXPECT_EQ(run.code, code);
            EXPECT_EQ(run.at("csv"), "100,40,987654321,123456789\n");
            if (id == 199)
            {
                EXPECT_EQ(run.at("Qov Parameters/CRC Error"), "10");
                EXPECT_EQ(run.at("Qov Parameters/Latest CRC Error"), "1000");
                EXPECT_EQ(run.at("Frame 1/UDMA CRC Error Count"), "1000");
                EXPECT_EQ(run.at("Frame 2/UDMA CRC Error Count"), second == 0 ? "0" : "");
            }
            else
            {
                EXPECT_EQ(run.at("Qov Parameters/Pending Spare"), "10");
                EXPECT_EQ(run.at("Qov Parameters/Latest Pending Spare"), "1000");
            }
        }
    }
}

// Sectors written and read are the attribute entry's six raw bytes: six FFh
// bytes are no reading (an empty CSV field), whatever the seventh byte the
// frame keeps beside them holds, and the log is judged as any other; a
// seventh byte beside a count is no part of it.
TEST(QovReportedCounts, SixRawBytesOfAllOnesAreNoSectorCount)
{
    const struct
    {
        uint8_t id;
        uint64_t raw;
        const char* line;
    } rows[] = {
        {241, 0x0000FFFFFFFFFFFF, "100,40,987654321,\n"},
        {241, 0x00FFFFFFFFFFFFFF, "100,40,987654321,\n"},
        {241, 0x00AB00000000162E, "100,40,987654321,5678\n"},
        {241, 0x0000FFFFFFFFFFFE, "100,40,987654321,281474976710654\n"},
        {242, 0x0000FFFFFFFFFFFF, "100,40,,123456789\n"},
        {242, 0x0001000100000000, "100,40,4294967296,123456789\n"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.raw);
        logValues log = qov_test::healthy_Log();
        set_Raw(log, r.id, 1, 1, r.raw);
        const judgedRun run = judged_Run(log, "sectors" + std::to_string(&r - rows));
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.at("csv"), r.line);
    }
}
