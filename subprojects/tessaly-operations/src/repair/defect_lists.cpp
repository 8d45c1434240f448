// The bad-sector lists a drive keeps (pending defects, failed self-tests) read
// into pendingDefect lists, and the error lists the repairs fill: sorting,
// searching and the repair report.
#include "defect_repair.h"
#include "defect_list_views.h"

#include "ata_log_addresses.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "drive_data_bytes.h"
#include "drive_family.h"
#include "korvane_vendor_codes.h"
#include "dst_operations.h"
#include "logs_operations.h"
#include "numeric_utils.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "smart_operations.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

using drive_data::tBytes;

namespace
{
constexpr uint8_t PENDING_SPARING_ATTRIBUTE = 197;
constexpr uint8_t RETIRED_SECTORS_ATTRIBUTE = 5;
constexpr size_t PENDING_ENTRY_LENGTH = 16;
constexpr uint16_t LAST_PENDING_DEFECT_CODE = 0xF000;
constexpr uint16_t PENDING_COUNT = 0x0000;   // the pending defects page's count parameter

bool store(pendingDefect* list, uint32_t* count, uint32_t capacity, uint32_t powerOnHours, uint64_t lba)
{
    if (*count >= capacity)
    {
        return false;
    }
    list[*count] = {powerOnHours, lba};
    ++*count;
    return true;
}

int error_LBA_Compare(const void* a, const void* b)
{
    const uint64_t left = static_cast<const errorLBA*>(a)->errorAddress;
    const uint64_t right = static_cast<const errorLBA*>(b)->errorAddress;
    return left < right ? -1 : (left > right ? 1 : 0);
}
} // namespace

const char* repair_Status_Text(int32_t status)
{
    switch (status)
    {
    case REPAIR_FAILED:
        return "Repair Failed";
    case SUCCESSFULLY_REPAIRED:
        return "Repaired";
    case REPAIR_NOT_REQUIRED:
        return "Repair Not Required";
    case REPAIR_ACCESS_DENIED:
        return "Access Denied";
    default:
        return "Not Repaired";
    }
}

namespace
{
// The count the drive keeps in a SMART attribute's raw bytes 0-3, when SMART
// is on, the attribute is there and those bytes hold a count (all ones is
// none; bytes 4-5 are the drive's own).
opStatus ata_SMART_Raw_Count(tDevice* device, uint8_t attributeId, uint32_t* count)
{
    if (!is_SMART_Enabled(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    auto attributes = std::make_unique<smartLogData>();
    if (get_SMART_Attributes(device, attributes.get()) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const ataSMARTAnalyzedAttribute& slot = attributes->attributes.ataSMARTAttr.attributes[attributeId];
    if (!slot.valid || !smart_Raw_Count(slot.data.rawData, count))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return STATUS_SUCCESS;
}

// The count of a SCSI pending defects page: bytes 4-7 of its count parameter
// (0000h), found by its code wherever the page holds it. The one rule of
// both readers of the count. PRESENT with *count set; ABSENT when the whole
// page holds no count, or a count parameter too short for it (by its own
// length, or by the page's that ends inside it); NOT_RETURNED when the
// answer stopped before the count could be seen.
eFieldAnswer pending_Count_In(const scsiPageView& view, uint32_t* count)
{
    scsiLogParameter counted{};
    (void)scsi_Find_Log_Parameter(view, PENDING_COUNT, &counted);
    const eFieldAnswer field = scsi_Parameter_Field(counted, 4, 4);
    if (field == eFieldAnswer::PRESENT)
    {
        *count = drive_data::be32(counted.data, 0);
    }
    return field;
}

// The count of a SCSI drive's pending defects page, read whole from its
// first parameter in one command. SUCCESS with *count set, or left empty
// when the page holds no count (only defects, or no parameter at all: the
// defects answer alone). NOT SUPPORTED when the drive refuses the page or
// answers with another one; FAILURE when the read fails any other way or
// the count did not come back.
opStatus scsi_Pending_Count(tDevice* device, std::optional<uint32_t>* count)
{
    *count = std::nullopt;
    constexpr uint16_t LENGTH = SCSI_WHOLE_LOG_PAGE_LENGTH;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, SCSI_LOG_PAGE_BACKGROUND_SCAN,
                           SCSI_LOG_SUBPAGE_PENDING_DEFECTS, 0, page.get(), LENGTH) != STATUS_SUCCESS)
    {
        return last_Command_Refused(device) ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
    }
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, page.get(), LENGTH);
    if (!scsi_Field_Returned(returned, 0, 4))
    {
        return STATUS_FAILURE;
    }
    scsiPageView view{};
    if (scsi_Log_Page_View(returned, SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_PENDING_DEFECTS, &view) !=
        STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t listed = 0;
    switch (pending_Count_In(view, &listed))
    {
    case eFieldAnswer::PRESENT:
        *count = listed;
        return STATUS_SUCCESS;
    case eFieldAnswer::ABSENT:
        return STATUS_SUCCESS;
    case eFieldAnswer::NOT_RETURNED:
        break;
    }
    return STATUS_FAILURE;
}
} // namespace

opStatus get_Pending_List_Count(tDevice* device, uint32_t* count)
{
    if (device == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return ata_SMART_Raw_Count(device, PENDING_SPARING_ATTRIBUTE, count);
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        std::optional<uint32_t> pending;
        const opStatus read = scsi_Pending_Count(device, &pending);
        if (read != STATUS_SUCCESS || !pending)
        {
            return read == STATUS_FAILURE ? STATUS_FAILURE : STATUS_NOT_SUPPORTED;
        }
        *count = *pending;
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_SUPPORTED;
}

opStatus get_Grown_List_Count(tDevice* device, uint32_t* count)
{
    if (device == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return ata_SMART_Raw_Count(device, RETIRED_SECTORS_ATTRIBUTE, count);
    }
    if (device->drive_info.driveType != SCSI_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint8_t format = 5;   // physical sector
    uint32_t descriptorSize = 8;
    if (is_Solid_State_Media(device))
    {
        const bool longBlocks = device->drive_info.deviceMaxLBA > UINT32_MAX;
        format = longBlocks ? 3 : 0;
        descriptorSize = longBlocks ? 8 : 4;
    }
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(8, device->os_info.minimumAlignment);
    if (!header)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The defect list length: bytes 4-7 of the 12-byte form's header, bytes
    // 2-3 of the 10-byte form's; a header cut before it is no answer.
    if (scsi_Read_Defect_Data_12(device, false, true, format, 0, 8, header.get()) == STATUS_SUCCESS)
    {
        const std::span<const uint8_t> returned = scsi_Returned_Data(device, header.get(), 8);
        if (scsi_Field_Returned(returned, 4, 4))
        {
            *count = drive_data::be32(returned, 4) / descriptorSize;
            return STATUS_SUCCESS;
        }
    }
    std::fill_n(header.get(), 8, 0);
    if (scsi_Read_Defect_Data_10(device, false, true, format, 8, header.get()) == STATUS_SUCCESS)
    {
        const std::span<const uint8_t> returned = scsi_Returned_Data(device, header.get(), 8);
        if (scsi_Field_Returned(returned, 2, 2))
        {
            *count = drive_data::be16(returned, 2) / descriptorSize;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_NOT_SUPPORTED;
}

opStatus get_LBAs_From_ATA_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity)
{
    if (device == nullptr || list == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = 0;
    uint32_t pending = 0;
    const opStatus counted = get_Pending_List_Count(device, &pending);
    if (counted == STATUS_SUCCESS && pending == 0)
    {
        return STATUS_SUCCESS;
    }
    const opStatus absent = counted == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
    uint32_t size = 0;
    const opStatus listed = read_ATA_GPL_Log_Size(device, ATA_LOG_PENDING_DEFECTS, &size);
    if (listed == STATUS_FAILURE || listed == STATUS_MEMORY_FAILURE)
    {
        // A directory that did not read may hide the log: no list is known.
        return listed;
    }
    if (size == 0)
    {
        return absent;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (get_ATA_Log(device, ATA_LOG_PENDING_DEFECTS, nullptr, nullptr, true, false, true, log.get(), size, nullptr, 0,
                    0) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    // The count is no more than a bound: entries are taken while the log
    // holds them, and the list ends at the first slot whose hours and LBA are
    // both zero (an unused slot names no LBA, whatever the count says).
    const tBytes data(log.get(), size);
    const uint32_t entries = drive_data::le32(data, 0);
    for (size_t offset = 16; *count < entries && offset + PENDING_ENTRY_LENGTH <= data.size();
         offset += PENDING_ENTRY_LENGTH)
    {
        const uint32_t hours = drive_data::le32(data, offset);
        const uint64_t lba = drive_data::le64(data, offset + 8);
        if ((hours == 0 && lba == 0) || !store(list, count, capacity, hours, lba))
        {
            break;
        }
    }
    return STATUS_SUCCESS;
}

opStatus get_LBAs_From_SCSI_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity)
{
    if (device == nullptr || list == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = 0;
    std::optional<uint32_t> pending;
    if (const opStatus counted = scsi_Pending_Count(device, &pending); counted != STATUS_SUCCESS)
    {
        return counted;
    }
    if (pending == 0u)
    {
        return STATUS_SUCCESS;
    }
    uint32_t size = 0;
    // Not listed, or answered with another page's header, is not supported; a size
    // that could not be read fails.
    if (const opStatus sized =
            get_SCSI_Log_Size(device, SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_PENDING_DEFECTS, &size);
        sized != STATUS_SUCCESS)
    {
        return sized;
    }
    if (size == 0)
    {
        return STATUS_SUCCESS;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (get_SCSI_Log(device, SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_PENDING_DEFECTS, nullptr, nullptr, true,
                     page.get(), size, nullptr) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    // The walk reads the page asked for, inside the bytes that came back; a
    // header that did not come back could not be read.
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, page.get(), size);
    scsiPageView view {};
    if (scsi_Log_Page_View(returned, SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_PENDING_DEFECTS, &view) !=
        STATUS_SUCCESS)
    {
        return returned.size() < 4 ? STATUS_FAILURE : STATUS_NOT_SUPPORTED;
    }
    // Defects (codes 0001h-F000h, wherever they stand) are taken up to the
    // count's number (one when the page has no count) while whole parameters
    // name them; a parameter of another code is passed over. The page's own
    // end ends the list, as does an all-zero (unused) defect; a defect too
    // short to hold its hours and LBA names none and is passed over, the
    // defects after it still read. A defect the walk still needs that did
    // not come back (the answer stopped before the page's end) is a failed
    // read: no part of the list is kept.
    const auto unread = [count]() {
        *count = 0;
        return STATUS_FAILURE;
    };
    uint32_t listed = 0;
    const uint32_t toTake = pending_Count_In(view, &listed) == eFieldAnswer::PRESENT ? listed : 1;
    size_t offset = 4;
    scsiLogParameter parameter {};
    while (*count < toTake && *count < capacity)
    {
        if (!scsi_Next_Log_Parameter(view, &offset, &parameter))
        {
            return view.whole ? STATUS_SUCCESS : unread();
        }
        if (parameter.code == PENDING_COUNT || parameter.code > LAST_PENDING_DEFECT_CODE)
        {
            // The count, taken above, or no defect. One cut short is the
            // view's last parameter: the walk ends after it, in a failed read.
            continue;
        }
        const eFieldAnswer field = scsi_Parameter_Field(parameter, 4, 12);
        if (field == eFieldAnswer::NOT_RETURNED)
        {
            return unread();
        }
        if (field == eFieldAnswer::ABSENT)
        {
            continue;
        }
        const uint32_t hours = drive_data::be32(parameter.data, 0);
        const uint64_t lba = drive_data::be64(parameter.data, 4);
        if ((hours == 0 && lba == 0) || !store(list, count, capacity, hours, lba))
        {
            break;
        }
    }
    return STATUS_SUCCESS;
}

uint32_t unnamed_Pending_Sectors(tDevice* device, uint32_t named)
{
    uint32_t counted = 0;
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE ||
        get_Pending_List_Count(device, &counted) != STATUS_SUCCESS || counted <= named)
    {
        return 0;
    }
    return counted - named;
}

void warn_Unnamed_Pending_Sectors(tDevice* device, uint32_t named)
{
    const uint32_t unnamed = unnamed_Pending_Sectors(device, named);
    if (unnamed != 0 && device->verbosityLevel >= 1)
    {
        printf("Warning: the drive counts %u pending sector%s that no pending list names.\n", unnamed,
               unnamed == 1 ? "" : "s");
    }
}

opStatus get_LBAs_From_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity)
{
    if (device == nullptr || list == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return get_LBAs_From_ATA_Pending_List(device, list, count, capacity);
    case SCSI_DRIVE:
        return get_LBAs_From_SCSI_Pending_List(device, list, count, capacity);
    default:
        *count = 0;
        return STATUS_NOT_SUPPORTED;
    }
}

opStatus get_LBAs_From_ATA_Korvane_Defect_Log(tDevice* device, uint8_t logAddress, pendingDefect* list,
                                              uint32_t* count, uint32_t capacity)
{
    if (device == nullptr || list == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = 0;
    if (get_Korvane_Family(device) != KORVANE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t size = 0;
    const opStatus listed = read_ATA_GPL_Log_Size(device, logAddress, &size);
    if (listed == STATUS_FAILURE || listed == STATUS_MEMORY_FAILURE)
    {
        return listed;   // a directory that did not read may hide the log: no list is known
    }
    if (size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (get_ATA_Log(device, logAddress, nullptr, nullptr, true, false, true, log.get(), size, nullptr, 0, 0) !=
        STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    const tBytes data(log.get(), size);
    const uint16_t version = drive_data::le16(data, 0);
    for (size_t offset = 16; offset + PENDING_ENTRY_LENGTH <= data.size(); offset += PENDING_ENTRY_LENGTH)
    {
        const tBytes entry = data.subspan(offset, PENDING_ENTRY_LENGTH);
        if (std::all_of(entry.begin(), entry.end(), [](uint8_t value) { return value == 0; }))
        {
            break;   // the list ends at the first empty entry
        }
        uint32_t hours = 0;
        uint64_t lba = 0;
        switch (version)
        {
        case 1:
        case 3:
            hours = drive_data::le16(entry, 10);
            lba = drive_data::le32(entry, 6);
            break;
        case 2:
            hours = drive_data::le32(entry, 12);
            lba = static_cast<uint64_t>(drive_data::le16(entry, 10)) << 32 | drive_data::le32(entry, 6);
            break;
        case 5:
            hours = drive_data::le16(entry, 13);
            lba = static_cast<uint64_t>(drive_data::le16(entry, 11)) << 32 | drive_data::le32(entry, 7);
            break;
        default:
            return STATUS_SUCCESS;   // a layout this reader does not know: no entries
        }
        // An LBA past the drive's last one is kept as the drive lists it: the
        // repair that reads the list decides, and says, what it leaves.
        if (lba == 0 && hours != 0)
        {
            continue;   // only the hours: no LBA here
        }
        if (!store(list, count, capacity, hours, lba))
        {
            break;
        }
    }
    return STATUS_SUCCESS;
}

opStatus get_LBAs_From_Korvane_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count,
                                            uint32_t capacity)
{
    const opStatus status = get_LBAs_From_Pending_List(device, list, count, capacity);
    if (status == STATUS_NOT_SUPPORTED && device != nullptr && device->drive_info.driveType == ATA_DRIVE &&
        get_Korvane_Family(device) == KORVANE)
    {
        return get_LBAs_From_ATA_Korvane_Defect_Log(device, KORVANE_ATA_LOG_PENDING_DEFECT_LIST, list, count, capacity);
    }
    return status;
}

opStatus get_LBAs_From_Grown_Defect_List(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity)
{
    if (device == nullptr || list == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = 0;
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return get_LBAs_From_ATA_Korvane_Defect_Log(device, KORVANE_ATA_LOG_GROWN_DEFECT_LIST, list, count, capacity);
    }
    return STATUS_NOT_SUPPORTED;
}

opStatus get_LBAs_From_DST_Log(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity)
{
    if (device == nullptr || list == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = 0;
    auto log = std::make_unique<dstLogEntries>();
    const opStatus read = get_DST_Log_Entries(device, log.get());
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    for (uint8_t index = 0; index < log->numberOfEntries && index < MAX_DST_ENTRIES; ++index)
    {
        const dstLogEntry& entry = log->dstEntry[index];
        if (!entry.descriptorValid || entry.selfTestExecutionStatus >> 4 != 7 || entry.lba == UINT64_MAX)
        {
            continue;
        }
        const uint32_t hours = entry.powerOnHours > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(entry.powerOnHours);
        if (!store(list, count, capacity, hours, entry.lba))
        {
            break;
        }
    }
    return STATUS_SUCCESS;
}

void sort_Error_LBA_List(errorLBA* list, uint32_t* count)
{
    if (list == nullptr || count == nullptr || *count < 2)
    {
        return;
    }
    safe_qsort(list, *count, sizeof(errorLBA), error_LBA_Compare);
    uint32_t duplicates = 0;
    uint64_t previous = list[0].errorAddress;
    for (uint32_t index = 1; index < *count; ++index)
    {
        const uint64_t current = list[index].errorAddress;
        if (current == previous)
        {
            list[index].errorAddress = UINT64_MAX;
            ++duplicates;
        }
        previous = current;
    }
    if (duplicates > 0)
    {
        safe_qsort(list, *count, sizeof(errorLBA), error_LBA_Compare);
        *count -= duplicates;
    }
}

bool is_LBA_In_Error_List(const errorLBA* list, uint32_t count, uint64_t lba)
{
    return find_LBA_In_Error_List(list, count, lba) != UINT32_MAX;
}

void print_Error_LBA_List(const errorLBA* list, uint16_t count)
{
    printf("                            Bad LBAs                            \n");
    printf("Defect Number          Defect LBA                            Repair Status\n");
    if (list == nullptr || count == 0)
    {
        return;
    }
    bool denied = false;
    for (uint16_t index = 0; index < count; ++index)
    {
        printf("%5lu                  %-20lu       %19s\n", static_cast<unsigned long>(index + 1),
               static_cast<unsigned long>(list[index].errorAddress), repair_Status_Text(list[index].repairStatus));
        denied = denied || list[index].repairStatus == REPAIR_ACCESS_DENIED;
    }
    if (denied)
    {
        printf("\nNOTE: Some LBAs could not be repaired because access to them was denied.\n");
        printf("This may happen when a secondary drive with a file system installed on\n");
        printf("it is recognized by the current host OS, but the current host doesn't have\n");
        printf("permission to change the contents of the second drive.\n\n");
    }
}
