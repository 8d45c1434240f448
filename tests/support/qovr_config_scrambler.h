// Product configuration files of bellacrin_qovr for tests: fixtures are kept
// as plain text and scrambled when a test writes them.
//
// The plain form is the file up to and including its "END" line (the line in
// place of "BRANDS" when there are no brand pairs): line 1 and the version
// line as they stand, every later line as it reads descrambled. Scrambling
// adds the checksum line and the closing line "FFFF".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim
{
struct qovrConfigOptions
{
    std::optional<uint16_t> checksum;   // stored instead of the computed sum
    std::string closingLine = "FFFF";
};

// The scrambled file, or nullopt (and why) when a scrambled line would hold a
// line feed or end in a blank byte, which the reader cannot take back.
std::optional<std::string> scramble_Qovr_Config(std::string_view plain, const qovrConfigOptions& options = {},
                                                std::string* why = nullptr);

// The plain form of a scrambled file, followed by the lines "#checksum XXXX"
// (the stored sum in hexadecimal) and the closing line; nullopt when the file
// has fewer than four lines.
std::optional<std::string> unscramble_Qovr_Config(std::string_view file);
} // namespace sim
