/*
 * Carries SCSI and ATA commands to a drive behind a CSMI driver. send_CSMI_IO picks the route: ATA
 * commands for a SATA or STP port go out as a FIS in an STP request, CDBs go out in an SSP
 * request, and CDBs for an ATA drive without an SSP route are translated to ATA first. Both
 * pass-throughs build one zeroed buffer, issue it through issue_CSMI_IO, then copy data, residual
 * and sense back into the caller's context. When the driver answers STP with the SCSI emulation
 * code, the STP sender retries through SSP and may change the device's pass-through type, which
 * affects the routing of later commands.
 */
#include "csmi_passthrough.h"
#include "scsi_returned_data.h"

#include "checked_allocation.h"
#include "command_send.h"
#include "csmi_helper.h"
#include "sat_translation.h"
#include "sata_fis.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// SSP buffer
constexpr size_t SSP_PHY = 20;
constexpr size_t SSP_PORT = 21;
constexpr size_t SSP_SAS_ADDRESS = 24;
constexpr size_t SSP_LUN = 32;
constexpr size_t SSP_CDB_LENGTH = 40;
constexpr size_t SSP_ADDITIONAL_CDB_LENGTH = 41;
// Holds the first 16 CDB bytes and ends at 60, where the flags begin; longer CDBs continue at
// SSP_ADDITIONAL_CDB.
constexpr size_t SSP_CDB = 44;
constexpr size_t SSP_FLAGS = 60;
// Room for 24 bytes up to the data length at 88, which together with the 16 base bytes gives the
// limit of 40 in SSP_MAX_CDB.
constexpr size_t SSP_ADDITIONAL_CDB = 64;
constexpr size_t SSP_DATA_LENGTH = 88;
constexpr size_t SSP_DATA_PRESENT = 96;
constexpr size_t SSP_RESPONSE_LENGTH = 98;
constexpr size_t SSP_RESPONSE = 100;
// The response area runs from 100 to 356, where the driver's count of returned data bytes follows.
constexpr size_t SSP_RESPONSE_MAX = 256;
constexpr size_t SSP_DATA_BYTES = 356;
constexpr uint8_t SSP_SENSE_DATA_PRESENT = 0x02;
constexpr uint32_t SSP_MAX_CDB = 40;
constexpr uint32_t SSP_BASE_CDB = 16;

// STP buffer
constexpr size_t STP_PHY = 20;
constexpr size_t STP_PORT = 21;
constexpr size_t STP_SAS_ADDRESS = 24;
constexpr size_t STP_COMMAND_FIS = 36;
constexpr size_t STP_FLAGS = 56;
constexpr size_t STP_DATA_LENGTH = 60;
constexpr size_t STP_STATUS_FIS = 68;
constexpr size_t STP_DATA_BYTES = 152;
constexpr uint32_t STP_FIS_LENGTH = 20;

// Flag bits shared by both pass-throughs.
constexpr uint32_t FLAG_READ = 0x01;
constexpr uint32_t FLAG_WRITE = 0x02;
constexpr uint32_t FLAG_UNSPECIFIED = 0x04;

// Sense of a command whose registers came back in the status FIS.
constexpr uint8_t ATA_STATUS_RETURN_SENSE_LENGTH = 22;

// Copies through memcpy, so the offset needs no alignment; the value is in host order, as the
// driver's fields are.
uint32_t get_U32(const uint8_t* buffer, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, buffer + offset, sizeof(value));
    return value;
}

void put_U32(uint8_t* buffer, size_t offset, uint32_t value)
{
    memcpy(buffer + offset, &value, sizeof(value));
}

// Null when the context, its device or the CSMI attachment is absent. The senders test this one
// result before they touch the context.
csmiDeviceInfo* csmi_Info(const ScsiIoCtx* ctx)
{
    return ctx != nullptr && ctx->device != nullptr ? ctx->device->os_info.csmiDeviceData : nullptr;
}

// A command without a time of its own waits the device's default, at least 15 s.
uint32_t command_Timeout(const tDevice* device, uint32_t timeoutSeconds)
{
    return scsi_Command_Timeout(device, timeoutSeconds);
}

// Both bidirectional transfers set read and write together, so such a command sends the caller's
// data and also copies data back into the same buffer.
uint32_t ssp_Flags(eDataTransferDirection direction)
{
    switch (direction)
    {
    case XFER_DATA_IN:
        return FLAG_READ;
    case XFER_DATA_OUT:
        return FLAG_WRITE;
    case XFER_DATA_IN_OUT:
    case XFER_DATA_OUT_IN:
        return FLAG_READ | FLAG_WRITE;
    default:
        return FLAG_UNSPECIFIED;
    }
}

// Combines one direction bit with at most one protocol bit. A PIO read gives 01h | 10h = 11h, a
// DMA write 02h | 20h = 22h. A direction other than in or out stays unspecified, so the sender
// copies no data either way.
uint32_t stp_Flags(const ataPassthroughCommand& command)
{
    uint32_t flags = FLAG_UNSPECIFIED;
    if (command.commandDirection == XFER_DATA_IN)
    {
        flags = FLAG_READ;
    }
    else if (command.commandDirection == XFER_DATA_OUT)
    {
        flags = FLAG_WRITE;
    }
    switch (command.protocol)
    {
    case ATA_PROTOCOL_PIO:
        flags |= 0x10;
        break;
    case ATA_PROTOCOL_DMA:
    case ATA_PROTOCOL_UDMA:
        flags |= 0x20;
        break;
    case ATA_PROTOCOL_DEV_DIAG:
        flags |= 0x100;
        break;
    case ATA_PROTOCOL_DMA_QUE:
    case ATA_PROTOCOL_DMA_FPDMA:
        flags |= 0x80;
        break;
    case ATA_PROTOCOL_PACKET:
    case ATA_PROTOCOL_PACKET_DMA:
        flags |= 0x40;
        break;
    default:
        break;
    }
    return flags;
}

// Data the driver returned: the caller's buffer zeroed, then as many bytes as
// both the driver reported and the buffer holds. The bytes the driver did not
// fill count as residual (all of them when it reported none). The bytes
// copied.
uint32_t copy_Returned_Data(uint8_t* destination, uint32_t length, const uint8_t* source, uint32_t returned,
                            uint32_t* residual)
{
    // With nowhere to put data the residual is left untouched, not set to zero.
    if (destination == nullptr || length == 0)
    {
        return 0;
    }
    memset(destination, 0, length);
    // If 512 bytes were asked for and the driver reports 100, 100 are copied, 412 stay zero and
    // the residual is 412. A report of 1000 is cut to 512 with residual 0.
    const uint32_t copied = std::min(length, returned);
    memcpy(destination, source, copied);
    if (residual != nullptr)
    {
        *residual = length - copied;
    }
    return copied;
}

// Derives returnStatus from the sense bytes in the context. Format FFh stands for no sense, and a
// first byte of zero counts as none, so callers must clear the buffer before they fill it.
void note_Sense(ScsiIoCtx* ctx)
{
    ctx->returnStatus = scsiStatus{0xFF, 0, 0, 0, 0};
    if (ctx->psense == nullptr || ctx->senseDataSize == 0 || ctx->psense[0] == 0)
    {
        return;
    }
    ctx->returnStatus.format = ctx->psense[0];
    get_Sense_Key_ASC_ASCQ_FRU(ctx->psense, ctx->senseDataSize, &ctx->returnStatus.senseKey,
                               &ctx->returnStatus.asc, &ctx->returnStatus.ascq, &ctx->returnStatus.fru);
}

// The registers of a status FIS as SAT's ATA Status Return descriptor.
void write_Status_Return_Sense(ScsiIoCtx* ctx, const ataReturnTFRs& r, bool extend)
{
    // Needs 22 bytes: the 8-byte descriptor sense header and the 14-byte ATA descriptor. With a
    // smaller buffer nothing is written, and returnStatus keeps its earlier value.
    if (ctx->psense == nullptr || ctx->senseDataSize < ATA_STATUS_RETURN_SENSE_LENGTH)
    {
        return;
    }
    uint8_t* s = ctx->psense;
    memset(s, 0, ctx->senseDataSize);
    s[0] = 0x72;
    s[1] = 0x01;   // RECOVERED ERROR
    s[3] = 0x1D;   // ATA PASS-THROUGH INFORMATION AVAILABLE
    // Additional length 0Eh = 14 covers the whole descriptor that starts at byte 8; the
    // descriptor's own length 0Ch = 12 leaves out its first two bytes.
    s[7] = 0x0E;
    s[8] = 0x09;
    s[9] = 0x0C;
    s[10] = extend ? 0x01 : 0x00;
    s[11] = r.error;
    s[13] = r.count;
    s[15] = r.lbaLo;
    s[17] = r.lbaMid;
    s[19] = r.lbaHi;
    s[20] = r.device;
    s[21] = r.status;
    // Each Ext byte sits just before its low byte, for example count at 12 and 13. Without extend
    // they keep the zeros of the memset.
    if (extend)
    {
        s[12] = r.countExt;
        s[14] = r.lbaLoExt;
        s[16] = r.lbaMidExt;
        s[18] = r.lbaHiExt;
    }
    ctx->returnStatus = scsiStatus{0x72, 0x01, 0x00, 0x1D, 0};
}

// Registers from a register device-to-host FIS (34h) or a PIO setup FIS (5Fh); 36 for any other.
opStatus registers_From_Status_FIS(const uint8_t* fis, ataReturnTFRs* r)
{
    *r = ataReturnTFRs{};
    // Only the place of the status differs between the two types. In a PIO setup FIS, byte 2 holds
    // the status at the start of the transfer and byte 15 the one at its end, which is the
    // command's result. The remaining registers share their positions.
    if (fis[0] == FIS_TYPE_REG_D2H)
    {
        r->status = fis[2];
    }
    else if (fis[0] == FIS_TYPE_PIO_SETUP)
    {
        r->status = fis[15];
    }
    else
    {
        return STATUS_UNKNOWN;
    }
    r->error = fis[3];
    r->lbaLo = fis[4];
    r->lbaMid = fis[5];
    r->lbaHi = fis[6];
    r->device = fis[7];
    r->lbaLoExt = fis[8];
    r->lbaMidExt = fis[9];
    r->lbaHiExt = fis[10];
    r->count = fis[12];
    r->countExt = fis[13];
    return STATUS_SUCCESS;
}

// Starts from the control code's table row, then replaces its timeout and direction with those of
// this command. A bidirectional command carries the write flag too, so its header says write.
void fill_Request(csmiIOin& in, const tDevice* device, const csmiDeviceInfo& info, uint8_t* buffer, uint32_t code,
                  uint32_t size, uint32_t timeout, uint32_t flags)
{
    in = csmi_Request_For(info.csmiDevHandle, info.controllerNumber, buffer, code, size, device->verbosityLevel);
    in.timeout = timeout;
    in.direction = (flags & FLAG_WRITE) != 0 ? CSMI_DIRECTION_WRITE : CSMI_DIRECTION_READ;
}
} // namespace

// Sends a CDB of 1 to 40 bytes as an SSP request. The returned status is the verdict on the CSMI
// request; what the drive itself reported is in the sense and in returnStatus, so a caller has to
// look at both.
[[nodiscard]] opStatus send_SSP_Passthrough_Command(ScsiIoCtx* scsiIoCtx)
{
    csmiDeviceInfo* info = csmi_Info(scsiIoCtx);
    if (info == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ScsiIoCtx& ctx = *scsiIoCtx;
    tDevice* device = ctx.device;
    if (ctx.cdbLength == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (ctx.cdbLength > SSP_MAX_CDB)
    {
        return STATUS_OS_COMMAND_NOT_AVAILABLE;
    }
    const uint32_t flags = ssp_Flags(ctx.direction);
    // Outgoing data is copied into the request below, so a length without a buffer must stop here.
    // A pure read without a buffer may pass; its data is simply dropped.
    if ((flags & FLAG_WRITE) != 0 && ctx.pdata == nullptr && ctx.dataLength != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Header, fixed fields and data share one allocation, with the data starting at
    // CSMI_SSP_FIXED_LENGTH in both directions.
    const uint32_t size = CSMI_SSP_FIXED_LENGTH + CSMI_SSP_ALLOCATION_EXTRA + ctx.dataLength;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(size, sizeof(void*));
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint8_t* b = buffer.get();
    krvtimer_t timer{};
    csmiIOin in{};
    fill_Request(in, device, *info, b, CC_CSMI_SAS_SSP_PASSTHRU, size, command_Timeout(device, ctx.timeout), flags);

    b[SSP_PHY] = info->phyIdentifier;
    b[SSP_PORT] = info->portIdentifier;
    memcpy(b + SSP_SAS_ADDRESS, info->sasAddress, 8);
    memcpy(b + SSP_LUN, info->sasLUN, 8);
    if (ctx.cdbLength <= SSP_BASE_CDB)
    {
        b[SSP_CDB_LENGTH] = ctx.cdbLength;
        memcpy(b + SSP_CDB, ctx.cdb, ctx.cdbLength);
    }
    else
    {
        b[SSP_CDB_LENGTH] = SSP_BASE_CDB;
        // The additional length counts 4-byte units. A 32-byte CDB puts 16 bytes at 44 and 16 at
        // 64 and stores 4 here; a 40-byte CDB stores 6.
        b[SSP_ADDITIONAL_CDB_LENGTH] = static_cast<uint8_t>((ctx.cdbLength - SSP_BASE_CDB) / 4);
        memcpy(b + SSP_CDB, ctx.cdb, SSP_BASE_CDB);
        memcpy(b + SSP_ADDITIONAL_CDB, ctx.cdb + SSP_BASE_CDB, ctx.cdbLength - SSP_BASE_CDB);
    }
    put_U32(b, SSP_FLAGS, flags);
    put_U32(b, SSP_DATA_LENGTH, ctx.dataLength);
    if ((flags & FLAG_WRITE) != 0 && ctx.dataLength != 0)
    {
        memcpy(b + CSMI_SSP_FIXED_LENGTH, ctx.pdata, ctx.dataLength);
    }
    if (device->verbosityLevel >= 2)
    {
        printf("Sending CSMI SSP Passthrough\n");
    }
    csmiIOout out{};
    out.timer = &timer;
    const opStatus issued = issue_CSMI_IO(&in, &out);
    const opStatus status = csmi_Request_Status(issued, out, b);
    // Depends on the ioctl having returned, not on the driver's return code: a request that ended
    // with an error code still hands back its data and sense.
    if (issued == STATUS_SUCCESS && out.ioctlReturn == 0)
    {
        if ((flags & FLAG_READ) != 0)
        {
            copy_Returned_Data(ctx.pdata, ctx.dataLength, b + CSMI_SSP_FIXED_LENGTH, get_U32(b, SSP_DATA_BYTES),
                               &ctx.residual);
        }
        if (ctx.psense != nullptr && ctx.senseDataSize != 0)
        {
            // Cleared even when the driver reports no sense, so that note_Sense does not take an
            // earlier command's bytes for this answer.
            memset(ctx.psense, 0, ctx.senseDataSize);
            if ((b[SSP_DATA_PRESENT] & SSP_SENSE_DATA_PRESENT) != 0)
            {
                // These two bytes are big-endian, unlike the driver's own 32-bit fields: 00h 12h
                // means 18 bytes. The copy is then limited by the caller's buffer and the 256-byte
                // response area.
                const uint32_t responseLength =
                    static_cast<uint32_t>(b[SSP_RESPONSE_LENGTH]) << 8 | b[SSP_RESPONSE_LENGTH + 1];
                const uint32_t copied =
                    std::min({responseLength, ctx.senseDataSize, static_cast<uint32_t>(SSP_RESPONSE_MAX)});
                memcpy(ctx.psense, b + SSP_RESPONSE, copied);
            }
        }
        note_Sense(&ctx);
        if (device->verbosityLevel >= 2)
        {
            print_Function_Return_Status("CSMI SSP Passthrough\n", status);
        }
    }
    // Recorded for a failed request as well, so the device record does not keep the time of an
    // earlier command.
    device->drive_info.lastCommandTimeNanoSeconds = timer_Elapsed_Ns(timer);
    return status;
}

// Sends an ATA command as a register FIS and turns the status FIS of the answer into sense. If the
// driver says it emulates SCSI for the drive, the CDB already in the context is tried through SSP,
// and after that the legacy CDB.
[[nodiscard]] opStatus send_STP_Passthrough_Command(ScsiIoCtx* scsiIoCtx)
{
    csmiDeviceInfo* info = csmi_Info(scsiIoCtx);
    if (info == nullptr || scsiIoCtx->pAtaCmdOpts == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ScsiIoCtx& ctx = *scsiIoCtx;
    tDevice* device = ctx.device;
    ataPassthroughCommand& command = *ctx.pAtaCmdOpts;

    uint8_t fis[STP_FIS_LENGTH] = {};
    // Built before anything is allocated, so a task file that cannot become a FIS costs no
    // request.
    if (build_H2D_FIS_From_TFRs(fis, &command.tfr, info->portMultiplierPort) != STATUS_SUCCESS)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t flags = stp_Flags(command);
    if ((flags & FLAG_WRITE) != 0 && command.ptrData == nullptr && command.dataSize != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t size = CSMI_STP_FIXED_LENGTH + 4 + command.dataSize;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(size, sizeof(void*));
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint8_t* b = buffer.get();
    krvtimer_t timer{};
    csmiIOin in{};
    fill_Request(in, device, *info, b, CC_CSMI_SAS_STP_PASSTHRU, size, command_Timeout(device, command.timeout),
                 flags);
    b[STP_PHY] = info->phyIdentifier;
    b[STP_PORT] = info->portIdentifier;
    memcpy(b + STP_SAS_ADDRESS, info->sasAddress, 8);
    memcpy(b + STP_COMMAND_FIS, fis, STP_FIS_LENGTH);
    put_U32(b, STP_FLAGS, flags);
    put_U32(b, STP_DATA_LENGTH, command.dataSize);
    if ((flags & FLAG_WRITE) != 0 && command.dataSize != 0)
    {
        memcpy(b + CSMI_STP_FIXED_LENGTH, command.ptrData, command.dataSize);
    }
    if (device->verbosityLevel >= 2)
    {
        printf("Sending CSMI STP Passthrough\n");
    }
    csmiIOout out{};
    out.timer = &timer;
    const opStatus issued = issue_CSMI_IO(&in, &out);
    // The driver did not take the request, so the buffer holds no answer to judge. Data, residual
    // and sense stay as they were.
    if (issued != STATUS_SUCCESS || out.ioctlReturn != 0)
    {
        device->drive_info.lastCommandTimeNanoSeconds = timer_Elapsed_Ns(timer);
        return STATUS_OS_PASSTHROUGH_FAILURE;
    }
    IOCTL_HEADER header{};
    memcpy(&header, b, sizeof(header));
    opStatus status = csmi_Return_Code_Status(header.ReturnCode);
    // Kept apart from status because this code asks for another route and is not the command's
    // result.
    const bool emulatesScsi = header.ReturnCode == CSMI_SAS_SCSI_EMULATION;
    const bool reads = (flags & FLAG_READ) != 0;
    uint32_t moved = 0;
    if (reads)
    {
        moved = copy_Returned_Data(command.ptrData, command.dataSize, b + CSMI_STP_FIXED_LENGTH,
                                   get_U32(b, STP_DATA_BYTES), &ctx.residual);
    }
    uint8_t statusFis[STP_FIS_LENGTH];
    // Saved on the stack because the request buffer is released before the registers are read.
    memcpy(statusFis, b + STP_STATUS_FIS, STP_FIS_LENGTH);
    if (device->verbosityLevel >= 2)
    {
        print_Function_Return_Status("CSMI STP Passthrough\n", status);
    }
    // Released early so that the SSP retry, which allocates a buffer with its own copy of the
    // data, does not have to hold both.
    buffer.reset();
    device->drive_info.lastCommandTimeNanoSeconds = timer_Elapsed_Ns(timer);

    if (emulatesScsi)
    {
        // The driver emulates SCSI for this drive: the SAT CDB through SSP,
        // and when that is refused as an unknown opcode, the legacy CDB.
        if (send_SSP_Passthrough_Command(&ctx) != STATUS_SUCCESS)
        {
            return STATUS_OS_PASSTHROUGH_FAILURE;
        }
        // Zeros match no refusal, so without a sense buffer the SSP attempt counts as the answer
        // and the legacy CDB is not tried.
        uint8_t key = 0, asc = 0, ascq = 0, fru = 0;
        if (ctx.psense != nullptr)
        {
            get_Sense_Key_ASC_ASCQ_FRU(ctx.psense, ctx.senseDataSize, &key, &asc, &ascq, &fru);
        }
        // 5h/20h/00h is the standard sense for an invalid operation code: the drive's emulation
        // does not know the SAT CDB. Other sense is a real answer to the command and goes back to
        // the caller with STATUS_SUCCESS.
        if (key == SENSE_KEY_ILLEGAL_REQUEST && asc == 0x20 && ascq == 0x00)
        {
            // Must be set before the call below, and stays set afterwards: from then on
            // send_CSMI_IO passes this device's plain CDBs to SSP even if the port does not report
            // SSP.
            device->drive_info.passThroughHackSet.passthroughType = ATA_PASSTHROUGH_CSMI;
            const opStatus legacy = ata_Passthrough_Command(device, &command);
            // The legacy CDB carried the data: what it moved is what this command moved.
            ctx.residual = std::min(device->drive_info.lastCommandResidual, ctx.dataLength);
            return legacy;
        }
        // The SAT CDB carried the data through SSP: its residual is handed
        // back in ctx, where the SAT sender judges a short answer.
        return STATUS_SUCCESS;
    }
    // On a driver error the status FIS is not interpreted and no sense is written; the caller gets
    // the status alone.
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    ataReturnTFRs registers{};
    status = registers_From_Status_FIS(statusFis, &registers);
    write_Status_Return_Sense(&ctx, registers, command.commandType == ATA_CMD_TYPE_EXTENDED_TASKFILE);
    // A read that moved less than was asked, say 100 of 512 bytes, is reported as short along with
    // the status. Writes and commands without data never count as short here.
    return scsi_Judge_Wrapped_Data_In(reads && command.dataSize != 0 && moved < command.dataSize, status);
}

// Chooses the route by the order of its tests: STP for an ATA command on a SATA or STP port, then
// SSP, then translation for an ATA drive. What fits none of them is refused with
// STATUS_BAD_PARAMETER.
[[nodiscard]] opStatus send_CSMI_IO(ScsiIoCtx* scsiIoCtx)
{
    csmiDeviceInfo* info = csmi_Info(scsiIoCtx);
    if (info == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tDevice* device = scsiIoCtx->device;
    // Tested before the SSP routes, so a context with ATA options on such a port takes STP even
    // after the device was switched to the legacy CDB.
    if (scsiIoCtx->pAtaCmdOpts != nullptr && (info->portProtocol & (CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP)) != 0)
    {
        return send_STP_Passthrough_Command(scsiIoCtx);
    }
    // A driver that emulates SCSI for a SATA drive takes its CDBs (the legacy
    // ATA CDB among them) through SSP, whatever protocol the PHY reports.
    if ((info->portProtocol & CSMI_PROTOCOL_SSP) != 0 ||
        device->drive_info.passThroughHackSet.passthroughType == ATA_PASSTHROUGH_CSMI)
    {
        return send_SSP_Passthrough_Command(scsiIoCtx);
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        // The translator's ATA commands leave their own sense in the device
        // record (the very buffer a caller without one reads the answer
        // from): the answer's sense is kept apart and handed back at the end.
        uint8_t answerSense[SPC3_SENSE_LEN] = {};
        // The copy differs from the caller's context only in its sense buffer. Results the
        // translator stores in the copy itself do not reach the caller, which is why the residual
        // is carried back by hand.
        ScsiIoCtx translated = *scsiIoCtx;
        translated.psense = answerSense;
        translated.senseDataSize = SPC3_SENSE_LEN;
        const opStatus status = translate_SCSI_Command(device, &translated);
        scsiIoCtx->residual = translated.residual;
        if (scsiIoCtx->psense != nullptr && scsiIoCtx->senseDataSize != 0)
        {
            // Done after the translator has finished, since its ATA commands may have overwritten
            // this buffer. Clearing it first leaves zeros after the copied bytes when the caller's
            // buffer is larger.
            memset(scsiIoCtx->psense, 0, scsiIoCtx->senseDataSize);
            memcpy(scsiIoCtx->psense, answerSense, std::min<size_t>(scsiIoCtx->senseDataSize, SPC3_SENSE_LEN));
        }
        // The translator's returnStatus stayed in the copy, so it is derived again from the sense
        // now in the caller's buffer.
        note_Sense(scsiIoCtx);
        return status;
    }
    return STATUS_BAD_PARAMETER;
}
