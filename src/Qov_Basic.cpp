// orvik's main program: the order of a run from the command line to the
// hand-over of the settings to the per-device run.
#include "orvik_main.h"

#include "orvik_command_line.h"
#include "orvik_exit_codes.h"
#include "orvik_help.h"
#include "orvik_license.h"
#include "orvik_run_utility.h"
#include "orvik_settings.h"
#include "orvik_system_info.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "os_info.h"

namespace
{
// startPOH may exceed endPOH by this much (rounding of the typed values).
constexpr float POH_TOLERANCE = 0.05F;

bool verbose(const utilityOptions& options)
{
    return options.verbosity > 0;
}

// Leaves out argv[0] and the words listed in echoOptionWords, and ends the line even when nothing
// else was given.
void echo_Command_Line(int argc, char* argv[], const commandLine& line)
{
    for (int i = 1; i < argc; ++i)
    {
        const auto& skip = line.echoOptionWords;
        if (std::find(skip.begin(), skip.end(), argv[i]) == skip.end())
        {
            std::printf("%s ", argv[i]);
        }
    }
    std::printf("\n");
}

void print_Ignored_Argument_Warning(const char* command, const char* argument)
{
    std::printf("Warning: Invalid argument while using --%s command. Argument --%s will be ignored.\n", command,
                argument);
}

// The checks of --qovCSV's time frame. Answers an exit status when the
// combination is refused.
std::optional<eUtilityExitCode> check_Health_CSV_Options(const utilityOptions& options)
{
    // An empty answer means that the run goes on. The checks run in order and the first refusal is
    // the one reported, so a time frame combined with both POH values names startPOH.
    if (!options.qovCSV)
    {
        return std::nullopt;
    }
    if (options.timeFrameGiven && options.startPOHGiven)
    {
        print_Invalid_Argument("qovCSV", "startPOH");
        return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
    }
    if (options.timeFrameGiven && options.endPOHGiven)
    {
        print_Invalid_Argument("qovCSV", "endPOH");
        return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
    }
    // Compared only when both values were typed. A start of 100.04 with an end of 100 is within
    // the tolerance and passes; 100.1 with 100 is refused.
    if (options.startPOHGiven && options.endPOHGiven && options.startPOH - options.endPOH > POH_TOLERANCE)
    {
        std::printf("Error in option --%s. --%s value should be greater than --%s value.\n", "qovCSV", "endPOH",
                    "startPOH");
        return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
    }
    // The reverse is accepted: startPOH may stand without endPOH.
    if (options.endPOHGiven && !options.startPOHGiven)
    {
        std::printf("Error in option --%s. Missing argument --%s.\n", "qovCSV", "startPOH");
        return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
    }
    // A warning only; the run is not refused for it.
    if (options.noCSV)
    {
        print_Ignored_Argument_Warning("qovCSV", "noCSV");
    }
    return std::nullopt;
}

bool force_Flags_Conflict(const utilityOptions& options)
{
    // The sum counts how many transfer modes were chosen. One of them may go together with
    // forceATA, two conflict with each other (sum 2), and forceSCSI conflicts with forceATA and
    // with every transfer mode.
    const int transferModes = int {options.forceATAPIO} + int {options.forceATADMA} + int {options.forceATAUDMA};
    return (options.forceSCSI && (options.forceATA || transferModes > 0)) || transferModes > 1;
}

bool any_Operation(const utilityOptions& options)
{
    const bool powerConditionGiven = std::any_of(options.powerConditions.begin(), options.powerConditions.end(),
                                                 [](const powerConditionOption& c) { return c.given; });
    // An operation option missing from this list would, when given alone, end the run with the
    // usage text and a command line error. sataInfo is absent because the caller tests it first
    // and turns it into deviceInfo.
    return options.deviceInfo || options.isSupported || options.fwInfo || options.getWS ||
           options.downloadRequested || options.fwdlInfo || options.activateFW || options.korvaneClean ||
           options.plba || options.qov || options.qovCSV || options.transitionGiven || options.showEPCSettings ||
           options.epcFeature != EPC_FEATURE_NONE || powerConditionGiven || options.checkPowerMode ||
           options.kelmsteadSet || options.kelmsteadInfo || options.lct || options.wlm ||
           options.progressTest.has_value() || options.idd || options.abortIDD || options.validateSN ||
           options.classTest;
}

// Everything after the options were read; every way out of here ends the
// output with one newline (printed by the caller).
eUtilityExitCode run_Checked_Command_Line(int argc, char* argv[], commandLine& line)
{
    // A reference, so clearing handleList and setting deviceInfo below change the caller's
    // commandLine.
    utilityOptions& options = line.options;

    if (options.echoCommandLine)
    {
        echo_Command_Line(argc, argv, line);
    }
    if (verbose(options))
    {
        utility_Info();
    }
    // A scan, the version or the licence end the run with 0 before any drive
    // is checked: with the health check, a NAS would read that 0 as a healthy
    // drive. The combination is refused.
    if (options.qov)
    {
        // The first option set in this order is the one named in the message. "scan" and "Scan"
        // are two separate options that differ only in case.
        const std::pair<bool, const char*> endsTheRun[] = {
            {options.scan, "scan"}, {options.aggressiveScan, "Scan"},
            {options.showVersion, "version"}, {options.showLicense, "license"}};
        for (const auto& [given, name] : endsTheRun)
        {
            if (given)
            {
                std::printf("Error in option --%s. Argument --%s cannot be used with this command.\n", "qov", name);
                options.handleList.clear();
                return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
            }
        }
    }
    if (options.showVersion)
    {
        print_Version_Info();
        if (options.showLicense)
        {
            // The version block ends without a newline; keep the agreement on a line of its own.
            std::printf("\n");
        }
    }
    if (options.showLicense)
    {
        print_License_Agreement(false, false);
    }
    // Runs after the version and licence output, so a refused --qovCSV combination still returns
    // its error when one of those was printed.
    if (const std::optional<eUtilityExitCode> refused = check_Health_CSV_Options(options); refused.has_value())
    {
        return *refused;
    }
    if (options.qov && options.qovCSV)
    {
        print_Ignored_Argument_Warning("qov", "qovCSV");
    }
    if (options.errorCodeGiven && options.qovCSV)
    {
        print_Ignored_Argument_Warning("qovCSV", "errorCode");
    }

    // Asked once, because the answer serves both the warnings and the choice of exit status when
    // counting devices fails.
    const bool runningAsRoot = is_Running_As_Root();
    if (options.scan || options.aggressiveScan)
    {
        // Missing privileges bring a warning only; the scan is still run and its own status
        // returned.
        if (!runningAsRoot)
        {
            print_Elevated_Privileges_Warning();
        }
        const eUtilityExitCode status = run_Device_Scan(options, build_Scan_Flags(options));
        options.handleList.clear();
        return status;
    }
    // Stands after the scan block on purpose of order: with both a scan and the version requested,
    // the version is printed, the scan runs and its status is the result.
    if (options.showVersion || options.showLicense)
    {
        options.handleList.clear();
        return UTIL_EXIT_NO_ERROR;
    }

    // Unused words do not stop the run, and without verbose output they are not mentioned.
    if (verbose(options))
    {
        for (const char* word : line.unusedWords)
        {
            std::printf("Invalid argument: %s\n", word);
        }
    }
    if (!runningAsRoot)
    {
        print_Elevated_Privileges_Warning();
    }

    uint32_t allDeviceCount = 0;
    // Explicitly named handles take precedence over the request for all devices; the count then
    // stays 0 and handleList alone decides whether there is a target.
    if (options.allHandles && !options.explicitHandle)
    {
        if (count_All_Devices(allDeviceCount) != STATUS_SUCCESS)
        {
            if (verbose(options))
            {
                std::printf("Unable to get number of devices\n");
            }
            // Without root rights the failure is put down to the missing privileges, so the caller
            // gets a different status than root would.
            return runningAsRoot ? UTIL_EXIT_OPERATION_FAILURE : UTIL_EXIT_NEED_ELEVATED_PRIVILEGES;
        }
    }
    // Also reached when all devices were requested but the count came back as 0.
    if (options.handleList.empty() && allDeviceCount == 0)
    {
        if (verbose(options))
        {
            std::printf("You must specify one or more target devices with the --%s option to run this command.\n",
                        "device");
            print_Usage(true);
            std::printf("Use -h option for detailed description\n\n");
        }
        return UTIL_EXIT_INVALID_DEVICE_HANDLE;
    }
    if (force_Flags_Conflict(options))
    {
        std::printf("\nError: Only one force flag can be used at a time.\n");
        options.handleList.clear();
        return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
    }
    // Has to happen before run_Utility receives the options, and makes the any_Operation test
    // unnecessary for this case.
    if (options.sataInfo)
    {
        options.deviceInfo = true;
    }
    else if (!any_Operation(options))
    {
        print_Usage(true);
        options.handleList.clear();
        return UTIL_EXIT_ERROR_IN_COMMAND_LINE;
    }
    return run_Utility(options, allDeviceCount);
}
// Flushes standard output. Output that could not be written (a full disk, a
// closed pipe) is no success: the caller reading the exit status would take
// the run for done.
eUtilityExitCode finish_Output(eUtilityExitCode status)
{
    // The flush comes first so that errors in text still buffered show up now; ferror adds those
    // of earlier writes, which a later successful flush would not report.
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    // Only a success is replaced. A run that already failed keeps its own, more telling status.
    if (failed && status == UTIL_EXIT_NO_ERROR)
    {
        std::fprintf(stderr, "Error writing to standard output\n");
        return UTIL_EXIT_ERROR_WRITING_FILE;
    }
    return status;
}
} // namespace

// Each way out passes through finish_Output, so lost output turns a success into an error before
// exit_Code_Number makes the number returned.
int orvik_Main(int argc, char* argv[])
{
    if (argc < 2)
    {
        utility_Info();
        print_Usage(true);
        std::printf("\n");
        return exit_Code_Number(finish_Output(UTIL_EXIT_ERROR_IN_COMMAND_LINE));
    }
    commandLine line;
    // A status from the parser ends the run at once, without the closing newline added below; no
    // status means that line now holds the options to run with.
    if (const std::optional<eUtilityExitCode> status = parse_Utility_Options(argc, argv, line); status.has_value())
    {
        return exit_Code_Number(finish_Output(*status));
    }
    const eUtilityExitCode status = run_Checked_Command_Line(argc, argv, line);
    // Must precede finish_Output, so that this newline is flushed and checked along with the rest.
    std::printf("\n");
    return exit_Code_Number(finish_Output(status));
}
