/*
 * Finds which file systems of a device are mounted and carries out the OS steps around a drive
 * command: force-unmounting, re-reading the partition table, switching O_NONBLOCK and copying
 * controller registers. The mount functions share one path: read_Device_Mounts collects the
 * entries that mount_Entry_Belongs_To accepts, and the caller counts, copies or unmounts them.
 * Callers that hold a device record first let matching_Name pick the node to look for. The mount
 * table is read afresh on each call, so no result is kept between calls.
 */
#include "os_partitions.h"

#include "host_seams.h"
#include "os_device_seam.h"
#include "string_utils.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <mntent.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Full-length copies of one mount entry, because unmounting needs the whole path, which the fixed
// fields of spartitionInfo may cut.
struct tMount
{
    std::string device;
    std::string mountPoint;
};

// The mounts of the block device, in mount-table order; false when the table can't be read.
bool read_Device_Mounts(const char* blockName, std::vector<tMount>* mounts)
{
    FILE* table = setmntent(host_Path("/etc/mtab").c_str(), "r");
    if (table == nullptr)
    {
        return false;
    }
    mntent entry{};
    // getmntent_r makes the entry's strings point into this buffer and reuses it on the next call,
    // which is why matches are copied into tMount.
    char text[256 * 4];
    while (getmntent_r(table, &entry, text, sizeof(text)) != nullptr)
    {
        if (mount_Entry_Belongs_To(entry.mnt_fsname, blockName))
        {
            mounts->push_back(tMount{entry.mnt_fsname, entry.mnt_dir});
        }
    }
    endmntent(table);
    return true;
}

bool has_Block_Name(const char* name)
{
    return name[0] != '\0' && (strstr(name, "sd") != nullptr || strstr(name, "st") != nullptr ||
                               strstr(name, "sr") != nullptr || strstr(name, "scd") != nullptr);
}

// The node mount entries name: the record's own name, or for a generic node its block node.
const char* matching_Name(const tDevice* device)
{
    const tOSDriveInfo& os = device->os_info;
    // A record named /dev/sg0 with /dev/sda as its second handle is matched as /dev/sda, the name
    // a mount entry would carry. A record without a second handle keeps its own name.
    if (os.secondHandleValid && !has_Block_Name(os.name))
    {
        return os.secondName;
    }
    return os.name;
}

template <size_t N>
void copy_Cut(char (&field)[N], const std::string& text)
{
    const size_t length = std::min(text.size(), N - 1);
    memcpy(field, text.data(), length);
    field[length] = '\0';
}

// F_SETFL replaces the whole set of status flags, so the current ones are read first and only
// O_NONBLOCK is changed. When they can't be read nothing is set, and the result is still
// STATUS_SUCCESS.
[[nodiscard]] opStatus change_Nonblocking(tDevice* device, bool nonblocking)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const tOsDeviceSeam& seam = os_Device_Seam();
    const int fd = device->os_info.fileDescriptor;
    const int flags = seam.fcntlNode(fd, F_GETFL, 0);
    if (flags >= 0)
    {
        seam.fcntlNode(fd, F_SETFL, nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
    }
    return STATUS_SUCCESS;
}
} // namespace

// Compares the prefix, then insists that the remainder is a partition suffix. For /dev/sda,
// /dev/sda1 leaves "1" and matches, while /dev/sdaa leaves "a" and does not. For /dev/nvme0n1,
// /dev/nvme0n1p1 leaves "p1" and matches, while /dev/nvme0n10 leaves "0" without a "p" and does
// not.
bool mount_Entry_Belongs_To(const char* deviceField, const char* blockName)
{
    if (deviceField == nullptr || blockName == nullptr || blockName[0] == '\0')
    {
        return false;
    }
    const size_t nameLength = strlen(blockName);
    if (strncmp(deviceField, blockName, nameLength) != 0)
    {
        return false;
    }
    const char* rest = deviceField + nameLength;
    if (*rest == '\0')
    {
        return true;
    }
    // Partitions: digits after the name, or "p" and digits when the name ends in a digit.
    if (safe_Is_Digit(static_cast<unsigned char>(blockName[nameLength - 1])))
    {
        if (*rest != 'p')
        {
            return false;
        }
        ++rest;
    }
    // A "p" with no digits after it names no partition; without this test the loop below would
    // accept the empty rest.
    if (*rest == '\0')
    {
        return false;
    }
    for (; *rest != '\0'; ++rest)
    {
        if (!safe_Is_Digit(static_cast<unsigned char>(*rest)))
        {
            return false;
        }
    }
    return true;
}

// Counts mount entries, not partitions: one partition mounted at two places counts twice.
int get_Partition_Count(const char* blockName)
{
    std::vector<tMount> mounts;
    if (!read_Device_Mounts(blockName, &mounts))
    {
        return -1;
    }
    return static_cast<int>(mounts.size());
}

[[nodiscard]] opStatus get_Partition_List(const char* blockName, spartitionInfo* list, int listCount)
{
    std::vector<tMount> mounts;
    if (!read_Device_Mounts(blockName, &mounts))
    {
        return STATUS_FAILURE;
    }
    if (list == nullptr && !mounts.empty())
    {
        return STATUS_BAD_PARAMETER;
    }
    for (size_t index = 0; index < mounts.size() && static_cast<int>(index) < listCount; ++index)
    {
        copy_Cut(list[index].fsName, mounts[index].device);
        copy_Cut(list[index].mntPath, mounts[index].mountPoint);
    }
    // With three matches and a listCount of 2, two entries are copied and STATUS_MEMORY_FAILURE
    // tells the caller that the list was too short.
    return static_cast<int>(mounts.size()) > listCount ? STATUS_MEMORY_FAILURE : STATUS_SUCCESS;
}

[[nodiscard]] opStatus set_Device_Partition_Info(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tFileSystemInfo& info = device->os_info.fileSystemInfo;
    // Reset before the table is read, so that flags from an earlier call do not survive.
    info = tFileSystemInfo{true, false, false};
    std::vector<tMount> mounts;
    if (!read_Device_Mounts(matching_Name(device), &mounts))
    {
        return STATUS_SUCCESS;
    }
    for (const tMount& mount : mounts)
    {
        info.hasActiveFileSystem = true;
        // Only the first five characters are compared, so /boot/efi counts just as /boot does.
        if (mount.mountPoint.compare(0, 5, "/boot") == 0)
        {
            info.isSystemDisk = true;
        }
    }
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus os_Unmount_File_Systems_On_Device(tDevice* device)
{
    return os_Unmount_File_Systems_Reporting(device, nullptr);
}

// The matches are collected before the first unmount, so the table is not walked while it changes.
// A failed unmount does not end the loop, and lastRecordedError ends up with the errno of the last
// failure.
[[nodiscard]] opStatus os_Unmount_File_Systems_Reporting(tDevice* device, std::vector<std::string>* stillMounted)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    std::vector<tMount> mounts;
    if (!read_Device_Mounts(matching_Name(device), &mounts))
    {
        return STATUS_SUCCESS;
    }
    opStatus status = STATUS_SUCCESS;
    // Whole mount points: a cut path could name another folder.
    for (const tMount& mount : mounts)
    {
        if (os_Device_Seam().unmountPath(mount.mountPoint.c_str(), MNT_FORCE) != 0)
        {
            const int error = errno;
            device->os_info.lastRecordedError = error;
            if (device->verbosityLevel >= 2)
            {
                printf("Unable to unmount %s: \n", mount.mountPoint.c_str());
                print_Errno_Text(error);
                printf("\n");
            }
            if (stillMounted != nullptr)
            {
                stillMounted->push_back(mount.mountPoint);
            }
            status = STATUS_FAILURE;
        }
    }
    return status;
}

[[nodiscard]] opStatus os_Update_Partition_Table(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tOSDriveInfo& os = device->os_info;
    int fd = os.fileDescriptor;
    if (os.secondHandleValid)
    {
        if (os.secondHandleOpened)
        {
            fd = os.secondFileDescriptor;
        }
        else
        {
            // BLKRRPART is a request to a block device, so the block node is opened here and its
            // descriptor stays in the record for later calls. When the open fails, the request
            // still goes to the record's own descriptor.
            const int opened = os_Open_Node(os.secondName, O_RDWR | O_NONBLOCK);
            if (opened >= 0)
            {
                os.secondFileDescriptor = opened;
                os.secondHandleOpened = true;
                fd = opened;
            }
            else
            {
                const int error = errno;
                perror("open");
                printf("open failure\n");
                printf("Error: ");
                print_Errno_Text(error);
            }
        }
    }
    if (os_Ioctl(fd, BLKRRPART, nullptr) == 0)
    {
        return STATUS_SUCCESS;
    }
    const int error = errno;
    os.lastRecordedError = error;
    if (device->verbosityLevel >= 2)
    {
        printf("Error update partition table: ");
        print_Errno_Text(error);
        printf("\n");
    }
    return STATUS_FAILURE;
}

[[nodiscard]] opStatus os_Clear_Nonblocking_Mode(tDevice* device)
{
    return change_Nonblocking(device, false);
}

[[nodiscard]] opStatus os_Set_Nonblocking_Mode(tDevice* device)
{
    return change_Nonblocking(device, true);
}

[[nodiscard]] opStatus pci_Read_Bar_Reg(tDevice* device, uint8_t* pData, uint32_t dataSize)
{
    if (device == nullptr || pData == nullptr || dataSize == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    char path[4096];
    snprintf(path, sizeof(path), "/sys/block/%s/device/resource0", device->os_info.friendlyName);
    // Opened directly and not through the device seam, so an installed table does not intercept
    // it; only host_Path applies.
    const int fd = open(host_Path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (device->verbosityLevel >= 1)
        {
            printf("couldn't open device %s\n", device->os_info.name);
        }
        return STATUS_BAD_PARAMETER;
    }
    // The window is only as large as the register file says.
    struct stat status {};
    // Reading a mapping beyond the end of its file can raise SIGBUS, so a dataSize larger than the
    // register file is refused before mapping.
    if (fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(dataSize))
    {
        close(fd);
        return STATUS_FAILURE;
    }
    void* window = mmap(nullptr, dataSize, PROT_READ, MAP_SHARED, fd, 0);
    if (window == MAP_FAILED)
    {
        close(fd);
        return STATUS_FAILURE;
    }
    memcpy(pData, window, dataSize);
    munmap(window, dataSize);
    close(fd);
    return STATUS_SUCCESS;
}

// The parameters are unnamed because none is looked at: even a null device gets
// STATUS_NOT_SUPPORTED.
[[nodiscard]] opStatus os_Read(tDevice*, uint64_t, bool, uint8_t*, uint32_t)
{
    return STATUS_NOT_SUPPORTED;
}

[[nodiscard]] opStatus os_Write(tDevice*, uint64_t, bool, uint8_t*, uint32_t)
{
    return STATUS_NOT_SUPPORTED;
}

[[nodiscard]] opStatus os_Verify(tDevice*, uint64_t, uint32_t)
{
    return STATUS_NOT_SUPPORTED;
}

[[nodiscard]] opStatus os_Flush(tDevice*)
{
    return STATUS_NOT_SUPPORTED;
}
