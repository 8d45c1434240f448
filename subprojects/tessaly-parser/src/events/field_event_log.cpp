/*
 * Decodes field event logs in three layouts and writes them as a JSON log object or as metric
 * nodes. The constructors settle the layout: a bare SM2 area, a SCSI log page, or an ATA log with
 * a header. geometry() turns that choice into slot positions, and print_Field_Event_Log walks the
 * slots, decodes each one in use and passes it to the JSON or the metric printer. Nothing is
 * decoded before printing, so the data must still be there at that time. The event texts are
 * loaded at construction.
 */
#include "field_event_log.h"

#include <cstdio>
#include <cstring>

#include "korvane_vendor_codes.h"
#include "parser_globals.h"
#include "parser_json_items.h"
#include "scsi_log_page_header.h"

namespace tessaly_parser
{
namespace
{
// Capacity reserved up front; it neither limits nor fills the list of event types.
constexpr size_t EVENT_TYPE_ROOM = 86;
constexpr size_t ATA_HEADER_LENGTH = 16;
constexpr size_t SCSI_PAGE_HEADER_LENGTH = 4;
constexpr size_t SCSI_PARAMETER_HEADER_LENGTH = 4;
// In a SCSI page each record has its own 4-byte parameter header in front, so slots lie further
// apart than in the other layouts.
constexpr size_t SCSI_SLOT_LENGTH = SCSI_PARAMETER_HEADER_LENGTH + FIELD_EVENT_RECORD_LENGTH;

constexpr fieldEventType FIELD_EVENT_TYPES[] = {
    {2, "SMART threshold exceeded"},
    {3, "pending reallocation attempted LBA marked as BBm"},
    {4, "successful data scrub minicert no reallocation performed"},
    {5, "successful reallocation performed"},
    {6, "successful wedge reallocation performed"},
    {7, "reallocation failure"},
    {8, "write to BBm successful data scrub minicert no reallocation performed"},
    {9, "write to BBm successful reallocation performed"},
    {10, "write to BBm wedge reallocation performed"},
    {11, "write to BBm reallocation failure"},
    {15, "read after write RAW rewrite"},
    {23, "capacity change DCO"},
    {24, "capacity change set max"},
    {25, "reallocation write verify failed"},
    {27, "DOS rewrite"},
    {29, "DST repair rewrite"},
    {35, "long completion event"},
    {64, "pressure sensor event"},
    {68, "flagged uncorrectable LBA detected"},
    {71, "ERC timeout on UDE"},
    {72, "download firmware aborted"},
    {84, "hard reset"},
    {85, "reset trigger"},
    {86, "miscompare external event"},
    {87, "CDB requested event"},
    {88, "flash LED event"},
    {89, "aborted command error"},
    {90, "unrecovered write error"},
    {91, "servo hardware error"},
    {92, "SATA device fault"},
    {93, "power on error event"},
    {94, "interface error event"},
    {95, "set timestamp forced trigger"},
    {101, "Write Protect State"},
};

// Error-code bits with a text of their own, in output order (bits 1-3, 6-7
// and 24-25 follow rules of their own).
struct errorBit
{
    // Bit position counted from the lowest bit, 0 to 31, as bit_Set expects it.
    uint8_t bit;
    const char* text;
};
constexpr errorBit LOW_ERROR_BITS[] = {{4, "disc operation encountered a writefault condition"},
                                       {5, "long seek time"}};
constexpr errorBit MIDDLE_ERROR_BITS[] = {{6, "data transfer paused because of HOLDs from the host"},
                                          {7, "message string sent through serial port"},
                                          {8, "transition from low to high power mode"},
                                          {9, "eccentricity measurement in progress"},
                                          {10, "dither occurred"},
                                          {11, "unified debug trigger active"},
                                          {12, "head health assessment in progress"},
                                          {13, "intermediate super parity segment save to media cache"},
                                          {14, "forced periodic unload invoked"},
                                          {20, "DC calibration occurred during TCC idle activity"},
                                          {21, "intermediate parity table scan idle activity in progress"},
                                          {22, "reserved zone scan idle activity in progress"},
                                          {23, "parity validity table scan idle activity in progress"}};
constexpr errorBit HIGH_ERROR_BITS[] = {{26, "BGMS activity"},
                                        {27, "DOS activity"},
                                        {28, "idle activity"},
                                        {29, "LCT during Streaming activity"},
                                        {30, "LCT while disc activity for other command"},
                                        {31, "LCT cause existed before the LCT command was received"}};

// bit must be below 32, because shifting a 32-bit value by its full width is undefined.
constexpr bool bit_Set(uint32_t value, unsigned bit) { return (value >> bit) & 1U; }

// Keeps the unlisted value visible in the output: 0x1F gives "reserved 0x1F", 13 characters, which
// fits the array.
std::string reserved_Text(uint8_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "reserved 0x%02X", value);
    return text;
}

// Stops at the first zero byte, after length bytes or at the end of the data, whichever comes
// first. Padding spaces are not trimmed.
std::string header_Text(frameBytes data, size_t offset, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length && data.has(offset + i, 1) && data.u8(offset + i) != 0; ++i)
    {
        text.push_back(static_cast<char>(data.u8(offset + i)));
    }
    return text;
}

std::string metric_Source(uint16_t parameter)
{
    char text[48];
    std::snprintf(text, sizeof(text), "scsi-log-page:0x%x,%x:0x%x", KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_FIELD_EVENT,
                  static_cast<unsigned>(parameter));
    return text;
}

void add_Text(jsonTreeNode* node, const char* label, const std::string& text)
{
    json_Node_Push_Back(node, json_Node_New_String(label, text.c_str()));
}

// An unnamed metric node: "name", "labels" (filled by the caller), "value".
void push_Metric(jsonTreeNode* parent, const char* name, jsonTreeNode* labels, int64_t value)
{
    jsonTreeNode* node = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Push_Back(node, json_Node_New_String("name", name));
    // Callers hand over labels filled but unnamed; it gets its name here, before it is attached to
    // the node.
    json_Node_Set_Name(labels, "labels");
    json_Node_Push_Back(node, labels);
    json_Node_Push_Back(node, json_Node_New_Integer("value", value));
    json_Node_Push_Back(parent, node);
}
} // namespace

// Only the 16-bit and 32-bit fields depend on bigEndian: bytes 00 10 at offset 2 mean 16 hours in
// big-endian and 4096 in little-endian order. The record spans offsets 0 to 31 without gaps, and
// the byte at 31 holds the high part of the LBA, apart from the low 32 bits at 8.
fieldEvent decode_Field_Event(frameBytes r, bool bigEndian)
{
    auto u16 = [&](size_t o) { return bigEndian ? r.be16(o) : r.le16(o); };
    auto u32 = [&](size_t o) { return bigEndian ? r.be32(o) : r.le32(o); };
    fieldEvent e{};
    e.eventType = r.u8(0);
    e.activeFlags = r.u8(1);
    e.timeStampHours = u16(2);
    e.timeStampMilliseconds = u32(4);
    e.lbaLow = u32(8);
    e.errorCode = u32(12);
    e.temperature = static_cast<int8_t>(r.u8(16));
    e.derType = r.u8(17);
    e.derRetry = r.u8(18);
    e.commandForEntry = r.u8(19);
    e.physicalCylinder = u32(20);
    e.logicalHead = r.u8(24);
    e.flags = r.u8(25);
    e.physicalSector = u16(26);
    e.index = u16(28);
    e.sequenceEvent = r.u8(30);
    e.lbaHigh = r.u8(31);
    return e;
}

// The base constructor has already set its own name, so it is replaced in the body; the other
// constructors do the same.
CFieldEvtLog::CFieldEvtLog() { CLog::m_name = m_logName; }

// For data that is not an SM2 area, size alone picks the layout: nonzero means SCSI, without a
// look at the header, and zero means the standalone ATA form. Null data sets a failure status and
// leaves the event texts unloaded.
CFieldEvtLog::CFieldEvtLog(const uint8_t* data, uint32_t size, bool sm2Area) : m_sizeGiven(size)
{
    CLog::m_name = m_logName;
    if (g_verbosity > 2)
    {
        std::printf("%s \n", m_logName.c_str());
    }
    if (data == nullptr)
    {
        m_status = STATUS_FAILURE;
        return;
    }
    m_data = frameBytes(data, size);
    if (sm2Area)
    {
        m_isSM2Area = true;
        m_logSize32 = size;
    }
    else if (size != 0)
    {
        m_isSCSI = true;
        m_logSize32 = size;
    }
    else
    {
        // The standalone ATA form counts its slots from the usual log size;
        // with no size given no slot lies inside the data, so none is read.
        m_logSize32 = FIELD_EVENT_AREA_SIZE;
    }
    m_status = static_cast<opStatus>(init_Field_Event_Types());
}

// The base constructor has loaded the file before this body runs, so status and data can be
// checked at once. An empty file leaves the base status at in progress, which is taken over here
// as the reason to stop.
CFieldEvtLog::CFieldEvtLog(const std::string& fileName) : CLog(fileName)
{
    CLog::m_name = m_logName;
    if (g_verbosity > 2)
    {
        std::printf("%s \n", m_logName.c_str());
    }
    if (get_Log_Status() != STATUS_SUCCESS)
    {
        m_status = get_Log_Status();
        return;
    }
    if (get_Log_Data() == nullptr)
    {
        m_status = STATUS_FAILURE;
        return;
    }
    m_sizeGiven = get_Log_Size();
    m_data = frameBytes(get_Log_Data(), static_cast<size_t>(get_Log_Size()));
    // Bytes 2 and 3 are read as a big-endian page length: 01 20 gives 288. The file is taken as a
    // SCSI page only if this is nonzero and the header names the field event page and subpage.
    // Otherwise it is treated as an ATA log, and the slot count comes from the whole file size.
    const uint16_t pageLength = m_data.be16(2);
    if (pageLength != 0 && scsi_Log_Header_Names({m_data.data(), m_data.size()}, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS,
                                                 KORVANE_SCSI_LOG_SUBPAGE_FIELD_EVENT))
    {
        m_isSCSI = true;
        m_logSize32 = pageLength;
    }
    else
    {
        m_logSize32 = static_cast<uint32_t>(get_Log_Size());
    }
    m_status = static_cast<opStatus>(init_Field_Event_Types());
}

int CFieldEvtLog::init_Field_Event_Types()
{
    m_eventTypes.reserve(EVENT_TYPE_ROOM);
    for (const fieldEventType& row : FIELD_EVENT_TYPES)
    {
        add_Field_Event_Type(row.code, row.text);
    }
    return STATUS_SUCCESS;
}

void CFieldEvtLog::add_Field_Event_Type(int32_t code, const char* text) { m_eventTypes.push_back({code, text}); }

// An unlisted type, such as 12, gives "vendor unique" in an SM2 area and an empty string in the
// other layouts.
std::string CFieldEvtLog::get_Event_Description(uint8_t eventType) const
{
    for (const fieldEventType& row : m_eventTypes)
    {
        if (row.code == eventType)
        {
            return row.text;
        }
    }
    return m_isSM2Area ? "vendor unique" : "";
}

// The value indexes the texts directly, and 3 combines the states of 1 and 2. From 4 up the value
// is reported as reserved, so 4 gives "reserved 0x04".
std::string CFieldEvtLog::get_Active_Flag_Description(uint8_t flags)
{
    static constexpr const char* TEXTS[] = {"normal Drive state no special activity", "background scan in progress",
                                            "read after write was enabled",
                                            "background scan and read after write are both active"};
    return flags < 4 ? TEXTS[flags] : reserved_Text(flags);
}

// Values 0 to 2 have a text; 3 gives "reserved 0x03".
std::string CFieldEvtLog::get_DER_Type_Description(uint8_t type)
{
    static constexpr const char* TEXTS[] = {"write not interrupted", "unload immediate command",
                                            "emergency unload command"};
    return type < 3 ? TEXTS[type] : reserved_Text(type);
}

// Builds one array with a text for each condition found in the code, in a fixed order that is
// mostly from low bits to high. For example, 0x00100011 has bits 0, 4 and 20 set and gives the
// writeback, writefault and DC calibration texts. Bits 15 to 19 have no text, so a code with only
// those set gives an empty array.
void CFieldEvtLog::add_Error_Code_Definitions(jsonTreeNode* event, uint32_t code)
{
    jsonTreeNode* list = json_Node_New(JSON_TYPE_ARRAY);
    json_Node_Set_Name(list, "Event Error Code Definitions");
    auto add = [list](const char* text) { json_Node_Push_Back(list, json_Node_New_String("Event", text)); };
    if (code == 0)
    {
        add("no known FDE cause recorded");
    }
    if (bit_Set(code, 0))
    {
        add("writeback currently committed to disc");
    }
    // Bits 1 to 3 exclude one another in the output and the lowest one set wins: 0x0E reports
    // error recovery only.
    if (bit_Set(code, 1))
    {
        add("disc operation required error recovery");
    }
    else if (bit_Set(code, 2))
    {
        add("disc operation required an alternate sector access");
    }
    else if (bit_Set(code, 3))
    {
        add("read after write operation invoked");
    }
    for (const errorBit& b : LOW_ERROR_BITS)
    {
        if (bit_Set(code, b.bit))
        {
            add(b.text);
        }
    }
    // The pair adds a text of its own and does not replace the single ones: 0xC0 gives this text
    // and then those for bits 6 and 7 from the next table.
    if (bit_Set(code, 6) && bit_Set(code, 7))
    {
        add("SMART threshold exceeded");
    }
    for (const errorBit& b : MIDDLE_ERROR_BITS)
    {
        if (bit_Set(code, b.bit))
        {
            add(b.text);
        }
    }
    // Unlike bits 6 and 7, this pair replaces the single meanings: 0x03000000 gives temperature
    // calibration alone, 0x02000000 gives SMART idle activity.
    if (bit_Set(code, 24) && bit_Set(code, 25))
    {
        add("temperature calibration");
    }
    else if (bit_Set(code, 24))
    {
        add("servo calibration activity");
    }
    else if (bit_Set(code, 25))
    {
        add("SMART idle activity");
    }
    for (const errorBit& b : HIGH_ERROR_BITS)
    {
        if (bit_Set(code, b.bit))
        {
            add(b.text);
        }
    }
    json_Node_Push_Back(event, list);
}

// Returns the offset of the first slot, the distance between slots, the offset of the record
// inside its slot, and a slot count. The count divides the log size without taking off the header,
// so it is an upper bound, and the walk must still check each slot against the data.
CFieldEvtLog::slotGeometry CFieldEvtLog::geometry() const
{
    if (m_isSCSI)
    {
        // The usual first slot at 16 follows the 4-byte page header, 8 bytes of serial number and
        // 4 of firmware revision. With the long header the slots begin 4 bytes later.
        const bool longHeader = m_data.u8(0) == 0xFD && m_data.u8(1) == KORVANE_SCSI_LOG_SUBPAGE_FIELD_EVENT;
        return {longHeader ? size_t{20} : size_t{16}, SCSI_SLOT_LENGTH, SCSI_PARAMETER_HEADER_LENGTH,
                m_logSize32 / SCSI_SLOT_LENGTH};
    }
    return {m_isSM2Area ? size_t{0} : ATA_HEADER_LENGTH, FIELD_EVENT_RECORD_LENGTH, 0,
            m_logSize32 / FIELD_EVENT_RECORD_LENGTH};
}

// The serial number and firmware revision sit side by side. In a SCSI page they come after the
// page header, at offsets 4 and 12; in an ATA log they are at 0 and 8.
void CFieldEvtLog::read_Header()
{
    const size_t base = m_isSCSI ? SCSI_PAGE_HEADER_LENGTH : 0;
    m_serialNumber = header_Text(m_data, base, 8);
    m_firmwareRevision = header_Text(m_data, base + 8, 4);
}

// In metric mode the nodes go straight into parent, one for the drive and one for each event.
// Otherwise the events are collected under a single "Field Event Log" object, which is attached to
// parent at the end.
int CFieldEvtLog::print_Field_Event_Log(jsonTreeNode* parent)
{
    const bool metric = g_metricOutput == 1;
    const slotGeometry g = geometry();
    jsonTreeNode* log = nullptr;
    if (!metric)
    {
        log = json_Node_New(JSON_TYPE_OBJECT);
        json_Node_Set_Name(log, "Field Event Log");
    }
    // An SM2 area starts directly with records, so reading a header there would take event bytes
    // for a serial number.
    if (!m_isSM2Area && !m_data.empty())
    {
        read_Header();
        if (metric)
        {
            jsonTreeNode* labels = json_Node_New(JSON_TYPE_OBJECT);
            add_Text(labels, "metric_source", metric_Source(0));
            add_Text(labels, "serial_number", m_serialNumber);
            add_Text(labels, "firmware_rev", m_firmwareRevision);
            add_Text(labels, "units", "information");
            // The information is in the labels; the value is a constant 1.
            push_Metric(parent, "field_event", labels, 1);
        }
        else
        {
            add_Text(log, "Serial Number", m_serialNumber);
            add_Text(log, "Firmware Rev", m_firmwareRevision);
        }
    }
    bool anyEvent = false;
    for (size_t n = 0; n < g.count; ++n)
    {
        const size_t slot = g.first + n * g.stride;
        // A slot that does not lie wholly within the data is not read.
        if (!m_data.has(slot, g.recordOffset + FIELD_EVENT_RECORD_LENGTH))
        {
            // Later slots lie further on, so none of them could fit either.
            break;
        }
        const frameBytes record = m_data.from(slot + g.recordOffset);
        // Event type 0 marks a slot not in use. It is passed over without ending the walk, because
        // used slots may follow it.
        if (record.u8(0) == 0)
        {
            continue;
        }
        anyEvent = true;
        // Records are big-endian in the SCSI layout only.
        const fieldEvent e = decode_Field_Event(record, m_isSCSI);
        const uint16_t sourceWord = m_data.le16(slot);
        if (metric)
        {
            print_Field_Event_Metric(parent, e, n, sourceWord);
        }
        else
        {
            print_Field_Event(log, e, n, sourceWord);
        }
    }
    if (!metric)
    {
        // Without this entry a log with no events could not be told from one that was never
        // examined.
        if (!anyEvent)
        {
            add_Text(log, "Field Event", "0");
        }
        json_Node_Push_Back(parent, log);
    }
    return STATUS_SUCCESS;
}

// slot is the position in the log, not a running count of printed events: if slots 0 and 2 are in
// use, the names carry 0 and 2.
void CFieldEvtLog::print_Field_Event(jsonTreeNode* parent, const fieldEvent& e, size_t slot, uint16_t) const
{
    char name[32];
    std::snprintf(name, sizeof(name), "Field Event # %3zu", slot);
    jsonTreeNode* event = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(event, name);
    add_Text(event, "Event Type", hex_Text(e.eventType, 2));
    add_Text(event, "Event Description", get_Event_Description(e.eventType));
    add_Text(event, "Active Flags", hex_Text(e.activeFlags, 2));
    add_Text(event, "Device Active Flag Description", get_Active_Flag_Description(e.activeFlags));
    add_Text(event, "Time Stamp Hours", std::to_string(e.timeStampHours));
    add_Text(event, "Time Stamp Milliseconds", std::to_string(e.timeStampMilliseconds));
    add_Text(event, "LBA", hex_Text(e.lba(), 2));
    add_Text(event, "Error Code", hex_Text(e.errorCode, 8));
    // Adds the decoded bit texts right after the raw error code they explain.
    add_Error_Code_Definitions(event, e.errorCode);
    json_Node_Push_Back(event, json_Node_New_Integer("Temperature (Celsius)", e.temperature));
    add_Text(event, "DER Type Description", get_DER_Type_Description(e.derType));
    add_Text(event, "DER Retry", hex_Text(e.derRetry, 2));
    add_Text(event, "Command For Entry", hex_Text(e.commandForEntry, 2));
    add_Text(event, "physical Cylinder", hex_Text(e.physicalCylinder, 8));
    add_Text(event, "logical Head", hex_Text(e.logicalHead, 2));
    add_Text(event, "Field Event Log Flags", hex_Text(e.flags, 2));
    add_Text(event, "pSector", hex_Text(e.physicalSector, 4));
    json_Node_Push_Back(event, json_Node_New_Integer("Index", e.index));
    json_Node_Push_Back(event, json_Node_New_Integer("Sequence Event", e.sequenceEvent));
    json_Node_Push_Back(parent, event);
}

// Puts the event's fields into labels, since a metric node has room for just one number as its
// value. The event type's text becomes stat_type, which is empty for an unlisted type outside an
// SM2 area.
void CFieldEvtLog::print_Field_Event_Metric(jsonTreeNode* parent, const fieldEvent& e, size_t slot,
                                            uint16_t sourceWord) const
{
    jsonTreeNode* labels = json_Node_New(JSON_TYPE_OBJECT);
    add_Text(labels, "stat_type", get_Event_Description(e.eventType));
    add_Text(labels, "event_type", hex_Text(e.eventType, 2, false));
    add_Text(labels, "drive_activity", std::to_string(e.activeFlags));
    add_Text(labels, "time_stamp_hours", std::to_string(e.timeStampHours));
    add_Text(labels, "event_lba", hex_Text(e.lba(), 10, false));
    add_Text(labels, "error_code", hex_Text(e.errorCode, 8, false));
    add_Text(labels, "temperature_celsius", std::to_string(e.temperature));
    add_Text(labels, "event_field_0", hex_Text(e.derType, 2, false));
    add_Text(labels, "event_field_1", hex_Text(e.derRetry, 2, false));
    add_Text(labels, "command_op_code", hex_Text(e.commandForEntry, 2, false));
    add_Text(labels, "physical_cylinder", hex_Text(e.physicalCylinder, 8, false));
    // The head byte is split here: the top two bits give the actuator and the low six the head, so
    // 0x45 is actuator 1, head 5. print_Field_Event writes the same byte undivided.
    add_Text(labels, "actuator", std::to_string(e.logicalHead >> 6));
    add_Text(labels, "logical_head", hex_Text(e.logicalHead & 0x3FU, 2, false));
    add_Text(labels, "physical_sector", hex_Text(e.physicalSector, 4, false));
    add_Text(labels, "number_of_occurrence", std::to_string(e.sequenceEvent));
    add_Text(labels, "units", "event");
    add_Text(labels, "metric_source", metric_Source(sourceWord));
    // The value is the slot number counted from 1, so slot 0 is reported as 1; the names in the
    // JSON log count from 0.
    push_Metric(parent, "event_entry", labels, static_cast<int64_t>(slot) + 1);
}
} // namespace tessaly_parser
