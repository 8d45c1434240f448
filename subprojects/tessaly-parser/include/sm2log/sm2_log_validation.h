// CValidateSM2Log: checks raw SM2 frames before they are decoded - frame
// version, interface type, head count, serial number and frame size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "op_status.h"
#include "sm2_frame_bytes.h"

namespace tessaly_parser
{
// Frame version word of the layout whose real version lies at frame byte 4112.
constexpr uint16_t SM2_EXTENDED_LAYOUT_VERSION = 0xFFFF;

class CValidateSM2Log
{
  public:
    // Log version 1, nothing read.
    CValidateSM2Log();
    // Loads a file of frames; a failed load gives its status.
    CValidateSM2Log(int logVersion, const std::string& fileName);
    // Reads the first frame's version and interface type.
    CValidateSM2Log(int logVersion, frameBytes frame);
    // Log version 2; also sets the frame size from the first frame's version.
    explicit CValidateSM2Log(frameBytes frame);
    virtual ~CValidateSM2Log() = default;
    CValidateSM2Log(const CValidateSM2Log&) = delete;
    CValidateSM2Log& operator=(const CValidateSM2Log&) = delete;

    void read_Frame_Version(frameBytes frame);
    // The version of frame `frameIndex`; in the extended layout frames after
    // the fifth are unsupported (FFFFh).
    uint16_t get_Frame_Version(frameBytes frame, uint32_t frameIndex);
    bool is_Supported_Frame_Version(frameBytes frame, uint32_t frameIndex);
    // Interface byte of the frame, at the place the first frame's version selects.
    uint8_t get_Interface_Type(frameBytes frame) const;
    // Keeps byte 19; false when it is 0.
    bool get_Head_Count(frameBytes frame);
    bool validate_Frame(frameBytes frame);
    // Eight letters or digits, and not "00000000".
    static bool check_Serial_Number(frameBytes frame);
    // Frame size of the first frame's version; false (size 0) when unknown.
    bool set_Frame_Size();

    [[nodiscard]] opStatus get_Status() const { return m_status; }
    int get_Log_Version() const { return m_logVersion; }
    uint16_t get_Frame_Version() const { return m_frameVersion; }
    uint8_t get_Interface_Type() const { return m_interfaceType; }
    uint8_t get_Head_Count() const { return m_headCount; }
    uint16_t get_Frame_Size() const { return m_frameSize; }
    int get_Empty_Frame_Count() const { return m_emptyFrameCount; }
    // The bytes of a file loaded by the file constructor (empty otherwise).
    frameBytes get_Loaded_Data() const { return frameBytes(m_ownedData.data(), m_ownedData.size()); }

  private:
    int m_logVersion = 1;
    opStatus m_status = STATUS_IN_PROGRESS;
    std::string m_name = "Validate SM2 Log";
    uint16_t m_frameVersion = 0;
    uint64_t m_logSize = 0;
    std::vector<uint8_t> m_ownedData;
    uint8_t m_interfaceType = 0;
    uint8_t m_headCount = 0;
    uint16_t m_frameSize = 0;
    int m_emptyFrameCount = 0;
};

// True for the frame versions the health log accepts.
bool is_Supported_SM2_Frame_Version(uint16_t version);
// Bytes of one frame of the version in an SM2 log; 0 for an unknown version.
uint16_t sm2_Frame_Size(uint16_t version);
// Eight letters or digits at the start of the view.
bool is_Alphanumeric_Serial(frameBytes serial);
} // namespace tessaly_parser
