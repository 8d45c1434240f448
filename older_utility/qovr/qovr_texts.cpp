/*
 * Writes the program's console text: banner, version block, usage, health verdict and a dump of an
 * SG_IO request header. The wording sits in constant tables near the top, and the functions below
 * walk those tables in order, so adding a row or an item changes the output without touching the
 * printing code. Text goes to stdout through both fwrite and printf, which share one stream
 * buffer, so lines appear in call order. No state is kept between calls; the closing newline alone
 * depends on a setting, the verbosity level. The lookup of a health text is separate from its
 * printing, so the text can be had without output.
 */
#include "qovr_texts.h"

#include "qovr_settings.h"

#include "orvik_help.h"
#include "orvik_system_info.h"

#include <scsi/sg.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <span>

#include "host_seams.h"
#include "os_info.h"
#include "time_utils.h"

namespace
{
using namespace qovr_settings;

constexpr std::string_view RULE_91 =
    "===========================================================================================";

// Raw output step beneath put_Item. It adds nothing to the text, so an empty view prints nothing.
void put(std::string_view text)
{
    // The length is passed explicitly because a string_view need not end in a zero byte. Using
    // fwrite also means a percent sign in the help text is printed as it stands and not taken as a
    // format.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// An item of the usage: a text that ends in its own line feed stands as it
// is; any other text is a line.
void put_Item(std::string_view text)
{
    put(text);
    // An empty item does not end in a line feed, so it becomes a blank line. One trailing line
    // feed gives the same output as none; two leave a blank line after the text.
    if (!text.ends_with('\n'))
    {
        std::fputc('\n', stdout);
    }
}

// One help entry of the usage: the option line, then (full form) the
// description items.
struct helpEntry
{
    std::string_view optionLine;
    // A view, not a copy. The help arrays live for the whole run, so an entry built in place for
    // one call stays valid; an entry over a local array must not outlive that array.
    std::span<const std::string_view> description;
};

// The current local time in the ctime form, with its line feed.
std::string ctime_Text()
{
    const time_t now = host_Services().wallClock();
    char today[64] = {};
    // A null return means the time could not be formatted. The buffer then gets the word
    // "unknown", so callers still receive a printable line and need no error path.
    if (get_Current_Time_String(&now, today, sizeof(today)) == nullptr)
    {
        std::snprintf(today, sizeof(today), "unknown");
    }
    std::string text(today);
    // Callers print this text without a line feed of their own. The check makes both cases, a
    // formatted time and "unknown", end in a line feed.
    if (!text.ends_with('\n'))
    {
        text += '\n';
    }
    return text;
}

// Prints one option in the layout shared by the usage. Both parts go through put_Item, so an
// option line may be given with or without its line feed, as "\t--qov" is.
void print_Entry(const helpEntry& entry, bool shortHelp)
{
    put_Item(entry.optionLine);
    if (shortHelp)
    {
        return;
    }
    for (std::string_view item : entry.description)
    {
        put_Item(item);
    }
}

// The final empty item prints as a blank line, which sets this entry apart from the next one in
// the full form.
constexpr std::string_view SCAN_FLAGS_HELP[] = {
    "\t\tUse this option to control the output from scan with the",
    "\t\toptions listed below. Multiple options can be combined.",
    "\t\t\tata - show only ATA (SATA) devices",
    "\t\t\tusb - show only USB devices",
    "\t\t\tscsi - show only SCSI (SAS) devices",
    "\t\t\tinterfaceATA - show devices on an ATA interface",
    "\t\t\tinterfaceUSB - show devices on a USB interface",
    "\t\t\tinterfaceSCSI - show devices on a SCSI or SAS interface",
    "\t\t\tsd - show sd device handles",
    "\t\t\tsgtosd - show the sd and sg device handle mapping",
    "",
};
// The last item carries two line feeds and is printed unchanged, so a blank line follows it.
constexpr std::string_view DEVICE_HELP[] = {
    "\t\tUse this option with most commands to specify the device",
    "\t\thandle on which to perform an operation. Example: /dev/sg?\n\n",
};
constexpr std::string_view IS_SUPPORTED_HELP[] = {
    "\t\tCheck if the device is a Korvane supported device or not\n",
};
constexpr std::string_view IS_TULVO_HELP[] = {
    "\t\tCheck if the device is a Korvane Halvekor or Halvekor Pro device or not\n",
};
constexpr std::string_view TEST_UNIT_READY_HELP[] = {
    "\t\tIssues a SCSI Test Unit Ready command and displays the",
    "\t\tstatus. If the drive is not ready, the sense key, asc,",
    "\t\tascq, and fru will be displayed and a human readable",
    "\t\ttranslation from the SPC spec will be displayed if one",
    "\t\tis available.\n",
};
constexpr std::string_view QOV_HELP[] = {
    "\t\tPull the Korvane SM2 log from the specified drive,",
    "\t\tand parse the log to determine its health status.\n",
};
constexpr std::string_view VERBOSE_HELP[] = {
    "\t\tShow verbose information. Verbosity levels are:",
    "\t\t0 - quiet",
    "\t\t1 - default",
    "\t\t2 - command descriptions",
    "\t\t3 - command descriptions and values",
    "\t\tExample: -v 3 or --verbose 3\n",
};
constexpr std::string_view ECHO_COMMAND_LINE_HELP[] = {
    "\t\tShows the command line above the banner in the statndard ouput.",
    "\t\tUseful when saving output to logs\n",
};
constexpr std::string_view HELP_HELP[] = {
    "\t\tShow utility options and example usage (this output you see now)\n",
};
constexpr std::string_view ONLY_KORVANE_HELP[] = {
    "\t\tUse this option to match only Korvane drives for the options\n\t\tprovided\n",
};
constexpr std::string_view MODEL_MATCH_HELP[] = {
    "\t\tUse this option to run on all drives matching the provided",
    "\t\tmodel number. This option will provide a closest match although",
    "\t\tan exact match is preferred. Ex: ZQ500 will match ZQ500LM0001\n",
};
constexpr std::string_view ONLY_FW_HELP[] = {
    "\t\tUse this option to run on all drives matching the provided",
    "\t\tfirmware revision. This option will only do an exact match.\n",
};
constexpr std::string_view OUTPUT_PATH_HELP[] = {
    "\t\tTo set a path to the folder where all logs should be created.",
    "\t\tThe directory/folder must already exist with write permissions",
    "\t\tIf this option is not used, logs are created in the current",
    "\t\tworking folder\n",
};
// The program refuses to overwrite a file that exists, whatever the order of
// --outputPath and --outputFile; the help says so.
constexpr std::string_view OUTPUT_FILE_HELP[] = {
    "\t\tTo set a name of the output file being generated.",
    "\t\tThis option will not overwrite the file if it exists.",
    "\t\tIf no outputFile given then data will be printed to the screen.\n\n",
};
constexpr std::string_view GET_WS_HELP[] = {
    "\t\tCheck if the device is a Korvane supported device to query for warranty and rescue Information\n",
};
constexpr std::string_view IS_SORBEL_HELP[] = {
    "\t\tCheck if the device is a Korvane Zentrup device or not\n",
};

// Each line is "\t<code>" and its text.
struct returnCode
{
    int code;
    const char* text;
};
// Read by the help alone, so changing a number here alters the printed list and not what the
// program returns. Rows appear in table order. Each text brings its own " = " and line feed
// because the print format adds neither; a new row needs both.
constexpr returnCode RETURN_CODES[] = {
    {0, " = No Error Found\n"},
    {1, " = Error in command line options\n"},
    {2, " = Invalid Device Handle or Missing Device Handle\n"},
    {3, " = Operation Failure\n"},
    {4, " = Operation not supported\n"},
    {5, " = Operation Failed and was still in progress \n"},
    {6, " = Operation Aborted\n"},
    {7, " = Operation Failed for Bad Parameter in the log \n"},
    {8, " = Operation had Memory Failures\n"},
    {9, " = Operation Failed for Invaild Lengths in the log\n"},
    {10, " = File Path Not Found\n"},
    {11, " = Cannot Open File\n"},
    {12, " = File Already Exists\n"},
    {13, " = Not Valid for this parser\n"},
    {20, " = Validation Failed\n"},
    {21, " = Error in Header and Footer validation\n"},
    {22, " = Parsing Failure\n"},
};

struct classCode
{
    int code;
    const char* text;
};
// Printed in the usage under the -w, --isTulvo heading. The texts follow the same form as
// RETURN_CODES, with separator and line feed included.
constexpr classCode CLASS_CODES[] = {
    {50, " = HALVEKOR device\n"},
    {51, " = HALVEKOR PRO device\n"},
    {54, " = HALVEKOR SSD device\n"},
    {55, " = HALVEKOR PRO SSD device\n"},
};

struct resultText
{
    int code;
    std::string_view text;
};
// Matched by exact code, never by range: 203 has a text, while 204 falls through to the fallback.
// Several codes share one text, so the number printed beside it is what tells them apart. If a
// code were listed twice, the earlier row would win. These texts are separate from RETURN_CODES,
// and code 4 is worded differently in each.
constexpr resultText RESULT_TEXTS[] = {
    {0, "HEALTHY DRIVE"},
    {4, "Not supported"},
    {80, "CSV output not supported"},
    {81, "Insufficient data for csv output"},
    {100, "CAUTION: High temperature detected - check ventilation"},
    {101, "CAUTION: Check connection cable"},
    {102, "CAUTION: Shock detected - check operating environment"},
    {105, "CAUTION: Possible vibration - check operating environment"},
    {106, "CAUTION: Excessive resets"},
    {190, "CAUTION: PERFORM BACKUP"},
    {192, "CAUTION: PERFORM REBUILD!!!"},
    {200, "ERROR: BACKUP IMMEDIATELY"},
    {201, "ERROR: BACKUP IMMEDIATELY"},
    {202, "ERROR: BACKUP IMMEDIATELY"},
    {203, "ERROR: BACKUP IMMEDIATELY"},
    {220, "ERROR: BACKUP IMMEDIATELY"},
};

} // namespace

// Prints the block between two ruled lines. The views are printed with a precision, "%.*s", since
// they may lack a terminating zero; printf takes that precision as an int, hence the casts.
void utility_Banner(std::string_view utilityName, std::string_view utilityVersion, std::string_view libraryVersion)
{
    put_Item(RULE_91);
    std::printf(" %.*s - Korvane drive utilities\n", static_cast<int>(utilityName.size()), utilityName.data());
    put_Item(MAKER_LINE);
    // The line is left open with a trailing space so that the architecture name lands on it. The
    // printf after that call closes the line, so these three steps must stay together and in this
    // order.
    std::printf(" %.*s Version: %.*s-%.*s ", static_cast<int>(utilityName.size()), utilityName.data(),
                static_cast<int>(utilityVersion.size()), utilityVersion.data(),
                static_cast<int>(libraryVersion.size()), libraryVersion.data());
    print_Build_Architecture_Name();
    std::printf("\n");
    std::printf(" Build Date: %.*s\n", static_cast<int>(BUILD_DATE.size()), BUILD_DATE.data());
    // No line feed in this format, because ctime_Text supplies it; adding one would put a blank
    // line before the closing rule.
    std::printf(" Today: %s", ctime_Text().c_str());
    put_Item(RULE_91);
}

void utility_Version_Info(std::string_view utilityName, std::string_view utilityVersion,
                          std::string_view libraryVersion)
{
    std::printf("Version Info for %.*s:\n", static_cast<int>(utilityName.size()), utilityName.data());
    std::printf("\tUtility Version: %.*s\n", static_cast<int>(utilityVersion.size()), utilityVersion.data());
    std::printf("\tLibrary Version: %.*s\n", static_cast<int>(libraryVersion.size()), libraryVersion.data());
    std::printf("\tBuild Date: %.*s\n", static_cast<int>(BUILD_DATE.size()), BUILD_DATE.data());
    print_System_Info_Block();
    std::printf("\n");
}

// Prints nothing at verbosity 0, the quiet level, so quiet output does not gain an empty line.
void print_Final_Newline()
{
    if (g_verbosity > 0)
    {
        std::printf("\n");
    }
}

// Prints the general codes without a section heading, which print_Utility_Usage adds before the
// call. The ranges from 100 and 200 upward are also printed there and not here.
void print_Return_Codes_Help()
{
    put_Item("\tGeneric/Common error codes");
    for (const returnCode& entry : RETURN_CODES)
    {
        // Code 3, for example, comes out as a tab, then "3 = Operation Failure" and the line feed
        // from the table.
        std::printf("\t%d%s", entry.code, entry.text);
    }
    put_Item("\tAnything else = unknown error\n");
}

// Both forms end in a blank line: the short one prints it directly, the full one gets it from the
// two line feeds after the description. print_Utility_Usage does not include this option, so a
// caller that wants it listed calls this as well.
void print_Input_Log_Help(bool shortHelp)
{
    std::printf("\t--%s%s\n", "inputLog", " [log file name]");
    if (shortHelp)
    {
        std::printf("\n");
        return;
    }
    std::printf("\t\t%s\n\n", "Use this option to pass a log into the tool for parsing.");
}

// Gives the same layout as print_Entry, but the option line is formatted from its short and long
// names. In the short form that line is the whole output.
void print_Get_WS_Help(bool shortHelp)
{
    std::printf("\t-%c, --%s\n", 'g', "getWS");
    if (!shortHelp)
    {
        for (std::string_view item : GET_WS_HELP)
        {
            put_Item(item);
        }
    }
}

// Works like print_Get_WS_Help, with its own option names and description.
void print_Is_Sorbel_Help(bool shortHelp)
{
    std::printf("\t-%c, --%s\n", 'k', "isSorbel");
    if (!shortHelp)
    {
        for (std::string_view item : IS_SORBEL_HELP)
        {
            put_Item(item);
        }
    }
}

// The short form drops option descriptions only. Headings, examples and the code lists are printed
// in both forms, and the flag is passed on to the shared option help functions so that they can
// follow suit.
void print_Utility_Usage(bool shortUsage)
{
    // A std::string copy gives the zero-terminated text that "%s" needs, which a string_view does
    // not promise.
    const std::string name(UTILITY_NAME);
    put_Item("Usage");
    put_Item("=====");
    // The temporary string made from the handle lives until the end of this full statement, so its
    // c_str() stays valid while printf runs. Keeping that pointer for a later statement would
    // leave it dangling.
    std::printf("\t %s [-d %s] {arguments} {options}\n\n", name.c_str(), std::string(USAGE_HANDLE).c_str());
    put_Item("Examples");
    put_Item("========");
    std::printf("\t%s --scan\n", name.c_str());
    std::printf("\t%s -d %s -i\n", name.c_str(), std::string(EXAMPLE_HANDLE).c_str());
    put_Item("Return codes");
    put_Item("============");
    print_Return_Codes_Help();
    put_Item("\t>=100 = CAUTIONS/WARNINGS");
    put_Item("\t>=200 = CRITICAL ERRORS\n");
    // Starts the device class codes, which belong to this one option and so stand apart from the
    // general codes above.
    put_Item("\tFor -w, --isTulvo");
    for (const classCode& entry : CLASS_CODES)
    {
        std::printf("\t%d%s", entry.code, entry.text);
    }
    std::printf("\n");

    put_Item("Utility arguments");
    put_Item("=================");
    print_Scan_Option_Help(shortUsage);
    // Entries built here pair an option line with its description array. The order of these calls
    // is the order of the help, so a new option goes where it should appear in the list.
    print_Entry({"\t-F, --scanFlags [option list]\n", SCAN_FLAGS_HELP}, shortUsage);
    print_Entry({"\t-d, --device deviceHandle\n", DEVICE_HELP}, shortUsage);
    print_Device_Info_Option_Help(shortUsage);
    print_Entry({"\t-t, --isSupported\n", IS_SUPPORTED_HELP}, shortUsage);
    print_Entry({"\t-w, --isTulvo\n", IS_TULVO_HELP}, shortUsage);
    print_SAT_Info_Option_Help(shortUsage);
    print_Entry({"\t--testUnitReady\n", TEST_UNIT_READY_HELP}, shortUsage);
    print_Entry({"\t--qov", QOV_HELP}, shortUsage);

    put_Item("Utility Options");
    put_Item("===============");
    print_Entry({"\t-v [0-4], --verbose [0 | 1 | 2 | 3 | 4]\n", VERBOSE_HELP}, shortUsage);
    print_Quiet_Option_Help(shortUsage, UTILITY_NAME);
    print_Version_Option_Help(shortUsage, UTILITY_NAME);
    print_License_Option_Help(shortUsage);
    print_Entry({"\t--echoCommandLine\n", ECHO_COMMAND_LINE_HELP}, shortUsage);
    print_Entry({"\t-h, --help\n", HELP_HELP}, shortUsage);
    print_Entry({"\t--onlyKorvane\n", ONLY_KORVANE_HELP}, shortUsage);
    print_Entry({"\t--modelMatch [model Number]\n", MODEL_MATCH_HELP}, shortUsage);
    print_Entry({"\t--onlyFW [firmware revision]\n", ONLY_FW_HELP}, shortUsage);
    print_Force_SCSI_Option_Help(shortUsage);
    print_Force_ATA_Option_Help(shortUsage);
    print_Entry({"\t--outputPath [folder]\n", OUTPUT_PATH_HELP}, shortUsage);
    print_Entry({"\t--outputFile [file] \n", OUTPUT_FILE_HELP}, shortUsage);
}

// Replaces whatever the string held and sets it on every path, so the caller need not clear it or
// test for failure.
void get_Health_Result_Text(int resultCode, std::string& text)
{
    for (const resultText& entry : RESULT_TEXTS)
    {
        if (entry.code == resultCode)
        {
            text = entry.text;
            return;
        }
    }
    // Reached for a code without a row, such as 3, which is listed in RETURN_CODES but not in
    // RESULT_TEXTS.
    text = "Couldn't decode error";
}

// Prints text and number together, so an undecoded code can still be identified. Code 0 gives
// "HEALTHY DRIVE 0" between the exclamation marks, with a blank line after it.
void print_Health_Result_Line(int resultCode)
{
    std::string text;
    get_Health_Result_Text(resultCode, text);
    std::printf("\n\t!!!\t%s %d\t!!!\n\n", text.c_str(), resultCode);
}

// Prints the header's own fields and does not follow its pointers, so null pointers do no harm
// here and the command, data and sense bytes are not shown. The fields from status to info are
// results that the sg driver fills in; before the request has run they show what the caller left
// there.
void print_io_hdr(const sg_io_hdr& header)
{
    std::printf("\n%s: %s---------------------------------\n", "print_io_hdr", ctime_Text().c_str());
    std::printf("type int interface_id %d\n", header.interface_id);
    // Signed on purpose: the sg direction constants are negative, so a read from the device,
    // SG_DXFER_FROM_DEV, shows as -3.
    std::printf("type int  dxfer_direction %d\n", header.dxfer_direction);
    std::printf("type unsigned char cmd_len 0x%x\n", header.cmd_len);
    std::printf("type unsigned char mx_sb_len 0x%x\n", header.mx_sb_len);
    std::printf("type unsigned short iovec_count 0x%x\n", header.iovec_count);
    std::printf("type unsigned int dxfer_len %u\n", header.dxfer_len);
    std::printf("type void * dxferp %p\n", header.dxferp);
    // "%p" expects a void pointer, so the byte pointers are cast; dxferp and usr_ptr already have
    // that type.
    std::printf("type unsigned char * cmdp %p\n", static_cast<const void*>(header.cmdp));
    std::printf("type unsigned char * sbp %p\n", static_cast<const void*>(header.sbp));
    std::printf("type unsigned int timeout %u\n", header.timeout);
    std::printf("type unsigned int flags 0x%x\n", header.flags);
    std::printf("type int pack_id %d\n", header.pack_id);
    std::printf("type void * usr_ptr %p\n", header.usr_ptr);
    std::printf("type unsigned char status 0x%x\n", header.status);
    // This is the SCSI status shifted right by one bit, so a check condition shows as 0x2 in the
    // line above and 0x1 here.
    std::printf("type unsigned char maskedStatus 0x%x\n", header.masked_status);
    std::printf("type unsigned char msg_status 0x%x\n", header.msg_status);
    std::printf("type unsigned char sb_len_wr 0x%x\n", header.sb_len_wr);
    std::printf("type unsigned short host_status 0x%x\n", header.host_status);
    std::printf("type unsigned short driver_status 0x%x\n", header.driver_status);
    std::printf("type int resid %d\n", header.resid);
    std::printf("type unsigned int duration %u\n", header.duration);
    std::printf("type unsigned int info 0x%x\n", header.info);
    put_Item("-----------------------------------------");
}
