// Test support: the counters of the SM2 frame counter table as the SM2
// builder writes them - each row's count in a frame's values, where the row
// says it stands (an attribute's raw bytes, a SCSI-family field, the first
// head's word; the second head keeps none) - so that a test can move or
// spoil any counter of any frame by its row.
#pragma once

#include <cstdint>

#include "frame_counters.h"
#include "sm2_builder.h"

namespace sm2_builder
{
// All ones in the row's width (FFh, FFFFh, FFFFFFFFh, six bytes of FFh).
uint64_t counter_All_Ones(const tessaly_parser::frameCounterRow& row);
// The row's count in the frame's values; false for a row the builder has no
// place for. An attribute missing from the frame is added (count 0).
bool frame_Counter_Value(frameValues& frame, const tessaly_parser::frameCounterRow& row, uint64_t* value);
// Writes the count (kept to the row's width; the other raw bytes of an
// attribute stay as they are); false for a row the builder has no place for.
bool set_Frame_Counter(frameValues& frame, const tessaly_parser::frameCounterRow& row, uint64_t value);
} // namespace sm2_builder
