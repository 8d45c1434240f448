// Test support: whole SM2 logs drawn from a seed, for rules that every log
// must keep. A seed gives the same log on every run (the simulated drives'
// splitmix64 generator, no clock): an ATA or a SAS drive, 2 to 80 frames at drawn distances
// (minutes to days apart), every count a frame records that the health checks
// read - running totals that grow by drawn steps, counts a frame keeps for
// itself drawn frame by frame - quiet, light, in bursts or heavy, so that the
// verdicts differ from seed to seed; now and then a summary frame among them.
//
// For each count the log also names one frame where the count has not moved
// since the nearest older frame that holds it (a running total), or is 0 (a
// count of the frame's own): the frame where a rule puts the drive's
// placeholder of all ones, the log as drawn being the log the placeholder must
// read as. (Attribute 188's timeouts over 7.5 s are among those over 5 s: at
// the frame of either, both stand still.)
//
// That log assumes that nothing changed across the frame. Inside a window
// it reads as the placeholder does; at a window's edge it would move a change
// from outside the window into it (the placeholder leaves that change
// unread), and in a window that scales a count of the frame's own by the
// hours of the records holding it, the placeholder's record leaves its hours
// unread where the log's 0 counts them. So the frame is drawn only where the
// two read the same under both programs' windows (sm2_window_oracle.h, from
// the frames' hours alone):
//   orvik, a running total: not the newest frame, not a window's reach frame
//     (the frame next older than e12, e24, e60 or the last record) and, for
//     the sectors written and read and the G-list (read at two records of the
//     day window), not e24's record either;
//   orvik, a count of the frame's own: outside the records of the window that
//     scales it (e12 for the COM resets and the heads' write faults, e60 for
//     the SCSI-family retired sectors and reallocated candidates); anywhere
//     but the newest frame for the SCSI-family IOEDC byte (judged at the
//     newest record alone) and the timeout byte (a sum of the whole log, not
//     scaled, to which a 0 adds what the placeholder adds);
//   bellacrin_qovr (ATA logs), a running total: not frame 1, not frame 2 (the
//     "Latest" pair) and not frame d = min(12, frames - 1) or min(60, frames - 1);
//     the heads' write faults and the host resets (summed over frames 1 .. 12):
//     beyond frame min(12, frames - 1).
// A count none of whose frames is left is named in leftOut (and so skipped
// by the log).
//
//   sm2_generator::generatedLog g = sm2_generator::generate_Log(7);
//   sm2_generator::generatedLog spoiled = g;
//   sm2_generator::put_Placeholder(g.placements[0].count, spoiled.frame(g.placements[0].frame), draw);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim_drive_generator.h"
#include "sm2_builder.h"
#include "sm2_window_oracle.h"

namespace sm2_generator
{
// How the drive keeps a count from frame to frame.
enum class countKind : uint8_t
{
    runningTotal, // the count since the drive was made; each frame holds the total so far
    frameOwn,     // the frame's own count (events since the frame before)
};

// Every count the generator draws: where a frame keeps it is the mapping's.
enum class generatedCount : uint8_t
{
    retiredSectors,          // ATA attribute 5, raw bytes 0-3
    spinRetries,             // attribute 10, raw bytes 0-5
    powerCycles,             // attribute 12, raw bytes 0-3
    ioedcErrors,             // attribute 184, raw bytes 0-3
    uncorrectableErrors,     // attribute 187, raw bytes 0-1
    commandTimeouts,         // attribute 188, raw bytes 0-1
    commandTimeoutsOver5s,   // attribute 188, raw bytes 2-3
    commandTimeoutsOver7s,   // attribute 188, raw bytes 4-5
    shocks,                  // attribute 191, raw bytes 0-3
    emergencyRetracts,       // attribute 192, raw bytes 0-3
    loadUnloads,             // attribute 193, raw bytes 0-3
    pendingSectors,          // attribute 197, raw bytes 0-3
    crcErrors,               // attribute 199, raw bytes 0-3
    sectorsWritten,          // attribute 241, raw bytes 0-5
    sectorsRead,             // attribute 242, raw bytes 0-5
    comResets,               // the frame's COM reset word
    gListEntries,            // per head, summed over the heads
    headWriteFaults,         // per head, summed over the heads
    reallocatedCandidates,   // per head, summed over the heads (SCSI-family frames)
    scsiRetiredSectors,      // SCSI-family frame field 27
    scsiIoedcErrors,         // SCSI-family frame field 28 (a byte)
    scsiLoadUnloads,         // SCSI-family frame field 29
    scsiCommandTimeouts,     // SCSI-family command-timeout byte
};

// One count: its name in findings, how the drive keeps it and which
// interface's frames carry it (8 ATA, 4 SAS).
struct countMapping
{
    generatedCount count;
    const char* name;
    countKind kind;
    uint8_t interfaceType;
};
const countMapping& mapping_Of(generatedCount count);

// Whether a frame of this version and interface keeps the count.
bool frame_Places(generatedCount count, const sm2_builder::frameValues& frame);
// All ones in the count's own width: FFh for a byte, FFFFh for 16 bits,
// FFFFFFFFh for a count in raw bytes 0-3 (bytes 4-5 keep what they hold), six
// FFh raw bytes (the seventh keeps what it holds); in one drawn head, or in
// every head, for a count kept per head.
void put_Placeholder(generatedCount count, sm2_builder::frameValues& frame, sim::splitMix64& draw);

// A frame's power-on hours as its record keeps them: an ATA frame's attribute
// 9 (whole hours and the hundredths its milliseconds make), a SCSI-family
// frame's time stamp in hours.
double frame_Record_Hours(const sm2_builder::frameValues& frame);
// The frames as the windows see them (every frame the generators draw is
// timed and gives a record), newest first.
std::vector<sm2_oracle::frameTime> frame_Times(std::span<const sm2_builder::frameValues> framesNewestFirst);
// Per frame (newest first): true where a placeholder of the count reads as
// the frame holding the nearest older count (a running total) or 0 (the
// frame's own) under both programs' windows, as above.
std::vector<bool> reference_Frames(generatedCount count, std::span<const sm2_builder::frameValues> framesNewestFirst);

// Sets the frame's count; the raw bytes around an attribute's count keep
// what they hold. A count kept per head is split over the frame's heads
// (head 0 takes what does not divide), so that the heads' words sum to it.
void set_Count_Value(generatedCount count, sm2_builder::frameValues& frame, uint64_t value);

// A regular frame of the interface with the heads: every ATA frame carries
// the same attribute table (attribute 9 before 191, 241 and 242).
sm2_builder::frameValues base_Frame(uint8_t interfaceType, size_t heads);
// The SMART data of a healthy drive (attributes 5, 187, 188, 192, 197).
std::vector<sm2_builder::attributeValues> healthy_Smart_Attributes();

// The bytes of the count as the frame holds them, for a finding.
std::string bytes_Text(generatedCount count, const sm2_builder::frameValues& frame);

// A frame where the placeholder of a count goes: the index in
// generatedLog::frame(), newest first.
struct placement
{
    generatedCount count;
    size_t frame;
};

struct generatedLog
{
    uint64_t seed = 0;
    uint8_t interfaceType = 8;
    // The SM2 log: its SMART block (ATA) and its frames, newest first (an
    // ATA drive's vendor log A2h), summary frames among them.
    sm2_builder::logValues log;
    // One frame per count that the frames place, where the rule has a log to
    // compare with: never the newest, for a running total a frame with an
    // older frame that holds the count, and one reference_Frames allows.
    std::vector<placement> placements;
    // Counts of the interface that no frame of this log can take, and why.
    std::vector<std::string> leftOut;
    // What was drawn: the drive, its frames, the level of each count.
    std::string drawn;

    // The log's frames, newest first.
    size_t frame_Count() const { return log.frames.size(); }
    sm2_builder::frameValues& frame(size_t index);
    const sm2_builder::frameValues& frame(size_t index) const;
    // Power-on hours of a frame as its record keeps them.
    double frame_Hours(size_t index) const;
    // What was drawn, for a finding.
    std::string description() const;
};

generatedLog generate_Log(uint64_t seed);
} // namespace sm2_generator
