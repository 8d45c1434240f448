// The common path of every SCSI command: a finished CDB goes into a
// ScsiIoCtx, out through send_IO, and its sense data comes back decoded into
// one status; the sense bytes stay in the device record. Also TEST UNIT
// READY, which the path sends itself to settle some bridges after a failure.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"
#include "scsi_sense.h"

// The value that marks an unknown CDB length.
constexpr uint32_t SCSI_CDB_LEN_UNKNOWN = 261;
// Commands without a timeout of their own wait at least this long.
constexpr uint32_t SCSI_DEFAULT_TIMEOUT_SECONDS = 15;

// The timeout rule of every SCSI command: 0 means the device's default but at
// least 15 s; any other value is raised to the device's default.
uint32_t scsi_Command_Timeout(const tDevice* device, uint32_t timeoutSeconds);

// Sends a caller-built CDB of at most 64 bytes. A null sense buffer (or a
// length of 0) means the device's lastCommandSenseData; a caller's buffer is
// zeroed first and copied (up to 252 bytes) into the device record after.
// 6 for a null device or CDB, a bad CDB length, or data length without data.
// Data that holds a secret is never shown (secret_data.h).
[[nodiscard]]
opStatus scsi_Send_Cdb_Int(tDevice* device, const uint8_t* cdb, uint32_t cdbLen, uint8_t* pdata,
                           uint32_t dataLength, eDataTransferDirection direction, uint8_t* senseBuffer,
                           uint32_t senseDataLen, uint32_t timeoutSeconds, bool firstSegment = false,
                           bool lastSegment = false, bool holdsSecret = false);

// Sends a filled context; the decoded sense goes into senseFields when given.
[[nodiscard]] opStatus private_SCSI_Send_CDB(ScsiIoCtx* scsiIoCtx, senseDataFields* senseFields);

// Keeps a command's sense data, time and residual in the device record
// across the follow-up commands sent on its behalf (a settling TEST UNIT
// READY, a request for the returned registers or for the drive's sense
// data): they are put back when the keeper goes out of scope.
class commandTracesKeeper
{
  public:
    explicit commandTracesKeeper(tDevice* device);
    ~commandTracesKeeper();
    commandTracesKeeper(const commandTracesKeeper&) = delete;
    commandTracesKeeper& operator=(const commandTracesKeeper&) = delete;

  private:
    tDevice* device;
    uint8_t senseData[SPC3_SENSE_LEN];
    uint64_t commandTimeNanoSeconds;
    uint32_t residual;
    uint32_t dataLength;
};

// TEST UNIT READY; bytes 1-4 of the status record receive the sense key, ASC,
// ASCQ and FRU (byte 0 is left as the caller set it).
[[nodiscard]] opStatus scsi_Test_Unit_Ready(tDevice* device, scsiStatus* status);
