// Readings and placeholders of raw drive values.
#include "raw_readings.h"

#include <algorithm>
#include <array>

namespace
{
// An assembled raw value's 7 bytes, byte 0 least significant.
using tRawBytes = std::array<uint8_t, 7>;

// Shifting rather than copying memory keeps byte 0 least significant on a host of either byte
// order. Bits 56 to 63 of the argument are dropped.
tRawBytes raw_Bytes(uint64_t raw)
{
    tRawBytes bytes{};
    for (size_t index = 0; index < bytes.size(); ++index)
    {
        bytes[index] = static_cast<uint8_t>(raw >> (8 * index));
    }
    return bytes;
}
} // namespace

bool smart_Value_Fits(uint64_t value, unsigned keptBits)
{
    // Shifting a 64-bit value by 64 or more is undefined, so wide limits are answered first. With
    // keptBits 8, 255 fits and 256 does not.
    return keptBits >= 64 || value >> keptBits == 0;
}

bool smart_Scaled_Value(uint64_t value, uint64_t multiplier, uint64_t divisor, uint64_t* scaled)
{
    if (scaled == nullptr)
    {
        return false;
    }
    *scaled = 0;
    if (divisor == 0)
    {
        return false;
    }
    __extension__ using tWide = unsigned __int128;
    // Multiplying first keeps precision, and 128 bits hold any product of two 64-bit values. The
    // quotient is cut: 10 * 3 / 4 gives 7.
    const tWide result = static_cast<tWide>(value) * multiplier / divisor;
    if (result >> 64 != 0)
    {
        return false;
    }
    *scaled = static_cast<uint64_t>(result);
    return true;
}

bool smart_Raw_Reading(std::span<const uint8_t> raw, size_t first, size_t count, uint64_t* value, unsigned keptBits)
{
    if (value == nullptr)
    {
        return false;
    }
    *value = 0;
    // Testing first against the size before subtracting keeps the unsigned difference from
    // wrapping.
    if (count == 0 || count > sizeof(uint64_t) || first > raw.size() || count > raw.size() - first ||
        keptBits == 0)
    {
        return false;
    }
    const std::span<const uint8_t> field = raw.subspan(first, count);
    if (std::all_of(field.begin(), field.end(), [](uint8_t byte) { return byte == 0xFF; }))
    {
        return false;
    }
    uint64_t read = 0;
    // Goes from the highest byte down, so bytes 34 12 (hex) read as 0x1234.
    for (size_t index = count; index-- > 0;)
    {
        read = read << 8 | field[index];
    }
    // A field of all kept ones is also a placeholder: with keptBits 12 in two bytes, 0x0FFE is a
    // reading, 0x0FFF is refused and 0x1000 does not fit.
    const uint64_t keptOnes = keptBits >= 64 ? UINT64_MAX : (UINT64_C(1) << keptBits) - 1;
    if (!smart_Value_Fits(read, keptBits) || read == keptOnes)
    {
        return false;
    }
    *value = read;
    return true;
}

bool smart_Raw_Count(std::span<const uint8_t> raw, uint32_t* count)
{
    constexpr size_t COUNT_BYTES = 4;
    uint64_t value = 0;
    // On failure *count keeps its old value, while smart_Raw_Reading zeroes its output.
    if (count == nullptr || !smart_Raw_Reading(raw, 0, COUNT_BYTES, &value, 32))
    {
        return false;
    }
    *count = static_cast<uint32_t>(value);
    return true;
}

bool smart_Raw_Value_Count(std::span<const uint8_t> raw, uint64_t* value)
{
    return smart_Raw_Reading(raw, 0, SMART_RAW_VALUE_BYTES, value);
}

bool smart_Raw_Reading(uint64_t raw, size_t first, size_t count, uint64_t* value, unsigned keptBits)
{
    const tRawBytes bytes = raw_Bytes(raw);
    return smart_Raw_Reading(std::span<const uint8_t>(bytes), first, count, value, keptBits);
}

bool smart_Raw_Count(uint64_t raw, uint32_t* count)
{
    const tRawBytes bytes = raw_Bytes(raw);
    return smart_Raw_Count(std::span<const uint8_t>(bytes), count);
}

bool smart_Raw_Value_Count(uint64_t raw, uint64_t* value)
{
    const tRawBytes bytes = raw_Bytes(raw);
    return smart_Raw_Value_Count(std::span<const uint8_t>(bytes), value);
}
