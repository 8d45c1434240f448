// Fuzzes the report printers: JSON text is parsed and rendered in every
// output mode (the calls the report output switch makes per mode, without
// the files). The metrics text must keep one metric per line whatever the
// names and values hold, with no control character inside a line and no
// series (the line before its value) twice.
#include "json_telemetry.h"
#include "print_csv.h"
#include "print_json_txt.h"
#include "print_prom.h"
#include "print_py_diction.h"
#include "tessaly_json.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace
{
using namespace tessaly_parser;

void check_Metrics(std::string_view text)
{
    std::set<std::string_view> series;
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos || text.substr(0, 10) != "bellacrin_")
        {
            abort(); // a value broke out of its line
        }
        const std::string_view line = text.substr(0, end);
        if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        {
            abort(); // a control character a line reader may take for a line end
        }
        if (!series.insert(line.substr(0, line.rfind(' '))).second)
        {
            abort(); // one series twice
        }
        text.remove_prefix(end + 1);
    }
}

void render_Every_Mode(jsonTreeNode *root)
{
    (void)CPrintJSON(root).get_JSON_Text(); // modes 0 and above 5
    CPrintTXT text;              // mode 1
    text.collect_Text_Lines(root, 0);
    (void)text.get_Text();
    CPrintCSV csv; // modes 2 and 3
    (void)csv.get_CSV_Rows_Text(root);
    (void)csv.get_CSV_Columns_Text(root);
    CPrintProm metrics; // mode 4
    metrics.find_Serial_Number(root);
    metrics.collect_Metrics(root, metrics.get_Serial_Number(), nullptr);
    check_Metrics(metrics.get_Metrics_Text());
    CPrintPyDiction python(root); // mode 5
    (void)python.get_Dictionary_Text(root);
    CJsonTelemetry telemetry(root); // mode 10
    (void)telemetry.create_Telemetry_Text();
    (void)telemetry.get_Head_Data_Text();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    jsonTreeNode *root = json_Text_Parse(text.c_str());
    if (root == nullptr)
    {
        return 0;
    }
    render_Every_Mode(root);
    json_Node_Delete(root);
    return 0;
}
