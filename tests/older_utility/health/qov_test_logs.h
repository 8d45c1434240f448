// SM2 logs for the older utility's health run, built with the SM2 builder:
// frames newest first (the order the older counters read), frame k holding
// newestHours - k power-on hours in attribute 9 and in its time stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sm2_health_scenarios.h"

namespace qov_test
{
// A healthy SATA drive (two heads, MRR 700, maximum temperature 40.0,
// counters that do not move); frame 1's attribute 241 is 123456789 and 242
// is 987654321.
sm2_builder::logValues healthy_Log(size_t frames = 10, uint32_t newestHours = 101);
// The attribute entry of frame k (added when missing).
sm2_builder::attributeValues& frame_Attribute(sm2_builder::logValues& log, size_t frame, uint8_t id);
// Writes the log into folder/name; the path.
std::string write_Log(const sm2_builder::logValues& log, const std::string& folder, const std::string& name);
std::string read_File(const std::string& path);
// The result text of a code the judgement of an SM2 log gives ("" for another).
const char* result_Text(int code);
std::vector<uint8_t> read_Bytes(const std::string& path);
} // namespace qov_test
