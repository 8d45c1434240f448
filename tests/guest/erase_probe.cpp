// Guest probe of the erase-side operations: the native maximum LBA and the
// ATA security state and freeze lock of a SATA drive behind its SCSI generic
// node, and Format NVM of an NVMe namespace, printed as "key: value" lines
// that the guest checks compare with the reference tools.
//
//   guest_erase_probe native /dev/sgN
//   guest_erase_probe security /dev/sgN
//   guest_erase_probe nvme-format /dev/nvmeXnY <LBA format>
//   guest_erase_probe nvme-lba-format /dev/nvmeXnY
//
// nvme-lba-format prints the LBA format in use as a fresh open of the
// namespace reads it: the FLBAS byte, the format index, its LBADS and
// metadata size, and the logical block size the device record takes from it.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ata_Security.h"
#include "ata_identify.h"
#include "linux_device_open.h"
#include "nvme_format.h"
#include "set_max_lba.h"

namespace
{
const char* yes_No(bool value)
{
    return value ? "yes" : "no";
}

int native_Max(tDevice& device)
{
    uint64_t nativeMax = 0;
    const opStatus status = get_Native_Max_LBA(&device, &nativeMax);
    std::printf("Native max status: %d\n", status);
    std::printf("Native max LBA: %" PRIu64 "\n", nativeMax);
    std::printf("Native max sectors: %" PRIu64 "\n", nativeMax + 1);
    return status == STATUS_SUCCESS || status == STATUS_NOT_SUPPORTED ? 0 : 1;
}

int security(tDevice& device)
{
    ataSecurityStatus state {};
    get_ATA_Security_Info(&device, &state, false);
    std::printf("Security supported: %s\n", yes_No(state.securitySupported));
    std::printf("Security enabled: %s\n", yes_No(state.securityEnabled));
    std::printf("Security locked: %s\n", yes_No(state.securityLocked));
    std::printf("Security frozen: %s\n", yes_No(state.securityFrozen));
    const opStatus freeze = run_Freeze_ATA_Security(&device, false, false);
    std::printf("Freeze status: %d\n", freeze);
    return 0;
}

int nvme_Format(tDevice& device, const char* number)
{
    runNVMFormatParameters parameters {};
    parameters.currentNamespace = true;
    parameters.formatNumberProvided = true;
    parameters.formatNumber = static_cast<uint8_t>(std::strtoul(number, nullptr, 10));
    const opStatus status = run_NVMe_Format(&device, true, parameters);
    std::printf("status: %d\n", status);
    return status == STATUS_SUCCESS ? 0 : 1;
}

int nvme_Lba_Format(const tDevice& device)
{
    if (device.drive_info.driveType != NVME_DRIVE)
    {
        std::printf("drive type: not NVMe\n");
        return 1;
    }
    const nvmeIDNameSpaces& ns = device.drive_info.IdentifyData.nvme.ns;
    // The emulated namespace has at most 16 formats: FLBAS bits 3:0 name the one in use.
    const unsigned index = ns.flbas & 0x0FU;
    std::printf("flbas: %u\n", ns.flbas);
    std::printf("lba format: %u\n", index);
    std::printf("lbads: %u\n", ns.lbaf[index].lbaDS);
    std::printf("metadata size: %u\n", ns.lbaf[index].ms);
    std::printf("logical block size: %u\n", device.drive_info.deviceBlockSize);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const bool format = argc == 4 && std::strcmp(argv[1], "nvme-format") == 0;
    const bool lbaFormat = argc == 3 && std::strcmp(argv[1], "nvme-lba-format") == 0;
    if (!format && !lbaFormat &&
        !(argc == 3 && (std::strcmp(argv[1], "native") == 0 || std::strcmp(argv[1], "security") == 0)))
    {
        std::fprintf(stderr,
                     "usage: %s native|security /dev/sgN | nvme-format /dev/nvmeXnY <format> | "
                     "nvme-lba-format /dev/nvmeXnY\n",
                     argv[0]);
        return 2;
    }
    tDevice device {};
    (void)set_Version_Block(&device.versionBlock);
    if (get_Lin_Device(argv[2], &device) != STATUS_SUCCESS)
    {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    if (format)
    {
        return nvme_Format(device, argv[3]);
    }
    if (lbaFormat)
    {
        return nvme_Lba_Format(device);
    }
    return std::strcmp(argv[1], "native") == 0 ? native_Max(device) : security(device);
}
