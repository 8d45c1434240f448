// Write same: one block's worth of pattern written over a range of LBAs
// inside the drive (ATA SCT write same, SCSI WRITE SAME), and the progress of
// an ATA background write same.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// Whether a write same of numberOfBlocks can be sent; maxBlocksPerCommand,
// when given, receives how many blocks one command may cover.
bool is_Write_Same_Supported(tDevice* device, uint64_t startingLBA, uint64_t numberOfBlocks,
                             uint64_t* maxBlocksPerCommand);
// A range one command cannot cover and that does not end at the last LBA is
// refused (2) before anything is sent. The pattern is used when it is one
// logical block long, else zeros. A polled write same still running once
// the longest the drive may take to write the range has passed
// (longest_Write_Seconds) ends the wait with 4 (IN PROGRESS: still busy).
[[nodiscard]] opStatus writesame(tDevice* device, uint64_t startingLBA, uint64_t numberOfBlocks, bool pollForProgress,
                                 const uint8_t* pattern, uint32_t patternLength);
[[nodiscard]] opStatus get_Writesame_Progress(tDevice* device, double* progress, bool* writeSameInProgress,
                                              uint64_t startingLBA, uint64_t range);
[[nodiscard]] opStatus show_Write_Same_Current_LBA(tDevice* device);
