// ATA security against the simulated drive's security state machine: the
// command sequence of each operation, refusals, and the erase's own password
// never left behind on the drive.
#include "ata_Security.h"

#include "ata_cmds.h"
#include "ata_opcodes.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "linux_device_open.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// Every test starts from a simulated drive put into a chosen security state, runs one library
// call, then compares the returned status with the ATA opcodes the drive logged. The bench base
// supplies open(), the drive opened last and the host. Tests that need their own IDENTIFY data log
// call open() directly instead of open_Drive().
class AtaSecurity : public testing::Test, public sim::DeviceBench
{
protected:
    AtaSecurity() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    // Numbers the device paths, so several drives opened in one test get /dev/sg0, /dev/sg1 and so
    // on. GoogleTest builds a new fixture for each test, which starts the count at 0 again.
    unsigned drives = 0;

    // A fresh drive in the given security state, its IDENTIFY data read again.
    tDevice& open_Drive(const sim::AtaSecurityState& state)
    {
        // The order matters: the drive must exist before its state can be set, the state must be
        // in place before the IDENTIFY words are rebuilt, and only then does reading them again
        // bring the state into the device record.
        tDevice& dev = open(sim::nas_Sata_Hdd(), "/dev/sg" + std::to_string(drives++));
        drive->ata.security = state;
        sim::refresh_Identify(*drive);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns a reference.
        EXPECT_EQ(ata_Identify(&dev, dev.drive_info.IdentifyData.ata.rawData, 512), STATUS_SUCCESS);
        // Drops what opening and identifying logged, so ata_Commands() starts with the operation
        // under test.
        drive->log.clear();
        return dev;
    }

    // Gives the opcodes in the order the drive logged them. An empty result means that the
    // operation was refused before any security command was sent, which several rows below rely
    // on.
    std::vector<int> ata_Commands() const
    {
        std::vector<int> commands;
        for (const sim::CommandRecord& r : drive->log)
        {
            // IDENTIFY DEVICE and the log reads of the state query are no security commands.
            if (r.protocol == sim::Protocol::Ata && r.opcode != 0xEC && r.opcode != 0x2F && r.opcode != 0x47)
            {
                commands.push_back(r.opcode);
            }
        }
        return commands;
    }
};

ataSecurityPassword user_Password(const std::string& text)
{
    // Value initialisation zeroes the record, so the bytes after the text are the same zero
    // padding that padded() gives the drive's copy, and the master fields and erase option stay 0.
    ataSecurityPassword password {};
    password.passwordType = ATA_PASSWORD_USER;
    password.passwordLength = static_cast<uint8_t>(text.size());
    // The copy stops at the size of the password field, while passwordLength keeps the full size
    // of the text.
    std::memcpy(password.password, text.data(), std::min<size_t>(text.size(), sizeof(password.password)));
    return password;
}

// The drive's side of a password: \"owner\" becomes 5 characters and 27 zeros. The copy runs to
// the end of the text, so the text must not be longer than 32 characters.
sim::Bytes padded(const std::string& text)
{
    sim::Bytes bytes(32, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

// Short names that keep the expected sequences in the tables readable. They are int, the element
// type of ata_Commands(), so the lists compare directly.
constexpr int SET = ATA_CMD_SECURITY_SET_PASSWORD;
constexpr int UNLOCK = ATA_CMD_SECURITY_UNLOCK;
constexpr int PREPARE = ATA_CMD_SECURITY_ERASE_PREPARE;
constexpr int ERASE = ATA_CMD_SECURITY_ERASE_UNIT;
constexpr int DISABLE = ATA_CMD_SECURITY_DISABLE_PASSWORD;
constexpr int FREEZE = ATA_CMD_SECURITY_FREEZE_LOCK;

// The IDENTIFY DEVICE data log: page 00h lists pages 00h, 03h and (when
// listed) 06h; page 06h (Security) has revision 1, page number 06h, byte 7
// of its header and bytes 48 and 55 of its settings qword as given.
sim::Bytes identify_Data_Log(bool listed, uint8_t header7, uint8_t settings, uint8_t settings7)
{
    // Seven pages of 512 bytes, each at its page number times 512, so the Security page starts at
    // byte 3072. Pages 01h to 05h stay zero.
    sim::Bytes log(7 * 512, 0);
    log[0] = 0x01;   // revision
    // The number of entries in the list that starts at byte 9. With 2 the list ends before the 06h
    // in byte 11, so the page is unlisted although its contents are still filled in below.
    log[8] = listed ? 3 : 2;
    log[9] = 0x00;
    log[10] = 0x03;
    log[11] = 0x06;
    sim::Bytes::iterator security = log.begin() + 6 * 512;
    security[0] = 0x01;   // revision
    security[2] = 0x06;   // page number
    security[7] = header7;
    security[48] = settings;
    security[55] = settings7;
    return log;
}
} // namespace

// On a disabled drive the erase has to set a password first, so a failure after that step must end
// with DISABLE. If setting it fails there is nothing to take off, and on an enabled drive the
// password belongs to the owner and must stay.
TEST_F(AtaSecurity, EraseLeavesNoPasswordOfItsOwnBehind)
{
    sim::AtaSecurityState enabled;
    enabled.enabled = true;
    enabled.userPassword = padded("owner");
    sim::AtaSecurityState frozen;
    frozen.frozen = true;
    struct eraseCase
    {
        const char* what;
        sim::AtaSecurityState state;
        std::string password;
        // Rules that make the simulated drive fail chosen commands. The rows use status 51h with
        // error 04h, the ATA answer for an aborted command.
        std::vector<sim::FaultRule> faults;
        opStatus status;
        std::vector<int> commands;
        // Whether security is still enabled on the drive itself afterwards, read from its state
        // and not from what the library reports.
        bool enabledAfter;
    };
    const std::vector<eraseCase> cases {
        {"disabled drive: set, prepare, erase", {}, "erase", {}, STATUS_SUCCESS, {SET, PREPARE, ERASE}, false},
        {"erase unit fails: the password set here is taken off", {}, "erase",
         {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ERASE)}, STATUS_FAILURE, {SET, PREPARE, ERASE, DISABLE}, false},
        {"erase prepare fails: the password set here is taken off", {}, "erase",
         {sim::ata_Error_Fault(0x51, 0x04).on_Ata(PREPARE)}, STATUS_FAILURE, {SET, PREPARE, DISABLE}, false},
        {"setting the password fails", {}, "erase", {sim::ata_Error_Fault(0x51, 0x04).on_Ata(SET)}, STATUS_FAILURE,
         {SET}, false},
        // The owner's password is neither set nor removed by the erase.
        {"enabled drive, wrong password", enabled, "wrong", {}, STATUS_FAILURE, {PREPARE, ERASE}, true},
        {"enabled drive, its password", enabled, "owner", {}, STATUS_SUCCESS, {PREPARE, ERASE}, false},
        {"frozen drive", frozen, "erase", {}, STATUS_FROZEN, {}, false},
    };
    for (const eraseCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(c.state);
        // Set after open_Drive(), so the rules are not in force while the drive is opened and
        // identified.
        drive->faults = c.faults;
        EXPECT_EQ(run_ATA_Security_Erase(&dev, ATA_SECURITY_ERASE_STANDARD_ERASE, false, false,
                                         user_Password(c.password)),
                  c.status);
        // The whole sequence is compared, so an extra, missing or reordered command fails the row
        // even when the status is right.
        EXPECT_EQ(ata_Commands(), c.commands);
        EXPECT_EQ(drive->ata.security.enabled, c.enabledAfter);
    }
}

// The erase's estimate (shown at verbosity 1) counts from the host's wall
// clock: now is the clock's second, the completion the drive's erase time
// later (word 89 of 5: ten minutes).
TEST_F(AtaSecurity, EraseEstimateCountsFromTheHostClock)
{
    tDevice& dev = open_Drive({});
    // Changing the spec alone is not enough: the drive's IDENTIFY data must be rebuilt from it and
    // read again before the device record holds the new erase time.
    sim::set_Identify_Word(drive->spec.identify, 89, 0x0005);
    sim::refresh_Identify(*drive);
    ASSERT_EQ(ata_Identify(&dev, dev.drive_info.IdentifyData.ata.rawData, 512), STATUS_SUCCESS);
    dev.verbosityLevel = 1;
    // The calendar text of local time, without a line end.
    const auto local_Text = [](time_t instant) {
        tm local{};
        char text[64] = {};
        // If the time cannot be converted the text is empty, and the search for the whole message
        // below then fails.
        if (localtime_r(&instant, &local) == nullptr)
        {
            return std::string();
        }
        // strftime returns the number of characters written, which sets the length of the string.
        // %e pads a one-digit day with a space.
        return std::string(text, std::strftime(text, sizeof(text), "%a %b %e %H:%M:%S %Y", &local));
    };
    // The second instant lies 40 days and 3 seconds after the first, so a time taken from the real
    // clock or kept from the first pass would not match. The same drive serves both passes, as a
    // successful erase leaves security disabled again.
    for (const time_t now : {sim::SIM_WALL_CLOCK, sim::SIM_WALL_CLOCK + 86400 * 40 + 3})
    {
        host.wallClock = now;
        // Capture has to be ended by GetCapturedStdout() before the next pass starts it again,
        // since GoogleTest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_ATA_Security_Erase(&dev, ATA_SECURITY_ERASE_STANDARD_ERASE, false, false,
                                         user_Password("erase")),
                  STATUS_SUCCESS);
        const std::string out = testing::internal::GetCapturedStdout();
        // The estimate whole: the time parts give " 10 minutes ".
        EXPECT_NE(out.find("\n\tCurrent Time: " + local_Text(now) +
                           "\tDrive reported completion time:  10 minutes from now.\n"
                           "\tEstimated completion Time : " + local_Text(now + 600) +
                           "\n\tPlease DO NOT remove power to the drive during the erase\n"),
                  std::string::npos)
            << out;
    }
}

// The default state offers no enhanced erase, so the request must be refused before even a
// password is set, which the empty command list shows.
TEST_F(AtaSecurity, EnhancedEraseNeedsTheDrivesSupport)
{
    tDevice& dev = open_Drive({});
    EXPECT_EQ(run_ATA_Security_Erase(&dev, ATA_SECURITY_ERASE_ENHANCED_ERASE, false, false, user_Password("x")),
              STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(ata_Commands().empty());
}

TEST_F(AtaSecurity, PasswordOperationsFollowTheState)
{
    sim::AtaSecurityState locked;
    locked.enabled = true;
    locked.locked = true;
    locked.userPassword = padded("owner");
    sim::AtaSecurityState enabled;
    enabled.enabled = true;
    enabled.userPassword = padded("owner");
    enum class Op
    {
        Set,
        Unlock,
        Disable,
        Freeze
    };
    struct opCase
    {
        const char* what;
        Op op;
        sim::AtaSecurityState state;
        std::string password;
        opStatus status;
        std::vector<int> commands;
    };
    // Unlocking a drive that is not locked succeeds without a command. Disabling on a locked drive
    // sends UNLOCK first and stops there if the password is wrong. A wrong password gives
    // STATUS_UNKNOWN from unlock but STATUS_FAILURE from disable.
    const std::vector<opCase> cases {
        {"set on a disabled drive", Op::Set, {}, "new", STATUS_SUCCESS, {SET}},
        {"set on a locked drive", Op::Set, locked, "new", STATUS_FAILURE, {}},
        {"unlock with the password", Op::Unlock, locked, "owner", STATUS_SUCCESS, {UNLOCK}},
        {"unlock with a wrong password", Op::Unlock, locked, "wrong", STATUS_UNKNOWN, {UNLOCK}},
        {"unlock of an unlocked drive", Op::Unlock, enabled, "owner", STATUS_SUCCESS, {}},
        {"unlock of a disabled drive", Op::Unlock, {}, "owner", STATUS_SUCCESS, {}},
        {"disable of a locked drive unlocks first", Op::Disable, locked, "owner", STATUS_SUCCESS, {UNLOCK, DISABLE}},
        {"disable with a wrong password", Op::Disable, locked, "wrong", STATUS_FAILURE, {UNLOCK}},
        {"freeze", Op::Freeze, {}, "", STATUS_SUCCESS, {FREEZE}},
    };
    for (const opCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(c.state);
        // Each Op overwrites this. The wrong password row of unlock also expects STATUS_UNKNOWN,
        // so there it is the logged UNLOCK that proves the call was made.
        opStatus status = STATUS_UNKNOWN;
        switch (c.op)
        {
        case Op::Set:
            status = run_Set_ATA_Security_Password(&dev, true, false, user_Password(c.password));
            break;
        case Op::Unlock:
            status = run_Unlock_ATA_Security(&dev, true, false, user_Password(c.password));
            break;
        case Op::Disable:
            status = run_Disable_ATA_Security_Password(&dev, true, false, user_Password(c.password));
            break;
        case Op::Freeze:
            status = run_Freeze_ATA_Security(&dev, true, false);
            break;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ata_Commands(), c.commands);
    }
}

TEST_F(AtaSecurity, PasswordsPrintAsAsterisksOnly)
{
    struct printCase
    {
        std::string password;
        int32_t type;
        std::string shown;
    };
    const std::vector<printCase> cases {
        {"", ATA_PASSWORD_USER, " (password is empty) (User)\n"},
        {"secret", ATA_PASSWORD_MASTER, " ****** (Master)\n"},
        {std::string(32, 'p'), ATA_PASSWORD_USER, " " + std::string(32, '*') + " (User)\n"},
    };
    for (const printCase& c : cases)
    {
        ataSecurityPassword password = user_Password(c.password);
        // Replaces the user type that user_Password() always sets, so that the master label can be
        // tested too.
        password.passwordType = c.type;
        testing::internal::CaptureStdout();
        print_ATA_Security_Password(&password);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown);
    }
    // A length past 32 counts as 32.
    ataSecurityPassword longer = user_Password(std::string(32, 'q'));
    // Set by hand, because the record should claim more characters than its 32-byte field holds;
    // the output must still have 32 asterisks.
    longer.passwordLength = 40;
    testing::internal::CaptureStdout();
    print_ATA_Security_Password(&longer);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " " + std::string(32, '*') + " (User)\n");
}

TEST_F(AtaSecurity, BufferLayoutsOfBothForms)
{
    ataSecurityPassword master = user_Password("pw");
    master.passwordType = ATA_PASSWORD_MASTER;
    master.masterCapability = 1;
    master.masterPasswordIdentifier = 0x1234;
    struct layoutCase
    {
        bool sat;
        // Expected bytes of the identifier 1234h: low byte first in the ATA form (34h, 12h), high
        // byte first in the translated form (12h, 34h).
        uint8_t id34, id35;
    };
    for (const layoutCase& c : {layoutCase {false, 0x34, 0x12}, layoutCase {true, 0x12, 0x34}})
    {
        uint8_t buffer[512] = {};
        set_ATA_Security_Password_In_Buffer(buffer, &master, true, false, c.sat);
        // Bit 0 of byte 0 marks the master password, and bit 0 of byte 1 carries masterCapability.
        // Both sit in the same place in the two forms; only the identifier changes its byte order.
        EXPECT_EQ(buffer[0], 0x01);
        EXPECT_EQ(buffer[1], 0x01);
        EXPECT_EQ(buffer[2], 'p');
        EXPECT_EQ(buffer[3], 'w');
        EXPECT_EQ(buffer[34], c.id34);
        EXPECT_EQ(buffer[35], c.id35);
    }
    // The enhanced erase request is byte 0 bit 1 in both forms, apart from
    // the identifier bit; the erase option (bit 2) is the ATA form's only.
    for (const bool sat : {false, true})
    {
        ataSecurityPassword user = user_Password("pw");
        user.eraseOption = 1;
        uint8_t buffer[512] = {};
        set_ATA_Security_Password_In_Buffer(buffer, &user, false, true, sat);
        // The second call must add its bit to what the first one wrote. In the ATA form 04h for
        // the erase option and 02h for enhanced give 06h; in the translated form only 02h is left.
        set_ATA_Security_Erase_Type_In_Buffer(buffer, ATA_SECURITY_ERASE_ENHANCED_ERASE, sat);
        EXPECT_EQ(buffer[0], sat ? 0x02 : 0x06);
    }
}

TEST_F(AtaSecurity, StateFromIdentify)
{
    sim::AtaSecurityState locked;
    locked.enabled = true;
    locked.locked = true;
    locked.userPassword = padded("owner");
    tDevice& dev = open_Drive(locked);
    ataSecurityStatus status {};
    get_ATA_Security_Info(&dev, &status, false);
    EXPECT_TRUE(status.securitySupported && status.securityEnabled && status.securityLocked);
    // State 4 is security enabled and locked but not frozen.
    EXPECT_EQ(status.securityState, 4);

    // Word 89 = 00FFh: longer than the short format carries; word 128 = 0: nothing supported.
    uint8_t* id = dev.drive_info.IdentifyData.ata.rawData;
    // IDENTIFY words are stored low byte first, so word 89 is bytes 178 and 179. Bit 15 is clear,
    // which selects the short format, and its FFh is reported as FFFFh.
    id[89 * 2] = 0xFF;
    id[89 * 2 + 1] = 0x00;
    // Cleared before each further call, so that no value from the call before can satisfy the
    // checks.
    status = {};
    get_ATA_Security_Info(&dev, &status, false);
    EXPECT_EQ(status.securityEraseUnitTimeMinutes, 0xFFFF);
    EXPECT_FALSE(status.extendedTimeFormat);
    id[128 * 2] = 0;
    id[128 * 2 + 1] = 0;
    status = {};
    get_ATA_Security_Info(&dev, &status, false);
    EXPECT_FALSE(status.securitySupported);
    // With security unsupported the state is 1, even though the other security words still
    // describe a locked drive.
    EXPECT_EQ(status.securityState, 1);
}

TEST_F(AtaSecurity, EncryptionAndRestrictedSanitizeFromTheSecurityLogPage)
{
    struct pageCase
    {
        const char* what;
        bool listed;        // page 06h in the page list of page 00h
        uint8_t header7;    // byte 7 of the page header (bit 63)
        uint8_t settings;   // byte 48: bit 0 encrypt all, bit 7 restricted sanitize
        uint8_t settings7;  // byte 55 (bit 63 of the qword)
        bool encryptAll;
        bool restricted;
    };
    // Settings 81h sets bit 0 and bit 7, and 01h only bit 0. Each of the last three rows breaks
    // one condition (the settings' valid bit, the header's valid bit, the listing), and each alone
    // must clear both flags.
    const std::vector<pageCase> cases {
        {"both set", true, 0x80, 0x81, 0x80, true, true},
        {"encryption only", true, 0x80, 0x01, 0x80, true, false},
        {"settings qword not valid", true, 0x80, 0x81, 0x00, false, false},
        {"page header not valid", true, 0x00, 0x81, 0x80, false, false},
        {"page not listed", false, 0x80, 0x81, 0x80, false, false},
    };
    for (const pageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        // 30h is the address of the IDENTIFY DEVICE data log. It goes into the spec before open(),
        // which builds the drive from it.
        spec.ataLogs[0x30] = identify_Data_Log(c.listed, c.header7, c.settings, c.settings7);
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        ataSecurityStatus status {};
        get_ATA_Security_Info(&dev, &status, false);
        EXPECT_EQ(status.encryptAll, c.encryptAll);
        EXPECT_EQ(status.restrictedSanitizeOverridesSecurity, c.restricted);
    }
}

// The page list (page 00h) and the Security page count only with their own
// page number and a revision that is not zero: one byte off in either, and
// the settings of the page are not taken.
TEST_F(AtaSecurity, SecurityLogPageOnlyUnderItsOwnHeader)
{
    struct headerCase
    {
        const char* what;
        size_t offset;   // in the IDENTIFY DEVICE data log
        uint8_t value;
        bool taken;
    };
    // The first row writes the value the log already holds, so it shows that the unchanged log is
    // accepted. Each other row spoils one byte.
    const std::vector<headerCase> cases {
        {"page list numbered 00h, revision 1", 0, 0x01, true},
        {"page list revision 0", 0, 0x00, false},
        {"page list numbered 01h", 2, 0x01, false},
        {"Security page revision 0", 6 * 512, 0x00, false},
        {"Security page numbered 05h", 6 * 512 + 2, 0x05, false},
        {"Security page numbered 07h", 6 * 512 + 2, 0x07, false},
    };
    for (const headerCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        // Everything here is valid and both settings are on, so the byte changed next is the only
        // possible reason for a flag to stay off.
        sim::Bytes log = identify_Data_Log(true, 0x80, 0x81, 0x80);
        log[c.offset] = c.value;
        spec.ataLogs[0x30] = log;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        ataSecurityStatus status {};
        get_ATA_Security_Info(&dev, &status, false);
        EXPECT_EQ(status.encryptAll, c.taken);
        EXPECT_EQ(status.restrictedSanitizeOverridesSecurity, c.taken);
    }
}

// The translator's ATA security answers (SECURITY PROTOCOL IN, protocol EFh)
// read only where they came back: the protocol list (length in bytes 6-7,
// protocols from byte 8: 00h, EFh) and the 16-byte information whose fields
// run through byte 9 (erase times 20 and 40 minutes, master identifier 0102h,
// Maximum, supported and enhanced). A cut answer tells nothing: no protocol,
// and the caller's record stays as it was.
TEST(AtaSecurityTranslated, OnlyFromWhatCameBack)
{
    const sim::Bytes protocols {0, 0, 0, 0, 0, 0, 0, 2, 0x00, 0xEF};
    // Byte 1 is the length, 14 bytes after the first two. Bytes 2-3 and 4-5 hold the erase times
    // in units of two minutes (10 gives 20, 20 gives 40), byte 8 the Maximum bit, and byte 9 = 21h
    // supported (bit 0) and enhanced (bit 5).
    const sim::Bytes information {0x00, 0x0E, 0x00, 10, 0x00, 20, 0x01, 0x02, 0x01, 0x21, 0, 0, 0, 0, 0, 0};
    struct cutCase
    {
        const char* what;
        int32_t listReturned;   // -1: all
        int32_t infoReturned;
        // What the probe should answer. It can differ from read: with 9 bytes the probe still has
        // the length byte it looks for, but the flags in byte 9 are missing, so the information is
        // not taken.
        bool probed;
        bool read;
    };
    const std::vector<cutCase> cases {
        {"whole", -1, -1, true, true},
        {"list one byte short of its length", 7, -1, false, true},
        {"list one byte short of the EFh entry", 9, -1, false, true},
        {"information one byte short of its length byte", -1, 1, false, false},
        {"information one byte short of the flags", -1, 9, true, false},
        {"information the flags the last byte back", -1, 10, true, true},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.securityProtocolPages[0x00] = protocols;
        spec.securityProtocolPages[0xEF] = information;
        sim::SimDrive& disk = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (c.listReturned >= 0)
        {
            // The probe asks for the protocol list first and for the information second. times(1)
            // therefore cuts only the list, and after(1) below lets the list pass and cuts the
            // information.
            disk.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.listReturned)).on_Scsi(0xA2).times(1));
        }
        if (c.infoReturned >= 0)
        {
            disk.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.infoReturned)).on_Scsi(0xA2).after(1));
        }
        EXPECT_EQ(is_SAT_ATA_Security_Protocol_Supported(device.get()), c.probed);
        // The rules above count commands from the start of the probe and would not fit the next
        // call. Clearing them also explains the rows where a cut list fails the probe but the
        // information is still read.
        disk.faults.clear();
        if (c.infoReturned >= 0)
        {
            disk.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.infoReturned)).on_Scsi(0xA2));
        }
        ataSecurityStatus status {};
        // A marker that differs from the drive's 20 minutes: finding 7 afterwards proves that a
        // cut answer left the record untouched. The other fields start at zero or false and must
        // stay so.
        status.securityEraseUnitTimeMinutes = 7;
        get_ATA_Security_Info(device.get(), &status, true);
        EXPECT_EQ(status.securityEraseUnitTimeMinutes, c.read ? 20 : 7);
        EXPECT_EQ(status.enhancedSecurityEraseUnitTimeMinutes, c.read ? 40 : 0);
        EXPECT_EQ(status.masterPasswordIdentifier, c.read ? 0x0102 : 0);
        EXPECT_EQ(status.masterPasswordCapability, c.read);
        EXPECT_EQ(status.securitySupported, c.read);
        EXPECT_EQ(status.enhancedEraseSupported, c.read);
    }
}
