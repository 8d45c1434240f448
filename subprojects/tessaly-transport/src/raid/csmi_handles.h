// CSMI drive attachment helpers of the RAID layer.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"
#include "sata_fis.h"

// 3 (full) when the process runs as root, else 0 (none).
int32_t get_CSMI_Security_Access();
// True when the descriptor answers Get Driver Info, Get Controller
// Configuration and Get Controller Status (all three are sent) on controller 0.
bool handle_Supports_CSMI_IO(int fd, uint32_t verbosity);
// The "=====CSMI Info=====" block of a record.
void print_CSMI_Device_Info(const tDevice* device);

// Finds the CSMI attachment of a drive already open through its own node
// (the record's descriptor, with the SCSI address given): by the device
// address the driver reports, by the drive's model and serial number in the
// RAID configurations, or by asking the drive behind each PHY. 0 found
// (the attachment stays with the record), 2 not found, 7 no memory.
[[nodiscard]] opStatus jbod_Setup_CSMI_Info(const char* unusedHandle, tDevice* device, uint32_t controllerNumber,
                                            uint8_t hostIndex, uint8_t pathId, uint8_t targetId, uint8_t lun);
