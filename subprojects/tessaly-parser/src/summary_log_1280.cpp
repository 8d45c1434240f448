/*
 * Decodes one summary frame into m_summary and hands its per-head region to the summaryHeadBlocks
 * base. Length and head count are checked first, then fields are read at fixed offsets, then the
 * head blocks are loaded, and SATA frames get their attribute block last. The outcome is returned,
 * and the frame constructor keeps it in m_status.
 */
#include "summary_log_1280.h"

#include "summary_frame_fields.h"

namespace tessaly_parser
{
CSummeryLog1280::CSummeryLog1280() : summaryHeadBlocks(SUMMARY_1280_HEAD_BLOCK_LENGTH, SUMMARY_1280_HEAD_BLOCKS) {}

// Delegating to the default constructor sets up the base with its block length and block count
// before decoding calls load.
CSummeryLog1280::CSummeryLog1280(frameBytes frame) : CSummeryLog1280()
{
    m_status = decode_Summary_Frame(frame);
}

int CSummeryLog1280::decode_Summary_Frame(frameBytes f)
{
    if (f.empty())
    {
        return STATUS_FAILURE;
    }
    // Both checks come before the first write, so a rejected frame leaves m_summary as it was. A
    // head count equal to SUMMARY_1280_HEAD_BLOCKS is still accepted.
    if (!f.has(0, SUMMARY_1280_HEADS_OFFSET) || f.u8(19) > SUMMARY_1280_HEAD_BLOCKS)
    {
        return STATUS_PARSE_FAILURE;
    }
    summaryLog1280Data& s = m_summary;
    // Must run before the end of this method, where headCount and interfaceType are used; no other
    // statement here sets them.
    decode_Summary_Identity(f, s);
    s.word50 = f.be16(50);
    s.word52 = f.be16(52);
    s.bgmsStatus = f.be16(54);
    s.byte56 = f.u8(56);
    s.byte57 = f.u8(57);
    s.controller1BitErrors = f.u8(58);
    s.alternateController1BitErrors = f.u8(59);
    s.servo1BitErrors = f.u8(60);
    s.byte61 = f.u8(61);
    s.controllerDRAM1BitErrors = f.u8(62);
    s.ioeccCount = f.u8(63);
    s.word64 = f.be16(64);
    s.idleTime = f.be16(66);
    s.stirCount = f.be16(68);
    s.idleState = f.u8(70);
    s.idleExitRecoveryState = f.u8(71);
    s.idleExitRecoveryTime = f.be16(72);
    s.byte74 = f.u8(74);
    s.byte75 = f.u8(75);
    s.msConfiguration = f.be16(76);
    s.word78 = f.be16(78);
    s.dword80 = f.be32(80);
    s.motorPowerLast = f.be16(150);
    s.motorPowerMin = f.be16(152);
    s.motorPowerMax = f.be16(154);
    s.word184 = f.be16(184);
    s.word186 = f.be16(186);
    s.word188 = f.be16(188);
    s.word190 = f.be16(190);
    s.word192 = f.be16(192);
    s.word194 = f.be16(194);
    s.rvAbsoluteMeanLast = f.be16(196);
    s.rvAbsoluteMeanMin = f.be16(198);
    s.rvAbsoluteMeanMax = f.be16(200);
    s.word240 = f.be16(240);
    s.word242 = f.be16(242);
    s.word244 = f.be16(244);
    s.ispProtectionLast = f.be16(518);
    s.ispProtectionMin = f.be16(520);
    s.ispProtectionMax = f.be16(522);
    s.word526 = f.be16(526);
    s.word528 = f.be16(528);
    s.word530 = f.be16(530);
    s.word532 = f.be16(532);
    s.word534 = f.be16(534);
    s.word536 = f.be16(536);
    s.word538 = f.be16(538);
    s.word552 = f.be16(552);
    s.word554 = f.be16(554);
    s.word600 = f.be16(600);
    s.dword772 = f.be32(772);
    s.totalUncorrectedReads = f.be16(780);
    s.word828 = f.be16(828);
    s.qword896 = f.be64(896);
    s.qword904 = f.be64(904);
    for (size_t i = 0; i < 8; ++i)
    {
        // Eight consecutive 32-bit words: the last, at i = 7, starts at 940 and ends at byte 943.
        s.dwords912[i] = f.be32(912 + 4 * i);
    }
    s.word1136 = f.be16(1136);
    s.word1138 = f.be16(1138);
    s.word1140 = f.be16(1140);
    // The length is counted from the start of the head region, so the region ends at
    // SUMMARY_1280_READ_LENGTH within the frame.
    load(f.from(SUMMARY_1280_HEADS_OFFSET), SUMMARY_1280_READ_LENGTH - SUMMARY_1280_HEADS_OFFSET, s.header.headCount);
    if (s.interfaceType == SM2_INTERFACE_SATA)
    {
        decode_Attribute_Block(f.from(1616), s.attributes);
    }
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
