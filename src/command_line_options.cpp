// orvik's options: the long-option table, the short-option string and what
// each option does to the settings record.
#include "orvik_command_line.h"

#include "orvik_argument_numbers.h"
#include "orvik_exit_codes.h"
#include "orvik_help.h"
#include "orvik_option_parser.h"
#include "orvik_settings.h"
#include "orvik_sm2_health_check.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host_seams.h"
#include "secure_file.h"

namespace
{
using orvik_settings::UTILITY_NAME;

// In the getopt notation, one colon after a letter demands an argument and two make it optional. A
// letter added here also needs a row in SHORT_LETTERS, or the option is parsed and then dropped
// without a message.
constexpr std::string_view SHORT_OPTIONS = "d:h::isSF:Vv:gqtw%:";

// An output name with a ".." part names a place above the folder it is
// written in (the output path, or the folder the name itself gives).
bool climbs_Out(std::string_view name)
{
    // Looks at one part between slashes per round. For "a/../b" it sees "a", then ".." and answers
    // true; "a..b" is a single part and passes.
    while (!name.empty())
    {
        const size_t slash = name.find('/');
        // Without a further slash, find gives npos and substr takes the whole rest, so a closing
        // ".." is found as well.
        if (name.substr(0, slash) == "..")
        {
            return true;
        }
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
    }
    return false;
}

// An output name that leaves a file name once its extension is cut ("" and
// "dir/" leave none; "." is no file).
bool names_A_File(std::string_view outputLog)
{
    const std::string name = output_Log_Name(outputLog);
    return !name.empty() && name != "." && name != "..";
}

// The values double as row numbers of LONG_OPTIONS: option_Of casts the parser's index to this
// type, and optionReader::invalid reads the name back by it. An option must therefore stand at the
// same place in both lists. OPT_IDLE_A to OPT_STANDBY_Y must also stay together and in order,
// because power_Condition subtracts OPT_IDLE_A to get an array index. OPT_COUNT sizes the table
// and stands for "no option".
enum eOption : int
{
    OPT_DEVICE,
    OPT_HELP,
    OPT_DEVICE_INFO,
    OPT_SAT_INFO,
    OPT_USB_CHILD_INFO,
    OPT_SCAN,
    OPT_AGGRESSIVE_SCAN,
    OPT_SCAN_FLAGS,
    OPT_VERSION,
    OPT_VERBOSE,
    OPT_QUIET,
    OPT_OUTPUT_PATH,
    OPT_OUTPUT_LOG,
    OPT_LICENSE,
    OPT_IS_SUPPORTED,
    OPT_ECHO_COMMAND_LINE,
    OPT_FORCE_SCSI,
    OPT_FORCE_ATA,
    OPT_FORCE_ATA_PIO,
    OPT_FORCE_ATA_DMA,
    OPT_FORCE_ATA_UDMA,
    OPT_FW_INFO,
    OPT_GET_WS,
    OPT_CONFIRM,
    OPT_KORVANE_CLEAN,
    OPT_ERROR_LIMIT,
    OPT_DOWNLOAD_FW,
    OPT_DOWNLOAD_MODE,
    OPT_FWDL_SEG_SIZE,
    OPT_FWDL_INFO,
    OPT_ACTIVATE_FW,
    OPT_FIRMWARE_SLOT,
    OPT_FW_BUFFER_ID,
    OPT_FWDL_IGNORE_FINAL_SEGMENT,
    OPT_PLBA,
    OPT_QOV,
    OPT_QOV_CSV,
    OPT_TIME_FRAME,
    OPT_START_POH,
    OPT_END_POH,
    OPT_DELAY_CMD_SEGMENT,
    OPT_LOG_TRANSFER_LENGTH,
    OPT_EPC_FEATURE,
    OPT_TRANSITION_POWER,
    OPT_SHOW_EPC_SETTINGS,
    OPT_IDLE_A,
    OPT_IDLE_B,
    OPT_IDLE_C,
    OPT_STANDBY_Z,
    OPT_STANDBY_Y,
    OPT_CHECK_POWER_MODE,
    OPT_KELMSTEAD_FEATURE,
    OPT_LCT,
    OPT_WLM,
    OPT_POLL,
    OPT_PROGRESS,
    OPT_IDD,
    OPT_ABORT_IDD,
    OPT_VALIDATE_SN,
    OPT_ERROR_CODE,
    OPT_IS_HALVEKOR,
    OPT_NO_CSV,
    OPT_COUNT,
};

using enum optionArgument;

// In this order; the effect tells options apart when a shortened name
// matches several: SATInfo and usbChildInfo, firmwareSlot and fwBufferID do
// the same.
constexpr std::array<longOptionEntry, OPT_COUNT> LONG_OPTIONS {{
    {"device", required, OPT_DEVICE},
    {"help", optional, OPT_HELP},
    {"deviceInfo", none, OPT_DEVICE_INFO},
    {"SATInfo", none, OPT_SAT_INFO},
    {"usbChildInfo", none, OPT_SAT_INFO},
    {"scan", none, OPT_SCAN},
    {"Scan", none, OPT_AGGRESSIVE_SCAN},
    {"scanFlags", required, OPT_SCAN_FLAGS},
    {"version", none, OPT_VERSION},
    {"verbose", required, OPT_VERBOSE},
    {"quiet", none, OPT_QUIET},
    {"outputPath", required, OPT_OUTPUT_PATH},
    {"outputLog", required, OPT_OUTPUT_LOG},
    {"license", none, OPT_LICENSE},
    {"isSupported", none, OPT_IS_SUPPORTED},
    {"echoCommandLine", none, OPT_ECHO_COMMAND_LINE},
    {"forceSCSI", none, OPT_FORCE_SCSI},
    {"forceATA", none, OPT_FORCE_ATA},
    {"forceATAPIO", none, OPT_FORCE_ATA_PIO},
    {"forceATADMA", none, OPT_FORCE_ATA_DMA},
    {"forceATAUDMA", none, OPT_FORCE_ATA_UDMA},
    {"fwInfo", none, OPT_FW_INFO},
    {"getWS", none, OPT_GET_WS},
    {"confirm", required, OPT_CONFIRM},
    {"korvaneClean", none, OPT_KORVANE_CLEAN},
    {"errorLimit", required, OPT_ERROR_LIMIT},
    {"downloadFW", required, OPT_DOWNLOAD_FW},
    {"downloadMode", required, OPT_DOWNLOAD_MODE},
    {"fwdlSegSize", required, OPT_FWDL_SEG_SIZE},
    {"fwdlInfo", none, OPT_FWDL_INFO},
    {"activateFW", none, OPT_ACTIVATE_FW},
    {"firmwareSlot", required, OPT_FIRMWARE_SLOT},
    {"fwBufferID", required, OPT_FIRMWARE_SLOT},
    {"fwdlIgnoreFinalSegment", none, OPT_FWDL_IGNORE_FINAL_SEGMENT},
    {"plba", none, OPT_PLBA},
    {"qov", none, OPT_QOV},
    {"qovCSV", none, OPT_QOV_CSV},
    {"timeFrame", required, OPT_TIME_FRAME},
    {"startPOH", required, OPT_START_POH},
    {"endPOH", required, OPT_END_POH},
    {"delayCMDSegment", required, OPT_DELAY_CMD_SEGMENT},
    {"logTransferLength", required, OPT_LOG_TRANSFER_LENGTH},
    {"EPCfeature", required, OPT_EPC_FEATURE},
    {"transitionPower", required, OPT_TRANSITION_POWER},
    {"showEPCSettings", none, OPT_SHOW_EPC_SETTINGS},
    {"idle_a", required, OPT_IDLE_A},
    {"idle_b", required, OPT_IDLE_B},
    {"idle_c", required, OPT_IDLE_C},
    {"standby_z", required, OPT_STANDBY_Z},
    {"standby_y", required, OPT_STANDBY_Y},
    {"checkPowerMode", none, OPT_CHECK_POWER_MODE},
    {"kelmsteadFeature", required, OPT_KELMSTEAD_FEATURE},
    {"lct", none, OPT_LCT},
    {"wlm", none, OPT_WLM},
    {"poll", none, OPT_POLL},
    {"progress", required, OPT_PROGRESS},
    {"idd", required, OPT_IDD},
    {"abortIDD", none, OPT_ABORT_IDD},
    {"validateSN", required, OPT_VALIDATE_SN},
    {"errorCode", required, OPT_ERROR_CODE},
    {"isHalvekor", none, OPT_IS_HALVEKOR},
    {"noCSV", none, OPT_NO_CSV},
}};

// Ties a short letter to the same value its long form has, so both forms take one path through
// optionReader::apply.
struct shortLetter
{
    char letter;
    eOption option;
};

constexpr std::array<shortLetter, 13> SHORT_LETTERS {{
    {'d', OPT_DEVICE}, {'h', OPT_HELP}, {'i', OPT_DEVICE_INFO}, {'s', OPT_SCAN}, {'S', OPT_AGGRESSIVE_SCAN},
    {'F', OPT_SCAN_FLAGS}, {'V', OPT_VERSION}, {'v', OPT_VERBOSE}, {'g', OPT_GET_WS}, {'q', OPT_QUIET},
    {'t', OPT_IS_SUPPORTED}, {'w', OPT_IS_HALVEKOR}, {'%', OPT_PROGRESS},
}};

// Options that only set one flag.
struct flagOption
{
    // Aliases need a row each: a long option arrives as its own row number, not as the shared
    // effect in LONG_OPTIONS, so OPT_USB_CHILD_INFO is listed beside OPT_SAT_INFO.
    eOption option;
    bool utilityOptions::*field;
};

constexpr std::array<flagOption, 29> FLAG_OPTIONS {{
    {OPT_DEVICE_INFO, &utilityOptions::deviceInfo},
    {OPT_SAT_INFO, &utilityOptions::sataInfo},
    {OPT_USB_CHILD_INFO, &utilityOptions::sataInfo},
    {OPT_SCAN, &utilityOptions::scan},
    {OPT_AGGRESSIVE_SCAN, &utilityOptions::aggressiveScan},
    {OPT_VERSION, &utilityOptions::showVersion},
    {OPT_LICENSE, &utilityOptions::showLicense},
    {OPT_IS_SUPPORTED, &utilityOptions::isSupported},
    {OPT_ECHO_COMMAND_LINE, &utilityOptions::echoCommandLine},
    {OPT_FORCE_SCSI, &utilityOptions::forceSCSI},
    {OPT_FORCE_ATA, &utilityOptions::forceATA},
    {OPT_FORCE_ATA_PIO, &utilityOptions::forceATAPIO},
    {OPT_FORCE_ATA_DMA, &utilityOptions::forceATADMA},
    {OPT_FORCE_ATA_UDMA, &utilityOptions::forceATAUDMA},
    {OPT_FW_INFO, &utilityOptions::fwInfo},
    {OPT_GET_WS, &utilityOptions::getWS},
    {OPT_KORVANE_CLEAN, &utilityOptions::korvaneClean},
    {OPT_FWDL_INFO, &utilityOptions::fwdlInfo},
    {OPT_ACTIVATE_FW, &utilityOptions::activateFW},
    {OPT_FWDL_IGNORE_FINAL_SEGMENT, &utilityOptions::ignoreFinalSegment},
    {OPT_PLBA, &utilityOptions::plba},
    {OPT_QOV, &utilityOptions::qov},
    {OPT_QOV_CSV, &utilityOptions::qovCSV},
    {OPT_SHOW_EPC_SETTINGS, &utilityOptions::showEPCSettings},
    {OPT_CHECK_POWER_MODE, &utilityOptions::checkPowerMode},
    {OPT_LCT, &utilityOptions::lct},
    {OPT_WLM, &utilityOptions::wlm},
    {OPT_POLL, &utilityOptions::poll},
    {OPT_ABORT_IDD, &utilityOptions::abortIDD},
}};

// One row of a keyword table: the word as typed and the value it selects. T may be a number or, as
// in parse_Scan_Flags, a pointer to a member.
template <typename T>
struct keywordValue
{
    std::string_view word;
    T value;
};

// An exact word of the table, case-sensitive.
template <typename T, size_t N>
const T* find_Exact(const std::array<keywordValue<T>, N>& table, std::string_view word)
{
    for (const auto& entry : table)
    {
        if (entry.word == word)
        {
            // The answer points into the table and is valid only as long as the table is. A
            // pointer also lets a caller tell "not found" from a value of zero.
            return &entry.value;
        }
    }
    return nullptr;
}

// The first keyword of which the word is the whole or a leading part. An
// empty word (an unset shell variable) names none: it would select the first
// keyword, and with it an action nobody asked for.
template <typename T, size_t N>
const T* find_Leading_Part(const std::array<keywordValue<T>, N>& table, std::string_view word)
{
    if (word.empty())
    {
        return nullptr;
    }
    // Table order settles ties, so a new keyword that shares its beginning with another changes
    // what a short word selects.
    for (const auto& entry : table)
    {
        // The word must be the shorter side: "seg" selects "segmented", while "segmentedX" matches
        // nothing.
        if (entry.word.starts_with(word))
        {
            return &entry.value;
        }
    }
    return nullptr;
}

// "immediate" and "full" are two names for one mode. The four words begin with different letters,
// so one letter is enough to choose.
constexpr std::array<keywordValue<int32_t>, 4> DOWNLOAD_MODES {{
    {"immediate", DOWNLOAD_MODE_FULL},
    {"full", DOWNLOAD_MODE_FULL},
    {"segmented", DOWNLOAD_MODE_SEGMENTED},
    {"deferred", DOWNLOAD_MODE_DEFERRED},
}};

constexpr std::array<keywordValue<int32_t>, 2> EPC_FEATURES {{
    {"enable", EPC_FEATURE_ENABLE},
    {"disable", EPC_FEATURE_DISABLE},
}};

constexpr std::array<keywordValue<int32_t>, 7> POWER_STATES {{
    {"active", POWER_STATE_ACTIVE},
    {"idle_a", POWER_STATE_IDLE_A},
    {"idle_b", POWER_STATE_IDLE_B},
    {"idle_c", POWER_STATE_IDLE_C},
    {"standby_y", POWER_STATE_STANDBY_Y},
    {"standby_z", POWER_STATE_STANDBY_Z},
    {"sleep", POWER_STATE_SLEEP},
}};

constexpr std::array<keywordValue<uint8_t>, 3> POWER_CONDITION_MODES {{
    {"default", powerConditionOption::POWER_CONDITION_DEFAULT},
    {"enable", powerConditionOption::POWER_CONDITION_ENABLE},
    {"disable", powerConditionOption::POWER_CONDITION_DISABLE},
}};

constexpr std::array<keywordValue<uint8_t>, 4> KELMSTEAD_WORDS {{
    {"info", KELMSTEAD_MODE_NONE},
    {"enable", KELMSTEAD_MODE_ENABLE},
    {"disable", KELMSTEAD_MODE_DISABLE},
    {"limited", KELMSTEAD_MODE_LIMITED},
}};

// The first value refused: 59999 is accepted and 60000 is not.
constexpr uint32_t COMMAND_DELAY_LIMIT_MS = 60000;
// The last value accepted, unlike the delay limit above.
constexpr uint64_t FIRMWARE_SLOT_MAX = 7;

// Goes by the verbosity read so far. A --quiet that stands later on the command line has no
// influence on a run that ends before it.
void print_Verbose_Empty_Line(const utilityOptions& options)
{
    if (options.verbosity > 0)
    {
        std::printf("\n");
    }
}

// What one option does. Answers an exit status when the run ends here.
class optionReader
{
public:
    // Keeps references only, so the parser and the commandLine must outlive the reader. m_options
    // is the options member of the same commandLine, not a copy.
    optionReader(optionParser& parser, commandLine& out) : m_parser(parser), m_out(out), m_options(out.options) {}

    // An empty answer means that the option was stored and parsing goes on. A status ends the run,
    // and settings stored by earlier options stay as they are.
    std::optional<eUtilityExitCode> apply(eOption option, const parsedOption& parsed);

private:
    // Names the option by its long form even when a letter was typed: a bad value for -v is
    // reported under --verbose. A null argument becomes "" because a string_view must not be built
    // from a null pointer.
    std::optional<eUtilityExitCode> invalid(eOption option, const char* argument)
    {
        print_Invalid_Argument(LONG_OPTIONS[option].name, argument != nullptr ? argument : "");
        return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
    }

    std::optional<eUtilityExitCode> help(const parsedOption& parsed);
    std::optional<eUtilityExitCode> power_Condition(eOption option, const char* argument);
    std::optional<eUtilityExitCode> kelmstead(const char* argument);

    // The same parser that parse_Utility_Options loops over, so a word that help takes from it is
    // consumed for the loop too.
    optionParser& m_parser;
    commandLine& m_out;
    utilityOptions& m_options;
};

// Ends the run on each path. Without a keyword it prints the general usage, with a known one the
// help for that option, and an unknown one is a command line error.
std::optional<eUtilityExitCode> optionReader::help(const parsedOption& parsed)
{
    const char* keyword = parsed.argument;
    if (keyword == nullptr)
    {
        // The argument of help is optional, so it can be missing from the parsed option. The
        // following word then serves as the keyword, which makes "--help scan" work with a space.
        // It has to be peeked at before it is taken.
        keyword = m_parser.peek_Next_Word();
        m_parser.take_Next_Word();
    }
    utility_Info();
    if (keyword == nullptr)
    {
        print_Usage(false);
        print_Verbose_Empty_Line(m_options);
        return UTIL_EXIT_NO_ERROR;
    }
    if (print_Option_Help(keyword))
    {
        return UTIL_EXIT_NO_ERROR;
    }
    std::printf("\nError in option %s. Invalid argument given '%s'.\n", parsed.word, keyword);
    std::printf("Use -h option to view command line help\n");
    return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
}

// Stores either a mode or a timer for one power condition. The two are separate fields, so giving
// the option twice, once with a word and once with a number, keeps both. The argument must not be
// null, since it is turned into a string_view; the option table marks these options as requiring
// one.
std::optional<eUtilityExitCode> optionReader::power_Condition(eOption option, const char* argument)
{
    // Gives 0 for idle_a, 1 for idle_b, 2 for idle_c, 3 for standby_z and 4 for standby_y. Note
    // that z comes before y.
    powerConditionOption& condition = m_options.powerConditions[static_cast<size_t>(option - OPT_IDLE_A)];
    if (const uint8_t* mode = find_Exact(POWER_CONDITION_MODES, argument); mode != nullptr)
    {
        condition.mode = *mode;
    }
    else
    {
        // A timer in milliseconds, kept in 100-millisecond units.
        uint64_t milliseconds = 0;
        // The largest input whose hundredth still fits 32 bits: (UINT32_MAX * 100 + 99) / 100 is
        // exactly UINT32_MAX. The sum is done in 64 bits, as it would overflow in 32.
        if (!read_Decimal_Unsigned(argument, uint64_t {UINT32_MAX} * 100 + 99, milliseconds))
        {
            return invalid(option, argument);
        }
        // The division rounds down: 1250 ms is kept as 12 units, and anything below 100 ms as 0.
        // timerGiven tells such a 0 from a timer that was not given.
        condition.timer = static_cast<uint32_t>(milliseconds / 100);
        condition.timerGiven = true;
    }
    condition.given = true;
    return std::nullopt;
}

// Turns one keyword into either a request for information or a change of mode. The word must match
// in full, so "en" is refused.
std::optional<eUtilityExitCode> optionReader::kelmstead(const char* argument)
{
    const uint8_t* mode = find_Exact(KELMSTEAD_WORDS, argument);
    if (mode == nullptr)
    {
        return invalid(OPT_KELMSTEAD_FEATURE, argument);
    }
    // "info" only asks, so it returns before kelmsteadSet marks a change.
    if (*mode == KELMSTEAD_MODE_NONE)
    {
        m_options.kelmsteadInfo = true;
        return std::nullopt;
    }
    m_options.kelmsteadSet = true;
    m_options.kelmsteadMode = *mode;
    switch (*mode)
    {
    case KELMSTEAD_MODE_ENABLE:
        m_options.kelmsteadEnable = true;
        break;
    case KELMSTEAD_MODE_DISABLE:
        m_options.kelmsteadEnable = false;
        break;
    // Reached by "limited" alone, the one table word not handled above.
    default:
        m_options.kelmsteadLimited = true;
        break;
    }
    return std::nullopt;
}

// Tries the table of plain flags first, then the switch for options that take an argument or need
// more than one assignment. A value is checked before the flag that marks it as given is set.
std::optional<eUtilityExitCode> optionReader::apply(eOption option, const parsedOption& parsed)
{
    for (const flagOption& flag : FLAG_OPTIONS)
    {
        if (flag.option == option)
        {
            // The row holds a pointer to a member, which has to be applied to the actual options
            // object to reach the flag.
            m_options.*flag.field = true;
            if (option == OPT_ECHO_COMMAND_LINE)
            {
                // Adds one word for each use of the option, so repeats are kept in their order.
                m_out.echoOptionWords.push_back(parsed.word);
            }
            return std::nullopt;
        }
    }

    const char* argument = parsed.argument;
    // A view of the argument, empty when there is none, which the string comparisons below can use
    // without a null test. Cases that keep the text make their own std::string from it.
    const std::string_view text = argument != nullptr ? argument : "";
    switch (option)
    {
    case OPT_DEVICE:
        if (add_Device_Handle(text, m_options) != UTIL_EXIT_NO_ERROR)
        {
            print_Verbose_Empty_Line(m_options);
            return UTIL_EXIT_HANDLE_LIST_MEMORY;
        }
        break;
    case OPT_HELP:
        return help(parsed);
    case OPT_SCAN_FLAGS:
        parse_Scan_Flags(m_options.scanFlags, text);
        break;
    case OPT_VERBOSE:
        if (!read_Verbosity(argument, m_options.verbosity))
        {
            return invalid(option, argument);
        }
        break;
    case OPT_QUIET:
        // Shares its field with --verbose, so whichever of the two comes last on the command line
        // wins.
        m_options.verbosity = 0;
        break;
    case OPT_OUTPUT_PATH:
        // Tested while parsing, so a missing folder ends the run before later options are read.
        if (!is_Existing_Directory(argument))
        {
            std::printf("Err: --outputPath %s does not exist\n", argument);
            return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
        }
        m_options.outputPath = std::string(text);
        break;
    case OPT_OUTPUT_LOG:
        // The two tests cover different names: climbs_Out refuses "../x", and names_A_File refuses
        // "" and "dir/".
        if (climbs_Out(text) || !names_A_File(text))
        {
            return invalid(option, argument);
        }
        m_options.outputLog = std::string(text);
        break;
    case OPT_CONFIRM:
        // The whole phrase must match, including case; a leading part does not confirm anything.
        if (text != orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION)
        {
            return invalid(option, argument);
        }
        m_options.confirmed = true;
        break;
    case OPT_ERROR_LIMIT:
    {
        // Kept in a local until the argument is accepted, so a refused one does not change
        // errorLimitAdjust.
        bool adjust = false;
        if (!read_Error_Limit(argument, m_options.errorLimit, adjust))
        {
            return invalid(option, argument);
        }
        m_options.errorLimitAdjust = adjust;
        break;
    }
    case OPT_DOWNLOAD_FW:
    {
        // The file name ends at the first white-space character.
        const std::string_view name = text.substr(0, text.find_first_of(" \t\n\v\f\r"));
        // The limit applies to the cut name: for "fw.bin new" the six characters of "fw.bin"
        // count.
        if (name.size() > FIRMWARE_FILE_NAME_MAX)
        {
            return invalid(option, argument);
        }
        m_options.firmwareFile = std::string(name);
        m_options.downloadRequested = true;
        break;
    }
    case OPT_DOWNLOAD_MODE:
        if (const int32_t* mode = find_Leading_Part(DOWNLOAD_MODES, text); mode != nullptr)
        {
            m_options.downloadMode = *mode;
            break;
        }
        return invalid(option, argument);
    case OPT_FWDL_SEG_SIZE:
    {
        uint64_t blocks = 0;
        // The upper limit makes the cast to 16 bits below lossless: 65535 is accepted, and 65536
        // is refused instead of wrapping to 0.
        if (!read_Decimal_Unsigned(argument, UINT16_MAX, blocks))
        {
            return invalid(option, argument);
        }
        m_options.segmentSize = static_cast<uint16_t>(blocks);
        m_options.segmentSizeGiven = true;
        break;
    }
    case OPT_FIRMWARE_SLOT:
    case OPT_FW_BUFFER_ID:
    {
        uint64_t slot = 0;
        // Reads with the full 64-bit range so that a number that is merely too large reaches the
        // range test below. Thus 8 gets the message about 0 to 7, and a word that is no number
        // gets the general one.
        if (!read_Decimal_Unsigned(argument, UINT64_MAX, slot))
        {
            return invalid(option, argument);
        }
        if (slot > FIRMWARE_SLOT_MAX)
        {
            // Depends on option order: "-v 0" silences this message only when it stands before the
            // slot option. The exit status is the same either way.
            if (m_options.verbosity > 0)
            {
                std::printf("FirmwareSlot/FwBuffer ID must be between 0 and 7\n");
            }
            return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
        }
        m_options.firmwareSlot = static_cast<uint8_t>(slot);
        break;
    }
    case OPT_TIME_FRAME:
        if (!read_Hours(argument, m_options.timeFrame))
        {
            return invalid(option, argument);
        }
        m_options.timeFrameGiven = true;
        break;
    case OPT_START_POH:
        if (!read_Power_On_Hours(argument, m_options.startPOH))
        {
            return invalid(option, argument);
        }
        m_options.startPOHGiven = true;
        break;
    case OPT_END_POH:
        if (!read_Power_On_Hours(argument, m_options.endPOH))
        {
            return invalid(option, argument);
        }
        m_options.endPOHGiven = true;
        break;
    case OPT_DELAY_CMD_SEGMENT:
    {
        uint32_t delay = 0;
        // The limit is tested only after a successful read, and the local keeps a refused delay
        // out of the options.
        if (!read_Milliseconds(argument, delay) || delay >= COMMAND_DELAY_LIMIT_MS)
        {
            return invalid(option, argument);
        }
        m_options.commandDelay = delay;
        break;
    }
    case OPT_LOG_TRANSFER_LENGTH:
        if (!read_Transfer_Length(argument, m_options.logTransferLength))
        {
            return invalid(option, argument);
        }
        break;
    case OPT_EPC_FEATURE:
        if (const int32_t* code = find_Leading_Part(EPC_FEATURES, text); code != nullptr)
        {
            m_options.epcFeature = *code;
            break;
        }
        return invalid(option, argument);
    case OPT_TRANSITION_POWER:
        // Needs the full word, unlike the EPC feature above. Matching by leading part would turn
        // "idle" into idle_a and "s" into standby_y, the first rows that fit.
        if (const int32_t* state = find_Exact(POWER_STATES, text); state != nullptr)
        {
            m_options.powerState = *state;
            m_options.transitionGiven = true;
            break;
        }
        return invalid(option, argument);
    case OPT_IDLE_A:
    case OPT_IDLE_B:
    case OPT_IDLE_C:
    case OPT_STANDBY_Z:
    case OPT_STANDBY_Y:
        return power_Condition(option, argument);
    case OPT_KELMSTEAD_FEATURE:
        return kelmstead(argument);
    case OPT_PROGRESS:
        m_options.progressTest = std::string(text);
        break;
    case OPT_IDD:
        if (text == "short")
        {
            m_options.idd = true;
        }
        else if (text == "long")
        {
            m_options.idd = true;
            // "long" sets both flags: idd says that the test is wanted, iddLong which kind.
            m_options.iddLong = true;
        }
        else
        {
            return invalid(option, argument);
        }
        break;
    case OPT_VALIDATE_SN:
        m_options.validateSN = true;
        // A longer serial number is cut to the limit, not refused.
        m_options.serialNumber = std::string(text.substr(0, VALIDATE_SERIAL_MAX));
        break;
    case OPT_ERROR_CODE:
    {
        int32_t code = -1;
        // -1 is refused even when it was read correctly, so a stored error code is never -1.
        if (!read_Error_Code(argument, code) || code == -1)
        {
            return invalid(option, argument);
        }
        m_options.errorCode = code;
        m_options.errorCodeGiven = true;
        break;
    }
    case OPT_IS_HALVEKOR:
        m_options.classTest = true;
        break;
    case OPT_NO_CSV:
        m_options.noCSV = true;
        break;
    // Keeps the switch complete for options without a case here; the plain flags have already
    // returned above.
    default:
        break;
    }
    return std::nullopt;
}

// Brings both spellings to one eOption. A long option is its row number, while a letter is looked
// up in SHORT_LETTERS.
eOption option_Of(const parsedOption& parsed)
{
    if (parsed.kind == parsedOptionKind::longOption)
    {
        return static_cast<eOption>(parsed.longIndex);
    }
    for (const shortLetter& entry : SHORT_LETTERS)
    {
        if (entry.letter == parsed.letter)
        {
            return entry.option;
        }
    }
    // No row has this letter. The caller must test for this value before using the result, since
    // it lies one past the end of LONG_OPTIONS.
    return OPT_COUNT;
}
} // namespace

// Lists the names in table order, aliases included. The views refer to the constant table, so they
// stay valid for the whole run.
std::vector<std::string_view> long_Option_Names()
{
    std::vector<std::string_view> names;
    names.reserve(LONG_OPTIONS.size());
    for (const longOptionEntry& entry : LONG_OPTIONS)
    {
        names.push_back(entry.name);
    }
    return names;
}

// Records one device name. "all" sets a flag and adds nothing to the list; any other text counts
// as an explicit handle and is not checked here. Both may be used in one run, and repeated names
// are stored again.
eUtilityExitCode add_Device_Handle(std::string_view handle, utilityOptions& options)
{
    if (handle == "all")
    {
        options.allHandles = true;
        return UTIL_EXIT_NO_ERROR;
    }
    options.explicitHandle = true;
    // Has to be read before the list grows; it only picks the wording of the error message.
    const bool firstHandle = options.handleList.empty();
    try
    {
        // Making room is a step of its own so that a failure to grow the list and a failure to
        // build the new entry get different messages.
        options.handleList.reserve(options.handleList.size() + 1);
    }
    catch (const std::bad_alloc&)
    {
        std::perror(firstHandle ? "error allocating memory for handle list\n"
                                : "error reallocating memory for handle list\n");
        // Drops the handles collected so far, so a failed call leaves an empty list and not part
        // of one.
        options.handleList.clear();
        return UTIL_EXIT_HANDLE_LIST_MEMORY;
    }
    try
    {
        options.handleList.emplace_back(handle);
    }
    catch (const std::bad_alloc&)
    {
        std::perror("error allocating memory for adding device handle to list\n");
        options.handleList.clear();
        return UTIL_EXIT_HANDLE_LIST_MEMORY;
    }
    return UTIL_EXIT_NO_ERROR;
}

// Takes one word per call, and the flags of several calls add up. An unknown word, or one in the
// wrong case, changes nothing and gives no error.
void parse_Scan_Flags(scanFlagWords& flags, std::string_view word)
{
    const std::array<keywordValue<bool scanFlagWords::*>, 9> words {{
        {"sd", &scanFlagWords::sd},
        {"sgtosd", &scanFlagWords::sgtosd},
        {"ata", &scanFlagWords::ata},
        {"scsi", &scanFlagWords::scsi},
        {"nvme", &scanFlagWords::nvme},
        {"interfaceATA", &scanFlagWords::interfaceATA},
        {"interfaceSCSI", &scanFlagWords::interfaceSCSI},
        {"interfaceNVME", &scanFlagWords::interfaceNVME},
        {"allowDuplicates", &scanFlagWords::allowDuplicates},
    }};
    if (const auto* field = find_Exact(words, word); field != nullptr)
    {
        // Two steps in one: *field fetches the pointer to member from the table row, and .*
        // applies it to flags. The row belongs to the local table, so field must not be kept
        // beyond this call.
        flags.**field = true;
    }
}

// Takes the option name without its dashes. The lengths are passed to printf because a string_view
// need not end in a zero byte.
void print_Invalid_Argument(std::string_view option, std::string_view argument)
{
    std::printf("\nError in option --%.*s. Invalid argument given '%.*s'.\n", static_cast<int>(option.size()),
                option.data(), static_cast<int>(argument.size()), argument.data());
    std::printf("Use -h option to view command line help\n");
}

// Reads the command line from left to right and applies each option as it is met, so the first
// faulty one ends the run with those before it already stored. An empty answer means that all of
// it was read; only then is unusedWords filled.
std::optional<eUtilityExitCode> parse_Utility_Options(int argc, const char* const argv[], commandLine& out)
{
    // Only the presence of the variable counts, so an empty value also turns strict order on. By
    // the getopt convention, options then end at the first word that is not one.
    const bool strictOrder = host_Services().getEnv("POSIXLY_CORRECT") != nullptr;
    optionParser parser(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, strictOrder);
    optionReader reader(parser, out);
    for (;;)
    {
        const parsedOption parsed = parser.next();
        if (parsed.kind == parsedOptionKind::end)
        {
            break;
        }
        if (parsed.kind == parsedOptionKind::error)
        {
            std::printf("%s: Unable to parse %s command line option\nPlease use --%s for more information.\n",
                        UTILITY_NAME.data(), parsed.word, "help");
            print_Verbose_Empty_Line(out.options);
            return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
        }
        const eOption option = option_Of(parsed);
        // Must come before apply, which could otherwise index LONG_OPTIONS past its end.
        if (option == OPT_COUNT)
        {
            continue;
        }
        if (const std::optional<eUtilityExitCode> exitStatus = reader.apply(option, parsed); exitStatus.has_value())
        {
            return exitStatus;
        }
    }
    // Taken after the loop, when the parser has gone through the whole command line.
    out.unusedWords = parser.operands();
    return std::nullopt;
}
