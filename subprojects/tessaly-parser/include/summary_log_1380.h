// CSummeryLog1380: the summary frames of frame version 1380h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "op_status.h"
#include "sm2_frame_header.h"
#include "smart_attribute_data.h"
#include "summary_head_blocks.h"

namespace tessaly_parser
{
constexpr size_t SUMMARY_1380_HEADS_OFFSET = 4864;
constexpr size_t SUMMARY_1380_HEAD_BLOCK_LENGTH = 576;
constexpr size_t SUMMARY_1380_HEAD_BLOCKS = 20;
constexpr size_t SUMMARY_1380_READ_LENGTH = 16384;

struct summaryLog1380Data
{
    smartFrameHeader header;
    uint8_t byte20, interfaceType;
    uint16_t customerID;
    uint32_t firmwareRevision, firmwareConfiguration;
    uint8_t byte36, byte37, byte38, byte39;
    uint16_t word40;
    uint8_t byte42, byte43, byte44, byte45;
    uint16_t sectorSize;
    uint8_t byte48, byte49;
    uint16_t bgmsStatus;
    uint8_t byte57, idleExitRecoveryState;
    uint16_t idleExitRecoveryTime, msConfiguration;
    uint16_t cumulativeSpinupsLast, cumulativeSpinupsMin, word88;
    uint32_t udsTimeStampMin;
    uint16_t word94, framesIn168Hours, word98, summaryFrameNumber;
    // Not carried by this version; stay 0.
    uint8_t flag1, flashCodeOldest;
    uint64_t udsTimeStampFlag5, udsTimeStampLastFlashLED;
    uint8_t framesSavedFlashLED, framesSavedDownload, framesSaved, activeStateLast;
    uint16_t primaryTemperature, minimumTemperature, maximumTemperature; // tenths of a degree
    uint16_t motorPowerLast, motorPowerMin, motorPowerMax;
    uint16_t servoSpinupTimeMin, servoSpinupTimeMax; // stay 0
    uint16_t power12VLast, power12VMin, power12VMax, power5VLast, power5VMin, power5VMax; // millivolts
    uint16_t ttrLastPowerCycle, ttrLastPowerCycleMax, stagSpinUpHoldLast, stagSpinUpHoldMax;
    uint16_t word182;
    uint16_t words184[6]; // word184 ... word194
    uint16_t word240, word242, word244; // relative humidity last, minimum, maximum
    uint16_t ispProtectionLast, ispProtectionMin, ispProtectionMax;
    uint16_t word524;
    uint16_t words526[8]; // word526 ... word540
    uint16_t word552, word554, word600;
    uint32_t dword772;
    uint32_t totalUncorrectedReads; // 32 bits in this version
    uint32_t dword864, dword868;
    uint64_t qword896, qword904;
    uint32_t dwords912[8];  // dword912 ... dword940
    uint32_t dwords1104[8]; // dword1104 ... dword1132
    uint16_t word1136, word1138, word1140;
    smartAttributeTable attributes;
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
