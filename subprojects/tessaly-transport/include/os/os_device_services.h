// The OS services around destructive drive commands that the drive
// operations use: force-unmounting the device's file systems (whole-name
// match: /dev/sda and /dev/sda1, never /dev/sdaa), re-reading its partition
// table, and the blocking mode of its descriptor.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <string>
#include <vector>

// 0, 1 when any unmount failed, 7 on allocation failure.
[[nodiscard]] opStatus os_Unmount_File_Systems_On_Device(tDevice* device);
// The same; the mount points whose unmount failed (they stay mounted) are
// added to stillMounted in mount-table order.
[[nodiscard]] opStatus os_Unmount_File_Systems_Reporting(tDevice* device, std::vector<std::string>* stillMounted);
// 0 or 1.
[[nodiscard]] opStatus os_Update_Partition_Table(tDevice* device);
[[nodiscard]] opStatus os_Clear_Nonblocking_Mode(tDevice* device);
[[nodiscard]] opStatus os_Set_Nonblocking_Mode(tDevice* device);
// SG_SCSI_RESET of the device: 0, 17 when the OS has no such reset, 18
// refused or still busy.
[[nodiscard]] opStatus os_Reset_Device(tDevice* device);
// True: a timeout of UINT32_MAX seconds means "no limit" on this OS layer.
bool os_Supports_Infinite_Timeout();
