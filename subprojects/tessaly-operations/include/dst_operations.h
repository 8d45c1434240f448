// Device self-test: the self-test log of ATA, SCSI and NVMe drives read into
// one record, newest entry first. Starting, polling and aborting self-tests
// join this header later.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

inline constexpr uint8_t MAX_DST_ENTRIES = 21;

enum eDSTLogType : int32_t
{
    DST_LOG_TYPE_UNKNOWN = 0,
    DST_LOG_TYPE_ATA = 1,
    DST_LOG_TYPE_SCSI = 2,
    DST_LOG_TYPE_NVME = 3,
};

struct dstLogEntry
{
    bool descriptorValid;
    uint8_t selfTestRun;               // the test that ran (command-set specific code)
    uint8_t selfTestExecutionStatus;   // the result in bits 7-4 for every log type
    uint64_t powerOnHours;
    uint8_t checkPointByte;            // ATA checkpoint, SCSI self-test number, NVMe segment
    uint8_t ataVendorSpecificData[15];
    uint64_t lba;                      // failing LBA; UINT64_MAX when none
    bool nsidValid;
    uint32_t namespaceID;
    // ATA and SCSI: the sense triple of the result.
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
    // NVMe: the status of the result.
    bool statusCodeValid;
    bool statusCodeTypeValid;
    uint8_t statusCode;
    uint8_t statusCodeType;
};

struct dstLogEntries
{
    uint8_t numberOfEntries;   // at most MAX_DST_ENTRIES
    int32_t logType;           // eDSTLogType
    dstLogEntry dstEntry[MAX_DST_ENTRIES];   // newest first
};

// Fills the record from the drive's self-test log: 0, 2 when the drive keeps
// none the system can read, 7 when a buffer cannot be had, 1 for a failed
// NVMe log read.
[[nodiscard]] opStatus get_DST_Log_Entries(tDevice* device, dstLogEntries* entries);
[[nodiscard]] opStatus get_ATA_DST_Log_Entries(tDevice* device, dstLogEntries* entries);
[[nodiscard]] opStatus get_SCSI_DST_Log_Entries(tDevice* device, dstLogEntries* entries);
[[nodiscard]] opStatus get_NVMe_DST_Log_Entries(tDevice* device, dstLogEntries* entries);
