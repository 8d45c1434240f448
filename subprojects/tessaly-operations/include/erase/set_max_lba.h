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
// after the drive took the change. On an ATA drive the maximum counts in the
// drive's own sectors (behind any bridge): no command is sent only where its
// own known last LBA is the target already (or, with reset, one short of the
// native maximum, which it then takes). Other drive types: 2.
[[nodiscard]] opStatus set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset);
[[nodiscard]] opStatus set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId);
[[nodiscard]] opStatus ata_Set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset);
[[nodiscard]] opStatus ata_Set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId);
// The SCSI form: the number of logical blocks of the long-LBA mode block
// descriptor (default values read back, then MODE SELECT with PF and SP). A
// reset writes all FFh and reads the capacity back. changeId sets the
// device-specific parameter that asks the drive to change its model number.
[[nodiscard]] opStatus scsi_Set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId);
[[nodiscard]] opStatus scsi_Set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset);

// The full capacity back before an erase: the maximum LBA reset and, on ATA
// drives, an overlay that hides capacity restored. A maximum that cannot be
// reset gives 31 when the SET MAX security extension is enabled, else 30; an
// overlay restore failing after that reset gives 30.
[[nodiscard]] opStatus restore_Max_LBA_For_Erase(tDevice* device);

// Whether READ CAPACITY agrees with the ATA drive's own capacity from fresh
// IDENTIFY data (equal, or the ATA side one block larger); SCSI and NVMe
// drives agree by definition. A disagreement is checked once more after a
// device reset unless retry already asks for that pass.
bool get_SCSI_MaxLBA(tDevice* device, bool retry);
