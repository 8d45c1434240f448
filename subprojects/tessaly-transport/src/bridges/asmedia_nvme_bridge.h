// NVMe commands through ASMedia USB-to-NVMe bridges: the three-phase packet
// commands (submission entry out, data, 16-byte completion in), the basic
// pass-through CDB of bridges that allow only Identify and Get Log Page, and
// the bridge's controller and subsystem resets.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "nvme_command_context.h"
#include "op_status.h"

enum eASMediaPacketPhase : uint8_t
{
    ASMEDIA_PHASE_COMMAND = 0x80,
    ASMEDIA_PHASE_DATA = 0x81,
    ASMEDIA_PHASE_COMPLETION = 0x82,
};
inline constexpr uint32_t ASMEDIA_CDB_LEN = 16;

// Fills one 16-byte packet CDB for a phase; 6 for a null argument or another phase.
[[nodiscard]]
opStatus build_ASMedia_Packet_Command_CDB(uint8_t* cdb, eDataTransferDirection* direction,
                                          eASMediaPacketPhase phase, const nvmeCmdCtx* nvmCmd);
// Sends a command through the packet CDBs. A data buffer whose size is not a
// multiple of 512 travels through a bounce buffer.
[[nodiscard]] opStatus send_ASM_NVMe_Cmd(nvmeCmdCtx* nvmCmd);
// Builds and sends the basic pass-through CDB: admin Identify and Get Log Page
// only; anything else gives 17. The completion is never readable.
[[nodiscard]] opStatus build_Basic_Passthrough_CDB(nvmeCmdCtx* nvmCmd);

[[nodiscard]] opStatus asm_NVMe_Reset(tDevice* device);
[[nodiscard]] opStatus asm_NVMe_Subsystem_Reset(tDevice* device);
