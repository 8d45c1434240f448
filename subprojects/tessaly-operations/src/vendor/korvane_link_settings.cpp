// The maker's link rate, SSC, low-current spin-up and SAS vendor mode settings.
#include "korvane_link_settings.h"

#include "ata_identify_view.h"
#include "ata_log_sct.h"
#include "ata_power_cmds.h"
#include "ata_sct_codes.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "korvane_vendor_codes.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "byte_order.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
constexpr uint16_t SCT_OPTION_KEEP_ACROSS_POWER_CYCLES = 0x0001;

constexpr uint32_t PHY_PAGE_FIRST_READ = 112;
constexpr uint8_t SAS_PROTOCOL = 6;
constexpr size_t PHY_PAGE_HEADER_LENGTH = 8;   // page header, protocol and phy count
constexpr size_t PHY_DESCRIPTOR_LENGTH = 48;
constexpr size_t LINK_RATE_BYTE = 33;   // inside a phy descriptor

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

opStatus set_Sct_Feature(tDevice* device, uint16_t feature, uint16_t state)
{
    uint16_t value = state;
    uint16_t options = SCT_OPTION_KEEP_ACROSS_POWER_CYCLES;
    return send_ATA_SCT_Feature_Control(device, SCT_FEATURE_FUNCTION_SET_STATE, feature, &value, &options);
}

bool sas_Vendor_Modes_Drive(const tDevice* device)
{
    const eKorvaneFamily family = get_Korvane_Family(device);
    return device->drive_info.driveType == SCSI_DRIVE && (family == KORVANE || family == KORVANE_OEM_SSD) &&
           device->drive_info.mediaType != MEDIA_SSD;
}

// Vendor page 00h as it came back: MODE SENSE(10) with 20 bytes, else (6)
// with 16. A reply that is not page 00h, or ends before the page's byte 4,
// counts as no reply.
struct tVendorPage
{
    bool tenByte = false;
    size_t modeByte = 0;   // where the page's byte 4 lies in the buffer
    bool whole = false;    // every byte of the page came back
    uint32_t length = 0;   // header, block descriptors and page, as far as returned
};

std::optional<tVendorPage> read_Vendor_Page(tDevice* device, uint8_t pageControl, uint8_t* buffer)
{
    constexpr size_t MODE_BYTE = 4;
    for (const bool tenByte : {true, false})
    {
        std::memset(buffer, 0, VENDOR_PAGE_10);
        const uint32_t length = tenByte ? VENDOR_PAGE_10 : VENDOR_PAGE_6;
        const opStatus read =
            tenByte ? scsi_Mode_Sense_10(device, KORVANE_MODE_PAGE_VENDOR, static_cast<uint16_t>(length), 0, true, false,
                                         pageControl, buffer)
                    : scsi_Mode_Sense_6(device, KORVANE_MODE_PAGE_VENDOR, static_cast<uint8_t>(length), 0, true,
                                        pageControl, buffer);
        scsiModePageView view{};
        if (read == STATUS_SUCCESS &&
            scsi_Mode_Page_View(scsi_Returned_Data(device, buffer, length), !tenByte, KORVANE_MODE_PAGE_VENDOR, 0,
                                &view) == STATUS_SUCCESS &&
            scsi_Field_Returned(view.page, MODE_BYTE, 1))
        {
            return tVendorPage{tenByte, view.offset + MODE_BYTE, view.whole,
                               static_cast<uint32_t>(view.offset + view.page.size())};
        }
    }
    return std::nullopt;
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
    put_Word(0, KORVANE_SCT_ACTION_LINK_SETTINGS);
    put_Word(1, KORVANE_SCT_LINK_PHY_SPEED);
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
    // The phy control and discover page (19h/01h) is read, and sent back,
    // only as the drive returned it: whole, and the page asked for. A page
    // longer than the first read is read again at its full length.
    uint32_t length = PHY_PAGE_FIRST_READ;
    tAlignedBuffer data;
    scsiModePageView view{};
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        data = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, static_cast<uint16_t>(length),
                               SCSI_MODE_SUBPAGE_PHY_CONTROL_AND_DISCOVER, true, false, MPC_CURRENT_VALUES,
                               data.get()) != STATUS_SUCCESS ||
            scsi_Mode_Page_View(scsi_Returned_Data(device, data.get(), length), false,
                                SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, SCSI_MODE_SUBPAGE_PHY_CONTROL_AND_DISCOVER,
                                &view) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        const uint64_t full = view.offset + 4 + get_Be(view.page, 2, 2);
        if (view.whole || attempt == 1 || full <= length || full > UINT16_MAX)
        {
            break;
        }
        length = static_cast<uint32_t>(full);
    }
    if (!view.whole || !scsi_Field_Returned(view.page, 0, PHY_PAGE_HEADER_LENGTH))
    {
        return STATUS_FAILURE;
    }
    if ((view.page[5] & 0x0F) != SAS_PROTOCOL)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint8_t count = view.page[7];
    uint8_t* const page = data.get() + view.offset;
    for (uint8_t index = 0; index < count; ++index)
    {
        const size_t at = PHY_PAGE_HEADER_LENGTH + PHY_DESCRIPTOR_LENGTH * index;
        if (!scsi_Field_Returned(view.page, at, PHY_DESCRIPTOR_LENGTH))
        {
            break;
        }
        uint8_t* descriptor = page + at;
        if (!allPhys && descriptor[1] != phyIdentifier)
        {
            continue;
        }
        uint8_t& rate = descriptor[LINK_RATE_BYTE];
        const uint8_t programmed = speed == SAS_PHY_SPEED_HARDWARE_MAXIMUM ? rate & 0x0F : 0x07 + speed;
        rate = static_cast<uint8_t>(programmed << 4 | (rate & 0x0F));
    }
    // Only the mode data the drive returned goes back.
    const auto modeData = static_cast<uint32_t>(view.offset + view.page.size());
    data[0] = 0;
    data[1] = 0;
    page[0] = static_cast<uint8_t>(page[0] & 0x7F);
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
    return set_Sct_Feature(device, KORVANE_SCT_FEATURE_LOW_CURRENT_SPINUP, state) == STATUS_SUCCESS ? STATUS_SUCCESS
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
        return ata_Set_Features(device, KORVANE_SF_LOW_CURRENT_SPINUP, 0, state == 1 ? 1 : 0,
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
    return set_Sct_Feature(device, KORVANE_SCT_FEATURE_SPREAD_SPECTRUM_CLOCKING, state) == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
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
    return send_ATA_SCT_Feature_Control(device, SCT_FEATURE_FUNCTION_RETURN_STATE, KORVANE_SCT_FEATURE_SPREAD_SPECTRUM_CLOCKING, state, &options) ==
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
    const std::optional<tVendorPage> page = read_Vendor_Page(device, MPC_CURRENT_VALUES, buffer.get());
    if (!page)
    {
        return STATUS_FAILURE;
    }
    const uint8_t value = buffer[page->modeByte];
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
    if (useDefaults)
    {
        const std::optional<tVendorPage> defaults = read_Vendor_Page(device, MPC_DEFAULT_VALUES, buffer.get());
        if (!defaults)
        {
            return STATUS_FAILURE;
        }
        const uint8_t value = buffer[defaults->modeByte];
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
    // The page sent back is the current page as the drive returned it, whole.
    const std::optional<tVendorPage> page = read_Vendor_Page(device, MPC_CURRENT_VALUES, buffer.get());
    if (!page || !page->whole)
    {
        return STATUS_FAILURE;
    }
    static constexpr uint8_t MODE_BITS[] = {0x0F, 0x0E, 0x0C, 0x08};
    const uint8_t old = buffer[page->modeByte];
    buffer[page->modeByte] = static_cast<uint8_t>((old & 0x70) | (enable ? 0 : 0x80) | MODE_BITS[mode & 0x03]);
    // Mode data length: reserved in MODE SELECT.
    buffer[0] = 0;
    if (page->tenByte)
    {
        buffer[1] = 0;
        return scsi_Mode_Select_10(device, static_cast<uint16_t>(page->length), false, save, false, buffer.get(),
                                   page->length);
    }
    return scsi_Mode_Select_6(device, static_cast<uint8_t>(page->length), false, save, false, buffer.get(),
                              page->length);
}
