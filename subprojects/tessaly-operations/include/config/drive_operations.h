// Drive settings that are read and changed the same way on several kinds of
// drives. The number of logical units is here so far; the caches, mode page
// and other settings join this header later.
#pragma once

#include "device_record.h"

#include <cstdint>

// REPORT LUNS list length / 8; 1 for USB and IEEE 1394 attachments and when
// the command fails.
uint32_t get_Number_Of_Logical_Units(tDevice* device);
