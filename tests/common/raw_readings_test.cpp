// A raw value is a reading only when its bytes are not all ones and it fits,
// short of all ones, the width it is kept in; each rule at its edge and one
// step past.
#include "raw_readings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace
{
// A 7-byte raw field, byte 0 least significant, holding value in bytes 0-6.
std::array<uint8_t, 7> raw_Of(uint64_t value)
{
    std::array<uint8_t, 7> raw{};
    for (size_t index = 0; index < raw.size(); ++index)
    {
        raw[index] = static_cast<uint8_t>(value >> (8 * index));
    }
    return raw;
}
} // namespace

// The sector count of attributes 5 and 197: raw bytes 0-3, whatever bytes
// 4-5 hold; bytes 0-3 of all ones are no count, one short of them a count.
TEST(RawReadings, CountIsRawBytesZeroToThreeShortOfAllOnes)
{
    struct tRow
    {
        uint64_t raw;
        bool reading;
        uint32_t count;
    };
    const tRow rows[] = {
        {0, true, 0},
        {1, true, 1},
        {0xFFFFFFFE, true, 0xFFFFFFFE},      // the largest count
        {0xFFFFFFFF, false, 0},              // bytes 0-3 all ones
        {0x100000000, true, 0},              // 01h in byte 4: no part of the count
        {0x0100000003, true, 3},             // count 3 beside 01h in byte 4
        {0xA50000000003, true, 3},           // count 3 beside vendor bits in byte 5
        {0xAB12FFFFFFFF, false, 0},          // bytes 0-3 all ones beside other bytes 4-5
        {0xFFFFFFFFFFFF, false, 0},          // the 48-bit field all ones
        {0xFFFFFFFFFFFE, true, 0xFFFFFFFE},  // one short of the field's ones: bytes 0-3 count
        {0xFFFF00000007, true, 7},           // bytes 4-5 all ones beside a count
        {0xFF000000000007, true, 7},         // byte 6 lies outside the count field
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.raw);
        const auto raw = raw_Of(row.raw);
        uint32_t count = 99;
        EXPECT_EQ(smart_Raw_Count(std::span<const uint8_t>(raw), &count), row.reading);
        EXPECT_EQ(count, row.reading ? row.count : 99u);
        uint32_t assembled = 99;
        EXPECT_EQ(smart_Raw_Count(row.raw, &assembled), row.reading);
        EXPECT_EQ(assembled, row.reading ? row.count : 99u);
    }
    // Raw bytes that end before byte 3 hold no count.
    const std::array<uint8_t, 3> cut{3, 0, 0};
    uint32_t count = 99;
    EXPECT_FALSE(smart_Raw_Count(std::span<const uint8_t>(cut), &count));
    EXPECT_EQ(count, 99u);
}

// A count over an attribute's whole raw value: bytes 0-5, never byte 6. The
// six bytes all FFh are no count, whatever byte 6 holds; one short of them a
// count; byte 6 beside a count adds nothing to it.
TEST(RawReadings, ValueCountIsRawBytesZeroToFive)
{
    struct tRow
    {
        const char* what;
        uint64_t raw;
        bool reading;
        uint64_t count;
    };
    const tRow rows[] = {
        {"zero", 0, true, 0},
        {"every byte its own", 0x07060504030201, true, 0x060504030201},
        {"bytes 0-5 FFh, byte 6 zero", 0xFFFFFFFFFFFF, false, 0},
        {"every raw byte FFh", 0xFFFFFFFFFFFFFF, false, 0},
        {"bytes 0-5 FFh beside byte 6 01h", 0x01FFFFFFFFFFFF, false, 0},
        {"one short of the six bytes' ones", 0xFFFFFFFFFFFE, true, 0xFFFFFFFFFFFE},
        {"byte 5 7Fh below five bytes of FFh", 0x7FFFFFFFFFFF, true, 0x7FFFFFFFFFFF},
        {"byte 6 12h beside 10^12", UINT64_C(0x12) << 48 | 1000000000000, true, 1000000000000},
        {"byte 6 FFh beside one short of the ones", 0xFFFFFFFFFFFFFE, true, 0xFFFFFFFFFFFE},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto raw = raw_Of(row.raw);
        uint64_t count = 99;
        EXPECT_EQ(smart_Raw_Value_Count(std::span<const uint8_t>(raw), &count), row.reading);
        EXPECT_EQ(count, row.count);
        uint64_t assembled = 99;
        EXPECT_EQ(smart_Raw_Value_Count(row.raw, &assembled), row.reading);
        EXPECT_EQ(assembled, row.count);
    }
    // The six bytes alone hold the count; raw bytes that end before byte 5 hold none.
    const std::array<uint8_t, 6> six{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    uint64_t count = 99;
    EXPECT_TRUE(smart_Raw_Value_Count(std::span<const uint8_t>(six), &count));
    EXPECT_EQ(count, 0x060504030201u);
    const std::array<uint8_t, 5> cut{0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_FALSE(smart_Raw_Value_Count(std::span<const uint8_t>(cut), &count));
    EXPECT_EQ(count, 0u);
}

// A field of the raw bytes: all FFh, out of the bytes given, or past its width is no reading.
TEST(RawReadings, FieldWithinTheBytesAndItsWidth)
{
    const std::array<uint8_t, 7> raw = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    uint64_t value = 5;
    EXPECT_TRUE(smart_Raw_Reading(std::span<const uint8_t>(raw), 0, 2, &value));
    EXPECT_EQ(value, 0x1234u);
    EXPECT_FALSE(smart_Raw_Reading(std::span<const uint8_t>(raw), 2, 2, &value));   // FFFFh: all ones
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(smart_Raw_Reading(std::span<const uint8_t>(raw), 2, 3, &value));    // 00FFFFh: a number
    EXPECT_EQ(value, 0xFFFFu);
    EXPECT_TRUE(smart_Raw_Reading(std::span<const uint8_t>(raw), 6, 1, &value));    // the last byte
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(smart_Raw_Reading(std::span<const uint8_t>(raw), 6, 2, &value));   // one byte past the end
    EXPECT_FALSE(smart_Raw_Reading(std::span<const uint8_t>(raw), 0, 0, &value));   // no byte
    // Kept in 16 bits: 1234h fits; FFFFh is its all ones; 10000h is past it.
    EXPECT_TRUE(smart_Raw_Reading(std::span<const uint8_t>(raw), 0, 2, &value, 16));
    const std::array<uint8_t, 3> wide = {0x00, 0x00, 0x01};
    EXPECT_FALSE(smart_Raw_Reading(std::span<const uint8_t>(wide), 0, 3, &value, 16));
    const std::array<uint8_t, 3> ones16 = {0xFF, 0xFF, 0x00};
    EXPECT_FALSE(smart_Raw_Reading(std::span<const uint8_t>(ones16), 0, 3, &value, 16));
    const std::array<uint8_t, 3> below = {0xFE, 0xFF, 0x00};
    EXPECT_TRUE(smart_Raw_Reading(std::span<const uint8_t>(below), 0, 3, &value, 16));
    EXPECT_EQ(value, 0xFFFEu);
}

// value x multiplier / divisor, at the edge of 64 bits and one past it.
TEST(RawReadings, ScaledValueWithinSixtyFourBits)
{
    uint64_t scaled = 1;
    EXPECT_TRUE(smart_Scaled_Value(UINT64_MAX / 2, 2, 1, &scaled));
    EXPECT_EQ(scaled, UINT64_MAX - 1);
    EXPECT_FALSE(smart_Scaled_Value(UINT64_MAX / 2 + 1, 2, 1, &scaled));
    EXPECT_EQ(scaled, 0u);
    EXPECT_TRUE(smart_Scaled_Value(UINT64_MAX, 512, 1024, &scaled));   // a product past 64 bits, a result within
    EXPECT_EQ(scaled, UINT64_MAX / 2);
    EXPECT_FALSE(smart_Scaled_Value(5, 1, 0, &scaled));
    EXPECT_TRUE(smart_Value_Fits(0xFFFFFFFF, 32));
    EXPECT_FALSE(smart_Value_Fits(0x100000000, 32));
}
