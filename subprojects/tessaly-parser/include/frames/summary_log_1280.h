// CSummeryLog1280: the summary frames of frame version 1280h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "op_status.h"
#include "sm2_frame_header.h"
#include "summary_frame_fields.h"

namespace tessaly_parser
{
constexpr size_t SUMMARY_1280_HEADS_OFFSET = 2560;
constexpr size_t SUMMARY_1280_HEAD_BLOCK_LENGTH = 512;
constexpr size_t SUMMARY_1280_HEAD_BLOCKS = 24;
// The decoder reads at most this many bytes from the frame start.
constexpr size_t SUMMARY_1280_READ_LENGTH = 9088;
constexpr summaryLayout SUMMARY_1280_LAYOUT{SUMMARY_1280_HEADS_OFFSET, SUMMARY_1280_HEAD_BLOCKS,
                                            SUMMARY_1280_READ_LENGTH, 1616};

// The fields only this version decodes, or keeps at its own offsets.
struct summaryLog1280Data : summaryFrameFields
{
    uint16_t word50, word52;
    uint8_t byte56, controller1BitErrors, alternateController1BitErrors, servo1BitErrors, byte61,
        controllerDRAM1BitErrors, ioeccCount;
    uint16_t word64, idleTime, stirCount;
    uint8_t idleState;
    uint8_t byte74, byte75;
    uint16_t word78;
    uint32_t dword80;
    // Not carried by this version; stay 0.
    uint16_t cumulativeSpinupsLast, cumulativeSpinupsMin, word88;
    uint32_t udsTimeStampMin;
    uint16_t word94, framesIn168Hours, word98, summaryFrameNumber;
    uint16_t ttrLastPowerCycle, ttrLastPowerCycleMax, stagSpinUpHoldLast, stagSpinUpHoldMax;
    // Decoded again from here on.
    uint16_t word184, word186, word188;
    uint16_t word190, word192, word194; // relative humidity last, minimum, maximum
    uint16_t rvAbsoluteMeanLast, rvAbsoluteMeanMin, rvAbsoluteMeanMax;
    uint16_t word526, word528, word530, word532, word534, word536, word538;
    uint16_t totalUncorrectedReads; // 16 bits in this version
    uint16_t word828;
};

class CSummeryLog1280 : public summaryHeadBlocks
{
  public:
    CSummeryLog1280();
    // Decodes the summary frame at the start of the view.
    explicit CSummeryLog1280(frameBytes frame);
    virtual ~CSummeryLog1280() = default;

    // 0 when decoded; 1 for no frame; PARSE FAILURE when the view is shorter
    // than the fixed part (2560 bytes) or the head count exceeds 24.
    int decode_Summary_Frame(frameBytes frame);
    virtual summaryLog1280Data get_Summary_Data() const { return m_summary; }
    void get_Header(smartFrameHeader& destination) const { destination = m_summary.header; }
    virtual void get_Swapped_Dword(uint32_t value, uint32_t& destination, bool swap) const
    {
        destination = swap ? swap_Bytes_32(value) : value;
    }
    virtual void do_Nothing(uint32_t) const {}
    uint32_t sum_Word64_And_Dword772() const { return m_summary.word64 + m_summary.dword772; }

    const summaryLog1280Data& summary() const { return m_summary; }
    int get_Status() const { return m_status; }

  private:
    summaryLog1280Data m_summary{};
    int m_status = STATUS_IN_PROGRESS;
};
} // namespace tessaly_parser
