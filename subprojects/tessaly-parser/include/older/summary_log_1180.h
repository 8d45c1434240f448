// CSummeryLog1180: the summary frames of frame version 1180h, decoded into a
// 13818-byte summary record. The raw layout is that of the 1280h summary
// frames except that the SMART attribute block lies at raw offset 610h and
// the per-head block (512 bytes per head) at raw offset 800h. The decoder
// reads nothing past the frame length it is given, and the per-head reads
// stop at the heads whose blocks the frame holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sm2_frame_bytes.h"

namespace tessaly_parser
{
constexpr size_t SUMMARY_1180_RECORD_LENGTH = 13818;
constexpr size_t SUMMARY_1180_ATTRIBUTES_RAW = 0x610;
constexpr size_t SUMMARY_1180_HEADS_RAW = 0x800;
constexpr size_t SUMMARY_1180_HEAD_BLOCK_LENGTH = 512;
constexpr size_t SUMMARY_1180_HEAD_AREA_LENGTH = 6528; // raw 800h-217Fh
constexpr size_t SUMMARY_1180_ATTRIBUTES_RECORD = 330;
constexpr size_t SUMMARY_1180_ATTRIBUTE_ENTRY = 40;
constexpr size_t SUMMARY_1180_ATTRIBUTE_ENTRIES = 29;
constexpr size_t SUMMARY_1180_HEADS_RECORD = 1530;

using summaryRecord1180 = std::array<uint8_t, SUMMARY_1180_RECORD_LENGTH>;

class CSummeryLog1180
{
  public:
    // An empty record, status 4.
    CSummeryLog1180();
    // Decodes the frame (frameLength bytes from frame on): status 0, or 1
    // for a null frame.
    CSummeryLog1180(const uint8_t* frame, size_t frameLength);
    virtual ~CSummeryLog1180() = default;

    virtual void get_Summary_Data(summaryRecord1180& destination) const { destination = m_record; }
    // Copies up to four characters (stopping at a NUL, zero-filling the rest)
    // and a terminating NUL into a five-byte destination; with swap set the
    // byte pairs of the copied text are exchanged.
    virtual void copy_Text_Of_Four(const uint8_t* source, uint8_t* destination, bool swap) const;
    // Record bytes 24-27 up to a NUL, and a NUL, into five bytes.
    virtual void get_Summary_Text(char* destination) const;

    int get_Status() const { return m_status; }
    const summaryRecord1180& record() const { return m_record; }
    // The heads whose per-head blocks the frame held (at most the head count
    // of record byte 19).
    uint8_t get_Head_Count() const { return m_headCount; }

    // Per-head sums over the heads held (16- and 32-bit big-endian values).
    uint32_t sum_Head_Word_296() const { return sum(296, 2) ; }
    uint32_t sum_Head_Dword_160() const { return sum(160, 4); }
    uint32_t sum_Head_Dword_164() const { return sum(164, 4); }
    uint32_t sum_Head_Word_300() const { return sum(300, 2); }
    uint32_t sum_Head_Dwords_180_And_164() const { return sum(180, 4) + sum(164, 4); }
    uint32_t sum_Head_Word_120() const { return sum(120, 2); }
    uint32_t sum_Head_Dwords_220_And_204() const { return sum(220, 4) + sum(204, 4); }
    // Record word at 64 plus record dword at 268.
    uint32_t sum_Word64_And_Dword268() const;
    uint8_t get_Head_Byte(uint8_t head, size_t offset) const;
    // The 16-bit word at an offset of a head's block (48, 24, 240, 248, 244,
    // 0, 6, 12, 18, 112, 370, 372 or 140 are the ones the layout names).
    uint16_t get_Head_Word(uint8_t head, size_t offset) const;
    // Words 30 and 36 of a head's block added.
    uint32_t get_Head_Words_30_And_36(uint8_t head) const;

  private:
    int decode(frameBytes frame);
    frameBytes head_Block(uint8_t head) const;
    uint32_t sum(size_t offset, size_t width) const;

    uint64_t m_unused1 = 0;
    uint64_t m_unused2 = 0;
    uint32_t m_unused3 = 0;
    summaryRecord1180 m_record{};
    int m_status = 4;
    uint8_t m_headCount = 0;
};
} // namespace tessaly_parser
