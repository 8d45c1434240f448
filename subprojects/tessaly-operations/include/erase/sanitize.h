// Sanitize: the drive's own erase of all user data (block erase,
// cryptographic erase or overwrite), its capabilities, its progress and
// outcome, and the ATA sanitize freeze and anti-freeze locks.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// The erase-after-write requirements of a SCSI drive: 0-3 as the Block Device
// Characteristics page gives them, 4 when the drive is formatted with
// protection information and may need a write after the erase.
struct writeAfterErase
{
    int32_t cryptoEraseRequirement;
    int32_t blockEraseRequirement;
};

// Zeroed by the caller; the readers only set members.
struct sanitizeFeaturesSupported
{
    bool sanitizeSupported;
    bool blockErase;
    bool overwrite;
    bool cryptoErase;
    bool exitFailureMode;
    bool freezeLock;
    bool antiFreezeLock;
    bool overwriteNonAta;                  // SCSI and NVMe overwrite
    uint32_t writeAfterCryptoErase;        // SCSI only
    uint32_t writeAfterBlockErase;         // SCSI only
    uint8_t maximumOverwritePasses;        // 16 or 31; 0 on NVMe
    bool noDeallocateInhibited;            // NVMe SANICAP bit 29
    uint32_t noDeallocateModifiesMedia;    // NVMe SANICAP bits 31:30
    uint32_t noDeallocateResponse;         // NVMe: 0 not read, 1 Sanitize Config bit 0 set, 2 clear
};

enum sanitizeStatus : int32_t
{
    SANITIZE_STATUS_SUCCESS = 0,
    SANITIZE_STATUS_NOT_IN_PROGRESS = 1,
    SANITIZE_STATUS_IN_PROGRESS = 2,
    SANITIZE_STATUS_NEVER_SANITIZED = 3,
    SANITIZE_STATUS_FAILED = 4,
    SANITIZE_STATUS_FAILED_PHYSICAL_SECTORS_REMAIN = 5,
    SANITIZE_STATUS_UNSUPPORTED_FEATURE = 6,
    SANITIZE_STATUS_FROZEN = 7,
    SANITIZE_STATUS_FREEZELOCK_FAILED_DUE_TO_ANTI_FREEZE_LOCK = 8,
    SANITIZE_STATUS_UNKNOWN = 9,
};

enum eSanitizeEraseKind : int32_t
{
    SANITIZE_BLOCK_ERASE = 0,
    SANITIZE_CRYPTO_ERASE = 1,
    SANITIZE_OVERWRITE_ERASE = 2,
};

struct sanitizeOverwriteOptions
{
    bool invertEachPass;
    uint8_t passCount;
    uint32_t pattern;
};

struct sanitizeOperationOptions
{
    uint64_t structSize;      // sizeof, at least 32
    uint32_t structVersion;   // 1
    int32_t eraseKind;        // eSanitizeEraseKind
    bool waitForCompletion;
    bool failureModeExit;     // allow-unrestricted-exit / failure-mode bit of the commands
    bool zoneNoReset;         // ZNR (ATA, SCSI); no-deallocate-after-sanitize (NVMe)
    sanitizeOverwriteOptions overwriteOptions;
};

inline constexpr uint32_t SANITIZE_OPERATION_OPTIONS_VERSION = 1;

// Operations of run_Sanitize_Operation.
enum eSanitizeOperation : uint32_t
{
    SANITIZE_OPERATION_BLOCK_ERASE = 0,
    SANITIZE_OPERATION_CRYPTO_ERASE = 1,
    SANITIZE_OPERATION_OVERWRITE = 2,
    SANITIZE_OPERATION_FREEZE_LOCK = 3,
    SANITIZE_OPERATION_ANTI_FREEZE_LOCK = 4,
};

// 2 for a drive other than SCSI or without VPD pages (both members 0), 6 for
// a null pointer, else 0 (also when an INQUIRY fails: members untouched).
[[nodiscard]] opStatus read_Erase_Write_Requirements(tDevice* device, writeAfterErase* requirements);

[[nodiscard]] opStatus read_ATA_Sanitize_Capabilities(tDevice* device, sanitizeFeaturesSupported* features);
[[nodiscard]] opStatus get_SCSI_Sanitize_Supported_Features(tDevice* device, sanitizeFeaturesSupported* features);
[[nodiscard]] opStatus get_NVMe_Sanitize_Supported_Features(tDevice* device, sanitizeFeaturesSupported* features);
[[nodiscard]] opStatus read_Sanitize_Capabilities(tDevice* device, sanitizeFeaturesSupported* features);

// The percentage (0-100) and the state of the last or running sanitize.
[[nodiscard]] opStatus get_NVMe_Sanitize_Progress(tDevice* device, double* percentComplete, sanitizeStatus* state);
[[nodiscard]] opStatus read_Sanitize_Progress(tDevice* device, double* percentComplete, sanitizeStatus* state);

// Reads the progress every delaySeconds until the sanitize is no longer
// running. A progress that can't be read ends with that status; a sanitize
// that ends failed (states 4, 5, 6 and 9) returns 1; one still running once
// the longest a sanitize of the most passes the drive takes may run has
// passed returns 4.
[[nodiscard]] opStatus poll_Sanitize_Until_Complete(tDevice* device, uint32_t delaySeconds);
[[nodiscard]] opStatus print_Sanitize_Status(tDevice* device);

[[nodiscard]] opStatus apply_Sanitize_Freeze_Lock(tDevice* device);
[[nodiscard]] opStatus apply_Sanitize_Anti_Freeze_Lock(tDevice* device);

// The first min(patternLength, 4) bytes of pattern are the overwrite pattern.
// An erase kind outside the table: 6 before anything is sent or unmounted. A
// file system of the drive that stays mounted stops it (1) before the erase.
// Waiting ends with 4 (IN PROGRESS: the drive is still busy) once the
// longest the sanitize may take has passed: the whole drive written once per
// pass at the slowest rate a working drive writes (longest_Write_Seconds),
// or the NVMe drive's own longest estimate when that is longer.
[[nodiscard]] opStatus run_Sanitize_Operation(tDevice* device, uint32_t operation, bool waitForCompletion,
                                              const uint8_t* pattern, uint32_t patternLength);
[[nodiscard]] opStatus run_Sanitize_With_Options(tDevice* device, sanitizeOperationOptions options);
