/*
 * Keeps a frame's head area as equal blocks, one per head, and adds up big-endian values across
 * them. The buffer is sized and zeroed at construction, and load fills it before block or sum is
 * used.
 */
#include "summary_head_blocks.h"

#include <algorithm>

namespace tessaly_parser
{
summaryHeadBlocks::summaryHeadBlocks(size_t blockLength, size_t blockCount)
    : m_blockLength(blockLength), m_blockCount(blockCount), m_bytes(blockLength * blockCount, 0)
{
}

void summaryHeadBlocks::load(frameBytes area, size_t copyLength, uint8_t headCount)
{
    // The cap keeps a longer head area from overrunning the buffer.
    area.copy(0, m_bytes.data(), std::min(copyLength, m_bytes.size()));
    m_headCount = headCount;
}

frameBytes summaryHeadBlocks::block(size_t head) const
{
    if (head >= m_blockCount)
    {
        return {};
    }
    return frameBytes(m_bytes.data() + head * m_blockLength, m_blockLength);
}

uint32_t summaryHeadBlocks::sum(part first, part second) const
{
    auto read = [](frameBytes b, part p) -> uint32_t {
        // Widths other than 2 and 4 add 0, so a second part of width 0 leaves a sum over the first
        // alone.
        return p.width == 4 ? b.be32(p.offset) : (p.width == 2 ? b.be16(p.offset) : 0U);
    };
    uint32_t total = 0;
    for (size_t h = 0; h < m_headCount && h < m_blockCount; ++h)
    {
        frameBytes b = block(h);
        total += read(b, first) + read(b, second);
    }
    return total;
}
} // namespace tessaly_parser
