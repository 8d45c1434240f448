// IDENTIFY words and strings, block checksums, FIS, command printers, CHS.
#include "ata_helper.h"

#include "byte_order.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "device_helpers.h"
#include "device_record.h"
#include "string_utils.h"

// Reads ATA IDENTIFY data, checks and sets block checksums, packs task file registers into a FIS,
// prints FISes and pass-through commands as text, and converts between CHS and LBA addresses. The
// IDENTIFY word reader is the base for the string and geometry code, and the block sum serves both
// checksum functions. FIS printing goes through a table that picks a printer by type byte and
// checks the length first, so the printers themselves index bytes without checks. The command
// printers decode result bits by looking at the command that was sent, because one bit can mean
// different things. There is no shared mutable state; the public functions check their pointers
// and the internal helpers rely on that.
bool is_ATA_Identify_Word_Valid(uint16_t word)
{
    // An all-zeros or all-ones word is taken as "not reported", so a field whose real value is 0
    // cannot be told from a missing one here.
    return word != 0x0000 && word != 0xFFFF;
}

bool is_ATA_Identify_Word_Valid_With_Bits_14_And_15(uint16_t word)
{
    // Bit 15 must be clear and bit 14 set: 0x4001 passes, while 0xC001 and 0x0001 fail.
    return is_ATA_Identify_Word_Valid(word) && (word & 0xC000) == 0x4000;
}

bool is_ATA_Identify_Word_Valid_SATA(uint16_t word)
{
    // Bit 0 has to be clear as well: 0x0006 passes and 0x0007 does not.
    return is_ATA_Identify_Word_Valid(word) && (word & 0x0001) == 0;
}

// The index counts 16-bit words, so word 10 starts at byte 20. A null buffer reads as 0, which the
// validity checks above reject.
uint16_t get_ATA_Identify_Word(const uint8_t* identify, size_t wordIndex)
{
    return identify == nullptr ? 0 : le16_At(std::span(identify, ATA_IDENTIFY_DATA_LEN), 2 * wordIndex);
}

namespace
{
// Swaps each byte pair and blanks unprintable characters. Writes exactly length characters plus a
// zero in the last byte of the destination; bytes between the two keep their old content.
bool copy_Identify_String(const uint8_t* source, size_t length, char* destination, size_t destinationSize)
{
    // The extra byte is for the terminator. Nothing is written when the destination is too small.
    if (destinationSize < length + 1)
    {
        return false;
    }
    // Replacing control and non-ASCII bytes with spaces keeps them out of printed output and lets
    // the later trim remove them at the ends.
    const auto printable = [](uint8_t c) { return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' '; };
    // ATA strings keep the first character of a pair in the high byte of a little-endian word, so
    // it comes second in memory: the bytes 'B', 'A' become "AB".
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        destination[i] = printable(source[i + 1]);
        destination[i + 1] = printable(source[i]);
    }
    // With an odd length the last character has no partner to swap with. For length 5 the loop
    // fills positions 0 to 3 and this fills position 4.
    if (length % 2 != 0)
    {
        destination[length - 1] = ' ';
    }
    destination[destinationSize - 1] = '\0';
    return true;
}

// Extracts one trimmed string. The size must be at least characters + 1; otherwise the copy is
// refused and the buffer stays empty.
void fill_One_String(const uint8_t* identify, size_t firstWord, size_t characters, char* buffer, size_t size)
{
    // Clearing first is needed because the copy leaves any gap before the final byte untouched.
    std::memset(buffer, 0, size);
    copy_Identify_String(identify + 2 * firstWord, characters, buffer, size);
    remove_Leading_And_Trailing_Whitespace_Len(buffer, size);
}
} // namespace

// Null-checked entry to the same copy. It does not trim, so padding spaces stay in the result.
bool copy_ATA_Identify_String(const uint8_t* source, size_t length, char* destination, size_t destinationSize)
{
    if (source == nullptr || destination == nullptr)
    {
        return false;
    }
    return copy_Identify_String(source, length, destination, destinationSize);
}

// Each output pointer may be null to skip that string. The buffers must have the sizes given by
// the ATA_*_BUFFER_LEN constants, since no sizes are passed in.
void fill_ATA_Strings_From_Identify_Data(const uint8_t* identify, char* modelNumber, char* serialNumber,
                                         char* firmwareRevision)
{
    if (identify == nullptr)
    {
        return;
    }
    // A zero first word counts as no serial number, and the caller's buffer is then left as it
    // was. The firmware revision below follows the same rule.
    if (serialNumber != nullptr && get_ATA_Identify_Word(identify, 10) != 0)
    {
        // Twenty characters are ten words, so this covers words 10 to 19; firmware takes words 23
        // to 26 and the model number words 27 to 46.
        fill_One_String(identify, 10, 20, serialNumber, ATA_SERIAL_NUMBER_BUFFER_LEN);
    }
    if (firmwareRevision != nullptr && get_ATA_Identify_Word(identify, 23) != 0)
    {
        fill_One_String(identify, 23, 8, firmwareRevision, ATA_FIRMWARE_REVISION_BUFFER_LEN);
    }
    if (modelNumber != nullptr)
    {
        fill_One_String(identify, 27, 40, modelNumber, ATA_MODEL_NUMBER_BUFFER_LEN);
    }
}

// Adds the bytes of one block modulo 256, leaving out the last one, which holds the checksum. The
// block must have LEGACY_DRIVE_SEC_SIZE bytes.
uint8_t get_ATA_Block_Sum(const uint8_t* block)
{
    if (block == nullptr)
    {
        return 0;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < LEGACY_DRIVE_SEC_SIZE - 1; ++i)
    {
        sum = static_cast<uint8_t>(sum + block[i]);
    }
    return sum;
}

// Stops at the first block whose bytes, checksum included, do not add up to 0 modulo 256, and
// stores its zero-based index. A false result caused by bad arguments leaves firstBadBlock
// unwritten, so callers should preset it to tell the two cases apart.
bool verify_ATA_Block_Checksums(const uint8_t* buffer, uint32_t length, uint32_t* firstBadBlock)
{
    if (buffer == nullptr || firstBadBlock == nullptr || length < LEGACY_DRIVE_SEC_SIZE)
    {
        return false;
    }
    // Only whole blocks are checked; a partial block at the end is ignored.
    for (uint32_t block = 0; (block + 1) * LEGACY_DRIVE_SEC_SIZE <= length; ++block)
    {
        const uint8_t* start = buffer + block * LEGACY_DRIVE_SEC_SIZE;
        if (static_cast<uint8_t>(get_ATA_Block_Sum(start) + start[LEGACY_DRIVE_SEC_SIZE - 1]) != 0)
        {
            *firstBadBlock = block;
            return false;
        }
    }
    return true;
}

// Overwrites the last byte of each whole block, so the data must be final before the call. A
// length below one block changes nothing and still returns success.
[[nodiscard]] opStatus set_ATA_Checksum_Into_Data_Buffer(uint8_t* buffer, uint32_t length)
{
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    for (uint32_t offset = 0; offset + LEGACY_DRIVE_SEC_SIZE <= length; offset += LEGACY_DRIVE_SEC_SIZE)
    {
        // The negated sum brings the block total to 0 modulo 256: a sum of 0x2C gives 0xD4, and
        // 0x2C + 0xD4 = 0x100. This is the condition verify_ATA_Block_Checksums tests.
        buffer[offset + LEGACY_DRIVE_SEC_SIZE - 1] = static_cast<uint8_t>(-get_ATA_Block_Sum(buffer + offset));
    }
    return STATUS_SUCCESS;
}

// Packs the registers in FIS byte order, which differs from their low/high pairing. The caller's
// buffer must hold H2D_FIS_LENGTH bytes, and all of them are overwritten.
[[nodiscard]]
opStatus build_H2D_FIS_From_TFRs(uint8_t* fis, const ataTaskFileRegisters* registers, uint8_t portMultiplierPort)
{
    if (fis == nullptr || registers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const ataTaskFileRegisters& r = *registers;
    // Bit 7 of byte 1 marks the FIS as carrying a command, and the low four bits hold the port, so
    // port 2 gives 0x82. Higher bits of the port argument are dropped so they cannot disturb the
    // flag. The position of each entry is its byte offset, so entries must not be reordered.
    const uint8_t bytes[H2D_FIS_LENGTH] = {
        FIS_TYPE_REG_H2D, static_cast<uint8_t>(0x80 | (portMultiplierPort & 0x0F)),
        r.command,  r.feature,  r.lbaLo,    r.lbaMid,    r.lbaHi,     r.deviceHead, r.lbaLoExt, r.lbaMidExt,
        r.lbaHiExt, r.featureExt, r.count,  r.countExt,  r.icc,
        0,  // control: the deviceControl register never enters the FIS
        r.aux1,     r.aux2,     r.aux3,     r.aux4,
    };
    std::memcpy(fis, bytes, sizeof(bytes));
    return STATUS_SUCCESS;
}

namespace
{
// The FIS printers below are called only with at least these many bytes.
constexpr size_t DMA_SETUP_FIS_LENGTH = 28;
constexpr size_t SET_DEVICE_BITS_FIS_LENGTH = 8;

// One "\t<label>:<tabs><byte as %02X>" line per byte.
struct fisByteLine
{
    // Offset of the byte within the FIS; it is not checked against a length when printed.
    uint8_t index;
    const char* label;
    // Tabs after the colon, which serve only to line up the value column.
    const char* tabs;
};

void print_Byte_Line(const uint8_t* fis, const fisByteLine& line)
{
    std::printf("\t%s:%s%02X\n", line.label, line.tabs, fis[line.index]);
}

void print_Byte_Lines(const uint8_t* fis, std::initializer_list<fisByteLine> lines)
{
    for (const fisByteLine& line : lines)
    {
        print_Byte_Line(fis, line);
    }
}

void print_Port_Line(uint8_t byte1)
{
    std::printf("\t\tPort Multiplier Port:\t%u\n", byte1 & 0x0Fu);
}

// The byte-1 line of the types whose byte 1 holds four reserved bits and the port.
void print_R_Port(const uint8_t* fis)
{
    std::printf("\tR_PORT:\t\t%02X\n", fis[1]);
    std::printf("\t\tReserved:\t\t%X\n", fis[1] >> 4);
    print_Port_Line(fis[1]);
}

// The device byte sits between the low and the high three LBA bytes, so the 48-bit address is not
// contiguous in the FIS.
constexpr fisByteLine lbaAndDeviceLines[] = {
    {4, "LBA (7:0)", "\t"},  {5, "LBA (15:8)", "\t"},  {6, "LBA (23:16)", "\t"},
    {7, "Device", "\t\t"},   {8, "LBA (31:24)", "\t"}, {9, "LBA (39:32)", "\t"},
    {10, "LBA (47:40)", "\t"},
};

// Prints bytes 2 to 13, which the D2H and PIO Setup types lay out alike. Callers print byte 1
// before it and the bytes from 14 on after it.
void print_Status_Error_Lba(const uint8_t* fis)
{
    std::printf("\tStatus:\t\t%02X\n", fis[2]);
    std::printf("\tError:\t\t%02X\n", fis[3]);
    for (const fisByteLine& line : lbaAndDeviceLines)
    {
        print_Byte_Line(fis, line);
    }
    std::printf("\tReserved:\t%02X\n", fis[11]);
    std::printf("\tCount (7:0):\t%02X\n", fis[12]);
    std::printf("\tCount (15:8):\t%02X\n", fis[13]);
}

// Splits byte 1 into its fields before listing the rest. The 0x82 built for port 2 shows Command
// 1, Reserved 0 and port 2.
void print_H2D(const uint8_t* fis)
{
    std::printf("\tCRRR_PORT:\t%02X\n", fis[1]);
    std::printf("\t\tCommand:\t\t%X\n", fis[1] >> 7);
    std::printf("\t\tReserved:\t\t%X\n", (fis[1] >> 4) & 0x07);
    print_Port_Line(fis[1]);
    print_Byte_Lines(fis, {{2, "Command", "\t\t"},
                           {3, "Feature (7:0)", "\t\t"},
                           {4, "LBA (7:0)", "\t"},
                           {5, "LBA (15:8)", "\t"},
                           {6, "LBA (23:16)", "\t"},
                           {7, "Device", "\t\t"},
                           {8, "LBA (31:24)", "\t"},
                           {9, "LBA (39:32)", "\t"},
                           {10, "LBA (47:40)", "\t"},
                           {11, "Feature (15:8)", "\t\t"},
                           {12, "Count (7:0)", "\t"},
                           {13, "Count (15:8)", "\t"},
                           {14, "ICC", "\t\t"},
                           {15, "Control", "\t"},
                           {16, "Aux (7:0)", "\t"},
                           {17, "Aux (15:8)", "\t"},
                           {18, "Aux (23:16)", "\t"},
                           {19, "Aux (31:24)", "\t"}});
}

void print_D2H(const uint8_t* fis)
{
    std::printf("\tRIRR_PORT:\t%02X\n", fis[1]);
    std::printf("\t\tReserved:\t\t%X\n", fis[1] >> 7);
    std::printf("\t\tInterupt:\t\t%X\n", (fis[1] >> 6) & 1);
    std::printf("\t\tReserved:\t\t%X\n", (fis[1] >> 4) & 0x03);
    print_Port_Line(fis[1]);
    print_Status_Error_Lba(fis);
    for (uint8_t i = 14; i < 20; ++i)
    {
        std::printf("\tReserved:\t%02X\n", fis[i]);
    }
}

void print_DMA_Activate(const uint8_t* fis)
{
    print_R_Port(fis);
    std::printf("\tReserved:\t%02X\n", fis[2]);
    std::printf("\tReserved:\t%02X\n", fis[3]);
}

void print_DMA_Setup(const uint8_t* fis)
{
    std::printf("\tAIDR_PORT:\t%02X\n", fis[1]);
    std::printf("\t\tReserved:\t%u\n", fis[1] >> 7);
    std::printf("\t\tDirection:\t%u\n", (fis[1] >> 6) & 1u);
    std::printf("\t\tInterupt:\t%u\n", (fis[1] >> 5) & 1u);
    std::printf("\t\tAuto Activate:\t%u\n", (fis[1] >> 4) & 1u);
    print_Port_Line(fis[1]);
    std::printf("\tReserved:\t%02X\n", fis[2]);
    std::printf("\tReserved:\t%02X\n", fis[3]);
    const char* const labels[] = {"DMA Buffer ID Low", "DMA Buffer ID High", "Reserved",
                                  "DMA Buffer Offset", "DMA Transfer Count", "Reserved"};
    // The six dwords start at byte 4; the last begins at byte 24 and ends at 28, the minimum
    // length the table demands for this type.
    for (size_t i = 0; i < std::size(labels); ++i)
    {
        std::printf("\t%s:\t\t%X\n", labels[i], le32_At(std::span(fis, DMA_SETUP_FIS_LENGTH), 4 + 4 * i));
    }
}

// The payload follows a four-byte header and is printed as numbered dwords. Length must be at
// least 4, or the unsigned subtraction would wrap; the table guarantees 8.
void print_Data(const uint8_t* fis, uint32_t length)
{
    print_R_Port(fis);
    // Leftover bytes that do not fill a dword are not printed: a length of 10 gives (10 - 4) / 4 =
    // 1 dword.
    const uint32_t dwords = std::min<uint32_t>((length - 4) / 4, 2048);
    for (uint32_t i = 0; i < dwords; ++i)
    {
        std::printf("\tDWORD %u:\t%08X\n", i + 1, le32_At(std::span(fis, length), 4 + 4 * i));
    }
}

void print_BIST(const uint8_t* fis)
{
    print_R_Port(fis);
    print_Byte_Lines(fis, {{2, "Pattern Definition", "\t"},
                           {3, "Reserved", "\t"},
                           {4, "Data 1 (7:0)", "\t"},
                           {5, "Data 1 (15:8)", "\t"},
                           {6, "Data 1 (23:16)", "\t"},
                           {7, "Data 1 (31:24)", "\t"},
                           {8, "Data 2 (7:0)", "\t"},
                           {9, "Data 2 (15:8)", "\t"},
                           {10, "Data 2 (23:16)", "\t"},
                           {11, "Data 2 (31:24)", "\t"}});
}

void print_PIO_Setup(const uint8_t* fis)
{
    std::printf("\tRIDR_PORT:\t%02X\n", fis[1]);
    std::printf("\t\tReserved:\t\t%X\n", fis[1] >> 7);
    std::printf("\t\tInterupt:\t\t%X\n", (fis[1] >> 6) & 1);
    std::printf("\t\tData Direction:\t%X\n", (fis[1] >> 5) & 1);
    std::printf("\t\tReserved:\t\t%X\n", (fis[1] >> 4) & 1);
    print_Port_Line(fis[1]);
    print_Status_Error_Lba(fis);
    print_Byte_Lines(fis, {{14, "Reserved", "\t"},
                           {15, "E_Status", "\t"},
                           {16, "Transfer Count (7:0)", "\t"},
                           {17, "Transfer Count (15:8)", "\t"},
                           {18, "Reserved", "\t"},
                           {19, "Reserved", "\t"}});
}

void print_Set_Device_Bits(const uint8_t* fis)
{
    std::printf("\tNRR_PORT:\t%02X\n", fis[1]);
    std::printf("\t\tNotification:\t\t%X\n", (fis[1] >> 6) & 1);
    std::printf("\t\tReserved:\t\t%X\n", (fis[1] >> 5) & 1);
    std::printf("\t\tReserved:\t\t%X\n", (fis[1] >> 4) & 1);
    print_Port_Line(fis[1]);
    std::printf("\tStatus:\t%02X\n", fis[2]);
    std::printf("\tError:\t%02X\n", fis[3]);
    std::printf("\tProtocol Specific:\t%08X\n", le32_At(std::span(fis, SET_DEVICE_BITS_FIS_LENGTH), 4));
}

// Starts at byte 1 because the type byte is already printed. Reads up to byte 19, so the caller
// has to ensure at least 20 bytes.
void print_Raw_Bytes(const uint8_t* fis)
{
    for (unsigned i = 1; i < 20; ++i)
    {
        std::printf("\tFIS[%2u]:\t%02X\n", i, fis[i]);
    }
    std::printf("\n");
}

// One row per FIS type that has its own printer. A new type needs a minimumLength that covers the
// highest byte its printer reads.
struct fisPrinter
{
    uint8_t type;
    const char* name;
    uint32_t minimumLength;
    const char* refusal;
    // All rows share one signature. Printers of fixed-size types are wrapped in lambdas that drop
    // the length, while print_Data needs it to find the end of the payload.
    void (*print)(const uint8_t* fis, uint32_t length);
};

constexpr fisPrinter fisPrinters[] = {
    {FIS_TYPE_REG_H2D, "H2D", 20, "Invalid H2D length, cannot print.",
     [](const uint8_t* f, uint32_t) { print_H2D(f); }},
    {FIS_TYPE_REG_D2H, "D2H", 20, "Invalid D2H length, cannot print.",
     [](const uint8_t* f, uint32_t) { print_D2H(f); }},
    {FIS_TYPE_DMA_ACT, "DMA Activate", 4, "Invalid DMA Activate length, cannot print.",
     [](const uint8_t* f, uint32_t) { print_DMA_Activate(f); }},
    {FIS_TYPE_DMA_SETUP, "DMA Setup", 28, "Invalid DMA Setup length, cannot print.",
     [](const uint8_t* f, uint32_t) { print_DMA_Setup(f); }},
    {FIS_TYPE_DATA, "Data", 8, "Invalid Data Fis length, cannot print.", print_Data},
    {FIS_TYPE_BIST, "BIST Activate", 12, "Invalid BIST Activate length, cannot print.",
     [](const uint8_t* f, uint32_t) { print_BIST(f); }},
    {FIS_TYPE_PIO_SETUP, "PIO Setup", 20, "Invalid PIO Setup length, cannot print.",
     [](const uint8_t* f, uint32_t) { print_PIO_Setup(f); }},
    {FIS_TYPE_DEV_BITS, "Set Device Bits", 8, "Invalid Set Device Bits length, cannot print.",
     [](const uint8_t* f, uint32_t) { print_Set_Device_Bits(f); }},
};

// Four header bytes plus 2048 dwords of four bytes each, in step with the dword limit in
// print_Data.
constexpr uint32_t DATA_FIS_MAX_LENGTH = 8196;
} // namespace

// Looks the type byte up in the table and prints at most one FIS. Unlisted types get a name from a
// short list and, if long enough, a raw dump.
void print_FIS(const uint8_t* fis, uint32_t length)
{
    if (fis == nullptr || length == 0)
    {
        return;
    }
    for (const fisPrinter& p : fisPrinters)
    {
        if (p.type != fis[0])
        {
            continue;
        }
        // This check has to come before the printer runs, as it is what keeps the printers inside
        // the buffer. Data alone has an upper limit; for other types extra bytes are ignored.
        if (length < p.minimumLength || (p.type == FIS_TYPE_DATA && length > DATA_FIS_MAX_LENGTH))
        {
            std::printf("%s\n", p.refusal);
            return;
        }
        std::printf("\tFisType:\t%02X - %s\n", fis[0], p.name);
        p.print(fis, length);
        return;
    }
    const char* name = "Unknown";
    switch (fis[0])
    {
    case 0xA6:
    case 0xB8:
    case 0xBF:
    case 0xD9:
        name = "Reserved";
        break;
    case 0xC7:
    case 0xD4:
        name = "Vendor Unique";
        break;
    default:
        break;
    }
    std::printf("\tFisType:\t%02X - %s\n", fis[0], name);
    // A shorter FIS of an unlisted type gets only the type line.
    if (length >= 20)
    {
        print_Raw_Bytes(fis);
    }
}

namespace
{
const char* protocol_Name(ataProtocol protocol)
{
    // Indexed by the enum's numeric value, so the order must follow ataProtocol.
    static constexpr std::array<const char*, 14> names = {
        "",           "PIO",    "DMA",    "NON-Data",   "Device Reset", "Device Diagnostic",           "DMA Queued",
        "Packet",     "Packet", "FPDMA",  "Soft Reset", "Hard Reset",   "Return Response Information", "UDMA"};
    const auto index = static_cast<size_t>(protocol);
    // A value outside the table gives an empty name instead of a read past its end.
    return index < names.size() ? names[index] : "";
}

const char* direction_Name(eDataTransferDirection direction)
{
    switch (direction)
    {
    case XFER_NO_DATA:
        return "No Data";
    case XFER_DATA_IN:
        return "Data In";
    case XFER_DATA_OUT:
        return "Data Out";
    default:
        return "Unknown";
    }
}

// A complete task file also has the extended registers, so both types count. The ICC and Aux
// registers are printed for the complete type only.
bool is_Extended(const ataPassthroughCommand& c)
{
    return c.commandType == ATA_CMD_TYPE_EXTENDED_TASKFILE || c.commandType == ATA_CMD_TYPE_COMPLETE_TASKFILE;
}
} // namespace

void print_ATA_Passthrough_Command(const ataPassthroughCommand* command)
{
    if (command == nullptr)
    {
        return;
    }
    const ataPassthroughCommand& c = *command;
    const ataTaskFileRegisters& r = c.tfr;
    const bool extended = is_Extended(c);
    std::printf("Sending SAT ATA Pass-Through Command:\n");
    std::printf("\tProtocol: %s\n", protocol_Name(c.protocol));
    std::printf("\tData Direction: %s\n", direction_Name(c.commandDirection));
    std::printf("\tTask File Registers:\n");
    // The rows are in print order, each Ext register just ahead of its low counterpart. For a
    // command that is not extended the Ext rows are skipped.
    const struct
    {
        bool extendedOnly;
        const char* label;
        uint8_t value;
    } lines[] = {
        {true, "FeatureExt", r.featureExt}, {false, "Feature", r.feature},   {true, "CountExt", r.countExt},
        {false, "Count", r.count},          {true, "LBA Lo Ext", r.lbaLoExt}, {false, "LBA Lo", r.lbaLo},
        {true, "LBA Mid Ext", r.lbaMidExt}, {false, "LBA Mid", r.lbaMid},    {true, "LBA Hi Ext", r.lbaHiExt},
        {false, "LBA Hi", r.lbaHi},
    };
    for (const auto& line : lines)
    {
        if (!line.extendedOnly || extended)
        {
            std::printf("\t[%s] = %02Xh\n", line.label, line.value);
        }
    }
    if (c.commandType == ATA_CMD_TYPE_COMPLETE_TASKFILE)
    {
        std::printf("\t[ICC] = %02Xh\n", r.icc);
        std::printf("\t[Aux (7:0)] = %02Xh\n", r.aux1);
        std::printf("\t[Aux (15:8)] = %02Xh\n", r.aux2);
        std::printf("\t[Aux (23:16)] = %02Xh\n", r.aux3);
        std::printf("\t[Aux (31:24)] = %02Xh\n", r.aux4);
    }
    std::printf("\t[DeviceHead] = %02Xh\n", r.deviceHead);
    std::printf("\t[Command] = %02Xh\n", r.command);
    std::printf("\n");
}

namespace
{
// Command codes for which the error and status printers choose media-related texts.
constexpr uint8_t mediaAccessCommands[] = {0x20, 0x21, 0x24, 0x25, 0x26, 0x29, 0x30, 0x31, 0x34, 0x35,
                                           0x36, 0x39, 0x3C, 0x3D, 0x3E, 0x40, 0x41, 0x42, 0x60, 0x61,
                                           0x70, 0xC4, 0xC5, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCE};
constexpr uint8_t ATA_WRITE_SAME_OR_READ_BUFFER_DMA = 0xE9;
constexpr uint8_t ATA_NV_CACHE = 0xB6;
constexpr uint8_t ATA_SEEK_OR_RECALIBRATE = 0x70;

bool is_PIO_Data_Out(const ataPassthroughCommand& c)
{
    return c.protocol == ATA_PROTOCOL_PIO && c.commandDirection == XFER_DATA_OUT;
}

// Code 0xE9 is left out of the table because it counts as media access only when sent as PIO
// data-out; with another protocol or direction the same code does not.
bool is_Media_Access(const ataPassthroughCommand& c)
{
    for (uint8_t command : mediaAccessCommands)
    {
        if (command == c.tfr.command)
        {
            return true;
        }
    }
    return c.tfr.command == ATA_WRITE_SAME_OR_READ_BUFFER_DMA && is_PIO_Data_Out(c);
}

// None of these codes is in mediaAccessCommands, so stream commands have to be tested separately.
bool is_Stream_Command(uint8_t command)
{
    return command == 0x2A || command == 0x2B || command == 0x3A || command == 0x3B;
}

// Without a device the answer is false, so the texts for fixed media are used.
bool is_Removable(const tDevice* device)
{
    return device != nullptr && is_Removable_Media(device);
}

// Explains each set bit of the returned error register on its own line. Several texts depend on
// the command sent, its feature value and the device, which may be null.
void print_Error_Bits(const ataPassthroughCommand& c, const tDevice* device)
{
    const uint8_t error = c.rtfr.error;
    const uint8_t command = c.tfr.command;
    const bool mediaAccess = is_Media_Access(c);
    const bool removable = is_Removable(device);
    const bool nvCache = command == ATA_NV_CACHE;
    if (error & 0x80)
    {
        // Bit 7 reads as a CRC error on a Serial ATA drive, or when a DMA or UDMA command ran with
        // the device in UDMA mode. Otherwise, or without a device, a media access command gets the
        // bad block text.
        const bool crc = (device != nullptr && is_Serial_ATA_Drive(device)) ||
                         (device != nullptr && device->drive_info.ata_Options.dmaMode == ATA_DMA_MODE_UDMA &&
                          (c.protocol == ATA_PROTOCOL_DMA || c.protocol == ATA_PROTOCOL_UDMA));
        std::printf("%s\n", crc           ? "\t\tInterface CRC error"
                            : mediaAccess ? "\t\tBad Block (?)"
                                          : "\t\tUnknown Error bit 7");
    }
    if (error & 0x40)
    {
        std::printf("%s\n", removable ? "\t\tWrite Protected" : "\t\tUncorrectable Data");
    }
    if (error & 0x20)
    {
        std::printf("\t\tMedia Change\n");
    }
    if (error & 0x10)
    {
        std::printf("\t\tID Not Found\n");
    }
    if (error & 0x08)
    {
        std::printf("\t\tMedia Change\n");
    }
    if (error & 0x04)
    {
        std::printf("\t\tAbort\n");
    }
    if (error & 0x02)
    {
        // The first match wins, so a command-specific meaning takes precedence over the
        // removable-media one.
        const char* text = command == 0x10                      ? "\t\tTrack 0 not found"
                           : nvCache && c.tfr.feature == 0x10 ? "\t\tInsufficient LBA Range Entries Remaining"
                           : removable                         ? "\t\tNo Media"
                                                               : "\t\tUnknown Error Bit 1";
        std::printf("%s\n", text);
    }
    if (error & 0x01)
    {
        // Command 0x70 is in the media access table but is excluded here, so with bit 0 set it
        // gets the unknown text.
        const char* text = is_Stream_Command(command) || command == 0x51 ? "\t\tCommand Completion Time out (Streaming)"
                           : nvCache && c.tfr.feature == 0x10 ? "\t\tInsufficient NV Cache Space"
                           : nvCache && c.tfr.feature == 0x11 ? "\t\tAttempted Partial Range Removal"
                           : mediaAccess && command != ATA_SEEK_OR_RECALIBRATE ? "\t\tAddress Mark Not Found"
                                                                                : "\t\tUnknown Error Bit 0";
        std::printf("%s\n", text);
    }
}

// Decodes the returned status register, again with the sent command as context. Unlike the error
// bits, it runs whether or not the error bit is set.
void print_Status_Bits(const ataPassthroughCommand& c, const tDevice* device)
{
    const uint8_t status = c.rtfr.status;
    const uint8_t command = c.tfr.command;
    const bool queued = c.protocol == ATA_PROTOCOL_DMA_QUE;
    // For queued and FPDMA commands a set busy bit is not reported.
    if ((status & ATA_STATUS_BIT_BUSY) && !queued && c.protocol != ATA_PROTOCOL_DMA_FPDMA)
    {
        std::printf("\t\tBusy\n");
    }
    if (status & ATA_STATUS_BIT_READY)
    {
        std::printf("\t\tReady\n");
    }
    if (is_Stream_Command(command) && (c.tfr.feature & 0x40))
    {
        std::printf("\t\tStream Error\n");
    }
    else if (status & ATA_STATUS_BIT_DEVICE_FAULT)
    {
        std::printf("\t\tDevice Fault\n");
    }
    // This bit has three readings: service for queued DMA, a deferred write error for 0x3A and
    // 0x3B, and seek complete for the rest. The protocol is tested first.
    if (status & ATA_STATUS_BIT_SEEK_COMPLETE)
    {
        std::printf("%s\n", queued                              ? "\t\tService"
                            : command == 0x3A || command == 0x3B ? "\t\tDeferred Write Error"
                                                                  : "\t\tSeek Complete");
    }
    if (status & ATA_STATUS_BIT_DATA_REQUEST)
    {
        std::printf("\t\tData Request\n");
    }
    if (status & ATA_STATUS_BIT_CORRECTION)
    {
        const char* unknown = "\t\tUnknown Status bit 2 (CORR or ALIGNMENT?)";
        const char* text = unknown;
        // Code 0xE9 is handled before the general test, so only its PIO data-out form reads as an
        // alignment error. For other media access commands the direction decides: data-in means
        // corrected data, data-out an alignment error.
        if (command == ATA_WRITE_SAME_OR_READ_BUFFER_DMA)
        {
            text = is_PIO_Data_Out(c) ? "\t\tAlignment Error" : unknown;
        }
        else if (is_Media_Access(c))
        {
            text = c.commandDirection == XFER_DATA_IN    ? "\t\tCorrected Data"
                   : c.commandDirection == XFER_DATA_OUT ? "\t\tAlignment Error"
                                                         : unknown;
        }
        std::printf("%s\n", text);
    }
    if (status & ATA_STATUS_BIT_SENSE_DATA_AVAILABLE)
    {
        // The bit is named as sense data only if the device has sense data reporting enabled; with
        // a null device it stays unknown.
        const bool senseReporting =
            device != nullptr && device->drive_info.ata_Options.senseDataReportingEnabled;
        std::printf("%s\n", senseReporting ? "\t\tSense Data Available" : "\t\tUnknown Status bit 1");
    }
    if (status & ATA_STATUS_BIT_ERROR)
    {
        std::printf("\t\tError\n");
    }
}
} // namespace

// Prints the registers with their decoded bits placed directly below the raw value. The device may
// be null, which leads to more general texts.
void print_ATA_Return_Registers(const ataPassthroughCommand* command, const tDevice* device)
{
    if (command == nullptr)
    {
        return;
    }
    const ataPassthroughCommand& c = *command;
    const ataReturnTFRs& r = c.rtfr;
    const bool extended = is_Extended(c);
    std::printf("Return Task File Registers:\n");
    std::printf("\t[Error] = %02Xh\n", r.error);
    // The error register is decoded only when the status register flags an error; its raw value is
    // printed in either case.
    if (r.status & ATA_STATUS_BIT_ERROR)
    {
        print_Error_Bits(c, device);
    }
    // Status is the last row on purpose: print_Status_Bits runs right after the loop, so its lines
    // appear under it.
    const struct
    {
        bool extendedOnly;
        const char* label;
        uint8_t value;
    } lines[] = {
        {true, "Count Ext", r.countExt},    {false, "Count", r.count},   {true, "LBA Lo Ext", r.lbaLoExt},
        {false, "LBA Lo", r.lbaLo},         {true, "LBA Mid Ext", r.lbaMidExt}, {false, "LBA Mid", r.lbaMid},
        {true, "LBA Hi Ext", r.lbaHiExt},   {false, "LBA Hi", r.lbaHi},  {false, "Device", r.device},
        {false, "Status", r.status},
    };
    for (const auto& line : lines)
    {
        if (!line.extendedOnly || extended)
        {
            std::printf("\t[%s] = %02Xh\n", line.label, line.value);
        }
    }
    print_Status_Bits(c, device);
    std::printf("\n");
}

namespace
{
struct chsGeometry
{
    uint32_t cylinders;
    uint32_t heads;
    uint32_t sectorsPerTrack;
    // Either the value the drive reports or the product of the other three fields, depending on
    // which geometry was chosen.
    uint64_t capacity;  // sectors
};

// The device must not be null; the public functions check this before they get here.
uint16_t identify_Word(const tDevice* device, size_t index)
{
    return get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, index);
}

bool default_Geometry_Reported(const tDevice* device)
{
    return identify_Word(device, 1) != 0 && identify_Word(device, 3) != 0 && identify_Word(device, 6) != 0;
}

// The current geometry (words 54-58) when word 53 bit 0 says it is valid and
// all its values are non-zero, else the default one (words 1, 3, 6).
chsGeometry get_Geometry(const tDevice* device)
{
    // Word 57 is the low half and word 58 the high half: 0xFC10 and 0x00FB give 0x00FBFC10, which
    // is 16,514,064 sectors.
    const uint32_t currentCapacity =
        static_cast<uint32_t>(identify_Word(device, 57)) | static_cast<uint32_t>(identify_Word(device, 58)) << 16;
    // Requiring non-zero heads and sectors also keeps the divisors in convert_LBA_To_CHS from
    // being zero.
    if ((identify_Word(device, 53) & 0x0001) && identify_Word(device, 54) != 0 && identify_Word(device, 55) != 0 &&
        identify_Word(device, 56) != 0 && currentCapacity != 0)
    {
        return {identify_Word(device, 54), identify_Word(device, 55), identify_Word(device, 56), currentCapacity};
    }
    const chsGeometry g{identify_Word(device, 1), identify_Word(device, 3), identify_Word(device, 6), 0};
    // Widened to 64 bits before multiplying, since the product of three 16-bit values can need 48
    // bits.
    return {g.cylinders, g.heads, g.sectorsPerTrack,
            static_cast<uint64_t>(g.cylinders) * g.heads * g.sectorsPerTrack};
}
} // namespace

// Looks at the default geometry only. Both conversions need it to be present, even when they then
// calculate with the current one.
bool is_ATA_CHS_Geometry_Reported(const tDevice* device)
{
    return device != nullptr && default_Geometry_Reported(device);
}

// Counts the full tracks before the address, then adds the sector. With 16 heads and 63 sectors
// per track, cylinder 2, head 3, sector 4 gives (2 * 16 + 3) * 63 + 4 - 1 = 2208. On failure lba
// is not written.
[[nodiscard]]
opStatus convert_CHS_To_LBA(const tDevice* device, uint16_t cylinder, uint8_t head, uint16_t sector, uint32_t* lba)
{
    if (lba == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Sectors are numbered from 1. Sector 0 at cylinder 0, head 0 would wrap to 0xFFFFFFFF when 1
    // is subtracted.
    if (!default_Geometry_Reported(device) || sector == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // the same geometry the LBA-to-CHS conversion uses, so that the two
    // conversions are each other's inverse
    const chsGeometry g = get_Geometry(device);
    *lba = static_cast<uint32_t>((static_cast<uint64_t>(cylinder) * g.heads + head) * g.sectorsPerTrack + sector - 1);
    return STATUS_SUCCESS;
}

// Reverses the calculation above: with 16 heads and 63 sectors, 2208 / 1008 = 2 is the cylinder,
// 2208 / 63 = 35 and 35 % 16 = 3 the head, and 2208 % 63 + 1 = 4 the sector. The outputs are
// written only on success.
[[nodiscard]]
opStatus convert_LBA_To_CHS(const tDevice* device, uint32_t lba, uint16_t* cylinder, uint8_t* head, uint8_t* sector)
{
    if (cylinder == nullptr || head == nullptr || sector == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!default_Geometry_Reported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Keeps the 28 address bits and drops the upper four, so 0x10000005 is treated as 5. This
    // comes before the capacity check, which therefore sees the masked value.
    lba &= 0x0FFFFFFF;
    const chsGeometry g = get_Geometry(device);
    // an address at or past the end of the geometry has no CHS form
    if (lba >= g.capacity)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint32_t cyl = lba / (g.heads * g.sectorsPerTrack);
    // The reported current capacity need not match cylinders * heads * sectors, so an address
    // below it can still give a cylinder too large for 16 bits. With the default geometry the
    // capacity check already rules this out.
    if (cyl > UINT16_MAX)
    {
        return STATUS_NOT_SUPPORTED;
    }
    *cylinder = static_cast<uint16_t>(cyl);
    *head = static_cast<uint8_t>((lba / g.sectorsPerTrack) % g.heads);
    *sector = static_cast<uint8_t>(lba % g.sectorsPerTrack + 1);
    return STATUS_SUCCESS;
}
