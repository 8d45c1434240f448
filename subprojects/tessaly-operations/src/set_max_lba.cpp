// The addressable capacity of a drive: its native maximum LBA.
#include "set_max_lba.h"

#include "ata_identify_view.h"
#include "ata_max_address_cmds.h"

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
