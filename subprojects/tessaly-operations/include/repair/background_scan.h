// The SCSI Background Scan Results log page (15h): the medium errors a
// drive's own background scan found, raw and as pendingDefect entries.
#pragma once

#include "defect_repair.h"
#include "device_record.h"
#include "op_status.h"

#include <cstdint>

struct backgroundResults
{
    uint8_t reassignStatus;
    uint64_t accumulatedPowerOnMinutes;
    uint8_t senseKey;
    uint8_t additionalSenseCode;
    uint8_t additionalSenseCodeQualifier;
    uint64_t lba;
};

// Fills up to capacity records (at most MAX_BACKGROUND_SCAN_RESULTS) and sets
// count: 0, 2 when the drive has no such page, 1 when it cannot be read, 7.
[[nodiscard]] opStatus get_SCSI_Background_Scan_Results(tDevice* device, backgroundResults* results, uint16_t* count,
                                                        uint16_t capacity = MAX_BACKGROUND_SCAN_RESULTS);
// The results as entries (hours = minutes / 60); ATA drives 2.
[[nodiscard]] opStatus get_LBAs_From_SCSI_Background_Scan_Log(tDevice* device, pendingDefect* list, uint32_t* count,
                                                              uint32_t capacity = MAX_BACKGROUND_SCAN_RESULTS);
