// orvik's commands on a SAS drive whose every SCSI data-in answer comes back
// cut: one byte short of its natural length, or its header only, the bytes
// the drive did not move filled with a poison. Each command runs twice, with
// poison 00h and FFh: whatever it prints or saves must be the same both times
// (else it read a byte the drive never sent), no word of success may appear,
// and nothing that writes or changes the drive may follow a cut answer.
//
// The drive is a failing one wherever it can say so (its short self-test
// failed, its in-drive diagnostic ends with status 7), so that a success text
// is a wrong answer whatever else the program made of the cut bytes.
#include "orvik_exit_codes.h"
#include "orvik_main.h"
#include "orvik_settings.h"
#include "qov_fixture.h"

#include "scratch_dir.h"
#include "scsi_opcodes.h"
#include "scsi_service_actions.h"
#include "sim_drive_info_fixtures.h"
#include "sim_event_logs.h"
#include "sim_host.h"
#include "sm2_builder.h"
#include "sm2_health_scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using sim::Bytes;

namespace
{
// Power consumption mode page 1Ah/01h: active level (page byte 6) 3 with
// identifier 0, the level form that reads as on; the changeable values allow
// levels 1 and 3.
Bytes consumption_Page(uint8_t level)
{
    return {0x5A, 0x01, 0x00, 0x0C, 0, 0, level, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Self-test results log page 10h whose newest entry is a short background
// test (code 1) that failed in its read element (result 7) at hour 21000.
Bytes failed_Self_Test_Page()
{
    Bytes page(24, 0);
    page[0] = 0x10;
    page[3] = 0x14;   // page length: one 20-byte parameter
    page[5] = 0x01;   // parameter 0001h, the newest entry
    page[6] = 0x03;
    page[7] = 0x10;
    page[8] = 0x27;   // short background test, result 7
    page[9] = 0x01;
    sim::put_Be_Bytes(page, 10, 21000, 2);
    sim::put_Be_Bytes(page, 12, 4096, 8);
    return page;
}

sim::SimDriveSpec sweep_Drive()
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.scsiLogPages[0x1000] = failed_Self_Test_Page();
    // Made a year ago (the date of manufacture parameter, "YYYYWW" from page byte 8 on): in warranty.
    const std::string made = "20" + made_Weeks_Ago(52);
    std::copy(made.begin(), made.end(), spec.scsiLogPages[0x0E00].begin() + 8);
    spec.modePages[0x1A01] = consumption_Page(0x03);
    spec.changeableModePages[0x1A01] = consumption_Page(0x03);
    // A healthy SM2 log in the vendor SMART data (type 0), as large as a whole log of such a drive.
    Bytes smart = sm2_builder::build_Log(sm2_builder::healthy_SAS_Log());
    smart.resize(1024 + 1153024, 0);
    spec.customerSmartData[0x00] = smart;
    // The long command timeout log with one event, and a workload log of two records.
    sim::lctLogValues lct;
    lct.latestIndex = 1;
    lct.events[1].eventNumber = 1;
    lct.events[1].powerOnHours = 100;
    lct.events[1].completionTime = 700;
    lct.events[1].cdb = {0x28, 0, 0, 0, 0x10, 0, 0, 0, 8, 0};
    spec.scsiLogPages[0x3D02] = sim::lct_Scsi_Log(lct);
    Bytes header = sim::wlm_Log({sim::wlm_Header_Parameter("03")}, true);
    sim::put_Be_Bytes(header, 26, 2, 4);
    sim::add_Workload_Log(spec, header, {sim::wlm_Parameter(1, 0x3C), sim::wlm_Parameter(2, 0x3C)});
    return spec;
}

enum class eCut
{
    None,
    OneByteShort,
    HeaderOnly,            // every data-in answer, INQUIRY's too: the drive cannot even be told
    HeaderOnlyPastInquiry, // every data-in answer but INQUIRY's: the drive is known, the rest cut
};

struct sweepRun
{
    int status = -1;
    std::string out;
    std::map<std::string, std::string> files;   // name with its digits taken out -> contents
    std::vector<sim::CommandRecord> commands;
    std::vector<size_t> cutAnswers;
};

// Text of the run with the host's own folder named alike in every run, and
// without the banner's wall-clock line.
std::string without(std::string text, const std::string& part)
{
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at))
    {
        text.replace(at, part.size(), "<host>");
    }
    const std::string today = "\n Today: ";
    if (const size_t at = text.find(today); at != std::string::npos)
    {
        text.erase(at + 1, text.find('\n', at + 1) - at);
    }
    return text;
}

std::string read_File(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

sweepRun run_Orvik(const std::vector<std::string>& given, eCut cut, uint8_t poison)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDrive& drive = host.add_Drive(sweep_Drive());
    // The last in-drive diagnostic ended, and any new one ends, with its read element failed (7).
    drive.iddResult = 7;
    drive.iddEndsNs = 1;
    if (cut == eCut::OneByteShort)
    {
        drive.add_Fault(sim::one_Byte_Short_Fault().on_Scsi(-1).poisoned(poison));
    }
    else if (cut != eCut::None)
    {
        if (cut == eCut::HeaderOnlyPastInquiry)
        {
            drive.add_Fault(sim::pass_Fault().on_Scsi(0x12));
        }
        drive.add_Fault(sim::header_Only_Fault().on_Scsi(-1).poisoned(poison));
    }
    const std::string output = host.root() + "/out";
    fs::create_directories(output);

    std::vector<std::string> arguments = {"orvik", "-d", "/dev/sg0"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    arguments.insert(arguments.end(), {"--outputPath", output, "-v", "2"});
    std::vector<char*> argv;
    for (std::string& text : arguments)
    {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    sweepRun run;
    testing::internal::CaptureStdout();
    run.status = orvik_Main(static_cast<int>(arguments.size()), argv.data());
    run.out = without(testing::internal::GetCapturedStdout(), host.root());
    for (const fs::directory_entry& entry : fs::directory_iterator(output))
    {
        std::string name = entry.path().filename().string();
        std::erase_if(name, [](char c) { return c >= '0' && c <= '9'; });
        run.files[name] = read_File(entry.path());
    }
    run.commands = drive.log;
    run.cutAnswers = drive.cutAnswers;
    return run;
}

struct sweepCommand
{
    const char* name;
    std::vector<std::string> arguments;
    bool startsTest;      // the self-test or IDD start (SEND DIAGNOSTIC) belongs to the command
    bool mustFail;        // with any cut: the command's answer rests on what did not come back whole
    bool failsOnHeader;   // with the header only: nothing it reports came back (-i may show fields as absent)
};

void PrintTo(const sweepCommand& command, std::ostream* out)
{
    *out << command.name;
}

const std::vector<sweepCommand>& sweep_Commands()
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    static const std::vector<sweepCommand> commands = {
        {"device information", {"-i"}, false, false, false},
        {"health check", {"--qov"}, false, true, true},
        {"short self-test and clean", {"--korvaneClean", "--confirm", confirm}, true, true, true},
        {"short IDD", {"--idd", "short"}, true, true, true},
        {"IDD progress", {"--progress", "idd"}, false, false, true},
        {"Kelmstead info", {"--kelmsteadFeature", "info"}, false, false, true},
        {"Kelmstead set", {"--kelmsteadFeature", "disable"}, false, true, true},
        {"LCT pull", {"--lct"}, false, true, true},
        {"WLM pull", {"--wlm"}, false, true, true},
    };
    return commands;
}

// Words of success: none may follow a cut answer on this failing drive.
const std::vector<std::string>& good_Words()
{
    static const std::vector<std::string> words = {
        "completed without error", "PASSED", "No bad LBAs detected", "100% complete", "HEALTHY DRIVE",
        "Successfully", "Log saved to", "Korvane Clean completed", "has been started",
    };
    return words;
}

// Commands that write, set or change the drive.
bool writes_Drive(const sim::CommandRecord& command, bool startsTest)
{
    static const std::set<uint8_t> writeClass = {
        SCSI_FORMAT_UNIT,     SCSI_REASSIGN_BLOCKS,     SCSI_WRITE_6,
        SCSI_WRITE_10,        SCSI_WRITE_12,            SCSI_WRITE_16,
        SCSI_WRITE_AND_VERIFY_10, SCSI_WRITE_AND_VERIFY_12, SCSI_WRITE_AND_VERIFY_16,
        SCSI_WRITE_LONG_10,   SCSI_WRITE_SAME_10,       SCSI_WRITE_SAME_16,
        SCSI_WRITE_BUFFER,    SCSI_UNMAP,               SCSI_SANITIZE,
        SCSI_LOG_SELECT,      SCSI_MODE_SELECT_6,       SCSI_MODE_SELECT_10,
        SCSI_PERSISTENT_RESERVE_OUT, SCSI_WRITE_ATTRIBUTE, SCSI_SECURITY_PROTOCOL_OUT,
    };
    if (command.protocol != sim::Protocol::Scsi)
    {
        return false;
    }
    if (command.opcode == SCSI_SEND_DIAGNOSTIC)
    {
        // The request for the supported diagnostic pages (byte 1 PF only, no
        // self-test; a 4-byte list: a page header and nothing else) carries no setting.
        const bool pagesRequest = command.bytes.size() >= 5 && command.bytes[1] == 0b0001'0000 &&
                                  command.bytes[3] == 0x00 && command.bytes[4] == 0x04;
        return !startsTest && !pagesRequest;
    }
    if (command.opcode == SCSI_SERVICE_ACTION_OUT_16)
    {
        return command.bytes.size() > 1 && (command.bytes[1] & 0x1F) == SCSI_SA_WRITE_LONG_16;
    }
    return writeClass.contains(command.opcode);
}

std::string command_Text(const sim::CommandRecord& command)
{
    std::string text;
    char hex[4];
    for (const uint8_t byte : command.bytes)
    {
        snprintf(hex, sizeof(hex), "%02X ", byte);
        text += hex;
    }
    return text;
}

void check_Sweep(const sweepCommand& command, eCut cut)
{
    const sweepRun zero = run_Orvik(command.arguments, cut, 0x00);
    const sweepRun ones = run_Orvik(command.arguments, cut, 0xFF);
    ASSERT_FALSE(zero.cutAnswers.empty()) << "no answer was cut:\n" << zero.out;

    // What the drive did not send shows as a difference between the poisons.
    EXPECT_EQ(zero.out, ones.out);
    EXPECT_EQ(zero.status, ones.status);
    EXPECT_EQ(zero.files, ones.files);

    for (const sweepRun* run : {&zero, &ones})
    {
        for (const std::string& word : good_Words())
        {
            EXPECT_EQ(run->out.find(word), std::string::npos) << "\"" << word << "\" in:\n" << run->out;
        }
        if (command.mustFail || (cut != eCut::OneByteShort && command.failsOnHeader))
        {
            EXPECT_NE(eUtilityExitCode{run->status}, UTIL_EXIT_NO_ERROR) << run->out;
            // A pull or health check that failed leaves no file behind.
            EXPECT_TRUE(run->files.empty()) << run->files.begin()->first;
        }
        const auto firstCut = run->commands.begin() + static_cast<std::ptrdiff_t>(run->cutAnswers.front());
        const auto written = std::find_if(firstCut, run->commands.end(), [&command](const sim::CommandRecord& sent) {
            return writes_Drive(sent, command.startsTest);
        });
        EXPECT_TRUE(written == run->commands.end())
            << "after a cut answer: " << command_Text(*written) << "("
            << std::count_if(written, run->commands.end(),
                             [&command](const sim::CommandRecord& sent) { return writes_Drive(sent, command.startsTest); })
            << " such commands)";
    }
}

// The drive answers every command of the sweep whole when no fault cuts
// them: each command reaches the code it is meant to try.
TEST(ShortAnswerSweep, TheDriveAnswersEveryCommandWhenNothingIsCut)
{
    struct baseline
    {
        const char* name;
        std::vector<std::string> arguments;
        eUtilityExitCode status;
        std::string printed;
    };
    const std::vector<baseline> rows = {
        {"device information", {"-i"}, UTIL_EXIT_NO_ERROR, "SASTEST0"},
        {"health check", {"--qov"}, UTIL_EXIT_NO_ERROR, "HEALTHY DRIVE"},
        {"short self-test and clean", {"--korvaneClean", "--confirm",
                                       std::string(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION)},
         UTIL_EXIT_OPERATION_FAILURE, "Korvane Clean Failed!"},
        {"short IDD", {"--idd", "short"}, UTIL_EXIT_OPERATION_FAILURE, "IDD Failed!"},
        {"Kelmstead info", {"--kelmsteadFeature", "info"}, UTIL_EXIT_NO_ERROR, "Korvane Kelmstead: Enabled"},
        {"Kelmstead set", {"--kelmsteadFeature", "disable"}, UTIL_EXIT_NO_ERROR,
         "Successfully disabled Korvane Kelmstead!"},
        {"LCT pull", {"--lct"}, UTIL_EXIT_NO_ERROR, "Log saved to"},
        {"WLM pull", {"--wlm"}, UTIL_EXIT_NO_ERROR, "Log saved to"},
    };
    for (const baseline& row : rows)
    {
        SCOPED_TRACE(row.name);
        const sweepRun run = run_Orvik(row.arguments, eCut::None, 0x00);
        EXPECT_EQ(eUtilityExitCode{run.status}, row.status) << run.out;
        EXPECT_NE(run.out.find(row.printed), std::string::npos) << run.out;
        EXPECT_TRUE(run.cutAnswers.empty());
    }
}

class ShortAnswerSweep : public testing::TestWithParam<sweepCommand>
{
};

TEST_P(ShortAnswerSweep, OneByteShort)
{
    check_Sweep(GetParam(), eCut::OneByteShort);
}

TEST_P(ShortAnswerSweep, HeaderOnly)
{
    check_Sweep(GetParam(), eCut::HeaderOnly);
}

TEST_P(ShortAnswerSweep, HeaderOnlyPastInquiry)
{
    check_Sweep(GetParam(), eCut::HeaderOnlyPastInquiry);
}

INSTANTIATE_TEST_SUITE_P(Commands, ShortAnswerSweep, testing::ValuesIn(sweep_Commands()),
                         [](const testing::TestParamInfo<sweepCommand>& row) {
                             std::string name = row.param.name;
                             std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name;
                         });
} // namespace
