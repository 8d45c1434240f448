// Write same: one block's worth of pattern written over a range of LBAs
// inside the drive (ATA SCT write same, SCSI WRITE SAME), and the progress of
// an ATA background write same.
#pragma once

#include "checked_allocation.h"
#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// Whether a write same of numberOfBlocks can be sent; maxBlocksPerCommand,
// when given, receives how many blocks one command may cover.
bool is_Write_Same_Supported(tDevice* device, uint64_t startingLBA, uint64_t numberOfBlocks,
                             uint64_t* maxBlocksPerCommand);
// Refused before anything is sent: on a drive whose capacity is unknown
// (capacity_Unknown) with FAILURE; a request of no blocks, or one that runs
// past the last LBA, with 6 (BAD PARAMETER); a range one command cannot cover
// and that does not end at the last LBA with 2. A SCSI range that ends at the
// last LBA is sent with a count of 0 (to the end of the medium). The pattern
// is used when it is one logical block long, else a block of zeros; when that
// block cannot be had, 7 (MEMORY FAILURE) and nothing is sent. A polled write
// same still running once the longest the drive may take to write the range
// has passed (longest_Write_Seconds) ends the wait with 4 (IN PROGRESS: still
// busy).
[[nodiscard]] opStatus writesame(tDevice* device, uint64_t startingLBA, uint64_t numberOfBlocks, bool pollForProgress,
                                 const uint8_t* pattern, uint32_t patternLength);
// Where writesame takes its block of zeros (a test seam: a source that gives
// an empty buffer stands for memory that cannot be had); null restores the
// zeroed aligned allocation.
using tWriteSameBlockSource = tAlignedBuffer (*)(size_t length, size_t alignment);
void set_Write_Same_Block_Source(tWriteSameBlockSource source);
[[nodiscard]] opStatus get_Writesame_Progress(tDevice* device, double* progress, bool* writeSameInProgress,
                                              uint64_t startingLBA, uint64_t range);
[[nodiscard]] opStatus show_Write_Same_Current_LBA(tDevice* device);
