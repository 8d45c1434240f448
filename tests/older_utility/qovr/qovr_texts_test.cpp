// The fixed texts of bellacrin_qovr compared whole: banner, usage, usage
// errors, version block, result texts, the final line feed and the SG_IO dump.
#include "qovr_run.h"
#include "qovr_texts.h"

#include "host_seams.h"
#include "parser_globals.h"

#include <scsi/sg.h>

#include <gtest/gtest.h>

#include <string>

TEST(QovrTexts, NoArgumentShowsBannerAndShortUsage)
{
    const qovrRun run = run_Qovr({});
    EXPECT_EQ(run.status, 1);
    // The run's final line feed is added here, since the golden text stops before it.
    EXPECT_EQ(run.out, qovr_Banner() + qovr_Golden("usage_short.txt") + "\n");
}

TEST(QovrTexts, HelpShowsBannerAndFullUsage)
{
    // A leading part such as --he is enough for a long option as long as it fits no other one.
    for (const char* help : {"-h", "--help", "--he"})
    {
        const qovrRun run = run_Qovr({help});
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_EQ(run.out, qovr_Banner() + qovr_Golden("usage_full.txt") + "\n") << help;
    }
}

// An unknown or ambiguous option and a missing argument are usage errors:
// the offending word named in one line on standard error in the option
// parser's words, then the banner and the help, and exit 1.
TEST(QovrTexts, UsageErrorsNameTheWordThenShowTheHelp)
{
    struct
    {
        std::vector<std::string> arguments;
        std::string err;
    } const cases[] = {
        {{"--bogus"}, "unknown option -- bogus"},
        {{"--bogus=1"}, "unknown option -- bogus=1"},
        {{"-x"}, "unknown option -- x"},
        {{"-ix"}, "unknown option -- x"},        // inside a group of letters
        {{"--o", "name"}, "ambiguous option -- o"},   // onlyKorvane, onlyFW, outputPath, outputFile
        {{"-d"}, "option requires an argument -- d"},
        {{"--modelMatch"}, "option requires an argument -- modelMatch"},
        {{"--qov=1"}, "option doesn't take an argument -- qov"},
        {{"--License"}, "unknown option -- License"},   // the two spellings of the help only
        {{"-d", "/dev/sg0", "-i", "--bogus"}, "unknown option -- bogus"},
    };
    // The last row puts valid options ahead of the bad word: the output is still just banner and
    // help, so neither -d nor -i has printed anything by then. A value stays part of the reported
    // word, as in bogus=1.
    for (const auto& c : cases)
    {
        const qovrRun run = run_Qovr(c.arguments);
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.err, "bellacrin_qovr: " + c.err + "\n");
        EXPECT_EQ(run.out, qovr_Banner() + qovr_Golden("usage_full.txt") + "\n") << c.err;
    }
}

TEST(QovrTexts, StrayWordIsAnInvalidArgument)
{
    // Only the first stray word is named, although "more" is one too. The message goes to standard
    // output with no banner before it, unlike the option errors above.
    const qovrRun run = run_Qovr({"-d", "/dev/sg0", "extra", "-i", "more"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Invalid argument: extra\n\n");
}

TEST(QovrTexts, VerbosityMustBeALevelOfZeroToFour)
{
    // In turn: no number, one above the top, one below the bottom, empty, a digit with text behind
    // it, and a number too large for a 32-bit int. The -V that follows would end with 0 by itself,
    // so exit 1 shows that the level was refused.
    for (const char* level : {"x", "5", "-1", "", "2x", "99999999999"})
    {
        const qovrRun run = run_Qovr({"-v", level, "-V"});
        EXPECT_EQ(run.status, 1) << level;
        EXPECT_EQ(run.out, std::string("Err: --verbose ") + level + " is not a verbosity level (0 to 4)\n\n")
            << level;
    }
    // The highest level and quiet are taken; the report printers and log
    // parsers see the same level.
    EXPECT_EQ(run_Qovr({"-v", "4", "-V"}).status, 0);
    // The utility runs in this process, so the parser's global keeps the level after the run
    // returns. It has to be read before the next run, which sets a level of its own.
    EXPECT_EQ(tessaly_parser::g_verbosity, 4);
    const qovrRun quiet = run_Qovr({"--verbose", "0", "-V"});
    EXPECT_EQ(quiet.status, 0);
    // rfind with position 0 tries the start of the text only, so this is a "starts with" check: at
    // level 0 no banner comes first.
    EXPECT_EQ(quiet.out.rfind("Version Info for bellacrin_qovr:\n", 0), 0U);
}

TEST(QovrTexts, VersionBlockAfterTheBanner)
{
    const qovrRun run = run_Qovr({"-V", "-d", "/dev/sg0", "-i"});
    EXPECT_EQ(run.status, 0);
    // The fixed part stops at the endianness label, because the values from there on depend on the
    // machine running the test.
    const std::string head = qovr_Banner() +
                             "Version Info for bellacrin_qovr:\n"
                             "\tUtility Version: 2.3.2\n"
                             "\tLibrary Version: 2_2_3\n"
                             "\tBuild Date: Jun  6 2022\n"
                             "\tCompiled Architecture: X86_64\n"
                             "\tDetected Endianness: ";
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    // The block ends with the operating-system name and its line feed; the
    // final line feed follows; no device is touched.
    const size_t name = run.out.find("\n\tOperating System Name: ");
    // This has to stop the test: npos + 1 wraps to 0, and the search below would then start at the
    // top of the output and judge an unrelated line feed.
    ASSERT_NE(name, std::string::npos);
    // The match itself begins with a line feed, which name + 1 steps over. The next one must be
    // the last but one character: in an output of 300 characters it stands at 298 and the final
    // line feed at 299.
    EXPECT_EQ(run.out.find('\n', name + 1), run.out.size() - 2);
    EXPECT_EQ(run.out.find("/dev/sg0"), std::string::npos);

    // Quiet: no banner and no final line feed.
    const qovrRun quiet = run_Qovr({"-q", "-V"});
    EXPECT_EQ(quiet.out.rfind("Version Info for bellacrin_qovr:\n", 0), 0U);
    EXPECT_FALSE(quiet.out.ends_with("\n\n"));
    EXPECT_TRUE(quiet.out.ends_with("\n"));
}

// The help shows --license; the older spelling LICENSE and a leading part
// of either works the same: the licence texts after the banner, exit 0.
TEST(QovrTexts, LicenseByEitherSpellingOrALeadingPart)
{
    for (const char* word : {"--license", "--lic", "--l", "--LICENSE", "--LICE"})
    {
        SCOPED_TRACE(word);
        const qovrRun run = run_Qovr({word});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // A fatal check, since substr below throws when the output is shorter than the banner.
        ASSERT_EQ(run.out.rfind(qovr_Banner(), 0), 0U);
        const std::string texts = run.out.substr(qovr_Banner().size());
        EXPECT_EQ(texts.rfind("KORVANE END USER LICENSE AGREEMENT", 0), 0U);
        const size_t lgpl = texts.find("GNU LESSER GENERAL PUBLIC LICENSE");
        const size_t mpl = texts.find("Mozilla Public License Version 2.0");
        const size_t apache = texts.find("Apache License");
        // The four checks work together. npos is the largest size_t, so a missing second text
        // passes the first comparison but fails the next, as nothing is greater than npos. A
        // missing last text would pass both comparisons and needs a check of its own.
        EXPECT_NE(lgpl, std::string::npos);
        EXPECT_LT(lgpl, mpl);
        EXPECT_LT(mpl, apache);
        EXPECT_NE(apache, std::string::npos);
        // The older utility's form has no device-library notice before the MPL.
        EXPECT_EQ(texts.find("SOURCE CODE files of the tessaly-*libs"), std::string::npos);
    }
}

TEST(QovrTexts, HealthResultTexts)
{
    // The codes are matched one by one, not by range: 103, 191 and 204 lie right beside known
    // codes and still get the fallback text, as do 1 and -1.
    struct
    {
        int code;
        const char* text;
    } const cases[] = {
        {0, "HEALTHY DRIVE"},
        {4, "Not supported"},
        {80, "CSV output not supported"},
        {81, "Insufficient data for csv output"},
        {100, "CAUTION: High temperature detected - check ventilation"},
        {101, "CAUTION: Check connection cable"},
        {102, "CAUTION: Shock detected - check operating environment"},
        {105, "CAUTION: Possible vibration - check operating environment"},
        {106, "CAUTION: Excessive resets"},
        {190, "CAUTION: PERFORM BACKUP"},
        {192, "CAUTION: PERFORM REBUILD!!!"},
        {200, "ERROR: BACKUP IMMEDIATELY"},
        {201, "ERROR: BACKUP IMMEDIATELY"},
        {202, "ERROR: BACKUP IMMEDIATELY"},
        {203, "ERROR: BACKUP IMMEDIATELY"},
        {220, "ERROR: BACKUP IMMEDIATELY"},
        {204, "Couldn't decode error"},
        {103, "Couldn't decode error"},
        {191, "Couldn't decode error"},
        {1, "Couldn't decode error"},
        {-1, "Couldn't decode error"},
    };
    for (const auto& row : cases)
    {
        // A starting value that no row expects, so a code for which the function leaves the string
        // alone shows as a mismatch.
        std::string text = "unchanged";
        get_Health_Result_Text(row.code, text);
        EXPECT_EQ(text, row.text) << row.code;
    }
    testing::internal::CaptureStdout();
    // The exclamation marks directly after REBUILD belong to the text of code 192; those between
    // the tabs are the frame of the line.
    print_Health_Result_Line(192);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\t!!!\tCAUTION: PERFORM REBUILD!!! 192\t!!!\n\n");
}

TEST(QovrTexts, HelpEntriesOutsideTheUsage)
{
    // One capture spans all six calls, so their order and the line feeds between entries are
    // compared too. The argument true gives the short form without the description.
    testing::internal::CaptureStdout();
    print_Input_Log_Help(false);
    print_Input_Log_Help(true);
    print_Get_WS_Help(false);
    print_Get_WS_Help(true);
    print_Is_Sorbel_Help(false);
    print_Is_Sorbel_Help(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\t--inputLog [log file name]\n\t\tUse this option to pass a log into the tool for parsing.\n\n"
              "\t--inputLog [log file name]\n\n"
              "\t-g, --getWS\n\t\tCheck if the device is a Korvane supported device to query for warranty and "
              "rescue Information\n"
              "\t-g, --getWS\n"
              "\t-k, --isSorbel\n\t\tCheck if the device is a Korvane Zentrup device or not\n"
              "\t-k, --isSorbel\n");
}

TEST(QovrTexts, SgIoHeaderDump)
{
    // The dump is called directly here, not through run_Qovr, so the test sets the time zone and
    // the fixed clock itself.
    setenv("TZ", "UTC", 1);
    tzset();
    tHostServices services = real_Host_Services();
    services.wallClock = [] { return static_cast<time_t>(QOVR_TEST_CLOCK); };
    set_Host_Services(&services);
    // Value initialization zeroes the fields not set below; the expected dump shows them as 0, 0x0
    // or (nil).
    sg_io_hdr header {};
    // The dump prints this character as its number, 83.
    header.interface_id = 'S';
    header.dxfer_direction = SG_DXFER_FROM_DEV;
    // Lengths of this kind appear in hexadecimal, 16 as 0x10 and the 32 below as 0x20, while
    // dxfer_len and timeout stay decimal.
    header.cmd_len = 16;
    header.mx_sb_len = 32;
    header.dxfer_len = 512;
    header.timeout = 15000;
    // maskedStatus is expected as 0x0 although status is 2: the dump shows the stored field and
    // does not work it out from status.
    header.status = 2;
    header.host_status = 7;
    // A negative value shows that resid is printed as signed.
    header.resid = -3;
    testing::internal::CaptureStdout();
    print_io_hdr(header);
    const std::string out = testing::internal::GetCapturedStdout();
    // services is a local whose address was handed out, so it is withdrawn before the test ends.
    // Doing it ahead of the comparison means a mismatch cannot leave it in place.
    set_Host_Services(nullptr);
    EXPECT_EQ(out,
              "\nprint_io_hdr: Wed Mar 15 12:00:00 2023\n---------------------------------\n"
              "type int interface_id 83\n"
              "type int  dxfer_direction -3\n"
              "type unsigned char cmd_len 0x10\n"
              "type unsigned char mx_sb_len 0x20\n"
              "type unsigned short iovec_count 0x0\n"
              "type unsigned int dxfer_len 512\n"
              "type void * dxferp (nil)\n"
              "type unsigned char * cmdp (nil)\n"
              "type unsigned char * sbp (nil)\n"
              "type unsigned int timeout 15000\n"
              "type unsigned int flags 0x0\n"
              "type int pack_id 0\n"
              "type void * usr_ptr (nil)\n"
              "type unsigned char status 0x2\n"
              "type unsigned char maskedStatus 0x0\n"
              "type unsigned char msg_status 0x0\n"
              "type unsigned char sb_len_wr 0x0\n"
              "type unsigned short host_status 0x7\n"
              "type unsigned short driver_status 0x0\n"
              "type int resid -3\n"
              "type unsigned int duration 0\n"
              "type unsigned int info 0x0\n"
              "-----------------------------------------\n");
}
