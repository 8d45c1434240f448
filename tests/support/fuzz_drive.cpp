#include "fuzz_drive.h"

#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ata_identify.h"
#include "host_seams.h"
#include "nvme_discovery.h"
#include "os_device_seam.h"
#include "sat_translation.h"
#include "scsi_discovery.h"
#include "sntl_translation.h"

namespace fuzz
{
uint8_t Input::byte()
{
    const auto one = take(1);
    return one.empty() ? 0 : one[0];
}

uint16_t Input::be16()
{
    // Two statements: the operands of | may be read in either order.
    const uint8_t high = byte();
    return static_cast<uint16_t>(high << 8 | byte());
}

std::span<const uint8_t> Input::take(size_t n)
{
    const size_t taken = std::min(n, left);
    const std::span<const uint8_t> bytes(at, taken);
    at += taken;
    left -= taken;
    return bytes;
}

std::span<const uint8_t> Input::take_Sized()
{
    return take(be16());
}

uint32_t Answer::le32() const
{
    uint32_t value = 0;
    for (size_t i = 0; i < std::min<size_t>(bytes.size(), 4); ++i)
    {
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

namespace
{
constexpr int DESCRIPTOR = 3;
constexpr int NVME_INVALID_FIELD = 0x4002;    // DNR, generic status Invalid Field in Command
constexpr int NVME_INVALID_OPCODE = 0x4001;   // DNR, Invalid Command Opcode

Input* script = nullptr;
OtherIoctl otherIoctl = nullptr;
unsigned long otherRequest = 0;   // the request of the OtherIoctl routine running, 0 none
uint64_t clockNs = 0;
unsigned answerNumber = 0;
bool trace = false;

// The trace line of a CDB; an ATA PASS-THROUGH CDB is shown by the ATA
// command it carries, its feature, LBA low and LBA bits 23:8 (a log read's
// log address and page).
void trace_Cdb(const uint8_t* cdb, size_t length, const Answer& answer)
{
    if (!trace || cdb == nullptr || length == 0)
    {
        return;
    }
    const char* from = answer.present ? "script" : "refusal";
    if ((cdb[0] == 0xA1 && length >= 12) || (cdb[0] == 0x85 && length >= 16))
    {
        const bool twelve = cdb[0] == 0xA1;
        const unsigned page = twelve ? (cdb[7] << 8 | cdb[6]) : (cdb[12] << 8 | cdb[10]);
        std::fprintf(stderr,
                     "answer %u: ATA %02Xh feature %02Xh LBA low %02Xh page %04Xh <- %s kind %02Xh, %zu bytes\n",
                     answerNumber, cdb[twelve ? 9 : 14], cdb[twelve ? 3 : 4], cdb[twelve ? 5 : 8], page, from,
                     answer.kind, answer.bytes.size());
        return;
    }
    std::fprintf(stderr, "answer %u: SCSI %02Xh %02Xh %02Xh %02Xh <- %s kind %02Xh, %zu bytes\n", answerNumber, cdb[0],
                 length > 1 ? cdb[1] : 0, length > 2 ? cdb[2] : 0, length > 3 ? cdb[3] : 0, from, answer.kind,
                 answer.bytes.size());
}

// CHECK CONDITION with the given sense bytes, or ILLEGAL REQUEST 20h/00h.
void check_Condition(sg_io_hdr_t* io, std::span<const uint8_t> sense)
{
    static const uint8_t refused[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00};
    const std::span<const uint8_t> bytes = sense.empty() ? std::span<const uint8_t>(refused) : sense;
    const size_t length = io->sbp != nullptr ? std::min<size_t>(bytes.size(), io->mx_sb_len) : 0;
    if (length != 0)
    {
        std::memcpy(io->sbp, bytes.data(), length);
    }
    io->sb_len_wr = static_cast<unsigned char>(length);
    io->status = 0x02;
    io->masked_status = 0x01;
    io->info = SG_INFO_CHECK;
    io->resid = static_cast<int>(io->dxfer_len);
}

int answer_Sg_Io(sg_io_hdr_t* io)
{
    const Answer answer = ScriptedDrive::take_Answer();
    trace_Cdb(io->cmdp, io->cmd_len, answer);
    if (answer.ioctl_Fails())
    {
        errno = EIO;
        return -1;
    }
    io->status = 0;
    io->masked_status = 0;
    io->host_status = 0;
    io->driver_status = 0;
    io->sb_len_wr = 0;
    io->info = 0;
    io->resid = 0;
    if (answer.fails())
    {
        check_Condition(io, answer.bytes);
        return 0;
    }
    if (io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxferp != nullptr)
    {
        auto* data = static_cast<uint8_t*>(io->dxferp);
        const size_t moved = std::min<size_t>(answer.bytes.size(), io->dxfer_len);
        std::memset(data, 0, io->dxfer_len);
        std::copy_n(answer.bytes.begin(), moved, data);
        if (answer.is_Short())
        {
            io->resid = static_cast<int>(io->dxfer_len - moved);
        }
    }
    return 0;
}

int answer_Nvme(unsigned long request, void* argument)
{
    const Answer answer = ScriptedDrive::take_Answer();
    const bool submit = request == NVME_IOCTL_SUBMIT_IO;
    const uint8_t opcode = submit ? static_cast<nvme_user_io*>(argument)->opcode
                                  : static_cast<nvme_passthru_cmd*>(argument)->opcode;
    if (trace)
    {
        const uint32_t cdw10 = submit ? 0 : static_cast<nvme_passthru_cmd*>(argument)->cdw10;
        std::fprintf(stderr, "answer %u: NVMe %s %02Xh CDW10 %08Xh <- %s kind %02Xh, %zu bytes\n", answerNumber,
                     request == NVME_IOCTL_ADMIN_CMD ? "admin" : "I/O", opcode, cdw10,
                     answer.present ? "script" : "refusal", answer.kind, answer.bytes.size());
    }
    if (answer.ioctl_Fails())
    {
        errno = EIO;
        return -1;
    }
    if (!answer.present)
    {
        return NVME_INVALID_OPCODE;
    }
    if (answer.fails())
    {
        const int status = answer.bytes.size() >= 2 ? (answer.bytes[0] << 8 | answer.bytes[1]) & 0x7FFF : 0;
        return status != 0 ? status : NVME_INVALID_FIELD;
    }
    if (submit)
    {
        return 0;   // the blocks themselves are of no interest to a parser
    }
    auto* cmd = static_cast<nvme_passthru_cmd*>(argument);
    cmd->result = answer.le32();
    if ((cmd->opcode & 0x03) == 0x02 && cmd->addr != 0)
    {
        auto* data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(cmd->addr));
        std::memset(data, 0, cmd->data_len);
        std::copy_n(answer.bytes.begin(), std::min<size_t>(answer.bytes.size(), cmd->data_len), data);
    }
    return 0;
}

int fuzz_Ioctl(int, unsigned long request, void* argument)
{
    ++answerNumber;
    switch (request)
    {
    case SG_IO:
        return answer_Sg_Io(static_cast<sg_io_hdr_t*>(argument));
    case NVME_IOCTL_ADMIN_CMD:
    case NVME_IOCTL_IO_CMD:
    case NVME_IOCTL_SUBMIT_IO:
        return answer_Nvme(request, argument);
    case NVME_IOCTL_ID:
        return 1;
    default:
        break;
    }
    if (otherIoctl != nullptr)
    {
        otherRequest = request;
        const int result = otherIoctl(request, argument);
        otherRequest = 0;
        return result;
    }
    errno = EINVAL;
    return -1;
}

int fuzz_Open(const char*, int)
{
    return DESCRIPTOR;
}

int fuzz_Close(int)
{
    return 0;
}

int fuzz_Fcntl(int, int, int)
{
    return 0;
}

// Nothing is ever unmounted on the fuzz host.
int fuzz_Unmount(const char*, int)
{
    errno = EPERM;
    return -1;
}

int fuzz_Scan(const char*, std::vector<std::string>* names)
{
    names->clear();
    return 0;
}

uint64_t fuzz_Clock()
{
    return clockNs;
}

void fuzz_Sleep(uint64_t nanoseconds)
{
    clockNs += nanoseconds;
}

time_t fuzz_Wall_Clock()
{
    return FUZZ_WALL_CLOCK;
}

uint64_t fuzz_Real_Time()
{
    return static_cast<uint64_t>(FUZZ_WALL_CLOCK) * 1000000000ULL + clockNs;
}

uid_t fuzz_Root()
{
    return 0;
}

std::unique_ptr<tDevice> new_Record(eInterfaceType interfaceType, eDriveType driveType)
{
    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);   // fails only for a null block
    device->os_info.fileDescriptor = DESCRIPTOR;
    device->os_info.minimumAlignment = 8;
    device->drive_info.interfaceType = interfaceType;
    device->drive_info.driveType = driveType;
    device->drive_info.deviceBlockSize = 512;
    device->drive_info.devicePhysicalBlockSize = 512;
    device->drive_info.deviceMaxLBA = 0xFFFFFF;
    // The translators identify a drive as discovery hands them down.
    set_SAT_Drive_Identification(fill_In_ATA_Drive_Info);
    set_SNTL_Drive_Identification(fill_In_NVMe_Device_Info);
    return device;
}
} // namespace

ScriptedDrive::ScriptedDrive(Input& input, OtherIoctl other)
{
    static const tOsDeviceSeam seam = [] {
        tOsDeviceSeam s = real_Os_Device_Seam();
        s.openNode = fuzz_Open;
        s.closeNode = fuzz_Close;
        s.ioctlNode = fuzz_Ioctl;
        s.fcntlNode = fuzz_Fcntl;
        s.unmountPath = fuzz_Unmount;
        s.scanDirectory = fuzz_Scan;
        return s;
    }();
    static const tHostServices services = [] {
        tHostServices s = real_Host_Services();
        s.monotonicNanoseconds = fuzz_Clock;
        s.sleepNanoseconds = fuzz_Sleep;
        s.wallClock = fuzz_Wall_Clock;
        s.realTimeNanoseconds = fuzz_Real_Time;
        s.getUid = fuzz_Root;
        s.getEuid = fuzz_Root;
        return s;
    }();
    static const bool traced = std::getenv("FUZZ_DRIVE_TRACE") != nullptr;
    trace = traced;
    script = &input;
    otherIoctl = other;
    clockNs = UINT64_C(1000000000);
    answerNumber = 0;
    set_Os_Device_Seam(&seam);
    set_Host_Services(&services);
}

ScriptedDrive::~ScriptedDrive()
{
    set_Host_Services(nullptr);
    set_Os_Device_Seam(nullptr);
    script = nullptr;
    otherIoctl = nullptr;
}

Answer ScriptedDrive::take_Answer()
{
    if (script == nullptr || script->remaining() == 0)
    {
        return Answer{};
    }
    Answer answer;
    answer.present = true;
    answer.kind = script->byte();
    answer.bytes = script->take_Sized();
    return answer;
}

Answer ScriptedDrive::next_Answer_For_Cdb(const uint8_t* cdb, size_t length)
{
    const Answer answer = take_Answer();
    trace_Cdb(cdb, length, answer);
    return answer;
}

Answer ScriptedDrive::next_Answer()
{
    const Answer answer = take_Answer();
    if (trace && otherRequest != 0)
    {
        std::fprintf(stderr, "answer %u: IOCTL %08lXh <- %s kind %02Xh, %zu bytes\n", answerNumber, otherRequest,
                     answer.present ? "script" : "refusal", answer.kind, answer.bytes.size());
    }
    return answer;
}

std::unique_ptr<tDevice> ScriptedDrive::ata_Device()
{
    auto device = new_Record(SCSI_INTERFACE, ATA_DRIVE);
    device->drive_info.passThroughHackSet.passthroughType = ATA_PASSTHROUGH_SAT;
    device->deviceFlags = 1;   // fast discovery: IDENTIFY alone
    (void)fill_In_ATA_Drive_Info(device.get());   // a drive that fails it stays a drive of no abilities
    device->deviceFlags = 0;
    return device;
}

std::unique_ptr<tDevice> ScriptedDrive::scsi_Device()
{
    auto device = new_Record(SCSI_INTERFACE, SCSI_DRIVE);
    const std::span<const uint8_t> inquiry = take_Answer().bytes;
    uint8_t data[96] = {};
    std::copy_n(inquiry.begin(), std::min(inquiry.size(), sizeof(data)), data);
    copy_Inquiry_Data(data, &device->drive_info);
    device->drive_info.scsiVersion = data[2];
    return device;
}

std::unique_ptr<tDevice> ScriptedDrive::nvme_Device()
{
    auto device = new_Record(NVME_INTERFACE, NVME_DRIVE);
    device->drive_info.namespaceID = 1;
    (void)fill_In_NVMe_Device_Info(device.get());   // a drive that fails it keeps empty identify data
    return device;
}

std::unique_ptr<tDevice> ScriptedDrive::device_Of_Kind(uint8_t selector)
{
    switch (selector % 3)
    {
    case 0:
        return ata_Device();
    case 1:
        return scsi_Device();
    default:
        return nvme_Device();
    }
}

std::unique_ptr<tDevice> ScriptedDrive::bare_Device(eInterfaceType interfaceType, eDriveType driveType)
{
    return new_Record(interfaceType, driveType);
}

void silence_Standard_Output()
{
    static const bool silenced = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)silenced;
}
} // namespace fuzz
