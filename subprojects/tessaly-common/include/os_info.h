// The build (architecture, byte order, compiler) and the running system
// (type, version numbers, readable name), the privilege test and checked
// environment lookups. The kernel identification, the release files under
// /etc and the user ids come through host_seams.h.
#pragma once

#include <cstddef>
#include <cstdint>

enum eArchitecture
{
    ARCHITECTURE_UNKNOWN = 0,
    ARCHITECTURE_X86 = 1,
    ARCHITECTURE_X86_64 = 2,
    ARCHITECTURE_ARM = 3,
    ARCHITECTURE_ARM64 = 4,
    ARCHITECTURE_PPC = 5,
    ARCHITECTURE_PPC64 = 6,
    ARCHITECTURE_IA_64 = 7,
    ARCHITECTURE_SPARC = 8,
    ARCHITECTURE_ALPHA = 9,
    ARCHITECTURE_SYSTEMZ = 10,
    ARCHITECTURE_MIPS = 11,
    ARCHITECTURE_RESERVED = 12,
};

enum eEndianness
{
    ENDIANNESS_LITTLE = 0,
    ENDIANNESS_BIG = 1,
    ENDIANNESS_LITTLE_WORD = 2,
    ENDIANNESS_BIG_WORD = 3,
    ENDIANNESS_UNKNOWN = 4,
};

enum eOSType
{
    OS_UNKNOWN = 0,
    OS_WINDOWS = 1,
    OS_LINUX = 2,
    OS_FREEBSD = 3,
    OS_SOLARIS = 4,
    OS_UEFI = 5,
    OS_MACOSX = 6,
    OS_AIX = 7,
    OS_TRU64 = 8,
    OS_OPENBSD = 9,
    OS_NETBSD = 10,
    OS_DRAGONFLYBSD = 11,
    OS_HPUX = 12,
    OS_ESX = 13,
};

enum eCompiler
{
    COMPILER_UNKNOWN = 0,
    COMPILER_MSVC = 1,
    COMPILER_GCC = 2,
    COMPILER_CLANG = 3,
    COMPILER_MINGW = 4,
    COMPILER_INTEL = 5,
    COMPILER_SUNPRO = 6,
    COMPILER_IBM_XL = 7,
    COMPILER_IBM_SYSTEMZ = 8,
    COMPILER_HP_A_CPP = 9,
};

struct compilerVersion
{
    uint16_t major;
    uint16_t minor;
    uint16_t patch;
};

struct tWindowsVersion
{
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
};
struct tLinuxVersion
{
    uint16_t kernelVersion;  // 5 of 5.10.60-1
    uint16_t majorVersion;   // 10
    uint16_t minorVersion;   // 60
    uint16_t spinRevision;   // 1 (0 when the fourth part is no number)
};
struct tSolarisVersion
{
    uint16_t solarisMajorVersion;
    uint16_t solarisMinorVersion;
    uint16_t solarisRevision;
    uint16_t sunOSMajorVersion;
    uint16_t sunOSMinorVersion;
    uint16_t sunOSRevision;
};
// Mac OS X, NetBSD and ESXi.
struct tThreePartVersion
{
    uint16_t majorVersion;
    uint16_t minorVersion;
    uint16_t revision;
};
// The other systems.
struct tTwoPartVersion
{
    uint16_t majorVersion;
    uint16_t minorVersion;
};

// The caller zeroes it; osVersioningIdentifier picks the member.
struct OSVersionNumber
{
    int32_t osVersioningIdentifier;  // eOSType
    union
    {
        tWindowsVersion windowsVersion;
        tLinuxVersion linuxVersion;
        tSolarisVersion solarisVersion;
        tThreePartVersion threePartVersion;
        tTwoPartVersion twoPartVersion;
    } versionType;
};

#define OS_NAME_SIZE 512

eArchitecture get_Build_Architecture();
eEndianness get_Build_Endianness();
int get_Compiler_Info(eCompiler* compiler, compilerVersion* version);  // 0

// Printers on standard output, no newline.
void print_Architecture_Name(int architecture);
void print_Endianness_Name(int endianness, bool shortForm);
void print_OS_Type_Name(int osType);
void print_Compiler_Name(int compiler);
void print_Compiler_Version_Number(const compilerVersion* version);
void print_OS_Version_Number(const OSVersionNumber* version);

// The running system: 0 (SUCCESS) with the version numbers, 1 (FAILURE) when
// the identification cannot be read or its version does not parse, 2 (NOT
// SUPPORTED) for an unknown system. The name (cut to OS_NAME_SIZE - 1) is
// written only when operatingSystemName (OS_NAME_SIZE bytes) is given.
int get_Operating_System_Version_And_Name(OSVersionNumber* versionNumber, char* operatingSystemName);

// Reads up to count numbers from text (after skipping prefix's length),
// separated by any of separators. True when the text ended or all slots were
// filled; false on a non-number, a number above 65535 (errno 34) or another
// character.
bool get_Version_From_Uname_Str(const char* text, const char* prefix, const char* separators, uint16_t* numbers,
                                size_t count);

// The whole content of /etc/<fileName> (under the host root) as a heap text
// released with free, or null when it cannot be opened, is empty or cannot be
// read completely.
char* read_Linux_etc_File_For_OS_Info(const char* fileName);

// True when entryName in directory ends in suffix and is a regular file
// (following symbolic links).
bool lin_file_filter(const char* directory, const char* entryName, const char* suffix);

// True when the real or the effective user id is 0.
bool is_Running_As_Root();

enum eEnvironmentResult
{
    ENV_VAR_SUCCESS = 0,    // found; the caller frees the copy
    ENV_VAR_NOT_FOUND = 1,  // absent, empty or not copied
    ENV_VAR_DUPLICATE = 2,  // the environment defines a name twice (kept for the run)
    ENV_VAR_INVALID = 3,    // a null argument
};
// A heap copy of an environment variable's value (null unless found).
int get_Environment_Variable(const char* name, char** copy);
