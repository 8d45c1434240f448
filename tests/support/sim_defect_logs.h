// ATA logs that name bad sectors, for simulated drives: the pending defects
// log (0Ch), the extended self-test log (07h) and the maker's defect logs
// (A8h grown, A9h pending) in their first version.
#pragma once

#include "sim_drive.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim
{
// Pending defects log 0Ch: the entry count in bytes 0-3, then one 16-byte
// entry per (power-on hours, LBA) from byte 16, the hours in bytes 0-3 and
// the LBA in bytes 8-15 of the entry. One 512-byte page (at most 31 entries).
Bytes ata_Pending_Defects_Log(const std::vector<std::pair<uint32_t, uint64_t>>& entries);

// Extended self-test log 07h holding one descriptor, the newest: a short
// off-line test that ended with this execution status at this LBA.
Bytes ata_Extended_Self_Test_Log(uint8_t status, uint64_t lba);

// The maker's defect log (A8h or A9h), version 1: entries of 16 bytes from
// byte 16, the LBA in entry bytes 6-9 and the power-on hours in bytes 10-11;
// an all-zero entry ends the list.
Bytes maker_Defect_Log(const std::vector<std::pair<uint16_t, uint32_t>>& entries);

// The LBAs a pending list file (the "QDM_DEFECT_LIST" file of --plba) holds,
// in order: its entry count at bytes 24-27, then 16-byte entries from byte
// 32, each a run of LBAs from its first (bytes 0-5) of its length (bytes
// 8-11). Nothing for a file shorter than its header and one entry.
std::vector<uint64_t> pending_List_File_Lbas(const std::string& file);
} // namespace sim
