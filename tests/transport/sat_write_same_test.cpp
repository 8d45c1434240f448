// WRITE SAME, UNMAP and REASSIGN BLOCKS through the translator to a
// simulated SATA drive that keeps its medium.
#include "sat_test_bench.h"

#include "byte_order.h"

#include <algorithm>

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::no_Specific;
using sat_test::pattern;
using sat_test::Reply;

// The device register expected with the read, write and verify commands sent here; bit 6 selects
// LBA addressing. The TRIM command is expected with 0x00 instead.
constexpr uint8_t LBA_DEVICE = 0x40;
// Address of the last block, so 0x40000 is the first address past the end and "the rest" from
// MAX_LBA is a single block.
constexpr uint64_t MAX_LBA = 0x3FFFF;

class SatWriteSame : public sat_test::SatBench
{
protected:
    // Bit 0 of IDENTIFY word 169 announces TRIM. Tests that expect UNMAP to be accepted need it;
    // after a plain open_Sata() the same opcode is refused as unknown.
    tDevice& open_Trim()
    {
        return open_Sata([](sim::SimDriveSpec& spec) { set_Word(spec, 169, 0x0001); });
    }
    // Fills the medium directly, so no command reaches the log. The seed rises by one per block
    // and wraps at 256, giving neighbouring blocks different seeds.
    void write_Blocks(uint64_t lba, uint32_t blocks, uint8_t seed)
    {
        for (uint32_t index = 0; index < blocks; ++index)
        {
            drive->medium[lba + index] = pattern(512, static_cast<uint8_t>(seed + index));
        }
    }
    // Lays out an UNMAP parameter list: an 8-byte header, then 16 bytes per range. Ranges are
    // taken as given, so a test can pass an empty one or one past the end.
    static Bytes unmap_List(std::initializer_list<std::pair<uint64_t, uint32_t>> ranges)
    {
        Bytes list(8 + 16 * ranges.size(), 0);
        // The first length leaves out its own two bytes, the second counts descriptors alone.
        // Three ranges make a 56-byte list with 54 at offset 0 and 48 at offset 2.
        put_Be(list, 0, list.size() - 2, 2);
        put_Be(list, 2, 16 * ranges.size(), 2);
        size_t offset = 8;
        for (const auto& [lba, count] : ranges)
        {
            // LBA in 8 bytes, count in 4; the last 4 bytes of the descriptor stay zero.
            put_Be(list, offset, lba, 8);
            put_Be(list, offset + 8, count, 4);
            offset += 16;
        }
        return list;
    }
    // The list length is a parameter of its own, so a test can name a length that differs from the
    // buffer it passes. It goes big-endian into bytes 7 and 8: 1048 becomes 04h 18h.
    static Bytes unmap_Cdb(size_t listLength)
    {
        return {0x42, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(listLength >> 8), static_cast<uint8_t>(listLength), 0};
    }
};

TEST_F(SatWriteSame, FillsTheRangeWithTheOneBlockSent)
{
    open_Sata();
    const Bytes block = pattern(512, 11);
    // 300 blocks at 1000h, no SCT WRITE SAME: writes of 128, 128 and 44 blocks.
    const Reply reply = run({0x41, 0, 0, 0, 0x10, 0x00, 0, 0x01, 0x2C, 0}, 0, block);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, no_Specific());
    // Fields are command, feature, count, LBA and device. Each later write starts where the one
    // before ended: 1000h + 128 = 1080h, then 1100h.
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x35, 0, 128, 0x1000, LBA_DEVICE},
                                                {0x35, 0, 128, 0x1080, LBA_DEVICE},
                                                {0x35, 0, 44, 0x1100, LBA_DEVICE}}));
    // Checked before the loop below, because looking a block up with [] would add a missing one.
    // Exactly 300 entries shows that nothing outside the range was written.
    EXPECT_EQ(drive->medium.size(), 300U);
    for (uint64_t lba = 0x1000; lba < 0x1000 + 300; ++lba)
    {
        ASSERT_EQ(drive->medium[lba], block) << lba;
    }

    // A count of 0 covers the rest of the medium.
    clear_Log();
    // LBA 3FFFEh is the last block but one, so the rest of the medium is two blocks.
    const Reply rest = run({0x41, 0, 0, 0x03, 0xFF, 0xFE, 0, 0, 0, 0}, 0, block);
    EXPECT_EQ(rest.status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x35, 0, 2, MAX_LBA - 1, LBA_DEVICE}}));
}

TEST_F(SatWriteSame, ZerosGoAsZerosExtWhenTheDriveHasIt)
{
    tDevice& dev = open_Sata();
    // Set on the device record after opening; the translator is expected to choose ZEROS EXT by
    // this flag.
    dev.drive_info.softSATFlags.zeroExtSupported = true;
    write_Blocks(0x2000, 100, 1);
    // A guard block: 2000h + 100 = 2064h is the first address after the range, and it must
    // survive.
    write_Blocks(0x2064, 1, 1);
    // Bit 0 of byte 1 says that no data-out buffer comes with the command, so run() gets none and
    // the blocks are to be zeroed.
    const Reply reply = run({0x93, 0x01, 0, 0, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0, 100, 0, 0});
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x44, 0, 100, 0x2000, LBA_DEVICE}}));
    // Zeroed blocks leave the simulated medium altogether, so the guard block is the sole entry
    // left.
    EXPECT_EQ(drive->medium.size(), 1U);
    EXPECT_EQ(drive->medium.count(0x2064), 1U);

    // ZEROS EXT carries fewer than 65535 blocks; 65535 go to SCT WRITE SAME.
    open_Sata([](sim::SimDriveSpec& spec) { set_Word(spec, 206, 0x0005); });
    device->drive_info.softSATFlags.zeroExtSupported = true;
    EXPECT_EQ(run({0x93, 0x01, 0, 0, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0xFF, 0xFE, 0, 0}).status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x44, 0, 0xFFFE, 0x2000, LBA_DEVICE}}));
    clear_Log();
    EXPECT_EQ(run({0x93, 0x01, 0, 0, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0xFF, 0xFF, 0, 0}).status, STATUS_SUCCESS);
    ASSERT_EQ(drive->sctWriteSames.size(), 1U);
    EXPECT_EQ(drive->sctWriteSames[0].lba, 0x2000U);
    EXPECT_EQ(drive->sctWriteSames[0].count, 0xFFFFU);
    // The SCT route has commands of its own in the log, so the test doesn't pin the whole list; it
    // checks that none of them is ZEROS EXT.
    for (const AtaSent& sent : ata_Sent())
    {
        EXPECT_NE(sent.command, 0x44);
    }

    // Without ZEROS EXT the zeros are written.
    open_Sata();
    device->drive_info.softSATFlags.zeroExtSupported = false;
    // Patterns go in first, so that the zeros found afterwards must come from the command.
    write_Blocks(0x3000, 2, 1);
    clear_Log();
    EXPECT_EQ(run({0x93, 0x01, 0, 0, 0, 0, 0, 0, 0x30, 0x00, 0, 0, 0, 2, 0, 0}).status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x35, 0, 2, 0x3000, LBA_DEVICE}}));
    // A block that was missing would be added here as an empty one and would not equal 512 zeros,
    // so this also proves that the block was written.
    EXPECT_EQ(drive->medium[0x3000], Bytes(512, 0));
}

TEST_F(SatWriteSame, RefusalsAndFailuresWriteNothing)
{
    struct Case
    {
        const char* name;
        Bytes cdb;
        uint32_t dataOut;
        opStatus status;
        uint8_t asc;
        Bytes specific;
    };
    // Sense codes: 24h is an invalid field in the CDB, with the byte and bit at fault; 21h is an
    // LBA out of range. In the wrapping case, FFFFFFFFFFFFFFFFh + 2 comes to 1 in 64 bits, so an
    // end computed without an overflow check would look valid. The range past the end starts on
    // the last block, 3FFFFh, and its second block would be 40000h.
    const Case cases[] = {
        {"UNMAP on a drive without TRIM", {0x41, 0x08, 0, 0, 0, 0, 0, 0, 1, 0}, 512, STATUS_NOT_SUPPORTED, 0x24,
         field(1, 3)},
        {"ANCHOR without UNMAP", {0x41, 0x10, 0, 0, 0, 0, 0, 0, 1, 0}, 512, STATUS_NOT_SUPPORTED, 0x24, field(1, 4)},
        {"WRPROTECT", {0x41, 0x20, 0, 0, 0, 0, 0, 0, 1, 0}, 512, STATUS_NOT_SUPPORTED, 0x24, field(1, 7)},
        {"group number bits 5:0", {0x93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x01, 0}, 512, STATUS_NOT_SUPPORTED,
         0x24, field(14, 5)},
        // A pattern shorter than a block is refused, never looped on.
        {"a data-out buffer shorter than a block", {0x41, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 4, STATUS_BAD_PARAMETER, 0x24,
         no_Specific()},
        {"count 0 at an LBA past the end", {0x93, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}, 512,
         STATUS_BAD_PARAMETER, 0x21, no_Specific()},
        {"a range that wraps", {0x93, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0}, 512,
         STATUS_BAD_PARAMETER, 0x21, no_Specific()},
        {"a range past the end", {0x41, 0, 0, 0x03, 0xFF, 0xFF, 0, 0, 2, 0}, 512, STATUS_BAD_PARAMETER, 0x21,
         no_Specific()},
    };
    // One drive without TRIM serves all the cases. The log is not cleared between them, so a
    // command sent by one case would also fail the cases after it.
    open_Sata();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 0, pattern(c.dataOut, 3));
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
        EXPECT_TRUE(ata_Sent().empty());
    }
    // The first write succeeds and the next reports error bit 10h, ID not found, which must come
    // back as sense 05h/21h. The 256 blocks need two writes of 128, so the fault hits the second.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x10).on_Ata(0x35).after(1));
    const Reply failed = run({0x41, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 0, pattern(512, 3));
    EXPECT_NE(failed.status, STATUS_SUCCESS);
    expect_Sense(failed, 0x05, 0x21, 0x00, no_Specific());
    EXPECT_EQ(ata_Sent().size(), 2U) << "the fill stops at the failing write";
}

TEST_F(SatWriteSame, UnmapTrimsExactlyTheListedRanges)
{
    open_Trim();
    write_Blocks(0, 10, 1);
    write_Blocks(100, 10, 1);
    // The middle range has no blocks. It must neither trim block 0 nor end the list early, since
    // the range after it still has to be trimmed.
    const Bytes list = unmap_List({{2, 3}, {0, 0}, {105, 2}});
    const Reply reply = run(unmap_Cdb(list.size()), 0, list);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, no_Specific());
    // DATA SET MANAGEMENT with the TRIM feature. The count is in 512-byte blocks of entries, not
    // in blocks trimmed, so both ranges travel in one command.
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x06, 0x01, 1, 0, 0x00}}));
    std::vector<uint64_t> kept;
    for (const auto& [lba, block] : drive->medium)
    {
        kept.push_back(lba);
    }
    // Missing are 2 to 4 and 105 to 106. The comparison relies on the medium being walked in
    // ascending LBA order.
    EXPECT_EQ(kept, (std::vector<uint64_t>{0, 1, 5, 6, 7, 8, 9, 100, 101, 102, 103, 104, 107, 108, 109}));

    // 70000 blocks go as two entries: 65535 blocks, then 4465 blocks.
    write_Blocks(0x10000, 1, 1);
    // Offset 65535 is the first block of the second entry, so it would survive if the split
    // skipped a block or the second entry were lost.
    write_Blocks(0x10000 + 65535, 1, 1);
    // Two blocks across the end of the range: offset 69999 is the last one to go, offset 70000 the
    // first to stay.
    write_Blocks(0x10000 + 69999, 2, 1);
    const Bytes big = unmap_List({{0x10000, 70000}});
    EXPECT_EQ(run(unmap_Cdb(big.size()), 0, big).status, STATUS_SUCCESS);
    EXPECT_EQ(drive->medium.count(0x10000), 0U);
    EXPECT_EQ(drive->medium.count(0x10000 + 65535), 0U);
    EXPECT_EQ(drive->medium.count(0x10000 + 69999), 0U);
    EXPECT_EQ(drive->medium.count(0x10000 + 70000), 1U);
}

TEST_F(SatWriteSame, UnmapRefusesListsOffTheDriveOrPastTheBuffer)
{
    open_Trim();
    write_Blocks(MAX_LBA - 1, 2, 1);
    // Starts at MAX_LBA - 1 with two blocks and so ends exactly on the last LBA, the largest range
    // accepted from there.
    const Bytes toTheEnd = unmap_List({{MAX_LBA - 1, 2}});
    EXPECT_EQ(run(unmap_Cdb(toTheEnd.size()), 0, toTheEnd).status, STATUS_SUCCESS);
    EXPECT_TRUE(drive->medium.empty());
    clear_Log();

    struct Case
    {
        const char* name;
        Bytes cdb;
        Bytes list;
        opStatus status;
        uint8_t asc;
        Bytes specific;
    };
    // The first range is valid and the second runs one block over. Nothing may be sent even for
    // the first, as the loop below expects an empty log.
    const Bytes pastEnd = unmap_List({{0, 1}, {MAX_LBA - 1, 3}});
    const Bytes lbaPast = unmap_List({{MAX_LBA + 1, 1}});
    const Bytes two = unmap_List({{0, 1}, {5, 1}});
    // A field() with false points into the parameter list, the others into the CDB. Byte 32 is the
    // count of the second descriptor: 8 for the header, 16 for the first descriptor, 8 for the
    // second one's LBA. Byte 8 is the first descriptor's LBA. In the case of the short buffer the
    // CDB names 40 bytes and the buffer has 32.
    const Case cases[] = {
        {"one block past the end", unmap_Cdb(pastEnd.size()), pastEnd, STATUS_FAILURE, 0x21, field(32, 7, false)},
        {"an LBA past the end", unmap_Cdb(lbaPast.size()), lbaPast, STATUS_FAILURE, 0x21, field(8, 7, false)},
        {"a list length of 4", unmap_Cdb(4), two, STATUS_SUCCESS, 0x1A, field(7, 7)},
        // The list length names more bytes than the caller's buffer holds.
        {"a list longer than the buffer", unmap_Cdb(two.size()), Bytes(two.begin(), two.end() - 8),
         STATUS_BAD_PARAMETER, 0x1A, field(7, 7)},
        {"ANCHOR", {0x42, 0x01, 0, 0, 0, 0, 0, 0, 24, 0}, two, STATUS_NOT_SUPPORTED, 0x24, field(1, 0)},
        {"group number", {0x42, 0, 0, 0, 0, 0, 0x01, 0, 24, 0}, two, STATUS_NOT_SUPPORTED, 0x24, field(6, 5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 0, c.list);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
        EXPECT_TRUE(ata_Sent().empty());
    }

    // The drive aborts the TRIM itself, after the list has passed the checks; this has to surface
    // as sense key 0Bh, aborted command.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x06));
    const Reply failed = run(unmap_Cdb(two.size()), 0, two);
    EXPECT_EQ(failed.status, STATUS_FAILURE);
    expect_Sense(failed, 0x0B, 0x00, 0x00, no_Specific());
}

// With one 512-byte TRIM block: an entry holds at most 65535 blocks, a
// descriptor at most 64 x 65535 of them, and descriptors past index 64
// are refused.
TEST_F(SatWriteSame, UnmapEntriesAtTheirLimits)
{
    // Descriptors of equal count, 10000h blocks apart so that small ranges never touch. Index 65
    // lies at 410000h, far past the usual MAX_LBA, which is why the cases below need a larger
    // drive.
    const auto list_Of = [](size_t descriptors, uint32_t count) {
        Bytes list(8 + 16 * descriptors, 0);
        put_Be(list, 0, list.size() - 2, 2);
        put_Be(list, 2, 16 * descriptors, 2);
        for (size_t index = 0; index < descriptors; ++index)
        {
            put_Be(list, 8 + 16 * index, index * 0x10000, 8);
            put_Be(list, 16 + 16 * index, count, 4);
        }
        return list;
    };
    // The DATA SET MANAGEMENT commands sent.
    const auto entries_Sent = [this]() {
        // Counts commands, not the TRIM entries they carry. Testing the protocol too keeps out
        // records of another protocol with the same opcode value.
        return static_cast<size_t>(std::count_if(drive->log.begin(), drive->log.end(), [](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Ata && r.opcode == 0x06;
        }));
    };
    struct Case
    {
        const char* name;
        Bytes list;
        opStatus status;
        uint8_t asc;
        size_t commands;
    };
    // An entry takes 8 bytes, so 64 fill a 512-byte block. 65 descriptors therefore make one full
    // command and a second with a single entry. 64 x 65535 blocks use all 64 entries of one
    // command; one block more is refused before anything is sent.
    const Case cases[] = {
        {"a descriptor of 64 x 65535 blocks", list_Of(1, 64 * 65535), STATUS_SUCCESS, 0, 1},
        {"a descriptor of 64 x 65535 + 1 blocks", list_Of(1, 64 * 65535 + 1), STATUS_FAILURE, 0x26, 0},
        {"65 descriptors (index 64)", list_Of(65, 1), STATUS_SUCCESS, 0, 2},
        // The full buffer of the first 64 went before descriptor 65 was refused.
        {"66 descriptors (index 65)", list_Of(66, 1), STATUS_FAILURE, 0x26, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reopened for each case because the command counts are compared from an empty log. The
        // capacity is set before complete_Images rebuilds the emptied identify data, and word 169
        // goes in last, since emptying would drop it.
        open_Sata([](sim::SimDriveSpec& spec) {
            spec.maxLba = 0x7FFFFF;
            spec.identify = {};
            sim::complete_Images(spec);
            set_Word(spec, 169, 0x0001);
        });
        const Reply reply = run(unmap_Cdb(c.list.size()), 0, c.list);
        EXPECT_EQ(reply.status, c.status);
        // An asc of 0 in the table stands for success without sense data.
        expect_Sense(reply, c.asc == 0 ? 0x00 : 0x05, c.asc, 0x00, no_Specific());
        EXPECT_EQ(entries_Sent(), c.commands);
    }

    // 65535 blocks are one entry; the block after them stays.
    open_Trim();
    // Offset 65534 is the last block of the range and offset 65535 the first one after it.
    write_Blocks(0x10000 + 65534, 2, 1);
    const Bytes exact = unmap_List({{0x10000, 65535}});
    ASSERT_EQ(run(unmap_Cdb(exact.size()), 0, exact).status, STATUS_SUCCESS);
    EXPECT_EQ(drive->medium.count(0x10000 + 65534), 0U);
    EXPECT_EQ(drive->medium.count(0x10000 + 65535), 1U);
}

// Lengths at their edges: an UNMAP parameter list length of 7 is an error and
// 8 is a header alone; the caller's buffer must hold the 8-byte header (4
// for REASSIGN BLOCKS); WRITE SAME of "the rest" starts on the drive.
TEST_F(SatWriteSame, ListAndRangeLengthsAtTheirEdges)
{
    open_Trim();
    write_Blocks(MAX_LBA, 1, 1);
    const Bytes one = unmap_List({{5, 1}});
    struct Case
    {
        const char* name;
        Bytes cdb;
        Bytes data;
        opStatus status;
        uint8_t asc;
        Bytes specific;
    };
    // In the second case the CDB names 24 bytes while the buffer ends one byte short of the
    // header, so the header must not be read. The WRITE SAME case starts at 40000h, where the rest
    // of the medium would be less than nothing.
    const Case cases[] = {
        {"UNMAP list length 7", unmap_Cdb(7), one, STATUS_SUCCESS, 0x1A, field(7, 7)},
        {"UNMAP header of 7 bytes in the buffer", unmap_Cdb(24), Bytes(one.begin(), one.begin() + 7),
         STATUS_BAD_PARAMETER, 0x1A, field(7, 7)},
        {"REASSIGN BLOCKS header of 3 bytes", {0x07, 0, 0, 0, 0, 0}, {0, 0, 0}, STATUS_BAD_PARAMETER, 0x1A,
         field(7, 7)},
        {"WRITE SAME of the rest from past the last LBA", {0x41, 0, 0, 0x04, 0x00, 0x00, 0, 0, 0, 0}, Bytes(512, 0),
         STATUS_BAD_PARAMETER, 0x21, no_Specific()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clear_Log();
        const Reply reply = run(c.cdb, 0, c.data);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, c.asc == 0 ? 0x00 : 0x05, c.asc, 0x00, c.specific);
        EXPECT_TRUE(ata_Sent().empty());
    }
    // A list length of 8 reads no descriptor: block 5 stays.
    write_Blocks(5, 1, 1);
    // The header is copied from a list with one descriptor, so its own length fields still promise
    // 16 bytes more. The CDB's list length of 8 has to win.
    const Reply header = run(unmap_Cdb(8), 0, Bytes(one.begin(), one.begin() + 8));
    EXPECT_EQ(header.status, STATUS_SUCCESS);
    expect_Sense(header, 0, 0, 0, no_Specific());
    EXPECT_EQ(drive->medium.count(5), 1U);
    // REASSIGN BLOCKS with a header of four bytes and no LBA: nothing to do.
    EXPECT_EQ(run({0x07, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0}).status, STATUS_SUCCESS);
    // WRITE SAME of the rest from the last LBA: one block.
    clear_Log();
    EXPECT_EQ(run({0x41, 0, 0, 0x03, 0xFF, 0xFF, 0, 0, 0, 0}, 0, pattern(512, 4)).status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x35, 0, 1, MAX_LBA, LBA_DEVICE}}));
}

TEST_F(SatWriteSame, UnmapWithoutTrimIsAnUnknownCommand)
{
    open_Sata();
    // The list itself is well formed, so the refusal can come only from the missing TRIM support.
    // The sense points at byte 0, the opcode, unlike WRITE SAME with its UNMAP bit, which is
    // refused for that bit.
    const Reply reply = run(unmap_Cdb(24), 0, unmap_List({{0, 1}}));
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    expect_Sense(reply, 0x05, 0x20, 0x00, field(0, 7));
}

TEST_F(SatWriteSame, ReassignBlocksRewritesOnlyTheUnreadableBlocks)
{
    open_Sata();
    write_Blocks(0x20, 2, 9);
    // Marks the block as failing to read while its data stays in the medium. The neighbour at 21h
    // is readable and serves as the control.
    drive->uncorrectableBlocks.insert(0x20);
    const Bytes keptBlock = drive->medium[0x21];
    // Short list: header, then 4-byte LBAs; the list length names three but
    // the buffer holds two.
    const Bytes list{0, 0, 0, 12, 0, 0, 0, 0x20, 0, 0, 0, 0x21};
    const Reply reply = run({0x07, 0, 0, 0, 0, 0}, 0, list);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, no_Specific());
    // The unreadable block takes three commands: a verify that fails, a write of zeros, and a
    // verify that the rewrite helped. Block 21h passes its first verify and is not written, so its
    // data survives.
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x42, 0, 1, 0x20, LBA_DEVICE},
                                                {0x35, 0, 1, 0x20, LBA_DEVICE},
                                                {0x42, 0, 1, 0x20, LBA_DEVICE},
                                                {0x42, 0, 1, 0x21, LBA_DEVICE}}));
    EXPECT_EQ(drive->medium[0x20], Bytes(512, 0));
    EXPECT_EQ(drive->medium[0x21], keptBlock);
    EXPECT_TRUE(drive->uncorrectableBlocks.empty());

    clear_Log();
    // Bit 1 of CDB byte 1 selects 8-byte LBAs, so a length of 16 holds two: 3FFFFh and 40000h.
    const Bytes longList{0, 0, 0, 16, 0, 0, 0, 0, 0, 0x03, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x04, 0, 0};
    const Reply past = run({0x07, 0x02, 0, 0, 0, 0}, 0, longList);
    EXPECT_EQ(past.status, STATUS_FAILURE);
    expect_Sense(past, 0x05, 0x21, 0x00, no_Specific());
    // The list is worked through in order: the last block is verified before the address after it
    // is refused, and no command goes out for that address.
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x42, 0, 1, MAX_LBA, LBA_DEVICE}}));

    clear_Log();
    drive->uncorrectableBlocks.insert(0x30);
    // Makes the repairing write fail. The sense expected is the medium error of the unreadable
    // block (03h/11h/04h), not the abort of the write.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x35));
    const Reply unrepaired = run({0x07, 0, 0, 0, 0, 0}, 0, Bytes{0, 0, 0, 4, 0, 0, 0, 0x30});
    EXPECT_EQ(unrepaired.status, STATUS_FAILURE);
    expect_Sense(unrepaired, 0x03, 0x11, 0x04, no_Specific());
}
} // namespace
