// Printing and searching the defect lists.
#include "defect_list_views.h"

#include <cstdio>

// Prints pending defects as a table and looks up an LBA in an error list; both treat a null list
// as empty, whatever its count.
void print_Pending_List(const pendingDefect* list, uint32_t count)
{
    printf("Pending Defects:\n");
    printf("================\n");
    if (list == nullptr || count == 0)
    {
        printf("No items in pending defect list.\n");
        return;
    }
    printf(" #\tLBA\t\t\tTimestamp\n");
    for (uint32_t index = 0; index < count; ++index)
    {
        printf("%u\t%lu\t\t\t%u\n", index, static_cast<unsigned long>(list[index].lba), list[index].powerOnHours);
    }
}

uint32_t find_LBA_In_Error_List(const errorLBA* list, uint32_t count, uint64_t lba)
{
    if (list == nullptr)
    {
        return UINT32_MAX;
    }
    // A scan from the front needs no sorted list and gives a repeated LBA's lowest index.
    for (uint32_t index = 0; index < count; ++index)
    {
        if (list[index].errorAddress == lba)
        {
            return index;
        }
    }
    // is_LBA_In_Error_List compares against this value to mean not found.
    return UINT32_MAX;
}
