/*
 * Tests what CSMARTFrame answers once a frame is parsed, and what it answers when there is none.
 * Most tests fill a frameValues, let build_Frame turn it into raw bytes, and construct the frame
 * from those bytes with an interface type and a version. Some answers also depend on earlier
 * calls: the serial number look-up sets the divisors for the RV words, and init_Summary_Data
 * replaces the summary record that copies may share.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sm2_builder.h"
#include "smart_frame.h"

using namespace tessaly_parser;
using sm2_builder::frameValues;
using sm2_builder::headValues;

TEST(SmartFrameGetters, EmptyFrame)
{
    CSMARTFrame f;
    EXPECT_EQ(f.get_Serial_Code(), "oo");
    EXPECT_EQ(f.get_Power_On_Hours(), 0.0);
    EXPECT_EQ(f.get_Summary_Status(), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(f.get_Summary_Record(), nullptr);
    // An index far past the entries gives an empty record.
    EXPECT_EQ(f.get_SMART_Attribute_Record(45).id, 0);
}

TEST(SmartFrameGetters, PowerOnHoursIgnoresTheTopSixteenBits)
{
    frameValues v;
    v.version = 0x1200;
    v.powerOnMicroseconds = 0xD693A400; // 3 600 000 000 microseconds
    // The power cycles fill bits 63 to 48 of the same time stamp. Left in, they would add billions
    // of hours to the one expected.
    v.powerCycles = 0xFFFF;
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    CSMARTFrame f(raw.data(), raw.size(), 8, 0x1200);
    EXPECT_DOUBLE_EQ(f.get_Power_On_Hours(), 1.0);
}

// Bits 47..0 hold the microseconds: bit 47 counts, the power cycles above
// it never do.
TEST(SmartFrameGetters, PowerOnHoursAtTheTopOfTheirFortyEightBits)
{
    struct row
    {
        uint64_t microseconds;
        uint16_t powerCycles;
        double hours;
    };
    // The first row sets bit 47 alone, so a mask one bit too narrow would give 0 hours. The second
    // sets every bit below it, and the third has power cycles but no time.
    const row rows[] = {
        {0x800000000000ULL, 0xFFFF, 140737488355328.0 / 3600000000.0},
        {0x7FFFFFFFFFFFULL, 0x0001, 140737488355327.0 / 3600000000.0},
        {0, 0x0001, 0.0},
    };
    for (const row& r : rows)
    {
        frameValues v;
        v.version = 0x1200;
        v.powerOnMicroseconds = r.microseconds;
        v.powerCycles = r.powerCycles;
        std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
        CSMARTFrame f(raw.data(), raw.size(), 8, 0x1200);
        EXPECT_DOUBLE_EQ(f.get_Power_On_Hours(), r.hours) << std::hex << r.microseconds;
    }
}

TEST(SmartFrameGetters, SummaryBinsUseTheThirtyTwoBitRuleForEveryBin)
{
    frameValues v;
    v.version = 0x1380;
    v.interfaceType = 4;
    v.summaryReadCommandBins[0] = 7;
    // Bit 15 is the scale flag here too, but the bits above it still count: clearing it leaves
    // 0x00010001, and times 64 that is 0x00400040.
    v.summaryReadCommandBins[1] = 0x00018001;
    v.summaryReadCommandBins[2] = 0x00018001;
    v.summaryReadCommandBins[3] = 0x8000;
    // Flag set with a count of 0, so the value is 0 and adds nothing to the total.
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    CSMARTFrame f(raw.data(), raw.size(), 4, 0x1380);
    ASSERT_EQ(f.is_Summary_Frame(), 1);
    EXPECT_EQ(f.get_Read_Commands_0_3_125(), 7U);
    EXPECT_EQ(f.get_Read_Commands_3_125_25(), 0x00400040U);
    EXPECT_EQ(f.get_Read_Commands_25_50(), 0x00400040U); // decoded like its siblings, not 00018001h
    EXPECT_EQ(f.get_Read_Commands_50_100(), 0U);
    EXPECT_EQ(f.get_Total_Read_Commands(), 7U + 2U * 0x00400040U);
}

TEST(SmartFrameGetters, SummaryFramesAnswerFromTheirOwnFields)
{
    frameValues v;
    v.version = 0x1380;
    v.interfaceType = 8;
    v.power12VLast = 11900;
    v.power5VLast = 5010;
    v.firmware = "AB12";
    v.hardResets = 3;
    v.heads.assign(2, headValues{});
    v.heads[1].reallocatedCandidates = 9;
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    CSMARTFrame f(raw.data(), raw.size(), 8, 0x1380);
    EXPECT_EQ(f.get_12_Volts(), 11900);
    EXPECT_EQ(f.get_5_Volts(), 5010);
    EXPECT_EQ(f.get_Firmware_Revision(), "AB12");
    EXPECT_EQ(f.frame_Data().values.hardResets, 3);
    EXPECT_EQ(f.frame_Data().values.reallocatedCandidateSectors, 9U);
    EXPECT_EQ(f.frame_Data().summary.summaryFrameVersion, 0x1380);
    // The sort word set here is kept apart from the decoded values: the getter returns it, while
    // values.frameSortWord stays 0.
    f.set_Frame_Sort_Word(0x0203);
    EXPECT_EQ(f.get_Frame_Sort_Word(), 0x0203);
    EXPECT_EQ(f.frame_Data().values.frameSortWord, 0);
}

TEST(SmartFrameGetters, SerialCodeIsLookedUpOnceAndScalesTheRVWords)
{
    frameValues v;
    v.version = 0x1200;
    v.interfaceType = 8;
    v.serial = "ZA0XYZ12"; // code A0
    v.rvAbsoluteMean = 250;
    v.rvMaxAbsoluteMean = 500;
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    CSMARTFrame f(raw.data(), raw.size(), 8, 0x1200);
    // Order matters: the getter divides only after get_Serial_Number_Info has found the divisor
    // for this serial code.
    EXPECT_EQ(f.get_RV_Absolute_Mean(), 250.0); // before the look-up: unscaled
    double rv = 0;
    double pzt = 0;
    EXPECT_EQ(f.get_Serial_Number_Info(&rv, &pzt), "ZA0XYZ12");
    EXPECT_EQ(f.get_Serial_Code(), "A0");
    // Stops the test before the divisions below if code A0 has no RV divisor.
    ASSERT_GT(rv, 0.0);
    EXPECT_DOUBLE_EQ(f.get_RV_Absolute_Mean(), 250.0 / rv);
    EXPECT_DOUBLE_EQ(f.get_RV_Max_Absolute_Mean(), 500.0 / rv);

    // A later frame of the same log takes the first frame's answer.
    CSMARTFrame later(raw.data(), raw.size(), 8, 0x1200);
    // Values set beforehand win over the look-up: the call below hands back 2.0 and 3.0 for the
    // same serial number.
    later.set_Serial_Number_Info("ZA0XYZ12", 2.0, 3.0);
    EXPECT_EQ(later.get_Serial_Number_Info(&rv, &pzt), "ZA0XYZ12");
    EXPECT_EQ(rv, 2.0);
    EXPECT_EQ(pzt, 3.0);
}

TEST(SmartFrameGetters, AttributeFiveRawValueComesFromItsEntry)
{
    frameValues v;
    v.version = 0x1200;
    v.interfaceType = 8;
    v.attributes.resize(8);
    // The entry sits in the eighth place, so the value must be found by id and not by position.
    v.attributes[7] = {5, 0x0033, 100, 100, 0x1234};
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    CSMARTFrame f(raw.data(), raw.size(), 8, 0x1200);
    EXPECT_EQ(f.get_Attribute_5_Raw_Value(), 0x1234U);
    v.attributes[7].id = 6;
    // The frame bytes are a snapshot of v, so the changed id needs a new build. With no entry of
    // id 5 the getter returns 0.
    raw = sm2_builder::build_Frame(v);
    EXPECT_EQ(CSMARTFrame(raw.data(), raw.size(), 8, 0x1200).get_Attribute_5_Raw_Value(), 0U);
}

TEST(SmartFrameGetters, CopiesShareOneSummaryRecord)
{
    CSMARTFrame f;
    EXPECT_EQ(f.init_Summary_Data(), 0);
    const sm2SummaryData* first = f.get_Summary_Record();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->interfaceType, 0);
    CSMARTFrame copy = f;
    EXPECT_EQ(copy.get_Summary_Record(), first);
    // The copy still holds the old record, so that record stays alive. The new one therefore
    // cannot reuse its address, and both comparisons below are meaningful.
    f.init_Summary_Data();
    EXPECT_NE(f.get_Summary_Record(), first);
    EXPECT_EQ(copy.get_Summary_Record(), first); // the copy keeps the record it shared
}
