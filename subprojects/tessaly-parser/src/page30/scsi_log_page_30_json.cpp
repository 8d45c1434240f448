// JSON output of a parsed log page 30h: the report-style object "SCSI Log
// Page30", or, with g_metricOutput 1, one metric node per measured value.
#include <cstdio>
#include <string>
#include <vector>

#include "parser_globals.h"
#include "scsi_log_page_30.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
namespace
{
// Selects the JSON number type of a report value; the stored field is an unsigned integer in both
// cases.
enum class valueKind
{
    integer,
    tenthsFloat, // the field times 0.1, as a number
};

// One labelled value of a report object. The offset counts from the start of the parameter, its
// 4-byte header included, so 8 is the fifth byte after the header.
struct reportChild
{
    std::string label;
    uint8_t offset;
    uint8_t width;
    // The default lets rows leave the kind out; only the temperature rows set it.
    valueKind kind = valueKind::integer;
};

// One report object per parameter code. Empty children mean that print_Report adds the values by
// its own branch, as for the head summaries and the pressure sensor.
struct reportEntry
{
    uint16_t code;
    const char* objectName;
    std::vector<reportChild> children;
};

// Children for the codes that the parse converts with COUNTER_TRIPLE: a double word at 8 and words
// at 12 and 14. The prefix "Spinup" gives "Spinup Interval Counter" and so on. Offsets here and
// runs there must change together.
std::vector<reportChild> report_Triple(const std::string& prefix)
{
    return {{prefix + " Interval Counter", 8, 4},
            {prefix + " Failure Counter", 12, 2},
            {prefix + " Failure History Counter", 14, 2}};
}

// Row order is the order of the objects in the report, whatever order the page has. The labels
// become JSON keys as they stand, trailing spaces included, so editing one changes the output
// format.
const std::vector<reportEntry>& report_Table()
{
    // Built once, on the first call, and shared by later calls, so the returned reference stays
    // valid.
    static const std::vector<reportEntry> table = {
        {0x0004, "Reallocated Sector Count", {{"D-List Entries Added", 8, 2}}},
        {0x0005, "Reserved Block Count", {{"Reserved Block Count", 8, 4}}},
        {0x0006, "Defective Block Count", {{"Defective Block Count", 8, 4}}},
        {0x0010, "General Hardware Error Rate", report_Triple("Hardware Error Rate")},
        {0x0012, "Self Test Error Rate", {{"H2SAT Failed Head Map", 8, 4}}},
        {0x0014, "Excessive Reassign Rate", report_Triple("Excessive Reassign Rate")},
        {0x0016,
         "Excessive Spinup Time",
         {{"Spinup Time Interval Counter", 8, 2},
          {"Spinup Time Failure Counter", 10, 2},
          {"Spinup Time Failure History Counter", 12, 2}}},
        {0x0018, "Power Loss Management Life Left", {{"Unscaled Power Loss Mgmt Life Left", 8, 2}}},
        {0x0028, "Flash Life Left", {{"Unscaled Solid State Life Left", 8, 2}}},
        {0x0030, "General Medium Error Rate", report_Triple("Medium Error Rate")},
        {0x0032, "Read Error Rate", report_Triple("Data Read Error Rate")},
        {0x0038, "Life Curve Status", {{"SSD Life Curve Status", 8, 2}}},
        {0x0042, "Write Error Rate", report_Triple("Write Error Rate")},
        {0x0043, "Seek Failure Summary", {}},
        {0x0044, "Erase Error Rate", report_Triple("Erase Error Rate")},
        {0x004A, "Slow Seek Failure Summary", {}},
        {0x005B, "Spinup Retries", report_Triple("Spinup")},
        {0x0060, "General Firmware Error Rate", report_Triple("Firmware Error Rate")},
        {0x006B, "Flash Spinup Retries", report_Triple("Flash Spinup Retries Rate")},
        {0x0075,
         "Seek and Recovered Data Error Combined Failure Summary",
         {{"Seek Bi-Variate Interval Counter ", 8, 4},
          {"Seek Bi-Variate Failure Counter", 12, 2},
          {"Seek Bi-Variate History Counter", 14, 2},
          {"Read Bi-Variate Interval Counter ", 16, 4},
          {"Read Bi-Variate Failure Counter", 20, 2},
          {"Read Bi-Variate History Counter", 22, 2},
          {"Read-Seek Combination History Counter Multiplier  ", 24, 2}}},
        {0x0117,
         "Temperature",
         {{"Current Temperature(Degree C) ", 8, 2, valueKind::tenthsFloat},
          {"Hottest Temperature(Degree C) ", 10, 2, valueKind::tenthsFloat},
          {"Time at which the Hottest Temperature was achieved", 12, 4},
          {"Coldest Temperature(Degree C) ", 16, 2, valueKind::tenthsFloat},
          {"Time at which the Coldest Temperature was achieved", 20, 4}}},
        {0x0118,
         "Power Loss Management Life Left(0118h)",
         {{"Power Loss Management Life Left interval counter ", 8, 1},
          {"Power Loss Management Life Left failure counter", 9, 1},
          {"Power Loss Management Life Left history counter", 10, 1},
          {"Reserved", 11, 1}}},
        {0x0132, "Read Failure Summary", {}},
        {0x0228, "Flash Life Left for Non-Volatile Cache", {{"Reserved ", 7, 1}}},
        {0x0310, "Pressure Sensor", {}},
    };
    return table;
}

// One value of a metric node's labels or its value: the field, by bytes.
struct metricField
{
    // Becomes the key of a label whose value is written as a decimal string.
    std::string label;
    uint8_t offset;
    uint8_t width;
};

// Describes one metric node: extras go into its labels, while the field at valueOffset becomes its
// value. print_Attribute_Values writes statName as the stat_type label.
struct metricEntry
{
    uint16_t code;
    const char* name;
    const char* statName;
    std::vector<metricField> extras;
    const char* units;
    uint8_t valueOffset;
    uint8_t valueWidth;
};

// A code may have several rows, each giving a node of its own: 0x0075 has one for the seek counter
// at 8 and one for the read counter at 16. The head summaries, temperature and pressure have no
// row here, because print_Metrics sends them to their own methods.
const std::vector<metricEntry>& metric_Table()
{
    static const std::vector<metricEntry> table = {
        {0x0004, "smart_attributes", "total defect list entries added", {}, "counts", 8, 2},
        {0x0005, "smart_attributes", "total reallocated block", {}, "counts", 8, 4},
        {0x0006, "smart_attributes", "total defective block", {}, "counts", 8, 4},
        {0x0010, "smart_attributes", "hardware error rate",
         {{"hardware_error_rate_failure", 12, 2}, {"hardware_error_rate_failure_history", 14, 2}}, "counts", 8, 4},
        {0x0012, "self_test_error_rate", "h2sat failed head map", {}, "bit mapped", 8, 4},
        {0x0014, "reassign_rate", "reassign rate interval",
         {{"reassign_rate_failure", 12, 2}, {"reassign_rate_failure_history", 14, 2}}, "counts", 8, 4},
        {0x0016, "smart_attribute", "spin up interval",
         {{"spin_up_failure", 10, 2}, {"spin_up_failure_history", 12, 2}}, "counts", 8, 2},
        {0x0018, "smart_attribute", "unscaled power loss mgmt life left", {}, "counts", 8, 2},
        {0x0028, "smart_attribute", "unscaled solid state life left", {}, "counts", 8, 2},
        {0x0030, "smart_attribute", "medium error rate",
         {{"medium_error_rate_failure", 12, 2}, {"medium_error_rate_history", 14, 2}}, "counts", 8, 4},
        {0x0032, "smart_attribute", "read error rate",
         {{"recovered_data_failure", 12, 2}, {"recovered_data_history", 14, 2}}, "counts", 8, 4},
        {0x0038, "smart_attribute", "ssd life curve status", {}, "status", 8, 2},
        {0x0042, "smart_attribute", "write error rate",
         {{"write_error_rate_failure", 12, 2}, {"write_error_rate_history", 14, 2}}, "counts", 8, 4},
        {0x0044, "smart_attribute", "erase interval", {{"erase_failure", 12, 2}, {"erase_failure_history", 14, 2}},
         "counts", 8, 4},
        {0x005B, "smart_attribute", "spinup retries",
         {{"spinup_retries_rate_failure", 12, 2}, {"spinup_retries_rate_history", 14, 2}}, "counts", 8, 4},
        {0x0060, "smart_attribute", "firmware error",
         {{"firmware_error_rate_failure", 12, 2}, {"firmware_error_rate_history", 14, 2}}, "counts", 8, 4},
        {0x006B, "smart_attribute", "flash_spinup_retries",
         {{"flash_spinup_retries_rate_failure", 12, 2}, {"flash_spinup_retries_rate_history", 14, 2}}, "counts", 8,
         4},
        {0x0075, "smart_attribute", "seek variate interval",
         {{"seek_variate_failure", 12, 2}, {"seek_variate_history", 14, 2}, {"read_seek_combine_history", 24, 2}},
         "counts", 8, 4},
        {0x0075, "smart_attribute", "read variate interval",
         {{"read_variate_failure", 20, 2}, {"read_variate_history", 22, 2}, {"read_seek_combine_history", 24, 2}},
         "counts", 16, 4},
        {0x0118, "smart_attribute", "power loss management interval",
         {{"power_loss_management_failure", 9, 1}, {"power_loss_management_history", 10, 1}}, "counts", 8, 1},
        {0x0228, "smart_attribute", "unscaled nvc life left", {}, "counts", 8, 2},
    };
    return table;
}

// Recorded fields are in host order.
uint64_t field(frameBytes p, uint8_t offset, uint8_t width)
{
    // Widths other than 1 and 2 are read as four bytes. The little-endian reads fit what the parse
    // left behind: page bytes 00 00 01 2C were swapped to 2C 01 00 00 and give 300. A field that
    // the parse does not convert must not be read this way unless it is one byte wide.
    return width == 1 ? p.u8(offset) : (width == 2 ? p.le16(offset) : p.le32(offset));
}

// The digit counts are minimums, so a larger value is printed in full.
enum class hexForm
{
    word,   // 0x0010
    byte,   // 0x0A
    plain,  // 0x30
};

std::string hex_Text(hexForm form, unsigned value)
{
    // Enough for the longest case: "0x", eight digits of a 32-bit value and the closing zero take
    // 11 bytes.
    char text[16];
    switch (form)
    {
    case hexForm::word:
        std::snprintf(text, sizeof(text), "0x%04X", value);
        break;
    case hexForm::byte:
        std::snprintf(text, sizeof(text), "0x%02X", value);
        break;
    case hexForm::plain:
        std::snprintf(text, sizeof(text), "0x%X", value);
        break;
    }
    return text;
}

// Writes the value as a JSON string, also when it holds a number; callers that need a JSON number
// push an integer or float node instead.
void add_Label(jsonTreeNode* labels, const std::string& name, const std::string& value)
{
    json_Node_Push_Back(labels, json_Node_New_String(name.c_str(), value.c_str()));
}

// A null name leaves the object unnamed, as needed for metric nodes and for label objects that
// push_Metric names later. The caller has to attach the object to a parent.
jsonTreeNode* new_Object(const char* name)
{
    jsonTreeNode* object = json_Node_New(JSON_TYPE_OBJECT);
    if (name != nullptr)
    {
        json_Node_Set_Name(object, name);
    }
    return object;
}

// An unnamed metric node: "name", then the labels, then "value".
void push_Metric(jsonTreeNode* parent, const char* name, jsonTreeNode* labels, jsonTreeNode* value)
{
    jsonTreeNode* node = new_Object(nullptr);
    json_Node_Push_Back(node, json_Node_New_String("name", name));
    // The labels get their name only here, so callers pass an unnamed object. The value node is
    // pushed as it is and must already be named "value".
    json_Node_Set_Name(labels, "labels");
    json_Node_Push_Back(node, labels);
    json_Node_Push_Back(node, value);
    json_Node_Push_Back(parent, node);
}
} // namespace

// Builds the text that tells where a metric came from: code 0x0010 at a running offset of 40 gives
// "scsi-log-page:0x30,0:0x10:40". The offset is m_metricOffset, which print_Metrics moves on, so
// the result depends on when this is called.
std::string CScsiLogPage30::metric_Source(uint16_t code) const
{
    char text[64];
    std::snprintf(text, sizeof(text), "scsi-log-page:0x30,0:0x%x:%u", static_cast<unsigned>(code),
                  static_cast<unsigned>(m_metricOffset));
    return text;
}

// Adds the values that parameters have in common, taken from bytes 4, 5 and 6 after the header.
// Metric mode writes them in decimal with the statistic's name and source; report mode writes them
// in hex and ignores statName. An empty view adds nothing and returns STATUS_NOT_SUPPORTED, which
// print_Report uses to leave out the children.
int CScsiLogPage30::print_Attribute_Values(jsonTreeNode* object, frameBytes p, const char* statName) const
{
    if (p.empty())
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (g_metricOutput == 1)
    {
        add_Label(object, "stat_type", statName);
        // record() has already swapped the code, so it is read as little-endian; the bytes 10 00
        // give 0x0010.
        add_Label(object, "metric_source", metric_Source(p.le16(0)));
        add_Label(object, "normalized_value", std::to_string(p.u8(4)));
        add_Label(object, "worst", std::to_string(p.u8(5)));
        add_Label(object, "threshold", std::to_string(p.u8(6)));
        return STATUS_SUCCESS;
    }
    // The code and length appear in the report only at high verbosity, so readers of the JSON
    // can't count on them.
    if (g_verbosity > 2)
    {
        add_Label(object, "Parameter Code", hex_Text(hexForm::word, p.le16(0)));
        json_Node_Push_Back(object, json_Node_New_Integer("Parameter Length", p.u8(3)));
    }
    add_Label(object, "Normalized Value", hex_Text(hexForm::byte, p.u8(4)));
    add_Label(object, "Worst Ever Normalized Value", hex_Text(hexForm::byte, p.u8(5)));
    add_Label(object, "Normalized Threshold Value", hex_Text(hexForm::byte, p.u8(6)));
    return STATUS_SUCCESS;
}

// Adds a "Header" object only for output levels above 3, yet reports success either way. A first
// byte of 0x70 loses bit 6 and is printed as 0x30.
int CScsiLogPage30::print_Page_Header(jsonTreeNode* parent) const
{
    if (m_outputLevel > 3)
    {
        frameBytes page(m_pageData.data(), m_pageData.size());
        jsonTreeNode* header = new_Object("Header");
        // The page code, bits 5-0; bits 7 and 6 are the DS and SPF flags.
        add_Label(header, "Page Number", hex_Text(hexForm::plain, page.u8(0) & 0x3FU));
        // The parse converts parameters but not the page header, so the length is still
        // big-endian: bytes 01 90 give 400.
        json_Node_Push_Back(header, json_Node_New_Integer("Page Length", page.be16(2)));
        json_Node_Push_Back(parent, header);
    }
    return STATUS_SUCCESS;
}

// Writes one object per head, with labels in the order interval, failure, history. It reads the
// decoded arrays and not the page bytes.
void CScsiLogPage30::print_Head_Summary(jsonTreeNode* parent, const char* summaryName, const char* const labels[3],
                                        std::span<const headFailureCounters> heads) const
{
    jsonTreeNode* summary = new_Object(summaryName);
    // Both limits are needed: m_headCount is the number of heads the parse kept, and the span's
    // size guards the array. No heads give an empty summary object.
    for (size_t h = 0; h < m_headCount && h < heads.size(); ++h)
    {
        jsonTreeNode* head = new_Object(("Interval Count " + std::to_string(h)).c_str());
        json_Node_Push_Back(head, json_Node_New_Integer(labels[0], heads[h].intervalCount));
        json_Node_Push_Back(head, json_Node_New_Integer(labels[1], heads[h].failureCount));
        json_Node_Push_Back(head, json_Node_New_Integer(labels[2], heads[h].failureHistoryCount));
        json_Node_Push_Back(summary, head);
    }
    json_Node_Push_Back(parent, summary);
}

// Adds one object per parameter that the page holds, below a single page object. It needs a
// finished parse, since both the parameter views and the head arrays come from there.
void CScsiLogPage30::print_Report(jsonTreeNode* parent) const
{
    static const char* const SEEK[3] = {"Seek Interval Counter", "Seek Failure Counter",
                                        "Seek Failure History Counter"};
    static const char* const SLOW[3] = {"Slow Seek Interval Counter", "Slow Seek Failure Counter",
                                        "Slow Seek Failure History Counter"};
    static const char* const READ[3] = {"Read  Interval Counter", "Read Failure Counter",
                                        "Read Failure History Counter "};
    jsonTreeNode* page = new_Object("SCSI Log Page30");
    for (const reportEntry& entry : report_Table())
    {
        frameBytes p = parameter(entry.code);
        // Absent parameters leave no trace in the report, not even an empty object.
        if (p.empty())
        {
            continue;
        }
        jsonTreeNode* object = new_Object(entry.objectName);
        // Pressure bypasses print_Attribute_Values: its three normalized values come from bytes 8
        // to 10, not from 4 to 6. Its counters depend on the length byte, which a fixed row of
        // children cannot express.
        if (entry.code == 0x0310)
        {
            uint8_t length = p.u8(3);
            json_Node_Push_Back(object, json_Node_New_Integer("Normalized Pressure Measurement Failure", p.u8(8)));
            json_Node_Push_Back(object, json_Node_New_Integer("worst Ever Pressure Measurement Failure", p.u8(9)));
            json_Node_Push_Back(object,
                                json_Node_New_Integer("Normalized Pressure Measurement Failure Threshold", p.u8(10)));
            // A length above 16 has also passed the parse's test for PRESSURE_LONG, so bytes 12 to
            // 19 inside the page are in host order by now.
            if (length > 16)
            {
                add_Label(object, "Pressure Hardware Interval Counter", std::to_string(p.le32(12)));
            }
            if (length > 18)
            {
                json_Node_Push_Back(object, json_Node_New_Integer("Pressure Hardware Failure Counter", p.le16(16)));
                json_Node_Push_Back(object,
                                    json_Node_New_Integer("Pressure Hardware Failure History Counter", p.le16(18)));
            }
        }
        else if (print_Attribute_Values(object, p, "") == STATUS_SUCCESS)
        {
            for (const reportChild& child : entry.children)
            {
                uint64_t value = field(p, child.offset, child.width);
                // A temperature field of 325 is written as 32.5. Fields are at most four bytes
                // wide, so the cast to int64_t loses nothing.
                json_Node_Push_Back(object, child.kind == valueKind::tenthsFloat
                                                ? json_Node_New_Float(child.label.c_str(), static_cast<double>(value) * 0.1)
                                                : json_Node_New_Integer(child.label.c_str(), static_cast<int64_t>(value)));
            }
            // The three head codes have no children in the table, so the loop above adds nothing
            // for them and their counters come from the arrays filled by the parse.
            if (entry.code == 0x0043)
            {
                print_Head_Summary(object, "Seek Failure Summary", SEEK, m_seekHeads);
            }
            else if (entry.code == 0x004A)
            {
                print_Head_Summary(object, "Slow Seek Summary", SLOW, m_slowSeekHeads);
            }
            else if (entry.code == 0x0132)
            {
                // The converted array is a temporary that lives until this call ends;
                // print_Head_Summary must not keep the span.
                print_Head_Summary(object, "Read Failure Summary", READ, read_Heads_As_Counters());
            }
        }
        json_Node_Push_Back(page, object);
    }
    json_Node_Push_Back(parent, page);
}

// Emits metrics in the order of LOG_PAGE_30_CODES, not in page order. It is not const because it
// advances m_metricOffset, which metric_Source puts into the labels; all nodes of one parameter
// therefore have to be written before the offset moves.
void CScsiLogPage30::print_Metrics(jsonTreeNode* parent)
{
    for (uint16_t code : LOG_PAGE_30_CODES)
    {
        frameBytes p = parameter(code);
        if (p.empty())
        {
            continue;
        }
        if (code == 0x0310)
        {
            print_Pressure_Metric(parent, p);
            continue; // the pressure parameter does not move the offset
        }
        if (code == 0x0043 || code == 0x004A || code == 0x0132)
        {
            print_Head_Metrics(parent, code, p);
        }
        else if (code == 0x0117)
        {
            print_Temperature_Metrics(parent, p);
        }
        else
        {
            // The whole table is scanned without stopping at the first match, because 0x0075 has
            // two rows and needs two nodes.
            for (const metricEntry& entry : metric_Table())
            {
                if (entry.code != code)
                {
                    continue;
                }
                jsonTreeNode* labels = new_Object(nullptr);
                // Runs first so that the common labels come before the extras and the units.
                print_Attribute_Values(labels, p, entry.statName);
                for (const metricField& extra : entry.extras)
                {
                    add_Label(labels, extra.label, std::to_string(field(p, extra.offset, extra.width)));
                }
                add_Label(labels, "units", entry.units);
                push_Metric(parent, entry.name, labels,
                            json_Node_New_Integer("value", static_cast<int64_t>(
                                                               field(p, entry.valueOffset, entry.valueWidth))));
            }
        }
        // Adds the header and data length: after a parameter with length byte 12, the next source
        // text shows an offset 16 higher. The cast returns the int result to 16 bits, so the sum
        // wraps at 65536.
        m_metricOffset = static_cast<uint16_t>(m_metricOffset + p.u8(3) + 4);
    }
}

// Splits one parameter into five nodes, three temperatures and two times, which share the same
// metric source because the offset does not move in between.
void CScsiLogPage30::print_Temperature_Metrics(jsonTreeNode* parent, frameBytes p) const
{
    // The offsets follow the TEMPERATURE runs of the parse: words at 8, 10 and 16, double words at
    // 12 and 20. The flag picks both the label set and the scaling.
    struct
    {
        const char* statName;
        uint8_t offset;
        uint8_t width;
        bool temperature;
    } constexpr NODES[] = {{"current temp", 8, 2, true},
                           {"hottest temp", 10, 2, true},
                           {"hottest time", 12, 4, false},
                           {"coldest temp", 16, 2, true},
                           {"coldest time", 20, 4, false}};
    for (const auto& n : NODES)
    {
        jsonTreeNode* labels = new_Object(nullptr);
        jsonTreeNode* value = nullptr;
        if (n.temperature)
        {
            print_Attribute_Values(labels, p, n.statName);
            add_Label(labels, "units", "celsius");
            // Stored in tenths, so 251 is written as 25.1, give or take floating-point rounding.
            value = json_Node_New_Float("value", static_cast<double>(field(p, n.offset, n.width)) * 0.1);
        }
        else
        {
            // The time nodes write these labels by hand, since print_Attribute_Values would also
            // add the normalized value, worst and threshold.
            add_Label(labels, "stat_type", n.statName);
            add_Label(labels, "metric_source", metric_Source(p.le16(0)));
            add_Label(labels, "units", "milliseconds");
            value = json_Node_New_Integer("value", static_cast<int64_t>(field(p, n.offset, n.width)));
        }
        push_Metric(parent, "temperature", labels, value);
    }
}

// Writes exactly one node for either form of the parameter; the length byte decides which labels
// it has and where its value comes from.
void CScsiLogPage30::print_Pressure_Metric(jsonTreeNode* parent, frameBytes p) const
{
    jsonTreeNode* labels = new_Object(nullptr);
    add_Label(labels, "stat_type", "pressure hardware interval");
    jsonTreeNode* value = nullptr;
    // This is the same limit the parse uses to convert the counters, so the little-endian reads
    // below match the stored bytes. Length 16 plus the header makes 20 bytes, and the last counter
    // fills bytes 18 and 19. With a smaller length those fields are left out.
    if (p.u8(3) >= 16)
    {
        add_Label(labels, "metric_source", metric_Source(p.le16(0)));
        add_Label(labels, "normalized_value", std::to_string(p.u8(4)));
        add_Label(labels, "worst", std::to_string(p.u8(5)));
        add_Label(labels, "threshold", std::to_string(p.u8(6)));
        add_Label(labels, "pressure_normalized_value", std::to_string(p.u8(8)));
        add_Label(labels, "pressure_worst", std::to_string(p.u8(9)));
        add_Label(labels, "pressure_threshold", std::to_string(p.u8(10)));
        add_Label(labels, "pressure_hardware_failure", std::to_string(p.le16(16)));
        add_Label(labels, "pressure_hardware_history", std::to_string(p.le16(18)));
        add_Label(labels, "units", "counts");
        value = json_Node_New_Integer("value", p.le32(12));
    }
    else
    {
        add_Label(labels, "units", "count");
        add_Label(labels, "metric_source", metric_Source(p.le16(0)));
        add_Label(labels, "normalized_pressure_hardware_error_rate", std::to_string(p.u8(4)));
        add_Label(labels, "worst_pressure_hardware_error_rate", std::to_string(p.u8(5)));
        add_Label(labels, "Threshold_pressure_hardware_error_rate", std::to_string(p.u8(6)));
        // The short form has no interval counter to show, so the value is a constant 0 and the
        // information is in the labels.
        value = json_Node_New_Integer("value", 0);
    }
    push_Metric(parent, "pressure_sensor", labels, value);
}

// Writes one node per head from the decoded arrays; the parameter view only supplies the common
// labels for the two seek summaries.
void CScsiLogPage30::print_Head_Metrics(jsonTreeNode* parent, uint16_t code, frameBytes p) const
{
    // Limits the index to the size of the head arrays.
    const size_t count = std::min<size_t>(m_headCount, LOG_PAGE_30_MAX_HEADS);
    for (size_t i = 0; i < count; ++i)
    {
        // The seek array was filled backwards, so walking it from the end restores the page's
        // order. With 2 heads the first node uses slot 1, and disk_head names that slot, not the
        // position in the page.
        size_t h = code == 0x0043 ? count - 1 - i : i;
        jsonTreeNode* labels = new_Object(nullptr);
        add_Label(labels, "disk_head", std::to_string(h));
        jsonTreeNode* value = nullptr;
        if (code == 0x0043)
        {
            print_Attribute_Values(labels, p, "seek interval");
            add_Label(labels, "seek_rate_failure", std::to_string(m_seekHeads[h].failureCount));
            add_Label(labels, "seek_rate_history", std::to_string(m_seekHeads[h].failureHistoryCount));
            add_Label(labels, "units", "counts");
            value = json_Node_New_Integer("value", m_seekHeads[h].intervalCount);
        }
        else if (code == 0x004A)
        {
            print_Attribute_Values(labels, p, "slow_seek_interval");
            add_Label(labels, "seek_rate_interval", std::to_string(m_slowSeekHeads[h].intervalCount));
            add_Label(labels, "seek_rate_failure", std::to_string(m_slowSeekHeads[h].failureCount));
            add_Label(labels, "seek_rate_history", std::to_string(m_slowSeekHeads[h].failureHistoryCount));
            // The interval count is written twice for slow seeks: as a label string and here as a
            // float, whereas the other two summaries use an integer value.
            value = json_Node_New_Float("value", m_slowSeekHeads[h].intervalCount);
        }
        else
        {
            // Each read entry carries its own copy of the parameter header, so the common labels
            // come from that copy and not from p. print_Attribute_Values reads bytes 0 to 6 of it.
            const readHeadFailureCounters& r = m_readHeads[h];
            print_Attribute_Values(labels, frameBytes(r.parameterHeader, sizeof(r.parameterHeader)), "read interval");
            add_Label(labels, "read_rate_failure", std::to_string(r.failureCount));
            add_Label(labels, "read_rate_history", std::to_string(r.failureHistoryCount));
            add_Label(labels, "units", "counts");
            value = json_Node_New_Integer("value", r.intervalCount);
        }
        push_Metric(parent, "smart_attribute_by_head", labels, value);
    }
}

// Entry point of the output; the parse must have run before. Without it each parameter view is
// empty, so the report is a bare page object and metric mode adds nothing.
int CScsiLogPage30::print_Log_Page_30(jsonTreeNode* parent)
{
    // Depends on verbosity alone, so the text output also appears when the output level is too low
    // for JSON.
    if (g_verbosity > 2)
    {
        print_Log_Page_30_Text();
    }
    // Levels up to 2 count as success but leave the parent unchanged; JSON starts at level 3.
    if (m_outputLevel <= 2)
    {
        return STATUS_SUCCESS;
    }
    // The two forms exclude each other. print_Attribute_Values tests the same global, so it must
    // not change while the output is being written.
    if (g_metricOutput == 1)
    {
        print_Metrics(parent);
    }
    else
    {
        print_Report(parent);
    }
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
