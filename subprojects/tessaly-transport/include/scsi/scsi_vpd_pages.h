// Decoders of the vital product data pages more than one caller reads.
#pragma once

#include <cstdint>
#include <span>

#include "scsi_pages.h"

// The Block Device Characteristics page (B1h).
struct blockDeviceCharacteristics
{
    uint16_t rotationRate;  // bytes 4-5: 0 not reported, 1 non-rotating, else rpm
    uint8_t productType;    // byte 6
    uint8_t blockEraseRequirement;    // byte 7, bits 7-6: after a block erase
    uint8_t cryptoEraseRequirement;   // byte 7, bits 5-4: after a cryptographic erase
    uint8_t formFactor;     // byte 7, bits 3-0
    uint8_t zoned;          // byte 8, bits 5-4
    uint32_t depopulationTime;        // bytes 12-15, in seconds
};

// Fields outside the bytes given read as 0.
blockDeviceCharacteristics decode_Block_Device_Characteristics(std::span<const uint8_t> page);
