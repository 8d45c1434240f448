/*
 * Finds SCSI, NVMe and RAID devices on Linux from the names in /dev, and either counts them or
 * opens them into records the caller owns. Both paths start from the same filtered, version-sorted
 * names and gather controller handles in a tRaidList, which goes to the CISS functions last so
 * that drives behind controllers can be added. Counting judges controllers by sysfs data, while
 * listing opens each node and uses its inquiry data. A caller sizes its array from the count
 * before asking for the list. The handle functions at the end allocate and free the list nodes.
 */
#include "device_enumeration.h"

#include "linux_device_open.h"
#include "os_device_seam.h"
#include "raid_devices.h"
#include "string_utils.h"
#include "sysfs_device_info.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>

namespace
{
// SCSI peripheral device type, held in the low five bits of inquiry byte 0.
constexpr uint32_t STORAGE_ARRAY_CONTROLLER = 0x0C;

bool is_Raid_Driver(const char* driverName)
{
    return strcmp(driverName, "hpsa") == 0 || strcmp(driverName, "smartpqi") == 0;
}

// Version order: runs of digits compare by value.
bool version_Less(const std::string& left, const std::string& right)
{
    // strverscmp puts sg2 before sg10, where a plain string compare would do the reverse.
    return strverscmp(left.c_str(), right.c_str()) < 0;
}

// The first list of the scan: sg nodes, or whole-disk sd nodes when there are none.
std::vector<std::string> scsi_Candidates(bool* fromBlockNodes)
{
    std::vector<std::string> names;
    *fromBlockNodes = false;
    // A failed scan and a scan without sg nodes are treated alike. The flag tells the caller which
    // kind of name it got, since sd nodes stand for disks and not for the controller itself.
    if (!scan_Dev_Folder(sg_dev_filter, &names) || names.empty())
    {
        names.clear();
        scan_Dev_Folder(sd_dev_filter, &names);
        *fromBlockNodes = true;
    }
    return names;
}

// Owns its nodes: the destructor frees everything reachable from head, so a copy would free the
// same nodes twice. Hand it on by pointer.
struct tRaidList
{
    raidHandleToScan* head = nullptr;
    raidHandleToScan* last = nullptr;

    void add(const char* handle, uint8_t hint)
    {
        raidHandleToScan* added = add_RAID_Handle_If_Not_In_List(head, last, handle, hint);
        // A duplicate gives back last unchanged and a failed allocation gives null, so neither
        // loses the tail.
        if (head == nullptr)
        {
            head = added;
        }
        if (added != nullptr)
        {
            last = added;
        }
    }

    ~tRaidList() { delete_RAID_List(head); }
};

void collect_Ciss_Controllers(tRaidList* raid)
{
    std::vector<std::string> controllers;
    scan_Dev_Folder(ciss_dev_filter, &controllers);
    for (const std::string& name : controllers)
    {
        raid->add(name.c_str(), RAID_HINT_CISS);
    }
}
} // namespace

bool sg_dev_filter(const char* name)
{
    return name != nullptr && strncmp(name, "sg", 2) == 0;
}

bool sd_dev_filter(const char* name)
{
    if (name == nullptr || strncmp(name, "sd", 2) != 0)
    {
        return false;
    }
    // A digit marks a partition: sda and sdaa pass, sda1 does not.
    for (const char* at = name; *at != '\0'; ++at)
    {
        if (safe_Is_Digit(static_cast<unsigned char>(*at)))
        {
            return false;
        }
    }
    return true;
}

bool nvme_dev_filter(const char* name)
{
    // Keeps namespaces such as nvme0n1. The controller node nvme0 has only five characters, and
    // the partition nvme0n1p1 contains a p.
    return name != nullptr && strncmp(name, "nvme", 4) == 0 && strlen(name) > 5 && strchr(name, 'p') == nullptr;
}

bool ciss_dev_filter(const char* name)
{
    return name != nullptr && strncmp(name, "cciss/c", 7) == 0;
}

// Appends the matches and then sorts the whole vector, including entries it already held. False
// means the directory could not be read and names is untouched; true with nothing added means no
// entry matched.
bool scan_Dev_Folder(bool (*filter)(const char*), std::vector<std::string>* names)
{
    std::vector<std::string> entries;
    if (os_Device_Seam().scanDirectory("/dev", &entries) != 0)
    {
        return false;
    }
    for (const std::string& entry : entries)
    {
        if (filter(entry.c_str()))
        {
            names->push_back(entry);
        }
    }
    std::sort(names->begin(), names->end(), version_Less);
    return true;
}

[[nodiscard]] opStatus get_Device_Count(uint32_t* numberOfDevices, uint64_t flags)
{
    (void)flags;
    if (numberOfDevices == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    bool fromBlockNodes = false;
    const std::vector<std::string> scsi = scsi_Candidates(&fromBlockNodes);
    tRaidList raid;
    collect_Ciss_Controllers(&raid);
    for (const std::string& name : scsi)
    {
        // Cleared for each name, so a lookup that fills in nothing cannot inherit the previous
        // device's type or driver.
        sysFSLowLevelDeviceInfo info{};
        get_Linux_SYS_FS_Info(name.c_str(), &info);
        if (info.scsiDevType == STORAGE_ARRAY_CONTROLLER && is_Raid_Driver(info.driver_info.driverName))
        {
            raid.add(name.c_str(), RAID_HINT_CISS);
        }
    }
    std::vector<std::string> nvme;
    scan_Dev_Folder(nvme_dev_filter, &nvme);
    *numberOfDevices = static_cast<uint32_t>(scsi.size() + nvme.size());
    // A failed controller lookup still leaves a valid count of the direct nodes. Three sg names,
    // one NVMe name and two drives behind a controller give 6.
    uint32_t behindControllers = 0;
    if (get_CISS_RAID_Device_Count(&behindControllers, flags, &raid.head) == STATUS_SUCCESS)
    {
        *numberOfDevices += behindControllers;
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus get_Device_List(tDevice* ptrToDeviceList, uint32_t sizeInBytes, tVersionBlock versionBlock, uint64_t flags)
{
    return get_Device_List_With_Open_Status(ptrToDeviceList, sizeInBytes, versionBlock, flags, nullptr);
}

[[nodiscard]]
opStatus get_Device_List_With_Open_Status(tDevice* ptrToDeviceList, uint32_t sizeInBytes, tVersionBlock versionBlock,
                                          uint64_t flags, opStatus* openStatus)
{
    bool fromBlockNodes = false;
    std::vector<std::string> candidates;
    for (const std::string& name : scsi_Candidates(&fromBlockNodes))
    {
        candidates.push_back("/dev/" + name);
    }
    std::vector<std::string> nvme;
    scan_Dev_Folder(nvme_dev_filter, &nvme);
    for (const std::string& name : nvme)
    {
        candidates.push_back("/dev/" + name);
    }
    tRaidList raid;
    collect_Ciss_Controllers(&raid);

    if (ptrToDeviceList == nullptr || sizeInBytes == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!validate_Version_Block(versionBlock))
    {
        return STATUS_LIBRARY_MISMATCH;
    }
    // Rounds down, so a partial record at the end is not used. A non-null openStatus needs room
    // for this many entries, because all of them are preset below.
    const uint32_t capacity = sizeInBytes / sizeof(tDevice);
    if (!candidates.empty() && capacity == 0)
    {
        return STATUS_FAILURE;
    }
    for (uint32_t index = 0; openStatus != nullptr && index < capacity; ++index)
    {
        openStatus[index] = STATUS_SUCCESS;
    }
    uint32_t used = 0;
    uint32_t failed = 0;
    uint32_t denied = 0;
    // A node that fails the probe takes no record, so records stay packed: if the first of three
    // nodes cannot be opened, the second fills record 0. A node that fails later, in
    // get_Lin_Device, keeps its record and its status entry.
    for (size_t index = 0; index < candidates.size() && index < MAX_DEVICES_TO_SCAN && used < capacity; ++index)
    {
        const std::string& name = candidates[index];
        if (name.empty())
        {
            continue;
        }
        // The probe finds out whether the node opens for reading and writing before a record is
        // spent on it. It is closed again because get_Lin_Device works from the path.
        const int probe = os_Open_Node(name.c_str(), O_RDWR | O_NONBLOCK);
        if (probe < 0)
        {
            ++failed;
            if (errno == EACCES)
            {
                ++denied;
            }
            continue;
        }
        os_Close_Node(probe);
        tDevice& record = ptrToDeviceList[used++];
        // The caller sets the verbosity before the call, so it has to survive the clearing of the
        // record.
        const uint32_t verbosity = record.verbosityLevel;
        memset(&record, 0, sizeof(tDevice));
        record.verbosityLevel = verbosity;
        record.versionBlock = versionBlock;
        record.deviceFlags = flags;
        const opStatus status = get_Lin_Device(name.c_str(), &record);
        if (openStatus != nullptr)
        {
            openStatus[used - 1] = status;
        }
        if (status != STATUS_SUCCESS && record.os_info.name[0] == '\0')
        {
            // The caller can name the drive that failed.
            snprintf(record.os_info.name, sizeof(record.os_info.name), "%s", name.c_str());
        }
        if (status != STATUS_SUCCESS)
        {
            ++failed;
            continue;
        }
        const bool arrayController =
            (record.drive_info.scsiVpdData.inquiryData[0] & 0x1F) == STORAGE_ARRAY_CONTROLLER;
        // An sg node can be the controller itself and shows it by its type. With sd names there is
        // no such node, so a disk served by a RAID driver is enough to add a handle.
        if ((arrayController || fromBlockNodes) && is_Raid_Driver(record.drive_info.driver_info.driverName))
        {
            raid.add(name.c_str(), RAID_HINT_CISS);
        }
    }
    // Records left over are for the drives behind the CISS controllers.
    opStatus raidStatus = STATUS_SUCCESS;
    // Pointer and size both move past the used records: with room for 6 and 4 used, the RAID call
    // gets records 4 and 5.
    if (used < capacity)
    {
        raidStatus = get_CISS_RAID_Device_List(ptrToDeviceList + used, (capacity - used) * sizeof(tDevice),
                                               versionBlock, flags, &raid.head);
        // Drives behind a controller that did not open leave the others standing.
        if (raidStatus == STATUS_FAILURE)
        {
            raidStatus = STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED;
        }
    }
    if (used == failed)
    {
        return STATUS_FAILURE;
    }
    // If all of three nodes are refused with EACCES, used is 0 while failed and denied are 3, so
    // the caller learns that rights are the cause.
    if (denied == candidates.size())
    {
        return STATUS_PERMISSION_DENIED;
    }
    // A failure among the direct nodes takes precedence over whatever the RAID call returned.
    if (failed != 0)
    {
        return STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED;
    }
    return raidStatus;
}

// calloc leaves next null and the handle zeroed, so copying one character less than the maximum
// keeps the text terminated. A null handle gives an empty one. On failure link is not written; on
// success its old value is overwritten.
raidHandleToScan* add_RAID_Handle(raidHandleToScan** link, const char* handle, uint8_t hint)
{
    auto* node = static_cast<raidHandleToScan*>(calloc(1, sizeof(raidHandleToScan)));
    if (node == nullptr)
    {
        return nullptr;
    }
    if (handle != nullptr)
    {
        const size_t length = strnlen(handle, RAID_HANDLE_STRING_MAX_LEN - 1);
        memcpy(node->handle, handle, length);
    }
    node->raidHint = hint;
    if (link != nullptr)
    {
        *link = node;
    }
    return node;
}

raidHandleToScan* add_RAID_Handle_If_Not_In_List(raidHandleToScan* list, raidHandleToScan* currentPtr,
                                                 const char* handle, uint8_t hint)
{
    if (list == nullptr)
    {
        return currentPtr != nullptr ? nullptr : add_RAID_Handle(nullptr, handle, hint);
    }
    // Stored handles are cut to this length, so the new one must be cut the same way before
    // comparing. Otherwise an overlong handle would never match its own entry.
    char cut[RAID_HANDLE_STRING_MAX_LEN] = {};
    if (handle != nullptr)
    {
        memcpy(cut, handle, strnlen(handle, RAID_HANDLE_STRING_MAX_LEN - 1));
    }
    for (raidHandleToScan* node = list; node != nullptr; node = node->next)
    {
        // The existing node keeps its first hint, and the caller gets its own currentPtr back,
        // which may be null.
        if (strcmp(node->handle, cut) == 0)
        {
            return currentPtr;
        }
    }
    // A non-null currentPtr must be the last node. Its next pointer is overwritten, so passing a
    // middle node would cut off and leak the rest.
    raidHandleToScan* tail = currentPtr;
    if (tail == nullptr)
    {
        for (tail = list; tail->next != nullptr; tail = tail->next)
        {
        }
    }
    return add_RAID_Handle(&tail->next, handle, hint);
}

// Returns the node after the freed one, so a caller can go on walking. When previous is null,
// nothing else is relinked and the caller must move its own head to the result.
raidHandleToScan* remove_RAID_Handle(raidHandleToScan* node, raidHandleToScan* previous)
{
    if (node == nullptr)
    {
        return nullptr;
    }
    raidHandleToScan* following = node->next;
    if (previous != nullptr)
    {
        previous->next = following;
    }
    free(node);
    return following;
}

void delete_RAID_List(raidHandleToScan* list)
{
    // The caller's pointer is passed by value and dangles afterwards, so it must not be used
    // again.
    while (list != nullptr)
    {
        list = remove_RAID_Handle(list, nullptr);
    }
}
