// The command line of bellacrin_qovr: scan words, kept lengths, the output
// folder and file checks, the echo of the command line and the status rule.
#include "op_status.h"
#include "qovr_exit_codes.h"
#include "qovr_options.h"
#include "qovr_run.h"
#include "qovr_texts.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Runs the parser on the words as if they followed the program name. An empty result means that
// the run should go on with the filled options; a value is the exit code to stop with.
std::optional<eQovrExitCode> parse(const std::vector<std::string>& words, qovrOptions& options)
{
    std::vector<const char*> argv {"bellacrin_qovr"};
    for (const std::string& word : words)
    {
        // The pointers borrow from words, which outlives the parse call, so no copies are needed.
        argv.push_back(word.c_str());
    }
    return parse_Qovr_Command_Line(static_cast<int>(argv.size()), argv.data(), options);
}
} // namespace

TEST(QovrCommandLine, ScanFlagWordsRunToTheNextOption)
{
    qovrOptions options;
    // "ata" gives 0x1 and "usb" 0x2, together 0x3. The unknown word is passed over without
    // becoming a stray word, the repeated "ATA" changes nothing, and "-s" ends the list and is
    // still parsed as an option.
    EXPECT_FALSE(parse({"-F", "ata", "usb", "bogus", "ATA", "-s"}, options).has_value());
    EXPECT_EQ(options.scanFlags, 0x3U);
    EXPECT_TRUE(options.scan);
    EXPECT_TRUE(options.strayWords.empty());

    qovrOptions every;
    // Here the list runs to the end of the command line instead of to another option. The nine
    // words each add a bit of their own, 0x30F1C in total.
    EXPECT_FALSE(parse({"--scanFlags", "raid", "interfaceATA", "interfaceSCSI", "interfaceUSB", "interfaceNVME",
                        "sd", "sgtosd", "scsi", "nvme"},
                       every)
                     .has_value());
    EXPECT_EQ(every.scanFlags, 0x10U | 0x100U | 0x200U | 0x400U | 0x800U | 0x10000U | 0x20000U | 0x4U | 0x8U);
}

// Every spelling on an option line of the full help is taken, with the
// argument the line shows, and has the effect the help gives it.
TEST(QovrCommandLine, EveryOptionTheHelpShowsWorks)
{
    // --outputPath refuses a folder that does not exist, so its table entry needs a real one.
    const std::string folder = make_Test_Scratch_Dir();
    using check = std::function<bool(const qovrOptions&)>;
    struct effect
    {
        std::string argument;   // empty: the option takes none
        check holds;
    };
    // Keyed by the last spelling on the help line, which is the long one. A null check marks an
    // option that ends the run during parsing instead of setting a field.
    const std::map<std::string, effect> effects = {
        {"--scan", {"", [](const qovrOptions& o) { return o.scan; }}},
        {"--scanFlags", {"usb", [](const qovrOptions& o) { return o.scanFlags == 0x2; }}},
        {"--device", {"/dev/sg9", [](const qovrOptions& o) { return o.deviceHandle == "/dev/sg9"; }}},
        {"--deviceInfo", {"", [](const qovrOptions& o) { return o.deviceInfo; }}},
        {"--isSupported", {"", [](const qovrOptions& o) { return o.isSupported; }}},
        {"--isTulvo", {"", [](const qovrOptions& o) { return o.isTulvo; }}},
        {"--SATInfo", {"", [](const qovrOptions& o) { return o.satInfo; }}},
        {"--testUnitReady", {"", [](const qovrOptions& o) { return o.testUnitReady; }}},
        {"--qov", {"", [](const qovrOptions& o) { return o.qov; }}},
        {"--verbose", {"3", [](const qovrOptions& o) { return o.verbosity == 3; }}},
        {"--quiet", {"", [](const qovrOptions& o) { return o.verbosity == 0; }}},
        {"--version", {"", [](const qovrOptions& o) { return o.showVersion; }}},
        {"--license", {"", [](const qovrOptions& o) { return o.showLicense; }}},
        {"--echoCommandLine", {"", [](const qovrOptions& o) { return o.echoCommandLine; }}},
        {"--help", {"", nullptr}},   // the help itself, exit 0
        {"--onlyKorvane", {"", [](const qovrOptions& o) { return o.onlyKorvane; }}},
        {"--modelMatch", {"ZQ", [](const qovrOptions& o) { return o.modelMatch == "ZQ"; }}},
        {"--onlyFW", {"SC60", [](const qovrOptions& o) { return o.onlyFW == "SC60"; }}},
        {"--forceSCSI", {"", [](const qovrOptions& o) { return o.forceSCSI; }}},
        {"--forceATA", {"", [](const qovrOptions& o) { return o.forceATA; }}},
        {"--outputPath", {folder, [&folder](const qovrOptions& o) { return o.outputPath == folder; }}},
        {"--outputFile", {"new.csv", [](const qovrOptions& o) { return o.outputFile == "new.csv"; }}},
    };
    // The usage text goes to standard output, so it is captured and then read back line by line.
    // The option list under test therefore comes from the help itself.
    testing::internal::CaptureStdout();
    print_Utility_Usage(false);
    std::istringstream help(testing::internal::GetCapturedStdout());
    std::set<std::string> shown;
    for (std::string line; std::getline(help, line);)
    {
        // Option lines: one tab, then the spellings ("-v [0-4], --verbose [0 | 1 ...]").
        if (line.size() < 2 || line[0] != '\t' || line[1] != '-')
        {
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> spellings;
        for (std::string word; words >> word;)
        {
            // Only words that begin with a dash are spellings. From "-v [0-4], --verbose [0 | 1
            // ...]" this keeps "-v" and "--verbose"; "[0-4]," begins with a bracket and is
            // skipped.
            if (word.starts_with("-"))
            {
                // A comma may directly follow a spelling that takes no argument, and it is not
                // part of the option.
                spellings.push_back(word.ends_with(",") ? word.substr(0, word.size() - 1) : word);
            }
        }
        ASSERT_FALSE(spellings.empty()) << line;
        const auto found = effects.find(spellings.back());
        // An option added to the help without an entry in the table stops the test here, with the
        // help line as the message.
        ASSERT_NE(found, effects.end()) << line;
        for (const std::string& spelling : spellings)
        {
            SCOPED_TRACE(spelling);
            // Stores the table key, not the spelling, so the short and long forms count once in
            // the size comparison at the end.
            shown.insert(found->first);
            std::vector<std::string> given {spelling};
            if (!found->second.argument.empty())
            {
                given.push_back(found->second.argument);
            }
            // Fresh options for every spelling, so the short form cannot set the field that the
            // long form is then checked for.
            qovrOptions options;
            // Help returns an exit code where the other options return none. Its output is
            // captured only to keep it out of the test log.
            if (found->second.holds == nullptr)
            {
                testing::internal::CaptureStdout();
                EXPECT_EQ(parse(given, options), QOVR_EXIT_NO_ERROR);
                testing::internal::GetCapturedStdout();
                continue;
            }
            EXPECT_FALSE(parse(given, options).has_value());
            EXPECT_TRUE(found->second.holds(options));
            EXPECT_TRUE(options.strayWords.empty());
        }
    }
    // Each entry of the table is on an option line.
    EXPECT_EQ(shown.size(), effects.size());
}

TEST(QovrCommandLine, KeptLengthsAndSharedFlags)
{
    qovrOptions options;
    const std::string longModel(45, 'M');
    // 45 characters of model are kept as 40, and the 11 of the firmware as "ABCDEFGHI", 9
    // characters. satInfo gets set although --SATInfo itself is not given, and "x" must not end up
    // among the stray words.
    EXPECT_FALSE(parse({"--modelMatch", longModel, "--onlyFW", "ABCDEFGHIJK", "--usbChildInfo", "-%", "x",
                        "--cfg", "my.cfg"},
                       options)
                     .has_value());
    EXPECT_EQ(options.modelMatch, std::string(40, 'M'));
    EXPECT_EQ(options.onlyFW, "ABCDEFGHI");
    EXPECT_TRUE(options.satInfo);
    EXPECT_EQ(options.configFile, "my.cfg");
    qovrOptions empty;
    EXPECT_FALSE(parse({"--cfg", ""}, empty).has_value());
    EXPECT_EQ(empty.configFile, "");  // given, and empty: not the default name
    EXPECT_TRUE(options.strayWords.empty());
}

TEST(QovrCommandLine, OutputFolderMustExist)
{
    // The scratch folder exists but "missing" inside it is not created.
    const std::string folder = make_Test_Scratch_Dir() + "/missing";
    const qovrRun run = run_Qovr({"--outputPath", folder, "-V"});
    EXPECT_EQ(eQovrExitCode{run.status}, QOVR_EXIT_ERROR_IN_COMMAND_LINE);
    // The whole output is compared, so the version text that -V asks for must not appear: the
    // folder check ends the run first.
    EXPECT_EQ(run.out, "Err: --outputPath " + folder + " does not exist\n\n");
}

// An existing output file is refused whichever option comes first.
TEST(QovrCommandLine, ExistingOutputFileIsNeverOverwritten)
{
    const std::string folder = make_Test_Scratch_Dir();
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the first run looks for it.
    std::ofstream(folder + "/report.csv") << "kept\n";
    // The first two rows swap the option order, so the check cannot depend on the folder being
    // known when the file name is read. The third puts the folder into the name itself; the
    // message repeats the name as it was typed.
    struct
    {
        std::vector<std::string> arguments;
        std::string name;
    } const refused[] = {
        {{"--outputPath", folder, "--outputFile", "report.csv", "-V"}, "report.csv"},
        {{"--outputFile", "report.csv", "--outputPath", folder, "-V"}, "report.csv"},
        {{"--outputFile", folder + "/report.csv", "-V"}, folder + "/report.csv"},
    };
    for (const auto& row : refused)
    {
        const qovrRun run = run_Qovr(row.arguments);
        EXPECT_EQ(eQovrExitCode{run.status}, QOVR_EXIT_ERROR_IN_COMMAND_LINE) << row.name;
        EXPECT_EQ(run.out, "Err: --outputFile " + row.name + " already exist\n\n") << row.name;
    }
    // An empty name is no file name: the run goes on with the name it builds.
    for (const std::vector<std::string>& empty :
         {std::vector<std::string>{"--outputPath", folder, "--outputFile", "", "-q", "-V"},
          std::vector<std::string>{"--outputFile", "", "--outputPath", folder, "-q", "-V"}})
    {
        const qovrRun run = run_Qovr(empty);
        EXPECT_EQ(eQovrExitCode{run.status}, QOVR_EXIT_NO_ERROR);
        EXPECT_EQ(run.out.find("already exist"), std::string::npos) << run.out;
        // Parsing the same words directly shows why the run goes on: an empty name leaves
        // outputFile without a value, not holding an empty string.
        qovrOptions options;
        EXPECT_FALSE(parse(empty, options).has_value());
        EXPECT_FALSE(options.outputFile.has_value());
    }
    // The counterpart of the refusals: in the same folder, a name not yet taken is accepted.
    const qovrRun fresh = run_Qovr({"--outputFile", "new.csv", "--outputPath", folder, "-q", "-V"});
    EXPECT_EQ(eQovrExitCode{fresh.status}, QOVR_EXIT_NO_ERROR);
    // Reading the file after all the runs shows that neither the refused nor the accepted ones
    // touched its content.
    std::ifstream kept(folder + "/report.csv");
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "kept");
}

TEST(QovrCommandLine, EchoShowsTheWordsAsParsingLeavesThem)
{
    // The help's spelling is not echoed; the older one is.
    const qovrRun help = run_Qovr({"--echoCommandLine", "-q", "-V"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test; the version
    // details that follow are left open.
    EXPECT_EQ(help.out.rfind("-q -V \nVersion Info for bellacrin_qovr:\n", 0), 0U) << help.out;

    const qovrRun run = run_Qovr({"-d", "/dev/sg9", "stray", "--ECHOCOMMANDLINE", "-qi"});
    EXPECT_EQ(eQovrExitCode{run.status}, QOVR_EXIT_ERROR_IN_COMMAND_LINE);
    // Quiet: the echo is shown, the invalid-argument line and final line feed are not.
    EXPECT_EQ(run.out, "-d /dev/sg9 --ECHOCOMMANDLINE -qi stray \n");

    // Without a quiet option the invalid-argument line does appear. The shortened "--ECHO" is
    // accepted and echoed as typed, while neither "--" nor the "-" after it is echoed; the "-" is
    // reported as the invalid argument.
    const qovrRun loud = run_Qovr({"--ECHO", "-V", "--", "-"});
    EXPECT_EQ(loud.out.rfind("--ECHO -V \nInvalid argument: -\n", 0), 0U);
}

// An exit code is a type of its own: a command's status or a bare number
// never passes for one, nor it for a number, without saying so.
static_assert(!std::is_convertible_v<opStatus, eQovrExitCode>);
static_assert(!std::is_convertible_v<int, eQovrExitCode>);
// For this reason the tests above wrap run.status in eQovrExitCode{...} before comparing it with a
// named code.
static_assert(!std::is_convertible_v<eQovrExitCode, int>);

TEST(QovrCommandLine, LaterSuccessNeverHidesAnEarlierFailure)
{
    eQovrExitCode status = QOVR_EXIT_NO_ERROR;
    qovr_Set_Status(status, QOVR_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_EQ(status, QOVR_EXIT_OPERATION_NOT_SUPPORTED);
    // Success leaves the stored failure in place, so steps can report their results in any order
    // without clearing an earlier error.
    qovr_Set_Status(status, QOVR_EXIT_NO_ERROR);
    EXPECT_EQ(status, QOVR_EXIT_OPERATION_NOT_SUPPORTED);
    // A later failure does replace an earlier one, so after several failures the last one is the
    // exit code.
    qovr_Set_Status(status, QOVR_EXIT_OPERATION_FAILURE);
    EXPECT_EQ(status, QOVR_EXIT_OPERATION_FAILURE);
}
