// Test tool for the QEMU guest checks: opens a SCSI generic node, identifies
// the drive behind it as an ATA drive and prints what the device record holds.
//
//   ata_identify_probe /dev/sgN
#include <cinttypes>
#include <cstdio>

#include "ata_identify.h"
#include "linux_device_open.h"

// Exits with 2 for wrong usage, 1 when the open or the identification fails, and 0 on success, so
// a calling script can tell them apart.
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
    // The handle-only flag is meant for the open alone and is cleared before the drive is
    // identified.
    device.deviceFlags = 0;
    const opStatus status = fill_In_ATA_Drive_Info(&device);
    std::printf("Status: %d\n", status);
    if (status == STATUS_SUCCESS)
    {
        const tDriveInfo& info = device.drive_info;
        // On an IDE or RAID interface the record's own fields describe the drive. Otherwise the
        // ATA values are taken from the bridge's child fields.
        const bool own = info.interfaceType == IDE_INTERFACE || info.interfaceType == RAID_INTERFACE;
        const uint64_t maxLBA = own ? info.deviceMaxLBA : info.bridge_info.childDeviceMaxLBA;
        const uint32_t blockSize = own ? info.deviceBlockSize : info.bridge_info.childDeviceBlockSize;
        std::printf("Model: %s\n", info.product_identification);
        std::printf("Serial: %s\n", info.serialNumber);
        std::printf("Firmware: %s\n", info.product_revision);
        // The maximum is the last address, hence the one added. 1999999 with 512-byte blocks gives
        // 1024000000 bytes, multiplied in 64 bits.
        std::printf("Capacity: %" PRIu64 "\n", (maxLBA + 1) * blockSize);
        std::printf("Logical block: %u\n", blockSize);
        std::printf("Solid state: %s\n", info.mediaType == MEDIA_SSD ? "yes" : "no");
    }
    (void)close_Device_Handle(&device);
    return status == STATUS_SUCCESS ? 0 : 1;
}
