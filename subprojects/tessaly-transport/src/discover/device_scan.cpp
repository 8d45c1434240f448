/*
 * Prints a table of the attached drives that pass the caller's filters. The scan asks for a device
 * count, allocates that many records, has them filled by get_Device_List, and then tests and
 * prints them one by one. Product, drive type and interface filters are separate groups, and a
 * drive must pass all three. Handles opened by the listing stay open while rows are printed and
 * are closed at the end, before the buffer that holds the records goes away.
 */
#include "device_scan.h"

#include "checked_allocation.h"
#include "device_enumeration.h"
#include "drive_family.h"
#include "linux_device_open.h"
#include "sysfs_device_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Header and rows share this format to keep the columns aligned. The widths pad but do not cut, so
// a longer value pushes the rest of its row to the right.
constexpr const char* ROW_FORMAT = "%-8s %-12s %-23s %-22s %-10s\n";
// These masks decide whether a group is in use at all. A new flag outside its mask would have no
// effect when set alone, because the group would still read as empty.
constexpr uint32_t DRIVE_TYPE_GROUP = 0x1F;
constexpr uint32_t INTERFACE_GROUP = 0x1F00;

uint64_t verbosity_Flags(uint32_t verbosity)
{
    // Each level keeps the bits of the one below: 0x300000 contains 0x100000, and 0x700000
    // contains both. Other levels add no bits.
    switch (verbosity)
    {
    case 2:
        return 0x100000;
    case 3:
        return 0x300000;
    case 4:
        return 0x700000;
    default:
        return 0;
    }
}

bool product_Filters_Keep(const tDevice* device, uint32_t flags)
{
    // Each flag that is set can only reject, so several flags narrow the result together. Only the
    // last test accepts either of two families.
    if ((flags & scan_flag::MAKER_FAMILY_ONLY) != 0 && get_Korvane_Family(device) == NON_KORVANE)
    {
        return false;
    }
    if ((flags & scan_flag::NAS_LINE_ONLY) != 0 && is_Halvekor_Drive(device, false) == 0)
    {
        return false;
    }
    if ((flags & scan_flag::SURVEILLANCE_OR_ENTERPRISE_ONLY) != 0 && is_Zentrup_Drive(device, false) == 0 &&
        is_Vorn_Drive(device, false) == 0)
    {
        return false;
    }
    return true;
}

std::string handle_Text(const tDevice* device, uint32_t flags)
{
    std::string text = device->os_info.name;
    if ((flags & (scan_flag::SHOW_BOTH_HANDLES | scan_flag::SHOW_BLOCK_HANDLE)) != 0)
    {
        std::string genericName;
        std::string blockName;
        // If the mapping fails, the name from the record is shown. If both flags are set, the pair
        // wins, giving text such as sg2<->sdb.
        if (map_Device_Handle(device->os_info.name, &genericName, &blockName) == STATUS_SUCCESS)
        {
            text = (flags & scan_flag::SHOW_BOTH_HANDLES) != 0 ? genericName + "<->" + blockName
                                                                : "/dev/" + blockName;
        }
    }
    return text.substr(0, OS_HANDLE_NAME_MAX_LENGTH);
}

std::string serial_Text(const tDevice* device)
{
    // The length is bounded, so a serial number that fills the field without a terminating zero is
    // still read correctly.
    std::string serial(device->drive_info.serialNumber, strnlen(device->drive_info.serialNumber, SERIAL_NUM_LEN));
    if (device->drive_info.driveType == SCSI_DRIVE && get_Korvane_Family(device) == KORVANE)
    {
        serial = serial.substr(0, 8);
    }
    return serial;
}
} // namespace

bool is_Drive_Type_In_Scan_Filter(const tDevice* device, uint32_t flags)
{
    // No flag in the group means no restriction, so this passes even a null device.
    if ((flags & DRIVE_TYPE_GROUP) == 0)
    {
        return true;
    }
    if (device == nullptr)
    {
        return false;
    }
    const tDriveInfo& drive = device->drive_info;
    // An ATA drive attached over USB answers to the USB flag and not to the ATA flag. A SCSI type
    // drive on USB matches either flag.
    const bool usb = drive.interfaceType == USB_INTERFACE;
    return ((flags & scan_flag::ATA_DRIVES) != 0 && drive.driveType == ATA_DRIVE && !usb) ||
           ((flags & scan_flag::USB_DRIVES) != 0 && usb) ||
           ((flags & scan_flag::SCSI_DRIVES) != 0 && drive.driveType == SCSI_DRIVE) ||
           ((flags & scan_flag::NVME_DRIVES) != 0 && drive.driveType == NVME_DRIVE) ||
           ((flags & scan_flag::RAID_DRIVES) != 0 && drive.driveType == RAID_DRIVE);
}

bool is_Interface_Type_In_Scan_Filter(const tDevice* device, uint32_t flags)
{
    if ((flags & INTERFACE_GROUP) == 0)
    {
        return true;
    }
    if (device == nullptr)
    {
        return false;
    }
    const eInterfaceType interface = device->drive_info.interfaceType;
    return ((flags & scan_flag::IDE_INTERFACE_DRIVES) != 0 && interface == IDE_INTERFACE) ||
           ((flags & scan_flag::SCSI_INTERFACE_DRIVES) != 0 && interface == SCSI_INTERFACE) ||
           ((flags & scan_flag::USB_INTERFACE_DRIVES) != 0 && interface == USB_INTERFACE) ||
           ((flags & scan_flag::NVME_INTERFACE_DRIVES) != 0 && interface == NVME_INTERFACE) ||
           ((flags & scan_flag::RAID_INTERFACE_DRIVES) != 0 && interface == RAID_INTERFACE);
}

void scan_And_Print_Devs(uint32_t flags, uint32_t verbosity)
{
    uint64_t countFlags = verbosity_Flags(verbosity);
    if ((flags & scan_flag::AGGRESSIVE_SCAN) != 0)
    {
        countFlags |= 0x8000;
    }
    uint32_t count = 0;
    if (get_Device_Count(&count, countFlags) != STATUS_SUCCESS)
    {
        printf("Unable to get number of devices from OS\n");
        return;
    }
    if (count == 0)
    {
        printf("No devices found\n");
        return;
    }
    const size_t bytes = static_cast<size_t>(count) * sizeof(tDevice);
    tAlignedBuffer storage = make_Zeroed_Aligned_Buffer(bytes, 8);
    if (!storage)
    {
        // perror appends the text for errno, so it is set here to give a fitting reason.
        errno = ENOMEM;
        char message[64];
        snprintf(message, sizeof(message), "calloc failure in scan to get %u devices!", count);
        perror(message);
        return;
    }
    auto* devices = reinterpret_cast<tDevice*>(storage.get());
    tVersionBlock version{};
    (void)set_Version_Block(&version);  // fails only for a null block
    // Must come before get_Device_List, which saves this field from each record it fills before
    // clearing the rest.
    for (uint32_t index = 0; index < count; ++index)
    {
        devices[index].verbosityLevel = verbosity;
    }
    uint64_t listFlags = 1 | verbosity_Flags(verbosity);
    if ((flags & scan_flag::LIST_FLAG_80000) != 0)
    {
        listFlags |= 0x80000;
    }
    const opStatus listed = get_Device_List(devices, static_cast<uint32_t>(bytes), version, listFlags);
    if (listed == STATUS_SUCCESS || listed == STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED)
    {
        printf(ROW_FORMAT, "Vendor", "Handle", "Model Number", "Serial Number", "FwRev");
        for (uint32_t index = 0; index < count; ++index)
        {
            const tDevice* device = &devices[index];
            // After a partial listing, some records may be unfilled or belong to drives that
            // failed to open. Those still of unknown type are left out of the table.
            if (listed == STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED && device->drive_info.driveType == UNKNOWN_DRIVE)
            {
                continue;
            }
            if (!product_Filters_Keep(device, flags) || !is_Drive_Type_In_Scan_Filter(device, flags) ||
                !is_Interface_Type_In_Scan_Filter(device, flags))
            {
                continue;
            }
            printf(ROW_FORMAT, device->drive_info.T10_vendor_ident, handle_Text(device, flags).c_str(),
                   device->drive_info.product_identification, serial_Text(device).c_str(),
                   device->drive_info.product_revision);
            // Flushing after each row shows it at once, even when the output goes to a pipe.
            fflush(stdout);
        }
    }
    // Runs whatever status the listing returned, since records may hold open handles even when no
    // table was printed. A descriptor of 0 is what a cleared record holds, so it counts as not
    // open.
    for (uint32_t index = 0; index < count; ++index)
    {
        if (devices[index].os_info.fileDescriptor > 0)
        {
            (void)close_Device_Handle(&devices[index]);  // the scan is over: nothing to do when a close fails
        }
    }
}
