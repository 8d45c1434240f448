// Opens one device handle the way the utility does and prints what discovery
// made of it, and the raw INQUIRY, VPD 80h/83h and READ CAPACITY answers, as
// "key: value" lines for the guest checks to compare with the peer tools.
//
//   discovery_probe <handle>
#include "byte_order.h"
#include "device_record.h"
#include "linux_device_open.h"
#include "scsi_cmds.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* drive_Type_Name(uint32_t type)
{
    switch (type)
    {
    case ATA_DRIVE:
        return "ATA";
    case SCSI_DRIVE:
        return "SCSI";
    case NVME_DRIVE:
        return "NVMe";
    case ATAPI_DRIVE:
        return "ATAPI";
    default:
        return "other";
    }
}

// Makes a fixed-width field printable: bytes outside 0x20..0x7E become spaces, then both ends are
// trimmed while inner spaces stay. A field of only padding gives an empty string.
std::string text(const uint8_t* bytes, size_t length)
{
    std::string s;
    for (size_t i = 0; i < length; ++i)
    {
        s += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : ' ';
    }
    const size_t first = s.find_first_not_of(' ');
    // Without this exit an all-blank field would pass npos to substr, which throws.
    if (first == std::string::npos)
    {
        return "";
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string hex(const uint8_t* bytes, size_t length)
{
    std::string s;
    char byte[4];
    for (size_t i = 0; i < length; ++i)
    {
        snprintf(byte, sizeof(byte), "%02x", bytes[i]);
        s += byte;
    }
    return s;
}

// Each answer is printed only when its command succeeds, so a query the device refuses leaves its
// keys out of the output instead of printing zeros.
void print_Scsi_Answers(tDevice* device)
{
    std::vector<uint8_t> inquiry(96, 0);
    if (scsi_Inquiry(device, inquiry.data(), 96, 0, false, false) == STATUS_SUCCESS)
    {
        printf("inquiry vendor: %s\n", text(&inquiry[8], 8).c_str());
        printf("inquiry product: %s\n", text(&inquiry[16], 16).c_str());
        printf("inquiry revision: %s\n", text(&inquiry[32], 4).c_str());
    }
    std::vector<uint8_t> page(255, 0);
    // Byte 1 of a VPD page repeats the page code, so an answer that is not the requested page is
    // dropped even if the command succeeded.
    if (scsi_Inquiry(device, page.data(), 255, 0x80, true, false) == STATUS_SUCCESS && page[1] == 0x80)
    {
        // 251 is the 255-byte buffer less the 4-byte header; a larger length byte would otherwise
        // make text read past the end.
        const size_t length = std::min<size_t>(page[3], 251);
        printf("vpd 80 serial: %s\n", text(&page[4], length).c_str());
    }
    // The buffer is reused, so the serial number page is wiped before the next answer arrives.
    std::fill(page.begin(), page.end(), 0);
    if (scsi_Inquiry(device, page.data(), 255, 0x83, true, false) == STATUS_SUCCESS && page[1] == 0x83)
    {
        // The big-endian length in bytes 2 and 3 leaves out the 4-byte header: 0x0048 means 76
        // bytes to print, while 0x0200 would mean 516 and is cut to 255.
        const size_t length = std::min<size_t>((page[2] << 8 | page[3]) + 4U, page.size());
        printf("vpd 83 hex: %s\n", hex(page.data(), length).c_str());
    }
    std::vector<uint8_t> capacity(32, 0);
    if (scsi_Read_Capacity_16(device, capacity.data(), 32) == STATUS_SUCCESS)
    {
        // The answer starts with the address of the last block, not the number of blocks; the
        // block length follows at byte 8.
        const uint64_t lastLba = be64_At(capacity, 0);
        printf("read capacity last lba: %" PRIu64 "\n", lastLba);
        printf("read capacity block length: %" PRIu32 "\n", be32_At(capacity, 8));
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: discovery_probe <handle>\n");
        return 2;
    }
    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);
    const opStatus status = get_Lin_Device(argv[1], device.get());
    // Printed before the test so that a failed open still reports its status.
    printf("open status: %d\n", status);
    if (status != STATUS_SUCCESS)
    {
        return 1;
    }
    const tDriveInfo& info = device->drive_info;
    printf("drive type: %s\n", drive_Type_Name(info.driveType));
    printf("vendor: %s\n", info.T10_vendor_ident);
    printf("model: %s\n", info.product_identification);
    printf("serial: %s\n", info.serialNumber);
    printf("revision: %s\n", info.product_revision);
    printf("max lba: %" PRIu64 "\n", info.deviceMaxLBA);
    printf("logical block: %" PRIu32 "\n", info.deviceBlockSize);
    // SCSI commands are sent only to handles that are not on the NVMe interface; ATA drives behind
    // a SCSI node are included.
    if (info.interfaceType != NVME_INTERFACE)
    {
        print_Scsi_Answers(device.get());
    }
    (void)close_Device_Handle(device.get());
    return 0;
}
