// ATA command initialisers; the routes that send them are in route/.
#include "ata_passthrough.h"

namespace
{
// Bits 7 and 5 of the device register, which early ATA standards required to be set. A device
// flagged noLegacyDeviceHeadBits gets them as zero.
constexpr uint8_t DEVICE_HEAD_LEGACY_BITS = 0xA0;
constexpr uint8_t DEVICE_HEAD_DEVICE_1 = 0x10;

// Common start of the builders below. The command is value-initialised first, so a field that no
// builder sets holds its default and not leftover stack data. A null device is accepted and gives
// a command with device head 0 and no sense buffer.
ataPassthroughCommand blank_Command(tDevice* device, uint8_t command)
{
    ataPassthroughCommand c{};
    c.tfr.command = command;
    c.tfr.deviceHead = get_Default_Device_Head(device);
    if (device != nullptr)
    {
        // This pointer is borrowed from the device. Commands built for the same device share the
        // buffer, so sense data must be read before the next command overwrites it, and the device
        // must outlive the command.
        c.ptrSenseData = device->drive_info.lastCommandSenseData;
        c.senseDataSize = static_cast<uint8_t>(SPC3_SENSE_LEN);
    }
    c.timeout = ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS;
    return c;
}

// Direction, protocol, transfer units and length location must agree that no data moves, so they
// are set together here and callers add just their registers.
ataPassthroughCommand non_Data(tDevice* device, uint8_t command, ataCommandType type, bool needRTFRs)
{
    ataPassthroughCommand c = blank_Command(device, command);
    c.commandType = type;
    c.commandDirection = XFER_NO_DATA;
    c.protocol = ATA_PROTOCOL_NO_DATA;
    c.transferUnits = ATA_PT_NO_DATA_TRANSFER;
    c.lengthLocation = ATA_PT_LEN_NO_DATA;
    c.needRTFRs = needRTFRs ? 1 : 0;
    return c;
}

} // namespace

// Device 1 with the legacy bits gives A0h | 10h = B0h, and without them 10h. LBA mode and address
// bits are not included, so callers must OR them in.
uint8_t get_Default_Device_Head(const tDevice* device)
{
    if (device == nullptr)
    {
        return 0;
    }
    const ataOptions& options = device->drive_info.ata_Options;
    uint8_t head = options.noLegacyDeviceHeadBits ? 0 : DEVICE_HEAD_LEGACY_BITS;
    if (options.isDevice1)
    {
        head |= DEVICE_HEAD_DEVICE_1;
    }
    return head;
}

ataPassthroughCommand init_ATA_28bit_Non_Data_Command(tDevice* device, uint8_t command, bool needRTFRs)
{
    return non_Data(device, command, ATA_CMD_TYPE_TASKFILE, needRTFRs);
}

ataPassthroughCommand init_ATA_48bit_Non_Data_Command(tDevice* device, uint8_t command, bool needRTFRs)
{
    return non_Data(device, command, ATA_CMD_TYPE_EXTENDED_TASKFILE, needRTFRs);
}

// count is in 512-byte blocks and is not compared with size, so the caller must keep the two in
// step. The buffer is borrowed until the command has been sent.
ataPassthroughCommand init_ATA_28bit_PIO_Command(tDevice* device, uint8_t command, eDataTransferDirection direction,
                                                 uint8_t count, uint8_t* buffer, uint32_t size)
{
    ataPassthroughCommand c = blank_Command(device, command);
    c.commandType = ATA_CMD_TYPE_TASKFILE;
    c.commandDirection = direction;
    c.protocol = ATA_PROTOCOL_PIO;
    c.tfr.count = count;
    c.ptrData = buffer;
    c.dataSize = size;
    c.transferUnits = ATA_PT_512B_BLOCKS;
    c.lengthLocation = ATA_PT_LEN_SECTOR_COUNT;
    return c;
}

ataPassthroughCommand init_ATA_DMA_Command(tDevice* device, uint8_t command, bool extended,
                                           eDataTransferDirection direction, uint16_t count, uint8_t* buffer,
                                           uint32_t size)
{
    ataPassthroughCommand c = blank_Command(device, command);
    c.commandType = extended ? ATA_CMD_TYPE_EXTENDED_TASKFILE : ATA_CMD_TYPE_TASKFILE;
    c.commandDirection = direction;
    // The device test comes first so that a null device falls back to plain DMA and is not
    // dereferenced.
    c.protocol = device != nullptr && device->drive_info.ata_Options.dmaMode == ATA_DMA_MODE_UDMA ? ATA_PROTOCOL_UDMA
                                                                                               : ATA_PROTOCOL_DMA;
    // A count of 1234h is split into 34h here and 12h in countExt. Without extended the high byte
    // is not sent, so a 28-bit caller must pass a count that fits in 8 bits.
    c.tfr.count = static_cast<uint8_t>(count);
    if (extended)
    {
        c.tfr.countExt = static_cast<uint8_t>(count >> 8);
    }
    c.ptrData = buffer;
    c.dataSize = size;
    c.transferUnits = ATA_PT_512B_BLOCKS;
    c.lengthLocation = ATA_PT_LEN_SECTOR_COUNT;
    return c;
}
