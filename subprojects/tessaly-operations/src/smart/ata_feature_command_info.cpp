// Words for logged SET FEATURES and SMART commands: the subcommand, the value
// it sets and, for SMART, whether the command carried the SMART signature.
#include "ata_command_info.h"

#include "ata_log_names.h"
#include "memory_safety.h"

#include <cinttypes>
#include <iterator>

namespace
{
// Each of these sizes counts the terminating zero. A helper that receives only a char pointer
// prints with its constant as the limit, so the caller must declare its buffer with the same
// constant. Before lengthening a text, check that it still fits: "PIO default - Disable IORDY" is
// 27 characters against a limit of 31.
constexpr size_t TRANSFER_MODE_LENGTH = 31;
constexpr size_t APM_LEVEL_STRING_LENGTH = 51;
constexpr size_t WRV_MODE_STRING_LENGTH = 41;
constexpr size_t POWER_CONDITION_STRING_LENGTH = 31;
constexpr size_t POWER_SOURCE_STRING_LENGTH = 21;
constexpr size_t SATA_FEATURE_LENGTH = 81;
constexpr size_t HARDWARE_FEATURE_NAME_LENGTH = 31;
constexpr size_t SMART_SIGNATURE_VALIDITY_LENGTH = 11;
constexpr size_t SMART_LOG_ADDRESS_NAME_LENGTH = 41;
constexpr size_t SMART_OFFLINE_TEST_NAME_LENGTH = 41;

// Short name for the size of the caller's result buffer. The functions here receive that buffer as
// a pointer, even where the parameter is written as an array, so sizeof would give the size of a
// pointer and this constant has to be passed instead.
constexpr size_t OUT = ATA_COMMAND_INFO_MAX_LENGTH;

// One row of a lookup table searched by fixed_Text. The same shape serves the SET FEATURES
// subcommands, the EPC power conditions and the plain SMART subcommands, so the key is not a
// subcommand in every table.
struct tFixedText
{
    uint8_t subcommand;
    const char* text;
};

// Subcommands whose text takes nothing but the command name.
constexpr tFixedText FIXED_SET_FEATURES[] = {
    {0x01, "Enable 8-bit Data Transfers"},
    {0x02, "Enable Volatile Write Cache"},
    {0x04, "Enable All Automatic Defect Reassignment"},
    {0x06, "Enable Power Up In Standby (PUIS)"},
    {0x07, "PUIS Spin-Up"},
    {0x0A, "Enable CFA Power Mode 1"},
    {0x0C, "Enable Device Life Control"},
    {0x31, "Disable Media Status Notification"},
    {0x33, "Disable Retries"},
    {0x55, "Disable Read Look-Ahead"},
    {0x5D, "Enable Release Interrupt"},
    {0x5E, "Enable Service Interrupt"},
    {0x5F, "Enable Method To Disable Data Transfer After Error Detection"},
    {0x66, "Disable Reverting to Poweron Defaults"},
    {0x77, "Disable ECC"},
    {0x81, "Disable 8-bit Data Transfers"},
    {0x82, "Disable Volatile Write Cache"},
    {0x84, "Disable All Automatic Defect Reassignment"},
    {0x85, "Disable Advanced Power Management"},
    {0x86, "Disable Power Up In Standby"},
    {0x88, "Enable ECC"},
    {0x8A, "Disable CFA Power Mode 1"},
    {0x8B, "Disable Write-Read-Verify"},
    {0x8C, "Disable Device Life Control"},
    {0x95, "Enable Media Status Notification"},
    {0x99, "Enable Retries"},
    {0xAA, "Enable Read Look-Ahead"},
    {0xBB, "Set 4 Bytes ECC Data For Read/Write Long"},
    {0xC1, "Disable Free-Fall Control"},
    {0xC2, "Disable Automatic Acoustic Management"},
    {0xCC, "Enable Reverting to Poweron Defaults"},
    {0xDD, "Disable Release Interrupt"},
    {0xDE, "Disable Service Interrupt"},
    {0xDF, "Disable Method To Disable Data Transfer After Error Detection"},
};

// Linear search where the first matching row wins. A null return is the normal "not listed"
// answer, which callers use to move on to their next way of decoding, so the result must be tested
// before it is printed.
const char* fixed_Text(const tFixedText* table, size_t rows, uint8_t subcommand)
{
    for (size_t row = 0; row < rows; ++row)
    {
        if (table[row].subcommand == subcommand)
        {
            return table[row].text;
        }
    }
    return nullptr;
}

// Position 0 is the lowest bit. The bool result is promoted to int when passed to a %d conversion,
// so flags appear in the text as 0 or 1.
bool bit(uint64_t value, unsigned position)
{
    return ((value >> position) & 1) != 0;
}

// Splits the value into a mode type in the upper five bits and a mode number in the lower three.
// For example, 45h gives type 8 and number 5, printed as "Ultra DMA Mode 5", and 22h gives type 4
// and number 2, printed as "MWDMA Mode 2".
void transfer_Mode(uint8_t value, char* out)
{
    const unsigned mode = value >> 3;
    const unsigned number = value & 0x07;
    switch (mode)
    {
    case 0:
        // For the PIO default type only number 1 changes the text; the other numbers all read as
        // the plain default.
        snprintf_err_handle(out, TRANSFER_MODE_LENGTH, "%s", number == 1 ? "PIO default - Disable IORDY" : "PIO default");
        break;
    case 1:
        snprintf_err_handle(out, TRANSFER_MODE_LENGTH, "PIO Flow Control Mode %u", number);
        break;
    case 2:
        snprintf_err_handle(out, TRANSFER_MODE_LENGTH, "SWDMA Mode %u", number);
        break;
    case 4:
        snprintf_err_handle(out, TRANSFER_MODE_LENGTH, "MWDMA Mode %u", number);
        break;
    case 8:
        snprintf_err_handle(out, TRANSFER_MODE_LENGTH, "Ultra DMA Mode %u", number);
        break;
    default:
        snprintf_err_handle(out, TRANSFER_MODE_LENGTH, "Unknown %02Xh", value);
        break;
    }
}

// 01h to 7Fh are the levels that permit standby and 80h to FDh the ones that do not, with the
// lowest value of each range named as its minimum power level. 00h and FFh lie outside every range
// and end up as unknown.
void apm_Level(uint8_t value, char* out)
{
    if (value == 0x01)
    {
        snprintf_err_handle(out, APM_LEVEL_STRING_LENGTH, "Minimum Power Consumption w/ Standby (%02Xh)", value);
    }
    else if (value >= 0x02 && value <= 0x7F)
    {
        snprintf_err_handle(out, APM_LEVEL_STRING_LENGTH, "Intermediate Power Management w/ Standby (%02Xh)", value);
    }
    else if (value == 0x80)
    {
        snprintf_err_handle(out, APM_LEVEL_STRING_LENGTH, "Minimum Power Consumption w/o Standby (%02Xh)", value);
    }
    else if (value >= 0x81 && value <= 0xFD)
    {
        snprintf_err_handle(out, APM_LEVEL_STRING_LENGTH, "Intermediate Power Management w/o Standby (%02Xh)", value);
    }
    else if (value == 0xFE)
    {
        snprintf_err_handle(out, APM_LEVEL_STRING_LENGTH, "Maximum Performance (%02Xh)", value);
    }
    else
    {
        snprintf_err_handle(out, APM_LEVEL_STRING_LENGTH, "Unknown APM Level (%02Xh)", value);
    }
}

// The mode and its parameter come from different command fields: the caller passes the low LBA
// byte as mode and the count as value. Value matters only for mode 3.
void write_Read_Verify_Mode(uint8_t mode, uint8_t value, char* out)
{
    switch (mode)
    {
    case 0:
        snprintf_err_handle(out, WRV_MODE_STRING_LENGTH, "%s", "Mode 0 (All Sectors)");
        break;
    case 1:
        snprintf_err_handle(out, WRV_MODE_STRING_LENGTH, "%s", "Mode 1 (1st 65536 Sectors)");
        break;
    case 2:
        snprintf_err_handle(out, WRV_MODE_STRING_LENGTH, "%s", "Mode 2 (Vendor Specific # of Sectors)");
        break;
    case 3:
        // The count is in units of 1024 sectors, so 2 prints 2048 and the largest value, 255,
        // prints 261120.
        snprintf_err_handle(out, WRV_MODE_STRING_LENGTH, "Mode 3 (1st %u Sectors))", static_cast<unsigned>(value) * 1024U);
        break;
    default:
        snprintf_err_handle(out, WRV_MODE_STRING_LENGTH, "Unknown WRV Mode (%02Xh)", mode);
        break;
    }
}

// Turns the power condition ID into a name. FFh is a real entry here, addressing every supported
// condition at once, and not an error marker.
void power_Condition(uint8_t value, char* out)
{
    const tFixedText names[] = {{0x00, "Standby_Z"}, {0x01, "Standby_Y"}, {0x81, "Idle_A"},
                                {0x82, "Idle_B"},    {0x83, "Idle_C"},    {0xFF, "All Supported"}};
    if (const char* name = fixed_Text(names, std::size(names), value))
    {
        snprintf_err_handle(out, POWER_CONDITION_STRING_LENGTH, "%s", name);
    }
    else
    {
        snprintf_err_handle(out, POWER_CONDITION_STRING_LENGTH, "Unknown Pwr Cond (%02Xh)", value);
    }
}

// The subcommand is in the low four bits of word, and the meaning of the other bits depends on it:
// bit 4 is Save for subcommands 0, 2 and 3, while bits 24 and 25 are used only by subcommand 1.
// Value is normally the power condition ID, but subcommand 6 reads it as a power source.
void epc_Info(const char* name, uint8_t value, uint32_t word, char* out)
{
    char condition[POWER_CONDITION_STRING_LENGTH] = {};
    power_Condition(value, condition);
    const unsigned subcommand = word & 0x0F;
    switch (subcommand)
    {
    case 0:
        snprintf_err_handle(out, OUT, "%s - Restore Power Condition Settings - %s Default: %d Save: %d", name, condition,
                            bit(word, 6), bit(word, 4));
        break;
    case 1:
        // Bits 24 and 25 lie above a 28-bit command's three LBA bytes. They are right only because
        // get_Set_Features_Command_Info has already merged the low device bits into word for this
        // subcommand.
        snprintf_err_handle(out, OUT, "%s - Go To Power Condition - %s Delay: %d Hold: %d", name, condition,
                            bit(word, 25), bit(word, 24));
        break;
    case 2:
    {
        // The timer is the 16 bits from bit 8 to bit 23, and bit 7 selects its unit: minutes when
        // set, steps of 100 ms when clear. With word 000A22h the timer is 10, bit 7 is clear and
        // bit 5 is set, so the text reads 1000 ms, Enable 1, Save 0. The largest product, 65535 *
        // 100, still fits in 32 bits.
        const unsigned timer = (word >> 8) & 0xFFFF;
        if (bit(word, 7))
        {
            snprintf_err_handle(out, OUT, "%s - Set Power Condition Timer - %s Timer: %u minutes, Enable: %d, Save: %d",
                                name, condition, timer, bit(word, 5), bit(word, 4));
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Set Power Condition Timer - %s Timer: %u ms, Enable: %d, Save: %d", name,
                                condition, timer * 100, bit(word, 5), bit(word, 4));
        }
        break;
    }
    case 3:
        snprintf_err_handle(out, OUT, "%s - Set Power Condition State - %s Enable: %d, Save: %d", name, condition,
                            bit(word, 5), bit(word, 4));
        break;
    case 4:
        snprintf_err_handle(out, OUT, "%s - Enable EPC Feature", name);
        break;
    case 5:
        snprintf_err_handle(out, OUT, "%s - Disable EPC Feature", name);
        break;
    case 6:
    {
        char source[POWER_SOURCE_STRING_LENGTH] = {};
        // Only the low two bits of the value select the source, so 0 and 3 are the two codes
        // reported as unknown.
        const unsigned kind = value & 0x03;
        if (kind == 1 || kind == 2)
        {
            snprintf_err_handle(source, sizeof(source), "%s", kind == 1 ? "Battery" : "Not Battery");
        }
        else
        {
            snprintf_err_handle(source, sizeof(source), "Unknown (%01Xh)", kind);
        }
        snprintf_err_handle(out, OUT, "%s - Set EPC Power Source - %s", name, source);
        break;
    }
    default:
        snprintf_err_handle(out, OUT, "%s - Unknown EPC Subcommand (%02Xh) - %s LBA: %07uh", name, subcommand, condition,
                            word);
        break;
    }
}

// The tests must stay in this order, because most of them check only an upper bound. 00h has to be
// taken out before the range up to 7Fh, and 80h before the range up to FDh, or those values would
// get the wider range's text.
void acoustic_Info(const char* name, uint8_t value, char* out)
{
    if (value == 0x00)
    {
        snprintf_err_handle(out, OUT, "%s - Enable Automatic Acoustic Management - Vendor Specific", name);
    }
    else if (value <= 0x7F)
    {
        snprintf_err_handle(out, OUT, "%s - Enable Automatic Acoustic Management - Retired (%02Xh)", name, value);
    }
    else if (value == 0x80)
    {
        snprintf_err_handle(out, OUT, "%s - Enable Automatic Acoustic Management - Minimum Acoustic Emanation", name);
    }
    else if (value <= 0xFD)
    {
        snprintf_err_handle(out, OUT,
                            "%s - Enable Automatic Acoustic Management - Intermediate Acoustic Mangement Levels (%02Xh)",
                            name, value);
    }
    else if (value == 0xFE)
    {
        snprintf_err_handle(out, OUT, "%s - Enable Automatic Acoustic Management - Maximum Performance", name);
    }
    else
    {
        snprintf_err_handle(out, OUT, "%s - Enable Automatic Acoustic Management - Reserved (%02Xh)", name, value);
    }
}

// The subcommands whose text depends on the value (or on the LBA); false for
// the others.
bool valued_Info(const char* name, uint8_t subcommand, uint8_t value, uint32_t word, char* out)
{
    switch (subcommand)
    {
    case 0x20:
        // The count is in units of 10 ms, so 100 prints as 1000 milliseconds. The multiplication
        // is unsigned int, so it does not wrap at eight bits.
        snprintf_err_handle(out, OUT, "%s - TCL Set CCTL - %u milliseconds", name, value * 10U);
        return true;
    case 0x21:
        snprintf_err_handle(out, OUT, "%s - TCL Error Handling - %s", name,
                            value == 1 ? "Read/Write Continuous" : "Abort");
        return true;
    case 0x44:
        snprintf_err_handle(out, OUT, "%s - Set Vendor Specific ECC Data For Read/Write Long: %u Bytes", name, value);
        return true;
    case 0x54:
        snprintf_err_handle(out, OUT, "%s - Set Cache Segments - %u Segments", name, value);
        return true;
    case 0x9A:
        // The count is in units of 4 mA: 125 prints as 500 mA and 255 as 1020 mA.
        snprintf_err_handle(out, OUT, "%s - Set Device Maximum Average Current: %u mA", name, value * 4U);
        return true;
    case 0xAB:
        snprintf_err_handle(out, OUT, "%s - Set Maximum Prefetch: %u sectors", name, value);
        return true;
    case 0x43:
        // The PIO time is a 16-bit number split over two fields, with its low byte in the count
        // and its high byte in LBA bits 0 to 7. The DMA time is the single byte in LBA bits 8 to
        // 15. Count 10h with LBA 0302h gives PIO 528 (2 * 256 + 16) and DMA 3.
        snprintf_err_handle(out, OUT, "%s - Set Maximum Host Interface Sector Times - PIO: %u DMA: %u", name,
                            (word & 0xFF) * 256U + value, (word >> 8) & 0xFF);
        return true;
    case 0x45:
        switch (value)
        {
        case 0:
            snprintf_err_handle(out, OUT,
                                "%s - Set Rate Basis - Time Of Manufacture Until Time Indicated by Date and Time Timestamp",
                                name);
            break;
        case 4:
            snprintf_err_handle(out, OUT, "%s - Set Rate Basis - Time Elapsed Since Most Recent Power On Reset", name);
            break;
        case 8:
            snprintf_err_handle(out, OUT, "%s - Set Rate Basis - Time Indicated By Power On Hours Device Statistic", name);
            break;
        case 15:
            snprintf_err_handle(out, OUT, "%s - Set Rate Basis - Undetermined", name);
            break;
        default:
            snprintf_err_handle(out, OUT, "%s - Set Rate Basis - Unknown(%02Xh)", name, value);
            break;
        }
        return true;
    case 0x62:
        // This check also guards the array index below; a fourth mode needs both a new array entry
        // and a higher limit here.
        if (value <= 2)
        {
            const char* modes[] = {"Disabled", "Report Error", "Report Error, Data Condition Unknown"};
            snprintf_err_handle(out, OUT, "%s - Long Physical Sector Alignment Error Reporting - %s", name, modes[value]);
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Long Physical Sector Alignment Error Reporting - Unknown Mode (%02Xh)",
                                name, value);
        }
        return true;
    case 0x63:
        if (value == 1 || value == 2)
        {
            snprintf_err_handle(out, OUT, "%s - Device Statistics Notification - %s", name,
                                value == 1 ? "Enable" : "Disable");
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Device Statistics Notification - Unknown Subcommand (%02Xh)", name,
                                value);
        }
        return true;
    case 0xC3:
        // Any nonzero count is reported as enable, not just 1; the same holds for the next
        // subcommand.
        snprintf_err_handle(out, OUT, "%s - %s Sense Data Reporting", name, value != 0 ? "Enable" : "Disable");
        return true;
    case 0xC4:
        snprintf_err_handle(out, OUT, "%s - %s Sense Data Reporting For Successful NCQ Commands", name,
                            value != 0 ? "Enable" : "Disable");
        return true;
    case 0x41:
        if (value != 0)
        {
            snprintf_err_handle(out, OUT, "%s - Enable Free-Fall Control - Sensitivity: %02uh", name, value);
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Enable Free-Fall Control: Vendor Recommended Sensitivity", name);
        }
        return true;
    case 0x42:
        acoustic_Info(name, value, out);
        return true;
    case 0x03:
    {
        char mode[TRANSFER_MODE_LENGTH] = {};
        transfer_Mode(value, mode);
        snprintf_err_handle(out, OUT, "%s - Set Transfer Mode: %s", name, mode);
        return true;
    }
    case 0x05:
    {
        char level[APM_LEVEL_STRING_LENGTH] = {};
        apm_Level(value, level);
        snprintf_err_handle(out, OUT, "%s - Enable Advanced Power Management - %s", name, level);
        return true;
    }
    case 0x0B:
    {
        char mode[WRV_MODE_STRING_LENGTH] = {};
        // The mode is taken from the LBA while the count travels along as the mode 3 parameter,
        // which is why both are passed.
        write_Read_Verify_Mode(static_cast<uint8_t>(word & 0xFF), value, mode);
        snprintf_err_handle(out, OUT, "%s - Enable Write-Read-Verify: %s", name, mode);
        return true;
    }
    case 0x4A:
        epc_Info(name, value, word, out);
        return true;
    case 0x10:
    case 0x90:
        // One subcommand enables and the other disables, and the count selects the SATA feature.
        // Word is passed on because feature 08h takes its function code from the LBA.
        get_SATA_Feature_Control_Command_Info(name, subcommand == 0x10, value, word, out);
        return true;
    default:
        return false;
    }
}
} // namespace

// Builds the feature text in a local buffer first and then puts it behind the command name and the
// direction. It is reached through valued_Info for SET FEATURES subcommands 10h and 90h. Of the
// LBA, only the low 16 bits are used, and only for feature 08h.
void get_SATA_Feature_Control_Command_Info(const char* commandName, bool enable, uint8_t sataFeature, uint64_t lba,
                                           char sataFeatureInfo[ATA_COMMAND_INFO_MAX_LENGTH])
{
    // The index is the feature code itself, so a new name must go at its exact position. A null
    // entry keeps a position without naming it: code 00h then falls through to the unknown text,
    // and 08h is handled before the table is consulted.
    constexpr const char* FEATURES[] = {
        nullptr,
        "Nonzero Buffer Offsets",
        "DMA Setup FIS Auto Activation Optimization",
        "Device Initiated Interface Power State Transitions",
        "Guaranteed In Order Data Delivery",
        "Asynchronous Notification",
        "Software Settings Preservation",
        "Device Automatic Partial To Slumber Transitions",
        nullptr,   // 08h: hardware feature control, with its function
        "Device Sleep",
        "Hybrid Information",
        "Power Disable",
    };
    char feature[SATA_FEATURE_LENGTH] = {};
    if (sataFeature == 0x08)
    {
        char function[HARDWARE_FEATURE_NAME_LENGTH] = {};
        const unsigned code = static_cast<unsigned>(lba & 0xFFFF);
        if (code == 0x0001)
        {
            snprintf_err_handle(function, sizeof(function), "%s", "Direct Head Unload");
        }
        else if (code >= 0xF000)
        {
            // Codes from F000h up are the vendor range. The test comes after the one for 0001h,
            // and whatever remains, including 0000h, is printed as an unknown function.
            snprintf_err_handle(function, sizeof(function), "Vendor Specific (%04Xh)", code);
        }
        else
        {
            snprintf_err_handle(function, sizeof(function), "Unknown Function (%04Xh)", code);
        }
        snprintf_err_handle(feature, sizeof(feature), "Enable Hardware Feature Control - %s", function);
    }
    else if (sataFeature < std::size(FEATURES) && FEATURES[sataFeature] != nullptr)
    {
        snprintf_err_handle(feature, sizeof(feature), "%s", FEATURES[sataFeature]);
    }
    else
    {
        snprintf_err_handle(feature, sizeof(feature), "Unknown SATA Feature (%02Xh)", sataFeature);
    }
    snprintf_err_handle(sataFeatureInfo, OUT, "%s - %s SATA Feature - %s", commandName, enable ? "Enable" : "Disable",
                        feature);
}

// Extracts subcommand, value and LBA from the registers, then tries the decoders from specific to
// general: the fixed table, a few subcommands that print their own code, valued_Info, and last the
// vendor, CFA and unknown ranges. The first that matches writes the text and ends the search, so a
// subcommand added to the fixed table hides any case for it further down.
void get_Set_Features_Command_Info(const char* commandName, uint8_t commandOpCode, uint16_t features,
                                   uint16_t count, uint64_t lba, uint8_t device,
                                   char setFeaturesInfo[ATA_COMMAND_INFO_MAX_LENGTH])
{
    // Opcode 63h is the queued form of the command, which carries the subcommand and the count in
    // the upper bytes of their 16-bit fields. Features 4A05h therefore yields subcommand 4Ah when
    // queued, but 05h for any other opcode.
    const bool ncq = commandOpCode == 0x63;
    const uint8_t subcommand = static_cast<uint8_t>(ncq ? features >> 8 : features & 0xFF);
    const uint8_t value = static_cast<uint8_t>(ncq ? count >> 8 : count & 0xFF);
    // The LBA bits above 31 are dropped here, so the text never shows them.
    uint32_t word = static_cast<uint32_t>(lba & UINT32_MAX);
    if (!ncq && subcommand == 0x4A)
    {
        // A 28-bit command keeps LBA bits 24 to 27 in the low four bits of the device register.
        // EPC needs them for its Delay and Hold flags: device 41h with LBA 000001h becomes
        // 01000001h, a Go To Power Condition with Hold set. The queued form already has these bits
        // in its LBA and skips this step.
        word = static_cast<uint32_t>((lba & 0x00FFFFFF) | static_cast<uint32_t>(device & 0x0F) << 24);
    }
    char* out = setFeaturesInfo;
    if (const char* text = fixed_Text(FIXED_SET_FEATURES, std::size(FIXED_SET_FEATURES), subcommand))
    {
        snprintf_err_handle(out, OUT, "%s - %s", commandName, text);
        return;
    }
    switch (subcommand)
    {
    case 0x09:
    case 0x89:
        snprintf_err_handle(out, OUT, "%s - Address Offser Reserved Boot Area Method %02Xh", commandName, subcommand);
        return;
    case 0x69:
    case 0x96:
        snprintf_err_handle(out, OUT, "%s - CFA (%02Xh) - NOP, Accepted for Compatibility", commandName, subcommand);
        return;
    case 0x97:
        snprintf_err_handle(out, OUT, "%s - CFA (%02Xh) - Accepted for Compatibility", commandName, subcommand);
        return;
    default:
        break;
    }
    if (valued_Info(commandName, subcommand, value, word, out))
    {
        return;
    }
    // These ranges stop just short of listed subcommands: 5Dh to 5Fh and DDh to DFh are in the
    // fixed table and never get this far. Here the raw LBA and count are printed, because nothing
    // is known about their meaning.
    if ((subcommand >= 0x56 && subcommand <= 0x5C) || (subcommand >= 0xD6 && subcommand <= 0xDC) || subcommand == 0xE0)
    {
        snprintf_err_handle(out, OUT, "%s - Vendor Specific (%Xh), LBA: %07X Count: %02Xh", commandName, subcommand, word,
                            value);
    }
    else if (subcommand >= 0xF0)
    {
        snprintf_err_handle(out, OUT, "%s - Reserved for CFA (%Xh), LBA: %07X Count: %02Xh", commandName, subcommand, word,
                            value);
    }
    else
    {
        snprintf_err_handle(out, OUT, "%s - Unknown Feature (%Xh), LBA: %07X Count: %02Xh", commandName, subcommand, word,
                            value);
    }
}

namespace
{
// Bit 7 separates captive tests from offline ones: 02h is the extended test run offline and 82h
// the same test run captive. 7Fh is the exception, as it aborts a running test.
void offline_Test_Name(uint8_t test, char* out)
{
    constexpr size_t SIZE = SMART_OFFLINE_TEST_NAME_LENGTH;
    switch (test)
    {
    case 0x00:
        snprintf_err_handle(out, SIZE, "%s", "SMART Off-line routine");
        return;
    case 0x01:
        snprintf_err_handle(out, SIZE, "%s", "Short Self-Test (offline)");
        return;
    case 0x02:
        snprintf_err_handle(out, SIZE, "%s", "Extended Self-Test (offline)");
        return;
    case 0x03:
        snprintf_err_handle(out, SIZE, "%s", "Conveyance Self-Test (offline)");
        return;
    case 0x04:
        snprintf_err_handle(out, SIZE, "%s", "Selective Self-Test (offline)");
        return;
    case 0x7F:
        snprintf_err_handle(out, SIZE, "%s", "Abort Self-Test");
        return;
    case 0x81:
        snprintf_err_handle(out, SIZE, "%s", "Short Self-Test (captive)");
        return;
    case 0x82:
        snprintf_err_handle(out, SIZE, "%s", "Extended Self-Test (captive)");
        return;
    case 0x83:
        snprintf_err_handle(out, SIZE, "%s", "Conveyance Self-Test (captive)");
        return;
    case 0x84:
        snprintf_err_handle(out, SIZE, "%s", "Selective Self-Test (captive)");
        return;
    default:
        break;
    }
    // Only codes without a name arrive here, so each bound needs just an upper limit. 05h to 3Fh
    // are unknown and 40h to 7Eh vendor specific on the offline side; 80h and 85h to 8Fh are
    // unknown and 90h upwards vendor specific on the captive side.
    if (test < 0x40)
    {
        snprintf_err_handle(out, SIZE, "Unknown %Xh (offline)", test);
    }
    else if (test < 0x7F)
    {
        snprintf_err_handle(out, SIZE, "Vendor Specific %Xh (offline)", test);
    }
    else if (test < 0x90)
    {
        snprintf_err_handle(out, SIZE, "Unknown %Xh (captive)", test);
    }
    else
    {
        snprintf_err_handle(out, SIZE, "Vendor Specific %Xh (captive)", test);
    }
}

// Logs that exist only as general-purpose logs: no SMART log command reaches them.
bool general_Purpose_Only(uint8_t address)
{
    return address == 0x03 || address == 0x07 || address == 0x08 || address == 0x0A || address == 0x0C ||
           (address >= 0x0F && address <= 0x15) || address == 0x19 || (address >= 0x20 && address <= 0x25) ||
           address == 0x2F;
}

// A general-purpose-only address still gets its log name and page count, with "(Invalid Address)"
// added, so the reader can see what the host asked for. The address is the low LBA byte and pages
// is the count.
void smart_Log_Info(const char* name, bool write, uint8_t address, uint8_t pages, const char* signature, char* out)
{
    char log[SMART_LOG_ADDRESS_NAME_LENGTH] = {};
    get_ATA_Log_Address_Name(address, log, sizeof(log));
    const char* direction = write ? "Write" : "Read";
    if (general_Purpose_Only(address))
    {
        snprintf_err_handle(out, OUT, "%s %s Log - Log: %s (Invalid Address) PageCount: %u, SMART Signature %s", name,
                            direction, log, pages, signature);
    }
    else
    {
        snprintf_err_handle(out, OUT, "%s %s Log- Log: %s PageCount: %u, SMART Signature %s", name, direction, log,
                            pages, signature);
    }
}
} // namespace

// Every text produced here ends with the state of the signature, even when the subcommand is
// unknown. Subcommands that need no other field are looked up first; the rest read the count, the
// low LBA byte or both. The device register is only printed, in the two fallback texts.
void get_SMART_Command_Info(uint8_t subcommand, uint8_t count, uint32_t lba, uint8_t device,
                            char smartInfo[ATA_COMMAND_INFO_MAX_LENGTH])
{
    const char* name = "SMART";
    char signature[SMART_SIGNATURE_VALIDITY_LENGTH] = {};
    // The signature is C2h in the high LBA byte and 4Fh in the middle one. The shift drops the low
    // byte, which carries a log address or test number instead: C24F06h is valid with 06h as its
    // low byte. An invalid signature changes only this word, and the command is still decoded.
    snprintf_err_handle(signature, sizeof(signature), "%s", ((lba >> 8) & 0xFFFF) == 0xC24F ? "Valid" : "Invalid");
    const uint8_t lbaLow = static_cast<uint8_t>(lba & 0xFF);
    constexpr tFixedText PLAIN[] = {
        {0xD0, "Read SMART Data"},   {0xD1, "Read SMART Threshold Data"}, {0xD3, "Save Attributes"},
        {0xD8, "Enable Operations"}, {0xD9, "Disable Operations"},        {0xDA, "Return Status"},
    };
    if (const char* text = fixed_Text(PLAIN, std::size(PLAIN), subcommand))
    {
        snprintf_err_handle(smartInfo, OUT, "%s - %s, SMART Signature %s", name, text, signature);
        return;
    }
    switch (subcommand)
    {
    case 0xD2:
    case 0xDB:
    {
        const bool autosave = subcommand == 0xD2;
        const char* what = autosave ? "Attribute Autosave" : "Auto Offline";
        // Both subcommands switch off with count 00h but use different counts to switch on: F1h
        // for attribute autosave and F8h for automatic offline. An F8h sent with D2h is therefore
        // reported as an unknown request.
        if (count == (autosave ? 0xF1 : 0xF8) || count == 0x00)
        {
            snprintf_err_handle(smartInfo, OUT, "%s - %s %s, SMART Signature %s", name,
                                count == 0x00 ? "Disable" : "Enable", what, signature);
        }
        else
        {
            snprintf_err_handle(smartInfo, OUT, "%s - Unknown %s request %Xh, SMART Signature %s", name, what, count,
                                signature);
        }
        return;
    }
    case 0xD4:
    {
        char test[SMART_OFFLINE_TEST_NAME_LENGTH] = {};
        offline_Test_Name(lbaLow, test);
        snprintf_err_handle(smartInfo, OUT, "%s - Offline Immediate: %s, SMART Signature %s", name, test, signature);
        return;
    }
    case 0xD5:
    case 0xD6:
        smart_Log_Info(name, subcommand == 0xD6, lbaLow, count, signature, smartInfo);
        return;
    default:
        break;
    }
    // D7h stands alone among the lower codes as vendor unique, alongside everything from E0h up.
    // What remains, such as DCh to DFh or any unlisted code below D0h, is printed as an unknown
    // command.
    if (subcommand == 0xD7 || subcommand >= 0xE0)
    {
        snprintf_err_handle(smartInfo, OUT, "%s - Vendor Unique %Xh, LBA Low: %Xh, Device: %Xh SMART Signature %s", name,
                            subcommand, lbaLow, device, signature);
    }
    else
    {
        snprintf_err_handle(smartInfo, OUT, "%s - Unknown Command %Xh, LBA Low: %Xh, Device: %Xh SMART Signature %s", name,
                            subcommand, lbaLow, device, signature);
    }
}
