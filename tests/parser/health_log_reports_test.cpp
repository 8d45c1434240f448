// The health log's frame reports and the SM2 log's JSON reports: whole
// texts for small logs worked from the frame layouts, selected items where a
// report is long, and short or broken logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "health_log.h"
#include "parser_globals.h"
#include "parser_json_items.h"
#include "sm2_builder.h"
#include "sm2_health_scenarios.h"
#include "sm2_log.h"
#include "sm2_log_classes.h"
#include "tessaly_json.h"

using namespace tessaly_parser;
using sm2_builder::frameValues;
using sm2_builder::logValues;

namespace
{
// Lets a unique_ptr free a whole JSON tree, also when a failed ASSERT leaves the test early.
struct nodeDeleter
{
    void operator()(jsonTreeNode* node) const { json_Node_Delete(node); }
};
using ownedNode = std::unique_ptr<jsonTreeNode, nodeDeleter>;

// Reports add their members to an object the caller owns, so each check starts from an empty one.
// A report that wrote nothing leaves it as {}.
ownedNode new_Root() { return ownedNode(json_Node_New(JSON_TYPE_OBJECT)); }

// The text comes from the JSON library and has to go back through json_Text_Free, so it is copied
// into a string first. A null text becomes an empty string.
std::string written(jsonTreeNode* node)
{
    char* text = json_Node_Write(node);
    std::string result = text ? text : "";
    json_Text_Free(text);
    return result;
}

// The name is also handed out as text to be freed, so it is copied in the same way as in written.
std::string name_Of(jsonTreeNode* node)
{
    char* text = json_Node_Name(node);
    std::string name = text ? text : "";
    json_Text_Free(text);
    return name;
}

// The JSON text of one member's value ("<none>" when absent).
std::string item(jsonTreeNode* node, const char* name)
{
    // The child still belongs to its tree. It is only looked at here and must not be put into an
    // ownedNode.
    jsonTreeNode* child = json_Node_Get(node, name);
    if (child == nullptr)
    {
        return "<none>";
    }
    // A copy of the child goes into an object of its own, so that the tree under test stays as it
    // is and the holder can free what it owns.
    ownedNode holder(json_Node_New(JSON_TYPE_OBJECT));
    json_Node_Push_Back(holder.get(), json_Node_Duplicate(child));
    const std::string text = written(holder.get());
    // The 4 counts the brace, the two quotes and the colon. For {"Spin Ups":291} the prefix is 8 +
    // 4 = 12, and the 16 characters less 12 and the closing brace leave 291. Text values keep
    // their quotes, so a check can tell "5" from 5. The count holds for names that are written
    // without escapes.
    const size_t prefix = std::string(name).size() + 4; // {"name":
    return text.substr(prefix, text.size() - prefix - 1);
}

// 3600 seconds of 1000000 microseconds. The ULL suffix keeps the products with hour counts in 64
// bits.
constexpr uint64_t MICROSECONDS_PER_HOUR = 3600000000ULL;

// One SATA frame whose report values all differ.
frameValues distinct_SATA_Frame()
{
    // Different values in neighbouring fields make a report that reads the wrong one fail. Several
    // tests start from this frame and change only what they look at.
    frameValues f;
    f.version = 0x1200;
    f.interfaceType = 8;
    // 99 full hours and a half make 358200000000 microseconds, the number the reports give as the
    // time stamp.
    f.powerOnMicroseconds = 99 * MICROSECONDS_PER_HOUR + MICROSECONDS_PER_HOUR / 2; // 99.5 h
    // The reports show 24 as "10 minute IDLE Time".
    f.saveFlag = 24;
    // Temperatures are in tenths of a degree, so 352 is reported as 35.2.
    f.primaryTemperature = 352;
    f.secondTemperature = 251;
    f.thirdTemperature = 417;
    // With the last bin read as 64, the read commands total 1 + 2 + 3 + 64 = 70. The write bins 8
    // to 11 are unscaled and total 38.
    const uint16_t readCommands[4] = {1, 2, 3, 0x8001}; // the last scaled: 64
    for (size_t i = 0; i < 4; ++i)
    {
        f.readCommandBins[i] = readCommands[i];
        f.readTransferBins[i] = static_cast<uint16_t>(4 + i);
        f.writeCommandBins[i] = static_cast<uint16_t>(8 + i);
        f.writeTransferBins[i] = static_cast<uint16_t>(12 + i);
    }
    f.uncorrectedReads = 7;
    f.unrecoveredWrites = 8;
    sm2_builder::headValues h0;
    h0.mrResistance = 700;
    h0.sectorsRead = 1000;
    h0.sectorsWritten = 5000;
    h0.readSeeks = 11;
    h0.writeSeeks = 100;
    h0.readRecoveredErrors = 5;
    h0.unrecoveredReadErrors = 1;
    h0.anticipatorySeeks = 7;
    h0.dosNeedToScan = 1;
    h0.dosOughtToScan = 2;
    // The second head starts as a copy, so a field not set again below, such as mrResistance, is
    // the same in both heads. The counters that the report sums are given new values.
    sm2_builder::headValues h1 = h0;
    h1.sectorsRead = 234;
    h1.sectorsWritten = 6;
    h1.readSeeks = 22;
    h1.writeSeeks = 200;
    h1.readRecoveredErrors = 6;
    h1.unrecoveredReadErrors = 2;
    h1.anticipatorySeeks = 9;
    h1.dosNeedToScan = 3;
    h1.dosOughtToScan = 4;
    f.heads = {h0, h1};
    // Each entry starts with the attribute number and its flags, then the normalized value, the
    // worst value and the raw value: 90, 91 and 100 come out as 0x5A, 0x5B and 0x64 for attribute
    // 9. Attribute 169 has no entry in the expected full report.
    f.attributes = {{9, 0x0032, 90, 91, 100, 0}, {169, 0x0000, 100, 100, 5, 0}, {194, 0x0022, 35, 40, 0x1234, 0}};
    return f;
}

// Builds a log from the values and parses its frames at once, so a test can go straight to the
// reports. A test that has to patch bytes after the build uses a CHealthLog of its own instead.
struct parsedLog
{
    // Members are constructed in the order they are declared and destroyed in reverse, so the
    // bytes exist before the health log and outlast it. Keep this order.
    std::vector<uint8_t> bytes;
    CHealthLog health;

    parsedLog(const logValues& values, int logVersion, uint8_t flag = 0)
        : bytes(sm2_builder::build_Log(values)), health(logVersion, flag, logBufferView{})
    {
        // The frames start after the first 1024 bytes of the log, and both the pointer and the
        // length have to skip them. EXPECT is used because the ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_EQ(health.parse_Frames(bytes.data() + 1024, bytes.size() - 1024), STATUS_SUCCESS);
    }
};
} // namespace

// The sums over head records read the records as the frame parse converts
// them (big-endian), while 8 KB frames keep those head words least
// significant byte first: 1000 and 234 sectors read sum to E8030000h +
// EA000000h, read seeks 11 and 22 to 0B00h + 1600h, sectors written 5000 and
// 6 to 88130000h + 06000000h, the DOS words 1 to 4 to 2560. The drive-wide
// totals come from the layout's own reads (1234 and 5006).
TEST(HealthLogReports, RegularFrameGoldenAtLogVersion1)
{
    logValues values;
    values.frames = {distinct_SATA_Frame()};
    parsedLog log(values, 1);
    ownedNode root = new_Root();
    ASSERT_EQ(log.health.print_Frames_JSON(root.get()), STATUS_SUCCESS);
    // The whole text is compared, so member order and the choice between number and text count
    // too. The two sums of sectors read give 7818379264, which is over 32 bits, so the total has
    // to be kept in 64. Write seeks, 100 + 200, and recovered errors, 5 + 6, are sums of the plain
    // values.
    EXPECT_EQ(written(root.get()),
              R"j({"Frame Number 0":{"Serial Number":"ZA1B2C3D","SMART Save Flag":"10 minute IDLE Time",)j"
              R"j("Firmware Rev":"SN03","Interface Type":"SATA","Power On Hours":"99.50","Time Stamp":"358200000000",)j"
              R"j("Read Commands 0-3.125%":1,"Read Commands 3.125%-25%":2,"Read Commands 25-50%":3,)j"
              R"j("Read Commands 50-100%":64,"Read Transfer Length Bin KB":4,"Read Transfer Length Bin 4KB":5,)j"
              R"j("Read Transfer Length Bin 16KB":6,"Read Transfer Length Bin 128KB":7,"Sectors Read from Disc":7818379264,)j"
              R"j("Read Seeks":8448,"Total Number of LBA's Read":1234,"Total Number of Read Commands":70,)j"
              R"j("Un Corrected Reads":7,"Read Recovered Errors":11,"Un-Recovered Read Errors":3,)j"
              R"j("total Un-Recovered Reads":3,"total Un-Recovered Writes":8,"Write Commands 0-3.125%":8,)j"
              R"j("Write Commands 3.125%-25%":9,"Write Commands 25-50%":10,"Write Commands 50-100%":11,)j"
              R"j("Write Transfer Length Bin KB":12,"Write Transfer Length Bin 4KB":13,)j"
              R"j("Write Transfer Length Bin 16KB":14,"Write Transfer Length Bin 128KB":15,"Queue Depth Bin 1":0,)j"
              R"j("Queue Depth Bin 2":0,"Queue Depth Bin 3":0,"Queue Depth Bin 5":0,"Queue Depth Bin 9":0,)j"
              R"j("Queue Depth Bin 17":0,"Queue Depth Bin 33":0,"Queue Depth Bin 65":0,"Sectors Written to Disc":2383609856,)j"
              R"j("Write Seeks":300,"Total Number of Write Commands":38,"Total Number of LBA's Written":5006,)j"
              R"j("Un Recovered Writes":8,"Anticipatory Seeks":16,"Number of DOS Scans Performed":2560,"NVC Status":0,)j"
              R"j("NVC Save time":0,"SMART ATTRIBUTES":{)j"
              R"j("  9":{"SMART Attribute Name":"POH                      ","Norm":"0x5A","Worst":"0x5B",)j"
              R"j("RAW":"0x00000000000064"},)j"
              R"j("194":{"SMART Attribute Name":"Temperature              ","Norm":"0x23","Worst":"0x28",)j"
              R"j("RAW":"0x00000000001234"}}}})j");
}

TEST(HealthLogReports, DigestKeepsLogOrderAndFramesReportSortsByTimeStamp)
{
    logValues values;
    // The frames are stored at 100, 99.5 and 98 hours, newest first. Log order and time order are
    // thus opposite, and each report shows which one it uses.
    frameValues newer = distinct_SATA_Frame();
    newer.powerOnMicroseconds = 100 * MICROSECONDS_PER_HOUR;
    newer.saveFlag = 40; // no text
    // 35 tenths are 3.5 degrees, which checks a value with a single digit before the point.
    newer.primaryTemperature = 35;
    values.frames = {newer, distinct_SATA_Frame(), distinct_SATA_Frame()};
    values.frames[2].powerOnMicroseconds = 98 * MICROSECONDS_PER_HOUR;
    parsedLog log(values, 1);
    ownedNode digest = new_Root();
    // The digest has to be printed before the frames report, because that one sorts the frames
    // inside the log object. The two also report success differently: the digest returns a plain
    // 0, the other a status.
    ASSERT_EQ(log.health.print_RVW_SM2_Log(digest.get()), 0);
    // The digest writes LBA totals and uncorrected counts as text, while the full report has them
    // as numbers. The command totals are numbers in both.
    const std::string frame1 =
        R"j({"Serial Number":"ZA1B2C3D","SMART Save Flag":"10 minute IDLE Time","Firmware Rev":"SN03",)j"
        R"j("Interface Type":"SATA","Power On Hours":"99.50","Time Stamp":"358200000000","Primary Temperature":"35.2",)j"
        R"j("Total Number of LBA's Read":"1234","Total Number of LBA's Written":"5006",)j"
        R"j("Total Number of Read Commands":70,"Total Number of Write Commands":38,"Un Corrected Reads":"7",)j"
        R"j("Un Recovered Writes":"8"})j";
    jsonTreeNode* rvw = json_Node_Get(digest.get(), "RVW SM2 Log");
    ASSERT_NE(rvw, nullptr);
    EXPECT_EQ(json_Node_Size(rvw), 3U);
    EXPECT_EQ(item(rvw, "Frame Number 1"), frame1);
    const std::string frame0 = item(rvw, "Frame Number 0");
    // A save flag without a text of its own still gives a member, with a fixed text as its value.
    EXPECT_NE(frame0.find(R"j("SMART Save Flag":"Did not match any value")j"), std::string::npos) << frame0;
    EXPECT_NE(frame0.find(R"j("Power On Hours":"100.00","Time Stamp":"360000000000","Primary Temperature":"3.5")j"),
              std::string::npos)
        << frame0;

    ownedNode frames = new_Root();
    ASSERT_EQ(log.health.print_Frames_JSON(frames.get()), STATUS_SUCCESS);
    // Oldest first: the frame numbers in this report follow the sorted order, so Frame Number 0 is
    // the one stored last in the log.
    const char* hours[] = {R"j("98.00")j", R"j("99.50")j", R"j("100.00")j"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        jsonTreeNode* frame = json_Node_Get(frames.get(), ("Frame Number " + std::to_string(i)).c_str());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(item(frame, "Power On Hours"), hours[i]);
    }
    EXPECT_DOUBLE_EQ(log.health.get_Power_On_Hours_At(0), 98.0); // left sorted

    // A log without frames makes both reports fail, each with its own kind of return value, and
    // neither adds anything to the tree.
    CHealthLog empty;
    ownedNode none = new_Root();
    EXPECT_EQ(empty.print_RVW_SM2_Log(none.get()), 1);
    EXPECT_EQ(empty.print_Frames_JSON(none.get()), STATUS_FAILURE);
    EXPECT_EQ(written(none.get()), "{}");
}

TEST(HealthLogReports, HeaderItemsByLogVersionAndInterface)
{
    // Only the presence of a name is checked here, the values have their own tests. The absent
    // lists matter as much as the present ones, since they show that a version or interface does
    // not get another's items.
    struct row
    {
        const char* what;
        bool sas;
        int logVersion;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // Going from version 2 to 3 adds items such as Firmware Config and the humidity bounds for
    // SATA. The interface then decides between items such as COM Resets and Hard Resets, or
    // Command Timeout 7.5 and Command Timeout 9.
    const row rows[] = {
        {"SATA v2", false, 2, {"Frame Version", "Head Number", "Max Queue Depth", "COM Resets", "Head Flight Hours", "Command Timeout 7.5"},
         {"Firmware Config", "MSConfig", "Humidity Max", "Idle State", "Disparity Port A", "Hard Resets", "Command Timeout 9"}},
        {"SATA v3", false, 3, {"Firmware Config", "MSConfig", "SATA Device Faults", "Humidity Min", "Idle Bins 10sec", "12V Ripple Recovery Count"},
         {"SAS Hardware Error", "Data Layer Port B"}},
        {"SAS v3", true, 3, {"SAS Hardware Error", "Disparity Port A", "Data Layer Port B", "Hard Resets", "Spin Ups", "Command Timeout 9"},
         {"SATA Device Faults", "COM Resets", "Head Flight Hours", "G List entries"}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues values = r.sas ? sm2_builder::healthy_SAS_Log(1, 100) : sm2_builder::healthy_SATA_Log(1, 100);
        // The same kind of SATA log is read as version 2 and as version 3. The difference in items
        // comes from the version handed to the health log, not from the frame bytes.
        parsedLog log(values, r.logVersion);
        ownedNode node = new_Root();
        log.health.print_Frame_Header_JSON(node.get(), 0);
        for (const char* name : r.present)
        {
            EXPECT_NE(json_Node_Get(node.get(), name), nullptr) << name;
        }
        for (const char* name : r.absent)
        {
            EXPECT_EQ(json_Node_Get(node.get(), name), nullptr) << name;
        }
    }
}

TEST(HealthLogReports, HeaderValuesReadFromTheirOwnFields)
{
    logValues values;
    frameValues f = distinct_SATA_Frame();
    // Voltages are in thousandths and are reported with three decimals: 12034 as 12.034 and 4987
    // as 4.987.
    f.volts12 = 12034;
    f.volts5 = 4987;
    f.comResets = 17;
    f.relativeHumidity = 456;
    f.humidityMixedRatio = 80; // x 0.125
    f.humidityMin = 21;
    f.humidityMax = 62;
    // The raw value holds three 16-bit counts, lowest word first: 1 goes to Command Timeout, 2 to
    // Command Timeout 5 and 3 to Command Timeout 7.5.
    f.attributes.push_back({188, 0x0032, 100, 100, 0x0000000300020001ULL, 0});
    // The raw value of attribute 240 is the source of Head Flight Hours.
    f.attributes.push_back({240, 0x0000, 100, 100, 4321, 0});
    values.frames = {f, f};
    parsedLog log(values, 3);
    ownedNode node = new_Root();
    log.health.print_Frame_Header_JSON(node.get(), 0);
    struct expected
    {
        const char* name;
        const char* text;
    };
    // The texts are compared as JSON, so quotes mark the items written as text. A missing
    // attribute shows as a value with all bits set, 16 bits wide for Spin Ups and 32 for G List
    // entries, not as a missing member.
    const expected items[] = {
        {"Frame Version", R"j("0x1200")j"},
        {"Head Number", "2"},
        {"12 volts", R"j("12.034")j"},
        {"5 volts", R"j("4.987")j"},
        {"Relative Humidity Mixed Ratio", "10"},
        {"Maximum Temperature", R"j("41.700")j"}, // the third temperature word
        {"Primary Temperature", R"j("35.200")j"},
        {"Humidity Max", "62"},
        {"Humidity Min", "21"},
        {"COM Resets", "17"},
        {"Power Cycle Counts", "0"},
        {"Head Flight Hours", "4321"},
        {"Spin Ups", "65535"},          // no attribute 4
        {"G List entries", "4294967295"}, // no attribute 5
        {"Command Timeout", "1"},
        {"Command Timeout 5", "2"},
        {"Command Timeout 7.5", "3"},
    };
    for (const expected& e : items)
    {
        EXPECT_EQ(item(node.get(), e.name), e.text) << e.name;
    }
    // This item is a number without quotes. Only its first four characters are compared, so the
    // check does not depend on how many further digits a floating-point value is written with.
    const std::string humidity = item(node.get(), "Relative Humidity");
    EXPECT_EQ(humidity.substr(0, 4), "45.6") << humidity;

    // Printing the frame again gives the same values.
    ownedNode again = new_Root();
    // A conversion done in place on the stored frame would be applied twice by now and give other
    // values.
    log.health.print_Frame_Header_JSON(again.get(), 0);
    EXPECT_EQ(written(again.get()), written(node.get()));
}

// A SAS frame's counts in the header report, each from its own field: the
// command-timeout byte (42h) beside field 28 (21h), the spin-ups, and the
// reallocated candidates (the sum of each head's low 16 bits, 105h + 3).
TEST(HealthLogReports, SCSIHeaderCountsReadFromTheirOwnFields)
{
    logValues values;
    frameValues f = distinct_SATA_Frame();
    // Interface type 4 makes this a SAS frame, where the shared frame has 8 for SATA. The
    // attributes are cleared as well, so the counts cannot come from them.
    f.interfaceType = 4;
    f.attributes.clear();
    // The neighbouring field gets another value, so reading it in place of the timeout would give
    // 33 instead of 66.
    f.frameField28 = 0x21;
    f.commandTimeout9 = 0x42;
    f.spinUps = 0x0123;
    // The upper half is set on purpose. Summed as whole 32-bit values the heads would give 65797 +
    // 3 = 65800, but with the low 16 bits alone it is 261 + 3 = 264.
    f.heads.at(0).reallocatedCandidates = 0x00010105;
    f.heads.at(1).reallocatedCandidates = 3;
    values.frames = {f, f};
    parsedLog log(values, 3);
    ownedNode node = new_Root();
    log.health.print_Frame_Header_JSON(node.get(), 0);
    EXPECT_EQ(item(node.get(), "Command Timeout 9"), "66");
    EXPECT_EQ(item(node.get(), "Spin Ups"), "291");
    EXPECT_EQ(item(node.get(), "Reallocated Candidate Sectors(DAR)"), "264");
}

// Frame temperatures are signed tenths of a degree in every report: FFCEh is
// -5.0 and FFFFh -0.1, in a regular frame and in a 1380h summary frame.
TEST(HealthLogReports, NegativeTemperaturesKeepTheirSign)
{
    logValues values;
    frameValues regular = distinct_SATA_Frame();
    // As a signed 16-bit value FFCEh is -50, so -5.0 degrees. Read as unsigned it would be 65486
    // and come out as 6548.6.
    regular.primaryTemperature = static_cast<int16_t>(0xFFCE);
    regular.thirdTemperature = -1;
    frameValues summary = regular;
    // The copy is turned into a summary frame with the builder's own function, after the shared
    // temperatures are set and before its minimum is.
    sm2_builder::set_Frame_Version(summary, 0x1380);
    summary.minimumTemperature = static_cast<int16_t>(0xFFCE);
    // One hour later than the regular frame, so the two keep their places, 0 and 1, whether or not
    // a report sorts them.
    summary.powerOnMicroseconds += MICROSECONDS_PER_HOUR;
    values.frames = {regular, summary};
    std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
    // The summary layout's primary temperature (frame bytes 144-145).
    bytes[1024 + 8192 + 144] = 0xFF;
    // Frames are 8192 bytes long, so 1024 + 8192 is the start of the second one. Both bytes at FFh
    // make the value -1, which is -0.1 degrees.
    bytes[1024 + 8192 + 145] = 0xFF;
    // The same bytes are parsed twice, as log version 1 for the digest and as version 3 for the
    // header and summary reports.
    CHealthLog digestLog(1, 0, logBufferView{});
    ASSERT_EQ(digestLog.parse_Frames(bytes.data() + 1024, bytes.size() - 1024), STATUS_SUCCESS);
    ownedNode digest = new_Root();
    ASSERT_EQ(digestLog.print_RVW_SM2_Log(digest.get()), 0);
    jsonTreeNode* rvw = json_Node_Get(digest.get(), "RVW SM2 Log");
    ASSERT_NE(rvw, nullptr);
    EXPECT_EQ(item(json_Node_Get(rvw, "Frame Number 0"), "Primary Temperature"), R"j("-5.0")j");
    EXPECT_EQ(item(json_Node_Get(rvw, "Frame Number 1"), "Primary Temperature"), R"j("-0.1")j");

    CHealthLog health(3, 0, logBufferView{});
    ASSERT_EQ(health.parse_Frames(bytes.data() + 1024, bytes.size() - 1024), STATUS_SUCCESS);
    // The header report writes temperatures with three decimals and the digest with one, so the
    // same -50 is "-5.000" here and "-5.0" above.
    const struct
    {
        uint32_t frame;
        const char* maximum;
        const char* primary;
    } rows[] = {{0, R"j("-0.100")j", R"j("-5.000")j"}, {1, R"j("-0.100")j", R"j("-0.100")j"}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.frame);
        ownedNode header = new_Root();
        health.print_Frame_Header_JSON(header.get(), r.frame);
        EXPECT_EQ(item(header.get(), "Maximum Temperature"), r.maximum);
        EXPECT_EQ(item(header.get(), "Primary Temperature"), r.primary);
    }
    ownedNode summaryData = new_Root();
    // The summary report is called directly for frame 1. Its minimum comes from a field of its
    // own, so the three values checked below are not all equal.
    health.print_Summary_Frame_Data_JSON(summaryData.get(), 1);
    EXPECT_EQ(item(summaryData.get(), "Primary Temperature"), R"j("-0.100")j");
    EXPECT_EQ(item(summaryData.get(), "Maximum Temperature"), R"j("-0.100")j");
    EXPECT_EQ(item(summaryData.get(), "Minimum Temperature"), R"j("-5.000")j");
}

TEST(HealthLogReports, HeadObjectsFollowTheFrameHeadCountAndTheDetailFlag)
{
    logValues values = sm2_builder::healthy_SAS_Log(1, 100);
    values.frames[0].heads[1].mrResistance = 0xDEAD;
    // The four fly-height words, in thousandths, each under its own name.
    values.frames[0].heads[1].flyHeightClearanceID = 1234;
    values.frames[0].heads[1].flyHeightClearanceOD = 5678;
    values.frames[0].heads[1].flyHeightLowClearanceID = 42;
    // Fly heights are unsigned: FF01h is 65281 and gives 65.28100. Taken as signed it would be
    // -0.25500.
    values.frames[0].heads[1].flyHeightLowClearanceOD = 0xFF01;
    // The flag of the health log switches the detail items on. PZT and the passive clearance
    // appear only with 1, while the clearance delta, the fly heights and the SAS item are there
    // with both values.
    for (uint8_t flag : {0, 1})
    {
        parsedLog log(values, 3, flag);
        ownedNode node = new_Root();
        log.health.print_Head_Information_JSON(node.get(), 0);
        // One object for each of the frame's two heads and nothing else at this level.
        ASSERT_EQ(json_Node_Size(node.get()), 2U);
        jsonTreeNode* head1 = json_Node_Get(node.get(), "Head 1 Information");
        ASSERT_NE(head1, nullptr);
        EXPECT_EQ((json_Node_Get(head1, "PZT") != nullptr), flag == 1);
        EXPECT_EQ((json_Node_Get(head1, "FAFH Passive Clearance MD") != nullptr), flag == 1);
        EXPECT_NE(json_Node_Get(head1, "FAFH_Clearance Delta ID"), nullptr);
        EXPECT_NE(json_Node_Get(head1, "Glist Count"), nullptr); // SAS
        EXPECT_EQ(item(head1, "Fly Height Clearance at ID"), R"j("1.23400")j");
        EXPECT_EQ(item(head1, "Fly Height Clearance at OD"), R"j("5.67800")j");
        EXPECT_EQ(item(head1, "Fly Height Low Clearance at ID"), R"j("0.04200")j");
        EXPECT_EQ(item(head1, "Fly Height Low Clearance at OD"), R"j("65.28100")j");
    }
    // The same log read as version 2 has head objects without the fly heights, and read as version
    // 1 it has no head objects at all.
    parsedLog version2(values, 2);
    ownedNode node = new_Root();
    version2.health.print_Head_Information_JSON(node.get(), 0);
    EXPECT_EQ(json_Node_Get(json_Node_Get(node.get(), "Head 0 Information"), "Fly Height Clearance at ID"), nullptr);
    parsedLog version1(values, 1);
    ownedNode none = new_Root();
    version1.health.print_Head_Information_JSON(none.get(), 0);
    EXPECT_EQ(written(none.get()), "{}");

    // A SATA log of the same version gives head objects too, but without the SAS item Glist Count.
    parsedLog sata(sm2_builder::healthy_SATA_Log(1, 100), 3);
    ownedNode sataHeads = new_Root();
    sata.health.print_Head_Information_JSON(sataHeads.get(), 0);
    EXPECT_EQ(json_Node_Get(json_Node_Get(sataHeads.get(), "Head 0 Information"), "Glist Count"), nullptr);
}

TEST(HealthLogReports, MostRecentFramesKeepLogOrderAndNameEachFrame)
{
    logValues values;
    values.frames = {distinct_SATA_Frame(), distinct_SATA_Frame()};
    // The second frame is the older one at 10 hours. A report that sorted by time would move it to
    // position 0, so finding it at position 1 proves the log order.
    values.frames[1].powerOnMicroseconds = 10 * MICROSECONDS_PER_HOUR;
    parsedLog log(values, 1);
    ownedNode root = new_Root();
    EXPECT_EQ(log.health.print_Most_Recent_Frames_JSON(root.get()), STATUS_SUCCESS);
    ASSERT_EQ(json_Node_Size(root.get()), 2U);
    EXPECT_EQ(name_Of(json_Node_At(root.get(), 1)), "Most Recent Frame Number 1");
    EXPECT_EQ(item(json_Node_At(root.get(), 1), "Power On Hours"), R"j("10.00")j");
}

TEST(HealthLogReports, SMARTAttributesOnlyForSATALogs)
{
    parsedLog sas(sm2_builder::healthy_SAS_Log(1, 100), 3);
    ownedNode node = new_Root();
    // For a SAS log the function returns 1 and adds nothing, which leaves the same node empty for
    // the next check.
    EXPECT_EQ(sas.health.print_SMART_Attributes_JSON(node.get(), 0), 1);
    EXPECT_EQ(written(node.get()), "{}");

    logValues values;
    values.frames = {distinct_SATA_Frame()};
    // An entry with number 0 in the first place marks the whole list as empty. The valid attribute
    // 9 behind it is not reported, and the return value is 1 again.
    values.frames[0].attributes = {{0, 0, 0, 0, 0, 0}, {9, 0x0032, 90, 91, 100, 0}};
    parsedLog empty(values, 3);
    EXPECT_EQ(empty.health.print_SMART_Attributes_JSON(node.get(), 0), 1);
    EXPECT_EQ(written(node.get()), R"j({"SMART Attribute":"EMPTY"})j");

    parsedLog sata(sm2_builder::healthy_SATA_Log(1, 100), 3);
    // The single-attribute function prints to standard output instead of building JSON, so its
    // text has to be captured. The capture is ended before the texts are checked.
    testing::internal::CaptureStdout();
    // Attribute 193 is in the log and gives 0 and its values, with a raw value of 28h, which is
    // 40. Attribute 240 is not, so the result is 1 and the printed line has zeros and the
    // not-found text.
    EXPECT_EQ(sata.health.print_SMART_Attribute(193, 0), 0);
    EXPECT_EQ(sata.health.print_SMART_Attribute(240, 0), 1);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("  193  0x64  0x64  0x00000000000028"), std::string::npos) << text;
    EXPECT_NE(text.find("UNKNOW  240  0x00  0x00  0x000000000000Unable to find Attribute"), std::string::npos) << text;
}

TEST(HealthLogReports, SummaryFramesGetTheSummaryReports)
{
    logValues values;
    frameValues f;
    // The frame version 1380h is what makes this a summary frame and sends it to the summary
    // report.
    f.version = 0x1380;
    f.interfaceType = 4;
    f.powerOnMicroseconds = 500 * MICROSECONDS_PER_HOUR;
    // Volts are given in thousandths, temperatures and humidity in tenths, the motor power as a
    // plain number.
    f.power12VLast = 11987;
    f.power5VLast = 5012;
    f.maximumTemperature = 455;
    f.humidityLast = 456;
    f.motorPowerLast = 321;
    f.totalUncorrectedReads = 77;
    f.heads = {sm2_builder::headValues{}, sm2_builder::headValues{}};
    values.frames = {f, f};
    values.frames[1].powerOnMicroseconds = 400 * MICROSECONDS_PER_HOUR;
    for (int version : {2, 3})
    {
        SCOPED_TRACE(version);
        std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
        // The offsets count from the start of the first frame at 1024. The words are big-endian,
        // so a small value goes into the last byte: offset + 1 for two bytes, offset + 7 for the
        // eight-byte lifetime counts.
        bytes[1024 + 1138 + 1] = 9; // the summary's "Hard Resets" word (big-endian)
        bytes[1024 + 88 + 1] = 3;   // the UDS power-cycle word
        bytes[1024 + 172 + 1] = 4;  // "TTR Last Powercycle"
        bytes[1024 + 896 + 7] = 5;  // lifetime sectors read
        bytes[1024 + 904 + 7] = 6;  // lifetime sectors written
        CHealthLog health(version, 0, logBufferView{});
        ASSERT_EQ(health.parse_Frames(bytes.data() + 1024, bytes.size() - 1024), STATUS_SUCCESS);
        // Gives the log the same log.health form as in the other tests. parsedLog itself does not
        // fit, since it builds and parses in one step and leaves no moment to patch the bytes.
        struct
        {
            CHealthLog& health;
        } log{health};
        ownedNode root = new_Root();
        ASSERT_EQ(log.health.print_Frames_JSON(root.get()), STATUS_SUCCESS);
        ASSERT_EQ(json_Node_Size(root.get()), 2U);
        jsonTreeNode* frame = json_Node_At(root.get(), 0);
        // Summary frames carry this fixed name without a number, so they are reached by position.
        // The patched bytes belong to the log's first frame, and the checks look for them in the
        // first object.
        EXPECT_EQ(name_Of(frame), "Summary Frame");
        EXPECT_EQ(item(frame, "Frame Version"), R"j("0x1380")j");
        EXPECT_EQ(item(frame, "12V Power Last"), R"j("11.987")j");
        EXPECT_EQ(item(frame, "5V Power Last"), R"j("5.012")j");
        EXPECT_EQ(item(frame, "Maximum Temperature"), R"j("45.500")j");
        EXPECT_EQ(item(frame, "Hard Resets"), "9");
        // Each label prints its own field.
        EXPECT_EQ(item(frame, "UDS Power Cylcles"), "3");
        EXPECT_EQ(item(frame, "TTR Last Powercycle"), "4");
        EXPECT_EQ(item(frame, "Cum Lifetime Sector Read"), "5");
        EXPECT_EQ(item(frame, "Cum Lifetime Sector Written"), "6");
        EXPECT_NE(json_Node_Get(frame, "Disparity Port A"), nullptr); // SAS log
        EXPECT_EQ(json_Node_Get(frame, "Head 0 Information") != nullptr, true);
        // Log version 2 leaves the last motor power, the humidity and the uncorrected total out of
        // the report, even though the frame bytes are the same for both versions.
        EXPECT_EQ(item(frame, "Last Motor Power"), version > 2 ? "321" : "<none>");
        // Humidity is text with one decimal in the summary report, while the header report writes
        // it as a number.
        EXPECT_EQ(item(frame, "Last Relative Humidity"), version > 2 ? R"j("45.6")j" : "<none>");
        EXPECT_EQ(item(frame, "Total Un Corrected Reads"), version > 2 ? "77" : "<none>");
        EXPECT_EQ(json_Node_Get(frame, "Read Commands 0-3.125%") != nullptr, true);
        jsonTreeNode* head = json_Node_Get(frame, "Head 0 Information");
        // Head objects exist in both versions, but this item is added only from version 3 on.
        EXPECT_EQ(json_Node_Get(head, "BMS Scrubs") != nullptr, version > 2);
        // The two spaces at the end belong to the member's name. A lookup without them would not
        // find it.
        EXPECT_NE(json_Node_Get(head, "Sectors Written Foreground Host  "), nullptr);
    }
}

// A summary frame's head objects take their fly heights (thousandths, from
// log version 3 on) from the frame's head table: a 1280h frame copies its
// per-head blocks there, a 1380h frame only into its summary head table.
TEST(HealthLogReports, SummaryHeadsTakeTheirFlyHeightsFromTheFrameHeadTable)
{
    const struct
    {
        uint16_t frameVersion;
        int logVersion;
        // The expected texts are thousandths with five decimals, in the order in which the heights
        // are set below: 2500, 1, 999 and 40000.
        std::string clearanceID, clearanceOD, lowClearanceID, lowClearanceOD;
    } rows[] = {
        {0x1280, 3, R"j("2.50000")j", R"j("0.00100")j", R"j("0.99900")j", R"j("40.00000")j"},
        {0x1280, 2, "<none>", "<none>", "<none>", "<none>"},
        {0x1380, 3, R"j("0.00000")j", R"j("0.00000")j", R"j("0.00000")j", R"j("0.00000")j"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << r.frameVersion << " log version " << r.logVersion);
        frameValues f;
        f.version = r.frameVersion;
        f.interfaceType = 4;
        f.powerOnMicroseconds = 500 * MICROSECONDS_PER_HOUR;
        // All rows get the same heights in the builder's head values, so the differences in the
        // results come only from the frame version and the log version.
        f.heads = {sm2_builder::headValues{}};
        f.heads[0].flyHeightClearanceID = 2500;
        f.heads[0].flyHeightClearanceOD = 1;
        f.heads[0].flyHeightLowClearanceID = 999;
        // 40000 is above 32767, so it comes out as 40.00000 only when the word is read as
        // unsigned.
        f.heads[0].flyHeightLowClearanceOD = 40000;
        logValues values;
        values.frames = {f};
        parsedLog log(values, r.logVersion);
        ownedNode root = new_Root();
        ASSERT_EQ(log.health.print_Frames_JSON(root.get()), STATUS_SUCCESS);
        jsonTreeNode* head = json_Node_Get(json_Node_At(root.get(), 0), "Head 0 Information");
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(item(head, "Fly Height Clearance at ID"), r.clearanceID);
        EXPECT_EQ(item(head, "Fly Height Clearance at OD"), r.clearanceOD);
        EXPECT_EQ(item(head, "Fly Height Low Clearance at ID"), r.lowClearanceID);
        EXPECT_EQ(item(head, "Fly Height Low Clearance at OD"), r.lowClearanceOD);
    }
}

// Each last/minimum/maximum item of a 1380h summary head object reads its own
// field of the head's block (head 0 at frame byte 4864, big-endian): the
// twelve resistance words at 24-46, the PZT calibration words at 48 and 50
// (absolute values), the ACFF bytes at 54-57 (signed, times 16) and the
// asymmetry bytes at 58-63.
TEST(HealthLogReports, SummaryHeadItemsReadTheirOwnFields)
{
    frameValues f;
    f.version = 0x1380;
    f.interfaceType = 4;
    f.powerOnMicroseconds = 500 * MICROSECONDS_PER_HOUR;
    f.heads = {sm2_builder::headValues{}};
    logValues values;
    values.frames = {f};
    // The fields are written straight into the finished bytes, so the test fixes the layout by
    // offset and does not rely on the builder to place them.
    std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
    uint8_t* block = bytes.data() + 1024 + 4864;
    for (size_t i = 0; i < 12; ++i)
    {
        // With a high byte of 1 the value is 256 + i + 1. Both bytes count, and a word read in the
        // wrong byte order would not match, except for the first, 0101h.
        block[24 + 2 * i] = 0x01;
        block[25 + 2 * i] = static_cast<uint8_t>(i + 1); // 257, 258, ... 268
    }
    // FED4h is -300 as a signed word, and the report shows 300. The second word is already
    // positive and stays 250.
    block[48] = 0xFE; // -300
    block[49] = 0xD4;
    block[50] = 0x00; // 250
    block[51] = 0xFA;
    // Each signed byte is multiplied by 16: 3 gives 48, FEh or -2 gives -32, 5 gives 80 and F9h or
    // -7 gives -112.
    const uint8_t acff[4] = {3, 0xFE, 5, 0xF9}; // 3, -2, 5, -7
    std::copy(std::begin(acff), std::end(acff), block + 54);
    for (size_t i = 0; i < 6; ++i)
    {
        // Six single bytes with the values 21 to 26: last, minimum and maximum of the first
        // asymmetry, then of the second.
        block[58 + i] = static_cast<uint8_t>(21 + i);
    }
    CHealthLog health(3, 0, logBufferView{});
    ASSERT_EQ(health.parse_Frames(bytes.data() + 1024, bytes.size() - 1024), STATUS_SUCCESS);
    ownedNode root = new_Root();
    ASSERT_EQ(health.print_Frames_JSON(root.get()), STATUS_SUCCESS);
    jsonTreeNode* head = json_Node_Get(json_Node_At(root.get(), 0), "Head 0 Information");
    ASSERT_NE(head, nullptr);
    // The labels stand in the order of the bytes. Each group of three resistance words is last,
    // minimum, maximum, so an item that read its neighbour would be off by one.
    const struct
    {
        const char* label;
        const char* text;
    } items[] = {
        {"MRE Head Resistance Last", "257"},
        {"MRE Head Resistance Min", "258"},
        {"MRE Head Resistance Max", "259"},
        {"Writer Heater Resistance Last", "260"},
        {"Writer Heater Resistance Min", "261"},
        {"Writer Heater Resistance Max", "262"},
        {"Read Heater Resistance Last", "263"},
        {"Read Heater Resistance Min", "264"},
        {"Read Heater Resistance Max", "265"},
        {"Second MRE Head Resistance Last", "266"},
        {"Second MRE Head Resistance Min", "267"},
        {"Second MRE Head Resistance Max", "268"},
        {"PZT Calibration Last", "300"},
        {"PZT Calibration Min", "250"},
        {"ACFF Sine 1X", "48"},
        {"ACFF Cosine 1X", "-32"},
        {"ACFF Sine 2X", "80"},
        {"ACFF Cosine 2X", "-112"},
        {"Asymmetry Last", "21"},
        {"Asymmetry Min", "22"},
        {"Asymmetry Max", "23"},
        {"Second Asymmetry Last", "24"},
        {"Second Asymmetry Min", "25"},
        {"Second Asymmetry Max", "26"},
    };
    for (const auto& e : items)
    {
        EXPECT_EQ(item(head, e.label), e.text) << e.label;
    }
}

namespace
{
// A log of one summary frame of the version whose every placed field holds
// a value of its own (sm2_builder::write_Distinct_Summary_Fields).
std::vector<uint8_t> distinct_Summary_Log(uint16_t version)
{
    frameValues f;
    f.version = version;
    f.interfaceType = 4;
    f.powerOnMicroseconds = 500 * MICROSECONDS_PER_HOUR;
    // Two heads, the same count that is passed to the head writer below, so both heads have a
    // block to read.
    f.heads = {sm2_builder::headValues{}, sm2_builder::headValues{}};
    logValues values;
    values.frames = {f};
    std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
    // The writers use offsets from the start of a frame, so they work on a copy that begins at the
    // frame. The copy has the same length and goes back to the same place, behind the untouched
    // 1024 header bytes.
    std::vector<uint8_t> frame(bytes.begin() + 1024, bytes.end());
    sm2_builder::write_Distinct_Summary_Fields(frame, version);
    sm2_builder::write_Distinct_Summary_Heads(frame, version, 2);
    std::copy(frame.begin(), frame.end(), bytes.begin() + 1024);
    return bytes;
}

// The report forms: a counter is a number below 2^59 and decimal text from
// there; tenths and volts texts put the point one or three digits from the
// right; fixed(n) texts have n digits after the point.
std::string counter_Json(uint64_t v)
{
    // 2^59 is 576460752303423488. The bound itself is already written as text.
    return v < (uint64_t{1} << 59) ? std::to_string(v) : "\"" + std::to_string(v) + "\"";
}
// The point is placed by whole-number division, so no rounding is involved: 456 gives "45.6" and 5
// gives "0.5".
std::string tenths_Json(uint64_t v) { return "\"" + std::to_string(v / 10) + "." + std::to_string(v % 10) + "\""; }
std::string volts_Json(uint64_t v)
{
    char text[32];
    // The part after the point is filled up with zeros to three digits. Without that, 5012 would
    // give "5.12" instead of "5.012".
    std::snprintf(text, sizeof(text), "\"%u.%03u\"", static_cast<unsigned>(v / 1000), static_cast<unsigned>(v % 1000));
    return text;
}
std::string fixed_Json(double v, int digits)
{
    char text[64];
    // snprintf rounds to the number of digits asked for, so a value of -5 with three digits gives
    // "-5.000".
    std::snprintf(text, sizeof(text), "\"%.*f\"", digits, v);
    return text;
}

// A label and the exact JSON text expected for it, quotes included.
struct labelled
{
    const char* label;
    std::string json;
};

// Builds the log of distinct values for a frame version, prints it as log version 3 and compares
// the listed items. With an object name the items are looked up in that child, such as one head,
// instead of in the frame. An ASSERT here leaves only this function, not the test that called it.
void expect_Summary_Items(uint16_t version, const std::vector<labelled>& items, const char* object = nullptr)
{
    const std::vector<uint8_t> bytes = distinct_Summary_Log(version);
    CHealthLog health(3, 0, logBufferView{});
    ASSERT_EQ(health.parse_Frames(bytes.data() + 1024, bytes.size() - 1024), STATUS_SUCCESS);
    ownedNode root = new_Root();
    ASSERT_EQ(health.print_Frames_JSON(root.get()), STATUS_SUCCESS);
    jsonTreeNode* frame = json_Node_At(root.get(), 0);
    // Checks that the frame was taken for a summary frame, as the labels would be missing in a
    // regular one and each item would fail by itself.
    ASSERT_EQ(name_Of(frame), "Summary Frame");
    if (object != nullptr)
    {
        frame = json_Node_Get(frame, object);
        ASSERT_NE(frame, nullptr) << object;
    }
    for (const labelled& e : items)
    {
        EXPECT_EQ(item(frame, e.label), e.json) << e.label;
    }
}
} // namespace

// Each summary item of a 1380h frame shows the field its label names, read
// from its own bytes.
TEST(HealthLogReports, Summary1380ItemsShowTheirOwnFields)
{
    // Gives the value that the builder writes at an offset of a 1380h frame. The expected texts
    // are made from the same source as the bytes, so the table holds only labels and offsets.
    const auto v = [](size_t offset) { return sm2_builder::distinct_Summary_Value(0x1380, offset); };
    // The cast to a signed 16-bit value comes before the division, so a value with its top bit set
    // is expected as a negative temperature.
    const auto degrees = [&](size_t offset) { return fixed_Json(static_cast<int16_t>(v(offset)) / 10.0, 3); };
    // The offsets are the point of this table: they tie each label to its place in the frame. The
    // last four items are expected as a constant 0 and not taken from an offset.
    expect_Summary_Items(0x1380, {
                                     {"Cumulative Spinups Last", counter_Json(v(84))},
                                     {"Cumulative Spinups Min", counter_Json(v(86))},
                                     {"UDS Time Stamp Min", counter_Json(v(90))},
                                     {"Number of Frames in 168 hrs", counter_Json(v(96))},
                                     {"Summary Frame Number", counter_Json(v(100))},
                                     {"Minimum Temperature", degrees(146)},
                                     {"Maximum Temperature", degrees(148)},
                                     {"Primary Temperature", degrees(144)},
                                     {"Last Motor Power", counter_Json(v(150))},
                                     {"Motor Power Minimum", counter_Json(v(152))},
                                     {"Motor Power Maximum", counter_Json(v(154))},
                                     {"12V Power Last", volts_Json(v(160))},
                                     {"12V Power Minimum", volts_Json(v(162))},
                                     {"12V Power Maximum", volts_Json(v(164))},
                                     {"5V Power Last", volts_Json(v(166))},
                                     {"5V Power Minimum", volts_Json(v(168))},
                                     {"5V Power Maximum", volts_Json(v(170))},
                                     {"TTR Last Powercycle", counter_Json(v(172))},
                                     {"TTR Last Powercycle Max", counter_Json(v(174))},
                                     {"Stag Spin up hold of Last", counter_Json(v(176))},
                                     {"Stag Spin Up hold of Max", counter_Json(v(178))},
                                     {"Last Relative Humidity", tenths_Json(v(240))},
                                     {"Relative Humidity Minimum", tenths_Json(v(242))},
                                     {"Relative Humidity Maximum", tenths_Json(v(244))},
                                     {"ISP Protection Last", counter_Json(v(518))},
                                     {"ISP Protection Min", counter_Json(v(520))},
                                     {"ISP Protection Max", counter_Json(v(522))},
                                     {"DOS SCans Pending Max", counter_Json(v(554))},
                                     {"Total Un Corrected Reads", counter_Json(v(780))},
                                     {"Cum Lifetime Sector Read", counter_Json(v(896))},
                                     {"Disparity Port A", std::to_string(v(1104))},
                                     {"Disparity Port B", std::to_string(v(1108))},
                                     {"Invalid Dword Port A", std::to_string(v(1112))},
                                     {"Invalid Dword Port B", std::to_string(v(1116))},
                                     {"LossSync Port A", std::to_string(v(1120))},
                                     {"LossSync Port B", std::to_string(v(1124))},
                                     {"Data Layer Port A", std::to_string(v(1128))},
                                     {"Data Layer Port B", std::to_string(v(1132))},
                                     {"Servo Spinup Time Min", "0"},
                                     {"Servo Spinup Time Max", "0"},
                                     {"flag 1", "0"},
                                     {"Frames saved", "0"},
                                 });
}

// Each item of the second head's object of a 1380h frame shows the field
// its label names, from that head's own block.
TEST(HealthLogReports, Summary1380HeadItemsShowTheirOwnFields)
{
    // The 1 selects the second head. Its values come from another block than those of the first,
    // so a report that always read the first head's block would not match.
    const auto v = [](size_t offset) { return sm2_builder::distinct_Summary_Head_Value(0x1380, 1, offset); };
    const auto i = [&](size_t offset) { return std::to_string(v(offset)); };
    // The offsets count from the start of the head's block. The two sector counts go through
    // counter_Json, as they may be large enough to be written as text. Some labels end in spaces,
    // which are part of the member's name.
    expect_Summary_Items(0x1380,
                         {
                             {"MRE Head Resistance Last", i(24)},
                             {"Second MRE Head Resistance Max", i(46)},
                             {"Asymmetry Last", i(58)},
                             {"Second Asymmetry Max", i(63)},
                             {"Cumulative Glist Entries", i(296)},
                             {"Sectors Read Foreground Host", counter_Json(v(80))},
                             {"Sectors Written Foreground Host  ", counter_Json(v(88))},
                             {"Reassign Commands", i(292)},
                             {"DAR Entries", i(300)},
                             {"DOS Ought to Scan", i(372)},
                             {"DOS Need to Scan", i(370)},
                             {"DOS Scrubs", i(368)},
                             {"Write Fault Scans Count", i(378)},
                             {"Read After Write High Fly Writes", i(382)},
                             {"Iteration Rad0 Min ", i(433)},
                             {"Iteration Rad1 Min ", i(435)},
                             {"Iteration Rad2 Min ", i(437)},
                             {"Iteration Rad0 Max ", i(439)},
                             {"Iteration Rad1 Max ", i(441)},
                             {"Iteration Rad2 Max ", i(443)},
                             {"Write Power on Time Seconds", i(448)},
                         },
                         "Head 1 Information");
}

// Each summary item of a 1280h frame shows the field its label names; the
// items of fields this layout does not carry are 0.
TEST(HealthLogReports, Summary1280ItemsShowTheirOwnFields)
{
    const auto v = [](size_t offset) { return sm2_builder::distinct_Summary_Value(0x1280, offset); };
    // The stored value is multiplied by 2.631579 and written with five decimals, so 100 would be
    // shown as "263.15790".
    const auto rv = [&](size_t offset) { return fixed_Json(static_cast<double>(v(offset)) * 2.631579, 5); };
    // The same label can sit elsewhere than in a 1380h frame: the last relative humidity is at 190
    // here and at 240 there. A field the layout lacks keeps its member, as 0 or as "0.000"
    // depending on the item's form.
    expect_Summary_Items(0x1280, {
                                     {"Customer ID", "\"" + std::to_string(v(22)) + "\""},
                                     {"BGMS Status", std::to_string(v(54))},
                                     {"Last Motor Power", counter_Json(v(150))},
                                     {"Motor Power Minimum", counter_Json(v(152))},
                                     {"Motor Power Maximum", counter_Json(v(154))},
                                     {"Last Relative Humidity", tenths_Json(v(190))},
                                     {"Relative Humidity Minimum", tenths_Json(v(192))},
                                     {"Relative Humidity Maximum", tenths_Json(v(194))},
                                     {"Last RV Absolute Mean Value", rv(196)},
                                     {"RV Absolute Mean Value Minumum", rv(198)},
                                     {"RV Absolute Mean Value Maximum", rv(200)},
                                     {"ISP Protection Last", counter_Json(v(518))},
                                     {"ISP Protection Min", counter_Json(v(520))},
                                     {"ISP Protection Max", counter_Json(v(522))},
                                     {"DOS SCans Pending Max", counter_Json(v(554))},
                                     {"Total Un Corrected Reads", counter_Json(v(780))},
                                     {"Cum Lifetime Sector Read", counter_Json(v(896))},
                                     {"Cumulative Spinups Last", "0"},
                                     {"Minimum Temperature", "\"0.000\""},
                                     {"12V Power Last", "\"0.000\""},
                                     {"TTR Last Powercycle", "0"},
                                 });
}

TEST(HealthLogReports, CountersTurnToTextFrom2To59AndTakeUnderscoreNames)
{
    ownedNode node = new_Root();
    // One below the bound is the largest value written as a number, and the bound itself on the
    // next line is the first one written as text.
    add_Counter_JSON(node.get(), "Total Number of Read Commands", (uint64_t{1} << 59) - 1);
    add_Counter_JSON(node.get(), "Cum Lifetime Sector Read", uint64_t{1} << 59);
    // The switch is global to the process and has to be set back, or the tests that run later
    // would get other member names. No ASSERT stands between the two lines, so none can skip the
    // reset.
    g_parserUnderscoreNames = true;
    add_Counter_JSON(node.get(), "Total Number of Write Commands", 5);
    g_parserUnderscoreNames = false;
    EXPECT_EQ(written(node.get()), R"j({"Total Number of Read Commands":576460752303423487,)j"
                                   R"j("Cum Lifetime Sector Read":"576460752303423488","total_number_of_write_commands":5})j");
}

// ---- the SM2 log's JSON reports ----

namespace
{
// A whole SATA log with its event area.
std::vector<uint8_t> sata_Log_With_Events(size_t frames)
{
    std::vector<uint8_t> log = sm2_builder::build_Log(sm2_builder::healthy_SATA_Log(frames, 100));
    // The event area is the last 10240 bytes of the log. Filled with zeros, it holds no events
    // until a test writes one.
    log.resize(log.size() + 10240, 0);
    return log;
}
} // namespace

TEST(SM2LogJson, ATAReportHoldsAttributesFramesAndTheEventLogOfItsVersion)
{
    std::vector<uint8_t> log = sata_Log_With_Events(2);
    // Found from the end of the log, so it stays right for any number of frames.
    const size_t area = log.size() - 10240;
    // Slots are 32 bytes long, so slot 4 starts 128 bytes into the area. The byte 4 further on
    // belongs to the time stamp of the same event.
    log[area + 32 * 4] = 5;       // event type 5 in slot 4
    log[area + 32 * 4 + 4] = 1;   // with a time stamp
    // The two letters in the log's header come back as the Software Name of the tester
    // identification.
    log[960] = 'T';
    log[961] = 'S';
    struct row
    {
        int version;
        const char* eventObject;
    };
    // The bytes are the same in each round. Only the version decides the name of the event object:
    // version 2 has the field log, 3 and 4 the critical one.
    for (const row r : {row{2, "Field Event Log"}, row{3, "Critical Event Log"}, row{4, "Critical Event Log"}})
    {
        SCOPED_TRACE(r.version);
        CSm2Log reader(r.version, log.data(), log.size(), false);
        ASSERT_EQ(reader.get_Status(), STATUS_SUCCESS);
        ownedNode root = new_Root();
        ASSERT_EQ(reader.parse_To_JSON(root.get()), STATUS_SUCCESS);
        // The order of the four objects is part of the report, so they are fetched by position and
        // then checked by name.
        ASSERT_EQ(json_Node_Size(root.get()), 4U);
        EXPECT_EQ(name_Of(json_Node_At(root.get(), 0)), "SM2 Tester Identification");
        EXPECT_EQ(name_Of(json_Node_At(root.get(), 1)), "SMART ATTRIBUTES");
        EXPECT_EQ(name_Of(json_Node_At(root.get(), 2)), "SM2 Log");
        EXPECT_EQ(name_Of(json_Node_At(root.get(), 3)), r.eventObject);
        EXPECT_EQ(written(json_Node_At(root.get(), 0)),
                  R"j({"Software Name":"TS","Software Version":"01.0.0","Equipment ID":"Unknown"})j");
        EXPECT_EQ(json_Node_Size(json_Node_At(root.get(), 2)), 2U);
    }
}

TEST(SM2LogJson, FramesAreReadFromTheLogsOwnFrameOffset)
{
    // The 4 KB-offset layout: frames from 5120, the header marker at 1040.
    std::vector<uint8_t> log = sata_Log_With_Events(2);
    // Moves the frames and the event area up by 4096 bytes. The event area stays the last part of
    // the log.
    log.insert(log.begin() + 1024, 4096, 0);
    // The first 16 bytes of the first frame are repeated at 1024, directly in front of the marker
    // at 1024 + 16. The source starts 4096 bytes later, so the two ranges do not overlap.
    std::copy(log.begin() + 5120, log.begin() + 5120 + 16, log.begin() + 1024);
    log[1040] = 0xFF;
    log[1041] = 0xFF;
    CSm2Log reader(2, log.data(), log.size(), false);
    ASSERT_EQ(reader.get_Status(), STATUS_SUCCESS);
    // The reader has to find the offset itself, as it gets only the version and the bytes. The
    // reports below depend on it: read from 1024, the frames would be mostly the inserted zeros.
    ASSERT_EQ(reader.get_Frame_Offset(), 5120);
    ownedNode frames = new_Root();
    EXPECT_EQ(reader.print_Frames_JSON(frames.get()), STATUS_SUCCESS);
    jsonTreeNode* rvw = json_Node_Get(frames.get(), "RVW SM2 Log");
    ASSERT_NE(rvw, nullptr);
    EXPECT_EQ(json_Node_Size(rvw), 2U);
    ownedNode summary = new_Root();
    EXPECT_EQ(reader.print_Summary_JSON(summary.get()), STATUS_SUCCESS);
    EXPECT_NE(json_Node_Get(summary.get(), "SM2 Summary RVW Data"), nullptr);
}

TEST(SM2LogJson, ShortAndBrokenLogsGiveAnErrorAndNoHalfReport)
{
    // Shorter than its event area.
    std::vector<uint8_t> log = sm2_builder::build_Log(sm2_builder::healthy_SATA_Log(1, 100));
    // 9000 bytes are less than the 10240 of the event area alone, so there is no place where that
    // area could start.
    log.resize(9000);
    CAtaSm2Log ata(2, 1024, logBufferView{log.data(), log.size(), log.size()});
    ownedNode root = new_Root();
    // The length is checked before anything is written, by the full report and by the parts alike.
    // The tree both were given is still {} afterwards.
    EXPECT_EQ(ata.parse_To_JSON(root.get()), STATUS_INVALID_LENGTH);
    EXPECT_EQ(ata.parse_Log_Parts(root.get()), STATUS_INVALID_LENGTH);
    EXPECT_EQ(written(root.get()), "{}");
    // A view without data is told apart from a short log and gives a general failure.
    EXPECT_EQ(CAtaSm2Log(2, 1024, logBufferView{}).parse_To_JSON(root.get()), STATUS_FAILURE);

    // Frames the health log refuses: the report says so even though the
    // event area is fine.
    std::vector<uint8_t> broken = sata_Log_With_Events(2);
    // Byte 19 of the first frame holds the head count. Zero makes the health log refuse the
    // frames, while the event area behind them is unchanged.
    broken[1024 + 19] = 0; // head count 0
    CAtaSm2Log refused(2, 1024, logBufferView{broken.data(), broken.size(), broken.size()});
    ownedNode tree = new_Root();
    // The refusal becomes the result of the whole report, but the event log is still added. A
    // caller has to look at the status and not judge by a filled tree.
    EXPECT_EQ(refused.parse_To_JSON(tree.get()), STATUS_VALIDATION_FAILURE);
    EXPECT_NE(json_Node_Get(tree.get(), "Field Event Log"), nullptr);

    // A reader that failed validation reports nothing.
    std::vector<uint8_t> garbage(20000, 0x5A);
    // The constructor does not throw for such bytes. Each report then returns STATUS_IN_PROGRESS
    // and leaves the tree empty.
    CSm2Log reader(2, garbage.data(), garbage.size(), false);
    ownedNode none = new_Root();
    EXPECT_EQ(reader.print_Frames_JSON(none.get()), STATUS_IN_PROGRESS);
    EXPECT_EQ(reader.parse_To_JSON(none.get()), STATUS_IN_PROGRESS);
    EXPECT_EQ(written(none.get()), "{}");
}

TEST(SM2LogJson, SASReportHasPage30AndFrames)
{
    // The log is used as built, without the event area that the SATA tests append.
    std::vector<uint8_t> log = sm2_builder::build_Log(sm2_builder::healthy_SAS_Log(2, 100));
    CSm2Log reader(2, log.data(), log.size(), false);
    ASSERT_EQ(reader.get_Status(), STATUS_SUCCESS);
    ownedNode root = new_Root();
    EXPECT_EQ(reader.parse_To_JSON(root.get()), STATUS_SUCCESS);
    jsonTreeNode* sm2 = json_Node_Get(root.get(), "SM2 Log");
    ASSERT_NE(sm2, nullptr);
    EXPECT_EQ(json_Node_Size(sm2), 2U);
    // This item belongs to SAS frames, so finding it shows that the interface was taken from the
    // frames and the matching items were added.
    EXPECT_NE(json_Node_Get(json_Node_At(sm2, 0), "Disparity Port A"), nullptr);
}
