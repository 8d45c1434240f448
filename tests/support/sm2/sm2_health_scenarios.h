// Test support: whole SM2 logs of healthy drives, SATA and SAS, that the
// health analysis grades 0 in every metric - the starting point of each
// health scenario, which then changes one thing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sm2_builder.h"

namespace sm2_builder
{
// SATA (interface 8) drive, frame version 1200h: `frames` frames one hour
// apart, the newest at newestHours, in log order (oldest first). Every
// frame carries the attributes the analysis reads, attribute 9 before 241,
// with counters that do not move; the SMART block carries attributes 5, 187,
// 188, 192 and 197 at healthy values.
logValues healthy_SATA_Log(size_t frames = 30, uint32_t newestHours = 1000);
// SAS (interface 4) drive, frame version 1200h, frames as above.
logValues healthy_SAS_Log(size_t frames = 30, uint32_t newestHours = 1000);

// The frame that holds `hoursBack` hours before the newest (0: the newest).
frameValues& frame_Hours_Back(logValues& log, size_t hoursBack);
// The attribute entry with the id (the frame's, or the SMART block's); added
// when missing.
attributeValues& attribute(std::vector<attributeValues>& attributes, uint8_t id);
// Gives the attribute a counter that grows by `perFrame` from frame to frame
// (the oldest frame holds 0).
void grow_Counter(logValues& log, uint8_t id, uint64_t perFrame);

// The frame as a frame of another version with the same values: a summary
// frame's own temperatures and supplies are set to the regular frame's (the
// version's layout writes what it places, the rest is left out).
void set_Frame_Version(frameValues& frame, uint16_t version);
// Every frame's first head keeps `entries` grown defects, steady over the log.
void set_Steady_G_List(logValues& log, uint32_t entries);

// A healthy SATA log changed in one metric, and the health result code the
// drive check answers for it (a drive one year old, standard class, no
// simulation): each metric at every level its data can reach - caution,
// warning, critical - from the frames or from the SMART block.
struct healthScenario
{
    std::string what;
    logValues log;
    int32_t code;
};
std::vector<healthScenario> metric_Level_Scenarios();

// The fields of a health CSV line, empty ones kept.
std::vector<std::string> csv_Fields(const std::string& line);
} // namespace sm2_builder
