// Byte helpers of the simulated drives; byte order comes from byte_order.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_order.h"

namespace sim
{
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
