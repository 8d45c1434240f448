// The error logs an ATA drive keeps about commands that failed on it: the
// summary SMART error log (01h, the last five errors) and the comprehensive
// log, 28-bit (02h) or extended 48-bit (03h). A reader fills a record the
// caller passed zeroed; a printer prints it on standard output, as register
// bytes (raw) or in words.
#pragma once

#include "ata_passthrough.h"   // LEGACY_DRIVE_SEC_SIZE: one log page
#include "device_record.h"
#include "op_status.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t VENDOR_EXTENDED_SMART_CMD_ERR_DATA_LEN = 19;
inline constexpr size_t TIMESTRING_MAX_LEN = 30;
inline constexpr size_t SMART_SUMMARY_ERROR_ENTRIES = 5;
inline constexpr size_t SMART_COMPREHENSIVE_ERROR_ENTRIES = 25;
inline constexpr size_t SMART_EXT_COMPREHENSIVE_ERROR_ENTRIES = 100;
inline constexpr size_t SMART_ERROR_COMMANDS = 5;

// One command structure of a 28-bit error entry; an empty one stays zero.
struct smartErrorCommand
{
    uint8_t deviceControl;
    uint8_t feature;
    uint8_t count;
    uint8_t lbaLow;
    uint8_t lbaMid;
    uint8_t lbaHi;
    uint8_t device;
    uint8_t commandOpCode;
    uint32_t timestamp;   // milliseconds since power-on
};

struct smartErrorRegisters
{
    uint8_t reserved;
    uint8_t error;
    uint8_t count;
    uint8_t lbaLow;
    uint8_t lbaMid;
    uint8_t lbaHi;
    uint8_t device;
    uint8_t status;
    uint8_t extendedErrorInformation[VENDOR_EXTENDED_SMART_CMD_ERR_DATA_LEN];
    uint8_t state;
    uint16_t lifeTimestamp;   // power-on hours
};

struct smartErrorEntry
{
    uint8_t numberOfCommands;
    bool extEntry;
    smartErrorCommand command[SMART_ERROR_COMMANDS];
    smartErrorRegisters error;
};

// One command structure of a 48-bit error entry. lbaLow, lbaMid and lbaHi
// are LBA bits 7:0, 15:8 and 23:16; the Ext fields bits 31:24, 39:32, 47:40.
struct smartExtErrorCommand
{
    uint8_t deviceControl;
    uint8_t feature;
    uint8_t featureExt;
    uint8_t count;
    uint8_t countExt;
    uint8_t lbaLow;
    uint8_t lbaLowExt;
    uint8_t lbaMid;
    uint8_t lbaMidExt;
    uint8_t lbaHi;
    uint8_t lbaHiExt;
    uint8_t device;
    uint8_t commandOpCode;
    uint8_t reserved;
    uint32_t timestamp;
};

struct smartExtErrorRegisters
{
    uint8_t transportSpecific;
    uint8_t error;
    uint8_t count;
    uint8_t countExt;
    uint8_t lbaLow;
    uint8_t lbaLowExt;
    uint8_t lbaMid;
    uint8_t lbaMidExt;
    uint8_t lbaHi;
    uint8_t lbaHiExt;
    uint8_t device;
    uint8_t status;
    uint8_t extendedErrorInformation[VENDOR_EXTENDED_SMART_CMD_ERR_DATA_LEN];
    uint8_t state;
    uint16_t lifeTimestamp;
};

struct extSmartErrorEntry
{
    uint8_t numberOfCommands;
    bool extEntry;
    smartExtErrorCommand command[SMART_ERROR_COMMANDS];
    smartExtErrorRegisters extError;
};

// Entry 0 is the most recent error.
struct summarySMARTErrorLog
{
    uint8_t version;
    uint8_t numberOfEntries;
    smartErrorEntry smartError[SMART_SUMMARY_ERROR_ENTRIES];
    uint16_t deviceErrorCount;   // errors the drive counted over its life
    bool checksumsValid;
};

// extLog tells which view of the entries is filled: smartError (log 02h) or
// extSmartError (log 03h).
struct comprehensiveSMARTErrorLog
{
    uint8_t version;
    uint8_t numberOfEntries;
    bool extLog;
    union
    {
        smartErrorEntry smartError[SMART_COMPREHENSIVE_ERROR_ENTRIES];
        extSmartErrorEntry extSmartError[SMART_EXT_COMPREHENSIVE_ERROR_ENTRIES];
    };
    uint16_t deviceErrorCount;
    bool checksumsValid;
};

// 2 for a drive that is not ATA, has SMART disabled, does not log errors or
// has no such log; 6 for a null record; 1 when the first page cannot be
// read. An index outside the log's slots yields no entries.
[[nodiscard]] opStatus get_ATA_Summary_SMART_Error_Log(tDevice* device, summarySMARTErrorLog* errorLog);
// The extended log 03h when the drive has it and forceSMARTLog is false,
// else the 28-bit log 02h; 7 when a buffer cannot be had.
[[nodiscard]] opStatus get_ATA_Comprehensive_SMART_Error_Log(tDevice* device, comprehensiveSMARTErrorLog* errorLog,
                                                             bool forceSMARTLog);

// A null record prints nothing.
void print_ATA_Summary_SMART_Error_Log(const summarySMARTErrorLog* errorLog, bool rawOutput);
void print_ATA_Comprehensive_SMART_Error_Log(const comprehensiveSMARTErrorLog* errorLog, bool rawOutput);

// "%uD:%uH:%uM:%uS:%luMS" of a count of milliseconds.
void convert_Milliseconds_To_Time_String(uint32_t milliseconds, char timeString[TIMESTRING_MAX_LEN]);
