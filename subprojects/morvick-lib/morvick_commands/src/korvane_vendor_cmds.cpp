/*
 * Turns vendor requests into ATA, SCSI or NVMe commands and sends them. The general calls look at
 * the drive type and hand over to a transport form, which packs its arguments into registers, CDB
 * bytes or command dwords. UDS and IBT control first look up a request code in a table that gives
 * the flags byte and says whether data moves; both then share one dispatcher and the same opcodes.
 * SCSI and NVMe vendor commands pass through one common sender each, while the ATA forms build
 * their own command or use the log and SCT helpers. The device record supplies the drive type, the
 * verbosity and the sense buffer.
 */
#include "korvane_vendor_cmds.h"

#include <cstdio>
#include <cstring>

#include "ata_log_sct.h"
#include "ata_passthrough.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "drive_family.h"
#include "nvme_cmds.h"
#include "nvme_command_context.h"
#include "scsi_cmds.h"
#include "scsi_send_path.h"

namespace
{
constexpr uint32_t VENDOR_TIMEOUT_SECONDS = 15;
// About 18 hours, against 15 seconds for the other ATA and SCSI commands built here, so a flush
// can hold its caller for a very long time.
constexpr uint32_t FLUSH_MEDIA_CACHE_TIMEOUT_SECONDS = 65535;
constexpr uint8_t UDS_CONTROL_MARK = 0xFE;
constexpr uint32_t SECTOR = 512;
constexpr uint32_t LEGACY_TRIGGER_LBA = 0xFFFFFF04;

// One table entry, found by using the request code as the index. Rows must therefore keep their
// position: inserting one in the middle would change the meaning of each later code.
struct udsRow
{
    uint8_t flags;
    bool data;
};

// Request codes 0-12 of UDS control.
constexpr udsRow UDS_CONTROL_ROWS[] = {
    {0x08, true}, {0x04, false}, {0x02, false}, {0x18, true}, {0x20, true}, {0x28, true}, {0x48, true},
    {0x88, true}, {0x90, false}, {0x84, false}, {0x8C, true}, {0x82, true}, {0x92, true},
};
// Request codes 0-2 of IBT control.
constexpr udsRow IBT_CONTROL_ROWS[] = {{0x90, false}, {0x84, false}, {0x8C, true}};

// Stores the value high byte first in exactly width bytes. With width 4, 0x00010200 becomes 00 01
// 02 00; with width 2 just the low 16 bits are kept, so callers must make sure the value fits.
void put_Be(uint8_t* at, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
    {
        at[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

void sending(const tDevice* device, const char* text)
{
    if (device->verbosityLevel > 1)
    {
        std::printf("%s\n", text);
    }
}

void returned(const tDevice* device, const char* label, opStatus status)
{
    if (device->verbosityLevel > 1)
    {
        print_Function_Return_Status(label, status);
    }
}

// Reduces a null buffer, a zero length or a no-data direction to the same case: no buffer, length
// 0 and XFER_NO_DATA. The three arguments can thus never contradict each other when they reach the
// send path. The device must not be null here, as its record is read for the sense buffer.
[[nodiscard]]
opStatus send_Scsi(tDevice* device, const uint8_t* cdb, uint32_t cdbLength, uint8_t* buffer, uint32_t length,
                   eDataTransferDirection direction)
{
    const bool data = buffer != nullptr && length != 0 && direction != XFER_NO_DATA;
    return scsi_Send_Cdb_Int(device, cdb, cdbLength, data ? buffer : nullptr, data ? length : 0,
                             data ? direction : XFER_NO_DATA, device->drive_info.lastCommandSenseData,
                             SPC3_SENSE_LEN, VENDOR_TIMEOUT_SECONDS);
}

// The six dwords map in order to cdw10 through cdw15, so a value's place in the caller's list
// decides its field. Length is not put into a dword here; a caller whose command needs it there
// must list it too.
[[nodiscard]]
opStatus send_Nvme_Admin(tDevice* device, uint8_t opcode, const uint32_t (&dwords)[6], uint32_t namespaceId,
                         uint8_t* buffer, uint32_t length, eDataTransferDirection direction, uint32_t timeoutSeconds,
                         const char* sendingText, const char* label, uint32_t* completionDword0 = nullptr)
{
    nvmeCmdCtx context{};
    context.device = device;
    context.commandType = NVM_ADMIN_CMD;
    context.commandDirection = direction;
    context.cmd.adminCmd.opcode = opcode;
    context.cmd.adminCmd.nsid = namespaceId;
    // The buffer and its length are entered twice, in the command itself and in the context around
    // it, and the two must agree.
    context.cmd.adminCmd.addr = reinterpret_cast<uintptr_t>(buffer);
    context.cmd.adminCmd.dataLen = length;
    context.cmd.adminCmd.cdw10 = dwords[0];
    context.cmd.adminCmd.cdw11 = dwords[1];
    context.cmd.adminCmd.cdw12 = dwords[2];
    context.cmd.adminCmd.cdw13 = dwords[3];
    context.cmd.adminCmd.cdw14 = dwords[4];
    context.cmd.adminCmd.cdw15 = dwords[5];
    context.ptrData = buffer;
    context.dataSize = length;
    context.timeout = timeoutSeconds;
    sending(device, sendingText);
    // The completion dword is copied out before the status is looked at, so a caller gets it after
    // a failed command as well. The context starts zeroed, so it reads 0 if nothing was filled in.
    const opStatus status = nvme_Send_Command(device, &context);
    if (completionDword0 != nullptr)
    {
        *completionDword0 = context.commandCompletionData.dw0;
    }
    returned(device, label, status);
    return status;
}

// The 16-byte SDBP CDB of E0h / E1h.
[[nodiscard]]
opStatus scsi_SDBP(tDevice* device, uint8_t opcode, uint8_t* buffer, uint32_t length,
                   eDataTransferDirection direction)
{
    uint8_t cdb[16] = {};
    cdb[0] = opcode;
    // The length goes in bytes, not sectors: 512 gives 00 00 02 00 in CDB bytes 1 to 4. Bytes 6
    // and 7 are fixed, and the rest stay zero.
    put_Be(&cdb[1], length, 4);
    cdb[6] = 0x24;
    cdb[7] = 0x59;
    return send_Scsi(device, cdb, sizeof(cdb), buffer, length, direction);
}

// Takes one function per transport, so the in and out dispatchers share the null check and the
// type switch. The three functions must be passed in the order ATA, SCSI, NVMe; they have the same
// signature, so the compiler would not notice a swap.
[[nodiscard]]
opStatus by_Drive_Type(tDevice* device, opStatus (*ata)(tDevice*, uint8_t*, uint32_t),
                       opStatus (*scsi)(tDevice*, uint8_t*, uint32_t), opStatus (*nvme)(tDevice*, uint8_t*, uint32_t),
                       uint8_t* buffer, uint32_t length)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE: return ata(device, buffer, length);
    case SCSI_DRIVE: return scsi(device, buffer, length);
    case NVME_DRIVE: return nvme(device, buffer, length);
    default: return STATUS_NOT_SUPPORTED;
    }
}

// Callers must have checked the device for null, because the drive type is read at once. A row
// without data forces the length to 0, whatever the caller passed.
[[nodiscard]]
opStatus control_By_Drive_Type(tDevice* device, const udsRow& row, uint32_t offset, uint8_t* buffer, uint32_t length)
{
    uint8_t* data = row.data ? buffer : nullptr;
    const uint32_t dataLength = row.data ? length : 0;
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE: return korvane_ATA_UDS_Control(device, row.flags, offset, data, dataLength);
    case SCSI_DRIVE: return korvane_SCSI_UDS_Control(device, row.flags, offset, data, dataLength);
    case NVME_DRIVE: return korvane_NVMe_UDS_Control(device, row.flags, offset, buffer, row.data ? length : 0);
    default: return STATUS_NOT_SUPPORTED;
    }
}

[[nodiscard]]
opStatus sct_Vendor_Action(tDevice* device, uint16_t action)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The action code fills the first two bytes of a zeroed 512-byte sector, low byte first: C009h
    // is stored as 09 C0. The buffer follows the alignment the operating system layer asks for and
    // is held until the command has returned.
    tAlignedBuffer command = make_Zeroed_Aligned_Buffer(SECTOR, device->os_info.minimumAlignment);
    if (!command)
    {
        return STATUS_MEMORY_FAILURE;
    }
    command[0] = static_cast<uint8_t>(action);
    command[1] = static_cast<uint8_t>(action >> 8);
    return send_ATA_SCT_Command(device, command.get(), SECTOR, false);
}
} // namespace

// On false neither output is written, so the caller must test the result before using them. Both
// pointers are written without a null check on success.
bool korvane_UDS_Control_Flags(uint8_t requestCode, uint8_t* flags, bool* carriesData)
{
    if (requestCode >= std::size(UDS_CONTROL_ROWS))
    {
        return false;
    }
    *flags = UDS_CONTROL_ROWS[requestCode].flags;
    *carriesData = UDS_CONTROL_ROWS[requestCode].data;
    return true;
}

// IBT codes 0 to 2 have the same flags and data setting as UDS codes 8 to 10; code 2, for example,
// gives 0x8C with data, like UDS code 10.
bool korvane_IBT_Control_Flags(uint8_t requestCode, uint8_t* flags, bool* carriesData)
{
    if (requestCode >= std::size(IBT_CONTROL_ROWS))
    {
        return false;
    }
    *flags = IBT_CONTROL_ROWS[requestCode].flags;
    *carriesData = IBT_CONTROL_ROWS[requestCode].data;
    return true;
}

[[nodiscard]]
opStatus korvane_ATA_SDBP_In(tDevice* device, uint8_t* buffer, uint32_t length)
{
    return send_ATA_Read_Log_Ext_Cmd(device, KORVANE_ATA_LOG_SDBP_IN, KORVANE_SDBP_LOG_PAGE, buffer, length, 0);
}

[[nodiscard]]
opStatus korvane_ATA_SDBP_Out(tDevice* device, uint8_t* buffer, uint32_t length)
{
    return send_ATA_Write_Log_Ext_Cmd(device, KORVANE_ATA_LOG_SDBP_OUT, KORVANE_SDBP_LOG_PAGE, buffer, length, false);
}

[[nodiscard]]
opStatus korvane_SCSI_SDBP_In(tDevice* device, uint8_t* buffer, uint32_t length)
{
    return scsi_SDBP(device, KORVANE_SCSI_SDBP_IN, buffer, length, XFER_DATA_IN);
}

[[nodiscard]]
opStatus korvane_SCSI_SDBP_Out(tDevice* device, uint8_t* buffer, uint32_t length)
{
    return scsi_SDBP(device, KORVANE_SCSI_SDBP_OUT, buffer, length, XFER_DATA_OUT);
}

// The NVMe forms carry the byte length in cdw15 as well as in the data length. No null check is
// made here; korvane_SDBP_In does it before dispatching.
[[nodiscard]]
opStatus korvane_NVMe_SDBP_In(tDevice* device, uint8_t* buffer, uint32_t length)
{
    return send_Nvme_Admin(device, KORVANE_NVME_SDBP_IN, {0, 0, 0, 0, 0, length}, 0, buffer, length, XFER_DATA_IN,
                           VENDOR_TIMEOUT_SECONDS, "Sending Korvane NVMe SDBP In", "Korvane NVMe SDBP In");
}

[[nodiscard]]
opStatus korvane_NVMe_SDBP_Out(tDevice* device, uint8_t* buffer, uint32_t length)
{
    return send_Nvme_Admin(device, KORVANE_NVME_SDBP_OUT, {0, 0, 0, 0, 0, length}, 0, buffer, length, XFER_DATA_OUT,
                           VENDOR_TIMEOUT_SECONDS, "Sending Korvane NVMe SDBP Out", "Korvane NVMe SDBP Out");
}

[[nodiscard]]
opStatus korvane_SDBP_In(tDevice* device, uint8_t* buffer, uint32_t length)
{
    return by_Drive_Type(device, korvane_ATA_SDBP_In, korvane_SCSI_SDBP_In, korvane_NVMe_SDBP_In, buffer, length);
}

[[nodiscard]]
opStatus korvane_SDBP_Out(tDevice* device, uint8_t* buffer, uint32_t length)
{
    return by_Drive_Type(device, korvane_ATA_SDBP_Out, korvane_SCSI_SDBP_Out, korvane_NVMe_SDBP_Out, buffer, length);
}

[[nodiscard]]
opStatus korvane_ATA_UDS_Control(tDevice* device, uint8_t flags, uint32_t offset, uint8_t* buffer, uint32_t length)
{
    // The sector count has 16 bits, so a length is refused once it holds more than 65535 sectors
    // of 512 bytes; 33553920 bytes is exactly 65535 sectors and still passes.
    if (device == nullptr || length / SECTOR > UINT16_MAX)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool data = buffer != nullptr && length != 0;
    const auto count = static_cast<uint16_t>(length / SECTOR);
    // With data the command is set up as a DMA read, otherwise as a 48-bit command without data.
    // The fields below are set afterwards because they must override what the initialiser chose.
    ataPassthroughCommand command =
        data ? init_ATA_DMA_Command(device, KORVANE_ATA_UDS_CONTROL, true, XFER_DATA_IN, count, buffer, length)
             : init_ATA_48bit_Non_Data_Command(device, KORVANE_ATA_UDS_CONTROL, false);
    command.tfr.feature = flags;
    // The 32-bit offset is spread low byte first, and the fourth byte moves to the extended low
    // register: 0x12345678 gives 78, 56, 34 and then 12. The top extended register holds the fixed
    // mark, not part of the offset.
    command.tfr.lbaLo = static_cast<uint8_t>(offset);
    command.tfr.lbaMid = static_cast<uint8_t>(offset >> 8);
    command.tfr.lbaHi = static_cast<uint8_t>(offset >> 16);
    command.tfr.lbaLoExt = static_cast<uint8_t>(offset >> 24);
    command.tfr.lbaMidExt = 0;
    command.tfr.lbaHiExt = UDS_CONTROL_MARK;
    // Bit 0x40 of the device register selects LBA addressing.
    command.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | 0x40);
    command.tfr.count = static_cast<uint8_t>(count);
    command.tfr.countExt = static_cast<uint8_t>(count >> 8);
    command.timeout = VENDOR_TIMEOUT_SECONDS;
    sending(device, "Sending Korvane ATA UDS Control");
    const opStatus status = ata_Passthrough_Command(device, &command);
    returned(device, "Korvane UDS Control", status);
    return status;
}

[[nodiscard]]
opStatus korvane_SCSI_UDS_Control(tDevice* device, uint8_t flags, uint32_t offset, uint8_t* buffer, uint32_t length)
{
    if (device == nullptr || length / SECTOR > UINT16_MAX)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool data = buffer != nullptr && length != 0;
    uint8_t cdb[10] = {};
    cdb[0] = KORVANE_SCSI_UDS_CONTROL;
    cdb[1] = flags;
    // Here the offset is high byte first in bytes 2 to 5, the mark sits in byte 6 and the sector
    // count in bytes 7 and 8. A length of 4096 gives 00 08 there, or 00 00 when there is no data.
    put_Be(&cdb[2], offset, 4);
    cdb[6] = UDS_CONTROL_MARK;
    put_Be(&cdb[7], data ? length / SECTOR : 0, 2);
    return send_Scsi(device, cdb, sizeof(cdb), buffer, data ? length : 0, data ? XFER_DATA_IN : XFER_NO_DATA);
}

[[nodiscard]]
opStatus korvane_NVMe_UDS_Control(tDevice* device, uint8_t flags, uint32_t offset, uint8_t* buffer, uint32_t length)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The mark and the flags share cdw12: flags 0x18 give 0xFE18. Unlike the ATA and SCSI forms,
    // the length in cdw13 is in bytes, so the 16-bit sector limit does not apply.
    return send_Nvme_Admin(device, KORVANE_NVME_UDS_CONTROL, {0, 0, 0xFE00U + flags, length, offset, 0}, 0, buffer,
                           length, XFER_DATA_IN, VENDOR_TIMEOUT_SECONDS, "Sending Korvane NVMe UDS Control",
                           "Korvane NVMe UDS Control");
}

[[nodiscard]]
opStatus korvane_UDS_Control(tDevice* device, uint8_t requestCode, uint32_t offset, uint8_t* buffer, uint32_t length)
{
    // The bound protects the table lookup: 12 is the last valid code and 13 is refused. The null
    // test is needed because the dispatcher does not repeat it.
    if (device == nullptr || requestCode >= std::size(UDS_CONTROL_ROWS))
    {
        return STATUS_BAD_PARAMETER;
    }
    return control_By_Drive_Type(device, UDS_CONTROL_ROWS[requestCode], offset, buffer, length);
}

[[nodiscard]]
opStatus korvane_IBT_Control(tDevice* device, uint8_t requestCode, uint32_t offset, uint8_t* buffer, uint32_t length)
{
    if (device == nullptr || requestCode >= std::size(IBT_CONTROL_ROWS))
    {
        return STATUS_BAD_PARAMETER;
    }
    return control_By_Drive_Type(device, IBT_CONTROL_ROWS[requestCode], offset, buffer, length);
}

[[nodiscard]]
opStatus korvane_SCSI_UDS_Request(tDevice* device, uint8_t requestCode, bool flag, uint32_t offset, uint8_t* buffer,
                                  uint32_t length)
{
    constexpr uint8_t REQUEST_FLAGS[] = {0x08, 0x04, 0x02};
    if (device == nullptr || requestCode >= std::size(REQUEST_FLAGS))
    {
        return STATUS_BAD_PARAMETER;
    }
    // Code 1 with the flag gives 0x04 | 0x10 = 0x14. Code 0 alone moves data; for 1 and 2 the
    // caller's buffer and length are dropped, so passing them does no more than passing null and
    // 0.
    const auto flags = static_cast<uint8_t>(REQUEST_FLAGS[requestCode] | (flag ? 0x10 : 0x00));
    return korvane_SCSI_UDS_Control(device, flags, offset, requestCode == 0 ? buffer : nullptr,
                                    requestCode == 0 ? length : 0);
}

[[nodiscard]]
opStatus korvane_SCSI_Vendor_Log_Select(tDevice* device, bool flag)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(12, device->os_info.minimumAlignment);
    if (!list)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The flag changes only bytes 8 and 9: 33 97 when set, 40 86 when not. The list is put
    // together on the stack and then copied, since the command is given the aligned buffer.
    const uint8_t parameters[12] = {0x06, 0x00, 0x00, 0x08, 0xFF, 0xF0, 0x03, 0x04,
                                    static_cast<uint8_t>(flag ? 0x33 : 0x40), static_cast<uint8_t>(flag ? 0x97 : 0x86),
                                    0x00, 0x00};
    std::memcpy(list.get(), parameters, sizeof(parameters));
    return scsi_Log_Select_Cmd(device, false, false, 0, 0, 0, 12, list.get(), 12);
}

[[nodiscard]]
opStatus korvane_SCSI_Legacy_UDS_Trigger(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The scratch buffer takes its size from the drive's logical block, because the one block read
    // must fit whether blocks are 512 or 4096 bytes.
    const uint32_t blockSize = logical_Block_Size(device);
    tAlignedBuffer scratch = make_Zeroed_Aligned_Buffer(blockSize, device->os_info.minimumAlignment);
    if (!scratch)
    {
        return STATUS_MEMORY_FAILURE;
    }
    return scsi_Read_10(device, 0, false, false, false, LEGACY_TRIGGER_LBA, 0, 1, scratch.get(), blockSize);
}

[[nodiscard]]
opStatus korvane_NVMe_Send_Diag_Dcb(tDevice* device, uint32_t namespaceId, uint32_t firstValue, uint32_t secondValue,
                                    uint8_t* buffer, uint32_t length, uint32_t timeoutMs,
                                    uint32_t* completionDword0)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The second value goes to cdw12, the length to cdw13 and the first value to cdw14. The
    // timeout is cut to whole seconds, so 2500 ms becomes 2.
    return send_Nvme_Admin(device, KORVANE_NVME_SDBP_OUT, {0, 0, secondValue, length, firstValue, 0}, namespaceId,
                           buffer, length, XFER_DATA_OUT, timeoutMs / 1000, "Sending Korvane DCB", "Korvane DCB",
                           completionDword0);
}

[[nodiscard]]
opStatus korvane_NVMe_Send_Diag_Drb(tDevice* device, uint32_t namespaceId, uint32_t firstValue, uint32_t secondValue,
                                    uint8_t* buffer, uint32_t length, uint32_t timeoutMs,
                                    uint32_t* completionDword0)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The layout differs from the command block: the first value is again in cdw14, but the second
    // goes to cdw15, and the length is given only as the data length. The two lists cannot be
    // interchanged.
    return send_Nvme_Admin(device, KORVANE_NVME_SDBP_IN, {0, 0, 0, 0, firstValue, secondValue}, namespaceId, buffer,
                           length, XFER_DATA_IN, timeoutMs / 1000, "Sending Korvane DRB", "Korvane DRB",
                           completionDword0);
}

[[nodiscard]]
opStatus korvane_ATA_Flush_Media_Cache(tDevice* device, uint8_t feature, uint8_t count)
{
    // A null device answers STATUS_NOT_SUPPORTED here, unlike the other calls, which answer
    // STATUS_BAD_PARAMETER. It is tested first so that the family lookup never sees a null
    // pointer.
    if (device == nullptr || get_Korvane_Family(device) != KORVANE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, KORVANE_ATA_FLUSH_MEDIA_CACHE, false);
    command.tfr.feature = feature;
    command.tfr.count = count;
    command.timeout = FLUSH_MEDIA_CACHE_TIMEOUT_SECONDS;
    sending(device, "Sending Korvane ATA Flush Media Cache command");
    const opStatus status = ata_Passthrough_Command(device, &command);
    returned(device, "Korvane Flush Media Cache", status);
    return status;
}

[[nodiscard]]
opStatus korvane_ATA_SCT_Vendor_C017(tDevice* device)
{
    return sct_Vendor_Action(device, KORVANE_SCT_ACTION_C017);
}

[[nodiscard]]
opStatus korvane_ATA_SCT_Vendor_C009(tDevice* device)
{
    return sct_Vendor_Action(device, KORVANE_SCT_ACTION_C009);
}

// NVMe has no counterpart, so such a drive gets STATUS_NOT_SUPPORTED and no command is sent. The
// ATA path goes through sct_Vendor_Action, which can also fail for lack of memory.
[[nodiscard]]
opStatus korvane_Rezero(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE: return korvane_ATA_SCT_Vendor_C009(device);
    case SCSI_DRIVE: return scsi_Rezero_Unit(device);
    default: return STATUS_NOT_SUPPORTED;
    }
}
