/*
 * Decodes a version 1000h SMART frame; the base decoder runs first because the version, head count
 * and interface type it yields decide what follows. Another version keeps just the base fields.
 * The head table is loaded before the interface split, as SATA returns early with its attribute
 * block and skips the fields after it.
 */
#include "smart_2k_frame.h"

namespace tessaly_parser
{
CSMART2KFrame::CSMART2KFrame(frameBytes frame)
    : smartHeadTableLayout(headTableFormat::format2K, SMART_2K_HEAD_RECORD_LENGTH, SMART_2K_HEAD_COUNT)
{
    CSMARTBaseFrame(frame).get_Base_Frame_Data(m_base);
    if (frame.empty() || m_base.header.frameVersion != 0x1000)
    {
        return;
    }
    m_relativeHumidity = frame.u8(157);
    m_humidityMixedRatio = frame.be16(158);
    m_byte167 = frame.u8(167);
    m_rvAbsoluteMean = frame.be16(168);
    m_rvMaxAbsoluteMean = frame.le16(170);
    m_word174 = frame.be16(174);
    m_unrecoveredWrites = frame.be16(220);
    m_uncorrectedReads = frame.be16(286);
    for (size_t i = 0; i < m_vendorWords.size(); ++i)
    {
        m_vendorWords[i] = frame.be16(310 + 2 * i);
    }
    m_heads.load(frame.from(768), m_base.header.headCount);
    if (m_base.interfaceType == SM2_INTERFACE_SATA)
    {
        decode_Attribute_Block(frame.from(400), m_attributes);
        return;
    }
    m_commandTimeout9 = frame.u8(384);
    m_dword388 = frame.be32(388);
    m_spinUps = frame.be16(392);
    m_word408 = frame.be16(408);
}
} // namespace tessaly_parser
