#include "sm2_frame_bytes.h"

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
        inside = m_length - offset < count ? m_length - offset : count;
        std::memcpy(out, m_data + offset, inside);
    }
    std::memset(out + inside, 0, count - inside);
}

void swap_Record_Fields(uint8_t* record, size_t recordLength, std::span<const fieldRun> runs)
{
    if (record == nullptr)
    {
        return;
    }
    for (const fieldRun& run : runs)
    {
        for (size_t offset = run.first; offset + run.width <= static_cast<size_t>(run.last) + 1U; offset += run.width)
        {
            if (offset + run.width > recordLength)
            {
                break;
            }
            uint8_t* p = record + offset;
            for (size_t i = 0; i < run.width / 2U; ++i)
            {
                uint8_t t = p[i];
                p[i] = p[run.width - 1U - i];
                p[run.width - 1U - i] = t;
            }
        }
    }
}
} // namespace tessaly_parser
