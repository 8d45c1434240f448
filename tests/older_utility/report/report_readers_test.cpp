// The Python and metrics outputs read by real readers: Python's own
// ast.literal_eval and the exposition-format parser of prometheus_client.
#include "message_util.h"
#include "report_readers.h"
#include "report_test_support.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace report_test;
using tessaly_parser::CMessageUtil;

// Names, values and a serial number with quotes, backslashes and line ends;
// an array of objects, nested arrays, a null, a non-ASCII name and value
// (\u00e9 is read as the single byte E9h, which is no UTF-8).
const char *const HOSTILE_TREE = R"j({"Serial Number": "S\"1\\\n2", "Na\"me\nx": "v\"a\\l\nz", "e": "", "p": "+",
    "m": "-", "List": [{"a": 1}, {"a": 2}], "Nested": {"Deep": {"x": null, "y": [true, [1.5e3, -2]]}},
    "é": "\u00e9é"})j";

TEST(ReportReaders, PythonReadsTheDictionaries)
{
    const std::string folder = make_Test_Scratch_Dir();
    const struct
    {
        const char *tree;
        std::string expected; // what Python reads, written back as compact JSON
    } cases[] = {
        {HEALTH_TREE, "{\"Serial Number\":\"ZX12\",\"Head Data\":{\"Head 1 Write Count\":12,\"Status\":\"Good\","
                      "\"Reserved\":{},\"Temp (C) - max\":-3},\"Readings\":[5,-1],\"Notes\":[\"p\",\"q\"],"
                      "\"Passed\":\"true\"}\n"},
        {FARM_TREE, ""},
        {HOSTILE_TREE, "{\"Serial Number\":\"S\\\"1\\\\\\n2\",\"Na\\\"me\\nx\":\"v\\\"a\\\\l\\nz\",\"e\":\"\",\"p\":\"+\","
                       "\"m\":\"-\",\"List\":[{\"a\":1},{\"a\":2}],\"Nested\":{\"Deep\":{\"y\":[\"true\",[1500.0,-2]]}},"
                       "\"\xC3\xA9\":\"\xC3\xA9\xC3\xA9\"}\n"},
    };
    int number = 0;
    for (const auto &c : cases)
    {
        const tree root = parse(c.tree);
        const std::string path = folder + "/dictionary" + std::to_string(number++) + ".py";
        const CMessageUtil report(root.get(), path, 5);
        ASSERT_EQ(report.get_Status(), 0);
        const readerResult read = read_With_Python("literal", path);
        EXPECT_EQ(read.status, 0) << read.output;
        // The FARM tree's literal is plain JSON already: Python gives it back unchanged.
        EXPECT_EQ(read.output, c.expected.empty() ? read_File(path) + "\n" : c.expected) << number;
    }
}

TEST(ReportReaders, MetricsParserReadsTheMetrics)
{
    const std::string folder = make_Test_Scratch_Dir();
    const std::string serial = "\"S\\\"1\\\\\\n2\"";
    const struct
    {
        const char *tree;
        std::string expected; // one line per sample: name, labels, value
    } cases[] = {
        {HEALTH_TREE,
         "bellacrin_Serial_Number {\"device\":\"ZX12\",\"value\":\"ZX12\"} nan\n"
         "bellacrin_Write_Count {\"device\":\"ZX12\",\"head\":\"1\"} 12.0\n"
         "bellacrin_Status {\"device\":\"ZX12\",\"value\":\"Good\"} nan\n"
         "bellacrin_Temp_C_max {\"device\":\"ZX12\"} -3.0\n"
         "bellacrin_Readings {\"device\":\"ZX12\",\"index\":\"0\"} 5.0\n"
         "bellacrin_Readings {\"device\":\"ZX12\",\"index\":\"1\"} -1.0\n"
         "bellacrin_Notes {\"device\":\"ZX12\",\"index\":\"0\",\"value\":\"p\"} nan\n"
         "bellacrin_Notes {\"device\":\"ZX12\",\"index\":\"1\",\"value\":\"q\"} nan\n"
         "bellacrin_Passed {\"device\":\"ZX12\"} 1.0\n"},
        {HOSTILE_TREE,
         "bellacrin_Serial_Number {\"device\":" + serial + ",\"value\":" + serial + "} nan\n"
         "bellacrin_Na_me_x {\"device\":" + serial + ",\"value\":\"v\\\"a\\\\l\\nz\"} nan\n"
         "bellacrin_e {\"device\":" + serial + ",\"value\":\"\"} nan\n"
         "bellacrin_p {\"device\":" + serial + ",\"value\":\"+\"} nan\n"
         "bellacrin_m {\"device\":" + serial + ",\"value\":\"-\"} nan\n"
         "bellacrin_a {\"device\":" + serial + ",\"index\":\"0\"} 1.0\n"
         "bellacrin_a {\"device\":" + serial + ",\"index\":\"1\"} 2.0\n"
         "bellacrin_y {\"device\":" + serial + ",\"index\":\"0\"} 1.0\n"
         // The elements of the inner array would name one series: their paths tell them apart.
         "bellacrin_ {\"device\":" + serial + ",\"index\":\"1\",\"path\":\"Nested/Deep/y[1][0]\"} 1500.0\n"
         "bellacrin_ {\"device\":" + serial + ",\"index\":\"1\",\"path\":\"Nested/Deep/y[1][1]\"} -2.0\n"
         "bellacrin_ {\"device\":" + serial + ",\"value\":\"\xEF\xBF\xBD\xC3\xA9\"} nan\n"},
    };
    int number = 0;
    for (const auto &c : cases)
    {
        const tree root = parse(c.tree);
        const std::string path = folder + "/metrics" + std::to_string(number++) + ".prom";
        const CMessageUtil report(root.get(), path, 4);
        ASSERT_EQ(report.get_Status(), 0);
        const readerResult read = read_With_Python("metrics", path);
        EXPECT_EQ(read.status, 0) << read.output;
        EXPECT_EQ(read.output, c.expected) << number;
    }
    // The FARM tree's metrics are read too, one sample per line.
    const tree farm = parse(FARM_TREE);
    const std::string path = folder + "/farm.prom";
    const CMessageUtil report(farm.get(), path, 4);
    const readerResult read = read_With_Python("metrics", path);
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(std::count(read.output.begin(), read.output.end(), '\n'), 18);
}

// The reader refuses what is no exposition text, so a pass above means something.
TEST(ReportReaders, ReadersRefuseBrokenTexts)
{
    const std::string folder = make_Test_Scratch_Dir();
    const std::string metrics = folder + "/broken.prom";
    std::ofstream(metrics) << "bellacrin_a{device=\"x\ny\"} 1\n";
    EXPECT_EQ(read_With_Python("metrics", metrics).status, 1);
    const std::string literal = folder + "/broken.py";
    std::ofstream(literal) << " \"a\":\"1\",\"P\":{\"x\":\"2\"},";
    EXPECT_EQ(read_With_Python("literal", literal).status, 1);
}
} // namespace
