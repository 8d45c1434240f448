// The answers one open remembers (tAnswerMemo in the device record): the send
// path replays a remembered answer instead of sending the same question again,
// keeps the answers across commands that only read, and forgets them all at
// any other command.
#pragma once

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"

// True, with the context's data, residual and sense filled as the drive gave
// them, when the command is one whose answer is remembered and the same
// command (bytes, direction and length) was answered before.
bool replay_Remembered_Answer(ScsiIoCtx& ctx);

// After a command went to the drive: a clean, whole answer to a remembered
// kind of question is kept; a command that may change the drive's answers
// forgets every answer.
void note_Answer(const ScsiIoCtx& ctx, opStatus sendStatus);

// The kinds of command, by their CDB (SAT CDBs by the ATA command they carry).
bool is_Remembered_Question(const uint8_t* cdb, uint32_t cdbLength);
bool is_Read_Only_Command(const ScsiIoCtx& ctx);
