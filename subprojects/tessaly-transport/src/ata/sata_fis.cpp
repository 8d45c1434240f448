// The SATA host-to-device register FIS and the printer of every FIS type.
#include "sata_fis.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "byte_order.h"

// Packs task-file registers into a 20-byte frame, and separately decodes received frames to
// standard output. The decoder looks up byte 0 in a table that pairs each known type with a
// minimum length and a print function, so the length is checked once, before a printer runs. The
// printers themselves index the bytes without checks and share helpers for the port, status and
// LBA lines. Types outside the table get a name and, when long enough, a raw byte listing.
[[nodiscard]]
opStatus build_H2D_FIS_From_TFRs(uint8_t* fis, const ataTaskFileRegisters* registers, uint8_t portMultiplierPort)
{
    if (fis == nullptr || registers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const ataTaskFileRegisters& r = *registers;
    // The position in this list is the byte offset in the frame, so the order must not change. Bit
    // 7 of byte 1 marks a command, and the port fills bits 3:0: port 3 gives 83h. The port is
    // masked, so a value above 15 loses its upper bits.
    const uint8_t bytes[H2D_FIS_LENGTH] = {
        FIS_TYPE_REG_H2D, static_cast<uint8_t>(0x80 | (portMultiplierPort & 0x0F)),
        r.command,  r.feature,  r.lbaLo,    r.lbaMid,    r.lbaHi,     r.deviceHead, r.lbaLoExt, r.lbaMidExt,
        r.lbaHiExt, r.featureExt, r.count,  r.countExt,  r.icc,
        0,  // control: the deviceControl register never enters the FIS
        r.aux1,     r.aux2,     r.aux3,     r.aux4,
    };
    // Copies the full 20 bytes, so the caller's buffer must hold at least that many.
    std::memcpy(fis, bytes, sizeof(bytes));
    return STATUS_SUCCESS;
}

namespace
{
// The FIS printers below are called only with at least these many bytes.
constexpr size_t DMA_SETUP_FIS_LENGTH = 28;
// Bounds the span handed to the dword reader; it has to agree with the minimum length of the same
// type in the printer table.
constexpr size_t SET_DEVICE_BITS_FIS_LENGTH = 8;

// One "\t<label>:<tabs><byte as %02X>" line per byte.
struct fisByteLine
{
    // Offset from the start of the frame, type byte included.
    uint8_t index;
    const char* label;
    // Kept per line because labels differ in length and the values should line up.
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

// Takes byte 1 itself rather than the frame; the upper four bits differ by type and are printed by
// the caller.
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

// Bytes 4 to 10 in frame order. The LBA is not contiguous: the device byte sits between LBA bits
// 23:16 and 31:24.
constexpr fisByteLine lbaAndDeviceLines[] = {
    {4, "LBA (7:0)", "\t"},  {5, "LBA (15:8)", "\t"},  {6, "LBA (23:16)", "\t"},
    {7, "Device", "\t\t"},   {8, "LBA (31:24)", "\t"}, {9, "LBA (39:32)", "\t"},
    {10, "LBA (47:40)", "\t"},
};

// Covers bytes 2 to 13, which the device-to-host and PIO Setup frames lay out alike; each caller
// prints byte 1 before it and bytes 14 to 19 after it.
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

// Splits byte 1 into its fields before listing the rest: 83h prints Command 1, Reserved 0 and port
// 3. The offsets mirror the order used by build_H2D_FIS_From_TFRs, so a layout change has to be
// made in both.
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

// Byte 1 carries the interrupt flag in bit 6: 45h prints interrupt 1, both reserved fields 0 and
// port 5.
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

// Bits 6, 5 and 4 of byte 1 are separate flags here: 51h prints direction 1, interrupt 0, auto
// activate 1 and port 1.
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
    // One label per dword from offset 4 on. Six labels end at byte 4 + 4 * 6 = 28, exactly the
    // required length, so another label would read past the span.
    const char* const labels[] = {"DMA Buffer ID Low", "DMA Buffer ID High", "Reserved",
                                  "DMA Buffer Offset", "DMA Transfer Count", "Reserved"};
    for (size_t i = 0; i < std::size(labels); ++i)
    {
        std::printf("\t%s:\t\t%X\n", labels[i], le32_At(std::span(fis, DMA_SETUP_FIS_LENGTH), 4 + 4 * i));
    }
}

// Needs a length of at least 4, or the subtraction below would wrap around; the table's minimum of
// 8 ensures this.
void print_Data(const uint8_t* fis, uint32_t length)
{
    print_R_Port(fis);
    // Leaves out the 4 header bytes and drops an incomplete last dword: a length of 14 gives (14 -
    // 4) / 4 = 2 dwords, and the last 2 bytes are not shown. The cap of 2048 is the payload of the
    // longest accepted Data frame.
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

// Byte 1 holds the interrupt flag in bit 6 and the data direction in bit 5: 62h prints interrupt
// 1, direction 1, reserved 0 and port 2. E_Status in byte 15 is a second status value, apart from
// the one in byte 2.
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

// This frame is only 8 bytes long, so it can't use the shared status and LBA printer, which reads
// up to byte 13.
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

// Starts at 1 because the caller has already printed byte 0 as the type, and needs 20 readable
// bytes.
void print_Raw_Bytes(const uint8_t* fis)
{
    for (unsigned i = 1; i < 20; ++i)
    {
        std::printf("\tFIS[%2u]:\t%02X\n", i, fis[i]);
    }
    std::printf("\n");
}

// Ties a type byte to its name, its length check and its printer; the refusal text is printed in
// place of the frame when the length check fails.
struct fisPrinter
{
    uint8_t type;
    const char* name;
    uint32_t minimumLength;
    const char* refusal;
    // The length is passed for the Data frame, whose size varies; the fixed-size printers drop it.
    void (*print)(const uint8_t* fis, uint32_t length);
};

// Each minimum must cover the highest byte its printer reads, since this is the printers' only
// bounds check. A new type needs just a row here. The lambdas capture nothing, so they convert to
// plain function pointers and adapt the one-argument printers to the common signature.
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

// 4 header bytes plus 2048 dwords of 4 bytes.
constexpr uint32_t DATA_FIS_MAX_LENGTH = 8196;
} // namespace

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
        // Only Data has an upper limit; longer input of the other types is accepted and the extra
        // bytes are ignored.
        if (length < p.minimumLength || (p.type == FIS_TYPE_DATA && length > DATA_FIS_MAX_LENGTH))
        {
            std::printf("%s\n", p.refusal);
            return;
        }
        std::printf("\tFisType:\t%02X - %s\n", fis[0], p.name);
        p.print(fis, length);
        return;
    }
    // Reached only when no table row matched the type byte.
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
    // A shorter frame of an unlisted type gets just its type line, because the raw listing reads
    // through byte 19.
    if (length >= 20)
    {
        print_Raw_Bytes(fis);
    }
}
