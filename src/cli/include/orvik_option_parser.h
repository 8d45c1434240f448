// Command-line option parser in the getopt_long manner: short options from an
// option string ("d:h::v:" - one colon a required argument, two an optional
// one), long options "--name", "--name=value" and "--name value", unique
// leading parts of long names, and words that are no option moved behind the
// options unless the caller asks for strict order (POSIXLY_CORRECT).
//
// An option error is written on the error stream as "<program>: <message>"
// (nothing with a null stream) and returned as an error result; parsing stops
// there.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class optionArgument
{
    none,
    required,
    optional,
};

struct longOptionEntry
{
    std::string_view name;
    optionArgument argument;
    // Options whose effect is the same share a value; a leading part that
    // matches only such options is not ambiguous.
    int effect;
};

enum class parsedOptionKind
{
    shortOption,
    longOption,
    end,
    error,
};

struct parsedOption
{
    parsedOptionKind kind = parsedOptionKind::end;
    char letter = 0;                 // shortOption
    int longIndex = -1;              // longOption: index into the table
    const char* argument = nullptr;  // the option's argument, when it has one
    const char* word = nullptr;      // the command-line word that carried the option
};

class optionParser
{
public:
    // argv is not changed; the parser works on its own list of the words.
    optionParser(int argc, const char* const* argv, std::string_view shortOptions,
                 std::span<const longOptionEntry> longOptions, bool strictOrder,
                 FILE* diagnostics = stderr);

    // The next option, or end / error.
    parsedOption next();

    // The word that follows the last option, when there is one and it is no
    // option (it does not begin with "-"); take_Next_Word consumes it.
    const char* peek_Next_Word() const;
    void take_Next_Word();

    // Words that are no option, in command-line order. Complete once next()
    // returned end.
    const std::vector<const char*>& operands() const { return m_operands; }

    // Program name used in diagnostics (last part of argv[0]).
    const std::string& program_Name() const { return m_programName; }

private:
    parsedOption next_Long(const char* word);
    parsedOption next_Short();
    parsedOption fail(const char* word, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    std::vector<const char*> m_words;
    std::string_view m_shortOptions;
    std::span<const longOptionEntry> m_longOptions;
    bool m_strictOrder;
    FILE* m_diagnostics;
    std::string m_programName;

    size_t m_index = 1;               // next word to look at
    const char* m_cluster = nullptr;  // rest of a short-option cluster
    const char* m_clusterWord = nullptr;
    bool m_finished = false;
    std::vector<const char*> m_operands;
};
