// The metrics text printer of the report output switch: one line per value,
// "bellacrin_<name>{labels} value", in the metrics exposition text format.
//
// No two lines of a page name the same series: values whose name and labels
// would repeat (the same item in every frame of a log, say) also carry the
// label "path", the place of the object that holds the value: the names of
// the members from the root down joined by "/", array positions as "[i]" (an
// array element's own position too), for example path="SM2 Log/Frame 3".
// Should that still repeat (two members of one object with one name) the
// path of each later line ends in "#2", "#3" and so on.
#pragma once

#include "tessaly_json.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly_parser
{
// One metric line: display name, labels (ordered by name; the first value set
// for a name stays) and value.
struct promMetric
{
    std::string name;
    std::map<std::string, std::string> labels;
    std::string value;
};

class CPrintProm
{
  public:
    CPrintProm() = default;

    // Keeps the text of the last string member named "Serial Number" found
    // in document order.
    void find_Serial_Number(jsonTreeNode *node);
    [[nodiscard]] std::string get_Serial_Number() const { return m_serialNumber; }

    // One metric per value below the node; parent is the name of the
    // enclosing member (null for the root).
    void collect_Metrics(jsonTreeNode *node, const std::string &device, const char *parent);
    // Every collected metric as a line; the list is emptied.
    std::string get_Metrics_Text();

    static std::string trim_String(std::string_view text, std::string_view characters);
    static std::string trim_Left(std::string_view text, std::string_view characters);
    static std::string trim_Right(std::string_view text, std::string_view characters);
    // Decimal digits with at most one "." (not last) and one leading sign;
    // at least one digit.
    static bool is_Number(std::string_view text);
    // "bellacrin_" and the display name with every run of other characters
    // than letters and digits made one "_", trimmed of "_".
    static std::string make_Metric_Name(std::string_view displayName);

    // Move the head number (and location) / zone number of a display name
    // into labels.
    static promMetric extract_Head_Labels(promMetric metric);
    static promMetric extract_Zone_Labels(promMetric metric);

  private:
    // Where the walk stands: the enclosing member's name, the position in the
    // nearest enclosing array, and the container of the values.
    struct walkPlace
    {
        std::optional<std::string_view> parent;
        std::optional<std::size_t> index;
        uint32_t container = 0; // into m_containers
    };
    // An object or array walked: its path (escaped) and the path's hash.
    struct containerPath
    {
        std::string path;
        std::size_t hash = 0;
    };
    // One collected value. Its texts lie one after the other in m_collected
    // from start: the series ("name{labels}", the path label left out), then
    // the value.
    struct collectedMetric
    {
        std::size_t start = 0;
        std::size_t seriesHash = 0;
        uint32_t seriesLength = 0;
        uint32_t pathSlot = 0; // where in the series the path label goes
        uint32_t valueLength = 0;
        uint32_t container = 0;
        int64_t position = -1; // an array element: its position
    };

    void walk(jsonTreeNode *node, const walkPlace &place);
    void walk_Array(jsonTreeNode *array, std::string_view name, const walkPlace &place);
    void add_Scalar(jsonTreeNode *node, std::string_view name, int64_t position, const walkPlace &place,
                    bool extract);
    uint32_t enter_Container(uint32_t container, std::string_view name, int64_t position);
    // A member's name (escaped) after "/", or an element's position as "[i]".
    static void append_Path_Part(std::string &path, std::string_view name, int64_t position);

    std::vector<collectedMetric> m_metrics;
    std::string m_collected;
    std::vector<containerPath> m_containers{containerPath{}}; // the root first
    std::string m_device;                             // the device label's value, escaped
    std::string m_serialNumber;
};
} // namespace tessaly_parser
