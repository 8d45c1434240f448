// The scan listing: one line per reachable drive, filtered by drive type,
// interface and product line.
#pragma once

#include "device_record.h"

// Scan flags (the filter word the main program builds from its scan options).
namespace scan_flag
{
inline constexpr uint32_t ATA_DRIVES = 0x1;             // ATA drives not on USB
inline constexpr uint32_t USB_DRIVES = 0x2;
inline constexpr uint32_t SCSI_DRIVES = 0x4;
inline constexpr uint32_t NVME_DRIVES = 0x8;
inline constexpr uint32_t RAID_DRIVES = 0x10;
inline constexpr uint32_t IDE_INTERFACE_DRIVES = 0x100;
inline constexpr uint32_t SCSI_INTERFACE_DRIVES = 0x200;
inline constexpr uint32_t USB_INTERFACE_DRIVES = 0x400;
inline constexpr uint32_t NVME_INTERFACE_DRIVES = 0x800;
inline constexpr uint32_t RAID_INTERFACE_DRIVES = 0x1000;
inline constexpr uint32_t SHOW_BLOCK_HANDLE = 0x10000;     // "/dev/" + block name
inline constexpr uint32_t SHOW_BOTH_HANDLES = 0x20000;     // generic "<->" block
inline constexpr uint32_t MAKER_FAMILY_ONLY = 0x80000;
inline constexpr uint32_t AGGRESSIVE_SCAN = 0x100000;
inline constexpr uint32_t LIST_FLAG_80000 = 0x2000000;
inline constexpr uint32_t NAS_LINE_ONLY = 0x4000000;
inline constexpr uint32_t SURVEILLANCE_OR_ENTERPRISE_ONLY = 0x8000000;
} // namespace scan_flag

// Prints the device table: "%-8s %-12s %-23s %-22s %-10s\n" with Vendor,
// Handle, Model Number, Serial Number, FwRev, then one row per kept drive.
void scan_And_Print_Devs(uint32_t flags, uint32_t verbosity);

// The two filter groups; an empty group lets every device through.
bool is_Drive_Type_In_Scan_Filter(const tDevice* device, uint32_t flags);
bool is_Interface_Type_In_Scan_Filter(const tDevice* device, uint32_t flags);
