/*
 * Copies and reorders raw record bytes without running past the end of the data. frameBytes::copy
 * hands out a range and puts zeros in place of bytes beyond the data. swap_Record_Fields changes a
 * record in place, run by run, using swap_Run for widths 2, 4 and 8 and a plain byte reversal for
 * other widths.
 */
#include "sm2_frame_bytes.h"

#include <algorithm>
#include <cstring>

#include "type_conversion.h"

namespace tessaly_parser
{
void frameBytes::copy(size_t offset, void* dest, size_t count) const
{
    auto* out = static_cast<uint8_t*>(dest);
    size_t inside = 0;
    // Tested first so that the subtraction cannot wrap. With m_length 10, offset 8 and count 4,
    // two bytes are copied and the last two of dest are zeroed.
    if (offset < m_length)
    {
        inside = m_length - offset < count ? m_length - offset : count;
        std::memcpy(out, m_data + offset, inside);
    }
    std::memset(out + inside, 0, count - inside);
}

namespace
{
// Reverses the bytes of each whole Word-wide field from first up to end.
template <typename Word> void swap_Run(uint8_t* record, size_t first, size_t end)
{
    size_t offset = first;
    if constexpr (sizeof(Word) == 2)
    {
        // Four fields at a time: the two bytes of each 16-bit lane trade places.
        constexpr uint64_t LOW_BYTES = 0x00FF00FF00FF00FFULL;
        // Takes whole 8-byte blocks only: from 0 to 10 it covers offsets 0 to 7, and the loop
        // below swaps the field at 8.
        for (; offset + sizeof(uint64_t) <= end; offset += sizeof(uint64_t))
        {
            uint64_t lanes;
            std::memcpy(&lanes, record + offset, sizeof(lanes));
            lanes = ((lanes >> 8) & LOW_BYTES) | ((lanes & LOW_BYTES) << 8);
            std::memcpy(record + offset, &lanes, sizeof(lanes));
        }
    }
    for (; offset + sizeof(Word) <= end; offset += sizeof(Word))
    {
        Word word;
        std::memcpy(&word, record + offset, sizeof(word));
        if constexpr (sizeof(Word) == 2)
        {
            word = swap_Bytes_16(word);
        }
        else if constexpr (sizeof(Word) == 4)
        {
            word = swap_Bytes_32(word);
        }
        else
        {
            word = swap_Bytes_64(word);
        }
        std::memcpy(record + offset, &word, sizeof(word));
    }
}
} // namespace

void swap_Record_Fields(uint8_t* record, size_t recordLength, std::span<const fieldRun> runs)
{
    if (record == nullptr)
    {
        return;
    }
    for (const fieldRun& run : runs)
    {
        // Fields past the record's end are left alone.
        const size_t end = std::min<size_t>(static_cast<size_t>(run.last) + 1U, recordLength);
        // run.last is inclusive: a width-4 run from 8 to 15 would end at 16. In a 14-byte record
        // end is 14, so only the field at 8 is swapped.
        switch (run.width)
        {
        case 2: swap_Run<uint16_t>(record, run.first, end); break;
        case 4: swap_Run<uint32_t>(record, run.first, end); break;
        case 8: swap_Run<uint64_t>(record, run.first, end); break;
        default:
            for (size_t offset = run.first; run.width > 0 && offset + run.width <= end; offset += run.width)
            {
                std::reverse(record + offset, record + offset + run.width);
            }
            break;
        }
    }
}
} // namespace tessaly_parser
