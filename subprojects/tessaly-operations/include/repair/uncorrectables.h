// Making sectors unreadable on purpose: the drive's own pseudo- or
// flagged-uncorrectable write, or a sector read with its error-correction
// bytes (READ LONG), damaged and written back the same way (WRITE LONG), so
// that its check bytes no longer fit. The damaged sectors can be read back so
// that the drive logs them.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

bool is_Read_Long_Write_Long_Supported(tDevice* device);
// Damages the physical sector of the LBA: its first numberOfBytesToCorrupt
// bytes (at most all data bytes but the last) are negated. 2 when the drive
// cannot read and write long sectors; FAILURE, nothing sent, when its
// capacity is unknown.
[[nodiscard]] opStatus corrupt_LBA_Read_Write_Long(tDevice* device, uint64_t lba, uint16_t numberOfBytesToCorrupt);

// Every loop ends at the first failing sector with its status; sectors damaged
// before stay damaged. On a drive whose capacity is unknown (capacity_Unknown)
// every request that names a sector is refused with FAILURE before anything
// is sent; an empty one (no LBA, no random LBA) answers SUCCESS.
[[nodiscard]] opStatus create_Uncorrectables(tDevice* device, uint64_t startLBA, uint64_t range,
                                             bool readUncorrectables);
[[nodiscard]] opStatus create_Random_Uncorrectables(tDevice* device, uint16_t numberOfRandomLBAs,
                                                    bool readUncorrectables, bool flaggedErrors);
[[nodiscard]] opStatus flag_Uncorrectables(tDevice* device, uint64_t startLBA, uint64_t range);
[[nodiscard]] opStatus corrupt_LBAs(tDevice* device, uint64_t startLBA, uint64_t range, bool readCorruptedLBAs,
                                    uint16_t numberOfBytesToCorrupt);
[[nodiscard]] opStatus corrupt_Random_LBAs(tDevice* device, uint16_t numberOfRandomLBAs, bool readCorruptedLBAs,
                                           uint16_t numberOfBytesToCorrupt);
