// The open sequence: a RAID handle goes to the RAID layer; any other handle's
// node is opened by the OS layer, and the adapter quirks, the mounts and the
// drive identification follow.
#include "linux_device_open.h"

#include "ata_identify.h"
#include "device_node_open.h"
#include "drive_identification.h"
#include "nvme_discovery.h"
#include "os_partitions.h"
#include "passthrough_quirks.h"
#include "raid_devices.h"
#include "sat_translation.h"
#include "sntl_translation.h"

#include <cstring>

namespace
{
// The translators below identify a drive they meet without identify data as
// this sequence does: it hands them its identification before any drive is
// opened.
void hand_Down_Drive_Identification()
{
    set_SAT_Drive_Identification(fill_In_ATA_Drive_Info);
    set_SNTL_Drive_Identification(fill_In_NVMe_Device_Info);
}
} // namespace

[[nodiscard]] opStatus get_Lin_Device(const char* filename, tDevice* device)
{
    if (filename == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    hand_Down_Drive_Identification();
    // RAID handles belong to the RAID layer, valid or not: none of them is a path to open here.
    if (is_CISS_Handle_Form(filename))
    {
        return get_CISS_RAID_Device(filename, device);
    }
    if (strncmp(filename, "csmi", strlen("csmi")) == 0)
    {
        return get_CSMI_RAID_Device(filename, device);
    }
    eOpenedNode opened = eOpenedNode::HANDLE_ONLY;
    if (const opStatus status = os_Open_Device_Node(filename, device, &opened); status != STATUS_SUCCESS)
    {
        return status;
    }
    // A SCSI-side node's adapter quirks, and its mounts.
    if (opened != eOpenedNode::NVME)
    {
        set_Passthrough_Hacks_By_Adapter_ID(device);
    }
    // Without the mount table the record says no file systems are mounted.
    (void)set_Device_Partition_Info(device);
    if (opened == eOpenedNode::HANDLE_ONLY)
    {
        return STATUS_SUCCESS;
    }
    return fill_Drive_Info_By_Interface(device);
}

[[nodiscard]] opStatus get_CISS_RAID_Device(const char* handle, tDevice* device)
{
    hand_Down_Drive_Identification();
    const opStatus opened = open_CISS_RAID_Device(handle, device);
    return opened != STATUS_SUCCESS ? opened : fill_Drive_Info_By_Interface(device);
}

[[nodiscard]] opStatus close_Device_Handle(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (device->os_info.cissDeviceData != nullptr)
    {
        return close_CISS_RAID_Device(device);
    }
    if (device->os_info.csmiDeviceData != nullptr)
    {
        return close_CSMI_RAID_Device(device);
    }
    return os_Close_Device_Node(device);
}
