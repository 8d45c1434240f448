// The capacity and the physical geometry of a SAS drive, through orvik run in
// process against simulated drives. Whatever READ CAPACITY answered (whole,
// cut at each field, refused, a placeholder) and whether the medium was there
// when the drive was opened: every size -i prints is one the drive sent, or
// "Not Reported"; and the clean writes nothing on a drive whose capacity was
// never read, and nothing outside the physical sector a list named.
#include "orvik_exit_codes.h"
#include "orvik_in_process.h"
#include "orvik_settings.h"

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_defect_logs.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t TOP = 7814037167;   // the simulated 4 TB SAS drive: 512-byte blocks in 4096-byte sectors
constexpr const char* NOT_READ = "The drive's capacity could not be read: no sector is rewritten.\n";

// The maker's SAS drive with physical sectors starting at LBA 7 (LBA 0 one
// block into its sector), its pending defects page (15h/01h) naming these
// LBAs, each unreadable until written.
sim::SimDriveSpec sas_Drive(const std::vector<uint64_t>& pending)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.lowestAlignedLba = 7;
    sim::Bytes page = {0x55, 0x01, 0, 0, 0x00, 0x00, 0x03, 4, 0, 0, 0, 0};
    sim::put_Be_Bytes(page, 8, pending.size(), 4);
    uint16_t code = 1;
    for (const uint64_t lba : pending)
    {
        sim::Bytes parameter = {0, 0, 0x03, 12, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0};
        sim::put_Be_Bytes(parameter, 0, code++, 2);
        sim::put_Be_Bytes(parameter, 8, lba, 8);
        page.insert(page.end(), parameter.begin(), parameter.end());
    }
    sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
    spec.scsiLogPages[0x1501] = page;
    return spec;
}

struct tDriveState
{
    const char* name;
    std::vector<sim::FaultRule> faults;
    std::function<void(sim::SimDriveSpec&)> edit;   // null: the drive as built
};

struct tOutcome
{
    tRun run;
    std::vector<sim::SimDrive::BlockWrite> writes;
    std::vector<std::vector<uint64_t>> reassigned;
    size_t writeSames = 0;
    size_t longWrites = 0;
    tDriveInfo opened{};   // the device record as its open left it
    std::string listFile;  // the defect list file the run wrote, if any
};

tOutcome run_On(const tDriveState& state, const std::vector<uint64_t>& pending, std::vector<std::string> arguments)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDriveSpec spec = sas_Drive(pending);
    if (state.edit)
    {
        state.edit(spec);
    }
    sim::SimDrive& drive = host.add_Drive(spec);
    drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
    drive.unreadableLbas = std::set<uint64_t>(pending.begin(), pending.end());
    drive.nextSelfTestScripts = {{0x00}};
    tOutcome outcome;
    {
        // The open alone, with its own copy of the faults: what discovery
        // made of the answers.
        for (const sim::FaultRule& fault : state.faults)
        {
            drive.add_Fault(fault);
        }
        auto device = sim::new_Device_Record();
        testing::internal::CaptureStdout();
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        testing::internal::GetCapturedStdout();
        outcome.opened = device->drive_info;
        (void)close_Device_Handle(device.get());
    }
    drive.faults.clear();
    drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));
    for (const sim::FaultRule& fault : state.faults)
    {
        drive.add_Fault(fault);
    }
    drive.writes.clear();
    arguments.insert(arguments.begin(), {"-d", "/dev/sg0"});
    arguments.insert(arguments.end(), {"--outputPath", folder, "-v", "1"});
    outcome.run = run_Orvik(arguments);
    outcome.writes = drive.writes;
    outcome.reassigned = drive.reassignLists;
    outcome.writeSames = drive.scsiWriteSames.size();
    outcome.longWrites = drive.longWrites.size();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().filename().string().find("_DEFECT_LIST_") != std::string::npos)
        {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            outcome.listFile = bytes.str();
        }
    }
    return outcome;
}

sim::FaultRule cut_Capacity_16(uint32_t bytes)
{
    return sim::short_Transfer_Fault(bytes).on_Scsi(0x9E);
}

sim::FaultRule medium_Not_Present(uint8_t opcode)
{
    return sim::sense_Fault(0x02, 0x3A, 0x00).on_Scsi(opcode);
}

// The lines of -i that carry a size: text as printed, or none for a line
// not looked for.
struct tSizeLines
{
    std::string capacity;
    std::string maxLba;
    std::string logical;
    std::string physical;
    std::string alignment;
};

// What a run that never read the capacity prints.
const tSizeLines NONE = {"\tDrive Capacity: Not Reported\n", "\tMaxLBA: Not Reported\n",
                         "\tLogical Sector Size (B): Not Reported\n", "\tPhysical Sector Size (B): Not Reported\n",
                         "\tSector Alignment: Not Reported\n"};
// 512 x 7814037168 bytes: 4.00 TB, 3.64 TiB.
const tSizeLines WHOLE = {"\tDrive Capacity (TB/TiB): 4.00/3.64\n", "\tMaxLBA: 7814037167\n",
                          "\tLogical Sector Size (B): 512\n", "\tPhysical Sector Size (B): 4096\n",
                          "\tSector Alignment: 7\n"};
const tSizeLines NO_GEOMETRY = {WHOLE.capacity, WHOLE.maxLba, WHOLE.logical, NONE.physical, NONE.alignment};
// A block length named beside a placeholder capacity.
const tSizeLines BLOCK_ONLY = {NONE.capacity, NONE.maxLba, WHOLE.logical, NONE.physical, NONE.alignment};

struct tInfoRow
{
    tDriveState state;
    bool opened;           // the capacity discovery recorded is known
    bool openedGeometry;   // and its physical geometry
    tSizeLines printed;
};

const auto SMALL = [](sim::SimDriveSpec& spec) { spec.maxLba = 1999; };
const auto LAST_LBA_ZERO = [](sim::SimDriveSpec& spec) { spec.maxLba = 0; };
const auto BLOCK_LENGTH_ZERO = [](sim::SimDriveSpec& spec) { spec.logicalBlockSize = 0; };
const auto ALL_ONES = [](sim::SimDriveSpec& spec) { spec.maxLba = UINT64_MAX; };
const auto NO_DEVICE_TYPE = [](sim::SimDriveSpec& spec) { spec.scsiDeviceType = 0x1F; };
// A drive that names SCSI-2 in its INQUIRY: READ CAPACITY (16) is asked only
// where the 10-byte form names no capacity.
const auto SCSI_2 = [](sim::SimDriveSpec& spec) {
    sim::complete_Images(spec);
    spec.inquiry[2] = 0x02;
};
const auto SMALL_SCSI_2 = [](sim::SimDriveSpec& spec) {
    SMALL(spec);
    SCSI_2(spec);
};
// READ CAPACITY (16) refused as an operation code the drive does not know.
sim::FaultRule unknown_Capacity_16()
{
    return sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x9E);
}

// READ CAPACITY (10) names FFFFFFFFh for this drive, so (16) carries its
// capacity: bytes 0-11 the capacity, byte 13 the exponent, bytes 14-15 the
// lowest aligned LBA (7). The drive answers discovery and the run alike.
std::vector<tInfoRow> info_Rows()
{
    return {
        {{"whole answers", {}, nullptr}, true, true, WHOLE},
        {{"(10) cut before its 8 bytes, (16) whole", {sim::short_Transfer_Fault(7).on_Scsi(0x25)}, nullptr}, true, true,
         WHOLE},
        {{"(16) cut before its 12 bytes", {cut_Capacity_16(11)}, nullptr}, false, false, BLOCK_ONLY},
        {{"(16) cut at 12 bytes", {cut_Capacity_16(12)}, nullptr}, true, false, NO_GEOMETRY},
        {{"(16) cut at 13 bytes", {cut_Capacity_16(13)}, nullptr}, true, false, NO_GEOMETRY},
        {{"(16) with byte 13, not 14-15", {cut_Capacity_16(14)}, nullptr}, true, false, NO_GEOMETRY},
        {{"(16) one byte short of the lowest aligned LBA", {cut_Capacity_16(15)}, nullptr}, true, false, NO_GEOMETRY},
        {{"(16) cut at 16 bytes", {cut_Capacity_16(16)}, nullptr}, true, true, WHOLE},
        {{"(16) refused", {sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E)}, nullptr}, false, false, BLOCK_ONLY},
        {{"both refused",
          {sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x25), sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E)},
          nullptr},
         false, false, NONE},
        // Within the 10-byte form's reach, (16) refused: the 10-byte form's
        // reading stands (one logical block per physical sector, from LBA 0).
        {{"a small drive, (16) refused", {sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E)}, SMALL}, true, true,
         {"", "\tMaxLBA: 1999\n", WHOLE.logical, "\tPhysical Sector Size (B): 512\n", "\tSector Alignment: 0\n"}},
        {{"a small drive, (16) refused as an unknown command", {unknown_Capacity_16()}, SMALL}, true, true,
         {"", "\tMaxLBA: 1999\n", WHOLE.logical, "\tPhysical Sector Size (B): 512\n", "\tSector Alignment: 0\n"}},
        {{"(16) refused as an unknown command", {unknown_Capacity_16()}, nullptr}, false, false, BLOCK_ONLY},
        // A SCSI-2 drive within the 10-byte form's reach is never asked the
        // 16-byte form; past it, the 10-byte FFFFFFFFh sends it there.
        {{"a small SCSI-2 drive", {}, SMALL_SCSI_2}, true, true,
         {"", "\tMaxLBA: 1999\n", WHOLE.logical, "\tPhysical Sector Size (B): 512\n", "\tSector Alignment: 0\n"}},
        {{"a SCSI-2 drive past the 10-byte form's reach", {}, SCSI_2}, true, true, WHOLE},
        {{"a small drive, (16) with byte 13, not 14-15", {cut_Capacity_16(14)}, SMALL}, true, false,
         {"", "\tMaxLBA: 1999\n", WHOLE.logical, NONE.physical, NONE.alignment}},
        {{"last LBA 0", {}, LAST_LBA_ZERO}, false, false, BLOCK_ONLY},
        {{"block length 0", {}, BLOCK_LENGTH_ZERO}, false, false, NONE},
        {{"all ones", {}, ALL_ONES}, false, false, BLOCK_ONLY},
        // A device type that is not asked for its capacity.
        {{"device type 1Fh", {}, NO_DEVICE_TYPE}, false, false, NONE},
        // No medium: TEST UNIT READY and READ CAPACITY answer NOT READY,
        // MEDIUM NOT PRESENT.
        {{"medium not present", {medium_Not_Present(0x00), medium_Not_Present(0x25), medium_Not_Present(0x9E)},
          nullptr},
         false, false, NONE},
        // Only the first TEST UNIT READY finds no medium: discovery reads no
        // capacity, while -i asks READ CAPACITY itself and prints the
        // drive's answer.
        {{"first TEST UNIT READY without the medium", {medium_Not_Present(0x00).times(1)}, nullptr}, false, false,
         WHOLE},
    };
}
} // namespace

// Discovery's record and the sizes -i prints.
TEST(CapacitySourcesScsi, EveryPrintedSizeIsOneTheDriveSent)
{
    for (const tInfoRow& row : info_Rows())
    {
        SCOPED_TRACE(row.state.name);
        const tOutcome outcome = run_On(row.state, {}, {"-i"});
        EXPECT_EQ(outcome.run.status, UTIL_EXIT_NO_ERROR) << outcome.run.out;
        EXPECT_EQ(outcome.opened.deviceMaxLBAUnknown, !row.opened);
        EXPECT_EQ(outcome.opened.physicalBlockSizeUnknown, !row.openedGeometry);
        EXPECT_EQ(outcome.opened.sectorAlignmentUnknown, !row.openedGeometry);
        if (!row.opened)
        {
            EXPECT_EQ(outcome.opened.deviceMaxLBA, 0u);
        }
        for (const std::string& line : {row.printed.capacity, row.printed.maxLba, row.printed.logical,
                                        row.printed.physical, row.printed.alignment})
        {
            if (!line.empty())
            {
                EXPECT_TRUE(contains(outcome.run.out, line)) << line << outcome.run.out;
            }
        }
        // Never a placeholder or a default as a size.
        for (const char* never : {"\tMaxLBA: 0\n", "\tMaxLBA: 4294967295\n", "\tMaxLBA: 18446744073709551615\n",
                                  "(ZB/ZiB)", "\tLogical Sector Size (B): 0\n"})
        {
            EXPECT_FALSE(contains(outcome.run.out, never)) << never;
        }
        EXPECT_TRUE(outcome.writes.empty());
    }
}

// A SAS drive whose first TEST UNIT READY finds no medium (NOT READY, 3Ah):
// its capacity was never read, so pending LBA 2003 is neither "past the last
// LBA 0" nor rewritten; the clean refuses before anything is written and
// does not end in success.
TEST(CapacitySourcesScsi, CleanOfADriveWhoseCapacityWasNeverReadWritesNothing)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    const tDriveState state{"first TEST UNIT READY without the medium", {medium_Not_Present(0x00).times(1)}, nullptr};
    // The default limit, and a limit per logical block, which is sized by
    // the geometry before the clean refuses.
    for (const char* limit : {"50", "1l"})
    {
        SCOPED_TRACE(std::string("--errorLimit ") + limit);
        const tOutcome cleaned =
            run_On(state, {2003}, {"--korvaneClean", "--confirm", confirm, "--errorLimit", limit});
        EXPECT_TRUE(cleaned.opened.deviceMaxLBAUnknown);
        EXPECT_TRUE(contains(cleaned.run.out, NOT_READ)) << cleaned.run.out;
        EXPECT_FALSE(contains(cleaned.run.out, "successfully")) << cleaned.run.out;
        EXPECT_FALSE(contains(cleaned.run.out, "past the drive's last LBA")) << cleaned.run.out;
        EXPECT_FALSE(contains(cleaned.run.out, "No bad LBAs detected")) << cleaned.run.out;
        EXPECT_NE(cleaned.run.status, UTIL_EXIT_NO_ERROR);
        EXPECT_TRUE(cleaned.writes.empty());
        EXPECT_TRUE(cleaned.reassigned.empty());
        EXPECT_EQ(cleaned.writeSames, 0u);
        EXPECT_EQ(cleaned.longWrites, 0u);
    }

    const tDriveState absent{"medium not present",
                             {medium_Not_Present(0x00), medium_Not_Present(0x25), medium_Not_Present(0x9E)},
                             nullptr};
    const tOutcome shown = run_On(absent, {2003}, {"-i"});
    EXPECT_TRUE(contains(shown.run.out, NONE.capacity)) << shown.run.out;
    EXPECT_TRUE(contains(shown.run.out, NONE.maxLba)) << shown.run.out;
}

// The 512e drive whose physical sectors start at LBA 7, pending LBA 1000:
// its physical sector is LBAs 999-1006. With the whole READ CAPACITY (16)
// answer the clean rewrites exactly those. With 14 bytes (the exponent, not
// the lowest aligned LBA) no physical sector may be placed (1000-1007, the
// sector an alignment of 0 would place, takes LBA 1007 of a healthy one): the
// clean refuses with nothing written.
TEST(CapacitySourcesScsi, CleanWritesOnlyThePhysicalSectorTheDriveNamed)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    constexpr uint64_t NAMED = 1000;
    constexpr uint64_t FIRST = 999;

    const tOutcome whole = run_On({"whole answers", {}, nullptr}, {NAMED}, {"--korvaneClean", "--confirm", confirm});
    EXPECT_EQ(whole.run.status, UTIL_EXIT_NO_ERROR) << whole.run.out;
    ASSERT_EQ(whole.writes.size(), 1u) << whole.run.out;
    EXPECT_EQ(whole.writes[0].lba, FIRST);
    EXPECT_EQ(whole.writes[0].blocks, 8u);
    EXPECT_TRUE(contains(whole.run.out, "Korvane Clean completed successfully.")) << whole.run.out;

    const tOutcome cut = run_On({"14-byte READ CAPACITY (16)", {cut_Capacity_16(14)}, nullptr}, {NAMED},
                                {"--korvaneClean", "--confirm", confirm});
    EXPECT_TRUE(cut.opened.physicalBlockSizeUnknown);
    EXPECT_TRUE(cut.opened.sectorAlignmentUnknown);
    EXPECT_FALSE(cut.opened.deviceMaxLBAUnknown);
    EXPECT_EQ(cut.opened.deviceMaxLBA, TOP);
    // Without the alignment no physical sector can be placed: the clean
    // refuses before anything is sent, and claims nothing.
    EXPECT_TRUE(cut.writes.empty()) << cut.run.out;
    EXPECT_TRUE(cut.reassigned.empty()) << cut.run.out;
    EXPECT_EQ(cut.writeSames, 0u);
    EXPECT_EQ(cut.longWrites, 0u);
    EXPECT_TRUE(contains(cut.run.out, "The drive's physical sector size could not be read: no sector is rewritten."))
        << cut.run.out;
    EXPECT_FALSE(contains(cut.run.out, "successfully")) << cut.run.out;
    EXPECT_NE(cut.run.status, UTIL_EXIT_NO_ERROR);
}

// The same answers under the clean and --plba, pending LBA 1000 named. A
// capacity never read refuses the clean, a physical geometry not whole
// refuses it too, both before anything is sent; a whole answer rewrites the
// physical sector that holds LBA 1000 (999-1006 from the lowest aligned LBA
// 7; LBA 1000 alone where the 10-byte form, one logical block per physical
// sector, is all the drive said). The list is the drive's whatever its
// capacity.
TEST(CapacitySourcesScsi, EveryRowCleansOnlyTheNamedSectorAndListsThePendingLba)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    constexpr uint64_t NAMED = 1000;
    for (const tInfoRow& row : info_Rows())
    {
        SCOPED_TRACE(row.state.name);
        const tOutcome cleaned = run_On(row.state, {NAMED}, {"--korvaneClean", "--confirm", confirm});
        const std::string& out = cleaned.run.out;
        EXPECT_TRUE(cleaned.reassigned.empty()) << out;
        EXPECT_EQ(cleaned.writeSames, 0u);
        EXPECT_EQ(cleaned.longWrites, 0u);
        EXPECT_FALSE(contains(out, "past the drive's last LBA")) << out;
        if (!row.opened || !row.openedGeometry)
        {
            EXPECT_TRUE(cleaned.writes.empty()) << out;
            EXPECT_TRUE(contains(out, row.opened ? "The drive's physical sector size could not be read: no sector is "
                                                   "rewritten.\n"
                                                 : NOT_READ))
                << out;
            EXPECT_FALSE(contains(out, "successfully")) << out;
            EXPECT_FALSE(contains(out, "No bad LBAs detected")) << out;
            EXPECT_NE(cleaned.run.status, UTIL_EXIT_NO_ERROR);
        }
        else
        {
            const bool tenByteForm = row.printed.physical == "\tPhysical Sector Size (B): 512\n";
            const uint64_t first = tenByteForm ? NAMED : 999;
            const uint32_t blocks = tenByteForm ? 1 : 8;
            ASSERT_EQ(cleaned.writes.size(), 1u) << out;
            EXPECT_EQ(cleaned.writes[0].lba, first);
            EXPECT_EQ(cleaned.writes[0].blocks, blocks);
            EXPECT_TRUE(contains(out, "Korvane Clean completed successfully.")) << out;
            EXPECT_EQ(cleaned.run.status, UTIL_EXIT_NO_ERROR);
        }

        const tOutcome listed = run_On(row.state, {NAMED}, {"--plba"});
        EXPECT_EQ(listed.run.status, UTIL_EXIT_NO_ERROR) << listed.run.out;
        EXPECT_TRUE(contains(listed.run.out, "Defect list file created successfully.")) << listed.run.out;
        EXPECT_EQ(sim::pending_List_File_Lbas(listed.listFile), std::vector<uint64_t>{NAMED});
        EXPECT_TRUE(listed.writes.empty());
    }
}
