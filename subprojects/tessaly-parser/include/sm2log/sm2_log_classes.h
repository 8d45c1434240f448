// CAtaSm2Log and CScsiSm2Log: split one loaded SM2 log into its parts. The
// analysis parse keeps the parts (the health log of the frames and, for ATA
// logs, the drive's SMART attributes) for the health analysis to read. Both
// borrow the reader's bytes, which must outlive them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame_counters.h"
#include "health_log.h"
#include "op_status.h"
#include "scsi_log_page_30.h"
#include "smart_attribute_data.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
// Where the ATA SMART attribute entries of an SM2 log start.
constexpr size_t SM2_ATTRIBUTE_ENTRIES_OFFSET = 370;
// The event area at the end of an ATA SM2 log: a field-event log for log
// versions up to 2, a critical-event log from 3 on.
constexpr uint64_t SM2_EVENT_AREA_SIZE = 10240;
// Where the SCSI frame report reads log page 30h.
constexpr size_t SM2_FRAME_REPORT_PAGE_30_OFFSET = 256;

class CHealthLog;

// For every head of the frame, its MR head resistance and second MR head
// resistance (no reading as 0) appended to the two lists.
void get_MR_Head_Resistances(const CHealthLog& healthLog, uint32_t frameIndex, std::vector<uint16_t>& first,
                             std::vector<uint16_t>& second);

class CAtaSm2Log
{
  public:
    CAtaSm2Log();
    CAtaSm2Log(int logVersion, int32_t frameOffset, logBufferView view);
    virtual ~CAtaSm2Log();
    CAtaSm2Log(const CAtaSm2Log&) = delete;
    CAtaSm2Log& operator=(const CAtaSm2Log&) = delete;

    // 1 without log bytes; else the SMART attributes, then the frames from
    // the frame offset on: the health log's parse result. The retention is
    // the health log's (frameRetention).
    [[nodiscard]] opStatus parse_For_Analysis(frameRetention retention = frameRetention::keepDecoded);
    int get_Serial_Number(std::string& serialNumber) const;
    uint32_t get_Frame_Count() const { return m_healthLog ? m_healthLog->get_Frame_Count() : 0; }

    // JSON reports. Every part they build is released before they return;
    // frames are read from the frame offset the log was given. A log too
    // short for its event area gives INVALID LENGTH.
    // The SMART attributes, "SM2 Log" with the frames, then the event log.
    [[nodiscard]] opStatus parse_To_JSON(jsonTreeNode* parent);
    // The SMART attributes, the "RVW SM2 Log" digest and the critical-event
    // parse; the event-log parse result.
    [[nodiscard]] opStatus parse_Log_Parts(jsonTreeNode* parent);
    opStatus print_SM2_Summary_JSON(jsonTreeNode* parent);

    // Statistics over the parts parse_For_Analysis keeps; 0 when the health
    // log is absent.
    uint8_t get_Head_Count() const { return m_healthLog ? m_healthLog->get_Log_Head_Count() : 0; }
    int get_Primary_Temperature_At(int16_t& temperature, uint32_t index) const;
    // The current frame's third temperature word (the frame field 19), or 0
    // without a current frame.
    int16_t get_Current_Frame_Field_19() const;
    // The current frame's minimum-temperature word (summary or regular
    // position); 1, or 0 with temperature untouched without a current frame.
    int get_Current_Frame_Min_Temperature(int16_t& temperature) const;
    int get_Average_Max_Temperature(int& average, uint32_t count) const;
    int get_MRR_Change_Percentage(float& percent, uint32_t bound) const;
    int get_Write_Fault_Counts(uint32_t& average, uint32_t count) const;
    int get_Host_Reset_Counts(uint32_t& average, uint32_t count) const;
    int print_Frame_Attribute(uint8_t attributeId, uint32_t index) const;
    // Growth of one SMART attribute per power-on hour between frame 1 and
    // frame d = min(count, frames - 1), and its latest value (frame 1's, less
    // frame 2's when frame 2 has it); false with fewer than two frames or
    // without attribute 9 or the count in frame 1. A frame d or 2 without
    // the count gives way to the nearest older frame that has it (none:
    // false for frame d, frame 1's count alone for frame 2). Attributes 199,
    // 184, 191, 197 and 5, read by the table of counters.
    bool get_CRC_Error_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const;
    bool get_IOEDC_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const;
    bool get_Shock_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const;
    bool get_Pending_Spare_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const;
    bool get_Retired_Sector_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const;

    CHealthLog* get_Health_Log() const { return m_healthLog.get(); }
    const CAttributeData* get_Attribute_Data() const { return m_attributeData.get(); }
    [[nodiscard]] opStatus get_Status() const { return m_status; }
    const std::string& get_Name() const { return m_name; }

  private:
    bool get_Attribute_Counts(frameCounter counter, uint32_t& rate, uint32_t count, uint32_t& latest) const;

    std::string m_name = "ATA_SM2";
    const uint8_t* m_logData = nullptr;
    uint64_t m_logSize = 0;
    uint64_t m_bufferSize = 0;
    int m_logVersion = 4;
    opStatus m_status = STATUS_IN_PROGRESS;
    int32_t m_frameOffset = 0;
    std::unique_ptr<CHealthLog> m_healthLog;
    // No operation of the class sets a current frame: it stays null.
    const CSMARTFrame* m_currentFrame = nullptr;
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
    [[nodiscard]] opStatus parse_For_Analysis();
    uint32_t get_Frame_Count() const { return m_healthLog ? m_healthLog->get_Frame_Count() : 0; }
    CHealthLog* get_Health_Log() const { return m_healthLog.get(); }
    [[nodiscard]] opStatus get_Status() const { return m_status; }
    const std::string& get_Name() const { return m_name; }

    // JSON reports; every part they build is released before they return.
    // Log page 30h from the log start and "SM2 Log" with the frames.
    [[nodiscard]] opStatus parse_To_JSON(jsonTreeNode* parent);
    [[nodiscard]] opStatus print_Log_JSON(jsonTreeNode* parent, CScsiLogPage30& page, CHealthLog& healthLog);
    // Log page 30h from offset 256 and the "RVW SM2 Log" digest.
    [[nodiscard]] opStatus print_Frames_JSON(jsonTreeNode* parent);
    opStatus print_SM2_Summary_JSON(jsonTreeNode* parent);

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
