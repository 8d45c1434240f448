// Fuzzes what a target answers during discovery: every command (SCSI CDB,
// NVMe bridge phase or NVMe ioctl) takes its answer from the input in turn,
// so INQUIRY data, VPD pages, capacities, sense data and identify data are all
// the fuzzer's. Discovery and the capability probes must never read past what
// came back nor stop the process.
//
// Input: byte 0 picks the interface and discovery level; then answers, each a
// kind byte (bit 0: CHECK CONDITION with sense; bit 1: the ioctl fails), a
// length byte and that many bytes. When the input runs out, every command is
// refused with ILLEGAL REQUEST.
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "os_device_seam.h"
#include "scsi_cmds.h"
#include "scsi_discovery.h"

namespace
{
const uint8_t* input = nullptr;
size_t remaining = 0;

struct tAnswer
{
    uint8_t kind;
    const uint8_t* bytes;
    size_t length;
};

tAnswer next_Answer()
{
    static const uint8_t refused[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00};
    if (remaining < 2)
    {
        return {0x01, refused, sizeof(refused)};
    }
    tAnswer answer{input[0], input + 2, std::min<size_t>(input[1], remaining - 2)};
    input += 2 + answer.length;
    remaining -= 2 + answer.length;
    return answer;
}

int fuzz_Ioctl(int, unsigned long request, void* argument)
{
    const tAnswer answer = next_Answer();
    if ((answer.kind & 0x02) != 0)
    {
        errno = EIO;
        return -1;
    }
    if (request == SG_IO)
    {
        auto* io = static_cast<sg_io_hdr_t*>(argument);
        io->sb_len_wr = 0;
        io->info = 0;
        io->masked_status = 0;
        if ((answer.kind & 0x01) != 0 && io->sbp != nullptr)
        {
            const size_t n = std::min<size_t>(answer.length, io->mx_sb_len);
            std::memcpy(io->sbp, answer.bytes, n);
            io->sb_len_wr = static_cast<unsigned char>(n);
            io->info = SG_INFO_CHECK;
            io->masked_status = 0x01;
        }
        else if (io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxferp != nullptr)
        {
            std::memcpy(io->dxferp, answer.bytes, std::min<size_t>(answer.length, io->dxfer_len));
        }
        return 0;
    }
    if (request == NVME_IOCTL_ADMIN_CMD || request == NVME_IOCTL_IO_CMD)
    {
        auto* cmd = static_cast<nvme_passthru_cmd*>(argument);
        if ((cmd->opcode & 0x03) == 0x02 && cmd->addr != 0)
        {
            std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(cmd->addr)), answer.bytes,
                        std::min<size_t>(answer.length, cmd->data_len));
        }
        return (answer.kind & 0x01) != 0 ? 0x0002 : 0;
    }
    errno = EINVAL;
    return -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    static tOsDeviceSeam seam = [] {
        tOsDeviceSeam s = real_Os_Device_Seam();
        s.ioctlNode = fuzz_Ioctl;
        return s;
    }();
    set_Os_Device_Seam(&seam);
    input = data + 1;
    remaining = size - 1;

    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);
    device->os_info.fileDescriptor = 3;
    device->os_info.minimumAlignment = 8;
    const eInterfaceType interfaces[] = {SCSI_INTERFACE, USB_INTERFACE, IEEE_1394_INTERFACE, SCSI_INTERFACE};
    device->drive_info.interfaceType = interfaces[data[0] & 0x03];
    device->drive_info.driveType = SCSI_DRIVE;
    device->deviceFlags = (data[0] >> 2) % 3;
    device->drive_info.passThroughHackSet.hacksSetByAdapterID = (data[0] & 0x20) != 0;
    (void)fill_In_Device_Info(device.get());

    scsiOperationCodeInfoRequest request{};
    request.operationCode = 0x9E;
    request.serviceActionValid = 1;
    request.serviceAction = 0x10;
    is_SCSI_Operation_Code_Supported(device.get(), &request);
    uint8_t buffer[255] = {};
    (void)scsi_Mode_Sense_10(device.get(), 0x08, sizeof(buffer), 0, false, false, MPC_CURRENT_VALUES, buffer);
    (void)scsi_Log_Sense_Cmd(device.get(), false, LPC_CUMULATIVE_VALUES, 0, 0xFF, 0, buffer, sizeof(buffer));
    set_Os_Device_Seam(nullptr);
    return 0;
}
