// Identifies an opened device as an ATA (or ATAPI) drive and fills the drive
// part of the device record from its IDENTIFY data and its general-purpose
// logs. Adapters that refuse the first attempts teach the record their
// pass-through quirks on the way.
#pragma once

#include "device_record.h"
#include "op_status.h"

// The text in the firmware revision that marks the maker's SSD line (with a
// model number that names it).
inline constexpr const char* KORVANE_SSD_MODEL_TEXT = "Korvane SSD";
inline constexpr const char* KORVANE_SSD_FIRMWARE_CODE = "KSD1";  // placeholder product code

// 0 when an identity was read and decoded; 1 when the device did not answer
// as an ATA device (the pass-through was refused: the caller then tries SCSI
// discovery); 3 when the drive took IDENTIFY but failed it twice (a drive
// error, which tells nothing of the kind of device: the open fails).
[[nodiscard]] opStatus fill_In_ATA_Drive_Info(tDevice* device);
