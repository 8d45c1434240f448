// Whole outputs of the orvik program: standard output, standard error and
// exit status of the built binary, for everything that needs no drive.
#include "orvik_license.h"
#include "orvik_main.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
const std::string ORVIK = TESSALY_BINARY_DIR "/src/orvik";
// The same program on a simulated host (ORVIK_SIM_FIXTURE names the host).
const std::string ORVIK_SIM = TESSALY_BINARY_DIR "/tests/support/orvik_sim";
const std::string NAS_MIX = TESSALY_SOURCE_DIR "/tests/support/fixtures/hosts/nas_mix";
const std::string NO_DRIVES = TESSALY_SOURCE_DIR "/tests/orvik/fixtures/no_drives";
const std::string GOLDEN = TESSALY_SOURCE_DIR "/tests/orvik/golden/";

// Requests that need a drive run on the simulated NAS host. Its hard drive
// sg0 keeps no SM2 logs: the health check answers "not supported", quietly
// under -q. Its solid-state drive sg1 does not report its life left.
const std::string QUIET_NO_SM2_LOG = "";
constexpr int NO_SM2_LOG_EXIT = 4;
const std::string NO_SM2_LOG = "SM2 log not supported on this device.\n";
const std::string SSD_LIFE_LEFT_UNKNOWN = "\n\t!!!\tInsufficient Data Failure 81\t!!!\n";

std::string read_File(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string golden(const std::string& name)
{
    return read_File(GOLDEN + name);
}

std::string banner()
{
    return golden("banner.txt");
}

std::string short_Usage()
{
    return golden("short_usage.txt");
}

const std::string PARSE_ERROR_HINT = "Please use --help for more information.\n";

std::string parse_Error(const std::string& word)
{
    return "Orvik 3.1: Unable to parse " + word + " command line option\n" + PARSE_ERROR_HINT;
}

std::string invalid_Argument(const std::string& option, const std::string& argument)
{
    return "\nError in option --" + option + ". Invalid argument given '" + argument +
           "'.\nUse -h option to view command line help\n";
}

// The banner's date line names the time of the run: it must be the local
// time of some second between the start and the end of the run; it is then
// replaced by "<TODAY>" so that the rest compares whole.
void mark_Today(std::string& out, time_t before, time_t after)
{
    const std::string prefix = " Today: ";
    const size_t at = out.find("\n" + prefix);
    if (at == std::string::npos)
    {
        return;
    }
    const size_t start = at + 1 + prefix.size();
    const size_t end = out.find('\n', start);
    const std::string shown = out.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    for (time_t t = before; t <= after; ++t)
    {
        char text[64] = {};
        if (ctime_r(&t, text) != nullptr && shown == text)
        {
            out.replace(start, shown.size(), "<TODAY>\n");
            return;
        }
    }
}

struct orvikRun
{
    int exitStatus;
    std::string out;
    std::string err;
};

// program: the binary to run instead of the built one.
orvikRun run_Orvik(const std::vector<std::string>& arguments, const programEnvironment& environment = {},
                   const std::string& program = {})
{
    programEnvironment env = environment;
    env.unset.push_back("POSIXLY_CORRECT");
    // A simulated host is asked for by naming its fixture.
    const bool simulated = std::any_of(env.set.begin(), env.set.end(), [](const std::string& entry) {
        return entry.starts_with("ORVIK_SIM_FIXTURE=");
    });
    // A simulated host's wall clock stands at its fixed instant.
    const time_t before = simulated ? sim::SIM_WALL_CLOCK : time(nullptr);
    programResult result = run_Program(!program.empty() ? program : simulated ? ORVIK_SIM : ORVIK, arguments, env);
    const time_t after = simulated ? sim::SIM_WALL_CLOCK : time(nullptr);
    mark_Today(result.out, before, after);
    return {result.exitStatus, result.out, result.err};
}

std::string joined(const std::vector<std::string>& arguments)
{
    std::string text = "orvik";
    for (const std::string& a : arguments)
    {
        text += " '" + a + "'";
    }
    return text;
}

struct goldenCase
{
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err = {};
};

void expect_Run(const goldenCase& c, const programEnvironment& environment = {})
{
    SCOPED_TRACE(joined(c.arguments));
    const orvikRun run = run_Orvik(c.arguments, environment);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
}

void expect_Runs(const std::vector<goldenCase>& cases, const programEnvironment& environment = {})
{
    for (const goldenCase& c : cases)
    {
        expect_Run(c, environment);
    }
}

// The simulated NAS: sg0 a NAS hard drive, sg1 a NAS solid-state drive.
const programEnvironment NAS_HOST {{"ORVIK_SIM_FIXTURE=" + NAS_MIX}, {}};

const std::string ELEVATED_PRIVILEGES_WARNING =
    "WARNING: You must run with elevated privileges to communicate with devices in the system.(root, sudo)\n"
    "\nExamples of elevated privileges: \n"
    "In Linux, put sudo before the Plumtray command. This may require inputting your login password.\n"
    "In Linux, log in to a root terminal (su), then execute the Plumtray command. This requires the root password.\n";

// Runs that pass the privilege test print its warning unless run as root.
// The simulated host gives them root's rights whoever runs the tests.
class OrvikGoldenRoot : public testing::Test
{
};

// The running kernel's version as the version block shows it: the leading
// numbers of the release, four with "." or "-" between them (major, minor,
// revision, patch), else three with patch 0; each number at most 65535.
// Empty when the release has neither form.
std::string kernel_Version_Text()
{
    utsname name {};
    if (uname(&name) != 0)
    {
        return {};
    }
    const std::string_view release(name.release);
    const auto numbers = [&](size_t count) -> std::vector<unsigned> {
        std::vector<unsigned> read;
        const char* at = release.data();
        const char* const end = release.data() + release.size();
        while (true)
        {
            unsigned value = 0;
            const auto [next, error] = std::from_chars(at, end, value);
            if (error != std::errc() || value > 65535)
            {
                return {};
            }
            read.push_back(value);
            if (next == end || read.size() == count)
            {
                return next == end || *next == '.' || *next == '-' ? read : std::vector<unsigned> {};
            }
            if (*next != '.' && *next != '-')
            {
                return {};
            }
            at = next + 1;
        }
    };
    std::vector<unsigned> version = numbers(4);
    if (version.empty())
    {
        version = numbers(3);
    }
    if (version.empty())
    {
        return {};
    }
    version.resize(4, 0);
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "-" +
           std::to_string(version[3]);
}

// The system's name: the PRETTY_NAME of the first os-release file there is,
// without its quotes. Empty when there is none.
std::string os_Release_Pretty_Name()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
    {
        if (!std::filesystem::is_regular_file(path))
        {
            continue;
        }
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
        {
            if (line.starts_with("PRETTY_NAME=\"") && line.size() > 13)
            {
                return line.substr(13, line.size() - 14);
            }
        }
        return {};
    }
    return {};
}

// The version block: the header lines with the utility's and libraries'
// versions and build date, then the build (architecture, byte order,
// compiler) and the running system (type, kernel version, name). It ends
// without a newline. Empty when the host cannot tell its kernel version or
// its name.
std::string expected_Version_Block()
{
#if defined(__x86_64__)
    const std::string architecture = "X86_64";
#elif defined(__aarch64__)
    const std::string architecture = "ARM64";
#else
    const std::string architecture = "Unknown Architecture";
#endif
    const std::string endianness = std::endian::native == std::endian::little ? "Little Endian" : "Big Endian";
#if defined(__clang__)
    const std::string compiler = "Clang";
    const std::string compilerVersion = std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) +
                                        "." + std::to_string(__clang_patchlevel__);
#else
    const std::string compiler = "GCC";
    const std::string compilerVersion =
        std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." + std::to_string(__GNUC_PATCHLEVEL__);
#endif
    const std::string kernel = kernel_Version_Text();
    const std::string osName = os_Release_Pretty_Name();
    if (kernel.empty() || osName.empty())
    {
        return {};
    }
    return "Version Info for Orvik 3.1:\n"
           "\tUtility Version: 3.1.6\n"
           "\ttessaly-common Version: 6.0.0\n"
           "\ttessaly-transport Version: 9.0.0\n"
           "\ttessaly-operations Version: 9.0.0\n"
           "\tBuild Date: Apr 29 2025\n"
           "\tCompiled Architecture: " +
           architecture + "\n\tDetected Endianness: " + endianness + "\n\tCompiler Used: " + compiler +
           "\n\tCompiler Version: " + compilerVersion + "\n\tOperating System Type: Linux" +
           "\n\tOperating System Version: " + kernel + "\n\tOperating System Name: " + osName;
}
} // namespace

TEST(OrvikGolden, NoArgumentsPrintsBannerAndShortUsage)
{
    expect_Run({{}, 1, banner() + short_Usage() + "\n"});
}

TEST(OrvikGolden, HelpPrintsFullUsageAndStopsReading)
{
    const std::string usage = golden("usage.txt");
    expect_Runs({
        {{"-h"}, 0, banner() + usage + "\n"},
        {{"--help"}, 0, banner() + usage + "\n"},
        // Options before help take effect (quiet drops the closing empty line),
        // options after it are never read.
        {{"-q", "-h"}, 0, banner() + usage},
        {{"-h", "--no-such-option", "-d"}, 0, banner() + usage + "\n"},
    });
}

TEST(OrvikGolden, OutputThatCannotBeWrittenIsNoSuccess)
{
    // Standard output on a full device: the texts are lost, so the run fails
    // (10, error writing) and says so on standard error. A run that failed
    // anyway keeps its own status.
    const struct
    {
        std::vector<std::string> arguments;
        int status;
    } rows[] = {
        {{"-h"}, 10},
        {{"--version"}, 10},
        {{"--no-such-option"}, 1},
        {{}, 1},
    };
    for (const auto& row : rows)
    {
        programEnvironment environment;
        environment.standardOutput = "/dev/full";
        const programResult result = run_Program(ORVIK, row.arguments, environment);
        EXPECT_EQ(result.exitStatus, row.status) << (row.arguments.empty() ? "" : row.arguments[0]);
        if (row.status == 10)
        {
            EXPECT_EQ(result.err, "Error writing to standard output\n");
        }
    }
}

TEST(OrvikGolden, HelpOfEachOption)
{
    struct keyword
    {
        std::string word;
        std::string file;
    };
    const std::vector<keyword> keywords {
        {"fwInfo", "fwInfo"}, {"isSupported", "isSupported"}, {"t", "isSupported"},
        {"korvaneClean", "korvaneClean"}, {"downloadFW", "downloadFW"}, {"activateFW", "activateFW"},
        {"fwdlInfo", "fwdlInfo"}, {"getWS", "getWS"}, {"g", "getWS"}, {"plba", "plba"}, {"qov", "qov"},
        {"showEPCSettings", "showEPCSettings"}, {"EPCfeature", "EPCfeature"},
        {"transitionPower", "transitionPower"}, {"idle_a", "idle_a"}, {"idle_b", "idle_b"},
        {"idle_c", "idle_c"}, {"standby_z", "standby_z"}, {"standby_y", "standby_y"},
        {"checkPowerMode", "checkPowerMode"}, {"kelmsteadFeature", "kelmsteadFeature"}, {"lct", "lct"},
        {"wlm", "wlm"}, {"%", "progress"}, {"progress", "progress"}, {"idd", "idd"},
        {"abortIDD", "abortIDD"}, {"qovCSV", "qovCSV"}, {"validateSN", "validateSN"},
        {"isHalvekor", "isHalvekor"}, {"w", "isHalvekor"},
    };
    for (const keyword& k : keywords)
    {
        expect_Run({{"-h", k.word}, 0, banner() + golden("help/" + k.file + ".txt")});
    }
    // The keyword may be attached or given with "=".
    const std::string qov = banner() + golden("help/qov.txt");
    expect_Runs({
        {{"-hqov"}, 0, qov},
        {{"--help=qov"}, 0, qov},
        {{"--help", "qov"}, 0, qov},
    });
}

TEST(OrvikGolden, HelpWithUnknownKeyword)
{
    const std::string hint = "Use -h option to view command line help\n";
    expect_Runs({
        // Options with no help of their own, wrong case, and the help option itself.
        {{"-h", "scan"}, 1, banner() + "\nError in option -h. Invalid argument given 'scan'.\n" + hint},
        {{"-h", "QOV"}, 1, banner() + "\nError in option -h. Invalid argument given 'QOV'.\n" + hint},
        {{"-q", "--help=help"}, 1, banner() + "\nError in option --help=help. Invalid argument given 'help'.\n" + hint},
        {{"-qhdevice"}, 1, banner() + "\nError in option -qhdevice. Invalid argument given 'device'.\n" + hint},
    });
}

TEST(OrvikGolden, VersionBlock)
{
    const std::string version = expected_Version_Block();
    if (version.empty())
    {
        GTEST_SKIP() << "this host names no kernel version or no system name the version block can show";
    }
    expect_Runs({
        {{"-V"}, 0, banner() + version + "\n"},
        {{"-q", "--version"}, 0, version + "\n"},
        // A version request ends the run before any device work.
        {{"-q", "-V", "-d", "/dev/sg1", "-i"}, 0, version + "\n"},
    });
}

TEST(OrvikGolden, LicenseTexts)
{
    const std::string rule = std::string(75, '=') + "\n\n";
    const std::string agreement = read_File(TESSALY_SOURCE_DIR "/src/cli/license/end_user_license_agreement.txt");
    const std::string lgpl = read_File("/usr/share/common-licenses/LGPL-3");
    const std::string mpl = read_File("/usr/share/common-licenses/MPL-2.0");
    const std::string notice =
        "SOURCE CODE files of the tessaly-*libs open source project have\n"
        "been made available to you under the Mozilla Public License 2.0 (MPL).  Mozilla\n"
        "is the custodian of the Mozilla Public License (\"MPL\"), an open source/free\n"
        "software license.\n"
        "\n"
        "https://www.mozilla.org/en-US/MPL/\n"
        "\n";
    const std::string licence = agreement + "5.4.2016\n\n" + rule + lgpl + rule + notice + mpl;
    expect_Run({{"--license"}, 0, banner() + licence + "\n"});

    const orvikRun run = run_Orvik({"-q", "--license"});
    ASSERT_EQ(run.out, licence + "\n");
    // The parts the texts must hold, seen from the output alone.
    std::istringstream lines(run.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
    {
        all.push_back(line);
    }
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string(75, '=')), 2);
    const auto date = std::find(all.begin(), all.end(), "5.4.2016");
    ASSERT_NE(date, all.end());
    EXPECT_EQ(*(date + 2), std::string(75, '='));
    EXPECT_NE(std::find(all.begin(), all.end(), "Mozilla Public License Version 2.0"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), std::string(34, '=')), all.end());
    // The last text line is Exhibit B's, followed by the closing empty line.
    EXPECT_EQ(all.back(), "");
    EXPECT_EQ(all[all.size() - 2], "  defined by the Mozilla Public License, v. 2.0.");
    for (const char* foreign : {"Apache", "zlib", "getopt", "NetBSD"})
    {
        EXPECT_EQ(run.out.find(foreign), std::string::npos) << foreign;
    }

    // With the version block the agreement starts on a line of its own.
    const std::string version = expected_Version_Block();
    if (!version.empty())
    {
        const orvikRun both = run_Orvik({"-q", "-V", "--license"});
        EXPECT_EQ(both.out, version + "\n" + licence + "\n");
        EXPECT_EQ(both.exitStatus, 0);
    }
}

TEST(OrvikGolden, LicencePrintersWithTheirArguments)
{
    const std::string rule = std::string(75, '=') + "\n\n";
    const std::string lgpl = read_File("/usr/share/common-licenses/LGPL-3");
    const std::string mpl = read_File("/usr/share/common-licenses/MPL-2.0");
    const std::string apache = read_File("/usr/share/common-licenses/Apache-2.0");
    const auto printed = [](const auto& print) {
        testing::internal::CaptureStdout();
        print();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    };
    // Each printer alone: how it starts and ends.
    const std::string mplPart = printed([] { print_MPL_License(); });
    EXPECT_TRUE(mplPart.starts_with("SOURCE CODE files of the tessaly-*libs open source project have\n"));
    EXPECT_TRUE(mplPart.ends_with(mpl));
    const std::string apachePart = printed([] { print_Apache_License(); });
    ASSERT_TRUE(apachePart.starts_with(rule)) << apachePart.substr(0, 200);
    EXPECT_NE(apachePart.find("SSL library\nhttps://"), std::string::npos);
    EXPECT_TRUE(apachePart.ends_with(
        "Modifications: -added DES & 3DES CFB cipher encryption and decryption support\n\n" + apache));
    const std::string zlib = printed([] { print_Zlib_License(); });
    EXPECT_TRUE(zlib.starts_with("zlib.h -- interface of the 'zlib' general purpose compression library\n"
                                 "version 1.2.8, April 28th, 2013\n"));
    EXPECT_NE(zlib.find("3. This notice may not be removed or altered from any source distribution.\n"),
              std::string::npos);
    const std::string getopt = printed([] { print_Getopt_License(); });
    EXPECT_TRUE(getopt.starts_with(rule + "wingetopt - getopt library for Windows compilers\n\n"));
    for (const char* part : {"Permission to use, copy, modify, and distribute", "The NetBSD Foundation",
                             "Sponsored in part by", "Redistribution and use in source and binary forms"})
    {
        EXPECT_NE(getopt.find(part), std::string::npos) << part;
    }

    // The chain: LGPL, the rule, MPL; then Apache and zlib when asked for,
    // each after a rule.
    const std::string base = lgpl + rule + mplPart;
    const struct
    {
        bool withApache;
        bool withZlib;
        std::string chain;
    } chains[] = {
        {false, false, base},
        {true, false, base + rule + apachePart},
        {false, true, base + rule + zlib},
        {true, true, base + rule + apachePart + rule + zlib},
    };
    const std::string agreement = read_File(TESSALY_SOURCE_DIR "/src/cli/license/end_user_license_agreement.txt");
    const std::string family = read_File(TESSALY_SOURCE_DIR "/src/cli/license/family_license_agreement.txt");
    for (const auto& c : chains)
    {
        SCOPED_TRACE(std::to_string(c.withApache) + std::to_string(c.withZlib));
        EXPECT_EQ(printed([&] { print_Open_Source_Licenses(c.withApache, c.withZlib); }), c.chain);
        EXPECT_EQ(printed([&] { print_License_Agreement(c.withApache, c.withZlib); }),
                  agreement + "5.4.2016\n\n" + rule + c.chain);
        EXPECT_EQ(printed([&] { print_Family_License_Agreement(c.withApache, c.withZlib); }),
                  family + rule + c.chain);
    }
}

TEST(OrvikGolden, OptionParserDiagnostics)
{
    expect_Runs({
        {{"--bogus"}, 1, parse_Error("--bogus") + "\n", "orvik: unknown option -- bogus\n"},
        {{"--bogus=1"}, 1, parse_Error("--bogus=1") + "\n", "orvik: unknown option -- bogus=1\n"},
        {{"-x"}, 1, parse_Error("-x") + "\n", "orvik: unknown option -- x\n"},
        {{"-d"}, 1, parse_Error("-d") + "\n", "orvik: option requires an argument -- d\n"},
        {{"--device"}, 1, parse_Error("--device") + "\n", "orvik: option requires an argument -- device\n"},
        {{"--downloadF"}, 1, parse_Error("--downloadF") + "\n", "orvik: option requires an argument -- downloadF\n"},
        {{"--dev", "x"}, 1, parse_Error("--dev") + "\n", "orvik: ambiguous option -- dev\n"},
        {{"--force"}, 1, parse_Error("--force") + "\n", "orvik: ambiguous option -- force\n"},
        {{"--fw=3"}, 1, parse_Error("--fw=3") + "\n", "orvik: ambiguous option -- fw\n"},
        {{"--qov=1"}, 1, parse_Error("--qov=1") + "\n", "orvik: option doesn't take an argument -- qov\n"},
        {{"--forceS=1"}, 1, parse_Error("--forceS=1") + "\n", "orvik: option doesn't take an argument -- forceS\n"},
        // The word that failed is named, also inside a group of letters.
        {{"-iqx"}, 1, parse_Error("-iqx"), "orvik: unknown option -- x\n"},
        {{"-xi"}, 1, parse_Error("-xi") + "\n", "orvik: unknown option -- x\n"},
        {{"-d", "/dev/sg1", "-i", "-:"}, 1, parse_Error("-:") + "\n", "orvik: unknown option -- :\n"},
        {{"-q", "-v"}, 1, parse_Error("-v"), "orvik: option requires an argument -- v\n"},
    });
}

TEST(OrvikGolden, ArgumentErrors)
{
    const std::string missing = make_Test_Scratch_Dir() + "/no-such-folder";
    expect_Runs({
        {{"--downloadMode", "bogus"}, 1, invalid_Argument("downloadMode", "bogus")},
        {{"--EPCfeature", "enabled"}, 1, invalid_Argument("EPCfeature", "enabled")},
        {{"--transitionPower", "Idle_a"}, 1, invalid_Argument("transitionPower", "Idle_a")},
        {{"--kelmsteadFeature", "on"}, 1, invalid_Argument("kelmsteadFeature", "on")},
        {{"--idd", "Short"}, 1, invalid_Argument("idd", "Short")},
        {{"--confirm", "yes"}, 1, invalid_Argument("confirm", "yes")},
        {{"--timeFrame", "-1"}, 1, invalid_Argument("timeFrame", "-1")},
        {{"--startPOH", "ten"}, 1, invalid_Argument("startPOH", "ten")},
        {{"--endPOH", "nan"}, 1, invalid_Argument("endPOH", "nan")},
        {{"--delayCMDSegment", "60000"}, 1, invalid_Argument("delayCMDSegment", "60000")},
        {{"--errorCode", "-1"}, 1, invalid_Argument("errorCode", "-1")},
        // Text that is no number, and numbers that do not fit, are refused
        // rather than read as 0 or wrapped.
        {{"-v", "abc"}, 1, invalid_Argument("verbose", "abc")},
        {{"--errorLimit", "70000"}, 1, invalid_Argument("errorLimit", "70000")},
        {{"--errorLimit", "ten"}, 1, invalid_Argument("errorLimit", "ten")},
        {{"--fwdlSegSize", "65536"}, 1, invalid_Argument("fwdlSegSize", "65536")},
        {{"--fwBufferID", "abc"}, 1, invalid_Argument("fwBufferID", "abc")},
        {{"--idle_a", "abc"}, 1, invalid_Argument("idle_a", "abc")},
        {{"--logTransferLength", "2blocks"}, 1, invalid_Argument("logTransferLength", "2blocks")},
        {{"--logTransferLength", "4GiB"}, 1, invalid_Argument("logTransferLength", "4GiB")},
        {{"--logTransferLength", "4294966784"}, 1, invalid_Argument("logTransferLength", "4294966784")},
        // An output name that climbs out of its folder.
        {{"--outputLog", "../../escape"}, 1, invalid_Argument("outputLog", "../../escape")},
        {{"--outputLog", "logs/../../escape.csv"}, 1, invalid_Argument("outputLog", "logs/../../escape.csv")},
        {{"--outputLog", ".."}, 1, invalid_Argument("outputLog", "..")},
        // An output name that names no file once its extension is cut.
        {{"--outputLog", ""}, 1, invalid_Argument("outputLog", "")},
        {{"--outputLog", "logs/"}, 1, invalid_Argument("outputLog", "logs/")},
        {{"--outputLog", "."}, 1, invalid_Argument("outputLog", ".")},
        {{"--outputLog", "logs/."}, 1, invalid_Argument("outputLog", "logs/.")},
        {{"--downloadFW", std::string(4096, 'f')}, 1, invalid_Argument("downloadFW", std::string(4096, 'f'))},
        // Out of range slot numbers have their own message.
        {{"--firmwareSlot", "8"}, 1, "FirmwareSlot/FwBuffer ID must be between 0 and 7\n"},
        {{"--firmwareSlot", "256"}, 1, "FirmwareSlot/FwBuffer ID must be between 0 and 7\n"},
        {{"-q", "--firmwareSlot", "8"}, 1, ""},
        {{"--outputPath", missing}, 1, "Err: --outputPath " + missing + " does not exist\n"},
    });
}

TEST_F(OrvikGoldenRoot, ForceFlagRule)
{
    const std::string refused = "\nError: Only one force flag can be used at a time.\n\n";
    expect_Runs({
        {{"-q", "-d", "/dev/sg1", "--qov", "--forceSCSI", "--forceATA"}, 1, refused},
        {{"-q", "-d", "/dev/sg1", "--qov", "--forceSCSI", "--forceATAPIO"}, 1, refused},
        {{"-q", "-d", "/dev/sg1", "--qov", "--forceATADMA", "--forceATAUDMA"}, 1, refused},
        {{"-d", "/dev/sg1", "--qov", "--forceATAPIO", "--forceATADMA"}, 1, banner() + refused},
        // ATA with one transfer mode is one choice.
        {{"-q", "-d", "/dev/sg0", "--qov", "--forceATA", "--forceATADMA"}, NO_SM2_LOG_EXIT,
         QUIET_NO_SM2_LOG + "\n"},
    }, NAS_HOST);
}

TEST_F(OrvikGoldenRoot, HealthCSVTimeFrameChecks)
{
    const std::vector<std::string> base {"-q", "-d", "/dev/sg0", "--qovCSV"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = base;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    expect_Runs({
        {with({"--timeFrame", "5", "--startPOH", "1"}), 1, invalid_Argument("qovCSV", "startPOH") + "\n"},
        {with({"--timeFrame", "5", "--endPOH", "9"}), 1, invalid_Argument("qovCSV", "endPOH") + "\n"},
        {with({"--startPOH", "100", "--endPOH", "99"}), 1,
         "Error in option --qovCSV. --endPOH value should be greater than --startPOH value.\n\n"},
        {with({"--endPOH", "99"}), 1, "Error in option --qovCSV. Missing argument --startPOH.\n\n"},
        // Within 0.05 hours is accepted.
        {with({"--startPOH", "100", "--endPOH", "99.96"}), NO_SM2_LOG_EXIT, QUIET_NO_SM2_LOG + "\n"},
        // Warnings, and the run goes on.
        {with({"--noCSV"}), NO_SM2_LOG_EXIT,
         "Warning: Invalid argument while using --qovCSV command. Argument --noCSV will be ignored.\n" +
             QUIET_NO_SM2_LOG + "\n"},
        {with({"--qov", "--errorCode", "222"}), NO_SM2_LOG_EXIT,
         "Warning: Invalid argument while using --qov command. Argument --qovCSV will be ignored.\n"
         "Warning: Invalid argument while using --qovCSV command. Argument --errorCode will be ignored.\n" +
             QUIET_NO_SM2_LOG + "\n"},
        // The checks belong to --qovCSV alone.
        {{"-q", "-d", "/dev/sg0", "--qov", "--timeFrame", "5", "--startPOH", "1"}, NO_SM2_LOG_EXIT,
         QUIET_NO_SM2_LOG + "\n"},
    }, NAS_HOST);
}

TEST_F(OrvikGoldenRoot, MissingHandleAndMissingOperation)
{
    const std::string noDevice =
        "You must specify one or more target devices with the --device option to run this command.\n" +
        short_Usage() + "Use -h option for detailed description\n\n";
    expect_Runs({
        {{"--qov"}, 2, banner() + noDevice + "\n"},
        {{"-q", "--qov"}, 2, "\n"},
        // The handle check comes before the force-flag rule.
        {{"-q", "--forceSCSI", "--forceATA"}, 2, "\n"},
        {{"-q", "-d", "/dev/sg1"}, 1, short_Usage() + "\n"},
        {{"-q", "-d", "/dev/sg1", "--forceATA"}, 1, short_Usage() + "\n"},
    }, NAS_HOST);
}

TEST_F(OrvikGoldenRoot, DeviceWorkIsNeverASilentSuccess)
{
    expect_Runs({
        {{"-q", "-d", "/dev/sg0", "--qov"}, NO_SM2_LOG_EXIT, QUIET_NO_SM2_LOG + "\n"},
        {{"-d", "/dev/sg0", "--qov"}, NO_SM2_LOG_EXIT,
         banner() + "\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01 - ATA\n" + NO_SM2_LOG + "\n"},
        // The result line is printed whatever the verbosity.
        {{"-q", "-d", "/dev/sg1", "--qov", "--noCSV"}, 81, SSD_LIFE_LEFT_UNKNOWN + "\n"},
        // A drive outside the NAS line is refused before any operation.
        {{"-q", "--SATInfo", "-d", "/dev/nvme0n1"}, 9, "\n"},
    }, NAS_HOST);
}

TEST_F(OrvikGoldenRoot, AllDrivesOfTheHost)
{
    const programEnvironment nasMix {{"ORVIK_SIM_FIXTURE=" + NAS_MIX}, {}};
    const programEnvironment noDrives {{"ORVIK_SIM_FIXTURE=" + NO_DRIVES}, {}};
    // Drives found: the run goes on to the per-device run. The hard drive keeps
    // no SM2 log (4), the solid-state drive lacks its life left (81), the last
    // drives are outside the NAS line (9): the most severe status stays.
    expect_Run({{"-q", "-d", "all", "--qov", "--noCSV"}, 81, SSD_LIFE_LEFT_UNKNOWN + "\n"}, nasMix);
    // "all" that finds no drive is a missing handle.
    expect_Run({{"-q", "-d", "all", "--qov"}, 2, "\n"}, noDrives);
    expect_Run({{"-d", "all", "--qov"}, 2,
                banner() +
                    "You must specify one or more target devices with the --device option to run this command.\n" +
                    short_Usage() + "Use -h option for detailed description\n\n\n"},
               noDrives);
    // An explicit handle wins over "all": here it names no drive, and the run
    // ends with the failed open (as root: 3).
    expect_Run({{"-q", "-d", "all", "-d", "/dev/sg7", "--qov"}, 3,
                "open failure\nError: 2 - No such file or directory\n\n", "open: No such file or directory\n"},
               noDrives);
}

TEST_F(OrvikGoldenRoot, ScanListsOnlyTheNASLine)
{
    const programEnvironment nasMix {{"ORVIK_SIM_FIXTURE=" + NAS_MIX}, {}};
    const std::string header = "Vendor   Handle       Model Number            Serial Number          FwRev     \n";
    struct scanCase
    {
        std::vector<std::string> arguments;
        std::vector<std::string> handles;  // the listed rows, in order: handle column and serial number
    };
    const std::vector<scanCase> cases {
        // The NVMe drive and the USB disk are outside the NAS line. A scan
        // ends the run: the other operations are not run.
        {{"-q", "-s"}, {"/dev/sg0 ZA1TEST01", "/dev/sg1 ZB2TEST02", "/dev/sg2 SASTEST0"}},
        {{"-q", "-s", "-d", "/dev/sg1", "-i"}, {"/dev/sg0 ZA1TEST01", "/dev/sg1 ZB2TEST02", "/dev/sg2 SASTEST0"}},
        {{"-q", "-S", "-F", "sgtosd"}, {"sg0<->sda ZA1TEST01", "sg1<->sdb ZB2TEST02", "sg2<->sdc SASTEST0"}},
        {{"-q", "--scan", "-F", "sd", "-F", "ata"}, {"/dev/sda ZA1TEST01", "/dev/sdb ZB2TEST02"}},
        {{"-q", "-s", "-F", "nvme"}, {}},
    };
    for (const scanCase& c : cases)
    {
        SCOPED_TRACE(joined(c.arguments));
        const orvikRun run = run_Orvik(c.arguments, nasMix);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        ASSERT_TRUE(run.out.starts_with(header)) << run.out;
        ASSERT_TRUE(run.out.ends_with("\n\n")) << run.out;
        // Rows: vendor, handle, model, serial, firmware in fixed columns.
        std::istringstream rows(run.out.substr(header.size(), run.out.size() - header.size() - 1));
        std::vector<std::string> listed;
        for (std::string row; std::getline(rows, row);)
        {
            listed.push_back(row.substr(9, row.find(' ', 9) - 9) + " " + row.substr(46, row.find(" ", 46) - 46));
        }
        EXPECT_EQ(listed, c.handles);
    }
}

TEST_F(OrvikGoldenRoot, TheHealthCheckRefusesOptionsThatEndTheRunEarly)
{
    // A scan, the version or the licence would end the run with 0 before the
    // check: the command line is refused instead, before anything is listed.
    const auto refused = [](const std::string& option) {
        return "Error in option --qov. Argument --" + option + " cannot be used with this command.\n\n";
    };
    expect_Runs({
        {{"-q", "-s", "-d", "/dev/sg1", "--qov"}, 1, refused("scan")},
        {{"-q", "--qov", "-d", "/dev/sg1", "--scan"}, 1, refused("scan")},
        {{"-q", "-S", "-d", "all", "--qov"}, 1, refused("Scan")},
        {{"-q", "-V", "-d", "/dev/sg0", "--qov"}, 1, refused("version")},
        {{"-q", "--license", "-d", "/dev/sg0", "--qov"}, 1, refused("license")},
        {{"-d", "/dev/sg0", "--qov", "--license"}, 1, banner() + refused("license")},
    }, NAS_HOST);
}

TEST_F(OrvikGoldenRoot, EchoAndWordsNoOptionTook)
{
    expect_Runs({
        // The echo option itself, also shortened, is left out; other words keep their order.
        {{"-q", "--echo", "-d", "/dev/sg0", "--ec", "--qov", "-"}, NO_SM2_LOG_EXIT,
         "-q -d /dev/sg0 --qov - \n" + QUIET_NO_SM2_LOG + "\n"},
        // An argument that looks like the option is echoed.
        {{"-q", "--echoCommandLine", "--outputLog", "--echo", "-d", "/dev/sg0", "--qov"}, NO_SM2_LOG_EXIT,
         "-q --outputLog --echo -d /dev/sg0 --qov \n" + QUIET_NO_SM2_LOG + "\n"},
        // Words between the options are moved behind them and reported.
        {{"stray", "-d", "/dev/sg0", "--qov", "more"}, NO_SM2_LOG_EXIT,
         banner() + "Invalid argument: stray\nInvalid argument: more\n" +
             "\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01 - ATA\n" + NO_SM2_LOG + "\n"},
        {{"-q", "-d", "/dev/sg1", "--", "--qov"}, 1, short_Usage() + "\n"},
    }, NAS_HOST);
    // With POSIXLY_CORRECT the first word that is no option ends the options.
    expect_Run({{"-q", "stray", "-d", "/dev/sg1", "--qov"}, 2, "\n"},
               {{"POSIXLY_CORRECT=1", "ORVIK_SIM_FIXTURE=" + NAS_MIX}, {}});
}

TEST_F(OrvikGoldenRoot, WithoutElevatedPrivilegesTheRunWarns)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    // The simulated host is built in a folder the user may write. The program
    // and the host's fixture are copied next to it: the checkout may lie in a
    // folder closed to that user (root's home).
    const std::string folder = make_Test_Scratch_Dir();
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    const std::string program = folder + "/orvik_sim";
    const std::string fixture = folder + "/nas_mix";
    std::error_code error;
    std::filesystem::copy_file(ORVIK_SIM, program, error);
    ASSERT_FALSE(error) << error.message();
    std::filesystem::copy(NAS_MIX, fixture, std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    programEnvironment nobody {
        {"ORVIK_SIM_FIXTURE=" + fixture, "ORVIK_SIM_ROOT=" + folder + "/root", "ORVIK_SIM_REAL_PRIVILEGES=1"}, {}};
    nobody.userId = 65534;
    const auto expect_Run_As_Nobody = [&](const goldenCase& c) {
        SCOPED_TRACE(joined(c.arguments));
        const orvikRun run = run_Orvik(c.arguments, nobody, program);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
    };
    // The warning, and the run goes on.
    expect_Run_As_Nobody({{"-q", "-d", "/dev/sg0", "--qov"}, NO_SM2_LOG_EXIT,
                          ELEVATED_PRIVILEGES_WARNING + QUIET_NO_SM2_LOG + "\n"});
    expect_Run_As_Nobody({{"-q", "-d", "all", "--qov", "--noCSV"}, 81,
                          ELEVATED_PRIVILEGES_WARNING + SSD_LIFE_LEFT_UNKNOWN + "\n"});
    const orvikRun scan = run_Orvik({"-q", "-s"}, nobody, program);
    EXPECT_TRUE(scan.out.starts_with(ELEVATED_PRIVILEGES_WARNING + "Vendor ")) << scan.out;
    EXPECT_EQ(scan.exitStatus, 0);
    // Requests that need no drive do not warn.
    expect_Run_As_Nobody({{"-q", "-h", "qov"}, 0, banner() + golden("help/qov.txt")});
}

TEST_F(OrvikGoldenRoot, InProcessRunsMatchTheProgram)
{
    // orvik_Main keeps no state between calls: the same command lines, run
    // one after another in this process, answer as the program does.
    const std::vector<std::vector<std::string>> commandLines {
        {"-q", "--qovCSV", "-d", "/dev/sg1", "--startPOH", "100", "--endPOH", "99"},
        {"-q", "-d", "/dev/sg1", "--forceSCSI", "--forceATA", "--qov"},
        {"-q", "--bogus"},
        {"-q", "-d", "/dev/sg1", "--qovCSV", "--noCSV"},
        {"-q", "-h", "w"},
    };
    for (const auto& arguments : commandLines)
    {
        SCOPED_TRACE(joined(arguments));
        std::vector<std::string> words {"orvik"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words)
        {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const time_t before = time(nullptr);
        const int status = orvik_Main(static_cast<int>(words.size()), argv.data());
        const time_t after = time(nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        mark_Today(out, before, after);

        const orvikRun program = run_Orvik(arguments);
        EXPECT_EQ(out, program.out);
        EXPECT_EQ(err, program.err);
        EXPECT_EQ(status, program.exitStatus);
    }
}
