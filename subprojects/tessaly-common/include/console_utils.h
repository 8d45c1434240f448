// Terminal colours by the abilities the environment announces (TERM,
// COLORTERM, COLORFGBR), and reading a secret line from the terminal with
// echo off.
#pragma once

#include <cstddef>

enum eTerminalType
{
    TERM_UNKNOWN = 0,           // or TERM absent
    TERM_XTERM = 1,             // exactly "xterm"
    TERM_XTERM_256COLOR = 2,
    TERM_GENERIC_256COLOR = 3,  // TERM contains "256color"
    TERM_SUN_COLOR = 4,
    TERM_AIXTERM = 5,
    TERM_GNOME = 6,             // COLORTERM gnome-terminal with TERM xterm
    TERM_GNOME_OTHER = 7,       // COLORTERM gnome-terminal with another TERM
    TERM_TRUECOLOR = 8,         // COLORTERM truecolor or vte...
    TERM_GENERIC_COLOR = 9,     // TERM contains "color", COLORTERM or COLORFGBR set
    TERM_LINUX_OLDER = 10,      // Linux console of an older (or unknown) kernel
    TERM_LINUX_NEWER = 11,      // Linux console of a newer kernel
};

struct consoleColorCapabilities
{
    bool colorsUsable;
    bool brightUnavailable;
    bool no256ColorBackgrounds;
    bool has256Colors;
    bool brightByBold;
    bool backgroundByInverse;
};

// Colour numbers: 1-8 the normal and 9-16 the bright colours (black, red,
// green, yellow, blue, magenta, cyan, white), 17 unchanged, anything else the
// terminal's default.
enum eConsoleColor
{
    CONSOLE_COLOR_DEFAULT = 0,
    CONSOLE_COLOR_BLACK = 1,
    CONSOLE_COLOR_BRIGHT_BLACK = 9,
    CONSOLE_COLOR_CURRENT = 17,
};

eTerminalType get_Terminal_Type();
// The capabilities, detected at the first colour request of the run.
const consoleColorCapabilities& get_Console_Color_Capabilities();
void apply_Console_Color(bool foreground, int color);
void apply_Console_Colors(int foregroundColor, int backgroundColor);

// Prints the prompt, reads one line from /dev/tty (standard input when there
// is no terminal) with echo off and restores the terminal: 0 with the line
// (without its newline) in the caller's growable buffer, 1 on failure.
int get_Secure_User_Input(const char* prompt, char** userInput, size_t* inputDataLen);
