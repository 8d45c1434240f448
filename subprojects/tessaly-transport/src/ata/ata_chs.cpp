// CHS addressing from the device's IDENTIFY data.
#include "ata_chs.h"

#include "ata_identify_view.h"
#include "device_record.h"

namespace
{
struct chsGeometry
{
    uint32_t cylinders;
    uint32_t heads;
    uint32_t sectorsPerTrack;
    uint64_t capacity;  // sectors
};

uint16_t identify_Word(const tDevice* device, size_t index)
{
    return get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, index);
}

bool default_Geometry_Reported(const tDevice* device)
{
    return identify_Word(device, 1) != 0 && identify_Word(device, 3) != 0 && identify_Word(device, 6) != 0;
}

// The current geometry (words 54-58) when word 53 bit 0 says it is valid and
// all its values are non-zero, else the default one (words 1, 3, 6).
chsGeometry get_Geometry(const tDevice* device)
{
    const uint32_t currentCapacity =
        static_cast<uint32_t>(identify_Word(device, 57)) | static_cast<uint32_t>(identify_Word(device, 58)) << 16;
    if ((identify_Word(device, 53) & 0x0001) && identify_Word(device, 54) != 0 && identify_Word(device, 55) != 0 &&
        identify_Word(device, 56) != 0 && currentCapacity != 0)
    {
        return {identify_Word(device, 54), identify_Word(device, 55), identify_Word(device, 56), currentCapacity};
    }
    const chsGeometry g{identify_Word(device, 1), identify_Word(device, 3), identify_Word(device, 6), 0};
    return {g.cylinders, g.heads, g.sectorsPerTrack,
            static_cast<uint64_t>(g.cylinders) * g.heads * g.sectorsPerTrack};
}
} // namespace

bool is_ATA_CHS_Geometry_Reported(const tDevice* device)
{
    return device != nullptr && default_Geometry_Reported(device);
}

[[nodiscard]]
opStatus convert_CHS_To_LBA(const tDevice* device, uint16_t cylinder, uint8_t head, uint16_t sector, uint32_t* lba)
{
    if (lba == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!default_Geometry_Reported(device) || sector == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // the same geometry the LBA-to-CHS conversion uses, so that the two
    // conversions are each other's inverse
    const chsGeometry g = get_Geometry(device);
    *lba = static_cast<uint32_t>((static_cast<uint64_t>(cylinder) * g.heads + head) * g.sectorsPerTrack + sector - 1);
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus convert_LBA_To_CHS(const tDevice* device, uint32_t lba, uint16_t* cylinder, uint8_t* head, uint8_t* sector)
{
    if (cylinder == nullptr || head == nullptr || sector == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!default_Geometry_Reported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    lba &= 0x0FFFFFFF;
    const chsGeometry g = get_Geometry(device);
    // an address at or past the end of the geometry has no CHS form
    if (lba >= g.capacity)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint32_t cyl = lba / (g.heads * g.sectorsPerTrack);
    if (cyl > UINT16_MAX)
    {
        return STATUS_NOT_SUPPORTED;
    }
    *cylinder = static_cast<uint16_t>(cyl);
    *head = static_cast<uint8_t>((lba / g.sectorsPerTrack) % g.heads);
    *sector = static_cast<uint8_t>(lba % g.sectorsPerTrack + 1);
    return STATUS_SUCCESS;
}
