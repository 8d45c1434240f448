// Guest probe of the device layer: opens each handle on the command line
// through get_Lin_Device, sends one raw command through the real kernel driver
// and prints what the open recorded and what the drive answered, as
// "key: value" lines the guest checks compare with sysfs.
//   SCSI generic path: standard INQUIRY and INQUIRY of the unit serial number
//   page (80h) through SG_IO.
//   NVMe path: Identify Controller through the admin ioctl.
// Exit status 0 when every open and command succeeded.
#include "checked_allocation.h"
#include "device_record.h"
#include "command_route.h"
#include "linux_command_issue.h"
#include "linux_device_open.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace
{
// Printable text of a fixed-width identity field, without trailing blanks.
std::string field_Text(std::span<const uint8_t> bytes)
{
    std::string text(bytes.begin(), bytes.end());
    std::replace(text.begin(), text.end(), '\0', ' ');
    const size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The bytes [offset, offset + length) of a buffer of which only `valid`
// bytes came from the drive; empty when they lie beyond them.
std::span<const uint8_t> valid_Bytes(const uint8_t* data, size_t valid, size_t offset, size_t length)
{
    if (offset >= valid)
    {
        return {};
    }
    return {data + offset, std::min(length, valid - offset)};
}

void print_Field(std::string_view key, const std::string& value)
{
    std::printf("%.*s: %s\n", static_cast<int>(key.size()), key.data(), value.c_str());
}

// A zeroed buffer for the drive, aligned as the device needs; empty (and
// said so) when memory is short.
tAlignedBuffer drive_Buffer(const tDevice& device, size_t length, const char* what)
{
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(length, device.os_info.minimumAlignment);
    if (!buffer)
    {
        std::printf("error: no memory for the %s\n", what);
    }
    return buffer;
}

// INQUIRY with EVPD set for a page, or the standard data for page -1.
// Returns the send status; senseKey gets the sense key of a CHECK CONDITION.
opStatus inquiry(tDevice& device, int page, uint8_t* data, uint32_t length, uint8_t& senseKey)
{
    ScsiIoCtx ctx{};
    ctx.device = &device;
    ctx.cdb[0] = 0x12;   // INQUIRY
    if (page >= 0)
    {
        ctx.cdb[1] = 0x01;   // EVPD
        ctx.cdb[2] = static_cast<uint8_t>(page);
    }
    ctx.cdb[3] = static_cast<uint8_t>(length >> 8);
    ctx.cdb[4] = static_cast<uint8_t>(length);
    ctx.cdbLength = 6;
    ctx.direction = XFER_DATA_IN;
    ctx.pdata = data;
    ctx.dataLength = length;
    ctx.timeout = 15;
    const opStatus status = send_IO(&ctx);
    senseKey = ctx.returnStatus.format == 0xFF ? 0 : ctx.returnStatus.senseKey;
    return status;
}

bool probe_Scsi(tDevice& device)
{
    constexpr uint32_t length = INQ_RETURN_DATA_LENGTH;
    tAlignedBuffer data = drive_Buffer(device, length, "INQUIRY data");
    if (!data)
    {
        return false;
    }
    uint8_t senseKey = 0;
    const opStatus status = inquiry(device, -1, data.get(), length, senseKey);
    print_Field("inquiry status", std::to_string(status));
    if (status != STATUS_SUCCESS || senseKey != 0)
    {
        print_Field("inquiry sense key", std::to_string(senseKey));
        return false;
    }
    const size_t valid = std::min<size_t>(length, size_t{data[4]} + 5);
    print_Field("vendor", field_Text(valid_Bytes(data.get(), valid, 8, T10_VENDOR_ID_LEN)));
    print_Field("product", field_Text(valid_Bytes(data.get(), valid, 16, SAT_PRODUCT_ID_LEN)));
    print_Field("revision", field_Text(valid_Bytes(data.get(), valid, 32, 4)));

    tAlignedBuffer page = drive_Buffer(device, length, "serial number page");
    if (!page)
    {
        return false;
    }
    const opStatus pageStatus = inquiry(device, 0x80, page.get(), length, senseKey);
    if (pageStatus != STATUS_SUCCESS)
    {
        print_Field("serial page status", std::to_string(pageStatus));
        return false;
    }
    if (senseKey != 0)
    {
        // A drive without the page refuses it: it has no unit serial number.
        print_Field("serial page sense key", std::to_string(senseKey));
        print_Field("serial", "");
        return true;
    }
    const size_t pageValid = std::min<size_t>(length, ((size_t{page[2]} << 8) | page[3]) + 4);
    print_Field("serial", field_Text(valid_Bytes(page.get(), pageValid, 4, pageValid)));
    return true;
}

bool probe_Nvme(tDevice& device)
{
    constexpr uint32_t length = NVME_IDENTIFY_DATA_LEN;
    tAlignedBuffer data = drive_Buffer(device, length, "Identify data");
    if (!data)
    {
        return false;
    }
    nvmeCmdCtx ctx{};
    ctx.device = &device;
    ctx.commandType = NVM_ADMIN_CMD;
    ctx.commandDirection = XFER_DATA_IN;
    ctx.cmd.adminCmd.opcode = 0x06;   // Identify
    ctx.cmd.adminCmd.addr = reinterpret_cast<uintptr_t>(data.get());
    ctx.cmd.adminCmd.dataLen = length;
    ctx.cmd.adminCmd.cdw10 = 1;   // CNS 01h: the controller
    ctx.ptrData = data.get();
    ctx.dataSize = length;
    ctx.timeout = 15;
    const opStatus status = send_NVMe_IO(&ctx);
    print_Field("identify status", std::to_string(status));
    if (status != STATUS_SUCCESS)
    {
        return false;
    }
    print_Field("serial", field_Text(valid_Bytes(data.get(), length, 4, SERIAL_NUM_LEN)));
    print_Field("model", field_Text(valid_Bytes(data.get(), length, 24, MODEL_NUM_LEN)));
    print_Field("firmware", field_Text(valid_Bytes(data.get(), length, 64, FW_REV_LEN)));
    return true;
}

bool probe(const char* handle)
{
    print_Field("handle", handle);
    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);
    // Full discovery, as the utilities open a drive: the open asks the kernel
    // for the SCSI address, SG version or namespace, and identifies the drive.
    device->deviceFlags = 0;
    const opStatus status = get_Lin_Device(handle, device.get());
    print_Field("open status", std::to_string(status));
    if (status != STATUS_SUCCESS)
    {
        return false;
    }
    const tOSDriveInfo& os = device->os_info;
    print_Field("name", os.name);
    print_Field("second name", os.secondHandleValid ? os.secondName : "");
    print_Field("interface type", std::to_string(device->drive_info.interfaceType));
    if (os.scsiAddress.valid)
    {
        char address[32];
        std::snprintf(address, sizeof address, "%u:%u:%u:%u", os.scsiAddress.host, os.scsiAddress.channel,
                      os.scsiAddress.target, os.scsiAddress.lun);
        print_Field("scsi address", address);
    }
    if (os.sgDriverVersion.valid)
    {
        char version[16];
        std::snprintf(version, sizeof version, "%u.%u.%u", os.sgDriverVersion.major, os.sgDriverVersion.minor,
                      os.sgDriverVersion.revision);
        print_Field("sg driver version", version);
    }
    print_Field("namespace id", std::to_string(device->drive_info.namespaceID));
    const bool ok = device->drive_info.interfaceType == NVME_INTERFACE ? probe_Nvme(*device) : probe_Scsi(*device);
    print_Field("close status", std::to_string(close_Device_Handle(device.get())));
    return ok;
}
}   // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <device handle>...\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        ok = probe(argv[i]) && ok;
        std::printf("\n");
    }
    return ok ? 0 : 1;
}
