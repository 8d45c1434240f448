/*
 * Exercises CAttributeData on hand-built SMART sectors: parsing, look-up by position or by id, and
 * the printed listing. The sectors helper writes 12-byte entries into two 512-byte buffers and
 * hands out views of them; a test fills the buffers, has the views parsed, then compares the
 * records or the text. Thresholds live in their own sector and join the attributes through the id.
 * An entry that is missing or cut short reads as id 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sm2_builder.h"
#include "smart_attribute_data.h"

using namespace tessaly_parser;
using sm2_builder::attributeValues;
using sm2_builder::byteWriter;

namespace
{
// A SMART data sector and a threshold sector as the drive returns them.
struct sectors
{
    std::vector<uint8_t> data = std::vector<uint8_t>(512, 0);
    std::vector<uint8_t> thresholds = std::vector<uint8_t>(512, 0);

    // Entry k starts at 2 + 12 * k, behind the two leading bytes of the sector. The sector is
    // copied into the writer and back, so entries written earlier survive.
    void attribute(size_t k, const attributeValues& a)
    {
        byteWriter w(512);
        w.data() = data;
        sm2_builder::write_Attribute_Entry(w, 2 + 12 * k, a);
        data = w.data();
    }
    void threshold(size_t k, uint8_t id, uint8_t value)
    {
        thresholds[2 + 12 * k] = id;
        thresholds[3 + 12 * k] = value;
    }
    // Leaves out the two leading bytes, so entry k starts at 12 * k in this view;
    // thresholdSector() keeps them. Fill the sector before taking a view, because attribute()
    // assigns the whole vector anew.
    frameBytes entries() const { return frameBytes(data.data() + 2, data.size() - 2); }
    frameBytes thresholdSector() const { return frameBytes(thresholds.data(), thresholds.size()); }
};
} // namespace

TEST(SmartAttributeData, DecodesEntriesWithNamesFlagsAndRaw)
{
    sectors s;
    s.attribute(0, {1, 0x000F, 117, 99, 0x059B4E8A});
    s.attribute(1, {190, 0x0022, 69, 55, 0x2D14001F}); // airflow: only the first two raw bytes count
    s.attribute(2, {169, 0, 100, 100, 5});
    s.attribute(29, {194, 0x0022, 31, 40, 31}); // the 30th entry is decoded too
    CAttributeData a;
    EXPECT_EQ(a.parse_Attributes(s.entries()), 0);
    smartAttributeRecord r{};
    a.get_Attribute(r, 0);
    EXPECT_STREQ(r.name, "Raw Error Rate           ");
    // Bit 0 of the flags decides this: it is set in 0x000F and clear in 0x0022.
    EXPECT_TRUE(r.preFail);
    EXPECT_EQ(r.nominal, 117);
    EXPECT_EQ(r.worst, 99);
    EXPECT_EQ(r.raw, 0x059B4E8AU);
    a.get_Attribute(r, 1);
    // Of 0x2D14001F only the low 16 bits, 0x001F, are kept.
    EXPECT_EQ(r.raw, 31U);
    EXPECT_FALSE(r.preFail);
    a.get_Attribute(r, 2);
    EXPECT_STREQ(r.name, "unknown");
    a.get_Attribute(r, 29);
    EXPECT_EQ(r.id, 194);
    EXPECT_STREQ(r.name, "Temperature              ");
}

TEST(SmartAttributeData, ThresholdsPairWithAttributesById)
{
    sectors s;
    s.attribute(0, {5, 0x0033, 100, 100, 0});
    s.attribute(1, {197, 0x0012, 100, 100, 8});
    s.attribute(2, {9, 0x0032, 90, 90, 1234});
    // The thresholds stand in another order than the attributes. Pairing by position would give
    // attribute 5 the threshold 0 instead of 36.
    s.threshold(0, 197, 0);
    s.threshold(1, 9, 0);
    s.threshold(2, 5, 36);
    CAttributeData a;
    a.parse_Thresholds_And_Attributes(s.entries(), s.thresholdSector());
    smartAttributeRecord r{};
    uint8_t threshold = 0;
    ASSERT_TRUE(a.find_Attribute(r, threshold, 5));
    EXPECT_EQ(threshold, 36);
    ASSERT_TRUE(a.find_Attribute(r, threshold, 197));
    EXPECT_EQ(r.raw, 8U);
    EXPECT_EQ(threshold, 0);
    EXPECT_FALSE(a.find_Attribute(r, threshold, 187));
}

TEST(SmartAttributeData, FindReturnsTheFirstOfARepeatedId)
{
    sectors s;
    s.attribute(3, {188, 0, 100, 100, 1});
    s.attribute(7, {188, 0, 100, 100, 2});
    CAttributeData a;
    a.parse_Attributes(s.entries());
    smartAttributeRecord r{};
    // Starts non-zero so that the 0 checked below must have been written by find_Attribute.
    uint8_t threshold = 0xFF;
    ASSERT_TRUE(a.find_Attribute(r, threshold, 188));
    EXPECT_EQ(r.raw, 1U);
    EXPECT_EQ(threshold, 0); // no threshold entry names 188
}

TEST(SmartAttributeData, TextListingShowsListedAttributesOnly)
{
    sectors s;
    s.attribute(0, {1, 0x000F, 117, 99, 0x059B4E8A});
    // Id 255 has no line in the listing, and neither has the empty entry 2 that follows it.
    s.attribute(1, {255, 0, 1, 1, 1});
    s.attribute(3, {194, 0x0022, 0x1F, 0x28, 0x1F});
    s.threshold(0, 194, 0);
    s.threshold(1, 1, 6);
    CAttributeData a;
    testing::internal::CaptureStdout();
    // No parse call is needed first: print_Attributes takes both sectors itself.
    a.print_Attributes(s.entries(), s.thresholdSector());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\nSMART Attributes: SMART Attribute name:  Attr Number:  Norm:  Threshold:  Worst:  RAW:  \n"
                   "Raw Error Rate               1 0x75  0x06  0x63  0x000000059b4e8a \n"
                   "Temperature                194 0x1f  0x00  0x28  0x0000000000001f \n");
}

// An entry is decoded only when all its 12 bytes are there; the block is
// whole at 360 bytes.
TEST(SmartAttributeData, AnEntryOneByteShortIsLeftEmpty)
{
    sectors s;
    s.attribute(1, {12, 0x0032, 90, 90, 5});
    s.attribute(29, {194, 0x0022, 40, 30, 41});
    struct row
    {
        // Entry 1 fills bytes 12 to 23 of the block and entry 29 bytes 348 to 359, so each pair of
        // lengths lies on either side of an entry's end. At 24 bytes entry 1 decodes, yet the
        // status still reports the short block.
        size_t length;
        uint8_t position;
        uint8_t id;
        uint64_t raw;
        int status;
    };
    const row rows[] = {
        {23, 1, 0, 0, STATUS_INVALID_LENGTH},
        {24, 1, 12, 5, STATUS_INVALID_LENGTH},
        {359, 29, 0, 0, STATUS_INVALID_LENGTH},
        {360, 29, 194, 41, STATUS_SUCCESS},
    };
    for (const row& r : rows)
    {
        CAttributeData a;
        EXPECT_EQ(a.parse_Attributes(frameBytes(s.data.data() + 2, r.length)), r.status) << r.length;
        smartAttributeRecord record{};
        a.get_Attribute(record, r.position);
        EXPECT_EQ(record.id, r.id) << r.length;
        EXPECT_EQ(record.raw, r.raw) << r.length;
    }
}

TEST(SmartAttributeData, ShortBlockLeavesMissingEntriesEmpty)
{
    sectors s;
    s.attribute(0, {9, 0x0032, 90, 90, 77});
    s.attribute(1, {12, 0x0032, 90, 90, 5});
    CAttributeData a;
    // 20 bytes: the first entry and part of the second.
    EXPECT_EQ(a.parse_Attributes(frameBytes(s.data.data() + 2, 20)), STATUS_INVALID_LENGTH);
    smartAttributeRecord r{};
    a.get_Attribute(r, 0);
    EXPECT_EQ(r.raw, 77U);
    // The record still holds entry 0 here, so id 0 shows that the empty entry overwrote it.
    a.get_Attribute(r, 1);
    EXPECT_EQ(r.id, 0);
    a.get_Attribute(r, 30); // past the table
    EXPECT_EQ(r.id, 0);
}
