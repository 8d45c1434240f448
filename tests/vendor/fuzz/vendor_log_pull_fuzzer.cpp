// Fuzzes the pulls of the maker's logs, which size and cut what they keep by
// lengths the drive reports: the long-command-timer log and the workload log
// (header page, record lengths and counts) into a buffer, the FARM log
// printed or saved, and the field event and health logs saved. Files go to a
// scratch folder below the working folder that is removed after every run.
//
// Input: byte 0 flags (bits 0-2 the pull: 0 LCT, 1 workload log, 2 workload
// log whole answers, 3 FARM printed, 4 FARM saved, 5 field event log, 6
// health log; bit 3 a SCSI drive; bits 4-5 the verbosity), byte 1 the
// transfer length in 512-byte pages (0: each pull's own), byte 2 the FARM log
// type, then the scripted drive's answers (fuzz_drive.h): the identity, then
// the answers to the reads in the order they are sent.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "checked_allocation.h"
#include "fuzz_drive.h"
#include "korvane_event_logs.h"
#include "korvane_farm_logs.h"
#include "korvane_vendor_logs.h"

namespace
{
// The folder the pulls write to, with its trailing slash: made for each run
// and removed after it.
const std::string& scratch_Folder()
{
    static const std::string folder =
        (std::filesystem::current_path() / ("vendor_log_pull_scratch_" + std::to_string(getpid()))).string() + "/";
    return folder;
}

void make_Scratch_Folder()
{
    std::error_code ignored;
    std::filesystem::create_directories(scratch_Folder(), ignored);
    std::filesystem::permissions(scratch_Folder(), std::filesystem::perms::owner_all, ignored);
}

void remove_Scratch_Folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch_Folder(), ignored);
}

void pull_To_Buffer(tDevice* device, uint8_t pull, uint32_t transfer)
{
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    const char* folder = scratch_Folder().c_str();
    if (pull == 0)
    {
        (void)pull_Long_Command_Timeout_Debug_Log(device, folder, transfer, nullptr, true, &buffer, &bufferSize);
    }
    else
    {
        (void)pull_EPL_Log(device, pull == 1 ? EPL_FORM_EPL : EPL_FORM_SLG, folder, transfer, nullptr, true, &buffer,
                           &bufferSize);
    }
    free_Aligned_Buffer(buffer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const uint32_t transfer = static_cast<uint32_t>(input.byte() % 16) * 512;
    const uint8_t farmType = input.byte() % 5;
    fuzz::ScriptedDrive drive(input);
    auto device = (flags & 0x08) != 0 ? drive.scsi_Device() : drive.ata_Device();
    device->verbosityLevel = (flags >> 4) & 0x03;
    const uint8_t pull = flags & 0x07;
    make_Scratch_Folder();
    const char* folder = scratch_Folder().c_str();
    switch (pull)
    {
    case 0:
    case 1:
    case 2:
        pull_To_Buffer(device.get(), pull, transfer);
        break;
    case 3:
    case 4:
        (void)pull_FARM_Log(device.get(), folder, transfer, farmType, FARM_ATA_LOG,
                            pull == 3 ? FARM_PRINT_HEX_LINES : FARM_WRITE_FILE, 0);
        break;
    case 5:
        (void)pull_Field_Event_Log(device.get(), folder);
        break;
    default:
        (void)pull_Health_Log(device.get(), folder, transfer);
        break;
    }
    remove_Scratch_Folder();
    return 0;
}
