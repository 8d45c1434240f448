// FARM-to-telemetry conversion and its key tables.
#include "json_telemetry.h"
#include "message_util.h"
#include "report_test_support.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using namespace report_test;
using tessaly_parser::CJsonTelemetry;
using tessaly_parser::CMessageUtil;
using tessaly_parser::telemetry_Drive_Key_Table;
using tessaly_parser::telemetry_Head_Key_Table;
using tessaly_parser::telemetryKey;

// Splits without any quoting rules: n separators give n + 1 fields, an empty line gives one empty
// field, and a trailing separator gives a trailing empty field. The tests below count on all
// three, for example 44 values each followed by a comma split into 45 fields.
std::vector<std::string> split(const std::string &line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    for (const char c : line)
    {
        if (c == separator)
        {
            fields.push_back(field);
            field.clear();
        }
        else
        {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// Key line and value line of a drive-level text, each without its trailing
// comma split into fields.
struct driveText
{
    // keys[i] and values[i] belong together only as long as no value before them holds a comma,
    // because the split ignores quotes.
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

// Expects a key line and a value line, each closed by a line end, so splitting at '\n' gives
// exactly three parts with an empty last one.
driveText split_Drive_Text(const std::string &text)
{
    const std::vector<std::string> lines = split(text, '\n');
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not compile
    // in a function that returns one. The loop therefore checks lines.size() itself.
    EXPECT_EQ(lines.size(), 3U) << text;
    driveText result;
    for (int i = 0; i < 2 && i < static_cast<int>(lines.size()); ++i)
    {
        std::string line = lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(line.back(), ',');
        // Only the one closing comma goes. Empty columns at the end of a line stay: "a,," becomes
        // "a,", which still splits into two fields.
        line.pop_back();
        (i == 0 ? result.keys : result.values) = split(line, ',');
    }
    return result;
}

// Builds the numbered name of a retry column, so the stem has to bring its own trailing
// underscore: "ZONE_GRP_" and 1 give PG3_RD_WRTY_ZONE_GRP_1.
std::string retry_Key(const char *stem, unsigned n)
{
    return std::string("PG3_RD_WRTY_") + stem + std::to_string(n);
}

// The drive key line in table order with the flash and retry rows expanded;
// retry entries listed in `present` use the order of a present entry.
std::vector<std::string> expanded_Drive_Keys(const std::vector<unsigned> &present)
{
    std::vector<std::string> keys;
    for (const telemetryKey &row : telemetry_Drive_Key_Table())
    {
        // The two special rows are found by display name, not by key. The row's own key is dropped
        // here and eight numbered ones take its place.
        if (row.farmName == "Flash LED Event")
        {
            for (unsigned n = 0; n < 8; ++n)
            {
                keys.push_back("PG3_FLASH_CODE_" + std::to_string(n));
            }
        }
        else if (row.farmName == "Read Write Retry")
        {
            for (unsigned n = 0; n < 8; ++n)
            {
                // A present entry puts ERR_TYPE before LOG_ENTRY, an absent one the other way
                // round. With present = {1}, entry 0 starts with LOG_ENTRY_0 and entry 1 with
                // ERR_TYPE_1. The other three columns keep their places.
                const bool isPresent = std::find(present.begin(), present.end(), n) != present.end();
                keys.push_back(retry_Key(isPresent ? "ERR_TYPE_" : "LOG_ENTRY_", n));
                keys.push_back(retry_Key(isPresent ? "LOG_ENTRY_" : "ERR_TYPE_", n));
                keys.push_back(retry_Key("ZONE_GRP_", n));
                // The blank at the end is part of the column name, so a lookup has to spell it
                // too, as "PG3_RD_WRTY_HD_NUM_1 " does below.
                keys.push_back(retry_Key("HD_NUM_", n) + " ");
                keys.push_back(retry_Key("RETRY_CNT_", n));
            }
        }
        else
        {
            keys.push_back(row.key);
        }
    }
    return keys;
}

// Puts a comma after every field, the last one included, which is how the lines of the per-head
// text end. An empty list gives an empty line.
std::string join_Fields(const std::vector<std::string> &fields)
{
    std::string line;
    for (const std::string &field : fields)
    {
        line += field + ",";
    }
    return line;
}

// Pins the size, the pages and selected rows of both key tables. Other tests address columns by
// row number, so inserting or moving a row means changing the numbers there as well.
TEST(TelemetryKeyTables, RowCountsPagesAndOrder)
{
    const auto &drive = telemetry_Drive_Key_Table();
    const auto &head = telemetry_Head_Key_Table();
    // Fatal on a wrong size, because the rows further down are indexed without a bounds check, up
    // to 161 in the drive table and 44 in the head table.
    ASSERT_EQ(drive.size(), 161U);
    ASSERT_EQ(head.size(), 44U);
    std::map<uint32_t, int> drivePages;
    std::map<uint32_t, int> headPages;
    for (const auto &row : drive)
    {
        ++drivePages[row.page];
        EXPECT_EQ(row.tag, 8U);
    }
    for (const auto &row : head)
    {
        ++headPages[row.page];
        EXPECT_EQ(row.tag, 8U);
    }
    // Comparing whole maps also fails on a page that is not listed. The counts add up to the table
    // sizes: 9 + 30 + 11 + 35 + 18 + 27 + 19 + 10 + 2 = 161, and 4 + 2 + 1 + 33 + 2 + 2 = 44 for
    // the heads.
    EXPECT_EQ(drivePages, (std::map<uint32_t, int>{{0, 9}, {1, 30}, {2, 11}, {3, 35}, {4, 18}, {5, 27}, {6, 19},
                                                   {8, 10}, {255, 2}}));
    EXPECT_EQ(headPages, (std::map<uint32_t, int>{{0, 4}, {1, 2}, {5, 1}, {7, 33}, {8, 2}, {255, 2}}));

    // Rows by their number in the tables (key, display name, page), the
    // display names spelt as the drive firmware spells them.
    const struct
    {
        // Points at the table the row is taken from, so one list serves both tables.
        const std::vector<telemetryKey> *table;
        // Counts from 1, so row 161 is element 160 of the drive table.
        std::size_t number;
        const char *key;
        const char *farmName;
        uint32_t page;
    } rows[] = {
        {&drive, 1, "UDS_REFERENCE_TIMESTAMP", "UDS_REFERENCE_TIMESTAMP", 0},
        {&drive, 4, "PARSE_DATE", "Run as Date", 255},
        {&drive, 35, "PG2_RATED_WORKLOAD_PCT", "Rated Workload Percentaged", 2},
        {&drive, 45, "PG3_REALLOC_SCTR_CNT", "Number of Reallocated Sectors", 3},
        {&drive, 63, "PG4_AVG_LT_TEMP", "Average Long Term Temperatures", 4},
        {&drive, 83, "PG5_GLIST_CNT_BEFORE_IDD", "Number of Resident Reallocated Sectors Before IDD Scan", 5},
        {&drive, 100, "PG5_DISC_SLIP_DISC_WORST", "PG5_DISC_SLIP_DISC_WORST", 8},
        {&drive, 115, "PG3_FLASH_CODE_0", "Flash LED Event", 3},
        {&drive, 117, "PG5_RV_ABSMEAN_LAST", "RV Absulute Mean", 5},
        {&drive, 127, "PG3_RD_WRTY_ERR_TYPE", "Read Write Retry", 3},
        {&drive, 142, "PG3_GLIST_14_SRVO_WDG", "Reallocated sectors by cause # 14", 3},
        {&drive, 144, "PG3_REALLOC_SCTRS2", "Number of Reallocated Sectors", 6},
        {&drive, 145, "PG3_REALLOC_CAND_SCTRS2", "Number of Reallocated Sectors Candidate", 6},
        {&drive, 152, "PG5_GLIST_CNT_BEF_IDD2", "Number of Resident Reallocated Sectors Before IDD Scan", 6},
        {&drive, 161, "PG5_IDLE_TIME_HRS_LAST2", "Idle Time (hours)", 6},
        {&head, 1, "UDS_REFERENCE_TIMESTAMP ", "UDS_REFERENCE_TIMESTAMP", 0},
        {&head, 7, "HD_PHYS_PSN", "HD_PHYS_PSN", 0},
        {&head, 8, "PG5_DISC_SLIP_UIN", "Disc Slip in micro-inches", 7},
        {&head, 30, "PG5_ITRTN_CUR_OD", "Current H2SAT iterations to converge Test Zone 0", 7},
        {&head, 37, "PG5_GLIST_CNT", "Number of Resident Reallocated Sectors Before IDD Scan", 5},
        {&head, 40, "PG5_DOS_NTS_CNT", "DOS needs to scans count", 7},
        {&head, 44, "PG5_MR_RES2", "Second MR Head Resistance", 7},
    };
    for (const auto &expected : rows)
    {
        const telemetryKey &row = (*expected.table)[expected.number - 1];
        EXPECT_EQ(row.key, expected.key) << expected.number;
        EXPECT_EQ(row.farmName, expected.farmName) << expected.number;
        EXPECT_EQ(row.page, expected.page) << expected.number;
    }

    // A converter holds the same rows in the same order.
    const CJsonTelemetry converter(nullptr);
    // Equal sizes are required before the loop below, which uses one index for both tables.
    ASSERT_EQ(converter.drive_Table().size(), drive.size());
    ASSERT_EQ(converter.head_Table().size(), head.size());
    for (std::size_t i = 0; i < drive.size(); ++i)
    {
        EXPECT_EQ(converter.drive_Table()[i].key, drive[i].key);
    }
}

// Checks the complete output for one tree: every drive key and value in order, then the per-head
// text character for character.
TEST(Telemetry, FarmTreeDriveAndHeadTexts)
{
    const tree root = parse(FARM_TREE);
    CJsonTelemetry converter(root.get());
    const driveText drive = split_Drive_Text(converter.create_Telemetry_Text());
    // FARM_TREE holds "Read Write Retry 1" and no other retry entry, so only entry 1 takes the
    // order of a present one.
    const std::vector<std::string> keys = expanded_Drive_Keys({1});
    // 161 rows less the flash and retry rows, plus 8 flash columns and 8 * 5 retry columns: 159 +
    // 8 + 40 = 207.
    ASSERT_EQ(keys.size(), 207U);
    EXPECT_EQ(drive.keys, keys);

    // Absent sections give 0; present ones their items or the stand-ins.
    std::map<std::string, std::string> values;
    // Every column starts at "0", so the list that follows names just the columns that differ or
    // are worth showing.
    for (const std::string &key : keys)
    {
        values[key] = "0";
    }
    const std::map<std::string, std::string> present{
        {"DRIVE_SERIAL_NUM", "ZA1B2C3D"}, {"PG1_INTERFACE", "SATA"},
        {"PG1_FORMAT_CAPACITY", "7814037168"}, {"PG1_HEADS_NUM", "2"},
        {"PG1_FIRMWARE_REV", "\"SN03"}, // the quoted field "SN03,X" splits here
        {"PG1_ATA_SECURITY_STATE", "33"}, {"PG1_DEPOP_FLAG", "0"},
        {"PG1_MODEL_NUMBER", "ZQ12345678"}, {"PG1_DRV_RECORDING_TYPE", "CMR"},
        {"PG3_REALLOC_SCTR_CNT", "3"}, {"PG3_FLASH_CODE_0", "1234"},
        {"PG3_RD_WRTY_ERR_TYPE_1", "2"}, {"PG3_RD_WRTY_LOG_ENTRY_1", "2"},
        {"PG3_RD_WRTY_ZONE_GRP_1", "7"}, {"PG3_RD_WRTY_HD_NUM_1 ", "1"},
        {"PG3_RD_WRTY_RETRY_CNT_1", "4"}, {"RUN_ID", "R7"},
        {"PG5_DISC_SLIP_DISC_WORST", ""}, {"PG5_DISC_SLIP_UIN_WORST", ""},
        {"FILENAME_FORMAT_REV", ""}, {"TEST_STATUS", ""}, {"SITE_CODE", ""},
        {"SOURCE_TOOL", ""}, {"CUSTOMER_ID", ""}, {"SERVER_ID", ""}, {"TEST_UID", ""},
    };
    for (const auto &[key, value] : present)
    {
        // A misspelt key would otherwise be added to the map by the assignment below and never be
        // compared, since the expected line is built from keys alone.
        ASSERT_EQ(values.count(key), 1U) << key;
        values[key] = value;
    }
    // The map is sorted by name, so the values are put back into column order by walking the keys.
    std::vector<std::string> expectedValues;
    for (const std::string &key : keys)
    {
        expectedValues.push_back(values[key]);
        // The comma inside the quoted "SN03,X" makes one value split into two fields. The value
        // list is thus one longer than the key list, 208 against 207, and every later value sits
        // one place further on.
        if (key == "PG1_FIRMWARE_REV")
        {
            expectedValues.push_back("X\"");
        }
    }
    EXPECT_EQ(drive.values, expectedValues);
    EXPECT_EQ(converter.head_Count(), 2);

    // Per head: the 44 head keys, then one line per head with a field for
    // every key (empty where the section is absent).
    std::string expectedHeads = join_Fields([] {
        // The lambda is called on the spot. It collects the head keys in table order, without the
        // expansion that the drive keys need.
        std::vector<std::string> headKeys;
        for (const telemetryKey &row : telemetry_Head_Key_Table())
        {
            headKeys.push_back(row.key);
        }
        return headKeys;
    }()) + "\n";
    for (const int head : {0, 1})
    {
        // Starts with all 44 fields empty. The numbers below are table rows counted from 1, hence
        // the "- 1" in the indexes.
        std::vector<std::string> fields(44, "");
        fields[1] = "ZA1B2C3D";
        // Rows 8 to 33 and 38 to 44 are 26 + 7 = 33 rows, as many as the head table has on page 7.
        // They show "0p3333" when the head information is present but lacks the item.
        for (std::size_t row = 8; row <= 33; ++row)
        {
            fields[row - 1] = "0p3333";
        }
        for (std::size_t row = 38; row <= 44; ++row)
        {
            fields[row - 1] = "0p3333";
        }
        fields[10 - 1] = head == 1 ? "9" : "0p3333";
        fields[18 - 1] = head == 0 ? "510" : "498";
        // The run id belongs to the whole drive and is repeated on each head line.
        fields[36 - 1] = "R7";
        expectedHeads += join_Fields(fields) + "\n";
    }
    // One more line end closes the text. Splitting it at '\n' therefore leaves two empty parts
    // after the last head line, which the line counts further down include.
    expectedHeads += "\n";
    EXPECT_EQ(converter.get_Head_Data_Text(), expectedHeads);
}

// The whole drive key line holds one key per row when the error section has
// members named exactly "Flash LED Event" and "Read Write Retry".
TEST(Telemetry, ExactFlashAndRetryMembersKeepOneColumnEach)
{
    // These member names carry no entry number, unlike "Flash LED Event 0" in FARM_TREE, and that
    // is what keeps both rows from being expanded.
    const tree root = parse(R"j({"Drive Information From Farm Log copy 0": {"Number of heads": 1},
        "Error Information Log From Farm Log copy 0": {"Flash LED Event": 4, "Read Write Retry": "x"}})j");
    CJsonTelemetry converter(root.get());
    const driveText drive = split_Drive_Text(converter.create_Telemetry_Text());
    std::vector<std::string> keys;
    for (const telemetryKey &row : telemetry_Drive_Key_Table())
    {
        keys.push_back(row.key);
    }
    EXPECT_EQ(drive.keys, keys);
    // With no row expanded, column and row numbers agree: row 115 is the flash row and row 127 the
    // retry row, at indexes 114 and 126.
    EXPECT_EQ(drive.values[114], "4");
    EXPECT_EQ(drive.values[126], "x");
}

// One row of the value table: a label for the failure message, the tree to convert, the column to
// look up and the exact text expected there.
struct driveValueCase
{
    const char *name;
    const char *tree;
    const char *key;
    const char *value;
};

// One drive value of a tree.
std::string drive_Value(const char *treeText, const std::string &key)
{
    // Each call parses its own tree and uses a new converter, so no case can see anything of the
    // one before.
    const tree root = parse(treeText);
    CJsonTelemetry converter(root.get());
    const driveText drive = split_Drive_Text(converter.create_Telemetry_Text());
    // Stops at the shorter list and returns the first match. It pairs by position, so a tree used
    // here must not put a comma into a value ahead of the column asked for.
    for (std::size_t i = 0; i < drive.keys.size() && i < drive.values.size(); ++i)
    {
        if (drive.keys[i] == key)
        {
            return drive.values[i];
        }
    }
    // A text that no case expects. An empty string would not do, because it is a valid value for
    // several columns.
    return "(no column)";
}

// An absent section and a present section without the item can differ: RUN_ID gives "0" without
// the telemetry section but an empty field when the section is there and empty. The SAS cases
// separate three results for the servo status: the item of actuator 0x0, "0" when that section
// lacks the item, and an empty field when the section itself is absent. The interface text has to
// match "SAS" exactly, case and blanks included.
TEST(Telemetry, DriveValueRules)
{
    // Some numbers are picked to expose a wrong conversion. 4294967297 is 2^32 + 1 and would come
    // out as 1 if cut to 32 bits. -7.9 gives -7, cut towards zero and not rounded down to -8. In
    // the copy case, copy 4 comes first in the tree and the value is still 22 from copy 2, so the
    // order of the members does not decide.
    const driveValueCase cases[] = {
        {"hex text", R"j({"Drive Information From Farm Log copy 0": {"ATA Security State (ID Word 128)": "0xFFFFFFFF"}})j",
         "PG1_ATA_SECURITY_STATE", "-1"},
        {"hex without digits", R"j({"Drive Information From Farm Log copy 0": {"ATA Features Enabled (ID Word 79)": "zz"}})j",
         "PG1_ATA_FEATS_ENABLED", "0"},
        {"depop bool true", R"j({"Drive Information From Farm Log copy 0": {"Has Drive been Depopped": true}})j",
         "PG1_DEPOP_FLAG", "1"},
        {"depop text false", R"j({"Drive Information From Farm Log copy 0": {"Has Drive been Depopped": "false"}})j",
         "PG1_DEPOP_FLAG", "0"},
        {"depop absent", R"j({"Drive Information From Farm Log copy 0": {}})j", "PG1_DEPOP_FLAG", "0"},
        {"model absent", R"j({"Drive Information From Farm Log copy 0": {}})j", "PG1_MODEL_NUMBER", "ZQ12345678"},
        {"recording type absent", R"j({"Drive Information From Farm Log copy 0": {}})j", "PG1_DRV_RECORDING_TYPE", "CMR"},
        {"run id in a present section", R"j({"Drive Information From Farm Log copy 0": {}, "Telemetry": {}})j", "RUN_ID", ""},
        {"run id without the section", R"j({"Drive Information From Farm Log copy 0": {}})j", "RUN_ID", "0"},
        {"catalog key absent", R"j({"Drive Information From Farm Log copy 0": {}, "FARM Log Header": {}})j",
         "WWFLAT_CATALOG_KEY", "-1"},
        {"page 3 item absent", R"j({"Drive Information From Farm Log copy 0": {}, "Error Information Log From Farm Log copy 0": {}})j",
         "PG3_SMART_TRIP_FRU", "0"},
        {"count above 2^31 whole", R"j({"Drive Information From Farm Log copy 0": {"Power on Hour": 4294967297}})j",
         "PG1_POH", "4294967297"},
        {"fraction cut", R"j({"Drive Information From Farm Log copy 0": {"Power on Hour": -7.9}})j", "PG1_POH", "-7"},
        {"text with a quote", R"j({"Drive Information From Farm Log copy 0": {"Firmware Rev": "a\"b"}})j",
         "PG1_FIRMWARE_REV", "\"a\"\"b\""},
        {"formula made inert", R"j({"Drive Information From Farm Log copy 0": {"Firmware Rev": "=1+1"}})j",
         "PG1_FIRMWARE_REV", "'=1+1"},
        {"copy 2 before copy 4", R"j({"Drive Information From Farm Log copy 4": {"Power on Hour": 4},
            "Drive Information From Farm Log copy 2": {"Power on Hour": 2},
            "Work Load From Farm Log copy 2": {"Logical Sectors Read": 22},
            "Work Load From Farm Log copy 4": {"Logical Sectors Read": 44}})j", "PG2_LGC_SCTRS_RD", "22"},
        {"factory copy", R"j({"Drive Information From Farm Log copy FACTORY": {"Power on Hour": 9}})j", "PG1_POH", "9"},
        {"SAS fallback to the first actuator",
         R"j({"Drive Information From Farm Log copy 0": {"Device Interface": "SAS"}, "Reliability Information From Farm Log copy 0": {},
            "LUN Actuator Information 0x0 From Farm Log copy 0": {"Servo Status": 5}})j", "PG5_SRVO_STATUS", "5"},
        {"SAS fallback item absent",
         R"j({"Drive Information From Farm Log copy 0": {"Device Interface": "SAS"}, "Reliability Information From Farm Log copy 0": {},
            "LUN Actuator Information 0x0 From Farm Log copy 0": {}})j", "PG5_SRVO_STATUS", "0"},
        {"SAS without the first actuator: an empty field",
         R"j({"Drive Information From Farm Log copy 0": {"Device Interface": "SAS"}, "Reliability Information From Farm Log copy 0": {}})j",
         "PG5_SRVO_STATUS", ""},
        {"SAS with a trailing blank is no SAS",
         R"j({"Drive Information From Farm Log copy 0": {"Device Interface": "SAS "}, "Reliability Information From Farm Log copy 0": {},
            "LUN Actuator Information 0x0 From Farm Log copy 0": {"Servo Status": 5}})j", "PG5_SRVO_STATUS", "0"},
        {"sas in lower case is no SAS",
         R"j({"Drive Information From Farm Log copy 0": {"Device Interface": "sas"}, "Reliability Information From Farm Log copy 0": {},
            "LUN Actuator Information 0x0 From Farm Log copy 0": {"Servo Status": 5}})j", "PG5_SRVO_STATUS", "0"},
        {"second actuator", R"j({"Drive Information From Farm Log copy 0": {},
            "LUN Actuator Information 0x1 From Farm Log copy 0": {"Number of Reallocated Sectors": 6},
            "Error Information Log From Farm Log copy 0": {"Number of Reallocated Sectors": 3}})j", "PG3_REALLOC_SCTRS2", "6"},
        {"flash entry without children", R"j({"Drive Information From Farm Log copy 0": {},
            "Error Information Log From Farm Log copy 0": {"Flash LED Event 3": []}})j", "PG3_FLASH_CODE_3", ""},
        {"retry entry with two children", R"j({"Drive Information From Farm Log copy 0": {},
            "Error Information Log From Farm Log copy 0": {"Read Write Retry 5": [1, 2]}})j", "PG3_RD_WRTY_RETRY_CNT_5", ""},
    };
    for (const driveValueCase &c : cases)
    {
        EXPECT_EQ(drive_Value(c.tree, c.key), c.value) << c.name;
    }
}

// The FARM texts of the five hexadecimal rows carry their words in lower
// case as often as in upper case: each word, letters included, read as a
// 32-bit number and written as a signed decimal. One tree, every row with
// its own word, so a value read under another row's key shows.
TEST(Telemetry, HexadecimalWordsInLowerCase)
{
    const tree root = parse(R"j({
        "Drive Information From Farm Log copy 0": {
            "ATA Security State (ID Word 128)": "0x00ff",
            "ATA Features Supported (ID Word 78)": "0xbeef",
            "ATA Features Enabled (ID Word 79)": "0xdeadbeef"},
        "Reliability Information From Farm Log copy 0": {
            "Error Rate (SMART Attribute 1 Raw)": "  0x0a0b",
            "Seek Error Rate (SMART Attr 7 Raw)": "fAcE"}})j");
    CJsonTelemetry converter(root.get());
    const driveText drive = split_Drive_Text(converter.create_Telemetry_Text());
    // 0xdeadbeef is 3735928559 without a sign. It is above 2^31 - 1, so as a signed 32-bit number
    // it becomes 3735928559 - 4294967296 = -559038737. The other four words are small enough to
    // stay positive.
    const std::map<std::string, std::string> expected{
        {"PG1_ATA_SECURITY_STATE", "255"},      // 00FFh
        {"PG1_ATA_FEATS_SUPPORTED", "48879"},   // BEEFh
        {"PG1_ATA_FEATS_ENABLED", "-559038737"},  // DEADBEEFh as a signed 32-bit number
        {"PG5_ERR_RATE_RAW", "2571"},           // 0A0Bh after leading blanks
        {"PG5_SK_ERR_RATE_RAW", "64206"},       // FACEh without the prefix, mixed case
    };
    // Collects only the columns under test. A column that is missing from the output is missing
    // here too and fails the final comparison.
    std::map<std::string, std::string> found;
    for (std::size_t i = 0; i < drive.keys.size() && i < drive.values.size(); ++i)
    {
        if (expected.count(drive.keys[i]) != 0)
        {
            // Reports a key that turns up in two columns, which the assignment below would hide by
            // overwriting the first value.
            EXPECT_EQ(found.count(drive.keys[i]), 0U) << drive.keys[i];
            found[drive.keys[i]] = drive.values[i];
        }
    }
    EXPECT_EQ(found, expected);
}

// Without usable drive information both texts are two bare line ends, with no key line either.
// Copy 5 counts as no drive information, and a null root gives the same result as a tree without
// the section.
TEST(Telemetry, NoDriveInformationGivesEmptyTexts)
{
    for (const char *text : {R"j({"Drive Information From Farm Log copy 5": {}})j", R"j({"Telemetry": {}})j"})
    {
        const tree root = parse(text);
        CJsonTelemetry converter(root.get());
        EXPECT_EQ(converter.create_Telemetry_Text(), "\n\n");
        EXPECT_EQ(converter.get_Head_Data_Text(), "\n\n");
    }
    CJsonTelemetry none(nullptr);
    EXPECT_EQ(none.create_Telemetry_Text(), "\n\n");
    EXPECT_EQ(none.get_Head_Data_Text(), "\n\n");
}

// Lines of the per-head text after the header line.
std::vector<std::string> head_Lines(const char *treeText)
{
    const tree root = parse(treeText);
    CJsonTelemetry converter(root.get());
    // The returned drive text is not needed here. The call comes before get_Head_Data_Text, as in
    // the other tests of the per-head text.
    converter.create_Telemetry_Text();
    std::vector<std::string> lines = split(converter.get_Head_Data_Text(), '\n');
    // Drops the key line. split returns at least one part, so there is always a first element to
    // erase. What remains is one line per head and two empty parts.
    lines.erase(lines.begin());
    return lines;
}

// Covers how many head lines are written and where their values come from. The added 2 in the
// expected sizes stands for the two empty parts at the end of the text.
TEST(Telemetry, HeadCountsAndHeadValues)
{
    // Without a head count 23 heads; 0 or a negative count no head line; a
    // count beyond any drive is bounded.
    EXPECT_EQ(head_Lines(R"j({"Drive Information From Farm Log copy 0": {}})j").size(), 23U + 2U);
    // With no heads only the two empty parts are left, so the key line is still followed by the
    // closing line end.
    EXPECT_EQ(head_Lines(R"j({"Drive Information From Farm Log copy 0": {"Number of heads": 0}})j"),
              (std::vector<std::string>{"", ""}));
    EXPECT_EQ(head_Lines(R"j({"Drive Information From Farm Log copy 0": {"Number of heads": -4}})j").size(), 2U);
    // 256 is the largest count taken as it is. 257 and 2000000000 are both held to 256 lines,
    // which also bounds the size of the text for a damaged count.
    EXPECT_EQ(head_Lines(R"j({"Drive Information From Farm Log copy 0": {"Number of heads": 256}})j").size(),
              256U + 2U);
    EXPECT_EQ(head_Lines(R"j({"Drive Information From Farm Log copy 0": {"Number of heads": 257}})j").size(),
              256U + 2U);
    EXPECT_EQ(head_Lines(R"j({"Drive Information From Farm Log copy 0": {"Number of heads": 2000000000}})j").size(),
              256U + 2U);

    // Every head line has one field per key; the head number stands in for an
    // absent HD_PHYS_PSN of a present log header, the factory copy reads the
    // head information of copy 0, and SAS drives the first actuator.
    const std::vector<std::string> lines = head_Lines(R"j({
        "Drive Information From Farm Log copy FACTORY": {"Number of heads": 2, "Device Interface": "SAS"},
        "FARM Log Header": {"LOG_CREATE_DATE": "today"},
        "Reliability Information From Farm Log copy FACTORY": {},
        "LUN Actuator Information 0x0 From Farm Log copy 0": {
            "Number of Resident Reallocated Sectors Before IDD Scan": 17},
        "Head Information From Farm Log copy 0": {"Second MR Head Resistance from Head 1": 77}})j");
    // Two head lines and the two empty parts. Fatal, because the loop below indexes the lines by
    // head number.
    ASSERT_EQ(lines.size(), 4U);
    for (const int head : {0, 1})
    {
        const std::vector<std::string> fields = split(lines[static_cast<std::size_t>(head)], ',');
        ASSERT_EQ(fields.size(), 45U) << head; // 44 values and what follows the last comma
        // Indexes are table rows less one: fields[6] is row 7, HD_PHYS_PSN, and fields[36] is row
        // 37, the reallocated sector count. The count of 17 is read from the actuator section,
        // which has no head number, so both heads show it.
        EXPECT_EQ(fields[0], "0");
        EXPECT_EQ(fields[2], "today");
        EXPECT_EQ(fields[4], "-1");
        EXPECT_EQ(fields[6], std::to_string(head));
        EXPECT_EQ(fields[36], "17");
        EXPECT_EQ(fields[43], head == 1 ? "77" : "0p3333");
    }
    // Without the first actuator's item the SAS stand-in is written.
    const std::vector<std::string> sas = head_Lines(R"j({
        "Drive Information From Farm Log copy 0": {"Number of heads": 1, "Device Interface": "SAS"},
        "Reliability Information From Farm Log copy 0": {}})j");
    EXPECT_EQ(split(sas[0], ',')[36], "0p6666");
}

// Checks that the report printer in mode 10 writes the same two texts that a converter returns
// when used directly on the same tree.
TEST(Telemetry, ModeTenWritesBothFiles)
{
    const std::string folder = make_Test_Scratch_Dir();
    const tree root = parse(FARM_TREE);
    CJsonTelemetry converter(root.get());
    const std::string driveText = converter.create_Telemetry_Text();
    const std::string headText = converter.get_Head_Data_Text();

    // The constructor does all the writing, so the files can be read as soon as the status is
    // known to be 0.
    const CMessageUtil report(root.get(), folder + "/farm.json", 10);
    EXPECT_EQ(report.get_Status(), 0);
    // The drive text goes to the path as given, comma-separated in spite of the .json ending.
    // read_File opens in binary mode, so line ends are compared unchanged.
    EXPECT_EQ(read_File(folder + "/farm.json"), driveText);
    // The second name is made from the first: the ending is taken off and the suffix added, so
    // farm.json gives farm_FARM_HEAD_DATA_FACT.csv in the same folder. A file that was not written
    // reads as empty and fails here, since headText holds at least the key line.
    EXPECT_EQ(read_File(folder + "/farm_FARM_HEAD_DATA_FACT.csv"), headText);
}
} // namespace
