// The list of RAID controller handles the RAID layer looks behind.
#include "raid_devices.h"

#include <cstdlib>
#include <cstring>

// Builds and frees a singly linked list of heap nodes, each holding its own, possibly shortened,
// copy of a handle string. The checked add scans for a duplicate before linking a node at the
// tail. Removal returns the successor, which the full delete uses to advance.
raidHandleToScan* add_RAID_Handle(raidHandleToScan** link, const char* handle, uint8_t hint)
{
    // Zeroed memory supplies both the null next pointer and the terminator that the copy below
    // omits.
    auto* node = static_cast<raidHandleToScan*>(calloc(1, sizeof(raidHandleToScan)));
    if (node == nullptr)
    {
        return nullptr;
    }
    if (handle != nullptr)
    {
        const size_t length = strnlen(handle, RAID_HANDLE_STRING_MAX_LEN - 1);
        memcpy(node->handle, handle, length);
    }
    node->raidHint = hint;
    if (link != nullptr)
    {
        *link = node;
    }
    return node;
}

raidHandleToScan* add_RAID_Handle_If_Not_In_List(raidHandleToScan* list, raidHandleToScan* currentPtr,
                                                 const char* handle, uint8_t hint)
{
    if (list == nullptr)
    {
        return currentPtr != nullptr ? nullptr : add_RAID_Handle(nullptr, handle, hint);
    }
    // Cut exactly as stored, so an over-long handle still matches its shortened copy; null
    // compares as empty.
    char cut[RAID_HANDLE_STRING_MAX_LEN] = {};
    if (handle != nullptr)
    {
        memcpy(cut, handle, strnlen(handle, RAID_HANDLE_STRING_MAX_LEN - 1));
    }
    for (raidHandleToScan* node = list; node != nullptr; node = node->next)
    {
        if (strcmp(node->handle, cut) == 0)
        {
            return currentPtr;
        }
    }
    // A non-null currentPtr must be the last node, because its next pointer gets overwritten.
    raidHandleToScan* tail = currentPtr;
    if (tail == nullptr)
    {
        for (tail = list; tail->next != nullptr; tail = tail->next)
        {
        }
    }
    return add_RAID_Handle(&tail->next, handle, hint);
}

// With a null previous, the caller must take the result as the new head.
raidHandleToScan* remove_RAID_Handle(raidHandleToScan* node, raidHandleToScan* previous)
{
    if (node == nullptr)
    {
        return nullptr;
    }
    raidHandleToScan* following = node->next;
    if (previous != nullptr)
    {
        previous->next = following;
    }
    free(node);
    return following;
}

void delete_RAID_List(raidHandleToScan* list)
{
    while (list != nullptr)
    {
        list = remove_RAID_Handle(list, nullptr);
    }
}
