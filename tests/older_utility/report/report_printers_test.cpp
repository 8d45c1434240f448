// Rules of the single printers: each sound behaviour in place of a lost or
// misread value is one table case.
#include "message_util.h"
#include "parser_globals.h"
#include "print_csv.h"
#include "print_json_txt.h"
#include "print_prom.h"
#include "print_py_diction.h"
#include "report_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace report_test;
using namespace tessaly_parser;

std::string text_Of(jsonTreeNode *node)
{
    CPrintTXT printer;
    printer.collect_Text_Lines(node, 0);
    return printer.get_Text();
}

std::string rows_Of(jsonTreeNode *node)
{
    CPrintCSV printer;
    return printer.get_CSV_Rows_Text(node);
}

std::string columns_Of(jsonTreeNode *node)
{
    CPrintCSV printer;
    return printer.get_CSV_Columns_Text(node);
}

std::string metrics_Of(jsonTreeNode *node)
{
    CPrintProm printer;
    printer.find_Serial_Number(node);
    printer.collect_Metrics(node, printer.get_Serial_Number(), nullptr);
    return printer.get_Metrics_Text();
}

std::string python_Of(jsonTreeNode *node)
{
    CPrintPyDiction printer(node);
    return printer.get_Dictionary_Text(node);
}

using render = std::string (*)(jsonTreeNode *);

struct printerCase
{
    const char *name;
    render printer;
    const char *tree;
    const char *expected;
};

const std::string HUNDRED_NUMBERS = [] {
    std::string list;
    for (int i = 0; i < 100; ++i)
    {
        list += (list.empty() ? "" : ",") + std::to_string(100 + i);
    }
    return list;
}();

const std::string HUNDRED_NUMBERS_LISTED = [] {
    std::string list;
    for (int i = 0; i < 100; ++i)
    {
        list += std::to_string(100 + i) + ",";
    }
    return list;
}();

TEST(ReportPrinters, TextLines)
{
    const printerCase cases[] = {
        {"an empty object ends nothing", text_Of, R"j({"E": {}, "A": "x"})j", "E : \nA : x\n"},
        {"an empty array gives its name and the walk goes on", text_Of, R"j({"E": [], "A": "x"})j", "E : \nA : x\n"},
        {"every object of an array", text_Of, R"j({"L": [{"a": 1}, {"a": 2}], "B": true})j",
         "L\n : \n\ta : 1\n\ta : 2\nB : true\n"},
        {"negative numbers stay negative", text_Of, R"j({"D": [-1, 4294967296]})j", "D : -1,4294967296,\n"},
        {"a bool array lists its values", text_Of, R"j({"F": [true, false]})j", "F : \n\t : true\n\t : false\n"},
        {"nulls keep their place in a list", text_Of, R"j({"S": ["a", null, "b"]})j",
         "S : \n\t : a\n\t : null\n\t : b\n"},
        {"null members give nothing", text_Of, R"j({"N": null, "A": 1})j", "A : 1\n"},
        {"the example of the format", text_Of, R"j({"A": "x", "B": {"C": 5, "D": [1, 2]}, "E": ["p", "q"]})j",
         "A : x\nB : \n\tC : 5\n\tD : 1,2,\nE : \n\t : p\n\t : q\n"},
    };
    for (const printerCase &c : cases)
    {
        const tree root = parse(c.tree);
        EXPECT_EQ(c.printer(root.get()), c.expected) << c.name;
    }
    // A list longer than any fixed area is written whole.
    const tree root = parse("{\"D\": [" + HUNDRED_NUMBERS + "]}");
    EXPECT_EQ(text_Of(root.get()), "D : " + HUNDRED_NUMBERS_LISTED + "\n");
}

TEST(ReportPrinters, CsvRowsAndColumns)
{
    const printerCase cases[] = {
        {"the rows example", rows_Of, R"j({"A": "x", "B": {"C": 5, "D": {"E": true}}, "F": [1, 2]})j",
         "A,x\nB\n,C,5\n,D\n,,E,true\nF,1,2,\n"},
        {"three levels deep", rows_Of, R"j({"a": {"b": {"c": {"d": 1}}}})j", "a\n,b\n,,c\n,,,d,1\n"},
        {"an empty object ends nothing", rows_Of, R"j({"E": {}, "A": "x"})j", "E\nA,x\n"},
        {"an empty array ends nothing", rows_Of, R"j({"E": [], "A": "x"})j", "E,\nA,x\n"},
        {"a comma, a quote and a line end are quoted", rows_Of, R"j({"a,b": "1,2", "q": "say \"hi\"", "n": "x\ny"})j",
         "\"a,b\",\"1,2\"\nq,\"say \"\"hi\"\"\"\nn,\"x\ny\"\n"},
        {"formulas are made inert", rows_Of, R"j({"f": "=SUM(A1:A9)", "p": "+1 call", "m": "-2+3", "at": "@x", "neg": "-5", "num": -5})j",
         "f,'=SUM(A1:A9)\np,'+1 call\nm,'-2+3\nat,'@x\nneg,-5\nnum,-5\n"},
        {"every object of an array", rows_Of, R"j({"L": [{"a": 1}, {"a": 2}]})j", "L\n,,a,1\n,,a,2\n"},
        {"an array of objects below the root", rows_Of, R"j({"O": {"L": [{"a": 1}]}})j", "O\n,,L\n,,,a,1\n"},
        {"a string array with one empty text", rows_Of, R"j({"S": [""]})j", "S,\n"},
        {"numbers beyond 32 bits", rows_Of, R"j({"D": [-1, 4294967296]})j", "D,-1,4294967296,\n"},
        {"the columns example", columns_Of, R"j({"P": {"a": 1, "b": 2}, "Q": {"c": "x"}})j", "a,b\n1,2\nc\nx\n\n\n"},
        {"values of the root alone", columns_Of, R"j({"a": 1, "b": "x"})j", "a,b\n1,x\n\n\n"},
        {"an empty object ends nothing", columns_Of, R"j({"E": {}, "a": 1})j", "\n\na\n1\n\n\n"},
        {"quoted columns", columns_Of, R"j({"k,1": "v\"1"})j", "\"k,1\"\n\"v\"\"1\"\n\n\n"},
        {"each object of an array ends a pair", columns_Of, R"j({"L": [{"a": 1}, {"a": 2}]})j", "a\n1\na\n2\n\n\n"},
        {"a mixed array", columns_Of, R"j({"M": [1, {"a": 2}]})j", "M[0],a\n1,2\n\n\n"},
    };
    for (const printerCase &c : cases)
    {
        const tree root = parse(c.tree);
        EXPECT_EQ(c.printer(root.get()), c.expected) << c.name;
    }
    // At verbosity 3 each nested object of the columns form says so.
    {
        const tree root = parse(R"j({"P": {"a": 1}, "Q": {"R": {"b": 2}}})j");
        const int saved = g_verbosity;
        g_verbosity = 3;
        testing::internal::CaptureStdout();
        columns_Of(root.get());
        const std::string output = testing::internal::GetCapturedStdout();
        g_verbosity = saved;
        EXPECT_EQ(output, "return from a new parsereturn from a new parsereturn from a new parse");
    }
    // Number arrays are not cut, and a second rendering does not double.
    const tree root = parse("{\"D\": [" + HUNDRED_NUMBERS + "]}");
    CPrintCSV printer;
    const std::string once = printer.get_CSV_Rows_Text(root.get());
    EXPECT_EQ(once, "D," + HUNDRED_NUMBERS_LISTED + "\n");
    EXPECT_EQ(printer.get_CSV_Rows_Text(root.get()), once);
    EXPECT_EQ(printer.get_CSV_Columns_Text(root.get()), printer.get_CSV_Columns_Text(root.get()));
}

TEST(ReportPrinters, MetricsLines)
{
    const printerCase cases[] = {
        {"the metrics example", metrics_Of,
         R"j({"Serial Number": "ZX12", "Head Data": {"Head 1 Write Count": 12, "Status": "Good"}})j",
         "bellacrin_Serial_Number{device=\"ZX12\",value=\"ZX12\"} NaN\n"
         "bellacrin_Write_Count{device=\"ZX12\",head=\"1\"} 12\n"
         "bellacrin_Status{device=\"ZX12\",value=\"Good\"} NaN\n"},
        {"no serial number", metrics_Of, R"j({"a": 1})j", "bellacrin_a{device=\"\"} 1\n"},
        {"number texts", metrics_Of, R"j({"a": " 42 ", "b": "4.2.1", "c": "+1.5", "d": "5."})j",
         "bellacrin_a{device=\"\"} 42\n"
         "bellacrin_b{device=\"\",value=\"4.2.1\"} NaN\n"
         "bellacrin_c{device=\"\"} +1.5\n"
         "bellacrin_d{device=\"\",value=\"5.\"} NaN\n"},
        {"empty, plus and minus are no numbers", metrics_Of, R"j({"e": "", "p": "+", "m": " - "})j",
         "bellacrin_e{device=\"\",value=\"\"} NaN\n"
         "bellacrin_p{device=\"\",value=\"+\"} NaN\n"
         "bellacrin_m{device=\"\",value=\"-\"} NaN\n"},
        {"bools", metrics_Of, R"j({"t": true, "f": false})j", "bellacrin_t{device=\"\"} 1\nbellacrin_f{device=\"\"} 0\n"},
        {"number arrays", metrics_Of, R"j({"D": [5, 6]})j",
         "bellacrin_D{device=\"\",index=\"0\"} 5\nbellacrin_D{device=\"\",index=\"1\"} 6\n"},
        {"names", metrics_Of, R"j({"Temp (C) - max": 1, "__": 2, "x\u00e9y": 3})j",
         "bellacrin_Temp_C_max{device=\"\"} 1\nbellacrin_{device=\"\"} 2\nbellacrin_x_y{device=\"\"} 3\n"},
        {"label values escaped", metrics_Of, R"j({"Serial Number": "A\"B\\C\nD"})j",
         "bellacrin_Serial_Number{device=\"A\\\"B\\\\C\\nD\",value=\"A\\\"B\\\\C\\nD\"} NaN\n"},
        {"an empty object ends nothing", metrics_Of, R"j({"E": {}, "a": 1})j", "bellacrin_a{device=\"\"} 1\n"},
        {"the last serial number wins, an empty object between", metrics_Of,
         R"j({"A": {"Serial Number": "S1"}, "E": {}, "B": {"Serial Number": "S2", "Serial Number": "S3"}})j",
         "bellacrin_Serial_Number{device=\"S2\",value=\"S1\"} NaN\n"
         "bellacrin_Serial_Number{device=\"S2\",value=\"S2\"} NaN\n"
         "bellacrin_Serial_Number{device=\"S2\",value=\"S3\"} NaN\n"},
        {"every object of an array, by position", metrics_Of,
         R"j({"L": [{"Zone Name": "a", "Reads of Zone 3": 7}, {"Zone Name": "b", "Reads of Zone 4": 8}]})j",
         "bellacrin_Zone_Name{device=\"\",index=\"0\",value=\"a\"} NaN\n"
         "bellacrin_Reads{device=\"\",index=\"0\",zone=\"3\"} 7\n"
         "bellacrin_Zone_Name{device=\"\",index=\"1\",value=\"b\"} NaN\n"
         "bellacrin_Reads{device=\"\",index=\"1\",zone=\"4\"} 8\n"},
        {"zone from the parent name", metrics_Of, R"j({"Test Zone 5 Results": {"Iterations 2": 9}})j",
         "bellacrin_Iterations_2{device=\"\",zone=\"5\"} 9\n"},
    };
    for (const printerCase &c : cases)
    {
        const tree root = parse(c.tree);
        EXPECT_EQ(c.printer(root.get()), c.expected) << c.name;
    }
    // A second rendering has nothing left.
    const tree root = parse(R"j({"a": 1})j");
    CPrintProm printer;
    printer.collect_Metrics(root.get(), "", nullptr);
    EXPECT_NE(printer.get_Metrics_Text(), "");
    EXPECT_EQ(printer.get_Metrics_Text(), "");
}

TEST(ReportPrinters, MetricLabelExtraction)
{
    const struct
    {
        const char *before;
        const char *after;
        std::map<std::string, std::string> labels;
    } heads[] = {
        {"Head 3 Read Errors", "Read Errors", {{"head", "3"}}},
        {"Resistance by Head 2 inner", "Resistance", {{"head", "2"}, {"head_location", "inner"}}},
        {"Head number 5 Count", "Count", {{"head", "5"}}},
        {"Servo Errors for Head 1 Outer", "Servo Errors", {{"head", "1"}, {"head_location", "outer"}}},
        {"Head A 1", "Head A 1", {}},
        {"Head 1 Head 2 X", "Head 2 X", {{"head", "1"}}},
        {"Bias  from   Head 0 Middle", "Bias", {{"head", "0"}, {"head_location", "middle"}}},
    };
    for (const auto &c : heads)
    {
        promMetric metric{c.before, {}, "7"};
        const promMetric result = CPrintProm::extract_Head_Labels(metric);
        EXPECT_EQ(result.name, c.after) << c.before;
        EXPECT_EQ(result.labels, c.labels) << c.before;
        EXPECT_EQ(result.value, "7");
    }
    const struct
    {
        const char *before;
        const char *after;
        std::map<std::string, std::string> labels;
    } zones[] = {
        {"Number of Zone 3 Reads", "Number Reads", {{"zone", "3"}}},
        {"Test Zone 7 Result", "Test Result", {{"zone", "7"}}},
        {"Zone Count 4", "Zone Count 4", {}},
        {"Reads of", "Reads", {}},
    };
    for (const auto &c : zones)
    {
        const promMetric result = CPrintProm::extract_Zone_Labels(promMetric{c.before, {}, "1"});
        EXPECT_EQ(result.name, c.after) << c.before;
        EXPECT_EQ(result.labels, c.labels) << c.before;
    }
    // A label set before keeps its value.
    const promMetric kept = CPrintProm::extract_Head_Labels(promMetric{"Head 4 X", {{"head", "9"}}, "1"});
    EXPECT_EQ(kept.labels.at("head"), "9");
    EXPECT_EQ(kept.name, "X");
    // Names joined to the number are no head names.
    const tree root = parse(R"j({"Head3 Errors": 1})j");
    EXPECT_EQ(metrics_Of(root.get()), "bellacrin_Head3_Errors{device=\"\"} 1\n");
}

TEST(ReportPrinters, NumberTests)
{
    for (const char *number : {"0", "42", "-1", "+7", "4.2", ".5", "-.5"})
    {
        EXPECT_TRUE(CPrintProm::is_Number(number)) << number;
    }
    for (const char *text : {"", "+", "-", ".", "5.", "4.2.1", "1-", "0x10", " 1"})
    {
        EXPECT_FALSE(CPrintProm::is_Number(text)) << text;
    }
    EXPECT_EQ(CPrintProm::trim_String("  a b  ", " "), "a b");
    EXPECT_EQ(CPrintProm::trim_String("   ", " "), "");
    EXPECT_EQ(CPrintProm::make_Metric_Name("__a..b__"), "bellacrin_a_b");
}

TEST(ReportPrinters, PythonLiterals)
{
    const printerCase cases[] = {
        {"the dictionary example", python_Of, R"j({"a": "1", "P": {"x": "2", "y": 3}, "b": "4"})j",
         "{\"a\":\"1\",\"P\":{\"x\":\"2\",\"y\":3},\"b\":\"4\"}"},
        {"only values", python_Of, R"j({"a": 1, "b": true})j", "{\"a\":1,\"b\":\"true\"}"},
        {"an object of an empty object", python_Of, R"j({"P": {"S": {}}, "z": 0})j", "{\"P\":{\"S\":{}},\"z\":0}"},
        {"escapes", python_Of, R"j({"q\"k": "a\\b\n\t'", "u": "\u00e9\u0001"})j",
         "{\"q\\\"k\":\"a\\\\b\\n\\t'\",\"u\":\"\\xe9\\x01\"}"},
        {"arrays as lists", python_Of, R"j({"L": [{"a": 1}, [2, "x"], null, false], "E": []})j",
         "{\"L\":[{\"a\":1},[2,\"x\"],None,\"false\"],\"E\":[]}"},
        {"a root array", python_Of, R"j([1, {"a": 2}])j", "[1,{\"a\":2}]"},
        {"number texts Python reads", python_Of, R"j({"a": +5, "b": .5, "c": -0.0e+2})j", "{\"a\":+5,\"b\":.5,\"c\":-0.0e+2}"},
        {"an empty root", python_Of, R"j({})j", "{}"},
    };
    for (const printerCase &c : cases)
    {
        const tree root = parse(c.tree);
        EXPECT_EQ(c.printer(root.get()), c.expected) << c.name;
    }
    const tree root = parse(R"j({"a": 1})j");
    CPrintPyDiction printer(root.get());
    EXPECT_EQ(printer.get_Dictionary_Text(root.get()), printer.get_Dictionary_Text(root.get()));
}

// A root that is a single value is written by every form.
TEST(ReportPrinters, RootValues)
{
    jsonTreeNode *value = json_Node_New_String("", "a,\"b");
    const CPrintJSON json(value);
    EXPECT_EQ(json.get_JSON_Text(), "\"a,\\\"b\"");
    EXPECT_EQ(text_Of(value), " : a,\"b\n");
    EXPECT_EQ(rows_Of(value), ",\"a,\"\"b\"\n");
    EXPECT_EQ(columns_Of(value), "\n\"a,\"\"b\"\n\n\n");
    EXPECT_EQ(metrics_Of(value), "bellacrin_{device=\"\",value=\"a,\\\"b\"} NaN\n");
    EXPECT_EQ(python_Of(value), "\"a,\\\"b\"");
    json_Node_Delete(value);

    jsonTreeNode *number = json_Node_New_Integer("n", -12);
    EXPECT_EQ(CPrintJSON(number).get_JSON_Text(), "-12");
    EXPECT_EQ(text_Of(number), "n : -12\n");
    EXPECT_EQ(metrics_Of(number), "bellacrin_n{device=\"\"} -12\n");
    json_Node_Delete(number);
}

// Words meant for the developer's eyes never reach standard output.
TEST(ReportPrinters, NoDebugWordsOnStandardOutput)
{
    const tree root = parse(R"j({"A": {"B": {"C": {"d": 1}}, "L": [{"x": {"y": 2}}]}, "M": [[1], {"z": {}}]})j");
    testing::internal::CaptureStdout();
    for (const int mode : {1, 2, 3, 4, 5})
    {
        CMessageUtil report(root.get(), "", mode);
        EXPECT_EQ(report.get_Status(), 12);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    for (const char *word : {"drop down", "dark hole", "black hole"})
    {
        EXPECT_EQ(output.find(word), std::string::npos) << word;
    }
}
} // namespace
