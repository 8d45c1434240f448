// Realtek USB-to-NVMe bridges: submission entry, data and completion phases.
#include "realtek_nvme_bridge.h"

#include "vendor_passthrough_opcodes.h"
#include "checked_allocation.h"
#include "memory_safety.h"
#include "scsi_send_path.h"
#include "usb_nvme_bridge.h"

#include <array>

using namespace usb_nvme_bridge;

namespace
{

[[nodiscard]]
opStatus send_Cdb(tDevice* device, const uint8_t* cdb, uint8_t* data, uint32_t length,
                  eDataTransferDirection direction, uint32_t timeoutSeconds)
{
    return scsi_Send_Cdb_Int(device, cdb, REALTEK_CDB_LEN, data, length, direction, nullptr, 0, timeoutSeconds);
}

eDataTransferDirection data_Direction(const nvmeCmdCtx* cmd)
{
    return cmd->dataSize == 0 ? XFER_NO_DATA : cmd->commandDirection;
}
} // namespace

[[nodiscard]]
opStatus build_Realtek_NVMe_CDB_And_Payload(uint8_t* cdb, eDataTransferDirection* direction, uint8_t* payload,
                                            uint32_t payloadLength, eRealtekPhase phase, const nvmeCmdCtx* nvmCmd)
{
    if (cdb == nullptr || direction == nullptr || nvmCmd == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    safe_memset(cdb, REALTEK_CDB_LEN, 0, REALTEK_CDB_LEN);
    switch (phase)
    {
    case REALTEK_PHASE_COMMAND:
        if (payload == nullptr || payloadLength < REALTEK_PAYLOAD_LEN)
        {
            return STATUS_BAD_PARAMETER;
        }
        cdb[0] = REALTEK_OUT_OPCODE;
        cdb[1] = static_cast<uint8_t>(REALTEK_PAYLOAD_LEN);
        cdb[4] = nvmCmd->commandType == NVM_CMD ? 1 : 0;
        safe_memcpy(payload, payloadLength, &nvmCmd->cmd, REALTEK_PAYLOAD_LEN);
        *direction = XFER_DATA_OUT;
        break;
    case REALTEK_PHASE_DATA:
    {
        const eDataTransferDirection dataDirection = data_Direction(nvmCmd);
        const uint32_t length = nvmCmd->dataSize;
        cdb[0] = dataDirection == XFER_DATA_IN ? REALTEK_IN_OPCODE : REALTEK_OUT_OPCODE;
        cdb[1] = static_cast<uint8_t>(length);
        cdb[2] = static_cast<uint8_t>(length >> 8);
        cdb[4] = static_cast<uint8_t>(length >> 16);
        cdb[5] = static_cast<uint8_t>(length >> 24);
        cdb[6] = static_cast<uint8_t>(dataDirection == XFER_DATA_IN || dataDirection == XFER_DATA_OUT ? dataDirection : 0);
        *direction = dataDirection;
        break;
    }
    case REALTEK_PHASE_COMPLETION:
        cdb[0] = REALTEK_IN_OPCODE;
        cdb[1] = static_cast<uint8_t>(COMPLETION_ENTRY_LENGTH);
        *direction = XFER_DATA_IN;
        break;
    default:
        return STATUS_BAD_PARAMETER;
    }
    cdb[3] = phase;
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus send_Realtek_NVMe_Cmd(nvmeCmdCtx* nvmCmd)
{
    if (nvmCmd == nullptr || nvmCmd->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (nvmCmd->dataSize > REALTEK_MAX_TRANSFER || nvmCmd->commandDirection == XFER_DATA_IN_OUT ||
        nvmCmd->commandDirection == XFER_DATA_OUT_IN)
    {
        return STATUS_OS_COMMAND_NOT_AVAILABLE;
    }
    tDevice* device = nvmCmd->device;
    const size_t alignment = device->os_info.minimumAlignment;
    tAlignedBuffer payload = make_Zeroed_Aligned_Buffer(REALTEK_PAYLOAD_LEN, alignment);
    tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(COMPLETION_ENTRY_LENGTH, alignment);
    if (!payload || !reply)
    {
        return STATUS_MEMORY_FAILURE;
    }
    std::array<uint8_t, REALTEK_CDB_LEN> cdb{};
    eDataTransferDirection direction = XFER_NO_DATA;
    const auto commandPhase = [&] {
        if (const opStatus built = build_Realtek_NVMe_CDB_And_Payload(
                cdb.data(), &direction, payload.get(), REALTEK_PAYLOAD_LEN, REALTEK_PHASE_COMMAND, nvmCmd);
            built != STATUS_SUCCESS)
        {
            return built;
        }
        return send_Cdb(device, cdb.data(), payload.get(), REALTEK_PAYLOAD_LEN, direction,
                        BRIDGE_PHASE_TIMEOUT_SECONDS);
    };
    const auto dataPhase = [&] {
        if (const opStatus built =
                build_Realtek_NVMe_CDB_And_Payload(cdb.data(), &direction, nullptr, 0, REALTEK_PHASE_DATA, nvmCmd);
            built != STATUS_SUCCESS)
        {
            return built;
        }
        const bool withData = direction != XFER_NO_DATA;
        return send_Cdb(device, cdb.data(), withData ? nvmCmd->ptrData : nullptr, withData ? nvmCmd->dataSize : 0,
                        direction, data_Phase_Timeout(nvmCmd));
    };
    const auto readCompletion = [&] {
        if (build_Realtek_NVMe_CDB_And_Payload(cdb.data(), &direction, nullptr, 0, REALTEK_PHASE_COMPLETION, nvmCmd) !=
                STATUS_SUCCESS ||
            send_Cdb(device, cdb.data(), reply.get(), COMPLETION_ENTRY_LENGTH, direction,
                     BRIDGE_PHASE_TIMEOUT_SECONDS) != STATUS_SUCCESS ||
            !whole_Reply(device, COMPLETION_ENTRY_LENGTH))
        {
            return false;
        }
        take_Completion_Entry(nvmCmd, reply.get());
        return true;
    };
    return run_Bridge_Phases(nvmCmd, commandPhase, dataPhase, readCompletion);
}
