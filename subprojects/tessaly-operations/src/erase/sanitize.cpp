// Sanitize: capabilities, progress, the erase itself and the ATA locks.
#include "sanitize.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_sanitize_zone_cmds.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "destructive_command_scope.h"
#include "scsi_returned_data.h"
#include "device_helpers.h"
#include "generic_command_layer.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "os_device_services.h"
#include "scsi_cmds.h"
#include "scsi_opcodes.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "scsi_service_actions.h"
#include "scsi_vpd_pages.h"
#include "time_utils.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace
{
constexpr uint32_t SANITIZE_STATUS_LOG_LENGTH = 512;
constexpr uint32_t REQUEST_SENSE_LENGTH = 252;
// The abort bit of the ATA error register. Only with it set does ata_Sanitize_Progress look for a
// sanitize error reason in the returned registers.
constexpr uint8_t ATA_ERROR_ABORT = 0x04;
constexpr uint32_t BLOCK_AND_CRYPTO_POLL_SECONDS = 1;
// Ten minutes. poll_Sanitize sleeps before it reads, so the first progress of an overwrite also
// appears after this delay.
constexpr uint32_t OVERWRITE_POLL_SECONDS = 600;

tAlignedBuffer zeroed(const tDevice* device, size_t length)
{
    return make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
}

uint16_t identify_Word(const tDevice* device, size_t word)
{
    return identify_View(device).word(word);
}

// The drive counts in 65536ths: 8000h is 50%. The largest value, FFFFh, gives about 99.998, so the
// result never reaches 100.0, and poll_Sanitize prints a literal 100.00% once the state is no
// longer in progress.
double progress_Percent(uint16_t progress)
{
    return static_cast<double>(progress) * 100.0 / 65536.0;
}

// A sanitize that ended in one of these states did not erase the drive.
bool is_Failed_State(sanitizeStatus state)
{
    switch (state)
    {
    case SANITIZE_STATUS_FAILED:
    case SANITIZE_STATUS_FAILED_PHYSICAL_SECTORS_REMAIN:
    case SANITIZE_STATUS_UNSUPPORTED_FEATURE:
    // An unreadable state counts as failed, so that an erase whose outcome can't be told is not
    // reported as a success.
    case SANITIZE_STATUS_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// SANITIZE STATUS EXT: the state from the high byte of the returned count.
sanitizeStatus ata_State_From_Count(uint8_t countExt)
{
    // The bits are tested from the top and the first one set decides. A count byte of 40h is in
    // progress, 00h is never sanitized, and 01h, with only low bits set, is unknown.
    if (countExt & 0x80)
    {
        return SANITIZE_STATUS_SUCCESS;
    }
    if (countExt & 0x40)
    {
        return SANITIZE_STATUS_IN_PROGRESS;
    }
    if (countExt & 0x20)
    {
        return SANITIZE_STATUS_FROZEN;
    }
    if (countExt & 0x10)
    {
        return SANITIZE_STATUS_FREEZELOCK_FAILED_DUE_TO_ANTI_FREEZE_LOCK;
    }
    return (countExt & 0x0F) != 0 ? SANITIZE_STATUS_UNKNOWN : SANITIZE_STATUS_NEVER_SANITIZED;
}

// The sanitize device error reason of an aborted SANITIZE command.
sanitizeStatus ata_State_From_Reason(uint8_t reason)
{
    // The position in the table is the reason code, so the order of the entries must not change.
    // Reason 3 gives FROZEN, and 5 or more falls outside the table and becomes UNKNOWN.
    static constexpr std::array<sanitizeStatus, 5> byReason {
        SANITIZE_STATUS_FAILED, SANITIZE_STATUS_FAILED_PHYSICAL_SECTORS_REMAIN, SANITIZE_STATUS_UNSUPPORTED_FEATURE,
        SANITIZE_STATUS_FROZEN, SANITIZE_STATUS_FREEZELOCK_FAILED_DUE_TO_ANTI_FREEZE_LOCK};
    return reason < byReason.size() ? byReason[reason] : SANITIZE_STATUS_UNKNOWN;
}

// Both outcomes are read from the registers the drive returned. After a success they hold progress
// and state; after an abort lbaLo holds the error reason instead. On failure the progress is left
// alone, so the caller has to initialize it.
opStatus ata_Sanitize_Progress(tDevice* device, uint16_t* progress, sanitizeStatus* state)
{
    const opStatus status = ata_Sanitize_Status(device, 0);
    // This refers to the registers of the last command, so no other command may be sent to the
    // device before they have been read.
    const ataReturnTFRs& r = device->drive_info.lastCommandRTFRs;
    if (status == STATUS_SUCCESS)
    {
        *progress = static_cast<uint16_t>((r.lbaMid << 8) | r.lbaLo);
        *state = ata_State_From_Count(r.countExt);
    }
    else if (r.error & ATA_ERROR_ABORT)
    {
        *state = ata_State_From_Reason(r.lbaLo);
    }
    else
    {
        *state = SANITIZE_STATUS_UNKNOWN;
    }
    return status;
}

// SCSI has no sanitize status command here; the state is inferred from REQUEST SENSE. Unless the
// sense codes name a running or a failed sanitize, the state stays NOT IN PROGRESS, which does not
// tell a finished sanitize from one that never ran.
opStatus scsi_Sanitize_Progress(tDevice* device, uint16_t* progress, sanitizeStatus* state)
{
    *state = SANITIZE_STATUS_NOT_IN_PROGRESS;
    *progress = 0;
    scsiReturnedSense answer;
    const opStatus request = scsi_Request_Returned_Sense(device, false, REQUEST_SENSE_LENGTH, &answer);
    if (request != STATUS_SUCCESS)
    {
        *state = SANITIZE_STATUS_UNKNOWN;
        return request;
    }
    const senseDataFields& sense = answer.fields;
    const uint8_t asc = sense.asc;
    const uint8_t ascq = sense.ascq;
    const opStatus status = check_Sense_Key_ASC_ASCQ_And_FRU(device, sense.senseKey, asc, ascq, sense.fru);
    // ASC 04h with ASCQ 1Bh is the standard code for a sanitize in progress. The sense check may
    // report it as SUCCESS or as IN PROGRESS, so both are accepted.
    if ((status == STATUS_SUCCESS || status == STATUS_IN_PROGRESS) && asc == 0x04 && ascq == 0x1B)
    {
        *state = SANITIZE_STATUS_IN_PROGRESS;
        // The state is already set to in progress at this point, so run_Sanitize_With_Options
        // still recognizes the running sanitize, while poll_Sanitize stops on the FAILURE status.
        if (!answer.progress)
        {
            return STATUS_FAILURE;   // in progress, but how far could not be read
        }
        *progress = *answer.progress;
    }
    else if (status != STATUS_SUCCESS && status != STATUS_IN_PROGRESS && asc == 0x31 && ascq == 0x03)
    {
        *state = SANITIZE_STATUS_FAILED;
    }
    return status;
}

// The longest of the drive's own time estimates in the sanitize status log
// (overwrite, block erase and crypto erase, then their no-deallocate forms,
// dwords from byte 8), in seconds; FFFFFFFFh and 0 estimate nothing.
uint64_t nvme_Longest_Estimate(std::span<const uint8_t> log)
{
    constexpr size_t FIRST_ESTIMATE = 8;
    constexpr size_t END_OF_ESTIMATES = 32;
    uint64_t longest = 0;
    // Six dwords are visited, at offsets 8, 12, 16, 20, 24 and 28. The second condition stops the
    // loop early on a shorter log, so a partial dword is never read.
    for (size_t offset = FIRST_ESTIMATE; offset + 4 <= END_OF_ESTIMATES && offset + 4 <= log.size(); offset += 4)
    {
        const uint64_t seconds = get_Le(log, offset, 4);
        // The all-ones marker must be skipped explicitly, since it would otherwise win as the
        // maximum. Zero needs no test because it can't raise the result: 120, FFFFFFFFh and 2 give
        // 120.
        if (seconds != UINT32_MAX)
        {
            longest = std::max(longest, seconds);
        }
    }
    return longest;
}

// The NVMe sanitize status log: progress and state, and the drive's longest
// estimate when asked for.
opStatus nvme_Sanitize_Progress(tDevice* device, uint16_t* progress, sanitizeStatus* state, uint64_t* estimateSeconds)
{
    tAlignedBuffer log = zeroed(device, SANITIZE_STATUS_LOG_LENGTH);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    nvmeGetLogPageCmdOpts options {};
    // The log describes the whole NVM subsystem, not one namespace, hence the broadcast namespace
    // ID.
    options.nsid = UINT32_MAX;
    options.addr = log.get();
    options.dataLen = SANITIZE_STATUS_LOG_LENGTH;
    options.lid = NVME_LOG_SANITIZE_STATUS;
    // Whatever made the log read fail, the caller sees NOT SUPPORTED and an UNKNOWN state; the
    // command's own status is not passed on.
    if (nvme_Get_Log_Page(device, &options) != STATUS_SUCCESS)
    {
        *state = SANITIZE_STATUS_UNKNOWN;
        return STATUS_NOT_SUPPORTED;
    }
    *progress = static_cast<uint16_t>(log[0] | (log[1] << 8));
    static constexpr std::array<sanitizeStatus, 4> bySstat {SANITIZE_STATUS_NEVER_SANITIZED, SANITIZE_STATUS_SUCCESS,
                                                            SANITIZE_STATUS_IN_PROGRESS, SANITIZE_STATUS_FAILED};
    // The low three bits are the outcome and index the table: 2 is in progress, 3 is failed.
    // Values from 4 to 7 have no entry and become UNKNOWN, which is_Failed_State counts as a
    // failure.
    const uint8_t sstat = log[2] & 0x07;
    *state = sstat < bySstat.size() ? bySstat[sstat] : SANITIZE_STATUS_UNKNOWN;
    if (estimateSeconds != nullptr)
    {
        *estimateSeconds = nvme_Longest_Estimate(std::span<const uint8_t>(log.get(), SANITIZE_STATUS_LOG_LENGTH));
    }
    return STATUS_SUCCESS;
}

// The freeze locks' error reason -> status.
opStatus lock_Failure_Status(const tDevice* device)
{
    // Uses the same reason codes as ata_State_From_Reason, turned into a status instead of a
    // state. It must run directly after the failed lock command, while that command's registers
    // are still the last ones returned.
    switch (device->drive_info.lastCommandRTFRs.lbaLo)
    {
    case 2:
        return STATUS_NOT_SUPPORTED;
    case 3:
        return STATUS_FROZEN;
    case 4:
        return STATUS_ABORTED;
    default:
        return STATUS_FAILURE;
    }
}

// Shared path of the freeze lock and the anti-freeze lock, which differ only in the command passed
// in. Both exist for ATA drives alone, so other drive types are refused before anything is sent.
opStatus apply_Lock(tDevice* device, opStatus (*lock)(tDevice*))
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return lock(device) == STATUS_SUCCESS ? STATUS_SUCCESS : lock_Failure_Status(device);
}

// The overwrite pass count as the command carries it, or false when the
// drive's command set can't take it.
bool overwrite_Pass_Count(const tDevice* device, uint8_t requested, uint8_t* sent)
{
    // Zero can't be passed through, because outside SCSI a 0 in the command means sixteen passes:
    // a request for none would become the longest overwrite.
    if (requested == 0)
    {
        return false;
    }
    if (requested <= 15)
    {
        *sent = requested;
        return true;
    }
    // Counts above 15 depend on the command set. A request for 16 goes to a SCSI drive as 16 but
    // to an ATA or NVMe drive as 0; 20 is accepted for SCSI only, and 32 is refused everywhere.
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        *sent = requested;
        return requested <= 31;
    }
    *sent = 0;   // sixteen passes are sent as 0
    return requested == 16;
}

// The progress read by drive type; the drive's own longest time estimate
// when it gives one and it is asked for (else left as it was).
opStatus read_Progress(tDevice* device, double* percentComplete, sanitizeStatus* state, uint64_t* estimateSeconds)
{
    *state = SANITIZE_STATUS_SUCCESS;
    uint16_t progress = 0;
    opStatus status = STATUS_NOT_SUPPORTED;
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        status = ata_Sanitize_Progress(device, &progress, state);
        break;
    case SCSI_DRIVE:
        status = scsi_Sanitize_Progress(device, &progress, state);
        break;
    case NVME_DRIVE:
        // Only this branch can fill in the estimate. For ATA and SCSI drives the caller's value
        // stays as it was, so it must be initialized.
        status = nvme_Sanitize_Progress(device, &progress, state, estimateSeconds);
        break;
    default:
        if (device->verbosityLevel != 0)
        {
            printf("Not supported on this device type at this time");
        }
        *state = SANITIZE_STATUS_UNKNOWN;
        break;
    }
    *percentComplete = progress_Percent(progress);
    return status;
}

// Most overwrite passes one sanitize can ask of the drive's command set.
uint32_t most_Overwrite_Passes(const tDevice* device)
{
    // These limits must stay in step with what overwrite_Pass_Count accepts. They serve as the
    // worst case when the pass count of a running sanitize is not known.
    return device->drive_info.driveType == SCSI_DRIVE ? 31 : 16;
}

// The longest a sanitize of this many passes may legitimately run: that
// many writes of the whole drive at the slowest rate a working drive writes
// (the poll extends it to the drive's own estimate when that is longer).
uint64_t sanitize_Limit_Seconds(const tDevice* device, uint32_t passes)
{
    // deviceMaxLBA is the address of the last block, so one is added to get the number of blocks.
    // A pass count of 0 is treated as one pass, since it would otherwise make the limit zero.
    return std::max<uint32_t>(passes, 1) * longest_Write_Seconds(device, device->drive_info.deviceMaxLBA + 1);
}

// Reads the progress every delaySeconds while the sanitize runs. A sanitize
// still running once the longest it may take has passed ends the wait with
// IN PROGRESS: the drive is still busy.
opStatus poll_Sanitize(tDevice* device, uint32_t delaySeconds, uint32_t passes)
{
    const bool verbose = device->verbosityLevel != 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    split_Seconds_Into_Time_Parts(delaySeconds, nullptr, nullptr, nullptr, &minutes, &seconds);
    printf("Sanitize progress will be updated every");
    print_Time_Parts(nullptr, nullptr, nullptr, &minutes, &seconds);
    printf("\n");
    PollDeadline deadline(sanitize_Limit_Seconds(device, passes));
    // Kept outside the loop because a reading may leave it untouched. It starts at 0 for drives
    // that give no estimate.
    uint64_t driveEstimate = 0;
    opStatus status = STATUS_SUCCESS;
    sanitizeStatus state = SANITIZE_STATUS_IN_PROGRESS;
    do
    {
        (void)sleep_Seconds(delaySeconds);
        double percent = 0.0;
        status = read_Progress(device, &percent, &state, &driveEstimate);
        // IN PROGRESS is a normal answer here, as the SCSI sense check can return it while the
        // sanitize runs. Any other failure ends the wait, though the sanitize itself may still be
        // going on in the drive.
        if (status != STATUS_SUCCESS && status != STATUS_IN_PROGRESS)
        {
            if (verbose)
            {
                printf("\n\tError occurred while retrieving sanitize progress!");
            }
            break;
        }
        if (verbose)
        {
            if (state != SANITIZE_STATUS_IN_PROGRESS && percent < 100.0)
            {
                printf("\r\tSanitize Progress = 100.00%%");
            }
            else
            {
                printf("\r\tSanitize Progress = %3.2f%%", percent);
            }
            fflush(stdout);
        }
        deadline.extend_To(driveEstimate);
        // The state is tested first, so a sanitize found finished on a late reading is not
        // reported as overdue. The deadline is extended just before this, so that the drive's
        // newest estimate counts.
        if (state == SANITIZE_STATUS_IN_PROGRESS && deadline.passed())
        {
            if (verbose)
            {
                printf("\n\t");
                deadline.print_Still_Busy("sanitize");
            }
            status = STATUS_IN_PROGRESS;
            break;
        }
    } while (state == SANITIZE_STATUS_IN_PROGRESS);
    if (verbose)
    {
        printf("\n");
    }
    (void)os_Update_Partition_Table(device);
    // The status says whether the progress could be read, the state how the sanitize ended, and
    // both must be good. An NVMe log read that succeeds but shows a failed sanitize would
    // otherwise return SUCCESS. After a timeout the state is still in progress, so IN PROGRESS is
    // returned.
    if (status == STATUS_SUCCESS || status == STATUS_IN_PROGRESS)
    {
        // A progress read that worked but shows the sanitize ended failed is
        // no success.
        if (is_Failed_State(state))
        {
            return STATUS_FAILURE;
        }
    }
    return status;
}
} // namespace

// Finds out whether blocks must be written after an erase before they can be read. SUCCESS does
// not prove that the values were read: when an inquiry is refused, the structure keeps what it
// held, so the caller has to clear it first.
opStatus read_Erase_Write_Requirements(tDevice* device, writeAfterErase* requirements)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Drives that can't be asked, either because they are not SCSI or because they are marked as
    // having no vital product data pages, get cleared requirements. The pointer may be null on
    // this path, which is why its own check comes later.
    if (device->drive_info.driveType != SCSI_DRIVE || device->drive_info.passThroughHackSet.NVPD)
    {
        if (requirements != nullptr)
        {
            *requirements = {};
        }
        return STATUS_NOT_SUPPORTED;
    }
    if (requirements == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    constexpr uint32_t CHARACTERISTICS_LENGTH = 64;
    tAlignedBuffer page = zeroed(device, CHARACTERISTICS_LENGTH);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // A refused page counts as "nothing stated" and ends in SUCCESS, unlike a page that arrives
    // but is the wrong one or too short, which is a FAILURE below.
    if (scsi_Inquiry(device, page.get(), CHARACTERISTICS_LENGTH, VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS, true, false) !=
        STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    // Both requirements are byte 7 of the page: an answer that is another
    // page or cut before it could not be read.
    constexpr size_t REQUIREMENTS_BYTE = 7;
    scsiPageView characteristicsPage {};
    if (scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), CHARACTERISTICS_LENGTH),
                           VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS, &characteristicsPage) != STATUS_SUCCESS ||
        !scsi_Field_Returned(characteristicsPage.page, REQUIREMENTS_BYTE, 1))
    {
        return STATUS_FAILURE;
    }
    const blockDeviceCharacteristics characteristics = decode_Block_Device_Characteristics(characteristicsPage.page);
    requirements->blockEraseRequirement = characteristics.blockEraseRequirement;
    requirements->cryptoEraseRequirement = characteristics.cryptoEraseRequirement;
    if (requirements->blockEraseRequirement > 1 && requirements->cryptoEraseRequirement > 1)
    {
        return STATUS_SUCCESS;
    }
    // The remaining steps adjust the values for a drive formatted with protection information;
    // without it the page's own values stand.
    if (device->drive_info.currentProtectionType == 0)
    {
        return STATUS_SUCCESS;
    }
    constexpr uint32_t PROVISIONING_LENGTH = 8;
    tAlignedBuffer provisioning = zeroed(device, PROVISIONING_LENGTH);
    // Failing to get this second page, for lack of memory or because the drive refuses it, is not
    // an error: the values from the first page are kept.
    if (!provisioning ||
        scsi_Inquiry(device, provisioning.get(), PROVISIONING_LENGTH, VPD_PAGE_LOGICAL_BLOCK_PROVISIONING, true, false) !=
            STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    // The unmap and write same provisioning bits, byte 5 bits 7:5.
    constexpr size_t PROVISIONING_BITS_BYTE = 5;
    scsiPageView provisioningPage {};
    if (scsi_Vpd_Page_View(scsi_Returned_Data(device, provisioning.get(), PROVISIONING_LENGTH),
                           VPD_PAGE_LOGICAL_BLOCK_PROVISIONING, &provisioningPage) != STATUS_SUCCESS ||
        !scsi_Field_Returned(provisioningPage.page, PROVISIONING_BITS_BYTE, 1))
    {
        return STATUS_FAILURE;
    }
    // One set bit among unmap and the two write same forms is enough to leave the values
    // unchanged.
    if ((provisioningPage.page[PROVISIONING_BITS_BYTE] & 0xE0) != 0)
    {
        return STATUS_SUCCESS;
    }
    // Reached with protection information in use and none of the provisioning bits set. A
    // requirement of 0 stays 0 and a nonzero one is replaced by 4, so 1 and 0 become 4 and 0.
    for (int32_t* requirement : {&requirements->cryptoEraseRequirement, &requirements->blockEraseRequirement})
    {
        if (*requirement != 0)
        {
            *requirement = 4;
        }
    }
    return STATUS_SUCCESS;
}

// A drive without sanitize returns SUCCESS with the structure untouched, so the caller must clear
// it beforehand and test sanitizeSupported, not the status alone.
opStatus read_ATA_Sanitize_Capabilities(tDevice* device, sanitizeFeaturesSupported* features)
{
    if (device == nullptr || features == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Word 255 is the integrity word that closes the identify data. Zero there is taken as a sign
    // that the record was never filled, and the data is read from the drive before word 59 is
    // relied on.
    if (identify_Word(device, 255) == 0)
    {
        const opStatus refresh = ata_Identify(device, device->drive_info.IdentifyData.ata.rawData,
                                              sizeof(device->drive_info.IdentifyData.ata.rawData));
        if (refresh != STATUS_SUCCESS)
        {
            return refresh;
        }
    }
    const uint16_t word59 = identify_Word(device, 59);
    // Bit 12 announces the sanitize feature set as a whole; the bits for the single erase kinds
    // mean nothing without it.
    if (!is_ATA_Identify_Word_Valid(word59) || (word59 & 0x1000) == 0)
    {
        return STATUS_SUCCESS;
    }
    features->sanitizeSupported = true;
    features->exitFailureMode = true;
    features->freezeLock = true;
    // Each erase kind has its own bit in word 59: 13 for crypto, 14 for overwrite and 15 for block
    // erase. A word of 7000h therefore offers crypto erase and overwrite but no block erase.
    features->cryptoErase = (word59 & 0x2000) != 0;
    if (word59 & 0x4000)
    {
        features->overwrite = true;
        features->maximumOverwritePasses = 16;
    }
    features->blockErase = (word59 & 0x8000) != 0;
    features->antiFreezeLock = (word59 & 0x0400) != 0;
    features->writeAfterCryptoErase = 0;
    features->writeAfterBlockErase = 0;
    return STATUS_SUCCESS;
}

// Asks the drive about each sanitize service action in turn, so support is pieced together from
// separate answers. Flags are only set, not cleared, when an action is missing, so the structure
// should arrive zeroed.
opStatus get_SCSI_Sanitize_Supported_Features(tDevice* device, sanitizeFeaturesSupported* features)
{
    if (device == nullptr || features == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.scsiVersion <= 4 || device->drive_info.passThroughHackSet.NRSUPOP)
    {
        return STATUS_NOT_SUPPORTED;
    }
    auto supported = [device](uint8_t serviceAction) {
        scsiOperationCodeInfoRequest request {};
        request.operationCode = SCSI_SANITIZE;
        request.serviceActionValid = 1;
        request.serviceAction = serviceAction;
        // The test is for exactly 3; any other answer, a failed query included, counts as not
        // supported.
        return is_SCSI_Operation_Code_Supported(device, &request) == 3;
    };
    if (supported(SCSI_SANITIZE_OVERWRITE))
    {
        features->overwriteNonAta = true;
        features->sanitizeSupported = true;
        features->overwrite = true;
        // A translator to ATA or NVMe keeps the pass count of its drive.
        const std::string_view vendor(device->drive_info.T10_vendor_ident);
        const bool translated = std::string_view("ATA").find(vendor) != std::string_view::npos ||
                                std::string_view("NVMe").find(vendor) != std::string_view::npos;
        features->maximumOverwritePasses = translated ? 16 : 31;
    }
    if (supported(SCSI_SANITIZE_BLOCK_ERASE))
    {
        features->sanitizeSupported = true;
        features->blockErase = true;
    }
    if (supported(SCSI_SANITIZE_CRYPTOGRAPHIC_ERASE))
    {
        features->sanitizeSupported = true;
        features->cryptoErase = true;
    }
    if (supported(SCSI_SANITIZE_EXIT_FAILURE_MODE))
    {
        features->sanitizeSupported = true;
        features->exitFailureMode = true;
    }
    // Cleared first because read_Erase_Write_Requirements can return SUCCESS without writing to
    // it. Its failure does not fail this call; the two write-after fields then keep their previous
    // values.
    writeAfterErase requirements {};
    if (read_Erase_Write_Requirements(device, &requirements) == STATUS_SUCCESS)
    {
        features->writeAfterCryptoErase = static_cast<uint32_t>(requirements.cryptoEraseRequirement);
        features->writeAfterBlockErase = static_cast<uint32_t>(requirements.blockEraseRequirement);
    }
    if (features->sanitizeSupported)
    {
        // Both locks are ATA commands, and apply_Lock refuses them for this drive type.
        features->freezeLock = false;
        features->antiFreezeLock = false;
    }
    return STATUS_SUCCESS;
}

// Works from the controller data already in the device record and doesn't check the drive type
// itself; read_Sanitize_Capabilities calls it for NVMe drives only. A drive without sanitize gets
// NOT SUPPORTED here, whereas the ATA reader returns SUCCESS.
opStatus get_NVMe_Sanitize_Supported_Features(tDevice* device, sanitizeFeaturesSupported* features)
{
    if (device == nullptr || features == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t sanicap = device->drive_info.IdentifyData.nvme.ctrl.sanicap;
    if (sanicap == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    features->sanitizeSupported = true;
    features->exitFailureMode = true;
    features->freezeLock = false;
    features->antiFreezeLock = false;
    // The low bits of SANICAP name the erase kinds: 3 means crypto and block erase without
    // overwrite.
    features->cryptoErase = (sanicap & 0x1) != 0;
    features->blockErase = (sanicap & 0x2) != 0;
    if (sanicap & 0x4)
    {
        features->overwrite = true;
        features->overwriteNonAta = true;
    }
    features->noDeallocateInhibited = (sanicap & (UINT32_C(1) << 29)) != 0;
    // The top two bits are kept as a number from 0 to 3 and not as a flag.
    features->noDeallocateModifiesMedia = sanicap >> 30;
    features->writeAfterCryptoErase = 0;
    features->writeAfterBlockErase = 0;
    if (features->noDeallocateInhibited)
    {
        nvmeFeaturesCmdOpt options {};
        options.fid = NVME_FEATURE_SANITIZE_CONFIG;
        options.sel = 0;
        options.nsid = UINT32_MAX;
        // Bit 0 of the current sanitize configuration is folded into three answers: 1 when the bit
        // is set, 2 when it is clear, and 0 when the feature could not be read.
        features->noDeallocateResponse =
            nvme_Get_Features(device, &options) == STATUS_SUCCESS ? 2 - (options.featSetGetValue & 0x1) : 0;
    }
    return STATUS_SUCCESS;
}

// The features pointer is checked by the readers. What an unsupporting drive returns differs by
// type, so callers should look at both the status and sanitizeSupported.
opStatus read_Sanitize_Capabilities(tDevice* device, sanitizeFeaturesSupported* features)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return read_ATA_Sanitize_Capabilities(device, features);
    case SCSI_DRIVE:
        return get_SCSI_Sanitize_Supported_Features(device, features);
    case NVME_DRIVE:
        return get_NVMe_Sanitize_Supported_Features(device, features);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// Reads the log without looking at the drive type, so it is for callers that already know the
// drive is NVMe. When the log can't be read the percentage is 0.
opStatus get_NVMe_Sanitize_Progress(tDevice* device, double* percentComplete, sanitizeStatus* state)
{
    if (device == nullptr || percentComplete == nullptr || state == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint16_t progress = 0;
    const opStatus status = nvme_Sanitize_Progress(device, &progress, state, nullptr);
    *percentComplete = progress_Percent(progress);
    return status;
}

opStatus read_Sanitize_Progress(tDevice* device, double* percentComplete, sanitizeStatus* state)
{
    if (device == nullptr || percentComplete == nullptr || state == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    return read_Progress(device, percentComplete, state, nullptr);
}

// For a sanitize started elsewhere or by an earlier call that did not wait. Since its kind and
// pass count are unknown here, the time limit is the worst case; a return of IN PROGRESS means
// that even this has run out.
opStatus poll_Sanitize_Until_Complete(tDevice* device, uint32_t delaySeconds)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The sanitize running may be an overwrite of the most passes the drive takes.
    return poll_Sanitize(device, delaySeconds, most_Overwrite_Passes(device));
}

// The message follows the state and not the status, because an ATA drive reports a failed or
// frozen sanitize through a command that itself fails. The status is returned unchanged for the
// caller.
opStatus print_Sanitize_Status(tDevice* device)
{
    double percent = 0.0;
    sanitizeStatus state = SANITIZE_STATUS_SUCCESS;
    const opStatus status = read_Sanitize_Progress(device, &percent, &state);
    switch (state)
    {
    case SANITIZE_STATUS_SUCCESS:
        printf("\tThe last sanitize operation completed successfully\n");
        break;
    case SANITIZE_STATUS_NOT_IN_PROGRESS:
        printf("\tSanitize command is not currently in progress. It is either complete or has not been run.\n");
        break;
    case SANITIZE_STATUS_IN_PROGRESS:
        printf("\tSanitize Progress = %3.2f%% \n", percent);
        break;
    case SANITIZE_STATUS_NEVER_SANITIZED:
        printf("\tThis device has never been sanitized.\n");
        break;
    case SANITIZE_STATUS_FAILED:
        printf("\tSanitize command failed!\n");
        break;
    case SANITIZE_STATUS_FAILED_PHYSICAL_SECTORS_REMAIN:
        printf("\tSanitize command failed: completed with physical sectors that are available for user data and "
               "were not successfully sanitized!\n");
        break;
    case SANITIZE_STATUS_UNSUPPORTED_FEATURE:
        printf("\tThe last sanitize command specified an unsupported sanitize mode.\n");
        break;
    case SANITIZE_STATUS_FROZEN:
        printf("\tSanitize is frozen on this device. It must be power cycled to clear the freeze lock.\n");
        break;
    case SANITIZE_STATUS_FREEZELOCK_FAILED_DUE_TO_ANTI_FREEZE_LOCK:
        printf("\tSanitize freezelock command failed due to anti-freezelock.\n");
        break;
    default:
        printf("\tError occurred while retrieving sanitize progress!\n");
        break;
    }
    return status;
}

opStatus apply_Sanitize_Freeze_Lock(tDevice* device)
{
    return apply_Lock(device, ata_Sanitize_Freeze_Lock);
}

opStatus apply_Sanitize_Anti_Freeze_Lock(tDevice* device)
{
    return apply_Lock(device, ata_Sanitize_Anti_Freeze_Lock);
}

// A simpler entry that builds the options for run_Sanitize_With_Options. Fields not set here stay
// zero, so no failure mode exit or zone option is requested. The two lock operations return
// directly and ignore waitForCompletion.
opStatus run_Sanitize_Operation(tDevice* device, uint32_t operation, bool waitForCompletion, const uint8_t* pattern,
                                uint32_t patternLength)
{
    sanitizeOperationOptions options {};
    options.structSize = sizeof(sanitizeOperationOptions);
    options.structVersion = SANITIZE_OPERATION_OPTIONS_VERSION;
    options.waitForCompletion = waitForCompletion;
    switch (operation)
    {
    case SANITIZE_OPERATION_BLOCK_ERASE:
        options.eraseKind = SANITIZE_BLOCK_ERASE;
        break;
    case SANITIZE_OPERATION_CRYPTO_ERASE:
        options.eraseKind = SANITIZE_CRYPTO_ERASE;
        break;
    case SANITIZE_OPERATION_OVERWRITE:
    {
        options.eraseKind = SANITIZE_OVERWRITE_ERASE;
        options.overwriteOptions.passCount = 1;
        // Starts as zeros so that a short pattern is padded and a null one means zeros: the two
        // bytes AAh BBh become AAh BBh 00h 00h. Bytes past the fourth are ignored.
        std::array<uint8_t, 4> bytes {};
        if (pattern != nullptr)
        {
            std::memcpy(bytes.data(), pattern, std::min<uint32_t>(patternLength, 4));
        }
        // Copied as raw bytes, and copied back the same way before the command is sent, so the
        // order on the drive doesn't depend on the machine's byte order.
        std::memcpy(&options.overwriteOptions.pattern, bytes.data(), bytes.size());
        break;
    }
    case SANITIZE_OPERATION_FREEZE_LOCK:
        return apply_Sanitize_Freeze_Lock(device);
    case SANITIZE_OPERATION_ANTI_FREEZE_LOCK:
        return apply_Sanitize_Anti_Freeze_Lock(device);
    default:
        return STATUS_NOT_SUPPORTED;
    }
    return run_Sanitize_With_Options(device, options);
}

// Runs the whole sequence: check the request, look at the drive's present state, take the file
// systems off line, leave a failed state, send the erase and optionally wait. The refusals for bad
// options, a frozen drive or an impossible pass count all come before anything is unmounted.
opStatus run_Sanitize_With_Options(tDevice* device, sanitizeOperationOptions options)
{
    if (device == nullptr || options.structVersion == 0 || options.structSize < 32)
    {
        return STATUS_BAD_PARAMETER;
    }
    // An erase kind outside the table is refused before anything is sent or unmounted.
    switch (options.eraseKind)
    {
    case SANITIZE_BLOCK_ERASE:
    case SANITIZE_CRYPTO_ERASE:
    case SANITIZE_OVERWRITE_ERASE:
        break;
    default:
        return STATUS_BAD_PARAMETER;
    }
    double percent = 0.0;
    sanitizeStatus state = SANITIZE_STATUS_SUCCESS;
    opStatus status = read_Sanitize_Progress(device, &percent, &state);
    // The state decides, and a failing status alone doesn't stop the call, since an ATA drive in a
    // failed or frozen state reports it through an aborted command. If a sanitize is already
    // running, no new one is sent: the caller waits for that one or gets IN PROGRESS, and the
    // requested options are not applied.
    if (state == SANITIZE_STATUS_IN_PROGRESS || status == STATUS_IN_PROGRESS)
    {
        return options.waitForCompletion ? poll_Sanitize(device, BLOCK_AND_CRYPTO_POLL_SECONDS,
                                                         most_Overwrite_Passes(device))
                                         : STATUS_IN_PROGRESS;
    }
    if (state == SANITIZE_STATUS_FROZEN)
    {
        return STATUS_FROZEN;
    }
    // Holds the count as the command carries it, which is 0 for sixteen passes on ATA and NVMe. It
    // must not be used for time limits.
    uint8_t passCount = 0;
    if (options.eraseKind == SANITIZE_OVERWRITE_ERASE &&
        !overwrite_Pass_Count(device, options.overwriteOptions.passCount, &passCount))
    {
        return STATUS_BAD_PARAMETER;
    }

    // Nothing that changes the drive's state goes before every file system
    // of the drive is off line, the exit from a failed sanitize included.
    DestructiveCommandScope scope(device);
    if (!scope.off_Line())
    {
        return scope.status();
    }
    if (state == SANITIZE_STATUS_FAILED || state == SANITIZE_STATUS_FAILED_PHYSICAL_SECTORS_REMAIN)
    {
        status = send_Sanitize_Exit_Failure_Mode(device);
        // A refused exit is not final by itself. The state is read again, and access is denied
        // only if the drive still shows the failure; otherwise the erase goes ahead and its own
        // status replaces this one.
        if (status != STATUS_SUCCESS)
        {
            (void)read_Sanitize_Progress(device, &percent, &state);
            if (state == SANITIZE_STATUS_FAILED || state == SANITIZE_STATUS_FAILED_PHYSICAL_SECTORS_REMAIN)
            {
                return STATUS_DEVICE_ACCESS_DENIED;
            }
        }
    }
    uint32_t pollDelay = BLOCK_AND_CRYPTO_POLL_SECONDS;
    uint32_t passes = 1;
    switch (options.eraseKind)
    {
    case SANITIZE_BLOCK_ERASE:
        status = send_Sanitize_Block_Erase(device, options.failureModeExit, options.zoneNoReset);
        break;
    case SANITIZE_CRYPTO_ERASE:
        status = send_Sanitize_Crypto_Erase(device, options.failureModeExit, options.zoneNoReset);
        break;
    case SANITIZE_OVERWRITE_ERASE:
    {
        std::array<uint8_t, 4> pattern {};
        std::memcpy(pattern.data(), &options.overwriteOptions.pattern, pattern.size());
        status = send_Sanitize_Overwrite_Erase(device, options.failureModeExit, options.overwriteOptions.invertEachPass,
                                               passCount, pattern.data(), static_cast<uint32_t>(pattern.size()),
                                               options.zoneNoReset);
        pollDelay = OVERWRITE_POLL_SECONDS;
        // Takes the requested count and not the encoded one: sixteen passes are sent as 0 to an
        // ATA drive, and sanitize_Limit_Seconds would then allow time for just one.
        passes = options.overwriteOptions.passCount;
        break;
    }
    // The first switch already refused unknown kinds. A new erase kind has to be added to both
    // switches, or it would be rejected only after the file systems have gone off line.
    default:
        return STATUS_BAD_PARAMETER;
    }
    // Without waiting, SUCCESS means that the drive accepted the command, not that the erase is
    // finished. The partition table refresh belongs to poll_Sanitize, so it is not done on that
    // path.
    if (options.waitForCompletion && status == STATUS_SUCCESS)
    {
        status = poll_Sanitize(device, pollDelay, passes);
    }
    return status;
}
