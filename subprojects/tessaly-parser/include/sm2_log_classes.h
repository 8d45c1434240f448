// CAtaSm2Log and CScsiSm2Log: split one loaded SM2 log into its parts. The
// analysis parse keeps the parts (the health log of the frames and, for ATA
// logs, the drive's SMART attributes) for the health analysis to read. Both
// borrow the reader's bytes, which must outlive them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "health_log.h"
#include "op_status.h"
#include "smart_attribute_data.h"

namespace tessaly_parser
{
// Where the ATA SMART attribute entries of an SM2 log start.
constexpr size_t SM2_ATTRIBUTE_ENTRIES_OFFSET = 370;

class CAtaSm2Log
{
  public:
    CAtaSm2Log();
    CAtaSm2Log(int logVersion, int32_t frameOffset, logBufferView view);
    virtual ~CAtaSm2Log();
    CAtaSm2Log(const CAtaSm2Log&) = delete;
    CAtaSm2Log& operator=(const CAtaSm2Log&) = delete;

    // 1 without log bytes; else the SMART attributes, then the frames from
    // the frame offset on: the health log's parse result.
    opStatus parse_For_Analysis();
    int get_Serial_Number(std::string& serialNumber) const;
    uint32_t get_Frame_Count() const { return m_healthLog ? m_healthLog->get_Frame_Count() : 0; }

    CHealthLog* get_Health_Log() const { return m_healthLog.get(); }
    const CAttributeData* get_Attribute_Data() const { return m_attributeData.get(); }
    opStatus get_Status() const { return m_status; }
    const std::string& get_Name() const { return m_name; }

  private:
    std::string m_name = "ATA_SM2";
    const uint8_t* m_logData = nullptr;
    uint64_t m_logSize = 0;
    uint64_t m_bufferSize = 0;
    int m_logVersion = 4;
    opStatus m_status = STATUS_IN_PROGRESS;
    int32_t m_frameOffset = 0;
    std::unique_ptr<CHealthLog> m_healthLog;
    std::unique_ptr<CAttributeData> m_attributeData;
};

class CScsiSm2Log
{
  public:
    // Log version 4 and an empty health log of its own.
    CScsiSm2Log();
    explicit CScsiSm2Log(int logVersion);
    CScsiSm2Log(int logVersion, int32_t frameOffset, int32_t healthLogFlag, logBufferView view);
    virtual ~CScsiSm2Log();
    CScsiSm2Log(const CScsiSm2Log&) = delete;
    CScsiSm2Log& operator=(const CScsiSm2Log&) = delete;

    // 1 without log bytes; else the frames from the frame offset on.
    opStatus parse_For_Analysis();
    uint32_t get_Frame_Count() const { return m_healthLog ? m_healthLog->get_Frame_Count() : 0; }
    CHealthLog* get_Health_Log() const { return m_healthLog.get(); }
    opStatus get_Status() const { return m_status; }
    const std::string& get_Name() const { return m_name; }

  private:
    int m_logVersion = 4;
    std::string m_name = "SCSI_SM2";
    const uint8_t* m_logData = nullptr;
    uint64_t m_logSize = 0;
    uint64_t m_bufferSize = 0;
    std::unique_ptr<CHealthLog> m_healthLog;
    opStatus m_status = STATUS_IN_PROGRESS;
    int32_t m_frameOffset = 0;
    int32_t m_healthLogFlag = 0;
};
} // namespace tessaly_parser
