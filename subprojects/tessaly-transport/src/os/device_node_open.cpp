/*
 * Opens a device's node, fills the caller's record with what the kernel reports, and closes it
 * again. The handle is first turned into the node to open; then deviceFlags and the node's name
 * choose between the bare handle, the NVMe branch and the SCSI generic branch. Both branches issue
 * their ioctls on the descriptor in os_info, so os_Open_Device_Node has to store it before calling
 * them.
 */
#include "device_node_open.h"

#include "os_device_seam.h"
#include "sysfs_device_info.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int MINIMUM_SG_VERSION = 30000;
constexpr uint8_t LINUX_BUFFER_ALIGNMENT = 8;

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// N counts the terminator, so at most N - 1 characters fit: a 4-byte field given "nvme0" ends up
// holding "nvm".
template <size_t N>
void copy_Cut(char (&field)[N], const std::string& text)
{
    const size_t length = std::min(text.size(), N - 1);
    memcpy(field, text.data(), length);
    field[length] = '\0';
}

// The node to open: a block node's SCSI generic node when sysfs knows it.
std::string node_To_Open(const std::string& handle)
{
    // The names are matched anywhere in the handle. /dev/sda passes and is looked up, while
    // /dev/sg2 and /dev/nvme0n1 are returned as given.
    const bool blockForm = !handle.empty() && !contains(handle, "nvme") &&
                           (contains(handle, "sd") || contains(handle, "st") || contains(handle, "sr") ||
                            contains(handle, "scd"));
    if (!blockForm)
    {
        return handle;
    }
    std::string genericName;
    std::string blockName;
    // A failed lookup, an empty name or one too long for a handle falls back to the handle itself,
    // so the open is still tried.
    if (map_Block_To_Generic_Handle(handle.c_str(), &genericName, &blockName) == STATUS_SUCCESS &&
        !genericName.empty() && genericName.size() + strlen("/dev/") < LIN_MAX_HANDLE_LENGTH)
    {
        return "/dev/" + genericName;
    }
    return handle;
}

// A SCSI-side node until sysfs says more.
void record_Scsi_Side_Facts(tDevice* device, const std::string& node)
{
    device->drive_info.driveType = SCSI_DRIVE;
    device->drive_info.interfaceType = SCSI_INTERFACE;
    device->drive_info.mediaType = MEDIA_HDD;
    set_Device_Fields_From_Handle(node.c_str(), device);
}

[[nodiscard]] opStatus open_Nvme(tDevice* device, const std::string& node)
{
    device->drive_info.driveType = NVME_DRIVE;
    device->drive_info.interfaceType = NVME_INTERFACE;
    // NVME_IOCTL_ID hands back the namespace number as the ioctl's own return value.
    const int namespaceId = os_Ioctl(device->os_info.fileDescriptor, NVME_IOCTL_ID, nullptr);
    if (namespaceId < 0)
    {
        device->os_info.lastRecordedError = errno;
        perror("nvme_ioctl_id");
        return STATUS_FAILURE;
    }
    device->drive_info.namespaceID = static_cast<uint32_t>(namespaceId);
    device->os_info.hostOSType = OS_LINUX;
    device->drive_info.mediaType = MEDIA_NVM;
    const std::string base = base_Name_Of(node);
    copy_Cut(device->os_info.name, "/dev/" + base);
    copy_Cut(device->os_info.friendlyName, base);
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus open_Scsi_Generic(tDevice* device, const std::string& node, const char* given)
{
    tOSDriveInfo& os = device->os_info;
    sg_scsi_id id{};
    errno = 0;
    // The address is optional: when this call fails, the open goes on without it. LUNs count from
    // 0 and namespaces from 1, so LUN 0 is recorded as namespace 1.
    if (os_Ioctl(os.fileDescriptor, SG_GET_SCSI_ID, &id) == 0 && errno == 0)
    {
        os.scsiAddress = tScsiAddress{true, static_cast<uint8_t>(id.host_no), static_cast<uint8_t>(id.channel),
                                      static_cast<uint8_t>(id.scsi_id), static_cast<uint8_t>(id.lun)};
        device->drive_info.namespaceID = static_cast<uint32_t>(id.lun) + 1;
    }
    int version = 0;
    if (os_Ioctl(os.fileDescriptor, SG_GET_VERSION_NUM, &version) < 0 || version < MINIMUM_SG_VERSION)
    {
        // printf may change errno, so the value is kept and put back for perror.
        const int error = errno;
        printf("%s: SG_GET_VERSION_NUM on %s failed version=%d\n", "get_Lin_Device", given, version);
        errno = error;
        perror("SG_GET_VERSION_NUM");
        os_Close_Node(os.fileDescriptor);
        // With -1 stored, a later close cannot hit a descriptor number the process has since
        // reused.
        os.fileDescriptor = -1;
        return STATUS_FAILURE;
    }
    // The version is packed in decimal: 30536 gives 30536 / 10000 = 3, 536 / 100 = 5 and 30536 %
    // 100 = 36.
    os.sgDriverVersion = tSgDriverVersion{true, static_cast<uint8_t>(version / 10000),
                                          static_cast<uint8_t>((version % 10000) / 100),
                                          static_cast<uint8_t>(version % 100)};
    os.hostOSType = OS_LINUX;
    record_Scsi_Side_Facts(device, node);
    return STATUS_SUCCESS;
}
} // namespace

[[nodiscard]] opStatus os_Open_Device_Node(const char* filename, tDevice* device, eOpenedNode* opened)
{
    if (filename == nullptr || device == nullptr || opened == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const std::string given = filename;
    const std::string node = node_To_Open(given);

    const int fd = os_Open_Node(node.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
    {
        const int error = errno;
        device->os_info.fileDescriptor = -1;
        device->os_info.lastRecordedError = error;
        perror("open");
        printf("open failure\n");
        printf("Error: ");
        print_Errno_Text(error);
        return error == EACCES ? STATUS_PERMISSION_DENIED : STATUS_FAILURE;
    }
    device->os_info.fileDescriptor = fd;
    device->os_info.minimumAlignment = LINUX_BUFFER_ALIGNMENT;

    // Tested before the node's name, so with this flag neither branch below runs, whatever the
    // node is.
    if (device->deviceFlags == OPEN_HANDLE_ONLY)
    {
        *opened = eOpenedNode::HANDLE_ONLY;
        record_Scsi_Side_Facts(device, node);
        return STATUS_SUCCESS;
    }
    if (contains(node, "nvme"))
    {
        *opened = eOpenedNode::NVME;
        return open_Nvme(device, node);
    }
    *opened = eOpenedNode::SCSI_GENERIC;
    return open_Scsi_Generic(device, node, filename);
}

// The second descriptor is closed even when the first close fails, but lastRecordedError and the
// returned status speak for the first alone. The device must not be null.
[[nodiscard]] opStatus os_Close_Device_Node(tDevice* device)
{
    tOSDriveInfo& os = device->os_info;
    errno = 0;
    const int result = os_Close_Node(os.fileDescriptor);
    os.lastRecordedError = result == 0 ? 0 : errno;
    if (os.secondHandleValid && os.secondHandleOpened)
    {
        if (os_Close_Node(os.secondFileDescriptor) == 0)
        {
            os.secondFileDescriptor = -1;
            os.secondHandleOpened = false;
        }
    }
    if (result != 0)
    {
        return STATUS_FAILURE;
    }
    os.fileDescriptor = -1;
    return STATUS_SUCCESS;
}
