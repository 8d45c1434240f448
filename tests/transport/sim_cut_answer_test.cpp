// The simulated drive's cut answers: a SCSI data-in command that ends GOOD
// with fewer bytes than the drive's natural answer (one byte short, or the
// header only), and the poison that stands for what a real DMA leaves in the
// bytes of the host buffer the drive did not move.
#include "sim_drive.h"
#include "sim_host_fixture.h"

#include <scsi/sg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Sends SCSI commands to a simulated drive carrying a fault rule, and checks the cut answers
// against those of an identical drive without rules or against fixed lengths and bytes. The helper
// fills a 512-byte host buffer with a known byte, runs one command and returns the status, the
// moved count and the whole buffer, so a test can look at both sides of the cut. Rules are added
// before the first command, because their firing counts and the recorded positions of cut commands
// depend on what the drive has already run. The closing tests cover an ATA command kept whole and
// the text form of the rules.
constexpr uint32_t BUFFER = 512;

struct answer
{
    uint8_t status = 0xFF;
    uint32_t transferred = 0;
    sim::Bytes buffer;
};

// A SAS drive with the caching mode page (08h, 12h bytes after its header).
sim::SimDrive sas()
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    // 14h is 20 bytes: the 2-byte page header plus the 12h (18) bytes that byte 1 announces, so
    // the two numbers must change together.
    sim::Bytes caching(0x14, 0);
    caching[0] = 0x08;
    caching[1] = 0x12;
    caching[2] = 0x04;   // WCE
    // The key holds the page code in the high byte and the subpage in the low byte: page 08h,
    // subpage 00h gives 0x0800.
    spec.modePages[0x0800] = caching;
    return sim::SimDrive(spec);
}

// The fill byte shows which bytes the drive left alone, so a test that looks past the cut needs a
// fill unlike its poison. The data length is the full buffer for every direction, even when the
// command moves nothing.
answer send(sim::SimDrive& drive, const sim::Bytes& cdb, int direction = SG_DXFER_FROM_DEV, uint8_t fill = 0x00)
{
    answer result;
    result.buffer.assign(BUFFER, fill);
    sim::ScsiExchange exchange;
    exchange.cdb = cdb;
    exchange.sgDirection = direction;
    // The exchange borrows this pointer, so the buffer must have its final size before this line.
    exchange.data = result.buffer.data();
    exchange.dataLength = BUFFER;
    drive.execute_Scsi(exchange);
    result.status = exchange.status;
    result.transferred = exchange.transferred;
    return result;
}

// The commands of the table, each with its allocation length at the buffer's size.
struct cutCase
{
    const char* name;
    sim::Bytes cdb;
    uint32_t header;   // the command's own header (SPC/SBC)
};

// Tests pick rows by position (0 standard INQUIRY, 2 LOG SENSE, 4 MODE SENSE (10)), so new rows
// belong at the end. 02h 00h in a CDB is 512; MODE SENSE (6) has a one-byte length field and stops
// at FFh (255), and READ CAPACITY (10) has no such field.
const std::vector<cutCase>& cut_Cases()
{
    static const std::vector<cutCase> cases = {
        {"standard INQUIRY", {0x12, 0x00, 0x00, 0x02, 0x00, 0x00}, 5},
        {"INQUIRY VPD 80h", {0x12, 0x01, 0x80, 0x02, 0x00, 0x00}, 4},
        {"LOG SENSE 00h", {0x4D, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}, 4},
        {"MODE SENSE (6) 08h", {0x1A, 0x00, 0x08, 0x00, 0xFF, 0x00}, 4},
        {"MODE SENSE (10) 08h", {0x5A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}, 8},
        {"READ CAPACITY (10)", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
        {"READ CAPACITY (16)", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0, 0}, 8},
    };
    return cases;
}

TEST(CutAnswer, HeaderLengthsFollowEachCommandsHeader)
{
    for (const cutCase& row : cut_Cases())
    {
        EXPECT_EQ(sim::answer_Header_Length(row.cdb), row.header) << row.name;
    }
    // Opcodes outside the table, checked for length only and not sent to a drive. The empty CDB
    // has no opcode to look up and must give 0.
    const std::vector<std::pair<sim::Bytes, uint32_t>> more = {
        {{0x1C, 0x01, 0x98, 0x02, 0x00, 0x00}, 4}, {{0x03, 0, 0, 0, 0xFC, 0}, 8}, {{0xA0, 0}, 8},
        {{0xA2, 0}, 8},   {{0xB7, 0}, 8}, {{0x37, 0}, 4}, {{0xA3, 0x0C}, 4}, {{0x95, 0}, 64}, {{0xE6, 0}, 4}, {{}, 0}};
    for (const auto& [cdb, header] : more)
    {
        // The empty row must not read cdb[0]. The conditional also widens the byte to int, so a
        // failure prints the opcode as a number and not as a character.
        EXPECT_EQ(sim::answer_Header_Length(cdb), header) << (cdb.empty() ? -1 : cdb[0]);
    }
}

TEST(CutAnswer, OneByteShortAndHeaderOnlyCutTheNaturalAnswer)
{
    for (const cutCase& row : cut_Cases())
    {
        SCOPED_TRACE(row.name);
        sim::SimDrive whole = sas();
        const answer natural = send(whole, row.cdb);
        ASSERT_EQ(natural.status, 0);
        // Without this the header-only cut would have nothing to remove, and the checks below
        // would prove nothing.
        ASSERT_GT(natural.transferred, row.header);   // the answer is longer than its header

        for (const uint8_t poison : {0x00, 0xFF, 0x5A})
        {
            // A fresh drive for each cut keeps rules from mixing and makes the command the first
            // one it runs, hence position 0 in cutAnswers.
            sim::SimDrive shortDrive = sas();
            // Opcode -1 matches any SCSI command, so one rule serves every row.
            shortDrive.add_Fault(sim::one_Byte_Short_Fault().on_Scsi(-1).poisoned(poison));
            // The fill C3h differs from all three poisons, so a byte the poison missed cannot pass
            // for a poisoned one.
            const answer cut = send(shortDrive, row.cdb, SG_DXFER_FROM_DEV, 0xC3);
            EXPECT_EQ(cut.status, 0);
            EXPECT_EQ(cut.transferred, natural.transferred - 1);
            EXPECT_TRUE(std::equal(cut.buffer.begin(), cut.buffer.begin() + cut.transferred, natural.buffer.begin()));
            // The range runs to the end of the 512-byte buffer, not just over the missing byte:
            // READ CAPACITY (10) answers 8 bytes, 7 move, and bytes 7 to 511 must hold the poison.
            EXPECT_TRUE(std::all_of(cut.buffer.begin() + cut.transferred, cut.buffer.end(),
                                    [poison](uint8_t byte) { return byte == poison; }));
            EXPECT_EQ(shortDrive.cutAnswers, std::vector<size_t>{0});

            sim::SimDrive headerDrive = sas();
            headerDrive.add_Fault(sim::header_Only_Fault().on(sim::Protocol::Any).poisoned(poison));
            const answer header = send(headerDrive, row.cdb, SG_DXFER_FROM_DEV, 0xC3);
            EXPECT_EQ(header.status, 0);
            EXPECT_EQ(header.transferred, row.header);
            EXPECT_TRUE(std::equal(header.buffer.begin(), header.buffer.begin() + row.header, natural.buffer.begin()));
            EXPECT_TRUE(std::all_of(header.buffer.begin() + row.header, header.buffer.end(),
                                    [poison](uint8_t byte) { return byte == poison; }));
        }
    }
}

TEST(CutAnswer, WithoutPoisonTheUnmovedBytesStayAsTheHostLeftThem)
{
    sim::SimDrive drive = sas();
    drive.add_Fault(sim::header_Only_Fault());
    // Row 4 is MODE SENSE (10), whose header is 8 bytes; the rule sets no poison, so C3h must
    // survive from byte 8 on.
    const answer cut = send(drive, cut_Cases()[4].cdb, SG_DXFER_FROM_DEV, 0xC3);
    EXPECT_EQ(cut.transferred, 8U);
    EXPECT_TRUE(std::all_of(cut.buffer.begin() + 8, cut.buffer.end(), [](uint8_t byte) { return byte == 0xC3; }));
}

TEST(CutAnswer, AnAnswerNoLongerThanTheCutStaysWhole)
{
    // Allocation length 4 for the INQUIRY: the drive moves 4 bytes, within its 5-byte header.
    const sim::Bytes inquiry = {0x12, 0x00, 0x00, 0x00, 0x04, 0x00};
    sim::SimDrive drive = sas();
    drive.add_Fault(sim::header_Only_Fault().on_Scsi(0x12).poisoned(0xFF));
    const answer header = send(drive, inquiry);
    EXPECT_EQ(header.transferred, 4U);
    // A rule that matches but removes nothing is not recorded as a cut.
    EXPECT_TRUE(drive.cutAnswers.empty());
    // The buffer was filled with 00h, so FFh here can only be the poison: it is laid down even
    // though the answer was not shortened.
    EXPECT_EQ(header.buffer[4], 0xFF);   // past what moved, the poison

    // One byte short of a 1-byte answer moves nothing; of nothing, nothing.
    const sim::Bytes oneByte = {0x12, 0x00, 0x00, 0x00, 0x01, 0x00};
    sim::SimDrive shortDrive = sas();
    shortDrive.add_Fault(sim::one_Byte_Short_Fault());
    EXPECT_EQ(send(shortDrive, oneByte).transferred, 0U);
    // An answer cut from 1 byte to 0 still counts as a cut, unlike the unshortened one above.
    EXPECT_EQ(shortDrive.cutAnswers, std::vector<size_t>{0});
}

TEST(CutAnswer, CommandsThatMoveNoDataToTheHostPassTheRuleBy)
{
    sim::SimDrive drive = sas();
    // With a single firing, a rule wrongly spent on either of the first two commands would leave
    // the INQUIRY whole and fail the check at the end.
    drive.add_Fault(sim::one_Byte_Short_Fault().poisoned(0xFF).times(1));
    // MODE SELECT (10) of the caching page: its parameter list reaches the drive whole and unchanged.
    const sim::Bytes select = {0x55, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x00};
    const answer out = send(drive, select, SG_DXFER_TO_DEV, 0x00);
    // The fill is 00h and the poison FFh, so poison written into an outgoing buffer would show at
    // once.
    EXPECT_TRUE(std::all_of(out.buffer.begin(), out.buffer.end(), [](uint8_t byte) { return byte == 0x00; }));
    const answer none = send(drive, {0x00, 0, 0, 0, 0, 0}, SG_DXFER_NONE);   // TEST UNIT READY
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(drive.cutAnswers.empty());
    // The one firing of the rule is still there for the first data-in command.
    const answer inquiry = send(drive, cut_Cases()[0].cdb);
    sim::SimDrive whole = sas();
    EXPECT_EQ(inquiry.transferred, send(whole, cut_Cases()[0].cdb).transferred - 1);
    // Positions count from 0 over all commands sent: MODE SELECT 0, TEST UNIT READY 1, INQUIRY 2.
    EXPECT_EQ(drive.cutAnswers, std::vector<size_t>{2});
}

TEST(CutAnswer, ShortTransferTakesThePoisonToo)
{
    sim::SimDrive drive = sas();
    // Six bytes is one more than the INQUIRY's 5-byte header, so this result cannot be mistaken
    // for a header-only cut.
    drive.add_Fault(sim::short_Transfer_Fault(6).on_Scsi(0x12).poisoned(0xEE));
    const answer cut = send(drive, cut_Cases()[0].cdb, SG_DXFER_FROM_DEV, 0x11);
    sim::SimDrive whole = sas();
    const answer natural = send(whole, cut_Cases()[0].cdb);
    EXPECT_EQ(cut.transferred, 6U);
    EXPECT_TRUE(std::equal(cut.buffer.begin(), cut.buffer.begin() + 6, natural.buffer.begin()));
    EXPECT_TRUE(std::all_of(cut.buffer.begin() + 6, cut.buffer.end(), [](uint8_t byte) { return byte == 0xEE; }));
}

TEST(CutAnswer, APassRuleKeepsItsCommandsWhole)
{
    sim::SimDrive drive = sas();
    // The pass rule must be added before the cut, since it shields its command from the rules that
    // follow it.
    drive.add_Fault(sim::pass_Fault().on_Scsi(0x12));
    drive.add_Fault(sim::header_Only_Fault().poisoned(0xFF));
    sim::SimDrive whole = sas();
    const answer natural = send(whole, cut_Cases()[0].cdb);
    const answer inquiry = send(drive, cut_Cases()[0].cdb);
    EXPECT_EQ(inquiry.transferred, natural.transferred);
    // Comparing whole buffers also proves that no poison was written behind the passed answer.
    EXPECT_EQ(inquiry.buffer, natural.buffer);
    EXPECT_EQ(send(drive, cut_Cases()[2].cdb).transferred, 4U);   // LOG SENSE: header only
    EXPECT_EQ(drive.cutAnswers, std::vector<size_t>{1});
}

TEST(CutAnswer, APassRuleKeepsAnAtaCommandFromTheRulesAfterIt)
{
    sim::SimDrive drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    drive.add_Fault(sim::pass_Fault().on_Ata(0xEC));
    // This rule names no opcode, so without the pass rule before it IDENTIFY DEVICE would end with
    // status 51h instead of 50h.
    drive.add_Fault(sim::ata_Error_Fault(0x51, 0x04));
    sim::Bytes identify(512, 0);
    sim::AtaExchange exchange;
    exchange.command = 0xEC;   // IDENTIFY DEVICE
    exchange.dataIn = true;
    exchange.data = identify.data();
    exchange.dataLength = 512;
    drive.execute_Ata(exchange);
    EXPECT_EQ(exchange.status, 0x50);
    EXPECT_EQ(exchange.transferred, 512U);
    EXPECT_EQ(exchange.transportFault, nullptr);
}

TEST(CutAnswer, FixtureWordsNameTheCuts)
{
    // One rule object takes every parse, so the later checks also show that values from an earlier
    // text do not linger.
    sim::FaultRule rule;
    ASSERT_TRUE(sim::parse_Fault_Rule("one_short on scsi poison FF", &rule));
    EXPECT_EQ(rule.action, sim::FaultRule::Action::OneByteShort);
    EXPECT_EQ(rule.protocol, sim::Protocol::Scsi);
    EXPECT_EQ(rule.opcode, -1);
    EXPECT_EQ(rule.poison, std::optional<uint8_t>(0xFF));
    ASSERT_TRUE(sim::parse_Fault_Rule("header_only on scsi 4D poison 0 times 2", &rule));
    EXPECT_EQ(rule.action, sim::FaultRule::Action::HeaderOnly);
    EXPECT_EQ(rule.opcode, 0x4D);
    // Poison 0 is a set value, distinct from having no poison at all.
    EXPECT_EQ(rule.poison, std::optional<uint8_t>(0x00));
    EXPECT_EQ(rule.count, 2);
    ASSERT_TRUE(sim::parse_Fault_Rule("pass on scsi 12", &rule));
    EXPECT_EQ(rule.action, sim::FaultRule::Action::Pass);
    EXPECT_EQ(rule.opcode, 0x12);
    ASSERT_TRUE(sim::parse_Fault_Rule("short 10 poison AB", &rule));
    // The byte count is read as decimal, while opcodes and poison are hexadecimal.
    EXPECT_EQ(rule.transferBytes, 10U);
    EXPECT_EQ(rule.poison, std::optional<uint8_t>(0xAB));
    ASSERT_TRUE(sim::parse_Fault_Rule("short 10", &rule));
    // The previous parse left ABh here; a text without the word must clear it.
    EXPECT_FALSE(rule.poison.has_value());
    // In turn: no value after the word, 100h which does not fit a byte, and a value that is not a
    // number.
    for (const char* bad : {"one_short poison", "header_only poison 100", "one_short poison x"})
    {
        EXPECT_FALSE(sim::parse_Fault_Rule(bad, &rule)) << bad;
    }
}
} // namespace
