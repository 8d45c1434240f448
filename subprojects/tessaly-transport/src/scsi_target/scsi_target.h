// A software SCSI target: the entry every translated CDB goes through (the
// checks every CDB shares) and the rows that name each operation code's
// translate function. A translator describes itself once (its rows, its
// sense format, what it reads before answering) and hands each command to
// answer_Command.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"
#include "scsi_target_sense.h"

namespace scsi_target
{
using tTranslate = opStatus (*)(tDevice*, ScsiIoCtx*);

// A translate function and the operation codes it answers. A row whose
// available() is false for the device leaves its codes unknown (INVALID
// COMMAND OPERATION CODE); a null available() is always true.
struct tTargetRow
{
    std::initializer_list<uint8_t> opcodes;
    tTranslate translate;
    bool (*available)(const tDevice*) = nullptr;
};

struct tScsiTarget
{
    std::span<const tTargetRow> rows;
    // Descriptor-format sense for this device (else fixed format).
    bool (*descriptorSense)(const tDevice*);
    // Readies the device to be answered (reads its identify data when the
    // record has none): SUCCESS, or the status the command ends with, the
    // sense as it leaves it.
    tTranslate prepare;
    // A command that reaches this target while it answers one (a drive whose
    // commands come back as SCSI commands) is refused with BAD PARAMETER.
    bool refuseNested;
};

// Answers one CDB. A null psense is pointed at the record's last-sense buffer
// (252 bytes). A CDB of no bytes or of more than the context holds is no
// command (BAD PARAMETER); a control byte with any bit set is INVALID FIELD IN
// CDB with SUCCESS; an operation code without an available row is INVALID
// COMMAND OPERATION CODE.
[[nodiscard]]
opStatus answer_Command(const tScsiTarget& target, tDevice* device, ScsiIoCtx* ctx);
} // namespace scsi_target
