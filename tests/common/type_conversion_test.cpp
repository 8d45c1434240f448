/*
 * Checks the conversion helpers against fixed inputs and known answers: cutting a bit field out of
 * an integer, assembling integers from a byte range in either direction, decoding a 16-byte
 * counter and a single-precision pattern, and turning signed numbers into sizes. The bit field
 * cases run from a table, with value_Of building each input and result_Value reading the answer
 * back by the width it reports. Errno is part of the checked behaviour, so it gets a known value
 * before the calls whose effect on it is examined.
 */
#include "type_conversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// A width other than 1, 2 or 4 takes the default branch: a width of 3 is kept in sizeInBytes with
// the value in u64, which is how the table hands over an invalid width.
genericint_t value_Of(size_t width, uint64_t value)
{
    genericint_t input{};
    input.sizeInBytes = width;
    input.u64 = 0;
    switch (width)
    {
    case 1: input.u8 = static_cast<uint8_t>(value); break;
    case 2: input.u16 = static_cast<uint16_t>(value); break;
    case 4: input.u32 = static_cast<uint32_t>(value); break;
    default: input.u64 = value; break;
    }
    return input;
}

// A failed conversion reports width 0 and so lands in the default branch, where the whole of u64
// is compared with the expected 0.
uint64_t result_Value(const genericint_t& r)
{
    switch (r.sizeInBytes)
    {
    case 1: return r.u8;
    case 2: return r.u16;
    case 4: return r.u32;
    default: return r.u64;
    }
}
} // namespace

TEST(BitRange, FieldsAndWidths)
{
    struct Case
    {
        size_t inputWidth;
        uint64_t value;
        size_t outputWidth;
        // Both positions are inclusive and count from the least significant bit: bits 11..4 of
        // 0x1234 are 0x123 cut to eight bits, 0x23.
        uint8_t msb, lsb;
        int error;
        size_t resultWidth;
        uint64_t result;
    } cases[] = {
        {1, 0xA5, 1, 7, 4, 0, 1, 0x0A},
        {1, 0xA5, 4, 7, 4, 0, 1, 0x0A},  // a byte never gives more than a byte
        {2, 0x1234, 1, 11, 4, 0, 1, 0x23},
        {2, 0x1234, 1, 15, 0, ERANGE, 0, 0},  // 16 bits do not fit one byte
        {2, 0x1234, 8, 15, 0, 0, 2, 0x1234},
        {4, 0xDEADBEEF, 4, 31, 0, 0, 4, 0xDEADBEEF},
        {8, UINT64_MAX, 8, 63, 0, 0, 8, UINT64_MAX},
        {8, UINT64_C(0xFFFF123456789ABC), 8, 47, 0, 0, 8, UINT64_C(0x123456789ABC)},
        {8, UINT64_C(0xF800000000000000), 1, 63, 59, 0, 1, 0x1F},
        {8, UINT64_C(0x00000000FFFFFFFF), 4, 31, 0, 0, 4, 0xFFFFFFFF},
        {8, UINT64_C(0x00000001FFFFFFFF), 4, 32, 0, ERANGE, 0, 0},
        {3, 0xFF, 1, 3, 0, EINVAL, 0, 0},
        {8, 1, 1, 64, 0, ERANGE, 0, 0},
        {2, 1, 1, 16, 0, ERANGE, 0, 0},  // past the input's last bit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.inputWidth << "-byte " << std::hex << c.value << " bits " << std::dec
                                        << int(c.msb) << ".." << int(c.lsb));
        genericint_t input = value_Of(c.inputWidth, c.value);
        input.isSigned = true;
        // Neither 0 nor an expected code, so a row passes only if the call itself writes errno, on
        // success too.
        errno = -1;
        const genericint_t out = generic_Get_Bit_Range(input, c.outputWidth, c.msb, c.lsb);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(out.sizeInBytes, c.resultWidth);
        EXPECT_EQ(result_Value(out), c.result);
        // The input was marked signed; a successful result carries the mark over, a failed one
        // comes back without it.
        EXPECT_EQ(out.isSigned, c.error == 0);
    }
    // The order with the width first gives the same field.
    EXPECT_EQ(generic_Get_Bit_Range(1, 7, 4, value_Of(1, 0xA5)).u8, 0x0A);
}

TEST(ByteRange, BothDirectionsAndBounds)
{
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11};
    uint32_t v32 = 0;
    // The first index supplies the most significant byte, so swapping the indexes reverses the
    // byte order.
    EXPECT_TRUE(get_Byte_Range_As_Uint32(bytes, 4, 0, 3, &v32));
    EXPECT_EQ(v32, 0x12345678u);
    EXPECT_TRUE(get_Byte_Range_As_Uint32(bytes, 4, 3, 0, &v32));
    EXPECT_EQ(v32, 0x78563412u);
    EXPECT_FALSE(get_Byte_Range_As_Uint32(bytes, 4, 0, 4, &v32));
    // Six bytes lie inside the nine-byte buffer but do not fit 32 bits.
    EXPECT_FALSE(get_Byte_Range_As_Uint32(bytes, 9, 0, 5, &v32));
    EXPECT_FALSE(get_Byte_Range_As_Uint32(nullptr, 4, 0, 3, &v32));

    // Starting from all ones shows that a one-byte range also clears the upper seven bytes.
    uint64_t v64 = UINT64_MAX;
    EXPECT_TRUE(get_Byte_Range_As_Uint64(bytes, sizeof(bytes), 2, 2, &v64));
    EXPECT_EQ(v64, 0x56u);
    EXPECT_TRUE(get_Byte_Range_As_Uint64(bytes, sizeof(bytes), 7, 0, &v64));
    EXPECT_EQ(v64, UINT64_C(0xF0DEBC9A78563412));
    // One byte more than the result keeps the last bytes.
    EXPECT_TRUE(get_Byte_Range_As_Uint64(bytes, sizeof(bytes), 0, 8, &v64));
    EXPECT_EQ(v64, UINT64_C(0x3456789ABCDEF011));

    uint16_t v16 = 0;
    EXPECT_TRUE(get_Byte_Range_As_Uint16(bytes, sizeof(bytes), 1, 0, &v16));
    EXPECT_EQ(v16, 0x3412u);
}

TEST(NumberConversions, Le128AndSinglePrecision)
{
    uint8_t counter[16] = {1};
    EXPECT_EQ(le128_To_Double(counter), 1.0);
    counter[0] = 0;
    // Byte 8 is the lowest byte of the upper half, so a 1 there weighs 2^64.
    counter[8] = 1;
    EXPECT_EQ(le128_To_Double(counter), std::ldexp(1.0, 64));

    double out = 0;
    EXPECT_EQ(ieee754_Single_To_Double(0x3FC00000, &out), 1.5);
    EXPECT_EQ(out, 1.5);
    // The output pointer is optional. Here the sign is set, the exponent field 130 gives 2^3 and
    // the fraction 1.25, hence -10.
    EXPECT_EQ(ieee754_Single_To_Double(0xC1200000, nullptr), -10.0);
    // Zero, a subnormal and the special patterns decode exactly.
    EXPECT_EQ(ieee754_Single_To_Double(0x00000000, nullptr), 0.0);
    EXPECT_EQ(ieee754_Single_To_Double(0x00000001, nullptr), std::ldexp(1.0, -149));
    EXPECT_TRUE(std::isinf(ieee754_Single_To_Double(0x7F800000, nullptr)));
    EXPECT_TRUE(std::isnan(ieee754_Single_To_Double(0x7FC00000, nullptr)));
}

TEST(NumberConversions, NegativeValuesNeverBecomeHugeSizes)
{
    errno = 0;
    EXPECT_EQ(int_to_sizet(-1), 0u);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    EXPECT_EQ(char_to_sizet(static_cast<char>(-5)), 0u);
    EXPECT_EQ(errno, ERANGE);
    // Cleared once for the three conversions that follow: none of them may report an error.
    errno = 0;
    EXPECT_EQ(int64_to_sizet(INT64_MAX), static_cast<size_t>(INT64_MAX));
    EXPECT_EQ(long_to_sizet(0), 0u);
    EXPECT_EQ(uint8_to_sizet(255), 255u);
    EXPECT_EQ(errno, 0);
    EXPECT_TRUE(is_Size_T_Max(std::numeric_limits<size_t>::max()));
    EXPECT_FALSE(is_Size_T_Max(0));
}
