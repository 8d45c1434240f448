// Services of the OS around destructive drive commands: mounted file systems
// of a device (from /etc/mtab), force-unmounting them, re-reading the
// partition table, blocking mode of the descriptor, the NVMe register window,
// and the OS read/write entry points (not offered on Linux).
#pragma once

#include "device_record.h"

#include <string>
#include <vector>

inline constexpr size_t PART_INFO_NAME_LENGTH = 32;
inline constexpr size_t PART_INFO_PATH_LENGTH = 64;

// One mounted file system of a device; longer texts are cut to the fields.
struct spartitionInfo
{
    char fsName[PART_INFO_NAME_LENGTH];
    char mntPath[PART_INFO_PATH_LENGTH];
};

// Mount-table entries that belong to the block device: the device itself and
// its partitions (/dev/sda, /dev/sda1; /dev/nvme0n1, /dev/nvme0n1p1), never
// another device whose name merely starts the same (/dev/sdaa).
// -1 when the mount table can't be read.
int get_Partition_Count(const char* blockName);

// Copies the matching entries in mount-table order. 0, 1 the mount table can't
// be read, 7 more entries match than listCount (the first listCount are copied).
[[nodiscard]] opStatus get_Partition_List(const char* blockName, spartitionInfo* list, int listCount);

// True when the mount table's device field names the block device or one of its partitions.
bool mount_Entry_Belongs_To(const char* deviceField, const char* blockName);

// Records in os_info.fileSystemInfo whether the device has mounted file
// systems and whether one is mounted under /boot. 0, or 7.
[[nodiscard]] opStatus set_Device_Partition_Info(tDevice* device);

// Force-unmounts every mounted file system of the device (all are tried).
// 0, 1 when any unmount failed, 7 on allocation failure.
[[nodiscard]] opStatus os_Unmount_File_Systems_On_Device(tDevice* device);
// The same; the mount points that stay mounted are added to stillMounted.
[[nodiscard]] opStatus os_Unmount_File_Systems_Reporting(tDevice* device, std::vector<std::string>* stillMounted);

// BLKRRPART on the block node (opened once and kept for the record). 0 or 1.
[[nodiscard]] opStatus os_Update_Partition_Table(tDevice* device);

[[nodiscard]] opStatus os_Clear_Nonblocking_Mode(tDevice* device);
[[nodiscard]] opStatus os_Set_Nonblocking_Mode(tDevice* device);

// Copies dataSize bytes of the NVMe controller's register window (resource0). 0, 1, 6.
[[nodiscard]] opStatus pci_Read_Bar_Reg(tDevice* device, uint8_t* pData, uint32_t dataSize);

// Not offered by this OS layer: 2 always.
[[nodiscard]] opStatus os_Read(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]] opStatus os_Write(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]] opStatus os_Verify(tDevice* device, uint64_t lba, uint32_t range);
[[nodiscard]] opStatus os_Flush(tDevice* device);
