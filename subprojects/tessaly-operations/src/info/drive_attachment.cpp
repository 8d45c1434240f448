// Attachment classification of a drive from its device record; no command is sent.
#include "drive_attachment.h"

#include "drive_family.h"

#include <cstring>

namespace
{
bool is_Nvme(const tDevice* device)
{
    return device->drive_info.driveType == NVME_DRIVE;
}

bool on_Usb(const tDevice* device)
{
    return device->drive_info.interfaceType == USB_INTERFACE;
}

ePassthroughType passthrough(const tDevice* device)
{
    return device->drive_info.passThroughHackSet.passthroughType;
}

bool whole_Command_Bridge(const tDevice* device)
{
    return passthrough(device) == NVME_PASSTHROUGH_JMICRON || passthrough(device) == NVME_PASSTHROUGH_ASMEDIA;
}
} // namespace

// Sorts by elimination: a null or non-NVMe device leaves with 1, a USB one is settled by its
// passthrough type and then its ATA28 flag, and a device off USB is judged by its file system
// data.
uint8_t classify_NVMe_Attachment(const tDevice* device)
{
    if (device == nullptr || !is_Nvme(device))
    {
        return 1;
    }
    if (on_Usb(device))
    {
        if (whole_Command_Bridge(device))
        {
            return 1;
        }
        return device->drive_info.passThroughHackSet.ATA28 ? 3 : 0;
    }
    const tFileSystemInfo& fileSystems = device->os_info.fileSystemInfo;
    // The system disk flag counts only while the file system data is marked valid, so an NVMe
    // drive without valid data gets 1, not 2.
    return fileSystems.valid && fileSystems.isSystemDisk ? 2 : 1;
}

// Null gives false here, whereas the classifiers answer 1 for it. On USB the drive must also have
// one of the two passthrough types that whole_Command_Bridge accepts.
bool is_NVMe_Command_Path_Direct(const tDevice* device)
{
    return device != nullptr && is_Nvme(device) && (!on_Usb(device) || whole_Command_Bridge(device));
}

uint8_t classify_Bridge_Attachment(const tDevice* device)
{
    if (device == nullptr)
    {
        return 1;
    }
    const bool ataOnScsi =
        device->drive_info.interfaceType == SCSI_INTERFACE && device->drive_info.driveType == ATA_DRIVE;
    return on_Usb(device) || ataOnScsi ? 4 : 1;
}

uint8_t return_One(const tDevice* /*device*/)
{
    return 1;
}

uint8_t classify_NVMe_Bridge(const tDevice* device)
{
    if (device == nullptr || !is_Nvme(device))
    {
        return 1;
    }
    if (on_Usb(device))
    {
        switch (passthrough(device))
        {
        case NVME_PASSTHROUGH_JMICRON:
        {
            return is_Maker_USB_Vendor_ID(device->drive_info.adapter_info) ? 3 : 1;
        }
        case NVME_PASSTHROUGH_ASMEDIA:
            return 1;
        default:
            return 0;
        }
    }
    if (device->drive_info.interfaceType == SCSI_INTERFACE)
    {
        // Five bytes are compared, so the zero after the four letters must match too: "NVMe"
        // followed by a space or another letter gives 1.
        return std::memcmp(device->drive_info.T10_vendor_ident, "NVMe", 5) == 0 ? 2 : 1;
    }
    return 1;
}
