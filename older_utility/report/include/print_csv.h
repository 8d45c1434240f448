// The CSV printer of the report output switch: a rows form (one line per
// value, nesting shown by leading commas) and a columns form (a line of keys
// and a line of values per nested object).
#pragma once

#include "tessaly_json.h"

#include <cstdint>
#include <string>

namespace tessaly_parser
{
class CPrintCSV
{
  public:
    CPrintCSV() = default;
    virtual ~CPrintCSV() = default;
    CPrintCSV(const CPrintCSV &) = delete;
    CPrintCSV &operator=(const CPrintCSV &) = delete;

    // The rows form of the tree; every call renders afresh.
    std::string get_CSV_Rows_Text(jsonTreeNode *node);
    // The columns form: the column text, "\n", the array text, "\n".
    std::string get_CSV_Columns_Text(jsonTreeNode *node);

    int collect_CSV_Rows(jsonTreeNode *node, uint16_t level);
    int collect_CSV_Columns(jsonTreeNode *node, uint16_t level);
    // Rows form: writes level commas, key, ",", value (both already fields).
    // Columns form: flushes the pending keys and values as two lines.
    int add_CSV_Row(const std::string &key, const std::string &value, uint16_t level);
    // Columns form: one more pending key and value.
    int add_CSV_Column(const std::string &key, const std::string &value);

  private:
    void collect_Row_Member(jsonTreeNode *child, const std::string &name, uint16_t level);
    void collect_Row_Array(jsonTreeNode *array, const std::string &name, uint16_t level);
    void collect_Column_Member(jsonTreeNode *child, const std::string &name, uint16_t level);
    void collect_Column_Array(jsonTreeNode *array, const std::string &name, uint16_t level);
    void end_Column_Object(jsonTreeNode *object, uint16_t level);

    std::string m_lineHead;      // columns form: the column text
    std::string m_lineTail;      // columns form: the array text
    std::string m_pendingKeys;   // columns form: names gathered since the last flush
    std::string m_pendingValues; // columns form: values gathered since the last flush
    std::string m_rowsText;      // rows form: the output
    bool m_rowsForm = true;
};
} // namespace tessaly_parser
