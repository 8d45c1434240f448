// Fuzzes the SMART attribute readers and their printers: the SMART READ DATA
// and READ THRESHOLDS sectors of an ATA drive, or the SMART / Health
// Information log of an NVMe drive, come from the input, as does the identity
// that picks the drive family whose names and raw decodings apply.
//
// Input: byte 0 flags (bit 0 NVMe, bits 1-2 the print view, bits 3-4 the
// verbosity), then the scripted drive's answers (fuzz_drive.h): the identify
// data, then the answers to the SMART reads in the order they are sent.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_drive.h"
#include "morvick_SMART_operations.h"
#include "smart_attribute_views.h"
#include "smart_attributes.h"
#include "smart_attributes_older.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    fuzz::ScriptedDrive drive(input);
    auto device = (flags & 0x01) != 0 ? drive.nvme_Device() : drive.ata_Device();
    device->verbosityLevel = (flags >> 3) & 0x03;

    auto smart = std::make_unique<smartLogData>();
    if (get_SMART_Attributes(device.get(), smart.get()) == STATUS_SUCCESS)
    {
        ssdHealthValues values{};
        if (get_SSD_Health_Values(device->drive_info.driveType, smart.get(), &values) == STATUS_SUCCESS)
        {
            (void)grade_SSD_Life_Left(values);
        }
    }
    (void)print_SMART_Attributes(device.get(), (flags >> 1) & 0x03);   // view 3 is refused: the refusal is a path too
    auto older = std::make_unique<olderSmartLogData>();
    (void)get_SMART_Attributes_Without_Revision(device.get(), older.get());   // only faults are of interest
    return 0;
}
