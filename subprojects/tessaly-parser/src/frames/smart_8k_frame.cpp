/*
 * Decodes a version 1200h frame on top of the base fields; another version stops after those. It
 * keeps two raw blocks and the head records from 1664, then reads either the SATA attribute
 * entries or the fields of other interfaces.
 */
#include "smart_8k_frame.h"

namespace tessaly_parser
{
CSMART8KFrame::CSMART8KFrame(frameBytes frame)
    : smartHeadTableLayout(headTableFormat::format8K, SMART_8K_HEAD_RECORD_LENGTH, SMART_8K_HEAD_COUNT)
{
    CSMARTBaseFrame(frame).get_Base_Frame_Data(m_base);
    if (frame.empty() || m_base.header.frameVersion != 0x1200)
    {
        return;
    }
    frame.copy(157, m_block157.data(), m_block157.size());
    frame.copy(768, m_block768.data(), m_block768.size());
    m_heads.load(frame.from(1664), m_base.header.headCount);
    if (m_base.interfaceType == SM2_INTERFACE_SATA)
    {
        decode_Attribute_Block(frame.from(912), m_attributes);
        return;
    }
    m_commandTimeout9 = frame.u8(896);
    m_byte899 = frame.u8(899);
    m_dword900 = frame.be32(900);
    m_spinUps = frame.be16(904);
    m_dword908 = frame.be32(908);
}

uint16_t CSMART8KFrame::get_Number_Of_Valid_Parity_Sectors() const
{
    frameBytes block(m_block157.data(), m_block157.size());
    // The block starts at frame byte 157, so frame byte 434 is index 277; the sum is kept modulo
    // 65536.
    return static_cast<uint16_t>(m_base.word64 + block.le16(434 - 157));
}
} // namespace tessaly_parser
