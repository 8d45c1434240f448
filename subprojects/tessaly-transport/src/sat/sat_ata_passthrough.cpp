// ATA PASS-THROUGH (12), (16) and (32): the ATA command a SAT CDB carries,
// checked and sent through the ATA command set. The returned registers of a
// command that asks for them (or that failed) come back as an ATA status
// return descriptor and are kept for the ATA pass-through results log page.
#include "sat_internal.h"

#include <algorithm>
#include <array>
#include <span>

#include "ata_passthrough.h"

namespace sat
{
namespace
{
// Where a SAT CDB keeps its fields; 0: the form has no such field.
struct tPassthroughLayout
{
    uint8_t opcode;
    uint8_t protocolByte;
    uint8_t flagsByte;
    uint8_t feature;
    uint8_t featureExt;
    uint8_t count;
    uint8_t countExt;
    uint8_t lbaLo;
    uint8_t lbaMid;
    uint8_t lbaHi;
    uint8_t lbaLoExt;
    uint8_t lbaMidExt;
    uint8_t lbaHiExt;
    uint8_t device;
    uint8_t command;
};

// Byte offsets into the CDB, one row for each form. A 0 would read the opcode byte, so the Ext
// offsets may be used only when the command is extended, which the 12-byte form cannot be.
constexpr tPassthroughLayout layouts[] = {
    {0xA1, 1, 2, 3, 0, 4, 0, 5, 6, 7, 0, 0, 0, 8, 9},
    {0x85, 1, 2, 4, 3, 6, 5, 8, 10, 12, 7, 9, 11, 13, 14},
    {0x7F, 10, 11, 21, 20, 23, 22, 19, 18, 17, 16, 15, 14, 24, 25},
};

constexpr uint8_t CK_COND = 0x20;
constexpr uint8_t T_DIR = 0x08;
constexpr uint8_t BYTE_BLOCK = 0x04;
constexpr uint8_t T_TYPE = 0x10;
// Two bits that say where the length is: 0 no data, 1 the feature field, 2 the count field, 3 the
// transport's own length.
constexpr uint8_t T_LENGTH = 0x03;
constexpr uint8_t RETURN_RESPONSE_INFORMATION = 15;
// The only commands allowed to carry a nonzero multiple count.
constexpr uint8_t MULTIPLE_MODE_COMMANDS[] = {0x29, 0x39, 0xC4, 0xC5, 0xCE};

// SAT PROTOCOL -> the ATA layer's protocol; UNKNOWN: refused.
ataProtocol protocol_Of(uint8_t protocol)
{
    // Values 4 and 5 share one result, because the direction of the transfer is taken from T_DIR.
    // RETURN_RESPONSE_INFORMATION also falls to the default, so the caller tests for it
    // separately.
    switch (protocol)
    {
    case 3:
        return ATA_PROTOCOL_NO_DATA;
    case 4:
    case 5:
        return ATA_PROTOCOL_PIO;
    case 6:
        return ATA_PROTOCOL_DMA;
    case 10:
    case 11:
        return ATA_PROTOCOL_UDMA;
    default:
        return ATA_PROTOCOL_UNKNOWN;
    }
}

// Reports sense 20h/00h with a pointer to the offending byte and bit, so the host can tell which
// CDB field caused the refusal.
opStatus invalid_Operation_Code_At(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer)
{
    std::array<uint8_t, 8> descriptor{};
    set_Field_Pointer_Descriptor(descriptor.data(), true, bitPointer, fieldPointer);
    set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x20, 0x00, descriptor.data());
    return STATUS_BAD_PARAMETER;
}

// The ATA status return descriptor with the log index after its 14 bytes.
std::array<uint8_t, 15> status_Return(const ataReturnTFRs& rtfrs, bool extend, uint8_t logIndex)
{
    // 0Ch counts the 12 bytes that follow the first two, so the log index in the fifteenth byte
    // lies outside the descriptor's stated length.
    std::array<uint8_t, 15> descriptor{0x09, 0x0C};
    descriptor[2] = extend ? 0x01 : 0x00;
    descriptor[3] = rtfrs.error;
    descriptor[5] = rtfrs.count;
    descriptor[7] = rtfrs.lbaLo;
    descriptor[9] = rtfrs.lbaMid;
    descriptor[11] = rtfrs.lbaHi;
    // For a command that is not extended these bytes stay zero, whatever the returned registers
    // hold.
    if (extend)
    {
        descriptor[4] = rtfrs.countExt;
        descriptor[6] = rtfrs.lbaLoExt;
        descriptor[8] = rtfrs.lbaMidExt;
        descriptor[10] = rtfrs.lbaHiExt;
    }
    descriptor[12] = rtfrs.device;
    descriptor[13] = rtfrs.status;
    descriptor[14] = logIndex;
    return descriptor;
}

// The bytes the CDB's transfer length names; the transport's length when
// the CDB leaves it there.
uint64_t transfer_Bytes(const tDevice* device, const ScsiIoCtx* ctx, const tPassthroughLayout& at, bool extend)
{
    const uint8_t flags = ctx->cdb[at.flagsByte];
    const uint8_t location = flags & T_LENGTH;
    if (location == 3)
    {
        return ctx->dataLength;
    }
    const uint8_t low = ctx->cdb[location == 1 ? at.feature : at.count];
    const uint8_t high = extend ? ctx->cdb[location == 1 ? at.featureExt : at.countExt] : 0;
    uint64_t units = static_cast<uint64_t>(high) << 8 | low;
    // A zero field means the maximum, not an empty transfer: an extended count of 0 in 512-byte
    // blocks is 65536 * 512 = 33554432 bytes.
    if (units == 0)
    {
        units = extend ? 65536 : 256;
    }
    if ((flags & BYTE_BLOCK) == 0)
    {
        return units;
    }
    // T_TYPE chooses the drive's logical block size over fixed 512-byte blocks. It matters only
    // with BYTE_BLOCK set; otherwise the units above are plain bytes.
    return units * ((flags & T_TYPE) != 0 ? logical_Block_Size(device) : 512);
}

void keep_Returned_Registers(tDevice* device, ScsiIoCtx* ctx, const ataReturnTFRs& rtfrs, bool extend)
{
    softwareSATFlags& flags = device->drive_info.softSATFlags;
    // The index runs from 1 to MAX_SOFT_SAT_RTFR_RESULTS and then returns to 1, overwriting the
    // oldest result. The array starts at 0, hence the minus one below.
    flags.rtfrIndex = static_cast<uint8_t>(flags.rtfrIndex >= MAX_SOFT_SAT_RTFR_RESULTS ? 1 : flags.rtfrIndex + 1);
    flags.ataPassthroughResults[flags.rtfrIndex - 1] = rtfrs;
    const std::array<uint8_t, 15> descriptor = status_Return(rtfrs, extend, flags.rtfrIndex);
    // Sense 00h/1Dh tells the host that ATA pass-through information is available. The descriptor
    // carries the index just stored, which ties the sense data to its log entry.
    set_Sense(ctx, SENSE_KEY_NO_ERROR, 0x00, 0x1D, descriptor.data());
}
} // namespace

// Finds the CDB's layout, refuses what cannot be carried, describes the command to the ATA layer
// and sends it through ata_Passthrough_Command. Data crosses in a separate buffer, copied in
// before the send or out after it.
opStatus translate_Ata_Passthrough(tDevice* device, ScsiIoCtx* ctx)
{
    const auto layout = std::find_if(std::begin(layouts), std::end(layouts),
                                     [&](const tPassthroughLayout& row) { return row.opcode == ctx->cdb[0]; });
    if (layout == std::end(layouts))
    {
        return invalid_Operation_Code_At(ctx, 8, 7);
    }
    const tPassthroughLayout& at = *layout;
    const bool twelve = at.opcode == 0xA1;
    const bool thirtyTwo = at.opcode == 0x7F;
    const uint8_t protocolByte = ctx->cdb[at.protocolByte];
    const uint8_t flags = ctx->cdb[at.flagsByte];
    const uint8_t command = ctx->cdb[at.command];
    // The top three bits of the protocol byte. The 32-byte form refuses a nonzero value outright;
    // the other two accept it only with a command from the list above.
    const uint8_t multipleCount = protocolByte >> 5;
    if (multipleCount != 0)
    {
        if (thirtyTwo)
        {
            return invalid_Operation_Code_At(ctx, at.protocolByte, highest_Bit(protocolByte & 0xE0));
        }
        if (std::find(std::begin(MULTIPLE_MODE_COMMANDS), std::end(MULTIPLE_MODE_COMMANDS), command) ==
            std::end(MULTIPLE_MODE_COMMANDS))
        {
            return invalid_Operation_Code_At(ctx, at.protocolByte, 7);
        }
    }
    const uint8_t protocol = (protocolByte >> 1) & 0x0F;
    const bool ideInterface = device->drive_info.interfaceType == IDE_INTERFACE;
    // Sends nothing: it answers from the registers kept from the last command. Whether that
    // command was extended is inferred from a nonzero Ext register. Only the 14 descriptor bytes
    // go out, without the log index.
    if (protocol == RETURN_RESPONSE_INFORMATION && ideInterface)
    {
        const ataReturnTFRs& last = device->drive_info.lastCommandRTFRs;
        const bool extended = (last.countExt | last.lbaLoExt | last.lbaMidExt | last.lbaHiExt) != 0;
        const std::array<uint8_t, 15> descriptor = status_Return(last, extended, 0);
        copy_To_Host(ctx, std::span<const uint8_t>(descriptor.data(), 14));
        return STATUS_SUCCESS;
    }
    const ataProtocol ataProtocolValue = protocol_Of(protocol);
    if (ataProtocolValue == ATA_PROTOCOL_UNKNOWN && protocol != RETURN_RESPONSE_INFORMATION)
    {
        return invalid_Cdb_Field(ctx, at.protocolByte, 4);
    }
    const bool extend = !twelve && (protocolByte & 0x01) != 0;
    if (twelve && ctx->cdb[10] != 0)
    {
        return invalid_Cdb_Byte(ctx, 10);
    }
    if (thirtyTwo)
    {
        // None of these bytes is copied into the command below, so a nonzero one is refused
        // instead of being dropped. Bytes 27 to 31 are checked only for an extended command, and
        // 12, 13 and 26 for both kinds.
        const bool auxiliary = extend && (ctx->cdb[28] | ctx->cdb[29] | ctx->cdb[30] | ctx->cdb[31]) != 0;
        if ((extend && ctx->cdb[27] != 0) || auxiliary || (ctx->cdb[12] | ctx->cdb[13] | ctx->cdb[26]) != 0)
        {
            return invalid_Cdb_Field(ctx, 1, 7);
        }
    }
    ataPassthroughCommand ata{};
    ata.commandType = extend ? ATA_CMD_TYPE_EXTENDED_TASKFILE : ATA_CMD_TYPE_TASKFILE;
    const uint8_t location = flags & T_LENGTH;
    ata.commandDirection = location == 0 ? XFER_NO_DATA : ((flags & T_DIR) != 0 ? XFER_DATA_IN : XFER_DATA_OUT);
    ata.protocol = ataProtocolValue;
    // The transfer is described to the ATA layer as the CDB describes it, so
    // the command it sends moves the same bytes; never more than the caller's
    // buffer holds.
    ata.lengthLocation = static_cast<ataLengthLocation>(location);
    ata.transferUnits = (flags & BYTE_BLOCK) == 0 ? ATA_PT_NUMBER_OF_BYTES
                        : (flags & T_TYPE) != 0   ? ATA_PT_LOGICAL_SECTOR_SIZE
                                                  : ATA_PT_512B_BLOCKS;
    // The data moves through a zeroed, aligned buffer of its own.
    tAlignedBuffer data;
    if (location != 0)
    {
        const uint64_t bytes = transfer_Bytes(device, ctx, at, extend);
        // Zero bytes can come from length location 3 with an empty transport buffer. The upper
        // limit protects the copies below and also makes the cast to 32 bits lossless.
        if (ctx->pdata == nullptr || bytes == 0 || bytes > ctx->dataLength)
        {
            return invalid_Cdb_Field(ctx, at.flagsByte, 1, STATUS_BAD_PARAMETER);
        }
        data = make_Zeroed_Aligned_Buffer(bytes, device->os_info.minimumAlignment);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (ata.commandDirection == XFER_DATA_OUT)
        {
            std::copy_n(ctx->pdata, bytes, data.get());
        }
        // A borrowed pointer: data is declared outside this block so that the buffer outlives the
        // send.
        ata.ptrData = data.get();
        ata.dataSize = static_cast<uint32_t>(bytes);
    }
    ataTaskFileRegisters& tfr = ata.tfr;
    tfr.command = command;
    tfr.feature = ctx->cdb[at.feature];
    tfr.count = ctx->cdb[at.count];
    tfr.lbaLo = ctx->cdb[at.lbaLo];
    tfr.lbaMid = ctx->cdb[at.lbaMid];
    tfr.lbaHi = ctx->cdb[at.lbaHi];
    tfr.deviceHead = ctx->cdb[at.device];
    // The 12-byte layout has 0 for these offsets, so reading them without this test would put the
    // opcode in the registers.
    if (extend)
    {
        tfr.featureExt = ctx->cdb[at.featureExt];
        tfr.countExt = ctx->cdb[at.countExt];
        tfr.lbaLoExt = ctx->cdb[at.lbaLoExt];
        tfr.lbaMidExt = ctx->cdb[at.lbaMidExt];
        tfr.lbaHiExt = ctx->cdb[at.lbaHiExt];
    }
    const bool checkCondition = (flags & CK_COND) != 0;
    ata.needRTFRs = checkCondition ? 1 : 0;
    ata.timeout = ctx->timeout;
    const opStatus status = ata_Passthrough_Command(device, &ata);
    // Copied whatever the status. The buffer began zeroed, so bytes the drive did not fill reach
    // the host as zeros.
    if (data && ata.commandDirection == XFER_DATA_IN)
    {
        copy_To_Host(ctx, {data.get(), ata.dataSize});
    }
    // A failed command keeps its registers even when the host did not set CK_COND. On interfaces
    // other than IDE_INTERFACE nothing is kept here.
    if ((status != STATUS_SUCCESS || checkCondition) && ideInterface)
    {
        keep_Returned_Registers(device, ctx, ata.rtfr, extend);
    }
    return status;
}
} // namespace sat
