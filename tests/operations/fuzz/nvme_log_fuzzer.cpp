// Fuzzes the NVMe drive information and health readers: Identify Controller
// and Identify Namespace, the SMART / Health Information log, the other logs
// and features the gather reads, and the maker's temperature and PCIe logs
// come from the input, and every printer of them runs.
//
// Input: byte 0 flags (bits 0-1 the verbosity), bytes 1-2 the PCI vendor ID
// of the controller (which names the maker's drives), then the scripted
// drive's answers (fuzz_drive.h): the identify data, then the answers to the
// reads in the order they are sent.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "drive_info.h"
#include "fuzz_drive.h"
#include "nvme_drive_info.h"
#include "nvme_health.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const uint16_t pciVendor = input.be16();
    fuzz::ScriptedDrive drive(input);
    auto device = drive.nvme_Device();
    device->verbosityLevel = flags & 0x03;
    device->drive_info.adapter_info.vendorID = pciVendor;
    device->drive_info.adapter_info.vendorIDValid = true;

    auto info = std::make_unique<driveInformationNVMe>();
    if (get_NVMe_Drive_Information(device.get(), info.get()) == STATUS_SUCCESS)
    {
        (void)print_NVMe_Device_Information(info.get());   // only faults are of interest
    }
    (void)show_NVMe_Health(device.get());
    (void)nvme_Print_Temp_Statistics(device.get());
    (void)nvme_Print_PCI_Statistics(device.get());
    return 0;
}
