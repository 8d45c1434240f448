// Reading a whole ATA log or a SCSI mode page into a caller's buffer.
#include "operations_logs.h"

#include "ata_cmds.h"
#include "ata_helper.h"
#include "ata_log_sct.h"
#include "checked_allocation.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"
#include "scsi_sense.h"
#include "smart_operations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t LOG_PAGE_SIZE = 512;
constexpr uint8_t LOG_DIRECTORY = 0x00;
constexpr uint8_t LOG_DEVICE_STATISTICS = 0x04;
constexpr uint8_t LOG_IDENTIFY_DEVICE_DATA = 0x30;
constexpr uint8_t MODE_SENSE_6_MAX_LENGTH = 0xFF;

// Each log has a little-endian 16-bit page count at twice its address, so the caller must hand
// over a full 512-byte directory: address FFh reads bytes 510 and 511. For log 30h, bytes 96 and
// 97 holding 09h 00h give 9 pages, or 4608 bytes.
uint32_t directory_Entry(const uint8_t* directory, uint8_t logAddress)
{
    return static_cast<uint32_t>(directory[2 * logAddress] | directory[2 * logAddress + 1] << 8) * LOG_PAGE_SIZE;
}

// Looks for a listed page in the half-open range from firstPage to firstPage + pageCount. Byte 8
// holds the number of entries and the page numbers follow from byte 9, one byte each. With
// firstPage 32 and pageCount 32, a listed page 40 matches and page 64 does not.
bool any_Page_Listed(const uint8_t* pageZero, uint32_t firstPage, uint32_t pageCount)
{
    const uint32_t entries = pageZero[8];
    for (uint32_t index = 0; index < entries && 9 + index < LOG_PAGE_SIZE; ++index)
    {
        const uint32_t page = pageZero[9 + index];
        if (page >= firstPage && page < firstPage + pageCount)
        {
            return true;
        }
    }
    return false;
}

// General-purpose log read in chunks. Logs 04h and 30h list their pages in
// page 0: chunks without a listed page are left zero, not asked for.
opStatus read_GPL_Log(tDevice* device, uint8_t logAddress, uint8_t* data, uint32_t size, uint32_t transferSizeBytes,
                      uint16_t featureRegister)
{
    const uint32_t pages = size / LOG_PAGE_SIZE;
    uint32_t pagesPerCommand = transferSizeBytes / LOG_PAGE_SIZE;
    // A transfer size of 0 leaves the choice to this code: one page per command over USB and IEEE
    // 1394, 32 pages (16 KiB) on other interfaces.
    if (pagesPerCommand == 0)
    {
        const eInterfaceType interface = device->drive_info.interfaceType;
        pagesPerCommand = interface == USB_INTERFACE || interface == IEEE_1394_INTERFACE ? 1 : 32;
    }
    const bool pageListed = logAddress == LOG_DEVICE_STATISTICS || logAddress == LOG_IDENTIFY_DEVICE_DATA;
    for (uint32_t offset = 0; offset < pages; offset += pagesPerCommand)
    {
        const uint32_t count = std::min(pagesPerCommand, pages - offset);
        // The first chunk is asked for without this check because it brings in page 0, which the
        // check reads from data for the later chunks. Skipped chunks rely on the caller having
        // zeroed the buffer.
        if (pageListed && offset != 0 && !any_Page_Listed(data, offset, pagesPerCommand))
        {
            continue;
        }
        const opStatus status = send_ATA_Read_Log_Ext_Cmd(device, logAddress, static_cast<uint16_t>(offset),
                                                          data + static_cast<size_t>(offset) * LOG_PAGE_SIZE,
                                                          count * LOG_PAGE_SIZE, featureRegister);
        if (status != STATUS_SUCCESS)
        {
            // Chunks already read stay in data, so the caller must not use it after an error.
            return status == STATUS_NOT_SUPPORTED ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
        }
    }
    return STATUS_SUCCESS;
}

// Deduces a log's size when the SMART directory cannot be read.
opStatus deduced_SMART_Log_Size(tDevice* device, uint8_t logAddress, uint32_t* logSize)
{
    if (!is_SMART_Enabled(device) || !is_SMART_Error_Logging_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint16_t word80 = get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, 80);
    bool listed = false;
    switch (logAddress)
    {
    case 0x01:
        listed = true;
        break;
    case 0x02:
        // Word 80 has one bit per major ATA version, and the mask keeps bits 6 to 15. A value of
        // 01F0h leaves 01C0h and counts as listed; 003Eh leaves nothing and does not.
        listed = is_ATA_Identify_Word_Valid(word80) && (word80 & 0xFFC0) != 0;
        break;
    case 0x06:
        listed = is_Self_Test_Supported(device);
        break;
    case 0x09:
        listed = is_Self_Test_Supported(device) && is_Selective_Self_Test_Supported(device);
        break;
    default:
        break;
    }
    if (!listed)
    {
        return STATUS_NOT_SUPPORTED;
    }
    *logSize = LOG_PAGE_SIZE;
    return STATUS_SUCCESS;
}
} // namespace

// Asks the general-purpose directory first and the SMART directory second, each only if its flag
// allows it. Once the pointers pass the check, *logSize is 0 until a size is found.
opStatus get_ATA_Log_Size(tDevice* device, uint8_t logAddress, uint32_t* logSize, bool gpl, bool smart)
{
    if (device == nullptr || logSize == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *logSize = 0;
    tAlignedBuffer directory = make_Zeroed_Aligned_Buffer(LOG_PAGE_SIZE, device->os_info.minimumAlignment);
    if (!directory)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (gpl && device->drive_info.ata_Options.generalPurposeLoggingSupported &&
        send_ATA_Read_Log_Ext_Cmd(device, LOG_DIRECTORY, 0, directory.get(), LOG_PAGE_SIZE, 0) == STATUS_SUCCESS)
    {
        *logSize = directory_Entry(directory.get(), logAddress);
        // A zero entry means this directory does not list the log, but the SMART one still may, so
        // the search goes on.
        if (*logSize != 0)
        {
            return STATUS_SUCCESS;
        }
    }
    if (!smart)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Drops what the general-purpose read left, so the SMART entry is not taken from old bytes.
    memset(directory.get(), 0, LOG_PAGE_SIZE);
    if (ata_SMART_Read_Log(device, LOG_DIRECTORY, directory.get(), LOG_PAGE_SIZE) == STATUS_SUCCESS)
    {
        *logSize = directory_Entry(directory.get(), logAddress);
        // A directory that could be read settles the matter: a zero entry is final, and a size is
        // deduced only when the read itself fails.
        return *logSize != 0 ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
    }
    return deduced_SMART_Log_Size(device, logAddress, logSize);
}

opStatus get_ATA_Log(tDevice* device, uint8_t logAddress, const char* logName, const char* fileExtension, bool gpl,
                     bool smart, bool toBuffer, uint8_t* buffer, uint32_t bufferSize, const char* outputFolder,
                     uint32_t transferSizeBytes, uint16_t featureRegister)
{
    (void)logName;
    (void)fileExtension;
    (void)outputFolder;
    if (device == nullptr || transferSizeBytes % LOG_PAGE_SIZE != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!toBuffer)
    {
        return STATUS_NOT_SUPPORTED;   // log files are written by the log pulls, not built yet
    }
    if (buffer == nullptr || bufferSize == 0 || bufferSize % LOG_PAGE_SIZE != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if ((logAddress == 0xE0 || logAddress == 0xE1) && device->drive_info.passThroughHackSet.SCTSM)
    {
        gpl = false;   // SCT logs through SMART commands only
    }
    // The general-purpose form needs the drive to have general-purpose logging.
    const bool useGPL = gpl && device->drive_info.ata_Options.generalPurposeLoggingSupported;
    if (!useGPL && !smart)
    {
        return gpl ? STATUS_NOT_SUPPORTED : STATUS_SUCCESS;
    }
    // The read goes into a zeroed scratch buffer and is copied out only after success, so the
    // caller's buffer is unchanged on error. The zeroes also stand in for the pages that
    // read_GPL_Log skips.
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(bufferSize, device->os_info.minimumAlignment);
    if (!log)
    {
        perror("Calloc Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    // The general-purpose form wins when both are allowed, and a failure there is not retried
    // through SMART.
    const opStatus status = useGPL ? read_GPL_Log(device, logAddress, log.get(), bufferSize, transferSizeBytes,
                                                  featureRegister)
                                   : ata_SMART_Read_Log(device, logAddress, log.get(), bufferSize);
    if (status != STATUS_SUCCESS)
    {
        return useGPL ? status : STATUS_FAILURE;
    }
    memcpy(buffer, log.get(), bufferSize);
    return STATUS_SUCCESS;
}

namespace
{
// What a refused MODE SENSE (10) tells about the next try.
enum class eTenByteRefusal
{
    TryMode6,        // the command is unknown: ask with MODE SENSE (6)
    RetryMode6,      // an invalid field without a pointer to it: one retry with MODE SENSE (6)
    NotSupported,
    Failure,
};

// Works from the sense data of the last command, so it has to run before another command is sent
// to the device. Sense keys other than illegal request, and additional codes other than the two
// tested here, end as Failure.
eTenByteRefusal judge_Mode_Sense_10_Refusal(const tDevice* device, uint8_t subpage)
{
    senseDataFields sense{};
    get_Sense_Data_Fields(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &sense);
    if (sense.senseKey != SENSE_KEY_ILLEGAL_REQUEST)
    {
        return eTenByteRefusal::Failure;
    }
    if (sense.asc == 0x20 && sense.ascq == 0x00)
    {
        return eTenByteRefusal::TryMode6;
    }
    if (sense.asc == 0x24 && sense.ascq == 0x00)
    {
        const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
        const bool fieldPointer = sense.senseKeySpecificInformation.senseKeySpecificValid != 0 &&
                                  sense.senseKeySpecificInformation.type == SENSE_KEY_SPECIFIC_FIELD_POINTER;
        // 24h/00h is an invalid field in the command block. A field pointer shows which field was
        // refused, so the answer is taken as final. It is also final for a subpage request, and
        // when the hacks already choose MODE SENSE (6) or its success count is not 0.
        if (fieldPointer || subpage != 0 || hacks.useModeSense6ForPages || hacks.modeSense6NoSubpageSuccesses != 0)
        {
            return eTenByteRefusal::NotSupported;
        }
        return eTenByteRefusal::RetryMode6;
    }
    return eTenByteRefusal::Failure;
}

// The page in a good reply: a mode data length, the page code, and the
// subpage when one was asked for.
bool is_Mode_Reply_Of(const uint8_t* data, uint32_t length, bool sixByte, uint8_t modePage, uint8_t subpage)
{
    uint16_t modeDataLength = 0;
    uint16_t blockDescriptorLength = 0;
    size_t header = 0;
    if (sixByte)
    {
        uint8_t dataLength = 0;
        uint8_t descriptorLength = 0;
        get_Mode_Parameter_Header_6(data, length, &dataLength, nullptr, nullptr, &descriptorLength);
        modeDataLength = dataLength;
        blockDescriptorLength = descriptorLength;
        header = MODE_PARAMETER_HEADER_6_LEN;
    }
    else
    {
        get_Mode_Parameter_Header_10(data, length, &modeDataLength, nullptr, nullptr, nullptr,
                                     &blockDescriptorLength);
        header = MODE_PARAMETER_HEADER_10_LEN;
    }
    const size_t pageOffset = header + blockDescriptorLength;
    // The offset is checked against length before data is read at it, since the block descriptor
    // length comes from the drive. With a 4-byte header and one 8-byte descriptor the page starts
    // at byte 12. The 3Fh mask drops the two top bits of the page byte, so 8Ah still matches page
    // 0Ah.
    if (modeDataLength == 0 || pageOffset >= length || (data[pageOffset] & 0x3F) != modePage)
    {
        return false;
    }
    if (subpage != 0)
    {
        return (data[pageOffset] & 0x40) != 0 && pageOffset + 1 < length && data[pageOffset + 1] == subpage;
    }
    return true;
}
} // namespace

// Tries MODE SENSE (10) unless the device is known to need the 6-byte form, may fall back to MODE
// SENSE (6) once, and then checks that the reply holds the requested page. The caller's buffer and
// used6ByteCommand are written only on success.
opStatus get_SCSI_Mode_Page(tDevice* device, uint8_t pageControl, uint8_t modePage, uint8_t subpage,
                            const char* logName, const char* fileExtension, bool toBuffer, uint8_t* buffer,
                            uint32_t bufferSize, const char* outputFolder, bool* used6ByteCommand)
{
    (void)logName;
    (void)fileExtension;
    (void)outputFolder;
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    if (hacks.NMP || (hacks.NMSP && subpage != 0))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (!toBuffer)
    {
        return STATUS_NOT_SUPPORTED;   // mode page files are written by the log pulls, not built yet
    }
    if (buffer == nullptr || bufferSize == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint8_t* inquiry = device->drive_info.scsiVpdData.inquiryData;
    // The 6-byte form is used at once for an old SCSI version, peripheral device type 0Eh,
    // response data format 1, or a hack that asks for it. useModeSense6ForPages counts only
    // without a subpage.
    bool sixByte = device->drive_info.scsiVersion <= 1 || (inquiry[0] & 0x1F) == 0x0E || (inquiry[3] & 0x0F) == 1 ||
                   hacks.MP6 || (hacks.useModeSense6ForPages && subpage == 0);
    tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(bufferSize, device->os_info.minimumAlignment);
    if (!reply)
    {
        perror("Calloc failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    bool retried = false;
    if (!sixByte)
    {
        const bool longLBA = device->drive_info.deviceMaxLBA > UINT32_MAX;
        // Clamped before the cast: a 70000-byte buffer asks for 65535 bytes, where the cast alone
        // would ask for 4464.
        const uint16_t length = static_cast<uint16_t>(std::min<uint32_t>(bufferSize, UINT16_MAX));
        if (scsi_Mode_Sense_10(device, modePage, length, subpage, false, longLBA, pageControl, reply.get()) !=
            STATUS_SUCCESS)
        {
            switch (judge_Mode_Sense_10_Refusal(device, subpage))
            {
            case eTenByteRefusal::TryMode6:
                sixByte = true;
                break;
            case eTenByteRefusal::RetryMode6:
                sixByte = true;
                retried = true;
                break;
            case eTenByteRefusal::NotSupported:
                return STATUS_NOT_SUPPORTED;
            case eTenByteRefusal::Failure:
                return STATUS_FAILURE;
            }
        }
    }
    // MODE SENSE (6) carries an 8-bit allocation length: ask for as much of
    // the caller's buffer as it can hold, never a length cut to its low byte.
    const uint32_t length = sixByte ? std::min<uint32_t>(bufferSize, MODE_SENSE_6_MAX_LENGTH) : bufferSize;
    if (sixByte)
    {
        // The refused MODE SENSE (10) may have left bytes in reply, and the page check below would
        // read them as part of this answer.
        memset(reply.get(), 0, bufferSize);
        if (scsi_Mode_Sense_6(device, modePage, static_cast<uint8_t>(length), subpage, false, pageControl,
                              reply.get()) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
    }
    if (!is_Mode_Reply_Of(reply.get(), length, sixByte, modePage, subpage))
    {
        return STATUS_FAILURE;
    }
    // RetryMode6 is chosen only while this success count is 0, so a nonzero count here was raised
    // after that verdict. Later requests without a subpage then skip MODE SENSE (10).
    if (retried && hacks.modeSense6NoSubpageSuccesses != 0 && !is_Buffer_All_Zero(reply.get(), length))
    {
        hacks.useModeSense6ForPages = true;
    }
    if (used6ByteCommand != nullptr)
    {
        *used6ByteCommand = sixByte;
    }
    memcpy(buffer, reply.get(), bufferSize);
    return STATUS_SUCCESS;
}
