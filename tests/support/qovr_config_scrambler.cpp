/*
 * Converts a product configuration between plain text and its scrambled form, line by line. Both
 * directions leave the first two lines as they stand and pass the later ones through
 * descramble_Config_Line, which the code relies on to be its own inverse. Scrambling sums the
 * plain lines as it goes and stores the result as a scrambled two-byte line before the closing
 * line; one unreadable line ends the work with no partial result. Unscrambling shows the stored
 * sum as text without comparing it to the lines.
 */
#include "qovr_config_scrambler.h"

#include "qovr_config_file.h"

#include <cstdio>
#include <vector>

namespace sim
{
namespace
{
// A final line feed ends the last line and starts no empty one: "a\n\nb\n" gives "a", "" and "b".
// Empty text gives no lines.
std::vector<std::string> split_Lines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
        {
            lines.emplace_back(text.substr(at));
            break;
        }
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What the reader can take back: no line feed, no blank byte at the end.
bool readable(const std::string& scrambled)
{
    constexpr std::string_view BLANKS = " \t\r\f\v";
    return scrambled.find('\n') == std::string::npos &&
           (scrambled.empty() || BLANKS.find(scrambled.back()) == std::string_view::npos);
}
} // namespace

std::optional<std::string> scramble_Qovr_Config(std::string_view plain, const qovrConfigOptions& options,
                                                std::string* why)
{
    const std::vector<std::string> lines = split_Lines(plain);
    if (lines.size() < 3)
    {
        if (why != nullptr)
        {
            *why = "a configuration needs its header, version and scrambled lines";
        }
        return std::nullopt;
    }
    std::string file = lines[0] + "\n" + lines[1] + "\n";
    // The sum starts at the version line; the header line stays outside it.
    uint16_t sum = compute_Line_Checksum(0, lines[1]);
    for (size_t index = 2; index < lines.size(); ++index)
    {
        // Summed before scrambling, so the checksum covers the plain text.
        sum = compute_Line_Checksum(sum, lines[index]);
        std::string scrambled = lines[index];
        descramble_Config_Line(scrambled);
        if (!readable(scrambled))
        {
            if (why != nullptr)
            {
                *why = "line " + std::to_string(index + 1) + " cannot be scrambled readably";
            }
            return std::nullopt;
        }
        file += scrambled + "\n";
    }
    const uint16_t stored = options.checksum.value_or(sum);
    // Low byte first: a sum of 0x1234 is stored as 0x34, 0x12, then scrambled like a body line.
    std::string checksum {static_cast<char>(stored & 0xFF), static_cast<char>(stored >> 8)};
    descramble_Config_Line(checksum);
    if (!readable(checksum))
    {
        if (why != nullptr)
        {
            *why = "the checksum line cannot be scrambled readably";
        }
        return std::nullopt;
    }
    file += checksum + "\n" + options.closingLine + "\n";
    return file;
}

std::optional<std::string> unscramble_Qovr_Config(std::string_view file)
{
    const std::vector<std::string> lines = split_Lines(file);
    if (lines.size() < 4)
    {
        return std::nullopt;
    }
    std::string plain = lines[0] + "\n" + lines[1] + "\n";
    // Stops before the last two lines, the checksum and the closing line; a four-line file
    // therefore has no body lines.
    for (size_t index = 2; index + 2 < lines.size(); ++index)
    {
        std::string line = lines[index];
        descramble_Config_Line(line);
        plain += line + "\n";
    }
    std::string checksum = lines[lines.size() - 2];
    descramble_Config_Line(checksum);
    const unsigned stored = checksum.size() >= 2 ? static_cast<unsigned>(static_cast<uint8_t>(checksum[0]) |
                                                                         (static_cast<uint8_t>(checksum[1]) << 8))
                                                 : 0;
    char text[32] = {};
    std::snprintf(text, sizeof(text), "#checksum %04X\n", stored);
    return plain + text + lines.back() + "\n";
}
} // namespace sim
