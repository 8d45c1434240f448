/*
 * Captures what the hex dump prints to stdout and compares it with lines built by hand. dump_Of
 * does the capturing and padded supplies the fixed line width, so the expected strings spell out
 * only the bytes, the offsets and the printable column.
 */
#include "data_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string dump_Of(const std::vector<uint8_t>& data, bool showPrint, bool showOffset)
{
    testing::internal::CaptureStdout();
    create_data_line_output(data.data(), static_cast<uint32_t>(data.size()), showPrint, showOffset);
    return testing::internal::GetCapturedStdout();
}

// Fills up with blanks to 69 characters; resize would also cut a longer text, so callers pass less
// than that.
std::string padded(std::string line)
{
    line.resize(69, ' ');
    return line;
}
} // namespace

TEST(DataDump, ThreeBytesWithOffsets)
{
    EXPECT_EQ(dump_Of({0xAB, 0x01, 0xFF}, false, true),
              "\n        0  1  2" "\n  0x00 " + padded("AB 01 FF ") + "\n\n");
}

TEST(DataDump, PrintableColumnAndFullLines)
{
    std::vector<uint8_t> bytes(16, 0x00);
    bytes[0] = 0x41;
    bytes[1] = 0x0A;
    const std::string dump = dump_Of(bytes, true, true);
    const std::string header = "\n        0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
    std::string line = padded("41 0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ");
    // Sixteen bytes at three characters each take 48 columns, and two blanks follow, so the
    // printable column starts at 50. Byte 0x41 shows as A; 0x0A and the zeros show as dots.
    line.replace(50, 16, "A...............");
    EXPECT_EQ(dump, header + "\n  0x00 " + line + "\n\n");

    // Without offsets: bare lines of exactly 69 characters.
    EXPECT_EQ(dump_Of(std::vector<uint8_t>(16, 0x7E), false, false),
              "\n  " + padded("7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E ") + "\n\n");
}

TEST(DataDump, OffsetsWidenWithTheLength)
{
    const std::vector<uint8_t> bytes(300, 0x11);
    const std::string dump = dump_Of(bytes, false, true);
    EXPECT_EQ(dump.substr(0, 11), "\n          ");  // ten blanks of indent for 4-digit offsets
    EXPECT_NE(dump.find("\n  0x0000 "), std::string::npos);
    size_t lines = 0;
    for (size_t at = dump.find("\n  0x"); at != std::string::npos; at = dump.find("\n  0x", at + 1))
    {
        ++lines;
    }
    // 300 bytes are 18 full lines of 16 and one line of 12. That last line starts at 18 * 16 =
    // 288, which is 0x0120.
    EXPECT_EQ(lines, 19u);
    std::string last;
    for (int i = 0; i < 12; ++i)
    {
        last += "11 ";
    }
    EXPECT_NE(dump.find("\n  0x0120 " + padded(last) + "\n\n"), std::string::npos);
    // 70000 is above 0xFFFF, so four digits no longer suffice and the indent grows from ten blanks
    // to twelve.
    EXPECT_EQ(dump_Of(std::vector<uint8_t>(70000, 0), false, true).substr(0, 13), "\n            ");
}

TEST(DataDump, NothingForNoData)
{
    // One capture covers both cases: no buffer with a length, and a buffer with length 0.
    testing::internal::CaptureStdout();
    print_Data_Hex_Dump(nullptr, 10, true);
    const uint8_t byte = 1;
    print_Data_Hex_Lines(&byte, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
