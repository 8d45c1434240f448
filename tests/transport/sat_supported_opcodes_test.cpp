// REPORT SUPPORTED OPERATION CODES through the translator on the two
// simulated drives (sim_sat_fixtures.cpp): the all-commands lists written
// from the drives' capabilities, the one-command answers, and the rule that
// both forms agree on every command.
#include "sat_page_bench.h"

#include "byte_order.h"

#include <set>

namespace
{
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::first;
using sat_test::Reply;

// Lies outside the 16-bit range of a service action, so a command that has none stays distinct
// from one whose service action is 0, such as 95h/00h in the zoned list.
constexpr int NONE = -1;

// One row of an expected list. Rows must stand in the order the translator reports them, since the
// lists are compared byte by byte.
struct Listed
{
    uint8_t opcode;
    // Wider than the 16-bit field so that it can hold NONE beside values such as 1FF0h.
    int serviceAction;
    uint16_t cdbLength;
};

// Adds a builder for the command under test to the bench that opens the two drives.
class SatSupportedOpcodes : public sat_test::SatPageBench
{
protected:
    // Sends A3h/0Ch with the reporting options in byte 2 bits 2-0, RCTD in bit 7, the opcode in
    // byte 3 and the service action big-endian in bytes 4-5. The data buffer stays 4096 bytes
    // whatever the allocation length, so a test can also look at the bytes past a short
    // allocation.
    Reply report(uint8_t options, uint8_t opcode = 0, uint16_t serviceAction = 0, bool rctd = false,
                 uint32_t allocation = 4096)
    {
        Bytes cdb = {0xA3, 0x0C, static_cast<uint8_t>((rctd ? 0x80 : 0) | options), opcode,
                     static_cast<uint8_t>(serviceAction >> 8), static_cast<uint8_t>(serviceAction), 0, 0, 0, 0, 0, 0};
        put_Be(cdb, 6, allocation, 4);
        return run(cdb, 4096);
    }
};

// Builds the whole reply to option 0: a 4-byte length, then 8 bytes for each command, or 20 with
// RCTD.
Bytes all_Commands(const std::vector<Listed>& listed, bool rctd)
{
    Bytes reply(4, 0);
    for (const Listed& one : listed)
    {
        // NONE is written as 0 in the service action bytes; only bit 0 of the flags then tells it
        // from a real service action 0.
        const uint16_t action = one.serviceAction == NONE ? 0 : static_cast<uint16_t>(one.serviceAction);
        // Bit 1 announces a timeouts descriptor, bit 0 a valid service action: 3Bh/07h gives 03h
        // with RCTD and 01h without.
        const uint8_t flags = static_cast<uint8_t>((rctd ? 0x02 : 0) | (one.serviceAction == NONE ? 0 : 0x01));
        // For example, 9Eh/10h with a 16-byte CDB and no RCTD becomes 9E 00 00 10 00 01 00 10.
        const Bytes descriptor = {one.opcode, 0x00, static_cast<uint8_t>(action >> 8), static_cast<uint8_t>(action),
                                  0x00, flags, static_cast<uint8_t>(one.cdbLength >> 8),
                                  static_cast<uint8_t>(one.cdbLength)};
        reply.insert(reply.end(), descriptor.begin(), descriptor.end());
        if (rctd)
        {
            // The length 000Ah counts the ten bytes after itself, so the descriptor takes 12 in
            // all. The timeouts are expected as 0.
            const Bytes timeouts = {0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            reply.insert(reply.end(), timeouts.begin(), timeouts.end());
        }
    }
    // Filled in last, when the size is known. The length leaves out its own four bytes: 47
    // commands of 8 bytes give 376, or 0178h.
    put_Be(reply, 0, reply.size() - 4, 4);
    return reply;
}

// The 512-byte drive: DOWNLOAD MICROCODE without offsets or deferred
// activation, the current internal status log, no TRIM, no sanitize, not
// zoned, no timestamp.
const std::vector<Listed> hddCommands = {
    {0x00, NONE, 6},    {0x03, NONE, 6},    {0x04, NONE, 6},    {0x07, NONE, 6},    {0x08, NONE, 6},
    {0x0A, NONE, 6},    {0x12, NONE, 6},    {0x15, NONE, 6},    {0x1A, NONE, 6},    {0x1B, NONE, 6},
    {0x1D, NONE, 6},    {0x25, NONE, 10},   {0x28, NONE, 10},   {0x2A, NONE, 10},   {0x2E, NONE, 10},
    {0x2F, NONE, 10},   {0x35, NONE, 10},   {0x3B, 0x02, 10},   {0x3B, 0x05, 10},   {0x3C, 0x02, 10},
    {0x3C, 0x03, 10},   {0x3C, 0x1C, 10},   {0x3F, NONE, 10},   {0x41, NONE, 10},   {0x4C, NONE, 10},
    {0x4D, NONE, 10},   {0x55, NONE, 10},   {0x5A, NONE, 10},   {0x7F, 0x1FF0, 32}, {0x85, NONE, 16},
    {0x88, NONE, 16},   {0x8A, NONE, 16},   {0x8E, NONE, 16},   {0x8F, NONE, 16},   {0x91, NONE, 16},
    {0x93, NONE, 16},   {0x9E, 0x10, 16},   {0x9F, 0x11, 16},   {0xA0, NONE, 12},   {0xA1, NONE, 12},
    {0xA2, NONE, 12},   {0xA3, 0x0C, 12},   {0xA8, NONE, 12},   {0xAA, NONE, 12},   {0xAE, NONE, 12},
    {0xAF, NONE, 12},   {0xB5, NONE, 12},
};

// The 4K drive: download with offsets, TRIM, sanitize crypto and block
// erase (no overwrite), host aware, the timestamp; no internal status log.
const std::vector<Listed> zonedCommands = {
    {0x00, NONE, 6},    {0x03, NONE, 6},    {0x04, NONE, 6},    {0x07, NONE, 6},    {0x08, NONE, 6},
    {0x0A, NONE, 6},    {0x12, NONE, 6},    {0x15, NONE, 6},    {0x1A, NONE, 6},    {0x1B, NONE, 6},
    {0x1D, NONE, 6},    {0x25, NONE, 10},   {0x28, NONE, 10},   {0x2A, NONE, 10},   {0x2E, NONE, 10},
    {0x2F, NONE, 10},   {0x35, NONE, 10},   {0x3B, 0x02, 10},   {0x3B, 0x05, 10},   {0x3B, 0x07, 10},
    {0x3C, 0x02, 10},   {0x3C, 0x03, 10},   {0x3F, NONE, 10},   {0x41, NONE, 10},   {0x42, NONE, 10},
    {0x48, 0x02, 10},   {0x48, 0x03, 10},   {0x48, 0x1F, 10},   {0x4C, NONE, 10},   {0x4D, NONE, 10},
    {0x55, NONE, 10},   {0x5A, NONE, 10},   {0x7F, 0x1FF0, 32}, {0x85, NONE, 16},   {0x88, NONE, 16},
    {0x8A, NONE, 16},   {0x8E, NONE, 16},   {0x8F, NONE, 16},   {0x91, NONE, 16},   {0x93, NONE, 16},
    {0x94, 0x01, 16},   {0x94, 0x02, 16},   {0x94, 0x03, 16},   {0x94, 0x04, 16},   {0x95, 0x00, 16},
    {0x9E, 0x10, 16},   {0x9F, 0x11, 16},   {0xA0, NONE, 12},   {0xA1, NONE, 12},   {0xA2, NONE, 12},
    {0xA3, 0x0C, 12},   {0xA3, 0x0F, 12},   {0xA4, 0x0F, 12},   {0xA8, NONE, 12},   {0xAA, NONE, 12},
    {0xAE, NONE, 12},   {0xAF, NONE, 12},   {0xB5, NONE, 12},
};

// Compares complete replies, so a command added, dropped or moved in the translator's list fails
// here until the expected tables follow.
TEST_F(SatSupportedOpcodes, AllCommandsOfBothDrives)
{
    open_Hdd();
    Reply reply = report(0);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    Bytes expected = all_Commands(hddCommands, false);
    // Pins the number of rows, so an accidental edit of the table shows up as a wrong size before
    // the bytes are compared.
    ASSERT_EQ(expected.size(), 4U + 47 * 8);
    EXPECT_EQ(first(reply.data, expected.size()), expected);
    // Allocation length 4: the header alone.
    EXPECT_EQ(first(report(0, 0, 0, false, 4).data, 8), Bytes({0x00, 0x00, 0x01, 0x78, 0, 0, 0, 0}));

    open_Zoned();
    reply = report(0, 0, 0, true);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    expected = all_Commands(zonedCommands, true);
    ASSERT_EQ(expected.size(), 4U + 58 * 20);
    // An extra descriptor would begin with its opcode here, so the added zero catches one with any
    // opcode but 00h.
    expected.push_back(0x00);   // nothing after the list
    EXPECT_EQ(first(reply.data, expected.size()), expected);
}

// Byte 1 of an answer holds the support value in bits 2-0 (3 supported, 1 not) and the timeouts
// flag in bit 7; bytes 2-3 give the length of the usage data that follows.
TEST_F(SatSupportedOpcodes, OneCommandAnswers)
{
    open_Hdd();
    // INQUIRY with RCTD: its usage data and a timeouts descriptor.
    Reply reply = report(1, 0x12, 0, true);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    // 83h is the timeouts flag with support value 3. Four header bytes, six of usage data and
    // twelve of timeouts make the 22 compared.
    EXPECT_EQ(first(reply.data, 22), Bytes({0x00, 0x83, 0x00, 0x06, 0x12, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x0A,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // WRITE SAME (10), which the translator answers, is supported in both forms.
    reply = report(1, 0x41);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(first(reply.data, 14), Bytes({0x00, 0x03, 0x00, 0x0A, 0x41, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF,
                                            0xFF, 0x00}));
    // READ CAPACITY (16) has a service action: not by option 1, but by 3.
    reply = report(1, 0x9E);
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    // A refusal still fills the data buffer: support value 1, a length of 1 and the opcode alone
    // as usage data.
    EXPECT_EQ(first(reply.data, 6), Bytes({0x00, 0x01, 0x00, 0x01, 0x9E, 0x00}));
    reply = report(3, 0x9E, 0x10);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(first(reply.data, 20), Bytes({0x00, 0x03, 0x00, 0x10, 0x9E, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    reply = report(2, 0xA3, 0x0C);
    // Usage byte 2 is 87h: RCTD in bit 7 and the options in bits 2-0, the bits that report() sets.
    EXPECT_EQ(first(reply.data, 16), Bytes({0x00, 0x03, 0x00, 0x0C, 0xA3, 0x0C, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0x00, 0x00}));
    // UNMAP without TRIM.
    EXPECT_EQ(report(1, 0x42).status, STATUS_NOT_SUPPORTED);

    open_Zoned();
    // Sanitize without overwrite: 48h/01h is not supported, as the list says.
    reply = report(2, 0x48, 0x01);
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(first(reply.data, 5), Bytes({0x00, 0x01, 0x00, 0x01, 0x48}));
    EXPECT_EQ(report(2, 0x48, 0x02).status, STATUS_SUCCESS);
    EXPECT_EQ(report(1, 0x42).status, STATUS_SUCCESS);
}

// The usage data the translator's list gives whole, each answered by the
// form that takes its service action or none.
TEST_F(SatSupportedOpcodes, UsageDataOfTheListedCommands)
{
    struct Case
    {
        uint8_t options;
        uint8_t opcode;
        uint16_t serviceAction;
        // Byte 0 is the opcode, and a service action appears as its own value; the other bytes are
        // masks of the CDB bits the command takes. Its size is also the CDB length.
        Bytes usage;
    };
    const Case cases[] = {
        {1, 0x00, 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {1, 0x12, 0, {0x12, 0x01, 0xFF, 0xFF, 0xFF, 0x00}},
        {1, 0x08, 0, {0x08, 0x1F, 0xFF, 0xFF, 0xFF, 0x00}},
        {1, 0x28, 0, {0x28, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00}},
        {2, 0x9E, 0x10, {0x9E, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {2, 0xA3, 0x0C, {0xA3, 0x0C, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {2, 0xA3, 0x0F, {0xA3, 0x0F, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
    };
    open_Zoned();   // the timestamp too
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.opcode) << "/" << c.serviceAction);
        const Reply reply = report(c.options, c.opcode, c.serviceAction);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        // The length fits in the low byte, as the longest usage data here is 16 bytes.
        Bytes expected = {0x00, 0x03, 0x00, static_cast<uint8_t>(c.usage.size())};
        expected.insert(expected.end(), c.usage.begin(), c.usage.end());
        EXPECT_EQ(first(reply.data, expected.size()), expected);
    }
}

// Reads the list back from the reply instead of using the tables above, then checks it in both
// directions against the one-command form.
TEST_F(SatSupportedOpcodes, BothFormsAgreeOnEveryCommand)
{
    for (const bool zoned : {false, true})
    {
        SCOPED_TRACE(zoned ? "4K drive" : "512-byte drive");
        zoned ? open_Zoned() : open_Hdd();
        const Reply all = report(0);
        const size_t length = be32_At(all.data, 0);
        std::set<std::pair<int, int>> listed;
        // Steps by 8 because the list was asked for without RCTD. The bound admits whole
        // descriptors only: with a length of 376 the last one starts at 372 and ends at 380.
        for (size_t at = 4; at + 8 <= 4 + length; at += 8)
        {
            const bool serviceAction = (all.data[at + 5] & 0x01) != 0;
            listed.emplace(all.data[at], serviceAction ? be16_At(all.data, at + 2) : NONE);
        }
        // Whatever is listed must be supported when asked for alone, by option 1 without a service
        // action and by option 2 with one.
        for (const auto& [opcode, action] : listed)
        {
            const Reply one = action == NONE ? report(1, static_cast<uint8_t>(opcode))
                                             : report(2, static_cast<uint8_t>(opcode), static_cast<uint16_t>(action));
            EXPECT_EQ(one.status, STATUS_SUCCESS) << std::hex << opcode << "/" << action;
        }
        // The other way round, option 1 must succeed for exactly the opcodes listed without a
        // service action. An opcode listed only with one, such as 9Eh, must be refused. Unlisted
        // service actions are not tried here.
        for (int opcode = 0; opcode < 256; ++opcode)
        {
            const bool supported = report(1, static_cast<uint8_t>(opcode)).status == STATUS_SUCCESS;
            EXPECT_EQ(supported, listed.count({opcode, NONE}) == 1) << std::hex << opcode;
        }
    }
}

// The CDBs are written out because report() cannot set bytes 1 and 10. Bytes 6-9 hold 1000h,
// matching the 4096-byte buffer, so the allocation length is no cause of refusal.
TEST_F(SatSupportedOpcodes, RefusedFields)
{
    open_Hdd();
    struct Case
    {
        Bytes cdb;
        // The CDB byte and the bit that the sense data must name.
        uint16_t fieldPointer;
        uint8_t bit;
    };
    // The pointer names the highest offending bit: 2Ch in byte 1 is service action 0Ch with bit 5
    // added, giving 1 and 5, while options 4 and 5 both give byte 2, bit 2.
    const Case cases[] = {
        {{0xA3, 0x2C, 0x00, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, 1, 5},
        {{0xA3, 0x0C, 0x04, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, 2, 2},
        {{0xA3, 0x0C, 0x05, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, 2, 2},
        {{0xA3, 0x0C, 0x08, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, 2, 3},
        {{0xA3, 0x0C, 0x40, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, 2, 6},
        {{0xA3, 0x0C, 0x00, 0, 0, 0, 0, 0, 0x10, 0, 0x04, 0}, 10, 2},
    };
    for (const Case& c : cases)
    {
        const Reply reply = run(c.cdb, 4096);
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        expect_Sense(reply, 0x05, 0x24, 0x00, field(c.fieldPointer, c.bit));
    }
}
} // namespace
