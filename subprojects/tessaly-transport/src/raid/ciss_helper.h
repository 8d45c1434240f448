// CISS (Smart Array style) controllers: the Linux cciss pass-through ioctls
// on the controller node, each addressing one physical drive by its 8-byte
// LUN address from the controller's REPORT PHYSICAL LUNS list.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"
#include "vendor_passthrough_opcodes.h"

inline constexpr unsigned long CCISS_GETPCIINFO_REQUEST = 0x80084201UL;
inline constexpr unsigned long CCISS_PASSTHRU_REQUEST = 0xC058420BUL;
inline constexpr unsigned long CCISS_BIG_PASSTHRU_REQUEST = 0xC0604212UL;

inline constexpr uint32_t CISS_REPORT_LUNS_LENGTH = 8200;
inline constexpr uint32_t CISS_MAX_PASSTHROUGH_LENGTH = 65535;
inline constexpr uint32_t CISS_MAX_BIG_PASSTHROUGH_LENGTH = 128000;
inline constexpr uint32_t CISS_MAX_CDB_LENGTH = 16;
inline constexpr uint32_t CISS_SENSE_INFO_LENGTH = 32;

// Request type byte: type 0 (command), attribute 4 (simple), direction.
inline constexpr uint8_t CISS_TYPE_NO_DATA = 0x20;
inline constexpr uint8_t CISS_TYPE_WRITE = 0x60;
inline constexpr uint8_t CISS_TYPE_READ = 0xA0;

// Command status of the controller's error information.
enum eCissCommandStatus : uint16_t
{
    CISS_CMD_SUCCESS = 0,
    CISS_CMD_TARGET_STATUS = 1,
    CISS_CMD_DATA_UNDERRUN = 2,
    CISS_CMD_DATA_OVERRUN = 3,
    CISS_CMD_INVALID = 4,
    CISS_CMD_PROTOCOL_ERR = 5,
    CISS_CMD_HARDWARE_ERR = 6,
    CISS_CMD_CONNECTION_LOST = 7,
    CISS_CMD_ABORTED = 8,
    CISS_CMD_ABORT_FAILED = 9,
    CISS_CMD_UNSOLICITED_ABORT = 10,
    CISS_CMD_TIMEOUT = 11,
    CISS_CMD_UNABORTABLE = 12,
};

// The ordinary pass-through request (88 bytes).
struct cissIoctlCommand
{
    uint8_t lunInfo[8];
    uint8_t cdbLength;
    uint8_t typeAttributeDirection;
    uint16_t timeout;   // seconds
    uint8_t cdb[16];
    uint8_t scsiStatus;
    uint8_t senseLength;
    uint16_t commandStatus;
    uint32_t residualCount;
    uint8_t moreErrorInfo[8];   // command status 4: byte 2 offense size, 3 number, 4-7 value
    uint8_t senseInfo[CISS_SENSE_INFO_LENGTH];
    uint16_t bufferSize;
    uint8_t reserved[2];
    uint8_t* buffer;
};
static_assert(sizeof(cissIoctlCommand) == 88);

// The big pass-through request (96 bytes): the same first 76 bytes.
struct cissBigIoctlCommand
{
    uint8_t lunInfo[8];
    uint8_t cdbLength;
    uint8_t typeAttributeDirection;
    uint16_t timeout;
    uint8_t cdb[16];
    uint8_t scsiStatus;
    uint8_t senseLength;
    uint16_t commandStatus;
    uint32_t residualCount;
    uint8_t moreErrorInfo[8];
    uint8_t senseInfo[CISS_SENSE_INFO_LENGTH];
    uint32_t mallocSize;
    uint32_t bufferSize;
    uint8_t reserved[4];
    uint8_t* buffer;
};
static_assert(sizeof(cissBigIoctlCommand) == 96);

// The CISS attachment of one drive (os_info.cissDeviceData), owned by the record.
struct cissDeviceInfo
{
    int cissHandle;   // the controller node's descriptor
    uint32_t driveNumber;
    uint8_t physicalLocation[8];   // the drive's LUN address
    bool bigPassthroughAvailable;
    bool smartpqi;
};

// The issue-io routine of CISS drives.
[[nodiscard]] opStatus send_CISS_IO(ScsiIoCtx* scsiIoCtx);
[[nodiscard]] opStatus ciss_Passthrough(ScsiIoCtx* scsiIoCtx);
[[nodiscard]] opStatus ciss_Big_Passthrough(ScsiIoCtx* scsiIoCtx);
