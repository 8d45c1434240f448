// The metrics text printer of the report output switch: one line per value,
// "bellacrin_<name>{labels} value", in the metrics exposition text format.
#pragma once

#include "tessaly_json.h"

#include <map>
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
    void add_Scalar(jsonTreeNode *child, const std::string &device, const char *parent);

    std::vector<promMetric> m_metrics;
    std::string m_serialNumber;
};
} // namespace tessaly_parser
