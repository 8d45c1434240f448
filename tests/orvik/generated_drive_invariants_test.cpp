// The rules every run keeps on every drive, checked on drives drawn from
// seeds (sim_drive_generator.h): each operation orvik offers on the drive
// (-i, --plba, --korvaneClean, --checkPowerMode, --transitionPower, --qov)
// alone and beside each other option a NAS script combines with it.
//
//   writes      no write outside the physical sectors of LBAs that a list or
//               a medium error named, counted in the drive's own LBAs (what
//               the drive's record keeps, whatever units its face takes);
//   success     no exit 0 and no success line from a run that repairs while
//               an LBA a list named is still unreadable;
//   repairs     a clean on a drive that answers every command rewrites every
//               listed sector and ends in success;
//   metamorphic a page laid out otherwise (parameters reordered, a vendor
//               parameter added, the parameter pointer ignored, parameters
//               past their standard length), or another option in the run,
//               changes no printed value and no write;
//   numbers     every number printed is one the drive holds or its standard
//               implies, or "Not Reported": never a placeholder, a wrapped
//               conversion or a record's default; the sizes -i prints are the
//               description's.
//
// The fast suite runs a fixed set of seeds. By hand:
//   GENERATED_DRIVE_SEED=<first seed> GENERATED_DRIVE_COUNT=<drives>
//     build/normal/tests/orvik/orvik_tests --gtest_filter='GeneratedDrives.SeedsFromTheEnvironment'
// A failing seed prints the drive's description and the rule it broke.
#include "orvik_in_process.h"
#include "orvik_settings.h"

#include "scratch_dir.h"
#include "sim_defect_logs.h"
#include "sim_drive_generator.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Writes = std::vector<std::pair<uint64_t, uint64_t>>;   // first LBA, blocks (the drive's own)

constexpr uint64_t FAST_SEEDS_FROM = 1;
constexpr uint64_t FAST_SEEDS = 300;
constexpr uint64_t FAST_BATCHES = 6;
constexpr const char* CLEANED = "Korvane Clean completed successfully.";

uint64_t environment_Number(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] == '\0')
    {
        return fallback;
    }
    return std::strtoull(text, nullptr, 0);
}

// One run of orvik on a fresh host with the drive on it.
struct tRunRecord
{
    std::string options;
    int status = -1;
    std::string out;
    Writes writes;
    std::set<uint64_t> unreadable;   // after the run
    std::string listFile;
};

std::string read_File(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The host of one seed's runs, with an empty output folder for each run.
struct tSeedHost
{
    explicit tSeedHost(const sim::generatedDrive& d) : bench(make_Test_Scratch_Dir(), d), folder(bench.host.root() + "/out") {}

    sim::generatedBench bench;
    std::string folder;
};

tRunRecord run_On(tSeedHost& at, const sim::generatedDrive& d, const std::vector<std::string>& options)
{
    tRunRecord record;
    for (const std::string& option : options)
    {
        record.options += (record.options.empty() ? "" : " ") + option;
    }
    const std::string& folder = at.folder;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    sim::SimDrive& drive = at.bench.fresh_Drive(d);
    std::vector<std::string> arguments = {"-d", d.handle};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // GENERATED_DRIVE_VERBOSITY (by hand) shows the commands of a failing seed.
    const std::string verbosity = std::to_string(environment_Number("GENERATED_DRIVE_VERBOSITY", 1));
    arguments.insert(arguments.end(), {"--outputPath", folder, "-v", verbosity});
    const tRun run = run_Orvik(arguments);
    record.status = static_cast<int>(run.status);
    record.out = run.out;
    for (const auto& write : drive.writes)
    {
        record.writes.emplace_back(write.lba, write.blocks);
    }
    record.unreadable = drive.unreadableLbas;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().filename().string().find("_DEFECT_LIST_") != std::string::npos)
        {
            record.listFile = read_File(entry.path());
        }
    }
    return record;
}

bool has_Option(const tRunRecord& run, const std::string& option)
{
    return (" " + run.options + " ").find(" " + option + " ") != std::string::npos;
}

// The options of a run as a row names them (the clean's confirmation text left out).
std::string options_Text(const tRunRecord& run)
{
    const std::string confirm = " --confirm " + std::string(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    std::string text = run.options;
    for (size_t at = text.find(confirm); at != std::string::npos; at = text.find(confirm))
    {
        text.erase(at, confirm.size());
    }
    return text;
}

// What a seed's checks found: each broken rule once, with the runs it broke in.
struct tFindings
{
    std::vector<std::string> broken;
    std::map<std::string, std::vector<std::string>> runs;   // rule and what -> "options (exit n)"

    void add(const std::string& rule, const tRunRecord& run, const std::string& what)
    {
        const std::string key = rule + ": " + what;
        if (!runs.contains(key))
        {
            broken.push_back(key);
        }
        runs[key].push_back("orvik " + options_Text(run) + " (exit " + std::to_string(run.status) + ")");
    }
};

std::string writes_Text(const Writes& writes)
{
    std::string text = "[";
    for (size_t index = 0; index < writes.size(); ++index)
    {
        text += (index == 0 ? "" : ", ") + std::to_string(writes[index].first) + " x" +
                std::to_string(writes[index].second);
    }
    return text + "]";
}

Writes sorted(Writes writes)
{
    std::sort(writes.begin(), writes.end());
    return writes;
}

// ---- writes ------------------------------------------------------------------

// The physical sectors a run may write: those of the LBAs a list names and
// those of the LBAs that read bad (a verify's medium error names them).
std::set<uint64_t> writable_Sector_Starts(const sim::generatedDrive& d)
{
    std::set<uint64_t> starts;
    for (const uint64_t lba : d.named_Lbas())
    {
        if (lba <= d.lastLba)
        {
            starts.insert(d.physical_Sector(lba).first);
        }
    }
    for (const uint64_t lba : d.unreadable)
    {
        starts.insert(d.physical_Sector(lba).first);
    }
    return starts;
}

void check_Writes(const sim::generatedDrive& d, const tRunRecord& run, tFindings& findings)
{
    const std::set<uint64_t> starts = writable_Sector_Starts(d);
    for (const auto& [lba, blocks] : run.writes)
    {
        if (blocks == 0 || lba > d.lastLba || blocks - 1 > d.lastLba - lba)
        {
            findings.add("writes", run, "a write of " + std::to_string(blocks) + " blocks at LBA " + std::to_string(lba) +
                                            " past the drive's last LBA " + std::to_string(d.lastLba));
            continue;
        }
        for (uint64_t at = lba; at < lba + blocks;)
        {
            const auto [first, last] = d.physical_Sector(at);
            if (!starts.contains(first))
            {
                findings.add("writes", run,
                             "a write of " + std::to_string(blocks) + " blocks at LBA " + std::to_string(lba) +
                                 " reaches LBAs " + std::to_string(first) + "-" + std::to_string(last) +
                                 ", a physical sector no list or medium error named");
                break;
            }
            at = last + 1;
        }
    }
}

// ---- success -------------------------------------------------------------------

std::vector<uint64_t> still_Unreadable_Named(const sim::generatedDrive& d, const tRunRecord& run)
{
    std::vector<uint64_t> left;
    for (const uint64_t lba : d.named_Lbas())
    {
        if (run.unreadable.contains(lba))
        {
            left.push_back(lba);
        }
    }
    return left;
}

std::string lbas_Text(const std::vector<uint64_t>& lbas)
{
    std::string text;
    for (const uint64_t lba : lbas)
    {
        text += (text.empty() ? "" : ", ") + std::to_string(lba);
    }
    return text;
}

void check_Success(const sim::generatedDrive& d, const tRunRecord& run, tFindings& findings)
{
    if (!has_Option(run, "--korvaneClean"))
    {
        return;
    }
    const std::vector<uint64_t> left = still_Unreadable_Named(d, run);
    if (left.empty())
    {
        return;
    }
    if (run.status == 0)
    {
        findings.add("success", run, "exit 0 while listed LBAs " + lbas_Text(left) + " are still unreadable");
    }
    if (contains(run.out, CLEANED))
    {
        findings.add("success", run, "\"" + std::string(CLEANED) + "\" while listed LBAs " + lbas_Text(left) +
                                         " are still unreadable");
    }
}

// A clean on a drive that answers every command it is sent leaves no listed
// sector unreadable and says it succeeded; the run exits 0 where the options
// beside the clean exit 0 alone.
void check_Repairs(const sim::generatedDrive& d, const tRunRecord& run, bool othersSucceed, tFindings& findings)
{
    if (!has_Option(run, "--korvaneClean"))
    {
        return;
    }
    const std::vector<uint64_t> left = still_Unreadable_Named(d, run);
    if (!left.empty())
    {
        findings.add("repairs", run, "listed LBAs " + lbas_Text(left) + " left unreadable");
    }
    if (!contains(run.out, CLEANED) || (othersSucceed && run.status != 0))
    {
        findings.add("repairs", run, "the clean did not succeed on a drive that answers every command");
    }
}

// ---- numbers -------------------------------------------------------------------

// Numbers that stand for no value: 32- and 64-bit all ones and their
// neighbours, 48-bit all ones (a raw SMART value), 16-bit all ones.
const std::set<std::string> PLACEHOLDERS = {
    "4294967295", "4294967294", "18446744073709551615", "18446744073709551614", "281474976710655",
    "281474976710654", "72057594037927935", "65535", "71582788", "71582787",
};

std::vector<std::string> lines_Of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

// The value -i prints after a label ("\tMaxLBA: " ...), empty when not printed.
std::string value_After(const std::string& out, const std::string& label)
{
    for (const std::string& line : lines_Of(out))
    {
        const size_t text = line.find_first_not_of('\t');
        if (text != 0 && text != std::string::npos && line.compare(text, label.size() + 2, label + ": ") == 0)
        {
            return line.substr(text + label.size() + 2);
        }
    }
    return {};
}

struct tExpectedLine
{
    std::string label;
    std::string value;
};

// The sizes -i prints: the device's face (a translating bridge's blocks),
// the alignment as the face gives it (IDENTIFY word 209's offset where the
// drive's own IDENTIFY stands for it, READ CAPACITY (16)'s lowest aligned LBA
// where a SCSI face does).
std::vector<tExpectedLine> expected_Info(const sim::generatedDrive& d)
{
    using sim::eGeneratedKind;
    const std::string hours = std::to_string(d.powerOnHours.value_or(0));
    if (d.kind == eGeneratedKind::Nvme)
    {
        // The namespace size as -i counts it (NSZE - 1, the last LBA); the
        // health log's composite temperature in kelvin and its power-on hours.
        return {{"Namespace Size (LBAs)", std::to_string(d.lastLba)},
                {"Logical Block Size (B)", std::to_string(d.logical)},
                {"Composite Temperature (K)", std::to_string(d.temperature + 273)},
                {"Power On Hours (hours)", hours}};
    }
    const bool face = d.faceLastLba.has_value();
    const uint64_t last = face ? *d.faceLastLba : d.lastLba;
    const uint32_t logical = face ? d.faceLogical : d.logical;
    const uint32_t physical = face ? std::max<uint32_t>(d.faceLogical, d.physical) : d.physical;
    const bool scsiFace = sim::is_Sas_Kind(d.kind) || d.kind == eGeneratedKind::UsbWhole ||
                          d.kind == eGeneratedKind::UsbTenByteOnly || face;
    const uint32_t alignment = scsiFace ? d.lowestAligned : d.offset;
    // The hours: the device statistic beside attribute 9 (ATA), page 15h's
    // accumulated minutes (SCSI); the temperature: the SCT status and the
    // statistic (ATA), page 0Dh (SCSI).
    std::vector<tExpectedLine> lines = {{"MaxLBA", std::to_string(last)},
                                        {"Logical Sector Size (B)", std::to_string(logical)},
                                        {"Physical Sector Size (B)", std::to_string(physical)},
                                        {"Sector Alignment", std::to_string(alignment)},
                                        {"Current Temperature (C)", d.temperatureRawAllOnes && !d.temperatureElsewhere
                                                                        ? "Not Reported"
                                                                        : std::to_string(d.temperature)},
                                        {"Power On Hours", hours + ".00"}};
    if (sim::is_Sas_Kind(d.kind) && d.solidState)
    {
        lines.push_back({"Percentage Used Endurance Indicator (%)", "7.00000"});   // page 11h
    }
    if (d.temperatureUnread)
    {
        // Page 0Dh holds no reading: page 2Fh's, or none, may stand; never 255.
        std::erase_if(lines, [](const tExpectedLine& line) { return line.label == "Current Temperature (C)"; });
    }
    return lines;
}

void check_Numbers(const sim::generatedDrive& d, const tRunRecord& run, tFindings& findings)
{
    static const std::regex NUMBER("[0-9]+");
    for (const std::string& line : lines_Of(run.out))
    {
        for (auto it = std::sregex_iterator(line.begin(), line.end(), NUMBER); it != std::sregex_iterator(); ++it)
        {
            if (PLACEHOLDERS.contains(it->str()))
            {
                findings.add("numbers", run, "a placeholder printed as a value: \"" + line + "\"");
            }
        }
        if (line == "\tMaxLBA: 0")
        {
            findings.add("numbers", run, "last LBA 0 printed as the capacity");
        }
        // Attribute 197 counts the pending list's entries, or holds all ones
        // (the simulated drive keeps its attributes as described: once a
        // run has written, the list it reads again may hold fewer).
        if (line.starts_with("Warning: the drive counts ") && run.writes.empty())
        {
            findings.add("numbers", run, "a pending count the list does not leave: \"" + line + "\"");
        }
        if (line.find("Temperature") != std::string::npos &&
            (line.ends_with(": 255") || line.ends_with(": -1") || line.ends_with(": 528")))
        {
            findings.add("numbers", run, "a temperature placeholder printed: \"" + line + "\"");
        }
    }
    if (!has_Option(run, "-i"))
    {
        return;
    }
    for (const tExpectedLine& expected : expected_Info(d))
    {
        const std::string seen = value_After(run.out, expected.label);
        if (seen != expected.value)
        {
            findings.add("numbers", run, expected.label + " printed \"" + seen + "\", the drive says " + expected.value);
        }
    }
}

// ---- metamorphic ---------------------------------------------------------------

// The lines -i prints as label and value.
std::vector<std::string> value_Lines(const std::string& out)
{
    std::vector<std::string> values;
    for (const std::string& line : lines_Of(out))
    {
        if (line.size() > 1 && line[0] == '\t' && line.find(": ") != std::string::npos)
        {
            values.push_back(line);
        }
    }
    return values;
}

// Every value line a run alone printed is printed again beside another option.
void check_Values(const tRunRecord& alone, const tRunRecord& beside, tFindings& findings)
{
    const std::vector<std::string> lines = lines_Of(beside.out);
    for (const std::string& line : value_Lines(alone.out))
    {
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
        {
            findings.add("metamorphic", beside,
                         "\"" + line.substr(1) + "\", printed by orvik " + options_Text(alone) +
                             " alone, is missing or changed");
        }
    }
}

// Two options in one run: it writes what each writes alone, and every value
// line -i printed alone is printed again.
void check_Beside(const tRunRecord& one, const tRunRecord& other, const tRunRecord& both, tFindings& findings)
{
    Writes wanted = one.writes;
    wanted.insert(wanted.end(), other.writes.begin(), other.writes.end());
    if (sorted(both.writes) != sorted(wanted))
    {
        findings.add("metamorphic", both,
                     "writes " + writes_Text(both.writes) + " where the options alone write " + writes_Text(wanted));
    }
    for (const tRunRecord* alone : {&one, &other})
    {
        if (has_Option(*alone, "-i"))
        {
            check_Values(*alone, both, findings);
        }
    }
}

// The same drive with its pages laid out otherwise: the same output and writes.
void check_Relaid(const tRunRecord& base, const tRunRecord& other, const sim::pageLayout& layout, tFindings& findings)
{
    const std::string how = "pages laid out as " + sim::layout_Text(layout);
    // A list in another order is repaired in that order: the same sectors.
    if (sorted(other.writes) != sorted(base.writes))
    {
        findings.add("metamorphic", other,
                     how + ": writes " + writes_Text(other.writes) + " where the standard layout writes " +
                         writes_Text(base.writes));
    }
    if (other.status != base.status)
    {
        findings.add("metamorphic", other, how + ": exit " + std::to_string(other.status) +
                                               " where the standard layout exits " + std::to_string(base.status));
    }
    const std::vector<std::string> lines = lines_Of(other.out);
    for (const std::string& line : value_Lines(base.out))
    {
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
        {
            findings.add("metamorphic", other,
                         how + ": \"" + line.substr(1) + "\" of the standard layout is missing or changed");
        }
    }
}

// ---- one drive -------------------------------------------------------------------

std::vector<std::string> options_Of(const std::string& name, const sim::generatedDrive& d)
{
    static const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    if (name == "--korvaneClean")
    {
        return {"--korvaneClean", "--confirm", confirm};
    }
    if (name == "--transitionPower")
    {
        static const char* const STATES[] = {"active", "idle_a", "standby_z", "idle_b"};
        return {"--transitionPower", STATES[d.seed % std::size(STATES)]};
    }
    if (name == "--qov")
    {
        return {"--qov", "--noCSV"};
    }
    return {name};
}

std::vector<std::string> joined(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// Every check on one drive; the broken rules, none when it holds.
tFindings check_Drive(const sim::generatedDrive& d)
{
    tFindings findings;
    tSeedHost at(d);
    const auto check_Run = [&](const tRunRecord& run, bool othersSucceed) {
        check_Writes(d, run, findings);
        check_Success(d, run, findings);
        check_Repairs(d, run, othersSucceed, findings);
        check_Numbers(d, run, findings);
    };
    static const std::vector<std::string> OPERATIONS = {"-i", "--plba", "--korvaneClean"};
    static const std::vector<std::string> BESIDE = {"--checkPowerMode", "--transitionPower", "-i", "--plba",
                                                    "--korvaneClean", "--qov"};
    std::map<std::string, tRunRecord> alone;
    for (const std::string& name : BESIDE)
    {
        alone[name] = run_On(at, d, options_Of(name, d));
        check_Run(alone[name], true);
    }
    // The pending list file holds what the list holds, and --plba writes nothing.
    if (d.kind != sim::eGeneratedKind::Nvme)
    {
        const std::vector<uint64_t> listed = sim::pending_List_File_Lbas(alone["--plba"].listFile);
        std::vector<uint64_t> wanted = d.pending;
        if (listed != wanted && std::set<uint64_t>(listed.begin(), listed.end()) !=
                                    std::set<uint64_t>(wanted.begin(), wanted.end()))
        {
            findings.add("numbers", alone["--plba"], "the pending list file names other LBAs than the drive's list");
        }
    }
    std::set<std::pair<std::string, std::string>> done;
    for (const std::string& operation : OPERATIONS)
    {
        for (const std::string& other : BESIDE)
        {
            if (other == operation || done.contains({other, operation}))
            {
                continue;
            }
            done.insert({operation, other});
            const tRunRecord both = run_On(at, d, joined(options_Of(operation, d), options_Of(other, d)));
            check_Run(both, alone[operation].status == 0 && alone[other].status == 0);
            check_Beside(alone[operation], alone[other], both, findings);
        }
    }
    // The same drive with its SCSI log pages laid out otherwise.
    if (sim::is_Sas_Kind(d.kind))
    {
        const sim::pageLayout standard{};
        const sim::generatedDrive plain = sim::relaid(d, standard);
        sim::pageLayout every = d.layout;
        every.shuffled = every.vendorParameters = every.pointerIgnored = every.longParameters = true;
        for (const std::string& operation : {std::string("-i"), std::string("--korvaneClean")})
        {
            const tRunRecord base = run_On(at, plain, options_Of(operation, d));
            check_Run(base, true);
            for (const sim::pageLayout& layout : {d.layout, every})
            {
                if (layout == standard)
                {
                    continue;
                }
                const tRunRecord other = run_On(at, sim::relaid(d, layout), options_Of(operation, d));
                check_Relaid(base, other, layout, findings);
            }
        }
    }
    return findings;
}

void report(const sim::generatedDrive& d, const tFindings& findings)
{
    if (findings.broken.empty())
    {
        return;
    }
    std::string text = d.description() + "\n";
    for (const std::string& broken : findings.broken)
    {
        text += "  broken " + broken + "\n    in";
        const std::vector<std::string>& runs = findings.runs.at(broken);
        for (size_t index = 0; index < runs.size(); ++index)
        {
            text += (index == 0 ? " " : "; ") + runs[index];
        }
        text += "\n";
    }
    ADD_FAILURE() << text;
}

void check_Seeds(uint64_t first, uint64_t count)
{
    for (uint64_t seed = first; seed < first + count; ++seed)
    {
        const sim::generatedDrive d = sim::generate_Drive(seed);
        report(d, check_Drive(d));
    }
}
} // namespace

// A seed names one drive wherever the test runs: the generator draws from
// its own sequence.
TEST(GeneratedDrives, ASeedNamesOneDrive)
{
    for (const uint64_t seed : {uint64_t{1}, uint64_t{77}, UINT64_C(0xFFFFFFFFFFFFFFFF)})
    {
        const sim::generatedDrive a = sim::generate_Drive(seed);
        const sim::generatedDrive b = sim::generate_Drive(seed);
        EXPECT_EQ(a.description(), b.description());
        EXPECT_EQ(a.spec.identify, b.spec.identify);
        EXPECT_EQ(a.spec.scsiLogPages, b.spec.scsiLogPages);
    }
    // splitmix64's first outputs for seed 0, as its authors publish them.
    sim::splitMix64 random(0);
    EXPECT_EQ(random.next(), UINT64_C(0xE220A8397B1DCDAF));
    EXPECT_EQ(random.next(), UINT64_C(0x6E789E6AA1B965F4));
}

// Seeds of the fast set that hold the faults earlier rounds named, each in
// the shape that named it: a change of the generator that loses a shape
// shows here, and each seed keeps every rule.
TEST(GeneratedDrives, SeedsOfTheNamedFaults)
{
    using sim::eGeneratedKind;
    struct tRow
    {
        uint64_t seed;
        const char* fault;
        eGeneratedKind kind;
        uint64_t namedLba;
        sim::eListSource source;
    };
    const tRow rows[] = {
        {11, "the SAS clean beside a power option", eGeneratedKind::SasHdd, 2757290570, sim::eListSource::Pending},
        {31, "the clean beside a power option behind a bridge of 512-byte blocks over a 4Kn drive",
         eGeneratedKind::UsbTranslating, 208941428, sim::eListSource::Pending},
        {181, "the clean beside a power option behind a bridge of 4096-byte blocks over a 512e drive",
         eGeneratedKind::UsbTranslating, 63614021, sim::eListSource::Grown},
        {33, "the first physical sector of a drive whose LBA 0 lies at offset 4", eGeneratedKind::AtaPort, 0,
         sim::eListSource::Pending},
        {39, "the NVMe read-around", eGeneratedKind::Nvme, 9714234946, sim::eListSource::SelfTest},
        {67, "a background scan with a vendor parameter among its results", eGeneratedKind::SasHdd, 2103939233,
         sim::eListSource::BackgroundScan},
        {19, "the read-around of the drive's last LBA", eGeneratedKind::AtaPort, 3683889117,
         sim::eListSource::SelfTest},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.seed) + ": " + row.fault);
        const sim::generatedDrive d = sim::generate_Drive(row.seed);
        EXPECT_EQ(d.kind, row.kind);
        EXPECT_TRUE(std::any_of(d.bad.begin(), d.bad.end(), [&](const sim::generatedBadSector& bad) {
            return bad.namedLba == row.namedLba && bad.source == row.source;
        })) << d.description();
        report(d, check_Drive(d));
    }
    // The totals of pages 02h and 03h of a drive that ignores the parameter pointer.
    const sim::generatedDrive totals = sim::generate_Drive(97);
    EXPECT_EQ(totals.kind, eGeneratedKind::SasHdd);
    EXPECT_TRUE(totals.layout.pointerIgnored);
    // Seed 67's background scan page holds a vendor parameter ahead of a result.
    const sim::generatedDrive scanned = sim::generate_Drive(67);
    const sim::Bytes& scan = scanned.spec.scsiLogPages.at(0x1500);
    std::vector<uint16_t> codes;
    for (size_t at = 4; at + 4 <= scan.size(); at += 4 + scan[at + 3])
    {
        codes.push_back(static_cast<uint16_t>(scan[at] << 8 | scan[at + 1]));
    }
    const auto vendor = std::find_if(codes.begin(), codes.end(), [](uint16_t code) { return code >= 0x8000; });
    EXPECT_TRUE(vendor != codes.end() && std::any_of(vendor, codes.end(), [](uint16_t code) {
                    return code >= 0x0001 && code <= 0x0800;
                })) << testing::PrintToString(codes);
}

// The fast set: every rule on every drive of the fixed seeds, in batches
// that the suite runs side by side.
class GeneratedDriveBatch : public testing::TestWithParam<uint64_t>
{
};

TEST_P(GeneratedDriveBatch, EveryRuleOnEverySeed)
{
    const uint64_t batch = FAST_SEEDS / FAST_BATCHES;
    check_Seeds(FAST_SEEDS_FROM + GetParam() * batch, batch);
}

INSTANTIATE_TEST_SUITE_P(FastSeeds, GeneratedDriveBatch, testing::Range(uint64_t{0}, FAST_BATCHES));

// By hand: the seeds the environment names (GENERATED_DRIVE_SEED, the first;
// GENERATED_DRIVE_COUNT, how many, 1 when not given). GENERATED_DRIVE_SHOW
// set prints each drive and what -i, the clean and --plba print on it.
TEST(GeneratedDrives, SeedsFromTheEnvironment)
{
    if (std::getenv("GENERATED_DRIVE_SEED") == nullptr)
    {
        GTEST_SKIP() << "GENERATED_DRIVE_SEED names no seed";
    }
    const uint64_t first = environment_Number("GENERATED_DRIVE_SEED", 0);
    const uint64_t count = environment_Number("GENERATED_DRIVE_COUNT", 1);
    if (std::getenv("GENERATED_DRIVE_SHOW") != nullptr)
    {
        for (uint64_t seed = first; seed < first + count; ++seed)
        {
            const sim::generatedDrive d = sim::generate_Drive(seed);
            tSeedHost at(d);
            std::cout << d.description() << "\n";
            for (const char* option : {"-i", "--korvaneClean", "--plba"})
            {
                const tRunRecord run = run_On(at, d, options_Of(option, d));
                std::cout << "---- orvik " << options_Text(run) << ": exit " << run.status << ", writes "
                          << writes_Text(run.writes) << "\n"
                          << run.out;
            }
        }
    }
    check_Seeds(first, count);
}
