// The SMART check's support test and its imminent-failure warning.
#include "smart_check_support.h"

#include "ata_identify_view.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

#include <cstdio>

namespace
{
constexpr uint32_t IE_MODE_10_LENGTH = 20;
constexpr uint8_t IE_PAGE_MINIMUM_LENGTH = 9;

// Two sources are tried in turn: a log page with a non-zero size settles it, otherwise the current
// values of the mode page have to show it. A failed allocation or mode sense counts as not listed.
bool scsi_Informational_Exceptions_Listed(tDevice* device)
{
    uint32_t size = 0;
    if (get_SCSI_Log_Size(device, SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS, SCSI_LOG_SUBPAGE_NONE, &size) ==
            STATUS_SUCCESS &&
        size != 0)
    {
        return true;
    }
    tAlignedBuffer mode = make_Zeroed_Aligned_Buffer(IE_MODE_10_LENGTH, device->os_info.minimumAlignment);
    if (!mode || scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, IE_MODE_10_LENGTH, 0, true,
                                    false, MPC_CURRENT_VALUES, mode.get()) != STATUS_SUCCESS)
    {
        return false;
    }
    scsiModePageView page{};
    // The view must succeed before page.page is read, so the order of the two tests matters. The
    // length byte has to exceed the constant: 10 passes, 9 does not.
    return scsi_Mode_Page_View(scsi_Returned_Data(device, mode.get(), IE_MODE_10_LENGTH), false,
                               SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, 0, &page) == STATUS_SUCCESS &&
           page.page[1] > IE_PAGE_MINIMUM_LENGTH;
}
} // namespace

bool is_SMART_Check_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case NVME_DRIVE:
        // Answered without a command, since the health log is a mandatory part of NVMe.
        return true;
    case ATA_DRIVE:
    {
        const ataIdentifyView identify = identify_View(device);
        // Word 85 bit 0 tells whether SMART is enabled, not merely present, so a drive with SMART
        // switched off gives false. The word's validity is tested first.
        return identify.valid(85) && identify.bit(85, 0);
    }
    case SCSI_DRIVE:
        return scsi_Informational_Exceptions_Listed(device);
    default:
        return false;
    }
}

void print_Imminent_Failure_Warning(bool solidState)
{
    printf("WARNING: Immediately back-up your data and replace your\n");
    printf("%s", solidState ? "SSD (Solid State Drive). " : "HDD (Hard Disk Drive). ");
    printf("A failure may be imminent.\n");
}
