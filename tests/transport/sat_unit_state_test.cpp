// REQUEST SENSE, SEND DIAGNOSTIC, START STOP UNIT, SANITIZE and TEST UNIT
// READY during a sanitize, through the translator to a simulated SATA drive.
#include "sat_test_bench.h"

#include "byte_order.h"
#include "device_geometry.h"

#include <functional>

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::no_Specific;
using sat_test::Reply;

// The host records its sleeps in nanoseconds, so the expected waits are written as multiples of
// this.
constexpr uint64_t SECOND = 1000000000ULL;

// Fixture of these tests. Each case opens a fresh simulated drive, alters its state through the
// bench's drive pointer, sends one CDB with run and then compares the sense data and the ATA
// commands the drive received.
class SatUnitState : public sat_test::SatBench
{
protected:
    // A drive with the three sanitize methods.
    tDevice& open_Sanitizing()
    {
        // IDENTIFY word 59 = F110h sets bits 12 to 15: the sanitize feature set, then crypto
        // scramble, overwrite and block erase. With plain open_Sata the same SANITIZE CDB is
        // refused as an unsupported operation code.
        return open_Sata([](sim::SimDriveSpec& spec) { set_Word(spec, 59, 0xF110); });
    }

    // Keeps the opcodes alone, in the order the drive got them. Tests compare the whole vector, so
    // an extra, missing or reordered command fails them as much as a wrong one.
    std::vector<uint8_t> commands() const
    {
        std::vector<uint8_t> sent;
        for (const AtaSent& one : ata_Sent())
        {
            sent.push_back(one.command);
        }
        return sent;
    }
};

// The sense bytes of a fixed-format answer: key, ASC, ASCQ, sense-key specific.
void expect_Fixed(const Bytes& data, uint8_t key, uint8_t asc, uint8_t ascq, const Bytes& specific)
{
    // 70h is current sense in fixed format. The checks index up to byte 17, so the data must hold
    // at least 18 bytes.
    EXPECT_EQ(data[0], 0x70);
    // The upper bits of byte 2 are flags, not part of the key.
    EXPECT_EQ(data[2] & 0x0F, key);
    EXPECT_EQ(data[12], asc);
    EXPECT_EQ(data[13], ascq);
    // The first of the three bytes carries the valid bit (80h). For progress the other two are a
    // big-endian fraction of 65536: 07h B0h is 1968, or 3 x 656.
    EXPECT_EQ(Bytes(data.begin() + 15, data.begin() + 18), specific);
}

// REQUEST SENSE returns the drive's condition as data while the command itself succeeds, so each
// case checks two sets of sense: the reply's own, which stays clean, and the one in the returned
// buffer.
TEST_F(SatUnitState, RequestSenseAnswersFromPowerModeSanitizeSmartAndSelfTest)
{
    struct Case
    {
        const char* name;
        bool sanitizer;
        // Applied once the drive is open, so that it does not disturb the opening. Empty leaves
        // the drive as it came up.
        std::function<void(sim::SimDrive&)> change;
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
        Bytes specific;
    };
    const Case cases[] = {
        {"active", false, {}, 0x00, 0x00, 0x00, no_Specific()},
        {"idle", false, [](sim::SimDrive& d) { d.ata.powerMode = 0x82; }, 0x00, 0x5E, 0x42, no_Specific()},
        {"standby", false, [](sim::SimDrive& d) { d.ata.powerMode = 0x00; }, 0x00, 0x5E, 0x43, no_Specific()},
        // The idle modes run from 80h to 83h; 01h is standby too.
        {"power mode 01h", false, [](sim::SimDrive& d) { d.ata.powerMode = 0x01; }, 0x00, 0x5E, 0x43, no_Specific()},
        {"power mode 7Fh", false, [](sim::SimDrive& d) { d.ata.powerMode = 0x7F; }, 0x00, 0x00, 0x00, no_Specific()},
        {"power mode 80h", false, [](sim::SimDrive& d) { d.ata.powerMode = 0x80; }, 0x00, 0x5E, 0x42, no_Specific()},
        {"power mode 83h", false, [](sim::SimDrive& d) { d.ata.powerMode = 0x83; }, 0x00, 0x5E, 0x42, no_Specific()},
        {"power mode 84h", false, [](sim::SimDrive& d) { d.ata.powerMode = 0x84; }, 0x00, 0x00, 0x00, no_Specific()},
        // Self-test running, 30 % left: progress 3 x 656.
        {"self-test", false,
         [](sim::SimDrive& d) {
             d.selfTestStarted = true;
             // The high digit Fh of the self-test status means in progress, and the low digit 3 is
             // the tenths still to run.
             d.selfTestScript = {0xF3};
         },
         0x02, 0x04, 0x09, {0x80, 0x07, 0xB0}},
        {"sanitize running", true, [](sim::SimDrive& d) { d.ata.sanitizeReadsLeft = 2; }, 0x02, 0x04, 0x1B,
         {0x80, 0x80, 0x00}},
        {"no power mode, SMART fine", false,
         [](sim::SimDrive& d) { d.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xE5)); }, 0x00, 0x00, 0x00,
         no_Specific()},
        {"no power mode, no SMART verdict", false,
         [](sim::SimDrive& d) {
             // Status 51h with error 04h is an aborted command. Refusing CHECK POWER MODE (E5h)
             // alone still ends in clean sense, as the case above shows. SMART RETURN STATUS (B0h,
             // feature DAh) must fail as well before the answer becomes 02h/08h/00h.
             d.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xE5));
             d.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xDA));
         },
         0x02, 0x08, 0x00, no_Specific()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.sanitizer)
        {
            open_Sanitizing();
        }
        else
        {
            open_Sata();
        }
        // Calling an empty std::function would throw, and the "active" case has none.
        if (c.change)
        {
            c.change(*drive);
        }
        const Reply reply = run({0x03, 0, 0, 0, 252, 0}, 252);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        // The command's own sense must stay clean even where the data reports a running sanitize
        // or a self-test.
        expect_Sense(reply, 0x00, 0x00, 0x00, no_Specific());
        expect_Fixed(reply.data, c.key, c.asc, c.ascq, c.specific);
    }
    open_Sata();
    drive->ata.powerMode = 0x82;
    // Bit 0 of byte 1 asks for descriptor format: key in byte 1, ASC in byte 2, ASCQ in byte 3 and
    // a last byte of 0, meaning no descriptors follow.
    const Reply descriptor = run({0x03, 0x01, 0, 0, 252, 0}, 252);
    EXPECT_EQ(Bytes(descriptor.data.begin(), descriptor.data.begin() + 8), Bytes({0x72, 0x00, 0x5E, 0x42, 0, 0, 0, 0}));
    // An allocation length of 0 is no error but transfers nothing. The drive is still idle, so any
    // sense written here would show up as nonzero bytes.
    EXPECT_EQ(run({0x03, 0, 0, 0, 0, 0}, 32).data, Bytes(32, 0));
    // Byte 2 is reserved; its bit 0 is set, and the field pointer must name exactly that byte and
    // bit.
    const Reply refused = run({0x03, 0, 0x01, 0, 252, 0}, 252);
    EXPECT_EQ(refused.status, STATUS_NOT_SUPPORTED);
    expect_Sense(refused, 0x05, 0x24, 0x00, field(2, 0));
}

TEST_F(SatUnitState, TestUnitReadyReportsTheProgressOfARunningSanitize)
{
    open_Sanitizing();
    // Must be above zero for the sanitize to still be running when the translator asks for its
    // status.
    drive->ata.sanitizeReadsLeft = 3;
    const Reply reply = run({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    // The command succeeds as a transport exchange while its sense says not ready. Progress 8000h
    // of 10000h is one half.
    expect_Sense(reply, 0x02, 0x04, 0x1B, {0x80, 0x80, 0x00});
    // The power mode is asked first, then the sanitize status; no other command may go to the
    // drive meanwhile.
    EXPECT_EQ(commands(), (std::vector<uint8_t>{0xE5, 0xB4}));
}

TEST_F(SatUnitState, SanitizeWaitsForTheDriveWithinItsLimit)
{
    // Overwrite parameter list: one pass in byte 0, the pattern length 4 in bytes 2-3, then the
    // pattern itself.
    const Bytes overwrite{0x01, 0x00, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF};
    struct Case
    {
        const char* name;
        Bytes cdb;
        Bytes parameters;
        std::function<void(sim::SimDrive&)> change;
        opStatus status;
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
        // Feature of the ATA sanitize command: 0011h crypto scramble, 0012h block erase, 0014h
        // overwrite.
        uint16_t feature;
        // Every wait in order, in nanoseconds. A sanitize that runs for 3 polls gives three
        // entries, and an empty list proves that the translator did not wait at all.
        std::vector<uint64_t> sleeps;
    };
    const Case cases[] = {
        {"block erase polled each second", {0x48, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, {},
         [](sim::SimDrive& d) { d.ata.sanitizeRunsFor = 3; }, STATUS_SUCCESS, 0, 0, 0, 0x0012,
         {SECOND, SECOND, SECOND}},
        {"overwrite polled every 15 s", {0x48, 0x01, 0, 0, 0, 0, 0, 0, 8, 0}, overwrite,
         [](sim::SimDrive& d) { d.ata.sanitizeRunsFor = 1; }, STATUS_SUCCESS, 0, 0, 0, 0x0014, {15 * SECOND}},
        {"IMMED returns at once", {0x48, 0x83, 0, 0, 0, 0, 0, 0, 0, 0}, {},
         [](sim::SimDrive& d) { d.ata.sanitizeRunsFor = 3; }, STATUS_SUCCESS, 0, 0, 0, 0x0011, {}},
        {"the sanitize fails", {0x48, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, {},
         [](sim::SimDrive& d) {
             // The drive accepts the command and fails it one poll later. This gives a medium
             // error, 03h/31h/03h, unlike the refusal below, which gives 0Bh with no wait.
             d.ata.sanitizeRunsFor = 1;
             d.ata.sanitizeFails = true;
         },
         STATUS_NOT_SUPPORTED, 0x03, 0x31, 0x03, 0x0012, {SECOND}},
        // A sanitize the drive refuses has not started, IMMED or not.
        {"refused with IMMED", {0x48, 0x82, 0, 0, 0, 0, 0, 0, 0, 0}, {},
         [](sim::SimDrive& d) { d.ata.sanitizeFrozen = true; }, STATUS_FAILURE, 0x0B, 0x00, 0x00, 0x0012, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Sanitizing();
        c.change(*drive);
        // A written block serves as a marker: whether it is gone afterwards tells if the sanitize
        // took effect.
        drive->medium[5] = Bytes(512, 0xA5);
        // Only the waits of the command under test may be left to compare.
        host.sleeps.clear();
        const Reply reply = run(c.cdb, 0, c.parameters);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, c.key, c.asc, c.ascq, no_Specific());
        EXPECT_EQ(host.sleeps, c.sleeps);
        const std::vector<AtaSent> sent = ata_Sent();
        ASSERT_FALSE(sent.empty());
        // The sanitize must be the first command sent; the status polls that may follow use the
        // same opcode, so only the first entry carries the feature to check.
        EXPECT_EQ(sent[0].command, 0xB4);
        EXPECT_EQ(sent[0].feature, c.feature);
        // STATUS_FAILURE occurs just in the refused case, where the marker must survive. In the
        // others the medium is empty, even when the sanitize later fails or IMMED returned early.
        EXPECT_EQ(drive->medium.empty(), c.status != STATUS_FAILURE);
        if (c.feature == 0x0014)
        {
            // The pattern travels in the low 32 bits of the LBA, its first byte highest: DE AD BE
            // EF becomes DEADBEEFh.
            EXPECT_EQ(sent[0].lba & 0xFFFFFFFF, 0xDEADBEEFU);
        }
    }
    // A sanitize that never ends is reported still running once its limit has passed.
    open_Sanitizing();
    // Far more polls than the limit allows at one a second, so only the time limit can end the
    // wait.
    drive->ata.sanitizeRunsFor = 1000000;
    const Reply running = run({0x48, 0x02, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(running.status, STATUS_IN_PROGRESS);
    expect_Sense(running, 0x02, 0x04, 0x1B, {0x80, 0x80, 0x00});
    // The wait must last at least 600 s and stop before 700 s; the exact number of polls is left
    // open.
    EXPECT_GE(host.sleptNs, 600 * SECOND);
    EXPECT_LT(host.sleptNs, 700 * SECOND);
}

TEST_F(SatUnitState, SanitizeRefusals)
{
    open_Sata();
    const Reply unsupported = run({0x48, 0x02, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(unsupported.status, STATUS_NOT_SUPPORTED);
    // Without the sanitize feature set the operation code itself is refused, so the pointer names
    // byte 0 from bit 7.
    expect_Sense(unsupported, 0x05, 0x20, 0x00, field(0, 7));
    open_Sanitizing();
    // The list gives a pattern length of 2 where 4 is needed. The false passed to field marks a
    // position in the parameter list rather than in the CDB, and it goes with ASC 26h instead of
    // 24h.
    expect_Sense(run({0x48, 0x01, 0, 0, 0, 0, 0, 0, 8, 0}, 0, {0x01, 0, 0x00, 0x02, 1, 2, 3, 4}), 0x05, 0x26, 0x00,
                 field(2, 7, false));
    expect_Sense(run({0x48, 0x01, 0, 0, 0, 0, 0, 0, 4, 0}, 0, {0x01, 0, 0x00, 0x04}), 0x05, 0x24, 0x00, field(7, 7));
    // A block erase takes no parameter list, so a length of 8 is as wrong here as a length of 4 is
    // for an overwrite.
    expect_Sense(run({0x48, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}), 0x05, 0x24, 0x00, field(7, 7));
    // Service action 5 is not one of the sanitize methods. The field fills bits 4 to 0 of byte 1,
    // and the pointer names its top bit.
    expect_Sense(run({0x48, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}), 0x05, 0x24, 0x00, field(1, 4));
    // The parameter list is not read past the caller's buffer.
    const Reply shortList = run({0x48, 0x01, 0, 0, 0, 0, 0, 0, 8, 0}, 0, {0x01, 0, 0x00, 0x04});
    // The CDB announces 8 bytes but the caller hands over 4. That is the caller's error and not
    // the drive's, hence a status of its own.
    EXPECT_EQ(shortList.status, STATUS_BAD_PARAMETER);
    // The overwrite list is 8 bytes, no more and no less; its TEST bits
    // (byte 0 bits 6 and 5) must be clear.
    struct Case
    {
        uint8_t listLength;
        // Bit 7 is INVERT, bits 6 and 5 are TEST, and bits 4 to 0 are the pass count. So 11h asks
        // for 17 passes, 1Fh for 31, and 80h for none with INVERT set.
        uint8_t byte0;
        uint8_t asc;
        Bytes specific;
    };
    const Case cases[] = {
        {7, 0x01, 0x24, field(7, 7)},
        {9, 0x01, 0x24, field(7, 7)},
        {8, 0x41, 0x26, field(0, 6, false)},
        {8, 0x21, 0x26, field(0, 5, false)},
        // The drive holds 1-16 passes: a count it cannot hold is refused,
        // never cut to its low four bits.
        {8, 0x00, 0x26, field(0, 4, false)},
        {8, 0x11, 0x26, field(0, 4, false)},
        {8, 0x1F, 0x26, field(0, 4, false)},
        {8, 0x80, 0x26, field(0, 4, false)},
    };
    for (const Case& c : cases)
    {
        // The casts make the bytes print as numbers; a uint8_t would print as a character.
        SCOPED_TRACE(testing::Message() << int{c.listLength} << " " << int{c.byte0});
        // The buffer holds nine bytes in every case, enough for the longest length tried, so a
        // refusal comes from the length or byte 0 and not from a short buffer.
        const Reply reply =
            run({0x48, 0x01, 0, 0, 0, 0, 0, 0, c.listLength, 0}, 0, {c.byte0, 0, 0x00, 0x04, 1, 2, 3, 4, 0});
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
    }
    // These requests are answered by the translator alone: a sanitize destroys data, so nothing
    // may go out before the CDB and the list are found good.
    EXPECT_TRUE(ata_Sent().empty());
}

// The overwrite count goes to the count register's bits 3:0, 16 passes as 0.
TEST_F(SatUnitState, SanitizeOverwriteSendsItsPassCount)
{
    // 10h is 16 passes, whose low four bits are 0; 90h is the same count with INVERT, to show that
    // the flag does not leak into the count.
    for (const auto& [byte0, passes] : {std::pair<uint8_t, uint16_t>{0x01, 1}, {0x0F, 15}, {0x10, 0}, {0x90, 0}})
    {
        SCOPED_TRACE(int{byte0});
        open_Sanitizing();
        drive->ata.sanitizeRunsFor = 1;
        // 81h is the overwrite with IMMED set, so the reply comes without waiting for the sanitize
        // to finish.
        const Reply reply = run({0x48, 0x81, 0, 0, 0, 0, 0, 0, 8, 0}, 0, {byte0, 0, 0x00, 0x04, 1, 2, 3, 4});
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        const std::vector<AtaSent> sent = ata_Sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].command, 0xB4);
        EXPECT_EQ(sent[0].feature, 0x0014);
        EXPECT_EQ(sent[0].count & 0x0F, passes);
        // INVERT moves from bit 7 of the list's first byte to bit 7 of the count register.
        EXPECT_EQ((sent[0].count & 0x80) != 0, (byte0 & 0x80) != 0);   // INVERT
    }
}

TEST_F(SatUnitState, SendDiagnosticRunsTheDrivesSelfTests)
{
    struct Case
    {
        const char* name;
        // Bits 7 to 5 are the self-test code, bit 2 is SELFTEST and bit 0 is UNITOFFL. So 20h is
        // code 1 (background short), 80h is code 4 (abort) and A0h is code 5 (foreground short).
        uint8_t byte1;
        std::function<void(sim::SimDrive&)> change;
        opStatus status;
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
        Bytes specific;
        // SMART self-test subcommands the drive received. Bit 7 marks the foreground form: 81h is
        // the short test in the foreground, 01h the same test in the background, and 7Fh aborts a
        // running one.
        std::vector<uint8_t> selfTests;
    };
    const Case cases[] = {
        {"SELFTEST", 0x04, {}, STATUS_SUCCESS, 0, 0, 0, no_Specific(), {0x81}},
        {"SELFTEST refused", 0x04, [](sim::SimDrive& d) { d.refuseSelfTest = true; }, STATUS_FAILURE, 0x04, 0x3E, 0x03,
         no_Specific(), {0x81}},
        {"background short", 0x20, {}, STATUS_SUCCESS, 0, 0, 0, no_Specific(), {0x01}},
        {"background extended", 0x40, {}, STATUS_SUCCESS, 0, 0, 0, no_Specific(), {0x02}},
        // A background self-test the drive refuses has not started.
        {"background short refused", 0x20, [](sim::SimDrive& d) { d.refuseSelfTest = true; }, STATUS_FAILURE, 0x0B,
         0x00, 0x00, no_Specific(), {0x01}},
        {"abort", 0x80, {}, STATUS_SUCCESS, 0, 0, 0, no_Specific(), {0x7F}},
        {"foreground short refused", 0xA0, [](sim::SimDrive& d) { d.refuseSelfTest = true; }, STATUS_FAILURE, 0x04,
         0x3E, 0x03, no_Specific(), {0x81}},
        {"code 011b", 0x60, {}, STATUS_NOT_SUPPORTED, 0x05, 0x24, 0x00, field(1, 7), {}},
        {"UNITOFFL", 0x01, {}, STATUS_NOT_SUPPORTED, 0x05, 0x24, 0x00, field(1, 0), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Sata();
        if (c.change)
        {
            c.change(*drive);
        }
        const Reply reply = run({0x1D, c.byte1, 0, 0, 0, 0});
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, c.key, c.asc, c.ascq, c.specific);
        // Checked for refusals as well: a test the drive rejects was still sent once, while an
        // invalid CDB leaves the list empty.
        EXPECT_EQ(drive->selfTestCommands, c.selfTests);
    }
    // The parameter list length in bytes 3-4 is 16, but SELFTEST takes no list. The pointer names
    // the start of the two-byte field, although the set bit is in byte 4.
    expect_Sense(run({0x1D, 0x04, 0, 0, 0x10, 0}), 0x05, 0x24, 0x00, field(3, 7));

    // The extended self-test waits 60 x the polling time of SMART data (90 minutes).
    open_Sata([](sim::SimDriveSpec& spec) {
        // Byte 373 is the polling time of the extended self-test, in minutes.
        spec.smartData[373] = 90;
        uint8_t sum = 0;
        for (size_t index = 0; index < 511; ++index)
        {
            sum = static_cast<uint8_t>(sum + spec.smartData[index]);
        }
        // The 512 bytes of SMART data must add up to 0 modulo 256, so the changed byte calls for a
        // new checksum. A sum of 5Ah gives A6h; a sum of 0 gives 100h, which the cast turns into
        // 0.
        spec.smartData[511] = static_cast<uint8_t>(0x100 - sum);
    });
    // C0h is self-test code 6, the extended test in the foreground, so the command stays open
    // until the test ends and needs a matching timeout.
    EXPECT_EQ(run({0x1D, 0xC0, 0, 0, 0, 0}).status, STATUS_SUCCESS);
    // Guards the index size() - 2 below, which would wrap around on a shorter log.
    ASSERT_GE(drive->log.size(), 2U);
    EXPECT_EQ(drive->log.back().bytes[3], 0x82);
    // The SAT CDB that carried it.
    EXPECT_EQ(drive->log[drive->log.size() - 2].protocol, sim::Protocol::Scsi);
    // 90 minutes x 60 is 5400 seconds, given here in milliseconds.
    EXPECT_EQ(drive->log[drive->log.size() - 2].timeoutMs, 5400U * 1000);

    // SMART disabled: the self-test codes are refused.
    open_Sata([](sim::SimDriveSpec& spec) { set_Word(spec, 85, 0x7468); });
    const Reply disabled = run({0x1D, 0x20, 0, 0, 0, 0});
    EXPECT_EQ(disabled.status, STATUS_NOT_SUPPORTED);
    expect_Sense(disabled, 0x0B, 0x67, 0x0B, no_Specific());
}

TEST_F(SatUnitState, SendDiagnosticWithoutSelfTestsProbesThreeBlocks)
{
    // One list for each of two identical runs, compared at the end.
    std::vector<uint64_t> lbas[2];
    for (auto& run_Lbas : lbas)
    {
        open_Sata([](sim::SimDriveSpec& spec) {
            // Bit 1 of words 84 and 87 stands for SMART self-test support. It is clear in 6161h,
            // so the translator has to fall back on reading blocks.
            set_Word(spec, 84, 0x6161);
            set_Word(spec, 87, 0x6161);
        });
        EXPECT_EQ(run({0x1D, 0x04, 0, 0, 0, 0}).status, STATUS_SUCCESS);
        for (const AtaSent& sent : ata_Sent())
        {
            // READ VERIFY SECTORS EXT checks the block on the medium without transferring its
            // data.
            EXPECT_EQ(sent.command, 0x42);
            EXPECT_EQ(sent.count, 1);
            run_Lbas.push_back(sent.lba);
        }
    }
    ASSERT_EQ(lbas[0].size(), 3U);
    EXPECT_EQ(lbas[0][0], 0U);
    EXPECT_EQ(lbas[0][1], 0x3FFFFU);
    // The third block may lie anywhere up to the last LBA, so only its range is checked.
    EXPECT_LE(lbas[0][2], 0x3FFFFU);
    // The third LBA must come out the same on a fresh drive of the same kind, which keeps a result
    // repeatable.
    EXPECT_EQ(lbas[0], lbas[1]);

    // The last LBA is probed each time, so one bad block there is certain to be hit.
    drive->unreadableLbas.insert(0x3FFFF);
    const Reply failed = run({0x1D, 0x04, 0, 0, 0, 0});
    EXPECT_EQ(failed.status, STATUS_FAILURE);
    expect_Sense(failed, 0x04, 0x3E, 0x03, no_Specific());

    // A drive that names no capacity has no last LBA to probe: the test is
    // not passed on LBA 0 read three times; nothing is read.
    open_Sata([](sim::SimDriveSpec& spec) {
        set_Word(spec, 84, 0x6161);
        set_Word(spec, 87, 0x6161);
        // Words 60-61 hold the 28-bit capacity and 100-103 the 48-bit one; leaving either would
        // still give a last LBA.
        for (const unsigned word : {60, 61, 100, 101, 102, 103})
        {
            set_Word(spec, word, 0);
        }
    });
    const Reply unknown = run({0x1D, 0x04, 0, 0, 0, 0});
    EXPECT_EQ(unknown.status, STATUS_FAILURE);
    expect_Sense(unknown, 0x04, 0x3E, 0x03, no_Specific());
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatUnitState, StartStopUnitWithoutExtendedPowerConditions)
{
    struct Case
    {
        const char* name;
        uint8_t byte3;
        // Bits 7 to 4 are the power condition, bit 2 is NO_FLUSH, bit 1 is LOEJ and bit 0 is
        // START. With a power condition of 0, START decides between start and stop.
        uint8_t byte4;
        // EAh flushes the cache, E0h is standby immediate, E2h standby, E3h idle, E5h asks the
        // power mode and 42h verifies one block. The flush has to come before the drive leaves the
        // active state.
        std::vector<uint8_t> commands;
        uint8_t powerMode;
    };
    const Case cases[] = {
        {"stop flushes, then standby immediate", 0, 0x00, {0xEA, 0xE0}, 0x00},
        {"stop without flush", 0, 0x04, {0xE0}, 0x00},
        {"start reads one block", 0, 0x01, {0x42}, 0xFF},
        {"active", 0, 0x10, {0xE3, 0x42}, 0x80},
        {"idle", 0, 0x20, {0xEA, 0xE3}, 0x80},
        {"standby", 0, 0x30, {0xEA, 0xE2}, 0x00},
        {"logical unit control on an active drive", 0, 0x70, {0xE5, 0xE3, 0x42}, 0x80},
        {"force standby", 0, 0xB0, {0xEA, 0xE0}, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Sata();
        const Reply reply = run({0x1B, 0, 0, c.byte3, c.byte4, 0});
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        expect_Sense(reply, 0, 0, 0, no_Specific());
        EXPECT_EQ(commands(), c.commands);
        // FFh is active, 80h idle and 00h standby. A start only reads a block and leaves the mode
        // at FFh.
        EXPECT_EQ(drive->ata.powerMode, c.powerMode);
    }
    open_Sata();
    // The three refusals cover LOEJ, power condition 5 and a bit above the modifier in byte 3;
    // each pointer names the offending field.
    expect_Sense(run({0x1B, 0, 0, 0, 0x02, 0}), 0x05, 0x24, 0x00, field(4, 1));
    expect_Sense(run({0x1B, 0, 0, 0, 0x50, 0}), 0x05, 0x24, 0x00, field(4, 7));
    expect_Sense(run({0x1B, 0, 0, 0x10, 0, 0}), 0x05, 0x24, 0x00, field(3, 4));
    EXPECT_TRUE(ata_Sent().empty());
    // A stop the drive refuses is a failure, IMMED or not.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xE0));
    // The fault is on standby immediate alone, so the flush before it still succeeds. It has to
    // hold for both passes.
    for (const uint8_t immediate : {0x00, 0x01})
    {
        const Reply refused = run({0x1B, immediate, 0, 0, 0x00, 0});
        EXPECT_EQ(refused.status, STATUS_ABORTED);
        expect_Sense(refused, 0x0B, 0x2C, 0x00, no_Specific());
    }
}

TEST_F(SatUnitState, StartStopUnitGoesToTheExtendedPowerCondition)
{
    // Pages 00h and 01h of the Power Conditions log. Page 00h has the idle_a, idle_b and idle_c
    // descriptors at 0, 64 and 128; the standby ones are in the second 512 bytes.
    Bytes conditions(2 * 512, 0);
    for (const size_t offset : {0, 64, 128, 512 + 384, 512 + 448})
    {
        conditions[offset + 1] = 0x80;   // supported
    }
    struct Case
    {
        const char* name;
        uint8_t byte3;
        uint8_t byte4;
        uint8_t powerMode;
    };
    const Case cases[] = {
        {"idle_b", 0x01, 0x20, 0x82},
        {"idle_c", 0x02, 0x20, 0x83},
        {"standby_y", 0x01, 0x30, 0x01},
        {"standby_z", 0x00, 0x30, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Sata([&](sim::SimDriveSpec& spec) {
            // Word 119 = 4080h: bit 14 marks the word as valid and bit 7 declares extended power
            // conditions.
            set_Word(spec, 119, 0x4080);
            spec.ataLogs[0x08] = conditions;
        });
        // Support in IDENTIFY and the log is not enough; the feature set must also be switched on.
        drive->ata.epcEnabled = true;
        const Reply reply = run({0x1B, 0, 0, c.byte3, c.byte4, 0});
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        expect_Sense(reply, 0, 0, 0, no_Specific());
        EXPECT_EQ(drive->ata.powerMode, c.powerMode);
        const std::vector<AtaSent> sent = ata_Sent();
        ASSERT_GE(sent.size(), 3U);
        EXPECT_EQ(sent.back().command, 0xEF);
        EXPECT_EQ(sent.back().feature & 0xFF, 0x4A);
        // The condition is named by the same number the drive later reports as its power mode, for
        // example 82h for idle_b, so one field of the case serves both checks.
        EXPECT_EQ(sent.back().count & 0xFF, c.powerMode);
    }
    // Idle has the modifiers 0 to 2 for its a, b and c conditions, so 3 is refused. The modifier
    // is bits 3 to 0 of byte 3.
    expect_Sense(run({0x1B, 0, 0, 0x03, 0x20, 0}), 0x05, 0x24, 0x00, field(3, 3));
}

// Page 01h of the Power Conditions log holds Standby_y at offset 384 and
// Standby_z at 448, each supported by bit 7 of its byte 1. A drive with one
// of the two goes to that one by its modifier (0 Standby_z, 1 Standby_y) and
// refuses the other's modifier at field 3, bit 3, before it flushes or
// changes anything: no command after the log read.
TEST_F(SatUnitState, StartStopUnitStandbyTakesOnlyAConditionTheDriveHas)
{
    struct Case
    {
        const char* name;
        size_t supported;   // offset of the one standby descriptor in page 01h
        uint8_t modifier;
        bool taken;
        // FFh in the refused cases is the mode of a drive that was never moved.
        uint8_t powerMode;
    };
    const Case cases[] = {
        {"Standby_z alone, modifier 0", 448, 0, true, 0x00},
        {"Standby_z alone, modifier 1", 448, 1, false, 0xFF},
        {"Standby_y alone, modifier 1", 384, 1, true, 0x01},
        {"Standby_y alone, modifier 0", 384, 0, false, 0xFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes conditions(2 * 512, 0);
        // The three idle conditions stay supported, so only the standby descriptors decide the
        // outcome. The size_t braces give all list elements one type, which the loop needs.
        for (const size_t offset : {size_t{0}, size_t{64}, size_t{128}, 512 + c.supported})
        {
            conditions[offset + 1] = 0x80;
        }
        open_Sata([&](sim::SimDriveSpec& spec) {
            set_Word(spec, 119, 0x4080);
            spec.ataLogs[0x08] = conditions;
        });
        drive->ata.epcEnabled = true;
        const Reply reply = run({0x1B, 0, 0, c.modifier, 0x30, 0});
        EXPECT_EQ(drive->ata.powerMode, c.powerMode);
        const std::vector<AtaSent> sent = ata_Sent();
        ASSERT_FALSE(sent.empty());
        // The log read first: log 08h, page 01h.
        EXPECT_EQ(sent.front().lba & 0xFF, 0x08U);
        // The page number sits above the log address: log 08h, page 01h is 0108h in the low 16
        // bits of the LBA.
        EXPECT_EQ((sent.front().lba >> 8) & 0xFF, 0x01U);
        if (c.taken)
        {
            EXPECT_EQ(reply.status, STATUS_SUCCESS);
            expect_Sense(reply, 0, 0, 0, no_Specific());
            EXPECT_EQ(sent.back().command, 0xEF);
            EXPECT_EQ(sent.back().feature & 0xFF, 0x4A);
            EXPECT_EQ(sent.back().count & 0xFF, c.powerMode);
        }
        else
        {
            EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
            expect_Sense(reply, 0x05, 0x24, 0x00, field(3, 3));
            EXPECT_EQ(sent.size(), 1U);
        }
    }
}

// A start is confirmed by one block read at a pseudo-random LBA of the
// drive. A drive whose IDENTIFY names no capacity (words 60-61 and 100-103
// all zero) has no LBA to draw one from: every request that would read one
// is refused as a command sequence error before anything that changes the
// drive is sent, and no block is read anywhere. What reads nothing (a stop,
// an idle) goes on as on any drive; with the capacity known the same
// requests read their block.
TEST_F(SatUnitState, StartStopUnitReadsNoBlockOfACapacityNotKnown)
{
    Bytes conditions(2 * 512, 0);
    for (const size_t offset : {0, 64, 128, 512 + 384, 512 + 448})
    {
        conditions[offset + 1] = 0x80;
    }
    struct Case
    {
        const char* name;
        bool epc;
        bool capacityKnown;
        uint8_t byte4;
        // Shows how far a request gets: E5h alone means that the power mode was asked, which
        // changes nothing, and that the refusal came before the idle command.
        std::vector<uint8_t> commands;
    };
    const Case cases[] = {
        {"start", false, false, 0x01, {}},
        {"active", false, false, 0x10, {}},
        {"logical unit control on an active drive", false, false, 0x70, {0xE5}},
        {"start with EPC", true, false, 0x01, {}},
        {"active with EPC", true, false, 0x10, {}},
        {"stop", false, false, 0x00, {0xEA, 0xE0}},
        {"idle with EPC", true, false, 0x20, {0x2F, 0xEA, 0xEF, 0xEF}},
        {"start, capacity known", false, true, 0x01, {0x42}},
        {"active, capacity known", false, true, 0x10, {0xE3, 0x42}},
        {"logical unit control, capacity known", false, true, 0x70, {0xE5, 0xE3, 0x42}},
        {"start with EPC, capacity known", true, true, 0x01, {0x42}},
        {"active with EPC, capacity known", true, true, 0x10, {0xEF, 0x42}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tDevice& dev = open_Sata([&](sim::SimDriveSpec& spec) {
            if (!c.capacityKnown)
            {
                for (const unsigned word : {60, 61, 100, 101, 102, 103})
                {
                    set_Word(spec, word, 0);
                }
            }
            if (c.epc)
            {
                set_Word(spec, 119, 0x4080);
                spec.ataLogs[0x08] = conditions;
            }
        });
        drive->ata.epcEnabled = c.epc;
        // Confirms the premise of the case: the zeroed words must really leave the geometry
        // without a last LBA, or the refusals below would prove nothing.
        ASSERT_EQ(decided_Geometry(&dev).lastLBAKnown, c.capacityKnown);
        const Reply reply = run({0x1B, 0, 0, 0, c.byte4, 0});
        EXPECT_EQ(commands(), c.commands);
        // START, active and logical unit control are the requests that end in a block read.
        const bool probes = c.byte4 == 0x01 || c.byte4 == 0x10 || c.byte4 == 0x70;
        if (probes && !c.capacityKnown)
        {
            EXPECT_EQ(reply.status, STATUS_ABORTED);
            expect_Sense(reply, 0x0B, 0x2C, 0x00, no_Specific());
            continue;
        }
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        expect_Sense(reply, 0, 0, 0, no_Specific());
        for (const AtaSent& sent : ata_Sent())
        {
            if (sent.command == 0x42)
            {
                EXPECT_EQ(sent.count, 1);
                // The LBA is pseudo-random, so the test pins its range and not its value; 3FFFFh
                // is the drive's last block.
                EXPECT_LE(sent.lba, 0x3FFFFU);
            }
        }
    }
}
} // namespace
