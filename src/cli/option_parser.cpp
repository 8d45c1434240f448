#include "orvik_option_parser.h"

#include <cstdarg>
#include <cstring>

namespace
{
// Parts of the option string: the letter's argument kind, or nullopt when the
// letter is no option.
bool find_Short_Option(std::string_view shortOptions, char letter, optionArgument& argument)
{
    if (letter == ':' || letter == '\0')
    {
        return false;
    }
    const size_t at = shortOptions.find(letter);
    if (at == std::string_view::npos)
    {
        return false;
    }
    argument = optionArgument::none;
    if (at + 1 < shortOptions.size() && shortOptions[at + 1] == ':')
    {
        argument = (at + 2 < shortOptions.size() && shortOptions[at + 2] == ':') ? optionArgument::optional
                                                                                 : optionArgument::required;
    }
    return true;
}

std::string program_Name_Of(const char* argv0)
{
    if (argv0 == nullptr || argv0[0] == '\0')
    {
        return "orvik";
    }
    const char* slash = std::strrchr(argv0, '/');
    return (slash != nullptr && slash[1] != '\0') ? slash + 1 : argv0;
}
} // namespace

optionParser::optionParser(int argc, const char* const* argv, std::string_view shortOptions,
                           std::span<const longOptionEntry> longOptions, bool strictOrder, FILE* diagnostics)
    : m_shortOptions(shortOptions), m_longOptions(longOptions), m_strictOrder(strictOrder),
      m_diagnostics(diagnostics), m_programName(program_Name_Of(argc > 0 ? argv[0] : nullptr))
{
    for (int i = 0; i < argc; ++i)
    {
        m_words.push_back(argv[i] != nullptr ? argv[i] : "");
    }
}

parsedOption optionParser::fail(const char* word, const char* format, ...)
{
    if (m_diagnostics != nullptr)
    {
        std::fprintf(m_diagnostics, "%s: ", m_programName.c_str());
        va_list args;
        va_start(args, format);
        std::vfprintf(m_diagnostics, format, args);
        va_end(args);
        std::fputc('\n', m_diagnostics);
    }
    m_finished = true;
    m_cluster = nullptr;
    parsedOption result;
    result.kind = parsedOptionKind::error;
    result.word = word;
    return result;
}

parsedOption optionParser::next()
{
    if (m_finished)
    {
        return {};
    }
    if (m_cluster != nullptr)
    {
        return next_Short();
    }
    while (m_index < m_words.size())
    {
        const char* word = m_words[m_index];
        if (std::strcmp(word, "--") == 0)
        {
            // Everything after "--" is an operand.
            ++m_index;
            break;
        }
        if (word[0] != '-' || word[1] == '\0')
        {
            if (m_strictOrder)
            {
                break;
            }
            m_operands.push_back(word);
            ++m_index;
            continue;
        }
        ++m_index;
        if (word[1] == '-')
        {
            return next_Long(word);
        }
        m_cluster = word + 1;
        m_clusterWord = word;
        return next_Short();
    }
    for (; m_index < m_words.size(); ++m_index)
    {
        m_operands.push_back(m_words[m_index]);
    }
    m_finished = true;
    return {};
}

parsedOption optionParser::next_Long(const char* word)
{
    const char* name = word + 2;
    const char* equals = std::strchr(name, '=');
    const std::string_view typed(name, equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name));
    const int typedLength = static_cast<int>(typed.size());

    int match = -1;
    bool ambiguous = false;
    if (!typed.empty())
    {
        for (size_t i = 0; i < m_longOptions.size(); ++i)
        {
            const longOptionEntry& entry = m_longOptions[i];
            if (entry.name == typed)
            {
                // An exact name always wins.
                match = static_cast<int>(i);
                ambiguous = false;
                break;
            }
            if (entry.name.starts_with(typed))
            {
                if (match < 0)
                {
                    match = static_cast<int>(i);
                }
                else if (m_longOptions[static_cast<size_t>(match)].effect != entry.effect ||
                         m_longOptions[static_cast<size_t>(match)].argument != entry.argument)
                {
                    ambiguous = true;
                }
            }
        }
    }
    if (ambiguous)
    {
        return fail(word, "ambiguous option -- %.*s", typedLength, typed.data());
    }
    if (match < 0)
    {
        return fail(word, "unknown option -- %s", name);
    }

    const longOptionEntry& entry = m_longOptions[static_cast<size_t>(match)];
    parsedOption result;
    result.kind = parsedOptionKind::longOption;
    result.longIndex = match;
    result.word = word;
    switch (entry.argument)
    {
    case optionArgument::none:
        if (equals != nullptr)
        {
            return fail(word, "option doesn't take an argument -- %.*s", typedLength, typed.data());
        }
        break;
    case optionArgument::optional:
        if (equals != nullptr)
        {
            result.argument = equals + 1;
        }
        break;
    case optionArgument::required:
        if (equals != nullptr)
        {
            result.argument = equals + 1;
        }
        else if (m_index < m_words.size())
        {
            result.argument = m_words[m_index++];
        }
        else
        {
            return fail(word, "option requires an argument -- %s", name);
        }
        break;
    }
    return result;
}

parsedOption optionParser::next_Short()
{
    const char letter = *m_cluster++;
    const char* word = m_clusterWord;
    const bool clusterEnds = (*m_cluster == '\0');
    optionArgument argument = optionArgument::none;
    if (!find_Short_Option(m_shortOptions, letter, argument))
    {
        if (clusterEnds)
        {
            m_cluster = nullptr;
        }
        return fail(word, "unknown option -- %c", letter);
    }

    parsedOption result;
    result.kind = parsedOptionKind::shortOption;
    result.letter = letter;
    result.word = word;
    if (argument != optionArgument::none && !clusterEnds)
    {
        // The rest of the word is the argument.
        result.argument = m_cluster;
        m_cluster = nullptr;
        return result;
    }
    if (argument == optionArgument::required)
    {
        m_cluster = nullptr;
        if (m_index >= m_words.size())
        {
            return fail(word, "option requires an argument -- %c", letter);
        }
        result.argument = m_words[m_index++];
        return result;
    }
    if (clusterEnds)
    {
        m_cluster = nullptr;
    }
    return result;
}

const char* optionParser::peek_Next_Word() const
{
    if (m_finished || m_cluster != nullptr || m_index >= m_words.size())
    {
        return nullptr;
    }
    const char* word = m_words[m_index];
    return word[0] == '-' ? nullptr : word;
}

void optionParser::take_Next_Word()
{
    if (peek_Next_Word() != nullptr)
    {
        ++m_index;
    }
}
