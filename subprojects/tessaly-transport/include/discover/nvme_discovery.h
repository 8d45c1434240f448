// NVMe drive identification into the device record.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "nvme_cmds.h"   // nvme_Block_Size_From_Exponent
#include "op_status.h"

inline constexpr uint32_t NVME_CTRL_IDENTIFY_SN_LEN = 20;
inline constexpr uint32_t NVME_CTRL_IDENTIFY_MN_LEN = 40;
inline constexpr uint32_t NVME_CTRL_IDENTIFY_FW_LEN = 8;

// Copies serial number, model number and firmware revision out of Identify
// Controller data into buffers of 21, 41 and 9 bytes, trimmed.
void fill_NVMe_Strings_From_Ctrl_Data(const uint8_t* ctrlData, char* modelNumber, char* serialNumber,
                                      char* firmwareRevision);

// Fills the device record from Identify Controller and Identify Namespace.
// On the NVMe and RAID interfaces the drive's own fields; on any other
// interface (a drive behind a USB bridge) the bridge's child fields. 0;
// FAILURE when Identify Controller fails (the drive could not be identified:
// a failed open), or the status of a failed Identify Namespace.
[[nodiscard]] opStatus fill_In_NVMe_Device_Info(tDevice* device);

