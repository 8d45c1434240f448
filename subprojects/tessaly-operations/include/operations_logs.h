// Reading a whole ATA log or SCSI mode page into a caller's buffer. The size
// probes, the other readers and the file output of log pulls join this header
// later.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// Page control of a mode page read.
enum eModePageControl : uint8_t
{
    MODE_PAGE_CURRENT_VALUES = 0,
    MODE_PAGE_CHANGEABLE_VALUES = 1,
    MODE_PAGE_DEFAULT_VALUES = 2,
    MODE_PAGE_SAVED_VALUES = 3,
};

// The size of an ATA log from the general-purpose (gpl) or SMART directory:
// 0 with the size, 2 when it is not listed, 7 without memory.
opStatus get_ATA_Log_Size(tDevice* device, uint8_t logAddress, uint32_t* logSize, bool gpl, bool smart);

// Reads a whole ATA log. With toBuffer the log lands in the caller's buffer,
// whose size (a multiple of 512) is the log size; the file form needs a log
// name and is not available yet (2). Transfer size 0 is the default chunk.
opStatus get_ATA_Log(tDevice* device, uint8_t logAddress, const char* logName, const char* fileExtension, bool gpl,
                     bool smart, bool toBuffer, uint8_t* buffer, uint32_t bufferSize, const char* outputFolder,
                     uint32_t transferSizeBytes, uint16_t featureRegister);

// Reads a mode page with MODE SENSE (10) or (6) as the device takes them and
// says which one answered. 2 when the device record marks mode pages (or
// subpages) unsupported.
opStatus get_SCSI_Mode_Page(tDevice* device, uint8_t pageControl, uint8_t modePage, uint8_t subpage,
                            const char* logName, const char* fileExtension, bool toBuffer, uint8_t* buffer,
                            uint32_t bufferSize, const char* outputFolder, bool* used6ByteCommand);
