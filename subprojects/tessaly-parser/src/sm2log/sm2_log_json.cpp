// JSON reports of a whole SM2 log: the reader's entry points and the ATA and
// SCSI log classes' parses, and the statistics over the analysis parts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "critical_event_log.h"
#include "field_event_log.h"
#include "frame_counters.h"
#include "health_log.h"
#include "sm2_log.h"
#include "parser_globals.h"
#include "sm2_log_classes.h"
#include "raw_readings.h"

namespace tessaly_parser
{
namespace
{
// Logs of version 3 and up have their event area read as critical events, lower ones as field
// events.
constexpr int LOWEST_CRITICAL_EVENT_VERSION = 3;
// The tester fields sit just before the serial number at 1024: the name fills 960 to 975, the
// version starts at 976, and the equipment ID fills 984 to 1023.
constexpr size_t TESTER_SOFTWARE_NAME_OFFSET = 960;
constexpr size_t TESTER_SOFTWARE_NAME_LENGTH = 16;
constexpr size_t TESTER_VERSION_OFFSET = 976;
constexpr size_t TESTER_EQUIPMENT_ID_OFFSET = 984;
constexpr size_t TESTER_EQUIPMENT_ID_LENGTH = 40;

// The bytes from the offset on (empty past the end or for a negative offset).
frameBytes area_From(const uint8_t* log, uint64_t size, int64_t offset)
{
    // The negative case is caught before the cast, which would otherwise make it a huge positive
    // offset.
    return offset < 0 ? frameBytes() : frameBytes(log, static_cast<size_t>(size)).from(static_cast<size_t>(offset));
}

// A health log over the frames from the offset on, parsed; the parse result.
[[nodiscard]]
opStatus build_Health_Log(std::unique_ptr<CHealthLog>& healthLog, int logVersion, uint8_t flag, const uint8_t* log,
                          uint64_t size, int64_t frameOffset)
{
    // Log size and buffer size are the same here. The object is created before the parse, so
    // callers may use healthLog even after a failed result, and parse_To_JSON and parse_Log_Parts
    // of the ATA log do.
    healthLog = std::make_unique<CHealthLog>(logVersion, flag, logBufferView{log, size, size});
    const frameBytes area = area_From(log, size, frameOffset);
    return healthLog->parse_Frames(area.data(), area.size());
}

// The entries are handed over as their own area, with the whole log beside them as the second
// argument.
std::unique_ptr<CAttributeData> parse_Attributes(const uint8_t* log, uint64_t size)
{
    const frameBytes bytes(log, static_cast<size_t>(size));
    auto attributes = std::make_unique<CAttributeData>();
    attributes->parse_Thresholds_And_Attributes(bytes.from(SM2_ATTRIBUTE_ENTRIES_OFFSET), bytes);
    return attributes;
}

// Reads up to the first zero byte, the field length or the end of the log, whichever comes first.
// The has() test precedes the read, so a log cut inside the field gives the part that is there. A
// field with no text gives "Unknown"; padding blanks are kept as they are.
std::string tester_Text(frameBytes log, size_t offset, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length && log.has(offset + i, 1) && log.u8(offset + i) != 0; ++i)
    {
        text.push_back(static_cast<char>(log.u8(offset + i)));
    }
    return text.empty() ? "Unknown" : text;
}

// The first failure of the two, else success.
[[nodiscard]]
opStatus first_Failure(opStatus first, opStatus second) { return first != STATUS_SUCCESS ? first : second; }
} // namespace

// Appends to both vectors without clearing them. Each head adds one entry to each, so vectors that
// start with equal lengths stay paired by position; a caller that reuses them for several frames
// gets the frames one after another.
void get_MR_Head_Resistances(const CHealthLog& healthLog, uint32_t frameIndex, std::vector<uint16_t>& first,
                             std::vector<uint16_t>& second)
{
    const uint8_t heads = healthLog.get_Head_Count_At(frameIndex);
    for (uint32_t h = 0; h < heads; ++h)
    {
        first.push_back(healthLog.get_MR_Head_Resistance_At(frameIndex, h));
        second.push_back(healthLog.get_Second_MR_Head_Resistance_At(frameIndex, h));
    }
}

// ---- the reader ----

int CSm2Log::get_Tester_Identification_JSON(jsonTreeNode* parent) const
{
    const frameBytes bytes = m_logSize > 0 ? log() : frameBytes();
    jsonTreeNode* tester = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(tester, "SM2 Tester Identification");
    const std::string name = tester_Text(bytes, TESTER_SOFTWARE_NAME_OFFSET, TESTER_SOFTWARE_NAME_LENGTH);
    char version[16];
    // Printed in hex: bytes 01h, 0Ah, 02h give "01.a.2". The longest result, "ff.ff.ff", takes 9
    // bytes with its terminator and fits the buffer.
    std::snprintf(version, sizeof(version), "%02x.%x.%x", static_cast<unsigned>(bytes.u8(TESTER_VERSION_OFFSET)),
                  static_cast<unsigned>(bytes.u8(TESTER_VERSION_OFFSET + 1)),
                  static_cast<unsigned>(bytes.u8(TESTER_VERSION_OFFSET + 2)));
    const std::string equipment = tester_Text(bytes, TESTER_EQUIPMENT_ID_OFFSET, TESTER_EQUIPMENT_ID_LENGTH);
    json_Node_Push_Back(tester, json_Node_New_String("Software Name", name.c_str()));
    json_Node_Push_Back(tester, json_Node_New_String("Software Version", version));
    json_Node_Push_Back(tester, json_Node_New_String("Equipment ID", equipment.c_str()));
    json_Node_Push_Back(parent, tester);
    return STATUS_SUCCESS;
}

// Also takes a log whose status is still STATUS_IN_PROGRESS, which print_Frames_JSON and
// print_Summary_JSON refuse. A refused log returns STATUS_IN_PROGRESS instead of m_status, so the
// result does not tell the cause.
[[nodiscard]] opStatus CSm2Log::parse_To_JSON(jsonTreeNode* parent)
{
    if ((m_status != STATUS_SUCCESS && m_status != STATUS_IN_PROGRESS) || m_logSize == 0)
    {
        return STATUS_IN_PROGRESS;
    }
    // Written before the log is parsed, so the identification stays in the report even when the
    // parse below fails.
    get_Tester_Identification_JSON(parent);
    // The view shares m_bytes with this reader. That holds because the log object made from it is
    // local and ends before this call returns.
    const logBufferView view{m_bytes, m_logSize, m_logSize};
    if (is_SCSI_Log())
    {
        CScsiSm2Log log(m_logVersion, m_frameOffset, m_healthLogFlag, view);
        return log.parse_To_JSON(parent);
    }
    CAtaSm2Log log(m_logVersion, m_frameOffset, view);
    return log.parse_To_JSON(parent);
}

// Needs a log that passed validation. The SCSI log is built with flag 0 here, not with
// m_healthLogFlag as in parse_To_JSON, and the ATA log goes through parse_Log_Parts.
[[nodiscard]] opStatus CSm2Log::print_Frames_JSON(jsonTreeNode* parent)
{
    if (m_status != STATUS_SUCCESS)
    {
        return STATUS_IN_PROGRESS;
    }
    get_Tester_Identification_JSON(parent);
    const logBufferView view{m_bytes, m_logSize, m_logSize};
    if (is_SCSI_Log())
    {
        CScsiSm2Log log(m_logVersion, m_frameOffset, 0, view);
        return log.print_Frames_JSON(parent);
    }
    CAtaSm2Log log(m_logVersion, m_frameOffset, view);
    return log.parse_Log_Parts(parent);
}

// Same gate and same order as print_Frames_JSON: identification first, then the summary from the
// log class that fits the interface.
[[nodiscard]] opStatus CSm2Log::print_Summary_JSON(jsonTreeNode* parent)
{
    if (m_status != STATUS_SUCCESS)
    {
        return STATUS_IN_PROGRESS;
    }
    get_Tester_Identification_JSON(parent);
    const logBufferView view{m_bytes, m_logSize, m_logSize};
    if (is_SCSI_Log())
    {
        CScsiSm2Log log(m_logVersion, m_frameOffset, 0, view);
        return log.print_SM2_Summary_JSON(parent);
    }
    CAtaSm2Log log(m_logVersion, m_frameOffset, view);
    return log.print_SM2_Summary_JSON(parent);
}

[[nodiscard]] opStatus CSm2Log::test_Log_Object()
{
    if (m_status == STATUS_IN_PROGRESS)
    {
        const logBufferView view{m_bytes, m_logSize, m_logSize};
        if (is_SCSI_Log())
        {
            CScsiSm2Log log(m_logVersion, m_frameOffset, m_healthLogFlag, view);
        }
        else
        {
            CAtaSm2Log log(m_logVersion, m_frameOffset, view);
        }
    }
    return STATUS_IN_PROGRESS;
}

// ---- ATA ----

[[nodiscard]] opStatus CAtaSm2Log::parse_To_JSON(jsonTreeNode* parent)
{
    if (m_logData == nullptr || m_logSize == 0)
    {
        return STATUS_FAILURE;
    }
    // A log without its whole event area is cut short: nothing is reported.
    if (m_logSize < SM2_EVENT_AREA_SIZE)
    {
        m_status = STATUS_INVALID_LENGTH;
        return m_status;
    }
    // Created after both length checks, so the early returns leave no unattached node behind.
    jsonTreeNode* sm2 = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(sm2, "SM2 Log");
    // Attributes go straight under parent, ahead of the "SM2 Log" node, which is to hold the
    // frames only.
    parse_Attributes(m_logData, m_logSize)->print_All_Attributes_JSON(parent);

    std::unique_ptr<CHealthLog> healthLog;
    const opStatus parsed = build_Health_Log(healthLog, m_logVersion, 1, m_logData, m_logSize, m_frameOffset);
    // Runs even if the parse failed, so the frames that were read still reach the report; the
    // parse failure is kept in parsed and returned later.
    const opStatus printed = healthLog->print_Frames_JSON(sm2);
    json_Node_Push_Back(parent, sm2);
    const opStatus framesStatus = first_Failure(parsed, printed);
    // The event area is the last SM2_EVENT_AREA_SIZE bytes of the log. The length check above
    // keeps this subtraction from wrapping below zero.
    const uint8_t* area = m_logData + (m_logSize - SM2_EVENT_AREA_SIZE);
    opStatus eventStatus = STATUS_SUCCESS;
    if (m_logVersion >= LOWEST_CRITICAL_EVENT_VERSION)
    {
        auto events = std::make_unique<CAtaCriticalEvtLog>(m_logVersion);
        eventStatus = static_cast<opStatus>(events->parse_Critical_Events(area, SM2_EVENT_AREA_SIZE));
        // Events are printed only after a successful parse; a parse failure stays in eventStatus
        // and leaves the frames already reported untouched.
        if (eventStatus == STATUS_SUCCESS)
        {
            eventStatus = static_cast<opStatus>(events->print_Critical_Event_Log(parent));
        }
    }
    else
    {
        auto events = std::make_unique<CFieldEvtLog>(area, static_cast<uint32_t>(SM2_EVENT_AREA_SIZE), true);
        // The constructor took the area, so its outcome is read from get_Status and no separate
        // parse call is made.
        eventStatus = events->get_Status();
        if (eventStatus == STATUS_SUCCESS)
        {
            eventStatus = static_cast<opStatus>(events->print_Field_Event_Log(parent));
        }
    }
    // Earlier steps win: if the frames parse, their printing fails and the events fail too, the
    // printing failure is returned. An event failure shows only when both frame steps succeeded.
    m_status = first_Failure(framesStatus, eventStatus);
    return m_status;
}

// Prints the frames through print_RVW_SM2_Log and leaves m_status alone. The result is that of the
// event parse only, so a frame failure does not show in it.
[[nodiscard]] opStatus CAtaSm2Log::parse_Log_Parts(jsonTreeNode* parent)
{
    if (m_logData == nullptr || m_logSize == 0)
    {
        return STATUS_FAILURE;
    }
    if (m_logSize < SM2_EVENT_AREA_SIZE)
    {
        return STATUS_INVALID_LENGTH;
    }
    const auto attributes = parse_Attributes(m_logData, m_logSize);
    std::unique_ptr<CHealthLog> healthLog;
    // The report shows the frames that parsed, whatever stopped the others.
    (void)build_Health_Log(healthLog, m_logVersion, 0, m_logData, m_logSize, m_frameOffset);
    healthLog->print_RVW_SM2_Log(parent);
    CAtaCriticalEvtLog events(m_logVersion);
    // The events are parsed for their status and not printed. The length check above covers the
    // subtraction.
    return static_cast<opStatus>(
        events.parse_Critical_Events(m_logData + (m_logSize - SM2_EVENT_AREA_SIZE), SM2_EVENT_AREA_SIZE));
}

// Works on a health log of its own, so m_healthLog is neither needed nor filled. Nothing is
// printed when the frames fail to parse.
[[nodiscard]] opStatus CAtaSm2Log::print_SM2_Summary_JSON(jsonTreeNode* parent)
{
    if (m_logData == nullptr || m_logSize == 0)
    {
        return STATUS_FAILURE;
    }
    CHealthLog healthLog;
    const frameBytes area = area_From(m_logData, m_logSize, m_frameOffset);
    const opStatus parsed = healthLog.parse_Frames(area.data(), area.size());
    if (parsed != STATUS_SUCCESS)
    {
        return parsed;
    }
    healthLog.init_Summary_Data();
    return static_cast<opStatus>(healthLog.print_SM2_Summary(parent));
}

// This and the other getters that read m_healthLog need parse_For_Analysis first; the JSON methods
// parse into local health logs and do not fill it. Without it the result is 0 and the output
// argument is left as it was.
int CAtaSm2Log::get_Primary_Temperature_At(int16_t& temperature, uint32_t index) const
{
    return m_healthLog ? m_healthLog->get_Primary_Temperature_At(temperature, index) : 0;
}

// Gives 0 when no current frame is set, which a caller cannot tell from a reading of 0.
int16_t CAtaSm2Log::get_Current_Frame_Field_19() const
{
    int16_t temperature = 0;
    if (m_currentFrame != nullptr)
    {
        m_currentFrame->get_Frame_Field_19(&temperature);
    }
    return temperature;
}

// Reports a missing frame by returning 0 with temperature unchanged, so here a minimum of 0 can be
// told from no frame.
int CAtaSm2Log::get_Current_Frame_Min_Temperature(int16_t& temperature) const
{
    if (m_currentFrame == nullptr)
    {
        return 0;
    }
    temperature = frame_Minimum_Temperature(m_currentFrame->frame_Data());
    return 1;
}

int CAtaSm2Log::get_Average_Max_Temperature(int& average, uint32_t count) const
{
    return m_healthLog ? m_healthLog->get_Average_Max_Temperature(average, count) : 0;
}

int CAtaSm2Log::get_MRR_Change_Percentage(float& percent, uint32_t bound) const
{
    return m_healthLog ? m_healthLog->get_MR_Head_Resistance_Change_Percentage(percent, bound) : 0;
}

int CAtaSm2Log::get_Write_Fault_Counts(uint32_t& average, uint32_t count) const
{
    return m_healthLog ? m_healthLog->get_Average_Write_Faults(average, count) : 0;
}

int CAtaSm2Log::get_Host_Reset_Counts(uint32_t& average, uint32_t count) const
{
    return m_healthLog ? m_healthLog->get_Average_Host_Resets(average, count) : 0;
}

// Returns 1 whether or not a health log was there to print from.
int CAtaSm2Log::print_Frame_Attribute(uint8_t attributeId, uint32_t index) const
{
    if (m_healthLog)
    {
        m_healthLog->print_SMART_Attribute(attributeId, index);
    }
    return 1;
}

// Compares frame 1 with an older frame to get an hourly rate, and sets latest to the rise since
// frame 2. Example with 10 frames and count 5: counts of 120 in frame 1, 110 in frame 2 and 20 in
// frame 5, with hours of 1000 and 950, give rate (120 - 20) / 50 = 2 and latest 120 - 110 = 10.
// Every false return comes before either output is written, so the caller's values survive.
bool CAtaSm2Log::get_Attribute_Counts(frameCounter counter, uint32_t& rate, uint32_t count, uint32_t& latest) const
{
    constexpr uint8_t POWER_ON_HOURS = 9;
    const CHealthLog* log = m_healthLog.get();
    const uint32_t frames = log ? log->get_Frame_Count() : 0;
    if (frames < 2)
    {
        return false;
    }
    // Frames d and 2 without a count carry the nearest older frame's: a
    // frame without a count is stepped over, never read as a count of its own.
    const uint32_t d = std::min(count, frames - 1);
    uint64_t rawNow = 0;
    uint64_t hoursNow = 0;
    // Frame 1 is read with counter_At and has to hold a count itself, while frame d is read with
    // counter_From and may take an older one.
    const counterReading first = log->counter_At(1, counter);
    const counterReading atD = log->counter_From(d, counter);
    if (!log->get_Attribute_Raw_At(1, POWER_ON_HOURS, rawNow) || !smart_Raw_Reading(rawNow, 0, 4, &hoursNow) ||
        !first.held || !atD.held)
    {
        return false;
    }
    // Signed, so that frames out of order give a negative span instead of wrapping: 100 - 150 is
    // -50, which is then raised to 1.
    int64_t hours = static_cast<int64_t>(hoursNow);
    uint64_t rawThen = 0;
    // Tests count, not d. If count reaches past the frames, or frame count has no power-on hours,
    // nothing is subtracted and hours stays at the full reading of frame 1.
    if (count < frames && log->get_Attribute_Raw_At(count, POWER_ON_HOURS, rawThen))
    {
        uint64_t hoursThen = 0;
        if (!smart_Raw_Reading(rawThen, 0, 4, &hoursThen))
        {
            return false;   // hours of all ones measure no window
        }
        hours -= static_cast<int64_t>(hoursThen);
    }
    // No elapsed hours (or frames out of order) count as one hour.
    if (hours <= 0)
    {
        hours = 1;
    }
    latest = static_cast<uint32_t>(first.count);
    // With two frames d is at most 1, so there is no older frame to compare with: both outputs are
    // the plain count of frame 1.
    if (frames == 2)
    {
        rate = latest;
        return true;
    }
    const uint32_t then = static_cast<uint32_t>(atD.count);
    // A count that fell or stood still gives 0, as the unsigned subtraction would wrap on a fall.
    // The division drops fractions, so 30 events in 50 hours also give 0. The hours are at least 1
    // by now, so it cannot divide by zero.
    rate = then < latest ? static_cast<uint32_t>((latest - then) / static_cast<uint64_t>(hours)) : 0;
    const counterReading second = log->counter_From(2, counter);
    // If neither frame 2 nor an older one holds a count, latest stays the total of frame 1 instead
    // of a rise.
    if (second.held)
    {
        latest -= static_cast<uint32_t>(second.count);
    }
    return true;
}

// This and the four getters below differ only in the counter they pick; the window, the outputs
// and the false cases are those of get_Attribute_Counts.
bool CAtaSm2Log::get_CRC_Error_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const
{
    return get_Attribute_Counts(COUNTER_CRC_ERRORS, rate, count, latest);
}

bool CAtaSm2Log::get_IOEDC_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const
{
    return get_Attribute_Counts(COUNTER_IOEDC, rate, count, latest);
}

bool CAtaSm2Log::get_Shock_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const
{
    return get_Attribute_Counts(COUNTER_SHOCKS, rate, count, latest);
}

bool CAtaSm2Log::get_Pending_Spare_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const
{
    return get_Attribute_Counts(COUNTER_PENDING_SECTORS, rate, count, latest);
}

bool CAtaSm2Log::get_Retired_Sector_Counts(uint32_t& rate, uint32_t count, uint32_t& latest) const
{
    return get_Attribute_Counts(COUNTER_RETIRED_SECTORS, rate, count, latest);
}

// ---- SCSI ----

[[nodiscard]] opStatus CScsiSm2Log::parse_To_JSON(jsonTreeNode* parent)
{
    if (m_logData == nullptr || m_logSize == 0)
    {
        return STATUS_FAILURE;
    }
    // The page is read from the start of the log here, whereas print_Frames_JSON reads it from
    // SM2_FRAME_REPORT_PAGE_30_OFFSET.
    CScsiLogPage30 page(m_logVersion, logBufferInfo{m_logData, m_logSize, m_logSize});
    page.parse_Log_Page_30();
    std::unique_ptr<CHealthLog> healthLog;
    m_status = build_Health_Log(healthLog, m_logVersion, static_cast<uint8_t>(m_healthLogFlag), m_logData, m_logSize,
                                m_frameOffset);
    // Unlike the ATA report, a failed frame parse prints nothing at all, not even the page parsed
    // above.
    if (m_status == STATUS_SUCCESS)
    {
        m_status = print_Log_JSON(parent, page, *healthLog);
    }
    return m_status;
}

// Expects a page and a health log that are already parsed. The page goes directly under parent,
// with its header first when g_metricOutput is 1, and the frames go under "SM2 Log".
[[nodiscard]] opStatus CScsiSm2Log::print_Log_JSON(jsonTreeNode* parent, CScsiLogPage30& page, CHealthLog& healthLog)
{
    jsonTreeNode* sm2 = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(sm2, "SM2 Log");
    if (g_metricOutput == 1)
    {
        page.print_Page_Header(parent);
    }
    page.print_Log_Page_30(parent);
    const opStatus result = healthLog.print_Frames_JSON(sm2);
    // Attached before the result is looked at, so the node reaches parent even when printing the
    // frames failed.
    json_Node_Push_Back(parent, sm2);
    return result;
}

[[nodiscard]] opStatus CScsiSm2Log::print_Frames_JSON(jsonTreeNode* parent)
{
    if (m_logData == nullptr || m_logSize == 0)
    {
        return STATUS_FAILURE;
    }
    // An area past the end of the log comes out empty, and the page then gets a size of 0.
    const frameBytes pageArea = area_From(m_logData, m_logSize, SM2_FRAME_REPORT_PAGE_30_OFFSET);
    CScsiLogPage30 page(m_logVersion, logBufferInfo{pageArea.data(), pageArea.size(), pageArea.size()});
    page.parse_Log_Page_30();
    std::unique_ptr<CHealthLog> healthLog;
    const opStatus parsed = build_Health_Log(healthLog, m_logVersion, 0, m_logData, m_logSize, m_frameOffset);
    // A failed parse ends the report here, whereas the ATA counterpart still prints the frames it
    // has. The status is returned without being stored in m_status.
    if (parsed != STATUS_SUCCESS)
    {
        return parsed;
    }
    return static_cast<opStatus>(healthLog->print_RVW_SM2_Log(parent));
}

// Parses into a local health log, then prepares the summary, then prints it; each step runs only
// if the one before returned STATUS_SUCCESS, and the first other status is returned.
[[nodiscard]] opStatus CScsiSm2Log::print_SM2_Summary_JSON(jsonTreeNode* parent)
{
    if (m_logData == nullptr || m_logSize == 0)
    {
        return STATUS_FAILURE;
    }
    CHealthLog healthLog;
    const frameBytes area = area_From(m_logData, m_logSize, m_frameOffset);
    const opStatus parsed = healthLog.parse_Frames(area.data(), area.size());
    if (parsed != STATUS_SUCCESS)
    {
        return parsed;
    }
    const int initialised = healthLog.init_Summary_Data();
    if (initialised != STATUS_SUCCESS)
    {
        return static_cast<opStatus>(initialised);
    }
    return static_cast<opStatus>(healthLog.print_SM2_Summary(parent));
}
} // namespace tessaly_parser
