// The addressable capacity of a drive: its native maximum LBA, and a new
// (lower) maximum or the full one again.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// Native maximum LBA of an ATA drive through the Accessible Max Address
// feature or the Host Protected Area; with neither, all ones and 2. A failed
// command returns its status and leaves the value as it was.
[[nodiscard]] opStatus get_Native_Max_LBA(tDevice* device, uint64_t* nativeMaxLBA);

// The same for ATA drives only: all ones and 2 for any other drive type.
[[nodiscard]] opStatus get_Device_Native_Max_LBA(tDevice* device, uint64_t* nativeMaxLBA);

// newMaxLBA is the highest LBA the host shall address; reset ignores it and
// restores the native maximum. The device record's maximum changes only
// after the drive took the change. Other drive types: 2.
[[nodiscard]] opStatus set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset);
[[nodiscard]] opStatus set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId);
[[nodiscard]] opStatus ata_Set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset);
[[nodiscard]] opStatus ata_Set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId);
