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
