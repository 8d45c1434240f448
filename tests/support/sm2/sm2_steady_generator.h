// Test support: SM2 logs whose counts grow at a steady rate, drawn from a
// seed, and the placeholders a rule puts in them - for the rule that a
// change and its hours come from the same frames: a count that grows by the
// same number of events every hour gives every window the same figure
// whichever frames hold it, as long as some change is read within the
// window's reach.
//
// The log. An ATA or a SAS drive, 2 to 80 frames on a grid of a drawn step
// (3 minutes to a day); the distances between frames are drawn multiples of
// the step, minutes to days apart, now and then a summary frame among them
// (which places no G-list, no SCSI-family device fields and, in the 1380h
// layout, no write faults: a frame that holds no count, as a placeholder).
// Every count grows by a whole number of events per step, so every change
// between two frames is the rate times the hours between them exactly: a
// running total is its start plus that growth, a count of the frame's own is
// the events since the frame next older (the oldest frame's is 0, it covers
// no hours). A grid finer than an hour makes some rates impossible (a rate
// of 2 an hour cannot grow steadily across 3 minutes): such a count is
// drawn quiet, or at a rate the grid carries. Now and then the running
// totals a window's rate reads (ATA logs: a SCSI-family frame keeps the
// counts of its rates for itself) jump by a burst of events between two
// frames beyond the reach of every window that reads them (orvik's reach
// frame of the window, bellacrin_qovr's frame 12 or 60), often just past it:
// no window's figure sees it, and no placeholder may let it in.
//
// The rates. Each count that a program grades is drawn quiet, low or high
// for orvik, and the figure each program reads of it is worked out here
// (sm2_window_oracle.h) from the frames' hours and counts, apart from the
// product:
//   low:  the figure is at most half the limit of the metric's lowest level,
//         so no placeholder can raise it: a rate of a window of orvik is the
//         grading's own figure (the change over the reach R, over the window's
//         hours W: r x T / W, which for irregular frames exceeds r); the
//         day's G-list growth is at most 500 and the command timeouts of the
//         whole log at most 249 (placeholders only shrink them); the
//         SCSI-family IOEDC byte at most 1 in every frame;
//   high: the figure is at least twice the limit of the metric's top level,
//         and what the top level asks of the newest record holds at every
//         record that could be the newest holding one: every change between
//         two neighbouring frames within the reach (a running total), every
//         count a record of the window keeps (the frame's own), is past the
//         newest threshold (CRC above 1, shocks above 20, retired and pending
//         sectors above 5, write faults above 2500, the SCSI-family IOEDC
//         byte above 5), the G-list grows by more than 1000 between any two
//         records of the day and the timeouts by more than 499 between any
//         two frames; so the level stays whatever placeholders do, as long
//         as a change is read. A high count also keeps the sums of the short
//         window below their 16-bit stops (resets, write faults) and every
//         frame's count below all ones in its width.
// The log's class for a program: half when every metric it grades is low or
// quiet, twice when every one is low, quiet or high and one at least is
// high; unchecked otherwise. orvik's class is drawn; bellacrin_qovr's is
// worked out, on ATA logs of 3 frames or more whose every distance is whole
// hours (it reads whole hours, attribute 9's low 32 bits: only there are its
// figures exact): its windows are frames 1 .. d, a rate is the change
// between the newest and the oldest frame of 1 .. d holding the count over
// the whole hours between them (a count of the frame's own: summed over the
// frames holding it, over the window's hours in the share they cover), and
// "Latest" is frame 1's count less the nearest older frame's holding it (a
// running total), frame 1's count (the frame's own), none where frame 1
// holds none; high asks a figure at least twice the limit, a window of n frames within
// the log (n below the frame count) and a latest change past its threshold.
//
// The placeholders. Each log draws variants, each a set of counts and the
// frames (newest first) where they hold all ones: one frame, a run of any
// length anywhere, a run ending at a window's end record or starting at its
// reach frame, the newest frames, all frames but one, all frames, all but
// the newest two, every other frame, frames scattered at random.
//
// The claim a rule checks, for each program and variant: the run on the log
// with the placeholders gives the exit code and the printed lines of its
// twin - the log as drawn with every count standing still whose metric the
// placeholders leave with no change read within its reach (quiet_Counts). A
// half log's twin is healthy (exit 0). "No change read" for orvik: a running
// total with no record of the window whose delta is taken against a frame
// within the reach; a count of the frame's own with no record of the window
// but the log's oldest holding it (that one counts no hours); a day reading
// (sectors written, sectors read, G-list) with fewer than two records of the
// day holding it (the workload: either of its counts); the SCSI-family IOEDC byte with no record but the oldest
// holding it. For bellacrin_qovr: a running total with fewer than two frames
// of 1 .. d holding it, or frame 1 not holding it; a count of the frame's own
// with frame 1 not holding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "seed_runs.h"
#include "sim_drive_generator.h"
#include "sm2_builder.h"
#include "sm2_log_generator.h"

namespace sm2_steady
{
using sm2_generator::generatedCount;
using seed_runs::eProgram;

// The metrics of the health checks that a steady count can raise.
enum class steadyMetric : uint8_t
{
    crc,
    shocks,
    writeFaults,
    resets,
    retired,
    pending,
    ioedc,
    workload,
    gList,
    timeouts,
};
const char* metric_Name(steadyMetric metric);

enum class countLevel : uint8_t
{
    quiet,
    low,
    high,
};

enum class logClass : uint8_t
{
    unchecked,
    half,
    twice,
};
const char* class_Name(logClass c);

// One count of the log: its growth per grid step, its value at the oldest
// frame (a running total) and what was drawn for it.
struct steadyCount
{
    generatedCount count;
    uint64_t perStep = 0;
    uint64_t start = 0;
    countLevel drawn = countLevel::quiet; // for orvik
    double perHour = 0.0;
};

// A program's reading of one metric of the log as drawn: its level, none
// when the figure is neither low nor high.
struct metricReading
{
    steadyMetric metric;
    std::optional<countLevel> level;
    double figure;
    double perHour; // the count's growth an hour (the workload: sectors written and read)
};

// Placeholders: the counts and the frames (newest first) that hold all ones.
struct placeholderVariant
{
    std::string what;
    std::vector<generatedCount> counts;
    std::vector<size_t> frames;
};

struct steadyLog
{
    uint64_t seed = 0;
    uint8_t interfaceType = 8;
    uint64_t stepCentihours = 0;  // the grid, in hundredths of an hour
    bool wholeHours = false;      // every distance between frames is whole hours
    sm2_builder::logValues log;   // frames newest first
    std::vector<steadyCount> counts;
    logClass orvik = logClass::unchecked;
    logClass qovr = logClass::unchecked;
    std::vector<metricReading> orvikReadings;
    std::vector<metricReading> qovrReadings;
    std::vector<placeholderVariant> variants;
    bool burst = false; // a burst of events beyond every window's reach
    std::string drawn;

    logClass class_For(eProgram program) const { return program == eProgram::orvik ? orvik : qovr; }
    std::string description() const;
};

steadyLog generate_Steady_Log(uint64_t seed);

// The log with the variant's placeholders (a count kept per head: all ones
// in one drawn head or in every head).
sm2_builder::logValues with_Placeholders(const steadyLog& g, const placeholderVariant& v, sim::splitMix64& draw);

// The counts whose metric, for the program, the variant leaves with no change
// read within its reach (the workload's two counts together: it is read only
// where both are).
std::vector<generatedCount> unread_Counts(const steadyLog& g, const placeholderVariant& v, eProgram program);

// The log as drawn with the counts standing still: a running total at its
// oldest frame's value, a count of the frame's own 0.
sm2_builder::logValues quiet_Counts(const steadyLog& g, std::span<const generatedCount> counts);

// The text of a variant, for a finding.
std::string variant_Text(const placeholderVariant& v);
} // namespace sm2_steady
