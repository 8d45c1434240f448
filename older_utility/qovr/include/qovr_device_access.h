// The older utility's form of the device list: only the devices of the
// operating system (no RAID controller drives), and only records that were
// opened.
#pragma once

#include "op_status.h"

#include <cstdint>

struct tDevice;

// Fills the array (room for count records) with get_Device_List, then keeps
// the opened records that are no RAID drives at its front; count becomes
// their number. The status is get_Device_List's.
[[nodiscard]] opStatus get_Older_Device_List(tDevice* devices, uint32_t& count, uint64_t flags);

// Closes every opened record of the array.
void close_Device_Records(tDevice* devices, uint32_t count);
