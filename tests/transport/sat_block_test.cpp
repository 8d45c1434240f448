// READ, WRITE, VERIFY, WRITE AND VERIFY, SYNCHRONIZE CACHE and WRITE LONG
// through the translator to a simulated SATA drive that keeps its medium.
#include "sat_test_bench.h"

#include "ata_rw_cmds.h"
#include "byte_order.h"

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::no_Specific;
using sat_test::pattern;
using sat_test::Reply;

// The LBA bit alone: a serial ATA drive's device register has no legacy bits.
constexpr uint8_t LBA_DEVICE = 0x40;

class SatBlock : public sat_test::SatBench
{
protected:
    // A drive of 28-bit addressing (no 48-bit feature set).
    tDevice& open_28_Bit()
    {
        return open_Sata([](sim::SimDriveSpec& spec) { set_Word(spec, 83, 0x7909); });
    }
    // Reads the simulated medium directly, without a command, so checks do not depend on the read
    // path they may be testing. An LBA with no entry counts as 512 zero bytes. The result fits
    // drives with 512-byte logical sectors.
    Bytes stored(uint64_t lba, uint32_t blocks) const
    {
        Bytes bytes;
        for (uint32_t index = 0; index < blocks; ++index)
        {
            const auto found = drive->medium.find(lba + index);
            const Bytes block = found != drive->medium.end() ? found->second : Bytes(512, 0);
            bytes.insert(bytes.end(), block.begin(), block.end());
        }
        return bytes;
    }
};

// The transfer tables run on drives of every sector geometry: lengths are in
// the drive's logical blocks.
class SatBlockGeometry : public SatBlock, public testing::WithParamInterface<sat_test::Geometry>
{
protected:
    tDevice& open_Drive(bool twentyEightBit)
    {
        return open_Sata([twentyEightBit](sim::SimDriveSpec& spec) {
            sat_test::set_Geometry(spec, GetParam());
            if (twentyEightBit)
            {
                // Bit 10 of word 83 reports the 48-bit feature set and is clear in 7909h. Bits
                // 15:14 are 01b, which marks the word as valid.
                set_Word(spec, 83, 0x7909);
            }
        });
    }
};

TEST_P(SatBlockGeometry, TransfersSendTheReadWriteAndVerifyCommandsOfTheDrive)
{
    struct Case
    {
        const char* name;
        bool twentyEightBit;
        Bytes cdb;
        uint32_t inBlocks;
        uint32_t outBlocks;
        // The commands in the order the drive must receive them. The comparison is exact, so an
        // extra or a swapped command fails the row.
        std::vector<AtaSent> sent;
    };
    // A length of 0 in READ (6) means 256 blocks. The 48-bit count register holds 256 as it is,
    // but the 8-bit one of a 28-bit command holds 0 for it, just as the 16-bit one holds 0 for
    // 65536. FUA writes use 3Dh on a 48-bit drive. A 28-bit drive has no such command, so the
    // write (CAh) is followed by a verify (40h) of the same range.
    const Case cases[] = {
        {"READ (10) on a 48-bit DMA drive", false, {0x28, 0, 0, 0, 0x01, 0x00, 0, 0, 8, 0}, 8, 0,
         {{0x25, 0, 8, 0x100, LBA_DEVICE}}},
        {"READ (6) of 256 blocks, 48-bit", false, {0x08, 0x01, 0x02, 0x03, 0, 0}, 256, 0,
         {{0x25, 0, 256, 0x10203, LBA_DEVICE}}},
        {"READ (6) of 256 blocks, 28-bit", true, {0x08, 0x01, 0x02, 0x03, 0, 0}, 256, 0,
         {{0xC8, 0, 0, 0x10203, LBA_DEVICE}}},
        {"READ (16) of 65536 blocks goes as count 0", false,
         {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0, 0}, 65536, 0,
         {{0x25, 0, 0, 0, LBA_DEVICE}}},
        {"READ (10) FUA with the write cache on verifies first", false, {0x28, 0x08, 0, 0, 0, 0x10, 0, 0, 2, 0},
         2, 0, {{0x42, 0, 2, 0x10, LBA_DEVICE}, {0x25, 0, 2, 0x10, LBA_DEVICE}}},
        {"WRITE (10) FUA, 48-bit DMA", false, {0x2A, 0x08, 0, 0, 0, 0x20, 0, 0, 1, 0}, 0, 1,
         {{0x3D, 0, 1, 0x20, LBA_DEVICE}}},
        {"WRITE (10) FUA, 28-bit", true, {0x2A, 0x08, 0, 0, 0, 0x20, 0, 0, 1, 0}, 0, 1,
         {{0xCA, 0, 1, 0x20, LBA_DEVICE}, {0x40, 0, 1, 0x20, LBA_DEVICE}}},
        {"WRITE (12)", false, {0xAA, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 3, 0, 0}, 0, 3, {{0x35, 0, 3, 0x100, LBA_DEVICE}}},
        {"VERIFY (16), medium only", false, {0x8F, 0, 0, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0, 4, 0, 0}, 0, 0,
         {{0x42, 0, 4, 0x3000, LBA_DEVICE}}},
        {"VERIFY (10) of 256 blocks, 28-bit", true, {0x2F, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 0, 0,
         {{0x40, 0, 0, 0, LBA_DEVICE}}},
        {"WRITE AND VERIFY (10)", false, {0x2E, 0, 0, 0, 0, 0x40, 0, 0, 2, 0}, 0, 2,
         {{0x35, 0, 2, 0x40, LBA_DEVICE}, {0x42, 0, 2, 0x40, LBA_DEVICE}}},
        {"SYNCHRONIZE CACHE (10) flushes with the EXT form", false, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0,
         {{0xEA, 0, 0, 0, 0x00}}},
        {"VERIFY (16) of 65536 blocks goes as count 0", false,
         {0x8F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0, 0}, 0, 0, {{0x42, 0, 0, 0, LBA_DEVICE}}},
        // The largest count of a 28-bit command goes as 0.
        {"READ (10) of 256 blocks, 28-bit", true, {0x28, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256, 0,
         {{0xC8, 0, 0, 0, LBA_DEVICE}}},
        {"WRITE (10) of 256 blocks, 28-bit", true, {0x2A, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 0, 256,
         {{0xCA, 0, 0, 0, LBA_DEVICE}}},
        {"WRITE AND VERIFY (10) of 256 blocks, 28-bit", true, {0x2E, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 0, 256,
         {{0xCA, 0, 0, 0, LBA_DEVICE}, {0x40, 0, 0, 0, LBA_DEVICE}}},
        // The last LBA (3FFFFh) is on the drive.
        {"READ (16) of the last block", false, {0x88, 0, 0, 0, 0, 0, 0, 0x03, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0}, 1, 0,
         {{0x25, 0, 1, 0x3FFFF, LBA_DEVICE}}},
        {"WRITE (16) of two blocks ending at the last LBA", false,
         {0x8A, 0, 0, 0, 0, 0, 0, 0x03, 0xFF, 0xFE, 0, 0, 0, 2, 0, 0}, 0, 2, {{0x35, 0, 2, 0x3FFFE, LBA_DEVICE}}},
        {"VERIFY (10) of the last block, 28-bit", true, {0x2F, 0, 0, 0x03, 0xFF, 0xFF, 0, 0, 1, 0}, 0, 0,
         {{0x40, 0, 1, 0x3FFFF, LBA_DEVICE}}},
    };
    const uint32_t sector = GetParam().logical;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The product is made in 64 bits before the comparison. At 512 bytes a sector, 65536
        // blocks are exactly 32 MiB and still run; at 4096 bytes they would need a buffer of 256
        // MiB and are skipped.
        if (static_cast<uint64_t>(c.inBlocks) * sector > 65536 * 512)
        {
            continue;   // more than 32 MiB: the VERIFY row of 65536 blocks carries the count
        }
        // A new drive is opened for the row because the 28-bit setting is part of its IDENTIFY
        // data, and because ata_Sent must start out empty.
        open_Drive(c.twentyEightBit);
        const Reply reply =
            run(c.cdb, c.inBlocks * sector, c.outBlocks != 0 ? pattern(c.outBlocks * sector, 3) : Bytes{});
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        expect_Sense(reply, 0, 0, 0, no_Specific());
        EXPECT_EQ(ata_Sent(), c.sent);
    }
}

TEST_P(SatBlockGeometry, RefusedTransfersSendNothing)
{
    struct Case
    {
        const char* name;
        Bytes cdb;
        uint32_t dataIn;    // bytes: n * S stands for n logical blocks
        uint32_t dataOut;
        // The status differs from refusal to refusal, and some rows expect STATUS_SUCCESS. In
        // those rows the sense data is what tells the caller that the command was refused.
        opStatus status;
        uint8_t asc;
        // Where a field pointer is given it names the highest offending bit: C0h in the group byte
        // gives bit 7, and 21h in byte 14 gives bit 5. For a length the pointer is bit 7 of its
        // first byte.
        Bytes specific;
        // Rows that leave this out get false and run on the 48-bit drive.
        bool twentyEightBit = false;
    };
    const uint32_t S = GetParam().logical;
    // In the row of 65537 blocks the buffer is also too small, yet the status is not
    // BAD_PARAMETER, so the count limit is tested before the buffer. The wrapping row has LBA
    // FFFFFFFFFFFFFFFFh plus 2, which comes to 1 in 64 bits and would pass a plain comparison of
    // the sum with the capacity. BYTCHK 3 needs one block whatever the count, so its short buffer
    // is S - 1 and not 2 * S - 1.
    const Case cases[] = {
        {"READ (6) with byte 1 bit 5", {0x08, 0x20, 0, 0, 1, 0}, S, 0, STATUS_NOT_SUPPORTED, 0x24, field(1, 5)},
        {"READ (10) with byte 1 bit 2", {0x28, 0x04, 0, 0, 0, 0, 0, 0, 1, 0}, S, 0, STATUS_NOT_SUPPORTED, 0x24,
         field(1, 2)},
        {"READ (10) group number bit 6", {0x28, 0, 0, 0, 0, 0, 0x40, 0, 1, 0}, S, 0, STATUS_NOT_SUPPORTED, 0x24,
         field(6, 6)},
        // Byte 1 and the group byte (bits 7:6) of each length: 12-byte byte
        // 10, 16-byte byte 14.
        {"READ (12) group number bit 7", {0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x80, 0}, S, 0, STATUS_NOT_SUPPORTED, 0x24,
         field(10, 7)},
        {"WRITE (12) group number bit 6", {0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x40, 0}, 0, S, STATUS_NOT_SUPPORTED, 0x24,
         field(10, 6)},
        {"READ (16) group number bits 7:6", {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xC0, 0}, S, 0,
         STATUS_NOT_SUPPORTED, 0x24, field(14, 7)},
        {"WRITE (16) group number bit 6", {0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x40, 0}, 0, S,
         STATUS_NOT_SUPPORTED, 0x24, field(14, 6)},
        {"VERIFY (16) group number bit 6", {0x8F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x40, 0}, 0, 0,
         STATUS_NOT_SUPPORTED, 0x24, field(14, 6)},
        {"VERIFY (10) group number bit 7", {0x2F, 0, 0, 0, 0, 0, 0x80, 0, 1, 0}, 0, 0, STATUS_NOT_SUPPORTED, 0x24,
         field(6, 7)},
        {"READ (12) with byte 1 bit 0", {0xA8, 0x01, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, S, 0, STATUS_NOT_SUPPORTED, 0x24,
         field(1, 0)},
        {"WRITE (16) with byte 1 bit 2", {0x8A, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 0, S,
         STATUS_NOT_SUPPORTED, 0x24, field(1, 2)},
        {"WRITE (6) with byte 1 bit 7", {0x0A, 0x80, 0, 0, 1, 0}, 0, S, STATUS_NOT_SUPPORTED, 0x24, field(1, 7)},
        {"READ (16) of 65537 blocks", {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0, 0}, S, 0,
         STATUS_SUCCESS, 0x24, field(10, 7)},
        {"VERIFY (10) with BYTCHK 2", {0x2F, 0x04, 0, 0, 0, 0, 0, 0, 1, 0}, 0, 0, STATUS_NOT_SUPPORTED, 0x24,
         field(1, 2)},
        {"VERIFY (12) with byte 1 bit 3", {0xAF, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 0, 0, STATUS_NOT_SUPPORTED,
         0x24, field(1, 3)},
        {"WRITE AND VERIFY refuses with SUCCESS", {0x2E, 0x01, 0, 0, 0, 0, 0, 0, 1, 0}, 0, S, STATUS_SUCCESS, 0x24,
         field(1, 0)},
        {"SYNCHRONIZE CACHE (10) with IMMED", {0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, STATUS_SUCCESS, 0x24,
         no_Specific()},
        {"SYNCHRONIZE CACHE (16) with byte 14", {0x91, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x21, 0}, 0, 0,
         STATUS_SUCCESS, 0x24, field(14, 5)},
        // The caller's buffer must hold every block: nothing is read past it
        // and no drive data lands beyond it.
        {"READ (10) into a buffer one block short", {0x28, 0, 0, 0, 0, 0, 0, 0, 2, 0}, S, 0, STATUS_BAD_PARAMETER,
         0x24, field(7, 7)},
        {"READ (10) into a buffer one byte short", {0x28, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 2 * S - 1, 0,
         STATUS_BAD_PARAMETER, 0x24, field(7, 7)},
        {"WRITE (16) from a buffer one byte short", {0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 0, 2 * S - 1,
         STATUS_BAD_PARAMETER, 0x24, field(10, 7)},
        {"WRITE AND VERIFY (10) from a short buffer", {0x2E, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 0, S, STATUS_BAD_PARAMETER,
         0x24, field(7, 7)},
        {"VERIFY (10) BYTCHK 1 with a short buffer", {0x2F, 0x02, 0, 0, 0, 0, 0, 0, 2, 0}, 0, S,
         STATUS_BAD_PARAMETER, 0x24, no_Specific()},
        {"VERIFY (10) BYTCHK 1 one byte short", {0x2F, 0x02, 0, 0, 0, 0, 0, 0, 2, 0}, 0, 2 * S - 1,
         STATUS_BAD_PARAMETER, 0x24, no_Specific()},
        {"VERIFY (10) BYTCHK 3 one byte short of a block", {0x2F, 0x06, 0, 0, 0, 0, 0, 0, 2, 0}, 0, S - 1,
         STATUS_BAD_PARAMETER, 0x24, no_Specific()},
        // A range off the drive, or one that wraps, never reaches it.
        {"READ (10) past the last LBA", {0x28, 0, 0, 0x03, 0xFF, 0xFF, 0, 0, 2, 0}, 2 * S, 0, STATUS_BAD_PARAMETER,
         0x21, no_Specific()},
        {"READ (16) one block past the last LBA", {0x88, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0x00, 0, 0, 0, 1, 0, 0}, S, 0,
         STATUS_BAD_PARAMETER, 0x21, no_Specific()},
        {"READ (16) whose LBA + count wraps", {0x88, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0},
         2 * S, 0, STATUS_BAD_PARAMETER, 0x21, no_Specific()},
        {"WRITE (16) at an LBA past 48 bits", {0x8A, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 0, S,
         STATUS_BAD_PARAMETER, 0x21, no_Specific()},
        {"VERIFY (16) past the last LBA", {0x8F, 0, 0, 0, 0, 0, 0, 0x03, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0}, 0, 0,
         STATUS_BAD_PARAMETER, 0x21, no_Specific()},
        // A 28-bit drive moves at most 256 blocks in one command.
        {"READ (10) of 257 blocks, 28-bit", {0x28, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0}, 257 * S, 0, STATUS_SUCCESS, 0x24,
         no_Specific(), true},
        {"WRITE (10) of 257 blocks, 28-bit", {0x2A, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0}, 0, 257 * S, STATUS_SUCCESS,
         0x24, no_Specific(), true},
        {"VERIFY (10) of 257 blocks, 28-bit", {0x2F, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0}, 0, 0, STATUS_SUCCESS, 0x24,
         no_Specific(), true},
        {"WRITE AND VERIFY (10) of 257 blocks, 28-bit", {0x2E, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0}, 0, 257 * S,
         STATUS_SUCCESS, 0x24, no_Specific(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Drive(c.twentyEightBit);
        const Reply reply = run(c.cdb, c.dataIn, c.dataOut != 0 ? pattern(c.dataOut, 1) : Bytes{});
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
        EXPECT_TRUE(ata_Sent().empty());
        // The medium of a fresh drive is empty, so this shows that no write of a refused command
        // landed on it.
        EXPECT_TRUE(drive->medium.empty());
    }
    // In READ (10) a length of 0 means no blocks, unlike READ (6), where it means 256. The command
    // succeeds without sense data, without a buffer and without any ATA command. It runs on the
    // drive of the last row, whose log holds a refused command only.
    const Reply none = run({0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(none.status, STATUS_SUCCESS);
    expect_Sense(none, 0, 0, 0, no_Specific());
    EXPECT_TRUE(ata_Sent().empty());
}

// WRITE LONG without COR_DIS makes a pseudo-uncorrectable block; on a drive
// with several logical sectors per physical sector that needs PBLOCK.
TEST_P(SatBlockGeometry, WriteLongByCorrectionAndPhysicalBlock)
{
    // True when one physical sector holds more than one logical sector, which is the case where
    // WR_UNCOR alone cannot be carried out on a single block.
    const bool longPhysical = GetParam().physical > GetParam().logical;
    struct Case
    {
        const char* name;
        uint8_t flags;
        uint32_t lba;
        bool sent;
        uint8_t option;
        uint8_t asc;
        Bytes specific;
    };
    // In the flags, 80h is COR_DIS, 40h WR_UNCOR and 20h PBLOCK. With COR_DIS the block is flagged
    // uncorrectable (option AAh), without it the pseudo-uncorrectable option 55h is used. The
    // refusal on long physical sectors points at byte 1, bit 5, the missing PBLOCK bit. The drive
    // ends at LBA 3FFFFh, so 40000h gives 21h, out of range.
    const Case cases[] = {
        {"COR_DIS and WR_UNCOR", 0xC0, 0x10, true, 0xAA, 0, no_Specific()},
        {"WR_UNCOR alone", 0x40, 0x10, !longPhysical, 0x55, longPhysical ? uint8_t{0x24} : uint8_t{0},
         longPhysical ? field(1, 5) : no_Specific()},
        {"WR_UNCOR and PBLOCK", 0x60, 0x10, true, 0x55, 0, no_Specific()},
        {"at the last LBA", 0xC0, 0x3FFFF, true, 0xAA, 0, no_Specific()},
        {"one past the last LBA", 0xC0, 0x40000, false, 0, 0x21, no_Specific()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Sata([](sim::SimDriveSpec& spec) {
            sat_test::set_Geometry(spec, GetParam());
            // Word 119 is 4004h: bit 2 reports WRITE UNCORRECTABLE EXT and bit 14 marks the word
            // as valid. Without it the command would be refused as unknown before the flags
            // mattered.
            set_Word(spec, 119, 0x4004);
        });
        Bytes cdb = {0x3F, c.flags, 0, 0, 0, 0, 0, 0, 0, 0};
        put_Be(cdb, 2, c.lba, 4);
        const Reply reply = run(cdb);
        if (c.sent)
        {
            EXPECT_EQ(reply.status, STATUS_SUCCESS);
            // The option travels in the feature register. The count is 1 with PBLOCK too: the
            // drive is given one logical block and not the number in the physical sector.
            EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x45, c.option, 1, c.lba, LBA_DEVICE}}));
        }
        else
        {
            EXPECT_NE(reply.status, STATUS_SUCCESS);
            expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
            EXPECT_TRUE(ata_Sent().empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sectors, SatBlockGeometry, testing::ValuesIn(sat_test::SECTOR_GEOMETRIES),
                         sat_test::geometry_Name);

// A drive whose record holds no capacity (marked unknown, or a last LBA of 0
// left where nothing was read) has no LBA a range can lie on: every transfer,
// verify and write same is refused as out of range before any ATA command,
// a WRITE SAME of 0 blocks included (it would run "to the end" of a capacity
// nobody read), and the mode block descriptor names no number of blocks.
TEST_F(SatBlock, NoRangeLiesOnADriveWhoseCapacityIsUnknown)
{
    struct Unknown
    {
        const char* name;
        void (*mark)(tDriveInfo&);
    };
    // The two marks are tried apart because either one must be enough. With a last LBA of 0 taken
    // at face value, one block at LBA 0 would lie on the drive, so 0 has to be read as unknown.
    const Unknown unknowns[] = {
        {"marked unknown", [](tDriveInfo& info) { info.deviceMaxLBAUnknown = true; }},
        {"a last LBA of 0 on the record", [](tDriveInfo& info) { info.deviceMaxLBA = 0; }},
    };
    struct Case
    {
        const char* name;
        Bytes cdb;
        uint32_t dataIn;
        uint32_t dataOut;
    };
    const Case cases[] = {
        {"READ (10) of LBA 0", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, 0},
        {"WRITE (10) of LBA 0", {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, 512},
        {"VERIFY (10) of LBA 0", {0x2F, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, 0},
        {"WRITE AND VERIFY (10) of LBA 0", {0x2E, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, 512},
        {"WRITE SAME (10) of one block", {0x41, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, 512},
        {"WRITE SAME (10) of 0 blocks at LBA 0", {0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 512},
        {"WRITE SAME (16) of 0 blocks at LBA 0", {0x93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 512},
    };
    for (const Unknown& unknown : unknowns)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(unknown.name) + ": " + c.name);
            open_Sata();
            // The mark changes the device record after the drive was opened, and the simulated
            // drive keeps its real capacity. The drive would accept these ranges, so the refusal
            // must come from the translator.
            unknown.mark(device->drive_info);
            const Reply reply = run(c.cdb, c.dataIn, c.dataOut != 0 ? pattern(c.dataOut, 5) : Bytes{});
            EXPECT_EQ(reply.status, STATUS_BAD_PARAMETER);
            expect_Sense(reply, 0x05, 0x21, 0x00, no_Specific());
            EXPECT_TRUE(ata_Sent().empty());
            EXPECT_TRUE(drive->writes.empty());
        }
        SCOPED_TRACE(unknown.name);
        // MODE SENSE (10) with a long LBA block descriptor: the number of
        // blocks (bytes 8-15 of the reply) is 0 where the drive named none.
        open_Sata();
        unknown.mark(device->drive_info);
        // Bit 4 of byte 1 (LLBAA) asks for the long block descriptor, page 08h is the caching
        // page, and the allocation length is FFh, the size of the buffer.
        const Reply mode = run({0x5A, 0x10, 0x08, 0, 0, 0, 0, 0, 0xFF, 0}, 255);
        ASSERT_EQ(mode.status, STATUS_SUCCESS);
        // The header takes 8 bytes and the long descriptor 16, so 24 bytes must be there before
        // the fields below are read. The assertion ends the test rather than letting them be read
        // past the end.
        ASSERT_GE(mode.data.size(), 24U);
        EXPECT_EQ(be16_At(mode.data, 6), 16U);
        EXPECT_EQ(be64_At(mode.data, 8), 0U);
    }
    // The drive's capacity known, the same MODE SENSE names its 40000h blocks.
    open_Sata();
    const Reply mode = run({0x5A, 0x10, 0x08, 0, 0, 0, 0, 0, 0xFF, 0}, 255);
    ASSERT_EQ(mode.status, STATUS_SUCCESS);
    // The number of blocks is the last LBA plus one: 3FFFFh + 1 = 40000h.
    EXPECT_EQ(be64_At(mode.data, 8), 0x40000U);
}

// The translation answers the bytes it builds and no more: the residual is the
// host's buffer less the answer, and a refused command answers nothing.
TEST_F(SatBlock, TheResidualIsTheBufferTheAnswerDidNotFill)
{
    struct Case
    {
        const char* name;
        std::initializer_list<uint8_t> cdb;
        uint32_t buffer;
        uint32_t answered;
    };
    // INQUIRY has 96 bytes to give, so a buffer of 255 leaves 159, while a 36-byte buffer cuts the
    // answer and leaves 0. The refused row names page 80h without the EVPD bit, so its residual is
    // the whole 255.
    const Case cases[] = {
        {"standard INQUIRY of 96 bytes asked with 255", {0x12, 0, 0, 0, 0xFF, 0}, 255, 96},
        {"standard INQUIRY into 36 bytes", {0x12, 0, 0, 0, 36, 0}, 36, 36},
        {"READ CAPACITY (10), 8 bytes", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 8},
        {"READ CAPACITY (16), 32 bytes", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0}, 64, 32},
        {"READ (10) of one block into two", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 1024, 512},
        {"READ (16) of two blocks", {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0}, 1024, 1024},
        {"a refused INQUIRY answers nothing", {0x12, 0, 0x80, 0, 0xFF, 0}, 255, 0},
    };
    open_Sata();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.cdb, c.buffer).residual, c.buffer - c.answered);
    }
}

TEST_F(SatBlock, WrittenBlocksReadBackAsADirectAtaWriteLeavesThem)
{
    tDevice& dev = open_Sata();
    const Bytes data = pattern(4 * 512, 9);
    ASSERT_EQ(run({0x2A, 0, 0, 0, 0x02, 0x00, 0, 0, 4, 0}, 0, data).status, STATUS_SUCCESS);
    EXPECT_EQ(stored(0x200, 4), data);

    // The same bytes written directly with the ATA command set land the same way.
    Bytes direct = data;
    ASSERT_EQ(ata_Write_DMA(&dev, 0x300, direct.data(), static_cast<uint32_t>(direct.size()), true, false),
              STATUS_SUCCESS);
    EXPECT_EQ(stored(0x300, 4), stored(0x200, 4));

    // Six blocks from LBA 1FFh cover one block before and one after the four written at 200h to
    // 203h. Both neighbours were never written and must read as zeros, which would show a write
    // that was shifted or too long.
    const Reply read = run({0x88, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0, 0, 0, 6, 0, 0}, 6 * 512);
    ASSERT_EQ(read.status, STATUS_SUCCESS);
    Bytes expected(512, 0);
    expected.insert(expected.end(), data.begin(), data.end());
    expected.insert(expected.end(), 512, 0);
    EXPECT_EQ(read.data, expected);

    // VERIFY with BYTCHK 1 compares the whole buffer; 3 compares each block
    // with the one block sent.
    clear_Log();
    // A byte comparison needs the data from the drive, so the translator sends a read (25h) in
    // place of a verify command and compares the blocks itself. This is why 25h is the expected
    // command for a VERIFY.
    const Reply same = run({0x2F, 0x02, 0, 0, 0x02, 0x00, 0, 0, 4, 0}, 0, data);
    EXPECT_EQ(same.status, STATUS_SUCCESS);
    expect_Sense(same, 0, 0, 0, no_Specific());
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x25, 0, 4, 0x200, LBA_DEVICE}}));
    Bytes changed = data;
    // One bit changes at byte 17 of the last of four blocks, offset 1553. A comparison that
    // stopped after the first block would miss it.
    changed[3 * 512 + 17] ^= 0x01;
    const Reply differs = run({0x2F, 0x02, 0, 0, 0x02, 0x00, 0, 0, 4, 0}, 0, changed);
    EXPECT_EQ(differs.status, STATUS_FAILURE);
    // Sense key 0Eh with 1Dh is a miscompare: the drive read well but the data differs, which
    // keeps it apart from a medium error.
    expect_Sense(differs, 0x0E, 0x1D, 0x00, no_Specific());

    const Bytes block = pattern(512, 40);
    Bytes eight;
    for (int index = 0; index < 8; ++index)
    {
        eight.insert(eight.end(), block.begin(), block.end());
    }
    ASSERT_EQ(run({0x2A, 0, 0, 0, 0x10, 0x00, 0, 0, 8, 0}, 0, eight).status, STATUS_SUCCESS);
    // 06h in byte 1 is BYTCHK 3. The CDB names eight blocks but the buffer holds one, and this one
    // block is compared with each of them in turn.
    const Reply allSame = run({0x8F, 0x06, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 8, 0, 0}, 0, block);
    EXPECT_EQ(allSame.status, STATUS_SUCCESS);
    Bytes oneChanged = block;
    oneChanged[0] ^= 0xFF;
    // The changed block goes to LBA 1005h, the sixth of the eight from 1000h, so the same buffer
    // block has to be used again past the first comparison.
    ASSERT_EQ(run({0x2A, 0, 0, 0, 0x10, 0x05, 0, 0, 1, 0}, 0, oneChanged).status, STATUS_SUCCESS);
    const Reply oneDiffers = run({0x8F, 0x06, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 8, 0, 0}, 0, block);
    EXPECT_EQ(oneDiffers.status, STATUS_FAILURE);
    expect_Sense(oneDiffers, 0x0E, 0x1D, 0x00, no_Specific());
}

TEST_F(SatBlock, WriteAndVerifyWritesThenComparesWhatItWrote)
{
    open_Sata();
    const Bytes data = pattern(2 * 512, 77);
    const Reply reply = run({0x8E, 0x02, 0, 0, 0, 0, 0, 0, 0x07, 0x00, 0, 0, 0, 2, 0, 0}, 0, data);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, no_Specific());
    EXPECT_EQ(stored(0x700, 2), data);
    // BYTCHK 1 (02h in byte 1) turns the second step into a read and a comparison, so 25h follows
    // the write. Without BYTCHK the second command is a verify, 42h. The write must come first, or
    // the old contents would be compared.
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x35, 0, 2, 0x700, LBA_DEVICE}, {0x25, 0, 2, 0x700, LBA_DEVICE}}));
}

TEST_F(SatBlock, DriveFailuresKeepTheirSenseAndFail)
{
    struct Case
    {
        const char* name;
        Bytes cdb;
        uint32_t dataIn;
        uint32_t dataOut;
        uint8_t command;
        uint8_t status;
        uint8_t error;
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
    };
    // Status 51h with error 04h is an abort and becomes key 0Bh. Status 71h also has the device
    // fault bit (20h) set and becomes 04h/44h although its error register is 0. Error 10h, ID not
    // found, becomes 05h/21h, the out-of-range sense.
    const Case cases[] = {
        {"READ aborted", {0x28, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 512, 0, 0x25, 0x51, 0x04, 0x0B, 0x00, 0x00},
        {"WRITE with a device fault", {0x2A, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 0, 512, 0x35, 0x71, 0x00, 0x04, 0x44, 0x00},
        {"WRITE FUA aborted", {0x2A, 0x08, 0, 0, 0, 1, 0, 0, 1, 0}, 0, 512, 0x3D, 0x51, 0x04, 0x0B, 0x00, 0x00},
        {"VERIFY with ID not found", {0x2F, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 0, 0, 0x42, 0x51, 0x10, 0x05, 0x21, 0x00},
        {"WRITE AND VERIFY whose write fails", {0x2E, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 0, 512, 0x35, 0x51, 0x04, 0x0B,
         0x00, 0x00},
        {"SYNCHRONIZE CACHE whose flush fails", {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0xEA, 0x51, 0x04, 0x0B,
         0x00, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Sata();
        // The fault is tied to one command code. In the WRITE AND VERIFY row it is the write, 35h,
        // so the failure of the first step must end the whole command.
        drive->add_Fault(sim::ata_Error_Fault(c.status, c.error).on_Ata(c.command));
        const Reply reply = run(c.cdb, c.dataIn, c.dataOut != 0 ? pattern(c.dataOut, 5) : Bytes{});
        EXPECT_NE(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(reply.key(), c.key);
        EXPECT_EQ(reply.asc(), c.asc);
        EXPECT_EQ(reply.ascq(), c.ascq);
        // A write that fails must leave nothing on the medium. The rows that write no data meet
        // this in any case, as the drive is new.
        EXPECT_TRUE(drive->medium.empty());
    }
}

TEST_F(SatBlock, WriteLongMakesOneBlockUnreadable)
{
    open_Sata([](sim::SimDriveSpec& spec) { set_Word(spec, 119, 0x4004); });
    // This is WRITE LONG (16), opcode 9Fh with service action 11h. Bytes 12 and 13 give a transfer
    // length of 200h, 512 bytes, and a length other than 0 is refused, with the pointer at the
    // start of that field.
    const Reply refused = run({0x9F, 0x11, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0x02, 0x00, 0, 0});
    EXPECT_EQ(refused.status, STATUS_NOT_SUPPORTED);
    expect_Sense(refused, 0x05, 0x24, 0x00, field(12, 7));
    // COR_DIS (80h) without WR_UNCOR is refused, and the pointer (1, 6) is the missing WR_UNCOR
    // bit.
    const Reply noUncor = run({0x3F, 0x80, 0, 0, 0, 0x10, 0, 0, 0, 0});
    EXPECT_EQ(noUncor.status, STATUS_NOT_SUPPORTED);
    expect_Sense(noUncor, 0x05, 0x24, 0x00, field(1, 6));
    EXPECT_TRUE(ata_Sent().empty());

    const Reply written = run({0x3F, 0xC0, 0, 0, 0, 0x10, 0, 0, 0, 0});
    EXPECT_EQ(written.status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x45, 0xAA, 1, 0x10, LBA_DEVICE}}));

    // The read covers LBAs 0Fh to 12h, so it starts one block before the unreadable one. A failing
    // LBA that was merely copied from the CDB would then be wrong.
    const Reply read = run({0x28, 0, 0, 0, 0, 0x0F, 0, 0, 4, 0}, 4 * 512);
    EXPECT_EQ(read.status, STATUS_FAILURE);
    EXPECT_EQ(read.sense[0], 0xF0);
    expect_Sense(read, 0x03, 0x11, 0x00, no_Specific());
    // Bytes 3 to 6 of fixed sense data are the information field, valid because the top bit of
    // byte 0 is set (F0h). It must name LBA 10h, the block that failed.
    EXPECT_EQ(Bytes(read.sense.begin() + 3, read.sense.begin() + 7), Bytes({0, 0, 0, 0x10}));
}

TEST_F(SatBlock, WriteLongOnADriveWithoutWriteUncorrectableIsAnUnknownCommand)
{
    // The plain drive does not report WRITE UNCORRECTABLE EXT, so a CDB that succeeds in the test
    // above gives 20h, invalid opcode, with the pointer at byte 0. The support is tested before
    // the LBA and the flags.
    open_Sata();
    const Reply reply = run({0x3F, 0xC0, 0, 0, 0, 0x10, 0, 0, 0, 0});
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    expect_Sense(reply, 0x05, 0x20, 0x00, field(0, 7));
    EXPECT_TRUE(ata_Sent().empty());
}
} // namespace
