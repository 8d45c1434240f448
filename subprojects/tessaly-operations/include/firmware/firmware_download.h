// Firmware download: which download methods a drive offers, the download of an
// image in one piece or in segments, and the activation of a stored image.
#pragma once

#include "device_record.h"
#include "firmware_download_modes.h"
#include "op_status.h"

#include <cstdint>

// Download mode values.
enum eFirmwareDownloadMode : uint32_t
{
    FWDL_MODE_ACTIVATE = 0,
    FWDL_MODE_FULL = 1,
    FWDL_MODE_TEMPORARY = 2,
    FWDL_MODE_SEGMENTED = 3,
    FWDL_MODE_DEFERRED = 4,
    FWDL_MODE_DEFERRED_SELECT_ACTIVATION = 5,
    FWDL_MODE_DEFERRED_PLUS_ACTIVATE = 6,
    FWDL_MODE_AUTOMATIC = 255,
};

// 0 with the record filled; 2 when the drive offers no download or is not an
// ATA, SCSI or NVMe drive; 6 for a missing record, version 0 or a size below 128.
[[nodiscard]] opStatus get_Supported_FWDL_Modes(tDevice* device, supportedDLModes* modes);

// Prints the record; does nothing for a missing record, version 0 or a size
// below 128.
void show_Supported_FWDL_Modes(tDevice* device, const supportedDLModes* modes);

inline constexpr uint64_t FWDL_REQUEST_MINIMUM_SIZE = 64;
inline constexpr uint32_t FWDL_REQUEST_VERSION = 3;
inline constexpr uint16_t FWDL_DEFAULT_SEGMENT_BLOCKS = 64;

// One download or activation, built by the caller. mode and segmentSize may
// be rewritten; the two times are outputs (nanoseconds).
struct fwdlRequest
{
    uint64_t size;
    uint32_t version;          // 3; versions 1 and 2 number automatic as 6
    uint32_t mode;             // eFirmwareDownloadMode
    uint16_t segmentSize;      // 512-byte blocks; 0 means 64
    uint8_t* image;            // owned by the caller
    uint32_t imageLength;      // bytes
    uint64_t avgSegmentTime;
    uint64_t activateTime;
    uint8_t slotOrBufferId;    // NVMe slot or SCSI buffer ID, 0-7
    bool existingImage;        // NVMe: activate what the slot holds
    bool ignoreFinalSegmentStatus;
    bool nvmeForceCommitAction;   // version 2 and above
    uint8_t nvmeCommitAction;
    bool nvmeNoReset;
};
static_assert(sizeof(fwdlRequest) == FWDL_REQUEST_MINIMUM_SIZE);

// 0; 1 for an empty image; 6 for a bad request; 2 when the drive or mode has
// no form; 30 when an NVMe commit needs a power cycle; else the status of the
// failing command.
[[nodiscard]] opStatus firmware_Download(tDevice* device, fwdlRequest* request);
