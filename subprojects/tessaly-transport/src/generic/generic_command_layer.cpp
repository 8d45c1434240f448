// The generic command layer: the ATA, SCSI or NVMe form of an operation.
#include "generic_command_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ata_chs.h"
#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_identify.h"
#include "ata_legacy_cmds.h"
#include "ata_log_sct.h"
#include "ata_rw_cmds.h"
#include "ata_sanitize_zone_cmds.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "nvme_cmds.h"
#include "nvme_status_text.h"
#include "os_partitions.h"
#include "scsi_cmds.h"
#include "scsi_discovery.h"
#include "scsi_returned_data.h"
#include "scsi_vpd_pages.h"

namespace
{
// SANITIZE STATUS EXT count bit 0: leave the failure mode of a failed sanitize.
constexpr uint8_t SANITIZE_STATUS_CLEAR_FAILURE_MODE = 0x01;
// Goes only with the SCSI send form in security_Transfer; the receive call and the ATA and NVMe
// forms are given no timeout by this layer.
constexpr uint32_t SECURITY_OUT_TIMEOUT_SECONDS = 15;
// Serves both as the size of the buffer and as the length asked of the drive, so one value has to
// cover the two.
constexpr uint32_t EXTENDED_INQUIRY_LENGTH = 64;

// Reads the IDENTIFY data already held in the device structure, so no command goes to the drive.
// The word is handed back unchecked: a caller has to test its validity before trusting a bit, as
// identify_Bit does.
uint16_t identify_Word(const tDevice* device, size_t word)
{
    return get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, word);
}

// An invalid word counts as a clear bit, so a feature the drive does not properly report is taken
// as absent. bitNumber runs from 0 to 15.
bool identify_Bit(const tDevice* device, size_t word, unsigned bitNumber)
{
    const uint16_t value = identify_Word(device, word);
    return is_ATA_Identify_Word_Valid(value) && ((value >> bitNumber) & 1) != 0;
}

// Shared ending for drive types without a sanitize form. The result is STATUS_UNKNOWN rather than
// STATUS_NOT_SUPPORTED, which callers have to tell apart. The erase calls stay quiet below
// verbosity 1, while overwrite and exit failure mode pass alwaysSay and print regardless.
[[nodiscard]] opStatus unsupported_Sanitize_Drive(const tDevice* device, bool alwaysSay)
{
    if (alwaysSay || device->verbosityLevel >= 1)
    {
        printf("Current device type not supported yet\n");
    }
    return STATUS_UNKNOWN;
}

// The first four bytes of a pattern as a little-endian word; 0 without a pattern.
uint32_t pattern_Word(const uint8_t* pattern, uint32_t patternLength)
{
    // A pattern shorter than four bytes is treated like no pattern at all; it is not padded.
    if (pattern == nullptr || patternLength < 4)
    {
        return 0;
    }
    // Bytes 11h 22h 33h 44h give 44332211h, and bytes after the fourth are ignored. The casts come
    // before the shifts because a uint8_t would otherwise be promoted to a signed int, and a top
    // byte of 80h or more would be shifted into its sign bit.
    return static_cast<uint32_t>(pattern[0]) | static_cast<uint32_t>(pattern[1]) << 8 |
           static_cast<uint32_t>(pattern[2]) << 16 | static_cast<uint32_t>(pattern[3]) << 24;
}

// Byte 6 of the Extended INQUIRY Data page, or -1 when the page or the byte cannot be read.
int extended_Inquiry_Byte_6(tDevice* device)
{
    // The page buffer lives until the return, so the view may point into it while byte 6 is read.
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(EXTENDED_INQUIRY_LENGTH, device->os_info.minimumAlignment);
    scsiPageView view{};
    // The order of the tests matters: the buffer has to exist before the read, and the view is
    // used only after a successful read. The last test covers a drive that answers with fewer
    // bytes than were asked for.
    if (!page || scsi_Read_Vpd_Page(device, page.get(), EXTENDED_INQUIRY_LENGTH, 0x86, &view) != STATUS_SUCCESS ||
        !scsi_Field_Returned(view.page, 6, 1))
    {
        return -1;
    }
    // Widened to int, so a byte of FFh comes back as 255 and stays distinct from the -1 of a
    // failure.
    return view.page[6];
}

// The legacy WRITE SAME of ATA-1 and ATA-2: a drive of one of those
// versions (word 80 bit 1 or 2) that has no DMA modes of word 53's kind and
// tells so in word 69 bit 11.
bool legacy_Write_Same_Supported(const tDevice* device)
{
    // An invalid word 53 counts as having no such modes, so it does not rule out the legacy
    // command by itself; words 80 and 69 still have to speak for it.
    const uint16_t word53 = identify_Word(device, 53);
    const bool word53Modes = is_ATA_Identify_Word_Valid(word53) && (word53 & 0x0002) != 0;
    return (identify_Bit(device, 80, 1) || identify_Bit(device, 80, 2)) && !word53Modes &&
           identify_Bit(device, 69, 11);
}

// Whole drive (from 0 to the last LBA): subcommand DDh; otherwise at most 254
// blocks from startLBA with 22h. The pattern is one logical block.
[[nodiscard]] opStatus legacy_Write_Same(tDevice* device, uint64_t startLBA, uint64_t numberOfLogicalBlocks,
                                         uint8_t* pattern, uint32_t blockSize)
{
    constexpr uint64_t MOST_BLOCKS = 254;
    // deviceMaxLBA is the last address, not the count, hence the + 1: with a last LBA of 999, a
    // start of 0 and 1000 blocks is the whole drive, while 999 blocks is a range and is too long
    // for one.
    const bool wholeDrive = startLBA == 0 && numberOfLogicalBlocks == device->drive_info.deviceMaxLBA + 1;
    if (!wholeDrive && numberOfLogicalBlocks == 0)
    {
        return STATUS_BAD_PARAMETER;   // the 8-bit count of 0 would write 256 blocks
    }
    // The end of the range may equal 2^28, because the last block written is one below it. A start
    // of 268435202 with 254 blocks ends exactly at 268435456 and passes; a start one higher is
    // refused, as the command has a 28-bit address.
    if (!wholeDrive && (numberOfLogicalBlocks > MOST_BLOCKS || startLBA + numberOfLogicalBlocks > (1ULL << 28)))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint8_t subcommand = wholeDrive ? LEGACY_WRITE_SAME_ALL : LEGACY_WRITE_SAME_RANGE;
    // The whole-drive subcommand takes its extent from the drive, so its count is 0. In the range
    // form the checks above have limited the count to 1-254, so the cast loses nothing.
    const uint8_t count = wholeDrive ? 0 : static_cast<uint8_t>(numberOfLogicalBlocks);
    // Declared outside the branch that fills it, so that a zero block made there still exists when
    // the command is sent at the end.
    tAlignedBuffer zeroBlock;
    uint8_t* block = pattern;
    if (block == nullptr)
    {
        zeroBlock = make_Zeroed_Aligned_Buffer(blockSize, device->os_info.minimumAlignment);
        if (!zeroBlock)
        {
            return STATUS_MEMORY_FAILURE;
        }
        block = zeroBlock.get();
    }
    // The cast keeps the full address, since a range that got this far ends within 28 bits.
    const uint32_t lba = wholeDrive ? 0 : static_cast<uint32_t>(startLBA);
    // Such a drive takes no LBA, so the start is translated to cylinder, head and sector first. An
    // address that has no such form ends as not supported, before anything is written.
    if (device->drive_info.ata_Options.chsModeOnly)
    {
        uint16_t cylinder = 0;
        uint8_t head = 0;
        uint8_t sector = 0;
        if (convert_LBA_To_CHS(device, lba, &cylinder, &head, &sector) != STATUS_SUCCESS)
        {
            return STATUS_NOT_SUPPORTED;
        }
        return ata_Legacy_Write_Same_CHS(device, subcommand, count, cylinder, head, sector, block, blockSize);
    }
    return ata_Legacy_Write_Same(device, subcommand, count, lba, block, blockSize);
}

// With 4096-byte physical and 512-byte logical blocks the result is 8; with equal sizes it is 1. A
// logical size of 0 gives 1 instead of a division by zero. The result can be 0 when the physical
// size is the smaller one, which is why the caller tests for 2 or more.
uint32_t logical_Blocks_Per_Physical(const tDevice* device)
{
    const uint32_t logical = device->drive_info.deviceBlockSize;
    return logical != 0 ? device->drive_info.devicePhysicalBlockSize / logical : 1;
}
} // namespace

// ---------------------------------------------------------------------------
// Sanitize
// ---------------------------------------------------------------------------
namespace
{
// Block or crypto erase: the SCSI and NVMe forms with the same bits.
[[nodiscard]] opStatus sanitize_Erase(tDevice* device, bool crypto, bool exitFailureMode, bool zoneNoReset)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        return crypto ? scsi_Sanitize_Crypto_Erase(device, exitFailureMode, true, zoneNoReset)
                      : scsi_Sanitize_Block_Erase(device, exitFailureMode, true, zoneNoReset);
    case ATA_DRIVE:
        return crypto ? ata_Sanitize_Crypto_Scramble(device, exitFailureMode, zoneNoReset)
                      : ata_Sanitize_Block_Erase(device, exitFailureMode, zoneNoReset);
    case NVME_DRIVE:
        // The NVMe call takes zoneNoReset before exitFailureMode, the other way round from the
        // SCSI and ATA erase calls. Both are bool, so a swapped pair would compile without a word.
        // The overwrite fields stay false and 0 for an erase.
        return nvme_Sanitize(device, zoneNoReset, false, 0, exitFailureMode,
                             crypto ? NVME_SANITIZE_CRYPTO_ERASE : NVME_SANITIZE_BLOCK_ERASE, 0);
    default:
        return unsupported_Sanitize_Drive(device, false);
    }
}
} // namespace

[[nodiscard]] opStatus send_Sanitize_Block_Erase(tDevice* device, bool exitFailureMode, bool zoneNoReset)
{
    return sanitize_Erase(device, false, exitFailureMode, zoneNoReset);
}

[[nodiscard]] opStatus send_Sanitize_Crypto_Erase(tDevice* device, bool exitFailureMode, bool zoneNoReset)
{
    return sanitize_Erase(device, true, exitFailureMode, zoneNoReset);
}

// The drive types treat the pass count differently. SCSI gets the low five bits, with 0 turned
// into 31: 16 stays 16, 33 becomes 1, and both 0 and 32 become 31. ATA and NVMe get the caller's
// number unchanged. The pattern goes to SCSI as a buffer, but to ATA and NVMe as the one word that
// pattern_Word builds.
[[nodiscard]]
opStatus send_Sanitize_Overwrite_Erase(tDevice* device, bool exitFailureMode, bool invertBetweenPasses,
                                       uint8_t numberOfPasses, uint8_t* pattern, uint32_t patternLength,
                                       bool zoneNoReset)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
    {
        // SCSI counts passes in five bits (1-31): sixteen is sent as 16, not
        // taken for the ATA form in which 0 stands for sixteen.
        const uint8_t passes = (numberOfPasses & 0x1F) != 0 ? static_cast<uint8_t>(numberOfPasses & 0x1F) : 31;
        // Owns the substitute pattern until the command has returned; sent only borrows it, or the
        // caller's buffer.
        tAlignedBuffer zeroPattern;
        const uint8_t* sent = pattern;
        if (sent == nullptr)
        {
            zeroPattern = make_Zeroed_Aligned_Buffer(4, device->os_info.minimumAlignment);
            if (!zeroPattern)
            {
                return STATUS_MEMORY_FAILURE;
            }
            sent = zeroPattern.get();
        }
        // The length is capped before it is narrowed to 16 bits: a plain cast would turn 65536
        // into 0, while the cap sends 65535. Note that zoneNoReset comes earlier here than in the
        // SCSI erase calls.
        return scsi_Sanitize_Overwrite(device, exitFailureMode, zoneNoReset, true, invertBetweenPasses, 0, passes,
                                       sent, static_cast<uint16_t>(std::min<uint32_t>(patternLength, UINT16_MAX)));
    }
    case ATA_DRIVE:
        // Only the first four bytes of the pattern reach the drive, and a missing or shorter
        // pattern is sent as 0.
        return ata_Sanitize_Overwrite_Erase(device, exitFailureMode, invertBetweenPasses, numberOfPasses,
                                            pattern_Word(pattern, patternLength), zoneNoReset,
                                            device->drive_info.ata_Options.definitiveEndingPatternSupported);
    case NVME_DRIVE:
        return nvme_Sanitize(device, zoneNoReset, invertBetweenPasses, numberOfPasses, exitFailureMode,
                             NVME_SANITIZE_OVERWRITE, pattern_Word(pattern, patternLength));
    default:
        return unsupported_Sanitize_Drive(device, true);
    }
}

[[nodiscard]] opStatus send_Sanitize_Exit_Failure_Mode(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        return scsi_Sanitize_Exit_Failure_Mode(device);
    case ATA_DRIVE:
        // ATA has no separate command for this: the sanitize status request clears the failure
        // mode when this count bit is set.
        return ata_Sanitize_Status(device, SANITIZE_STATUS_CLEAR_FAILURE_MODE);
    case NVME_DRIVE:
        // Leaving failure mode is a sanitize action of its own in NVMe, so the erase and overwrite
        // arguments are all false or 0.
        return nvme_Sanitize(device, false, false, 0, false, NVME_SANITIZE_EXIT_FAILURE_MODE, 0);
    default:
        return unsupported_Sanitize_Drive(device, true);
    }
}

// ---------------------------------------------------------------------------
// Spin down
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus spin_down_drive(tDevice* device, bool sleepState)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        // Power conditions are used from this version on. An older drive can only be stopped, so
        // it falls through to the plain form below, which has no counterpart to sleep.
        if (device->drive_info.scsiVersion >= 3)
        {
            constexpr uint8_t POWER_CONDITION_STANDBY = 3;
            constexpr uint8_t POWER_CONDITION_SLEEP = 5;
            return scsi_Start_Stop_Unit(device, false, 0, sleepState ? POWER_CONDITION_SLEEP : POWER_CONDITION_STANDBY,
                                        false, false, false);
        }
        if (sleepState)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // With a power condition of 0 the start bit decides, and it is false here, so the unit is
        // stopped.
        return scsi_Start_Stop_Unit(device, false, 0, 0, false, false, false);
    case ATA_DRIVE:
        // The two states differ in how the drive comes back: from standby the next media access
        // spins it up, while a sleeping ATA drive needs a reset before it takes commands again.
        return sleepState ? ata_Sleep(device) : ata_Standby_Immediate(device);
    case NVME_DRIVE:
    {
        // NVMe power states offer no match for the ATA sleep command, so the request is refused
        // rather than answered with a lighter state.
        if (sleepState)
        {
            return STATUS_NOT_SUPPORTED;
        }
        nvmeFeaturesCmdOpt options{};
        options.fid = 0x02;   // power management
        // npss is a zero-based count, so it is also the number of the last power state, the one
        // with the lowest power: a value of 4 means states 0 to 4 and selects state 4.
        options.featSetGetValue = device->drive_info.IdentifyData.nvme.ctrl.npss;
        return nvme_Set_Features(device, &options);
    }
    default:
        if (device->verbosityLevel >= 1)
        {
            printf("Spin down drive is not supported on this drive type at this time\n");
        }
        return STATUS_NOT_SUPPORTED;
    }
}

// ---------------------------------------------------------------------------
// Firmware download and activation
// ---------------------------------------------------------------------------
namespace
{
// NVMe firmware commit, and the controller reset the commit may ask for.
[[nodiscard]]
opStatus nvme_Activate(tDevice* device, uint8_t slot, bool existingImage, uint32_t timeoutSeconds,
                       bool useCommitAction, uint8_t commitAction, bool disableReset)
{
    // Values of the commit action field. The first two wait for a reset, replacing the slot's
    // image or using the one already there; the third takes effect without one, if the controller
    // can do that.
    constexpr uint8_t REPLACE_AT_RESET = 1;
    constexpr uint8_t ACTIVATE_AT_RESET = 2;
    constexpr uint8_t REPLACE_AND_ACTIVATE_NOW = 3;
    // Bit 4 of frmw tells that the controller can activate firmware without a reset.
    const bool withoutReset = (device->drive_info.IdentifyData.nvme.ctrl.frmw & 0x10) != 0;
    uint8_t action = commitAction;
    if (!useCommitAction)
    {
        // Used when the caller leaves the choice to this layer. A controller that can activate at
        // once gets 3. Otherwise an image already in the slot gets 2 and a freshly downloaded one
        // gets 1.
        action = withoutReset ? REPLACE_AND_ACTIVATE_NOW : (existingImage ? ACTIVATE_AT_RESET : REPLACE_AT_RESET);
    }
    // Takes the status apart from the device's last NVMe result, so it has to run straight after
    // the commit it is about: another command in between, a reset included, could replace that
    // result.
    const auto split = [&](uint8_t* statusCodeType, uint8_t* statusCode) {
        bool doNotRetry = false;
        bool more = false;
        get_NVMe_Status_Fields(device->drive_info.lastNVMeResult.status, &doNotRetry, &more, statusCodeType,
                               statusCode);
    };
    const opStatus commitStatus = nvme_Firmware_Commit(device, action, slot, timeoutSeconds);
    uint8_t statusCodeType = 0;
    uint8_t statusCode = 0;
    split(&statusCodeType, &statusCode);
    // Worked out from the first commit alone. It is true just for a successful commit whose action
    // waits for a reset, with resets not disabled.
    const bool resetAllowed = commitStatus == STATUS_SUCCESS &&
                              (action == REPLACE_AT_RESET || action == ACTIVATE_AT_RESET) && !disableReset;
    constexpr uint8_t CONVENTIONAL_RESET_REQUIRED = 0x0B;
    constexpr uint8_t SUBSYSTEM_RESET_REQUIRED = 0x10;
    constexpr uint8_t CONTROLLER_RESET_REQUIRED = 0x11;
    constexpr uint8_t MAXIMUM_TIME_VIOLATION = 0x12;
    // A reset the commit asked for: with resets disabled, a power cycle is needed instead.
    const auto reset_Then = [&](uint8_t code, opStatus status, bool activateNow) -> opStatus {
        // No reset is sent in this branch. After action 3 the commit's own status is handed back;
        // after an action that waits for a reset the caller is told that a power cycle is still
        // needed.
        if (disableReset)
        {
            return activateNow ? status : STATUS_POWER_CYCLE_REQUIRED;
        }
        // A subsystem reset is used just for the status that asks for it; the conventional and
        // controller reset statuses both end in the ordinary reset.
        if (code == SUBSYSTEM_RESET_REQUIRED)
        {
            // The activation is what was asked; a reset that fails leaves it to the next power cycle.
            (void)nvme_Subsystem_Reset(device);
        }
        else
        {
            (void)nvme_Reset(device);
        }
        return status;
    };
    // The codes compared below have these meanings only within the command specific type. The same
    // numbers under another type are different statuses, so the type has to be tested first.
    if (statusCodeType == NVME_SCT_COMMAND_SPECIFIC_STATUS)
    {
        if (statusCode == CONVENTIONAL_RESET_REQUIRED || statusCode == CONTROLLER_RESET_REQUIRED ||
            statusCode == SUBSYSTEM_RESET_REQUIRED)
        {
            // These statuses are examined before the plain success and failure tests below,
            // because they mean that the image was taken and a reset is what is left to do.
            return reset_Then(statusCode, commitStatus, action == REPLACE_AND_ACTIVATE_NOW);
        }
        // The controller could not activate at once within its time limit, so the commit is
        // repeated with an action that waits for a reset. This happens only when this layer chose
        // the action; an action named by the caller is never replaced by another.
        if (statusCode == MAXIMUM_TIME_VIOLATION && !useCommitAction)
        {
            const uint8_t retryAction = existingImage ? ACTIVATE_AT_RESET : REPLACE_AT_RESET;
            const opStatus retryStatus = nvme_Firmware_Commit(device, retryAction, slot, timeoutSeconds);
            uint8_t retryType = 0;
            uint8_t retryCode = 0;
            // Splits the status again, because the second commit has put its own result in place
            // of the first.
            split(&retryType, &retryCode);
            if (retryType == NVME_SCT_COMMAND_SPECIFIC_STATUS &&
                (retryCode == CONVENTIONAL_RESET_REQUIRED || retryCode == CONTROLLER_RESET_REQUIRED ||
                 retryCode == SUBSYSTEM_RESET_REQUIRED))
            {
                // activateNow is false because the repeated action is one that waits for a reset:
                // with resets disabled, the answer is therefore that a power cycle is needed.
                return reset_Then(retryCode, retryStatus, false);
            }
            if (retryStatus != STATUS_SUCCESS)
            {
                return retryStatus;   // a failed commit is a failure, not a pending activation
            }
            if (resetAllowed && !disableReset)
            {
                (void)nvme_Reset(device);  // the commit succeeded; the reset only hurries the activation
                return retryStatus;
            }
            return STATUS_POWER_CYCLE_REQUIRED;
        }
    }
    // Reached when the commit's status did not name a kind of reset. The action still waits for
    // one, so an ordinary reset is sent.
    if (resetAllowed)
    {
        (void)nvme_Reset(device);  // the commit's status is the answer; the reset only hurries the activation
        return commitStatus;
    }
    if (commitStatus != STATUS_SUCCESS)
    {
        return commitStatus;   // a failed commit is a failure, not a pending activation
    }
    // At this point the commit succeeded and no reset was sent. Action 3 is already in effect, so
    // success is the full answer. Action 1 with resets disabled, for example, ends as
    // STATUS_POWER_CYCLE_REQUIRED.
    return action == REPLACE_AND_ACTIVATE_NOW ? commitStatus : STATUS_POWER_CYCLE_REQUIRED;
}
} // namespace

[[nodiscard]]
opStatus send_Firmware_Download_Command(tDevice* device, int type, uint32_t offset, uint32_t transferLength,
                                        uint8_t* data, uint8_t slot, bool existingImage, bool firstSegment,
                                        bool lastSegment, uint32_t timeoutSeconds, bool useCommitAction,
                                        uint8_t commitAction, bool disableReset)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // One call covers three quite different schemes: SCSI and ATA look up a mode by type and send
    // data and activation through one command, while NVMe splits them into an image download and a
    // commit. The commit action, existingImage and disableReset matter to NVMe activation alone.
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
    {
        // The type is the index, so the order of the entries has to follow the numeric values of
        // the FWDL_COMMAND types. The range test before the lookup relies on the last named type
        // being the last entry; a new type needs a change to both.
        constexpr uint8_t WRITE_BUFFER_MODES[] = {0x0F, 0x05, 0x04, 0x07, 0x0E, 0x0D};
        if (type < 0 || type > FWDL_COMMAND_DEFERRED_SELECT_ACTIVATE)
        {
            return STATUS_BAD_PARAMETER;
        }
        return scsi_Write_Buffer(device, WRITE_BUFFER_MODES[type], 0, slot, offset, transferLength, data,
                                 firstSegment, lastSegment, timeoutSeconds);
    }
    case ATA_DRIVE:
    {
        // Indexed by type like the SCSI table but one entry shorter, so the upper limit of the
        // test is a different type.
        constexpr uint8_t SUBCOMMANDS[] = {0x0F, 0x07, 0x01, 0x03, 0x0E};
        if (type < 0 || type > FWDL_COMMAND_DEFERRED)
        {
            return STATUS_BAD_PARAMETER;   // no ATA form of deferred download with activation events
        }
        // The command counts in 512-byte blocks, so transfer length and offset have to be
        // multiples of 512: 65536 bytes at offset 131072 become 128 blocks at block 256. The
        // length in bytes goes along as the size of the data buffer.
        return send_ATA_Download_Microcode_Cmd(device, SUBCOMMANDS[type], static_cast<uint16_t>(transferLength / 512),
                                               static_cast<uint16_t>(offset / 512), data, transferLength,
                                               firstSegment, lastSegment, timeoutSeconds);
    }
    case NVME_DRIVE:
        if (type == FWDL_COMMAND_ACTIVATE)
        {
            return nvme_Activate(device, slot, existingImage, timeoutSeconds, useCommitAction, commitAction,
                                 disableReset);
        }
        // The image is only transferred here; it takes effect through a later activation, which is
        // where the slot is used.
        if (type == FWDL_COMMAND_DEFERRED)
        {
            return nvme_Firmware_Image_Dl(device, offset, transferLength, data, firstSegment, lastSegment,
                                          timeoutSeconds);
        }
        // The types that download and activate in one command have no single NVMe counterpart, so
        // the caller has to send a deferred download and then an activation.
        return STATUS_NOT_SUPPORTED;
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

[[nodiscard]]
opStatus send_Firmware_Activate_Command(tDevice* device, uint8_t slot, bool existingImage, uint32_t timeoutSeconds,
                                        bool useCommitAction, uint8_t commitAction, bool disableReset)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        // The same mode as the first entry of the download table, with no data: offset and length
        // are 0 and the buffer is null.
        return scsi_Write_Buffer(device, 0x0F, 0, slot, 0, 0, nullptr, false, false, timeoutSeconds);
    case ATA_DRIVE:
        return send_ATA_Download_Microcode_Cmd(device, ATA_DL_MICROCODE_ACTIVATE, 0, 0, nullptr, 0, false, false,
                                               timeoutSeconds);
    case NVME_DRIVE:
        // The same helper as for the activation type of the download call, so both ways in give
        // the same resets and results.
        return nvme_Activate(device, slot, existingImage, timeoutSeconds, useCommitAction, commitAction,
                             disableReset);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// ---------------------------------------------------------------------------
// Security protocols
// ---------------------------------------------------------------------------
namespace
{
// SCSI: INC_512 for whole 512-byte blocks, except behind the NVMe translation
// without the quirk that allows it.
bool security_In_512_Blocks(const tDevice* device, uint32_t dataSize)
{
    // A size of 0 is not counted as whole blocks, although it divides evenly; it goes out as a
    // plain length of 0.
    const bool blocks = dataSize >= 512 && dataSize % 512 == 0;
    // Only the first four characters are compared, so whatever pads or follows them in the vendor
    // field does not matter.
    const bool translated = strncmp(device->drive_info.T10_vendor_ident, "NVMe", 4) == 0;
    return blocks && (!translated || device->drive_info.passThroughHackSet.SECPROTI512);
}

[[nodiscard]]
opStatus ata_Security(tDevice* device, bool receive, uint8_t securityProtocol, uint16_t protocolSpecific,
                      uint8_t* data, uint32_t dataSize)
{
    // A transfer without data is a command of its own in ATA, and the direction is passed along as
    // an argument.
    if (dataSize == 0)
    {
        return ata_Trusted_Non_Data(device, securityProtocol, receive, protocolSpecific);
    }
    // Keeps the choice of direction in one place for both ways below, the caller's own buffer and
    // the bounce buffer.
    const auto send = [&](uint8_t* buffer, uint32_t size) {
        return receive ? send_ATA_Trusted_Receive_Cmd(device, securityProtocol, protocolSpecific, buffer, size)
                       : send_ATA_Trusted_Send_Cmd(device, securityProtocol, protocolSpecific, buffer, size);
    };
    if (dataSize % 512 == 0)
    {
        return send(data, dataSize);
    }
    // Trusted commands move whole 512-byte blocks: bounce through a rounded-up buffer.
    const uint32_t rounded = (dataSize + 511) / 512 * 512;
    // A request of 700 bytes gets a buffer of 1024. It starts out zeroed, so on a send the 324
    // bytes after the caller's data go out as zeros rather than as leftover memory.
    tAlignedBuffer bounce = make_Zeroed_Aligned_Buffer(rounded, device->os_info.minimumAlignment);
    if (!bounce)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (!receive && data != nullptr)
    {
        memcpy(bounce.get(), data, dataSize);
    }
    const opStatus status = send(bounce.get(), rounded);
    // Copies back just the size the caller asked for, since the rounded block would run past the
    // end of its buffer. This is done whatever the status, so the caller's buffer is overwritten
    // after a failure too.
    if (receive && data != nullptr)
    {
        memcpy(data, bounce.get(), dataSize);
    }
    return status;
}

// One security protocol transfer, in the form the drive's command set takes.
[[nodiscard]]
opStatus security_Transfer(tDevice* device, bool receive, uint8_t securityProtocol, uint16_t protocolSpecific,
                           uint8_t* data, uint32_t dataSize)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
    {
        // The flag and the length have to agree on the unit: 1024 bytes go out as length 2 with
        // the flag set, 700 bytes as length 700 with it clear. A changed flag without the matching
        // length would ask for 512 times too much or too little.
        const bool inc512 = security_In_512_Blocks(device, dataSize);
        const uint32_t length = inc512 ? dataSize / 512 : dataSize;
        return receive ? scsi_Security_Protocol_In(device, securityProtocol, protocolSpecific, inc512, length, data)
                       : scsi_Security_Protocol_Out(device, securityProtocol, protocolSpecific, inc512, length, data,
                                                    SECURITY_OUT_TIMEOUT_SECONDS);
    }
    case ATA_DRIVE:
        // The caller's byte size is passed on as it is, because ata_Security does its own rounding
        // to blocks.
        return ata_Security(device, receive, securityProtocol, protocolSpecific, data, dataSize);
    case NVME_DRIVE:
        return receive ? nvme_Security_Receive(device, securityProtocol, protocolSpecific, 0, data, dataSize)
                       : nvme_Security_Send(device, securityProtocol, protocolSpecific, 0, data, dataSize);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}
} // namespace

[[nodiscard]]
opStatus security_Send(tDevice* device, uint8_t securityProtocol, uint16_t protocolSpecific, uint8_t* data,
                       uint32_t dataSize)
{
    return security_Transfer(device, false, securityProtocol, protocolSpecific, data, dataSize);
}

[[nodiscard]]
opStatus security_Receive(tDevice* device, uint8_t securityProtocol, uint16_t protocolSpecific, uint8_t* data,
                          uint32_t dataSize)
{
    return security_Transfer(device, true, securityProtocol, protocolSpecific, data, dataSize);
}

// ---------------------------------------------------------------------------
// Write same and uncorrectable sectors
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus write_Same(tDevice* device, uint64_t startLBA, uint64_t numberOfLogicalBlocks, uint8_t* pattern)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Runs before the choice of command, so none of the forms is sent to a drive whose end is not
    // known.
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;   // a count of 0 would run to an end no one knows
    }
    const uint32_t blockSize = logical_Block_Size(device);
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        // Word 206 bit 2 reports SCT Write Same. It is tried before the legacy command, which is
        // limited to 254 blocks unless the whole drive is written.
        if (identify_Bit(device, 206, 2))
        {
            if (pattern != nullptr)
            {
                return send_ATA_SCT_Write_Same(device, 2, startLBA, numberOfLogicalBlocks, pattern, 1);
            }
            // The caller's pattern goes with function 2 and a length of 1, the zero pattern with
            // function 1 and its size of 4 bytes. Function and length belong together and have to
            // be changed together.
            uint8_t zeroPattern[4] = {};
            return send_ATA_SCT_Write_Same(device, 1, startLBA, numberOfLogicalBlocks, zeroPattern,
                                           sizeof(zeroPattern));
        }
        if (legacy_Write_Same_Supported(device))
        {
            return legacy_Write_Same(device, startLBA, numberOfLogicalBlocks, pattern, blockSize);
        }
        return STATUS_NOT_SUPPORTED;
    case SCSI_DRIVE:
    {
        // Holds the zero block beyond the lambda that makes it, so the pointer the lambda returns
        // stays valid until the command is done.
        tAlignedBuffer zeroBlock;
        uint8_t* block = pattern;
        // Called only on the way to the 10-byte form, so no memory is taken for requests that are
        // refused or that go out in the 16-byte form.
        const auto zeroed_Block = [&]() -> uint8_t* {
            zeroBlock = make_Zeroed_Aligned_Buffer(blockSize, device->os_info.minimumAlignment);
            return zeroBlock.get();
        };
        // Either a drive with addresses past 32 bits or a count past 16 bits asks for the 16-byte
        // form: 65535 blocks on a small drive still fit the 10-byte one, 65536 do not.
        const bool large = device->drive_info.deviceMaxLBA > UINT32_MAX || numberOfLogicalBlocks > UINT16_MAX;
        if (device->drive_info.scsiVersion < 4 || !large)
        {
            // Only a drive below version 4 can get here with such a count; for a newer one it
            // would have made the request large.
            if (numberOfLogicalBlocks > UINT16_MAX)
            {
                return STATUS_NOT_SUPPORTED;
            }
            if (startLBA > UINT32_MAX)
            {
                return STATUS_BAD_PARAMETER;   // the 10-byte form would write at a cut-down LBA
            }
            // The assignment inside the test is intended: the zero block is made only when the
            // caller gave no pattern, and a null result means that the memory could not be had.
            if (block == nullptr && (block = zeroed_Block()) == nullptr)
            {
                return STATUS_MEMORY_FAILURE;
            }
            return scsi_Write_Same_10(device, 0, false, false, static_cast<uint32_t>(startLBA), 0,
                                      static_cast<uint16_t>(numberOfLogicalBlocks), block, blockSize);
        }
        // The 16-byte form has a 64-bit address but a 32-bit count, so a longer range has to be
        // split by the caller.
        if (numberOfLogicalBlocks > UINT32_MAX)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // Without a pattern the flag is set and no data goes along, so no zero block is needed
        // here as it is in the 10-byte form. Flag, pointer and length all follow from the same
        // test and have to stay in step.
        return scsi_Write_Same_16(device, 0, false, false, pattern == nullptr, startLBA, 0,
                                  static_cast<uint32_t>(numberOfLogicalBlocks), pattern,
                                  pattern != nullptr ? blockSize : 0);
    }
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

namespace
{
// A bit of byte 6 of the Extended INQUIRY Data page; false when the page cannot be read.
bool extended_Inquiry_Bit(tDevice* device, uint8_t mask)
{
    // The sign has to be tested before the mask: -1 has all its bits set, so an unreadable page
    // would otherwise look like support for whichever bit is asked about.
    const int byte6 = extended_Inquiry_Byte_6(device);
    return byte6 >= 0 && (byte6 & mask) != 0;
}

// WRITE LONG with WR_UNCOR, the 16-byte form past 32-bit LBAs.
[[nodiscard]]
opStatus scsi_Write_Uncorrectable(tDevice* device, bool correctionDisabled, bool physicalBlock, uint64_t lba)
{
    // The size of the drive decides, not the LBA: LBA 100 of a drive with addresses past 32 bits
    // also goes out in the 16-byte form.
    if (device->drive_info.deviceMaxLBA > UINT32_MAX)
    {
        return scsi_Write_Long_16(device, correctionDisabled, true, physicalBlock, lba, 0, nullptr);
    }
    if (lba > UINT32_MAX)
    {
        return STATUS_BAD_PARAMETER;   // past the drive, and past what the 10-byte form holds
    }
    // Marking a block carries no data, hence the length of 0 and the null buffer. The cast is
    // covered by the range test above.
    return scsi_Write_Long_10(device, correctionDisabled, true, physicalBlock, static_cast<uint32_t>(lba), 0,
                              nullptr);
}
} // namespace

bool is_Pseudo_Uncorrectable_Write_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    // The SCSI answer costs an inquiry at each call, while the ATA one comes from options already
    // held in the device structure.
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        return extended_Inquiry_Bit(device, 0x08);   // WU_SUP
    case ATA_DRIVE:
        return device->drive_info.ata_Options.writeUncorrectableExtSupported;
    default:
        return false;
    }
}

[[nodiscard]] opStatus write_Pseudo_Uncorrectable_LBA(tDevice* device, uint64_t lba)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    // The whole physical sector that holds the LBA, as the drive has it: a
    // partial first or last sector is marked as it is, never with an LBA of
    // its neighbour.
    const bool wholePhysical = logical_Blocks_Per_Physical(device) >= 2;
    // With 4096-byte physical and 512-byte logical blocks the ratio is 8 and the sector is looked
    // up; with equal sizes the request is just the LBA itself with a count of 1.
    const tPhysicalSector sector = wholePhysical ? device_Physical_Sector(device, lba) : tPhysicalSector{lba, 1};
    if (sector.count == 0)
    {
        return STATUS_BAD_PARAMETER;   // no LBA of the drive
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        if (!device->drive_info.ata_Options.writeUncorrectableExtSupported)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // ATA is told the extent as a first LBA and a count, so a partial sector is marked with
        // its real, smaller count.
        return ata_Write_Uncorrectable_Ext(device, ATA_WRITE_UNCORRECTABLE_PSEUDO,
                                           static_cast<uint16_t>(sector.count), sector.firstLBA);
    case SCSI_DRIVE:
        // SCSI gets no count: the physical block flag makes the drive extend the mark from the
        // given LBA to the physical sector around it. Correction stays enabled, which sets this
        // apart from the flagged form.
        return scsi_Write_Uncorrectable(device, false, wholePhysical, sector.firstLBA);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

bool is_Flagged_Uncorrectable_Write_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        return extended_Inquiry_Bit(device, 0x04);   // CRD_SUP
    case ATA_DRIVE:
        return device->drive_info.ata_Options.writeUncorrectableExtSupported;
    case NVME_DRIVE:
        // Bit 1 of oncs reports the optional Write Uncorrectable command. This answer exists just
        // for the flagged kind; the pseudo kind is refused for NVMe.
        return (device->drive_info.IdentifyData.nvme.ctrl.oncs & 0x0002) != 0;
    default:
        return false;
    }
}

// Marks exactly the one logical block asked for, unlike the pseudo form, which widens the request
// to the physical sector.
[[nodiscard]] opStatus write_Flagged_Uncorrectable_LBA(tDevice* device, uint64_t lba)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        if (!device->drive_info.ata_Options.writeUncorrectableExtSupported)
        {
            return STATUS_NOT_SUPPORTED;
        }
        return ata_Write_Uncorrectable_Ext(device, ATA_WRITE_UNCORRECTABLE_FLAGGED, 1, lba);
    case SCSI_DRIVE:
        // Correction disabled is true and the physical block flag is false, the opposite of the
        // pseudo form on a drive with larger physical sectors.
        return scsi_Write_Uncorrectable(device, true, false, lba);
    case NVME_DRIVE:
        return nvme_Write_Uncorrectable(device, lba, 0);   // one block (the count is 0's based)
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// ---------------------------------------------------------------------------
// Zones
// ---------------------------------------------------------------------------
namespace
{
using zoneForm = opStatus (*)(tDevice*, bool, uint64_t, uint16_t);

// Common path of the four zone actions, which differ only in the pair of functions they pass in.
// Both parameters have the same type, so a swapped pair would compile and send SCSI commands to an
// ATA drive. NVMe drives are refused here.
[[nodiscard]] opStatus zone_Action(tDevice* device, zoneForm scsiForm, zoneForm ataForm, bool all, uint64_t zoneID,
                     uint16_t zoneCount)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        return scsiForm(device, all, zoneID, zoneCount);
    case ATA_DRIVE:
        return ataForm(device, all, zoneID, zoneCount);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}
} // namespace

[[nodiscard]] opStatus close_Zone(tDevice* device, bool closeAll, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, scsi_Close_Zone, ata_Close_Zone_Ext, closeAll, zoneID, zoneCount);
}

[[nodiscard]] opStatus finish_Zone(tDevice* device, bool finishAll, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, scsi_Finish_Zone, ata_Finish_Zone_Ext, finishAll, zoneID, zoneCount);
}

[[nodiscard]] opStatus open_Zone(tDevice* device, bool openAll, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, scsi_Open_Zone, ata_Open_Zone_Ext, openAll, zoneID, zoneCount);
}

// Unlike closing, finishing or opening, this gives up the data in the zone: writing starts again
// at its beginning. With resetAll that holds for the whole drive, so the flag deserves care.
[[nodiscard]] opStatus reset_Zone_Write_Pointers(tDevice* device, bool resetAll, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, scsi_Reset_Write_Pointers, ata_Reset_Write_Pointers_Ext, resetAll, zoneID,
                       zoneCount);
}

[[nodiscard]]
opStatus report_Zones(tDevice* device, uint8_t reportingOptions, bool partial, uint64_t zoneLocator,
                      uint8_t* data, uint32_t dataSize)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        return scsi_Report_Zones(device, reportingOptions, partial, dataSize, zoneLocator, data);
    case ATA_DRIVE:
        // The ATA command counts in sectors, so a size with a remainder is refused instead of
        // being rounded, which would leave the buffer and the count at odds. SCSI takes the size
        // in bytes and needs no such test.
        if (dataSize % LEGACY_DRIVE_SEC_SIZE != 0)
        {
            return STATUS_BAD_PARAMETER;
        }
        return ata_Report_Zones_Ext(device, reportingOptions, partial,
                                    static_cast<uint16_t>(dataSize / LEGACY_DRIVE_SEC_SIZE), zoneLocator, data,
                                    dataSize);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// ---------------------------------------------------------------------------
// Cache flush
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus ata_Flush_Cache(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Word 83 bit 13 reports the extended flush. The word is trusted only when its bits 14 and 15
    // carry the valid marking, so a drive that never filled it in gets the plain command.
    const uint16_t word83 = identify_Word(device, 83);
    const bool extended = is_ATA_Identify_Word_Valid_With_Bits_14_And_15(word83) && (word83 & 0x2000) != 0;
    return ata_Flush_Cache_Command(device, extended);
}

[[nodiscard]] opStatus scsi_Flush_Cache(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.deviceMaxLBA > UINT32_MAX)
    {
        // An LBA of 0 with a count of 0 means everything from the first block to the last. Only a
        // refusal as not supported leads on to the 10-byte form; any other failure is returned, so
        // a real flush error is not hidden by a second try.
        const opStatus status = scsi_Synchronize_Cache_16(device, false, 0, 0, 0);
        if (status != STATUS_NOT_SUPPORTED)
        {
            return status;
        }
    }
    // Also serves large drives that lack the 16-byte form: with a count of 0 the range runs to the
    // end of the drive, so no address past 32 bits has to be named.
    return scsi_Synchronize_Cache_10(device, false, 0, 0, 0);
}
