// Every output form of the report switch over the trees of a drive's SM2
// log, read back by readers no one here wrote: Python's json, csv and
// ast.literal_eval, and the metrics exposition parser of prometheus_client
// (which also must meet no series twice). The log is pulled by
// bellacrin_qovr from a simulated drive whose frames carry firmware texts
// with quotes, a backslash, commas, a line end, a carriage return, a tab and
// bytes that are no ASCII. Two trees are read: the health tree the older
// utility judges, and the log's own tree, which carries those texts.
#include "message_util.h"
#include "qov_health.h"
#include "qovr_run.h"
#include "report_readers.h"
#include "report_test_support.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "sm2_health_scenarios.h"
#include "sm2_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using namespace report_test;
using tessaly_parser::CMessageUtil;

// The four bytes of the firmware field of each frame (frame k takes text k).
const std::string FIRMWARE[] = {
    "\"\\,\n",         // a quote, a backslash, a comma, a line end
    "\r\t\xC3\xA9",    // a carriage return, a tab, a two-byte UTF-8 letter
    "\xE9=x'",         // a byte that is no UTF-8 (E9h), a formula start inside
    "a\"b,",           // a quote and a comma
};

// The drive's SM2 log, pulled into the folder by bellacrin_qovr; its path.
std::string pull_Log(const std::string &hostRoot, const std::string &folder)
{
    sim::SimHost host(hostRoot);
    sm2_builder::logValues log = sm2_builder::healthy_SATA_Log(4, 101);
    for (std::size_t k = 0; k < log.frames.size(); ++k)
    {
        log.frames[k].firmware = FIRMWARE[k];
    }
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    sm2_builder::frameValues summary;
    summary.version = 0x1280;
    summary.powerOnMicroseconds = 100ULL * 3600000000ULL;
    sim::add_Korvane_Logs(spec, {.attributes = log.attributes, .a2Frames = log.frames, .a1Frames = {summary}});
    host.add_Drive(spec);
    const qovrRun run = run_Qovr({"-d", "/dev/sg0", "--qov", "--outputPath", folder});
    EXPECT_NE(run.out.find("Successfully pulled SM2 log for device"), std::string::npos) << run.out;
    for (const auto &entry : fs::directory_iterator(folder))
    {
        if (entry.path().extension() == ".SM2")
        {
            return entry.path().string();
        }
    }
    ADD_FAILURE() << "no SM2 log in " << folder;
    return {};
}

// The health tree the older utility judges.
tree health_Tree(const std::string &logPath)
{
    const tessaly_parser::CSm2Log reader(2, logPath);
    tree root(json_Node_New(JSON_TYPE_OBJECT));
    std::string serial;
    EXPECT_EQ(build_SM2_Health_JSON(reader, root.get(), 60, 1, serial), 0);
    return root;
}

// The log's own tree, every frame with its firmware text.
tree log_Tree(const std::string &logPath)
{
    tessaly_parser::CSm2Log reader(2, logPath);
    tree root(json_Node_New(JSON_TYPE_OBJECT));
    EXPECT_EQ(reader.parse_To_JSON(root.get()), 0);
    return root;
}

struct readForm
{
    int mode;
    const char *reader;
};
// Every form a reader exists for: JSON (0 and any unknown mode), CSV rows
// (2), CSV columns (3, pairs of equal length), metrics (4), the Python
// dictionary (5) and the telemetry CSV (10).
const readForm FORMS[] = {{0, "json"}, {7, "json"}, {2, "csv"}, {3, "columns"}, {4, "metrics"}, {5, "literal"}, {10, "csv"}};

class ReportHealthTree : public testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string scratch = make_Test_Scratch_Dir();
        folder = scratch + "/out";
        fs::create_directory(folder);
        fs::create_directory(scratch + "/host");
        logPath = pull_Log(scratch + "/host", folder);
    }

    // Every form of the tree through its reader; the readers' outputs by mode.
    std::map<int, std::string> read_Every_Form(jsonTreeNode *root, const std::string &name)
    {
        std::map<int, std::string> outputs;
        for (const readForm &form : FORMS)
        {
            const std::string path = folder + "/" + name + "." + std::to_string(form.mode);
            const CMessageUtil report(root, path, form.mode);
            EXPECT_EQ(report.get_Status(), 0) << name << " mode " << form.mode;
            const readerResult read = read_With_Python(form.reader, path);
            EXPECT_EQ(read.status, 0) << name << " mode " << form.mode << ": " << read.output;
            outputs[form.mode] = read.output;
        }
        return outputs;
    }

    std::string folder;
    std::string logPath;
};
} // namespace

TEST_F(ReportHealthTree, TheHealthTreeIsReadInEveryForm)
{
    const tree root = health_Tree(logPath);
    const std::map<int, std::string> read = read_Every_Form(root.get(), "health");
    // The same items in every frame, and a count in two objects, are told
    // apart by the object that holds them.
    for (const char *sample : {
             "bellacrin_Idle_Time {\"device\":\"ZA1B2C3D\",\"path\":\"SM2 Log/Frame 1\"} 0.0\n",
             "bellacrin_Idle_Time {\"device\":\"ZA1B2C3D\",\"path\":\"SM2 Log/Frame 3\"} 0.0\n",
             "bellacrin_Frame_Count {\"device\":\"ZA1B2C3D\",\"path\":\"Log Parameters\"} 4.0\n",
             "bellacrin_Frame_Count {\"device\":\"ZA1B2C3D\",\"path\":\"SM2 Log\"} 4.0\n",
             "bellacrin_Host_Reset {\"device\":\"ZA1B2C3D\",\"path\":\"Qov Parameters\"} 0.0\n",
             // A series of its own keeps its labels.
             "bellacrin_Serial_Number {\"device\":\"ZA1B2C3D\",\"value\":\"ZA1B2C3D\"} nan\n",
         })
    {
        EXPECT_NE(read.at(4).find(sample), std::string::npos) << sample << read.at(4);
    }
}

TEST_F(ReportHealthTree, TheLogTreeKeepsEveryFirmwareTextInEveryForm)
{
    const tree root = log_Tree(logPath);
    const std::map<int, std::string> read = read_Every_Form(root.get(), "log");
    // How each reader gives the texts back (its output writes them as JSON
    // strings). CSV and Python keep them whole (a byte that is no UTF-8 reads
    // as U+FFFD from the CSV, as the letter E9h from the Python \xe9
    // escape; a CSV text that starts with a carriage return, as a formula
    // may, is kept text by a leading apostrophe); a metrics label has its line end escaped and every other
    // control character, and every byte that is no UTF-8, replaced by U+FFFD.
    const struct
    {
        int mode;
        const char *before;
        std::string texts[4];
    } cases[] = {
        {2, "\"Firmware Rev\",",
         {"\"\\\"\\\\,\\n\"]", "\"'\\r\\t\xC3\xA9\"]", "\"\xEF\xBF\xBD=x'\"]", "\"a\\\"b,\"]"}},
        {5, "\"Firmware Rev\":",
         {"\"\\\"\\\\,\\n\"", "\"\\r\\t\xC3\xA9\"", "\"\xC3\xA9=x'\"", "\"a\\\"b,\""}},
        // Each frame's text differs, so each series is its own: no path label.
        {4, "bellacrin_Firmware_Rev {\"device\":\"ZA1B2C3D\",\"value\":",
         {"\"\\\"\\\\,\\n\"}", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9\"}", "\"\xEF\xBF\xBD=x'\"}", "\"a\\\"b,\"}"}},
    };
    for (const auto &c : cases)
    {
        const std::string &output = read.at(c.mode);
        for (const std::string &text : c.texts)
        {
            const std::size_t at = output.find(text);
            ASSERT_NE(at, std::string::npos) << "mode " << c.mode << ": " << text;
            const std::size_t line = output.rfind('\n', at) + 1;
            EXPECT_NE(output.substr(line, at - line).find(c.before), std::string::npos)
                << "mode " << c.mode << ": " << output.substr(line, at - line + text.size());
        }
    }
}
