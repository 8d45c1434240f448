// The route tables: which sender carries a SCSI CDB, an ATA command or an NVMe
// command to the drive, by interface or pass-through type.
#include "command_route.h"

#include <algorithm>
#include <cstdio>

#include "asmedia_nvme_bridge.h"
#include "ata_passthrough.h"
#include "csmi_passthrough.h"
#include "jmicron_nvme_bridge.h"
#include "legacy_ata_bridges.h"
#include "linux_command_issue.h"
#include "os_partitions.h"
#include "realtek_nvme_bridge.h"
#include "secret_data.h"
#include "sat_passthrough.h"
#include "scsi_sense.h"
#include "sntl_translation.h"

namespace
{
// One row of a route table: a sender, or (send null) a refusal with its status.
template <typename Type, typename Send>
struct routeRow
{
    Type type;
    Send send;
    // Read only when send is null; rows with a sender put STATUS_SUCCESS here as filler.
    opStatus refusal;
};

// Scans in table order and returns the first match, so a second row for the same type would never
// be reached. Taking the array by reference lets the compiler supply N, and nullptr means the type
// has no row.
template <typename Row, size_t N, typename Type>
const Row* find_Row(const Row (&rows)[N], Type type)
{
    for (const Row& row : rows)
    {
        if (row.type == type)
        {
            return &row;
        }
    }
    return nullptr;
}

// Needs only the members send and refusal, so it serves scsiRoute as well as the routeRow tables.
template <typename Row>
routeAnswer answer_Of(const Row* row)
{
    if (row == nullptr)
    {
        // The STATUS_SUCCESS here carries no meaning; callers must look at kind first.
        return routeAnswer{eRouteKind::NO_ROW, STATUS_SUCCESS};
    }
    return row->send != nullptr ? routeAnswer{eRouteKind::SENDER, STATUS_SUCCESS}
                                : routeAnswer{eRouteKind::REFUSED, row->refusal};
}

// ---- SCSI CDBs, by interface type ------------------------------------------

[[nodiscard]] opStatus send_Raid(ScsiIoCtx* scsiIoCtx)
{
    tDevice* device = scsiIoCtx->device;
    // issue_io is a per-device hook. Without it nothing is sent, and the residual keeps the full
    // data length that send_IO gave it.
    if (device->issue_io == nullptr)
    {
        if (device->verbosityLevel >= 1)
        {
            printf("No Raid PassThrough IO Routine present for this device\n");
        }
        return STATUS_FAILURE;
    }
    const opStatus status = device->issue_io(scsiIoCtx);
    device->drive_info.lastCommandResidual = scsiIoCtx->residual;
    return status;
}

// SG_IO: the OS layer issues the command and says whether sense data came back; the
// sense data it returned is decoded here into the context's returnStatus. A
// context without a sense buffer lends one for the command.
[[nodiscard]] opStatus send_SG_IO(ScsiIoCtx* scsiIoCtx)
{
    // Lives on this stack frame, so the context may point at it only until this function returns.
    alignas(16) uint8_t ownSense[SPC3_SENSE_LEN] = {};
    uint8_t* const callersSense = scsiIoCtx->psense;
    const uint32_t callersSenseSize = scsiIoCtx->senseDataSize;
    if (callersSense == nullptr || callersSenseSize == 0)
    {
        scsiIoCtx->psense = ownSense;
        scsiIoCtx->senseDataSize = SPC3_SENSE_LEN;
    }
    const opStatus status = send_sg_io(scsiIoCtx);
    // Without returned sense the buffer holds nothing to decode, and returnStatus is left as it
    // was.
    if (scsiIoCtx->senseReturned)
    {
        scsiStatus& returned = scsiIoCtx->returnStatus;
        returned.format = scsiIoCtx->psense[0];
        // The decoder is told the smaller of the buffer's size and SG_MAX_SENSE_LENGTH, so it is
        // not offered more bytes than the buffer has.
        get_Sense_Key_ASC_ASCQ_FRU(scsiIoCtx->psense, std::min(scsiIoCtx->senseDataSize, SG_MAX_SENSE_LENGTH),
                                   &returned.senseKey, &returned.asc, &returned.ascq, &returned.fru);
    }
    // Runs on success and failure alike. Leaving ownSense in the context would hand the caller a
    // dangling pointer.
    scsiIoCtx->psense = callersSense;
    scsiIoCtx->senseDataSize = callersSenseSize;
    return status;
}

// SCSI commands for an NVMe drive are answered by the translation, in this
// process: no inter-command delay follows them.
[[nodiscard]]
opStatus send_Translated(ScsiIoCtx* scsiIoCtx)
{
    return sntl_Translate_SCSI_Command(scsiIoCtx->device, scsiIoCtx);
}

// A routeRow with one more member, delayAfter. The names type, send and refusal must match
// routeRow, because find_Row and answer_Of use them.
struct scsiRoute
{
    eInterfaceType type;
    opStatus (*send)(ScsiIoCtx*);
    opStatus refusal;
    // Rows that leave this out get the delay; the NVMe row alone turns it off.
    bool delayAfter = true;
};
// The rows refused with STATUS_FAILURE end like a missing row in send_IO: a message at verbosity 1
// and up, STATUS_FAILURE, and the delay. Only scsi_Route_For tells the two apart, as REFUSED
// against NO_ROW.
constexpr scsiRoute scsiRoutes[] = {
    {IDE_INTERFACE, send_SG_IO, STATUS_SUCCESS},
    {SCSI_INTERFACE, send_SG_IO, STATUS_SUCCESS},
    {USB_INTERFACE, send_SG_IO, STATUS_SUCCESS},
    {IEEE_1394_INTERFACE, send_SG_IO, STATUS_SUCCESS},
    {RAID_INTERFACE, send_Raid, STATUS_SUCCESS},
    {NVME_INTERFACE, send_Translated, STATUS_SUCCESS, false},
    {UNKNOWN_INTERFACE, nullptr, STATUS_FAILURE},
    {MMC_INTERFACE, nullptr, STATUS_FAILURE},
    {SD_INTERFACE, nullptr, STATUS_FAILURE},
};

// ---- ATA commands, by pass-through type ------------------------------------

using ataRoute = routeRow<ePassthroughType, opStatus (*)(tDevice*, ataPassthroughCommand*)>;
// ata_Passthrough_Command returns STATUS_BAD_PARAMETER both for these refusal rows and for a type
// with no row. Listing a refused type still matters to ata_Route_For, which reports it as REFUSED
// instead of NO_ROW.
constexpr ataRoute ataRoutes[] = {
    {ATA_PASSTHROUGH_SAT, send_SAT_Passthrough_Command, STATUS_SUCCESS},
    // The legacy USB-to-ATA bridges: the ATA command in the family's vendor CDB.
    {ATA_PASSTHROUGH_CYPRESS, send_Cypress_Legacy_Passthrough_Command, STATUS_SUCCESS},
    {ATA_PASSTHROUGH_PROLIFIC, send_Prolific_Legacy_Passthrough_Command, STATUS_SUCCESS},
    {ATA_PASSTHROUGH_TI, send_TI_Legacy_Passthrough_Command, STATUS_SUCCESS},
    {ATA_PASSTHROUGH_NEC, send_NEC_Legacy_Passthrough_Command, STATUS_SUCCESS},
    {ATA_PASSTHROUGH_PSP, send_PSP_Legacy_Passthrough_Command, STATUS_SUCCESS},
    {ATA_PASSTHROUGH_BEGIN_NON_USB, nullptr, STATUS_BAD_PARAMETER},
    // A CSMI driver that emulates SCSI and refused the SAT CDB: the legacy CSMI CDB.
    {ATA_PASSTHROUGH_CSMI, send_CSMI_Legacy_ATA_Passthrough, STATUS_SUCCESS},
    {ATA_PASSTHROUGH_UNKNOWN, nullptr, STATUS_BAD_PARAMETER},
    // An NVMe bridge carries no ATA commands.
    {NVME_PASSTHROUGH_JMICRON, nullptr, STATUS_BAD_PARAMETER},
    {NVME_PASSTHROUGH_ASMEDIA, nullptr, STATUS_BAD_PARAMETER},
    {NVME_PASSTHROUGH_ASMEDIA_BASIC, nullptr, STATUS_BAD_PARAMETER},
    {NVME_PASSTHROUGH_REALTEK, nullptr, STATUS_BAD_PARAMETER},
    {NVME_PASSTHROUGH_UNKNOWN, nullptr, STATUS_BAD_PARAMETER},
    {PASSTHROUGH_NONE, nullptr, STATUS_BAD_PARAMETER},
};

// ---- NVMe commands and resets, by pass-through type -------------------------

using nvmeRoute = routeRow<ePassthroughType, opStatus (*)(nvmeCmdCtx*)>;
// ATA_PASSTHROUGH_SAT has a sender both here and in ataRoutes, so the pass-through type alone does
// not tell whether the drive is NVMe.
constexpr nvmeRoute nvmeRoutes[] = {
    {ATA_PASSTHROUGH_SAT, send_NVMe_IO, STATUS_SUCCESS},  // the system's own NVMe driver
    {NVME_PASSTHROUGH_JMICRON, send_JM_NVMe_Cmd, STATUS_SUCCESS},
    {NVME_PASSTHROUGH_ASMEDIA, send_ASM_NVMe_Cmd, STATUS_SUCCESS},
    {NVME_PASSTHROUGH_ASMEDIA_BASIC, build_Basic_Passthrough_CDB, STATUS_SUCCESS},
    {NVME_PASSTHROUGH_REALTEK, send_Realtek_NVMe_Cmd, STATUS_SUCCESS},
    // No NVMe sender: ATA bridges, CSMI, unknown bridges, SCSI only.
    {ATA_PASSTHROUGH_CYPRESS, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_PROLIFIC, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_TI, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_NEC, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_PSP, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_BEGIN_NON_USB, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_CSMI, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_UNKNOWN, nullptr, STATUS_BAD_PARAMETER},
    {NVME_PASSTHROUGH_UNKNOWN, nullptr, STATUS_BAD_PARAMETER},
    {PASSTHROUGH_NONE, nullptr, STATUS_BAD_PARAMETER},
};

// Both pointers must be set in an instance, since route_NVMe_Reset calls the chosen one without a
// null check. A bridge with no reset gets a null send in its row instead.
struct nvmeResets
{
    opStatus (*controller)(tDevice*);
    opStatus (*subsystem)(tDevice*);
};
// Fixes the flag of linux_NVMe_Reset to false, so that the function fits the one-argument pointer
// in nvmeResets.
[[nodiscard]] opStatus os_Controller_Reset(tDevice* device)
{
    return linux_NVMe_Reset(device, false);
}
// The same adapter with the flag set to true, for the subsystem slot.
[[nodiscard]] opStatus os_Subsystem_Reset(tDevice* device)
{
    return linux_NVMe_Reset(device, true);
}
// These objects have static storage, which lets the constexpr table below hold their addresses.
constexpr nvmeResets osResets{os_Controller_Reset, os_Subsystem_Reset};
constexpr nvmeResets jmicronResets{jm_NVMe_Reset, jm_NVMe_Subsystem_Reset};
constexpr nvmeResets asmediaResets{asm_NVMe_Reset, asm_NVMe_Subsystem_Reset};

using nvmeResetRoute = routeRow<ePassthroughType, const nvmeResets*>;
// Here send points to a pair of resets and not to a function. The two refusal statuses differ on
// purpose: STATUS_OS_COMMAND_NOT_AVAILABLE marks a bridge that has a row with a sender in
// nvmeRoutes but no reset, STATUS_BAD_PARAMETER a type with no NVMe sender at all.
constexpr nvmeResetRoute nvmeResetRoutes[] = {
    {ATA_PASSTHROUGH_SAT, &osResets, STATUS_SUCCESS},
    {NVME_PASSTHROUGH_JMICRON, &jmicronResets, STATUS_SUCCESS},
    {NVME_PASSTHROUGH_ASMEDIA, &asmediaResets, STATUS_SUCCESS},
    // These bridges carry commands but have no reset.
    {NVME_PASSTHROUGH_ASMEDIA_BASIC, nullptr, STATUS_OS_COMMAND_NOT_AVAILABLE},
    {NVME_PASSTHROUGH_REALTEK, nullptr, STATUS_OS_COMMAND_NOT_AVAILABLE},
    {ATA_PASSTHROUGH_CYPRESS, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_PROLIFIC, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_TI, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_NEC, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_PSP, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_BEGIN_NON_USB, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_CSMI, nullptr, STATUS_BAD_PARAMETER},
    {ATA_PASSTHROUGH_UNKNOWN, nullptr, STATUS_BAD_PARAMETER},
    {NVME_PASSTHROUGH_UNKNOWN, nullptr, STATUS_BAD_PARAMETER},
    {PASSTHROUGH_NONE, nullptr, STATUS_BAD_PARAMETER},
};
} // namespace

// Picks the sender by the drive's interface type, runs it, then records on the device how much was
// asked for and how much did not move. The context must carry a device; a null one is refused
// before anything is touched or recorded.
[[nodiscard]] opStatus send_IO(ScsiIoCtx* scsiIoCtx)
{
    if (scsiIoCtx == nullptr || scsiIoCtx->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tDevice* device = scsiIoCtx->device;
    // What the data phase moved is recorded here for every sender, so the
    // bytes a decoder may read are known whichever road the command took.
    // Nothing has moved until a sender says otherwise.
    scsiIoCtx->residual = scsiIoCtx->dataLength;
    const scsiRoute* row = find_Row(scsiRoutes, device->drive_info.interfaceType);
    // Stands for a type with no row and for a row refused with STATUS_FAILURE; both reach the
    // message branch below without setting a status.
    opStatus status = STATUS_FAILURE;
    if (row != nullptr && row->send != nullptr)
    {
        status = row->send(scsiIoCtx);
    }
    else if (row != nullptr && row->refusal != STATUS_FAILURE)
    {
        status = row->refusal;  // refused before anything happens: no delay
    }
    else if (device->verbosityLevel >= 1)
    {
        printf("Target Device does not have a valid interface %d\n",
               static_cast<int>(device->drive_info.interfaceType));
    }
    device->drive_info.lastCommandDataLength = scsiIoCtx->dataLength;
    // Held to the data length so that length minus residual cannot wrap below zero. A sender that
    // reports 600 left of a 512-byte transfer is recorded as 512, which means nothing moved.
    device->drive_info.lastCommandResidual = std::min(scsiIoCtx->residual, scsiIoCtx->dataLength);
    // Only a refusal with a status other than STATUS_FAILURE skips the delay this way. The test on
    // row comes first because a type without a row leaves it null.
    const bool refusedBeforeSending = row != nullptr && row->send == nullptr && row->refusal != STATUS_FAILURE;
    if (!refusedBeforeSending && (row == nullptr || row->delayAfter))
    {
        os_Command_Delay(device);
    }
    return status;
}

// Looks up the sender by pass-through type and returns its status unchanged. Unlike send_IO it
// records no lengths and adds no delay of its own.
[[nodiscard]] opStatus ata_Passthrough_Command(tDevice* device, ataPassthroughCommand* command)
{
    if (device == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const ataRoute* row = find_Row(ataRoutes, device->drive_info.passThroughHackSet.passthroughType);
    if (row == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Must be a named object: it lives until the function returns, so the sender runs with the
    // device's secret count raised and print_Command_Data withholds the bytes. An unnamed
    // temporary would be gone before the send.
    const secretCommandScope secret(device, command->holdsSecret);
    return row->send != nullptr ? row->send(device, command) : row->refusal;
}

// Reads the same table as route_NVMe_Command, so the answer and the routing cannot drift apart. A
// refusal row and a missing row both give false.
bool has_NVMe_Sender(ePassthroughType type)
{
    return answer_Of(find_Row(nvmeRoutes, type)).kind == eRouteKind::SENDER;
}

// The device comes from the command context, so both pointers are checked before the lookup. The
// sender's status is returned as it is.
[[nodiscard]] opStatus route_NVMe_Command(nvmeCmdCtx* cmd)
{
    if (cmd == nullptr || cmd->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const nvmeRoute* row = find_Row(nvmeRoutes, cmd->device->drive_info.passThroughHackSet.passthroughType);
    if (row == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    return row->send != nullptr ? row->send(cmd) : row->refusal;
}

// Finds the pair of resets for the pass-through type, then picks one by the subsystem flag: true
// for the subsystem reset, false for the controller reset.
[[nodiscard]] opStatus route_NVMe_Reset(tDevice* device, bool subsystem)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const nvmeResetRoute* row = find_Row(nvmeResetRoutes, device->drive_info.passThroughHackSet.passthroughType);
    if (row == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Here send is dereferenced to reach the pair, so a refusal row has to leave before that.
    if (row->send == nullptr)
    {
        return row->refusal;
    }
    return subsystem ? row->send->subsystem(device) : row->send->controller(device);
}

// Consults no table: the read goes to pci_Read_Bar_Reg whatever the device's pass-through type is.
[[nodiscard]] opStatus route_Read_NVMe_Registers(tDevice* device, uint8_t* pData, uint32_t dataSize)
{
    return pci_Read_Bar_Reg(device, pData, dataSize);
}

// Takes no device, so the answer holds for the system as a whole and not for one route.
bool route_Supports_Infinite_Timeout()
{
    return os_Supports_Infinite_Timeout();
}

// The one lookup keyed by interface type; the three below take a pass-through type. It reads the
// table without sending anything.
routeAnswer scsi_Route_For(eInterfaceType type)
{
    return answer_Of(find_Row(scsiRoutes, type));
}

routeAnswer ata_Route_For(ePassthroughType type)
{
    return answer_Of(find_Row(ataRoutes, type));
}

routeAnswer nvme_Route_For(ePassthroughType type)
{
    return answer_Of(find_Row(nvmeRoutes, type));
}

// SENDER here means that a pair of resets exists, so a type can be SENDER in nvme_Route_For and
// REFUSED here, as NVME_PASSTHROUGH_REALTEK is.
routeAnswer nvme_Reset_Route_For(ePassthroughType type)
{
    return answer_Of(find_Row(nvmeResetRoutes, type));
}
