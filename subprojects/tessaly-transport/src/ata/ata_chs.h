// CHS addressing from the device's IDENTIFY data (words 1, 3, 6 and 53-58).
#pragma once

#include <cstdint>

#include "op_status.h"

struct tDevice;

// CHS addressing from the device's IDENTIFY data.
bool is_ATA_CHS_Geometry_Reported(const tDevice* device);
[[nodiscard]]
opStatus convert_CHS_To_LBA(const tDevice* device, uint16_t cylinder, uint8_t head, uint16_t sector, uint32_t* lba);
[[nodiscard]]
opStatus convert_LBA_To_CHS(const tDevice* device, uint32_t lba, uint16_t* cylinder, uint8_t* head, uint8_t* sector);
