// NVMe commands through JMicron USB-to-NVMe bridges: a 512-byte command
// packet out, the data phase, and a 512-byte completion packet in, each
// carried by the bridge's 12-byte vendor CDB; and the bridge's resets.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "nvme_command_context.h"
#include "op_status.h"

enum eJMicronPhase : uint8_t
{
    JM_PHASE_COMMAND = 0x00,
    JM_PHASE_NO_DATA = 0x01,
    JM_PHASE_DATA_IN = 0x02,
    JM_PHASE_DATA_OUT = 0x03,
    JM_PHASE_COMPLETION = 0x0F,
};
inline constexpr uint32_t JMICRON_CDB_LEN = 12;
inline constexpr uint32_t JMICRON_PACKET_LEN = 512;

// Fills one CDB (and, for the command phase, the 512-byte packet). 6 for a
// null argument, another phase, or a packet shorter than 512 bytes.
[[nodiscard]]
opStatus build_JM_NVMe_CDB_And_Payload(uint8_t* cdb, eDataTransferDirection* direction, uint8_t* packet,
                                       uint32_t packetLength, eJMicronPhase phase, const nvmeCmdCtx* nvmCmd);
[[nodiscard]] opStatus send_JM_NVMe_Cmd(nvmeCmdCtx* nvmCmd);

[[nodiscard]] opStatus jm_NVMe_Reset(tDevice* device);
[[nodiscard]] opStatus jm_NVMe_Subsystem_Reset(tDevice* device);
