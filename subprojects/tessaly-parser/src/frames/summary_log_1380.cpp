/*
 * Reads the fields particular to this summary layout after the shared decoder has accepted the
 * frame. The constructor taking a frame sizes the head blocks through the default constructor,
 * decodes, and stores the result in m_status. The object passes itself to the shared decoder as
 * the place to put the blocks.
 */
#include "summary_log_1380.h"

namespace tessaly_parser
{
CSummeryLog1380::CSummeryLog1380() : summaryHeadBlocks(SUMMARY_1380_HEAD_BLOCK_LENGTH, SUMMARY_1380_HEAD_BLOCKS) {}

CSummeryLog1380::CSummeryLog1380(frameBytes frame) : CSummeryLog1380()
{
    m_status = decode_Summary_Frame(frame);
}

int CSummeryLog1380::decode_Summary_Frame(frameBytes f)
{
    const int status = decode_Summary_Fields(f, SUMMARY_1380_LAYOUT, m_summary, *this);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    summaryLog1380Data& s = m_summary;
    s.cumulativeSpinupsLast = f.be16(84);
    s.cumulativeSpinupsMin = f.be16(86);
    s.word88 = f.be16(88);
    // Takes bytes 90 to 93, which do not start on a 4-byte boundary.
    s.udsTimeStampMin = f.be32(90);
    s.word94 = f.be16(94);
    s.framesIn168Hours = f.be16(96);
    s.word98 = f.be16(98);
    s.summaryFrameNumber = f.be16(100);
    s.primaryTemperature = f.be16(144);
    s.minimumTemperature = f.be16(146);
    s.maximumTemperature = f.be16(148);
    s.power12VLast = f.be16(160);
    s.power12VMin = f.be16(162);
    s.power12VMax = f.be16(164);
    s.power5VLast = f.be16(166);
    s.power5VMin = f.be16(168);
    s.power5VMax = f.be16(170);
    s.ttrLastPowerCycle = f.be16(172);
    s.ttrLastPowerCycleMax = f.be16(174);
    s.stagSpinUpHoldLast = f.be16(176);
    s.stagSpinUpHoldMax = f.be16(178);
    s.word182 = f.be16(182);
    for (size_t i = 0; i < 6; ++i)
    {
        s.words184[i] = f.be16(184 + 2 * i);
    }
    s.word524 = f.be16(524);
    // Both arrays take eight values, so one loop serves 2-byte steps from 526 to 540 and 4-byte
    // steps from 1104 to 1132.
    for (size_t i = 0; i < 8; ++i)
    {
        s.words526[i] = f.be16(526 + 2 * i);
        s.dwords1104[i] = f.be32(1104 + 4 * i);
    }
    // Read as 32 bits here, while CSummeryLog1280 takes 16 bits at the same offset.
    s.totalUncorrectedReads = f.be32(780);
    s.dword864 = f.be32(864);
    s.dword868 = f.be32(868);
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
