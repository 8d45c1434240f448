// Single drive settings besides the caches: the SCSI non-volatile cache
// (NV_DIS), the SCSI ready LED, the sense-data format (D_SENSE), ATA
// free-fall control, automatic acoustic management (AAM) and
// write-read-verify (WRV); and readers of the concurrent positioning ranges,
// with a printer. Other drive types answer 2 (NOT SUPPORTED) or false.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// ---- SCSI non-volatile cache (caching page 08h NV_DIS, VPD 86h NV_SUP) -------
// enableNonVolatileCache clears NV_DIS, otherwise sets it; saved (SP set).
[[nodiscard]] opStatus scsi_Set_NV_DIS(tDevice* device, bool enableNonVolatileCache);
bool scsi_is_NV_DIS_Bit_Set(tDevice* device);
// Not NV_DIS; also true when the page cannot be read. False for non-SCSI drives.
bool query_NV_Cache_Enabled(tDevice* device);
bool scsi_NV_Cache_Supported(tDevice* device);
bool query_NV_Cache_Supported(tDevice* device);

// ---- SCSI ready LED (protocol specific port page 19h, READY LED MEANING) -----
[[nodiscard]] opStatus get_Ready_LED_State(tDevice* device, bool* on);
[[nodiscard]] opStatus change_Ready_LED(tDevice* device, bool restoreDefault, bool on);

// ---- Sense data format (control page 0Ah D_SENSE) ----------------------------
[[nodiscard]] opStatus set_Control_Page_D_SENSE(tDevice* device, bool restoreDefault, bool descriptorFormat,
                                                bool save);

// ---- ATA free-fall control -------------------------------------------------
// FFFFh when free-fall control is off or the sensitivity cannot be read.
[[nodiscard]] opStatus get_Free_Fall_Sensitivity(tDevice* device, uint16_t* sensitivity);
[[nodiscard]] opStatus set_Free_Fall_Sensitivity(tDevice* device, uint8_t sensitivity);
[[nodiscard]] opStatus set_Free_Fall_Control_Off(tDevice* device);

// ---- ATA automatic acoustic management ---------------------------------------
// Enable uses the vendor's recommended level (IDENTIFY word 94 high byte), or
// 80h when word 94 is not valid.
[[nodiscard]] opStatus set_AAM_Enabled(tDevice* device, bool enable);
[[nodiscard]] opStatus set_AAM_Level(tDevice* device, uint8_t level);
// FFh when word 94 is not valid.
[[nodiscard]] opStatus get_AAM_Level(tDevice* device, uint8_t* level);

// ---- ATA write-read-verify ---------------------------------------------------
inline constexpr uint64_t WRV_ALL_SECTORS = UINT64_MAX;

struct wrvSettings
{
    bool supported;
    bool enabled;
    uint8_t currentMode;
    uint64_t verifiedBytes;   // WRV_ALL_SECTORS: every sector
    uint32_t mode2Sectors;
    uint32_t mode3Sectors;
};

[[nodiscard]] opStatus read_Write_Read_Verify_Info(tDevice* device, wrvSettings* settings);
void print_Write_Read_Verify_Info(const wrvSettings* settings);
[[nodiscard]] opStatus set_Write_Read_Verify_Off(tDevice* device);
// allSectors: mode 0; vendorMode: mode 2; exactly 65536 sectors: mode 1;
// otherwise mode 3 in units of 1024 sectors (at most 255). allSectors
// together with vendorMode is 6.
[[nodiscard]] opStatus set_Write_Read_Verify_Mode(tDevice* device, bool allSectors, bool vendorMode,
                                                  uint32_t sectors);

// ---- Concurrent positioning ranges (ATA log 47h, SCSI VPD B9h) --------------
inline constexpr uint8_t MAX_CONCURRENT_RANGES = 15;
inline constexpr uint32_t CONCURRENT_RANGES_VERSION = 1;

struct concurrentRangeEntry
{
    uint8_t rangeNumber;
    uint8_t numberOfStorageElements;
    uint64_t lowestLBA;
    uint64_t numberOfLBAs;
};

// The caller sets size (sizeof(concurrentRanges)) and version (not 0).
struct concurrentRanges
{
    uint64_t size;
    uint32_t version;
    uint8_t numberOfRanges;
    concurrentRangeEntry range[MAX_CONCURRENT_RANGES];
};

[[nodiscard]] opStatus get_Concurrent_Positioning_Ranges(tDevice* device, concurrentRanges* ranges);
void show_Concurrent_Positioning_Ranges(const concurrentRanges* ranges);
