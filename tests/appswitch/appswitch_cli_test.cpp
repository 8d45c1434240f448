// The appswitch command line on fixture configuration files.
#include "appswitch_cli.h"
#include "conf_file_fixture.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Runs the command line in-process through appswitch_Main against a configuration file in a
// scratch folder, then checks the exit code, both output streams and the file left behind. The
// tests are mostly tables: config_File writes the starting content, run captures the result, and
// the file is read back and compared. Injected file faults, files sized around the read limit and
// a symbolic link cover the failures, where the file must stay as it was. The last test starts the
// built program through a shell instead.
struct RunResult
{
    int exitCode;
    std::string out;
    std::string err;
};

// Closing comes first because a memory stream settles its buffer and size only on flush or close.
// Both are taken by reference so that the values read here are those set by the close, not the
// ones from before it. The text is built from the size, so embedded NUL bytes survive, and the
// buffer must be freed by the caller of open_memstream.
std::string stream_Text(FILE* stream, char*& buffer, size_t& size)
{
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

RunResult run(const std::string& configPath, std::initializer_list<const char*> arguments)
{
    // The program name takes slot 0 as in a real argv, so the first argument of a test is argv[1].
    // No null pointer ends the array; the count alone bounds it.
    std::vector<const char*> argv{"appswitch"};
    argv.insert(argv.end(), arguments);
    char* outBuffer = nullptr;
    char* errBuffer = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    FILE* out = open_memstream(&outBuffer, &outSize);
    FILE* err = open_memstream(&errBuffer, &errSize);
    const int exitCode = appswitch_Main(static_cast<int>(argv.size()), argv.data(), configPath.c_str(), out, err);
    return {exitCode, stream_Text(out, outBuffer, outSize), stream_Text(err, errBuffer, errSize)};
}

// The configuration file of a test, with its content (none: no file).
std::string config_File(const std::optional<std::string>& content)
{
    const std::string path = make_Test_Scratch_Dir() + "/.config";
    if (content)
    {
        // The mode is part of the fixture: the enable_app test expects 0640 again after the
        // rewrite.
        write_File_Text(path, *content, 0640);
    }
    return path;
}

// The %s is a marker that app_File replaces, not a printf format. The comment line, the VERSION
// key and the second section are there to show that a rewrite keeps the rest of the file.
const std::string APP_SECTION = "# korvane-util-expansion\n[app]\nAPP_ENABLE = %s\nVERSION = 2.1\n\n[log]\nLEVEL = 1\n";

std::string app_File(const char* value)
{
    std::string text = APP_SECTION;
    // Replaces the two marker characters with the value as it stands, so an empty value or
    // trailing spaces reach the file unchanged.
    text.replace(text.find("%s"), 2, value);
    return text;
}
} // namespace

TEST(AppSwitch, IsAppEnableSaysYesOnlyForExactlyYes)
{
    struct Case
    {
        std::optional<std::string> content;
        const char* answer;
    };
    // The value must match in case and length, so "Yes" and "yes " both count as no. The case with
    // a NUL passes its length, 17 characters of text plus the NUL, because a string built from the
    // bare literal would stop before it.
    const Case cases[] = {
        {app_File("yes"), "yes\n"},
        {"APP_ENABLE=yes\n", "yes\n"},
        {app_File("no"), "no\n"},
        {app_File("Yes"), "no\n"},
        {app_File("yes "), "no\n"},
        {app_File(""), "no\n"},
        {app_File(std::string(300, 'y').c_str()), "no\n"},
        {"[app]\nVERSION = 2.1\n", "no\n"},                      // key missing
        {"# no section, no keys\n", "no\n"},                      // section missing
        {"", "no\n"},                                             // empty file
        {"[log]\nLEVEL = 1\n[app]\nAPP_ENABLE = yes\n", "no\n"},  // only the first section counts
        {std::string("APP_ENABLE = yes\n\0", 18), "no\n"},        // not a text file
        {std::nullopt, "no\n"},                                   // no file
    };
    for (const Case& test : cases)
    {
        const std::string path = config_File(test.content);
        const RunResult result = run(path, {"is_app_enable"});
        EXPECT_EQ(result.out, test.answer) << test.content.value_or("(no file)");
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        // Asking must not alter the file. Both sides are optional, so for the case without a file
        // this also checks that none was created.
        EXPECT_EQ(read_File_Text(path), test.content);
    }
}

TEST(AppSwitch, IsAppEnableSaysNoForAFileItMayNotRead)
{
    const std::string path = config_File(app_File("yes"));
    // Stays in scope to the end of the test, so the run meets the denied open although the file
    // says yes.
    const FileFault denied(eFileStep::OPEN_READ, EACCES);
    const RunResult result = run(path, {"is_app_enable"});
    EXPECT_EQ(result.out, "no\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
}

TEST(AppSwitch, EnableAppStoresYesForPositiveNumbersAndKeepsTheRest)
{
    struct Case
    {
        std::string before;
        const char* number;
        std::string after;
    };
    // The number is read as leading decimal digits after optional blanks and a sign: "12abc"
    // counts as 12, while "0x10" stops at the x and counts as 0. The large values guard against
    // 32-bit wrapping: 4294967296 would become 0 and -4294967295 would become 1, each turning the
    // answer round.
    const Case cases[] = {
        {app_File("no"), "1", app_File("yes")},
        {app_File("no"), "12abc", app_File("yes")},
        {app_File("no"), " +7", app_File("yes")},
        {app_File("no"), "4294967296", app_File("yes")}, // never wraps to 0
        {app_File("no"), "99999999999999999999", app_File("yes")},
        {app_File("yes"), "0", app_File("no")},
        {app_File("yes"), "-5", app_File("no")},
        {app_File("yes"), "abc", app_File("no")},
        {app_File("yes"), "", app_File("no")},
        {app_File("yes"), "0x10", app_File("no")},
        {app_File("yes"), "-4294967295", app_File("no")},
        {app_File("Yes"), "1", app_File("yes")},
        {app_File("yes"), "1", app_File("yes")},
        // Key missing: added after the first section's pairs.
        {"[app]\nVERSION = 2.1\n\n[log]\nAPP_ENABLE = no\n", "1",
         "[app]\nVERSION = 2.1\nAPP_ENABLE = yes\n\n[log]\nAPP_ENABLE = no\n"},
        // Section missing: the key goes at the end of the file.
        {"# no section, no keys\n", "1", "# no section, no keys\nAPP_ENABLE = yes\n"},
        {"", "0", "APP_ENABLE = no\n"},
    };
    for (const Case& test : cases)
    {
        const std::string path = config_File(test.before);
        const RunResult result = run(path, {"enable_app", test.number});
        EXPECT_EQ(result.exitCode, 0) << test.number << "\n" << test.before;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_File_Text(path), test.after) << test.number << "\n" << test.before;
        // The rewritten file must keep the permissions config_File gave it.
        EXPECT_EQ(file_Mode(path), 0640);
    }
}

TEST(AppSwitch, EnableAppThatCannotChangeTheFileSaysWhyAndFails)
{
    struct Case
    {
        std::optional<std::string> content;
        std::optional<eFileStep> fault;
        const char* message; // after "appswitch: cannot "
    };
    // A missing file is an error here, whereas is_app_enable answers no for it. The faults hit
    // three separate steps, and a failure to make the temporary file or to rename it is reported
    // as a write error on the configuration path itself.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "read %s: No such file or directory\n"},
        {app_File("no"), eFileStep::OPEN_READ, "read %s: Permission denied\n"},
        {app_File("no"), eFileStep::MAKE_TEMP, "write %s: Permission denied\n"}, // folder not writable
        {app_File("no"), eFileStep::RENAME, "write %s: Permission denied\n"},
        {std::string("APP_ENABLE = no\n\0", 17), std::nullopt, "read %s: Invalid argument\n"},
    };
    for (const Case& test : cases)
    {
        const std::string path = config_File(test.content);
        RunResult result{};
        if (test.fault)
        {
            // The inner block ends the fault's lifetime before the file is read back below, which
            // is why result is declared outside it.
            const FileFault fault(*test.fault, EACCES);
            result = run(path, {"enable_app", "1"});
        }
        else
        {
            result = run(path, {"enable_app", "1"});
        }
        std::string message = std::string("appswitch: cannot ") + test.message;
        message.replace(message.find("%s"), 2, path);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, message);
        EXPECT_EQ(read_File_Text(path), test.content);
        // No temporary file may remain after a failed step, and a missing configuration file must
        // not be created.
        EXPECT_EQ(folder_Entries(std::filesystem::path(path).parent_path()),
                  test.content ? std::vector<std::string>{".config"} : std::vector<std::string>{});
    }
}

// A file of exactly `size` bytes: a comment line padded to fit, then `tail`.
std::string file_Of_Size(size_t size, const std::string& tail)
{
    // The 2 stands for the # and the line break. size must be at least the tail's length plus 2,
    // or the unsigned subtraction wraps.
    return "#" + std::string(size - tail.size() - 2, 'x') + "\n" + tail;
}

TEST(AppSwitch, EnableAppNeverLeavesAFileItCouldNotReadBack)
{
    // "no" becomes "yes": the file grows by one byte; a missing key adds
    // the 17 bytes of "APP_ENABLE = yes\n".
    const size_t LIMIT = VOSTREL_MAX_FILE_SIZE;
    struct Case
    {
        const char* what;
        std::string before;
        size_t sizeAfter;   // 0: refused, the file as it was
        const char* enabledAfter;
        int disableExit;   // of a following "enable_app 0"
    };
    // The limit itself is allowed: LIMIT - 1 grows by one byte to LIMIT and passes, while LIMIT +
    // 1 is refused. In the third case switching off fails too, since the key is missing and adding
    // "APP_ENABLE = no\n" needs 16 more bytes. In the second, no is already stored, so the size
    // does not change.
    const Case cases[] = {
        {"grows to the read limit", file_Of_Size(LIMIT - 1, "APP_ENABLE = no\n"), LIMIT, "yes\n", 0},
        {"would grow one byte past it", file_Of_Size(LIMIT, "APP_ENABLE = no\n"), 0, "no\n", 0},
        {"key added to a file at the limit", file_Of_Size(LIMIT, "VERSION = 2\n"), 0, "no\n", 1},
        {"key added up to the limit", file_Of_Size(LIMIT - 17, "VERSION = 2\n"), LIMIT, "yes\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = config_File(c.before);
        const RunResult result = run(path, {"enable_app", "1"});
        const std::optional<std::string> after = read_File_Text(path);
        // An assertion, because the optional is dereferenced below.
        ASSERT_TRUE(after.has_value());
        if (c.sizeAfter == 0)
        {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, "appswitch: cannot write " + path + ": File too large\n");
            // Compared inside EXPECT_TRUE, so a mismatch does not print two files of about the
            // limit's size.
            EXPECT_TRUE(*after == c.before);   // byte for byte
        }
        else
        {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(after->size(), c.sizeAfter);
        }
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(folder_Entries(std::filesystem::path(path).parent_path()), std::vector<std::string>{".config"});
        EXPECT_EQ(run(path, {"is_app_enable"}).out, c.enabledAfter);
        // Whatever the outcome, the file still reads: switching off works
        // unless it too would grow the file past the limit.
        EXPECT_EQ(run(path, {"enable_app", "0"}).exitCode, c.disableExit);
        // Holds even where switching off was refused, because a missing key also reads as no.
        EXPECT_EQ(run(path, {"is_app_enable"}).out, "no\n");
    }
}

TEST(AppSwitch, EnableAppRefusesALinkAtTheConfigurationPath)
{
    const std::string path = config_File(app_File("no"));
    const std::string folder = std::filesystem::path(path).parent_path();
    const std::string accounts = "APP_ENABLE = no\nroot:x:0:0:root:/root:/bin/sh\n";
    // Moves the file away so that its path is free for the link; the target is then filled with
    // its own text.
    std::filesystem::rename(path, folder + "/passwd");
    write_File_Text(folder + "/passwd", accounts, 0644);
    // The target is relative, so it resolves within the scratch folder. It contains an APP_ENABLE
    // line, so a write that followed the link would show up as changed text.
    ASSERT_EQ(symlink("passwd", path.c_str()), 0);
    const RunResult result = run(path, {"enable_app", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "appswitch: cannot write " + path + ": Too many levels of symbolic links\n");
    EXPECT_EQ(read_File_Text(folder + "/passwd"), accounts);
    // Renaming a new file over the path would spare the target but replace the link, so the link
    // itself is checked too.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

TEST(AppSwitch, AnyOtherCommandLinePrintsUsage)
{
    const std::string content = app_File("no");
    const std::string path = config_File(content);
    // Command names must match exactly, including case and trailing blanks, and an empty argument
    // still counts as one.
    const std::initializer_list<const char*> commandLines[] = {
        {},
        {"is_app_enable", "x"},
        {"is_app_enable", ""},
        {"enable_app"},
        {"enable_app", "1", "2"},
        {"IS_APP_ENABLE"},
        {"is_app_enable "},
        {"enable-app", "1"},
        {"1"},
        {""},
    };
    for (const auto& arguments : commandLines)
    {
        const RunResult result = run(path, arguments);
        EXPECT_EQ(result.out, "Usage:\n") << arguments.size();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(read_File_Text(path), content);
}

// The shipped program passes its arguments and its answers through.
TEST(AppSwitch, ShippedProgramPrintsUsage)
{
    for (const char* arguments : {"", " enable_app", " is_app_enable more"})
    {
        // The quotes keep a program path with blanks in one piece. Standard error is merged into
        // the pipe, so the comparison below also fails on any stray error text.
        const std::string command = std::string("'") + APPSWITCH_PROGRAM + "'" + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char chunk[256];
        // A pipe may deliver the output in pieces, so reading goes on until fread returns 0.
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        {
            output.append(chunk, got);
        }
        const int status = pclose(pipe);
        EXPECT_EQ(output, "Usage:\n") << arguments;
        // pclose returns a wait status, not an exit code; the code can be taken from it only after
        // a normal exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
