/*
 * Prints which logs a drive offers, as tables on standard output, and returns a status that tells
 * whether a list could be made. print_Supported_Logs checks the device pointer and picks the ATA,
 * SCSI or NVMe printer by drive type; the error history listing is a separate entry point that it
 * does not call. The lists come from directories read from the drive, and the ATA and NVMe
 * printers can fall back on identify data. The printers use the device pointer without a check, so
 * a direct caller must pass a valid one.
 */
#include "log_listings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_directory.h"
#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "korvane_vendor_codes.h"
#include "drive_family.h"
#include "logs_operations.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_service_actions.h"
#include "smart_capability.h"

namespace
{
constexpr uint32_t PAGE = 512;
constexpr uint32_t SCSI_LIST_LENGTH = 512;
constexpr uint32_t NVME_SUPPORTED_LOGS_LENGTH = 1024;
// Room for a 4-byte count and 341 entries of 12 bytes: 4 + 341 * 12 = 4096. The entry limit in
// print_Supported_NVMe_Logs depends on this size.
constexpr uint32_t NVME_VENDOR_LOG_LENGTH = 4096;
// The 32-byte header plus 257 entries of 8 bytes: 32 + 2056 = 2088. A longer directory is read
// again with a larger buffer.
constexpr uint32_t ERROR_HISTORY_DIRECTORY = 2088;
constexpr uint32_t ERROR_HISTORY_HEADER = 32;
constexpr uint32_t ERROR_HISTORY_ENTRY = 8;

bool is_SMART_Only(uint8_t log)
{
    return log == ATA_LOG_SUMMARY_SMART_ERROR || log == ATA_LOG_COMPREHENSIVE_SMART_ERROR ||
           log == ATA_LOG_SMART_SELF_TEST || log == ATA_LOG_SELECTIVE_SELF_TEST;
}

// Logs expected in the general-purpose directory alone; format_ATA_Log_Access marks one that turns
// up in the SMART directory. is_SMART_Only serves the opposite case.
bool is_GPL_Only(uint8_t log)
{
    switch (log)
    {
    case 0x03:
    case 0x07:
    case 0x08:
    case 0x0A:
    case 0x0C:
    case 0x18:
    case 0x19:
    case 0x2F:
    case 0x61: return true;
    default: return (log >= 0x0F && log <= 0x16) || (log >= 0x20 && log <= 0x25);
    }
}

void print_Frame(const char* title)
{
    std::printf("\t\t------------------\n%s\n\t\t------------------\n", title);
}

// The casts come before the shifts because a byte of 80h or more, promoted to int, would not fit
// after a shift by 24. Bytes 55h 01h 00h 00h give 341.
uint32_t le32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[3]) << 24 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[1]) << 8 | bytes[0];
}

// A null buffer means that directory is not available, and print_ATA_Rows goes by that.
// smartFromIdentify is set only after smart has been reset, so the SMART sizes have one source at
// a time.
struct ataDirectories
{
    tAlignedBuffer smart;
    tAlignedBuffer gpl;
    bool smartFromIdentify = false;
};

// The SMART size of a log as identify and SMART data tell it.
uint32_t smart_Size_From_Identify(tDevice* device, uint8_t log)
{
    // Stands in for an unreadable SMART directory, so it knows only four logs and gives each at
    // most a single page. For the comprehensive error log, word 80 above 63 means that a bit from
    // 6 up is set: 64 passes, 62 does not.
    const ataIdentifyView identify = identify_View(device);
    switch (log)
    {
    case ATA_LOG_SUMMARY_SMART_ERROR: return PAGE;
    case ATA_LOG_COMPREHENSIVE_SMART_ERROR: return identify.valid(80) && identify.word(80) > 63 ? PAGE : 0;
    case ATA_LOG_SMART_SELF_TEST: return is_Self_Test_Supported(device) ? PAGE : 0;
    case ATA_LOG_SELECTIVE_SELF_TEST:
        return is_Self_Test_Supported(device) && is_Selective_Self_Test_Supported(device) ? PAGE : 0;
    default: return 0;
    }
}

// Prints one row for each address from first to last that has a size in either source. anyMark is
// only raised here and not cleared, so one flag can gather the marks of several calls.
void print_ATA_Rows(tDevice* device, const ataDirectories& directories, unsigned first, unsigned last, bool marks,
                    bool* anyMark)
{
    // The counter is wider than a byte because last can be FFh: a uint8_t would wrap to 0 and the
    // loop would not end.
    for (unsigned log = first; log <= last; ++log)
    {
        const auto address = static_cast<uint8_t>(log);
        const uint32_t gplSize =
            directories.gpl ? ata_Log_Directory_Pages({directories.gpl.get(), PAGE}, address) * PAGE : 0;
        uint32_t smartSize = 0;
        if (directories.smart)
        {
            smartSize = ata_Log_Directory_Pages({directories.smart.get(), PAGE}, address) * PAGE;
        }
        else if (directories.smartFromIdentify)
        {
            smartSize = smart_Size_From_Identify(device, address);
        }
        if (gplSize == 0 && smartSize == 0)
        {
            continue;
        }
        char access[ATA_LOG_ACCESS_STRING_LENGTH + 1] = {};
        bool marked = false;
        format_ATA_Log_Access(address, smartSize != 0, gplSize != 0, access, &marked);
        // Where marks are not wanted, cuts the last two characters, " !", so "GPL !" becomes
        // "GPL". This needs the mark to be the end of the text.
        if (!marks && marked)
        {
            access[std::strlen(access) - 2] = '\0';
            marked = false;
        }
        *anyMark = *anyMark || marked;
        const uint32_t size = std::max(gplSize, smartSize);
        std::printf("   %3u (%02Xh)   :     %-5u      :    %-10u :   %-10s\n", log, log, size / PAGE, size, access);
    }
}
} // namespace

// Builds "SL", "GPL" or "SL, GPL", and adds " !" when a log is in a directory where it is not
// expected. The longest result, "SL, GPL !", has 9 characters. marked may be null.
void format_ATA_Log_Access(uint8_t logAddress, bool inSmart, bool inGpl, char text[ATA_LOG_ACCESS_STRING_LENGTH + 1],
                           bool* marked)
{
    std::string access;
    if (inSmart)
    {
        access = "SL";
    }
    if (inGpl)
    {
        access += access.empty() ? "GPL" : ", GPL";
    }
    const bool odd = (inGpl && is_SMART_Only(logAddress)) || (inSmart && is_GPL_Only(logAddress));
    if (odd)
    {
        access += " !";
    }
    std::snprintf(text, ATA_LOG_ACCESS_STRING_LENGTH + 1, "%s", access.c_str());
    if (marked != nullptr)
    {
        *marked = odd;
    }
}

const char* error_History_Data_Format(uint8_t format)
{
    switch (format)
    {
    case 0x00: return "Vendor Specific";
    case 0x01: return "Current ISL";
    case 0x02: return "Saved ISL";
    default: return "Reserved";
    }
}

// Reads the SMART and general-purpose directories separately, since a drive may have either one,
// then prints the address ranges in order. It needs at least one directory, or the identify
// fallback, to print anything.
[[nodiscard]]
opStatus print_Supported_ATA_Logs(tDevice* device)
{
    ataDirectories directories;
    const size_t alignment = device->os_info.minimumAlignment;
    if (is_SMART_Enabled(device) && is_SMART_Error_Logging_Supported(device))
    {
        directories.smart = make_Zeroed_Aligned_Buffer(PAGE, alignment);
        if (!directories.smart)
        {
            return STATUS_MEMORY_FAILURE;
        }
        const opStatus read = ata_SMART_Read_Log(device, ATA_LOG_DIRECTORY, directories.smart.get(), PAGE);
        // A checksum warning is accepted and the directory is still used; other errors switch to
        // the identify data.
        if (read != STATUS_SUCCESS && read != STATUS_WARN_INVALID_CHECKSUM)
        {
            directories.smart.reset();
            directories.smartFromIdentify = true;
        }
    }
    if (device->drive_info.ata_Options.generalPurposeLoggingSupported)
    {
        directories.gpl = make_Zeroed_Aligned_Buffer(PAGE, alignment);
        if (!directories.gpl)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_DIRECTORY, 0, directories.gpl.get(), PAGE, 0) != STATUS_SUCCESS)
        {
            directories.gpl.reset();
        }
    }
    if (!directories.smart && !directories.gpl && !directories.smartFromIdentify)
    {
        return STATUS_NOT_SUPPORTED;
    }
    std::printf("\nAccess Types:\n------------\n  SL - SMART Log\n GPL - General Purpose Log\n\n");
    std::printf("\n  Log Address  :   # of Pages   :  Size (Bytes) :   Access\n");
    std::printf("---------------:----------------:---------------:-------------\n");
    bool anyMark = false;
    print_ATA_Rows(device, directories, 0x00, 0x7F, true, &anyMark);
    print_Frame("\t\tHOST SPECIFIC LOGS");
    print_ATA_Rows(device, directories, 0x80, 0x9F, false, &anyMark);
    print_Frame("\tDEVICE VENDOR SPECIFIC LOGS");
    print_ATA_Rows(device, directories, 0xA0, 0xDF, false, &anyMark);
    std::printf("\t\t------------------\n");
    print_ATA_Rows(device, directories, 0xE0, 0xFF, false, &anyMark);
    if (directories.smartFromIdentify)
    {
        std::printf("\nNOTE: SMART log detection came from identify & smart data bits. This device\n"
                    "      does not support the SMART log directory, and therefore no multi-sector\n"
                    "      logs either. It may not be possible to get all possible logs on this device.\n\n");
    }
    if (anyMark)
    {
        std::printf("\nWARNING - At least one log was reported in a non-standard way (GPL log in SMART\n"
                    "          or SMART in GPL). Because of this, the access type may be incorrect on\n"
                    "          other non-standard logs. This may also lead to strange behavior when\n"
                    "          trying to get access to some of the logs since they are not being\n"
                    "          reported appropriately. The incorrectly reported logs will have a \"!\"\n"
                    "          in the access column.\n\n");
    }
    return STATUS_SUCCESS;
}

// Asks for the list with subpages first and for the plain page list if that fails, then sends one
// short LOG SENSE per entry to learn its size.
[[nodiscard]]
opStatus print_Supported_SCSI_Logs(tDevice* device)
{
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(SCSI_LIST_LENGTH, device->os_info.minimumAlignment);
    if (!list)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The list in the form asked for: its header came back naming it.
    scsiPageView view{};
    bool answered = false;
    // Succeeds only if the command worked and the reply's header names the list asked for. The
    // buffer is cleared each time, so the second try cannot pass on bytes from the first. answered
    // remembers whether either command worked, which separates "not supported" from a bad reply.
    const auto listed_As = [&](uint8_t subpage) {
        std::fill(list.get(), list.get() + SCSI_LIST_LENGTH, 0);
        const bool read = scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, SCSI_LOG_PAGE_SUPPORTED_PAGES,
                                             subpage, 0, list.get(), SCSI_LIST_LENGTH) == STATUS_SUCCESS;
        answered = answered || read;
        return read && scsi_Log_Page_View(scsi_Returned_Data(device, list.get(), SCSI_LIST_LENGTH),
                                          SCSI_LOG_PAGE_SUPPORTED_PAGES, subpage, &view) == STATUS_SUCCESS;
    };
    const bool subpages = listed_As(SCSI_LOG_SUBPAGE_ALL);
    if (!subpages && !listed_As(SCSI_LOG_SUBPAGE_NONE))
    {
        if (!answered)
        {
            std::printf("SCSI Logs not supported on this device.\n");
            return STATUS_NOT_SUPPORTED;
        }
        return STATUS_FAILURE;   // a list came back, but not its header or not as the list asked
    }
    std::printf("\n  Page Code  :  Subpage Code  :  Size (Bytes)\n");
    // Skips the 4-byte page header. What follows is page and subpage pairs, or single page codes
    // when the plain list was used.
    const std::span<const uint8_t> entries = view.page.subspan(4);
    const size_t step = subpages ? 2 : 1;
    bool vendorFrame = false;
    bool reservedFrame = false;
    constexpr uint32_t HEADER_LENGTH = 4;
    // An incomplete last pair is dropped: 5 bytes in steps of 2 give entries at 0 and 2.
    for (size_t at = 0; at + step <= entries.size(); at += step)
    {
        const uint8_t page = entries[at] & 0x3F;
        const uint8_t subpage = subpages ? entries[at + 1] : 0;
        if (page >= 0x30 && page <= 0x3E && !vendorFrame)
        {
            print_Frame("\tDEVICE VENDOR SPECIFIC LOGS");
            vendorFrame = true;
        }
        if (page == 0x3F && !reservedFrame)
        {
            print_Frame("\tRESERVED LOGS");
            reservedFrame = true;
        }
        // The size only from a header that came back naming the page.
        tAlignedBuffer pageHeader = make_Zeroed_Aligned_Buffer(HEADER_LENGTH, device->os_info.minimumAlignment);
        scsiPageView header{};
        // The order of the tests matters: the buffer must exist before the command fills it, and
        // the header is parsed only after the command worked. A failure makes this row show
        // Unknown, and the listing goes on.
        const bool read =
            pageHeader &&
            scsi_Log_Sense_Cmd(device, false, 1, page, subpage, 0, pageHeader.get(), HEADER_LENGTH) ==
                STATUS_SUCCESS &&
            scsi_Log_Page_View(scsi_Returned_Data(device, pageHeader.get(), HEADER_LENGTH), page, subpage,
                               &header) == STATUS_SUCCESS;
        // The page length is big-endian in bytes 2 and 3 and leaves out the 4-byte header, so
        // 005Ch (92) prints as 96.
        const uint32_t length = read ? static_cast<uint32_t>(get_Be(header.page, 2, 2)) : 0;
        if (read && length != 0)
        {
            std::printf("   %2u (%02Xh)  :   %3u (%02Xh)    :   %u\n", page, page, subpage, subpage, length + 4);
        }
        else
        {
            std::printf("   %2u (%02Xh)  :   %3u (%02Xh)    :   Unknown\n", page, page, subpage, subpage);
        }
    }
    return STATUS_SUCCESS;
}

// Draws on the standard list of supported logs, a vendor list, or a list worked out from identify
// data. The last one needs no further command, so there is output even when the log reads fail.
[[nodiscard]]
opStatus print_Supported_NVMe_Logs(tDevice* device)
{
    const nvmeIDCtrl& ctrl = device->drive_info.IdentifyData.nvme.ctrl;
    const bool listsItsLogs = (ctrl.lpa & 0x20) != 0;
    const bool vendorList = get_Korvane_Family(device) == KORVANE_SSD_LIST_D;
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(NVME_VENDOR_LOG_LENGTH, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const auto get_Log = [&](uint8_t id, uint32_t length) {
        std::fill(log.get(), log.get() + NVME_VENDOR_LOG_LENGTH, 0);
        nvmeGetLogPageCmdOpts options{};
        options.nsid = 0;
        options.addr = log.get();
        options.dataLen = length;
        options.lid = id;
        return nvme_Get_Log_Page(device, &options) == STATUS_SUCCESS;
    };
    // The vendor list is asked for only when the family has one and lpa does not claim the
    // standard list.
    if (listsItsLogs || !vendorList)
    {
        if (get_Log(NVME_LOG_SUPPORTED_PAGES, NVME_SUPPORTED_LOGS_LENGTH))
        {
            std::printf("\n  Log Pages (from supported pages log page)\n");
            bool fabrics = false;
            bool commandSet = false;
            bool vendor = false;
            for (unsigned id = 0; id < 256; ++id)
            {
                // Each identifier has a 4-byte little-endian entry whose bit 0 means supported;
                // identifier 81h (129) is at byte 516.
                if ((le32(log.get() + id * 4) & 0x1) == 0)
                {
                    continue;
                }
                if (id >= 0x70 && id <= 0x7F && !fabrics)
                {
                    print_Frame("\tNVMe Over Fabrics Logs");
                    fabrics = true;
                }
                if (id >= 0x80 && id <= 0xBF && !commandSet)
                {
                    print_Frame("\tIO Command Set Specific Logs");
                    commandSet = true;
                }
                if (id >= 0xC0 && !vendor)
                {
                    print_Frame("\tDevice Vendor Specific Logs");
                    vendor = true;
                }
                std::printf("  %3u (%02Xh)\n", id, id);
            }
            if (listsItsLogs)
            {
                return STATUS_SUCCESS;
            }
        }
    }
    else if (get_Log(KORVANE_NVME_LOG_SUPPORTED_VENDOR_LOGS, NVME_VENDOR_LOG_LENGTH))
    {
        const uint32_t entries = le32(log.get());
        // The count comes from the drive, so it is bounded before use: with 341 entries the last
        // one ends exactly at byte 4096 of the buffer. A count of 0 or above 341 leads to the
        // identify-based list.
        if (entries >= 1 && entries <= 341)
        {
            std::printf("\n  Log Pages  :   Signature    :    Version\n");
            std::printf("-------------:----------------:--------------\n");
            // Two passes over the same entries put identifiers up to BFh first and the vendor ones
            // after the frame, without sorting.
            for (const bool vendorPart : {false, true})
            {
                if (vendorPart)
                {
                    print_Frame("\tDEVICE VENDOR SPECIFIC LOGS");
                }
                for (uint32_t entry = 0; entry < entries; ++entry)
                {
                    // Entries start after the 4-byte count and hold identifier, signature and
                    // version, 4 bytes each; entry 2 starts at byte 28.
                    const uint8_t* at = log.get() + 4 + entry * 12;
                    const uint32_t id = le32(at);
                    if ((id > 0xBF) == vendorPart)
                    {
                        std::printf("  %3u (%02Xh)  :   %-10X   :    %-10u\n", id, id, le32(at + 4), le32(at + 8));
                    }
                }
            }
            return STATUS_SUCCESS;
        }
    }
    std::printf("\n  Log Pages  (Generated based on identify data) \n");
    std::printf("   1 (01h)\n   2 (02h)\n   3 (03h)\n");
    struct deducedLine
    {
        bool present;
        const char* line;
    };
    const deducedLine lines[] = {
        {(ctrl.oaes & (1U << 8)) != 0, "   4 (04h)"},
        {(ctrl.lpa & 0x02) != 0, "   5 (05h)"},
        {(ctrl.oacs & (1U << 4)) != 0, "   6 (06h)"},
        {(ctrl.lpa & 0x08) != 0, "   7 (07h)\n   8 (08h)"},
        {(ctrl.ctratt & (1U << 4)) != 0, "   9 (09h)"},
        {(ctrl.ctratt & (1U << 5)) != 0, "  10 (0Ah)"},
        {(ctrl.oaes & (1U << 12)) != 0, "  11 (0Bh)"},
        {(ctrl.oaes & (1U << 11)) != 0, "  12 (0CAh)"},
        {(ctrl.lpa & 0x10) != 0, "  13 (0Dh)"},
        {(ctrl.oacs & (1U << 9)) != 0, "  14 (0Eh)"},
        {(ctrl.oaes & (1U << 14)) != 0, "  15 (0Fh)"},
    };
    for (const deducedLine& line : lines)
    {
        if (line.present)
        {
            std::printf("%s\n", line.line);
        }
    }
    if ((ctrl.oaes & (1U << 31)) != 0)
    {
        print_Frame("\tNVMe Over Fabrics Logs");
        std::printf(" 112 (70h)\n");
    }
    const bool reservations = (ctrl.oncs & (1U << 5)) != 0;
    const bool sanitize = ctrl.sanicap != 0;
    // Tested together first so the frame is not printed over an empty section.
    if (reservations || sanitize)
    {
        print_Frame("\tIO Command Set Specific Logs");
        if (reservations)
        {
            std::printf(" 128 (80h)\n");
        }
        if (sanitize)
        {
            std::printf(" 129 (81h)\n");
        }
    }
    return STATUS_SUCCESS;
}

// Reads the error history directory, grows the buffer if the directory says it is longer, and
// prints one row per entry that came back whole.
[[nodiscard]]
opStatus print_Supported_SCSI_Error_History_Buffer_IDs(tDevice* device)
{
    uint32_t capacity = ERROR_HISTORY_DIRECTORY;
    tAlignedBuffer directory = make_Zeroed_Aligned_Buffer(capacity, device->os_info.minimumAlignment);
    if (!directory)
    {
        return STATUS_MEMORY_FAILURE;
    }
    constexpr uint8_t MODE = SCSI_READ_BUFFER_MODE_ERROR_HISTORY;
    bool read = is_SCSI_Read_Buffer_16_Supported(device) &&
                scsi_Read_Buffer_16(device, MODE, 0, 0, 0, capacity, directory.get()) == STATUS_SUCCESS;
    if (!read)
    {
        std::fill(directory.get(), directory.get() + capacity, 0);
        read = scsi_Read_Buffer(device, MODE, 0, 0, capacity, directory.get()) == STATUS_SUCCESS;
    }
    if (!read)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The directory as far as it came back; its 32-byte header must have.
    std::span<const uint8_t> returned = scsi_Returned_Data(device, directory.get(), capacity);
    if (!scsi_Field_Returned(returned, 0, ERROR_HISTORY_HEADER))
    {
        return STATUS_FAILURE;
    }
    uint32_t length = static_cast<uint32_t>(get_Be(returned, 30, 2));
    // length leaves out the 32-byte header, so 2056 still fits the first buffer. A length of 4096
    // gives a capacity of 4128, and the two-byte field limits it to 65567.
    if (length > capacity - ERROR_HISTORY_HEADER)
    {
        capacity = length + ERROR_HISTORY_HEADER;
        directory = make_Zeroed_Aligned_Buffer(capacity, device->os_info.minimumAlignment);
        if (!directory)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (scsi_Read_Buffer(device, MODE, 0, 0, capacity, directory.get()) != STATUS_SUCCESS)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // Taken again because the earlier span refers to the buffer that was just replaced; the
        // length is read anew for the same reason.
        returned = scsi_Returned_Data(device, directory.get(), capacity);
        if (!scsi_Field_Returned(returned, 0, ERROR_HISTORY_HEADER))
        {
            return STATUS_FAILURE;
        }
        length = static_cast<uint32_t>(get_Be(returned, 30, 2));
    }
    char vendor[9] = {};
    std::memcpy(vendor, returned.data(), 8);
    std::printf("======Vendor Specific Error History Buffer IDs========\n");
    std::printf(" Vendor = %s\n", vendor);
    std::printf(" Version = %u\n", returned[8]);
    std::printf("    Buffer ID    :    Data Format    :    Size (Bytes)\n");
    // Entries within the directory's own length and the bytes that came back.
    const size_t end = std::min<size_t>(ERROR_HISTORY_HEADER + length, returned.size());
    // Stops at the last whole entry. With a length of 20 and all of it returned, end is 52:
    // entries at 32 and 40 print, and one at 48 would run to byte 55.
    for (size_t at = ERROR_HISTORY_HEADER; at + ERROR_HISTORY_ENTRY <= end; at += ERROR_HISTORY_ENTRY)
    {
        // An entry holds the buffer identifier in byte 0, the format in byte 1 and a big-endian
        // size in bytes 4 to 7.
        std::printf("  %3u (%02Xh)      :  %-16s :    %u\n", returned[at], returned[at],
                    error_History_Data_Format(returned[at + 1]), static_cast<uint32_t>(get_Be(returned, at + 4, 4)));
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus print_Supported_Logs(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE: return print_Supported_ATA_Logs(device);
    case SCSI_DRIVE: return print_Supported_SCSI_Logs(device);
    case NVME_DRIVE: return print_Supported_NVMe_Logs(device);
    default: return STATUS_NOT_SUPPORTED;
    }
}
