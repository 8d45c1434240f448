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
//   sm2_generator::generatedLog g = sm2_generator::generate_Log(7);
//   sm2_generator::generatedLog spoiled = g;
//   sm2_generator::put_Placeholder(g.placements[0].count, spoiled.frame(g.placements[0].frame), draw);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_drive_generator.h"
#include "sm2_builder.h"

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
    // compare with: never the newest, and for a running total a frame with an
    // older frame that holds the count.
    std::vector<placement> placements;
    // Counts of the interface that no frame of this log can take, and why.
    std::vector<std::string> leftOut;
    // What was drawn: the drive, its frames, the level of each count.
    std::string drawn;

    // The log's frames, newest first.
    size_t frame_Count() const { return log.frames.size(); }
    sm2_builder::frameValues& frame(size_t index);
    const sm2_builder::frameValues& frame(size_t index) const;
    // Power-on hours of a frame as its record keeps them (hundredths).
    double frame_Hours(size_t index) const;
    // What was drawn, for a finding.
    std::string description() const;
};

generatedLog generate_Log(uint64_t seed);
} // namespace sm2_generator
