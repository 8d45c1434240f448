// Rules of the single printers: each sound behaviour in place of a lost or
// misread value is one table case.
#include "message_util.h"
#include "parser_globals.h"
#include "print_csv.h"
#include "print_json_txt.h"
#include "print_prom.h"
#include "print_py_diction.h"
#include "report_forms.h"
#include "report_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace report_test;
using namespace tessaly_parser;

using namespace report_forms;
using render = form;

// Renders small JSON trees through one printer at a time and compares the whole text, so a lost
// comma, tab or line end fails. Most tests are tables: a loop parses each tree, calls the form
// function of the row and compares the result. The steps after the tables call printer objects
// directly, to pin what a printer keeps between two calls, and the static helpers that split names
// into metric labels. Tests that change the global g_verbosity put it back, because the tests of
// the program share it.
struct printerCase
{
    const char *name;
    // A plain function that makes a new printer on every call, so no row can inherit state from
    // the row before it.
    render printer;
    const char *tree;
    const char *expected;
};

// The numbers 100 to 199 with commas only between them, "100,101,...,199", since the text goes
// between the brackets of a JSON array, where a trailing comma has no place.
const std::string HUNDRED_NUMBERS = [] {
    std::string list;
    for (int i = 0; i < 100; ++i)
    {
        list += (list.empty() ? "" : ",") + std::to_string(100 + i);
    }
    return list;
}();

// The same numbers as the text and rows forms list them, with a comma after each one, the last
// included: 100 times four characters, 400 in all.
const std::string HUNDRED_NUMBERS_LISTED = [] {
    std::string list;
    for (int i = 0; i < 100; ++i)
    {
        list += std::to_string(100 + i) + ",";
    }
    return list;
}();

// A line is the name, " : " and the value, one tab deeper per object. Numbers alone share the line
// of their name, with a comma after each; other arrays put each element on a line with an empty
// name.
TEST(ReportPrinters, TextLines)
{
    // An array of objects alone has a form of its own: the name, then a line with only " : ", then
    // the members of all objects one level deeper. Nothing marks where one object ends, so [{"a":
    // 1}, {"a": 2}] gives two "a" lines in a row. As soon as one element is no object, each
    // element gets its own " : " line, and the members of an object move one tab further in.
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
        // Each element by its own kind: a number list only when every element
        // is a number (one that is not turns it into the element lines), the
        // numbers as the tree keeps them; objects alone give the object form.
        {"numbers keep their fractions", text_Of, R"j({"F": [1.5, -2, 1e3]})j", "F : 1.5,-2,1e3,\n"},
        {"a number first, then a text", text_Of, R"j({"M": [1, "a", true]})j", "M : \n\t : 1\n\t : a\n\t : true\n"},
        {"an object first, then a value and an array", text_Of, R"j({"M": [{"a": 1}, 2, [3, "x"]]})j",
         "M : \n\t : \n\t\ta : 1\n\t : 2\n\t : \n\t\t : 3\n\t\t : x\n"},
        {"arrays in an array", text_Of, R"j({"N": [[1, 2], [3]]})j", "N : \n\t : 1,2,\n\t : 3,\n"},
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

// In the rows form a line starts with one comma per level and goes on with name and value. Number
// arrays follow their name on the same line, while text arrays start a second line, so [1, 2]
// gives "F,1,2," and ["p", "q"] gives "S," and then the texts. A text that begins like a formula
// gets an apostrophe unless the whole of it is a number: "-2+3" becomes '-2+3 but "-5" stays.
TEST(ReportPrinters, CsvRowsAndColumns)
{
    // The columns form gathers names and values and writes them as two lines whenever an object
    // below the root ends. At the end, columns still waiting get a pair, and one empty pair closes
    // the text. So {"E": {}, "a": 1} gives an empty pair for E, then "a" over "1", then the
    // closing empty pair. Array values are named by position, as in N[1][0], but a member of an
    // object inside an array keeps its plain name, so the same column name can appear again in a
    // later pair.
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
        // Each element by its own kind; every value of an array is a column
        // named by its path, inner arrays too.
        {"numbers keep their fractions", rows_Of, R"j({"F": [1.5, -2, 1e3]})j", "F,1.5,-2,1e3,\n"},
        {"a number first, then texts", rows_Of, R"j({"M": [1, "a", true]})j", "M,\n,,1,a,true,\n"},
        {"a text first, then containers", rows_Of, R"j({"M": ["a", {"x": 2}, [3, 4]]})j",
         "M\n,,,a\n,,x,2\n,,,3,4,\n"},
        {"arrays in an array", rows_Of, R"j({"N": [[1, 2], [3]], "z": 5})j", "N\n,,,1,2,\n,,,3,\nz,5\n"},
        {"a mixed array below the root", rows_Of, R"j({"O": {"M": [{"x": 1}, 7]}})j", "O\n,,M\n,,,x,1\n,,,,7\n"},
        {"arrays in an array", columns_Of, R"j({"N": [[1, 2], [3]], "z": 5})j", "N[0][0],N[0][1],N[1][0],z\n1,2,3,5\n\n\n"},
        {"a value, an inner array, an object, a value", columns_Of, R"j({"M": [1, [2, {"a": 3}], "x"]})j",
         "M[0],M[1][0],a\n1,2,3\nM[2]\nx\n\n\n"},
        {"a root array", columns_Of, R"j([1, [2]])j", "[0],[1][0]\n1,2\n\n\n"},
        // A null element has no column; the positions after it stay.
        {"a null in an array", columns_Of, R"j({"M": [1, null, [null, 2]]})j", "M[0],M[2][1]\n1,2\n\n\n"},
    };
    for (const printerCase &c : cases)
    {
        const tree root = parse(c.tree);
        EXPECT_EQ(c.printer(root.get()), c.expected) << c.name;
    }
    // At verbosity 3 each nested object of the columns form says so.
    {
        const tree root = parse(R"j({"P": {"a": 1}, "Q": {"R": {"b": 2}}})j");
        // The level is global to the program, so it is saved here and put back below; otherwise
        // later tests would print and compose as if at verbosity 3.
        const int saved = g_verbosity;
        g_verbosity = 3;
        testing::internal::CaptureStdout();
        columns_Of(root.get());
        const std::string output = testing::internal::GetCapturedStdout();
        g_verbosity = saved;
        // Three messages for the three nested objects P, Q and R; the root adds none. They carry
        // no line end, so they run together.
        EXPECT_EQ(output, "return from a new parsereturn from a new parsereturn from a new parse");
    }
    // Number arrays are not cut, and a second rendering does not double.
    const tree root = parse("{\"D\": [" + HUNDRED_NUMBERS + "]}");
    // One printer object serves all the calls below, because the rule concerns what it keeps: rows
    // twice, then columns twice after the rows, each of which must start from nothing.
    CPrintCSV printer;
    const std::string once = printer.get_CSV_Rows_Text(root.get());
    EXPECT_EQ(once, "D," + HUNDRED_NUMBERS_LISTED + "\n");
    EXPECT_EQ(printer.get_CSV_Rows_Text(root.get()), once);
    EXPECT_EQ(printer.get_CSV_Columns_Text(root.get()), printer.get_CSV_Columns_Text(root.get()));
}

// Layouts below the top level, where the indentation of a name line differs
// by the way it is computed: arrays of objects, objects in arrays and members
// two and three levels deep. The text form indents a line by one tab per
// level, except the name line of an array of objects (no tab at any level);
// the rows form by one comma per level, the name line of an array of objects
// by level + 1 commas below the root and its members by level + 2.
TEST(ReportPrinters, NestedLayouts)
{
    // In the text form L, inside A and B, has no tab while its members have three. In the rows
    // form the same L stands at level 2 and gets three commas, its members four; the plain object
    // C at level 2 gets two, and its member three. In the columns form the end of R writes
    // a,b,c,d, the end of Q an empty pair, the end of P the pair for e, and the closing pair is
    // empty again: eight line ends.
    const printerCase cases[] = {
        {"an array of objects two levels deep", text_Of, R"j({"A": {"B": {"L": [{"x": 1}, {"x": 2}]}}})j",
         "A : \n\tB : \nL\n : \n\t\t\tx : 1\n\t\t\tx : 2\n"},
        {"an array of objects in an array of objects", text_Of, R"j({"L": [{"M": [{"y": 1}], "z": "s"}]})j",
         "L\n : \nM\n : \n\t\ty : 1\n\tz : s\n"},
        {"an object in a mixed array, a number list below it", text_Of,
         R"j({"M": ["t", {"o": {"n": [1, 2]}}]})j", "M : \n\t : t\n\t : \n\t\to : \n\t\t\tn : 1,2,\n"},
        {"texts three levels deep", text_Of, R"j({"A": {"B": {"S": ["p", "q"]}}})j",
         "A : \n\tB : \n\t\tS : \n\t\t\t : p\n\t\t\t : q\n"},
        {"an empty array deep down and a value after it", text_Of, R"j({"A": {"B": {"E": [], "c": 1}}})j",
         "A : \n\tB : \n\t\tE : \n\t\tc : 1\n"},
        {"members three levels deep, then one level up", text_Of, R"j({"A": {"B": {"C": {"d": 4}}, "e": 5}})j",
         "A : \n\tB : \n\t\tC : \n\t\t\td : 4\n\te : 5\n"},

        {"an array of objects two levels deep", rows_Of, R"j({"A": {"B": {"L": [{"a": 1}, {"a": 2}]}}})j",
         "A\n,B\n,,,L\n,,,,a,1\n,,,,a,2\n"},
        {"an array of objects in an array of objects", rows_Of, R"j({"L": [{"M": [{"y": 1}], "z": "s"}]})j",
         "L\n,,,M\n,,,,y,1\n,,z,s\n"},
        {"texts two levels deep", rows_Of, R"j({"A": {"B": {"S": ["p", "q"]}}})j", "A\n,B\n,,S,\n,,,,p,q,\n"},
        {"numbers two levels deep", rows_Of, R"j({"A": {"B": {"n": [1, 2]}}})j", "A\n,B\n,,n,1,2,\n"},
        {"an object in a mixed array below the root", rows_Of, R"j({"A": {"M": ["t", {"o": {"x": 1}}]}})j",
         "A\n,,M\n,,,,t\n,,,o\n,,,,x,1\n"},
        {"an object three levels deep, then one level up", rows_Of, R"j({"A": {"B": {"C": {"d": 4}}, "e": 5}})j",
         "A\n,B\n,,C\n,,,d,4\n,e,5\n"},

        {"objects three levels deep end one pair each", columns_Of,
         R"j({"a": 1, "P": {"b": 2, "Q": {"c": 3, "R": {"d": 4}}, "e": 5}})j",
         "a,b,c,d\n1,2,3,4\n\n\ne\n5\n\n\n"},
        {"an array of objects below the root", columns_Of, R"j({"P": {"L": [{"a": 1}, {"a": 2}]}})j",
         "a\n1\na\n2\n\n\n\n\n"},
        {"array paths below the root", columns_Of, R"j({"P": {"M": [1, [2]]}})j", "M[0],M[1][0]\n1,2\n\n\n"},
    };
    for (const printerCase &c : cases)
    {
        const tree root = parse(c.tree);
        EXPECT_EQ(c.printer(root.get()), c.expected) << c.name;
    }
}

// A number becomes the value of its line. Any other text becomes a value label with NaN as the
// value, and true and false become 1 and 0.
TEST(ReportPrinters, MetricsLines)
{
    // Texts are trimmed before they are judged, so " 42 " gives 42 and " - " gives the label "-".
    // Runs of characters a metric name can't hold shrink to one underscore and vanish at the ends:
    // "Temp (C) - max" becomes Temp_C_max, and "__" leaves only the prefix. The serial number is
    // looked up over the whole tree before a line is made, which is why even the S1 line carries
    // device S2: the last object holding one decides, and within that object the first of two.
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
        {"zone from the parent name's first word", metrics_Of, R"j({"Zone 7 Stats": {"Zone Count 2": 9}})j",
         "bellacrin_Zone_Count_2{device=\"\",zone=\"7\"} 9\n"},
    };
    for (const printerCase &c : cases)
    {
        const tree root = parse(c.tree);
        EXPECT_EQ(c.printer(root.get()), c.expected) << c.name;
    }
    // A second rendering has nothing left.
    const tree root = parse(R"j({"a": 1})j");
    // Driven by hand, since metrics_Of makes a new printer each time. Taking the text empties this
    // printer, unlike the CSV printer, which walks the tree anew on each call; a caller must keep
    // the text it was given.
    CPrintProm printer;
    printer.collect_Metrics(root.get(), "", nullptr);
    EXPECT_NE(printer.get_Metrics_Text(), "");
    EXPECT_EQ(printer.get_Metrics_Text(), "");
}

// A label value keeps what the exposition text can carry: the line feed, the
// quote and the backslash escaped, every other control character (C0, DEL,
// C1) and every byte that is no UTF-8 replaced by U+FFFD.
TEST(ReportPrinters, MetricLabelValuesHoldNoControlCharacter)
{
    // U+FFFD in its three UTF-8 bytes. One replacement stands for one character: the two bytes of
    // U+009F give a single one, and after a lone lead byte the following "b" survives.
    const std::string replaced = "\xEF\xBF\xBD";
    // Some literals are split, as in "a\x1F" "b", because a hex escape takes every hex digit that
    // follows, and "b" is one.
    const struct
    {
        const char *text;
        std::string label;
    } cases[] = {
        {"a\x1F" "b", "a" + replaced + "b"}, // the last C0 control character
        {"a b", "a b"},                      // the first printable one
        {"a~b", "a~b"},
        {"a\x7F" "b", "a" + replaced + "b"},
        {"a\xC2\x9F" "b", "a" + replaced + "b"}, // U+009F, the last C1 control character
        {"a\xC2\xA0" "b", "a\xC2\xA0" "b"},      // U+00A0
        {"a\rb", "a" + replaced + "b"},
        {"a\tb", "a" + replaced + "b"},
        {"a\x01" "b", "a" + replaced + "b"},
        {"a\x80" "b", "a" + replaced + "b"}, // a lone continuation byte
        {"a\xC3" "b", "a" + replaced + "b"}, // a lead byte without its continuation
        {"a\nb", "a\\nb"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"\r\n\t", replaced + "\\n" + replaced},
    };
    for (const auto &c : cases)
    {
        // The tree is built from nodes and not parsed, so raw control characters and broken UTF-8
        // reach the printer whatever the parser would make of them.
        const tree root(json_Node_New(JSON_TYPE_OBJECT));
        // Under this name the text ends up in both the device label and the value label, so each
        // case checks the escaping of both. The test frees only the root, not the node it hands
        // over.
        json_Node_Push_Back(root.get(), json_Node_New_String("Serial Number", c.text));
        EXPECT_EQ(metrics_Of(root.get()),
                  "bellacrin_Serial_Number{device=\"" + c.label + "\",value=\"" + c.label + "\"} NaN\n")
            << c.label;
    }
}

// Values whose name and labels would repeat carry the path of the object
// that holds them (an array element also its position), placed in label name
// order; a path that still repeats gets "#2", "#3" and so on. A series of its
// own keeps its labels.
TEST(ReportPrinters, NoSeriesTwice)
{
    // The first of several equal series carries the path as well, so no line can be written before
    // all values are gathered. The value plays no part in the comparison: two equal "a": 1 members
    // still give two lines. In [[1, 2], [3]] the index is the position in the outer array, so 1
    // and 2 collide at index 0 and get the paths N[0][0] and N[0][1], while 3 is alone at index 1
    // and keeps its labels. With P and "P#2" the second v of P takes path P#2, so the object
    // really called that moves on to P#2#2.
    const printerCase cases[] = {
        {"one item in two objects", metrics_Of, R"j({"A": {"x": 1}, "B": {"x": 2}})j",
         "bellacrin_x{device=\"\",path=\"A\"} 1\n"
         "bellacrin_x{device=\"\",path=\"B\"} 2\n"},
        {"a series of its own", metrics_Of, R"j({"A": {"x": 1}, "B": {"y": 2}})j",
         "bellacrin_x{device=\"\"} 1\n"
         "bellacrin_y{device=\"\"} 2\n"},
        {"three times in one object", metrics_Of, R"j({"a": 1, "a": 1, "a": 2})j",
         "bellacrin_a{device=\"\",path=\"\"} 1\n"
         "bellacrin_a{device=\"\",path=\"#2\"} 1\n"
         "bellacrin_a{device=\"\",path=\"#3\"} 2\n"},
        {"an object without a name has the path of the root", metrics_Of, R"j({"x": 1, "": {"x": 1}})j",
         "bellacrin_x{device=\"\",path=\"\"} 1\n"
         "bellacrin_x{device=\"\",path=\"#2\"} 1\n"},
        // Paths are compared as written: a name that reads like a position or
        // a copy number does not make a second line of the same text.
        {"a name like a position", metrics_Of, R"j({"A": [{"L": [5], "L[0]": {"L": 5}}]})j",
         "bellacrin_L{device=\"\",index=\"0\",path=\"A[0]/L[0]\"} 5\n"
         "bellacrin_L{device=\"\",index=\"0\",path=\"A[0]/L[0]#2\"} 5\n"},
        {"a name like a copy number", metrics_Of, R"j({"P": {"v": 1, "v": 1}, "P#2": {"v": 1}})j",
         "bellacrin_v{device=\"\",path=\"P\"} 1\n"
         "bellacrin_v{device=\"\",path=\"P#2\"} 1\n"
         "bellacrin_v{device=\"\",path=\"P#2#2\"} 1\n"},
        {"two names, one metric name", metrics_Of, R"j({"P": {"a b": 1, "a-b": 2}, "Q": {"c": 0}})j",
         "bellacrin_a_b{device=\"\",path=\"P\"} 1\n"
         "bellacrin_a_b{device=\"\",path=\"P#2\"} 2\n"
         "bellacrin_c{device=\"\"} 0\n"},
        {"an array in an array", metrics_Of, R"j({"N": [[1, 2], [3]]})j",
         "bellacrin_{device=\"\",index=\"0\",path=\"N[0][0]\"} 1\n"
         "bellacrin_{device=\"\",index=\"0\",path=\"N[0][1]\"} 2\n"
         "bellacrin_{device=\"\",index=\"1\"} 3\n"},
        {"between index and value", metrics_Of, R"j({"A": {"L": ["s"]}, "B": {"L": ["s"]}})j",
         "bellacrin_L{device=\"\",index=\"0\",path=\"A/L[0]\",value=\"s\"} NaN\n"
         "bellacrin_L{device=\"\",index=\"0\",path=\"B/L[0]\",value=\"s\"} NaN\n"},
        {"after head, before zone", metrics_Of,
         R"j({"A": {"Head 1 Reads": 5, "Reads of Zone 3": 7}, "B": {"Head 1 Reads": 6, "Reads of Zone 3": 8}})j",
         "bellacrin_Reads{device=\"\",head=\"1\",path=\"A\"} 5\n"
         "bellacrin_Reads{device=\"\",path=\"A\",zone=\"3\"} 7\n"
         "bellacrin_Reads{device=\"\",head=\"1\",path=\"B\"} 6\n"
         "bellacrin_Reads{device=\"\",path=\"B\",zone=\"3\"} 8\n"},
        {"paths escaped", metrics_Of, R"j({"Q\"\n\\": {"a": 1}, "R": {"S": {"a": 1}}})j",
         "bellacrin_a{device=\"\",path=\"Q\\\"\\n\\\\\"} 1\n"
         "bellacrin_a{device=\"\",path=\"R/S\"} 1\n"},
    };
    for (const printerCase &c : cases)
    {
        const tree root = parse(c.tree);
        EXPECT_EQ(c.printer(root.get()), c.expected) << c.name;
    }
}

// A page of thousands of series, each its own, and of thousands of values
// whose name repeats: every line is written once, the repeated ones told
// apart by the object that holds them.
TEST(ReportPrinters, ThousandsOfSeries)
{
    constexpr int COUNT = 2049;
    std::string distinct = "{";
    std::string repeated = "{";
    std::string distinctLines;
    std::string repeatedLines;
    // For i = 7 the trees get "m7": 7 and "O7": {"x": 7}, and the expected lines are bellacrin_m7
    // without a path and bellacrin_x with path O7. The lines are gathered in the order of the
    // members, so the output order is checked too.
    for (int i = 0; i < COUNT; ++i)
    {
        const std::string n = std::to_string(i);
        const char *comma = i == 0 ? "" : ", ";
        // The parentheses make a std::string first, to which the comma is then prepended; without
        // them two character pointers would be added, which does not compile.
        distinct += comma + ("\"m" + n + "\": " + n);
        repeated += comma + ("\"O" + n + "\": {\"x\": " + n + "}");
        distinctLines += "bellacrin_m" + n + "{device=\"\"} " + n + "\n";
        repeatedLines += "bellacrin_x{device=\"\",path=\"O" + n + "\"} " + n + "\n";
    }
    const tree distinctRoot = parse(distinct + "}");
    EXPECT_EQ(metrics_Of(distinctRoot.get()), distinctLines);
    const tree repeatedRoot = parse(repeated + "}");
    EXPECT_EQ(metrics_Of(repeatedRoot.get()), repeatedLines);
}

// Calls the label helpers directly with plain names, before those are turned into metric names.
// The label maps are compared whole, so an extra label fails as much as a missing one.
TEST(ReportPrinters, MetricLabelExtraction)
{
    // The number must follow "Head" or "Head number" directly, so "Head A 1" stays untouched. Only
    // the first match is taken: "Head 1 Head 2 X" keeps "Head 2 X" as its name. A joining word
    // before the match goes with it, and a location word after it becomes a label in lower case.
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
    // The zone words are cut from the middle and the rest is joined again: "Test Zone 7 Result"
    // becomes "Test Result". In "Zone Count 4" the number does not follow "Zone", so nothing
    // changes, yet a trailing "of" is dropped even when no zone is found.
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
    // The words "Head 4" leave the name even though their number is not used.
    EXPECT_EQ(kept.name, "X");
    // Names joined to the number are no head names.
    const tree root = parse(R"j({"Head3 Errors": 1})j");
    EXPECT_EQ(metrics_Of(root.get()), "bellacrin_Head3_Errors{device=\"\"} 1\n");
}

// A sign is optional, and digits may be missing before the dot but not after it, so ".5" is a
// number and "5." is not. No blank is accepted, so a text has to be trimmed first, as the metrics
// form does; a text of blanks alone trims to the empty text, which is no number.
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
    // Bools are written as the texts "true" and "false", not as Python's own constants, while a
    // null in a list becomes None. Numbers keep the spelling of the input, as +5 and .5 show. The
    // two UTF-8 bytes of U+00E9 come out as the single escape \xe9, and an apostrophe needs no
    // escape because texts stand in double quotes.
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
    // The text holds a comma and a quote, so each form shows its own rule: JSON, Python and
    // metrics put a backslash before the quote, CSV doubles it and quotes the field, and the text
    // form changes nothing. The empty name still takes its place, as the leading comma in the rows
    // and the empty first line in the columns.
    jsonTreeNode *value = json_Node_New_String("", "a,\"b");
    const CPrintJSON json(value);
    EXPECT_EQ(json.get_JSON_Text(), "\"a,\\\"b\"");
    EXPECT_EQ(text_Of(value), " : a,\"b\n");
    EXPECT_EQ(rows_Of(value), ",\"a,\"\"b\"\n");
    EXPECT_EQ(columns_Of(value), "\n\"a,\"\"b\"\n\n\n");
    EXPECT_EQ(metrics_Of(value), "bellacrin_{device=\"\",value=\"a,\\\"b\"} NaN\n");
    EXPECT_EQ(python_Of(value), "\"a,\\\"b\"");
    // The node is a raw pointer with no tree object around it, so the test deletes it itself,
    // after the last form has read it.
    json_Node_Delete(value);

    jsonTreeNode *number = json_Node_New_Integer("n", -12);
    // The JSON text has no place for the name of a root value, while the text and metrics forms
    // print it.
    EXPECT_EQ(CPrintJSON(number).get_JSON_Text(), "-12");
    EXPECT_EQ(text_Of(number), "n : -12\n");
    EXPECT_EQ(metrics_Of(number), "bellacrin_n{device=\"\"} -12\n");
    json_Node_Delete(number);
}

// The JSON text is composed when it is first asked for, not when the
// printer is made: a member added in between is in it, and so is nothing
// added after.
TEST(ReportPrinters, JsonTextComposedWhenAskedFor)
{
    const tree root = parse(R"j({"a": 1})j");
    // The printer reads the tree only at the first request, so the tree has to live at least until
    // then.
    const CPrintJSON printer(root.get());
    json_Node_Push_Back(root.get(), json_Node_New_Integer("b", 2));
    EXPECT_EQ(printer.get_JSON_Text(), "{\n\t\"a\" : 1,\n\t\"b\" : 2\n}");
    json_Node_Push_Back(root.get(), json_Node_New_Integer("c", 3));
    // The text composed by the first request is kept and returned again, so the member c, added
    // after it, does not appear.
    EXPECT_EQ(printer.get_JSON_Text(), "{\n\t\"a\" : 1,\n\t\"b\" : 2\n}");
    // At verbosity 4 it is printed, so composed, at once.
    const int saved = g_verbosity;
    g_verbosity = 4;
    testing::internal::CaptureStdout();
    // The tree now holds a, b and c. The constructor itself prints the text after a line end,
    // which fixes the content before d is added.
    const CPrintJSON shown(root.get());
    const std::string output = testing::internal::GetCapturedStdout();
    g_verbosity = saved;
    const std::string whole = "{\n\t\"a\" : 1,\n\t\"b\" : 2,\n\t\"c\" : 3\n}";
    EXPECT_EQ(output, "\n" + whole);
    json_Node_Push_Back(root.get(), json_Node_New_Integer("d", 4));
    EXPECT_EQ(shown.get_JSON_Text(), whole);
}

// Words meant for the developer's eyes never reach standard output.
TEST(ReportPrinters, NoDebugWordsOnStandardOutput)
{
    // The tree has objects nested three deep, objects in an array, an array in an array and an
    // object in a mixed array, to lead the printers down their different ways into a nested node.
    const tree root = parse(R"j({"A": {"B": {"C": {"d": 1}}, "L": [{"x": {"y": 2}}]}, "M": [[1], {"z": {}}]})j");
    testing::internal::CaptureStdout();
    for (const int mode : {1, 2, 3, 4, 5})
    {
        CMessageUtil report(root.get(), "", mode);
        // With an empty output path each of the five modes ends in status 12, and the unwanted
        // words have to stay away in that case as well.
        EXPECT_EQ(report.get_Status(), 12);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    // Other output is allowed, so the captured text is searched for these words and not compared
    // with an empty one.
    for (const char *word : {"drop down", "dark hole", "black hole"})
    {
        EXPECT_EQ(output.find(word), std::string::npos) << word;
    }
}
} // namespace
