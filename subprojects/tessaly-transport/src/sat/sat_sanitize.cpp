// SANITIZE: OVERWRITE, BLOCK ERASE, CRYPTOGRAPHIC ERASE and EXIT FAILURE
// MODE as the SANITIZE DEVICE commands of the drive. Without IMMED the
// translator waits, polling SANITIZE STATUS EXT, until the drive reports the
// sanitize ended or its time limit passed. A sanitize the drive refuses is a
// failure, IMMED or not.
#include "sat_internal.h"

#include <array>
#include <span>

#include "ata_identify_view.h"
#include "ata_sanitize_zone_cmds.h"
#include "byte_order.h"
#include "scsi_service_actions.h"
#include "scsi_target_pages.h"
#include "time_utils.h"

namespace sat
{
namespace
{
// The three flags fill the top bits of CDB byte 1; the low five bits, masked with 1Fh, hold the
// service action.
constexpr uint8_t CDB_IMMED = 0x80;
constexpr uint8_t CDB_ZNR = 0x40;
constexpr uint8_t CDB_AUSE = 0x20;
constexpr uint8_t SANITIZE_IN_PROGRESS = 0x40;   // count (15:8) bit 6
constexpr uint8_t CLEAR_FAILURE_MODE = 0x01;

// Any five-bit service action may be cast to this type, since its underlying type is fixed; values
// not named here reach the default case of the switch and are refused.
enum class eMethod : uint8_t
{
    OVERWRITE = SCSI_SANITIZE_OVERWRITE,
    BLOCK_ERASE = SCSI_SANITIZE_BLOCK_ERASE,
    CRYPTOGRAPHIC_ERASE = SCSI_SANITIZE_CRYPTOGRAPHIC_ERASE,
    EXIT_FAILURE_MODE = SCSI_SANITIZE_EXIT_FAILURE_MODE,
};

// Reads the registers the last command left behind, so it must directly follow a successful
// ata_Sanitize_Status. Another command in between would replace the count it tests.
bool in_Progress(const tDevice* device)
{
    return (device->drive_info.lastCommandRTFRs.countExt & SANITIZE_IN_PROGRESS) != 0;
}

// Ends the wait, not the sanitize: the drive goes on working. The progress comes from the low 16
// bits of the returned LBA as a fraction of 65536, so lbaMid 80h and lbaLo 00h give 8000h, half
// done.
opStatus still_Running(ScsiIoCtx* ctx)
{
    const ataReturnTFRs& rtfrs = ctx->device->drive_info.lastCommandRTFRs;
    const std::array<uint8_t, 8> progress =
        progress_Descriptor(static_cast<uint16_t>(rtfrs.lbaMid << 8 | rtfrs.lbaLo));
    set_Sense(ctx, SENSE_KEY_NOT_READY, 0x04, 0x1B, progress.data());
    return STATUS_IN_PROGRESS;
}

// Waits for a started sanitize: SANITIZE STATUS EXT every pollSeconds while
// it reports the sanitize in progress, up to the limit.
opStatus wait_For_Sanitize(ScsiIoCtx* ctx, uint32_t pollSeconds, uint64_t limitSeconds)
{
    tDevice* device = ctx->device;
    const tDeadline deadline(limitSeconds);
    // The erase command itself may return before the drive says anything
    // about the operation: the status is asked for at once.
    if (ata_Sanitize_Status(device, 0) != STATUS_SUCCESS)
    {
        set_Sense(ctx, SENSE_KEY_MEDIUM_ERROR, 0x31, 0x03);
        return STATUS_NOT_SUPPORTED;
    }
    while (in_Progress(device))
    {
        // The limit is tested only after a status that still says in progress, so a sanitize that
        // ended during the last sleep counts as a success even when the time is up. The wait can
        // overrun the limit by about one poll interval.
        if (deadline.passed())
        {
            return still_Running(ctx);
        }
        (void)sleep_Seconds(pollSeconds);
        if (ata_Sanitize_Status(device, 0) != STATUS_SUCCESS)
        {
            // MEDIUM ERROR, SANITIZE COMMAND FAILED.
            set_Sense(ctx, SENSE_KEY_MEDIUM_ERROR, 0x31, 0x03);
            return STATUS_NOT_SUPPORTED;
        }
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

// Every poll repeats the status command with CLEAR_FAILURE_MODE, unlike wait_For_Sanitize, which
// asks with 0. A refusal is reported through ata_Result, from the registers, rather than as
// SANITIZE COMMAND FAILED.
opStatus exit_Failure_Mode(ScsiIoCtx* ctx, bool immediate)
{
    constexpr uint32_t POLL_SECONDS = 5;
    tDevice* device = ctx->device;
    if (ata_Sanitize_Status(device, CLEAR_FAILURE_MODE) != STATUS_SUCCESS)
    {
        return ata_Result(ctx, STATUS_NOT_SUPPORTED);
    }
    if (immediate)
    {
        return STATUS_SUCCESS;
    }
    // deviceMaxLBA is the last address, so one more is the number of blocks. The limit is the time
    // for one write over the whole drive.
    const tDeadline deadline(longest_Write_Seconds(device, device->drive_info.deviceMaxLBA + 1));
    while (in_Progress(device))
    {
        if (deadline.passed())
        {
            return still_Running(ctx);
        }
        (void)sleep_Seconds(POLL_SECONDS);
        if (ata_Sanitize_Status(device, CLEAR_FAILURE_MODE) != STATUS_SUCCESS)
        {
            return ata_Result(ctx, STATUS_NOT_SUPPORTED);
        }
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}
} // namespace

opStatus translate_Sanitize(tDevice* device, ScsiIoCtx* ctx)
{
    // Bytes 2 to 6 must be zero; the first that is not is the one the sense data names. This comes
    // before the support check, so a malformed CDB is refused the same way on every drive.
    for (uint8_t index = 2; index <= 6; ++index)
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    // Word 59 gates everything: bit 12 is the feature set itself, and bits 13, 14 and 15 are
    // cryptographic erase, overwrite and block erase, each tested in its own case below.
    const uint16_t methods = word(device, 59);
    if (!is_ATA_Identify_Word_Valid(methods) || (methods & 0x1000) == 0)
    {
        return invalid_Operation_Code(ctx);
    }
    const uint8_t byte1 = ctx->cdb[1];
    const bool immediate = (byte1 & CDB_IMMED) != 0;
    const bool zonedNoReset = (byte1 & CDB_ZNR) != 0;
    const bool failureMode = (byte1 & CDB_AUSE) != 0;
    const std::span<const uint8_t> cdb(ctx->cdb, ctx->cdbLength);
    const uint16_t listLength = be16_At(cdb, 7);
    const uint64_t blocks = device->drive_info.deviceMaxLBA + 1;
    opStatus started = STATUS_SUCCESS;
    // These defaults serve the block and cryptographic erases: a poll every second and the time of
    // one full write. Overwrite replaces the first and scales the second.
    uint32_t pollSeconds = 1;
    uint64_t limitSeconds = longest_Write_Seconds(device, blocks);
    switch (static_cast<eMethod>(byte1 & 0x1F))
    {
    case eMethod::OVERWRITE: {
        if ((methods & 0x4000) == 0)
        {
            return invalid_Cdb_Field(ctx, 1, 4);
        }
        std::span<const uint8_t> list;
        opStatus refusal = STATUS_SUCCESS;
        // On false the sense is already decided and refusal holds the status to hand back; list is
        // usable only on true.
        if (!overwrite_Parameter_List(ctx, listLength, &list, &refusal))
        {
            return refusal;
        }
        const uint8_t count = overwrite_Passes_Field(list);
        started = ata_Sanitize_Overwrite_Erase(device, failureMode, (list[0] & 0x80) != 0, count, be32_At(list, 4),
                                               zonedNoReset, false);
        pollSeconds = 15;
        // A count of 0 stands for 16 passes, so it must not be multiplied in as it is: the limit
        // would become 0 and the wait would end at once. With 3600 seconds for a pass, a count of
        // 3 allows 10800 and a count of 0 allows 57600.
        limitSeconds *= count == 0 ? 16 : count;
        break;
    }
    case eMethod::BLOCK_ERASE:
    case eMethod::CRYPTOGRAPHIC_ERASE: {
        const bool block = (byte1 & 0x1F) == static_cast<uint8_t>(eMethod::BLOCK_ERASE);
        if ((methods & (block ? 0x8000 : 0x2000)) == 0)
        {
            return invalid_Cdb_Field(ctx, 1, 4);
        }
        // Only OVERWRITE takes a parameter list, so a length here is refused before anything is
        // erased.
        if (listLength != 0)
        {
            return invalid_Cdb_Field(ctx, 7, 7);
        }
        started = block ? ata_Sanitize_Block_Erase(device, failureMode, zonedNoReset)
                        : ata_Sanitize_Crypto_Scramble(device, failureMode, zonedNoReset);
        break;
    }
    case eMethod::EXIT_FAILURE_MODE:
        if (listLength != 0)
        {
            return invalid_Cdb_Field(ctx, 7, 7);
        }
        // Returns directly because exit_Failure_Mode does its own waiting; the shared start check
        // and wait below are for the erasing methods.
        return exit_Failure_Mode(ctx, immediate);
    default:
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    if (started != STATUS_SUCCESS)
    {
        return ata_Result(ctx, STATUS_FAILURE);
    }
    if (immediate)
    {
        return STATUS_SUCCESS;
    }
    return wait_For_Sanitize(ctx, pollSeconds, limitSeconds);
}
} // namespace sat
