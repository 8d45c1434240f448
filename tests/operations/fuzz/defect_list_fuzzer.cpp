// Fuzzes the readers of a drive's bad-sector lists: the ATA pending defects
// log and the maker's logs A8h and A9h, the SCSI pending defects log page,
// READ DEFECT DATA (10) and (12) in the format asked, and the background scan
// results page. Counts, lengths and entries all come from the input; no
// reader may store more than the caller's list holds.
//
// Input: byte 0 flags (bit 0 a SCSI drive, bits 1-3 the defect list format
// of READ DEFECT DATA, bit 4 the grown list, bit 5 the primary list, bit 6
// verbosity 3), then the scripted drive's answers (fuzz_drive.h): the
// identity, then the answers to the reads in the order they are sent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "background_scan.h"
#include "defect_list_views.h"
#include "defect_repair.h"
#include "fuzz_drive.h"
#include "scsi_defect_list.h"

namespace
{
// Lists smaller than most logs, so that their limits are reached too.
constexpr uint32_t CAPACITY = 6;

void print_If_Read(opStatus status, const std::vector<pendingDefect>& list, uint32_t count)
{
    if (status == STATUS_SUCCESS)
    {
        print_Pending_List(list.data(), count);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    fuzz::ScriptedDrive drive(input);
    const bool scsi = (flags & 0x01) != 0;
    auto device = scsi ? drive.scsi_Device() : drive.ata_Device();
    device->verbosityLevel = (flags & 0x40) != 0 ? 3 : 0;

    std::vector<pendingDefect> list(CAPACITY);
    uint32_t count = 0;
    print_If_Read(get_LBAs_From_Korvane_Pending_List(device.get(), list.data(), &count, CAPACITY), list, count);
    print_If_Read(get_LBAs_From_Grown_Defect_List(device.get(), list.data(), &count, CAPACITY), list, count);
    (void)get_Grown_List_Count(device.get(), &count);
    if (scsi)
    {
        scsiDefectList* defects = nullptr;
        if (get_SCSI_Defect_List(device.get(), (flags >> 1) & 0x07, (flags & 0x10) != 0, (flags & 0x20) != 0,
                                 &defects) == STATUS_SUCCESS)
        {
            print_SCSI_Defect_List(defects);
        }
        free_Defect_List(&defects);
        print_If_Read(get_LBAs_From_SCSI_Background_Scan_Log(device.get(), list.data(), &count, CAPACITY), list,
                      count);
    }
    return 0;
}
