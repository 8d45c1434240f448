// NVMe drive information: the controller decode and the health log, the two
// parts of the NVMe gather that stand on their own.
#pragma once

#include "drive_info.h"

#include <cstdint>

// Fills the controller part (and the features Identify Controller names)
// from 4096 bytes of Identify Controller data; 6 for a null argument.
[[nodiscard]]
opStatus get_NVMe_Controller_Identify_Data(tDevice* device, driveInformationNVMe* driveInfo,
                                           const uint8_t* identifyData);

// The SMART / Health Information log; a failed read leaves smartStatus 2.
// 6 for a null argument, else 0.
[[nodiscard]] opStatus get_NVMe_Log_Data(tDevice* device, driveInformationNVMe* driveInfo);
