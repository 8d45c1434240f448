// ATA PASS-THROUGH and SECURITY PROTOCOL IN/OUT through the translator to a
// simulated SATA drive.
#include "sat_test_bench.h"

#include "byte_order.h"

#include <string>

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::no_Specific;
using sat_test::pattern;
using sat_test::Reply;

class SatAtaPassthrough : public sat_test::SatBench
{
};

// ATA PASS-THROUGH (16) of a non-data command.
Bytes non_Data_16(uint8_t command, uint8_t flags)
{
    // Byte 1 holds the protocol in bits 4:1 and EXTEND in bit 0, so 0x06 is protocol 3, non-data,
    // in the 28-bit form. The flags go to byte 2, where 0x20 is CK_COND. Byte 13 is the device
    // register and byte 14 the command.
    return {0x85, 0x06, flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, command, 0};
}

TEST_F(SatAtaPassthrough, CarriesTheCommandAsTheCdbDescribesIt)
{
    open_Sata();
    const Bytes blocks = pattern(1024, 0x31);
    // The simulated medium is keyed by LBA with one sector for an entry, so the 1024-byte pattern
    // is split over LBAs 10h and 11h. A read of both must put the halves back in order.
    drive->medium[0x10] = Bytes(blocks.begin(), blocks.begin() + 512);
    drive->medium[0x11] = Bytes(blocks.begin() + 512, blocks.end());
    // 48-bit PIO data-in, 2 blocks in the count register, READ DMA EXT.
    const Reply read = run({0x85, 0x09, 0x0E, 0, 0, 0, 2, 0, 0x10, 0, 0, 0, 0, 0x40, 0x25, 0}, 1024);
    EXPECT_EQ(read.status, STATUS_SUCCESS);
    EXPECT_EQ(read.data, blocks);
    // The fields of AtaSent are command, feature, count, LBA and device. Here the count comes from
    // CDB byte 6, the LBA from byte 8, the device from byte 13 and the command from byte 14.
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x25, 0, 2, 0x10, 0x40}}));

    // (12) with a multiple count: only for the multiple-mode commands.
    clear_Log();
    // 0x28 is a multiple count of 1 in bits 7:5 with protocol 4, PIO data-in, in bits 4:1.
    // IDENTIFY DEVICE (ECh) is not a multiple-mode command, so the refusal points at bit 7 of byte
    // 1, the top bit of the multiple count.
    const Reply identify = run({0xA1, 0x28, 0x0E, 0, 1, 0, 0, 0, 0x40, 0xEC, 0, 0}, 512);
    EXPECT_EQ(identify.status, STATUS_BAD_PARAMETER);
    expect_Sense(identify, 0x05, 0x20, 0x00, field(1, 7));
    EXPECT_TRUE(ata_Sent().empty());
    // The same byte 1 is accepted with READ MULTIPLE (C4h). The 12-byte form has its count in byte
    // 4 and its low LBA in byte 5, so this reads one block at LBA 10h, the first half of the
    // pattern.
    const Reply multiple = run({0xA1, 0x28, 0x0E, 0, 1, 0x10, 0, 0, 0x40, 0xC4, 0, 0}, 512);
    EXPECT_EQ(multiple.status, STATUS_SUCCESS);
    EXPECT_EQ(multiple.data, Bytes(blocks.begin(), blocks.begin() + 512));

    // (32) with service action 1FF0h.
    clear_Log();
    // Byte 7 is the additional length, 18h = 24, which is the 32 bytes less the 8 up to and
    // including it. Bytes 8 and 9 are the service action, byte 10 the protocol as in byte 1 of the
    // shorter forms, byte 24 the device and byte 25 the command.
    Bytes cdb32(32, 0);
    cdb32[0] = 0x7F;
    cdb32[7] = 0x18;
    cdb32[8] = 0x1F;
    cdb32[9] = 0xF0;
    cdb32[10] = 0x06;
    cdb32[24] = 0x40;
    cdb32[25] = 0xE5;
    EXPECT_EQ(run(cdb32).status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0xE5, 0, 0, 0, 0x40}}));
    // Changing the low byte makes the service action 1FF1h. The opcode stays known, so the sense
    // is an invalid field (24h) and not an invalid opcode (20h), and it points at byte 8, where
    // the two-byte service action starts, not at the byte that changed.
    cdb32[9] = 0xF1;
    const Reply otherAction = run(cdb32);
    EXPECT_EQ(otherAction.status, STATUS_NOT_SUPPORTED);
    expect_Sense(otherAction, 0x05, 0x24, 0x00, field(8, 7));
}

TEST_F(SatAtaPassthrough, Refusals)
{
    struct Case
    {
        const char* name;
        Bytes cdb;
        uint32_t dataLength;
        opStatus status;
        uint8_t asc;
        Bytes specific;
    };
    // In the FPDMA row 0x18 is protocol 12, and the pointer (1, 4) is the top bit of the protocol
    // field. In the last row a count of 2 in 512-byte blocks asks for 1024 bytes of a 512-byte
    // buffer. Its pointer (2, 1) is the transfer length selector in byte 2, not the count itself.
    const Case cases[] = {
        {"FPDMA", {0x85, 0x18, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0x60, 0}, 512, STATUS_NOT_SUPPORTED, 0x24,
         field(1, 4)},
        {"(12) byte 10", {0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0x40, 0xEC, 0x01, 0}, 512, STATUS_NOT_SUPPORTED, 0x24,
         field(10, 0)},
        // The count asks for more than the caller's buffer holds.
        {"two blocks into one", {0x85, 0x09, 0x0E, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x40, 0x25, 0}, 512,
         STATUS_BAD_PARAMETER, 0x24, field(2, 1)},
    };
    open_Sata();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, c.dataLength);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
    }
    // The rows share one drive and its log is not cleared between them, so this one check after
    // the loop covers them together.
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatAtaPassthrough, ReturnedRegistersComeBackAndAreKeptForTheResultsPage)
{
    tDevice& dev = open_Sata();
    dev.drive_info.interfaceType = IDE_INTERFACE;
    drive->ata.powerMode = 0x80;
    // CK_COND asks for the registers even though the command succeeds. The reply therefore has a
    // success status and sense data at once: sense key 0 with 00h/1Dh, ATA pass-through
    // information available.
    const Reply reply = run(non_Data_16(0xE5, 0x20));
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.sense[0], 0xF0);
    EXPECT_EQ(reply.key(), 0x00);
    EXPECT_EQ(reply.asc(), 0x00);
    EXPECT_EQ(reply.ascq(), 0x1D);
    EXPECT_EQ(reply.sense[4], 0x50);          // status
    EXPECT_EQ(reply.sense[6], 0x80);          // count: the power mode
    EXPECT_EQ(reply.sense[8] & 0x0F, 0x01);   // log index
    // rtfrIndex is the number of the newest log entry, counted from 1, while the results array is
    // counted from 0. Log index 1 is therefore found in element 0.
    EXPECT_EQ(dev.drive_info.softSATFlags.rtfrIndex, 1);
    EXPECT_EQ(dev.drive_info.softSATFlags.ataPassthroughResults[0].count, 0x80);

    // Fourteen more commands after the first one fill the log up to index 15. The next one must
    // wrap to 1 and not to 0, so element 0 is overwritten.
    for (int index = 0; index < 14; ++index)
    {
        (void)run(non_Data_16(0xE5, 0x20));
    }
    EXPECT_EQ(dev.drive_info.softSATFlags.rtfrIndex, 15);
    // The power mode changes before the wrapping command, so that a count of 0x00 in element 0
    // proves the old entry with 0x80 was replaced.
    drive->ata.powerMode = 0x00;
    const Reply sixteenth = run(non_Data_16(0xE5, 0x20));
    EXPECT_EQ(sixteenth.sense[8] & 0x0F, 0x01);
    EXPECT_EQ(dev.drive_info.softSATFlags.rtfrIndex, 1);
    EXPECT_EQ(dev.drive_info.softSATFlags.ataPassthroughResults[0].count, 0x00);

    // A failed command brings its registers back without CK_COND, and its status.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xE5));
    // CK_COND is clear here, so the registers come back because of the failure alone. The failed
    // command also takes a log entry, which moves the index from 1 to 2.
    const Reply failed = run(non_Data_16(0xE5, 0x00));
    EXPECT_NE(failed.status, STATUS_SUCCESS);
    EXPECT_EQ(failed.ascq(), 0x1D);
    EXPECT_EQ(failed.sense[3], 0x04);   // error
    EXPECT_EQ(failed.sense[4], 0x51);   // status
    EXPECT_EQ(dev.drive_info.softSATFlags.rtfrIndex, 2);

    // RETURN RESPONSE INFORMATION: the last registers, nothing sent.
    clear_Log();
    // 0x1E is protocol 15 in bits 4:1. The 14-byte answer is a status return descriptor: code 09h,
    // then an additional length of 0Ch = 14 - 2. The error in byte 3 and the status in byte 13 are
    // the 04h and 51h of the failed command above, so they come from what the translator kept.
    const Reply response = run({0x85, 0x1E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 14);
    EXPECT_EQ(response.status, STATUS_SUCCESS);
    EXPECT_EQ(response.data[0], 0x09);
    EXPECT_EQ(response.data[1], 0x0C);
    EXPECT_EQ(response.data[3], 0x04);
    EXPECT_EQ(response.data[13], 0x51);
    EXPECT_TRUE(ata_Sent().empty());
}

class SatPassthroughGeometry : public sat_test::SatBench, public testing::WithParamInterface<sat_test::Geometry>
{
protected:
    tDevice& open_Geometry()
    {
        return open_Sata([](sim::SimDriveSpec& spec) { sat_test::set_Geometry(spec, GetParam()); });
    }
    // The transfer fields of the last ATA PASS-THROUGH CDB that reached the
    // drive (byte 2 of the 12- and 16-byte forms).
    uint8_t sent_Transfer_Flags() const
    {
        // The log is searched from its end so that the newest CDB wins over earlier ones. The
        // protocol is tested too, because an ATA command code can equal one of these opcodes: A1h
        // is also IDENTIFY PACKET DEVICE.
        for (auto record = drive->log.rbegin(); record != drive->log.rend(); ++record)
        {
            if (record->protocol == sim::Protocol::Scsi && (record->opcode == 0xA1 || record->opcode == 0x85))
            {
                return record->bytes[2];
            }
        }
        // ADD_FAILURE does not leave the function, so a value must still be returned. 0 differs
        // from both flag bytes the test expects, 0x0E and 0x1E.
        ADD_FAILURE() << "no ATA PASS-THROUGH CDB was sent";
        return 0;
    }
};

// With BYTE_BLOCK set the count register counts blocks: of 512 bytes when
// T_TYPE is clear, of the drive's logical sector length when it is set. The
// caller's buffer must hold the whole transfer.
TEST_P(SatPassthroughGeometry, TransferLengthInBlocksOfTheKindTTypeNames)
{
    const uint32_t sector = GetParam().logical;
    open_Geometry();
    const Bytes stored = pattern(2 * sector, 0x21);
    drive->medium[0x30] = Bytes(stored.begin(), stored.begin() + sector);
    drive->medium[0x31] = Bytes(stored.begin() + sector, stored.end());

    // IDENTIFY DEVICE in 512-byte blocks (T_TYPE clear): 512 bytes on every drive.
    const Reply identify = run({0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0, 0xEC, 0, 0}, 512);
    EXPECT_EQ(identify.status, STATUS_SUCCESS);
    EXPECT_EQ(identify.data, drive->spec.identify);
    // 0x0E is T_DIR (08h, from the drive), BYTE_BLOCK (04h) and a transfer length of 2, meaning
    // the count register. Setting T_TYPE adds 10h, which gives the 0x1E of the reads below.
    EXPECT_EQ(sent_Transfer_Flags(), 0x0E);

    // READ DMA EXT of two logical sectors (T_TYPE set): the buffer holds them
    // exactly, or one byte less.
    const Bytes read16 = {0x85, 0x0D, 0x1E, 0, 0, 0, 2, 0, 0x30, 0, 0, 0, 0, 0x40, 0x25, 0};
    clear_Log();
    const Reply read = run(read16, 2 * sector);
    EXPECT_EQ(read.status, STATUS_SUCCESS);
    EXPECT_EQ(read.data, stored);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x25, 0, 2, 0x30, 0x40}}));
    EXPECT_EQ(sent_Transfer_Flags(), 0x1E);
    clear_Log();
    // With 512-byte sectors the transfer is 1024 bytes and the buffer 1023. The shortage must be
    // found before the command goes out, since a partial last sector cannot be asked of the drive.
    const Reply oneByteShort = run(read16, 2 * sector - 1);
    EXPECT_EQ(oneByteShort.status, STATUS_BAD_PARAMETER);
    expect_Sense(oneByteShort, 0x05, 0x24, 0x00, field(2, 1));
    EXPECT_TRUE(ata_Sent().empty());

    // READ DMA (28-bit) with count 0: 256 logical sectors.
    drive->medium.clear();
    // LBA FFh is the last of the 256 sectors that start at LBA 0, and the medium holds nothing
    // else. Finding the pattern at the end of the reply shows that count 0 moved 256 sectors and
    // not none.
    drive->medium[0xFF] = pattern(sector, 0x44);
    const Reply all = run({0xA1, 0x0C, 0x1E, 0, 0, 0, 0, 0, 0x40, 0xC8, 0, 0}, 256 * sector);
    EXPECT_EQ(all.status, STATUS_SUCCESS);
    EXPECT_EQ(Bytes(all.data.end() - sector, all.data.end()), drive->medium[0xFF]);
    clear_Log();
    // Count 0 must also stand for 256 in the buffer check: with 512-byte sectors that is 131072
    // bytes against a buffer of 131071. A check that took the count as zero bytes would let this
    // through.
    EXPECT_EQ(run({0xA1, 0x0C, 0x1E, 0, 0, 0, 0, 0, 0x40, 0xC8, 0, 0}, 256 * sector - 1).status,
              STATUS_BAD_PARAMETER);
    EXPECT_TRUE(ata_Sent().empty());
}

INSTANTIATE_TEST_SUITE_P(Sectors, SatPassthroughGeometry, testing::ValuesIn(sat_test::SECTOR_GEOMETRIES),
                         sat_test::geometry_Name);

class SatSecurity : public sat_test::SatBench
{
};

TEST_F(SatSecurity, ProtocolInformationAddsTheAtaSecurityProtocol)
{
    open_Sata([](sim::SimDriveSpec& spec) {
        // Bytes 6 and 7 are the length of the list and the protocols follow from byte 8. This
        // drive reports two of them, 00h and 01h.
        spec.securityProtocolPages[0x00] = {0, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x01};
    });
    const Reply list = run({0xA2, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x02, 0x00, 0, 0}, 512);
    EXPECT_EQ(list.status, STATUS_SUCCESS);
    // The translator appends protocol EFh after the drive's own entries and raises the list length
    // from 2 to 3. The drive itself is asked once, with protocol 00h in the low byte of the
    // feature register.
    EXPECT_EQ(Bytes(list.data.begin(), list.data.begin() + 12), Bytes({0, 0, 0, 0, 0, 0, 0x00, 0x03, 0x00, 0x01, 0xEF, 0}));
    EXPECT_EQ(ata_Sent().size(), 1U);
    EXPECT_EQ(ata_Sent()[0].feature & 0xFF, 0x00);

    // A drive without trusted commands: the list of the ATA Security feature set alone.
    open_Sata();
    const Reply alone = run({0xA2, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x02, 0x00, 0, 0}, 512);
    EXPECT_EQ(alone.status, STATUS_SUCCESS);
    // With no list from the drive the answer is still a success: a header with a list length of 1,
    // then EFh.
    EXPECT_EQ(Bytes(alone.data.begin(), alone.data.begin() + 10), Bytes({0, 0, 0, 0, 0, 0, 0x00, 0x01, 0xEF, 0}));
    // Any other protocol the drive refuses is a failure.
    const Reply refused = run({0xA2, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0x02, 0x00, 0, 0}, 512);
    EXPECT_EQ(refused.status, STATUS_FAILURE);
    expect_Sense(refused, 0x0B, 0x00, 0x00, no_Specific());
}

TEST_F(SatSecurity, AtaSecurityInformationComesFromIdentify)
{
    open_Sata([](sim::SimDriveSpec& spec) {
        set_Word(spec, 89, 0x801E);
        set_Word(spec, 90, 0x0020);
        set_Word(spec, 92, 0xFFFE);
        set_Word(spec, 128, 0x0129);
    });
    const Reply info = run({0xA2, 0xEF, 0x00, 0x00, 0, 0, 0, 0, 0x00, 0x20, 0, 0}, 32);
    EXPECT_EQ(info.status, STATUS_SUCCESS);
    // Byte 1 is the parameter length, 0Eh = 16 - 2. Word 89 appears as 001Eh, its top bit dropped
    // from 801Eh, while words 90 and 92 are copied high byte first. Bit 8 of word 128 becomes byte
    // 8 and its low byte, 29h, becomes byte 9.
    EXPECT_EQ(Bytes(info.data.begin(), info.data.begin() + 16),
              Bytes({0x00, 0x0E, 0x00, 0x1E, 0x00, 0x20, 0xFF, 0xFE, 0x01, 0x29, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(info.data.begin() + 16, info.data.end()), Bytes(16, 0));
    EXPECT_TRUE(ata_Sent().empty());
    // The same page asked for with INC_512 (bit 7 of byte 4) is refused, although a 512-byte
    // buffer would hold the 16-byte answer.
    const Reply blocks = run({0xA2, 0xEF, 0x00, 0x00, 0x80, 0, 0, 0, 0x00, 0x01, 0, 0}, 512);
    EXPECT_EQ(blocks.status, STATUS_FAILURE);
    expect_Sense(blocks, 0x05, 0x24, 0x00, field(4, 7));
}

TEST_F(SatSecurity, SecurityProtocolOutSendsWholeBlocks)
{
    open_Sata();
    const Bytes payload = pattern(100, 0x70);
    const Reply sent = run({0xB5, 0x01, 0x00, 0x05, 0, 0, 0, 0, 0x00, 100, 0, 0}, 0, payload);
    EXPECT_EQ(sent.status, STATUS_SUCCESS);
    ASSERT_EQ(drive->trustedCommands.size(), 1U);
    EXPECT_EQ(drive->trustedCommands[0].protocol, 0x01);
    EXPECT_EQ(drive->trustedCommands[0].specific, 0x0005);
    // The trusted command moves 512-byte blocks, so the 100 bytes are sent at the front of one
    // block and the other 412 are zero.
    Bytes block(512, 0);
    std::copy(payload.begin(), payload.end(), block.begin());
    EXPECT_EQ(drive->trustedCommands[0].bytes, block);
    // A length past the caller's buffer is refused, nothing sent.
    const Reply tooLong = run({0xB5, 0x01, 0x00, 0x05, 0, 0, 0, 0, 0x01, 0x00, 0, 0}, 0, payload);
    EXPECT_EQ(tooLong.status, STATUS_BAD_PARAMETER);
    EXPECT_EQ(drive->trustedCommands.size(), 1U);
}

// The allocation (transfer) length: below 10000h blocks with INC_512, at
// most 1FFFE00h bytes without it; the caller's buffer must hold what moves.
TEST_F(SatSecurity, LengthsAtTheirLimits)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t protocol;
        bool inc512;
        uint32_t length;
        uint32_t buffer;
        opStatus status;
        Bytes specific;
        size_t trusted;   // TRUSTED commands sent
    };
    // A length past its limit gives STATUS_FAILURE, a buffer too small gives STATUS_BAD_PARAMETER.
    // The row of 10000h blocks breaks both rules and expects FAILURE, so the limit is tested
    // first. Both limits are the same size: FFFFh blocks of 512 bytes are 1FFFE00h bytes. The ATA
    // security page is 16 bytes long, so a 16-byte buffer is enough for it at the largest length.
    const Case cases[] = {
        {"IN, FFFFh blocks into one block", 0xA2, 0x01, true, 0xFFFF, 512, STATUS_BAD_PARAMETER, field(6, 7), 0},
        {"IN, 10000h blocks", 0xA2, 0x01, true, 0x10000, 512, STATUS_FAILURE, field(6, 7), 0},
        {"IN, two blocks into one byte less", 0xA2, 0x01, true, 2, 1023, STATUS_BAD_PARAMETER, field(6, 7), 0},
        {"IN, two blocks", 0xA2, 0x01, true, 2, 1024, STATUS_SUCCESS, no_Specific(), 1},
        {"IN, ATA security, 1FFFE00h bytes", 0xA2, 0xEF, false, 0x1FFFE00, 16, STATUS_SUCCESS, no_Specific(), 0},
        {"IN, ATA security, 1FFFE01h bytes", 0xA2, 0xEF, false, 0x1FFFE01, 16, STATUS_FAILURE, field(6, 7), 0},
        {"OUT, FFFFh blocks from one block", 0xB5, 0x01, true, 0xFFFF, 512, STATUS_BAD_PARAMETER, field(6, 7), 0},
        {"OUT, 10000h blocks", 0xB5, 0x01, true, 0x10000, 512, STATUS_FAILURE, field(6, 7), 0},
        {"OUT, two blocks from one byte less", 0xB5, 0x01, true, 2, 1023, STATUS_BAD_PARAMETER, field(6, 7), 0},
        {"OUT, two blocks", 0xB5, 0x01, true, 2, 1024, STATUS_SUCCESS, no_Specific(), 1},
        {"OUT, 1FFFE00h bytes from one block", 0xB5, 0x01, false, 0x1FFFE00, 512, STATUS_BAD_PARAMETER, field(6, 7),
         0},
        {"OUT, 1FFFE01h bytes", 0xB5, 0x01, false, 0x1FFFE01, 512, STATUS_FAILURE, field(6, 7), 0},
        {"OUT, 100 bytes from 99", 0xB5, 0x01, false, 100, 99, STATUS_BAD_PARAMETER, field(6, 7), 0},
        {"OUT, 100 bytes", 0xB5, 0x01, false, 100, 100, STATUS_SUCCESS, no_Specific(), 1},
    };
    // The page is 1024 bytes long so that the row reading two blocks gets a full transfer from the
    // drive.
    open_Sata([](sim::SimDriveSpec& spec) { spec.securityProtocolPages[0x01] = Bytes(1024, 0x5C); });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows share one drive, so the trusted commands and the log are emptied first.
        // Otherwise the count expected from ata_Sent would add up over the rows.
        drive->trustedCommands.clear();
        clear_Log();
        Bytes cdb = {c.opcode, c.protocol, 0x00, 0x01, static_cast<uint8_t>(c.inc512 ? 0x80 : 0), 0, 0, 0, 0, 0, 0, 0};
        // The length is big-endian in bytes 6 to 9: 10000h becomes 00 01 00 00. The refusals
        // therefore point at byte 6, bit 7, its first bit.
        put_Be(cdb, 6, c.length, 4);
        const bool in = c.opcode == 0xA2;
        const Reply reply = run(cdb, in ? c.buffer : 0, in ? Bytes{} : pattern(c.buffer, 0x11));
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, c.status == STATUS_SUCCESS ? 0x00 : 0x05, c.status == STATUS_SUCCESS ? 0x00 : 0x24, 0x00,
                     c.specific);
        EXPECT_EQ(ata_Sent().size(), c.trusted);
    }
}

TEST_F(SatSecurity, AtaSecurityCommandsFromTheParameterData)
{
    open_Sata();
    // Byte 1 selects the password, bytes 2 to 33 hold it, and bytes 34 and 35 are the master
    // password identifier, here 1234h.
    Bytes parameters(36, 0);
    parameters[1] = 0x01;   // the master password
    const Bytes password = pattern(32, 0x41);
    std::copy(password.begin(), password.end(), parameters.begin() + 2);
    parameters[34] = 0x12;
    parameters[35] = 0x34;
    // Whatever the verbosity, the password is never printed.
    device->verbosityLevel = 4;
    testing::internal::CaptureStdout();
    const Reply set = run({0xB5, 0xEF, 0x00, 0x01, 0, 0, 0, 0, 0x00, 36, 0, 0}, 0, parameters);
    const std::string printed = testing::internal::GetCapturedStdout();
    device->verbosityLevel = 0;
    EXPECT_EQ(set.status, STATUS_SUCCESS);
    // The password starts with 41 48 4F 56, which is AHOV in ASCII. Its words are swapped on the
    // way to the drive, so 48 41 56 4F and HAVO are searched for as well. The hexadecimal forms
    // cover dumps with and without spaces, and the spaced ones also lower case.
    for (const std::string& form : {std::string("41 48 4F 56"), std::string("48 41 56 4F"), std::string("41484F56"),
                                    std::string("41 48 4f 56"), std::string("48 41 56 4f"), std::string("AHOV"), std::string("HAVO")})
    {
        EXPECT_EQ(printed.find(form), std::string::npos) << form;
    }
    const std::vector<AtaSent> sentSet = ata_Sent();
    ASSERT_EQ(sentSet.size(), 1U);
    EXPECT_EQ(sentSet[0].command, 0xF1);
    // Word k of the block is bytes 2k and 2k+1 of the parameter data, the first one high.
    Bytes expected(32);
    for (size_t index = 0; index < 32; index += 2)
    {
        // ATA words go out low byte first, so the pair 41 48 reaches the drive as 48 41.
        expected[index] = password[index + 1];
        expected[index + 1] = password[index];
    }
    EXPECT_EQ(drive->ata.security.masterPassword, expected);

    // No user password is set: an unlock with one fails.
    Bytes user = parameters;
    user[1] = 0x00;
    struct Case
    {
        const char* name;
        const Bytes* data;
        uint16_t specific;
        uint8_t length;
        opStatus status;
        uint8_t key;
        uint8_t asc;
        Bytes specificBytes;
    };
    // Sense key 05h marks parameter data or a function the translator refuses, and 0Bh marks an
    // unlock or disable the drive aborts. Freeze lock is the last row because the rows share one
    // drive and, by the ATA rules, a frozen drive aborts password commands whatever the password.
    const Case cases[] = {
        {"short parameter data", &parameters, 0x0001, 20, STATUS_FAILURE, 0x05, 0x24, field(4, 7)},
        {"unknown function", &parameters, 0x0007, 36, STATUS_FAILURE, 0x05, 0x24, field(2, 7)},
        {"unlock refused", &user, 0x0002, 36, STATUS_FAILURE, 0x0B, 0x00, no_Specific()},
        // 34 bytes hold the password; 33 do not. Function 0006h is the last one.
        {"33 bytes", &user, 0x0002, 33, STATUS_FAILURE, 0x05, 0x24, field(4, 7)},
        {"34 bytes: the drive refuses the unlock", &user, 0x0002, 34, STATUS_FAILURE, 0x0B, 0x00, no_Specific()},
        {"disable password refused", &user, 0x0006, 34, STATUS_FAILURE, 0x0B, 0x00, no_Specific()},
        {"freeze lock takes no data", &parameters, 0x0005, 0, STATUS_SUCCESS, 0x00, 0x00, no_Specific()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The function is split over CDB bytes 2 and 3, high byte first, so 0007h is sent as 00
        // 07. The data is cut to the length in the CDB, which keeps the buffer check from being
        // the reason for a refusal.
        const Reply reply = run({0xB5, 0xEF, static_cast<uint8_t>(c.specific >> 8), static_cast<uint8_t>(c.specific),
                                 0, 0, 0, 0, 0x00, c.length, 0, 0},
                                0, c.length != 0 ? Bytes(c.data->begin(), c.data->begin() + c.length) : Bytes{});
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, c.key, c.asc, 0x00, c.specificBytes);
    }
    EXPECT_TRUE(drive->ata.security.frozen);
}
} // namespace
