// TEST UNIT READY, READ CAPACITY and REPORT LUNS through the translator to a
// simulated SATA drive.
#include "sat_test_bench.h"

#include "byte_order.h"
#include "device_geometry.h"

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::no_Specific;
using sat_test::Reply;

class SatState : public sat_test::SatBench
{
};

TEST_F(SatState, TestUnitReadyAsksForThePowerModeAndExplainsAFailure)
{
    struct Case
    {
        const char* name;
        std::vector<sim::FaultRule> faults;
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
        std::vector<uint8_t> commands;
    };
    const Case cases[] = {
        {"ready", {}, 0x00, 0x00, 0x00, {0xE5}},
        {"device fault", {sim::ata_Error_Fault(0x71, 0x04).on_Ata(0xE5)}, 0x04, 0x44, 0x00, {0xE5}},
        {"no sanitize status either",
         {sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xE5), sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB4)}, 0x02, 0x05,
         0x00, {0xE5, 0xB4}},
        // A drive that never sanitised has no sanitize failure to report.
        {"never sanitised", {sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xE5)}, 0x02, 0x08, 0x00, {0xE5, 0xB4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Sata();
        for (const sim::FaultRule& rule : c.faults)
        {
            drive->add_Fault(rule);
        }
        const Reply reply = run({0x00, 0, 0, 0, 0, 0});
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        expect_Sense(reply, c.key, c.asc, c.ascq, no_Specific());
        std::vector<uint8_t> commands;
        for (const AtaSent& sent : ata_Sent())
        {
            commands.push_back(sent.command);
        }
        EXPECT_EQ(commands, c.commands);
    }
    const Reply refused = run({0x00, 0, 0, 0x10, 0, 0});
    EXPECT_EQ(refused.status, STATUS_NOT_SUPPORTED);
    expect_Sense(refused, 0x05, 0x24, 0x00, field(3, 4));
}

TEST_F(SatState, ReadCapacityAnswersFromAFreshIdentify)
{
    // Word 209 gives the offset of LBA 0 inside its physical sector (2 here,
    // 4002h); the answer names the lowest aligned LBA, the first one that
    // starts a physical sector: 8 - 2 = 6 in sectors of 8 blocks, 0 where a
    // physical sector holds one block.
    struct Case
    {
        const char* name;
        std::vector<std::pair<unsigned, uint16_t>> words;
        uint64_t lastLba;
        uint32_t blockLength;
        uint8_t exponent;
        uint32_t lastLba10;
        uint16_t lowestAligned;
    };
    const Case cases[] = {
        {"words 100-103 past 28 bits",
         {{60, 0xFFFF}, {61, 0x0FFF}, {100, 0x5970}, {101, 0x1D1C}, {102, 0}, {103, 0}, {106, 0x4000}}, 0x1D1C596F,
         512, 0, 0x1D1C596F, 0},
        {"more than 2^32 sectors",
         {{60, 0xFFFF}, {61, 0x0FFF}, {100, 0x0001}, {101, 0x0000}, {102, 0x0002}, {103, 0}, {106, 0x6003}},
         0x200000000, 512, 3, 0xFFFFFFFF, 6},
        {"4096-byte logical blocks",
         {{60, 0xFFFF}, {61, 0x0FFF}, {100, 0x1000}, {101, 0}, {102, 0}, {103, 0}, {106, 0x5000}, {117, 0x0800},
          {118, 0}},
         0xFFF, 4096, 0, 0xFFF, 0},
        // Word 106 without bit 14 set and bit 15 clear says nothing of the sector sizes.
        {"word 106 without its signature",
         {{60, 0xFFFF}, {61, 0x0FFF}, {100, 0x1000}, {101, 0}, {102, 0}, {103, 0}, {106, 0x3003}, {117, 0x0800},
          {118, 0}},
         0xFFF, 512, 0, 0xFFF, 0},
        // Bits 3-0 of word 106 are the exponent only with bit 13 set (6003h above gives 3).
        {"word 106 bits 3-0 without bit 13",
         {{60, 0xFFFF}, {61, 0x0FFF}, {100, 0x1000}, {101, 0}, {102, 0}, {103, 0}, {106, 0x4003}}, 0xFFF, 512, 0,
         0xFFF, 0},
        // Words 64-70 valid (word 53 bit 1) and word 69 bit 3: words 230-233 hold the count.
        {"extended number of sectors",
         {{49, 0x0200}, {53, 0x0002}, {60, 0xFFFF}, {61, 0x0FFF}, {100, 0x1000}, {101, 0}, {102, 0}, {103, 0},
          {69, 0x0008}, {106, 0x4000}, {230, 0x0000}, {231, 0x0001}, {232, 0}, {233, 0}},
         0xFFFF, 512, 0, 0xFFFF, 0},
        // Only a 28-bit count past 0FFFFFFEh sends the reader to words 100-103.
        {"28-bit count one short of its maximum",
         {{60, 0xFFFE}, {61, 0x0FFF}, {100, 0x5970}, {101, 0x1D1C}, {102, 0}, {103, 0}, {106, 0x4000}}, 0x0FFFFFFD,
         512, 0, 0x0FFFFFFD, 0},
        {"word 69 without bit 3",
         {{49, 0x0200}, {53, 0x0002}, {60, 0xFFFF}, {61, 0x0FFF}, {100, 0x1000}, {101, 0}, {102, 0}, {103, 0},
          {69, 0x4020}, {106, 0x4000}, {230, 0x0000}, {231, 0x0001}, {232, 0}, {233, 0}},
         0xFFF, 512, 0, 0xFFF, 0},
        // A 48-bit drive whose words 60-61 hold 0: words 100-103 are its count.
        {"words 60-61 zero beside a 48-bit count",
         {{60, 0}, {61, 0}, {100, 0x5970}, {101, 0x1D1C}, {102, 0}, {103, 0}, {106, 0x4000}}, 0x1D1C596F, 512, 0,
         0x1D1C596F, 0},
        // Addressed by CHS alone (word 49 not valid, words 60-61 zero): the
        // count is cylinders x heads x sectors, 1000 x 16 x 63, and the last
        // LBA that count itself.
        {"a drive addressed by CHS alone",
         {{49, 0xFFFF}, {53, 0}, {60, 0}, {61, 0}, {1, 1000}, {3, 16}, {6, 63}, {106, 0x4000}}, 1008000, 512, 0,
         1008000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Sata([&](sim::SimDriveSpec& spec) {
            for (const auto& [index, value] : c.words)
            {
                set_Word(spec, index, value);
            }
            set_Word(spec, 209, 0x4002);
        });
        const Reply sixteen = run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
        ASSERT_EQ(sixteen.status, STATUS_SUCCESS);
        EXPECT_EQ(be64_At(sixteen.data, 0), c.lastLba);
        EXPECT_EQ(be32_At(sixteen.data, 8), c.blockLength);
        EXPECT_EQ(sixteen.data[13], c.exponent);
        EXPECT_EQ(be16_At(sixteen.data, 14) & 0x3FFF, c.lowestAligned);
        const Reply ten = run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
        ASSERT_EQ(ten.status, STATUS_SUCCESS);
        EXPECT_EQ(be32_At(ten.data, 0), c.lastLba10);
        EXPECT_EQ(be32_At(ten.data, 4), c.blockLength);
        EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0xEC, 0, 1, 0, 0x00}, {0xEC, 0, 1, 0, 0x00}}));
    }
    // 512-byte sectors on 4096-byte ones, LBA 0 at offset 1 (word 209 4001h):
    // sectors start at LBA 7.
    open_Sata([](sim::SimDriveSpec& spec) {
        set_Word(spec, 106, 0x6003);
        set_Word(spec, 209, 0x4001);
    });
    const Reply offsetOne = run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    ASSERT_EQ(offsetOne.status, STATUS_SUCCESS);
    EXPECT_EQ(offsetOne.data[13], 3);
    EXPECT_EQ(be16_At(offsetOne.data, 14) & 0x3FFF, 7);
    // The physical sector is the decided one, its exponent and its lowest
    // aligned LBA both or neither. The lowest aligned LBA takes 14 bits over
    // bytes 14-15: 512 blocks a sector, offset 1, gives 511 (01FFh); 2^14
    // blocks, offset 1, gives 3FFFh, the most the field holds; 2^15 blocks,
    // offset 1, would be 7FFFh, which it cannot hold. A physical sector
    // whose alignment the drive did not give (word 209 without bit 14 set
    // and bit 15 clear), or whose place the field cannot name, is answered
    // as exponent 0 and LBA 0: a host then never widens a write past the
    // blocks it names. Without a valid word 106, or without bit 13, a
    // physical sector holds one logical block.
    struct Offset
    {
        uint16_t word106;
        uint16_t word209;
        uint8_t exponent;
        uint16_t lowestAligned;
    };
    for (const Offset& o : {Offset{0x6009, 0x4001, 9, 0x01FF}, Offset{0x6003, 0x4000, 3, 0},
                            Offset{0x6003, 0x0001, 0, 0}, Offset{0x6003, 0x8001, 0, 0}, Offset{0x6003, 0x0000, 0, 0},
                            Offset{0x600E, 0x4001, 14, 0x3FFF}, Offset{0x600F, 0x4001, 0, 0},
                            Offset{0x600F, 0x4000, 15, 0}, Offset{0x0000, 0x4001, 0, 0}, Offset{0xFFFF, 0x4001, 0, 0},
                            Offset{0x4003, 0x4001, 0, 0}})
    {
        SCOPED_TRACE(testing::Message() << std::hex << "word 106 " << o.word106 << ", word 209 " << o.word209);
        open_Sata([&](sim::SimDriveSpec& spec) {
            set_Word(spec, 106, o.word106);
            set_Word(spec, 209, o.word209);
        });
        const Reply reply = run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(be64_At(reply.data, 0), 0x3FFFFU);
        EXPECT_EQ(be32_At(reply.data, 8), 512U);
        EXPECT_EQ(reply.data[13], o.exponent);
        EXPECT_EQ(be16_At(reply.data, 14) & 0x3FFF, o.lowestAligned);
    }
    // A physical sector past 32 bits of bytes is no size the decision knows:
    // 128 KiB logical sectors (words 117-118 = 10000h words) of 2^15 each are
    // 2^32 bytes, answered as exponent 0; 2^14 of them (2^31 bytes) are a
    // size, exponent 14.
    struct Long
    {
        uint16_t word106;
        uint8_t exponent;
    };
    for (const Long& l : {Long{0x700E, 14}, Long{0x700F, 0}})
    {
        SCOPED_TRACE(testing::Message() << std::hex << "word 106 " << l.word106);
        open_Sata([&](sim::SimDriveSpec& spec) {
            set_Word(spec, 106, l.word106);
            set_Word(spec, 117, 0x0000);
            set_Word(spec, 118, 0x0001);
            set_Word(spec, 209, 0x4000);
        });
        const Reply reply = run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(be64_At(reply.data, 0), 0x3FFFFU);
        EXPECT_EQ(be32_At(reply.data, 8), 0x20000U);
        EXPECT_EQ(reply.data[13], l.exponent);
        EXPECT_EQ(be16_At(reply.data, 14) & 0x3FFF, 0);
    }
    // LBPME (word 69 bit 14) and LBPRZ (word 69 bit 5) reach byte 14 bits 7
    // and 6 only when words 64-70 are valid (word 53 bit 1).
    struct Provisioning
    {
        uint16_t word53;
        uint16_t word69;
        uint8_t bits;
    };
    for (const Provisioning& p : {Provisioning{0x0002, 0x4020, 0xC0}, Provisioning{0x0002, 0x4000, 0x80},
                                  Provisioning{0x0002, 0x0020, 0x40}, Provisioning{0x0000, 0x4020, 0x00}})
    {
        SCOPED_TRACE(testing::Message() << std::hex << "word 53 " << p.word53 << ", word 69 " << p.word69);
        open_Sata([&](sim::SimDriveSpec& spec) {
            set_Word(spec, 49, 0x0200);
            set_Word(spec, 53, p.word53);
            set_Word(spec, 69, p.word69);
        });
        const Reply reply = run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(reply.data[14] & 0xC0, p.bits);
    }

    // IDENTIFY data that names no capacity, or no size of a sector, is not
    // answered as one: no count at all, the 28-bit ceiling beside 48-bit
    // words that are zero or all ones, a logical sector whose words 117-118
    // hold 0. Both forms are refused as out of range after the one IDENTIFY.
    const std::vector<std::pair<unsigned, uint16_t>> noCapacity[] = {
        {{60, 0}, {61, 0}, {100, 0}, {101, 0}, {102, 0}, {103, 0}},
        {{60, 0xFFFF}, {61, 0x0FFF}, {100, 0}, {101, 0}, {102, 0}, {103, 0}},
        {{60, 0xFFFF}, {61, 0x0FFF}, {100, 0xFFFF}, {101, 0xFFFF}, {102, 0xFFFF}, {103, 0xFFFF}},
        {{106, 0x5000}, {117, 0}, {118, 0}},
    };
    for (const auto& words : noCapacity)
    {
        SCOPED_TRACE(testing::Message() << "words 60-61 " << std::hex << words[0].second);
        open_Sata([&](sim::SimDriveSpec& spec) {
            for (const auto& [index, value] : words)
            {
                set_Word(spec, index, value);
            }
        });
        for (const Bytes& cdb : {Bytes{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0},
                                 Bytes{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}})
        {
            clear_Log();
            const Reply refused = run(cdb, cdb.size() == 16 ? 32 : 8);
            EXPECT_EQ(refused.status, STATUS_FAILURE);
            expect_Sense(refused, 0x05, 0x21, 0x00, no_Specific());
            EXPECT_EQ(refused.data, Bytes(cdb.size() == 16 ? 32 : 8, 0));
            EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0xEC, 0, 1, 0, 0x00}}));
        }
    }
    open_Sata();
    const Reply pmi = run({0x25, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}, 8);
    EXPECT_EQ(pmi.status, STATUS_NOT_SUPPORTED);
    expect_Sense(pmi, 0x05, 0x24, 0x00, field(8, 0));
    // READ CAPACITY (16): byte 1 bits 7:5, bytes 2-9 and byte 14 must be zero;
    // the allocation length (bytes 10-13) between them is not checked.
    struct Refused
    {
        size_t index;
        uint8_t value;
        uint8_t bit;
    };
    for (const Refused& r : {Refused{1, 0x30, 5}, Refused{2, 0x01, 0}, Refused{9, 0x01, 0}, Refused{14, 0x80, 7}})
    {
        SCOPED_TRACE(r.index);
        Bytes cdb = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0};
        cdb[r.index] = r.value;
        const Reply refused = run(cdb, 32);
        EXPECT_EQ(refused.status, STATUS_NOT_SUPPORTED);
        expect_Sense(refused, 0x05, 0x24, 0x00, field(static_cast<uint16_t>(r.index), r.bit));
    }
    EXPECT_EQ(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7).status, STATUS_MEMORY_FAILURE);

    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
    const Reply failed = run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    EXPECT_EQ(failed.status, STATUS_FAILURE);
    expect_Sense(failed, 0x0B, 0x00, 0x00, no_Specific());
}

// READ CAPACITY's IDENTIFY is the drive's answer read again: the record's
// decision takes it, and the capacity the answer names is the one the block
// commands are bounded by. The drive shrinks from 40000h to 20000h sectors
// (words 60-61) after the open.
TEST_F(SatState, ReadCapacityKeepsTheRecordsDecisionWithTheDrive)
{
    tDevice& dev = open_Sata();
    ASSERT_EQ(decided_Geometry(&dev).lastLBA, 0x3FFFFU);
    set_Word(drive->spec, 60, 0x0000);
    set_Word(drive->spec, 61, 0x0002);
    const Reply sixteen = run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    ASSERT_EQ(sixteen.status, STATUS_SUCCESS);
    EXPECT_EQ(be64_At(sixteen.data, 0), 0x1FFFFU);
    const tGeometryAnswer decided = decided_Geometry(&dev);
    EXPECT_TRUE(decided.lastLBAKnown);
    EXPECT_EQ(decided.lastLBA, 0x1FFFFU);
    // The last block still reads; the one past it is out of range, nothing sent.
    const Reply last = run({0x88, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0}, 512);
    EXPECT_EQ(last.status, STATUS_SUCCESS);
    clear_Log();
    const Reply past = run({0x88, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x00, 0, 0, 0, 1, 0, 0}, 512);
    EXPECT_EQ(past.status, STATUS_BAD_PARAMETER);
    expect_Sense(past, 0x05, 0x21, 0x00, no_Specific());
    EXPECT_TRUE(ata_Sent().empty());

    // A drive that no longer names its capacity is answered as none.
    set_Word(drive->spec, 60, 0x0000);
    set_Word(drive->spec, 61, 0x0000);
    set_Word(drive->spec, 100, 0x0000);
    set_Word(drive->spec, 101, 0x0000);
    const Reply none = run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    EXPECT_EQ(none.status, STATUS_FAILURE);
    expect_Sense(none, 0x05, 0x21, 0x00, no_Specific());
    EXPECT_FALSE(decided_Geometry(&dev).lastLBAKnown);
}

TEST_F(SatState, ReportLunsListsLunZeroAlone)
{
    struct Case
    {
        const char* name;
        uint8_t select;
        uint32_t allocation;
        opStatus status;
        Bytes data;
    };
    const Case cases[] = {
        {"all LUNs", 0x00, 16, STATUS_SUCCESS, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"header only", 0x00, 8, STATUS_SUCCESS, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"well-known LUNs", 0x01, 16, STATUS_SUCCESS, Bytes(16, 0)},
        {"administrative LUNs", 0x10, 16, STATUS_SUCCESS, Bytes(16, 0)},
    };
    open_Sata();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run({0xA0, 0, c.select, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(c.allocation), 0, 0}, 16);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.data, c.data);
    }
    const Reply unknown = run({0xA0, 0, 0x13, 0, 0, 0, 0, 0, 0, 16, 0, 0}, 16);
    EXPECT_EQ(unknown.status, STATUS_NOT_SUPPORTED);
    expect_Sense(unknown, 0x05, 0x25, 0x00, no_Specific());
    const Reply reserved = run({0xA0, 0, 0, 0, 0x02, 0, 0, 0, 0, 16, 0, 0}, 16);
    expect_Sense(reserved, 0x05, 0x24, 0x00, field(4, 1));
    EXPECT_TRUE(ata_Sent().empty());
}
} // namespace

namespace
{
class SatMedia : public sat_test::SatBench
{
};

TEST_F(SatMedia, MediaSerialNumberComesFromIdentifyWhenTheDriveHasOne)
{
    open_Sata([](sim::SimDriveSpec& spec) {
        set_Word(spec, 84, 0x6167);
        set_Word(spec, 87, 0x6167);
        set_Word(spec, 176, 0x4142);   // "AB"
        set_Word(spec, 205, 0x595A);   // "YZ"
    });
    const Reply reply = run({0xAB, 0x01, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0}, 64);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(be32_At(reply.data, 0), 60U);
    EXPECT_EQ(reply.data[4], 'A');
    EXPECT_EQ(reply.data[5], 'B');
    EXPECT_EQ(reply.data[62], 'Y');
    EXPECT_EQ(reply.data[63], 'Z');

    open_Sata();
    const Reply none = run({0xAB, 0x01, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0}, 64);
    EXPECT_EQ(none.status, STATUS_SUCCESS);
    EXPECT_EQ(none.data, Bytes(64, 0));
    expect_Sense(run({0xAB, 0x02, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0}, 64), 0x05, 0x24, 0x00, field(1, 4));
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatMedia, TimestampsGoToAndComeFromTheDrivesClock)
{
    Bytes statistics(2 * 512, 0);
    const uint64_t statistic = (1ULL << 63) | (1ULL << 62) | 0x0000123456789ABCULL;
    put_Le(statistics, 512 + 56, statistic, 8);
    tDevice& dev = open_Sata([&](sim::SimDriveSpec& spec) { spec.ataLogs[0x04] = statistics; });
    dev.drive_info.softSATFlags.dateAndTimeTimestampSupported = true;

    const Reply report = run({0xA3, 0x0F, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 12);
    EXPECT_EQ(report.status, STATUS_SUCCESS);
    EXPECT_EQ(report.data, Bytes({0x00, 0x0A, 0x02, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x00}));

    clear_Log();
    const Bytes parameters{0x00, 0x0A, 0, 0, 0, 0, 0x01, 0x23, 0x45, 0x67, 0, 0};
    const Reply set = run({0xA4, 0x0F, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 0, parameters);
    EXPECT_EQ(set.status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x77, 0, 0, 0x000001234567, 0x00}}));
    EXPECT_EQ(drive->ata.dateAndTime, 0x000001234567U);

    // A clock the drive refuses to set or read is a failure, not a time of 0.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x77));
    const Reply refusedSet = run({0xA4, 0x0F, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 0, parameters);
    EXPECT_EQ(refusedSet.status, STATUS_FAILURE);
    expect_Sense(refusedSet, 0x0B, 0x00, 0x00, no_Specific());
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x2F));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x47));
    const Reply unread = run({0xA3, 0x0F, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 12);
    EXPECT_EQ(unread.status, STATUS_FAILURE);
    expect_Sense(unread, 0x0B, 0x00, 0x00, no_Specific());

    dev.drive_info.softSATFlags.dateAndTimeTimestampSupported = false;
    clear_Log();
    expect_Sense(run({0xA3, 0x0F, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 12), 0x05, 0x24, 0x00, field(1, 4));
    const Reply noClock = run({0xA4, 0x0F, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 0, parameters);
    EXPECT_EQ(noClock.status, STATUS_NOT_SUPPORTED);
    expect_Sense(noClock, 0x05, 0x20, 0x00, field(0, 7));
    EXPECT_TRUE(ata_Sent().empty());
}
} // namespace
