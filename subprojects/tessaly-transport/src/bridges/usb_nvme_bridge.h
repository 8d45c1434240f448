// What the USB-to-NVMe bridge senders share: reading little-endian values
// out of bridge replies and filling or clearing the command's completion.
#pragma once

#include <cstdint>

#include "nvme_command_context.h"
#include "op_status.h"

namespace usb_nvme_bridge
{
inline uint32_t le32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline void put_Le32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline void clear_Completion(nvmeCmdCtx* cmd)
{
    cmd->commandCompletionData = nvmeCompletionData{};
}

// A 16-byte completion entry as the drive wrote it: dwords 0-3, all valid.
inline void take_Completion_Entry(nvmeCmdCtx* cmd, const uint8_t* entry)
{
    nvmeCompletionData& completion = cmd->commandCompletionData;
    completion.dw0 = le32(entry);
    completion.dw1 = le32(entry + 4);
    completion.dw2 = le32(entry + 8);
    completion.dw3 = le32(entry + 12);
    completion.dw0Valid = completion.dw1Valid = completion.dw2Valid = completion.dw3Valid = true;
}

// The command's own timeout for a data phase (0: the send path's default).
inline uint32_t data_Phase_Timeout(const nvmeCmdCtx* cmd)
{
    return cmd->timeout;
}

inline constexpr uint32_t BRIDGE_PHASE_TIMEOUT_SECONDS = 15;

// The order of every bridge's phases: the command phase (its failure ends the
// command), the data phase, then, unless the data phase timed out, the
// completion phase. A completion read back decides (SUCCESS, the dispatcher
// maps it); without one the data phase's status stands and the completion
// stays empty.
template <typename CommandPhase, typename DataPhase, typename CompletionPhase>
opStatus run_Bridge_Phases(nvmeCmdCtx* cmd, CommandPhase commandPhase, DataPhase dataPhase,
                           CompletionPhase readCompletion)
{
    const opStatus commandStatus = commandPhase();
    if (commandStatus != STATUS_SUCCESS)
    {
        return commandStatus;
    }
    const opStatus dataStatus = dataPhase();
    clear_Completion(cmd);
    if (dataStatus == STATUS_COMMAND_TIMEOUT)
    {
        return dataStatus;
    }
    return readCompletion() ? STATUS_SUCCESS : dataStatus;
}
inline constexpr uint32_t COMPLETION_ENTRY_LENGTH = 16;
inline constexpr uint32_t SUBMISSION_ENTRY_LENGTH = 64;
} // namespace usb_nvme_bridge
