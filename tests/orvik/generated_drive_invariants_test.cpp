// The rules every run keeps on every drive, checked on drives drawn from
// seeds (sim_drive_generator.h): each operation orvik offers on the drive
// (-i, --plba, --korvaneClean, --checkPowerMode, --transitionPower, --qov)
// alone and beside each other option a NAS script combines with it, and
// bellacrin_qovr's -i and --qov.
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
//               conversion or a record's default; every value -i prints that
//               the drive holds (capacities, sectors, temperatures, hours,
//               self-tests, byte totals and workload, endurance, the health
//               counters, the EPC feature) is the one worked out from the
//               drive's pages, logs and attributes as their standards lay them
//               out (the generator gives every field a reader could take for
//               another a value of its own), and so are the values of
//               bellacrin_qovr's -i and of its SSD check file;
//   power       alone, --checkPowerMode prints the mode the drive is in (as
//               its EPC words tell it) and every --transitionPower word exits
//               0 with its lines, reaching the drive as the command the word
//               names (where the drive's interface has no such state, the
//               refusal its translation gives; where an ATA drive does not
//               have EPC enabled, the failure of the aborted command); a
//               mode check after a transition tells the state the word names;
//               beside an option that succeeds alone, a power operation ends
//               the run with the same exit and lines;
//   qovr        bellacrin_qovr -i prints the drive information orvik -i
//               prints, and -i and --qov print the same whatever the layout of
//               the drive's pages.
//
// The fast suite runs a fixed set of seeds. By hand:
//   GENERATED_DRIVE_SEED=<first seed> GENERATED_DRIVE_COUNT=<drives>
//     build/normal/tests/orvik/orvik_tests --gtest_filter='GeneratedDrives.SeedsFromTheEnvironment'
// A failing seed prints the drive's description and the rule it broke;
// GENERATED_DRIVE_SHOW set also prints what -i, the clean, --plba and --qov
// print on it, and bellacrin_qovr's --qov with its SSD check file.
#include "orvik_in_process.h"
#include "orvik_settings.h"
#include "qovr_run.h"

#include "byte_order.h"
#include "scratch_dir.h"
#include "seed_runs.h"
#include "sim_defect_logs.h"
#include "sim_drive_generator.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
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

using seed_runs::eProgram;
using seed_runs::environment_Number;

// One run of orvik or bellacrin_qovr on a fresh host with the drive on it.
struct tRunRecord
{
    eProgram program = eProgram::orvik;
    std::string options;
    int status = -1;
    std::string out;
    Writes writes;
    std::set<uint64_t> unreadable;   // after the run
    std::string listFile;
    std::string healthFile;   // bellacrin_qovr's SSD check file
    std::vector<sim::CommandRecord> powerCommands;   // the commands of a transition (is_Power_Command)
    std::vector<sim::CommandRecord> modeCommands;    // the commands of a mode check (is_Mode_Command)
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

// GENERATED_DRIVE_VERBOSITY (by hand) shows the commands of a failing seed;
// the whole texts of the power rule are judged at the verbosity of the suite.
uint64_t run_Verbosity()
{
    return environment_Number("GENERATED_DRIVE_VERBOSITY", 1);
}

bool texts_Judged()
{
    return run_Verbosity() == 1;
}

bool has_Option(const tRunRecord& run, const std::string& option)
{
    return (" " + run.options + " ").find(" " + option + " ") != std::string::npos;
}

// The commands of the power operations: START STOP UNIT; the waking READ
// VERIFY SECTORS, the ATA idle, standby and sleep commands, SET FEATURES EPC;
// NVMe Set Features of the power management feature.
bool is_Power_Command(const sim::CommandRecord& r)
{
    switch (r.protocol)
    {
    case sim::Protocol::Scsi:
        return r.opcode == 0x1B;
    case sim::Protocol::Ata:
        return r.opcode == 0x40 || r.opcode == 0x42 || (r.opcode >= 0xE0 && r.opcode <= 0xE3) || r.opcode == 0xE6 ||
               (r.opcode == 0xEF && r.bytes.size() > 1 && r.bytes[1] == 0x4A);
    case sim::Protocol::NvmeAdmin:
        return r.opcode == 0x09 && r.bytes.size() >= 48 && r.bytes[40] == 0x02;
    default:
        return false;
    }
}

// The commands of a mode check: CHECK POWER MODE (ATA), REQUEST SENSE (SCSI),
// NVMe Get Features of the power management feature.
bool is_Mode_Command(const sim::CommandRecord& r)
{
    switch (r.protocol)
    {
    case sim::Protocol::Scsi:
        return r.opcode == 0x03;
    case sim::Protocol::Ata:
        return r.opcode == 0xE5;
    case sim::Protocol::NvmeAdmin:
        return r.opcode == 0x0A && r.bytes.size() >= 48 && r.bytes[40] == 0x02;
    default:
        return false;
    }
}

tRunRecord run_On(tSeedHost& at, const sim::generatedDrive& d, const std::vector<std::string>& options,
                  eProgram program = eProgram::orvik)
{
    tRunRecord record;
    record.program = program;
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
    arguments.insert(arguments.end(), {"--outputPath", folder, "-v", std::to_string(run_Verbosity())});
    if (program == eProgram::orvik)
    {
        const tRun run = run_Orvik(arguments);
        record.status = static_cast<int>(run.status);
        record.out = run.out;
    }
    else
    {
        const qovrRun run = run_Qovr(arguments);
        record.status = run.status;
        record.out = run.out;
    }
    for (const auto& write : drive.writes)
    {
        record.writes.emplace_back(write.lba, write.blocks);
    }
    record.unreadable = drive.unreadableLbas;
    std::copy_if(drive.log.begin(), drive.log.end(), std::back_inserter(record.powerCommands), is_Power_Command);
    std::copy_if(drive.log.begin(), drive.log.end(), std::back_inserter(record.modeCommands), is_Mode_Command);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.find("_DEFECT_LIST_") != std::string::npos)
        {
            record.listFile = read_File(entry.path());
        }
        if (name.ends_with("_prm.csv"))
        {
            record.healthFile = read_File(entry.path());
        }
    }
    return record;
}

const char* program_Name(const tRunRecord& run) { return seed_runs::program_Name(run.program); }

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
        runs[key].push_back(std::string(program_Name(run)) + " " + options_Text(run) + " (exit " +
                            std::to_string(run.status) + ")");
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

// ---- what -i prints, worked out from the drive ------------------------------------

// A line -i prints, found by the text it starts with after its tabs: the
// whole line as the drive's values give it, or empty where no such line is
// printed. A rate worked out in doubles (the annualized workload) is held to
// its number: within a unit of its last printed digit and the error of a
// double of its size, as the order of the operations leaves it.
struct tExpectedLine
{
    std::string key;
    std::string line;
    std::optional<double> number;
};

bool line_Holds(const std::string& seen, const tExpectedLine& expected)
{
    if (!expected.number.has_value() || seen == expected.line)
    {
        return seen == expected.line;
    }
    const std::string prefix = expected.line.substr(0, expected.line.rfind(' ') + 1);
    if (!seen.starts_with(prefix) || seen.size() == prefix.size())
    {
        return false;
    }
    char* end = nullptr;
    const double printed = std::strtod(seen.c_str() + prefix.size(), &end);
    return *end == '\0' && std::fabs(printed - *expected.number) <= 0.01 + std::fabs(*expected.number) * 1e-13;
}

// The first line (its tabs left out) that starts with the key, or none.
std::optional<std::string> line_Starting(const std::string& out, const std::string& key)
{
    for (const std::string& line : lines_Of(out))
    {
        const size_t text = line.find_first_not_of('\t');
        if (text != 0 && text != std::string::npos && line.compare(text, key.size(), key) == 0)
        {
            return line.substr(text);
        }
    }
    return std::nullopt;
}

std::string two_Decimals(double value)
{
    char text[64];
    snprintf(text, sizeof text, "%0.02f", value);
    return text;
}

std::string four_Decimals(double value)
{
    char text[64];
    snprintf(text, sizeof text, "%0.04f", value);
    return text;
}

std::string five_Decimals(double value)
{
    char text[64];
    snprintf(text, sizeof text, "%0.05f", value);
    return text;
}

// A count of bytes in the units of 1000 (or 1024): divided while the quotient
// is at least 1, at most seven times.
std::pair<double, std::string> in_Units(double bytes, bool binary)
{
    static const char* const DECIMAL[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB"};
    static const char* const BINARY[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB"};
    const double step = binary ? 1024.0 : 1000.0;
    size_t unit = 0;
    while (unit < 7 && bytes / step >= 1.0)
    {
        bytes /= step;
        ++unit;
    }
    return {bytes, binary ? BINARY[unit] : DECIMAL[unit]};
}

// "(TB): 4.86"
std::string decimal_Bytes(double bytes)
{
    const auto [value, unit] = in_Units(bytes, false);
    return "(" + unit + "): " + two_Decimals(value);
}

// "(TB/TiB): 4.00/3.64"
std::string both_Units(double bytes)
{
    const auto [decimal, decimalUnit] = in_Units(bytes, false);
    const auto [binary, binaryUnit] = in_Units(bytes, true);
    return "(" + decimalUnit + "/" + binaryUnit + "): " + two_Decimals(decimal) + "/" + two_Decimals(binary);
}

// " 1 year 5 hours ": the parts that are not 0, years of 365 days.
std::string time_Parts(uint64_t seconds)
{
    const uint64_t parts[] = {seconds / 31536000, seconds / 86400 % 365, seconds / 3600 % 24, seconds / 60 % 60,
                              seconds % 60};
    static const char* const NAMES[] = {"year", "day", "hour", "minute", "second"};
    std::string text;
    for (size_t index = 0; index < std::size(parts); ++index)
    {
        if (parts[index] != 0)
        {
            text += " " + std::to_string(parts[index]) + " " + NAMES[index] + (parts[index] > 1 ? "s" : "");
        }
    }
    return text + " ";
}

std::string temperature_Text(std::optional<int> celsius)
{
    return celsius.has_value() ? std::to_string(*celsius) : "Not Reported";
}

// The newest self-test of the log the drive keeps (the whole history's last
// entry) as -i prints it: the hours since it ran at the drive's hours now
// (unknown: negative), its status nibble (7 read failure, 0 passed), the test
// (1, short) and the LBA of a failure.
void add_Last_Self_Test(const sim::generatedDrive& d, std::optional<double> hoursNow, std::vector<tExpectedLine>& lines)
{
    if (d.selfTests.empty())
    {
        lines.push_back({"DST has never been run", "DST has never been run"});
        lines.push_back({"Time since last DST (hours):", ""});
        return;
    }
    const sim::generatedSelfTest& newest = d.selfTests.back();
    const bool known = hoursNow.has_value() && *hoursNow >= newest.hours;
    lines.push_back({"DST has never been run", ""});
    lines.push_back({"Time since last DST (hours):",
                     "Time since last DST (hours): " + (known ? two_Decimals(*hoursNow - newest.hours) : "Indeterminate")});
    lines.push_back({"DST Status/Result:", newest.failed ? "DST Status/Result: 0x7" : "DST Status/Result: 0x0"});
    lines.push_back({"DST Test run:", "DST Test run: 0x1"});
    lines.push_back({"Error occurred at LBA:", newest.failed ? "Error occurred at LBA: " + std::to_string(newest.lba) : ""});
}

void add_Long_Self_Test(uint64_t minutes, std::vector<tExpectedLine>& lines)
{
    lines.push_back({"Long Drive Self Test Time:",
                     "Long Drive Self Test Time: " + (minutes != 0 ? time_Parts(minutes * 60) : "Not Supported")});
}

std::string rotation_Text(uint16_t rate)
{
    return rate == 0 ? "Not Reported" : rate == 1 ? "SSD" : std::to_string(rate);
}

// The power-on time and hours of the ATA and SCSI report, and the annualized
// workload and byte totals that follow from them.
void add_Usage(std::optional<uint64_t> minutes, double bytesRead, double bytesWritten,
               std::vector<tExpectedLine>& lines)
{
    lines.push_back({"Power On Time:", "Power On Time: " + (minutes ? time_Parts(*minutes * 60) : "Not Reported")});
    lines.push_back({"Power On Hours:",
                     "Power On Hours: " + (minutes ? two_Decimals(static_cast<double>(*minutes) / 60.0) : "Not Reported")});
    const std::optional<double> rate =
        minutes ? std::optional<double>(525600.0 / static_cast<double>(*minutes) * (bytesRead / 1e12 + bytesWritten / 1e12))
                : std::nullopt;
    const bool none = bytesRead == 0 && bytesWritten == 0;
    lines.push_back({"Annualized Workload Rate (TB/yr):",
                     "Annualized Workload Rate (TB/yr): " + (none ? "Not Reported" : rate ? two_Decimals(*rate) : "0.00"),
                     none ? std::nullopt : rate});
    lines.push_back({"Total Bytes Read ",
                     "Total Bytes Read " + (bytesRead != 0 ? decimal_Bytes(bytesRead) : std::string("(B): Not Reported"))});
    lines.push_back({"Total Bytes Written ", "Total Bytes Written " + (bytesWritten != 0 ? decimal_Bytes(bytesWritten)
                                                                                       : std::string("(B): Not Reported"))});
}

// The ATA drive's temperatures: the device statistics first, then the SCT
// status, then attribute 194 (raw bytes 0-1 the reading, its worst value the
// highest, raw bytes 4-5 the lowest where a reading stands beside it).
void add_Ata_Temperatures(const sim::generatedDrive& d, std::vector<tExpectedLine>& lines)
{
    const sim::generatedAtaValues& v = d.ata;
    std::optional<int> current;
    std::optional<int> highest;
    std::optional<int> lowest;
    if (v.temperatureStatistics)
    {
        current = v.statisticTemperature;
        highest = v.highest;
        lowest = v.lowest;
    }
    else if (v.sctStatus)
    {
        current = v.sctTemperature;
        highest = v.sctHighest;
        lowest = v.sctLowest;
    }
    else
    {
        if (!d.temperatureRawAllOnes)
        {
            current = d.temperature;
            lowest = v.temperatureLowest;
        }
        highest = v.temperatureWorst;
    }
    lines.push_back({"Current Temperature (C):", "Current Temperature (C): " + temperature_Text(current)});
    lines.push_back({"Highest Temperature (C):", "Highest Temperature (C): " + temperature_Text(highest)});
    lines.push_back({"Lowest Temperature (C):", "Lowest Temperature (C): " + temperature_Text(lowest)});
}

// An ATA drive (on its port, behind a SAT layer or a USB bridge, whose face
// gives the capacity and the sectors): the device statistics, the SCT
// status, the SMART attributes and data, IDENTIFY's EPC words.
std::vector<tExpectedLine> expected_Ata_Info(const sim::generatedDrive& d)
{
    using sim::eGeneratedKind;
    const sim::generatedAtaValues& v = d.ata;
    const bool face = d.faceLastLba.has_value();
    const bool usb = d.kind == eGeneratedKind::UsbTranslating || d.kind == eGeneratedKind::UsbWhole ||
                     d.kind == eGeneratedKind::UsbTenByteOnly;
    const uint64_t last = face ? *d.faceLastLba : d.lastLba;
    const uint32_t logical = face ? d.faceLogical : d.logical;
    const uint32_t physical = face ? std::max<uint32_t>(d.faceLogical, d.physical) : d.physical;
    // A SCSI face tells the alignment as READ CAPACITY (16)'s lowest aligned
    // LBA, the drive's own IDENTIFY as word 209's offset.
    const uint32_t alignment = usb ? d.lowestAligned : d.offset;
    std::vector<tExpectedLine> lines = {{"Serial Number:", "Serial Number: " + d.spec.serial}};
    lines.push_back({"Drive Capacity (", "Drive Capacity " + both_Units(static_cast<double>(logical) * last)});
    // The bridge does not tell the drive's native capacity.
    lines.push_back({"Native Drive Capacity (",
                     usb ? "" : "Native Drive Capacity " + both_Units(static_cast<double>(d.logical) * d.lastLba)});
    add_Ata_Temperatures(d, lines);
    // The hours: the general statistic, or attribute 9's hours and
    // milliseconds where they make more minutes.
    std::optional<uint64_t> minutes;
    if (v.generalStatistics)
    {
        minutes = uint64_t{v.statisticHours} * 60;
    }
    if (!d.powerOnRawAllOnes)
    {
        const uint64_t attribute = uint64_t{d.powerOnHours.value_or(0)} * 60 + v.powerOnMilliseconds / 60000;
        if (!minutes || attribute > *minutes)
        {
            minutes = attribute;
        }
    }
    // Logical sectors, of the drive's own size: the general statistics, or
    // attributes 241 and 242 as counts of them.
    const double read = static_cast<double>(v.generalStatistics ? v.sectorsRead : v.lifetimeReads) * d.logical;
    const double written = static_cast<double>(v.generalStatistics ? v.sectorsWritten : v.lifetimeWrites) * d.logical;
    add_Usage(minutes, read, written, lines);
    lines.push_back({"MaxLBA:", "MaxLBA: " + std::to_string(last)});
    lines.push_back({"Native MaxLBA:", "Native MaxLBA: " + (usb ? "Not Reported" : std::to_string(d.lastLba))});
    lines.push_back({"Logical Sector Size (B):", "Logical Sector Size (B): " + std::to_string(logical)});
    lines.push_back({"Physical Sector Size (B):", "Physical Sector Size (B): " + std::to_string(physical)});
    lines.push_back({"Sector Alignment:", "Sector Alignment: " + std::to_string(alignment)});
    lines.push_back({"Rotation Rate (RPM):", "Rotation Rate (RPM): " + rotation_Text(d.spec.rotationRate)});
    add_Last_Self_Test(d, minutes ? std::optional<double>(static_cast<double>(*minutes) / 60.0) : std::nullopt, lines);
    add_Long_Self_Test(v.longSelfTestMinutes, lines);
    lines.push_back({"Drive Reported Utilization (%):",
                     v.generalStatistics && v.utilization.value_or(0) > 0
                         ? "Drive Reported Utilization (%): " + four_Decimals(*v.utilization / 1000.0)
                         : ""});
    // Only a solid-state drive prints its endurance used: the statistic, or
    // what life left (attribute 231) leaves.
    const std::optional<int> used = v.solidStateStatistics ? std::optional<int>(v.enduranceUsed)
                                  : d.solidState           ? std::optional<int>(100 - v.lifeLeft)
                                                           : std::nullopt;
    lines.push_back({"Percentage Used Endurance Indicator (%):",
                     !d.solidState ? ""
                     : used        ? "Percentage Used Endurance Indicator (%): " + five_Decimals(*used)
                                   : "Percentage Used Endurance Indicator (%): Not Reported"});
    lines.push_back({"Write Amplification", ""});   // no attribute counts the writes to the flash
    lines.push_back({"SMART Status:", "SMART Status: Good"});
    lines.push_back({"EPC", d.epc == sim::eEpcState::Enabled     ? "EPC [Enabled]"
                            : d.epc == sim::eEpcState::Supported ? "EPC"
                                                                 : ""});
    return lines;
}

// A SAS drive: its log pages (the error counters' bytes processed, the
// temperature, page 2Fh's reading where page 0Dh holds none, the date of
// manufacture, the self-tests, the background scan's power-on minutes, the
// endurance used) and the Extended INQUIRY Data page's self-test minutes.
std::vector<tExpectedLine> expected_Scsi_Info(const sim::generatedDrive& d)
{
    const sim::generatedScsiValues& v = d.scsi;
    std::vector<tExpectedLine> lines = {{"Serial Number:", "Serial Number: " + d.spec.serial}};
    lines.push_back({"Date Of Manufacture:", "Date Of Manufacture: Week " + std::to_string(v.manufactureWeek) + ", " +
                                                 std::to_string(v.manufactureYear)});
    lines.push_back({"Drive Capacity (", "Drive Capacity " + both_Units(static_cast<double>(d.logical) * d.lastLba)});
    lines.push_back({"Native Drive Capacity (", ""});
    lines.push_back({"Current Temperature (C):",
                     "Current Temperature (C): " + std::to_string(d.temperatureUnread ? v.exceptionsTemperature : d.temperature)});
    lines.push_back({"Highest Temperature (C):", "Highest Temperature (C): Not Reported"});
    lines.push_back({"Lowest Temperature (C):", "Lowest Temperature (C): Not Reported"});
    const uint64_t minutes = uint64_t{d.powerOnHours.value_or(0)} * 60 + v.minutesPastHour;
    add_Usage(minutes, static_cast<double>(v.readCounters.at(5)), static_cast<double>(v.writeCounters.at(5)), lines);
    lines.push_back({"MaxLBA:", "MaxLBA: " + std::to_string(d.lastLba)});
    lines.push_back({"Native MaxLBA:", "Native MaxLBA: Not Reported"});
    lines.push_back({"Logical Sector Size (B):", "Logical Sector Size (B): " + std::to_string(d.logical)});
    lines.push_back({"Physical Sector Size (B):", "Physical Sector Size (B): " + std::to_string(d.physical)});
    lines.push_back({"Sector Alignment:", "Sector Alignment: " + std::to_string(d.lowestAligned)});
    lines.push_back({"Rotation Rate (RPM):", "Rotation Rate (RPM): " + rotation_Text(d.spec.rotationRate)});
    add_Last_Self_Test(d, static_cast<double>(minutes) / 60.0, lines);
    add_Long_Self_Test(v.longSelfTestMinutes, lines);
    lines.push_back({"Percentage Used Endurance Indicator (%):",
                     d.solidState ? "Percentage Used Endurance Indicator (%): " + five_Decimals(v.enduranceUsed) : ""});
    lines.push_back({"SMART Status:", "SMART Status: Good"});
    return lines;
}

// The 16-byte data unit counters as a number (units of 1000 blocks of 512 bytes).
double data_Units(uint64_t low, uint64_t high)
{
    return static_cast<double>(high) * 18446744073709551616.0 + static_cast<double>(low);
}

// An NVMe drive: its health log and identify data.
std::vector<tExpectedLine> expected_Nvme_Info(const sim::generatedDrive& d)
{
    const sim::generatedNvmeValues& v = d.nvme;
    const double hours = static_cast<double>(d.powerOnHours.value_or(0));
    const double read = data_Units(v.dataUnitsRead, 0);
    const double written = data_Units(v.dataUnitsWritten, v.dataUnitsWrittenHigh);
    const double workload = (512.0 * read * 1000.0 / 1e12 + 512.0 * written * 1000.0 / 1e12) * (525600.0 / (60.0 * hours));
    const uint64_t blocks = d.lastLba + 1;
    std::vector<tExpectedLine> lines = {
        {"Serial Number:", "Serial Number: " + d.spec.serial},
        {"Number of supported power states:",
         "Number of supported power states: " + std::to_string(d.spec.nvmeIdentifyController.at(263) + 1)},
        // Any critical warning bit is a bad health; bit 3 a medium made read only.
        {"Read-Only Medium:", (v.criticalWarning & 0x08) != 0 ? "Read-Only Medium: True" : "Read-Only Medium: False"},
        {"SMART Status:", v.criticalWarning != 0 ? "SMART Status: Bad" : "SMART Status: Good"},
        {"Composite Temperature (K):", "Composite Temperature (K): " + std::to_string(d.temperature + 273)},
        {"Percent Used (%):", "Percent Used (%): " + std::to_string(v.percentUsed)},
        {"Available Spare (%):", "Available Spare (%): " + std::to_string(v.availableSpare)},
        {"Power On Time:", "Power On Time: " + time_Parts(d.powerOnHours.value_or(0) * uint64_t{3600})},
        {"Power On Hours (hours):", "Power On Hours (hours): " + std::to_string(d.powerOnHours.value_or(0))},
        {"Annualized Workload Rate (TB/yr):", "Annualized Workload Rate (TB/yr): " + two_Decimals(workload), workload},
        {"Total Bytes Read ", "Total Bytes Read " + decimal_Bytes(512.0 * read * 1000.0)},
        {"Total Bytes Written ", "Total Bytes Written " + decimal_Bytes(512.0 * written * 1000.0)},
        // The namespace's size counts its last LBA (NSZE - 1).
        {"Namespace Size (", "Namespace Size " + both_Units(static_cast<double>(d.logical) * d.lastLba)},
        {"Namespace Size (LBAs):", "Namespace Size (LBAs): " + std::to_string(d.lastLba)},
        {"Namespace Capacity (", "Namespace Capacity " + both_Units(static_cast<double>(d.logical) * blocks)},
        {"Namespace Capacity (LBAs):", "Namespace Capacity (LBAs): " + std::to_string(blocks)},
        {"Namespace Utilization (", "Namespace Utilization " + both_Units(static_cast<double>(d.logical) * v.utilization)},
        {"Namespace Utilization (LBAs):", "Namespace Utilization (LBAs): " + std::to_string(v.utilization)},
        {"Logical Block Size (B):", "Logical Block Size (B): " + std::to_string(d.logical)},
    };
    add_Last_Self_Test(d, hours, lines);
    add_Long_Self_Test(v.longSelfTestMinutes, lines);
    return lines;
}

// Every value -i prints that the drive holds, as the standards lay it out
// and the report prints it.
std::vector<tExpectedLine> expected_Info(const sim::generatedDrive& d)
{
    if (d.kind == sim::eGeneratedKind::Nvme)
    {
        return expected_Nvme_Info(d);
    }
    return sim::is_Sas_Kind(d.kind) ? expected_Scsi_Info(d) : expected_Ata_Info(d);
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
        const std::optional<std::string> seen = line_Starting(run.out, expected.key);
        if (!line_Holds(seen.value_or(""), expected))
        {
            findings.add("numbers", run,
                         (seen ? "\"" + *seen + "\"" : "no line \"" + expected.key + "...\"") + " printed where the drive gives " +
                             (expected.line.empty() ? "none" : "\"" + expected.line + "\""));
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
                         "\"" + line.substr(1) + "\", printed by " + program_Name(alone) + " " + options_Text(alone) +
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

// ---- power -----------------------------------------------------------------------

// A --transitionPower word: what it sends (ATA: SET FEATURES EPC's power
// condition, none for active and sleep; SCSI: START STOP UNIT's modifier and
// power condition) and the low-power condition a SCSI drive reports after it
// (REQUEST SENSE's qualifier of ASC 5Eh, none after active and sleep). The
// words of states the drive stays awake in come first.
struct tPowerWord
{
    const char* word;
    std::optional<uint8_t> epcCondition;
    uint8_t scsiModifier;
    uint8_t scsiCondition;
    std::optional<uint8_t> scsiAscq;
};

const tPowerWord POWER_WORDS[] = {
    {"active", std::nullopt, 0, 1, std::nullopt}, {"idle_a", 0x81, 0, 2, 0x03},    {"idle_b", 0x82, 1, 2, 0x06},
    {"idle_c", 0x83, 2, 2, 0x08},                 {"standby_y", 0x01, 1, 3, 0x0A}, {"standby_z", 0x00, 0, 3, 0x04},
    {"sleep", std::nullopt, 0, 5, std::nullopt},
};
constexpr size_t AWAKE_WORDS = 6;   // a drive put to sleep answers no mode check

constexpr const char* TRANSITIONED = "\nPower Mode Transition Successful.\nPlease give device a few seconds to "
                                     "transition.\n\nHint:Use --checkPowerMode option to check the new Power Mode.\n\n";
constexpr const char* TRANSITION_REFUSED = "Transitioning power modes not allowed on this device\n";
constexpr const char* TRANSITION_FAILED = "ERROR: Could not transition to the new power state\n";
constexpr const char* FINAL_NEWLINE = "\n";

// The mode a drive is in: CHECK POWER MODE's count (ATA), the qualifier of
// REQUEST SENSE's low-power condition (SCSI, none when it reports none), the
// power state of Get Features (NVMe).
struct tPowerMode
{
    uint8_t ataCount = 0;
    std::optional<uint8_t> scsiAscq;
    uint32_t nvmeState = 0;
};

tPowerMode power_Mode_Of(const sim::SimDrive& drive)
{
    tPowerMode mode;
    mode.ataCount = drive.ata.powerMode;
    if (drive.scsiPowerAscq >= 0)
    {
        mode.scsiAscq = static_cast<uint8_t>(drive.scsiPowerAscq);
    }
    const auto feature = drive.spec.nvmeFeatures.find(0x02);
    mode.nvmeState = feature != drive.spec.nvmeFeatures.end() ? feature->second & 0x1F : 0;
    return mode;
}

// The NVMe power state START STOP UNIT's power condition and modifier name
// through the translation (NPSS, the lowest-power state, from the controller's
// identify data); none where the translation refuses the condition.
std::optional<uint32_t> nvme_State_Of(const sim::generatedDrive& d, const tPowerWord& word)
{
    const uint32_t lowest = d.spec.nvmeIdentifyController.at(263);
    switch (word.scsiCondition)
    {
    case 1:
        return 0;
    case 2:
        return word.scsiModifier + 1U;
    case 3:
        return lowest - 2 + word.scsiModifier;
    default:
        return std::nullopt;
    }
}

// The EPC state IDENTIFY gives: 2 enabled (word 120 bit 7), 1 supported (word
// 119 bit 7), 0 neither.
int epc_State(const sim::generatedDrive& d)
{
    const sim::Bytes& identify = d.spec.identify;
    const auto bit7 = [&identify](size_t word) {
        return identify.size() > 2 * word && (identify[2 * word] & 0x80) != 0;
    };
    return bit7(120) ? 2 : bit7(119) ? 1 : 0;
}

std::string ata_Power_Mode_Text(uint8_t count, int epcState)
{
    static const std::map<uint8_t, const char*> TEXTS = {
        {0x01, "PM2: Standby state and the device is in the Standby_y power condition"},
        {0x40, "PM0: Active state. NV Cache power is enabled and spindle is spun/spinning down"},
        {0x41, "PM0: Active state. NV Cache power is enabled and spindle is spun/spinning up"},
        {0x81, "PM1: Idle state and the device is in the Idle_a power condition"},
        {0x82, "PM1: Idle state and the device is in the Idle_b power condition"},
        {0x83, "PM1: Idle state and the device is in the Idle_c power condition"},
        {0xFF, "PM0: Active state or PM1: Idle State"},
    };
    if (count == 0x00)
    {
        return epcState == 2 ? "PM2: Standby state and device is in the Standby_z power condition"
                             : "PM2: Standby state.";
    }
    if (count == 0x80)
    {
        return epcState >= 1 ? "PM1: Idle state. EPC feature disabled" : "PM1: Idle state";
    }
    const auto text = TEXTS.find(count);
    return text != TEXTS.end() ? text->second : "Unknown/Reserved Power State";
}

// The low-power conditions a host command leaves a SCSI drive in.
const std::map<uint8_t, const char*> SCSI_COMMANDED_STATES = {
    {0x03, "Idle state activated by host command"},   {0x04, "Standby_Z state activated by host command"},
    {0x06, "Idle_B state activated by host command"}, {0x08, "Idle_C state activated by host command"},
    {0x0A, "Standby_Y state activated by host command"},
};

// The line --checkPowerMode prints for the mode.
std::string mode_Line(const sim::generatedDrive& d, const tPowerMode& mode)
{
    if (d.kind == sim::eGeneratedKind::Nvme)
    {
        return "Device is in Power State " + std::to_string(mode.nvmeState) + "\n";
    }
    if (sim::is_Sas_Kind(d.kind))
    {
        if (mode.scsiAscq.has_value() && SCSI_COMMANDED_STATES.contains(*mode.scsiAscq))
        {
            return "Device is in the " + std::string(SCSI_COMMANDED_STATES.at(*mode.scsiAscq)) + "\n";
        }
        return "Device is in active state or an unknown power state.\n";
    }
    return "Device is in the " + ata_Power_Mode_Text(mode.ataCount, epc_State(d)) + "\n";
}

// What a power operation ends a run with: its exit and the lines it prints,
// the run's final newline last.
struct tPowerOutcome
{
    int status = 0;
    std::string lines;
};

// A transition: success; NOT SUPPORTED where the drive's translation refuses
// the word's power condition (an NVMe drive has no sleep condition); a
// failure where an ATA drive without the EPC feature set enabled aborts the
// go to power condition.
tPowerOutcome transition_Outcome(const sim::generatedDrive& d, const tPowerWord& word)
{
    if (d.kind == sim::eGeneratedKind::Nvme && !nvme_State_Of(d, word).has_value())
    {
        return {4, TRANSITION_REFUSED};
    }
    if (sim::is_Ata_Kind(d.kind) && word.epcCondition.has_value() && d.epc != sim::eEpcState::Enabled)
    {
        return {3, TRANSITION_FAILED};
    }
    return {0, TRANSITIONED};
}

// The mode the drive is in after a transition from this one (a transition
// that fails leaves it).
tPowerMode mode_After(const sim::generatedDrive& d, const tPowerMode& before, const tPowerWord& word)
{
    if (transition_Outcome(d, word).status != 0)
    {
        return before;
    }
    tPowerMode after = before;
    after.ataCount = word.epcCondition.value_or(before.ataCount);   // the waking verifies leave the mode
    after.scsiAscq = word.scsiAscq;
    if (d.kind == sim::eGeneratedKind::Nvme)
    {
        after.nvmeState = nvme_State_Of(d, word).value_or(before.nvmeState);
    }
    return after;
}

const tPowerWord& seed_Word(const sim::generatedDrive& d)
{
    return POWER_WORDS[d.seed % std::size(POWER_WORDS)];
}

// The outcome of the power operation a run names, none for other options.
std::optional<tPowerOutcome> power_Outcome(const sim::generatedDrive& d, const tPowerMode& start,
                                           const std::string& name)
{
    if (name == "--checkPowerMode")
    {
        return tPowerOutcome{0, mode_Line(d, start)};
    }
    if (name == "--transitionPower")
    {
        return transition_Outcome(d, seed_Word(d));
    }
    return std::nullopt;
}

// A text with its line ends and tabs shown.
std::string shown(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        out += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    }
    return out;
}

// What a run prints after the device line of its drive.
std::string after_Device_Line(const std::string& out, const sim::generatedDrive& d)
{
    const size_t device = out.find("\n" + d.handle + " - ");
    const size_t end = device == std::string::npos ? std::string::npos : out.find('\n', device + 1);
    return end == std::string::npos ? out : out.substr(end + 1);
}

// A verify's LBA: the 28-bit form's bits 27:24 in the device register.
uint64_t ata_Lba(const sim::CommandRecord& r)
{
    if (r.opcode == 0x40)
    {
        return uint64_t{r.bytes[3]} | uint64_t{r.bytes[4]} << 8 | uint64_t{r.bytes[5]} << 16 |
               uint64_t{r.bytes[6] & 0x0Fu} << 24;
    }
    return sim::ata_Lba_48(r.bytes);
}

bool is_Ata_Verify(const sim::CommandRecord& r)
{
    return r.protocol == sim::Protocol::Ata && (r.opcode == 0x40 || r.opcode == 0x42);
}

// A waking verify of the run met an LBA still unreadable: the drive did not
// answer every command, and the transition's outcome is its own.
bool woke_On_Unreadable(const tRunRecord& run)
{
    return has_Option(run, "--transitionPower") && std::any_of(run.powerCommands.begin(), run.powerCommands.end(), [&](const sim::CommandRecord& r) {
        return is_Ata_Verify(r) && run.unreadable.contains(ata_Lba(r));
    });
}

std::string commands_Text(const std::vector<sim::CommandRecord>& commands)
{
    std::string text = "[";
    for (const sim::CommandRecord& r : commands)
    {
        text += text.size() > 1 ? "; " : "";
        const size_t shownBytes = r.protocol == sim::Protocol::NvmeAdmin ? 0 : std::min<size_t>(r.bytes.size(), 7);
        char byte[4];
        snprintf(byte, sizeof byte, "%02X", r.opcode);
        text += byte;
        for (size_t at = 1; at < shownBytes; ++at)
        {
            snprintf(byte, sizeof byte, " %02X", r.bytes[at]);
            text += byte;
        }
        if (r.protocol == sim::Protocol::NvmeAdmin)
        {
            text += " cdw10 " + std::to_string(r.bytes[40]) + " cdw11 " + std::to_string(r.bytes[44]);
        }
    }
    return text + "]";
}

// The commands a transition alone sends: START STOP UNIT with the word's
// modifier and condition and no other bit (SCSI); through the NVMe
// translation, Set Features of the power state the condition names, nothing
// for a condition it refuses; five one-sector verifies inside the drive's own
// capacity for active, SLEEP, or SET FEATURES EPC going to the word's
// condition (ATA).
bool sends_What_The_Word_Names(const sim::generatedDrive& d, const tPowerWord& word,
                               const std::vector<sim::CommandRecord>& sent)
{
    if (sim::is_Sas_Kind(d.kind))
    {
        const sim::Bytes cdb = {0x1B, 0x00, 0x00, word.scsiModifier, static_cast<uint8_t>(word.scsiCondition << 4),
                                0x00};
        return sent.size() == 1 && sent[0].protocol == sim::Protocol::Scsi && sent[0].bytes == cdb;
    }
    if (d.kind == sim::eGeneratedKind::Nvme)
    {
        const std::optional<uint32_t> state = nvme_State_Of(d, word);
        return state.has_value() ? sent.size() == 1 && le32_At(sent[0].bytes, 40) == 0x02 &&
                                       le32_At(sent[0].bytes, 44) == *state
                                 : sent.empty();
    }
    if (word.epcCondition.has_value())
    {
        return sent.size() == 1 && sent[0].opcode == 0xEF && sent[0].bytes[2] == *word.epcCondition &&
               sent[0].bytes[3] == 0x01 && sent[0].bytes[4] == 0x00 && sent[0].bytes[5] == 0x00;
    }
    if (word.scsiCondition == 1)
    {
        return sent.size() == 5 && std::all_of(sent.begin(), sent.end(), [&d](const sim::CommandRecord& r) {
                   const uint32_t blocks = r.opcode == 0x42 ? sim::ata_Count_48(r.bytes) : r.bytes[2];
                   return is_Ata_Verify(r) && blocks == 1 && ata_Lba(r) <= d.lastLba;
               });
    }
    return sent.size() == 1 && sent[0].opcode == 0xE6;
}

// A power operation's run against its outcome: the exit, and the lines after
// the device line (alone) or the run's last lines (beside another option).
void check_Power_Run(const tRunRecord& run, const tPowerOutcome& wanted, const std::string& printed, bool whole,
                     tFindings& findings)
{
    if (run.status != wanted.status)
    {
        findings.add("power", run, "exit " + std::to_string(run.status) + " where the power operation answers " +
                                       std::to_string(wanted.status));
    }
    const std::string lines = wanted.lines + FINAL_NEWLINE;
    if (texts_Judged() && (whole ? printed != lines : !printed.ends_with(lines)))
    {
        const size_t tail = std::min(printed.size(), lines.size());
        const std::string seen = whole ? printed : printed.substr(printed.size() - tail);
        findings.add("power", run,
                     "printed \"" + shown(seen) + "\" where the power operation prints \"" + shown(lines) + "\"");
    }
}

// Beside another option, the power operation runs last and sends what it
// sends alone: the run's last commands of its kind are those of the power
// operation's run alone.
void check_Power_Commands(const tRunRecord& alone, const tRunRecord& both, bool transition, tFindings& findings)
{
    const std::vector<sim::CommandRecord>& own = transition ? alone.powerCommands : alone.modeCommands;
    const std::vector<sim::CommandRecord>& sent = transition ? both.powerCommands : both.modeCommands;
    const auto same = [](const sim::CommandRecord& a, const sim::CommandRecord& b) {
        return a.protocol == b.protocol && a.opcode == b.opcode && a.bytes == b.bytes;
    };
    if (sent.size() < own.size() || !std::equal(own.begin(), own.end(), sent.end() - own.size(), same))
    {
        findings.add("power", both,
                     "sent " + commands_Text(sent) + " where orvik " + options_Text(alone) + " alone sends " +
                         commands_Text(own) + " last");
    }
}

// Alone: the mode check, every word, and a mode check after the seed's word
// of the awake states.
void check_Power(const sim::generatedDrive& d, tSeedHost& at, const tPowerMode& start,
                 const std::map<std::string, tRunRecord>& alone, tFindings& findings)
{
    const tRunRecord& check = alone.at("--checkPowerMode");
    check_Power_Run(check, {0, mode_Line(d, start)}, after_Device_Line(check.out, d), true, findings);
    for (const tPowerWord& word : POWER_WORDS)
    {
        const tRunRecord run = &word == &seed_Word(d) ? alone.at("--transitionPower")
                                                      : run_On(at, d, {"--transitionPower", word.word});
        if (woke_On_Unreadable(run))
        {
            continue;
        }
        check_Power_Run(run, transition_Outcome(d, word), after_Device_Line(run.out, d), true, findings);
        if (!sends_What_The_Word_Names(d, word, run.powerCommands))
        {
            findings.add("power", run,
                         "sent " + commands_Text(run.powerCommands) + ", not what " + word.word + " names");
        }
    }
    const tPowerWord& word = POWER_WORDS[d.seed % AWAKE_WORDS];
    const tRunRecord then = run_On(at, d, {"--transitionPower", word.word, "--checkPowerMode"});
    if (!woke_On_Unreadable(then))
    {
        // A transition that fails ends the run before the mode check.
        tPowerOutcome wanted = transition_Outcome(d, word);
        if (wanted.status == 0)
        {
            wanted.lines += mode_Line(d, mode_After(d, start, word));
        }
        check_Power_Run(then, wanted, after_Device_Line(then.out, d), true, findings);
    }
}

// ---- bellacrin_qovr ----------------------------------------------------------------

// The first line where two texts part, as "seen" where "wanted".
std::string first_Difference(const std::string& seen, const std::string& wanted)
{
    const std::vector<std::string> a = lines_Of(seen);
    const std::vector<std::string> b = lines_Of(wanted);
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
    {
        ++at;
    }
    const auto line = [at](const std::vector<std::string>& lines) {
        return at < lines.size() ? "\"" + shown(lines[at]) + "\"" : std::string("the end");
    };
    return "line " + std::to_string(at + 1) + " " + line(a) + " where " + line(b) + " stands";
}

// A value as a text stream writes it by default (six significant digits).
template <typename T>
std::string streamed(T value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The SSD check's file on an ATA solid-state drive: the hours of attribute 9
// with the milliseconds of raw bytes 4-6 in hundredths of an hour (single
// precision), the temperature of attribute 194, the life left of attribute
// 231's current value, the writes of attribute 241 times 1.074; a raw value
// of all ones leaves its field empty.
std::string expected_Health_File(const sim::generatedDrive& d)
{
    const sim::generatedAtaValues& v = d.ata;
    const float part = std::round(static_cast<float>(v.powerOnMilliseconds) / 3600000.0F * 100.0F) / 100.0F;
    const std::string hours = d.powerOnRawAllOnes ? "" : streamed(static_cast<float>(d.powerOnHours.value_or(0)) + part);
    const std::string temperature = d.temperatureRawAllOnes ? "" : std::to_string(d.temperature);
    return "POH,Temperature,SSDLifeLeft,CumWrites\n" + hours + "," + temperature + "," + std::to_string(v.lifeLeft) +
           "," + streamed(std::floor(static_cast<double>(v.lifetimeWrites) * 1.074 + 0.5)) + "\n";
}

// bellacrin_qovr -i and --qov on the drive: the numbers rule, -i's drive
// information as orvik -i prints it (the same report of the same drive), and
// the SSD check's file.
void check_Qovr(const sim::generatedDrive& d, const tRunRecord& orvikInfo, const tRunRecord& info,
                const tRunRecord& health, tFindings& findings)
{
    check_Numbers(d, info, findings);
    check_Numbers(d, health, findings);
    const std::string report = after_Device_Line(info.out, d);
    const std::string orvikReport = after_Device_Line(orvikInfo.out, d);
    if (report != orvikReport)
    {
        findings.add("qovr", info,
                     "the drive information parts from orvik -i's at " + first_Difference(report, orvikReport));
    }
    if (sim::is_Ata_Kind(d.kind) && d.solidState && health.healthFile != expected_Health_File(d))
    {
        findings.add("numbers", health,
                     "the SSD check file holds \"" + shown(health.healthFile) + "\" where the drive holds \"" +
                         shown(expected_Health_File(d)) + "\"");
    }
}

// The same drive with its pages laid out otherwise: the same exit and output.
void check_Relaid_Output(const tRunRecord& base, const tRunRecord& other, const sim::pageLayout& layout,
                         tFindings& findings)
{
    const std::string how = "pages laid out as " + sim::layout_Text(layout);
    if (other.status != base.status)
    {
        findings.add("qovr", other, how + ": exit " + std::to_string(other.status) +
                                        " where the standard layout exits " + std::to_string(base.status));
    }
    if (other.out != base.out)
    {
        findings.add("qovr", other, how + ": the output parts from the standard layout's at " +
                                        first_Difference(other.out, base.out));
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
        return {"--transitionPower", seed_Word(d).word};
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
    // Each operation beside each other option; --qov, beside the others
    // already, comes last and meets the power operations that run after it.
    static const std::vector<std::string> OPERATIONS = {"-i", "--plba", "--korvaneClean", "--qov"};
    static const std::vector<std::string> BESIDE = {"--checkPowerMode", "--transitionPower", "-i", "--plba",
                                                    "--korvaneClean", "--qov"};
    const tPowerMode start = power_Mode_Of(at.bench.fresh_Drive(d));
    std::map<std::string, tRunRecord> alone;
    for (const std::string& name : BESIDE)
    {
        alone[name] = run_On(at, d, options_Of(name, d));
        check_Run(alone[name], true);
    }
    check_Power(d, at, start, alone, findings);
    std::map<std::string, tRunRecord> qovr;
    for (const std::string& name : {std::string("-i"), std::string("--qov")})
    {
        qovr[name] = run_On(at, d, {name}, eProgram::qovr);
    }
    check_Qovr(d, alone["-i"], qovr["-i"], qovr["--qov"], findings);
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
            // A power operation after one that succeeds (one that fails may end the turn first).
            const std::optional<tPowerOutcome> power = power_Outcome(d, start, other);
            if (power.has_value() && alone[operation].status == 0)
            {
                if (!woke_On_Unreadable(both))
                {
                    check_Power_Run(both, *power, both.out, false, findings);
                }
                check_Power_Commands(alone[other], both, other == "--transitionPower", findings);
            }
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
        for (const std::string& operation : {std::string("-i"), std::string("--qov")})
        {
            const tRunRecord base = run_On(at, plain, {operation}, eProgram::qovr);
            check_Numbers(d, base, findings);
            for (const sim::pageLayout& layout : {d.layout, every})
            {
                if (layout == standard)
                {
                    continue;
                }
                const tRunRecord other = layout == d.layout
                                             ? qovr.at(operation)
                                             : run_On(at, sim::relaid(d, layout), {operation}, eProgram::qovr);
                check_Relaid_Output(base, other, layout, findings);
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

// Each state a reader could take for another stands on some drive of the
// fast set: a change of the generator that loses one shows here.
TEST(GeneratedDrives, TheFastSeedsHoldEveryReadingState)
{
    using sim::eEpcState;
    using sim::generatedDrive;
    const auto ata = [](const generatedDrive& d) { return sim::is_Ata_Kind(d.kind); };
    const auto nvme = [](const generatedDrive& d) { return d.kind == sim::eGeneratedKind::Nvme; };
    const auto attributeMinutes = [](const generatedDrive& d) {
        return uint64_t{d.powerOnHours.value_or(0)} * 60 + d.ata.powerOnMilliseconds / 60000;
    };
    struct tState
    {
        const char* what;
        std::function<bool(const generatedDrive&)> holds;
    };
    const tState states[] = {
        {"EPC supported and enabled", [&](const generatedDrive& d) { return ata(d) && d.epc == eEpcState::Enabled; }},
        {"EPC supported, not enabled, the drive in standby (the words' order shows in the mode line)",
         [&](const generatedDrive& d) {
             return ata(d) && d.epc == eEpcState::Supported && d.ataPowerCount == 0x00;
         }},
        {"no EPC, the drive idle", [&](const generatedDrive& d) {
             return ata(d) && d.epc == eEpcState::None && d.ataPowerCount == 0x80;
         }},
        {"the hours and sectors of attributes 9, 241 and 242 alone",
         [&](const generatedDrive& d) { return ata(d) && !d.ata.generalStatistics; }},
        {"the statistic's hours above attribute 9's", [&](const generatedDrive& d) {
             return ata(d) && d.ata.generalStatistics && !d.powerOnRawAllOnes &&
                    uint64_t{d.ata.statisticHours} * 60 > attributeMinutes(d);
         }},
        {"attribute 9's hours and milliseconds above the statistic's", [&](const generatedDrive& d) {
             return ata(d) && d.ata.generalStatistics && !d.powerOnRawAllOnes && d.ata.powerOnMilliseconds != 0 &&
                    uint64_t{d.ata.statisticHours} * 60 < attributeMinutes(d);
         }},
        {"attribute 9 all ones beside the statistic",
         [&](const generatedDrive& d) { return ata(d) && d.powerOnRawAllOnes; }},
        {"temperatures of the device statistics",
         [&](const generatedDrive& d) { return ata(d) && d.ata.temperatureStatistics; }},
        {"temperatures of the SCT status alone", [&](const generatedDrive& d) {
             return ata(d) && !d.ata.temperatureStatistics && d.ata.sctStatus;
         }},
        {"temperatures of attribute 194 alone", [&](const generatedDrive& d) {
             return ata(d) && !d.temperatureElsewhere && !d.temperatureRawAllOnes;
         }},
        {"attribute 194 all ones and no other temperature",
         [&](const generatedDrive& d) { return ata(d) && !d.temperatureElsewhere && d.temperatureRawAllOnes; }},
        {"a utilization statistic supported and not valid", [&](const generatedDrive& d) {
             return ata(d) && d.ata.generalStatistics && !d.ata.utilization.has_value();
         }},
        {"the solid-state statistics' endurance",
         [&](const generatedDrive& d) { return ata(d) && d.ata.solidStateStatistics; }},
        {"endurance from attribute 231's life left", [&](const generatedDrive& d) {
             return ata(d) && d.solidState && !d.ata.solidStateStatistics;
         }},
        {"extended self-test minutes past FEh",
         [&](const generatedDrive& d) { return ata(d) && d.ata.longSelfTestMinutes >= 0xFF; }},
        {"no extended self-test time", [&](const generatedDrive& d) { return ata(d) && d.ata.longSelfTestMinutes == 0; }},
        {"page 0Dh without a reading beside page 2Fh's",
         [](const generatedDrive& d) { return sim::is_Sas_Kind(d.kind) && d.temperatureUnread; }},
        {"a SAS solid-state drive's endurance", [](const generatedDrive& d) { return d.kind == sim::eGeneratedKind::SasSsd; }},
        {"NVMe data units written past 64 bits",
         [&](const generatedDrive& d) { return nvme(d) && d.nvme.dataUnitsWrittenHigh != 0; }},
        {"an NVMe medium made read only",
         [&](const generatedDrive& d) { return nvme(d) && d.nvme.criticalWarning == 0x08; }},
        {"an NVMe drive's degraded reliability",
         [&](const generatedDrive& d) { return nvme(d) && d.nvme.criticalWarning == 0x04; }},
        {"no NVMe extended self-test time",
         [&](const generatedDrive& d) { return nvme(d) && d.nvme.longSelfTestMinutes == 0; }},
        {"no self-test run", [](const generatedDrive& d) { return d.selfTests.empty(); }},
        {"a newest self-test that passed",
         [](const generatedDrive& d) { return !d.selfTests.empty() && !d.selfTests.back().failed; }},
        {"a newest self-test that failed",
         [](const generatedDrive& d) { return !d.selfTests.empty() && d.selfTests.back().failed; }},
    };
    std::vector<generatedDrive> drives;
    for (uint64_t seed = FAST_SEEDS_FROM; seed < FAST_SEEDS_FROM + FAST_SEEDS; ++seed)
    {
        drives.push_back(sim::generate_Drive(seed));
    }
    for (const tState& state : states)
    {
        EXPECT_TRUE(std::any_of(drives.begin(), drives.end(), state.holds)) << "no fast seed holds " << state.what;
    }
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
// set prints each drive and what -i, the clean, --plba and --qov print on it,
// and bellacrin_qovr's --qov with its SSD check file.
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
            for (const char* option : {"-i", "--korvaneClean", "--plba", "--qov"})
            {
                const tRunRecord run = run_On(at, d, options_Of(option, d));
                std::cout << "---- orvik " << options_Text(run) << ": exit " << run.status << ", writes "
                          << writes_Text(run.writes) << "\n"
                          << run.out;
            }
            const tRunRecord health = run_On(at, d, {"--qov"}, eProgram::qovr);
            std::cout << "---- bellacrin_qovr --qov: exit " << health.status << "\n"
                      << health.out << "---- its SSD check file:\n"
                      << health.healthFile;
        }
    }
    check_Seeds(first, count);
}
