// The workload log parser and its report: framing, versions, the accepted
// parameters, and the JSON of every layout compared whole. The logs are laid
// out field by field (sim_event_logs.h) with a different value in every field,
// so a field read from the wrong place or in the wrong byte order shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parser_globals.h"
#include "parser_json_items.h"
#include "sim_event_logs.h"
#include "tessaly_json.h"
#include "wlm_log.h"

using namespace tessaly_parser;
using sim::Bytes;
using sim::put_Field;

namespace
{
struct nodeDeleter
{
    void operator()(jsonTreeNode* node) const { json_Node_Delete(node); }
};
using ownedNode = std::unique_ptr<jsonTreeNode, nodeDeleter>;

std::string written(jsonTreeNode* node)
{
    char* text = json_Node_Write(node);
    std::string result = text != nullptr ? text : "";
    json_Text_Free(text);
    return result;
}

struct settingsScope
{
    int metric = g_metricOutput;
    bool underscore = g_parserUnderscoreNames;
    settingsScope(int newMetric, bool newUnderscore)
    {
        g_metricOutput = newMetric;
        g_parserUnderscoreNames = newUnderscore;
    }
    ~settingsScope()
    {
        g_metricOutput = metric;
        g_parserUnderscoreNames = underscore;
    }
};

struct parsed
{
    opStatus status;
    std::string json;
    std::vector<wlmRecord> records;
    bool hp01;
};

parsed parse(const Bytes& log, int32_t interfaceType = 8, int32_t detailLevel = 2, bool ataLayout = false,
             bool placeholder = false)
{
    ownedNode root(json_Node_New(JSON_TYPE_OBJECT));
    CWLM_Log parser(detailLevel, log.data(), static_cast<uint32_t>(log.size()), root.get(), interfaceType, ataLayout,
                    placeholder);
    return {parser.get_Status(), written(root.get()), parser.get_Records(), parser.is_HP01()};
}

// A version-3/4 header parameter with a value in every field.
Bytes header_Parameter(const std::string& version = "03", const std::string& signature = "KRV0")
{
    Bytes header = sim::wlm_Header_Parameter(version, 0x7C, signature);
    put_Field(header, 12, 11, 2);
    put_Field(header, 14, 258, 2);
    put_Field(header, 16, 12, 1);
    put_Field(header, 17, 0x0D0E, 2);
    put_Field(header, 20, 15, 1);
    put_Field(header, 22, 0x1314, 2);   // low byte first: 5139
    put_Field(header, 24, 16, 2);
    put_Field(header, 26, 17, 2);
    put_Field(header, 28, 3, 4);
    put_Field(header, 32, 1000, 8);
    put_Field(header, 40, 2000, 8);
    put_Field(header, 48, 5, 4);
    put_Field(header, 52, 6, 4);
    put_Field(header, 56, 9, 4);
    put_Field(header, 64, 40, 8);
    put_Field(header, 72, 30, 8);
    put_Field(header, 80, 7, 8);
    put_Field(header, 88, 8, 8);
    return header;
}

// An ATA-layout data parameter (64 bytes) with a value in every field.
Bytes ata_Parameter(uint16_t code)
{
    Bytes parameter = sim::wlm_Parameter(code, 0x3C);
    put_Field(parameter, 5, 45, 1);
    put_Field(parameter, 6, 515, 2);
    put_Field(parameter, 8, 100, 2);
    put_Field(parameter, 10, 0xB0, 1);
    put_Field(parameter, 11, 0x31, 1);
    put_Field(parameter, 12, 65536, 4);
    put_Field(parameter, 16, 70000, 4);
    put_Field(parameter, 20, 0x01020304, 4, true);
    put_Field(parameter, 24, 0x0A0B, 4, true);
    put_Field(parameter, 28, 21, 2);
    put_Field(parameter, 30, 22, 2);
    put_Field(parameter, 32, 23, 4);
    put_Field(parameter, 36, 24, 4);
    put_Field(parameter, 40, 25, 2);
    put_Field(parameter, 42, 26, 2);
    put_Field(parameter, 44, 0x00270028, 4);
    put_Field(parameter, 60, 0x0102, 2, true);
    return parameter;
}

const std::string SUMMARY =
    R"("WLM Log Summary":{"Power on Hours":258,"Total Number of Other Commands":3,)"
    R"("Total Number of LBAs Reads":1000,"Total Number of LBAs Written":2000,"Total Number of Write Commands":30,)"
    R"("Total Number of Read Commands":40,"Unrecovered Read":5,"Unrecovered Writes":6,)"
    R"("Total Number of Random Read Cmds":7,"Total Number of Random Write Cmds":8,)"
    R"("# of Task Management Operations":9})";

std::string ata_Node(const std::string& suffix)
{
    return R"("WLM Log Parameter )" + suffix +
           R"(":{"Maximum Temperature":45,"Power on Hours":515,"Idle Time in Seconds":100,)"
           R"("standby percentage":"full standby","minimum link rate port 0":"1.5 GBs",)"
           R"("minimum link rate port 1":"6.0 GBs","Total Number of LBAs Reads":65536,)"
           R"("Total Number of LBAs Written":70000,"Total Number of Write Commands":2571,)"
           R"("Total Number of Read Commands":16909060,"Total Number of Unrecoverable Reads Errors":21,)"
           R"("Total Number of Unrecoverable Write Errors":22,"Total Number of Random Read Cmds":23,)"
           R"("Total Number of Random Write Cmds":24,"Other Commands":25,"# of Task Management Operations":26})";
}
} // namespace

TEST(WlmLog, AtaVersion3ReportsTheSummaryAndEveryParameterInLogOrder)
{
    const Bytes log = sim::wlm_Log({header_Parameter(), ata_Parameter(1), ata_Parameter(0x1A)}, false);
    const parsed result = parse(log);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    EXPECT_EQ(result.json, "{" + SUMMARY + "," + ata_Node("1") + "," + ata_Node("1a") + "}");
    ASSERT_EQ(result.records.size(), 3U);
    EXPECT_EQ(result.records[2].parameterCode, 0x1A);
    EXPECT_EQ(result.records[2].logVersion, 3);
}

TEST(WlmLog, APageHeaderWithPageCode36hGivesTheSameRecords)
{
    const std::vector<Bytes> parameters = {header_Parameter(), ata_Parameter(1), ata_Parameter(2)};
    Bytes framed = sim::wlm_Log(parameters, true);
    framed[0] = 0xB6;   // page code 36h with the top bits set
    const parsed plain = parse(sim::wlm_Log(parameters, false));
    const parsed paged = parse(framed);
    ASSERT_EQ(paged.status, STATUS_SUCCESS);
    EXPECT_EQ(paged.json, plain.json);
    EXPECT_EQ(paged.records.size(), 3U);
}

// Byte 0 of the page header carries the page code in bits 5-0 and the DS
// and SPF flags in bits 7 and 6: every flag setting of page 36h is walked
// from offset 4.
TEST(WlmLog, ThePageCodeIsReadWithoutTheFlagBits)
{
    const std::vector<Bytes> parameters = {header_Parameter(), ata_Parameter(1), ata_Parameter(2)};
    const parsed plain = parse(sim::wlm_Log(parameters, false));
    ASSERT_EQ(plain.status, STATUS_SUCCESS);
    for (uint8_t pageByte : {uint8_t{0x36}, uint8_t{0x76}, uint8_t{0xB6}, uint8_t{0xF6}})
    {
        SCOPED_TRACE(static_cast<int>(pageByte));
        Bytes framed = sim::wlm_Log(parameters, true);
        framed[0] = pageByte;
        const parsed paged = parse(framed);
        ASSERT_EQ(paged.status, STATUS_SUCCESS);
        EXPECT_EQ(paged.json, plain.json);
        ASSERT_EQ(paged.records.size(), 3U);
        EXPECT_EQ(paged.records[2].parameterCode, 2);
    }
}

// A page header naming another page: a version-3/4 log whose first parameter
// is the header parameter becomes one header record of the first 128 bytes
// counted from the page header itself; any other first parameter is not
// supported. The flag bits beside the foreign code change nothing; page 36h
// naming a subpage (in either form) is another page too.
TEST(WlmLog, AForeignPageCodeIsNotWalked)
{
    const std::vector<Bytes> parameters = {header_Parameter(), ata_Parameter(1), ata_Parameter(2)};
    const std::pair<uint8_t, uint8_t> headers[] = {{0x37, 0}, {0x35, 0}, {0xF7, 0}, {0x30, 0}, {0x36, 1}, {0x76, 1}};
    for (const auto& [pageByte, subpage] : headers)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int{pageByte} << "/" << int{subpage});
        Bytes framed = sim::wlm_Log(parameters, true);
        framed[0] = pageByte;
        framed[1] = subpage;
        const parsed single = parse(framed);
        ASSERT_EQ(single.status, STATUS_SUCCESS);
        ASSERT_EQ(single.records.size(), 1U);
        EXPECT_EQ(single.records[0].parameterCode, 0);
        EXPECT_EQ(single.records[0].logVersion, 3);
        EXPECT_TRUE(std::equal(framed.begin(), framed.begin() + 128, std::begin(single.records[0].headerImage)));

        // Data parameters first: nothing is taken.
        Bytes dataFirst = sim::wlm_Log({ata_Parameter(1), ata_Parameter(2)}, true);
        dataFirst[0] = pageByte;
        dataFirst[1] = subpage;
        std::copy_n(framed.begin() + 4 + 62, 2, dataFirst.begin() + 4 + 62); // version text "03"
        const parsed refused = parse(dataFirst);
        EXPECT_EQ(refused.status, STATUS_NOT_SUPPORTED);
        EXPECT_EQ(refused.json, "{}");
        EXPECT_TRUE(refused.records.empty());
    }
}

TEST(WlmLog, VersionsAndFirstParametersThatAreNotTaken)
{
    struct row
    {
        const char* what;
        Bytes firstParameter;
        opStatus expected;
    };
    const std::vector<row> rows = {
        {"version 02", header_Parameter("02"), STATUS_NOT_SUPPORTED},
        {"version 01 with a 7Ch header", header_Parameter("01"), STATUS_NOT_SUPPORTED},
        {"version 03 with a 3Ch header", sim::wlm_Header_Parameter("03", 0x3C), STATUS_NOT_SUPPORTED},
        {"version 03 with a 7Dh header", sim::wlm_Header_Parameter("03", 0x7D), STATUS_NOT_SUPPORTED},
        {"a version text that is no number", header_Parameter("zz"), STATUS_IN_PROGRESS},
    };
    for (const row& r : rows)
    {
        const parsed result = parse(sim::wlm_Log({r.firstParameter, ata_Parameter(1)}, false));
        EXPECT_EQ(result.status, r.expected) << r.what;
        EXPECT_EQ(result.json, "{}") << r.what;
    }
}

TEST(WlmLog, ShortAndEmptyLogsAreRefusedWithoutReadingPastThem)
{
    EXPECT_EQ(parse(Bytes{}).status, STATUS_FAILURE);
    const Bytes header = header_Parameter();
    EXPECT_EQ(parse(Bytes(header.begin(), header.begin() + 40)).status, STATUS_INVALID_LENGTH);
    EXPECT_EQ(parse(Bytes{0x36, 0, 0, 4, 0, 0, 0}).status, STATUS_INVALID_LENGTH);
    ownedNode root(json_Node_New(JSON_TYPE_OBJECT));
    EXPECT_EQ(CWLM_Log(2, nullptr, 0, root.get(), 8, false, false).get_Status(), STATUS_FAILURE);
}

TEST(WlmLog, AParameterOfAnotherKindEndsTheWalkAfterTheAcceptedOnes)
{
    Bytes log = sim::wlm_Log({header_Parameter(), ata_Parameter(1), sim::wlm_Parameter(2, 0x10), ata_Parameter(3)},
                             false);
    const parsed result = parse(log);
    EXPECT_EQ(result.status, STATUS_SUCCESS);
    EXPECT_EQ(result.records.size(), 2U);
    // Data parameters are 3Ch or FCh long; 3Dh is another kind.
    const Bytes odd = sim::wlm_Log({header_Parameter(), ata_Parameter(1), sim::wlm_Parameter(2, 0x3D)}, false);
    EXPECT_EQ(parse(odd).records.size(), 2U);
    // A last parameter cut off by the end of the log is not taken either.
    Bytes cut = sim::wlm_Log({header_Parameter(), ata_Parameter(1), ata_Parameter(2)}, false);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(parse(cut).records.size(), 2U);
}

TEST(WlmLog, TheScsiLayoutKeeps128BytesOfLongParametersAndTheAtaLayout64)
{
    Bytes parameter = sim::wlm_Parameter(1, 0xFC);
    for (size_t i = 4; i < parameter.size(); ++i)
    {
        parameter[i] = static_cast<uint8_t>(i);
    }
    const Bytes log = sim::wlm_Log({header_Parameter(), parameter}, false);
    for (int32_t interfaceType : {1, 4, 8})
    {
        const parsed result = parse(log, interfaceType);
        ASSERT_EQ(result.records.size(), 2U) << interfaceType;
        const size_t kept = interfaceType == 8 ? 64 : 128;
        EXPECT_EQ(result.records[1].dataImage[kept - 1], kept - 1) << interfaceType;
        if (kept < 128)
        {
            EXPECT_EQ(result.records[1].dataImage[kept], 0) << interfaceType;
        }
    }
}

TEST(WlmLog, ScsiVersion3ParameterReport)
{
    Bytes parameter = sim::wlm_Parameter(2, 0x7C);
    put_Field(parameter, 14, 4000, 2);
    put_Field(parameter, 20, 60, 1);
    put_Field(parameter, 28, 31, 4);
    put_Field(parameter, 32, 0x100000000ULL, 8);
    put_Field(parameter, 40, 33, 8);
    put_Field(parameter, 48, 34, 4);
    put_Field(parameter, 52, 35, 4);
    put_Field(parameter, 56, 36, 4);
    put_Field(parameter, 64, 37, 8);
    put_Field(parameter, 72, 38, 8);
    put_Field(parameter, 80, 39, 8);
    put_Field(parameter, 88, 0xFFFFFFFFFFFFFFFFULL, 8);
    parameter[3] = 0x3C;   // a short parameter still fills 128 bytes from the log
    const parsed result = parse(sim::wlm_Log({header_Parameter(), parameter}, true), 1);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    EXPECT_EQ(result.json, "{" + SUMMARY +
                               R"(,"WLM Log Parameter 2":{"Power on Hours":4000,"Idle Time Resolution in Seconds":60,)"
                               R"("Other Commands":31,"Total Number of LBAs Reads":4294967296,)"
                               R"("Total Number of LBAs Written":33,"Total Number of Write Commands":38,)"
                               R"("Total Number of Read Commands":37,"Total Number of Unrecoverable Reads Errors":34,)"
                               R"("Total Number of Unrecoverable Write Errors":35,"Total Number of Random Read Cmds":39,)"
                               R"("Total Number of Random Write Cmds":"18446744073709551615",)"
                               R"("# of Task Management Operations":36}})");
}

TEST(WlmLog, DetailLevel3AndTheVariantsAddTheirItems)
{
    // Detail level 3: rows of the summary and the firmware revision.
    const parsed detailed = parse(sim::wlm_Log({header_Parameter(), ata_Parameter(1)}, false), 8, 3);
    EXPECT_NE(detailed.json.find(R"("Power on Hours":258,"Power on Hours Ratio":11,"Rated Workload Percentage":12,)"
                                 R"("Max Rated TB per Year":3342,"Idle Time Resolution":15,"Last Parameter Code":16,)"
                                 R"("Max Number of Data Parameters":17,"Total Number of Other Commands":3)"),
              std::string::npos)
        << detailed.json;
    EXPECT_NE(detailed.json.find(R"("# of Task Management Operations":26,"Firmware Revision":"258"})"),
              std::string::npos)
        << detailed.json;

    // Version 4 without the HP01 signature.
    Bytes header = header_Parameter("04");
    put_Field(header, 96, 0x123456789AULL, 8);
    put_Field(header, 126, 77, 2);
    const parsed v4 = parse(sim::wlm_Log({header, ata_Parameter(1)}, false));
    EXPECT_FALSE(v4.hp01);
    EXPECT_NE(v4.json.find(R"("Total Number of Random Write Cmds":8,"Total Number of Disc LBAs Read":78187493530,)"
                           R"("tLast PRAT Mode Timer Interval":77,"# of Task Management Operations":9})"),
              std::string::npos)
        << v4.json;
    EXPECT_NE(v4.json.find(R"("Other Commands":25,"LBA Reads from disc":2555944,"# of Task)"), std::string::npos)
        << v4.json;

    // The HP01 variant: the flash wear items instead.
    Bytes hp01 = header_Parameter("04", "HP01");
    put_Field(hp01, 96, 41, 4);
    put_Field(hp01, 100, 42, 4);
    put_Field(hp01, 104, 43, 4);
    put_Field(hp01, 108, 44, 4);
    put_Field(hp01, 112, 45, 4, true);
    const parsed flash = parse(sim::wlm_Log({hp01, ata_Parameter(1)}, false));
    EXPECT_TRUE(flash.hp01);
    EXPECT_NE(flash.json.find(R"("Power on Hours":258,"Percentage Endurance Used":5139,)"), std::string::npos)
        << flash.json;
    EXPECT_NE(flash.json.find(R"("Number of Failed Blocks Erases":41,"Number of Failed Page Programes":42,)"
                              R"("Average Number of Block Erases":43,"Average Number of Page Programes":44,)"
                              R"("Total Throttle Minutes":45,"# of Task)"),
              std::string::npos)
        << flash.json;
    EXPECT_EQ(flash.json.find("Disc LBAs"), std::string::npos);
    EXPECT_NE(flash.json.find(R"("Other Commands":25,"Number of Failed Blocks Erases":39,)"
                              R"("Number of Failed Page Programes":40,"Average Number of Block Erases":0,)"),
              std::string::npos)
        << flash.json;
}

TEST(WlmLog, CountersTurnToTextFrom2To59AndTakeUnderscoreLabels)
{
    Bytes below = header_Parameter();
    put_Field(below, 56, 0xFFFFFFFF, 4);
    Bytes parameter = ata_Parameter(1);
    const settingsScope settings(0, true);
    const parsed result = parse(sim::wlm_Log({below, parameter}, false));
    EXPECT_NE(result.json.find(R"({"WLM Log Summary":{"power_on_hours":258,"Total Number of Other Commands":3,)"),
              std::string::npos)
        << result.json;
    EXPECT_NE(result.json.find(R"("#_of_task_management_operations":4294967295})"), std::string::npos);

    ownedNode node(json_Node_New(JSON_TYPE_OBJECT));
    g_parserUnderscoreNames = false;
    add_Counter_JSON(node.get(), "Below", (1ULL << 59) - 1);
    add_Counter_JSON(node.get(), "At", 1ULL << 59);
    EXPECT_EQ(written(node.get()), R"({"Below":576460752303423487,"At":"576460752303423488"})");
}

TEST(WlmLog, StandbyAndLinkRateTexts)
{
    EXPECT_STREQ(wlm_Standby_Text(0xB0), "full standby");
    EXPECT_STREQ(wlm_Standby_Text(0xC0), "reserved");
    EXPECT_STREQ(wlm_Standby_Text(0x05), "no standby");
    EXPECT_STREQ(wlm_Standby_Text(0xA0), "90 to 100 % standby");
    EXPECT_STREQ(wlm_Link_Rate_Text(0x4), "Not Connected");
    EXPECT_STREQ(wlm_Link_Rate_Text(0x2), "3.0 GBs");
    EXPECT_STREQ(wlm_Link_Rate_Text(0x7), "6.0 GBs");
}

TEST(WlmLog, AtaLayoutOnAScsiInterfaceTakesItsVersionFromBytes1And2)
{
    Bytes log = sim::wlm_Log({header_Parameter("xx"), ata_Parameter(1)}, false);
    log[1] = 0x00;
    log[2] = 0x03;
    for (int32_t interfaceType : {1, 4})
    {
        const parsed result = parse(log, interfaceType, 2, true);
        ASSERT_EQ(result.status, STATUS_SUCCESS) << interfaceType;
        EXPECT_NE(result.json.find(ata_Node("1")), std::string::npos) << result.json;
    }
    // Other interfaces read the version text at 62: "xx" is no version.
    EXPECT_EQ(parse(log, 8, 2, true).status, STATUS_IN_PROGRESS);
}

TEST(WlmLog, Version1AtaParameterAndThePlaceholder)
{
    Bytes parameter = sim::wlm_Parameter(3, 0x3C);
    put_Field(parameter, 5, 50, 1);
    put_Field(parameter, 6, 600, 2);
    put_Field(parameter, 8, 61, 2);
    put_Field(parameter, 10, 0x30, 1);
    put_Field(parameter, 11, 0x12, 1);
    put_Field(parameter, 12, 62, 4);
    put_Field(parameter, 16, 63, 4);
    put_Field(parameter, 20, 64, 4, true);
    put_Field(parameter, 24, 65, 4, true);
    put_Field(parameter, 28, 66, 2);
    put_Field(parameter, 30, 67, 2);
    put_Field(parameter, 36, 68, 4);
    put_Field(parameter, 40, 69, 4);
    put_Field(parameter, 44, 70, 4);
    put_Field(parameter, 48, 71, 4);
    put_Field(parameter, 52, 72, 2);
    put_Field(parameter, 54, 73, 2);
    const Bytes log = sim::wlm_Log({sim::wlm_Header_Parameter("01", 0x3C), parameter}, false);
    const parsed plain = parse(log);
    ASSERT_EQ(plain.status, STATUS_SUCCESS);
    EXPECT_EQ(plain.json,
              R"({"WLM Log Parameter 3":{"Power on Hours":600,"Idle Time in Seconds":61,"Maximum Temperature":50,)"
              R"("standby percentage":"20 to 29 % standby","minimum link rate port 0":"3.0 GBs",)"
              R"("minimum link rate port 1":"1.5 GBs","Other Commands":72,"Total Number of LBAs Reads":62,)"
              R"("Total Number of LBAs Written":63,"Total Number of Write Commands":65,)"
              R"("Total Number of Read Commands":64,)"
              R"("Total Number of Reads Exceeding Default Error Recovery Limit":66,)"
              R"("Total Number of Write Exceeding Default Error Recovery Limit":67,)"
              R"("Total Number of NON-NCQ Reads Commands":68,"Total Number of NON-NCQ Write Commands":69,)"
              R"("Total Number of Random Read Cmds":70,"Total Number of Random Write Cmds":71,)"
              R"("# of Task Management Operations":73}})");
    // With the placeholder asked for, the version-1 header record adds it.
    const parsed withPlaceholder = parse(log, 8, 2, false, true);
    EXPECT_EQ(withPlaceholder.json.rfind(R"({"WLS Summary":{"Power on Hours":" -1 ",)", 0), 0U)
        << withPlaceholder.json;
}

TEST(WlmLog, MetricModeSummaryAndSources)
{
    const settingsScope settings(1, false);
    Bytes header = header_Parameter();
    put_Field(header, 14, 1234, 2);
    Bytes parameter = sim::wlm_Parameter(0x1A, 0x3C);
    put_Field(parameter, 14, 9, 2);
    const parsed result = parse(sim::wlm_Log({header, sim::wlm_Parameter(1, 0x3C), sim::wlm_Parameter(2, 0x3C),
                                              parameter},
                                             false),
                                1);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    EXPECT_EQ(result.json.find("WLM Log Summary"), std::string::npos);
    EXPECT_EQ(result.json.rfind(R"({"":{"name":"work_load","labels":{"stat_type":"power on","units":"ratio",)"
                                R"("metric_source":"scsi-log-page:0x36,0:0x0:0"},"value":11},)"
                                R"("":{"name":"work_load","labels":{"stat_type":"power on","units":"hours",)"
                                R"("metric_source":"scsi-log-page:0x36,0:0x0:0"},"value":1234},)",
                                0),
              0U)
        << result.json;
    EXPECT_NE(result.json.find(R"("WLM Log Parameter 1a":{"Power on Hours":"9","":{"name":"work load",)"
                               R"("labels":{"stat_type":"power_on","units":"hours",)"
                               R"("metric_source":"scsi-log-page:0x36,0:0x1a:3"},"value":9})"),
              std::string::npos)
        << result.json;
}
