// Guest probe of the ATA builders that read a drive's state: opens a SCSI
// generic node, identifies the ATA drive behind it and sends READ NATIVE MAX
// ADDRESS (EXT) and CHECK POWER MODE, printing what they return as
// "key: value" lines the guest check compares with a reference tool.
//
//   guest_ata_state_probe /dev/sgN
#include <cinttypes>
#include <cstdio>

#include "ata_identify.h"
#include "ata_max_address_cmds.h"
#include "ata_power_cmds.h"
#include "linux_device_open.h"

namespace
{
// The words a power mode is known by.
const char* power_Mode_Name(uint8_t mode)
{
    switch (mode)
    {
    case 0x00:
        return "standby";
    case 0x80:
        return "idle";
    case 0xFF:
        return "active/idle";
    default:
        return "unknown";
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s /dev/sgN\n", argv[0]);
        return 2;
    }
    tDevice device{};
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
    const bool extended = device.drive_info.ata_Options.fortyEightBitAddressSupported;
    uint64_t nativeMax = 0;
    const opStatus nativeStatus = ata_Read_Native_Max_Address(&device, &nativeMax, extended);
    std::printf("Native max status: %d\n", nativeStatus);
    std::printf("Native max command: %s\n", extended ? "27h" : "F8h");
    std::printf("Native max sectors: %" PRIu64 "\n", nativeMax + 1);
    uint8_t mode = 0;
    const opStatus powerStatus = ata_Check_Power_Mode(&device, &mode);
    std::printf("Power mode status: %d\n", powerStatus);
    std::printf("Power mode: %02Xh\n", mode);
    std::printf("Drive state: %s\n", power_Mode_Name(mode));
    return nativeStatus == STATUS_SUCCESS && powerStatus == STATUS_SUCCESS ? 0 : 1;
}
