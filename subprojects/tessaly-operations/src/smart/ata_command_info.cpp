// Words for the commands and errors of an ATA error log: one row per command
// code says its name and which decoder describes its fields; the decoders of
// each family and the status and error text follow.
#include "ata_command_info.h"

#include "ata_log_names.h"
#include "memory_safety.h"

#include <cinttypes>
#include <cstring>
#include <iterator>

namespace
{
// Size of the buffer that the decoders below write to. They get a bare char pointer and print with
// this bound, so whoever calls them must supply at least this many bytes.
constexpr size_t OUT = ATA_COMMAND_INFO_MAX_LENGTH;
constexpr size_t ATA_STATUS_MESSAGE_MAX_LENGTH = 256;
constexpr size_t ATA_ERROR_MESSAGE_MAX_LENGTH = 256;
// Must hold the longest text get_ATA_Log_Address_Name can write plus the terminator. "Current
// Device Internal Status" takes 30 characters and so needs 31 bytes; check this length when a
// longer log name is added.
constexpr size_t GPL_LOG_NAME_LENGTH = 32;
constexpr size_t TRUSTED_CMD_SECURITY_PROTOCOL_NAME_LENGTH = 31;
// Fits the longest mode name, "Offsets - Immediate", at 19 characters plus the terminator. A
// longer mode name needs a larger value here.
constexpr size_t DOWNLOAD_COMMAND_SUBCOMMAND_NAME_LENGTH = 21;
constexpr size_t STANDBY_TIMER_PERIOD_LENGTH = 31;
constexpr size_t ZONE_REPORT_OPTIONS_STRING_LENGTH = 61;
constexpr size_t ABORT_TYPE_STRING_LENGTH = 31;
constexpr size_t UNCORRECTABLE_OPTION_STRING_LENGTH = 31;
constexpr size_t SANITIZE_SIGNATURE_VALID_LENGTH = 11;
constexpr size_t NCQ_PREFIX_LENGTH = 54;   // the longest of the NCQ prefix texts

// Narrow register values widen to 64 bits before the shift, so a position up to 63 is valid for
// whatever register is passed. The bool result prints as 0 or 1 through %d.
bool bit(uint64_t value, unsigned position)
{
    return ((value >> position) & 1) != 0;
}

// Both ends are inclusive, with high given first. The value is shifted down by low and masked to
// high - low + 1 bits: bits(0x1234, 15, 8) gives 0x12. The result is a 32-bit unsigned, so a field
// must not be wider than 32 bits.
unsigned bits(uint64_t value, unsigned high, unsigned low)
{
    return static_cast<unsigned>((value >> low) & ((UINT64_C(1) << (high - low + 1)) - 1));
}

// A count field where 0 stands for the largest count (256 or 65536).
unsigned count_Of(unsigned value, unsigned zeroMeans)
{
    return value == 0 ? zeroMeans : value;
}

// Bit 6 of the DEVICE register selects LBA addressing; when it is clear, the same registers hold a
// cylinder, head and sector. The decoders use this to choose between the two address texts.
bool lba_Mode(uint8_t device)
{
    return bit(device, 6);
}

// LBA 23:0 with DEVICE 3:0 laid over bits 27:24.
uint32_t lba28(uint64_t lba, uint8_t device)
{
    // Anything in lba above bit 23 is dropped, because a 28-bit command keeps its top four address
    // bits in DEVICE. With lba 0x123456 and device 0xE5 the result is 0x05123456. The upper half
    // of DEVICE holds flags and must not leak into the address.
    return static_cast<uint32_t>((lba & 0x00FFFFFF) | static_cast<uint32_t>(device & 0x0F) << 24);
}

// NCQ fields of COUNT: tag 7:3, priority 15:14.
unsigned ncq_Tag(uint16_t count)
{
    // Five bits, so the tag runs from 0 to 31. A COUNT of 0x4028 gives tag 5 here and priority 1
    // from ncq_Prio.
    return bits(count, 7, 3);
}

unsigned ncq_Prio(uint16_t count)
{
    return bits(count, 15, 14);
}

// Selects the decoder that get_Command_Info calls for a table row. The switch there has no
// default, so a new family needs its own case; without one the code would drop through to
// in_Place_Info and probably end up as an unknown command.
enum class eFamily
{
    NameOnly,
    ReadWrite,
    GplLog,
    Trusted,
    Download,
    IdleStandby,
    SetMax,
    ZacIn,
    ZacOut,
    SetFeatures,
    Smart,
};

// One row of the command table. The name points to a string literal, so it stays valid for the
// whole run and can be passed on without copying.
struct tCommand
{
    uint8_t code;
    eFamily family;
    const char* name;
};

// Lookup is a linear search that takes the first match, so a code must appear only once; the
// ascending order is for readers. Rows win over in_Place_Info, which means a code handled there
// must not be added here unless its family decoder is to take over. ReadWrite rows must also agree
// with read_Write_Command, which get_Error_Info uses to choose its address format.
constexpr tCommand COMMANDS[] = {
    {0x08, eFamily::NameOnly, "Device Reset"},
    {0x0B, eFamily::NameOnly, "Request Sense Data"},
    {0x20, eFamily::ReadWrite, "Read Sectors"},
    {0x21, eFamily::ReadWrite, "Read Sectors (No Retry)"},
    {0x22, eFamily::ReadWrite, "Read Long"},
    {0x23, eFamily::ReadWrite, "Read Long (No Retry)"},
    {0x24, eFamily::ReadWrite, "Read Sectors Ext"},
    {0x25, eFamily::ReadWrite, "Read DMA Ext"},
    {0x26, eFamily::ReadWrite, "Read DMA Queued Ext"},
    {0x27, eFamily::NameOnly, "Read Max Address Ext"},
    {0x29, eFamily::ReadWrite, "Read Multiple Ext"},
    {0x2A, eFamily::ReadWrite, "Read Stream DMA Ext"},
    {0x2B, eFamily::ReadWrite, "Read Stream Ext"},
    {0x2F, eFamily::GplLog, "Read Log Ext"},
    {0x30, eFamily::ReadWrite, "Write Sectors"},
    {0x31, eFamily::ReadWrite, "Write Sectors (No Retry)"},
    {0x32, eFamily::ReadWrite, "Write Long"},
    {0x33, eFamily::ReadWrite, "Write Long (No Retry)"},
    {0x34, eFamily::ReadWrite, "Write Sectors Ext"},
    {0x35, eFamily::ReadWrite, "Write DMA Ext"},
    {0x36, eFamily::ReadWrite, "Write DMA Queued Ext"},
    {0x37, eFamily::SetMax, "Set Max Address Ext"},
    {0x39, eFamily::ReadWrite, "Write Multiple Ext"},
    {0x3A, eFamily::ReadWrite, "Write Stream DMA Ext"},
    {0x3B, eFamily::ReadWrite, "Write Stream Ext"},
    {0x3C, eFamily::ReadWrite, "Write Verify"},
    {0x3D, eFamily::ReadWrite, "Write DMA FUA Ext"},
    {0x3E, eFamily::ReadWrite, "Write DMA Queued FUA Ext"},
    {0x3F, eFamily::GplLog, "Write Log Ext"},
    {0x40, eFamily::ReadWrite, "Read Verify"},
    {0x41, eFamily::ReadWrite, "Read Verify (No Retry)"},
    {0x42, eFamily::ReadWrite, "Read Verify Ext"},
    {0x47, eFamily::GplLog, "Read Log Ext DMA"},
    {0x4A, eFamily::ZacIn, "ZAC Management In"},
    {0x50, eFamily::NameOnly, "Format Tracks"},
    {0x57, eFamily::GplLog, "Write Log Ext DMA"},
    {0x5B, eFamily::Trusted, "Trusted Non-Data"},
    {0x5C, eFamily::Trusted, "Trusted Receive"},
    {0x5D, eFamily::Trusted, "Trusted Receive DMA"},
    {0x5E, eFamily::Trusted, "Trusted Send"},
    {0x5F, eFamily::Trusted, "Trusted Send DMA"},
    {0x60, eFamily::ReadWrite, "Read FPDMA Queued"},
    {0x61, eFamily::ReadWrite, "Write FPDMA Queued"},
    {0x90, eFamily::NameOnly, "Execute Drive Diagnostic"},
    {0x92, eFamily::Download, "Download Microcode"},
    {0x93, eFamily::Download, "Download Microcode DMA"},
    {0x94, eFamily::NameOnly, "Alternate Standby Immediate (94h)"},
    {0x95, eFamily::NameOnly, "Alternate Idle Immediate (95h)"},
    {0x96, eFamily::IdleStandby, "Alternate Standby (96h)"},
    {0x97, eFamily::IdleStandby, "Alternate Standby (97h)"},
    {0x98, eFamily::NameOnly, "Alternate Check Power Mode (98h)"},
    {0x99, eFamily::NameOnly, "Alternate Sleep (99h)"},
    {0x9F, eFamily::ZacOut, "ZAC Management Out"},
    {0xA0, eFamily::NameOnly, "ATA Packet Command"},
    {0xA1, eFamily::NameOnly, "Identify Packet Device"},
    {0xB0, eFamily::Smart, "SMART"},
    {0xC4, eFamily::ReadWrite, "Read Multiple"},
    {0xC5, eFamily::ReadWrite, "Write Multiple"},
    {0xC7, eFamily::ReadWrite, "Read DMA Queued"},
    {0xC8, eFamily::ReadWrite, "Read DMA"},
    {0xC9, eFamily::ReadWrite, "Read DMA (No Retry)"},
    {0xCA, eFamily::ReadWrite, "Write DMA"},
    {0xCB, eFamily::ReadWrite, "Write DMA (No Retry)"},
    {0xCC, eFamily::ReadWrite, "Write DMA Queued"},
    {0xCE, eFamily::ReadWrite, "Write Multiple FUA Ext"},
    {0xDA, eFamily::NameOnly, "Get Media Status"},
    {0xDB, eFamily::NameOnly, "Acknowledge Media Change"},
    {0xDC, eFamily::NameOnly, "Post Boot"},
    {0xDD, eFamily::NameOnly, "Pre Boot"},
    {0xDE, eFamily::NameOnly, "Door Lock"},
    {0xDF, eFamily::NameOnly, "Door Unlock"},
    {0xE0, eFamily::NameOnly, "Standby Immediate"},
    {0xE2, eFamily::IdleStandby, "Standby"},
    {0xE3, eFamily::IdleStandby, "Idle"},
    {0xE4, eFamily::NameOnly, "Read Buffer"},
    {0xE5, eFamily::NameOnly, "Check Power Mode"},
    {0xE6, eFamily::NameOnly, "Sleep"},
    {0xE7, eFamily::NameOnly, "Flush Cache"},
    {0xE8, eFamily::NameOnly, "Write Buffer"},
    {0xEA, eFamily::NameOnly, "Flush Cache Ext"},
    {0xEB, eFamily::NameOnly, "Write Buffer DMA"},
    {0xEC, eFamily::NameOnly, "Identify"},
    {0xED, eFamily::NameOnly, "Media Eject"},
    {0xEE, eFamily::NameOnly, "Identify DMA"},
    {0xEF, eFamily::SetFeatures, "Set Features"},
    {0xF1, eFamily::NameOnly, "Security Set Password"},
    {0xF2, eFamily::NameOnly, "Security Unlock"},
    {0xF3, eFamily::NameOnly, "Security Erase Prepare"},
    {0xF4, eFamily::NameOnly, "Security Erase Unit"},
    {0xF5, eFamily::NameOnly, "Security Freeze Lock"},
    {0xF6, eFamily::NameOnly, "Security Disable Password"},
    {0xF8, eFamily::NameOnly, "Read Max Address"},
    {0xF9, eFamily::SetMax, "Set Max Address"},
};

// Returns a pointer into the static table, or null for a code without a row. Null is a normal
// outcome: get_Command_Info then tries the decoders that work without a table row.
const tCommand* find_Command(uint8_t code)
{
    for (const tCommand& row : COMMANDS)
    {
        if (row.code == code)
        {
            return &row;
        }
    }
    return nullptr;
}

// Lets the decoders name a group of opcodes as a braced list at the call. The list only has to
// live for the duration of the call, as nothing keeps a reference to it.
bool in(uint8_t code, std::initializer_list<uint8_t> codes)
{
    for (const uint8_t listed : codes)
    {
        if (listed == code)
        {
            return true;
        }
    }
    return false;
}

// CHS address of a 48-bit command.
void chs48(const char* name, uint64_t lba, uint8_t device, unsigned count, char* out)
{
    // The upper 24 bits of the 48-bit value carry the high halves of the fields and the lower 24
    // bits the low halves. For lba 0x000105000203 the cylinder is 1 * 65536 + 2 = 65538 and the
    // sector is 5 * 256 + 3 = 1283. The 64-bit constant keeps the multiplication from wrapping,
    // and the largest sum still fits the unsigned cast below.
    const uint64_t cylinder = bits(lba, 47, 32) * UINT64_C(65536) + bits(lba, 23, 8);
    const unsigned sector = bits(lba, 31, 24) * 256U + bits(lba, 7, 0);
    snprintf_err_handle(out, OUT, "%s - Cylinder: %u Head: %u Sector: %u Count: %u", name,
                        static_cast<unsigned>(cylinder), device & 0x0FU, sector, count);
}

// Groups the opcodes by where they keep their sector count, tag and address. The last branch takes
// whatever no list names and reads it as a 28-bit command with an 8-bit count, so a new 48-bit
// opcode must be added to one of the lists, or its address and count would be cut short. The same
// opcode then belongs in extended_Command as well.
void get_Read_Write_Command_Info(const char* name, uint8_t code, uint16_t features, uint16_t count, uint64_t lba,
                                 uint8_t device, char* out)
{
    // Queued 48-bit commands carry the sector count in FEATURES, because COUNT is taken up by the
    // tag. A FEATURES value of 0 means 65536 sectors.
    if (in(code, {0x26, 0x36, 0x3E}))
    {
        snprintf_err_handle(out, OUT, "%s - LBA: %" PRIu64 " Count: %u Tag: %u", name, lba, count_Of(features, 65536),
                            ncq_Tag(count));
    }
    else if (in(code, {0x60, 0x61}))
    {
        // The FPDMA commands also take their sector count from FEATURES. COUNT is shared between
        // the tag in bits 7:3, the priority in bits 15:14 and RARC in bit 0, while FUA comes from
        // bit 7 of DEVICE.
        snprintf_err_handle(out, OUT, "%s - LBA: %" PRIu64 " Count: %u NCQ Tag: %u FUA: %d PRIO: %u RARC: %d", name, lba,
                            count_Of(features, 65536), ncq_Tag(count), bit(device, 7), ncq_Prio(count), bit(count, 0));
    }
    else if (in(code, {0x2A, 0x2B, 0x3A, 0x3B}))
    {
        // Stream commands keep the sector count in COUNT, which leaves FEATURES free for the
        // stream fields. Those are printed only in LBA mode; the CHS text has address and count
        // alone.
        const unsigned blocks = count_Of(count, 65536);
        if (!lba_Mode(device))
        {
            chs48(name, lba, device, blocks, out);
        }
        else if (code == 0x2A || code == 0x2B)
        {
            // A FEATURES value of 0x0A85 splits into CCTL 10 from the high byte, StreamID 5 from
            // bits 2:0 and Urgent 1 from bit 7, with RC, NC and HSE all 0.
            snprintf_err_handle(out, OUT,
                                "%s - LBA: %" PRIu64 " Count: %u StreamID: %u CCTL: %u Urgent: %d RC: %d NC %d HSE: %d",
                                name, lba, blocks, bits(features, 2, 0), bits(features, 15, 8), bit(features, 7),
                                bit(features, 6), bit(features, 5), bit(features, 4));
        }
        else
        {
            // Writes use the same bit positions as the reads above, but bit 6 is labelled WC and
            // bit 5 Flush, hence the separate format.
            snprintf_err_handle(out, OUT,
                                "%s - LBA: %" PRIu64 " Count: %u StreamID: %u CCTL: %u Urgent: %d WC: %d Flush %d HSE: %d",
                                name, lba, blocks, bits(features, 2, 0), bits(features, 15, 8), bit(features, 7),
                                bit(features, 6), bit(features, 5), bit(features, 4));
        }
    }
    else if (in(code, {0xC7, 0xCC}))
    {
        // The mask has to come before count_Of, which compares the whole value with zero. FEATURES
        // 0x0100 masks to 0 and so means 256 sectors; unmasked it would be taken as given.
        const unsigned blocks = count_Of(features & 0xFFU, 256);
        if (lba_Mode(device))
        {
            snprintf_err_handle(out, OUT, "%s - LBA: %u Count: %u Tag: %u", name, lba28(lba, device), blocks,
                                ncq_Tag(count));
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Cylinder: %u Head: %u Sector: %u Count: %u Tag: %u", name,
                                bits(lba, 23, 8), device & 0x0FU, bits(lba, 7, 0), blocks, ncq_Tag(count));
        }
    }
    else if (in(code, {0x24, 0x25, 0x29, 0x34, 0x35, 0x39, 0x3D, 0x42, 0xCE}))
    {
        // Plain 48-bit commands use all 16 bits of COUNT, so 0 stands for 65536 here, against 256
        // in the 28-bit branch below.
        const unsigned blocks = count_Of(count, 65536);
        if (lba_Mode(device))
        {
            snprintf_err_handle(out, OUT, "%s - LBA: %" PRIu64 " Count: %u", name, lba, blocks);
        }
        else
        {
            chs48(name, lba, device, blocks, out);
        }
    }
    else
    {
        // Only the low byte of COUNT belongs to a 28-bit command. It is masked before the zero
        // test, so a leftover high byte cannot hide a count of 256.
        const unsigned blocks = count_Of(count & 0xFFU, 256);
        if (lba_Mode(device))
        {
            snprintf_err_handle(out, OUT, "%s - LBA: %u Count: %u", name, lba28(lba, device), blocks);
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Cylinder: %u Head: %u Sector: %u Count: %u", name, bits(lba, 23, 8),
                                device & 0x0FU, bits(lba, 7, 0), blocks);
        }
    }
}

// Serves the four plain log commands and also the log subcommands of Send and Receive FPDMA. Those
// pass their own opcode, 0x64 or 0x65, and a prefix holding the tag and priority as the name.
void get_GPL_Log_Command_Info(const char* name, uint8_t code, uint16_t features, uint16_t count, uint64_t lba,
                              char* out)
{
    const uint8_t address = static_cast<uint8_t>(lba & 0xFF);
    // The page number is split around the log address: bits 47:40 are its high byte and bits 15:8
    // its low byte. With lba 0x010000000230 the page is 1 * 256 + 2 = 258 of log 0x30.
    const unsigned page = bits(lba, 47, 40) * 256U + bits(lba, 15, 8);
    // Under 0x64 and 0x65 COUNT is already used for the subcommand, tag and priority, so the page
    // count comes from FEATURES. The plain log commands have it in COUNT. In both cases 0 means
    // 65536 pages.
    const unsigned pages = count_Of(code == 0x64 || code == 0x65 ? features : count, 65536);
    char log[GPL_LOG_NAME_LENGTH] = {};
    get_ATA_Log_Address_Name(address, log, sizeof(log));
    // These addresses still get their name, but with a marker that they are not valid for the
    // general purpose log commands. The rest of the line has the same fields as the normal form.
    if (in(address, {0x01, 0x02, 0x06, 0x09}))
    {
        snprintf_err_handle(out, OUT, "%s - Log: %s (Invalid Address) Page Number: %u PageCount: %u Features: %Xh", name,
                            log, page, pages, features);
    }
    else
    {
        snprintf_err_handle(out, OUT, "%s - Log: %s Page Number: %u PageCount: %u Features: %Xh", name, log, page, pages,
                            features);
    }
}

// Writes up to TRUSTED_CMD_SECURITY_PROTOCOL_NAME_LENGTH bytes, so out must be at least that
// large; no size is passed in. Single values are looked up first and the two ranges are tested
// afterwards. Protocol 0x01 becomes "TCG 1", 0xF0 is vendor specific and 0x10, which is in neither
// the table nor a range, is unknown.
void security_Protocol_Name(uint8_t protocol, char* out)
{
    constexpr size_t SIZE = TRUSTED_CMD_SECURITY_PROTOCOL_NAME_LENGTH;
    struct row
    {
        uint8_t protocol;
        const char* name;
    };
    constexpr row NAMES[] = {
        {0x00, "Supported"},       {0x07, "CbCS"},          {0x20, "Tape Encryption"},
        {0x21, "Encryption Configuration"}, {0x40, "SA Creation Cap"}, {0x41, "IKE V2 SCSI"},
        {0xEA, "NVM Express"},     {0xEB, "SCSA"},          {0xEC, "JEDEC UFS"},
        {0xED, "SD Trusted Flash"}, {0xEE, "IEEE 1667"},    {0xEF, "ATA Security"},
    };
    for (const row& entry : NAMES)
    {
        if (entry.protocol == protocol)
        {
            snprintf_err_handle(out, SIZE, "%s", entry.name);
            return;
        }
    }
    if (protocol >= 0x01 && protocol <= 0x06)
    {
        snprintf_err_handle(out, SIZE, "TCG %u", protocol);
    }
    else if (protocol >= 0xF0)
    {
        snprintf_err_handle(out, SIZE, "Vendor Specific (%02Xh)", protocol);
    }
    else
    {
        snprintf_err_handle(out, SIZE, "Unknown (%02Xh)", protocol);
    }
}

void get_Trusted_Command_Info(const char* name, uint8_t code, uint8_t protocol, uint16_t count, uint32_t lba,
                              uint8_t device, char* out)
{
    char protocolName[TRUSTED_CMD_SECURITY_PROTOCOL_NAME_LENGTH] = {};
    security_Protocol_Name(protocol, protocolName);
    // The 16-bit protocol specific value sits in LBA bits 23:8, above the low byte that the data
    // commands use for their transfer length.
    const unsigned specific = bits(lba, 23, 8);
    // The non-data form moves no data, so a direction is printed instead of a length. Bit 0 of
    // DEVICE set means receive, clear means send.
    if (code == 0x5B)
    {
        snprintf_err_handle(out, OUT, "%s (%s) - Protocol: %s Protocol Specific: %u", name,
                            bit(device, 0) ? "Receive" : "Send", protocolName, specific);
    }
    else
    {
        // The transfer length is spread over two registers: LBA bits 7:0 give the high byte and
        // COUNT the low byte. LBA low 0x01 with COUNT 0x02 makes 258.
        snprintf_err_handle(out, OUT, "%s - Protocol: %s Protocol Specific: %u Transfer Length: %u", name, protocolName,
                            specific, bits(lba, 7, 0) * 256U + bits(count, 7, 0));
    }
}

void get_Download_Command_Info(const char* name, uint8_t mode, uint8_t count, uint32_t lba, char* out)
{
    char modeName[DOWNLOAD_COMMAND_SUBCOMMAND_NAME_LENGTH] = {};
    // Modes not listed keep their raw value in the text, so the log line still shows what the host
    // sent.
    switch (mode)
    {
    case 0x01:
        snprintf_err_handle(modeName, sizeof(modeName), "%s", "Temporary");
        break;
    case 0x03:
        snprintf_err_handle(modeName, sizeof(modeName), "%s", "Offsets - Immediate");
        break;
    case 0x07:
        snprintf_err_handle(modeName, sizeof(modeName), "%s", "Full - Immediate");
        break;
    case 0x0E:
        snprintf_err_handle(modeName, sizeof(modeName), "%s", "Offsets - Deferred");
        break;
    case 0x0F:
        snprintf_err_handle(modeName, sizeof(modeName), "%s", "Activate");
        break;
    default:
        snprintf_err_handle(modeName, sizeof(modeName), "Unknown Mode (%02Xh)", mode);
        break;
    }
    // The block count takes its high byte from LBA bits 7:0 and its low byte from COUNT, and the
    // buffer offset is LBA bits 23:8. With lba 0x001002 and count 0x40 that is 2 * 256 + 64 = 576
    // blocks at offset 16.
    snprintf_err_handle(out, OUT, "%s - Mode: %s Block Count: %u Buffer Offset: %u", name, modeName,
                        bits(lba, 7, 0) * 256U + count, bits(lba, 23, 8));
}

// Two parts of a period, each left out when zero ("%u Minutes %u Seconds").
void two_Parts(char* out, unsigned major, const char* majorUnit, unsigned minor, const char* minorUnit)
{
    // If both parts were zero the second branch would print "0" with the major unit. The callers
    // here cannot cause that, since their shortest periods are 5 seconds and 30 minutes. The
    // buffer must hold STANDBY_TIMER_PERIOD_LENGTH bytes.
    if (major != 0 && minor != 0)
    {
        snprintf_err_handle(out, STANDBY_TIMER_PERIOD_LENGTH, "%u %s %u %s", major, majorUnit, minor, minorUnit);
    }
    else if (minor == 0)
    {
        snprintf_err_handle(out, STANDBY_TIMER_PERIOD_LENGTH, "%u %s", major, majorUnit);
    }
    else
    {
        snprintf_err_handle(out, STANDBY_TIMER_PERIOD_LENGTH, "%u %s", minor, minorUnit);
    }
}

// Turns the one-byte standby timer into words. The encoding is not linear: it counts in 5 second
// steps up to 240, in 30 minute steps from 241 to 251, and gives the remaining values fixed
// meanings. The tests run in ascending order and each relies on the earlier ones having taken the
// smaller values.
void get_Idle_Or_Standby_Command_Info(const char* name, uint8_t timer, char* out)
{
    char period[STANDBY_TIMER_PERIOD_LENGTH] = {};
    if (timer == 0)
    {
        snprintf_err_handle(period, sizeof(period), "%s", "Standby Timer Disabled");
    }
    else if (timer <= 240)
    {
        // Timer 100 is 500 seconds and prints as "8 Minutes 20 Seconds"; timer 6 is 30 seconds and
        // prints without a minutes part. The top value, 240, comes to exactly 20 minutes.
        const unsigned seconds = timer * 5U;
        two_Parts(period, seconds / 60, "Minutes", seconds % 60, "Seconds");
    }
    else if (timer <= 251)
    {
        // Counting restarts above 240, so 241 is one step of 30 minutes. Timer 245 is 5 steps or
        // 150 minutes, printed as "2 Hours 30 Minutes"; 251 gives 5 hours 30 minutes.
        const unsigned minutes = (timer - 240U) * 30U;
        two_Parts(period, minutes / 60, "Hours", minutes % 60, "Minutes");
    }
    else if (timer == 252)
    {
        snprintf_err_handle(period, sizeof(period), "%s", "21 Minutes");
    }
    else if (timer == 253)
    {
        snprintf_err_handle(period, sizeof(period), "%s", "8 to 12 Hours");
    }
    else if (timer == 254)
    {
        // 254 is the one timer value without a period of its own, so its raw number is shown.
        snprintf_err_handle(period, sizeof(period), "Unknown Timer Value (%02Xh)", timer);
    }
    else
    {
        snprintf_err_handle(period, sizeof(period), "%s", "21 Minutes 15 Seconds");
    }
    snprintf_err_handle(out, OUT, "%s - Standby Timer Period: %s", name, period);
}

void get_Set_Max_Address_Command_Info(const char* name, uint8_t code, uint8_t feature, uint8_t count, uint64_t lba,
                                      char* out)
{
    const bool isVolatile = bit(count, 0);
    // The extended command has no subcommands: FEATURES is ignored, the full address is printed
    // and the function ends here. What follows is for the 28-bit command, where FEATURES selects
    // between setting the address and the security functions.
    if (code == 0x37)
    {
        if (isVolatile)
        {
            snprintf_err_handle(out, OUT, "%s - Maximum LBA: %" PRIu64 " (Volatile)", name, lba);
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Maximum LBA: %" PRIu64, name, lba);
        }
        return;
    }
    // Indexed directly by the FEATURES value, so the order of the entries matters. Entry 0 is null
    // because value 0 means a plain address change and is handled before the table is read.
    constexpr const char* SECURITY[] = {nullptr,        "Set Password", "Lock",      "Unlock",
                                        "Freeze Lock", "Set Password DMA", "Unlock DMA"};
    const uint32_t lba32 = static_cast<uint32_t>(lba & UINT32_MAX);
    if (feature == 0x00)
    {
        if (isVolatile)
        {
            snprintf_err_handle(out, OUT, "%s - Maximum LBA: %u (Volatile)", name, lba32);
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Maximum LBA: %u", name, lba32);
        }
    }
    else if (feature < std::size(SECURITY))
    {
        snprintf_err_handle(out, OUT, "%s - %s", name, SECURITY[feature]);
    }
    else
    {
        snprintf_err_handle(out, OUT, "%s - Unknown (%02Xh), LBA = %07" PRIX64 "h, Count = %02Xh", name, feature, lba,
                            count);
    }
}

// Serves the plain command and the ZAC subcommands of NCQ Non-Data and Send FPDMA, which pass 0x63
// or 0x64 as the code. The code decides only whether the flag for all zones is read or reported as
// unknown.
void get_ZAC_Management_Out_Command_Info(const char* name, uint8_t code, uint16_t features, uint16_t count,
                                        uint64_t lba, char* out)
{
    struct row
    {
        const char* action;
        const char* all;
    };
    // Indexed by the action number. Row 0 holds null pointers as a placeholder, so that actions 1
    // to 4 line up with their rows.
    constexpr row ACTIONS[] = {{nullptr, nullptr}, {"Close Zone", "Close"}, {"Finish Zone", "Finish"},
                               {"Open Zone", "Open"}, {"Reset Write Pointers", "Reset"}};
    const unsigned action = bits(features, 3, 0);
    // Both tests are needed before the table is used: action 0 would hand null strings to the
    // format, and 5 to 15 lie past its end.
    if (action == 0 || action >= std::size(ACTIONS))
    {
        snprintf_err_handle(out, OUT, "%s - Unknown ZAC Out Command, LBA: %012" PRIX64 " Features: %04Xh Count: %04Xh",
                            name, lba, features, count);
    }
    else if (code == 0x63 || code == 0x64)
    {
        // A command wrapped in NCQ gets "(Unknown)" for the flag, while the plain command below
        // reads it from FEATURES bit 8.
        snprintf_err_handle(out, OUT, "%s - %s, Zone ID: %" PRIu64 "  %s All: (Unknown)", name, ACTIONS[action].action,
                            lba, ACTIONS[action].all);
    }
    else
    {
        snprintf_err_handle(out, OUT, "%s - %s, Zone ID: %" PRIu64 "  %s All: %d", name, ACTIONS[action].action, lba,
                            ACTIONS[action].all, bit(features, 8));
    }
}

void get_ZAC_Management_In_Command_Info(const char* name, uint8_t code, uint16_t features, uint16_t count,
                                       uint64_t lba, char* out)
{
    // Report Zones, action 0, is the only action decoded. Any other value in FEATURES bits 3:0 is
    // printed with its raw registers.
    if (bits(features, 3, 0) != 0)
    {
        snprintf_err_handle(out, OUT, "%s - Unknown ZAC In Command, LBA: %012" PRIX64 " Features: %04Xh Count: %04Xh",
                            name, lba, features, count);
        return;
    }
    // 0x65 marks a call from Receive FPDMA. The partial flag and the report options are not
    // decoded in that case, so the function returns before the option lookup.
    if (code == 0x65)
    {
        snprintf_err_handle(out, OUT,
                            "%s - Report Zones, Zone Locator: %" PRIu64
                            "  Partial (Unknown)  Page Count: %u Report: (Unknown)",
                            name, lba, bits(count, 15, 8) * 256U + bits(features, 15, 8));
        return;
    }
    struct row
    {
        unsigned option;
        const char* name;
    };
    // The option values have gaps, from 0x07 to 0x10 and from 0x11 to 0x3F, so rows are matched by
    // value instead of being indexed.
    constexpr row OPTIONS[] = {
        {0x00, "List All Zones"},
        {0x01, "List Empty Zones"},
        {0x02, "List Implicitly Opened Zones"},
        {0x03, "List Explicitly Opened Zones"},
        {0x04, "List Closed Zones"},
        {0x05, "List Full Zones"},
        {0x06, "List Read Only Zones"},
        {0x07, "List Offline Zones"},
        {0x10, "List Zones with RWP=True"},
        {0x11, "List Zones W/ Non-Sequential Write Resources Active"},
        {0x3F, "List Zones W/ Not Write Pointer Condition"},
    };
    const unsigned option = bits(features, 13, 8);
    char report[ZONE_REPORT_OPTIONS_STRING_LENGTH] = {};
    // The unknown text is written first and replaced if a row matches. That way the loop needs no
    // found flag, and an option without a row keeps its raw value.
    snprintf_err_handle(report, sizeof(report), "Unknown Report Options (%02Xh)", option);
    for (const row& entry : OPTIONS)
    {
        if (entry.option == option)
        {
            snprintf_err_handle(report, sizeof(report), "%s", entry.name);
        }
    }
    // COUNT is printed as it stands: unlike the sector counts elsewhere, a page count of 0 stays
    // 0.
    snprintf_err_handle(out, OUT, "%s - Report Zones, Zone Locator: %" PRIu64 "  Partial %d  Page Count: %u Report: %s",
                        name, lba, bit(features, 15), static_cast<unsigned>(count), report);
}

// Shared fallback of the three NCQ decoders. It prints the tag along with the raw registers, so
// the entry can still be matched to its command and decoded by hand.
void ncq_Unknown_Subcommand(const char* name, unsigned subcommand, uint16_t features, uint16_t count, uint64_t lba,
                            char* out)
{
    snprintf_err_handle(out, OUT, "%s - Unknown Subcommand (%Xh). Tag: %u Feature: %04Xh Count: %0Xh LBA: %012" PRIX64 "h",
                        name, subcommand, ncq_Tag(count), features, count, lba);
}

// Decodes opcode 0x63, whose subcommand is in FEATURES bits 3:0. Simple subcommands are printed
// directly. For Set Features and ZAC Management Out a prefix with the subcommand and tag is built
// first and passed as the name to the decoder of the plain command, which adds the remaining
// fields.
void get_NCQ_Non_Data_Command_Info(uint16_t features, uint16_t count, uint64_t lba, uint8_t device, char* out)
{
    const char* name = "NCQ Non-Data";
    const unsigned subcommand = bits(features, 3, 0);
    const unsigned tag = ncq_Tag(count);
    // Joined from the high bytes of FEATURES and COUNT, since their low bytes hold the subcommand
    // and the tag. FEATURES 0x0102 with COUNT 0x0400 gives 1 * 256 + 4 = 260. Zero is not replaced
    // by a larger count here.
    const unsigned hybridCount = bits(features, 15, 8) * 256U + bits(count, 15, 8);
    char prefix[NCQ_PREFIX_LENGTH] = {};
    switch (subcommand)
    {
    case 0:
    {
        char abort[ABORT_TYPE_STRING_LENGTH] = {};
        const unsigned type = bits(features, 7, 4);
        constexpr const char* TYPES[] = {"Abort All", "Abort Streaming", "Abort Non-Streaming"};
        // Types 0 to 2 index the table. Type 3 aborts a single command and needs its tag, which is
        // taken from LBA bits 7:3; the tag printed at the end of the line is that of the abort
        // command itself. Types 4 to 15 are shown as unknown.
        if (type < std::size(TYPES))
        {
            snprintf_err_handle(abort, sizeof(abort), "%s", TYPES[type]);
        }
        else if (type == 3)
        {
            snprintf_err_handle(abort, sizeof(abort), "Abort Selected. TTAG = %u", bits(lba, 7, 3));
        }
        else
        {
            snprintf_err_handle(abort, sizeof(abort), "Unknown Abort Type (%Xh)", type);
        }
        snprintf_err_handle(out, OUT, "%s - Abort NCQ Queue: %s. Tag: %u PRIO: %u", name, abort, tag, ncq_Prio(count));
        return;
    }
    case 1:
        snprintf_err_handle(out, OUT, "%s - Deadline Handling. Tag: %u WDNC: %d RDNC: %d", name, tag, bit(features, 4),
                            bit(features, 5));
        return;
    case 2:
        snprintf_err_handle(out, OUT, "%s - Hybrid Demote By Size. Tag: %u LBA: %" PRIu64 " Count: %u From Priority: %u",
                            name, tag, lba, hybridCount, bits(features, 7, 4));
        return;
    case 3:
        snprintf_err_handle(out, OUT, "%s - Hybrid Change By LBA Range. Tag: %u LBA: %" PRIu64 " Count: %u Avoid Spinup: %d",
                            name, tag, lba, hybridCount, bit(features, 4));
        return;
    case 4:
        snprintf_err_handle(out, OUT,
                            "%s - Hybrid Control. Tag: %u Disable Caching Media: %d Dirty High Thresh: %u Dirty Low Thresh: %u",
                            name, tag, bit(features, 7), bits(lba, 15, 8), bits(lba, 7, 0));
        return;
    case 5:
        snprintf_err_handle(prefix, sizeof(prefix), "%s - Set Features. Tag: %u", name, tag);
        // The code passed on is 0x63 and not the 0xEF of the plain command, so the callee can tell
        // the two apart. The registers are handed over unchanged, with the subcommand still in
        // FEATURES bits 3:0.
        get_Set_Features_Command_Info(prefix, 0x63, features, count, lba, device, out);
        return;
    case 6:
        snprintf_err_handle(prefix, sizeof(prefix), "%s - Zero Ext. Tag: %u", name, tag);
        snprintf_err_handle(out, OUT, "%s - TRIM: (Unknown), LBA: %" PRIu64 " Count: %u", prefix, lba, hybridCount);
        return;
    case 7:
        snprintf_err_handle(prefix, sizeof(prefix), "%s - ZAC Management Out. Tag: %u", name, tag);
        get_ZAC_Management_Out_Command_Info(prefix, 0x63, features, count, lba, out);
        return;
    default:
        ncq_Unknown_Subcommand(name, subcommand, features, count, lba, out);
        return;
    }
}

// Decodes opcode 0x64. The subcommand is in COUNT bits 12:8, between the tag and the priority,
// because FEATURES holds the number of blocks to transfer. Fields that print as "(Unknown)" are
// not derived from the registers passed in.
void get_Send_FPDMA_Command_Info(uint16_t features, uint16_t count, uint64_t lba, char* out)
{
    const char* name = "Send FPDMA";
    const unsigned subcommand = bits(count, 12, 8);
    const unsigned blocks = count_Of(features, 65536);
    const unsigned tag = ncq_Tag(count);
    const unsigned prio = ncq_Prio(count);
    char prefix[NCQ_PREFIX_LENGTH] = {};
    switch (subcommand)
    {
    case 0:
        snprintf_err_handle(out, OUT,
                            "%s - Data Set Management. Tag: %u PRIO: %u TRIM: (Unknown) DSM Func: (Unknown) Blocks To "
                            "Transfer: %u LBA: %" PRIu64,
                            name, tag, prio, blocks, lba);
        return;
    case 1:
        snprintf_err_handle(out, OUT, "%s - Hybrid Evicy. Tag: %u PRIO: %u Evict All: (Unknown) Blocks To Transfer: %u",
                            name, tag, prio, blocks);
        return;
    case 2:
        snprintf_err_handle(prefix, sizeof(prefix), "%s - Write Log Ext DMA. Tag: %u PRIO: %u", name, tag, prio);
        // Passing 0x64 makes the log decoder take the page count from FEATURES. With the plain
        // opcode 0x57 it would read COUNT, which holds the subcommand and tag here.
        get_GPL_Log_Command_Info(prefix, 0x64, features, count, lba, out);
        return;
    case 3:
        snprintf_err_handle(prefix, sizeof(prefix), "%s - ZAC Management Out. Tag: %u PRIO: %u", name, tag, prio);
        get_ZAC_Management_Out_Command_Info(prefix, 0x64, features, count, lba, out);
        return;
    case 4:
        snprintf_err_handle(out, OUT,
                            "%s - Data Set Management XL. Tag: %u PRIO: %u TRIM: (Unknown) DSM Func: (Unknown) Blocks To "
                            "Transfer: %u LBA: %" PRIu64,
                            name, tag, prio, blocks, lba);
        return;
    default:
        ncq_Unknown_Subcommand(name, subcommand, features, count, lba, out);
        return;
    }
}

void get_Receive_FPDMA_Command_Info(uint16_t features, uint16_t count, uint64_t lba, char* out)
{
    const char* name = "Receive FPDMA";
    const unsigned subcommand = bits(count, 12, 8);
    // The longest prefix comes from this function: "Receive FPDMA - ZAC Management In. Tag: 31
    // PRIO: 3" has 50 characters, which fits NCQ_PREFIX_LENGTH with the terminator. Recheck that
    // size when a prefix text is changed.
    char prefix[NCQ_PREFIX_LENGTH] = {};
    if (subcommand == 1)
    {
        snprintf_err_handle(prefix, sizeof(prefix), "%s - Read Log Ext DMA. Tag: %u PRIO: %u", name, ncq_Tag(count),
                            ncq_Prio(count));
        // As in Send FPDMA, the opcode tells the log decoder that the page count is in FEATURES.
        get_GPL_Log_Command_Info(prefix, 0x65, features, count, lba, out);
    }
    else if (subcommand == 2)
    {
        snprintf_err_handle(prefix, sizeof(prefix), "%s - ZAC Management In. Tag: %u PRIO: %u", name, ncq_Tag(count),
                            ncq_Prio(count));
        get_ZAC_Management_In_Command_Info(prefix, 0x65, features, count, lba, out);
    }
    else
    {
        ncq_Unknown_Subcommand(name, subcommand, features, count, lba, out);
    }
}

// Used for both Data Set Management and its XL form, which differ only in the name. The order of
// tests matters: bit 0 means TRIM whatever the high byte says, and the function number in that
// byte is looked at only when the bit is clear. So 0x0101 is TRIM, 0x0100 is the markup function,
// 0x0200 is unknown function 2 and 0x0002 is reserved.
void data_Set_Management(const char* name, uint16_t features, char* out)
{
    if (bit(features, 0))
    {
        snprintf_err_handle(out, OUT, "%s - TRIM", name);
    }
    else if (features < 0x0100)
    {
        snprintf_err_handle(out, OUT, "%s - Reserved DSM function", name);
    }
    else if (bits(features, 15, 8) != 0x01)
    {
        snprintf_err_handle(out, OUT, "%s - Unknown DSM function - %u", name, bits(features, 15, 8));
    }
    else
    {
        snprintf_err_handle(out, OUT, "%s - Markup LBA ranges", name);
    }
}

// Text for a plain seek, used for the opcodes 0x70 to 0x7F when nothing marks them as one of the
// newer commands that share the range. Only the low 24 bits of lba and the low half of DEVICE are
// used.
void seek_Default(uint8_t code, uint64_t lba, uint8_t device, char* out)
{
    if (lba_Mode(device))
    {
        snprintf_err_handle(out, OUT, "Seek (%02Xh) - LBA: %u", code,
                            static_cast<uint32_t>((lba & 0x00FFFFFF) | static_cast<uint32_t>(device & 0x0F) << 24));
    }
    else
    {
        snprintf_err_handle(out, OUT, "Seek (%02Xh) - Cylinder: %u Head: %u Sector: %u", code, bits(lba, 23, 8),
                            device & 0x0FU, bits(lba, 7, 0));
    }
}

// Reached for opcode 0x78 alone, with FEATURES as the subcommand. Since old seeks share this
// opcode, subcommand 0 needs a closer look before it is named.
void get_AMAC_Command_Info(uint16_t features, uint16_t count, uint64_t lba, uint8_t device, char* out)
{
    const char* name = "Accessible Max Address";
    switch (features)
    {
    case 0x0001:
        snprintf_err_handle(out, OUT, "%s - Set Accessible Max Address - LBA: %" PRIu64, name, lba);
        return;
    case 0x0002:
        snprintf_err_handle(out, OUT, "%s - Freeze Accessible Max Address", name);
        return;
    case 0x0000:
        // Get Native Max Address is assumed only when the address is zero and the LBA bit is
        // clear. An address or a set LBA bit points to a seek instead, so lba 0 with device 0x40
        // prints as a seek to LBA 0.
        if (lba != 0 || lba_Mode(device))
        {
            seek_Default(0x78, lba, device, out);
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Get Native Max Address", name);
        }
        return;
    default:
        snprintf_err_handle(out, OUT, "%s - Unknown (%04Xh), LBA = %012" PRIX64 "h, Count = %04Xh", name, features, lba,
                            count);
        return;
    }
}

// A zero lba is taken to mean that no new maximum was requested, so that part is left out of the
// text.
void remove_And_Truncate(uint32_t element, uint64_t lba, char* out)
{
    if (lba != 0)
    {
        snprintf_err_handle(out, OUT, "Remove And Truncate - Element ID: %Xh - Requested Max LBA: %" PRIu64, element, lba);
    }
    else
    {
        snprintf_err_handle(out, OUT, "Remove And Truncate - Element ID: %Xh", element);
    }
}

// Tells seeks apart from the newer commands that reuse opcodes 0x77, 0x78 and 0x7C. The opcode
// alone cannot settle it, so the registers are checked for values that only one of the meanings
// would use. The other opcodes of the range are reported as seeks without further tests.
void get_Seek_Command_Info(uint8_t code, uint16_t features, uint16_t count, uint64_t lba, uint8_t device, char* out)
{
    // A nonzero low half of DEVICE holds a head number or the top address bits, which points to a
    // seek; such a 0x77 falls through to the last branch.
    if (code == 0x77 && (device & 0x0F) == 0)
    {
        // A timestamp in milliseconds passes 28 bits after about three days, so a current date is
        // far larger than a seek address. With the LBA bit set and a value that small the command
        // is read as a seek; otherwise lba is shown as a time.
        if (lba_Mode(device) && lba <= 0x0FFFFFFE)
        {
            seek_Default(code, lba, device, out);
        }
        else
        {
            snprintf_err_handle(out, OUT, "Set Date And Tme Ext - Timestamp - %" PRIu64 " milliseconds", lba);
        }
    }
    else if (code == 0x78)
    {
        get_AMAC_Command_Info(features, count, lba, device, out);
    }
    else if (code == 0x7C)
    {
        if (features != 0 || count != 0)
        {
            // The element number is 32 bits wide, with COUNT as the high half and FEATURES as the
            // low half: COUNT 1 and FEATURES 2 give 65538, printed as 10002h. Either register
            // being nonzero already rules out a seek in this reading.
            remove_And_Truncate(static_cast<uint32_t>(count) * 65536U + features, lba, out);
        }
        else if (lba > 0x0FFFFFFF)
        {
            snprintf_err_handle(out, OUT, "Remove And Truncate - Element ID: %Xh - Requested Max LBA: %" PRIu64, 0U, lba);
        }
        else if (lba_Mode(device))
        {
            seek_Default(code, lba, device, out);
        }
        else
        {
            remove_And_Truncate(0, lba, out);
        }
    }
    else
    {
        seek_Default(code, lba, device, out);
    }
}

void get_DCO_Command_Info(uint8_t feature, uint8_t count, uint32_t lba, char* out)
{
    // Entries follow the FEATURES values 0xC0 to 0xC5 in order and are indexed by the distance
    // from 0xC0. A new entry needs the upper limit of the range test changed with it.
    constexpr const char* NAMES[] = {"Restore", "Freeze Lock", "Identify", "Set", "Identify DMA", "Set DMA"};
    if (feature >= 0xC0 && feature <= 0xC5)
    {
        snprintf_err_handle(out, OUT, "%s - %s", "DCO", NAMES[feature - 0xC0]);
    }
    else
    {
        snprintf_err_handle(out, OUT, "%s - Unknown (%02Xh), LBA = %07Xh, Count = %02Xh", "DCO", feature, lba, count);
    }
}

// FEATURES selects the sanitize action. Actions that need a signature have it compared with a
// fixed value and reported as valid or invalid, while the other fields are printed in either case.
void get_Sanitize_Command_Info(uint16_t features, uint16_t count, uint64_t lba, char* out)
{
    const char* name = "Sanitize";
    char signature[SANITIZE_SIGNATURE_VALID_LENGTH] = {};
    const uint32_t lba32 = static_cast<uint32_t>(lba & UINT32_MAX);
    // Writes into the enclosing signature array and returns a pointer to it, so the result is good
    // only within this function. Call it once per output line: a second call in the same argument
    // list would overwrite the first text.
    const auto valid = [&signature](bool matches) {
        snprintf_err_handle(signature, sizeof(signature), "%s", matches ? "Valid" : "Invalid");
        return signature;
    };
    switch (features)
    {
    case 0x0000:
        snprintf_err_handle(out, OUT, "%s - Status, Clear Failure: %d", name, bit(count, 0));
        return;
    case 0x0011:
        snprintf_err_handle(out, OUT, "%s - Crypto Scramble, ZNR: %d, Failure Mode: %d, Signature %s", name,
                            bit(count, 15), bit(count, 4), valid(lba32 == 0x43727970));
        return;
    case 0x0012:
        snprintf_err_handle(out, OUT, "%s - Block Erase, ZNR: %d, Failure Mode: %d, Signature %s", name, bit(count, 15),
                            bit(count, 4), valid(lba32 == 0x426B4572));
        return;
    case 0x0014:
        // Overwrite uses LBA bits 31:0 for the pattern, so its signature is in bits 47:32 and not
        // in the low 32 bits as for the other actions. The pass count is printed as found in COUNT
        // bits 3:0, with 0 left as 0.
        snprintf_err_handle(out, OUT,
                            "%s - Overwrite Erase, ZNR: %d, Invert: %d, Definitive Pattern: %d, Failure Mode: %d, Passes: "
                            "%u, Pattern: %08Xh, Signature %s",
                            name, bit(count, 15), bit(count, 7), bit(count, 6), bit(count, 4), bits(count, 3, 0), lba32,
                            valid(bits(lba, 47, 32) == 0x4F57));
        return;
    case 0x0020:
        snprintf_err_handle(out, OUT, "%s - Freeze Lock, Signature %s", name, valid(lba32 == 0x46724C6B));
        return;
    case 0x0040:
        snprintf_err_handle(out, OUT, "%s - Anti-Freeze Lock, Signature %s", name, valid(lba32 == 0x416E7469));
        return;
    default:
        snprintf_err_handle(out, OUT, "%s - Unknown (%04Xh), LBA = %012" PRIX64 "h, Count = %04Xh", name, features, lba,
                            count);
        return;
    }
}

void get_NV_Cache_Command_Info(uint16_t features, uint16_t count, uint64_t lba, char* out)
{
    const char* name = "NV Cache";
    // Applies to the pinned set subcommands, where 0 stands for 65536. The power mode subcommand
    // below uses COUNT itself, since there it is a time in seconds and 0 is a real value.
    const unsigned blocks = count_Of(count, 65536);
    switch (features)
    {
    case 0x0000:
        // COUNT in seconds is split into hours, minutes and seconds: 3661 gives 1, 1 and 1. The
        // largest value, 65535, is 18 hours 12 minutes 15 seconds, so the reduction modulo 24
        // never changes the hours.
        snprintf_err_handle(out, OUT,
                            "%s - Set NV Cache Power Mode. Minimum High-Power Time: %u hours %u minutes %u seconds", name,
                            (count / 3600U) % 24U, (count / 60U) % 60U, count % 60U);
        return;
    case 0x0001:
        snprintf_err_handle(out, OUT, "%s - Return From NV Cache Power Mode", name);
        return;
    case 0x0010:
        snprintf_err_handle(out, OUT, "%s - Add LBAs to NV Cache Pinned Set, Populate Immediately: %d, Count = %u", name,
                            bit(lba, 0), blocks);
        return;
    case 0x0011:
        snprintf_err_handle(out, OUT, "%s - Remove LBAs to NV Cache Pinned Set, Unpin All: %d, Count = %u", name,
                            bit(lba, 0), blocks);
        return;
    case 0x0012:
        snprintf_err_handle(out, OUT, "%s - Query NV Cache Pinned Set, Starting 512B block: %" PRIu64 ", Count = %u",
                            name, lba, blocks);
        return;
    case 0x0013:
        snprintf_err_handle(out, OUT, "%s - Query NV Cache Misses", name);
        return;
    case 0x0014:
        snprintf_err_handle(out, OUT, "%s - Flush NV Cache Pinned Set, Min Blocks To Flush = %u", name,
                            static_cast<uint32_t>(lba & UINT32_MAX));
        return;
    case 0x0015:
        snprintf_err_handle(out, OUT, "%s - Enable NV Cache", name);
        return;
    case 0x0016:
        snprintf_err_handle(out, OUT, "%s - Disable NV Cache", name);
        return;
    default:
        // This range is set aside for vendors and gets its own wording. Both texts carry the same
        // raw registers, so no detail is lost either way.
        if (features >= 0x00D0 && features <= 0x00EF)
        {
            snprintf_err_handle(out, OUT, "%s - Vendor Specific (%04Xh), LBA = %012" PRIX64 "h, Count = %04Xh", name,
                                features, lba, count);
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s - Unknown (%04Xh), LBA = %012" PRIX64 "h, Count = %04Xh", name, features,
                                lba, count);
        }
        return;
    }
}

void write_Uncorrectable(uint16_t features, uint16_t count, uint64_t lba, char* out)
{
    char option[UNCORRECTABLE_OPTION_STRING_LENGTH] = {};
    // Only the low byte of FEATURES selects the option; the high byte is neither tested nor
    // printed.
    const unsigned mode = bits(features, 7, 0);
    if (mode == 0x55)
    {
        snprintf_err_handle(option, sizeof(option), "%s", "Psuedo with logging");
    }
    else if (mode == 0xAA)
    {
        snprintf_err_handle(option, sizeof(option), "%s", "Flagged without logging");
    }
    else if (mode == 0x5A || mode == 0xA5)
    {
        snprintf_err_handle(option, sizeof(option), "Vendor Specific (%02Xh)", mode);
    }
    else
    {
        snprintf_err_handle(option, sizeof(option), "Unknown Mode (%02Xh)", mode);
    }
    snprintf_err_handle(out, OUT, "Write Uncorrectable Ext - %s  LBA: %" PRIu64 "  Count: %u", option, lba,
                        count_Of(count, 65536));
}

// The commands whose fields are decoded here rather than by a family
// decoder; false for a code that is not one of them.
bool in_Place_Info(uint8_t code, uint16_t features, uint16_t count, uint64_t lba, uint8_t device, char* out)
{
    if (code >= 0x10 && code <= 0x1F)
    {
        // The opcodes 0x10 to 0x1F were once all recalibrate, which uses no count. A zero COUNT is
        // therefore read as recalibrate, for 0x12 as well, and only a nonzero one lets 0x12 be
        // read as Get Physical Element Status. True is returned even for the unknown text, so the
        // caller does not overwrite it.
        if (count == 0)
        {
            snprintf_err_handle(out, OUT, "Recalibrate (%02Xh)", code);
        }
        else if (code == 0x12)
        {
            snprintf_err_handle(out, OUT, "Get Physical Element Status. Starting element: %" PRIu64 " Filter: %u Report Type: %u",
                                lba, bits(features, 15, 14), bits(features, 11, 8));
        }
        else
        {
            snprintf_err_handle(out, OUT, "Unknown Command (%02Xh)", code);
        }
        return true;
    }
    // The whole range goes to the seek decoder, which picks out the newer commands that share
    // these opcodes.
    if (code >= 0x70 && code <= 0x7F)
    {
        get_Seek_Command_Info(code, features, count, lba, device, out);
        return true;
    }
    switch (code)
    {
    case 0x00:
        if (features <= 0x0001)
        {
            snprintf_err_handle(out, OUT, "%s", features == 0 ? "NOP" : "NOP (Auto Poll)");
        }
        else
        {
            snprintf_err_handle(out, OUT, "NOP (subcommand %02xh", bits(features, 7, 0));
        }
        return true;
    case 0x06:
        data_Set_Management("Data Set Management", features, out);
        return true;
    case 0x07:
        data_Set_Management("Data Set Management XL", features, out);
        return true;
    case 0x44:
        snprintf_err_handle(out, OUT, "%s - TRIM: %d, LBA: %" PRIu64 " Count: %u", "Zeros Ext", bit(features, 0), lba,
                            static_cast<unsigned>(count));
        return true;
    case 0x45:
        write_Uncorrectable(features, count, lba, out);
        return true;
    case 0x51:
        snprintf_err_handle(out, OUT,
                            "Configure Stream, Default CCTL: %u, Add/Remove Stream: %d, readWriteStream: %d, Stream ID: %u",
                            bits(features, 15, 8), bit(features, 7), bit(features, 6), bits(features, 2, 0));
        return true;
    case 0x63:
        get_NCQ_Non_Data_Command_Info(features, count, lba, device, out);
        return true;
    case 0x64:
        get_Send_FPDMA_Command_Info(features, count, lba, out);
        return true;
    case 0x65:
        get_Receive_FPDMA_Command_Info(features, count, lba, out);
        return true;
    case 0x91:
        snprintf_err_handle(out, OUT, "Initialize Drive Parameters. Logical Sectors Per Track: %u  Max Head: %u",
                            bits(count, 7, 0), device & 0x0FU);
        return true;
    case 0xB1:
        // FEATURES and COUNT are cut to one byte for this command, so the comparison with 0xC0 to
        // 0xC5 ignores whatever the high bytes hold.
        get_DCO_Command_Info(static_cast<uint8_t>(features & 0xFF), static_cast<uint8_t>(count & 0xFF),
                             static_cast<uint32_t>(lba & UINT32_MAX), out);
        return true;
    case 0xB2:
        snprintf_err_handle(out, OUT, "Set Sector Configuration Ext - Descriptor: %u, Command Check: %Xh",
                            bits(count, 2, 0), features);
        return true;
    case 0xB4:
        get_Sanitize_Command_Info(features, count, lba, out);
        return true;
    case 0xB6:
        get_NV_Cache_Command_Info(features, count, lba, out);
        return true;
    case 0xC6:
        snprintf_err_handle(out, OUT, "Set Multiple - DRQ Data Block Count: %u", bits(count, 7, 0));
        return true;
    case 0xE1:
        // Without 0x44 in the low byte of FEATURES this is the ordinary command and the address is
        // not examined.
        if (bits(features, 7, 0) != 0x44)
        {
            snprintf_err_handle(out, OUT, "%s", "Idle Immediate");
        }
        else if (lba28(lba, device) == 0x554E4C)
        {
            snprintf_err_handle(out, OUT, "%s", "Idle Immediate - Unload");
        }
        else
        {
            snprintf_err_handle(out, OUT, "Idle Immediate - Unload. Invalid LBA Signature: %07u", lba28(lba, device));
        }
        return true;
    case 0xE9:
        // The opcode 0xE9 is shared by two commands. The low byte of FEATURES marks Write Same
        // with 0x22 for a range or 0xDD for all sectors; any other value is read as Read Buffer
        // DMA.
        if (bits(features, 7, 0) == 0x22)
        {
            if (lba_Mode(device))
            {
                snprintf_err_handle(out, OUT, "Write Same - LBA: %u Count: %u", lba28(lba, device), bits(count, 7, 0));
            }
            else
            {
                snprintf_err_handle(out, OUT, "Write Same - Cylinder: %u Head: %u Sector: %u Count: %u", bits(lba, 23, 8),
                                    device & 0x0FU, bits(lba, 7, 0), bits(count, 7, 0));
            }
        }
        else if (bits(features, 7, 0) == 0xDD)
        {
            snprintf_err_handle(out, OUT, "%s", "Write Same - All Sectors");
        }
        else
        {
            snprintf_err_handle(out, OUT, "%s", "Read Buffer DMA");
        }
        return true;
    default:
        // Nothing has been written to out at this point, so the caller is free to choose the
        // vendor or unknown text.
        return false;
    }
}

// Called only after the table and in_Place_Info have both declined the code, so it describes what
// is left over and does not need to exclude named commands.
bool vendor_Unique(uint8_t code)
{
    return (code >= 0x80 && code <= 0x8F) || code == 0x9A || (code >= 0xC0 && code <= 0xC3) || code == 0xF0 ||
           code == 0xF7 || code >= 0xFA;
}

// Joins a part to a text with ", ".
void join(char* text, size_t size, const char* part)
{
    // The text must already be terminated, which is why get_Error_Info clears its buffers before
    // the first call. The first part is written without a separator; later ones start on the old
    // terminator and get only the space that remains.
    const size_t used = strnlen(text, size);
    if (used == 0)
    {
        snprintf_err_handle(text, size, "%s", part);
    }
    else
    {
        snprintf_err_handle(text + used, size - used, ", %s", part);
    }
}

// Must name the same opcodes as the ReadWrite rows of COMMANDS. If the two drift apart, the
// command text and the error text of one log entry would show the address in different forms.
bool read_Write_Command(uint8_t code)
{
    return (code >= 0x20 && code <= 0x26) || (code >= 0x29 && code <= 0x2B) || (code >= 0x30 && code <= 0x36) ||
           (code >= 0x39 && code <= 0x3E) || (code >= 0x40 && code <= 0x42) || code == 0x60 || code == 0x61 ||
           code == 0xC4 || code == 0xC5 || (code >= 0xC7 && code <= 0xCC) || code == 0xCE;
}

// The read and write commands with a 48-bit address. It must match the opcodes that
// get_Read_Write_Command_Info handles before its last branch; 0x3C is left out because it is
// decoded there as a 28-bit command.
bool extended_Command(uint8_t code)
{
    return (code >= 0x24 && code <= 0x26) || (code >= 0x29 && code <= 0x2B) || (code >= 0x34 && code <= 0x36) ||
           (code >= 0x39 && code <= 0x3B) || code == 0x3D || code == 0x3E || code == 0x42 || code == 0x60 ||
           code == 0x61 || code == 0xCE;
}

// Status bit 4 and error bit 0 have a stream meaning for these opcodes only, so get_Error_Info
// asks here before naming them.
bool stream_Command(uint8_t code)
{
    return code == 0x2A || code == 0x2B || code == 0x3A || code == 0x3B;
}
} // namespace

// Writes the name of a log address to a buffer of the given size; the log decoder above uses it
// too. Exact addresses are searched first, then the host range 0x80 to 0x9F and the vendor range
// 0xA0 to 0xDF. An address such as 0x05, which matches none of these, is shown as unknown with its
// number.
void get_ATA_Log_Address_Name(uint8_t logAddress, char* name, size_t size)
{
    struct row
    {
        uint8_t address;
        const char* name;
    };
    constexpr row NAMES[] = {
        {0x00, "Directory"},
        {0x01, "Summary SMART Error"},
        {0x02, "Comprehensive SMART Error"},
        {0x03, "Ext Comprehensive SMART Error"},
        {0x04, "Device Statistics"},
        {0x06, "SMART Self-Test"},
        {0x07, "Ext SMART Self-Test"},
        {0x08, "Power Conditions"},
        {0x09, "Selective Self-Test"},
        {0x0A, "Device Statistics Notification"},
        {0x0C, "Pending Defects"},
        {0x0D, "LPS Misalignment"},
        {0x0F, "Sense Data for Successful NCQ"},
        {0x10, "NCQ Command Errors"},
        {0x11, "SATA Phy Event Counters"},
        {0x12, "NCQ Queue Management"},
        {0x13, "NCQ Send and Receive"},
        {0x14, "Hybrid Information"},
        {0x15, "Rebuild Assist"},
        {0x19, "LBA Status"},
        {0x20, "Streaming Performance"},
        {0x21, "Write Stream Errors"},
        {0x22, "Read Stream Errors"},
        {0x23, "Delayed LBA"},
        {0x24, "Current Device Internal Status"},
        {0x25, "Saved Device Internal Status"},
        {0x2F, "Sector Configuration"},
        {0x30, "Identify Device Data"},
        {0x61, "Capacity/Model Number Mapping"},
        {0xE0, "SCT Command/Status"},
        {0xE1, "SCT Data Transfer"},
    };
    for (const row& entry : NAMES)
    {
        if (entry.address == logAddress)
        {
            snprintf_err_handle(name, size, "%s", entry.name);
            return;
        }
    }
    if (logAddress >= 0x80 && logAddress <= 0x9F)
    {
        snprintf_err_handle(name, size, "Host Specific (%02Xh)", logAddress);
    }
    else if (logAddress >= 0xA0 && logAddress <= 0xDF)
    {
        snprintf_err_handle(name, size, "Vendor Specific (%02Xh)", logAddress);
    }
    else
    {
        snprintf_err_handle(name, size, "Unknown (%02Xh)", logAddress);
    }
}

// Tries three sources in turn: the command table with its family decoder, the codes decoded in
// place, and last the vendor or unknown text. One of them fills commandInfo. The array parameter
// is really a pointer, so the compiler does not enforce its size; the caller must provide
// ATA_COMMAND_INFO_MAX_LENGTH bytes. Registers are passed at full width and each decoder takes the
// bits its command uses.
void get_Command_Info(uint8_t commandOpCode, uint16_t features, uint16_t count, uint64_t lba, uint8_t device,
                      char commandInfo[ATA_COMMAND_INFO_MAX_LENGTH])
{
    char* out = commandInfo;
    if (const tCommand* command = find_Command(commandOpCode))
    {
        const char* name = command->name;
        switch (command->family)
        {
        case eFamily::NameOnly:
            snprintf_err_handle(out, OUT, "%s", name);
            return;
        case eFamily::ReadWrite:
            get_Read_Write_Command_Info(name, commandOpCode, features, count, lba, device, out);
            return;
        case eFamily::GplLog:
            get_GPL_Log_Command_Info(name, commandOpCode, features, count, lba, out);
            return;
        case eFamily::Trusted:
            // The protocol is the low byte of FEATURES and the remaining fields lie within the low
            // 32 bits of the address, so the narrowing loses nothing that the decoder reads.
            get_Trusted_Command_Info(name, commandOpCode, static_cast<uint8_t>(features & 0xFF), count,
                                     static_cast<uint32_t>(lba & UINT32_MAX), device, out);
            return;
        case eFamily::Download:
            get_Download_Command_Info(name, static_cast<uint8_t>(features & 0xFF), static_cast<uint8_t>(count & 0xFF),
                                      static_cast<uint32_t>(lba & UINT32_MAX), out);
            return;
        case eFamily::IdleStandby:
            // The timer value travels in the low byte of COUNT; the other registers play no part
            // in the text.
            get_Idle_Or_Standby_Command_Info(name, static_cast<uint8_t>(count & 0xFF), out);
            return;
        case eFamily::SetMax:
            get_Set_Max_Address_Command_Info(name, commandOpCode, static_cast<uint8_t>(features & 0xFF),
                                             static_cast<uint8_t>(count & 0xFF), lba, out);
            return;
        case eFamily::ZacIn:
            get_ZAC_Management_In_Command_Info(name, commandOpCode, features, count, lba, out);
            return;
        case eFamily::ZacOut:
            get_ZAC_Management_Out_Command_Info(name, commandOpCode, features, count, lba, out);
            return;
        case eFamily::SetFeatures:
            get_Set_Features_Command_Info(name, commandOpCode, features, count, lba, device, out);
            return;
        case eFamily::Smart:
            get_SMART_Command_Info(static_cast<uint8_t>(features & 0xFF), static_cast<uint8_t>(count & 0xFF),
                                   static_cast<uint32_t>(lba & UINT32_MAX), device, out);
            return;
        }
    }
    if (in_Place_Info(commandOpCode, features, count, lba, device, out))
    {
        return;
    }
    if (vendor_Unique(commandOpCode))
    {
        snprintf_err_handle(out, OUT, "Vendor Unique Command %02xh", commandOpCode);
    }
    else
    {
        snprintf_err_handle(out, OUT, "Unknown Command %02xh", commandOpCode);
    }
}

// Builds one tab-separated line from the status and error registers. The command's opcode and
// DEVICE decide how bits and address are read, while the address itself comes from lba and
// errorDevice as recorded with the error. The caller must provide ATA_ERROR_INFO_MAX_LENGTH bytes.
void get_Error_Info(uint8_t commandOpCode, uint8_t commandDevice, uint8_t status, uint8_t error, uint64_t lba,
                    uint8_t errorDevice, char errorInfo[ATA_ERROR_INFO_MAX_LENGTH])
{
    const bool stream = stream_Command(commandOpCode);
    // Both texts must start out empty: join looks for the terminator to append to, and the checks
    // further down test the first character to see whether anything was added.
    char statusText[ATA_STATUS_MESSAGE_MAX_LENGTH] = {};
    char errorText[ATA_ERROR_MESSAGE_MAX_LENGTH] = {};
    if (bit(status, 5))
    {
        join(statusText, sizeof(statusText), "Device Fault");
    }
    if (bit(status, 2))
    {
        join(statusText, sizeof(statusText), "Alignment Error");
    }
    if (bit(status, 4) && stream)
    {
        join(statusText, sizeof(statusText), "Deferred Write Error");
    }
    // The error register has meaning only when this status bit is set, so its bits are named
    // inside this branch and ignored otherwise.
    if (bit(status, 0))
    {
        join(statusText, sizeof(statusText), "Error Reg Valid");
        struct row
        {
            unsigned position;
            const char* text;
            bool applies;
        };
        // The order of the rows is the order of the words, not that of the bits. An error of 0x44
        // has bits 2 and 6 set and gives "Abort, Uncorrectable Data". The last column limits a bit
        // to the opcodes for which it has this meaning, which is why the table is built on each
        // call.
        const row parts[] = {
            {2, "Abort", true},
            {7, "Interface CRC Error", true},
            {6, "Uncorrectable Data", true},
            {4, "ID Not Found", true},
            {1, "Track Zero Not Found", commandOpCode == 0x10},
            {0, "Command Completion Time Out", stream},
        };
        for (const row& part : parts)
        {
            if (part.applies && bit(error, part.position))
            {
                join(errorText, sizeof(errorText), part.text);
            }
        }
        // Reached when no named bit applied, either because the register is zero or because the
        // set bits mean nothing for this opcode. Opcode 0x11 with error 0x02 ends up here, as only
        // 0x10 names bit 1 directly, and gets the "(Likely)" wording.
        if (errorText[0] == '\0')
        {
            if (commandOpCode >= 0x10 && commandOpCode <= 0x1F)
            {
                snprintf_err_handle(errorText, sizeof(errorText), "%s", "(Likely) Track Zero Not Found");
            }
            else
            {
                snprintf_err_handle(errorText, sizeof(errorText), "%sUnknown Error Condition (%02Xh)", "", error);
            }
        }
    }
    else
    {
        // With the error bit clear, the raw status is shown only if none of the status bits tested
        // above gave a text.
        if (statusText[0] == '\0')
        {
            snprintf_err_handle(statusText, sizeof(statusText), "Unknown Status Bits Set: %02Xh)", status);
        }
        snprintf_err_handle(errorText, sizeof(errorText), "%s", "No Error Bits Set");
    }
    char* out = errorInfo;
    constexpr size_t SIZE = ATA_ERROR_INFO_MAX_LENGTH;
    // The addressing mode is taken from the DEVICE value of the command, since that is how the
    // host issued it. The head, in contrast, comes from the DEVICE value recorded with the error.
    // This test comes first, so CHS applies to 28-bit and 48-bit commands alike.
    if (read_Write_Command(commandOpCode) && !lba_Mode(commandDevice))
    {
        snprintf_err_handle(out, SIZE, "Status: %s\tError: %s\tCyl: %u Head: %u Sector: %u\tDevice: %02X", statusText,
                            errorText, bits(lba, 23, 8), errorDevice & 0x0FU, bits(lba, 7, 0), errorDevice);
    }
    else if (read_Write_Command(commandOpCode) && extended_Command(commandOpCode))
    {
        snprintf_err_handle(out, SIZE, "Status: %s\tError: %s\tLBA: %" PRIu64 "\tDevice: %02X", statusText, errorText,
                            lba, errorDevice);
    }
    else if (read_Write_Command(commandOpCode))
    {
        // What remains here are 28-bit commands, so the top four address bits come from
        // errorDevice. With lba 0x10 and errorDevice 0x41 the address is 0x01000010, printed as
        // 16777232.
        const uint32_t address =
            static_cast<uint32_t>((lba & 0x00FFFFFF) | static_cast<uint32_t>(errorDevice & 0x0F) << 24);
        snprintf_err_handle(out, SIZE, "Status: %s\tError: %s\tLBA: %u\tDevice: %02X", statusText, errorText, address,
                            errorDevice);
    }
    else
    {
        // For other commands the LBA registers may hold something other than an address, so all 48
        // bits are printed as 12 hex digits without being interpreted.
        snprintf_err_handle(out, SIZE, "Status: %s\tError: %s\tLBA: %012" PRIX64 "h\tDevice: %02X", statusText,
                            errorText, lba, errorDevice);
    }
}
