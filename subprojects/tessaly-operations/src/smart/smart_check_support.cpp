// The SMART check's support test and its imminent-failure warning.
#include "smart_check_support.h"

#include "ata_identify_view.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "scsi_cmds.h"

#include <cstdio>

namespace
{
constexpr uint8_t IE_LOG_PAGE = 0x2F;
constexpr uint8_t IE_CONTROL_PAGE = 0x1C;
constexpr uint32_t IE_MODE_10_LENGTH = 20;
constexpr size_t MODE_HEADER_10_LENGTH = 8;
constexpr uint8_t IE_PAGE_MINIMUM_LENGTH = 9;

bool scsi_Informational_Exceptions_Listed(tDevice* device)
{
    uint32_t size = 0;
    if (get_SCSI_Log_Size(device, IE_LOG_PAGE, 0, &size) == STATUS_SUCCESS && size != 0)
    {
        return true;
    }
    tAlignedBuffer mode = make_Zeroed_Aligned_Buffer(IE_MODE_10_LENGTH, device->os_info.minimumAlignment);
    if (!mode || scsi_Mode_Sense_10(device, IE_CONTROL_PAGE, IE_MODE_10_LENGTH, 0, true, false, MPC_CURRENT_VALUES,
                                    mode.get()) != STATUS_SUCCESS)
    {
        return false;
    }
    return (mode[MODE_HEADER_10_LENGTH] & 0x3F) == IE_CONTROL_PAGE &&
           mode[MODE_HEADER_10_LENGTH + 1] > IE_PAGE_MINIMUM_LENGTH;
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
        return true;
    case ATA_DRIVE:
    {
        const uint16_t word85 = device->drive_info.IdentifyData.ata.Word[85];
        return is_ATA_Identify_Word_Valid(word85) && (word85 & 0x0001) != 0;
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
