// What the USB-to-NVMe bridge senders share: filling or clearing the
// command's completion.
#pragma once

#include <cstdint>

#include "scsi_returned_data.h"
#include "byte_order.h"
#include "nvme_command_context.h"
#include "op_status.h"

namespace usb_nvme_bridge
{
inline void clear_Completion(nvmeCmdCtx* cmd)
{
    cmd->commandCompletionData = nvmeCompletionData{};
}

// True when the whole reply of a completion phase came back (length bytes).
inline bool whole_Reply(const tDevice* device, uint32_t length)
{
    return scsi_Last_Moved(device) >= length;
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
// stays empty. A data-in phase that ended GOOD but moved fewer bytes than the
// command asked is a short answer: COMMAND FAILURE, the completion (read, so
// the bridge ends the command) left empty, so no success is mapped from it.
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
    const bool cameShort = scsi_Wrapped_Data_In_Came_Short(cmd->device, cmd->commandDirection, cmd->dataSize);
    clear_Completion(cmd);
    if (dataStatus == STATUS_COMMAND_TIMEOUT)
    {
        return dataStatus;
    }
    const bool completed = readCompletion();
    if (cameShort && dataStatus == STATUS_SUCCESS)
    {
        clear_Completion(cmd);
        return STATUS_COMMAND_FAILURE;
    }
    return completed ? STATUS_SUCCESS : dataStatus;
}
inline constexpr uint32_t COMPLETION_ENTRY_LENGTH = 16;
inline constexpr uint32_t SUBMISSION_ENTRY_LENGTH = 64;
} // namespace usb_nvme_bridge
