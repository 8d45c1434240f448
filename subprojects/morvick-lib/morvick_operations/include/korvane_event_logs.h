// The maker's event and workload logs pulled whole: the long command timeout
// debug log (LCT: ATA log ADh, SCSI log page 3Dh subpage 02h) and the
// workload log (EPL: ATA log D3h or B6h, SCSI log page 36h, read a few
// records at a time from a record index on).
//
// A pull either completes or leaves nothing: on failure no file remains and
// the caller's buffer pointer and size are left as they were. Lengths the
// drive reports are bounded by the bytes it actually returned, and the record
// loop of the workload log by the 16-bit record index.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "korvane_vendor_codes.h"
#include "op_status.h"

inline constexpr uint32_t EPL_DEFAULT_TRANSFER = 4096;

// The two forms of the workload log pull.
enum eEPLForm : uint8_t
{
    EPL_FORM_EPL = 0,   // records only after the header page; extension "EPL"
    EPL_FORM_SLG = 1,   // every answer whole; extension "SLG" on ATA drives
};

// The LCT log into a buffer (toBuffer: *buffer, allocated with the device's
// alignment, freed by the caller with free_Aligned_Buffer, and its size) or
// into a new file "LCT" / ".lct" in folder (fileNameUsed: an optional
// TESSALY_PATH_MAX buffer for its path). transferLength: bytes per ATA read,
// a multiple of 512 (0: the default). 0; 2 the drive has no LCT log or is no
// ATA or SCSI drive; 6 bad transfer length; 7 memory; 12 the file cannot be
// created; 24 it could not be written; the read's status otherwise.
[[nodiscard]]
opStatus pull_Long_Command_Timeout_Debug_Log(tDevice* device, const char* folder, uint32_t transferLength,
                                             char* fileNameUsed, bool toBuffer, uint8_t** buffer,
                                             uint32_t* bufferSize);

// Actions on the LCT log.
enum eLCTAction : uint8_t
{
    LCT_SET_THRESHOLD = 0,
    LCT_CLEAR = 1,
    LCT_DISABLE = 2,
    LCT_ENABLE = 3,
};
inline constexpr uint64_t LCT_THRESHOLD_MINIMUM = 50;
inline constexpr uint64_t LCT_THRESHOLD_MAXIMUM = 0xFFFF;
inline constexpr uint32_t LCT_SCSI_SETTINGS_PAGE_LENGTH = 136;

// 2 when the drive has no LCT log (or is no ATA or SCSI drive), else 0. For
// ATA drives and actions 2 and 3, *alreadyInState tells whether recording is
// already off (2) or on (3); otherwise it is false.
[[nodiscard]]
opStatus is_LCT_Supported(tDevice* device, uint8_t action, bool* alreadyInState);
// Sets the threshold (action 0; the value sent is clamped to 50-65535 and
// the message names the value sent), clears the log (1), or disables (2) or
// enables (3) recording, and prints the outcome. 1 for other drive types, 6
// for an unknown action on SCSI drives, the command's status otherwise.
[[nodiscard]]
opStatus set_LCT_Debug(tDevice* device, uint8_t action, uint64_t threshold, bool alreadyInState);
// The threshold as it is sent: clamped to 50-65535.
uint64_t lct_Threshold_Sent(uint64_t threshold);

// The workload log: the header page's first L + 4 bytes (L from its bytes
// 2-3), then the whole records of every further answer. In buffer mode
// *bufferSize grows by the bytes pulled (the caller passes 0). 0; 1 a read
// failed, the log has fewer than two records (ATA), or a record cannot be
// read whole; 2 the drive has no workload log; 6 bad ATA transfer length; 7
// memory; 12 and 24 as above; 23 a length the answer cannot hold.
[[nodiscard]]
opStatus pull_EPL_Log(tDevice* device, uint8_t form, const char* folder, uint32_t transferLength,
                      char* fileNameUsed, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize);
[[nodiscard]]
opStatus pull_ATA_EPL_Log(tDevice* device, uint8_t form, const char* folder, char* fileNameUsed,
                          uint32_t transferLength, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize);
[[nodiscard]]
opStatus pull_SCSI_EPL_Log(tDevice* device, uint8_t form, const char* folder, uint32_t transferLength,
                           char* fileNameUsed, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize);
