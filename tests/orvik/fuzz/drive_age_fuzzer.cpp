// Fuzzes the sources of a drive's manufacture date that the health check's
// age comes from: the ATA drive information (IDENTIFY, the log directory,
// the IDENTIFY DEVICE data and statistics logs, the FARM log's header and
// drive information page), the SCSI drive information (the start-stop cycle
// log page's date parameter) and the maker's vendor identify page with its
// date text. Every answer comes from the input.
//
// Input: byte 0 flags (bit 0 a SCSI drive, bits 1-2 the verbosity), then the
// scripted drive's answers (fuzz_drive.h): the identity, then the answers to
// the commands in the order they are sent.
#include <cstddef>
#include <cstdint>

#include "fuzz_drive.h"
#include "orvik_sm2_health_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    fuzz::ScriptedDrive drive(input);
    auto device = (flags & 0x01) != 0 ? drive.scsi_Device() : drive.ata_Device();
    device->verbosityLevel = (flags >> 1) & 0x03;
    int32_t weeks = 0;
    (void)read_Drive_LifeTime(device.get(), weeks);   // only faults are of interest
    return 0;
}
