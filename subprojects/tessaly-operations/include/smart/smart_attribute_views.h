// The ATA SMART attributes printed in three views: raw (flags, values and raw
// bytes), analyzed (the flags spelled out and the raw bytes decoded by the
// drive's family) and hybrid (a key and a table whose raw column is decoded by
// a per-family rule).
#pragma once

#include "device_record.h"
#include "op_status.h"
#include "smart_attributes.h"

#include <cstdint>

enum eSMARTAttributeView : int
{
    SMART_ATTR_OUTPUT_RAW = 0,
    SMART_ATTR_OUTPUT_ANALYZED = 1,
    SMART_ATTR_OUTPUT_HYBRID = 2,
};

// How print_ATA_SMART_Attribute_Hybrid shows the raw bytes.
enum eSMARTHybridRaw : uint8_t
{
    HYBRID_RAW_HEX = 0,                 // the 7 bytes in hexadecimal
    HYBRID_RAW_TEMPERATURE_WORDS = 1,   // i16(0) (m/M i16(4)/worst value)
    HYBRID_RAW_NUMBER = 2,              // the bytes msb..lsb as one number
    HYBRID_RAW_TEMPERATURE_BYTES = 3,   // i16(0) (m/M raw[2]/raw[3])
    HYBRID_RAW_TEMPERATURE = 4,         // i16(0)
    HYBRID_RAW_VALUES = 5,              // current (M worst)
    HYBRID_RAW_32MB_UNITS = 6,          // the number in 32 MB units, scaled
    HYBRID_RAW_PERCENT = 7,             // the number and "%"
    HYBRID_RAW_TEMPERATURE_MAX = 8,     // i16(0) (M i16(2))
    HYBRID_RAW_GIB_UNITS = 9,           // the number in GiB, scaled
};

// Mode 0 raw, 1 analyzed, 2 hybrid; another mode 6. A drive without ATA
// attributes 2; a read failure its status after a note.
[[nodiscard]] opStatus print_SMART_Attributes(tDevice* device, int outputMode);

// One line of the hybrid table (nothing for a slot numbered 0).
void print_ATA_SMART_Attribute_Hybrid(const ataSMARTAnalyzedAttribute* attribute, const char* attributeName,
                                      uint8_t rawType, uint8_t rawMsb, uint8_t rawLsb, bool seeAnalyzed);
