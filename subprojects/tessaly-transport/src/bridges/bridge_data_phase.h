// What the bridge senders share about a data phase: the bytes it moved. A
// bridge that moves fewer bytes than the wrapped ATA or NVMe command asked is
// a short answer: the wrapped command fails, whatever the bridge's status
// says, and the zeros left in the buffer are never taken for its data.
#pragma once

#include <algorithm>
#include <cstdint>

#include "device_record.h"
#include "op_status.h"

namespace bridge_data_phase
{
// The bytes the last SCSI command moved (the send entry records what it asked
// and what it did not move).
inline uint32_t last_Moved(const tDevice* device)
{
    const uint32_t asked = device->drive_info.lastCommandDataLength;
    return asked - std::min(device->drive_info.lastCommandResidual, asked);
}

// True when the last SCSI command, a data-in phase of a wrapped command that
// wants `wanted` bytes, moved fewer of them.
inline bool came_Short(const tDevice* device, eDataTransferDirection direction, uint32_t wanted)
{
    return direction == XFER_DATA_IN && wanted != 0 && last_Moved(device) < wanted;
}

// The wrapped command's status once its data-in phase is known: a status that
// says it completed becomes COMMAND FAILURE when the phase came short; any
// other status stands.
[[nodiscard]] inline opStatus judge_Short_Answer(bool cameShort, opStatus status)
{
    const bool completed = status == STATUS_SUCCESS || status == STATUS_WARNING_INCOMPLETE_RTFRS;
    return cameShort && completed ? STATUS_COMMAND_FAILURE : status;
}
} // namespace bridge_data_phase
