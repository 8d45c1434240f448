// ATA commands that report a drive's native maximum address.
#include "ata_max_address_cmds.h"

#include <cinttypes>
#include <cstdio>

#include "ata_builder_kit.h"
#include "ata_opcodes.h"
#include "ata_passthrough.h"
#include "ata_send.h"

namespace
{
constexpr uint8_t DEVICE_LBA_MODE = 0x40;

// Joins the current and extended registers, high byte first: 01h 23h 45h from the extended ones
// and 67h 89h ABh from the others give 0123456789ABh. Each byte is widened before its shift, since
// a shift by 32 or 40 would not fit an int.
uint64_t lba_48(const ataReturnTFRs& registers)
{
    return static_cast<uint64_t>(registers.lbaHiExt) << 40 | static_cast<uint64_t>(registers.lbaMidExt) << 32 |
           static_cast<uint64_t>(registers.lbaLoExt) << 24 | static_cast<uint64_t>(registers.lbaHi) << 16 |
           static_cast<uint64_t>(registers.lbaMid) << 8 | registers.lbaLo;
}

// In 28-bit commands LBA bits 27:24 sit in the low half of the device register, and the mask
// removes the mode bits above them. Device 4Ah with 12h, 34h and 56h gives 0A123456h.
uint64_t lba_28(const ataReturnTFRs& registers)
{
    return static_cast<uint64_t>(registers.device & 0x0F) << 24 | static_cast<uint64_t>(registers.lbaHi) << 16 |
           static_cast<uint64_t>(registers.lbaMid) << 8 | registers.lbaLo;
}
} // namespace

// Shared by the get, set and freeze forms, which differ in the feature code. The 48-bit register
// layout is filled by hand: LBA bits 23:0 go to the current registers and bits 47:24 to the
// extended ones. Bits above 47 are dropped.
[[nodiscard]]
opStatus ata_Accessible_Max_Address_Feature(tDevice* device, uint16_t feature, uint64_t lba,
                                            ataReturnTFRs* returnRegisters, uint16_t count)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The last argument is true for the query, whose answer comes back in the registers, and false
    // for the set and freeze forms.
    ataPassthroughCommand command =
        init_ATA_48bit_Non_Data_Command(device, ATA_CMD_ACCESSIBLE_MAX_ADDRESS_CONFIGURATION,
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
    // The registers are copied whatever the status, so a caller can look at them after a failure
    // but must check the status before using an address from them. On a null device they are left
    // as they were.
    if (returnRegisters != nullptr)
    {
        *returnRegisters = command.rtfr;
    }
    return status;
}

// The answer is written after success alone, so on failure the caller's value keeps its old
// content. With a null nativeMaxLBA the command is still sent and its status returned.
[[nodiscard]] opStatus ata_Get_Native_Max_Address_Ext(tDevice* device, uint64_t* nativeMaxLBA)
{
    ataReturnTFRs registers{};
    const opStatus status = ata_Accessible_Max_Address_Feature(device, AMAC_GET_NATIVE_MAX_ADDRESS, 0, &registers, 0);
    if (status == STATUS_SUCCESS && nativeMaxLBA != nullptr)
    {
        *nativeMaxLBA = lba_48(registers);
    }
    return status;
}

// The ext flag selects the opcode and register layout together, and the decoding below must follow
// the same choice. Reading a 28-bit answer as 48-bit would miss bits 27:24, which lie in the
// device register.
[[nodiscard]] opStatus ata_Read_Native_Max_Address(tDevice* device, uint64_t* nativeMaxLBA, bool ext)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        ext ? init_ATA_48bit_Non_Data_Command(device, ATA_CMD_READ_NATIVE_MAX_ADDRESS_EXT, true)
            : init_ATA_28bit_Non_Data_Command(device, ATA_CMD_READ_NATIVE_MAX_ADDRESS, true);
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

// The count is 8 bits wide here, so the extended count register is always 0. No registers are
// asked for, and the status is the whole result.
[[nodiscard]]
opStatus ata_Set_Accessible_Max_Address_Ext(tDevice* device, uint64_t lba, uint8_t count)
{
    return ata_Accessible_Max_Address_Feature(device, AMAC_SET_ACCESSIBLE_MAX_ADDRESS, lba, nullptr, count);
}

// Sends an LBA and count of 0, as the feature code alone carries the request.
[[nodiscard]]
opStatus ata_Freeze_Accessible_Max_Address_Ext(tDevice* device)
{
    return ata_Accessible_Max_Address_Feature(device, AMAC_FREEZE_ACCESSIBLE_MAX_ADDRESS, 0, nullptr, 0);
}

// One opcode serves the whole SET MAX family and the feature register picks the action. Setting a
// password and unlocking send a 512-byte sector to the drive, and the other actions transfer no
// data. ATA expects READ NATIVE MAX ADDRESS immediately before an address is set; it is not sent
// here, so that order is up to the caller.
[[nodiscard]]
opStatus ata_Set_Max_Feature(tDevice* device, uint8_t subcommand, uint32_t lba, bool volatileValue, uint8_t* buffer,
                             uint32_t size)
{
    // The upper bound relies on the freeze lock having the highest subcommand accepted here. A
    // larger code is refused before a command is built.
    if (device == nullptr || subcommand > ATA_SET_MAX_FREEZE_LOCK)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool carriesPassword = subcommand == ATA_SET_MAX_SET_PASSWORD || subcommand == ATA_SET_MAX_UNLOCK;
    // The password sector must be exactly one legacy sector, because the command is built below
    // for a single block.
    if (carriesPassword && (buffer == nullptr || size != LEGACY_DRIVE_SEC_SIZE))
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        carriesPassword ? init_ATA_28bit_PIO_Command(device, ATA_CMD_SET_MAX_ADDRESS, XFER_DATA_OUT, 1, buffer, size)
                        : init_ATA_28bit_Non_Data_Command(device, ATA_CMD_SET_MAX_ADDRESS, false);
    // In the password forms the count describes the one sector being transferred, so the volatile
    // choice must not touch it. In the other forms the count register is free to carry it.
    if (!carriesPassword && volatileValue)
    {
        command.tfr.count = 1;
    }
    command.tfr.feature = subcommand;
    // The device head is passed along because a 28-bit LBA keeps its bits 27:24 in that register,
    // next to the mode bits.
    ata_kit::set_LBA_28(command, lba, static_cast<uint8_t>(get_Default_Device_Head(device) | DEVICE_LBA_MODE));
    const std::string line =
        ata_Sending_Line("Sending ATA Set Max, LBA = %" PRIu32 ", %s", lba, volatileValue ? "Volatile" : "Non-Volatile");
    // The password and unlock buffers hold a secret, so they take the separate sending path. The
    // line built above names the LBA and the volatile choice, not the buffer.
    return carriesPassword ? send_ATA_Announced_Secret(device, command, line, "Set Max")
                           : send_ATA_Announced(device, command, line, "Set Max");
}

[[nodiscard]]
opStatus ata_Set_Max(tDevice* device, uint32_t lba, bool volatileValue)
{
    return ata_Set_Max_Feature(device, ATA_SET_MAX_ADDRESS_FEATURE, lba, volatileValue, nullptr, 0);
}

// The caller supplies the complete 512-byte sector, since its layout is neither built nor checked
// here. A null buffer or another size returns STATUS_BAD_PARAMETER.
[[nodiscard]]
opStatus ata_Set_Max_Password(tDevice* device, uint8_t* buffer, uint32_t size)
{
    return ata_Set_Max_Feature(device, ATA_SET_MAX_SET_PASSWORD, 0, false, buffer, size);
}

[[nodiscard]]
opStatus ata_Set_Max_Lock(tDevice* device)
{
    return ata_Set_Max_Feature(device, ATA_SET_MAX_LOCK, 0, false, nullptr, 0);
}

// Takes the same kind of sector as ata_Set_Max_Password, with the same checks on buffer and size.
[[nodiscard]]
opStatus ata_Set_Max_Unlock(tDevice* device, uint8_t* buffer, uint32_t size)
{
    return ata_Set_Max_Feature(device, ATA_SET_MAX_UNLOCK, 0, false, buffer, size);
}

[[nodiscard]]
opStatus ata_Set_Max_Freeze_Lock(tDevice* device)
{
    return ata_Set_Max_Feature(device, ATA_SET_MAX_FREEZE_LOCK, 0, false, nullptr, 0);
}

// The 48-bit form has an opcode of its own and no password variants. As with the 28-bit form, ATA
// expects the matching native max query right before it, which the caller has to send.
[[nodiscard]]
opStatus ata_Set_Native_Max_Address_Ext(tDevice* device, uint64_t lba, bool volatileValue)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_48bit_Non_Data_Command(device, ATA_CMD_SET_MAX_ADDRESS_EXT, false);
    ata_kit::set_LBA_48(command, lba);
    // A 48-bit LBA lies wholly in the six LBA registers, so the device register needs the default
    // bits and LBA mode alone.
    command.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | DEVICE_LBA_MODE);
    command.tfr.count = volatileValue ? 1 : 0;
    return send_ATA_Announced(device, command,
                              ata_Sending_Line("Sending ATA Set Native Max Address Ext, LBA = %" PRIu64 ", %s", lba,
                                               volatileValue ? "Volatile" : "Non-Volatile"),
                              "Set Native Max Address Ext");
}
