// The 20-byte header that begins every SM2 frame and the 157-byte base frame
// that most frame layouts continue it into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sm2_frame_bytes.h"

namespace tessaly_parser
{
// Interface types a frame names in its byte 21.
enum sm2InterfaceType : uint8_t
{
    SM2_INTERFACE_SCSI = 1,
    SM2_INTERFACE_FC = 2,
    SM2_INTERFACE_SAS = 4,
    SM2_INTERFACE_SATA = 8,
};

// SCSI, FC and SAS frames: the interface types whose frames keep some words
// in the drive's byte order.
constexpr bool is_SCSI_Family_Interface(uint8_t type)
{
    return type == SM2_INTERFACE_SCSI || type == SM2_INTERFACE_FC || type == SM2_INTERFACE_SAS;
}

// Decoded frame header (frame bytes 0-19), host byte order.
struct smartFrameHeader
{
    char serialNumber[9];  // 0-7, up to the first NUL, zero filled and terminated
    uint64_t timeStamp;    // 8-15: bits 47..0 power-on time in microseconds
    uint16_t frameVersion; // 16-17
    uint8_t smartSaveFlag; // 18: why the drive saved the frame
    uint8_t headCount;     // 19: heads described by the per-head tables
};

// The power-on time in microseconds that a frame time stamp carries in bits 47..0.
constexpr uint64_t frame_Time_Stamp_Microseconds(uint64_t timeStamp) { return timeStamp & 0xFFFFFFFFFFFFULL; }

constexpr size_t SM2_FRAME_HEADER_LENGTH = 20;
constexpr size_t SM2_BASE_FRAME_LENGTH = 157;

// Decoded base frame (frame bytes 0-156), host byte order. The comments give
// the frame bytes of each field.
struct smartBaseFrameRecord
{
    smartFrameHeader header; // 0-19
    uint8_t byte20;
    uint8_t interfaceType;     // 21
    uint16_t customerID;       // 22
    uint32_t firmwareRevision; // 24: four characters, byte 24 most significant
    uint32_t dword28;          // 28: never decoded, stays 0
    uint32_t firmwareConfiguration; // 32
    uint8_t byte36, byte37, byte38, byte39;
    uint16_t word40;
    uint8_t byte42, byte43, byte44, byte45;
    uint16_t sectorSize; // 46
    uint8_t byte48, byte49;
    uint16_t word50;
    uint16_t comResets;  // 52
    uint16_t bgmsStatus; // 54
    uint8_t byte56;
    uint8_t maxQueueDepth;                 // 57
    uint8_t controller1BitErrors;          // 58
    uint8_t alternateController1BitErrors; // 59
    uint8_t servo1BitErrors;               // 60
    uint8_t byte61;
    uint8_t controllerDRAM1BitErrors; // 62
    uint8_t ioeccCount;               // 63
    uint16_t word64;                  // 64: first half of the valid-parity count
    uint16_t idleTime;                // 66
    uint16_t stirCount;               // 68
    uint8_t idleState;                // 70
    uint8_t idleExitRecoveryState;    // 71
    uint16_t idleExitRecoveryTime;    // 72
    uint16_t mediaFirmwareErrors;     // 74
    uint16_t msConfiguration;         // 76
    uint8_t byte78;
    uint8_t sasHardwareErrors; // 79: SATA device faults on SATA drives
    // 80-95: disparity A, B; invalid dword A, B; loss of sync A, B; data layer A, B
    uint16_t portCounters[8];
    uint16_t readCommandBins[4];   // 96-103, scaled: 0-3.125 %, 3.125-25 %, 25-50 %, 50-100 %
    uint16_t writeCommandBins[4];  // 104-111, scaled
    uint16_t readTransferBins[4];  // 112-119, scaled: up to 1 KB, 4 KB, 16 KB, 128 KB
    uint16_t writeTransferBins[4]; // 120-127, scaled
    uint16_t idleBins[8];          // 128-143: 2 ms, 4 ms, 10 ms, 100 ms, 250 ms, 500 ms, 2 s, 10 s
    uint16_t volts12;              // 144, millivolts
    uint16_t volts5;               // 146, millivolts
    int16_t primaryTemperature;    // 148, tenths of a degree
    int16_t secondTemperature;     // 150, tenths (the minimum)
    int16_t thirdTemperature;      // 152, tenths (the maximum)
    uint16_t ripple12VRecoveries;  // 154
    uint8_t ripple12VRecoveryCount; // 156
};

// A scaled 16-bit counter: the word itself, or (word - 8000h) x 64 when bit 15 is set.
constexpr uint32_t decode_Scaled_Word_16(uint16_t word)
{
    return (word & 0x8000U) ? static_cast<uint32_t>(word & 0x7FFFU) * 64U : word;
}

// Copies up to 8 serial characters (up to the first NUL) and terminates them.
// With swap set the characters of each pair are exchanged.
void copy_Header_Serial(char (&destination)[9], frameBytes frame, bool swap);

class CSMARTHeader
{
  public:
    CSMARTHeader();
    // Decodes frame bytes 0-19; an empty view gives the serial "SerialN".
    explicit CSMARTHeader(frameBytes frame);
    virtual ~CSMARTHeader() = default;

    virtual void get_Header(smartFrameHeader& destination) const { destination = m_header; }
    virtual uint16_t get_Frame_Version() const { return m_header.frameVersion; }
    virtual uint8_t get_Header_Byte_18() const { return m_header.smartSaveFlag; }
    virtual uint8_t get_Header_Byte_19() const { return m_header.headCount; }

  private:
    smartFrameHeader m_header{};
};

class CSMARTBaseFrame
{
  public:
    // Decodes frame bytes 0-156; an empty view keeps only the "SerialN" header.
    explicit CSMARTBaseFrame(frameBytes frame);
    virtual ~CSMARTBaseFrame() = default;

    virtual void get_Base_Frame_Data(smartBaseFrameRecord& destination) const { destination = m_record; }
    virtual void get_Swapped_Dword(uint32_t value, uint32_t& destination, bool swap) const;
    virtual int get_Base_Frame_Value_4(int16_t& destination) const;
    virtual int get_Base_Frame_Value_5(int16_t& destination) const;
    virtual int get_Base_Frame_Value_6(int16_t& destination) const;
    virtual uint16_t get_Base_Frame_Value_7() const { return m_record.volts12; }
    virtual uint16_t get_Base_Frame_Value_8() const { return m_record.volts5; }
    // Scaled counters at raw bytes 96-97 ... 110-111 of the given frame.
    virtual uint32_t get_Scaled_Counter_1(frameBytes frame) const { return scaled(frame, 96); }
    virtual uint32_t get_Scaled_Counter_2(frameBytes frame) const { return scaled(frame, 98); }
    virtual uint32_t get_Scaled_Counter_3(frameBytes frame) const { return scaled(frame, 100); }
    virtual uint32_t get_Scaled_Counter_4(frameBytes frame) const { return scaled(frame, 102); }
    virtual uint32_t get_Scaled_Counter_5(frameBytes frame) const { return scaled(frame, 104); }
    virtual uint32_t get_Scaled_Counter_6(frameBytes frame) const { return scaled(frame, 106); }
    virtual uint32_t get_Scaled_Counter_7(frameBytes frame) const { return scaled(frame, 108); }
    virtual uint32_t get_Scaled_Counter_8(frameBytes frame) const { return scaled(frame, 110); }
    virtual uint32_t decode_Scaled_Word(uint16_t word) const { return decode_Scaled_Word_16(word); }
    virtual int get_Base_Frame_Byte(uint8_t& destination) const;

  private:
    static uint32_t scaled(frameBytes frame, size_t offset) { return decode_Scaled_Word_16(frame.be16(offset)); }
    smartBaseFrameRecord m_record{};
};
} // namespace tessaly_parser
