// The drive identification that follows every open: the ATA, SCSI or NVMe
// fill of the device record, chosen by the interface the open found.
#include "drive_identification.h"

#include "ata_identify.h"
#include "nvme_discovery.h"
#include "scsi_discovery.h"

[[nodiscard]] opStatus fill_Drive_Info_By_Interface(tDevice* device)
{
    if (device == nullptr || device->drive_info.interfaceType == UNKNOWN_INTERFACE)
    {
        return STATUS_BAD_PARAMETER;
    }
    const eDriveType driveType = device->drive_info.driveType;
    switch (device->drive_info.interfaceType)
    {
    case IDE_INTERFACE:
    {
        if (driveType == ATAPI_DRIVE || driveType == LEGACY_TAPE_DRIVE)
        {
            return fill_In_Device_Info(device);
        }
        const opStatus status = fill_In_ATA_Drive_Info(device);
        if (status == STATUS_COMMAND_FAILURE)
        {
            return STATUS_FAILURE;   // the drive failed its identify: the open fails, it is no SCSI device
        }
        if (status != STATUS_UNKNOWN && status != STATUS_FAILURE)
        {
            return status;
        }
        return fill_In_Device_Info(device);
    }
    case RAID_INTERFACE:
        if (driveType == ATA_DRIVE)
        {
            return fill_In_ATA_Drive_Info(device);
        }
        if (driveType == NVME_DRIVE)
        {
            return fill_In_NVMe_Device_Info(device);
        }
        return fill_In_Device_Info(device);
    case NVME_INTERFACE:
        return fill_In_NVMe_Device_Info(device);
    default:
        return fill_In_Device_Info(device);
    }
}
