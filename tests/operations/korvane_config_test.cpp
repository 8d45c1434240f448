// The maker's in-drive diagnostic and Kelmstead setting against simulated
// drives: runs and polls on the simulated clock, statuses and their texts,
// and the feature's two mode-page forms.
#include "korvane_operations.h"

#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using sim::Bytes;

constexpr uint64_t SECOND_NS = UINT64_C(1000000000);

class KorvaneConfig : public testing::Test, public sim::DeviceBench
{
protected:
    KorvaneConfig() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    size_t count_Of(sim::Protocol protocol, uint8_t opcode, int feature = -1) const
    {
        return static_cast<size_t>(std::count_if(drive->log.begin(), drive->log.end(), [&](const sim::CommandRecord& r) {
            return r.protocol == protocol && r.opcode == opcode && (feature < 0 || (r.bytes.size() > 3 && r.bytes[3] == feature));
        }));
    }

    // SMART EXECUTE OFF-LINE IMMEDIATE subcommands sent (LBA 7:0).
    std::vector<uint8_t> offline_Subcommands() const
    {
        std::vector<uint8_t> found;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == 0xB0 && r.bytes.size() > 3 && r.bytes[1] == 0xD4)
            {
                found.push_back(r.bytes[3]);
            }
        }
        return found;
    }
};

sim::SimDriveSpec idd_Sata_Drive()
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::complete_Images(spec);
    spec.smartData[494] = 0x03;   // short and long IDD
    sim::seal_Page(spec.smartData);
    return spec;
}

// Power consumption mode page 1Ah/01h: active level in page byte 6, identifier in byte 7.
Bytes consumption_Page(uint8_t level, uint8_t identifier)
{
    Bytes page = {0x5A, 0x01, 0x00, 0x0C, 0, 0, level, identifier, 0, 0, 0, 0, 0, 0, 0, 0};
    return page;
}

sim::SimDriveSpec kelmstead_Sas_Drive(uint8_t changeableLevel, uint8_t changeableIdentifier, uint8_t level,
                                      uint8_t identifier)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x1A01] = consumption_Page(level, identifier);
    spec.changeableModePages[0x1A01] = consumption_Page(changeableLevel, changeableIdentifier);
    return spec;
}
} // namespace

// A short IDD runs captive: the run is started, the 120-second minimum
// passes, and the status is polled on the drive's clock until the end.
TEST_F(KorvaneConfig, ShortIddRunsCaptiveUntilItsEnd)
{
    open(idd_Sata_Drive(), "/dev/sg0");
    const uint64_t before = host.nowNs;
    ASSERT_EQ(run_IDD(device.get(), IDD_TEST_SHORT, false, false), STATUS_SUCCESS);
    EXPECT_EQ(offline_Subcommands(), std::vector<uint8_t>{0xD0});
    EXPECT_GE(host.nowNs - before, drive->iddShortNs);
    EXPECT_LT(host.nowNs - before, drive->iddShortNs + 10 * SECOND_NS);
}

TEST_F(KorvaneConfig, LongIddStartsOfflineOrIsPolled)
{
    open(idd_Sata_Drive(), "/dev/sg0");
    ASSERT_EQ(run_IDD(device.get(), IDD_TEST_LONG, false, false), STATUS_SUCCESS);
    EXPECT_EQ(offline_Subcommands(), std::vector<uint8_t>{0x71});
    uint8_t status = 0;
    ASSERT_EQ(get_IDD_Status(device.get(), &status), STATUS_SUCCESS);
    EXPECT_EQ(status, IDD_STATUS_IN_PROGRESS);
    // One already runs: nothing is started.
    drive->log.clear();
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_LONG, true, false), STATUS_IN_PROGRESS);
    EXPECT_TRUE(offline_Subcommands().empty());

    // Polled to the end: the drive's result decides.
    host.nowNs += drive->iddLongNs;
    drive->iddResult = 7;   // read element failed
    drive->log.clear();
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_LONG, true, false), STATUS_FAILURE);
    host.nowNs += drive->iddLongNs;
    drive->iddResult = 0;
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_LONG, true, false), STATUS_SUCCESS);
    // The results that end the poll: 1 and 2 aborted, 3 up to 8 (the last
    // defined failure) failed.
    const std::pair<uint8_t, opStatus> ends[] = {
        {1, STATUS_ABORTED}, {2, STATUS_ABORTED}, {3, STATUS_FAILURE}, {8, STATUS_FAILURE}};
    for (const auto& [result, expected] : ends)
    {
        SCOPED_TRACE(int(result));
        host.nowNs += drive->iddLongNs;
        drive->iddResult = result;
        EXPECT_EQ(run_IDD(device.get(), IDD_TEST_LONG, true, false), expected);
    }
}

// The poll never waits for ever: an unread status ends it as a failure, and a
// run that does not end ends it at the deadline.
TEST_F(KorvaneConfig, IddPollEndsOnAFailedReadOrTheDeadline)
{
    open(idd_Sata_Drive(), "/dev/sg0");
    // Support and the status before the start read fine; the poll's read fails.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD0).after(3));
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_LONG, true, false), STATUS_FAILURE);

    drive->faults.clear();
    host.nowNs += drive->iddLongNs;
    drive->iddLongNs = UINT64_MAX / 4;   // never ends
    const uint64_t before = host.nowNs;
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_LONG, true, false), STATUS_TIMEOUT);
    EXPECT_GE(host.nowNs - before, IDD_POLL_DEADLINE_SECONDS * SECOND_NS);
    EXPECT_LT(host.nowNs - before, (IDD_POLL_DEADLINE_SECONDS + 600) * SECOND_NS);

    // A status that cannot be read is no "in progress".
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD0));
    uint8_t status = 0;
    EXPECT_NE(get_IDD_Status(device.get(), &status), STATUS_SUCCESS);
    drive->log.clear();
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_SHORT, true, false), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(offline_Subcommands().empty());
}

// The long IDD's estimate on an ATA drive: 120 seconds and 3 for each
// sector attributes 197 (pending) and 5 (retired) count. Each keeps its count
// in raw bytes 0-3, whatever bytes 4-5 hold: bytes 0-3 of all ones (the
// whole 48-bit field of all ones among them) count no sector.
TEST_F(KorvaneConfig, LongIddEstimateFromTheCountedSectors)
{
    const struct
    {
        const char* what;
        uint64_t pending;
        uint64_t retired;
        uint64_t seconds;
    } rows[] = {
        {"10 pending, 20 retired", 10, 20, 210},
        {"none counted", 0, 0, 120},
        {"both 48-bit raw fields all ones", UINT64_C(0x0000FFFFFFFFFFFF), UINT64_C(0x0000FFFFFFFFFFFF), 120},
        {"every raw byte FFh", UINT64_C(0x00FFFFFFFFFFFFFF), UINT64_C(0x00FFFFFFFFFFFFFF), 120},
        {"a pending count of all ones beside 20 retired", UINT64_C(0xFFFFFFFF), 20, 180},
        {"10 pending beside a retired count of all ones", 10, UINT64_C(0xFFFFFFFF), 150},
        {"the largest pending count", UINT64_C(0xFFFFFFFE), 0, UINT64_C(4294967294) * 3 + 120},
        {"the largest count of both", UINT64_C(0xFFFFFFFE), UINT64_C(0xFFFFFFFE), UINT64_C(8589934588) * 3 + 120},
        {"3 pending beside 01h in byte 4", UINT64_C(0x0100000003), 0, 129},
        {"3 pending beside 01h in byte 4, 5 retired beside vendor bits in byte 5", UINT64_C(0x0100000003),
         UINT64_C(0xA50000000005), 144},
        {"pending bytes 0-3 all ones beside other bytes 4-5, 20 retired", UINT64_C(0xAB12FFFFFFFF), 20, 180},
        {"a pending 48-bit field one short of all ones", UINT64_C(0xFFFFFFFFFFFE), 0, UINT64_C(4294967294) * 3 + 120},
    };
    open(idd_Sata_Drive(), "/dev/sg0");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(sim::set_Attribute_Raw(drive->spec.smartData, 197, row.pending));
        ASSERT_TRUE(sim::set_Attribute_Raw(drive->spec.smartData, 5, row.retired));
        uint64_t seconds = 0;
        ASSERT_EQ(get_Approximate_IDD_Time(device.get(), IDD_TEST_LONG, &seconds), STATUS_SUCCESS);
        EXPECT_EQ(seconds, row.seconds);
    }
}

TEST_F(KorvaneConfig, ScsiIddThroughTheDiagnosticPage)
{
    open(sim::nas_Sas_Hdd(), "/dev/sg0");
    iddSupportedFeatures support{};
    ASSERT_EQ(get_IDD_Support(device.get(), &support), STATUS_SUCCESS);
    EXPECT_TRUE(support.shortIddSupported);
    EXPECT_TRUE(support.longIddSupported);
    uint64_t seconds = 0;
    ASSERT_EQ(get_Approximate_IDD_Time(device.get(), IDD_TEST_LONG, &seconds), STATUS_SUCCESS);
    EXPECT_EQ(seconds, IDD_NO_TIME_ESTIMATE);
    ASSERT_EQ(run_IDD(device.get(), IDD_TEST_SHORT, true, false), STATUS_SUCCESS);
    EXPECT_EQ(count_Of(sim::Protocol::Scsi, 0x1D), 1u);
    drive->iddResult = 1;
    host.nowNs += drive->iddLongNs;
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_LONG, true, false), STATUS_ABORTED);
}

TEST(IddTexts, StatusTexts)
{
    const struct
    {
        uint8_t status;
        bool justRan;
        const char* text;
    } cases[] = {
        {0, true, "The IDD routine completed without error."},
        {0, false, "The previous IDD routine completed without error or no IDD has ever been run."},
        {1, false, "The IDD routine was aborted by the host."},
        {7, false, "The previous IDD completed having the read element of the test failed."},
        {8, true, "The IDD completed having a test element that failed and the device is suspected of having "
                  "handling damage."},
        {9, true, "Reserved Status."},
        {12, false, "Reserved Status."},
        {14, false, "Reserved Status."},
        {15, false, "IDD in progress."},
        {16, false, "Error, unknown status: 10h."},
        {20, true, "Error, unknown status: 14h."},
    };
    for (const auto& c : cases)
    {
        char text[MAX_DST_STATUS_STRING_LENGTH];
        memset(text, 'x', sizeof(text));
        translate_IDD_Status_To_String(c.status, text, c.justRan);
        EXPECT_STREQ(text, c.text) << static_cast<int>(c.status);
    }
}

TEST_F(KorvaneConfig, KelmsteadOnAtaDrives)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::complete_Images(spec);
    sim::set_Identify_Word(spec.identify, 149, 0x0300);   // supported and enabled
    sim::seal_Identify(spec.identify);
    open(spec, "/dev/sg0");
    bool supported = false;
    bool enabled = false;
    ASSERT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_TRUE(enabled);
    ASSERT_EQ(korvane_Set_Kelmstead(device.get(), KELMSTEAD_LIMITED), STATUS_SUCCESS);
    ASSERT_EQ(count_Of(sim::Protocol::Ata, 0xEF), 1u);
    const auto sent = std::find_if(drive->log.begin(), drive->log.end(), [](const sim::CommandRecord& r) {
        return r.protocol == sim::Protocol::Ata && r.opcode == 0xEF;
    });
    EXPECT_EQ(sent->bytes[1], 0x5C);
    EXPECT_EQ(sent->bytes[3], KELMSTEAD_LIMITED);
    EXPECT_EQ(korvane_Set_Kelmstead(device.get(), 4), STATUS_NOT_SUPPORTED);

    sim::set_Identify_Word(spec.identify, 149, 0xFFFF);
    sim::seal_Identify(spec.identify);
    open(spec, "/dev/sg1");
    supported = true;
    enabled = true;
    ASSERT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
    EXPECT_FALSE(supported);
    EXPECT_FALSE(enabled);
}

TEST_F(KorvaneConfig, KelmsteadOnlyForTheMakersDrives)
{
    open(sim::sata_Drive("OTHERCO HD1000", "OC000001", "1.00"), "/dev/sg0");
    bool supported = false;
    EXPECT_EQ(korvane_Get_Kelmstead(device.get(), &supported, nullptr), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(korvane_Set_Kelmstead(device.get(), KELMSTEAD_ENABLE), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(count_Of(sim::Protocol::Ata, 0xEF), 0u);
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_SHORT, false, false), STATUS_NOT_SUPPORTED);
}

TEST_F(KorvaneConfig, KelmsteadLevelFormOnScsi)
{
    open(kelmstead_Sas_Drive(0x03, 0x00, 0x03, 0x00), "/dev/sg0");
    bool supported = false;
    bool enabled = false;
    ASSERT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_TRUE(enabled);
    ASSERT_EQ(korvane_Set_Kelmstead(device.get(), KELMSTEAD_DISABLE), STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    ASSERT_EQ(drive->modeSelects[0].size(), 24u);
    EXPECT_EQ(drive->modeSelects[0][14], 0x01);
    ASSERT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
    EXPECT_FALSE(enabled);
    // "limited" has no form on the mode page.
    EXPECT_EQ(korvane_Set_Kelmstead(device.get(), KELMSTEAD_LIMITED), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(drive->modeSelects.size(), 1u);
    // The current values cannot be read: whether it is on is unknown.
    drive->add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(0x5A).after(1));
    EXPECT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_FAILURE);
}

TEST_F(KorvaneConfig, KelmsteadIdentifierFormAndTheConsumptionVpd)
{
    open(kelmstead_Sas_Drive(0x00, 0xFF, 0x00, 0x00), "/dev/sg0");
    bool supported = false;
    bool enabled = true;
    ASSERT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_FALSE(enabled);
    ASSERT_EQ(korvane_Set_Kelmstead(device.get(), KELMSTEAD_ENABLE), STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_EQ(drive->modeSelects[0][15], 0x01);
    ASSERT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
    EXPECT_TRUE(enabled);

    sim::SimDriveSpec listed = kelmstead_Sas_Drive(0x03, 0x00, 0x03, 0x00);
    listed.vpdPages[0x8D] = {0x00, 0x8D, 0x00, 0x00};
    open(listed, "/dev/sg1");
    supported = true;
    ASSERT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
    EXPECT_FALSE(supported);
    EXPECT_EQ(count_Of(sim::Protocol::Scsi, 0x5A), 0u);
}

// The IDD status of a SCSI drive is byte 4 of page 98h: a reply cut before
// it, or cut inside the page header, has no status, never status 0.
TEST_F(KorvaneConfig, ScsiIddStatusOnlyFromTheReturnedPage)
{
    const struct
    {
        uint32_t returned;
        opStatus read;
    } rows[] = {{12, STATUS_SUCCESS}, {5, STATUS_SUCCESS}, {4, STATUS_FAILURE}, {3, STATUS_FAILURE},
                {1, STATUS_FAILURE}, {0, STATUS_FAILURE}};
    open(sim::nas_Sas_Hdd(), "/dev/sg0");
    drive->iddEndsNs = 1;   // a run that ended with the read element failed
    drive->iddResult = 7;
    host.nowNs += SECOND_NS;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.returned);
        drive->faults.clear();
        drive->add_Fault(sim::short_Transfer_Fault(row.returned).on_Scsi(0x1C));
        uint8_t status = 0xEE;
        EXPECT_EQ(get_IDD_Status(device.get(), &status), row.read);
        EXPECT_EQ(status, row.read == STATUS_SUCCESS ? 7 : 0xEE);
    }
    // A page of another code is no IDD status.
    drive->faults.clear();
    drive->iddPageCode = 0x99;
    uint8_t foreign = 0xEE;
    EXPECT_EQ(get_IDD_Status(device.get(), &foreign), STATUS_FAILURE);
    EXPECT_EQ(foreign, 0xEE);
    drive->iddPageCode = 0x98;
    // A short run whose status after the run comes back as the header only
    // did not complete without error.
    drive->faults.clear();
    drive->iddEndsNs = 0;
    drive->log.clear();
    drive->add_Fault(sim::short_Transfer_Fault(4).on_Scsi(0x1C).after(2));
    EXPECT_EQ(run_IDD(device.get(), IDD_TEST_SHORT, true, false), STATUS_FAILURE);
    EXPECT_EQ(count_Of(sim::Protocol::Scsi, 0x1D), 1u);
}

namespace
{
size_t mode_Selects_Sent(const sim::SimDrive& drive)
{
    return static_cast<size_t>(std::count_if(drive.log.begin(), drive.log.end(), [](const sim::CommandRecord& r) {
        return r.protocol == sim::Protocol::Scsi && (r.opcode == 0x55 || r.opcode == 0x15);
    }));
}
} // namespace

// The power consumption page read in the level form (on), cut at each field
// the code reads: header only, one byte short of the active level (buffer
// byte 14), one byte short of the identifier (byte 15), one byte short of
// the whole page (24 bytes). Get reads the two fields; set sends a MODE
// SELECT only from a current page that came back whole.
TEST_F(KorvaneConfig, KelmsteadReadsOnlyTheReturnedPage)
{
    const struct
    {
        const char* name;
        bool cutChangeable;   // cut the changeable values (the first read), else the current values
        uint32_t returned;
        opStatus get;
        opStatus set;
    } rows[] = {
        {"current: header only", false, 8, STATUS_FAILURE, STATUS_FAILURE},
        {"current: one byte short of the level", false, 14, STATUS_FAILURE, STATUS_FAILURE},
        {"current: one byte short of the identifier", false, 15, STATUS_FAILURE, STATUS_FAILURE},
        {"current: both fields", false, 16, STATUS_SUCCESS, STATUS_FAILURE},
        {"current: one byte short of the page", false, 23, STATUS_SUCCESS, STATUS_FAILURE},
        {"current: whole", false, 24, STATUS_SUCCESS, STATUS_SUCCESS},
        {"changeable: header only", true, 8, STATUS_FAILURE, STATUS_FAILURE},
        {"changeable: one byte short of the identifier", true, 15, STATUS_FAILURE, STATUS_FAILURE},
        {"changeable: both fields", true, 16, STATUS_SUCCESS, STATUS_SUCCESS},
    };
    open(kelmstead_Sas_Drive(0x03, 0x00, 0x03, 0x00), "/dev/sg0");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto cut = [&] {
            drive->faults.clear();
            sim::FaultRule rule = sim::short_Transfer_Fault(row.returned).on_Scsi(0x5A);
            drive->add_Fault(row.cutChangeable ? rule.times(1) : rule.after(1));
        };
        cut();
        bool supported = false;
        bool enabled = false;
        EXPECT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), row.get);
        EXPECT_EQ(enabled, row.get == STATUS_SUCCESS);
        cut();
        drive->log.clear();
        drive->modeSelects.clear();
        EXPECT_EQ(korvane_Set_Kelmstead(device.get(), KELMSTEAD_ENABLE), row.set);
        EXPECT_EQ(mode_Selects_Sent(*drive), row.set == STATUS_SUCCESS ? 1u : 0u);
        if (row.set == STATUS_SUCCESS)
        {
            ASSERT_EQ(drive->modeSelects.size(), 1u);
            EXPECT_EQ(drive->modeSelects[0],
                      (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0x01, 0x00, 0x0C, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        }
    }
}

// A reply that is another page, another subpage, or has block descriptors
// before the page is no power consumption page: get fails and set sends
// nothing. A level form page whose level is neither on (3) nor off (1) does
// not say whether the feature is on.
TEST_F(KorvaneConfig, KelmsteadRefusesAForeignPageOrAnUnknownLevel)
{
    const struct
    {
        const char* name;
        uint8_t pageCode;
        uint8_t subpage;
        uint8_t level;
        bool descriptor;
        opStatus get;
        opStatus set;
    } rows[] = {
        {"another page", 0x5C, 0x01, 3, false, STATUS_FAILURE, STATUS_FAILURE},
        {"another subpage", 0x5A, 0x02, 3, false, STATUS_FAILURE, STATUS_FAILURE},
        {"block descriptors before the page", 0x5A, 0x01, 3, true, STATUS_FAILURE, STATUS_FAILURE},
        {"active level 2", 0x5A, 0x01, 2, false, STATUS_FAILURE, STATUS_SUCCESS},
        {"active level 0", 0x5A, 0x01, 0, false, STATUS_FAILURE, STATUS_SUCCESS},
    };
    int node = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = kelmstead_Sas_Drive(0x03, 0x00, 0x03, 0x00);
        Bytes current = consumption_Page(row.level, 0);
        current[0] = row.pageCode;
        current[1] = row.subpage;
        spec.modePages[0x1A01] = current;
        spec.ignoreDbd = row.descriptor;
        open(spec, "/dev/sg" + std::to_string(node++));
        bool supported = false;
        bool enabled = true;
        EXPECT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), row.get);
        drive->log.clear();
        EXPECT_EQ(korvane_Set_Kelmstead(device.get(), KELMSTEAD_DISABLE), row.set);
        EXPECT_EQ(mode_Selects_Sent(*drive), row.set == STATUS_SUCCESS ? 1u : 0u);
    }
}

// Only a level mask of 3 with a fixed identifier is the level form: an
// active level of which only bit 0 can change is neither form.
TEST_F(KorvaneConfig, KelmsteadLevelFormNeedsBothLevelBits)
{
    open(kelmstead_Sas_Drive(0x01, 0x00, 0x03, 0x00), "/dev/sg0");
    bool supported = true;
    bool enabled = false;
    EXPECT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
    EXPECT_FALSE(supported);
    EXPECT_FALSE(enabled);
}

// Every active level (0-3) and identifier (0, 1, another) in each of the two
// forms: what get reports, and the active level (buffer byte 14) and
// identifier (byte 15) of the MODE SELECT that enable and disable send.
// Identifier form: on is level 0 with identifier 1; set clears level bits 1:0
// and writes identifier 1 (enable) or 0 (disable). Level form: on is level 3,
// off level 1, both with identifier 0, and anything else says neither; set
// writes the whole byte 14 as 3 (enable) or 1 (disable) and leaves the
// identifier as the drive has it. The current page carries PS, which the
// MODE SELECT clears; the rest of the page goes back as it came.
TEST_F(KorvaneConfig, KelmsteadEveryLevelAndIdentifierInBothForms)
{
    enum class eKelmsteadForm
    {
        Identifier,
        Level,
    };
    enum class eGot
    {
        Off,
        On,
        Unknown,   // FAILURE, the caller's flag left as it was
    };
    struct formRow
    {
        eKelmsteadForm form;
        uint8_t level;        // buffer byte 14 of the current page
        uint8_t identifier;   // buffer byte 15
        eGot got;
        uint8_t enableLevel, enableIdentifier;     // bytes 14 and 15 enable sends
        uint8_t disableLevel, disableIdentifier;   // and disable
    };
    const eKelmsteadForm I = eKelmsteadForm::Identifier;
    const eKelmsteadForm L = eKelmsteadForm::Level;
    const eGot OFF = eGot::Off;
    const eGot ON = eGot::On;
    const eGot UNKNOWN = eGot::Unknown;
    const formRow rows[] = {
        {I, 0, 0, OFF, 0, 1, 0, 0},
        {I, 0, 1, ON, 0, 1, 0, 0},
        {I, 0, 2, OFF, 0, 1, 0, 0},
        {I, 1, 0, OFF, 0, 1, 0, 0},
        {I, 1, 1, OFF, 0, 1, 0, 0},
        {I, 1, 2, OFF, 0, 1, 0, 0},
        {I, 2, 0, OFF, 0, 1, 0, 0},
        {I, 2, 1, OFF, 0, 1, 0, 0},
        {I, 2, 2, OFF, 0, 1, 0, 0},
        {I, 3, 0, OFF, 0, 1, 0, 0},
        {I, 3, 1, OFF, 0, 1, 0, 0},
        {I, 3, 2, OFF, 0, 1, 0, 0},
        // Bits above the level: bits 1:0 alone are cleared in this form, and
        // the level read is bits 2:0.
        {I, 0xF8, 1, ON, 0xF8, 1, 0xF8, 0},
        {I, 0xF3, 1, OFF, 0xF0, 1, 0xF0, 0},
        {I, 0xF4, 1, OFF, 0xF4, 1, 0xF4, 0},
        {L, 0, 0, UNKNOWN, 3, 0, 1, 0},
        {L, 0, 1, UNKNOWN, 3, 1, 1, 1},
        {L, 0, 2, UNKNOWN, 3, 2, 1, 2},
        {L, 1, 0, OFF, 3, 0, 1, 0},
        {L, 1, 1, UNKNOWN, 3, 1, 1, 1},
        {L, 1, 2, UNKNOWN, 3, 2, 1, 2},
        {L, 2, 0, UNKNOWN, 3, 0, 1, 0},
        {L, 2, 1, UNKNOWN, 3, 1, 1, 1},
        {L, 2, 2, UNKNOWN, 3, 2, 1, 2},
        {L, 3, 0, ON, 3, 0, 1, 0},
        {L, 3, 1, UNKNOWN, 3, 1, 1, 1},
        {L, 3, 2, UNKNOWN, 3, 2, 1, 2},
        // Bits above the level: the level read is bits 2:0, and set writes
        // the whole byte.
        {L, 0xF3, 0, ON, 3, 0, 1, 0},
        {L, 0xF9, 0, OFF, 3, 0, 1, 0},
        {L, 0x07, 0, UNKNOWN, 3, 0, 1, 0},
    };
    int node = 0;
    const auto open_Row = [&](const formRow& row) {
        sim::SimDriveSpec spec = row.form == I ? kelmstead_Sas_Drive(0x00, 0xFF, row.level, row.identifier)
                                               : kelmstead_Sas_Drive(0x03, 0x00, row.level, row.identifier);
        Bytes& current = spec.modePages[0x1A01];
        current[0] = 0xDA;   // PS, SPF, page 1Ah
        current[4] = 0xA5;   // reserved bytes that go back as they came
        current[8] = 0x5C;
        open(spec, "/dev/sg" + std::to_string(node++));
    };
    for (const formRow& row : rows)
    {
        SCOPED_TRACE(std::string(row.form == I ? "identifier form" : "level form") + ", level " +
                     std::to_string(row.level) + ", identifier " + std::to_string(row.identifier));
        open_Row(row);
        for (const bool before : {false, true})
        {
            bool supported = false;
            bool enabled = before;
            EXPECT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled),
                      row.got == UNKNOWN ? STATUS_FAILURE : STATUS_SUCCESS);
            EXPECT_TRUE(supported);
            EXPECT_EQ(enabled, row.got == UNKNOWN ? before : row.got == ON);
        }
        const struct
        {
            int setting;
            uint8_t level;
            uint8_t identifier;
        } sets[] = {{KELMSTEAD_ENABLE, row.enableLevel, row.enableIdentifier},
                    {KELMSTEAD_DISABLE, row.disableLevel, row.disableIdentifier}};
        for (const auto& set : sets)
        {
            SCOPED_TRACE(set.setting == KELMSTEAD_ENABLE ? "enable" : "disable");
            open_Row(row);
            ASSERT_EQ(korvane_Set_Kelmstead(device.get(), set.setting), STATUS_SUCCESS);
            const auto select = std::find_if(drive->log.begin(), drive->log.end(), [](const sim::CommandRecord& r) {
                return r.protocol == sim::Protocol::Scsi && r.opcode == 0x55;
            });
            ASSERT_NE(select, drive->log.end());
            EXPECT_EQ(select->bytes[1], 0x11);   // PF and SP
            EXPECT_EQ(select->bytes[7], 0x00);   // 24 bytes
            EXPECT_EQ(select->bytes[8], 0x18);
            ASSERT_EQ(drive->modeSelects.size(), 1u);
            EXPECT_EQ(drive->modeSelects[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0x01, 0x00, 0x0C, 0xA5, 0, set.level,
                                                    set.identifier, 0x5C, 0, 0, 0, 0, 0, 0, 0}));
        }
    }
}

// The changeable values tell the forms apart: identifier form only with the
// identifier wholly changeable (FFh) and no level bit (2:0) changeable; level
// form only with level bits 1:0 changeable and the identifier not. Anything
// else is neither: not supported, and a set writes the level as in the level
// form. The current page is level 3 with identifier 1 throughout.
TEST_F(KorvaneConfig, KelmsteadChangeableValuesTellTheForm)
{
    struct patternRow
    {
        const char* name;
        uint8_t changeableLevel;
        uint8_t changeableIdentifier;
        opStatus get;
        bool supported;
        uint8_t enableLevel, enableIdentifier;   // bytes 14 and 15 enable sends
    };
    // In the level form, level 3 with identifier 1 is neither on nor off.
    const patternRow rows[] = {
        {"identifier form", 0x00, 0xFF, STATUS_SUCCESS, true, 0x00, 0x01},
        {"identifier FEh", 0x00, 0xFE, STATUS_SUCCESS, false, 0x03, 0x01},
        {"identifier FFh, level bit 2", 0x04, 0xFF, STATUS_SUCCESS, false, 0x03, 0x01},
        {"identifier FFh, level bit 0", 0x01, 0xFF, STATUS_SUCCESS, false, 0x03, 0x01},
        {"level form", 0x03, 0x00, STATUS_FAILURE, true, 0x03, 0x01},
        {"level mask 3, identifier bit 0", 0x03, 0x01, STATUS_SUCCESS, false, 0x03, 0x01},
        {"level mask 3, identifier FFh", 0x03, 0xFF, STATUS_SUCCESS, false, 0x03, 0x01},
        {"nothing changeable", 0x00, 0x00, STATUS_SUCCESS, false, 0x03, 0x01},
    };
    int node = 0;
    for (const patternRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        open(kelmstead_Sas_Drive(row.changeableLevel, row.changeableIdentifier, 0x03, 0x01),
             "/dev/sg" + std::to_string(node++));
        bool supported = !row.supported;
        bool enabled = false;
        EXPECT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), row.get);
        EXPECT_EQ(supported, row.supported);
        EXPECT_FALSE(enabled);
        drive->modeSelects.clear();
        ASSERT_EQ(korvane_Set_Kelmstead(device.get(), KELMSTEAD_ENABLE), STATUS_SUCCESS);
        ASSERT_EQ(drive->modeSelects.size(), 1u);
        EXPECT_EQ(drive->modeSelects[0][14], row.enableLevel);
        EXPECT_EQ(drive->modeSelects[0][15], row.enableIdentifier);
    }
}

// IDENTIFY word 149 on ATA: bits 8 and 10 each mean supported, bits 9 and 11
// each mean enabled, and a word that is not valid (0000h, FFFFh) means
// neither. Set is SET FEATURES 5Ch with count 0 and the code in LBA 7:0.
TEST_F(KorvaneConfig, KelmsteadAtaWordAndSetFeatures)
{
    const struct
    {
        uint16_t word149;
        bool supported;
        bool enabled;
    } words[] = {{0x0100, true, false}, {0x0400, true, false}, {0x0200, false, true}, {0x0800, false, true},
                 {0x0500, true, false}, {0x0A00, false, true}, {0x00FF, false, false}, {0xF0FF, false, false},
                 {0x0000, false, false}, {0xFFFF, false, false}};
    int node = 0;
    for (const auto& row : words)
    {
        SCOPED_TRACE(row.word149);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::complete_Images(spec);
        sim::set_Identify_Word(spec.identify, 149, row.word149);
        sim::seal_Identify(spec.identify);
        open(spec, "/dev/sg" + std::to_string(node++));
        bool supported = !row.supported;
        bool enabled = !row.enabled;
        ASSERT_EQ(korvane_Get_Kelmstead(device.get(), &supported, &enabled), STATUS_SUCCESS);
        EXPECT_EQ(supported, row.supported);
        EXPECT_EQ(enabled, row.enabled);
    }
    for (const int setting : {KELMSTEAD_ENABLE, KELMSTEAD_DISABLE, KELMSTEAD_LIMITED})
    {
        SCOPED_TRACE(setting);
        drive->log.clear();
        ASSERT_EQ(korvane_Set_Kelmstead(device.get(), setting), STATUS_SUCCESS);
        const auto sent = std::find_if(drive->log.begin(), drive->log.end(), [](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Ata && r.opcode == 0xEF;
        });
        ASSERT_NE(sent, drive->log.end());
        ASSERT_GE(sent->bytes.size(), 6u);
        // feature, count, LBA 7:0, 15:8, 23:16
        EXPECT_EQ(Bytes(sent->bytes.begin() + 1, sent->bytes.begin() + 6),
                  (Bytes{0x5C, 0x00, static_cast<uint8_t>(setting), 0x00, 0x00}));
    }
}
