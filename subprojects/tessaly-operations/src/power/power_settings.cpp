// Power consumption, APM, Serial ATA link power, power-up in standby and the
// partial and slumber settings of SAS phys.
#include "power_settings.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "mode_pages.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Power consumption VPD page and mode page.
constexpr uint16_t POWER_CONSUMPTION_BUFFER = 24;
// Both offsets count from byte 0 of the page, its page code, so a page has to hold at least 8
// bytes before both can be read.
constexpr size_t ACTIVE_LEVEL_BYTE = 6;   // in the power consumption page
constexpr size_t IDENTIFIER_BYTE = 7;

// The APM level SET FEATURES sets when APM is enabled without one.
constexpr uint8_t APM_ENABLE_LEVEL = 0x7F;

// Enhanced Phy Control page.
constexpr uint8_t SAS_PROTOCOL = 6;
// The first offset counts from the start of the page and the second from the start of one
// descriptor, so a descriptor has to be at least 20 bytes long to carry its settings byte.
constexpr size_t PHY_DESCRIPTORS_OFFSET = 8;   // inside the page
constexpr size_t PHY_SETTINGS_BYTE = 19;       // inside a descriptor
constexpr uint8_t PARTIAL_BIT = 0x02;
constexpr uint8_t SLUMBER_BIT = 0x04;

// The index is the unit code from a descriptor. The two tables must keep the same order, largest
// unit first, since the printing code steps down one index for each division by 1000. Codes past
// microwatts have no entry, so a lookup needs a range check first.
const char* const UNIT_NAMES[] = {"Gigawatts", "Megawatts", "Kilowatts", "Watts", "Milliwatts", "Microwatts"};
const double UNIT_TO_WATTS[] = {1e9, 1e6, 1e3, 1.0, 1e-3, 1e-6};

uint16_t word(const tDevice* device, size_t index)
{
    return identify_View(device).word(index);
}

// For words that carry their own validity mark in bits 14 and 15, such as word 83. A word that
// fails the check counts as bit clear, so false means either "not set" or "not reported".
bool signed_Word_Bit(const tDevice* device, size_t index, uint16_t bit)
{
    const uint16_t value = word(device, index);
    return is_ATA_Identify_Word_Valid_With_Bits_14_And_15(value) && (value & bit) != 0;
}

// For words such as 86, where bits 14 and 15 are not a validity mark and the check of
// signed_Word_Bit would not apply.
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

// A null device gives false here. The APM and power-up in standby functions rely on this and
// answer a null device with STATUS_NOT_SUPPORTED, while the SCSI functions test for null first and
// answer STATUS_BAD_PARAMETER.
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

// ATAPI devices count too, since link power belongs to the Serial ATA interface and not to the ATA
// command set. Devices on a parallel transport are ruled out, as they have no such link.
bool on_Serial_Ata(const tDevice* device)
{
    return device != nullptr &&
           (device->drive_info.driveType == ATA_DRIVE || device->drive_info.driveType == ATAPI_DRIVE) &&
           !device->drive_info.ata_Options.isParallelTransport;
}

// The result can be empty when the allocation fails, so callers test it before they hand it to a
// command.
tAlignedBuffer zeroed(const tDevice* device, size_t length)
{
    return make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
}

// The power consumption page (1Ah/01h) with its active level and identifier;
// FAILURE when the drive answered without them, or with another page.
opStatus read_Power_Consumption_Page(tDevice* device, uint8_t pageControl, tModePageReply* reply)
{
    const opStatus status = read_Mode_Page_Reply(device, false, SCSI_MODE_PAGE_POWER_CONDITION,
                                                 SCSI_MODE_SUBPAGE_POWER_CONSUMPTION, pageControl,
                                                 POWER_CONSUMPTION_BUFFER, true, reply);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // Success promises that bytes 6 and 7 came back, which is why the callers index the page with
    // these two offsets without a check of their own.
    return reply->has(ACTIVE_LEVEL_BYTE) && reply->has(IDENTIFIER_BYTE) ? STATUS_SUCCESS : STATUS_FAILURE;
}

// MODE SELECT(10) of mode data as read: the mode data length and the PS bit
// are reserved there.
opStatus send_Mode_Data(tDevice* device, uint8_t* buffer, uint32_t length, size_t pageOffset)
{
    buffer[0] = 0;
    buffer[1] = 0;
    // An offset outside the data leaves the buffer alone instead of writing past it.
    if (pageOffset < length)
    {
        // Clears only bit 7. For page 1Ah with a subpage, a first byte of 0xDA becomes 0x5A: the
        // subpage format bit 0x40 and the page code stay as they were.
        buffer[pageOffset] = static_cast<uint8_t>(buffer[pageOffset] & 0x7F);
    }
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, true, false, buffer, length);
}

// Re-reads IDENTIFY (DEVICE or PACKET DEVICE) into the device record.
void refresh_Identify(tDevice* device)
{
    // The answer goes into a buffer of its own and is copied only on success, so a failed command
    // or allocation leaves the earlier IDENTIFY data in the record untouched. The caller is not
    // told which of the two happened.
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

// SCSI fields are big-endian: the bytes 0x01 0x2C give 300. The caller makes sure that both bytes
// exist.
uint16_t be16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The Enhanced Phy Control page of a SAS target in the MODE SENSE(10) data
// that came back of data: 0, 1 (not returned up to its descriptors, or
// another page) or 2 (another protocol).
opStatus check_Phy_Page(const tDevice* device, const uint8_t* data, uint32_t length, scsiModePageView* view)
{
    // The order of the tests matters: the view is filled first, then the 8 bytes before the
    // descriptors are confirmed, and only then is byte 0 read. Bit 0x40 marks a page in subpage
    // format, without which bytes 5 and 7 would not mean what is read from them here and by the
    // callers.
    if (scsi_Mode_Page_View(scsi_Returned_Data(device, data, length), false, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT,
                            SCSI_MODE_SUBPAGE_ENHANCED_PHY_CONTROL, view) != STATUS_SUCCESS ||
        !scsi_Field_Returned(view->page, 0, PHY_DESCRIPTORS_OFFSET) || (view->page[0] & 0x40) == 0)
    {
        return STATUS_FAILURE;
    }
    // The low four bits of byte 5 name the protocol. A page for another protocol is well formed
    // but of no use here, hence a status other than the one for a bad answer.
    if ((view->page[5] & 0x0F) != SAS_PROTOCOL)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return STATUS_SUCCESS;
}

// Calls visit(descriptor) for each descriptor of the page whose settings came back.
template <typename Visit>
void walk_Phy_Descriptors(uint8_t* data, const scsiModePageView& view, Visit visit)
{
    // The walk goes through the raw buffer and not through the view, because a visitor may change
    // the descriptor in place. The view only supplies the bounds.
    const size_t pageOffset = view.offset;
    const size_t end = pageOffset + view.page.size();
    const uint8_t count = data[pageOffset + 7];
    size_t at = pageOffset + PHY_DESCRIPTORS_OFFSET;
    // Both the count the page states and the bytes that came back limit the loop. With the page at
    // offset 8 and 48 bytes long, end is 56; two descriptors of 20 bytes start at 16 and 36, and
    // the second passes because 36 + 19 = 55 is below 56. A third would start at 56 and is left
    // out whatever the count says.
    for (uint8_t index = 0; index < count && at + PHY_SETTINGS_BYTE < end; ++index)
    {
        uint8_t* descriptor = &data[at];
        // A visitor returns false to end the walk early, for example once the phy it looks for is
        // found.
        if (!visit(descriptor))
        {
            return;
        }
        // The length field at bytes 2 and 3 does not include the first 4 bytes: a value of 16
        // moves on by 20. Even a length of zero moves on by 4, so the walk cannot stand still.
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
    const opStatus sized = get_SCSI_VPD_Page_Size(device, VPD_PAGE_POWER_CONSUMPTION, &vpdSize);
    // Other failures are not fatal: the code goes on with zero identifiers, because the mode page
    // can still offer the active levels. A size below 4 cannot hold the page header, and the
    // subtraction of that header further down needs at least 4 bytes.
    if (sized == STATUS_MEMORY_FAILURE || (sized == STATUS_SUCCESS && vpdSize < 4))
    {
        return sized == STATUS_SUCCESS ? STATUS_FAILURE : sized;   // listed, but its header could not be read
    }
    if (sized == STATUS_SUCCESS)
    {
        tAlignedBuffer vpd = zeroed(device, vpdSize);
        if (!vpd)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // The copy holds the last answer at its offsets: only the
        // descriptors that came back are counted.
        scsiPageView view{};
        if (get_SCSI_VPD(device, VPD_PAGE_POWER_CONSUMPTION, nullptr, nullptr, true, vpd.get(), vpdSize, nullptr) !=
                STATUS_SUCCESS ||
            scsi_Vpd_Page_View(scsi_Returned_Data(device, vpd.get(), vpdSize), VPD_PAGE_POWER_CONSUMPTION, &view) !=
                STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        // After the 4 header bytes each descriptor takes 4. A returned page of 16 bytes gives (16
        // - 4) / 4 = 3, and one of 18 bytes also gives 3, as the partial descriptor is dropped.
        // The cap keeps the loop inside the fixed array.
        const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(view.page.size() - 4) / 4,
                                                  MAX_POWER_CONSUMPTION_IDENTIFIERS);
        identifiers->numberOfPowerConsumptionIdentifiers = static_cast<uint8_t>(count);
        for (uint32_t index = 0; index < count; ++index)
        {
            const uint8_t* descriptor = &view.page[4 + 4 * index];
            // Byte 0 is the identifier, the low three bits of byte 1 are the unit code, and bytes
            // 2 and 3 are the value in that unit. Unit codes without a table entry are stored as
            // they are, so users of the list check them.
            identifiers->identifiers[index] = {descriptor[0], static_cast<uint8_t>(descriptor[1] & 0x07),
                                               be16(&descriptor[2])};
        }
    }
    tModePageReply changeable{};
    // In the changeable values a set bit marks a bit the host may alter, so this read yields a
    // mask and not a setting. Apart from a lack of memory, a failure just leaves
    // activeLevelChangeable false.
    const opStatus changeableRead = read_Power_Consumption_Page(device, MPC_CHANGABLE_VALUES, &changeable);
    if (changeableRead == STATUS_MEMORY_FAILURE)
    {
        return changeableRead;
    }
    if (changeableRead == STATUS_SUCCESS)
    {
        identifiers->activeLevelChangeable = (changeable.view.page[ACTIVE_LEVEL_BYTE] & 0x07) != 0;
    }
    tModePageReply current{};
    if (const opStatus read = read_Power_Consumption_Page(device, MPC_CURRENT_VALUES, &current);
        read != STATUS_SUCCESS)
    {
        // A page that came back without its fields could not be read.
        return current.answered || read == STATUS_MEMORY_FAILURE ? read : STATUS_NOT_SUPPORTED;
    }
    const std::span<const uint8_t> page = current.view.page;
    identifiers->activeLevel = page[ACTIVE_LEVEL_BYTE] & 0x07;
    // Level 0 means that the identifier byte decides the consumption; with another level it is not
    // looked at.
    if (identifiers->activeLevel == 0)
    {
        for (uint8_t index = 0; index < identifiers->numberOfPowerConsumptionIdentifiers; ++index)
        {
            if (identifiers->identifiers[index].identifier == page[IDENTIFIER_BYTE])
            {
                // currentIdentifier is the position in the array, not the identifier the drive
                // uses. Without a match the valid flag stays false, and the position must not be
                // relied on.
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
    // Levels 1 to 3 map to entries 0 to 2. Zero and larger values get the fallback text, so the
    // array is not read out of range.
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
            // Scales to the largest unit that suits the value: 5000 milliwatts becomes 5 watts,
            // while exactly 1000 stays as it is. The test for unit above 0 stops at gigawatts, and
            // an unknown unit code is left unscaled, to be reported as such below.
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
        // The bracket opened here, or in the other branch, stays open until the last line of the
        // function closes it, so the entries between them print without a line break.
        printf("Supported Max Power Consumption Set Points (Watts): \n\t[");
        for (uint8_t index = 0; index < identifiers->numberOfPowerConsumptionIdentifiers; ++index)
        {
            const powerConsumptionIdentifier& entry = identifiers->identifiers[index];
            // An entry with an unknown unit is left out, since there is no factor to turn it into
            // watts. A known one is converted: 7500 milliwatts prints as 7.5.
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
    // The default choice closes the list in every case; it corresponds to restoreDefault in
    // set_Power_Consumption.
    printf(" default ]\n");
}

// Works by reading the page, changing it and sending it back, so fields not touched here keep the
// values the drive reported. With restoreDefault the default values are read and sent back
// unedited, and activeLevel and identifier are ignored.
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
    tModePageReply page{};
    if (const opStatus read =
            read_Power_Consumption_Page(device, restoreDefault ? MPC_DEFAULT_VALUES : MPC_CURRENT_VALUES, &page);
        read != STATUS_SUCCESS)
    {
        // The answered flag separates a drive that gave an answer that cannot be used from one
        // that gave none. Only the latter counts as not supporting the page; a lack of memory is
        // passed on as it is.
        return page.answered || read == STATUS_MEMORY_FAILURE ? read : STATUS_NOT_SUPPORTED;
    }
    // Only the page that came back whole goes back to the drive.
    if (!page.view.whole)
    {
        return STATUS_FAILURE;
    }
    if (!restoreDefault)
    {
        uint8_t& level = page.at(ACTIVE_LEVEL_BYTE);
        level = static_cast<uint8_t>((level & ~0x03) | (activeLevel & 0x03));
        // The identifier has meaning only at level 0. For levels 1 to 3 the argument is ignored
        // and the byte goes back as it was read.
        if (activeLevel == 0)
        {
            page.at(IDENTIFIER_BYTE) = identifier;
        }
    }
    return send_Mode_Data(device, page.data.get(), page.returned_Length(), page.view.offset);
}

// Picks the set point equal to the wanted watts or, failing that, the largest one below it. With
// set points of 5, 8 and 12 watts, a request for 10 gives the identifier of the 8 watt entry. The
// drive is only read, not changed.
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
    // The comparison is made in whole watts: 7.5 becomes 8, as halves round away from zero. Zero
    // and negative requests become 0, which also keeps a negative number out of the unsigned
    // conversion.
    const uint64_t wanted = watts <= 0 ? 0 : static_cast<uint64_t>(std::llround(watts));
    uint64_t best = 0;
    bool found = false;
    for (uint8_t index = 0; index < identifiers.numberOfPowerConsumptionIdentifiers; ++index)
    {
        const powerConsumptionIdentifier& entry = identifiers.identifiers[index];
        uint64_t whole = 0;
        switch (entry.units)
        {
        // The 64-bit constant makes the product 64 bits wide. The largest value, 65535 gigawatts,
        // is about 6.6e13 watts and would not fit in 32 bits.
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
            // Adding 500 rounds to the nearest watt, in line with the rounding of the request:
            // 7499 milliwatts gives 7 and 7500 gives 8.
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
        // The found flag is needed because best starts at 0, which is also a possible set point.
        // As only a larger value replaces the choice, the first of several equal entries is kept.
        if (whole < wanted && (!found || whole > best))
        {
            found = true;
            best = whole;
            *identifier = entry.identifier;
        }
    }
    // Success does not mean that a set point was found. If all are above the request, or the list
    // is empty, the identifier is still 0xFF, and the caller has to test for that.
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
        return ata_Set_Features(device, ATA_SF_ENABLE_APM, APM_ENABLE_LEVEL, 0, 0, 0);
    }
    // Each failure to disable is reported as not supported, since a drive may offer APM without a
    // way to turn it off. The more exact status is not passed on.
    return ata_Set_Features(device, ATA_SF_DISABLE_APM, 0, 0, 0, 0) == STATUS_SUCCESS ? STATUS_SUCCESS
                                                                                      : STATUS_NOT_SUPPORTED;
}

opStatus write_APM_Level(tDevice* device, uint8_t level)
{
    if (!apm_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Setting a level uses the same subcommand as enabling, so this also turns APM on if it was
    // off. The level goes to the drive as given, without a range check.
    return ata_Set_Features(device, ATA_SF_ENABLE_APM, level, 0, 0, 0);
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
    // The low byte of word 91 is the current level. When the word is not valid the caller gets
    // 0xFF together with STATUS_SUCCESS, so that value has to be read as "unknown".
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
    // For link power features, support and the enabled state are in different words: DIPM uses bit
    // 3 of word 78 for support and bit 3 of word 79 for enabled. Neither output is written when a
    // check above fails.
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
    const opStatus status = ata_Set_Features(device, enable ? ATA_SF_ENABLE_SATA_FEATURE : ATA_SF_DISABLE_SATA_FEATURE,
                                             SATA_FEATURE_DIPM, 0, 0, 0);
    // The refresh runs whether or not the command succeeded, and its own result does not alter the
    // status returned. It matters for the order of calls: switch_SATA_DAPS looks at word 79 and
    // needs to see DIPM as enabled once it has been switched on.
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
    // DAPS builds on DIPM, so DIPM has to be both supported and enabled first. The same condition
    // holds for switching DAPS off, which therefore has to come before switching DIPM off.
    if (!on_Serial_Ata(device) || !sata_Word_Bit(device, 78, 0x0008) || !sata_Word_Bit(device, 79, 0x0008))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const opStatus status = ata_Set_Features(device, enable ? ATA_SF_ENABLE_SATA_FEATURE : ATA_SF_DISABLE_SATA_FEATURE,
                                             SATA_FEATURE_DAPS, 0, 0, 0);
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
    // Bit 5 of words 83 and 86 gives support and the enabled state. The need for a spin-up command
    // is bit 6, accepted from either word, so a drive that reports it in only one of them is still
    // recognised.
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
    return ata_Set_Features(device, enable ? ATA_SF_ENABLE_PUIS : ATA_SF_DISABLE_PUIS, 0, 0, 0, 0);
}

opStatus spin_Up_From_PUIS(tDevice* device)
{
    // Needs both the feature and the spin-up command reported in word 83. This is stricter than
    // spinUpCommandRequired in read_PUIS_State, which word 86 alone can set.
    if (!is_Ata(device) || !signed_Word_Bit(device, 83, 0x0020) || !signed_Word_Bit(device, 83, 0x0040))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return ata_Set_Features(device, ATA_SF_PUIS_SPIN_UP, 0, 0, 0, 0);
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
    // Just enough for the count: 8 bytes of mode parameter header and the first 8 bytes of the
    // page, whose last byte holds the number of phys. No descriptors are asked for.
    constexpr uint32_t LENGTH = 16;
    tAlignedBuffer data = zeroed(device, LENGTH);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status =
        scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, LENGTH,
                           SCSI_MODE_SUBPAGE_ENHANCED_PHY_CONTROL, true, false, MPC_CURRENT_VALUES, data.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    scsiModePageView view{};
    // A success here also means that the first 8 page bytes came back, which makes the read of
    // byte 7 below valid.
    const opStatus page = check_Phy_Page(device, data.get(), LENGTH, &view);
    if (page != STATUS_SUCCESS)
    {
        return page;
    }
    *phyCount = view.page[7];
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
    // The first of two reads fetches only the header, to learn how large the buffer for the whole
    // page has to be.
    tAlignedBuffer header = zeroed(device, MODE_PARAMETER_HEADER_10_LEN);
    if (!header)
    {
        return STATUS_MEMORY_FAILURE;
    }
    opStatus status =
        scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, MODE_PARAMETER_HEADER_10_LEN,
                           SCSI_MODE_SUBPAGE_ENHANCED_PHY_CONTROL, true, false, MPC_CURRENT_VALUES, header.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const std::span<const uint8_t> headerReturned = scsi_Returned_Data(device, header.get(), MODE_PARAMETER_HEADER_10_LEN);
    if (!scsi_Field_Returned(headerReturned, 0, 2))
    {
        return STATUS_FAILURE;   // the length of the mode data did not come back
    }
    const uint32_t dataLength = be16(header.get()) + MODE_PARAMETER_HEADER_10_LEN;
    tAlignedBuffer data = zeroed(device, dataLength);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    status = scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, static_cast<uint16_t>(dataLength),
                                SCSI_MODE_SUBPAGE_ENHANCED_PHY_CONTROL, true, false, MPC_CURRENT_VALUES, data.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    scsiModePageView view{};
    status = check_Phy_Page(device, data.get(), dataLength, &view);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // The caller gives its array size in bytes; from here on it is a number of entries, at least 1
    // because of the length check at the top.
    const uint32_t capacity = length / sizeof(sasPhyPartialSlumber);
    uint32_t filled = 0;
    walk_Phy_Descriptors(data.get(), view, [&](const uint8_t* descriptor) {
        const uint8_t phy = descriptor[1];
        const sasPhyPartialSlumber entry {phy, (descriptor[PHY_SETTINGS_BYTE] & PARTIAL_BIT) != 0,
                                          (descriptor[PHY_SETTINGS_BYTE] & SLUMBER_BIT) != 0};
        // With all phys wanted, the slot is the phy identifier and not the position of the
        // descriptor: phy 3 goes to entries[3] even if it comes first. Slots without a descriptor
        // keep what the caller put there, so the array is best cleared beforehand. The walk ends
        // after as many descriptors as there are entries.
        if (allPhys)
        {
            if (phy < capacity)
            {
                entries[phy] = entry;
            }
            return ++filled < capacity;
        }
        // A single phy is always put in entries[0], whatever its number, so an array of one entry
        // is enough.
        if (phy == phyNumber)
        {
            entries[0] = entry;
            return false;
        }
        return true;
    });
    // A phy number that no descriptor carries also ends here, with entries left as they were.
    return STATUS_SUCCESS;
}

// The set flags choose which settings are touched, and the enable flags give their new state. With
// setPartial false, enablePartial has no effect and the partial setting stays as the drive
// reported it.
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
    // Room for the 8 byte header, the 8 page bytes before the descriptors and two descriptors of
    // 20 bytes: 8 + 8 + 40 = 56. A device with two phys is thus handled with a single read.
    uint32_t length = 56;
    tAlignedBuffer data = zeroed(device, length);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    opStatus status =
        scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, static_cast<uint16_t>(length),
                           SCSI_MODE_SUBPAGE_ENHANCED_PHY_CONTROL, true, false, MPC_CURRENT_VALUES, data.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // The mode data is the mode data length + 2 bytes; a longer page is read again whole.
    if (!scsi_Field_Returned(scsi_Returned_Data(device, data.get(), length), 0, 2))
    {
        return STATUS_FAILURE;
    }
    // The length field does not count its own 2 bytes. With three descriptors of 20 bytes the
    // field is 74, which makes 76 bytes in all, more than 56, so a second read follows.
    const uint32_t full = be16(data.get()) + 2U;
    if (full > length)
    {
        // The allocation length of MODE SENSE(10) has 16 bits, so the size is capped at 65535
        // before the cast; 65537 would otherwise turn into 1.
        length = std::min<uint32_t>(full, UINT16_MAX);
        data = zeroed(device, length);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        status =
            scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, static_cast<uint16_t>(length),
                               SCSI_MODE_SUBPAGE_ENHANCED_PHY_CONTROL, true, false, MPC_CURRENT_VALUES, data.get());
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    scsiModePageView view{};
    status = check_Phy_Page(device, data.get(), length, &view);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // Only the page that came back whole goes back to the drive.
    if (!view.whole)
    {
        return STATUS_FAILURE;
    }
    // The settings are changed inside the buffer that is sent back, and the other bits of the byte
    // stay: 0x06 with partial switched off becomes 0x04. If no descriptor has the wanted phy
    // number, the page goes back unchanged.
    walk_Phy_Descriptors(data.get(), view, [&](uint8_t* descriptor) {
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
    // The data sent runs from the mode header to the end of the page, and anything behind the page
    // is left out. The reason for a failed write is not passed on, only that it failed.
    return send_Mode_Data(device, data.get(), static_cast<uint32_t>(view.offset + view.page.size()), view.offset) ==
                   STATUS_SUCCESS
               ? STATUS_SUCCESS
               : STATUS_FAILURE;
}

void print_SAS_Partial_Slumber_Settings(const sasPhyPartialSlumber* entries, uint32_t length, bool showPartial,
                                        bool showSlumber)
{
    // The length is in bytes, as in the function that fills the entries, and has to be a multiple
    // of the entry size. Invalid input prints nothing at all, not even the heading.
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
        // The number comes from the entry and not from the index, so a single phy stored in the
        // first slot prints under its own number.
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
