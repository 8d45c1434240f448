// Byte-order helpers of the simulated drives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim
{
// The value's low bytes, most significant first.
inline void put_Be(uint8_t* at, uint64_t value, size_t bytes)
{
    for (size_t index = 0; index < bytes; ++index)
    {
        at[index] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - index)));
    }
}

// The value's low bytes, least significant first.
inline void put_Le(uint8_t* at, uint64_t value, size_t bytes)
{
    for (size_t index = 0; index < bytes; ++index)
    {
        at[index] = static_cast<uint8_t>(value >> (8 * index));
    }
}

// Exponent of the highest power of two not above the value (0 for 0 and 1).
inline uint8_t log2_Of(uint32_t value)
{
    uint8_t exponent = 0;
    while (value > 1)
    {
        value >>= 1;
        ++exponent;
    }
    return exponent;
}
} // namespace sim
