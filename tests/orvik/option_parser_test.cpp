// The option parser on its own: option order, arguments, shortened long
// names, and the diagnostics of malformed command lines.
#include "orvik_option_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Drives the option parser over small hand-made command lines and compares what it answers with
// expected text. Two table-driven tests send each row through one helper, which runs the parser
// until it reports the end or an error and flattens the answers into a string, with the
// diagnostics captured separately. A last test calls the parser directly, because looking at and
// taking the next word happens between two steps, where the helper offers no hook. The enumerators
// are the values the long option table gives its entries; two names that share a value count as
// the same option when a shortened name fits both.
enum eTestOption : int
{
    T_DEVICE,
    T_HELP,
    T_INFO,
    T_FORCE_A,
    T_FORCE_B,
    T_SAME_1,
    T_SAME_2,
    T_SCAN,
    T_SCAN_FLAGS,
    T_SLOT,
};

// Order matters here: the parser reports a long option as an index into this table, and "--same",
// which fits both sameOne and sameTwo, is expected to come back as the earlier entry. The two are
// not ambiguous because they carry the same value, whereas "--force" fits forceA and forceB with
// different values and is refused.
constexpr std::array<longOptionEntry, 10> OPTIONS {{
    {"device", optionArgument::required, T_DEVICE},
    {"help", optionArgument::optional, T_HELP},
    {"info", optionArgument::none, T_INFO},
    {"forceA", optionArgument::none, T_FORCE_A},
    {"forceB", optionArgument::none, T_FORCE_B},
    {"sameOne", optionArgument::none, T_SAME_1},
    {"sameTwo", optionArgument::none, T_SAME_1},  // same effect as sameOne
    {"scan", optionArgument::none, T_SCAN},
    {"scanFlags", optionArgument::required, T_SCAN_FLAGS},
    {"slot", optionArgument::required, T_SLOT},
}};

// A letter followed by one colon needs an argument, by two colons may have one attached, and by
// none takes none. So d and % require one, h has an optional one, and i and s stand alone. The
// colon itself is no option, which the "-:" row checks.
constexpr std::string_view SHORT = "d:h::is%:";

// Everything the parser answered, as one text: "-d=/dev/sg1 --info [ops: a b]"
// or "... !error@<word>", and its diagnostics.
struct parseTrace
{
    std::string options;
    std::string diagnostics;
};

parseTrace parse(const std::vector<const char*>& arguments, bool strict = false)
{
    // The first word is the program's path; the expected diagnostics start with "prog: ", so only
    // its last component may be shown.
    std::vector<const char*> words {"/usr/local/bin/prog"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    char* buffer = nullptr;
    size_t size = 0;
    FILE* diagnostics = open_memstream(&buffer, &size);
    parseTrace trace;
    {
        // The inner block ends the parser's life before the stream it was given is closed.
        optionParser parser(static_cast<int>(words.size()), words.data(), SHORT, OPTIONS, strict, diagnostics);
        for (;;)
        {
            const parsedOption o = parser.next();
            if (o.kind == parsedOptionKind::end)
            {
                trace.options += "[ops:";
                for (const char* w : parser.operands())
                {
                    trace.options += std::string(" ") + w;
                }
                trace.options += "]";
                break;
            }
            if (o.kind == parsedOptionKind::error)
            {
                // An error ends the trace without an operand list, so an expected text holds
                // either "[ops:" or "!error@", not both.
                trace.options += std::string("!error@") + o.word;
                break;
            }
            // Long options are written with their full table name, so "--dev x" traces as
            // "--device=x" and shows which entry a shortened name resolved to.
            trace.options += o.kind == parsedOptionKind::shortOption ? std::string("-") + o.letter
                                                                     : "--" + std::string(OPTIONS[o.longIndex].name);
            // A null argument means none was given, while an empty one still adds the "=":
            // "--help" traces as "--help", but "--help=" as "--help=".
            if (o.argument != nullptr)
            {
                trace.options += std::string("=") + o.argument;
            }
            trace.options += " ";
        }
    }
    // Closing flushes the memory stream and settles buffer and size, so both may be read only
    // after this; the buffer then belongs to the caller and must be freed.
    std::fclose(diagnostics);
    trace.diagnostics.assign(buffer, size);
    std::free(buffer);
    return trace;
}

struct parseCase
{
    std::vector<const char*> words;
    std::string options;
    std::string diagnostics = {};
    // When set, the first word that is no option ends the options: "-i a -s" gives "-i [ops: a
    // -s]" instead of moving "a" behind "-s".
    bool strict = false;
};
} // namespace

TEST(OptionParser, OrderArgumentsAndOperands)
{
    const std::vector<parseCase> cases {
        // Short options, grouped, with arguments attached or in the next word.
        {{"-i", "-d", "/dev/sg1"}, "-i -d=/dev/sg1 [ops:]"},
        {{"-isd/dev/sg2"}, "-i -s -d=/dev/sg2 [ops:]"},
        {{"-%", "IDD"}, "-%=IDD [ops:]"},
        // A required argument is the next word even when it looks like an option.
        {{"-d", "-i"}, "-d=-i [ops:]"},
        {{"--device", "--info"}, "--device=--info [ops:]"},
        // An optional argument is only taken attached.
        {{"-h", "qov"}, "-h [ops: qov]"},
        {{"-hqov", "--help=x", "--help"}, "-h=qov --help=x --help [ops:]"},
        {{"--device=", "--help="}, "--device= --help= [ops:]"},
        // Other words move behind the options; "--" ends the options; "-" is a word.
        {{"a", "-i", "b", "--scan", "-"}, "-i --scan [ops: a b -]"},
        {{"-i", "--", "-s", "x"}, "-i [ops: -s x]"},
        {{"a", "-i"}, "[ops: a -i]", "", true},
        {{"-i", "a", "-s"}, "-i [ops: a -s]", "", true},
        // Shortened long names: a unique leading part, an exact name over a
        // longer one, and options that do the same thing.
        {{"--dev", "x", "--inf"}, "--device=x --info [ops:]"},
        {{"--scan", "--scanF", "w"}, "--scan --scanFlags=w [ops:]"},
        {{"--same"}, "--sameOne [ops:]"},
        {{"--sl=3"}, "--slot=3 [ops:]"},
    };
    for (const parseCase& c : cases)
    {
        const parseTrace trace = parse(c.words, c.strict);
        // The failure message names the first word, so each row needs at least one.
        EXPECT_EQ(trace.options, c.options) << c.words.front();
        EXPECT_EQ(trace.diagnostics, c.diagnostics) << c.words.front();
    }
}

TEST(OptionParser, Diagnostics)
{
    const std::vector<parseCase> cases {
        {{"--bogus"}, "!error@--bogus", "prog: unknown option -- bogus\n"},
        {{"--bogus=1"}, "!error@--bogus=1", "prog: unknown option -- bogus=1\n"},
        {{"--=1"}, "!error@--=1", "prog: unknown option -- =1\n"},
        {{"-x"}, "!error@-x", "prog: unknown option -- x\n"},
        {{"-:"}, "!error@-:", "prog: unknown option -- :\n"},
        {{"-i", "-ix"}, "-i -i !error@-ix", "prog: unknown option -- x\n"},
        {{"-xi"}, "!error@-xi", "prog: unknown option -- x\n"},
        {{"-d"}, "!error@-d", "prog: option requires an argument -- d\n"},
        {{"-id"}, "-i !error@-id", "prog: option requires an argument -- d\n"},
        {{"--device"}, "!error@--device", "prog: option requires an argument -- device\n"},
        {{"--dev"}, "!error@--dev", "prog: option requires an argument -- dev\n"},
        {{"--force"}, "!error@--force", "prog: ambiguous option -- force\n"},
        {{"--s=1"}, "!error@--s=1", "prog: ambiguous option -- s\n"},
        {{"--info=1"}, "!error@--info=1", "prog: option doesn't take an argument -- info\n"},
        {{"--in=1"}, "!error@--in=1", "prog: option doesn't take an argument -- in\n"},
        // Parsing stops at the first error.
        {{"--bogus", "--also-bogus"}, "!error@--bogus", "prog: unknown option -- bogus\n"},
    };
    for (const parseCase& c : cases)
    {
        const parseTrace trace = parse(c.words, c.strict);
        EXPECT_EQ(trace.options, c.options) << c.words.front();
        EXPECT_EQ(trace.diagnostics, c.diagnostics) << c.words.front();
    }
}

TEST(OptionParser, HelpMayTakeTheNextWord)
{
    std::vector<const char*> words {"prog", "-h", "qov", "-i", "-h", "-s", "x"};
    optionParser parser(static_cast<int>(words.size()), words.data(), SHORT, OPTIONS, false);
    EXPECT_EQ(parser.next().letter, 'h');
    EXPECT_STREQ(parser.peek_Next_Word(), "qov");
    parser.take_Next_Word();
    EXPECT_EQ(parser.next().letter, 'i');
    EXPECT_EQ(parser.next().letter, 'h');
    // The next word is an option: not offered, not consumed.
    EXPECT_EQ(parser.peek_Next_Word(), nullptr);
    // Taking when nothing was offered must change nothing; the next call still has to return "-s".
    parser.take_Next_Word();
    EXPECT_EQ(parser.next().letter, 's');
    EXPECT_STREQ(parser.peek_Next_Word(), "x");
    // "x" was looked at but not taken, so it stays an operand.
    EXPECT_EQ(parser.next().kind, parsedOptionKind::end);
    EXPECT_EQ(parser.operands(), std::vector<const char*>({"x"}));
    EXPECT_EQ(parser.program_Name(), "prog");
}
