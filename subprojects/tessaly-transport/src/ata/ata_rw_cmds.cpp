// ATA data-transfer, verify, uncorrectable, flush and immediate power commands.
#include "ata_rw_cmds.h"

#include <cinttypes>
#include <cstdio>

#include "ata_builder_kit.h"
#include "ata_lba_access.h"
#include "ata_opcodes.h"
#include "ata_passthrough.h"
#include "ata_send.h"
#include "ata_transfer.h"

using namespace ata_kit;

namespace
{
constexpr uint32_t FLUSH_TIMEOUT_SECONDS = 4294967;

// In these rows the 28-bit code comes first, then the 48-bit code, then the forced-unit-access
// code, with 0 where the row has none. The first flag is true in the DMA rows and the second in
// the Multiple rows.
constexpr ataTransferForm READ_DMA = {ATA_CMD_READ_DMA, ATA_CMD_READ_DMA_EXT, 0, true, XFER_DATA_IN, false,
                                      "Sending ATA Read DMA", "Sending ATA Read DMA Ext", "Read DMA", "Read DMA Ext"};
constexpr ataTransferForm READ_MULTIPLE = {ATA_CMD_READ_MULTIPLE, ATA_CMD_READ_MULTIPLE_EXT, 0, false, XFER_DATA_IN,
                                           true, "Sending ATA Read Multiple", "Sending ATA Read Multiple Ext",
                                           "Read Multiple", "Read Multiple Ext"};
constexpr ataTransferForm READ_SECTORS = {ATA_CMD_READ_SECTORS, ATA_CMD_READ_SECTORS_EXT, 0, false, XFER_DATA_IN,
                                          false, "Sending ATA Read Sectors", "Sending ATA Read Sectors Ext",
                                          "Read Sectors", "Read Sectors Ext"};
constexpr ataTransferForm WRITE_DMA = {ATA_CMD_WRITE_DMA, ATA_CMD_WRITE_DMA_EXT, ATA_CMD_WRITE_DMA_FUA_EXT, true,
                                       XFER_DATA_OUT, false, "Sending ATA Write DMA", "Sending ATA Write DMA Ext",
                                       "Write DMA", "Write DMA Ext"};
constexpr ataTransferForm WRITE_MULTIPLE = {ATA_CMD_WRITE_MULTIPLE, ATA_CMD_WRITE_MULTIPLE_EXT,
                                            ATA_CMD_WRITE_MULTIPLE_FUA_EXT, false, XFER_DATA_OUT, true,
                                            "Sending ATA Write Multiple", "Sending ATA Write Multiple Ext",
                                            "Write Multiple", "Write Multiple Ext"};
// This row has no forced-unit-access code, which is why ata_Write_Sectors takes no fua argument
// and passes false.
constexpr ataTransferForm WRITE_SECTORS = {ATA_CMD_WRITE_SECTORS, ATA_CMD_WRITE_SECTORS_EXT, 0, false, XFER_DATA_OUT,
                                           false, "Sending ATA Write Sectors", "Sending ATA Write Sectors Ext",
                                           "Write Sectors", "Write Sectors Ext"};
// The no-retry forms exist only in 28 bits.
constexpr ataTransferForm READ_SECTORS_NO_RETRY = {ATA_CMD_READ_SECTORS_NO_RETRY, 0, 0, false, XFER_DATA_IN, false,
                                                   "Sending ATA Read Sectors(No Retry)", nullptr,
                                                   "Read Sectors(No Retry)", nullptr};
// With no 48-bit code and null 48-bit texts, this row must be sent with extended false, as
// ata_Write_Sectors_No_Retry does.
constexpr ataTransferForm WRITE_SECTORS_NO_RETRY = {ATA_CMD_WRITE_SECTORS_NO_RETRY, 0, 0, false, XFER_DATA_OUT, false,
                                                    "Sending ATA Write Sectors(No Retry)", nullptr,
                                                    "Write Sectors(No Retry)", nullptr};

// One stream command: its DMA and PIO codes and texts.
struct tStreamForm
{
    uint8_t dmaCommand;
    uint8_t pioCommand;
    eDataTransferDirection direction;
    const char* sendingDma;
    const char* sendingPio;
    const char* labelDma;
    const char* labelPio;
};
// stream() picks the code, the protocol and both texts with the same useDma flag, so the DMA and
// PIO entries of a row must describe the same operation.
constexpr tStreamForm READ_STREAM = {ATA_CMD_READ_STREAM_DMA_EXT, ATA_CMD_READ_STREAM_EXT, XFER_DATA_IN,
                                     "Sending ATA Read Stream Ext DMA", "Sending ATA Read Stream Ext",
                                     "Read Stream Ext DMA", "Read Stream Ext"};
constexpr tStreamForm WRITE_STREAM = {ATA_CMD_WRITE_STREAM_DMA_EXT, ATA_CMD_WRITE_STREAM_EXT, XFER_DATA_OUT,
                                      "Sending ATA Write Stream Ext DMA", "Sending ATA Write Stream Ext",
                                      "Write Stream Ext DMA", "Write Stream Ext"};

// Stream ID in bits 2:0, the two flags in bits 5 and 6.
uint8_t stream_Feature(uint8_t streamId, bool bit5, bool bit6)
{
    // Stream 3 with bit 5 set and bit 6 clear gives 23h. The mask keeps a large ID from spilling
    // into the flag bits, so IDs must be 0 to 7 to arrive unchanged.
    return static_cast<uint8_t>((streamId & 0x07) | (bit5 ? 0x20 : 0) | (bit6 ? 0x40 : 0));
}

// Shared path of the read and write stream commands. They exist only as 48-bit commands, so the
// extended task file type is fixed and useDma changes just the code, the protocol and the texts.
[[nodiscard]]
opStatus stream(tDevice* device, const tStreamForm& form, bool useDma, uint8_t feature, uint8_t commandCCTL,
                uint64_t lba, uint8_t* buffer, uint32_t size)
{
    uint32_t count = 0;
    // The order matters: the device is tested before it is used to look up the sector size. The
    // sector count is derived from size, so callers do not pass a count that could disagree with
    // the buffer.
    if (device == nullptr || buffer == nullptr || !transfer_Count(size, ata_Logical_Sector_Size(device), MAX_BLOCKS_16BIT, count))
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        make_Command(device, useDma ? form.dmaCommand : form.pioCommand, ATA_CMD_TYPE_EXTENDED_TASKFILE,
                     useDma ? dma_Protocol(device) : ATA_PROTOCOL_PIO, form.direction, buffer, size);
    // A full 65536 sectors would narrow to 0 here, which is how 48-bit transfer commands express
    // that count.
    set_Count_16(command, static_cast<uint16_t>(count));
    set_LBA_48(command, lba);
    // This path does not go through place_ATA_Address, so the LBA mode bit is added here. Without
    // it the drive would not be told to read the address registers as an LBA.
    command.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | DEVICE_LBA_MODE);
    command.tfr.feature = feature;
    command.tfr.featureExt = commandCCTL;
    // The count is in logical sectors, so the length must be described in the same unit. With
    // 4096-byte sectors a count of 2 means 8192 bytes; 512-byte units would describe just 1024.
    command.transferUnits = ATA_PT_LOGICAL_SECTOR_SIZE;
    command.lengthLocation = ATA_PT_LEN_SECTOR_COUNT;
    return send_ATA_Announced(device, command, useDma ? form.sendingDma : form.sendingPio,
                              useDma ? form.labelDma : form.labelPio);
}

// For commands that are built by hand and not from a transfer form. It wraps the plain LBA in the
// address type that transfer() also uses. extended must match the command type chosen by the
// caller, since it decides how the address is laid out.
void set_LBA(tDevice* device, ataPassthroughCommand& command, uint64_t lba, bool extended)
{
    place_ATA_Address(device, command, lba_Address(lba), extended);
}

// Passes its arguments straight to send_ATA_Transfer and makes no checks of its own on device,
// buffer or size.
[[nodiscard]]
opStatus transfer(tDevice* device, const ataTransferForm& form, uint64_t lba, uint8_t* buffer, uint32_t size,
                  bool extended, bool fua)
{
    return send_ATA_Transfer(device, form, lba_Address(lba), buffer, size, extended, fua);
}
} // namespace

// fua is fixed at false because the read rows carry no forced-unit-access code.
[[nodiscard]] opStatus ata_Read_DMA(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended)
{
    return transfer(device, READ_DMA, lba, buffer, size, extended, false);
}

// The drive must have a block count set through ata_Set_Multiple_Mode before it accepts the
// Multiple commands. This function does not set or check that.
[[nodiscard]] opStatus ata_Read_Multiple(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended)
{
    return transfer(device, READ_MULTIPLE, lba, buffer, size, extended, false);
}

[[nodiscard]] opStatus ata_Read_Sectors(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended)
{
    return transfer(device, READ_SECTORS, lba, buffer, size, extended, false);
}

// The forced-unit-access code in this row is a 48-bit command, so fua belongs with extended set to
// true.
[[nodiscard]]
opStatus ata_Write_DMA(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended, bool fua)
{
    return transfer(device, WRITE_DMA, lba, buffer, size, extended, fua);
}

// Needs multiple mode set up beforehand, as ata_Read_Multiple does, and its forced-unit-access
// code is likewise a 48-bit command.
[[nodiscard]]
opStatus ata_Write_Multiple(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended,
                            bool fua)
{
    return transfer(device, WRITE_MULTIPLE, lba, buffer, size, extended, fua);
}

[[nodiscard]] opStatus ata_Write_Sectors(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended)
{
    return transfer(device, WRITE_SECTORS, lba, buffer, size, extended, false);
}

// The drive reads the sectors itself and sends no data to the host, so there is no buffer and the
// status is the whole result.
[[nodiscard]] opStatus ata_Read_Verify_Sectors(tDevice* device, bool extended, uint16_t count, uint64_t lba)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = extended ? init_ATA_48bit_Non_Data_Command(device, ATA_CMD_READ_VERIFY_SECTORS_EXT, false)
                                             : init_ATA_28bit_Non_Data_Command(device, ATA_CMD_READ_VERIFY_SECTORS, false);
    // In the 28-bit form just this low byte is sent. A count of 256 becomes 0, which such commands
    // read as 256 sectors, so 28-bit callers must stay within 256.
    command.tfr.count = static_cast<uint8_t>(count);
    if (extended)
    {
        command.tfr.countExt = static_cast<uint8_t>(count >> 8);
    }
    set_LBA(device, command, lba, extended);
    return send_ATA_Announced(device, command,
                         extended ? "Sending ATA Read Verify Sectors Ext" : "Sending ATA Read Verify Sectors",
                         extended ? "Read Verify Sectors Ext" : "Read Verify Sectors");
}

// Deliberately makes the chosen sectors report read errors until they are rewritten, so a wrong
// LBA or count costs readable data. The command exists only in 48 bits.
[[nodiscard]] opStatus ata_Write_Uncorrectable_Ext(tDevice* device, uint8_t option, uint16_t count, uint64_t lba)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_48bit_Non_Data_Command(device, 0x45, false);
    command.tfr.feature = option;
    command.tfr.count = static_cast<uint8_t>(count);
    command.tfr.countExt = static_cast<uint8_t>(count >> 8);
    set_LBA(device, command, lba, true);
    // An option outside these four returns here, before anything is sent. A new option must be
    // added to this test as well as to the opcode header.
    if (option != ATA_WRITE_UNCORRECTABLE_PSEUDO && option != ATA_WRITE_UNCORRECTABLE_FLAGGED_NO_LOG &&
        option != ATA_WRITE_UNCORRECTABLE_PSEUDO_NO_LOG && option != ATA_WRITE_UNCORRECTABLE_FLAGGED)
    {
        return STATUS_BAD_PARAMETER;
    }
    const opStatus status = send_ATA_Announced(
        device, command,
        ata_Sending_Line("Sending ATA Write Uncorrectable Ext - %02Xh, LBA = %" PRIu64 ", Count: %u", option, lba,
                         count),
        "Write Uncorrectable Ext");
    return status;
}

[[nodiscard]] opStatus ata_Flush_Cache_Command(tDevice* device, bool extended)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = extended ? init_ATA_48bit_Non_Data_Command(device, 0xEA, false)
                                             : init_ATA_28bit_Non_Data_Command(device, 0xE7, false);
    // The drive may have to write out its whole cache before it answers, which can take far longer
    // than an ordinary command, so the default timeout set by the initialiser is replaced.
    command.timeout = FLUSH_TIMEOUT_SECONDS;
    return send_ATA_Announced(device, command, extended ? "Sending ATA Flush Cache Ext" : "Sending ATA Flush Cache",
                         extended ? "Flush Cache Ext" : "Flush Cache");
}

// Built by hand and not through transfer(), because here the caller supplies the count and it must
// reach the drive as given.
[[nodiscard]]
opStatus ata_Read_Sectors_No_Retry(tDevice* device, uint64_t lba, uint8_t* buffer, uint8_t count, uint32_t size)
{
    if (device == nullptr || buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The count is the caller's; the buffer must hold what it names (0: 256).
    const uint32_t sectors = count == 0 ? MAX_BLOCKS_8BIT : count;
    // The match must be exact, so a buffer that is too large is refused as well. With 512-byte
    // sectors a count of 1 needs 512 bytes and a count of 0 needs 256 * 512 = 131072. The product
    // is taken in 64 bits so that it cannot wrap round and match a small size.
    if (static_cast<uint64_t>(sectors) * ata_Logical_Sector_Size(device) != size)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        make_Command(device, ATA_CMD_READ_SECTORS_NO_RETRY, ATA_CMD_TYPE_TASKFILE, ATA_PROTOCOL_PIO, XFER_DATA_IN,
                     buffer, size);
    // The raw count goes out, not the expanded one: 256 does not fit in the 8-bit register, and
    // the drive itself reads 0 as 256.
    command.tfr.count = count;
    set_LBA(device, command, lba, false);
    describe_Length(command, count, ATA_PT_LEN_SECTOR_COUNT, ATA_PT_LOGICAL_SECTOR_SIZE);
    return send_ATA_Announced(device, command, READ_SECTORS_NO_RETRY.sending28, READ_SECTORS_NO_RETRY.label28);
}

// Unlike its read counterpart this takes no count, leaving the length to be worked out from size
// on the shared transfer path.
[[nodiscard]]
opStatus ata_Write_Sectors_No_Retry(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size)
{
    return transfer(device, WRITE_SECTORS_NO_RETRY, lba, buffer, size, false, false);
}

[[nodiscard]]
opStatus ata_Read_Stream_Ext(tDevice* device, bool useDma, uint8_t streamId, bool notSequential, bool readContinuous,
                             uint8_t commandCCTL, uint64_t lba, uint8_t* buffer, uint32_t size)
{
    // notSequential becomes feature bit 5 and readContinuous bit 6. Swapping the two arguments
    // would still compile but would ask the drive for different behaviour.
    return stream(device, READ_STREAM, useDma, stream_Feature(streamId, notSequential, readContinuous), commandCCTL,
                  lba, buffer, size);
}

[[nodiscard]]
opStatus ata_Write_Stream_Ext(tDevice* device, bool useDma, uint8_t streamId, bool flush, bool writeContinuous,
                              uint8_t commandCCTL, uint64_t lba, uint8_t* buffer, uint32_t size)
{
    // The same two feature bits have other meanings for a write: bit 5 is flush and bit 6 is
    // writeContinuous.
    return stream(device, WRITE_STREAM, useDma, stream_Feature(streamId, flush, writeContinuous), commandCCTL, lba,
                  buffer, size);
}

// Sets up a stream for later use by the stream commands. No data and no LBA are involved; the
// settings travel in the feature and count registers.
[[nodiscard]]
opStatus ata_Configure_Stream(tDevice* device, uint8_t streamId, bool addRemove, bool readWrite, uint8_t defaultCCTL,
                              uint16_t allocationUnit)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_48bit_Non_Data_Command(device, ATA_CMD_CONFIGURE_STREAM, true);
    // Adding stream 2 with readWrite set gives 80h | 40h | 02h = C2h. These flag positions differ
    // from those in stream_Feature, so that helper cannot be reused here.
    command.tfr.feature =
        static_cast<uint8_t>((streamId & 0x07) | (addRemove ? 0x80 : 0) | (readWrite ? 0x40 : 0));
    command.tfr.featureExt = defaultCCTL;
    set_Count_16(command, allocationUnit);
    return send_ATA_Announced(device, command, "Sending ATA Configure Stream", "Configure Stream");
}

// The drive produces the zeros itself, so no buffer is passed and the command counts as non-data
// although it overwrites the range. Setting trim lets the drive unmap the sectors in place of
// writing them.
[[nodiscard]]
opStatus ata_Zeros_Ext(tDevice* device, uint16_t count, uint64_t lba, bool trim)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_48bit_Non_Data_Command(device, ATA_CMD_ZEROS_EXT, false);
    command.tfr.feature = trim ? 0x01 : 0x00;
    set_Count_16(command, count);
    set_LBA(device, command, lba, true);
    return send_ATA_Announced(
        device, command,
        ata_Sending_Line("Sending ATA Zeros Ext - LBA %" PRIu64 ", count %u %s", lba, count, trim ? "(TRIM)" : ""),
        "Zeros Ext");
}

[[nodiscard]]
opStatus ata_Data_Set_Management(tDevice* device, bool trim, uint8_t* buffer, uint32_t size, bool xl)
{
    uint32_t blocks = 0;
    // The payload is measured in LEGACY_DRIVE_SEC_SIZE blocks and not in the drive's logical
    // sectors, to match the 512-byte units that init_ATA_DMA_Command describes. The limit of FFFFh
    // lets the block count fit the 16-bit count without loss.
    if (device == nullptr || buffer == nullptr || !transfer_Count(size, LEGACY_DRIVE_SEC_SIZE, 0xFFFF, blocks))
    {
        return STATUS_BAD_PARAMETER;
    }
    // The LBA ranges to act on are inside the buffer, so no address is placed in the registers.
    // The caller must have filled the buffer in the layout that the chosen variant, plain or XL,
    // expects.
    ataPassthroughCommand command =
        init_ATA_DMA_Command(device, xl ? ATA_CMD_DATA_SET_MANAGEMENT_XL : ATA_CMD_DATA_SET_MANAGEMENT, true,
                             XFER_DATA_OUT, static_cast<uint16_t>(blocks), buffer, size);
    command.tfr.feature = trim ? 0x01 : 0x00;
    return send_ATA_Announced(device, command,
                              xl ? "Sending ATA Data Set Management XL" : "Sending ATA Data Set Management",
                              xl ? "Data Set Management XL" : "Data Set Management");
}

// Sets how many sectors the drive moves per data block in the Read Multiple and Write Multiple
// commands, so it must succeed before those are used. The count is passed on unchecked, and the
// drive refuses a value it does not support.
[[nodiscard]]
opStatus ata_Set_Multiple_Mode(tDevice* device, uint8_t drqBlockCount)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, ATA_CMD_SET_MULTIPLE_MODE, false);
    command.tfr.count = drqBlockCount;
    return send_ATA_Announced(device, command,
                              ata_Sending_Line("Sending ATA Set Multiple Mode - DRQ block count: %u", drqBlockCount),
                              "Set Multiple Mode");
}
