// Power, feature, EPC and removable-media commands.
#include "ata_power_cmds.h"

#include <cinttypes>

#include "ata_builder_kit.h"
#include "ata_opcodes.h"
#include "ata_passthrough.h"
#include "ata_rw_cmds.h"
#include "ata_send.h"

using namespace ata_kit;

namespace
{
// A non-data command with no argument: its code and texts.
struct tPlainCommand
{
    uint8_t command;
    const char* sending;
    const char* label;
};
constexpr tPlainCommand STANDBY_IMMEDIATE = {ATA_CMD_STANDBY_IMMEDIATE, "Sending ATA Standby Immediate",
                                             "Standby Immediate"};
constexpr tPlainCommand SLEEP = {ATA_CMD_SLEEP, "Sending ATA Sleep", "Sleep"};
constexpr tPlainCommand MEDIA_EJECT = {ATA_CMD_MEDIA_EJECT, "Sending ATA Media Eject", "Media Eject"};
constexpr tPlainCommand GET_MEDIA_STATUS = {ATA_CMD_GET_MEDIA_STATUS, "Sending ATA Get Media Status",
                                            "Get Media Status"};
constexpr tPlainCommand MEDIA_LOCK = {ATA_CMD_MEDIA_LOCK, "Sending ATA Media Lock", "Media Lock"};
constexpr tPlainCommand MEDIA_UNLOCK = {ATA_CMD_MEDIA_UNLOCK, "Sending ATA Media Unlock", "Media Unlock"};

// The null test is needed here because the initialiser itself accepts a null device and would
// return a command without a sense buffer. No returned registers are requested, so the caller
// learns the outcome from the status alone.
[[nodiscard]]
opStatus plain(tDevice* device, const tPlainCommand& row)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, row.command, false);
    return send_ATA_Announced(device, command, row.sending, row.label);
}

// Serves commands whose single argument travels in the count register. The announcement is a
// string because callers format the argument into it; the temporary they pass lives until this
// call returns.
[[nodiscard]]
opStatus with_Count(tDevice* device, uint8_t code, uint8_t count, const std::string& sending, const char* label)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, code, false);
    command.tfr.count = count;
    return send_ATA_Announced(device, command, sending, label);
}

// SET FEATURES 4Ah: EPC subcommand in LBA 3:0, options in LBA 7:4, timer in
// LBA 23:8, entry options in LBA 25:24 (bits 9:8 of the LBA-high word).
[[nodiscard]]
opStatus epc(tDevice* device, uint8_t subcommand, uint8_t powerCondition, uint8_t options, uint16_t timer,
             uint16_t entryBits)
{
    // A timer of 1234h is split so that 34h goes to lbaMid and 12h to the low byte of this word.
    // The shifted timer is at most FFh, so it cannot collide with the entry bits, which callers
    // pass as 100h and 200h.
    const uint16_t highWord = static_cast<uint16_t>(entryBits | (timer >> 8));
    // The power condition travels in the count register. The masks keep subcommand and options in
    // their own halves of lbaLow, so option bits passed in the low nibble would be lost. The null
    // test for the device is left to ata_Set_Features.
    return ata_Set_Features(device, ATA_SF_EXTENDED_POWER_CONDITIONS, powerCondition,
                            static_cast<uint8_t>((subcommand & 0x0F) | (options & 0xF0)), static_cast<uint8_t>(timer),
                            highWord);
}
} // namespace

[[nodiscard]]
opStatus ata_Check_Power_Mode(tDevice* device, uint8_t* mode)
{
    if (device == nullptr || mode == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Returned registers are requested because the drive reports its power mode in the count
    // register; without them there would be nothing to hand back.
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, ATA_CMD_CHECK_POWER_MODE, true);
    const opStatus status = send_ATA_Announced(device, command, "Sending ATA Check Power Mode", "Check Power Mode");
    // On failure *mode is left as it was, so callers must check the status before reading it.
    if (status == STATUS_SUCCESS)
    {
        *mode = command.rtfr.count;
    }
    return status;
}

// standbyTimer is the drive's own coded value and not a number of seconds. It goes into the count
// register unchanged, so the caller does the encoding.
[[nodiscard]]
opStatus ata_Idle(tDevice* device, uint8_t standbyTimer)
{
    return with_Count(device, ATA_CMD_IDLE, standbyTimer,
                      ata_Sending_Line("Sending ATA Idle, standby timer = %Xh", standbyTimer), "Idle");
}

[[nodiscard]]
opStatus ata_Idle_Immediate(tDevice* device, bool unload)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, ATA_CMD_IDLE_IMMEDIATE, false);
    // The unload request is recognised by this exact pattern, feature 44h with LBA 554E4Ch, so the
    // four registers must be changed together or not at all. Left at their defaults they ask for
    // an ordinary idle immediate.
    if (unload)
    {
        command.tfr.feature = 0x44;
        command.tfr.lbaLo = 0x4C;
        command.tfr.lbaMid = 0x4E;
        command.tfr.lbaHi = 0x55;
    }
    return send_ATA_Announced(device, command,
                              ata_Sending_Line("Sending ATA Idle Immediate %s", unload ? " - Unload" : ""),
                              "Idle Immediate");
}

[[nodiscard]]
opStatus ata_Standby(tDevice* device, uint8_t standbyTimer)
{
    return with_Count(device, ATA_CMD_STANDBY, standbyTimer,
                      ata_Sending_Line("Sending ATA Standby, standby timer - %Xh", standbyTimer), "Standby");
}

[[nodiscard]]
opStatus ata_Standby_Immediate(tDevice* device)
{
    return plain(device, STANDBY_IMMEDIATE);
}

// A drive in Sleep needs a reset before it accepts commands again, so the caller must be ready to
// issue one before using the device further.
[[nodiscard]]
opStatus ata_Sleep(tDevice* device)
{
    return plain(device, SLEEP);
}

[[nodiscard]]
opStatus ata_Media_Eject(tDevice* device)
{
    return plain(device, MEDIA_EJECT);
}

[[nodiscard]]
opStatus ata_Get_Media_Status(tDevice* device)
{
    return plain(device, GET_MEDIA_STATUS);
}

[[nodiscard]]
opStatus ata_Media_Lock(tDevice* device)
{
    return plain(device, MEDIA_LOCK);
}

[[nodiscard]]
opStatus ata_Media_Unlock(tDevice* device)
{
    return plain(device, MEDIA_UNLOCK);
}

[[nodiscard]]
opStatus ata_Set_Date_And_Time_Ext(tDevice* device, uint64_t timeStamp)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_48bit_Non_Data_Command(device, ATA_CMD_SET_DATE_AND_TIME_EXT, false);
    // The time stamp travels in the 48-bit LBA field, so its upper 16 bits must be zero to reach
    // the drive intact. The announcement prints the full 64-bit value.
    set_LBA_48(command, timeStamp);
    return send_ATA_Announced(device, command,
                              ata_Sending_Line("Sending ATA Set Data & Time Ext - time stamp: %016" PRIX64 "h",
                                               timeStamp),
                              "Set Data & Time Ext");
}

// Shared entry for SET FEATURES, also used by the EPC commands through epc(). lbaHighWord holds
// LBA 27:16, with bits 7:0 for lbaHi and bits 11:8 for the device register.
[[nodiscard]]
opStatus ata_Set_Features(tDevice* device, uint8_t subcommand, uint8_t count, uint8_t lbaLow, uint8_t lbaMid,
                          uint16_t lbaHighWord)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, ATA_CMD_SET_FEATURES, true);
    command.tfr.feature = subcommand;
    command.tfr.count = count;
    command.tfr.lbaLo = lbaLow;
    command.tfr.lbaMid = lbaMid;
    command.tfr.lbaHi = static_cast<uint8_t>(lbaHighWord);
    // In a 28-bit command LBA 27:24 sits in the low nibble of the device register. For a word of
    // 0312h, 12h goes to lbaHi and 3 is added here. The OR keeps the legacy and device-select bits
    // from the initialiser, and bits 15:12 of the word are dropped.
    command.tfr.deviceHead = static_cast<uint8_t>(command.tfr.deviceHead | ((lbaHighWord >> 8) & 0x0F));
    return send_ATA_Announced(device, command,
                              ata_Sending_Line("Sending ATA Set Features - subcommand %02Xh", subcommand),
                              "Set Features");
}

// Both flags set give options of 50h. Timer and entry bits stay zero, leaving lbaMid, lbaHi and
// the low device nibble free of extra bits.
[[nodiscard]]
opStatus ata_EPC_Restore_Power_Condition_Settings(tDevice* device, uint8_t powerCondition, bool defaultSettings,
                                                  bool save)
{
    return epc(device, ATA_EPC_RESTORE_POWER_CONDITION_SETTINGS, powerCondition,
               static_cast<uint8_t>((defaultSettings ? 0x40 : 0) | (save ? 0x10 : 0)), 0, 0);
}

// Delayed entry is LBA bit 25 and hold is LBA bit 24. With both set the word is 300h, which
// ata_Set_Features turns into 3 in the low nibble of the device register, with lbaHi at 0.
[[nodiscard]]
opStatus ata_EPC_Go_To_Power_Condition(tDevice* device, uint8_t powerCondition, bool delayedEntry,
                                       bool holdPowerCondition)
{
    return epc(device, ATA_EPC_GO_TO_POWER_CONDITION, powerCondition, 0, 0,
               static_cast<uint16_t>((delayedEntry ? 0x200 : 0) | (holdPowerCondition ? 0x100 : 0)));
}

// For a timer of 600 (0258h) in the smaller unit, with enable and save set, the options are 30h,
// lbaMid is 58h and lbaHi is 02h. Asking for minutes adds 80h and changes the unit but does not
// convert the number.
[[nodiscard]]
opStatus ata_EPC_Set_Power_Condition_Timer(tDevice* device, uint8_t powerCondition, uint16_t timer,
                                           bool unitsInMinutes, bool enable, bool save)
{
    return epc(device, ATA_EPC_SET_POWER_CONDITION_TIMER, powerCondition,
               static_cast<uint8_t>((unitsInMinutes ? 0x80 : 0) | (enable ? 0x20 : 0) | (save ? 0x10 : 0)), timer, 0);
}

// Switches a power condition on or off without passing a timer. Clearing enable is itself the
// request to disable, so false does not mean "leave unchanged"; enable with save gives options of
// 30h.
[[nodiscard]]
opStatus ata_EPC_Set_Power_Condition_State(tDevice* device, uint8_t powerCondition, bool enable, bool save)
{
    return epc(device, ATA_EPC_SET_POWER_CONDITION_STATE, powerCondition,
               static_cast<uint8_t>((enable ? 0x20 : 0) | (save ? 0x10 : 0)), 0, 0);
}

[[nodiscard]]
opStatus ata_EPC_Enable_EPC_Feature_Set(tDevice* device)
{
    return epc(device, ATA_EPC_ENABLE_EPC_FEATURE_SET, 0, 0, 0, 0);
}

[[nodiscard]]
opStatus ata_EPC_Disable_EPC_Feature_Set(tDevice* device)
{
    return epc(device, ATA_EPC_DISABLE_EPC_FEATURE_SET, 0, 0, 0, 0);
}

// The power source uses the count register, where other EPC commands put the power condition. Just
// the low two bits are kept, so callers must pass 0 to 3.
[[nodiscard]]
opStatus ata_EPC_Set_EPC_Power_Source(tDevice* device, uint8_t powerSource)
{
    return epc(device, ATA_EPC_SET_EPC_POWER_SOURCE, static_cast<uint8_t>(powerSource & 0x03), 0, 0, 0);
}
