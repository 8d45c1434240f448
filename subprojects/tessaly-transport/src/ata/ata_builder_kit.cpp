// Register placement and transfer counts shared by the ATA command builders.
#include "ata_builder_kit.h"

#include "command_send.h"

namespace ata_kit
{
namespace
{
// Turns addresses, counts and sizes into the register bytes and transfer description of an ATA
// pass-through command. make_Command supplies the base command, and the setters then overwrite
// single registers in it. transfer_Count yields the count to send, and describe_Length takes such
// a count to say where the transfer length is found.
constexpr uint32_t NEAR_UNBOUNDED_TIMEOUT_SECONDS = 4294967;
} // namespace

uint32_t long_Command_Timeout()
{
    return route_Supports_Infinite_Timeout() ? UINT32_MAX : NEAR_UNBOUNDED_TIMEOUT_SECONDS;
}

void set_LBA_28(ataPassthroughCommand& command, uint64_t lba, uint8_t head)
{
    command.tfr.lbaLo = static_cast<uint8_t>(lba);
    command.tfr.lbaMid = static_cast<uint8_t>(lba >> 8);
    command.tfr.lbaHi = static_cast<uint8_t>(lba >> 16);
    // LBA bits 27-24 share this register with head, whose low four bits must be clear because the
    // two are ORed. LBA 0ABCDEF1h with head 40h gives 4Ah here; higher LBA bits are dropped.
    command.tfr.deviceHead = static_cast<uint8_t>(head | ((lba >> 24) & 0x0F));
}

void set_LBA_48(ataPassthroughCommand& command, uint64_t lba)
{
    command.tfr.lbaLo = static_cast<uint8_t>(lba);
    command.tfr.lbaMid = static_cast<uint8_t>(lba >> 8);
    command.tfr.lbaHi = static_cast<uint8_t>(lba >> 16);
    // The upper three bytes go to the Ext registers: 123456789ABCh puts 56h, 34h and 12h there.
    // Device/head is left as it was.
    command.tfr.lbaLoExt = static_cast<uint8_t>(lba >> 24);
    command.tfr.lbaMidExt = static_cast<uint8_t>(lba >> 32);
    command.tfr.lbaHiExt = static_cast<uint8_t>(lba >> 40);
}

void set_Count_16(ataPassthroughCommand& command, uint16_t count)
{
    command.tfr.count = static_cast<uint8_t>(count);
    command.tfr.countExt = static_cast<uint8_t>(count >> 8);
}

void set_Feature_16(ataPassthroughCommand& command, uint16_t feature)
{
    command.tfr.feature = static_cast<uint8_t>(feature);
    command.tfr.featureExt = static_cast<uint8_t>(feature >> 8);
}

void set_AUX_32(ataPassthroughCommand& command, uint32_t aux)
{
    command.tfr.aux1 = static_cast<uint8_t>(aux);
    command.tfr.aux2 = static_cast<uint8_t>(aux >> 8);
    command.tfr.aux3 = static_cast<uint8_t>(aux >> 16);
    command.tfr.aux4 = static_cast<uint8_t>(aux >> 24);
}

bool transfer_Count(uint32_t size, uint32_t blockSize, uint32_t maxBlocks, uint32_t& count)
{
    // The zero test of blockSize comes first because the remainder and quotient divide by it. On
    // false, count keeps its old value.
    if (blockSize == 0 || size == 0 || size % blockSize != 0 || size / blockSize > maxBlocks)
    {
        return false;
    }
    const uint32_t blocks = size / blockSize;
    // A full-size transfer is sent as 0: with 512-byte blocks and a maximum of 256, 131072 bytes
    // give 0 and 130560 give 255.
    count = blocks == maxBlocks ? 0 : blocks;
    return true;
}

ataProtocol dma_Protocol(const tDevice* device)
{
    return device != nullptr && device->drive_info.ata_Options.dmaMode == ATA_DMA_MODE_UDMA ? ATA_PROTOCOL_UDMA
                                                                                           : ATA_PROTOCOL_DMA;
}

uint8_t multiple_Count(uint8_t logicalSectorsPerDRQBlock)
{
    // Finds the power of two: 16 sectors give 4. Sizes 0, 1 and those that are no power of two
    // give 0.
    for (uint8_t exponent = 1; exponent <= 7; ++exponent)
    {
        if (logicalSectorsPerDRQBlock == (1U << exponent))
        {
            return exponent;
        }
    }
    return 0;
}

void describe_Length(ataPassthroughCommand& command, uint32_t countSent, ataLengthLocation location,
                     ataTransferUnits units)
{
    // A count of 0 stands for the maximum, so the register cannot state the length literally; the
    // length is then given in bytes through the TPSIU.
    if (countSent != 0)
    {
        command.transferUnits = units;
        command.lengthLocation = location;
    }
    else
    {
        command.transferUnits = ATA_PT_NUMBER_OF_BYTES;
        command.lengthLocation = ATA_PT_LEN_TPSIU;
    }
}

ataPassthroughCommand make_Command(tDevice* device, uint8_t command, ataCommandType type, ataProtocol protocol,
                                   eDataTransferDirection direction, uint8_t* buffer, uint32_t size)
{
    ataPassthroughCommand c = init_ATA_28bit_Non_Data_Command(device, command, false);
    c.commandType = type;
    c.protocol = protocol;
    c.commandDirection = direction;
    // Without data, buffer and size are ignored. Otherwise the length is described as 512-byte
    // blocks in the sector count, which describe_Length can replace afterwards.
    if (direction != XFER_NO_DATA)
    {
        c.ptrData = buffer;
        c.dataSize = size;
        c.transferUnits = ATA_PT_512B_BLOCKS;
        c.lengthLocation = ATA_PT_LEN_SECTOR_COUNT;
    }
    return c;
}
} // namespace ata_kit
