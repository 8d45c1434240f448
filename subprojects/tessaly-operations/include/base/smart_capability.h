// Yes/no questions asked before SMART, SCT and self-test commands are sent.
// None of them fails: any error answers false. Each asks the device record,
// and the drive where needed, anew.
#pragma once

#include "device_record.h"

#include <cstddef>

// The SMART READ DATA sector (and every SMART log page).
inline constexpr size_t ATA_SMART_SECTOR_LENGTH = 512;

bool is_SMART_Enabled(tDevice* device);
bool is_SMART_Error_Logging_Supported(tDevice* device);
bool is_SCT_Command_Transport_Supported(tDevice* device);
bool is_Self_Test_Supported(tDevice* device);
bool is_Conveyance_Self_Test_Supported(tDevice* device);
bool is_Selective_Self_Test_Supported(tDevice* device);
