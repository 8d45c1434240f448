// CAtaCriticalEvtLog: the critical-event area at the end of an ATA SM2 log of
// log version 3 or more: 320 records of 32 bytes, each kept when its LBA or
// time stamp is set, printed as "Critical Event Log" with the event-type and
// error-code descriptions of the critical-event code table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "op_status.h"
#include "parser_log.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
constexpr uint32_t CRITICAL_EVENT_AREA_SIZE = 10240;
constexpr size_t CRITICAL_EVENT_RECORD_LENGTH = 32;
// Row counts of the two code tables.
constexpr size_t CRITICAL_EVENT_TYPE_ROWS = 108;
constexpr size_t CRITICAL_EVENT_ERROR_CODE_ROWS = 571;

// One row of the event-type or error-code table. The two further columns
// are kept with the row; nothing reads them.
struct eventCodeEntry
{
    int32_t code = 0;
    int32_t secondColumn = 0;
    int32_t thirdColumn = 0;
    std::string text;
};

// One event record, fields little-endian in the log, decoded.
struct criticalEventRecord
{
    uint8_t eventType;      // 0
    uint8_t activeFlags;    // 1
    uint16_t timeStampHours; // 2
    uint32_t timeStampMS;   // 4
    uint32_t lba;           // 8
    uint32_t errorCode;     // 12
    int8_t temperature;     // 16
    uint8_t derType;        // 17
    uint8_t derRetry;       // 18
    uint8_t commandForEntry; // 19
    uint32_t physicalCylinder; // 20
    uint8_t logicalHead;    // 24
    uint8_t ceLogFlags;     // 25
    uint16_t physicalSector; // 26
    uint16_t countOfCE;     // 28
    uint8_t sequentialOccurredEvent; // 30
    uint8_t entryLBAByte;   // 31
};

// The generated table text: one row a line, "E<TAB>code<TAB>text" for event
// types, "C<TAB>hex code<TAB>text" for error codes, in fill order.
std::string_view critical_Event_Code_Table_Text();

class CAtaCriticalEvtLog : public virtual CLog
{
  public:
    CAtaCriticalEvtLog();
    // Keeps the log version when it is above 2 and fills the tables.
    explicit CAtaCriticalEvtLog(int logVersion);
    // As above, with the event area the parse will read (borrowed).
    CAtaCriticalEvtLog(int logVersion, const uint8_t* buffer, uint64_t bufferSize);
    // Loads the file as the event area and parses it under the log version.
    CAtaCriticalEvtLog(const std::string& fileName, int logVersion);
    ~CAtaCriticalEvtLog() override;
    CAtaCriticalEvtLog(const CAtaCriticalEvtLog&) = delete;
    CAtaCriticalEvtLog& operator=(const CAtaCriticalEvtLog&) = delete;

    // Keeps the non-empty records of the event area: 0, 1 without an area,
    // INVALID LENGTH for an area shorter than the event area size (nothing
    // kept). Log version 2 or below: 0, nothing done.
    virtual int parse_Critical_Events(const uint8_t* area, uint64_t areaSize);
    // Adds "Critical Event Log" to the parent: 0, or 1 when no event is kept.
    virtual int print_Critical_Event_Log(jsonTreeNode* parent) const;
    virtual uint32_t get_Event_Count() const { return static_cast<uint32_t>(m_events.size()); }
    // A field of the kept event at the index (0-based, log order) into *value:
    // 0, or BAD PARAMETER for an index at or past the count or a null value
    // (*value untouched). Nothing is thrown.
    [[nodiscard]] virtual opStatus get_Event_LBA(uint32_t index, uint32_t* value) const;
    [[nodiscard]] virtual opStatus get_Event_Error_Code(uint32_t index, uint32_t* value) const;
    [[nodiscard]] virtual opStatus get_Event_Type(uint32_t index, uint8_t* value) const;

    int fill_Event_Code_Tables();
    void add_Event_Type_Entry(int32_t code, int32_t secondColumn, int32_t thirdColumn, const char* text);
    void add_Error_Code_Entry(int32_t code, int32_t secondColumn, int32_t thirdColumn, const char* text);
    // First row of the code wins: its text into description, true. No row:
    // description unchanged, false.
    bool get_Event_Type_Description(int32_t code, std::string& description) const;
    bool get_Error_Code_Description(int32_t code, std::string& description) const;

    [[nodiscard]] opStatus get_Status() const { return static_cast<opStatus>(m_status); }
    int get_Log_Version() const { return m_logVersion; }
    uint32_t get_Event_Area_Size() const { return m_eventAreaSize; }
    size_t get_Event_Type_Count() const { return m_eventTypes.size(); }
    size_t get_Error_Code_Count() const { return m_errorCodes.size(); }
    const std::string& get_Log_Name() const { return m_name; }

  private:
    uint32_t m_eventAreaSize = 0;
    std::vector<eventCodeEntry> m_eventTypes;
    std::vector<eventCodeEntry> m_errorCodes;
    std::vector<criticalEventRecord> m_events;
    std::string m_name = "ATA Critical Events Log";
    int m_logVersion = 0;
    const uint8_t* m_buffer = nullptr;
    int m_status = STATUS_IN_PROGRESS;
    uint64_t m_bufferSize = 0;
    std::vector<uint8_t> m_fileCopy; // the file-name constructor's copy
};
} // namespace tessaly_parser
