// JMicron USB-to-NVMe bridges: command packet, data phase, completion packet.
#include "jmicron_nvme_bridge.h"

#include "vendor_passthrough_opcodes.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "memory_safety.h"
#include "scsi_send_path.h"
#include "usb_nvme_bridge.h"

#include <array>
#include <cstdio>
#include <cstring>

using namespace usb_nvme_bridge;

namespace
{
// The phase values end at 0x0F, so this bit can be ORed into CDB byte 1 without touching them: the
// completion phase of an admin command is 0x0F | 0x80 = 0x8F.
constexpr uint8_t JMICRON_ADMIN_BIT = 0x80;
// An array of four characters without a terminator, so sizeof gives 4 both where the signature is
// written and where a reply is compared with it.
constexpr char PACKET_SIGNATURE[4] = {'N', 'V', 'M', 'E'};
constexpr uint8_t CONTROL_COMMAND = 0;
constexpr uint8_t CONTROL_RESET_FINISH = 5;
constexpr uint8_t CONTROL_RESET_START = 6;
// The CDB carries a transfer length of 24 bits.
constexpr uint32_t MAX_TRANSFER_LENGTH = 0xFFFFFF;
// The completion packet's fields read: the signature, dword 0 (bytes 8-11)
// and the status field (bytes 22-23).
constexpr uint32_t COMPLETION_FIELDS_LENGTH = 24;

// The enum has a fixed uint8_t base, so a caller can pass a value such as 0x04 that names no
// phase; the builder refuses it here before it writes anything.
bool is_Phase(eJMicronPhase phase)
{
    switch (phase)
    {
    case JM_PHASE_COMMAND:
    case JM_PHASE_NO_DATA:
    case JM_PHASE_DATA_IN:
    case JM_PHASE_DATA_OUT:
    case JM_PHASE_COMPLETION:
        return true;
    default:
        return false;
    }
}

// Big-endian over bytes 3 to 5: 512 becomes 00 02 00. Bits above the 24th are dropped silently, so
// callers must check a length against MAX_TRANSFER_LENGTH first.
void put_Transfer_Length(uint8_t* cdb, uint32_t length)
{
    cdb[3] = static_cast<uint8_t>(length >> 16);
    cdb[4] = static_cast<uint8_t>(length >> 8);
    cdb[5] = static_cast<uint8_t>(length);
}

// Clears the whole packet first, so a buffer used for an earlier packet leaves nothing behind. It
// always writes 512 bytes; the caller must own that many.
void start_Packet(uint8_t* packet, uint8_t controlCode)
{
    safe_memset(packet, JMICRON_PACKET_LEN, 0, JMICRON_PACKET_LEN);
    safe_memcpy(packet, JMICRON_PACKET_LEN, PACKET_SIGNATURE, sizeof(PACKET_SIGNATURE));
    packet[72] = controlCode;
}

// Passes no sense buffer, so callers judge a phase by the returned status and, for the completion,
// by the packet that came back.
[[nodiscard]]
opStatus send_Cdb(tDevice* device, const uint8_t* cdb, uint8_t* data, uint32_t length,
                  eDataTransferDirection direction, uint32_t timeoutSeconds)
{
    return scsi_Send_Cdb_Int(device, cdb, JMICRON_CDB_LEN, data, length, direction, nullptr, 0, timeoutSeconds);
}

// A reset packet (control code 6, then 5) as an admin-bit-clear command phase.
[[nodiscard]] opStatus send_Reset_Packet(tDevice* device, uint8_t* packet, uint8_t controlCode)
{
    start_Packet(packet, controlCode);
    std::array<uint8_t, JMICRON_CDB_LEN> cdb{};
    cdb[0] = JMICRON_OPCODE;
    cdb[1] = JM_PHASE_COMMAND;
    put_Transfer_Length(cdb.data(), JMICRON_PACKET_LEN);
    return send_Cdb(device, cdb.data(), packet, JMICRON_PACKET_LEN, XFER_DATA_OUT, BRIDGE_PHASE_TIMEOUT_SECONDS);
}

// Both public resets run this same sequence and differ in the text they print. One buffer serves
// both packets, because start_Packet clears it each time.
[[nodiscard]] opStatus jm_Reset(tDevice* device, const char* sendingLine, const char* shortName)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->verbosityLevel >= 3)
    {
        printf("%s\n", sendingLine);
    }
    tAlignedBuffer packet = make_Zeroed_Aligned_Buffer(JMICRON_PACKET_LEN, device->os_info.minimumAlignment);
    if (!packet)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // This stands when the start packet fails, and the finish packet is then not sent. Once the
    // start has succeeded, a failing finish gives STATUS_FAILURE instead, so the caller can tell a
    // reset that never began from one left half done.
    opStatus status = STATUS_OS_COMMAND_NOT_AVAILABLE;
    if (send_Reset_Packet(device, packet.get(), CONTROL_RESET_START) == STATUS_SUCCESS)
    {
        status = send_Reset_Packet(device, packet.get(), CONTROL_RESET_FINISH) == STATUS_SUCCESS ? STATUS_SUCCESS
                                                                                                  : STATUS_FAILURE;
    }
    if (device->verbosityLevel >= 3)
    {
        print_Function_Return_Status(shortName, status);
    }
    return status;
}
} // namespace

[[nodiscard]]
opStatus build_JM_NVMe_CDB_And_Payload(uint8_t* cdb, eDataTransferDirection* direction, uint8_t* packet,
                                       uint32_t packetLength, eJMicronPhase phase, const nvmeCmdCtx* nvmCmd)
{
    if (cdb == nullptr || direction == nullptr || nvmCmd == nullptr || !is_Phase(phase))
    {
        return STATUS_BAD_PARAMETER;
    }
    // The command phase alone writes to the packet. The other phases accept a null one, and
    // send_JM_NVMe_Cmd relies on that.
    if (phase == JM_PHASE_COMMAND && (packet == nullptr || packetLength < JMICRON_PACKET_LEN))
    {
        return STATUS_BAD_PARAMETER;
    }
    // A size of 0x1000000 would be encoded as 00 00 00. The check is repeated here because this
    // builder can be called without going through send_JM_NVMe_Cmd.
    if ((phase == JM_PHASE_DATA_IN || phase == JM_PHASE_DATA_OUT) && nvmCmd->dataSize > MAX_TRANSFER_LENGTH)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool admin = nvmCmd->commandType == NVM_ADMIN_CMD;
    safe_memset(cdb, JMICRON_CDB_LEN, 0, JMICRON_CDB_LEN);
    cdb[0] = JMICRON_OPCODE;
    cdb[1] = static_cast<uint8_t>(phase | (admin ? JMICRON_ADMIN_BIT : 0));
    // The opcode has two homes: an NVM command's goes into CDB byte 8, in whichever phase is being
    // built, while an admin command's goes into byte 8 of the command packet.
    if (!admin)
    {
        cdb[8] = nvmCmd->cmd.nvmCmd.opcode;
    }
    switch (phase)
    {
    case JM_PHASE_COMMAND:
    {
        put_Transfer_Length(cdb, JMICRON_PACKET_LEN);
        *direction = XFER_DATA_OUT;
        start_Packet(packet, CONTROL_COMMAND);
        // The namespace and the command dwords are read through the admin view for NVM commands
        // too, so that view must hold them whichever type is sent.
        const nvmeAdminCommand& entry = nvmCmd->cmd.adminCmd;
        if (admin)
        {
            packet[8] = entry.opcode;
        }
        const std::span<uint8_t> bytes(packet, packetLength);
        // Packet offsets are those of an NVMe submission entry moved up by 8: the namespace at
        // entry byte 4 lands at 12, and dword 10 at entry byte 40 lands at 48.
        put_Le(bytes, 12, entry.nsid, 4);
        const uint32_t dwords[] = {entry.cdw10, entry.cdw11, entry.cdw12, entry.cdw13, entry.cdw14, entry.cdw15};
        for (size_t i = 0; i < std::size(dwords); ++i)
        {
            // The last dword (i = 5) fills bytes 68 to 71 and so ends just before the control code
            // at byte 72.
            put_Le(bytes, 48 + 4 * i, dwords[i], 4);
        }
        break;
    }
    case JM_PHASE_NO_DATA:
        *direction = XFER_NO_DATA;
        break;
    case JM_PHASE_DATA_IN:
        put_Transfer_Length(cdb, nvmCmd->dataSize);
        *direction = XFER_DATA_IN;
        break;
    case JM_PHASE_DATA_OUT:
        put_Transfer_Length(cdb, nvmCmd->dataSize);
        *direction = XFER_DATA_OUT;
        break;
    // Only the completion phase gets here, since is_Phase has refused values outside the enum.
    default:
        put_Transfer_Length(cdb, JMICRON_PACKET_LEN);
        *direction = XFER_DATA_IN;
        break;
    }
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus send_JM_NVMe_Cmd(nvmeCmdCtx* nvmCmd)
{
    if (nvmCmd == nullptr || nvmCmd->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The data phase follows from the direction; a two-way command has none the
    // bridge can carry, so it is refused before the bridge is given anything.
    eJMicronPhase dataPhase = JM_PHASE_NO_DATA;
    // A zero size counts as no data whatever the direction says, so the bridge is not asked for an
    // empty data phase.
    if (nvmCmd->commandDirection == XFER_NO_DATA || nvmCmd->dataSize == 0)
    {
        dataPhase = JM_PHASE_NO_DATA;
    }
    else if (nvmCmd->commandDirection == XFER_DATA_IN)
    {
        dataPhase = JM_PHASE_DATA_IN;
    }
    else if (nvmCmd->commandDirection == XFER_DATA_OUT)
    {
        dataPhase = JM_PHASE_DATA_OUT;
    }
    else
    {
        return STATUS_OS_COMMAND_NOT_AVAILABLE;
    }
    // Nor can it carry a transfer of 16 MiB or more: cut to 24 bits it would
    // move another length than the command asks for.
    if (dataPhase != JM_PHASE_NO_DATA && nvmCmd->dataSize > MAX_TRANSFER_LENGTH)
    {
        return STATUS_OS_COMMAND_NOT_AVAILABLE;
    }
    tDevice* device = nvmCmd->device;
    tAlignedBuffer packet = make_Zeroed_Aligned_Buffer(JMICRON_PACKET_LEN, device->os_info.minimumAlignment);
    if (!packet)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The three steps below share this CDB, the direction and the packet by reference. Each step
    // rebuilds the CDB and direction before sending, so nothing carries over from the step before.
    std::array<uint8_t, JMICRON_CDB_LEN> cdb{};
    eDataTransferDirection direction = XFER_NO_DATA;
    const auto commandPhase = [&] {
        if (const opStatus built = build_JM_NVMe_CDB_And_Payload(cdb.data(), &direction, packet.get(),
                                                                 JMICRON_PACKET_LEN, JM_PHASE_COMMAND, nvmCmd);
            built != STATUS_SUCCESS)
        {
            return built;
        }
        return send_Cdb(device, cdb.data(), packet.get(), JMICRON_PACKET_LEN, direction, BRIDGE_PHASE_TIMEOUT_SECONDS);
    };
    const auto dataPhaseSend = [&] {
        if (const opStatus built = build_JM_NVMe_CDB_And_Payload(cdb.data(), &direction, nullptr, 0, dataPhase, nvmCmd);
            built != STATUS_SUCCESS)
        {
            return built;
        }
        // A command without a data direction may still have a buffer or size set; neither reaches
        // the send call.
        const bool withData = dataPhase != JM_PHASE_NO_DATA;
        return send_Cdb(device, cdb.data(), withData ? nvmCmd->ptrData : nullptr, withData ? nvmCmd->dataSize : 0,
                        direction, data_Phase_Timeout(nvmCmd));
    };
    const auto readCompletion = [&] {
        // The packet still holds the command, which begins with the same signature the reply is
        // checked for. Without this clearing, a read that delivered nothing could pass as a
        // completion.
        safe_memset(packet.get(), JMICRON_PACKET_LEN, 0, JMICRON_PACKET_LEN);
        // The reply counts only if the CDB was built, the read succeeded, the fields used below
        // arrived and the signature matches. Otherwise the completion data is left untouched and
        // false tells the phase runner so.
        if (build_JM_NVMe_CDB_And_Payload(cdb.data(), &direction, nullptr, 0, JM_PHASE_COMPLETION, nvmCmd) !=
                STATUS_SUCCESS ||
            send_Cdb(device, cdb.data(), packet.get(), JMICRON_PACKET_LEN, direction, BRIDGE_PHASE_TIMEOUT_SECONDS) !=
                STATUS_SUCCESS ||
            !whole_Reply(device, COMPLETION_FIELDS_LENGTH) || std::memcmp(packet.get(), PACKET_SIGNATURE, sizeof(PACKET_SIGNATURE)) != 0)
        {
            return false;
        }
        nvmeCompletionData& completion = nvmCmd->commandCompletionData;
        completion.dw0 = le32_At(std::span(packet.get(), JMICRON_PACKET_LEN), 8);
        completion.dw0Valid = true;
        const uint32_t statusField = static_cast<uint32_t>(packet[22]) | (static_cast<uint32_t>(packet[23]) << 8);
        // Bits 0 to 14 of the field land in bits 17 to 31 of dword 3, where an NVMe completion
        // keeps its status; bit 16, the phase tag, stays 0. Bytes 02 00 give field 0x0002 and
        // dword 0x00040000.
        completion.dw3 = statusField << 17;
        completion.dw3Valid = true;
        return true;
    };
    return run_Bridge_Phases(nvmCmd, commandPhase, dataPhaseSend, readCompletion);
}

[[nodiscard]] opStatus jm_NVMe_Reset(tDevice* device)
{
    return jm_Reset(device, "Sending JMicron NVMe Reset", "Jmicron NVMe Reset");
}

[[nodiscard]] opStatus jm_NVMe_Subsystem_Reset(tDevice* device)
{
    return jm_Reset(device, "Sending JMicron NVMe Subsystem Reset", "JMicron NVMe Subsystem Reset");
}
