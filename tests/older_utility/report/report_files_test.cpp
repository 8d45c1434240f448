// Files of the report output switch: names, replacing, and failures that
// reach the caller without leaving a partial file.
#include "message_util.h"
#include "parser_globals.h"
#include "report_test_support.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace report_test;
using tessaly_parser::CMessageUtil;
using tessaly_parser::farm_Head_Data_File_Name;

std::vector<std::string> folder_Entries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReportFiles, HeadDataNameIsCutInTheFileNameOnly)
{
    const struct
    {
        const char *output;
        const char *headData;
    } names[] = {
        {"farm.json", "farm_FARM_HEAD_DATA_FACT.csv"},
        {"farm", "farm_FARM_HEAD_DATA_FACT.csv"},
        {"out/run.1/farm", "out/run.1/farm_FARM_HEAD_DATA_FACT.csv"},
        {"out/run.1/farm.x.json", "out/run.1/farm.x_FARM_HEAD_DATA_FACT.csv"},
        {"./farm", "./farm_FARM_HEAD_DATA_FACT.csv"},
    };
    for (const auto &n : names)
    {
        EXPECT_EQ(farm_Head_Data_File_Name(n.output), n.headData) << n.output;
    }

    const std::string folder = make_Test_Scratch_Dir();
    std::filesystem::create_directory(folder + "/run.1");
    const tree root = parse(FARM_TREE);
    const CMessageUtil report(root.get(), folder + "/run.1/farm", 10);
    EXPECT_EQ(report.get_Status(), 0);
    EXPECT_EQ(folder_Entries(folder + "/run.1"), (std::vector<std::string>{"farm", "farm_FARM_HEAD_DATA_FACT.csv"}));
    EXPECT_EQ(folder_Entries(folder), (std::vector<std::string>{"run.1"}));
}

TEST(ReportFiles, AnExistingFileIsReplaced)
{
    const std::string folder = make_Test_Scratch_Dir();
    const std::string path = folder + "/report.txt";
    std::ofstream(path) << std::string(4096, 'z');
    const tree root = parse(R"j({"a": 1})j");
    const CMessageUtil report(root.get(), path, 1);
    EXPECT_EQ(report.get_Status(), 0);
    EXPECT_EQ(read_File(path), "a : 1\n");
    EXPECT_EQ(report.get_Output_Text(), "a : 1\n");
}

TEST(ReportFiles, FailuresReachTheCallerAndLeaveNoFile)
{
    const std::string folder = make_Test_Scratch_Dir();
    const tree root = parse(FARM_TREE);

    // No name, or a folder that does not exist: FILE OPEN ERROR.
    EXPECT_EQ(CMessageUtil(root.get()).get_Status(), 12);
    EXPECT_EQ(CMessageUtil(root.get(), folder + "/missing/report.csv", 2).get_Status(), 12);
    EXPECT_EQ(CMessageUtil(root.get(), folder + "/missing/farm.json", 10).get_Status(), 12);
    EXPECT_EQ(folder_Entries(folder), std::vector<std::string>{});

    // A file that cannot take the place of the name (a folder stands there):
    // ERROR WRITING FILE, and nothing half-written beside it.
    std::filesystem::create_directory(folder + "/taken");
    EXPECT_EQ(CMessageUtil(root.get(), folder + "/taken", 5).get_Status(), 24);
    EXPECT_EQ(folder_Entries(folder), (std::vector<std::string>{"taken"}));

    // In mode 10 a failing head data file leaves the telemetry file written.
    std::filesystem::create_directory(folder + "/farm_FARM_HEAD_DATA_FACT.csv");
    const CMessageUtil report(root.get(), folder + "/farm.json", 10);
    EXPECT_EQ(report.get_Status(), 24);
    EXPECT_EQ(folder_Entries(folder), (std::vector<std::string>{"farm.json", "farm_FARM_HEAD_DATA_FACT.csv", "taken"}));
    EXPECT_NE(read_File(folder + "/farm.json"), "");
}

// Without a file name nothing is made in the working folder, not even a
// scratch file for a moment: the folder is watched for creations.
TEST(ReportFiles, NoNameMakesNoFile)
{
    const std::string folder = make_Test_Scratch_Dir();
    const tree root = parse(R"j({"a": 1})j");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const int modes[] = {0, 1, 2, 3, 4, 5, 10};
    for (const int mode : modes)
    {
        EXPECT_EQ(CMessageUtil(root.get(), "", mode).get_Status(), 12) << mode;
    }
    EXPECT_EQ(CMessageUtil(root.get()).get_Status(), 12);
    std::filesystem::current_path(saved);
    // A file made in the watched folder shows, so that the check can fail.
    std::ofstream(folder + "/seen");
    std::vector<std::string> created;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
    {
        for (ssize_t at = 0; at < got;)
        {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            created.emplace_back(event->len > 0 ? event->name : "");
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    EXPECT_EQ(created, std::vector<std::string>{"seen"});
}

// A write cut short (here by the file size limit) is ERROR WRITING FILE and
// leaves neither the file nor a piece of it.
TEST(ReportFiles, AFailedWriteLeavesNoFile)
{
    const std::string folder = make_Test_Scratch_Dir();
    const tree root = parse(FARM_TREE);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const CMessageUtil report(root.get(), folder + "/farm.txt", 1);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(report.get_Status(), 24);
    EXPECT_EQ(folder_Entries(folder), std::vector<std::string>{});
}

TEST(ReportFiles, VerbosityLineCountsTheOutputText)
{
    const std::string folder = make_Test_Scratch_Dir();
    const tree root = parse(R"j({"a": 1})j");
    const int saved = tessaly_parser::g_verbosity;
    tessaly_parser::g_verbosity = 2;
    testing::internal::CaptureStdout();
    const CMessageUtil text(root.get(), folder + "/a.txt", 1);
    const CMessageUtil telemetry(root.get(), folder + "/farm.json", 10);
    const std::string output = testing::internal::GetCapturedStdout();
    tessaly_parser::g_verbosity = saved;
    // Mode 10 counts the JSON text, not the telemetry text; no line ends.
    const std::string json = telemetry.get_Output_Text();
    EXPECT_EQ(json, text.get_JSON_Text());
    EXPECT_EQ(output, "Loadbinbuf read 6 bytes into buffer.Loadbinbuf read " + std::to_string(json.size()) +
                          " bytes into buffer.");

    tessaly_parser::g_verbosity = 1;
    testing::internal::CaptureStdout();
    const CMessageUtil quiet(root.get(), folder + "/b.txt", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    tessaly_parser::g_verbosity = saved;
}
} // namespace
