/*
 * Decodes fixed-offset fields of a frame into a header record and a base-frame record. The header
 * takes the serial, time stamp, version, save flag and head count from bytes 0 to 19; the base
 * frame first fills its header through a temporary CSMARTHeader on the same frame, then reads its
 * own fields from byte 21 on. Multi-byte fields are read as big-endian, and the getters only copy
 * from the stored record.
 */
#include "sm2_frame_header.h"

#include <cstring>
#include <utility>

namespace tessaly_parser
{
// Copies at most eight characters and stops at a zero byte or the end of the frame. The ninth byte
// stays zero from the memset, so the result is always terminated.
void copy_Header_Serial(char (&destination)[9], frameBytes frame, bool swap)
{
    std::memset(destination, 0, sizeof(destination));
    for (size_t i = 0; i < 8 && frame.has(i, 1); ++i)
    {
        char c = static_cast<char>(frame.u8(i));
        if (c == '\0')
        {
            break;
        }
        destination[i] = c;
    }
    if (swap)
    {
        size_t length = std::strlen(destination);
        // Exchanges neighbours, turning "BADCE" into "ABCDE"; the last character of an odd length
        // stays in place.
        for (size_t i = 0; i + 1 < length; i += 2)
        {
            std::swap(destination[i], destination[i + 1]);
        }
    }
}

CSMARTHeader::CSMARTHeader() = default;

CSMARTHeader::CSMARTHeader(frameBytes frame)
{
    if (frame.empty())
    {
        // Seven letters and the terminator, so eight bytes are copied.
        std::memcpy(m_header.serialNumber, "SerialN", 8);
        return;
    }
    copy_Header_Serial(m_header.serialNumber, frame, false);
    m_header.timeStamp = frame.be64(8);
    m_header.frameVersion = frame.be16(16);
    m_header.smartSaveFlag = frame.u8(18);
    m_header.headCount = frame.u8(19);
}

CSMARTBaseFrame::CSMARTBaseFrame(frameBytes frame)
{
    CSMARTHeader(frame).get_Header(m_record.header);
    // The header is already set here, so an empty frame still carries the placeholder serial.
    if (frame.empty())
    {
        return;
    }
    smartBaseFrameRecord& r = m_record;
    r.interfaceType = frame.u8(21);
    r.customerID = frame.be16(22);
    r.firmwareRevision = frame.be32(24);
    r.firmwareConfiguration = frame.be32(32);
    r.byte36 = frame.u8(36);
    r.byte37 = frame.u8(37);
    r.byte38 = frame.u8(38);
    r.byte39 = frame.u8(39);
    r.word40 = frame.be16(40);
    r.byte42 = frame.u8(42);
    r.byte43 = frame.u8(43);
    r.byte44 = frame.u8(44);
    r.byte45 = frame.u8(45);
    r.sectorSize = frame.be16(46);
    r.byte48 = frame.u8(48);
    r.byte49 = frame.u8(49);
    r.word50 = frame.be16(50);
    r.comResets = frame.be16(52);
    r.bgmsStatus = frame.be16(54);
    r.byte56 = frame.u8(56);
    r.maxQueueDepth = frame.u8(57);
    r.controller1BitErrors = frame.u8(58);
    r.alternateController1BitErrors = frame.u8(59);
    r.servo1BitErrors = frame.u8(60);
    r.byte61 = frame.u8(61);
    r.controllerDRAM1BitErrors = frame.u8(62);
    r.ioeccCount = frame.u8(63);
    r.word64 = frame.be16(64);
    r.idleTime = frame.be16(66);
    r.stirCount = frame.be16(68);
    r.idleState = frame.u8(70);
    r.idleExitRecoveryState = frame.u8(71);
    r.idleExitRecoveryTime = frame.be16(72);
    r.mediaFirmwareErrors = frame.be16(74);
    r.msConfiguration = frame.be16(76);
    r.byte78 = frame.u8(78);
    r.sasHardwareErrors = frame.u8(79);
    for (size_t i = 0; i < 8; ++i)
    {
        // Eight 2-byte counters each: bytes 80 to 95 and 128 to 143.
        r.portCounters[i] = frame.be16(80 + 2 * i);
        r.idleBins[i] = frame.be16(128 + 2 * i);
    }
    for (size_t i = 0; i < 4; ++i)
    {
        // The four arrays follow one another and fill bytes 96 to 127.
        r.readCommandBins[i] = frame.be16(96 + 2 * i);
        r.writeCommandBins[i] = frame.be16(104 + 2 * i);
        r.readTransferBins[i] = frame.be16(112 + 2 * i);
        r.writeTransferBins[i] = frame.be16(120 + 2 * i);
    }
    r.volts12 = frame.be16(144);
    r.volts5 = frame.be16(146);
    // The cast restores the sign, so 0xFFF6 becomes -10.
    r.primaryTemperature = static_cast<int16_t>(frame.be16(148));
    r.secondTemperature = static_cast<int16_t>(frame.be16(150));
    r.thirdTemperature = static_cast<int16_t>(frame.be16(152));
    r.ripple12VRecoveries = frame.be16(154);
    r.ripple12VRecoveryCount = frame.u8(156);
}

// With swap set, 0x11223344 becomes 0x44332211; otherwise the value is copied unchanged.
void CSMARTBaseFrame::get_Swapped_Dword(uint32_t value, uint32_t& destination, bool swap) const
{
    destination = swap ? swap_Bytes_32(value) : value;
}

// Returns 1 in every case, as do the other getters.
int CSMARTBaseFrame::get_Base_Frame_Value_4(int16_t& destination) const
{
    destination = m_record.primaryTemperature;
    return 1;
}

int CSMARTBaseFrame::get_Base_Frame_Value_5(int16_t& destination) const
{
    destination = m_record.secondTemperature;
    return 1;
}

int CSMARTBaseFrame::get_Base_Frame_Value_6(int16_t& destination) const
{
    destination = m_record.thirdTemperature;
    return 1;
}

int CSMARTBaseFrame::get_Base_Frame_Byte(uint8_t& destination) const
{
    destination = m_record.interfaceType;
    return 1;
}
} // namespace tessaly_parser
