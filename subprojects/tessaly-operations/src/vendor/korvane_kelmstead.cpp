// Kelmstead, the maker's lowest-power setting: two IDENTIFY bits and a vendor
// SET FEATURES subcommand on ATA drives; the power consumption mode page
// (1Ah/01h) on SCSI drives, in one of two forms the changeable values tell
// apart.
#include "korvane_operations.h"

#include "ata_identify_view.h"
#include "ata_power_cmds.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "korvane_vendor_codes.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

namespace
{
constexpr uint16_t PAGE_BUFFER_LENGTH = 24;
constexpr size_t HEADER = 8;
constexpr size_t LEVEL_BYTE = 14;        // page byte 6
constexpr size_t IDENTIFIER_BYTE = 15;   // page byte 7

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

// What a MODE SENSE(10) of the page brought back.
struct tPageRead
{
    opStatus command;   // the MODE SENSE's own status
    bool fields;        // the page asked for, at the header's end, its active level and identifier returned
    bool whole;         // and every byte of its length returned
    size_t length;      // header and page, as far as returned
};

// MODE SENSE(10) of the page with DBD. The page is read only where the drive
// returned it, and only when it starts right after the header: a reply with
// block descriptors would move the fields away from the offsets a MODE SELECT
// of the buffer sends them at.
tPageRead read_Page(tDevice* device, uint8_t pageControl, uint8_t* buffer)
{
    tPageRead read{scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_POWER_CONDITION, PAGE_BUFFER_LENGTH,
                                      SCSI_MODE_SUBPAGE_POWER_CONSUMPTION, true, false, pageControl, buffer),
                   false, false, 0};
    if (read.command != STATUS_SUCCESS)
    {
        return read;
    }
    scsiModePageView view{};
    if (scsi_Mode_Page_View(scsi_Returned_Data(device, buffer, PAGE_BUFFER_LENGTH), false,
                            SCSI_MODE_PAGE_POWER_CONDITION, SCSI_MODE_SUBPAGE_POWER_CONSUMPTION, &view) != STATUS_SUCCESS ||
        view.offset != HEADER)
    {
        return read;
    }
    read.fields = scsi_Field_Returned(view.page, LEVEL_BYTE - HEADER, 1) &&
                  scsi_Field_Returned(view.page, IDENTIFIER_BYTE - HEADER, 1);
    read.whole = read.fields && view.whole;
    read.length = HEADER + view.page.size();
    return read;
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
    return ata_Set_Features(device, KORVANE_SF_KELMSTEAD, 0, setting, 0, 0);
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
    if (get_SCSI_VPD_Page_Size(device, VPD_PAGE_POWER_CONSUMPTION, &vpdSize) == STATUS_SUCCESS)
    {
        isSupported = false;
        return STATUS_SUCCESS;
    }
    tAlignedBuffer changeable = make_Zeroed_Aligned_Buffer(PAGE_BUFFER_LENGTH, device->os_info.minimumAlignment);
    tAlignedBuffer current = make_Zeroed_Aligned_Buffer(PAGE_BUFFER_LENGTH, device->os_info.minimumAlignment);
    if (!changeable || !current)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const tPageRead changeableRead = read_Page(device, 1, changeable.get());
    if (changeableRead.command != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (!changeableRead.fields)
    {
        return STATUS_FAILURE;   // the drive answered, but not with the fields that tell the form
    }
    const eForm form = form_Of(changeable.get());
    isSupported = form != eForm::Other;
    if (form == eForm::Other)
    {
        return STATUS_SUCCESS;
    }
    if (!read_Page(device, 0, current.get()).fields)
    {
        return STATUS_FAILURE;   // supported, but whether it is on is unknown
    }
    const uint8_t level = current[LEVEL_BYTE] & 0x07;
    const uint8_t identifier = current[IDENTIFIER_BYTE];
    if (form == eForm::Identifier)
    {
        isEnabled = level == 0 && identifier == 1;
        return STATUS_SUCCESS;
    }
    if (identifier != 0 || (level != 3 && level != 1))
    {
        return STATUS_FAILURE;   // neither the on nor the off state: whether it is on is unknown
    }
    isEnabled = level == 3;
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
    tAlignedBuffer changeable = make_Zeroed_Aligned_Buffer(PAGE_BUFFER_LENGTH, device->os_info.minimumAlignment);
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(PAGE_BUFFER_LENGTH, device->os_info.minimumAlignment);
    if (!changeable || !page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // A changeable-values read the drive refuses leaves the level form; one
    // it answers must bring the fields that tell the form back.
    const tPageRead changeableRead = read_Page(device, 1, changeable.get());
    if (changeableRead.command == STATUS_SUCCESS && !changeableRead.fields)
    {
        return STATUS_FAILURE;
    }
    const bool identifierForm =
        changeableRead.command == STATUS_SUCCESS && form_Of(changeable.get()) == eForm::Identifier;
    // The page sent back is the current page, returned whole: nothing in the
    // MODE SELECT comes from a byte the drive did not send.
    const tPageRead current = read_Page(device, 0, page.get());
    if (current.command != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (!current.whole)
    {
        return STATUS_FAILURE;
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
    const auto length = static_cast<uint16_t>(current.length);
    return scsi_Mode_Select_10(device, length, true, true, false, page.get(), length);
}
