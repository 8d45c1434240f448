// Write same: support and limits, the command, and the SCT status poll.
#include "write_same.h"

#include "ata_identify_view.h"
#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "destructive_command_scope.h"
#include "device_helpers.h"
#include "generic_command_layer.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "time_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// The SCT status is read as one 512-byte block, and the read buffer and the transfer both take
// their size from here.
constexpr uint32_t SCT_STATUS_LENGTH = 512;
constexpr uint16_t SCT_EXTENDED_STATUS_RUNNING = 0xFFFF;
constexpr uint8_t SCT_DEVICE_STATE_BACKGROUND = 5;
constexpr uint32_t BLOCK_LIMITS_LENGTH = 64;
constexpr uint32_t MIB = 1048576;

// Shared by the whole file: writesame() calls it for the repeated block when a drive that is not
// ATA gets no fitting pattern. It is never null, because the setter puts the zeroed allocator back
// in place of a null source.
tWriteSameBlockSource blockSource = make_Zeroed_Aligned_Buffer;

// One reading of the SCT status. The other fields mean something only when status is
// STATUS_SUCCESS; after a failed read they keep their zeros, so callers test status before
// running() or abortedByDrive().
struct sctState
{
    opStatus status = STATUS_FAILURE;
    uint8_t deviceState = 0;
    uint16_t extendedStatus = 0;
    uint16_t actionCode = 0;
    uint64_t currentLBA = 0;
    // Either sign is enough: the extended status FFFFh or the background device state. It does not
    // tell which SCT action is running, so callers compare actionCode as well.
    bool running() const
    {
        return extendedStatus == SCT_EXTENDED_STATUS_RUNNING || deviceState == SCT_DEVICE_STATE_BACKGROUND;
    }
    // Callers ask this only after running() has said no. The two codes are the ones abort_Reason()
    // has words for, so a code added here needs a text there.
    bool abortedByDrive() const { return extendedStatus == 8 || extendedStatus == 18; }
};

// Returns the state by value, so the transfer buffer ends with the call. Allocation, transfer and
// layout failures all come back in status, with the decoded fields left at 0.
sctState read_SCT_Status(tDevice* device)
{
    sctState state;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(SCT_STATUS_LENGTH, device->os_info.minimumAlignment);
    if (!buffer)
    {
        state.status = STATUS_MEMORY_FAILURE;
        return state;
    }
    state.status = send_ATA_SCT_Status(device, buffer.get(), SCT_STATUS_LENGTH);
    // Bytes 0-1 hold the layout number, low byte first: 03h 00h gives 3. It is checked before any
    // field is decoded, since the offsets below hold only for a known layout.
    if (state.status == STATUS_SUCCESS && !sct_Status_Layout_Known(static_cast<uint16_t>(buffer[0] | buffer[1] << 8)))
    {
        state.status = STATUS_FAILURE;   // a status in no defined layout tells nothing of the write
    }
    if (state.status == STATUS_SUCCESS)
    {
        const uint8_t* data = buffer.get();
        state.deviceState = data[10];
        state.extendedStatus = static_cast<uint16_t>(data[14] | (data[15] << 8));
        state.actionCode = static_cast<uint16_t>(data[16] | (data[17] << 8));
        // Bytes 40-47 are the current LBA, least significant byte first: 00h 01h followed by zeros
        // gives 256. The OR relies on currentLBA starting at 0.
        for (size_t byte = 0; byte < 8; ++byte)
        {
            state.currentLBA |= static_cast<uint64_t>(data[40 + byte]) << (8 * byte);
        }
    }
    return state;
}

// Valid only for a code abortedByDrive() accepts: whatever is not 8 is given the security text.
const char* abort_Reason(uint16_t extendedStatus)
{
    return extendedStatus == 8 ? "interupting host command" : "device being security locked";
}

// Seconds between two polls, growing with the size of the range in whole MiB. For example, 2097152
// blocks of 512 bytes are 1024 MiB, which is above 180 and below 10800, so the poll runs every 5
// seconds.
uint32_t poll_Delay(uint64_t blocks, uint32_t blockSize)
{
    const uint64_t mib = blocks * blockSize / MIB;
    if (mib <= 180)
    {
        return 1;
    }
    if (mib < 10800)
    {
        return 5;
    }
    return mib < 108000 ? 30 : 300;
}

// SCSI: the answer from the operation codes, then the Block Limits page.
bool scsi_Write_Same_Supported(tDevice* device, uint64_t numberOfBlocks, uint64_t* maxBlocks)
{
    // The code below acts on two of the answers: 3 counts as supported and -1 as unknown. Any
    // other value counts as not supported.
    const auto supported = [device](uint8_t opcode) {
        scsiOperationCodeInfoRequest request {};
        request.operationCode = opcode;
        return is_SCSI_Operation_Code_Supported(device, &request);
    };
    const uint8_t version = device->drive_info.scsiVersion;
    bool answer = false;
    // The 16-byte command is asked about first; the 10-byte one is queried only when this does not
    // answer 3.
    const int ws16 = supported(0x93);
    if (ws16 == 3)
    {
        answer = true;
        // A null maxBlocks asks for a plain yes or no, so the limits page is not read. Each branch
        // must return on null, because the code after the branches writes through the pointer
        // unconditionally.
        if (maxBlocks == nullptr)
        {
            return true;
        }
        *maxBlocks = UINT32_MAX;
        // At these versions the Block Limits page is not consulted, and UINT32_MAX stays as the
        // limit.
        if (version <= 3)
        {
            return true;
        }
    }
    else if (const int ws10 = supported(0x41); ws10 == 3)
    {
        answer = true;
        if (maxBlocks == nullptr)
        {
            return true;
        }
        *maxBlocks = UINT32_MAX;
        if (version <= 3)
        {
            return true;
        }
    }
    else
    {
        if (maxBlocks != nullptr)
        {
            *maxBlocks = 0;
        }
        // One unknown answer is enough to go on: from version 2 up, write same is then assumed
        // with a limit of UINT16_MAX, the largest count the 10-byte command can carry.
        const bool unknown = ws10 == -1 || ws16 == -1;
        if (unknown)
        {
            if (version <= 1)
            {
                return false;
            }
            if (maxBlocks == nullptr)
            {
                return true;
            }
            *maxBlocks = UINT16_MAX;
            answer = true;
            if (version <= 3)
            {
                return true;
            }
        }
        else if (version <= 3 || maxBlocks == nullptr)
        {
            return false;
        }
    }
    // From here maxBlocks is not null and the version is above 3; the branches above have returned
    // in the other cases.
    tAlignedBuffer limits = make_Zeroed_Aligned_Buffer(BLOCK_LIMITS_LENGTH, device->os_info.minimumAlignment);
    if (!limits)
    {
        fprintf(stderr, "Error allocating memory to check block limits VPD page: %s\n", strerror(ENOMEM));
        return false;
    }
    // The maximum write same length (bytes 36-43) and WSNZ (byte 4 bit 0) of
    // the Block Limits page: a page that is another, too short by its
    // length, or cut before those fields is no limit.
    constexpr size_t MAXIMUM_WRITE_SAME_LENGTH = 36;
    scsiPageView view {};
    // The page length at bytes 2-3 leaves out the 4-byte header, so 60 stands for the full 64
    // bytes. If a check fails, the answer and limit chosen from the operation codes stand.
    if (scsi_Inquiry(device, limits.get(), BLOCK_LIMITS_LENGTH, VPD_PAGE_BLOCK_LIMITS, true, false) != STATUS_SUCCESS ||
        scsi_Vpd_Page_View(scsi_Returned_Data(device, limits.get(), BLOCK_LIMITS_LENGTH), VPD_PAGE_BLOCK_LIMITS,
                           &view) != STATUS_SUCCESS ||
        get_Be(view.page, 2, 2) < 60 || !scsi_Field_Returned(view.page, MAXIMUM_WRITE_SAME_LENGTH, 8))
    {
        return answer;
    }
    const uint64_t maxLength = get_Be(view.page, MAXIMUM_WRITE_SAME_LENGTH, 8);
    const bool wsnz = (view.page[4] & 0x01) != 0;
    *maxBlocks = maxLength;
    // A maximum of 0 reports no limit, so a request above it passes only with WSNZ clear. With a
    // maximum of 4096, a request of 5000 blocks is refused and one of 4096 goes on to the return
    // below.
    if (numberOfBlocks > maxLength)
    {
        return maxLength == 0 && !wsnz;
    }
    return maxLength > UINT32_MAX ? !wsnz : true;
}
} // namespace

// The starting LBA has no influence on the answer. On ATA the count has none either: IDENTIFY word
// 206 bit 2 decides, and the limit is the whole drive, so a last LBA of 999 gives 1000. Where the
// drive is neither ATA nor SCSI, or an ATA drive lacks the bit, the limit is left untouched, so
// callers should initialize it.
bool is_Write_Same_Supported(tDevice* device, uint64_t, uint64_t numberOfBlocks, uint64_t* maxBlocksPerCommand)
{
    if (device == nullptr)
    {
        return false;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        const ataIdentifyView identify = identify_View(device);
        if (identify.valid(206) && identify.bit(206, 2))
        {
            if (maxBlocksPerCommand != nullptr)
            {
                *maxBlocksPerCommand = device->drive_info.deviceMaxLBA + 1;
            }
            return true;
        }
        return false;
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        return scsi_Write_Same_Supported(device, numberOfBlocks, maxBlocksPerCommand);
    }
    return false;
}

// Applies to later writesame() calls until it is set again; null brings back the zeroed allocator.
void set_Write_Same_Block_Source(tWriteSameBlockSource source)
{
    blockSource = source != nullptr ? source : make_Zeroed_Aligned_Buffer;
}

// Checks the range and the support, picks the block to repeat, sends one command and, on ATA only,
// can wait for the drive to finish. A pattern is used only when it is exactly one logical block
// long. Without polling, the result is that of the command alone.
opStatus writesame(tDevice* device, uint64_t startingLBA, uint64_t numberOfBlocks, bool pollForProgress,
                   const uint8_t* pattern, uint32_t patternLength)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;   // "to the end of the drive" names no known LBA
    }
    // The range lies on the drive, and is not empty: a count of 0 goes out
    // only for a range that ends at the known last LBA, never for a request
    // of no blocks.
    const uint64_t endOfDrive = device->drive_info.deviceMaxLBA + 1;
    // The start is tested before the subtraction, which would wrap for a start past the end. With
    // a last LBA of 999, endOfDrive is 1000 and a start of 900 allows at most 100 blocks.
    if (numberOfBlocks == 0 || startingLBA > device->drive_info.deviceMaxLBA ||
        numberOfBlocks > endOfDrive - startingLBA)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint64_t maxBlocks = 0;
    const bool toTheEnd = numberOfBlocks == endOfDrive - startingLBA;
    // A limit of 0 means none was reported, so it is not compared. A range reaching the last LBA
    // is exempt from the comparison too, as SCSI sends it with a count of 0 instead of its length.
    if (!is_Write_Same_Supported(device, startingLBA, numberOfBlocks, &maxBlocks) ||
        (maxBlocks != 0 && maxBlocks < numberOfBlocks && !toTheEnd))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint32_t blockSize = device->drive_info.deviceBlockSize;
    const bool patternFits = pattern != nullptr && patternLength == blockSize;
    const bool ata = device->drive_info.driveType == ATA_DRIVE;
    tAlignedBuffer block;
    uint64_t count = numberOfBlocks;
    if (!ata)
    {
        if (!patternFits)
        {
            block = blockSource(blockSize, device->os_info.minimumAlignment);
            if (!block)
            {
                // Without it the command would go out without the block it repeats.
                fprintf(stderr, "Error allocating logical sector sized buffer for zero pattern\n: %s\n",
                        strerror(ENOMEM));
                return STATUS_MEMORY_FAILURE;
            }
        }
        // Only the count sent changes; numberOfBlocks keeps the real length. ATA drives are given
        // that real length even when the range ends at the last LBA.
        if (toTheEnd)
        {
            count = 0;
        }
    }
    // Declared outside the branch, like block, because sent points into one of them and the memory
    // has to live until write_Same() returns.
    tAlignedBuffer copy;
    // Null at this point for an ATA drive, which gets no block unless the pattern fits.
    uint8_t* sent = block.get();
    if (patternFits)
    {
        // The caller's pattern need not meet the alignment the device asks for, so an aligned copy
        // is sent.
        copy = make_Zeroed_Aligned_Buffer(patternLength, device->os_info.minimumAlignment);
        if (!copy)
        {
            return STATUS_MEMORY_FAILURE;
        }
        std::memcpy(copy.get(), pattern, patternLength);
        sent = copy.get();
    }
    opStatus status = write_Same(device, startingLBA, count, sent);
    if (status != STATUS_SUCCESS || !pollForProgress || !ata)
    {
        return status;
    }
    const uint32_t delay = poll_Delay(numberOfBlocks, blockSize);
    const bool verbose = device->verbosityLevel != 0;
    if (verbose)
    {
        uint16_t days = 0;
        uint8_t hours = 0;
        uint8_t minutes = 0;
        uint8_t seconds = 0;
        // The delay is at most 300 seconds, so minutes and seconds carry all of it; days and hours
        // are received but not printed.
        split_Seconds_Into_Time_Parts(delay, nullptr, &days, &hours, &minutes, &seconds);
        printf("Write same progress will be updated every");
        print_Time_Parts(nullptr, nullptr, nullptr, &minutes, &seconds);
        printf("\n");
    }
    // The longest the drive may legitimately take to write the range: a
    // write same still running after it ends the wait, the drive still busy.
    const PollDeadline deadline(longest_Write_Seconds(device, numberOfBlocks));
    (void)sleep_Seconds(1);
    bool inProgress = true;
    double percent = 0.0;
    while (inProgress)
    {
        const double last = percent;
        // A finished write clears inProgress but leaves percent at its previous value. That is why
        // the closing 100.00% below is chosen by the flag and not by the number.
        status = get_Writesame_Progress(device, &percent, &inProgress, startingLBA, numberOfBlocks);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
        if (verbose)
        {
            if (last > 0.0 && !inProgress)
            {
                printf("\tWrite Same progress: 100.00%%\n");
            }
            else
            {
                printf("\tWrite Same progress: %3.2f%%\n", percent);
            }
        }
        // Tested after the poll, so a write that finished in the last interval is still reported
        // as done.
        if (inProgress && deadline.passed())
        {
            if (verbose)
            {
                printf("\t");
                deadline.print_Still_Busy("write same");
                printf("\n");
            }
            return STATUS_IN_PROGRESS;
        }
        if (inProgress)
        {
            (void)sleep_Seconds(delay);
        }
    }
    return STATUS_SUCCESS;
}

// STATUS_SUCCESS covers both a running write and a finished one; writeSameInProgress tells them
// apart. It is also false when a different SCT action is running. progress is written only while a
// write same runs, so the caller must initialize it.
opStatus get_Writesame_Progress(tDevice* device, double* progress, bool* writeSameInProgress, uint64_t startingLBA,
                                uint64_t range)
{
    if (device == nullptr || progress == nullptr || writeSameInProgress == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *writeSameInProgress = false;
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const sctState state = read_SCT_Status(device);
    if (state.status != STATUS_SUCCESS)
    {
        return state.status;
    }
    if (!state.running())
    {
        return state.abortedByDrive() ? STATUS_ABORTED : STATUS_SUCCESS;
    }
    if (state.actionCode == SCT_ACTION_WRITE_SAME)
    {
        *writeSameInProgress = true;
        // The start and range must be those the write was issued with. A start of 1000, a current
        // LBA of 1500 and a range of 2000 give 25.0; a range of 0 gives the plain block count,
        // 500, instead of a percentage.
        const double done = static_cast<double>(state.currentLBA - startingLBA);
        *progress = range == 0 ? done : done / static_cast<double>(range) * 100.0;
    }
    return STATUS_SUCCESS;
}

// Prints the state for a user and returns it as a status as well: in progress, aborted, not
// supported, or success when no write same is running.
opStatus show_Write_Same_Current_LBA(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const auto notAvailable = []() {
        printf("\tWrite same progress not available on this device\n");
        return STATUS_NOT_SUPPORTED;
    };
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return notAvailable();
    }
    // Neither the start nor the range of the write is known here, so the formula is printed in
    // place of a percentage.
    const auto printRunning = [](uint64_t lba) {
        printf("\tA Write same is currently processing LBA %llu\n", static_cast<unsigned long long>(lba));
        printf("\tTo calculate write same progress, use the following formula:\n");
        printf("\t\t( %llu - startLBA ) / range\n", static_cast<unsigned long long>(lba));
        return STATUS_IN_PROGRESS;
    };
    const sctState state = read_SCT_Status(device);
    if (state.status != STATUS_SUCCESS)
    {
        // Separates a drive without write same from a read that failed. The zeros are harmless,
        // since the ATA answer ignores both the LBA and the count, and null asks for a plain yes
        // or no.
        if (!is_Write_Same_Supported(device, 0, 0, nullptr))
        {
            return notAvailable();
        }
        switch (state.status)
        {
        case STATUS_IN_PROGRESS:
            // The failed read brought no LBA back, so 0 is shown.
            return printRunning(0);
        case STATUS_ABORTED:
            printf("\tA write same was aborted due to unknown reason\n");
            return STATUS_ABORTED;
        case STATUS_NOT_SUPPORTED:
            return notAvailable();
        default:
            printf("\tAn error occured while trying to retrieve write same progress\n");
            return state.status;
        }
    }
    if (!state.running())
    {
        if (state.abortedByDrive())
        {
            printf("\tA write same was aborted due to %s\n", abort_Reason(state.extendedStatus));
            return STATUS_ABORTED;
        }
        printf("\tA Write same is not currently in progress or has completed successfully\n");
        return STATUS_SUCCESS;
    }
    // The drive is busy with a different SCT action, so its current LBA says nothing about a write
    // same.
    if (state.actionCode != SCT_ACTION_WRITE_SAME)
    {
        printf("\tA Write same is not currently in progress or has completed successfully\n");
        return STATUS_SUCCESS;
    }
    return printRunning(state.currentLBA);
}
