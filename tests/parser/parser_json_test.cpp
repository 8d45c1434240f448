// JSON outputs of the attribute records, the summary record and log page
// 30h, compared whole with their expected texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "parser_globals.h"
#include "parser_json_items.h"
#include "scsi_log_page_30.h"
#include "sm2_builder.h"
#include "smart_attribute_data.h"
#include "smart_frame.h"
#include "tessaly_json.h"

using namespace tessaly_parser;

namespace
{
struct nodeDeleter
{
    // unique_ptr calls this when an owner goes out of scope, also when a failed ASSERT leaves the
    // test early, so each tree goes back through the library's own delete function.
    void operator()(jsonTreeNode* node) const { json_Node_Delete(node); }
};
using ownedNode = std::unique_ptr<jsonTreeNode, nodeDeleter>;

ownedNode new_Root() { return ownedNode(json_Node_New(JSON_TYPE_OBJECT)); }

// Copies the library's text into a std::string before giving it back with json_Text_Free. A null
// result becomes an empty string, because building a std::string from a null pointer is undefined;
// the comparison then fails in the ordinary way.
std::string written(jsonTreeNode* node)
{
    char* text = json_Node_Write(node);
    std::string result = text ? text : "";
    json_Text_Free(text);
    return result;
}

// Restores the parser's process-wide settings after a test changes them.
struct settingsScope
{
    // These initialisers run before the constructor body, so both old values are saved before the
    // globals are overwritten.
    int verbosity = g_verbosity;
    int metric = g_metricOutput;
    settingsScope(int newVerbosity, int newMetric)
    {
        g_verbosity = newVerbosity;
        g_metricOutput = newMetric;
    }
    // Runs on each way out of a test, a failed ASSERT included, so later tests in the process see
    // the old settings.
    ~settingsScope()
    {
        g_verbosity = verbosity;
        g_metricOutput = metric;
    }
};
} // namespace

TEST(ParserJson, AttributeSet)
{
    sm2_builder::byteWriter data(512);
    // Entries are 12 bytes apart from byte 2 on: 2, 14, 26, 38, 50. Their ids are out of numeric
    // order, which lets the expected text show that the output follows the order of the data.
    sm2_builder::write_Attribute_Entry(data, 2, {1, 0x000F, 117, 99, 0x059B4E8A});
    sm2_builder::write_Attribute_Entry(data, 14, {193, 0x0032, 80, 80, 28512});
    sm2_builder::write_Attribute_Entry(data, 26, {190, 0x0022, 55, 45, 0x2D});
    // Id 169 has no counterpart in the expected text: the output must leave this record out
    // without disturbing the one after it.
    sm2_builder::write_Attribute_Entry(data, 38, {169, 0x0000, 100, 100, 5});
    sm2_builder::write_Attribute_Entry(data, 50, {12, 0x0032, 100, 100, 10});
    std::vector<uint8_t> thresholds(512, 0);
    thresholds[2] = 190; // listed first: thresholds pair by id
    thresholds[3] = 45;
    CAttributeData attributes;
    // The two views start at different places. The attribute view skips the first two bytes, so
    // entry 0 is at its offset 0, while the threshold view covers the whole sector, with its first
    // entry at byte 2.
    attributes.parse_Thresholds_And_Attributes(frameBytes(data.data().data() + 2, 510),
                                               frameBytes(thresholds.data(), thresholds.size()));
    ownedNode root = new_Root();
    EXPECT_EQ(attributes.print_All_Attributes_JSON(root.get()), 0);
    // Ids are padded to three characters and raw values to 14 hexadecimal digits: 28512 becomes
    // 0x00000000006F60, and id 193 also gets it as a decimal Count. Id 190 has a worst value of 45
    // (0x2D) and the same threshold, and is marked as exceeded.
    EXPECT_EQ(written(root.get()),
              R"({"SMART ATTRIBUTES":{)"
              R"("  1":{"SMART Attribute Name":"Raw Error Rate           ","Norm":"0x75","Worst":"0x63",)"
              R"("RAW":"0x000000059B4E8A"},)"
              R"("193":{"SMART Attribute Name":"Load / Unload Count      ","Norm":"0x50","Worst":"0x50",)"
              R"("RAW":"0x00000000006F60","Count":"28512"},)"
              R"("190":{"SMART Attribute Name":"Airflow Temp             ","Norm":"0x37","Worst":"0x2D",)"
              R"("RAW":"0x0000000000002D","Temperature Exceeded":true},)"
              R"(" 12":{"SMART Attribute Name":"Drive Power Cycle Count  ","Norm":"0x64","Worst":"0x64",)"
              R"("RAW":"0x0000000000000A"}}})");

    ownedNode none = new_Root();
    CAttributeData empty;
    // With nothing parsed the group is still written, but empty, so a reader of the JSON finds the
    // key in both cases.
    empty.print_All_Attributes_JSON(none.get());
    EXPECT_EQ(written(none.get()), R"({"SMART ATTRIBUTES":{}})");
}

TEST(ParserJson, SummaryAfterInitialisation)
{
    CSMARTFrame frame;
    ownedNode before = new_Root();
    // Before init_Summary_Data the call returns 1 and must leave the caller's tree untouched,
    // without even an empty group.
    EXPECT_EQ(frame.print_SM2_Summary(before.get()), 1);
    EXPECT_EQ(written(before.get()), "{}");
    // The summary can be printed from here on; without this step the call below would return 1
    // again.
    ASSERT_EQ(frame.init_Summary_Data(), 0);
    ownedNode root = new_Root();
    EXPECT_EQ(frame.print_SM2_Summary(root.get()), 0);
    // Numbers are written as quoted texts with decimals fixed by field: three for hours and volts,
    // five for the RV means, one for temperatures and humidity. Key order and spelling are part of
    // the comparison, so a change to either one breaks it.
    EXPECT_EQ(written(root.get()),
              R"({"SM2 Summary RVW Data":{"Serial Number":"","Firmware Rev":"","Interface Type":"UNKNOWN",)"
              R"("Number of Power Cycles":"0","Sector Size":"0","Power on Hours":"0.000","RV Control":"0",)"
              R"("Last RV Absolute Mean Value":"0.00000","RV Absolute Mean Value Minumum":"0.00000",)"
              R"("RV Absolute Mean Value Maximum":"0.00000","MAX RV abs Mean":"0.00000",)"
              R"("MAX RV abs Mean Minumum":"0.00000","MAX RV abs Mean Maximum":"0.00000",)"
              R"("Last Motor Power":"0","Motor Power Minimum":"0","Motor Power Maximum":"0",)"
              R"("Idle Time in Seconds":"0","Idle State":"NO Active State","Last Temperature":"0.0",)"
              R"("Max Temperature":"0.0","Min Temperature":"0.0","Last 12 Volt":"0.000","Max 12 Volt":"0.000",)"
              R"("Min 12 Volt":"0.000","Last 5 Volt":"0.000","Max 5 Volt":"0.000","Min 5 Volt":"0.000",)"
              R"("Last Relative Humidity":"0.0","Relative Humidity Minimum":"0.0",)"
              R"("Relative Humidity Maximum":"0.0","Last Relative Humidity Max":"0.0",)"
              R"("Last Relative Humidity Min":"0.0","Total Number of Com Resets":"0",)"
              R"("Total Number of LBA's Read":"0","Total Number of LBA's Written":"0",)"
              R"("Total Number of Read Sectors Commands":"0","Total Number of Write Sectors Commands":"0",)"
              R"("Un Corrected Reads":"0","Un Recovered Writes":"0","Total GList":"0"}})");
}

namespace
{
// Joins ready-made parameters behind a four-byte page header, then fills in the length once the
// total is known.
std::vector<uint8_t> page_With(std::initializer_list<std::vector<uint8_t>> parameters)
{
    std::vector<uint8_t> page = {0x30, 0x00, 0x00, 0x00};
    for (const auto& p : parameters)
    {
        page.insert(page.end(), p.begin(), p.end());
    }
    // The length is stored high byte first and leaves out the four header bytes. P0004 and P0005
    // make a page of 28 bytes, so the field holds 24, as bytes 0x00 and 0x18.
    page[2] = static_cast<uint8_t>((page.size() - 4) >> 8);
    page[3] = static_cast<uint8_t>(page.size() - 4);
    return page;
}

// Each parameter is a two-byte code, a control byte and a length that counts the bytes after the
// first four. Normalized value, worst value and threshold come next, then a filler byte and the
// data, high byte first: here 0x0007, a count of 7.
const std::vector<uint8_t> P0004 = {0x00, 0x04, 0x03, 0x08, 100, 100, 5, 0, 0x00, 0x07, 0, 0};
// The count takes four bytes here, 0x00000100, which gives the 256 expected in the metric output.
const std::vector<uint8_t> P0005 = {0x00, 0x05, 0x03, 0x08, 100, 100, 5, 0, 0x00, 0x00, 0x01, 0x00};
// Temperatures are in tenths of a degree: 0x0159 is 345, or 34.5, 0x01F4 is 500, or 50, and 0x0064
// is 100, or 10. The four-byte values 1 and 2 are the times of the hottest and coldest readings.
const std::vector<uint8_t> P0117 = {0x01, 0x17, 0x03, 0x14, 100, 100, 0, 0, 0x01, 0x59, 0x01, 0xF4,
                                    0x00, 0x00, 0x00, 0x01, 0x00, 0x64, 0, 0, 0x00, 0x00, 0x00, 0x02};
// Two heads take 4 + 2 * 8 = 20 (0x14) bytes. The counters are grouped by kind, not by head:
// intervals 5 and 9, then failures 1 and 2, then history counts 3 and 4.
const std::vector<uint8_t> P0043 = {0x00, 0x43, 0x03, 0x14, 100, 90, 10, 0, 0, 0, 0, 5, 0, 0, 0, 9,
                                    0, 1, 0, 2, 0, 3, 0, 4};
} // namespace

TEST(ParserJson, LogPage30Report)
{
    settingsScope settings(1, 0);
    std::vector<uint8_t> bytes = page_With({P0004, P0043, P0117});
    CScsiLogPage30 page(3, logBufferInfo{bytes.data(), bytes.size(), bytes.size()});
    page.parse_Log_Page_30();
    ownedNode root = new_Root();
    EXPECT_EQ(page.print_Log_Page_30(root.get()), 0);
    // The seek heads come out in reverse of the page: Interval Count 0 has the last head's 9, 2
    // and 4, and Interval Count 1 the first head's 5, 1 and 3.
    EXPECT_EQ(written(root.get()),
              R"({"SCSI Log Page30":{)"
              R"("Reallocated Sector Count":{"Normalized Value":"0x64","Worst Ever Normalized Value":"0x64",)"
              R"("Normalized Threshold Value":"0x05","D-List Entries Added":7},)"
              R"("Seek Failure Summary":{"Normalized Value":"0x64","Worst Ever Normalized Value":"0x5A",)"
              R"("Normalized Threshold Value":"0x0A","Seek Failure Summary":{)"
              R"("Interval Count 0":{"Seek Interval Counter":9,"Seek Failure Counter":2,"Seek Failure History Counter":4},)"
              R"("Interval Count 1":{"Seek Interval Counter":5,"Seek Failure Counter":1,"Seek Failure History Counter":3}}},)"
              R"("Temperature":{"Normalized Value":"0x64","Worst Ever Normalized Value":"0x64",)"
              R"("Normalized Threshold Value":"0x00","Current Temperature(Degree C) ":34.5,)"
              R"("Hottest Temperature(Degree C) ":50,"Time at which the Hottest Temperature was achieved":1,)"
              R"("Coldest Temperature(Degree C) ":10,"Time at which the Coldest Temperature was achieved":2}}})");

    // The same bytes at level 2 give no report at all, where level 3 gave the whole one.
    CScsiLogPage30 quiet(2, logBufferInfo{bytes.data(), bytes.size(), bytes.size()});
    quiet.parse_Log_Page_30();
    ownedNode nothing = new_Root();
    quiet.print_Log_Page_30(nothing.get());
    EXPECT_EQ(written(nothing.get()), "{}");
}

TEST(ParserJson, LogPage30MetricsCarryTheRunningOffset)
{
    settingsScope settings(1, 1);
    std::vector<uint8_t> bytes = page_With({P0004, P0005});
    // The last argument is the level; at 4 the page header is printed as well.
    CScsiLogPage30 page(bytes.data(), bytes.size(), 4);
    page.parse_Log_Page_30();
    ownedNode header = new_Root();
    page.print_Page_Header(header.get());
    EXPECT_EQ(written(header.get()), R"({"Header":{"Page Number":"0x30","Page Length":24}})");
    // In metric mode the items are unnamed array elements, so the root must be an array instead of
    // an object.
    ownedNode root(json_Node_New(JSON_TYPE_ARRAY));
    page.print_Log_Page_30(root.get());
    // The last number of metric_source is the running byte offset. Each parameter takes 4 + 8 = 12
    // bytes, so the first stands at 0 and the second at 12. Labels are quoted decimal texts, while
    // value stays a number.
    EXPECT_EQ(written(root.get()),
              R"([{"name":"smart_attributes","labels":{"stat_type":"total defect list entries added",)"
              R"("metric_source":"scsi-log-page:0x30,0:0x4:0","normalized_value":"100","worst":"100",)"
              R"("threshold":"5","units":"counts"},"value":7},)"
              R"({"name":"smart_attributes","labels":{"stat_type":"total reallocated block",)"
              R"("metric_source":"scsi-log-page:0x30,0:0x5:12","normalized_value":"100","worst":"100",)"
              R"("threshold":"5","units":"counts"},"value":256}])");

    // A second metric output goes on from where the first ended.
    ownedNode again(json_Node_New(JSON_TYPE_ARRAY));
    // The offset belongs to the page object, not to the output tree: two parameters of 12 bytes
    // left it at 24, so this round starts there and reaches 36.
    page.print_Log_Page_30(again.get());
    std::string text = written(again.get());
    EXPECT_NE(text.find("scsi-log-page:0x30,0:0x4:24"), std::string::npos) << text;
    EXPECT_NE(text.find("scsi-log-page:0x30,0:0x5:36"), std::string::npos) << text;

    // At level 3 the header call adds nothing, so the object stays empty.
    CScsiLogPage30 level3(bytes.data(), bytes.size(), 3);
    ownedNode noHeader = new_Root();
    level3.print_Page_Header(noHeader.get());
    EXPECT_EQ(written(noHeader.get()), "{}");
}

// The header's page number is the page code of byte 0, bits 5-0: the DS and
// SPF flags beside it (bits 7 and 6) are no part of it.
TEST(ParserJson, LogPage30HeaderPageNumberLeavesTheFlagsOut)
{
    for (uint8_t pageByte : {uint8_t{0x30}, uint8_t{0x70}, uint8_t{0xB0}, uint8_t{0xF0}})
    {
        // The cast makes a failure message show a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(static_cast<int>(pageByte));
        std::vector<uint8_t> bytes = page_With({P0004, P0005});
        // Only the first byte changes, so the length stays 24. Masking with 0x3F turns each of the
        // four values back into 0x30, as in 0xB0 & 0x3F.
        bytes[0] = pageByte;
        CScsiLogPage30 page(bytes.data(), bytes.size(), 4);
        ASSERT_EQ(page.parse_Log_Page_30(), 0);
        ownedNode header = new_Root();
        page.print_Page_Header(header.get());
        EXPECT_EQ(written(header.get()), R"({"Header":{"Page Number":"0x30","Page Length":24}})");
    }
}

// The number texts of the items, as printf writes them: hexadecimal with a
// minimum of digits, fixed decimals (ties to even, as the binary value
// lies), thousandths and the three-character attribute id.
TEST(ParserJson, NumberTexts)
{
    struct row
    {
        std::string text;
        std::string expected;
    };
    // The digit count is a minimum, so 0x123456 is not cut to two digits. A precision of -1 falls
    // back to printf's six decimals, and -0.0004 keeps its sign although it rounds to zero. 1e70
    // would need 71 characters, but the text stops at 63.
    const row rows[] = {
        {hex_Text(0xAB, 4), "0x00AB"},
        {hex_Text(0xAB, 4, false), "0x00ab"},
        {hex_Text(0x123456, 2), "0x123456"},
        {hex_Text(0, 0), "0x0"},
        {hex_Text(0x123456789ABC, 14), "0x00123456789ABC"},
        {hex_Text(UINT64_MAX, 16), "0xFFFFFFFFFFFFFFFF"},
        {fixed_Decimals_Text(2.5, 0), "2"},
        {fixed_Decimals_Text(3.5, 0), "4"},
        {fixed_Decimals_Text(0.125, 2), "0.12"},
        {fixed_Decimals_Text(0.375, 2), "0.38"},
        {fixed_Decimals_Text(-0.0004, 3), "-0.000"},
        {fixed_Decimals_Text(39999.0, 2), "39999.00"},
        {fixed_Decimals_Text(1.5, -1), "1.500000"},
        {fixed_Decimals_Text(1e20, 2), "100000000000000000000.00"},
        {fixed_Decimals_Text(1e70, 0).size() == 63 ? "cut" : "whole", "cut"},
        {fixed_Decimals_Text(-std::numeric_limits<double>::infinity(), 2), "-inf"},
        {thousandths_Text(5), "0.005"},
        {thousandths_Text(12000), "12.000"},
        {thousandths_Text(65535), "65.535"},
        {attribute_Id_Text(5), "  5"},
        {attribute_Id_Text(9), "  9"},
        {attribute_Id_Text(10), " 10"},
        {attribute_Id_Text(99), " 99"},
        {attribute_Id_Text(100), "100"},
        {tenths_Text(0), "0.0"},
        {tenths_Text(9), "0.9"},
        {tenths_Text(10), "1.0"},
        {tenths_Text(65535), "6553.5"},
        {interface_Type_Name(0), "UNKNOWN"},
        {interface_Type_Name(1), "SCSI"},
        {interface_Type_Name(2), "FC"},
        {interface_Type_Name(3), "UNKNOWN"},
        {interface_Type_Name(4), "SAS"},
        {interface_Type_Name(8), "SATA"},
        {interface_Type_Name(0xFF), "UNKNOWN"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each row that differs.
    for (const row& r : rows)
    {
        EXPECT_EQ(r.text, r.expected);
    }
}
