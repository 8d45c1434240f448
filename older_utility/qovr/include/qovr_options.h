// The command line of bellacrin_qovr: its options record and its parser.
#pragma once

#include "qovr_exit_codes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct qovrOptions
{
    std::string deviceHandle;        // empty: every device the system lists
    bool deviceInfo = false;         // -i
    bool satInfo = false;            // --SATInfo, --usbChildInfo
    bool scan = false;               // -s
    uint32_t scanFlags = 0;          // -F words
    bool showVersion = false;        // -V
    bool showLicense = false;        // --LICENSE, --license
    bool echoCommandLine = false;    // --ECHOCOMMANDLINE, --echoCommandLine
    bool testUnitReady = false;
    bool onlyKorvane = false;
    std::optional<std::string> modelMatch;   // the first 40 characters
    std::optional<std::string> onlyFW;       // the first 9 characters
    bool forceSCSI = false;
    bool forceATA = false;
    bool isSupported = false;        // -t
    std::optional<std::string> outputPath;
    bool sm2 = false;
    bool qov = false;
    std::optional<std::string> configFile;  // --cfg; not given: the default name
    std::optional<std::string> inputLog;
    std::optional<std::string> outputFile;
    bool isTulvo = false;            // -w
    bool isSorbel = false;           // -k
    bool getWS = false;              // -g
    int verbosity = 1;

    // The words that are no option, in command-line order; the words as
    // option parsing leaves them (options first, then these).
    std::vector<std::string> strayWords;
    std::vector<std::string> parsedOrder;
};

// Reads the command line into the record. An exit code when the run ends
// there (help, a usage error, an output path or file refused); the texts of
// those ends are printed here. A usage error (an unknown or ambiguous option,
// a missing argument) is named in one line on standard error
// ("<program>: unknown option -- <word>") before the help.
std::optional<eQovrExitCode> parse_Qovr_Command_Line(int argc, const char* const* argv, qovrOptions& options);

bool os_Directory_Exists(const char* path);
bool os_File_Exists(const char* path);
