// CSMART1KFrame: the 1 KB SMART frames, versions 0F00h, 0F04h, 4100h, 4102h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sm2_frame_bytes.h"
#include "sm2_frame_header.h"
#include "smart_attribute_data.h"

namespace tessaly_parser
{
// Decodes a 1 KB frame once, in the constructor, and keeps the result as a base frame record,
// public fields and a block of per-head bytes. The head getters and the totals take no frame and
// answer from that stored state, whereas the scaled counters ignore it and read the frame passed
// to them. No method decodes again, so another frame needs another object.
constexpr size_t SMART_1K_FRAME_LENGTH = 1024;
constexpr size_t SMART_1K_HEAD_COUNT = 8;

class CSMART1KFrame
{
  public:
    // Decodes the 1024-byte frame. A view shorter than that decodes only the
    // base frame of what it holds (the frame parse refuses such a frame).
    explicit CSMART1KFrame(frameBytes frame);
    virtual ~CSMART1KFrame() = default;

    void get_Base_Frame_Data(smartBaseFrameRecord& destination) const { destination = m_base; }
    // Scaled counters of frame bytes 80-81 ... 94-95 of the given frame.
    virtual uint32_t get_Scaled_Counter_1(frameBytes frame) const { return scaled(frame, 80); }
    // The getters of the same names in CSMARTBaseFrame start at byte 96, these at byte 80. Neither
    // class inherits from the other, so calling the wrong one reads a word 16 bytes away from the
    // intended counter.
    virtual uint32_t get_Scaled_Counter_2(frameBytes frame) const { return scaled(frame, 82); }
    virtual uint32_t get_Scaled_Counter_3(frameBytes frame) const { return scaled(frame, 84); }
    virtual uint32_t get_Scaled_Counter_4(frameBytes frame) const { return scaled(frame, 86); }
    virtual uint32_t get_Scaled_Counter_5(frameBytes frame) const { return scaled(frame, 88); }
    virtual uint32_t get_Scaled_Counter_6(frameBytes frame) const { return scaled(frame, 90); }
    virtual uint32_t get_Scaled_Counter_7(frameBytes frame) const { return scaled(frame, 92); }
    virtual uint32_t get_Scaled_Counter_8(frameBytes frame) const { return scaled(frame, 94); }

    // Per-head values (head numbers 8 and above read 0).
    int get_Head_Fly_Height_Clearance_OD(uint8_t head) const;
    int get_Head_Fly_Height_Low_Clearance_OD(uint8_t head) const;
    int get_Head_Fly_Height_Clearance_ID(uint8_t head) const;
    int get_Head_Fly_Height_Low_Clearance_ID(uint8_t head) const;
    int get_Head_MR_Resistance(uint8_t head) const;
    int get_Head_Field_10(uint8_t head) const;
    int get_Head_Unrecovered_Read_Errors(uint8_t head) const;
    int get_Head_Write_Seeks(uint8_t head) const;
    int get_Head_Velocity_Observer_Count(uint8_t head) const;
    int get_Head_TMD_Counts(uint8_t head) const;
    int get_Head_Velocity_Observer(uint8_t head) const;
    int get_Head_ACFF_Sine_1X(uint8_t head) const;
    int get_Head_ACFF_Cosine_1X(uint8_t head) const;
    int get_Head_PZT_Calibration(uint8_t head) const;
    int get_Head_Sectors_Read(uint8_t head) const;
    int get_Head_Sectors_Written(uint8_t head) const;
    int get_Head_Read_Seeks(uint8_t head) const;
    int get_Head_Sector_Writes_Converted(uint8_t head) const;
    int get_Head_Anticipatory_Seeks(uint8_t head) const;
    // This and the next three return a constant 0 for every head, which a caller cannot tell from
    // a real value of zero.
    int get_Head_Second_MR_Resistance(uint8_t) const { return 0; }
    int get_Head_Reallocated_Candidate_Sectors(uint8_t) const { return 0; }
    int get_Head_DOS_Need_To_Scan(uint8_t) const { return 0; }
    int get_Head_DOS_Ought_To_Scan(uint8_t) const { return 0; }

    uint64_t get_Total_Sectors_Read() const;
    uint64_t get_Total_Sectors_Written() const;
    uint32_t get_Total_G_List_Entries() const;
    // Each head's grown-list word, as the total adds it.
    uint16_t get_Head_G_List_Word(uint8_t head) const;
    uint32_t get_Total_Write_Seeks() const;
    uint32_t get_Total_Read_Seeks() const;
    uint32_t get_Total_Anticipatory_Seeks() const;
    uint32_t get_Total_Read_Recovered_Errors() const;
    uint32_t get_Total_Unrecovered_Read_Errors() const;
    // The base word alone is returned here; the 8 KB classes add a second word from frame bytes
    // 434-435 to it.
    uint16_t get_Number_Of_Valid_Parity_Sectors() const { return m_base.word64; }

    // What the frame parse reads directly.
    uint16_t m_frameWord20 = 0;
    uint16_t m_humidityMixedRatio = 0;
    // After a short view this table keeps its zero initial value, so an empty record need not come
    // from the frame.
    smartAttributeTable m_attributes{};
    uint16_t m_word400 = 0;
    uint16_t m_word402 = 0;
    uint16_t m_rvAbsoluteMean = 0;
    uint16_t m_rvMaxAbsoluteMean = 0;
    std::array<uint16_t, 33> m_counters{};
    uint32_t m_dword500 = 0;
    uint8_t m_interfaceType = 0;
    uint8_t m_commandTimeout9 = 0;
    uint16_t m_spinUps = 0;
    uint16_t m_word276 = 0;
    const smartBaseFrameRecord& base() const { return m_base; }

    // Which of the per-head record layouts a frame version uses.
    enum class headLayout
    {
        // Holds until a layout is chosen. Version 4102h has no value of its own in this list, so a
        // layout is not the same as a frame version.
        none,
        v0F00,
        v0F04,
        v4100,
    };
    headLayout head_Layout() const { return m_layout; }

  private:
    // With bit 15 clear the word is the count; with it set, the low 15 bits count units of 64. So
    // 0005h gives 5, 8005h gives 5 x 64 = 320, and FFFFh gives 2097088, which no longer fits 16
    // bits.
    static uint32_t scaled(frameBytes frame, size_t offset) { return decode_Scaled_Word_16(frame.be16(offset)); }
    int head_Read(size_t valueIndex, uint8_t head) const;
    uint64_t head_Sum(size_t valueIndex) const;

    smartBaseFrameRecord m_base{};
    headLayout m_layout = headLayout::none;
    // Room for 96 bytes for each of the eight heads (768 / 8).
    std::array<uint8_t, 768> m_headTable{};
};
} // namespace tessaly_parser
