// Guest probe of the write cache and read look-ahead settings: opens a SCSI
// generic node of a SATA drive, optionally changes a setting through the
// toolkit's operations, identifies the drive again and prints the settings
// as "key: value" lines the guest check compares with reference tools.
//
//   guest_cache_settings_probe /dev/sgN [write-cache|look-ahead on|off]
#include <cstdio>
#include <cstring>

#include "ata_identify.h"
#include "drive_cache_settings.h"
#include "linux_device_open.h"

namespace
{
const char* on_Off(bool on)
{
    return on ? "on" : "off";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        std::fprintf(stderr, "usage: %s /dev/sgN [write-cache|look-ahead on|off]\n", argv[0]);
        return 2;
    }
    tDevice device {};
    (void)set_Version_Block(&device.versionBlock);
    device.deviceFlags = OPEN_HANDLE_ONLY;
    if (get_Lin_Device(argv[1], &device) != STATUS_SUCCESS)
    {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    device.deviceFlags = 0;
    if (fill_In_ATA_Drive_Info(&device) != STATUS_SUCCESS)
    {
        std::fprintf(stderr, "cannot identify %s\n", argv[1]);
        return 1;
    }
    int result = 0;
    if (argc == 4)
    {
        const bool enable = std::strcmp(argv[3], "on") == 0;
        opStatus status = STATUS_BAD_PARAMETER;
        if (std::strcmp(argv[2], "write-cache") == 0)
        {
            status = apply_Write_Cache(&device, enable);
        }
        else if (std::strcmp(argv[2], "look-ahead") == 0)
        {
            status = apply_Read_Look_Ahead(&device, enable);
        }
        std::printf("Change status: %d\n", status);
        result = status == STATUS_SUCCESS ? 0 : 1;
        // What the drive reports now.
        if (fill_In_ATA_Drive_Info(&device) != STATUS_SUCCESS)
        {
            std::fprintf(stderr, "cannot identify %s again\n", argv[1]);
            return 1;
        }
    }
    std::printf("Write cache supported: %s\n", query_Write_Cache_Supported(&device) ? "yes" : "no");
    std::printf("Write cache: %s\n", on_Off(query_Write_Cache_Enabled(&device)));
    std::printf("Read look-ahead supported: %s\n", query_Read_Look_Ahead_Supported(&device) ? "yes" : "no");
    std::printf("Read look-ahead: %s\n", on_Off(query_Read_Look_Ahead_Enabled(&device)));
    return result;
}
