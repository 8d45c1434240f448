// CHS addresses of ATA drives that are addressed by cylinder, head and sector
// (the geometry of their IDENTIFY data), for operations that send the CHS
// forms of the legacy commands.
#pragma once

#include "op_status.h"

#include <cstdint>

struct tDevice;

// 2 when the geometry is unknown or the LBA lies beyond it.
[[nodiscard]]
opStatus convert_LBA_To_CHS(const tDevice* device, uint32_t lba, uint16_t* cylinder, uint8_t* head, uint8_t* sector);
