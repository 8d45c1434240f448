// ASMedia USB-to-NVMe bridges: packet commands, the basic pass-through and
// the resets.
#include "asmedia_nvme_bridge.h"

#include "vendor_passthrough_opcodes.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "memory_safety.h"
#include "nvme_opcodes.h"
#include "scsi_send_path.h"
#include "usb_nvme_bridge.h"

#include <array>

using namespace usb_nvme_bridge;

namespace
{
// Carries NVMe commands over SCSI CDBs in two ways. The packet route sends a submission entry,
// moves the data and reads a completion entry, each with its own CDB, and run_Bridge_Phases is
// given these steps as callbacks. The basic route fits a few Identify and Get Log Page forms into
// a single CDB and refuses other commands. Resets are short CDBs without data. All of them go out
// through send_Cdb, which fixes the CDB length and passes no sense buffer.
constexpr uint8_t ASMEDIA_SIGNATURE = 0x5A;
constexpr uint32_t ASMEDIA_BLOCK = 512;

// Gives 0 when there is no buffer, no size or no direction; otherwise rounds up to whole 512-byte
// blocks: 100 becomes 512, 512 stays 512 and 4097 becomes 4608. The CDB builder and the sender
// both use it, so the length in the CDB matches the length transferred.
uint32_t rounded_Data_Length(const nvmeCmdCtx* cmd)
{
    if (cmd->ptrData == nullptr || cmd->dataSize == 0 || cmd->commandDirection == XFER_NO_DATA)
    {
        return 0;
    }
    return (cmd->dataSize + ASMEDIA_BLOCK - 1) / ASMEDIA_BLOCK * ASMEDIA_BLOCK;
}

// Most significant byte first, as the CDB fields need; the submission entry uses put_Le instead.
// 4096 is stored as 00 00 10 00.
void put_Be32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

[[nodiscard]]
opStatus send_Cdb(tDevice* device, const uint8_t* cdb, uint8_t* data, uint32_t length,
                  eDataTransferDirection direction, uint32_t timeoutSeconds)
{
    return scsi_Send_Cdb_Int(device, cdb, ASMEDIA_CDB_LEN, data, length, direction, nullptr, 0, timeoutSeconds);
}

// The submission entry as the bridge takes it: no flags, identifier or pointers.
void build_Submission_Entry(const nvmeCmdCtx* cmd, std::span<uint8_t> entry)
{
    // Only bytes 0, 4 to 15 and 40 to 63 are written, so the entry must arrive zeroed for the
    // remaining fields to be 0.
    const nvmeAdminCommand& admin = cmd->cmd.adminCmd;
    entry[0] = admin.opcode;
    put_Le(entry, 4, admin.nsid, 4);
    put_Le(entry, 8, admin.cdw2, 4);
    put_Le(entry, 12, admin.cdw3, 4);
    const uint32_t dwords[] = {admin.cdw10, admin.cdw11, admin.cdw12, admin.cdw13, admin.cdw14, admin.cdw15};
    for (size_t i = 0; i < std::size(dwords); ++i)
    {
        // Dwords 10 to 15 sit at byte offset 4 times their number: cdw10 at 40, cdw15 at 60.
        put_Le(entry, 40 + 4 * i, dwords[i], 4);
    }
}

// The bridge's reset CDBs: EAh 5Ah with two bytes, no data.
[[nodiscard]] opStatus send_Reset_Cdb(tDevice* device, uint8_t byte2, uint8_t byte3)
{
    std::array<uint8_t, ASMEDIA_CDB_LEN> cdb{};
    cdb[0] = ASMEDIA_OUT_OPCODE;
    cdb[1] = ASMEDIA_SIGNATURE;
    cdb[2] = byte2;
    cdb[3] = byte3;
    return send_Cdb(device, cdb.data(), nullptr, 0, XFER_NO_DATA, BRIDGE_PHASE_TIMEOUT_SECONDS);
}

// Accepts only admin Identify and Get Log Page, and turns down values for which the single CDB has
// no room.
bool basic_Passthrough_Allows(const nvmeCmdCtx* cmd)
{
    if (cmd->commandType != NVM_ADMIN_CMD)
    {
        return false;
    }
    const nvmeAdminCommand& admin = cmd->cmd.adminCmd;
    if (admin.opcode == NVME_ADMIN_IDENTIFY)
    {
        // Only the low byte of cdw10 is carried in the CDB, hence the limit of FFh; the size must
        // be a multiple of 4096.
        return cmd->dataSize % 4096 == 0 && admin.cdw2 == 0 && admin.cdw11 == 0 && admin.cdw12 == 0 &&
               admin.cdw14 == 0 && admin.cdw10 <= 0xFF;
    }
    if (admin.opcode == NVME_ADMIN_GET_LOG_PAGE)
    {
        // Bits 15:8 of cdw10 have no byte in the CDB, so they must be 0. cdw12 and cdw13 may be
        // set, as both are carried.
        return admin.cdw2 == 0 && admin.cdw11 == 0 && admin.cdw14 == 0 && (admin.cdw10 & 0xFF00) == 0;
    }
    return false;
}
} // namespace

[[nodiscard]]
opStatus build_ASMedia_Packet_Command_CDB(uint8_t* cdb, eDataTransferDirection* direction,
                                          eASMediaPacketPhase phase, const nvmeCmdCtx* nvmCmd)
{
    if (cdb == nullptr || direction == nullptr || nvmCmd == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Clears the caller's whole CDB, so one array can serve every phase without bytes left from
    // the phase before.
    safe_memset(cdb, ASMEDIA_CDB_LEN, 0, ASMEDIA_CDB_LEN);
    const uint32_t dataLength = rounded_Data_Length(nvmCmd);
    // A command with a direction but no buffer or size counts as having no data, in the CDB as
    // well as in the transfer.
    const eDataTransferDirection dataDirection = dataLength != 0 ? nvmCmd->commandDirection : XFER_NO_DATA;
    switch (phase)
    {
    case ASMEDIA_PHASE_COMMAND:
        cdb[0] = ASMEDIA_OUT_OPCODE;
        put_Be32(cdb + 10, SUBMISSION_ENTRY_LENGTH);
        *direction = XFER_DATA_OUT;
        break;
    case ASMEDIA_PHASE_DATA:
        // With no data this falls to the IN opcode, with a length of 0 and no transfer direction.
        cdb[0] = dataDirection == XFER_DATA_OUT ? ASMEDIA_OUT_OPCODE : ASMEDIA_IN_OPCODE;
        put_Be32(cdb + 10, dataLength);
        *direction = dataDirection;
        break;
    case ASMEDIA_PHASE_COMPLETION:
        cdb[0] = ASMEDIA_IN_OPCODE;
        put_Be32(cdb + 10, COMPLETION_ENTRY_LENGTH);
        *direction = XFER_DATA_IN;
        break;
    default:
        // The CDB has been zeroed by now, but the direction is left untouched.
        return STATUS_BAD_PARAMETER;
    }
    cdb[1] = ASMEDIA_SIGNATURE;
    cdb[2] = phase;
    cdb[3] = nvmCmd->commandType == NVM_CMD ? 1 : 0;
    // Describes the command's data in all three phases, not the transfer of the current phase: a
    // read has the IN value here even while its submission entry is being sent out.
    cdb[4] = static_cast<uint8_t>(dataDirection == XFER_DATA_IN || dataDirection == XFER_DATA_OUT ? dataDirection : 0);
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus send_ASM_NVMe_Cmd(nvmeCmdCtx* nvmCmd)
{
    if (nvmCmd == nullptr || nvmCmd->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const eDataTransferDirection commandDirection = nvmCmd->commandDirection;
    // Other directions, such as two-way transfers, are turned down before anything is allocated or
    // sent.
    if (commandDirection != XFER_NO_DATA && commandDirection != XFER_DATA_IN && commandDirection != XFER_DATA_OUT)
    {
        return STATUS_OS_COMMAND_NOT_AVAILABLE;
    }
    tDevice* device = nvmCmd->device;
    const size_t alignment = device->os_info.minimumAlignment;
    const uint32_t dataLength = rounded_Data_Length(nvmCmd);
    uint8_t* data = nvmCmd->ptrData;
    tAlignedBuffer bounce;
    // A bounce buffer is used only when rounding changed the size. For 100 bytes the transfer is
    // 512, which would run past the caller's buffer.
    if (dataLength != 0 && dataLength != nvmCmd->dataSize)
    {
        bounce = make_Zeroed_Aligned_Buffer(dataLength, alignment);
        if (!bounce)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (commandDirection == XFER_DATA_OUT)
        {
            // The rest of the buffer stays zero, so a padded write sends zeros after the caller's
            // data.
            safe_memcpy(bounce.get(), dataLength, nvmCmd->ptrData, nvmCmd->dataSize);
        }
        data = bounce.get();
    }

    std::array<uint8_t, ASMEDIA_CDB_LEN> cdb{};
    eDataTransferDirection direction = XFER_NO_DATA;
    // Zeroing matters for the entry, since the fields not filled in below must go out as 0.
    tAlignedBuffer entry = make_Zeroed_Aligned_Buffer(SUBMISSION_ENTRY_LENGTH, alignment);
    tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(COMPLETION_ENTRY_LENGTH, alignment);
    if (!entry || !reply)
    {
        return STATUS_MEMORY_FAILURE;
    }
    build_Submission_Entry(nvmCmd, std::span(entry.get(), SUBMISSION_ENTRY_LENGTH));
    // The lambdas share cdb and direction by reference, and each rebuilds both just before its own
    // send, so the phases must not overlap.
    const auto commandPhase = [&] {
        if (const opStatus built =
                build_ASMedia_Packet_Command_CDB(cdb.data(), &direction, ASMEDIA_PHASE_COMMAND, nvmCmd);
            built != STATUS_SUCCESS)
        {
            return built;
        }
        return send_Cdb(device, cdb.data(), entry.get(), SUBMISSION_ENTRY_LENGTH, direction,
                        BRIDGE_PHASE_TIMEOUT_SECONDS);
    };
    const auto dataPhase = [&] {
        if (const opStatus built = build_ASMedia_Packet_Command_CDB(cdb.data(), &direction, ASMEDIA_PHASE_DATA, nvmCmd);
            built != STATUS_SUCCESS)
        {
            return built;
        }
        const opStatus status = send_Cdb(device, cdb.data(), dataLength != 0 ? data : nullptr, dataLength,
                                         direction, BRIDGE_PHASE_TIMEOUT_SECONDS);
        if (bounce && commandDirection == XFER_DATA_IN)
        {
            // Copies back only the size the caller asked for, leaving out the padding, and does so
            // whatever the send's status was.
            safe_memcpy(nvmCmd->ptrData, nvmCmd->dataSize, bounce.get(), nvmCmd->dataSize);
        }
        return status;
    };
    const auto readCompletion = [&] {
        // FFFFh in the last two bytes: the bridge had no completion to give.
        if (build_ASMedia_Packet_Command_CDB(cdb.data(), &direction, ASMEDIA_PHASE_COMPLETION, nvmCmd) !=
                STATUS_SUCCESS ||
            send_Cdb(device, cdb.data(), reply.get(), COMPLETION_ENTRY_LENGTH, direction,
                     BRIDGE_PHASE_TIMEOUT_SECONDS) != STATUS_SUCCESS ||
            !whole_Reply(device, COMPLETION_ENTRY_LENGTH) || (reply[14] == 0xFF && reply[15] == 0xFF))
        {
            return false;
        }
        take_Completion_Entry(nvmCmd, reply.get());
        return true;
    };
    return run_Bridge_Phases(nvmCmd, commandPhase, dataPhase, readCompletion);
}

[[nodiscard]] opStatus build_Basic_Passthrough_CDB(nvmeCmdCtx* nvmCmd)
{
    if (nvmCmd == nullptr || nvmCmd->device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Comes before the check, so a refused command also has its completion cleared.
    clear_Completion(nvmCmd);
    if (!basic_Passthrough_Allows(nvmCmd))
    {
        return STATUS_OS_COMMAND_NOT_AVAILABLE;
    }
    const nvmeAdminCommand& admin = nvmCmd->cmd.adminCmd;
    std::array<uint8_t, ASMEDIA_CDB_LEN> cdb{};
    cdb[0] = ASMEDIA_BASIC_PASSTHROUGH_OPCODE;
    cdb[1] = admin.opcode;
    // The low byte of cdw10 is the CNS value for Identify and the log identifier for Get Log Page.
    cdb[3] = static_cast<uint8_t>(admin.cdw10);
    if (admin.opcode == NVME_ADMIN_GET_LOG_PAGE)
    {
        // The upper half of cdw10, high byte first: cdw10 007F0002h gives 02h in byte 3, 00h in
        // byte 6 and 7Fh in byte 7.
        cdb[6] = static_cast<uint8_t>(admin.cdw10 >> 24);
        cdb[7] = static_cast<uint8_t>(admin.cdw10 >> 16);
        // The upper offset dword goes first, so bytes 8 to 15 read as one big-endian 64-bit log
        // offset.
        put_Be32(cdb.data() + 8, admin.cdw13);
        put_Be32(cdb.data() + 12, admin.cdw12);
    }
    const opStatus status = send_Cdb(nvmCmd->device, cdb.data(), nvmCmd->ptrData, nvmCmd->dataSize, XFER_DATA_IN,
                                     BRIDGE_PHASE_TIMEOUT_SECONDS);
    // The status alone is not enough: whether the data came short is judged along with it.
    return scsi_Judge_Wrapped_Data_In(
        scsi_Wrapped_Data_In_Came_Short(nvmCmd->device, XFER_DATA_IN, nvmCmd->dataSize), status);
}

// Sends one CDB that must succeed, then a second; if the second fails, a third is tried in its
// place. Failure of the first gives not supported, and failure of both later ones gives a plain
// failure.
[[nodiscard]] opStatus asm_NVMe_Reset(tDevice* device)
{
    if (send_Reset_Cdb(device, 0x00, 0x01) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (send_Reset_Cdb(device, 0x01, 0x00) == STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    return send_Reset_Cdb(device, 0x04, 0x00) == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
}

// A single CDB with no fallback; its status is returned as it is. It differs from the last resort
// of asm_NVMe_Reset only in byte 3.
[[nodiscard]] opStatus asm_NVMe_Subsystem_Reset(tDevice* device)
{
    return send_Reset_Cdb(device, 0x04, 0x01);
}
