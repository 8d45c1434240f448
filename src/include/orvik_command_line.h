// Turns orvik's command line into its settings record.
#pragma once

#include "orvik_exit_codes.h"
#include "orvik_options.h"

#include <optional>
#include <string_view>
#include <vector>

struct commandLine
{
    utilityOptions options;
    // Words no option took, in command-line order.
    std::vector<const char*> unusedWords;
    // Words that were the --echoCommandLine option itself (left out of the echo).
    std::vector<const char*> echoOptionWords;
};

// Reads every option into out. Answers the exit status when the run ends
// while the options are read (help, option and argument errors), with its
// messages printed; nullopt when the run goes on.
std::optional<eUtilityExitCode> parse_Utility_Options(int argc, const char* const argv[], commandLine& out);

// The long options' names, in the order of the option table.
std::vector<std::string_view> long_Option_Names();

// Adds a -d handle: "all" marks all drives, any other text is kept in the
// list. Answers 0, or 255 when memory runs out (the message is printed).
eUtilityExitCode add_Device_Handle(std::string_view handle, utilityOptions& options);

// Sets the field of one -F word; other words are ignored.
void parse_Scan_Flags(scanFlagWords& flags, std::string_view word);

// "\nError in option --<option>. Invalid argument given '<argument>'.\n" and
// the hint to use -h.
void print_Invalid_Argument(std::string_view option, std::string_view argument);
