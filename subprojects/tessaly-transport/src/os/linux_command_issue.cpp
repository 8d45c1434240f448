/*
 * Sends SCSI commands, NVMe commands and resets to a drive through Linux ioctls and turns the
 * driver's answer into an opStatus. The send functions and the SCSI resets use the descriptor
 * already open in the device record, while the NVMe reset opens the controller's node for itself.
 * Both send functions leave the elapsed time, and the errno of a failed ioctl, in that record. The
 * meaning of success differs: send_sg_io can return STATUS_SUCCESS for a command the drive
 * rejected with sense data, which the caller must then read, whereas send_NVMe_IO reports a
 * non-zero drive status as STATUS_COMMAND_FAILURE.
 */
#include "linux_command_issue.h"

#include "device_helpers.h"
#include "os_device_seam.h"
#include "scsi_opcodes.h"
#include "time_utils.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
constexpr int SG_DIRECTION_UNKNOWN = -5;   // two-way transfers: the driver works out the direction
constexpr int HOST_STATUS_INTERNAL_ADAPTER_ERROR = 7;
constexpr int ADDRESS_FAMILY_NOT_SUPPORTED = 97;   // what SG_SCSI_RESET answers without the reset

// A reset may keep the device busy for a while; poll it, but not forever.
constexpr unsigned RESET_BUSY_POLLS = 600;
// 600 polls of 100 ms make about 60 seconds of waiting before sg_Reset gives up.
constexpr uint32_t RESET_BUSY_POLL_MS = 100;

void print_Errno_Line(int errorNumber)
{
    printf("Error: ");
    print_Errno_Text(errorNumber);
}

struct tStatusName
{
    unsigned value;
    const char* text;
};

// Masked values are the SCSI status byte shifted right by one: Reservation Conflict, 18h on the
// wire, appears here as 0Ch. The values have gaps, so this table is searched by value, unlike the
// two below.
constexpr tStatusName maskedStatusNames[] = {
    {0x00, " - Good"},
    {0x01, " - Check Condition"},
    {0x02, " - Condition Good"},
    {0x04, " - Busy"},
    {0x08, " - Intermediate Good"},
    {0x0A, " - Intermediate C Good"},
    {0x0C, " - Reservation Conflict"},
    {0x11, " - Command Terminated"},
    {0x14, " - Queue Full"},
    {0x20, " - Task Aborted"},
};

// Indexed by the host status itself, so the order of the entries is their meaning. Entry 7 is the
// one HOST_STATUS_INTERNAL_ADAPTER_ERROR stands for.
constexpr const char* hostStatusNames[] = {
    " - No Error",
    " - Could Not Connect",
    " - Bus Busy",
    " - Timed Out",
    " - Bad Target Device",
    " - Abort",
    " - Parity Error",
    " - Internal Adapter Error",
    " - SCSI Bus/Device Has Been Reset",
    " - Bad Interrupt",
    " - Forced Passthrough Past Mid-Layer",
    " - Soft Error, Retry?",
};

// Indexed by the low four bits of the driver status; the high four bits go to
// driver_Suggestion_Name. A status of 18h thus prints as sense data available with a suggested
// retry.
constexpr const char* driverStatusNames[] = {
    " - Driver OK",
    " - Driver Busy",
    " - Driver Soft Error",
    " - Driver Media Error",
    " - Driver Error",
    " - Driver Invalid",
    " - Driver Timeout",
    " - Driver Hard Error",
    " - Driver Sense Data Available",
};

const char* driver_Suggestion_Name(unsigned suggestion)
{
    switch (suggestion)
    {
    case 0:
        return "";
    case 1:
        return " - Suggest Retry";
    case 2:
        return " - Suggest Abort";
    case 3:
        return " - Suggest Remap";
    case 4:
        return " - Suggest Die";
    case 8:
        return " - Suggest Sense";
    default:
        return " - Unknown suggestion";
    }
}

const char* masked_Status_Name(unsigned status)
{
    for (const tStatusName& name : maskedStatusNames)
    {
        if (name.value == status)
        {
            return name.text;
        }
    }
    return " - Unknown Masked Status";
}

const char* host_Status_Name(unsigned status)
{
    // The bound comes from the table's own size, so an added entry is picked up without a change
    // here, and a status past the end gets the fallback text.
    return status < std::size(hostStatusNames) ? hostStatusNames[status] : " - Unknown Host Status";
}

const char* driver_Status_Name(unsigned status)
{
    return status < std::size(driverStatusNames) ? driverStatusNames[status] : " - Unknown Driver Error";
}

// Indexed by a two-bit field of the SG info word. All four values need an entry, because
// send_sg_io does no range check before the lookup.
constexpr const char* transferKindNames[] = {
    "SG IO Issued as Indirect IO",
    "SG IO Issued as Direct IO",
    "SG IO Issued as Mixed IO",
    "SG IO Issued as Unknown IO type",
};

// Shared body of the device, bus and host resets. It requests the reset, then polls until the
// driver no longer answers busy. A refused request returns at once with its errno recorded.
[[nodiscard]] opStatus sg_Reset(tDevice* device, int resetKind)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    int value = resetKind;
    if (os_Ioctl(device->os_info.fileDescriptor, SG_SCSI_RESET, &value) < 0)
    {
        device->os_info.lastRecordedError = errno;
        return errno == ADDRESS_FAMILY_NOT_SUPPORTED ? STATUS_OS_COMMAND_NOT_AVAILABLE : STATUS_OS_COMMAND_BLOCKED;
    }
    for (unsigned poll = 0; poll < RESET_BUSY_POLLS; ++poll)
    {
        // The variable still holds the reset kind on the first pass. SG_SCSI_RESET_NOTHING only
        // asks about the state, so polling does not start another reset.
        value = SG_SCSI_RESET_NOTHING;
        // Only EBUSY keeps the loop going. Any other error also ends it as success, since the
        // reset request itself was accepted earlier.
        if (os_Ioctl(device->os_info.fileDescriptor, SG_SCSI_RESET, &value) == 0 || errno != EBUSY)
        {
            return STATUS_SUCCESS;
        }
        sleep_Milliseconds(RESET_BUSY_POLL_MS);
    }
    device->os_info.lastRecordedError = EBUSY;
    if (device->verbosityLevel > 0)
    {
        printf("The device stayed busy after the reset\n");
    }
    return STATUS_OS_COMMAND_BLOCKED;
}

// The driver's pass-through record of an admin or NVM command: both views of
// the command share the offsets of the fields taken here.
nvme_passthru_cmd passthru_Record(const nvmeCmdCtx& ctx, uint16_t reserved, uint64_t dataAddress,
                                  uint32_t metadataLength, uint32_t timeoutMs)
{
    // Reading through the admin view is valid for an NVM command too because of the shared
    // offsets. The reserved field, data address and metadata length come in as parameters since
    // the two kinds of caller take them from different places.
    const nvmeAdminCommand& cmd = ctx.cmd.adminCmd;
    nvme_passthru_cmd record{};
    record.opcode = cmd.opcode;
    record.flags = cmd.flags;
    record.rsvd1 = reserved;
    record.nsid = cmd.nsid;
    record.cdw2 = cmd.cdw2;
    record.cdw3 = cmd.cdw3;
    record.metadata = cmd.metadata;
    record.addr = dataAddress;
    record.metadata_len = metadataLength;
    // The length comes from the context, not from the command, so dataSize must match the buffer
    // behind dataAddress.
    record.data_len = ctx.dataSize;
    record.cdw10 = cmd.cdw10;
    record.cdw11 = cmd.cdw11;
    record.cdw12 = cmd.cdw12;
    record.cdw13 = cmd.cdw13;
    record.cdw14 = cmd.cdw14;
    record.cdw15 = cmd.cdw15;
    record.timeout_ms = timeoutMs;
    return record;
}

// The driver's residual count within [0, dataLength]: a negative count (the
// device offered more than was asked) moved the whole buffer.
uint32_t data_Residual(int reported, uint32_t dataLength)
{
    if (reported <= 0)
    {
        return 0;
    }
    // With 512 bytes asked for, a count of 100 stays 100, -4 becomes 0 and 600 is cut to 512, so
    // dataLength minus the residual cannot wrap below zero.
    return std::min(static_cast<uint32_t>(reported), dataLength);
}

uint32_t nvme_Timeout_Milliseconds(uint32_t seconds)
{
    if (seconds == 0)
    {
        return DEFAULT_COMMAND_TIMEOUT_MS;
    }
    // UINT32_MAX / 1000 is 4294967. From that many seconds on the result is pinned to UINT32_MAX;
    // 4294966 seconds still multiplies out to 4294966000 without overflow.
    return seconds >= UINT32_MAX / 1000 ? UINT32_MAX : seconds * 1000;
}
} // namespace

// The device's default acts as a lower bound, not as a replacement: a command's 5 seconds with a
// default of 30 gives 30000 ms, while 60 seconds with the same default stays 60000 ms. A default
// of 0 sets no bound, and when both are 0 DEFAULT_COMMAND_TIMEOUT_MS applies.
uint32_t sg_Timeout_Milliseconds(uint32_t commandTimeoutSeconds, uint32_t deviceDefaultSeconds)
{
    uint32_t seconds = commandTimeoutSeconds;
    if (deviceDefaultSeconds != 0 && commandTimeoutSeconds < deviceDefaultSeconds)
    {
        seconds = deviceDefaultSeconds;
    }
    if (seconds == 0)
    {
        return DEFAULT_COMMAND_TIMEOUT_MS;
    }
    // Checked before multiplying, as the product would otherwise wrap to a short timeout.
    if (seconds >= UINT32_MAX / 1000)
    {
        return UINT32_MAX;
    }
    return seconds * 1000;
}

// Builds one SG_IO request from the context, issues it, and sorts the outcome in two stages: first
// whether the ioctl itself worked, then what the driver's three status fields say. Those fields
// lead to an error only when no sense data was written; with sense data the status stays
// STATUS_SUCCESS and the caller judges the command from the sense.
[[nodiscard]] opStatus send_sg_io(ScsiIoCtx* scsiIoCtx)
{
    if (scsiIoCtx == nullptr || scsiIoCtx->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Cleared before the remaining checks, so a rejected request does not show the sense flag of
    // an earlier command.
    scsiIoCtx->senseReturned = false;
    tDevice* device = scsiIoCtx->device;
    const uint32_t verbosity = device->verbosityLevel;
    if (verbosity >= 4)
    {
        printf("Sending command with send_IO\n");
    }
    // The kernel reads cmd_len bytes of the CDB; never past the context's array.
    if (scsiIoCtx->cdbLength == 0 || scsiIoCtx->cdbLength > SCSI_IO_CTX_MAX_CDB_LEN)
    {
        return STATUS_BAD_PARAMETER;
    }

    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = scsiIoCtx->cdbLength;
    io.cmdp = scsiIoCtx->cdb;
    io.dxfer_len = scsiIoCtx->dataLength;
    io.dxferp = scsiIoCtx->pdata;

    // Stands in when the caller gives no sense buffer. The bytes are lost on return, but the
    // driver still reports how many it wrote, and the status decisions below depend on that count.
    alignas(16) uint8_t localSense[SPC3_SENSE_LEN] = {};
    uint8_t* sense = localSense;
    uint32_t senseLength = SPC3_SENSE_LEN;
    if (scsiIoCtx->senseDataSize != 0 && scsiIoCtx->psense != nullptr)
    {
        sense = scsiIoCtx->psense;
        // Capped before the cast to unsigned char below: without a cap, a caller's length of 256
        // would turn into 0 and no sense could be stored.
        senseLength = std::min(scsiIoCtx->senseDataSize, SG_MAX_SENSE_LENGTH);
    }
    io.sbp = sense;
    io.mx_sb_len = static_cast<unsigned char>(senseLength);

    switch (scsiIoCtx->direction)
    {
    case XFER_NO_DATA:
        io.dxfer_direction = SG_DXFER_NONE;
        break;
    case XFER_DATA_IN:
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        break;
    case XFER_DATA_OUT:
        io.dxfer_direction = SG_DXFER_TO_DEV;
        break;
    case XFER_DATA_IN_OUT:
    case XFER_DATA_OUT_IN:
        io.dxfer_direction = SG_DIRECTION_UNKNOWN;
        break;
    default:
        if (verbosity >= 1)
        {
            printf("%s Didn't understand direction\n", "send_sg_io");
        }
        return STATUS_BAD_PARAMETER;
    }
    io.timeout = sg_Timeout_Milliseconds(scsiIoCtx->timeout, device->drive_info.defaultTimeoutSeconds);

    // Nothing further down decodes the sense into returnStatus, so these starting values are what
    // the caller finds after this call.
    scsiIoCtx->returnStatus = scsiStatus{0xFF, 0, 0, 0, 0};
    scsiIoCtx->residual = scsiIoCtx->dataLength;   // nothing has moved until the driver says otherwise

    opStatus status = STATUS_SUCCESS;
    krvtimer_t timer{};
    start_Timer(&timer);
    const int result = os_Ioctl(device->os_info.fileDescriptor, SG_IO, &io);
    // Taken before stop_Timer, which may make calls of its own that change errno. The value means
    // something only when result is negative.
    const int ioctlError = errno;
    stop_Timer(&timer);
    if (result < 0)
    {
        device->os_info.lastRecordedError = ioctlError;
        // The operating system refusing the command (a write to a disk it
        // keeps for itself) is a refusal, not a transport failure.
        status = ioctlError == EACCES || ioctlError == EPERM ? STATUS_PERMISSION_DENIED
                                                              : STATUS_OS_PASSTHROUGH_FAILURE;
        if (verbosity >= 3 && ioctlError != 0)
        {
            print_Errno_Line(ioctlError);
        }
    }

    if (result >= 0)
    {
        scsiIoCtx->residual = data_Residual(io.resid, scsiIoCtx->dataLength);
    }

    // Says that the driver wrote sense data somewhere, which may be the local buffer rather than
    // the caller's.
    const bool senseWritten = result >= 0 && io.sb_len_wr != 0;
    scsiIoCtx->senseReturned = senseWritten;
    if (verbosity >= 3)
    {
        // Bits 1 and 2 of info tell how the data moved: an info of 2 gives index 1, direct IO.
        printf("%s\n", transferKindNames[(io.info >> 1) & 0x03]);
    }
    // SG_INFO_CHECK is set when at least one status field needs a look. The masked, host and
    // driver checks run in that order and each may overwrite status, so the last one that applies
    // decides.
    if (result >= 0 && (io.info & SG_INFO_CHECK) != 0)
    {
        if (io.masked_status != 0)
        {
            if (verbosity >= 3)
            {
                printf("SG Masked Status = %02Xh%s\n", io.masked_status, masked_Status_Name(io.masked_status));
            }
            if (!senseWritten)
            {
                status = STATUS_OS_PASSTHROUGH_FAILURE;
                if (verbosity >= 3)
                {
                    printf("\t(Masked Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n");
                }
            }
        }
        if (io.host_status != 0)
        {
            if (verbosity >= 3)
            {
                printf("SG Host Status = %02Xh%s\n", io.host_status, host_Status_Name(io.host_status));
            }
            if (!senseWritten)
            {
                const uint8_t opcode = scsiIoCtx->cdb[0];
                // An adapter error on a security protocol command, with no sense, is reported as
                // blocked by the system rather than as a failed transport. A non-zero driver
                // status further down still replaces this result.
                if (io.host_status == HOST_STATUS_INTERNAL_ADAPTER_ERROR &&
                    (opcode == SCSI_SECURITY_PROTOCOL_IN || opcode == SCSI_SECURITY_PROTOCOL_OUT))
                {
                    status = STATUS_OS_COMMAND_BLOCKED;
                    if (verbosity >= 3)
                    {
                        printf("\tSpecial Case: Security Protocol Command Blocked\n");
                    }
                }
                else
                {
                    status = STATUS_OS_PASSTHROUGH_FAILURE;
                    if (verbosity >= 3)
                    {
                        printf("\t(Host Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n");
                    }
                }
            }
        }
        if (io.driver_status != 0)
        {
            if (verbosity >= 3)
            {
                printf("SG Driver Status = %02Xh%s%s\n", io.driver_status, driver_Status_Name(io.driver_status & 0x0F),
                       driver_Suggestion_Name(io.driver_status >> 4));
            }
            if (!senseWritten)
            {
                status = STATUS_OS_PASSTHROUGH_FAILURE;
                if (verbosity >= 3)
                {
                    printf("\t(Driver Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n");
                }
            }
        }
    }
    // Recorded for failed ioctls too; the residual is then the full data length, as set before the
    // call.
    device->drive_info.lastCommandTimeNanoSeconds = timer_Elapsed_Ns(timer);
    device->drive_info.lastCommandResidual = scsiIoCtx->residual;
    return status;
}

// Waits the pause configured in the device record, if there is one. send_NVMe_IO calls this itself
// after an issued command; send_sg_io does not, so its callers must do so where the pause is
// wanted.
void os_Command_Delay(const tDevice* device)
{
    if (device->commandDelayMs != 0)
    {
        sleep_Milliseconds(device->commandDelayMs);
    }
}

// Picks one of three driver routes: admin pass-through, the block read and write call, or NVM
// pass-through for other opcodes. All three run through the issue lambda, so timing and errno are
// taken alike, and the completion is filled in one place afterwards. A rejected request returns
// before anything is sent, leaving the recorded time unchanged and skipping the delay.
[[nodiscard]] opStatus send_NVMe_IO(nvmeCmdCtx* nvmeIoCtx)
{
    if (nvmeIoCtx == nullptr || nvmeIoCtx->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tDevice* device = nvmeIoCtx->device;
    const int fd = device->os_info.fileDescriptor;
    const uint32_t timeoutMs = nvme_Timeout_Milliseconds(nvmeIoCtx->timeout);
    nvmeCompletionData& completion = nvmeIoCtx->commandCompletionData;

    int result = 0;
    int ioctlError = 0;
    krvtimer_t timer{};
    bool hasResultDword = true;
    uint32_t resultDword = 0;
    // Captures by reference, so result, ioctlError and timer are set for the code after the
    // branches. errno is copied before the timer stops.
    const auto issue = [&](unsigned long request, void* argument) {
        start_Timer(&timer);
        result = os_Ioctl(fd, request, argument);
        ioctlError = errno;
        stop_Timer(&timer);
    };

    if (nvmeIoCtx->commandType == NVM_ADMIN_CMD)
    {
        const nvmeAdminCommand& cmd = nvmeIoCtx->cmd.adminCmd;
        nvme_passthru_cmd admin =
            passthru_Record(*nvmeIoCtx, cmd.rsvd1, cmd.addr, cmd.metadataLen, timeoutMs);
        issue(NVME_IOCTL_ADMIN_CMD, &admin);
        resultDword = admin.result;
    }
    else if (nvmeIoCtx->commandType == NVM_CMD)
    {
        const nvmCommand& cmd = nvmeIoCtx->cmd.nvmCmd;
        // In the NVM command set these opcodes are Write and Read. nvme_user_io has no timeout
        // field, so timeoutMs has no effect on this route.
        if (cmd.opcode == 0x01 || cmd.opcode == 0x02)
        {
            nvme_user_io io{};
            io.opcode = cmd.opcode;
            io.flags = cmd.flags;
            // Dword 12 carries control flags in its upper half and a zero-based block count in its
            // lower half: 40000007h gives control 4000h and nblocks 7, meaning 8 blocks.
            io.control = static_cast<uint16_t>(cmd.cdw12 >> 16);
            io.nblocks = static_cast<uint16_t>(cmd.cdw12 & 0xFFFF);
            io.metadata = cmd.metadata;
            io.addr = reinterpret_cast<uintptr_t>(nvmeIoCtx->ptrData);
            // The start block spans two dwords, and the cast has to precede the shift: cdw11 = 1
            // with cdw10 = 0 is block 100000000h.
            io.slba = (static_cast<uint64_t>(cmd.cdw11) << 32) | cmd.cdw10;
            io.dsmgmt = cmd.cdw13;
            io.reftag = cmd.cdw14;
            io.apptag = static_cast<uint16_t>(cmd.cdw15 & 0xFFFF);
            io.appmask = static_cast<uint16_t>(cmd.cdw15 >> 16);
            // This route carries no length: the driver moves whole blocks, so the
            // buffer must hold every block the command names.
            const uint64_t bytes = (static_cast<uint64_t>(io.nblocks) + 1) * device->drive_info.deviceBlockSize;
            // With nblocks 7 and 512-byte blocks, 4096 bytes are needed, and a smaller dataSize is
            // refused. A block size of 0 makes bytes 0 and is refused as well, since the length
            // could not be checked.
            if (nvmeIoCtx->ptrData == nullptr || bytes == 0 || bytes > nvmeIoCtx->dataSize)
            {
                return STATUS_BAD_PARAMETER;
            }
            issue(NVME_IOCTL_SUBMIT_IO, &io);
            // nvme_user_io has no result field, so dw0 must not be marked valid for reads and
            // writes.
            hasResultDword = false;
        }
        else
        {
            nvme_passthru_cmd pass =
                passthru_Record(*nvmeIoCtx, 0, reinterpret_cast<uintptr_t>(nvmeIoCtx->ptrData), 0, timeoutMs);
            issue(NVME_IOCTL_IO_CMD, &pass);
            resultDword = pass.result;
        }
    }
    else
    {
        return STATUS_BAD_PARAMETER;
    }

    opStatus status = STATUS_SUCCESS;
    if (result >= 0)
    {
        // The status field starts at bit 17 of completion dword 3, above the phase bit, so a
        // driver result of 2 is stored as 00040000h.
        completion.dw3 = static_cast<uint32_t>(result) << 17;
        completion.dw3Valid = true;
        if (hasResultDword)
        {
            completion.dw0 = resultDword;
            completion.dw0Valid = true;
        }
        // The driver hands back the drive's status: a non-zero one is a failed command.
        if (result != 0)
        {
            status = STATUS_COMMAND_FAILURE;
        }
    }
    else
    {
        // Without an answer from the drive the completion fields are left as the caller supplied
        // them.
        device->os_info.lastRecordedError = ioctlError;
        status = STATUS_OS_PASSTHROUGH_FAILURE;
        if (device->verbosityLevel >= 3 && ioctlError != 0)
        {
            print_Errno_Line(ioctlError);
        }
    }
    device->drive_info.lastCommandTimeNanoSeconds = timer_Elapsed_Ns(timer);
    os_Command_Delay(device);
    return status;
}

// This reset and the next two differ only in the scope given to sg_Reset, from the single device
// up to the whole host adapter. The wider ones also disturb other devices on the same bus or host.
[[nodiscard]] opStatus os_Reset_Device(tDevice* device)
{
    return sg_Reset(device, SG_SCSI_RESET_DEVICE);
}

[[nodiscard]] opStatus os_Reset_Bus(tDevice* device)
{
    return sg_Reset(device, SG_SCSI_RESET_BUS);
}

[[nodiscard]] opStatus os_Reset_Host(tDevice* device)
{
    return sg_Reset(device, SG_SCSI_RESET_HOST);
}

// Resets the controller behind a namespace node. The name in the record must have the form that
// open_Nvme writes: /dev/nvme0n1 leads to /dev/nvme0. A name without a namespace part opens
// nothing and yields STATUS_FAILURE.
[[nodiscard]] opStatus linux_NVMe_Reset(tDevice* device, bool subsystemReset)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t verbosity = device->verbosityLevel;
    if (verbosity >= 3)
    {
        printf(subsystemReset ? "Sending NVMe Subsystem Reset\n" : "Sending NVMe Reset\n");
    }
    opStatus status = STATUS_FAILURE;
    const char* name = strstr(device->os_info.name, "/dev/nvme");
    unsigned long controller = 0;
    bool namesNamespace = false;
    if (name != nullptr)
    {
        const char* digits = name + strlen("/dev/nvme");
        char* end = nullptr;
        // strtoul reports an out-of-range number only through errno, so it is cleared first. The
        // same clearing also covers the second conversion.
        errno = 0;
        controller = strtoul(digits, &end, 10);
        if (end != digits && errno == 0 && end[0] == 'n' && end[1] != '\0')
        {
            // end + 1 skips the 'n'. The namespace number is parsed only to confirm that digits
            // follow; its value is not needed for a controller reset.
            const char* namespaceDigits = end + 1;
            char* namespaceEnd = nullptr;
            (void)strtoul(namespaceDigits, &namespaceEnd, 10);
            namesNamespace = namespaceEnd != namespaceDigits && errno == 0;
        }
    }
    if (namesNamespace)
    {
        // Large enough for the widest 64-bit number: 9 characters of prefix, 20 digits and the
        // terminator take 30 bytes.
        char controllerNode[41] = {};
        snprintf(controllerNode, sizeof(controllerNode), "/dev/nvme%lu", controller);
        // The reset goes through a descriptor of its own, and the one in the device record is left
        // open and untouched.
        const int fd = os_Open_Node(controllerNode, O_RDWR | O_NONBLOCK);
        if (fd < 0)
        {
            const int openError = errno;
            device->os_info.lastRecordedError = openError;
            if (verbosity >= 2)
            {
                printf("Error opening controller handle for nvme reset: ");
                print_Errno_Text(openError);
            }
            status = openError == EACCES ? STATUS_PERMISSION_DENIED : STATUS_OS_PASSTHROUGH_FAILURE;
        }
        else
        {
            device->os_info.lastRecordedError = 0;
            krvtimer_t timer{};
            start_Timer(&timer);
            const int result = os_Ioctl(fd, subsystemReset ? NVME_IOCTL_SUBSYS_RESET : NVME_IOCTL_RESET, nullptr);
            const int ioctlError = errno;
            stop_Timer(&timer);
            device->drive_info.lastCommandTimeNanoSeconds = timer_Elapsed_Ns(timer);
            // Clears the result of the previous command, as a reset brings no completion to store.
            device->drive_info.lastNVMeResult = tLastNVMeResult{0, 0};
            if (verbosity >= 3)
            {
                print_Command_Time(device->drive_info.lastCommandTimeNanoSeconds);
            }
            status = STATUS_SUCCESS;
            if (result < 0)
            {
                device->os_info.lastRecordedError = ioctlError;
                if (verbosity >= 4)
                {
                    print_Errno_Line(ioctlError);
                }
                status = STATUS_OS_PASSTHROUGH_FAILURE;
            }
            // Reached after both a successful and a failed reset, so the controller descriptor
            // does not leak. Its errno was saved earlier and cannot be overwritten by this close.
            os_Close_Node(fd);
        }
    }
    if (verbosity >= 3)
    {
        print_Function_Return_Status(subsystemReset ? "NVMe Subsystem Reset" : "NVMe Reset", status);
    }
    return status;
}

// A constant answer for this platform; it needs no open device.
bool os_Supports_Infinite_Timeout()
{
    return true;
}
