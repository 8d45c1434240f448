// Decoders of the vital product data pages more than one caller reads.
#pragma once

#include <cstdint>
#include <span>

inline constexpr uint8_t VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS = 0xB1;

// The Block Device Characteristics page (B1h).
struct blockDeviceCharacteristics
{
    uint16_t rotationRate;  // bytes 4-5: 0 not reported, 1 non-rotating, else rpm
    uint8_t productType;    // byte 6
    uint8_t formFactor;     // byte 7, bits 3-0
    uint8_t zoned;          // byte 8, bits 5-4
};

// Fields outside the bytes given read as 0.
blockDeviceCharacteristics decode_Block_Device_Characteristics(std::span<const uint8_t> page);
