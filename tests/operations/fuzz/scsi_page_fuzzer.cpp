// Fuzzes the decoding of SCSI answers in the drive information gather: the
// standard INQUIRY data, the VPD pages, READ CAPACITY, the log pages, the
// mode pages with their headers and block descriptors, and the supported
// operation codes; then the listings of the supported log pages and of one
// mode page in every page control. Every answer comes from the input.
//
// Input: byte 0 flags (bits 0-1 the verbosity, bit 2 the mode page as a hex
// dump), byte 1 the mode page shown (bits 0-5) , then the scripted drive's
// answers (fuzz_drive.h): the standard INQUIRY data the record takes, then
// the answers to the commands in the order they are sent.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "drive_info.h"
#include "fuzz_drive.h"
#include "log_listings.h"
#include "mode_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const uint8_t modePage = input.byte() & 0x3F;
    fuzz::ScriptedDrive drive(input);
    auto device = drive.scsi_Device();
    device->verbosityLevel = flags & 0x03;

    auto info = std::make_unique<driveInformationSAS_SATA>();
    if (get_SCSI_Drive_Information(device.get(), info.get()) == STATUS_SUCCESS)
    {
        print_SAS_SATA_Device_Information(info.get());
    }
    (void)print_Supported_SCSI_Logs(device.get());   // only faults are of interest
    (void)show_SCSI_Mode_Page_All_Controls(device.get(), modePage, 0, (flags & 0x04) != 0);
    return 0;
}
