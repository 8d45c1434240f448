// The maker's quick format: the vendor off-line subcommand D3h.
#include "korvane_quick_format.h"

#include "ata_cmds.h"
#include "destructive_command_scope.h"
#include "device_helpers.h"
#include "drive_family.h"
#include "korvane_vendor_codes.h"
#include "os_device_services.h"

opStatus start_Korvane_Offline_D3(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The quick format erases the whole drive: only on the maker's own hard
    // drives, and only once every file system of the drive is off line.
    if (device->drive_info.driveType != ATA_DRIVE || get_Korvane_Family(device) != KORVANE ||
        is_Solid_State_Media(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    DestructiveCommandScope scope(device);
    if (!scope.off_Line())
    {
        return scope.status();
    }
    const opStatus status = ata_SMART_Offline(device, KORVANE_SMART_OFFLINE_QUICK_FORMAT, longest_Command_Timeout());
    (void)os_Update_Partition_Table(device);
    return status;
}
