// The SM2 frame counter table: each row's count read from a decoded frame
// where the row says it stands, its placeholder of all ones in its own
// width, the frames whose layout does not place it, and the step over the
// frames without a count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_counters.h"
#include "sm2_frame_counters.h"
#include "sm2_health_scenarios.h"
#include "smart_frame.h"

using namespace tessaly_parser;
using sm2_builder::frameValues;

namespace
{
constexpr size_t HEADS = 2;

bool applies(const frameCounterRow& row, bool sas)
{
    return sas ? row.place != counterPlace::ataAttribute : row.place != counterPlace::scsiFrameField;
}

// A healthy frame of the interface (1200h unless another version), decoded.
frameValues healthy_Frame(bool sas)
{
    sm2_builder::logValues log = sas ? sm2_builder::healthy_SAS_Log(1, 100) : sm2_builder::healthy_SATA_Log(1, 100);
    return log.frames.at(0);
}

CSMARTFrame decoded(const frameValues& values)
{
    const std::vector<uint8_t> raw = sm2_builder::build_Frame(values);
    return CSMARTFrame(raw.data(), raw.size(), values.interfaceType, values.version);
}

// A count of its own for each row (0101h, 0202h, ... kept to the row's
// width: a byte-wide row its index + 1), so that a count read from another
// row's place shows.
uint64_t distinct_Count(const frameCounterRow& row)
{
    const uint64_t n = row.counter + 1U;
    return row.bytes == 1 ? n : (n << 8 | n);
}
} // namespace

// Every row reads its own count: an attribute's raw bytes from its first
// byte (beside other bytes of the raw field that are no part of it: 01h 02h
// in bytes 4-5 of the 32-bit counts, 5Ah in byte 6 of the six-byte ones), a
// field of its own, the sum of the heads' words (the second head adds 7).
TEST(FrameCounters, EachRowReadsItsOwnCount)
{
    for (const bool sas : {false, true})
    {
        frameValues values = healthy_Frame(sas);
        for (const frameCounterRow& row : frame_Counter_Rows())
        {
            if (!applies(row, sas))
            {
                continue;
            }
            if (row.place == counterPlace::ataAttribute && row.firstByte == 0 && row.bytes == 4)
            {
                sm2_builder::attribute(values.attributes, row.attributeId).raw |= 0x020100000000ULL;
            }
            if (row.place == counterPlace::ataAttribute && row.bytes == 6)
            {
                sm2_builder::attribute(values.attributes, row.attributeId).raw |= 0x5A000000000000ULL;
            }
            ASSERT_TRUE(sm2_builder::set_Frame_Counter(values, row, distinct_Count(row))) << row.name;
        }
        values.heads.at(1).writeFaults = 7;
        const CSMARTFrame frame = decoded(values);
        for (const frameCounterRow& row : frame_Counter_Rows())
        {
            SCOPED_TRACE(std::string(sas ? "SAS " : "SATA ") + row.name);
            const counterReading reading = frame_Counter(frame.frame_Data(), row.counter, HEADS);
            if (!applies(row, sas))
            {
                // SATA frames keep attributes where SCSI-family frames keep
                // their fields (the reallocated candidates they keep too).
                EXPECT_EQ(reading.held, !sas && row.counter == COUNTER_REALLOCATED_CANDIDATES);
                continue;
            }
            const uint64_t expected = distinct_Count(row) + (row.counter == COUNTER_HEAD_WRITE_FAULTS ? 7 : 0);
            EXPECT_TRUE(reading.held);
            EXPECT_EQ(reading.count, expected);
            uint64_t field = 0;
            EXPECT_TRUE(frame_Counter_Field(frame.frame_Data(), row.counter, HEADS, &field));
            EXPECT_EQ(field, expected);
        }
    }
}

// All ones in the row's own width is no count, whatever the raw bytes
// beside it hold; one short of all ones is a count. A head's word of all
// ones leaves the frame without the heads' sum, the other head's included.
TEST(FrameCounters, AllOnesInTheCountersOwnWidthIsNone)
{
    for (const bool sas : {false, true})
    {
        for (const frameCounterRow& row : frame_Counter_Rows())
        {
            if (!applies(row, sas))
            {
                continue;
            }
            SCOPED_TRACE(std::string(sas ? "SAS " : "SATA ") + row.name);
            const uint64_t ones = sm2_builder::counter_All_Ones(row);
            // The raw bytes beside an attribute's count: none, and FFh.
            for (const uint64_t beside : {uint64_t{0}, uint64_t{0x00FFFFFFFFFFFFFF}})
            {
                if (beside != 0 && row.place != counterPlace::ataAttribute)
                {
                    continue;
                }
                frameValues values = healthy_Frame(sas);
                if (beside != 0)
                {
                    sm2_builder::attribute(values.attributes, row.attributeId).raw = beside;
                }
                ASSERT_TRUE(sm2_builder::set_Frame_Counter(values, row, ones));
                // The first head's word alone: the second keeps none.
                if (row.place == counterPlace::headSum)
                {
                    values.heads.at(1).writeFaults = 0;
                }
                EXPECT_FALSE(frame_Counter(decoded(values).frame_Data(), row.counter, HEADS).held) << beside;
                ASSERT_TRUE(sm2_builder::set_Frame_Counter(values, row, ones - 1));
                const counterReading shortOfOnes = frame_Counter(decoded(values).frame_Data(), row.counter, HEADS);
                EXPECT_TRUE(shortOfOnes.held) << beside;
                // The reallocated candidates are the sum of each head's low 16 bits.
                const uint64_t expected = row.counter == COUNTER_REALLOCATED_CANDIDATES ? 0xFFFE : ones - 1;
                EXPECT_EQ(shortOfOnes.count, expected) << beside;
            }
        }
    }
    // Six FFh raw bytes beside a seventh byte of 00h (the drive's
    // placeholder of a six-byte field) and of FFh: no count of 241, 242, 10.
    for (const uint64_t raw : {uint64_t{0x0000FFFFFFFFFFFF}, uint64_t{0x00FFFFFFFFFFFFFF}})
    {
        for (const frameCounter c : {COUNTER_SECTORS_WRITTEN, COUNTER_SECTORS_READ, COUNTER_SPIN_RETRIES})
        {
            EXPECT_FALSE(attribute_Counter(raw, c).held) << c << " " << raw;
        }
    }
    EXPECT_EQ(attribute_Counter(0x00FFFFFFFFFFFFFE, COUNTER_SECTORS_WRITTEN).count, 0xFFFFFFFFFFFEULL);
    // 188's three counts are their own bytes: total, over 5 s, over 7.5 s.
    const uint64_t timeouts = 0x00AA000300020001ULL;
    EXPECT_EQ(attribute_Counter(timeouts, COUNTER_COMMAND_TIMEOUTS).count, 1U);
    EXPECT_EQ(attribute_Counter(timeouts, COUNTER_TIMEOUTS_OVER_5S).count, 2U);
    EXPECT_EQ(attribute_Counter(timeouts, COUNTER_TIMEOUTS_OVER_7S).count, 3U);
    EXPECT_FALSE(attribute_Counter(0xFFFF00000000ULL, COUNTER_TIMEOUTS_OVER_7S).held);
    EXPECT_TRUE(attribute_Counter(0xFFFF00000000ULL, COUNTER_TIMEOUTS_OVER_5S).held);
    // A raw attribute value is no frame field's count.
    EXPECT_FALSE(attribute_Counter(5, COUNTER_COM_RESETS).held);
    // A head's word of all ones beside another head's count.
    frameValues faults = healthy_Frame(false);
    faults.heads.at(0).writeFaults = 3;
    faults.heads.at(1).writeFaults = 0xFFFF;
    EXPECT_FALSE(frame_Counter(decoded(faults).frame_Data(), COUNTER_HEAD_WRITE_FAULTS, HEADS).held);
    // A head past the log's heads is not read: one head.
    const counterReading first = frame_Counter(decoded(faults).frame_Data(), COUNTER_HEAD_WRITE_FAULTS, 1);
    EXPECT_TRUE(first.held);
    EXPECT_EQ(first.count, 3U);
}

// A frame whose layout does not place the field holds no count of it, its
// bits what they may: a 1380h summary frame holds no G-list and no
// per-head write faults, a 1280h one no temperature-side fields, no SCSI
// frame fields; a 2 KB SAS frame no field 28 and no reallocated candidates.
TEST(FrameCounters, AFieldTheLayoutDoesNotPlaceHoldsNone)
{
    const struct
    {
        const char* what;
        bool sas;
        uint16_t version;
        std::vector<frameCounter> none;
        std::vector<frameCounter> held;
    } rows[] = {
        {"SATA 1380h", false, 0x1380, {COUNTER_G_LIST_ENTRIES, COUNTER_HEAD_WRITE_FAULTS},
         {COUNTER_CRC_ERRORS, COUNTER_COM_RESETS, COUNTER_SECTORS_WRITTEN}},
        {"SATA 1280h", false, 0x1280, {COUNTER_G_LIST_ENTRIES}, {COUNTER_CRC_ERRORS, COUNTER_HEAD_WRITE_FAULTS}},
        {"SAS 1280h", true, 0x1280,
         {COUNTER_SCSI_RETIRED_SECTORS, COUNTER_SCSI_IOEDC, COUNTER_SCSI_LOAD_UNLOADS, COUNTER_SCSI_COMMAND_TIMEOUTS,
          COUNTER_G_LIST_ENTRIES},
         {COUNTER_REALLOCATED_CANDIDATES, COUNTER_COM_RESETS}},
        {"SAS 1000h", true, 0x1000, {COUNTER_SCSI_IOEDC, COUNTER_REALLOCATED_CANDIDATES},
         {COUNTER_SCSI_RETIRED_SECTORS, COUNTER_SCSI_LOAD_UNLOADS, COUNTER_SCSI_COMMAND_TIMEOUTS}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        frameValues values = healthy_Frame(r.sas);
        sm2_builder::set_Frame_Version(values, r.version);
        for (const frameCounterRow& row : frame_Counter_Rows())
        {
            if (applies(row, r.sas))
            {
                (void)sm2_builder::set_Frame_Counter(values, row, 5);
            }
        }
        const CSMARTFrame frame = decoded(values);
        for (const frameCounter c : r.none)
        {
            EXPECT_FALSE(frame_Counter(frame.frame_Data(), c, HEADS).held) << frame_Counter_Row(c).name;
            uint64_t field = 0;
            EXPECT_FALSE(frame_Counter_Field(frame.frame_Data(), c, HEADS, &field)) << frame_Counter_Row(c).name;
        }
        for (const frameCounter c : r.held)
        {
            EXPECT_TRUE(frame_Counter(frame.frame_Data(), c, HEADS).held) << frame_Counter_Row(c).name;
        }
    }
}

// The deltas of a running total over frames newest first: against the
// nearest older frame that holds a count, 0 where that is more and for the
// oldest that holds one; a frame without a count holds no delta.
TEST(FrameCounters, RunningTotalDeltasStepOverFramesWithoutACount)
{
    const counterReading none{};
    const auto count = [](uint64_t c) { return counterReading{c, true}; };
    const struct
    {
        const char* what;
        std::vector<counterReading> counts;
        std::vector<counterReading> deltas;
    } rows[] = {
        {"every frame", {count(10), count(6), count(5)}, {count(4), count(1), count(0)}},
        {"a frame between", {count(10), none, count(6), count(5)}, {count(4), none, count(1), count(0)}},
        {"two frames between", {count(10), none, none, count(5)}, {count(5), none, none, count(0)}},
        {"the newest", {none, count(6), count(5)}, {none, count(1), count(0)}},
        {"the oldest", {count(10), count(6), none}, {count(4), count(0), none}},
        {"a count that went down", {count(3), none, count(5)}, {count(0), none, count(0)}},
        {"no frame", {none, none}, {none, none}},
        {"one short of all ones", {count(0xFFFFFFFE), none, count(1)}, {count(0xFFFFFFFD), none, count(0)}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        const std::vector<counterReading> got = running_Total_Deltas(r.counts);
        ASSERT_EQ(got.size(), r.deltas.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].held, r.deltas[i].held) << i;
            EXPECT_EQ(got[i].count, r.deltas[i].count) << i;
        }
    }
    const std::vector<counterReading> readings = {none, count(3), none, count(1)};
    EXPECT_EQ(nearest_Held_From(readings, 0), 1U);
    EXPECT_EQ(nearest_Held_From(readings, 1), 1U);
    EXPECT_EQ(nearest_Held_From(readings, 2), 3U);
    EXPECT_EQ(nearest_Held_From(readings, 4), 4U);
    EXPECT_EQ(nearest_Held_From(std::vector<counterReading>{none, none}, 0), 2U);
}

// The G-list and reallocated-candidate totals are sums of the heads' words:
// a head whose word is all ones in the width the layout reads it (16 bits,
// or 32 for the G-list of 8 KB frames; the reallocated candidates as each
// head's low 16 bits) leaves the frame without the total, the first head or
// the last, beside the other head's count of 5; one short of all ones is a
// count that adds to the other head's (a 32-bit word alone).
TEST(FrameCounters, AHeadWordOfAllOnesLeavesTheFrameWithoutItsTotal)
{
    const struct
    {
        const char* what;
        bool sas;
        uint16_t version;
        frameCounter counter;
        uint32_t ones;
    } rows[] = {
        {"SATA 0F00h G-list", false, 0x0F00, COUNTER_G_LIST_ENTRIES, 0xFFFF},
        {"SATA 4100h G-list", false, 0x4100, COUNTER_G_LIST_ENTRIES, 0xFFFF},
        {"SAS 1000h G-list", true, 0x1000, COUNTER_G_LIST_ENTRIES, 0xFFFF},
        {"SATA 1100h G-list", false, 0x1100, COUNTER_G_LIST_ENTRIES, 0xFFFF},
        {"SAS 1100h G-list", true, 0x1100, COUNTER_G_LIST_ENTRIES, 0xFFFF},
        {"SATA 1200h G-list", false, 0x1200, COUNTER_G_LIST_ENTRIES, 0xFFFFFFFF},
        {"SAS 1300h G-list", true, 0x1300, COUNTER_G_LIST_ENTRIES, 0xFFFFFFFF},
        {"SAS 1200h reallocated candidates", true, 0x1200, COUNTER_REALLOCATED_CANDIDATES, 0xFFFF},
        {"SAS 1300h reallocated candidates", true, 0x1300, COUNTER_REALLOCATED_CANDIDATES, 0xFFFF},
        {"SAS 1280h reallocated candidates", true, 0x1280, COUNTER_REALLOCATED_CANDIDATES, 0xFFFF},
        {"SAS 1380h reallocated candidates", true, 0x1380, COUNTER_REALLOCATED_CANDIDATES, 0xFFFF},
    };
    const auto head_Word = [](frameValues& values, size_t head, frameCounter counter) -> uint32_t& {
        sm2_builder::headValues& h = values.heads.at(head);
        return counter == COUNTER_G_LIST_ENTRIES ? h.gListEntries : h.reallocatedCandidates;
    };
    for (const auto& r : rows)
    {
        for (const size_t head : {size_t{0}, size_t{1}})
        {
            SCOPED_TRACE(std::string(r.what) + ", head " + std::to_string(head));
            frameValues values = healthy_Frame(r.sas);
            sm2_builder::set_Frame_Version(values, r.version);
            head_Word(values, 1 - head, r.counter) = 5;
            head_Word(values, head, r.counter) = r.ones;
            EXPECT_FALSE(frame_Counter(decoded(values).frame_Data(), r.counter, HEADS).held);
            // The total is kept in 32 bits: a 32-bit word one short of all
            // ones stands alone.
            const uint32_t beside = r.ones == 0xFFFFFFFF ? 0 : 5;
            head_Word(values, 1 - head, r.counter) = beside;
            head_Word(values, head, r.counter) = r.ones - 1;
            const counterReading oneShort = frame_Counter(decoded(values).frame_Data(), r.counter, HEADS);
            EXPECT_TRUE(oneShort.held);
            EXPECT_EQ(oneShort.count, uint64_t{r.ones} - 1 + beside);
        }
    }
}

// A total kept in 32 bits that the heads' 32-bit words would carry past them
// is no total, never the wrapped remainder; up to its last value it is one.
TEST(FrameCounters, AHeadTotalPastThirtyTwoBitsIsNoTotal)
{
    for (const uint16_t version : {uint16_t{0x1200}, uint16_t{0x1300}})
    {
        SCOPED_TRACE(version);
        frameValues values = healthy_Frame(true);
        sm2_builder::set_Frame_Version(values, version);
        // FFFFFFFEh is the last count (all ones is the placeholder).
        values.heads.at(0).gListEntries = 0xFFFFFFFD;
        values.heads.at(1).gListEntries = 1;
        const counterReading last = frame_Counter(decoded(values).frame_Data(), COUNTER_G_LIST_ENTRIES, HEADS);
        EXPECT_TRUE(last.held);
        EXPECT_EQ(last.count, 0xFFFFFFFEU);
        for (const uint32_t past : {3U, 8U})
        {
            values.heads.at(1).gListEntries = past;
            EXPECT_FALSE(frame_Counter(decoded(values).frame_Data(), COUNTER_G_LIST_ENTRIES, HEADS).held) << past;
        }
    }
}
