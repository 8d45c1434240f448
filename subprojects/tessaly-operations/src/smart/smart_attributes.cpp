// SMART attribute data of ATA drives (SMART READ DATA matched with SMART READ
// THRESHOLDS) and the NVMe SMART / Health Information log.
#include "smart_attributes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ata_cmds.h"
#include "checked_allocation.h"
#include "nvme_cmds.h"
#include "smart_capability.h"

namespace
{
constexpr uint32_t NVME_ALL_NAMESPACES = 0xFFFFFFFF;
constexpr uint8_t FIRST_ATTRIBUTE_NUMBER = 1;
constexpr uint8_t LAST_ATTRIBUTE_NUMBER = 254;

// The number later serves as the index into log.attributes, so both fill functions must pass this
// test before they touch a slot. 0 and 255 are turned away, 1 and 254 are the outermost numbers
// let through.
bool is_Storable_Number(uint8_t number)
{
    return number >= FIRST_ATTRIBUTE_NUMBER && number <= LAST_ATTRIBUTE_NUMBER;
}

// Calls visit(offset) for every 12-byte entry that lies whole inside the sector.
template <typename Visit> void for_Each_Entry(std::span<const uint8_t> sector, Visit visit)
{
    for (size_t entry = 0; entry < ATA_SMART_ENTRY_COUNT; ++entry)
    {
        const size_t offset = ATA_SMART_FIRST_ENTRY_OFFSET + entry * sizeof(ataSMARTAttribute);
        // Entries lie in ascending order, so the first one that would run past the end finishes
        // the walk. A sector too short for one entry gets no visit at all, which lets the callers
        // read a whole entry at offset without a check of their own.
        if (offset + sizeof(ataSMARTAttribute) > sector.size())
        {
            return;
        }
        visit(offset);
    }
}

// One aligned buffer carries both sectors in turn. A failed data read is returned before the
// record is touched; a failed threshold read still gives success, with the attributes filled and
// no threshold marked valid by this call.
[[nodiscard]] opStatus get_ATA_SMART_Attributes(tDevice* device, smartLogData* smartAttrs)
{
    tAlignedBuffer sector = make_Zeroed_Aligned_Buffer(ATA_SMART_SECTOR_LENGTH, device->os_info.minimumAlignment);
    if (!sector)
    {
        std::perror("Calloc Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus dataStatus = ata_SMART_Read_Data(device, sector.get(), ATA_SMART_SECTOR_LENGTH);
    if (dataStatus != STATUS_SUCCESS)
    {
        return dataStatus;
    }
    fill_SMART_Attributes_From_Data_Sector({sector.get(), ATA_SMART_SECTOR_LENGTH}, smartAttrs);
    // Clears the attribute entries first, so that bytes left over from the data sector cannot be
    // taken for thresholds if the second read fills less than the buffer.
    std::memset(sector.get(), 0, ATA_SMART_SECTOR_LENGTH);
    if (ata_SMART_Read_Thresholds(device, sector.get(), ATA_SMART_SECTOR_LENGTH) == STATUS_SUCCESS)
    {
        fill_SMART_Thresholds_From_Sector({sector.get(), ATA_SMART_SECTOR_LENGTH}, smartAttrs);
    }
    return STATUS_SUCCESS;
}
// The health log through an aligned buffer of the device's, then into the record.
[[nodiscard]] opStatus get_NVMe_SMART_Log(tDevice* device, smartLogData* smartAttrs)
{
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(sizeof(nvmeSmartLog), device->os_info.minimumAlignment);
    if (!page)
    {
        std::perror("Calloc Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = nvme_Get_SMART_Log_Page(device, NVME_ALL_NAMESPACES, page.get(), sizeof(nvmeSmartLog));
    if (status == STATUS_SUCCESS)
    {
        // Copied after a successful read alone, so a failure leaves the caller's record as it was.
        std::memcpy(&smartAttrs->attributes.nvmeSMARTAttr, page.get(), sizeof(nvmeSmartLog));
    }
    return status;
}
} // namespace

// Slots whose number is not in the sector keep what the record held before, so a caller who wants
// just this drive's attributes passes a cleared record. If a number occurs twice, the later entry
// overwrites the earlier one.
void fill_SMART_Attributes_From_Data_Sector(std::span<const uint8_t> sector, smartLogData* smartAttrs)
{
    if (smartAttrs == nullptr || sector.size() < ATA_SMART_FIRST_ENTRY_OFFSET)
    {
        return;
    }
    ataSMARTLogData& log = smartAttrs->attributes.ataSMARTAttr;
    // The revision is little-endian: bytes 0x10 0x00 give 0x0010, which is 16.
    log.revision = static_cast<uint16_t>(sector[0] | sector[1] << 8);
    for_Each_Entry(sector, [&](size_t offset) {
        const uint8_t number = sector[offset];
        if (!is_Storable_Number(number))
        {
            return;
        }
        ataSMARTAnalyzedAttribute& slot = log.attributes[number];
        std::memcpy(&slot.data, &sector[offset], sizeof(ataSMARTAttribute));
        slot.valid = true;
        // Bit 0 of the byte after the number decides: 0x33 gives true, 0x32 gives false.
        slot.isWarrantied = (sector[offset + 1] & 0x01) != 0;
    });
}

// Thresholds find their attribute by number and not by position, so the two sectors may list
// entries in different orders. A threshold without a matching attribute sets thresholdDataValid
// while valid stays untouched, so readers have to check both flags.
void fill_SMART_Thresholds_From_Sector(std::span<const uint8_t> sector, smartLogData* smartAttrs)
{
    if (smartAttrs == nullptr)
    {
        return;
    }
    ataSMARTLogData& log = smartAttrs->attributes.ataSMARTAttr;
    for_Each_Entry(sector, [&](size_t offset) {
        const uint8_t number = sector[offset];
        if (!is_Storable_Number(number))
        {
            return;
        }
        ataSMARTAnalyzedAttribute& slot = log.attributes[number];
        // The walk guarantees sizeof(ataSMARTAttribute) bytes from offset, so ataSMARTThreshold
        // must not be larger than that.
        std::memcpy(&slot.thresholdData, &sector[offset], sizeof(ataSMARTThreshold));
        slot.thresholdDataValid = true;
    });
}

[[nodiscard]] opStatus get_SMART_Attributes(tDevice* device, smartLogData* smartAttrs)
{
    if (device == nullptr || smartAttrs == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // An ATA drive with SMART switched off fails this test and the NVMe one, and so ends at
    // STATUS_NOT_SUPPORTED.
    if (device->drive_info.driveType == ATA_DRIVE && is_SMART_Enabled(device))
    {
        return get_ATA_SMART_Attributes(device, smartAttrs);
    }
    if (device->drive_info.driveType == NVME_DRIVE)
    {
        return get_NVMe_SMART_Log(device, smartAttrs);
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("Getting SMART attributes is not supported on this drive type at this time\n");
    }
    return STATUS_NOT_SUPPORTED;
}

bool nvme_Counter_Is_Reading(std::span<const uint8_t, 16> counter)
{
    // One byte that differs from 0xFF makes the counter a reading: 255, stored as 0xFF and fifteen
    // zero bytes, counts, while sixteen 0xFF bytes do not.
    return !std::all_of(counter.begin(), counter.end(), [](uint8_t byte) { return byte == 0xFF; });
}

bool nvme_Temperature_Is_Reading(uint16_t kelvin)
{
    // Both ends of the 16-bit range mean that no temperature is given; 300 passes, 0 and 65535 do
    // not.
    return kelvin != 0 && kelvin != UINT16_MAX;
}
