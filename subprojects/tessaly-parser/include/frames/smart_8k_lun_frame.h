// CSMART8KLUNFrame: the 8 KB per-LUN SMART frames, version 1300h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sm2_frame_header.h"
#include "smart_attribute_data.h"
#include "smart_head_table_layout.h"

namespace tessaly_parser
{
constexpr size_t SMART_8K_LUN_FRAME_LENGTH = 8192;
constexpr size_t SMART_8K_LUN_HEAD_RECORD_LENGTH = 304;
constexpr size_t SMART_8K_LUN_HEAD_COUNT = 20;

class CSMART8KLUNFrame : public smartHeadTableLayout
{
  public:
    explicit CSMART8KLUNFrame(frameBytes frame);
    virtual ~CSMART8KLUNFrame() = default;

    void get_Base_Frame_Data(smartBaseFrameRecord& destination) const { destination = m_base; }
    const smartBaseFrameRecord& base() const { return m_base; }
    // Frame bytes 712-713, least significant byte first.
    uint16_t get_RV_Absolute_Mean() const;
    // Frame bytes 714-715: big-endian on SCSI, FC and SAS frames, else little-endian.
    uint16_t get_RV_Max_Absolute_Mean() const;
    // The high byte of the word of frame bytes 718-719 in the interface's byte order.
    uint8_t get_Word_718_High_Byte() const;
    // Base word of frame bytes 64-65 plus the little-endian word of 434-435.
    uint32_t get_Number_Of_Valid_Parity_Sectors() const;
    // The block read at frame position p (157 <= p < 1600).
    frameBytes block_At(size_t framePosition) const;

    std::array<uint8_t, 1443> m_block157{}; // frame bytes 157-1599 as stored
    smartAttributeTable m_attributes{};
    uint8_t m_commandTimeout9 = 0;
    uint8_t m_byte1603 = 0;
    uint16_t m_spinUps = 0;
    uint32_t m_dword1612 = 0;
    uint8_t m_interfaceType = 0;

  private:
    smartBaseFrameRecord m_base{};
};
} // namespace tessaly_parser
