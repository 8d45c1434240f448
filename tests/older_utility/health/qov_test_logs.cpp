/*
 * Supports the health tests by building a healthy SM2 log, letting a test alter one attribute of
 * one frame, and writing the result to disk for a run to read. The two readers load whole output
 * files back, as text or as bytes, and the code table supplies the message to expect.
 */
#include "qov_test_logs.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qov_test
{
sm2_builder::logValues healthy_Log(size_t frames, uint32_t newestHours)
{
    sm2_builder::logValues log = sm2_builder::healthy_SATA_Log(frames, newestHours);
    // Must come before the raw values are set, because they are addressed by position: with 10
    // frames, index 1 before the reversal would end up at index 8.
    std::reverse(log.frames.begin(), log.frames.end());
    // A single-frame log has no frame 1, and the checked at() in frame_Attribute would throw.
    if (frames > 1)
    {
        frame_Attribute(log, 1, 241).raw = 123456789;
        frame_Attribute(log, 1, 242).raw = 987654321;
    }
    return log;
}

sm2_builder::attributeValues& frame_Attribute(sm2_builder::logValues& log, size_t frame, uint8_t id)
{
    return sm2_builder::attribute(log.frames.at(frame).attributes, id);
}

std::string write_Log(const sm2_builder::logValues& log, const std::string& folder, const std::string& name)
{
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary);
    // The stream closes when the function returns, so the caller gets the path of a fully flushed
    // file.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string read_File(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* result_Text(int code)
{
    switch (code)
    {
    case 0: return "HEALTHY DRIVE";
    case 81: return "Insufficient data for csv output";
    case 100: return "CAUTION: High temperature detected - check ventilation";
    case 101: return "CAUTION: Check connection cable";
    case 102: return "CAUTION: Shock detected - check operating environment";
    case 105: return "CAUTION: Possible vibration - check operating environment";
    case 106: return "CAUTION: Excessive resets";
    case 192: return "CAUTION: PERFORM REBUILD!!!";
    case 200:
    case 201:
    case 202: return "ERROR: BACKUP IMMEDIATELY";
    default: return "";
    }
}

std::vector<uint8_t> read_Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator takes the bytes raw, whitespace included; a file that cannot be opened
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace qov_test
