// Fuzzes the readers of the ATA error logs and their printers: the log
// directory, the summary log 01h and the comprehensive logs 02h and 03h come
// from the input, with their indexes, error counts and entries; no walk may
// leave the log or the record.
//
// Input: byte 0 flags (bit 0 the 28-bit log even where the extended one is
// listed, bit 1 raw printing, bits 2-3 the verbosity), then the scripted
// drive's answers (fuzz_drive.h): IDENTIFY DEVICE, then the log reads in the
// order they are sent.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_drive.h"
#include "smart_error_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    fuzz::ScriptedDrive drive(input);
    auto device = drive.ata_Device();
    device->verbosityLevel = (flags >> 2) & 0x03;
    const bool raw = (flags & 0x02) != 0;

    auto summary = std::make_unique<summarySMARTErrorLog>();
    if (get_ATA_Summary_SMART_Error_Log(device.get(), summary.get()) == STATUS_SUCCESS)
    {
        print_ATA_Summary_SMART_Error_Log(summary.get(), raw);
    }
    auto comprehensive = std::make_unique<comprehensiveSMARTErrorLog>();
    if (get_ATA_Comprehensive_SMART_Error_Log(device.get(), comprehensive.get(), (flags & 0x01) != 0) ==
        STATUS_SUCCESS)
    {
        print_ATA_Comprehensive_SMART_Error_Log(comprehensive.get(), raw);
    }
    return 0;
}
