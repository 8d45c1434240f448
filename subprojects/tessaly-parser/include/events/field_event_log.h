// CFieldEvtLog: the field event log, 32-byte records of reallocations,
// resets, unloads and command errors. Three layouts: the event area at the
// end of an ATA SM2 log of version 2 or below (320 records, no header), the
// standalone ATA form (16-byte header) and the SCSI log page form (page 3Dh
// subpage 05h, big-endian fields, each record behind a 4-byte parameter
// header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "op_status.h"
#include "parser_log.h"
#include "sm2_frame_bytes.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
constexpr uint32_t FIELD_EVENT_AREA_SIZE = 10240;
constexpr size_t FIELD_EVENT_RECORD_LENGTH = 32;

struct fieldEventType
{
    int32_t code;
    const char* text;
};

// One record, decoded to host order.
struct fieldEvent
{
    uint8_t eventType;
    uint8_t activeFlags;
    uint16_t timeStampHours;
    uint32_t timeStampMilliseconds;
    uint32_t lbaLow;
    uint32_t errorCode;
    int8_t temperature;
    uint8_t derType;
    uint8_t derRetry;
    uint8_t commandForEntry;
    uint32_t physicalCylinder;
    uint8_t logicalHead; // bits 7-6 actuator, 5-0 head
    uint8_t flags;
    uint16_t physicalSector;
    uint16_t index;
    uint8_t sequenceEvent;
    uint8_t lbaHigh; // LBA bits 39-32

    uint64_t lba() const { return (static_cast<uint64_t>(lbaHigh) << 32) | lbaLow; }
};

// Decodes the record at the start of the view (big-endian fields when
// bigEndian); bytes past the view read as 0.
fieldEvent decode_Field_Event(frameBytes record, bool bigEndian);

class CFieldEvtLog : public CLog
{
  public:
    CFieldEvtLog();
    // data: the caller's bytes (borrowed, kept alive until the output is
    // done), size: the bytes it holds. sm2Area: the event area of an SM2 log;
    // otherwise a non-zero size is the SCSI form and 0 the standalone ATA
    // form. Null data gives status FAILURE. Nothing past size is read.
    CFieldEvtLog(const uint8_t* data, uint32_t size, bool sm2Area);
    // Loads the file; the SCSI form is told by its page code.
    explicit CFieldEvtLog(const std::string& fileName);
    ~CFieldEvtLog() override = default;

    // The plain "Field Event Log" object, or with g_metricOutput 1 metric
    // nodes, appended to the parent; 0.
    virtual int print_Field_Event_Log(jsonTreeNode* parent);

    int init_Field_Event_Types();
    void add_Field_Event_Type(int32_t code, const char* text);
    std::string get_Event_Description(uint8_t eventType) const;
    static std::string get_Active_Flag_Description(uint8_t flags);
    static std::string get_DER_Type_Description(uint8_t type);
    static void add_Error_Code_Definitions(jsonTreeNode* event, uint32_t errorCode);

    [[nodiscard]] opStatus get_Status() const { return m_status; }
    uint32_t get_Log_Size_Counted() const { return m_logSize32; }
    bool is_SCSI() const { return m_isSCSI; }
    bool is_SM2_Area() const { return m_isSM2Area; }

  private:
    struct slotGeometry
    {
        size_t first;
        size_t stride;
        size_t recordOffset;
        size_t count;
    };
    slotGeometry geometry() const;
    void read_Header();
    void print_Field_Event(jsonTreeNode* parent, const fieldEvent& e, size_t slot, uint16_t sourceWord) const;
    void print_Field_Event_Metric(jsonTreeNode* parent, const fieldEvent& e, size_t slot, uint16_t sourceWord) const;

    std::vector<fieldEventType> m_eventTypes;
    frameBytes m_data;           // the bytes actually held
    uint32_t m_logSize32 = 0;    // the bytes the slots are counted from
    uint64_t m_sizeGiven = 0;
    opStatus m_status = STATUS_IN_PROGRESS;
    std::string m_logName = "ATA Field Events Log";
    std::string m_serialNumber = "0000000000000";
    std::string m_firmwareRevision = "00000000000";
    bool m_isSCSI = false;
    bool m_isSM2Area = false;
};
} // namespace tessaly_parser
