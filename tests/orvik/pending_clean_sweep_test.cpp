// --plba and --korvaneClean swept over ATA and SAS drives whose pending lists
// hold what a drive should never hand out or what lies at the drive's edge:
// counts past their entries, unused (all-zero) slots, LBAs at and one past
// the last LBA, physical sectors of implausible sizes, a capacity that could
// not be read, and a grown defect past the last LBA. Whatever a row holds,
// the drive's write record holds only sectors that a list or a medium error
// named, inside the drive, one whole physical sector of at most 64 logical
// blocks at a time; and every "successfully" the run prints is true.
#include "orvik_exit_codes.h"
#include "orvik_main.h"
#include "orvik_settings.h"

#include "defect_repair.h"
#include "korvane_clean.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_defect_logs.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Writes = std::vector<std::pair<uint64_t, uint32_t>>;
using Pending = std::vector<std::pair<uint32_t, uint64_t>>;   // power-on hours, LBA

constexpr uint64_t TOP = 7814037167;          // the last LBA of the 512/4096 drives
constexpr uint64_t NATIVE_TOP = 976754645;    // the last LBA of the 4096/4096 drive
constexpr const char* CLEANED = "Korvane Clean completed successfully.";
constexpr const char* LISTED = "Defect list file created successfully.";
constexpr const char* UNNAMED = "Warning: the drive counts ";

struct sweepDrive
{
    bool sas = false;
    uint32_t logical = 512;
    uint8_t exponent = 3;        // 2^exponent logical blocks per physical sector
    uint16_t lowestAligned = 0;  // the first LBA that starts a physical sector
    uint64_t maxLba = TOP;
    Pending pending;             // the entries the list holds
    uint32_t claimed = 0;        // the list's own count (ATA bytes 0-3, SAS parameter 0000h)
    uint32_t zeroSlots = 0;      // all-zero entries after the entries
    std::set<uint64_t> unreadable;
    bool refuseLongCapacity = false;   // READ CAPACITY (16) refused beside the 10-byte form's FFFFFFFFh
    std::vector<uint32_t> grown;       // the grown list: the maker's log A8h (ATA), READ DEFECT DATA (SAS)
};

// The maker's NAS SATA drive: attribute 197 counts the entries, the pending
// defects log holds them (and the unused slots after them) under its count.
sim::SimDriveSpec ata_Spec(const sweepDrive& d)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.logicalBlockSize = d.logical;
    spec.physicalBlockSize = d.logical << d.exponent;
    spec.lowestAlignedLba = d.lowestAligned;
    spec.maxLba = d.maxLba;
    spec.identify.clear();   // built again for this geometry
    sim::complete_Images(spec);
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
                                             {.id = 197, .flags = 0x12, .current = 100, .worst = 100,
                                              .raw = d.pending.size() + d.zeroSlots}});
    spec.smartThresholds = sim::smart_Threshold_Sector({});
    spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log(d.pending);
    sim::put_Le_Bytes(spec.ataLogs[0x0C], 0, d.claimed, 4);
    if (!d.grown.empty())
    {
        std::vector<std::pair<uint16_t, uint32_t>> grown;
        for (const uint32_t lba : d.grown)
        {
            grown.emplace_back(9, lba);
        }
        spec.ataLogs[0xA8] = sim::maker_Defect_Log(grown);
    }
    return spec;
}

// The maker's NAS SAS drive: the pending defects page with its count
// parameter and a defect parameter per entry, then the all-zero ones.
sim::SimDriveSpec sas_Spec(const sweepDrive& d)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.logicalBlockSize = d.logical;
    spec.physicalBlockSize = d.logical << d.exponent;
    spec.lowestAlignedLba = d.lowestAligned;
    spec.maxLba = d.maxLba;
    sim::Bytes page = {0x55, 0x01, 0, 0, 0, 0, 0x03, 4, 0, 0, 0, 0};
    sim::put_Be_Bytes(page, 8, d.claimed, 4);
    uint16_t code = 1;
    const auto add = [&](uint32_t hours, uint64_t lba) {
        sim::Bytes parameter = {0, 0, 0x03, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        sim::put_Be_Bytes(parameter, 0, code++, 2);
        sim::put_Be_Bytes(parameter, 4, hours, 4);
        sim::put_Be_Bytes(parameter, 8, lba, 8);
        page.insert(page.end(), parameter.begin(), parameter.end());
    };
    for (const auto& [hours, lba] : d.pending)
    {
        add(hours, lba);
    }
    for (uint32_t slot = 0; slot < d.zeroSlots; ++slot)
    {
        add(0, 0);
    }
    sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
    spec.scsiLogPages[0x1501] = page;
    return spec;
}

sim::SimDriveSpec spec_Of(const sweepDrive& d)
{
    return d.sas ? sas_Spec(d) : ata_Spec(d);
}

// A drive added to a host, as each run finds it.
sim::SimDrive& add(sim::SimHost& host, const sweepDrive& d)
{
    sim::SimDrive& drive = host.add_Drive(spec_Of(d));
    if (d.sas)
    {
        drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
    }
    if (d.refuseLongCapacity)
    {
        drive.add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x9E));
    }
    drive.unreadableLbas = d.unreadable;
    if (d.sas)
    {
        drive.grownDefectLbas.assign(d.grown.begin(), d.grown.end());
    }
    drive.nextSelfTestScripts = {{0x00}};   // the closing self-test passes
    return drive;
}

struct sweepRow
{
    std::string name;
    sweepDrive drive;
    eUtilityExitCode cleanStatus;
    Writes cleanWrites;
    std::string cleanLine;           // a line the clean prints, empty: none looked for
    std::vector<uint64_t> listed;    // the LBAs of the pending list file, in order
};

std::string past_The_End(uint64_t lba, uint64_t top)
{
    return "Pending LBA " + std::to_string(lba) + " lies past the drive's last LBA " + std::to_string(top) +
           ": not rewritten.\n";
}

const std::string TOO_LARGE_128 =
    "The drive reports 128 logical sectors per physical sector, more than 64: no sector is rewritten.\n";
const std::string TOO_LARGE_32768 =
    "The drive reports 32768 logical sectors per physical sector, more than 64: no sector is rewritten.\n";
const std::string UNNAMED_ONE = "Warning: the drive counts 1 pending sector that no pending list names.\n";

std::vector<sweepRow> sweep_Rows()
{
    std::vector<sweepRow> rows = {
        // Counts past their entries are bounds: the entries answer.
        {"ATA count 1000 over two entries",
         {.pending = {{9, 2003}, {9, 3003}}, .claimed = 1000, .unreadable = {2003, 3003}},
         UTIL_EXIT_NO_ERROR, {{2000, 8}, {3000, 8}}, "", {2003, 3003}},
        {"ATA count FFFFFFFFh over two entries",
         {.pending = {{9, 2003}, {9, 3003}}, .claimed = 0xFFFFFFFF, .unreadable = {2003, 3003}},
         UTIL_EXIT_NO_ERROR, {{2000, 8}, {3000, 8}}, "", {2003, 3003}},
        {"SAS count 1000 over two defects",
         {.sas = true, .pending = {{9, 2003}, {9, 3003}}, .claimed = 1000, .unreadable = {2003, 3003}},
         UTIL_EXIT_NO_ERROR, {{2000, 8}, {3000, 8}}, "", {2003, 3003}},
        // An unused slot is no LBA 0: the partition table stays.
        {"ATA only slot all zero", {.claimed = 1, .zeroSlots = 1, .unreadable = {0}}, UTIL_EXIT_NO_ERROR, {},
         UNNAMED_ONE, {}},
        // (LBA 0 out of the read-around's reach of 200003.)
        {"ATA unused slots after an entry", {.pending = {{9, 200003}}, .claimed = 3, .zeroSlots = 2,
                                             .unreadable = {0, 200003}},
         UTIL_EXIT_NO_ERROR, {{200000, 8}},
         "Warning: the drive counts 2 pending sectors that no pending list names.\n", {200003}},
        {"SAS only defect all zero", {.sas = true, .claimed = 1, .zeroSlots = 1, .unreadable = {0}},
         UTIL_EXIT_NO_ERROR, {}, "", {}},
        // The drive's edge: the last LBA is rewritten with its physical
        // sector; one past it is no LBA of the drive, not rewritten, and a
        // clean that leaves a listed LBA fails.
        {"ATA at the last LBA", {.pending = {{9, TOP}}, .claimed = 1, .unreadable = {TOP}}, UTIL_EXIT_NO_ERROR,
         {{TOP - 7, 8}}, "", {TOP}},
        {"ATA at the last LBA of a 4096-byte drive",
         {.logical = 4096, .exponent = 0, .maxLba = NATIVE_TOP, .pending = {{9, NATIVE_TOP}}, .claimed = 1,
          .unreadable = {NATIVE_TOP}},
         UTIL_EXIT_NO_ERROR, {{NATIVE_TOP, 1}}, "", {NATIVE_TOP}},
        {"ATA one past the last LBA", {.pending = {{9, TOP + 1}}, .claimed = 1}, UTIL_EXIT_OPERATION_FAILURE, {},
         past_The_End(TOP + 1, TOP), {TOP + 1}},
        {"ATA one past the last LBA of a 4096-byte drive",
         {.logical = 4096, .exponent = 0, .maxLba = NATIVE_TOP, .pending = {{9, NATIVE_TOP + 1}}, .claimed = 1},
         UTIL_EXIT_OPERATION_FAILURE, {}, past_The_End(NATIVE_TOP + 1, NATIVE_TOP), {NATIVE_TOP + 1}},
        {"SAS at the last LBA", {.sas = true, .pending = {{9, TOP}}, .claimed = 1, .unreadable = {TOP}},
         UTIL_EXIT_NO_ERROR, {{TOP - 7, 8}}, "", {TOP}},
        {"SAS at the last LBA of a 4096-byte drive",
         {.sas = true, .logical = 4096, .exponent = 0, .maxLba = NATIVE_TOP, .pending = {{9, NATIVE_TOP}},
          .claimed = 1, .unreadable = {NATIVE_TOP}},
         UTIL_EXIT_NO_ERROR, {{NATIVE_TOP, 1}}, "", {NATIVE_TOP}},
        {"SAS one past the last LBA", {.sas = true, .pending = {{9, TOP + 1}}, .claimed = 1},
         UTIL_EXIT_OPERATION_FAILURE, {}, past_The_End(TOP + 1, TOP), {TOP + 1}},
        // Physical sectors: 64 logical blocks are written as one, 128 and
        // 32768 are refused before anything is written.
        {"ATA 64 blocks per physical sector", {.exponent = 6, .pending = {{9, 1000}}, .claimed = 1,
                                               .unreadable = {1000}},
         UTIL_EXIT_NO_ERROR, {{960, 64}}, "", {1000}},
        {"ATA 128 blocks per physical sector", {.exponent = 7, .pending = {{9, 1000}}, .claimed = 1,
                                                .unreadable = {1000}},
         UTIL_EXIT_OPERATION_FAILURE, {}, TOO_LARGE_128, {1000}},
        {"ATA 32768 blocks per physical sector", {.exponent = 15, .pending = {{9, 1000}}, .claimed = 1,
                                                  .unreadable = {1000}},
         UTIL_EXIT_OPERATION_FAILURE, {}, TOO_LARGE_32768, {1000}},
        // A drive past the 10-byte form's reach whose 16-byte form is refused
        // has no known last LBA: its pending LBA is neither "off the drive"
        // nor rewritten, and the clean does not end in success.
        {"SAS capacity unknown past FFFFFFFFh",
         {.sas = true, .pending = {{9, 5000000000}}, .claimed = 1, .unreadable = {5000000000},
          .refuseLongCapacity = true},
         UTIL_EXIT_OPERATION_FAILURE, {}, "The drive's capacity could not be read: no sector is rewritten.\n",
         {5000000000}},
        // A grown defect past the last LBA (a sector reassigned in a
        // protected area) is no sector left: the ATA drive's grown list
        // names it, the SAS drive's gives the clean no LBA; both are cleaned.
        {"ATA grown defect past the last LBA",
         {.maxLba = 999999, .pending = {{9, 2003}}, .claimed = 1, .unreadable = {2003}, .grown = {5000000}},
         UTIL_EXIT_NO_ERROR, {{2000, 8}},
         "Grown defect LBA 5000000 lies past the drive's last LBA 999999: not read around.\n", {2003}},
        {"SAS grown defect past the last LBA",
         {.sas = true, .maxLba = 999999, .pending = {{9, 2003}}, .claimed = 1, .unreadable = {2003},
          .grown = {5000000}},
         UTIL_EXIT_NO_ERROR, {{2000, 8}}, "", {2003}},
        {"SAS 128 blocks per physical sector", {.sas = true, .exponent = 7, .pending = {{9, 1000}}, .claimed = 1,
                                                .unreadable = {1000}},
         UTIL_EXIT_OPERATION_FAILURE, {}, TOO_LARGE_128, {1000}},
    };
    // LBA 0 one block into its physical sector (IDENTIFY word 209 4001h,
    // lowest aligned LBA 7): the first physical sector holds LBAs 0-6, the
    // others start at 7, 15, ..., 7814037159, and the last one holds the last
    // LBA alone. With LBA 0 three blocks in (lowest aligned LBA 5) the last
    // one holds 7814037165-7814037167. Each is rewritten as the drive has it,
    // no LBA of its neighbour with it.
    for (const bool sas : {false, true})
    {
        const std::string face = sas ? "SAS" : "ATA";
        const auto offset_Drive = [sas](uint16_t lowestAligned, std::vector<uint64_t> lbas) {
            sweepDrive d{.sas = sas, .lowestAligned = lowestAligned};
            for (const uint64_t lba : lbas)
            {
                d.pending.emplace_back(9, lba);
                d.unreadable.insert(lba);
            }
            d.claimed = static_cast<uint32_t>(lbas.size());
            return d;
        };
        const std::vector<sweepRow> offsetRows = {
            {"offset 1, LBA 3 in the partial first sector", offset_Drive(7, {3}), UTIL_EXIT_NO_ERROR, {{0, 7}}, "",
             {3}},
            {"offset 1, LBA 0", offset_Drive(7, {0}), UTIL_EXIT_NO_ERROR, {{0, 7}}, "", {0}},
            {"offset 1, LBAs 6 and 7 on both sides of the first boundary", offset_Drive(7, {6, 7}),
             UTIL_EXIT_NO_ERROR, {{0, 7}, {7, 8}}, "", {6, 7}},
            {"offset 1, LBA 2003 in the middle", offset_Drive(7, {2003}), UTIL_EXIT_NO_ERROR, {{1999, 8}}, "",
             {2003}},
            {"offset 1, the last LBA alone in its sector", offset_Drive(7, {TOP}), UTIL_EXIT_NO_ERROR, {{TOP, 1}},
             "", {TOP}},
            {"offset 1, the LBA before the last one", offset_Drive(7, {TOP - 1}), UTIL_EXIT_NO_ERROR,
             {{TOP - 8, 8}}, "", {TOP - 1}},
            {"offset 1, one past the last LBA", offset_Drive(7, {TOP + 1}), UTIL_EXIT_OPERATION_FAILURE, {},
             past_The_End(TOP + 1, TOP), {TOP + 1}},
            {"offset 3, the last LBA in a sector of three", offset_Drive(5, {TOP}), UTIL_EXIT_NO_ERROR,
             {{TOP - 2, 3}}, "", {TOP}},
        };
        for (sweepRow row : offsetRows)
        {
            row.drive.unreadable.erase(TOP + 1);   // no LBA of the drive
            row.name = face + " " + row.name;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

struct runResult
{
    eUtilityExitCode status{-1};
    std::string out;
    Writes writes;
    std::set<uint64_t> unreadable;
    std::string listFile;   // the pending list file, empty: none
    bool repairLog = false;
};

runResult run_Orvik(const sweepDrive& d, const std::vector<std::string>& given)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDrive& drive = add(host, d);
    std::vector<std::string> arguments = {"orvik", "-d", "/dev/sg0"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    arguments.insert(arguments.end(), {"--outputPath", folder, "-v", "1"});
    std::vector<char*> argv;
    for (std::string& text : arguments)
    {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    runResult result;
    testing::internal::CaptureStdout();
    result.status = eUtilityExitCode{orvik_Main(static_cast<int>(arguments.size()), argv.data())};
    result.out = testing::internal::GetCapturedStdout();
    for (const auto& write : drive.writes)
    {
        result.writes.emplace_back(write.lba, write.blocks);
    }
    result.unreadable = drive.unreadableLbas;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.find("_DEFECT_LIST_") != std::string::npos)
        {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            result.listFile = bytes.str();
        }
        result.repairLog = result.repairLog || name.find("_KORVANE_REPAIR_LOG_") != std::string::npos;
    }
    return result;
}

// What holds whatever the row: each write one whole physical sector of at
// most 64 blocks inside the drive, holding an LBA the list or a medium error
// named; a clean that says it succeeded left no listed sector unreadable.
void check_Writes(const sweepDrive& d, const runResult& run)
{
    const uint64_t blocks = uint64_t{1} << d.exponent;
    std::set<uint64_t> named = d.unreadable;
    for (const auto& [hours, lba] : d.pending)
    {
        named.insert(lba);
    }
    // Physical sectors start at LBA 0 and at every LBA the ratio apart from
    // the lowest aligned one; the last ends at the last LBA.
    const uint64_t lowest = d.lowestAligned % blocks;
    const auto starts_Sector = [&](uint64_t lba) { return lba == 0 || (lba >= lowest && (lba - lowest) % blocks == 0); };
    for (const auto& [lba, count] : run.writes)
    {
        SCOPED_TRACE("write of " + std::to_string(count) + " blocks at " + std::to_string(lba));
        EXPECT_LE(count, 64u);
        EXPECT_TRUE(starts_Sector(lba));
        const uint64_t next = lba < lowest ? lowest : lba + blocks;
        EXPECT_EQ(count, std::min(next, d.maxLba + 1) - lba);
        EXPECT_LE(lba + count - 1, d.maxLba);
        const auto holds = named.lower_bound(lba);
        EXPECT_TRUE(holds != named.end() && *holds < lba + count);
    }
    if (run.out.find(CLEANED) != std::string::npos)
    {
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR);
        for (const auto& [hours, lba] : d.pending)
        {
            EXPECT_TRUE(lba > d.maxLba || !run.unreadable.contains(lba)) << lba;
        }
    }
}
} // namespace

TEST(PendingCleanSweep, EveryRowThroughOrvik)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    for (const sweepRow& row : sweep_Rows())
    {
        SCOPED_TRACE(row.name);
        const runResult cleaned = run_Orvik(row.drive, {"--korvaneClean", "--confirm", confirm});
        EXPECT_EQ(cleaned.status, row.cleanStatus) << cleaned.out;
        EXPECT_EQ(cleaned.writes, row.cleanWrites);
        EXPECT_EQ(cleaned.out.find(CLEANED) != std::string::npos, row.cleanStatus == UTIL_EXIT_NO_ERROR)
            << cleaned.out;
        // A clean refused before its first write keeps no repair log.
        EXPECT_EQ(cleaned.repairLog, row.cleanStatus == UTIL_EXIT_NO_ERROR);
        if (!row.cleanLine.empty())
        {
            EXPECT_NE(cleaned.out.find(row.cleanLine), std::string::npos) << cleaned.out;
        }
        // Only an ATA drive's own count of sectors the list leaves out is a warning.
        EXPECT_EQ(cleaned.out.find(UNNAMED) != std::string::npos, row.cleanLine.starts_with(UNNAMED)) << cleaned.out;
        check_Writes(row.drive, cleaned);

        const runResult listed = run_Orvik(row.drive, {"--plba"});
        EXPECT_EQ(listed.status, UTIL_EXIT_NO_ERROR) << listed.out;
        EXPECT_NE(listed.out.find(LISTED), std::string::npos) << listed.out;
        EXPECT_EQ(sim::pending_List_File_Lbas(listed.listFile), row.listed);
        EXPECT_TRUE(listed.writes.empty());
    }
}

// A capacity that could not be read (the device record says so) leaves no
// LBA known to lie on the drive: the clean refuses before anything is
// written or tested, and its error list stays empty, while the pending list
// itself can still be read.
TEST(PendingCleanSweep, UnknownCapacity)
{
    for (const bool sas : {false, true})
    {
        SCOPED_TRACE(sas ? "SAS" : "ATA");
        const sweepDrive d{.sas = sas, .pending = {{9, 2003}}, .claimed = 1, .unreadable = {2003}};
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = add(host, d);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        device->drive_info.deviceMaxLBAUnknown = true;
        device->verbosityLevel = 1;
        std::vector<errorLBA> list(16, errorLBA{UINT64_MAX, NOT_REPAIRED});
        uint64_t used = 0;
        dstAndCleanErrorList handle{list.data(), &used, list.size()};
        bool repaired = false;
        testing::internal::CaptureStdout();
        const opStatus cleaned = korvane_Clean(device.get(), 16, true, &repaired, &handle);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(cleaned, STATUS_FAILURE);
        EXPECT_EQ(out, "The drive's capacity could not be read: no sector is rewritten.\n");
        EXPECT_FALSE(repaired);
        EXPECT_EQ(used, 0u);
        EXPECT_TRUE(drive.writes.empty());
        EXPECT_TRUE(drive.selfTestCommands.empty());
        EXPECT_TRUE(drive.reassignLists.empty());

        std::vector<pendingDefect> pending(4);
        uint32_t count = 0;
        EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), pending.data(), &count), STATUS_SUCCESS);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(pending[0].lba, 2003u);
    }
}
