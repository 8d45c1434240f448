// ATA error logs for simulated drives: the summary SMART error log (01h), the
// comprehensive log (02h) and the extended comprehensive log (03h), built
// from entries placed in numbered slots, every page with its checksum; and
// the pending defects log (0Ch).
//
//   spec.ataLogs[0x01] = sim::summary_Error_Log(2, 7, {{1, entry}, {2, other}});
//   spec.ataLogs[0x0C] = sim::pending_Defects_Log({{5, 100}, {6, 200}});
#pragma once

#include "sim_drive.h"

#include <cstdint>
#include <map>
#include <vector>

namespace sim
{
struct errorLogCommand
{
    uint8_t command = 0;
    uint16_t feature = 0;   // bits 15:8 only in the extended log
    uint16_t count = 0;     // bits 15:8 only in the extended log
    uint64_t lba = 0;       // bits 23:0 in the 28-bit logs, 47:0 in the extended log
    uint8_t device = 0;
    uint8_t deviceControl = 0;
    uint32_t timestamp = 0;   // milliseconds since power-on
};

struct errorLogEntry
{
    // Oldest first, at most five; they fill the entry's last command slots,
    // so the last one is the command the error is reported for.
    std::vector<errorLogCommand> commands;
    uint8_t status = 0;
    uint8_t error = 0;
    uint16_t count = 0;
    uint64_t lba = 0;
    uint8_t device = 0;
    uint8_t transportSpecific = 0;   // extended log only
    std::vector<uint8_t> vendorBytes;   // at most 19
    uint8_t state = 0;
    uint16_t lifeHours = 0;
};

// Slot numbers count from 1 across the pages of a log; slots not given stay zero.
using errorLogSlots = std::map<size_t, errorLogEntry>;

Bytes summary_Error_Log(uint8_t index, uint16_t deviceErrorCount, const errorLogSlots& slots, uint8_t version = 1);
Bytes comprehensive_Error_Log(size_t pages, uint8_t index, uint16_t deviceErrorCount, const errorLogSlots& slots,
                              uint8_t version = 1);
Bytes ext_Comprehensive_Error_Log(size_t pages, uint16_t index, uint16_t deviceErrorCount, const errorLogSlots& slots,
                                  uint8_t version = 1);

// One pending defect: the power-on hours it was found at and its LBA.
struct pendingDefectEntry
{
    uint32_t powerOnHours = 0;
    uint64_t lba = 0;
};

// The pending defects log: the entry count in bytes 0-3, the entries of 16
// bytes from byte 16 (hours in bytes 0-3, the LBA in bytes 8-15), in as many
// 512-byte pages as they need.
Bytes pending_Defects_Log(const std::vector<pendingDefectEntry>& entries);
} // namespace sim
