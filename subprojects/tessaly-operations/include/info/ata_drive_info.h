// ATA drive information: the IDENTIFY DEVICE decoder and what it tells the
// ATA gatherer about the logs and command sets it may use next.
#pragma once

#include "drive_info.h"

#include <cstdint>

inline constexpr uint8_t IDENTIFY_DEVICE_DATA_LOG_PAGES = 9;   // pages 01h-09h

// Lives on the gatherer's stack, zeroed before the first decode.
struct idDataCapabilitiesForDriveInfo
{
    uint32_t driveFamily;                    // get_Korvane_Family
    bool identifyLogSupported;               // the IDENTIFY DEVICE data log was read and is usable
    bool identifyLogPageSupported[IDENTIFY_DEVICE_DATA_LOG_PAGES];   // pages 01h-09h
    bool sctSupported;
    bool gplSupported;
    bool smartErrorLoggingSupported;
    bool tcgSupported;
    bool ieee1667Supported;
    bool standardIdentifyDecoded;            // set by every run of the decoder
};

// Decodes 512 bytes of IDENTIFY DEVICE data into the record (zeroed by the
// caller before the first run; a second run writes over the same fields and
// appends to the same lists). Always 0.
[[nodiscard]]
opStatus get_ATA_Drive_Info_From_Identify(driveInformationSAS_SATA* driveInfo,
                                          idDataCapabilitiesForDriveInfo* ataCap, const uint8_t* identifyData);
