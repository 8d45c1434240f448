// The entry of the software SCSI targets: the checks every CDB shares, the
// rows that name each operation code's translate function, and the target
// that answers the command in progress (its sense format).
#include "scsi_target.h"

#include <algorithm>

#include "scsi_opcodes.h"

namespace scsi_target
{
namespace
{
// The targets answering, innermost first: one entry per answer_Command in
// progress, on its stack.
struct tAnswering
{
    const tScsiTarget* target;
    const tAnswering* outer;
};

const tAnswering* answering = nullptr;

class tAnsweringScope
{
public:
    explicit tAnsweringScope(const tScsiTarget& target) : entry{&target, answering} { answering = &entry; }
    ~tAnsweringScope() { answering = entry.outer; }
    tAnsweringScope(const tAnsweringScope&) = delete;
    tAnsweringScope& operator=(const tAnsweringScope&) = delete;

private:
    tAnswering entry;
};

bool is_Answering(const tScsiTarget& target)
{
    for (const tAnswering* entry = answering; entry != nullptr; entry = entry->outer)
    {
        if (entry->target == &target)
        {
            return true;
        }
    }
    return false;
}

// The control byte: byte 1 of a variable-length CDB (and of 7Eh), else the last.
uint8_t control_Index(const ScsiIoCtx* ctx)
{
    const uint8_t opcode = ctx->cdb[0];
    return (opcode == 0x7E || opcode == SCSI_VARIABLE_LENGTH) ? 1 : static_cast<uint8_t>(ctx->cdbLength - 1);
}
} // namespace

bool descriptor_Sense(const ScsiIoCtx* ctx)
{
    return answering != nullptr && answering->target->descriptorSense(ctx->device);
}

opStatus answer_Command(const tScsiTarget& target, tDevice* device, ScsiIoCtx* ctx)
{
    if (device == nullptr || ctx == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (target.refuseNested && is_Answering(target))
    {
        return STATUS_BAD_PARAMETER;
    }
    const tAnsweringScope scope(target);
    ctx->device = device;
    // The answer is built here: a data-in buffer holds nothing until the
    // translation says what it answered; a data-out list is taken whole.
    ctx->residual = ctx->direction == XFER_DATA_OUT ? 0 : ctx->dataLength;
    if (ctx->psense == nullptr)
    {
        ctx->psense = device->drive_info.lastCommandSenseData;
        ctx->senseDataSize = SPC3_SENSE_LEN;
    }
    clear_Sense(ctx);
    if (ctx->cdbLength == 0 || ctx->cdbLength > SCSI_IO_CTX_MAX_CDB_LEN)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint8_t controlIndex = control_Index(ctx);
    if (ctx->cdb[controlIndex] != 0)
    {
        return invalid_Cdb_Byte(ctx, controlIndex, STATUS_SUCCESS);
    }
    no_Sense(ctx);
    if (const opStatus ready = target.prepare(device, ctx); ready != STATUS_SUCCESS)
    {
        return ready;
    }
    no_Sense(ctx);
    const uint8_t opcode = ctx->cdb[0];
    const auto row = std::find_if(target.rows.begin(), target.rows.end(), [opcode](const tTargetRow& candidate) {
        return std::find(candidate.opcodes.begin(), candidate.opcodes.end(), opcode) != candidate.opcodes.end();
    });
    if (row != target.rows.end() && (row->available == nullptr || row->available(device)))
    {
        return row->translate(device, ctx);
    }
    return invalid_Operation_Code(ctx);
}
} // namespace scsi_target
