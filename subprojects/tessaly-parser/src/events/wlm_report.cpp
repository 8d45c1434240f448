// The workload log report: one JSON node per record, as plain items or, with
// g_metricOutput 1, as metric-style nodes. Every field is read from its image
// in the byte order of its layout; nothing is converted in place.
#include <cinttypes>
#include <cstdio>
#include <span>
#include <string>

#include "parser_globals.h"
#include "parser_json_items.h"
#include "sm2_frame_bytes.h"
#include "wlm_log.h"

namespace tessaly_parser
{
namespace
{
// Selects the JSON helper that add_Items calls for a row. The value is read in the same way for
// each kind; only the form in which it is written differs.
enum class itemKind
{
    counter,
    number,
    // The value is turned into a decimal string first and written as text, so 258 goes out as the
    // string "258".
    decimalText,
};

// The condition a table row must meet before its field is read, decided by applies(). Some
// conditions keep overlapping rows apart: in SUMMARY_ITEMS the HP01 rows read bytes 96 to 103 as
// two 4-byte counts, while the version4NotHp01 row reads the same eight bytes as one number.
// Loosening either condition would report the same bytes twice with different meanings.
enum class onlyWhen
{
    always,
    detailLevel3,      // detail level equal to 3
    detailAbove2,      // detail level 3 or more
    hp01,              // the HP01 variant
    hp01DetailAbove2,  // the HP01 variant at detail level 3 or more
    version4NotHp01,   // version 4 without the HP01 signature
};

// One row of a plain-item table: where a field sits, how to read it, how to write it and when.
// Rows are printed in table order, so moving a row changes the order of the JSON output.
struct wlmItem
{
    const char* label;
    // Byte offset from the start of the image that the caller passes to add_Items. The same number
    // means a different field in headerImage, dataImage and v1DataImage, so a table fits only the
    // image it was written for. The type limits offsets to 255.
    uint8_t offset;
    // Field size in bytes: 1, 2, 4 or 8. field() treats a value other than 1, 2 or 4 as 8, so a
    // mistyped width is not rejected but read as eight bytes.
    uint8_t width;
    // Has no effect on rows of width 1, which carry BE only to fill the column.
    bool littleEndian;
    itemKind kind;
    // Rows that leave out the last initialiser are printed for every record the table is used on.
    onlyWhen condition = onlyWhen::always;
};

// Values for the littleEndian column, named so that a table row shows its byte order. Order is set
// per row because the ATA layouts mix both within one image.
constexpr bool BE = false;
constexpr bool LE = true;

// The header parameter of a version 3 or 4 log.
constexpr wlmItem SUMMARY_ITEMS[] = {
    {"Power on Hours", 14, 2, BE, itemKind::counter},
    {"Power on Hours Ratio", 12, 2, BE, itemKind::counter, onlyWhen::detailLevel3},
    {"Rated Workload Percentage", 16, 1, BE, itemKind::counter, onlyWhen::detailLevel3},
    {"Max Rated TB per Year", 17, 2, BE, itemKind::counter, onlyWhen::detailLevel3},
    {"Idle Time Resolution", 20, 1, BE, itemKind::counter, onlyWhen::detailLevel3},
    {"Last Parameter Code", 24, 2, BE, itemKind::counter, onlyWhen::detailLevel3},
    {"Max Number of Data Parameters", 26, 2, BE, itemKind::counter, onlyWhen::detailLevel3},
    {"Percentage Endurance Used", 22, 2, LE, itemKind::counter, onlyWhen::hp01},
    {"Total Number of Other Commands", 28, 4, BE, itemKind::number},
    {"Total Number of LBAs Reads", 32, 8, BE, itemKind::number},
    {"Total Number of LBAs Written", 40, 8, BE, itemKind::number},
    {"Total Number of Write Commands", 72, 8, BE, itemKind::number},
    {"Total Number of Read Commands", 64, 8, BE, itemKind::number},
    {"Unrecovered Read", 48, 4, BE, itemKind::counter},
    {"Unrecovered Writes", 52, 4, BE, itemKind::counter},
    {"Total Number of Random Read Cmds", 80, 8, BE, itemKind::number},
    {"Total Number of Random Write Cmds", 88, 8, BE, itemKind::number},
    {"Number of Failed Blocks Erases", 96, 4, BE, itemKind::counter, onlyWhen::hp01},
    {"Number of Failed Page Programes", 100, 4, BE, itemKind::counter, onlyWhen::hp01},
    {"Average Number of Block Erases", 104, 4, BE, itemKind::counter, onlyWhen::hp01},
    {"Average Number of Page Programes", 108, 4, BE, itemKind::counter, onlyWhen::hp01},
    {"Total Throttle Minutes", 112, 4, LE, itemKind::counter, onlyWhen::hp01},
    {"Total Number of Disc LBAs Read", 96, 8, BE, itemKind::counter, onlyWhen::version4NotHp01},
    {"tLast PRAT Mode Timer Interval", 126, 2, BE, itemKind::counter, onlyWhen::version4NotHp01},
    {"# of Task Management Operations", 56, 4, BE, itemKind::counter},
};

// Data parameter, versions 3 and 4, ATA layout. The standby and link items
// go after "Idle Time in Seconds".
constexpr wlmItem ATA_HEAD_ITEMS[] = {
    {"Maximum Temperature", 5, 1, BE, itemKind::counter},
    {"Power on Hours", 6, 2, BE, itemKind::counter},
    {"Idle Time in Seconds", 8, 2, BE, itemKind::counter},
};
// Byte order changes from row to row here: the read and write command counts at 20 and 24 are
// little-endian, while their neighbours are big-endian. Bytes 10 00 00 00 at offset 24 give 16 as
// read here, but would give 268435456 if the row said BE. Bytes 44 to 47 are two HP01 counts or
// one version 4 count, never both, because the conditions exclude each other.
constexpr wlmItem ATA_TAIL_ITEMS[] = {
    {"Total Number of LBAs Reads", 12, 4, BE, itemKind::number},
    {"Total Number of LBAs Written", 16, 4, BE, itemKind::number},
    {"Total Number of Write Commands", 24, 4, LE, itemKind::number},
    {"Total Number of Read Commands", 20, 4, LE, itemKind::number},
    {"Total Number of Unrecoverable Reads Errors", 28, 2, BE, itemKind::number},
    {"Total Number of Unrecoverable Write Errors", 30, 2, BE, itemKind::number},
    {"Total Number of Random Read Cmds", 32, 4, BE, itemKind::number},
    {"Total Number of Random Write Cmds", 36, 4, BE, itemKind::number},
    {"Other Commands", 40, 2, BE, itemKind::counter},
    {"Number of Failed Blocks Erases", 44, 2, BE, itemKind::counter, onlyWhen::hp01},
    {"Number of Failed Page Programes", 46, 2, BE, itemKind::counter, onlyWhen::hp01},
    {"Throttle Minutes", 50, 2, BE, itemKind::decimalText, onlyWhen::hp01DetailAbove2},
    {"Average Number of Block Erases", 52, 4, BE, itemKind::counter, onlyWhen::hp01},
    {"Average Number of Page Programes", 56, 4, BE, itemKind::counter, onlyWhen::hp01},
    {"LBA Reads from disc", 44, 4, BE, itemKind::counter, onlyWhen::version4NotHp01},
    {"# of Task Management Operations", 42, 2, BE, itemKind::counter},
    {"Firmware Revision", 60, 2, LE, itemKind::decimalText, onlyWhen::detailAbove2},
};

// Data parameter, version 1, ATA layout.
constexpr wlmItem V1_ATA_HEAD_ITEMS[] = {
    {"Power on Hours", 6, 2, BE, itemKind::counter},
    {"Idle Time in Seconds", 8, 2, BE, itemKind::counter},
    {"Maximum Temperature", 5, 1, BE, itemKind::counter},
};
// Shares offsets 12 to 31 with ATA_TAIL_ITEMS but not what follows: random reads are at 44 here
// and at 32 there, and task management operations at 54 instead of 42. The two tables therefore
// cannot stand in for each other. No row has a condition, so neither the detail level nor the HP01
// flag changes this output.
constexpr wlmItem V1_ATA_TAIL_ITEMS[] = {
    {"Other Commands", 52, 2, BE, itemKind::counter},
    {"Total Number of LBAs Reads", 12, 4, BE, itemKind::number},
    {"Total Number of LBAs Written", 16, 4, BE, itemKind::number},
    {"Total Number of Write Commands", 24, 4, LE, itemKind::number},
    {"Total Number of Read Commands", 20, 4, LE, itemKind::number},
    {"Total Number of Reads Exceeding Default Error Recovery Limit", 28, 2, BE, itemKind::number},
    {"Total Number of Write Exceeding Default Error Recovery Limit", 30, 2, BE, itemKind::number},
    {"Total Number of NON-NCQ Reads Commands", 36, 4, BE, itemKind::number},
    {"Total Number of NON-NCQ Write Commands", 40, 4, BE, itemKind::number},
    {"Total Number of Random Read Cmds", 44, 4, BE, itemKind::number},
    {"Total Number of Random Write Cmds", 48, 4, BE, itemKind::number},
    {"# of Task Management Operations", 54, 2, BE, itemKind::counter},
};

// Data parameter, versions 3 and 4, SCSI layout.
constexpr wlmItem SCSI_ITEMS[] = {
    {"Power on Hours", 14, 2, BE, itemKind::counter},
    {"Idle Time Resolution in Seconds", 20, 1, BE, itemKind::counter},
    {"Other Commands", 28, 4, BE, itemKind::counter},
    {"Total Number of LBAs Reads", 32, 8, BE, itemKind::number},
    {"Total Number of LBAs Written", 40, 8, BE, itemKind::number},
    {"Total Number of Write Commands", 72, 8, BE, itemKind::number},
    {"Total Number of Read Commands", 64, 8, BE, itemKind::number},
    {"Total Number of Unrecoverable Reads Errors", 48, 4, BE, itemKind::number},
    {"Total Number of Unrecoverable Write Errors", 52, 4, BE, itemKind::number},
    {"Total Number of Random Read Cmds", 80, 8, BE, itemKind::number},
    {"Total Number of Random Write Cmds", 88, 8, BE, itemKind::number},
    {"# of Task Management Operations", 56, 4, BE, itemKind::counter},
};

// Data parameter, version 1, SCSI drives: the fields of the version-1
// parameter at its own offsets, every one big-endian as on SCSI logs.
constexpr wlmItem V1_SCSI_HEAD_ITEMS[] = {
    {"Power on Hours", 6, 2, BE, itemKind::counter},
    {"Idle Time in Seconds", 8, 2, BE, itemKind::counter},
    {"Other Commands", 52, 2, BE, itemKind::counter},
    {"Maximum Temperature", 5, 1, BE, itemKind::counter},
};
// Differs from the ATA version-1 tail in the command counts at 20 and 24, which are big-endian
// here and little-endian there. Merging the two tables would reverse the bytes of those counts for
// one of the interfaces.
constexpr wlmItem V1_SCSI_TAIL_ITEMS[] = {
    {"Total Number of LBAs Readsrs", 12, 4, BE, itemKind::number},
    {"Total Number of LBAs Written", 16, 4, BE, itemKind::number},
    {"Total Number of Write Commands", 24, 4, BE, itemKind::number},
    {"Total Number of Read Commands", 20, 4, BE, itemKind::number},
    {"Total Number of Unrecoverable Reads Errors", 28, 2, BE, itemKind::number},
    {"Total Number of Unrecoverable Write Errors", 30, 2, BE, itemKind::number},
    {"Total Number of Random Read Cmds", 44, 4, BE, itemKind::number},
    {"Total Number of Random Write Cmds", 48, 4, BE, itemKind::number},
    {"# of Task Management Operations", 54, 2, BE, itemKind::number},
};

// Metric forms.
enum class metricValue
{
    // Written through the integer helper with the full 64-bit value, which suits the 8-byte
    // counters.
    integer,
    // Converted to double before writing. The rows that use it are one or two bytes wide, so the
    // conversion is exact; a double stops holding every integer above 2 to the power 53, which
    // matters if an 8-byte field is ever given this kind.
    floating,
};

// The metric counterpart of wlmItem. Offset, width, byte order and condition work in the same way,
// but the single label is replaced by a name, a statistic type and a unit, which together tell one
// metric from another.
struct wlmMetric
{
    const char* name;
    // Tells apart metrics that share a name. Where two rows share this as well, as the two "power
    // on" rows of SUMMARY_METRICS do, the unit separates them.
    const char* statType;
    const char* units;
    uint8_t offset;
    uint8_t width;
    bool littleEndian;
    metricValue value;
    onlyWhen condition = onlyWhen::always;
};

constexpr const char* WORK_LOAD = "work_load";

// Read from the same header image as SUMMARY_ITEMS, but kept as a separate list with its own
// conditions. The power-on ratio at offset 12, for example, is written at every detail level here
// and only at level 3 there, so a change to one table does not carry over to the other.
constexpr wlmMetric SUMMARY_METRICS[] = {
    {WORK_LOAD, "power on", "ratio", 12, 2, BE, metricValue::floating},
    {WORK_LOAD, "power on", "hours", 14, 2, BE, metricValue::floating},
    {WORK_LOAD, "rated workload", "percentage", 16, 1, BE, metricValue::floating, onlyWhen::detailLevel3},
    {WORK_LOAD, "max rate per year", "terabytes", 17, 2, BE, metricValue::integer, onlyWhen::detailLevel3},
    {WORK_LOAD, "idle time resolution", "seconds", 20, 1, BE, metricValue::floating, onlyWhen::detailLevel3},
    {WORK_LOAD, "last parameter code", "code", 24, 2, BE, metricValue::integer, onlyWhen::detailLevel3},
    {WORK_LOAD, "max number of data parameters", "counts", 26, 2, BE, metricValue::integer, onlyWhen::detailLevel3},
    {WORK_LOAD, "endurance used", "percent", 22, 2, LE, metricValue::floating, onlyWhen::hp01},
    {WORK_LOAD, "total other commands", "counts", 28, 4, BE, metricValue::integer},
    {WORK_LOAD, "total other lba reads", "counts", 32, 8, BE, metricValue::integer},
    {WORK_LOAD, "total other lba written", "counts", 40, 8, BE, metricValue::integer},
    {WORK_LOAD, "unrecoverable reads", "counts", 48, 4, BE, metricValue::integer},
    {WORK_LOAD, "unrecoverable writes", "counts", 52, 4, BE, metricValue::integer},
    {WORK_LOAD, "task management operations", "counts", 56, 4, BE, metricValue::integer},
    {WORK_LOAD, "total read cmds", "counts", 64, 8, BE, metricValue::integer},
    {WORK_LOAD, "total written cmds", "counts", 72, 8, BE, metricValue::integer},
    {WORK_LOAD, "total random read cmds", "counts", 80, 8, BE, metricValue::integer},
    {WORK_LOAD, "total random write cmds", "counts", 88, 8, BE, metricValue::integer},
    {WORK_LOAD, "total failed block erases", "counts", 96, 4, BE, metricValue::integer, onlyWhen::hp01},
    {WORK_LOAD, "total failed page programes", "counst", 100, 4, BE, metricValue::integer, onlyWhen::hp01},
    {WORK_LOAD, "average numberof block erases", "counts", 104, 4, BE, metricValue::integer, onlyWhen::hp01},
    {WORK_LOAD, "average number of page programes", "counts", 108, 4, BE, metricValue::integer, onlyWhen::hp01},
};

// Split from the tail so that print_V1_ATA_Parameter can put the standby and link texts between
// the two, in the same place as in the plain output.
constexpr wlmMetric V1_ATA_HEAD_METRICS[] = {
    {WORK_LOAD, "power on", "hours", 6, 2, BE, metricValue::floating},
    {WORK_LOAD, "idle time", "seconds", 8, 2, BE, metricValue::floating},
    {WORK_LOAD, "maximum temperature", "celsius", 5, 1, BE, metricValue::floating},
};
constexpr wlmMetric V1_ATA_TAIL_METRICS[] = {
    {WORK_LOAD, "other commands", "count", 52, 2, BE, metricValue::integer},
    {WORK_LOAD, "total number of LBAs reads", "count", 12, 4, BE, metricValue::integer},
    {WORK_LOAD, "total number of LBAs written", "count", 16, 4, BE, metricValue::integer},
    {WORK_LOAD, "total number of write commands", "count", 24, 4, LE, metricValue::integer},
    {WORK_LOAD, "total number of read commands", "count", 20, 4, LE, metricValue::integer},
    {WORK_LOAD, "total number of reads exceeding default error recovery limit", "count", 28, 2, BE,
     metricValue::integer},
    {WORK_LOAD, "total number of write exceeding default error recovery limit", "count", 30, 2, BE,
     metricValue::integer},
    {WORK_LOAD, "total number of non-ncq reads commands", "count", 36, 4, BE, metricValue::integer},
    {WORK_LOAD, "total number of non-ncq write commands", "count", 40, 4, BE, metricValue::integer},
    {WORK_LOAD, "total number of random read cmds", "count", 44, 4, BE, metricValue::integer},
    {WORK_LOAD, "total number of random write cmds", "count", 48, 4, BE, metricValue::integer},
    {WORK_LOAD, "total number of task management operations", "count", 54, 2, BE, metricValue::integer},
};

// Uses the offsets of SCSI_ITEMS on the same data image, so a layout change has to be made in both
// tables.
constexpr wlmMetric SCSI_METRICS[] = {
    {"work load", "power_on", "hours", 14, 2, BE, metricValue::integer},
    {WORK_LOAD, "idle time", "seconds", 20, 1, BE, metricValue::integer},
    {WORK_LOAD, "other commands", "count", 28, 4, BE, metricValue::integer},
    {WORK_LOAD, "total number of LBAs reads", "count", 32, 8, BE, metricValue::integer},
    {WORK_LOAD, "total number of LBAs written", "count", 40, 8, BE, metricValue::integer},
    {WORK_LOAD, "total number of write commands", "count", 72, 8, BE, metricValue::integer},
    {WORK_LOAD, "total number of read commands", "count", 64, 8, BE, metricValue::integer},
    {WORK_LOAD, "total number of random read cmds", "count", 80, 8, BE, metricValue::integer},
    {WORK_LOAD, "total number of random write cmds", "count", 88, 8, BE, metricValue::integer},
    {WORK_LOAD, "total number of task management operations", "count", 56, 4, BE, metricValue::integer},
};

// Labels of the plain placeholder summary. No offsets are needed, since print_WLS_Summary gives
// each label the same fixed text.
constexpr const char* PLACEHOLDER_LABELS[] = {
    "Power on Hours",
    "Total Number of Other Commands",
    "Total Number of LBAs Reads",
    "Total Number of LBAs Written",
    "Total Number of Write Commands",
    "Total Number of Read Commands",
    "Unrecoverable Read Errors",
    "Unrecoverable Write Errors",
    "Total Number of Random Read Cmds",
    "Total Number of Random Write Cmds",
    "# of Task Management Operations",
    "Idle Time",
};

// The integer metrics of the placeholder. print_WLS_Summary writes "power_on" before them and
// "idle_time" after them as floating metrics, which makes twelve entries, as many as
// PLACEHOLDER_LABELS has.
constexpr const char* PLACEHOLDER_METRIC_TYPES[] = {
    "total_other_commands",      "total_other_lba_reads",      "total_other_lba_written",
    "total_other_write_commands", "total_other_read_commands",  "unrecoveralbe_read_errors",
    "unrecoveralbe_write_errors", "total_random_read_cmds",     "total_random_write_cmds",
    "total_task_management_operations",
};

// Page and subpage attached to each metric written here, next to the parameter code and index that
// vary by record.
constexpr uint16_t METRIC_PAGE = WLM_LOG_PAGE;
constexpr uint8_t METRIC_SUBPAGE = 0;

// Reads the global on each call, and the print methods ask once per record. The setting must
// therefore stay the same while a log is printed, or the output would mix both forms. Any value
// other than 1 selects plain items.
bool metric_Mode()
{
    return g_metricOutput == 1;
}

// The facts that row conditions depend on, gathered once per record from the log object and the
// record being printed.
struct reportContext
{
    int32_t detailLevel;
    bool hp01;
    // Taken from the record itself, not from the log as a whole, so each record is judged by its
    // own version.
    uint16_t version;
};

// Decides whether a row is printed. At detail level 4, for example, detailLevel3 rows are left
// out, because that test is for equality, while detailAbove2 rows stay in.
bool applies(onlyWhen condition, const reportContext& context)
{
    switch (condition)
    {
    case onlyWhen::always: return true;
    case onlyWhen::detailLevel3: return context.detailLevel == 3;
    case onlyWhen::detailAbove2: return context.detailLevel > 2;
    case onlyWhen::hp01: return context.hp01;
    case onlyWhen::hp01DetailAbove2: return context.hp01 && context.detailLevel > 2;
    case onlyWhen::version4NotHp01: return context.version == 4 && !context.hp01;
    }
    // Reached only by a value with no case above. An enumerator added without its own case would
    // hide its rows instead of printing them.
    return false;
}

// Reads one unsigned field and widens it to 64 bits, so that the table loops need only one value
// type. Bytes 01 02 give 258 when read as big-endian and 513 as little-endian.
uint64_t field(std::span<const uint8_t> image, uint8_t offset, uint8_t width, bool littleEndian)
{
    const frameBytes bytes(image);
    switch (width)
    {
    case 1: return bytes.u8(offset);
    case 2: return littleEndian ? bytes.le16(offset) : bytes.be16(offset);
    case 4: return littleEndian ? bytes.le32(offset) : bytes.be32(offset);
    // Takes width 8 and any width not listed above.
    default: return littleEndian ? bytes.le64(offset) : bytes.be64(offset);
    }
}

std::string decimal(uint64_t value)
{
    // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator and nothing
    // is cut off.
    char text[24] = {};
    std::snprintf(text, sizeof(text), "%" PRIu64, value);
    return text;
}

// Walks a table and adds one entry to the node for each row whose condition holds. The caller must
// pair the table with the right image; nothing here checks that they belong together.
void add_Items(jsonTreeNode* node, std::span<const wlmItem> items, std::span<const uint8_t> image,
               const reportContext& context)
{
    for (const wlmItem& item : items)
    {
        // Tested before the read, so a field that does not apply to this variant or version is
        // never touched.
        if (!applies(item.condition, context))
        {
            continue;
        }
        const uint64_t value = field(image, item.offset, item.width, item.littleEndian);
        switch (item.kind)
        {
        case itemKind::counter: add_Counter_JSON(node, item.label, value); break;
        case itemKind::number: add_Number_JSON(node, item.label, value); break;
        case itemKind::decimalText: add_Text_JSON(node, item.label, decimal(value)); break;
        }
    }
}

// Works like add_Items but also passes the log page, the parameter code and an index to each
// metric. Metrics from different records share names and types, so the code and index are what
// link a value to its record.
void add_Metrics(jsonTreeNode* node, std::span<const wlmMetric> metrics, std::span<const uint8_t> image,
                 const reportContext& context, uint16_t parameterCode, uint32_t index)
{
    for (const wlmMetric& metric : metrics)
    {
        if (!applies(metric.condition, context))
        {
            continue;
        }
        const uint64_t value = field(image, metric.offset, metric.width, metric.littleEndian);
        if (metric.value == metricValue::floating)
        {
            add_Metric_Float_JSON(node, metric.name, metric.statType, metric.units, static_cast<double>(value),
                                  METRIC_PAGE, METRIC_SUBPAGE, parameterCode, index);
        }
        else
        {
            add_Metric_Integer_JSON(node, metric.name, metric.statType, metric.units, value, METRIC_PAGE,
                                    METRIC_SUBPAGE, parameterCode, index);
        }
    }
}

// The standby item and the two link-rate items.
void add_Standby_And_Links(jsonTreeNode* node, std::span<const uint8_t> image)
{
    // Byte 10 holds the standby state and byte 11 both link rates, in the ATA and version-1 images
    // alike, which is why one helper serves all these layouts. The byte order argument does not
    // matter for a single byte.
    const uint8_t standby = static_cast<uint8_t>(field(image, 10, 1, BE));
    const uint8_t link = static_cast<uint8_t>(field(image, 11, 1, BE));
    add_Text_JSON(node, "standby percentage", wlm_Standby_Text(standby));
    // Port 0 is in the low four bits and port 1 in the high four. A byte of 0x21 gives 1 for port
    // 0, "1.5 GBs", and 2 for port 1, "3.0 GBs".
    add_Text_JSON(node, "minimum link rate port 0", wlm_Link_Rate_Text(link & 0x0F));
    add_Text_JSON(node, "minimum link rate port 1", wlm_Link_Rate_Text(static_cast<uint8_t>(link >> 4)));
}

// The code is written in lower-case hex without a prefix, so code 26 gives "WLM Log Parameter 1a".
// The longest name has 22 characters and fits the buffer.
std::string parameter_Node_Name(uint16_t code)
{
    char text[32] = {};
    std::snprintf(text, sizeof(text), "WLM Log Parameter %x", static_cast<unsigned>(code));
    return text;
}
} // namespace

// Maps the high four bits of the byte to a text and ignores the low four. 0x35 gives bin 3, "20 to
// 29 % standby".
const char* wlm_Standby_Text(uint8_t standbyByte)
{
    static constexpr const char* TEXTS[] = {
        "no standby",         "0 to 9 % standby",   "10 to 19 % standby", "20 to 29 % standby",
        "30 to 39 % standby", "40 to 49 % standby", "50 to 59 % standby", "60 to 69 % standby",
        "70 to 79 % standby", "80 to 89 % standby", "90 to 100 % standby", "full standby",
    };
    const uint8_t bin = static_cast<uint8_t>(standbyByte >> 4);
    // Four bits reach 15 but the table ends at 11, so bins 12 to 15 must be caught here before
    // they index past its end.
    return bin < std::size(TEXTS) ? TEXTS[bin] : "reserved";
}

// Looks only at the two lowest bits: 3, 2, 1 and 0 give 6.0, 3.0, 1.5 and not connected. Higher
// bits are ignored, so 0x0C also reads as not connected.
const char* wlm_Link_Rate_Text(uint8_t portValue)
{
    // Must come first, since a value of 3 would also pass the test for bit 1 below and be reported
    // as 3.0.
    if ((portValue & 0x03) == 0x03)
    {
        return "6.0 GBs";
    }
    if ((portValue & 0x02) != 0)
    {
        return "3.0 GBs";
    }
    if ((portValue & 0x01) != 0)
    {
        return "1.5 GBs";
    }
    return "Not Connected";
}

// Prints the records in stored order, each adding its own nodes to the given parent. The result is
// success even for an empty log or for records that print nothing, so it does not tell whether
// anything was added.
[[nodiscard]]
opStatus CWLM_Log::print_All_Records(jsonTreeNode* node, bool placeholderOnUnsupported)
{
    for (size_t index = 0; index < m_records.size(); ++index)
    {
        print_WLM_Record(index, node, placeholderOnUnsupported);
    }
    return STATUS_SUCCESS;
}

// Picks the layout for one record from its version, its parameter code and the interface. Header
// records of version 3 and 4 write straight to the parent; data parameters get a named object of
// their own, filled first and then attached.
void CWLM_Log::print_WLM_Record(size_t index, jsonTreeNode* node, bool placeholderOnUnsupported)
{
    // An index past the end adds nothing, not even a placeholder.
    if (index >= m_records.size())
    {
        return;
    }
    const wlmRecord& record = m_records[index];
    // Used only for version 1 records. Versions 3 and 4 ask scsi_Layout() instead, so a change to
    // this test does not affect them.
    const bool scsiInterface = m_interfaceType == 1 || m_interfaceType == 4;
    if (record.logVersion == 3 || record.logVersion == 4)
    {
        // Code 0 marks the header parameter, whose fields are in headerImage and need the summary
        // tables, not the data tables.
        if (record.parameterCode == 0)
        {
            print_WLM_Log_Summary(node, index);
            return;
        }
        jsonTreeNode* parameter = json_Node_New(JSON_TYPE_OBJECT);
        json_Node_Set_Name(parameter, parameter_Node_Name(record.parameterCode).c_str());
        if (scsi_Layout())
        {
            print_SCSI_Parameter(parameter, index);
        }
        else
        {
            print_ATA_Parameter(parameter, index);
        }
        json_Node_Push_Back(node, parameter);
        return;
    }
    // A version 1 record with code 0 fails this test and falls through to the placeholder below.
    if (record.logVersion == 1 && record.parameterCode != 0)
    {
        jsonTreeNode* parameter = json_Node_New(JSON_TYPE_OBJECT);
        json_Node_Set_Name(parameter, parameter_Node_Name(record.parameterCode).c_str());
        if (scsiInterface)
        {
            print_V1_SCSI_Parameter(parameter, index);
        }
        else
        {
            print_V1_ATA_Parameter(parameter, index);
        }
        json_Node_Push_Back(node, parameter);
        return;
    }
    // A version-1 header record, or a record of another version.
    if (placeholderOnUnsupported)
    {
        // Runs once for each such record, so a log with several of them gets several placeholders.
        // Without the flag they leave no trace in the output.
        print_WLS_Summary(node);
    }
}

void CWLM_Log::print_WLM_Log_Summary(jsonTreeNode* node, size_t index)
{
    // The header parameter (code 0) being reported: the first record of a
    // version 3 or 4 log.
    const wlmRecord& header = m_records[index];
    const reportContext context{m_detailLevel, m_isHP01, header.logVersion};
    // Metrics are added directly to the parent, with no "WLM Log Summary" object around them, and
    // with index 0 whatever the record's position.
    if (metric_Mode())
    {
        add_Metrics(node, SUMMARY_METRICS, header.headerImage, context, header.parameterCode, 0);
        return;
    }
    jsonTreeNode* summary = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(summary, "WLM Log Summary");
    add_Items(summary, SUMMARY_ITEMS, header.headerImage, context);
    json_Node_Push_Back(node, summary);
}

// Items are added in three steps because the standby and link texts sit between numeric fields and
// need decoding that a table row cannot express.
void CWLM_Log::print_ATA_Parameter(jsonTreeNode* parameter, size_t index)
{
    const wlmRecord& record = m_records[index];
    const reportContext context{m_detailLevel, m_isHP01, record.logVersion};
    add_Items(parameter, ATA_HEAD_ITEMS, record.dataImage, context);
    add_Standby_And_Links(parameter, record.dataImage);
    add_Items(parameter, ATA_TAIL_ITEMS, record.dataImage, context);
}

void CWLM_Log::print_SCSI_Parameter(jsonTreeNode* parameter, size_t index)
{
    const wlmRecord& record = m_records[index];
    const reportContext context{m_detailLevel, m_isHP01, record.logVersion};
    if (metric_Mode())
    {
        // Adds the hours as a text entry beside the metrics, from the same two bytes at offset 14
        // that the first SCSI_METRICS row reads.
        add_Text_JSON(parameter, "Power on Hours", decimal(field(record.dataImage, 14, 2, BE)));
        add_Metrics(parameter, SCSI_METRICS, record.dataImage, context, record.parameterCode,
                    static_cast<uint32_t>(index));
        return;
    }
    add_Items(parameter, SCSI_ITEMS, record.dataImage, context);
}

// Reads v1DataImage, not the dataImage used for versions 3 and 4, since the version-1 tables are
// laid out for that image.
void CWLM_Log::print_V1_ATA_Parameter(jsonTreeNode* parameter, size_t index)
{
    const wlmRecord& record = m_records[index];
    const reportContext context{m_detailLevel, m_isHP01, record.logVersion};
    if (metric_Mode())
    {
        const auto code = record.parameterCode;
        const auto at = static_cast<uint32_t>(index);
        add_Metrics(parameter, V1_ATA_HEAD_METRICS, record.v1DataImage, context, code, at);
        // These three remain text entries in metric mode too, as they are worded ranges and rates
        // with no number to pass on.
        add_Standby_And_Links(parameter, record.v1DataImage);
        add_Metrics(parameter, V1_ATA_TAIL_METRICS, record.v1DataImage, context, code, at);
        return;
    }
    add_Items(parameter, V1_ATA_HEAD_ITEMS, record.v1DataImage, context);
    add_Standby_And_Links(parameter, record.v1DataImage);
    add_Items(parameter, V1_ATA_TAIL_ITEMS, record.v1DataImage, context);
}

void CWLM_Log::print_V1_SCSI_Parameter(jsonTreeNode* parameter, size_t index)
{
    const wlmRecord& record = m_records[index];
    const reportContext context{m_detailLevel, m_isHP01, record.logVersion};
    add_Items(parameter, V1_SCSI_HEAD_ITEMS, record.v1DataImage, context);
    add_Standby_And_Links(parameter, record.v1DataImage);
    add_Items(parameter, V1_SCSI_TAIL_ITEMS, record.v1DataImage, context);
}

// Stands in for a record that cannot be decoded, so that a reader still finds the usual entries.
// It takes no record: the metric form writes zeros with code 0 and index 0, the plain form writes
// the text " -1 " under each label.
void CWLM_Log::print_WLS_Summary(jsonTreeNode* node)
{
    if (metric_Mode())
    {
        add_Metric_Float_JSON(node, WORK_LOAD, "power_on", "hours", 0.0, METRIC_PAGE, METRIC_SUBPAGE, 0, 0);
        for (const char* statType : PLACEHOLDER_METRIC_TYPES)
        {
            add_Metric_Integer_JSON(node, WORK_LOAD, statType, "count", 0, METRIC_PAGE, METRIC_SUBPAGE, 0, 0);
        }
        add_Metric_Float_JSON(node, WORK_LOAD, "idle_time", "seconds", 0.0, METRIC_PAGE, METRIC_SUBPAGE, 0, 0);
        return;
    }
    jsonTreeNode* summary = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(summary, "WLS Summary");
    for (const char* label : PLACEHOLDER_LABELS)
    {
        add_Text_JSON(summary, label, " -1 ");
    }
    json_Node_Push_Back(node, summary);
}
} // namespace tessaly_parser
