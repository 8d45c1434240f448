// Fuzzes what a CSMI driver answers: the driver, controller, RAID, PHY,
// address and connector replies of the control codes, and the replies of the
// SSP and STP pass-through (status, sense, FIS, data) that carry commands to
// the drives behind the controller. The scan that counts and lists the
// drives, the attachment of a drive already open, the pass-through of a
// drive and the verbose reports must never read past a reply nor stop.
//
// Input: byte 0 flags (bits 0-1 what runs: 0 the count, 1 the list, 2 the
// attachment of an open drive, 3 commands to an attached drive; bits 2-3 the
// verbosity; bit 4 the drive is reached by STP, else by SSP), then the
// scripted drive's answers (fuzz_drive.h) to the requests in the order they
// are sent. A CSMI request takes its answer's bytes as its buffer from byte
// 20 on (within the buffer's length); a failing answer's first bytes are the
// ReturnCode instead.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ata_cmds.h"
#include "csmi_handles.h"
#include "csmi_helper.h"
#include "csmi_passthrough.h"
#include "fuzz_drive.h"
#include "raid_devices.h"
#include "scsi_cmds.h"

namespace
{
constexpr uint32_t CSMI_CODE_MASK = 0xFFFF0000;
constexpr uint32_t CSMI_CODES = 0xCC770000;
constexpr uint32_t MODE_COUNT = 0;
constexpr uint32_t MODE_LIST = 1;
constexpr uint32_t MODE_ATTACH = 2;
constexpr uint32_t DRIVES = 4;

int csmi_Ioctl(unsigned long request, void* argument)
{
    if ((request & CSMI_CODE_MASK) != CSMI_CODES)
    {
        errno = ENOTTY;
        return -1;
    }
    const fuzz::Answer answer = fuzz::ScriptedDrive::next_Answer();
    if (answer.ioctl_Fails())
    {
        errno = EIO;
        return -1;
    }
    auto* header = static_cast<IOCTL_HEADER*>(argument);
    if (answer.fails())
    {
        header->ReturnCode = answer.present && answer.le32() != 0 ? answer.le32() : 1;
        return 0;
    }
    header->ReturnCode = CSMI_SAS_STATUS_SUCCESS;
    auto* body = static_cast<uint8_t*>(argument) + CSMI_HEADER_LENGTH;
    std::memcpy(body, answer.bytes.data(), std::min<size_t>(answer.bytes.size(), header->Length));
    return 0;
}

void scan(uint32_t mode, uint64_t flags)
{
    raidHandleToScan* list = nullptr;
    (void)add_RAID_Handle(&list, "/dev/csmi0", RAID_HINT_CSMI);
    if (mode == MODE_COUNT)
    {
        uint32_t count = 0;
        (void)get_CSMI_RAID_Device_Count(&count, flags, &list);   // only faults are of interest
    }
    else
    {
        std::vector<tDevice> devices(DRIVES);
        tVersionBlock version{};
        (void)set_Version_Block(&version);
        (void)get_CSMI_RAID_Device_List(devices.data(), static_cast<uint32_t>(devices.size() * sizeof(tDevice)),
                                        version, flags, &list);
    }
    delete_RAID_List(list);
}

// A drive the system opened through its own node, with the identity the
// seeds' drives report.
void attach(fuzz::ScriptedDrive& drive, uint32_t verbosity, bool ata)
{
    auto device = drive.bare_Device(SCSI_INTERFACE, ata ? ATA_DRIVE : SCSI_DRIVE);
    device->verbosityLevel = verbosity;
    std::strcpy(device->drive_info.product_identification, ata ? "ZQ4000VN006-3CW101" : "ZQ4000NE0001");
    std::strcpy(device->drive_info.T10_vendor_ident, "KORVANE");
    std::strcpy(device->drive_info.serialNumber, ata ? "ZA1TEST01" : "SASTEST01");
    if (jbod_Setup_CSMI_Info(nullptr, device.get(), 0, 1, 0, 2, 0) == STATUS_SUCCESS)
    {
        print_CSMI_Device_Info(device.get());
    }
    delete device->os_info.csmiDeviceData;
}

// Commands to a drive behind the controller, as the scan leaves it.
void send_Commands(fuzz::ScriptedDrive& drive, uint32_t verbosity, bool ata)
{
    auto device = drive.bare_Device(RAID_INTERFACE, ata ? ATA_DRIVE : SCSI_DRIVE);
    device->verbosityLevel = verbosity;
    device->issue_io = send_CSMI_IO;
    auto info = std::make_unique<csmiDeviceInfo>();
    info->csmiDevHandle = device->os_info.fileDescriptor;
    info->csmiDeviceInfoValid = true;
    info->portProtocol = ata ? CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP : CSMI_PROTOCOL_SSP;
    device->os_info.csmiDeviceData = info.get();
    std::vector<uint8_t> data(512);
    if (ata)
    {
        (void)ata_Identify(device.get(), data.data(), 512);
        (void)ata_SMART_Read_Data(device.get(), data.data(), 512);
    }
    else
    {
        (void)scsi_Read_Capacity_16(device.get(), data.data(), 32);
    }
    // A CDB for an ATA drive goes through the translation, which sends ATA commands.
    (void)scsi_Inquiry(device.get(), data.data(), 96, 0, false, false);
    (void)scsi_Inquiry(device.get(), data.data(), 255, 0x80, true, false);
    device->os_info.csmiDeviceData = nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const uint32_t mode = flags & 0x03;
    const uint32_t verbosity = (flags >> 2) & 0x03;
    const bool ata = (flags & 0x10) != 0;
    fuzz::ScriptedDrive drive(input, csmi_Ioctl);
    if (mode == MODE_COUNT || mode == MODE_LIST)
    {
        scan(mode, static_cast<uint64_t>(verbosity) * 0x100000);
    }
    else if (mode == MODE_ATTACH)
    {
        attach(drive, verbosity, ata);
    }
    else
    {
        send_Commands(drive, verbosity, ata);
    }
    return 0;
}
