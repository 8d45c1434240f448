/*
 * Decodes a summary frame in a layout close to the 1280 one but with more fields, such as
 * temperatures, supply power and spin-ups. The sequence is the same: check length and head count,
 * fill m_summary from fixed offsets, load the head blocks, then read the attribute block for SATA.
 * Offsets and widths belong to this layout and can differ from the 1280 decoder even for a field
 * of the same name.
 */
#include "summary_log_1380.h"

#include "summary_frame_fields.h"

namespace tessaly_parser
{
CSummeryLog1380::CSummeryLog1380() : summaryHeadBlocks(SUMMARY_1380_HEAD_BLOCK_LENGTH, SUMMARY_1380_HEAD_BLOCKS) {}

CSummeryLog1380::CSummeryLog1380(frameBytes frame) : CSummeryLog1380()
{
    m_status = decode_Summary_Frame(frame);
}

int CSummeryLog1380::decode_Summary_Frame(frameBytes f)
{
    if (f.empty())
    {
        return STATUS_FAILURE;
    }
    // Too short a frame or too many heads gives a parse failure, while an empty frame gives a
    // plain failure; in both cases m_summary is not touched.
    if (!f.has(0, SUMMARY_1380_HEADS_OFFSET) || f.u8(19) > SUMMARY_1380_HEAD_BLOCKS)
    {
        return STATUS_PARSE_FAILURE;
    }
    summaryLog1380Data& s = m_summary;
    decode_Summary_Identity(f, s);
    s.bgmsStatus = f.be16(54);
    s.byte57 = f.u8(57);
    s.idleExitRecoveryState = f.u8(71);
    s.idleExitRecoveryTime = f.be16(72);
    s.msConfiguration = f.be16(76);
    s.cumulativeSpinupsLast = f.be16(84);
    s.cumulativeSpinupsMin = f.be16(86);
    s.word88 = f.be16(88);
    // A 32-bit value at an offset that is not a multiple of four: it fills bytes 90 to 93, and
    // word94 follows directly.
    s.udsTimeStampMin = f.be32(90);
    s.word94 = f.be16(94);
    s.framesIn168Hours = f.be16(96);
    s.word98 = f.be16(98);
    s.summaryFrameNumber = f.be16(100);
    s.primaryTemperature = f.be16(144);
    s.minimumTemperature = f.be16(146);
    s.maximumTemperature = f.be16(148);
    s.motorPowerLast = f.be16(150);
    s.motorPowerMin = f.be16(152);
    s.motorPowerMax = f.be16(154);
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
    s.word240 = f.be16(240);
    s.word242 = f.be16(242);
    s.word244 = f.be16(244);
    s.ispProtectionLast = f.be16(518);
    s.ispProtectionMin = f.be16(520);
    s.ispProtectionMax = f.be16(522);
    s.word524 = f.be16(524);
    // Three separate arrays share this loop because each has eight entries. The 16-bit one steps
    // by 2 and ends at byte 541; the last 32-bit one ends at 1135, just before word1136.
    for (size_t i = 0; i < 8; ++i)
    {
        s.words526[i] = f.be16(526 + 2 * i);
        s.dwords912[i] = f.be32(912 + 4 * i);
        s.dwords1104[i] = f.be32(1104 + 4 * i);
    }
    s.word552 = f.be16(552);
    s.word554 = f.be16(554);
    s.word600 = f.be16(600);
    s.dword772 = f.be32(772);
    // Four bytes wide here, 780 to 783, where the 1280 decoder reads two at the same offset.
    s.totalUncorrectedReads = f.be32(780);
    s.dword864 = f.be32(864);
    s.dword868 = f.be32(868);
    s.qword896 = f.be64(896);
    s.qword904 = f.be64(904);
    s.word1136 = f.be16(1136);
    s.word1138 = f.be16(1138);
    s.word1140 = f.be16(1140);
    load(f.from(SUMMARY_1380_HEADS_OFFSET), SUMMARY_1380_READ_LENGTH - SUMMARY_1380_HEADS_OFFSET, s.header.headCount);
    if (s.interfaceType == SM2_INTERFACE_SATA)
    {
        // The attribute block starts at 2832 in this layout, against 1616 in the 1280 one.
        decode_Attribute_Block(f.from(2832), s.attributes);
    }
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
