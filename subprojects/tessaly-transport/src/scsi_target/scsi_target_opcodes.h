// REPORT SUPPORTED OPERATION CODES of a software SCSI target: the CDB
// checks, the all-commands list and the one-command answers, all read from
// the target's table of commands so they always agree.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"

namespace scsi_target
{
inline constexpr int NO_SERVICE_ACTION = -1;

// One command: its operation code, service action (NO_SERVICE_ACTION for a
// code without), whether the drive has it (null: always) and its CDB usage
// data (the operation code first; the CDB length is the usage data's length).
struct tOperationRow
{
    uint8_t opcode;
    int serviceAction;
    bool (*supported)(const tDevice*);
    std::initializer_list<uint8_t> usage;
};

struct tOperationCodes
{
    // In the order of the all-commands list.
    std::span<const tOperationRow> rows;
    // Reporting options 3 looks for the code with the CDB's service action
    // when the code alone is not found.
    bool optionThreeTriesServiceAction;
    // A code the table does not have is answered "not supported" (support
    // 001b) alone with NOT SUPPORTED; otherwise with the timeouts as asked,
    // and SUCCESS.
    bool unknownCodeFails;
};

opStatus report_Supported_Operation_Codes(const tOperationCodes& table, tDevice* device, ScsiIoCtx* ctx);
} // namespace scsi_target
