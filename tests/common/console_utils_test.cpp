/*
 * Tests terminal detection, colour escapes and hidden line input against faked surroundings.
 * ScopedHostServices replaces the environment and uname lookups with functions that read two
 * globals, so a case is set up by assigning those before the call. ScopedHostRoot puts a scratch
 * folder's /dev/tty in place of the real one. Colour cases run in child processes that report
 * through their exit code, and the password test has a second thread typing at the other end of a
 * pseudo-terminal.
 */
#include "console_utils.h"

#include <gtest/gtest.h>

#include "host_fakes.h"
#include "scratch_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace
{
// Global because fake_Env receives nothing but a name and has no other way to reach the current
// case's variables.
std::map<std::string, std::string> fakeEnvironment;

const char* fake_Env(const char* name)
{
    const auto found = fakeEnvironment.find(name);
    // The pointer leads into the map's own string, so it lasts until the map changes. A missing
    // name gives null, while a variable set to nothing gives an empty string; the table below
    // tests both for TERM.
    return found != fakeEnvironment.end() ? found->second.c_str() : nullptr;
}

const char* fakeRelease = "6.1.0";
int fake_Uname(struct utsname* identity)
{
    std::memset(identity, 0, sizeof(*identity));
    std::strcpy(identity->sysname, "Linux");
    std::strcpy(identity->release, fakeRelease);
    return 0;
}

// In a child process (the capabilities are detected once per run): exits 0
// when the colours print as expected for the environment given.
[[noreturn]] void check_Escapes(std::map<std::string, std::string> environment, int foreground, int background,
                                const char* expected)
{
    ScopedHostServices host;
    host.services.getEnv = fake_Env;
    fakeEnvironment = std::move(environment);
    testing::internal::CaptureStdout();
    apply_Console_Colors(foreground, background);
    std::fflush(stdout);
    // The result travels as the exit code because the parent process sees nothing else of this
    // comparison.
    std::exit(testing::internal::GetCapturedStdout() == expected ? 0 : 1);
}
} // namespace

TEST(Console, TerminalTypeFromTheEnvironment)
{
    ScopedHostServices host;
    host.services.getEnv = fake_Env;
    host.services.getUname = fake_Uname;
    const struct
    {
        // COLORTERM refines TERM: gnome-terminal gives TERM_GNOME beside xterm but
        // TERM_GNOME_OTHER beside vt100.
        std::map<std::string, std::string> environment;
        // Varies just in the rows with TERM=linux, where 3.17.0 counts as newer and 3.16.2 as
        // older.
        const char* release;
        eTerminalType type;
    } cases[] = {
        {{}, "6.1.0", TERM_UNKNOWN},
        {{{"TERM", ""}}, "6.1.0", TERM_UNKNOWN},
        {{{"TERM", "xterm"}}, "6.1.0", TERM_XTERM},
        {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, "6.1.0", TERM_XTERM_256COLOR},
        {{{"TERM", "screen-256color"}}, "6.1.0", TERM_GENERIC_256COLOR},
        {{{"TERM", "sun-color"}}, "6.1.0", TERM_SUN_COLOR},
        {{{"TERM", "aixterm"}}, "6.1.0", TERM_AIXTERM},
        {{{"TERM", "xterm"}, {"COLORTERM", "gnome-terminal"}}, "6.1.0", TERM_GNOME},
        {{{"TERM", "vt100"}, {"COLORTERM", "gnome-terminal"}}, "6.1.0", TERM_GNOME_OTHER},
        {{{"TERM", "xterm"}, {"COLORTERM", "vte-0.70"}}, "6.1.0", TERM_TRUECOLOR},
        {{{"TERM", "rxvt-color"}}, "6.1.0", TERM_GENERIC_COLOR},
        {{{"COLORTERM", "yes"}}, "6.1.0", TERM_GENERIC_COLOR},
        {{{"COLORFGBR", "15;0"}}, "6.1.0", TERM_GENERIC_COLOR},
        {{{"TERM", "linux"}}, "6.1.0", TERM_LINUX_NEWER},
        {{{"TERM", "linux"}}, "3.17.0", TERM_LINUX_NEWER},
        {{{"TERM", "linux"}}, "3.16.2", TERM_LINUX_OLDER},
        {{{"TERM", "linux"}}, "2.6.32", TERM_LINUX_OLDER},
    };
    for (const auto& c : cases)
    {
        fakeEnvironment = c.environment;
        fakeRelease = c.release;
        EXPECT_EQ(get_Terminal_Type(), c.type) << c.environment.size() << " variables, kernel " << c.release;
    }
}

// Colour n prints as palette index n - 1: 2 gives 38;5;1 and 12 gives 48;5;11. Without TERM, 10 is
// index 9, bright red, printed as bold plus 31. The DeathTest suffix makes googletest run this
// suite before the others, so its children start before the password test creates a thread.
TEST(ConsoleDeathTest, ColourEscapesFollowTheTerminalsAbilities)
{
    // Plain colours: bright black is code 90.
    EXPECT_EXIT(check_Escapes({{"COLORFGBR", "15;0"}}, 9, CONSOLE_COLOR_CURRENT, "\033[90m"),
                testing::ExitedWithCode(0), "");
    // 256 colours: red is colour 1, a bright background colour 8 and up.
    EXPECT_EXIT(check_Escapes({{"TERM", "xterm-256color"}}, 2, 12, "\033[48;5;11m\033[38;5;1m"),
                testing::ExitedWithCode(0), "");
    // Without TERM: bright colours through bold.
    EXPECT_EXIT(check_Escapes({}, 10, 3, "\033[0;42m\033[1;31m"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(check_Escapes({{"TERM", "xterm"}}, 0, 0, "\033[0m"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(check_Escapes({{"TERM", "xterm"}}, 17, 17, ""), testing::ExitedWithCode(0), "");
    // 17 leaves its side unchanged, so resetting the foreground alone must use code 39; the full
    // reset of the 0, 0 case would also clear the background.
    EXPECT_EXIT(check_Escapes({{"TERM", "xterm"}}, 0, 17, "\033[39m"), testing::ExitedWithCode(0), "");
}

namespace
{
bool echo_Is_Off(int descriptor)
{
    termios settings{};
    // Settings that cannot be read count as echo still on, which keeps the typist waiting.
    return tcgetattr(descriptor, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
}
} // namespace

TEST(SecureInput, ReadsALineWithEchoOffAndRestoresTheTerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminalName = ptsname(master);
    // A second descriptor on the terminal side, used to observe the echo flag during the call and
    // again after it.
    const int watch = open(terminalName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch, 0);

    // The fixture's /dev/tty is the pseudo-terminal.
    const std::string root = make_Test_Scratch_Dir();
    std::filesystem::create_directories(root + "/dev");
    std::filesystem::create_symlink(terminalName, root + "/dev/tty");
    ScopedHostRoot hostRoot(root);

    // Type only once echo is off (switching it off discards earlier input).
    std::thread typist([&] {
        // Waits at most 500 * 2 ms, about a second, then types anyway so that the reader is not
        // left blocked.
        for (int i = 0; i < 500 && !echo_Is_Off(watch); ++i)
        {
            usleep(2000);
        }
        EXPECT_EQ(write(master, "s3cret\n", 7), 7);
    });
    char* line = nullptr;
    size_t capacity = 0;
    testing::internal::CaptureStdout();
    const int result = get_Secure_User_Input("Password: ", &line, &capacity);
    const std::string shown = testing::internal::GetCapturedStdout();
    typist.join();
    EXPECT_EQ(result, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "s3cret");
    // The line break after the prompt comes from the function itself, since the typed newline is
    // not echoed.
    EXPECT_EQ(shown, "Password: \n");
    EXPECT_FALSE(echo_Is_Off(watch));
    // Nothing typed came back on the terminal.
    pollfd pending{master, POLLIN, 0};
    std::string echoed;
    // A zero timeout takes what is already pending and ends the loop instead of blocking when
    // nothing was echoed.
    while (poll(&pending, 1, 0) > 0 && (pending.revents & POLLIN) != 0)
    {
        char chunk[64];
        const ssize_t got = read(master, chunk, sizeof(chunk));
        if (got <= 0)
        {
            break;
        }
        echoed.append(chunk, static_cast<size_t>(got));
    }
    EXPECT_EQ(echoed.find("s3cret"), std::string::npos) << echoed;
    // Wipes the whole buffer by its capacity, not just the text's length; explicit_bzero is not
    // optimised away before the free.
    explicit_bzero(line, capacity);
    std::free(line);
    close(watch);
    close(master);
}

TEST(SecureInput, FailsWithoutATerminal)
{
    const std::string root = make_Test_Scratch_Dir();
    std::filesystem::create_directories(root + "/dev");
    // A regular file can be opened but has no terminal settings, so the call must fail, and do so
    // before it prints the prompt.
    std::ofstream(root + "/dev/tty") << "not a terminal\n";
    ScopedHostRoot hostRoot(root);
    char* line = nullptr;
    size_t capacity = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_Secure_User_Input("Password: ", &line, &capacity), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::free(line);
    EXPECT_EQ(get_Secure_User_Input("x", nullptr, &capacity), 1);
}
