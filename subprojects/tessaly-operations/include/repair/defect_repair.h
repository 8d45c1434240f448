// Bad-sector lists and their repair: the pending, grown, background-scan and
// self-test lists a drive keeps, the error list the repairs fill, the repair
// of one LBA, the self-test-and-clean loop and the Korvane Clean.
#pragma once

#include "device_helpers.h"
#include "device_record.h"
#include "dst_operations.h"
#include "op_status.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t MAX_PLIST_ENTRIES = 65534;
inline constexpr uint32_t MAX_BACKGROUND_SCAN_RESULTS = 2048;

// One entry of a pending, grown or suspect list as the drive reports it.
struct pendingDefect
{
    uint32_t powerOnHours;
    uint64_t lba;
};

// A caller's error list lent to the repair loops: they append at *errorIndex
// and advance it, never past errorCapacity.
struct dstAndCleanErrorList
{
    errorLBA* ptrToErrorList;
    uint64_t* errorIndex;
    uint64_t errorCapacity;
};

// The text of a repair status ("Not Repaired" for any value not listed).
const char* repair_Status_Text(int32_t status);

// ---------------------------------------------------------------------------
// Counts and lists the drive keeps
// ---------------------------------------------------------------------------
// 0 with the count stored, 2 when no source answers (a SCSI page without
// its count parameter included), 1 when a SCSI drive's count could not be
// read: a read that failed other than by a refusal, or an answer cut before
// the count.
[[nodiscard]] opStatus get_Pending_List_Count(tDevice* device, uint32_t* count);
// The grown defects: attribute 5 of ATA drives, READ DEFECT DATA of SCSI
// drives (the list length over the descriptor size of the format asked).
[[nodiscard]] opStatus get_Grown_List_Count(tDevice* device, uint32_t* count);

// Readers: the count is set to 0 first, then to the entries stored; a reader
// never stores more than capacity entries (MAX_PLIST_ENTRIES for the
// two-argument forms' callers). 6 for null arguments. The ATA pending list
// fails (1) when its log or the log directory that lists it does not read:
// an unread list is never an empty one.
opStatus get_LBAs_From_ATA_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count,
                                        uint32_t capacity = MAX_PLIST_ENTRIES);
opStatus get_LBAs_From_SCSI_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count,
                                         uint32_t capacity = MAX_PLIST_ENTRIES);
opStatus get_LBAs_From_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count,
                                    uint32_t capacity = MAX_PLIST_ENTRIES);
// The maker's own ATA defect logs (A8h grown, A9h pending), on the maker's
// drives only. Entries without an LBA (only the hours set) are left out;
// LBAs past the drive's last one are kept, as every list keeps them.
opStatus get_LBAs_From_ATA_Korvane_Defect_Log(tDevice* device, uint8_t logAddress, pendingDefect* list,
                                              uint32_t* count, uint32_t capacity = MAX_PLIST_ENTRIES);
// As get_LBAs_From_Pending_List, with the maker's log A9h where an ATA drive
// of the maker has no pending defects log.
opStatus get_LBAs_From_Korvane_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count,
                                            uint32_t capacity = MAX_PLIST_ENTRIES);
// ATA drives: the maker's log A8h; other drives keep no list this reads (2).
opStatus get_LBAs_From_Grown_Defect_List(tDevice* device, pendingDefect* list, uint32_t* count,
                                         uint32_t capacity = MAX_PLIST_ENTRIES);
// Failed self-test entries (read element failed) of the self-test log.
opStatus get_LBAs_From_DST_Log(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity);

// The sectors an ATA drive counts as pending (attribute 197's raw count)
// beyond the named entries its pending list gave: 0 when the list names them
// all, when the drive keeps no count, and on other drive types.
uint32_t unnamed_Pending_Sectors(tDevice* device, uint32_t named);
// At verbosity 1 and above, one line when the drive counts pending sectors
// that its pending list (of named entries) leaves out:
// "Warning: the drive counts N pending sectors that no pending list names."
void warn_Unnamed_Pending_Sectors(tDevice* device, uint32_t named);

// Sorts in place and removes duplicate LBAs, lowering the count.
void sort_Error_LBA_List(errorLBA* list, uint32_t* count);
bool is_LBA_In_Error_List(const errorLBA* list, uint32_t count, uint64_t lba);
void print_Error_LBA_List(const errorLBA* list, uint16_t count);

// ---------------------------------------------------------------------------
// Repair
// ---------------------------------------------------------------------------
// The most logical blocks a repair writes as one physical sector: no drive
// comes near it, so a larger ratio is taken for a misread geometry.
inline constexpr uint32_t MAX_REPAIR_BLOCKS_PER_PHYSICAL = 64;

// The drive a repair writes and its geometry, the one place the repair, the
// self-test-and-clean loop and the Korvane Clean read it from: behind a
// bridge that translates block sizes, an ATA drive reached with ATA
// commands (forcePassthroughCommand) is written in its own geometry; every
// other repair in the device's. A size of 0 was never read.
struct tRepairGeometry
{
    bool bridgedDrive;
    uint32_t logicalBlockSize;
    uint32_t physicalBlockSize;
    uint16_t sectorAlignment;   // offset of LBA 0 inside its physical sector
    uint64_t maxLBA;
    bool maxLBAUnknown;
    bool physicalBlockSizeUnknown;   // the physical sector size was not given
    bool sectorAlignmentUnknown;     // nor where LBA 0 lies in it
};
tRepairGeometry get_Repair_Geometry(const tDevice* device, bool forcePassthroughCommand);
// Logical blocks per physical sector (at least 1); a value only for a
// geometry check_Repair_Geometry let through.
uint32_t repair_Blocks_Per_Physical(const tRepairGeometry& geometry);
// The physical sector that holds the LBA in the geometry, as the drive has
// it (physical_Sector_Of): the partial first sector from LBA 0, the last one
// up to the geometry's last LBA; a count of 0 for an LBA past it.
tPhysicalSector repair_Sector(const tRepairGeometry& geometry, uint64_t lba);

// Whether the drive's sectors may be rewritten at all, in the device's own
// geometry and, when the bridge translates block sizes, in the bridged
// drive's: its capacity, logical sector size and physical sector size were
// read, and, for a physical sector of more than one logical block, its
// alignment (one logical block per physical sector needs none); and its
// physical sector holds at most MAX_REPAIR_BLOCKS_PER_PHYSICAL logical
// blocks. SUCCESS, or FAILURE with the first refusal's line at verbosity 1
// and above:
// "The drive's capacity could not be read: no sector is rewritten.",
// "The drive's logical sector size could not be read: no sector is rewritten.",
// "The drive's physical sector size could not be read: no sector is rewritten.",
// "The drive's sector alignment could not be read: no sector is rewritten.",
// or the line of a physical sector too large. Nothing is sent to the drive.
opStatus check_Repair_Geometry(const tDevice* device);

opStatus get_Automatic_Reallocation_Support(tDevice* device, bool* automaticReadReallocationEnabled,
                                            bool* automaticWriteReallocationEnabled);
// Zero-fills the physical sector of the entry's LBA (the LBAs of it the drive
// has, never one of the next sector's), flushes and verifies it
// (SCSI drives fall back to REASSIGN BLOCKS). An LBA beyond the drive's
// maximum LBA is not written: 6. A drive check_Repair_Geometry refuses is not
// written either: 1, the entry NOT_REPAIRED. A write the operating system refuses ends
// with 11 (PERMISSION DENIED) and the entry REPAIR_ACCESS_DENIED.
opStatus repair_LBA(tDevice* device, errorLBA* entry, bool forcePassthroughCommand,
                    bool automaticReadReallocationEnabled, bool automaticWriteReallocationEnabled);

// A READ VERIFY of [lba, lba + count) that looks for a bad sector (ATA
// commands when ataCommands is set, else the drive's own verify), judged by
// get_Medium_Error. SUCCESS with *mediumError false and *badLBA UINT64_MAX:
// every block read. SUCCESS with *mediumError true: the verify ended in a
// medium error (ATA UNC, SCSI MEDIUM ERROR, NVMe Unrecovered Read Error) and
// *badLBA is the LBA it names: the one the drive named inside the range, or,
// where the drive named none and the range lies in one physical sector (of
// the geometry get_Repair_Geometry gives for ataCommands), the range's first
// LBA. A medium error naming no LBA over a longer range leaves *badLBA
// UINT64_MAX: a sector of it is bad, and only a verify of each sector can
// tell which. Every other answer (a time-out, an abort, a refusal, a failed
// ioctl, a medium error naming an LBA outside the range) names no sector and
// comes back as a failure status, *mediumError false.
opStatus verify_For_Bad_LBA(tDevice* device, bool ataCommands, uint64_t lba, uint32_t count, uint64_t* badLBA,
                            bool* mediumError);

// Short self-tests until one passes, repairing each failing LBA they name.
// The LBAs around a repaired one are verified; only a medium error the drive
// reports there is repaired, any other failure of the verify ends the loop
// with 1, as does a repair that fails, and a failing LBA past the drive's
// last LBA, which is named whatever the verbosity ("Self-test LBA N lies past
// the drive's last LBA M: not rewritten.").
opStatus run_DST_And_Clean(tDevice* device, uint16_t errorLimit, dstAndCleanErrorList* externalErrorList,
                           bool* repaired);
