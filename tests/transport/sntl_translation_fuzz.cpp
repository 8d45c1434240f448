// Fuzzes the SCSI-to-NVMe translation on the translators' fuzz host
// (scsi_target_fuzz_host.h): the CDB, the host's data buffer, the identify
// data the translators answer from, and every NVMe completion and data the
// drive returns are the fuzzer's.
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
#include <cstring>

#include "nvme_discovery.h"
#include "scsi_target_fuzz_host.h"
#include "sntl_translation.h"

namespace
{
constexpr size_t CTRL_BYTES = 640;
constexpr size_t NS_BYTES = 160;

int fuzz_Ioctl(int, unsigned long request, void* argument)
{
    if (request != NVME_IOCTL_ADMIN_CMD && request != NVME_IOCTL_IO_CMD && request != NVME_IOCTL_SUBMIT_IO)
    {
        errno = EINVAL;
        return -1;
    }
    const target_fuzz::Answer answer = target_fuzz::next_Answer();
    if (!answer.present)
    {
        return 0x0006;   // internal error
    }
    if ((answer.kind & 0x02) != 0)
    {
        errno = EIO;
        return -1;
    }
    if (request == NVME_IOCTL_SUBMIT_IO)
    {
        // The kernel moves the command's blocks; the translation checked
        // that the buffer holds them.
        return (answer.kind & 0x01) != 0 ? 0x0281 : 0;
    }
    auto* cmd = static_cast<nvme_passthru_cmd*>(argument);
    if ((cmd->opcode & 0x03) == 0x02 && cmd->addr != 0)
    {
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(cmd->addr)), answer.bytes.data(),
                    std::min<size_t>(answer.bytes.size(), cmd->data_len));
    }
    cmd->result = answer.bytes.empty() ? 0 : answer.bytes[0];
    return (answer.kind & 0x01) != 0 ? 0x0002 : 0;
}

void describe(tDevice& device, uint8_t flags, std::span<const uint8_t> record)
{
    tDriveInfo& info = device.drive_info;
    info.interfaceType = NVME_INTERFACE;
    info.driveType = NVME_DRIVE;
    info.namespaceID = 1;
    info.useDescriptorSense = (flags & target_fuzz::FLAG_DESCRIPTOR_SENSE) != 0;
    // Identify data all zero is read again, as discovery hands it down.
    set_SNTL_Drive_Identification(fill_In_NVMe_Device_Info);
    std::copy_n(record.begin(), CTRL_BYTES, reinterpret_cast<uint8_t*>(&info.IdentifyData.nvme.ctrl));
    std::copy_n(record.begin() + CTRL_BYTES, NS_BYTES, reinterpret_cast<uint8_t*>(&info.IdentifyData.nvme.ns));
}

constexpr target_fuzz::tFuzzTarget target{16, 8192, CTRL_BYTES + NS_BYTES, fuzz_Ioctl, describe,
                                          sntl_Translate_SCSI_Command};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return target_fuzz::run_Input(target, data, size);
}
