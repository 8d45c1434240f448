// The SCSI Background Scan Results log page read into records and into
// pendingDefect entries.
#include "background_scan.h"

#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "logs_operations.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

#include <algorithm>
#include <memory>
#include <span>

namespace
{
constexpr uint16_t LAST_RESULT_CODE = 0x0800;
constexpr size_t RESULT_LENGTH = 24;   // parameter header and the result through its LBA
} // namespace

opStatus get_SCSI_Background_Scan_Results(tDevice* device, backgroundResults* results, uint16_t* count,
                                          uint16_t capacity)
{
    if (device == nullptr || results == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = 0;
    capacity = std::min<uint16_t>(capacity, MAX_BACKGROUND_SCAN_RESULTS);
    uint32_t size = 0;
    // Not listed, or answered with another page's header, is not supported; a size
    // that could not be read fails.
    if (const opStatus sized = get_SCSI_Log_Size(device, SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_NONE, &size);
        sized != STATUS_SUCCESS)
    {
        return sized;
    }
    if (size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // A page the drive lists but refuses to give (its page code is listed for
    // another subpage) is one it does not keep.
    if (const opStatus read = get_SCSI_Log(device, SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_NONE, nullptr,
                                           nullptr, true, page.get(), size, nullptr);
        read != STATUS_SUCCESS)
    {
        return read == STATUS_NOT_SUPPORTED || last_Command_Refused(device) ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
    }
    // The walk reads the page asked for, inside the bytes that came back.
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, page.get(), size);
    scsiPageView view {};
    if (scsi_Log_Page_View(returned, SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_NONE, &view) != STATUS_SUCCESS)
    {
        return returned.size() < 4 ? STATUS_FAILURE : STATUS_NOT_SUPPORTED;
    }
    // Results (codes 0001h-0800h) are taken wherever they stand, while whole
    // parameters name them; the scan status and any other parameter (a
    // vendor's, before, between or after them) are passed over. A result too short
    // to hold its LBA (by its own length, or by the page's that ends inside
    // it) names none and is passed over. A result the walk still needs that
    // did not come back (the answer ended before the page did) is a failed
    // read: no part of the list is kept.
    const auto unread = [count]() {
        *count = 0;
        return STATUS_FAILURE;
    };
    size_t offset = 4;
    scsiLogParameter parameter{};
    while (*count < capacity)
    {
        if (!scsi_Next_Log_Parameter(view, &offset, &parameter))
        {
            return view.whole ? STATUS_SUCCESS : unread();
        }
        if (parameter.code == 0 || parameter.code > LAST_RESULT_CODE)
        {
            continue;   // the scan status, or a parameter that is no result (a vendor's)
        }
        const eFieldAnswer field = scsi_Parameter_Field(parameter, 4, RESULT_LENGTH - 4);
        if (field == eFieldAnswer::NOT_RETURNED)
        {
            return unread();
        }
        if (field == eFieldAnswer::ABSENT)
        {
            continue;
        }
        const drive_data::tBytes data = parameter.data;
        backgroundResults& result = results[*count];
        result.accumulatedPowerOnMinutes = drive_data::be32(data, 0);
        result.reassignStatus = data[4] >> 4;
        result.senseKey = data[4] & 0x0F;
        result.additionalSenseCode = data[5];
        result.additionalSenseCodeQualifier = data[6];
        result.lba = drive_data::be64(data, 12);
        ++*count;
    }
    return STATUS_SUCCESS;
}

opStatus get_LBAs_From_SCSI_Background_Scan_Log(tDevice* device, pendingDefect* list, uint32_t* count,
                                                uint32_t capacity)
{
    if (device == nullptr || list == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = 0;
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    std::unique_ptr<backgroundResults[]> results(new (std::nothrow) backgroundResults[MAX_BACKGROUND_SCAN_RESULTS]());
    if (!results)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint16_t found = 0;
    const opStatus read = get_SCSI_Background_Scan_Results(
        device, results.get(), &found,
        static_cast<uint16_t>(std::min<uint32_t>(capacity, MAX_BACKGROUND_SCAN_RESULTS)));
    if (read == STATUS_SUCCESS)
    {
        for (uint16_t index = 0; index < found; ++index)
        {
            list[index] = {static_cast<uint32_t>(results[index].accumulatedPowerOnMinutes / 60), results[index].lba};
        }
        *count = found;
    }
    return read;
}
