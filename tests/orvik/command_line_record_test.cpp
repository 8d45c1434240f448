// The settings record that the command line hands to the per-device run.
#include "orvik_command_line.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_seams.h"

namespace
{
// What one parse left behind, kept together so that a test can match the exit status with the
// record and the printed text of the same run. An empty exitStatus means the parse did not end the
// run; the tests require that before they trust the options.
struct parsed
{
    std::optional<eUtilityExitCode> exitStatus;
    // Its unusedWords and echoOptionWords are pointers into the caller's strings, not copies, so
    // they may be read only while those strings live.
    commandLine line;
    std::string out;
};

// Runs the option reading as main would, with a program name in front of the words, and catches
// what it prints. Standard output must be given back before returning, or the rest of the test
// program's output would be swallowed.
parsed parse(const std::vector<std::string>& words)
{
    std::vector<const char*> argv {"orvik"};
    for (const std::string& w : words)
    {
        // Borrowed pointers: they stay good because words is not changed here and belongs to the
        // caller.
        argv.push_back(w.c_str());
    }
    parsed result;
    testing::internal::CaptureStdout();
    result.exitStatus = parse_Utility_Options(static_cast<int>(argv.size()), argv.data(), result.line);
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

// A command line and the checks its record must pass. The check sees the options alone, so cases
// about the exit status, the output or the unused words call parse directly.
struct recordCase
{
    std::vector<std::string> words;
    std::function<void(const utilityOptions&)> check;
};

// Parses every case from a fresh record, so nothing carries over from one case to the next.
void expect_Records(const std::vector<recordCase>& cases)
{
    for (const recordCase& c : cases)
    {
        std::string trace;
        for (const std::string& w : c.words)
        {
            trace += w + " ";
        }
        // Names the command line in any failure inside check, whose own source line would not tell
        // which words were parsed.
        SCOPED_TRACE(trace);
        const parsed p = parse(c.words);
        // A fatal failure returns from this helper only: the cases after it are skipped, but the
        // calling test goes on with its next statement.
        ASSERT_FALSE(p.exitStatus.has_value());
        c.check(p.line.options);
    }
}
} // namespace

// Gives just a device and --qov, so every other value checked here is the one a run gets when its
// option is absent.
TEST(CommandLineRecord, DefaultsHandedOver)
{
    const parsed p = parse({"-d", "/dev/sg2", "--qov"});
    ASSERT_FALSE(p.exitStatus.has_value());
    const utilityOptions& o = p.line.options;
    EXPECT_EQ(o.verbosity, 1);
    EXPECT_EQ(o.handleList, std::vector<std::string>({"/dev/sg2"}));
    EXPECT_TRUE(o.explicitHandle);
    EXPECT_FALSE(o.allHandles);
    EXPECT_TRUE(o.qov);
    // The same number that the keyword "seg" selects in KeywordArguments, so that case proves the
    // keyword is accepted, not that it changes the mode.
    EXPECT_EQ(o.downloadMode, 3);
    EXPECT_EQ(o.segmentSize, 64);
    EXPECT_FALSE(o.segmentSizeGiven);
    EXPECT_EQ(o.errorLimit, 50);
    // Unset is -1 because 0 is a code the user can ask for: see --errorCode 0 in Numbers.
    EXPECT_EQ(o.errorCode, -1);
    EXPECT_FALSE(o.errorCodeGiven);
    EXPECT_EQ(o.epcFeature, -1);
    EXPECT_EQ(o.powerState, -1);
    EXPECT_EQ(o.commandDelay, 0U);
    EXPECT_EQ(o.logTransferLength, 0U);
    EXPECT_EQ(o.timeFrame, 0U);
    EXPECT_EQ(o.kelmsteadMode, 0);
    // The default mode 1 is also what "enable" records, so given is the one field that tells an
    // untouched condition from an enabled one.
    for (const powerConditionOption& c : o.powerConditions)
    {
        EXPECT_FALSE(c.given);
        EXPECT_EQ(c.mode, 1);
        EXPECT_FALSE(c.timerGiven);
    }
    EXPECT_FALSE(o.progressTest.has_value());
    EXPECT_FALSE(o.outputPath.has_value());
    EXPECT_FALSE(o.outputLog.has_value());
}

TEST(CommandLineRecord, HandlesScanWordsAndRepeatedOptions)
{
    expect_Records({
        {{"-d", "all", "-d", "/dev/sg3"},
         [](const utilityOptions& o) {
             // The scan word sets a flag and stays out of handleList; a named device beside it is
             // still recorded, so both flags can be true at once.
             EXPECT_TRUE(o.allHandles);
             EXPECT_TRUE(o.explicitHandle);
             EXPECT_EQ(o.handleList, std::vector<std::string>({"/dev/sg3"}));
         }},
        {{"-d", "/dev/sg1", "--device=/dev/sg4", "-d/dev/nvme0", "-d", "All"},
         [](const utilityOptions& o) {
             // The scan word is matched in lower case only: "All" is taken as a device name. The
             // other three handles cover the separate, the "=" and the attached spelling.
             EXPECT_FALSE(o.allHandles);
             EXPECT_EQ(o.handleList, std::vector<std::string>({"/dev/sg1", "/dev/sg4", "/dev/nvme0", "All"}));
         }},
        {{"-F", "ata", "--scanFlags", "sgtosd", "-F", "bogus", "-F", "SD", "-Fnvme"},
         [](const utilityOptions& o) {
             // Repeated scan flags add up instead of replacing one another. "bogus" and the
             // upper-case "SD" set nothing and do not end the run, and "sgtosd" does not count as
             // "sd".
             EXPECT_TRUE(o.scanFlags.ata);
             EXPECT_TRUE(o.scanFlags.sgtosd);
             EXPECT_TRUE(o.scanFlags.nvme);
             EXPECT_FALSE(o.scanFlags.sd);
             EXPECT_FALSE(o.scanFlags.scsi);
         }},
        // A later occurrence overwrites the earlier value.
        {{"-q", "-v", "3", "--downloadMode", "full", "--downloadMode", "deferred"},
         [](const utilityOptions& o) {
             EXPECT_EQ(o.verbosity, 3);
             EXPECT_EQ(o.downloadMode, 4);
         }},
        {{"-v", "-1"}, [](const utilityOptions& o) { EXPECT_EQ(o.verbosity, -1); }},
        {{"--SATInfo"}, [](const utilityOptions& o) { EXPECT_TRUE(o.sataInfo); }},
        {{"--usbChildInfo", "-w", "-t", "-g", "-i"},
         [](const utilityOptions& o) {
             // --usbChildInfo lands in the same field as --SATInfo in the case before.
             EXPECT_TRUE(o.sataInfo);
             EXPECT_TRUE(o.classTest);
             EXPECT_TRUE(o.isSupported);
             EXPECT_TRUE(o.getWS);
             EXPECT_TRUE(o.deviceInfo);
         }},
    });
}

TEST(CommandLineRecord, KeywordArguments)
{
    expect_Records({
        // A leading part of a download mode or EPC keyword selects it (an
        // empty one is refused: see EmptyKeywordsAreRefused).
        {{"--downloadMode", "seg"}, [](const utilityOptions& o) { EXPECT_EQ(o.downloadMode, 3); }},
        {{"--downloadMode", "f"}, [](const utilityOptions& o) { EXPECT_EQ(o.downloadMode, 1); }},
        {{"--downloadMode", "i"}, [](const utilityOptions& o) { EXPECT_EQ(o.downloadMode, 1); }},
        {{"--downloadMode", "immediate"}, [](const utilityOptions& o) { EXPECT_EQ(o.downloadMode, 1); }},
        {{"--EPCfeature", "dis"}, [](const utilityOptions& o) { EXPECT_EQ(o.epcFeature, 5); }},
        {{"--EPCfeature", "enable"}, [](const utilityOptions& o) { EXPECT_EQ(o.epcFeature, 4); }},
        {{"--transitionPower", "standby_y"},
         [](const utilityOptions& o) {
             // The power state is a number with its own flag beside it. The cases below expect 260
             // for "sleep", so the field must hold more than 8 bits.
             EXPECT_TRUE(o.transitionGiven);
             EXPECT_EQ(o.powerState, 1);
         }},
        {{"--transitionPower", "sleep"}, [](const utilityOptions& o) { EXPECT_EQ(o.powerState, 260); }},
        {{"--transitionPower", "idle_c"}, [](const utilityOptions& o) { EXPECT_EQ(o.powerState, 131); }},
        {{"--kelmsteadFeature", "limited"},
         [](const utilityOptions& o) {
             // "limited" raises the general set flag and its own flag as well as the mode; code
             // that looks at one of them must not assume the others are clear.
             EXPECT_TRUE(o.kelmsteadSet);
             EXPECT_EQ(o.kelmsteadMode, 3);
             EXPECT_TRUE(o.kelmsteadLimited);
             EXPECT_FALSE(o.kelmsteadInfo);
         }},
        {{"--kelmsteadFeature", "enable", "--kelmsteadFeature", "disable"},
         [](const utilityOptions& o) {
             // The later "disable" must leave no trace of the "enable" before it: a stale enable
             // flag next to mode 2 would ask for two opposite things.
             EXPECT_EQ(o.kelmsteadMode, 2);
             EXPECT_FALSE(o.kelmsteadEnable);
         }},
        {{"--kelmsteadFeature", "info"},
         [](const utilityOptions& o) {
             // "info" is a query, so it must not raise the flag that marks a change to the
             // feature.
             EXPECT_TRUE(o.kelmsteadInfo);
             EXPECT_FALSE(o.kelmsteadSet);
         }},
        {{"--idd", "long", "--poll"},
         [](const utilityOptions& o) {
             EXPECT_TRUE(o.idd);
             EXPECT_TRUE(o.iddLong);
             EXPECT_TRUE(o.poll);
         }},
        {{"-%", "idd"}, [](const utilityOptions& o) { EXPECT_EQ(o.progressTest, "idd"); }},
        {{"--confirm", "Q-ooggxkgefu-wfkw-nmkvwdc-amq-nbpri-rvtlrz-oigfnvq-la-unsd-cgj-fpwzcls-newwgujacc",
          "--korvaneClean"},
         [](const utilityOptions& o) {
             // The confirmation is accepted ahead of the option it accompanies, and each has its
             // own field.
             EXPECT_TRUE(o.confirmed);
             EXPECT_TRUE(o.korvaneClean);
         }},
    });
}

// An empty keyword (an unset shell variable) selects nothing: for every
// keyword option it is the argument error with its hint, and the run ends
// with 1 before anything is sent. A valid keyword of the same option is the
// control.
TEST(CommandLineRecord, EmptyKeywordsAreRefused)
{
    const struct
    {
        const char* option;
        const char* keyword;
    } rows[] = {
        {"downloadMode", "full"},   {"EPCfeature", "enable"}, {"transitionPower", "active"},
        {"idle_a", "enable"},       {"idle_b", "default"},    {"idle_c", "disable"},
        {"standby_z", "enable"},    {"standby_y", "enable"},  {"kelmsteadFeature", "info"},
        {"idd", "short"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.option);
        const std::string option = std::string("--") + row.option;
        // The whole output is compared, not a part of it, so any extra line printed with the
        // refusal fails the row.
        const std::string refusal = std::string("\nError in option --") + row.option +
                                    ". Invalid argument given ''.\nUse -h option to view command line help\n";
        // A separate empty word and a bare "=" are two ways to pass an empty argument, and both
        // must be refused alike.
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"-d", "/dev/sg0", option, ""}, std::vector<std::string>{"-d", "/dev/sg0", option + "="}})
        {
            const parsed empty = parse(words);
            EXPECT_EQ(empty.exitStatus, UTIL_EXIT_ERROR_IN_COMMAND_LINE);
            EXPECT_EQ(empty.out, refusal);
        }
        const parsed valid = parse({"-d", "/dev/sg0", option, row.keyword});
        EXPECT_FALSE(valid.exitStatus.has_value());
        EXPECT_EQ(valid.out, "");
    }
    // What the empty keyword used to select is not set either.
    const parsed epc = parse({"--EPCfeature", ""});
    // An empty string is a leading part of every keyword, so plain prefix matching would select
    // one; the field must still hold its unset value.
    EXPECT_EQ(epc.line.options.epcFeature, -1);
}

TEST(CommandLineRecord, PowerConditions)
{
    expect_Records({
        // A timer in milliseconds, truncated to 100 ms units; the mode stays.
        {{"--idle_a", "1550"},
         [](const utilityOptions& o) {
             const powerConditionOption& c = o.powerConditions[POWER_CONDITION_IDLE_A];
             EXPECT_TRUE(c.given);
             EXPECT_TRUE(c.timerGiven);
             // 1550 / 100 is 15.5, and the fraction is dropped.
             EXPECT_EQ(c.timer, 15U);
             EXPECT_EQ(c.mode, 1);
         }},
        {{"--idle_b", "99", "--standby_y", "disable", "--standby_z", "default", "--idle_c", "enable"},
         [](const utilityOptions& o) {
             // 99 ms is less than one unit and becomes 0, so timerGiven, not the value, tells that
             // a timer was asked for.
             EXPECT_EQ(o.powerConditions[POWER_CONDITION_IDLE_B].timer, 0U);
             EXPECT_TRUE(o.powerConditions[POWER_CONDITION_IDLE_B].timerGiven);
             EXPECT_EQ(o.powerConditions[POWER_CONDITION_STANDBY_Y].mode, 0);
             EXPECT_FALSE(o.powerConditions[POWER_CONDITION_STANDBY_Y].timerGiven);
             // "default" is recorded as 255, apart from 0 for "disable" and 1 for "enable".
             EXPECT_EQ(o.powerConditions[POWER_CONDITION_STANDBY_Z].mode, 255);
             EXPECT_EQ(o.powerConditions[POWER_CONDITION_IDLE_C].mode, 1);
             EXPECT_FALSE(o.powerConditions[POWER_CONDITION_IDLE_A].given);
             // A timer and a keyword both mark their condition as given.
             for (int i : {POWER_CONDITION_IDLE_B, POWER_CONDITION_IDLE_C, POWER_CONDITION_STANDBY_Z,
                           POWER_CONDITION_STANDBY_Y})
             {
                 EXPECT_TRUE(o.powerConditions[static_cast<size_t>(i)].given);
             }
         }},
        {{"--standby_z", "429496729599"},
         [](const utilityOptions& o) { EXPECT_EQ(o.powerConditions[POWER_CONDITION_STANDBY_Z].timer, 4294967295U); }},
    });
    // The limit applies after the division: 429496729599 / 100 is 4294967295, the largest 32-bit
    // value, while one millisecond more gives 4294967296 and is refused, not wrapped.
    EXPECT_EQ(parse({"--standby_z", "429496729600"}).exitStatus, UTIL_EXIT_ERROR_IN_COMMAND_LINE);
    EXPECT_EQ(parse({"--idle_a", "-100"}).exitStatus, UTIL_EXIT_ERROR_IN_COMMAND_LINE);
}

// --firmwareSlot and --fwBufferID write the same field, and a 0 given by the user is kept.
TEST(CommandLineRecord, Numbers)
{
    expect_Records({
        {{"--firmwareSlot", "7"}, [](const utilityOptions& o) { EXPECT_EQ(o.firmwareSlot, 7); }},
        {{"--fwBufferID", "0"}, [](const utilityOptions& o) { EXPECT_EQ(o.firmwareSlot, 0); }},
        {{"--delayCMDSegment", "59999"}, [](const utilityOptions& o) { EXPECT_EQ(o.commandDelay, 59999U); }},
        {{"--fwdlSegSize", "128"},
         [](const utilityOptions& o) {
             EXPECT_TRUE(o.segmentSizeGiven);
             EXPECT_EQ(o.segmentSize, 128);
         }},
        {{"--fwdlSegSize", "65535"}, [](const utilityOptions& o) { EXPECT_EQ(o.segmentSize, 65535); }},
        {{"--errorLimit", "10l"},
         [](const utilityOptions& o) {
             // The suffix is split from the number: "10l" gives 10 and sets the adjust flag.
             // "7logical" sets it too, while "7p" is accepted without it.
             EXPECT_EQ(o.errorLimit, 10);
             EXPECT_TRUE(o.errorLimitAdjust);
         }},
        {{"--errorLimit", "65535"},
         [](const utilityOptions& o) {
             EXPECT_EQ(o.errorLimit, 65535);
             EXPECT_FALSE(o.errorLimitAdjust);
         }},
        {{"--errorLimit", "7logical"}, [](const utilityOptions& o) { EXPECT_TRUE(o.errorLimitAdjust); }},
        {{"--errorLimit", "7p"}, [](const utilityOptions& o) { EXPECT_FALSE(o.errorLimitAdjust); }},
        {{"--timeFrame", "48"},
         [](const utilityOptions& o) {
             EXPECT_TRUE(o.timeFrameGiven);
             EXPECT_EQ(o.timeFrame, 48U);
         }},
        {{"--startPOH", "100.5", "--endPOH", "99.96"},
         [](const utilityOptions& o) {
             EXPECT_TRUE(o.startPOHGiven);
             // Compared with a float tolerance, as 99.96 has no exact binary form. The start lies
             // after the end here, and the parse still accepts the pair.
             EXPECT_FLOAT_EQ(o.startPOH, 100.5F);
             EXPECT_TRUE(o.endPOHGiven);
             EXPECT_FLOAT_EQ(o.endPOH, 99.96F);
         }},
        {{"--errorCode", "222"},
         [](const utilityOptions& o) {
             EXPECT_TRUE(o.errorCodeGiven);
             EXPECT_EQ(o.errorCode, 222);
         }},
        {{"--errorCode", "0"}, [](const utilityOptions& o) { EXPECT_EQ(o.errorCode, 0); }},
    });
}

TEST(CommandLineRecord, TransferLengthUnits)
{
    struct lengthCase
    {
        const char* text;
        uint32_t bytes;
    };
    // KB and MB count in thousands, KiB and MiB in 1024s, and BLOCKS and SECTORS in 512 bytes:
    // 3SECTORS is 3 x 512 = 1536.
    const std::vector<lengthCase> lengths {
        {"4096", 4096},          {"64KiB", 65536},         {"2BLOCKS", 1024},     {"3SECTORS", 1536},
        {"2KB", 2000},           {"1MB", 1000000},         {"1MiB", 1048576},     {"33MB", 33000000},
        {"512B", 512},           {"0", 0},
        // The largest log read: 65535 pages of 512 bytes.
        {"33553920", 33553920},  {"65535BLOCKS", 33553920},
    };
    for (const lengthCase& l : lengths)
    {
        const parsed p = parse({"--logTransferLength", l.text});
        ASSERT_FALSE(p.exitStatus.has_value()) << l.text;
        EXPECT_EQ(p.line.options.logTransferLength, l.bytes) << l.text;
    }
    // Unknown or lower-case units, a byte count beyond one log read (or 32
    // bits), and no digits.
    for (const char* text : {"2blocks", "64kib", "1TB", "1TiB", "4294967296", "5GB", "KiB", "", " 64KiB", "64 KiB",
                             "-1", "+1", "0x10", "33553921", "65536BLOCKS", "32MiB", "4294966784", "4GB", "3GiB"})
    {
        // The limit is on the bytes after the unit is applied: 32MiB is 33554432, 512 past
        // 33553920, and 4GB fits 32 bits but is still too long. Blanks and signs, which strtoul
        // would let through, are refused.
        EXPECT_EQ(parse({"--logTransferLength", text}).exitStatus, UTIL_EXIT_ERROR_IN_COMMAND_LINE) << text;
    }
}

TEST(CommandLineRecord, TextArguments)
{
    const std::string folder = make_Test_Scratch_Dir();
    expect_Records({
        // The firmware file name ends at the first blank.
        {{"--downloadFW", "fw.bin extra"},
         [](const utilityOptions& o) {
             EXPECT_TRUE(o.downloadRequested);
             EXPECT_EQ(o.firmwareFile, "fw.bin");
         }},
        {{"--downloadFW", std::string(4095, 'f')},
         [](const utilityOptions& o) { EXPECT_EQ(o.firmwareFile.size(), 4095U); }},
        {{"--validateSN", "ZA1B2C3D4E"},
         [](const utilityOptions& o) {
             EXPECT_TRUE(o.validateSN);
             // Ten characters were given and the first eight are kept.
             EXPECT_EQ(o.serialNumber, "ZA1B2C3D");
         }},
        {{"--outputPath", folder, "--outputLog", "health.csv"},
         [&](const utilityOptions& o) {
             // This check captures folder by reference, which holds because expect_Records calls
             // it before returning.
             EXPECT_EQ(o.outputPath, folder);
             EXPECT_EQ(o.outputLog, "health.csv");
         }},
    });
}

TEST(CommandLineRecord, WordsNoOptionTookAndEchoOptions)
{
    // The words stay the caller's: keep them alive while the record points at them.
    const std::vector<std::string> words {"first", "--echoC", "-d", "/dev/sg1", "--", "-i", "last"};
    const parsed p = parse(words);
    ASSERT_FALSE(p.exitStatus.has_value());
    // "first" does not stop the reading, so the -d after it still takes /dev/sg1. "--" does stop
    // it and is not itself listed, which leaves "-i" and "last" as plain words.
    ASSERT_EQ(p.line.unusedWords.size(), 3U);
    EXPECT_STREQ(p.line.unusedWords[0], "first");
    EXPECT_STREQ(p.line.unusedWords[1], "-i");
    EXPECT_STREQ(p.line.unusedWords[2], "last");
    ASSERT_EQ(p.line.echoOptionWords.size(), 1U);
    EXPECT_STREQ(p.line.echoOptionWords[0], "--echoC");
    EXPECT_TRUE(p.line.options.echoCommandLine);
    EXPECT_FALSE(p.line.options.deviceInfo);
}

TEST(CommandLineRecord, StrictOrderUnderPosixlyCorrect)
{
    // Starts from the real services so that only the environment lookup is replaced.
    tHostServices services = real_Host_Services();
    services.getEnv = [](const char* name) -> const char* {
        return std::string_view(name) == "POSIXLY_CORRECT" ? "1" : nullptr;
    };
    set_Host_Services(&services);
    const parsed p = parse({"-q", "word", "-d", "/dev/sg1"});
    // Put back before the first assertion: a failed ASSERT returns at once, and the services
    // pointer would be left aimed at a local that is gone.
    set_Host_Services(nullptr);
    ASSERT_FALSE(p.exitStatus.has_value());
    // -q stands before the first plain word, so it is still read and lowers the default 1 to 0.
    EXPECT_EQ(p.line.options.verbosity, 0);
    EXPECT_TRUE(p.line.options.handleList.empty());
    // "word", "-d" and "/dev/sg1" are all left over. Only their number is checked, because the
    // strings passed to parse were temporaries and the recorded pointers no longer lead anywhere.
    EXPECT_EQ(p.line.unusedWords.size(), 3U);
}
