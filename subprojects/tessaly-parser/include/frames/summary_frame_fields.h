// The fields that the 1280h and 1380h summary frames keep at the same offsets,
// and the decode steps the two layouts share: the length and head-count check,
// those fields, the per-head blocks and, for a SATA drive, the attribute table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "op_status.h"
#include "sm2_frame_bytes.h"
#include "sm2_frame_header.h"
#include "smart_attribute_data.h"
#include "summary_head_blocks.h"

namespace tessaly_parser
{
// Where a summary layout keeps its parts.
struct summaryLayout
{
    size_t headsOffset;     // start of the head blocks; the fixed part ends here
    size_t headBlocks;      // the most heads the layout holds
    size_t readLength;      // the decoder reads at most this many bytes from the frame start
    size_t attributeOffset; // the attribute table of a SATA drive
};

struct summaryFrameFields
{
    // Frame bytes 0-49.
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
    // Carried by neither version; stay 0.
    uint8_t flag1, flashCodeOldest;
    uint64_t udsTimeStampFlag5, udsTimeStampLastFlashLED;
    uint8_t framesSavedFlashLED, framesSavedDownload, framesSaved, activeStateLast;
    uint16_t servoSpinupTimeMin, servoSpinupTimeMax;
    // Decoded again from here on.
    uint16_t motorPowerLast, motorPowerMin, motorPowerMax;
    uint16_t word240, word242, word244; // relative humidity last, minimum, maximum in 1380h
    uint16_t ispProtectionLast, ispProtectionMin, ispProtectionMax;
    uint16_t word552, word554, word600;
    uint32_t dword772;
    uint64_t qword896, qword904;
    uint32_t dwords912[8]; // dword912, dword916, ... dword940
    uint16_t word1136, word1138, word1140;
    smartAttributeTable attributes;
};

// 0 when decoded; 1 for no frame; PARSE FAILURE, with nothing decoded, when
// the view is shorter than the layout's fixed part or the frame's head count
// exceeds the layout's.
int decode_Summary_Fields(frameBytes frame, const summaryLayout& layout, summaryFrameFields& fields,
                          summaryHeadBlocks& heads);
} // namespace tessaly_parser
