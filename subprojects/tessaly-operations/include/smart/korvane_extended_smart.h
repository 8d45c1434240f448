// The maker's extended SMART log of one line of NVMe solid-state drives: 42
// attribute entries, some in pairs that hold the low and high halves of a
// 128-bit counter; and the printer of the DRAM super-capacitor attributes.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

inline constexpr size_t EXTENDED_SMART_ATTRIBUTES = 42;
inline constexpr size_t EXTENDED_SMART_ENTRY_LENGTH = 12;
inline constexpr size_t EXTENDED_SMART_PAIRS = 5;

// The log as read: a 16-bit version, then 42 entries of 12 bytes.
struct EXTENDED_SMART_INFO_T
{
    uint16_t version;
    uint8_t attributes[EXTENDED_SMART_ATTRIBUTES][EXTENDED_SMART_ENTRY_LENGTH];
};

// The halves of the counter pairs met while one log is printed.
struct extendedSmartPairHalves
{
    uint64_t low[EXTENDED_SMART_PAIRS];
    uint64_t high[EXTENDED_SMART_PAIRS];
};

struct dramSupercapAttributes
{
    uint16_t supercapCurrentTemperature;
    uint16_t supercapMaximumTemperature;
    uint32_t supercapStatus;
    uint64_t dataUnitsReadToDramNamespaceLow;
    uint64_t dataUnitsReadToDramNamespaceHigh;
    uint64_t dataUnitsWrittenToDramNamespaceLow;
    uint64_t dataUnitsWrittenToDramNamespaceHigh;
    uint64_t dramCorrectableErrorCount;
    uint64_t dramUncorrectableErrorCount;
};

// Reads and prints the log; 2 for other drives.
[[nodiscard]] opStatus get_Ext_Smrt_Log(tDevice* device);
// One entry: skipped when empty, remembered when it is half of a pair,
// printed otherwise. With printPairs the joined pairs are printed after it.
void print_smart_log(uint16_t version, bool printPairs, const uint8_t* entry, extendedSmartPairHalves* halves);
const char* get_Ext_Smart_Attribute_Name(uint8_t identifier);
// Version 0 or 1: the 56-bit value of entry bytes 5-11; later: the 64 bits of bytes 4-11.
uint64_t get_Extended_SMART_Attribute_Raw_Value(uint16_t version, const uint8_t* entry);
void print_DRAM_Supercap_Attributes(const dramSupercapAttributes* attributes);
