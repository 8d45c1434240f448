// The power transitions and the power-mode check through orvik run in
// process. Both open their drive at the fast discovery level, which asks no
// READ CAPACITY: on a SATA drive behind the kernel's SAT layer (a SATA port)
// and behind a SAS host adapter's SAT layer (a SCSI handle, found by SCSI
// discovery), a SAS drive, and SATA drives behind USB bridges (one that shows
// the drive's own blocks, one that shows 4096-byte blocks), every transition
// reaches the drive as the command its word names and ends in success, and
// "active" wakes an ATA drive with five one-sector READ VERIFY SECTORS at
// LBAs inside the capacity its own IDENTIFY gave.
#include "orvik_in_process.h"

#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr const char* SUCCESS_LINES = "\nPower Mode Transition Successful.\nPlease give device a few seconds to "
                                      "transition.\n\nHint:Use --checkPowerMode option to check the new Power "
                                      "Mode.\n\n";
constexpr const char* NO_CAPACITY = "The drive's capacity could not be read";

enum class eKind
{
    sataBehindSat,
    sataOnScsiHostAdapter,
    sas,
    usbSat,
    usbSatShowing4096,
};

struct tKind
{
    const char* name;
    eKind kind;
};

// The maker's drives of the NAS line, the ATA ones with EPC enabled (word
// 119 and 120 bit 7, words 119-120 valid by word 86 bit 15), so that every
// power condition is one the drive goes to.
sim::SimDriveSpec spec_Of(eKind kind)
{
    if (kind == eKind::sas)
    {
        return sim::nas_Sas_Hdd();
    }
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.onScsiHostAdapter = kind == eKind::sataOnScsiHostAdapter;
    if (kind == eKind::usbSat || kind == eKind::usbSatShowing4096)
    {
        spec.kind = sim::DriveKind::UsbSat;
        spec.vendor = "Generic";
        spec.adapter = sim::AdapterSpec{0xABCD, 0x1234, 0x0100, "usb", ""};
        spec.inquiry.clear();
        spec.vpdPages.clear();
    }
    if (kind == eKind::usbSatShowing4096)
    {
        spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{(spec.maxLba + 1) / 8 - 1, 4096, 4096};
    }
    const uint16_t word86 = static_cast<uint16_t>(spec.identify[172] | spec.identify[173] << 8);
    sim::set_Identify_Word(spec.identify, 86, static_cast<uint16_t>(0x8000 | word86));
    sim::set_Identify_Word(spec.identify, 119, 0x4080);
    sim::set_Identify_Word(spec.identify, 120, 0x4080);
    sim::seal_Identify(spec.identify);
    return spec;
}

bool is_Ata(eKind kind)
{
    return kind != eKind::sas;
}

// What one word sends: an ATA command (with the SET FEATURES subcommand and
// condition of the EPC words), or START STOP UNIT's power condition and
// modifier.
struct tWord
{
    const char* word;
    uint8_t ataCommand;
    std::optional<uint8_t> epcCondition;   // SET FEATURES 4Ah, go to this power condition
    uint8_t scsiCondition;
    uint8_t scsiModifier;
};

const tWord WORDS[] = {
    {"active", 0x42, std::nullopt, 1, 0},   {"idle_a", 0xEF, 0x81, 2, 0},   {"idle_b", 0xEF, 0x82, 2, 1},
    {"idle_c", 0xEF, 0x83, 2, 2},           {"standby_y", 0xEF, 0x01, 3, 1}, {"standby_z", 0xEF, 0x00, 3, 0},
    {"sleep", 0xE6, std::nullopt, 5, 0},
};

const tKind KINDS[] = {
    {"SATA behind SAT", eKind::sataBehindSat},
    {"SATA behind a SAS host adapter's SAT layer", eKind::sataOnScsiHostAdapter},
    {"SAS", eKind::sas},
    {"SATA behind a USB bridge", eKind::usbSat},
    {"SATA behind a USB bridge showing 4096-byte blocks", eKind::usbSatShowing4096},
};
} // namespace

TEST(PowerModesRun, EveryTransitionReachesTheDriveAtTheFastLevel)
{
    for (const tKind& kind : KINDS)
    {
        for (const tWord& word : WORDS)
        {
            SCOPED_TRACE(std::string(kind.name) + ", --transitionPower " + word.word);
            sim::SimHost host(make_Test_Scratch_Dir());
            sim::SimDrive& drive = host.add_Drive(spec_Of(kind.kind));
            drive.ata.epcEnabled = true;
            const tRun run = run_Orvik({"-d", "/dev/sg0", "--transitionPower", word.word});
            EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
            EXPECT_TRUE(contains(run.out, SUCCESS_LINES)) << run.out;
            EXPECT_FALSE(contains(run.out, NO_CAPACITY)) << run.out;
            // The fast level asks no READ CAPACITY.
            EXPECT_EQ(sim::commands_Sent(drive.log, sim::Protocol::Scsi, {0x25}), 0u);
            std::vector<sim::CommandRecord> sent;
            for (const sim::CommandRecord& r : drive.log)
            {
                const bool ata = r.protocol == sim::Protocol::Ata &&
                                 (r.opcode == 0x40 || r.opcode == 0x42 || r.opcode == 0xEF || r.opcode == 0xE6 ||
                                  r.opcode == 0xE0 || r.opcode == 0xE3);
                const bool startStop = r.protocol == sim::Protocol::Scsi && r.opcode == 0x1B;
                if (ata || startStop)
                {
                    sent.push_back(r);
                }
            }
            if (!is_Ata(kind.kind))
            {
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0].bytes[4] >> 4, word.scsiCondition);
                EXPECT_EQ(sent[0].bytes[3] & 0x0F, word.scsiModifier);
                continue;
            }
            if (word.ataCommand == 0x42)
            {
                // Five one-sector verifies, each inside the drive's own
                // capacity (its IDENTIFY's, in its own sectors behind a
                // bridge that shows other blocks).
                ASSERT_EQ(sent.size(), 5u);
                for (const sim::CommandRecord& r : sent)
                {
                    EXPECT_EQ(r.opcode, 0x42);
                    EXPECT_EQ(sim::ata_Count_48(r.bytes), 1u);
                    EXPECT_LE(sim::ata_Lba_48(r.bytes), drive.spec.maxLba);
                }
                continue;
            }
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].opcode, word.ataCommand);
            if (word.epcCondition)
            {
                EXPECT_EQ(sent[0].bytes[1], 0x4A);
                EXPECT_EQ(sent[0].bytes[2], *word.epcCondition);
                EXPECT_EQ(sent[0].bytes[3] & 0x0F, 0x01);
            }
        }
    }
}

// A drive whose verifies fail is not reported awake: the run fails with its
// line; one verify of five is enough.
TEST(PowerModesRun, AFailedWakingVerifyIsNoSuccess)
{
    for (const tKind& kind : KINDS)
    {
        if (!is_Ata(kind.kind))
        {
            continue;
        }
        SCOPED_TRACE(kind.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(spec_Of(kind.kind));
        drive.add_Fault(sim::ata_Error_Fault(0x51, 0x40).on_Ata(0x42).after(4).times(1));
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--transitionPower", "active"});
        EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_FAILURE) << run.out;
        EXPECT_TRUE(contains(run.out, "ERROR: Could not transition to the new power state\n")) << run.out;
        EXPECT_EQ(sim::commands_Sent(drive.log, sim::Protocol::Ata, {0x42}), 5u);
    }
}

// The power-mode check at the fast level: the ATA drives answer CHECK POWER
// MODE (FFh, active or idle), the SAS drive REQUEST SENSE and TEST UNIT
// READY; none needs a capacity.
TEST(PowerModesRun, ThePowerModeCheckAtTheFastLevel)
{
    for (const tKind& kind : KINDS)
    {
        SCOPED_TRACE(kind.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(spec_Of(kind.kind));
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--checkPowerMode"});
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
        EXPECT_TRUE(contains(run.out, is_Ata(kind.kind) ? "Device is in the PM0: Active state or PM1: Idle State\n"
                                                        : "Device is in active state or an unknown power state.\n"))
            << run.out;
        EXPECT_EQ(sim::commands_Sent(drive.log, sim::Protocol::Ata, {0xE5}), is_Ata(kind.kind) ? 1u : 0u);
        EXPECT_FALSE(contains(run.out, NO_CAPACITY)) << run.out;
    }
}

// A drive whose IDENTIFY gives no capacity (its count words zero) has no LBA
// to verify: "active" is refused with the line, nothing is verified, and the
// run fails; the transitions that need no LBA still go.
TEST(PowerModesRun, ActiveOnADriveWithoutACapacityVerifiesNothing)
{
    for (const tKind& kind : KINDS)
    {
        if (!is_Ata(kind.kind))
        {
            continue;
        }
        SCOPED_TRACE(kind.name);
        sim::SimDriveSpec spec = spec_Of(kind.kind);
        for (const size_t word : {60, 61, 100, 101, 102, 103})
        {
            sim::set_Identify_Word(spec.identify, word, 0x0000);
        }
        sim::seal_Identify(spec.identify);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.ata.epcEnabled = true;
        const tRun active = run_Orvik({"-d", "/dev/sg0", "--transitionPower", "active"});
        EXPECT_EQ(active.status, UTIL_EXIT_OPERATION_FAILURE) << active.out;
        EXPECT_TRUE(contains(active.out, "The drive's capacity could not be read: its last LBA is unknown.\n"))
            << active.out;
        EXPECT_TRUE(contains(active.out, "ERROR: Could not transition to the new power state\n")) << active.out;
        EXPECT_EQ(sim::commands_Sent(drive.log, sim::Protocol::Ata, {0x40, 0x42}), 0u);
        const tRun idle = run_Orvik({"-d", "/dev/sg0", "--transitionPower", "idle_a"});
        EXPECT_EQ(idle.status, UTIL_EXIT_NO_ERROR) << idle.out;
    }
}

