// The "csmi:" handle form, the close of a CSMI drive, the support test of a
// descriptor, the process's CSMI security access and the "CSMI Info" block
// of the device dump.
#include "csmi_handles.h"

#include "csmi_helper.h"
#include "os_device_seam.h"
#include "os_info.h"
#include "raid_devices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Cuts text to N - 1 characters and always ends it with a zero byte, so a long handle is shortened
// rather than overrunning the field. N is taken from the array itself, which is why only true
// arrays, not pointers, can be passed.
template <size_t N>
void copy_Cut(char (&field)[N], const char* text)
{
    const size_t length = strnlen(text, N - 1);
    memcpy(field, text, length);
    field[length] = '\0';
}

// A decimal field followed by one separator character (not checked).
bool read_Field(const char*& at, uint32_t* value)
{
    // At least one digit is required, so an empty field, a sign or a leading space fails and
    // leaves *value untouched.
    if (*at < '0' || *at > '9')
    {
        return false;
    }
    uint64_t number = 0;
    while (*at >= '0' && *at <= '9')
    {
        number = number * 10 + static_cast<uint64_t>(*at - '0');
        // Checked after each digit, so the 64-bit sum can't wrap however long the digit run is:
        // 4294967295 is accepted, 4294967296 is refused.
        if (number > UINT32_MAX)
        {
            return false;
        }
        ++at;
    }
    *value = static_cast<uint32_t>(number);
    // The end of the string is not stepped over, so a following read_Field sees the zero byte and
    // fails instead of reading past the text.
    if (*at != '\0')
    {
        ++at;
    }
    return true;
}

void print_Address(const char* label, const uint8_t* bytes)
{
    printf("%s%02X%02X%02X%02X%02X%02X%02X%02Xh\n", label, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5],
           bytes[6], bytes[7]);
}
} // namespace

bool is_CSMI_Handle(const char* handle)
{
    // Looser than the parser below: "csmi" may stand anywhere in the text here, while
    // get_CSMI_RAID_Device insists on the prefix "csmi:".
    return handle != nullptr && strstr(handle, "csmi") != nullptr;
}

[[nodiscard]] opStatus get_CSMI_RAID_Device(const char* handle, tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!validate_Version_Block(device->versionBlock))
    {
        return STATUS_LIBRARY_MISMATCH;
    }
    // The name is recorded before the form is checked, so a refused handle still shows in the
    // record; a null handle leaves an empty name.
    copy_Cut(device->os_info.name, handle != nullptr ? handle : "");
    if (handle == nullptr || strncmp(handle, "csmi:", 5) != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const char* at = handle + 5;
    uint32_t controller = 0, port = 0, phy = 0, lun = 0;
    if (!read_Field(at, &controller))
    {
        return STATUS_BAD_PARAMETER;
    }
    bool nvmeForm = false;
    // read_Field has already consumed the colon after the controller number, so the marker is
    // looked for right at the current position. In "csmi:1:2:3:0:sg4" there is none, and the
    // fields become controller 1, port 2, phy 3, lun 0 and base "sg4".
    if (strncmp(at, "N:", 2) == 0)
    {
        at += 2;
        nvmeForm = true;
    }
    if (!read_Field(at, &port) || !read_Field(at, &phy) || !read_Field(at, &lun))
    {
        return STATUS_BAD_PARAMETER;
    }
    const std::string base = at;
    // The "N:" form has its numbers parsed but ends here like a handle without a base, before
    // friendlyName is touched.
    if (base.empty() || nvmeForm)
    {
        return STATUS_BAD_PARAMETER;
    }
    char friendly[OS_HANDLE_FRIENDLY_NAME_MAX_LENGTH];
    const int length = snprintf(friendly, sizeof(friendly), "csmi:%u:%u:%u:%u:%s", controller, port, phy, lun,
                                base.c_str());
    // snprintf returns the length the full text would have had, so a value equal to the buffer
    // size already means the text was cut.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(friendly))
    {
        return STATUS_BAD_PARAMETER;
    }
    copy_Cut(device->os_info.friendlyName, friendly);
    // A "csmi:" handle is read, never opened: drives behind a CSMI adapter are
    // reached through the RAID lists.
    return STATUS_FAILURE;
}

[[nodiscard]] opStatus close_CSMI_RAID_Device(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    errno = 0;
    // A negative descriptor counts as closed already, so a repeated call skips the close and only
    // clears the record. errno is zeroed beforehand so that the recorded error belongs to this
    // close.
    if (device->os_info.fileDescriptor >= 0 && os_Close_Node(device->os_info.fileDescriptor) != 0)
    {
        // Still open: the record keeps the descriptor and its attachment.
        device->os_info.lastRecordedError = errno;
        return STATUS_FAILURE;
    }
    device->os_info.fileDescriptor = -1;
    // The attachment is freed only once the descriptor is gone; clearing the pointer keeps a
    // second close from freeing it twice.
    delete device->os_info.csmiDeviceData;
    device->os_info.csmiDeviceData = nullptr;
    device->os_info.lastRecordedError = 0;
    return STATUS_SUCCESS;
}

int32_t get_CSMI_Security_Access()
{
    return is_Running_As_Root() ? 3 : 0;
}

bool handle_Supports_CSMI_IO(int fd, uint32_t verbosity)
{
    if (fd == -1)
    {
        return false;
    }
    uint8_t driverInfo[CSMI_DRIVER_INFO_BUFFER_LENGTH] = {};
    uint8_t configuration[CSMI_CNTLR_CONFIG_BUFFER_LENGTH] = {};
    uint8_t status[CSMI_CNTLR_STATUS_BUFFER_LENGTH] = {};
    const opStatus driver = csmi_Get_Driver_Info(fd, 0, driverInfo, verbosity);
    const opStatus config = csmi_Get_Controller_Configuration(fd, 0, configuration, verbosity);
    const opStatus state = csmi_Get_Controller_Status(fd, 0, status, verbosity);
    return driver == STATUS_SUCCESS && config == STATUS_SUCCESS && state == STATUS_SUCCESS;
}

void print_CSMI_Device_Info(const tDevice* device)
{
    const csmiDeviceInfo* info = device != nullptr ? device->os_info.csmiDeviceData : nullptr;
    // An attachment may exist without valid contents, so the flag is tested as well as the
    // pointer.
    if (info == nullptr || !info->csmiDeviceInfoValid)
    {
        printf("No CSMI info, not a CSMI supporting device.\n");
        return;
    }
    printf("\n=====CSMI Info=====\n");
    printf("\tCSMI Version: %u.%u\n", info->csmiMajorRevision, info->csmiMinorRevision);
    printf("\tSecurity Access: ");
    static constexpr const char* accessNames[] = {"None", "Restricted", "Limited", "Full"};
    if (info->securityAccess >= 0 && info->securityAccess <= 3)
    {
        printf("%s\n", accessNames[info->securityAccess]);
    }
    printf("\tCSMI Known driver type: ");
    if (const char* name = csmi_Known_Driver_Name(info->csmiKnownDriverType))
    {
        printf("%s\n", name);
    }
    // These drives are described by path, target and LUN alone, so the PHY, port, SAS address and
    // signature lines are skipped.
    if (info->intelRSTSupported && info->intelRSTNVMe)
    {
        printf("\tIntel RST NVMe device.\n");
        printf("\t\tPath ID  : %u\n", info->pathId);
        printf("\t\tTarget ID: %u\n", info->targetId);
        printf("\t\tLUN      : %u\n", info->lun);
        return;
    }
    printf("\tPHY ID: %Xh\n", info->phyIdentifier);
    printf("\tPort ID: %Xh\n", info->portIdentifier);
    printf("\tSupported Port Protocols:\n");
    static constexpr struct
    {
        uint8_t bit;
        const char* name;
    } protocols[] = {{CSMI_PROTOCOL_SATA, "\t\tSATA"},
                     {CSMI_PROTOCOL_SMP, "\t\tSMP"},
                     {CSMI_PROTOCOL_STP, "\t\tSTP"},
                     {CSMI_PROTOCOL_SSP, "\t\tSSP"}};
    for (const auto& protocol : protocols)
    {
        // portProtocol is a bit mask, so several protocols can be listed for one port.
        if ((info->portProtocol & protocol.bit) != 0)
        {
            printf("%s\n", protocol.name);
        }
    }
    print_Address("\tSAS Address: ", info->sasAddress);
    print_Address("\tSAS Lun: ", info->sasLUN);
    printf("\tSCSI Address: ");
    if (info->scsiAddressValid)
    {
        printf("\t\tHost Index: %u\n", info->hostIndex);
        printf("\t\tPath ID: %u\n", info->pathId);
        printf("\t\tTarget ID: %u\n", info->targetId);
        printf("\t\tLUN: %u\n", info->lun);
    }
    else
    {
        printf("Not Valid\n");
    }
    if (info->signatureFISValid)
    {
        printf("\tSATA Signature FIS:\n");
        print_FIS(info->sataSignature, sizeof(info->sataSignature));
    }
}
