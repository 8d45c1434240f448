// The printers of an ATA command in flight and of the registers it returned.
#include "ata_command_printers.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "ata_opcodes.h"
#include "device_helpers.h"
#include "device_record.h"

namespace
{
// Prints a passthrough command before it is sent and the registers that came back after it. Both
// printers list the registers through small tables, whose extended rows appear only for the
// extended and complete taskfile types. The return printer also explains the bits of the error and
// status registers; as the meaning of many bits depends on the command, it looks at the opcode,
// feature, protocol and direction that were sent, and at the device. A null command prints
// nothing, and a null device only makes the explanations less specific.
const char* protocol_Name(ataProtocol protocol)
{
    static constexpr std::array<const char*, 14> names = {
        "",           "PIO",    "DMA",    "NON-Data",   "Device Reset", "Device Diagnostic",           "DMA Queued",
        "Packet",     "Packet", "FPDMA",  "Soft Reset", "Hard Reset",   "Return Response Information", "UDMA"};
    // The protocol's numeric value is the index, so the names must stay in the order of the enum.
    // A value of 14 or more gives an empty name instead of a read past the table.
    const auto index = static_cast<size_t>(protocol);
    return index < names.size() ? names[index] : "";
}

const char* direction_Name(eDataTransferDirection direction)
{
    switch (direction)
    {
    case XFER_NO_DATA:
        return "No Data";
    case XFER_DATA_IN:
        return "Data In";
    case XFER_DATA_OUT:
        return "Data Out";
    default:
        return "Unknown";
    }
}

// A complete taskfile has the extended registers too, plus the ICC and auxiliary ones that the
// command printer adds.
bool is_Extended(const ataPassthroughCommand& c)
{
    return c.commandType == ATA_CMD_TYPE_EXTENDED_TASKFILE || c.commandType == ATA_CMD_TYPE_COMPLETE_TASKFILE;
}
} // namespace

void print_ATA_Passthrough_Command(const ataPassthroughCommand* command)
{
    if (command == nullptr)
    {
        return;
    }
    const ataPassthroughCommand& c = *command;
    const ataTaskFileRegisters& r = c.tfr;
    const bool extended = is_Extended(c);
    std::printf("Sending SAT ATA Pass-Through Command:\n");
    std::printf("\tProtocol: %s\n", protocol_Name(c.protocol));
    std::printf("\tData Direction: %s\n", direction_Name(c.commandDirection));
    std::printf("\tTask File Registers:\n");
    // Rows are printed in this order, each high byte before its low byte. The flag marks registers
    // that a 28-bit command does not have.
    const struct
    {
        bool extendedOnly;
        const char* label;
        uint8_t value;
    } lines[] = {
        {true, "FeatureExt", r.featureExt}, {false, "Feature", r.feature},   {true, "CountExt", r.countExt},
        {false, "Count", r.count},          {true, "LBA Lo Ext", r.lbaLoExt}, {false, "LBA Lo", r.lbaLo},
        {true, "LBA Mid Ext", r.lbaMidExt}, {false, "LBA Mid", r.lbaMid},    {true, "LBA Hi Ext", r.lbaHiExt},
        {false, "LBA Hi", r.lbaHi},
    };
    for (const auto& line : lines)
    {
        if (!line.extendedOnly || extended)
        {
            std::printf("\t[%s] = %02Xh\n", line.label, line.value);
        }
    }
    // Only this type carries these fields, so they are left out for the plain extended form.
    if (c.commandType == ATA_CMD_TYPE_COMPLETE_TASKFILE)
    {
        std::printf("\t[ICC] = %02Xh\n", r.icc);
        std::printf("\t[Aux (7:0)] = %02Xh\n", r.aux1);
        std::printf("\t[Aux (15:8)] = %02Xh\n", r.aux2);
        std::printf("\t[Aux (23:16)] = %02Xh\n", r.aux3);
        std::printf("\t[Aux (31:24)] = %02Xh\n", r.aux4);
    }
    std::printf("\t[DeviceHead] = %02Xh\n", r.deviceHead);
    std::printf("\t[Command] = %02Xh\n", r.command);
    std::printf("\n");
}

namespace
{
// Opcodes for which the bit printers use their media texts, such as "Address Mark Not Found" or
// "Corrected Data". An opcode missing here gets the unknown-bit texts instead.
constexpr uint8_t mediaAccessCommands[] = {0x20, 0x21, 0x24, 0x25, 0x26, 0x29, 0x30, 0x31, 0x34, 0x35,
                                           0x36, 0x39, 0x3C, 0x3D, 0x3E, 0x40, 0x41, 0x42, 0x60, 0x61,
                                           0x70, 0xC4, 0xC5, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCE};

bool is_PIO_Data_Out(const ataPassthroughCommand& c)
{
    return c.protocol == ATA_PROTOCOL_PIO && c.commandDirection == XFER_DATA_OUT;
}

// The legacy write same opcode counts only when it was sent as a PIO write; with another protocol
// or direction it is not treated as media access.
bool is_Media_Access(const ataPassthroughCommand& c)
{
    for (uint8_t command : mediaAccessCommands)
    {
        if (command == c.tfr.command)
        {
            return true;
        }
    }
    return c.tfr.command == ATA_CMD_WRITE_SAME_LEGACY && is_PIO_Data_Out(c);
}

// For these opcodes error bit 0 means a streaming time-out.
bool is_Stream_Command(uint8_t command)
{
    return command == 0x2A || command == 0x2B || command == 0x3A || command == 0x3B;
}

// Without a device the medium is taken as fixed.
bool is_Removable(const tDevice* device)
{
    return device != nullptr && is_Removable_Media(device);
}

// Goes from bit 7 down to bit 0 and prints one line for each set bit. For example, 0x84 from a
// Serial ATA drive prints "Interface CRC error" and then "Abort".
void print_Error_Bits(const ataPassthroughCommand& c, const tDevice* device)
{
    const uint8_t error = c.rtfr.error;
    const uint8_t command = c.tfr.command;
    const bool mediaAccess = is_Media_Access(c);
    const bool removable = is_Removable(device);
    const bool nvCache = command == ATA_CMD_NV_CACHE;
    if (error & 0x80)
    {
        // Bit 7 is read as a CRC error for a Serial ATA drive, or when the device runs in UDMA
        // mode and this command used DMA. A PIO command on a UDMA drive that is not Serial ATA
        // falls through to the other texts.
        const bool crc = (device != nullptr && is_Serial_ATA_Drive(device)) ||
                         (device != nullptr && device->drive_info.ata_Options.dmaMode == ATA_DMA_MODE_UDMA &&
                          (c.protocol == ATA_PROTOCOL_DMA || c.protocol == ATA_PROTOCOL_UDMA));
        std::printf("%s\n", crc           ? "\t\tInterface CRC error"
                            : mediaAccess ? "\t\tBad Block (?)"
                                          : "\t\tUnknown Error bit 7");
    }
    if (error & 0x40)
    {
        std::printf("%s\n", removable ? "\t\tWrite Protected" : "\t\tUncorrectable Data");
    }
    if (error & 0x20)
    {
        std::printf("\t\tMedia Change\n");
    }
    if (error & 0x10)
    {
        std::printf("\t\tID Not Found\n");
    }
    if (error & 0x08)
    {
        std::printf("\t\tMedia Change\n");
    }
    if (error & 0x04)
    {
        std::printf("\t\tAbort\n");
    }
    if (error & 0x02)
    {
        // The first match wins, so the order matters: opcode 0x10 and the NV cache feature are
        // tested before the removable medium, which would otherwise claim the bit for a removable
        // device.
        const char* text = command == 0x10                      ? "\t\tTrack 0 not found"
                           : nvCache && c.tfr.feature == 0x10 ? "\t\tInsufficient LBA Range Entries Remaining"
                           : removable                         ? "\t\tNo Media"
                                                               : "\t\tUnknown Error Bit 1";
        std::printf("%s\n", text);
    }
    if (error & 0x01)
    {
        // Also first match wins. A value of 0x01 after opcode 0x25 gives "Address Mark Not Found",
        // as 0x25 is in the media table; a seek is kept out of that text and ends as unknown.
        const char* text = is_Stream_Command(command) || command == 0x51 ? "\t\tCommand Completion Time out (Streaming)"
                           : nvCache && c.tfr.feature == 0x10 ? "\t\tInsufficient NV Cache Space"
                           : nvCache && c.tfr.feature == 0x11 ? "\t\tAttempted Partial Range Removal"
                           : mediaAccess && command != ATA_CMD_SEEK ? "\t\tAddress Mark Not Found"
                                                                                : "\t\tUnknown Error Bit 0";
        std::printf("%s\n", text);
    }
}

// Explains the set status bits in a fixed order. It runs for successful commands as well, so lines
// such as "Ready" are normal output.
void print_Status_Bits(const ataPassthroughCommand& c, const tDevice* device)
{
    const uint8_t status = c.rtfr.status;
    const uint8_t command = c.tfr.command;
    const bool queued = c.protocol == ATA_PROTOCOL_DMA_QUE;
    // For the queued protocols this bit is not reported as busy.
    if ((status & ATA_STATUS_BIT_BUSY) && !queued && c.protocol != ATA_PROTOCOL_DMA_FPDMA)
    {
        std::printf("\t\tBusy\n");
    }
    if (status & ATA_STATUS_BIT_READY)
    {
        std::printf("\t\tReady\n");
    }
    if (is_Stream_Command(command) && (c.tfr.feature & 0x40))
    {
        std::printf("\t\tStream Error\n");
    }
    else if (status & ATA_STATUS_BIT_DEVICE_FAULT)
    {
        std::printf("\t\tDevice Fault\n");
    }
    if (status & ATA_STATUS_BIT_SEEK_COMPLETE)
    {
        // One bit with three meanings: the queued protocol is tested first, then the two stream
        // write opcodes, and the rest get the seek text.
        std::printf("%s\n", queued                              ? "\t\tService"
                            : command == 0x3A || command == 0x3B ? "\t\tDeferred Write Error"
                                                                  : "\t\tSeek Complete");
    }
    if (status & ATA_STATUS_BIT_DATA_REQUEST)
    {
        std::printf("\t\tData Request\n");
    }
    if (status & ATA_STATUS_BIT_CORRECTION)
    {
        const char* unknown = "\t\tUnknown Status bit 2 (CORR or ALIGNMENT?)";
        const char* text = unknown;
        // Handled before the general media test, so this opcode gets the alignment text only as a
        // PIO write and the unknown text otherwise.
        if (command == ATA_CMD_WRITE_SAME_LEGACY)
        {
            text = is_PIO_Data_Out(c) ? "\t\tAlignment Error" : unknown;
        }
        else if (is_Media_Access(c))
        {
            // The direction settles the meaning: corrected data on a read, an alignment error on a
            // write. A media command without data, such as a verify, keeps the unknown text.
            text = c.commandDirection == XFER_DATA_IN    ? "\t\tCorrected Data"
                   : c.commandDirection == XFER_DATA_OUT ? "\t\tAlignment Error"
                                                         : unknown;
        }
        std::printf("%s\n", text);
    }
    if (status & ATA_STATUS_BIT_SENSE_DATA_AVAILABLE)
    {
        // The bit is named as sense data only when the device record says that sense data
        // reporting is enabled.
        const bool senseReporting =
            device != nullptr && device->drive_info.ata_Options.senseDataReportingEnabled;
        std::printf("%s\n", senseReporting ? "\t\tSense Data Available" : "\t\tUnknown Status bit 1");
    }
    if (status & ATA_STATUS_BIT_ERROR)
    {
        std::printf("\t\tError\n");
    }
}
} // namespace

void print_ATA_Return_Registers(const ataPassthroughCommand* command, const tDevice* device)
{
    if (command == nullptr)
    {
        return;
    }
    const ataPassthroughCommand& c = *command;
    const ataReturnTFRs& r = c.rtfr;
    const bool extended = is_Extended(c);
    std::printf("Return Task File Registers:\n");
    std::printf("\t[Error] = %02Xh\n", r.error);
    // The raw error value is printed in any case, but its bits are explained only when the status
    // flags an error; otherwise the register need not hold error bits, as after a device
    // diagnostic.
    if (r.status & ATA_STATUS_BIT_ERROR)
    {
        print_Error_Bits(c, device);
    }
    const struct
    {
        bool extendedOnly;
        const char* label;
        uint8_t value;
    } lines[] = {
        {true, "Count Ext", r.countExt},    {false, "Count", r.count},   {true, "LBA Lo Ext", r.lbaLoExt},
        {false, "LBA Lo", r.lbaLo},         {true, "LBA Mid Ext", r.lbaMidExt}, {false, "LBA Mid", r.lbaMid},
        {true, "LBA Hi Ext", r.lbaHiExt},   {false, "LBA Hi", r.lbaHi},  {false, "Device", r.device},
        {false, "Status", r.status},
    };
    for (const auto& line : lines)
    {
        if (!line.extendedOnly || extended)
        {
            std::printf("\t[%s] = %02Xh\n", line.label, line.value);
        }
    }
    // Follows the table because the status row is the last one, which puts the explanations right
    // under it.
    print_Status_Bits(c, device);
    std::printf("\n");
}
