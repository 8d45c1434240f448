// SMART attributes: the attribute and threshold entries of an ATA drive,
// matched into one slot per attribute number, or the NVMe SMART / Health
// Information log; and the attribute names of each drive family.
#pragma once

#include "raw_readings.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "device_record.h"
#include "op_status.h"
#include "smart_capability.h"

#pragma pack(push, 1)
// One attribute entry as the drive stores it in the SMART READ DATA sector.
struct ataSMARTAttribute
{
    uint8_t attributeNumber;
    uint16_t status;       // bit 0 pre-fail / warranty, 1 online collection, 2 performance, 3 error rate,
                           // 4 event count, 5 self-preserving
    uint8_t nominal;       // current normalised value
    uint8_t worstEver;
    uint8_t rawData[7];    // rawData[0] is the least significant byte
};
static_assert(sizeof(ataSMARTAttribute) == 12);

// One entry of the SMART READ THRESHOLDS sector.
struct ataSMARTThreshold
{
    uint8_t attributeNumber;
    uint8_t thresholdValue;
    uint8_t reserved[10];
};
static_assert(sizeof(ataSMARTThreshold) == 12);

struct ataSMARTAnalyzedAttribute
{
    ataSMARTAttribute data;
    bool valid;
    ataSMARTThreshold thresholdData;
    bool thresholdDataValid;
    bool isWarrantied;     // bit 0 of the entry's status was set
};
static_assert(sizeof(ataSMARTAnalyzedAttribute) == 27);

inline constexpr size_t ATA_SMART_ATTRIBUTE_SLOTS = 256;

struct ataSMARTLogData
{
    uint16_t revision;     // bytes 0-1 of the SMART READ DATA sector
    ataSMARTAnalyzedAttribute attributes[ATA_SMART_ATTRIBUTE_SLOTS];   // indexed by attribute number
};

// NVMe SMART / Health Information log page (log 02h), 512 bytes.
struct nvmeSmartLog
{
    uint8_t criticalWarning;
    uint8_t compositeTemperature[2];   // kelvin, little-endian
    uint8_t availableSpare;
    uint8_t availableSpareThreshold;
    uint8_t percentageUsed;
    uint8_t enduranceGroupCriticalWarning;
    uint8_t reserved7[25];
    uint8_t dataUnitsRead[16];         // 128-bit little-endian counts from here on
    uint8_t dataUnitsWritten[16];
    uint8_t hostReadCommands[16];
    uint8_t hostWriteCommands[16];
    uint8_t controllerBusyTime[16];
    uint8_t powerCycles[16];
    uint8_t powerOnHours[16];
    uint8_t unsafeShutdowns[16];
    uint8_t mediaErrors[16];
    uint8_t numberOfErrorLogEntries[16];
    uint32_t warningCompositeTemperatureTime;
    uint32_t criticalCompositeTemperatureTime;
    uint16_t temperatureSensor[8];
    uint32_t thermalManagementTemperature1TransitionCount;
    uint32_t thermalManagementTemperature2TransitionCount;
    uint32_t totalTimeForThermalManagementTemperature1;
    uint32_t totalTimeForThermalManagementTemperature2;
    uint8_t reserved232[280];
};
static_assert(sizeof(nvmeSmartLog) == 512);

// The caller's SMART record; zero it before get_SMART_Attributes.
struct smartLogData
{
    union
    {
        ataSMARTLogData ataSMARTAttr;
        nvmeSmartLog nvmeSMARTAttr;
    } attributes;
};
static_assert(sizeof(smartLogData) == 6914);
#pragma pack(pop)

inline constexpr size_t ATA_SMART_ENTRY_COUNT = 30;
inline constexpr size_t ATA_SMART_FIRST_ENTRY_OFFSET = 2;
inline constexpr size_t MAX_ATTRIBUTE_NAME_LENGTH = 43;

// ATA drive with SMART enabled: SMART READ DATA (its failure, 16 for a bad
// checksum included, is returned and nothing is stored), then SMART READ
// THRESHOLDS (a failure leaves the thresholds out). NVMe drive: the SMART /
// Health log of all namespaces into the record. Anything else: 2, with a note
// at verbosity 1 and above. 7 when no command buffer can be had.
[[nodiscard]] opStatus get_SMART_Attributes(tDevice* device, smartLogData* smartAttrs);

// The decoding steps of get_SMART_Attributes on sectors already read: the
// revision and the attribute entries of a SMART READ DATA sector, and the
// threshold entries of a SMART READ THRESHOLDS sector. Entries numbered 0 or
// 255 are skipped; a later entry of the same number replaces an earlier one.
// Nothing is read past the given bytes.
void fill_SMART_Attributes_From_Data_Sector(std::span<const uint8_t> sector, smartLogData* smartAttrs);
void fill_SMART_Thresholds_From_Sector(std::span<const uint8_t> sector, smartLogData* smartAttrs);

// Readings and placeholders: the rule for a raw value used as a number is
// raw_readings.h's (all ones, or a number past the width it is kept in, is no
// reading).
//
// A 128-bit NVMe health counter of all ones is no count.
bool nvme_Counter_Is_Reading(std::span<const uint8_t, 16> counter);
// An NVMe temperature is unsigned kelvin: FFFFh is no temperature, nor is 0 K
// (nothing the drive measured lies at absolute zero).
bool nvme_Temperature_Is_Reading(uint16_t kelvin);

// The attribute's name for the drive's family into the caller's buffer of
// MAX_ATTRIBUTE_NAME_LENGTH characters (cleared first; empty when the family
// has no name for the number).
void get_Attribute_Name(const tDevice* device, uint8_t attributeNumber, char** attributeName);
// The same by family code (a value of get_Korvane_Family); null without a name.
const char* attribute_Name_For_Family(uint32_t familyCode, uint8_t attributeNumber);
