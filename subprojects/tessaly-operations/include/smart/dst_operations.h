// Device self-test: the self-test log of ATA, SCSI and NVMe drives read into
// one record, newest entry first. Starting, polling and aborting self-tests
// join this header later.
#pragma once

#include "device_record.h"
#include "op_status.h"
#include "scsi_returned_data.h"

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
    // SCSI: a byte of the triple that the result's parameter does not hold
    // is not reported; its field above is then no reading.
    bool senseKeyNotReported;
    bool ascNotReported;
    bool ascqNotReported;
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
// none (no log listed, a page refused), 7 when a buffer cannot be had, 1 when
// the log it keeps cannot be read.
[[nodiscard]] opStatus get_DST_Log_Entries(tDevice* device, dstLogEntries* entries);
[[nodiscard]] opStatus get_ATA_DST_Log_Entries(tDevice* device, dstLogEntries* entries);
[[nodiscard]] opStatus get_SCSI_DST_Log_Entries(tDevice* device, dstLogEntries* entries);
[[nodiscard]] opStatus get_NVMe_DST_Log_Entries(tDevice* device, dstLogEntries* entries);

// The entries of a SCSI self-test results page (10h) that came back, each
// result from its own parameter and each field only where that parameter's
// length holds it. FAILURE when the answer was cut before any result that
// names an entry; the record's count and entries are added to.
[[nodiscard]] opStatus scsi_Self_Test_Results_Entries(const scsiPageView& view, dstLogEntries* entries);
// The result nibble of the newest result of a self-test results page: the
// first result parameter whose result byte came back (results of length 0
// are passed over). PRESENT with *result set, ABSENT when the whole page
// holds none, NOT_RETURNED when the answer was cut before one.
[[nodiscard]] eFieldAnswer scsi_Newest_Self_Test_Result(const scsiPageView& view, uint8_t* result);

// ---------------------------------------------------------------------------
// Starting, polling and aborting self-tests
// ---------------------------------------------------------------------------
enum eDSTType : int
{
    DST_TYPE_SHORT = 1,
    DST_TYPE_LONG = 2,
    DST_TYPE_CONVEYANCE = 3,
};

inline constexpr size_t MAX_DST_STATUS_STRING_LENGTH = 160;

// The entries of the error list that the repairs (defect_repair.h) fill; a
// self-test that failed on a read names the first of them.
enum eRepairStatus : int32_t
{
    NOT_REPAIRED = 0,
    REPAIR_FAILED = 1,
    SUCCESSFULLY_REPAIRED = 2,
    REPAIR_NOT_REQUIRED = 3,
    REPAIR_ACCESS_DENIED = 4,
};

// One LBA the repairs handled.
struct errorLBA
{
    uint64_t errorAddress;
    eRepairStatus repairStatus;
};

// Starts a test (type 1 short, 2 extended, 3 conveyance on ATA drives); a
// timeout of 0 is the longest the OS layer takes.
[[nodiscard]] opStatus send_DST(tDevice* device, int dstType, bool captiveForeground, uint32_t timeoutSeconds);
[[nodiscard]] opStatus abort_DST(tDevice* device);
// percentComplete and the result nibble (0-15; Fh while a test runs). A read
// that fails leaves the percent at 0 and the status at FFh and returns its
// error: a failed read never reads as complete.
[[nodiscard]] opStatus get_DST_Progress(tDevice* device, uint32_t* percentComplete, uint8_t* status);
[[nodiscard]] opStatus ata_Get_DST_Progress(tDevice* device, uint32_t* percentRemaining, uint8_t* status);
[[nodiscard]] opStatus scsi_Get_DST_Progress(tDevice* device, uint32_t* percentComplete, uint8_t* status);
[[nodiscard]] opStatus nvme_Get_DST_Progress(tDevice* device, uint32_t* percentComplete, uint8_t* status);
// The extended test's duration. 0, 2, 6, 7 or 36.
[[nodiscard]] opStatus get_Long_DST_Time(tDevice* device, uint8_t* hours, uint8_t* minutes);
// Starts a test, or finds one running, and with pollForProgress waits for it
// on the host clock: 0 passed, 1 failed, 4 in progress (one was running and
// no polling), 5 aborted (by the host, or for taking too long), 2, 6.
[[nodiscard]] opStatus run_DST(tDevice* device, int dstType, bool pollForProgress, bool captiveForeground, bool ignoreMaxTime);

// The poll of a running test with the short test's timings (first delay
// 5 s, stall window 30 s, up to three doublings, aborted once stalled past
// 600 s). Sets the last status read; returns 0 when the read worked to the
// end, 5 when it aborted the test, else the failing read's status.
[[nodiscard]] opStatus poll_Short_DST(tDevice* device, uint8_t* lastStatus);

// The newest entry's failing LBA when the newest test failed on a read.
bool get_Error_LBA_From_DST_Log(tDevice* device, errorLBA* lba);
void translate_DST_Status_To_String(uint8_t status, char* text, bool justRanDST, bool isNVMe);
