// SCSI commands to a simulated NVMe drive: device state (TEST UNIT READY,
// REQUEST SENSE, START STOP UNIT, WRITE BUFFER, SANITIZE, SECURITY PROTOCOL,
// REPORT LUNS), persistent reservations, REPORT SUPPORTED OPERATION CODES,
// LOG SENSE, and reading, writing and releasing blocks.
#include "sntl_test_bench.h"
#include "sntl_internal.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace
{
using sntl_test::Bytes;
using sntl_test::expect_Sense;
using sntl_test::field;
using sntl_test::ListCase;
using sntl_test::no_Specific;
using sntl_test::Reply;

// Shared pattern of the tests: open_Nvme opens a drive whose description the callback edits, run
// issues one CDB with a data-in size or a data-out buffer, and nvme_Sent lists the NVMe commands
// that came of it. Opening leaves nothing in that list, so counts start at zero after each
// open_Nvme. Status, sense and sent commands are checked separately because a SUCCESS status can
// still carry sense.
class SntlCommands : public sntl_test::SntlBench
{
protected:
    // Assigns the low byte of SANICAP (Identify Controller byte 328) instead of OR-ing into it, so
    // the three erase-method bits are exactly those passed in: 0x02 leaves block erase as the one
    // method, whatever the byte held before.
    void set_Sanitize_Capabilities(sim::SimDriveSpec& spec, uint8_t bits) { spec.nvmeIdentifyController[328] = bits; }
};

// Returns a copy of the half-open range from offset to offset + length. Nothing is checked here:
// the range must lie inside the vector, or the iterators run past its end and the behaviour is
// undefined. Callers therefore ask for large enough replies first.
Bytes slice(const Bytes& bytes, size_t offset, size_t length)
{
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.begin() + static_cast<ptrdiff_t>(offset + length));
}

// Builds a 512-byte Sanitize Status log: the progress in bytes 0-1 and the status in bytes 2-3,
// both little-endian. The low three bits of the status say 1 completed, 2 in progress, 3 failed.
// sanitize_Log(0x8000, 2) starts 00 80 02 00, a sanitize half done, because progress is a fraction
// of 65536.
Bytes sanitize_Log(uint16_t progress, uint16_t state)
{
    Bytes log(512, 0);
    put_Le(log, 0, progress, 2);
    put_Le(log, 2, state, 2);
    return log;
}

// ---- Device state -------------------------------------------------------------

TEST_F(SntlCommands, TestUnitReadyReportsASanitize)
{
    // One state of the sanitize log and the sense it must turn into. The specific bytes are the
    // sense-key specific field; for a running sanitize they carry a valid bit and the progress.
    struct Case
    {
        const char* name;
        Bytes log;
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
        Bytes specific;
    };
    // The log's progress of 8000h comes back big-endian behind the valid bit as 80 80 00. A failed
    // sanitize gives key 3h with 31h/03h, and a completed one gives no sense, although its
    // progress field is FFFFh just like the failed one: the state decides, not the progress.
    const Case cases[] = {
        {"in progress", sanitize_Log(0x8000, 2), 0x02, 0x04, 0x1B, {0x80, 0x80, 0x00}},
        {"failed", sanitize_Log(0xFFFF, 3), 0x03, 0x31, 0x03, no_Specific()},
        {"completed", sanitize_Log(0xFFFF, 1), 0x00, 0x00, 0x00, no_Specific()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh drive. The capability has to be set along with the log, because a
        // drive without any sanitize method is not asked for its status at all, as the end of this
        // test shows.
        open_Nvme([&](sim::SimDriveSpec& spec) {
            set_Sanitize_Capabilities(spec, 0x02);
            spec.nvmeLogPages[NVME_LOG_SANITIZE_STATUS] = c.log;
        });
        const Reply reply = run({0x00, 0, 0, 0, 0, 0});
        // The status stays SUCCESS even for the drive that is not ready or has failed; the sense
        // below is what tells the three cases apart.
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        expect_Sense(reply, c.key, c.asc, c.ascq, c.specific);
    }
    // Without sanitize support nothing is asked.
    open_Nvme();
    EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).status, STATUS_SUCCESS);
    EXPECT_TRUE(nvme_Sent().empty());
    // Byte 3 of this CDB is reserved. The value 0x10 sets bit 4, and the field pointer names that
    // same byte and bit.
    expect_Sense(run({0x00, 0, 0, 0x10, 0, 0}), 0x05, 0x24, 0x00, field(3, 4));
}

TEST_F(SntlCommands, RequestSenseReturnsTheDrivesState)
{
    open_Nvme([](sim::SimDriveSpec& spec) {
        Bytes selfTest(564, 0);
        selfTest[0] = 2;    // extended self-test running
        selfTest[1] = 50;   // 50 %
        spec.nvmeLogPages[NVME_LOG_DEVICE_SELF_TEST] = selfTest;
    });
    // The allocation length in byte 4 is 18, the size of fixed-format sense data, and matches the
    // buffer given to run.
    const Reply reply = run({0x03, 0x00, 0, 0, 18, 0}, 18);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    // Fixed format (70h) with key 2h and 04h/09h, a self-test in progress. Byte 7 is 0Ah because
    // 10 bytes follow the first 8. Bytes 15-17 are the valid bit and the progress: 8020h is 32800,
    // which is 50 percent times 656.
    EXPECT_EQ(reply.data, (Bytes{0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x04, 0x09, 0, 0x80, 0x80, 0x20}));
    // The drive's state travels in the returned data. The command itself succeeded, so its own
    // sense has to stay empty.
    expect_Sense(reply, 0, 0, 0, no_Specific());

    // No test running: the power state decides; a non-operational state is low power.
    drive->spec.nvmeLogPages[NVME_LOG_DEVICE_SELF_TEST][0] = 0;
    drive->spec.nvmeFeatures[NVME_FEATURE_POWER_MANAGEMENT] = 0;
    // Byte 1 bit 0 asks for descriptor format, so the answer starts with 72h and puts key, ASC and
    // ASCQ in bytes 1-3. With power state 0 and no self-test running they are all zero.
    const Reply idle = run({0x03, 0x01, 0, 0, 252, 0}, 252);
    EXPECT_EQ(slice(idle.data, 0, 8), (Bytes{0x72, 0x00, 0x00, 0x00, 0, 0, 0, 0}));
    // Bit 1 of this byte marks power state 1 as non-operational. The change goes into the open
    // device's own identify data, not into the simulated drive's image, so it takes effect without
    // opening the drive again.
    device->drive_info.IdentifyData.nvme.ctrl.psd[1].mxpsNops = 0x02;
    // Power state 1 is now the current one, which selects the descriptor changed just above. Both
    // changes are needed for the low-power answer.
    drive->spec.nvmeFeatures[NVME_FEATURE_POWER_MANAGEMENT] = 1;
    const Reply lowPower = run({0x03, 0x00, 0, 0, 18, 0}, 18);
    // Byte 12 of fixed-format sense is the ASC; 5Eh is the low power condition.
    EXPECT_EQ(lowPower.data[12], 0x5E);

    // A failing Get Features becomes the command's own sense.
    drive->spec.nvmeFeatures.erase(NVME_FEATURE_POWER_MANAGEMENT);
    const Reply failed = run({0x03, 0x00, 0, 0, 18, 0}, 18);
    EXPECT_EQ(failed.status, STATUS_SUCCESS);
    // No sense data is made up for the caller: all 18 bytes stay zero, while the error is found in
    // the command's own sense even though the status is SUCCESS.
    EXPECT_EQ(failed.data, Bytes(18, 0));
    expect_Sense(failed, 0x05, 0x24, 0x00, no_Specific());
}

TEST_F(SntlCommands, StartStopUnitSetsAPowerState)
{
    // A START STOP UNIT request and the NVMe power state it must select. byte3 carries the power
    // condition modifier in its low four bits; byte4 carries the power condition in bits 7:4,
    // NO_FLUSH in bit 2 and START in bit 0.
    struct Case
    {
        const char* name;
        uint8_t lowest;   // NPSS
        uint8_t byte3;
        uint8_t byte4;
        int powerState;   // -1: refused
        Bytes specific;
    };
    // Standby counts back from the lowest state: with NPSS 4, modifier 1 gives 4 - 1 = 3 and
    // modifier 0 gives 4 - 2 = 2, while stop takes 4 itself. With NPSS 1, modifier 0 would give
    // -1, and with NPSS 0 modifier 1 would too, so both are refused at the power condition field.
    // Start selects state 0.
    const Case cases[] = {
        {"standby, modifier 1", 4, 0x01, 0x30, 3, no_Specific()},
        {"standby, modifier 0", 4, 0x00, 0x30, 2, no_Specific()},
        {"idle, modifier 2", 4, 0x02, 0x20, 3, no_Specific()},
        {"stop", 4, 0x00, 0x00, 4, no_Specific()},
        {"start", 4, 0x00, 0x01, 0, no_Specific()},
        {"standby with two power states", 1, 0x00, 0x30, -1, field(4, 7)},
        {"standby with one power state", 0, 0x01, 0x30, -1, field(4, 7)},
        {"idle modifier 3", 4, 0x03, 0x20, -1, field(3, 3)},
        {"NO_FLUSH", 4, 0x00, 0x04, -1, field(4, 2)},
        {"power condition 5", 4, 0x00, 0x50, -1, field(4, 7)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Byte 263 is NPSS, the number of power states counted from zero: a value of 4 means
        // states 0 to 4, and 0 means a single state.
        open_Nvme([&](sim::SimDriveSpec& spec) { spec.nvmeIdentifyController[263] = c.lowest; });
        const Reply reply = run({0x1B, 0x00, 0x00, c.byte3, c.byte4, 0x00});
        const auto sent = nvme_Sent();
        if (c.powerState < 0)
        {
            EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
            expect_Sense(reply, 0x05, 0x24, 0x00, c.specific);
            // A refused request must leave the drive alone, the Flush included, so validation has
            // to come before the first command.
            EXPECT_TRUE(sent.empty());
            continue;
        }
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        // The indexing below needs both entries, hence an ASSERT that ends the test instead of an
        // EXPECT that would read past the vector.
        ASSERT_EQ(sent.size(), 2U);
        // The Flush must come first, so that cached writes are on the medium before the drive
        // changes its power state. Swapping the two commands fails here.
        EXPECT_EQ(sent[0].opcode, NVME_IO_FLUSH);
        EXPECT_EQ(sent[1].opcode, NVME_ADMIN_SET_FEATURES);
        // Set Features takes the feature identifier in the low byte of CDW10; the mask leaves the
        // other bits, such as the save bit, out of the comparison. The power state itself is in
        // CDW11.
        EXPECT_EQ(cdw(sent[1], 10) & 0xFF, NVME_FEATURE_POWER_MANAGEMENT);
        EXPECT_EQ(cdw(sent[1], 11), static_cast<uint32_t>(c.powerState));
    }
    open_Nvme();
    // Byte 1 bit 0 is IMMED, which is refused here at exactly that bit.
    expect_Sense(run({0x1B, 0x01, 0, 0, 0, 0}), 0x05, 0x24, 0x00, field(1, 0));
}

TEST_F(SntlCommands, SendDiagnosticStartsADeviceSelfTest)
{
    open_Nvme();
    // The self-test code sits in byte 1 bits 7:5, so 0x40 is code 2.
    EXPECT_EQ(run({0x1D, 0x40, 0, 0, 0, 0}).status, STATUS_SUCCESS);   // background extended
    auto sent = nvme_Sent();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].opcode, NVME_ADMIN_DEVICE_SELF_TEST);
    // The namespace field FFFFFFFFh covers all namespaces, and CDW10 value 2 starts the extended
    // self-test, matching SCSI code 2.
    EXPECT_EQ(cdw(sent[0], 1), 0xFFFFFFFFU);
    EXPECT_EQ(cdw(sent[0], 10), 2U);
    // The record grows across commands. Clearing it makes the next check speak of the default
    // self-test alone.
    drive->log.clear();
    EXPECT_EQ(run({0x1D, 0x04, 0, 0, 0, 0}).status, STATUS_SUCCESS);   // default self-test: nothing
    EXPECT_TRUE(nvme_Sent().empty());
    // 0x60 holds code 3 in bits 7:5. The pointer names bit 7, the highest bit of the field, which
    // is how faults in multi-bit fields are reported in these tests.
    expect_Sense(run({0x1D, 0x60, 0, 0, 0, 0}), 0x05, 0x24, 0x00, field(1, 7));   // code 3
    // Code 1 is combined with a parameter list length of 0010h in bytes 3-4. The pointer goes to
    // byte 3, where the length field starts, although the bit that is set lies in byte 4.
    expect_Sense(run({0x1D, 0x20, 0, 0, 0x10, 0}), 0x05, 0x24, 0x00, field(3, 7));
}

TEST_F(SntlCommands, WriteBufferDownloadsAndCommitsFirmware)
{
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyController[319] = 2; });   // FWUG 8 KiB
    // One whole granule: FWUG counts 4 KiB units, so 2 stands for 8192 bytes, which is the 00 20
    // 00 in the length bytes 6-8 of the CDBs below.
    const Bytes image(8192, 0x5A);
    // Download and activate: the image, a commit into slot 2, then the
    // controller reset a drive without activation-without-reset needs.
    EXPECT_EQ(run({0x3B, 0x05, 0x02, 0, 0, 0, 0x00, 0x20, 0x00, 0}, 0, image).status, STATUS_SUCCESS);
    auto sent = nvme_Sent();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].opcode, NVME_ADMIN_FIRMWARE_DOWNLOAD);
    // Firmware Download counts dwords from zero: 8192 bytes are 2048 dwords, sent as 2047.
    EXPECT_EQ(cdw(sent[0], 10), 8192U / 4 - 1);
    EXPECT_EQ(sent[1].opcode, NVME_ADMIN_FIRMWARE_COMMIT);
    // Firmware Commit keeps the action in bits 5:3 and the slot in bits 2:0. Action 1 with slot 2
    // gives 0Ah; the slot comes from the CDB's buffer ID in byte 2.
    EXPECT_EQ(cdw(sent[1], 10), (1U << 3) | 2U);
    // Exactly one reset is requested. A second download later in this test would add to this list,
    // so the check has to stand before it.
    EXPECT_EQ(host.resetRequests, std::vector<int>{-1});

    // Offsets must be multiples of the granularity.
    const Reply offset = run({0x3B, 0x0E, 0x00, 0x00, 0x10, 0x00, 0x00, 0x20, 0x00, 0}, 0, image);
    // The offset in bytes 3-5 is 001000h, or 4096, half of the 8192-byte granularity. The length
    // alone would have been acceptable.
    EXPECT_EQ(offset.status, STATUS_NOT_SUPPORTED);
    expect_Sense(offset, 0x05, 0x24, 0x00, field(6, 7));
    // A list longer than the data buffer is refused before anything is sent.
    drive->log.clear();
    // Bytes 6-8 announce 004000h, or 16384 bytes, while the image holds 8192. Going on would read
    // beyond the caller's buffer.
    const Reply longer = run({0x3B, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0}, 0, image);
    EXPECT_EQ(longer.status, STATUS_BAD_PARAMETER);
    expect_Sense(longer, 0x05, 0x1A, 0x00, field(6, 7));
    EXPECT_TRUE(nvme_Sent().empty());
    // The mode is the five-bit field in byte 1, so an unsupported mode 07h is reported at bit 4,
    // the top of the field.
    expect_Sense(run({0x3B, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}), 0x05, 0x24, 0x00, field(1, 4));
    // The buffer ID is the firmware slot: 7 is the last.
    drive->log.clear();
    EXPECT_EQ(run({0x3B, 0x05, 0x07, 0, 0, 0, 0x00, 0x20, 0x00, 0}, 0, image).status, STATUS_SUCCESS);
    ASSERT_EQ(nvme_Sent().size(), 2U);
    // The mask keeps the three slot bits of CDW10. They can hold 7 at most, which is why a buffer
    // ID of 8 must be refused and not cut down: its low three bits would be slot 0.
    EXPECT_EQ(cdw(nvme_Sent()[1], 10) & 0x07, 7U);
    drive->log.clear();
    // The pointer names byte 2 bit 7, the top of the whole buffer ID byte, not bit 3 where the
    // value 8 has its bit.
    expect_Sense(run({0x3B, 0x05, 0x08, 0, 0, 0, 0x00, 0x20, 0x00, 0}, 0, image), 0x05, 0x24, 0x00, field(2, 7));
    EXPECT_TRUE(nvme_Sent().empty());
}

TEST_F(SntlCommands, SecurityProtocolInReceivesTheWholeLength)
{
    // Bit 0 of OACS announces Security Send and Receive. It is OR-ed in, so the controller's other
    // optional commands stay as they were.
    open_Nvme([](sim::SimDriveSpec& spec) {
        spec.nvmeIdentifyController[256] |= 0x01;
        spec.securityProtocolPages[0xEF] = Bytes(1024, 0x3C);
    });
    // With INC_512 (byte 4 bit 7) the length in bytes 6-9 counts 512-byte blocks: 2 stands for
    // 1024 bytes. Treating it as a byte count would move 2 bytes.
    const Reply reply = run({0xA2, 0xEF, 0x00, 0x01, 0x80, 0, 0, 0, 0, 0x02, 0, 0}, 1024);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.data, Bytes(1024, 0x3C));
    const auto sent = nvme_Sent();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].opcode, NVME_ADMIN_SECURITY_RECEIVE);
    // CDW10 holds the security protocol in bits 31:24 and the protocol specific value in bits
    // 23:8, so EFh and 0001h become EF000100h. CDW11 is the length in bytes, already multiplied
    // out.
    EXPECT_EQ(cdw(sent[0], 10), 0xEF000100U);
    EXPECT_EQ(cdw(sent[0], 11), 1024U);
    // The residual is the part of the caller's buffer that was not filled. Here 1024 of 1024 bytes
    // arrived; the shorter request that follows leaves 512.
    EXPECT_EQ(reply.residual, 0U);
    // One block into a buffer of two: the answer is the block.
    EXPECT_EQ(run({0xA2, 0xEF, 0x00, 0x01, 0x80, 0, 0, 0, 0, 0x01, 0, 0}, 1024).residual, 512U);
    // The drive would move 1024 bytes into a 512-byte buffer: refused.
    drive->log.clear();
    const Reply small = run({0xA2, 0xEF, 0x00, 0x01, 0x80, 0, 0, 0, 0, 0x02, 0, 0}, 512);
    EXPECT_EQ(small.status, STATUS_BAD_PARAMETER);
    EXPECT_TRUE(nvme_Sent().empty());
    // Bytes 6-9 hold 00010000h, 65536 blocks, one more than the limit. Although the buffer is too
    // small as well, the answer is FAILURE with sense at the length field, so the length is judged
    // before the buffer.
    const Reply tooLong = run({0xA2, 0xEF, 0x00, 0x01, 0x80, 0, 0, 0x01, 0, 0x00, 0, 0}, 512);
    EXPECT_EQ(tooLong.status, STATUS_FAILURE);
    expect_Sense(tooLong, 0x05, 0x24, 0x00, field(6, 7));
    // At most FFFFh blocks with INC_512, at most 1FFFE00h bytes without: past
    // either the length itself is wrong; at either the buffer decides.
    struct Case
    {
        // inc512 is byte 4 of the CDB, and length is the raw number in bytes 6-9: blocks or bytes
        // depending on that flag.
        uint8_t inc512;
        uint32_t length;
        opStatus status;
    };
    // Both limits are the same amount of data: FFFFh blocks of 512 bytes are 1FFFE00h bytes. At
    // the limit the 512-byte buffer is what fails (BAD_PARAMETER); one step further the length
    // fails first (FAILURE).
    for (const Case& c : {Case{0x80, 0xFFFF, STATUS_BAD_PARAMETER}, Case{0x80, 0x10000, STATUS_FAILURE},
                          Case{0x00, 0x1FFFE00, STATUS_BAD_PARAMETER}, Case{0x00, 0x1FFFE01, STATUS_FAILURE}})
    {
        Bytes cdb = {0xA2, 0xEF, 0x00, 0x01, c.inc512, 0, 0, 0, 0, 0, 0, 0};
        put_Be(cdb, 6, c.length, 4);
        EXPECT_EQ(run(cdb, 512).status, c.status) << std::hex << c.length;
    }
}

TEST_F(SntlCommands, ReportLunsListsTheActiveNamespaces)
{
    // namespaces is the count the controller claims, select is the SELECT REPORT byte of the CDB,
    // and expected is the start of the answer; the rest of the buffer must be zero.
    struct Case
    {
        const char* name;
        uint32_t namespaces;   // NN
        uint8_t select;
        Bytes expected;
    };
    // An 8-byte header whose first four bytes give the list length, 16 for two entries, then one
    // 8-byte entry for each namespace with the namespace ID in its last byte.
    const Bytes both = {0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2};
    // The answer is bounded on both sides. A claimed count of FFFFFFFFh still gives two entries
    // since two are active, and a count of 1 drops namespace 2 from the active list. Select 12h
    // succeeds with an empty list: eight zero bytes.
    const Case cases[] = {
        {"two namespaces", 2, 0x00, both},
        {"a count far above the list", 0xFFFFFFFF, 0x02, both},
        {"a count below the list", 1, 0x00, {0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"well-known LUNs", 2, 0x12, Bytes(8, 0)},
        {"administrative LUNs on namespace 1", 2, 0x11, both},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Nvme([&](sim::SimDriveSpec& spec) {
            // NN is the four-byte little-endian field at byte 516. It is varied while the active
            // list stays at {1, 2}, so the two sources can disagree.
            put_Le(spec.nvmeIdentifyController, 516, c.namespaces, 4);
            spec.nvmeActiveNamespaces = {1, 2};
        });
        const Reply reply = run({0xA0, 0, c.select, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0}, 256);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        Bytes expected = c.expected;
        // Padding to the full 256 bytes also checks that nothing was written behind the list.
        expected.resize(256, 0);
        EXPECT_EQ(reply.data, expected);
    }
    // A select value that is not known gives 05h with 25h/00h and no field pointer, unlike the
    // invalid fields elsewhere in these tests.
    const Reply unsupported = run({0xA0, 0, 0x05, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0}, 256);
    EXPECT_EQ(unsupported.status, STATUS_NOT_SUPPORTED);
    expect_Sense(unsupported, 0x05, 0x25, 0x00, no_Specific());
    // The select values at the edges of the refused ranges 03h-0Fh and above 12h.
    for (const auto& [select, known] :
         {std::pair<uint8_t, bool>{0x02, true}, {0x03, false}, {0x0F, false}, {0x10, true}, {0x12, true}, {0x13, false}})
    {
        // Runs on the drive opened for the last case above, since the select value is the one
        // thing under test here.
        const Reply reply = run({0xA0, 0, select, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0}, 256);
        EXPECT_EQ(reply.status, known ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED) << std::hex << int(select);
    }
}

// ---- SANITIZE -----------------------------------------------------------------

TEST_F(SntlCommands, SanitizeWithImmedReturnsAtOnce)
{
    open_Nvme([&](sim::SimDriveSpec& spec) { set_Sanitize_Capabilities(spec, 0x07); });
    // 0x82 is IMMED (bit 7) with service action 02h, block erase.
    const Reply reply = run({0x48, 0x82, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    const auto sent = nvme_Sent();
    // A single command shows that the status log was not polled: waiting for the end is left to
    // the caller when IMMED is set.
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].opcode, NVME_ADMIN_SANITIZE);
    EXPECT_EQ(cdw(sent[0], 10), uint32_t{NVME_SANITIZE_BLOCK_ERASE});
    // No time was slept either, so the command returns without even one polling interval.
    EXPECT_EQ(host.sleptNs, 0U);
}

TEST_F(SntlCommands, SanitizeOverwriteCountsItsPasses)
{
    // The overwrite count (byte 0 bits 4:0) goes to OWPASS (CDW10 bits 7:4);
    // 16 passes are sent as 0 and never reach INVERT (OIPBP, bit 8).
    struct Case
    {
        uint8_t byte0;
        uint32_t cdw10;
    };
    // The low four bits go straight up: count 1 gives 1 << 4 | 3 = 13h, and 15 gives F3h. Count 16
    // has bit 4 set; shifted as it is, it would land on bit 8, so it must become 0 and give 03h.
    // With bit 7 set as well (0x90), bit 8 is wanted and the result is 103h.
    for (const Case& c : {Case{0x01, 0x13}, Case{0x0F, 0xF3}, Case{0x10, 0x03}, Case{0x90, 0x103}})
    {
        SCOPED_TRACE(int{c.byte0});
        open_Nvme([&](sim::SimDriveSpec& spec) { set_Sanitize_Capabilities(spec, 0x04); });
        // The parameter list has 8 bytes: flags and count, a reserved byte, the pattern length
        // 0004h, then the pattern. IMMED keeps the exchange to a single command.
        const Reply reply =
            run({0x48, 0x81, 0, 0, 0, 0, 0, 0, 8, 0}, 0, {c.byte0, 0x00, 0x00, 0x04, 0x12, 0x34, 0x56, 0x78});
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        const auto sent = nvme_Sent();
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0].opcode, NVME_ADMIN_SANITIZE);
        EXPECT_EQ(cdw(sent[0], 10), c.cdw10);
        // The pattern is big-endian in the list, so 12 34 56 78 must arrive as the number
        // 12345678h in CDW11, not byte-swapped.
        EXPECT_EQ(cdw(sent[0], 11), 0x12345678U);
    }
}

TEST_F(SntlCommands, SanitizeWithoutImmedWaitsForTheDrive)
{
    // The simulated sanitize needs two status reads that find it running before a third one finds
    // it finished. Every method is offered, so the overwrite below is not refused.
    open_Nvme([&](sim::SimDriveSpec& spec) {
        set_Sanitize_Capabilities(spec, 0x07);
        spec.nvmeSanitizeStatusReads = 2;
    });
    // A block on the medium makes the effect visible: the test ends by checking that it is gone.
    drive->medium[7] = Bytes(512, 0xAB);
    const Bytes overwrite = {0x83, 0x00, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF};   // invert, 3 passes
    // Remembered so that the wait is measured as a difference and any sleeping during the open
    // does not count.
    const uint64_t before = host.sleptNs;
    const Reply reply = run({0x48, 0x01, 0, 0, 0, 0, 0, 0x00, 0x08, 0}, 0, overwrite);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, no_Specific());
    const auto sent = nvme_Sent();
    ASSERT_EQ(sent.size(), 4U);   // the sanitize and three status reads
    // Invert in bit 8, three passes in bits 7:4 and action 3 give 133h.
    EXPECT_EQ(cdw(sent[0], 10), (1U << 8) | (3U << 4) | NVME_SANITIZE_OVERWRITE);
    EXPECT_EQ(cdw(sent[0], 11), 0xDEADBEEFU);
    // 15 seconds for three status reads, which comes to 5 seconds per read. Changing the polling
    // interval or the number of reads changes this total.
    EXPECT_EQ(host.sleptNs - before, UINT64_C(15000000000));
    EXPECT_TRUE(drive->medium.empty());
}

TEST_F(SntlCommands, AFailedSanitizeIsAFailureWithSense)
{
    // Two ways to fail: commandFails makes the Sanitize command itself return an error,
    // sanitizeFails lets the command start and the status log report the failure.
    struct Case
    {
        const char* name;
        uint8_t byte1;
        bool commandFails;
        bool sanitizeFails;
    };
    // Both ways must end in the same status and sense. The third case has no IMMED because the
    // failure shows up only when the status log is polled.
    const Case cases[] = {
        {"command fails, IMMED", 0x82, true, false},
        {"command fails", 0x02, true, false},
        {"the drive reports the sanitize failed", 0x02, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Nvme([&](sim::SimDriveSpec& spec) {
            set_Sanitize_Capabilities(spec, 0x07);
            spec.nvmeSanitizeFails = c.sanitizeFails;
        });
        if (c.commandFails)
        {
            // Generic status 1Ch is NVMe's Sanitize Failed. The fault is tied to the Sanitize
            // opcode, so other admin commands are not affected.
            drive->add_Fault(sim::nvme_Status_Fault(0, 0x1C).on_Nvme_Admin(NVME_ADMIN_SANITIZE));
        }
        const Reply reply = run({0x48, c.byte1, 0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(reply.status, STATUS_FAILURE);
        expect_Sense(reply, 0x03, 0x31, 0x03, no_Specific());
    }
    // A status log that cannot be read leaves the outcome unknown: failure.
    open_Nvme([&](sim::SimDriveSpec& spec) { set_Sanitize_Capabilities(spec, 0x07); });
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x06).on_Nvme_Admin(NVME_ADMIN_GET_LOG_PAGE, NVME_LOG_SANITIZE_STATUS));
    // Crypto erase without IMMED, so the translator has to read the log that now fails with 06h,
    // an internal error.
    const Reply unreadable = run({0x48, 0x03, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(unreadable.status, STATUS_FAILURE);
    // Key 4h with 44h/00h comes from the failed log read. It differs from the 31h/03h of a
    // sanitize known to have failed.
    expect_Sense(unreadable, 0x04, 0x44, 0x00, no_Specific());
}

TEST_F(SntlCommands, TheSanitizePollHasADeadline)
{
    open_Nvme([&](sim::SimDriveSpec& spec) {
        set_Sanitize_Capabilities(spec, 0x01);
        spec.nvmeSanitizeStatusReads = UINT32_MAX;   // never finishes
    });
    // Two clocks are noted: the time slept and the simulated time that passed. The deadline is
    // checked against both below.
    const uint64_t before = host.sleptNs;
    const uint64_t started = host.nowNs;
    const Reply reply = run({0x48, 0x03, 0, 0, 0, 0, 0, 0, 0, 0});
    // Running out of time is neither success nor failure: the sanitize goes on in the drive. The
    // sense reports it as in progress, with the progress of 8000h in the specific bytes.
    EXPECT_EQ(reply.status, STATUS_IN_PROGRESS);
    expect_Sense(reply, 0x02, 0x04, 0x1B, {0x80, 0x80, 0x00});
    const uint64_t limitNs = sntl::SANITIZE_POLL_LIMIT_SECONDS * UINT64_C(1000000000);
    // The two bounds belong together: the poll must not give up before the limit has passed, and
    // it must not sleep for longer than the limit in total.
    EXPECT_GE(host.nowNs - started, limitNs);
    EXPECT_LE(host.sleptNs - before, limitNs);
}

TEST_F(SntlCommands, SanitizeChecks)
{
    // Apart from the first, these cases ask for something no drive setting would allow. Where a
    // reserved byte is set, the pointer names the set bit: 0x01 in byte 2 gives bit 0, and 0x80 in
    // byte 6 gives bit 7. An unexpected list is reported at byte 7, where the length field starts.
    const ListCase cases[] = {
        {"overwrite without the capability", {0x48, 0x01, 0, 0, 0, 0, 0, 0, 8, 0}, Bytes(8, 0), STATUS_NOT_SUPPORTED,
         0x24, field(1, 4)},
        {"crypto erase with a parameter list", {0x48, 0x03, 0, 0, 0, 0, 0, 0, 8, 0}, Bytes(8, 0),
         STATUS_NOT_SUPPORTED, 0x24, field(7, 7)},
        {"bit 6", {0x48, 0x43, 0, 0, 0, 0, 0, 0, 0, 0}, {}, STATUS_NOT_SUPPORTED, 0x24, field(1, 6)},
        {"service action 04h", {0x48, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}, {}, STATUS_NOT_SUPPORTED, 0x24, field(1, 4)},
        {"reserved byte 2", {0x48, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0}, {}, STATUS_NOT_SUPPORTED, 0x24, field(2, 0)},
        {"reserved byte 6", {0x48, 0x02, 0, 0, 0, 0, 0x80, 0, 0, 0}, {}, STATUS_NOT_SUPPORTED, 0x24, field(6, 7)},
    };
    // 0x03 offers crypto and block erase but no overwrite, which is what makes the well-formed
    // overwrite in the first case fail at its service action.
    open_Nvme([&](sim::SimDriveSpec& spec) { set_Sanitize_Capabilities(spec, 0x03); });
    for (const ListCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 0, c.list);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
    }
    // The record is not cleared between the cases, so this one check covers them all.
    EXPECT_TRUE(nvme_Sent().empty());
}

// NVMe holds 1-16 passes (0 meaning 16): an overwrite count it cannot hold
// is refused at the count, nothing sent, never cut to its low four bits.
TEST_F(SntlCommands, SanitizeRefusesAnOverwriteCountTheDriveCannotHold)
{
    open_Nvme([&](sim::SimDriveSpec& spec) { set_Sanitize_Capabilities(spec, 0x04); });
    // Counts of 0, 17, 31, 31 with invert, and 0 with invert. Cut to four bits, 0x11 would turn
    // into one pass and 0x00 into the NVMe code for 16.
    for (const uint8_t byte0 : {0x00, 0x11, 0x1F, 0x9F, 0x80})
    {
        SCOPED_TRACE(int{byte0});
        const Reply reply = run({0x48, 0x81, 0, 0, 0, 0, 0, 0, 8, 0}, 0, {byte0, 0, 0, 4, 1, 2, 3, 4});
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        // The third argument false marks the pointer as one into the parameter list, not the CDB:
        // byte 0 of the list, bit 4, the top of the count field. ASC 26h goes with faults in the
        // list.
        expect_Sense(reply, 0x05, 0x26, 0x00, field(0, 4, false));
    }
    EXPECT_TRUE(nvme_Sent().empty());
}

// ---- Persistent reservations ----------------------------------------------------

class SntlReservations : public SntlCommands
{
protected:
    // Opens the drive before each reservation test with bit 5 of ONCS set, which announces the
    // reservation commands. The tests then change drive->reservation directly and do not open a
    // drive of their own.
    void SetUp() override
    {
        open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyController[520] |= 0x20; });
    }
    // Builds the 24-byte PERSISTENT RESERVE OUT list: the caller's key in bytes 0-7, the service
    // action key in bytes 8-15, flags in byte 20. Which key counts depends on the action:
    // registering puts the new key second, while reserving and releasing prove themselves with the
    // first.
    static Bytes parameters(uint64_t key, uint64_t serviceActionKey, uint8_t flags = 0)
    {
        Bytes list(24, 0);
        put_Be(list, 0, key, 8);
        put_Be(list, 8, serviceActionKey, 8);
        list[20] = flags;
        return list;
    }
};

TEST_F(SntlReservations, ReadKeysAndFullStatusFromTheReport)
{
    // holder is an index into registrants, not a host or controller ID: 1 means the second entry
    // holds the reservation. Each registrant lists controller ID, host ID and key.
    drive->reservation.generation = 5;
    drive->reservation.type = 1;
    drive->reservation.holder = 1;
    drive->reservation.registrants = {{0x0021, 0x1122334455667788, 0x0102030405060708},
                                      {0x0022, 0x99AABBCCDDEEFF00, 0x1112131415161718}};
    const Reply keys = run({0x5E, 0x00, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    EXPECT_EQ(keys.status, STATUS_SUCCESS);
    // Generation 5, then a length of 16 for two keys of 8 bytes in registration order. The slice
    // takes one byte more than the keys need, to see that the answer ends there.
    EXPECT_EQ(slice(keys.data, 0, 25), (Bytes{0, 0, 0, 5, 0, 0, 0, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13, 0x14,
                                             0x15, 0x16, 0x17, 0x18, 0}));
    const Reply full = run({0x5E, 0x03, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    // READ FULL STATUS uses 32 bytes per registrant here: 24 fixed bytes and 8 for the host ID.
    // Two of them make 64.
    EXPECT_EQ(be32_At(full.data, 4), 64U);
    EXPECT_EQ(full.data[8 + 12], 0x02);   // a registrant
    // Skips the 8-byte header and the first 32-byte descriptor to reach the second registrant, the
    // one holding the reservation.
    const size_t holder = 8 + 32;
    EXPECT_EQ(be64_At(full.data, holder), UINT64_C(0x1112131415161718));
    // Bit 0, the holder flag, joins the 02h that the first registrant shows as well. The
    // reservation type in the next byte goes with it.
    EXPECT_EQ(full.data[holder + 12], 0x03);
    EXPECT_EQ(full.data[holder + 13], 0x01);
    // The controller ID takes the place of the relative target port identifier.
    EXPECT_EQ(be16_At(full.data, holder + 18), 0x0022);
    // The additional descriptor length is 8, and those 8 bytes are the host ID checked next.
    EXPECT_EQ(be32_At(full.data, holder + 20), 8U);
    EXPECT_EQ(be64_At(full.data, holder + 24), UINT64_C(0x99AABBCCDDEEFF00));
    const Reply reservation = run({0x5E, 0x01, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    // READ RESERVATION names the holder's key and leaves the other registrant out. Byte 21 is
    // scope and type: scope 0, type 1.
    EXPECT_EQ(slice(reservation.data, 0, 24), (Bytes{0, 0, 0, 5, 0, 0, 0, 16, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                                    0x18, 0, 0, 0, 0, 0, 0x01, 0, 0}));
}

TEST_F(SntlReservations, RegistrationCountsAreBoundedByTheReport)
{
    // 300 registrants: 169 entries fit 4096 bytes; the holder lies past them.
    for (uint16_t index = 0; index < 300; ++index)
    {
        // Controller ID, host ID and key all follow the index, so a key read back says which entry
        // it came from: entry 168 has 100h + 168.
        drive->reservation.registrants.push_back({index, index, UINT64_C(0x100) + index});
    }
    // Index 200 lies beyond the 169 entries that fit, so the report does not show who holds the
    // reservation.
    drive->reservation.holder = 200;
    drive->reservation.type = 2;
    const Reply keys = run({0x5E, 0x00, 0, 0, 0, 0, 0, 0x10, 0x00, 0}, 4096);
    // The NVMe report has a 24-byte header and 24 bytes per registrant: (4096 - 24) / 24 is 169
    // with a remainder. The length must count those 169 and not the 300 the drive claims, or
    // entries would be read from beyond the report.
    EXPECT_EQ(be32_At(keys.data, 4), 169U * 8);
    EXPECT_EQ(be64_At(keys.data, 8 + 168 * 8), UINT64_C(0x100) + 168);
    // The slot after the last key stays zero although the caller's buffer has room for more.
    EXPECT_EQ(be64_At(keys.data, 8 + 169 * 8), 0U);
    // The largest length the two-byte field can ask for still gives 169 descriptors, so the bound
    // comes from the report and not from the caller's buffer.
    const Reply full = run({0x5E, 0x03, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65535);
    EXPECT_EQ(be32_At(full.data, 4), 169U * 32);
    const Reply reservation = run({0x5E, 0x01, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    // Without the holder's entry there is no key to give, so the answer is a header with length 0,
    // as if nothing were reserved.
    EXPECT_EQ(be32_At(reservation.data, 4), 0U);
}

TEST_F(SntlReservations, RegisterReserveAndRelease)
{
    const uint64_t key = UINT64_C(0xA1A2A3A4A5A6A7A8);
    // The first registration: the reservation key is 0 because this host has none yet, and the new
    // key is the service action key.
    EXPECT_EQ(run({0x5F, 0x00, 0, 0, 0, 0, 0, 0, 24, 0}, 0, parameters(0, key)).status, STATUS_SUCCESS);
    const auto sent = nvme_Sent();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].opcode, NVME_IO_RESERVATION_REGISTER);
    EXPECT_EQ(cdw(sent[0], 10), 2U << 30);   // register, no persistence through power loss
    ASSERT_EQ(drive->reservation.registrants.size(), 1U);
    // The drive keeps the key as the same number, which shows that the list's big-endian bytes
    // were turned round for NVMe.
    EXPECT_EQ(drive->reservation.registrants[0].key, key);

    // The steps depend on each other: reserving needs the key registered above, and releasing
    // needs this reservation. SCSI type 3, exclusive access, is type 2 in NVMe, as the drive's
    // state shows, and is translated back to 3 when read.
    EXPECT_EQ(run({0x5F, 0x01, 0x03, 0, 0, 0, 0, 0, 24, 0}, 0, parameters(key, 0)).status, STATUS_SUCCESS);
    const Reply held = run({0x5E, 0x01, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    EXPECT_EQ(be64_At(held.data, 8), key);
    EXPECT_EQ(held.data[21], 0x03);   // exclusive access
    EXPECT_EQ(drive->reservation.type, 2);

    // A release has to name the same type as the reservation. Afterwards the holder is -1, meaning
    // none, while the registration is untouched.
    EXPECT_EQ(run({0x5F, 0x02, 0x03, 0, 0, 0, 0, 0, 24, 0}, 0, parameters(key, 0)).status, STATUS_SUCCESS);
    EXPECT_EQ(drive->reservation.holder, -1);
    // A conflict is sense, with status SUCCESS.
    const Reply conflict = run({0x5F, 0x01, 0x01, 0, 0, 0, 0, 0, 24, 0}, 0, parameters(key + 1, 0));
    EXPECT_EQ(conflict.status, STATUS_SUCCESS);
    EXPECT_EQ(conflict.key(), 0x0B);
}

TEST_F(SntlReservations, PreemptTakesTheReservationFromAnotherHost)
{
    const uint64_t mine = 0x1111;
    const uint64_t theirs = 0x2222;
    // Entry 0 stands for this host and entry 1 for the other one, which holds the reservation at
    // the start.
    drive->reservation.registrants = {{0x0000, 0, mine}, {0x0009, 0x99, theirs}};
    drive->reservation.holder = 1;
    drive->reservation.type = 1;
    // PREEMPT needs both keys: the first proves that this host is registered, the second names the
    // registrations to remove.
    EXPECT_EQ(run({0x5F, 0x04, 0x01, 0, 0, 0, 0, 0, 24, 0}, 0, parameters(mine, theirs)).status, STATUS_SUCCESS);
    const auto sent = nvme_Sent();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].opcode, NVME_IO_RESERVATION_ACQUIRE);
    EXPECT_EQ(cdw(sent[0], 10), (1U << 8) | 1U);   // write exclusive, preempt
    // The other host's entry is gone, and the holder index has moved from 1 to 0, this host.
    ASSERT_EQ(drive->reservation.registrants.size(), 1U);
    EXPECT_EQ(drive->reservation.holder, 0);
    // CLEAR removes every registration.
    EXPECT_EQ(run({0x5F, 0x03, 0x01, 0, 0, 0, 0, 0, 24, 0}, 0, parameters(mine, 0)).status, STATUS_SUCCESS);
    EXPECT_TRUE(drive->reservation.registrants.empty());
}

TEST_F(SntlReservations, ReservationChecks)
{
    struct Case
    {
        const char* name;
        // An initializer_list merely refers to its array, and that array lives as long as the
        // table entry it is written in. Keep the CDB literals directly in the table; a list copied
        // out of a temporary would dangle.
        std::initializer_list<uint8_t> cdb;
        Bytes list;
        uint8_t asc;
        Bytes specific;
    };
    // Multi-byte fields are reported at their first byte: the list length in bytes 5-8 at byte 5.
    // A length of 16 in the CDB is an invalid CDB field (24h), whereas a correct length of 24 with
    // a 16-byte buffer behind it is a parameter list length error (1Ah).
    const Case cases[] = {
        {"APTPL without persistence", {0x5F, 0x00, 0, 0, 0, 0, 0, 0, 24, 0}, parameters(0, 0, 0x01), 0x26,
         field(17, 0, false)},
        {"TYPE 2", {0x5F, 0x01, 0x02, 0, 0, 0, 0, 0, 24, 0}, parameters(1, 0), 0x24, field(2, 3)},
        {"parameter list of 16 bytes", {0x5F, 0x00, 0, 0, 0, 0, 0, 0, 16, 0}, parameters(0, 1), 0x24, field(5, 7)},
        {"SPEC_I_PT", {0x5F, 0x00, 0, 0, 0, 0, 0, 0, 24, 0}, parameters(0, 1, 0x08), 0x26, field(20, 3, false)},
        {"list beyond the buffer", {0x5F, 0x00, 0, 0, 0, 0, 0, 0, 24, 0}, Bytes(16, 0), 0x1A, field(5, 7)},
        {"service action 08h", {0x5F, 0x08, 0, 0, 0, 0, 0, 0, 24, 0}, parameters(0, 1), 0x24, field(1, 4)},
        {"READ with service action 04h", {0x5E, 0x04, 0, 0, 0, 0, 0, 0, 24, 0}, {}, 0x24, field(1, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty list marks the READ case, which gets a 24-byte buffer for data in; the others
        // send their list and receive nothing.
        const Reply reply = run(c.cdb, c.list.empty() ? 24 : 0, c.list);
        // The status differs between the kinds of refusal, so the loop asks only that it is not
        // SUCCESS and leaves the precise answer to the sense.
        EXPECT_NE(reply.status, STATUS_SUCCESS);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
    }
    EXPECT_TRUE(nvme_Sent().empty());
}

TEST_F(SntlReservations, ReportCapabilities)
{
    // RESCAP with bits 0 to 6 set: persistence through power loss and the six reservation types.
    drive->spec.nvmeIdentifyNamespace[31] = 0x7F;
    drive->spec.nvmeFeatures[NVME_FEATURE_RESERVATION_PERSISTENCE] = 1;
    const Reply reply = run({0x5E, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}, 8);
    // The six types are spread over two bytes: EAh has five bits set (7, 6, 5, 3 and 1) and 01h
    // holds the sixth. In byte 3, 80h says that this mask is valid and 01h that persistence is
    // active, which comes from the feature value set above.
    EXPECT_EQ(reply.data, (Bytes{0x00, 0x08, 0x05, 0x81, 0xEA, 0x01, 0x00, 0x00}));
}

// ---- REPORT SUPPORTED OPERATION CODES -------------------------------------------

TEST_F(SntlCommands, AllSupportedOperationCodes)
{
    open_Nvme();
    // Reporting options 0 ask for all commands. Each one is an 8-byte descriptor behind a 4-byte
    // length.
    const Reply reply = run({0xA3, 0x0C, 0x00, 0, 0, 0, 0, 0, 0x10, 0x00, 0, 0}, 4096);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    // In ascending order, with 3Bh four times because each WRITE BUFFER mode is an entry of its
    // own. SANITIZE, SECURITY PROTOCOL and WRITE LONG are absent, as this drive does not offer
    // them. A new command in the translator's list has to be added here, and the two indexes used
    // below may then move.
    const uint8_t expected[] = {0x00, 0x03, 0x08, 0x0A, 0x12, 0x15, 0x1A, 0x1B, 0x1D, 0x25, 0x28, 0x2A, 0x2F,
                                0x35, 0x3B, 0x3B, 0x3B, 0x3B, 0x42, 0x4D, 0x55, 0x5A, 0x88, 0x8A, 0x8F, 0x91,
                                0x9E, 0xA0, 0xA3, 0xA8, 0xAA, 0xAF};
    // The elements are single bytes, so sizeof is also their number: 32 descriptors of 8 bytes
    // make 256.
    ASSERT_EQ(be32_At(reply.data, 0), sizeof(expected) * 8);
    for (size_t index = 0; index < sizeof(expected); ++index)
    {
        EXPECT_EQ(reply.data[4 + index * 8], expected[index]) << index;
    }
    // Entry 14 is the first WRITE BUFFER entry: service action 0005h, the flag 01h saying that the
    // service action is valid, and a CDB length of 10. Entry 26 is the 16-byte command 9Eh with
    // service action 10h.
    EXPECT_EQ(slice(reply.data, 4 + 14 * 8, 8), (Bytes{0x3B, 0, 0, 0x05, 0, 0x01, 0, 10}));
    EXPECT_EQ(slice(reply.data, 4 + 26 * 8, 8), (Bytes{0x9E, 0, 0, 0x10, 0, 0x01, 0, 16}));

    // Byte 2 bit 7 (RCTD) asks for command timeouts too. Each descriptor then grows from 8 to 20
    // bytes, which is why the offsets below step by 20.
    const Reply timeouts = run({0xA3, 0x0C, 0x80, 0, 0, 0, 0, 0, 0x10, 0x00, 0, 0}, 4096);
    ASSERT_EQ(be32_At(timeouts.data, 0), sizeof(expected) * 20);
    for (size_t index = 0; index < sizeof(expected); ++index)
    {
        // Flag 02h announces the timeouts descriptor. It starts at byte 8 with its own length,
        // 000Ah, for the 10 bytes that follow.
        EXPECT_EQ(timeouts.data[4 + index * 20 + 5] & 0x02, 0x02) << index;
        EXPECT_EQ(be16_At(timeouts.data, 4 + index * 20 + 8), 0x0A) << index;
    }
}

TEST_F(SntlCommands, OneSupportedOperationCode)
{
    // options is byte 2 of the CDB: the form of the question in bits 2:0 and RCTD in bit 7.
    // expected is the answer from its first byte on.
    struct Case
    {
        const char* name;
        uint8_t options;
        uint8_t opcode;
        uint8_t serviceAction;
        Bytes expected;
    };
    // The second byte of the answer says 3 for supported and 1 for not supported. A supported
    // command is followed by usage data as long as its CDB; otherwise the length is 1 and just the
    // operation code comes back. Timeouts set bit 7 as well, giving 83h or 81h, and add 12 bytes:
    // 000Ah and ten zeros.
    const Case cases[] = {
        {"READ (10)", 0x01, 0x28, 0, {0, 0x03, 0, 10, 0x28, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0}},
        {"WRITE BUFFER needs its service action", 0x01, 0x3B, 0, {0, 0x01, 0, 1, 0x3B}},
        {"WRITE BUFFER mode 05h", 0x02, 0x3B, 0x05, {0, 0x03, 0, 10, 0x3B, 0x05, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}},
        {"SECURITY PROTOCOL IN without security", 0x01, 0xA2, 0, {0, 0x01, 0, 1, 0xA2}},
        {"options 011b as 001b", 0x03, 0x00, 0, {0, 0x03, 0, 6, 0, 0, 0, 0, 0, 0}},
        {"options 011b never takes the service action", 0x03, 0x3B, 0x05, {0, 0x01, 0, 1, 0x3B}},
        // With RCTD: CTDP set, and the timeouts descriptor after the usage data.
        {"RCTD, supported", 0x81, 0x00, 0, {0, 0x83, 0, 6, 0, 0, 0, 0, 0, 0, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"RCTD, not supported", 0x81, 0xA2, 0, {0, 0x81, 0, 1, 0xA2, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    open_Nvme();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run({0xA3, 0x0C, c.options, c.opcode, 0, c.serviceAction, 0, 0, 0x01, 0x00, 0, 0}, 256);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(slice(reply.data, 0, c.expected.size()), c.expected);
        // One byte past the expected answer has to be zero, so usage data that runs too long is
        // noticed.
        EXPECT_EQ(reply.data[c.expected.size()], 0);
    }
    for (const uint8_t options : {0x04, 0x05})
    {
        // Options 4 and 5 have bit 2 set, the top of the three-bit field, and the pointer names
        // it.
        expect_Sense(run({0xA3, 0x0C, options, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0}, 256), 0x05, 0x24, 0x00, field(2, 2));
    }
}

// SANITIZE's service actions follow the erase methods the controller offers
// (SANICAP bit 0 crypto erase, bit 1 block erase, bit 2 overwrite): each is
// reported supported, in the one-command form and in the all-commands list,
// exactly when its method is there; EXIT FAILURE MODE with any method, and
// no SANITIZE at all without one.
TEST_F(SntlCommands, SanitizeServiceActionsFollowTheEraseMethods)
{
    struct Case
    {
        const char* name;
        uint8_t sanicap;
        std::vector<uint8_t> listed;   // service actions of 48h in the all-commands list, in order
    };
    // EXIT FAILURE MODE (1Fh) stands last wherever any method exists and is missing from the empty
    // case. The order matters, because the all-commands answer is compared byte for byte.
    const Case cases[] = {
        {"crypto erase only", 0x01, {0x03, 0x1F}},
        {"block erase only", 0x02, {0x02, 0x1F}},
        {"overwrite only", 0x04, {0x01, 0x1F}},
        {"block erase and overwrite", 0x06, {0x01, 0x02, 0x1F}},
        {"every method", 0x07, {0x01, 0x02, 0x03, 0x1F}},
        {"none", 0x00, {}},
    };
    // The usage data of each service action when supported.
    const std::pair<uint8_t, Bytes> usage[] = {
        {0x01, {0x48, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00}},
        {0x02, {0x48, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x03, {0x48, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x1F, {0x48, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Nvme([&](sim::SimDriveSpec& spec) { set_Sanitize_Capabilities(spec, c.sanicap); });
        for (const auto& [serviceAction, data] : usage)
        {
            SCOPED_TRACE(testing::Message() << "service action " << std::hex << int(serviceAction));
            // The table lists what should be offered, so a service action missing from it must be
            // reported as not supported. Each case thus tests the refusals as well.
            const bool supported =
                std::find(c.listed.begin(), c.listed.end(), serviceAction) != c.listed.end();
            const Reply reply = run({0xA3, 0x0C, 0x02, 0x48, 0, serviceAction, 0, 0, 0x01, 0x00, 0, 0}, 256);
            EXPECT_EQ(reply.status, STATUS_SUCCESS);
            // The two forms differ in length: a supported action announces 10 bytes of usage data,
            // appended below; an unsupported one ends after the operation code.
            Bytes expected = supported ? Bytes{0x00, 0x03, 0x00, 10} : Bytes{0x00, 0x01, 0x00, 1, 0x48};
            if (supported)
            {
                expected.insert(expected.end(), data.begin(), data.end());
            }
            EXPECT_EQ(slice(reply.data, 0, expected.size()), expected);
            EXPECT_EQ(reply.data[expected.size()], 0);
        }
        const Reply all = run({0xA3, 0x0C, 0x00, 0, 0, 0, 0, 0, 0x10, 0x00, 0, 0}, 4096);
        ASSERT_EQ(all.status, STATUS_SUCCESS);
        Bytes sanitize;
        // The length at the front does not count its own four bytes, hence the 4 on both sides.
        // Steps of 8 are right only because timeouts were not asked for.
        for (size_t at = 4; at + 8 <= 4 + be32_At(all.data, 0); at += 8)
        {
            // Every SANITIZE descriptor is collected in the order found. Comparing the whole
            // sequence catches a missing, doubled or misplaced entry, and for the drive without
            // methods both sides are empty.
            if (all.data[at] == 0x48)
            {
                const Bytes descriptor = slice(all.data, at, 8);
                sanitize.insert(sanitize.end(), descriptor.begin(), descriptor.end());
            }
        }
        Bytes expected;
        for (const uint8_t serviceAction : c.listed)
        {
            const Bytes descriptor = {0x48, 0x00, 0x00, serviceAction, 0x00, 0x01, 0x00, 10};
            expected.insert(expected.end(), descriptor.begin(), descriptor.end());
        }
        EXPECT_EQ(sanitize, expected);
    }
}

// SANITIZE runs exactly the service actions the controller's erase methods
// offer, by the same rule its supported operation codes report: each other
// one is an invalid field at byte 1 bit 4, nothing sent; without any method
// the command itself is not known.
TEST_F(SntlCommands, SanitizeRunsTheServiceActionsOfTheEraseMethods)
{
    struct Action
    {
        uint8_t serviceAction;
        uint8_t nvmeAction;   // SANACT, CDW10 bits 2:0
        uint8_t needs;        // the SANICAP bits of which one must be set
    };
    // The mask 07h for EXIT FAILURE MODE means that any one of the three methods is enough; the
    // other actions each hang on a single bit.
    const Action actions[] = {
        {0x01, NVME_SANITIZE_OVERWRITE, 0x04},
        {0x02, NVME_SANITIZE_BLOCK_ERASE, 0x02},
        {0x03, NVME_SANITIZE_CRYPTO_ERASE, 0x01},
        {0x1F, NVME_SANITIZE_EXIT_FAILURE_MODE, 0x07},
    };
    // No method, then each method alone. With a single bit set, a service action that looks at the
    // wrong capability bit is caught.
    for (const uint8_t sanicap : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0x02}, uint8_t{0x04}})
    {
        for (const Action& a : actions)
        {
            SCOPED_TRACE(testing::Message() << "SANICAP " << int(sanicap) << ", service action " << std::hex
                                            << int(a.serviceAction));
            open_Nvme([&](sim::SimDriveSpec& spec) { set_Sanitize_Capabilities(spec, sanicap); });
            const bool overwrite = a.serviceAction == 0x01;
            // IMMED is set throughout, so an accepted action sends one command and no status reads
            // follow. Only the overwrite has a parameter list, 8 bytes with one pass; the others
            // would be refused with one.
            const Reply reply = run({0x48, static_cast<uint8_t>(0x80 | a.serviceAction), 0, 0, 0, 0, 0, 0,
                                     static_cast<uint8_t>(overwrite ? 8 : 0), 0},
                                    0, overwrite ? Bytes{0x01, 0x00, 0x00, 0x04, 0, 0, 0, 0} : Bytes{});
            const auto sent = nvme_Sent();
            if ((sanicap & a.needs) != 0)
            {
                EXPECT_EQ(reply.status, STATUS_SUCCESS);
                ASSERT_EQ(sent.size(), 1U);
                EXPECT_EQ(sent[0].opcode, NVME_ADMIN_SANITIZE);
                // Just the action bits are compared, because the overwrite also puts its pass
                // count into CDW10.
                EXPECT_EQ(cdw(sent[0], 10) & 0x07, uint32_t{a.nvmeAction});
            }
            else
            {
                EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
                // The two refusals tell a host different things: 20h at byte 0 says the command
                // does not exist on this drive, 24h at the service action says that another one
                // would work.
                if (sanicap == 0)
                {
                    expect_Sense(reply, 0x05, 0x20, 0x00, field(0, 7));
                }
                else
                {
                    expect_Sense(reply, 0x05, 0x24, 0x00, field(1, 4));
                }
                EXPECT_TRUE(sent.empty());
            }
        }
    }
}

// The usage data of every command the translator lists, on a controller with
// every capability (security, firmware, write uncorrectable, dataset
// management, the three sanitize methods): the operation code, then the bits
// of each further CDB byte the translator reads.
TEST_F(SntlCommands, UsageDataOfEveryCommand)
{
    const Bytes ff8(8, 0xFF);
    const Bytes ff12(12, 0xFF);
    // Strings byte vectors together, so that long runs of FFh in the 12- and 16-byte commands need
    // not be written out.
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts)
        {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    struct Case
    {
        uint8_t opcode;
        int serviceAction; // -1: asked without one (options 001b)
        Bytes usage;
    };
    // Each set bit is one the translator looks at. For START STOP UNIT, F7h leaves out bit 3 of
    // byte 4. The masks of 3FFE00h for WRITE BUFFER leave the low nine bits clear. For the 12- and
    // 16-byte block commands, the run of FFh covers the LBA and the count: 4 + 4 and 8 + 4 bytes.
    // A check added for another CDB bit has to show up here.
    const Case cases[] = {
        {0x00, -1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x03, -1, {0x03, 0x01, 0x00, 0x00, 0xFF, 0x00}},
        {0x08, -1, {0x08, 0x1F, 0xFF, 0xFF, 0xFF, 0x00}},
        {0x0A, -1, {0x0A, 0x1F, 0xFF, 0xFF, 0xFF, 0x00}},
        {0x12, -1, {0x12, 0x01, 0xFF, 0xFF, 0xFF, 0x00}},
        {0x15, -1, {0x15, 0x11, 0x00, 0x00, 0xFF, 0x00}},
        {0x1A, -1, {0x1A, 0x08, 0x3F, 0xFF, 0xFF, 0x00}},
        {0x1B, -1, {0x1B, 0x00, 0x00, 0x0F, 0xF7, 0x00}},
        {0x1D, -1, {0x1D, 0xE4, 0x00, 0x00, 0x00, 0x00}},
        {0x25, -1, {0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x28, -1, {0x28, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00}},
        {0x2A, -1, {0x2A, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00}},
        {0x2F, -1, {0x2F, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00}},
        {0x35, -1, {0x35, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00}},
        {0x3F, -1, {0x3F, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {0x42, -1, {0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00}},
        {0x4D, -1, {0x4D, 0x00, 0x7F, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
        {0x55, -1, {0x55, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00}},
        {0x5A, -1, {0x5A, 0x18, 0x3F, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00}},
        {0x88, -1, join({{0x88, 0x08}, ff12, {0x00, 0x00}})},
        {0x8A, -1, join({{0x8A, 0x08}, ff12, {0x00, 0x00}})},
        {0x8F, -1, join({{0x8F, 0x06}, ff12, {0x00, 0x00}})},
        {0x91, -1, join({{0x91, 0x00}, ff12, {0x00, 0x00}})},
        {0xA0, -1, {0xA0, 0x00, 0x13, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0xA2, -1, {0xA2, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0xA8, -1, join({{0xA8, 0x08}, ff8, {0x00, 0x00}})},
        {0xAA, -1, join({{0xAA, 0x08}, ff8, {0x00, 0x00}})},
        {0xAF, -1, join({{0xAF, 0x06}, ff8, {0x00, 0x00}})},
        {0xB5, -1, {0xB5, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x3B, 0x05, {0x3B, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00}},
        {0x3B, 0x0D, {0x3B, 0x8D, 0x00, 0x3F, 0xFE, 0x00, 0x3F, 0xFE, 0x00, 0x00}},
        {0x3B, 0x0E, {0x3B, 0x0E, 0x00, 0x3F, 0xFE, 0x00, 0x3F, 0xFE, 0x00, 0x00}},
        {0x3B, 0x0F, {0x3B, 0x0F, 0x00, 0x3F, 0xFE, 0x00, 0x3F, 0xFE, 0x00, 0x00}},
        {0x48, 0x01, {0x48, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00}},
        {0x48, 0x02, {0x48, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x48, 0x03, {0x48, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x48, 0x1F, {0x48, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x9E, 0x10, join({{0x9E, 0x10}, Bytes(8, 0x00), {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}})},
        {0x9F, 0x11, join({{0x9F, 0xD1}, ff8, Bytes(6, 0x00)})},
        {0xA3, 0x0C, join({{0xA3, 0x0C, 0x87}, Bytes(7, 0xFF), {0x00, 0x00}})},
    };
    open_Nvme([this](sim::SimDriveSpec& spec) {
        spec.nvmeIdentifyController[256] |= 0x05;   // OACS: security, firmware
        spec.nvmeIdentifyController[520] |= 0x06;   // ONCS: write uncorrectable, dataset management
        set_Sanitize_Capabilities(spec, 0x07);
    });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.opcode) << "/" << c.serviceAction);
        const bool withAction = c.serviceAction >= 0;
        // Options 2 are for commands with service actions and options 1 for those without. Asking
        // for 3Bh or 48h by options 1 would come back as not supported, so the -1 in the table
        // selects the form.
        const Reply reply = run({0xA3, 0x0C, static_cast<uint8_t>(withAction ? 0x02 : 0x01), c.opcode, 0,
                                 static_cast<uint8_t>(withAction ? c.serviceAction : 0), 0, 0, 0x01, 0x00, 0, 0},
                                256);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        // The fourth byte is the length of the usage data, which equals the CDB length of the
        // command: 6, 10, 12 or 16.
        const Bytes expected = join({{0x00, 0x03, 0x00, static_cast<uint8_t>(c.usage.size())}, c.usage});
        EXPECT_EQ(slice(reply.data, 0, expected.size()), expected);
    }
}

// ---- LOG SENSE ------------------------------------------------------------------

TEST_F(SntlCommands, LogPagesFromTheHealthLog)
{
    // The health log is little-endian with fixed places: temperature in kelvin at byte 1, then
    // 16-byte counters from byte 32. Read and write command counts are at 64 and 80. The threshold
    // of 343 K serves as the reference temperature.
    open_Nvme([](sim::SimDriveSpec& spec) {
        Bytes health(512, 0);
        put_Le(health, 1, 318, 2);   // 45 degrees
        health[5] = 7;               // percentage used
        put_Le(health, 32, 3, 8);    // data units read
        put_Le(health, 48, 1, 8);    // data units written
        put_Le(health, 64, 1000, 8);
        put_Le(health, 80, 2000, 8);
        put_Le(health, 128, 10, 8);   // power-on hours
        spec.nvmeLogPages[NVME_LOG_SMART_HEALTH] = health;
        spec.nvmeFeatures[NVME_FEATURE_TEMPERATURE_THRESHOLD] = 343;
        spec.nvmeIdentifyNamespace[130] = 12;   // 4096-byte blocks
    });
    struct Case
    {
        const char* name;
        uint8_t page;
        uint8_t pointer;
        Bytes expected;
    };
    // Page length 68 is one parameter: a 4-byte header and 64 bytes of data, eight counters of 8
    // bytes.
    Bytes statistics = {0x19, 0, 0, 68, 0x00, 0x01, 0x03, 64};
    // Read commands, write commands, blocks received, blocks sent. A data unit is 1000 times 512
    // bytes, or 512000 bytes, which is 125 blocks of 4096. One unit written gives 125 and three
    // units read give 375, so writes come before reads here although the health log has them the
    // other way round.
    for (uint64_t value : {UINT64_C(1000), UINT64_C(2000), UINT64_C(125), UINT64_C(375)})
    {
        const size_t at = statistics.size();
        statistics.resize(at + 8, 0);
        put_Be(statistics, at, value, 8);
    }
    // The four counters without a source stay zero: 4 bytes of page header and 68 of parameter
    // make 72.
    statistics.resize(72, 0);
    // Kelvin less 273: 318 gives 45 and 343 gives 70. Ten power-on hours are 600 minutes, 0258h,
    // in the background scan page. With a parameter pointer of 1, the temperature page drops
    // parameter 0 and its length falls from 12 to 6.
    const Case cases[] = {
        {"temperature", 0x0D, 0, {0x0D, 0, 0, 12, 0, 0, 0x03, 2, 0, 45, 0, 1, 0x03, 2, 0, 70}},
        {"reference temperature", 0x0D, 1, {0x0D, 0, 0, 6, 0, 1, 0x03, 2, 0, 70, 0, 0, 0, 0, 0, 0}},
        {"solid state media", 0x11, 0, {0x11, 0, 0, 8, 0, 1, 0x03, 4, 0, 0, 0, 7}},
        {"background scan", 0x15, 0, {0x15, 0, 0, 16, 0, 0, 0x03, 12, 0, 0, 0x02, 0x58, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"general statistics", 0x19, 0, statistics},
        {"informational exceptions", 0x2F, 0, {0x2F, 0, 0, 7, 0, 0, 0x23, 3, 0, 0, 45}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 0x40 puts 01b into the page control bits 7:6, asking for cumulative values. The
        // parameter pointer is in bytes 5-6; the small pointers used here need just byte 6.
        const Reply reply = run({0x4D, 0x00, static_cast<uint8_t>(0x40 | c.page), 0, 0, 0, c.pointer, 0x02, 0x00, 0},
                                512);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        Bytes expected = c.expected;
        expected.resize(512, 0);
        EXPECT_EQ(reply.data, expected);
    }
}

// An NVMe temperature of FFFFh or 0 K is no reading: the temperature pages
// answer FFh, the SCSI temperature that is none, for the composite
// temperature (0Dh parameter 0000h, 2Fh) and for a threshold of FFFFh (the
// reference temperature of 0Dh). One step inside either end is a reading,
// its byte by the page's rule (the low byte less 11h): 1 K gives F0h, FFFEh
// gives EDh; 273 K is 0 C, a reading of 0.
TEST_F(SntlCommands, TemperaturesWithoutAReadingAreFFh)
{
    struct Case
    {
        const char* name;
        uint16_t composite;   // kelvin
        uint16_t threshold;   // kelvin
        uint8_t current;
        uint8_t reference;
    };
    // The rule on the low byte, traced: 318 is 13Eh, and 3Eh - 11h is 2Dh, or 45; 343 is 157h, and
    // 57h - 11h is 46h, or 70. The last case pairs a good reading with a missing threshold, so
    // each value must be judged by itself.
    const Case cases[] = {
        {"0 K", 0, 343, 0xFF, 70},
        {"1 K", 1, 343, 0xF0, 70},
        {"273 K", 273, 343, 0x00, 70},
        {"FFFEh", 0xFFFE, 0xFFFE, 0xED, 0xED},
        {"FFFFh", 0xFFFF, 0xFFFF, 0xFF, 0xFF},
        {"318 K beside a threshold of FFFFh", 318, 0xFFFF, 45, 0xFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Nvme([&](sim::SimDriveSpec& spec) {
            Bytes health(512, 0);
            put_Le(health, 1, c.composite, 2);
            spec.nvmeLogPages[NVME_LOG_SMART_HEALTH] = health;
            spec.nvmeFeatures[NVME_FEATURE_TEMPERATURE_THRESHOLD] = c.threshold;
        });
        const Reply temperature = run({0x4D, 0x00, 0x4D, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
        ASSERT_EQ(temperature.status, STATUS_SUCCESS);
        // Current temperature in byte 9 and reference temperature in byte 15, each behind its own
        // parameter header. Both headers stay in place when a reading is missing.
        EXPECT_EQ(slice(temperature.data, 0, 16),
                  (Bytes{0x0D, 0, 0, 12, 0, 0, 0x03, 2, 0, c.current, 0, 1, 0x03, 2, 0, c.reference}));
        // 0x6F is page 2Fh with page control 01b. Its temperature byte has to agree with page 0Dh,
        // so one rule must serve both pages.
        const Reply exceptions = run({0x4D, 0x00, 0x6F, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
        ASSERT_EQ(exceptions.status, STATUS_SUCCESS);
        EXPECT_EQ(slice(exceptions.data, 0, 11), (Bytes{0x2F, 0, 0, 7, 0, 0, 0x23, 3, 0, 0, c.current}));
    }
}

// The counters of the health log are 128 bits wide: a value or a product
// that needs more than 64 bits is reported as all ones.
TEST_F(SntlCommands, CountersAtTheEdgeOf64Bits)
{
    // The first three numbers go into the health log, the last three are what the two log pages
    // must answer.
    struct Case
    {
        const char* name;
        uint64_t hours;
        uint64_t unitsWritten;
        uint64_t readCommandsHigh;   // the upper 64 bits of the read-command counter
        uint32_t minutes;            // background scan: accumulated power-on minutes
        uint64_t blocksReceived;     // general statistics: logical blocks received
        uint64_t readCommands;
    };
    // 307445734561825860 h x 60 = FFFFFFFFFFFFFFF0h minutes; one hour more does not fit.
    // 36028797018963 units x 512000 bytes fit in 64 bits; one unit more does not.
    const Case cases[] = {
        {"largest values that fit", UINT64_C(307445734561825860), UINT64_C(36028797018963), 0, 0xFFFFFFF0,
         UINT64_C(36028797018963000), UINT64_C(0xFFFFFFFFFFFFFFFE)},
        {"one step past", UINT64_C(307445734561825861), UINT64_C(36028797018964), 1, 0xFFFFFFFF, UINT64_MAX,
         UINT64_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The low half of the read-command counter is the same in both cases. Only the upper half
        // at byte 72 changes from 0 to 1, so an answer of all ones proves that the upper half was
        // looked at.
        open_Nvme([&](sim::SimDriveSpec& spec) {
            Bytes health(512, 0);
            put_Le(health, 48, c.unitsWritten, 8);
            put_Le(health, 64, UINT64_C(0xFFFFFFFFFFFFFFFE), 8);
            put_Le(health, 72, c.readCommandsHigh, 8);
            put_Le(health, 128, c.hours, 8);
            spec.nvmeLogPages[NVME_LOG_SMART_HEALTH] = health;
        });
        const Reply scan = run({0x4D, 0x00, 0x55, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
        ASSERT_EQ(scan.status, STATUS_SUCCESS);
        Bytes minutes(4, 0);
        put_Be(minutes, 0, c.minutes, 4);
        // Byte 8 follows 4 bytes of page header and 4 of parameter header.
        EXPECT_EQ(slice(scan.data, 8, 4), minutes);
        const Reply statistics = run({0x4D, 0x00, 0x59, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
        ASSERT_EQ(statistics.status, STATUS_SUCCESS);
        // The first three counters: read commands, write commands (zero in this log) and blocks
        // received. 36028797018963 units times 1000 are 36028797018963000 blocks of 512 bytes. One
        // unit more would still fit as a block count, but its byte count does not, and that
        // decides.
        Bytes expected(24, 0);
        put_Be(expected, 0, c.readCommands, 8);
        put_Be(expected, 16, c.blocksReceived, 8);
        EXPECT_EQ(slice(statistics.data, 8, 24), expected);
    }
}

TEST_F(SntlCommands, SupportedLogPagesAndSelfTestResults)
{
    open_Nvme([](sim::SimDriveSpec& spec) {
        // The self-test log is a 4-byte header and 20 entries of 28 bytes, 564 in all. Result 0Fh
        // in an entry means that it is unused.
        Bytes tests(564, 0);
        for (size_t entry = 0; entry < 20; ++entry)
        {
            tests[4 + entry * 28] = 0x0F;   // no test recorded
        }
        tests[4] = 0x21;        // extended test, aborted by a reset
        tests[5] = 3;           // segment
        tests[6] = 0x02;        // failing LBA valid
        // Within an entry the hours start at byte 4 and the failing LBA at byte 16, so in the
        // first entry they are at 8 and 20. 70000 hours do not fit into 16 bits, on purpose.
        put_Le(tests, 8, 70000, 8);
        put_Le(tests, 20, 0x1234, 8);
        spec.nvmeLogPages[NVME_LOG_DEVICE_SELF_TEST] = tests;
    });
    const Reply supported = run({0x4D, 0, 0x40, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
    // Seven page codes in ascending order, page 00h itself included.
    EXPECT_EQ(slice(supported.data, 0, 12), (Bytes{0, 0, 0, 7, 0x00, 0x0D, 0x10, 0x11, 0x15, 0x19, 0x2F, 0}));
    // Subpage FFh asks for page and subpage pairs: eight pairs of two bytes make the length 16.
    // The pair 00h/FFh, this very list, is the one that the plain list does not have.
    const Reply subpages = run({0x4D, 0, 0x40, 0xFF, 0, 0, 0, 0x02, 0x00, 0}, 512);
    EXPECT_EQ(slice(subpages.data, 0, 20),
              (Bytes{0x40, 0xFF, 0, 16, 0, 0, 0, 0xFF, 0x0D, 0, 0x10, 0, 0x11, 0, 0x15, 0, 0x19, 0, 0x2F, 0}));

    const Reply results = run({0x4D, 0, 0x50, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
    ASSERT_EQ(results.status, STATUS_SUCCESS);
    // The page length 0190h is 400, for 20 parameters of 20 bytes. 21h becomes 41h since the test
    // code moves from bits 7:4 to bits 7:5. The hours are held at FFFFh, the LBA 1234h is
    // big-endian, and result 1 gives the sense 0Bh, 40h/81h.
    EXPECT_EQ(slice(results.data, 0, 24), (Bytes{0x10, 0, 0x01, 0x90, 0, 1, 0x03, 0x10, 0x41, 3, 0xFF, 0xFF, 0, 0, 0, 0,
                                                0, 0, 0x12, 0x34, 0x0B, 0x40, 0x81, 0}));
    // An unused entry still gets its parameter, with number and header but 16 zero bytes, so the
    // page keeps its full length.
    EXPECT_EQ(slice(results.data, 24, 20), (Bytes{0, 2, 0x03, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slice(results.data, 4 + 19 * 20, 4), (Bytes{0, 20, 0x03, 0x10}));
    // Byte 404 is the first one after the 4-byte header and 400 bytes of parameters.
    EXPECT_EQ(results.data[404], 0);
    // From parameter 19 on: parameters 19 and 20, the page length stays 400.
    const Reply tail = run({0x4D, 0, 0x50, 0, 0, 0, 19, 0x02, 0x00, 0}, 512);
    EXPECT_EQ(slice(tail.data, 0, 8), (Bytes{0x10, 0, 0x01, 0x90, 0, 19, 0x03, 0x10}));
    EXPECT_EQ(slice(tail.data, 24, 4), (Bytes{0, 20, 0x03, 0x10}));

    // Without self-test support the page is neither listed nor answered.
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyController[256] = 0x06; });
    const Reply without = run({0x4D, 0, 0x40, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
    // 06h clears bit 4 of OACS, the one for the self-test command. Page 10h disappears and the
    // length drops to 6.
    EXPECT_EQ(slice(without.data, 0, 11), (Bytes{0, 0, 0, 6, 0x00, 0x0D, 0x11, 0x15, 0x19, 0x2F, 0}));
    // The refusal points to byte 2 bit 5, the top of the page code, just as for a page that was
    // never known.
    expect_Sense(run({0x4D, 0, 0x50, 0, 0, 0, 0, 0x02, 0x00, 0}, 512), 0x05, 0x24, 0x00, field(2, 5));
}

// Each entry of the drive's self-test log becomes one 20-byte parameter:
// the test code and result, the segment, the power-on hours held to 16 bits,
// the failing LBA when the entry marks it valid, and the sense of the result.
TEST_F(SntlCommands, SelfTestResultParametersFromTheLogEntries)
{
    struct Case
    {
        const char* name;
        uint8_t status;   // entry byte 0: test code << 4 | result
        uint8_t segment;
        uint64_t hours;
        bool lbaValid;
        Bytes expected;   // parameter bytes 4-19
    };
    const Bytes noLba(8, 0xFF);
    // Lays out bytes 4-19 of a parameter: code and result, segment, two bytes of hours, eight of
    // LBA, three of sense, and a last byte left zero.
    const auto parameter = [](uint8_t codeAndResult, uint8_t segment, uint16_t hours, const Bytes& lba,
                              std::array<uint8_t, 3> sense) {
        Bytes bytes(16, 0);
        bytes[0] = codeAndResult;
        bytes[1] = segment;
        put_Be(bytes, 2, hours, 2);
        std::copy(lba.begin(), lba.end(), bytes.begin() + 4);
        std::copy(sense.begin(), sense.end(), bytes.begin() + 12);
        return bytes;
    };
    const Bytes lba = {0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // Codes 1 and 2 move up to 20h and 40h, while the vendor code Eh becomes 0. The hours stop at
    // FFFFh: 100000001h must not wrap to 1. The third sense byte is 80h plus the result, and the
    // key goes by the result: 4h for 6 and 7, Bh for 5, 8 and 9, 0h for 10 and 14. An unused entry
    // gives zeros in spite of its segment and LBA.
    const Case cases[] = {
        {"short test passed at 65534 h", 0x10, 0, 65534, false, parameter(0x20, 0, 0xFFFE, noLba, {0, 0, 0})},
        {"extended test, result 5, at 65535 h", 0x25, 2, 65535, true, parameter(0x45, 2, 0xFFFF, lba, {0x0B, 0x40, 0x85})},
        {"vendor test code, result 6, at 65536 h", 0xE6, 1, 65536, false,
         parameter(0x06, 1, 0xFFFF, noLba, {0x04, 0x40, 0x86})},
        {"result 7 past 32 bits of hours", 0x17, 0, UINT64_C(0x100000001), false,
         parameter(0x27, 0, 0xFFFF, noLba, {0x04, 0x40, 0x87})},
        {"result 8", 0x18, 0, 8, false, parameter(0x28, 0, 8, noLba, {0x0B, 0x40, 0x88})},
        {"result 9", 0x29, 0, 9, false, parameter(0x49, 0, 9, noLba, {0x0B, 0x40, 0x89})},
        {"result 10", 0x1A, 0, 10, false, parameter(0x2A, 0, 10, noLba, {0x00, 0x40, 0x8A})},
        {"result 14", 0x1E, 0, 14, false, parameter(0x2E, 0, 14, noLba, {0x00, 0x40, 0x8E})},
        {"no test recorded", 0x1F, 3, 15, true, Bytes(16, 0)},
    };
    open_Nvme([&](sim::SimDriveSpec& spec) {
        Bytes tests(564, 0);
        for (size_t entry = 0; entry < 20; ++entry)
        {
            tests[4 + entry * 28] = 0x0F;
        }
        // The cases overwrite the first entries and the rest stay unused. The log has 20 entries,
        // so the table must not grow beyond 20 cases, or these writes leave the vector.
        for (size_t entry = 0; entry < std::size(cases); ++entry)
        {
            const size_t at = 4 + entry * 28;
            tests[at] = cases[entry].status;
            tests[at + 1] = cases[entry].segment;
            tests[at + 2] = cases[entry].lbaValid ? 0x02 : 0x00;
            put_Le(tests, at + 4, cases[entry].hours, 8);
            // The same LBA is stored in every case, even where it is not marked valid. An answer
            // of all FFh therefore proves that the flag was obeyed.
            put_Le(tests, at + 16, UINT64_C(0x0000010203040506), 8);
        }
        spec.nvmeLogPages[NVME_LOG_DEVICE_SELF_TEST] = tests;
    });
    const Reply results = run({0x4D, 0, 0x50, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
    ASSERT_EQ(results.status, STATUS_SUCCESS);
    for (size_t entry = 0; entry < std::size(cases); ++entry)
    {
        SCOPED_TRACE(cases[entry].name);
        const size_t at = 4 + entry * 20;
        // Parameter numbers start at 1, so log entry 0 is parameter 1.
        EXPECT_EQ(slice(results.data, at, 4), (Bytes{0, static_cast<uint8_t>(entry + 1), 0x03, 0x10}));
        EXPECT_EQ(slice(results.data, at + 4, 16), cases[entry].expected);
    }
}

TEST_F(SntlCommands, LogSenseChecks)
{
    struct Case
    {
        const char* name;
        std::initializer_list<uint8_t> cdb;
        Bytes specific;
    };
    // Page control 00b (threshold values) is reported at byte 2 bit 7, an unavailable page at bit
    // 5 of the same byte: the two fields share it. A pointer past the last parameter is reported
    // at byte 5, where that field starts, though the value is in byte 6.
    const Case cases[] = {
        {"threshold values", {0x4D, 0, 0x0D, 0, 0, 0, 0, 0x02, 0, 0}, field(2, 7)},
        {"temperature from parameter 2", {0x4D, 0, 0x4D, 0, 0, 0, 2, 0x02, 0, 0}, field(5, 7)},
        {"start-stop page of a solid-state drive", {0x4D, 0, 0x4E, 0, 0, 0, 0, 0x02, 0, 0}, field(2, 5)},
        {"unknown page", {0x4D, 0, 0x43, 0, 0, 0, 0, 0x02, 0, 0}, field(2, 5)},
        {"subpage 01h", {0x4D, 0, 0x4D, 0x01, 0, 0, 0, 0x02, 0, 0}, field(3, 7)},
        {"PPC", {0x4D, 0x02, 0x4D, 0, 0, 0, 0, 0x02, 0, 0}, field(1, 1)},
    };
    open_Nvme();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 512);
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        expect_Sense(reply, 0x05, 0x24, 0x00, c.specific);
    }
    // The CDB is judged before the drive is asked: none of these refusals costs a log read.
    EXPECT_TRUE(nvme_Sent().empty());

    // Each page takes parameter pointers up to its last parameter.
    struct Limit
    {
        uint8_t page;
        uint8_t last;
    };
    // The largest pointer each page accepts, which is the number of its last parameter. Pages
    // whose one parameter is 0 accept no other pointer; page 11h starts at parameter 1 and takes 0
    // and 1.
    const Limit limits[] = {{0x0D, 1}, {0x10, 20}, {0x11, 1}, {0x15, 0}, {0x19, 1}, {0x2F, 0}};
    // The successful reads below need a threshold for page 0Dh and a self-test log for page 10h.
    // Both go into the simulated drive after it was opened.
    drive->spec.nvmeFeatures[NVME_FEATURE_TEMPERATURE_THRESHOLD] = 343;
    drive->spec.nvmeLogPages[NVME_LOG_DEVICE_SELF_TEST] = Bytes(564, 0);
    for (const Limit& limit : limits)
    {
        SCOPED_TRACE(testing::Message() << "page " << std::hex << int(limit.page));
        const uint8_t pageControl = static_cast<uint8_t>(0x40 | limit.page);
        const Reply atLast = run({0x4D, 0, pageControl, 0, 0, 0, limit.last, 0x02, 0, 0}, 512);
        EXPECT_EQ(atLast.status, STATUS_SUCCESS);
        EXPECT_EQ(atLast.data[0], limit.page);
        // One more than the last parameter has to fail, so the limit is tested from both sides.
        const Reply past = run({0x4D, 0, pageControl, 0, 0, 0, static_cast<uint8_t>(limit.last + 1), 0x02, 0, 0}, 512);
        EXPECT_EQ(past.status, STATUS_NOT_SUPPORTED);
        expect_Sense(past, 0x05, 0x24, 0x00, field(5, 7));
    }
    // A failing log read is sense and FAILURE.
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x06).on_Nvme_Admin(NVME_ADMIN_GET_LOG_PAGE));
    // The fault names no log page and thus hits the health log that page 2Fh is built from. Unlike
    // the refusals above, this is the drive's error: key 4h, not 5h.
    const Reply failed = run({0x4D, 0, 0x6F, 0, 0, 0, 0, 0x02, 0, 0}, 512);
    EXPECT_EQ(failed.status, STATUS_FAILURE);
    expect_Sense(failed, 0x04, 0x44, 0x00, no_Specific());
}

TEST_F(SntlCommands, StartStopCyclesOfARotationalNamespace)
{
    open_Nvme([](sim::SimDriveSpec& spec) {
        spec.nvmeIdentifyController[261] = 0x20;
        spec.nvmeIdentifyController[96] = 0x10;
        spec.nvmeIdentifyNamespace[102] = 1;
        // Log page 00h has four bytes for each log identifier, with bit 0 meaning supported. The
        // entry for log 16h, rotational media, is therefore at byte 88.
        Bytes logs(1024, 0);
        logs[0x16 * 4] = 0x01;
        spec.nvmeLogPages[0x00] = logs;
        Bytes media(512, 0);
        // Spin-up count at byte 8 and load count at byte 16. They become the two parameters of the
        // start-stop page.
        put_Le(media, 8, 1234, 4);
        put_Le(media, 16, 56789, 4);
        spec.nvmeLogPages[0x16] = media;
    });
    // Everything after this rests on the device being taken for a hard disk, so the test stops
    // here if it was not.
    ASSERT_EQ(device->drive_info.mediaType, MEDIA_HDD);
    const Reply list = run({0x4D, 0, 0x40, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
    // Page 0Eh now stands in the list, which raises its length to 8; on a solid-state drive the
    // same page is refused.
    EXPECT_EQ(slice(list.data, 0, 7), (Bytes{0, 0, 0, 8, 0x00, 0x0D, 0x0E}));
    const Reply reply = run({0x4D, 0, 0x4E, 0, 0, 0, 0, 0x02, 0x00, 0}, 512);
    // Two parameters of 8 bytes, numbers 4 and 6, make the length 16. 1234 is 04D2h and 56789 is
    // DDD5h.
    EXPECT_EQ(slice(reply.data, 0, 21), (Bytes{0x0E, 0, 0, 16, 0, 4, 0x03, 4, 0, 0, 0x04, 0xD2, 0, 6, 0x03, 4, 0, 0,
                                              0xDD, 0xD5, 0}));
    // Pointers up to 4 start at parameter 0004h, 5 and 6 at parameter 0006h; 7 is past the page.
    const Reply fromFour = run({0x4D, 0, 0x4E, 0, 0, 0, 4, 0x02, 0x00, 0}, 512);
    EXPECT_EQ(slice(fromFour.data, 0, 21), slice(reply.data, 0, 21));
    const Reply fromFive = run({0x4D, 0, 0x4E, 0, 0, 0, 5, 0x02, 0x00, 0}, 512);
    // The page length shrinks to 8 along with the missing parameter. This differs from the
    // self-test page, which keeps 400 whatever the pointer.
    EXPECT_EQ(slice(fromFive.data, 0, 13), (Bytes{0x0E, 0, 0, 8, 0, 6, 0x03, 4, 0, 0, 0xDD, 0xD5, 0}));
    const Reply fromSix = run({0x4D, 0, 0x4E, 0, 0, 0, 6, 0x02, 0x00, 0}, 512);
    EXPECT_EQ(slice(fromSix.data, 0, 13), slice(fromFive.data, 0, 13));
    const Reply fromSeven = run({0x4D, 0, 0x4E, 0, 0, 0, 7, 0x02, 0x00, 0}, 512);
    EXPECT_EQ(fromSeven.status, STATUS_NOT_SUPPORTED);
    expect_Sense(fromSeven, 0x05, 0x24, 0x00, field(5, 7));
}

// ---- Media access ---------------------------------------------------------------

TEST_F(SntlCommands, WrittenBlocksReadBack)
{
    open_Nvme();
    Bytes blocks(1024);
    for (size_t index = 0; index < blocks.size(); ++index)
    {
        blocks[index] = static_cast<uint8_t>(index * 7);
    }
    // Bytes 2-5 are the LBA, 100, and bytes 7-8 the count, 2 blocks of 512 bytes.
    EXPECT_EQ(run({0x2A, 0, 0, 0, 0, 100, 0, 0, 2, 0}, 0, blocks).status, STATUS_SUCCESS);
    const Reply read = run({0x28, 0, 0, 0, 0, 100, 0, 0, 2, 0}, 1024);
    EXPECT_EQ(read.status, STATUS_SUCCESS);
    EXPECT_EQ(read.data, blocks);
    // Reads the second block alone through the 16-byte form. The 6-byte read after it takes LBA
    // 99, which was not written and reads as zeros.
    EXPECT_EQ(run({0x88, 0, 0, 0, 0, 0, 0, 0, 0, 101, 0, 0, 0, 1, 0, 0}, 512).data, slice(blocks, 512, 512));
    EXPECT_EQ(run({0x08, 0, 0, 99, 1, 0}, 512).data, Bytes(512, 0));
    // VERIFY with BYTCHK 01b compares; a different block miscompares.
    EXPECT_EQ(run({0x2F, 0x02, 0, 0, 0, 100, 0, 0, 2, 0}, 0, blocks).status, STATUS_SUCCESS);
    // LBA 99 holds zeros, so comparing it with the written data must fail. Key Eh with 1Dh/00h is
    // the miscompare, distinct from a read error.
    const Reply miscompare = run({0x2F, 0x02, 0, 0, 0, 99, 0, 0, 1, 0}, 0, slice(blocks, 0, 512));
    EXPECT_NE(miscompare.status, STATUS_SUCCESS);
    expect_Sense(miscompare, 0x0E, 0x1D, 0x00, no_Specific());
    // SYNCHRONIZE CACHE is a Flush.
    drive->log.clear();
    EXPECT_EQ(run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, STATUS_SUCCESS);
    ASSERT_EQ(nvme_Sent().size(), 1U);
    EXPECT_EQ(nvme_Sent()[0].opcode, NVME_IO_FLUSH);
}

TEST_F(SntlCommands, TransfersAreCheckedBeforeAnythingIsSent)
{
    struct Case
    {
        const char* name;
        std::initializer_list<uint8_t> cdb;
        uint32_t dataLength;
        opStatus status;
        uint8_t key;
        uint8_t asc;
        Bytes specific;
    };
    // Status and sense have to be read together: 65537 blocks answer SUCCESS with sense 5h/24h,
    // while 0 blocks answer SUCCESS without any. For the wrapping case, FFFFFFFFFFFFFFFFh + 2 is 1
    // in 64 bits, which would pass a plain comparison of the end with the capacity. In READ (6) a
    // length of 0 means 256 blocks, too many for 512 bytes.
    const Case cases[] = {
        {"READ (10) of 0 blocks", {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 512, STATUS_SUCCESS, 0, 0, no_Specific()},
        {"READ (16) of 65537 blocks", {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0, 0}, 512,
         STATUS_SUCCESS, 0x05, 0x24, field(10, 7)},
        {"8 blocks into a 512-byte buffer", {0x28, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 512, STATUS_BAD_PARAMETER, 0x05, 0x24,
         field(7, 7)},
        {"READ (6) of 256 blocks into one block", {0x08, 0, 0, 0, 0, 0}, 512, STATUS_BAD_PARAMETER, 0x05, 0x24,
         field(4, 7)},
        {"LBA + count wraps", {0x88, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0}, 1024,
         STATUS_FAILURE, 0x05, 0x21, no_Specific()},
        {"last block one past the end", {0x88, 0, 0, 0, 0, 0, 0x74, 0x70, 0x6D, 0xAF, 0, 0, 0, 2, 0, 0}, 1024,
         STATUS_FAILURE, 0x05, 0x21, no_Specific()},
        {"READ (10) with a 6-byte length", {0x28, 0, 0, 0, 0, 0}, 512, STATUS_BAD_PARAMETER, 0x05, 0x20, field(0, 7)},
        {"FUA_NV", {0x28, 0x02, 0, 0, 0, 0, 0, 0, 1, 0}, 512, STATUS_NOT_SUPPORTED, 0x05, 0x24, field(1, 1)},
        {"VERIFY (16), BYTCHK 11b", {0x8F, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 0, STATUS_NOT_SUPPORTED,
         0x05, 0x24, field(1, 2)},
        {"SYNCHRONIZE CACHE (10) with IMMED", {0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, 0, STATUS_SUCCESS, 0x05, 0x24,
         field(1, 0)},
        {"READ CAPACITY (10) with a field set", {0x25, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}, 8, STATUS_NOT_SUPPORTED, 0x05,
         0x24, field(1, 0)},
    };
    open_Nvme();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, c.dataLength);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, c.key, c.asc, 0x00, c.specific);
    }
    // Checked once after the loop with the record never cleared: no case may have sent a command,
    // not even the read of 0 blocks.
    EXPECT_TRUE(nvme_Sent().empty());
}

// The same transfers on namespaces of 512-byte and of 4096-byte blocks: the
// range must lie on the namespace (its last LBA included), the host's buffer
// must hold every block, and at most 65536 blocks go in one command.
class SntlTransferEdges : public sntl_test::SntlBench, public testing::WithParamInterface<uint32_t>
{
};

TEST_P(SntlTransferEdges, RangesBuffersAndCounts)
{
    // Small enough for the 21-bit LBA of the 6-byte commands, so the same last block can be
    // addressed in every CDB length used here.
    constexpr uint64_t LAST = 0xFFFFF;
    const uint32_t block = GetParam();
    // A 10- or 16-byte block CDB: the LBA from byte 2, the count after it.
    const auto block_Cdb = [](size_t length, uint8_t opcode, uint8_t flags, uint64_t lba, uint32_t blocks) {
        const bool sixteen = length == 16;
        Bytes cdb(length, 0);
        cdb[0] = opcode;
        cdb[1] = flags;
        // The 16-byte form has an 8-byte LBA and a 4-byte count at byte 10; the 10-byte form has a
        // 4-byte LBA and a 2-byte count at byte 7. A count above 65535 does not fit the shorter
        // form, so those cases use 12- or 16-byte CDBs.
        put_Be(cdb, 2, lba, sixteen ? 8 : 4);
        put_Be(cdb, sixteen ? 10 : 7, blocks, sixteen ? 4 : 2);
        return cdb;
    };
    const auto lba16 = [&](uint8_t opcode, uint8_t flags, uint64_t lba, uint32_t blocks) {
        return block_Cdb(16, opcode, flags, lba, blocks);
    };
    const auto lba10 = [&](uint8_t opcode, uint8_t flags, uint64_t lba, uint32_t blocks) {
        return block_Cdb(10, opcode, flags, lba, blocks);
    };
    // An NVMe command the case expects. The count is the one NVMe uses, one less than the number
    // of blocks.
    struct Sent
    {
        uint8_t opcode;
        uint64_t lba;
        uint32_t zeroBasedCount;
    };
    // The base brings name, CDB, data-in size, data-out size and expected status. Its members come
    // first in the braces of the table, followed by those declared here.
    struct Case : sntl_test::TransferCase
    {
        uint8_t asc;   // ILLEGAL REQUEST with this ASC; 0: no sense
        Bytes specific;
        std::vector<Sent> sent;
    };
    // An empty list of commands at the end means that nothing may reach the drive. Each range is
    // tried ending on the last LBA and one block past it. A buffer one byte short must fail for
    // 512- and 4096-byte blocks alike, so the sizes are written as multiples of block.
    const Case cases[] = {
        {"READ (16) of one block at the last LBA", lba16(0x88, 0, LAST, 1), block, 0, STATUS_SUCCESS, 0, no_Specific(),
         {{NVME_IO_READ, LAST, 0}}},
        {"READ (16) of two blocks ending at the last LBA", lba16(0x88, 0, LAST - 1, 2), 2 * block, 0, STATUS_SUCCESS,
         0, no_Specific(), {{NVME_IO_READ, LAST - 1, 1}}},
        {"READ (16) of two blocks from the last LBA", lba16(0x88, 0, LAST, 2), 2 * block, 0, STATUS_FAILURE, 0x21,
         no_Specific(), {}},
        {"READ (16) one block past the last LBA", lba16(0x88, 0, LAST + 1, 1), block, 0, STATUS_FAILURE, 0x21,
         no_Specific(), {}},
        {"READ (6) at the last LBA", {0x08, 0x0F, 0xFF, 0xFF, 1, 0}, block, 0, STATUS_SUCCESS, 0, no_Specific(),
         {{NVME_IO_READ, LAST, 0}}},
        {"WRITE (10) of one block at the last LBA", lba10(0x2A, 0, LAST, 1), 0, block, STATUS_SUCCESS, 0,
         no_Specific(), {{NVME_IO_WRITE, LAST, 0}}},
        {"WRITE (10) of two blocks from the last LBA", lba10(0x2A, 0, LAST, 2), 0, 2 * block, STATUS_FAILURE, 0x21,
         no_Specific(), {}},
        {"VERIFY (16) of one block at the last LBA", lba16(0x8F, 0, LAST, 1), 0, 0, STATUS_SUCCESS, 0, no_Specific(),
         {{NVME_IO_VERIFY, LAST, 0}}},
        {"VERIFY (16) of two blocks from the last LBA", lba16(0x8F, 0, LAST, 2), 0, 0, STATUS_FAILURE, 0x21,
         no_Specific(), {}},
        {"VERIFY (10) with BYTCHK of one block at the last LBA", lba10(0x2F, 0x02, LAST, 1), 0, block,
         STATUS_SUCCESS, 0, no_Specific(), {{NVME_IO_COMPARE, LAST, 0}}},
        {"VERIFY (10) with BYTCHK of two blocks from the last LBA", lba10(0x2F, 0x02, LAST, 2), 0, 2 * block,
         STATUS_FAILURE, 0x21, no_Specific(), {}},
        {"WRITE LONG (16) at the last LBA", {0x9F, 0xD1, 0, 0, 0, 0, 0, 0x0F, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0, 0,
         STATUS_SUCCESS, 0, no_Specific(), {{NVME_IO_WRITE_UNCORRECTABLE, LAST, 0}}},
        {"WRITE LONG (10) past the last LBA", {0x3F, 0xC0, 0, 0x10, 0, 0, 0, 0, 0, 0}, 0, 0, STATUS_FAILURE, 0x21,
         no_Specific(), {}},
        // The host's buffer holds the blocks exactly, or one byte less.
        {"READ (10) into a buffer one byte short", lba10(0x28, 0, 0, 1), block - 1, 0, STATUS_BAD_PARAMETER, 0x24,
         field(7, 7), {}},
        {"WRITE (16) from a buffer one byte short", lba16(0x8A, 0, 0, 2), 0, 2 * block - 1, STATUS_BAD_PARAMETER,
         0x24, field(10, 7), {}},
        {"VERIFY (16) with BYTCHK from a buffer one byte short", lba16(0x8F, 0x02, 0, 1), 0, block - 1,
         STATUS_BAD_PARAMETER, 0x24, field(10, 7), {}},
        // 65536 blocks is one NVMe command (here refused for the small buffer only); 65537 is not.
        {"READ (16) of 65536 blocks into one block", lba16(0x88, 0, 0, 65536), block, 0, STATUS_BAD_PARAMETER, 0x24,
         field(10, 7), {}},
        {"READ (16) of 65537 blocks", lba16(0x88, 0, 0, 65537), block, 0, STATUS_SUCCESS, 0x24, field(10, 7), {}},
        {"WRITE (12) of 65536 blocks from one block", {0xAA, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0}, 0, block,
         STATUS_BAD_PARAMETER, 0x24, field(6, 7), {}},
        {"WRITE (12) of 65537 blocks", {0xAA, 0, 0, 0, 0, 0, 0, 0x01, 0, 0x01, 0, 0}, 0, block, STATUS_SUCCESS, 0x24,
         field(6, 7), {}},
        {"VERIFY (16) of 65536 blocks", lba16(0x8F, 0, 0, 65536), 0, 0, STATUS_SUCCESS, 0, no_Specific(),
         {{NVME_IO_VERIFY, 0, 0xFFFF}}},
        {"VERIFY (16) of 65537 blocks", lba16(0x8F, 0, 0, 65537), 0, 0, STATUS_SUCCESS, 0x24, field(10, 7), {}},
    };
    open_Nvme([&](sim::SimDriveSpec& spec) {
        spec.maxLba = LAST;
        spec.logicalBlockSize = block;
        // The namespace image is emptied and complete_Images is called with the new last LBA and
        // block size in place. The READ CAPACITY at the end of the test confirms that both
        // arrived.
        spec.nvmeIdentifyNamespace = {};
        sim::complete_Images(spec);
        spec.nvmeIdentifyController[520] |= 0x82;   // ONCS: write uncorrectable, verify
    });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        drive->log.clear();
        // Zero for dataOut means that no buffer is passed at all, not one of length zero bytes
        // made up of data.
        const Reply reply = run(c.cdb, c.dataIn, c.dataOut != 0 ? Bytes(c.dataOut, 0) : Bytes{});
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, c.asc == 0 ? 0x00 : 0x05, c.asc, 0x00, c.specific);
        const std::vector<sim::CommandRecord> sent = nvme_Sent();
        // Has to hold before the loop, which indexes both vectors by the same number.
        ASSERT_EQ(sent.size(), c.sent.size());
        for (size_t index = 0; index < sent.size(); ++index)
        {
            EXPECT_EQ(sent[index].opcode, c.sent[index].opcode);
            // The start LBA is split over two dwords, the low half in CDW10 and the high half in
            // CDW11.
            EXPECT_EQ(static_cast<uint64_t>(cdw(sent[index], 11)) << 32 | cdw(sent[index], 10), c.sent[index].lba);
            // The low 16 bits of CDW12 hold the count less one, so 65536 blocks are FFFFh and
            // 65537 cannot be expressed.
            EXPECT_EQ(cdw(sent[index], 12) & 0xFFFF, c.sent[index].zeroBasedCount);
        }
    }
    // READ CAPACITY reports the same last LBA and the block length.
    Bytes capacity(8, 0);
    put_Be(capacity, 0, LAST, 4);
    put_Be(capacity, 4, block, 4);
    EXPECT_EQ(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).data, capacity);
}

// Runs the whole table once for each block size. The generator turns the size into the test name,
// for example Blocks4096.
INSTANTIATE_TEST_SUITE_P(BlockSizes, SntlTransferEdges, testing::Values(512U, 4096U),
                         [](const testing::TestParamInfo<uint32_t>& param) {
                             return "Blocks" + std::to_string(param.param);
                         });

// The CDB checks of READ, WRITE and VERIFY for each length the translator
// takes: byte 1's reserved bits and the group byte's bits 7:6 (10-byte: byte
// 6, 12-byte: byte 10, 16-byte: byte 14) are refused at their byte with
// nothing sent; a group number (bits 5:0) is no refusal. The 6-byte form
// refuses byte 1 bits 7:5.
TEST_F(SntlCommands, BlockCdbChecksForEachLength)
{
    // One CDB length with its three operation codes. group is the index of the group number byte,
    // and countAt that of the last byte of the transfer length, so writing 1 there means one
    // block.
    struct Form
    {
        uint8_t length;
        uint8_t read;
        uint8_t write;
        uint8_t verify;
        uint8_t group;
        uint8_t countAt;
    };
    const Form forms[] = {{10, 0x28, 0x2A, 0x2F, 6, 8}, {12, 0xA8, 0xAA, 0xAF, 10, 9}, {16, 0x88, 0x8A, 0x8F, 14, 13}};
    // One change to an otherwise valid CDB. field and bit are where the refusal must point and are
    // unused when refused is false.
    struct Row
    {
        const char* name;
        uint8_t byte1;
        uint8_t groupByte;
        bool refused;
        uint8_t field;   // 1 or the group byte (0xFF)
        uint8_t bit;
    };
    // Bit 3 of byte 1 is missing from these rows because it is FUA, which reads and writes accept.
    const Row readWriteRows[] = {
        {"byte 1 bit 0", 0x01, 0, true, 1, 0},        {"FUA_NV", 0x02, 0, true, 1, 1},
        {"byte 1 bit 2", 0x04, 0, true, 1, 2},        {"group byte bit 6", 0, 0x40, true, 0xFF, 6},
        {"group byte bit 7", 0, 0x80, true, 0xFF, 7}, {"group number 3Fh", 0, 0x3F, false, 0, 0},
    };
    // For VERIFY bit 3 is reserved and so refused, while bits 1 and 2 are BYTCHK and have no row
    // here. With both group bits set (0xC0), the higher one, bit 7, is reported.
    const Row verifyRows[] = {
        {"byte 1 bit 0", 0x01, 0, true, 1, 0},        {"byte 1 bit 3", 0x08, 0, true, 1, 3},
        {"group byte bit 6", 0, 0x40, true, 0xFF, 6}, {"group byte bit 7", 0, 0x80, true, 0xFF, 7},
        {"group byte bits 7:6", 0, 0xC0, true, 0xFF, 7},
        {"group number 3Fh", 0, 0x3F, false, 0, 0},
    };
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyController[520] |= 0x80; });   // ONCS: verify
    const Bytes block(512, 0x5A);
    const auto check = [&](const Form& form, uint8_t opcode, const Row& row, bool dataIn, bool dataOut) {
        SCOPED_TRACE(testing::Message() << int{form.length} << "-byte " << std::hex << int{opcode} << ", " << row.name);
        // Sized for the longest form and zeroed. The shorter forms pass just their first 10 or 12
        // bytes to run.
        std::array<uint8_t, 16> bytes{};
        bytes[0] = opcode;
        bytes[1] = row.byte1;
        bytes[form.group] = row.groupByte;
        bytes[form.countAt] = 1;
        drive->log.clear();
        const Reply reply =
            run(Bytes(bytes.begin(), bytes.begin() + form.length), dataIn ? 512 : 0, dataOut ? block : Bytes{});
        if (row.refused)
        {
            EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
            // 0xFF in the row stands for the group byte, whose index differs between the forms: 6,
            // 10 or 14.
            expect_Sense(reply, 0x05, 0x24, 0x00, field(row.field == 0xFF ? form.group : row.field, row.bit));
            EXPECT_TRUE(nvme_Sent().empty());
        }
        else
        {
            EXPECT_EQ(reply.status, STATUS_SUCCESS);
            // Exactly one command proves that the group number neither stopped the transfer nor
            // split it.
            EXPECT_EQ(nvme_Sent().size(), 1U);
        }
    };
    for (const Form& form : forms)
    {
        for (const Row& row : readWriteRows)
        {
            check(form, form.read, row, true, false);
            check(form, form.write, row, false, true);
        }
        for (const Row& row : verifyRows)
        {
            // VERIFY moves no data in these rows, because BYTCHK is 0 in all of them.
            check(form, form.verify, row, false, false);
        }
    }
    // The 6-byte form: byte 1 bits 7:5 are refused at their highest bit.
    for (const auto& [byte1, bit] : {std::pair<uint8_t, uint8_t>{0x20, 5}, {0x40, 6}, {0xA0, 7}})
    {
        for (const uint8_t opcode : {uint8_t{0x08}, uint8_t{0x0A}})
        {
            SCOPED_TRACE(testing::Message() << std::hex << int{opcode} << " byte 1 " << int{byte1});
            drive->log.clear();
            const bool write = opcode == 0x0A;
            // Byte 4 asks for one block, so a refusal can come from byte 1 alone. 0xA0 sets bits 7
            // and 5 and is reported at bit 7.
            const Reply reply = run({opcode, byte1, 0, 0, 1, 0}, write ? 0 : 512, write ? block : Bytes{});
            EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
            expect_Sense(reply, 0x05, 0x24, 0x00, field(1, bit));
            EXPECT_TRUE(nvme_Sent().empty());
        }
    }
}

TEST_F(SntlCommands, ReadSixOfLengthZeroReads256Blocks)
{
    open_Nvme();
    EXPECT_EQ(run({0x08, 0, 0, 0, 0, 0}, 256 * 512).status, STATUS_SUCCESS);
    ASSERT_EQ(nvme_Sent().size(), 1U);
    // A length byte of 0 stands for 256 blocks, sent as 255 in NVMe's count from zero. The buffer
    // of 131072 bytes holds them exactly.
    EXPECT_EQ(cdw(nvme_Sent()[0], 12) & 0xFFFF, 255U);
}

TEST_F(SntlCommands, ProtectionInformationOfAProtectedNamespace)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t byte1;
        uint32_t prinfo;
    };
    // The protect field is byte 1 bits 7:5: 0x40 is 2 and 0x80 is 4. In the expected values, 8h is
    // PRACT, by which the controller handles the protection bytes itself, and the low three bits
    // choose the guard, application tag and reference tag checks. A write with protect 0 gives 8h,
    // a read Fh, and value 4 leaves the guard check alone.
    const Case cases[] = {
        {"WRITE, WRPROTECT 0", 0x2A, 0x00, 0x8}, {"READ, RDPROTECT 0", 0x28, 0x00, 0xF},
        {"READ, RDPROTECT 2", 0x28, 0x40, 0x3},  {"WRITE, WRPROTECT 4", 0x2A, 0x80, 0x4},
        {"READ with FUA", 0x28, 0x08, 0xF},
    };
    // Byte 29 of the namespace data switches on protection type 1. Without it there would be no
    // protection information to ask for.
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyNamespace[29] = 1; });
    const Bytes block(512, 0x11);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        drive->log.clear();
        const bool write = c.opcode == 0x2A;
        const Reply reply = run({c.opcode, c.byte1, 0, 0, 0, 8, 0, 0, 1, 0}, write ? 0 : 512, write ? block : Bytes{});
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        ASSERT_EQ(nvme_Sent().size(), 1U);
        const uint32_t control = cdw(nvme_Sent()[0], 12);
        // PRINFO is in CDW12 bits 29:26 and FUA in bit 30. FUA is checked in every case, so a
        // protect value that spills into it is noticed.
        EXPECT_EQ((control >> 26) & 0x0F, c.prinfo);
        EXPECT_EQ((control >> 30) & 0x01, (c.byte1 & 0x08) != 0 ? 1U : 0U);
    }
    drive->log.clear();
    // 0xC0 is protect value 6, refused at bit 7, the top of the field.
    expect_Sense(run({0x28, 0xC0, 0, 0, 0, 8, 0, 0, 1, 0}, 512), 0x05, 0x24, 0x00, field(1, 7));
    EXPECT_TRUE(nvme_Sent().empty());
}

TEST_F(SntlCommands, ReadCapacity)
{
    open_Nvme([](sim::SimDriveSpec& spec) {
        // 2^33 blocks put the last LBA at 1FFFFFFFFh, more than the four bytes of the 10-byte form
        // can hold.
        put_Le(spec.nvmeIdentifyNamespace, 0, UINT64_C(1) << 33, 8);
        spec.nvmeIdentifyNamespace[24] = 0x01;   // thin provisioning
        spec.nvmeIdentifyNamespace[33] = 0x01;   // deallocated blocks read zero
    });
    // FFFFFFFFh is how the short form says that the capacity is too large for it and the 16-byte
    // form is needed. The block length, 200h or 512, is still given.
    EXPECT_EQ(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).data, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x02, 0}));
    // The last LBA as eight bytes, then the block length. C0h in byte 14 joins the two settings
    // above: bit 7 for thin provisioning and bit 6 for released blocks that read as zero.
    Bytes expected = {0, 0, 0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x02, 0, 0, 0, 0xC0, 0};
    expected.resize(32, 0);
    EXPECT_EQ(run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32).data, expected);
    // The short form has 8 bytes and is not given in part: 4 and 7 bytes are both refused. The
    // 16-byte form below differs and fills a shorter buffer as far as it goes.
    EXPECT_EQ(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4).status, STATUS_MEMORY_FAILURE);
    EXPECT_EQ(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7).status, STATUS_MEMORY_FAILURE);
    // 32 bytes of the 16-byte form go to a caller with more room, the rest untouched.
    const Reply wide = run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0}, 40);
    EXPECT_EQ(slice(wide.data, 0, 32), expected);
    EXPECT_EQ(slice(wide.data, 32, 8), Bytes(8, 0));
    // Fewer than 32 bytes: as many as the caller has room for.
    EXPECT_EQ(run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 12).data, slice(expected, 0, 12));
    // The format index takes FLBAS bits 6:5 as its bits 5:4 past 17 formats.
    for (const auto& [formats, blockSize] : {std::pair<uint8_t, uint32_t>{16, 512}, {17, 4096}})
    {
        // FLBAS of 20h has low bits 0 and bits 6:5 equal to 1. With byte 25 at 16 the upper bits
        // do not count: format 0, 512 bytes. At 17 they do: index 1 << 4 = 16, whose entry at 128
        // + 16 * 4 names 2^12 = 4096 bytes.
        open_Nvme([&](sim::SimDriveSpec& spec) {
            spec.nvmeIdentifyNamespace[25] = formats;
            spec.nvmeIdentifyNamespace[26] = 0x20;
            spec.nvmeIdentifyNamespace[128 + 16 * 4 + 2] = 12;
        });
        EXPECT_EQ(be32_At(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).data, 4), blockSize) << int(formats);
    }
}

// An UNMAP list with one descriptor. The first length, 22, is the 24 bytes less the 2 of the field
// itself; the second, 16, is the size of the descriptors. The LBA is at byte 8 and the count at
// byte 16, which are the places the field pointers of the refusals name.
Bytes unmap_List(uint64_t lba, uint32_t blocks)
{
    Bytes list(24, 0);
    put_Be(list, 0, 22, 2);
    put_Be(list, 2, 16, 2);
    put_Be(list, 8, lba, 8);
    put_Be(list, 16, blocks, 4);
    return list;
}

// A namespace that names no capacity (a size of 0, or an LBA format whose
// data size is no block size a drive has: 2^8 bytes) answers none: READ
// CAPACITY, and every transfer and unmap of LBA 0, are refused as out of
// range (a transfer of 256-byte blocks is refused before, at its length, as
// no buffer holds blocks of no size), and no NVMe command is sent.
TEST_F(SntlCommands, ANamespaceThatNamesNoCapacityAnswersNone)
{
    // One bit for each kind of namespace, so that a case can name several kinds at once with an OR
    // and the loop can test them with an AND.
    constexpr unsigned SIZE_ZERO = 1;
    constexpr unsigned NO_BLOCK_SIZE = 2;
    struct Namespace
    {
        const char* name;
        unsigned kind;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(nvmeIDNameSpaces&);
    };
    // The second entry changes the format that is in use, found through the low four bits of
    // flbas; changing another format would have no effect.
    const Namespace namespaces[] = {
        {"a size of 0", SIZE_ZERO, [](nvmeIDNameSpaces& ns) { ns.nsze = 0; }},
        {"256-byte blocks", NO_BLOCK_SIZE, [](nvmeIDNameSpaces& ns) { ns.lbaf[ns.flbas & 0x0F].lbaDS = 8; }},
    };
    struct Case
    {
        const char* name;
        // The kinds for which the answer must be 21h, out of range. For the others it is 24h: the
        // reads and writes on 256-byte blocks fail at their length.
        unsigned outOfRangeOn;
        Bytes cdb;
        uint32_t dataIn;
        Bytes dataOut;
    };
    const Case cases[] = {
        {"READ CAPACITY (10)", SIZE_ZERO | NO_BLOCK_SIZE, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, {}},
        {"READ CAPACITY (16)", SIZE_ZERO | NO_BLOCK_SIZE, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32,
         {}},
        {"READ (10) of LBA 0", SIZE_ZERO, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, {}},
        {"WRITE (10) of LBA 0", SIZE_ZERO, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, Bytes(512, 0x5A)},
        {"UNMAP of LBA 0", SIZE_ZERO | NO_BLOCK_SIZE, {0x42, 0, 0, 0, 0, 0, 0, 0, 24, 0}, 0, unmap_List(0, 1)},
    };
    for (const Namespace& n : namespaces)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(n.name) + ": " + c.name);
            open_Nvme();
            // Changes the identify data the open device holds, after the open. The drive is opened
            // again for each pair, so no change carries over to the next.
            n.change(device->drive_info.IdentifyData.nvme.ns);
            const Reply reply = run(c.cdb, c.dataIn, c.dataOut);
            EXPECT_NE(reply.status, STATUS_SUCCESS);
            // Read straight from the fixed-format sense: key in the low half of byte 2, ASC in
            // byte 12, ASCQ in byte 13.
            EXPECT_EQ(reply.sense[2] & 0x0F, 0x05);
            EXPECT_EQ(reply.sense[12], (c.outOfRangeOn & n.kind) != 0 ? 0x21 : 0x24);
            EXPECT_EQ(reply.sense[13], 0x00);
            if (c.cdb[0] == 0x42)
            {
                // The refusal points at the range's LBA (byte 8 of the list), not its count.
                expect_Sense(reply, 0x05, 0x21, 0x00, field(8, 7, false));
            }
            if (c.dataIn != 0)
            {
                // A refused command must not leave a made-up capacity or stale data in the
                // caller's buffer.
                EXPECT_EQ(reply.data, Bytes(c.dataIn, 0));
            }
            EXPECT_TRUE(nvme_Sent().empty());
            EXPECT_TRUE(drive->medium.empty());
        }
    }
}

TEST_F(SntlCommands, UnmapReleasesRangesOnTheNamespace)
{
    open_Nvme();
    // Taken from the simulated drive, so the ranges below follow its size: ten blocks from maxLba
    // - 9 end exactly on the last LBA.
    const uint64_t maxLba = drive->spec.maxLba;
    drive->medium[maxLba] = Bytes(512, 0x77);
    const Reply accepted = run({0x42, 0, 0, 0, 0, 0, 0, 0, 24, 0}, 0, unmap_List(maxLba - 9, 10));
    EXPECT_EQ(accepted.status, STATUS_SUCCESS);
    ASSERT_EQ(nvme_Sent().size(), 1U);
    EXPECT_EQ(nvme_Sent()[0].opcode, NVME_IO_DATASET_MANAGEMENT);
    EXPECT_EQ(cdw(nvme_Sent()[0], 10), 0U);   // one range
    EXPECT_EQ(cdw(nvme_Sent()[0], 11), 4U);   // deallocate
    // The block stored on the last LBA is gone, so the end of the range was released too.
    EXPECT_TRUE(drive->medium.empty());

    drive->log.clear();
    // Eleven blocks from the same start reach one past the end. The start is valid, so the pointer
    // names the count at byte 16; in the wrapping case that follows the start itself is outside
    // and the pointer names byte 8.
    const Reply beyond = run({0x42, 0, 0, 0, 0, 0, 0, 0, 24, 0}, 0, unmap_List(maxLba - 9, 11));
    EXPECT_EQ(beyond.status, STATUS_FAILURE);
    expect_Sense(beyond, 0x05, 0x21, 0x00, field(16, 7, false));
    const Reply wraps = run({0x42, 0, 0, 0, 0, 0, 0, 0, 24, 0}, 0, unmap_List(UINT64_MAX, 2));
    expect_Sense(wraps, 0x05, 0x21, 0x00, field(8, 7, false));
    // Counts of zero release nothing and send nothing.
    EXPECT_EQ(run({0x42, 0, 0, 0, 0, 0, 0, 0, 24, 0}, 0, unmap_List(5, 0)).status, STATUS_SUCCESS);
    // Four bytes are less than the 8-byte header. The status is SUCCESS with the error in the
    // sense, whereas a length beyond the caller's buffer, next, is BAD_PARAMETER.
    const Reply shortList = run({0x42, 0, 0, 0, 0, 0, 0, 0, 4, 0}, 0, unmap_List(5, 1));
    EXPECT_EQ(shortList.status, STATUS_SUCCESS);
    expect_Sense(shortList, 0x05, 0x1A, 0x00, field(7, 7));
    const Reply longer = run({0x42, 0, 0, 0, 0, 0, 0, 0, 64, 0}, 0, unmap_List(5, 1));
    EXPECT_EQ(longer.status, STATUS_BAD_PARAMETER);
    expect_Sense(longer, 0x05, 0x1A, 0x00, field(7, 7));
    // Covers the five requests since the record was cleared, the accepted one with a count of zero
    // among them.
    EXPECT_TRUE(nvme_Sent().empty());
}

// The parameter list at its limits: a length of 1 to 7 is an error, 8 holds
// only the header; the block descriptor data length counts whole 16-byte
// descriptors; at most 256 descriptors; the last LBA is on the namespace.
TEST_F(SntlCommands, UnmapListsAtTheirLimits)
{
    // Builds a list of any number of descriptors with consecutive start LBAs. The descriptor
    // length is a separate argument, so a list can claim less than it holds.
    const auto list = [](size_t descriptors, uint16_t descriptorLength, uint64_t lba, uint32_t blocks) {
        Bytes bytes(8 + descriptors * 16, 0);
        put_Be(bytes, 0, bytes.size() - 2, 2);
        put_Be(bytes, 2, descriptorLength, 2);
        for (size_t index = 0; index < descriptors; ++index)
        {
            put_Be(bytes, 8 + index * 16, lba + index, 8);
            put_Be(bytes, 16 + index * 16, blocks, 4);
        }
        return bytes;
    };
    // Splits the list length over bytes 7-8, high byte first: 24 gives 00 18.
    const auto cdb = [](size_t length) {
        return Bytes{0x42, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
    };
    open_Nvme();
    const uint64_t maxLba = drive->spec.maxLba;
    struct Case
    {
        const char* name;
        Bytes cdb;
        Bytes parameters;
        opStatus status;
        uint8_t asc;   // 0: no sense
        Bytes specific;
        uint32_t ranges;   // ranges deallocated; 0: nothing sent
    };
    // A descriptor length of 15 holds no whole descriptor, so nothing is released and that is no
    // error. 256 descriptors fit the 256 ranges of one Dataset Management command. With 257 the
    // pointer names byte 8 + 256 * 16 = 4104, the start of the first descriptor too many, and none
    // of the earlier ones is released.
    const Case cases[] = {
        {"list length 7", cdb(7), list(1, 16, 5, 1), STATUS_SUCCESS, 0x1A, field(7, 7), 0},
        {"list length 8: the header alone", cdb(8), list(1, 16, 5, 1), STATUS_SUCCESS, 0, no_Specific(), 0},
        {"descriptor length 15", cdb(24), list(1, 15, 5, 1), STATUS_SUCCESS, 0, no_Specific(), 0},
        {"descriptor length 16", cdb(24), list(1, 16, 5, 1), STATUS_SUCCESS, 0, no_Specific(), 1},
        {"one block at the last LBA", cdb(24), list(1, 16, maxLba, 1), STATUS_SUCCESS, 0, no_Specific(), 1},
        {"one block past the last LBA", cdb(24), list(1, 16, maxLba + 1, 1), STATUS_FAILURE, 0x21,
         field(8, 7, false), 0},
        {"256 descriptors", cdb(8 + 256 * 16), list(256, 256 * 16, 0, 1), STATUS_SUCCESS, 0, no_Specific(), 256},
        {"257 descriptors", cdb(8 + 257 * 16), list(257, 257 * 16, 0, 1), STATUS_FAILURE, 0x26,
         field(8 + 256 * 16, 7, false), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        drive->log.clear();
        const Reply reply = run(c.cdb, 0, c.parameters);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, c.asc == 0 ? 0x00 : 0x05, c.asc, 0x00, c.specific);
        const std::vector<sim::CommandRecord> sent = nvme_Sent();
        ASSERT_EQ(sent.size(), c.ranges == 0 ? 0U : 1U);
        if (c.ranges != 0)
        {
            // Dataset Management counts its ranges from zero: 256 ranges are sent as 255.
            EXPECT_EQ(cdw(sent[0], 10), c.ranges - 1);
        }
    }
}

TEST_F(SntlCommands, WriteLongMakesABlockUncorrectable)
{
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyController[520] |= 0x02; });
    // 0xC0 sets both bits this command needs, 7 and 6 of byte 1. LBA 42 is marked without any data
    // being sent.
    EXPECT_EQ(run({0x3F, 0xC0, 0, 0, 0, 42, 0, 0, 0, 0}).status, STATUS_SUCCESS);
    ASSERT_EQ(nvme_Sent().size(), 1U);
    EXPECT_EQ(nvme_Sent()[0].opcode, NVME_IO_WRITE_UNCORRECTABLE);
    const Reply read = run({0x28, 0, 0, 0, 0, 42, 0, 0, 1, 0}, 512);
    EXPECT_NE(read.status, STATUS_SUCCESS);
    // The mark lasts on the drive: reading the block gives a medium error, key 3h with 11h/00h, an
    // unrecovered read error.
    expect_Sense(read, 0x03, 0x11, 0x00, no_Specific());
    // Three near misses, each refused at the field that differs: bit 7 missing from byte 1, bit 5
    // set in addition (F1h instead of D1h), and a transfer length of 1 where it has to be 0.
    expect_Sense(run({0x3F, 0x40, 0, 0, 0, 42, 0, 0, 0, 0}), 0x05, 0x24, 0x00, field(1, 7));
    expect_Sense(run({0x9F, 0xF1, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0}), 0x05, 0x24, 0x00, field(1, 5));
    expect_Sense(run({0x3F, 0xC0, 0, 0, 0, 42, 0, 0, 1, 0}), 0x05, 0x24, 0x00, field(7, 7));
}
} // namespace
