/*
 * Reads an ATA drive's pending defects log into the caller's array. get_LBAs_From_Pending_List
 * asks for the log's size, reads it whole into an aligned buffer and hands that to
 * parse_ATA_Pending_Defects_Log, which decodes the little-endian entries.
 */
#include "pending_defects.h"

#include "checked_allocation.h"
#include "logs_operations.h"
#include "type_conversion.h"

namespace
{
constexpr size_t PENDING_LOG_HEADER = 16;
constexpr size_t PENDING_LOG_ENTRY = 16;

uint64_t le_Bytes(const uint8_t* bytes, size_t width)
{
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;)
    {
        value = value << 8 | bytes[i];
    }
    return value;
}
} // namespace

// Three limits bound the loop: the count in the log's first four bytes, MAX_PLIST_ENTRIES and the
// bytes present, so too large a count cannot read past the buffer. With size 48 and a count of 5,
// the entries at 16 and 32 are stored and 2 is returned. The list needs room for
// MAX_PLIST_ENTRIES.
uint32_t parse_ATA_Pending_Defects_Log(const uint8_t* log, size_t size, pendingDefect* list)
{
    if (log == nullptr || list == nullptr || size < 4)
    {
        return 0;
    }
    const uint64_t entries = le_Bytes(log, 4);
    uint32_t stored = 0;
    for (size_t at = PENDING_LOG_HEADER;
         stored < entries && stored < MAX_PLIST_ENTRIES && at + PENDING_LOG_ENTRY <= size; at += PENDING_LOG_ENTRY)
    {
        list[stored].powerOnHours = static_cast<uint32_t>(le_Bytes(log + at, 4));
        list[stored].lba = le_Bytes(log + at + 8, 8);
        ++stored;
    }
    return stored;
}

opStatus get_LBAs_From_Pending_List(tDevice* device, pendingDefect* list, uint32_t* count)
{
    if (device == nullptr || list == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *count = 0;
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t size = 0;
    if (get_ATA_Log_Size(device, ATA_LOG_PENDING_DEFECTS, &size, true, false) != STATUS_SUCCESS || size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (get_ATA_Log(device, ATA_LOG_PENDING_DEFECTS, nullptr, nullptr, true, false, true, log.get(), size, nullptr, 0,
                    0) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    *count = parse_ATA_Pending_Defects_Log(log.get(), size, list);
    return STATUS_SUCCESS;
}
