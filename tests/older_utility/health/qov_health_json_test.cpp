// The SM2 health JSON tree of the older utility and the older counters it is
// built from, on small logs from the SM2 builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "qov_health.h"
#include "qov_test_logs.h"
#include "sm2_log.h"
#include "sm2_older_log.h"
#include "tessaly_json.h"

using qov_test::frame_Attribute;
using sm2_builder::logValues;

namespace
{
struct builtTree
{
    int32_t status = 0;
    std::string serial;
    std::string text;
    std::vector<std::string> frameNames; // children of "SM2 Log" after its frame count
};

builtTree build_Tree(const logValues& values)
{
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
    const tessaly_parser::CSm2Log reader(2, bytes.data(), bytes.size(), false);
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    builtTree tree;
    tree.status = build_SM2_Health_JSON(reader, root, 60, 1, tree.serial);
    char* text = json_Node_Write_Formatted(root);
    tree.text = text;
    json_Text_Free(text);
    jsonTreeNode* sm2Log = json_Node_Get(root, "SM2 Log");
    for (uint32_t i = 1; sm2Log != nullptr && i < json_Node_Size(sm2Log); ++i)
    {
        char* name = json_Node_Name(json_Node_At(sm2Log, i));
        tree.frameNames.emplace_back(name);
        json_Text_Free(name);
    }
    json_Node_Delete(root);
    return tree;
}

// Frame k of the log holds `hours[k]` power-on hours (time stamp and attribute 9).
logValues log_With_Hours(const std::vector<uint32_t>& hours)
{
    logValues log = qov_test::healthy_Log(hours.size(), 101);
    for (size_t k = 0; k < hours.size(); ++k)
    {
        log.frames[k].powerOnMicroseconds = uint64_t{hours[k]} * 3600000000ULL;
        frame_Attribute(log, k, 9).raw = hours[k];
    }
    return log;
}

// The texts of the children of one frame node of "SM2 Log", by name.
std::map<std::string, std::string> frame_Node_Texts(const logValues& values, const char* frameName)
{
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
    const tessaly_parser::CSm2Log reader(2, bytes.data(), bytes.size(), false);
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    std::string serial;
    EXPECT_EQ(build_SM2_Health_JSON(reader, root, 60, 1, serial), 0);
    std::map<std::string, std::string> texts;
    jsonTreeNode* frame = json_Node_Get(json_Node_Get(root, "SM2 Log"), frameName);
    for (uint32_t i = 0; frame != nullptr && i < json_Node_Size(frame); ++i)
    {
        jsonTreeNode* child = json_Node_At(frame, i);
        char* name = json_Node_Name(child);
        char* text = json_Node_As_String(child);
        texts[name] = text;
        json_Text_Free(name);
        json_Text_Free(text);
    }
    json_Node_Delete(root);
    return texts;
}

tessaly_parser::COlderAtaSm2Log* parse(const std::vector<uint8_t>& bytes)
{
    auto* log = new tessaly_parser::COlderAtaSm2Log(2, 0x1200, bytes.data(), bytes.size());
    EXPECT_EQ(log->parse_Log_Parts(), 0);
    return log;
}
} // namespace

TEST(QovHealthJson, SmallLogGolden)
{
    logValues log = qov_test::healthy_Log(3, 101);
    sm2_builder::attribute(log.attributes, 5).raw = 12;
    sm2_builder::attribute(log.attributes, 197).raw = 8;
    sm2_builder::frameValues& f = log.frames[1];
    f.saveFlag = 3;
    f.idleTime = 17;
    f.thirdTemperature = 457;
    f.secondTemperature = 183;
    f.msConfig = 0x1234;
    f.sectorSize = 4096;
    f.volts12 = 12034;
    f.volts5 = 4987;
    f.comResets = 9;
    f.heads[0].writeFaults = 5;
    f.heads[1].writeFaults = 6;
    f.heads[0].mrResistance = 770;
    f.heads[0].sectorsWritten = 1000;
    f.heads[1].sectorsWritten = 2000;
    f.heads[0].sectorsRead = 10;
    f.heads[1].sectorsRead = 20;
    f.heads[0].gListEntries = 4;
    const uint16_t reads[4] = {1, 2, 3, 0x8001};
    const uint16_t writes[4] = {5, 6, 7, 8};
    std::copy(std::begin(reads), std::end(reads), f.readTransferBins);
    std::copy(std::begin(writes), std::end(writes), f.writeTransferBins);
    frame_Attribute(log, 1, 9).raw = 100 | 1800000ULL << 32;
    frame_Attribute(log, 1, 191).raw = 7;
    frame_Attribute(log, 2, 191).raw = 4;
    frame_Attribute(log, 1, 184).raw = 700;
    frame_Attribute(log, 2, 184).raw = 100;
    frame_Attribute(log, 1, 12).raw = 30;
    frame_Attribute(log, 2, 12).raw = 25;
    frame_Attribute(log, 1, 199).raw = 2;
    const builtTree tree = build_Tree(log);
    EXPECT_EQ(tree.status, 0);
    EXPECT_EQ(tree.serial, "ZA1B2C3D");
    EXPECT_EQ(tree.text + "\n",
              qov_test::read_File(TESSALY_SOURCE_DIR "/tests/older_utility/health/golden/small_log_health.json"));
}

// The retired and pending counts of the log's SMART block (raw bytes 0-3):
// all ones is no count and is left out (the judgement then has none to
// judge); any other value is a count, given as a signed 32-bit number - one
// past that number as the largest it holds, so that it is still judged.
TEST(QovHealthJson, RawCountsOfAllOnesAreLeftOut)
{
    const struct
    {
        uint64_t raw;
        const char* text;   // null: not in the tree
    } rows[] = {
        {0xFFFFFFFF, nullptr},
        {0x00FFFFFFFFFFFFFF, nullptr},
        {0xFFFFFFFE, "2147483647"},
        {0x80000000, "2147483647"},
        {0x7FFFFFFF, "2147483647"},
        {0x7FFFFFFE, "2147483646"},
        {65001, "65001"},
        // The count is raw bytes 0-3, as the drive's own count is read:
        // bytes 4-5 are no part of it; bytes 0-3 of all ones are no count.
        {0x0000000100000005, "5"},
        {0x0000A50000000003, "3"},
        {0x0000AB12FFFFFFFF, nullptr},
        {0x0000FFFFFFFFFFFF, nullptr},
        {0x0000FFFF7FFFFFFE, "2147483646"},
        {0x00FF000000000005, "5"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.raw);
        logValues log = qov_test::healthy_Log(3, 101);
        sm2_builder::attribute(log.attributes, 5).raw = r.raw;
        sm2_builder::attribute(log.attributes, 197).raw = r.raw;
        const builtTree tree = build_Tree(log);
        for (const char* name : {"Retired Sectors Raw", "Pending Spare Raw"})
        {
            const std::string key = std::string("\"") + name + "\" : ";
            if (r.text == nullptr)
            {
                EXPECT_EQ(tree.text.find(key), std::string::npos) << name << "\n" << tree.text;
            }
            else
            {
                EXPECT_NE(tree.text.find(key + "\"" + r.text + "\""), std::string::npos) << name << "\n" << tree.text;
            }
        }
    }
}

TEST(QovHealthJson, FramesWithinADayOfTheSecondNewest)
{
    // Sorted positions 0-3; position 0 is never emitted.
    EXPECT_EQ(build_Tree(log_With_Hours({100, 90, 80, 70})).frameNames,
              (std::vector<std::string>{"Frame 1", "Frame 2", "Frame 3"}));
    // 30 hours below position 1: emitted, and the walk stops there.
    EXPECT_EQ(build_Tree(log_With_Hours({100, 90, 60, 50})).frameNames,
              (std::vector<std::string>{"Frame 1", "Frame 2"}));
    // Frames in any log order are sorted by their hours first.
    EXPECT_EQ(build_Tree(log_With_Hours({70, 100, 80, 90})).frameNames,
              (std::vector<std::string>{"Frame 1", "Frame 2", "Frame 3"}));
    // An hour apart: positions 1 to 25, the last one a whole day below position 1.
    EXPECT_EQ(build_Tree(qov_test::healthy_Log(30, 200)).frameNames.size(), 25U);
    // More than 25 frames inside the day: every one of them.
    std::vector<uint32_t> hours(30, 99);
    hours[0] = 100;
    EXPECT_EQ(build_Tree(log_With_Hours(hours)).frameNames.size(), 29U);
}

TEST(QovHealthJson, ShortAndForeignLogs)
{
    const builtTree one = build_Tree(qov_test::healthy_Log(1, 101));
    EXPECT_EQ(one.status, 5);
    EXPECT_EQ(one.text, "{\n\t\"Log Parameters\" : {\n\t\t\"Serial Number\" : \"ZA1B2C3D\",\n\t\t\"Frame Count\" : \"1\",\n"
                        "\t\t\"Firmware Revision\" : \"ZA0132433344\"\n\t}\n}");
    const builtTree sas = build_Tree(sm2_builder::healthy_SAS_Log(3, 101));
    EXPECT_EQ(sas.status, 4);
    EXPECT_EQ(sas.text, "{}");
}

TEST(QovOlderCounters, TwoFramesGiveTheLatestValueAsRate)
{
    logValues log = qov_test::healthy_Log(2, 101);
    frame_Attribute(log, 1, 184).raw = 9;
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> older(parse(bytes));
    int32_t rate = -1;
    int32_t latest = -1;
    EXPECT_TRUE(older->get_IOEDC_Counts(rate, 60, latest));
    EXPECT_EQ(rate, 9);
    EXPECT_EQ(latest, 9);
    double percentage = -1;
    EXPECT_FALSE(older->get_MRR_Change_Percentage(percentage, 60));
    // Without the attribute in frame 1 there is no count (and no older
    // frame to carry one from); a count a frame keeps for itself has no rate.
    logValues without = log;
    auto& attributes = without.frames[1].attributes;
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [](const sm2_builder::attributeValues& a) { return a.id == 184; }),
                     attributes.end());
    const std::vector<uint8_t> withoutBytes = sm2_builder::build_Log(without);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> withoutCount(parse(withoutBytes));
    EXPECT_FALSE(withoutCount->get_IOEDC_Counts(rate, 60, latest));
    EXPECT_FALSE(older->get_Running_Total_Counts(tessaly_parser::COUNTER_COM_RESETS, rate, 60, latest));
    // Frame 1's hours of all ones give no rate, though the rate is its count.
    logValues noHours = log;
    frame_Attribute(noHours, 1, 9).raw = 0xFFFFFFFF;
    const std::vector<uint8_t> noHoursBytes = sm2_builder::build_Log(noHours);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> unknownHours(parse(noHoursBytes));
    EXPECT_FALSE(unknownHours->get_IOEDC_Counts(rate, 60, latest));
}

// A frame's raw values of all ones are no readings: its power-on hours
// (attribute 9), its shock count's increase (191) and its lifetime writes
// and reads (241, 242) are empty texts, as values the frame does not hold,
// never the numbers the ones would make; the items after them keep their
// places. Hours of all ones in the second newest frame start no window: the
// frames of 100, 90, 80 and 70 hours with frame 1's hours all ones are
// emitted as with them (frames 1-3, the window from frame 2's 80 hours),
// where taking the ones as hours would end the walk at frame 2.
TEST(QovHealthJson, FrameValuesOfAllOnesAreEmptyTexts)
{
    constexpr uint64_t RAW_ALL_ONES = 0x00FFFFFFFFFFFFFF;
    logValues log = log_With_Hours({100, 90, 80, 70});
    frame_Attribute(log, 1, 9).raw = RAW_ALL_ONES;
    frame_Attribute(log, 1, 191).raw = 0xFFFFFFFF;
    frame_Attribute(log, 2, 191).raw = 4;
    frame_Attribute(log, 1, 241).raw = RAW_ALL_ONES;
    frame_Attribute(log, 1, 242).raw = RAW_ALL_ONES;
    const builtTree tree = build_Tree(log);
    EXPECT_EQ(tree.frameNames, (std::vector<std::string>{"Frame 1", "Frame 2", "Frame 3"}));
    const size_t first = tree.text.find("\"Frame 1\" : {");
    const size_t second = tree.text.find("\"Frame 2\" : {");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    const std::string frameOne = tree.text.substr(first, second - first);
    for (const char* item : {"\"POH\" : \"\",", "\"Shock Counter\" : \"\",", "\"Lifetime Writes from Host\" : \"\",",
                             "\"Lifetime Reads from Host\" : \"\","})
    {
        EXPECT_NE(frameOne.find(item), std::string::npos) << item << "\n" << frameOne;
    }
    for (const char* number : {"4294967295", "72057594037927935"})
    {
        EXPECT_EQ(frameOne.find(number), std::string::npos) << number << "\n" << frameOne;
    }
    EXPECT_NE(tree.text.find("\"POH\" : \"80.00\""), std::string::npos) << tree.text;

    // The next frame's count of all ones is stepped over: the increase is
    // taken against the frame after it (7 - 3), for attributes 12, 192 and
    // 199 at the frame's end as well, and the frame of all ones gives none.
    logValues next = log_With_Hours({100, 90, 80, 70});
    for (const uint8_t id : {uint8_t{191}, uint8_t{12}, uint8_t{192}, uint8_t{199}})
    {
        frame_Attribute(next, 1, id).raw = 7;
        frame_Attribute(next, 2, id).raw = 0xFFFFFFFF;
        frame_Attribute(next, 3, id).raw = 3;
    }
    for (const char* frameName : {"Frame 1", "Frame 2"})
    {
        SCOPED_TRACE(frameName);
        const std::map<std::string, std::string> texts = frame_Node_Texts(next, frameName);
        const std::string increase = std::string(frameName) == "Frame 1" ? "4" : "";
        for (const char* item :
             {"Shock Counter", "Drive Power Cycle Count", "Emergency Retract Count", "UDMA CRC Error Count"})
        {
            ASSERT_EQ(texts.count(item), 1U) << item;
            EXPECT_EQ(texts.at(item), increase) << item;
        }
    }
}

// A count of all ones in the raw value's low 32 bits is no count (and a
// two-frame log has no older frame to carry one from); one short of all ones
// is a count, and a count past the signed 32-bit number it is given as is
// given as the largest one.
TEST(QovOlderCounters, CountsOfAllOnesAreNoneCountsPastTheirNumberTheLargest)
{
    const struct
    {
        uint64_t raw;
        bool counted;
        int32_t rate;
    } rows[] = {
        {0xFFFFFFFF, false, -1},
        {0x00FFFFFFFFFFFFFF, false, -1},
        {0x0000AB12FFFFFFFF, false, -1},   // bytes 4-5 are no part of the count
        {0xFFFFFFFE, true, INT32_MAX},
        {0x80000000, true, INT32_MAX},
        {0x7FFFFFFF, true, INT32_MAX},
        {0x7FFFFFFE, true, INT32_MAX - 1},
        {0x1000000009, true, 9},   // the low 32 bits
        {0x0000FFFF00000009, true, 9},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.raw);
        logValues log = qov_test::healthy_Log(2, 101);
        frame_Attribute(log, 1, 184).raw = r.raw;
        const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
        std::unique_ptr<tessaly_parser::COlderAtaSm2Log> older(parse(bytes));
        int32_t rate = -1;
        int32_t latest = -1;
        EXPECT_EQ(older->get_IOEDC_Counts(rate, 60, latest), r.counted);
        EXPECT_EQ(rate, r.rate);
        EXPECT_EQ(latest, r.rate);
    }
}

// A count of all ones in a frame a rate or a latest change reads is
// stepped over: the rate is read between the newest and the oldest frame of
// frames 1 to d that hold a count, over the hours between them, and the
// latest change carries the count of the nearest older frame that holds one,
// so no change across it is lost and none is made up; with fewer than two
// holders in the window there is no rate (a count past frame d never
// enters). Hours of all ones in frame d (the hours the rate is over) leave
// the rate unknown - never frame 1's hours as the span. One short of all
// ones is a count (hours past frame 1's count as one hour). 20 frames,
// frame k at 101 - k hours; each counter grows by 10 an hour: frame k holds
// 10 x (20 - k).
TEST(QovOlderCounters, ACountOfAllOnesIsSteppedOverHoursOfAllOnesLeaveTheRateUnknown)
{
    constexpr uint8_t IDS[] = {184, 5, 197, 191, 199};
    using getter = bool (tessaly_parser::COlderAtaSm2Log::*)(int32_t&, uint32_t, int32_t&) const;
    constexpr getter GETTERS[] = {
        &tessaly_parser::COlderAtaSm2Log::get_IOEDC_Counts, &tessaly_parser::COlderAtaSm2Log::get_Retired_Sector_Counts,
        &tessaly_parser::COlderAtaSm2Log::get_Pending_Spare_Counts, &tessaly_parser::COlderAtaSm2Log::get_Shock_Counts,
        &tessaly_parser::COlderAtaSm2Log::get_CRC_Error_Counts};
    logValues log = qov_test::healthy_Log(20, 101);
    for (size_t k = 0; k < 20; ++k)
    {
        for (const uint8_t id : IDS)
        {
            frame_Attribute(log, k, id).raw = 10 * (20 - k);
        }
    }
    struct result
    {
        bool counted;
        int32_t rate;
        int32_t latest;
    };
    const auto counts_Of = [](const logValues& values, getter get) {
        const std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
        std::unique_ptr<tessaly_parser::COlderAtaSm2Log> older(parse(bytes));
        result r{false, -1, -1};
        r.counted = (older.get()->*get)(r.rate, 12, r.latest);
        return r;
    };
    constexpr uint64_t ONES = 0xFFFFFFFF;
    using frameRaw = std::pair<size_t, uint64_t>;
    const struct
    {
        const char* what;
        std::vector<frameRaw> counts; // the counter's raw value in frames
        std::vector<frameRaw> hours;  // attribute 9's
        result expected;
    } rows[] = {
        // Frame d = 12, hours 100 - 89 = 11: (190 - 80) / 11; latest 190 - 180.
        {"every frame counted", {}, {}, {true, 10, 10}},
        {"frame 2 carries frame 3's 170: 190 - 170", {{2, ONES}}, {}, {true, 10, 20}},
        {"a count in frame 2: 190 - 185", {{2, 185}}, {}, {true, 10, 5}},
        {"frame 1 carries frame 2's 180, no change; (180 - 80) / (99 - 89)", {{1, ONES}}, {}, {true, 10, 0}},
        {"frames 12 and 13 all ones: (190 - 90) / (100 - 90)", {{12, ONES}, {13, ONES}}, {}, {true, 10, 10}},
        {"no frame from 12 on holds a count: (190 - 90) / (100 - 90)",
         {{12, ONES}, {13, ONES}, {14, ONES}, {15, ONES}, {16, ONES}, {17, ONES}, {18, ONES}, {19, ONES}},
         {},
         {true, 10, 10}},
        {"frames 2-12 all ones: frame 1 alone in the window",
         {{2, ONES}, {3, ONES}, {4, ONES}, {5, ONES}, {6, ONES}, {7, ONES}, {8, ONES}, {9, ONES}, {10, ONES},
          {11, ONES}, {12, ONES}},
         {},
         {false, -1, -1}},
        {"hours of all ones in frame 12", {}, {{12, ONES}}, {false, -1, -1}},
        // Past frame 1's hours: one hour, (190 - 80) / 1.
        {"hours one short of all ones in frame 12", {}, {{12, ONES - 1}}, {true, 110, 10}},
    };
    for (size_t i = 0; i < std::size(IDS); ++i)
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::to_string(IDS[i]) + ": " + row.what);
            logValues changed = log;
            for (const auto& [frame, raw] : row.counts)
            {
                frame_Attribute(changed, frame, IDS[i]).raw = raw;
            }
            for (const auto& [frame, raw] : row.hours)
            {
                frame_Attribute(changed, frame, 9).raw = raw;
            }
            const result r = counts_Of(changed, GETTERS[i]);
            EXPECT_EQ(r.counted, row.expected.counted);
            EXPECT_EQ(r.rate, row.expected.rate);
            EXPECT_EQ(r.latest, row.expected.latest);
        }
    }
    // The write faults and host resets over the same hours. A frame that
    // holds no count leaves its hours to the next frame unread: its hours
    // of all ones leave the share unknown, where a frame that holds one
    // needs none of its own.
    for (const getter get : {&tessaly_parser::COlderAtaSm2Log::get_Write_Fault_Counts,
                             &tessaly_parser::COlderAtaSm2Log::get_Host_Reset_Counts})
    {
        logValues hours = log;
        frame_Attribute(hours, 12, 9).raw = 0xFFFFFFFF;
        EXPECT_FALSE(counts_Of(hours, get).counted);
        frame_Attribute(hours, 12, 9).raw = 0xFFFFFFFE;
        EXPECT_TRUE(counts_Of(hours, get).counted);
        logValues unreadHours = log;
        frame_Attribute(unreadHours, 5, 9).raw = 0xFFFFFFFF;
        EXPECT_TRUE(counts_Of(unreadHours, get).counted);
        unreadHours.frames[5].heads[0].writeFaults = 0xFFFF;
        unreadHours.frames[5].comResets = 0xFFFF;
        EXPECT_FALSE(counts_Of(unreadHours, get).counted);
    }
}

TEST(QovOlderCounters, CountsOverAWindowOfFrames)
{
    // 20 frames, frame k at 101 - k hours; 184 grows by 10 an hour.
    logValues log = qov_test::healthy_Log(20, 101);
    for (size_t k = 0; k < 20; ++k)
    {
        frame_Attribute(log, k, 184).raw = 10 * (20 - k);
    }
    // Frame 19's MRR is out of range: the reference is frame 18.
    log.frames[19].heads[1].mrResistance = 1001;
    log.frames[1].heads[1].mrResistance = 560;
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> older(parse(bytes));
    int32_t rate = 0;
    int32_t latest = 0;
    // n = 12: frame d = 12, hours = 100 - 89 = 11; (190 - 80) / 11 = 10.
    ASSERT_TRUE(older->get_IOEDC_Counts(rate, 12, latest));
    EXPECT_EQ(rate, 10);
    EXPECT_EQ(latest, 10);
    // A count past the signed 32 bits the results are given as is a count:
    // in frame 1, (80000000h - 80) / 11 and 80000000h - 180; in frame d = 12,
    // a far count above frame 1's is no rise (0) and the latest change stays.
    const struct
    {
        size_t frame;
        int32_t rate;
        int32_t latest;
    } wideRows[] = {{1, 195225778, 2147483468}, {12, 0, 10}};
    for (const auto& r : wideRows)
    {
        SCOPED_TRACE(r.frame);
        logValues wide = log;
        frame_Attribute(wide, r.frame, 184).raw = 0x80000000;
        const std::vector<uint8_t> wideBytes = sm2_builder::build_Log(wide);
        std::unique_ptr<tessaly_parser::COlderAtaSm2Log> widened(parse(wideBytes));
        int32_t wideRate = 0;
        int32_t wideLatest = 0;
        ASSERT_TRUE(widened->get_IOEDC_Counts(wideRate, 12, wideLatest));
        EXPECT_EQ(wideRate, r.rate);
        EXPECT_EQ(wideLatest, r.latest);
    }
    // n = 60 reaches past the log: frame d = 19, hours = frame 1's 100; (190 - 10) / 100.
    ASSERT_TRUE(older->get_IOEDC_Counts(rate, 60, latest));
    EXPECT_EQ(rate, 1);
    double percentage = 0;
    ASSERT_TRUE(older->get_MRR_Change_Percentage(percentage, 60));
    EXPECT_DOUBLE_EQ(percentage, 20.0);
    // Equal hours in frame 1 and frame d count as one hour: (190 - 80) / 1.
    logValues flat = log;
    frame_Attribute(flat, 12, 9).raw = 100;
    const std::vector<uint8_t> flatBytes = sm2_builder::build_Log(flat);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> sameHours(parse(flatBytes));
    ASSERT_TRUE(sameHours->get_IOEDC_Counts(rate, 12, latest));
    EXPECT_EQ(rate, 110);
    // A rate past the signed 32 bits is the largest: (FFFFFFFEh - 80) / 1.
    frame_Attribute(flat, 1, 184).raw = 0xFFFFFFFE;
    const std::vector<uint8_t> steepBytes = sm2_builder::build_Log(flat);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> steep(parse(steepBytes));
    ASSERT_TRUE(steep->get_IOEDC_Counts(rate, 12, latest));
    EXPECT_EQ(rate, INT32_MAX);
    // MRR words from 50 to 1000 are usable: the reference frame is the last
    // frame whose every head lies in that range.
    struct mrrRow
    {
        uint16_t frame19Head1;
        double percentage; // of frame 1's head 1 (560) against the reference
    };
    for (const mrrRow& r : {mrrRow{1000, 44.0}, mrrRow{1001, 20.0}, mrrRow{50, 1020.0}, mrrRow{49, 20.0}})
    {
        logValues mrr = log;
        mrr.frames[19].heads[1].mrResistance = r.frame19Head1;
        const std::vector<uint8_t> mrrBytes = sm2_builder::build_Log(mrr);
        std::unique_ptr<tessaly_parser::COlderAtaSm2Log> reference(parse(mrrBytes));
        ASSERT_TRUE(reference->get_MRR_Change_Percentage(percentage, 60)) << r.frame19Head1;
        EXPECT_DOUBLE_EQ(percentage, r.percentage) << r.frame19Head1;
    }
    // No frame from 2 on with every head usable: no reference, no percentage.
    logValues unusable = log;
    for (size_t k = 2; k < unusable.frames.size(); ++k)
    {
        unusable.frames[k].heads[1].mrResistance = 1001;
    }
    const std::vector<uint8_t> unusableBytes = sm2_builder::build_Log(unusable);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> noReference(parse(unusableBytes));
    EXPECT_FALSE(noReference->get_MRR_Change_Percentage(percentage, 60));
    // Frame 1 with the no-reading marker DEADh ends the walk as well.
    logValues marked = log;
    marked.frames[1].heads[0].mrResistance = 0xDEAD;
    const std::vector<uint8_t> markedBytes = sm2_builder::build_Log(marked);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> deadMarker(parse(markedBytes));
    EXPECT_FALSE(deadMarker->get_MRR_Change_Percentage(percentage, 60));
    // A head of frame 1 without a reading ends the walk.
    log.frames[1].heads[0].mrResistance = 0;
    const std::vector<uint8_t> dead = sm2_builder::build_Log(log);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> noReading(parse(dead));
    EXPECT_FALSE(noReading->get_MRR_Change_Percentage(percentage, 60));
    int32_t average = -1;
    EXPECT_TRUE(noReading->get_Average_Max_Temperature(average, 0));
    EXPECT_EQ(average, 0);
}

// "Avg MaxTemperature" averages frames 1 to 12: a hotter frame 12 counts,
// frame 13 does not. (11 x 60 + 72) / 12 = 61.
TEST(QovHealthJson, AverageMaximumTemperatureOverTwelveFrames)
{
    for (const auto& [hotFrame, average] : {std::pair<size_t, const char*>{12, "61"}, {13, "60"}})
    {
        logValues log = qov_test::healthy_Log(15, 101);
        for (auto& frame : log.frames)
        {
            frame.thirdTemperature = 600;
        }
        log.frames[hotFrame].thirdTemperature = 720;
        const builtTree tree = build_Tree(log);
        EXPECT_NE(tree.text.find(std::string("\"Avg MaxTemperature\" : \"") + average + "\""), std::string::npos)
            << hotFrame << "\n" << tree.text;
    }
}

// The rates of "Qov Parameters" run over 60 frames: frame 1 against frame
// 60 of a 62-frame log (hours 100 - 41 = 59): 590 / 59 = 10; frame 59 holds
// what frame 1 holds, so a window one frame shorter gives no rate.
TEST(QovHealthJson, RatesRunOverSixtyFrames)
{
    logValues log = qov_test::healthy_Log(62, 101);
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        frame_Attribute(log, k, 184).raw = k <= 59 ? 590 : 0;
    }
    frame_Attribute(log, 2, 184).raw = 0;
    const builtTree tree = build_Tree(log);
    EXPECT_NE(tree.text.find("\"IOEDC\" : \"10\""), std::string::npos) << tree.text;
    EXPECT_NE(tree.text.find("\"Latest IOEDC\" : \"590\""), std::string::npos) << tree.text;
}

TEST(QovHealthJson, BinNamesOfVersion1300)
{
    logValues log = qov_test::healthy_Log(3, 101);
    for (auto& frame : log.frames)
    {
        frame.version = 0x1300;
    }
    const builtTree tree = build_Tree(log);
    ASSERT_EQ(tree.status, 0) << tree.text;
    EXPECT_NE(tree.text.find("\"Frame Version\" : \"0x1300\""), std::string::npos);
    for (const char* name : {"\"Read Transfer Length Bin 512KB\" : 0", "\"Read Transfer Length Bin 2MB\" : 0",
                             "\"Write Transfer Length Bin 2mB\" : 0"})
    {
        EXPECT_NE(tree.text.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(tree.text.find("Bin 4KB"), std::string::npos);
}

// The parse leaves a regular frame's MRR word in the drive's byte order and
// a 1280h summary frame's in host order: each is read in its own order, so
// 700 against 700 is no change, whichever of the two frames is a summary.
TEST(QovOlderCounters, MrrOfSummaryFramesReadInTheOrderTheParseLeftIt)
{
    const struct
    {
        const char* what;
        uint16_t frame1Version;
        uint16_t frame1Mrr; // head 0 of frame 1
        uint16_t referenceVersion;
        double percentage;
    } rows[] = {
        {"regular frames, 700 against 700", 0x1200, 700, 0x1200, 0.0},
        {"1280h frame 1, 700 against 700", 0x1280, 700, 0x1200, 0.0},
        {"1280h frame 1, 875 against 700", 0x1280, 875, 0x1200, 25.0},
        {"1280h frame 1, 876 against 700", 0x1280, 876, 0x1200, 176.0 / 700.0 * 100.0},
        {"1280h reference frame, 875 against 700", 0x1200, 875, 0x1280, 25.0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues log = qov_test::healthy_Log(10, 101);
        log.frames[1].version = r.frame1Version;
        log.frames[1].heads[0].mrResistance = r.frame1Mrr;
        log.frames[9].version = r.referenceVersion;
        const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
        std::unique_ptr<tessaly_parser::COlderAtaSm2Log> older(parse(bytes));
        ASSERT_EQ(older->get_Frame_Count(), 10U);
        double percentage = -1;
        ASSERT_TRUE(older->get_MRR_Change_Percentage(percentage, 60));
        EXPECT_DOUBLE_EQ(percentage, r.percentage);
    }
    // A 1380h frame 1 holds no MRR: frame 2 is the newest reading, and the
    // reference lies below it - none when frames 3 to 9 are out of range.
    logValues log = qov_test::healthy_Log(10, 101);
    sm2_builder::set_Frame_Version(log.frames[1], 0x1380);
    log.frames[2].heads[0].mrResistance = 875;
    std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    double percentage = -1;
    ASSERT_TRUE(std::unique_ptr<tessaly_parser::COlderAtaSm2Log>(parse(bytes))->get_MRR_Change_Percentage(percentage, 60));
    EXPECT_DOUBLE_EQ(percentage, 25.0);
    for (size_t k = 3; k < log.frames.size(); ++k)
    {
        log.frames[k].heads[1].mrResistance = 1001;
    }
    bytes = sm2_builder::build_Log(log);
    EXPECT_FALSE(std::unique_ptr<tessaly_parser::COlderAtaSm2Log>(parse(bytes))->get_MRR_Change_Percentage(percentage, 60));
}

// Frame temperatures are signed tenths of a degree: FFCEh is -5.0, FFFFh -0.1.
TEST(QovHealthJson, FrameTemperaturesAreSignedTenths)
{
    const struct
    {
        int16_t tenths;
        const char* text;
    } rows[] = {{-50, "-5.0"}, {-1, "-0.1"}, {0, "0.0"}, {9, "0.9"}, {457, "45.7"}, {-32768, "-3276.8"}};
    for (const auto& r : rows)
    {
        logValues log = qov_test::healthy_Log(3, 101);
        log.frames[1].thirdTemperature = r.tenths;
        log.frames[1].secondTemperature = r.tenths;
        const builtTree tree = build_Tree(log);
        ASSERT_EQ(tree.status, 0);
        EXPECT_NE(tree.text.find(std::string("\"Maximum Temperature\" : \"") + r.text + "\""), std::string::npos)
            << r.tenths << "\n" << tree.text;
        EXPECT_NE(tree.text.find(std::string("\"Minimum Temperature\" : \"") + r.text + "\""), std::string::npos)
            << r.tenths << "\n" << tree.text;
    }
}


// A frame node gives an empty text for a value its frame does not hold (in
// its place, so the children after it keep their positions), and a summary
// frame's own values where its layout places them.
TEST(QovHealthJson, FrameNodesLeaveWhatTheFrameDoesNotHoldEmpty)
{
    const struct
    {
        uint16_t version;
        size_t logFrame;
        const char* node;
        std::map<std::string, std::string> texts;
    } rows[] = {
        {0x1200, 1, "Frame 1",
         {{"Maximum Temperature", "-5.0"}, {"Minimum Temperature", "-0.1"}, {"Vibrations", "11"},
          {"12 volts", "12.034"}, {"5 volts", "4.987"}, {"Host Reset", "9"}, {"Cum GList", "4"}}},
        {0x1380, 1, "Frame 1",
         {{"Maximum Temperature", "-5.0"}, {"Minimum Temperature", "-0.1"}, {"Vibrations", ""},
          {"12 volts", "12.034"}, {"5 volts", "4.987"}, {"Host Reset", "9"}, {"Cum GList", ""}}},
        {0x1280, 1, "Frame 1",
         {{"Maximum Temperature", ""}, {"Minimum Temperature", ""}, {"Vibrations", "11"}, {"12 volts", ""},
          {"5 volts", ""}, {"Host Reset", "9"}, {"Cum GList", ""}}},
        // A 1180h frame holds nothing, its hours neither: it sorts last.
        {0x1180, 1, "Frame 2",
         {{"Maximum Temperature", ""}, {"Minimum Temperature", ""}, {"Vibrations", ""}, {"12 volts", ""},
          {"5 volts", ""}, {"Host Reset", ""}, {"Cum GList", ""}}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.version);
        logValues log = qov_test::healthy_Log(3, 101);
        sm2_builder::frameValues& f = log.frames[r.logFrame];
        f.thirdTemperature = -50;
        f.secondTemperature = -1;
        f.volts12 = 12034;
        f.volts5 = 4987;
        f.comResets = 9;
        f.heads[0].writeFaults = 5;
        f.heads[1].writeFaults = 6;
        f.heads[0].gListEntries = 4;
        sm2_builder::set_Frame_Version(f, r.version);
        const std::map<std::string, std::string> texts = frame_Node_Texts(log, r.node);
        for (const auto& [name, text] : r.texts)
        {
            ASSERT_EQ(texts.count(name), 1U) << name;
            EXPECT_EQ(texts.at(name), text) << name;
        }
    }
}

// The older counters read each value from the frames that hold it. Frame k
// (1-9) holds 101 - k hours, attribute 184 at 100 x (10 - k), 1000 write
// faults on each of its two heads, 100 host resets and a maximum temperature
// of 40 + k degrees. A running total's rate is read between the newest and
// the oldest frame of the window that hold it, and its latest change
// carries the count of the nearest older frame that holds one (none where
// frame 1 holds none); the hours of a frame without an attribute table are
// those of the next frame that has one (of the frame before it at the log's
// end). A frame is left out of the average temperature, and adds nothing to
// the sums of write faults and host resets (its hour to the next frame is
// unread), when it does not hold them.
TEST(QovOlderCounters, ValuesComeFromTheFramesThatHoldThem)
{
    const struct
    {
        const char* what;
        uint16_t version;
        size_t position;
        bool ioedcCounted;
        int32_t ioedcRate, ioedcLatest, writeFaults, latestWriteFaults, hostResets, latestHostResets, averageTemperature,
            latestTemperature;
    } rows[] = {
        // 800 / 100 hours; 900 - 800; 18000 / 100; 900 / 100; 405 / 9.
        {"regular frames", 0x1200, 1, true, 8, 100, 180, 2000, 9, 100, 45, 41},
        // No temperatures: (42 + ... + 49) / 8.
        {"1280h frame 1", 0x1280, 1, true, 8, 100, 180, 2000, 9, 100, 45, 42},
        // No write faults: 16000 over 100 hours in the share of the 8 from
        // frame 1 to frame 9 the others cover, 16000 x 8 / 700; none in frame 1.
        {"1380h frame 1", 0x1380, 1, true, 8, 100, 182, 0, 9, 100, 45, 41},
        // Nothing, the hours neither: (800 - 100) / 99, frame 1 carries 800;
        // 16000 / 99; 800 / 99.
        {"1180h frame 1", 0x1180, 1, true, 7, 0, 161, 0, 8, 0, 45, 42},
        // Frame 2 carries frame 3's 700: 900 - 700; 16000 / 100; (405 - 42) / 8.
        {"1180h frame 2", 0x1180, 2, true, 8, 200, 160, 2000, 8, 100, 45, 41},
        // The log ends at frame 8: (900 - 200) / 100; (405 - 49) / 8.
        {"1180h frame 9", 0x1180, 9, true, 7, 100, 160, 2000, 8, 100, 44, 41},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues log = qov_test::healthy_Log(10, 101);
        for (size_t k = 1; k < log.frames.size(); ++k)
        {
            sm2_builder::frameValues& f = log.frames[k];
            frame_Attribute(log, k, 184).raw = 100 * (10 - k);
            f.heads[0].writeFaults = f.heads[1].writeFaults = 1000;
            f.comResets = 100;
            f.thirdTemperature = static_cast<int16_t>(400 + 10 * k);
        }
        sm2_builder::set_Frame_Version(log.frames[r.position], r.version);
        const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
        std::unique_ptr<tessaly_parser::COlderAtaSm2Log> older(parse(bytes));
        int32_t a = -1;
        int32_t b = -1;
        EXPECT_EQ(older->get_IOEDC_Counts(a, 60, b), r.ioedcCounted);
        EXPECT_EQ(a, r.ioedcRate);
        EXPECT_EQ(b, r.ioedcLatest);
        ASSERT_TRUE(older->get_Write_Fault_Counts(a, 12, b));
        EXPECT_EQ(a, r.writeFaults);
        EXPECT_EQ(b, r.latestWriteFaults);
        ASSERT_TRUE(older->get_Host_Reset_Counts(a, 12, b));
        EXPECT_EQ(a, r.hostResets);
        EXPECT_EQ(b, r.latestHostResets);
        ASSERT_TRUE(older->get_Average_Max_Temperature(a, 12));
        EXPECT_EQ(a, r.averageTemperature);
        ASSERT_TRUE(older->get_Latest_Max_Temperature(a));
        EXPECT_EQ(a, r.latestTemperature);
    }
    // A window of 5 frames whose frame 5 is a 1180h frame is read to frame
    // 4, its oldest frame that holds a count: (900 - 600) / (100 - 97
    // hours), as frame 5 gives (900 - 500) / (100 - 96).
    for (const uint16_t version : {0x1200, 0x1180})
    {
        logValues log = qov_test::healthy_Log(10, 101);
        for (size_t k = 1; k < log.frames.size(); ++k)
        {
            frame_Attribute(log, k, 184).raw = 100 * (10 - k);
        }
        log.frames[5].version = version;
        const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
        int32_t rate = -1;
        int32_t latest = -1;
        ASSERT_TRUE(std::unique_ptr<tessaly_parser::COlderAtaSm2Log>(parse(bytes))->get_IOEDC_Counts(rate, 5, latest));
        EXPECT_EQ(rate, 100) << version;
        EXPECT_EQ(latest, 100) << version;
    }
}

// A value no frame holds gives no result: a log of 1180h frames after its
// first frame has no temperatures, MRR, write faults or counters.
TEST(QovOlderCounters, AValueNoFrameHoldsGivesNoResult)
{
    logValues log = qov_test::healthy_Log(5, 101);
    for (size_t k = 1; k < log.frames.size(); ++k)
    {
        log.frames[k].version = 0x1180;
    }
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> older(parse(bytes));
    ASSERT_EQ(older->get_Frame_Count(), 5U);
    int32_t a = 0;
    int32_t b = 0;
    double percentage = 0;
    EXPECT_FALSE(older->get_Average_Max_Temperature(a, 12));
    EXPECT_FALSE(older->get_Latest_Max_Temperature(a));
    EXPECT_FALSE(older->get_MRR_Change_Percentage(percentage, 60));
    EXPECT_FALSE(older->get_Write_Fault_Counts(a, 12, b));
    EXPECT_FALSE(older->get_Host_Reset_Counts(a, 12, b));
    EXPECT_FALSE(older->get_IOEDC_Counts(a, 60, b));
    // No frame to average over is an average of 0.
    EXPECT_TRUE(older->get_Average_Max_Temperature(a, 0));
    EXPECT_EQ(a, 0);

    // Write faults summed over frames 1-12, all 1380h frames that hold none,
    // are no reading, though frame 13 holds 2000 (no 0, and no latest taken
    // from past the sum); the host resets those frames hold stay.
    logValues later = qov_test::healthy_Log(15, 101);
    for (size_t k = 1; k < later.frames.size(); ++k)
    {
        later.frames[k].heads[0].writeFaults = later.frames[k].heads[1].writeFaults = 1000;
        later.frames[k].comResets = 100;
        if (k <= 12)
        {
            sm2_builder::set_Frame_Version(later.frames[k], 0x1380);
        }
    }
    const std::vector<uint8_t> laterBytes = sm2_builder::build_Log(later);
    std::unique_ptr<tessaly_parser::COlderAtaSm2Log> past(parse(laterBytes));
    EXPECT_FALSE(past->get_Write_Fault_Counts(a, 12, b));
    // 12 x 100 over the 11 hours from frame 1 (100) to frame 12 (89): 109;
    // latest 100.
    ASSERT_TRUE(past->get_Host_Reset_Counts(a, 12, b));
    EXPECT_EQ(a, 109);
    EXPECT_EQ(b, 100);
}

// An attribute's increase is taken against the next frame that holds
// attributes: none after a frame followed only by a 1180h frame (0, not the
// whole raw value). A count that went down is no increase: 0, never the
// 32-bit difference wrapped (7 against 9 is not 4294967294).
TEST(QovHealthJson, IncreasesAgainstTheNextFrameThatHoldsAttributes)
{
    const struct
    {
        uint16_t version;
        uint64_t next;
        const char* increase;
    } rows[] = {{0x1200, 4, "3"}, {0x1180, 4, "0"}, {0x1200, 7, "0"}, {0x1200, 9, "0"}, {0x1200, 6, "1"}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.next);
        logValues log = qov_test::healthy_Log(3, 101);
        frame_Attribute(log, 1, 191).raw = 7;
        frame_Attribute(log, 2, 191).raw = r.next;
        log.frames[2].version = r.version;
        EXPECT_EQ(frame_Node_Texts(log, "Frame 1").at("Shock Counter"), r.increase) << r.version;
    }
}

// "Qov Parameters" leaves out a value no frame holds: with 1280h frames from
// frame 1 on there is no maximum temperature to average or to call the
// latest, while the values those frames hold stay.
TEST(QovHealthJson, QovParametersLeaveOutWhatNoFrameHolds)
{
    logValues log = qov_test::healthy_Log(5, 101);
    for (size_t k = 1; k < log.frames.size(); ++k)
    {
        sm2_builder::set_Frame_Version(log.frames[k], 0x1280);
    }
    const builtTree tree = build_Tree(log);
    ASSERT_EQ(tree.status, 0) << tree.text;
    EXPECT_EQ(tree.text.find("MaxTemperature"), std::string::npos) << tree.text;
    for (const char* held : {"\"IOEDC\" : \"0\"", "\"MRR Change Percentage\" : \"0.00\"", "\"Write Faults\" : \"0\"",
                             "\"Host Reset\" : \"0\""})
    {
        EXPECT_NE(tree.text.find(held), std::string::npos) << held << "\n" << tree.text;
    }
}
