// Each form of the report printers rendered alone over a tree, as the output
// switch renders it (tests and the printers' benchmark).
#pragma once

#include "print_csv.h"
#include "print_json_txt.h"
#include "print_prom.h"
#include "print_py_diction.h"
#include "tessaly_json.h"

#include <string>

namespace report_forms
{
inline std::string json_Of(jsonTreeNode *node)
{
    return tessaly_parser::CPrintJSON(node).get_JSON_Text();
}

inline std::string text_Of(jsonTreeNode *node)
{
    tessaly_parser::CPrintTXT printer;
    printer.collect_Text_Lines(node, 0);
    return printer.get_Text();
}

inline std::string rows_Of(jsonTreeNode *node)
{
    return tessaly_parser::CPrintCSV().get_CSV_Rows_Text(node);
}

inline std::string columns_Of(jsonTreeNode *node)
{
    return tessaly_parser::CPrintCSV().get_CSV_Columns_Text(node);
}

inline std::string metrics_Of(jsonTreeNode *node)
{
    tessaly_parser::CPrintProm printer;
    printer.find_Serial_Number(node);
    printer.collect_Metrics(node, printer.get_Serial_Number(), nullptr);
    return printer.get_Metrics_Text();
}

inline std::string python_Of(jsonTreeNode *node)
{
    return tessaly_parser::CPrintPyDiction(node).get_Dictionary_Text(node);
}

using form = std::string (*)(jsonTreeNode *);
} // namespace report_forms
