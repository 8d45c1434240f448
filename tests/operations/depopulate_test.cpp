// Depopulation and repopulation against simulated ATA and SCSI drives: the
// element list in each byte order, the support tests, each run's command
// sequence and how it ends (done, refused, failed, progress unreadable).
#include "depopulate.h"

#include "ata_opcodes.h"
#include "korvane_device_statistics.h"
#include "scsi_opcodes.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Pages of a log lie back to back in the simulated data, so page n starts at byte n * PAGE. Page 3
// starts at 1536, which puts its qword 152 at byte 1688 and its qword 160 at byte 1696.
constexpr size_t PAGE = 512;
// Bit 63 marks a log qword as holding a real value. Tests leave it out on purpose to check that
// the rest of the qword is then ignored.
constexpr uint64_t VALID = UINT64_C(1) << 63;
constexpr uint8_t ATA_REQUEST_SENSE_EXT = 0x0B;

// Three elements whose fields all differ.
std::vector<sim::SimElement> three_Elements()
{
    // Identifiers 1 and 01000000h are each other's byte-reversed form, so code that mixes up the
    // byte order names the wrong existing element instead of simply finding none. The capacity of
    // UINT64_MAX covers an element that has no associated MaxLBA.
    return {
        {1, 1, 0x10, 6000, true},
        {0x01000000, 2, 0x64, 5000, false},
        {7, 1, 0x20, UINT64_MAX, true},
    };
}

// Shared bench for the depopulation tests. Each test opens a drive through open_Ata() or
// open_Scsi(), adjusts drive->depopulation, calls the operation, then checks the returned status,
// the commands logged and the element health. The members drive and device stand for the drive
// opened last, so a test is done with one drive before it opens the next.
class Depopulation : public testing::Test, public sim::DeviceBench
{
protected:
    Depopulation() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    // Numbers the device paths, so that a test opening several drives gives each its own /dev/sgN.
    unsigned drives = 0;

    // An ATA drive whose Supported Capabilities page offers the features
    // (bits 0-2 of qword 152) and reports the time (qword 160).
    tDevice& open_Ata(uint64_t features, uint64_t time)
    {
        // The spec must be complete before open(), because the drive is built from it; both qwords
        // are written as 8 little-endian bytes.
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::Bytes& log = spec.ataLogs[0x30];
        sim::put_Le_Bytes(log, 3 * PAGE + 152, features, 8);
        sim::put_Le_Bytes(log, 3 * PAGE + 160, time, 8);
        return finish(open(spec, "/dev/sg" + std::to_string(drives++)));
    }

    // A SCSI drive whose Block Device Characteristics page reports the time.
    tDevice& open_Scsi(uint32_t time)
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        // A 64-byte page: byte 1 is the page code, and byte 3 is the length after the 4-byte
        // header, 3Ch = 60. The time goes into bytes 12-15 in big-endian order, unlike the ATA
        // log.
        sim::Bytes page(64, 0);
        page[1] = 0xB1;
        page[3] = 0x3C;
        sim::put_Be_Bytes(page, 12, time, 4);
        spec.vpdPages[0xB1] = page;
        return finish(open(spec, "/dev/sg" + std::to_string(drives++)));
    }

    // Puts a newly opened drive into the state the tests count from. It has to run after open(),
    // since it works on the drive that open() made.
    tDevice& finish(tDevice& dev)
    {
        drive->depopulation.elements = three_Elements();
        // 9999 is higher than any new maximum LBA the tests ask for, so a drive that was left
        // alone can be told from one that was truncated.
        drive->spec.maxLba = 9999;
        // Whatever opening the drive logged is dropped here, so commands() shows only what the
        // operation under test sent.
        drive->log.clear();
        return dev;
    }

    // The ATA commands (or SCSI opcode / service action pairs) the drive got.
    std::vector<int> commands() const
    {
        // ATA opcodes and plain SCSI opcodes fit in one byte, while 9Eh commands are widened to
        // two. The service action therefore cannot be confused with another opcode.
        std::vector<int> sent;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata)
            {
                sent.push_back(r.opcode);
            }
            else if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x9E && r.bytes.size() > 1)
            {
                // The service action is the low five bits of CDB byte 1. A byte of 18h gives
                // 9E18h, the value of SCSI_REMOVE.
                sent.push_back(0x9E00 | (r.bytes[1] & 0x1F));
            }
            else if (r.protocol == sim::Protocol::Scsi && r.opcode != 0xA1 && r.opcode != 0x85)
            {
                // A1h and 85h are the ATA PASS-THROUGH commands. They only carry an ATA command,
                // so they are left out of the SCSI opcodes.
                sent.push_back(r.opcode);
            }
        }
        return sent;
    }

    bool sent(int command) const
    {
        // commands() returns a new vector on each call, so one copy is kept here; begin() and
        // end() have to come from the same vector.
        const std::vector<int> all = commands();
        return std::find(all.begin(), all.end(), command) != all.end();
    }

    uint8_t health_Of(uint32_t identifier) const
    {
        for (const sim::SimElement& e : drive->depopulation.elements)
        {
            if (e.identifier == identifier)
            {
                return e.health;
            }
        }
        // An unknown identifier gives 0. The tests expect nonzero health values, so a missing
        // element fails their checks.
        return 0;
    }
};

constexpr uint64_t ALL_FEATURES = VALID | 0x7;
constexpr int ATA_REMOVE = ATA_CMD_REMOVE_ELEMENT_AND_TRUNCATE;
constexpr int SCSI_REMOVE = 0x9E18;

// Both protocols must produce the same decoded list, although ATA sends its fields little-endian
// and SCSI big-endian. The expected values are therefore written once for the two passes.
TEST_F(Depopulation, ElementListTakesEachFieldInTheDrivesByteOrderUpToTheCallersLength)
{
    for (const bool ata : {true, false})
    {
        SCOPED_TRACE(ata ? "ATA" : "SCSI");
        tDevice& dev = ata ? open_Ata(ALL_FEATURES, VALID | 90) : open_Scsi(90);
        uint32_t count = 0;
        ASSERT_EQ(get_Number_Of_Physical_Element_Descriptors(&dev, &count), STATUS_SUCCESS);
        EXPECT_EQ(count, 3U);
        physicalElement list[3] = {};
        // The list has room for three, but the call below asks for two. This marker must survive,
        // which proves that nothing is written past the caller's count even though the drive has a
        // third element.
        list[2].elementIdentifier = 0xDEADBEEF;   // beyond the two the caller asks for
        ASSERT_EQ(get_Physical_Element_Descriptors(&dev, 2, list), STATUS_SUCCESS);
        EXPECT_EQ(list[0].elementIdentifier, 1U);
        EXPECT_EQ(list[0].elementType, 1);
        EXPECT_EQ(list[0].elementHealth, 0x10);
        EXPECT_EQ(list[0].associatedCapacity, 6000U);
        EXPECT_TRUE(list[0].restorationAllowed);
        EXPECT_EQ(list[1].elementIdentifier, 0x01000000U);
        EXPECT_EQ(list[1].elementType, 2);
        EXPECT_EQ(list[1].elementHealth, 0x64);
        EXPECT_EQ(list[1].associatedCapacity, 5000U);
        EXPECT_FALSE(list[1].restorationAllowed);
        EXPECT_EQ(list[2].elementIdentifier, 0xDEADBEEFU);
        EXPECT_EQ(get_Physical_Element_Descriptors(&dev, 2, nullptr), STATUS_BAD_PARAMETER);
        EXPECT_EQ(get_Number_Of_Physical_Element_Descriptors(&dev, nullptr), STATUS_BAD_PARAMETER);
    }
}

// The support tests take an optional time pointer; null is accepted when the caller wants only the
// yes or no. The calls with device.get() ask further questions of the drive opened just before.
TEST_F(Depopulation, SupportTestsAndTimeFollowTheDrivesReports)
{
    uint64_t time = 0;
    EXPECT_TRUE(is_Depopulation_Feature_Supported(&open_Ata(ALL_FEATURES, VALID | 3700), &time));
    EXPECT_EQ(time, 3700U);
    EXPECT_TRUE(is_Repopulate_Feature_Supported(device.get(), nullptr));
    EXPECT_FALSE(is_Depopulate_And_Modify_Zones_Supported(device.get(), nullptr));
    // Time without its valid bit; only one of the two depopulation bits.
    EXPECT_TRUE(is_Depopulation_Feature_Supported(&open_Ata(ALL_FEATURES, 3700), &time));
    // UINT64_MAX means that no time is known. It replaces the 3700 left from the call before, so a
    // stale value cannot pass.
    EXPECT_EQ(time, UINT64_MAX);
    // 5h keeps bits 0 and 2 and drops bit 1, which is enough for repopulation but not for
    // depopulation.
    EXPECT_FALSE(is_Depopulation_Feature_Supported(&open_Ata(VALID | 0x5, 0), nullptr));
    EXPECT_TRUE(is_Repopulate_Feature_Supported(device.get(), nullptr));
    EXPECT_FALSE(is_Depopulation_Feature_Supported(&open_Ata(0x7, 0), nullptr));   // qword not valid

    EXPECT_TRUE(is_Depopulation_Feature_Supported(&open_Scsi(86400), &time));
    EXPECT_EQ(time, 86400U);
    EXPECT_TRUE(is_Repopulate_Feature_Supported(device.get(), nullptr));
    EXPECT_FALSE(is_Depopulate_And_Modify_Zones_Supported(device.get(), nullptr));
    // A SCSI drive has no feature bits here; with its element list empty it counts as not
    // supporting depopulation.
    drive->depopulation.elements.clear();
    EXPECT_FALSE(is_Depopulation_Feature_Supported(device.get(), nullptr));
}

TEST_F(Depopulation, ElementTableNamesHealthAndCapacity)
{
    // The health values sit on the edges of the ranges: 63h (99) is still in limit, 64h (100) is
    // exactly at it, CFh (207) is the last one over it and D0h (208) the first reserved one. Type
    // 1 prints as S, types 0 and 2 as P, and a capacity of UINT64_MAX as N/A.
    const physicalElement list[] = {
        {1, 1, 0x63, 6000, true},  {2, 2, 0x64, UINT64_MAX, false}, {3, 1, 0xCF, 10, false},
        {4, 0, 0xD0, 11, false},   {5, 1, 0xFF, 12, true},          {6, 1, 0x00, 13, false},
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_Physical_Element_Descriptors(6, list, UINT64_MAX), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nElement Types:\n\t P - physical element\n\t S - storage element\n"
              "\nApproximate time to depopulate: Not reported.\n"
              "\nElement #\tType\tHealth\tStatus\t\tAssociated MaxLBA\tRebuild Allowed\n" +
                  std::string(82, '-') + "\n" +
                  "        1\tS  \t 99 \tIn Limit               \t6000\tYes\n"
                  "        2\tP  \t100 \tAt Limit               \tN/A\tNo\n"
                  "        3\tS  \t207 \tOver Limit             \t10\tNo\n"
                  "        4\tP  \t208 \tReserved               \t11\tNo\n"
                  "        5\tS  \t255 \tDepopulated            \t12\tYes\n"
                  "        6\tS  \t  0 \tNot reported           \t13\tNo\n"
                  "\nNOTE: At least one element must be able to be rebuilt to repopulate and rebuild.\n");
}

// The health of each range at its other edge: 01h in limit, 65h over it,
// FAh the last reserved value, then one text for each of FBh to FEh.
TEST_F(Depopulation, HealthTextAtEachEdge)
{
    const physicalElement list[] = {
        {1, 1, 0x01, 1, false}, {2, 1, 0x65, 2, false}, {3, 1, 0xFA, 3, false}, {4, 1, 0xFB, 4, false},
        {5, 1, 0xFC, 5, false}, {6, 1, 0xFD, 6, false}, {7, 1, 0xFE, 7, false},
    };
    testing::internal::CaptureStdout();
    // A time of 0 prints the same "Not reported" line as UINT64_MAX does in the test above.
    EXPECT_EQ(show_Physical_Element_Descriptors(7, list, 0), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nElement Types:\n\t P - physical element\n\t S - storage element\n"
              "\nApproximate time to depopulate: Not reported.\n"
              "\nElement #\tType\tHealth\tStatus\t\tAssociated MaxLBA\tRebuild Allowed\n" +
                  std::string(82, '-') + "\n" +
                  "        1\tS  \t  1 \tIn Limit               \t1\tNo\n"
                  "        2\tS  \t101 \tOver Limit             \t2\tNo\n"
                  "        3\tS  \t250 \tReserved               \t3\tNo\n"
                  "        4\tS  \t251 \tRepopulate Error       \t4\tNo\n"
                  "        5\tS  \t252 \tRepopulate in progress \t5\tNo\n"
                  "        6\tS  \t253 \tDepopulate Error       \t6\tNo\n"
                  "        7\tS  \t254 \tDepopulate in progress \t7\tNo\n"
                  "\nNOTE: At least one element must be able to be rebuilt to repopulate and rebuild.\n");
}

// One row of the depopulation table: how the simulated run behaves, whether the caller waits for
// it, and what must be left afterwards.
struct RunCase
{
    const char* name;
    bool ata;
    // How many progress reads still show the run in progress; 0 means that it has ended by the
    // first read.
    unsigned runsFor;
    bool failRuns;
    bool poll;
    opStatus expected;
    // Expected health of element 1: FFh once it is depopulated, FDh after a depopulation error.
    uint8_t healthAfter;
};

// Checks the status together with the drive's own state, so a success reported for a run that
// failed, or the reverse, is caught. Element 1 can hold 6000, so the requested 5000 is acceptable
// in each row.
TEST_F(Depopulation, DepopulationEndsAsTheDriveEndsIt)
{
    const RunCase cases[] = {
        {"ATA at once", true, 0, false, false, STATUS_SUCCESS, 0xFF},
        {"ATA polled", true, 2, false, true, STATUS_SUCCESS, 0xFF},
        {"ATA fails while polled", true, 2, true, true, STATUS_FAILURE, 0xFD},
        {"ATA fails at once, polled", true, 0, true, true, STATUS_FAILURE, 0xFD},
        {"SCSI at once", false, 0, false, false, STATUS_SUCCESS, 0xFF},
        {"SCSI polled", false, 3, false, true, STATUS_SUCCESS, 0xFF},
        {"SCSI fails while polled", false, 3, true, true, STATUS_FAILURE, 0xFD},
    };
    for (const RunCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        tDevice& dev = c.ata ? open_Ata(ALL_FEATURES, VALID | 60) : open_Scsi(60);
        drive->depopulation.runsFor = c.runsFor;
        drive->depopulation.failRuns = c.failRuns;
        // The host keeps its list of sleeps from row to row, so each row counts only those added
        // after this point.
        const size_t slept = host.sleeps.size();
        EXPECT_EQ(perform_Depopulate_Physical_Element(&dev, 1, 5000, c.poll), c.expected);
        EXPECT_TRUE(sent(c.ata ? ATA_REMOVE : SCSI_REMOVE));
        EXPECT_EQ(health_Of(1), c.healthAfter);
        // The new maximum LBA takes effect only when the run succeeds; a failed run leaves the
        // starting 9999.
        EXPECT_EQ(drive->spec.maxLba, c.expected == STATUS_SUCCESS ? 5000U : 9999U);
        // A run shown in progress for n reads is polled n + 1 times, 15 s apart.
        const size_t polls = c.poll ? c.runsFor + 1 : 0;
        // With runsFor 2 there are three sleeps: two reads find the run in progress and the third
        // finds it ended. A run that ends at once still sleeps once when polled, and an unpolled
        // one does not sleep. The check is fatal because the loop below relies on the count.
        ASSERT_EQ(host.sleeps.size() - slept, polls);
        for (size_t i = slept; i < host.sleeps.size(); ++i)
        {
            // Sleeps are recorded in nanoseconds: 15 s is 15,000,000,000.
            EXPECT_EQ(host.sleeps[i], UINT64_C(15000000000));
        }
    }
}

// The identifier 01000000h would arrive as 1 if its bytes were reversed. Element 1 must therefore
// keep its health of 10h while the requested element becomes FFh.
TEST_F(Depopulation, ElementAndMaximumLbaReachTheDrive)
{
    for (const bool ata : {true, false})
    {
        SCOPED_TRACE(ata ? "ATA" : "SCSI");
        tDevice& dev = ata ? open_Ata(ALL_FEATURES, 0) : open_Scsi(0);
        ASSERT_EQ(depopulate_Physical_Element(&dev, 0x01000000, 4000), STATUS_SUCCESS);
        EXPECT_EQ(health_Of(0x01000000), 0xFF);
        EXPECT_EQ(health_Of(1), 0x10);
        EXPECT_EQ(drive->spec.maxLba, 4000U);
    }
}

TEST_F(Depopulation, ZonedDrivesRemoveAnElementAndModifyTheirZones)
{
    tDevice& scsi = open_Scsi(0);
    EXPECT_FALSE(is_Depopulate_And_Modify_Zones_Supported(&scsi, nullptr));
    // Any status but success is accepted here; the test does not fix which one a drive without
    // zones gives.
    EXPECT_NE(depopulate_Physical_Element_And_Modify_Zones(&scsi, 1), STATUS_SUCCESS);
    // A zone size is what makes the simulated SCSI drive zoned, so the same drive goes from
    // unsupported to supported.
    drive->spec.zoneSizeLbas = 0x80000;
    EXPECT_TRUE(is_Depopulate_And_Modify_Zones_Supported(&scsi, nullptr));
    EXPECT_EQ(depopulate_Physical_Element_And_Modify_Zones(&scsi, 7), STATUS_SUCCESS);
    EXPECT_TRUE(sent(0x9E1A));
    EXPECT_EQ(health_Of(7), 0xFF);

    // ATA: the Zoned Device Information page of the IDENTIFY DEVICE data log.
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::Bytes& log = spec.ataLogs[0x30];
    // Page 9 fills bytes 4608-5119, so the log needs ten pages (5120 bytes) before anything is
    // written there.
    log.resize(10 * PAGE, 0);
    // The page header: the shift is done before the ORs, so page number 9 lands in bits 16-23 and
    // revision 1 in the low 16 bits. Qword 8, written next, has bit 1 set to offer the
    // zone-modifying form.
    sim::put_Le_Bytes(log, 9 * PAGE, VALID | 0x09 << 16 | 0x0001, 8);
    sim::put_Le_Bytes(log, 9 * PAGE + 8, VALID | 0x2, 8);
    spec.zoneSizeLbas = 0x80000;
    tDevice& ata = finish(open(spec, "/dev/sg" + std::to_string(drives++)));
    EXPECT_TRUE(is_Depopulate_And_Modify_Zones_Supported(&ata, nullptr));
    // The two features are reported on separate pages, so a drive can offer the zone-modifying
    // form without the plain one.
    EXPECT_FALSE(is_Depopulation_Feature_Supported(&ata, nullptr));
    EXPECT_EQ(depopulate_Physical_Element_And_Modify_Zones(&ata, 7), STATUS_SUCCESS);
    EXPECT_EQ(health_Of(7), 0xFF);
}

TEST_F(Depopulation, AProgressThatCannotBeReadIsNotSuccess)
{
    // ATA: neither the sense data nor the element list answers while polling.
    tDevice& ata = open_Ata(ALL_FEATURES, 0);
    drive->depopulation.runsFor = 5;
    // Both ways of reading progress are made to fail, since either one alone could still give an
    // answer. The support test reads a log and the run starts with another command, so neither is
    // touched and only the polling fails.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_REQUEST_SENSE_EXT));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_GET_PHYSICAL_ELEMENT_STATUS));
    EXPECT_EQ(perform_Depopulate_Physical_Element(&ata, 1, 0, true), STATUS_FAILURE);

    tDevice& scsi = open_Scsi(0);
    drive->depopulation.runsFor = 5;
    drive->add_Fault(sim::ioctl_Error_Fault(5).on_Scsi(SCSI_REQUEST_SENSE));
    EXPECT_EQ(perform_Depopulate_Physical_Element(&scsi, 1, 0, true), STATUS_FAILURE);
}

// One row of the refusal table: a request the drive turns down at the start, and the text that
// explains it.
struct RefusalCase
{
    const char* name;
    bool ata;
    uint32_t element;
    uint64_t maxLba;
    bool microcode;
    // Null marks the microcode rows, whose text is longer: the microcode line followed by the
    // unknown-error line.
    const char* message;
};

TEST_F(Depopulation, RefusalsAreExplained)
{
    const char* unknown = "An unknown error was encountered when attempting to depopulate elements.\n";
    // Element 9 is not in three_Elements(), and 6001 is one more than the 6000 that element 1 can
    // hold.
    const RefusalCase cases[] = {
        {"ATA no such element", true, 9, 0, false, "Depopulation failed due to invalid element specified\n"},
        {"SCSI no such element", false, 9, 0, false, "Depopulation failed due to invalid element specified\n"},
        {"ATA max LBA past the element's", true, 1, 6001, false,
         "Depopulation failed due to invalid new max LBA specified\n"},
        {"SCSI max LBA past the element's", false, 1, 6001, false,
         "Depopulation failed due to invalid new max LBA specified\n"},
        {"ATA microcode", true, 1, 0, true, nullptr},
        {"SCSI microcode", false, 1, 0, true, nullptr},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        tDevice& dev = c.ata ? open_Ata(ALL_FEATURES, 0) : open_Scsi(0);
        dev.verbosityLevel = 1;
        drive->depopulation.microcodeActivationRequired = c.microcode;
        testing::internal::CaptureStdout();
        EXPECT_EQ(perform_Depopulate_Physical_Element(&dev, c.element, c.maxLba, true), STATUS_FAILURE);
        // The warning comes out before the command is sent, so a refused run prints it too. Both
        // drives report no usable time, hence "not available".
        const std::string banner = "Starting depopulation. Approximate time until completion is not available.\n"
                                   "Do not remove power or attempt other access as interrupting it may make\n"
                                   "the drive unusable or require performing this command again!!\n";
        const std::string reason =
            c.message != nullptr
                ? std::string(c.message)
                : std::string("Depopulation cannot be started. Microcode must be activated first.\n") + unknown;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), banner + reason);
        EXPECT_EQ(drive->spec.maxLba, 9999U);
    }
}

TEST_F(Depopulation, UnsupportedDrivesGetNoCommand)
{
    // The qword is valid but offers no feature, so the refusal comes from the missing bits and not
    // from an unreadable page.
    tDevice& ata = open_Ata(VALID, 0);
    EXPECT_EQ(perform_Depopulate_Physical_Element(&ata, 1, 0, false), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(perform_Repopulate_Physical_Element(&ata, false), STATUS_NOT_SUPPORTED);
    // The status alone is not enough: the support test has to come before the command, or an
    // unsupported drive would still be sent it.
    EXPECT_FALSE(sent(ATA_REMOVE));
    tDevice& scsi = open_Scsi(0);
    drive->depopulation.elements.clear();
    EXPECT_EQ(perform_Depopulate_Physical_Element(&scsi, 1, 0, false), STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(sent(SCSI_REMOVE));
}

TEST_F(Depopulation, RepopulationRebuildsRestorableElementsOrFails)
{
    for (const bool ata : {true, false})
    {
        SCOPED_TRACE(ata ? "ATA" : "SCSI");
        for (const bool fails : {false, true})
        {
            // Each pass opens a new drive, because the run before it has changed the health
            // values.
            tDevice& dev = ata ? open_Ata(ALL_FEATURES, 0) : open_Scsi(0);
            // Element 1 is marked depopulated. It allows restoration, so repopulation has
            // something to rebuild.
            drive->depopulation.elements[0].health = 0xFF;
            drive->depopulation.runsFor = 1;
            drive->depopulation.failRuns = fails;
            EXPECT_EQ(perform_Repopulate_Physical_Element(&dev, true), fails ? STATUS_FAILURE : STATUS_SUCCESS);
            // FBh is the repopulation error. On success the element returns to 10h, the health
            // three_Elements() gives it.
            EXPECT_EQ(health_Of(1), fails ? 0xFB : 0x10);
        }
        // Nothing depopulated that may be rebuilt: a command sequence error.
        tDevice& dev = ata ? open_Ata(ALL_FEATURES, 0) : open_Scsi(0);
        // The second element does not allow restoration, so although it is depopulated there is
        // nothing to rebuild.
        drive->depopulation.elements[1].health = 0xFF;
        EXPECT_EQ(perform_Repopulate_Physical_Element(&dev, true), STATUS_FAILURE);
    }
}

TEST_F(Depopulation, ProgressReportShowsTheRun)
{
    tDevice& scsi = open_Scsi(0);
    drive->depopulation.runsFor = 3;
    // Success here means only that the run was started. This function does not poll, so the run is
    // still going when the progress is shown.
    ASSERT_EQ(depopulate_Physical_Element(&scsi, 1, 0), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_Depopulate_Progress(&scsi), STATUS_IN_PROGRESS);
    // For a run of three reads the first one shows 25.00%. The ATA case below has no percentage to
    // show and says so.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Depopulation in progress: 25.00%\n");

    tDevice& ata = open_Ata(ALL_FEATURES, 0);
    drive->depopulation.runsFor = 3;
    ASSERT_EQ(depopulate_Physical_Element(&ata, 1, 0), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_Depopulate_Progress(&ata), STATUS_IN_PROGRESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Depopulation in progress: Progress indication not available.\n");

    // A failed run: SCSI reports it, ATA sense data makes it a read failure.
    tDevice& failedScsi = open_Scsi(0);
    drive->depopulation.failRuns = true;
    ASSERT_EQ(depopulate_Physical_Element(&failedScsi, 1, 0), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    // The status tells whether the progress could be read, not how the run ended: SCSI returns
    // success along with the text that the run failed.
    EXPECT_EQ(show_Depopulate_Progress(&failedScsi), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Depopulation failed.\n");
    tDevice& failedAta = open_Ata(ALL_FEATURES, 0);
    drive->depopulation.failRuns = true;
    ASSERT_EQ(depopulate_Physical_Element(&failedAta, 1, 0), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_Depopulate_Progress(&failedAta), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "A failure was encountered when checking for progress on depopulation/repopulation.\n");
}
TEST_F(Depopulation, KorvaneDrivesFlagDepopulationInTheirSmartData)
{
    tDevice& ata = open_Ata(0, 0);   // the standard test would say no
    // Bit 3 of SMART byte 494 is the flag. F7h, used further down, sets every other bit and clears
    // this one, which proves that only bit 3 counts.
    drive->spec.smartData[494] = 0x08;
    sim::seal_Page(drive->spec.smartData);
    EXPECT_TRUE(is_Korvane_Depopulation_Supported(&ata));
    drive->spec.smartData[494] = 0xF7;
    sim::seal_Page(drive->spec.smartData);
    EXPECT_FALSE(is_Korvane_Depopulation_Supported(&ata));
    // SMART disabled: the standard test decides.
    for (const uint64_t features : {ALL_FEATURES, UINT64_C(0)})
    {
        tDevice& noSmart = open_Ata(features, 0);
        drive->spec.smartData[494] = 0x08;
        sim::seal_Page(drive->spec.smartData);
        // Clears bit 0 of the low byte of IDENTIFY word 85, which says that SMART is enabled. This
        // is the copy held in the device structure, so the drive's own data stays as it was.
        noSmart.drive_info.IdentifyData.ata.rawData[85 * 2] &= 0xFE;
        // The flag in the SMART data is set in both passes, yet the answer follows the feature
        // bits alone.
        EXPECT_EQ(is_Korvane_Depopulation_Supported(&noSmart), features != 0);
    }
    EXPECT_FALSE(is_Korvane_Depopulation_Supported(&open_Scsi(0)));
    EXPECT_FALSE(is_Korvane_Depopulation_Supported(nullptr));
}
} // namespace

// The element list of a SCSI drive read only from what came back: the
// 32-byte header names the count (bytes 0-3) and the descriptors returned
// (bytes 4-7), each descriptor 32 bytes. A count, or a descriptor the header
// says came back, that did not come back whole is a failure, never an element
// made of zeros.
TEST_F(Depopulation, ScsiElementsOnlyFromWhatCameBack)
{
    // One row: how many bytes of the element list arrive, and what each of the two calls makes of
    // them.
    struct cutCase
    {
        const char* what;
        uint32_t returned;
        opStatus countStatus;
        opStatus listStatus;
    };
    // The whole list is 32 + 3 * 32 = 128 bytes, so 127 cuts the last descriptor and 96 drops it.
    // With 7 bytes the count in bytes 0-3 is whole but bytes 4-7 are not; with 3 even the count is
    // cut.
    const std::vector<cutCase> cases {
        {"all three descriptors", 128, STATUS_SUCCESS, STATUS_SUCCESS},
        {"one byte short of the last descriptor", 127, STATUS_SUCCESS, STATUS_FAILURE},
        {"two descriptors", 96, STATUS_SUCCESS, STATUS_FAILURE},
        {"header only", 32, STATUS_SUCCESS, STATUS_FAILURE},
        {"one byte short of the descriptors returned", 7, STATUS_SUCCESS, STATUS_FAILURE},
        {"one byte short of the count", 3, STATUS_FAILURE, STATUS_FAILURE},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Scsi(90);
        // The fault applies to opcode 9Eh, which both calls below use, so each of them gets the
        // same shortened answer.
        drive->add_Fault(sim::short_Transfer_Fault(c.returned).on_Scsi(0x9E));
        // 77 is a value the drive never reports. It must still be there after a failure, so the
        // caller's variable is written only when the count is good.
        uint32_t count = 77;
        EXPECT_EQ(get_Number_Of_Physical_Element_Descriptors(&dev, &count), c.countStatus);
        EXPECT_EQ(count, c.countStatus == STATUS_SUCCESS ? 3U : 77U);
        physicalElement list[3] = {};
        EXPECT_EQ(get_Physical_Element_Descriptors(&dev, 3, list), c.listStatus);
        if (c.listStatus == STATUS_SUCCESS)
        {
            // The last descriptor is the one a short transfer would lose first, so it is the one
            // checked.
            EXPECT_EQ(list[2].elementIdentifier, 7U);
            EXPECT_EQ(list[2].associatedCapacity, UINT64_MAX);
        }
    }
}

// The depopulation time of a SCSI drive (page B1h bytes 12-15) is reported
// only when it came back in the page asked for.
TEST_F(Depopulation, ScsiTimeOnlyFromWhatCameBack)
{
    // One row: how much of the page arrives, which page code it carries, and the time that may be
    // reported from it.
    struct cutCase
    {
        const char* what;
        int32_t returned;   // -1: all
        uint8_t pageCode;
        uint64_t time;
    };
    // Bytes 12-15 hold the time, so 16 bytes are just enough and 15 leave it incomplete.
    const std::vector<cutCase> cases {
        {"whole", -1, 0xB1, 86400},
        {"the time the last bytes back", 16, 0xB1, 86400},
        {"one byte short of the time", 15, 0xB1, UINT64_MAX},
        {"header only", 4, 0xB1, UINT64_MAX},
        {"another page's code", -1, 0xB2, UINT64_MAX},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Scsi(86400);
        // Only the code inside the page is changed. The drive still answers a request for B1h with
        // it, so the reply has to be checked against the page asked for.
        drive->spec.vpdPages[0xB1][1] = c.pageCode;
        if (c.returned >= 0)
        {
            // 12h is INQUIRY, the command that reads this page.
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Scsi(0x12));
        }
        // Starting from 0 shows that UINT64_MAX was really written for an unknown time.
        uint64_t time = 0;
        // Losing the time does not affect support: the drive still has its elements, so the answer
        // stays yes in each row.
        EXPECT_TRUE(is_Depopulation_Feature_Supported(&dev, &time));
        EXPECT_EQ(time, c.time);
    }
}
