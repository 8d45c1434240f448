/*
 * Prints bytes to standard output as rows of 16 hex pairs, optionally with an offset before each
 * row, a column header and the printable characters at the end. The two print functions only
 * choose the options; create_data_line_output does the work, building each row in a space-filled
 * buffer so that a short last row keeps its columns.
 */
#include "data_dump.h"

#include <cstdio>
#include <cstring>

namespace
{
// headerIndent is offsetDigits + 6, which puts each header label above the low digit of its hex
// pair.
struct tOffsetLayout
{
    uint32_t largestLength;
    int offsetDigits;
    int headerIndent;
};

// Offsets are as wide as the largest one needs.
constexpr tOffsetLayout layouts[] = {
    {UINT32_C(0xFF), 2, 8},
    {UINT32_C(0xFFFF), 4, 10},
    {UINT32_C(0xFFFFFF), 6, 12},
    {UINT32_MAX, 8, 14},
};

constexpr size_t BYTES_PER_LINE = 16;
constexpr size_t PRINTABLE_COLUMN = 50;
} // namespace

void create_data_line_output(const uint8_t* data, uint32_t length, bool showPrint, bool showOffset)
{
    if (data == nullptr || length == 0)
    {
        return;
    }
    const tOffsetLayout* layout = layouts;
    // Chosen by length, not by last offset: 255 bytes get 2 digits, 256 get 4. The UINT32_MAX
    // entry stops the search for any length.
    while (length > layout->largestLength)
    {
        ++layout;
    }
    if (showOffset)
    {
        std::printf("\n%*s", layout->headerIndent, "");
        static const char labels[] = "0123456789ABCDEF";
        const size_t columns = length < BYTES_PER_LINE ? length : BYTES_PER_LINE;
        for (size_t column = 0; column < columns; ++column)
        {
            std::printf(column == 0 ? "%c" : "  %c", labels[column]);
        }
    }
    static const char hexDigits[] = "0123456789ABCDEF";
    // 64 bits wide because a 32-bit offset would wrap near UINT32_MAX and the loop would not end.
    for (uint64_t offset = 0; offset < length; offset += BYTES_PER_LINE)
    {
        if (showOffset)
        {
            std::printf("\n  0x%0*X ", layout->offsetDigits, static_cast<unsigned>(offset));
        }
        else
        {
            std::printf("\n  ");
        }
        char line[DATA_LINE_BUFFER_LENGTH];
        // Sixteen pairs fill columns 0 to 46 and the text takes 50 to 65, so the buffer needs at
        // least 67 characters with its NUL.
        std::memset(line, ' ', DATA_LINE_BUFFER_LENGTH - 1);
        line[DATA_LINE_BUFFER_LENGTH - 1] = '\0';
        const uint64_t count = length - offset < BYTES_PER_LINE ? length - offset : BYTES_PER_LINE;
        for (uint64_t k = 0; k < count; ++k)
        {
            const uint8_t byte = data[offset + k];
            line[3 * k] = hexDigits[byte >> 4];
            line[3 * k + 1] = hexDigits[byte & 0x0F];
            if (showPrint)
            {
                line[PRINTABLE_COLUMN + k] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
            }
        }
        std::printf("%s", line);
    }
    std::printf("\n\n");
}

void print_Data_Hex_Dump(const uint8_t* data, uint32_t length, bool showPrint)
{
    create_data_line_output(data, length, showPrint, true);
}

void print_Data_Hex_Lines(const uint8_t* data, uint32_t length)
{
    create_data_line_output(data, length, false, false);
}
