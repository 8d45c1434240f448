// The tester block of an SM2 log and the equipment ID that names the host.
#include "sm2_tester_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "os_info.h"

namespace
{
// One more than the 13-column field of the equipment ID, for the terminator; "DragonFly BSD" fills
// all 13. The architecture length is likewise 8 columns plus one.
constexpr size_t OS_TYPE_NAME_STRING_LENGTH = 14;
constexpr size_t ARCHITECTURE_NAME_STRING_LENGTH = 9;
constexpr size_t OS_VERSION_STRING_LENGTH = 25;
// Columns the version gets in the ID. It must stay below OS_VERSION_STRING_LENGTH, because it is
// used as an index into that buffer.
constexpr size_t OS_VERSION_SHOWN_LENGTH = 16;

struct osTypeRow
{
    int code;
    const char* name;
    size_t numbers;      // how many version numbers the text shows
    bool dashBeforeLast; // "%u.%u.%u-%u"
};

// Searched by code, so the order of rows is free. The numbers column caps what is shown: ESX has 0
// and so gets a blank version although version_Numbers supplies three.
constexpr osTypeRow OS_TYPES[] = {
    {OS_WINDOWS, "Windows", 3, false},   {OS_LINUX, "Linux", 4, true},       {OS_FREEBSD, "FreeBSD", 2, false},
    {OS_SOLARIS, "Solaris", 3, false},   {OS_MACOSX, "Mac OSX", 3, false},   {OS_AIX, "IBM AIX", 2, false},
    {OS_TRU64, "TRU64", 2, false},       {OS_OPENBSD, "Open BSD", 2, false}, {OS_NETBSD, "Net BSD", 3, false},
    {OS_DRAGONFLYBSD, "DragonFly BSD", 2, false}, {OS_HPUX, "HPUX", 2, false}, {OS_ESX, "ESX", 0, false},
};

// Indexed directly by the architecture value, so the order must follow that enumeration. Entry 0
// also serves values out of range.
constexpr const char* ARCHITECTURE_NAMES[] = {
    "Unknown", "x86", "x86_64", "ARM", "ARM64", "PPC", "PPC64", "IA_64", "SPARC", "Alpha", "SystemZ", "MIPS",
};

const osTypeRow* os_Type_Row(int osType)
{
    const auto row = std::find_if(std::begin(OS_TYPES), std::end(OS_TYPES),
                                  [osType](const osTypeRow& r) { return r.code == osType; });
    return row != std::end(OS_TYPES) ? row : nullptr;
}

// The version numbers of the running system in the order its text shows them.
size_t version_Numbers(const OSVersionNumber& version, uint32_t numbers[4])
{
    const auto& v = version.versionType;
    // The identifier decides which member of versionType holds the data. Systems without a case of
    // their own are read as two-part versions, and entries of numbers past the returned count are
    // not written.
    switch (version.osVersioningIdentifier)
    {
    case OS_WINDOWS:
        numbers[0] = v.windowsVersion.majorVersion;
        numbers[1] = v.windowsVersion.minorVersion;
        numbers[2] = v.windowsVersion.buildNumber;
        return 3;
    case OS_LINUX:
        numbers[0] = v.linuxVersion.kernelVersion;
        numbers[1] = v.linuxVersion.majorVersion;
        numbers[2] = v.linuxVersion.minorVersion;
        numbers[3] = v.linuxVersion.spinRevision;
        return 4;
    case OS_SOLARIS:
        numbers[0] = v.solarisVersion.solarisMajorVersion;
        numbers[1] = v.solarisVersion.solarisMinorVersion;
        numbers[2] = v.solarisVersion.solarisRevision;
        return 3;
    case OS_MACOSX:
    case OS_NETBSD:
    case OS_ESX:
        numbers[0] = v.threePartVersion.majorVersion;
        numbers[1] = v.threePartVersion.minorVersion;
        numbers[2] = v.threePartVersion.revision;
        return 3;
    default:
        numbers[0] = v.twoPartVersion.majorVersion;
        numbers[1] = v.twoPartVersion.minorVersion;
        return 2;
    }
}
} // namespace

// Copies each field at its full fixed length, so every source must be readable that far; a shorter
// string has to be padded by the caller. A null argument is refused before anything is written to
// the block.
[[nodiscard]]
opStatus set_SM2_Tester_Data_In_Memory(uint8_t* block, const char* softwareName, const uint8_t* softwareVersion,
                                       const uint8_t* reserved, const char* equipmentID)
{
    if (block == nullptr || softwareName == nullptr || softwareVersion == nullptr || reserved == nullptr ||
        equipmentID == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    std::memcpy(block + offsetof(sm2TesterInformation, softwareName), softwareName, SM2_SOFTWARE_NAME_LENGTH);
    std::memcpy(block + offsetof(sm2TesterInformation, softwareVersion), softwareVersion,
                SM2_SOFTWARE_VERSION_LENGTH);
    std::memcpy(block + offsetof(sm2TesterInformation, reserved), reserved, SM2_TESTER_RESERVED_LENGTH);
    std::memcpy(block + offsetof(sm2TesterInformation, equipmentID), equipmentID, SM2_EQUIPMENT_ID_MAX_LENGTH);
    return STATUS_SUCCESS;
}

// Builds one line of left-aligned columns, 13 for the system, 8 for the architecture and 16 for
// the version. An unknown system becomes "Unknown" with a blank version.
[[nodiscard]]
opStatus format_SM2_Equipment_ID(char* equipmentID, int osType, const uint32_t* versionNumbers, size_t count,
                                 int architecture)
{
    if (equipmentID == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // Clears the whole field, not just the first byte, because all of it is later copied into the
    // tester block.
    std::memset(equipmentID, 0, SM2_EQUIPMENT_ID_MAX_LENGTH);
    const osTypeRow* row = os_Type_Row(osType);
    char osName[OS_TYPE_NAME_STRING_LENGTH] = {};
    std::snprintf(osName, sizeof(osName), "%s", row != nullptr ? row->name : "Unknown");
    char architectureName[ARCHITECTURE_NAME_STRING_LENGTH] = {};
    const bool knownArchitecture = architecture > 0 && architecture < static_cast<int>(std::size(ARCHITECTURE_NAMES));
    std::snprintf(architectureName, sizeof(architectureName), "%s",
                  ARCHITECTURE_NAMES[knownArchitecture ? architecture : 0]);

    char version[OS_VERSION_STRING_LENGTH] = {};
    size_t used = 0;
    const size_t shown = row != nullptr && versionNumbers != nullptr ? std::min(row->numbers, count) : 0;
    for (size_t index = 0; index < shown && used < sizeof(version); ++index)
    {
        // The dash is tied to the row's own count, not to the numbers supplied: Linux with 5, 15,
        // 0, 91 gives "5.15.0-91", but with only the first three gives "5.15.0".
        const char* separator = index == 0 ? "" : (row->dashBeforeLast && index + 1 == row->numbers ? "-" : ".");
        const int written =
            std::snprintf(version + used, sizeof(version) - used, "%s%u", separator, versionNumbers[index]);
        if (written < 0)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // snprintf returns the length it wanted, which can exceed the space left. The cap keeps
        // the next write inside the buffer: three 10-digit numbers want 32 characters, so used
        // stops at 24 and a fourth adds only a terminator.
        used = std::min(sizeof(version) - 1, used + static_cast<size_t>(written));
    }
    // Cuts a long version to its column; %-16s sets a minimum width and would not shorten it.
    version[OS_VERSION_SHOWN_LENGTH] = '\0';
    const int written =
        std::snprintf(equipmentID, SM2_EQUIPMENT_ID_MAX_LENGTH, "%-13s%-8s%-16s", osName, architectureName, version);
    return written < 0 ? STATUS_MEMORY_FAILURE : STATUS_SUCCESS;
}

// Formats the ID for the running host. The system code and the numbers come from the same version
// record, so the row looked up later fits the numbers.
[[nodiscard]] opStatus set_Pimbrask_SM2_Equipment_ID_Data(char* equipmentID)
{
    OSVersionNumber version{};
    get_Operating_System_Version_And_Name(&version, nullptr);
    uint32_t numbers[4] = {};
    const size_t count = version_Numbers(version, numbers);
    return format_SM2_Equipment_ID(equipmentID, version.osVersioningIdentifier, numbers, count,
                                   static_cast<int>(get_Build_Architecture()));
}

// The block must have room for the tester fields up to their highest end. It is filled through the
// two helpers above, with local buffers as sources.
void fill_SM2_Tester_Block(uint8_t* block)
{
    // A zero-filled buffer of the full field length is needed because the copy into the block does
    // not stop at the terminator.
    char name[SM2_SOFTWARE_NAME_LENGTH] = {};
    std::memcpy(name, SM2_SOFTWARE_NAME, sizeof(SM2_SOFTWARE_NAME));
    const uint8_t reserved[SM2_TESTER_RESERVED_LENGTH] = {};
    char equipmentID[SM2_EQUIPMENT_ID_MAX_LENGTH] = {};
    // An equipment ID that could not be formatted stays blank in the block.
    (void)set_Pimbrask_SM2_Equipment_ID_Data(equipmentID);
    // Every argument is a buffer of this function: the copy cannot fail.
    (void)set_SM2_Tester_Data_In_Memory(block, name, SM2_SOFTWARE_VERSION, reserved, equipmentID);
}
