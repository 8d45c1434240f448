// Words for logged ATA commands and errors: one row per register image with
// the text it must give, worked from the command families' rules.
#include "ata_command_info.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks the decoder's text against literal tables, each row holding the registers of one command
// and the exact words expected. The tests hand their rows to expect_Rows, which has command_Text
// run the decoder and compares the result; the error test keeps its own row type and loop because
// it has more inputs. Rows are filled by position, so reordering these fields changes the meaning
// of the tables, in places without a compile error.
struct commandRow
{
    uint8_t code;
    // Holds 16 bits because some commands use both bytes. For Write FPDMA Queued it carries the
    // block count (0010h gives 16), as the count register is taken up by the tag.
    uint16_t feature;
    // Zero stands for the largest transfer in the read and write rows: 65536 for the Ext commands,
    // 256 for the older ones. Queued commands keep the tag in bits 7:3, so 28h is tag 5.
    uint16_t count;
    // Holds the address registers as one number. Without LBA addressing the low byte is the sector
    // and the bytes above it the cylinder, so 123456h reads as cylinder 1234h (4660) and sector
    // 56h (86).
    uint64_t lba;
    // Bit 6 (40h) selects LBA addressing in the read, write and seek rows. The low four bits are
    // the head, or LBA bits 27:24 for the 28-bit commands: E5h with 123456h gives 5123456h, which
    // is 85079126.
    uint8_t device;
    // The full text, compared character by character, so spacing, punctuation and spelling must
    // match the decoder's output exactly.
    const char* text;
};

// Returns a std::string so that the text outlives the local buffer and is later compared by
// content, not by address.
std::string command_Text(const commandRow& row)
{
    // Zero-filled, so it reads as an empty string if nothing is written to it. The call below
    // passes no separate length, so the constant has to cover the longest text plus its
    // terminator.
    char text[ATA_COMMAND_INFO_MAX_LENGTH] = {};
    get_Command_Info(row.code, row.feature, row.count, row.lba, row.device, text);
    return text;
}

// Uses EXPECT rather than ASSERT, so a failing row does not hide the results of the rows after it.
void expect_Rows(std::initializer_list<commandRow> rows)
{
    for (const commandRow& row : rows)
    {
        // The code is widened to int because a uint8_t would stream as a character. std::hex stays
        // in force, so feature, count and LBA are also printed in hex.
        EXPECT_EQ(command_Text(row), row.text) << "command " << std::hex << int{row.code} << " feature " << row.feature
                                               << " count " << row.count << " lba " << row.lba;
    }
}
} // namespace

// Covers both addressing forms, the zero counts and the flag bits. In the stream row, feature
// 05F3h splits into CCTL 5 from the high byte, the four flags from bits 7:4 and stream 3 from the
// low bits. In the 48-bit cylinder row, byte 3 of the LBA is left out: 000100123456h gives
// cylinder 00011234h, or 70196.
TEST(AtaCommandInfo, ReadWriteCommands)
{
    expect_Rows({
        {0x25, 0, 0, 1000, 0x40, "Read DMA Ext - LBA: 1000 Count: 65536"},
        {0x25, 0, 1, 1000, 0x40, "Read DMA Ext - LBA: 1000 Count: 1"},
        {0xC8, 0, 0, 0x123456, 0xE5, "Read DMA - LBA: 85079126 Count: 256"},
        {0xC8, 0, 0, 0x123456, 0xA0, "Read DMA - Cylinder: 4660 Head: 0 Sector: 86 Count: 256"},
        {0x35, 0, 0x10, 0x000100123456, 0x03, "Write DMA Ext - Cylinder: 70196 Head: 3 Sector: 86 Count: 16"},
        {0x26, 0, 0x28, 500, 0x40, "Read DMA Queued Ext - LBA: 500 Count: 65536 Tag: 5"},
        {0x61, 0x0010, 0x4029, 77, 0xC0, "Write FPDMA Queued - LBA: 77 Count: 16 NCQ Tag: 5 FUA: 1 PRIO: 1 RARC: 1"},
        {0x2A, 0x05F3, 8, 9, 0x40, "Read Stream DMA Ext - LBA: 9 Count: 8 StreamID: 3 CCTL: 5 Urgent: 1 RC: 1 NC 1 HSE: 1"},
        {0x3B, 0x0040, 8, 9, 0x40, "Write Stream Ext - LBA: 9 Count: 8 StreamID: 0 CCTL: 0 Urgent: 0 WC: 1 Flush 0 HSE: 0"},
        {0xCC, 0, 0x10, 0x20, 0x41, "Write DMA Queued - LBA: 16777248 Count: 256 Tag: 2"},
    });
}

// Covers commands that spread one value over several registers or change meaning with a single
// bit. Command 77h, for instance, is a seek when device bit 6 is set and a timestamp when it is
// clear.
TEST(AtaCommandInfo, LogTrustedTimerAndSeekCommands)
{
    // A log's page number joins LBA bytes 5 and 1, so 010000000230h is log 30h, page 0102h (258).
    // Trusted transfers take the high length byte from the lowest LBA byte: 01h with count 2 is
    // 258. Standby timer values count 5 seconds each at the low end (0Dh is 65 seconds) and 30
    // minutes each from F1h (F3h is 90 minutes), while FCh is a special case of 21 minutes.
    expect_Rows({
        {0x2F, 0, 1, 0x01, 0x40, "Read Log Ext - Log: Summary SMART Error (Invalid Address) Page Number: 0 PageCount: 1 "
                                 "Features: 0h"},
        {0x2F, 0x0001, 0, 0x010000000230, 0x40,
         "Read Log Ext - Log: Identify Device Data Page Number: 258 PageCount: 65536 Features: 1h"},
        {0x47, 0, 2, 0x85, 0x40, "Read Log Ext DMA - Log: Host Specific (85h) Page Number: 0 PageCount: 2 Features: 0h"},
        {0x3F, 0, 2, 0xA9, 0x40, "Write Log Ext - Log: Vendor Specific (A9h) Page Number: 0 PageCount: 2 Features: 0h"},
        {0x2F, 0, 2, 0xE2, 0x40, "Read Log Ext - Log: Unknown (E2h) Page Number: 0 PageCount: 2 Features: 0h"},
        {0x5B, 0x01, 0, 0x00123400, 0x41, "Trusted Non-Data (Receive) - Protocol: TCG 1 Protocol Specific: 4660"},
        {0x5B, 0x01, 0, 0x00123400, 0x40, "Trusted Non-Data (Send) - Protocol: TCG 1 Protocol Specific: 4660"},
        {0x5C, 0xEF, 2, 0x000A0001, 0x40,
         "Trusted Receive - Protocol: ATA Security Protocol Specific: 2560 Transfer Length: 258"},
        {0x5E, 0x09, 0, 0, 0x40, "Trusted Send - Protocol: Unknown (09h) Protocol Specific: 0 Transfer Length: 0"},
        {0x92, 0x0E, 0x10, 0x000302, 0x40, "Download Microcode - Mode: Offsets - Deferred Block Count: 528 Buffer Offset: 3"},
        {0xE2, 0, 0xF1, 0, 0xA0, "Standby - Standby Timer Period: 30 Minutes"},
        {0xE2, 0, 0xFC, 0, 0xA0, "Standby - Standby Timer Period: 21 Minutes"},
        {0xE2, 0, 0xFE, 0, 0xA0, "Standby - Standby Timer Period: Unknown Timer Value (FEh)"},
        {0xE3, 0, 0x0C, 0, 0xA0, "Idle - Standby Timer Period: 1 Minutes"},
        {0xE3, 0, 0x0D, 0, 0xA0, "Idle - Standby Timer Period: 1 Minutes 5 Seconds"},
        {0xE3, 0, 0x01, 0, 0xA0, "Idle - Standby Timer Period: 5 Seconds"},
        {0xE3, 0, 0xF3, 0, 0xA0, "Idle - Standby Timer Period: 1 Hours 30 Minutes"},
        {0xE3, 0, 0x00, 0, 0xA0, "Idle - Standby Timer Period: Standby Timer Disabled"},
        {0x77, 0, 0, 0x12345, 0x40, "Seek (77h) - LBA: 74565"},
        {0x77, 0, 0, 0x12345, 0x00, "Set Date And Tme Ext - Timestamp - 74565 milliseconds"},
        {0x71, 0, 0, 0x001234, 0x02, "Seek (71h) - Cylinder: 18 Head: 2 Sector: 52"},
        {0x78, 0, 0, 0, 0x00, "Accessible Max Address - Get Native Max Address"},
        {0x78, 0x0001, 0, 4096, 0x40, "Accessible Max Address - Set Accessible Max Address - LBA: 4096"},
        {0x7C, 0x0002, 0, 500, 0x40, "Remove And Truncate - Element ID: 2h - Requested Max LBA: 500"},
        {0x37, 0, 1, 123, 0x40, "Set Max Address Ext - Maximum LBA: 123 (Volatile)"},
        {0xF9, 0x09, 3, 0x55, 0x40, "Set Max Address - Unknown (09h), LBA = 0000055h, Count = 03h"},
    });
}

// Covers subcommands, the commands wrapped in NCQ, and the fallback wording, which separates
// unknown codes such as 01h from vendor codes such as 8Fh and FAh.
TEST(AtaCommandInfo, CommandsDecodedInPlaceAndUnknownCodes)
{
    // NCQ counts pack several fields: 8018h is priority 2 in bits 15:14 and tag 3 in bits 7:3, and
    // for Send FPDMA 0218h also holds subcommand 2 in the high byte. In the Report Zones row,
    // feature 8100h gives subcommand 0 from the low byte, then the partial bit and list option 1
    // from the high byte.
    expect_Rows({
        {0x00, 0x0000, 0, 0, 0, "NOP"},
        {0x00, 0x0101, 0, 0, 0, "NOP (subcommand 01h"},
        {0x06, 0x0001, 0, 0, 0x40, "Data Set Management - TRIM"},
        {0x06, 0x0200, 0, 0, 0x40, "Data Set Management - Unknown DSM function - 2"},
        {0x07, 0x0100, 0, 0, 0x40, "Data Set Management XL - Markup LBA ranges"},
        {0x10, 0, 0, 0, 0xA0, "Recalibrate (10h)"},
        {0x45, 0x55, 0, 7, 0x40, "Write Uncorrectable Ext - Psuedo with logging  LBA: 7  Count: 65536"},
        {0x63, 0x0000, 0x8018, 0, 0x40, "NCQ Non-Data - Abort NCQ Queue: Abort All. Tag: 3 PRIO: 2"},
        {0x63, 0x0009, 0x0018, 0xAB, 0x40,
         "NCQ Non-Data - Unknown Subcommand (9h). Tag: 3 Feature: 0009h Count: 18h LBA: 0000000000ABh"},
        {0x64, 0x0008, 0x0218, 0x30, 0x40,
         "Send FPDMA - Write Log Ext DMA. Tag: 3 PRIO: 0 - Log: Identify Device Data Page Number: 0 PageCount: 8 "
         "Features: 8h"},
        {0x65, 0x0000, 0x0218, 0x40, 0x40,
         "Receive FPDMA - ZAC Management In. Tag: 3 PRIO: 0 - Report Zones, Zone Locator: 64  Partial (Unknown)  Page "
         "Count: 512 Report: (Unknown)"},
        {0x9F, 0x0101, 0, 0x1000, 0x40, "ZAC Management Out - Close Zone, Zone ID: 4096  Close All: 1"},
        {0x4A, 0x8100, 4, 0, 0x40,
         "ZAC Management In - Report Zones, Zone Locator: 0  Partial 1  Page Count: 4 Report: List Empty Zones"},
        {0xB1, 0xC2, 0, 0, 0xA0, "DCO - Identify"},
        {0xB4, 0x0012, 0x8010, 0x426B4572, 0x40, "Sanitize - Block Erase, ZNR: 1, Failure Mode: 1, Signature Valid"},
        {0xB4, 0x0020, 0, 0x46724C6A, 0x40, "Sanitize - Freeze Lock, Signature Invalid"},
        {0xE1, 0x44, 0, 0x554E4C, 0x40, "Idle Immediate - Unload"},
        {0xE9, 0xDD, 0, 0, 0x40, "Write Same - All Sectors"},
        {0xEC, 0, 0, 0, 0xA0, "Identify"},
        {0x01, 0, 0, 0, 0, "Unknown Command 01h"},
        {0xFA, 0, 0, 0, 0, "Vendor Unique Command fah"},
        {0xFF, 0, 0, 0, 0, "Vendor Unique Command ffh"},
        {0x8F, 0, 0, 0, 0, "Vendor Unique Command 8fh"},
    });
}

// Covers two commands whose feature value picks the action and decides how the other registers are
// read.
TEST(AtaCommandInfo, SetFeaturesAndSmart)
{
    // In the power condition timer rows the LBA's second byte is the timer, C7h or 199, and bit 7
    // of the low byte picks the unit: A2h counts minutes, 22h counts 100 ms steps (19900 ms).
    // SMART rows need C24Fh in LBA bits 23:8 for a valid signature, leaving the low byte for the
    // log or self-test. Log 01h is normal here but an invalid address through Read Log Ext; log
    // 03h is marked invalid here.
    expect_Rows({
        {0xEF, 0x02, 0, 0, 0xA0, "Set Features - Enable Volatile Write Cache"},
        {0xEF, 0x82, 0, 0, 0xA0, "Set Features - Disable Volatile Write Cache"},
        {0xEF, 0x03, 0x46, 0, 0xA0, "Set Features - Set Transfer Mode: Ultra DMA Mode 6"},
        {0xEF, 0x03, 0x01, 0, 0xA0, "Set Features - Set Transfer Mode: PIO default - Disable IORDY"},
        {0xEF, 0x05, 0xFE, 0, 0xA0, "Set Features - Enable Advanced Power Management - Maximum Performance (FEh)"},
        {0xEF, 0x05, 0x00, 0, 0xA0, "Set Features - Enable Advanced Power Management - Unknown APM Level (00h)"},
        {0xEF, 0x4A, 0x81, 0xC7A2, 0x40,
         "Set Features - Set Power Condition Timer - Idle_A Timer: 199 minutes, Enable: 1, Save: 0"},
        {0xEF, 0x4A, 0x81, 0xC722, 0x40,
         "Set Features - Set Power Condition Timer - Idle_A Timer: 19900 ms, Enable: 1, Save: 0"},
        {0xEF, 0x5A, 0, 0, 0xA0, "Set Features - Vendor Specific (5Ah), LBA: 0000000 Count: 00h"},
        {0xEF, 0xE0, 0, 0, 0xA0, "Set Features - Vendor Specific (E0h), LBA: 0000000 Count: 00h"},
        {0xEF, 0xF5, 0, 0, 0xA0, "Set Features - Reserved for CFA (F5h), LBA: 0000000 Count: 00h"},
        {0xEF, 0x0D, 0, 0, 0xA0, "Set Features - Unknown Feature (Dh), LBA: 0000000 Count: 00h"},
        {0xEF, 0x42, 0x80, 0, 0xA0, "Set Features - Enable Automatic Acoustic Management - Minimum Acoustic Emanation"},
        {0xEF, 0x10, 0x08, 0x0001, 0xA0,
         "Set Features - Enable SATA Feature - Enable Hardware Feature Control - Direct Head Unload"},
        {0xEF, 0x90, 0x0C, 0, 0xA0, "Set Features - Disable SATA Feature - Unknown SATA Feature (0Ch)"},
        {0xEF, 0x09, 0, 0, 0xA0, "Set Features - Address Offser Reserved Boot Area Method 09h"},
        // Through NCQ NON-DATA the subcommand and value sit in FEATURE and COUNT bits 15:8.
        {0x63, 0x0205, 0x0018, 0, 0x40, "NCQ Non-Data - Set Features. Tag: 3 - Enable Volatile Write Cache"},
        {0x63, 0x0505, 0xFE18, 0, 0x40,
         "NCQ Non-Data - Set Features. Tag: 3 - Enable Advanced Power Management - Maximum Performance (FEh)"},
        {0xB0, 0xD4, 0, 0x82, 0xA0, "SMART - Offline Immediate: Extended Self-Test (captive), SMART Signature Invalid"},
        {0xB0, 0xD4, 0, 0xC24F85, 0xA0, "SMART - Offline Immediate: Unknown 85h (captive), SMART Signature Valid"},
        {0xB0, 0xD4, 0, 0xC24FC0, 0xA0, "SMART - Offline Immediate: Vendor Specific C0h (captive), SMART Signature Valid"},
        {0xB0, 0xD5, 1, 0x00C24F03, 0xA0,
         "SMART Read Log - Log: Ext Comprehensive SMART Error (Invalid Address) PageCount: 1, SMART Signature Valid"},
        {0xB0, 0xD5, 1, 0x00000001, 0xA0, "SMART Read Log- Log: Summary SMART Error PageCount: 1, SMART Signature Invalid"},
        {0xB0, 0xD6, 2, 0x00C24F85, 0xA0,
         "SMART Write Log- Log: Host Specific (85h) PageCount: 2, SMART Signature Valid"},
        {0xB0, 0xD2, 0xF1, 0x00C24F00, 0xA0, "SMART - Enable Attribute Autosave, SMART Signature Valid"},
        {0xB0, 0xDB, 0x12, 0, 0xA0, "SMART - Unknown Auto Offline request 12h, SMART Signature Invalid"},
        {0xB0, 0xD0, 0, 0x00C24F00, 0xA0, "SMART - Read SMART Data, SMART Signature Valid"},
        {0xB0, 0xD7, 0, 0, 0xA0, "SMART - Vendor Unique D7h, LBA Low: 0h, Device: A0h SMART Signature Invalid"},
        {0xB0, 0xDC, 0, 0x05, 0xA0, "SMART - Unknown Command DCh, LBA Low: 5h, Device: A0h SMART Signature Invalid"},
    });
}

// Shows that the same bits read differently by command: error bit 0 is a completion time out for
// the stream read 2Ah but unknown for 25h, and status bit 4 is named only for the former.
TEST(AtaErrorInfo, StatusAndErrorTexts)
{
    // Fields follow the argument order of get_Error_Info, apart from the expected text at the end.
    struct row
    {
        uint8_t code;
        // Device register as sent with the command, kept apart from the one returned with the
        // error.
        uint8_t commandDevice;
        // Bit 0 says whether the error register counts. With 50h it is clear, so the abort bit in
        // error 04h is not reported.
        uint8_t status;
        // Several bits may be set at once: D4h is bits 7, 6, 4 and 2 and gives four names, with
        // the abort first rather than in bit order.
        uint8_t error;
        // Printed in decimal or as cylinder, head and sector for the read commands, and as twelve
        // hex digits for commands such as Set Features.
        uint64_t lba;
        // Supplies the head or the top LBA bits: the C8h rows send a low nibble of 0 but report
        // head 5, or LBA 5123456h, from this register.
        uint8_t errorDevice;
        const char* text;
    } rows[] = {
        {0x25, 0x40, 0x51, 0x04, 1000, 0x40, "Status: Error Reg Valid\tError: Abort\tLBA: 1000\tDevice: 40"},
        {0x25, 0x40, 0x51, 0x00, 1000, 0x40,
         "Status: Error Reg Valid\tError: Unknown Error Condition (00h)\tLBA: 1000\tDevice: 40"},
        {0x25, 0x40, 0x50, 0x04, 1000, 0x40, "Status: Unknown Status Bits Set: 50h)\tError: No Error Bits Set\tLBA: 1000\tDevice: 40"},
        {0xC8, 0xA0, 0x51, 0xD4, 0x123456, 0xA5,
         "Status: Error Reg Valid\tError: Abort, Interface CRC Error, Uncorrectable Data, ID Not Found\tCyl: 4660 Head: 5 "
         "Sector: 86\tDevice: A5"},
        {0xC8, 0xE0, 0x51, 0x40, 0x123456, 0xE5, "Status: Error Reg Valid\tError: Uncorrectable Data\tLBA: 85079126\tDevice: E5"},
        {0x2A, 0x40, 0x35, 0x01, 9, 0x40,
         "Status: Device Fault, Alignment Error, Deferred Write Error, Error Reg Valid\tError: Command Completion Time "
         "Out\tLBA: 9\tDevice: 40"},
        {0x25, 0x40, 0x31, 0x01, 9, 0x40, "Status: Device Fault, Error Reg Valid\tError: Unknown Error Condition (01h)\tLBA: 9\tDevice: 40"},
        {0x10, 0xA0, 0x51, 0x02, 0, 0xA0, "Status: Error Reg Valid\tError: Track Zero Not Found\tLBA: 000000000000h\tDevice: A0"},
        {0x11, 0xA0, 0x51, 0x02, 0, 0xA0,
         "Status: Error Reg Valid\tError: (Likely) Track Zero Not Found\tLBA: 000000000000h\tDevice: A0"},
        {0xEF, 0xA0, 0x51, 0x04, 0xABCDEF, 0xA0, "Status: Error Reg Valid\tError: Abort\tLBA: 000000ABCDEFh\tDevice: A0"},
    };
    for (const row& r : rows)
    {
        // Declared inside the loop so that each row starts with an empty buffer and cannot pass on
        // text left by the row before.
        char text[ATA_ERROR_INFO_MAX_LENGTH] = {};
        get_Error_Info(r.code, r.commandDevice, r.status, r.error, r.lba, r.errorDevice, text);
        // Both sides are C strings, so EXPECT_STREQ is needed; EXPECT_EQ would compare their
        // addresses.
        EXPECT_STREQ(text, r.text) << std::hex << int{r.code} << " " << int{r.status} << " " << int{r.error};
    }
}
