/*
 * Decodes a version 1100h frame by copying raw byte blocks, loading the head records from 1216 and
 * then reading interface-specific fields; another version stops after the base fields.
 */
#include "smart_4k_frame.h"

namespace tessaly_parser
{
CSMART4KFrame::CSMART4KFrame(frameBytes frame)
    : smartHeadTableLayout(headTableFormat::format4K, SMART_4K_HEAD_RECORD_LENGTH, SMART_4K_HEAD_COUNT)
{
    CSMARTBaseFrame(frame).get_Base_Frame_Data(m_base);
    if (frame.empty() || m_base.header.frameVersion != 0x1100)
    {
        return;
    }
    frame.copy(157, m_block157.data(), m_block157.size());
    frame.copy(640, m_block640.data(), m_block640.size());
    frame.copy(768, m_dword768.data(), m_dword768.size());
    m_heads.load(frame.from(1216), m_base.header.headCount);
    // The SATA attribute entries start at 784 and cover byte 792, which other interfaces use for a
    // word of their own.
    if (m_base.interfaceType == SM2_INTERFACE_SATA)
    {
        decode_Attribute_Block(frame.from(784), m_attributes);
        return;
    }
    m_commandTimeout9 = frame.u8(768);
    m_byte771 = frame.u8(771);
    m_dword772 = frame.be32(772);
    m_spinUps = frame.be16(776);
    m_word792 = frame.be16(792);
}
} // namespace tessaly_parser
