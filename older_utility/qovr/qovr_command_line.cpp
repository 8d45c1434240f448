/*
 * Turns the command line of the utility into a qovrOptions record. The parser delivers one option
 * at a time; its words are noted for the later echo order, its letter or table index is mapped to
 * an eQovrOption, and apply_Option stores the effect. Any step may return an exit code, which ends
 * parsing at once, while an empty optional means the run goes on. Operands and the output file
 * check come after the loop, because they need the complete set of options.
 */
#include "qovr_options.h"

#include "qovr_exit_codes.h"
#include "qovr_settings.h"
#include "qovr_texts.h"

#include "orvik_option_parser.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace
{
constexpr size_t MODEL_MATCH_KEEP = 40;
constexpr size_t FIRMWARE_KEEP = 9;
constexpr int HIGHEST_VERBOSITY = 4;

// These values travel through the effect field of LONG_OPTIONS and are cast back in the parse
// loop, so both tables must use only this enum.
enum eQovrOption : int
{
    OPT_DEVICE,
    OPT_HELP,
    OPT_DEVICE_INFO,
    OPT_SAT_INFO,
    OPT_SCAN,
    OPT_SCAN_FLAGS,
    OPT_VERSION,
    OPT_VERBOSE,
    OPT_QUIET,
    OPT_LICENSE,
    OPT_ECHO,
    OPT_TEST_UNIT_READY,
    OPT_ONLY_KORVANE,
    OPT_MODEL_MATCH,
    OPT_ONLY_FW,
    OPT_FORCE_SCSI,
    OPT_FORCE_ATA,
    OPT_IS_SUPPORTED,
    OPT_OUTPUT_PATH,
    OPT_SM2,
    OPT_QOV,
    OPT_CFG,
    OPT_INPUT_LOG,
    OPT_OUTPUT_FILE,
    OPT_IS_TULVO,
    OPT_IS_SORBEL,
    OPT_GET_WS,
    OPT_NOTHING,   // -%: takes its argument and does nothing
};

using enum optionArgument;
// The parser reports a long option by its index in this table, and spellings that share an effect
// behave identically.
constexpr longOptionEntry LONG_OPTIONS[] = {
    {"device", required, OPT_DEVICE},
    {"help", none, OPT_HELP},
    {"deviceInfo", none, OPT_DEVICE_INFO},
    {"SATInfo", none, OPT_SAT_INFO},
    {"usbChildInfo", none, OPT_SAT_INFO},
    {"scan", none, OPT_SCAN},
    {"scanFlags", required, OPT_SCAN_FLAGS},
    {"version", none, OPT_VERSION},
    {"verbose", required, OPT_VERBOSE},
    {"quiet", none, OPT_QUIET},
    {"LICENSE", none, OPT_LICENSE},
    {"license", none, OPT_LICENSE},                // the help's spelling
    {"ECHOCOMMANDLINE", none, OPT_ECHO},
    {"echoCommandLine", none, OPT_ECHO},           // the help's spelling
    {"testUnitReady", none, OPT_TEST_UNIT_READY},
    {"onlyKorvane", none, OPT_ONLY_KORVANE},
    {"modelMatch", required, OPT_MODEL_MATCH},
    {"onlyFW", required, OPT_ONLY_FW},
    {"forceSCSI", none, OPT_FORCE_SCSI},
    {"forceATA", none, OPT_FORCE_ATA},
    {"isSupported", none, OPT_IS_SUPPORTED},
    {"outputPath", required, OPT_OUTPUT_PATH},
    {"sm2", none, OPT_SM2},
    {"qov", none, OPT_QOV},
    {"cfg", required, OPT_CFG},
    {"inputLog", required, OPT_INPUT_LOG},
    {"outputFile", required, OPT_OUTPUT_FILE},
    {"isTulvo", none, OPT_IS_TULVO},
    {"isSorbel", none, OPT_IS_SORBEL},
    {"getWS", none, OPT_GET_WS},
};
// A colon marks a letter that takes an argument. Each letter here also needs a row in SHORT_TABLE,
// or using it ends in the help with a command line error.
constexpr std::string_view SHORT_OPTIONS = "d:hisF:tVv:gwkq%:";

struct shortOption
{
    char letter;
    eQovrOption option;
};
constexpr shortOption SHORT_TABLE[] = {
    {'d', OPT_DEVICE},      {'h', OPT_HELP},      {'i', OPT_DEVICE_INFO}, {'s', OPT_SCAN},
    {'F', OPT_SCAN_FLAGS},  {'t', OPT_IS_SUPPORTED}, {'V', OPT_VERSION}, {'v', OPT_VERBOSE},
    {'g', OPT_GET_WS},      {'w', OPT_IS_TULVO},  {'k', OPT_IS_SORBEL},  {'q', OPT_QUIET},
    {'%', OPT_NOTHING},
};

struct scanWord
{
    std::string_view word;
    uint32_t flag;
};
// Each word owns one bit, so several words combine: "ata" and "usb" give 0x1 | 0x2 = 0x3.
constexpr scanWord SCAN_WORDS[] = {
    {"ata", 0x1},
    {"usb", 0x2},
    {"scsi", 0x4},
    {"nvme", 0x8},
    {"raid", 0x10},
    {"interfaceATA", 0x100},
    {"interfaceSCSI", 0x200},
    {"interfaceUSB", 0x400},
    {"interfaceNVME", 0x800},
    {"sd", 0x10000},
    {"sgtosd", 0x20000},
};

void add_Scan_Word(qovrOptions& options, std::string_view word)
{
    // A word that matches no entry sets nothing and is not reported.
    for (const scanWord& entry : SCAN_WORDS)
    {
        if (entry.word == word)
        {
            options.scanFlags |= entry.flag;
        }
    }
}

// The whole text must be a decimal number from 0 to 4, so "", "3x", "+3" and "5" are refused. On
// refusal the level is left untouched.
bool parse_Verbosity(std::string_view text, int& level)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > HIGHEST_VERBOSITY)
    {
        return false;
    }
    level = value;
    return true;
}

// Hands the exit code back so that a caller can print the help and end the run in one return
// statement.
eQovrExitCode full_Help(eQovrExitCode exitCode)
{
    utility_Banner(qovr_settings::UTILITY_NAME, qovr_settings::UTILITY_VERSION, qovr_settings::LIBRARY_VERSION);
    print_Utility_Usage(false);
    return exitCode;
}

// The effect of one option; an exit code when the run ends here.
std::optional<eQovrExitCode> apply_Option(eQovrOption option, const char* argument, optionParser& parser,
                                qovrOptions& options)
{
    // An option without an argument yields an empty text, which keeps the cases below free of null
    // checks.
    const std::string text = argument != nullptr ? argument : "";
    switch (option)
    {
    case OPT_DEVICE: options.deviceHandle = text; break;
    case OPT_HELP: return full_Help(QOVR_EXIT_NO_ERROR);
    case OPT_DEVICE_INFO: options.deviceInfo = true; break;
    case OPT_SAT_INFO: options.satInfo = true; break;
    case OPT_SCAN: options.scan = true; break;
    case OPT_SCAN_FLAGS:
        add_Scan_Word(options, text);
        // The option's own argument is only the first scan word; the following ones are taken from
        // the parser here. They never come out of next() as options, so they must be added to
        // parsedOrder at this point.
        for (const char* word = parser.peek_Next_Word(); word != nullptr; word = parser.peek_Next_Word())
        {
            add_Scan_Word(options, word);
            options.parsedOrder.emplace_back(word);
            parser.take_Next_Word();
        }
        break;
    case OPT_VERSION: options.showVersion = true; break;
    case OPT_VERBOSE:
        // Options apply in command-line order, so of several -v and -q the last one decides. A
        // refused level ends the run with one message and without the help.
        if (!parse_Verbosity(text, options.verbosity))
        {
            std::printf("Err: --%s %s is not a verbosity level (0 to %d)\n", "verbose", text.c_str(),
                        HIGHEST_VERBOSITY);
            return QOVR_EXIT_ERROR_IN_COMMAND_LINE;
        }
        break;
    case OPT_QUIET: options.verbosity = 0; break;
    case OPT_LICENSE: options.showLicense = true; break;
    case OPT_ECHO: options.echoCommandLine = true; break;
    case OPT_TEST_UNIT_READY: options.testUnitReady = true; break;
    case OPT_ONLY_KORVANE: options.onlyKorvane = true; break;
    case OPT_MODEL_MATCH: options.modelMatch = text.substr(0, MODEL_MATCH_KEEP); break;
    case OPT_ONLY_FW: options.onlyFW = text.substr(0, FIRMWARE_KEEP); break;
    case OPT_FORCE_SCSI: options.forceSCSI = true; break;
    case OPT_FORCE_ATA: options.forceATA = true; break;
    case OPT_IS_SUPPORTED: options.isSupported = true; break;
    case OPT_OUTPUT_PATH:
        // Checked as soon as the option is read, so a missing directory ends the run before later
        // options are looked at.
        if (!os_Directory_Exists(text.c_str()))
        {
            std::printf("Err: --%s %s does not exist\n", "outputPath", text.c_str());
            return QOVR_EXIT_ERROR_IN_COMMAND_LINE;
        }
        options.outputPath = text;
        break;
    case OPT_SM2: options.sm2 = true; break;
    case OPT_QOV: options.qov = true; break;
    case OPT_CFG: options.configFile = text; break;
    case OPT_INPUT_LOG: options.inputLog = text; break;
    // The last use counts: an empty name also removes one given earlier.
    case OPT_OUTPUT_FILE:
        // An empty name names no file: the run keeps the name it builds.
        options.outputFile = text.empty() ? std::nullopt : std::optional<std::string>(text);
        break;
    case OPT_IS_TULVO: options.isTulvo = true; break;
    case OPT_IS_SORBEL: options.isSorbel = true; break;
    case OPT_GET_WS: options.getWS = true; break;
    case OPT_NOTHING: break;
    }
    return std::nullopt;
}

// The words of an option in the order parsing leaves them: a cluster of
// short options is one word, an argument in its own word follows it.
void note_Parsed_Words(const parsedOption& parsed, const char*& lastWord, std::vector<std::string>& order)
{
    // Compares addresses, not texts: "-iV" arrives as two options from the same word and is noted
    // once, while "-i -i" are two words and are noted twice.
    if (parsed.word != lastWord)
    {
        order.emplace_back(parsed.word);
        lastWord = parsed.word;
    }
    if (parsed.argument == nullptr)
    {
        return;
    }
    // The addresses tell whether the argument lies inside the option's word, as in "--device=X",
    // and is therefore already noted. They are compared as integers because ordering pointers into
    // different strings has no specified result.
    const auto at = reinterpret_cast<uintptr_t>(parsed.argument);
    const auto word = reinterpret_cast<uintptr_t>(parsed.word);
    // The position of the terminating null still counts as inside, which covers an empty argument
    // as in "--device=".
    if (at < word || at > word + std::strlen(parsed.word))
    {
        order.emplace_back(parsed.argument);
    }
}

// Gives an empty optional for a letter without a row, which the parse loop treats as a usage
// error.
std::optional<eQovrOption> short_Option(char letter)
{
    const auto* entry = std::find_if(std::begin(SHORT_TABLE), std::end(SHORT_TABLE),
                                     [letter](const shortOption& row) { return row.letter == letter; });
    return entry != std::end(SHORT_TABLE) ? std::optional<eQovrOption>(entry->option) : std::nullopt;
}
} // namespace

bool os_Directory_Exists(const char* path)
{
    // stat follows symbolic links, so a link to a directory is accepted. A path that cannot be
    // queried counts as missing.
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool os_File_Exists(const char* path)
{
    struct stat info {};
    // Anything stat can reach counts, a directory included, so such a name is refused as an output
    // file too.
    return path != nullptr && stat(path, &info) == 0;
}

std::optional<eQovrExitCode> parse_Qovr_Command_Line(int argc, const char* const* argv, qovrOptions& options)
{
    // A usage error names the word on standard error, then shows the help.
    optionParser parser(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, false, stderr);
    const char* lastWord = nullptr;
    // Noting the words comes before applying the option, so that further scan words taken by
    // apply_Option land behind their option in parsedOrder.
    for (parsedOption parsed = parser.next(); parsed.kind != parsedOptionKind::end; parsed = parser.next())
    {
        if (parsed.kind == parsedOptionKind::error)
        {
            // An unknown or ambiguous option or a missing argument.
            return full_Help(QOVR_EXIT_ERROR_IN_COMMAND_LINE);
        }
        note_Parsed_Words(parsed, lastWord, options.parsedOrder);
        const std::optional<eQovrOption> option =
            parsed.kind == parsedOptionKind::shortOption
                ? short_Option(parsed.letter)
                : std::optional<eQovrOption>(static_cast<eQovrOption>(LONG_OPTIONS[parsed.longIndex].effect));
        if (!option.has_value())
        {
            return full_Help(QOVR_EXIT_ERROR_IN_COMMAND_LINE);
        }
        // The first exit code wins; the options after it are not read, and the record keeps what
        // was stored so far.
        if (const std::optional<eQovrExitCode> end = apply_Option(*option, parsed.argument, parser, options); end.has_value())
        {
            return end;
        }
    }
    // Operands are added last, which puts them behind all options in parsedOrder wherever they
    // stood on the command line.
    for (const char* word : parser.operands())
    {
        options.strayWords.emplace_back(word);
        options.parsedOrder.emplace_back(word);
    }
    // An existing output file is never overwritten, whichever option came first.
    if (options.outputFile.has_value())
    {
        // With a path "/tmp" and a file "a.txt" the test looks at "/tmp/a.txt"; without a path the
        // name is taken as given.
        const std::string path =
            options.outputPath.has_value() ? *options.outputPath + "/" + *options.outputFile : *options.outputFile;
        if (os_File_Exists(path.c_str()))
        {
            std::printf("Err: --%s %s already exist\n", "outputFile", options.outputFile->c_str());
            return QOVR_EXIT_ERROR_IN_COMMAND_LINE;
        }
    }
    return std::nullopt;
}
