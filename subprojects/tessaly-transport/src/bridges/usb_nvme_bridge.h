// What the USB-to-NVMe bridge senders share: filling or clearing the
// command's completion.
#pragma once

#include <cstdint>

#include "byte_order.h"
#include "nvme_command_context.h"
#include "op_status.h"

namespace usb_nvme_bridge
{
inline void clear_Completion(nvmeCmdCtx* cmd)
{
    cmd->commandCompletionData = nvmeCompletionData{};
}

// A 16-byte completion entry as the drive wrote it: dwords 0-3, all valid.
inline void take_Completion_Entry(nvmeCmdCtx* cmd, const uint8_t* entry)
{
    const std::span<const uint8_t, 16> bytes(entry, 16);
    nvmeCompletionData& completion = cmd->commandCompletionData;
    completion.dw0 = le32_At(bytes, 0);
    completion.dw1 = le32_At(bytes, 4);
    completion.dw2 = le32_At(bytes, 8);
    completion.dw3 = le32_At(bytes, 12);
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
[[nodiscard]]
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
