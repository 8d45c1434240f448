// Printing and searching pendingDefect and errorLBA lists.
#pragma once

#include "defect_repair.h"

#include <cstdint>

void print_Pending_List(const pendingDefect* list, uint32_t count);
// The index of the LBA among the first count entries; UINT32_MAX when absent,
// for a null list or a count of 0.
uint32_t find_LBA_In_Error_List(const errorLBA* list, uint32_t count, uint64_t lba);
