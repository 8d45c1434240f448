// The older utility's form of the device list: only the devices of the
// operating system (no RAID controller drives), and only records that were
// opened - or, in their place in the list, records of drives that could not
// be identified, closed again, for the run to report and skip.
#pragma once

#include "op_status.h"

#include <cstdint>

struct tDevice;

// Fills the array (room for count records) with the device list, then keeps
// at its front, in list order, the opened records that are no RAID drives and
// the records of drives whose identification failed (closed: descriptor -1,
// handle name kept); count becomes their number. The status is the list's: 0,
// or 15 when some drive could not be listed or identified.
[[nodiscard]] opStatus get_Older_Device_List(tDevice* devices, uint32_t& count, uint64_t flags);

// True for a record of the list whose drive could not be identified.
bool is_Unidentified_Device(const tDevice& device);

// Closes every opened record of the array.
void close_Device_Records(tDevice* devices, uint32_t count);
