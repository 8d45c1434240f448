/*
 * Checks how the system name and version, build facts, privileges and environment variables are
 * reported. Most tests replace host calls by fakes and point the host root at fixture folders, so
 * the answers follow the fixtures and not the machine. The strings that fake_Uname hands out are
 * shared state, which identify() sets before each query. The check for a name defined twice runs
 * in a child process, because its verdict would change later lookups.
 */
#include "os_info.h"

#include <gtest/gtest.h>

#include "host_fakes.h"
#include "op_status.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Only the pointers are kept, so a text given to identify() has to live until the query is done;
// string literals do.
const char* fakeSystem = "Linux";
const char* fakeRelease = "5.10.60-nas";
const char* fakeVersion = "#1 SMP";

// Clearing the structure first keeps the fields terminated: strncpy stops at size - 1 and adds no
// terminator to a text that long, so the last byte stays zero from the memset.
int fake_Uname(struct utsname* identity)
{
    std::memset(identity, 0, sizeof(*identity));
    std::strncpy(identity->sysname, fakeSystem, sizeof(identity->sysname) - 1);
    std::strncpy(identity->release, fakeRelease, sizeof(identity->release) - 1);
    std::strncpy(identity->version, fakeVersion, sizeof(identity->version) - 1);
    return 0;
}

// Fails the way the system call does, with -1 and errno set, and leaves the structure unwritten.
int failing_Uname(struct utsname*)
{
    errno = EFAULT;
    return -1;
}

std::string fixture_Host(const char* name)
{
    return std::string(TESSALY_SOURCE_DIR) + "/tests/common/data/hosts/" + name;
}

// Runs the callable and returns all it wrote to standard output. GoogleTest allows one stdout
// capture at a time, so the callable must not start another.
template <typename Print>
std::string printed(Print print)
{
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

struct tIdentified
{
    int status;
    OSVersionNumber version;
    std::string name;
};

// Sets the fake identity, then runs the query. The caller must have put fake_Uname into the host
// services first, otherwise these strings are not used.
tIdentified identify(const char* system, const char* release, const char* version = "#1 SMP")
{
    fakeSystem = system;
    fakeRelease = release;
    fakeVersion = version;
    tIdentified result{};
    // Starts empty, so the copy into result.name is well defined even when the query writes no
    // name.
    char name[OS_NAME_SIZE] = {};
    result.status = get_Operating_System_Version_And_Name(&result.version, name);
    result.name = name;
    return result;
}
} // namespace

TEST(OsInfo, LinuxKernelReleaseNumbers)
{
    ScopedHostServices host;
    host.services.getUname = fake_Uname;
    ScopedHostRoot root(fixture_Host("os-release"));
    struct Case
    {
        // Text after the fourth number is ignored, as in 957.el7, and a fourth part that is no
        // number counts as 0, as in 60-nas. A "+" straight after the third number fails, and so
        // does 99999, which is past the 16-bit maximum of 65535.
        const char* release;
        int status;
        const char* printed;
    } cases[] = {
        {"3.10.0-957.el7.x86_64", STATUS_SUCCESS, "3.10.0-957"},
        {"5.10.60-nas", STATUS_SUCCESS, "5.10.60-0"},
        {"6.1.0", STATUS_SUCCESS, "6.1.0-0"},
        {"4.4.59+", STATUS_FAILURE, nullptr},
        {"99999.1.1", STATUS_FAILURE, nullptr},
    };
    for (const Case& c : cases)
    {
        const tIdentified id = identify("Linux", c.release);
        EXPECT_EQ(id.status, c.status) << c.release;
        // The system is identified as Linux even when its release cannot be read.
        EXPECT_EQ(id.version.osVersioningIdentifier, OS_LINUX);
        if (c.printed != nullptr)
        {
            EXPECT_EQ(printed([&] { print_OS_Version_Number(&id.version); }), c.printed);
        }
    }
}

TEST(OsInfo, LinuxNameFromTheFirstSourceThatHasOne)
{
    ScopedHostServices host;
    host.services.getUname = fake_Uname;
    struct Case
    {
        // Names a fixture folder. The expected names keep trailing spaces and newlines, so text
        // from the plain release files is passed on untrimmed.
        const char* host;
        const char* name;
    } cases[] = {
        {"os-release", "Example Linux 7"},
        {"usr-lib-os-release", "Unquoted Linux 2"},
        {"distribution", "Example Release 3.1 (Core) "},  // lsb-release is only the last resort
        {"lsb-and-version", "12.5 "},
        {"issue-only", "Welcome to NAS 5\n"},
        {"nothing", "Unknown Linux OS"},
    };
    for (const Case& c : cases)
    {
        // Lives for one turn of the loop, so the next fixture folder starts after this one has
        // ended.
        ScopedHostRoot root(fixture_Host(c.host));
        EXPECT_EQ(identify("Linux", "6.1.0").name, c.name) << c.host;
    }
    // Without a name buffer only the numbers are read.
    ScopedHostRoot root(fixture_Host("os-release"));
    OSVersionNumber version{};
    EXPECT_EQ(get_Operating_System_Version_And_Name(&version, nullptr), STATUS_SUCCESS);
}

TEST(OsInfo, OtherSystemsAndFailures)
{
    ScopedHostServices host;
    host.services.getUname = fake_Uname;
    tIdentified id = identify("FreeBSD", "13.2");
    EXPECT_EQ(id.status, STATUS_SUCCESS);
    EXPECT_EQ(id.name, "FreeBSD 13.2");
    // The name gives the OS X release, while the version numbers stay those of the Darwin kernel.
    id = identify("Darwin", "13.4.0");
    EXPECT_EQ(id.name, "OS X 10.9 Mavericks");
    EXPECT_EQ(printed([&] { print_OS_Version_Number(&id.version); }), "13.4.0");
    // The "B." before the numbers does not reach the name.
    id = identify("HP-UX", "B.11.31");
    EXPECT_EQ(id.name, "HP-UX 11.31");
    // A release without numbers fails, yet the name is still filled with a fallback text.
    id = identify("VMkernel", "x");
    EXPECT_EQ(id.status, STATUS_FAILURE);
    EXPECT_EQ(id.name, "Unknown ESXi Version");
    EXPECT_EQ(identify("Plan9", "4").status, STATUS_NOT_SUPPORTED);

    // When uname itself fails, the name buffer must keep its old content, unlike the VMkernel case
    // above.
    host.services.getUname = failing_Uname;
    char name[OS_NAME_SIZE] = "untouched";
    OSVersionNumber version{};
    EXPECT_EQ(get_Operating_System_Version_And_Name(&version, name), STATUS_FAILURE);
    EXPECT_STREQ(name, "untouched");
}

TEST(OsInfo, BuildFactsAndPrinters)
{
    // These two expectations tie the test to little-endian x86-64 builds; a build for another
    // target needs other values here.
    EXPECT_EQ(get_Build_Architecture(), ARCHITECTURE_X86_64);
    EXPECT_EQ(get_Build_Endianness(), ENDIANNESS_LITTLE);
    eCompiler compiler = COMPILER_UNKNOWN;
    compilerVersion version{};
    EXPECT_EQ(get_Compiler_Info(&compiler, &version), STATUS_SUCCESS);
    EXPECT_TRUE(compiler == COMPILER_GCC || compiler == COMPILER_CLANG);
    EXPECT_GT(version.major, 0);

    EXPECT_EQ(printed([] { print_Architecture_Name(2); }), "X86_64");
    // 12 still has a printed name, while 13 lies past the names and prints nothing. OS types
    // differ: 40 prints "Unknown OS".
    EXPECT_EQ(printed([] { print_Architecture_Name(12); }), "Unknown Architecture");
    EXPECT_EQ(printed([] { print_Architecture_Name(13); }), "");
    EXPECT_EQ(printed([] { print_Endianness_Name(2, false); }), "Little Endian (Word)");
    // With true the short label is printed, with false the long one.
    EXPECT_EQ(printed([] { print_Endianness_Name(3, true); }), "MSW");
    EXPECT_EQ(printed([] { print_OS_Type_Name(13); }), "VMWare ESXi");
    EXPECT_EQ(printed([] { print_OS_Type_Name(40); }), "Unknown OS");
    EXPECT_EQ(printed([] { print_Compiler_Name(8); }), "IBM XL C/C++ for SystemZ");
    const compilerVersion twelve{12, 2, 0};
    EXPECT_EQ(printed([&] { print_Compiler_Version_Number(&twelve); }), "12.2.0");
    OSVersionNumber unknown{};
    EXPECT_EQ(printed([&] { print_OS_Version_Number(&unknown); }), "Unknown OS Version");
}

TEST(OsInfo, VersionNumbersFromText)
{
    uint16_t numbers[3] = {};
    // The prefix "V" is skipped, then two numbers split at "." are stored.
    EXPECT_TRUE(get_Version_From_Uname_Str("V5.1", "V", ".", numbers, 2));
    EXPECT_EQ(numbers[0], 5);
    EXPECT_EQ(numbers[1], 1);
    EXPECT_TRUE(get_Version_From_Uname_Str("7", nullptr, ".", numbers, 3));  // the text may end early
    EXPECT_FALSE(get_Version_From_Uname_Str("1.x", nullptr, ".", numbers, 3));
    EXPECT_FALSE(get_Version_From_Uname_Str("1_2", nullptr, ".", numbers, 3));
    // Successful calls do not reset errno, so it is cleared to show that ERANGE comes from the
    // next call. 65536 is one past what uint16_t holds.
    errno = 0;
    EXPECT_FALSE(get_Version_From_Uname_Str("65536", nullptr, ".", numbers, 1));
    EXPECT_EQ(errno, ERANGE);
    EXPECT_TRUE(get_Version_From_Uname_Str(nullptr, nullptr, ".", numbers, 3));
}

TEST(Privileges, RootWhenTheRealOrTheEffectiveIdIsZero)
{
    ScopedHostServices host;
    struct Case
    {
        // Lambdas without captures convert to plain function pointers, which lets the table hold
        // the fake calls.
        uid_t (*uid)();
        uid_t (*euid)();
        bool root;
    } cases[] = {
        {[] { return uid_t{0}; }, [] { return uid_t{1000}; }, true},
        {[] { return uid_t{1000}; }, [] { return uid_t{0}; }, true},
        {[] { return uid_t{1000}; }, [] { return uid_t{1000}; }, false},
    };
    for (const Case& c : cases)
    {
        host.services.getUid = c.uid;
        host.services.getEuid = c.euid;
        EXPECT_EQ(is_Running_As_Root(), c.root);
    }
}

TEST(Environment, LookupsCopyNonEmptyValues)
{
    ScopedHostServices host;
    host.services.getEnv = [](const char* name) -> const char* {
        if (std::strcmp(name, "SUDO_UID") == 0)
        {
            return "1000";
        }
        if (std::strcmp(name, "EMPTY") == 0)
        {
            return "";
        }
        return nullptr;
    };
    char* copy = nullptr;
    ASSERT_EQ(get_Environment_Variable("SUDO_UID", &copy), ENV_VAR_SUCCESS);
    EXPECT_STREQ(copy, "1000");
    // The lookup hands over a heap copy that the caller must free.
    std::free(copy);
    // A variable that is set but has no characters counts as not found. copy still holds the freed
    // address here, so the null check below shows that a failed lookup clears it.
    EXPECT_EQ(get_Environment_Variable("EMPTY", &copy), ENV_VAR_NOT_FOUND);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(get_Environment_Variable("MISSING", &copy), ENV_VAR_NOT_FOUND);
    EXPECT_EQ(get_Environment_Variable(nullptr, &copy), ENV_VAR_INVALID);
    EXPECT_EQ(get_Environment_Variable("SUDO_UID", nullptr), ENV_VAR_INVALID);
}

extern "C" char** environ;

namespace
{
// Exits 0 when a duplicated name refuses every lookup, even once the
// environment is clean again.
[[noreturn]] void check_Duplicate_Verdict()
{
    // Writable arrays, since environ is a char** and string literals cannot be assigned to char*.
    static char path1[] = "PATH=/bin";
    static char home[] = "HOME=/root";
    static char path2[] = "PATH=/tmp/evil";
    static char* twice[] = {path1, home, path2, nullptr};
    static char* clean[] = {home, nullptr};
    char* copy = nullptr;
    environ = clean;
    // A clean environment comes first, to show that the refusal starts with the duplicate and is
    // not there from the beginning.
    const bool cleanFirst = get_Environment_Variable("HOME", &copy) != ENV_VAR_DUPLICATE;
    std::free(copy);
    environ = twice;
    // PATH is the name defined twice, but HOME is looked up: one duplicate refuses other names as
    // well.
    const bool refused = get_Environment_Variable("HOME", &copy) == ENV_VAR_DUPLICATE;
    environ = clean;
    const bool stillRefused = get_Environment_Variable("HOME", &copy) == ENV_VAR_DUPLICATE && copy == nullptr;
    std::exit(cleanFirst && refused && stillRefused ? 0 : 1);
}
} // namespace

TEST(EnvironmentDeathTest, ANameDefinedTwiceRefusesEveryLookupForTheRun)
{
    // In a child process: the verdict lasts for the rest of the run.
    EXPECT_EXIT(check_Duplicate_Verdict(), testing::ExitedWithCode(0), "");
}
