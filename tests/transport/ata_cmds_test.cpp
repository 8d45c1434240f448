// The ATA command record initialisers and the command builders: the
// registers each builder sends, its checks and its post-checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ata_cmds.h"
#include "ata_block_checksum.h"
#include "scripted_sg.h"
#include "stdout_capture.h"

namespace
{
// Fixture for tests that need the drive to return data. The scripted transport in the base class
// records what each builder sends in requests and takes its answer from respond, so a test can
// check both the outgoing registers and what the builder makes of the reply.
class AtaCommands : public ScriptedSg
{
  protected:
    // A drive that answers every command with success and the given data.
    void answer_Data(std::vector<uint8_t> data)
    {
        // The lambda holds its own copy of the bytes, so the answer stays valid after this call
        // returns. It serves every later command until respond is replaced, which is why one call
        // can cover several reads in a test.
        respond = [data](const sgRequest&) {
            sgAnswer a;
            a.data = data;
            return a;
        };
    }
};

// Gives a 512-byte sector whose bytes sum to zero modulo 256, the ATA checksum rule. The last byte
// is overwritten by the checksum, so a test that needs a bad sector has to change a byte after
// this call.
std::vector<uint8_t> checksummed_Block(uint8_t fill)
{
    std::vector<uint8_t> block(512, fill);
    (void)set_ATA_Checksum_Into_Data_Buffer(block.data(), 512);
    return block;
}
} // namespace

// The expected values combine two independent parts: A0h for the legacy bits, dropped when
// noLegacy is set, and 10h for device 1. With both present the result is A0h | 10h = B0h.
TEST_F(AtaCommands, DefaultDeviceRegister)
{
    struct Case
    {
        bool noLegacy;
        bool device1;
        uint8_t expected;
    };
    for (const Case& c : {Case{false, false, 0xA0}, Case{false, true, 0xB0}, Case{true, true, 0x10},
                          Case{true, false, 0x00}})
    {
        device->drive_info.ata_Options.noLegacyDeviceHeadBits = c.noLegacy;
        device->drive_info.ata_Options.isDevice1 = c.device1;
        EXPECT_EQ(init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, false).tfr.deviceHead, c.expected);
    }
    // Without a device there are no options to read, and the result is 0 rather than the legacy
    // A0h.
    EXPECT_EQ(get_Default_Device_Head(nullptr), 0);
}

// Checks the records the initialisers return, before any builder adds to them. The same count is
// put through the 28-bit and the 48-bit DMA form to show how the extend flag changes the register
// layout.
TEST_F(AtaCommands, Initialisers)
{
    uint8_t buffer[1024] = {};
    const ataPassthroughCommand nd = init_ATA_48bit_Non_Data_Command(device.get(), 0x27, true);
    EXPECT_EQ(nd.commandType, ATA_CMD_TYPE_EXTENDED_TASKFILE);
    EXPECT_EQ(nd.protocol, ATA_PROTOCOL_NO_DATA);
    EXPECT_EQ(nd.transferUnits, ATA_PT_NO_DATA_TRANSFER);
    EXPECT_EQ(nd.needRTFRs, 1);
    EXPECT_EQ(nd.ptrSenseData, device->drive_info.lastCommandSenseData);
    EXPECT_EQ(nd.senseDataSize, 252);
    EXPECT_EQ(nd.timeout, 15u);

    // The 1024-byte buffer matches the count of 2 sectors of 512 bytes, and the record says that
    // the length is to be taken from the sector count register.
    const ataPassthroughCommand pio = init_ATA_28bit_PIO_Command(device.get(), 0x20, XFER_DATA_IN, 2, buffer, 1024);
    EXPECT_EQ(pio.protocol, ATA_PROTOCOL_PIO);
    EXPECT_EQ(pio.lengthLocation, ATA_PT_LEN_SECTOR_COUNT);
    EXPECT_EQ(pio.needRTFRs, 0);

    // The DMA protocol follows the drive's configured mode, not the opcode, so the mode has to be
    // set before the record is built.
    device->drive_info.ata_Options.dmaMode = ATA_DMA_MODE_MWDMA;
    const ataPassthroughCommand dma28 = init_ATA_DMA_Command(device.get(), 0xC8, false, XFER_DATA_IN, 0x0102, buffer, 1024);
    EXPECT_EQ(dma28.protocol, ATA_PROTOCOL_DMA);
    EXPECT_EQ(dma28.commandType, ATA_CMD_TYPE_TASKFILE);
    EXPECT_EQ(dma28.tfr.count, 0x02);
    EXPECT_EQ(dma28.tfr.countExt, 0x00);  // the high byte is dropped without EXTEND
    device->drive_info.ata_Options.dmaMode = ATA_DMA_MODE_UDMA;
    // The same count as above, 0102h, now keeps both halves: 02h in count and 01h in countExt.
    const ataPassthroughCommand dma48 = init_ATA_DMA_Command(device.get(), 0x25, true, XFER_DATA_IN, 0x0102, buffer, 1024);
    EXPECT_EQ(dma48.protocol, ATA_PROTOCOL_UDMA);
    EXPECT_EQ(dma48.tfr.countExt, 0x01);
    EXPECT_EQ(dma48.needRTFRs, 0);
}

// Table test: each case runs one builder and compares the single request it sends with the
// expected registers, transfer length code and byte length. To cover another builder, add a row;
// the loop needs no change.
TEST_F(AtaCommands, BuildersSendTheirRegisters)
{
    std::vector<uint8_t> buffer(131072, 0);
    uint8_t* b = buffer.data();
    struct Case
    {
        // Printed with each failed check, as the loop alone would not tell which builder went
        // wrong.
        const char* name;
        std::function<opStatus()> call;
        uint8_t command;
        // Wide arguments are split low byte first. Log page 0102h puts 02h in lbaMid and 01h in
        // lbaMidExt, feature 1234h puts 34h in feature and 12h in featureExt, and the trusted
        // commands' 1234h lands in lbaMid and lbaHi as 34h and 12h.
        ataTaskFileRegisters expected;  // command, feature, lbaLo, lbaMid, lbaHi, deviceHead, lbaLoExt,
                                        // lbaMidExt, lbaHiExt, featureExt, count, countExt
        uint8_t tLength;
        uint32_t length;
    };
    // Trusted and microcode transfers carry the block count in two registers, low byte in count
    // and high byte in lbaLo: 300 blocks are 012Ch, so count is 2Ch and lbaLo 01h. From 256 blocks
    // on, count alone no longer states the length and tLength changes from 2 to 3. The rows for
    // 255 and 256 blocks pin both sides of that boundary.
    const Case cases[] = {
        {"read log ext 04h page 3", [&] { return ata_Read_Log_Ext(device.get(), 0x04, 3, b, 1024, false, 0); },
         0x2F, {0x2F, 0, 0x04, 0x03, 0, 0xA0, 0, 0, 0, 0, 2, 0}, 2, 1024},
        {"read log ext page 0102h", [&] { return ata_Read_Log_Ext(device.get(), 0x80, 0x0102, b, 512, false, 0x1234); },
         0x2F, {0x2F, 0x34, 0x80, 0x02, 0, 0xA0, 0, 0x01, 0, 0x12, 1, 0}, 2, 512},
        {"write log ext dma", [&] { return ata_Write_Log_Ext(device.get(), 0xE0, 0, b, 512, true, false); },
         0x57, {0x57, 0, 0xE0, 0, 0, 0xA0, 0, 0, 0, 0, 1, 0}, 2, 512},
        {"trusted receive 128 blocks", [&] { return ata_Trusted_Receive(device.get(), false, 0x01, 0x1234, b, 65536); },
         0x5C, {0x5C, 0x01, 0x00, 0x34, 0x12, 0xA0, 0, 0, 0, 0, 0x80, 0}, 2, 65536},
        {"trusted receive 256 blocks", [&] { return ata_Trusted_Receive(device.get(), false, 0x01, 0, b, 131072); },
         0x5C, {0x5C, 0x01, 0x01, 0, 0, 0xA0, 0, 0, 0, 0, 0x00, 0}, 3, 131072},
        {"trusted receive 255 blocks", [&] { return ata_Trusted_Receive(device.get(), false, 0x01, 0, b, 255 * 512); },
         0x5C, {0x5C, 0x01, 0x00, 0, 0, 0xA0, 0, 0, 0, 0, 0xFF, 0}, 2, 255 * 512},
        {"trusted non-data receive", [&] { return ata_Trusted_Non_Data(device.get(), 0x02, true, 0x0304); },
         0x5B, {0x5B, 0x02, 0, 0x04, 0x03, 0xA1, 0, 0, 0, 0, 0, 0}, 0, 0},
        {"download microcode 300 blocks",
         [&] { return ata_Download_Microcode(device.get(), 0x0E, 300, 2, false, b, 300 * 512, true, false, 0); },
         0x92, {0x92, 0x0E, 0x01, 0x02, 0x00, 0xA0, 0, 0, 0, 0, 0x2C, 0}, 3, 300 * 512},
        {"download microcode 255 blocks",
         [&] { return ata_Download_Microcode(device.get(), 0x0E, 255, 0, false, b, 255 * 512, true, false, 0); },
         0x92, {0x92, 0x0E, 0x00, 0x00, 0x00, 0xA0, 0, 0, 0, 0, 0xFF, 0}, 2, 255 * 512},
        {"download microcode 256 blocks",
         [&] { return ata_Download_Microcode(device.get(), 0x0E, 256, 0, false, b, 256 * 512, true, false, 0); },
         0x92, {0x92, 0x0E, 0x01, 0x00, 0x00, 0xA0, 0, 0, 0, 0, 0x00, 0}, 3, 256 * 512},
        {"smart auto offline", [&] { return ata_SMART_Auto_Offline(device.get(), true); },
         0xB0, {0xB0, 0xDB, 0, 0x4F, 0xC2, 0xA0, 0, 0, 0, 0, 0xF8, 0}, 0, 0},
        {"smart attribute autosave off", [&] { return ata_SMART_Attribute_Autosave(device.get(), false); },
         0xB0, {0xB0, 0xD2, 0, 0x4F, 0xC2, 0xA0, 0, 0, 0, 0, 0x00, 0}, 0, 0},
        {"smart offline immediate", [&] { return ata_SMART_Offline(device.get(), 0x02, 30); },
         0xB0, {0xB0, 0xD4, 0x02, 0x4F, 0xC2, 0xA0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {"smart read log 2 pages", [&] { return ata_SMART_Read_Log(device.get(), 0xE0, b, 1024); },
         0xB0, {0xB0, 0xD5, 0xE0, 0x4F, 0xC2, 0xA0, 0, 0, 0, 0, 2, 0}, 2, 1024},
        {"read buffer dma", [&] { return ata_Read_Buffer(device.get(), b, true); },
         0xE9, {0xE9, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 1, 0}, 2, 512},
    };
    for (const Case& c : cases)
    {
        // Drops the previous case's request, so that the size check and requests[0] below speak of
        // this case only.
        requests.clear();
        EXPECT_EQ(c.call(), STATUS_SUCCESS) << c.name;
        // Has to be fatal: a builder that refuses its arguments sends nothing, and requests[0]
        // would then read past the end. A failure here also ends the test before the remaining
        // cases run.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        const sgRequest& r = requests[0];
        const ataTaskFileRegisters& e = c.expected;
        const ataTaskFileRegisters& t = r.tfr;
        // The opcode is compared with the case's own command field; the vectors below leave it
        // out, so the first value in expected is not checked.
        EXPECT_EQ(t.command, c.command) << c.name;
        // Widening to int makes a mismatch print as numbers, and comparing whole vectors shows all
        // the registers at once instead of stopping at one.
        EXPECT_EQ(std::vector<int>({t.feature, t.lbaLo, t.lbaMid, t.lbaHi, t.deviceHead, t.lbaLoExt, t.lbaMidExt,
                                    t.lbaHiExt, t.featureExt, t.count, t.countExt}),
                  std::vector<int>({e.feature, e.lbaLo, e.lbaMid, e.lbaHi, e.deviceHead, e.lbaLoExt, e.lbaMidExt,
                                    e.lbaHiExt, e.featureExt, e.count, e.countExt}))
            << c.name;
        EXPECT_EQ(r.tLength, c.tLength) << c.name;
        EXPECT_EQ(r.length, c.length) << c.name;
    }
}

// The builders take seconds and the request carries milliseconds. The three calls are read back by
// index in the order they were sent, so a call added between them shifts the checks below.
TEST_F(AtaCommands, TimeoutsOfResetsAndMicrocode)
{
    (void)ata_Soft_Reset(device.get(), 200);
    (void)ata_Hard_Reset(device.get(), 5);
    (void)ata_Download_Microcode(device.get(), ATA_DL_MICROCODE_ACTIVATE, 0, 0, false, nullptr, 0, false, false, 0);
    ASSERT_EQ(requests.size(), 3u);
    // The 200 seconds asked for are cut to 14, the longest wait the two-bit off-line field can
    // state: a value n stands for 2^(n+1) - 2 seconds, and n = 3 gives 14.
    EXPECT_EQ(requests[0].timeoutMs, 14000u);
    EXPECT_EQ(requests[0].protocol, 1);  // soft reset
    EXPECT_EQ(requests[0].offLine, 3);   // 14 s
    EXPECT_EQ(requests[1].timeoutMs, 5000u);
    EXPECT_EQ(requests[1].protocol, 0);  // hard reset
    EXPECT_EQ(requests[2].timeoutMs, 30000u);
    EXPECT_EQ(requests[2].protocol, 3);  // activation is non-data...
    EXPECT_TRUE(requests[2].ckCond);     // ...and asks for the registers
    EXPECT_EQ(requests[2].tfr.feature, 0x0F);
}

TEST_F(AtaCommands, SmartDirectionComesFromTheSubcommand)
{
    std::vector<uint8_t> buffer(512, 0);
    // A subcommand that moves no data (or is unknown) is never sent with a
    // buffer, whatever the buffer holds.
    EXPECT_EQ(ata_SMART_Command(device.get(), 0xD7, 0, buffer.data(), 512, 15, false, 0), STATUS_BAD_PARAMETER);
    // Repeats the call with a buffer that is no longer all zero, to show that the refusal does not
    // depend on the contents.
    buffer[3] = 1;
    EXPECT_EQ(ata_SMART_Command(device.get(), 0xD7, 0, buffer.data(), 512, 15, false, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_SMART_Command(device.get(), ATA_SMART_ENABLE_OPERATIONS, 0, buffer.data(), 512, 15, false, 0),
              STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
    // The same subcommand goes out once there is no buffer, as a non-data command (protocol 3).
    EXPECT_EQ(ata_SMART_Command(device.get(), 0xD7, 0, nullptr, 0, 15, false, 0), STATUS_SUCCESS);
    EXPECT_EQ(requests.back().protocol, 3);

    // Reads zero the caller's buffer first; writes send it.
    std::fill(buffer.begin(), buffer.end(), 0x5A);
    // An answer without data leaves the transport nothing to copy. The zeros found below in place
    // of the 5Ah fill therefore come from the builder clearing the buffer.
    answer_Data({});
    (void)ata_SMART_Command(device.get(), ATA_SMART_READ_LOG, 0x80, buffer.data(), 512, 15, false, 0);
    EXPECT_EQ(requests.back().direction, SG_DXFER_FROM_DEV);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0; }));
    (void)ata_SMART_Write_Log(device.get(), 0x80, buffer.data(), 512, true);
    EXPECT_EQ(requests.back().direction, SG_DXFER_TO_DEV);
    EXPECT_TRUE(requests.back().ckCond);
}

// One byte short of a sector has to be refused, and so does a null buffer of the right size.
// Neither may reach the drive.
TEST_F(AtaCommands, SmartDataNeedsAWholeSector)
{
    std::vector<uint8_t> buffer(511, 0);
    device->verbosityLevel = 2;
    const std::string out = captured([&] {
        EXPECT_EQ(ata_SMART_Read_Log(device.get(), 0x06, buffer.data(), 511), STATUS_BAD_PARAMETER);
        EXPECT_EQ(ata_SMART_Read_Data(device.get(), nullptr, 512), STATUS_BAD_PARAMETER);
    });
    EXPECT_TRUE(requests.empty());
    // Count 0 is 511 / 512 in whole sectors. The line is printed even though the command is then
    // refused; rfind with position 0 tests only that the output starts with it, whatever follows.
    EXPECT_EQ(out.rfind("Sending ATA SMART command - Read Log - Log 06h, Count 0\n", 0), 0u);
}

TEST_F(AtaCommands, SmartChecksums)
{
    std::vector<uint8_t> buffer(512, 0);
    std::vector<uint8_t> good = checksummed_Block(0x11);
    std::vector<uint8_t> bad = good;
    // Flipping one bit moves the byte sum off zero while the stored checksum stays as it was.
    bad[100] ^= 1;

    answer_Data(good);
    EXPECT_EQ(ata_SMART_Read_Data(device.get(), buffer.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(buffer, good);
    EXPECT_EQ(ata_SMART_Read_Thresholds(device.get(), buffer.data(), 512), STATUS_SUCCESS);

    answer_Data(bad);
    // Raised only so that the warning text is printed; the status is the same at verbosity 0, as
    // the threshold read below shows.
    device->verbosityLevel = 2;
    const std::string out = captured([&] {
        EXPECT_EQ(ata_SMART_Read_Data(device.get(), buffer.data(), 512), STATUS_WARN_INVALID_CHECKSUM);
    });
    EXPECT_NE(out.find("Warning: Checksum is invalid\n"), std::string::npos);
    EXPECT_EQ(buffer, bad);  // the data stays
    device->verbosityLevel = 0;
    EXPECT_EQ(ata_SMART_Read_Thresholds(device.get(), buffer.data(), 512), STATUS_WARN_INVALID_CHECKSUM);
    // The same bad sector passes for log 30h and is reported for log 01h, so the log address
    // decides whether the checksum is tested.
    EXPECT_EQ(ata_SMART_Read_Log(device.get(), 0x30, buffer.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(ata_SMART_Read_Log(device.get(), 0x01, buffer.data(), 512), STATUS_WARN_INVALID_CHECKSUM);

    // General-purpose logs: 03h, 07h, 10h, 11h, 23h are checked, 30h is not.
    EXPECT_EQ(ata_Read_Log_Ext(device.get(), 0x03, 0, buffer.data(), 512, false, 0), STATUS_WARN_INVALID_CHECKSUM);
    EXPECT_EQ(ata_Read_Log_Ext(device.get(), 0x30, 0, buffer.data(), 512, false, 0), STATUS_SUCCESS);

    // A failed command is not made a checksum warning.
    respond = [](const sgRequest&) { return sgAnswer{ata_Return_Sense(0x51, 0x04)}; };
    // Status 51h has the error bit set and error 04h means aborted, so the command's own failure
    // is what the caller gets.
    EXPECT_EQ(ata_SMART_Read_Data(device.get(), buffer.data(), 512), STATUS_ABORTED);
}

// Covers the limits on transfer size at both ends: lengths that are zero or no multiple of 512,
// and counts at and just past what 16 bits hold.
TEST_F(AtaCommands, LogExtSizes)
{
    std::vector<uint8_t> buffer(1024, 0);
    EXPECT_EQ(ata_Read_Log_Ext(device.get(), 0x04, 0, buffer.data(), 1000, false, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Read_Log_Ext(device.get(), 0x04, 0, buffer.data(), 0, false, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Read_Log_Ext(device.get(), 0x04, 0, nullptr, 512, false, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Write_Log_Ext(device.get(), 0x04, 0, buffer.data(), 100, false, false), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Read_Buffer(device.get(), nullptr, false), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
    // The 16-bit count register holds at most 65535 pages; trusted transfers the same in blocks.
    std::vector<uint8_t> large(65536 * 512, 0);
    // 65536 blocks are 10000h, whose low 16 bits are 0: sent anyway, the command would carry a
    // count of 0 instead of the size of the buffer.
    EXPECT_EQ(ata_Read_Log_Ext(device.get(), 0x80, 0, large.data(), 65536 * 512, false, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Trusted_Receive(device.get(), false, 0x01, 0, large.data(), 65536 * 512), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
    // The largest count that fits, FFFFh, fills both count registers.
    EXPECT_EQ(ata_Read_Log_Ext(device.get(), 0x80, 0, large.data(), 65535 * 512, false, 0), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].tfr.count, 0xFF);
    EXPECT_EQ(requests[0].tfr.countExt, 0xFF);
    EXPECT_EQ(ata_Trusted_Receive(device.get(), false, 0x01, 0, large.data(), 65535 * 512), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].tfr.count, 0xFF);
    // The trusted command has no extended count register to use, so the high byte of FFFFh is
    // expected in lbaLo.
    EXPECT_EQ(requests[1].tfr.lbaLo, 0xFF);
    requests.clear();

    device->verbosityLevel = 2;
    const std::string out =
        captured([&] { (void)ata_Read_Log_Ext(device.get(), 0x04, 3, buffer.data(), 1024, false, 0); });
    // Compares the complete output, so any extra line at this verbosity fails the test. Count 2 is
    // 1024 / 512.
    EXPECT_EQ(out, "Sending ATA Read Log Ext command - Log 04h, Page 3, Count 2\n"
                   "Read Log Ext returning: SUCCESS\n\n");
}

TEST_F(AtaCommands, IdentifyKeepsTheDataAndChecksIt)
{
    std::vector<uint8_t> image(512, 0);
    image[20] = 'S';
    // The signature is part of the checksummed bytes, so it has to be in place before the checksum
    // is set.
    image[510] = ATA_IDENTIFY_CHECKSUM_SIGNATURE;
    (void)set_ATA_Checksum_Into_Data_Buffer(image.data(), 512);
    std::vector<uint8_t> buffer(512, 0);

    answer_Data(image);
    EXPECT_EQ(ata_Identify(device.get(), buffer.data(), 512), STATUS_SUCCESS);
    // The data must arrive in the drive record as well as in the caller's buffer.
    EXPECT_EQ(std::memcmp(device->drive_info.IdentifyData.ata.rawData, image.data(), 512), 0);
    const sgRequest& r = requests.back();
    EXPECT_EQ(r.tfr.command, ATA_IDENTIFY);
    EXPECT_EQ(r.tfr.count, 1);
    EXPECT_EQ(r.tfr.deviceHead, 0xA0);
    EXPECT_FALSE(r.ckCond);

    // A wrong checksum is reported (ATA identify only says so), the data stays.
    std::vector<uint8_t> bad = image;
    // This byte was 0, so the sum is now off by one, while the signature that turns the test on is
    // still there.
    bad[40] = 0x01;
    answer_Data(bad);
    device->verbosityLevel = 2;
    std::string out = captured([&] {
        EXPECT_EQ(ata_Identify(device.get(), buffer.data(), 512), STATUS_WARN_INVALID_CHECKSUM);
    });
    EXPECT_NE(out.find("Warning: Identify Checksum is invalid\n"), std::string::npos);
    EXPECT_EQ(device->drive_info.IdentifyData.ata.rawData[40], 0x01);
    out = captured([&] {
        EXPECT_EQ(ata_Identify_Packet_Device(device.get(), buffer.data(), 512), STATUS_WARN_INVALID_CHECKSUM);
    });
    EXPECT_EQ(out.find("Warning"), std::string::npos);
    EXPECT_EQ(requests.back().tfr.command, ATA_IDENTIFY_PACKET_DEVICE);

    // Without the A5h signature there is no test.
    bad[510] = 0;
    // Without the signature the bytes sum to 01h - A5h = 5Ch modulo 256, still not zero, so
    // success here means that the test was skipped.
    answer_Data(bad);
    device->verbosityLevel = 0;
    EXPECT_EQ(ata_Identify(device.get(), buffer.data(), 512), STATUS_SUCCESS);

    // Into the record's own copy: nothing else to copy.
    EXPECT_EQ(ata_Identify(device.get(), device->drive_info.IdentifyData.ata.rawData, 512), STATUS_SUCCESS);

    // A buffer too small for the copy is refused.
    EXPECT_EQ(ata_Identify(device.get(), buffer.data(), 256), STATUS_BAD_PARAMETER);
}

TEST_F(AtaCommands, RegistersReadBack)
{
    // One responder serves both commands by looking at the opcode. Request sense gets status 50h
    // with the sense bytes in the LBA registers; the diagnostic gets status 51h, an error, with
    // its code in the error register.
    respond = [](const sgRequest& r) {
        ataReturnTFRs regs{};
        if (r.tfr.command == ATA_REQUEST_SENSE_DATA)
        {
            regs.lbaHi = 0xF3;  // only bits 3:0 are the sense key
            regs.lbaMid = 0x3A;
            regs.lbaLo = 0x01;
        }
        return sgAnswer{ata_Return_Sense(r.tfr.command == ATA_EXECUTE_DEVICE_DIAGNOSTIC ? 0x51 : 0x50,
                                         r.tfr.command == ATA_EXECUTE_DEVICE_DIAGNOSTIC ? 0x81 : 0x00, true, regs)};
    };
    uint8_t key = 0, asc = 0, ascq = 0;
    EXPECT_EQ(ata_Request_Sense_Data(device.get(), &key, &asc, &ascq), STATUS_SUCCESS);
    // F3h masked to its low four bits gives 03h; the other two bytes are passed on unchanged.
    EXPECT_EQ(key, 0x03);
    EXPECT_EQ(asc, 0x3A);
    EXPECT_EQ(ascq, 0x01);
    EXPECT_EQ(requests.back().tfr.deviceHead, 0xA0);
    EXPECT_TRUE(requests.back().extend);
    // One null output pointer is enough for the call to be refused, even when the other two are
    // valid.
    EXPECT_EQ(ata_Request_Sense_Data(device.get(), &key, nullptr, &ascq), STATUS_BAD_PARAMETER);

    uint8_t code = 0;
    (void)ata_Execute_Device_Diagnostic(device.get(), &code);
    EXPECT_EQ(code, 0x81);  // the diagnostic code, whatever the status
    EXPECT_EQ(requests.back().protocol, 8);  // device diagnostic
    EXPECT_EQ(ata_Execute_Device_Diagnostic(device.get(), nullptr), STATUS_BAD_PARAMETER);
}
