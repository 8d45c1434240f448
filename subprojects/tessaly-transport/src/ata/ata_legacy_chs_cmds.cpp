// Legacy CHS and obsolete ATA commands, each form described once.
#include "ata_legacy_cmds.h"

#include <cstring>

#include "ata_builder_kit.h"
#include "ata_cmds.h"
#include "ata_block_checksum.h"
#include "ata_opcodes.h"
#include "ata_passthrough.h"
#include "ata_send.h"
#include "ata_transfer.h"

using namespace ata_kit;

namespace
{
// Builds and sends old ATA commands, most of them in a cylinder/head/sector form and some also by
// LBA. Constant rows hold what differs between commands, such as opcodes, direction and texts, and
// the public functions pick a row, make the address and hand both on. Data transfers go to
// send_ATA_Transfer(), while verify, seek and set max share addressed(), and the long and write
// same commands have helpers of their own. Format track, recalibrate, identify DMA and check power
// mode fill their commands themselves. Identify DMA also replaces the IDENTIFY data kept in the
// device.
constexpr ataTransferForm READ_DMA_CHS = {ATA_CMD_READ_DMA, ATA_CMD_READ_DMA_EXT, 0, true, XFER_DATA_IN, false,
                                          "Sending ATA Read DMA (CHS)", "Sending ATA Read DMA Ext (CHS)",
                                          "Read DMA (CHS)", "Read DMA Ext (CHS)"};
constexpr ataTransferForm READ_MULTIPLE_CHS = {ATA_CMD_READ_MULTIPLE, ATA_CMD_READ_MULTIPLE_EXT, 0, false,
                                               XFER_DATA_IN, true, "Sending ATA Read Multiple (CHS)",
                                               "Sending ATA Read Multiple Ext (CHS)", "Read Multiple (CHS)",
                                               "Read Multiple Ext (CHS)"};
constexpr ataTransferForm READ_SECTORS_CHS = {ATA_CMD_READ_SECTORS, ATA_CMD_READ_SECTORS_EXT, 0, false, XFER_DATA_IN,
                                              false, "Sending ATA Read Sectors (CHS)",
                                              "Sending ATA Read Sectors Ext (CHS)", "Read Sectors (CHS)",
                                              "Read Sectors Ext (CHS)"};
// The third code is the FUA form. Rows whose command has none hold 0 there, and their functions
// pass false for FUA.
constexpr ataTransferForm WRITE_DMA_CHS = {ATA_CMD_WRITE_DMA, ATA_CMD_WRITE_DMA_EXT, ATA_CMD_WRITE_DMA_FUA_EXT, true,
                                           XFER_DATA_OUT, false, "Sending ATA Write DMA (CHS)",
                                           "Sending ATA Write DMA Ext (CHS)", "Write DMA (CHS)", "Write DMA Ext (CHS)"};
constexpr ataTransferForm WRITE_MULTIPLE_CHS = {ATA_CMD_WRITE_MULTIPLE, ATA_CMD_WRITE_MULTIPLE_EXT,
                                                ATA_CMD_WRITE_MULTIPLE_FUA_EXT, false, XFER_DATA_OUT, true,
                                                "Sending ATA Write Multiple (CHS)",
                                                "Sending ATA Write Multiple Ext (CHS)", "Write Multiple (CHS)",
                                                "Write Multiple Ext (CHS)"};
constexpr ataTransferForm WRITE_SECTORS_CHS = {ATA_CMD_WRITE_SECTORS, ATA_CMD_WRITE_SECTORS_EXT, 0, false,
                                               XFER_DATA_OUT, false, "Sending ATA Write Sectors (CHS)",
                                               "Sending ATA Write Sectors Ext (CHS)", "Write Sectors (CHS)",
                                               "Write Sectors Ext (CHS)"};
// There is no 48-bit or FUA form of this command, hence the zero codes and null texts. Its callers
// must keep passing false for both flags.
constexpr ataTransferForm WRITE_VERIFY_LBA = {ATA_CMD_WRITE_VERIFY, 0, 0, false, XFER_DATA_OUT, false,
                                              "Sending ATA Write Verify", nullptr, "Write Verify", nullptr};
constexpr ataTransferForm WRITE_VERIFY_CHS = {ATA_CMD_WRITE_VERIFY, 0, 0, false, XFER_DATA_OUT, false,
                                              "Sending ATA Write Verify (CHS)", nullptr, "Write Verify (CHS)", nullptr};

// A non-data command at an address: its code, form and texts.
struct tAddressedCommand
{
    // The opcode as the tables know it. The code really sent is a separate argument of
    // addressed(), because seek mixes step bits into it.
    uint8_t command;
    // Selects the 48-bit builder, the 48-bit address layout and the high count byte together, so
    // it must agree with the opcode in the same row.
    bool extended;
    const char* sending;
    const char* label;
};
// This row and the next are the two halves of one function, which picks by its extended flag.
constexpr tAddressedCommand READ_VERIFY_CHS = {ATA_CMD_READ_VERIFY_SECTORS, false,
                                               "Sending ATA Read Verify Sectors (CHS)", "Read Verify Sectors (CHS)"};
constexpr tAddressedCommand READ_VERIFY_EXT_CHS = {ATA_CMD_READ_VERIFY_SECTORS_EXT, true,
                                                   "Sending ATA Read Verify Sectors Ext (CHS)",
                                                   "Read Verify Sectors Ext (CHS)"};
constexpr tAddressedCommand READ_VERIFY_NO_RETRY_CHS = {ATA_CMD_READ_VERIFY_SECTORS_NO_RETRY, false,
                                                        "Sending ATA Read Verify Sectors - No Retry (CHS)",
                                                        "Read Verify Sectors - No Retry (CHS)"};
// The opcode equals that of the CHS row above; only the texts differ, since the address itself
// says which form is placed in the registers.
constexpr tAddressedCommand READ_VERIFY_NO_RETRY = {ATA_CMD_READ_VERIFY_SECTORS_NO_RETRY, false,
                                                    "Sending ATA Read Verify Sectors - No Retry",
                                                    "Read Verify Sectors - No Retry"};
constexpr tAddressedCommand SEEK_CHS = {ATA_CMD_SEEK, false, "Sending ATA Seek (CHS)", "Seek (CHS)"};
constexpr tAddressedCommand SEEK = {ATA_CMD_SEEK, false, "Sending ATA Seek", "Seek"};
constexpr tAddressedCommand SET_MAX_CHS = {ATA_CMD_SET_MAX_ADDRESS, false, "Sending ATA Set Max (CHS)",
                                           "Set Max (CHS)"};
// The opcode is the plain SET MAX ADDRESS EXT one; the row is extended, so cylinder, head and
// sector go through the 48-bit layout.
constexpr tAddressedCommand SET_NATIVE_MAX_EXT_CHS = {ATA_CMD_SET_MAX_ADDRESS_EXT, true,
                                                      "Sending ATA Set Native Max Address Ext (CHS)",
                                                      "Set Native Max Address Ext (CHS)"};

// Shared path of the commands that carry an address but no data: build an empty command of the
// right width, place the address, set the count, send. The code is taken from the argument and not
// from the row.
[[nodiscard]]
opStatus addressed(tDevice* device, const tAddressedCommand& row, uint8_t code, const ataAddress& address,
                   uint16_t count)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = row.extended ? init_ATA_48bit_Non_Data_Command(device, code, false)
                                                 : init_ATA_28bit_Non_Data_Command(device, code, false);
    // The address goes in after the builder has returned, as the builder's result replaces the
    // whole command.
    place_ATA_Address(device, command, address, row.extended);
    // Only the low byte fits here. A 28-bit verify of 256 sectors therefore sends 0, which ATA
    // reads as 256.
    command.tfr.count = static_cast<uint8_t>(count);
    if (row.extended)
    {
        // The high byte exists only in the 48-bit form: a count of 1234h goes out as 12h here and
        // 34h in the low register.
        command.tfr.countExt = static_cast<uint8_t>(count >> 8);
    }
    return send_ATA_Announced(device, command, row.sending, row.label);
}

// READ / WRITE LONG: one sector, its length in bytes through the transport.
struct tLongCommand
{
    // The two codes differ in whether the drive may retry; long_Command() picks one by its retry
    // flag, so one row serves both.
    uint8_t withRetry;
    uint8_t withoutRetry;
    // Decides whether the same helper reads into the caller's buffer or writes from it.
    eDataTransferDirection direction;
    const char* sending;
    const char* label;
};
constexpr tLongCommand READ_LONG_CHS = {ATA_CMD_READ_LONG_RETRY, ATA_CMD_READ_LONG_NO_RETRY, XFER_DATA_IN,
                                        "Sending ATA Read Long (CHS)", "Read Long (CHS)"};
constexpr tLongCommand READ_LONG = {ATA_CMD_READ_LONG_RETRY, ATA_CMD_READ_LONG_NO_RETRY, XFER_DATA_IN,
                                    "Sending ATA Read Long", "Read Long"};
constexpr tLongCommand WRITE_LONG_CHS = {ATA_CMD_WRITE_LONG_RETRY, ATA_CMD_WRITE_LONG_NO_RETRY, XFER_DATA_OUT,
                                         "Sending ATA Write Long (CHS)", "Write Long (CHS)"};
constexpr tLongCommand WRITE_LONG = {ATA_CMD_WRITE_LONG_RETRY, ATA_CMD_WRITE_LONG_NO_RETRY, XFER_DATA_OUT,
                                     "Sending ATA Write Long", "Write Long"};

// Sends a long read or write in PIO. The count is fixed at 1, and size gives the full number of
// bytes to move, sector data and check bytes together.
[[nodiscard]]
opStatus long_Command(tDevice* device, const tLongCommand& row, bool retry, const ataAddress& address,
                      uint8_t* buffer, uint32_t size)
{
    // A zero size is refused here because the command has no form without data.
    if (device == nullptr || buffer == nullptr || size == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_PIO_Command(device, retry ? row.withRetry : row.withoutRetry,
                                                               row.direction, 1, buffer, size);
    place_ATA_Address(device, command, address, false);
    // The length is stated in bytes and taken from the transport, since a long sector is no whole
    // number of 512-byte blocks: 512 data bytes with 4 check bytes make 516. The sector count of 1
    // could not express that. Both fields are set after the builder so that they replace its
    // choice.
    command.transferUnits = ATA_PT_NUMBER_OF_BYTES;
    command.lengthLocation = ATA_PT_LEN_TPSIU;
    return send_ATA_Announced(device, command, row.sending, row.label);
}

// Writes one pattern buffer either over a range or over the whole drive, chosen by the subcommand.
// The address matters only for the range form, but its kind also selects the CHS or LBA wording of
// the texts in both.
[[nodiscard]]
opStatus write_Same(tDevice* device, uint8_t subcommand, uint8_t count, const ataAddress& address, uint8_t* buffer,
                    uint32_t size)
{
    // Only the two known subcommands pass, so the else branch below can mean nothing but the
    // whole-drive form.
    if (device == nullptr || buffer == nullptr || size == 0 ||
        (subcommand != LEGACY_WRITE_SAME_RANGE && subcommand != LEGACY_WRITE_SAME_ALL))
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command{};
    if (subcommand == LEGACY_WRITE_SAME_RANGE)
    {
        // Here count is the number of sectors to fill, not the size of the buffer. That is why the
        // length is given in bytes through the transport instead of being derived from the count.
        command = init_ATA_28bit_PIO_Command(device, ATA_CMD_WRITE_SAME_LEGACY, XFER_DATA_OUT, count, buffer, size);
        place_ATA_Address(device, command, address, false);
        command.transferUnits = ATA_PT_NUMBER_OF_BYTES;
        command.lengthLocation = ATA_PT_LEN_TPSIU;
    }
    else
    {
        // The whole-drive form ignores the caller's count and address. The 1 describes the single
        // sector of pattern data being sent.
        command = init_ATA_28bit_PIO_Command(device, ATA_CMD_WRITE_SAME_LEGACY, XFER_DATA_OUT, 1, buffer, size);
    }
    // Set after both branches, because each of them assigns a complete new command and would wipe
    // an earlier value.
    command.tfr.feature = subcommand;
    // One request may make the drive write a great many sectors, so the usual time limit would be
    // too short.
    command.timeout = long_Command_Timeout();
    return send_ATA_Announced(device, command,
                              ata_Sending_Line(address.chs ? "Sending ATA Write Same (CHS), subcommand %Xh"
                                                           : "Sending ATA Write Same, subcommand %Xh",
                                               subcommand),
                              address.chs ? "Write Same (CHS)" : "Write Same");
}

// Puts the step bits into the low four bits of the opcode and drops the rest, so a large value
// can't turn it into another command: base 70h with step bits 23h gives 73h.
uint8_t step_Code(uint8_t base, uint8_t stepBits)
{
    return static_cast<uint8_t>(base | (stepBits & 0x0F));
}
} // namespace

// Formats a track, with or without a data buffer. The registers are filled straight from the
// arguments instead of through place_ATA_Address(), so the three address bytes mean sector and
// cylinder or LBA bits depending on lbaMode, which itself changes only the device bit and the
// texts.
[[nodiscard]]
opStatus ata_Legacy_Format_Track(tDevice* device, uint8_t feature, uint8_t count, uint8_t sectorOrLba0,
                                 uint8_t cylinderLowOrLba1, uint8_t cylinderHighOrLba2, uint8_t* buffer,
                                 uint32_t size, int32_t protocol, bool lbaMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Data moves only if there is a buffer, a size and a protocol that carries data; missing one
    // of these, the command keeps the non-data setup it starts from.
    const bool moves = buffer != nullptr && size != 0 && protocol != ATA_PROTOCOL_NO_DATA;
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, ATA_CMD_FORMAT_TRACK, true);
    // The caller's protocol replaces the builder's non-data one. The cast does not check the
    // number, so it must be a valid ataProtocol value.
    command.protocol = static_cast<ataProtocol>(protocol);
    command.tfr.feature = feature;
    command.tfr.count = count;
    command.tfr.lbaLo = sectorOrLba0;
    command.tfr.lbaMid = cylinderLowOrLba1;
    command.tfr.lbaHi = cylinderHighOrLba2;
    // This command always carries the legacy device-head bits.
    command.tfr.deviceHead = static_cast<uint8_t>(0xA0 | (device->drive_info.ata_Options.isDevice1 ? DEVICE_DEV_BIT : 0) |
                                                  (lbaMode ? DEVICE_LBA_MODE : 0));
    // The builder made a non-data command, so everything a transfer needs is added here:
    // direction, buffer, size and how the length is told to the transport.
    if (moves)
    {
        command.commandDirection = XFER_DATA_OUT;
        command.ptrData = buffer;
        command.dataSize = size;
        command.transferUnits = ATA_PT_NUMBER_OF_BYTES;
        command.lengthLocation = ATA_PT_LEN_TPSIU;
    }
    return send_ATA_Announced(device, command, lbaMode ? "Sending ATA Format Track" : "Sending ATA Format Track (CHS)",
                              lbaMode ? "Format Track" : "Format Track (CHS)");
}

// Sends recalibrate with the step bits in its opcode. No address is asked for; the mode only
// decides which register is adjusted.
[[nodiscard]]
opStatus ata_Legacy_Recalibrate(tDevice* device, uint8_t stepBits, bool chsMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_28bit_Non_Data_Command(device, step_Code(ATA_CMD_RECALIBRATE, stepBits), false);
    if (chsMode)
    {
        // CHS sectors are numbered from 1, so a 0 would name no sector.
        command.tfr.lbaLo = 1;   // sector 1
    }
    else
    {
        // Or-ing keeps the bits the builder already placed in this register, such as any device
        // selection.
        command.tfr.deviceHead = static_cast<uint8_t>(command.tfr.deviceHead | DEVICE_LBA_MODE);
    }
    return send_ATA_Announced(device, command, chsMode ? "Sending ATA Recalibrate (CHS)" : "Sending ATA Recalibrate",
                              chsMode ? "Recalibrate (CHS)" : "Recalibrate");
}

// The unnamed number before size is ignored; the transfer length comes from size alone. The same
// holds for the multiple and sector reads below. Reads pass false for FUA, as their rows have no
// such code.
[[nodiscard]]
opStatus ata_Legacy_Read_DMA_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t* buffer,
                                 uint32_t, uint32_t size, bool extended)
{
    return send_ATA_Transfer(device, READ_DMA_CHS, chs_Address(cylinder, head, sector), buffer, size, extended, false);
}

[[nodiscard]]
opStatus ata_Legacy_Read_Multiple_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                      uint8_t* buffer, uint32_t, uint32_t size, bool extended)
{
    return send_ATA_Transfer(device, READ_MULTIPLE_CHS, chs_Address(cylinder, head, sector), buffer, size, extended,
                             false);
}

[[nodiscard]]
opStatus ata_Legacy_Read_Sectors_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                     uint8_t* buffer, uint32_t, uint32_t size, bool extended)
{
    return send_ATA_Transfer(device, READ_SECTORS_CHS, chs_Address(cylinder, head, sector), buffer, size, extended,
                             false);
}

// One of the two CHS writes that hand the caller's FUA flag on, because their rows carry a FUA
// opcode. That opcode is an EXT one, so it belongs to the 48-bit form.
[[nodiscard]]
opStatus ata_Legacy_Write_DMA_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t* buffer,
                                  uint32_t size, bool extended, bool fua)
{
    return send_ATA_Transfer(device, WRITE_DMA_CHS, chs_Address(cylinder, head, sector), buffer, size, extended, fua);
}

[[nodiscard]]
opStatus ata_Legacy_Write_Multiple_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                       uint8_t* buffer, uint32_t size, bool extended, bool fua)
{
    return send_ATA_Transfer(device, WRITE_MULTIPLE_CHS, chs_Address(cylinder, head, sector), buffer, size, extended,
                             fua);
}

// Takes no FUA flag, as the sector write has no FUA opcode in its row.
[[nodiscard]]
opStatus ata_Legacy_Write_Sectors_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                      uint8_t* buffer, uint32_t size, bool extended)
{
    return send_ATA_Transfer(device, WRITE_SECTORS_CHS, chs_Address(cylinder, head, sector), buffer, size, extended,
                             false);
}

[[nodiscard]]
opStatus ata_Legacy_Read_Verify_Sectors_CHS(tDevice* device, bool extended, uint16_t count, uint16_t cylinder,
                                            uint8_t head, uint8_t sector)
{
    // The row decides the width as well as the opcode, so the extended flag need not be passed on
    // to addressed().
    const tAddressedCommand& row = extended ? READ_VERIFY_EXT_CHS : READ_VERIFY_CHS;
    return addressed(device, row, row.command, chs_Address(cylinder, head, sector), count);
}

// The count is a single byte and the row is 28-bit; a count of 0 stands for 256 sectors, as ATA
// defines it.
[[nodiscard]]
opStatus ata_Legacy_Read_Verify_Sectors_No_Retry_CHS(tDevice* device, uint8_t count, uint16_t cylinder, uint8_t head,
                                                     uint8_t sector)
{
    return addressed(device, READ_VERIFY_NO_RETRY_CHS, READ_VERIFY_NO_RETRY_CHS.command,
                     chs_Address(cylinder, head, sector), count);
}

// Uses the same opcode as the CHS form, and differs in the address kind and the texts.
[[nodiscard]]
opStatus ata_Legacy_Read_Verify_Sectors_No_Retry(tDevice* device, uint8_t count, uint32_t lba)
{
    return addressed(device, READ_VERIFY_NO_RETRY, READ_VERIFY_NO_RETRY.command, lba_Address(lba), count);
}

[[nodiscard]]
opStatus ata_Legacy_Write_Verify_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                     uint8_t* buffer, uint32_t size)
{
    return send_ATA_Transfer(device, WRITE_VERIFY_CHS, chs_Address(cylinder, head, sector), buffer, size, false,
                             false);
}

[[nodiscard]]
opStatus ata_Legacy_Write_Verify(tDevice* device, uint32_t lba, uint8_t* buffer, uint32_t size)
{
    // Both flags are fixed to false because this row has neither an EXT nor a FUA opcode to switch
    // to.
    return send_ATA_Transfer(device, WRITE_VERIFY_LBA, lba_Address(lba), buffer, size, false, false);
}

[[nodiscard]]
opStatus ata_Legacy_Seek_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t stepBits)
{
    // The row's own code is not used here: the opcode sent is the seek base with the caller's step
    // bits. Seek moves no sectors, so the count is 0.
    return addressed(device, SEEK_CHS, step_Code(ATA_CMD_SEEK, stepBits), chs_Address(cylinder, head, sector), 0);
}

[[nodiscard]]
opStatus ata_Legacy_Seek(tDevice* device, uint32_t lba, uint8_t stepBits)
{
    return addressed(device, SEEK, step_Code(ATA_CMD_SEEK, stepBits), lba_Address(lba), 0);
}

[[nodiscard]]
opStatus ata_Legacy_Read_Long_CHS(tDevice* device, bool retry, uint16_t cylinder, uint8_t head, uint8_t sector,
                                  uint8_t* buffer, uint32_t size)
{
    // The CHS and LBA forms differ only in the address kind and the row's texts; null and
    // zero-size checks are left to long_Command().
    return long_Command(device, READ_LONG_CHS, retry, chs_Address(cylinder, head, sector), buffer, size);
}

[[nodiscard]]
opStatus ata_Legacy_Read_Long(tDevice* device, bool retry, uint32_t lba, uint8_t* buffer, uint32_t size)
{
    return long_Command(device, READ_LONG, retry, lba_Address(lba), buffer, size);
}

[[nodiscard]]
opStatus ata_Legacy_Write_Long_CHS(tDevice* device, bool retry, uint16_t cylinder, uint8_t head, uint8_t sector,
                                   uint8_t* buffer, uint32_t size)
{
    return long_Command(device, WRITE_LONG_CHS, retry, chs_Address(cylinder, head, sector), buffer, size);
}

[[nodiscard]]
opStatus ata_Legacy_Write_Long(tDevice* device, bool retry, uint32_t lba, uint8_t* buffer, uint32_t size)
{
    return long_Command(device, WRITE_LONG, retry, lba_Address(lba), buffer, size);
}

[[nodiscard]]
opStatus ata_Legacy_Write_Same_CHS(tDevice* device, uint8_t subcommand, uint8_t count, uint16_t cylinder,
                                   uint8_t head, uint8_t sector, uint8_t* buffer, uint32_t size)
{
    // The address is passed on even for the whole-drive subcommand, where write_Same() uses it
    // just to choose the texts.
    return write_Same(device, subcommand, count, chs_Address(cylinder, head, sector), buffer, size);
}

[[nodiscard]]
opStatus ata_Legacy_Write_Same(tDevice* device, uint8_t subcommand, uint8_t count, uint32_t lba, uint8_t* buffer,
                               uint32_t size)
{
    return write_Same(device, subcommand, count, lba_Address(lba), buffer, size);
}

[[nodiscard]]
opStatus ata_Legacy_Set_Max_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector, bool volatileValue)
{
    // The count register carries no sector count for this command but the flag: true sends 1,
    // false sends 0.
    return addressed(device, SET_MAX_CHS, SET_MAX_CHS.command, chs_Address(cylinder, head, sector),
                     volatileValue ? 1 : 0);
}

[[nodiscard]]
opStatus ata_Legacy_Set_Native_Max_Address_Ext_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                                   bool volatileValue)
{
    // As the row is extended, addressed() also writes the high count byte, which is 0 for either
    // flag value.
    return addressed(device, SET_NATIVE_MAX_EXT_CHS, SET_NATIVE_MAX_EXT_CHS.command,
                     chs_Address(cylinder, head, sector), volatileValue ? 1 : 0);
}

// Reads the IDENTIFY data by DMA, refreshes the copy kept in the device and then checks the
// block's checksum. A failed command returns early and leaves that copy as it was.
[[nodiscard]]
opStatus ata_Legacy_Identify_DMA(tDevice* device, uint8_t* buffer, uint32_t size)
{
    // A larger buffer is accepted, but only the first LEGACY_DRIVE_SEC_SIZE bytes are asked for,
    // copied and checked.
    if (device == nullptr || buffer == nullptr || size < LEGACY_DRIVE_SEC_SIZE)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_DMA_Command(device, ATA_CMD_IDENTIFY_DMA, false, XFER_DATA_IN, 1, buffer, LEGACY_DRIVE_SEC_SIZE);
    opStatus status = send_ATA_Announced(device, command, "Sending ATA Identify DMA command", "Identify DMA");
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    uint8_t* identify = device->drive_info.IdentifyData.ata.rawData;
    // The caller may pass the device's own IDENTIFY buffer, which already holds the data then;
    // memcpy must not be given overlapping areas.
    if (buffer != identify)
    {
        std::memcpy(identify, buffer, LEGACY_DRIVE_SEC_SIZE);
    }
    uint32_t firstBad = 0;
    // Byte 510 holds a signature when the drive supplies a checksum. Without it there is nothing
    // to verify and the status stays success. A mismatch becomes a warning, not a failure: the
    // data is already in the caller's buffer and in the device's copy.
    if (buffer[510] == ATA_IDENTIFY_CHECKSUM_SIGNATURE &&
        !verify_ATA_Block_Checksums(buffer, LEGACY_DRIVE_SEC_SIZE, &firstBad))
    {
        status = STATUS_WARN_INVALID_CHECKSUM;
    }
    return status;
}

// Asks for the power state with the older opcode, which carries no data; the answer comes back in
// a register.
[[nodiscard]]
opStatus ata_Legacy_Check_Power_Mode(tDevice* device, uint8_t* mode)
{
    if (device == nullptr || mode == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, ATA_CMD_CHECK_POWER_MODE_LEGACY, true);
    const opStatus status = send_ATA_Announced(device, command, "Sending ATA Check Power Mode (Legacy 98h)",
                                               "Check Power Mode (Legacy 98h)");
    // The drive reports the mode in the returned count register, which means something only after
    // success. On failure the caller's value is left unchanged, so check the status before reading
    // it.
    if (status == STATUS_SUCCESS)
    {
        *mode = command.rtfr.count;
    }
    return status;
}
