// The text dump of a parsed log page 30h (written at verbosity above 2).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "scsi_log_page_30.h"

namespace tessaly_parser
{
namespace
{
// Picks the printf pattern in format_Value and nothing more; how many bytes are read is set by
// textLine::width. The digit count in byteHex is a minimum, so 5 prints as 0x05 but 0x1234 would
// still print in full.
enum class textForm
{
    decimal, // "%u"
    hex,     // "0x%x"
    byteHex, // "0x%02x"
};

struct textLine
{
    std::string label;
    // Counted from the start of the parameter, not of its data. Bytes 0-7 are the header that
    // print_Parameter_Text prints, so the rows of the table start at 8.
    uint8_t offset;
    // Must be 1, 2 or 4, because read_Field takes any other width as 4.
    uint8_t width;
    textForm form = textForm::decimal;
};

// Names the per-head array whose counters follow the lines of a report. A new value needs its own
// case in the switch of print_Log_Page_30_Text, or the report prints no heads.
enum class headTable
{
    none,
    seek,
    slowSeek,
    read,
};

// One section of the dump. The table fills these members by position, so reordering them would put
// its values in the wrong members.
struct textReport
{
    // Used to look the parameter up. The "Parameter Code" line is printed from the recorded bytes
    // instead, so the dump shows what the page holds.
    uint16_t code;
    std::string_view title;
    std::vector<textLine> lines;
    headTable heads = headTable::none;
    std::string_view headPrefix = {};
};

// Interval, failure and failure-history counters at bytes 8-11, 12-13, 14-15.
std::vector<textLine> triple(const std::string& prefix)
{
    return {{prefix + " Interval Counter", 8, 4},
            {prefix + " Failure Counter", 12, 2},
            {prefix + " Failure History Counter", 14, 2}};
}

// The order of the rows is the order of the sections in the dump. The table is built on the first
// call and lives until the program ends, so the returned reference stays valid.
const std::vector<textReport>& text_Reports()
{
    static const std::vector<textReport> reports = {
        {0x0004, "0004h Reallocated Sector Count", {{"D-List Entries Added", 8, 2}}},
        {0x0005, "0005h Reserved Block Count", {{"Reserve Block Count", 8, 4}}},
        {0x0006, "0006h Defective Block Count", {{"Defective Block Count", 8, 4}}},
        {0x0010, "0010h General Hardware Error Rate", triple("Hardware Error Rate")},
        {0x0012, "0012h Self Test Error Rate", {{"H2SAT Failed Head Map", 8, 4, textForm::hex}}},
        {0x0014, "0014h Excessive Reassign Rate", triple("Excessive Reassign Rate")},
        {0x0016,
         "0016h Spinup Time",
         {{"Spinup Time Interval Counter", 8, 2},
          {"Spinup Time Failure Counter", 10, 2},
          {"Spinup Time Failure History Counter", 12, 2}}},
        {0x0018, "0018h Power Loss Management Life Left", {{"Unscaled Power Loss Mgmt Life Left", 8, 2}}},
        {0x0028, "0028h Flash Life Left", {{"Unscaled Solid State Life Left", 8, 2}}},
        {0x0030, "0030h General Medium Error Rate", triple("Medium Error Rate")},
        {0x0032, "0032h Read Error Rate", triple("Data Read Error Rate")},
        {0x0038, "0038h Life Curve Status", {{"SSD Life Curve Status", 8, 2}}},
        {0x0042, "0042h Write Error Rate", triple("Write Error Rate")},
        {0x0043, "0043h Seek Failure Summary", {}, headTable::seek, "Seek"},
        {0x0044, "0044h Erase Error Rate", triple("Erase Error Rate")},
        {0x004A, "004Ah Slow Seek Failure Summary", {}, headTable::slowSeek, "Slow Seek"},
        {0x005B, "005Bh Spinup Retries", triple("Spinup")},
        {0x0060, "0060h General Firmware Error Rate", triple("Firmware Error Rate")},
        {0x006B, "006Bh Flash Spinup Retries", triple("Flash Spinup Retries Rate")},
        {0x0075,
         "0075h Seek and Recovered Data Error Combined Failure Summary",
         {{"Seek Bi-Variate Interval Counter", 8, 4},
          {"Seek Bi-Variate Failure Counter", 12, 2},
          {"Seek Bi-Variate History Counter", 14, 2},
          {"Read Bi-Variate Interval Counter", 16, 4},
          {"Read Bi-Variate Failure Counter", 20, 2},
          {"Read Bi-Variate History Counter", 22, 2},
          {"Read-Seek Combination History Counter Multiplier", 24, 2}}},
        {0x0117,
         "0117h Temperature",
         {{"Current Temperature(Tenths of a Degree C)", 8, 2},
          {"Hottest Temperature(Tenths of a Degree C)", 10, 2},
          {"Time at whish the Hottest Temperature was achieved", 12, 4},
          {"Coldest Temperature(Tenths of a Degree C)", 16, 2},
          {"Time at which the Coldest Temperature was achieved", 20, 4}}},
        {0x0118,
         "0118h Power Loss Management Life Left",
         {{"Power Loss Management Life Left interval counter", 8, 1, textForm::byteHex},
          {"Power Loss Management Life Left failure counter", 9, 1, textForm::byteHex},
          {"Power Loss Management Life Left history counter", 10, 1, textForm::byteHex},
          {"Reserved", 11, 1, textForm::byteHex}}},
        {0x0132, "0132h Read Failure Summary", {}, headTable::read, "Read"},
        {0x0228, "0228h Flash Life Left for Non-Volatile Cache", {}},
        {0x0310, "0310h Pressure Sensor", {}},
    };
    return reports;
}

void print_Value_Line(std::string_view label, const std::string& value, const char* end = " \n")
{
    // A string_view need not end in a zero byte, so its size is passed as the precision. Labels
    // are padded to 51 columns to line up the equals signs; a longer one is not cut but pushes its
    // sign to the right.
    std::printf("\t%-51.*s=  %s%s", static_cast<int>(label.size()), label.data(), value.c_str(), end);
}

std::string format_Value(uint64_t value, textForm form)
{
    // Large enough for any 64-bit value: at most 20 decimal digits, or 0x and 16 hex digits, plus
    // the closing zero.
    char text[32];
    switch (form)
    {
    case textForm::hex:
        std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
        break;
    case textForm::byteHex:
        std::snprintf(text, sizeof(text), "0x%02llx", static_cast<unsigned long long>(value));
        break;
    case textForm::decimal:
        std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
        break;
    }
    return text;
}

uint64_t read_Field(frameBytes p, uint8_t offset, uint8_t width)
{
    // Recorded fields are in host order.
    return width == 1 ? p.u8(offset) : (width == 2 ? p.le16(offset) : p.le32(offset));
}
} // namespace

// Prints the header that the parameters share. The result tells the caller whether there are bytes
// to read the report's own lines from.
int CScsiLogPage30::print_Parameter_Text(frameBytes p) const
{
    if (p.empty())
    {
        std::printf("\tNo Data Found \n");
        return STATUS_NOT_SUPPORTED;
    }
    char code[16];
    // Formatted here because format_Value has no four-digit form: code 5 has to read 0x0005, where
    // textForm::hex would give 0x5.
    std::snprintf(code, sizeof(code), "0x%04X", static_cast<unsigned>(p.le16(0)));
    print_Value_Line("Parameter Code", code);
    print_Value_Line("Parameter Length", format_Value(p.u8(3), textForm::decimal), "  \n");
    print_Value_Line("Normalized Count", format_Value(p.u8(4), textForm::byteHex));
    print_Value_Line("Worst Ever Normalized Value", format_Value(p.u8(5), textForm::byteHex));
    print_Value_Line("Normalized Threshold Value", format_Value(p.u8(6), textForm::byteHex));
    print_Value_Line("Reserved", format_Value(p.u8(7), textForm::byteHex));
    return STATUS_SUCCESS;
}

void CScsiLogPage30::print_Head_Text(std::string_view prefix, std::span<const headFailureCounters> heads) const
{
    const std::string name(prefix);
    // Stops at the smaller of the two counts, so a head count above the size of the array does not
    // read past its end. With 20 heads and an array of 16, 16 are printed.
    for (size_t h = 0; h < m_headCount && h < heads.size(); ++h)
    {
        // The lines carry no head number. A head is known only by its place: the first three lines
        // belong to head 0, the next three to head 1.
        print_Value_Line(name + " Interval Counter", format_Value(heads[h].intervalCount, textForm::decimal));
        print_Value_Line(name + " Failure Counter", format_Value(heads[h].failureCount, textForm::decimal));
        print_Value_Line(name + " Failure History Counter",
                         format_Value(heads[h].failureHistoryCount, textForm::decimal));
    }
}

void CScsiLogPage30::print_Log_Page_30_Text() const
{
    for (const textReport& report : text_Reports())
    {
        // The title comes before the lookup, so a parameter the page lacks still shows up, as its
        // title followed by "No Data Found".
        std::printf("\n%.*s \n", static_cast<int>(report.title.size()), report.title.data());
        // This section is a title alone. Leaving before the lookup keeps both the header and the
        // "No Data Found" line out of it.
        if (report.code == 0x0310)
        {
            continue;
        }
        frameBytes p = parameter(report.code);
        if (print_Parameter_Text(p) != STATUS_SUCCESS)
        {
            // Skips the head table as well as the lines, so per-head counters never appear without
            // their parameter's header.
            continue;
        }
        for (const textLine& line : report.lines)
        {
            print_Value_Line(line.label, format_Value(read_Field(p, line.offset, line.width), line.form));
        }
        switch (report.heads)
        {
        case headTable::seek:
            print_Head_Text(report.headPrefix, m_seekHeads);
            break;
        case headTable::slowSeek:
            print_Head_Text(report.headPrefix, m_slowSeekHeads);
            break;
        case headTable::read:
            // The span is formed inside the call, so a container returned by value would last
            // until the printing is done. A span kept in a local variable would not extend its
            // life.
            print_Head_Text(report.headPrefix, read_Heads_As_Counters());
            break;
        case headTable::none:
            break;
        }
    }
}
} // namespace tessaly_parser
