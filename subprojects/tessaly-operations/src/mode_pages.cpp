// SCSI mode pages: read-modify-write of one page, reset to default or saved
// values, and the page-policy and revert-to-defaults questions.
#include "mode_pages.h"

#include "checked_allocation.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// Page code 3Fh and subpage code FFh are the wildcards of MODE SENSE: each makes the drive return
// a list instead of one page.
constexpr uint8_t ALL_PAGES = 0x3F;
constexpr uint8_t ALL_SUBPAGES = 0xFF;

// The header of the 6-byte commands has 4 bytes, that of the 10-byte commands 8. The block
// descriptors follow it, and then the pages.
size_t header_Length(bool sixByte)
{
    return sixByte ? 4 : 8;
}

// Length of the page at data[offset] from its own header.
size_t page_Length(const uint8_t* page)
{
    // Bit 6 of byte 0 marks the subpage format with a 16-bit length in bytes 2-3; otherwise byte 1
    // holds the length. Neither counts the bytes up to and including itself, hence + 4 and + 2: a
    // page with 12h in byte 1 is 20 bytes long.
    const bool subpageFormat = (page[0] & 0x40) != 0;
    return subpageFormat ? (static_cast<size_t>(page[2]) << 8 | page[3]) + 4 : static_cast<size_t>(page[1]) + 2;
}

// The field is reserved in MODE SELECT, so data that came from MODE SENSE must have it zeroed
// before it goes back. It is one byte in the short header and two in the long one.
void clear_Mode_Data_Length(uint8_t* data, bool sixByte)
{
    data[0] = 0;
    if (!sixByte)
    {
        data[1] = 0;
    }
}

// The command has to match the header form the data was read with, since the two forms place their
// fields differently.
opStatus mode_Select(tDevice* device, bool sixByte, uint8_t* data, uint32_t length, bool pageFormat, bool save)
{
    if (sixByte)
    {
        return scsi_Mode_Select_6(device, static_cast<uint8_t>(length), pageFormat, save, false, data, length);
    }
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), pageFormat, save, false, data, length);
}

// One mode sense result. length is the size asked for and allocated; sixByte is set by the read
// and decides how the header is parsed and which MODE SELECT sends the data back.
struct tModeData
{
    tAlignedBuffer data;
    uint32_t length = 0;
    bool sixByte = false;
};

// Reads a page (or all pages) with the page control; the status says why not.
opStatus read_Mode_Data(tDevice* device, uint8_t pageControl, uint8_t pageCode, uint8_t subpage, tModeData& out,
                        opStatus sizeFailure = STATUS_NOT_SUPPORTED, opStatus readFailure = STATUS_NOT_SUPPORTED)
{
    uint32_t size = 0;
    // A reported size of 0 counts as a failure too, so no empty buffer is allocated or parsed.
    if (get_SCSI_Mode_Page_Size(device, 0, pageCode, subpage, &size) != STATUS_SUCCESS || size == 0)
    {
        return sizeFailure;
    }
    out.data = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!out.data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    out.length = size;
    if (get_SCSI_Mode_Page(device, pageControl, pageCode, subpage, nullptr, nullptr, true, out.data.get(), size,
                           nullptr, &out.sixByte) != STATUS_SUCCESS)
    {
        return readFailure;
    }
    return STATUS_SUCCESS;
}

// Page control values of MODE SENSE: 0 current, 2 default, 3 saved. A kind not named here is
// treated as a reset to default.
uint8_t source_Page_Control(int kind)
{
    switch (kind)
    {
    case MODE_UPDATE_REVERT_TO_SAVED:
        return 3;
    case MODE_UPDATE_SAVE_CURRENT:
        return 0;
    default:
        return 2;
    }
}

// Sends no parameter data. Sense 05h/20h/00h means the drive does not know the command's operation
// code, and only then is the 6-byte form tried; for other errors the status of the 10-byte command
// stands. The sense data must be read before another command replaces it.
opStatus revert_All_To_Defaults(tDevice* device)
{
    opStatus status = scsi_Mode_Select_10(device, 0, true, true, true, nullptr, 0);
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &key, &asc, &ascq, &fru);
    if (key == 0x05 && asc == 0x20 && ascq == 0x00)
    {
        status = scsi_Mode_Select_6(device, 0, true, true, true, nullptr, 0);
    }
    return status;
}
} // namespace

// Returns 0 for "no page", which cannot clash with a real offset because the header alone takes 4
// or 8 bytes. A 6-byte header with one 8-byte block descriptor gives 12; if the data is just 12
// bytes long, the result is 0.
size_t mode_Page_Offset(const uint8_t* data, uint32_t length, bool sixByteHeader)
{
    const size_t header = header_Length(sixByteHeader);
    if (data == nullptr || length < header)
    {
        return 0;
    }
    const size_t descriptors = sixByteHeader ? data[3] : (static_cast<size_t>(data[6]) << 8 | data[7]);
    const size_t offset = header + descriptors;
    return offset < length ? offset : 0;
}

opStatus scsi_Set_Mode_Page(tDevice* device, const uint8_t* page, uint16_t length, bool save)
{
    if (device == nullptr || page == nullptr || length == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint8_t pageCode = page[0] & 0x3F;
    const uint8_t subpage = (page[0] & 0x40) != 0 && length > 1 ? page[1] : 0;
    tModeData current{};
    // The current page is read even though it will be overwritten: its header and block
    // descriptors have to go back with the new page.
    const opStatus status = read_Mode_Data(device, 0, pageCode, subpage, current);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const size_t offset = mode_Page_Offset(current.data.get(), current.length, current.sixByte);
    // The caller's page goes where the drive's page is; a page the drive's
    // header and block descriptors leave no room for is not sent at all.
    if (offset == 0 || offset + length > current.length)
    {
        return STATUS_FAILURE;
    }
    clear_Mode_Data_Length(current.data.get(), current.sixByte);
    // If the caller's page is shorter than the drive's, the remaining bytes keep their current
    // values and are sent along.
    memcpy(current.data.get() + offset, page, length);
    // Page 0 is vendor specific and need not follow the page format, so the page format flag is
    // off for it.
    return mode_Select(device, current.sixByte, current.data.get(), current.length, pageCode != 0, save) ==
                   STATUS_SUCCESS
               ? STATUS_SUCCESS
               : STATUS_FAILURE;
}

// Reads the values chosen by kind and writes them back as the current ones, and also as the saved
// ones where a page can be saved. One page goes back in the buffer it was read into; a wildcard
// for page or subpage makes it walk the list and send each page by itself.
opStatus scsi_Update_Mode_Page(tDevice* device, uint8_t pageCode, uint8_t subpage, int kind)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool allPages = pageCode == ALL_PAGES || subpage == ALL_SUBPAGES;
    // The single revert command covers the whole drive, so it is used only when both codes are
    // wildcards and the drive reports support; other requests go page by page.
    if (pageCode == ALL_PAGES && subpage == ALL_SUBPAGES && kind == MODE_UPDATE_RESET_TO_DEFAULT &&
        is_Mode_Select_RTD_Supported(device))
    {
        return revert_All_To_Defaults(device);
    }
    tModeData source{};
    const opStatus status = read_Mode_Data(device, source_Page_Control(kind), pageCode, subpage, source,
                                           STATUS_NOT_SUPPORTED, allPages ? STATUS_FAILURE : STATUS_NOT_SUPPORTED);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    uint8_t* const data = source.data.get();
    if (data == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const size_t first = mode_Page_Offset(data, source.length, source.sixByte);
    if (!allPages)
    {
        if (first == 0)
        {
            return STATUS_FAILURE;
        }
        // Bit 7 tells whether the drive can save the page. It is noted before being cleared,
        // because it is reserved in MODE SELECT, and it then decides whether saving is requested.
        const bool saveable = (data[first] & 0x80) != 0;
        clear_Mode_Data_Length(data, source.sixByte);
        data[first] &= 0x7F;
        return mode_Select(device, source.sixByte, data, source.length, pageCode != 0, saveable) ==
                       STATUS_SUCCESS
                   ? STATUS_SUCCESS
                   : STATUS_FAILURE;
    }
    const uint32_t modeDataLength = source.sixByte ? data[0] : (static_cast<uint32_t>(data[0]) << 8 |
                                                                       data[1]);
    // The mode data length serves only as a test for an empty answer; the walk below is bounded by
    // source.length.
    if (first == 0 || modeDataLength == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    bool anyAccepted = false;
    // page_Length is at least 2, so each round moves forward and the walk ends.
    for (size_t offset = first; offset + 2 <= source.length;)
    {
        const uint8_t* page = data + offset;
        const size_t length = page_Length(page);
        if (offset + length > source.length)
        {
            break;   // a page the data does not hold whole
        }
        // Each page travels with its own copy of the header and block descriptors, so a page the
        // drive refuses does not take the others down with it. With first = 12 and a 20-byte page,
        // 32 bytes are sent.
        const uint32_t total = static_cast<uint32_t>(first + length);
        tAlignedBuffer one = make_Zeroed_Aligned_Buffer(total, device->os_info.minimumAlignment);
        if (!one)
        {
            return STATUS_MEMORY_FAILURE;
        }
        memcpy(one.get(), data, first);
        memcpy(one.get() + first, page, length);
        clear_Mode_Data_Length(one.get(), source.sixByte);
        const uint8_t code = page[0] & 0x3F;
        const uint8_t sub = (page[0] & 0x40) != 0 ? page[1] : 0;
        const bool saveable = (page[0] & 0x80) != 0;
        one[first] &= 0x7F;
        if (mode_Select(device, source.sixByte, one.get(), total, code != 0, saveable) == STATUS_SUCCESS)
        {
            anyAccepted = true;
        }
        else
        {
            printf("WARNING! Unable to reset page %Xh", code);
            if (sub != 0)
            {
                printf(" - %Xh", sub);
            }
            printf("\n");
        }
        offset += length;
    }
    // One accepted page is enough for success; refused pages show up only in the printed warnings.
    return anyAccepted ? STATUS_SUCCESS : STATUS_FAILURE;
}

bool is_Mode_Select_RTD_Supported(tDevice* device)
{
    if (device == nullptr || device->drive_info.scsiVersion <= 1)
    {
        return false;
    }
    constexpr uint32_t LENGTH = 64;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(LENGTH, device->os_info.minimumAlignment);
    // The drive must echo the page code in byte 1 before bit 3 of byte 8 is believed. A failed
    // allocation or inquiry reads as "not supported".
    return page && scsi_Inquiry(device, page.get(), LENGTH, 0x86, true, false) == STATUS_SUCCESS &&
           page[1] == 0x86 && (page[8] & 0x08) != 0;
}

// Looks the page up in the mode page policy list and returns the shared bit of the first matching
// entry. False can also mean that the list could not be read or has no match, so it does not prove
// that each logical unit has its own page.
bool scsi_Mode_Pages_Shared_By_Multiple_Logical_Units(tDevice* device, uint8_t pageCode, uint8_t subpage)
{
    if (device == nullptr)
    {
        return false;
    }
    constexpr uint32_t HEADER = 4;
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(HEADER, device->os_info.minimumAlignment);
    if (!header || scsi_Inquiry(device, header.get(), HEADER, 0x87, true, false) != STATUS_SUCCESS)
    {
        return false;
    }
    // The first inquiry fetches just 4 bytes to learn the full size. A length field of 8 gives 12
    // bytes, with two 4-byte entries at offsets 4 and 8.
    const uint32_t length = (static_cast<uint32_t>(header[2]) << 8 | header[3]) + 4;
    tAlignedBuffer policy = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!policy || scsi_Inquiry(device, policy.get(), length, 0x87, true, false) != STATUS_SUCCESS)
    {
        return false;
    }
    for (uint32_t offset = 4; offset + 4 <= length && offset <= 65534; offset += 4)
    {
        const uint8_t code = policy[offset] & 0x3F;
        const uint8_t sub = policy[offset + 1];
        // An entry matches by exact codes or as a wildcard: 3Fh/00h stands for all pages without a
        // subpage, 3Fh/FFh for all pages and subpages.
        if ((code == pageCode && sub == subpage) || (code == 0x3F && sub == 0 && subpage == 0) ||
            (code == 0x3F && sub == 0xFF))
        {
            return (policy[offset + 2] & 0x80) != 0;
        }
    }
    return false;
}

// The result is in the printed text alone: the return value is 0 whether the drive is ready, not
// ready or null.
int show_Test_Unit_Ready_Status(tDevice* device)
{
    if (device == nullptr)
    {
        return 0;
    }
    scsiStatus status{};
    // A sense key other than 0 counts as not ready even when the command itself succeeded.
    if (scsi_Test_Unit_Ready(device, &status) != STATUS_SUCCESS || status.senseKey != 0)
    {
        printf("NOT READY\n");
        const uint32_t verbosity = device->verbosityLevel;
        // Raised for this one call, whatever the user chose, and put back right after it; the call
        // is made for its effect, so its status is ignored.
        device->verbosityLevel = 2;
        [[maybe_unused]] const opStatus meaning =
            check_Sense_Key_ASC_ASCQ_And_FRU(device, status.senseKey, status.asc, status.ascq, status.fru);
        device->verbosityLevel = verbosity;
    }
    else
    {
        printf("READY\n");
    }
    return 0;
}
