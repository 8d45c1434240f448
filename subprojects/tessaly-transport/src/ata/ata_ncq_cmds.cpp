// Queued and NCQ commands.
#include "ata_ncq_cmds.h"

#include <string>

#include "ata_builder_kit.h"
#include "ata_lba_access.h"
#include "ata_opcodes.h"
#include "ata_passthrough.h"
#include "ata_send.h"

using namespace ata_kit;

namespace
{
constexpr uint8_t DEVICE_FUA = 0x80;

// One queued data command: code, direction, the unit of the feature length
// (logical sectors or 512-byte blocks) and texts.
struct tQueuedForm
{
    uint8_t command;
    eDataTransferDirection direction;
    bool sectors;   // logical sectors; otherwise 512-byte blocks
    const char* sending;   // followed by the subcommand when withSubcommand
    const char* label;
    bool withSubcommand;
};
// The initialisers are positional, so a new or moved field in tQueuedForm means changing all four
// forms. Read and write count logical sectors; receive and send count 512-byte blocks and name
// their subcommand in the sending line.
constexpr tQueuedForm READ_FPDMA = {ATA_CMD_READ_FPDMA_QUEUED, XFER_DATA_IN, true, "Sending ATA Read FPDMA Queued",
                                    "Read FPDMA Queued", false};
constexpr tQueuedForm WRITE_FPDMA = {ATA_CMD_WRITE_FPDMA_QUEUED, XFER_DATA_OUT, true,
                                     "Sending ATA Write FPDMA Queued", "Write FPDMA Queued", false};
constexpr tQueuedForm RECEIVE_FPDMA = {ATA_CMD_RECEIVE_FPDMA_QUEUED, XFER_DATA_IN, false,
                                       "Sending ATA Receive FPDMA Queued", "Receive FPDMA Queued", true};
constexpr tQueuedForm SEND_FPDMA = {ATA_CMD_SEND_FPDMA_QUEUED, XFER_DATA_OUT, false,
                                    "Sending ATA Send FPDMA Queued", "Send FPDMA Queued", true};

// The values that change from call to call, filled by position in the wrappers. The low count byte
// is missing because it is always built from the tag.
struct tQueuedArgs
{
    uint64_t lba;
    uint8_t countHigh;   // count 15:8
    uint8_t tag;
    uint8_t icc;
    uint32_t aux;
    bool fua;
    // Used for the sending line alone. The bits that reach the drive are already merged into
    // countHigh by the receive and send wrappers.
    uint8_t subcommand;
};

// NCQ keeps the tag in count bits 7:3, so tag 5 becomes 28h and tag 31 becomes F8h. A tag above 31
// loses its upper bits in the cast.
uint8_t tag_Count(uint8_t tag)
{
    return static_cast<uint8_t>(tag << 3);
}

// The priority takes bits 15:14 of the count, the top two of its high byte: 1 becomes 40h and 2
// becomes 80h. Higher bits of prio are lost.
uint8_t prio_Bits(uint8_t prio)
{
    return static_cast<uint8_t>(prio << 6);
}

// The NCQ device register: 40h without legacy device-head bits, else E0h;
// never the DEV bit.
uint8_t ncq_Device(const tDevice* device)
{
    return device->drive_info.ata_Options.noLegacyDeviceHeadBits ? 0x40 : 0xE0;
}

// The extended taskfile form is not enough for a command that uses ICC or the auxiliary registers,
// so one nonzero byte among them switches to the complete form. It has to run after those fields
// are set; a later change would not be noticed.
void complete_If_Needed(ataPassthroughCommand& command)
{
    const ataTaskFileRegisters& r = command.tfr;
    if (r.icc != 0 || r.aux1 != 0 || r.aux2 != 0 || r.aux3 != 0 || r.aux4 != 0)
    {
        command.commandType = ATA_CMD_TYPE_COMPLETE_TASKFILE;
    }
}

// Common path of the four FPDMA commands. In this family the feature registers carry the length
// and the count registers carry tag and priority, the reverse of where ordinary ATA data commands
// keep their length.
[[nodiscard]]
opStatus fpdma(tDevice* device, const tQueuedForm& form, const tQueuedArgs& args, uint8_t* buffer, uint32_t size)
{
    uint32_t length = 0;
    // The null tests come first because the sector size is read from the device. The size is then
    // turned into a number of units, and one that transfer_Count rejects is reported as a bad
    // parameter.
    if (device == nullptr || buffer == nullptr ||
        !transfer_Count(size, form.sectors ? ata_Logical_Sector_Size(device) : LEGACY_DRIVE_SEC_SIZE, MAX_BLOCKS_16BIT, length))
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = make_Command(device, form.command, ATA_CMD_TYPE_EXTENDED_TASKFILE,
                                                 ATA_PROTOCOL_DMA_FPDMA, form.direction, buffer, size);
    // The cast keeps 16 bits. A length of 65,536 would become 0, which ATA reads as 65,536 units
    // in this field.
    set_Feature_16(command, static_cast<uint16_t>(length));
    set_LBA_48(command, args.lba);
    command.tfr.count = tag_Count(args.tag);
    command.tfr.countExt = args.countHigh;
    command.tfr.icc = args.icc;
    set_AUX_32(command, args.aux);
    command.tfr.deviceHead = static_cast<uint8_t>(ncq_Device(device) | (args.fua ? DEVICE_FUA : 0));
    // The pass-through layer has to be told where the length is and in which unit, because the
    // count register, its usual place, holds the tag.
    describe_Length(command, length, ATA_PT_LEN_FEATURES_REGISTER,
                    form.sectors ? ATA_PT_LOGICAL_SECTOR_SIZE : ATA_PT_512B_BLOCKS);
    complete_If_Needed(command);
    const std::string line = form.withSubcommand ? ata_Sending_Line("%s, Subcommand %u", form.sending, args.subcommand) : form.sending;
    return send_ATA_Announced(device, command, line, form.label);
}

// RECEIVE / SEND FPDMA QUEUED of a log: log address in LBA 7:0, page in LBA
// 15:8 and 39:32.
uint64_t log_LBA(uint8_t logAddress, uint16_t page)
{
    // Log 10h, page 0123h gives 100002310h: 10h in bits 7:0, the low page byte 23h in bits 15:8
    // and the high page byte 01h in bits 39:32.
    return static_cast<uint64_t>(logAddress) | static_cast<uint64_t>(page & 0xFF) << 8 |
           static_cast<uint64_t>(page >> 8) << 32;
}

// Common path of the queued commands without data. The 12 usable bits of specific follow the 4-bit
// subcommand in the feature registers, so each wrapper only has to place its fields within
// specific.
[[nodiscard]]
opStatus non_Data(tDevice* device, uint8_t subcommand, uint16_t specific, uint8_t countHigh, uint8_t tag,
                  uint64_t lba, uint32_t aux)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_48bit_Non_Data_Command(device, ATA_CMD_NCQ_NON_DATA, true);
    // The command moves no data but is still queued and tagged, so the protocol set by the
    // non-data initialiser is replaced with the NCQ one.
    command.protocol = ATA_PROTOCOL_DMA_FPDMA;
    // Subcommand 5 with specific 020h gives feature 05h and extended feature 02h. Subcommand bits
    // above 3 and specific bits above 11 are dropped.
    command.tfr.feature = static_cast<uint8_t>((specific & 0x0F) << 4 | (subcommand & 0x0F));
    command.tfr.featureExt = static_cast<uint8_t>(specific >> 4);
    command.tfr.count = tag_Count(tag);
    command.tfr.countExt = countHigh;
    set_LBA_48(command, lba);
    set_AUX_32(command, aux);
    // The mask EFh clears bit 4, the DEV bit, which has no place in an NCQ command; LBA mode is
    // then set.
    command.tfr.deviceHead = static_cast<uint8_t>((get_Default_Device_Head(device) & 0xEF) | DEVICE_LBA_MODE);
    complete_If_Needed(command);
    return send_ATA_Announced(device, command, ata_Sending_Line("Sending ATA NCQ Non Data, Subcommand %u", subcommand),
                              "NCQ Non Data");
}

// One DMA QUEUED command: codes, direction, whether the DEV bit stays, texts.
struct tDmaQueuedForm
{
    uint8_t command28;
    uint8_t command48;
    eDataTransferDirection direction;
    bool keepDevBit;
    const char* sending;
    const char* label28;
    const char* label48;
};
// Reads clear the DEV bit and writes keep it. The fields are positional, so the two opcodes must
// stay in 28-bit, 48-bit order.
constexpr tDmaQueuedForm READ_DMA_QUEUED = {ATA_CMD_READ_DMA_QUEUED, ATA_CMD_READ_DMA_QUEUED_EXT, XFER_DATA_IN, false,
                                            "Sending ATA Read DMA Queued", "Read DMA Queued",
                                            "Read DMA Queued Ext"};
constexpr tDmaQueuedForm WRITE_DMA_QUEUED = {ATA_CMD_WRITE_DMA_QUEUED, ATA_CMD_WRITE_DMA_QUEUED_EXT, XFER_DATA_OUT,
                                             true, "Sending ATA Write DMA Queued", "Write DMA Queued",
                                             "Write DMA Queued Ext"};

// Common path of the older, non-NCQ queued commands. They too put the sector count in the feature
// registers and the tag in count bits 7:3, but they use their own protocol and exist in 28-bit and
// 48-bit forms.
[[nodiscard]]
opStatus dma_Queued(tDevice* device, const tDmaQueuedForm& form, bool extended, uint64_t lba, uint8_t* buffer,
                    uint32_t size, uint8_t tag)
{
    uint32_t sectors = 0;
    // The 28-bit form has a single feature byte for the length, so its limit is lower than that of
    // the extended form.
    if (device == nullptr || buffer == nullptr ||
        !transfer_Count(size, ata_Logical_Sector_Size(device), extended ? MAX_BLOCKS_16BIT : MAX_BLOCKS_8BIT, sectors))
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        make_Command(device, extended ? form.command48 : form.command28,
                     extended ? ATA_CMD_TYPE_EXTENDED_TASKFILE : ATA_CMD_TYPE_TASKFILE, ATA_PROTOCOL_DMA_QUE,
                     form.direction, buffer, size);
    // The low byte is enough for the 28-bit form; the extended form adds bits 15:8 below. A count
    // of 256 leaves 0 in this byte, which in the 28-bit form means 256 sectors.
    command.tfr.feature = static_cast<uint8_t>(sectors);
    if (extended)
    {
        command.tfr.featureExt = static_cast<uint8_t>(sectors >> 8);
    }
    command.tfr.count = tag_Count(tag);
    uint8_t head = static_cast<uint8_t>(get_Default_Device_Head(device) | DEVICE_LBA_MODE);
    if (!form.keepDevBit)
    {
        head = static_cast<uint8_t>(head & ~DEVICE_DEV_BIT);
    }
    // The 28-bit form merges LBA bits 27:24 into the device register, so head goes in together
    // with the address. The 48-bit form keeps them apart and sets the register itself.
    if (extended)
    {
        set_LBA_48(command, lba);
        command.tfr.deviceHead = head;
    }
    else
    {
        set_LBA_28(command, lba, head);
    }
    describe_Length(command, sectors, ATA_PT_LEN_FEATURES_REGISTER, ATA_PT_LOGICAL_SECTOR_SIZE);
    return send_ATA_Announced(device, command, ata_Sending_Line("%s %s", form.sending, extended ? "Ext" : ""),
                              extended ? form.label48 : form.label28);
}
} // namespace

// ICC is the one value here that can call for the complete taskfile; with icc 0 the command stays
// in the extended form, as aux is always 0.
[[nodiscard]]
opStatus ata_NCQ_Read_FPDMA_Queued(tDevice* device, bool fua, uint64_t lba, uint8_t* buffer, uint32_t size,
                                   uint8_t prio, uint8_t tag, uint8_t icc)
{
    return fpdma(device, READ_FPDMA, tQueuedArgs{lba, prio_Bits(prio), tag, icc, 0, fua, 0}, buffer, size);
}

[[nodiscard]]
opStatus ata_NCQ_Write_FPDMA_Queued(tDevice* device, bool fua, uint64_t lba, uint8_t* buffer, uint32_t size,
                                    uint8_t prio, uint8_t tag, uint8_t icc)
{
    return fpdma(device, WRITE_FPDMA, tQueuedArgs{lba, prio_Bits(prio), tag, icc, 0, fua, 0}, buffer, size);
}

// The high count byte shares priority and subcommand: priority 1 with subcommand 1 gives 41h.
// Subcommand bits above 4 are masked off so that they cannot spill into the priority. The meaning
// of lba and aux depends on the subcommand.
[[nodiscard]]
opStatus ata_NCQ_Receive_FPDMA_Queued(tDevice* device, uint8_t subcommand, uint8_t prio, uint8_t tag, uint64_t lba,
                                      uint32_t aux, uint8_t* buffer, uint32_t size)
{
    return fpdma(device, RECEIVE_FPDMA,
                 tQueuedArgs{lba, static_cast<uint8_t>(prio_Bits(prio) | (subcommand & 0x1F)), tag, 0, aux, false,
                             subcommand},
                 buffer, size);
}

// A receive command in which the LBA holds log address and page, and the log's feature value
// travels in the auxiliary registers. A nonzero logFeature therefore leads to the complete
// taskfile.
[[nodiscard]]
opStatus ata_NCQ_Read_Log_DMA_Ext(tDevice* device, uint8_t logAddress, uint16_t page, uint8_t* buffer, uint32_t size,
                                  uint16_t logFeature, uint8_t prio, uint8_t tag)
{
    return ata_NCQ_Receive_FPDMA_Queued(device, NCQ_RECEIVE_READ_LOG_DMA_EXT, prio, tag, log_LBA(logAddress, page),
                                        logFeature, buffer, size);
}

[[nodiscard]]
opStatus ata_NCQ_Send_FPDMA_Queued(tDevice* device, uint8_t subcommand, uint8_t prio, uint8_t tag, uint64_t lba,
                                   uint32_t aux, uint8_t* buffer, uint32_t size)
{
    return fpdma(device, SEND_FPDMA,
                 tQueuedArgs{lba, static_cast<uint8_t>(prio_Bits(prio) | (subcommand & 0x1F)), tag, 0, aux, false,
                             subcommand},
                 buffer, size);
}

// The LBA stays 0, since the ranges to manage are in the buffer. The option byte goes out in the
// lowest auxiliary bits.
[[nodiscard]]
opStatus ata_NCQ_Data_Set_Management(tDevice* device, uint8_t auxByte, uint8_t* buffer, uint32_t size, uint8_t prio,
                                     uint8_t tag)
{
    return ata_NCQ_Send_FPDMA_Queued(device, NCQ_SEND_DATA_SET_MANAGEMENT, prio, tag, 0, auxByte, buffer, size);
}

// Addresses the log just as the queued read does, but has no feature value, so aux is 0 and the
// extended taskfile is enough.
[[nodiscard]]
opStatus ata_NCQ_Write_Log_DMA_Ext(tDevice* device, uint8_t logAddress, uint16_t page, uint8_t* buffer, uint32_t size,
                                   uint8_t prio, uint8_t tag)
{
    return ata_NCQ_Send_FPDMA_Queued(device, NCQ_SEND_WRITE_LOG_DMA_EXT, prio, tag, log_LBA(logAddress, page), 0,
                                     buffer, size);
}

[[nodiscard]]
opStatus ata_NCQ_Non_Data(tDevice* device, uint8_t subcommand, uint16_t subcommandSpecific, uint8_t countHigh,
                          uint8_t tag, uint64_t lba, uint32_t aux)
{
    return non_Data(device, subcommand, subcommandSpecific, countHigh, tag, lba, aux);
}

[[nodiscard]]
opStatus ata_NCQ_Abort_NCQ_Queue(tDevice* device, uint8_t abortType, uint8_t prio, uint8_t tag, uint8_t ttag)
{
    // Abort type in feature 7:4 (and its bits 7:4 in feature 11:8); TTAG in LBA 7:3 and 10:8.
    const uint16_t specific = static_cast<uint16_t>((abortType & 0x0F) | ((abortType >> 4) & 0x0F) << 4);
    // TTAG 5 gives 28h. TTAG 33 gives 108h: its low five bits land in LBA 7:3 and the upper three
    // in LBA 10:8.
    const uint64_t lba = static_cast<uint64_t>((ttag << 3) & 0xF8) | static_cast<uint64_t>((ttag >> 5) & 0x07) << 8;
    return non_Data(device, NCQ_NON_DATA_ABORT_NCQ_QUEUE, specific, prio_Bits(prio), tag, lba, 0);
}

// With both flags set, specific is 3 and non_Data shifts it to 30h, beside the subcommand in the
// low half of the feature byte.
[[nodiscard]]
opStatus ata_NCQ_Deadline_Handling(tDevice* device, bool rdnc, bool wdnc, uint8_t tag)
{
    // RDNC is feature bit 5, WDNC bit 4: bits 1 and 0 of the specific bits.
    const uint16_t specific = static_cast<uint16_t>((rdnc ? 0x02 : 0) | (wdnc ? 0x01 : 0));
    return non_Data(device, NCQ_NON_DATA_DEADLINE_HANDLING, specific, 0, tag, 0, 0);
}

[[nodiscard]]
opStatus ata_NCQ_Set_Features(tDevice* device, uint8_t setFeaturesSubcommand, uint8_t count, uint8_t lbaLow,
                              uint8_t lbaMid, uint16_t lbaHighWord, uint8_t tag)
{
    // The address registers of an ordinary SET FEATURES are packed into the LBA: low in bits 7:0,
    // mid in 15:8 and the high word from bit 16 on. The high word contributes 12 bits, and its
    // bits 15:12 are dropped.
    const uint64_t lba = static_cast<uint64_t>(lbaLow) | static_cast<uint64_t>(lbaMid) << 8 |
                         static_cast<uint64_t>(lbaHighWord & 0xFF) << 16 |
                         static_cast<uint64_t>((lbaHighWord >> 8) & 0x0F) << 24;
    // The shift by 4 undoes the split made in non_Data: subcommand 02h becomes specific 020h and
    // arrives as 02h in the extended feature byte, with the low half of specific left at 0.
    return non_Data(device, NCQ_NON_DATA_SET_FEATURES, static_cast<uint16_t>(setFeaturesSubcommand << 4), count, tag,
                    lba, 0);
}

[[nodiscard]]
opStatus ata_NCQ_ZAC_Management_Out(tDevice* device, uint16_t actionWord, uint64_t zoneId, bool auxFlag, uint8_t tag)
{
    // The low byte of actionWord is shifted by 4 so that it ends up in the extended feature byte,
    // and the high byte becomes the high count byte. For 0104h these are 04h and 01h. The flag is
    // bit 1 of aux and, when set, leads to the complete taskfile.
    return non_Data(device, NCQ_NON_DATA_ZAC_MANAGEMENT_OUT, static_cast<uint16_t>((actionWord & 0xFF) << 4),
                    static_cast<uint8_t>(actionWord >> 8), tag, zoneId, auxFlag ? 2 : 0);
}

// The tag is placed without a range check: values above 31 lose their upper bits. A size unfit for
// the chosen form returns STATUS_BAD_PARAMETER before anything is sent.
[[nodiscard]]
opStatus ata_Read_DMA_Queued(tDevice* device, bool extended, uint64_t lba, uint8_t* buffer, uint32_t size,
                             uint8_t tag)
{
    return dma_Queued(device, READ_DMA_QUEUED, extended, lba, buffer, size, tag);
}

[[nodiscard]]
opStatus ata_Write_DMA_Queued(tDevice* device, bool extended, uint64_t lba, uint8_t* buffer, uint32_t size,
                              uint8_t tag)
{
    return dma_Queued(device, WRITE_DMA_QUEUED, extended, lba, buffer, size, tag);
}
