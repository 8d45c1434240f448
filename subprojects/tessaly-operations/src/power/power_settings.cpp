// Power consumption, APM, Serial ATA link power, power-up in standby and the
// partial and slumber settings of SAS phys.
#include "power_settings.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_power_cmds.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint8_t PAGE_CONTROL_CURRENT = 0;
constexpr uint8_t PAGE_CONTROL_CHANGEABLE = 1;
constexpr uint8_t PAGE_CONTROL_DEFAULT = 2;

// Power consumption VPD page and mode page 1Ah/01h.
constexpr uint8_t POWER_CONSUMPTION_VPD = 0x8D;
constexpr uint8_t POWER_CONSUMPTION_PAGE = 0x1A;
constexpr uint8_t POWER_CONSUMPTION_SUBPAGE = 0x01;
constexpr uint16_t POWER_CONSUMPTION_BUFFER = 24;
constexpr size_t ACTIVE_LEVEL_BYTE = MODE_PARAMETER_HEADER_10_LEN + 6;
constexpr size_t IDENTIFIER_BYTE = MODE_PARAMETER_HEADER_10_LEN + 7;

// SET FEATURES subcommands.
constexpr uint8_t SF_ENABLE_APM = 0x05;
constexpr uint8_t SF_DISABLE_APM = 0x85;
constexpr uint8_t APM_ENABLE_LEVEL = 0x7F;
constexpr uint8_t SF_ENABLE_SATA_FEATURE = 0x10;
constexpr uint8_t SF_DISABLE_SATA_FEATURE = 0x90;
constexpr uint8_t SATA_FEATURE_DIPM = 0x03;
constexpr uint8_t SATA_FEATURE_DAPS = 0x07;
constexpr uint8_t SF_ENABLE_PUIS = 0x06;
constexpr uint8_t SF_DISABLE_PUIS = 0x86;
constexpr uint8_t SF_PUIS_SPIN_UP = 0x07;

// Enhanced Phy Control page 19h/03h.
constexpr uint8_t PHY_PAGE = 0x19;
constexpr uint8_t ENHANCED_PHY_CONTROL_SUBPAGE = 0x03;
constexpr uint8_t SAS_PROTOCOL = 6;
constexpr size_t PHY_DESCRIPTORS_OFFSET = 8;   // inside the page
constexpr size_t PHY_SETTINGS_BYTE = 19;       // inside a descriptor
constexpr uint8_t PARTIAL_BIT = 0x02;
constexpr uint8_t SLUMBER_BIT = 0x04;

const char* const UNIT_NAMES[] = {"Gigawatts", "Megawatts", "Kilowatts", "Watts", "Milliwatts", "Microwatts"};
const double UNIT_TO_WATTS[] = {1e9, 1e6, 1e3, 1.0, 1e-3, 1e-6};

uint16_t word(const tDevice* device, size_t index)
{
    return get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, index);
}

bool signed_Word_Bit(const tDevice* device, size_t index, uint16_t bit)
{
    const uint16_t value = word(device, index);
    return is_ATA_Identify_Word_Valid_With_Bits_14_And_15(value) && (value & bit) != 0;
}

bool valid_Word_Bit(const tDevice* device, size_t index, uint16_t bit)
{
    const uint16_t value = word(device, index);
    return is_ATA_Identify_Word_Valid(value) && (value & bit) != 0;
}

bool sata_Word_Bit(const tDevice* device, size_t index, uint16_t bit)
{
    const uint16_t value = word(device, index);
    return is_ATA_Identify_Word_Valid_SATA(value) && (value & bit) != 0;
}

bool is_Ata(const tDevice* device)
{
    return device != nullptr && device->drive_info.driveType == ATA_DRIVE;
}

bool is_Scsi(const tDevice* device)
{
    return device != nullptr && device->drive_info.driveType == SCSI_DRIVE;
}

bool apm_Supported(const tDevice* device)
{
    return is_Ata(device) && signed_Word_Bit(device, 83, 0x0008);
}

bool on_Serial_Ata(const tDevice* device)
{
    return device != nullptr &&
           (device->drive_info.driveType == ATA_DRIVE || device->drive_info.driveType == ATAPI_DRIVE) &&
           !device->drive_info.ata_Options.isParallelTransport;
}

tAlignedBuffer zeroed(const tDevice* device, size_t length)
{
    return make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
}

opStatus read_Power_Consumption_Page(tDevice* device, uint8_t pageControl, uint8_t* buffer)
{
    return scsi_Mode_Sense_10(device, POWER_CONSUMPTION_PAGE, POWER_CONSUMPTION_BUFFER, POWER_CONSUMPTION_SUBPAGE,
                              true, false, pageControl, buffer);
}

// MODE SELECT(10) of mode data as read: the mode data length and the PS bit
// are reserved there.
opStatus send_Mode_Data(tDevice* device, uint8_t* buffer, uint32_t length, size_t pageOffset)
{
    buffer[0] = 0;
    buffer[1] = 0;
    if (pageOffset < length)
    {
        buffer[pageOffset] = static_cast<uint8_t>(buffer[pageOffset] & 0x7F);
    }
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, true, false, buffer, length);
}

// Re-reads IDENTIFY (DEVICE or PACKET DEVICE) into the device record.
void refresh_Identify(tDevice* device)
{
    tAlignedBuffer identify = zeroed(device, ATA_IDENTIFY_DATA_LEN);
    if (!identify)
    {
        return;
    }
    const opStatus status = device->drive_info.driveType == ATAPI_DRIVE
                                ? ata_Identify_Packet_Device(device, identify.get(), ATA_IDENTIFY_DATA_LEN)
                                : ata_Identify(device, identify.get(), ATA_IDENTIFY_DATA_LEN);
    if (status == STATUS_SUCCESS)
    {
        std::memcpy(device->drive_info.IdentifyData.ata.rawData, identify.get(), ATA_IDENTIFY_DATA_LEN);
    }
}

uint16_t be16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Where the page starts in MODE SENSE(10) data, and whether it is the
// Enhanced Phy Control page of a SAS target: 0, 1 (another page) or 2
// (another protocol).
opStatus check_Phy_Page(const uint8_t* data, uint32_t length, size_t* pageOffset)
{
    const size_t offset = MODE_PARAMETER_HEADER_10_LEN + be16(&data[6]);
    if (offset + PHY_DESCRIPTORS_OFFSET > length)
    {
        return STATUS_FAILURE;
    }
    const uint8_t* page = &data[offset];
    if ((page[0] & 0x3F) != PHY_PAGE || (page[0] & 0x40) == 0 || page[1] != ENHANCED_PHY_CONTROL_SUBPAGE)
    {
        return STATUS_FAILURE;
    }
    if ((page[5] & 0x0F) != SAS_PROTOCOL)
    {
        return STATUS_NOT_SUPPORTED;
    }
    *pageOffset = offset;
    return STATUS_SUCCESS;
}

// Calls visit(descriptor) for each whole descriptor of the page inside the data.
template <typename Visit>
void walk_Phy_Descriptors(uint8_t* data, uint32_t length, size_t pageOffset, Visit visit)
{
    const uint8_t count = data[pageOffset + 7];
    size_t at = pageOffset + PHY_DESCRIPTORS_OFFSET;
    for (uint8_t index = 0; index < count && at + PHY_SETTINGS_BYTE < length; ++index)
    {
        uint8_t* descriptor = &data[at];
        if (!visit(descriptor))
        {
            return;
        }
        at += 4 + be16(&descriptor[2]);
    }
}
} // namespace

// ---- Power consumption -----------------------------------------------------------

opStatus get_Power_Consumption_Identifiers(tDevice* device, powerConsumptionIdentifiers* identifiers)
{
    if (device == nullptr || identifiers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    *identifiers = powerConsumptionIdentifiers {};
    uint32_t vpdSize = 0;
    if (get_SCSI_VPD_Page_Size(device, POWER_CONSUMPTION_VPD, &vpdSize) == STATUS_SUCCESS && vpdSize >= 4)
    {
        tAlignedBuffer vpd = zeroed(device, vpdSize);
        if (!vpd)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (get_SCSI_VPD(device, POWER_CONSUMPTION_VPD, nullptr, nullptr, true, vpd.get(), vpdSize, nullptr) !=
            STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        const uint32_t pageSize = std::min<uint32_t>(vpdSize, be16(&vpd[2]) + 4U);
        const uint32_t count = std::min<uint32_t>((pageSize - 4) / 4, MAX_POWER_CONSUMPTION_IDENTIFIERS);
        identifiers->numberOfPowerConsumptionIdentifiers = static_cast<uint8_t>(count);
        for (uint32_t index = 0; index < count; ++index)
        {
            const uint8_t* descriptor = &vpd[4 + 4 * index];
            identifiers->identifiers[index] = {descriptor[0], static_cast<uint8_t>(descriptor[1] & 0x07),
                                               be16(&descriptor[2])};
        }
    }
    tAlignedBuffer page = zeroed(device, POWER_CONSUMPTION_BUFFER);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (read_Power_Consumption_Page(device, PAGE_CONTROL_CHANGEABLE, page.get()) == STATUS_SUCCESS)
    {
        identifiers->activeLevelChangeable = (page[ACTIVE_LEVEL_BYTE] & 0x07) != 0;
    }
    std::memset(page.get(), 0, POWER_CONSUMPTION_BUFFER);
    if (read_Power_Consumption_Page(device, PAGE_CONTROL_CURRENT, page.get()) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    identifiers->activeLevel = page[ACTIVE_LEVEL_BYTE] & 0x07;
    if (identifiers->activeLevel == 0)
    {
        for (uint8_t index = 0; index < identifiers->numberOfPowerConsumptionIdentifiers; ++index)
        {
            if (identifiers->identifiers[index].identifier == page[IDENTIFIER_BYTE])
            {
                identifiers->currentIdentifierValid = true;
                identifiers->currentIdentifier = index;
                break;
            }
        }
    }
    return STATUS_SUCCESS;
}

void print_Power_Consumption_Identifiers(const powerConsumptionIdentifiers* identifiers)
{
    if (identifiers == nullptr)
    {
        return;
    }
    const char* const levels[] = {"highest relative active power consumption",
                                  "intermediate relative active power consumption",
                                  "lowest relative active power consumption"};
    auto level_Text = [&](uint8_t level) {
        return level >= 1 && level <= 3 ? levels[level - 1] : "unknown active level!";
    };
    if (identifiers->numberOfPowerConsumptionIdentifiers > 0)
    {
        if (identifiers->currentIdentifierValid)
        {
            const powerConsumptionIdentifier& current = identifiers->identifiers[identifiers->currentIdentifier];
            double value = current.value;
            uint8_t unit = current.units;
            while (value > 1000 && unit > 0 && unit <= POWER_CONSUMPTION_MICROWATTS)
            {
                value /= 1000;
                --unit;
            }
            printf("Current Power Consumption Value: %g %s\n", value,
                   unit <= POWER_CONSUMPTION_MICROWATTS ? UNIT_NAMES[unit] : "unknown unit of measure");
        }
        else
        {
            printf("Drive is currently configured with %s\n", level_Text(identifiers->activeLevel));
        }
        printf("Supported Max Power Consumption Set Points (Watts): \n\t[");
        for (uint8_t index = 0; index < identifiers->numberOfPowerConsumptionIdentifiers; ++index)
        {
            const powerConsumptionIdentifier& entry = identifiers->identifiers[index];
            if (entry.units <= POWER_CONSUMPTION_MICROWATTS)
            {
                printf(" %g |", entry.value * UNIT_TO_WATTS[entry.units]);
            }
        }
    }
    else
    {
        printf("Drive is currently configured with ");
        if (identifiers->activeLevel == 0)
        {
            printf("Power consumption identifier set to %u\n", identifiers->currentIdentifier);
        }
        else
        {
            printf("%s\n", level_Text(identifiers->activeLevel));
        }
        printf("Supported Max Power Consumption Set Points : \n\t[ ");
    }
    if (identifiers->activeLevelChangeable)
    {
        printf(" highest | intermediate | lowest |");
    }
    printf(" default ]\n");
}

opStatus set_Power_Consumption(tDevice* device, uint8_t activeLevel, uint8_t identifier, bool restoreDefault)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (!restoreDefault && activeLevel > 3)
    {
        return STATUS_FAILURE;
    }
    tAlignedBuffer page = zeroed(device, POWER_CONSUMPTION_BUFFER);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (read_Power_Consumption_Page(device, restoreDefault ? PAGE_CONTROL_DEFAULT : PAGE_CONTROL_CURRENT,
                                    page.get()) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (!restoreDefault)
    {
        uint8_t& level = page[ACTIVE_LEVEL_BYTE];
        level = static_cast<uint8_t>((level & ~0x03) | (activeLevel & 0x03));
        if (activeLevel == 0)
        {
            page[IDENTIFIER_BYTE] = identifier;
        }
    }
    return send_Mode_Data(device, page.get(), POWER_CONSUMPTION_BUFFER,
                          MODE_PARAMETER_HEADER_10_LEN + be16(&page[6]));
}

opStatus map_Watt_Value_To_Power_Consumption_Identifier(tDevice* device, uint8_t* identifier, double watts)
{
    if (device == nullptr || identifier == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *identifier = 0xFF;
    powerConsumptionIdentifiers identifiers {};
    const opStatus status = get_Power_Consumption_Identifiers(device, &identifiers);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const uint64_t wanted = watts <= 0 ? 0 : static_cast<uint64_t>(std::llround(watts));
    uint64_t best = 0;
    bool found = false;
    for (uint8_t index = 0; index < identifiers.numberOfPowerConsumptionIdentifiers; ++index)
    {
        const powerConsumptionIdentifier& entry = identifiers.identifiers[index];
        uint64_t whole = 0;
        switch (entry.units)
        {
        case POWER_CONSUMPTION_GIGAWATTS:
            whole = entry.value * UINT64_C(1000000000);
            break;
        case POWER_CONSUMPTION_MEGAWATTS:
            whole = entry.value * UINT64_C(1000000);
            break;
        case POWER_CONSUMPTION_KILOWATTS:
            whole = entry.value * UINT64_C(1000);
            break;
        case POWER_CONSUMPTION_WATTS:
            whole = entry.value;
            break;
        case POWER_CONSUMPTION_MILLIWATTS:
            whole = (entry.value + UINT64_C(500)) / 1000;
            break;
        default:
            whole = 0;
            break;
        }
        if (whole == wanted)
        {
            *identifier = entry.identifier;
            return STATUS_SUCCESS;
        }
        if (whole < wanted && (!found || whole > best))
        {
            found = true;
            best = whole;
            *identifier = entry.identifier;
        }
    }
    return STATUS_SUCCESS;
}

// ---- APM ---------------------------------------------------------------------------

opStatus switch_APM_Feature(tDevice* device, bool enable)
{
    if (!apm_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (enable)
    {
        return ata_Set_Features(device, SF_ENABLE_APM, APM_ENABLE_LEVEL, 0, 0, 0);
    }
    return ata_Set_Features(device, SF_DISABLE_APM, 0, 0, 0, 0) == STATUS_SUCCESS ? STATUS_SUCCESS
                                                                                 : STATUS_NOT_SUPPORTED;
}

opStatus write_APM_Level(tDevice* device, uint8_t level)
{
    if (!apm_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return ata_Set_Features(device, SF_ENABLE_APM, level, 0, 0, 0);
}

opStatus read_APM_Level(tDevice* device, uint8_t* level)
{
    if (!apm_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (level == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint16_t word91 = word(device, 91);
    *level = is_ATA_Identify_Word_Valid(word91) ? static_cast<uint8_t>(word91 & 0xFF) : 0xFF;
    return STATUS_SUCCESS;
}

// ---- Serial ATA link power ----------------------------------------------------------

opStatus read_SATA_DIPM_State(tDevice* device, bool* supported, bool* enabled)
{
    if (!on_Serial_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (supported == nullptr || enabled == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *supported = sata_Word_Bit(device, 78, 0x0008);
    *enabled = sata_Word_Bit(device, 79, 0x0008);
    return STATUS_SUCCESS;
}

opStatus switch_SATA_DIPM(tDevice* device, bool enable)
{
    if (!on_Serial_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const opStatus status =
        ata_Set_Features(device, enable ? SF_ENABLE_SATA_FEATURE : SF_DISABLE_SATA_FEATURE, SATA_FEATURE_DIPM, 0, 0, 0);
    refresh_Identify(device);
    return status;
}

opStatus read_SATA_DAPS_State(tDevice* device, bool* supported, bool* enabled)
{
    if (!on_Serial_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (supported == nullptr || enabled == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *supported = sata_Word_Bit(device, 76, 0x4000);
    *enabled = sata_Word_Bit(device, 79, 0x0080);
    return STATUS_SUCCESS;
}

opStatus switch_SATA_DAPS(tDevice* device, bool enable)
{
    if (!on_Serial_Ata(device) || !sata_Word_Bit(device, 78, 0x0008) || !sata_Word_Bit(device, 79, 0x0008))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const opStatus status =
        ata_Set_Features(device, enable ? SF_ENABLE_SATA_FEATURE : SF_DISABLE_SATA_FEATURE, SATA_FEATURE_DAPS, 0, 0, 0);
    refresh_Identify(device);
    return status;
}

// ---- Power-up in standby ----------------------------------------------------------

opStatus read_PUIS_State(tDevice* device, bool* supported, bool* enabled, bool* spinUpCommandRequired)
{
    if (!is_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (supported == nullptr || enabled == nullptr || spinUpCommandRequired == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *supported = signed_Word_Bit(device, 83, 0x0020);
    *enabled = valid_Word_Bit(device, 86, 0x0020);
    *spinUpCommandRequired = signed_Word_Bit(device, 83, 0x0040) || valid_Word_Bit(device, 86, 0x0040);
    return STATUS_SUCCESS;
}

opStatus switch_PUIS_Feature(tDevice* device, bool enable)
{
    if (!is_Ata(device) || !signed_Word_Bit(device, 83, 0x0020))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return ata_Set_Features(device, enable ? SF_ENABLE_PUIS : SF_DISABLE_PUIS, 0, 0, 0, 0);
}

opStatus spin_Up_From_PUIS(tDevice* device)
{
    if (!is_Ata(device) || !signed_Word_Bit(device, 83, 0x0020) || !signed_Word_Bit(device, 83, 0x0040))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return ata_Set_Features(device, SF_PUIS_SPIN_UP, 0, 0, 0, 0);
}

// ---- SAS partial and slumber -------------------------------------------------------

opStatus get_SAS_Enhanced_Phy_Control_Number_Of_Phys(tDevice* device, uint8_t* phyCount)
{
    if (device == nullptr || phyCount == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    constexpr uint32_t LENGTH = 16;
    tAlignedBuffer data = zeroed(device, LENGTH);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = scsi_Mode_Sense_10(device, PHY_PAGE, LENGTH, ENHANCED_PHY_CONTROL_SUBPAGE, true, false,
                                               PAGE_CONTROL_CURRENT, data.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    size_t pageOffset = 0;
    const opStatus page = check_Phy_Page(data.get(), LENGTH, &pageOffset);
    if (page != STATUS_SUCCESS)
    {
        return page;
    }
    *phyCount = data[pageOffset + 7];
    return STATUS_SUCCESS;
}

opStatus get_SAS_Enhanced_Phy_Control_Partial_Slumber_Settings(tDevice* device, bool allPhys, uint8_t phyNumber,
                                                               sasPhyPartialSlumber* entries, uint32_t length)
{
    if (device == nullptr || entries == nullptr || length == 0 || length % sizeof(sasPhyPartialSlumber) != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer header = zeroed(device, MODE_PARAMETER_HEADER_10_LEN);
    if (!header)
    {
        return STATUS_MEMORY_FAILURE;
    }
    opStatus status = scsi_Mode_Sense_10(device, PHY_PAGE, MODE_PARAMETER_HEADER_10_LEN, ENHANCED_PHY_CONTROL_SUBPAGE,
                                         true, false, PAGE_CONTROL_CURRENT, header.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const uint32_t dataLength = be16(&header[0]) + MODE_PARAMETER_HEADER_10_LEN;
    tAlignedBuffer data = zeroed(device, dataLength);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    status = scsi_Mode_Sense_10(device, PHY_PAGE, static_cast<uint16_t>(dataLength), ENHANCED_PHY_CONTROL_SUBPAGE,
                                true, false, PAGE_CONTROL_CURRENT, data.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    size_t pageOffset = 0;
    status = check_Phy_Page(data.get(), dataLength, &pageOffset);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const uint32_t capacity = length / sizeof(sasPhyPartialSlumber);
    uint32_t filled = 0;
    walk_Phy_Descriptors(data.get(), dataLength, pageOffset, [&](const uint8_t* descriptor) {
        const uint8_t phy = descriptor[1];
        const sasPhyPartialSlumber entry {phy, (descriptor[PHY_SETTINGS_BYTE] & PARTIAL_BIT) != 0,
                                          (descriptor[PHY_SETTINGS_BYTE] & SLUMBER_BIT) != 0};
        if (allPhys)
        {
            if (phy < capacity)
            {
                entries[phy] = entry;
            }
            return ++filled < capacity;
        }
        if (phy == phyNumber)
        {
            entries[0] = entry;
            return false;
        }
        return true;
    });
    return STATUS_SUCCESS;
}

opStatus scsi_Set_Partial_Slumber(tDevice* device, bool enablePartial, bool enableSlumber, bool setPartial,
                                  bool setSlumber, bool allPhys, uint8_t phyNumber)
{
    if (device == nullptr || (!setPartial && !setSlumber))
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t length = 56;
    tAlignedBuffer data = zeroed(device, length);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    opStatus status = scsi_Mode_Sense_10(device, PHY_PAGE, static_cast<uint16_t>(length), ENHANCED_PHY_CONTROL_SUBPAGE,
                                         true, false, PAGE_CONTROL_CURRENT, data.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // The mode data is the mode data length + 2 bytes; only those go back
    // (a longer list would carry bytes that are no page).
    const uint32_t full = be16(&data[0]) + 2U;
    if (full > length)
    {
        length = std::min<uint32_t>(full, UINT16_MAX);
        data = zeroed(device, length);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        status = scsi_Mode_Sense_10(device, PHY_PAGE, static_cast<uint16_t>(length), ENHANCED_PHY_CONTROL_SUBPAGE,
                                    true, false, PAGE_CONTROL_CURRENT, data.get());
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    size_t pageOffset = 0;
    status = check_Phy_Page(data.get(), length, &pageOffset);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    walk_Phy_Descriptors(data.get(), length, pageOffset, [&](uint8_t* descriptor) {
        if (allPhys || descriptor[1] == phyNumber)
        {
            uint8_t& settings = descriptor[PHY_SETTINGS_BYTE];
            if (setPartial)
            {
                settings = static_cast<uint8_t>(enablePartial ? settings | PARTIAL_BIT : settings & ~PARTIAL_BIT);
            }
            if (setSlumber)
            {
                settings = static_cast<uint8_t>(enableSlumber ? settings | SLUMBER_BIT : settings & ~SLUMBER_BIT);
            }
        }
        return true;
    });
    return send_Mode_Data(device, data.get(), std::min(length, full), pageOffset) == STATUS_SUCCESS
               ? STATUS_SUCCESS
               : STATUS_FAILURE;
}

void print_SAS_Partial_Slumber_Settings(const sasPhyPartialSlumber* entries, uint32_t length, bool showPartial,
                                        bool showSlumber)
{
    if (entries == nullptr || length == 0 || length % sizeof(sasPhyPartialSlumber) != 0 ||
        (!showPartial && !showSlumber))
    {
        return;
    }
    printf("Phy#");
    if (showPartial)
    {
        printf("\tPartial ");
    }
    if (showSlumber)
    {
        printf("\tSlumber");
    }
    printf("\n");
    for (uint32_t index = 0; index < length / sizeof(sasPhyPartialSlumber); ++index)
    {
        printf(" %2u ", entries[index].phyIdentifier);
        if (showPartial)
        {
            printf("%s", entries[index].partialEnabled ? "\tEnabled " : "\tDisabled");
        }
        if (showSlumber)
        {
            printf("%s", entries[index].slumberEnabled ? "\tEnabled " : "\tDisabled");
        }
        printf("\n");
    }
    printf("\n");
}
