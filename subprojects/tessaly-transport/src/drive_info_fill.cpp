// The drive identification that follows every open: by the handle's
// interface, the ATA identify (falling back to SCSI discovery), the SCSI
// discovery, or the NVMe identify.
#include "linux_device_open.h"

#include "ata_identify.h"
#include "nvme_helper.h"
#include "scsi_helper.h"

opStatus fill_Drive_Info_By_Interface(tDevice* device)
{
    if (device == nullptr || device->drive_info.interfaceType == UNKNOWN_INTERFACE)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.interfaceType)
    {
    case NVME_INTERFACE:
        return fill_In_NVMe_Device_Info(device);
    case RAID_INTERFACE:
        return device->drive_info.driveType == NVME_DRIVE ? fill_In_NVMe_Device_Info(device)
                                                          : fill_In_Device_Info(device);
    case IDE_INTERFACE:
    {
        // A drive on an ATA controller answers the ATA identify; only one that
        // did not answer as an ATA device is asked with SCSI commands.
        const eDriveType driveType = device->drive_info.driveType;
        if (driveType != ATAPI_DRIVE && driveType != LEGACY_TAPE_DRIVE)
        {
            const opStatus status = fill_In_ATA_Drive_Info(device);
            if (status != STATUS_UNKNOWN && status != STATUS_FAILURE)
            {
                return status;
            }
        }
        return fill_In_Device_Info(device);
    }
    default:
        return fill_In_Device_Info(device);
    }
}
