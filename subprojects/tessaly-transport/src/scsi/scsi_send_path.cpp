// The SCSI command send path and TEST UNIT READY.
#include "scsi_send_path.h"
#include "scsi_opcodes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data_dump.h"
#include "device_helpers.h"
#include "command_send.h"
#include "scsi_answer_memo.h"
#include "memory_safety.h"
#include "secret_data.h"

namespace
{
// Carries a CDB from the caller to the drive and turns the outcome into one status.
// scsi_Send_Cdb_Int checks the arguments and fills a ScsiIoCtx, and private_SCSI_Send_CDB replays
// a remembered answer or calls send_IO, then weighs sense data, send status and elapsed time. On
// some devices a failed command is followed by a TEST UNIT READY, which runs through the same path
// again. The last-command fields in drive_info are shared by these steps, so that extra command is
// wrapped in a commandTracesKeeper.
constexpr uint8_t TUR_AFTER_FAILURE_MIN_LEVEL = 10;

// perror adds the text for the current errno after the message, whatever set it last.
void refuse(const char* message)
{
    std::perror(message);
}

bool needs_Settling_TUR(const tDevice* device, const ScsiIoCtx& ctx, opStatus status)
{
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    // Leaving out TEST UNIT READY itself is what ends the recursion: the settling command passes
    // through private_SCSI_Send_CDB and comes back to this test.
    if (!hacks.TURAF || hacks.TURAFLEVEL < TUR_AFTER_FAILURE_MIN_LEVEL || ctx.cdb[0] == SCSI_TEST_UNIT_READY)
    {
        return false;
    }
    // The statuses listed need no settling command. Others do, including STATUS_COMMAND_TIMEOUT
    // and a status added later, unless it is listed here.
    switch (status)
    {
    case STATUS_SUCCESS:
    case STATUS_FAILURE:
    case STATUS_OS_PASSTHROUGH_FAILURE:
    case STATUS_OS_COMMAND_NOT_AVAILABLE:
    case STATUS_OS_COMMAND_BLOCKED:
        return false;
    default:
        return true;
    }
}
} // namespace

// Saves the sense data, time, residual and data length of the last command. Create it before
// sending the command that would overwrite them; the device must not be null and must outlive the
// object.
commandTracesKeeper::commandTracesKeeper(tDevice* d)
    : device(d), commandTimeNanoSeconds(d->drive_info.lastCommandTimeNanoSeconds),
      residual(d->drive_info.lastCommandResidual), dataLength(d->drive_info.lastCommandDataLength)
{
    std::memcpy(senseData, d->drive_info.lastCommandSenseData, SPC3_SENSE_LEN);
}

commandTracesKeeper::~commandTracesKeeper()
{
    std::memcpy(device->drive_info.lastCommandSenseData, senseData, SPC3_SENSE_LEN);
    device->drive_info.lastCommandTimeNanoSeconds = commandTimeNanoSeconds;
    device->drive_info.lastCommandResidual = residual;
    device->drive_info.lastCommandDataLength = dataLength;
}

// The device default can lengthen a requested timeout but not shorten it: with a default of 30, a
// request of 10 becomes 30 and a request of 60 stays 60. A request of 0 means no wish, and the
// larger of the two defaults is used.
uint32_t scsi_Command_Timeout(const tDevice* device, uint32_t timeoutSeconds)
{
    const uint32_t deviceDefault = device != nullptr ? device->drive_info.defaultTimeoutSeconds : 0;
    if (timeoutSeconds == 0)
    {
        return std::max(deviceDefault, SCSI_DEFAULT_TIMEOUT_SECONDS);
    }
    return std::max(timeoutSeconds, deviceDefault);
}

[[nodiscard]] opStatus private_SCSI_Send_CDB(ScsiIoCtx* scsiIoCtx, senseDataFields* senseFields)
{
    if (scsiIoCtx == nullptr || scsiIoCtx->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ScsiIoCtx& ctx = *scsiIoCtx;
    tDevice* device = ctx.device;
    senseDataFields ownFields{};
    senseDataFields& fields = senseFields != nullptr ? *senseFields : ownFields;
    const uint32_t verbosity = device->verbosityLevel;
    // Lives until the function returns, so the dumps and the settling command also run inside this
    // scope.
    const secretCommandScope secret(device, ctx.holdsSecret);

    // Cleared even when the answer is replayed, so that sense data of the previous command is not
    // taken for this one's.
    std::memset(device->drive_info.lastCommandSenseData, 0, SPC3_SENSE_LEN);
    // A question this open already had answered is not sent again, and the
    // trace shows only what reaches the drive.
    const bool replayed = replay_Remembered_Answer(ctx);
    if (verbosity > 2 && !replayed)
    {
        std::puts("\n  CDB:");
        print_Data_Hex_Dump(ctx.cdb, ctx.cdbLength, false);
        if (verbosity > 3 && ctx.direction == XFER_DATA_OUT && ctx.pdata != nullptr)
        {
            print_Command_Data(device, "\t  Data Buffer being sent:", ctx.pdata, ctx.dataLength);
        }
    }

    opStatus sendStatus = STATUS_SUCCESS;
    if (!replayed)
    {
        sendStatus = send_IO(&ctx);
        // Receives the status from send_IO alone, before the sense data has been judged.
        note_Answer(ctx, sendStatus);
    }

    if (verbosity > 2 && !replayed && ctx.psense != nullptr)
    {
        std::puts("\n  Sense Data Buffer:");
        print_Data_Hex_Dump(ctx.psense, std::min(get_Returned_Sense_Data_Length(ctx.psense), ctx.senseDataSize), false);
        std::printf("\n");
    }
    // Runs for replayed answers too, so they get their status by the same rules as sent ones.
    get_Sense_Data_Fields(ctx.psense, ctx.senseDataSize, &fields);
    const opStatus senseStatus =
        check_Sense_Key_ASC_ASCQ_And_FRU(device, fields.senseKey, fields.asc, fields.ascq, fields.fru);
    if (verbosity > 2 && !replayed)
    {
        if (ctx.psense != nullptr)
        {
            print_Sense_Fields(&fields);
        }
        print_Command_Time(device->drive_info.lastCommandTimeNanoSeconds);
        if (verbosity > 3 && ctx.direction == XFER_DATA_IN && ctx.pdata != nullptr)
        {
            print_Command_Data(device, "\t  Data Buffer being returned:", ctx.pdata, ctx.dataLength);
        }
    }

    // A verdict from the sense data wins over the send status, which counts only when the sense
    // check reports success. A command that outlasted its timeout overrides both.
    opStatus status = senseStatus != STATUS_SUCCESS ? senseStatus : sendStatus;
    if (last_Command_Outlasted(device, ctx.timeout))
    {
        status = STATUS_COMMAND_TIMEOUT;
    }

    if (needs_Settling_TUR(device, ctx, status))
    {
        // Must be constructed before the extra command is sent. Its destructor puts the record
        // back when this block closes, so callers find the sense data and time of their own
        // command.
        const commandTracesKeeper keep(device);
        (void)scsi_Test_Unit_Ready(device, nullptr);  // only settles the bridge: the command's status stands
    }
    return status;
}

[[nodiscard]]
opStatus scsi_Send_Cdb_Int(tDevice* device, const uint8_t* cdb, uint32_t cdbLen, uint8_t* pdata,
                           uint32_t dataLength, eDataTransferDirection direction, uint8_t* senseBuffer,
                           uint32_t senseDataLen, uint32_t timeoutSeconds, bool firstSegment, bool lastSegment,
                           bool holdsSecret)
{
    ScsiIoCtx ctx{};
    uint8_t* sense = nullptr;
    uint32_t senseSize = 0;
    // Both a pointer and a length are needed. Otherwise the sense data goes straight into the
    // device's last-command record.
    const bool callersSense = senseBuffer != nullptr && senseDataLen != 0;
    if (callersSense)
    {
        // Happens before the other arguments are checked, so a refused call leaves zeros here and
        // not old sense data.
        std::memset(senseBuffer, 0, senseDataLen);
        sense = senseBuffer;
        senseSize = senseDataLen;
    }
    else if (device != nullptr)
    {
        sense = device->drive_info.lastCommandSenseData;
        senseSize = SPC3_SENSE_LEN;
    }

    if (device == nullptr)
    {
        refuse("device struct is M_NULLPTR!");
        return STATUS_BAD_PARAMETER;
    }
    if (cdb == nullptr)
    {
        refuse("cdb array is M_NULLPTR!");
        return STATUS_BAD_PARAMETER;
    }
    // A CDB that does not fit the context is refused, never copied short.
    if (cdbLen == SCSI_CDB_LEN_UNKNOWN || cdbLen == 0 || cdbLen > SCSI_IO_CTX_MAX_CDB_LEN)
    {
        refuse("Invalid CDB length specified!");
        return STATUS_BAD_PARAMETER;
    }
    // Only this direction is refused: a buffer with a length of 0 is accepted.
    if (pdata == nullptr && dataLength != 0)
    {
        refuse("Datalen must be set to 0 when pdata is M_NULLPTR");
        return STATUS_BAD_PARAMETER;
    }

    ctx.device = device;
    std::memcpy(ctx.cdb, cdb, cdbLen);
    // The length check above keeps this cast and the copy before it within the context.
    ctx.cdbLength = static_cast<uint8_t>(cdbLen);
    ctx.direction = direction;
    ctx.pdata = pdata;
    ctx.dataLength = dataLength;
    ctx.psense = sense;
    ctx.senseDataSize = senseSize;
    ctx.timeout = scsi_Command_Timeout(device, timeoutSeconds);
    ctx.firstSegment = firstSegment;
    ctx.lastSegment = lastSegment;
    ctx.holdsSecret = holdsSecret;

    const opStatus status = private_SCSI_Send_CDB(&ctx, nullptr);

    // Later readers look in the device's record, so the caller's sense data is copied there, at
    // most SPC3_SENSE_LEN bytes. The pointer test avoids memcpy onto itself, which is undefined
    // for overlapping memory.
    if (callersSense && senseBuffer != device->drive_info.lastCommandSenseData)
    {
        std::memcpy(device->drive_info.lastCommandSenseData, senseBuffer,
                    std::min<uint32_t>(SPC3_SENSE_LEN, senseDataLen));
    }
    return status;
}

// status is optional and receives the sense key and codes, not the returned result. It is left
// untouched if device is null.
[[nodiscard]] opStatus scsi_Test_Unit_Ready(tDevice* device, scsiStatus* status)
{
    if (device == nullptr)
    {
        refuse("device struct is M_NULLPTR!");
        return STATUS_BAD_PARAMETER;
    }
    if (device->verbosityLevel >= 2)
    {
        std::puts("Sending SCSI Test Unit Ready");
    }
    ScsiIoCtx ctx{};
    ctx.device = device;
    ctx.cdbLength = 6;  // all six bytes zero: operation code 00h
    ctx.direction = XFER_NO_DATA;
    std::memset(device->drive_info.lastCommandSenseData, 0, SPC3_SENSE_LEN);
    ctx.psense = device->drive_info.lastCommandSenseData;
    ctx.senseDataSize = SPC3_SENSE_LEN;
    ctx.timeout = scsi_Command_Timeout(device, 0);
    const opStatus result = private_SCSI_Send_CDB(&ctx, nullptr);
    if (status != nullptr)
    {
        // Reads the record that ctx.psense pointed to, so it has to come after the send and before
        // another command.
        get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &status->senseKey,
                                   &status->asc, &status->ascq, &status->fru);
    }
    if (device->verbosityLevel >= 2)
    {
        print_Function_Return_Status("Test Unit Ready", result);
    }
    return result;
}
