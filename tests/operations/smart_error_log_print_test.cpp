// The error-log report, compared whole: titles, counts, the raw key and
// register rows, the words of commands and errors, drive states, time stamps.
#include "smart_error_log.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One summary error: a hardware reset, then READ DMA EXT of LBA 123456h that
// ended with an uncorrectable error, 25 power-on hours into the drive's life.
summarySMARTErrorLog summary_Log()
{
    // Each entry has five command slots, filled from the end. With two commands the used slots are
    // 3 and 4, oldest first, and the report numbers them 4 and 5.
    summarySMARTErrorLog log{};
    log.version = 1;
    log.numberOfEntries = 1;
    log.deviceErrorCount = 7;
    log.checksumsValid = true;
    smartErrorEntry& entry = log.smartError[0];
    entry.numberOfCommands = 2;
    // FFh in the first field, device control, is what marks a hardware reset; the other registers
    // are zero. The time stamp of 1000 ms prints as one second.
    entry.command[3] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 1000};
    // After device control come feature, count, LBA low, mid and high, device, and command 25h. 56
    // 34 12 is therefore LBA 123456h, or 1193046. 90061001 ms is one each of day, hour, minute,
    // second and millisecond, so a mixed-up unit would show.
    entry.command[4] = {0x00, 0x00, 0x00, 0x56, 0x34, 0x12, 0x40, 0x25, 90061001};
    // Error register 40h is the uncorrectable data bit and 51h is the status. 03h is the drive
    // state, and 25 is the life time in hours, printed as 1 day 1 hour.
    entry.error = {0, 0x40, 0x00, 0x56, 0x34, 0x12, 0x40, 0x51, {}, 0x03, 25};
    for (uint8_t index = 0; index < VENDOR_EXTENDED_SMART_CMD_ERR_DATA_LEN; ++index)
    {
        // Gives every byte its own value, A0h up to B2h, so the raw report shows a byte that is
        // lost, repeated or out of order.
        entry.error.extendedErrorInformation[index] = static_cast<uint8_t>(0xA0 + index);
    }
    return log;
}

// Returns what print writes to stdout. Google Test allows only one stdout capture at a time, so
// print must not start another.
template <typename Print>
std::string captured(Print print)
{
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

// Register key of the 28-bit log, printed only in raw mode. The reports are compared whole, so
// every tab and padding space here counts.
const std::string KEY_28 = "\t-----Command Key-----\n"
                           "\tCD - Command     \tFT - Feature\n"
                           "\tSC - Sector Count\tLL - LBA Low\n"
                           "\tLM - LBA Mid     \tLH - LBA Hi\n"
                           "\tDH - Device/Head \tDC - Device Control (transport specific)\n"
                           "\t------Error Key------\n"
                           "\tST - Status      \tER - Error\n"
                           "\tSC - Sector Count\tLL - LBA Low\n"
                           "\tLM - LBA Mid     \tLH - LBA Hi\n"
                           "\tDH - Device/Head \tVU Bytes - Extended Error Info (Vendor Unique)\n"
                           "\t---------------------\n";
const std::string RULE = "\n===============================================\n";
} // namespace

// "Found 1" is the number of entries held in the log, while the total of 7 is the drive's own
// error count. The count register is 0, which for READ DMA EXT means 65536 sectors.
TEST(ErrorLogReport, SummaryInWords)
{
    const summarySMARTErrorLog log = summary_Log();
    EXPECT_EQ(captured([&] { print_ATA_Summary_SMART_Error_Log(&log, false); }),
              "SMART Summary Error Log- Version 1:\n"
              "\tFound 1 errors! Total Error Count: 7\n" +
                  RULE +
                  "Error 1 - Drive State: Active/Idle Life Timestamp:  1 day 1 hour \n"
                  "4 - 0D:0H:0M:1S:0MS - Hardware Reset\n"
                  "5 - 1D:1H:1M:1S:1MS - Read DMA Ext - LBA: 1193046 Count: 65536\n"
                  "Error: Status: Error Reg Valid\tError: Uncorrectable Data\tLBA: 1193046\tDevice: 40\n");
}

TEST(ErrorLogReport, SummaryRaw)
{
    summarySMARTErrorLog log = summary_Log();
    // A bad checksum adds a warning line but must not hold back the entries, which are still
    // printed in full.
    log.checksumsValid = false;
    // The raw columns are not in the order of the struct: the command comes first and device
    // control last, so the reset row ends in FF and the read row starts with 25.
    EXPECT_EQ(captured([&] { print_ATA_Summary_SMART_Error_Log(&log, true); }),
              "SMART Summary Error Log- Version 1:\n"
              "\tFound 1 errors! Total Error Count: 7\n"
              "\tWARNING: Invalid checksum was detected when reading SMART Error log data!\n" +
                  KEY_28 + RULE +
                  "Error 1 - Drive State: Active/Idle(03h) Life Timestamp:  1 day 1 hour \n"
                  "CD FT SC LL LM LH DH DC\tTimeStamp\n"
                  "00 00 00 00 00 00 00 FF\t0D:0H:0M:1S:0MS\n"
                  "25 00 00 56 34 12 40 00\t1D:1H:1M:1S:1MS\n"
                  "\nST ER SC LL LM LH DH\tVU Bytes\n"
                  "51 40 00 56 34 12 40\tA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2\n");
}

TEST(ErrorLogReport, EmptyAndNullLogs)
{
    // checksumsValid is false here too, yet no warning is expected: with no entries the report
    // ends at "No errors found!", without even the raw key. extLog alone decides whether the title
    // says (EXT).
    comprehensiveSMARTErrorLog empty{};
    empty.version = 1;
    empty.extLog = true;
    EXPECT_EQ(captured([&] { print_ATA_Comprehensive_SMART_Error_Log(&empty, true); }),
              "SMART Comprehensive Error Log (EXT)- Version 1:\n\tNo errors found!\n");
    empty.extLog = false;
    EXPECT_EQ(captured([&] { print_ATA_Comprehensive_SMART_Error_Log(&empty, false); }),
              "SMART Comprehensive Error Log- Version 1:\n\tNo errors found!\n");
    // A null log prints nothing at all, not even a title.
    EXPECT_EQ(captured([] { print_ATA_Summary_SMART_Error_Log(nullptr, false); }), "");
    EXPECT_EQ(captured([] { print_ATA_Comprehensive_SMART_Error_Log(nullptr, true); }), "");
}

// READ FPDMA QUEUED of 8 blocks at LBA 010203040506h, tag 5, that ended with
// ID NOT FOUND; the only command of the entry, with no life time at all.
TEST(ErrorLogReport, ExtendedEntryRawAndInWords)
{
    comprehensiveSMARTErrorLog log{};
    log.version = 1;
    log.extLog = true;
    log.numberOfEntries = 1;
    log.deviceErrorCount = 1;
    log.checksumsValid = true;
    extSmartErrorEntry& entry = log.extSmartError[0];
    entry.extEntry = true;
    entry.numberOfCommands = 1;
    // Each low LBA byte is followed by its extended byte: 06 03, 05 02, 04 01 make 010203040506h,
    // or 1108152157446. For this queued command the block count is in the feature field, 08h, and
    // the tag is in bits 7:3 of the count field: 28h shifted right by 3 is 5.
    entry.command[4] = {0x00, 0x08, 0x00, 0x28, 0x00, 0x06, 0x03, 0x05, 0x02, 0x04, 0x01, 0x40, 0x60, 0x00, 60000};
    // Here device control comes first, 0Ch, and is printed in the last register column. Error 10h
    // is ID Not Found. A life time of 0 leaves the text after "Life Timestamp:" empty.
    entry.extError = {0x0C, 0x10, 0x08, 0x00, 0x06, 0x03, 0x05, 0x02, 0x04, 0x01, 0x40, 0x41, {}, 0x0B, 0};
    EXPECT_EQ(captured([&] { print_ATA_Comprehensive_SMART_Error_Log(&log, false); }),
              "SMART Comprehensive Error Log (EXT)- Version 1:\n"
              "\tFound 1 errors! Total Error Count: 1\n" +
                  RULE +
                  "Error 1 - Drive State: Vendor Specific (0Bh) Life Timestamp:  \n"
                  "5 - 0D:0H:1M:0S:0MS - Read FPDMA Queued - LBA: 1108152157446 Count: 8 NCQ Tag: 5 FUA: 0 PRIO: 0 "
                  "RARC: 0\n"
                  "Error: Status: Error Reg Valid\tError: ID Not Found\tLBA: 1108152157446\tDevice: 40\n");
    // The same log in raw form. The extended LBA bytes move behind the three low ones, so the
    // stored 06 03 05 02 04 01 prints as 06 05 04 03 02 01.
    EXPECT_EQ(captured([&] { print_ATA_Comprehensive_SMART_Error_Log(&log, true); }),
              "SMART Comprehensive Error Log (EXT)- Version 1:\n"
              "\tFound 1 errors! Total Error Count: 1\n"
              "\t-----Command Key-----\n"
              "\tCD - Command     \tFT - Feature     \tFTe - Feature Ext\n"
              "\tSC - Sector Count\tSCe - Sector Count Ext\n"
              "\tLL - LBA Low     \tLM - LBA Mid     \tLH - LBA Hi\n"
              "\tLLe - LBA Low Ext\tLMe - LBA Mid Ext\tLHe - LBA Hi Ext\n"
              "\tDH - Device/Head \tDC - Device Control (transport specific)\n"
              "\t------Error Key------\n"
              "\tST - Status      \tER - Error\n"
              "\tSC - Sector Count\tSCe - Sector Count Ext\n"
              "\tLL - LBA Low     \tLM - LBA Mid     \tLH - LBA Hi\n"
              "\tLLe - LBA Low Ext\tLMe - LBA Mid Ext\tLHe - LBA Hi Ext\n"
              "\tDH - Device/Head \tDC - Device Control\tVU Bytes - Extended Error Info (Vendor Unique)\n"
              "\t---------------------\n" +
                  RULE +
                  "Error 1 - Drive State: Vendor Specific (0Bh) Life Timestamp:  \n"
                  "CD FT FTe SC SCe LL LM LH LLe LMe LHe DH DC\tTimeStamp\n"
                  "60 08 00  28 00  06 05 04 03  02  01  40 00\t0D:0H:1M:0S:0MS\n"
                  "\nST ER     SC SCe LL LM LH LLe LMe LHe DH DC\tVU Bytes\n"
                  "41 10     08 00  06 05 04 03  02  01  40 0C\t00000000000000000000000000000000000000\n");
}

TEST(ErrorLogReport, DriveStatesAndResets)
{
    struct row
    {
        // The low four bits choose the state: 21h is Sleep just as 01h would be. Reserved and
        // vendor-specific headings show the whole byte, so 5Ah is not shortened to 0Ah.
        uint8_t state;
        // 04h is the soft reset bit and FFh marks a hardware reset. Either one replaces the
        // command name, although the command register holds ECh, IDENTIFY, in every row.
        uint8_t deviceControl;
        const char* heading;
        const char* command;
    } rows[] = {
        {0x00, 0x04, "Unknown", "5 - 0D:0H:0M:0S:0MS - Software Reset\n"},
        {0x21, 0x00, "Sleep", "5 - 0D:0H:0M:0S:0MS - Identify\n"},
        {0x04, 0x00, "Executing Off-line or self test", "5 - 0D:0H:0M:0S:0MS - Identify\n"},
        {0x05, 0x00, "Reserved (05h)", "5 - 0D:0H:0M:0S:0MS - Identify\n"},
        {0x5A, 0x00, "Reserved (5Ah)", "5 - 0D:0H:0M:0S:0MS - Identify\n"},
        {0x0F, 0xFF, "Vendor Specific (0Fh)", "5 - 0D:0H:0M:0S:0MS - Hardware Reset\n"},
    };
    for (const row& r : rows)
    {
        summarySMARTErrorLog log{};
        log.numberOfEntries = 1;
        log.checksumsValid = true;
        log.smartError[0].numberOfCommands = 1;
        log.smartError[0].command[4] = {r.deviceControl, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0};
        log.smartError[0].error = {0, 0x04, 0, 0, 0, 0, 0xA0, 0x51, {}, r.state, 0};
        const std::string out = captured([&] { print_ATA_Summary_SMART_Error_Log(&log, false); });
        // Heading and command line are searched for as one string, so nothing may be printed
        // between them.
        EXPECT_NE(out.find(std::string("Error 1 - Drive State: ") + r.heading + " Life Timestamp:  \n" + r.command),
                  std::string::npos)
            << out;
        // For this command the LBA is expected as twelve hex digits, not in decimal as for the
        // reads above.
        EXPECT_NE(out.find("Error: Status: Error Reg Valid\tError: Abort\tLBA: 000000000000h\tDevice: A0\n"),
                  std::string::npos)
            << out;
    }
}

TEST(ErrorLogReport, CommandTimeStamps)
{
    char text[TIMESTRING_MAX_LEN] = {};
    convert_Milliseconds_To_Time_String(90061001, text);
    EXPECT_STREQ(text, "1D:1H:1M:1S:1MS");
    // The largest 32-bit time stamp, 4294967295 ms: 49 days leave 61367295 ms, 17 hours leave
    // 167295, 2 minutes leave 47295, which is 47 s and 295 ms.
    convert_Milliseconds_To_Time_String(UINT32_MAX, text);
    EXPECT_STREQ(text, "49D:17H:2M:47S:295MS");
    // The buffer still holds the longer text from the call before, so this also checks that the
    // new string is terminated at its own end.
    convert_Milliseconds_To_Time_String(0, text);
    EXPECT_STREQ(text, "0D:0H:0M:0S:0MS");
}
