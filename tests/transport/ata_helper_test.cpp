// IDENTIFY words and strings, block checksums, CHS conversion and the ATA
// command and register printers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ata_identify_view.h"
#include "ata_block_checksum.h"
#include "ata_command_printers.h"
#include "ata_chs.h"
#include "device_record.h"
#include "stdout_capture.h"

namespace
{
// Stores the low byte first whatever the byte order of the host. Word 1 set to 16383 (3FFFh) gives
// byte 2 = FFh and byte 3 = 3Fh.
void put_Word(uint8_t* identify, size_t word, uint16_t value)
{
    identify[2 * word] = static_cast<uint8_t>(value);
    identify[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

// An ATA string as IDENTIFY stores it: two characters per word, first in the high byte.
void put_String(uint8_t* identify, size_t firstWord, const std::string& text, size_t characters)
{
    std::string padded = text;
    // Pads with blanks to the field width, or cuts a text that is too long.
    padded.resize(characters, ' ');
    // Takes two characters at a time, so the width must be even. "SC60" at word 23 ends up in
    // bytes 46 to 49 as C, S, 0, 6.
    for (size_t i = 0; i < characters; i += 2)
    {
        identify[2 * firstWord + i] = static_cast<uint8_t>(padded[i + 1]);
        identify[2 * firstWord + i + 1] = static_cast<uint8_t>(padded[i]);
    }
}

} // namespace

TEST(AtaIdentifyWords, Validity)
{
    // The expected answer of three checks for one word. The plain check rejects only 0000h and
    // FFFFh among these cases. The signature check also wants bit 15 clear and bit 14 set, which
    // C000h fails. The Serial ATA check wants bit 0 clear, which 0001h and 4021h fail.
    struct Case
    {
        uint16_t word;
        bool valid, signature, sata;
    };
    const Case cases[] = {{0x0000, false, false, false}, {0xFFFF, false, false, false}, {0x4000, true, true, true},
                          {0xC000, true, false, true},   {0x0001, true, false, false},  {0x4021, true, true, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(is_ATA_Identify_Word_Valid(c.word), c.valid) << c.word;
        EXPECT_EQ(is_ATA_Identify_Word_Valid_With_Bits_14_And_15(c.word), c.signature) << c.word;
        EXPECT_EQ(is_ATA_Identify_Word_Valid_SATA(c.word), c.sata) << c.word;
    }
}

TEST(AtaIdentifyStrings, ReadingOrderTrimmedAndPrintable)
{
    uint8_t identify[512] = {};
    // The two leading blanks and the padding on the right both have to be gone from the serial
    // number.
    put_String(identify, 10, "  ZA1TEST01", 20);
    put_String(identify, 23, "SC60", 8);
    put_String(identify, 27, "ZQ4000VN006-3CW101", 40);
    // The model starts at byte 54, and the swap puts its character 4 into byte 54 + 5. The blank
    // therefore replaces the fifth character: "ZQ4000..." reads back as "ZQ40 0...".
    identify[54 + 5] = 0x07;  // a control character inside the model becomes a blank
    char model[ATA_MODEL_NUMBER_BUFFER_LEN];
    char serial[ATA_SERIAL_NUMBER_BUFFER_LEN];
    char firmware[ATA_FIRMWARE_REVISION_BUFFER_LEN];
    // Filled with a visible character so that a missing terminator or a field left unwritten would
    // show in the comparison.
    std::memset(model, 'x', sizeof(model));
    fill_ATA_Strings_From_Identify_Data(identify, model, serial, firmware);
    EXPECT_STREQ(serial, "ZA1TEST01");
    EXPECT_STREQ(firmware, "SC60");
    EXPECT_STREQ(model, "ZQ40 0VN006-3CW101");

    // Word 10 (23) zero: the serial (firmware) buffer is not touched at all.
    uint8_t empty[512] = {};
    std::strcpy(serial, "KEEP");
    std::strcpy(firmware, "KEEP");
    fill_ATA_Strings_From_Identify_Data(empty, model, serial, firmware);
    EXPECT_STREQ(serial, "KEEP");
    EXPECT_STREQ(firmware, "KEEP");
    // The model has no such guard: it is written even when its words are zero, and comes out
    // empty.
    EXPECT_STREQ(model, "");

    char small[8];
    // Twenty characters do not fit into eight bytes, and the copy is refused rather than
    // shortened. A null source is refused as well.
    EXPECT_FALSE(copy_ATA_Identify_String(identify + 20, 20, small, sizeof(small)));
    EXPECT_FALSE(copy_ATA_Identify_String(nullptr, 4, small, sizeof(small)));
    EXPECT_TRUE(copy_ATA_Identify_String(identify + 46, 4, small, sizeof(small)));
    // The string is built from a length of four, so the check does not depend on a terminator
    // after the copied characters.
    EXPECT_EQ(std::string(small, 4), "SC60");
    // Printable ASCII runs from 20h to 7Eh: 1Fh and 7Fh become blanks, '~' stays.
    const uint8_t edges[4] = {0x7E, 0x1F, 0x7F, 0x21};
    // Each pair is swapped as well as filtered: 7Eh, 1Fh becomes a blank and '~', and 7Fh, 21h
    // becomes '!' and a blank.
    EXPECT_TRUE(copy_ATA_Identify_String(edges, 4, small, sizeof(small)));
    EXPECT_EQ(std::string(small, 4), " ~! ");
}

TEST(AtaChecksum, BlocksSumToZero)
{
    // Two blocks of 512 bytes. Each has its own checksum in its last byte, at 511 and at 1023.
    std::vector<uint8_t> data(1024);
    for (size_t i = 0; i < data.size(); ++i)
    {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<uint8_t> before = data;
    ASSERT_EQ(set_ATA_Checksum_Into_Data_Buffer(data.data(), 1024), STATUS_SUCCESS);
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (i != 511 && i != 1023)
        {
            ASSERT_EQ(data[i], before[i]) << i;  // only the checksum bytes change
        }
    }
    // A value no block index here can have, which shows later whether the call wrote to it.
    uint32_t bad = 99;
    EXPECT_TRUE(verify_ATA_Block_Checksums(data.data(), 1024, &bad));
    // The block sum leaves out the checksum byte, so it is the negative of that byte. For this
    // pattern the first 511 bytes add up to 912135, which is 7 modulo 256, and the checksum is
    // F9h.
    EXPECT_EQ(get_ATA_Block_Sum(data.data()), static_cast<uint8_t>(-data[511]));
    // Byte 700 lies in the second block (512 to 1023), so the reported index is 1. Changing one
    // bit shifts the sum by 16, which cannot cancel out.
    data[700] ^= 0x10;
    EXPECT_FALSE(verify_ATA_Block_Checksums(data.data(), 1024, &bad));
    EXPECT_EQ(bad, 1u);
    bad = 99;
    // 300 bytes are not a whole number of blocks. The call fails without naming a bad block, so
    // the marker value survives.
    EXPECT_FALSE(verify_ATA_Block_Checksums(data.data(), 300, &bad));
    EXPECT_EQ(bad, 99u);
    EXPECT_FALSE(verify_ATA_Block_Checksums(nullptr, 512, &bad));
    EXPECT_EQ(set_ATA_Checksum_Into_Data_Buffer(nullptr, 512), STATUS_BAD_PARAMETER);
    EXPECT_EQ(get_ATA_Block_Sum(nullptr), 0);
}

TEST(AtaChs, ConversionsFollowTheReportedGeometry)
{
    // The record starts out zeroed, so the IDENTIFY words report no cylinders, heads or sectors.
    auto device = std::make_unique<tDevice>();
    uint8_t* id = device->drive_info.IdentifyData.ata.rawData;
    uint16_t cylinder = 0;
    uint8_t head = 0, sector = 0;
    uint32_t lba = 0;
    // No geometry: nothing to convert.
    EXPECT_EQ(convert_LBA_To_CHS(device.get(), 0, &cylinder, &head, &sector), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(convert_CHS_To_LBA(device.get(), 0, 0, 1, &lba), STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(is_ATA_CHS_Geometry_Reported(device.get()));

    // Words 1, 3 and 6 are the default geometry: 16383 cylinders, 16 heads and 63 sectors per
    // track, or 1008 sectors per cylinder.
    put_Word(id, 1, 16383);
    put_Word(id, 3, 16);
    put_Word(id, 6, 63);
    EXPECT_TRUE(is_ATA_CHS_Geometry_Reported(device.get()));
    struct Case
    {
        uint32_t lba;
        uint16_t cylinder;
        uint8_t head, sector;
    };
    // Sectors count from 1, cylinders and heads from 0. Address 1007 is 15 * 63 + 62, the last
    // sector of cylinder 0 (head 15, sector 63), and 1008 is the first one of cylinder 1.
    for (const Case& c : {Case{1008, 1, 0, 1}, Case{0, 0, 0, 1}, Case{1007, 0, 15, 63}})
    {
        ASSERT_EQ(convert_LBA_To_CHS(device.get(), c.lba, &cylinder, &head, &sector), STATUS_SUCCESS);
        EXPECT_EQ(cylinder, c.cylinder);
        EXPECT_EQ(head, c.head);
        EXPECT_EQ(sector, c.sector);
        ASSERT_EQ(convert_CHS_To_LBA(device.get(), c.cylinder, c.head, c.sector, &lba), STATUS_SUCCESS);
        EXPECT_EQ(lba, c.lba);  // the two conversions undo each other
    }
    // An address past the end of the geometry has no CHS form.
    const uint32_t size = 16383u * 16u * 63u;
    // The geometry holds 16514064 sectors, so 16514063 is the last address that converts and the
    // next one is refused.
    EXPECT_EQ(convert_LBA_To_CHS(device.get(), size - 1, &cylinder, &head, &sector), STATUS_SUCCESS);
    EXPECT_EQ(convert_LBA_To_CHS(device.get(), size, &cylinder, &head, &sector), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(convert_LBA_To_CHS(device.get(), 0, nullptr, &head, &sector), STATUS_BAD_PARAMETER);

    // The current geometry wins when word 53 bit 0 says it is valid.
    put_Word(id, 53, 0x0001);
    // 1000 cylinders, 10 heads and 50 sectors make 500000 sectors. Words 57 and 58 hold that total
    // with the low word first: A120h, then 0007h.
    put_Word(id, 54, 1000);
    put_Word(id, 55, 10);
    put_Word(id, 56, 50);
    put_Word(id, 57, 500000 & 0xFFFF);
    put_Word(id, 58, 500000 >> 16);
    // Chosen because the two geometries disagree: with 10 * 50 sectors per cylinder address 500 is
    // 1/0/1, while the default geometry would give 0/7/60.
    ASSERT_EQ(convert_LBA_To_CHS(device.get(), 500, &cylinder, &head, &sector), STATUS_SUCCESS);
    EXPECT_EQ(cylinder, 1);
    EXPECT_EQ(head, 0);
    EXPECT_EQ(sector, 1);
    EXPECT_EQ(convert_LBA_To_CHS(device.get(), 500000, &cylinder, &head, &sector), STATUS_NOT_SUPPORTED);
}

TEST(AtaPrinters, OutgoingCommand)
{
    ataPassthroughCommand c{};
    c.commandType = ATA_CMD_TYPE_EXTENDED_TASKFILE;
    c.protocol = ATA_PROTOCOL_UDMA;
    c.commandDirection = XFER_DATA_IN;
    c.tfr.command = 0x25;
    c.tfr.count = 0x08;
    c.tfr.deviceHead = 0x40;
    // The whole text is compared, so the order of the registers and the closing blank line are
    // fixed too.
    EXPECT_EQ(captured([&] { print_ATA_Passthrough_Command(&c); }),
              "Sending SAT ATA Pass-Through Command:\n"
              "\tProtocol: UDMA\n"
              "\tData Direction: Data In\n"
              "\tTask File Registers:\n"
              "\t[FeatureExt] = 00h\n"
              "\t[Feature] = 00h\n"
              "\t[CountExt] = 00h\n"
              "\t[Count] = 08h\n"
              "\t[LBA Lo Ext] = 00h\n"
              "\t[LBA Lo] = 00h\n"
              "\t[LBA Mid Ext] = 00h\n"
              "\t[LBA Mid] = 00h\n"
              "\t[LBA Hi Ext] = 00h\n"
              "\t[LBA Hi] = 00h\n"
              "\t[DeviceHead] = 40h\n"
              "\t[Command] = 25h\n"
              "\n");
    c.commandType = ATA_CMD_TYPE_TASKFILE;
    c.protocol = ATA_PROTOCOL_UNKNOWN;
    // A value cast in from outside the named directions has to print as Unknown. An unknown
    // protocol leaves its name blank instead.
    c.commandDirection = static_cast<eDataTransferDirection>(7);
    const std::string out = captured([&] { print_ATA_Passthrough_Command(&c); });
    EXPECT_NE(out.find("\tProtocol: \n\tData Direction: Unknown\n"), std::string::npos);
    // A plain task file has no extended registers, so none of the Ext lines may appear.
    EXPECT_EQ(out.find("Ext]"), std::string::npos);
}

TEST(AtaPrinters, ReturnedRegisters)
{
    auto device = std::make_unique<tDevice>();
    ataPassthroughCommand c{};
    c.commandType = ATA_CMD_TYPE_TASKFILE;
    c.protocol = ATA_PROTOCOL_DMA;
    c.commandDirection = XFER_DATA_IN;
    c.tfr.command = 0xC8;  // READ DMA
    // 51h is bits 6, 4 and 0, printed as Ready, Seek Complete and Error. Error 04h is bit 2,
    // Abort.
    c.rtfr.status = 0x51;
    c.rtfr.error = 0x04;
    EXPECT_EQ(captured([&] { print_ATA_Return_Registers(&c, device.get()); }),
              "Return Task File Registers:\n"
              "\t[Error] = 04h\n"
              "\t\tAbort\n"
              "\t[Count] = 00h\n"
              "\t[LBA Lo] = 00h\n"
              "\t[LBA Mid] = 00h\n"
              "\t[LBA Hi] = 00h\n"
              "\t[Device] = 00h\n"
              "\t[Status] = 51h\n"
              "\t\tReady\n"
              "\t\tSeek Complete\n"
              "\t\tError\n"
              "\n");

    // Error 40h on a fixed drive: uncorrectable data, no media-change line.
    c.rtfr.error = 0x40;
    std::string out = captured([&] { print_ATA_Return_Registers(&c, device.get()); });
    EXPECT_NE(out.find("\t\tUncorrectable Data\n"), std::string::npos);
    EXPECT_EQ(out.find("Media Change"), std::string::npos);

    // The meaning of some bits depends on the command.
    struct Case
    {
        // The inputs that select a bit's meaning, and the line expected for them. The line is
        // searched for anywhere in the output, so a row says nothing about the other lines
        // printed.
        uint8_t command, feature, status, error;
        ataProtocol protocol;
        eDataTransferDirection direction;
        const char* line;
    };
    // Some rows differ in a single input. Opcode B6h with the same status and error gives another
    // text for feature 10h than for 11h, and status 55h after E9h is an alignment error for PIO
    // data out but unknown for DMA data in.
    const Case cases[] = {
        {0x10, 0, 0x51, 0x02, ATA_PROTOCOL_NO_DATA, XFER_NO_DATA, "\t\tTrack 0 not found\n"},
        {0xB6, 0x10, 0x51, 0x01, ATA_PROTOCOL_NO_DATA, XFER_NO_DATA, "\t\tInsufficient NV Cache Space\n"},
        {0xB6, 0x11, 0x51, 0x01, ATA_PROTOCOL_NO_DATA, XFER_NO_DATA, "\t\tAttempted Partial Range Removal\n"},
        {0x2A, 0x40, 0x71, 0x01, ATA_PROTOCOL_DMA, XFER_DATA_IN, "\t\tStream Error\n"},
        {0x3A, 0x00, 0x59, 0x01, ATA_PROTOCOL_DMA, XFER_DATA_OUT, "\t\tDeferred Write Error\n"},
        {0x20, 0x00, 0x55, 0x01, ATA_PROTOCOL_PIO, XFER_DATA_IN, "\t\tCorrected Data\n"},
        {0xE9, 0x00, 0x55, 0x01, ATA_PROTOCOL_PIO, XFER_DATA_OUT, "\t\tAlignment Error\n"},
        {0xE9, 0x00, 0x55, 0x01, ATA_PROTOCOL_DMA, XFER_DATA_IN, "\t\tUnknown Status bit 2 (CORR or ALIGNMENT?)\n"},
        {0xE5, 0x00, 0x53, 0x00, ATA_PROTOCOL_NO_DATA, XFER_NO_DATA, "\t\tUnknown Status bit 1\n"},
        {0x25, 0x00, 0x51, 0x81, ATA_PROTOCOL_DMA, XFER_DATA_IN, "\t\tBad Block (?)\n"},
        {0xC8, 0x00, 0x51, 0x01, ATA_PROTOCOL_DMA, XFER_DATA_IN, "\t\tAddress Mark Not Found\n"},
        {0x70, 0x00, 0x51, 0x01, ATA_PROTOCOL_NO_DATA, XFER_NO_DATA, "\t\tUnknown Error Bit 0\n"},
    };
    for (const Case& k : cases)
    {
        // One command structure serves all the rows, so each field a row can vary is set again.
        // Otherwise a value from the row before would leak in.
        c.tfr.command = k.command;
        c.tfr.feature = k.feature;
        c.rtfr.status = k.status;
        c.rtfr.error = k.error;
        c.protocol = k.protocol;
        c.commandDirection = k.direction;
        out = captured([&] { print_ATA_Return_Registers(&c, device.get()); });
        // On failure the opcode is shown in hex. The cast to int keeps it from being printed as a
        // character.
        EXPECT_NE(out.find(k.line), std::string::npos) << std::hex << int(k.command) << ": " << out;
    }
    // A Serial ATA drive reports bit 7 as an interface CRC error.
    device->drive_info.driveType = ATA_DRIVE;
    // The value is neither 0000h nor FFFFh and has bit 0 clear, so word 76 marks the drive as
    // Serial ATA. Without it, the table above expects "Bad Block (?)" for the same error bit.
    device->drive_info.IdentifyData.ata.Word[76] = 0x0106;
    c.tfr.command = 0x25;
    c.rtfr.status = 0x51;
    c.rtfr.error = 0x84;
    out = captured([&] { print_ATA_Return_Registers(&c, device.get()); });
    // 84h is bits 7 and 2. The two lines are expected next to each other, highest bit first.
    EXPECT_NE(out.find("\t\tInterface CRC error\n\t\tAbort\n"), std::string::npos);
}
