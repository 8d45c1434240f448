// CSV rendering of a JSON tree, as the log commands save decoded logs: an
// indented outline that a spreadsheet opens. Every nesting level shifts its
// lines one column to the right; objects become heading lines, name/value
// pairs two-column lines, arrays a heading line with their values.
//
// Fields are written so that a spreadsheet reads them back as the same text:
// a field holding a comma, a quote or a line break is quoted (quotes
// doubled), and a text field that a spreadsheet would take as a formula
// (starting with =, +, -, @, a tab or a carriage return) is quoted behind a
// leading apostrophe. Numbers are written with all their digits, every
// element of an array is written, and an empty container writes nothing
// without ending the walk.
#pragma once

#include <cstdint>
#include <string>

#include "op_status.h"
#include "tessaly_json.h"

class CPrintCSV
{
  public:
    CPrintCSV() = default;
    virtual ~CPrintCSV() = default;

    // depth commas, name, ",", value, "\n".
    void add_Pair(const std::string& name, const std::string& value, uint16_t depth);
    // The children of the node, recursively; the node's own name is not written.
    void add_Node(jsonTreeNode* node, uint16_t depth);
    // The whole tree as CSV text.
    std::string get_CSV_Text(jsonTreeNode* root);

  private:
    void flush();
    void add_Array(jsonTreeNode* array, const std::string& name, uint16_t depth);

    std::string m_pendingPrefix;
    std::string m_pendingRow;
    std::string m_output;
};

// A text as one CSV field (quoted where it must be; neutralised when it
// would read as a formula).
std::string csv_Field(const std::string& text);

// Renders the tree and writes it to a new CSV file: with outputLog, its name
// part with ".csv" in the folder of outputPath (or of outputLog); else
// serial_logName_stamp.csv in outputPath (the working folder when null).
// 0; 6 with neither a serial number nor an outputLog; 35 insecure path; 12
// the file cannot be created; 24 the file could not be written, flushed or
// closed (it is then removed).
[[nodiscard]]
opStatus write_JSON_Log_CSV(int32_t verbosity, const char* serialNumber, jsonTreeNode* root, const char* logName,
                            const char* outputPath, const char* outputLog);
