/*
 * Reaches single physical drives behind a CISS RAID controller, addressed by handles such as
 * "ciss:sg0:3", through the ioctls of the controller's device node. Opening a drive parses the
 * handle, probes the node, then asks the controller for its physical LUN list and keeps the eight
 * address bytes at the drive's index. Commands sent later copy those bytes into their request, so
 * the location must be known before drive I/O starts. The scan functions walk a shared linked list
 * of RAID handles, count or open the drives behind each matching node, and unlink entries they
 * have dealt with.
 */
#include "ciss_helper.h"

#include "checked_allocation.h"
#include "device_helpers.h"
#include "os_device_seam.h"
#include "raid_devices.h"
#include "raid_list_arguments.h"
#include "scsi_send_path.h"
#include "time_utils.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr uint16_t CISS_DEFAULT_TIMEOUT_SECONDS = 15;
// The timeout field of both requests is 16 bits wide, so this is the largest wait that can be
// passed on.
constexpr uint32_t CISS_LARGEST_TIMEOUT_SECONDS = 65535;
constexpr uint8_t CISS_ALIGNMENT = 8;
// The answer to the physical LUN report is an 8-byte header followed by 8-byte entries; entry n
// therefore starts at byte 8 + 8 * n.
constexpr uint32_t LUN_ENTRY_LENGTH = 8;
constexpr uint32_t LUN_LIST_HEADER_LENGTH = 8;
constexpr uint32_t MAX_DRIVE_NUMBER = 65535;
// The driver writes its PCI record into a buffer of this size; a smaller one would be overrun by
// the ioctl.
constexpr uint8_t CISS_PCI_INFO_LENGTH = 8;

// ---- Handles -----------------------------------------------------------------

struct cissHandleFields
{
    // Set last, after every check has passed. While it is false, node and driveNumber keep their
    // defaults and refusal holds the reason.
    bool valid = false;
    std::string node;          // "/dev/" + device name
    uint32_t driveNumber = 0;
    std::string refusal;       // why a handle of the CISS form was refused
};

// A text shorter than the prefix compares unequal, because substr stops at the end of the text
// instead of reading past it.
bool starts_With(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The parts between colons; empty parts are skipped, as a tokenizer does.
std::vector<std::string_view> tokens_Of(std::string_view text)
{
    // "ciss:sg0:3" gives "ciss", "sg0" and "3", and "ciss::sg0:3" gives the same three. The views
    // point into the caller's text, which must outlive them.
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at <= text.size())
    {
        // With no further colon, end becomes the text size, so the last part is taken and at moves
        // to size + 1, which ends the loop.
        const size_t end = std::min(text.find(':', at), text.size());
        if (end > at)
        {
            parts.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return parts;
}

// Checks run from the general form to the single parts, and the first one that fails supplies the
// refusal text. Only the first three parts are looked at; anything after a further colon is
// ignored.
cissHandleFields read_CISS_Handle(const char* handle)
{
    cissHandleFields fields;
    if (handle == nullptr || !starts_With(handle, "ciss"))
    {
        fields.refusal = "it does not begin with ciss";
        return fields;
    }
    const std::vector<std::string_view> parts = tokens_Of(handle);
    if (parts.size() < 3)
    {
        fields.refusal = "it needs the form ciss:<device>:<drive number>";
        return fields;
    }
    const std::string_view name = parts[1];
    if (!(starts_With(name, "sg") || starts_With(name, "ciss") || starts_With(name, "smartpqi")))
    {
        fields.refusal = "the device name must begin with sg, ciss or smartpqi";
        return fields;
    }
    // The device name becomes a node under /dev: it never leaves /dev and is never cut short.
    if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos)
    {
        fields.refusal = "the device name may not hold \"/\" or \"..\"";
        return fields;
    }
    // The sum leaves out the terminating zero, so a total equal to the limit is already one
    // character too long.
    if (name.size() + strlen("/dev/") >= OS_CISS_HANDLE_MAX_LENGTH)
    {
        fields.refusal = "the device name is too long";
        return fields;
    }
    const std::string_view number = parts[2];
    uint32_t drive = 0;
    // The number part can't be empty here, since the tokenizer drops empty parts.
    for (const char digit : number)
    {
        if (digit < '0' || digit > '9')
        {
            fields.refusal = "the drive number must be a decimal number";
            return fields;
        }
        drive = drive * 10 + static_cast<uint32_t>(digit - '0');
        // Checked after every digit, so the value never exceeds 65535 before the next
        // multiplication: the largest interim result is 655359, and a long run of digits can't
        // wrap around to a small drive number. Leading zeros are accepted, so "007" is drive 7.
        if (drive > MAX_DRIVE_NUMBER)
        {
            fields.refusal = "the drive number is above 65535";
            return fields;
        }
    }
    fields.valid = true;
    fields.node = "/dev/" + std::string(name);
    fields.driveNumber = drive;
    return fields;
}

// Longer text is cut to N - 1 characters, so the field always ends in a zero byte. N comes from
// the array itself; a pointer won't compile here.
template <size_t N>
void copy_Cut(char (&field)[N], std::string_view text)
{
    const size_t length = std::min(text.size(), N - 1);
    memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Frees the record but leaves its descriptor alone, so callers close that first. Clearing the
// pointer matters: the send and close functions take a null pointer to mean that no controller is
// attached.
void release_Attachment(tDevice* device)
{
    delete device->os_info.cissDeviceData;
    device->os_info.cissDeviceData = nullptr;
}

// A harmless query serves as the probe: a node whose driver doesn't know the request makes the
// ioctl fail. The returned PCI data is dropped, only the result counts.
bool supports_CISS_IOCTLs(int fd)
{
    uint8_t pciInfo[CISS_PCI_INFO_LENGTH] = {};
    return os_Ioctl(fd, CCISS_GETPCIINFO_REQUEST, pciInfo) == 0;
}

// The context borrows both buffers. The data buffer must hold CISS_REPORT_LUNS_LENGTH bytes and
// the sense buffer SPC3_SENSE_LEN, and both must live until the command has returned.
ScsiIoCtx report_Physical_Luns_Context(tDevice* device, uint8_t* data, uint8_t* sense)
{
    ScsiIoCtx ctx{};
    ctx.device = device;
    const uint8_t cdb[12] = {CISS_REPORT_PHYSICAL_LUNS, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x08, 0, 0};
    memcpy(ctx.cdb, cdb, sizeof(cdb));
    ctx.cdbLength = sizeof(cdb);
    ctx.direction = XFER_DATA_IN;
    ctx.pdata = data;
    ctx.dataLength = CISS_REPORT_LUNS_LENGTH;
    ctx.psense = sense;
    ctx.senseDataSize = SPC3_SENSE_LEN;
    ctx.timeout = CISS_DEFAULT_TIMEOUT_SECONDS;
    return ctx;
}

// The length is big-endian and counts bytes, not entries: 00 00 00 18 means 24 bytes, which is
// three entries of 8.
uint32_t lun_List_Length(const uint8_t* data)
{
    return static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
           static_cast<uint32_t>(data[2]) << 8 | data[3];
}

// Entries the answer holds: as many as its list length names and the buffer carries.
uint32_t lun_Entries(const uint8_t* data)
{
    // The named length comes from the controller and may be larger than the buffer, so it is
    // capped by the room behind the header. Indexes below the result can be read without leaving
    // the buffer.
    const uint32_t named = lun_List_Length(data) / LUN_ENTRY_LENGTH;
    const uint32_t room = (CISS_REPORT_LUNS_LENGTH - LUN_LIST_HEADER_LENGTH) / LUN_ENTRY_LENGTH;
    return std::min(named, room);
}

// Needs an attached record with an open handle, the drive number and the minimum alignment already
// set. During an open the record is freshly value-initialized, so this report goes out before any
// drive address has been filled in; its answer supplies the address for later commands.
[[nodiscard]] opStatus get_Physical_Device_Location_Data(tDevice* device)
{
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(CISS_REPORT_LUNS_LENGTH, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const uint8_t cdb[12] = {CISS_REPORT_PHYSICAL_LUNS, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x08, 0, 0};
    const opStatus status =
        scsi_Send_Cdb_Int(device, cdb, sizeof(cdb), data.get(), CISS_REPORT_LUNS_LENGTH, XFER_DATA_IN,
                          device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, CISS_DEFAULT_TIMEOUT_SECONDS);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    cissDeviceInfo& info = *device->os_info.cissDeviceData;
    // A nonzero byte 4 marks an answer format this code doesn't read. Drive numbers count from 0,
    // so with three entries drive 2 is the last valid one and drive 3 is refused.
    if (data[4] != 0 || info.driveNumber >= lun_Entries(data.get()))
    {
        return STATUS_NOT_SUPPORTED;
    }
    // For drive 2 this copies bytes 24 to 31: 8 of header plus two entries of 8.
    memcpy(info.physicalLocation, data.get() + LUN_LIST_HEADER_LENGTH + LUN_ENTRY_LENGTH * info.driveNumber,
           LUN_ENTRY_LENGTH);
    return STATUS_SUCCESS;
}

// ---- Pass-through ------------------------------------------------------------

const char* scsi_Status_Name(uint8_t status)
{
    switch (status)
    {
    case 0x00:
        return "Good";
    case 0x02:
        return "Check Condition";
    case 0x04:
        return "Condition Met";
    case 0x08:
        return "Busy";
    case 0x10:
        return "Intermediate";
    case 0x14:
        return "Intermediate Condition Met";
    case 0x18:
        return "Reservation Conflict";
    case 0x22:
        return "Command Terminated";
    case 0x28:
        return "Task Set Full";
    case 0x30:
        return "ACA Active";
    case 0x40:
        return "Task Aborted";
    default:
        // Null tells the caller to print the raw status byte instead of a name.
        return nullptr;
    }
}

// Indexed directly by the command status, so the order must follow the values of the CISS_CMD
// constants. The bounds check in print_Command_Status uses the array's size, so an added name
// extends it by itself.
constexpr const char* commandStatusNames[] = {
    "CISS Success",          "",   // target status: printed with the SCSI status
    "CISS Data Underrun",    "CISS Data Overrun",    "CISS Invalid",          "CISS Protocol Error",
    "CISS Hardware Error",   "CISS Connection Lost", "CISS Command Aborted",  "CISS Abort Failed",
    "CISS Unsolicited Abort", "CISS Timeout",        "CISS Unabortable",
};

// Success means that the command was carried to the drive and answered, not that the drive
// accepted it. Check Condition (0x02) therefore counts as success and the caller judges the sense
// data, while Busy, Reservation Conflict and Task Set Full count as pass-through failures. An
// underrun is a success too, with the shortfall reported as the residual.
opStatus status_Of(uint16_t commandStatus, uint8_t scsiStatus)
{
    switch (commandStatus)
    {
    case CISS_CMD_SUCCESS:
    case CISS_CMD_DATA_UNDERRUN:
    case CISS_CMD_DATA_OVERRUN:
        return STATUS_SUCCESS;
    case CISS_CMD_TARGET_STATUS:
        switch (scsiStatus)
        {
        case 0x00:
        case 0x02:
        case 0x04:
        case 0x10:
        case 0x14:
        case 0x22:
            return STATUS_SUCCESS;
        default:
            return STATUS_OS_PASSTHROUGH_FAILURE;
        }
    case CISS_CMD_INVALID:
        return STATUS_OS_COMMAND_BLOCKED;
    case CISS_CMD_TIMEOUT:
        return STATUS_COMMAND_TIMEOUT;
    default:
        return STATUS_OS_PASSTHROUGH_FAILURE;
    }
}

void print_Command_Status(uint16_t commandStatus, uint8_t scsiStatus, const uint8_t* moreErrorInfo)
{
    // Must come before the table lookup, whose entry for this status is empty.
    if (commandStatus == CISS_CMD_TARGET_STATUS)
    {
        printf("CISS Target Status: ");
        if (const char* name = scsi_Status_Name(scsiStatus))
        {
            printf("%s\n", name);
        }
        else
        {
            printf("Unknown: %02X\n", scsiStatus);
        }
        return;
    }
    if (commandStatus >= std::size(commandStatusNames))
    {
        printf("CISS unknown error: %u\n", commandStatus);
        return;
    }
    printf("%s\n", commandStatusNames[commandStatus]);
    if (commandStatus == CISS_CMD_INVALID)
    {
        uint32_t value = 0;
        // Copied byte by byte because the four bytes lie inside a byte array with no promise of
        // alignment. They are read in the host's byte order.
        memcpy(&value, moreErrorInfo + 4, sizeof(value));
        printf("\toffense_size  = %u\n", moreErrorInfo[2]);
        printf("\toffense_num   = %u\n", moreErrorInfo[3]);
        printf("\toffense_value = %u\n", value);
    }
}

// Zero means the caller named no timeout and gives 15 seconds. Larger values are capped before the
// cast: 70000 becomes 65535, where a bare cast would wrap it to 4464.
uint16_t request_Timeout(uint32_t seconds)
{
    if (seconds == 0)
    {
        return CISS_DEFAULT_TIMEOUT_SECONDS;
    }
    return static_cast<uint16_t>(std::min(seconds, CISS_LARGEST_TIMEOUT_SECONDS));
}

bool type_Byte(eDataTransferDirection direction, uint8_t* type)
{
    switch (direction)
    {
    case XFER_NO_DATA:
        *type = CISS_TYPE_NO_DATA;
        return true;
    case XFER_DATA_OUT:
        *type = CISS_TYPE_WRITE;
        return true;
    case XFER_DATA_IN:
        *type = CISS_TYPE_READ;
        return true;
    default:
        // The type byte is left untouched here; both callers refuse the request before anything is
        // sent.
        return false;
    }
}

// Both requests share their first 76 bytes; Request is one of the two.
template <typename Request>
[[nodiscard]] opStatus issue_Request(ScsiIoCtx& ctx, Request& request, unsigned long code, const char* name)
{
    // Callers have already checked that a controller is attached, that the CDB fits the request
    // and that the direction and buffer are filled in. This part adds the address, CDB and
    // timeout, sends the request and carries the outcome back into the context and the device.
    tDevice* device = ctx.device;
    const cissDeviceInfo& info = *device->os_info.cissDeviceData;
    const uint32_t verbosity = device->verbosityLevel;
    // This address selects the drive behind the controller; the descriptor alone names only the
    // controller's node.
    memcpy(request.lunInfo, info.physicalLocation, sizeof(request.lunInfo));
    request.cdbLength = ctx.cdbLength;
    request.timeout = request_Timeout(ctx.timeout);
    memcpy(request.cdb, ctx.cdb, ctx.cdbLength);

    krvtimer_t timer{};
    start_Timer(&timer);
    errno = 0;
    const int result = os_Ioctl(info.cissHandle, code, &request);
    // Saved at once, since the timer and print calls below may change errno.
    const int error = errno;
    stop_Timer(&timer);
    device->drive_info.lastCommandTimeNanoSeconds = timer_Elapsed_Ns(timer);
    opStatus status = STATUS_SUCCESS;
    if (result < 0)
    {
        // When the ioctl itself fails, the request holds no answer, so the sense buffer and the
        // residual keep what the caller had in them.
        device->os_info.lastRecordedError = error;
        if (verbosity >= 3)
        {
            print_Errno_Text(error);
        }
        status = STATUS_OS_PASSTHROUGH_FAILURE;
    }
    else
    {
        if (ctx.psense != nullptr && ctx.senseDataSize != 0)
        {
            // Cleared first so that sense bytes of an earlier command can't be taken for this
            // one's. The copy is then limited by the caller's buffer, the length the controller
            // reported and the size of the request's sense field, whichever is smallest.
            memset(ctx.psense, 0, ctx.senseDataSize);
            memcpy(ctx.psense, request.senseInfo,
                   std::min<uint32_t>({ctx.senseDataSize, request.senseLength, CISS_SENSE_INFO_LENGTH}));
        }
        status = status_Of(request.commandStatus, request.scsiStatus);
        // The controller says how much of the data phase did not move.
        ctx.residual = ctx.direction == XFER_NO_DATA ? 0 : std::min<uint32_t>(request.residualCount, ctx.dataLength);
        if (verbosity >= 3)
        {
            print_Command_Status(request.commandStatus, request.scsiStatus, request.moreErrorInfo);
        }
    }
    if (verbosity >= 3)
    {
        print_Function_Return_Status(name, status);
    }
    return status;
}

// Gives a request that is turned down before the ioctl the same closing message as one that was
// sent, and hands the status back unchanged.
[[nodiscard]] opStatus refused_Request(const tDevice* device, const char* name, opStatus status)
{
    if (device->verbosityLevel >= 3)
    {
        print_Function_Return_Status(name, status);
    }
    return status;
}

struct tDeviceDeleter
{
    void operator()(tDevice* device) const { delete device; }
};

// The node of a RAID list entry: the handle when it names a /dev path, else under /dev.
std::string node_Of(const raidHandleToScan& entry)
{
    // strnlen bounds the read to the array, so a handle that fills it without a terminating zero
    // is still read correctly. "sg3" becomes "/dev/sg3"; a handle that already holds "/dev/" is
    // kept.
    const std::string handle(entry.handle, strnlen(entry.handle, RAID_HANDLE_STRING_MAX_LEN));
    const std::string node = handle.find("/dev/") != std::string::npos ? handle : "/dev/" + handle;
    return node.substr(0, CISS_HANDLE_MAX_LENGTH - 1);
}

bool is_CISS_Candidate(const raidHandleToScan& entry)
{
    // Entries with an unknown hint are tried as well, because the ioctl probe decides later
    // whether the node really belongs to a CISS driver.
    return (entry.raidHint & (RAID_HINT_CISS | RAID_HINT_UNKNOWN)) != 0;
}

// "/dev/sg3" gives "sg3". The directory has to go because the handle parser refuses a device name
// with a slash.
std::string base_Name(const std::string& node)
{
    const size_t slash = node.rfind('/');
    return slash == std::string::npos ? node : node.substr(slash + 1);
}
} // namespace

// Applies the full set of handle rules without opening anything, so true says nothing about
// whether the node or the drive exists.
bool parse_CISS_Handle(const char* handle)
{
    return read_CISS_Handle(handle).valid;
}

// Looks at the prefix alone: "ciss:sg0" has the form, yet parse_CISS_Handle refuses it for lack of
// a drive number.
bool is_CISS_Handle_Form(const char* handle)
{
    return handle != nullptr && starts_With(handle, "ciss");
}

// Once the record is attached, each failing step undoes what came before it: the descriptor is
// closed if it was opened, and the record is freed. A failed open thus leaves no attachment, and
// send_CISS_IO then answers STATUS_BAD_PARAMETER.
[[nodiscard]] opStatus open_CISS_RAID_Device(const char* handle, tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!validate_Version_Block(device->versionBlock))
    {
        return STATUS_LIBRARY_MISMATCH;
    }
    // Copied before the handle is checked, so a device whose handle is refused still carries the
    // name it was asked for.
    copy_Cut(device->os_info.name, handle != nullptr ? handle : "");
    const cissHandleFields fields = read_CISS_Handle(handle);
    if (!fields.valid)
    {
        printf("The handle %s is not a CISS handle: %s.\n", handle != nullptr ? handle : "(none)",
               fields.refusal.c_str());
        return STATUS_FAILURE;
    }
    device->os_info.fileDescriptor = -1;
    auto* info = new (std::nothrow) cissDeviceInfo{};
    if (info == nullptr)
    {
        return STATUS_FAILURE;
    }
    // Marks the record as having no descriptor yet, since the zero from value initialization would
    // be a valid one.
    info->cissHandle = -1;
    device->os_info.cissDeviceData = info;
    const int fd = os_Open_Node(fields.node.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
    {
        // Read before the release, which could change errno.
        device->os_info.lastRecordedError = errno;
        release_Attachment(device);
        return STATUS_FILE_OPEN_ERROR;
    }
    info->cissHandle = fd;
    if (!supports_CISS_IOCTLs(fd))
    {
        os_Close_Node(fd);
        release_Attachment(device);
        return STATUS_NOT_SUPPORTED;
    }
    info->driveNumber = fields.driveNumber;
    info->smartpqi = false;
    device->drive_info.driveType = SCSI_DRIVE;
    device->drive_info.interfaceType = RAID_INTERFACE;
    // Everything from the drive number to the descriptor is set before the location query, because
    // that query is itself a command sent through this device and relies on the handle and the
    // alignment.
    device->issue_io = send_CISS_IO;
    copy_Cut(device->os_info.friendlyName, handle);
    device->os_info.minimumAlignment = CISS_ALIGNMENT;
    device->drive_info.passThroughHackSet.FDMA = true;
    // The same descriptor is now held in two places, here and in the attached record. It is closed
    // once, through the record, and both are then reset.
    device->os_info.fileDescriptor = fd;

    const opStatus located = get_Physical_Device_Location_Data(device);
    if (located != STATUS_SUCCESS)
    {
        os_Close_Node(fd);
        device->os_info.fileDescriptor = -1;
        release_Attachment(device);
    }
    return located;
}

[[nodiscard]] opStatus close_CISS_RAID_Device(tDevice* device)
{
    // A device already closed has no record, so a second close ends here with
    // STATUS_MEMORY_FAILURE and does not close the descriptor number again.
    if (device == nullptr || device->os_info.cissDeviceData == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    cissDeviceInfo& info = *device->os_info.cissDeviceData;
    errno = 0;
    if (os_Close_Node(info.cissHandle) != 0)
    {
        // The descriptor is still open: the record keeps it, so a later close can release it.
        device->os_info.lastRecordedError = errno;
        return STATUS_FAILURE;
    }
    // Written before the release, since info refers into the record that release_Attachment
    // deletes.
    info.cissHandle = -1;
    device->os_info.lastRecordedError = 0;
    device->os_info.fileDescriptor = -1;
    release_Attachment(device);
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus send_CISS_IO(ScsiIoCtx* scsiIoCtx)
{
    if (scsiIoCtx == nullptr || scsiIoCtx->device == nullptr || scsiIoCtx->device->os_info.cissDeviceData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The big request is used only when the data is too long for the normal one and the record
    // says it is available. Without it, a long transfer still goes to ciss_Passthrough, which
    // refuses it with STATUS_OS_COMMAND_NOT_AVAILABLE.
    if (scsiIoCtx->dataLength > CISS_MAX_PASSTHROUGH_LENGTH &&
        scsiIoCtx->device->os_info.cissDeviceData->bigPassthroughAvailable)
    {
        return ciss_Big_Passthrough(scsiIoCtx);
    }
    return ciss_Passthrough(scsiIoCtx);
}

[[nodiscard]] opStatus ciss_Passthrough(ScsiIoCtx* scsiIoCtx)
{
    if (scsiIoCtx == nullptr || scsiIoCtx->device == nullptr || scsiIoCtx->device->os_info.cissDeviceData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ScsiIoCtx& ctx = *scsiIoCtx;
    const tDevice* device = ctx.device;
    constexpr const char* name = "Ciss Passthrough";
    if (device->verbosityLevel >= 3)
    {
        printf("Sending CISS Passthrough command\n");
    }
    // Both limits protect what follows: the CDB is copied into a fixed array of the request, and
    // the data length is narrowed to 16 bits. CISS_MAX_PASSTHROUGH_LENGTH must therefore stay at
    // or below 65535.
    if (ctx.cdbLength > CISS_MAX_CDB_LENGTH || ctx.dataLength > CISS_MAX_PASSTHROUGH_LENGTH)
    {
        return refused_Request(device, name, STATUS_OS_COMMAND_NOT_AVAILABLE);
    }
    if (device->os_info.cissDeviceData->smartpqi)
    {
        return STATUS_BAD_PARAMETER;
    }
    cissIoctlCommand request{};
    if (!type_Byte(ctx.direction, &request.typeAttributeDirection))
    {
        return refused_Request(device, name, STATUS_OS_COMMAND_NOT_AVAILABLE);
    }
    // Without a data phase the buffer pointer and size stay zero from the initialization, even if
    // the context still carries a pointer or length.
    if (ctx.direction != XFER_NO_DATA)
    {
        request.buffer = ctx.pdata;
        request.bufferSize = static_cast<uint16_t>(ctx.dataLength);
    }
    return issue_Request(ctx, request, CCISS_PASSTHRU_REQUEST, name);
}

[[nodiscard]] opStatus ciss_Big_Passthrough(ScsiIoCtx* scsiIoCtx)
{
    if (scsiIoCtx == nullptr || scsiIoCtx->device == nullptr || scsiIoCtx->device->os_info.cissDeviceData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ScsiIoCtx& ctx = *scsiIoCtx;
    const tDevice* device = ctx.device;
    constexpr const char* name = "Ciss Big Passthrough";
    if (ctx.cdbLength > CISS_MAX_CDB_LENGTH || ctx.dataLength > CISS_MAX_BIG_PASSTHROUGH_LENGTH)
    {
        return refused_Request(device, name, STATUS_OS_COMMAND_NOT_AVAILABLE);
    }
    if (device->verbosityLevel >= 3)
    {
        printf("Sending CISS Big Passthrough\n");
    }
    cissBigIoctlCommand request{};
    if (!type_Byte(ctx.direction, &request.typeAttributeDirection))
    {
        return refused_Request(device, name, STATUS_OS_COMMAND_NOT_AVAILABLE);
    }
    if (ctx.direction != XFER_NO_DATA)
    {
        request.buffer = ctx.pdata;
        // Both sizes carry the whole length, so the transfer is described as one piece rather than
        // split into several.
        request.mallocSize = ctx.dataLength;
        request.bufferSize = ctx.dataLength;
    }
    return issue_Request(ctx, request, CCISS_BIG_PASSTHRU_REQUEST, name);
}

// Works on a bare descriptor, before any drive is opened, by building a temporary device around
// it. The descriptor stays the caller's to close. If the command fails, count is not written.
[[nodiscard]] opStatus get_CISS_Physical_LUN_Count(int fileDescriptor, uint32_t* count)
{
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(CISS_REPORT_LUNS_LENGTH, CISS_ALIGNMENT);
    std::unique_ptr<tDevice, tDeviceDeleter> pseudo(new (std::nothrow) tDevice{});
    if (!data || !pseudo)
    {
        return STATUS_MEMORY_FAILURE;
    }
    (void)set_Version_Block(&pseudo->versionBlock);
    // This record lives on the stack, so it must never reach release_Attachment, which would
    // delete it. The pointer is taken out of the temporary device again as soon as the command
    // returns.
    cissDeviceInfo controller{};
    controller.cissHandle = fileDescriptor;
    pseudo->os_info.cissDeviceData = &controller;
    pseudo->os_info.minimumAlignment = CISS_ALIGNMENT;
    ScsiIoCtx ctx = report_Physical_Luns_Context(pseudo.get(), data.get(), pseudo->drive_info.lastCommandSenseData);
    const opStatus status = ciss_Passthrough(&ctx);
    pseudo->os_info.cissDeviceData = nullptr;
    if (status == STATUS_SUCCESS && count != nullptr)
    {
        // The buffer started zeroed, so a command that reports success but moved no data yields a
        // count of 0. An unknown format also gives 0, with the status still a success.
        if (data[4] == 0)
        {
            *count = lun_Entries(data.get());
        }
        else
        {
            printf("Unknown data return format when looking for CISS devices.\n");
            *count = 0;
        }
    }
    return status;
}

// Entries that answer the CISS probe are taken off the list even when their drive count can't be
// read; the others stay for whoever walks the list next. A list that has been through this
// function no longer offers those controllers to open_CISS_RAID_Devices.
[[nodiscard]] opStatus get_CISS_RAID_Device_Count(uint32_t* numberOfDevices, uint64_t flags,
                                                  raidHandleToScan** beginningOfList)
{
    (void)flags;
    // With no list the count is left unwritten, so the caller should set it beforehand.
    if (beginningOfList == nullptr || *beginningOfList == nullptr)
    {
        return STATUS_SUCCESS;
    }
    uint32_t total = 0;
    raidHandleToScan* previous = nullptr;
    raidHandleToScan* entry = *beginningOfList;
    while (entry != nullptr)
    {
        if (!is_CISS_Candidate(*entry))
        {
            previous = entry;
            entry = entry->next;
            continue;
        }
        const std::string node = node_Of(*entry);
        const int fd = os_Open_Node(node.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
        {
            printf("Failed to open handle with error: ");
            print_Errno_Text(errno);
            printf("\n");
            previous = entry;
            entry = entry->next;
            continue;
        }
        if (supports_CISS_IOCTLs(fd))
        {
            uint32_t luns = 0;
            if (get_CISS_Physical_LUN_Count(fd, &luns) == STATUS_SUCCESS)
            {
                total += luns;
            }
            // Decided before the removal, because the entry may not be used afterwards. The
            // removal's result becomes the current entry and previous stays where it is; if the
            // head was removed, the caller's list pointer has to move along.
            const bool first = entry == *beginningOfList;
            entry = remove_RAID_Handle(entry, previous);
            if (first)
            {
                *beginningOfList = entry;
            }
        }
        else
        {
            previous = entry;
            entry = entry->next;
        }
        os_Close_Node(fd);
    }
    if (numberOfDevices != nullptr)
    {
        *numberOfDevices = total;
    }
    return STATUS_SUCCESS;
}

// Fills the caller's array from the front, one record for each drive number of each controller,
// until the list or the array runs out. Records whose open failed keep their slot, so a success in
// a later slot is possible and callers must check each record.
[[nodiscard]] opStatus open_CISS_RAID_Devices(tDevice* ptrToDeviceList, uint32_t sizeInBytes,
                                              tVersionBlock versionBlock, uint64_t flags,
                                              raidHandleToScan** beginningOfList, raidDriveOpener openDrive)
{
    if (const auto refusal = check_RAID_List_Arguments(ptrToDeviceList, sizeInBytes, versionBlock, beginningOfList))
    {
        return *refusal;
    }
    const uint32_t capacity = sizeInBytes / sizeof(tDevice);
    uint32_t used = 0;
    uint32_t failed = 0;
    raidHandleToScan* previous = nullptr;
    raidHandleToScan* entry = *beginningOfList;
    while (entry != nullptr && used < capacity)
    {
        if (!is_CISS_Candidate(*entry))
        {
            previous = entry;
            entry = entry->next;
            continue;
        }
        const std::string node = node_Of(*entry);
        const int fd = os_Open_Node(node.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
        {
            previous = entry;
            entry = entry->next;
            continue;
        }
        uint32_t luns = 0;
        // Unlike the counting function, this leaves the entry on the list when the drive count
        // fails or is zero.
        if (supports_CISS_IOCTLs(fd) && get_CISS_Physical_LUN_Count(fd, &luns) == STATUS_SUCCESS && luns != 0)
        {
            const std::string base = base_Name(node);
            for (uint32_t drive = 0; drive < luns && used < capacity; ++drive)
            {
                char handle[CISS_HANDLE_MAX_LENGTH] = {};
                // A node "/dev/sg3" with three drives gives "ciss:sg3:0", "ciss:sg3:1" and
                // "ciss:sg3:2", the form read_CISS_Handle takes apart again.
                snprintf(handle, sizeof(handle), "ciss:%s:%u", base.c_str(), drive);
                tDevice& record = ptrToDeviceList[used++];
                // The verbosity set by the caller is the one field that survives the clearing. The
                // version block has to be put back before the open, since open_CISS_RAID_Device
                // checks it first.
                const uint32_t verbosity = record.verbosityLevel;
                memset(&record, 0, sizeof(tDevice));
                record.verbosityLevel = verbosity;
                record.versionBlock = versionBlock;
                record.deviceFlags = flags;
                if (openDrive(handle, &record) != STATUS_SUCCESS)
                {
                    ++failed;
                }
            }
            const bool first = entry == *beginningOfList;
            entry = remove_RAID_Handle(entry, previous);
            if (first)
            {
                *beginningOfList = entry;
            }
        }
        else
        {
            previous = entry;
            entry = entry->next;
        }
        // Closes only the descriptor used for probing and counting; open_CISS_RAID_Device opens
        // the node anew for each drive.
        os_Close_Node(fd);
    }
    // A list that found no drive to open has not failed: the scan of the
    // other drives stands.
    if (used == 0)
    {
        return STATUS_SUCCESS;
    }
    // With four drives tried, four failures give STATUS_FAILURE, one to three give the warning,
    // and none gives success.
    if (failed == used)
    {
        return STATUS_FAILURE;
    }
    return failed != 0 ? STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED : STATUS_SUCCESS;
}
