// Test tool for the QEMU guest checks: opens a handle, sends one SCSI CDB
// through the SCSI-to-ATA translation (whose ATA commands reach the drive as
// ATA PASS-THROUGH) and prints the status, the sense and the data in hex.
//
//   sat_probe /dev/sgN <data-in length> <CDB bytes in hex>...
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "linux_device_open.h"
#include "sat_translation.h"

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s /dev/sgN <data-in length> <CDB byte>...\n", argv[0]);
        return 2;
    }
    const unsigned long dataLength = std::strtoul(argv[2], nullptr, 0);
    const int cdbLength = argc - 3;
    if (static_cast<size_t>(cdbLength) > SCSI_IO_CTX_MAX_CDB_LEN || dataLength > (1UL << 24))
    {
        std::fprintf(stderr, "CDB or data length too long\n");
        return 2;
    }
    tDevice device{};
    (void)set_Version_Block(&device.versionBlock);
    if (get_Lin_Device(argv[1], &device) != STATUS_SUCCESS)
    {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> data(dataLength, 0);
    std::vector<uint8_t> sense(SPC3_SENSE_LEN, 0);
    ScsiIoCtx ctx{};
    ctx.device = &device;
    for (int index = 0; index < cdbLength; ++index)
    {
        ctx.cdb[index] = static_cast<uint8_t>(std::strtoul(argv[3 + index], nullptr, 16));
    }
    ctx.cdbLength = static_cast<uint8_t>(cdbLength);
    ctx.direction = data.empty() ? XFER_NO_DATA : XFER_DATA_IN;
    ctx.pdata = data.empty() ? nullptr : data.data();
    ctx.dataLength = static_cast<uint32_t>(data.size());
    ctx.psense = sense.data();
    ctx.senseDataSize = static_cast<uint32_t>(sense.size());
    ctx.timeout = 15;
    const opStatus status = translate_SCSI_Command(&device, &ctx);
    std::printf("Status: %d\n", status);
    std::printf("Sense: %02X %02X %02X\n", sense[2] & 0x0F, sense[12], sense[13]);
    std::printf("Data:");
    for (size_t index = 0; index < data.size(); ++index)
    {
        std::printf("%s%02X", index % 16 == 0 ? "\n" : " ", data[index]);
    }
    std::printf("\n");
    (void)close_Device_Handle(&device);
    return status == STATUS_SUCCESS ? 0 : 1;
}
