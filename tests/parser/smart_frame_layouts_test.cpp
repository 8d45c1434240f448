// Frames of every layout and interface, built from the byte tables of their
// formats, decode to the values they were built with.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sm2_builder.h"
#include "smart_frame.h"
#include "smart_head_record.h"

using namespace tessaly_parser;
using sm2_builder::frameValues;
using sm2_builder::headValues;

namespace
{
// One layout and what its frames carry. The builder gets the same sample values for every case, so
// the flags tell the test which of them must come back. A false flag mostly means that the getter
// must answer 0; for humidity and rvAndCounters it means that the checks are skipped.
struct layoutCase
{
    const char* name;
    uint16_t version;
    uint8_t interfaceType;
    bool rvMax;            // carries the RV maximum word
    bool humidity;         // carries relative humidity (and, with range, min and max)
    bool humidityRange;    // carries humidity min and max
    bool rvAndCounters;    // RV and error counters do not share bytes with the attributes
    bool headTable;        // carries a head table
    bool anticipatory;     // sums anticipatory seeks
    bool unrecoveredSum;   // sums unrecovered read errors
    bool spinUps;          // carries spin ups (non-SATA frames)
    bool commandTimeout9;  // carries command timeout 9 (non-SATA frames)
    size_t attributes;     // attribute entries free of other fields (SATA frames)
};

// Adding a version or interface means adding a row here. The attribute count must cover only
// entries whose bytes no other field uses: 4102h SATA has 2 such entries, while the 1000h to 1300h
// SATA frames have all 30.
constexpr layoutCase CASES[] = {
    {"0F00h SAS", 0x0F00, 4, false, false, false, true, true, false, true, true, false, 0},
    {"0F04h SAS", 0x0F04, 4, false, false, false, true, true, false, true, true, false, 0},
    {"0F04h SATA", 0x0F04, 8, false, false, false, true, true, false, true, false, false, 0},
    {"4100h SAS", 0x4100, 4, true, false, false, true, false, false, false, true, false, 0},
    {"4100h SATA", 0x4100, 8, true, false, false, true, true, true, false, false, false, 28},
    {"4102h SATA", 0x4102, 8, false, false, false, false, true, true, false, false, false, 2},
    {"1000h SAS", 0x1000, 4, true, true, false, true, true, true, true, true, true, 0},
    {"1000h SATA", 0x1000, 8, true, true, false, true, true, true, true, false, false, 30},
    {"1100h SAS", 0x1100, 4, true, true, true, true, true, true, true, true, true, 0},
    {"1100h SATA", 0x1100, 8, true, true, true, true, true, true, true, false, false, 30},
    {"1200h SAS", 0x1200, 4, true, true, true, true, true, true, true, true, true, 0},
    {"1200h SATA", 0x1200, 8, true, true, true, true, true, true, true, false, false, 30},
    {"1300h SAS", 0x1300, 4, true, true, true, true, true, true, true, true, true, 0},
    {"1300h SATA", 0x1300, 8, true, true, true, true, true, true, true, false, false, 30},
    {"1300h FC", 0x1300, 2, true, true, true, true, true, true, true, true, true, 0},
};

// Fills every field whether or not the layout carries it, so a decoder that reads a field its
// layout lacks can be caught. Most numbers differ from field to field and have unequal high and
// low bytes, which makes a wrong offset or a wrong byte order show up as a wrong value.
frameValues sample_Values(const layoutCase& c)
{
    frameValues v;
    v.version = c.version;
    v.interfaceType = c.interfaceType;
    v.serial = "ZQ1B2C3D";
    // 3,600,000,000 microseconds make one hour.
    v.powerOnMicroseconds = 3600000000ULL * 1000; // 1000 hours
    v.powerCycles = 77;
    v.firmware = "SN03";
    v.customerID = 0x0123;
    v.primaryTemperature = 352;
    v.secondTemperature = -15;
    v.thirdTemperature = 415;
    v.volts12 = 12034;
    v.volts5 = 4990;
    v.readCommandBins[0] = 0x0101;
    v.readCommandBins[1] = 0x0202;
    v.readCommandBins[2] = 0x0303;
    v.readCommandBins[3] = 0x8004; // scaled: 256
    v.writeCommandBins[0] = 0x0011;
    v.rvAbsoluteMean = 0x0123;
    v.rvMaxAbsoluteMean = 0x0456;
    v.humidityMixedRatio = 0x0150;
    v.relativeHumidity = 0x0042;
    v.humidityMin = 0x0101;
    v.humidityMax = 0x0203;
    v.uncorrectedReads = 0x0307;
    v.unrecoveredWrites = 0x0409;
    v.spinUps = 0x0A0B;
    v.commandTimeout9 = 9;
    headValues h0;
    h0.flyHeightClearanceOD = 0x0102;
    h0.flyHeightLowClearanceOD = 0x0203;
    h0.sectorsRead = 0x01020304;
    h0.sectorsWritten = 0x00102030;
    h0.writeSeeks = 0x0111;
    h0.readSeeks = 0x0222;
    h0.readRecoveredErrors = 0x0033;
    h0.unrecoveredReadErrors = 4;
    h0.anticipatorySeeks = 0x0055;
    h0.gListEntries = 6;
    // The second head starts as a copy, so its fly heights equal the first head's. The counters
    // are then changed so that each sum differs from either head's own count.
    headValues h1 = h0;
    // The two heads add up to 0x81020303 sectors, which no longer fits a signed 32-bit number.
    h1.sectorsRead = 0x7FFFFFFF;
    h1.sectorsWritten = 0x11111111;
    h1.writeSeeks = 0x1000;
    // Together with the first head this gives 0x2222 read seeks, a sum with no carry between
    // digits, so a missing head is easy to spot.
    h1.readSeeks = 0x2000;
    h1.readRecoveredErrors = 0x0300;
    h1.unrecoveredReadErrors = 40;
    h1.anticipatorySeeks = 0x0500;
    h1.gListEntries = 60;
    v.heads = {h0, h1};
    // Ids start at 1 because an empty entry reads as id 0. They end at 30 at most, well below id
    // 190, whose raw value keeps only two bytes. The raw values use their high bytes too, so a
    // shortened read would fail.
    for (size_t k = 0; k < c.attributes; ++k)
    {
        v.attributes.push_back({static_cast<uint8_t>(k + 1), 0x0003, static_cast<uint8_t>(100 + k),
                                static_cast<uint8_t>(90 + k), 0x00AB00000000CDULL + k});
    }
    return v;
}
} // namespace

TEST(SmartFrameLayouts, EveryVersionAndInterfaceDecodesWhatWasBuilt)
{
    for (const layoutCase& c : CASES)
    {
        SCOPED_TRACE(c.name);
        frameValues v = sample_Values(c);
        std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
        CSMARTFrame f(raw.data(), raw.size(), c.interfaceType, c.version);
        // A failure here leaves the whole test, not just this case, so the remaining layouts are
        // then not checked.
        ASSERT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
        EXPECT_EQ(f.is_Summary_Frame(), 0);

        EXPECT_EQ(f.get_Serial_Number(), "ZQ1B2C3D");
        // The code is the second and third characters of the serial number.
        EXPECT_EQ(f.get_Serial_Code(), "Q1");
        EXPECT_DOUBLE_EQ(f.get_Power_On_Hours(), 1000.0);
        // The header keeps the stamp whole, so the power cycles are still there in the top 16
        // bits.
        EXPECT_EQ(f.frame_Data().baseFrame.header.timeStamp >> 48, 77U);
        EXPECT_EQ(f.get_Firmware_Revision(), "SN03");
        EXPECT_EQ(f.frame_Data().baseFrame.header.frameVersion, c.version);
        uint8_t iface = 0;
        f.get_Interface_Type(&iface);
        EXPECT_EQ(iface, c.interfaceType);
        EXPECT_EQ(f.get_12_Volts(), 12034);
        EXPECT_EQ(f.get_5_Volts(), 4990);
        int16_t t = 0;
        f.get_Primary_Temperature(&t);
        EXPECT_EQ(t, 352);
        // Returns the third temperature. The second one is read straight from the base frame
        // below, where -15 also checks the sign.
        f.get_Frame_Field_19(&t);
        EXPECT_EQ(t, 415);
        EXPECT_EQ(f.frame_Data().baseFrame.secondTemperature, -15);

        // The 4100h and 4102h frames have no command bins. The builder was given bins for them as
        // well, so a total of 0 shows that nothing else was taken for a bin.
        if (c.version != 0x4100 && c.version != 0x4102)
        {
            EXPECT_EQ(f.get_Read_Commands_0_3_125(), 0x0101U);
            EXPECT_EQ(f.get_Read_Commands_3_125_25(), 0x0202U);
            EXPECT_EQ(f.get_Read_Commands_25_50(), 0x0303U);
            EXPECT_EQ(f.get_Read_Commands_50_100(), 256U);
            EXPECT_EQ(f.get_Total_Read_Commands(), 0x0101U + 0x0202U + 0x0303U + 256U);
            EXPECT_EQ(f.get_Write_Commands_0_3_125(), 0x0011U);
        }
        else
        {
            EXPECT_EQ(f.get_Total_Read_Commands(), 0U); // not carried by these versions
        }

        // Skipped for 4102h, where these words share bytes with attribute entries. No
        // get_Serial_Number_Info call comes before, so the RV mean is read unscaled.
        if (c.rvAndCounters)
        {
            EXPECT_EQ(f.get_RV_Absolute_Mean(), 0x0123); // no serial-code divisor for Q1 in a test table
            EXPECT_EQ(f.frame_Data().image.rvMaxAbsoluteMeanUnscaled, c.rvMax ? 0x0456 : 0);
            EXPECT_EQ(f.get_Uncorrected_Reads(), 0x0307);
            EXPECT_EQ(f.get_Unrecovered_Writes(), 0x0409);
        }
        if (c.humidity)
        {
            EXPECT_EQ(f.get_Relative_Humidity_Mixed_Ratio(), 0x0150);
            EXPECT_EQ(f.get_Relative_Humidity(), 0x0042);
            EXPECT_EQ(f.get_Humidity_Min(), c.humidityRange ? 0x0101 : 0);
            EXPECT_EQ(f.get_Humidity_Max(), c.humidityRange ? 0x0203 : 0);
        }

        // Widened to 64 bits before adding, like the total it is compared with. Frames without a
        // head table must give 0.
        uint64_t read = c.headTable ? 0x01020304ULL + 0x7FFFFFFFULL : 0;
        EXPECT_EQ(f.get_Total_LBAs_Read(), read);
        EXPECT_EQ(f.frame_Data().values.sectorsReadTotal, read);
        EXPECT_EQ(f.get_Total_LBAs_Written(), c.headTable ? 0x00102030ULL + 0x11111111ULL : 0);
        EXPECT_EQ(f.get_G_List_Entries(), c.headTable ? 66U : 0U);
        EXPECT_EQ(f.frame_Data().values.writeSeeks, c.headTable ? 0x1111U : 0U);
        EXPECT_EQ(f.frame_Data().values.readSeeks, c.headTable ? 0x2222U : 0U);
        EXPECT_EQ(f.frame_Data().values.readRecoveredErrors, c.headTable ? 0x0333U : 0U);
        EXPECT_EQ(f.frame_Data().values.anticipatorySeeks, c.anticipatory ? 0x0555U : 0U);
        EXPECT_EQ(f.frame_Data().values.unrecoveredReadErrors, c.unrecoveredSum ? 44U : 0U);
        // Reads the second record, so a wrong record length would show here even if the first head
        // decoded well.
        if (c.headTable)
        {
            EXPECT_EQ(f.frame_Data().heads[1].flyHeightClearanceOD, 0x0102);
            EXPECT_EQ(f.frame_Data().heads[1].flyHeightLowClearanceOD, 0x0203);
        }

        bool sata = c.interfaceType == SM2_INTERFACE_SATA;
        // The sample always holds 0x0A0B spin ups and a timeout count of 9, so a 0 here means that
        // the layout really leaves the field out.
        EXPECT_EQ(f.get_Spin_Ups(), c.spinUps ? 0x0A0B : 0);
        EXPECT_EQ(f.get_Command_Timeout_9(), c.commandTimeout9 ? 9 : 0);
        for (size_t k = 0; k < c.attributes; ++k)
        {
            smartAttributeRecord a = f.get_SMART_Attribute_Record(k);
            EXPECT_EQ(a.id, k + 1) << k;
            EXPECT_EQ(a.nominal, 100 + k) << k;
            EXPECT_EQ(a.raw, 0x00AB00000000CDULL + k) << k;
        }
        // Frames of other interfaces have no attribute table, and their bytes must not be decoded
        // as one.
        if (!sata)
        {
            EXPECT_EQ(f.get_SMART_Attribute_Record(0).id, 0);
        }
    }
}

// 4 KB and 8 KB frames of SCSI-family drives keep their environment block in
// little-endian order apart from the humidity, unrecovered-write and RV
// words; SATA frames keep it big-endian.
TEST(SmartFrameLayouts, EnvironmentBlockByteOrderFollowsTheInterface)
{
    // Each 8 stands for SATA and the others for the SCSI family, so every version is tried with
    // both byte orders.
    struct
    {
        uint16_t version;
        uint8_t interfaceType;
    } cases[] = {{0x1100, 4}, {0x1100, 8}, {0x1200, 4}, {0x1200, 8}, {0x1300, 1}, {0x1300, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.interfaceType));
        frameValues v;
        v.version = c.version;
        v.interfaceType = c.interfaceType;
        // Unequal bytes make a wrong order visible: 0x0102 would come back as 0x0201.
        v.ispCorrected = 0x0102;
        v.lockoutStatus = 0x01020304;
        v.residentDSTEntries = 0x00000105;
        // One of the words that stay big-endian on both interfaces. Swapping the whole block
        // without exceptions would turn it into 0x0B0A.
        v.uncorrectedReads = 0x0A0B;
        std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
        CSMARTFrame f(raw.data(), raw.size(), c.interfaceType, c.version);
        ASSERT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
        EXPECT_EQ(f.get_ISP_Corrected(), 0x0102);
        EXPECT_EQ(f.get_Micro_Actuator_Lockout_Status(), 0x01020304U);
        EXPECT_EQ(f.get_Resident_DST_Entries(), 0x105U);
        EXPECT_EQ(f.get_Uncorrected_Reads(), 0x0A0B);
    }
}

TEST(SmartFrameLayouts, FlyHeightFillPatternsReadAsZero)
{
    // The first three words are fill patterns and must read as 0. The last looks much like them
    // but is a real reading, so it must come through unchanged.
    const uint16_t words[] = {0x6066, 0x6868, 0x6660, 0x6760};
    frameValues v;
    v.version = 0x1200;
    v.interfaceType = 8;
    for (uint16_t w : words)
    {
        headValues h;
        // The same word goes into a normal and a low clearance field, since both have to be
        // filtered.
        h.flyHeightClearanceOD = w;
        h.flyHeightLowClearanceID = w;
        v.heads.push_back(h);
    }
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    CSMARTFrame f(raw.data(), raw.size(), 8, 0x1200);
    ASSERT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
    const uint16_t expected[] = {0, 0, 0, 0x6760};
    for (size_t h = 0; h < 4; ++h)
    {
        EXPECT_EQ(f.frame_Data().heads[h].flyHeightClearanceOD, expected[h]) << h;
        EXPECT_EQ(f.frame_Data().heads[h].flyHeightLowClearanceID, expected[h]) << h;
    }
}

// The 8 KB grown-list total adds each head's whole 32-bit count.
TEST(SmartFrameLayouts, EightKGListTotalKeepsFullWidth)
{
    frameValues v;
    v.version = 0x1200;
    v.interfaceType = 4;
    headValues h;
    // Needs more than 16 bits. Two heads give 0x00020004, while a sum of the low halves alone
    // would give 4.
    h.gListEntries = 0x00010002;
    h.reallocatedCandidates = 0x00000007;
    v.heads = {h, h};
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    CSMARTFrame f(raw.data(), raw.size(), 4, 0x1200);
    EXPECT_EQ(f.get_G_List_Entries(), 0x00020004U);
    EXPECT_EQ(f.frame_Data().values.reallocatedCandidateSectors, 14U);
    EXPECT_EQ(f.frame_Data().heads[0].gListCount, 0x00010002U);
}

// Head records are copied whole and their listed fields turned from the
// drive's order into host order; the grown-list word at 20 stays as stored.
TEST(SmartFrameLayouts, HeadRecordsAreCopiedWholeAndConverted)
{
    frameValues v;
    v.version = 0x1000;
    v.interfaceType = 4;
    headValues h;
    // All four bytes differ, so any mix-up in their order changes the value.
    h.sectorsRead = 0x0A0B0C0D; // 2 KB: big-endian
    h.readSeeks = 0x1234;
    h.dosNeedToScan = 3;
    h.dosOughtToScan = 4;
    h.gListEntries = 0x0102;
    v.heads = {h};
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    CSMARTFrame f(raw.data(), raw.size(), 4, 0x1000);
    const smartFrameHeadRecord& e = f.frame_Data().heads[0];
    EXPECT_EQ(e.sectorsReadFromDisc, 0x0A0B0C0DU);
    EXPECT_EQ(e.readSeeks, 0x1234);
    // The bytes 01 02 are read in host order without a swap. Code that wants the count should call
    // get_G_List_Entries(), which does return it in the right order for this version.
    EXPECT_EQ(e.gListEntries, 0x0201); // as stored
    EXPECT_EQ(f.get_Sectors_Read_From_Disc(), 0x0A0B0C0DU);
    EXPECT_EQ(f.get_Read_Seeks(), 0x1234U);
    // Adds the two scan counts of the head, 3 + 4.
    EXPECT_EQ(f.get_Number_Of_DOS_Scans_Performed(), 7U);
    EXPECT_EQ(f.frame_Data().heads[1].sectorsReadFromDisc, 0U); // one head only
}

TEST(SmartFrameLayouts, ValidParityCountAddsTheLittleEndianHalf)
{
    frameValues v;
    v.version = 0x1200;
    v.interfaceType = 8;
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    // The first half is 0xFFFF and the second, low byte first, is 2. Their sum 0x10001 keeps only
    // its low 16 bits, which leaves 1. Read high byte first, the second half would be 0x0200 and
    // the result 0x01FF.
    raw[64] = 0xFF;
    raw[65] = 0xFF;
    raw[434] = 0x02;
    raw[435] = 0x00;
    CSMARTFrame f(raw.data(), raw.size(), 8, 0x1200);
    EXPECT_EQ(f.get_Number_Of_Valid_Parity_Sectors(), 0x0001U);
}

TEST(SmartFrameLayouts, LunFrameWordsFollowTheInterface)
{
    for (uint8_t iface : {uint8_t{4}, uint8_t{8}})
    {
        frameValues v;
        v.version = 0x1300;
        v.interfaceType = iface;
        std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
        // Written over the built frame, so these bytes are the same for both interfaces and only
        // the decoding differs.
        raw[714] = 0x12;
        raw[715] = 0x34;
        // Six words, high byte first on both interfaces. The first, at 852, is the low frequency
        // score, and the last, at 862, the worst high frequency score, where 01 06 gives 0x0106.
        const uint8_t cive[12] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0x01, 0x06};
        std::copy(std::begin(cive), std::end(cive), raw.begin() + 852);
        raw[848] = 0x00;
        raw[849] = 0x00;
        raw[850] = 0x01;
        raw[851] = 0x02;
        CSMARTFrame f(raw.data(), raw.size(), iface, 0x1300);
        EXPECT_EQ(f.frame_Data().image.rvMaxAbsoluteMeanUnscaled, iface == 4 ? 0x1234 : 0x3412);
        EXPECT_EQ(f.get_CIVE_Low_Freq_Score(), 1);
        EXPECT_EQ(f.get_CIVE_Worst_High_Freq_Score(), 0x0106);
        // The same four bytes 00 00 01 02 are read high byte first for interface 4 and low byte
        // first for SATA.
        EXPECT_EQ(f.get_Frame_Field_29(), iface == 4 ? 0x00000102U : 0x02010000U);
    }
}

TEST(SmartFrameLayouts, OneKFrameKeepsOwnSupplyAndInterfaceBytes)
{
    frameValues v;
    v.version = 0x0F00;
    v.interfaceType = 4;
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    raw[144] = 0x11; // the usual 12 V place is not read by 0F00h frames
    raw[145] = 0x11;
    // Bytes 48 and 49 hold the 12 V word here: 0x2EF0 is 12016 mV. Had the usual place been read,
    // the result would be 0x1111.
    raw[48] = 0x2E;
    raw[49] = 0xF0;
    // The interface argument is 0 on purpose, so the type reported below can only come from the
    // frame itself.
    CSMARTFrame f(raw.data(), raw.size(), 0, 0x0F00);
    EXPECT_EQ(f.get_12_Volts(), 0x2EF0);
    uint8_t iface = 0;
    f.get_Interface_Type(&iface);
    EXPECT_EQ(iface, 4); // from frame byte 58, not 0
}

// 0F00h frames hand on frame bytes 276-277; 0F04h frames, whose head table
// covers them, do not.
TEST(SmartFrameLayouts, OneKWord276)
{
    // The bytes are the same in both versions, so the getter must tell them apart by version. For
    // 0F04h it answers 0 instead of showing head table data.
    for (uint16_t version : {uint16_t{0x0F00}, uint16_t{0x0F04}})
    {
        frameValues v;
        v.version = version;
        v.interfaceType = 4;
        std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
        raw[276] = 0x12;
        raw[277] = 0x34;
        CSMARTFrame f(raw.data(), raw.size(), 4, version);
        EXPECT_EQ(f.get_Frame_Field_27(), version == 0x0F00 ? 0x1234U : 0U);
    }
}

TEST(SmartFrameLayouts, EightKNonSATAFieldsComeFromTheirOwnBytes)
{
    // Frame bytes 896-911 all differ: each field shows the bytes it is read from.
    frameValues v;
    v.version = 0x1200;
    v.interfaceType = 4;
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    // Each byte tells its own place: byte 896 holds 0x10, byte 904 holds 0x18 and byte 911 holds
    // 0x1F. This has to come after build_Frame, which creates the buffer.
    for (size_t at = 896; at < 912; ++at)
    {
        raw[at] = static_cast<uint8_t>(0x10 + at - 896);
    }
    CSMARTFrame f(raw.data(), raw.size(), 4, 0x1200);
    ASSERT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
    EXPECT_EQ(f.get_Command_Timeout_9(), 0x10);      // byte 896
    EXPECT_EQ(f.get_Frame_Field_28(), 0x13);         // byte 899
    EXPECT_EQ(f.get_Frame_Field_29(), 0x14151617U);  // bytes 900-903, big-endian
    EXPECT_EQ(f.get_Spin_Ups(), 0x1819);             // bytes 904-905, big-endian
    EXPECT_EQ(f.get_Frame_Field_27(), 0x1C1D1E1FU);  // bytes 908-911, big-endian
}

TEST(SmartFrameLayouts, FourOneHundredHumidityRatioIsLittleEndian)
{
    for (uint16_t version : {uint16_t{0x4100}, uint16_t{0x4102}})
    {
        SCOPED_TRACE(version);
        frameValues v;
        v.version = version;
        v.interfaceType = 8;
        std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
        // Low byte first: 50 01 reads as 0x0150, and the other order would give 0x5001.
        raw[60] = 0x50;
        raw[61] = 0x01;
        CSMARTFrame f(raw.data(), raw.size(), 8, version);
        ASSERT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
        EXPECT_EQ(f.get_Relative_Humidity_Mixed_Ratio(), 0x0150);
    }
}

// A head table whose bytes are all in the view is read where it lies; from a
// shorter view the missing bytes read as zero, never as the bytes that
// follow the view in memory.
TEST(SmartFrameLayouts, HeadTableReadsNoBytePastItsView)
{
    constexpr size_t RECORD = 8;
    constexpr size_t RECORDS = 3;
    constexpr size_t TABLE = RECORD * RECORDS;
    // One record longer than the table and filled with 0xAB throughout, so a read past the view
    // stays inside this buffer and returns 0xAB where 0 is expected.
    const std::vector<uint8_t> memory(TABLE + RECORD, 0xAB);
    struct row
    {
        const char* what;
        size_t viewLength;
        uint8_t lastByte; // the last byte of the last record
    };
    // The table is 3 * 8 = 24 bytes. A view of 23 lacks only the last byte, and a view of 12 ends
    // in the middle of the second record, so the third is missing altogether.
    const row rows[] = {
        {"the whole table", TABLE, 0xAB},
        {"one byte short", TABLE - 1, 0x00},
        {"half the table", TABLE / 2, 0x00},
    };
    for (const row& r : rows)
    {
        smartHeadTable table(headTableFormat::format8K, RECORD, RECORDS);
        table.load(frameBytes(memory.data(), r.viewLength), RECORDS);
        // The record keeps its full 8 bytes even when the view lacks some of them, so callers need
        // not check its length for an index below the record count.
        const frameBytes last = table.record(RECORDS - 1);
        EXPECT_EQ(last.size(), RECORD) << r.what;
        EXPECT_EQ(last.u8(RECORD - 1), r.lastByte) << r.what;
        // Each view covers the first record, which must therefore keep its bytes even when later
        // records are cut.
        EXPECT_EQ(table.record(0).u8(0), 0xAB) << r.what;
        // An index equal to the record count is already past the table and gives an empty view.
        EXPECT_EQ(table.record(RECORDS).size(), 0U) << r.what;
    }
}
