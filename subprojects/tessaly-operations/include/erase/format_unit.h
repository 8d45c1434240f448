// FORMAT UNIT of SCSI drives: support and fast format, the format itself
// (with a new block size or capacity through the mode block descriptor), its
// progress, and the Format Status log page of the last format.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

struct runFormatUnitParameters
{
    int32_t formatType;        // FFMT: 0 normal, 1 or 2 fast format
    bool defaultFormat;        // no format options (FOV and the option bits clear)
    bool currentBlockSize;     // keep the logical block size
    uint16_t newBlockSize;     // bytes, when currentBlockSize is false (not 0 then)
    uint64_t newMaxLBA;        // 0 keeps the capacity
    const uint8_t* gList;      // defect list to send, or null
    uint32_t glistSize;        // bytes of gList (not 0 when gList is given)
    bool completeList;         // CMPLST
    bool disablePrimaryList;   // DPRY
    bool disableCertification; // DCRT
    const uint8_t* pattern;    // initialization pattern, or null
    uint32_t patternLength;
    bool securityInitialize;   // SI
    bool stopOnListError;      // STPF
    bool disableImmediate;     // wait for the whole format inside the command
    bool changeProtectionType; // else the drive's current type and exponent
    uint8_t protectionType;    // 0-3
    uint8_t protectionIntervalExponent;
};

struct formatStatus
{
    bool lastFormatUnsuccessful;
    bool lastFormatParametersValid;
    bool longParameterHeader;
    uint8_t protectionFieldUsage;
    bool formatOptionsValid;
    bool disablePrimaryList;
    bool disableCertify;
    bool stopFormat;
    bool initializationPattern;
    bool obsoleteDisableSaveParameters;
    bool immediateResponse;
    bool vendorSpecific;
    uint32_t defectListLength;
    uint8_t pInformation;
    uint8_t protectionIntervalExponent;
    bool grownDefectsDuringCertificationValid;
    uint64_t grownDefectsDuringCertification;
    bool totalBlockReassignsDuringFormatValid;
    uint64_t totalBlockReassignsDuringFormat;
    bool totalNewBlocksReassignedValid;
    uint64_t totalNewBlocksReassigned;
    bool powerOnMinutesSinceFormatValid;
    uint32_t powerOnMinutesSinceFormat;
};

bool is_Format_Unit_Supported(tDevice* device, bool* fastFormatSupported);
// Bad requests 6 and unsupported requests 2, both before anything is sent;
// a file system of the drive that stays mounted: 1 before the mode select
// or the format; with polling the result is the drive's state after the
// format (a format that ends failed is a failure).
[[nodiscard]] opStatus run_Format_Unit(tDevice* device, bool pollForProgress, runFormatUnitParameters parameters);
// 0 not in progress, 4 in progress, 1 error, 36 another not-ready state.
[[nodiscard]] opStatus get_Format_Unit_Progress(tDevice* device, double* percentComplete);
[[nodiscard]] opStatus show_Format_Unit_Progress(tDevice* device);
[[nodiscard]] opStatus get_Format_Status(tDevice* device, formatStatus* status);
void show_Format_Status(const formatStatus* status);
