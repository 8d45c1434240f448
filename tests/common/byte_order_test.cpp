// The byte-order readers and writers: both orders, every width, and a field
// at, and one byte past, the end of the bytes.
#include "byte_order.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr std::array<uint8_t, 8> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteOrder, ReadsBothOrders)
{
    EXPECT_EQ(be16_At(bytes, 0), 0x0102);
    EXPECT_EQ(be32_At(bytes, 4), 0x05060708U);
    EXPECT_EQ(be64_At(bytes, 0), 0x0102030405060708ULL);
    EXPECT_EQ(le16_At(bytes, 0), 0x0201);
    EXPECT_EQ(le32_At(bytes, 4), 0x08070605U);
    EXPECT_EQ(le64_At(bytes, 0), 0x0807060504030201ULL);
    EXPECT_EQ(get_Be(bytes, 1, 3), 0x020304U);
    EXPECT_EQ(get_Le(bytes, 1, 3), 0x040302U);
}

TEST(ByteOrder, AFieldPastTheEndReadsAsZero)
{
    EXPECT_EQ(be16_At(bytes, 6), 0x0708);  // the last two bytes
    EXPECT_EQ(be16_At(bytes, 7), 0);       // one byte past
    EXPECT_EQ(le32_At(bytes, 4), 0x08070605U);
    EXPECT_EQ(le32_At(bytes, 5), 0U);
    EXPECT_EQ(be64_At(std::span(bytes).first(7), 0), 0U);
    EXPECT_EQ(be32_At(bytes, SIZE_MAX), 0U);  // no wrap-around of offset + width
    EXPECT_EQ(get_Be(bytes, 0, 9), 0U);
    EXPECT_EQ(le16_At(std::span<const uint8_t>{}, 0), 0);
}

TEST(ByteOrder, WritesOnlyWholeFields)
{
    std::array<uint8_t, 6> out{};
    EXPECT_TRUE(put_Be(out, 0, 0x0A0B0C, 3));
    EXPECT_TRUE(put_Le(out, 3, 0x0A0B0C, 3));
    EXPECT_EQ(out, (std::array<uint8_t, 6>{0x0A, 0x0B, 0x0C, 0x0C, 0x0B, 0x0A}));
    EXPECT_FALSE(put_Be(out, 4, 0xFFFFFFFF, 4));
    EXPECT_FALSE(put_Le(out, SIZE_MAX, 0xFF, 1));
    EXPECT_EQ(out, (std::array<uint8_t, 6>{0x0A, 0x0B, 0x0C, 0x0C, 0x0B, 0x0A}));
}
} // namespace

// Fields at odd offsets read as whole words at run time and byte by byte in
// constant evaluation: both give the same numbers.
TEST(ByteOrder, UnalignedFieldsReadAlikeAtRunTimeAndCompileTime)
{
    static_assert(be32_At(bytes, 1) == 0x02030405U);
    static_assert(le16_At(bytes, 3) == 0x0504);
    static_assert(get_Be(bytes, 0, 8) == 0x0102030405060708ULL);
    std::span<const uint8_t> view = bytes;
    EXPECT_EQ(be32_At(view, 1), 0x02030405U);
    EXPECT_EQ(le16_At(view, 3), 0x0504);
    EXPECT_EQ(le64_At(view, 0), 0x0807060504030201ULL);
    EXPECT_EQ(get_Le(view, 1, 4), 0x05040302U);
    EXPECT_EQ(get_Be(view, 3, 2), 0x0405U);
}
