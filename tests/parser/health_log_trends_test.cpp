// Trend statistics of the health log over its frames, each at its threshold
// and one step past it, on logs from the SM2 builder.
#include <gtest/gtest.h>

#include <vector>

#include "health_log.h"
#include "sm2_builder.h"
#include "sm2_health_scenarios.h"
#include "sm2_log_classes.h"

using namespace tessaly_parser;
using sm2_builder::logValues;

namespace
{
constexpr size_t FRAME_AREA = 1024;
constexpr size_t FRAME_SIZE = 8192;
constexpr size_t HEAD_TABLE = 1664; // 8 KB frames
constexpr size_t HEAD_LENGTH = 272;

// A parsed health log over the log's frames.
struct parsedLog
{
    std::vector<uint8_t> bytes;
    CHealthLog health{2, 0, logBufferView{}};

    explicit parsedLog(const logValues& values, void (*patch)(std::vector<uint8_t>&) = nullptr)
        : bytes(sm2_builder::build_Log(values))
    {
        if (patch)
        {
            patch(bytes);
        }
        EXPECT_EQ(health.parse_Frames(bytes.data() + FRAME_AREA, bytes.size() - FRAME_AREA), STATUS_SUCCESS);
    }
};

uint8_t& head_Byte(std::vector<uint8_t>& log, size_t frame, size_t head, size_t offset)
{
    return log[FRAME_AREA + frame * FRAME_SIZE + HEAD_TABLE + head * HEAD_LENGTH + offset];
}

// Current value of the attribute entry at position 9 of each frame.
void set_Drop_Attribute(logValues& log, const std::vector<uint8_t>& nominal)
{
    for (size_t k = 0; k < nominal.size(); ++k)
    {
        log.frames[k].attributes.at(9).current = nominal[k];
    }
}
} // namespace

TEST(HealthLogTrends, AverageMaxTemperatureOfWholeDegrees)
{
    logValues values = sm2_builder::healthy_SATA_Log(3, 100);
    const int16_t tenths[] = {405, 399, -25}; // 40, 39 and -2 whole degrees
    for (size_t k = 0; k < 3; ++k)
    {
        values.frames[k].thirdTemperature = tenths[k];
    }
    parsedLog log(values);
    struct row
    {
        uint32_t count;
        int average;
    };
    for (const row r : {row{0, 0}, row{1, 40}, row{2, 39}, row{3, 25}, row{100, 25}})
    {
        int average = -1;
        EXPECT_EQ(log.health.get_Average_Max_Temperature(average, r.count), 1);
        EXPECT_EQ(average, r.average) << r.count;
    }
    // Below zero the average stays below zero.
    values.frames[0].thirdTemperature = -105;
    values.frames[1].thirdTemperature = -95;
    parsedLog cold(values);
    int average = 0;
    cold.health.get_Average_Max_Temperature(average, 2);
    EXPECT_EQ(average, -9);
}

// Summary frames in the trends: the average maximum temperature is over the
// frames that hold one (a 1380h frame its own, a 1280h frame none); the MR
// head resistance of a 1280h frame is read as the parse left it, so 700 in
// a 1280h frame 1 against 700 in a regular frame is no change and 630 is
// 10 %; a 1380h frame 1, which holds none, gives way to frame 2.
TEST(HealthLogTrends, SummaryFramesCountWithWhatTheyHold)
{
    using sm2_builder::set_Frame_Version;
    logValues values = sm2_builder::healthy_SATA_Log(4, 100); // 40.0 C, MR 700 on both heads
    set_Frame_Version(values.frames[1], 0x1280);
    values.frames[1].thirdTemperature = 800;
    set_Frame_Version(values.frames[2], 0x1380);
    values.frames[2].maximumTemperature = 520;
    parsedLog temperatures(values);
    int average = -1;
    EXPECT_EQ(temperatures.health.get_Average_Max_Temperature(average, 3), 1);
    EXPECT_EQ(average, 46); // (40 + 52) / 2
    EXPECT_EQ(temperatures.health.get_Average_Max_Temperature(average, 2), 1);
    EXPECT_EQ(average, 40);

    const struct
    {
        const char* what;
        uint16_t frame1Version;
        uint16_t frame3Head0;
        bool ok;
        float percent;
    } rows[] = {
        {"1280h frame 1, no change", 0x1280, 700, true, 0.0F},
        {"1280h frame 1, 10 %", 0x1280, 630, true, 10.0F},
        {"regular frame 1, 10 %", 0x1200, 630, true, 10.0F},
        // Frame 2 (700) is the reference, frame 3 the frame compared.
        {"1380h frame 1, 10 % from frame 2", 0x1380, 630, true, 10.0F},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues mr = sm2_builder::healthy_SATA_Log(4, 100);
        set_Frame_Version(mr.frames[1], r.frame1Version);
        mr.frames[3].heads[0].mrResistance = r.frame3Head0;
        parsedLog log(mr);
        float percent = -1.0F;
        EXPECT_EQ(log.health.get_MR_Head_Resistance_Change_Percentage(percent, 10), r.ok);
        EXPECT_FLOAT_EQ(percent, r.percent);
    }
    // A 1380h frame at the bound holds no resistances: the frame before it is
    // the one compared.
    logValues bound = sm2_builder::healthy_SATA_Log(5, 100);
    set_Frame_Version(bound.frames[4], 0x1380);
    bound.frames[3].heads[1].mrResistance = 560; // 20 % below frame 1
    parsedLog atBound(bound);
    EXPECT_EQ(atBound.health.find_Last_Frame_With_All_MR_Heads(4), 3);
    float percent = -1.0F;
    EXPECT_TRUE(atBound.health.get_MR_Head_Resistance_Change_Percentage(percent, 4));
    EXPECT_FLOAT_EQ(percent, 20.0F);
    // Frames 1 and 2 summaries: frame 3 is the reference, and no frame behind
    // it up to the bound 3 is left to compare.
    set_Frame_Version(bound.frames[1], 0x1380);
    set_Frame_Version(bound.frames[2], 0x1380);
    parsedLog late(bound);
    percent = -1.0F;
    EXPECT_FALSE(late.health.get_MR_Head_Resistance_Change_Percentage(percent, 3));
    EXPECT_EQ(percent, 0.0F);
}

TEST(HealthLogTrends, AttributeDropAndChangeRate)
{
    logValues values = sm2_builder::healthy_SATA_Log(4, 100);
    set_Drop_Attribute(values, {90, 100, 98, 97});
    parsedLog log(values);
    uint32_t drop = 0;
    EXPECT_TRUE(log.health.get_Attribute_Current_Drop(drop, 3));
    EXPECT_EQ(drop, 3U);
    EXPECT_TRUE(log.health.get_Attribute_Current_Drop(drop, 1));
    EXPECT_EQ(drop, 0U);
    drop = 77;
    EXPECT_FALSE(log.health.get_Attribute_Current_Drop(drop, 4)); // the frame count
    EXPECT_EQ(drop, 77U);

    int rate = -1;
    EXPECT_TRUE(log.health.get_Attribute_Change_Rate(193, rate, 3)); // one frame read twice
    EXPECT_EQ(rate, 0);
    rate = -1;
    EXPECT_FALSE(log.health.get_Attribute_Change_Rate(200, rate, 3)); // not in the frame
    EXPECT_EQ(rate, 0);
    rate = -1;
    EXPECT_FALSE(log.health.get_Attribute_Change_Rate(193, rate, 4));
    EXPECT_EQ(rate, -1);

    parsedLog single(sm2_builder::healthy_SATA_Log(1, 100));
    EXPECT_FALSE(single.health.get_Attribute_Current_Drop(drop, 0));
    // Two frames are enough.
    parsedLog two(sm2_builder::healthy_SATA_Log(2, 100));
    EXPECT_TRUE(two.health.get_Attribute_Current_Drop(drop, 1));
    EXPECT_EQ(drop, 0U);
}

TEST(HealthLogTrends, ACFFPeaksAboveHalfTheFirstDifference)
{
    // Head 0 sine: 9, 10, 4, -20 (base |10 - 4| / 2 = 3); head 1: 0, 1, 9, 2
    // (base 4: its small values must not lower the peak). Cosine: 0, 0, 0, 7.
    auto patch = [](std::vector<uint8_t>& log) {
        const int8_t sine[2][4] = {{9, 10, 4, -20}, {0, 1, 9, 2}};
        for (size_t frame = 0; frame < 4; ++frame)
        {
            for (size_t head = 0; head < 2; ++head)
            {
                head_Byte(log, frame, head, 46) = static_cast<uint8_t>(sine[head][frame]);
            }
        }
        head_Byte(log, 3, 1, 47) = 7;
    };
    parsedLog log(sm2_builder::healthy_SATA_Log(4, 100), patch);
    struct row
    {
        uint32_t count;
        int sine;
        int cosine;
    };
    for (const row r : {row{1, 0, 0}, row{2, 10, 0}, row{3, 10, 0}, row{4, 20, 7}, row{9, 20, 7}})
    {
        int sine = -1;
        int cosine = -1;
        EXPECT_TRUE(log.health.get_ACFF_Sine_1X_Peak(sine, r.count));
        EXPECT_TRUE(log.health.get_ACFF_Cosine_1X_Peak(cosine, r.count));
        EXPECT_EQ(sine, r.sine) << r.count;
        EXPECT_EQ(cosine, r.cosine) << r.count;
    }
    parsedLog two(sm2_builder::healthy_SATA_Log(2, 100));
    int untouched = -1;
    EXPECT_TRUE(two.health.get_ACFF_Sine_1X_Peak(untouched, 5));
    EXPECT_EQ(untouched, -1);
}

TEST(HealthLogTrends, LastFrameWithAllMRHeadsAndTheResistanceChange)
{
    logValues values = sm2_builder::healthy_SATA_Log(6, 100); // 700 on both heads
    values.frames[5].heads[1].mrResistance = 0xDEAD;
    values.frames[4].heads[0].mrResistance = 0;
    values.frames[3].heads[0].mrResistance = 630; // 10 % below frame 1
    values.frames[2].heads[1].mrResistance = 631; // 9.86 %
    parsedLog log(values);
    struct row
    {
        uint32_t bound;
        int frame;
    };
    for (const row r : {row{10, 3}, row{5, 3}, row{3, 3}, row{2, 2}, row{1, -1}, row{0, -1}})
    {
        EXPECT_EQ(log.health.find_Last_Frame_With_All_MR_Heads(r.bound), r.frame) << r.bound;
    }
    float percent = -1;
    EXPECT_TRUE(log.health.get_MR_Head_Resistance_Change_Percentage(percent, 10));
    EXPECT_FLOAT_EQ(percent, 10.0F);
    EXPECT_TRUE(log.health.get_MR_Head_Resistance_Change_Percentage(percent, 2));
    EXPECT_FLOAT_EQ(percent, 9.0F);

    values.frames[2].heads[0].mrResistance = 0xDEAD;
    values.frames[3].heads[1].mrResistance = 0;
    parsedLog none(values);
    EXPECT_EQ(none.health.find_Last_Frame_With_All_MR_Heads(10), -1);
    percent = -1;
    EXPECT_FALSE(none.health.get_MR_Head_Resistance_Change_Percentage(percent, 10));
    EXPECT_EQ(percent, 0.0F);

    logValues noReading = sm2_builder::healthy_SATA_Log(4, 100);
    noReading.frames[1].heads[0].mrResistance = 0xDEAD; // frame 1 has no reading
    parsedLog first(noReading);
    EXPECT_FALSE(first.health.get_MR_Head_Resistance_Change_Percentage(percent, 3));

    parsedLog two(sm2_builder::healthy_SATA_Log(2, 100));
    EXPECT_FALSE(two.health.get_MR_Head_Resistance_Change_Percentage(percent, 3));
}

TEST(HealthLogTrends, WriteFaultsAndHostResetsPerDrop)
{
    logValues values = sm2_builder::healthy_SATA_Log(5, 100);
    set_Drop_Attribute(values, {100, 100, 99, 98, 100});
    const uint16_t faults[5][2] = {{50, 50}, {1, 2}, {3, 4}, {5, 6}, {70, 80}};
    const uint16_t resets[5] = {900, 10, 20, 30, 4000};
    for (size_t k = 0; k < 5; ++k)
    {
        values.frames[k].heads[0].writeFaults = faults[k][0];
        values.frames[k].heads[1].writeFaults = faults[k][1];
        values.frames[k].comResets = resets[k];
    }
    parsedLog log(values);
    struct row
    {
        uint32_t count;
        bool ok;
        uint32_t faults;
        uint32_t resets;
    };
    // The drop at count is frame 1's current value minus frame count's: count
    // 2 sums frame 1 over a drop of 1, count 3 frames 1-2 over 2, count 4
    // frames 1-3 over 0 (no division); count 5 is past the frames.
    for (const row r : {row{1, true, 0, 0}, row{2, true, 3, 10}, row{3, true, 5, 15}, row{4, true, 21, 60},
                        row{5, false, 0, 0}})
    {
        uint32_t averageFaults = 0;
        uint32_t averageResets = 0;
        EXPECT_EQ(log.health.get_Average_Write_Faults(averageFaults, r.count), r.ok) << r.count;
        EXPECT_EQ(log.health.get_Average_Host_Resets(averageResets, r.count), r.ok) << r.count;
        EXPECT_EQ(averageFaults, r.faults) << r.count;
        EXPECT_EQ(averageResets, r.resets) << r.count;
    }
    // A head's word of FFFFh and COM resets of FFFFh are no counts: frame 2
    // adds none, count 3 sums frame 1 alone over the drop of 2 (3 / 2, 10 / 2).
    values.frames[2].heads[0].writeFaults = 0xFFFF;
    values.frames[2].comResets = 0xFFFF;
    parsedLog placeholders(values);
    uint32_t averageFaults = 0;
    uint32_t averageResets = 0;
    EXPECT_TRUE(placeholders.health.get_Average_Write_Faults(averageFaults, 3));
    EXPECT_TRUE(placeholders.health.get_Average_Host_Resets(averageResets, 3));
    EXPECT_EQ(averageFaults, 1U);
    EXPECT_EQ(averageResets, 5U);
}

TEST(HealthLogTrends, PairedAccessors)
{
    logValues values = sm2_builder::healthy_SATA_Log(2, 100);
    values.frames[1].relativeHumidity = 456;
    values.frames[1].rvMaxAbsoluteMean = 0x0123;
    parsedLog log(values);
    const auto humidity = log.health.get_Relative_Humidity_At(1);
    EXPECT_EQ(humidity.first, 456);
    EXPECT_DOUBLE_EQ(humidity.second, 45.6);
    const auto rv = log.health.get_RV_Max_Absolute_Mean_At(1);
    EXPECT_EQ(rv.first, 0x0123);
    EXPECT_DOUBLE_EQ(rv.second, log.health.frame_At(1).get_RV_Max_Absolute_Mean());
    EXPECT_THROW(log.health.get_Relative_Humidity_At(2), std::out_of_range);

    // The ATA log class reads them through its analysis parts.
    std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
    CAtaSm2Log ata(2, 1024, logBufferView{bytes.data(), bytes.size(), bytes.size()});
    int average = -1;
    EXPECT_EQ(ata.get_Average_Max_Temperature(average, 2), 0); // nothing parsed yet
    ASSERT_EQ(ata.parse_For_Analysis(), STATUS_SUCCESS);
    EXPECT_EQ(ata.get_Average_Max_Temperature(average, 2), 1);
    EXPECT_EQ(average, 40);
    EXPECT_EQ(ata.get_Head_Count(), 2);
    std::vector<uint16_t> first;
    std::vector<uint16_t> second;
    get_MR_Head_Resistances(*ata.get_Health_Log(), 0, first, second);
    // The words as the record keeps them (the per-frame accessor's form).
    EXPECT_EQ(first, (std::vector<uint16_t>{0xBC02, 0xBC02}));
    EXPECT_EQ(second.size(), 2U);
}

TEST(HealthLogTrends, AttributeGrowthPerPowerOnHour)
{
    // Newest first after the sort: 100, 99, 98, 97, 96 hours (attribute 9).
    auto counts = [](const std::vector<uint64_t>& crcByHour, uint32_t count, uint32_t& rate, uint32_t& latest) {
        logValues values = sm2_builder::healthy_SATA_Log(crcByHour.size(), 100);
        for (size_t k = 0; k < crcByHour.size(); ++k)
        {
            sm2_builder::attribute(values.frames[crcByHour.size() - 1 - k].attributes, 199).raw = crcByHour[k];
        }
        std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
        CAtaSm2Log ata(2, 1024, logBufferView{bytes.data(), bytes.size(), bytes.size()});
        EXPECT_EQ(ata.parse_For_Analysis(), STATUS_SUCCESS);
        ata.get_Health_Log()->sort_Frames(SORT_BY_POWER_ON_HOURS_NEWEST_FIRST);
        return ata.get_CRC_Error_Counts(rate, count, latest);
    };
    struct row
    {
        std::vector<uint64_t> crc; // by hours back from 100
        uint32_t count;
        bool ok;
        uint32_t rate;
        uint32_t latest;
    };
    const row rows[] = {
        {{50, 40, 35, 20, 10}, 3, true, 10, 5},  // (40 - 20) / (99 - 97 h); latest 40 - 35
        {{50, 40, 35, 20, 10}, 4, true, 10, 5},  // (40 - 10) / 3 h
        {{50, 40, 35, 20, 10}, 9, true, 0, 5},   // past the frames: 30 / 99 h
        {{50, 40, 40, 20, 10}, 2, true, 0, 0},   // no growth over one hour
        {{50, 40, 39, 20, 10}, 2, true, 1, 1},   // one step past it
        {{50, 40}, 5, true, 40, 40},             // two frames: the latest value
        // A count of all ones is none: frame 1 without one gives no counts;
        // a frame d or 2 without one gives way to the nearest older frame
        // that has one: (40 - 10) / 2 h, and a latest growth of 40 - 20.
        {{50, 0xFFFFFFFF, 35, 20, 10}, 3, false, 99, 99},
        {{50, 40, 35, 0xFFFFFFFF, 10}, 3, true, 15, 5},
        {{50, 40, 0xFFFFFFFF, 20, 10}, 3, true, 10, 20},
        // No older frame with a count at or past frame d: no growth to take.
        {{50, 40, 35, 0xFFFFFFFF, 0xFFFFFFFF}, 3, false, 99, 99},
        // One short of all ones is a count: (4294967294 - 20) / 2 h.
        {{50, 0xFFFFFFFE, 35, 20, 10}, 3, true, 2147483637, 4294967259},
    };
    // Hours of all ones in the window's far frame measure no window.
    {
        logValues values = sm2_builder::healthy_SATA_Log(5, 100);
        sm2_builder::attribute(values.frames[1].attributes, 9).raw = 0xFFFFFFFF;   // 97 hours, the far frame of 3
        std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
        CAtaSm2Log ata(2, 1024, logBufferView{bytes.data(), bytes.size(), bytes.size()});
        ASSERT_EQ(ata.parse_For_Analysis(), STATUS_SUCCESS);
        ata.get_Health_Log()->sort_Frames(SORT_BY_POWER_ON_HOURS_NEWEST_FIRST);
        uint32_t rate = 99;
        uint32_t latest = 99;
        EXPECT_FALSE(ata.get_CRC_Error_Counts(rate, 3, latest));
    }
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.count);
        uint32_t rate = 99;
        uint32_t latest = 99;
        EXPECT_EQ(counts(r.crc, r.count, rate, latest), r.ok);
        EXPECT_EQ(rate, r.rate);
        EXPECT_EQ(latest, r.latest);
    }
    uint32_t rate = 0;
    uint32_t latest = 0;
    EXPECT_FALSE(counts({50}, 3, rate, latest));
    CAtaSm2Log unparsed;
    EXPECT_FALSE(unparsed.get_Shock_Counts(rate, 3, latest));
}

// The log class's current frame is never set by any of its operations: the
// two accessors over it answer 0, a parsed log included, and leave the out
// value as it was.
TEST(AtaSm2LogStatistics, TheCurrentFrameAccessorsAnswerZero)
{
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(sm2_builder::healthy_SATA_Log(3, 100));
    CAtaSm2Log parsed(2, 1024, logBufferView{bytes.data(), bytes.size(), bytes.size()});
    ASSERT_EQ(parsed.parse_For_Analysis(), STATUS_SUCCESS);
    CAtaSm2Log unparsed;
    for (const CAtaSm2Log* log : {&parsed, &unparsed})
    {
        EXPECT_EQ(log->get_Current_Frame_Field_19(), 0);
        int16_t temperature = -77;
        EXPECT_EQ(log->get_Current_Frame_Min_Temperature(temperature), 0);
        EXPECT_EQ(temperature, -77);
    }
}
