// What the ATA command builders share: placing an LBA and a count in the
// registers, the device register a form starts from, the sector count of a
// transfer and the DMA protocol of the device. Internal to the ATA folder.
#pragma once

#include <cstdint>

#include "ata_passthrough.h"
#include "device_helpers.h"
#include "device_record.h"

namespace ata_kit
{
inline constexpr uint8_t DEVICE_LBA_MODE = 0x40;
inline constexpr uint8_t DEVICE_DEV_BIT = 0x10;
// The largest transfer of a form in blocks: a count of 0 stands for it.
inline constexpr uint32_t MAX_BLOCKS_8BIT = 256;
inline constexpr uint32_t MAX_BLOCKS_16BIT = 65536;

// The long-command timeout: no limit where the OS can wait for ever.
uint32_t long_Command_Timeout();

// LBA 27:0 (bits 27:24 in the device register) or LBA 47:0 in the LBA
// registers; the device register becomes head, plus LBA 27:24 in the 28-bit form.
void set_LBA_28(ataPassthroughCommand& command, uint64_t lba, uint8_t head);
void set_LBA_48(ataPassthroughCommand& command, uint64_t lba);
void set_Count_16(ataPassthroughCommand& command, uint16_t count);
void set_Feature_16(ataPassthroughCommand& command, uint16_t feature);
void set_AUX_32(ataPassthroughCommand& command, uint32_t aux);

// Whole blocks of a transfer: false when the size is 0, is not a whole number
// of blocks or is more than the form's largest transfer (maxBlocks). A count
// that only a 0 in the register can carry (maxBlocks itself) comes back as 0.
bool transfer_Count(uint32_t size, uint32_t blockSize, uint32_t maxBlocks, uint32_t& count);

// DMA, or UDMA when the device runs in UDMA mode.
ataProtocol dma_Protocol(const tDevice* device);

// log2 of the DRQ block setting for 2-128 sectors, else 0.
uint8_t multiple_Count(uint8_t logicalSectorsPerDRQBlock);

// The length description of a transfer by the count sent: sectors in the
// count register, or (count 0) bytes through the transport.
void describe_Length(ataPassthroughCommand& command, uint32_t countSent, ataLengthLocation location,
                     ataTransferUnits units);

// A blank record of the form: every field the form does not name is zero; the
// sense buffer is the device's and the timeout 15 s.
ataPassthroughCommand make_Command(tDevice* device, uint8_t command, ataCommandType type, ataProtocol protocol,
                                   eDataTransferDirection direction, uint8_t* buffer, uint32_t size);
} // namespace ata_kit
