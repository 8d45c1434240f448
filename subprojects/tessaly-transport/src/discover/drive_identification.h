// The drive identification that follows every open.
#pragma once

#include "device_record.h"
#include "op_status.h"

// Fills drive_info of an opened record by its interface: the drive
// identification (ATA, SCSI or NVMe) that follows every open.
[[nodiscard]] opStatus fill_Drive_Info_By_Interface(tDevice* device);
