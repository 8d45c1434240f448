// The capacity and sector geometry of ATA drives from each of their sources,
// through -i, --korvaneClean and --plba: the IDENTIFY capacity words (zero,
// the 28-bit ceiling beside 48-bit words that give no count, words 60-61
// zero beside a 48-bit count), the logical sector words (a long sector
// announced without its length), words 106 and 209 valid and not, and USB
// bridges with and without block-size translation whose READ CAPACITY
// answers zero, wraps at 32 bits or shows fewer blocks than the drive, and a
// grown-list entry past the last LBA.
// Whatever a row holds, every size -i prints is one the drive sent or "Not
// Reported"; every write lies inside a physical sector of the drive that its
// pending list or a medium error named, in the drive's own sectors; a pending LBA the drive
// named is never skipped because of a bridge's figure; and no clean says
// "completed successfully" beside a capacity that is unknown.
#include "orvik_in_process.h"
#include "orvik_settings.h"

#include "scratch_dir.h"
#include "sim_defect_logs.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Writes = std::vector<std::pair<uint64_t, uint32_t>>;
using Words = std::vector<std::pair<size_t, uint16_t>>;

constexpr uint64_t TOP = 7814037167;          // the last LBA of a 4 TB drive of 512-byte sectors
constexpr uint64_t NATIVE_TOP = 976754645;    // the same drive in 4096-byte sectors
constexpr uint64_t WRAPPED = 3519069871;      // TOP + 1 past 2^32, less one: the count wrapped at 32 bits
constexpr uint64_t ONE_TB = 1953525167;       // a 1 TB drive: within the reach of READ CAPACITY (10)
constexpr const char* CLEANED = "Korvane Clean completed successfully.";
constexpr const char* LISTED = "Defect list file created successfully.";
constexpr const char* NO_CAPACITY = "The drive's capacity could not be read: no sector is rewritten.\n";
constexpr const char* NO_ALIGNMENT = "The drive's sector alignment could not be read: no sector is rewritten.\n";

// The words 60-61 and 100-103 of a capacity.
Words capacity_Words(uint32_t count28, uint64_t count48)
{
    Words words = {{60, static_cast<uint16_t>(count28)}, {61, static_cast<uint16_t>(count28 >> 16)}};
    for (size_t word = 0; word < 4; ++word)
    {
        words.emplace_back(100 + word, static_cast<uint16_t>(count48 >> (16 * word)));
    }
    return words;
}

struct source
{
    bool usb = false;
    bool scsiHostAdapter = false;   // not USB: the SAT layer of a SAS host adapter, not a SATA port
    uint32_t logical = 512;
    uint32_t physical = 4096;
    uint64_t maxLba = TOP;
    Words identifyWords;   // IDENTIFY words set over the drive's own
    std::optional<sim::SimDriveSpec::BridgeCapacity> bridge;
    std::vector<uint64_t> pending;
    std::vector<sim::FaultRule> faults;   // the bridge's (or the SAT layer's) refusals
    uint8_t inquiryVersion = 0;           // the bridge's INQUIRY version byte; 0: as built (SPC-3)
    std::vector<uint64_t> unreadable;     // empty: the pending LBAs
    std::optional<uint32_t> grown;        // an LBA the grown list (log A8h) names
    std::optional<uint64_t> suspect;      // an LBA the self-test log names as the first that failed
};

// The maker's NAS SATA drive (on a SATA port, or in a USB enclosure whose
// bridge speaks SAT): its pending defects log and attribute 197 name the
// pending LBAs, which read as unreadable until written.
sim::SimDriveSpec spec_Of(const source& s)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    if (s.usb)
    {
        spec.kind = sim::DriveKind::UsbSat;
        spec.vendor = "Generic";
        spec.adapter = sim::AdapterSpec{0xABCD, 0x1234, 0x0100, "usb", ""};
        spec.inquiry.clear();
        spec.vpdPages.clear();
    }
    spec.onScsiHostAdapter = s.scsiHostAdapter;
    spec.logicalBlockSize = s.logical;
    spec.physicalBlockSize = s.physical;
    spec.maxLba = s.maxLba;
    spec.identify.clear();
    sim::complete_Images(spec);
    if (s.inquiryVersion != 0)
    {
        spec.inquiry[2] = s.inquiryVersion;
    }
    for (const auto& [word, value] : s.identifyWords)
    {
        sim::set_Identify_Word(spec.identify, word, value);
    }
    sim::seal_Identify(spec.identify);
    spec.ataLogs.erase(0x30);   // its copy of IDENTIFY is the drive as first described
    spec.bridgeCapacity = s.bridge;
    std::vector<std::pair<uint32_t, uint64_t>> entries;
    for (const uint64_t lba : s.pending)
    {
        entries.emplace_back(9, lba);
    }
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
                                             {.id = 197, .flags = 0x12, .current = 100, .worst = 100,
                                              .raw = s.pending.size()}});
    spec.smartThresholds = sim::smart_Threshold_Sector({});
    spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log(entries);
    if (s.grown.has_value())
    {
        spec.ataLogs[0xA8] = sim::maker_Defect_Log({{9, *s.grown}});
    }
    if (s.suspect.has_value())
    {
        spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, *s.suspect);
    }
    return spec;
}

struct runResult
{
    eUtilityExitCode status{-1};
    std::string out;
    Writes writes;
    std::set<uint64_t> unreadable;
    std::string listFile;
};

runResult run_On(const source& s, const std::vector<std::string>& given)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDrive& drive = host.add_Drive(spec_Of(s));
    const std::vector<uint64_t>& unreadable = s.unreadable.empty() ? s.pending : s.unreadable;
    drive.unreadableLbas = {unreadable.begin(), unreadable.end()};
    for (const sim::FaultRule& fault : s.faults)
    {
        drive.add_Fault(fault);
    }
    drive.nextSelfTestScripts = {{0x00}};   // the closing self-test passes
    std::vector<std::string> arguments = {"-d", "/dev/sg0"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    arguments.insert(arguments.end(), {"--outputPath", folder, "-v", "1"});
    const tRun run = run_Orvik(arguments);
    runResult result;
    result.status = run.status;
    result.out = run.out;
    for (const auto& write : drive.writes)
    {
        result.writes.emplace_back(write.lba, write.blocks);
    }
    result.unreadable = drive.unreadableLbas;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().filename().string().find("_DEFECT_LIST_") != std::string::npos)
        {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            result.listFile = bytes.str();
        }
    }
    return result;
}

// The lines of -i that tell the capacity and the sectors.
struct reported
{
    std::string capacity;   // the "Drive Capacity" line
    std::string maxLba;
    std::string logical;
    std::string physical;
    std::string alignment;
};

std::string line_With(const std::string& out, const std::string& start)
{
    const size_t at = out.find(start);
    if (at == std::string::npos)
    {
        return "(no line)";
    }
    return out.substr(at, out.find('\n', at) - at);
}

reported reported_In(const std::string& out)
{
    return {line_With(out, "\tDrive Capacity"), line_With(out, "\tMaxLBA: "),
            line_With(out, "\tLogical Sector Size (B): "), line_With(out, "\tPhysical Sector Size (B): "),
            line_With(out, "\tSector Alignment: ")};
}

const reported NOTHING_REPORTED = {"\tDrive Capacity: Not Reported", "\tMaxLBA: Not Reported",
                                   "\tLogical Sector Size (B): Not Reported",
                                   "\tPhysical Sector Size (B): Not Reported", "\tSector Alignment: Not Reported"};
const reported FOUR_TB_512E = {"\tDrive Capacity (TB/TiB): 4.00/3.64", "\tMaxLBA: 7814037167",
                               "\tLogical Sector Size (B): 512", "\tPhysical Sector Size (B): 4096",
                               "\tSector Alignment: 0"};

reported with_Capacity_Unknown(reported r)
{
    r.capacity = NOTHING_REPORTED.capacity;
    r.maxLba = NOTHING_REPORTED.maxLba;
    return r;
}

reported with_Alignment_Unknown(reported r)
{
    r.alignment = NOTHING_REPORTED.alignment;
    return r;
}

// 512 x 1953525167 bytes: 1.00 TB, 931.51 GiB.
const reported ONE_TB_512E = {"\tDrive Capacity (TB/GiB): 1.00/931.51", "\tMaxLBA: 1953525167",
                              "\tLogical Sector Size (B): 512", "\tPhysical Sector Size (B): 4096",
                              "\tSector Alignment: 0"};

const reported ONE_PER_PHYSICAL = {FOUR_TB_512E.capacity, FOUR_TB_512E.maxLba, FOUR_TB_512E.logical,
                                   "\tPhysical Sector Size (B): 512", "\tSector Alignment: 0"};

struct row
{
    const char* name;
    source drive;
    reported info;
    eUtilityExitCode cleanStatus;
    std::optional<Writes> cleanWrites;   // unset: only the rules every row keeps
    std::string cleanLine;               // a line the clean prints, empty: none looked for
};

constexpr uint64_t PROTECTED_TOP = 999999;   // a last LBA below the drive's whole medium
const reported PROTECTED_AREA_512E = {"\tDrive Capacity (MB/MiB): 512.00/488.28", "\tMaxLBA: 999999",
                                      "\tLogical Sector Size (B): 512", "\tPhysical Sector Size (B): 4096",
                                      "\tSector Alignment: 0"};
const std::string GROWN_PAST_LINE =
    "Grown defect LBA 5000000 lies past the drive's last LBA 999999: not read around.\n";

const std::string WRAP_LINE = "The bridge reports a last LBA of 3519069871 in 512-byte blocks; the drive behind it "
                              "reports 7814037167 in 512-byte sectors: the drive's own capacity bounds its LBAs.\n";

std::vector<row> rows()
{
    const std::vector<uint64_t> pending = {2003};
    Words longSectorNoLength = {{106, 0x5000}, {117, 0}, {118, 0}};
    Words ceilingZero = capacity_Words(0x0FFFFFFF, 0);
    Words ceilingOnes = capacity_Words(0x0FFFFFFF, UINT64_MAX);
    Words fourKn = {{106, 0x5000}, {117, 0x0800}, {118, 0}};
    // READ CAPACITY (16) refused as an operation code the bridge does not know.
    const std::vector<sim::FaultRule> no16 = {sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x9E)};
    // The physical sector of pending LBA 2003 reads bad until all of it is written.
    const std::vector<uint64_t> sector2000 = {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007};
    const auto one_TB = [&](bool usb, std::vector<sim::FaultRule> faults, uint8_t version, Words words,
                            std::vector<uint64_t> unreadable) {
        return source{.usb = usb, .scsiHostAdapter = !usb, .maxLba = ONE_TB, .identifyWords = std::move(words),
                      .pending = pending, .faults = std::move(faults), .inquiryVersion = version,
                      .unreadable = std::move(unreadable)};
    };
    reported oneTbOnePerPhysical = ONE_TB_512E;
    oneTbOnePerPhysical.physical = ONE_PER_PHYSICAL.physical;
    return {
        // IDENTIFY capacity words on a SATA port: the device's own capacity.
        {"SATA port, the capacity words zero", {.identifyWords = capacity_Words(0, 0), .pending = pending},
         with_Capacity_Unknown(FOUR_TB_512E), UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_CAPACITY},
        {"SATA port, 28-bit ceiling beside 48-bit words zero", {.identifyWords = ceilingZero, .pending = pending},
         with_Capacity_Unknown(FOUR_TB_512E), UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_CAPACITY},
        {"SATA port, 28-bit ceiling beside 48-bit words all ones",
         {.identifyWords = ceilingOnes, .pending = pending}, with_Capacity_Unknown(FOUR_TB_512E),
         UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_CAPACITY},
        {"SATA port, words 60-61 zero beside the 48-bit count",
         {.identifyWords = capacity_Words(0, TOP + 1), .pending = pending}, FOUR_TB_512E, UTIL_EXIT_NO_ERROR,
         Writes{{2000, 8}}, ""},
        // The sector words.
        {"SATA port, words 106 and 209 valid", {.pending = pending}, FOUR_TB_512E, UTIL_EXIT_NO_ERROR,
         Writes{{2000, 8}}, ""},
        // Word 106 gives the physical sector, word 209 its alignment, each
        // alone: 6003h beside a word 209 that is not valid is 4096 bytes
        // placed nowhere, and eight logical sectors with no known start are
        // not rewritten.
        {"SATA port, word 209 not valid", {.identifyWords = {{209, 0x0000}}, .pending = pending},
         with_Alignment_Unknown(FOUR_TB_512E), UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_ALIGNMENT},
        // A drive from before word 106: its standard knows one logical
        // sector per physical sector, at LBA 0.
        {"SATA port, word 106 not valid", {.identifyWords = {{106, 0x0000}}, .pending = pending}, ONE_PER_PHYSICAL,
         UTIL_EXIT_NO_ERROR, Writes{{2003, 1}}, ""},
        {"SATA port, 4Kn drive announcing a long sector without its length",
         {.logical = 4096, .physical = 4096, .maxLba = NATIVE_TOP, .identifyWords = longSectorNoLength,
          .pending = pending},
         NOTHING_REPORTED, UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_CAPACITY},
        {"SATA port, 4Kn drive with its length",
         {.logical = 4096, .physical = 4096, .maxLba = NATIVE_TOP, .identifyWords = fourKn, .pending = pending},
         {"\tDrive Capacity (TB/TiB): 4.00/3.64", "\tMaxLBA: 976754645", "\tLogical Sector Size (B): 4096",
          "\tPhysical Sector Size (B): 4096", "\tSector Alignment: 0"},
         UTIL_EXIT_NO_ERROR, Writes{{2003, 1}}, ""},
        // USB bridges: the drive's own IDENTIFY is the bridged drive's.
        {"USB, no translation, the bridge and the drive agree", {.usb = true, .pending = pending}, FOUR_TB_512E,
         UTIL_EXIT_NO_ERROR, Writes{{2000, 8}}, ""},
        {"USB, the bridge answers a last LBA and a block length of 0",
         {.usb = true, .bridge = sim::SimDriveSpec::BridgeCapacity{0, 0, 0}, .pending = pending}, NOTHING_REPORTED,
         UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_CAPACITY},
        {"USB, the bridge's count wrapped at 32 bits",
         {.usb = true, .bridge = sim::SimDriveSpec::BridgeCapacity{WRAPPED, 512, 4096},
          .pending = {2003, 3600000003}},
         FOUR_TB_512E, UTIL_EXIT_NO_ERROR, Writes{{2000, 8}, {3600000000, 8}}, WRAP_LINE},
        {"USB, the bridge shows fewer blocks than the drive",
         {.usb = true, .bridge = sim::SimDriveSpec::BridgeCapacity{999999999, 512, 4096},
          .pending = {2003, 2000000003}},
         FOUR_TB_512E, UTIL_EXIT_NO_ERROR, Writes{{2000, 8}, {2000000000, 8}},
         "The bridge reports a last LBA of 999999999 in 512-byte blocks; the drive behind it reports 7814037167 in "
         "512-byte sectors: the drive's own capacity bounds its LBAs.\n"},
        {"USB, the drive's IDENTIFY gives no capacity", {.usb = true, .identifyWords = ceilingZero, .pending = pending},
         FOUR_TB_512E, UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_CAPACITY},
        // A bridge, or the SAT layer of a SAS host adapter, that gives only
        // READ CAPACITY (10): it refuses the 16-byte form (an operation code
        // it does not know) or names SCSI-2, so the 16-byte form is never asked.
        // The 10-byte form has no physical sector; the drive's own IDENTIFY
        // gives its 4096 bytes at LBA 0, and the clean rewrites the whole
        // physical sector of pending LBA 2003.
        {"USB, 1 TB 512e, READ CAPACITY (16) refused", one_TB(true, no16, 0, {}, sector2000), ONE_TB_512E,
         UTIL_EXIT_NO_ERROR, Writes{{2000, 8}}, ""},
        {"USB, 1 TB 512e, SCSI-2", one_TB(true, {}, 0x02, {}, sector2000), ONE_TB_512E, UTIL_EXIT_NO_ERROR,
         Writes{{2000, 8}}, ""},
        {"SAT layer, 1 TB 512e, READ CAPACITY (16) refused", one_TB(false, no16, 0, {}, sector2000), ONE_TB_512E,
         UTIL_EXIT_NO_ERROR, Writes{{2000, 8}}, ""},
        {"SAT layer, 1 TB 512e, SCSI-2", one_TB(false, {}, 0x02, {}, sector2000), ONE_TB_512E, UTIL_EXIT_NO_ERROR,
         Writes{{2000, 8}}, ""},
        // Where the drive gives no alignment, the 10-byte form gives none either.
        {"USB, 1 TB 512e, READ CAPACITY (16) refused, word 209 not valid",
         one_TB(true, no16, 0, {{209, 0x0000}}, {}), with_Alignment_Unknown(ONE_TB_512E),
         UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_ALIGNMENT},
        {"USB, 1 TB from before word 106, SCSI-2", one_TB(true, {}, 0x02, {{106, 0x0000}}, {}), oneTbOnePerPhysical,
         UTIL_EXIT_NO_ERROR, Writes{{2003, 1}}, ""},
        // A 4 TB drive is past the 10-byte form's reach (FFFFFFFFh): behind
        // a bridge or a SAT layer that refuses the 16-byte form its blocks
        // have no known capacity, and nothing is rewritten. -i shows a SATA
        // drive on a SCSI handle by its own IDENTIFY. On a SATA port the
        // commands are the drive's own ATA commands: its IDENTIFY bounds them.
        {"SAT layer, 4 TB, READ CAPACITY (16) refused", {.scsiHostAdapter = true, .pending = pending, .faults = no16},
         FOUR_TB_512E, UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_CAPACITY},
        {"SATA port, 4 TB, READ CAPACITY (16) refused", {.pending = pending, .faults = no16}, FOUR_TB_512E,
         UTIL_EXIT_NO_ERROR, Writes{{2000, 8}}, ""},
        {"SAT layer, words 106 and 209 valid", {.scsiHostAdapter = true, .pending = pending}, FOUR_TB_512E,
         UTIL_EXIT_NO_ERROR, Writes{{2000, 8}}, ""},
        {"SAT layer, word 209 not valid", {.scsiHostAdapter = true, .identifyWords = {{209, 0x0000}}, .pending = pending},
         with_Alignment_Unknown(FOUR_TB_512E), UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_ALIGNMENT},
        {"SAT layer, word 106 not valid", {.scsiHostAdapter = true, .identifyWords = {{106, 0x0000}}, .pending = pending},
         ONE_PER_PHYSICAL, UTIL_EXIT_NO_ERROR, Writes{{2003, 1}}, ""},
        {"USB, 4 TB, READ CAPACITY (16) refused", {.usb = true, .pending = pending, .faults = no16},
         with_Capacity_Unknown(FOUR_TB_512E), UTIL_EXIT_OPERATION_FAILURE, Writes{}, NO_CAPACITY},
        // Bridges that translate block sizes: the drive's own sectors count.
        {"USB, a 4096-byte bridge over a 512e drive",
         {.usb = true, .bridge = sim::SimDriveSpec::BridgeCapacity{NATIVE_TOP, 4096, 4096}, .pending = pending},
         {"\tDrive Capacity (TB/TiB): 4.00/3.64", "\tMaxLBA: 976754645", "\tLogical Sector Size (B): 4096",
          "\tPhysical Sector Size (B): 4096", "\tSector Alignment: 0"},
         UTIL_EXIT_NO_ERROR, Writes{{2000, 8}}, ""},
        // A drive whose last LBA (999999) leaves a protected area above it,
        // where its grown list (log A8h) names a sector it reassigned: that
        // one is named and not read around, and the clean goes on. The
        // suspect 20003 of its self-test log is read around (19003-21003
        // and on to 25003), and LBA 24000 there, unreadable, is rewritten
        // with its physical sector. 512 x 999999 bytes: 512.00 MB, 488.28 MiB.
        {"SATA port, a grown-list entry past the last LBA",
         {.maxLba = PROTECTED_TOP, .unreadable = {24000}, .grown = 5000000, .suspect = 20003}, PROTECTED_AREA_512E,
         UTIL_EXIT_NO_ERROR, Writes{{24000, 8}}, GROWN_PAST_LINE},
        {"SAT layer, a grown-list entry past the last LBA",
         {.scsiHostAdapter = true, .maxLba = PROTECTED_TOP, .unreadable = {24000}, .grown = 5000000,
          .suspect = 20003},
         PROTECTED_AREA_512E, UTIL_EXIT_NO_ERROR, Writes{{24000, 8}}, GROWN_PAST_LINE},
        {"USB, a 512-byte bridge over a 4Kn drive",
         {.usb = true, .logical = 4096, .physical = 4096, .maxLba = NATIVE_TOP, .identifyWords = fourKn,
          .bridge = sim::SimDriveSpec::BridgeCapacity{TOP, 512, 512}, .pending = pending},
         {"\tDrive Capacity (TB/TiB): 4.00/3.64", "\tMaxLBA: 7814037167", "\tLogical Sector Size (B): 512",
          "\tPhysical Sector Size (B): 512", "\tSector Alignment: 0"},
         UTIL_EXIT_NO_ERROR, Writes{{2003, 1}}, ""},
    };
}

// Every write of a clean: inside the drive, a whole physical sector of the
// drive (or a part of one) that holds a pending LBA; a clean that says it
// succeeded left no pending LBA unreadable, and an unknown capacity never
// ends in success.
void check_Writes(const source& s, const runResult& run)
{
    const uint64_t perPhysical = s.physical / s.logical;
    for (const auto& [lba, count] : run.writes)
    {
        SCOPED_TRACE("write of " + std::to_string(count) + " blocks at " + std::to_string(lba));
        ASSERT_GT(count, 0u);
        EXPECT_LE(lba + count - 1, s.maxLba);
        const uint64_t sector = lba / perPhysical;
        EXPECT_EQ((lba + count - 1) / perPhysical, sector) << "more than one physical sector";
        // Named by the pending list, or by the medium error of a read.
        bool named = false;
        for (const std::vector<uint64_t>* lbas : {&s.pending, &s.unreadable})
        {
            for (const uint64_t namedLba : *lbas)
            {
                named = named || namedLba / perPhysical == sector;
            }
        }
        EXPECT_TRUE(named);
    }
    if (run.out.find(CLEANED) != std::string::npos)
    {
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR);
        EXPECT_EQ(run.out.find(NO_CAPACITY), std::string::npos);
        for (const std::vector<uint64_t>* lbas : {&s.pending, &s.unreadable})
        {
            for (const uint64_t lba : *lbas)
            {
                EXPECT_FALSE(run.unreadable.contains(lba)) << lba;
            }
        }
    }
    // Only a grown defect past the last LBA, a sector the drive reassigned,
    // is named so: nothing the drive names on it is ever taken for one past it.
    std::string rest = run.out;
    if (s.grown.has_value() && *s.grown > s.maxLba)
    {
        const std::string grownLine = "Grown defect LBA " + std::to_string(*s.grown) +
                                      " lies past the drive's last LBA " + std::to_string(s.maxLba) +
                                      ": not read around.\n";
        const size_t at = rest.find(grownLine);
        EXPECT_NE(at, std::string::npos) << run.out;
        if (at != std::string::npos)
        {
            rest.erase(at, grownLine.size());
        }
    }
    EXPECT_EQ(rest.find("past the drive's last LBA"), std::string::npos) << run.out;
}
} // namespace

TEST(CapacitySourcesAta, EveryRowThroughOrvik)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    for (const row& r : rows())
    {
        SCOPED_TRACE(r.name);
        const runResult info = run_On(r.drive, {"-i"});
        EXPECT_EQ(info.status, UTIL_EXIT_NO_ERROR) << info.out;
        const reported lines = reported_In(info.out);
        EXPECT_EQ(lines.capacity, r.info.capacity);
        EXPECT_EQ(lines.maxLba, r.info.maxLba);
        EXPECT_EQ(lines.logical, r.info.logical);
        EXPECT_EQ(lines.physical, r.info.physical);
        EXPECT_EQ(lines.alignment, r.info.alignment);
        EXPECT_TRUE(info.writes.empty());

        const runResult cleaned = run_On(r.drive, {"--korvaneClean", "--confirm", confirm});
        if (r.cleanStatus != eUtilityExitCode{-1})
        {
            EXPECT_EQ(cleaned.status, r.cleanStatus) << cleaned.out;
            EXPECT_EQ(cleaned.out.find(CLEANED) != std::string::npos, r.cleanStatus == UTIL_EXIT_NO_ERROR)
                << cleaned.out;
        }
        if (r.cleanWrites.has_value())
        {
            EXPECT_EQ(cleaned.writes, *r.cleanWrites) << cleaned.out;
        }
        if (!r.cleanLine.empty())
        {
            EXPECT_NE(cleaned.out.find(r.cleanLine), std::string::npos) << cleaned.out;
        }
        check_Writes(r.drive, cleaned);

        const runResult listed = run_On(r.drive, {"--plba"});
        EXPECT_EQ(listed.status, UTIL_EXIT_NO_ERROR) << listed.out;
        EXPECT_NE(listed.out.find(LISTED), std::string::npos) << listed.out;
        EXPECT_EQ(sim::pending_List_File_Lbas(listed.listFile), r.drive.pending);
        EXPECT_TRUE(listed.writes.empty());
    }
}
