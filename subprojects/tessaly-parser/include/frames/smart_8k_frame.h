// CSMART8KFrame: the 8 KB SMART frames, version 1200h (8300h frames keep
// only their base frame).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sm2_frame_header.h"
#include "smart_attribute_data.h"
#include "smart_head_table_layout.h"

namespace tessaly_parser
{
constexpr size_t SMART_8K_FRAME_LENGTH = 8192;
constexpr size_t SMART_8K_HEAD_RECORD_LENGTH = 272;
constexpr size_t SMART_8K_HEAD_COUNT = 24;

class CSMART8KFrame : public smartHeadTableLayout
{
  public:
    explicit CSMART8KFrame(frameBytes frame);
    virtual ~CSMART8KFrame() = default;

    void get_Base_Frame_Data(smartBaseFrameRecord& destination) const { destination = m_base; }
    const smartBaseFrameRecord& base() const { return m_base; }
    // Base word of frame bytes 64-65 plus the little-endian word of 434-435.
    uint16_t get_Number_Of_Valid_Parity_Sectors() const;

    std::array<uint8_t, 483> m_block157{}; // frame bytes 157-639 as stored
    std::array<uint8_t, 128> m_block768{}; // frame bytes 768-895 as stored
    smartAttributeTable m_attributes{};
    uint32_t m_dword900 = 0;
    uint8_t m_commandTimeout9 = 0;
    uint8_t m_byte899 = 0;
    uint16_t m_spinUps = 0;
    uint32_t m_dword908 = 0;

  private:
    smartBaseFrameRecord m_base{};
};
} // namespace tessaly_parser
