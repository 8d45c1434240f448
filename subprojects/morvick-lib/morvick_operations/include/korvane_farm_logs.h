// The maker's FARM logs: ATA logs A6h and C6h (one FARM page is 32 log pages,
// 16384 bytes), SCSI log page 3Dh with its subpages. Support tests, the pull
// of one FARM page to a file, and the pull of a whole FARM log printed or
// saved. Files are named after the drive, extension "bin", and are written
// whole or not at all.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "korvane_vendor_codes.h"
#include "op_status.h"

inline constexpr uint32_t FARM_PAGE_LOG_PAGES = 32;
inline constexpr uint32_t FARM_PAGE_BYTES = FARM_PAGE_LOG_PAGES * 512;

enum eFarmPullMode
{
    FARM_PRINT_HEX_DUMP = 0,
    FARM_WRITE_FILE = 1,
    FARM_PRINT_HEX_LINES = 3,
};

bool is_FARM_Log_Supported(tDevice* device);
bool is_Factory_FARM_Log_Supported(tDevice* device);
bool is_FARM_Time_Series_Log_Supported(tDevice* device);
bool is_FARM_Subpage_C2h_Supported(tDevice* device);
bool is_FARM_Subpage_C0h_Supported(tDevice* device);

// FARM page farmPage (log pages farmPage x 32 to + 31) of an ATA log into
// "FARM_PAGE_<n>". 0; 1 a read failed or the file cannot be created; 2 not
// an ATA drive, or a printing mode (0, 2, 3); 6 transfer size not a multiple
// of 512; 7 memory; 24 the file could not be written.
[[nodiscard]]
opStatus pull_FARM_LogPage(tDevice* device, const char* folder, uint32_t transferSizeBytes, uint16_t featureRegister,
                           uint16_t farmPage, uint8_t logAddress, int mode, int nameMode);
// A whole FARM log of the type (see the name of each), printed (mode 0 or
// 3) or into a file. 0; 2 the drive lacks the log; 12 the file cannot be
// created; 24 it could not be written; the read's status otherwise.
[[nodiscard]]
opStatus pull_FARM_Log(tDevice* device, const char* folder, uint32_t transferSizeBytes, int type, uint8_t logAddress,
                       int mode, int nameMode);
// The file name of a FARM log type ("FARM", "FACTORY_FARM", ...).
const char* farm_Log_Name(bool ata, uint8_t logAddress, int type);
