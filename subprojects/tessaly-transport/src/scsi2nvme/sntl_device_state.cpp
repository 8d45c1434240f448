// The commands that ask about or change the state of the whole drive: TEST
// UNIT READY, REQUEST SENSE, START STOP UNIT, SEND DIAGNOSTIC, WRITE BUFFER,
// SANITIZE, SECURITY PROTOCOL IN and OUT, REPORT LUNS.
#include "sntl_internal.h"

#include <algorithm>
#include <array>
#include <vector>

#include "byte_order.h"
#include "scsi_target_pages.h"
#include "host_seams.h"
#include "time_utils.h"

namespace sntl
{
namespace
{
constexpr uint32_t SANITIZE_LOG_LENGTH = 512;
// Four header bytes and twenty results of 28 bytes: 4 + 20 * 28 = 564. Only the first two bytes
// are used here.
constexpr uint32_t SELF_TEST_LOG_LENGTH = 564;
constexpr uint8_t SANITIZE_IN_PROGRESS = 2;
constexpr uint8_t SANITIZE_FAILED = 3;

struct tSanitizeStatus
{
    // The part of the sanitize done, in units of 1/65536. SCSI sense progress has the same scale,
    // so the value is passed on unscaled.
    uint16_t progress;
    uint8_t state;   // SSTAT bits 2:0
};

// The log lives in a local buffer and only the two decoded fields leave the function. When the
// read fails, the caller's structure is left as it was, so callers test the result before they
// look at the state.
[[nodiscard]]
opStatus read_Sanitize_Status(tDevice* device, tSanitizeStatus* status)
{
    tAlignedBuffer log;
    const opStatus result = read_Log(device, NVME_LOG_SANITIZE_STATUS, 0, log, SANITIZE_LOG_LENGTH);
    if (result == STATUS_SUCCESS)
    {
        const std::span<const uint8_t> bytes(log.get(), SANITIZE_LOG_LENGTH);
        status->progress = le16_At(bytes, 0);
        // The bits above the low three carry other facts about the last sanitize. 0102h, for
        // example, masks to 2, which is SANITIZE_IN_PROGRESS.
        status->state = static_cast<uint8_t>(le16_At(bytes, 2) & 0x07);
    }
    return result;
}

// Sense for a sanitize in progress or failed into the given sense buffer;
// true when the state was one of those.
bool sanitize_Sense(const tSanitizeStatus& status, bool descriptorFormat, uint8_t* sense, uint32_t senseLength)
{
    if (status.state == SANITIZE_IN_PROGRESS)
    {
        // 04h/1Bh is the SCSI code for a sanitize in progress, and it is the one state here with a
        // progress value to hand on.
        const std::array<uint8_t, 8> descriptor = progress_Descriptor(status.progress);
        set_Sense_Data_For_Translation(sense, senseLength, SENSE_KEY_NOT_READY, 0x04, 0x1B, descriptorFormat,
                                       descriptor.data());
        return true;
    }
    if (status.state == SANITIZE_FAILED)
    {
        set_Sense_Data_For_Translation(sense, senseLength, SENSE_KEY_MEDIUM_ERROR, 0x31, 0x03, descriptorFormat,
                                       nullptr);
        return true;
    }
    // The sense buffer has not been touched on this path. REQUEST SENSE relies on that: the
    // default it wrote beforehand stays in place.
    return false;
}
} // namespace

// The state of a running or failed sanitize travels in the sense data only; the returned status
// stays STATUS_SUCCESS. A status log that cannot be read is treated like a drive with no sanitize
// to report.
[[nodiscard]]
opStatus translate_Test_Unit_Ready(tDevice* device, ScsiIoCtx* ctx)
{
    const int reserved = first_Set_Byte(ctx, 1, 4);
    if (reserved >= 0)
    {
        return invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
    }
    tSanitizeStatus status{};
    // The capability is tested first, so a controller without sanitize support is not asked for a
    // log it does not have.
    if (ctrl(device).sanicap != 0 && read_Sanitize_Status(device, &status) == STATUS_SUCCESS)
    {
        sanitize_Sense(status, descriptor_Sense(ctx), ctx->psense, ctx->senseDataSize);
    }
    return STATUS_SUCCESS;
}

// Builds the sense data as the command's answer rather than as its own status. Conditions are
// tried in order of weight: a sanitize, then a self-test, then a low-power state, and the first
// one found ends the search. The context's own sense is cleared at the end, because the command
// itself succeeded.
[[nodiscard]]
opStatus translate_Request_Sense(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0xFE) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xFE));
    }
    const int reserved = first_Set_Byte(ctx, 2, 3);
    if (reserved >= 0)
    {
        return invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
    }
    // The format comes from the DESC bit of this CDB, not from descriptor_Sense, which governs the
    // sense that accompanies other commands.
    const bool descriptorFormat = (ctx->cdb[1] & 0x01) != 0;
    std::array<uint8_t, SPC3_SENSE_LEN> sense{};
    // This is the answer when nothing is going on. The steps below overwrite it only if they find
    // a condition.
    set_Sense_Data_For_Translation(sense.data(), sense.size(), SENSE_KEY_NO_ERROR, 0, 0, descriptorFormat, nullptr);
    bool found = false;
    tSanitizeStatus sanitize{};
    if (ctrl(device).sanicap != 0 && read_Sanitize_Status(device, &sanitize) == STATUS_SUCCESS)
    {
        found = sanitize_Sense(sanitize, descriptorFormat, sense.data(), sense.size());
    }
    tAlignedBuffer selfTest;
    // Testing found first spares the drive a second log read when a sanitize has already decided
    // the answer. OACS bit 4 says whether the controller supports self-tests at all.
    if (!found && oacs_Bit(device, 4) &&
        read_Log(device, NVME_LOG_DEVICE_SELF_TEST, 0, selfTest, SELF_TEST_LOG_LENGTH) == STATUS_SUCCESS)
    {
        const uint8_t operation = selfTest[0] & 0x0F;
        // 1 is a short and 2 an extended self-test. With 0 no test is running, and the search goes
        // on to the power state.
        if (operation == 1 || operation == 2)
        {
            // The log gives percent while sense data wants units of 1/65536, and 65536 / 100 is
            // about 656. A test that is half done gives 50 * 656 = 32800.
            const uint16_t progress = static_cast<uint16_t>((selfTest[1] & 0x7F) * 656U);
            const std::array<uint8_t, 8> descriptor = progress_Descriptor(progress);
            set_Sense_Data_For_Translation(sense.data(), sense.size(), SENSE_KEY_NOT_READY, 0x04, 0x09,
                                           descriptorFormat, descriptor.data());
            found = true;
        }
    }
    if (!found)
    {
        nvmeFeaturesCmdOpt options{};
        options.fid = NVME_FEATURE_POWER_MANAGEMENT;
        if (nvme_Get_Features(device, &options) != STATUS_SUCCESS)
        {
            // No parameter data has been copied at this point; the host gets the NVMe failure as
            // sense instead.
            nvme_Status_Sense(ctx);
            return STATUS_SUCCESS;
        }
        // A non-operational power state is the drive's low-power condition.
        const uint8_t powerState = static_cast<uint8_t>(options.featSetGetValue & 0x1F);
        // Bit 1 is the non-operational flag of the power state descriptor. The mask above keeps
        // the index between 0 and 31.
        if ((ctrl(device).psd[powerState].mxpsNops & 0x02) != 0)
        {
            set_Sense_Data_For_Translation(sense.data(), sense.size(), SENSE_KEY_NO_ERROR, 0x5E, 0x00, descriptorFormat,
                                           nullptr);
        }
    }
    // CDB byte 4 is the allocation length, which limits how much of the answer the host receives.
    copy_To_Host(ctx, sense, ctx->cdb[4]);
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

// Maps the SCSI power condition to an NVMe power state number, then flushes and sets the power
// management feature. The whole CDB is judged before the first NVMe command, so a refused request
// leaves the drive's cache and power state alone.
[[nodiscard]]
opStatus translate_Start_Stop_Unit(tDevice* device, ScsiIoCtx* ctx)
{
    const int reserved = first_Set_Byte(ctx, 1, 2);
    if (reserved >= 0)
    {
        return invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
    }
    if ((ctx->cdb[3] & 0xF0) != 0)
    {
        return invalid_Cdb_Field(ctx, 3, highest_Bit(ctx->cdb[3] & 0xF0));
    }
    if ((ctx->cdb[4] & 0x08) != 0)
    {
        return invalid_Cdb_Field(ctx, 4, 3);
    }
    // Bit 2 is NO_FLUSH. It cannot be honoured, since a flush comes before every power change made
    // below.
    if ((ctx->cdb[4] & 0x04) != 0)
    {
        return invalid_Cdb_Field(ctx, 4, 2);
    }
    const uint8_t condition = static_cast<uint8_t>(ctx->cdb[4] >> 4);
    const uint8_t modifier = ctx->cdb[3] & 0x0F;
    const bool start = (ctx->cdb[4] & 0x01) != 0;
    // NPSS counts from zero, so it is also the number of the last power state: 4 means states 0 to
    // 4.
    const uint8_t lowest = ctrl(device).npss;
    int powerState = -1;
    switch (condition)
    {
    case 0:   // START_VALID
        if (modifier != 0)
        {
            return invalid_Cdb_Field(ctx, 3, 3);
        }
        // With condition 0 the START bit decides. Start goes to state 0, the full-power state, and
        // stop goes to the last one.
        powerState = start ? 0 : lowest;
        break;
    case 1:   // ACTIVE
        if (modifier != 0)
        {
            return invalid_Cdb_Field(ctx, 3, 3);
        }
        powerState = 0;
        break;
    case 2:   // IDLE
        if (modifier > 2)
        {
            return invalid_Cdb_Field(ctx, 3, 3);
        }
        // Modifiers 0, 1 and 2 select power states 1, 2 and 3.
        powerState = modifier + 1;
        break;
    case 3:   // STANDBY: the two lowest-power states
        if (modifier > 1)
        {
            return invalid_Cdb_Field(ctx, 3, 3);
        }
        // The subtraction is done in int so that it can go negative. With npss 1 and modifier 0 it
        // gives -1, which the next test refuses; an unsigned value would wrap and pass.
        powerState = static_cast<int>(lowest) - (modifier == 0 ? 2 : 1);
        if (powerState < 0)
        {
            return invalid_Cdb_Field(ctx, 4, 7);   // the drive has no such state
        }
        break;
    default:
        return invalid_Cdb_Field(ctx, 4, 7);
    }
    // Cached data is written out before the drive may enter a state in which it does no I/O. If
    // the flush fails, the power state is not changed.
    opStatus status = nvme_Flush(device);
    if (status == STATUS_SUCCESS)
    {
        nvmeFeaturesCmdOpt options{};
        options.fid = NVME_FEATURE_POWER_MANAGEMENT;
        options.featSetGetValue = static_cast<uint32_t>(powerState);
        status = nvme_Set_Features(device, &options);
    }
    // Runs on both outcomes and describes the last NVMe command sent: the flush when that failed,
    // otherwise the feature change.
    nvme_Status_Sense(ctx);
    return status;
}

// Refuses what has no NVMe counterpart (page format, the two offline bits, a parameter list) and
// maps the self-test code to a Device Self-test command. The test is only started here; its
// progress is later reported by REQUEST SENSE.
[[nodiscard]]
opStatus translate_Send_Diagnostic(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t flags = ctx->cdb[1];
    if ((flags & 0x08) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 3);
    }
    if ((flags & 0x02) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 1);
    }
    if ((flags & 0x01) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 0);
    }
    if (ctx->cdb[2] != 0)
    {
        return invalid_Cdb_Byte(ctx, 2);
    }
    // Bytes 3 and 4 are the parameter list length. No diagnostic page is accepted, so there can be
    // nothing to send.
    if (be16_At(ctx->cdb, 3) != 0)
    {
        return invalid_Cdb_Field(ctx, 3, 7);
    }
    // The SELFTEST bit is looked at before the self-test code, so a code sent along with it is not
    // examined.
    if ((flags & 0x04) != 0)
    {
        return STATUS_SUCCESS;   // the default self-test: nothing to run
    }
    const uint8_t code = static_cast<uint8_t>(flags >> 5);
    if (code == 0)
    {
        return STATUS_SUCCESS;
    }
    uint8_t selfTest = 0;
    // Codes 1 and 2 are the background short and extended tests and 4 aborts a running one, which
    // NVMe writes as 0Fh. Flags of 40h, for example, give code 2, the extended test. Other codes
    // leave selfTest at 0 and are refused below.
    switch (code)
    {
    case 1:
        selfTest = 1;
        break;
    case 2:
        selfTest = 2;
        break;
    case 4:
        selfTest = 0x0F;
        break;
    default:
        break;
    }
    if (selfTest == 0 || !oacs_Bit(device, 4))
    {
        return invalid_Cdb_Field(ctx, 1, 7);
    }
    // FFFFFFFFh includes all active namespaces in the test.
    const opStatus status = nvme_Device_Self_Test(device, 0xFFFFFFFF, selfTest);
    if (status != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
    }
    return status;
}

namespace
{
// Bit 4 of FRMW says the drive can activate firmware without a reset. Action 3 then activates the
// image at once, while action 1 leaves it for the next reset. reset_After_Commit tests the same
// bit, so the two must agree.
uint8_t commit_Action(const tDevice* device)
{
    return (ctrl(device).frmw & 0x10) != 0 ? 3 : 1;
}

// After a commit: the reset the drive asks for, or the one a commit without
// activation-without-reset needs. The commit has succeeded either way: a
// reset that fails leaves the new image to activate at the next reset, so
// its status does not change the command's.
void reset_After_Commit(tDevice* device)
{
    const uint32_t completion = device->drive_info.lastNVMeResult.status;
    // The status word keeps the status code in bits 24 to 17 and its type in bits 27 to 25.
    // 02160000h, for example, gives type 1 and code 0Bh.
    const uint8_t sct = static_cast<uint8_t>((completion >> 25) & 0x07);
    const uint8_t sc = static_cast<uint8_t>((completion >> 17) & 0xFF);
    // Type 1 marks command-specific codes. 0Bh and 11h ask for a controller reset, whereas 10h
    // needs a reset of the whole NVM subsystem. The drive's own request is looked at before the
    // general rule in the last branch.
    if (sct == 1 && (sc == 0x0B || sc == 0x11))
    {
        (void)nvme_Reset(device);   // see above
    }
    else if (sct == 1 && sc == 0x10)
    {
        (void)nvme_Subsystem_Reset(device);   // see above
    }
    else if ((ctrl(device).frmw & 0x10) == 0)
    {
        (void)nvme_Reset(device);   // see above
    }
}

// The sense is written before any reset and only when the commit fails. Slot 0 leaves the choice
// of slot to the controller.
[[nodiscard]]
opStatus commit_Firmware(tDevice* device, ScsiIoCtx* ctx, uint8_t slot)
{
    const opStatus status = nvme_Firmware_Commit(device, commit_Action(device), slot, ctx->timeout);
    if (status != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
        return status;
    }
    reset_After_Commit(device);
    return STATUS_SUCCESS;
}

// The first and last segment marks come from the caller's context and are not worked out from the
// offset, so a caller that splits an image must set them itself. This only transfers data; nothing
// is activated until commit_Firmware runs.
[[nodiscard]]
opStatus download_Firmware(tDevice* device, ScsiIoCtx* ctx, uint32_t offset, uint32_t length)
{
    const opStatus status = nvme_Firmware_Image_Dl(device, offset, length, ctx->pdata, ctx->firstSegment != 0,
                                                   ctx->lastSegment != 0, ctx->timeout);
    if (status != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
    }
    return status;
}
} // namespace

// Offers two ways to update firmware. Mode 05h takes an image in one command and commits it. Modes
// 0Dh and 0Eh only download pieces, and a later mode 0Fh commits what they delivered. Each mode
// checks its CDB fields before it sends anything to the drive.
[[nodiscard]]
opStatus translate_Write_Buffer(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t mode = ctx->cdb[1] & 0x1F;
    const uint8_t modeSpecific = static_cast<uint8_t>(ctx->cdb[1] >> 5);
    const uint8_t bufferId = ctx->cdb[2];
    // Offset and length are three-byte big-endian fields, so neither exceeds FFFFFFh.
    const uint32_t offset = static_cast<uint32_t>(get_Be(ctx->cdb, 3, 3));
    const uint32_t length = static_cast<uint32_t>(get_Be(ctx->cdb, 6, 3));
    const uint8_t fwug = ctrl(device).fwug;
    // FWUG counts in units of 4 KiB: 2 means 8192 bytes. FFh means no restriction, so a
    // granularity of 1 lets any value pass the modulo test. 0 means the drive gives no
    // information, and 4096 is assumed.
    const uint32_t granularity = fwug == 0xFF ? 1 : (fwug == 0 ? 4096 : fwug * UINT32_C(4096));
    opStatus refusal = STATUS_SUCCESS;
    switch (mode)
    {
    case 0x05:   // download and activate
        if (modeSpecific != 0)
        {
            return invalid_Cdb_Field(ctx, 1, 7);
        }
        if (offset != 0)
        {
            return invalid_Cdb_Field(ctx, 3, 7);
        }
        if (length == 0)
        {
            return invalid_Cdb_Field(ctx, 6, 7);
        }
        if (bufferId > 7)
        {
            return invalid_Cdb_Field(ctx, 2, 7);   // no such firmware slot
        }
        if (!parameter_List_Fits(ctx, length, 6, &refusal))
        {
            return refusal;
        }
        {
            // The commit below must not run after a failed transfer, or it could act on an
            // incomplete image.
            const opStatus status = download_Firmware(device, ctx, 0, length);
            if (status != STATUS_SUCCESS)
            {
                return status;
            }
        }
        return commit_Firmware(device, ctx, bufferId);
    case 0x0D:   // download with offsets, select activation
    case 0x0E:   // download with offsets, defer activation
        if ((mode == 0x0D && modeSpecific != 4 && modeSpecific != 5) || (mode == 0x0E && modeSpecific != 0))
        {
            return invalid_Cdb_Field(ctx, 1, 7);
        }
        if (bufferId != 0)
        {
            return invalid_Cdb_Field(ctx, 2, 7);
        }
        // Both values must be multiples of the granularity, the last piece included. At 4096,
        // offset 8192 with length 4096 passes, and length 4608 is refused.
        if (offset % granularity != 0 || length % granularity != 0)
        {
            return invalid_Cdb_Field(ctx, 6, 7);
        }
        if (!parameter_List_Fits(ctx, length, 6, &refusal))
        {
            return refusal;
        }
        return download_Firmware(device, ctx, offset, length);
    case 0x0F:   // activate deferred microcode
        if (modeSpecific != 0)
        {
            return invalid_Cdb_Field(ctx, 1, 7);
        }
        if (bufferId != 0)
        {
            return invalid_Cdb_Field(ctx, 2, 7);
        }
        if (offset != 0)
        {
            return invalid_Cdb_Field(ctx, 3, 7);
        }
        if (length != 0)
        {
            return invalid_Cdb_Field(ctx, 6, 7);
        }
        // This mode carries no data and names no slot: it commits what earlier downloads left in
        // the controller, which picks the slot.
        return commit_Firmware(device, ctx, 0);
    default:
        return invalid_Cdb_Field(ctx, 1, 4);
    }
}

namespace
{
// Waits for a sanitize started without IMMED: status log every 5 s until
// it is no longer in progress, or the deadline on the monotonic clock.
[[nodiscard]]
opStatus poll_Sanitize(tDevice* device, ScsiIoCtx* ctx)
{
    const uint64_t start = host_Services().monotonicNanoseconds();
    const uint64_t limitNs = SANITIZE_POLL_LIMIT_SECONDS * UINT64_C(1000000000);
    tSanitizeStatus status{};
    while (true)
    {
        // The wait comes before the read, so even a very short sanitize takes at least one
        // interval here.
        sleep_Seconds(SANITIZE_POLL_INTERVAL_SECONDS);
        const opStatus read = read_Sanitize_Status(device, &status);
        if (read != STATUS_SUCCESS)
        {
            nvme_Status_Sense(ctx);
            return STATUS_FAILURE;   // the outcome cannot be known
        }
        // The state is tested before the deadline, so a sanitize found finished after the limit
        // still counts as finished.
        if (status.state != SANITIZE_IN_PROGRESS)
        {
            break;
        }
        // Elapsed time is compared instead of an end time, so start + limit is never formed and
        // cannot overflow.
        if (host_Services().monotonicNanoseconds() - start >= limitNs)
        {
            // The sanitize goes on in the drive after this return. The sense carries the progress
            // reached, and the host can keep asking with TEST UNIT READY or REQUEST SENSE.
            sanitize_Sense(status, descriptor_Sense(ctx), ctx->psense, ctx->senseDataSize);
            return STATUS_IN_PROGRESS;
        }
    }
    if (sanitize_Sense(status, descriptor_Sense(ctx), ctx->psense, ctx->senseDataSize))
    {
        return STATUS_FAILURE;   // the drive reports the sanitize failed
    }
    return STATUS_SUCCESS;
}
} // namespace

// Turns the service action into an NVMe sanitize action, checks that the controller offers it, and
// starts it. With IMMED set the call returns once the drive accepts the command; otherwise
// poll_Sanitize waits for the outcome.
[[nodiscard]]
opStatus translate_Sanitize(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t flags = ctx->cdb[1];
    if ((flags & 0x40) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 6);
    }
    const int reserved = first_Set_Byte(ctx, 2, 6);
    if (reserved >= 0)
    {
        return invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
    }
    const bool immediate = (flags & 0x80) != 0;
    const bool unrestrictedExit = (flags & 0x20) != 0;
    const uint8_t serviceAction = flags & 0x1F;
    const uint32_t listLength = be16_At(ctx->cdb, 7);
    uint8_t action = 0;
    bool invert = false;
    uint8_t passes = 0;
    uint32_t pattern = 0;
    switch (serviceAction)
    {
    case 0x01:   // overwrite
        if (!sanitize_Overwrite(device))
        {
            return invalid_Cdb_Field(ctx, 1, 4);
        }
        {
            std::span<const uint8_t> list;
            opStatus refusal = STATUS_SUCCESS;
            // The list is read only after this check succeeds. On refusal the status to return is
            // in refusal and the span must not be indexed.
            if (!overwrite_Parameter_List(ctx, listLength, &list, &refusal))
            {
                return refusal;
            }
            // Bit 7 of the first byte asks for the pattern to be inverted between passes; the
            // pattern itself is the four bytes from offset 4.
            invert = (list[0] & 0x80) != 0;
            passes = overwrite_Passes_Field(list);
            pattern = be32_At(list, 4);
        }
        action = NVME_SANITIZE_OVERWRITE;
        break;
    case 0x02:   // block erase
    case 0x03:   // cryptographic erase
    case 0x1F:   // exit failure mode
    {
        // Leaving failure mode needs only a sanitize the controller offers.
        const bool offered = serviceAction == 0x02   ? sanitize_Block(device)
                             : serviceAction == 0x03 ? sanitize_Crypto(device)
                                                     : sanitize_Supported(device);
        if (!offered)
        {
            return invalid_Cdb_Field(ctx, 1, 4);
        }
        // Only an overwrite has parameters, so a list sent with one of these actions is an error.
        if (listLength != 0)
        {
            return invalid_Cdb_Field(ctx, 7, 7);
        }
        action = serviceAction == 0x02   ? NVME_SANITIZE_BLOCK_ERASE
                 : serviceAction == 0x03 ? NVME_SANITIZE_CRYPTO_ERASE
                                         : NVME_SANITIZE_EXIT_FAILURE_MODE;
        break;
    }
    default:
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    if (nvme_Sanitize(device, false, invert, passes, unrestrictedExit, action, pattern) != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
        return STATUS_FAILURE;
    }
    // The sense is left alone here: the drive has accepted the command, and its progress is for
    // later commands to report.
    if (immediate)
    {
        return STATUS_SUCCESS;
    }
    return poll_Sanitize(device, ctx);
}

namespace
{
// The byte count of a SECURITY PROTOCOL IN or OUT, or false after refusing
// the CDB.
bool security_Length(ScsiIoCtx* ctx, uint32_t* length, opStatus* refusal)
{
    // Bit 7 of byte 4 is INC_512, which makes the length count 512-byte units. The other seven
    // bits are reserved.
    if ((ctx->cdb[4] & 0x7F) != 0)
    {
        *refusal = invalid_Cdb_Field(ctx, 4, highest_Bit(ctx->cdb[4] & 0x7F));
        return false;
    }
    if (ctx->cdb[5] != 0)
    {
        *refusal = invalid_Cdb_Byte(ctx, 5);
        return false;
    }
    if (ctx->cdb[10] != 0)
    {
        *refusal = invalid_Cdb_Byte(ctx, 10);
        return false;
    }
    const uint32_t field = be32_At(ctx->cdb, 6);
    const bool inc512 = (ctx->cdb[4] & 0x80) != 0;
    // Both limits are the same size: FFFFh units of 512 bytes are 1FFFE00h bytes. The check comes
    // before the multiplication, which therefore cannot overflow 32 bits.
    if ((inc512 && field > 0xFFFF) || (!inc512 && field > 0x1FFFE00))
    {
        *refusal = invalid_Cdb_Field(ctx, 6, 7, STATUS_FAILURE);
        return false;
    }
    *length = inc512 ? field * 512 : field;
    // The drive moves that many bytes: the host's buffer must hold them.
    if (*length != 0 && (ctx->pdata == nullptr || ctx->dataLength < *length))
    {
        *refusal = invalid_Cdb_Field(ctx, 6, 7, STATUS_BAD_PARAMETER);
        return false;
    }
    return true;
}
} // namespace

// The protocol and its two specific bytes go from the CDB to Security Receive unchanged. The
// answered length is recorded only on success.
[[nodiscard]]
opStatus translate_Security_Protocol_In(tDevice* device, ScsiIoCtx* ctx)
{
    uint32_t length = 0;
    opStatus refusal = STATUS_SUCCESS;
    if (!security_Length(ctx, &length, &refusal))
    {
        return refusal;
    }
    if (ctx->pdata != nullptr)
    {
        // The whole host buffer is cleared, not just the requested length, so whatever the drive
        // does not write reads as zero.
        std::fill_n(ctx->pdata, ctx->dataLength, uint8_t{0});
    }
    const opStatus status =
        nvme_Security_Receive(device, ctx->cdb[1], be16_At(ctx->cdb, 2), 0, ctx->pdata, length);
    nvme_Status_Sense(ctx);
    if (status == STATUS_SUCCESS)
    {
        record_Answered(ctx, length);
    }
    return status;
}

[[nodiscard]]
opStatus translate_Security_Protocol_Out(tDevice* device, ScsiIoCtx* ctx)
{
    uint32_t length = 0;
    opStatus refusal = STATUS_SUCCESS;
    if (!security_Length(ctx, &length, &refusal))
    {
        return refusal;
    }
    const opStatus status = nvme_Security_Send(device, ctx->cdb[1], be16_At(ctx->cdb, 2), 0, ctx->pdata, length);
    // Set after success as well as failure, so the sense describes this command and not an earlier
    // one.
    nvme_Status_Sense(ctx);
    return status;
}

// Presents the active namespaces as logical units. The list follows an eight-byte header whose
// length is filled in last, once the number of entries is known.
[[nodiscard]]
opStatus translate_Report_Luns(tDevice* device, ScsiIoCtx* ctx)
{
    if (ctx->cdb[1] != 0)
    {
        return invalid_Cdb_Byte(ctx, 1);
    }
    const int reserved = first_Set_Byte(ctx, 3, 5);
    if (reserved >= 0)
    {
        return invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
    }
    if (ctx->cdb[10] != 0)
    {
        return invalid_Cdb_Byte(ctx, 10);
    }
    const uint8_t select = ctx->cdb[2];
    const uint32_t allocation = be32_At(ctx->cdb, 6);
    if (select > 0x12 || (select >= 0x03 && select <= 0x0F))
    {
        set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x25, 0x00);
        return STATUS_NOT_SUPPORTED;
    }
    if (ctx->pdata == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const uint32_t nsid = device->drive_info.namespaceID;
    // The other accepted SELECT REPORT values get the header alone, with a list length of 0. Value
    // 11h gives the full list only through namespace 1.
    const bool fullList = select == 0x00 || select == 0x02 || (select == 0x11 && nsid == 1);
    std::vector<uint8_t> answer(8, 0);
    if (fullList)
    {
        constexpr uint32_t LIST_LENGTH = 4096;
        constexpr uint32_t MOST_IDS = LIST_LENGTH / 4;
        tAlignedBuffer list = make_Zeroed_Aligned_Buffer(LIST_LENGTH, device->os_info.minimumAlignment);
        if (!list)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (nvme_Identify(device, list.get(), 0, NVME_CNS_ACTIVE_NAMESPACES) == STATUS_SUCCESS)
        {
            // The drive's namespace count is bounded by the list it returned.
            const uint32_t most = std::min(ctrl(device).nn, MOST_IDS);
            const std::span<const uint8_t> ids(list.get(), LIST_LENGTH);
            // The index walks the whole identify list while entries counts the IDs kept. Zero
            // slots are skipped and do not use up the limit.
            for (uint32_t index = 0, entries = 0; index < MOST_IDS && entries < most; ++index)
            {
                const uint32_t id = le32_At(ids, index * 4);
                if (id == 0)
                {
                    continue;
                }
                // An entry is eight bytes with the ID big-endian in the last four. ID 2 becomes
                // seven zero bytes and 02h.
                answer.resize(answer.size() + 8, 0);
                put_Be(answer, answer.size() - 4, id, 4);
                ++entries;
            }
        }
        else
        {
            answer.resize(16, 0);
            answer[15] = static_cast<uint8_t>(nsid != 0 ? nsid - 1 : 0);
        }
    }
    // The length leaves out the header: two entries make 24 bytes and a length of 16. It is set
    // before the copy, so a host with a short allocation still learns the full size.
    put_Be(answer, 0, answer.size() - 8, 4);
    copy_To_Host(ctx, answer, allocation);
    return STATUS_SUCCESS;
}
} // namespace sntl
