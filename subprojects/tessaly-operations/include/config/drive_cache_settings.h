// The write cache and read look-ahead of ATA, SCSI and NVMe drives: whether
// they exist, whether they are on, and turning them on or off. Other drive
// types answer 2 (NOT SUPPORTED) or false.
#pragma once

#include "device_record.h"
#include "op_status.h"

[[nodiscard]] opStatus apply_Write_Cache(tDevice* device, bool enable);
bool query_Write_Cache_Supported(tDevice* device);
bool query_Write_Cache_Enabled(tDevice* device);
[[nodiscard]] opStatus apply_Read_Look_Ahead(tDevice* device, bool enable);
bool query_Read_Look_Ahead_Supported(tDevice* device);
bool query_Read_Look_Ahead_Enabled(tDevice* device);

// The forms of one command set each.
[[nodiscard]] opStatus ata_Apply_Write_Cache(tDevice* device, bool enable);
bool ata_Write_Cache_Supported(const tDevice* device);
bool ata_Write_Cache_Enabled(const tDevice* device);
[[nodiscard]] opStatus ata_Apply_Read_Look_Ahead(tDevice* device, bool enable);
bool ata_Read_Look_Ahead_Supported(const tDevice* device);
bool ata_Read_Look_Ahead_Enabled(const tDevice* device);

// Caching mode page 08h: read, one bit changed, saved (PF and SP set).
[[nodiscard]] opStatus scsi_Set_Write_Cache(tDevice* device, bool enable);
[[nodiscard]] opStatus scsi_Set_Read_Look_Ahead(tDevice* device, bool enable);
bool scsi_Is_Write_Cache_Supported(tDevice* device);
bool scsi_Is_Write_Cache_Enabled(tDevice* device);
bool scsi_Is_Read_Look_Ahead_Supported(tDevice* device);
bool scsi_Is_Read_Look_Ahead_Enabled(tDevice* device);

// Only for a controller with a volatile write cache (Identify Controller VWC
// bit 0); else 2 or false.
[[nodiscard]] opStatus nvme_Set_Write_Cache(tDevice* device, bool enable);
bool nvme_Write_Cache_Supported(const tDevice* device);
bool nvme_Is_Write_Cache_Enabled(tDevice* device);
