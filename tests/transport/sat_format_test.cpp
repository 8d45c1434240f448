// FORMAT UNIT and the SCT WRITE SAME time limits through the translator to
// a simulated SATA drive of 1000 blocks.
#include "sat_test_bench.h"

#include "byte_order.h"

#include <functional>
#include <utility>

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::no_Specific;
using sat_test::Reply;

constexpr uint64_t SECOND = 1000000000ULL;
constexpr uint64_t BLOCKS = 1000;
const Bytes FORMAT_WITH_DATA{0x04, 0x10, 0, 0, 0, 0};
const Bytes FORMAT_LONG_LIST{0x04, 0x30, 0, 0, 0, 0};   // with LONGLIST

class SatFormat : public sat_test::SatBench
{
protected:
    // 1000 blocks (or as many as given); with SCT WRITE SAME when asked.
    tDevice& open_Small(bool sct = false, uint16_t blocks = BLOCKS)
    {
        return open_Sata([sct, blocks](sim::SimDriveSpec& spec) {
            spec.maxLba = blocks - 1;
            set_Word(spec, 60, blocks);
            set_Word(spec, 61, 0);
            set_Word(spec, 100, blocks);
            for (unsigned index = 101; index <= 103; ++index)
            {
                set_Word(spec, index, 0);
            }
            if (sct)
            {
                set_Word(spec, 206, 0x003D);
            }
        });
    }

    // A short header with these flags and, when given, a pattern descriptor.
    static Bytes header(uint8_t flags, const Bytes& pattern = {}, bool withPattern = false)
    {
        Bytes list{0x00, flags, 0x00, 0x00};
        if (withPattern)
        {
            for (const uint8_t byte : {uint8_t{0x00}, uint8_t{0x01}, static_cast<uint8_t>(pattern.size() >> 8),
                                       static_cast<uint8_t>(pattern.size())})
            {
                list.push_back(byte);
            }
            for (const uint8_t byte : pattern)
            {
                list.push_back(byte);
            }
        }
        return list;
    }
};

TEST_F(SatFormat, CertificationVerifiesTheWholeMediumChunkByChunk)
{
    open_Small();
    const Reply reply = run(FORMAT_WITH_DATA, 0, header(0x80));
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, no_Specific());
    const std::vector<AtaSent> sent = ata_Sent();
    ASSERT_EQ(sent.size(), 8U);   // 7 chunks of 127 blocks and one of 111
    for (size_t index = 0; index < sent.size(); ++index)
    {
        EXPECT_EQ(sent[index].command, 0x42);
        EXPECT_EQ(sent[index].lba, index * 127);
        EXPECT_EQ(sent[index].count, index < 7 ? 127 : 111);
    }
    EXPECT_TRUE(drive->writes.empty());

    // The last chunk ends on the last LBA, even when it holds one block.
    for (const auto& [blocks, lastCount] : {std::pair<uint16_t, uint16_t>{255, 1}, {254, 127}})
    {
        SCOPED_TRACE(blocks);
        open_Small(false, blocks);
        ASSERT_EQ(run(FORMAT_WITH_DATA, 0, header(0x80)).status, STATUS_SUCCESS);
        const std::vector<AtaSent> chunks = ata_Sent();
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks.back().lba + chunks.back().count, blocks);
        EXPECT_EQ(chunks.back().count, lastCount);
    }

    // FMTDATA clear: nothing to do.
    clear_Log();
    EXPECT_EQ(run({0x04, 0, 0, 0, 0, 0}).status, STATUS_SUCCESS);
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatFormat, AnUnreadableChunkIsRewrittenABoundedNumberOfTimes)
{
    open_Small();
    drive->unreadableLbas.insert(300);
    const Reply repaired = run(FORMAT_WITH_DATA, 0, header(0x80));
    EXPECT_EQ(repaired.status, STATUS_SUCCESS);
    ASSERT_EQ(drive->writes.size(), 1U);
    EXPECT_EQ(drive->writes[0].lba, 254U);
    EXPECT_EQ(drive->writes[0].blocks, 127U);

    // Verification keeps failing from the third chunk on: three rewrites, then MEDIUM ERROR.
    open_Small();
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x40).on_Ata(0x42).after(2));
    const Reply failing = run(FORMAT_WITH_DATA, 0, header(0x80));
    EXPECT_EQ(failing.status, STATUS_NOT_SUPPORTED);
    expect_Sense(failing, 0x03, 0x14, 0x01, no_Specific());
    EXPECT_EQ(drive->writes.size(), 3U);
    EXPECT_EQ(ata_Sent().size(), 2U + 4U + 3U);

    // A device fault on the rewrite ends the certification at once.
    open_Small();
    drive->unreadableLbas.insert(300);
    drive->add_Fault(sim::ata_Error_Fault(0x71, 0x04).on(sim::Protocol::Ata).after(3));
    const Reply fault = run(FORMAT_WITH_DATA, 0, header(0x80));
    EXPECT_EQ(fault.status, STATUS_NOT_SUPPORTED);
    expect_Sense(fault, 0x03, 0x14, 0x01, no_Specific());
    EXPECT_EQ(ata_Sent().size(), 4U);
}

TEST_F(SatFormat, ThePatternIsWrittenBeforeTheFormatEnds)
{
    // A 4-byte pattern on an SCT drive: one background SCT WRITE SAME, waited for.
    const Bytes fourBytes{0x11, 0x22, 0x33, 0x44};
    open_Small(true);
    drive->sctWriteSameRunsFor = 3;
    host.sleeps.clear();
    const Reply reply = run(FORMAT_WITH_DATA, 0, header(0xA8, fourBytes, true));
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, no_Specific());
    ASSERT_EQ(drive->sctWriteSames.size(), 1U);
    EXPECT_EQ(drive->sctWriteSames[0].function, 0x0001);
    EXPECT_EQ(drive->sctWriteSames[0].lba, 0U);
    EXPECT_EQ(drive->sctWriteSames[0].count, BLOCKS);
    EXPECT_EQ(drive->sctWriteSames[0].pattern, 0x11223344U);
    EXPECT_EQ(host.sleeps, (std::vector<uint64_t>{SECOND, SECOND, SECOND}));

    // The write ends with an error: the format failed.
    open_Small(true);
    drive->sctWriteSameRunsFor = 1;
    drive->sctWriteSameResult = 0x0001;
    const Reply failed = run(FORMAT_WITH_DATA, 0, header(0xA8, fourBytes, true));
    EXPECT_EQ(failed.status, STATUS_FAILURE);
    expect_Sense(failed, 0x03, 0x03, 0x00, no_Specific());

    // A status sector in no defined layout (before 0002h, past 0003h, all
    // ones) says nothing of the write, even where its bytes read "completed":
    // the format is not reported done.
    for (const uint16_t version : {0x0000, 0x0001, 0x0004, 0xFFFF})
    {
        SCOPED_TRACE(version);
        open_Small(true);
        drive->sctWriteSameRunsFor = 1;
        drive->sctStatusVersion = version;
        const Reply unknown = run(FORMAT_WITH_DATA, 0, header(0xA8, fourBytes, true));
        EXPECT_EQ(unknown.status, STATUS_FAILURE);
        expect_Sense(unknown, 0x03, 0x03, 0x00, no_Specific());
    }
    // Version 0002h: the same completed write as 0003h.
    open_Small(true);
    drive->sctWriteSameRunsFor = 1;
    drive->sctStatusVersion = 0x0002;
    EXPECT_EQ(run(FORMAT_WITH_DATA, 0, header(0xA8, fourBytes, true)).status, STATUS_SUCCESS);

    // The write does not end: reported as a format still in progress.
    open_Small(true);
    drive->sctWriteSameRunsFor = 1000000;
    const Reply running = run(FORMAT_WITH_DATA, 0, header(0xA8, fourBytes, true));
    EXPECT_EQ(running.status, STATUS_IN_PROGRESS);
    expect_Sense(running, 0x02, 0x04, 0x04, no_Specific());
    EXPECT_GE(host.sleptNs, 600 * SECOND);
    EXPECT_LT(host.sleptNs, 700 * SECOND);

    // Without SCT: repeated writes of blocks that start with the pattern.
    const Bytes eightBytes{1, 2, 3, 4, 5, 6, 7, 8};
    open_Small();
    const Reply written = run(FORMAT_WITH_DATA, 0, header(0xA8, eightBytes, true));
    EXPECT_EQ(written.status, STATUS_SUCCESS);
    ASSERT_EQ(drive->writes.size(), 8U);
    EXPECT_EQ(drive->writes.back().lba, 889U);
    EXPECT_EQ(drive->writes.back().blocks, 111U);
    Bytes block(512, 0);
    std::copy(eightBytes.begin(), eightBytes.end(), block.begin());
    EXPECT_EQ(drive->medium[999], block);
}

// The pattern and the certification run over the whole medium: on a drive
// whose record holds no capacity neither starts (no SCT WRITE SAME of "LBAs
// 0 to last LBA + 1", no verify), refused as out of range.
TEST_F(SatFormat, NothingIsWrittenOrVerifiedOnACapacityNotKnown)
{
    const Bytes fourBytes{0x11, 0x22, 0x33, 0x44};
    struct Case
    {
        const char* name;
        Bytes list;
    };
    const Case cases[] = {
        {"a pattern, then a certification", header(0x88, fourBytes, true)},
        {"a pattern alone", header(0xA8, fourBytes, true)},
        {"a certification alone", header(0x80)},
    };
    for (const bool marked : {true, false})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(marked ? "marked unknown, " : "last LBA 0 on the record, ") + c.name);
            open_Small(true);
            if (marked)
            {
                device->drive_info.deviceMaxLBAUnknown = true;
            }
            else
            {
                device->drive_info.deviceMaxLBA = 0;
            }
            const Reply reply = run(FORMAT_WITH_DATA, 0, c.list);
            EXPECT_EQ(reply.status, STATUS_BAD_PARAMETER);
            expect_Sense(reply, 0x05, 0x21, 0x00, no_Specific());
            EXPECT_TRUE(ata_Sent().empty());
            EXPECT_TRUE(drive->sctWriteSames.empty());
        }
    }
}

TEST_F(SatFormat, HeaderAndCdbRefusals)
{
    struct Case
    {
        const char* name;
        Bytes cdb;
        Bytes list;
        opStatus status;
        uint8_t asc;
        Bytes specific;
    };
    const Case cases[] = {
        {"FMTPINFO", {0x04, 0x50, 0, 0, 0, 0}, header(0x80), STATUS_NOT_SUPPORTED, 0x24, field(1, 6)},
        {"CMPLST", {0x04, 0x18, 0, 0, 0, 0}, header(0x80), STATUS_NOT_SUPPORTED, 0x24, field(1, 3)},
        {"IMMED", FORMAT_WITH_DATA, header(0x82), STATUS_NOT_SUPPORTED, 0x26, field(1, 1, false)},
        {"defect list format 101b", {0x04, 0x15, 0, 0, 0, 0}, header(0x80), STATUS_NOT_SUPPORTED, 0x26,
         field(4, 7, false)},
        {"a pattern longer than a block", FORMAT_WITH_DATA, header(0xA8, Bytes(600, 0x5A), true),
         STATUS_NOT_SUPPORTED, 0x26, field(6, 7, false)},
        {"IP without FOV", FORMAT_WITH_DATA, header(0x08, {1, 2, 3, 4}, true), STATUS_NOT_SUPPORTED, 0x26,
         field(1, 3, false)},
        // The header and the pattern are read only from the caller's buffer.
        {"no header", FORMAT_WITH_DATA, {0x00, 0x80}, STATUS_BAD_PARAMETER, 0x1A, no_Specific()},
        {"pattern past the buffer", FORMAT_WITH_DATA, {0x00, 0xA8, 0, 0, 0x00, 0x01, 0x00, 0x10, 1, 2},
         STATUS_BAD_PARAMETER, 0x1A, no_Specific()},
        {"a header of three bytes", FORMAT_WITH_DATA, {0x00, 0x80, 0x00}, STATUS_BAD_PARAMETER, 0x1A, no_Specific()},
        {"a pattern descriptor of three bytes", FORMAT_WITH_DATA, {0x00, 0xA8, 0, 0, 0x00, 0x01, 0x00},
         STATUS_BAD_PARAMETER, 0x1A, no_Specific()},
        {"a pattern one byte short", FORMAT_WITH_DATA, {0x00, 0xA8, 0, 0, 0x00, 0x01, 0x00, 0x04, 1, 2, 3},
         STATUS_BAD_PARAMETER, 0x1A, no_Specific()},
        // The same with LONGLIST: the header is eight bytes, the descriptor after it.
        {"a long header of seven bytes", FORMAT_LONG_LIST, {0x00, 0x80, 0, 0, 0, 0, 0}, STATUS_BAD_PARAMETER, 0x1A,
         no_Specific()},
        {"a pattern descriptor of three bytes after a long header", FORMAT_LONG_LIST,
         {0x00, 0xA8, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00}, STATUS_BAD_PARAMETER, 0x1A, no_Specific()},
        {"a pattern one byte short after a long header", FORMAT_LONG_LIST,
         {0x00, 0xA8, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x04, 1, 2, 3}, STATUS_BAD_PARAMETER, 0x1A, no_Specific()},
    };
    open_Small();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 0, c.list);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
    }
    EXPECT_TRUE(ata_Sent().empty());
    // A pattern descriptor of exactly four bytes names an empty pattern:
    // zeros; a long header of exactly eight bytes is whole.
    for (const auto& [cdb, list] : {std::pair<Bytes, Bytes>{FORMAT_WITH_DATA, {0x00, 0xA8, 0, 0, 0x00, 0x01, 0x00, 0x00}},
                                    {FORMAT_LONG_LIST, {0x00, 0xA8, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x00}},
                                    {FORMAT_LONG_LIST, {0x00, 0x80, 0, 0, 0, 0, 0, 0}}})
    {
        SCOPED_TRACE(list.size());
        open_Small();
        const Reply whole = run(cdb, 0, list);
        EXPECT_EQ(whole.status, STATUS_SUCCESS);
        EXPECT_FALSE(ata_Sent().empty());
    }
}

// FORMAT UNIT with FMTDATA, and LONGLIST for the 8-byte header.
Bytes format_Cdb(bool longHeader)
{
    return {0x04, static_cast<uint8_t>(longHeader ? 0x30 : 0x10), 0, 0, 0, 0};
}

// A short (4-byte) or long (8-byte) header with these flags, then an
// initialization pattern descriptor: IP MODIFIER and SI, the pattern type,
// the pattern length and the pattern.
Bytes pattern_List(bool longHeader, uint8_t flags, uint8_t modifier, uint8_t type, const Bytes& pattern)
{
    Bytes list{0x00, flags, 0x00, 0x00};
    if (longHeader)
    {
        list.insert(list.end(), {0x00, 0x00, 0x00, 0x00});
    }
    list.insert(list.end(), {modifier, type, static_cast<uint8_t>(pattern.size() >> 8),
                             static_cast<uint8_t>(pattern.size())});
    list.insert(list.end(), pattern.begin(), pattern.end());
    return list;
}

// The blocks the repeated writes covered, in order, each write after the
// last: the whole medium of 1000 blocks once.
void expect_Whole_Medium_Written(const std::vector<sim::SimDrive::BlockWrite>& writes)
{
    uint64_t next = 0;
    for (const sim::SimDrive::BlockWrite& write : writes)
    {
        EXPECT_EQ(write.lba, next);
        next = write.lba + write.blocks;
    }
    EXPECT_EQ(next, BLOCKS);
}

// Pattern type 00h (the default pattern, with no pattern given: zeros) and
// 01h (the given pattern at the start of every block) are written over the
// whole medium, behind a short and a long header alike.
TEST_F(SatFormat, PatternTypesZeroAndOneAreWritten)
{
    const Bytes eightBytes{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
    Bytes patterned(512, 0);
    std::copy(eightBytes.begin(), eightBytes.end(), patterned.begin());
    for (const bool longHeader : {false, true})
    {
        SCOPED_TRACE(longHeader ? "long header" : "short header");
        // Type 00h, no pattern: zeros, and the blocks held data before.
        open_Small();
        for (const uint64_t lba : {0U, 500U, 999U})
        {
            drive->medium[lba] = Bytes(512, 0x6D);
        }
        const Reply zeros = run(format_Cdb(longHeader), 0, pattern_List(longHeader, 0xA8, 0x00, 0x00, {}));
        EXPECT_EQ(zeros.status, STATUS_SUCCESS);
        expect_Sense(zeros, 0, 0, 0, no_Specific());
        expect_Whole_Medium_Written(drive->writes);
        for (const uint64_t lba : {0U, 500U, 999U})
        {
            EXPECT_EQ(drive->medium[lba], Bytes(512, 0)) << lba;
        }

        // Type 01h: the pattern in every block, zeros after it.
        open_Small();
        const Reply repeated = run(format_Cdb(longHeader), 0, pattern_List(longHeader, 0xA8, 0x00, 0x01, eightBytes));
        EXPECT_EQ(repeated.status, STATUS_SUCCESS);
        expect_Sense(repeated, 0, 0, 0, no_Specific());
        expect_Whole_Medium_Written(drive->writes);
        for (const uint64_t lba : {0U, 500U, 999U})
        {
            EXPECT_EQ(drive->medium[lba], patterned) << lba;
        }

        // Type 01h with a 4-byte pattern on an SCT drive: one SCT WRITE SAME.
        open_Small(true);
        const Reply sct = run(format_Cdb(longHeader), 0, pattern_List(longHeader, 0xA8, 0x00, 0x01, {9, 8, 7, 6}));
        EXPECT_EQ(sct.status, STATUS_SUCCESS);
        ASSERT_EQ(drive->sctWriteSames.size(), 1U);
        EXPECT_EQ(drive->sctWriteSames[0].pattern, 0x09080706U);
        EXPECT_EQ(drive->sctWriteSames[0].count, BLOCKS);
        EXPECT_EQ(drive->writes.size(), 1U);   // the SCT WRITE SAME's own, and no block writes
        expect_Whole_Medium_Written(drive->writes);
    }
}

// A pattern type past 01h (02h-7Fh reserved, 80h-FFh vendor specific) and
// the descriptor's IP MODIFIER and SI are refused as INVALID FIELD IN
// PARAMETER LIST at that byte of the parameter list (C/D clear): the
// descriptor starts after the 4-byte or the 8-byte header. Nothing reaches
// the drive: no SCT WRITE SAME, no write, no verify; also where the
// capacity is not known, since the list itself is at fault.
TEST_F(SatFormat, PatternTypesPastOneAreRefusedBeforeAnyWrite)
{
    struct Case
    {
        const char* name;
        uint8_t modifier;
        uint8_t type;
        uint8_t shortSpecific[3];   // SKSV, C/D 0, BPV, bit pointer; field pointer
        uint8_t longSpecific[3];
    };
    const Case cases[] = {
        {"type 02h", 0x00, 0x02, {0x8F, 0x00, 0x05}, {0x8F, 0x00, 0x09}},
        {"type 7Fh", 0x00, 0x7F, {0x8F, 0x00, 0x05}, {0x8F, 0x00, 0x09}},
        {"type 80h", 0x00, 0x80, {0x8F, 0x00, 0x05}, {0x8F, 0x00, 0x09}},
        {"type FFh", 0x00, 0xFF, {0x8F, 0x00, 0x05}, {0x8F, 0x00, 0x09}},
        {"IP MODIFIER 01b", 0x40, 0x01, {0x8F, 0x00, 0x04}, {0x8F, 0x00, 0x08}},
        {"SI", 0x20, 0x01, {0x8D, 0x00, 0x04}, {0x8D, 0x00, 0x08}},
    };
    const Bytes fourBytes{0x11, 0x22, 0x33, 0x44};
    for (const Case& c : cases)
    {
        for (const bool longHeader : {false, true})
        {
            // With and without the certification after the write.
            for (const uint8_t flags : {uint8_t{0xA8}, uint8_t{0x88}})
            {
                for (const bool capacityKnown : {true, false})
                {
                    SCOPED_TRACE(std::string(c.name) + (longHeader ? ", long header" : ", short header") +
                                 (flags == 0xA8 ? ", DCRT" : ", certified") +
                                 (capacityKnown ? "" : ", capacity not known"));
                    open_Small(true);
                    device->drive_info.deviceMaxLBAUnknown = !capacityKnown;
                    const Reply reply =
                        run(format_Cdb(longHeader), 0, pattern_List(longHeader, flags, c.modifier, c.type, fourBytes));
                    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
                    const uint8_t* specific = longHeader ? c.longSpecific : c.shortSpecific;
                    expect_Sense(reply, 0x05, 0x26, 0x00, Bytes(specific, specific + 3));
                    EXPECT_TRUE(ata_Sent().empty());
                    EXPECT_TRUE(drive->sctWriteSames.empty());
                    EXPECT_TRUE(drive->writes.empty());
                }
            }
        }
    }
}

TEST_F(SatFormat, ForegroundWriteSameMayTakeAsLongAsTheFillButNoLonger)
{
    open_Small(true);
    // WRITE SAME (16) with NDOB over the whole drive: SCT WRITE SAME 0101h.
    const Reply reply = run({0x93, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0xE8, 0, 0});
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    ASSERT_EQ(drive->sctWriteSames.size(), 1U);
    EXPECT_EQ(drive->sctWriteSames[0].function, 0x0101);
    EXPECT_EQ(drive->sctWriteSames[0].count, BLOCKS);
    // The SAT CDB of the SCT command carried the fill's limit (600 s for
    // 1000 blocks), and the device's own timeout is back afterwards.
    const auto sct = std::find_if(drive->log.rbegin(), drive->log.rend(), [](const sim::CommandRecord& record) {
        return record.protocol == sim::Protocol::Scsi;
    });
    ASSERT_NE(sct, drive->log.rend());
    EXPECT_EQ(sct->timeoutMs, 600U * 1000);
    EXPECT_EQ(device->drive_info.defaultTimeoutSeconds, 0U);
}
} // namespace
