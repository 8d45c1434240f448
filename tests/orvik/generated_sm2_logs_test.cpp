// A rule every SM2 log keeps, checked on logs drawn from seeds
// (sm2_log_generator.h) through orvik --qov and bellacrin_qovr --qov, each on
// a simulated drive that serves the log:
//
//   a placeholder - all ones in a count's own width - in any count of any
//   frame but the newest gives the exit code, the printed lines and every
//   field of the files the run writes (orvik's health CSV, bellacrin_qovr's
//   frame CSV) but those of that frame's row, as the log in which that
//   frame's count is the nearest older frame's count (a running total) or 0
//   (a count the frame keeps for itself); and that frame's row, where a
//   file has one, shows the count as no value (an empty field).
//
// Each log puts one placeholder at a time, in each counter of the SM2 frame
// counter table (frame_counters.h), at a frame the log draws for it: where
// that log reads the same under both programs' windows (a frame within a
// window's reach, never at its edge: sm2_log_generator.h). A count with no
// such frame has no such log: it is left out. bellacrin_qovr judges the logs of ATA drives only; the file it
// pulls the log into holds the placeholder and is not compared.
//
// The fast suite runs a fixed set of seeds. By hand:
//   GENERATED_SM2_SEED=<first seed> GENERATED_SM2_COUNT=<logs>
//     build/normal/tests/orvik/orvik_tests --gtest_filter='GeneratedSm2Logs.SeedsFromTheEnvironment'
// GENERATED_SM2_SHOW set prints each log as drawn, and each program's exit
// code and files on it. A failing seed prints the log, the count and frame,
// and what differed.
#include "sm2_log_runs.h"

#include "frame_counters.h"
#include "seed_runs.h"
#include "sm2_log_generator.h"
#include "sm2_window_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using sm2_generator::generatedLog;

constexpr uint64_t FAST_SEEDS_FROM = 1;
constexpr uint64_t FAST_SEEDS = 96;
constexpr uint64_t FAST_BATCHES = 6;

// The generator's count for each counter of the SM2 frame counter table.
struct tCounterMapping
{
    tessaly_parser::frameCounter counter;
    sm2_generator::generatedCount count;
};
constexpr tCounterMapping COUNTER_MAPPINGS[] = {
    {tessaly_parser::COUNTER_RETIRED_SECTORS, sm2_generator::generatedCount::retiredSectors},
    {tessaly_parser::COUNTER_SPIN_RETRIES, sm2_generator::generatedCount::spinRetries},
    {tessaly_parser::COUNTER_POWER_CYCLES, sm2_generator::generatedCount::powerCycles},
    {tessaly_parser::COUNTER_IOEDC, sm2_generator::generatedCount::ioedcErrors},
    {tessaly_parser::COUNTER_UNCORRECTABLE, sm2_generator::generatedCount::uncorrectableErrors},
    {tessaly_parser::COUNTER_COMMAND_TIMEOUTS, sm2_generator::generatedCount::commandTimeouts},
    {tessaly_parser::COUNTER_TIMEOUTS_OVER_5S, sm2_generator::generatedCount::commandTimeoutsOver5s},
    {tessaly_parser::COUNTER_TIMEOUTS_OVER_7S, sm2_generator::generatedCount::commandTimeoutsOver7s},
    {tessaly_parser::COUNTER_SHOCKS, sm2_generator::generatedCount::shocks},
    {tessaly_parser::COUNTER_EMERGENCY_RETRACTS, sm2_generator::generatedCount::emergencyRetracts},
    {tessaly_parser::COUNTER_LOAD_UNLOADS, sm2_generator::generatedCount::loadUnloads},
    {tessaly_parser::COUNTER_PENDING_SECTORS, sm2_generator::generatedCount::pendingSectors},
    {tessaly_parser::COUNTER_CRC_ERRORS, sm2_generator::generatedCount::crcErrors},
    {tessaly_parser::COUNTER_SECTORS_WRITTEN, sm2_generator::generatedCount::sectorsWritten},
    {tessaly_parser::COUNTER_SECTORS_READ, sm2_generator::generatedCount::sectorsRead},
    {tessaly_parser::COUNTER_SCSI_RETIRED_SECTORS, sm2_generator::generatedCount::scsiRetiredSectors},
    {tessaly_parser::COUNTER_SCSI_IOEDC, sm2_generator::generatedCount::scsiIoedcErrors},
    {tessaly_parser::COUNTER_SCSI_LOAD_UNLOADS, sm2_generator::generatedCount::scsiLoadUnloads},
    {tessaly_parser::COUNTER_SCSI_COMMAND_TIMEOUTS, sm2_generator::generatedCount::scsiCommandTimeouts},
    {tessaly_parser::COUNTER_REALLOCATED_CANDIDATES, sm2_generator::generatedCount::reallocatedCandidates},
    {tessaly_parser::COUNTER_COM_RESETS, sm2_generator::generatedCount::comResets},
    {tessaly_parser::COUNTER_G_LIST_ENTRIES, sm2_generator::generatedCount::gListEntries},
    {tessaly_parser::COUNTER_HEAD_WRITE_FAULTS, sm2_generator::generatedCount::headWriteFaults},
};

std::optional<sm2_generator::generatedCount> generated_Count_Of(tessaly_parser::frameCounter counter)
{
    for (const tCounterMapping& m : COUNTER_MAPPINGS)
    {
        if (m.counter == counter)
        {
            return m.count;
        }
    }
    return std::nullopt;
}

using seed_runs::eProgram;
using seed_runs::environment_Number;
using seed_runs::program_Name;

using sm2_runs::split;
using sm2_runs::tLogHost;
using sm2_runs::tRunResult;

// The line of a file that stands for the frame at `rank` (newest first) and
// may differ: orvik's health CSV has a row per record after its header;
// bellacrin_qovr's frame CSV one row, of the frame at rank 1. npos: none.
size_t own_Row(const std::string& name, size_t rank)
{
    if (name.ends_with("_prm.csv"))
    {
        return rank == 1 ? 1 : std::string::npos;
    }
    return name.ends_with(".csv") ? 1 + rank : std::string::npos;
}

// What differs between the run on the log as drawn and on the log with the
// placeholder, but the placeholder frame's own row.
std::vector<std::string> differences(const tRunResult& drawn, const tRunResult& spoiled, size_t rank)
{
    std::vector<std::string> found;
    if (drawn.status != spoiled.status)
    {
        found.push_back("exit " + std::to_string(spoiled.status) + ", not " + std::to_string(drawn.status));
    }
    if (drawn.out != spoiled.out)
    {
        found.push_back("printed\n" + spoiled.out + "\nnot\n" + drawn.out);
    }
    for (const auto& [name, contents] : drawn.files)
    {
        if (name.ends_with(".SM2"))
        {
            continue; // the pulled log itself
        }
        const auto other = spoiled.files.find(name);
        if (other == spoiled.files.end())
        {
            found.push_back("no " + name);
            continue;
        }
        const std::vector<std::string> expected = split(contents, '\n');
        const std::vector<std::string> got = split(other->second, '\n');
        if (expected.size() != got.size())
        {
            found.push_back(name + ": " + std::to_string(got.size()) + " lines, not " + std::to_string(expected.size()));
            continue;
        }
        const size_t own = own_Row(name, rank);
        for (size_t line = 0; line < expected.size(); ++line)
        {
            if (line == own || expected[line] == got[line])
            {
                continue;
            }
            const std::vector<std::string> header = split(expected.front(), ',');
            const std::vector<std::string> a = split(expected[line], ',');
            const std::vector<std::string> b = split(got[line], ',');
            for (size_t field = 0; field < std::max(a.size(), b.size()); ++field)
            {
                const std::string x = field < a.size() ? a[field] : "(none)";
                const std::string y = field < b.size() ? b[field] : "(none)";
                if (x != y)
                {
                    found.push_back(name + " line " + std::to_string(line) + " " +
                                    (field < header.size() ? header[field] : std::to_string(field)) + ": '" + y +
                                    "', not '" + x + "'");
                }
            }
        }
    }
    for (const auto& [name, contents] : spoiled.files)
    {
        if (!drawn.files.contains(name))
        {
            found.push_back("an extra file " + name);
        }
    }
    return found;
}

// The column of orvik's health CSV that shows a count in its frame's row
// (its delta, for a running total the row keeps as a change); none for a
// count the CSV does not show.
const char* csv_Column_Of(sm2_generator::generatedCount count)
{
    using enum sm2_generator::generatedCount;
    switch (count)
    {
    case retiredSectors:
    case scsiRetiredSectors: return "RetiredSect";
    case spinRetries: return "SpinRetryCount";
    case powerCycles: return "PwrCycle";
    case uncorrectableErrors: return "UncorrectableErrors";
    case commandTimeouts:
    case scsiCommandTimeouts: return "CmdTimeout";
    case commandTimeoutsOver5s: return "CmdTimeoutOver5Sec";
    case commandTimeoutsOver7s: return "CmdTimeoutOver7.5Sec";
    case emergencyRetracts: return "EmergencyRetractCount";
    case loadUnloads:
    case scsiLoadUnloads: return "LoadUnload";
    case pendingSectors:
    case reallocatedCandidates: return "PendingSpare";
    case crcErrors: return "CRC";
    case sectorsWritten: return "CumSectorWritten";
    case sectorsRead: return "CumSectorRead";
    case comResets: return "Reset";
    case gListEntries: return "CumGlist";
    default: return nullptr;
    }
}

// A placeholder is no value: the placeholder frame's own row of a file shows
// the count's field empty (orvik's health CSV, where the frame's record is
// one of its rows; bellacrin_qovr's frame CSV, whose one row is frame 1's,
// for the sectors read and written).
std::vector<std::string> placeholder_Shown(const tRunResult& spoiled, sm2_generator::generatedCount count,
                                           size_t rank)
{
    std::vector<std::string> found;
    const char* column = csv_Column_Of(count);
    for (const auto& [name, contents] : spoiled.files)
    {
        const bool frameCsv = name.ends_with("_prm.csv");
        if (!name.ends_with(".csv") || column == nullptr ||
            (frameCsv && count != sm2_generator::generatedCount::sectorsRead &&
             count != sm2_generator::generatedCount::sectorsWritten))
        {
            continue;
        }
        const std::vector<std::string> lines = split(contents, '\n');
        const size_t own = own_Row(name, rank);
        if (lines.empty() || own >= lines.size())
        {
            continue;
        }
        const std::vector<std::string> header = split(lines.front(), ',');
        const std::vector<std::string> fields = split(lines[own] + ",", ',');
        const auto at = std::find(header.begin(), header.end(), column);
        const size_t field = static_cast<size_t>(at - header.begin());
        if (at != header.end() && field < fields.size() && !fields[field].empty())
        {
            found.push_back(name + " line " + std::to_string(own) + " " + column + ": '" + fields[field] +
                            "', not an empty field");
        }
    }
    return found;
}

// The rule on one log through one program: every count's placement. What
// broke, one text per count and difference.
std::vector<std::string> check_Log(const generatedLog& g, eProgram program)
{
    std::vector<std::string> broken;
    if (program == eProgram::qovr && g.interfaceType != 8)
    {
        return broken;
    }
    // Each program's runs of a seed have a folder of their own: the suite
    // runs the programs' batches side by side.
    tLogHost host("generated_sm2_" + std::string(program_Name(program)) + "_" + std::to_string(g.seed),
                  g.interfaceType, g.log);
    sim::splitMix64 draw(g.seed ^ 0xA5A5A5A5A5A5A5A5ULL);
    const tRunResult drawn = host.run(program, g.log);
    if (std::getenv("GENERATED_SM2_SHOW") != nullptr)
    {
        std::cout << "  " << program_Name(program) << " exits " << drawn.status << " on the log as drawn\n";
        for (const auto& [name, contents] : drawn.files)
        {
            if (!name.ends_with(".SM2"))
            {
                std::cout << "  " << name << ":\n" << contents;
            }
        }
    }
    // Every counter of the table, where this log gives it a frame.
    for (const tessaly_parser::frameCounterRow& row : tessaly_parser::frame_Counter_Rows())
    {
        const std::optional<sm2_generator::generatedCount> count = generated_Count_Of(row.counter);
        const auto placed = std::find_if(g.placements.begin(), g.placements.end(),
                                         [&](const sm2_generator::placement& p) { return count == p.count; });
        if (placed == g.placements.end())
        {
            continue;
        }
        const sm2_generator::placement& p = *placed;
        generatedLog spoiled = g;
        sm2_generator::put_Placeholder(p.count, spoiled.frame(p.frame), draw);
        const tRunResult got = host.run(program, spoiled.log);
        std::vector<std::string> found = differences(drawn, got, p.frame);
        const std::vector<std::string> shown = placeholder_Shown(got, p.count, p.frame);
        found.insert(found.end(), shown.begin(), shown.end());
        for (const std::string& d : found)
        {
            std::ostringstream text;
            text << program_Name(program) << ": " << sm2_generator::mapping_Of(p.count).name << " in frame "
                 << p.frame << " (" << g.frame_Hours(p.frame) << " h, "
                 << sm2_generator::bytes_Text(p.count, spoiled.frame(p.frame)) << "): " << d;
            broken.push_back(text.str());
        }
    }
    return broken;
}

void check_Seeds(uint64_t first, uint64_t count, const std::vector<eProgram>& programs)
{
    const bool show = std::getenv("GENERATED_SM2_SHOW") != nullptr;
    for (uint64_t seed = first; seed < first + count; ++seed)
    {
        const generatedLog g = sm2_generator::generate_Log(seed);
        if (show)
        {
            std::cout << g.description();
        }
        std::vector<std::string> broken;
        for (eProgram program : programs)
        {
            const std::vector<std::string> found = check_Log(g, program);
            broken.insert(broken.end(), found.begin(), found.end());
        }
        if (!broken.empty())
        {
            std::string text = g.description();
            for (const std::string& b : broken)
            {
                text += "  " + b + "\n";
            }
            ADD_FAILURE() << text;
        }
    }
}
} // namespace

namespace
{
// The oracle's windows, worked by hand from the grading's window rules:
// frames newest first at the hours given (all timed records unless marked).
struct tWindowCase
{
    const char* what;
    std::vector<sm2_oracle::frameTime> frames;
    size_t e12, e24, e60;
    double shortHours, dayHours, longHours;
    std::optional<size_t> shortReach, dayReach, longReach; // frame indexes
};

std::vector<sm2_oracle::frameTime> hours_Back(std::initializer_list<double> spans)
{
    std::vector<sm2_oracle::frameTime> frames;
    for (double span : spans)
    {
        frames.push_back({true, true, 1000.0 - span});
    }
    return frames;
}

std::vector<sm2_oracle::frameTime> hourly(size_t n)
{
    std::vector<sm2_oracle::frameTime> frames;
    for (size_t i = 0; i < n; ++i)
    {
        frames.push_back({true, true, 1000.0 - static_cast<double>(i)});
    }
    return frames;
}

} // namespace

TEST(Sm2WindowOracle, WindowEndsHoursAndReachFrames)
{
    // A frame the analysis cannot place (no reach frame, no record) and a
    // factory frame (timed, no record) among hourly frames.
    std::vector<sm2_oracle::frameTime> untimed = hourly(14);
    untimed[12].timed = false;
    std::vector<sm2_oracle::frameTime> factory = hourly(14);
    factory[12].record = false;
    // 61 records: 0 .. 58 every 0.4 hours (record 58 at 23.2 hours back),
    // record 59 at 25 hours back or 25.01, record 60 at 26.
    const auto long_Log = [](double span59) {
        std::vector<sm2_oracle::frameTime> frames;
        for (size_t i = 0; i < 59; ++i)
        {
            frames.push_back({true, true, 2000.0 - 0.4 * static_cast<double>(i)});
        }
        frames.push_back({true, true, 2000.0 - span59});
        frames.push_back({true, true, 2000.0 - 26.0});
        return frames;
    };
    const tWindowCase cases[] = {
        // Two records 30 hours apart: the day is record 0 alone (1.0 hour).
        {"two records 30 h apart", hours_Back({0, 30}), 1, 0, 1, 30.0, 1.0, 30.0, {}, {1}, {}},
        // Record 25 is the first 25 hours back: the day ends at 24 (24 h) and stops.
        {"31 hourly records", hourly(31), 11, 24, 30, 11.0, 24.0, 30.0, {12}, {25}, {}},
        // A day of 24.00 hours stops; of 23.99 it moves to the next record.
        {"day of 24 h", hours_Back({0, 24, 26, 60}), 3, 1, 3, 60.0, 24.0, 60.0, {}, {2}, {}},
        {"day of 23.99 h", hours_Back({0, 23.99, 26, 60}), 3, 2, 3, 60.0, 26.0, 60.0, {}, {3}, {}},
        // The long window ends at record 59 only past 25 hours, and its pass
        // ends there: the day, still at record 58's 23.2 hours, stays.
        {"record 59 at 25 h", long_Log(25.0), 11, 59, 60, 4.4, 25.0, 26.0, {12}, {60}, {}},
        {"record 59 at 25.01 h", long_Log(25.01), 11, 58, 59, 4.4, 23.2, 25.01, {12}, {59}, {60}},
        // A window's reach frame is the next older timed frame: past an
        // untimed frame, onto a factory frame.
        {"an untimed frame past e12", untimed, 11, 12, 12, 11.0, 13.0, 13.0, {13}, {}, {}},
        {"a factory frame past e12", factory, 11, 12, 12, 11.0, 13.0, 13.0, {12}, {}, {}},
        // A span below 0.001 hours is adjusted by 1.0.
        {"two frames 1.8 s apart", hours_Back({0, 0.0005}), 1, 1, 1, 1.0005, 1.0005, 1.0005, {}, {}, {}},
    };
    for (const tWindowCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::optional<sm2_oracle::windows> w = sm2_oracle::find_Windows(c.frames);
        ASSERT_TRUE(w.has_value());
        EXPECT_EQ(w->shortWindow.end, c.e12);
        EXPECT_EQ(w->dayWindow.end, c.e24);
        EXPECT_EQ(w->longWindow.end, c.e60);
        EXPECT_NEAR(w->shortWindow.hours, c.shortHours, 0.001);
        EXPECT_NEAR(w->dayWindow.hours, c.dayHours, 0.001);
        EXPECT_NEAR(w->longWindow.hours, c.longHours, 0.001);
        EXPECT_EQ(w->shortWindow.reachFrame, c.shortReach);
        EXPECT_EQ(w->dayWindow.reachFrame, c.dayReach);
        EXPECT_EQ(w->longWindow.reachFrame, c.longReach);
    }
    EXPECT_FALSE(sm2_oracle::find_Windows(hours_Back({0})).has_value()) << "one record has no windows";
}

// The fast set puts placeholders where the windows' edges make the rule
// matter: a running total's at a window's end record (its delta is taken
// against the reach frame, which keeps the count the reference log copies),
// a count of the frame's own beyond the short window, and a count that the
// edges leave without a frame at all.
TEST(GeneratedSm2Logs, TheFastSeedsPlaceAtTheWindowsEdges)
{
    std::set<std::string> seen;
    for (uint64_t seed = FAST_SEEDS_FROM; seed < FAST_SEEDS_FROM + FAST_SEEDS; ++seed)
    {
        const generatedLog g = sm2_generator::generate_Log(seed);
        const std::optional<sm2_oracle::windows> w = sm2_oracle::find_Windows(sm2_generator::frame_Times(g.log.frames));
        if (!w)
        {
            continue;
        }
        for (const sm2_generator::placement& p : g.placements)
        {
            const bool running = sm2_generator::mapping_Of(p.count).kind == sm2_generator::countKind::runningTotal;
            if (running && p.frame == w->shortWindow.endFrame)
            {
                seen.insert("a running total at e12");
            }
            if (running && p.frame == w->longWindow.endFrame && w->longWindow.reachFrame)
            {
                seen.insert("a running total at e60");
            }
            if (!running && p.frame > w->shortWindow.endFrame &&
                (p.count == sm2_generator::generatedCount::comResets ||
                 p.count == sm2_generator::generatedCount::headWriteFaults))
            {
                seen.insert("a count of the frame's own past e12");
            }
        }
        for (const std::string& out : g.leftOut)
        {
            if (out.find("window's edge") != std::string::npos)
            {
                seen.insert("a count left out at the windows' edges");
            }
        }
    }
    for (const char* state : {"a running total at e12", "a running total at e60", "a count of the frame's own past e12",
                              "a count left out at the windows' edges"})
    {
        EXPECT_TRUE(seen.contains(state)) << "no seed of the fast set holds: " << state;
    }
}

// Every counter of the table has a count the generator draws, of the same
// kind, that the fast set puts a placeholder in: a row added to the table
// later fails here until the generator draws it.
TEST(GeneratedSm2Logs, EveryCounterOfTheTableIsDrawn)
{
    for (const tessaly_parser::frameCounterRow& row : tessaly_parser::frame_Counter_Rows())
    {
        SCOPED_TRACE(row.name);
        const std::optional<sm2_generator::generatedCount> count = generated_Count_Of(row.counter);
        ASSERT_TRUE(count.has_value()) << "no count of the generator stands for this counter";
        const bool runningTotal = row.kind == tessaly_parser::counterKind::runningTotal;
        EXPECT_EQ(sm2_generator::mapping_Of(*count).kind == sm2_generator::countKind::runningTotal, runningTotal);
        bool placedSomewhere = false;
        for (uint64_t seed = FAST_SEEDS_FROM; seed < FAST_SEEDS_FROM + FAST_SEEDS && !placedSomewhere; ++seed)
        {
            const generatedLog g = sm2_generator::generate_Log(seed);
            placedSomewhere = std::any_of(g.placements.begin(), g.placements.end(),
                                          [&](const sm2_generator::placement& p) { return p.count == *count; });
        }
        EXPECT_TRUE(placedSomewhere) << "no seed of the fast set puts a placeholder in it";
    }
}

// The fast set, in batches that the suite runs side by side, program by program.
class GeneratedSm2Batch : public testing::TestWithParam<seed_runs::programBatch>
{
};

TEST_P(GeneratedSm2Batch, PlaceholderReadsAsTheNearestOlderCount)
{
    const uint64_t batch = FAST_SEEDS / FAST_BATCHES;
    check_Seeds(FAST_SEEDS_FROM + std::get<1>(GetParam()) * batch, batch, {std::get<0>(GetParam())});
}

INSTANTIATE_TEST_SUITE_P(FastSeeds, GeneratedSm2Batch,
                         testing::Combine(testing::Values(eProgram::orvik, eProgram::qovr),
                                          testing::Range(uint64_t{0}, FAST_BATCHES)),
                         seed_runs::batch_Name<testing::TestParamInfo<seed_runs::programBatch>>);

// By hand: the seeds the environment names (GENERATED_SM2_SEED, the first;
// GENERATED_SM2_COUNT, how many, 1 when not given).
TEST(GeneratedSm2Logs, SeedsFromTheEnvironment)
{
    if (std::getenv("GENERATED_SM2_SEED") == nullptr)
    {
        GTEST_SKIP() << "GENERATED_SM2_SEED names no seed";
    }
    check_Seeds(environment_Number("GENERATED_SM2_SEED", 0), environment_Number("GENERATED_SM2_COUNT", 1),
                {eProgram::orvik, eProgram::qovr});
}
