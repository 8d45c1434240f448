// JSON outputs of the long command timeout debug log: the plain report and
// the metric-style nodes, with the cause texts of the 64-bit cause mask.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "lct_debug_log.h"
#include "parser_json_items.h"

namespace tessaly_parser
{
namespace
{
// Must equal the number of entries in CAUSE_TEXTS that have a meaning by position: the bit number
// is the index into the table, so an entry may be replaced but not moved.
constexpr size_t KNOWN_CAUSE_BITS = 40;
// Bits 40 to 63, that is 0xFFFFFF0000000000. One of them in a mask is reported as an unknown
// cause.
constexpr uint64_t UNKNOWN_CAUSE_BITS = ~((UINT64_C(1) << KNOWN_CAUSE_BITS) - 1);

// The cause of each mask bit 0-39 (null: the bit has no cause).
constexpr const char* CAUSE_TEXTS[KNOWN_CAUSE_BITS] = {
    "Write-back committed to disc",
    "Disc operation required error recovery",
    "Disc operation required alternate sector access",
    "Read after write (RAW) operation invoked",
    "Write fault condition",
    "Long seek time",
    "Data transfer paused due to receipt of HOLD from the host",
    "Serial port messaging active",
    "Transition from low to high power mode",
    "Eccentricity measurement in progress",
    "Dither occurred",
    "Unified Debug trigger active",
    "Head health assessment in progress",
    "Intermediate Super Parity segment save to media cache",
    "Forced Periodic Unload invoked",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "DC Calibration occurred during TCC idle activity",
    "Intermediate Parity Table Scan idle activity in progress",
    "Reserved Zone Scan idle activity in progress",
    "Parity Validity Table Scan idle activity in progress",
    "Servo calibration activity",
    "SMART idle activity",
    "BGMS idle activity in progress",
    "DOS activity",
    "Idle Activity",
    "Streaming active",
    "Cause occurred for another disc operation while current command was in the queue",
    "LCT cause existed before LCT command received",
    "Intermediate Parity Table Updates",
    "PZT Calibrations",
    "Temperature Controlled Low Power Mode State",
    "Field Reader Writer Offset Calibration",
    "Field Reader Writer Offset Sniff",
    "Laser Field Adjust Sniff",
    "Laser Field Adjust Calibration",
    "TCG Command Active for SED drives",
};

// The metric form of a cause: the lower-case text, except where it differs.
std::string flag_Text(size_t bit)
{
    // These two cannot be derived by lower-casing: bit 3 keeps RAW in capitals and bit 30 shortens
    // "command" to "cmd".
    switch (bit)
    {
    case 3: return "read after write (RAW) operation invoked";
    case 30: return "cause occurred for another disc operation while current cmd was in the queue";
    default: break;
    }
    // The bit must have a text, because a std::string cannot be built from a null pointer.
    // add_LCT_Cause_Flags skips the bits with a null entry before it calls this.
    std::string text = CAUSE_TEXTS[bit];
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Indexed by the driveActivity value, 0 to 3. Users compare the value with the table size first,
// and a larger value gets no text.
constexpr const char* ACTIVITY_TEXTS[] = {
    "No Additional Drive Activity Reported",
    "Background Scan Active",
    "Read After Write Active",
    "Both RAW and Background Scan Active",
};
// Parallel to ACTIVITY_TEXTS, with the same index for the metric output; a new activity value
// needs an entry in both tables.
constexpr const char* ACTIVITY_METRIC_TEXTS[] = {
    "no additional drive activity reported",
    "background scan active",
    "read after write active",
    "roth RAW and background scan active",
};

std::string decimal(uint64_t value)
{
    // The largest 64-bit value has 20 decimal digits, so it fits with its NUL.
    char text[24] = {};
    std::snprintf(text, sizeof(text), "%" PRIu64, value);
    return text;
}

// Gives the digits without a prefix or leading zeros; the caller writes the 0x itself.
std::string hexadecimal(uint64_t value)
{
    char text[24] = {};
    std::snprintf(text, sizeof(text), "%" PRIx64, value);
    return text;
}

// Only the low byte counts, always as two digits: 0x1205 gives 0x05. This lets the 64-bit command
// words be passed in whole.
std::string hex_Byte(uint64_t value)
{
    char text[8] = {};
    std::snprintf(text, sizeof(text), "0x%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

// Four characters of the low 32 bits, most significant byte first; a NUL
// byte ends them.
std::string four_Characters(uint64_t word)
{
    std::string text;
    // Starts at bits 24 to 31 and moves down a byte at a time, so 0x4C435444 gives LCTD. The upper
    // 32 bits of the word are ignored.
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = static_cast<char>((word >> shift) & 0xFF);
        if (c == '\0')
        {
            break;
        }
        text.push_back(c);
    }
    return text;
}

// Builds one object for the plain report and hangs it on the parent as the last step, when its
// entries are complete. The scsi flag must be the one the event was decoded with, as event.cdb is
// filled only in the SCSI layout.
void add_Event_JSON(jsonTreeNode* parent, const lctEvent& event, bool scsi)
{
    jsonTreeNode* node = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(node, ("LCT Event Number: " + decimal(event.eventNumber)).c_str());
    add_Counter_JSON(node, "Threshold value at time of Event", event.threshold);
    if (event.driveActivity < std::size(ACTIVITY_TEXTS))
    {
        add_Text_JSON(node, "Drive Activity", ACTIVITY_TEXTS[event.driveActivity]);
    }
    add_Counter_JSON(node, "Power on Hours", event.powerOnHours);
    constexpr const char* MILLISECONDS = "Milliseconds into the hour";
    // The size of the value picks the JSON form: 5000 becomes an integer node, 40000 a decimal
    // text, and a value beyond 32 bits goes through add_Counter_JSON. A reader of the report has
    // to accept more than one type under this name.
    if (event.millisecondsIntoHour > UINT32_MAX)
    {
        add_Counter_JSON(node, MILLISECONDS, event.millisecondsIntoHour);
    }
    else if (event.millisecondsIntoHour < 0x8000)
    {
        json_Node_Push_Back(node, json_Node_New_Integer(MILLISECONDS, static_cast<int64_t>(event.millisecondsIntoHour)));
    }
    else
    {
        add_Text_JSON(node, MILLISECONDS, decimal(event.millisecondsIntoHour));
    }
    add_Counter_JSON(node, "Host LBA", event.hostLBA);
    add_Counter_JSON(node, "Completion Time in Milliseconds", event.completionTime);
    // Adds a nested array to the node, so the causes stand between the completion time and the
    // command entries.
    add_LCT_Cause_Definitions(event.causeMask, node);
    if (scsi)
    {
        // The array holds one text entry per CDB byte, in the order of the log.
        jsonTreeNode* cdb = json_Node_New(JSON_TYPE_ARRAY);
        json_Node_Set_Name(cdb, "First 24 bytes of Command CDB");
        for (uint8_t byte : event.cdb)
        {
            add_Text_JSON(cdb, "CDB", hex_Byte(byte));
        }
        json_Node_Push_Back(node, cdb);
    }
    else
    {
        add_Text_JSON(node, "Opcode of Command", hex_Byte(event.command[0]));
        add_Text_JSON(node, "Feature Register of Command", hex_Byte(event.command[1]));
        json_Node_Push_Back(node, json_Node_New_Integer("Sector Count of Command",
                                                        static_cast<int32_t>(event.command[2] & 0xFFFFFFFF)));
    }
    // The plain report shows only the low byte of the temperature word, while the metric form
    // writes the whole word.
    json_Node_Push_Back(node, json_Node_New_Integer("Raw Temperature Recorded at the time of Error",
                                                    static_cast<int64_t>(event.temperature & 0xFF)));
    json_Node_Push_Back(node, json_Node_New_Integer("Repeat Count",
                                                    static_cast<int32_t>(event.repeatCount & 0xFFFFFFFF)));
    json_Node_Push_Back(parent, node);
}

void add_Label(jsonTreeNode* labels, const char* name, const std::string& text)
{
    add_Text_JSON(labels, name, text);
}

// Returns the metric with only its name in it. The labels object is handed back through the
// reference and is not yet attached: the caller fills it, pushes it onto the metric and then adds
// the value, which gives the order name, labels, value.
jsonTreeNode* new_Metric(const char* name, jsonTreeNode*& labels)
{
    jsonTreeNode* metric = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Push_Back(metric, json_Node_New_String("name", name));
    labels = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(labels, "labels");
    return metric;
}

// Writes one event as a metric of its own. The parameter k is the place of the event in
// m_eventList, counted from 1, and not its slot in the log; the header metric uses 0 in the same
// position.
void add_Event_Metric(jsonTreeNode* parent, const lctEvent& event, uint32_t k, bool scsi)
{
    jsonTreeNode* labels = nullptr;
    jsonTreeNode* metric = new_Metric("lct_event", labels);
    add_Label(labels, "metric_source",
              metric_Source_Text(LCT_LOG_PAGE, LCT_LOG_SUBPAGE, static_cast<uint16_t>(k), 132U * k));
    add_Label(labels, "lct_header", event.signatureText);
    add_Label(labels, "lct_index", decimal(event.eventNumber));
    add_Label(labels, "lct_threshold_ms", decimal(event.threshold));
    add_Label(labels, "lct_drive_activity", decimal(event.driveActivity));
    // The number is written above in any case; an activity outside the table merely lacks this
    // text.
    if (event.driveActivity < std::size(ACTIVITY_METRIC_TEXTS))
    {
        add_Label(labels, "lct_drive_activity_string", ACTIVITY_METRIC_TEXTS[event.driveActivity]);
    }
    add_LCT_Cause_Flags(event.causeMask, labels);
    // Joins the two time fields into fractional hours: 10 hours and 1800000 milliseconds give
    // 10.5. The %g format below keeps six significant digits, so 12345.678 is written as 12345.7.
    const double hours =
        static_cast<double>(event.powerOnHours) + static_cast<double>(event.millisecondsIntoHour) / 3600000.0;
    char hoursText[64] = {};
    std::snprintf(hoursText, sizeof(hoursText), "%g", hours);
    add_Label(labels, "power_on_hours", hoursText);
    add_Label(labels, "lct_lba", decimal(event.hostLBA));
    add_Label(labels, "lct_completion_time_ms", decimal(event.completionTime));
    if (scsi)
    {
        // The opening text already holds the first 0x, so the first byte adds only its digits and
        // later ones bring a separator and prefix. Only the first byte is padded: 0A and 05 give
        // "bytearray([0x0A, 0x5".
        std::string bytes = "bytearray([0x";
        char digits[8] = {};
        for (size_t i = 0; i < LCT_CDB_LENGTH; ++i)
        {
            std::snprintf(digits, sizeof(digits), i == 0 ? "%02X" : ", 0x%X", static_cast<unsigned>(event.cdb[i]));
            bytes += digits;
        }
        bytes += "])";
        add_Label(labels, "lct_cdb_24", bytes);
    }
    else
    {
        add_Label(labels, "opcode_command", hex_Byte(event.command[0]));
        add_Label(labels, "feature_register", hex_Byte(event.command[1]));
        json_Node_Push_Back(labels, json_Node_New_Integer("sector_count",
                                                          static_cast<int32_t>(event.command[2] & 0xFFFFFFFF)));
    }
    add_Label(labels, "lct_raw_temperature", decimal(event.temperature));
    add_Label(labels, "lct_repeat_count", decimal(event.repeatCount));
    add_Label(labels, "units", "flag");
    json_Node_Push_Back(metric, labels);
    // The metric value is the raw cause mask; its readable form is the flag_expanded label.
    add_Number_JSON(metric, "value", event.causeMask);
    json_Node_Push_Back(parent, metric);
}
} // namespace

// Adds an array with one text per set cause bit to the node. Returns 0 without adding anything
// when the node is null, otherwise 1.
int add_LCT_Cause_Definitions(uint64_t causeMask, jsonTreeNode* node)
{
    if (node == nullptr)
    {
        return 0;
    }
    constexpr const char* CAUSE = "LCT Cause Definitions";
    jsonTreeNode* causes = json_Node_New(JSON_TYPE_ARRAY);
    json_Node_Set_Name(causes, CAUSE);
    if (causeMask == 0)
    {
        add_Text_JSON(causes, "Event", "No known LCT cause recorded 0x00");
    }
    for (size_t bit = 0; bit < KNOWN_CAUSE_BITS; ++bit)
    {
        // Bits 15 to 19 have no text and are passed over, so a mask with nothing but such bits
        // yields an empty array.
        if ((causeMask >> bit & 1) != 0 && CAUSE_TEXTS[bit] != nullptr)
        {
            // The entry for bit 0 is named Event, like the one for an empty mask; the other bits
            // repeat the name of the array.
            add_Text_JSON(causes, bit == 0 ? "Event" : CAUSE, CAUSE_TEXTS[bit]);
        }
    }
    if ((causeMask & UNKNOWN_CAUSE_BITS) != 0)
    {
        // Prints the complete mask and not just its unknown part: with bits 0 and 40 set the text
        // ends in 0x10000000001, after the entry for bit 0.
        add_Text_JSON(causes, CAUSE, "Unknown LCT cause recorded 0x" + hexadecimal(causeMask));
    }
    json_Node_Push_Back(node, causes);
    return 1;
}

// The metric counterpart of add_LCT_Cause_Definitions: the causes are joined into a single label
// instead of an array. Bits 0 and 2 give "write-back committed to disc|disc operation required
// alternate sector access". The return value is 0 for null labels and 1 otherwise.
int add_LCT_Cause_Flags(uint64_t causeMask, jsonTreeNode* labels)
{
    if (labels == nullptr)
    {
        return 0;
    }
    std::string flags;
    const auto append = [&flags](const std::string& text) {
        // Each text appended is longer than two characters, so this test holds from the second
        // text on and no separator leads the string.
        if (flags.size() > 2)
        {
            flags += "|";
        }
        flags += text;
    };
    if (causeMask == 0)
    {
        append("no known lct cause recorded");
    }
    for (size_t bit = 0; bit < KNOWN_CAUSE_BITS; ++bit)
    {
        if ((causeMask >> bit & 1) == 0 || CAUSE_TEXTS[bit] == nullptr)
        {
            continue;
        }
        if (bit == 31)
        {
            append(flags.empty() ? "lct cause existed before lct cmd received"
                                 : "lct cause existed before lct cmdreceived");
            continue;
        }
        append(flag_Text(bit));
    }
    if ((causeMask & UNKNOWN_CAUSE_BITS) != 0)
    {
        // Unlike the plain report this text carries no number, as the metric value already holds
        // the mask.
        append("unknown lct cause recorded");
    }
    add_Text_JSON(labels, "flag_expanded", flags);
    return 1;
}

// Builds the plain report from what decode() stored, so it belongs after a construction that ended
// in STATUS_SUCCESS. The header block comes first, then the events in the order of m_eventList,
// newest first. The log object is attached to the parent once it is complete.
[[nodiscard]]
opStatus CLCT_Debug_Log::parse_LCT_Log(jsonTreeNode* parent) const
{
    jsonTreeNode* log = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(log, "LCT Debug Log");
    jsonTreeNode* header = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(header, "LCT Header Information");
    // Bit 1 set means disabled: flags of 0x2 or 0x3 report Disabled, 0x0 or 0x1 report Enabled.
    add_Text_JSON(header, "Status",
                  (m_header.statusFlags & 0x2) != 0 ? "LCT Debug Assist Disabled" : "LCT Debug Assist Enabled");
    // Index and threshold are 64-bit words in the log, of which the report shows the low 32 bits.
    json_Node_Push_Back(header, json_Node_New_Integer("Index of most rescent LCT event",
                                                      static_cast<int64_t>(m_header.latestIndex & 0xFFFFFFFF)));
    json_Node_Push_Back(header, json_Node_New_Integer("Current Threshold in Milliseconds",
                                                      static_cast<int64_t>(m_header.threshold & 0xFFFFFFFF)));
    json_Node_Push_Back(header, json_Node_New_Bool(counter_Label("Log Wrapped").c_str(), m_logWrapped ? 1 : 0));
    json_Node_Push_Back(log, header);
    if (m_eventList.empty())
    {
        add_Text_JSON(log, "LCT Log", "Empty");
    }
    for (const lctEvent& event : m_eventList)
    {
        add_Event_JSON(log, event, m_isSCSI);
    }
    json_Node_Push_Back(parent, log);
    return STATUS_SUCCESS;
}

// Adds the metrics as siblings directly under the parent, without a wrapping object as in
// parse_LCT_Log: first one lct_header metric, then one lct_event metric for each event.
[[nodiscard]]
opStatus CLCT_Debug_Log::print_LCT_Metrics(jsonTreeNode* parent) const
{
    jsonTreeNode* labels = nullptr;
    jsonTreeNode* header = new_Metric("lct_header", labels);
    add_Label(labels, "lct_header", four_Characters(m_header.signature));
    add_Label(labels, "lct_version", four_Characters(m_header.version));
    add_Label(labels, "lct_latest_index", decimal(m_header.latestIndex));
    add_Label(labels, "lct_status", m_header.statusFlags == 0 ? "inactive" : "active");
    add_Label(labels, "lct_latest_threshold_ms", decimal(m_header.threshold));
    add_Label(labels, "lct_wrapped", m_logWrapped ? "1" : "0");
    add_Label(labels, "units", "flag");
    add_Label(labels, "metric_source", metric_Source_Text(LCT_LOG_PAGE, LCT_LOG_SUBPAGE, 0, 0));
    json_Node_Push_Back(header, labels);
    json_Node_Push_Back(header, json_Node_New_Integer("value", 1));
    json_Node_Push_Back(parent, header);
    // An empty log still gets one lct_event metric, with the value 0, so that a consumer can tell
    // it from a log that was not reported. The labels pointer can be reused because the header's
    // labels are already attached.
    if (m_eventList.empty())
    {
        jsonTreeNode* empty = new_Metric("lct_event", labels);
        add_Label(labels, "stat_type", "lct log empty");
        add_Label(labels, "units", "flag");
        add_Label(labels, "metric_source", "scsi-log-page:0x3d,2, 0 ,0");
        json_Node_Push_Back(empty, labels);
        json_Node_Push_Back(empty, json_Node_New_Integer("value", 0));
        json_Node_Push_Back(parent, empty);
        return STATUS_SUCCESS;
    }
    uint32_t k = 0;
    for (const lctEvent& event : m_eventList)
    {
        // Incremented before use, so the first event is number 1 and 0 stays with the header
        // metric.
        add_Event_Metric(parent, event, ++k, m_isSCSI);
    }
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
