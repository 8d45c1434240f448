// Banner, version block, usage, option helps and the exit-code list.
//
// Every option help is one entry of a table: its header line and its lines
// of description, keyword lists, per-option-only text and examples. One
// printer renders an entry in the three forms the program needs: the short
// usage (header only), the full usage, and the help of a single option
// (-h <option>), which leaves the header out and adds the per-option text and
// the examples.
#include "orvik_help.h"

#include "orvik_exit_codes.h"
#include "orvik_license.h"
#include "orvik_settings.h"
#include "orvik_system_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "host_seams.h"
#include "time_utils.h"

namespace
{
using namespace orvik_settings;

// Decides two things for a line: the indent it gets, and whether it shows up in the usage listing
// or just in the help of a single option. render_Help switches over it, so a new kind needs its
// own case there or its lines print nothing.
enum class lineKind
{
    text,           // a description line
    // A wrapped entry takes a second list line whose text starts with spaces, as in the idd help,
    // where eight spaces put the continuation under the word after "short - ".
    list,           // a line of a keyword list
    perOptionText,  // only in the help of a single option
    perOptionList,
    example,        // only in the help of a single option: "<util> -d <handle> " + text
    // The wording lives in render_Help, so the text of such a line is ignored and the table passes
    // an empty one.
    lunWarning,     // the two lines on devices with several logical units
};

// One output line without its indent and newline. The printer adds both, so the same text can
// serve the usage and the single help at different depths.
struct helpLine
{
    lineKind kind;
    // May hold the tokens that expand knows. It is a view, so it must point at characters that
    // outlive the table, which string literals do.
    std::string_view text;
};

// How an entry is rendered: "plain" helps appear only in the usage; "single"
// helps can also be shown alone by -h <keyword>.
enum class helpForm
{
    // print_Option_Help skips these whatever their keywords are; "scan", for instance, makes it
    // return false.
    plain,
    single,
};

// One table entry, written as an aggregate: the order of the fields is the order of the values in
// help_Table, so a field inserted in the middle shifts the values after it. The last two fields
// have defaults, and most entries leave them out.
struct optionHelp
{
    // Key that find_Help compares exactly, with case, because "scan" and "Scan" are two different
    // entries. A duplicate would stay hidden behind the first entry with that id.
    std::string_view id;          // name in the usage listing
    // Carries its own leading tab and closing newline, since it is written without put_Line.
    // Without the newline it would run into the first line of the description.
    std::string_view header;      // header line, tokens allowed
    helpForm form;
    // Empty for the five EPC power conditions, whose text comes from power_Condition_Lines;
    // lines_Of makes that choice.
    std::vector<helpLine> lines;
    // Written without dashes, and may list several spellings, such as "getWS" and "g". If two
    // entries shared a keyword, the one earlier in the table would win.
    std::vector<std::string_view> keywords;  // -h keywords (single form only)
    // A non-empty name next to empty lines is also what makes lines_Of pick the shared text.
    std::string_view name = {};   // token {name}, for helps shared by several options
    std::string_view title = {};  // token {title}
};

constexpr std::string_view RULE_79 =
    "===============================================================================";
constexpr std::string_view RULE_40 = "========================================";

// Replaces the tokens {util}, {sg}, {confirm}, {name} and {title}.
std::string expand(std::string_view text, std::string_view utilityName, const optionHelp& help)
{
    struct token
    {
        std::string_view key;
        std::string_view value;
    };
    // Rebuilt on each call because three of the values depend on the arguments. An entry without
    // name or title has empty ones, so their tokens would expand to nothing. No key is the start
    // of another, so the order of the array does not affect the result.
    const std::array<token, 5> tokens {{
        {"{util}", utilityName},
        {"{sg}", EXAMPLE_HANDLE},
        {"{confirm}", DATA_DESTRUCTIVE_CONFIRMATION},
        {"{name}", help.name},
        {"{title}", help.title},
    }};
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    // One pass over the input: inserted values go to the output and are not scanned again, so
    // braces inside a value stay as they are. For "Run {util} in quiet mode" the copy runs up to
    // index 4, the six characters of the key are skipped, and reading goes on at index 10.
    while (at < text.size())
    {
        bool replaced = false;
        if (text[at] == '{')
        {
            for (const token& t : tokens)
            {
                // Compares at the current position. The index is below text.size() here, so substr
                // cannot throw, and starts_with is false when less text is left than the key
                // needs.
                if (text.substr(at).starts_with(t.key))
                {
                    out += t.value;
                    at += t.key.size();
                    replaced = true;
                    break;
                }
            }
        }
        // Reached for ordinary characters and for a brace that opens no known token, which is
        // copied as it stands. A misspelled token therefore shows up literally in the help instead
        // of raising an error.
        if (!replaced)
        {
            out += text[at++];
        }
    }
    return out;
}

// Writes to the same stdout stream as printf, so the two can be mixed and the output keeps its
// order.
void put(std::string_view text)
{
    // fwrite takes the length, so the view needs no terminating zero, and a percent sign, as in
    // the header "-%, --progress IDD", is plain text rather than a format directive.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// A text without placeholders is a line of its own.
void put_Line(std::string_view text)
{
    // The text may contain newlines of its own: a leading one gives a blank line before a heading,
    // a trailing one a blank line after it.
    put(text);
    std::fputc('\n', stdout);
}

// Gives the one table that the usage and the single helps both read. The order of its entries does
// not shape the usage, which follows the id arrays further down; a new entry appears there once
// its id is added to one of them.
const std::vector<optionHelp>& help_Table()
{
    using enum lineKind;
    // Built on the first call and kept until the program ends, which is why find_Help can hand out
    // pointers into it and lines_Of views of it. The vectors in the entries rule out a constexpr
    // table like the one for the exit codes.
    static const std::vector<optionHelp> table {
        // Utility options
        {"echoCommandLine", "\t--echoCommandLine\n", helpForm::plain,
         {{text, "Echo the command line entered into the utility on the screen."}}, {}},
        {"forceATA", "\t--forceATA\n", helpForm::plain,
         {{text, "Using this option will force the current drive to"},
          {text, "be treated as a ATA drive. Only ATA commands will"},
          {text, "be used to talk to the drive."}}, {}},
        {"forceATADMA", "\t--forceATADMA\t(SATA Only)\n", helpForm::plain,
         {{text, "Using this option will force the tool to issue SAT"},
          {text, "commands to ATA device using the protocol set to DMA"},
          {text, "whenever possible (on DMA commands)."},
          {text, "This option can be combined with --forceATA"}}, {}},
        {"forceATAPIO", "\t--forceATAPIO\t(SATA Only)\n", helpForm::plain,
         {{text, "Using this option will force the tool to issue PIO"},
          {text, "commands to ATA device when possible. This option can"},
          {text, "be combined with --forceATA"}}, {}},
        {"forceATAUDMA", "\t--forceATAUDMA\t(SATA Only)\n", helpForm::plain,
         {{text, "Using this option will force the tool to issue SAT"},
          {text, "commands to ATA device using the protocol set to UDMA"},
          {text, "whenever possible (on DMA commands)."},
          {text, "This option can be combined with --forceATA"}}, {}},
        {"forceSCSI", "\t--forceSCSI\n", helpForm::plain,
         {{text, "Using this option will force the current drive to"},
          {text, "be treated as a SCSI drive. Only SCSI commands will"},
          {text, "be used to talk to the drive."}}, {}},
        {"license", "\t--license\n", helpForm::plain,
         {{text, "Display the Korvane End User License Agreement (EULA)."}}, {}},
        {"outputLog", "\t--outputLog [filename]\n", helpForm::plain,
         {{text, "To set a output file name."},
          {text, "When used with --outputPath the file is created in that folder,"},
          {text, "else in the current working directory. Without this option the"},
          {text, "file name is made of the drive serial number and a time stamp."}}, {}},
        {"outputPath", "\t--outputPath [folder]\n", helpForm::plain,
         {{text, "To set a path to the folder where all logs are created."},
          {text, "The folder must already exist with write permissions."},
          {text, "Without this option the logs are created in the current"},
          {text, "working folder."}}, {}},
        {"quiet", "\t-q, --quiet\n", helpForm::plain,
         {{text, "Run {util} in quiet mode. This is the same as"},
          {text, "-v 0 or --verbose 0"}}, {}},
        {"verbose", "\t-v [0-4], --verbose [0 | 1 | 2 | 3 | 4]\n", helpForm::plain,
         {{text, "Show verbose information. Verbosity levels are:"},
          {list, "0 - quiet"},
          {list, "1 - default"},
          {list, "2 - command descriptions"},
          {list, "3 - command descriptions and values"},
          {list, "4 - command descriptions, values, and data buffers"},
          {text, "Example: -v 3 or --verbose 3"}}, {}},
        {"version", "\t-V, --version\n", helpForm::plain,
         {{text, "Show {util} version and copyright information & exit"}}, {}},

        // Utility arguments
        {"abortIDD", "\t--abortIDD\n", helpForm::single,
         {{text, "Abort a Korvane In Drive Diagnostic (IDD) that is in progress."},
          {example, "--abortIDD"}},
         {"abortIDD"}},
        {"activateFW", "\t--activateFW\n", helpForm::single,
         {{text, "Use this option to send the activate command for code that"},
          {text, "was sent to the drive with a deferred download. The new code"},
          {text, "becomes active immediately. This option can be combined with"},
          {text, "--downloadFW and --downloadMode to activate the code right after"},
          {text, "the download has completed."},
          {perOptionText, "Use --firmwareSlot/--fwBufferID to select the slot to activate."},
          {example, "--downloadFW file.bin --downloadMode deferred --activateFW"},
          {example, "--activateFW"},
          {lunWarning, ""}},
         {"activateFW"}},
        {"checkPowerMode", "\t--checkPowerMode\n", helpForm::single,
         {{text, "Get the current power mode of a drive."},
          {text, "On SCSI devices this works only after the drive has transitioned"},
          {text, "from the active state to another state."},
          {example, "--checkPowerMode"}},
         {"checkPowerMode"}},
        {"device", "\t-d, --device deviceHandle\n", helpForm::plain,
         {{text, "Use this option with most commands to specify the device"},
          {text, "handle on which to perform an operation. Example: {sg}"}}, {}},
        {"delayCMDSegment", "\t--delayCMDSegment [milliseconds]\n", helpForm::plain,
         {{text, "Use this option to add a delay between the commands that pull a"},
          {text, "log, to reduce the impact on the I/O of the system."},
          {text, "The delay ranges from 0 to 60000 milliseconds."}}, {}},
        {"qov", "\t--qov\n", helpForm::single,
         {{text, "Use this option to pull the Korvane SM2 log from the specified drive,"},
          {text, "and then parse the log to determine its health status."},
          {perOptionText, "--errorCode [code] simulates the health check result of that code."},
          {perOptionText, "--delayCMDSegment [milliseconds] adds a delay between the commands"},
          {perOptionText, "that pull the log."},
          {perOptionText, "The minimum value for this is 0ms and the maximum is 60000ms."},
          {perOptionText, "--logTransferLength [length] sets the transfer length of each read"},
          {perOptionText, "of the log. Length postfixes:"},
          {perOptionList, "BLOCKS or SECTORS - 512-byte blocks"},
          {perOptionList, "KB or KiB - 1000 or 1024 bytes"},
          {perOptionList, "MB or MiB - 1000000 or 1048576 bytes"},
          {perOptionText, "--outputPath [folder] sets the folder of the health CSV file."},
          {perOptionText, "--outputLog [filename] sets the name of the health CSV file."},
          {perOptionText, "--noCSV leaves the health CSV file out."},
          {example, "--qov"},
          {example, "--qov --noCSV"},
          {example, "--qov --delayCMDSegment 100 --logTransferLength 64KiB"},
          {example, "--qov --errorCode 222"}},
         {"qov"}},
        {"qovCSV", "\t--qovCSV\n", helpForm::single,
         {{text, "Use this option to create a CSV file, with timeseries data."},
          {text, "Default value for timespan is 24hrs."},
          {perOptionText, "--timeFrame [hours] sets the time span in hours."},
          {perOptionText, "--startPOH [POH value] starts the data at the given power-on hours;"},
          {perOptionText, "without --endPOH all later frames are written."},
          {perOptionText, "--endPOH [POH value] ends the data at the given power-on hours"},
          {perOptionText, "(together with --startPOH)."},
          {example, "--qovCSV"},
          {example, "--qovCSV --timeFrame 48"},
          {example, "--qovCSV --startPOH 1000 --endPOH 2000"}},
         {"qovCSV"}},
        {"downloadFW", "\t--downloadFW [firmware_filename]\n", helpForm::single,
         {{text, "Use this option to download new firmware to a Korvane storage product."},
          {text, "Use only firmware files that are authorised for the drive's model."},
          {text, "The path to the firmware file must not contain spaces."},
          {text, "This option will use segmented download by default."},
          {text, "Use --downloadMode to select another download mode."},
          {perOptionText, "Download modes (--downloadMode):"},
          {perOptionList, "full - the whole file in one command"},
          {perOptionList, "segmented - the file in segments (Most compatible)"},
          {perOptionList, "deferred - the file in segments, activated later with --activateFW"},
          {perOptionText, "--activateFW activates code that was sent with a deferred download."},
          {perOptionText, "--firmwareSlot/--fwBufferID [slot#] selects the firmware slot or"},
          {perOptionText, "buffer ID; zero lets the drive choose."},
          {perOptionText, "--fwdlSegSize [blocks] sets the segment size in 512B blocks."},
          {perOptionText, "The default segment size used is 64."},
          {perOptionText, "--fwdlIgnoreFinalSegment ignores a failing status of the final segment."},
          {example, "--downloadFW file.bin"},
          {example, "--downloadFW file.bin --downloadMode deferred"},
          {example, "--downloadFW file.bin --fwdlSegSize 128"},
          {text, "WARNING: Firmware updates may affect all LUNs/namespaces"}},
         {"downloadFW"}},
        {"downloadMode", "\t--downloadMode [ full | segmented | deferred ]\n", helpForm::plain,
         {{text, "Use this option with --downloadFW to select the download mode:"},
          {list, "full - the whole file in one command."},
          {list, "segmented - the file in segments. (Most compatible)"},
          {list, "deferred - the file in segments, without activating it."},
          {list, "           Use --activateFW to activate it."},
          {text, "WARNING: Firmware updates may affect all LUNs/namespaces"}}, {}},
        {"endPOH", "\t--endPOH [POH value]\n", helpForm::plain,
         {{text, "Use this option with --qovCSV and --startPOH to end the data"},
          {text, "at the frame with the given power-on hours."}}, {}},
        {"EPCfeature", "\t--EPCfeature [enable | disable]\n", helpForm::single,
         {{text, "Use this option to enable or disable the Extended Power Conditions (EPC)"},
          {text, "feature of the drive."},
          {text, "Use --deviceInfo option to see if EPC is supported."},
          {example, "--EPCfeature enable"},
          {example, "--EPCfeature disable"},
          {lunWarning, ""}},
         {"EPCfeature"}},
        {"errorCode", "\t--errorCode [Drive Health Check Error Code]\n", helpForm::plain,
         {{text, "Use this option with --qov to simulate drive health check errors."}}, {}},
        {"errorLimit", "\t--errorLimit [limit in number of LBAs]\n", helpForm::plain,
         {{text, "Use this option to set the error limit of a read test or a DST and"},
          {text, "Clean. The limit is a number of logical LBAs; with an l after the"},
          {text, "number (for example 10l) it is adjusted to the drive's logical"},
          {text, "sectors per physical sector."}}, {}},
        {"scanFlags", "\t-F, --scanFlags [option list]\n", helpForm::plain,
         {{text, "Use this option to control the output of scan with the options"},
          {text, "below. Several options can be combined."},
          {list, "ata - show only ATA (SATA) devices"},
          {list, "scsi - show only SCSI (SAS) devices"},
          {list, "nvme - show only NVMe devices"},
          {list, "interfaceATA - show devices on an ATA interface"},
          {list, "interfaceSCSI - show devices on a SCSI or SAS interface"},
          {list, "interfaceNVME - show devices on an NVMe interface"},
          {list, "sd - show sd device handles"},
          {list, "sgtosd - show the sd and sg device handle mapping"}}, {}},
        {"firmwareSlot", "\t--firmwareSlot/--fwBufferID slot#\n", helpForm::plain,
         {{text, "Use this option to select a firmware slot (NVMe) or a buffer ID"},
          {text, "(SCSI) with --downloadMode (SCSI) or --activateFW (NVMe & SCSI)."},
          {text, "Without this option, or with zero, the drive selects the slot."}}, {}},
        {"fwdlIgnoreFinalSegment", "\t--fwdlIgnoreFinalSegment\n", helpForm::plain,
         {{text, "Use this option for legacy products that report a failure when the"},
          {text, "final segment of a download is sent: the status that the operating"},
          {text, "system reports for the final segment is ignored."}}, {}},
        {"fwdlInfo", "\t--fwdlInfo\n", helpForm::single,
         {{text, "Use this option to show the firmware download support information"},
          {text, "of the drive."},
          {example, "--fwdlInfo"}},
         {"fwdlInfo"}},
        {"fwdlSegSize", "\t--fwdlSegSize [segment size in 512B blocks]\n", helpForm::plain,
         {{text, "Use this option with a segmented or deferred download to set the"},
          {text, "segment size in 512B blocks. The default is 64."}}, {}},
        {"fwInfo", "\t--fwInfo\n", helpForm::single,
         {{text, "Use this option to show the firmware version information for a drive."},
          {example, "--fwInfo"}},
         {"fwInfo"}},
        {"getWS", "\t-g, --getWS\n", helpForm::single,
         {{text, "Check if the device is a Korvane supported device to query for warranty"},
          {text, "and rescue Information."},
          {example, "--getWS"}},
         {"getWS", "g"}},
        {"deviceInfo", "\t-i, --deviceInfo\n", helpForm::plain,
         {{text, "Show information and features for the storage device"}}, {}},
        {"idd", "\t--idd [short | long]\n", helpForm::single,
         {{text, "Use this option to start an In Drive Diagnostic (IDD) test on a"},
          {text, "Korvane drive:"},
          {list, "short - a reset and recalibration test. Be careful when running"},
          {list, "        it on the boot device."},
          {list, "long - the short test, then a test of the G list and the P list."},
          {text, "The progress cannot be checked during the first 2 minutes."},
          {perOptionText, "Use --poll to wait for the end of the test and show its progress."},
          {example, "--idd short"},
          {example, "--idd long --poll"}},
         {"idd"}},
        {"idle_a", "\t--{name} [ enable | disable | default | timerValueMilliseconds ]\n", helpForm::single, {}, {"idle_a"},
         "idle_a", "Idle_A"},
        {"idle_b", "\t--{name} [ enable | disable | default | timerValueMilliseconds ]\n", helpForm::single, {}, {"idle_b"},
         "idle_b", "Idle_B"},
        {"idle_c", "\t--{name} [ enable | disable | default | timerValueMilliseconds ]\n", helpForm::single, {}, {"idle_c"},
         "idle_c", "Idle_C"},
        {"lct", "\t--lct\n", helpForm::single,
         {{text, "Use this option to pull the Korvane long command timeout debug log."},
          {text, "The log is saved as CSV file as <serialnumber>LCT<date and time>.csv"},
          {perOptionText, "--delayCMDSegment [milliseconds] adds a delay between the commands."},
          {perOptionText, "--logTransferLength [length] sets the transfer length of each read."},
          {perOptionText, "--outputPath [folder] and --outputLog [filename] set where the CSV goes."},
          {example, "--lct"},
          {example, "--lct --outputLog lct.csv"}},
         {"lct"}},
        {"logTransferLength", "\t--logTransferLength [length in bytes]\n", helpForm::plain,
         {{text, "Use this option to set the transfer length of each read of a log"},
          {text, "pull. Length postfixes:"},
          {list, "BLOCKS or SECTORS - 512-byte blocks"},
          {list, "KB - kilobytes (1000 bytes)"},
          {list, "KiB - kibibytes (1024 bytes)"},
          {list, "MB - megabytes (1000000 bytes)"},
          {list, "MiB - mebibytes (1048576 bytes)"},
          {text, "ATA drives must be given a value in 512B increments."}}, {}},
        {"noCSV", "\t--noCSV\n", helpForm::plain,
         {{text, "Use this option with --qov to disable CSV output file creating."}}, {}},
        {"plba", "\t--plba\n", helpForm::single,
         {{text, "Use this option to output the potential problem LBA from the specified drive"},
          {text, "in a file. See developer guide for the format info."},
          {example, "--plba"},
          {example, "--plba --outputLog pending.lba"}},
         {"plba"}},
        {"poll", "\t--poll\n", helpForm::plain,
         {{text, "Use this option with --idd to poll for the progress of the test"},
          {text, "until it completes."}}, {}},
        {"progress", "\t-%, --progress IDD\n", helpForm::single,
         {{text, "Get the progress for the IDD test that was started quietly (default)."},
          {example, "--progress IDD"},
          {example, "-% idd"}},
         {"%", "progress"}},
        {"kelmsteadFeature", "\t--kelmsteadFeature [ info | enable | disable | limited]\n", helpForm::single,
         {{text, "Use this option to show or change the state of the Korvane Kelmstead"},
          {text, "feature, which adjusts the performance of the drive during random"},
          {text, "operations to reduce its power consumption."},
          {list, "info - show the state of the feature"},
          {list, "enable - lowest power consumption"},
          {list, "disable - highest power consumption"},
          {list, "limited - 12w limited mode. Dual actuator SATA only"},
          {example, "--kelmsteadFeature info"},
          {example, "--kelmsteadFeature enable"}},
         {"kelmsteadFeature"}},
        {"scan", "\t-s, --scan\n", helpForm::plain,
         {{text, "Scan the system and list all storage devices with logical"},
          {text, "{sg} assignments. Shows model, serial and firmware"},
          {text, "numbers. If your device is not listed on a scan immediately"},
          {text, "after booting, then wait 10 seconds and run it again."}}, {}},
        {"Scan", "\t-S, --Scan\n", helpForm::plain,
         {{text, "This option is the same as --scan or -s,"},
          {text, "however it will also perform a low level rescan to pick up"},
          {text, "other devices. This low level rescan may wake devices from low"},
          {text, "power states and may cause the OS to re-enumerate them."},
          {text, "Use this option when a device is plugged in and not discovered in"},
          {text, "a normal scan. This option is not available on all interfaces or OSs."}}, {}},
        {"SATInfo", "\t--SATInfo\n", helpForm::plain,
         {{text, "Use this option to show SATA device information on any interface"},
          {text, "using both SCSI inquiry / VPD / log data translated according to SAT"},
          {text, "and the ATA identify / log data."}}, {}},
        {"showEPCSettings", "\t--showEPCSettings\n", helpForm::single,
         {{text, "Use this option to show the current EPC settings of the drive."},
          {text, "Only drives that support EPC show them, and only the power"},
          {text, "conditions the drive supports are shown."},
          {example, "--showEPCSettings"}},
         {"showEPCSettings"}},
        {"standby_y", "\t--{name} [ enable | disable | default | timerValueMilliseconds ]\n", helpForm::single, {},
         {"standby_y"}, "standby_y", "Standby_Y"},
        {"standby_z", "\t--{name} [ enable | disable | default | timerValueMilliseconds ]\n", helpForm::single, {},
         {"standby_z"}, "standby_z", "Standby_Z"},
        {"startPOH", "\t--startPOH [POH value]\n", helpForm::plain,
         {{text, "Use this option with --qovCSV to start the data at the frame with"},
          {text, "the given power-on hours. Without --endPOH all later frames are"},
          {text, "written."}}, {}},
        {"isSupported", "\t-t, --isSupported\n", helpForm::single,
         {{text, "Check if the device is a Korvane supported device."},
          {example, "--isSupported"}},
         {"isSupported", "t"}},
        {"timeFrame", "\t--timeFrame [hours]\n", helpForm::plain,
         {{text, "Use this option with --qovCSV to set the time span of the data in"},
          {text, "hours. The default is 24 hours."}}, {}},
        {"transitionPower", "\t--transitionPower [active | idle_a | idle_b | idle_c | standby_y | standby_z | sleep]\n",
         helpForm::single,
         {{text, "Use this option to move the drive into a power state:"},
          {list, "active - Active state"},
          {list, "idle_a - EPC idle mode"},
          {list, "idle_b - EPC lower power idle mode"},
          {list, "idle_c - EPC lowest power idle mode"},
          {list, "standby_y - EPC low power standby mode"},
          {list, "standby_z - EPC lowest power standby mode"},
          {list, "sleep - Sleep state"},
          {text, "WARNING: A drive in the sleep state needs a reset to wake up."},
          {example, "--transitionPower standby_z"},
          {lunWarning, ""}},
         {"transitionPower"}},
        {"validateSN", "\t--validateSN [serial number]\n", helpForm::single,
         {{text, "Check if the device is a valid Korvane device. Tool will match User provided"},
          {text, "Serial Number against Serial Number of the drive."},
          {example, "--validateSN XXXXXXXX"}},
         {"validateSN"}},
        {"wlm", "\t--wlm\n", helpForm::single,
         {{text, "Pull Work Load Management (WLM) Log."},
          {text, "The log is saved as CSV file as <serialnumber>WLM<date and time>.csv"},
          {perOptionText, "--delayCMDSegment [milliseconds] adds a delay between the commands."},
          {perOptionText, "--logTransferLength [length] sets the transfer length of each read."},
          {perOptionText, "--outputPath [folder] and --outputLog [filename] set where the CSV goes."},
          {example, "--wlm"},
          {example, "--wlm --outputLog wlm.csv"}},
         {"wlm"}},
        {"isHalvekor", "\t-w, --isHalvekor\n", helpForm::single,
         {{text, "Check if the device is a Korvane Halvekor NAS device."},
          {example, "--isHalvekor"}},
         {"isHalvekor", "w"}},

        // Data destructive commands
        {"confirm", "\t--confirm {confirm}\n", helpForm::plain,
         {{text, "This option should be used only with Data Destructive Commands"}}, {}},
        {"korvaneClean", "\t--korvaneClean\n", helpForm::single,
         {{text, "Use this option to check the logs of the drive for errors and repair"},
          {text, "them. The LBAs around each repaired error are read as well, then a"},
          {text, "DST & Clean runs. The operation stops when the error limit is reached"},
          {text, "(--errorLimit). The default limit is 50 errors."},
          {example, "--korvaneClean --confirm {confirm}"}},
         {"korvaneClean"}},
    };
    return table;
}

// The description of the five EPC power conditions; {name} and {title} name
// the condition.
const std::vector<helpLine>& power_Condition_Lines()
{
    using enum lineKind;
    // The tokens stay unexpanded here, because one set of lines serves five entries: render_Help
    // passes the entry along, and expand turns "--{name} 1500" into "--idle_a 1500" for one and
    // "--standby_z 1500" for another.
    static const std::vector<helpLine> lines {
        {text, "Use this setting to change the EPC {title} power mode settings."},
        {list, "enable - enable the power condition"},
        {list, "disable - disable the power condition"},
        {list, "default - restore the default settings of the power condition"},
        {list, "timerValueMilliseconds - set the timer of the power condition;"},
        {list, "a timer value also enables the power condition"},
        {text, "EPC spec timers are set in 100 millisecond increments."},
        {text, "Timers will be truncated to fit 100 millisecond increments."},
        {example, "--{name} enable"},
        {example, "--{name} 1500"},
        {lunWarning, ""},
    };
    return lines;
}

// The result is a view and owns nothing. The entry must outlive it, which holds for entries of the
// static table but would not for a temporary.
std::span<const helpLine> lines_Of(const optionHelp& help)
{
    // Both tests are needed: an entry with lines of its own keeps them even if it has a name, and
    // an entry with neither lines nor name does not receive the power condition text by mistake.
    if (help.lines.empty() && !help.name.empty())
    {
        return power_Condition_Lines();
    }
    return help.lines;
}

// Linear search by id, with nullptr for an unknown one, so callers must test the result. The
// pointer refers into the static table, stays valid until the program ends and is not to be freed.
const optionHelp* find_Help(std::string_view id)
{
    const auto& table = help_Table();
    const auto found = std::find_if(table.begin(), table.end(), [&](const optionHelp& h) { return h.id == id; });
    return found != table.end() ? &*found : nullptr;
}

// Renders one help. In the usage listing (perOption false) every help shows
// its header and, unless short, its description; a help shown alone leaves
// the header out, shows its lines without indent and adds the per-option
// text and the examples.
void render_Help(const optionHelp& help, bool shortHelp, bool perOption, std::string_view utilityName)
{
    if (!perOption)
    {
        put(expand(help.header, utilityName, help));
    }
    // Comes after the header and before the closing blank line, so short listings run header under
    // header. With shortHelp and perOption both true nothing would be printed; print_Option_Help
    // passes false for shortHelp.
    if (shortHelp)
    {
        return;
    }
    // The unit the two widths below are built from: empty for a single help shown alone, one tab
    // in the other cases.
    const std::string indent = help.form == helpForm::single ? (perOption ? "" : "\t") : "\t";
    // Doubling the unit gives two tabs for a single help in the usage, the same as the fixed width
    // of plain helps, and nothing when it is shown alone.
    const std::string textIndent = help.form == helpForm::single ? indent + indent : "\t\t";
    // Lists keep an indent even when shown alone: an empty unit leaves two tabs and four spaces.
    // In the usage a single help gets three tabs and four spaces, a plain one two tabs and four
    // spaces.
    const std::string listIndent = help.form == helpForm::single ? indent + "\t\t    " : "\t\t    ";
    // Goes through lines_Of instead of help.lines, as the power conditions would otherwise print
    // no description.
    for (const helpLine& line : lines_Of(help))
    {
        switch (line.kind)
        {
        case lineKind::text:
            put_Line(textIndent + expand(line.text, utilityName, help));
            break;
        case lineKind::list:
            put_Line(listIndent + expand(line.text, utilityName, help));
            break;
        // The usage drops these lines; there an option they mention, such as --noCSV, has an entry
        // of its own.
        case lineKind::perOptionText:
            if (perOption)
            {
                put_Line(textIndent + expand(line.text, utilityName, help));
            }
            break;
        case lineKind::perOptionList:
            if (perOption)
            {
                put_Line(listIndent + expand(line.text, utilityName, help));
            }
            break;
        case lineKind::example:
            if (perOption)
            {
                // Builds a full command line, so the table text starts with the option. The views
                // are turned into std::string so that + can join them. expand still has to run
                // over the text, because the --korvaneClean example contains {confirm}.
                put_Line("\t" + std::string(utilityName) + " -d " + std::string(EXAMPLE_HANDLE) + " " +
                         expand(line.text, utilityName, help));
            }
            break;
        // Shown in both forms. Both lines use the text indent; the nine spaces at the start of the
        // second put it under the first word after "WARNING: ".
        case lineKind::lunWarning:
            put_Line(textIndent + "WARNING: This may affect all LUNs/namespaces for devices");
            put_Line(textIndent + "         with multiple logical units or namespaces.");
            break;
        }
    }
    // Closes an entry with a blank line, which separates it from the next header in the full
    // usage.
    put_Line("");
}

// Used by the usage listing and by the wrappers at the end of the file. An unknown id prints
// nothing and reports nothing, so a typo in one of the id arrays makes that help vanish from the
// usage. The default name covers callers that have no program name of their own to pass.
void print_Help_By_Id(std::string_view id, bool shortHelp, std::string_view utilityName = UTILITY_NAME)
{
    if (const optionHelp* help = find_Help(id); help != nullptr)
    {
        render_Help(*help, shortHelp, false, utilityName);
    }
}

// The keywords -h accepts, in the groups the help of the help option lists.
std::string help_Keyword_List()
{
    // Each row becomes one output line. Rows shorter than eight leave empty views at their end, as
    // the first one does with seven names; a ninth name in a row would not compile until the 8 is
    // raised. The names are display text, with a slash between two spellings, and are not taken
    // from the keywords in help_Table: changing one place does not change the other.
    constexpr std::array<std::array<std::string_view, 8>, 4> groups {{
        {"t/isSupported", "fwInfo", "korvaneClean", "plba", "qov", "lct", "wlm"},
        {"showEPCSettings", "EPCfeature", "transitionPower", "idle_a", "idle_b", "idle_c", "standby_y", "standby_z"},
        {"downloadFW", "activateFW", "fwdlInfo", "kelmsteadFeature", "progress/%", "idd", "abortIDD"},
        {"validateSN", "qovCSV", "g/getWS", "w/isHalvekor"},
    }};
    std::string list;
    for (size_t group = 0; group < groups.size(); ++group)
    {
        // The break goes before a row, not after it, so the list does not end in a newline and the
        // final cut hits the separator. Two tabs match the indent of the sentence the list is
        // printed in.
        if (group > 0)
        {
            list += "\n\t\t";
        }
        for (std::string_view entry : groups[group])
        {
            // Skips the padding, which would otherwise leave empty entries between separators.
            if (!entry.empty())
            {
                list += entry;
                list += " | ";
            }
        }
    }
    // Each name was followed by a three-character separator, so the last one is cut off:
    // "w/isHalvekor | " becomes "w/isHalvekor". The fixed groups guarantee that there is something
    // to cut; with an empty list the subtraction would wrap around.
    list.resize(list.size() - 3);
    return list;
}

// The help of -h is produced by code instead of the table, because its text includes the keyword
// list, which is put together at run time. It follows the layout of a plain entry: header, then
// lines with two tabs and a closing blank line.
void print_Help_Option_Help(bool shortHelp)
{
    std::printf("\t-%c, --%s [option]\n", 'h', "help");
    if (shortHelp)
    {
        return;
    }
    put_Line("\t\tShow utility options and example usage (this output you see now)");
    std::printf("\t\tIf option is given with -%c or --%s, usage of only that option will be displayed.\n", 'h', "help");
    // The string returned here is a temporary. It lives until the end of the whole printf
    // statement, so its c_str pointer is valid while it is read.
    std::printf("\t\tThe supported options are - [ %s ]\n", help_Keyword_List().c_str());
    put_Line("\t\tPlease report bugs/suggestions to " + std::string(SUPPORT_EMAIL) + ".");
    std::printf("\t\tInclude the output of --%s information in the email.\n\n", "version");
}

// Pairs a code with its wording for print_Exit_Codes. The code is kept as the enum value and
// turned into a number when printed, so the numbers are not repeated here.
struct exitCodeText
{
    eUtilityExitCode code;
    // Has to point at text that ends in a zero, as it is printed with %s through data(); the
    // string literals of the list meet this.
    std::string_view text;
};

// The entries name their type because the array is declared without element type or size, and the
// compiler deduces both from them. The order here is the order of printing, whatever the numeric
// values are.
constexpr std::array EXIT_CODES {
    exitCodeText {UTIL_EXIT_NO_ERROR, "No Error Found"},
    exitCodeText {UTIL_EXIT_ERROR_IN_COMMAND_LINE, "Error in command line options"},
    exitCodeText {UTIL_EXIT_INVALID_DEVICE_HANDLE, "Invalid Device Handle or Missing Device Handle"},
    exitCodeText {UTIL_EXIT_OPERATION_FAILURE, "Operation Failure"},
    exitCodeText {UTIL_EXIT_OPERATION_NOT_SUPPORTED, "Operation not supported"},
    exitCodeText {UTIL_EXIT_CANNOT_OPEN_FILE, "Cannot Open File"},
    exitCodeText {UTIL_EXIT_ERROR_READING_FILE, "Error Reading File"},
    exitCodeText {UTIL_EXIT_NEED_ELEVATED_PRIVILEGES, "Need Elevated Privileges"},
    exitCodeText {UTIL_EXIT_NOT_ENOUGH_RESOURCES, "Insufficient System Resources"},
    exitCodeText {UTIL_EXIT_DRIVE_NOT_SUPPORTED, "Drive Not Supported"},
    exitCodeText {UTIL_EXIT_ERROR_WRITING_FILE, "Error Writing File"},
    exitCodeText {UTIL_EXIT_OPERATION_ABORTED, "Operation Aborted"},
    exitCodeText {UTIL_EXIT_INSECURE_PATH, "Insecure Output File Path"},
    exitCodeText {UTIL_EXIT_INVALID_SERIAL_NUMBER, "Invalid Drive Serial Number"},
    exitCodeText {UTIL_EXIT_SIMULATION_NOT_SUPPORTED, "Error Code For Simulation Not Supported"},
    exitCodeText {UTIL_EXIT_HALVEKOR_NAS_HDD, "Drive is Halvekor NAS HDD"},
    exitCodeText {UTIL_EXIT_HALVEKOR_PRO_NAS_HDD, "Drive is Halvekor Pro NAS HDD"},
    exitCodeText {UTIL_EXIT_HALVEKOR_NAS_SSD, "Drive is Halvekor NAS SSD"},
    exitCodeText {UTIL_EXIT_HALVEKOR_PRO_NAS_SSD, "Drive is Halvekor Pro NAS SSD"},
    exitCodeText {UTIL_EXIT_LOG_VALIDATION_FAILURE, "Log Validation Failure"},
    exitCodeText {UTIL_EXIT_INSUFFICIENT_DATA, "Insufficient Data Failure"},
    exitCodeText {UTIL_EXIT_LOG_PARSING_NOT_AVAILABLE, "Log Parsing Not Available"},
};

// Helps of the usage listing, in their order.
constexpr std::array<std::string_view, 13> UTILITY_OPTIONS {
    "echoCommandLine", "forceATA", "forceATADMA", "forceATAPIO", "forceATAUDMA", "forceSCSI", "help",
    "license", "outputLog", "outputPath", "quiet", "verbose", "version",
};
// The size is spelled out: too many ids fail to compile, while a size above the number of ids
// leaves empty views at the end, for which find_Help finds no entry. Change the number along with
// the list.
constexpr std::array<std::string_view, 45> UTILITY_ARGUMENTS {
    "abortIDD", "activateFW", "checkPowerMode", "device", "delayCMDSegment", "qov", "qovCSV",
    "downloadFW", "downloadMode", "endPOH", "EPCfeature", "errorCode", "errorLimit", "scanFlags",
    "firmwareSlot", "fwdlIgnoreFinalSegment", "fwdlInfo", "fwdlSegSize", "fwInfo", "getWS", "deviceInfo",
    "idd", "idle_a", "idle_b", "idle_c", "lct", "logTransferLength", "noCSV", "plba", "poll", "progress",
    "kelmsteadFeature", "scan", "Scan", "SATInfo", "showEPCSettings", "standby_y", "standby_z", "startPOH",
    "isSupported", "timeFrame", "transitionPower", "validateSN", "wlm", "isHalvekor",
};
// Listed apart from the arguments so that print_Usage can put them under their own heading; the
// grouping has no effect on how print_Option_Help finds korvaneClean.
constexpr std::array<std::string_view, 2> DATA_DESTRUCTIVE {"confirm", "korvaneClean"};

// Prints the helps in the order of the given ids. The span lets one function take the three
// arrays, although their sizes make them different types.
void print_Help_List(std::span<const std::string_view> ids, bool shortUsage)
{
    for (std::string_view id : ids)
    {
        // There is no table entry with this id, so the lookup would print nothing for it.
        if (id == "help")
        {
            print_Help_Option_Help(shortUsage);
        }
        else
        {
            print_Help_By_Id(id, shortUsage);
        }
    }
}
} // namespace

// Prints the banner between two rules. Two of its lines are put together from several calls, with
// the newline in the last one, so these calls must keep their order.
void utility_Info()
{
    const std::string year = get_Build_Year();
    put_Line(RULE_79);
    // These constants are views, and data() with %s reads up to a terminating zero, so they have
    // to be defined from string literals or other terminated text. A view cut out of a longer
    // string would print past its end.
    std::printf(" %s - Korvane drive utilities", UTILITY_NAME.data());
    std::printf(" - NOTICE: Copyright (c) %s-%s %s, All Rights Reserved\n", COPYRIGHT_FIRST_YEAR.data(),
                year.c_str(), COPYRIGHT_HOLDER.data());
    // Left open with a trailing space for the architecture name, which
    // print_Build_Architecture_Name adds to the same line before the newline follows.
    std::printf(" %s Version: %s-%s ", UTILITY_NAME.data(), UTILITY_VERSION.data(), LIBRARY_VERSION_SUFFIX.data());
    print_Build_Architecture_Name();
    std::printf("\n");
    std::printf(" Build Date: %s\n", BUILD_DATE.data());
    // The time comes through the host services rather than from a direct call to time(), so the
    // service in place decides what the banner shows as today.
    const time_t now = host_Services().wallClock();
    // The ctime form takes 26 characters with its terminator, so 64 leaves room; the zero fill
    // keeps the buffer a valid string from the start.
    char today[64] = {};
    // A null return means there is no usable time string; the banner then goes on with a
    // placeholder rather than giving up.
    if (get_Current_Time_String(&now, today, sizeof(today)) == nullptr)
    {
        std::snprintf(today, sizeof(today), "unknown");
    }
    // The ctime form: the date line ends with the newline of that form.
    const std::string_view date(today);
    // Adds the newline just where it is missing: a text in ctime form already has one, "unknown"
    // does not. Either way the closing rule starts on a line of its own.
    std::printf(" Today: %s%s", today, date.ends_with('\n') ? "" : "\n");
    put_Line(RULE_79);
}

// Prints tab-indented labels under one title line and leaves the platform lines to
// print_System_Info_Block, which uses the same indent and so continues the list.
void print_Version_Info()
{
    std::printf("Version Info for %s:\n", UTILITY_NAME.data());
    std::printf("\tUtility Version: %s\n", UTILITY_VERSION.data());
    std::printf("\ttessaly-common Version: %s\n", COMMON_LIBRARY_VERSION.data());
    // Unlike the other versions, this one is given as three numbers, hence the %d fields joined by
    // dots.
    std::printf("\ttessaly-transport Version: %d.%d.%d\n", TRANSPORT_LIBRARY_VERSION_MAJOR,
                TRANSPORT_LIBRARY_VERSION_MINOR, TRANSPORT_LIBRARY_VERSION_PATCH);
    std::printf("\ttessaly-operations Version: %s\n", OPERATIONS_LIBRARY_VERSION.data());
    std::printf("\tBuild Date: %s\n", BUILD_DATE.data());
    print_System_Info_Block();
}

void print_Elevated_Privileges_Warning()
{
    put_Line("WARNING: You must run with elevated privileges to communicate with devices in the system.(root, sudo)");
    put_Line("\nExamples of elevated privileges: ");
    put_Line("In Linux, put sudo before the Plumtray command. This may require inputting your login password.");
    put_Line("In Linux, log in to a root terminal (su), then execute the Plumtray command. This requires the root "
             "password.");
}

// Walks EXIT_CODES and prints a "number = text" line for each entry. print_Usage adds the heading
// before it and the 1xx and 2xx ranges after it, so look at both when the layout changes.
void print_Exit_Codes()
{
    put_Line("\tGeneric/Common exit codes");
    for (const exitCodeText& entry : EXIT_CODES)
    {
        std::printf("\t%d = %s\n", exit_Code_Number(entry.code), entry.text.data());
    }
    put_Line("\tAnything else = unknown error\n");
}

// Prints the whole usage text. shortUsage reaches the three option groups and reduces them to
// headers; the examples and the exit codes are printed in full either way.
void print_Usage(bool shortUsage)
{
    put_Line("Usage");
    put_Line("=====");
    // The words in braces are literal here: they mean nothing to printf, and the line does not
    // pass through expand.
    std::printf("\t%s [-d %s] {arguments} {options}\n\n", UTILITY_NAME.data(), USAGE_HANDLE.data());
    put_Line("Examples");
    put_Line("========");
    std::printf("\t%s --scan\n", UTILITY_NAME.data());
    std::printf("\t%s -d %s -i\n", UTILITY_NAME.data(), EXAMPLE_HANDLE.data());
    put_Line("\nReturn codes");
    put_Line("============");
    print_Exit_Codes();
    put_Line("\t1xx = CAUTIONS/WARNINGS");
    put_Line("\t2xx = CRITICAL ERRORS\n");
    put_Line("\nUtility Options");
    put_Line("===============");
    print_Help_List(UTILITY_OPTIONS, shortUsage);
    put_Line("\nUtility Arguments");
    put_Line("=================");
    print_Help_List(UTILITY_ARGUMENTS, shortUsage);
    put_Line("\nData Destructive Commands");
    put_Line(RULE_40);
    print_Help_List(DATA_DESTRUCTIVE, shortUsage);
}

// Looks for the first single entry whose keywords contain the given word and prints it alone, so
// "g" and "getWS" give the same text. The match is exact and case sensitive and expects no dashes.
// False means nothing was printed, which leaves the reaction to the caller.
bool print_Option_Help(std::string_view keyword)
{
    for (const optionHelp& help : help_Table())
    {
        if (help.form == helpForm::single &&
            std::find(help.keywords.begin(), help.keywords.end(), keyword) != help.keywords.end())
        {
            // The one call that passes true for perOption, so the perOptionText, perOptionList and
            // example lines of the table can be seen through this path alone.
            render_Help(help, false, true, UTILITY_NAME);
            return true;
        }
    }
    return false;
}

// The wrappers from here on give other source files access to single usage entries, since the
// table and its lookup are local to this one. This one takes the lower-case id; the rescan option
// "Scan" is a separate entry.
void print_Scan_Option_Help(bool shortHelp)
{
    print_Help_By_Id("scan", shortHelp);
}

// The id is a plain string: if it is renamed in the table, it has to be changed here too, as a
// stale one still compiles and prints nothing.
void print_Device_Info_Option_Help(bool shortHelp)
{
    print_Help_By_Id("deviceInfo", shortHelp);
}

void print_SAT_Info_Option_Help(bool shortHelp)
{
    print_Help_By_Id("SATInfo", shortHelp);
}

void print_Force_SCSI_Option_Help(bool shortHelp)
{
    print_Help_By_Id("forceSCSI", shortHelp);
}

void print_Force_ATA_Option_Help(bool shortHelp)
{
    print_Help_By_Id("forceATA", shortHelp);
}

void print_License_Option_Help(bool shortHelp)
{
    print_Help_By_Id("license", shortHelp);
}

// Takes a program name because the quiet text contains {util}; the wrappers above rely on the
// default, as their texts do not use that token.
void print_Quiet_Option_Help(bool shortHelp, std::string_view utilityName)
{
    print_Help_By_Id("quiet", shortHelp, utilityName);
}

// The name passed in replaces {util} in the description. The header has no token, so with
// shortHelp the output is the same for any name.
void print_Version_Option_Help(bool shortHelp, std::string_view utilityName)
{
    print_Help_By_Id("version", shortHelp, utilityName);
}
