// Firmware download: the methods a drive offers (read through the generic
// command layer) with the mode to recommend, the download and the activation.
#include "firmware_download.h"

#include "ata_passthrough.h"
#include "checked_allocation.h"
#include "generic_command_layer.h"
#include "scsi_cmds.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"
#include "time_utils.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

// Finds out which download methods a drive takes, recommends one, sends a firmware image and
// prints the mode report. The download entry point runs the mode query itself, settles the mode,
// readies the drive, then activates, sends the image in one command or splits it into segments.
// Image and activation commands pass through one helper that pairs each status with the time the
// device record holds for the last command. The request serves as input and output: its mode,
// segment size and timings can be overwritten on the way.
[[nodiscard]] opStatus get_Supported_FWDL_Modes(tDevice* device, supportedDLModes* modes)
{
    // The caller sets version and size beforehand; a record with version 0 or one shorter than the
    // minimum is refused before anything is written into it.
    if (device == nullptr || modes == nullptr || modes->version == 0 ||
        modes->size < SUPPORTED_FWDL_MODES_MINIMUM_SIZE)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (const opStatus read = read_Firmware_Download_Modes(device, modes); read != STATUS_SUCCESS)
    {
        return read;
    }
    // WBND only steers the recommendation away from deferred modes; deferredSupported stays as
    // reported, so a caller can still ask for deferred explicitly.
    const bool deferredUsable = modes->deferredSupported && !device->drive_info.passThroughHackSet.WBND;
    // A version 1 record is recommended plain deferred, which leaves activation to a later step,
    // while the same drive queried with version 2 gets the mode that also activates.
    if (modes->version < 2)
    {
        modes->recommendedMode = modes->segmentedSupported ? FWDL_MODE_SEGMENTED : FWDL_MODE_FULL;
        if (deferredUsable)
        {
            modes->recommendedMode = FWDL_MODE_DEFERRED;
        }
    }
    else if (deferredUsable)
    {
        modes->recommendedMode = FWDL_MODE_DEFERRED_PLUS_ACTIVATE;
    }
    else
    {
        modes->recommendedMode = modes->segmentedSupported ? FWDL_MODE_SEGMENTED : FWDL_MODE_FULL;
    }
    // recommendedMode is filled in even when the drive supports no download, so the status must be
    // checked before the recommendation is used.
    return modes->downloadSupported ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
}

// ---------------------------------------------------------------------------
// Download and activation
// ---------------------------------------------------------------------------
namespace
{
constexpr uint32_t SEGMENT_TIMEOUT_SECONDS = 30;
constexpr uint32_t FINAL_COMMAND_TIMEOUT_SECONDS = 60;
constexpr uint32_t ATA_BLOCK = 512;
constexpr uint32_t PROGRESS_DOT_EVERY = 20;

bool verbose(const tDevice* device)
{
    return device->verbosityLevel > 0;
}

// The NVMe commit settings a request carries (none before version 2).
struct tCommitSettings
{
    bool force = false;
    uint8_t action = 0;
    bool noReset = false;
};

// One step of the download and the time it took.
struct tStep
{
    opStatus status;
    uint64_t timeNs;
};

// Takes the data pointer apart from the request so that a padded copy can replace the image;
// offset and length are in bytes. The time is picked up right after the command, before another
// one can replace it.
tStep send_Step(tDevice* device, int commandMode, uint32_t offset, uint32_t length, uint8_t* data,
                const fwdlRequest& request, const tCommitSettings& commit, bool first, bool last, uint32_t timeout)
{
    const opStatus status =
        send_Firmware_Download_Command(device, commandMode, offset, length, data, request.slotOrBufferId,
                                       request.existingImage, first, last, timeout, commit.force, commit.action,
                                       commit.noReset);
    return {status, device->drive_info.lastCommandTimeNanoSeconds};
}

// ATA moves whole 512-byte blocks: a piece of the image that ends inside a
// block goes out of a zero-padded copy, never from past the image's end.
tStep send_Ata_Padded(tDevice* device, int commandMode, uint32_t offset, uint32_t length, const fwdlRequest& request,
                      const tCommitSettings& commit, bool first, bool last, uint32_t timeout)
{
    // Rounds up to whole blocks: 700 bytes give 1211 / 512 = 2 blocks, so 1024 bytes go out, the
    // last 324 of them zero. The ATA image limit in firmware_Download keeps the addition from
    // wrapping.
    const uint32_t rounded = (length + ATA_BLOCK - 1) / ATA_BLOCK * ATA_BLOCK;
    tAlignedBuffer padded = make_Zeroed_Aligned_Buffer(rounded, device->os_info.minimumAlignment);
    if (!padded)
    {
        return {STATUS_MEMORY_FAILURE, 0};
    }
    memcpy(padded.get(), request.image + offset, length);
    return send_Step(device, commandMode, offset, rounded, padded.get(), request, commit, first, last, timeout);
}

tStep send_Piece(tDevice* device, int commandMode, uint32_t offset, uint32_t length, const fwdlRequest& request,
                 const tCommitSettings& commit, bool first, bool last, uint32_t timeout)
{
    // Segments are multiples of 512, so padding only concerns the remainder after them or an image
    // sent in a single command. Drives other than ATA get the exact byte length.
    if (device->drive_info.driveType == ATA_DRIVE && length % ATA_BLOCK != 0)
    {
        return send_Ata_Padded(device, commandMode, offset, length, request, commit, first, last, timeout);
    }
    return send_Step(device, commandMode, offset, length, request.image + offset, request, commit, first, last,
                     timeout);
}

// Reads the sense data of the last command, so it must run before anything else is sent to the
// device. All three values have to match.
bool sense_Is(const tDevice* device, uint8_t key, uint8_t asc, uint8_t ascq)
{
    uint8_t senseKey = 0;
    uint8_t code = 0;
    uint8_t qualifier = 0;
    uint8_t fru = 0;
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &senseKey, &code,
                               &qualifier, &fru);
    return senseKey == key && code == asc && qualifier == ascq;
}

// The allowance for older drives that fail the final segment although the
// code was accepted.
bool final_Segment_Accepted(const tDevice* device, const fwdlRequest& request, const supportedDLModes& modes,
                            int commandMode)
{
    // Every condition must hold: the caller opted in, the download is segmented on an ATA drive
    // without vendor power cycle activation, both result registers are zero and the sense is
    // 05h/21h/04h. Any other failure stays a failure.
    const ataReturnTFRs& registers = device->drive_info.lastCommandRTFRs;
    return request.ignoreFinalSegmentStatus && !modes.vendorPowerCycleActivation &&
           commandMode == FWDL_COMMAND_SEGMENTED && device->drive_info.driveType == ATA_DRIVE &&
           registers.status == 0 && registers.error == 0 && sense_Is(device, 0x05, 0x21, 0x04);
}

// A drive that refused an automatically chosen deferred download.
bool deferred_Refused(const tDevice* device)
{
    // ATA refusals need both the error and the abort bit; SCSI ones need illegal request with
    // invalid field in CDB. Other failures do not count as a refusal, so they cannot start the
    // segmented retry.
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        const ataReturnTFRs& registers = device->drive_info.lastCommandRTFRs;
        return (registers.status & ATA_STATUS_BIT_ERROR) != 0 && (registers.error & ATA_ERROR_BIT_ABORT) != 0;
    }
    return device->drive_info.driveType == SCSI_DRIVE && sense_Is(device, 0x05, 0x24, 0x00);
}

void progress_Dot(const tDevice* device)
{
    if (verbose(device))
    {
        printf(".");
        // The dot ends no line, so without the flush a buffered stdout could hold it back until
        // much later.
        fflush(stdout);
    }
}

opStatus activate(tDevice* device, fwdlRequest* request, const tCommitSettings& commit, bool existingImage)
{
    // existingImage is changed in a copy, so the caller's own setting survives; only activateTime
    // is written back to the real request.
    fwdlRequest step = *request;
    step.existingImage = existingImage;
    const tStep sent = send_Step(device, FWDL_COMMAND_ACTIVATE, 0, 0, request->image, step, commit, false, false,
                                 FINAL_COMMAND_TIMEOUT_SECONDS);
    request->activateTime = sent.timeNs;
    return sent.status;
}

// Both plain deferred and deferred plus activate send the same segment command; segmented_Download
// tells them apart afterwards by request->mode. Modes that cannot be segmented give -1, which is
// rejected before any segment goes out.
int segmented_Command_Mode(uint32_t mode)
{
    switch (mode)
    {
    case FWDL_MODE_DEFERRED:
    case FWDL_MODE_DEFERRED_PLUS_ACTIVATE:
        return FWDL_COMMAND_DEFERRED;
    case FWDL_MODE_DEFERRED_SELECT_ACTIVATION:
        return FWDL_COMMAND_DEFERRED_SELECT_ACTIVATE;
    case FWDL_MODE_SEGMENTED:
        return FWDL_COMMAND_SEGMENTED;
    default:
        return -1;
    }
}

opStatus segmented_Download(tDevice* device, fwdlRequest* request, const supportedDLModes& modes,
                            const tCommitSettings& commit, bool automatic)
{
    // On NVMe a segmented request becomes deferred plus activate, so an activation follows the
    // segments. This must precede the command mode lookup, and the caller sees the changed mode.
    if (device->drive_info.driveType == NVME_DRIVE && request->mode == FWDL_MODE_SEGMENTED)
    {
        request->mode = FWDL_MODE_DEFERRED_PLUS_ACTIVATE;
    }
    int commandMode = segmented_Command_Mode(request->mode);
    if (commandMode < 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    // This only warns; the download goes on in the requested mode.
    if ((commandMode == FWDL_COMMAND_DEFERRED || commandMode == FWDL_COMMAND_DEFERRED_SELECT_ACTIVATE) &&
        device->drive_info.passThroughHackSet.WBND && verbose(device))
    {
        printf("\nWARNING: This controller is known to filter the SCSI write-buffer command and block deferred "
               "download.\n");
        printf("         If the firmware update fails, try using segmented download instead.\n\n");
    }
    // Zero selects the default and also avoids a division by zero below; the size used is written
    // back to the request.
    if (request->segmentSize == 0)
    {
        request->segmentSize = FWDL_DEFAULT_SEGMENT_BLOCKS;
    }
    // segmentSize counts 512-byte blocks. With 64 blocks a segment is 32768 bytes, so an image of
    // 100000 bytes makes 3 full segments and a remainder of 1696, which ATA pads to 2048.
    const uint32_t segmentBytes = static_cast<uint32_t>(request->segmentSize) * ATA_BLOCK;
    const uint32_t fullSegments = request->imageLength / segmentBytes;
    const uint32_t remainder = request->imageLength % segmentBytes;
    uint64_t totalNs = 0;
    uint32_t commands = 0;
    opStatus status = STATUS_SUCCESS;
    uint64_t lastNs = 0;
    for (uint32_t index = 0; index < fullSegments; ++index)
    {
        const uint32_t offset = index * segmentBytes;
        // A full segment is the final command only when the image divides evenly; otherwise the
        // remainder sent after the loop is.
        const bool finalCommand = index + 1 == fullSegments && remainder == 0;
        // The final command gets the longer timeout. An image of exactly one segment is flagged as
        // last and not as first.
        const tStep sent = send_Piece(device, commandMode, offset, segmentBytes, *request, commit,
                                      index == 0 && !finalCommand, finalCommand,
                                      finalCommand ? FINAL_COMMAND_TIMEOUT_SECONDS : SEGMENT_TIMEOUT_SECONDS);
        totalNs += sent.timeNs;
        ++commands;
        lastNs = sent.timeNs;
        status = sent.status;
        // Prints after segments 0, 20, 40 and so on.
        if (index % PROGRESS_DOT_EVERY == 0)
        {
            progress_Dot(device);
        }
        if (status == STATUS_SUCCESS)
        {
            continue;
        }
        // Falls back only when the mode was chosen automatically and the very first segment was
        // refused, so no earlier segment has been accepted. Once commandMode is segmented this
        // branch is closed, which limits the fallback to one restart.
        if (automatic && offset == 0 && commandMode != FWDL_COMMAND_SEGMENTED &&
            device->drive_info.driveType != NVME_DRIVE && deferred_Refused(device))
        {
            // The request's mode has to change together with commandMode, or the check after the
            // loop would still send an activation meant for a deferred download.
            request->mode = FWDL_MODE_SEGMENTED;
            commandMode = FWDL_COMMAND_SEGMENTED;
            if (verbose(device))
            {
                printf("\nAutomatic deferred download failed. Either the drive does not support this mode\n");
                printf("or this is an invalid firmware image for this device.\n");
                printf("Retrying the download with segmented download mode to verify.\n");
            }
            fflush(stdout);
            index = UINT32_MAX;   // the loop's increment starts again at segment 0
            continue;
        }
        if (finalCommand && final_Segment_Accepted(device, *request, modes, commandMode))
        {
            status = STATUS_SUCCESS;
        }
        break;
    }
    // Without a remainder the loop's last command completes the download, so its time is reported
    // as the activation time.
    if (status == STATUS_SUCCESS && remainder == 0)
    {
        request->activateTime = lastNs;
    }
    // A failed segment keeps the remainder from being sent. For an image shorter than one segment
    // the loop never runs, and this is the only image command, at offset 0.
    if (status == STATUS_SUCCESS && remainder != 0)
    {
        const tStep sent = send_Piece(device, commandMode, fullSegments * segmentBytes, remainder, *request, commit,
                                      false, true, FINAL_COMMAND_TIMEOUT_SECONDS);
        progress_Dot(device);
        status = sent.status;
        if (status != STATUS_SUCCESS && final_Segment_Accepted(device, *request, modes, commandMode))
        {
            status = STATUS_SUCCESS;
        }
        request->activateTime = sent.timeNs;
        totalNs += sent.timeNs;
        ++commands;
    }
    // The activation stores its own time over the one kept above, and it is left out of the
    // average segment time.
    if (status == STATUS_SUCCESS && request->mode == FWDL_MODE_DEFERRED_PLUS_ACTIVATE)
    {
        sleep_Milliseconds(100);
        status = activate(device, request, commit, false);
    }
    // The average covers all image commands, including a refused deferred attempt that was
    // retried.
    request->avgSegmentTime = commands == 0 ? 0 : totalNs / commands;
    return status;
}
} // namespace

opStatus firmware_Download(tDevice* device, fwdlRequest* request)
{
    if (device == nullptr || request == nullptr || request->version == 0 ||
        request->size < FWDL_REQUEST_MINIMUM_SIZE)
    {
        return STATUS_BAD_PARAMETER;
    }
    tCommitSettings commit;
    // An older caller's record need not hold these fields, so they are read from version 2 on and
    // keep their defaults otherwise.
    if (request->version >= 2)
    {
        commit = {request->nvmeForceCommitAction, request->nvmeCommitAction, request->nvmeNoReset};
    }
    // Must come before the automatic flag is computed, so that these callers get the recommended
    // mode and the segmented fallback as well.
    if (request->version <= 2 && request->mode == FWDL_MODE_DEFERRED_PLUS_ACTIVATE)
    {
        request->mode = FWDL_MODE_AUTOMATIC;
    }
    // The query uses the current record version whatever the request's version is, so the
    // recommendation can include deferred plus activate.
    supportedDLModes modes{};
    modes.size = sizeof(modes);
    modes.version = SUPPORTED_FWDL_MODES_VERSION;
    // Answers SUCCESS only for a drive that offers a download: any other is sent nothing.
    if (get_Supported_FWDL_Modes(device, &modes) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Remembered before the mode is overwritten, because only an automatic choice may fall back to
    // segmented later.
    const bool automatic = request->mode == FWDL_MODE_AUTOMATIC;
    if (automatic)
    {
        request->mode = device->drive_info.passThroughHackSet.WBND ? FWDL_MODE_SEGMENTED : modes.recommendedMode;
    }
    // Activation alone works without an image, since it sends offset and length 0.
    if (request->mode != FWDL_MODE_ACTIVATE && (request->image == nullptr || request->imageLength == 0))
    {
        if (verbose(device))
        {
            printf("Error: empty file\n");
        }
        return STATUS_FAILURE;
    }
    // ATA names the buffer offset in 512-byte blocks in a 16-bit field: an
    // image beyond it cannot be placed.
    if (device->drive_info.driveType == ATA_DRIVE && request->imageLength > UINT32_C(0xFFFF) * ATA_BLOCK)
    {
        return STATUS_BAD_PARAMETER;
    }
    scsiStatus ready{};
    // Sense 02h/04h/02h means the unit waits for a start command, so one is sent. Neither its
    // result nor that of the cache flush stops the download.
    if (scsi_Test_Unit_Ready(device, &ready) != STATUS_SUCCESS && ready.senseKey == 0x02 && ready.asc == 0x04 &&
        ready.ascq == 0x02)
    {
        (void)scsi_Start_Stop_Unit(device, false, 0, 0, false, false, true);
    }
    (void)flush_Cache(device);
    switch (request->mode)
    {
    case FWDL_MODE_ACTIVATE:
    {
        // Slot 0 names no particular slot, so it cannot say which existing image an NVMe drive
        // should activate.
        if (device->drive_info.driveType == NVME_DRIVE && request->existingImage && request->slotOrBufferId == 0)
        {
            return STATUS_NOT_SUPPORTED;
        }
        const opStatus status = activate(device, request, commit, request->existingImage);
        request->avgSegmentTime = request->activateTime;
        return status;
    }
    case FWDL_MODE_FULL:
    case FWDL_MODE_TEMPORARY:
    {
        const int commandMode = request->mode == FWDL_MODE_FULL ? FWDL_COMMAND_FULL : FWDL_COMMAND_TEMPORARY;
        // The whole image is one piece, flagged both first and last, so its single time serves as
        // average and as activation time.
        const tStep sent = send_Piece(device, commandMode, 0, request->imageLength, *request, commit, true, true,
                                      FINAL_COMMAND_TIMEOUT_SECONDS);
        request->avgSegmentTime = sent.timeNs;
        request->activateTime = sent.timeNs;
        if (verbose(device))
        {
            printf("\n");
        }
        return sent.status;
    }
    // Unknown modes land here too and come back as a bad parameter.
    default:
    {
        const opStatus status = segmented_Download(device, request, modes, commit, automatic);
        if (verbose(device))
        {
            printf("\n");
        }
        return status;
    }
    }
}

void show_Supported_FWDL_Modes(tDevice* device, const supportedDLModes* modes)
{
    if (device == nullptr || modes == nullptr || modes->version == 0 ||
        modes->size < SUPPORTED_FWDL_MODES_MINIMUM_SIZE)
    {
        return;
    }
    printf("===Download Support information===\n");
    const eInterfaceType interface = device->drive_info.interfaceType;
    // Behind a USB or IEEE 1394 bridge the child drive's own identity comes first, with what the
    // bridge reports in parentheses.
    if (interface == USB_INTERFACE || interface == IEEE_1394_INTERFACE)
    {
        printf("Model Number: %s (%s)\n", device->drive_info.bridge_info.childDriveMN,
               device->drive_info.product_identification);
        printf("Firmware Revision: %s (%s)\n", device->drive_info.bridge_info.childDriveFW,
               device->drive_info.product_revision);
    }
    else
    {
        printf("Model Number: %s\n", device->drive_info.product_identification);
        printf("Firmware Revision: %s\n", device->drive_info.product_revision);
    }
    if (modes->downloadSupported)
    {
        printf("Modes Supported:\n");
        if (modes->fullSupported)
        {
            printf("\tFull\n");
        }
        if (modes->segmentedSupported)
        {
            printf("\tSegmented");
            if (modes->vendorPowerCycleActivation)
            {
                printf(" (requires power cycle to activate code)");
            }
            printf("\n");
        }
        if (modes->deferredSupported)
        {
            printf(device->drive_info.driveType == NVME_DRIVE
                       ? "\tDeferred (Requires activation command to activate)\n"
                       : "\tDeferred (Requires power cycle or activation command to activate)\n");
        }
        if (modes->deferredSelectSupported)
        {
            printf("\tDeferred - Select activation events\n");
            if (modes->powerCycleActivationEvent || modes->hardResetActivationEvent || modes->vendorActivationEvent)
            {
                printf("\t    Supported Activation events:\n");
                if (modes->powerCycleActivationEvent)
                {
                    printf("\t\tPower Cycle\n");
                }
                if (modes->hardResetActivationEvent)
                {
                    printf("\t\tHard Reset\n");
                }
                if (modes->vendorActivationEvent)
                {
                    printf("\t\tVendor Specific\n");
                }
            }
        }
        if (modes->maxSegmentSize == FWDL_NO_MAXIMUM_SEGMENT)
        {
            printf("Maximum Segment Size (512B Blocks): No maximum\n");
        }
        else
        {
            printf("Maximum Segment Size (512B Blocks): %" PRIu32 "\n", modes->maxSegmentSize);
        }
        if (modes->minSegmentSize == 0)
        {
            printf("Minimum Segment Size (512B Blocks): No minimum\n");
        }
        else
        {
            printf("Minimum Segment Size (512B Blocks): %" PRIu32 "\n", modes->minSegmentSize);
        }
        printf("Recommended Segment Size (512B Blocks): %" PRIu16 "\n", modes->recommendedSegmentSize);
        printf("Buffer Offset required (Bytes): %" PRIu32 "\n", modes->bufferOffsetAlignment);
        static const char* const ACTIVATION[] = {
            nullptr, "Microcode Activation: Activated before completion of final command in write buffer sequence",
            "Microcode Activation: Activated after vendor specific event, power cycle, or hard reset",
            "Microcode Activation: Reserved"};
        // Entry 0 is a null pointer, so only values 1 to 3 are printed; larger ones would run past
        // the table.
        if (modes->codeActivation > 0 && modes->codeActivation < std::size(ACTIVATION))
        {
            printf("%s\n", ACTIVATION[modes->codeActivation]);
        }
        const firmwareSlotInformation& slots = modes->firmwareSlotInfo;
        if (slots.slotInfoValid)
        {
            printf("Firmware Slot Info:\n");
            // Slots are numbered from 1 and stored from index 0. The second bound stops a reported
            // count above MAX_FIRMWARE_SLOTS from being followed.
            for (uint8_t slot = 1; slot <= slots.numberOfSlots && slot <= MAX_FIRMWARE_SLOTS; ++slot)
            {
                printf("\tSlot %" PRIu8, slot);
                if (slot == 1 && slots.firstSlotReadOnly)
                {
                    printf(" (Read Only)");
                }
                if (slot == slots.activeSlot)
                {
                    printf(" (Active)");
                }
                if (slot == slots.nextActiveSlot)
                {
                    printf(" (Next Active)");
                }
                const char* revision = slots.slotRevisionInfo[slot - 1].revision;
                printf(": %s\n", revision[0] != '\0' ? revision : "Not Available");
            }
        }
    }
    // Stands outside the branch for supported downloads, so the warning also appears when no mode
    // was found.
    if (modes->infoPossiblyIncomplete)
    {
        printf("\nWARNING: FWDL Support information may be incomplete.\n");
        printf("This can happen on old SCSI drives that don't allow\n");
        printf("write buffer \"service actions\" to be reported in the\n");
        printf("\"report supported op codes\" command.\n");
        printf("Refer to the product documentation for support information.\n\n");
    }
    printf("\n");
}
