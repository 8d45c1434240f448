// SMART feature switches and the SMART capability summary, the SCSI MRIE
// setting, and the ATA SCT feature-control and error-recovery settings.
#include "smart_features.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_sct.h"
#include "ata_sct_codes.h"
#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "scsi_cmds.h"
#include "smart_attributes.h"
#include "smart_operations.h"

#include <cstdio>

namespace
{
// Written to the mrie field to turn reporting on; 0 turns it off.
constexpr uint8_t SCSI_MRIE_ON_REQUEST = 6;
constexpr uint16_t SCT_OPTION_KEEP_ACROSS_POWER_CYCLES = 0x0001;
constexpr uint32_t SCT_STATUS_LENGTH = 512;
// Byte offsets into the SCT status sector. The format version decides whether the offset below may
// be read.
constexpr size_t SCT_FORMAT_VERSION = 0;
constexpr size_t SCT_MINIMUM_ERROR_RECOVERY = 216;   // SCT status: units of 100 ms

// True when the identify word is valid and has every bit of the mask set. With mask 0x0011 a word
// of 0x0010 fails, since bit 0 is missing. A word that is not valid counts as not supported.
bool word_Bit(const tDevice* device, size_t word, uint16_t mask)
{
    const ataIdentifyView identify = identify_View(device);
    return identify.valid(word) && (identify.word(word) & mask) == mask;
}

bool is_Ata(const tDevice* device)
{
    return device->drive_info.driveType == ATA_DRIVE;
}

// SMART supported (word 82 bit 0) and enabled (word 85 bit 0).
bool smart_Usable(const tDevice* device)
{
    return is_Ata(device) && word_Bit(device, 82, 0x0001) && word_Bit(device, 85, 0x0001);
}

// Allocates the sector with the alignment the system asks for and reads the SMART data into it.
// The buffer replaces whatever the caller's object held, and its content may be used only when the
// result is STATUS_SUCCESS.
opStatus read_SMART_Sector(tDevice* device, tAlignedBuffer& sector)
{
    sector = make_Zeroed_Aligned_Buffer(ATA_SMART_SECTOR_LENGTH, device->os_info.minimumAlignment);
    if (!sector)
    {
        return STATUS_MEMORY_FAILURE;
    }
    return ata_SMART_Read_Data(device, sector.get(), ATA_SMART_SECTOR_LENGTH);
}

// The informational-exceptions page with these values: 0 with a page of
// code 1Ch, else the given failure status.
opStatus read_IE_Page(tDevice* device, uint8_t pageControl, informationalExceptionsControl* control,
                      opStatus failure)
{
    *control = {};
    // The control was cleared above, so isValid cannot be left over from an earlier read. The
    // status of the read itself is dropped in favour of the caller's failure code.
    if (get_SCSI_Informational_Exceptions_Info(device, pageControl, control, nullptr) != STATUS_SUCCESS ||
        !control->isValid)
    {
        return failure;
    }
    return STATUS_SUCCESS;
}

// Needs bit 0, SCT commands, and bit 4, feature control, of identify word 206.
bool sct_Feature_Control_Supported(const tDevice* device)
{
    return is_Ata(device) && word_Bit(device, 206, 0x0011);
}

// Error recovery control is bit 3 of the same word.
bool sct_Error_Recovery_Supported(const tDevice* device)
{
    return is_Ata(device) && word_Bit(device, 206, 0x0008);
}

// The selection code of a timer: 1 read, 2 write, 0 for no timer.
uint16_t recovery_Selection(int timer)
{
    switch (timer)
    {
    case SCT_READ_TIMER:
        return 1;
    case SCT_WRITE_TIMER:
        return 2;
    default:
        return 0;
    }
}

// Bit 7 tells whether automatic off-line collection is on and is reported by the caller, so it is
// masked off for the states below: 0x02 and 0x82 give the same text.
const char* offline_Status_Text(uint8_t status)
{
    switch (status & 0x7F)
    {
    case 0x00:
        return "Off-line Data Collection Never Started";
    case 0x02:
        return "Off-line data collection activity was completed without error";
    case 0x04:
        return "Off-line data collection activity was suspended by an interrupting command from host";
    case 0x05:
        return "Off-line data collection activity was aborted by an interrupting command from host";
    case 0x06:
        return "Off-line data collection activity was aborted by the device with a fatal error";
    default:
        break;
    }
    // Compared with the full byte, unlike the cases above, so 0x83 is not taken as in progress and
    // ends as "Reserved".
    if (status == 0x03)
    {
        return "Off-line activity in progress";
    }
    // The two ranges are the values with bit 6 set, with and without bit 7.
    if ((status >= 0x40 && status <= 0x7F) || status >= 0xC0)
    {
        return "Vendor Specific";
    }
    return "Reserved";
}

// Expects the upper four bits of the status byte already shifted down, that is 0 to 15. Codes 0 to
// 8 come from the table, 15 means in progress and the rest are reserved.
const char* self_Test_Status_Text(uint8_t status)
{
    // The position in the table is the status code. Neighbouring literals without a comma between
    // them form one entry, so a stray comma would shift the texts after it.
    static constexpr const char* TEXTS[] = {
        "Self-test routine completed without error or no self-test status is available",
        "The self-test routine was aborted by the host",
        "The self-test routine was interrupted by the host with a hardware or software reset",
        ("A fatal error or unknown test error occurred while the device was executing its self-test routine and the "
         "device was unable to complete the self-test routine"),
        "The previous self-test completed having a test element that failed and the test element that failed is not "
        "known",
        "The previous self-test completed having the electrical element of the test failed",
        "The previous self-test completed having the servo and/or seek test element of the test failed",
        "The previous self-test completed having the read element of the test failed",
        ("The previous self-test completed having a test element that failed and the device is suspected of having "
         "handling damage"),
    };
    if (status < std::size(TEXTS))
    {
        return TEXTS[status];
    }
    return status == 0x0F ? "Self-test routine in progress" : "Reserved";
}
} // namespace

// On ATA this sends the SMART enable or disable command; on SCSI it changes the mrie field of the
// informational exceptions page. Other drive types are not supported.
opStatus enable_Disable_SMART_Feature(tDevice* device, bool enable)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        // Asks only for support and not for the enabled bit, as smart_Usable would; otherwise a
        // drive with SMART off could not be turned on.
        if (!word_Bit(device, 82, 0x0001))
        {
            return STATUS_NOT_SUPPORTED;
        }
        return enable ? ata_SMART_Enable_Operations(device) : ata_SMART_Disable_Operations(device);
    case SCSI_DRIVE:
    {
        informationalExceptionsControl control{};
        // The current page is read first and written back with one field changed, so the other
        // settings keep their values.
        if (read_IE_Page(device, MPC_CURRENT_VALUES, &control, STATUS_NOT_SUPPORTED) != STATUS_SUCCESS)
        {
            return STATUS_NOT_SUPPORTED;
        }
        control.mrie = enable ? SCSI_MRIE_ON_REQUEST : 0;
        return set_SCSI_Informational_Exceptions_Info(device, true, &control);
    }
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// Sets the reporting method of a SCSI drive. With restoreDefault the mrie argument is ignored and
// replaced by the drive's default.
opStatus set_MRIE_Mode(tDevice* device, uint8_t mrie, bool restoreDefault)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != SCSI_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (restoreDefault)
    {
        informationalExceptionsControl defaults{};
        // Failing to read the defaults gives STATUS_FAILURE, while failing to read the current
        // page below gives STATUS_NOT_SUPPORTED, so a caller can tell the two apart.
        if (read_IE_Page(device, MPC_DEFAULT_VALUES, &defaults, STATUS_FAILURE) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        mrie = defaults.mrie;
    }
    informationalExceptionsControl control{};
    // Just the mrie value is taken from the default page. The remaining fields come from the
    // current one, so restoring the default does not reset them.
    if (read_IE_Page(device, MPC_CURRENT_VALUES, &control, STATUS_NOT_SUPPORTED) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    control.mrie = mrie;
    return set_SCSI_Informational_Exceptions_Info(device, true, &control);
}

namespace
{
// Autosave (capability byte 368 bit 1) and automatic off-line (byte 367 bit 1).
opStatus set_SMART_Switch(tDevice* device, bool enable, size_t capabilityByte,
                          opStatus (*command)(tDevice*, bool))
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // SMART must be enabled as well as supported, since the capability byte is read from the SMART
    // data.
    if (!smart_Usable(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer sector;
    const opStatus read = read_SMART_Sector(device, sector);
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    // Both capability bytes carry their flag in bit 1, so one mask serves either. A byte of 0x51
    // has the bit clear, and the command is not sent.
    if ((sector[capabilityByte] & 0x02) == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return command(device, enable);
}
} // namespace

opStatus set_SMART_Attribute_Autosave_State(tDevice* device, bool enable)
{
    return set_SMART_Switch(device, enable, 368, ata_SMART_Attribute_Autosave);
}

opStatus set_SMART_Auto_Offline_State(tDevice* device, bool enable)
{
    return set_SMART_Switch(device, enable, 367, ata_SMART_Auto_Offline);
}

// Reads the SMART sector once and copies the capability fields out of it. The summary is left
// untouched on any failure, so it must not be used unless the result is STATUS_SUCCESS.
opStatus get_SMART_Capability_Summary(tDevice* device, smartCapabilitySummary* summary)
{
    if (summary == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!smart_Usable(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer sector;
    const opStatus read = read_SMART_Sector(device, sector);
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    // SMART data is little-endian, low byte first: bytes 58h 02h give 0258h, or 600. Building the
    // value from bytes works the same on any host byte order.
    const auto le16 = [&sector](size_t at) { return static_cast<uint16_t>(sector[at] | sector[at + 1] << 8); };
    summary->smartVersion = le16(0);
    summary->offlineDataCollectionStatus = sector[362];
    summary->selfTestExecutionStatus = sector[363];
    summary->offlineCollectionTimeSeconds = le16(364);
    summary->offlineDataCollectionCapability = sector[367];
    // The low byte of this word is byte 368, the one tested for the autosave switch, so its bit 1
    // shows up here as 0x0002.
    summary->smartCapability = le16(368);
    summary->errorLoggingCapability = sector[370];
    summary->vendorSpecificByte = sector[371];
    summary->shortSelfTestPollingMinutes = sector[372];
    summary->extendedSelfTestPollingMinutes = sector[373];
    summary->conveyanceSelfTestPollingMinutes = sector[374];
    // The wide form of the extended polling time, used by the print function when the single byte
    // at 373 is FFh.
    summary->extendedSelfTestPollingMinutesWord = le16(375);
    return STATUS_SUCCESS;
}

// Prints a summary filled in earlier. The device is consulted for its type alone and no command is
// sent to it.
opStatus print_SMART_Capability_Summary(tDevice* device, const smartCapabilitySummary* summary)
{
    if (summary == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    printf("\n===SMART Info===\n");
    printf("SMART Version: %u\n", summary->smartVersion);
    const uint8_t offline = summary->offlineDataCollectionStatus;
    printf("Off-line Data Collection Status: \n\t%Xh - ", offline);
    printf("%s", offline_Status_Text(offline));
    // Bit 7 was left out of the status text, so it is reported here: 82h prints the completed text
    // followed by this note.
    if ((offline & 0x80) != 0)
    {
        printf(" (Auto-Off-Line Enabled)");
    }
    printf("\n");
    const uint8_t selfTest = summary->selfTestExecutionStatus;
    printf("Self Test Execution Status: %02Xh\n", selfTest);
    // One byte holds two values: the low four bits are the remainder in tenths and the high four
    // the status. F3h prints 30 percent and "Self-test routine in progress".
    printf("\tPercent Remaining: %u\n", (selfTest & 0x0Fu) * 10);
    printf("\tStatus: %s\n", self_Test_Status_Text(selfTest >> 4));
    // Indexed by bit number, so the order of the texts must match the bits of the capability byte,
    // bit 0 first.
    static constexpr const char* CAPABILITIES[] = {
        "\tExecute Off-Line Immediate", "\tAuto-Off-Line",        "\tReserved",
        "\tOff-Line Read Scanning",     "\tShort & Extended Self Test", "\tConveyance Self Test",
        "\tSelective Self Test",        "\tReserved"};
    printf("Off-Line Data Collection Capabilities:\n");
    const uint8_t capability = summary->offlineDataCollectionCapability;
    // Goes from the highest bit to the lowest, so the printed list is in the reverse order of the
    // table. The counter is signed because the loop ends when it drops below zero.
    for (int bit = 7; bit >= 0; --bit)
    {
        if ((capability & (1u << bit)) != 0)
        {
            printf("%s\n", CAPABILITIES[bit]);
        }
    }
    printf("SMART Capabilities:\n");
    if ((summary->smartCapability & 0x0002) != 0)
    {
        printf("\tAttribute Auto-Save\n");
    }
    if ((summary->smartCapability & 0x0001) != 0)
    {
        printf("\tSMART Data Saved before entering power save mode\n");
    }
    printf("Error Logging: ");
    printf("%s\n", (summary->errorLoggingCapability & 0x01) != 0 ? "Supported" : "Not Supported");
    // Dividing by 60.0 keeps the fraction: 90 seconds print as 1.50 minutes.
    printf("Time To Complete Off-Line Data Collection: %0.2f minutes\n",
           summary->offlineCollectionTimeSeconds / 60.0);
    // Bit 4 covers the short and extended tests together. The times are shown only for tests the
    // drive says it has.
    if ((capability & 0x10) != 0)
    {
        printf("Short Self Test Polling Time: %u minutes\n", summary->shortSelfTestPollingMinutes);
        // FFh in the byte is a marker that the time does not fit and is held in the word. A drive
        // that needs 300 minutes reports FFh here and 300 there.
        const unsigned extended = summary->extendedSelfTestPollingMinutes == 0xFF
                                      ? summary->extendedSelfTestPollingMinutesWord
                                      : summary->extendedSelfTestPollingMinutes;
        printf("Extended Self Test Polling Time: %u minutes\n", extended);
    }
    // Bit 5 is the conveyance self-test.
    if ((capability & 0x20) != 0)
    {
        printf("Conveyance Self Test Polling Time: %u minutes\n", summary->conveyanceSelfTestPollingMinutes);
    }
    return STATUS_SUCCESS;
}

// Turns the enable and default flags into the state code of the chosen feature and sends it. For
// features without a mapping below, stateValue is sent as given and both flags are ignored.
opStatus set_SCT_Feature_State(tDevice* device, uint16_t featureCode, bool enable, bool useDefault,
                               bool isVolatile, uint16_t stateValue)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!sct_Feature_Control_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint16_t state = stateValue;
    switch (featureCode)
    {
    case SCT_FEATURE_WRITE_CACHE:
        // State 1 is the default, 2 enabled and 3 disabled; useDefault wins over enable.
        state = useDefault ? 1 : (enable ? 2 : 3);
        break;
    case SCT_FEATURE_WRITE_CACHE_REORDERING:
        // There is no separate default code for reordering. State 1 stands for both default and
        // enabled, and 2 for disabled.
        state = (useDefault || enable) ? 1 : 2;
        break;
    case SCT_FEATURE_TEMPERATURE_LOGGING_INTERVAL:
        // The interval is a number passed in stateValue, and there is no state code to ask for its
        // default, so that request is refused.
        if (useDefault)
        {
            return STATUS_NOT_SUPPORTED;
        }
        break;
    default:
        break;
    }
    // The option bit makes the setting survive a power cycle; a volatile change is sent without
    // it.
    uint16_t options = isVolatile ? 0 : SCT_OPTION_KEEP_ACROSS_POWER_CYCLES;
    return send_ATA_SCT_Feature_Control(device, SCT_FEATURE_FUNCTION_SET_STATE, featureCode, &state, &options);
}

// The reverse of the mapping in set_SCT_Feature_State. Each output pointer may be null when the
// caller does not need that value.
opStatus get_SCT_Feature_State(tDevice* device, uint16_t featureCode, bool* enabled, bool* isDefault,
                               uint16_t* state, uint16_t* optionFlags)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!sct_Feature_Control_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint16_t current = 0;
    uint16_t unusedOptions = 0;
    opStatus status =
        send_ATA_SCT_Feature_Control(device, SCT_FEATURE_FUNCTION_RETURN_STATE, featureCode, &current, &unusedOptions);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    if (state != nullptr)
    {
        *state = current;
    }
    if (isDefault != nullptr)
    {
        *isDefault = false;
    }
    // The target is written only when the state gives an answer. For a write cache in state 1, or
    // a feature not handled below, *enabled keeps the caller's value, so it should be initialised
    // before the call.
    const auto setEnabled = [enabled](bool value) {
        if (enabled != nullptr)
        {
            *enabled = value;
        }
    };
    const auto setDefault = [isDefault]() {
        if (isDefault != nullptr)
        {
            *isDefault = true;
        }
    };
    if (featureCode == SCT_FEATURE_WRITE_CACHE)
    {
        if (current == 2)
        {
            setEnabled(true);
        }
        else if (current == 3)
        {
            setEnabled(false);
        }
        else if (current == 1)
        {
            setDefault();
        }
    }
    else if (featureCode == SCT_FEATURE_WRITE_CACHE_REORDERING)
    {
        // State 1 sets both results, as it is the default and also means enabled.
        if (current == 1)
        {
            setEnabled(true);
            setDefault();
        }
        else if (current == 2)
        {
            setEnabled(false);
        }
    }
    // The options need a second command, sent only on request. If it fails, its status is returned
    // although the state outputs above have already been filled in.
    if (optionFlags != nullptr)
    {
        uint16_t unusedState = 0;
        status = send_ATA_SCT_Feature_Control(device, SCT_FEATURE_FUNCTION_RETURN_OPTIONS, featureCode, &unusedState,
                                              optionFlags);
    }
    return status;
}

// Sets the read or write recovery limit, either for the current power cycle or as the value used
// from power-on.
opStatus set_SCT_Error_Recovery_Timer(tDevice* device, int timer, uint32_t milliseconds, bool isVolatile)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!sct_Error_Recovery_Supported(device) || recovery_Selection(timer) == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Checked in milliseconds, before the value is divided and narrowed to 16 bits for the
    // command.
    if (milliseconds > SCT_MAXIMUM_RECOVERY_MILLISECONDS)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The drive counts in units of 100 ms and the division drops the remainder: 7000 is sent as
    // 70, and so is 7050.
    return send_ATA_SCT_Error_Recovery_Control(device, isVolatile ? SCT_ERC_SET_VOLATILE : SCT_ERC_SET_POWER_ON,
                                               recovery_Selection(timer), nullptr,
                                               static_cast<uint16_t>(milliseconds / 100));
}

// Returns the limit now in force or, with currentValue false, the one applied at power-on.
opStatus get_SCT_Error_Recovery_Timer(tDevice* device, int timer, uint32_t* milliseconds, bool currentValue)
{
    if (device == nullptr || milliseconds == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!sct_Error_Recovery_Supported(device) || recovery_Selection(timer) == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint16_t value = 0;
    const opStatus status = send_ATA_SCT_Error_Recovery_Control(
        device, currentValue ? SCT_ERC_RETURN_CURRENT : SCT_ERC_RETURN_POWER_ON, recovery_Selection(timer), &value, 0);
    // The output is written on success alone. The unit is again 100 ms, so 70 becomes 7000; the
    // largest 16-bit value gives 6553500, which fits the result.
    if (status == STATUS_SUCCESS)
    {
        *milliseconds = value * 100u;
    }
    return status;
}

// Restores one timer at a time, so a caller that wants both must call it for each. No value is
// sent, as the drive supplies its own default.
opStatus restore_SCT_Error_Recovery_Timer(tDevice* device, int timer)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!sct_Error_Recovery_Supported(device) || recovery_Selection(timer) == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return send_ATA_SCT_Error_Recovery_Control(device, SCT_ERC_RESTORE_DEFAULT, recovery_Selection(timer), nullptr,
                                               0);
}

// Reads the shortest recovery limit the drive accepts from its SCT status sector. No timer is
// involved, so there is no selection to check.
opStatus get_SCT_Minimum_Error_Recovery_Time(tDevice* device, uint32_t* milliseconds)
{
    if (device == nullptr || milliseconds == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Reading the SCT status needs just bit 0 of word 206, not the error recovery bit.
    if (!is_Ata(device) || !word_Bit(device, 206, 0x0001))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer status = make_Zeroed_Aligned_Buffer(SCT_STATUS_LENGTH, device->os_info.minimumAlignment);
    if (!status)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read = send_ATA_SCT_Status(device, status.get(), SCT_STATUS_LENGTH);
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    const drive_data::tBytes sct(status.get(), SCT_STATUS_LENGTH);
    // The format version is checked before the field is read, because a sector of another format
    // need not hold the minimum at that offset. When it does, a stored 65 becomes 6500 ms.
    if (!sct_Status_Has_SMART_Status(drive_data::le16(sct, SCT_FORMAT_VERSION)))
    {
        return STATUS_NOT_SUPPORTED;
    }
    *milliseconds = static_cast<uint32_t>(drive_data::le16(sct, SCT_MINIMUM_ERROR_RECOVERY)) * 100u;
    return STATUS_SUCCESS;
}
