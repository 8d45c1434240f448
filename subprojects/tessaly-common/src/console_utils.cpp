/*
 * Works out what colours the terminal supports, prints the matching escape sequences and reads a
 * line of input with echo switched off. Environment variables give a terminal type, which is
 * turned once into a set of capabilities and kept for the rest of the run. Colour numbers become
 * ANSI codes first, and print_Color_Code then picks the 256-colour, bold or plain form from those
 * capabilities. The hidden input does not depend on colour detection: it saves the terminal
 * settings, turns echo off, reads and restores them.
 */
#include "console_utils.h"

#include "host_seams.h"
#include "os_info.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The value of an environment variable ("" when absent, empty or refused).
std::string environment_Text(const char* name)
{
    char* value = nullptr;
    std::string text;
    if (get_Environment_Variable(name, &value) == ENV_VAR_SUCCESS)
    {
        text = value;
    }
    // Runs on both paths. The pointer starts as null, so freeing it is harmless if the lookup
    // stored nothing.
    std::free(value);
    return text;
}

eTerminalType linux_Console_Type()
{
    OSVersionNumber version{};
    if (get_Operating_System_Version_And_Name(&version, nullptr) != 0 || version.osVersioningIdentifier != OS_LINUX)
    {
        return TERM_LINUX_OLDER;
    }
    // Consoles of kernels from 3.17 on know 256 colours.
    const tLinuxVersion& kernel = version.versionType.linuxVersion;
    // The second number counts only within series 3: 3.16 is older, 3.17 is newer, and 4.2 is
    // newer by its first number alone.
    const bool newer = kernel.kernelVersion > 3 || (kernel.kernelVersion == 3 && kernel.majorVersion >= 17);
    return newer ? TERM_LINUX_NEWER : TERM_LINUX_OLDER;
}

// Set on the first query, after which later changes to the environment have no effect on the
// capabilities.
bool detected = false;
consoleColorCapabilities capabilities = {};

bool type_Among(eTerminalType type, std::initializer_list<eTerminalType> types)
{
    for (eTerminalType t : types)
    {
        if (t == type)
        {
            return true;
        }
    }
    return false;
}

// The ANSI code of a colour number: 30-37 and 90-97 for a foreground (40-47
// and 100-107 for a background), 39 (49) for the default; 0 for "unchanged".
unsigned color_Code(bool foreground, int color)
{
    // As foreground, colour 3 gives 30 + 2 = 32 and colour 11 gives 30 + 60 + 2 = 92; as
    // background they give 42 and 102. Numbers outside 1 to 16, other than the "current" value,
    // fall through to the default.
    const unsigned base = foreground ? 30 : 40;
    if (color == CONSOLE_COLOR_CURRENT)
    {
        return 0;
    }
    if (color >= 1 && color <= 8)
    {
        return base + static_cast<unsigned>(color - 1);
    }
    if (color >= 9 && color <= 16)
    {
        return base + 60 + static_cast<unsigned>(color - 9);
    }
    return base + 9;
}

void print_Color_Code(bool foreground, unsigned code)
{
    const consoleColorCapabilities& caps = get_Console_Color_Capabilities();
    if (!caps.colorsUsable || code == 0)
    {
        return;
    }
    const unsigned base = foreground ? 30 : 40;
    const bool isDefault = code == base + 9;
    const bool bright = code >= base + 60;
    // The default colour has no palette entry: code 39 would come out as index 9, which is a
    // bright colour, so it is left to the forms below.
    const bool use256 = caps.has256Colors && !isDefault && (foreground || !caps.no256ColorBackgrounds);
    if (use256)
    {
        // Palette entries 0-7 are the normal colours and 8-15 the bright ones. Code 32 becomes 32
        // - 30 = 2, and bright code 92 becomes 92 - 30 - 52 = 10.
        std::printf(foreground ? "\033[38;5;%um" : "\033[48;5;%um", bright ? code - base - 52 : code - base);
    }
    else if (caps.brightByBold)
    {
        if (bright)
        {
            // Bold stands in for brightness, so 92 is sent as bold plus 32.
            std::printf("\033[1;%um", code - 60);
        }
        else
        {
            std::printf("\033[0;%um", code);
        }
    }
    else
    {
        std::printf("\033[%um", code);
    }
}

// Terminal settings changed with pending output written and pending input
// discarded.
bool apply_Settings(int descriptor, const termios& settings)
{
    return tcsetattr(descriptor, TCSAFLUSH, &settings) == 0;
}
} // namespace

// Exact matches on TERM return at once. "xterm" and the substring matches are provisional, and the
// other variables can still replace them.
eTerminalType get_Terminal_Type()
{
    eTerminalType type = TERM_UNKNOWN;
    const std::string term = environment_Text("TERM");
    if (!term.empty())
    {
        if (term == "xterm-256color")
        {
            return TERM_XTERM_256COLOR;
        }
        if (term == "aixterm")
        {
            return TERM_AIXTERM;
        }
        if (term == "sun-color")
        {
            return TERM_SUN_COLOR;
        }
        if (term == "linux")
        {
            return linux_Console_Type();
        }
        if (term == "xterm")
        {
            type = TERM_XTERM;
        }
        else if (term.find("256color") != std::string::npos)
        {
            type = TERM_GENERIC_256COLOR;
        }
        else if (term.find("color") != std::string::npos)
        {
            type = TERM_GENERIC_COLOR;
        }
    }
    const std::string colorTerm = environment_Text("COLORTERM");
    if (!colorTerm.empty())
    {
        if (colorTerm == "gnome-terminal")
        {
            return type == TERM_XTERM ? TERM_GNOME : TERM_GNOME_OTHER;
        }
        // The rfind from position 0 is a test for a leading "vte".
        if (colorTerm.find("truecolor") != std::string::npos || colorTerm.rfind("vte", 0) == 0)
        {
            return TERM_TRUECOLOR;
        }
        type = TERM_GENERIC_COLOR;
    }
    if (!environment_Text("COLORFGBR").empty())
    {
        type = TERM_GENERIC_COLOR;
    }
    return type;
}

const consoleColorCapabilities& get_Console_Color_Capabilities()
{
    if (!detected)
    {
        detected = true;
        const eTerminalType type = get_Terminal_Type();
        capabilities.colorsUsable = true;
        capabilities.has256Colors = type_Among(type, {TERM_XTERM_256COLOR, TERM_GENERIC_256COLOR, TERM_SUN_COLOR,
                                                      TERM_GNOME, TERM_TRUECOLOR, TERM_LINUX_NEWER});
        // The comparison relies on the order of the enumerators: a type added after
        // TERM_LINUX_NEWER gets bold for brightness automatically.
        capabilities.brightByBold =
            type_Among(type, {TERM_LINUX_OLDER, TERM_LINUX_NEWER, TERM_UNKNOWN}) || type > TERM_LINUX_NEWER;
        capabilities.no256ColorBackgrounds = type_Among(type, {TERM_LINUX_OLDER, TERM_LINUX_NEWER});
    }
    return capabilities;
}

void apply_Console_Color(bool foreground, int color)
{
    print_Color_Code(foreground, color_Code(foreground, color));
}

void apply_Console_Colors(int foregroundColor, int backgroundColor)
{
    if (foregroundColor == CONSOLE_COLOR_CURRENT && backgroundColor == CONSOLE_COLOR_CURRENT)
    {
        return;
    }
    if (foregroundColor == CONSOLE_COLOR_DEFAULT && backgroundColor == CONSOLE_COLOR_DEFAULT)
    {
        if (get_Console_Color_Capabilities().colorsUsable)
        {
            // One reset covers both colours, and also drops bold and other attributes.
            std::printf("\033[0m");
        }
        return;
    }
    apply_Console_Color(false, backgroundColor);
    apply_Console_Color(true, foregroundColor);
}

// Returns 0 with the line in *userInput, or 1 on failure. getline may allocate or enlarge the
// buffer, so *userInput must be null or a malloc block of *inputDataLen bytes, and the caller
// frees it, even after a failure.
int get_Secure_User_Input(const char* prompt, char** userInput, size_t* inputDataLen)
{
    if (userInput == nullptr || inputDataLen == nullptr)
    {
        return 1;
    }
    // Opening the controlling terminal directly lets the prompt work while standard input is
    // redirected; standard input is only the fallback.
    FILE* terminal = std::fopen(host_Path("/dev/tty").c_str(), "r");
    FILE* input = terminal != nullptr ? terminal : stdin;
    if (terminal == nullptr && errno == 0)
    {
        errno = EINVAL;
    }
    auto finish = [terminal](int result) {
        if (terminal != nullptr)
        {
            std::fclose(terminal);
        }
        return result;
    };
    const int descriptor = fileno(input);
    termios saved{};
    // Fails when the input is not a terminal, such as a pipe, so the function gives up before
    // showing the prompt.
    if (tcgetattr(descriptor, &saved) != 0)
    {
        return finish(1);
    }
    std::printf("%s", prompt != nullptr ? prompt : "");
    // The prompt need not end in a newline, so without the flush it could stay in the buffer while
    // the read waits.
    std::fflush(stdout);
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (!apply_Settings(descriptor, silent))
    {
        std::printf("\n");
        return finish(1);
    }
    const ssize_t length = getline(userInput, inputDataLen, input);
    int result = 1;
    // Pressing Enter alone gives length 1 and succeeds with an empty text; end of input or an
    // error gives -1 and leaves the result at 1.
    if (length > 0)
    {
        if ((*userInput)[length - 1] == '\n')
        {
            (*userInput)[length - 1] = '\0';
        }
        result = 0;
    }
    // The terminal gets its echo back on every path.
    if (!apply_Settings(descriptor, saved))
    {
        result = 1;
    }
    // The user's Enter was not echoed, so the cursor is moved to a new line here.
    std::printf("\n");
    return finish(result);
}
