// The 1180h summary frame decoder: the record layout, the attribute entries
// of SATA frames, the summary text, and per-head reads that stop at the heads
// the frame holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sm2_builder.h"
#include "summary_log_1180.h"

using tessaly_parser::CSummeryLog1180;

namespace
{
// A whole 1180h frame (up to raw 2180h) with `heads` heads.
std::vector<uint8_t> summary_Frame(uint8_t interfaceType, uint8_t heads, size_t length = 0x2180)
{
    sm2_builder::byteWriter w(0x2180);
    w.text(0, "ZA1B2C3D", 8);
    w.be16(16, 0x1180);
    w.u8(19, heads);
    w.u8(21, interfaceType);
    w.text(24, "SC60", 4);
    w.be32(32, 0x01020304);
    w.u8(0x3D, 0x3D);
    w.u8(0x4A, 0x4A);
    w.be16(64, 1000);
    w.be32(772, 234);
    w.be16(526, 0xBEEF);
    w.be64(896, 0x1122334455667788ULL);
    sm2_builder::write_Attribute_Entry(w, 0x610, {.id = 5, .flags = 0x33, .current = 100, .worst = 99, .raw = 7});
    for (size_t h = 0; h < 13; ++h)
    {
        w.be16(0x800 + 512 * h + 296, 1);
        w.be32(0x800 + 512 * h + 160, 10);
        w.be16(0x800 + 512 * h + 30, 3);
        w.be16(0x800 + 512 * h + 36, 4);
    }
    std::vector<uint8_t> bytes = w.data();
    bytes.resize(length);
    return bytes;
}

// Record bytes 0-329: the fields before the attribute entries.
constexpr size_t SUMMARY_RECORD_FIXED_PART = 330;

template <typename T> T at(const CSummeryLog1180& s, size_t offset)
{
    T value{};
    std::memcpy(&value, s.record().data() + offset, sizeof(T));
    return value;
}
} // namespace

TEST(SummaryLog1180, RecordLayout)
{
    const std::vector<uint8_t> frame = summary_Frame(8, 2);
    const CSummeryLog1180 summary(frame.data(), frame.size());
    EXPECT_EQ(summary.get_Status(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(summary.record().data()), 8), "ZA1B2C3D");
    EXPECT_EQ(summary.record()[19], 2);
    EXPECT_EQ(summary.record()[21], 8);
    EXPECT_EQ(at<uint32_t>(summary, 32), 0x01020304U); // most significant byte first
    EXPECT_EQ(summary.record()[61], 0x3D);
    EXPECT_EQ(summary.record()[74], 0x4A);
    EXPECT_EQ(at<uint16_t>(summary, 252), 0xBEEF); // raw 526
    EXPECT_EQ(at<uint64_t>(summary, 276), 0x1122334455667788ULL); // raw 896
    EXPECT_EQ(summary.sum_Word64_And_Dword268(), 1234U);
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    summary.get_Summary_Text(text);
    EXPECT_STREQ(text, "SC60");
    // Attribute entry 0 at record byte 330: id at 26, raw at 32.
    EXPECT_EQ(summary.record()[330 + 26], 5);
    EXPECT_EQ(summary.record()[330 + 30], 100);
    EXPECT_EQ(at<uint64_t>(summary, 330 + 32), 7U);
    // Heads: the per-head block copied unchanged.
    EXPECT_EQ(summary.record()[1530 + 297], 1);
    EXPECT_EQ(summary.sum_Head_Word_296(), 2U);
    EXPECT_EQ(summary.sum_Head_Dword_160(), 20U);
    EXPECT_EQ(summary.get_Head_Words_30_And_36(1), 7U);
}

TEST(SummaryLog1180, OtherInterfacesCarryNoAttributes)
{
    const std::vector<uint8_t> frame = summary_Frame(4, 2);
    const CSummeryLog1180 summary(frame.data(), frame.size());
    for (size_t b = 330; b < 1530; ++b)
    {
        ASSERT_EQ(summary.record()[b], 0) << b;
    }
}

TEST(SummaryLog1180, ShortTextAndShortFrames)
{
    std::vector<uint8_t> frame = summary_Frame(8, 20, 4096); // the frame size of version 1180h in a log
    frame[26] = 0;
    frame[27] = 'Z';
    const CSummeryLog1180 summary(frame.data(), frame.size());
    EXPECT_EQ(std::vector<uint8_t>(summary.record().begin() + 24, summary.record().begin() + 29),
              (std::vector<uint8_t>{'S', 'C', 0, 0, 0}));
    // 20 heads claimed, 4 whole blocks held by a 4096-byte frame.
    EXPECT_EQ(summary.get_Head_Count(), 4);
    EXPECT_EQ(summary.sum_Head_Word_296(), 4U);
    EXPECT_EQ(summary.get_Head_Word(5, 296), 0);
    // The most heads the record's block holds.
    const std::vector<uint8_t> whole = summary_Frame(8, 20);
    EXPECT_EQ(CSummeryLog1180(whole.data(), whole.size()).get_Head_Count(), 12);
    EXPECT_EQ(CSummeryLog1180(nullptr, 0).get_Status(), 1);
    EXPECT_EQ(CSummeryLog1180().get_Status(), 4);
    uint8_t swapped[5] = {};
    summary.copy_Text_Of_Four(reinterpret_cast<const uint8_t*>("ABC"), swapped, true);
    EXPECT_STREQ(reinterpret_cast<char*>(swapped), "BAC");
}

// Every field the 1180h layout places, each with a value of its own
// (sm2_builder::write_Distinct_Summary_Fields), lands at its record offset
// in host order; raw byte 20 and every record byte the layout does not name
// stay zero.
TEST(SummaryLog1180, EveryFieldAtItsRecordOffset)
{
    std::vector<uint8_t> frame = summary_Frame(4, 2);
    sm2_builder::write_Distinct_Summary_Fields(frame, 0x1180);
    const CSummeryLog1180 summary(frame.data(), frame.size());
    ASSERT_EQ(summary.get_Status(), 0);
    // Runs of raw bytes and where the record keeps them.
    const struct
    {
        size_t rawFirst, rawLast, record;
    } moves[] = {
        {22, 83, 22},    {150, 155, 156}, {184, 201, 190}, {240, 245, 246}, {526, 539, 252}, {600, 601, 266},
        {772, 775, 268}, {780, 781, 272}, {828, 829, 274}, {896, 911, 276}, {912, 943, 292}, {1136, 1141, 324},
    };
    std::vector<bool> named(SUMMARY_RECORD_FIXED_PART, false);
    for (size_t b = 0; b < 20; ++b)
    {
        named[b] = true; // the decoded header
    }
    named[21] = true;
    for (const sm2_builder::summaryField& f : sm2_builder::summary_Layout_Fields(0x1180))
    {
        if (f.offset == 20)
        {
            continue;
        }
        SCOPED_TRACE(f.offset);
        size_t record = 0;
        for (const auto& m : moves)
        {
            if (f.offset >= m.rawFirst && f.offset + f.width - 1 <= m.rawLast)
            {
                record = m.record + (f.offset - m.rawFirst);
            }
        }
        ASSERT_NE(record, 0U);
        const uint64_t value = sm2_builder::distinct_Summary_Value(0x1180, f.offset);
        switch (f.width)
        {
        case 1:
            EXPECT_EQ(summary.record()[record], value);
            break;
        case 2:
            EXPECT_EQ(at<uint16_t>(summary, record), value);
            break;
        case 4:
            if (f.offset == 24)
            {
                // The four characters as they stand, then a NUL.
                EXPECT_TRUE(std::equal(frame.begin() + 24, frame.begin() + 28, summary.record().begin() + 24));
                EXPECT_EQ(summary.record()[28], 0);
                named[28] = true;
            }
            else
            {
                EXPECT_EQ(at<uint32_t>(summary, record), value);
            }
            break;
        default:
            EXPECT_EQ(at<uint64_t>(summary, record), value);
            break;
        }
        for (size_t k = 0; k < f.width; ++k)
        {
            named[record + k] = true;
        }
    }
    for (size_t b = 0; b < named.size(); ++b)
    {
        if (!named[b])
        {
            EXPECT_EQ(summary.record()[b], 0) << "record byte " << b;
        }
    }
}

// Every field of the two heads' 512-byte blocks holds a value of its own: the
// per-head reads take their own offset of their own head's block, most
// significant byte first, and the sums add each head's own values.
TEST(SummaryLog1180, EveryHeadFieldFromItsOwnBytes)
{
    std::vector<uint8_t> frame = summary_Frame(4, 2);
    sm2_builder::write_Distinct_Summary_Heads(frame, 0x1180, 2);
    const CSummeryLog1180 summary(frame.data(), frame.size());
    ASSERT_EQ(summary.get_Status(), 0);
    uint64_t sums[7] = {};
    for (uint8_t h = 0; h < 2; ++h)
    {
        SCOPED_TRACE(static_cast<int>(h));
        const auto v = [h](size_t offset) { return sm2_builder::distinct_Summary_Head_Value(0x1180, h, offset); };
        for (size_t offset : {48, 24, 240, 248, 244, 0, 6, 12, 18, 112, 370, 372, 140})
        {
            EXPECT_EQ(summary.get_Head_Word(h, offset), v(offset)) << offset;
        }
        EXPECT_EQ(summary.get_Head_Byte(h, 54), v(54));
        EXPECT_EQ(summary.get_Head_Byte(h, 55), v(55));
        EXPECT_EQ(summary.get_Head_Words_30_And_36(h), v(30) + v(36));
        const uint64_t parts[7] = {v(296), v(160), v(164), v(300), v(180) + v(164), v(120), v(220) + v(204)};
        for (size_t k = 0; k < 7; ++k)
        {
            sums[k] += parts[k];
        }
    }
    EXPECT_EQ(summary.sum_Head_Word_296(), static_cast<uint32_t>(sums[0]));
    EXPECT_EQ(summary.sum_Head_Dword_160(), static_cast<uint32_t>(sums[1]));
    EXPECT_EQ(summary.sum_Head_Dword_164(), static_cast<uint32_t>(sums[2]));
    EXPECT_EQ(summary.sum_Head_Word_300(), static_cast<uint32_t>(sums[3]));
    EXPECT_EQ(summary.sum_Head_Dwords_180_And_164(), static_cast<uint32_t>(sums[4]));
    EXPECT_EQ(summary.sum_Head_Word_120(), static_cast<uint32_t>(sums[5]));
    EXPECT_EQ(summary.sum_Head_Dwords_220_And_204(), static_cast<uint32_t>(sums[6]));
}
