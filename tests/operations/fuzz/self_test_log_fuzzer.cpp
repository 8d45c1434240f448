// Fuzzes the readers of the self-test logs of ATA (extended and SMART), SCSI
// and NVMe drives, the failing-LBA lists made from them and the printers of
// the log and of the test in progress: every page comes from the input.
//
// Input: byte 0 flags (bits 0-1 the drive kind: ATA, SCSI, NVMe; bits 2-3
// the verbosity), then the scripted drive's answers (fuzz_drive.h): the
// identity, then the answers to the reads in the order they are sent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "defect_list_views.h"
#include "defect_repair.h"
#include "dst_operations.h"
#include "dst_reports.h"
#include "fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    fuzz::ScriptedDrive drive(input);
    auto device = drive.device_Of_Kind(flags & 0x03);
    device->verbosityLevel = (flags >> 2) & 0x03;

    auto entries = std::make_unique<dstLogEntries>();
    if (get_DST_Log_Entries(device.get(), entries.get()) == STATUS_SUCCESS)
    {
        (void)print_DST_Log_Entries(entries.get());   // only faults are of interest
    }
    // A list smaller than the log, so that its limit is reached too.
    constexpr uint32_t CAPACITY = 4;
    std::vector<pendingDefect> list(CAPACITY);
    uint32_t count = 0;
    if (get_LBAs_From_DST_Log(device.get(), list.data(), &count, CAPACITY) == STATUS_SUCCESS)
    {
        print_Pending_List(list.data(), count);
    }
    errorLBA failed{};
    (void)get_Error_LBA_From_DST_Log(device.get(), &failed);
    (void)print_DST_Progress(device.get());
    uint32_t percent = 0;
    uint8_t status = 0;
    (void)get_DST_Progress(device.get(), &percent, &status);
    return 0;
}
