// Power conditions: the EPC feature and timers (ATA SET FEATURES 4Ah and the
// Power Conditions log; SCSI power condition mode page 1Ah and VPD page 8Ah),
// the current power mode, transitions between power states, the legacy
// standby timer and the NVMe power states.
#include "power_control.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_lba_access.h"
#include "ata_log_addresses.h"
#include "ata_log_sct.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "drive_data_bytes.h"
#include "generic_command_layer.h"
#include "logs_operations.h"
#include "mode_pages.h"
#include "numeric_utils.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_pages.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

using drive_data::bit;
using drive_data::bits;
using drive_data::tBytes;

namespace
{
bool verbose(const tDevice* device)
{
    return device->verbosityLevel > 0;
}

// SET FEATURES 4Ah: the power condition in the count register, subcommand,
// flags and timer in LBA 23:0.
opStatus ata_EPC(tDevice* device, uint8_t powerCondition, uint32_t lba)
{
    // Bits 7:0 carry the subcommand and flags, 15:8 the low byte of the timer and 23:16 its high
    // byte; bits 31:24 are dropped. For 232812h the three arguments are 12h, 28h and 23h.
    return ata_Set_Features(device, ATA_SF_EXTENDED_POWER_CONDITIONS, powerCondition, static_cast<uint8_t>(lba),
                            static_cast<uint8_t>(lba >> 8), static_cast<uint16_t>((lba >> 16) & 0xFF));
}

// Word 86 bit 15 is tested before word 119 because it tells whether words 119 and 120 hold
// anything. A drive that leaves it clear counts as having no EPC, whatever bit 7 of word 119
// reads.
bool ata_EPC_Supported(const tDevice* device)
{
    const ataIdentifyView identify = identify_View(device);
    return identify.valid(86) && identify.bit(86, 15) && identify.valid_With_Signature(119) && identify.bit(119, 7);
}

// Unload is an optional part of IDLE IMMEDIATE, so enter_Idle_Power_State asks here before it
// sends one.
bool ata_Unload_Supported(const tDevice* device)
{
    return identify_View(device).feature_Word_84_Or_87_Bit(13);
}

// ---------------------------------------------------------------------------
// EPC on ATA
// ---------------------------------------------------------------------------
constexpr uint8_t EPC_RESTORE_DEFAULT_AND_SAVE = 0x50;
// The three bits share the low byte with the subcommand, so they are ORed onto it without touching
// the timer above bit 7.
constexpr uint8_t EPC_ENABLE_BIT = 0x20;
constexpr uint8_t EPC_SAVE_BIT = 0x10;
constexpr uint8_t EPC_MINUTES_BIT = 0x80;
// The timer field holds 16 bits: 100 ms units up to FFFFh, whole minutes
// above. FFFFh minutes and the 599 hundreds of milliseconds short of the
// next minute is the longest timer it can carry.
constexpr uint32_t EPC_HUNDREDS_PER_MINUTE = 600;
// FFFFh minutes are 65535 * 600 = 39,321,000 units. The 599 extra still divide down to 65535,
// while 39,321,600 would give 65536, which the 16-bit field would turn into 0.
constexpr uint32_t EPC_LONGEST_TIMER = 0xFFFF * EPC_HUNDREDS_PER_MINUTE + EPC_HUNDREDS_PER_MINUTE - 1;

// A timer is checked only when it would be sent: the condition is asked for, is not being restored
// and carries a timer. Otherwise the number is ignored and may hold anything.
bool ata_EPC_Timer_Fits(const powerConditionSettings& settings)
{
    return !settings.powerConditionValid || settings.restoreToDefault || !settings.timerValid ||
           settings.timerInHundredMilliseconds <= EPC_LONGEST_TIMER;
}

// Builds one SET FEATURES value from the request: the subcommand in the low bits, the flags over
// it and the timer from bit 8 up. ata_EPC_Timer_Fits has to be asked beforehand, since a longer
// timer would be cut to 16 bits here without an error.
opStatus ata_Set_One_EPC_Power_Condition(tDevice* device, uint8_t identifier, const powerConditionSettings& settings,
                                         bool save)
{
    if (settings.restoreToDefault)
    {
        // 50h already contains the save bit 10h, so on ATA a restored default is saved even when
        // save is false. The timer and enable members of the request are not looked at.
        return ata_EPC(device, identifier, EPC_RESTORE_DEFAULT_AND_SAVE);
    }
    // Without a timer the state subcommand is chosen, so the timer bytes stay zero without that
    // zero being taken as a new timer.
    uint32_t lba = settings.timerValid ? ATA_EPC_SET_POWER_CONDITION_TIMER : ATA_EPC_SET_POWER_CONDITION_STATE;
    if (settings.timerValid)
    {
        uint32_t timer = settings.timerInHundredMilliseconds;
        // Up to 65535 units go out as they are; above that the value is divided down to whole
        // minutes and flagged as such. 70000 units become 116 minutes, and the remaining 400 units
        // (40 seconds) are lost.
        if (timer > 0xFFFF)
        {
            timer /= EPC_HUNDREDS_PER_MINUTE;
            lba |= EPC_MINUTES_BIT;
        }
        lba |= (timer & 0xFFFF) << 8;
    }
    if (settings.enableValid && settings.enable)
    {
        lba |= EPC_ENABLE_BIT;
    }
    if (save)
    {
        lba |= EPC_SAVE_BIT;
    }
    return ata_EPC(device, identifier, lba);
}

// Sends the requests one command at a time and stops at the first that fails; conditions sent
// before it keep their new settings. When no condition is marked valid nothing is sent and
// STATUS_NOT_SUPPORTED comes back.
opStatus ata_Set_EPC_Power_Conditions(tDevice* device, bool restoreAll, const powerConditionTimers* timers, bool save)
{
    if (!ata_EPC_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (restoreAll)
    {
        // Condition FFh addresses all the power conditions in one command. The timers are not read
        // on this path, so they may be null.
        return ata_EPC(device, 0xFF, EPC_RESTORE_DEFAULT_AND_SAVE);
    }
    if (timers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The first member is the ATA identifier of the condition: 81h to 83h for Idle_a to Idle_c,
    // 00h for Standby_z and 01h for Standby_y. The plain idle and standby requests therefore act
    // on Idle_a and Standby_z.
    const std::pair<uint8_t, const powerConditionSettings*> order[] = {
        {0x81, &timers->idle}, {0x00, &timers->standby}, {0x82, &timers->idleB},
        {0x83, &timers->idleC}, {0x01, &timers->standbyY}};
    // A timer the field cannot carry changes nothing, not even the
    // conditions before it.
    if (!std::all_of(std::begin(order), std::end(order),
                     [](const auto& entry) { return ata_EPC_Timer_Fits(*entry.second); }))
    {
        return STATUS_BAD_PARAMETER;
    }
    opStatus status = STATUS_NOT_SUPPORTED;
    for (const auto& [identifier, settings] : order)
    {
        if (!settings->powerConditionValid)
        {
            continue;
        }
        status = ata_Set_One_EPC_Power_Condition(device, identifier, *settings, save);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    return status;
}

// Decodes the power condition descriptor that starts at offset. Bit 7 of the flags says whether
// the drive has the condition; when it is clear nothing is written, so the entry keeps what it
// held. The timers are little-endian and stored without conversion.
void ata_EPC_Descriptor(tBytes log, size_t offset, epcPowerCondition& condition)
{
    const uint8_t flags = log[offset + 1];
    if (!bit(flags, 7))
    {
        return;
    }
    condition.powerConditionSupported = true;
    condition.powerConditionSaveable = bit(flags, 6);
    condition.powerConditionChangeable = bit(flags, 5);
    condition.defaultTimerEnabled = bit(flags, 4);
    condition.savedTimerEnabled = bit(flags, 3);
    condition.currentTimerEnabled = bit(flags, 2);
    condition.holdPowerConditionNotSupported = bit(flags, 1);
    condition.defaultTimerSetting = drive_data::le32(log, offset + 4);
    condition.savedTimerSetting = drive_data::le32(log, offset + 8);
    condition.currentTimerSetting = drive_data::le32(log, offset + 12);
    condition.nominalRecoveryTimeToActive = drive_data::le32(log, offset + 16);
    condition.minimumTimerSetting = drive_data::le32(log, offset + 20);
    condition.maximumTimerSetting = drive_data::le32(log, offset + 24);
}

// Reads two 512-byte log pages in one command. The idle descriptors lie 64 bytes apart at the
// start of the first page, the standby ones at the end of the second: 512 + 384 = 896 for
// Standby_y and 512 + 448 = 960 for Standby_z. A failed read is reported as not supported,
// whatever its cause.
opStatus ata_Get_EPC_Settings(tDevice* device, epcSettings* settings)
{
    constexpr uint32_t LOG_LENGTH = 1024;
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(LOG_LENGTH, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_POWER_CONDITIONS, 0, log.get(), LOG_LENGTH, 0) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const tBytes data(log.get(), LOG_LENGTH);
    ata_EPC_Descriptor(data, 0, settings->idle_a);
    ata_EPC_Descriptor(data, 64, settings->idle_b);
    ata_EPC_Descriptor(data, 128, settings->idle_c);
    ata_EPC_Descriptor(data, 896, settings->standby_y);
    ata_EPC_Descriptor(data, 960, settings->standby_z);
    return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// EPC on SCSI: the power condition mode page
// ---------------------------------------------------------------------------
constexpr uint16_t POWER_PAGE_BUFFER_LENGTH = 48;
// Both lengths are the mode parameter header plus the 40-byte long page: 8 + 40 for the (10)
// command above, 4 + 40 for the (6) command here.
constexpr uint8_t POWER_PAGE_SIX_BYTE_LENGTH = 44;
constexpr size_t SHORT_PAGE_LENGTH = 12;   // page length 0Ah: idle and standby Z
constexpr size_t LONG_PAGE_LENGTH = 40;    // page length 26h: every condition

// One of the five conditions in the page: enable bit (byte, bit) and timer offset.
struct tPageCondition
{
    // Pointers to members let one table serve both directions: the request side when a page is
    // changed, the settings side when it is decoded, with the same offsets for both.
    powerConditionSettings powerConditionTimers::*request;
    epcPowerCondition epcSettings::*settings;
    size_t enableByte;
    unsigned enableBit;
    size_t timerOffset;
    // Marks a condition whose timer lies beyond byte 11, the end of the short page. Loops over the
    // table must skip it when long_Page is false, or they would touch bytes that are not part of
    // the page.
    bool longPageOnly;
};

// Offsets count from the page code byte, not from the start of the mode data. Idle_b, for example,
// is enabled by byte 3 bit 2, and its big-endian timer fills bytes 12 to 15.
constexpr tPageCondition PAGE_CONDITIONS[] = {
    {&powerConditionTimers::idle, &epcSettings::idle_a, 3, 1, 4, false},
    {&powerConditionTimers::standby, &epcSettings::standby_z, 3, 0, 8, false},
    {&powerConditionTimers::idleB, &epcSettings::idle_b, 3, 2, 12, true},
    {&powerConditionTimers::idleC, &epcSettings::idle_c, 3, 3, 16, true},
    {&powerConditionTimers::standbyY, &epcSettings::standby_y, 2, 0, 20, true},
};

// A two-bit field, given by its byte and the position of its lower bit: {39, 4} is bits 5:4 of
// byte 39.
struct tTwoBitField
{
    size_t byte;
    unsigned shift;
};
constexpr tTwoBitField PM_BG_FIELD = {2, 6};
// Byte 39 is the last byte of the long page, so these fields may be read or written only when
// long_Page is true.
constexpr tTwoBitField CCF_FIELDS[] = {{39, 6}, {39, 4}, {39, 2}};   // idle, standby, stopped

uint8_t two_Bits(tBytes page, tTwoBitField field)
{
    return static_cast<uint8_t>((page[field.byte] >> field.shift) & 0x03);
}

// Clears the two bits before setting them and keeps the rest of the byte, where other fields live.
// Writing 2 at shift 4 into FFh gives EFh. Bits of value above the lowest two are dropped.
void put_Two_Bits(uint8_t* page, tTwoBitField field, uint8_t value)
{
    page[field.byte] = static_cast<uint8_t>((page[field.byte] & ~(0x03 << field.shift)) | (value & 0x03) << field.shift);
}

// Byte 1 is the page length, which does not count the two bytes up to and including itself: 0Ah
// means the 12-byte short page. Anything longer is taken as the long form, for which
// power_Page_Fields_Returned then demands 40 bytes.
bool long_Page(const tModePageReply& reply)
{
    return reply.view.page[1] > 10;
}

// Every field the code reads of the page's form (short or long) came back.
bool power_Page_Fields_Returned(const tModePageReply& reply)
{
    return reply.has(0, long_Page(reply) ? LONG_PAGE_LENGTH : SHORT_PAGE_LENGTH);
}

// A page that may go back to the drive: its fields, and the whole page, came back.
bool power_Page_Whole(const tModePageReply& reply)
{
    return reply.view.whole && power_Page_Fields_Returned(reply);
}

// MODE SENSE (10) of page 1Ah with DBD, or (6): true when the answer holds
// page 1Ah with every field of its form (block descriptors a drive sends
// anyway can push the page past the buffer).
bool read_Power_Page(tDevice* device, uint8_t pageControl, tModePageReply* reply, bool sixByte = false)
{
    return read_Mode_Page_Reply(device, sixByte, SCSI_MODE_PAGE_POWER_CONDITION, 0, pageControl,
                                sixByte ? POWER_PAGE_SIX_BYTE_LENGTH : POWER_PAGE_BUFFER_LENGTH, true,
                                reply) == STATUS_SUCCESS &&
           power_Page_Fields_Returned(*reply);
}

// Pointers to the three members that describe one check condition flag, so that idle, standby and
// stopped can be handled in one loop.
struct tCheckConditionMembers
{
    bool powerConditionCheckConditionFlags::*valid;
    bool powerConditionCheckConditionFlags::*restore;
    uint8_t powerConditionCheckConditionFlags::*value;
};
// The order must match CCF_FIELDS, because one index is used for both: entry 1 is standby here and
// bits 5:4 of byte 39 there.
constexpr tCheckConditionMembers CCF_MEMBERS[] = {
    {&powerConditionCheckConditionFlags::idleValid, &powerConditionCheckConditionFlags::idleRestoreToDefault,
     &powerConditionCheckConditionFlags::idleValue},
    {&powerConditionCheckConditionFlags::standbyValid, &powerConditionCheckConditionFlags::standbyRestoreToDefault,
     &powerConditionCheckConditionFlags::standbyValue},
    {&powerConditionCheckConditionFlags::stoppedValid, &powerConditionCheckConditionFlags::stoppedRestoreToDefault,
     &powerConditionCheckConditionFlags::stoppedValue},
};

// Tells scsi_Set_Power_Conditions whether the default page has to be read at all. A restore flag
// counts only on a request that is also marked valid.
bool any_Restore(const powerConditionTimers& timers)
{
    for (const tPageCondition& condition : PAGE_CONDITIONS)
    {
        const powerConditionSettings& settings = timers.*condition.request;
        if (settings.powerConditionValid && settings.restoreToDefault)
        {
            return true;
        }
    }
    if (timers.powerModeBackground.valid && timers.powerModeBackground.restoreToDefault)
    {
        return true;
    }
    const powerConditionCheckConditionFlags& flags = timers.checkConditionFlags;
    return std::any_of(std::begin(CCF_MEMBERS), std::end(CCF_MEMBERS),
                       [&](const tCheckConditionMembers& m) { return flags.*m.valid && flags.*m.restore; });
}

// Replaces the requests to restore a default by the default values themselves.
// Defaults that did not come back are a failure: no timer is built from them.
opStatus fill_Defaults(tDevice* device, powerConditionTimers& timers)
{
    tModePageReply reply{};
    // Page control 2 selects the default values; 0 selects the current ones, 1 the changeable mask
    // and 3 the saved ones.
    if (!read_Power_Page(device, 2, &reply))
    {
        return STATUS_FAILURE;
    }
    const tBytes values = reply.view.page;
    const bool longPage = long_Page(reply);
    for (const tPageCondition& condition : PAGE_CONDITIONS)
    {
        powerConditionSettings& settings = timers.*condition.request;
        // On a short page the long-page conditions keep restoreToDefault set, which is how
        // scsi_Set_Power_Conditions knows that no value was found for them.
        if ((condition.longPageOnly && !longPage) || !settings.powerConditionValid || !settings.restoreToDefault)
        {
            continue;
        }
        // The structure passed in is rewritten, not a copy. After the call it holds concrete
        // values and no longer asks for a restore, so the caller sees the defaults that were used.
        settings.enableValid = true;
        settings.enable = bit(values[condition.enableByte], condition.enableBit);
        settings.timerValid = true;
        settings.timerInHundredMilliseconds = drive_data::be32(values, condition.timerOffset);
        settings.restoreToDefault = false;
    }
    // This field lies in byte 2, inside the short page, so unlike the check condition flags below
    // it does not depend on longPage.
    if (timers.powerModeBackground.valid && timers.powerModeBackground.restoreToDefault)
    {
        timers.powerModeBackground.value = two_Bits(values, PM_BG_FIELD);
        timers.powerModeBackground.restoreToDefault = false;
    }
    powerConditionCheckConditionFlags& flags = timers.checkConditionFlags;
    for (size_t index = 0; longPage && index < std::size(CCF_MEMBERS); ++index)
    {
        const tCheckConditionMembers& m = CCF_MEMBERS[index];
        if (flags.*m.valid && flags.*m.restore)
        {
            flags.*m.value = two_Bits(values, CCF_FIELDS[index]);
            flags.*m.restore = false;
        }
    }
    return STATUS_SUCCESS;
}

// Merges one mode page answer into settings. scsi_Get_EPC_Settings calls it once for each page
// control that could be read, and each pass fills other members of the same entries: current,
// changeable, default or saved.
void scsi_Epc_From_Page(const tModePageReply& reply, uint8_t pageControl, bool vpdRead, epcSettings* settings)
{
    const tBytes page = reply.view.page;
    const tBytes bytes = page;
    const bool longPage = long_Page(reply);
    for (const tPageCondition& condition : PAGE_CONDITIONS)
    {
        if (condition.longPageOnly && !longPage)
        {
            continue;
        }
        epcPowerCondition& entry = settings->*condition.settings;
        const bool enabled = bit(page[condition.enableByte], condition.enableBit);
        const uint32_t timer = drive_data::be32(bytes, condition.timerOffset);
        switch (pageControl)
        {
        case 0:
            entry.currentTimerEnabled = enabled;
            entry.currentTimerSetting = timer;
            entry.powerConditionSaveable = bit(page[0], 7);
            break;
        // In the changeable answer the fields are masks, not values. A set enable bit means that
        // the bit can be changed, and the timer bits that can be changed read as ones, which is
        // taken as the longest timer the field accepts.
        case 1:
            entry.powerConditionChangeable = enabled;
            entry.maximumTimerSetting = timer;
            break;
        case 2:
            entry.defaultTimerEnabled = enabled;
            entry.defaultTimerSetting = timer;
            break;
        default:
            entry.savedTimerEnabled = enabled;
            entry.savedTimerSetting = timer;
            break;
        }
    }
    // An enable bit that is set in the current or the changeable answer shows that the condition
    // exists, which helps when there is no VPD page. For idle A the VPD page, once read, has the
    // last word.
    if (pageControl <= 1)
    {
        if (bit(page[3], 1) && !vpdRead)
        {
            settings->idle_a.powerConditionSupported = true;
        }
        if (bit(page[3], 0))
        {
            settings->standby_z.powerConditionSupported = true;
        }
    }
    // The loop above passes over the long-page conditions when the page is short, so the flag is
    // set again here over the whole table.
    if (pageControl == 0)
    {
        // The saveable flag of the page holds for all five.
        for (const tPageCondition& condition : PAGE_CONDITIONS)
        {
            (settings->*condition.settings).powerConditionSaveable = bit(page[0], 7);
        }
    }
}

// Converts milliseconds to the 100 ms units of the timers. It rounds down, but a time that is not
// zero never becomes 0: 50 gives 1, 250 gives 2, and 0 stays 0.
uint32_t recovery_Time(tBytes vpd, size_t offset)
{
    const uint32_t milliseconds = drive_data::be16(vpd, offset);
    if (milliseconds == 0)
    {
        return 0;
    }
    return milliseconds < 100 ? 1 : milliseconds / 100;
}

// Takes support flags and recovery times from the VPD page and the timers from up to four reads of
// the mode page. The VPD page is optional; the result is success as soon as one page control could
// be read.
opStatus scsi_Get_EPC_Settings(tDevice* device, epcSettings* settings)
{
    if (settings == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Reaches up to byte 17, the end of the Idle_c recovery time, which is the last field used.
    constexpr uint32_t VPD_LENGTH = 18;
    tAlignedBuffer vpd = make_Zeroed_Aligned_Buffer(VPD_LENGTH, device->os_info.minimumAlignment);
    if (!vpd)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The power condition VPD page counts only when every field read of it came back.
    scsiPageView view{};
    const bool vpdRead =
        scsi_Inquiry(device, vpd.get(), VPD_LENGTH, VPD_PAGE_POWER_CONDITION, true, false) == STATUS_SUCCESS &&
        scsi_Vpd_Page_View(scsi_Returned_Data(device, vpd.get(), VPD_LENGTH), VPD_PAGE_POWER_CONDITION, &view) ==
            STATUS_SUCCESS &&
        scsi_Field_Returned(view.page, 16, 2);
    // Has to run before the mode pages are read. The support flags are assigned outright here,
    // while scsi_Epc_From_Page only turns them on, so in the other order a flag found there could
    // be erased.
    if (vpdRead)
    {
        const tBytes page = view.page;
        settings->idle_a.powerConditionSupported = bit(page[5], 0);
        settings->idle_b.powerConditionSupported = bit(page[5], 1);
        settings->idle_c.powerConditionSupported = bit(page[5], 2);
        settings->standby_z.powerConditionSupported = bit(page[4], 0);
        settings->standby_y.powerConditionSupported = bit(page[4], 1);
        settings->standby_z.nominalRecoveryTimeToActive = recovery_Time(page, 8);
        settings->standby_y.nominalRecoveryTimeToActive = recovery_Time(page, 10);
        settings->idle_a.nominalRecoveryTimeToActive = recovery_Time(page, 12);
        settings->idle_b.nominalRecoveryTimeToActive = recovery_Time(page, 14);
        settings->idle_c.nominalRecoveryTimeToActive = recovery_Time(page, 16);
    }
    settings->settingsAffectMultipleLogicalUnits =
        scsi_Mode_Pages_Shared_By_Multiple_Logical_Units(device, SCSI_MODE_PAGE_POWER_CONDITION, 0);
    bool anyRead = false;
    for (uint8_t pageControl = 0; pageControl <= 3; ++pageControl)
    {
        tModePageReply reply{};
        // The (6) command is tried only when the (10) command fails or returns too few fields. A
        // page control that fails both ways is passed over and its members stay as they were, so a
        // drive without saved values can still report its current ones.
        if (!read_Power_Page(device, pageControl, &reply) && !read_Power_Page(device, pageControl, &reply, true))
        {
            continue;
        }
        anyRead = true;
        scsi_Epc_From_Page(reply, pageControl, vpdRead, settings);
    }
    return anyRead ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
}

// The star or blank takes one column in front of a 12-wide number, which makes each timer column
// as wide as the %-13s headings in print_EPC_Settings. Changing one width means changing the
// other.
void print_EPC_Settings_Row(const char* name, const epcPowerCondition& condition)
{
    printf("%-10s ", name);
    printf("%s%-12" PRIu32 " ", condition.currentTimerEnabled ? "*" : " ", condition.currentTimerSetting);
    printf("%s%-12" PRIu32 " ", condition.defaultTimerEnabled ? "*" : " ", condition.defaultTimerSetting);
    printf("%s%-12" PRIu32 " ", condition.savedTimerEnabled ? "*" : " ", condition.savedTimerSetting);
    printf("%-12" PRIu32 " ", condition.nominalRecoveryTimeToActive);
    printf("%s", condition.powerConditionChangeable ? " Y" : " N");
    printf("%s", condition.powerConditionSaveable ? " Y" : " N");
    printf("\n");
}
} // namespace

// ---------------------------------------------------------------------------
// EPC
// ---------------------------------------------------------------------------
opStatus scsi_Set_Power_Conditions(tDevice* device, bool restoreAllToDefaults, powerConditionTimers* timers, bool save)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // There are two ways to restore everything. Where the RTD bit is supported, a MODE SELECT
    // without data does it; otherwise the default page is read and sent back as the new setting.
    // Neither looks at timers, so enable_Disable_EPC_Feature can pass null.
    if (restoreAllToDefaults)
    {
        if (is_Mode_Select_RTD_Supported(device))
        {
            return scsi_Mode_Select_10(device, 0, true, save, true, nullptr, 0);
        }
        tModePageReply defaults{};
        const opStatus status = read_Mode_Page_Reply(device, false, SCSI_MODE_PAGE_POWER_CONDITION, 0, 2,
                                                     POWER_PAGE_BUFFER_LENGTH, true, &defaults);
        // Errors other than STATUS_FAILURE reach the caller with their own code; the check after
        // this one covers a plain failure and an incomplete page.
        if (status != STATUS_SUCCESS && status != STATUS_FAILURE)
        {
            return status;
        }
        if (status != STATUS_SUCCESS || !power_Page_Whole(defaults))
        {
            return STATUS_FAILURE;   // only a page that came back whole is sent back
        }
        defaults.data[0] = 0;   // the mode data length is reserved in MODE SELECT
        defaults.data[1] = 0;
        defaults.at(0) &= 0x7F;   // and so is PS
        const uint32_t length = defaults.returned_Length();
        return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, save, false, defaults.data.get(),
                                   length);
    }
    if (timers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Defaults are fetched before the current page is changed, so the merge below deals with plain
    // values only. If that read fails, no MODE SELECT has been sent and the drive's settings are
    // as before.
    if (any_Restore(*timers))
    {
        const opStatus status = fill_Defaults(device, *timers);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    tModePageReply current{};
    // Stricter than the check in fill_Defaults, because this answer is the very buffer that goes
    // back to the drive: the page must be complete, not just the fields used here. Starting from
    // the current page also keeps each setting the request does not name.
    if (!read_Power_Page(device, 0, &current) || !power_Page_Whole(current))
    {
        return STATUS_FAILURE;
    }
    const bool longPage = long_Page(current);
    uint8_t* page = &current.at(0);
    for (const tPageCondition& condition : PAGE_CONDITIONS)
    {
        const powerConditionSettings& settings = timers->*condition.request;
        // On a valid request restoreToDefault can still be set here only for a long-page condition
        // on a drive with the short page. Such a condition is skipped and no error is returned.
        if ((condition.longPageOnly && !longPage) || !settings.powerConditionValid || settings.restoreToDefault)
        {
            continue;
        }
        // Enable and timer are applied independently; the one not marked valid keeps the drive's
        // current value.
        if (settings.enableValid)
        {
            const uint8_t mask = static_cast<uint8_t>(1U << condition.enableBit);
            page[condition.enableByte] =
                static_cast<uint8_t>(settings.enable ? page[condition.enableByte] | mask : page[condition.enableByte] & ~mask);
        }
        if (settings.timerValid)
        {
            const uint32_t timer = settings.timerInHundredMilliseconds;
            // Mode page numbers are big-endian: 9000 (2328h) is written as 00 00 23 28.
            for (size_t index = 0; index < 4; ++index)
            {
                page[condition.timerOffset + index] = static_cast<uint8_t>(timer >> (24 - 8 * index));
            }
        }
    }
    if (timers->powerModeBackground.valid && !timers->powerModeBackground.restoreToDefault)
    {
        put_Two_Bits(page, PM_BG_FIELD, timers->powerModeBackground.value);
    }
    const powerConditionCheckConditionFlags& flags = timers->checkConditionFlags;
    // On a short page the check condition flags have no place to go, so a request for them changes
    // nothing and gives no error.
    for (size_t index = 0; longPage && index < std::size(CCF_MEMBERS); ++index)
    {
        const tCheckConditionMembers& m = CCF_MEMBERS[index];
        if (flags.*m.valid && !(flags.*m.restore))
        {
            put_Two_Bits(page, CCF_FIELDS[index], flags.*m.value);
        }
    }
    current.data[0] = 0;
    current.data[1] = 0;
    page[0] &= 0x7F;   // PS is reserved in MODE SELECT
    const uint32_t length = current.returned_Length();
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, save, false, current.data.get(), length);
}

opStatus enable_Disable_EPC_Feature(tDevice* device, int code)
{
    if (device == nullptr || (code != ATA_EPC_ENABLE_EPC_FEATURE_SET && code != ATA_EPC_DISABLE_EPC_FEATURE_SET))
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        // The ATA enable and disable codes are themselves subcommands, so the code goes out
        // unchanged in the low bits, with condition 0 and no timer.
        return ata_EPC(device, 0, static_cast<uint32_t>(code));
    case SCSI_DRIVE:
    {
        if (code == ATA_EPC_ENABLE_EPC_FEATURE_SET)
        {
            // For SCSI, enabling means putting the default power condition page back and saving
            // it, so which timers run afterwards depends on the drive's own defaults.
            return scsi_Set_Power_Conditions(device, true, nullptr, true);
        }
        // Disabling clears the enable bits and nothing else: enable stays false from the
        // initialisation, enableValid makes that count, and timerValid stays false so that the
        // timer values in the page are kept.
        powerConditionTimers timers{};
        for (powerConditionSettings* settings :
             {&timers.idle, &timers.standby, &timers.idleB, &timers.idleC, &timers.standbyY})
        {
            settings->powerConditionValid = true;
            settings->enableValid = true;
        }
        return scsi_Set_Power_Conditions(device, false, &timers, true);
    }
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// The two protocols treat the same request differently. ATA refuses a timer above
// EPC_LONGEST_TIMER and sends one command per condition, while SCSI takes the full 32 bits and
// changes all conditions with one page. On SCSI, restore requests in timers are overwritten by the
// defaults.
opStatus set_EPC_Power_Conditions(tDevice* device, bool restoreAllToDefaults, powerConditionTimers* timers, bool save)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Set_EPC_Power_Conditions(device, restoreAllToDefaults, timers, save);
    case SCSI_DRIVE:
        return scsi_Set_Power_Conditions(device, restoreAllToDefaults, timers, save);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// The structure is not cleared here, and members that the drive gives no value for are left
// untouched. Pass it zeroed, or old contents will look like drive data.
opStatus get_EPC_Settings(tDevice* device, epcSettings* settings)
{
    if (device == nullptr || settings == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Get_EPC_Settings(device, settings);
    case SCSI_DRIVE:
        return scsi_Get_EPC_Settings(device, settings);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// Lists only the conditions marked as supported, so a drive that reports none gets the headings
// and no rows.
void print_EPC_Settings(tDevice* device, const epcSettings* settings)
{
    if (device == nullptr || settings == nullptr)
    {
        return;
    }
    printf("\n===EPC Settings===\n");
    printf("\t* = timer is enabled\n");
    printf("\tC column = Changeable\n");
    printf("\tS column = Savable\n");
    printf("\tAll times are in 100 milliseconds\n\n");
    printf("%-10s %-13s %-13s %-13s %-12s C S\n", "Name", "Current Timer", "Default Timer", "Saved Timer",
           "Recovery Time");
    const std::pair<const char*, const epcPowerCondition*> rows[] = {
        {"Idle A", &settings->idle_a},       {"Idle B", &settings->idle_b},
        {"Idle C", &settings->idle_c},       {"Standby Y", &settings->standby_y},
        {"Standby Z", &settings->standby_z}};
    for (const auto& [name, condition] : rows)
    {
        if (condition->powerConditionSupported)
        {
            print_EPC_Settings_Row(name, *condition);
        }
    }
}

// ---------------------------------------------------------------------------
// Current power mode
// ---------------------------------------------------------------------------
namespace
{
// Turns the count returned by CHECK POWER MODE into text. epcState is worked out in
// ata_Print_Power_Mode: 0 without EPC, 1 when it is supported but off, 2 when it is on. Count 00h
// is named Standby_z only in the last case, as it also stands for plain standby.
const char* ata_Power_Mode_Text(uint8_t count, int epcState)
{
    switch (count)
    {
    case 0x00:
        return epcState == 2 ? "PM2: Standby state and device is in the Standby_z power condition"
                             : "PM2: Standby state.";
    case 0x01:
        return "PM2: Standby state and the device is in the Standby_y power condition";
    case 0x40:
        return "PM0: Active state. NV Cache power is enabled and spindle is spun/spinning down";
    case 0x41:
        return "PM0: Active state. NV Cache power is enabled and spindle is spun/spinning up";
    case 0x80:
        return epcState >= 1 ? "PM1: Idle state. EPC feature disabled" : "PM1: Idle state";
    case 0x81:
        return "PM1: Idle state and the device is in the Idle_a power condition";
    case 0x82:
        return "PM1: Idle state and the device is in the Idle_b power condition";
    case 0x83:
        return "PM1: Idle state and the device is in the Idle_c power condition";
    case 0xFF:
        return "PM0: Active state or PM1: Idle State";
    default:
        return "Unknown/Reserved Power State";
    }
}

opStatus ata_Print_Power_Mode(tDevice* device)
{
    constexpr uint32_t IDENTIFY_LENGTH = 512;
    // Identify data is read from the drive again because EPC can be switched on or off after the
    // device record was filled, and epcState has to match the drive as it is now.
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(IDENTIFY_LENGTH, device->os_info.minimumAlignment);
    if (!identify)
    {
        perror("Calloc Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    if (ata_Identify(device, identify.get(), IDENTIFY_LENGTH) != STATUS_SUCCESS)
    {
        printf("Unable to detect if EPC feature status! Cannot continue!\n");
        return STATUS_FAILURE;
    }
    const ataIdentifyView words({identify.get(), IDENTIFY_LENGTH});
    // Word 120 bit 7 reports EPC as enabled, word 119 bit 7 as supported. Enabled is tested first
    // because an enabled drive sets both bits.
    const int epcState = words.bit(120, 7) ? 2 : (words.bit(119, 7) ? 1 : 0);
    uint8_t count = 0;
    if (ata_Check_Power_Mode(device, &count) != STATUS_SUCCESS)
    {
        if (verbose(device))
        {
            printf("Unable to retrive current power mode!\n");
        }
        return STATUS_FAILURE;
    }
    printf("Device is in the %s\n", ata_Power_Mode_Text(count, epcState));
    return STATUS_SUCCESS;
}

opStatus nvme_Print_Power_Mode(tDevice* device)
{
    nvmeFeaturesCmdOpt features{};
    features.fid = NVME_FEATURE_POWER_MANAGEMENT;
    const opStatus status = nvme_Get_Features(device, &features);
    if (status != STATUS_SUCCESS)
    {
        if (verbose(device))
        {
            printf("Unable to retrive current power state!\n");
        }
        return status;
    }
    // Only bits 4:0 hold the power state. The workload hint above them is masked off, so a feature
    // value of 41h prints as state 1.
    printf("Device is in Power State %" PRIu32 "\n", features.featSetGetValue & 0x1F);
    return STATUS_SUCCESS;
}

// The index is the additional sense code qualifier that comes with code 5Eh, so the order carries
// the meaning: qualifier 05h is Idle_B by timer. An entry inserted in the middle would shift the
// names of those after it.
constexpr const char* LOW_POWER_STATES[] = {
    "Low Power state",
    "Idle state activated by timer",
    "Standby_Z state activated by timer",
    "Idle state activated by host command",
    "Standby_Z state activated by host command",
    "Idle_B state activated by timer",
    "Idle_B state activated by host command",
    "Idle_C state activated by timer",
    "Idle_C state activated by host command",
    "Standby_Y state activated by timer",
    "Standby_Y state activated by host command",
};

// REQUEST SENSE goes first because its sense codes can name the exact condition and what caused
// it. TEST UNIT READY follows only when they do not, and it can do no more than tell a ready unit
// from one that is stopped or in error.
opStatus scsi_Print_Power_Mode(tDevice* device)
{
    constexpr uint16_t SENSE_LENGTH = 252;
    // The low-power state only from sense codes that came back.
    scsiReturnedSense sense{};
    if (const opStatus asked = scsi_Request_Returned_Sense(device, false, SENSE_LENGTH, &sense); asked != STATUS_SUCCESS)
    {
        // Running out of memory keeps its own code; any other failure to get sense data becomes
        // STATUS_UNKNOWN.
        return asked == STATUS_MEMORY_FAILURE ? asked : STATUS_UNKNOWN;
    }
    // The size test keeps a qualifier of 0Bh or more from reading past the 11 names; such an
    // answer goes on to TEST UNIT READY.
    if (sense.fields.fixedFormat != 0 && sense.fields.asc == 0x5E && sense.fields.ascq < std::size(LOW_POWER_STATES))
    {
        printf("Device is in the %s\n", LOW_POWER_STATES[sense.fields.ascq]);
        return STATUS_SUCCESS;
    }
    scsiStatus ready{};
    const opStatus status = scsi_Test_Unit_Ready(device, &ready);
    if (status == STATUS_SUCCESS && ready.senseKey == 0)
    {
        printf("Device is in active state or an unknown power state.\n");
        return status;
    }
    // Not ready with codes 04h and 02h means that the unit waits for a START STOP UNIT command,
    // which is shown as standby.
    if (ready.senseKey == 0x02 && ready.asc == 0x04 && ready.ascq == 0x02)
    {
        printf("Device is in the Standby state\n");
        return status;
    }
    printf("Unknown power state. Unit reports: ");
    show_Test_Unit_Ready_Status(device);
    // Sense keys 0 (no sense) and 2 (not ready) leave the status of TEST UNIT READY as the result;
    // any other key turns it into a failure.
    return ready.senseKey != 0 && ready.senseKey != 0x02 ? STATUS_FAILURE : status;
}

// 01h is the EPC subcommand that moves the drive at once. The condition takes the same identifiers
// as in ata_Set_EPC_Power_Conditions, such as 82h for Idle_b.
opStatus ata_Go_To_Power_Condition(tDevice* device, uint8_t condition)
{
    return ata_EPC(device, condition, 0x01);
}

// The condition picks the state (1 active, 2 idle, 3 standby, 5 sleep) and the modifier picks the
// variant within it: condition 2 with modifier 1 is Idle_b, condition 3 with modifier 1 is
// Standby_y.
opStatus scsi_Power_Condition(tDevice* device, uint8_t modifier, uint8_t condition)
{
    return scsi_Start_Stop_Unit(device, false, modifier, condition, false, false, false);
}
} // namespace

opStatus print_Current_Power_Mode(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Print_Power_Mode(device);
    case NVME_DRIVE:
        // A bridge that carries only some NVMe commands and not Get
        // Features: its SCSI face tells the power state, as it takes the
        // transitions.
        if (const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
            hacks.LIMPT && !hacks.limitedCommands.getFeatures)
        {
            return scsi_Print_Power_Mode(device);
        }
        return nvme_Print_Power_Mode(device);
    default:
        return scsi_Print_Power_Mode(device);
    }
}

// ---------------------------------------------------------------------------
// Transitions
// ---------------------------------------------------------------------------
opStatus enter_Active_Power_State(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // An ATA drive is woken by making it access the medium: one sector is verified at a random LBA
    // from 0 to deviceMaxLBA. ATA drives on a SCSI interface go on to START STOP UNIT below
    // instead.
    if (device->drive_info.driveType == ATA_DRIVE && device->drive_info.interfaceType != SCSI_INTERFACE)
    {
        init_Random_Generator_64_From_Host_Clock();
        return verify_LBAs(device, random_In_Range_64(0, device->drive_info.deviceMaxLBA), 1);
    }
    // Units of version 3 and up are given a power condition; older ones know only the start bit,
    // which is the last argument of the call below.
    if (device->drive_info.scsiVersion > 2)
    {
        return scsi_Power_Condition(device, 0, 1);
    }
    return scsi_Start_Stop_Unit(device, false, 0, 0, false, false, true);
}

opStatus enter_Standby_Power_State(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return ata_Standby_Immediate(device);
    }
    // The same split by version as for the active state, with condition 3 for newer units and a
    // cleared start bit, which stops the unit, for older ones.
    return device->drive_info.scsiVersion > 2 ? scsi_Power_Condition(device, 0, 3)
                                              : scsi_Start_Stop_Unit(device, false, 0, 0, false, false, false);
}

opStatus enter_Idle_Power_State(tDevice* device, bool unload)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        if (!unload)
        {
            return ata_Idle_Immediate(device, false);
        }
        if (!ata_Unload_Supported(device))
        {
            return STATUS_NOT_SUPPORTED;
        }
        return ata_Idle_Immediate(device, true);
    }
    // Units of version 2 and below have no idle condition to ask for. Unload is requested as
    // modifier 1, the Idle_b condition, and that needs version 5 or later.
    if (device->drive_info.scsiVersion <= 2 || (unload && device->drive_info.scsiVersion < 5))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return scsi_Power_Condition(device, unload ? 1 : 0, 2);
}

opStatus enter_Sleep_Power_State(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return ata_Sleep(device);
    }
    // Sleep exists only as a power condition, so unlike standby it has no start bit form to fall
    // back on for older units.
    return device->drive_info.scsiVersion > 2 ? scsi_Power_Condition(device, 0, 5) : STATUS_NOT_SUPPORTED;
}

// Maps one code onto either protocol: an EPC identifier for ATA, a condition and modifier pair for
// the rest, NVMe drives included. The lettered conditions are sent without asking first whether
// the drive has them; the status of the command is the answer.
opStatus transition_Power_State(tDevice* device, int code)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool ata = device->drive_info.driveType == ATA_DRIVE;
    switch (code)
    {
    case PWR_CND_STANDBY_Z:
        return ata ? ata_Go_To_Power_Condition(device, 0x00) : scsi_Power_Condition(device, 0, 3);
    case PWR_CND_STANDBY_Y:
        return ata ? ata_Go_To_Power_Condition(device, 0x01) : scsi_Power_Condition(device, 1, 3);
    case PWR_CND_IDLE_A:
        return ata ? ata_Go_To_Power_Condition(device, 0x81) : scsi_Power_Condition(device, 0, 2);
    case PWR_CND_IDLE_B:
        return ata ? ata_Go_To_Power_Condition(device, 0x82) : scsi_Power_Condition(device, 1, 2);
    case PWR_CND_IDLE_C:
        return ata ? ata_Go_To_Power_Condition(device, 0x83) : scsi_Power_Condition(device, 2, 2);
    case PWR_CND_ACTIVE:
        if (ata)
        {
            // Five one-sector READ VERIFY SECTORS wake the drive, at LBAs
            // inside its own capacity (the one the record holds at every
            // discovery level, in the drive's own sectors behind any bridge,
            // whether or not the bridge's face was asked); a verify that
            // fails means the drive may not have reached the active state.
            // A capacity that is unknown has no LBA to verify.
            if (refuse_Unknown_Drive_Capacity(device))
            {
                return STATUS_FAILURE;
            }
            init_Random_Generator_64_From_Host_Clock();
            const uint64_t lastLBA = ata_Last_LBA(device);
            opStatus status = STATUS_SUCCESS;
            // All five verifies run even after one has failed, and a failure is kept in status, so
            // a later success cannot hide it. With several failures the last one is returned.
            for (int verify = 0; verify < 5; ++verify)
            {
                const opStatus one = ata_Verify_LBAs(device, random_In_Range_64(0, lastLBA), 1);
                if (one != STATUS_SUCCESS)
                {
                    status = one;
                }
            }
            return status;
        }
        // ATA drives have returned above, so this call ends in one of the two START STOP UNIT
        // forms, not in a verify.
        return enter_Active_Power_State(device);
    case PWR_CND_IDLE:
        return enter_Idle_Power_State(device, false);
    case PWR_CND_IDLE_UNLOAD:
        return enter_Idle_Power_State(device, true);
    case PWR_CND_STANDBY:
        return enter_Standby_Power_State(device);
    case PWR_CND_SLEEP:
        return enter_Sleep_Power_State(device);
    default:
        if (verbose(device))
        {
            printf("Power State Transition is not supported on this device type at this time\n");
        }
        return STATUS_NOT_SUPPORTED;
    }
}

// ---------------------------------------------------------------------------
// Legacy standby timer
// ---------------------------------------------------------------------------
uint8_t ata_Standby_Timer_Count(uint32_t hundredMilliseconds)
{
    // The count has uneven steps, so the ranges are tested from the shortest up. Each test relies
    // on those before it having taken the smaller values and must keep its place.
    const uint32_t timer = hundredMilliseconds;
    if (timer == 0)
    {
        return 0;
    }
    if (timer <= 12000)
    {
        // Five-second steps, rounded up so that the drive does not go to standby sooner than
        // asked: 1 gives 1, 51 gives 2 and 12000 (20 minutes) gives 240, which is F0h.
        return static_cast<uint8_t>((timer - 1) / 50 + 1);
    }
    if (timer <= 12600)
    {
        // FCh is a fixed 21 minutes and FFh below is 21 minutes 15 seconds. They cover 12001 to
        // 12600 and 12601 to 12750, which the regular steps cannot express.
        return 0xFC;
    }
    if (timer <= 12750)
    {
        return 0xFF;
    }
    if (timer < 18000)
    {
        // These values would divide to 0 in the formula below and give F0h, which means 20 minutes
        // and is shorter than asked. F1h, 30 minutes, is used instead.
        return 0xF1;
    }
    if (timer <= 198000)
    {
        // Half-hour steps, rounded down: 18000 gives F1h, 35999 still gives F1h, 36000 gives F2h
        // and 198000 (5.5 hours) gives FBh, the last of this range.
        return static_cast<uint8_t>(0xF0 + timer / 18000);
    }
    // FDh leaves the exact time to the drive, between 8 and 12 hours.
    return 0xFD;
}

opStatus set_Standby_Timer(tDevice* device, uint32_t hundredMilliseconds, bool restoreDefault)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != ATA_DRIVE || restoreDefault)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const ataIdentifyView identify = identify_View(device);
    // Bit 13 of word 49 says that the standby timer values follow the standard. Without it the
    // counts from ata_Standby_Timer_Count could mean other times on this drive.
    if (!identify.valid(49) || !identify.bit(49, 13))
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Zero is taken as a request for standby now. It must not reach the commands below, where a
    // count of 0 turns the timer off.
    if (hundredMilliseconds == 0)
    {
        return ata_Standby_Immediate(device);
    }
    const uint8_t count = ata_Standby_Timer_Count(hundredMilliseconds);
    // STANDBY and IDLE both set the timer, but each also moves the drive into its own state. A
    // drive already in standby gets STANDBY so that it is not woken. In other modes, or when the
    // mode cannot be read, IDLE is sent so that setting the timer does not spin the drive down.
    uint8_t mode = 0xFF;
    if (ata_Check_Power_Mode(device, &mode) == STATUS_SUCCESS && mode == 0)
    {
        return ata_Standby(device, count);
    }
    return ata_Idle(device, count);
}

// ---------------------------------------------------------------------------
// NVMe power states
// ---------------------------------------------------------------------------
opStatus get_Power_State(tDevice* device, uint32_t* powerState, int select)
{
    if (device == nullptr || powerState == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != NVME_DRIVE)
    {
        if (verbose(device))
        {
            printf("Get Power State is currently not supported on this device type at this time.\n");
        }
        return STATUS_NOT_SUPPORTED;
    }
    // Only select 0, the current value, is served; any other is refused before a command is sent.
    if (select != 0)
    {
        if (verbose(device))
        {
            printf("Power State=0x%x is currently not supported on this device.\n", static_cast<unsigned>(select));
        }
        return STATUS_NOT_SUPPORTED;
    }
    nvmeFeaturesCmdOpt features{};
    features.fid = NVME_FEATURE_POWER_MANAGEMENT;
    const opStatus status = nvme_Get_Features(device, &features);
    // The feature value is handed over whole, with the bits above 4:0 still in it, unlike
    // activePowerState in get_NVMe_Power_States. On failure the caller's variable is left
    // unchanged.
    if (status == STATUS_SUCCESS)
    {
        *powerState = features.featSetGetValue;
    }
    return status;
}

namespace
{
// Brings a power figure to units of 0.0001 W. Scale 1 already counts in them; scale 2 counts
// hundredths of a watt, so 250 becomes 25000, which is 2.5 W. A value of 0, scale 0 (not reported)
// and the reserved scale 3 return false and leave the output alone.
bool scaled_Power(uint16_t value, uint8_t scale, uint32_t* power)
{
    if (value == 0 || scale == 0 || scale == 3)
    {
        return false;
    }
    *power = scale == 1 ? value : static_cast<uint32_t>(value) * 100;
    return true;
}
} // namespace

// Builds the table from the controller identify data already held in the device record; only the
// current state is asked of the drive. Earlier contents of states are lost once the argument and
// drive type checks have passed.
opStatus get_NVMe_Power_States(tDevice* device, nvmeSupportedPowerStates* states)
{
    if (device == nullptr || states == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != NVME_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    *states = nvmeSupportedPowerStates{};
    const auto* controller = reinterpret_cast<const uint8_t*>(&device->drive_info.IdentifyData.nvme.ctrl);
    const tBytes data(controller, sizeof(device->drive_info.IdentifyData.nvme.ctrl));
    // The number of states is zero based: 0 means one state, hence the <= in the loop. The second
    // limit keeps the index within MAXIMUM_NVME_POWER_STATES when the drive reports more.
    const uint8_t npss = data[263];
    for (uint32_t state = 0; state <= npss && state < MAXIMUM_NVME_POWER_STATES; ++state)
    {
        // The descriptors start at byte 2048 and take 32 bytes each, so state 3 is at 2144. The
        // check after this line ends the loop before a descriptor that would run past the data.
        const size_t at = 2048 + 32 * static_cast<size_t>(state);
        if (at + 32 > data.size())
        {
            break;
        }
        const tBytes descriptor = data.subspan(at, 32);
        nvmePowerStateEntry& entry = states->powerState[state];
        entry.powerStateNumber = static_cast<uint16_t>(state);
        const uint16_t maxPower = drive_data::le16(descriptor, 0);
        if (maxPower != 0)
        {
            entry.maxPowerValid = true;
            // Bit 0 of byte 3 set means that the value counts 0.0001 W; clear means 0.01 W,
            // multiplied up to the same unit. 2500 with the bit clear becomes 250000, which is 25
            // W.
            entry.maxPower = bit(descriptor[3], 0) ? maxPower : static_cast<uint32_t>(maxPower) * 100;
        }
        entry.nonOperational = bit(descriptor[3], 1);
        entry.entryLatency = drive_data::le32(descriptor, 4);
        entry.exitLatency = drive_data::le32(descriptor, 8);
        entry.relativeReadThroughput = descriptor[12] & 0x1F;
        entry.relativeReadLatency = descriptor[13] & 0x1F;
        entry.relativeWriteThroughput = descriptor[14] & 0x1F;
        entry.relativeWriteLatency = descriptor[15] & 0x1F;
        // The scale sits in the top two bits of the byte after the value, so 80h there is scale 2.
        // Active power follows the same pattern four bytes on, and its scale shares byte 22 with
        // the workload in bits 2:0.
        entry.idlePowerValid =
            scaled_Power(drive_data::le16(descriptor, 16), static_cast<uint8_t>(descriptor[18] >> 6), &entry.idlePower);
        entry.activePowerValid = scaled_Power(drive_data::le16(descriptor, 20), static_cast<uint8_t>(descriptor[22] >> 6),
                                              &entry.activePower);
        entry.activePowerWorkload = descriptor[22] & 0x07;
        // Counted as each entry is completed, so the total matches the filled entries even if the
        // loop ends early.
        ++states->numberOfPowerStates;
    }
    nvmeFeaturesCmdOpt features{};
    features.fid = NVME_FEATURE_POWER_MANAGEMENT;
    // A failure here is not passed on: the table is still usable, and activePowerState keeps the
    // value from the reset above.
    if (nvme_Get_Features(device, &features) == STATUS_SUCCESS)
    {
        states->activePowerState = features.featSetGetValue & 0x1F;
    }
    return STATUS_SUCCESS;
}

// Writes the time in the largest unit that keeps it at 1 or more, with two decimals. Text that
// does not fit textLength is cut, and a null buffer or zero length writes nothing.
void convert_NVM_Latency_To_HR_Time_Str(uint64_t nanoseconds, char* text, size_t textLength)
{
    if (text == nullptr || textLength == 0)
    {
        return;
    }
    if (nanoseconds <= 1)
    {
        snprintf(text, textLength, "%0.02f %s", static_cast<double>(nanoseconds), "ns");
        return;
    }
    struct tStep
    {
        const char* unit;
        double divisor;
    };
    // Each divisor is relative to the unit before it, so the order matters. 90,000,000,000 ns
    // passes through us, ms and 90 s to 1.5 m and stops there, because 1.5 / 60 is below 1; the
    // text is "1.50 m". Days are the last step, so longer times stay in days.
    constexpr tStep STEPS[] = {{"us", 1000}, {"ms", 1000}, {"s", 1000}, {"m", 60}, {"h", 60}, {"d", 24}};
    double value = static_cast<double>(nanoseconds);
    const char* unit = "ns";
    for (const tStep& step : STEPS)
    {
        if (value / step.divisor < 1)
        {
            break;
        }
        value /= step.divisor;
        unit = step.unit;
    }
    snprintf(text, textLength, "%0.02f %s", value, unit);
}

void print_NVM_Power_States(const nvmeSupportedPowerStates* states)
{
    if (states == nullptr)
    {
        return;
    }
    printf("\nSupported NVMe Power States\n");
    printf("\t* = current power state\n");
    printf("\t! = non-operational power state\n");
    printf("\tNR = this value was not reported by the device\n");
    printf("\n\tRead/write through put and latency meanings:\n");
    printf("\t\tRRT = Relative Read Throughput\n");
    printf("\t\tRRL = Relative Read Latency\n");
    printf("\t\tRWT = Relative Write Throughput\n");
    printf("\t\tRWL = Relative Write Latency\n");
    printf("\t\tRead/Write throughput and latency values are scaled from 0 - 100%%.\n\n");
    printf("\t100%% = max performance, 0%% = minimum relative performance.\n\n");
    printf("\n   #  Max Power: Idle Power: Active Power: RRT: RRL: RWT: RWL: Entry Time: Exit Time:\n");
    printf("-------------------------------------------------------------------------------------\n");
    // Stored power counts 0.0001 W, hence the division: 25000 prints as 2.5000 W. The valid flag
    // decides, not the number, as the power is left unset when the drive gave none.
    const auto power_Text = [](bool valid, uint32_t power, char* text, size_t length) {
        if (valid)
        {
            snprintf(text, length, "%.4f W", static_cast<double>(power) / 10000.0);
        }
        else
        {
            snprintf(text, length, "NR");
        }
    };
    // With a single state there is nothing to scale against: it is the best.
    const uint32_t steps = states->numberOfPowerStates > 1 ? states->numberOfPowerStates - 1U : 0U;
    // Turns a rank, where 0 is the best, into a percentage. With five states steps is 4, so 0
    // gives 100, 1 gives 75 and 4 gives 0. A rank above steps would come out negative and is held
    // at 0.
    const auto relative = [steps](uint8_t value) -> unsigned {
        if (steps == 0)
        {
            return 100;
        }
        const double scaled = 100.0 - static_cast<double>(value) / steps * 100.0;
        return scaled <= 0 ? 0 : (scaled >= 255 ? 255 : static_cast<unsigned>(scaled));
    };
    for (uint16_t index = 0; index < states->numberOfPowerStates && index < MAXIMUM_NVME_POWER_STATES; ++index)
    {
        const nvmePowerStateEntry& entry = states->powerState[index];
        char marker[3] = "  ";
        if (entry.powerStateNumber == states->activePowerState)
        {
            marker[0] = '*';
        }
        if (entry.nonOperational)
        {
            // Both marks can apply to one state: the result is then "*!", while a lone '!' takes
            // the first column.
            marker[marker[0] == '*' ? 1 : 0] = '!';
        }
        // Sixteen bytes hold the largest power that get_NVMe_Power_States can store: 65535 * 100
        // prints as 655.3500 W.
        char maxPower[16];
        char idlePower[16];
        char activePower[16];
        power_Text(entry.maxPowerValid, entry.maxPower, maxPower, sizeof(maxPower));
        power_Text(entry.idlePowerValid, entry.idlePower, idlePower, sizeof(idlePower));
        power_Text(entry.activePowerValid, entry.activePower, activePower, sizeof(activePower));
        // A latency of 0 means that the drive did not report one, so NR stays in place. Other
        // values are microseconds, widened to 64 bits before they become nanoseconds: 5,000,000 us
        // is already more than 32 bits hold in nanoseconds.
        char entryTime[16] = "NR";
        char exitTime[16] = "NR";
        if (entry.entryLatency != 0)
        {
            convert_NVM_Latency_To_HR_Time_Str(static_cast<uint64_t>(entry.entryLatency) * 1000, entryTime,
                                               sizeof(entryTime));
        }
        if (entry.exitLatency != 0)
        {
            convert_NVM_Latency_To_HR_Time_Str(static_cast<uint64_t>(entry.exitLatency) * 1000, exitTime,
                                               sizeof(exitTime));
        }
        printf("%s%2u %10s  %10s    %10s %4u %4u %4u %4u  %10s %10s\n", marker,
               static_cast<unsigned>(entry.powerStateNumber), maxPower, idlePower, activePower,
               relative(entry.relativeReadThroughput), relative(entry.relativeReadLatency),
               relative(entry.relativeWriteThroughput), relative(entry.relativeWriteLatency), entryTime, exitTime);
    }
}

// Whether the state exists is left to the drive: the number is not compared with the table from
// get_NVMe_Power_States, and a refusal comes back as the status of Set Features.
opStatus transition_NVM_Power_State(tDevice* device, uint8_t powerState)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != NVME_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    nvmeFeaturesCmdOpt features{};
    features.fid = NVME_FEATURE_POWER_MANAGEMENT;
    features.featSetGetValue = powerState;
    const opStatus status = nvme_Set_Features(device, &features);
    if (status != STATUS_SUCCESS && verbose(device))
    {
        printf("Power State Transition Failed in NVMe Set Features command\n");
    }
    return status;
}

// ---------------------------------------------------------------------------
// Legacy idle and standby conditions
// ---------------------------------------------------------------------------
opStatus set_Idle_Timer(tDevice* device, uint32_t hundredMilliseconds, bool restoreDefault)
{
    (void)hundredMilliseconds;
    (void)restoreDefault;
    if (device == nullptr || device->drive_info.driveType == SCSI_DRIVE)
    {
        return STATUS_BAD_PARAMETER;
    }
    return STATUS_NOT_SUPPORTED;
}

opStatus scsi_Set_Legacy_Power_Conditions(tDevice* device, bool restoreAllToDefaults,
                                          const powerConditionSettings* standby, const powerConditionSettings* idle,
                                          bool save)
{
    // Null settings are accepted only for a full restore, which does not read them. A null device
    // is caught in scsi_Set_Power_Conditions.
    if (!restoreAllToDefaults && (standby == nullptr || idle == nullptr))
    {
        return STATUS_BAD_PARAMETER;
    }
    // Only the idle and standby requests are filled in, so the other conditions stay unmarked and
    // keep their current values. Both are copied, so the defaults that fill_Defaults writes land
    // in this local structure and the caller's const settings stay as they were.
    powerConditionTimers timers{};
    if (standby != nullptr)
    {
        timers.standby = *standby;
    }
    if (idle != nullptr)
    {
        timers.idle = *idle;
    }
    return scsi_Set_Power_Conditions(device, restoreAllToDefaults, &timers, save);
}

opStatus scsi_Set_Standby_Timer_State(tDevice* device, bool enable)
{
    (void)device;
    (void)enable;
    return STATUS_BAD_PARAMETER;
}

opStatus scsi_Set_Idle_Timer_State(tDevice* device, bool enable)
{
    (void)device;
    (void)enable;
    return STATUS_BAD_PARAMETER;
}
