// CSm2Log: the entry to an SM2 log - the 960-byte SMART block, the 64-byte
// tester block and the frames. Keeps its own copy of the log, finds the first
// frame's header (version, interface type, frame offset) and checks that the
// log is usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "op_status.h"
#include "sm2_frame_bytes.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
class CLog;

// Offsets of the first frame in the three log layouts.
constexpr int32_t SM2_FRAME_OFFSET = 1024;
constexpr int32_t SM2_FRAME_OFFSET_4K_LAYOUT = 5120;
constexpr int32_t SM2_FRAME_OFFSET_8K_LAYOUT = 9216;

class CSm2Log
{
  public:
    // Log version 2, nothing loaded.
    CSm2Log();
    // Loads the file whole, then finds the header and validates the log.
    CSm2Log(int logVersion, const std::string& fileName);
    // Copies size bytes of the buffer (nothing for a null buffer) and, unless
    // skipValidation, finds the header and validates the log: status 0, or 6
    // with "Validation of the SM2 Log has failed." printed.
    CSm2Log(int logVersion, const uint8_t* buffer, uint64_t size, bool skipValidation);
    // Reads the caller's bytes in place, without a copy (they must outlive
    // the reader), and validates them as the copying form does.
    struct borrowedLog
    {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
    };
    CSm2Log(int logVersion, borrowedLog log);
    ~CSm2Log();
    CSm2Log(const CSm2Log&) = delete;
    CSm2Log& operator=(const CSm2Log&) = delete;

    // 4 when a known header was found, 6 otherwise; fills the version,
    // interface type and frame offset. Reads nothing past the log.
    [[nodiscard]] opStatus find_Frame_Header();
    bool is_Known_Frame_Version() const;
    bool validate_Log() const;
    // The serial number at log offset 1024 is not a placeholder of zeros or Fs.
    bool check_Serial_Number() const;

    // JSON reports of the loaded log. parse_To_JSON runs on a log that passed
    // validation (or whose validation was skipped) and returns 4 otherwise;
    // the frame reports need a validated log.
    [[nodiscard]] opStatus parse_To_JSON(jsonTreeNode* parent);
    [[nodiscard]] opStatus print_Frames_JSON(jsonTreeNode* parent);
    [[nodiscard]] opStatus print_Summary_JSON(jsonTreeNode* parent);
    // Builds and releases the log object while the reader is in progress; 4.
    [[nodiscard]] opStatus test_Log_Object();
    // "SM2 Tester Identification": software name, version and equipment ID.
    int get_Tester_Identification_JSON(jsonTreeNode* parent) const;

    [[nodiscard]] opStatus get_Status() const { return m_status; }
    int get_Log_Version() const { return m_logVersion; }
    uint16_t get_Frame_Version() const { return m_frameVersion; }
    uint8_t get_Interface_Type() const { return m_interfaceType; }
    int32_t get_Frame_Offset() const { return m_frameOffset; }
    const uint8_t* get_Log_Data() const { return m_logSize > 0 ? m_bytes : nullptr; }
    uint64_t get_Log_Size() const { return m_logSize; }
    const std::string& get_Name() const { return m_name; }

  private:
    // SCSI-family logs (interface types 1, 2, 4) take the SCSI log class.
    bool is_SCSI_Log() const { return m_interfaceType == 1 || m_interfaceType == 2 || m_interfaceType == 4; }
    bool copy_Log(const uint8_t* buffer, uint64_t size);
    void find_And_Validate(bool alwaysReport);
    // Matches the version word as read, then byte-swapped; true on a match.
    bool match_Version(uint16_t asRead, bool (*known)(uint16_t));
    frameBytes log() const { return frameBytes(m_bytes, m_logSize); }

    int m_logVersion = 2;
    opStatus m_status = STATUS_IN_PROGRESS;
    std::string m_name = "Sm2 Log";
    uint16_t m_frameVersion = 0;
    uint64_t m_logSize = 0;
    // The log: the reader's copy (one byte longer than the log), the file it
    // loaded, or the caller's bytes.
    std::vector<uint8_t> m_logData;
    std::unique_ptr<CLog> m_file;
    const uint8_t* m_bytes = nullptr;
    uint8_t m_interfaceType = 0;
    int32_t m_frameOffset = 0;
    int32_t m_healthLogFlag = 0;
};
} // namespace tessaly_parser
