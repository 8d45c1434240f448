/*
 * Copies bytes out of a frame and reverses the byte order of record fields in place. A copy that
 * runs past the frame is filled up with zeros, and a swap stops at the end of the record.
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
    if (offset < m_length)
    {
        // Subtracting avoids an overflow in offset + count. With 10 bytes, offset 8 and count 4,
        // two bytes are copied and two zeroed.
        inside = m_length - offset < count ? m_length - offset : count;
        std::memcpy(out, m_data + offset, inside);
    }
    std::memset(out + inside, 0, count - inside);
}

namespace
{
template <typename Word> void swap_Field(uint8_t* field, Word (*swap)(Word))
{
    Word word;
    std::memcpy(&word, field, sizeof(word));
    word = swap(word);
    std::memcpy(field, &word, sizeof(word));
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
        // The last byte of a run is inclusive: first 4, last 11 and width 4 swap the fields at 4
        // and 8.
        for (size_t offset = run.first; offset + run.width <= static_cast<size_t>(run.last) + 1U; offset += run.width)
        {
            if (offset + run.width > recordLength)
            {
                break;
            }
            uint8_t* field = record + offset;
            switch (run.width)
            {
            case 2: swap_Field<uint16_t>(field, swap_Bytes_16); break;
            case 4: swap_Field<uint32_t>(field, swap_Bytes_32); break;
            case 8: swap_Field<uint64_t>(field, swap_Bytes_64); break;
            default: std::reverse(field, field + run.width); break;
            }
        }
    }
}
} // namespace tessaly_parser
