// The addressable capacity of a drive: its native maximum LBA.
#include "set_max_lba.h"

#include "ata_identify_view.h"
#include "ata_max_address_cmds.h"

#include <cstdio>

namespace
{
uint16_t identify_Word(const tDevice* device, size_t word)
{
    return get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, word);
}

// Accessible Max Address Configuration: word 86 bit 15 (words 119-120
// valid) and word 119 bit 8.
bool accessible_Max_Address_Supported(const tDevice* device)
{
    const uint16_t word86 = identify_Word(device, 86);
    const uint16_t word119 = identify_Word(device, 119);
    return is_ATA_Identify_Word_Valid(word86) && (word86 & 0x8000) != 0 &&
           is_ATA_Identify_Word_Valid_With_Bits_14_And_15(word119) && (word119 & 0x0100) != 0;
}

// The Host Protected Area feature set: word 82 bit 10.
bool hpa_Supported(const tDevice* device)
{
    const uint16_t word82 = identify_Word(device, 82);
    return is_ATA_Identify_Word_Valid(word82) && (word82 & 0x0400) != 0;
}
} // namespace

[[nodiscard]] opStatus get_Native_Max_LBA(tDevice* device, uint64_t* nativeMaxLBA)
{
    if (device == nullptr || nativeMaxLBA == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (accessible_Max_Address_Supported(device))
    {
        return ata_Get_Native_Max_Address_Ext(device, nativeMaxLBA);
    }
    if (hpa_Supported(device))
    {
        return ata_Read_Native_Max_Address(device, nativeMaxLBA,
                                           device->drive_info.ata_Options.fortyEightBitAddressSupported);
    }
    *nativeMaxLBA = UINT64_MAX;
    return STATUS_NOT_SUPPORTED;
}

opStatus get_Device_Native_Max_LBA(tDevice* device, uint64_t* nativeMaxLBA)
{
    if (device == nullptr || nativeMaxLBA == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *nativeMaxLBA = UINT64_MAX;
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return get_Native_Max_LBA(device, nativeMaxLBA);
}

opStatus ata_Set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint64_t nativeMax = 0;
    const opStatus native = get_Native_Max_LBA(device, &nativeMax);
    if (native != STATUS_SUCCESS)
    {
        return native;
    }
    uint64_t& recorded = device->drive_info.deviceMaxLBA;
    uint64_t target = newMaxLBA;
    if (reset)
    {
        target = nativeMax;
        if (recorded == nativeMax - 1)
        {
            recorded = nativeMax;
            return STATUS_SUCCESS;
        }
    }
    if (recorded == target)
    {
        return STATUS_SUCCESS;
    }
    opStatus status = STATUS_NOT_SUPPORTED;
    if (accessible_Max_Address_Supported(device))
    {
        status = ata_Set_Accessible_Max_Address_Ext(device, target, changeId ? 1 : 0);
    }
    else if (hpa_Supported(device))
    {
        if (changeId)
        {
            printf("Change model number is not supported on this device\n");
            return STATUS_NOT_SUPPORTED;
        }
        if (device->drive_info.ata_Options.fortyEightBitAddressSupported)
        {
            status = ata_Set_Native_Max_Address_Ext(device, target, true);
        }
        else
        {
            if (target > 0x0FFFFFFF)
            {
                return STATUS_NOT_SUPPORTED;
            }
            status = ata_Set_Max(device, static_cast<uint32_t>(target), true);
        }
    }
    if (status == STATUS_SUCCESS)
    {
        recorded = target;
    }
    return status;
}

opStatus ata_Set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset)
{
    return ata_Set_Max_LBA_2(device, newMaxLBA, reset, false);
}

opStatus set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return ata_Set_Max_LBA_2(device, newMaxLBA, reset, changeId);
    }
    // The SCSI form (through the mode parameter block descriptor) is not built yet.
    if (device->verbosityLevel != 0)
    {
        printf("Setting the max LBA is not supported on this device type at this time\n");
    }
    return STATUS_NOT_SUPPORTED;
}

opStatus set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset)
{
    return set_Max_LBA_2(device, newMaxLBA, reset, false);
}
