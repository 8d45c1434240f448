// Short, inconsistent and corrupted frames: a parse failure and no read
// outside the buffer (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "sm2_builder.h"
#include "smart_frame.h"
#include "summary_log_1280.h"
#include "summary_log_1380.h"

using namespace tessaly_parser;
using sm2_builder::frameValues;
using sm2_builder::headValues;

namespace
{
// The loops below need versions for which smart_Frame_Required_Length is above 0 and the parse
// ends in success or a parse failure. 1180h and 1234h are left out: the first parses as an empty
// summary frame, the second is not supported, and both have their own test in
// VersionsWithoutALayout.
const uint16_t ALL_VERSIONS[] = {0x0F00, 0x0F04, 0x4100, 0x4102, 0x1000, 0x8100, 0x8200, 0x8201, 0x8202,
                                 0x1100, 0x1200, 0x8300, 0x1300, 0x1280, 0x1380};

// Builds a well-formed frame to be cut or patched by the tests. The 12 V reading goes into two
// fields because the layouts read it from different places: the base frame gives volts12, a 1380h
// summary frame gives power12VLast. With 12000 in both, a nonzero voltage shows that some layout
// was decoded.
std::vector<uint8_t> sample_Frame(uint16_t version, uint8_t iface, size_t heads = 2)
{
    frameValues v;
    v.version = version;
    v.interfaceType = iface;
    v.volts12 = 12000;
    v.power12VLast = 12000;
    v.heads.assign(heads, headValues{});
    return sm2_builder::build_Frame(v);
}

std::string hex(uint16_t v)
{
    // Four hex digits, the letter h and the terminator take 6 of the 8 bytes, and a 16-bit value
    // never needs more than four digits. 0x0F00 gives "0F00h", with the leading zero kept by the
    // %04X width.
    char text[8];
    std::snprintf(text, sizeof(text), "%04Xh", v);
    return text;
}
} // namespace

TEST(SmartFrameParse, TruncatedFrameOfEveryVersionIsAParseFailure)
{
    for (uint16_t version : ALL_VERSIONS)
    {
        // 4 is the SAS interface and 8 the SATA one. The braces give both list elements the type
        // uint8_t, which the range-for needs to deduce a single element type.
        for (uint8_t iface : {uint8_t{4}, uint8_t{8}})
        {
            SCOPED_TRACE(hex(version) + " interface " + std::to_string(iface));
            std::vector<uint8_t> full = sample_Frame(version, iface);
            size_t needed = smart_Frame_Required_Length(version);
            // A required length of 0 would make needed - 1 below wrap to the largest size_t and
            // the range run past the end of full, so the test has to stop here and not merely
            // record a failure.
            ASSERT_GT(needed, 0U);
            // From an empty buffer up to one byte short of enough. Length 19 ends just before byte
            // 19, the head count, so the version at bytes 16 and 17 is present but the count is
            // not.
            for (size_t length : {size_t{0}, size_t{19}, size_t{157}, needed - 1})
            {
                // Exactly the bytes the caller has, so that any read past them is caught.
                std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
                CSMARTFrame f(cut.data(), cut.size(), iface, version);
                EXPECT_EQ(f.get_Parse_Status(), STATUS_PARSE_FAILURE) << length;
                // The uncut frame carries 12000, so 0 shows that a refused short frame leaves no
                // partly decoded values behind.
                EXPECT_EQ(f.get_12_Volts(), 0) << length;
            }
            // The other side of the boundary: with exactly the required length the same frame must
            // parse. Together with needed - 1 above, this pins the length check to one byte. The
            // frame from sample_Frame has to be at least this long.
            std::vector<uint8_t> exact(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(needed));
            CSMARTFrame f(exact.data(), exact.size(), iface, version);
            EXPECT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
        }
    }
}

// Parses a frame whose head table is exactly full, keeps its read total, then raises only the head
// count byte and compares. A layout that clamps the count gives the same total again; a layout
// that refuses gives a parse failure and a total of 0.
TEST(SmartFrameParse, HeadCountBeyondTheTable)
{
    // refused: the per-LUN and summary layouts keep only the base frame;
    // the other layouts fill the heads their table holds.
    struct
    {
        uint16_t version;
        // The number of heads the version's table has room for. One more than this is the smallest
        // count that must be clamped or refused.
        size_t mostHeads;
        bool refused;
    } cases[] = {{0x0F00, 8, false}, {0x4100, 8, false}, {0x1000, 10, false}, {0x1200, 24, false},
                 {0x1300, 20, true},  {0x1280, 24, true},  {0x1380, 20, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(hex(c.version));
        frameValues v;
        v.version = c.version;
        v.interfaceType = 8;
        headValues h;
        // Any nonzero count will do: it makes the total depend on how many heads were added up, so
        // a lost or extra head changes it.
        h.sectorsRead = 5;
        v.heads.assign(c.mostHeads, h);
        std::vector<uint8_t> fits = sm2_builder::build_Frame(v);
        CSMARTFrame ok(fits.data(), fits.size(), 8, c.version);
        EXPECT_EQ(ok.get_Parse_Status(), STATUS_SUCCESS);
        const uint64_t allHeads = ok.get_Total_LBAs_Read();
        // Guards the comparison below. If the full table already summed to 0, a clamped frame that
        // decoded no heads at all would still match allHeads.
        EXPECT_TRUE(c.refused || allHeads > 0);
        // Just past the table, then the largest count a byte can hold. For 1200h that is 25 and
        // 255, and both must give the total of the 24 heads in the table.
        for (uint8_t heads : {static_cast<uint8_t>(c.mostHeads + 1), uint8_t{255}})
        {
            std::vector<uint8_t> raw = fits;
            // Byte 19 holds the head count. Nothing else changes, so the buffer still has data for
            // mostHeads heads while the frame claims more.
            raw[19] = heads;
            CSMARTFrame f(raw.data(), raw.size(), 8, c.version);
            EXPECT_EQ(f.get_Parse_Status(), c.refused ? STATUS_PARSE_FAILURE : STATUS_SUCCESS) << int{heads};
            EXPECT_EQ(f.get_Total_LBAs_Read(), c.refused ? 0U : allHeads) << int{heads};
        }
    }
}

// In the 4 KB layout the head count may exceed the records present in the frame. The extra heads
// are accepted and read as zeros, so they neither fail the parse nor add to the totals.
TEST(SmartFrameParse, FourKFrameReadsHeadsPastItsTableAsZeroRecords)
{
    frameValues v;
    v.version = 0x1100;
    v.interfaceType = 4;
    headValues h;
    h.sectorsRead = 5;
    v.heads.assign(12, h);
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    // The count is raised from 12 to 24 after the build, so heads 12 to 23 are claimed but have no
    // record behind them.
    raw[19] = 24;
    CSMARTFrame f(raw.data(), raw.size(), 4, 0x1100);
    ASSERT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
    EXPECT_EQ(f.get_Total_LBAs_Read(), 60U); // 12 records in the frame
    // Head 20 is within the claimed 24 but past the 12 records. A decoder that ran on into the
    // bytes after the table could show a nonzero value here.
    EXPECT_EQ(f.frame_Data().heads[20].sectorsReadFromDisc, 0U);
}

// The version passed by the caller selects the layout, and the layout compares it with the version
// in the frame. On a mismatch the parse fails, yet the base frame's values stay readable while the
// heads do not.
TEST(SmartFrameParse, VersionThatDisagreesWithTheFrameKeepsOnlyTheBaseFrame)
{
    std::vector<uint8_t> raw = sample_Frame(0x1100, 4);
    // Lengthened so that the 1200h layout has enough bytes. Otherwise the parse would fail on
    // length, and the voltage would be 0 as in the truncated frames instead of 12000.
    raw.resize(8192);
    CSMARTFrame f(raw.data(), raw.size(), 4, 0x1200);
    EXPECT_EQ(f.get_Parse_Status(), STATUS_PARSE_FAILURE);
    EXPECT_EQ(f.get_12_Volts(), 12000);
    EXPECT_EQ(f.is_Summary_Frame(), 0);
    EXPECT_EQ(f.get_Total_LBAs_Read(), 0U);
}

// Three outcomes for versions that are not fully decoded: 1180h succeeds as a summary frame
// without values, 1234h is not supported, and 8100h and 8300h succeed with the base frame alone.
TEST(SmartFrameParse, VersionsWithoutALayout)
{
    std::vector<uint8_t> raw = sample_Frame(0x1200, 8);
    // The version is stored most significant byte first, so 11h and 80h at bytes 16 and 17 read as
    // 1180h, matching the version passed below.
    raw[16] = 0x11;
    raw[17] = 0x80;
    CSMARTFrame summary(raw.data(), raw.size(), 8, 0x1180);
    EXPECT_EQ(summary.get_Parse_Status(), STATUS_SUCCESS);
    EXPECT_EQ(summary.is_Summary_Frame(), 1);
    // The bytes come from sample_Frame with 12000 in them, so 0 means that nothing was decoded,
    // although the status is success. Callers can't take the status alone as a sign that values
    // are present.
    EXPECT_EQ(summary.get_12_Volts(), 0);

    // The bytes still say 1180h. The caller's 1234h decides the result: it has no layout, so the
    // status is not supported rather than a parse failure for the mismatch.
    CSMARTFrame unknown(raw.data(), raw.size(), 8, 0x1234);
    EXPECT_EQ(unknown.get_Parse_Status(), STATUS_NOT_SUPPORTED);
    // Preset to a value other than 0, so the 0 checked below must have been written by the call.
    uint8_t iface = 0xFF;
    unknown.get_Interface_Type(&iface);
    EXPECT_EQ(iface, 0);
    // Eight NUL characters, not an empty string: std::string compares by length as well, so a
    // caller testing empty() on this serial number would get false.
    EXPECT_EQ(unknown.get_Serial_Number(), std::string(8, '\0'));

    // 8100h and 8300h frames go to the 2 KB and 8 KB layouts, which keep
    // only their base frame.
    for (uint16_t version : {uint16_t{0x8100}, uint16_t{0x8300}})
    {
        frameValues v;
        v.version = version;
        v.interfaceType = 4;
        v.volts12 = 12000;
        v.spinUps = 5;
        // The spin-ups and the head values are all nonzero, so the zeros expected below show that
        // these fields were skipped, not that the frame lacked them. The voltage is the contrast:
        // it belongs to the base frame and must come through.
        v.heads.assign(3, headValues{1, 1, 1, 1, 1, 100, 100});
        std::vector<uint8_t> old = sm2_builder::build_Frame(v);
        CSMARTFrame f(old.data(), old.size(), 4, version);
        EXPECT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
        EXPECT_EQ(f.get_12_Volts(), 12000);
        EXPECT_EQ(f.get_Spin_Ups(), 0);
        EXPECT_EQ(f.get_Total_LBAs_Read(), 0U);
        EXPECT_EQ(f.frame_Data().heads[0].flyHeightClearanceOD, 0);
    }
}

// Feeds random bytes to each layout, with only the version kept valid. The values decoded don't
// matter. What counts is that the constructor and getters finish, stay within raw, and report one
// of the two expected states.
TEST(SmartFrameParse, CorruptedFramesOfEveryVersionStayInsideTheirBuffer)
{
    // The seed is fixed and std::mt19937 yields a standard sequence, so a failing round comes back
    // on the next run with the same bytes. Adding a version or changing the round count shifts the
    // bytes of the later versions.
    std::mt19937 random(20261217);
    for (uint16_t version : ALL_VERSIONS)
    {
        SCOPED_TRACE(hex(version));
        size_t size = sm2_builder::frame_Build_Length(version);
        for (int round = 0; round < 20; ++round)
        {
            std::vector<uint8_t> raw(size);
            for (uint8_t& b : raw)
            {
                b = static_cast<uint8_t>(random());
            }
            // Restores the version, high byte first. With random bytes here nearly every frame
            // would be refused as a version mismatch and the decoding behind that check would
            // hardly run.
            raw[16] = static_cast<uint8_t>(version >> 8);
            raw[17] = static_cast<uint8_t>(version);
            // The first ten rounds draw a count from 0 to 24, which many layouts can hold, so
            // their heads get decoded. The last ten take any byte value, mostly counts beyond the
            // largest table of 24.
            raw[19] = static_cast<uint8_t>(round < 10 ? random() % 25 : random());
            // The interface type is random too, so values other than 4 and 8 are tried as well.
            CSMARTFrame f(raw.data(), raw.size(), raw[21], version);
            // The getters run on a copy, so a copied frame's state is put through the same reads
            // as a frame built from the bytes.
            CSMARTFrame copy = f;
            (void)copy.get_Serial_Number();
            (void)copy.get_Firmware_Revision();
            (void)copy.get_Sectors_Read_From_Disc();
            // Either state is right, since a random head count may or may not fit. Not supported
            // would be wrong: the versions in the list all have a layout.
            EXPECT_TRUE(f.get_Parse_Status() == STATUS_SUCCESS || f.get_Parse_Status() == STATUS_PARSE_FAILURE);
        }
    }
}

// Patches single bytes into a 1280h frame to check byte order, sums across heads and 16-bit
// wrap-around. The head blocks start at byte 2560 and are 512 bytes each, so head 1 starts at
// 3072.
TEST(SummaryLog1280, DecodesFieldsAndHeadSums)
{
    frameValues v;
    v.version = 0x1280;
    v.interfaceType = 4;
    v.customerID = 0x1234;
    v.firmware = "ABCD";
    v.heads.assign(2, headValues{});
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    // Head 1: unrecovered-read counts 00000100h and 00000002h.
    raw[2560 + 512 + 204 + 2] = 0x01;
    // The two counts lie at block bytes 204 and 220, four bytes each with the highest first.
    // Adding 2 reaches the byte worth 256, and adding 3 the byte worth 1.
    raw[2560 + 512 + 220 + 3] = 0x02;
    // Head 0: MR words 00FFh and 0001h.
    raw[2560 + 31] = 0xFF;
    // The two words start at block bytes 30 and 36, so 31 and 37 are their low bytes. Their sum is
    // 00FFh + 0001h = 0100h, with a carry that would be lost if the low bytes were added alone.
    raw[2560 + 37] = 0x01;
    raw[1616] = 5; // attribute bytes are ignored on a SAS frame
    CSummeryLog1280 s(frameBytes(raw.data(), raw.size()));
    ASSERT_EQ(s.get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(s.summary().customerID, 0x1234);
    // The four characters form one big-endian number: 'A' is 41h and lands in the top byte.
    EXPECT_EQ(s.summary().firmwareRevision, 0x41424344U);
    // 256 + 2 from head 1. Head 0 adds 0, so a sum that stopped after the first head would give 0.
    EXPECT_EQ(s.sum_Unrecovered_Read_Errors(), 258U);
    EXPECT_EQ(s.get_MR_Head_Resistance(0), 0x0100);
    EXPECT_EQ(s.summary().attributes[0].id, 0);
    raw[2560 + 31] = 0xFF;
    // The first word is now FFFFh and the second 0002h. The sum 10001h doesn't fit 16 bits, and
    // the accessor keeps the low 16, which are 0001h.
    raw[2560 + 30] = 0xFF;
    raw[2560 + 37] = 0x02;
    EXPECT_EQ(CSummeryLog1280(frameBytes(raw.data(), raw.size())).get_MR_Head_Resistance(0), 0x0001);
    // The counts of 256 and 2 still stand in head 1's block, but with no heads claimed the sum
    // must not visit it.
    raw[19] = 0;
    EXPECT_EQ(CSummeryLog1280(frameBytes(raw.data(), raw.size())).sum_Unrecovered_Read_Errors(), 0U);
    // No bytes at all: the layout class reports STATUS_FAILURE here, whereas CSMARTFrame reports
    // STATUS_PARSE_FAILURE for an empty buffer.
    EXPECT_EQ(CSummeryLog1280(frameBytes()).get_Status(), STATUS_FAILURE);
}

// A summary frame in an 8 KB log has only the bytes up to the next frame:
// the head blocks past them read as zeros.
TEST(SummaryLog1280, ReadsOnlyTheBytesItIsGiven)
{
    frameValues v;
    v.version = 0x1280;
    v.interfaceType = 8;
    headValues h;
    h.reallocatedCandidates = 3;
    v.heads.assign(12, h);
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    // The head blocks start at 2560, and (8192 - 2560) / 512 = 11, so the cut falls exactly
    // between head 10 and head 11. The head count in the frame still says 12.
    raw.resize(8192); // heads 0-10 whole, head 11 cut
    CSMARTFrame f(raw.data(), raw.size(), 8, 0x1280);
    ASSERT_EQ(f.get_Parse_Status(), STATUS_SUCCESS);
    // 11 whole heads times 3. Head 11 adds 0 without failing the parse; with its block present the
    // sum would be 36.
    EXPECT_EQ(f.frame_Data().values.reallocatedCandidateSectors, 33U);
}

// Uses values that don't fit a narrower read: 010Eh would come out as 14 from one byte, and
// 00010002h as 2 from its low word.
TEST(SummaryLog1380, DecodesItsWiderFields)
{
    frameValues v;
    v.version = 0x1380;
    v.interfaceType = 8;
    v.maximumTemperature = 0x010E;
    v.totalUncorrectedReads = 0x00010002;
    for (uint8_t k = 0; k < 30; ++k)
    {
        // The first member is the attribute id. Ids run from 1 to 30, so entry 29 must show id 30,
        // and a table decoded short or shifted would show something else.
        v.attributes.push_back({static_cast<uint8_t>(k + 1), 0, 100, 100, k});
    }
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    // The four-byte field at 90 gets 00 01 in its upper half and so reads 00010000h = 65536. A
    // read of the lower half alone would give 0.
    raw[90] = 0x00;
    raw[91] = 0x01;
    // The summary layout's primary temperature, 010Eh = 270. It is patched into the bytes because
    // frameValues.primaryTemperature goes to the base frame's place, which this layout doesn't
    // read.
    raw[144] = 0x01;
    raw[145] = 0x0E;
    CSummeryLog1380 s(frameBytes(raw.data(), raw.size()));
    ASSERT_EQ(s.get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(s.summary().primaryTemperature, 270);
    EXPECT_EQ(s.summary().maximumTemperature, 270);
    EXPECT_EQ(s.summary().udsTimeStampMin, 65536U);
    EXPECT_EQ(s.summary().totalUncorrectedReads, 65538U);
    EXPECT_EQ(s.summary().attributes[29].id, 30); // all 30 entries
}

namespace
{
// One row of an expectation table: where a field lies and what the decoder made of it. Values are
// widened to 64 bits, so rows for signed fields must first cast to the unsigned type of the
// field's own width. Otherwise a 16-bit -1 would become FFFFFFFFFFFFFFFFh and not FFFFh.
struct decodedField
{
    // The head tests use the same struct with offsets counted from the start of the head's block.
    size_t offset; // in the raw frame
    uint64_t value;
};

// Each decoded field holds the value of its own bytes in a frame written by
// write_Distinct_Summary_Fields, and the table names every field the layout
// places (byte 20 and the interface byte aside).
void expect_Own_Values(uint16_t version, const std::vector<decodedField>& fields)
{
    // First direction: a row read from the wrong offset, with the wrong width or in the wrong byte
    // order shows a value other than the one written at its offset.
    for (const decodedField& f : fields)
    {
        EXPECT_EQ(f.value, sm2_builder::distinct_Summary_Value(version, f.offset)) << "frame byte " << f.offset;
    }
    // Second direction: a field listed by the builder must have a row in the caller's table.
    // Whoever adds a field to the builder's layout has to add a row too, or this fails with the
    // frame byte that lacks one.
    for (const sm2_builder::summaryField& placed : sm2_builder::summary_Layout_Fields(version))
    {
        const bool read = std::any_of(fields.begin(), fields.end(),
                                      [&](const decodedField& f) { return f.offset == placed.offset; });
        EXPECT_TRUE(read || placed.offset == 20) << "no row for frame byte " << placed.offset;
    }
}

std::vector<uint8_t> distinct_Summary_Frame(uint16_t version)
{
    frameValues v;
    v.version = version;
    v.interfaceType = 4;
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    // Has to come after the build, since it overwrites fields of a finished frame. It leaves the
    // interface type as built: the tests still read 4 from it afterwards.
    sm2_builder::write_Distinct_Summary_Fields(raw, version);
    return raw;
}
} // namespace

// Ties each named member to its frame offset by value. After a change to the 1280h decoder,
// swapped members or a shifted offset fail with the frame byte in the message.
TEST(SummaryLog1280, EveryFieldFromItsOwnBytes)
{
    const std::vector<uint8_t> raw = distinct_Summary_Frame(0x1280);
    const CSummeryLog1280 layout(frameBytes(raw.data(), raw.size()));
    ASSERT_EQ(layout.get_Status(), STATUS_SUCCESS);
    const summaryLog1280Data& s = layout.summary();
    std::vector<decodedField> fields = {
        {22, s.customerID},
        {24, s.firmwareRevision},
        {32, s.firmwareConfiguration},
        {36, s.byte36},
        {37, s.byte37},
        {38, s.byte38},
        {39, s.byte39},
        {40, s.word40},
        {42, s.byte42},
        {43, s.byte43},
        {44, s.byte44},
        {45, s.byte45},
        {46, s.sectorSize},
        {48, s.byte48},
        {49, s.byte49},
        {50, s.word50},
        {52, s.word52},
        {54, s.bgmsStatus},
        {56, s.byte56},
        {57, s.byte57},
        {58, s.controller1BitErrors},
        {59, s.alternateController1BitErrors},
        {60, s.servo1BitErrors},
        {61, s.byte61},
        {62, s.controllerDRAM1BitErrors},
        {63, s.ioeccCount},
        {64, s.word64},
        {66, s.idleTime},
        {68, s.stirCount},
        {70, s.idleState},
        {71, s.idleExitRecoveryState},
        {72, s.idleExitRecoveryTime},
        {74, s.byte74},
        {75, s.byte75},
        {76, s.msConfiguration},
        {78, s.word78},
        {80, s.dword80},
        {150, s.motorPowerLast},
        {152, s.motorPowerMin},
        {154, s.motorPowerMax},
        {184, s.word184},
        {186, s.word186},
        {188, s.word188},
        {190, s.word190},
        {192, s.word192},
        {194, s.word194},
        {196, s.rvAbsoluteMeanLast},
        {198, s.rvAbsoluteMeanMin},
        {200, s.rvAbsoluteMeanMax},
        {240, s.word240},
        {242, s.word242},
        {244, s.word244},
        {518, s.ispProtectionLast},
        {520, s.ispProtectionMin},
        {522, s.ispProtectionMax},
        {526, s.word526},
        {528, s.word528},
        {530, s.word530},
        {532, s.word532},
        {534, s.word534},
        {536, s.word536},
        {538, s.word538},
        {552, s.word552},
        {554, s.word554},
        {600, s.word600},
        {772, s.dword772},
        {780, s.totalUncorrectedReads},
        {828, s.word828},
        {896, s.qword896},
        {904, s.qword904},
        {1136, s.word1136},
        {1138, s.word1138},
        {1140, s.word1140},
    };
    for (size_t i = 0; i < 8; ++i)
    {
        // Eight consecutive four-byte values, at bytes 912, 916 and so on up to 940.
        fields.push_back({912 + 4 * i, s.dwords912[i]});
    }
    expect_Own_Values(0x1280, fields);
    EXPECT_EQ(s.interfaceType, 4);
    EXPECT_EQ(s.byte20, 0); // not decoded
    // Fields this layout does not carry stay 0.
    for (uint64_t unfilled : std::initializer_list<uint64_t>{
             s.cumulativeSpinupsLast, s.cumulativeSpinupsMin, s.word88, s.udsTimeStampMin, s.word94,
             s.framesIn168Hours, s.word98, s.summaryFrameNumber, s.ttrLastPowerCycle, s.ttrLastPowerCycleMax,
             s.stagSpinUpHoldLast, s.stagSpinUpHoldMax, s.servoSpinupTimeMin, s.servoSpinupTimeMax})
    {
        // These members exist in the summary structure but this layout has no place for them. The
        // distinct values fill the frame, so a stray read would most likely pick up something
        // other than 0.
        EXPECT_EQ(unfilled, 0U);
    }
    // The distinct values are added in 64 bits and cut to 32, which gives the same result as an
    // addition that wraps in 32 bits. Leaving out either field changes the sum.
    EXPECT_EQ(layout.sum_Word64_And_Dword772(),
              static_cast<uint32_t>(sm2_builder::distinct_Summary_Value(0x1280, 64) +
                                    sm2_builder::distinct_Summary_Value(0x1280, 772)));
}

// The same check for 1380h. Several offsets carry other fields than in 1280h: byte 84 onwards
// holds spin-up and time stamp fields, and 144 to 170 hold the temperatures and supplies, so the
// two tables can't be shared.
TEST(SummaryLog1380, EveryFieldFromItsOwnBytes)
{
    const std::vector<uint8_t> raw = distinct_Summary_Frame(0x1380);
    const CSummeryLog1380 layout(frameBytes(raw.data(), raw.size()));
    ASSERT_EQ(layout.get_Status(), STATUS_SUCCESS);
    const summaryLog1380Data& s = layout.summary();
    std::vector<decodedField> fields = {
        {22, s.customerID},
        {24, s.firmwareRevision},
        {32, s.firmwareConfiguration},
        {36, s.byte36},
        {37, s.byte37},
        {38, s.byte38},
        {39, s.byte39},
        {40, s.word40},
        {42, s.byte42},
        {43, s.byte43},
        {44, s.byte44},
        {45, s.byte45},
        {46, s.sectorSize},
        {48, s.byte48},
        {49, s.byte49},
        {54, s.bgmsStatus},
        {57, s.byte57},
        {71, s.idleExitRecoveryState},
        {72, s.idleExitRecoveryTime},
        {76, s.msConfiguration},
        {84, s.cumulativeSpinupsLast},
        {86, s.cumulativeSpinupsMin},
        {88, s.word88},
        {90, s.udsTimeStampMin},
        {94, s.word94},
        {96, s.framesIn168Hours},
        {98, s.word98},
        {100, s.summaryFrameNumber},
        {144, s.primaryTemperature},
        {146, s.minimumTemperature},
        {148, s.maximumTemperature},
        {150, s.motorPowerLast},
        {152, s.motorPowerMin},
        {154, s.motorPowerMax},
        {160, s.power12VLast},
        {162, s.power12VMin},
        {164, s.power12VMax},
        {166, s.power5VLast},
        {168, s.power5VMin},
        {170, s.power5VMax},
        {172, s.ttrLastPowerCycle},
        {174, s.ttrLastPowerCycleMax},
        {176, s.stagSpinUpHoldLast},
        {178, s.stagSpinUpHoldMax},
        {182, s.word182},
        {240, s.word240},
        {242, s.word242},
        {244, s.word244},
        {518, s.ispProtectionLast},
        {520, s.ispProtectionMin},
        {522, s.ispProtectionMax},
        {524, s.word524},
        {552, s.word552},
        {554, s.word554},
        {600, s.word600},
        {772, s.dword772},
        {780, s.totalUncorrectedReads},
        {864, s.dword864},
        {868, s.dword868},
        {896, s.qword896},
        {904, s.qword904},
        {1136, s.word1136},
        {1138, s.word1138},
        {1140, s.word1140},
    };
    for (size_t i = 0; i < 6; ++i)
    {
        // Six words at bytes 184 to 194, two bytes apart.
        fields.push_back({184 + 2 * i, s.words184[i]});
    }
    for (size_t i = 0; i < 8; ++i)
    {
        // Three arrays with different strides: words at 526 to 540, and four-byte values at 912 to
        // 940 and at 1104 to 1132.
        fields.push_back({526 + 2 * i, s.words526[i]});
        fields.push_back({912 + 4 * i, s.dwords912[i]});
        fields.push_back({1104 + 4 * i, s.dwords1104[i]});
    }
    expect_Own_Values(0x1380, fields);
    EXPECT_EQ(s.interfaceType, 4);
    EXPECT_EQ(s.byte20, 0); // not decoded
    EXPECT_EQ(layout.get_Dword772(), sm2_builder::distinct_Summary_Value(0x1380, 772));
    // The list type widens members of different sizes to uint64_t, so one loop can check them all.
    // A member that gains a place in the layout has to move from here into the table above.
    for (uint64_t unfilled : std::initializer_list<uint64_t>{s.flag1, s.flashCodeOldest, s.udsTimeStampFlag5,
                                                             s.udsTimeStampLastFlashLED, s.framesSavedFlashLED,
                                                             s.framesSavedDownload, s.framesSaved, s.activeStateLast,
                                                             s.servoSpinupTimeMin, s.servoSpinupTimeMax})
    {
        EXPECT_EQ(unfilled, 0U);
    }
}

namespace
{
// The head count goes both to the builder and to the writer of the distinct values, and the two
// must agree: the tests then read that many blocks and sum over the count stored in the frame.
std::vector<uint8_t> distinct_Head_Frame(uint16_t version, size_t heads)
{
    frameValues v;
    v.version = version;
    v.interfaceType = 4;
    v.heads.assign(heads, headValues{});
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    sm2_builder::write_Distinct_Summary_Heads(raw, version, heads);
    return raw;
}
} // namespace

// Every field of the two heads' 512-byte blocks holds a value of its own:
// each accessor reads its own offset of its own head's block, most
// significant byte first, and the sums add each head's own words.
TEST(SummaryLog1280, EveryHeadFieldFromItsOwnBytes)
{
    const std::vector<uint8_t> raw = distinct_Head_Frame(0x1280, 2);
    const CSummeryLog1280 layout(frameBytes(raw.data(), raw.size()));
    ASSERT_EQ(layout.get_Status(), STATUS_SUCCESS);
    // The same bytes are decoded a second time through CSMARTFrame, so the copying of accessor
    // results into the frame record is checked along with the accessors themselves.
    CSMARTFrame frame(raw.data(), raw.size(), 4, 0x1280);
    ASSERT_EQ(frame.get_Parse_Status(), STATUS_SUCCESS);
    const smartFrameRecord& r = frame.frame_Data();
    // Kept in 64 bits so that the test's own additions can't overflow. They are cut to 32 bits
    // only at the end, to match the width of the decoder's sums.
    uint64_t sums[7] = {};
    for (uint8_t h = 0; h < 2; ++h)
    {
        SCOPED_TRACE(static_cast<int>(h));
        // The expected value for a byte offset in this head's block. The values differ between
        // heads, so an accessor that ignored its head argument would pass for one head at most.
        const auto v = [h](size_t offset) { return sm2_builder::distinct_Summary_Head_Value(0x1280, h, offset); };
        // Offsets 0 to 372 appear here twice where an accessor and the record expose the same
        // field. The signed record members are cast to their own unsigned width, as the rows hold
        // unsigned 64-bit values.
        const std::vector<decodedField> fields = {
            {0, layout.get_Fly_Height_Clearance_OD(h)},
            {6, layout.get_Fly_Height_Low_Clearance_OD(h)},
            {12, layout.get_Fly_Height_Clearance_ID(h)},
            {18, layout.get_Fly_Height_Low_Clearance_ID(h)},
            {24, layout.get_Head_Word_24(h)},
            {48, layout.get_PZT_Calibration(h)},
            {54, layout.get_ACFF_Sine_1X(h)},
            {55, layout.get_ACFF_Cosine_1X(h)},
            {112, layout.get_Sector_Writes_Converted_From_RAW(h)},
            {140, layout.get_Head_Word_140(h)},
            {240, layout.get_Number_Of_Velocity_Observer(h)},
            {244, layout.get_TMD_Counts(h)},
            {248, layout.get_Velocity_Observer(h)},
            {370, layout.get_DOS_Need_To_Scan(h)},
            {372, layout.get_DOS_Ought_To_Scan(h)},
            // The frame record's head entry, from the same accessors.
            {0, r.heads[h].flyHeightClearanceOD},
            {6, r.heads[h].flyHeightLowClearanceOD},
            {12, r.heads[h].flyHeightClearanceID},
            {18, r.heads[h].flyHeightLowClearanceID},
            {48, static_cast<uint16_t>(r.heads[h].pztCalibration)},
            {54, static_cast<uint8_t>(r.heads[h].acffSine1X)},
            {55, static_cast<uint8_t>(r.heads[h].acffCosine1X)},
            {56, static_cast<uint8_t>(r.heads[h].acffSine2X)},
            {57, static_cast<uint8_t>(r.heads[h].acffCosine2X)},
            {112, r.heads[h].sectorWritesConvertedFromRaw},
            {140, r.heads[h].writeFaultCount},
            {240, r.heads[h].velocityObserverCount},
            {244, r.heads[h].tmdCounts},
            {248, r.heads[h].velocityObserver},
            {370, r.heads[h].dosNeedToScan},
            {372, r.heads[h].dosOughtToScan},
        };
        for (const decodedField& f : fields)
        {
            EXPECT_EQ(f.value, v(f.offset)) << "block byte " << f.offset;
        }
        // The resistance is the sum of the words at 30 and 36, cut to 16 bits as in
        // DecodesFieldsAndHeadSums. It has no offset of its own, so it can't be a row of the
        // table.
        const uint16_t resistance = static_cast<uint16_t>(v(30) + v(36));
        EXPECT_EQ(layout.get_MR_Head_Resistance(h), resistance);
        EXPECT_EQ(r.heads[h].mrHeadResistance, resistance);
        // One entry per sum, in the order checked after the loop. Two of them join two fields: 180
        // with 164, and 204 with 220. The value at 164 counts twice, once in the anticipatory
        // seeks and once in its own sum.
        const uint64_t parts[7] = {v(300), v(180) + v(164), v(120), v(204) + v(220), v(296), v(160), v(164)};
        for (size_t k = 0; k < 7; ++k)
        {
            sums[k] += parts[k];
        }
    }
    // Cutting the 64-bit total to 32 bits equals adding in 32 bits with wrap-around, so the
    // comparison also holds if the distinct values overflow the sum.
    const uint32_t expected[7] = {static_cast<uint32_t>(sums[0]), static_cast<uint32_t>(sums[1]),
                                  static_cast<uint32_t>(sums[2]), static_cast<uint32_t>(sums[3]),
                                  static_cast<uint32_t>(sums[4]), static_cast<uint32_t>(sums[5]),
                                  static_cast<uint32_t>(sums[6])};
    EXPECT_EQ(layout.sum_DAR_Entries(), expected[0]);
    EXPECT_EQ(layout.sum_Anticipatory_Seeks(), expected[1]);
    EXPECT_EQ(layout.sum_Read_Recovered_Errors(), expected[2]);
    EXPECT_EQ(layout.sum_Unrecovered_Read_Errors(), expected[3]);
    EXPECT_EQ(layout.sum_Head_Word_296(), expected[4]);
    EXPECT_EQ(layout.sum_Head_Dword_160(), expected[5]);
    EXPECT_EQ(layout.sum_Head_Dword_164(), expected[6]);
    // The frame record carries four of the seven sums; they must equal what the layout's own
    // methods returned.
    EXPECT_EQ(r.values.reallocatedCandidateSectors, expected[0]);
    EXPECT_EQ(r.values.anticipatorySeeks, expected[1]);
    EXPECT_EQ(r.values.readRecoveredErrors, expected[2]);
    EXPECT_EQ(r.values.unrecoveredReadErrors, expected[3]);
}

// Every field of the two heads' 576-byte blocks holds a value of its own:
// the frame record's summary head entries take each from its own offset of
// its own head's block, and the sums add each head's own words.
TEST(SummaryLog1380, EveryHeadFieldFromItsOwnBytes)
{
    // Blocks are 576 bytes here against 512 in 1280h. Head 0 would read correctly even with the
    // wrong block size, so the second head is what tests the step from block to block.
    const std::vector<uint8_t> raw = distinct_Head_Frame(0x1380, 2);
    CSMARTFrame frame(raw.data(), raw.size(), 4, 0x1380);
    ASSERT_EQ(frame.get_Parse_Status(), STATUS_SUCCESS);
    const smartFrameRecord& r = frame.frame_Data();
    uint64_t sums[4] = {};
    for (uint8_t h = 0; h < 2; ++h)
    {
        SCOPED_TRACE(static_cast<int>(h));
        const auto v = [h](size_t offset) { return sm2_builder::distinct_Summary_Head_Value(0x1380, h, offset); };
        const smartSummaryHeadRecord& e = r.summaryHeads[h];
        // The expected offsets in the 576-byte block for the entries of summaryHeads. Signed
        // members are cast to their own unsigned width before they are widened.
        std::vector<decodedField> fields = {
            {24, e.mreHeadResistanceLast},
            {26, e.mreHeadResistanceMin},
            {28, e.mreHeadResistanceMax},
            {30, e.writerHeaterResistanceLast},
            {32, e.writerHeaterResistanceMin},
            {34, e.writerHeaterResistanceMax},
            {36, e.readHeaterResistanceLast},
            {38, e.readHeaterResistanceMin},
            {40, e.readHeaterResistanceMax},
            {42, e.secondMreHeadResistanceLast},
            {44, e.secondMreHeadResistanceMin},
            {46, e.secondMreHeadResistanceMax},
            {48, static_cast<uint16_t>(e.pztCalibrationLast)},
            {50, static_cast<uint16_t>(e.pztCalibrationMin)},
            {54, static_cast<uint8_t>(e.acffSine1X)},
            {55, static_cast<uint8_t>(e.acffCosine1X)},
            {56, static_cast<uint8_t>(e.acffSine2X)},
            {57, static_cast<uint8_t>(e.acffCosine2X)},
            {58, e.asymmetryLast},
            {59, e.asymmetryMin},
            {60, e.asymmetryMax},
            {61, e.secondAsymmetryLast},
            {62, e.secondAsymmetryMin},
            {63, e.secondAsymmetryMax},
            {80, e.sectorsReadForegroundHost},
            {88, e.sectorsWrittenForegroundHost},
            {292, e.reassignCommands},
            {296, e.cumulativeGlistEntries},
            {300, e.darEntries},
            {368, e.dosScrubs},
            {370, e.dosNeedToScan},
            {372, e.dosOughtToScan},
            {378, e.writeFaultScansCount},
            {382, e.readAfterWriteHighFlyWrites},
            {400, e.fafhPassiveClearanceMinOD},
            {402, e.fafhPassiveClearanceMinID},
            {404, e.fafhPassiveClearanceMinMD},
            {406, e.fafhPassiveClearanceMaxOD},
            {408, e.fafhPassiveClearanceMaxID},
            {410, e.fafhPassiveClearanceMaxMD},
            {412, e.fafhAppliedClearanceDeltaMinOD},
            {414, e.fafhAppliedClearanceDeltaMinID},
            {416, e.fafhAppliedClearanceDeltaMinMD},
            {418, e.fafhAppliedClearanceDeltaMaxOD},
            {422, e.fafhAppliedClearanceDeltaMaxMD},
            {448, e.writePowerOnTimeSeconds},
        };
        for (size_t i = 0; i < 12; ++i)
        {
            // These twelve words cover block bytes 0 to 23, just ahead of the named resistances at
            // 24.
            fields.push_back({2 * i, e.blockWords[i]});
        }
        for (size_t i = 0; i < 3; ++i)
        {
            // These entries lie at odd offsets: the minimums at 433, 435 and 437, the maximums at
            // 439, 441 and 443. An offset rounded to an even byte would mix two neighbours.
            fields.push_back({433 + 2 * i, e.iterationRadiusMin[i]});
            fields.push_back({439 + 2 * i, e.iterationRadiusMax[i]});
        }
        for (const decodedField& f : fields)
        {
            EXPECT_EQ(f.value, v(f.offset)) << "block byte " << f.offset;
        }
        // The same block offsets as the first four sums of 1280h. Only the distance between blocks
        // differs, so these sums also show that each layout uses its own block size.
        const uint64_t parts[4] = {v(300), v(180) + v(164), v(120), v(204) + v(220)};
        for (size_t k = 0; k < 4; ++k)
        {
            sums[k] += parts[k];
        }
    }
    EXPECT_EQ(r.values.reallocatedCandidateSectors, static_cast<uint32_t>(sums[0]));
    EXPECT_EQ(r.values.anticipatorySeeks, static_cast<uint32_t>(sums[1]));
    EXPECT_EQ(r.values.readRecoveredErrors, static_cast<uint32_t>(sums[2]));
    EXPECT_EQ(r.values.unrecoveredReadErrors, static_cast<uint32_t>(sums[3]));
}

namespace
{
// The graded fields by short names, for the rows below.
constexpr smartFrameField POH = FRAME_FIELD_POWER_ON_HOURS;
constexpr smartFrameField PRIMARY = FRAME_FIELD_PRIMARY_TEMPERATURE;
constexpr smartFrameField MINIMUM = FRAME_FIELD_MINIMUM_TEMPERATURE;
constexpr smartFrameField MAXIMUM = FRAME_FIELD_MAXIMUM_TEMPERATURE;
constexpr smartFrameField V12 = FRAME_FIELD_12_VOLTS;
constexpr smartFrameField V5 = FRAME_FIELD_5_VOLTS;
constexpr smartFrameField RESETS = FRAME_FIELD_COM_RESETS;
constexpr smartFrameField GLIST = FRAME_FIELD_G_LIST_ENTRIES;
constexpr smartFrameField WRITE_FAULTS = FRAME_FIELD_HEAD_WRITE_FAULTS;
constexpr smartFrameField MR = FRAME_FIELD_MR_HEAD_RESISTANCE;
constexpr smartFrameField DAR = FRAME_FIELD_REALLOCATED_CANDIDATES;
constexpr smartFrameField F27 = FRAME_FIELD_27;
constexpr smartFrameField F28 = FRAME_FIELD_28;
constexpr smartFrameField F29 = FRAME_FIELD_29;
constexpr smartFrameField CMD_TO9 = FRAME_FIELD_COMMAND_TIMEOUT_9;
constexpr smartFrameField ATTRIBUTES = FRAME_FIELD_SMART_ATTRIBUTES;
constexpr smartFrameField BINS = FRAME_FIELD_TRANSFER_BINS;
constexpr smartFrameField POWER = FRAME_FIELD_POWER_TELEMETRY;
constexpr smartFrameField CIVE = FRAME_FIELD_CIVE_SCORES;

// Asks the frame about each field number in turn and collects the ones it holds. The result comes
// out in ascending field order, so callers can compare it with == as long as their own lists are
// in that order. The loop relies on the fields being numbered from 0 with SMART_FRAME_FIELD_COUNT
// one past the last.
std::vector<smartFrameField> held_By(const CSMARTFrame& f)
{
    std::vector<smartFrameField> held;
    for (int field = 0; field < SMART_FRAME_FIELD_COUNT; ++field)
    {
        if (f.holds_Field(static_cast<smartFrameField>(field)))
        {
            held.push_back(static_cast<smartFrameField>(field));
        }
    }
    return held;
}
} // namespace

// A frame holds a graded field only where its version's layout places it: the
// regular layouts their base frame, heads and device values (SATA frames the
// attribute table instead), the versions that keep only a base record that
// record, the summary layouts what their parse moves into the record by name,
// 1180h frames and versions without a layout nothing. The power telemetry
// lies in the environment block that only the 4 KB and 8 KB layouts keep,
// the CIVE scores only in per-LUN frames; no summary layout places transfer
// bins, power telemetry or CIVE scores.
TEST(SmartFrameParse, TheGradedFieldsEachVersionHolds)
{
    // Compared as it stands for the versions that keep only a base record, so it must itself be in
    // field order.
    const std::vector<smartFrameField> base = {POH, PRIMARY, MINIMUM, MAXIMUM, V12, V5, RESETS, BINS};
    // In field order, as held_By lists them.
    auto with = [&base](std::initializer_list<smartFrameField> more) {
        std::vector<smartFrameField> all = base;
        all.insert(all.end(), more);
        // The added fields don't all belong after the base ones, so appending alone would break
        // the order that held_By produces and the vectors would differ despite equal contents.
        std::sort(all.begin(), all.end());
        return all;
    };
    // Where a regular layout appears with both interfaces, the rows differ in one respect:
    // interface 4 has the numbered fields and the command timeout, interface 8 has the attribute
    // table. The summary rows gain the attribute table on interface 8 and lose nothing. Lists
    // written out by hand must keep field order.
    const struct
    {
        uint16_t version;
        uint8_t iface;
        std::vector<smartFrameField> held;
    } rows[] = {
        {0x1200, 4, with({GLIST, WRITE_FAULTS, MR, DAR, F27, F28, F29, CMD_TO9, POWER})},
        {0x1200, 8, with({GLIST, WRITE_FAULTS, MR, DAR, ATTRIBUTES, POWER})},
        {0x1300, 4, with({GLIST, WRITE_FAULTS, MR, DAR, F27, F28, F29, CMD_TO9, POWER, CIVE})},
        {0x1300, 8, with({GLIST, WRITE_FAULTS, MR, DAR, ATTRIBUTES, POWER, CIVE})},
        {0x1100, 4, with({GLIST, WRITE_FAULTS, MR, DAR, F27, F28, F29, CMD_TO9, POWER})},
        {0x1000, 4, with({GLIST, WRITE_FAULTS, MR, F27, F29, CMD_TO9})},
        {0x1000, 8, with({GLIST, WRITE_FAULTS, MR, ATTRIBUTES})},
        {0x4100, 4, with({GLIST, WRITE_FAULTS, MR, F27, CMD_TO9})},
        {0x8100, 4, base},
        {0x8202, 4, base},
        {0x8300, 4, base},
        {0x1280, 4, {POH, RESETS, WRITE_FAULTS, MR, DAR}},
        {0x1280, 8, {POH, RESETS, WRITE_FAULTS, MR, DAR, ATTRIBUTES}},
        {0x1380, 4, {POH, PRIMARY, MINIMUM, MAXIMUM, V12, V5, RESETS, DAR}},
        {0x1380, 8, {POH, PRIMARY, MINIMUM, MAXIMUM, V12, V5, RESETS, DAR, ATTRIBUTES}},
        {0x1180, 4, {}},
        {0x1180, 8, {}},
        {0x1234, 4, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(hex(row.version) + " interface " + std::to_string(row.iface));
        frameValues v;
        v.version = row.version;
        v.interfaceType = row.iface;
        v.heads.assign(2, headValues{});
        std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
        // Lengthens shorter frames to 8 KB so that length can't be the reason a field is missing,
        // and leaves longer ones as they are. The explicit size_t is needed because std::max can't
        // deduce one type from size() and an int literal.
        raw.resize(std::max<size_t>(raw.size(), 8192));
        CSMARTFrame f(raw.data(), raw.size(), row.iface, row.version);
        EXPECT_EQ(held_By(f), row.held);
    }

    // A frame too short for its layout holds nothing; a frame layout that
    // refuses all but the base frame (a copied version of another layout, a
    // per-LUN head count past its table) holds the base frame alone.
    std::vector<uint8_t> summary = sample_Frame(0x1380, 4);
    // Cut far below the required length. The parse fails before anything is kept, base frame
    // included, unlike the two refusals that follow.
    summary.resize(100);
    EXPECT_EQ(held_By(CSMARTFrame(summary.data(), summary.size(), 4, 0x1380)), std::vector<smartFrameField>{});
    std::vector<uint8_t> other = sample_Frame(0x1100, 4);
    // Long enough for the 1200h layout, so it is the version 1100h in the bytes that gets the
    // frame refused.
    other.resize(8192);
    EXPECT_EQ(held_By(CSMARTFrame(other.data(), other.size(), 4, 0x1200)), base);
    std::vector<uint8_t> crowded = sample_Frame(0x1300, 4, 2);
    // One more than the 20 heads the 1300h table holds. The frame was built with 2 heads, so only
    // the claimed count is out of range.
    crowded[19] = 21;
    EXPECT_EQ(held_By(CSMARTFrame(crowded.data(), crowded.size(), 4, 0x1300)), base);
    // A summary frame holds what its layout places only while its head count
    // fits the layout's head table (24 heads for 1280h, 20 for 1380h): one
    // head more, the layout refuses the frame and it holds nothing.
    const std::vector<smartFrameField> summary1280 = {POH, RESETS, WRITE_FAULTS, MR, DAR};
    const std::vector<smartFrameField> summary1380 = {POH, PRIMARY, MINIMUM, MAXIMUM, V12, V5, RESETS, DAR};
    const struct
    {
        uint16_t version;
        uint8_t heads;
        std::vector<smartFrameField> held;
    } headCounts[] = {
        {0x1280, 24, summary1280}, {0x1280, 25, {}}, {0x1380, 20, summary1380}, {0x1380, 21, {}},
    };
    for (const auto& row : headCounts)
    {
        SCOPED_TRACE(hex(row.version) + " with " + std::to_string(row.heads) + " heads");
        std::vector<uint8_t> frame = sample_Frame(row.version, 4);
        // The frame has only two built heads, but blocks missing from the buffer read as zeros and
        // don't cause a refusal. That leaves the count set below as the one thing that separates
        // each accepted row from the refused one after it.
        frame.resize(std::max<size_t>(frame.size(), 8192));
        frame[19] = row.heads;
        EXPECT_EQ(held_By(CSMARTFrame(frame.data(), frame.size(), 4, row.version)), row.held);
    }
}

// A summary frame's temperatures and supplies are read where its layout
// places them, as signed tenths; a 1280h frame places none of them.
TEST(SmartFrameParse, SummaryTemperaturesAndSuppliesStandWhereTheLayoutPutsThem)
{
    // Puts different values in the base frame's places and in the summary's, so the result tells
    // which place was read. The same values are then built as 1280h, where the getters must return
    // 0.
    frameValues v;
    v.version = 0x1380;
    v.interfaceType = 4;
    v.thirdTemperature = 300; // the base frame's places: not the summary's
    v.primaryTemperature = 300;
    v.volts12 = 11000;
    v.maximumTemperature = 0xFFCE; // -5.0
    v.minimumTemperature = -105;
    v.power12VLast = 12345;
    v.power5VLast = 4987;
    std::vector<uint8_t> raw = sm2_builder::build_Frame(v);
    raw[144] = 0x01; // primary temperature 01F4h: 50.0
    raw[145] = 0xF4;
    CSMARTFrame summary(raw.data(), raw.size(), 4, 0x1380);
    int16_t tenths = 0;
    // This getter returns the maximum temperature: FFCEh is 65486 unsigned, and as a signed 16-bit
    // value 65486 - 65536 = -50, that is -5.0 degrees.
    summary.get_Frame_Field_19(&tenths);
    EXPECT_EQ(tenths, -50);
    summary.get_Primary_Temperature(&tenths);
    EXPECT_EQ(tenths, 500);
    // The cast reads the 16 stored bits as signed: -105 is stored as FF97h and stands for -10.5
    // degrees.
    EXPECT_EQ(static_cast<int16_t>(summary.frame_Data().summary.minimumTemperature), -105);
    // The summary's 12345, not the 11000 at the base frame's place.
    EXPECT_EQ(summary.get_12_Volts(), 12345);
    EXPECT_EQ(summary.get_5_Volts(), 4987);

    // Only the version changes; v keeps its other values. The bytes at 144 and 148 are then filled
    // as in a 1380h frame, with 500 and 02EEh = 750, to show that a 1280h frame isn't read at
    // those places.
    v.version = 0x1280;
    raw = sm2_builder::build_Frame(v);
    raw[144] = 0x01;
    raw[145] = 0xF4;
    raw[148] = 0x02;
    raw[149] = 0xEE;
    CSMARTFrame older(raw.data(), raw.size(), 4, 0x1280);
    // tenths still holds 500 from the earlier call, so 0 here means that the getter wrote it.
    older.get_Frame_Field_19(&tenths);
    EXPECT_EQ(tenths, 0);
    // A returned 0 could also be a true reading of 0.0 degrees. holds_Field is what tells a
    // missing field from a zero one.
    EXPECT_FALSE(older.holds_Field(FRAME_FIELD_MAXIMUM_TEMPERATURE));
    older.get_Primary_Temperature(&tenths);
    EXPECT_EQ(tenths, 0);
    EXPECT_EQ(older.get_12_Volts(), 0);
    EXPECT_FALSE(older.holds_Field(FRAME_FIELD_12_VOLTS));
}
