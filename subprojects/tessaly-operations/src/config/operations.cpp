// Drive settings read the same way on several kinds of drives: the number of
// logical units.
#include "drive_operations.h"

#include "checked_allocation.h"
#include "scsi_cmds.h"

uint32_t get_Number_Of_Logical_Units(tDevice* device)
{
    if (device == nullptr)
    {
        return 1;
    }
    const eInterfaceType interface = device->drive_info.interfaceType;
    if (interface == USB_INTERFACE || interface == IEEE_1394_INTERFACE)
    {
        return 1;
    }
    constexpr uint32_t LUN_LIST_HEADER_LENGTH = 4;
    constexpr uint8_t REPORT_ACCESSIBLE_LUNS = 0x02;
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(LUN_LIST_HEADER_LENGTH, device->os_info.minimumAlignment);
    if (!header || scsi_Report_Luns(device, REPORT_ACCESSIBLE_LUNS, LUN_LIST_HEADER_LENGTH, header.get()) !=
                       STATUS_SUCCESS)
    {
        return 1;
    }
    const uint32_t listLength = static_cast<uint32_t>(header[0]) << 24 | static_cast<uint32_t>(header[1]) << 16 |
                                static_cast<uint32_t>(header[2]) << 8 | header[3];
    return listLength / 8;
}
