/*
 * Fills the olderSmartLogData layout by reading through get_SMART_Attributes into a temporary
 * smartLogData and copying over the part that belongs to the drive type.
 */
#include "smart_attributes_older.h"

#include <cstring>
#include <memory>

opStatus get_SMART_Attributes_Without_Revision(tDevice* device, olderSmartLogData* smartAttrs)
{
    if (device == nullptr || smartAttrs == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *smartAttrs = olderSmartLogData{};
    const auto current = std::make_unique<smartLogData>();
    const opStatus read = get_SMART_Attributes(device, current.get());
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    if (device->drive_info.driveType == NVME_DRIVE)
    {
        smartAttrs->attributes.nvmeSMARTAttr = current->attributes.nvmeSMARTAttr;
    }
    else
    {
        // The size is the destination's, so both attribute arrays must keep the same element
        // layout, with the source at least as long.
        std::memcpy(smartAttrs->attributes.ataSMARTAttr, current->attributes.ataSMARTAttr.attributes,
                    sizeof(smartAttrs->attributes.ataSMARTAttr));
    }
    return STATUS_SUCCESS;
}
