// SCSI mode pages: read-modify-write of one page, reset to default or saved
// values, and the page-policy and revert-to-defaults questions.
#include "mode_pages.h"

#include "byte_order.h"
#include "checked_allocation.h"
#include "data_dump.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <cstring>
#include <utility>

namespace
{

// The mode parameter header is 4 bytes for the six-byte commands and 8 for the ten-byte ones, so
// every offset into mode data depends on which command was used.
size_t header_Length(bool sixByte)
{
    return sixByte ? 4 : 8;
}

// Length of a page from its own header; 0 when the header did not come back.
size_t page_Length(std::span<const uint8_t> page)
{
    if (page.size() < 2)
    {
        return 0;
    }
    // Bit 6 of the first byte selects the subpage format, which has a 4-byte header with a
    // two-byte length instead of a 2-byte header with a one-byte length.
    const bool subpageFormat = (page[0] & 0x40) != 0;
    if (subpageFormat)
    {
        // The stored length leaves out the header, so 0x001C in bytes 2 and 3 means a page of 32
        // bytes.
        return scsi_Field_Returned(page, 2, 2) ? get_Be(page, 2, 2) + 4 : 0;
    }
    // In the short format the header is 2 bytes: a length byte of 0x12 means a page of 20 bytes.
    return static_cast<size_t>(page[1]) + 2;
}

// The mode data length of the header: 0 when it did not come back.
uint32_t mode_Data_Length(std::span<const uint8_t> returned, bool sixByte)
{
    if (returned.size() < header_Length(sixByte))
    {
        return 0;
    }
    // The value does not count the length field itself, which is one byte in the short header and
    // two in the long one; read_All_Pages adds those two back.
    return static_cast<uint32_t>(sixByte ? returned[0] : get_Be(returned, 0, 2));
}

// The field is reserved in MODE SELECT, so the value left by MODE SENSE has to be cleared before
// the same buffer is sent back.
void clear_Mode_Data_Length(uint8_t* data, bool sixByte)
{
    data[0] = 0;
    if (!sixByte)
    {
        data[1] = 0;
    }
}

// sixByte must be the value that came with the read, because the data still starts with the header
// of that command size.
opStatus mode_Select(tDevice* device, bool sixByte, uint8_t* data, uint32_t length, bool pageFormat, bool save)
{
    if (sixByte)
    {
        return scsi_Mode_Select_6(device, static_cast<uint8_t>(length), pageFormat, save, false, data, length);
    }
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), pageFormat, save, false, data, length);
}

// The buffer is owned here and returned is only a view into it, so the view must not outlive data.
// It can be shorter than length when the drive moved less than was asked for.
struct tModeData
{
    tAlignedBuffer data;
    uint32_t length = 0;
    bool sixByte = false;
    std::span<const uint8_t> returned;   // what the drive moved of data
};

// All pages (or all subpages) by MODE SENSE(10): the header first for the
// length, then the whole mode data.
opStatus read_All_Pages(tDevice* device, uint8_t pageControl, uint8_t pageCode, uint8_t subpage, tModeData& out,
                        opStatus readFailure)
{
    constexpr uint16_t HEADER_10 = 8;
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(HEADER_10, device->os_info.minimumAlignment);
    if (!header)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // A drive that refuses this first request is reported as not supported. The caller's
    // readFailure applies only to what goes wrong after the drive has accepted it.
    if (scsi_Mode_Sense_10(device, pageCode, HEADER_10, subpage, false, false, pageControl, header.get()) !=
        STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const std::span<const uint8_t> headerReturned = scsi_Returned_Data(device, header.get(), HEADER_10);
    if (headerReturned.size() < HEADER_10)
    {
        return readFailure;   // the length of the mode data did not come back
    }
    // The mode data length leaves out its own two bytes: a value of 190 means 192 bytes in all.
    // The cap keeps the size within the 16-bit allocation length of the command.
    const uint32_t size = std::min<uint32_t>(mode_Data_Length(headerReturned, false) + 2, UINT16_MAX);
    // A total no larger than the header means that no page follows it.
    if (size <= HEADER_10)
    {
        return STATUS_NOT_SUPPORTED;
    }
    out.data = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!out.data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    out.length = size;
    out.sixByte = false;
    // Block descriptors are left in here, unlike in the fixed-size reads, so users of this data
    // must find the first page with mode_Page_Offset.
    if (scsi_Mode_Sense_10(device, pageCode, static_cast<uint16_t>(size), subpage, false, false, pageControl,
                           out.data.get()) != STATUS_SUCCESS)
    {
        return readFailure;
    }
    out.returned = scsi_Returned_Data(device, out.data.get(), size);
    return STATUS_SUCCESS;
}

// Reads a page (or all pages) with the page control; the status says why not:
// a page the drive refuses is not supported, one the size read found but that
// did not come back whole as itself is a failed read.
opStatus read_Mode_Data(tDevice* device, uint8_t pageControl, uint8_t pageCode, uint8_t subpage, tModeData& out,
                        opStatus allPagesReadFailure = STATUS_NOT_SUPPORTED)
{
    // Either wildcard makes the reply a series of pages, which a lookup of one page cannot handle.
    // Only this path uses allPagesReadFailure.
    if (pageCode == SCSI_MODE_PAGE_ALL || subpage == SCSI_MODE_SUBPAGE_ALL)
    {
        return read_All_Pages(device, pageControl, pageCode, subpage, out, allPagesReadFailure);
    }
    uint32_t size = 0;
    if (const opStatus sized = get_SCSI_Mode_Page_Size(device, 0, pageCode, subpage, &size); sized != STATUS_SUCCESS)
    {
        return sized;
    }
    if (size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    out.data = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!out.data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    out.length = size;
    // sixByte is filled in by the call and tells which header the data starts with; parsing the
    // reply and sending it back both depend on it.
    if (const opStatus read = get_SCSI_Mode_Page(device, pageControl, pageCode, subpage, nullptr, nullptr, true,
                                                 out.data.get(), size, nullptr, &out.sixByte);
        read != STATUS_SUCCESS)
    {
        return read;
    }
    // The copy holds the answer of the last command at the same offsets.
    out.returned = scsi_Returned_Data(device, out.data.get(), size);
    return STATUS_SUCCESS;
}

// These are the page control codes of MODE SENSE: 0 for current, 2 for default and 3 for saved
// values. A kind that is not listed reads the defaults.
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

// Sends a MODE SELECT without data but with the revert bit set, so the drive resets its pages by
// itself and none has to be read or sent.
opStatus revert_All_To_Defaults(tDevice* device)
{
    opStatus status = scsi_Mode_Select_10(device, 0, true, true, true, nullptr, 0);
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &key, &asc, &ascq, &fru);
    // Sense 05h/20h/00h is an illegal request for an invalid operation code: the drive does not
    // know the ten-byte command. Only then is the six-byte one tried; any other failure is
    // returned as it is.
    if (key == 0x05 && asc == 0x20 && ascq == 0x00)
    {
        status = scsi_Mode_Select_6(device, 0, true, true, true, nullptr, 0);
    }
    return status;
}
} // namespace

// Returns where the first page starts, behind the header and block descriptors, or 0 for none.
// Zero is unambiguous, as a real offset is at least 4.
size_t mode_Page_Offset(const uint8_t* data, uint32_t length, bool sixByteHeader)
{
    const size_t header = header_Length(sixByteHeader);
    if (data == nullptr || length < header)
    {
        return 0;
    }
    // The descriptor length sits in byte 3 of the short header and in bytes 6 and 7 of the long
    // one. A ten-byte reply with one 8-byte descriptor puts the page at 8 + 8 = 16.
    const size_t descriptors = sixByteHeader ? data[3] : (static_cast<size_t>(data[6]) << 8 | data[7]);
    const size_t offset = header + descriptors;
    return offset < length ? offset : 0;
}

opStatus read_Mode_Page_Reply(tDevice* device, bool sixByte, uint8_t pageCode, uint8_t subpage, uint8_t pageControl,
                              uint32_t allocation, bool disableBlockDescriptors, tModePageReply* reply)
{
    // The allocation must fit the length field of the chosen command, 255 or 65535 bytes; checking
    // here keeps the casts below from cutting it off.
    if (device == nullptr || reply == nullptr || allocation == 0 || allocation > (sixByte ? UINT8_MAX : UINT16_MAX))
    {
        return STATUS_BAD_PARAMETER;
    }
    *reply = tModePageReply{};
    reply->data = make_Zeroed_Aligned_Buffer(allocation, device->os_info.minimumAlignment);
    if (!reply->data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    reply->allocation = allocation;
    reply->sixByte = sixByte;
    const opStatus sense =
        sixByte ? scsi_Mode_Sense_6(device, pageCode, static_cast<uint8_t>(allocation), subpage,
                                    disableBlockDescriptors, pageControl, reply->data.get())
                : scsi_Mode_Sense_10(device, pageCode, static_cast<uint16_t>(allocation), subpage,
                                     disableBlockDescriptors, false, pageControl, reply->data.get());
    if (sense != STATUS_SUCCESS)
    {
        return sense;
    }
    // Set before the page is examined, so STATUS_FAILURE together with answered means that the
    // command worked but the data was not the page asked for.
    reply->answered = true;
    return scsi_Mode_Page_View(scsi_Returned_Data(device, reply->data.get(), allocation), sixByte, pageCode, subpage,
                               &reply->view) == STATUS_SUCCESS
               ? STATUS_SUCCESS
               : STATUS_FAILURE;
}

// A false result means the byte did not come back, and then set keeps its earlier value. The state
// of the bit is reported only through set.
bool mode_Page_Bit(const tModePageReply& reply, size_t offset, uint8_t bit, bool* set)
{
    if (set == nullptr || !reply.has(offset))
    {
        return false;
    }
    *set = (reply.view.page[offset] & bit) != 0;
    return true;
}

// Reads the drive's current page, lays the caller's bytes over it and sends it back. The header
// and block descriptors thus come from the drive, and the caller supplies only the page, starting
// at its page code byte.
opStatus scsi_Set_Mode_Page(tDevice* device, const uint8_t* page, uint16_t length, bool save)
{
    if (device == nullptr || page == nullptr || length == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint8_t pageCode = page[0] & 0x3F;
    // Byte 1 is a subpage number only in the subpage format; otherwise it is the page length and
    // must not be taken for one.
    const uint8_t subpage = (page[0] & 0x40) != 0 && length > 1 ? page[1] : 0;
    tModeData current{};
    const opStatus status = read_Mode_Data(device, 0, pageCode, subpage, current);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // The caller's page goes where the drive's page is, and only over a page
    // of that code that came back whole: a page the drive's header and block
    // descriptors leave no room for, or that came back short or foreign, is
    // not sent at all.
    scsiModePageView view{};
    // The caller's page may be shorter than the drive's, in which case the tail keeps the current
    // values. A longer one is refused, as it would run past the page in the buffer.
    if (scsi_Mode_Page_View(current.returned, current.sixByte, pageCode, subpage, &view) != STATUS_SUCCESS ||
        !view.whole || length > view.page.size())
    {
        return STATUS_FAILURE;
    }
    clear_Mode_Data_Length(current.data.get(), current.sixByte);
    memcpy(current.data.get() + view.offset, page, length);
    // The list ends with the page, so bytes after it are not sent. With an 8-byte header, an
    // 8-byte descriptor and a 20-byte page, 36 bytes go out.
    const uint32_t sent = static_cast<uint32_t>(view.offset + view.page.size());
    // The page format bit is set for every code but 0, the code whose format SCSI leaves to the
    // vendor.
    return mode_Select(device, current.sixByte, current.data.get(), sent, pageCode != 0, save) == STATUS_SUCCESS
               ? STATUS_SUCCESS
               : STATUS_FAILURE;
}

// Reads default, saved or current values, as kind says, and writes them back as the current ones.
// A single page must come back whole and be accepted; with a wildcard each page is sent on its own
// and one accepted page is enough for success.
opStatus scsi_Update_Mode_Page(tDevice* device, uint8_t pageCode, uint8_t subpage, int kind)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool allPages = pageCode == SCSI_MODE_PAGE_ALL || subpage == SCSI_MODE_SUBPAGE_ALL;
    // The one-command shortcut is taken only for a reset of everything to defaults. Its result is
    // final: when it fails, the pages are not sent one by one afterwards.
    if (pageCode == SCSI_MODE_PAGE_ALL && subpage == SCSI_MODE_SUBPAGE_ALL && kind == MODE_UPDATE_RESET_TO_DEFAULT &&
        is_Mode_Select_RTD_Supported(device))
    {
        return revert_All_To_Defaults(device);
    }
    tModeData source{};
    // STATUS_FAILURE is passed in so that a failed read of many pages can be told from a drive
    // that refuses the request.
    const opStatus status =
        read_Mode_Data(device, source_Page_Control(kind), pageCode, subpage, source, STATUS_FAILURE);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    uint8_t* const data = source.data.get();
    if (data == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const std::span<const uint8_t> returned = source.returned;
    if (!allPages)
    {
        // Only the page asked for, back whole, goes back to the drive.
        scsiModePageView view{};
        if (scsi_Mode_Page_View(returned, source.sixByte, pageCode, subpage, &view) != STATUS_SUCCESS || !view.whole)
        {
            return STATUS_FAILURE;
        }
        const size_t first = view.offset;
        // Bit 7 is PS, by which the drive says that it can save the page. It must be read before
        // it is cleared below, because it decides whether the select asks for saving.
        const bool saveable = (data[first] & 0x80) != 0;
        clear_Mode_Data_Length(data, source.sixByte);
        // PS is reserved in MODE SELECT, so it must not go back set.
        data[first] &= 0x7F;
        const uint32_t sent = static_cast<uint32_t>(first + view.page.size());
        return mode_Select(device, source.sixByte, data, sent, pageCode != 0, saveable) == STATUS_SUCCESS
                   ? STATUS_SUCCESS
                   : STATUS_FAILURE;
    }
    // Only returned bytes are searched. An empty reply gives 0 here and ends in
    // STATUS_NOT_SUPPORTED.
    const size_t first = mode_Page_Offset(returned.data(), static_cast<uint32_t>(returned.size()), source.sixByte);
    if (first == 0 || mode_Data_Length(returned, source.sixByte) == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    bool anyAccepted = false;
    // The two bytes needed for each step are the page code and the first length byte. Later pages
    // can be found only through the lengths of the earlier ones, so the walk cannot skip over a
    // broken page.
    for (size_t offset = first; offset + 2 <= returned.size();)
    {
        const uint8_t* page = data + offset;
        const size_t length = page_Length(returned.subspan(offset));
        if (length == 0 || offset + length > returned.size())
        {
            break;   // a page that did not come back whole
        }
        // Each page is sent with its own copy of the header and block descriptors: with first at
        // 16, a 20-byte page makes a list of 36 bytes. Sending pages singly keeps one rejected
        // page from failing the rest.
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
        // The flag was taken from the original page just above, so clearing it in the copy loses
        // nothing.
        one[first] &= 0x7F;
        if (mode_Select(device, source.sixByte, one.get(), total, code != 0, saveable) == STATUS_SUCCESS)
        {
            anyAccepted = true;
        }
        else
        {
            // A refused page is only reported and the loop goes on, so a successful return can
            // still follow warnings.
            printf("WARNING! Unable to reset page %Xh", code);
            if (sub != 0)
            {
                printf(" - %Xh", sub);
            }
            printf("\n");
        }
        offset += length;
    }
    return anyAccepted ? STATUS_SUCCESS : STATUS_FAILURE;
}

// Support is bit 3 of byte 8 in the Extended INQUIRY Data page. A failed INQUIRY, or a page too
// short to hold that byte, counts as no support, and scsi_Update_Mode_Page then resets page by
// page.
bool is_Mode_Select_RTD_Supported(tDevice* device)
{
    if (device == nullptr || device->drive_info.scsiVersion <= 1)
    {
        return false;
    }
    constexpr uint32_t LENGTH = 64;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(LENGTH, device->os_info.minimumAlignment);
    if (!page || scsi_Inquiry(device, page.get(), LENGTH, VPD_PAGE_EXTENDED_INQUIRY, true, false) != STATUS_SUCCESS)
    {
        return false;
    }
    scsiPageView view{};
    return scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), LENGTH), VPD_PAGE_EXTENDED_INQUIRY, &view) ==
               STATUS_SUCCESS &&
           scsi_Field_Returned(view.page, 8, 1) && (view.page[8] & 0x08) != 0;
}

// Looks the page up in the Mode Page Policy VPD page and returns its shared flag. Any failure on
// the way, or no matching descriptor, gives false.
bool scsi_Mode_Pages_Shared_By_Multiple_Logical_Units(tDevice* device, uint8_t pageCode, uint8_t subpage)
{
    if (device == nullptr)
    {
        return false;
    }
    // The first INQUIRY fetches only the 4-byte page header, enough to learn the full length for
    // the second.
    constexpr uint32_t HEADER = 4;
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(HEADER, device->os_info.minimumAlignment);
    if (!header || scsi_Inquiry(device, header.get(), HEADER, VPD_PAGE_MODE_PAGE_POLICY, true, false) != STATUS_SUCCESS)
    {
        return false;
    }
    scsiPageView view{};
    if (scsi_Vpd_Page_View(scsi_Returned_Data(device, header.get(), HEADER), VPD_PAGE_MODE_PAGE_POLICY, &view) !=
        STATUS_SUCCESS)
    {
        return false;
    }
    // The length field leaves out the 4-byte header, so two 4-byte descriptors give a value of 8
    // and a second request of 12 bytes.
    const uint32_t length = static_cast<uint32_t>(get_Be(view.page, 2, 2)) + 4;
    tAlignedBuffer policy = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!policy || scsi_Inquiry(device, policy.get(), length, VPD_PAGE_MODE_PAGE_POLICY, true, false) != STATUS_SUCCESS ||
        scsi_Vpd_Page_View(scsi_Returned_Data(device, policy.get(), length), VPD_PAGE_MODE_PAGE_POLICY, &view) !=
            STATUS_SUCCESS)
    {
        return false;
    }
    // Descriptors (4 bytes) read up to their MLUS byte, where it came back:
    // one that did not is not shared.
    const std::span<const uint8_t> page = view.page;
    for (size_t offset = 4; scsi_Field_Returned(page, offset, 3); offset += 4)
    {
        const uint8_t code = page[offset] & 0x3F;
        const uint8_t sub = page[offset + 1];
        // The first match decides. Besides an exact entry, the all-pages code with subpage 0
        // covers every page asked for without a subpage, and with the all-subpages code it covers
        // everything.
        if ((code == pageCode && sub == subpage) || (code == SCSI_MODE_PAGE_ALL && sub == 0 && subpage == 0) ||
            (code == SCSI_MODE_PAGE_ALL && sub == SCSI_MODE_SUBPAGE_ALL))
        {
            // Bit 7 of the third byte is MLUS, set when logical units share the page.
            return (page[offset + 2] & 0x80) != 0;
        }
    }
    return false;
}

// The result is only printed; the return value is 0 in every case, so it cannot be used to learn
// whether the drive is ready.
int show_Test_Unit_Ready_Status(tDevice* device)
{
    if (device == nullptr)
    {
        return 0;
    }
    scsiStatus status{};
    // Both conditions are needed for READY: the command must succeed and the sense key must be 0.
    if (scsi_Test_Unit_Ready(device, &status) != STATUS_SUCCESS || status.senseKey != 0)
    {
        printf("NOT READY\n");
        const uint32_t verbosity = device->verbosityLevel;
        // The level is raised only for the sense check and put back right after, so the caller's
        // setting survives.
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

// ---------------------------------------------------------------------------
// Printing mode pages
// ---------------------------------------------------------------------------
namespace
{
struct tPageName
{
    uint8_t page;
    int subpage;            // -1: any (the subpage number follows the name)
    uint32_t deviceTypes;   // bit per peripheral device type; 0: any
    const char* name;
};

// Builds the mask that get_SCSI_MP_Name tests against the device type: types({0, 20}) sets bits 0
// and 20, which is 0x00100001. Values must lie between 0 and 31 for the shift to be defined.
constexpr uint32_t types(std::initializer_list<int> list)
{
    uint32_t mask = 0;
    for (const int type : list)
    {
        mask |= UINT32_C(1) << type;
    }
    return mask;
}

// A page code may appear several times when its meaning depends on the device type. The lookup
// takes the first entry whose page, type and subpage all match, so a new general entry must not
// stand before a narrower one.
const tPageName PAGE_NAMES[] = {
    {0x01, 0x00, 0, "Read-Write Error Recovery"},
    {0x02, 0x00, 0, "Disconnect-Reconnect"},
    {0x03, 0x00, types({0, 20}), "Format Device"},
    {0x03, 0x00, types({5}), "MRW CD-RW"},
    {0x04, 0x00, 0, "Rigid Disk Geometry"},
    {0x05, 0x00, 0, "Flexible Disk"},
    {0x06, 0x00, types({7}), "Optical Memory"},
    {0x06, 0x00, types({14}), "RBC Device Parameters"},
    {0x07, 0x00, 0, "Verify Error Recovery"},
    {0x08, 0x00, 0, "Caching"},
    {0x09, 0x00, 0, "Peripheral Device"},
    {0x0A, 0x00, 0, "Control"},
    {0x0A, 0x01, 0, "Control Extension"},
    {0x0A, 0x02, 0, "Application Tag"},
    {0x0A, 0x03, 0, "Command Duration Limit A"},
    {0x0A, 0x04, 0, "Command Duration Limit B"},
    {0x0A, 0x05, 0, "IO Advice Hints Grouping"},
    {0x0A, 0x06, 0, "Background Operation Control"},
    {0x0A, 0xF0, 0, "Control Data Protection"},
    {0x0A, 0xF1, 0, "PATA Control"},
    {0x0B, 0x00, 0, "Medium Types Supported"},
    {0x0C, 0x00, 0, "Notch And Partition"},
    {0x0D, 0x00, types({0, 20}), "Power Condition"},
    {0x0D, 0x00, types({5}), "CD Device Parameters"},
    {0x0E, 0x00, 0, "CD Audio Control"},
    {0x0E, 0x01, 0, "Target Device"},
    {0x0E, 0x02, 0, "DT Devuce Primary Port"},
    {0x0E, 0x03, 0, "Logical Unit"},
    {0x0E, 0x04, 0, "Target Device Serial Number"},
    {0x0F, 0x00, 0, "Data Compression"},
    {0x10, 0x00, types({0, 20}), "XOR Control"},
    {0x10, 0x00, types({1}), "Device Configuration"},
    {0x10, 0x01, 0, "Device Configuration Extension"},
    {0x11, 0x00, 0, "Medium Partition (1)"},
    {0x14, 0x00, 0, "Enclosure Services Management"},
    {0x15, -1, 0, "Extended - "},
    {0x16, -1, 0, "Extended Device Type Specific - "},
    {0x18, -1, 0, "Protocol Specific Logical Unit - "},
    {0x19, -1, 0, "Protocol Specific Port - "},
    {0x1A, 0x00, 0, "Power Condition"},
    {0x1A, 0x01, 0, "Power Consumption"},
    {0x1A, 0xF1, 0, "ATA Power Condition"},
    {0x1B, 0x00, 0, "LUN Mapping"},
    {0x1C, 0x00, types({1, 8, 18}), "Informational Exceptions Control (Tape)"},
    {0x1C, 0x00, types({0, 7, 20}), "Informational Exceptions Control"},
    {0x1C, 0x00, types({5}), "Fault/Failure Reporting"},
    {0x1C, 0x01, 0, "Background Control"},
    {0x1C, 0x02, 0, "Logical Block Provisioning"},
    {0x1D, 0x00, types({5}), "C/DVD Time-Out And Protect"},
    {0x1D, 0x00, types({8}), "Element Address Assignments"},
    {0x1D, 0x00, types({1}), "Medium Configuration"},
    {0x1E, 0x00, 0, "Transport Geometry Parameters"},
    {0x1F, 0x00, 0, "Device Capabilities"},
    {0x2A, 0x00, types({5}), "CD Capabilities and Mechanical Status"},
};

// Indexed by the page control value, so the order must stay current, changeable, default, saved.
const char* const PAGE_CONTROL_LABELS[] = {" Current Values", " Changable Values", " Default Values", " Saved Values"};
constexpr const char* EQUALS_LINE =
    "==================================================================================";   // 82

// Each width is one more than the length of the label for that page control: 17 characters give 18
// and 13 give 14. Saved values get one column more when a subpage is shown, as the title can then
// be longer than the label.
int hex_Dump_Width(uint8_t pageControl, bool subpageShown)
{
    switch (pageControl)
    {
    case 1:
        return 18;
    case 3:
        return subpageShown ? 15 : 14;
    default:
        return 16;
    }
}

void print_Title(int width, uint8_t pageCode, bool showSubpage, uint8_t subpage, const char* name, uint8_t pageControl)
{
    // The width works as a precision on a fixed string, so a width beyond the length of that
    // string just prints all of it.
    printf("\n%.*s\n", width, EQUALS_LINE);
    printf(" Page %Xh", pageCode);
    if (showSubpage)
    {
        printf(" - %Xh", subpage);
    }
    if (name != nullptr && name[0] != '\0')
    {
        printf(" %s", name);
    }
    printf("\n");
    // A page control without a label leaves its line empty instead of reading past the table.
    if (pageControl < std::size(PAGE_CONTROL_LABELS))
    {
        printf("%s", PAGE_CONTROL_LABELS[pageControl]);
    }
    printf("\n%.*s\n", width, EQUALS_LINE);
}

void print_Not_Supported(uint8_t pageCode, uint8_t subpage, uint8_t pageControl)
{
    const uint8_t page[2] = {pageCode, subpage};
    // A length of 2 is what makes the printing function write the title and "Not Supported."
    // instead of page data.
    print_Mode_Page_Named(0, page, 2, pageControl, false);
}
} // namespace

// Leaves an empty string when no entry matches. The buffer must hold
// SCSI_MODE_PAGE_NAME_MAX_LENGTH bytes, because all of them are cleared first.
void get_SCSI_MP_Name(uint8_t deviceType, uint8_t pageCode, uint8_t subpage, char* name)
{
    if (name == nullptr)
    {
        return;
    }
    memset(name, 0, SCSI_MODE_PAGE_NAME_MAX_LENGTH);
    for (const tPageName& entry : PAGE_NAMES)
    {
        // A type of 32 or more would be an undefined shift, so it matches only the entries that
        // hold for any device type.
        const bool typeMatches = entry.deviceTypes == 0 || (deviceType < 32 && (entry.deviceTypes >> deviceType & 1) != 0);
        if (entry.page != pageCode || !typeMatches || (entry.subpage >= 0 && entry.subpage != subpage))
        {
            continue;
        }
        if (entry.subpage < 0)
        {
            // Wildcard entries end in a dash and take the subpage in decimal: page 19h with
            // subpage 1 becomes "Protocol Specific Port - 1".
            snprintf(name, SCSI_MODE_PAGE_NAME_MAX_LENGTH, "%s%u", entry.name, static_cast<unsigned>(subpage));
        }
        else
        {
            snprintf(name, SCSI_MODE_PAGE_NAME_MAX_LENGTH, "%s", entry.name);
        }
        return;
    }
}

int print_Mode_Page_Named(uint8_t inquiryByte0, const uint8_t* page, uint32_t length, uint8_t pageControl,
                          bool hexDump)
{
    if (page == nullptr || length == 0)
    {
        return 0;
    }
    // Two bytes or fewer cannot hold any page content, so such input is taken as the sign of an
    // unsupported page.
    if (length <= 2)
    {
        const bool showSubpage = length == 2 && (page[0] & 0x40) != 0;
        const uint8_t subpage = length == 2 ? page[1] : 0;
        print_Title(hex_Dump_Width(pageControl, showSubpage), page[0] & 0x3F, showSubpage, subpage, nullptr,
                    pageControl);
        printf("Not Supported.\n");
        return 0;
    }
    const uint8_t pageCode = page[0] & 0x3F;
    const bool subpageFormat = (page[0] & 0x40) != 0;
    const uint8_t subpage = subpageFormat ? page[1] : 0;
    // The page's own length is used, but never more than the caller passed, so a page that claims
    // more than it holds is printed only as far as it goes.
    const uint32_t pageLength = static_cast<uint32_t>(std::min<size_t>(
        subpageFormat && length >= 4 ? page_Length({page, length}) : static_cast<size_t>(page[1]) + 2, length));
    // The plain listing takes two digits per byte with a space between them, so a 20-byte page is
    // 3 * 20 - 1 = 59 columns wide.
    int width = hexDump ? hex_Dump_Width(pageControl, subpage != 0) : static_cast<int>(3 * pageLength - 1);
    char name[SCSI_MODE_PAGE_NAME_MAX_LENGTH] = {};
    get_SCSI_MP_Name(static_cast<uint8_t>(inquiryByte0 & 0x1F), pageCode, subpage, name);
    const int nameLength = static_cast<int>(strlen(name));
    if (width < nameLength + 6)
    {
        // Widens the rule to one column more than the title. " Page 1h Read-Write Error Recovery"
        // has 34 characters, and its 25-character name gives 25 + 1 + 0 + 9 = 35. Two-digit page
        // and subpage numbers add a column each.
        width = nameLength + 1 + (pageCode > 0x0F ? 1 : 0) + (subpage == 0 ? 9 : (subpage > 0x0F ? 15 : 14));
    }
    print_Title(width, pageCode, subpage != 0, subpage, name, pageControl);
    if (hexDump)
    {
        print_Data_Hex_Dump(page, pageLength, false);
    }
    else
    {
        for (uint32_t index = 0; index < pageLength; ++index)
        {
            printf(index == 0 ? "%02X" : " %02X", page[index]);
        }
        printf("\n");
    }
    return 0;
}

// Prints one page or, with a wildcard, each page of the reply. The return value is 0 whatever
// happens, and a failed read other than an unsupported page prints nothing.
int show_SCSI_Mode_Page(tDevice* device, uint8_t pageCode, uint8_t subpage, uint8_t pageControl, bool hexDump)
{
    if (device == nullptr)
    {
        return 0;
    }
    tModeData mode{};
    // With STATUS_FAILURE for a broken read of all pages, only a real refusal reaches the "Not
    // Supported." output.
    const opStatus status = read_Mode_Data(device, pageControl, pageCode, subpage, mode, STATUS_FAILURE);
    if (status == STATUS_NOT_SUPPORTED)
    {
        print_Not_Supported(pageCode, subpage, pageControl);
        return 0;
    }
    uint8_t* const data = mode.data.get();
    if (status != STATUS_SUCCESS || data == nullptr)
    {
        return 0;
    }
    const bool sixByte = mode.sixByte;
    // Only what the drive moved is printed.
    const uint32_t size = static_cast<uint32_t>(mode.returned.size());
    // The low five bits of the first INQUIRY byte are the device type, which selects among the
    // names that share a page code.
    const uint8_t deviceType = device->drive_info.scsiVpdData.inquiryData[0];
    const size_t first = mode_Page_Offset(data, size, sixByte);
    if (mode_Data_Length(mode.returned, sixByte) == 0)
    {
        printf("No mode page data was returned.\n");
        return 0;
    }
    if (first == 0)
    {
        return 0;   // the block descriptors leave no page in the data
    }
    if (pageCode != SCSI_MODE_PAGE_ALL && subpage != SCSI_MODE_SUBPAGE_ALL)
    {
        // Another page than the one asked for is not shown as it.
        scsiModePageView view{};
        if (scsi_Mode_Page_View(mode.returned, sixByte, pageCode, subpage, &view) == STATUS_SUCCESS)
        {
            print_Mode_Page_Named(deviceType, view.page.data(), static_cast<uint32_t>(view.page.size()), pageControl,
                                  hexDump);
        }
        return 0;
    }
    // Steps from page to page by their own lengths, as scsi_Update_Mode_Page does, but for display
    // only.
    for (size_t offset = first; offset + 2 <= size;)
    {
        // A last page that was cut off is shown as far as it came back, whereas the update path
        // stops there, since a partial page must not be written.
        const size_t length = std::min<size_t>(page_Length(mode.returned.subspan(offset)), size - offset);
        if (length == 0)
        {
            break;   // the page's own header did not come back
        }
        print_Mode_Page_Named(deviceType, data + offset, static_cast<uint32_t>(length), pageControl, hexDump);
        offset += length;
    }
    return 0;
}

// Page control runs from 0 to 3, so current, changeable, default and saved values are printed in
// that order, each with its own read. One that the drive lacks does not stop the others.
int show_SCSI_Mode_Page_All_Controls(tDevice* device, uint8_t pageCode, uint8_t subpage, bool hexDump)
{
    for (uint8_t pageControl = 0; pageControl <= 3; ++pageControl)
    {
        show_SCSI_Mode_Page(device, pageCode, subpage, pageControl, hexDump);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Log page reset and the multiple-logical-unit class of a command
// ---------------------------------------------------------------------------
bool reset_Specific_Log_Page_Supported(tDevice* device)
{
    if (device == nullptr || device->drive_info.scsiVersion <= 4)
    {
        return false;
    }
    scsiOperationCodeInfoRequest request{};
    request.operationCode = 0x4C;   // LOG SELECT
    // A support value of 3 means the command is supported as the standard defines it. The usage
    // map has bits set where the drive looks at the CDB: byte 2 holds the page code in its low six
    // bits and byte 3 the subpage. Both must be non-zero, and the length must exceed 3 for byte 3
    // to exist.
    return is_SCSI_Operation_Code_Supported(device, &request) == 3 && request.cdbUsageDataLength > 3 &&
           (request.cdbUsageData[2] & 0x3F) != 0 && request.cdbUsageData[3] != 0;
}

opStatus reset_SCSI_Log_Page(tDevice* device, uint8_t pageControl, uint8_t pageCode, uint8_t subpage, bool save)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Page 0 with subpage 0 names no specific page, so it needs no such support. Any other choice
    // is refused before a command is sent if the drive does not evaluate those fields.
    if ((pageCode != 0 || subpage != 0) && !reset_Specific_Log_Page_Supported(device))
    {
        return STATUS_BAD_PARAMETER;
    }
    // No parameter list goes along: the data pointer is null and the length 0, so the CDB fields
    // alone tell the drive what to reset.
    return scsi_Log_Select_Cmd(device, true, save, pageControl, pageCode, subpage, 0, nullptr, 0);
}

// Returns bits 6 to 5 of the drive's reply about the command. Zero also stands for a null device
// or a command not reported as supported to the standard.
uint8_t get_MLU_Value_For_SCSI_Operation(tDevice* device, uint8_t operationCode, uint16_t serviceAction)
{
    if (device == nullptr)
    {
        return 0;
    }
    scsiOperationCodeInfoRequest request{};
    request.operationCode = operationCode;
    // Service action 0 is taken to mean that the operation code has none, so a command whose real
    // service action is 0 is asked about by its operation code alone.
    if (serviceAction != 0)
    {
        request.serviceActionValid = 1;
        request.serviceAction = serviceAction;
    }
    return is_SCSI_Operation_Code_Supported(device, &request) == 3 ? request.replyBits6To5 : 0;
}
