// ATA commands that report a drive's native maximum address.
#include "ata_max_address_cmds.h"

#include <cinttypes>
#include <cstdio>

#include "ata_passthrough.h"
#include "ata_send.h"

namespace
{
constexpr uint8_t DEVICE_LBA_MODE = 0x40;

uint64_t lba_48(const ataReturnTFRs& registers)
{
    return static_cast<uint64_t>(registers.lbaHiExt) << 40 | static_cast<uint64_t>(registers.lbaMidExt) << 32 |
           static_cast<uint64_t>(registers.lbaLoExt) << 24 | static_cast<uint64_t>(registers.lbaHi) << 16 |
           static_cast<uint64_t>(registers.lbaMid) << 8 | registers.lbaLo;
}

uint64_t lba_28(const ataReturnTFRs& registers)
{
    return static_cast<uint64_t>(registers.device & 0x0F) << 24 | static_cast<uint64_t>(registers.lbaHi) << 16 |
           static_cast<uint64_t>(registers.lbaMid) << 8 | registers.lbaLo;
}
} // namespace

opStatus ata_Accessible_Max_Address_Feature(tDevice* device, uint16_t feature, uint64_t lba,
                                            ataReturnTFRs* returnRegisters, uint16_t count)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_48bit_Non_Data_Command(device, ATA_ACCESSIBLE_MAX_ADDRESS_CONFIGURATION,
                                        feature == AMAC_GET_NATIVE_MAX_ADDRESS);
    command.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | DEVICE_LBA_MODE);
    command.tfr.feature = static_cast<uint8_t>(feature);
    command.tfr.featureExt = static_cast<uint8_t>(feature >> 8);
    command.tfr.lbaLo = static_cast<uint8_t>(lba);
    command.tfr.lbaMid = static_cast<uint8_t>(lba >> 8);
    command.tfr.lbaHi = static_cast<uint8_t>(lba >> 16);
    command.tfr.lbaLoExt = static_cast<uint8_t>(lba >> 24);
    command.tfr.lbaMidExt = static_cast<uint8_t>(lba >> 32);
    command.tfr.lbaHiExt = static_cast<uint8_t>(lba >> 40);
    command.tfr.count = static_cast<uint8_t>(count);
    command.tfr.countExt = static_cast<uint8_t>(count >> 8);
    const opStatus status = send_ATA_Announced(
        device, command,
        ata_Sending_Line("Sending ATA Accessible Max Address Command - Feature = 0x%04X, LBA = %" PRIu64
                         ", Count = %u",
                         feature, lba, count),
        "Accessible Max Address Command");
    if (returnRegisters != nullptr)
    {
        *returnRegisters = command.rtfr;
    }
    return status;
}

opStatus ata_Get_Native_Max_Address_Ext(tDevice* device, uint64_t* nativeMaxLBA)
{
    ataReturnTFRs registers{};
    const opStatus status = ata_Accessible_Max_Address_Feature(device, AMAC_GET_NATIVE_MAX_ADDRESS, 0, &registers, 0);
    if (status == STATUS_SUCCESS && nativeMaxLBA != nullptr)
    {
        *nativeMaxLBA = lba_48(registers);
    }
    return status;
}

opStatus ata_Read_Native_Max_Address(tDevice* device, uint64_t* nativeMaxLBA, bool ext)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        ext ? init_ATA_48bit_Non_Data_Command(device, ATA_READ_NATIVE_MAX_ADDRESS_EXT, true)
            : init_ATA_28bit_Non_Data_Command(device, ATA_READ_NATIVE_MAX_ADDRESS, true);
    command.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | DEVICE_LBA_MODE);
    const opStatus status =
        send_ATA_Announced(device, command, ext ? "Sending ATA Read Native Max Address Ext" : "Sending ATA Read Native Max Address",
                           ext ? "Read Native Max Address Ext" : "Read Native Max Address");
    if (status == STATUS_SUCCESS && nativeMaxLBA != nullptr)
    {
        *nativeMaxLBA = ext ? lba_48(command.rtfr) : lba_28(command.rtfr);
    }
    return status;
}
