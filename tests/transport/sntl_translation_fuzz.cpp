// Fuzzes the SCSI-to-NVMe translation: the CDB, the host's data buffer, the
// identify data the translators answer from, and every NVMe completion and
// data the drive returns are the fuzzer's. No translator may read or write
// past a buffer it was given or the drive filled, nor stop the process.
//
// Input: byte 0 flags (bit 0 descriptor sense, bit 1 no data buffer, bit 2
// data-out), byte 1 the CDB length, bytes 2-17 the CDB, bytes 18-19 the
// buffer length (at most 8192), 640 bytes of identify controller data, 160
// bytes of identify namespace data, then the data-out bytes, then answers to
// the NVMe commands in turn: a kind byte (bit 0 the command fails, bit 1 the
// ioctl fails), a length byte and that many data bytes. When the input runs
// out every command fails.
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host_seams.h"
#include "os_device_seam.h"
#include "sntl_translation.h"

namespace
{
constexpr size_t HEADER = 20;
constexpr size_t CTRL_BYTES = 640;
constexpr size_t NS_BYTES = 160;
constexpr uint32_t MOST_DATA = 8192;

const uint8_t* input = nullptr;
size_t remaining = 0;
uint64_t clockNs = 0;

int fuzz_Ioctl(int, unsigned long request, void* argument)
{
    if (request != NVME_IOCTL_ADMIN_CMD && request != NVME_IOCTL_IO_CMD && request != NVME_IOCTL_SUBMIT_IO)
    {
        errno = EINVAL;
        return -1;
    }
    if (remaining < 2)
    {
        return 0x0006;   // internal error
    }
    const uint8_t kind = input[0];
    const size_t length = std::min<size_t>(input[1], remaining - 2);
    const uint8_t* bytes = input + 2;
    input += 2 + length;
    remaining -= 2 + length;
    if ((kind & 0x02) != 0)
    {
        errno = EIO;
        return -1;
    }
    if (request == NVME_IOCTL_SUBMIT_IO)
    {
        // The kernel moves the command's blocks; the translation checked
        // that the buffer holds them.
        return (kind & 0x01) != 0 ? 0x0281 : 0;
    }
    auto* cmd = static_cast<nvme_passthru_cmd*>(argument);
    if ((cmd->opcode & 0x03) == 0x02 && cmd->addr != 0)
    {
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(cmd->addr)), bytes,
                    std::min<size_t>(length, cmd->data_len));
    }
    cmd->result = length > 0 ? bytes[0] : 0;
    return (kind & 0x01) != 0 ? 0x0002 : 0;
}

uint64_t fuzz_Clock()
{
    return clockNs;
}

void fuzz_Sleep(uint64_t nanoseconds)
{
    clockNs += nanoseconds;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER + CTRL_BYTES + NS_BYTES)
    {
        return 0;
    }
    static tOsDeviceSeam seam = [] {
        tOsDeviceSeam s = real_Os_Device_Seam();
        s.ioctlNode = fuzz_Ioctl;
        return s;
    }();
    static tHostServices services = [] {
        tHostServices s = real_Host_Services();
        s.monotonicNanoseconds = fuzz_Clock;
        s.sleepNanoseconds = fuzz_Sleep;
        return s;
    }();
    set_Os_Device_Seam(&seam);
    set_Host_Services(&services);

    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);   // fails only for a null block
    device->os_info.fileDescriptor = 3;
    device->os_info.minimumAlignment = 8;
    device->drive_info.interfaceType = NVME_INTERFACE;
    device->drive_info.driveType = NVME_DRIVE;
    device->drive_info.namespaceID = 1;
    device->drive_info.useDescriptorSense = (data[0] & 0x01) != 0;
    auto* ctrl = reinterpret_cast<uint8_t*>(&device->drive_info.IdentifyData.nvme.ctrl);
    auto* ns = reinterpret_cast<uint8_t*>(&device->drive_info.IdentifyData.nvme.ns);
    std::memcpy(ctrl, data + HEADER, CTRL_BYTES);
    std::memcpy(ns, data + HEADER + CTRL_BYTES, NS_BYTES);

    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(data[18] << 8 | data[19]), MOST_DATA);
    std::vector<uint8_t> buffer(length, 0);
    input = data + HEADER + CTRL_BYTES + NS_BYTES;
    remaining = size - (HEADER + CTRL_BYTES + NS_BYTES);
    const bool dataOut = (data[0] & 0x04) != 0;
    if (dataOut)
    {
        const size_t copied = std::min<size_t>(length, remaining);
        std::copy_n(input, copied, buffer.begin());
        input += copied;
        remaining -= copied;
    }

    ScsiIoCtx ctx{};
    ctx.device = device.get();
    std::memcpy(ctx.cdb, data + 2, 16);
    ctx.cdbLength = data[1];
    ctx.direction = dataOut ? XFER_DATA_OUT : XFER_DATA_IN;
    const bool noBuffer = (data[0] & 0x02) != 0 || buffer.empty();
    ctx.pdata = noBuffer ? nullptr : buffer.data();
    ctx.dataLength = noBuffer ? 0 : length;
    ctx.timeout = 15;
    (void)sntl_Translate_SCSI_Command(device.get(), &ctx);   // any status will do: the bounds are the test

    set_Host_Services(nullptr);
    set_Os_Device_Seam(nullptr);
    return 0;
}
