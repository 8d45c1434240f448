// SMART: the capability questions asked before SMART, SCT or self-test
// commands are sent (smart_capability.h), the attribute table
// (smart_attributes.h), the informational-exceptions page
// (informational_exceptions.h), and the health checks that say whether a
// drive's own failure prediction has tripped.
#pragma once

#include "device_record.h"
#include "informational_exceptions.h"
#include "op_status.h"
#include "smart_attributes.h"
#include "smart_capability.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Health checks
// ---------------------------------------------------------------------------
inline constexpr size_t SMART_TRIP_REASON_LENGTH = 255;

enum eSMARTTripInfoType : uint32_t
{
    SMART_TRIP_INFO_TYPE_UNKNOWN = 0,
    SMART_TRIP_INFO_TYPE_SCSI = 1,
    SMART_TRIP_INFO_TYPE_ATA = 2,
    SMART_TRIP_INFO_TYPE_NVME = 3,
};

struct smartTripInfo
{
    bool tripDataValid;
    char reasonString[SMART_TRIP_REASON_LENGTH];
    uint8_t reasonStringLength;
    uint32_t additionalInformationType;   // eSMARTTripInfoType
    union
    {
        struct
        {
            uint8_t asc;
            uint8_t ascq;
        } scsiSenseCode;
        struct
        {
            uint8_t attributeNumber;
            uint8_t thresholdValue;
            uint8_t nominalValue;
            uint8_t worstValue;
        } ataAttribute;
        struct
        {
            bool spareSpaceBelowThreshold;
            bool temperatureExceedsThreshold;
            bool reliabilityDegraded;
            bool mediaReadOnly;
            bool volatileMemoryBackupFailed;
            bool persistentMemoryRegionUnreliable;
            bool reservedBit6;
            bool reservedBit7;
        } nvmeCriticalWarning;
    } additionalInformation;
};

// 0 no trip, 1 tripped, 4 warning, 2 SMART unusable, 36 no known meaning.
[[nodiscard]] opStatus ata_SMART_Check(tDevice* device, smartTripInfo* tripInfo);
[[nodiscard]] opStatus scsi_SMART_Check(tDevice* device, smartTripInfo* tripInfo);
// 0 critical-warning byte zero, 1 any bit set, 36 the health log unreadable.
[[nodiscard]] opStatus nvme_SMART_Check(tDevice* device, smartTripInfo* tripInfo);
// The check of the drive's type; 36 for other drive types.
[[nodiscard]] opStatus run_SMART_Check(tDevice* device, smartTripInfo* tripInfo);

void translate_SCSI_SMART_Sense_To_String(uint8_t asc, uint8_t ascq, char* reasonString, uint8_t* reasonStringLength);
