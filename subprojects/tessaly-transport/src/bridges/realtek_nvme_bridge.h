// NVMe commands through Realtek USB-to-NVMe bridges: the submission entry
// out, the data phase and the 16-byte completion in, each in the bridge's
// 16-byte vendor CDB.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "nvme_command_context.h"
#include "op_status.h"

enum eRealtekPhase : uint8_t
{
    REALTEK_PHASE_COMMAND = 0xF7,
    REALTEK_PHASE_DATA = 0xF8,
    REALTEK_PHASE_COMPLETION = 0xF9,
};
inline constexpr uint32_t REALTEK_CDB_LEN = 16;
inline constexpr uint32_t REALTEK_PAYLOAD_LEN = 64;
// The largest data transfer the bridge takes.
inline constexpr uint32_t REALTEK_MAX_TRANSFER = 262144;

// Fills one CDB (and, for the command phase, the 64-byte payload). 6 for a
// null argument, another phase or a payload shorter than 64 bytes.
[[nodiscard]]
opStatus build_Realtek_NVMe_CDB_And_Payload(uint8_t* cdb, eDataTransferDirection* direction, uint8_t* payload,
                                            uint32_t payloadLength, eRealtekPhase phase, const nvmeCmdCtx* nvmCmd);
// 17 for a transfer above 256 KiB or a two-way direction, before any CDB.
[[nodiscard]] opStatus send_Realtek_NVMe_Cmd(nvmeCmdCtx* nvmCmd);
