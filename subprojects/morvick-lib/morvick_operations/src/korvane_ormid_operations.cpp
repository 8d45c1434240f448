/*
 * Talks to a drive through vendor SCT commands over ATA to count and save panic logs, read
 * diagnostic pages and work out an alternative capacity, and through SCSI mode pages to switch a
 * test bit. An SCT exchange sends a command sector and then moves data in 512-byte sectors; where
 * the drive needs time, the status is polled in between. The capacity check only computes the new
 * maximum address and changes nothing on the drive. No state is kept between calls, but the drive
 * holds the SCT command in progress, so the steps of one exchange must not be mixed with another
 * SCT command.
 */
#include "korvane_ormid_operations.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ata_cmds.h"
#include "ata_log_sct.h"
#include "ata_max_address_cmds.h"
#include "ata_sct_codes.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "time_utils.h"

namespace
{
constexpr uint32_t SECTOR = 512;
constexpr uint32_t EXECUTING_POLL_LIMIT = 900;
constexpr uint16_t STILL_EXECUTING = 0xFFFF;
constexpr uint32_t PANIC_READ_POLLS = 20;
constexpr uint32_t PANIC_SEGMENT_POLLS = 2;
constexpr uint64_t IDEMA_BASE_LBAS = 97696368;
constexpr uint64_t IDEMA_LBAS_PER_GB = 1953504;
constexpr uint64_t IDEMA_BASE_GB = 50;
constexpr uint8_t TEST_BIT = 0x04;

uint16_t le16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

tAlignedBuffer sector(const tDevice* device)
{
    return make_Zeroed_Aligned_Buffer(SECTOR, device->os_info.minimumAlignment);
}

// An SCT command sector with the action and function codes (and byte 4).
[[nodiscard]]
opStatus send_Vendor_SCT(tDevice* device, uint16_t action, uint16_t function, uint8_t byte4 = 0)
{
    // The sector starts zeroed, so the bytes after byte 4 reach the drive as zero.
    tAlignedBuffer command = sector(device);
    if (!command)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // Codes go out low byte first: an action of 0x1234 is sent as 0x34, 0x12.
    command[0] = static_cast<uint8_t>(action);
    command[1] = static_cast<uint8_t>(action >> 8);
    command[2] = static_cast<uint8_t>(function);
    command[3] = static_cast<uint8_t>(function >> 8);
    command[4] = byte4;
    return send_ATA_SCT_Command(device, command.get(), SECTOR, false);
}

[[nodiscard]]
opStatus get_Diag_Page(tDevice* device, uint16_t action, uint8_t* buffer, uint32_t bufferSize)
{
    // A full sector is copied out whatever size the caller gave, so a smaller buffer is turned
    // away before the drive is touched.
    if (device == nullptr || buffer == nullptr || bufferSize < SECTOR)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (const opStatus sent = send_Vendor_SCT(device, action, 0); sent != STATUS_SUCCESS)
    {
        return sent;
    }
    // The status must echo this action with function 0, the same pair just sent; any other pair
    // ends the wait with STATUS_COMMAND_INTERRUPTED.
    if (const opStatus waited = wait_For_SCT_Action_Complete(device, 1, action, 0); waited != STATUS_SUCCESS)
    {
        return waited;
    }
    // The transfer uses its own aligned buffer, so the caller's needs no special alignment and is
    // left untouched when the read fails.
    tAlignedBuffer data = sector(device);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read = send_ATA_SCT_Data_Transfer(device, SCT_DIRECTION_READ, data.get(), SECTOR);
    if (read == STATUS_SUCCESS)
    {
        std::memcpy(buffer, data.get(), SECTOR);
    }
    return read;
}

[[nodiscard]]
opStatus refuse(const tDevice* device, const char* why)
{
    // The reason is printed only at verbosity 1 or higher; the caller gets STATUS_FAILURE either
    // way.
    if (verbose(device))
    {
        std::printf("%s\n", why);
    }
    return STATUS_FAILURE;
}
} // namespace

// Reads the SCT status about once a second until byte 10 is zero. Two limits apply: a command that
// reports itself as still executing may take up to 900 such polls, while any other unfinished
// state is given up once the poll number passes maxPolls. With maxPolls 1, a drive in such a state
// is read twice, one second apart, before the timeout.
[[nodiscard]]
opStatus wait_For_SCT_Action_Complete(tDevice* device, uint32_t maxPolls, uint16_t actionCode, uint16_t functionCode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer status = sector(device);
    if (!status)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint32_t executingPolls = 0;
    for (uint32_t poll = 1;; ++poll)
    {
        // Cleared before each read so that no bytes from the previous poll can be taken for a
        // fresh status.
        std::memset(status.get(), 0, SECTOR);
        if (const opStatus read = send_ATA_SCT_Status(device, status.get(), SECTOR); read != STATUS_SUCCESS)
        {
            return read;
        }
        if (!sct_Status_Layout_Known(le16(status.get())))
        {
            return STATUS_FAILURE;   // a layout no standard defines tells nothing of the command
        }
        // The status describes the latest SCT command. Different codes mean it is no longer about
        // ours, so this is checked before the state byte, which could otherwise report another
        // command's success.
        if (le16(status.get() + 16) != actionCode || le16(status.get() + 18) != functionCode)
        {
            return STATUS_COMMAND_INTERRUPTED;
        }
        if (status[10] == 0)
        {
            return STATUS_SUCCESS;
        }
        if (le16(status.get() + 14) == STILL_EXECUTING)
        {
            // These polls also advance the main counter, so after a long execution a change to
            // another unfinished state can time out at once.
            if (++executingPolls > EXECUTING_POLL_LIMIT)
            {
                return STATUS_COMMAND_TIMEOUT;
            }
        }
        else if (poll > maxPolls)
        {
            return STATUS_COMMAND_TIMEOUT;
        }
        sleep_Milliseconds(1000);
    }
}

// Fits only the panic log read, since the wait compares the echoed function code; after a count
// command it would report an interruption.
[[nodiscard]]
opStatus wait_For_Ormid_SCT_Complete(tDevice* device, uint32_t maxPolls)
{
    return wait_For_SCT_Action_Complete(device, maxPolls, KORVANE_SCT_ACTION_PANIC_LOG, KORVANE_SCT_PANIC_READ);
}

// Stores the count only on success; on any later failure the caller finds -1, which can't be
// mistaken for a count because a real one comes from a single byte and lies between 0 and 255.
[[nodiscard]]
opStatus get_Ormid_Panic_Log_Count(tDevice* device, int32_t* count)
{
    if (device == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = static_cast<int32_t>(0xFFFFFFFF);
    if (const opStatus sent = send_Vendor_SCT(device, KORVANE_SCT_ACTION_PANIC_LOG, KORVANE_SCT_PANIC_COUNT);
        sent != STATUS_SUCCESS)
    {
        return sent;
    }
    tAlignedBuffer data = sector(device);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (const opStatus read = send_ATA_SCT_Data_Transfer(device, SCT_DIRECTION_READ, data.get(), SECTOR); read != STATUS_SUCCESS)
    {
        return read;
    }
    // A zero here means the reply holds no usable count, so byte 8 is not read.
    if (data[4] == 0)
    {
        return STATUS_FAILURE;
    }
    *count = data[8];
    return STATUS_SUCCESS;
}

// Asks for one log by index, collects its segments in memory and then writes them to a file named
// after the index, such as PANIC_3 for index 3. The index is not checked against the drive's count
// here; pull_Ormid_Panic_Log does that first.
[[nodiscard]]
opStatus read_ATA_Ormid_Panic_Log(tDevice* device, uint8_t index, const char* folder)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (const opStatus sent = send_Vendor_SCT(device, KORVANE_SCT_ACTION_PANIC_LOG, KORVANE_SCT_PANIC_READ, index);
        sent != STATUS_SUCCESS)
    {
        return sent;
    }
    if (const opStatus waited = wait_For_Ormid_SCT_Complete(device, PANIC_READ_POLLS); waited != STATUS_SUCCESS)
    {
        return waited;
    }
    tAlignedBuffer segment = sector(device);
    if (!segment)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The whole log first: a panic log is saved whole or not at all.
    std::vector<uint8_t> log;
    bool last = false;
    for (uint32_t segments = 0; !last; ++segments)
    {
        // Tested before the read, so a log of exactly ORMID_PANIC_MAX_SEGMENTS segments is
        // accepted, while a drive that never marks a last segment can't keep the loop going or
        // grow the vector without end.
        if (segments == ORMID_PANIC_MAX_SEGMENTS)
        {
            return STATUS_FAILURE;
        }
        std::memset(segment.get(), 0, SECTOR);
        if (send_ATA_SCT_Data_Transfer(device, SCT_DIRECTION_READ, segment.get(), SECTOR) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        // The drive must finish with this segment before the next is requested. The wait follows
        // the last one too, so a failure there also discards the log.
        if (const opStatus waited = wait_For_Ormid_SCT_Complete(device, PANIC_SEGMENT_POLLS);
            waited != STATUS_SUCCESS)
        {
            return waited;
        }
        // The first 8 bytes of a segment are its header and stay out of the file; byte 4 of that
        // header marks the last segment.
        log.insert(log.end(), segment.get() + 8, segment.get() + 8 + ORMID_PANIC_PAYLOAD);
        last = segment[4] != 0;
    }
    const std::string name = "PANIC_" + std::to_string(index);
    tLogFileHandle file;
    // Opened only now, so a failed or endless transfer leaves no file behind.
    if (file.open(device, 0, folder, name.c_str(), "bin") != STATUS_SUCCESS || !file.is_Open())
    {
        return STATUS_FILE_OPEN_ERROR;
    }
    if (!file.write(log))
    {
        if (verbose(device))
        {
            std::perror("Error writing data to a file!\n");
        }
        return STATUS_ERROR_WRITING_FILE;
    }
    return file.finish(device, nullptr);
}

[[nodiscard]]
opStatus pull_Ormid_Panic_Log(tDevice* device, uint8_t index, const char* folder)
{
    int32_t count = 0;
    if (const opStatus counted = get_Ormid_Panic_Log_Count(device, &count); counted != STATUS_SUCCESS)
    {
        return counted;
    }
    // Indexes start at zero: with a count of 3, 0 to 2 are accepted, and with a count of 0 none
    // is.
    if (count == static_cast<int32_t>(0xFFFFFFFF) || index >= count)
    {
        return STATUS_BAD_PARAMETER;
    }
    return read_ATA_Ormid_Panic_Log(device, index, folder);
}

[[nodiscard]]
opStatus get_ATA_Ormid_Diag_Info(tDevice* device, uint8_t* buffer, uint32_t bufferSize)
{
    return get_Diag_Page(device, KORVANE_SCT_ACTION_DIAG_INFO, buffer, bufferSize);
}

[[nodiscard]]
opStatus get_ATA_Ormid_Diag_Identify_Info(tDevice* device, uint8_t* buffer, uint32_t bufferSize)
{
    return get_Diag_Page(device, KORVANE_SCT_ACTION_DIAG_IDENTIFY, buffer, bufferSize);
}

// Switches between two over-provisioning levels, 28 and 7 percent, and gives the user capacity for
// the other one. Any other level returns false and leaves both outputs unwritten.
bool ormid_Tunable_Capacity(uint64_t rawGiB, uint64_t userGB, int32_t* newOP, uint64_t* newCapacityGB)
{
    // Keeps the division below from dividing by zero and the unsigned subtraction from wrapping.
    if (userGB == 0 || rawGiB <= userGB)
    {
        return false;
    }
    // Rounds the percentage up. With 512 raw, 480 user gives 6.67, hence 7, and 400 user gives
    // exactly 28. The factors then lead from one to the other: 512 * 0.78125 is 400 and 512 *
    // 0.9375 is 480.
    const uint64_t overProvisioning = ((rawGiB - userGB) * 100 + userGB - 1) / userGB;
    if (overProvisioning == 28)
    {
        *newOP = 7;
        *newCapacityGB = static_cast<uint64_t>(static_cast<double>(rawGiB) * 0.9375);
        return true;
    }
    if (overProvisioning == 7)
    {
        *newOP = 28;
        *newCapacityGB = static_cast<uint64_t>(static_cast<double>(rawGiB) * 0.78125);
        return true;
    }
    return false;
}

// Decides whether the drive's capacity can be switched and to which maximum address. The outputs
// are meant for use only on success, as both may already be written when the last check fails.
[[nodiscard]]
opStatus check_ATA_Ormid_Tunable(tDevice* device, int32_t* newOP, uint64_t* newMaxLBA)
{
    if (device == nullptr || newOP == nullptr || newMaxLBA == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer identify = sector(device);
    if (!identify)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (const opStatus read = ata_Identify(device, identify.get(), SECTOR); read != STATUS_SUCCESS)
    {
        return read;
    }
    const auto word = [&identify](size_t n) { return le16(identify.get() + 2 * n); };
    struct refusal
    {
        bool applies;
        const char* why;
    };
    // Tested in this order, and the first that applies supplies the message. All of them come
    // before the further commands, so an unsuitable drive is sent nothing beyond the identify.
    const refusal refusals[] = {
        {(word(128) & 0x0004) != 0, "\nDrive is in locked state"},
        {(word(83) & 0x0400) == 0, "\n48-bit Address Support feature is not supported"},
        {(word(119) & 0x0100) == 0, "\nAMAC feature is not supported"},
        {(word(128) & 0x0001) == 0, "\nTCG is actiavted"},
        {(word(131) & 0x0002) != 0, "\nDLC is enabled"},
    };
    for (const refusal& r : refusals)
    {
        if (r.applies)
        {
            return refuse(device, r.why);
        }
    }
    uint64_t nativeMax = 0;
    if (const opStatus native = ata_Get_Native_Max_Address_Ext(device, &nativeMax); native != STATUS_SUCCESS)
    {
        return native;
    }
    if (nativeMax == 0)
    {
        return refuse(device, "\nNative Max Address is not available");
    }
    tAlignedBuffer diagnostic = sector(device);
    if (!diagnostic)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (const opStatus read = get_ATA_Ormid_Diag_Identify_Info(device, diagnostic.get(), SECTOR);
        read != STATUS_SUCCESS)
    {
        return read;
    }
    uint64_t mediaSectors = 0;
    // The sector count is stored low byte first in bytes 464 to 471, so the loop runs from the
    // highest byte down.
    for (int byte = 7; byte >= 0; --byte)
    {
        mediaSectors = mediaSectors << 8 | diagnostic[464 + static_cast<size_t>(byte)];
    }
    const uint64_t rawSizeGiB = (mediaSectors * 512) >> 30;
    if (rawSizeGiB == 0)
    {
        return refuse(device, "\nInvalid OP");
    }
    // Dividing by the base-10 logarithm of 2 gives the base-2 logarithm, cut to a whole number, so
    // the raw size is rounded down to a power of two: 600 GiB gives 9 and thus 512. The limit of
    // 62 keeps the shift within 64 bits.
    const auto exponent = static_cast<int>(std::trunc(std::log10(static_cast<double>(rawSizeGiB)) / 0.3010299956639812));
    const uint64_t rawGiB = uint64_t{1} << std::min(exponent, 62);
    uint64_t maxLBA = 0;
    // Words 100 to 103 hold the sector count with the lowest word first, hence the descending
    // loop.
    for (size_t n = 103; n >= 100; --n)
    {
        maxLBA = maxLBA << 16 | word(n);
    }
    // Turns sectors into gigabytes by the IDEMA rule: 937703088 sectors less the base, divided by
    // 1953504, is 430, and adding 50 gives 480. Counts at or below the base are taken as 50, which
    // avoids a wrapped subtraction.
    const uint64_t userGB = maxLBA > IDEMA_BASE_LBAS ? (maxLBA - IDEMA_BASE_LBAS) / IDEMA_LBAS_PER_GB + IDEMA_BASE_GB
                                                     : IDEMA_BASE_GB;
    uint64_t capacity = 0;
    // A capacity under 50 would wrap the unsigned subtraction in the next step, so it is refused.
    if (!ormid_Tunable_Capacity(rawGiB, userGB, newOP, &capacity) || capacity < IDEMA_BASE_GB)
    {
        return refuse(device, "\nInvalid OP");
    }
    *newMaxLBA = (capacity - IDEMA_BASE_GB) * IDEMA_LBAS_PER_GB + IDEMA_BASE_LBAS - 1;
    // The new value is a last address, not a count, which is why 1 was taken off: 400 GB gives
    // 781422767. It is comparable with the native maximum, also an address, and may equal it.
    if (*newMaxLBA > nativeMax)
    {
        if (verbose(device))
        {
            std::printf("\nInvalid LBA!, trying to set LBA beyond limit, Native Max Address = 0x%lX, new LBA = 0x%lX\n",
                        static_cast<unsigned long>(nativeMax), static_cast<unsigned long>(*newMaxLBA));
        }
        return STATUS_FAILURE;
    }
    return STATUS_SUCCESS;
}

// Sets or clears one bit by reading the whole mode page, changing that bit and sending the page
// back, so the other settings survive. The ten-byte commands are tried first; the six-byte ones
// are used only if the ten-byte sense fails, not when its data is short or its select is refused.
[[nodiscard]]
opStatus set_Informational_Exceptions_Test_Bit(tDevice* device, bool set)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(20, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The test bit is byte 2 of the page; the MODE SELECT goes out only when
    // the drive returned every byte sent back and the whole page asked for.
    const auto flip_In_Returned = [device, set, &data](bool sixByte, uint32_t length) {
        const std::span<const uint8_t> returned = scsi_Returned_Data(device, data.get(), length);
        scsiModePageView view{};
        if (returned.size() != length ||
            scsi_Mode_Page_View(returned, sixByte, SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, 0, &view) !=
                STATUS_SUCCESS ||
            !view.whole || !scsi_Field_Returned(view.page, 2, 1))
        {
            return false;
        }
        // The offset skips the mode header, whose length differs between the two forms. Only bit 2
        // changes: 0x08 becomes 0x0C when set and returns to 0x08 when cleared.
        uint8_t& byte = data[view.offset + 2];
        byte = static_cast<uint8_t>(set ? byte | TEST_BIT : byte & ~TEST_BIT);
        return true;
    };
    // Each length is the mode header, 8 or 4 bytes, plus the 12-byte page, leaving no room for
    // block descriptors. The buffer is sized for the longer form and serves both.
    constexpr uint32_t LENGTH_10 = 20;
    constexpr uint32_t LENGTH_6 = 16;
    if (scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, LENGTH_10, 0, true, false, 0,
                           data.get()) == STATUS_SUCCESS)
    {
        if (!flip_In_Returned(false, LENGTH_10))
        {
            return STATUS_FAILURE;
        }
        return scsi_Mode_Select_10(device, LENGTH_10, true, true, false, data.get(), LENGTH_10);
    }
    // Wipes whatever the failed ten-byte sense may have left, so it can't be read as part of the
    // six-byte reply.
    std::memset(data.get(), 0, LENGTH_10);
    if (const opStatus sensed =
            scsi_Mode_Sense_6(device, SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, LENGTH_6, 0, true, 0, data.get());
        sensed != STATUS_SUCCESS)
    {
        return sensed;
    }
    if (!flip_In_Returned(true, LENGTH_6))
    {
        return STATUS_FAILURE;
    }
    return scsi_Mode_Select_6(device, LENGTH_6, true, true, false, data.get(), LENGTH_6);
}
