// The data-transfer forms of the ATA command set, built and sent from one
// description each.
#include "ata_transfer.h"

#include "ata_builder_kit.h"
#include "ata_lba_access.h"
#include "ata_send.h"

using namespace ata_kit;

// Turns a transfer description, an address and a buffer into one ATA command and sends it. The
// block count is checked first, then the opcode and protocol are chosen, and the address and
// length are filled in before the announced send. A CHS address takes precedence over the extended
// flag: cylinder 1234h puts 34h in lbaMid and 12h in lbaHi.
void place_ATA_Address(tDevice* device, ataPassthroughCommand& command, const ataAddress& address, bool extended)
{
    const uint8_t head = get_Default_Device_Head(device);
    if (address.chs)
    {
        command.tfr.lbaLo = address.sector;
        command.tfr.lbaMid = static_cast<uint8_t>(address.cylinder);
        command.tfr.lbaHi = static_cast<uint8_t>(address.cylinder >> 8);
        command.tfr.deviceHead = static_cast<uint8_t>(head | (address.head & 0x0F));
    }
    else if (extended)
    {
        set_LBA_48(command, address.lba);
        command.tfr.deviceHead = static_cast<uint8_t>(head | DEVICE_LBA_MODE);
    }
    else
    {
        set_LBA_28(command, address.lba, static_cast<uint8_t>(head | DEVICE_LBA_MODE));
    }
}

[[nodiscard]]
opStatus send_ATA_Transfer(tDevice* device, const ataTransferForm& form, const ataAddress& address,
                           uint8_t* buffer, uint32_t size, bool extended, bool fua)
{
    uint32_t count = 0;
    // The null tests come first because the sector size is read from the device.
    if (device == nullptr || buffer == nullptr ||
        !transfer_Count(size, ata_Logical_Sector_Size(device), extended ? MAX_BLOCKS_16BIT : MAX_BLOCKS_8BIT, count))
    {
        return STATUS_BAD_PARAMETER;
    }
    uint8_t code = extended ? form.command48 : form.command28;
    // FUA is honoured only for the 48-bit form with a nonzero FUA opcode; otherwise the plain
    // opcode is sent without an error.
    if (extended && fua && form.command48Fua != 0)
    {
        code = form.command48Fua;
    }
    ataPassthroughCommand command =
        make_Command(device, code, extended ? ATA_CMD_TYPE_EXTENDED_TASKFILE : ATA_CMD_TYPE_TASKFILE,
                     form.dma ? dma_Protocol(device) : ATA_PROTOCOL_PIO, form.direction, buffer, size);
    // The cast keeps the low byte: 256 blocks in the 28-bit form become 0, and 65536 in the 48-bit
    // form leave both count bytes 0.
    command.tfr.count = static_cast<uint8_t>(count);
    if (extended)
    {
        command.tfr.countExt = static_cast<uint8_t>(count >> 8);
    }
    place_ATA_Address(device, command, address, extended);
    describe_Length(command, count, ATA_PT_LEN_SECTOR_COUNT, ATA_PT_LOGICAL_SECTOR_SIZE);
    if (form.multiple)
    {
        command.multipleCount = multiple_Count(device->drive_info.ata_Options.logicalSectorsPerDRQBlock);
    }
    return send_ATA_Announced(device, command, extended ? form.sending48 : form.sending28,
                              extended ? form.label48 : form.label28);
}
