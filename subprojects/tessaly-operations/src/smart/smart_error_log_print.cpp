// The error-log report: a title, the count of errors, and for each error the
// drive state, its age, the commands that led to it and the error itself, as
// register bytes under a key (raw) or in words.
#include "smart_error_log.h"

#include "ata_command_info.h"
#include "memory_safety.h"
#include "time_utils.h"

#include <cstdio>
#include <iterator>

namespace
{
// The newline at each end sets the rule apart, so the heading printed after it starts on a line of
// its own.
constexpr const char* RULE = "\n===============================================\n";

// Each string goes out as a printf argument and not as the format, so a percent sign in a line
// would be printed as it stands.
void print_Lines(std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
    {
        printf("%s\n", line);
    }
}

// Explains the column heads that print_28_Bit_Entry prints in raw mode. The abbreviations here and
// the heads there are separate literals, so a renamed or moved column must be changed in both
// places. It is printed once per report, before the first entry.
void print_Key_28_Bit()
{
    print_Lines({"\t-----Command Key-----", "\tCD - Command     \tFT - Feature", "\tSC - Sector Count\tLL - LBA Low",
                 "\tLM - LBA Mid     \tLH - LBA Hi", "\tDH - Device/Head \tDC - Device Control (transport specific)",
                 "\t------Error Key------", "\tST - Status      \tER - Error", "\tSC - Sector Count\tLL - LBA Low",
                 "\tLM - LBA Mid     \tLH - LBA Hi", "\tDH - Device/Head \tVU Bytes - Extended Error Info (Vendor Unique)",
                 "\t---------------------"});
}

// The counterpart for print_48_Bit_Entry. The names ending in "e" are the extension registers,
// which hold the upper byte of a feature or count and the upper three bytes of the LBA.
void print_Key_48_Bit()
{
    print_Lines({"\t-----Command Key-----", "\tCD - Command     \tFT - Feature     \tFTe - Feature Ext",
                 "\tSC - Sector Count\tSCe - Sector Count Ext", "\tLL - LBA Low     \tLM - LBA Mid     \tLH - LBA Hi",
                 "\tLLe - LBA Low Ext\tLMe - LBA Mid Ext\tLHe - LBA Hi Ext",
                 "\tDH - Device/Head \tDC - Device Control (transport specific)", "\t------Error Key------",
                 "\tST - Status      \tER - Error", "\tSC - Sector Count\tSCe - Sector Count Ext",
                 "\tLL - LBA Low     \tLM - LBA Mid     \tLH - LBA Hi",
                 "\tLLe - LBA Low Ext\tLMe - LBA Mid Ext\tLHe - LBA Hi Ext",
                 "\tDH - Device/Head \tDC - Device Control\tVU Bytes - Extended Error Info (Vendor Unique)",
                 "\t---------------------"});
}

// The heading lines of either log; false when there is nothing more to print.
bool print_Heading(const char* title, uint8_t version, uint8_t entries, uint16_t errorCount, bool checksumsValid)
{
    printf("%s", title);
    printf("- Version %u:\n", version);
    // The entry count decides whether the report goes on. With zero entries the total error count
    // and the checksum warning are left out as well, and the callers stop on the false result.
    if (entries == 0)
    {
        printf("\tNo errors found!\n");
        return false;
    }
    // The first number is the count of entries as stored in the log. The callers cap their loops
    // at the array size, so fewer entries may be listed than are announced here.
    printf("\tFound %u errors! Total Error Count: %u\n", entries, errorCount);
    // A bad checksum adds a warning but does not stop the report; the entries are still printed.
    if (!checksumsValid)
    {
        printf("\tWARNING: Invalid checksum was detected when reading SMART Error log data!\n");
    }
    return true;
}

// "Error n - Drive State: ... Life Timestamp: ..." and its newline.
void print_Entry_Heading(unsigned number, uint8_t state, uint16_t lifeTimestamp, bool rawOutput)
{
    printf("%s", RULE);
    printf("Error %u - Drive State: ", number);
    constexpr const char* STATES[] = {"Unknown", "Sleep", "Standby", "Active/Idle", "Executing Off-line or self test"};
    // The low four bits select the state and the upper four are ignored for the choice. State 0x13
    // gives code 3, "Active/Idle", while the hex value printed in raw mode is still the full byte,
    // 13h.
    const unsigned code = state & 0x0FU;
    // Codes 0 to 4 have a name, 5 to 10 are reserved and 11 to 15 are vendor specific. The bound
    // comes from the array, so a name added to it extends the first range by itself.
    if (code < std::size(STATES))
    {
        printf("%s", STATES[code]);
        if (rawOutput)
        {
            printf("(%02Xh)", state);
        }
    }
    else if (code <= 10)
    {
        printf("Reserved (%02Xh)", state);
    }
    else
    {
        printf("Vendor Specific (%02Xh)", state);
    }
    printf(" Life Timestamp: ");
    // The life timestamp counts hours and the helper takes seconds. The operand is widened before
    // the multiplication: 65535 hours become 235926000 seconds.
    print_Seconds_As_Time_Parts(static_cast<uint64_t>(lifeTimestamp) * 3600U);
    printf("\n");
}

// A command described in words, or the reset it stands for.
void print_Command_Words(unsigned slot, const char* time, uint8_t deviceControl, uint8_t code, uint16_t feature,
                         uint16_t count, uint64_t lba, uint8_t device)
{
    // This test must come before the bit test below, because 0xFF has bit 2 set too and would
    // otherwise be reported as a software reset.
    if (deviceControl == 0xFF)
    {
        printf("%u - %s - Hardware Reset\n", slot, time);
    }
    else if ((deviceControl & 0x04) != 0)
    {
        printf("%u - %s - Software Reset\n", slot, time);
    }
    else
    {
        // Zeroed at the start, so the text is an empty string if nothing is written to it.
        char info[ATA_COMMAND_INFO_MAX_LENGTH] = {};
        get_Command_Info(code, feature, count, lba, device, info);
        printf("%u - %s - %s\n", slot, time, info);
    }
}

// Taking the array by reference keeps its length in the type, so the loop covers exactly that many
// bytes and an array of another size does not compile. The digits run together without spaces, and
// the newline ends the raw error row that the caller began.
void print_Vendor_Bytes(const uint8_t (&bytes)[VENDOR_EXTENDED_SMART_CMD_ERR_DATA_LEN])
{
    for (const uint8_t byte : bytes)
    {
        printf("%02X", byte);
    }
    printf("\n");
}

// The command code and its device register go along with the error registers because the same
// status and error bits can mean different things for different commands.
void print_Error_Words(uint8_t commandCode, uint8_t commandDevice, uint8_t status, uint8_t error, uint64_t lba,
                       uint8_t device)
{
    char info[ATA_ERROR_INFO_MAX_LENGTH] = {};
    get_Error_Info(commandCode, commandDevice, status, error, lba, device, info);
    printf("Error: %s\n", info);
}

// Prints the heading, then the commands that preceded the error, then the error registers. Raw
// mode shows the registers as columns; otherwise print_Command_Words and print_Error_Words turn
// them into text.
void print_28_Bit_Entry(unsigned number, const smartErrorEntry& entry, bool rawOutput)
{
    const smartErrorRegisters& error = entry.error;
    print_Entry_Heading(number, error.state, error.lifeTimestamp, rawOutput);
    if (rawOutput)
    {
        printf("CD FT SC LL LM LH DH DC\tTimeStamp\n");
    }
    // The stored count is capped at the array size. A larger count would make the subtraction in
    // the loop below wrap around, as both operands are unsigned.
    const size_t commands = entry.numberOfCommands < SMART_ERROR_COMMANDS ? entry.numberOfCommands : SMART_ERROR_COMMANDS;
    // The commands sit at the end of the array, so a count of two starts at the second to last
    // slot. The printed number is the slot plus one, which means a short list does not begin at 1.
    // A count of zero skips the loop.
    for (size_t slot = SMART_ERROR_COMMANDS - commands; slot < SMART_ERROR_COMMANDS; ++slot)
    {
        const smartErrorCommand& command = entry.command[slot];
        char time[TIMESTRING_MAX_LEN] = {};
        convert_Milliseconds_To_Time_String(command.timestamp, time);
        if (rawOutput)
        {
            printf("%02X %02X %02X %02X %02X %02X %02X %02X\t%s\n", command.commandOpCode, command.feature,
                   command.count, command.lbaLow, command.lbaMid, command.lbaHi, command.device, command.deviceControl,
                   time);
        }
        else
        {
            // Three register bytes make 24 bits: hi 0x01, mid 0x02 and low 0x03 give 0x010203. In
            // 28-bit addressing the top four bits are in the device register, which is passed on
            // separately.
            const uint64_t lba = static_cast<uint64_t>(command.lbaHi) << 16 | static_cast<uint64_t>(command.lbaMid) << 8 |
                                 command.lbaLow;
            print_Command_Words(static_cast<unsigned>(slot + 1), time, command.deviceControl, command.commandOpCode,
                                command.feature, command.count, lba, command.device);
        }
    }
    if (rawOutput)
    {
        printf("\nST ER SC LL LM LH DH\tVU Bytes\n");
        printf("%02X %02X %02X %02X %02X %02X %02X\t", error.status, error.error, error.count, error.lbaLow,
               error.lbaMid, error.lbaHi, error.device);
        print_Vendor_Bytes(error.extendedErrorInformation);
        return;
    }
    // The last slot holds the final command before the error, so its code and device register are
    // used to explain that error.
    const smartErrorCommand& last = entry.command[SMART_ERROR_COMMANDS - 1];
    // With no commands recorded the last slot has no meaning, and zeros are passed in its place.
    const bool hasCommand = entry.numberOfCommands > 0;
    const uint64_t lba =
        static_cast<uint64_t>(error.lbaHi) << 16 | static_cast<uint64_t>(error.lbaMid) << 8 | error.lbaLow;
    print_Error_Words(hasCommand ? last.commandOpCode : 0, hasCommand ? last.device : 0, error.status, error.error, lba,
                      error.device);
}

// Joins six register bytes in significance order, with the extension bytes above the first three.
// Bytes 01 02 03 04 05 06 in argument order give 0x060504030201. The casts are needed since a
// uint8_t is promoted to int, where shifts of 32 and 40 are undefined.
uint64_t lba48(uint8_t low, uint8_t mid, uint8_t high, uint8_t lowExt, uint8_t midExt, uint8_t highExt)
{
    return static_cast<uint64_t>(highExt) << 40 | static_cast<uint64_t>(midExt) << 32 |
           static_cast<uint64_t>(lowExt) << 24 | static_cast<uint64_t>(high) << 16 | static_cast<uint64_t>(mid) << 8 |
           low;
}

// Follows the same steps as print_28_Bit_Entry, including the cap on the count and the commands
// placed at the end of the array, but with the extension registers. The structures differ, so a
// change to the flow belongs in both functions.
void print_48_Bit_Entry(unsigned number, const extSmartErrorEntry& entry, bool rawOutput)
{
    const smartExtErrorRegisters& error = entry.extError;
    print_Entry_Heading(number, error.state, error.lifeTimestamp, rawOutput);
    if (rawOutput)
    {
        printf("CD FT FTe SC SCe LL LM LH LLe LMe LHe DH DC\tTimeStamp\n");
    }
    const size_t commands = entry.numberOfCommands < SMART_ERROR_COMMANDS ? entry.numberOfCommands : SMART_ERROR_COMMANDS;
    for (size_t slot = SMART_ERROR_COMMANDS - commands; slot < SMART_ERROR_COMMANDS; ++slot)
    {
        const smartExtErrorCommand& c = entry.command[slot];
        char time[TIMESTRING_MAX_LEN] = {};
        convert_Milliseconds_To_Time_String(c.timestamp, time);
        if (rawOutput)
        {
            printf("%02X %02X %02X  %02X %02X  %02X %02X %02X %02X  %02X  %02X  %02X %02X\t%s\n", c.commandOpCode,
                   c.feature, c.featureExt, c.count, c.countExt, c.lbaLow, c.lbaMid, c.lbaHi, c.lbaLowExt, c.lbaMidExt,
                   c.lbaHiExt, c.device, c.deviceControl, time);
        }
        else
        {
            // Feature and count are two bytes wide here: extension 0x01 with base 0x02 gives
            // 0x0102.
            print_Command_Words(static_cast<unsigned>(slot + 1), time, c.deviceControl, c.commandOpCode,
                                static_cast<uint16_t>(c.featureExt << 8 | c.feature),
                                static_cast<uint16_t>(c.countExt << 8 | c.count),
                                lba48(c.lbaLow, c.lbaMid, c.lbaHi, c.lbaLowExt, c.lbaMidExt, c.lbaHiExt), c.device);
        }
    }
    if (rawOutput)
    {
        printf("\nST ER     SC SCe LL LM LH LLe LMe LHe DH DC\tVU Bytes\n");
        // The DC column of the error row shows the transport specific byte, unlike the command
        // rows above, where it is the device control register.
        printf("%02X %02X     %02X %02X  %02X %02X %02X %02X  %02X  %02X  %02X %02X\t", error.status, error.error,
               error.count, error.countExt, error.lbaLow, error.lbaMid, error.lbaHi, error.lbaLowExt, error.lbaMidExt,
               error.lbaHiExt, error.device, error.transportSpecific);
        print_Vendor_Bytes(error.extendedErrorInformation);
        return;
    }
    const smartExtErrorCommand& last = entry.command[SMART_ERROR_COMMANDS - 1];
    const bool hasCommand = entry.numberOfCommands > 0;
    print_Error_Words(hasCommand ? last.commandOpCode : 0, hasCommand ? last.device : 0, error.status, error.error,
                      lba48(error.lbaLow, error.lbaMid, error.lbaHi, error.lbaLowExt, error.lbaMidExt, error.lbaHiExt),
                      error.device);
}
} // namespace

// Divides out each unit and carries the remainder to the next. The largest input, 4294967295,
// gives "49D:17H:2M:47S:295MS". The numbers are not padded, and the buffer must hold
// TIMESTRING_MAX_LEN characters, since an array parameter does not check its size.
void convert_Milliseconds_To_Time_String(uint32_t milliseconds, char timeString[TIMESTRING_MAX_LEN])
{
    constexpr uint32_t DAY = 86400000;
    constexpr uint32_t HOUR = 3600000;
    constexpr uint32_t MINUTE = 60000;
    constexpr uint32_t SECOND = 1000;
    uint32_t rest = milliseconds;
    const unsigned days = rest / DAY;
    rest %= DAY;
    const unsigned hours = rest / HOUR;
    rest %= HOUR;
    const unsigned minutes = rest / MINUTE;
    rest %= MINUTE;
    const unsigned seconds = rest / SECOND;
    const unsigned long millis = rest % SECOND;
    snprintf_err_handle(timeString, TIMESTRING_MAX_LEN, "%uD:%uH:%uM:%uS:%luMS", days, hours, minutes, seconds, millis);
}

void print_ATA_Summary_SMART_Error_Log(const summarySMARTErrorLog* errorLog, bool rawOutput)
{
    // The null test comes first, so the fields passed to the heading are read only from a real
    // log. A null log prints nothing.
    if (errorLog == nullptr ||
        !print_Heading("SMART Summary Error Log", errorLog->version, errorLog->numberOfEntries,
                       errorLog->deviceErrorCount, errorLog->checksumsValid))
    {
        return;
    }
    if (rawOutput)
    {
        print_Key_28_Bit();
    }
    // The second condition keeps the index inside the array when the stored count is larger than
    // the number of entries it has room for.
    for (unsigned entry = 0; entry < errorLog->numberOfEntries && entry < SMART_SUMMARY_ERROR_ENTRIES; ++entry)
    {
        print_28_Bit_Entry(entry + 1, errorLog->smartError[entry], rawOutput);
    }
}

// One structure serves both forms of the log. The extLog flag picks the title, the register key,
// the entry array and its limit, and these must agree for the rows to match their key.
void print_ATA_Comprehensive_SMART_Error_Log(const comprehensiveSMARTErrorLog* errorLog, bool rawOutput)
{
    if (errorLog == nullptr ||
        !print_Heading(errorLog->extLog ? "SMART Comprehensive Error Log (EXT)" : "SMART Comprehensive Error Log",
                       errorLog->version, errorLog->numberOfEntries, errorLog->deviceErrorCount,
                       errorLog->checksumsValid))
    {
        return;
    }
    if (rawOutput)
    {
        errorLog->extLog ? print_Key_48_Bit() : print_Key_28_Bit();
    }
    if (errorLog->extLog)
    {
        for (unsigned entry = 0; entry < errorLog->numberOfEntries && entry < SMART_EXT_COMPREHENSIVE_ERROR_ENTRIES;
             ++entry)
        {
            print_48_Bit_Entry(entry + 1, errorLog->extSmartError[entry], rawOutput);
        }
        // Ends the extended case here, as the loop below reads the 28-bit array.
        return;
    }
    for (unsigned entry = 0; entry < errorLog->numberOfEntries && entry < SMART_COMPREHENSIVE_ERROR_ENTRIES; ++entry)
    {
        print_28_Bit_Entry(entry + 1, errorLog->smartError[entry], rawOutput);
    }
}
