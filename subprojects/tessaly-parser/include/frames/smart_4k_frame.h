// CSMART4KFrame: the 4 KB SMART frames, version 1100h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sm2_frame_header.h"
#include "smart_attribute_data.h"
#include "smart_head_table_layout.h"

namespace tessaly_parser
{
// Decodes a 4 KB frame in the constructor, partly into ready values and partly into byte blocks
// copied as stored. Whoever reads a block must apply the byte order of the words in it.
constexpr size_t SMART_4K_FRAME_LENGTH = 4096;
constexpr size_t SMART_4K_HEAD_RECORD_LENGTH = 240;
constexpr size_t SMART_4K_HEAD_COUNT = 12;

class CSMART4KFrame : public smartHeadTableLayout
{
  public:
    explicit CSMART4KFrame(frameBytes frame);
    virtual ~CSMART4KFrame() = default;

    void get_Base_Frame_Data(smartBaseFrameRecord& destination) const { destination = m_base; }
    const smartBaseFrameRecord& base() const { return m_base; }

    // Starts right after the base frame, so the index is the frame position less 157: frame byte
    // 200 is element 43.
    std::array<uint8_t, 442> m_block157{}; // frame bytes 157-598 as stored
    std::array<uint8_t, 128> m_block640{}; // frame bytes 640-767 as stored
    std::array<uint8_t, 4> m_dword768{};   // frame bytes 768-771 as stored
    smartAttributeTable m_attributes{};
    uint8_t m_commandTimeout9 = 0;
    uint8_t m_byte771 = 0;
    uint32_t m_dword772 = 0;
    uint16_t m_spinUps = 0;
    uint16_t m_word792 = 0;

  private:
    smartBaseFrameRecord m_base{};
};
} // namespace tessaly_parser
