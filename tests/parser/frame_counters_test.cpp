// The SM2 frame counter table: each row's count read from a decoded frame
// where the row says it stands, its placeholder of all ones in its own
// width, the frames whose layout does not place it, and the step over the
// frames without a count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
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

namespace
{
// Where a layout keeps each head's word of a per-head sum, worked from the
// frame layouts: the head table's first byte in the frame, the length of a
// head's record, the word's offset in it and its width (big-endian in every
// layout; 0: the layout keeps no word and its total is 0), the heads the sum
// covers (the frame's own three, or the log's two) and the sum of the
// covered heads' words of distinct_Word, worked by hand.
struct headWordPlace
{
    const char* what;
    frameCounter counter;
    uint16_t version;
    bool sas;
    size_t table;
    size_t recordLength;
    size_t offset;
    size_t bytes;
    size_t covered;
    uint64_t sum;
};

constexpr frameCounter G_LIST = COUNTER_G_LIST_ENTRIES;
constexpr frameCounter CANDIDATES = COUNTER_REALLOCATED_CANDIDATES;
constexpr frameCounter FAULTS = COUNTER_HEAD_WRITE_FAULTS;
// 1112h + 2122h + 3132h, 1112h + 2122h, 11121314h + 21222324h + 31323334h.
constexpr uint64_t SUM_16_OF_3 = 0x6366;
constexpr uint64_t SUM_16_OF_2 = 0x3234;
constexpr uint64_t SUM_32_OF_3 = 0x6366696C;

constexpr headWordPlace HEAD_WORD_PLACES[] = {
    {"SATA 0F00h G-list", G_LIST, 0x0F00, false, 512, 92, 20, 2, 3, SUM_16_OF_3},
    {"SAS 0F00h G-list", G_LIST, 0x0F00, true, 256, 92, 20, 2, 3, SUM_16_OF_3},
    {"SATA 0F04h G-list", G_LIST, 0x0F04, false, 512, 96, 20, 2, 3, SUM_16_OF_3},
    {"SAS 0F04h G-list", G_LIST, 0x0F04, true, 256, 96, 20, 2, 3, SUM_16_OF_3},
    {"SATA 4100h G-list", G_LIST, 0x4100, false, 512, 64, 14, 2, 3, SUM_16_OF_3},
    {"SATA 4102h G-list", G_LIST, 0x4102, false, 512, 64, 14, 2, 3, SUM_16_OF_3},
    {"SATA 1000h G-list", G_LIST, 0x1000, false, 768, 128, 20, 2, 3, SUM_16_OF_3},
    {"SAS 1000h G-list", G_LIST, 0x1000, true, 768, 128, 20, 2, 3, SUM_16_OF_3},
    {"SATA 1100h G-list", G_LIST, 0x1100, false, 1216, 240, 20, 2, 3, SUM_16_OF_3},
    {"SAS 1100h G-list", G_LIST, 0x1100, true, 1216, 240, 20, 2, 3, SUM_16_OF_3},
    {"SATA 1200h G-list", G_LIST, 0x1200, false, 1664, 272, 144, 4, 3, SUM_32_OF_3},
    {"SAS 1200h G-list", G_LIST, 0x1200, true, 1664, 272, 144, 4, 3, SUM_32_OF_3},
    {"SATA 1300h G-list", G_LIST, 0x1300, false, 2112, 304, 144, 4, 3, SUM_32_OF_3},
    {"SAS 1300h G-list", G_LIST, 0x1300, true, 2112, 304, 144, 4, 3, SUM_32_OF_3},
    {"SAS 1100h reallocated candidates", CANDIDATES, 0x1100, true, 1216, 240, 148, 0, 3, 0},
    {"SATA 1200h reallocated candidates", CANDIDATES, 0x1200, false, 1664, 272, 150, 2, 3, SUM_16_OF_3},
    {"SAS 1200h reallocated candidates", CANDIDATES, 0x1200, true, 1664, 272, 150, 2, 3, SUM_16_OF_3},
    {"SAS 1300h reallocated candidates", CANDIDATES, 0x1300, true, 2112, 304, 150, 2, 3, SUM_16_OF_3},
    {"SATA 1280h reallocated candidates", CANDIDATES, 0x1280, false, 2560, 512, 300, 2, 3, SUM_16_OF_3},
    {"SAS 1280h reallocated candidates", CANDIDATES, 0x1280, true, 2560, 512, 300, 2, 3, SUM_16_OF_3},
    {"SATA 1380h reallocated candidates", CANDIDATES, 0x1380, false, 4864, 576, 300, 2, 3, SUM_16_OF_3},
    {"SAS 1380h reallocated candidates", CANDIDATES, 0x1380, true, 4864, 576, 300, 2, 3, SUM_16_OF_3},
    {"SATA 0F00h write faults", FAULTS, 0x0F00, false, 512, 92, 10, 2, 2, SUM_16_OF_2},
    {"SAS 0F04h write faults", FAULTS, 0x0F04, true, 256, 96, 10, 2, 2, SUM_16_OF_2},
    {"SATA 4100h write faults", FAULTS, 0x4100, false, 512, 64, 10, 2, 2, SUM_16_OF_2},
    {"SATA 4102h write faults", FAULTS, 0x4102, false, 512, 64, 10, 2, 2, SUM_16_OF_2},
    {"SAS 1000h write faults", FAULTS, 0x1000, true, 768, 128, 10, 2, 2, SUM_16_OF_2},
    {"SAS 1100h write faults", FAULTS, 0x1100, true, 1216, 240, 10, 2, 2, SUM_16_OF_2},
    {"SATA 1200h write faults", FAULTS, 0x1200, false, 1664, 272, 10, 2, 2, SUM_16_OF_2},
    {"SAS 1300h write faults", FAULTS, 0x1300, true, 2112, 304, 10, 2, 2, SUM_16_OF_2},
    {"SAS 1280h write faults", FAULTS, 0x1280, true, 2560, 512, 140, 2, 2, SUM_16_OF_2},
};

// The log's head count handed to the table; the frames keep three heads.
constexpr size_t LOG_HEADS = 2;
constexpr size_t FRAME_HEADS = 3;

// A word of its own for each head and byte: 1112h, 2122h, 3132h (16 bits),
// 11121314h, 21222324h, 31323334h (32 bits).
uint64_t distinct_Word(size_t bytes, size_t head)
{
    uint64_t word = 0;
    for (size_t i = 0; i < bytes; ++i)
    {
        word = word << 8 | (0x10 * (head + 1) + i + 1);
    }
    return word;
}

uint64_t all_Ones_Of(size_t bytes) { return bytes >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * bytes)) - 1; }

// A frame of three heads of the place's version and interface, raw.
std::vector<uint8_t> three_Head_Frame(const headWordPlace& p)
{
    frameValues values = healthy_Frame(p.sas);
    sm2_builder::set_Frame_Version(values, p.version);
    values.heads.resize(FRAME_HEADS, values.heads.at(0));
    return sm2_builder::build_Frame(values);
}

// Head h's word written big-endian at its place, with 5Ah in the two bytes
// on either side of it (the word's neighbours hold no part of it); a layout
// without a word gets all ones in the four bytes at the word's offset.
void put_Head_Word(std::vector<uint8_t>& raw, const headWordPlace& p, size_t head, uint64_t word)
{
    const size_t at = p.table + head * p.recordLength + p.offset;
    if (p.bytes == 0)
    {
        std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(at), 4, uint8_t{0xFF});
        return;
    }
    for (const size_t beside : {at - 2, at - 1, at + p.bytes, at + p.bytes + 1})
    {
        raw.at(beside) = 0x5A;
    }
    for (size_t i = 0; i < p.bytes; ++i)
    {
        raw.at(at + i) = static_cast<uint8_t>(word >> (8 * (p.bytes - 1 - i)));
    }
}

CSMARTFrame decoded_Raw(const std::vector<uint8_t>& raw, const headWordPlace& p)
{
    return CSMARTFrame(raw.data(), raw.size(), p.sas ? 4 : 8, p.version);
}
} // namespace

// Each per-head sum in every layout that places it reads each head's word
// from its own place and in its own width: words that differ per head and
// per byte add up to the worked sum (a word read from a neighbouring record,
// the bytes beside it, the other byte order or another width shows); all
// ones in any one covered head's word is no total and one short of all ones
// is a count; a head past the heads the sum covers (the frame's own for the
// G-list and the reallocated candidates, the log's for the write faults) is
// not read, its word all ones. The field a report prints is the sum of the
// words as they stand, placeholders included, kept to 32 bits.
TEST(FrameCounters, EachHeadsWordFromItsOwnPlaceAndWidth)
{
    for (const headWordPlace& p : HEAD_WORD_PLACES)
    {
        SCOPED_TRACE(p.what);
        const uint64_t ones = all_Ones_Of(p.bytes);
        const auto with_Words = [&](const std::vector<uint64_t>& words) {
            std::vector<uint8_t> raw = three_Head_Frame(p);
            for (size_t h = 0; h < words.size(); ++h)
            {
                put_Head_Word(raw, p, h, words[h]);
            }
            return raw;
        };
        const auto field_Of = [&](const CSMARTFrame& frame) {
            uint64_t field = 0;
            EXPECT_TRUE(frame_Counter_Field(frame.frame_Data(), p.counter, LOG_HEADS, &field));
            return field;
        };
        std::vector<uint64_t> distinct;
        for (size_t h = 0; h < p.covered; ++h)
        {
            distinct.push_back(distinct_Word(p.bytes, h));
        }
        // The covered heads' own words, the next head's all ones.
        std::vector<uint64_t> words = distinct;
        words.push_back(ones);
        const CSMARTFrame frame = decoded_Raw(with_Words(words), p);
        const counterReading total = frame_Counter(frame.frame_Data(), p.counter, LOG_HEADS);
        EXPECT_TRUE(total.held);
        EXPECT_EQ(total.count, p.sum);
        EXPECT_EQ(field_Of(frame), p.sum);
        if (p.bytes == 0)
        {
            continue;
        }
        for (size_t k = 0; k < p.covered; ++k)
        {
            SCOPED_TRACE("head " + std::to_string(k));
            std::vector<uint64_t> placeholder = distinct;
            placeholder[k] = ones;
            const CSMARTFrame spoiled = decoded_Raw(with_Words(placeholder), p);
            EXPECT_FALSE(frame_Counter(spoiled.frame_Data(), p.counter, LOG_HEADS).held);
            EXPECT_EQ(field_Of(spoiled), (p.sum - distinct[k] + ones) & 0xFFFFFFFFU);
            std::vector<uint64_t> oneShort(p.covered, 0);
            oneShort[k] = ones - 1;
            const counterReading count =
                frame_Counter(decoded_Raw(with_Words(oneShort), p).frame_Data(), p.counter, LOG_HEADS);
            EXPECT_TRUE(count.held);
            EXPECT_EQ(count.count, ones - 1);
        }
    }
}

// The rows above name every layout that places a per-head sum: a version
// whose frames hold the field has a row of the sum, and the table knows
// the width of its words.
TEST(FrameCounters, EveryLayoutThatPlacesAHeadSumHasItsWordsWidth)
{
    const uint16_t versions[] = {0x0F00, 0x0F04, 0x4100, 0x4102, 0x1000, 0x8100, 0x8200, 0x8201,
                                 0x8202, 0x1100, 0x1180, 0x1200, 0x8300, 0x1300, 0x1280, 0x1380};
    for (const frameCounterRow& row : frame_Counter_Rows())
    {
        if (!is_Head_Sum(row))
        {
            continue;
        }
        for (const uint16_t version : versions)
        {
            for (const bool sas : {false, true})
            {
                SCOPED_TRACE(::testing::Message() << row.name << (sas ? " SAS " : " SATA ") << std::hex << version);
                frameValues values = healthy_Frame(sas);
                sm2_builder::set_Frame_Version(values, version);
                if (!decoded(values).holds_Field(row.field))
                {
                    continue;
                }
                EXPECT_TRUE(head_Word_Bits(row, version).has_value());
                EXPECT_TRUE(std::any_of(std::begin(HEAD_WORD_PLACES), std::end(HEAD_WORD_PLACES),
                                        [&](const headWordPlace& p) {
                                            return p.counter == row.counter && p.version == version;
                                        }));
            }
        }
    }
}
