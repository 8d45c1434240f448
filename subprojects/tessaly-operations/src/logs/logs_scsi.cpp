// SCSI log pages, VPD pages, mode pages and error-history buffers: their sizes
// and their contents, into a caller's buffer or a new file.
#include "logs_operations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "checked_allocation.h"
#include "logs_file_output.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"
#include "scsi_opcodes.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "scsi_service_actions.h"

namespace
{
constexpr uint16_t SUPPORTED_LOG_PAGES_LENGTH = 255;
constexpr uint8_t SPF_BIT = 0x40;
constexpr uint8_t PAGE_CODE_MASK = 0x3F;
// A page whose header could not be read is sized as the whole-page read.
constexpr uint32_t UNREADABLE_LOG_PAGE_SIZE = SCSI_WHOLE_LOG_PAGE_LENGTH;
constexpr uint32_t LOG_PAGE_HEADER_LENGTH = 4;
constexpr uint32_t MAX_ALLOCATION_16 = 0xFFFF;
// No LOG SENSE asks more than a whole page's allocation, whatever the page's length.
constexpr uint32_t MAX_LOG_SENSE_ALLOCATION = SCSI_WHOLE_LOG_PAGE_LENGTH;

constexpr uint32_t VPD_SUPPORTED_PAGES_LENGTH = 96;

constexpr uint32_t MODE_SENSE_10_SIZE_LENGTH = 16;
constexpr uint32_t MODE_SENSE_6_SIZE_LENGTH = 12;
constexpr uint32_t MAX_ALLOCATION_8 = 0xFF;
constexpr uint8_t PERIPHERAL_TYPE_RBC = 0x0E;

constexpr uint32_t ERROR_HISTORY_DIRECTORY_HEADER = 32;
constexpr uint32_t ERROR_HISTORY_ENTRY_LENGTH = 8;
constexpr uint32_t DEFAULT_ERROR_HISTORY_CHUNK = 65536;
constexpr uint64_t READ_BUFFER_10_HIGHEST_OFFSET = 0xFFFFFF;

struct senseCodes
{
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
};

senseCodes last_Sense(const tDevice* device)
{
    senseCodes codes;
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &codes.key, &codes.asc,
                               &codes.ascq, &codes.fru);
    return codes;
}

bool last_Sense_Is(const tDevice* device, uint8_t asc, uint8_t ascq)
{
    const senseCodes codes = last_Sense(device);
    return codes.key == SENSE_KEY_ILLEGAL_REQUEST && codes.asc == asc && codes.ascq == ascq;
}

tAlignedBuffer device_Buffer(const tDevice* device, size_t length)
{
    return make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
}

void calloc_Failure(const tDevice* device)
{
    if (device->verbosityLevel >= 1)
    {
        std::perror("Calloc failure!\n");
    }
}

[[nodiscard]] opStatus log_Sense(tDevice* device, uint8_t page, uint8_t subpage, uint8_t* buffer, uint32_t length)
{
    return scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, page, subpage, 0, buffer,
                              static_cast<uint16_t>(std::min(length, MAX_LOG_SENSE_ALLOCATION)));
}

// What the supported-pages list says of a page: SUCCESS when it names it;
// NOT SUPPORTED when the drive refuses the list, answers with another page,
// or gives its whole list without the page; FAILURE when the list could not
// be read (the command failed other than by a refusal, or the answer stopped
// before the header or before the end of the list). Never read past what
// came back.
opStatus log_Page_Listed(tDevice* device, uint8_t* list, uint8_t page, uint8_t subpage)
{
    scsiPageView view{};
    const uint8_t listForm = subpage == 0 ? SCSI_LOG_SUBPAGE_NONE : SCSI_LOG_SUBPAGE_ALL;
    if (log_Sense(device, SCSI_LOG_PAGE_SUPPORTED_PAGES, listForm, list, SUPPORTED_LOG_PAGES_LENGTH) != STATUS_SUCCESS)
    {
        return last_Command_Refused(device) ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
    }
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, list, SUPPORTED_LOG_PAGES_LENGTH);
    if (scsi_Log_Page_View(returned, SCSI_LOG_PAGE_SUPPORTED_PAGES, listForm, &view) != STATUS_SUCCESS)
    {
        return returned.size() < LOG_PAGE_HEADER_LENGTH ? STATUS_FAILURE : STATUS_NOT_SUPPORTED;
    }
    const std::span<const uint8_t> entries = view.page.subspan(LOG_PAGE_HEADER_LENGTH);
    bool named = false;
    if (subpage == 0)
    {
        named = std::find(entries.begin(), entries.end(), page) != entries.end();
    }
    for (size_t at = 0; subpage != 0 && !named && at + 1 < entries.size(); at += 2)
    {
        named = entries[at] == page && entries[at + 1] == subpage;
    }
    if (named)
    {
        return STATUS_SUCCESS;
    }
    return scsi_Page_Cut_Short(view, returned, SUPPORTED_LOG_PAGES_LENGTH) ? STATUS_FAILURE : STATUS_NOT_SUPPORTED;
}

// ---------------------------------------------------------------------------
// MODE SENSE with the 10-to-6-byte fall-back
// ---------------------------------------------------------------------------
enum class modeSenseUse
{
    SizeOnly,   // header and one block descriptor
    WholePage,
};

bool use_Mode_Sense_6_At_Once(const tDevice* device, uint8_t subpage)
{
    const tDriveInfo& info = device->drive_info;
    const uint8_t* inquiry = info.scsiVpdData.inquiryData;
    return info.scsiVersion <= 1 || (inquiry[0] & 0x1F) == PERIPHERAL_TYPE_RBC || (inquiry[3] & 0x0F) == 1 ||
           info.passThroughHackSet.MP6 || (info.passThroughHackSet.useModeSense6ForPages && subpage == 0);
}

bool sense_Has_Field_Pointer(const tDevice* device)
{
    senseKeySpecific specific{};
    get_Sense_Key_Specific_Information(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &specific);
    return specific.senseKeySpecificValid != 0 && specific.type == SENSE_KEY_SPECIFIC_FIELD_POINTER;
}

// Checks the reply: a mode data length, and the asked page (and subpage)
// where the header and block descriptors say it begins.
[[nodiscard]]
opStatus check_Mode_Reply(const uint8_t* reply, uint32_t length, bool sixByte, uint8_t page, uint8_t subpage,
                          modeSenseUse use, uint32_t* modeDataLength)
{
    *modeDataLength = 0;
    if (length < (sixByte ? MODE_PARAMETER_HEADER_6_LEN : MODE_PARAMETER_HEADER_10_LEN))
    {
        return STATUS_FAILURE;   // the header did not come back
    }
    uint32_t headerLength = 0;
    uint32_t descriptorLength = 0;
    if (sixByte)
    {
        uint8_t dataLength = 0;
        uint8_t blockDescriptorLength = 0;
        get_Mode_Parameter_Header_6(reply, length, &dataLength, nullptr, nullptr, &blockDescriptorLength);
        *modeDataLength = dataLength;
        headerLength = MODE_PARAMETER_HEADER_6_LEN;
        descriptorLength = blockDescriptorLength;
    }
    else
    {
        uint16_t dataLength = 0;
        uint16_t blockDescriptorLength = 0;
        get_Mode_Parameter_Header_10(reply, length, &dataLength, nullptr, nullptr, nullptr, &blockDescriptorLength);
        *modeDataLength = dataLength;
        headerLength = MODE_PARAMETER_HEADER_10_LEN;
        descriptorLength = blockDescriptorLength;
    }
    if (*modeDataLength == 0)
    {
        return STATUS_FAILURE;
    }
    // The size question reads the header and one block descriptor only: the
    // page is checked where the reply reaches it, and never read past.
    const uint32_t pageAt = headerLength + descriptorLength;
    if (pageAt >= length)
    {
        return use == modeSenseUse::SizeOnly ? STATUS_SUCCESS : STATUS_FAILURE;
    }
    if ((reply[pageAt] & PAGE_CODE_MASK) != page)
    {
        return STATUS_FAILURE;
    }
    if (subpage != 0 && ((reply[pageAt] & SPF_BIT) == 0 ||
                         (pageAt + 1 < length ? reply[pageAt + 1] != subpage : use == modeSenseUse::WholePage)))
    {
        return STATUS_FAILURE;
    }
    return STATUS_SUCCESS;
}

// Runs MODE SENSE for the page into buffer (length bytes); on success gives
// the total mode data size, how many bytes came back and whether MODE
// SENSE(6) answered. Only the bytes that came back are checked; a whole page
// read whose mode data came back short of its own length (or of the
// allocation) is a FAILURE.
[[nodiscard]]
opStatus mode_Sense(tDevice* device, uint8_t pageControl, uint8_t page, uint8_t subpage, tAlignedBuffer& buffer,
                    uint32_t& length, modeSenseUse use, uint32_t* totalSize, bool* used6,
                    uint32_t* returnedLength = nullptr)
{
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    if (hacks.NMP || (hacks.NMSP && subpage != 0))
    {
        return STATUS_NOT_SUPPORTED;
    }
    bool sixByte = use_Mode_Sense_6_At_Once(device, subpage);
    bool retried = false;
    if (!sixByte)
    {
        const bool longLBA = device->drive_info.deviceMaxLBA > UINT32_MAX;
        if (scsi_Mode_Sense_10(device, page, static_cast<uint16_t>(std::min(length, MAX_ALLOCATION_16)), subpage,
                               false, longLBA, pageControl, buffer.get()) != STATUS_SUCCESS)
        {
            if (last_Sense_Is(device, 0x20, 0x00))
            {
                if (use == modeSenseUse::SizeOnly)
                {
                    buffer = device_Buffer(device, MODE_SENSE_6_SIZE_LENGTH);
                    if (!buffer)
                    {
                        return STATUS_MEMORY_FAILURE;
                    }
                    length = MODE_SENSE_6_SIZE_LENGTH;
                }
            }
            else if (last_Sense_Is(device, 0x24, 0x00))
            {
                if (sense_Has_Field_Pointer(device) || subpage != 0 || hacks.useModeSense6ForPages ||
                    hacks.modeSense6NoSubpageSuccesses != 0)
                {
                    return STATUS_NOT_SUPPORTED;
                }
                retried = true;
            }
            else
            {
                return STATUS_FAILURE;
            }
            sixByte = true;
            std::memset(buffer.get(), 0, length);
        }
    }
    if (sixByte && scsi_Mode_Sense_6(device, page, static_cast<uint8_t>(std::min(length, MAX_ALLOCATION_8)), subpage,
                                     false, pageControl, buffer.get()) != STATUS_SUCCESS)
    {
        // A page the drive refuses is not supported; any other failure is a failed read.
        return use == modeSenseUse::SizeOnly || last_Sense(device).key == SENSE_KEY_ILLEGAL_REQUEST
                   ? STATUS_NOT_SUPPORTED
                   : STATUS_FAILURE;
    }
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, buffer.get(), length);
    const uint32_t moved = static_cast<uint32_t>(returned.size());
    uint32_t modeDataLength = 0;
    const opStatus checked = check_Mode_Reply(returned.data(), moved, sixByte, page, subpage, use, &modeDataLength);
    if (checked != STATUS_SUCCESS)
    {
        return checked;
    }
    const uint32_t total = modeDataLength + (sixByte ? 1 : 2);
    // A whole page is judged by its own length: a header whose total
    // overstates what was sent does not make a page that came back whole a
    // cut one, and a total shorter than the bytes sent ends the page there.
    scsiModePageView view{};
    if (use == modeSenseUse::WholePage &&
        (scsi_Mode_Page_View(returned, sixByte, page, subpage, &view) != STATUS_SUCCESS ||
         scsi_Mode_Page_Cut_Short(view, returned, sixByte, length)))
    {
        return STATUS_FAILURE;
    }
    if (retried && hacks.modeSense6NoSubpageSuccesses != 0 &&
        std::any_of(returned.begin(), returned.end(), [](uint8_t value) { return value != 0; }))
    {
        hacks.useModeSense6ForPages = true;
    }
    *totalSize = total;
    if (returnedLength != nullptr)
    {
        *returnedLength = moved;
    }
    if (used6 != nullptr)
    {
        *used6 = sixByte;
    }
    return STATUS_SUCCESS;
}

// READ BUFFER of the error history, in the 10- or 16-byte form.
[[nodiscard]]
opStatus read_Error_History(tDevice* device, bool useReadBuffer16, uint8_t bufferID, uint64_t offset,
                            uint32_t length, uint8_t* buffer)
{
    if (useReadBuffer16)
    {
        return scsi_Read_Buffer_16(device, SCSI_READ_BUFFER_MODE_ERROR_HISTORY, 0, bufferID, offset, length, buffer);
    }
    return scsi_Read_Buffer(device, SCSI_READ_BUFFER_MODE_ERROR_HISTORY, bufferID, static_cast<uint32_t>(offset),
                            length, buffer);
}
// A checked page into the caller's buffer (the rest of it zeroed) or into a
// new file. No file without a log name and an extension.
[[nodiscard]] opStatus hand_Over_Page(tDevice* device, std::span<const uint8_t> page, bool toBuffer, uint8_t* myBuf,
                                      uint32_t bufSize, const char* logName, const char* fileExtension,
                                      const char* filePath, const char* writeError)
{
    if (toBuffer)
    {
        std::memset(myBuf, 0, bufSize);
        return safe_memcpy(myBuf, bufSize, page.data(), page.size()) == 0 ? STATUS_SUCCESS : STATUS_BAD_PARAMETER;
    }
    if (logName == nullptr || fileExtension == nullptr)
    {
        return STATUS_SUCCESS;
    }
    logFileOutput output{device, filePath, logName, fileExtension, STATUS_FAILURE, writeError};
    return output.write_Whole(page, true);
}
} // namespace

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus get_SCSI_Log_Size(tDevice* device, uint8_t logPage, uint8_t logSubPage, uint32_t* logSize)
{
    if (device == nullptr || logSize == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *logSize = 0;
    tAlignedBuffer list = device_Buffer(device, SUPPORTED_LOG_PAGES_LENGTH);
    if (!list)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (const opStatus listed = log_Page_Listed(device, list.get(), logPage, logSubPage); listed != STATUS_SUCCESS)
    {
        return listed;
    }
    std::memset(list.get(), 0, SUPPORTED_LOG_PAGES_LENGTH);
    // A header that could not be read (the command failed, or fewer than its
    // 4 bytes came back) leaves the size unknown: the largest page is read.
    if (log_Sense(device, logPage, logSubPage, list.get(), LOG_PAGE_HEADER_LENGTH) != STATUS_SUCCESS ||
        scsi_Returned_Data(device, list.get(), LOG_PAGE_HEADER_LENGTH).size() < LOG_PAGE_HEADER_LENGTH)
    {
        *logSize = UNREADABLE_LOG_PAGE_SIZE;
        return STATUS_SUCCESS;
    }
    // The header names the page asked by the rule every reader of the page
    // applies (scsi_Log_Header_Names): the page read later is the page sized
    // here. Any other header is no size of this page, and the page is not
    // supported: never a failed run.
    const std::span<const uint8_t> header = scsi_Returned_Data(device, list.get(), LOG_PAGE_HEADER_LENGTH);
    if (!scsi_Log_Header_Names(header, logPage, logSubPage))
    {
        return STATUS_NOT_SUPPORTED;
    }
    *logSize = be16_At(header, 2) + LOG_PAGE_HEADER_LENGTH;
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus get_SCSI_VPD_Page_Size(tDevice* device, uint8_t vpdPage, uint32_t* vpdPageSize)
{
    if (device == nullptr || vpdPageSize == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer page = device_Buffer(device, VPD_SUPPORTED_PAGES_LENGTH);
    if (!page)
    {
        calloc_Failure(device);
        return STATUS_MEMORY_FAILURE;
    }
    *vpdPageSize = 0;
    // The page's view as it came back, naming the page asked.
    const auto read = [&](uint8_t code, scsiPageView* view) {
        std::memset(page.get(), 0, VPD_SUPPORTED_PAGES_LENGTH);
        return scsi_Inquiry(device, page.get(), VPD_SUPPORTED_PAGES_LENGTH, code, true, false) == STATUS_SUCCESS &&
               scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), VPD_SUPPORTED_PAGES_LENGTH), code, view) ==
                   STATUS_SUCCESS;
    };
    scsiPageView list{};
    if (!read(VPD_PAGE_SUPPORTED_PAGES, &list))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const std::span<const uint8_t> entries = list.page.subspan(4);
    if (std::find(entries.begin(), entries.end(), vpdPage) == entries.end())
    {
        return STATUS_NOT_SUPPORTED;
    }
    // A header that did not come back leaves the size 0.
    if (scsiPageView header{}; read(vpdPage, &header))
    {
        *vpdPageSize = be16_At(header.page, 2) + 4u;
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus get_SCSI_Mode_Page_Size(tDevice* device, uint8_t pageControl, uint8_t modePage, uint8_t subpage,
                                 uint32_t* modePageSize)
{
    if (device == nullptr || modePageSize == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *modePageSize = 0;
    uint32_t length = MODE_SENSE_10_SIZE_LENGTH;
    if (use_Mode_Sense_6_At_Once(device, subpage))
    {
        length = MODE_SENSE_6_SIZE_LENGTH;
    }
    tAlignedBuffer reply = device_Buffer(device, length);
    if (!reply)
    {
        calloc_Failure(device);
        return STATUS_MEMORY_FAILURE;
    }
    return mode_Sense(device, pageControl, modePage, subpage, reply, length, modeSenseUse::SizeOnly, modePageSize,
                      nullptr);
}

[[nodiscard]]
opStatus get_SCSI_Error_History_Size(tDevice* device, uint8_t bufferID, uint32_t* errorHistorySize,
                                     bool directoryBufferID, bool useReadBuffer16)
{
    if (device == nullptr || errorHistorySize == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer directory = device_Buffer(device, SCSI_ERROR_HISTORY_DIRECTORY_LEN);
    if (!directory)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (read_Error_History(device, useReadBuffer16, directoryBufferID ? 1 : 0, 0, SCSI_ERROR_HISTORY_DIRECTORY_LEN,
                           directory.get()) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The directory as far as it came back: its header (length in bytes
    // 30-31), then the entries inside both that length and the bytes moved.
    const std::span<const uint8_t> returned =
        scsi_Returned_Data(device, directory.get(), SCSI_ERROR_HISTORY_DIRECTORY_LEN);
    if (!scsi_Field_Returned(returned, 0, ERROR_HISTORY_DIRECTORY_HEADER))
    {
        return STATUS_FAILURE;
    }
    const size_t end = std::min<size_t>(be16_At(returned, 30) + ERROR_HISTORY_DIRECTORY_HEADER, returned.size());
    for (size_t at = ERROR_HISTORY_DIRECTORY_HEADER; at + ERROR_HISTORY_ENTRY_LENGTH <= end;
         at += ERROR_HISTORY_ENTRY_LENGTH)
    {
        if (returned[at] == bufferID)
        {
            *errorHistorySize = be32_At(returned, at + 4);
            return STATUS_SUCCESS;
        }
    }
    return STATUS_NOT_SUPPORTED;
}

bool is_SCSI_Read_Buffer_16_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    scsiOperationCodeInfoRequest request{};
    request.operationCode = SCSI_READ_BUFFER_16;
    return is_SCSI_Operation_Code_Supported(device, &request) == 3;
}

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------
[[nodiscard]]
opStatus get_SCSI_Log(tDevice* device, uint8_t logAddress, uint8_t subpage, const char* logName,
                      const char* fileExtension, bool toBuffer, uint8_t* myBuf, uint32_t bufSize,
                      const char* filePath)
{
    if (device == nullptr || (toBuffer && (myBuf == nullptr || bufSize == 0)))
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t length = bufSize;
    if (!toBuffer)
    {
        if (const opStatus sized = get_SCSI_Log_Size(device, logAddress, subpage, &length); sized != STATUS_SUCCESS)
        {
            return sized;
        }
    }
    // A page longer than the whole-page allocation (FFFCh bytes) is read as
    // far as that: the part asked for, not a page cut short.
    length = std::min(length, MAX_LOG_SENSE_ALLOCATION);
    tAlignedBuffer page = device_Buffer(device, length);
    if (!page)
    {
        calloc_Failure(device);
        return STATUS_MEMORY_FAILURE;
    }
    if (log_Sense(device, logAddress, subpage, page.get(), length) != STATUS_SUCCESS)
    {
        return last_Sense_Is(device, 0x24, 0x00) ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
    }
    // The page holds only what came back: its header naming the page asked,
    // and every byte of its length that the allocation reached.
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, page.get(), length);
    scsiPageView view{};
    if (scsi_Log_Page_View(returned, logAddress, subpage, &view) != STATUS_SUCCESS ||
        scsi_Page_Cut_Short(view, returned, length))
    {
        return STATUS_FAILURE;
    }
    return hand_Over_Page(device, view.page, toBuffer, myBuf, bufSize, logName, fileExtension, filePath,
                          "Error writing to a file!\n");
}

[[nodiscard]]
opStatus get_SCSI_VPD(tDevice* device, uint8_t pageCode, const char* logName, const char* fileExtension,
                      bool toBuffer, uint8_t* myBuf, uint32_t bufSize, const char* filePath)
{
    if (device == nullptr || (toBuffer && (myBuf == nullptr || bufSize == 0)))
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t length = bufSize;
    if (!toBuffer)
    {
        if (const opStatus sized = get_SCSI_VPD_Page_Size(device, pageCode, &length); sized != STATUS_SUCCESS)
        {
            return sized;
        }
        if (length == 0)
        {
            return STATUS_FAILURE;   // listed, but its header could not be read
        }
    }
    length = std::min(length, MAX_ALLOCATION_16);
    tAlignedBuffer page = device_Buffer(device, length);
    if (!page)
    {
        calloc_Failure(device);
        return STATUS_MEMORY_FAILURE;
    }
    // A page the drive does not answer is a failure: nothing is copied or written.
    if (const opStatus read = scsi_Inquiry(device, page.get(), length, pageCode, true, false); read != STATUS_SUCCESS)
    {
        return read;
    }
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, page.get(), length);
    scsiPageView view{};
    if (scsi_Vpd_Page_View(returned, pageCode, &view) != STATUS_SUCCESS || scsi_Page_Cut_Short(view, returned, length))
    {
        return STATUS_FAILURE;
    }
    if (!toBuffer && (logName == nullptr || fileExtension == nullptr))
    {
        return STATUS_SUCCESS;
    }
    return hand_Over_Page(device, view.page, toBuffer, myBuf, bufSize, logName, fileExtension, filePath,
                          "Error writing vpd page to a file!\n");
}

[[nodiscard]]
opStatus get_SCSI_Mode_Page(tDevice* device, uint8_t pageControl, uint8_t modePage, uint8_t subpage,
                            const char* logName, const char* fileExtension, bool toBuffer, uint8_t* myBuf,
                            uint32_t bufSize, const char* filePath, bool* used6ByteCommand)
{
    if (device == nullptr || (toBuffer && (myBuf == nullptr || bufSize == 0)))
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t length = bufSize;
    if (!toBuffer)
    {
        if (const opStatus sized = get_SCSI_Mode_Page_Size(device, pageControl, modePage, subpage, &length);
            sized != STATUS_SUCCESS)
        {
            return sized;
        }
    }
    tAlignedBuffer reply = device_Buffer(device, length);
    if (!reply)
    {
        calloc_Failure(device);
        return STATUS_MEMORY_FAILURE;
    }
    uint32_t total = 0;
    uint32_t moved = 0;
    if (const opStatus read = mode_Sense(device, pageControl, modePage, subpage, reply, length,
                                         modeSenseUse::WholePage, &total, used6ByteCommand, &moved);
        read != STATUS_SUCCESS)
    {
        return read;
    }
    if (toBuffer)
    {
        // Only the bytes that came back; the rest of the caller's buffer is zeroed.
        std::memset(myBuf, 0, bufSize);
        return safe_memcpy(myBuf, bufSize, reply.get(), moved) == 0 ? STATUS_SUCCESS : STATUS_BAD_PARAMETER;
    }
    logFileOutput output{device, filePath, logName, fileExtension, STATUS_FAILURE,
                         "Error writing vpd data to a file!\n"};
    return output.write_Whole({reply.get(), moved}, false);
}

[[nodiscard]]
opStatus get_SCSI_Error_History(tDevice* device, uint8_t bufferID, const char* logName, bool directoryBufferID,
                                bool useReadBuffer16, const char* fileExtension, bool toBuffer, uint8_t* myBuf,
                                uint32_t bufSize, const char* filePath, uint32_t transferSizeBytes,
                                char* fileNameUsed)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t historySize = 0;
    if (const opStatus sized =
            get_SCSI_Error_History_Size(device, bufferID, &historySize, directoryBufferID, useReadBuffer16);
        sized != STATUS_SUCCESS)
    {
        return sized;
    }
    if (toBuffer && (myBuf == nullptr || bufSize < historySize))
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t chunkLength =
        std::min(historySize, transferSizeBytes != 0 ? transferSizeBytes : DEFAULT_ERROR_HISTORY_CHUNK);
    if (chunkLength == 0)
    {
        return STATUS_SUCCESS;
    }
    tAlignedBuffer chunk = device_Buffer(device, chunkLength);
    if (!chunk)
    {
        calloc_Failure(device);
        return STATUS_MEMORY_FAILURE;
    }
    const uint64_t highestOffset = useReadBuffer16 ? UINT64_MAX : READ_BUFFER_10_HIGHEST_OFFSET;
    const bool toFile = logName != nullptr && fileExtension != nullptr;
    logFileOutput output{device, filePath, logName, fileExtension, STATUS_FAILURE,
                         "Error writing the history data to a file!\n"};
    for (uint64_t offset = 0; offset < historySize && offset <= highestOffset; offset += chunkLength)
    {
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(chunkLength, historySize - offset));
        std::memset(chunk.get(), 0, chunkLength);
        // A chunk that did not come back whole is a failed read: nothing of it is kept.
        if (read_Error_History(device, useReadBuffer16, bufferID, offset, length, chunk.get()) != STATUS_SUCCESS ||
            scsi_Returned_Data(device, chunk.get(), length).size() < length)
        {
            return STATUS_FAILURE;
        }
        if (toBuffer && safe_memcpy(myBuf + offset, bufSize - offset, chunk.get(), length) != 0)
        {
            return STATUS_BAD_PARAMETER;
        }
        if (toFile)
        {
            const bool firstWrite = !output.file.is_Open();
            if (const opStatus written = output.write({chunk.get(), length}); written != STATUS_SUCCESS)
            {
                return written;
            }
            if (firstWrite && fileNameUsed != nullptr)
            {
                std::snprintf(fileNameUsed, TESSALY_PATH_MAX, "%s", output.file.path());
            }
        }
    }
    const opStatus finished = toFile ? output.finish(false) : STATUS_SUCCESS;
    if (finished != STATUS_SUCCESS)
    {
        return finished;
    }
    return historySize > highestOffset ? STATUS_TRUNCATED_FILE : STATUS_SUCCESS;
}
