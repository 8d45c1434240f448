/*
 * Identifies the host system and the build, and offers a few lookups in the process environment.
 * The version query takes the uname data, picks a branch by system name, parses the numbers with
 * get_Version_From_Uname_Str and stores them under an identifier that print_OS_Version_Number
 * later uses to choose the fields. Linux takes its name from files under /etc or /usr/lib, tried
 * from the most to the least specific, and the other systems build theirs from the uname texts.
 * Paths and system calls go through the host seams.
 */
#include "os_info.h"

#include "host_seams.h"
#include "memory_safety.h"
#include "number_input.h"
#include "op_status.h"
#include "string_utils.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace
{
// Writes name, cut to OS_NAME_SIZE - 1 characters, when a buffer is given.
void store_Name(char* buffer, const std::string& name)
{
    if (buffer != nullptr)
    {
        // No size is passed in, so the buffer must hold at least OS_NAME_SIZE characters.
        const size_t length = std::min(name.size(), static_cast<size_t>(OS_NAME_SIZE - 1));
        std::memcpy(buffer, name.data(), length);
        buffer[length] = '\0';
    }
}

// "<system> <major>.<minor>"
std::string two_Part_Name(const char* system, unsigned major, unsigned minor)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s %u.%u", system, major, minor);
    return text;
}

// The whole content of a file; false when it cannot be opened or read to its end.
bool read_Whole_File(const std::string& path, std::string& content)
{
    // After a false result, content may still hold the part that was read before the error.
    content.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        return false;
    }
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        content.append(chunk, got);
    }
    // std::fread returns 0 both at the end and on an error. The error flag tells them apart and
    // has to be read before the file is closed.
    const bool complete = std::ferror(file) == 0;
    std::fclose(file);
    return complete;
}

// The text comes from std::malloc in read_Linux_etc_File_For_OS_Info, so it must be released with
// std::free and not with delete.
struct tFreeDeleter
{
    void operator()(char* text) const noexcept { std::free(text); }
};
using tHeapText = std::unique_ptr<char, tFreeDeleter>;

bool is_Regular_File(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as one; /etc/os-release is
    // often such a link.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// PRETTY_NAME of the first os-release file; "" when there is none.
std::string os_Release_Pretty_Name()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
    {
        const std::string hostPath = host_Path(path);
        if (!is_Regular_File(hostPath))
        {
            continue;
        }
        std::string content;
        // A file that exists but cannot be read ends the search too; the second path is tried only
        // when the first is not a regular file.
        if (!read_Whole_File(hostPath, content))
        {
            return {};
        }
        size_t start = 0;
        while (start < content.size())
        {
            size_t end = content.find('\n', start);
            // The last line may lack a newline. Its end is then the content size, and start moves
            // past it, which ends the loop.
            if (end == std::string::npos)
            {
                end = content.size();
            }
            const std::string line = content.substr(start, end - start);
            start = end + 1;
            // rfind with position 0 tests only the start of the line, so the key is not found in
            // the middle of another one.
            if (line.rfind("PRETTY_NAME=", 0) != 0)
            {
                continue;
            }
            // The value, without the quotes around it when it has them.
            std::string value = line.substr(std::strlen("PRETTY_NAME="));
            // Both ends must carry the same quote, and the length test keeps a lone quote from
            // counting as a pair. Thus "Name" loses its quotes, while "Name' stays as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        return {};  // the first existing file decides
    }
    return {};
}

// Returns bare names, not paths, which is the form that read_Linux_etc_File_For_OS_Info expects. A
// directory that cannot be opened gives an empty list.
std::vector<std::string> etc_Entries_Ending_In(const char* suffix)
{
    std::vector<std::string> names;
    const std::string etc = host_Path("/etc");
    DIR* directory = opendir(etc.c_str());
    if (directory == nullptr)
    {
        return names;
    }
    while (const dirent* entry = readdir(directory))
    {
        if (lin_file_filter(etc.c_str(), entry->d_name, suffix))
        {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(directory);
    // readdir promises no order. Sorting makes the choice of the first usable file the same on
    // each run.
    std::sort(names.begin(), names.end());
    return names;
}

// The content of a distribution file with its control characters made blanks.
std::string readable_Content(const std::string& name)
{
    const tHeapText content(read_Linux_etc_File_For_OS_Info(name.c_str()));
    // Null covers a missing, an unreadable and an empty file, so the caller simply moves on to its
    // next candidate.
    if (content == nullptr)
    {
        return {};
    }
    std::string text(content.get());
    for (char& c : text)
    {
        // Newlines are control characters too, so a file of several lines becomes a name on one
        // line.
        if (std::iscntrl(static_cast<unsigned char>(c)) != 0)
        {
            c = ' ';
        }
    }
    return text;
}

// Tries the release files in sorted order, then the first version file, and lsb-release last. The
// latter is only noted during the loop, so a file specific to the distribution wins even when it
// sorts later.
std::string distribution_File_Name()
{
    const std::vector<std::string> releases = etc_Entries_Ending_In("-release");
    bool lsbListed = false;
    for (const std::string& name : releases)
    {
        if (name == "lsb-release")
        {
            lsbListed = true;
            continue;
        }
        if (std::string text = readable_Content(name); !text.empty())
        {
            return text;
        }
    }
    for (const std::string& name : etc_Entries_Ending_In("version"))
    {
        if (std::string text = readable_Content(name); !text.empty())
        {
            return text;
        }
        break;  // only the first one
    }
    return lsbListed ? readable_Content("lsb-release") : std::string();
}

// Each source is used only when the one before it gave an empty text, so an os-release file with
// an empty PRETTY_NAME still leads to the distribution files.
std::string linux_Name()
{
    if (std::string name = os_Release_Pretty_Name(); !name.empty())
    {
        return name;
    }
    if (std::string name = distribution_File_Name(); !name.empty())
    {
        return name;
    }
    const tHeapText issue(read_Linux_etc_File_For_OS_Info("issue"));
    if (issue != nullptr)
    {
        // The return value is a std::string copy, made before issue frees the heap text. Control
        // characters in it are kept, unlike in readable_Content.
        return issue.get();
    }
    return "Unknown Linux OS";
}

// The leading decimal number of a text, or 0.
uint16_t leading_Number(const char* text)
{
    uint16_t number = 0;
    // The result is ignored on purpose. For "7.2" the parser stores 7 and then fails at the dot,
    // as no separator is allowed, but the 7 is all that is wanted. Text that does not start with a
    // digit leaves 0.
    get_Version_From_Uname_Str(text, nullptr, "", &number, 1);
    return number;
}

int identify_Linux(const utsname& identity, OSVersionNumber* version, char* name)
{
    version->osVersioningIdentifier = OS_LINUX;
    uint16_t numbers[4] = {};
    // Four numbers are tried first: 5.15.0-91-generic gives 5, 15, 0 and 91. A shorter text such
    // as 6.1.0 also succeeds and leaves the last one at 0.
    bool parsed = get_Version_From_Uname_Str(identity.release, nullptr, ".-", numbers, 4);
    if (!parsed)
    {
        // The failed pass may have stored some numbers. For 6.1.0-13foo it stores 13 before it
        // stops at f; without the reset that 13 would remain beside the three numbers read now. A
        // release such as 6.5.0-rc1 also succeeds on this second pass.
        std::fill(std::begin(numbers), std::end(numbers), 0);
        parsed = get_Version_From_Uname_Str(identity.release, nullptr, ".-", numbers, 3);
    }
    version->versionType.linuxVersion = {numbers[0], numbers[1], numbers[2], numbers[3]};
    // Skips the file reads when no name is wanted. The name is stored even if the numbers could
    // not be parsed.
    if (name != nullptr)
    {
        store_Name(name, linux_Name());
    }
    return parsed ? STATUS_SUCCESS : STATUS_FAILURE;
}

const char* mac_Name(unsigned darwinMajor)
{
    static constexpr const char* names[] = {
        "Mac OS X 10.1 Puma",         "Mac OS X 10.2 Jaguar",  "Mac OS X 10.3 Panther",
        "Mac OS X 10.4 Tiger",        "Mac OS X 10.5 Leopard", "Mac OS X 10.6 Snow Leopard",
        "Mac OS X 10.7 Lion",         "OS X 10.8 Mountain Lion", "OS X 10.9 Mavericks",
        "OS X 10.10 Yosemite",        "OS X 10.11 El Capitan"};
    // Darwin 5 is the first entry and Darwin 15 the eleventh and last, so a new name needs a wider
    // range test as well.
    return darwinMajor >= 5 && darwinMajor <= 15 ? names[darwinMajor - 5] : "Unknown Mac OS X Version";
}

// The systems other than Linux, read the same way: numbers from the release
// text, a name from a format or from the release text.
int identify_Other(const utsname& identity, OSVersionNumber* version, char* name)
{
    const char* system = identity.sysname;
    const char* release = identity.release;
    uint16_t numbers[3] = {};
    // Captures by reference and fills numbers, which the two lambdas below copy into the version.
    // It therefore has to run before their bodies do.
    auto read = [&](size_t count, const char* prefix = nullptr) {
        return get_Version_From_Uname_Str(release, prefix, ".", numbers, count);
    };
    // Numbers read before a failed parse are still stored; the name then becomes the unknown text
    // and the status a failure.
    auto two = [&](int type, bool parsed, const char* systemName, const char* unknown) {
        version->osVersioningIdentifier = type;
        version->versionType.twoPartVersion = {numbers[0], numbers[1]};
        store_Name(name, parsed ? two_Part_Name(systemName, numbers[0], numbers[1]) : std::string(unknown));
        return parsed ? STATUS_SUCCESS : STATUS_FAILURE;
    };
    auto three = [&](int type, bool parsed, const std::string& known, const char* unknown) {
        version->osVersioningIdentifier = type;
        version->versionType.threePartVersion = {numbers[0], numbers[1], numbers[2]};
        store_Name(name, parsed ? known : std::string(unknown));
        return parsed ? STATUS_SUCCESS : STATUS_FAILURE;
    };
    if (strcasecmp(system, "FreeBSD") == 0)
    {
        // The read happens while the arguments are evaluated, hence before the lambda body uses
        // the numbers.
        return two(OS_FREEBSD, read(2), "FreeBSD", "Unknown FreeBSD OS Version");
    }
    if (strcasecmp(system, "SunOS") == 0)
    {
        version->osVersioningIdentifier = OS_SOLARIS;
        const bool parsed = read(3);
        uint16_t solaris[3] = {};
        // The version text may start with a word instead of a number. The Solaris numbers then
        // stay 0, and print_OS_Version_Number leaves that part out.
        if (std::isdigit(static_cast<unsigned char>(identity.version[0])) != 0)
        {
            get_Version_From_Uname_Str(identity.version, nullptr, ".", solaris, 3);
        }
        version->versionType.solarisVersion = {solaris[0], solaris[1], solaris[2], numbers[0], numbers[1], numbers[2]};
        store_Name(name, std::string("Solaris ") + identity.version);
        return parsed ? STATUS_SUCCESS : STATUS_FAILURE;
    }
    if (strcasecmp(system, "DARWIN") == 0)
    {
        // This must be a statement of its own: the order in which arguments are evaluated is
        // unspecified, so mac_Name could otherwise see numbers[0] before it was read.
        const bool parsed = read(3);
        return three(OS_MACOSX, parsed, mac_Name(numbers[0]), "Unknown Mac OS X Version");
    }
    if (strcasecmp(system, "AIX") == 0 || strcasecmp(system, "OPENBSD") == 0)
    {
        // The major number leads the version text, the minor the release text.
        const bool aix = strcasecmp(system, "AIX") == 0;
        // On AIX, version 7 and release 2 give "AIX 7.2". A text without a leading number counts
        // as 0 and not as a failure, so this branch reports success in any case.
        numbers[0] = leading_Number(identity.version);
        numbers[1] = leading_Number(release);
        two(aix ? OS_AIX : OS_OPENBSD, true, aix ? "AIX" : "OpenBSD", "");
        return STATUS_SUCCESS;
    }
    if (strcasecmp(system, "DRAGONFLY") == 0)
    {
        return two(OS_DRAGONFLYBSD, read(2), "Dragonfly BSD", "Unknown Dragonfly BSD Version");
    }
    if (strcasecmp(system, "NETBSD") == 0)
    {
        const bool parsed = read(3);
        return three(OS_NETBSD, parsed, std::string("NetBSD ") + release, "Unknown NetBSD Version");
    }
    if (strcasecmp(system, "OSF1") == 0)
    {
        // A release of V5.1 is read as 5 and 1, while the name keeps the whole text: "Tru64 V5.1".
        const bool parsed = read(2, "V");
        version->osVersioningIdentifier = OS_TRU64;
        version->versionType.twoPartVersion = {numbers[0], numbers[1]};
        store_Name(name, parsed ? std::string("Tru64 ") + release : std::string("Unknown Tru64 Version"));
        return parsed ? STATUS_SUCCESS : STATUS_FAILURE;
    }
    if (strcasecmp(system, "HP-UX") == 0)
    {
        return two(OS_HPUX, read(2, "B."), "HP-UX", "Unknown HP-UX Version");
    }
    if (strcasecmp(system, "VMKERNEL") == 0)
    {
        const bool parsed = read(3);
        return three(OS_ESX, parsed, std::string("ESXi ") + release, "Unknown ESXi Version");
    }
    // Nothing has been written to version or name for a system that is not listed.
    return STATUS_NOT_SUPPORTED;
}
} // namespace

// The answer is fixed when the code is compiled and describes the build, not the machine it runs
// on. The test for 64-bit PowerPC must precede the 32-bit one, as 64-bit compilers define both
// macros.
eArchitecture get_Build_Architecture()
{
#if defined(__x86_64__)
    return ARCHITECTURE_X86_64;
#elif defined(__i386__)
    return ARCHITECTURE_X86;
#elif defined(__aarch64__)
    return ARCHITECTURE_ARM64;
#elif defined(__arm__)
    return ARCHITECTURE_ARM;
#elif defined(__powerpc64__)
    return ARCHITECTURE_PPC64;
#elif defined(__powerpc__)
    return ARCHITECTURE_PPC;
#elif defined(__s390x__) || defined(__s390__)
    return ARCHITECTURE_SYSTEMZ;
#elif defined(__mips__)
    return ARCHITECTURE_MIPS;
#else
    return ARCHITECTURE_UNKNOWN;
#endif
}

eEndianness get_Build_Endianness()
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return ENDIANNESS_LITTLE;
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return ENDIANNESS_BIG;
#else
    return ENDIANNESS_UNKNOWN;
#endif
}

// Clang also defines __GNUC__ and has to be tested first, or it would be taken for GCC. Either
// pointer may be null; other compilers give COMPILER_UNKNOWN with zeros, still with success.
int get_Compiler_Info(eCompiler* compiler, compilerVersion* version)
{
    eCompiler code = COMPILER_UNKNOWN;
    compilerVersion numbers = {};
#if defined(__clang__)
    code = COMPILER_CLANG;
    numbers = {__clang_major__, __clang_minor__, __clang_patchlevel__};
#elif defined(__GNUC__)
    code = COMPILER_GCC;
    numbers = {__GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__};
#endif
    if (compiler != nullptr)
    {
        *compiler = code;
    }
    if (version != nullptr)
    {
        *version = numbers;
    }
    return STATUS_SUCCESS;
}

void print_Architecture_Name(int architecture)
{
    static constexpr const char* names[] = {"Unknown Architecture", "X86", "X86_64", "ARM", "ARM64", "PPC", "PPC64",
                                            "IA64", "SPARC", "Alpha", "SystemZ", "MIPS", "Unknown Architecture"};
    // The number is the position in the table, so the order must follow the enumeration. Numbers
    // outside it print nothing, whereas print_OS_Type_Name falls back to "Unknown OS".
    if (architecture >= 0 && architecture < static_cast<int>(std::size(names)))
    {
        std::printf("%s", names[architecture]);
    }
}

void print_Endianness_Name(int endianness, bool shortForm)
{
    static constexpr const char* longNames[] = {"Little Endian", "Big Endian", "Little Endian (Word)",
                                                "Big Endian (Word)", "Unknown Endianness"};
    static constexpr const char* shortNames[] = {"LSB", "MSB", "LSW", "MSW", "???"};
    // Only the size of longNames is tested, so shortNames must have as many entries.
    if (endianness >= 0 && endianness < static_cast<int>(std::size(longNames)))
    {
        std::printf("%s", shortForm ? shortNames[endianness] : longNames[endianness]);
    }
}

void print_OS_Type_Name(int osType)
{
    static constexpr const char* names[] = {"Unknown OS", "Windows", "Linux",   "FreeBSD",       "Solaris",
                                            "UEFI",       "Mac OSX", "AIX",     "TRU64",         "OpenBSD",
                                            "NetBSD",     "Dragonfly BSD", "HP UX", "VMWare ESXi"};
    std::printf("%s", osType >= 0 && osType < static_cast<int>(std::size(names)) ? names[osType] : names[0]);
}

void print_Compiler_Name(int compiler)
{
    static constexpr const char* names[] = {"Unknown Compiler", "Microsoft Visual C/C++", "GCC", "Clang", "MinGW",
                                            "Intel C/C++", "Oracle Sunpro C/C++", "IBM XL C/C++",
                                            "IBM XL C/C++ for SystemZ", "HP aCC"};
    if (compiler >= 0 && compiler < static_cast<int>(std::size(names)))
    {
        std::printf("%s", names[compiler]);
    }
}

void print_Compiler_Version_Number(const compilerVersion* version)
{
    if (version != nullptr)
    {
        std::printf("%u.%u.%u", unsigned{version->major}, unsigned{version->minor}, unsigned{version->patch});
    }
}

void print_OS_Version_Number(const OSVersionNumber* version)
{
    if (version == nullptr)
    {
        return;
    }
    // The identifier decides which member is read, so it must belong to the numbers that were
    // stored; the identify functions set both together.
    const auto& v = version->versionType;
    switch (version->osVersioningIdentifier)
    {
    case OS_WINDOWS:
        std::printf("%u.%u.%u", v.windowsVersion.majorVersion, v.windowsVersion.minorVersion,
                    v.windowsVersion.buildNumber);
        break;
    case OS_LINUX:
        std::printf("%u.%u.%u-%u", unsigned{v.linuxVersion.kernelVersion}, unsigned{v.linuxVersion.majorVersion},
                    unsigned{v.linuxVersion.minorVersion}, unsigned{v.linuxVersion.spinRevision});
        break;
    case OS_SOLARIS:
        std::printf("%u.%u.%u", unsigned{v.solarisVersion.sunOSMajorVersion},
                    unsigned{v.solarisVersion.sunOSMinorVersion}, unsigned{v.solarisVersion.sunOSRevision});
        // SunOS 5.11 with Solaris 11.4 prints as 5.11.0-11.4.0. A major number of 0 means that no
        // Solaris version was found.
        if (v.solarisVersion.solarisMajorVersion != 0)
        {
            std::printf("-%u.%u.%u", unsigned{v.solarisVersion.solarisMajorVersion},
                        unsigned{v.solarisVersion.solarisMinorVersion}, unsigned{v.solarisVersion.solarisRevision});
        }
        break;
    case OS_MACOSX:
    case OS_NETBSD:
    case OS_ESX:
        std::printf("%u.%u.%u", unsigned{v.threePartVersion.majorVersion}, unsigned{v.threePartVersion.minorVersion},
                    unsigned{v.threePartVersion.revision});
        break;
    case OS_FREEBSD:
    case OS_UEFI:
    case OS_AIX:
    case OS_TRU64:
    case OS_OPENBSD:
    case OS_DRAGONFLYBSD:
    case OS_HPUX:
        std::printf("%u.%u", unsigned{v.twoPartVersion.majorVersion}, unsigned{v.twoPartVersion.minorVersion});
        break;
    default:
        std::printf("Unknown OS Version");
        break;
    }
}

// The version is required, but the name buffer may be null. The system name is compared without
// regard to case.
int get_Operating_System_Version_And_Name(OSVersionNumber* versionNumber, char* operatingSystemName)
{
    if (versionNumber == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    utsname identity{};
    if (host_Services().getUname(&identity) != 0)
    {
        return STATUS_FAILURE;
    }
    if (strcasecmp(identity.sysname, "Linux") == 0)
    {
        return identify_Linux(identity, versionNumber, operatingSystemName);
    }
    return identify_Other(identity, versionNumber, operatingSystemName);
}

// Reads up to count decimal numbers divided by any of the separator characters. It succeeds when
// the text ends early or when a separator follows the last wanted number, whatever comes after
// that. Numbers stored before a failure stay in place, which leading_Number relies on and
// identify_Linux has to clear.
bool get_Version_From_Uname_Str(const char* text, const char* prefix, const char* separators, uint16_t* numbers,
                                size_t count)
{
    if (text == nullptr || count == 0)
    {
        return true;
    }
    if (numbers == nullptr || separators == nullptr)
    {
        return false;
    }
    // Only the length of the prefix matters, as its characters are not compared: with "B." the
    // text B.11.31 is read from 11.31.
    const char* position = text + safe_strnlen(prefix, RSIZE_MAX);
    if (position > text + std::strlen(text))
    {
        return false;
    }
    for (size_t slot = 0;; ++slot)
    {
        // strtoul would accept blanks and a sign, so a digit is required first. This also refuses
        // an empty text and one that ends right after a separator with numbers still wanted.
        if (std::isdigit(static_cast<unsigned char>(*position)) == 0)
        {
            return false;
        }
        unsigned long value = 0;
        char* end = nullptr;
        if (safe_strtoul(&value, position, &end, 10) != 0)
        {
            return false;
        }
        if (value > UINT16_MAX)
        {
            errno = ERANGE;
            return false;
        }
        numbers[slot] = static_cast<uint16_t>(value);
        // This test has to come before strchr, which would find the terminator of separators when
        // given a null character.
        if (*end == '\0')
        {
            return true;
        }
        if (std::strchr(separators, *end) == nullptr)
        {
            return false;
        }
        if (slot + 1 == count)
        {
            return true;
        }
        position = end + 1;
    }
}

// The caller owns the returned text and must release it with std::free. An empty file gives null,
// just like a missing one.
char* read_Linux_etc_File_For_OS_Info(const char* fileName)
{
    if (fileName == nullptr)
    {
        return nullptr;
    }
    const std::string path = host_Path(std::string("/etc/") + fileName);
    std::string content;
    if (!read_Whole_File(path, content) || content.empty())
    {
        return nullptr;
    }
    char* copy = static_cast<char*>(std::malloc(content.size() + 1));
    if (copy != nullptr)
    {
        std::memcpy(copy, content.data(), content.size());
        copy[content.size()] = '\0';
    }
    return copy;
}

bool lin_file_filter(const char* directory, const char* entryName, const char* suffix)
{
    if (directory == nullptr || entryName == nullptr || suffix == nullptr)
    {
        return false;
    }
    const size_t nameLength = std::strlen(entryName);
    const size_t suffixLength = std::strlen(suffix);
    // The length test comes first, since a name shorter than the suffix would put the pointer
    // before its start. For debian_version and "version" the comparison begins at offset 7.
    if (nameLength < suffixLength || std::strcmp(entryName + nameLength - suffixLength, suffix) != 0)
    {
        return false;
    }
    return is_Regular_File(std::string(directory) + "/" + entryName);
}

bool is_Running_As_Root()
{
    // Either identity is enough, so a program that another user starts with the effective rights
    // of root counts as well.
    return host_Services().getUid() == 0 || host_Services().getEuid() == 0;
}

namespace
{
// Once set, it is not cleared, so removing the duplicate later does not help. Until then the
// environment is searched again on each valid call, which catches a duplicate added in the
// meantime.
bool duplicateEnvironmentFound = false;

// True when two entries of the environment define the same name.
bool environment_Has_Duplicate()
{
    if (environ == nullptr)
    {
        return false;
    }
    for (char** first = environ; *first != nullptr; ++first)
    {
        if (**first == '\0')
        {
            continue;
        }
        for (char** second = first + 1; *second != nullptr; ++second)
        {
            const char* a = *first;
            const char* b = *second;
            // Walks over the common part of two names. PATH=a and PATHX=b part at = and X and so
            // differ, while A=1 and A=2 both reach = together, which makes them duplicates
            // whatever their values.
            while (*a != '\0' && *a == *b && *a != '=')
            {
                ++a;
                ++b;
            }
            if (*a == '=' && *b == '=')
            {
                return true;
            }
        }
    }
    return false;
}
} // namespace

int get_Environment_Variable(const char* name, char** copy)
{
    if (name == nullptr || copy == nullptr)
    {
        return ENV_VAR_INVALID;
    }
    *copy = nullptr;
    // An environment that names a variable twice is refused for the whole
    // run: which of the two a lookup sees is not to be trusted.
    if (duplicateEnvironmentFound || environment_Has_Duplicate())
    {
        duplicateEnvironmentFound = true;
        return ENV_VAR_DUPLICATE;
    }
    const char* value = host_Services().getEnv(name);
    // A variable that is set but empty is reported as not found.
    if (value == nullptr || value[0] == '\0')
    {
        return ENV_VAR_NOT_FOUND;
    }
    // Stays in force until the function returns and thus covers the copy below. A failed copy
    // shows only as ENV_VAR_NOT_FOUND.
    ScopedConstraintHandler quiet(CONSTRAINT_HANDLER_IGNORE);
    return safe_strdup(copy, value) == 0 ? ENV_VAR_SUCCESS : ENV_VAR_NOT_FOUND;
}
