// Drive settings read the same way on several kinds of drives: the number of
// logical units.
#include "drive_operations.h"

#include "checked_allocation.h"
#include "byte_order.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"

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
    // A list length that did not come back counts no more units than a
    // failed command does.
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, header.get(), LUN_LIST_HEADER_LENGTH);
    if (!scsi_Field_Returned(returned, 0, LUN_LIST_HEADER_LENGTH))
    {
        return 1;
    }
    return static_cast<uint32_t>(get_Be(returned, 0, 4)) / 8;
}
