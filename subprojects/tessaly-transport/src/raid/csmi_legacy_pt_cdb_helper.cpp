// The legacy CSMI pass-through CDB (E0h): an ATA command wrapped in a
// vendor-specific 16-byte CDB, for drivers that emulate SCSI and take neither
// the STP pass-through nor the SAT ATA PASS-THROUGH CDB.
#include "csmi_passthrough.h"

#include "device_helpers.h"
#include "ata_command_printers.h"
#include "vendor_passthrough_opcodes.h"
#include "checked_allocation.h"
#include "scsi_returned_data.h"
#include "scsi_send_path.h"

#include <algorithm>
#include <cstring>

namespace
{
// Byte-counted transfers go out as 16-bit words in CDB bytes 14 and 15. 131071 / 2 = 65535 is the
// last count that fits; 131072 bytes would need 65536.
constexpr uint32_t MAX_BYTE_UNIT_TRANSFER = 131071;
// Set in byte 1 when bytes 14 and 15 count 512-byte blocks instead of words.
constexpr uint8_t BLOCK_COUNT_BIT = 0x80;

// Byte 1 by protocol: {data in, any other direction}; -1 refused.
bool protocol_Code(const ataPassthroughCommand& command, uint8_t* code)
{
    // Anything but data-in takes the second code of a pair, so a protocol that moves data needs
    // its direction set correctly by the caller.
    const bool dataIn = command.commandDirection == XFER_DATA_IN;
    switch (command.protocol)
    {
    case ATA_PROTOCOL_PIO:
        *code = dataIn ? 0x01 : 0x02;
        return true;
    case ATA_PROTOCOL_DMA:
    case ATA_PROTOCOL_UDMA:
        *code = dataIn ? 0x03 : 0x04;
        return true;
    case ATA_PROTOCOL_NO_DATA:
        *code = 0x00;
        return true;
    case ATA_PROTOCOL_PACKET:
        *code = dataIn ? 0x05 : 0x06;
        return true;
    case ATA_PROTOCOL_DMA_QUE:
    case ATA_PROTOCOL_DMA_FPDMA:
        *code = dataIn ? 0x07 : 0x08;
        return true;
    default:
        return false;
    }
}
} // namespace

// Translates the task file into the 16 CDB bytes. Every refusal comes before the first write to
// cdb, so a refused command leaves the caller's array as it was. Example: a UDMA read with command
// 25h, extended, 8 blocks of 512 bytes in a block-counted unit gives byte 1 = 03h | 80h = 83h,
// byte 2 = 25h and bytes 14 and 15 = 00h 08h.
[[nodiscard]] opStatus build_CSMI_Passthrough_CDB(uint8_t cdb[16], const ataPassthroughCommand* command)
{
    if (cdb == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const ataPassthroughCommand& c = *command;
    const ataTaskFileRegisters& r = c.tfr;
    uint8_t code = 0;
    if (!protocol_Code(c, &code))
    {
        return STATUS_OS_COMMAND_NOT_AVAILABLE;
    }
    const bool extended = c.commandType == ATA_CMD_TYPE_EXTENDED_TASKFILE || c.commandType == ATA_CMD_TYPE_COMPLETE_TASKFILE;
    // The CDB has no bytes for ICC or the auxiliary registers. Sending the command without them
    // would change its meaning, so it is refused.
    if (extended && (r.icc != 0 || r.aux1 != 0 || r.aux2 != 0 || r.aux3 != 0 || r.aux4 != 0))
    {
        return STATUS_OS_COMMAND_NOT_AVAILABLE;
    }
    uint32_t transferLength = 0;
    switch (c.transferUnits)
    {
    case ATA_PT_NUMBER_OF_BYTES:
        if (c.dataSize > MAX_BYTE_UNIT_TRANSFER)
        {
            return STATUS_OS_COMMAND_NOT_AVAILABLE;
        }
        // Words, not bytes: 512 bytes become 256, stored as 01h 00h.
        transferLength = c.dataSize / 2;
        break;
    case ATA_PT_NO_DATA_TRANSFER:
        break;
    default:
        // Every other unit is sent as 512-byte blocks, whatever the unit is called: 4096 bytes
        // become 8, and a PIO read's code 01h becomes 81h.
        transferLength = c.dataSize / LEGACY_DRIVE_SEC_SIZE;
        code |= BLOCK_COUNT_BIT;
        break;
    }
    memset(cdb, 0, 16);
    cdb[0] = CSMI_LEGACY_OPCODE;
    cdb[1] = code;
    cdb[2] = r.command;
    cdb[4] = r.feature;
    cdb[6] = r.count;
    cdb[10] = r.lbaHi;
    cdb[11] = r.lbaMid;
    cdb[12] = r.lbaLo;
    cdb[13] = r.deviceHead;
    // For a 28-bit command these bytes stay zero even when the caller left values in the Ext
    // registers.
    if (extended)
    {
        cdb[3] = r.featureExt;
        cdb[5] = r.countExt;
        cdb[7] = r.lbaHiExt;
        cdb[8] = r.lbaMidExt;
        cdb[9] = r.lbaLoExt;
    }
    cdb[14] = static_cast<uint8_t>(transferLength >> 8);
    cdb[15] = static_cast<uint8_t>(transferLength);
    return STATUS_SUCCESS;
}

// Sends the wrapped command down the ordinary SCSI path and copies its sense into the device
// record. A time overrun outranks whatever status the send gave.
[[nodiscard]] opStatus send_CSMI_Legacy_ATA_Passthrough(tDevice* device, ataPassthroughCommand* command)
{
    if (device == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand& c = *command;
    tAlignedBuffer ownSense;
    // The send and the copy into the device record both need a sense buffer, so a command without
    // one borrows a local buffer for the duration of the call.
    if (c.ptrSenseData == nullptr)
    {
        ownSense = make_Zeroed_Aligned_Buffer(SPC3_SENSE_LEN, device->os_info.minimumAlignment);
        if (!ownSense)
        {
            return STATUS_MEMORY_FAILURE;
        }
        c.ptrSenseData = ownSense.get();
        c.senseDataSize = static_cast<uint8_t>(SPC3_SENSE_LEN);
    }
    uint8_t cdb[16];
    opStatus status = build_CSMI_Passthrough_CDB(cdb, &c);
    // A CDB that could not be built skips the send, but still passes through the sense handling
    // and the cleanup of the borrowed buffer below.
    const bool sent = status == STATUS_SUCCESS;
    if (sent)
    {
        if (device->verbosityLevel >= 3)
        {
            print_ATA_Passthrough_Command(&c);
        }
        // The command's own time limit (0: the device's default, at least 15 s)
        // goes out with it and judges it.
        status = scsi_Send_Cdb_Int(device, cdb, sizeof(cdb), c.ptrData, c.dataSize, c.commandDirection,
                                   c.ptrSenseData, c.senseDataSize, c.timeout, false, false, c.holdsSecret);
        status = scsi_Judge_Wrapped_Data_In(
            c.ptrData != nullptr && scsi_Wrapped_Data_In_Came_Short(device, c.commandDirection, c.dataSize), status);
    }
    memset(device->drive_info.lastCommandSenseData, 0, SPC3_SENSE_LEN);
    memcpy(device->drive_info.lastCommandSenseData, c.ptrSenseData,
           std::min<size_t>(c.senseDataSize, SPC3_SENSE_LEN));
    // The borrowed buffer is freed on return; leaving its address in the caller's command would
    // leave a dangling pointer.
    if (ownSense)
    {
        c.ptrSenseData = nullptr;
        c.senseDataSize = 0;
    }
    const uint32_t limit = scsi_Command_Timeout(device, c.timeout);
    // Checked only for a command that was sent, since otherwise the recorded time belongs to an
    // earlier one.
    if (sent && last_Command_Outlasted(device, limit))
    {
        return STATUS_COMMAND_TIMEOUT;
    }
    return status;
}
