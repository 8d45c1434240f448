// ATA data-transfer, verify, uncorrectable, flush and immediate power commands.
#include "ata_rw_cmds.h"

#include <cinttypes>
#include <cstdio>

#include "ata_passthrough.h"
#include "ata_send.h"

namespace
{
constexpr uint8_t DEVICE_LBA_MODE = 0x40;
constexpr uint32_t FLUSH_TIMEOUT_SECONDS = 4294967;

// One transfer command: its codes and texts in the 28-bit, 48-bit and
// 48-bit FUA forms.
struct tTransferForm
{
    uint8_t command28;
    uint8_t command48;
    uint8_t command48Fua;   // 0: no FUA form
    ataProtocol protocol;   // ATA_PROTOCOL_DMA: DMA or UDMA by the device's mode
    eDataTransferDirection direction;
    bool multiple;
    const char* sending28;
    const char* sending48;
    const char* label28;
    const char* label48;
};

constexpr tTransferForm READ_DMA = {0xC8, 0x25, 0, ATA_PROTOCOL_DMA, XFER_DATA_IN, false, "Sending ATA Read DMA",
                                    "Sending ATA Read DMA Ext", "Read DMA", "Read DMA Ext"};
constexpr tTransferForm READ_MULTIPLE = {0xC4, 0x29, 0, ATA_PROTOCOL_PIO, XFER_DATA_IN, true,
                                         "Sending ATA Read Multiple", "Sending ATA Read Multiple Ext",
                                         "Read Multiple", "Read Multiple Ext"};
constexpr tTransferForm READ_SECTORS = {0x20, 0x24, 0, ATA_PROTOCOL_PIO, XFER_DATA_IN, false,
                                        "Sending ATA Read Sectors", "Sending ATA Read Sectors Ext", "Read Sectors",
                                        "Read Sectors Ext"};
constexpr tTransferForm WRITE_DMA = {0xCA, 0x35, 0x3D, ATA_PROTOCOL_DMA, XFER_DATA_OUT, false, "Sending ATA Write DMA",
                                     "Sending ATA Write DMA Ext", "Write DMA", "Write DMA Ext"};
constexpr tTransferForm WRITE_MULTIPLE = {0xC5, 0x39, 0xCE, ATA_PROTOCOL_PIO, XFER_DATA_OUT, true,
                                          "Sending ATA Write Multiple", "Sending ATA Write Multiple Ext",
                                          "Write Multiple", "Write Multiple Ext"};
constexpr tTransferForm WRITE_SECTORS = {0x30, 0x34, 0, ATA_PROTOCOL_PIO, XFER_DATA_OUT, false,
                                         "Sending ATA Write Sectors", "Sending ATA Write Sectors Ext",
                                         "Write Sectors", "Write Sectors Ext"};

// log2 of the DRQ block size (2-128), else 0.
uint8_t multiple_Count(uint8_t logicalSectorsPerDRQBlock)
{
    for (uint8_t exponent = 1; exponent <= 7; ++exponent)
    {
        if (logicalSectorsPerDRQBlock == (1U << exponent))
        {
            return exponent;
        }
    }
    return 0;
}

void set_LBA(ataPassthroughCommand& command, uint64_t lba, bool extended, uint8_t defaultHead)
{
    command.tfr.lbaLo = static_cast<uint8_t>(lba);
    command.tfr.lbaMid = static_cast<uint8_t>(lba >> 8);
    command.tfr.lbaHi = static_cast<uint8_t>(lba >> 16);
    if (extended)
    {
        command.tfr.lbaLoExt = static_cast<uint8_t>(lba >> 24);
        command.tfr.lbaMidExt = static_cast<uint8_t>(lba >> 32);
        command.tfr.lbaHiExt = static_cast<uint8_t>(lba >> 40);
        command.tfr.deviceHead = static_cast<uint8_t>(defaultHead | DEVICE_LBA_MODE);
    }
    else
    {
        command.tfr.deviceHead = static_cast<uint8_t>(defaultHead | DEVICE_LBA_MODE | ((lba >> 24) & 0x0F));
    }
}


opStatus transfer(tDevice* device, const tTransferForm& form, uint64_t lba, uint8_t* buffer, uint32_t size,
                  bool extended, bool fua)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t blockSize = device->drive_info.deviceBlockSize != 0 ? device->drive_info.deviceBlockSize : 512;
    const uint32_t sectors = size / blockSize;
    const uint32_t limit = extended ? 65536 : 256;
    const uint16_t count = sectors < limit ? static_cast<uint16_t>(sectors) : 0;
    uint8_t commandCode = extended ? form.command48 : form.command28;
    if (extended && fua && form.command48Fua != 0)
    {
        commandCode = form.command48Fua;
    }
    ataPassthroughCommand command{};
    if (form.protocol == ATA_PROTOCOL_DMA)
    {
        command = init_ATA_DMA_Command(device, commandCode, extended, form.direction, count, buffer, size);
    }
    else
    {
        command = init_ATA_28bit_PIO_Command(device, commandCode, form.direction, static_cast<uint8_t>(count),
                                             buffer, size);
        if (extended)
        {
            command.commandType = ATA_CMD_TYPE_EXTENDED_TASKFILE;
            command.tfr.countExt = static_cast<uint8_t>(count >> 8);
        }
    }
    set_LBA(command, lba, extended, get_Default_Device_Head(device));
    if (count != 0)
    {
        command.transferUnits = ATA_PT_LOGICAL_SECTOR_SIZE;
        command.lengthLocation = ATA_PT_LEN_SECTOR_COUNT;
    }
    else
    {
        command.transferUnits = ATA_PT_NUMBER_OF_BYTES;
        command.lengthLocation = ATA_PT_LEN_TPSIU;
    }
    if (form.multiple)
    {
        command.multipleCount = multiple_Count(device->drive_info.ata_Options.logicalSectorsPerDRQBlock);
    }
    return send_ATA_Announced(device, command, extended ? form.sending48 : form.sending28,
                         extended ? form.label48 : form.label28);
}
} // namespace

opStatus ata_Read_DMA(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended)
{
    return transfer(device, READ_DMA, lba, buffer, size, extended, false);
}

opStatus ata_Read_Multiple(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended)
{
    return transfer(device, READ_MULTIPLE, lba, buffer, size, extended, false);
}

opStatus ata_Read_Sectors(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended)
{
    return transfer(device, READ_SECTORS, lba, buffer, size, extended, false);
}

opStatus ata_Write_DMA(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended, bool fua)
{
    return transfer(device, WRITE_DMA, lba, buffer, size, extended, fua);
}

opStatus ata_Write_Multiple(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended,
                            bool fua)
{
    return transfer(device, WRITE_MULTIPLE, lba, buffer, size, extended, fua);
}

opStatus ata_Write_Sectors(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended)
{
    return transfer(device, WRITE_SECTORS, lba, buffer, size, extended, false);
}

opStatus ata_Read_Verify_Sectors(tDevice* device, bool extended, uint16_t count, uint64_t lba)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = extended ? init_ATA_48bit_Non_Data_Command(device, 0x42, false)
                                             : init_ATA_28bit_Non_Data_Command(device, 0x40, false);
    command.tfr.count = static_cast<uint8_t>(count);
    if (extended)
    {
        command.tfr.countExt = static_cast<uint8_t>(count >> 8);
    }
    set_LBA(command, lba, extended, get_Default_Device_Head(device));
    return send_ATA_Announced(device, command,
                         extended ? "Sending ATA Read Verify Sectors Ext" : "Sending ATA Read Verify Sectors",
                         extended ? "Read Verify Sectors Ext" : "Read Verify Sectors");
}

opStatus ata_Write_Uncorrectable_Ext(tDevice* device, uint8_t option, uint16_t count, uint64_t lba)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_48bit_Non_Data_Command(device, 0x45, false);
    command.tfr.feature = option;
    command.tfr.count = static_cast<uint8_t>(count);
    command.tfr.countExt = static_cast<uint8_t>(count >> 8);
    set_LBA(command, lba, true, get_Default_Device_Head(device));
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

opStatus ata_Flush_Cache_Command(tDevice* device, bool extended)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = extended ? init_ATA_48bit_Non_Data_Command(device, 0xEA, false)
                                             : init_ATA_28bit_Non_Data_Command(device, 0xE7, false);
    command.timeout = FLUSH_TIMEOUT_SECONDS;
    return send_ATA_Announced(device, command, extended ? "Sending ATA Flush Cache Ext" : "Sending ATA Flush Cache",
                         extended ? "Flush Cache Ext" : "Flush Cache");
}

opStatus ata_Standby_Immediate(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, 0xE0, false);
    return send_ATA_Announced(device, command, "Sending ATA Standby Immediate", "Standby Immediate");
}

opStatus ata_Sleep(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, 0xE6, false);
    return send_ATA_Announced(device, command, "Sending ATA Sleep", "Sleep");
}
