/*
 * Decodes a critical event area into records and prints them as JSON, with texts looked up by
 * event type and error code. The constructors that take a version fill the two lookup tables from
 * generated text that is parsed once and shared. The file constructor then also parses the events,
 * while the buffer constructor leaves that to a call of parse_Critical_Events. Parsing puts the
 * records that are not empty into m_events, which the getters and print_Critical_Event_Log read,
 * so it has to come before them.
 */
#include "critical_event_log.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "sm2_frame_bytes.h"

namespace tessaly_parser
{
namespace
{
// The constructors store a lower version as 0; filling, parsing and printing then return success
// without doing any work.
constexpr int LOWEST_CRITICAL_EVENT_VERSION = 3;
constexpr const char* NO_DATA_TEXT = "Unable to find data";
constexpr const char* UNKNOWN_TEXT = "Unknown";

// Both ends are inclusive, so a single code such as 2 is written {2, 2}.
struct codeRange
{
    int32_t first;
    int32_t last;
};

// Event types whose second column is -1 (9 for codes 3 and 28, else 0).
constexpr codeRange MINUS_ONE_EVENT_TYPES[] = {{2, 2},   {4, 5},   {8, 10},  {18, 20},   {23, 24},
                                                {36, 39}, {41, 47}, {49, 63}, {69, 69},   {76, 94},
                                                {106, 111}, {256, 263}};

int32_t event_Type_Second_Column(int32_t code)
{
    if (code == 3 || code == 28)
    {
        return 9;
    }
    for (const codeRange& r : MINUS_ONE_EVENT_TYPES)
    {
        if (code >= r.first && code <= r.last)
        {
            return -1;
        }
    }
    return 0;
}

// The event type the table holds beyond the listed codes; no 8-bit event
// type reaches it.
constexpr int32_t DOS_NO_CACHE_SPACE_SUSPEND = 263;

// text is a view into the generated table and not a copy, so the table's characters must stay
// alive as long as the rows do.
struct parsedRow
{
    bool eventType;
    int32_t code;
    std::string_view text;
};

// The generated rows, parsed once.
const std::vector<parsedRow>& table_Rows()
{
    // The lambda runs on the first call only; later calls get the same finished rows.
    static const std::vector<parsedRow> rows = [] {
        std::vector<parsedRow> out;
        std::string_view text = critical_Event_Code_Table_Text();
        while (!text.empty())
        {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // The last line may lack a newline: find then gives npos, line takes all that is left,
            // and text becomes empty, which ends the loop.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            // A row is a kind letter, a tab, the code, a tab and the text. Lines that start
            // otherwise, blank ones included, are skipped.
            if (line.size() < 4 || (line[0] != 'E' && line[0] != 'C') || line[1] != '\t')
            {
                continue;
            }
            const bool eventType = line[0] == 'E';
            line.remove_prefix(2);
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos)
            {
                continue;
            }
            // Event types are decimal and error codes hexadecimal. Error codes can exceed the
            // int32_t range, so they are parsed unsigned and then cast: 84320091 is stored as
            // -2077097839.
            uint32_t code = 0;
            std::from_chars(line.data(), line.data() + tab, code, eventType ? 10 : 16);
            out.push_back({eventType, static_cast<int32_t>(code), line.substr(tab + 1)});
        }
        return out;
    }();
    return rows;
}

// Multi-byte fields are little-endian: bytes 10 20 00 00 at offset 8 give lba 0x2010. Offsets 0 to
// 31 are read, counted from the start of r, so r has to begin at a record.
criticalEventRecord decode_Record(frameBytes r)
{
    criticalEventRecord e{};
    e.eventType = r.u8(0);
    e.activeFlags = r.u8(1);
    e.timeStampHours = r.le16(2);
    e.timeStampMS = r.le32(4);
    e.lba = r.le32(8);
    e.errorCode = r.le32(12);
    e.temperature = static_cast<int8_t>(r.u8(16));
    e.derType = r.u8(17);
    e.derRetry = r.u8(18);
    e.commandForEntry = r.u8(19);
    e.physicalCylinder = r.le32(20);
    e.logicalHead = r.u8(24);
    e.ceLogFlags = r.u8(25);
    e.physicalSector = r.le16(26);
    e.countOfCE = r.le16(28);
    e.sequentialOccurredEvent = r.u8(30);
    e.entryLBAByte = r.u8(31);
    return e;
}

// Searches in table order and the first match wins. On a miss description keeps its old content,
// so callers supply their own fallback text.
bool find_Text(const std::vector<eventCodeEntry>& table, int32_t code, std::string& description)
{
    for (const eventCodeEntry& row : table)
    {
        if (row.code == code)
        {
            description = row.text;
            return true;
        }
    }
    return false;
}

// Two digits are the minimum, not the limit: 5 gives 0x05, while 0x1234 is written in full. The
// longest result, 0x and eight digits, fits the array with its terminator.
std::string hex(uint32_t value, bool upperCase = true)
{
    char text[16];
    std::snprintf(text, sizeof(text), upperCase ? "0x%02X" : "0x%02x", value);
    return text;
}
} // namespace

CAtaCriticalEvtLog::CAtaCriticalEvtLog() = default;

CAtaCriticalEvtLog::CAtaCriticalEvtLog(int logVersion)
    : m_logVersion(logVersion >= LOWEST_CRITICAL_EVENT_VERSION ? logVersion : 0)
{
    m_status = fill_Event_Code_Tables();
}

// Keeps the caller's pointer, so the buffer must outlive any use through this object. No event is
// decoded here.
CAtaCriticalEvtLog::CAtaCriticalEvtLog(int logVersion, const uint8_t* buffer, uint64_t bufferSize)
    : m_logVersion(logVersion >= LOWEST_CRITICAL_EVENT_VERSION ? logVersion : 0), m_buffer(buffer),
      m_bufferSize(buffer != nullptr ? bufferSize : 0)
{
    m_status = fill_Event_Code_Tables();
}

CAtaCriticalEvtLog::CAtaCriticalEvtLog(const std::string& fileName, int logVersion)
    : m_logVersion(logVersion >= LOWEST_CRITICAL_EVENT_VERSION ? logVersion : 0)
{
    auto file = std::make_unique<CLog>(fileName);
    // An empty file also ends here: CLog leaves its status at in progress, and that becomes the
    // status of this object.
    if (file->get_Log_Status() != STATUS_SUCCESS)
    {
        m_status = file->get_Log_Status();
        return;
    }
    if (file->get_Log_Data() == nullptr)
    {
        m_status = STATUS_FAILURE;
        return;
    }
    m_bufferSize = file->get_Log_Size();
    // file is destroyed when the constructor ends, so the bytes are copied and m_buffer points
    // into the copy.
    m_fileCopy.assign(file->get_Log_Data(), file->get_Log_Data() + m_bufferSize);
    m_buffer = m_fileCopy.data();
    m_status = fill_Event_Code_Tables();
    if (m_status == STATUS_SUCCESS)
    {
        m_status = parse_Critical_Events(m_buffer, m_bufferSize);
    }
}

CAtaCriticalEvtLog::~CAtaCriticalEvtLog() = default;

// Has to run before parse_Critical_Events, which works with the area size set here. Rows are
// appended, so a second call would repeat them.
int CAtaCriticalEvtLog::fill_Event_Code_Tables()
{
    if (m_logVersion < LOWEST_CRITICAL_EVENT_VERSION)
    {
        return STATUS_SUCCESS;
    }
    m_eventAreaSize = CRITICAL_EVENT_AREA_SIZE;
    // The extra place is for code 263, which is added right after row 262.
    m_eventTypes.reserve(CRITICAL_EVENT_TYPE_ROWS + 1);
    m_errorCodes.reserve(CRITICAL_EVENT_ERROR_CODE_ROWS);
    for (const parsedRow& row : table_Rows())
    {
        const std::string text(row.text);
        if (row.eventType)
        {
            add_Event_Type_Entry(row.code, event_Type_Second_Column(row.code), 0, text.c_str());
            if (row.code == 262)
            {
                add_Event_Type_Entry(DOS_NO_CACHE_SPACE_SUSPEND, -1, 0, " DOS No Cache Space Suspend");
            }
        }
        else
        {
            // Compared as unsigned because the stored code is negative. This one error code gets 0
            // in the third column, the others get -1.
            add_Error_Code_Entry(row.code, 0, static_cast<uint32_t>(row.code) == 0x84320091U ? 0 : -1, text.c_str());
        }
    }
    return STATUS_SUCCESS;
}

void CAtaCriticalEvtLog::add_Event_Type_Entry(int32_t code, int32_t secondColumn, int32_t thirdColumn,
                                              const char* text)
{
    m_eventTypes.push_back({code, secondColumn, thirdColumn, text != nullptr ? text : ""});
}

void CAtaCriticalEvtLog::add_Error_Code_Entry(int32_t code, int32_t secondColumn, int32_t thirdColumn,
                                              const char* text)
{
    m_errorCodes.push_back({code, secondColumn, thirdColumn, text != nullptr ? text : ""});
}

namespace
{
// One field of the kept event at the index, by the member it names.
template <typename T>
opStatus event_Field(const std::vector<criticalEventRecord>& events, uint32_t index, T criticalEventRecord::*field,
                     T* value)
{
    if (value == nullptr || index >= events.size())
    {
        return STATUS_BAD_PARAMETER;
    }
    *value = events[index].*field;
    return STATUS_SUCCESS;
}
} // namespace

// index counts kept events, not record positions in the area, since empty records were dropped in
// parsing. A null value or an index past the end gives STATUS_BAD_PARAMETER and writes nothing.
opStatus CAtaCriticalEvtLog::get_Event_LBA(uint32_t index, uint32_t* value) const
{
    return event_Field(m_events, index, &criticalEventRecord::lba, value);
}

opStatus CAtaCriticalEvtLog::get_Event_Error_Code(uint32_t index, uint32_t* value) const
{
    return event_Field(m_events, index, &criticalEventRecord::errorCode, value);
}

opStatus CAtaCriticalEvtLog::get_Event_Type(uint32_t index, uint8_t* value) const
{
    return event_Field(m_events, index, &criticalEventRecord::eventType, value);
}

bool CAtaCriticalEvtLog::get_Event_Type_Description(int32_t code, std::string& description) const
{
    return find_Text(m_eventTypes, code, description);
}

bool CAtaCriticalEvtLog::get_Error_Code_Description(int32_t code, std::string& description) const
{
    return find_Text(m_errorCodes, code, description);
}

int CAtaCriticalEvtLog::parse_Critical_Events(const uint8_t* area, uint64_t areaSize)
{
    if (m_logVersion < LOWEST_CRITICAL_EVENT_VERSION)
    {
        return STATUS_SUCCESS;
    }
    if (area == nullptr)
    {
        std::printf("%s", NO_DATA_TEXT);
        return STATUS_FAILURE;
    }
    // A longer area is accepted, but only its first m_eventAreaSize bytes are decoded.
    if (areaSize < m_eventAreaSize)
    {
        return STATUS_INVALID_LENGTH;
    }
    const frameBytes bytes(area, m_eventAreaSize);
    for (size_t offset = 0; offset + CRITICAL_EVENT_RECORD_LENGTH <= m_eventAreaSize;
         offset += CRITICAL_EVENT_RECORD_LENGTH)
    {
        const criticalEventRecord e = decode_Record(bytes.from(offset));
        // A record counts as empty when its LBA and both time stamps are zero, whatever its other
        // fields hold. The kept records are appended to those already in m_events.
        if (e.lba != 0 || e.timeStampHours != 0 || e.timeStampMS != 0)
        {
            m_events.push_back(e);
        }
    }
    return STATUS_SUCCESS;
}

int CAtaCriticalEvtLog::print_Critical_Event_Log(jsonTreeNode* parent) const
{
    if (m_logVersion < LOWEST_CRITICAL_EVENT_VERSION)
    {
        return STATUS_SUCCESS;
    }
    if (m_events.empty())
    {
        std::printf("%s", NO_DATA_TEXT);
        return STATUS_FAILURE;
    }
    jsonTreeNode* log = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(log, "Critical Event Log");
    for (size_t i = 0; i < m_events.size(); ++i)
    {
        const criticalEventRecord& e = m_events[i];
        // A kept event with zero milliseconds is left out but still uses up its number. If event 1
        // is such a one, the names go from 0 to 2, and each number still equals the index the
        // getters take.
        if (e.timeStampMS == 0)
        {
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "CE Log # %3zu", i);
        jsonTreeNode* event = json_Node_New(JSON_TYPE_OBJECT);
        json_Node_Set_Name(event, name);
        auto add = [event](const char* label, const std::string& text) {
            json_Node_Push_Back(event, json_Node_New_String(label, text.c_str()));
        };
        std::string description;
        if (!get_Event_Type_Description(e.eventType, description))
        {
            description = UNKNOWN_TEXT;
        }
        add("Event Type", hex(e.eventType, false));
        add("Event Discription", description);
        add("Active Flags", hex(e.activeFlags));
        add("Time Stamp Hours", hex(e.timeStampHours));
        add("TimeStampMS", hex(e.timeStampMS));
        add("LBA", hex(e.lba));
        add("Error Code", hex(e.errorCode));
        description.clear();
        // The cast matches the one in table_Rows, so codes above 0x7FFFFFFF are found under their
        // negative stored form.
        if (!get_Error_Code_Description(static_cast<int32_t>(e.errorCode), description))
        {
            description = UNKNOWN_TEXT;
        }
        add("Error Discription", description);
        // Widened to 16 bits: a negative temperature shows four digits.
        add("temp", hex(static_cast<uint16_t>(static_cast<int16_t>(e.temperature))));
        add("DER Type", hex(e.derType));
        add("DER Retry", hex(e.derRetry));
        add("cmd For Entry", hex(e.commandForEntry));
        add("pCyl", hex(e.physicalCylinder));
        add("logical Head", hex(e.logicalHead));
        add("CE Log Flags", hex(e.ceLogFlags));
        add("pSector", hex(e.physicalSector));
        add("Count Of CE", hex(e.countOfCE));
        add("Sequential Occurred Event", hex(e.sequentialOccurredEvent));
        add("Entry LBA Byte", hex(e.entryLBAByte));
        json_Node_Push_Back(log, event);
    }
    json_Node_Push_Back(parent, log);
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
