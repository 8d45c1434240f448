// Kelmstead, the maker's lowest-power setting: two IDENTIFY bits and a vendor
// SET FEATURES subcommand on ATA drives; the power consumption mode page
// (1Ah/01h) on SCSI drives, in one of two forms the changeable values tell
// apart.
#include "korvane_operations.h"

#include "ata_identify_view.h"
#include "ata_power_cmds.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "logs_operations.h"
#include "scsi_cmds.h"

namespace
{
constexpr uint8_t POWER_CONSUMPTION_PAGE = 0x1A;
constexpr uint8_t POWER_CONSUMPTION_SUBPAGE = 0x01;
constexpr uint16_t PAGE_BUFFER = 24;
constexpr size_t HEADER = 8;
constexpr size_t LEVEL_BYTE = 14;        // page byte 6
constexpr size_t IDENTIFIER_BYTE = 15;   // page byte 7
constexpr uint8_t SF_KELMSTEAD = 0x5C;

bool korvane(const tDevice* device)
{
    return get_Korvane_Family(device) == KORVANE;
}

enum class eForm
{
    Identifier,   // on: active level 0 with identifier 1
    Level,        // on: active level 3, off: active level 1
    Other,
};

// MODE SENSE(10) of the page with DBD. A reply whose block descriptors move
// the page's fields past the buffer is refused rather than read.
opStatus read_Page(tDevice* device, uint8_t pageControl, uint8_t* buffer)
{
    const opStatus status = scsi_Mode_Sense_10(device, POWER_CONSUMPTION_PAGE, PAGE_BUFFER, POWER_CONSUMPTION_SUBPAGE,
                                               true, false, pageControl, buffer);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const size_t descriptors = static_cast<size_t>(buffer[6]) << 8 | buffer[7];
    return descriptors == 0 ? STATUS_SUCCESS : STATUS_FAILURE;
}

eForm form_Of(const uint8_t* changeable)
{
    if (changeable[IDENTIFIER_BYTE] == 0xFF && (changeable[LEVEL_BYTE] & 0x07) == 0)
    {
        return eForm::Identifier;
    }
    if ((changeable[LEVEL_BYTE] & 0x03) == 0x03 && changeable[IDENTIFIER_BYTE] == 0)
    {
        return eForm::Level;
    }
    return eForm::Other;
}

opStatus ata_Kelmstead_Set(tDevice* device, uint8_t setting)
{
    return ata_Set_Features(device, SF_KELMSTEAD, 0, setting, 0, 0);
}
} // namespace

opStatus korvane_Get_Kelmstead(tDevice* device, bool* supported, bool* enabled)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    bool ignoredSupported = false;
    bool ignoredEnabled = false;
    bool& isSupported = supported != nullptr ? *supported : ignoredSupported;
    bool& isEnabled = enabled != nullptr ? *enabled : ignoredEnabled;
    if (!korvane(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        const uint16_t word149 = get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, 149);
        const bool valid = is_ATA_Identify_Word_Valid(word149);
        isSupported = valid && (word149 & 0x0500) != 0;
        isEnabled = valid && (word149 & 0x0A00) != 0;
        return STATUS_SUCCESS;
    }
    if (device->drive_info.driveType != SCSI_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t vpdSize = 0;
    if (get_SCSI_VPD_Page_Size(device, 0x8D, &vpdSize) == STATUS_SUCCESS)
    {
        isSupported = false;
        return STATUS_SUCCESS;
    }
    tAlignedBuffer changeable = make_Zeroed_Aligned_Buffer(PAGE_BUFFER, device->os_info.minimumAlignment);
    tAlignedBuffer current = make_Zeroed_Aligned_Buffer(PAGE_BUFFER, device->os_info.minimumAlignment);
    if (!changeable || !current)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (read_Page(device, 1, changeable.get()) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const eForm form = form_Of(changeable.get());
    if (form == eForm::Other)
    {
        return STATUS_SUCCESS;
    }
    isSupported = true;
    if (read_Page(device, 0, current.get()) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;   // supported, but whether it is on is unknown
    }
    const uint8_t level = current[LEVEL_BYTE] & 0x07;
    const uint8_t identifier = current[IDENTIFIER_BYTE];
    if (form == eForm::Identifier)
    {
        isEnabled = level == 0 && identifier == 1;
    }
    else if (identifier == 0 && (level == 3 || level == 1))
    {
        isEnabled = level == 3;
    }
    return STATUS_SUCCESS;
}

opStatus korvane_Set_Kelmstead(tDevice* device, int setting)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (setting != KELMSTEAD_ENABLE && setting != KELMSTEAD_DISABLE && setting != KELMSTEAD_LIMITED)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // A vendor setting goes only to the maker's drives.
    if (!korvane(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return ata_Kelmstead_Set(device, static_cast<uint8_t>(setting));
    }
    if (device->drive_info.driveType != SCSI_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The mode page has an on and an off state only.
    if (setting == KELMSTEAD_LIMITED)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer changeable = make_Zeroed_Aligned_Buffer(PAGE_BUFFER, device->os_info.minimumAlignment);
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(PAGE_BUFFER, device->os_info.minimumAlignment);
    if (!changeable || !page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const bool identifierForm =
        read_Page(device, 1, changeable.get()) == STATUS_SUCCESS && form_Of(changeable.get()) == eForm::Identifier;
    if (read_Page(device, 0, page.get()) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    page[0] = 0;   // mode data length: reserved in MODE SELECT
    page[1] = 0;
    page[HEADER] &= 0x7F;   // PS
    page[LEVEL_BYTE] &= static_cast<uint8_t>(~0x03);
    if (identifierForm)
    {
        page[IDENTIFIER_BYTE] = setting == KELMSTEAD_ENABLE ? 1 : 0;
    }
    else
    {
        page[LEVEL_BYTE] = setting == KELMSTEAD_ENABLE ? 3 : 1;
    }
    return scsi_Mode_Select_10(device, PAGE_BUFFER, true, true, false, page.get(), PAGE_BUFFER);
}
