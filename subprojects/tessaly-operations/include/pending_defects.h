// The drive's pending-defect list: LBAs the drive could not read and has not
// reallocated yet, with the power-on hours at which each was logged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device_record.h"
#include "op_status.h"

// One entry (16 bytes): power-on hours and LBA.
struct pendingDefect
{
    uint32_t powerOnHours;
    uint64_t lba;
};
static_assert(sizeof(pendingDefect) == 16);

// Room the caller gives a pending list.
inline constexpr uint32_t MAX_PLIST_ENTRIES = 65534;
inline constexpr uint8_t ATA_LOG_PENDING_DEFECTS = 0x0C;

// ATA drives: the ATA Pending Defects log (general-purpose log 0Ch; bytes
// 0-3 the entry count N, 16-byte entries from byte 16: power-on hours in
// bytes 0-3, LBA in bytes 8-15). list holds MAX_PLIST_ENTRIES entries; *count
// is set to 0 first, then to the entries stored. 0; 2 when the drive does not
// list the log or is of another drive type; 1 when the read fails; 6 for a
// null argument; 7 without memory.
opStatus get_LBAs_From_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count);
// The entries of a pending-defects log already read (never more than
// MAX_PLIST_ENTRIES, never past the bytes given).
uint32_t parse_ATA_Pending_Defects_Log(const uint8_t* log, size_t size, pendingDefect* list);
