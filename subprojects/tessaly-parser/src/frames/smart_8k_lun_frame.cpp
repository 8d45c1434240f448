/*
 * Decodes a version 1300h frame and keeps the raw block from byte 157 on, so that getters can read
 * by frame position through block_At. The interface type is stored before the version test and
 * decides both the constructor's path and the byte order in some getters.
 */
#include "smart_8k_lun_frame.h"

namespace tessaly_parser
{
CSMART8KLUNFrame::CSMART8KLUNFrame(frameBytes frame)
    : smartHeadTableLayout(headTableFormat::format8K, SMART_8K_LUN_HEAD_RECORD_LENGTH, SMART_8K_LUN_HEAD_COUNT)
{
    CSMARTBaseFrame(frame).get_Base_Frame_Data(m_base);
    m_interfaceType = m_base.interfaceType;
    if (frame.empty() || m_base.header.frameVersion != 0x1300)
    {
        return;
    }
    frame.copy(157, m_block157.data(), m_block157.size());
    m_heads.load(frame.from(2112), m_base.header.headCount);
    if (m_interfaceType == SM2_INTERFACE_SATA)
    {
        decode_Attribute_Block(frame.from(1616), m_attributes);
        return;
    }
    m_commandTimeout9 = frame.u8(1600);
    m_byte1603 = frame.u8(1603);
    m_spinUps = frame.be16(1608);
    m_dword1612 = frame.be32(1612);
}

frameBytes CSMART8KLUNFrame::block_At(size_t framePosition) const
{
    frameBytes block(m_block157.data(), m_block157.size());
    // Frame byte 718 is index 561 of the block; a position before 157 gives an empty view, as the
    // subtraction would wrap around.
    return framePosition >= 157 ? block.from(framePosition - 157) : frameBytes();
}

uint16_t CSMART8KLUNFrame::get_RV_Absolute_Mean() const { return block_At(712).le16(0); }

uint16_t CSMART8KLUNFrame::get_RV_Max_Absolute_Mean() const
{
    return is_SCSI_Family_Interface(m_interfaceType) ? block_At(714).be16(0) : block_At(714).le16(0);
}

uint8_t CSMART8KLUNFrame::get_Word_718_High_Byte() const
{
    // The high byte comes first in a big-endian word and second in a little-endian one, hence 718
    // or 719.
    return block_At(is_SCSI_Family_Interface(m_interfaceType) ? 718 : 719).u8(0);
}

uint32_t CSMART8KLUNFrame::get_Number_Of_Valid_Parity_Sectors() const
{
    return static_cast<uint32_t>(m_base.word64) + block_At(434).le16(0);
}
} // namespace tessaly_parser
