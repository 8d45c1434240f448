// The checks both RAID device lists (CISS and CSMI) make before they fill the
// caller's array: an empty handle list has nothing to add, a missing or empty
// array and a caller built against another library are refused.
#pragma once

#include "raid_devices.h"

#include <optional>

// The status to return at once, or nothing when the list may be filled.
[[nodiscard]] inline std::optional<opStatus> check_RAID_List_Arguments(const tDevice* deviceList,
                                                                       uint32_t sizeInBytes,
                                                                       tVersionBlock versionBlock,
                                                                       raidHandleToScan* const* beginningOfList)
{
    if (beginningOfList == nullptr || *beginningOfList == nullptr)
    {
        return STATUS_SUCCESS;
    }
    if (deviceList == nullptr || sizeInBytes == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!validate_Version_Block(versionBlock))
    {
        return STATUS_LIBRARY_MISMATCH;
    }
    return std::nullopt;
}
