// Fuzzes what a CISS (Smart Array style) controller answers: the PCI
// information, REPORT PHYSICAL LUNS with its list of drive addresses, and the
// pass-through replies (command status, SCSI status, sense, error details,
// data and residual) of every command the open of a drive, its
// identification and the scan send. Nothing may read past a reply nor stop.
//
// Input: byte 0 flags (bits 0-1 the verbosity, bit 2 the scan of the handle
// list rather than the open of one drive), byte 1 the drive number of the
// handle, then the scripted drive's answers (fuzz_drive.h) to the ioctls in
// the order they are sent. A pass-through takes its answer's bytes as data;
// a failing answer's bytes are the SCSI status, the command status (two
// bytes, little-endian), eight bytes of error details, then the sense data.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "ciss_helper.h"
#include "fuzz_drive.h"
#include "raid_devices.h"

namespace
{
constexpr size_t DETAILS = 8;
constexpr uint32_t DRIVES = 4;

template <typename Request>
int answer_Passthrough(Request* request, uint32_t bufferSize)
{
    const fuzz::Answer answer = fuzz::ScriptedDrive::next_Answer_For_Cdb(
        request->cdb, std::min<size_t>(request->cdbLength, sizeof(request->cdb)));
    if (answer.ioctl_Fails())
    {
        errno = EIO;
        return -1;
    }
    request->scsiStatus = 0;
    request->commandStatus = CISS_CMD_SUCCESS;
    request->senseLength = 0;
    request->residualCount = 0;
    if (answer.fails())
    {
        const std::span<const uint8_t> bytes = answer.bytes;
        request->scsiStatus = bytes.size() > 0 ? bytes[0] : 0x02;
        request->commandStatus = bytes.size() > 2 ? static_cast<uint16_t>(bytes[1] | bytes[2] << 8)
                                                  : static_cast<uint16_t>(CISS_CMD_TARGET_STATUS);
        if (bytes.size() > 3)
        {
            std::memcpy(request->moreErrorInfo, bytes.data() + 3, std::min(bytes.size() - 3, DETAILS));
        }
        if (bytes.size() > 3 + DETAILS)
        {
            const size_t sense = std::min<size_t>(bytes.size() - 3 - DETAILS, CISS_SENSE_INFO_LENGTH);
            std::memcpy(request->senseInfo, bytes.data() + 3 + DETAILS, sense);
            request->senseLength = static_cast<uint8_t>(sense);
        }
        return 0;
    }
    if (request->typeAttributeDirection == CISS_TYPE_READ && request->buffer != nullptr)
    {
        const size_t moved = std::min<size_t>(answer.bytes.size(), bufferSize);
        std::memcpy(request->buffer, answer.bytes.data(), moved);
        if (answer.is_Short())
        {
            request->commandStatus = CISS_CMD_DATA_UNDERRUN;
            request->residualCount = static_cast<uint32_t>(bufferSize - moved);
        }
    }
    return 0;
}

int ciss_Ioctl(unsigned long request, void* argument)
{
    switch (request)
    {
    case CCISS_GETPCIINFO_REQUEST:
    {
        const fuzz::Answer answer = fuzz::ScriptedDrive::next_Answer();
        if (answer.ioctl_Fails() || answer.fails())
        {
            errno = ENOTTY;
            return -1;
        }
        std::memcpy(argument, answer.bytes.data(), std::min<size_t>(answer.bytes.size(), 8));
        return 0;
    }
    case CCISS_PASSTHRU_REQUEST:
    {
        auto* command = static_cast<cissIoctlCommand*>(argument);
        return answer_Passthrough(command, command->bufferSize);
    }
    case CCISS_BIG_PASSTHRU_REQUEST:
    {
        auto* command = static_cast<cissBigIoctlCommand*>(argument);
        return answer_Passthrough(command, command->bufferSize);
    }
    default:
        errno = ENOTTY;
        return -1;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const uint8_t driveNumber = input.byte();
    const uint32_t verbosity = flags & 0x03;
    fuzz::ScriptedDrive drive(input, ciss_Ioctl);
    if ((flags & 0x04) != 0)
    {
        raidHandleToScan* list = nullptr;
        (void)add_RAID_Handle(&list, "sg3", RAID_HINT_CISS);
        uint32_t count = 0;
        (void)get_CISS_RAID_Device_Count(&count, 0, &list);   // only faults are of interest
        delete_RAID_List(list);   // what the count left of the list
        list = nullptr;
        std::vector<tDevice> devices(DRIVES);
        tVersionBlock version{};
        (void)set_Version_Block(&version);
        (void)add_RAID_Handle(&list, "sg3", RAID_HINT_CISS);
        (void)get_CISS_RAID_Device_List(devices.data(), static_cast<uint32_t>(devices.size() * sizeof(tDevice)), version,
                                        static_cast<uint64_t>(verbosity) * 0x100000, &list);
        for (tDevice& device : devices)
        {
            if (device.os_info.cissDeviceData != nullptr)
            {
                (void)close_CISS_RAID_Device(&device);
            }
        }
        delete_RAID_List(list);
        return 0;
    }
    auto device = drive.bare_Device(RAID_INTERFACE, SCSI_DRIVE);
    device->verbosityLevel = verbosity;
    char handle[CISS_HANDLE_MAX_LENGTH] = {};
    std::snprintf(handle, sizeof(handle), "ciss:sg3:%u", driveNumber);
    if (get_CISS_RAID_Device(handle, device.get()) == STATUS_SUCCESS)
    {
        (void)close_CISS_RAID_Device(device.get());
    }
    else if (device->os_info.cissDeviceData != nullptr)
    {
        (void)close_CISS_RAID_Device(device.get());
    }
    return 0;
}
