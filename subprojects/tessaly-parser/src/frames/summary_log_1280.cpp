/*
 * Decodes one summary frame layout on top of the fields that decode_Summary_Fields handles. The
 * object is also the summaryHeadBlocks that the shared decoder loads, so one call fills both the
 * fields and the head blocks. Building from a frame decodes at once and keeps the outcome in
 * m_status.
 */
#include "summary_log_1280.h"

namespace tessaly_parser
{
CSummeryLog1280::CSummeryLog1280() : summaryHeadBlocks(SUMMARY_1280_HEAD_BLOCK_LENGTH, SUMMARY_1280_HEAD_BLOCKS) {}

// Delegating first gives the block buffer its size before the decoder copies into it.
CSummeryLog1280::CSummeryLog1280(frameBytes frame) : CSummeryLog1280()
{
    m_status = decode_Summary_Frame(frame);
}

int CSummeryLog1280::decode_Summary_Frame(frameBytes f)
{
    const int status = decode_Summary_Fields(f, SUMMARY_1280_LAYOUT, m_summary, *this);
    // The reads below wait for the shared checks, so a rejected frame leaves these members as they
    // were.
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    summaryLog1280Data& s = m_summary;
    s.word50 = f.be16(50);
    s.word52 = f.be16(52);
    s.byte56 = f.u8(56);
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
    s.byte74 = f.u8(74);
    s.byte75 = f.u8(75);
    s.word78 = f.be16(78);
    s.dword80 = f.be32(80);
    s.word184 = f.be16(184);
    s.word186 = f.be16(186);
    s.word188 = f.be16(188);
    s.word190 = f.be16(190);
    s.word192 = f.be16(192);
    s.word194 = f.be16(194);
    s.rvAbsoluteMeanLast = f.be16(196);
    s.rvAbsoluteMeanMin = f.be16(198);
    s.rvAbsoluteMeanMax = f.be16(200);
    s.word526 = f.be16(526);
    s.word528 = f.be16(528);
    s.word530 = f.be16(530);
    s.word532 = f.be16(532);
    s.word534 = f.be16(534);
    s.word536 = f.be16(536);
    s.word538 = f.be16(538);
    s.totalUncorrectedReads = f.be16(780);
    s.word828 = f.be16(828);
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
