#include "qovr_device_access.h"

#include "device_enumeration.h"
#include "device_record.h"
#include "linux_device_open.h"

#include <cstring>
#include <vector>

namespace
{
bool is_Opened(const tDevice& device)
{
    return device.os_info.name[0] != '\0' && device.os_info.fileDescriptor > 0;
}
} // namespace

[[nodiscard]] opStatus get_Older_Device_List(tDevice* devices, uint32_t& count, uint64_t flags)
{
    tVersionBlock version {};
    (void)set_Version_Block(&version);  // fails only for a null block
    std::vector<opStatus> opened(count, STATUS_SUCCESS);
    const opStatus status = get_Device_List_With_Open_Status(
        devices, static_cast<uint32_t>(count * sizeof(tDevice)), version, flags, opened.data());
    uint32_t kept = 0;
    for (uint32_t index = 0; index < count; ++index)
    {
        tDevice& device = devices[index];
        if (opened[index] != STATUS_SUCCESS && device.os_info.name[0] != '\0')
        {
            // Kept in its place to be reported; nothing is sent to it.
            if (device.os_info.fileDescriptor > 0)
            {
                (void)close_Device_Handle(&device);  // a failed close changes nothing: the record is not worked
            }
            device.os_info.fileDescriptor = -1;
        }
        else if (!is_Opened(device))
        {
            continue;
        }
        else if (device.drive_info.interfaceType == RAID_INTERFACE)
        {
            (void)close_Device_Handle(&device);  // dropped from the list: a failed close changes nothing
            continue;
        }
        if (kept != index)
        {
            std::memcpy(&devices[kept], &device, sizeof(tDevice));
            std::memset(&device, 0, sizeof(tDevice));
        }
        ++kept;
    }
    count = kept;
    return status;
}

bool is_Unidentified_Device(const tDevice& device)
{
    return device.os_info.name[0] != '\0' && device.os_info.fileDescriptor < 0;
}

void close_Device_Records(tDevice* devices, uint32_t count)
{
    for (uint32_t index = 0; index < count; ++index)
    {
        if (is_Opened(devices[index]))
        {
            (void)close_Device_Handle(&devices[index]);  // closing at the end: a failed close changes nothing
        }
    }
}
