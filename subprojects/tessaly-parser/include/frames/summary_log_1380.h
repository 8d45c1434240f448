// CSummeryLog1380: the summary frames of frame version 1380h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "op_status.h"
#include "sm2_frame_header.h"
#include "summary_frame_fields.h"

namespace tessaly_parser
{
constexpr size_t SUMMARY_1380_HEADS_OFFSET = 4864;
constexpr size_t SUMMARY_1380_HEAD_BLOCK_LENGTH = 576;
constexpr size_t SUMMARY_1380_HEAD_BLOCKS = 20;
constexpr size_t SUMMARY_1380_READ_LENGTH = 16384;
constexpr summaryLayout SUMMARY_1380_LAYOUT{SUMMARY_1380_HEADS_OFFSET, SUMMARY_1380_HEAD_BLOCKS,
                                            SUMMARY_1380_READ_LENGTH, 2832};

// The fields only this version decodes, or keeps at its own offsets.
struct summaryLog1380Data : summaryFrameFields
{
    uint16_t cumulativeSpinupsLast, cumulativeSpinupsMin, word88;
    uint32_t udsTimeStampMin;
    uint16_t word94, framesIn168Hours, word98, summaryFrameNumber;
    uint16_t primaryTemperature, minimumTemperature, maximumTemperature; // tenths of a degree
    uint16_t power12VLast, power12VMin, power12VMax, power5VLast, power5VMin, power5VMax; // millivolts
    uint16_t ttrLastPowerCycle, ttrLastPowerCycleMax, stagSpinUpHoldLast, stagSpinUpHoldMax;
    uint16_t word182;
    uint16_t words184[6]; // word184 ... word194
    uint16_t word524;
    uint16_t words526[8]; // word526 ... word540
    uint32_t totalUncorrectedReads; // 32 bits in this version
    uint32_t dword864, dword868;
    uint32_t dwords1104[8]; // dword1104 ... dword1132
};

class CSummeryLog1380 : public summaryHeadBlocks
{
  public:
    CSummeryLog1380();
    explicit CSummeryLog1380(frameBytes frame);
    virtual ~CSummeryLog1380() = default;

    // 0 when decoded; 1 for no frame; PARSE FAILURE when the view is shorter
    // than the fixed part (4864 bytes) or the head count exceeds 20.
    int decode_Summary_Frame(frameBytes frame);
    virtual summaryLog1380Data get_Summary_Data() const { return m_summary; }
    void get_Header(smartFrameHeader& destination) const { destination = m_summary.header; }
    virtual void get_Swapped_Dword(uint32_t value, uint32_t& destination, bool swap) const
    {
        destination = swap ? swap_Bytes_32(value) : value;
    }
    uint32_t get_Dword772() const { return m_summary.dword772; }

    const summaryLog1380Data& summary() const { return m_summary; }
    int get_Status() const { return m_status; }

  private:
    summaryLog1380Data m_summary{};
    int m_status = STATUS_IN_PROGRESS;
};
} // namespace tessaly_parser
