// The report output switch: renders one JSON tree in one output form and
// writes it to a file, all while it is constructed.
#pragma once

#include "json_telemetry.h"
#include "print_csv.h"
#include "print_json_txt.h"
#include "print_prom.h"
#include "print_py_diction.h"
#include "tessaly_json.h"

#include <string>

namespace tessaly_parser
{
// Output forms by mode number (compared as unsigned; every other value gives
// the JSON text).
enum messageOutputMode : int
{
    MESSAGE_OUTPUT_JSON = 0,
    MESSAGE_OUTPUT_TEXT = 1,
    MESSAGE_OUTPUT_CSV_ROWS = 2,
    MESSAGE_OUTPUT_CSV_COLUMNS = 3,
    MESSAGE_OUTPUT_METRICS = 4,
    MESSAGE_OUTPUT_PYTHON = 5,
    MESSAGE_OUTPUT_TELEMETRY = 10,
};

// Appended to the output name (cut at the last "." of its file name) for the
// FARM head data of the telemetry mode.
inline constexpr const char *FARM_HEAD_DATA_SUFFIX = "_FARM_HEAD_DATA_FACT.csv";

class CMessageUtil : public CPrintJSON,
                     public CPrintTXT,
                     public CPrintCSV,
                     public CJsonTelemetry,
                     public CPrintPyDiction,
                     public CPrintProm
{
  public:
    // Renders the tree (owned by the caller, only read) in the form of the
    // mode and writes the file; mode 10 writes the telemetry text and the
    // head data file. The outcome is in get_Status().
    CMessageUtil(jsonTreeNode *node, const std::string &fileName, int mode);
    explicit CMessageUtil(jsonTreeNode *node);
    ~CMessageUtil() override = default;
    CMessageUtil(const CMessageUtil &) = delete;
    CMessageUtil &operator=(const CMessageUtil &) = delete;

    // 0 written; 12 (FILE OPEN ERROR) a file could not be made; 24 (ERROR
    // WRITING FILE) writing or closing it failed. A file that fails is not
    // left behind.
    [[nodiscard]] int get_Status() const { return m_status; }
    [[nodiscard]] const std::string &get_File_Name() const { return m_fileName; }
    // The text of the form written (in mode 10 the JSON text).
    [[nodiscard]] const std::string &get_Output_Text() const;

    int write_Output_File();
    int write_Telemetry_Files();

  private:
    [[nodiscard]] bool keeps_JSON_Text() const;
    std::string compose_Output_Text();
    int write_File(const std::string &text);

    jsonTreeNode *m_node;
    int m_status = 2;
    int m_mode;
    std::string m_fileName;
    std::string m_outputText; // composed by write_Output_File
    std::string m_telemetryText;
};

// The name of the head data file that belongs to an output name.
std::string farm_Head_Data_File_Name(const std::string &fileName);
} // namespace tessaly_parser
