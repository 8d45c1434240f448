/*
 * Works out from a device node's name and its sysfs links which bus, adapter, driver and drive
 * type stand behind it, and which generic and block nodes belong together.
 * set_Device_Fields_From_Handle is the outer step: it supplies defaults, lets
 * get_Linux_SYS_FS_Info fill a temporary record and copies that into the device. The link target
 * under /sys/class gives the device path, and cutting that path at a known folder name leads to
 * the adapter's files. Values that can't be read are mostly left at their defaults or marked by a
 * valid flag instead of failing the call, so callers check the flags.
 */
#include "sysfs_device_info.h"

#include "host_seams.h"
#include "os_device_seam.h"
#include "string_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Stored when the type file exists but does not hold a number from 0 to 255.
constexpr uint32_t UNKNOWN_SCSI_DEVICE_TYPE = 31;

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Looks for the letters anywhere in the handle, so /dev/sda and /dev/sr0 are block handles while
// /dev/sg0 and /dev/bsg/0:0:0:0 are not.
bool is_Block_Handle(const std::string& handle)
{
    return contains(handle, "sd") || contains(handle, "st") || contains(handle, "sr") || contains(handle, "scd");
}

bool is_Directory(const std::string& path)
{
    struct stat info {};
    return stat(host_Path(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Uses lstat because stat would follow the link and describe its target instead.
bool is_Symbolic_Link(const std::string& path)
{
    struct stat info {};
    return lstat(host_Path(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Target of a symbolic link, empty when it can't be read.
std::string read_Link(const std::string& path)
{
    // readlink adds no terminating zero and cuts a long target silently, so the text is built from
    // the returned length.
    std::vector<char> target(TESSALY_PATH_MAX, '\0');
    const ssize_t length = readlink(host_Path(path).c_str(), target.data(), target.size() - 1);
    if (length <= 0)
    {
        return {};
    }
    return std::string(target.data(), static_cast<size_t>(length));
}

// Folder part of a path up to (not including) the first occurrence of part;
// empty when part is missing or at the very start.
std::string up_To(const std::string& path, const char* part)
{
    // For /sys/devices/pci0000:00/0000:00:1f.2/ata1/host0 and "/ata" this gives
    // /sys/devices/pci0000:00/0000:00:1f.2, the folder of the PCI function.
    const size_t at = path.find(part);
    if (at == std::string::npos || at == 0)
    {
        return {};
    }
    return path.substr(0, at);
}

// Gives /a for /a/b, and an empty string for /a or for a text without a slash, so callers test for
// empty before using the result.
std::string parent_Of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The field's size comes from its type, so this takes arrays and not pointers. At most N - 1 bytes
// are copied, which leaves room for the terminating zero.
template <size_t N>
void copy_Cut(char (&field)[N], const std::string& text)
{
    const size_t length = std::min(text.size(), N - 1);
    memcpy(field, text.data(), length);
    field[length] = '\0';
}

using tLineReader = bool (*)(FILE*, uint32_t*);

// The reader chooses the number base. Both readers write the value only on success, so a false
// result leaves the caller's number as it was and can go straight into a valid flag.
bool read_Number_File(const std::string& path, tLineReader reader, uint32_t* value)
{
    FILE* file = fopen(host_Path(path).c_str(), "r");
    if (file == nullptr)
    {
        return false;
    }
    const bool ok = reader(file, value);
    fclose(file);
    return ok;
}

// One line of the file without its final line feed; false at end of file.
bool read_Line(FILE* file, std::string* line)
{
    if (file == nullptr)
    {
        return false;
    }
    char* text = nullptr;
    size_t capacity = 0;
    const ssize_t length = getline(&text, &capacity, file);
    if (length <= 0)
    {
        // getline may allocate its buffer even when it reads nothing, so it is freed on this path
        // too.
        free(text);
        return false;
    }
    line->assign(text, static_cast<size_t>(length));
    free(text);
    // sysfs ends its values with a line feed, and parse_Uint32 rejects anything left after the
    // digits.
    if (!line->empty() && line->back() == '\n')
    {
        line->pop_back();
    }
    return true;
}

// Accepts a text only when all of it is one number that fits 32 bits. strtoull alone would skip
// leading spaces and turn "-1" into a huge value, hence the test of the first character. In base
// 16 it also takes a "0x" prefix, so "0x8086" gives 32902.
bool parse_Uint32(const std::string& text, int base, uint32_t* value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+' || safe_Is_Space(static_cast<unsigned char>(text[0])))
    {
        return false;
    }
    // strtoull reports overflow only through errno and does not clear it on success, so an older
    // error would otherwise look like one of this call.
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = strtoull(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0' || number > UINT32_MAX)
    {
        return false;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

// The PCI function's vendor, device and revision, adapter kind PCI, and its driver.
void read_Pci_Adapter(const std::string& function, sysFSLowLevelDeviceInfo* info)
{
    adapterInfo& adapter = info->adapter_info;
    adapter.vendorIDValid = read_Number_File(function + "/vendor", get_sysfs_file_uint32, &adapter.vendorID);
    adapter.productIDValid = read_Number_File(function + "/device", get_sysfs_file_uint32, &adapter.productID);
    adapter.revisionValid = read_Number_File(function + "/revision", get_sysfs_file_uint32, &adapter.revision);
    // The adapter kind is set even when none of the three files could be read; the valid flags
    // tell which numbers count.
    adapter.infoType = ADAPTER_INFO_PCI;
}

void read_Driver_Link(const std::string& folder, sysFSLowLevelDeviceInfo* info)
{
    // A missing driver link gives an empty target, and the driver fields then stay as they were.
    const std::string target = read_Link(folder + "/driver");
    if (!target.empty())
    {
        get_Driver_Version_Info_From_Path(target.c_str(), info);
    }
}

// "ieee1394:ven<hex>mo<hex>sp<hex>ver<hex>": all four or none.
void read_Firewire_Identity(const std::string& folder, sysFSLowLevelDeviceInfo* info)
{
    FILE* file = fopen(host_Path(folder + "/modalias").c_str(), "r");
    std::string line;
    // read_Line takes a null file and returns false, so a failed fopen needs no branch of its own
    // here.
    const bool read = read_Line(file, &line);
    if (file != nullptr)
    {
        fclose(file);
    }
    info->adapter_info.infoType = ADAPTER_INFO_IEEE1394;
    if (!read || !contains(line, "ieee1394"))
    {
        return;
    }
    const char* keys[] = {"ven", "mo", "sp", "ver"};
    // Numbers are gathered here first and reach the record only after the whole line has matched,
    // so a bad line leaves no partial identity.
    uint32_t numbers[4] = {};
    size_t at = line.find(':');
    if (at == std::string::npos)
    {
        return;
    }
    ++at;
    for (size_t index = 0; index < 4; ++index)
    {
        const size_t keyLength = strlen(keys[index]);
        if (line.compare(at, keyLength, keys[index]) != 0)
        {
            return;
        }
        at += keyLength;
        size_t end = at;
        // A number runs over hex digits up to the next key: in "ven00000Amo00001" the first one is
        // "00000A", or 10. An empty run is refused by parse_Uint32.
        while (end < line.size() && safe_Is_Hex_Digit(static_cast<unsigned char>(line[end])) &&
               !(index < 3 && line.compare(end, strlen(keys[index + 1]), keys[index + 1]) == 0))
        {
            ++end;
        }
        if (!parse_Uint32(line.substr(at, end - at), 16, &numbers[index]))
        {
            return;
        }
        at = end;
    }
    // Text left after the fourth number means the line has another form, and nothing is taken from
    // it.
    if (at != line.size())
    {
        return;
    }
    adapterInfo& adapter = info->adapter_info;
    adapter.vendorID = numbers[0];
    adapter.productID = numbers[1];
    adapter.specifierID = numbers[2];
    adapter.revision = numbers[3];
    adapter.vendorIDValid = adapter.productIDValid = adapter.specifierIDValid = adapter.revisionValid = true;
}

// Prefers the decimal type file and turns to the raw inquiry data only when that file can't be
// opened. A type file with unusable content gives UNKNOWN_SCSI_DEVICE_TYPE and no second attempt.
// When neither file opens, scsiDevType is left alone.
void read_Scsi_Device_Type(const std::string& devicePath, sysFSLowLevelDeviceInfo* info)
{
    FILE* file = fopen(host_Path(devicePath + "/device/type").c_str(), "r");
    if (file != nullptr)
    {
        std::string line;
        uint32_t type = 0;
        info->scsiDevType = read_Line(file, &line) && parse_Uint32(line, 10, &type) && type <= UINT8_MAX
                                ? type
                                : UNKNOWN_SCSI_DEVICE_TYPE;
        fclose(file);
        return;
    }
    file = fopen(host_Path(devicePath + "/device/inquiry").c_str(), "rb");
    if (file != nullptr)
    {
        const int first = fgetc(file);
        if (first != EOF)
        {
            // The low five bits of the first inquiry byte are the peripheral device type and the
            // upper three are the qualifier: 0x85 gives type 5.
            info->scsiDevType = static_cast<uint32_t>(first) & 0x1F;
        }
        fclose(file);
    }
}
} // namespace

// Gives "sda" for /dev/sda, the text itself when it has no slash, and an empty string when it ends
// in one.
std::string base_Name_Of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Always reads base 16, because USB id files hold bare hex digits. "0781" must become 1921,
// whereas get_sysfs_file_uint32 would see no hex letter and read 781.
bool get_usb_file_id_hex(FILE* file, uint32_t* value)
{
    std::string line;
    return value != nullptr && read_Line(file, &line) && parse_Uint32(line, 16, value);
}

bool get_sysfs_file_uint32(FILE* file, uint32_t* value)
{
    std::string line;
    if (value == nullptr || !read_Line(file, &line))
    {
        return false;
    }
    // The text itself decides the base: any hex letter, "x" or "h" means 16. So "0x1f" gives 31,
    // "15" gives 15, and "1Fh" loses its "h" and gives 31.
    const bool hex = line.find_first_of("abcdefABCDEFxXhH") != std::string::npos;
    if (hex && !line.empty() && (line.back() == 'h' || line.back() == 'H'))
    {
        line.pop_back();
    }
    return parse_Uint32(line, hex ? 16 : 10, value);
}

// Parses number by number and writes the parts only at the end. For "3.4.20[7]" the result is
// major 3, minor 4, revision 20 and build 7; "3.4" sets just the first two, and "3.4." sets none
// because a number is missing after the dot. The four numbers are zeroed first, but the valid
// flags are only set, not cleared, so the record has to arrive with them clear.
void get_Driver_Version_Info_From_String(const char* text, driverInfo* info)
{
    if (info == nullptr)
    {
        return;
    }
    info->driverMajorVersion = info->driverMinorVersion = info->driverRevision = info->driverBuildNumber = 0;
    if (text == nullptr)
    {
        return;
    }
    std::string version = text;
    if (!version.empty() && version.back() == '\n')
    {
        version.pop_back();
    }
    // M.m[.r[[b]]]
    uint32_t numbers[4] = {};
    size_t count = 0;
    size_t at = 0;
    // Indexed by count - 1: a dot must follow the first and second numbers, and an opening bracket
    // the third.
    const char separators[] = {'.', '.', '['};
    bool closed = false;
    while (count < 4)
    {
        size_t end = at;
        while (end < version.size() && safe_Is_Digit(static_cast<unsigned char>(version[end])))
        {
            ++end;
        }
        if (!parse_Uint32(version.substr(at, end - at), 10, &numbers[count]))
        {
            return;
        }
        ++count;
        at = end;
        if (at == version.size())
        {
            break;
        }
        if (count == 4)
        {
            if (version[at] != ']' || at + 1 != version.size())
            {
                return;
            }
            closed = true;
            break;
        }
        if (version[at] != separators[count - 1])
        {
            return;
        }
        ++at;
    }
    if (count < 2 || (count == 4 && !closed && at != version.size()))
    {
        return;
    }
    info->driverMajorVersion = numbers[0];
    info->driverMinorVersion = numbers[1];
    info->majorVerValid = info->minorVerValid = true;
    if (count >= 3)
    {
        info->driverRevision = numbers[2];
        info->revisionVerValid = true;
    }
    if (count == 4)
    {
        info->driverBuildNumber = numbers[3];
        info->buildVerValid = true;
    }
}

void get_Driver_Version_Info_From_Path(const char* driverPath, sysFSLowLevelDeviceInfo* info)
{
    if (driverPath == nullptr || info == nullptr)
    {
        return;
    }
    const std::string driver = driverPath;
    const size_t bus = driver.find("/bus");
    if (bus != std::string::npos)
    {
        // A link target such as ../../../bus/pci/drivers/ahci is relative, so it is anchored again
        // at its "/bus" part and becomes /sys/bus/pci/drivers/ahci/module/version.
        const std::string versionFile = "/sys" + driver.substr(bus) + "/module/version";
        struct stat status {};
        if (stat(host_Path(versionFile).c_str(), &status) == 0 && status.st_size > 0 &&
            static_cast<size_t>(status.st_size) < TESSALY_PATH_MAX)
        {
            FILE* file = fopen(host_Path(versionFile).c_str(), "r");
            if (file != nullptr)
            {
                std::string text(static_cast<size_t>(status.st_size), '\0');
                const size_t read = fread(text.data(), 1, text.size(), file);
                if (read == text.size() && ferror(file) == 0)
                {
                    printf("versionFileData = %s\n", text.c_str());
                    copy_Cut(info->driver_info.driverVersionString, text);
                    get_Driver_Version_Info_From_String(text.c_str(), &info->driver_info);
                }
                fclose(file);
            }
        }
    }
    // The name is recorded whether or not a version was found; for the path above it is "ahci".
    copy_Cut(info->driver_info.driverName, base_Name_Of(driver));
}

// Finds the partner of a node through the SCSI device folder both share. For /dev/sda the link
// /sys/class/block/sda leads to .../0:0:0:0/block/sda; cutting at "/block/" and listing
// scsi_generic beside it finds sg0. The results are bare names, "sg0" and "sda", without /dev, and
// they are written only on success. STATUS_NOT_SUPPORTED means a class folder or the node's own
// link is missing, STATUS_UNKNOWN that no partner was found.
[[nodiscard]]
opStatus map_Block_To_Generic_Handle(const char* handle, std::string* genericHandle, std::string* blockHandle)
{
    if (handle == nullptr || genericHandle == nullptr || blockHandle == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const std::string given = handle;
    const bool blockNode = is_Block_Handle(given);
    std::string classPath = "/sys/class/";
    if (blockNode)
    {
        classPath += "block/";
    }
    else if (contains(given, "bsg"))
    {
        // Tested before "sg", because every name that contains "bsg" contains "sg" as well.
        classPath += "bsg/";
    }
    else if (contains(given, "sg"))
    {
        classPath += "scsi_generic/";
    }
    if (!is_Directory(classPath))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const std::string incomingName = base_Name_Of(given);
    const std::string incoming = read_Link(classPath + incomingName);
    if (incoming.empty())
    {
        return STATUS_NOT_SUPPORTED;
    }
    std::string candidates;
    if (blockNode)
    {
        candidates = is_Directory("/sys/class/scsi_generic/") ? "/sys/class/scsi_generic/"
                     : is_Directory("/sys/class/bsg/")        ? "/sys/class/bsg/"
                                                               : "";
    }
    else if (is_Directory("/sys/class/block/"))
    {
        candidates = "/sys/class/block/";
    }
    if (candidates.empty())
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The partner node sits beside the incoming one under the same SCSI device
    // folder (.../0:0:0:0/scsi_generic/sg0 and .../0:0:0:0/block/sda): one
    // listing of that folder, never a walk over every node of the class.
    const std::string className = blockNode ? "scsi_generic" : "block";
    const char* ownClass = blockNode ? "/block/" : contains(classPath, "bsg") ? "/bsg/" : "/scsi_generic/";
    const std::string deviceFolder = up_To(incoming, ownClass);   // a partition's node lies deeper
    if (deviceFolder.empty())
    {
        return STATUS_UNKNOWN;
    }
    // The link target is relative to the class folder, so putting classPath in front resolves it:
    // /sys/class/block/../../devices/... is /sys/devices/...
    const std::string partnerFolder = classPath + deviceFolder + "/" + className + "/";
    std::vector<std::string> entries;
    if (os_Device_Seam().scanDirectory(partnerFolder.c_str(), &entries) != 0 || entries.empty())
    {
        return STATUS_UNKNOWN;
    }
    // A node counts only while its class lists it.
    std::sort(entries.begin(), entries.end());
    // scanDirectory promises no order; after sorting, the same set of entries gives the same
    // partner each time, the first one its class lists.
    for (const std::string& other : entries)
    {
        if (is_Symbolic_Link(candidates + other))
        {
            *blockHandle = blockNode ? incomingName : other;
            *genericHandle = blockNode ? other : incomingName;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_UNKNOWN;
}

// Turns NVMe handles away before the SCSI lookup, since that lookup knows only the block, bsg and
// scsi_generic classes. Null output strings are caught by the function it calls.
[[nodiscard]] opStatus map_Device_Handle(const char* handle, std::string* genericHandle, std::string* blockHandle)
{
    if (handle == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (strstr(handle, "nvme") != nullptr)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return map_Block_To_Generic_Handle(handle, genericHandle, blockHandle);
}

// Classifies the handle by name, follows its class link, then picks the bus from words in the link
// target. Each early return keeps what the record already holds, so the caller sets its defaults
// beforehand. The partner lookup comes last because it may replace the drive type chosen from the
// bus.
void get_Linux_SYS_FS_Info(const char* handle, sysFSLowLevelDeviceInfo* info)
{
    if (info == nullptr)
    {
        return;
    }
    const std::string given = handle != nullptr ? handle : "";
    if (contains(given, "nvme"))
    {
        // NVMe is settled from the name alone: nothing is read from sysfs, so adapter, driver and
        // second handle stay unset.
        info->interface_type = NVME_INTERFACE;
        info->drive_type = NVME_DRIVE;
        copy_Cut(info->primaryHandleStr, given);
        return;
    }
    std::string classPath = "/sys/class/";
    const bool blockNode = is_Block_Handle(given);
    const bool bsgNode = !blockNode && contains(given, "bsg");
    if (blockNode)
    {
        classPath += "block/";
    }
    else if (bsgNode)
    {
        classPath += "bsg/";
    }
    else if (contains(given, "sg"))
    {
        classPath += "scsi_generic/";
    }
    else
    {
        // A name of no known kind is still treated as SCSI on the interface side, but its drive
        // type is marked unknown and no handle is stored.
        info->interface_type = SCSI_INTERFACE;
        info->drive_type = UNKNOWN_DRIVE;
        return;
    }
    if (!is_Directory(classPath))
    {
        return;
    }
    const std::string nodeLink = classPath + base_Name_Of(given);
    if (!is_Symbolic_Link(nodeLink))
    {
        return;
    }
    const std::string target = read_Link(nodeLink);
    // ../../devices/... -> /sys/devices/...
    const size_t devices = target.find("devices/");
    if (devices == std::string::npos)
    {
        return;
    }
    // The leading "../" steps are dropped: ../../devices/pci0000:00/... becomes
    // /sys/devices/pci0000:00/..., a path that holds from any folder.
    const std::string devicePath = "/sys/" + target.substr(devices);
    copy_Cut(info->fullDevicePath, devicePath);

    // The words are looked for in the whole target path and the first match wins, so the order of
    // these branches decides the result when a path contains more than one.
    if (contains(target, "ata"))
    {
        info->interface_type = IDE_INTERFACE;
        info->drive_type = ATA_DRIVE;
        const std::string function = up_To(devicePath, "/ata");
        if (!function.empty())
        {
            read_Pci_Adapter(function, info);
            read_Driver_Link(function, info);
        }
    }
    else if (contains(target, "usb"))
    {
        info->interface_type = USB_INTERFACE;
        info->drive_type = SCSI_DRIVE;
        // In .../1-2/1-2:1.0/host6/... the cut at "/host" gives the USB interface 1-2:1.0. The id
        // files belong to the USB device, one folder higher at 1-2, which is why the parent is
        // taken.
        const std::string usbInterface = up_To(devicePath, "/host");
        const std::string usbDevice = parent_Of(usbInterface);
        if (!usbDevice.empty())
        {
            adapterInfo& adapter = info->adapter_info;
            adapter.vendorIDValid = read_Number_File(usbDevice + "/idVendor", get_usb_file_id_hex, &adapter.vendorID);
            adapter.productIDValid =
                read_Number_File(usbDevice + "/idProduct", get_usb_file_id_hex, &adapter.productID);
            adapter.revisionValid = read_Number_File(usbDevice + "/bcdDevice", get_usb_file_id_hex, &adapter.revision);
            adapter.infoType = ADAPTER_INFO_USB;
            read_Driver_Link(usbDevice, info);
        }
    }
    else if (contains(target, "fw"))
    {
        info->interface_type = IEEE_1394_INTERFACE;
        info->drive_type = SCSI_DRIVE;
        // The part before "/host" is the FireWire unit, whose modalias holds the identity.
        const std::string unit = up_To(devicePath, "/host");
        if (!unit.empty())
        {
            read_Firewire_Identity(unit, info);
            read_Driver_Link(unit, info);
        }
    }
    else
    {
        info->interface_type = SCSI_INTERFACE;
        info->drive_type = SCSI_DRIVE;
        // With neither ATA, USB nor FireWire in the path, the folder above the host is read as the
        // PCI function of the adapter.
        const std::string function = up_To(devicePath, "/host");
        if (!function.empty())
        {
            read_Pci_Adapter(function, info);
            read_Driver_Link(function, info);
        }
    }

    read_Scsi_Device_Type(devicePath, info);

    const std::string nodeName = base_Name_Of(target);
    // bsg nodes live in their own folder below /dev, unlike sd and sg nodes.
    copy_Cut(info->primaryHandleStr, (bsgNode ? "/dev/bsg/" : "/dev/") + nodeName);

    std::string genericName;
    std::string blockName;
    // A failed lookup is no error here: the second handle stays empty and the drive type remains
    // the one chosen from the bus.
    if (map_Device_Handle(given.c_str(), &genericName, &blockName) == STATUS_SUCCESS)
    {
        if (blockNode)
        {
            copy_Cut(info->secondaryHandleStr, (contains(genericName, "bsg") ? "/dev/bsg/" : "/dev/") + genericName);
        }
        else
        {
            copy_Cut(info->secondaryHandleStr, "/dev/" + blockName);
        }
        if (contains(blockName, "sr") || contains(blockName, "scd"))
        {
            // The block name overrides the type taken from the bus: an optical drive sr0 behind an
            // ATA port was set to ATA_DRIVE above and becomes ATAPI_DRIVE here.
            info->drive_type = ATAPI_DRIVE;
        }
        else if (contains(blockName, "st"))
        {
            info->drive_type = LEGACY_TAPE_DRIVE;
        }
    }
}

// Starts from a zeroed record with SCSI as drive and interface type, so a null handle or an early
// return of the lookup still leaves defined values for the device. The lookup runs before the test
// for a null device, which then receives nothing.
void set_Device_Fields_From_Handle(const char* handle, tDevice* device)
{
    sysFSLowLevelDeviceInfo info{};
    info.drive_type = SCSI_DRIVE;
    info.interface_type = SCSI_INTERFACE;
    if (handle != nullptr)
    {
        get_Linux_SYS_FS_Info(handle, &info);
    }
    if (device == nullptr)
    {
        return;
    }
    device->drive_info.driveType = info.drive_type;
    device->drive_info.interfaceType = info.interface_type;
    device->drive_info.adapter_info = info.adapter_info;
    device->drive_info.driver_info = info.driver_info;
    // An empty handle means the lookup did not get that far, and the device keeps the name it had.
    // For /dev/nvme0n1 the friendly name becomes "nvme0n1", which pci_Read_Bar_Reg uses to build
    // its /sys/block path.
    if (info.primaryHandleStr[0] != '\0')
    {
        copy_Cut(device->os_info.name, info.primaryHandleStr);
        copy_Cut(device->os_info.friendlyName, base_Name_Of(info.primaryHandleStr));
    }
    if (info.secondaryHandleStr[0] != '\0')
    {
        copy_Cut(device->os_info.secondName, info.secondaryHandleStr);
        copy_Cut(device->os_info.secondFriendlyName, base_Name_Of(info.secondaryHandleStr));
        // Only the name is known at this point; os_Update_Partition_Table opens the node when it
        // first needs it, and matching_Name uses the flag to choose between the two names.
        device->os_info.secondHandleValid = true;
    }
}
