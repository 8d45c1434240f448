// The maker's link rate, SSC, low-current spin-up and SAS vendor mode settings.
#include "korvane_link_settings.h"

#include "ata_identify_view.h"
#include "ata_log_sct.h"
#include "ata_power_cmds.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint16_t SCT_VENDOR_ACTION = 0x0007;
constexpr uint16_t SCT_PHY_SPEED_FUNCTION = 0x0003;
constexpr uint16_t SCT_FEATURE_SET_STATE = 0x0001;
constexpr uint16_t SCT_FEATURE_RETURN_STATE = 0x0002;
constexpr uint16_t SCT_OPTION_KEEP_ACROSS_POWER_CYCLES = 0x0001;
constexpr uint16_t SCT_FEATURE_LOW_CURRENT_SPINUP = 0xD001;
constexpr uint16_t SCT_FEATURE_SSC = 0xD002;
constexpr uint8_t SF_LOW_CURRENT_SPINUP = 0x5B;

constexpr uint8_t PAGE_CONTROL_CURRENT = 0;
constexpr uint8_t PAGE_CONTROL_DEFAULT = 2;
constexpr uint8_t PHY_PAGE = 0x19;
constexpr uint8_t PHY_CONTROL_AND_DISCOVER_SUBPAGE = 0x01;
constexpr uint32_t PHY_PAGE_FIRST_READ = 112;
constexpr uint8_t SAS_PROTOCOL = 6;
constexpr size_t PHY_DESCRIPTOR_LENGTH = 48;
constexpr size_t LINK_RATE_BYTE = 33;   // inside a phy descriptor

constexpr uint8_t VENDOR_PAGE = 0x00;
constexpr uint32_t VENDOR_PAGE_10 = 20;
constexpr uint32_t VENDOR_PAGE_6 = 16;

bool maker_Ata(const tDevice* device)
{
    return device->drive_info.driveType == ATA_DRIVE && get_Korvane_Family(device) == KORVANE;
}

uint16_t word(const tDevice* device, size_t index)
{
    return get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, index);
}

bool word206_Bit(const tDevice* device, uint16_t bit)
{
    const uint16_t value = word(device, 206);
    return is_ATA_Identify_Word_Valid(value) && (value & bit) != 0;
}

bool sct_Feature_Control(const tDevice* device)
{
    return word206_Bit(device, 0x0010);
}

uint16_t be16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

opStatus set_Sct_Feature(tDevice* device, uint16_t feature, uint16_t state)
{
    uint16_t value = state;
    uint16_t options = SCT_OPTION_KEEP_ACROSS_POWER_CYCLES;
    return send_ATA_SCT_Feature_Control(device, SCT_FEATURE_SET_STATE, feature, &value, &options);
}

bool sas_Vendor_Modes_Drive(const tDevice* device)
{
    const eKorvaneFamily family = get_Korvane_Family(device);
    return device->drive_info.driveType == SCSI_DRIVE && (family == KORVANE || family == KORVANE_OEM_SSD) &&
           device->drive_info.mediaType != MEDIA_SSD;
}

// Vendor page 00h, MODE SENSE(10) with 20 bytes, else (6) with 16. The
// page's byte 4 is at *modeByte.
opStatus read_Vendor_Page(tDevice* device, uint8_t pageControl, uint8_t* buffer, bool* tenByte, size_t* modeByte)
{
    std::memset(buffer, 0, VENDOR_PAGE_10);
    if (scsi_Mode_Sense_10(device, VENDOR_PAGE, VENDOR_PAGE_10, 0, true, false, pageControl, buffer) ==
        STATUS_SUCCESS)
    {
        *tenByte = true;
        *modeByte = MODE_PARAMETER_HEADER_10_LEN + 4;
        return STATUS_SUCCESS;
    }
    std::memset(buffer, 0, VENDOR_PAGE_10);
    if (scsi_Mode_Sense_6(device, VENDOR_PAGE, VENDOR_PAGE_6, 0, true, pageControl, buffer) == STATUS_SUCCESS)
    {
        *tenByte = false;
        *modeByte = MODE_PARAMETER_HEADER_6_LEN + 4;
        return STATUS_SUCCESS;
    }
    return STATUS_FAILURE;
}
} // namespace

// ---- Link rate -------------------------------------------------------------------

opStatus change_Phy_Link_Rate(tDevice* device, uint8_t speed, bool allPhys, uint8_t phyIdentifier)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        if (get_Korvane_Family(device) != KORVANE)
        {
            if (device->verbosityLevel > 0)
            {
                printf("Setting the PHY speed of a device is only available on Korvane Drives.\n");
            }
            return STATUS_NOT_SUPPORTED;
        }
        if (!word206_Bit(device, 0x0080) || device->drive_info.mediaType == MEDIA_SSD)
        {
            return STATUS_NOT_SUPPORTED;
        }
        if (speed > 3)
        {
            if (device->verbosityLevel > 0)
            {
                printf("Invalid PHY generation speed input. Please use 0 - 3.\n");
            }
            return STATUS_BAD_PARAMETER;
        }
        return korvane_ata_SCT_SATA_phy_speed(device, speed);
    case SCSI_DRIVE:
        return scsi_Set_Phy_Speed(device, speed, allPhys, phyIdentifier);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

opStatus korvane_ata_SCT_SATA_phy_speed(tDevice* device, uint8_t generation)
{
    if (device == nullptr || generation > 3)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer block = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (!block)
    {
        perror("Calloc Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    auto put_Word = [&](size_t index, uint16_t value) {
        block[index * 2] = static_cast<uint8_t>(value & 0xFF);
        block[index * 2 + 1] = static_cast<uint8_t>(value >> 8);
    };
    put_Word(0, SCT_VENDOR_ACTION);
    put_Word(1, SCT_PHY_SPEED_FUNCTION);
    put_Word(4, 0x0001);
    put_Word(14, generation);
    return send_ATA_SCT_Command(device, block.get(), 512, false);
}

opStatus scsi_Set_Phy_Speed(tDevice* device, uint8_t speed, bool allPhys, uint8_t phyIdentifier)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (speed > SAS_PHY_SPEED_22_5_GBPS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t length = PHY_PAGE_FIRST_READ;
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    auto read = [&]() {
        return scsi_Mode_Sense_10(device, PHY_PAGE, static_cast<uint16_t>(length), PHY_CONTROL_AND_DISCOVER_SUBPAGE,
                                  true, false, PAGE_CONTROL_CURRENT, data.get());
    };
    if (read() != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    size_t page = MODE_PARAMETER_HEADER_10_LEN + be16(&data[6]);
    auto page_Ok = [&]() {
        return page + 8 <= length && (data[page] & 0x3F) == PHY_PAGE && (data[page] & 0x40) != 0 &&
               data[page + 1] == PHY_CONTROL_AND_DISCOVER_SUBPAGE;
    };
    if (!page_Ok())
    {
        return STATUS_FAILURE;
    }
    const uint32_t full = static_cast<uint32_t>(page + be16(&data[page + 2]) + 4);
    if (full > PHY_PAGE_FIRST_READ - MODE_PARAMETER_HEADER_10_LEN)
    {
        length = std::min<uint32_t>(full, UINT16_MAX);
        data = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (read() != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        page = MODE_PARAMETER_HEADER_10_LEN + be16(&data[6]);
        if (!page_Ok())
        {
            return STATUS_FAILURE;
        }
    }
    if ((data[page + 5] & 0x0F) != SAS_PROTOCOL)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint8_t count = data[page + 7];
    for (uint8_t index = 0; index < count; ++index)
    {
        const size_t at = page + 8 + PHY_DESCRIPTOR_LENGTH * index;
        if (at + PHY_DESCRIPTOR_LENGTH > length)
        {
            break;
        }
        uint8_t* descriptor = &data[at];
        if (!allPhys && descriptor[1] != phyIdentifier)
        {
            continue;
        }
        uint8_t& rate = descriptor[LINK_RATE_BYTE];
        const uint8_t programmed = speed == SAS_PHY_SPEED_HARDWARE_MAXIMUM ? rate & 0x0F : 0x07 + speed;
        rate = static_cast<uint8_t>(programmed << 4 | (rate & 0x0F));
    }
    // Only the mode data the drive returned goes back (mode data length + 2).
    const uint32_t modeData = std::min<uint32_t>(length, be16(&data[0]) + 2U);
    data[0] = 0;
    data[1] = 0;
    data[page] = static_cast<uint8_t>(data[page] & 0x7F);
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(modeData), true, true, false, data.get(), modeData) ==
                   STATUS_SUCCESS
               ? STATUS_SUCCESS
               : STATUS_FAILURE;
}

// ---- Low-current spin-up --------------------------------------------------------------

opStatus write_Low_Current_Spinup_SCT(tDevice* device, uint16_t state)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!sct_Feature_Control(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return set_Sct_Feature(device, SCT_FEATURE_LOW_CURRENT_SPINUP, state) == STATUS_SUCCESS ? STATUS_SUCCESS
                                                                                             : STATUS_NOT_SUPPORTED;
}

opStatus write_Low_Current_Spinup_State(tDevice* device, bool useSCT, uint16_t state)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!maker_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (state == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (useSCT && sct_Feature_Control(device))
    {
        return write_Low_Current_Spinup_SCT(device, state);
    }
    if (!useSCT && (state == 1 || state == 2))
    {
        const tProductValue<uint16_t> vendor = maker_Product_Values().lowCurrentSpinupLbaValue;
        if (vendor.placeholder)
        {
            return STATUS_NOT_SUPPORTED;   // the maker's value is not in this build
        }
        const uint16_t vendorValue = vendor.value;
        return ata_Set_Features(device, SF_LOW_CURRENT_SPINUP, 0, state == 1 ? 1 : 0,
                                static_cast<uint8_t>(vendorValue & 0xFF), static_cast<uint16_t>(vendorValue >> 8)) ==
                       STATUS_SUCCESS
                   ? STATUS_SUCCESS
                   : STATUS_NOT_SUPPORTED;
    }
    return STATUS_NOT_SUPPORTED;
}

// ---- SSC -----------------------------------------------------------------------------

opStatus write_SSC_State(tDevice* device, uint16_t state)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (get_Korvane_Family(device) != KORVANE)
    {
        if (device->verbosityLevel > 0)
        {
            printf("Setting the SSC feature of a device is only available on Korvane Drives.\n");
        }
        return STATUS_NOT_SUPPORTED;
    }
    if (!sct_Feature_Control(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return set_Sct_Feature(device, SCT_FEATURE_SSC, state) == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
}

opStatus read_SSC_State(tDevice* device, uint16_t* state)
{
    if (device == nullptr || state == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (get_Korvane_Family(device) != KORVANE)
    {
        if (device->verbosityLevel > 0)
        {
            printf("Getting the SSC feature of a device is only available on Korvane Drives.\n");
        }
        return STATUS_NOT_SUPPORTED;
    }
    if (!sct_Feature_Control(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint16_t options = 0;
    return send_ATA_SCT_Feature_Control(device, SCT_FEATURE_RETURN_STATE, SCT_FEATURE_SSC, state, &options) ==
                   STATUS_SUCCESS
               ? STATUS_SUCCESS
               : STATUS_FAILURE;
}

// ---- SAS vendor modes ----------------------------------------------------------------

opStatus get_Korvane_SAS_Vendor_Modes(tDevice* device, vendorModeSettings* settings)
{
    if (device == nullptr || !sas_Vendor_Modes_Drive(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (settings == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(VENDOR_PAGE_10, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    bool tenByte = false;
    size_t modeByte = 0;
    if (read_Vendor_Page(device, PAGE_CONTROL_CURRENT, buffer.get(), &tenByte, &modeByte) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    const uint8_t value = buffer[modeByte];
    *settings = {true, (value & 0x80) != 0, (value & 0x01) != 0, (value & 0x02) != 0, (value & 0x04) != 0,
                 (value & 0x08) != 0};
    return STATUS_SUCCESS;
}

opStatus set_Korvane_SAS_Vendor_Modes(tDevice* device, bool enable, uint8_t mode, bool useDefaults, bool save)
{
    if (device == nullptr || !sas_Vendor_Modes_Drive(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (!useDefaults && mode > 3)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(VENDOR_PAGE_10, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    bool tenByte = false;
    size_t modeByte = 0;
    if (useDefaults)
    {
        if (read_Vendor_Page(device, PAGE_CONTROL_DEFAULT, buffer.get(), &tenByte, &modeByte) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        const uint8_t value = buffer[modeByte];
        enable = (value & 0x80) == 0;
        for (uint8_t bit = 0; bit < 4; ++bit)
        {
            if (value & (1U << bit))
            {
                mode = bit;
                break;
            }
        }
    }
    if (read_Vendor_Page(device, PAGE_CONTROL_CURRENT, buffer.get(), &tenByte, &modeByte) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    static constexpr uint8_t MODE_BITS[] = {0x0F, 0x0E, 0x0C, 0x08};
    const uint8_t old = buffer[modeByte];
    buffer[modeByte] = static_cast<uint8_t>((old & 0x70) | (enable ? 0 : 0x80) | MODE_BITS[mode & 0x03]);
    if (tenByte)
    {
        return scsi_Mode_Select_10(device, VENDOR_PAGE_10, false, save, false, buffer.get(), VENDOR_PAGE_10);
    }
    return scsi_Mode_Select_6(device, VENDOR_PAGE_6, false, save, false, buffer.get(), VENDOR_PAGE_6);
}
