// The five legacy USB-to-ATA bridge families: their command CDBs, their
// register read-backs and the one send routine they share.
#include "legacy_ata_bridges.h"

#include <algorithm>
#include <cstring>

#include "ata_command_printers.h"
#include "scsi_returned_data.h"
#include "vendor_passthrough_opcodes.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "scsi_returned_data.h"
#include "scsi_send_path.h"

namespace
{
// Goes into byte 1 of both the command CDB and the read-back CDB.
constexpr uint8_t NEC_SIGNATURE = 0x41;
// The pair stands in bytes 4 and 5 of all three Prolific CDBs: command, extended registers and
// read-back.
constexpr uint8_t PROLIFIC_SIGNATURE_1 = 0x06;
constexpr uint8_t PROLIFIC_SIGNATURE_2 = 0x7B;
// These are whole register values, compared without a mask: 0x51, which is 0x50 with the error bit
// set, does not count as good.
constexpr uint8_t REGISTER_STATUS_GOOD = 0x50;
constexpr uint8_t REGISTER_STATUS_BUSY = 0x80;
constexpr uint8_t REGISTER_STATUS_ABORTED = 0x41;

// Both task file types carry extended registers. Builders use this to add the high-order bytes, to
// switch CDB form, or to refuse the command.
bool is_48_Bit(const ataPassthroughCommand& command)
{
    return command.commandType == ATA_CMD_TYPE_EXTENDED_TASKFILE ||
           command.commandType == ATA_CMD_TYPE_COMPLETE_TASKFILE;
}

bool is_DMA(ataProtocol protocol)
{
    return protocol == ATA_PROTOCOL_DMA || protocol == ATA_PROTOCOL_UDMA;
}

// Byte by byte, so neither host byte order nor alignment matters: 512 becomes 00 00 02 00.
void put_Be32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// ---- Read-backs --------------------------------------------------------------

// One family's read-back: its CDB, the reply length and where each register stands.
struct readBack
{
    // Bytes not listed in a table's initializer are zero, so the tables spell out the leading
    // bytes alone.
    uint8_t cdb[LEGACY_BRIDGE_CDB_LEN];
    uint8_t cdbLength;
    uint8_t replyLength;
    // Reply offsets of error, count, countExt, lbaLo, lbaLoExt, lbaMid,
    // lbaMidExt, lbaHi, lbaHiExt, device, status; -1: not in the reply.
    int8_t at[11];
};
// The reply has no extended registers; their -1 entries make take_Registers pass over them.
constexpr readBack CYPRESS_READ_BACK = {{CYPRESS_OPCODE, CYPRESS_OPCODE, 0x01}, 16, 8,
                                        {1, 2, -1, 3, -1, 4, -1, 5, -1, 6, 7}};
// The reply runs backwards: status is byte 0 and error is byte 10, the last.
constexpr readBack NEC_READ_BACK = {{NEC_READ_BACK_OPCODE, NEC_SIGNATURE}, 16, 11, {10, 9, 8, 7, 4, 6, 3, 5, 2, 1, 0}};
// Sixteen bytes are asked for but the highest offset used is 10, so a reply of 11 bytes already
// yields all registers.
constexpr readBack PROLIFIC_READ_BACK = {
    {PROLIFIC_READ_BACK_OPCODE, 0, 0, 0, PROLIFIC_SIGNATURE_1, PROLIFIC_SIGNATURE_2}, 6, 16,
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}};
// Bytes 0 and 1 are flags that read_Back examines before any register is taken; the extended
// registers sit together in bytes 10 to 13.
constexpr readBack PSP_READ_BACK = {{PSP_OPCODE}, 16, 14, {2, 3, 10, 4, 11, 5, 12, 6, 13, 7, 8}};

// The registers from the read-back's reply: false, and none taken, when a
// register the family holds did not come back.
bool take_Registers(const readBack& family, std::span<const uint8_t> reply, bool withExtended, ataReturnTFRs& r)
{
    // The order must match that of readBack::at and of extendedField below. The three arrays are
    // joined by index alone, so a change in one would put values into the wrong registers.
    uint8_t* const fields[11] = {&r.error, &r.count, &r.countExt, &r.lbaLo, &r.lbaLoExt, &r.lbaMid,
                                 &r.lbaMidExt, &r.lbaHi, &r.lbaHiExt, &r.device, &r.status};
    constexpr bool extendedField[11] = {false, false, true, false, true, false, true, false, true, false, false};
    // A register that is not held is skipped by both loops and keeps the value it had in r.
    const auto held = [&](size_t i) { return family.at[i] >= 0 && (withExtended || !extendedField[i]); };
    // All offsets are checked before the first register is written, so a reply that stops midway
    // cannot leave a mix of new and old registers.
    for (size_t i = 0; i < 11; ++i)
    {
        if (held(i) && !scsi_Field_Returned(reply, static_cast<size_t>(family.at[i]), 1))
        {
            return false;
        }
    }
    for (size_t i = 0; i < 11; ++i)
    {
        if (held(i))
        {
            *fields[i] = reply[static_cast<size_t>(family.at[i])];
        }
    }
    return true;
}

// TI has no entry because it has no read-back; the value selects the reply layout in read_Back.
enum class eFamily
{
    Cypress,
    NEC,
    Prolific,
    PSP,
};

// Sends the family's read-back CDB and copies the reply into command->rtfr. A read-back that
// cannot be sent leaves rtfr as it was; a reply too short for its registers clears it and gives
// STATUS_FAILURE.
[[nodiscard]]
opStatus read_Back(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus, eFamily family)
{
    if (device == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // A command that never got through the operating system left no registers to fetch, so the
    // bridge is not asked.
    if (commandStatus == STATUS_OS_PASSTHROUGH_FAILURE)
    {
        return STATUS_OS_PASSTHROUGH_FAILURE;
    }
    const readBack& layout = family == eFamily::Cypress  ? CYPRESS_READ_BACK
                             : family == eFamily::NEC    ? NEC_READ_BACK
                             : family == eFamily::Prolific ? PROLIFIC_READ_BACK
                                                         : PSP_READ_BACK;
    // The reply and sense buffers are separate from the command's, so reading back cannot
    // overwrite the command's data or sense bytes.
    const tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(layout.replyLength, device->os_info.minimumAlignment);
    const tAlignedBuffer sense = make_Zeroed_Aligned_Buffer(SPC3_SENSE_LEN, device->os_info.minimumAlignment);
    if (!reply || !sense)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = scsi_Send_Cdb_Int(device, layout.cdb, layout.cdbLength, reply.get(), layout.replyLength,
                                              XFER_DATA_IN, sense.get(), SPC3_SENSE_LEN, 0);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // Registers that did not come back could not be read: none is kept.
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, reply.get(), layout.replyLength);
    // Stays true for the families other than PSP. For Cypress this changes nothing, as its
    // extended offsets are -1.
    bool withExtended = true;
    if (family == eFamily::PSP)
    {
        // Both flag bytes must have arrived before either is trusted: a zero left in the buffer
        // would otherwise read as a bridge without registers.
        if (!scsi_Field_Returned(returned, 0, 2))
        {
            command->rtfr = ataReturnTFRs{};
            return STATUS_FAILURE;
        }
        if (returned[0] == 0)
        {
            return STATUS_WARNING_INCOMPLETE_RTFRS;   // the bridge holds no registers
        }
        // With bit 0 clear, bytes 10 to 13 are neither required nor copied, so a reply of 9 bytes,
        // up to the status at offset 8, is enough.
        withExtended = (returned[1] & 0x01) != 0;
    }
    if (!take_Registers(layout, returned, withExtended, command->rtfr))
    {
        command->rtfr = ataReturnTFRs{};
        return STATUS_FAILURE;
    }
    return STATUS_SUCCESS;
}

// ---- The shared sender --------------------------------------------------------

// What differs between the families on the way out.
struct familySend
{
    // Builds the command CDB (and for Prolific the extended-register CDB);
    // 2 when the family cannot carry the command.
    opStatus (*build)(const ataPassthroughCommand& command, uint8_t* cdb, uint8_t& cdbLength, uint8_t* extendedCdb,
                      bool& twoCdbs);
    // When false, the send status alone gives the answer and the family value is not looked at.
    bool readsBack;
    eFamily family;
};

// These adapters give the public builders one common signature, so send_Legacy can call them
// through a pointer. Families with a single CDB ignore the last two parameters, and twoCdbs keeps
// the false it was given.
[[nodiscard]]
opStatus build_Cypress(const ataPassthroughCommand& command, uint8_t* cdb, uint8_t& cdbLength, uint8_t*, bool&)
{
    cdbLength = LEGACY_BRIDGE_CDB_LEN;
    return build_Cypress_Legacy_CDB(cdb, &command);
}

[[nodiscard]]
opStatus build_NEC(const ataPassthroughCommand& command, uint8_t* cdb, uint8_t& cdbLength, uint8_t*, bool&)
{
    cdbLength = LEGACY_BRIDGE_CDB_LEN;
    return build_NEC_Legacy_CDB(cdb, &command);
}

[[nodiscard]]
opStatus build_Prolific(const ataPassthroughCommand& command, uint8_t* cdb, uint8_t& cdbLength, uint8_t* extendedCdb,
                        bool& twoCdbs)
{
    cdbLength = LEGACY_BRIDGE_CDB_LEN;
    return build_Prolific_Legacy_CDB(cdb, extendedCdb, &twoCdbs, &command);
}

// The length comes from the builder here, because PSP has a shorter form for 28-bit commands and a
// longer one for 48-bit commands.
[[nodiscard]]
opStatus build_PSP(const ataPassthroughCommand& command, uint8_t* cdb, uint8_t& cdbLength, uint8_t*, bool&)
{
    return build_PSP_Legacy_CDB(cdb, &cdbLength, &command);
}

[[nodiscard]]
opStatus build_TI(const ataPassthroughCommand& command, uint8_t* cdb, uint8_t& cdbLength, uint8_t*, bool&)
{
    cdbLength = LEGACY_BRIDGE_CDB_LEN;
    // The TI CDB has no place for the extended registers and its public builder does not look at
    // the command type, so a 48-bit command has to be stopped here.
    if (is_48_Bit(command))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return build_TI_Legacy_CDB(cdb, &command, false, false, 0);
}

// The answer of a family with a read-back, from the status register and the
// read-back's answer. An empty status register is no success.
[[nodiscard]]
opStatus judge_Read_Back(ataReturnTFRs& registers, opStatus readBackStatus)
{
    // The status register outranks the read-back's own status. A register of 0x51 with a
    // successful read-back ends as STATUS_FAILURE: reading the registers well does not mean the
    // command went well.
    if (registers.status == REGISTER_STATUS_GOOD)
    {
        return STATUS_SUCCESS;
    }
    if (registers.status == REGISTER_STATUS_BUSY)
    {
        return STATUS_IN_PROGRESS;
    }
    // These two answers pass through because they say more than a plain failure; other read-back
    // results are folded into STATUS_FAILURE.
    if (readBackStatus == STATUS_IN_PROGRESS || readBackStatus == STATUS_NOT_SUPPORTED)
    {
        return readBackStatus;
    }
    return STATUS_FAILURE;
}

// TI has no read-back: the registers follow the send result, which is the answer.
void registers_From_Send(ataReturnTFRs& registers, opStatus sendStatus)
{
    switch (sendStatus)
    {
    case STATUS_SUCCESS:
        registers.status = REGISTER_STATUS_GOOD;
        break;
    case STATUS_IN_PROGRESS:
        registers.status = REGISTER_STATUS_BUSY;
        break;
    case STATUS_ABORTED:
        registers.status = REGISTER_STATUS_ABORTED;
        registers.error = ATA_ERROR_BIT_ABORT;
        break;
    // Nothing is known about the drive in this case, so the registers keep their values.
    case STATUS_OS_PASSTHROUGH_FAILURE:
        break;
    case STATUS_UNKNOWN:
        registers.status = 0;
        break;
    // Other failures get the same status value as an abort, but the error register is not given
    // the abort bit.
    default:
        registers.status = REGISTER_STATUS_ABORTED;
        break;
    }
}

// Builds the CDB through the family's function, sends it, then derives the answer from the
// read-back or from the send status. Except after a null argument or a failed allocation, it ends
// by storing sense bytes and registers in the device record, even for a command the builder
// refused.
[[nodiscard]]
opStatus send_Legacy(tDevice* device, ataPassthroughCommand* command, const familySend& family)
{
    if (device == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const size_t alignment = device->os_info.minimumAlignment;
    // The command's own sense bytes, kept apart from the read-back's.
    const tAlignedBuffer sense = make_Zeroed_Aligned_Buffer(SPC3_SENSE_LEN, alignment);
    if (!sense)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // Sized for the longest form, PSP's 48-bit CDB. Each builder clears its own full length in
    // this array, so it must never be smaller than any of them.
    uint8_t cdb[PSP_CDB_LEN_48] = {};
    uint8_t extendedCdb[LEGACY_BRIDGE_CDB_LEN] = {};
    uint8_t cdbLength = 0;
    bool twoCdbs = false;
    opStatus answer = family.build(*command, cdb, cdbLength, extendedCdb, twoCdbs);
    // A refused command skips the sending and goes straight to the bookkeeping below, where the
    // still-zero sense buffer replaces the sense bytes of an earlier command.
    if (answer == STATUS_SUCCESS)
    {
        const uint32_t verbosity = device->verbosityLevel;
        if (verbosity >= 3)
        {
            print_ATA_Passthrough_Command(command);
        }
        if (twoCdbs)
        {
            // The extended registers go first; the bridge keeps them for the
            // command, whose own answer decides.
            const tAlignedBuffer extendedSense = make_Zeroed_Aligned_Buffer(SPC3_SENSE_LEN, alignment);
            // Giving up here is still early enough: neither CDB has been sent yet.
            if (!extendedSense)
            {
                return STATUS_MEMORY_FAILURE;
            }
            (void)scsi_Send_Cdb_Int(device, extendedCdb, LEGACY_BRIDGE_CDB_LEN, nullptr, 0, XFER_NO_DATA,
                              extendedSense.get(), SPC3_SENSE_LEN, 0);
        }
        // Without a buffer the command goes out as a no-data command with length 0, whatever
        // direction and size the caller set.
        const eDataTransferDirection direction = command->ptrData != nullptr ? command->commandDirection : XFER_NO_DATA;
        const opStatus sendStatus =
            scsi_Send_Cdb_Int(device, cdb, cdbLength, command->ptrData, command->ptrData != nullptr ? command->dataSize : 0,
                              direction, sense.get(), SPC3_SENSE_LEN, 0, false, false, command->holdsSecret);
        // This must be settled before read_Back runs, because the read-back is a SCSI command of
        // its own and the device record describes the last one sent.
        const bool cameShort = scsi_Wrapped_Data_In_Came_Short(device, direction, command->dataSize);
        if (family.readsBack)
        {
            // The send status serves to decide whether a read-back makes sense; it does not become
            // the answer itself.
            const opStatus readBack = read_Back(device, command, sendStatus, family.family);
            answer = judge_Read_Back(command->rtfr, readBack);
        }
        else
        {
            registers_From_Send(command->rtfr, sendStatus);
            answer = sendStatus;
        }
        // Applied on both paths, since neither a good status register nor a good send status shows
        // that the wrapped command's data arrived in full.
        answer = scsi_Judge_Wrapped_Data_In(cameShort, answer);
        if (verbosity >= 3)
        {
            print_ATA_Return_Registers(command, device);
        }
    }
    // The command's sense data, not the read-back's, stays in the record (and
    // in the caller's buffer when one was given).
    std::memset(device->drive_info.lastCommandSenseData, 0, SPC3_SENSE_LEN);
    std::memcpy(device->drive_info.lastCommandSenseData, sense.get(), SPC3_SENSE_LEN);
    // The caller may have passed the device record's own sense array. It is already filled then,
    // and memcpy must not be given overlapping ranges.
    if (command->ptrSenseData != nullptr && command->ptrSenseData != device->drive_info.lastCommandSenseData)
    {
        // Bounded by the smaller of the two sizes: a caller with room for 18 bytes gets the first
        // 18, and a larger buffer keeps its tail unchanged.
        std::memcpy(command->ptrSenseData, sense.get(), std::min<uint32_t>(command->senseDataSize, SPC3_SENSE_LEN));
    }
    device->drive_info.lastCommandRTFRs = command->rtfr;
    // A command the family cannot carry was never sent, so its answer is not replaced by a
    // timeout.
    if (answer != STATUS_NOT_SUPPORTED &&
        last_Command_Outlasted(device, command->timeout))
    {
        return STATUS_COMMAND_TIMEOUT;
    }
    return answer;
}

constexpr familySend CYPRESS = {build_Cypress, true, eFamily::Cypress};
constexpr familySend NEC = {build_NEC, true, eFamily::NEC};
constexpr familySend PROLIFIC = {build_Prolific, true, eFamily::Prolific};
constexpr familySend PSP = {build_PSP, true, eFamily::PSP};
// The family value is a filler here: readsBack is false, so read_Back is not called for TI.
constexpr familySend TI = {build_TI, false, eFamily::Cypress};
} // namespace

[[nodiscard]]
opStatus build_Cypress_Legacy_CDB(uint8_t* cdb, const ataPassthroughCommand* command)
{
    if (cdb == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    std::memset(cdb, 0, LEGACY_BRIDGE_CDB_LEN);
    // The CDB is cleared before this refusal, so a caller that ignores the status holds zeros
    // rather than a stale command.
    if (is_48_Bit(*command))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const ataTaskFileRegisters& r = command->tfr;
    cdb[0] = CYPRESS_OPCODE;
    cdb[1] = CYPRESS_OPCODE;
    // The ATA opcodes for Identify Device, Identify Device DMA and Identify Packet Device.
    if (r.command == 0xEC || r.command == 0xEE || r.command == 0xA1)
    {
        cdb[2] |= 0x80;   // an identify command
    }
    // Added to the identify flag rather than replacing it: Identify Device DMA sent with a DMA
    // protocol gives 0x80 | 0x40 = 0xC0.
    if (is_DMA(command->protocol))
    {
        cdb[2] |= 0x40;
    }
    cdb[3] = 0xFF;
    cdb[4] = command->multipleCount;
    cdb[5] = r.deviceControl;
    cdb[6] = r.feature;
    cdb[7] = r.count;
    cdb[8] = r.lbaLo;
    cdb[9] = r.lbaMid;
    cdb[10] = r.lbaHi;
    cdb[11] = r.deviceHead;
    cdb[12] = r.command;
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus build_NEC_Legacy_CDB(uint8_t* cdb, const ataPassthroughCommand* command)
{
    if (cdb == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    std::memset(cdb, 0, LEGACY_BRIDGE_CDB_LEN);
    // The protocol codes use bits 2 to 4 and the direction codes below use bits 0 and 1, so the
    // two can be ORed together in byte 13 without clashing.
    uint8_t protocolBits = 0;
    switch (command->protocol)
    {
    case ATA_PROTOCOL_PIO:
        protocolBits = 0x00;
        break;
    case ATA_PROTOCOL_DMA:
    case ATA_PROTOCOL_UDMA:
        protocolBits = 0x08;
        break;
    case ATA_PROTOCOL_DEV_DIAG:
        protocolBits = 0x04;
        break;
    case ATA_PROTOCOL_DMA_QUE:
        protocolBits = 0x0C;
        break;
    case ATA_PROTOCOL_PACKET:
    case ATA_PROTOCOL_PACKET_DMA:
        protocolBits = 0x10;
        break;
    case ATA_PROTOCOL_HARD_RESET:
        protocolBits = 0x14;
        break;
    // Protocols without a code are refused rather than sent under another protocol's bits; the CDB
    // is all zeros at this point.
    default:
        return STATUS_NOT_SUPPORTED;
    }
    uint8_t directionBits = 0;
    switch (command->commandDirection)
    {
    case XFER_NO_DATA:
        directionBits = 0x00;
        break;
    case XFER_DATA_IN:
        directionBits = 0x01;
        break;
    case XFER_DATA_OUT:
        directionBits = 0x02;
        break;
    default:
        return STATUS_NOT_SUPPORTED;
    }
    const ataTaskFileRegisters& r = command->tfr;
    cdb[0] = NEC_OPCODE;
    cdb[1] = NEC_SIGNATURE;
    cdb[2] = r.command;
    cdb[3] = r.deviceHead;
    // For a 28-bit command these four bytes stay zero, so leftovers in the caller's extended
    // registers do not reach the bridge.
    if (is_48_Bit(*command))
    {
        cdb[4] = r.lbaHiExt;
        cdb[5] = r.lbaMidExt;
        cdb[6] = r.lbaLoExt;
        cdb[10] = r.countExt;
    }
    cdb[7] = r.lbaHi;
    cdb[8] = r.lbaMid;
    cdb[9] = r.lbaLo;
    cdb[11] = r.count;
    cdb[12] = r.feature;
    // A PIO data-in command with a multiple count of 4 gives 0x20 | 0x00 | 0x01 = 0x21, and byte
    // 14 then holds 4. A UDMA read without a multiple count gives 0x08 | 0x01 = 0x09.
    cdb[13] = static_cast<uint8_t>((command->multipleCount != 0 ? 0x20 : 0) | protocolBits | directionBits);
    cdb[14] = static_cast<uint8_t>(command->multipleCount & 0x0F);
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus build_Prolific_Legacy_CDB(uint8_t* commandCdb, uint8_t* extendedCdb, bool* twoCdbs,
                                   const ataPassthroughCommand* command)
{
    if (commandCdb == nullptr || extendedCdb == nullptr || twoCdbs == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    std::memset(commandCdb, 0, LEGACY_BRIDGE_CDB_LEN);
    std::memset(extendedCdb, 0, LEGACY_BRIDGE_CDB_LEN);
    const ataTaskFileRegisters& r = command->tfr;
    // Set for data-in and for no-data commands alike; only a data-out command clears it.
    const uint8_t notOut = command->commandDirection != XFER_DATA_OUT ? 0x10 : 0x00;
    // The fields both CDBs must agree on. Any change to opcode, signature, size, device or command
    // byte belongs here, so that the pair stays consistent.
    const auto common = [&](uint8_t* cdb) {
        cdb[0] = PROLIFIC_OPCODE;
        cdb[4] = PROLIFIC_SIGNATURE_1;
        cdb[5] = PROLIFIC_SIGNATURE_2;
        put_Be32(&cdb[6], command->dataSize);
        cdb[14] = r.deviceHead;
        cdb[15] = r.command;
    };
    common(commandCdb);
    // Gives 0x15 for a read and 0x05 for a write. The extended CDB lacks the 0x05, so its byte 1
    // is 0x10 or 0x00.
    commandCdb[1] = static_cast<uint8_t>(0x05 | notOut);
    commandCdb[3] = r.feature;
    commandCdb[10] = r.count;
    commandCdb[11] = r.lbaLo;
    commandCdb[12] = r.lbaMid;
    commandCdb[13] = r.lbaHi;
    *twoCdbs = is_48_Bit(*command);
    // The high-order registers take the same byte positions as their low-order partners in the
    // command CDB. For a 28-bit command extendedCdb stays zero, and the caller must not send it.
    if (*twoCdbs)
    {
        common(extendedCdb);
        extendedCdb[1] = notOut;
        extendedCdb[3] = r.featureExt;
        extendedCdb[10] = r.countExt;
        extendedCdb[11] = r.lbaLoExt;
        extendedCdb[12] = r.lbaMidExt;
        extendedCdb[13] = r.lbaHiExt;
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus build_PSP_Legacy_CDB(uint8_t* cdb, uint8_t* cdbLength, const ataPassthroughCommand* command)
{
    if (cdb == nullptr || cdbLength == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool extended = is_48_Bit(*command);
    // Clears the length of the chosen form, so a caller with a 48-bit command must supply
    // PSP_CDB_LEN_48 bytes.
    std::memset(cdb, 0, extended ? PSP_CDB_LEN_48 : PSP_CDB_LEN_28);
    // The codes for data-in and data-out depend on the CDB form, while no-data is 0x01 in both.
    uint8_t direction = 0;
    switch (command->commandDirection)
    {
    case XFER_NO_DATA:
        direction = 0x01;
        break;
    case XFER_DATA_IN:
        direction = extended ? 0x08 : 0x03;
        break;
    case XFER_DATA_OUT:
        direction = extended ? 0x09 : 0x07;
        break;
    // On this path cdbLength is not set, so the caller must check the status before using it.
    default:
        return STATUS_NOT_SUPPORTED;
    }
    const ataTaskFileRegisters& r = command->tfr;
    cdb[0] = PSP_OPCODE;
    cdb[1] = direction;
    if (!extended)
    {
        cdb[2] = r.feature;
        cdb[3] = r.count;
        cdb[4] = r.lbaLo;
        cdb[5] = r.lbaMid;
        cdb[6] = r.lbaHi;
        cdb[7] = r.deviceHead;
        cdb[8] = r.command;
        // The length in 512-byte sectors: 4096 bytes give 8. A size that is not a multiple of 512
        // is rounded down.
        cdb[9] = static_cast<uint8_t>(command->dataSize / 512);
        *cdbLength = PSP_CDB_LEN_28;
        return STATUS_SUCCESS;
    }
    cdb[3] = r.countExt;
    cdb[4] = r.lbaLoExt;
    cdb[5] = r.lbaMidExt;
    cdb[6] = r.lbaHiExt;
    cdb[8] = r.count;
    cdb[9] = r.lbaLo;
    cdb[10] = r.lbaMid;
    cdb[11] = r.lbaHi;
    cdb[12] = r.deviceHead;
    cdb[13] = r.command;
    // The sector count is split over two bytes, low byte first, as 131072 bytes are 256 sectors.
    // For 196608 bytes, or 384 sectors, byte 14 is 0x80 and byte 15 is 1, which is 128 + 256.
    cdb[14] = static_cast<uint8_t>(command->dataSize / 512);
    cdb[15] = static_cast<uint8_t>(command->dataSize / 131072);
    *cdbLength = PSP_CDB_LEN_48;
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus build_TI_Legacy_CDB(uint8_t* cdb, const ataPassthroughCommand* command, bool useF0Opcode, bool useValue,
                             uint8_t value)
{
    if (cdb == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    std::memset(cdb, 0, LEGACY_BRIDGE_CDB_LEN);
    const ataTaskFileRegisters& r = command->tfr;
    cdb[0] = useF0Opcode ? TI_ALTERNATE_OPCODE : TI_OPCODE;
    // The caller's value is masked to three bits, so it cannot spill into 0x08 or the PIO flag.
    // Without a value, PIO gives 0x88 and other protocols give 0x08; a value of 5 with a DMA
    // protocol gives 0x05.
    cdb[1] = static_cast<uint8_t>((useValue ? (value & 0x07) : 0x08) | (command->protocol == ATA_PROTOCOL_PIO ? 0x80 : 0));
    cdb[3] = r.deviceHead;
    cdb[4] = r.lbaHi;
    cdb[5] = r.lbaMid;
    cdb[6] = r.feature;
    cdb[7] = r.count;
    cdb[8] = r.lbaLo;
    cdb[9] = r.command;
    return STATUS_SUCCESS;
}

// The four functions of this kind expose the read-back by itself. The caller passes the status of
// the command just sent, and must call before another command changes what the bridge holds.
[[nodiscard]]
opStatus get_Cypress_Legacy_Return_TFRs(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus)
{
    return read_Back(device, command, commandStatus, eFamily::Cypress);
}

[[nodiscard]]
opStatus get_NEC_Legacy_Return_TFRs(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus)
{
    return read_Back(device, command, commandStatus, eFamily::NEC);
}

[[nodiscard]]
opStatus get_Prolific_Legacy_Return_TFRs(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus)
{
    return read_Back(device, command, commandStatus, eFamily::Prolific);
}

[[nodiscard]]
opStatus get_PSP_Legacy_Return_TFRs(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus)
{
    return read_Back(device, command, commandStatus, eFamily::PSP);
}

[[nodiscard]]
opStatus send_Cypress_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command)
{
    return send_Legacy(device, command, CYPRESS);
}

[[nodiscard]]
opStatus send_Prolific_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command)
{
    return send_Legacy(device, command, PROLIFIC);
}

// The answer here rests on the send status, and the registers left in the command are made up from
// it rather than read from the drive.
[[nodiscard]]
opStatus send_TI_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command)
{
    return send_Legacy(device, command, TI);
}

[[nodiscard]]
opStatus send_NEC_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command)
{
    return send_Legacy(device, command, NEC);
}

[[nodiscard]]
opStatus send_PSP_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command)
{
    return send_Legacy(device, command, PSP);
}

[[nodiscard]]
opStatus enable_PSP_Legacy_Passthrough(tDevice* device, bool enable)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The remaining bytes are zero, so a disable request carries nothing beyond the opcode and
    // byte 1.
    uint8_t cdb[PSP_CDB_LEN_28] = {PSP_OPCODE};
    if (enable)
    {
        cdb[1] = 0x0C;
        // Copies the eight characters into bytes 2 to 9 without the string's terminator. The bytes
        // are matched by position, so neither the offset nor the length may change.
        std::memcpy(&cdb[2], "QFRUOTGI", 8);
    }
    else
    {
        cdb[1] = 0x0F;
    }
    // No data phase, sense buffer or read-back is involved, so the send status is all the caller
    // learns.
    return scsi_Send_Cdb_Int(device, cdb, PSP_CDB_LEN_28, nullptr, 0, XFER_NO_DATA, nullptr, 0, 0);
}
