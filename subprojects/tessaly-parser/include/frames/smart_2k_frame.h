// CSMART2KFrame: the 2 KB SMART frames, version 1000h (8100h and 8200h-8202h
// frames keep only their base frame).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sm2_frame_header.h"
#include "smart_attribute_data.h"
#include "smart_head_table_layout.h"

namespace tessaly_parser
{
// Decodes a 2 KB frame in the constructor into a base frame record, which callers can only read,
// and public fields that they use directly. Ten head records of 128 bytes take 1280 of the 2048
// bytes, which leaves 768 for everything else.
constexpr size_t SMART_2K_FRAME_LENGTH = 2048;
constexpr size_t SMART_2K_HEAD_RECORD_LENGTH = 128;
constexpr size_t SMART_2K_HEAD_COUNT = 10;

class CSMART2KFrame : public smartHeadTableLayout
{
  public:
    explicit CSMART2KFrame(frameBytes frame);

    void get_Base_Frame_Data(smartBaseFrameRecord& destination) const { destination = m_base; }
    uint16_t get_Number_Of_Valid_Parity_Sectors() const { return m_base.word64; }
    const smartBaseFrameRecord& base() const { return m_base; }

    // Versions that keep only their base frame leave this and the fields below at 0, so check the
    // frame version before taking a 0 as a reading.
    uint8_t m_relativeHumidity = 0;
    uint16_t m_humidityMixedRatio = 0;
    uint8_t m_byte167 = 0;
    uint16_t m_rvAbsoluteMean = 0;
    uint16_t m_rvMaxAbsoluteMean = 0;
    uint16_t m_word174 = 0;
    uint16_t m_lockoutStatus = 0; // the 2 KB format does not carry it
    uint16_t m_unrecoveredWrites = 0;
    uint16_t m_uncorrectedReads = 0;
    std::array<uint16_t, 5> m_vendorWords{};
    smartAttributeTable m_attributes{};
    uint32_t m_dword388 = 0;
    uint8_t m_commandTimeout9 = 0;
    uint16_t m_spinUps = 0;
    uint16_t m_word408 = 0;

  private:
    smartBaseFrameRecord m_base{};
};
} // namespace tessaly_parser
