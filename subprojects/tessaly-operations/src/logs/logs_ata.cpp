// ATA log sizes from the log directories, and ATA logs read whole into a
// caller's buffer or a new file.
#include "logs_operations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_sct.h"
#include "checked_allocation.h"
#include "logs_file_output.h"
#include "smart_capability.h"

namespace
{
// Log addresses that get special handling below: the directory itself, the four SMART logs whose
// size can be deduced, and the two logs that list their own pages. The rest go to the drive as the
// caller gave them.
constexpr uint8_t ATA_LOG_DIRECTORY = 0x00;
constexpr uint8_t ATA_LOG_SUMMARY_SMART_ERROR = 0x01;
constexpr uint8_t ATA_LOG_COMPREHENSIVE_SMART_ERROR = 0x02;
constexpr uint8_t ATA_LOG_DEVICE_STATISTICS = 0x04;
constexpr uint8_t ATA_LOG_SMART_SELF_TEST = 0x06;
constexpr uint8_t ATA_LOG_SELECTIVE_SELF_TEST = 0x09;
constexpr uint8_t ATA_LOG_IDENTIFY_DEVICE_DATA = 0x30;

// Used for a drive that is not bridged when the caller passes a transfer size of 0: 32 pages of
// 512 bytes make 16 KiB per command.
constexpr uint32_t DEFAULT_PAGES_PER_COMMAND = 32;
constexpr uint32_t PROGRESS_DOT_INTERVAL = 20;

// Entry of a log in a 512-byte directory: its page count.
uint32_t directory_Pages(const uint8_t* directory, uint8_t logAddress)
{
    // Entries are 16-bit, low byte first, at twice the log address: address 30h is bytes 96 and
    // 97, and 10h 01h there means 0110h, or 272 pages. The highest address, FFh, ends at byte 511,
    // so no address reads past the directory.
    const size_t at = static_cast<size_t>(logAddress) * 2;
    return static_cast<uint32_t>(directory[at] | directory[at + 1] << 8);
}

bool is_Bridged(const tDevice* device)
{
    return device->drive_info.interfaceType == USB_INTERFACE ||
           device->drive_info.interfaceType == IEEE_1394_INTERFACE;
}

// A size for the SMART logs the drive must have when its directory is unreadable.
[[nodiscard]] opStatus deduce_SMART_Log_Size(tDevice* device, uint8_t logAddress, uint32_t* logSize)
{
    // Both conditions hold for the self-test logs too, not just the error logs.
    if (!is_SMART_Enabled(device) || !is_SMART_Error_Logging_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    bool present = false;
    switch (logAddress)
    {
    case ATA_LOG_SUMMARY_SMART_ERROR: present = true; break;
    case ATA_LOG_COMPREHENSIVE_SMART_ERROR:
    {
        const uint16_t word80 = device->drive_info.IdentifyData.ata.Word[80];
        // The mask keeps bits 6 to 15 of the major version word, so 003Eh fails and 007Eh passes.
        present = is_ATA_Identify_Word_Valid(word80) && (word80 & 0xFFC0) != 0;
        break;
    }
    case ATA_LOG_SMART_SELF_TEST: present = is_Self_Test_Supported(device); break;
    case ATA_LOG_SELECTIVE_SELF_TEST:
        present = is_Self_Test_Supported(device) && is_Selective_Self_Test_Supported(device);
        break;
    default: break;
    }
    // Every deduced log is sized as one page, whatever its real length. On refusal logSize stays
    // as the caller set it, which is 0 from get_ATA_Log_Size.
    if (!present)
    {
        return STATUS_NOT_SUPPORTED;
    }
    *logSize = ATA_LOG_PAGE_LENGTH;
    return STATUS_SUCCESS;
}

// Logs 04h and 30h list their pages in page 0 (count at byte 8, page numbers
// from byte 9): a chunk none of whose pages is listed is not read.
bool is_Page_Listed_In_Span(const uint8_t* pageZero, uint32_t firstPage, uint32_t pageCount)
{
    const uint8_t entries = pageZero[8];
    // The count is one byte, so the last index read is at most 9 + 254 = 263, inside page 0.
    for (size_t index = 0; index < entries && 9 + index < ATA_LOG_PAGE_LENGTH; ++index)
    {
        const uint32_t listed = pageZero[9 + index];
        // The span is half open: firstPage 32 with pageCount 32 covers pages 32 to 63.
        if (listed >= firstPage && listed < firstPage + pageCount)
        {
            return true;
        }
    }
    return false;
}

void progress_Dot(const tDevice* device, uint32_t pageOffset)
{
    // The test is on the page offset, not on the number of commands: at 32 pages per command a dot
    // appears at pages 0, 160 and 320.
    if (device->verbosityLevel >= 1 && pageOffset % PROGRESS_DOT_INTERVAL == 0)
    {
        std::printf(".");
        std::fflush(stdout);
    }
}

// Reads the log chunk by chunk into log, passing each chunk on before the next is read.
// pagesPerCommand must not be 0 or the loop would not advance, and logSize must be a multiple of
// 512, as a remainder would be dropped.
[[nodiscard]]
opStatus read_GPL_Log(tDevice* device, uint8_t logAddress, uint8_t* log, uint32_t logSize, uint32_t pagesPerCommand,
                      uint16_t featureRegister, logFileOutput* output, uint8_t* callerBuffer, uint32_t callerSize)
{
    const uint32_t pages = logSize / ATA_LOG_PAGE_LENGTH;
    const bool listsItsPages = logAddress == ATA_LOG_DEVICE_STATISTICS || logAddress == ATA_LOG_IDENTIFY_DEVICE_DATA;
    for (uint32_t page = 0; page < pages; page += pagesPerCommand)
    {
        // The last chunk may be shorter: 70 pages at 32 per command are read as 32, 32 and 6.
        const uint32_t count = std::min(pagesPerCommand, pages - page);
        uint8_t* chunk = log + static_cast<size_t>(page) * ATA_LOG_PAGE_LENGTH;
        const uint32_t chunkLength = count * ATA_LOG_PAGE_LENGTH;
        // The first chunk is read unconditionally because it brings in the page list consulted for
        // later ones. A skipped chunk is still handed on, as the zeros log was allocated with, so
        // each page keeps its offset in the result.
        if (page == 0 || !listsItsPages || is_Page_Listed_In_Span(log, page, pagesPerCommand))
        {
            const opStatus status =
                send_ATA_Read_Log_Ext_Cmd(device, logAddress, static_cast<uint16_t>(page), chunk, chunkLength,
                                          featureRegister);
            if (status != STATUS_SUCCESS)
            {
                return status == STATUS_NOT_SUPPORTED ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
            }
        }
        // A null output selects the caller's buffer. If a later chunk fails, that buffer keeps the
        // chunks already copied.
        if (output != nullptr)
        {
            progress_Dot(device, page);
            if (const opStatus written = output->write({chunk, chunkLength}); written != STATUS_SUCCESS)
            {
                return written;
            }
        }
        else if (safe_memcpy(callerBuffer + static_cast<size_t>(page) * ATA_LOG_PAGE_LENGTH,
                             callerSize - static_cast<size_t>(page) * ATA_LOG_PAGE_LENGTH, chunk, chunkLength) != 0)
        {
            return STATUS_BAD_PARAMETER;
        }
    }
    return STATUS_SUCCESS;
}
} // namespace

// A log the directory does not list gives success with size 0, so callers must check the size as
// well as the status.
[[nodiscard]] opStatus read_ATA_GPL_Log_Size(tDevice* device, uint8_t logAddress, uint32_t* logSize)
{
    if (device == nullptr || logSize == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *logSize = 0;
    if (!device->drive_info.ata_Options.generalPurposeLoggingSupported)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer directory = make_Zeroed_Aligned_Buffer(ATA_LOG_PAGE_LENGTH, device->os_info.minimumAlignment);
    if (!directory)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_DIRECTORY, 0, directory.get(), ATA_LOG_PAGE_LENGTH, 0) !=
        STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    *logSize = directory_Pages(directory.get(), logAddress) * ATA_LOG_PAGE_LENGTH;
    return STATUS_SUCCESS;
}

// Tries the GPL directory, then the SMART directory, then a deduced size. With smart false, a GPL
// directory that cannot be read and one without the log both end as not supported.
[[nodiscard]] opStatus get_ATA_Log_Size(tDevice* device, uint8_t logAddress, uint32_t* logSize, bool gpl, bool smart)
{
    if (device == nullptr || logSize == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *logSize = 0;
    if (gpl)
    {
        const opStatus listed = read_ATA_GPL_Log_Size(device, logAddress, logSize);
        // Only a memory failure or a nonzero size ends the search here; any other result falls
        // through to the SMART directory.
        if (listed == STATUS_MEMORY_FAILURE || (listed == STATUS_SUCCESS && *logSize != 0))
        {
            return listed;
        }
        *logSize = 0;
    }
    if (!smart)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer directory = make_Zeroed_Aligned_Buffer(ATA_LOG_PAGE_LENGTH, device->os_info.minimumAlignment);
    if (!directory)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // A readable SMART directory is final: a zero entry means not supported, and the deduction
    // runs only when the directory cannot be read.
    if (ata_SMART_Read_Log(device, ATA_LOG_DIRECTORY, directory.get(), ATA_LOG_PAGE_LENGTH) == STATUS_SUCCESS)
    {
        *logSize = directory_Pages(directory.get(), logAddress) * ATA_LOG_PAGE_LENGTH;
        return *logSize != 0 ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
    }
    return deduce_SMART_Log_Size(device, logAddress, logSize);
}

[[nodiscard]]
opStatus get_ATA_Log(tDevice* device, uint8_t logAddress, const char* logName, const char* fileExtension, bool gpl,
                     bool smart, bool toBuffer, uint8_t* myBuf, uint32_t bufSize, const char* filePath,
                     uint32_t transferSizeBytes, uint16_t featureRegister)
{
    // A transfer size of 0 passes this test and selects a default further down.
    if (device == nullptr || transferSizeBytes % ATA_LOG_PAGE_LENGTH != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if ((logAddress == ATA_LOG_SCT_COMMAND_STATUS || logAddress == ATA_LOG_SCT_DATA_TRANSFER) &&
        device->drive_info.passThroughHackSet.SCTSM)
    {
        gpl = false;
    }
    // The general-purpose form needs general-purpose logging; a drive without
    // it is read through SMART READ LOG when the caller allows that.
    const bool useGPL = gpl && device->drive_info.ata_Options.generalPurposeLoggingSupported;
    // A caller that asked for neither form gets success with nothing read; one that asked only for
    // GPL on a drive without it gets not supported.
    if (!useGPL && !smart)
    {
        return gpl ? STATUS_NOT_SUPPORTED : STATUS_SUCCESS;
    }
    uint32_t logSize = 0;
    // In buffer mode the buffer's length decides how much is read and no directory is consulted:
    // 1024 bytes ask for pages 0 and 1. In file mode the size comes from the directories.
    if (toBuffer)
    {
        if (myBuf == nullptr || bufSize == 0 || bufSize % ATA_LOG_PAGE_LENGTH != 0)
        {
            return STATUS_BAD_PARAMETER;
        }
        logSize = bufSize;
    }
    else if (const opStatus sized = get_ATA_Log_Size(device, logAddress, &logSize, gpl, smart);
             sized != STATUS_SUCCESS)
    {
        return sized;
    }
    // Holds the whole log, and must start zeroed because read_GPL_Log leaves unlisted chunks
    // untouched.
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(logSize, device->os_info.minimumAlignment);
    if (!log)
    {
        std::perror("Calloc Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    // Nothing is created on disk yet: the file is opened by the first write, so a log whose first
    // read fails never creates one.
    logFileOutput output{device, filePath, logName, fileExtension, STATUS_FILE_OPEN_ERROR, "Error writing a file!\n"};
    if (useGPL)
    {
        uint32_t pagesPerCommand = transferSizeBytes / ATA_LOG_PAGE_LENGTH;
        if (pagesPerCommand == 0)
        {
            // Bridged drives get one 512-byte page per command.
            pagesPerCommand = is_Bridged(device) ? 1 : DEFAULT_PAGES_PER_COMMAND;
        }
        const opStatus status = read_GPL_Log(device, logAddress, log.get(), logSize, pagesPerCommand,
                                             featureRegister, toBuffer ? nullptr : &output, myBuf, bufSize);
        // A log that could not be read whole leaves no file: output's handle discards it.
        return !toBuffer && status == STATUS_SUCCESS ? output.finish(true) : status;
    }
    // The SMART form asks for the whole log in one call; transferSizeBytes and featureRegister
    // have no effect on it.
    if (ata_SMART_Read_Log(device, logAddress, log.get(), logSize) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    if (toBuffer)
    {
        return safe_memcpy(myBuf, bufSize, log.get(), logSize) == 0 ? STATUS_SUCCESS : STATUS_BAD_PARAMETER;
    }
    return output.write_Whole({log.get(), logSize}, true);
}
