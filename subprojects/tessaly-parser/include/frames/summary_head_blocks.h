// The per-head blocks of the 1280h and 1380h summary frames and the per-head
// reads the two summary layouts share (big-endian values in blocks of 512 or
// 576 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sm2_frame_bytes.h"

namespace tessaly_parser
{
class summaryHeadBlocks
{
  public:
    summaryHeadBlocks(size_t blockLength, size_t blockCount);
    // Copies up to copyLength bytes of the frame's head area; the rest stays zero.
    void load(frameBytes area, size_t copyLength, uint8_t headCount);

    size_t block_Length() const { return m_blockLength; }
    size_t block_Count() const { return m_blockCount; }
    // Block h as stored (empty for a head past the area).
    frameBytes block(size_t head) const;

    uint16_t get_Fly_Height_Clearance_OD(uint8_t h) const { return block(h).be16(0); }
    uint16_t get_Fly_Height_Low_Clearance_OD(uint8_t h) const { return block(h).be16(6); }
    uint16_t get_Fly_Height_Clearance_ID(uint8_t h) const { return block(h).be16(12); }
    uint16_t get_Fly_Height_Low_Clearance_ID(uint8_t h) const { return block(h).be16(18); }
    uint16_t get_Head_Word_24(uint8_t h) const { return block(h).be16(24); }
    uint16_t get_MR_Head_Resistance(uint8_t h) const
    {
        return static_cast<uint16_t>(block(h).be16(30) + block(h).be16(36));
    }
    uint16_t get_PZT_Calibration(uint8_t h) const { return block(h).be16(48); }
    uint8_t get_ACFF_Sine_1X(uint8_t h) const { return block(h).u8(54); }
    uint8_t get_ACFF_Cosine_1X(uint8_t h) const { return block(h).u8(55); }
    uint16_t get_Sector_Writes_Converted_From_RAW(uint8_t h) const { return block(h).be16(112); }
    uint16_t get_Head_Word_140(uint8_t h) const { return block(h).be16(140); }
    uint16_t get_Number_Of_Velocity_Observer(uint8_t h) const { return block(h).be16(240); }
    uint16_t get_TMD_Counts(uint8_t h) const { return block(h).be16(244); }
    uint16_t get_Velocity_Observer(uint8_t h) const { return block(h).be16(248); }
    uint16_t get_DOS_Need_To_Scan(uint8_t h) const { return block(h).be16(370); }
    uint16_t get_DOS_Ought_To_Scan(uint8_t h) const { return block(h).be16(372); }

    // Sums over heads 0 .. head count - 1 (at most the block count), modulo 2^32.
    // The DAR word of a head block (big-endian, 16 bits).
    static constexpr size_t DAR_WORD = 300;
    uint32_t sum_DAR_Entries() const { return sum({DAR_WORD, 2}, {0, 0}); }
    // Each head's DAR word, as the sum adds it.
    uint16_t get_DAR_Word(uint8_t h) const { return block(h).be16(DAR_WORD); }
    uint32_t sum_Anticipatory_Seeks() const { return sum({180, 4}, {164, 4}); }
    uint32_t sum_Read_Recovered_Errors() const { return sum({120, 2}, {0, 0}); }
    uint32_t sum_Unrecovered_Read_Errors() const { return sum({204, 4}, {220, 4}); }
    uint32_t sum_Head_Word_296() const { return sum({296, 2}, {0, 0}); }
    uint32_t sum_Head_Dword_160() const { return sum({160, 4}, {0, 0}); }
    uint32_t sum_Head_Dword_164() const { return sum({164, 4}, {0, 0}); }

  private:
    struct part
    {
        size_t offset;
        size_t width; // 0: no second part
    };
    uint32_t sum(part first, part second) const;

    size_t m_blockLength;
    size_t m_blockCount;
    uint8_t m_headCount = 0;
    std::vector<uint8_t> m_bytes;
};
} // namespace tessaly_parser
