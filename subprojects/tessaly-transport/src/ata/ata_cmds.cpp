// ATA command builders.
#include "ata_cmds.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ata_block_checksum.h"
#include "ata_send.h"
#include "secret_data.h"

namespace
{
// Builds ATA commands as passthrough records and sends them to a device: resets, identify,
// diagnostics, SMART, extended logs, buffers, trusted transfers and microcode download. The entry
// points mostly forward to a shared helper per command family, which checks the arguments, takes a
// record from an init function, then sets the remaining registers and sends it. Registers must be
// set after the init call, because it supplies the whole record. Reads of structures that carry a
// checksum can turn a successful status into a checksum warning, with the data still in the
// caller's buffer. Identify also refreshes the copy held in the device record.
constexpr uint8_t MAX_RESET_TIMEOUT_SECONDS = 14;
// Used by ata_Download_Microcode when its caller passes a timeout of 0.
constexpr uint32_t DOWNLOAD_MICROCODE_DEFAULT_TIMEOUT_SECONDS = 30;
// The largest count that 16 bits can hold. 65536 blocks would be cut to 0 by the cast to uint16_t,
// so the helpers that take a size refuse it before the cast.
constexpr uint32_t MAX_48BIT_BLOCK_COUNT = 0xFFFF;

// Dereferences the device, so callers check it for null first.
bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 2;
}

// Starts from the 28-bit PIO record with the low byte of the count, then changes the command type
// and adds the high byte. A count of 0x0120 gives 0x20 to the init function and 0x01 to countExt.
ataPassthroughCommand pio_48bit(tDevice* device, uint8_t command, eDataTransferDirection direction, uint16_t count,
                                uint8_t* buffer, uint32_t size)
{
    ataPassthroughCommand c = init_ATA_28bit_PIO_Command(device, command, direction, static_cast<uint8_t>(count),
                                                         buffer, size);
    c.commandType = ATA_CMD_TYPE_EXTENDED_TASKFILE;
    c.tfr.countExt = static_cast<uint8_t>(count >> 8);
    return c;
}

// A data form in PIO or (by the device's DMA mode) DMA/UDMA.
ataPassthroughCommand data_Command(tDevice* device, bool useDMA, uint8_t pioCommand, uint8_t dmaCommand,
                                   bool extended, eDataTransferDirection direction, uint16_t count, uint8_t* buffer,
                                   uint32_t size)
{
    // Callers give both opcodes, since PIO and DMA variants of one operation have different ones;
    // only the opcode of the chosen mode is sent.
    if (useDMA)
    {
        return init_ATA_DMA_Command(device, dmaCommand, extended, direction, count, buffer, size);
    }
    // The 28-bit PIO form keeps only the low byte of the count: 300 blocks (0x012C) become 0x2C.
    // Callers whose command takes a wider count put the high byte in another register themselves,
    // as trusted_Data and ata_Download_Microcode do with lbaLo.
    return extended ? pio_48bit(device, pioCommand, direction, count, buffer, size)
                    : init_ATA_28bit_PIO_Command(device, pioCommand, direction, static_cast<uint8_t>(count), buffer,
                                                 size);
}

// Shared by both resets. No opcode is set: the protocol value alone tells the transport which
// reset is meant, and the other fields stay zero.
[[nodiscard]] opStatus send_Reset(tDevice* device, ataProtocol protocol, uint8_t timeoutSeconds)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand c{};
    c.commandType = ATA_CMD_TYPE_TASKFILE;
    c.commandDirection = XFER_NO_DATA;
    c.protocol = protocol;
    c.transferUnits = ATA_PT_NO_DATA_TRANSFER;
    c.lengthLocation = ATA_PT_LEN_NO_DATA;
    // Caps the wait: a request for 20 seconds becomes 14, while 5 stays 5.
    c.timeout = std::min(timeoutSeconds, MAX_RESET_TIMEOUT_SECONDS);
    return ata_Passthrough_Command(device, &c);
}

// Shared by both identify commands. On success the data ends up in the caller's buffer and in the
// device record, even when the checksum then proves wrong; that case returns
// STATUS_WARN_INVALID_CHECKSUM instead of success.
[[nodiscard]]
opStatus identify(tDevice* device, uint8_t command, uint8_t* buffer, uint32_t size, const char* sendingLine,
                  const char* label, const char* checksumWarning)
{
    // The copy into the device record takes 512 bytes: a smaller buffer
    // would be read past its end.
    if (device == nullptr || buffer == nullptr || size < ATA_IDENTIFY_DATA_LEN)
    {
        return STATUS_BAD_PARAMETER;
    }
    // One sector is requested, whatever the size of the buffer.
    ataPassthroughCommand c = init_ATA_28bit_PIO_Command(device, command, XFER_DATA_IN, 1, buffer, size);
    if (verbose(device))
    {
        std::printf("%s\n", sendingLine);
    }
    opStatus status = ata_Passthrough_Command(device, &c);
    if (status == STATUS_SUCCESS)
    {
        uint8_t* kept = device->drive_info.IdentifyData.ata.rawData;
        // The caller may pass the device record's own array as the buffer. The copy is then
        // skipped, as memcpy must not be given overlapping ranges.
        if (buffer != kept)
        {
            std::memcpy(kept, buffer, ATA_IDENTIFY_DATA_LEN);
        }
        uint32_t badBlock = 0;
        // Byte 510 says whether the data carries a checksum at all. Without the signature there
        // the sum is not tested, so a drive that provides none still returns success.
        if (buffer[510] == ATA_IDENTIFY_CHECKSUM_SIGNATURE &&
            !verify_ATA_Block_Checksums(buffer, ATA_IDENTIFY_DATA_LEN, &badBlock))
        {
            status = STATUS_WARN_INVALID_CHECKSUM;
            // The warning text is optional and affects only the output; the status has already
            // changed.
            if (verbose(device) && checksumWarning != nullptr)
            {
                std::printf("%s\n", checksumWarning);
            }
        }
    }
    if (verbose(device))
    {
        print_Function_Return_Status(label, status);
    }
    return status;
}

// What each SMART subcommand is: its data direction, the tail of the
// "Sending" line and its status label.
struct smartSubcommand
{
    // Key of the lookup; it is also the value sent in the feature register.
    uint8_t subcommand;
    // Decides in ata_SMART_Command whether a buffer is required or refused.
    eDataTransferDirection direction;
    const char* text;   // continues "Sending ATA SMART command - "
    // Name printed with the returned status.
    const char* label;
};

// A row with a null text needs its own case in smart_Sending_Tail, because the default case there
// builds a std::string from the text, which is undefined for a null pointer. A subcommand without
// a row is sent as a non-data command under the label "SMART".
constexpr smartSubcommand smartSubcommands[] = {
    {ATA_SMART_READ_DATA, XFER_DATA_IN, "Read Data", "SMART Read Data"},
    {ATA_SMART_READ_THRESHOLDS, XFER_DATA_IN, "Read Thresholds", "SMART Read Thresholds"},
    {ATA_SMART_ATTRIBUTE_AUTOSAVE, XFER_NO_DATA, "Attribute Autosave", "SMART Attribute Autosave"},
    {ATA_SMART_SAVE_ATTRIBUTES, XFER_NO_DATA, "Save Attributes", "SMART Save Attribute"},
    {ATA_SMART_EXECUTE_OFFLINE_IMMEDIATE, XFER_NO_DATA, nullptr, "SMART Offline Immediate"},
    {ATA_SMART_READ_LOG, XFER_DATA_IN, nullptr, "SMART Read Log"},
    {ATA_SMART_WRITE_LOG, XFER_DATA_OUT, nullptr, "SMART Write Log"},
    {ATA_SMART_ENABLE_OPERATIONS, XFER_NO_DATA, "Enable Operations", "SMART Enable Operations"},
    {ATA_SMART_DISABLE_OPERATIONS, XFER_NO_DATA, "Disable Operations", "SMART Disable Operations"},
    {ATA_SMART_RETURN_STATUS, XFER_NO_DATA, "Return Status", "SMART Return Status"},
};

// Returns a pointer into the constant table, valid for the whole run, or null for a subcommand
// without a row.
const smartSubcommand* find_Smart_Subcommand(uint8_t subcommand)
{
    for (const smartSubcommand& s : smartSubcommands)
    {
        if (s.subcommand == subcommand)
        {
            return &s;
        }
    }
    return nullptr;
}

// Ends the "Sending ATA SMART command - " line. Three subcommands add the value of lbaLo, which is
// the test number or the log address; the others use the text of their row.
std::string smart_Sending_Tail(const smartSubcommand* known, uint8_t subcommand, uint8_t lbaLo, uint32_t size)
{
    if (known == nullptr)
    {
        // Still ends the line, so that the next output starts on a fresh one.
        return "\n";
    }
    switch (subcommand)
    {
    case ATA_SMART_EXECUTE_OFFLINE_IMMEDIATE:
        return ata_Sending_Line("Offline Immediate - test %02Xh\n", lbaLo);
    case ATA_SMART_READ_LOG:
        // The count shown is the size in whole legacy sectors, the same division that later gives
        // the count register.
        return ata_Sending_Line("Read Log - Log %02Xh, Count %u\n", lbaLo, size / LEGACY_DRIVE_SEC_SIZE);
    case ATA_SMART_WRITE_LOG:
        return ata_Sending_Line("Write Log - Log %02Xh, Count %u\n", lbaLo, size / LEGACY_DRIVE_SEC_SIZE);
    default:
        return std::string(known->text) + "\n";
    }
}

// Checksum of every page of a structure that carries one.
[[nodiscard]]
opStatus check_Block_Checksums(tDevice* device, opStatus status, const uint8_t* buffer, uint32_t size,
                               const char* warning)
{
    // After a failed command the buffer may hold no valid data, or be null when the arguments were
    // refused, so it is read only after success.
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    uint32_t badBlock = 0;
    if (!verify_ATA_Block_Checksums(buffer, size, &badBlock))
    {
        if (verbose(device) && warning != nullptr)
        {
            std::printf("%s\n", warning);
        }
        return STATUS_WARN_INVALID_CHECKSUM;
    }
    return status;
}

// Tells which log addresses ata_SMART_Read_Log verifies. The list differs from the one for
// extended logs: 0x03 is verified there but not here, and 0x06 here but not there.
bool smart_Log_Has_Checksum(uint8_t logAddress)
{
    return logAddress == 0x01 || logAddress == 0x02 || logAddress == 0x06 || logAddress == 0x09;
}

// Used by log_Ext for reads only. The low byte address alone decides, whatever page is read.
bool gpl_Log_Has_Checksum(uint8_t logAddress)
{
    return logAddress == 0x03 || logAddress == 0x07 || logAddress == 0x10 || logAddress == 0x11 ||
           logAddress == 0x23;
}
} // namespace

// The timeout is in seconds and is capped by send_Reset.
[[nodiscard]] opStatus ata_Soft_Reset(tDevice* device, uint8_t timeoutSeconds)
{
    return send_Reset(device, ATA_PROTOCOL_SOFT_RESET, timeoutSeconds);
}

[[nodiscard]] opStatus ata_Hard_Reset(tDevice* device, uint8_t timeoutSeconds)
{
    return send_Reset(device, ATA_PROTOCOL_HARD_RESET, timeoutSeconds);
}

[[nodiscard]] opStatus ata_Identify(tDevice* device, uint8_t* buffer, uint32_t size)
{
    return identify(device, ATA_IDENTIFY, buffer, size, "Sending ATA Identify command", "Identify",
                    "Warning: Identify Checksum is invalid");
}

// Passes no warning text, so a bad checksum shows only in the returned status.
[[nodiscard]] opStatus ata_Identify_Packet_Device(tDevice* device, uint8_t* buffer, uint32_t size)
{
    return identify(device, ATA_IDENTIFY_PACKET_DEVICE, buffer, size, "Sending ATA Identify Packet Device",
                    "Identify Packet Device", nullptr);
}

[[nodiscard]] opStatus ata_Execute_Device_Diagnostic(tDevice* device, uint8_t* diagnosticCode)
{
    if (device == nullptr || diagnosticCode == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The last argument asks for the returned registers, which carry the result of this command.
    ataPassthroughCommand c = init_ATA_28bit_Non_Data_Command(device, ATA_EXECUTE_DEVICE_DIAGNOSTIC, true);
    // Replaces the non-data protocol of the record, so that the transport can tell a diagnostic
    // from an ordinary non-data command.
    c.protocol = ATA_PROTOCOL_DEV_DIAG;
    // The diagnostic code is taken from the returned error register whatever the status is, so
    // callers should look at the status before they rely on the code.
    const opStatus status =
        send_ATA_Announced(device, c, "Sending ATA Execute Device Diagnostic", "Data Execute Device Diagnostic");
    *diagnosticCode = c.rtfr.error;
    return status;
}

// Reads the sense triple from the returned LBA registers; no data is transferred. The three
// outputs are written only on success and otherwise keep the caller's values.
[[nodiscard]] opStatus ata_Request_Sense_Data(tDevice* device, uint8_t* senseKey, uint8_t* asc, uint8_t* ascq)
{
    if (device == nullptr || senseKey == nullptr || asc == nullptr || ascq == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand c = init_ATA_48bit_Non_Data_Command(device, ATA_REQUEST_SENSE_DATA, true);
    const opStatus status = send_ATA_Announced(device, c, "Sending ATA Request Sense Data", "Request Sense Data");
    // The sense key is the low four bits of LBA high, so a register value of 0x65 yields key 0x05.
    if (status == STATUS_SUCCESS)
    {
        *senseKey = c.rtfr.lbaHi & 0x0F;
        *asc = c.rtfr.lbaMid;
        *ascq = c.rtfr.lbaLo;
    }
    return status;
}

// The path of all SMART calls here. The table row of the subcommand picks the form: a data form
// needs a buffer and derives its sector count from the size, a non-data form refuses a buffer and
// sends the count argument. So count is ignored for data forms, and forceRTFRs is ignored for
// reads.
[[nodiscard]]
opStatus ata_SMART_Command(tDevice* device, uint8_t subcommand, uint8_t lbaLo, uint8_t* buffer, uint32_t size,
                           uint32_t timeoutSeconds, bool forceRTFRs, uint8_t count)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const smartSubcommand* known = find_Smart_Subcommand(subcommand);
    if (verbose(device))
    {
        std::printf("Sending ATA SMART command - %s", smart_Sending_Tail(known, subcommand, lbaLo, size).c_str());
    }
    // The direction comes from the subcommand alone. A subcommand that moves
    // no data (or one this code does not know) is never sent with a buffer:
    // guessing a direction could write the caller's memory to the drive.
    const eDataTransferDirection direction = known != nullptr ? known->direction : XFER_NO_DATA;
    ataPassthroughCommand c{};
    if (direction == XFER_NO_DATA)
    {
        // Only the pointer is tested here; size plays no part in a non-data command.
        if (buffer != nullptr)
        {
            return STATUS_BAD_PARAMETER;
        }
        c = init_ATA_28bit_Non_Data_Command(device, ATA_SMART_CMD, forceRTFRs);
        // Some subcommands carry their setting in the count register, such as 0xF1 to enable
        // attribute autosave.
        c.tfr.count = count;
    }
    else
    {
        // Anything below one sector would divide to a count of 0.
        if (buffer == nullptr || size < LEGACY_DRIVE_SEC_SIZE)
        {
            return STATUS_BAD_PARAMETER;
        }
        c = init_ATA_28bit_PIO_Command(device, ATA_SMART_CMD, direction,
                                       static_cast<uint8_t>(size / LEGACY_DRIVE_SEC_SIZE), buffer, size);
        if (direction == XFER_DATA_OUT)
        {
            c.needRTFRs = forceRTFRs ? 1 : 0;
        }
        else
        {
            // Clears old contents before the read, so that a failed or short transfer leaves zeros
            // rather than data from an earlier command.
            std::memset(buffer, 0, size);
        }
    }
    // Set after both branches, since each of them assigns the whole record and would wipe earlier
    // values.
    c.tfr.feature = subcommand;
    c.tfr.lbaLo = lbaLo;
    // SMART commands share one opcode and must carry this signature in LBA mid and high; a device
    // aborts them without it.
    c.tfr.lbaMid = ATA_SMART_SIGNATURE_MID;
    c.tfr.lbaHi = ATA_SMART_SIGNATURE_HI;
    c.timeout = timeoutSeconds;
    // The "Sending" line was already printed above, before the argument checks, so a refused call
    // shows it too.
    return send_ATA_Announced(device, c, "", known != nullptr ? known->label : "SMART");
}

[[nodiscard]] opStatus ata_SMART_Read_Data(tDevice* device, uint8_t* buffer, uint32_t size)
{
    const opStatus status = ata_SMART_Command(device, ATA_SMART_READ_DATA, 0, buffer, size,
                                              ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS, false, 0);
    // Passes the status along, so a command error wins over a checksum warning. The whole size is
    // checked, not just the first sector.
    return check_Block_Checksums(device, status, buffer, size, "Warning: Checksum is invalid");
}

[[nodiscard]] opStatus ata_SMART_Read_Thresholds(tDevice* device, uint8_t* buffer, uint32_t size)
{
    const opStatus status = ata_SMART_Command(device, ATA_SMART_READ_THRESHOLDS, 0, buffer, size,
                                              ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS, false, 0);
    return check_Block_Checksums(device, status, buffer, size, "Warning: Checksum is invalid");
}

// The subcommand is the same for both settings; the count register carries the choice.
[[nodiscard]] opStatus ata_SMART_Attribute_Autosave(tDevice* device, bool enable)
{
    return ata_SMART_Command(device, ATA_SMART_ATTRIBUTE_AUTOSAVE, 0, nullptr, 0,
                             ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS, false, enable ? 0xF1 : 0x00);
}

[[nodiscard]] opStatus ata_SMART_Save_Attributes(tDevice* device)
{
    return ata_SMART_Command(device, ATA_SMART_SAVE_ATTRIBUTES, 0, nullptr, 0, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS,
                             false, 0);
}

// The test to run travels in lbaLo. The timeout is the caller's, unlike in the other SMART
// wrappers, which use the default.
[[nodiscard]] opStatus ata_SMART_Offline(tDevice* device, uint8_t subcommand, uint32_t timeoutSeconds)
{
    return ata_SMART_Command(device, ATA_SMART_EXECUTE_OFFLINE_IMMEDIATE, subcommand, nullptr, 0, timeoutSeconds,
                             false, 0);
}

[[nodiscard]] opStatus ata_SMART_Read_Log(tDevice* device, uint8_t logAddress, uint8_t* buffer, uint32_t size)
{
    const opStatus status = ata_SMART_Command(device, ATA_SMART_READ_LOG, logAddress, buffer, size,
                                              ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS, false, 0);
    // For other addresses the command status is the final result; their contents are not verified.
    if (!smart_Log_Has_Checksum(logAddress))
    {
        return status;
    }
    return check_Block_Checksums(device, status, buffer, size, "Warning: Log Checksum is invalid");
}

// The log address travels in lbaLo and the sector count comes from the size. The data is sent as
// given: no checksum is computed or tested here.
[[nodiscard]]
opStatus ata_SMART_Write_Log(tDevice* device, uint8_t logAddress, uint8_t* buffer, uint32_t size, bool forceRTFRs)
{
    return ata_SMART_Command(device, ATA_SMART_WRITE_LOG, logAddress, buffer, size,
                             ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS, forceRTFRs, 0);
}

[[nodiscard]] opStatus ata_SMART_Enable_Operations(tDevice* device)
{
    return ata_SMART_Command(device, ATA_SMART_ENABLE_OPERATIONS, 0, nullptr, 0,
                             ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS, false, 0);
}

[[nodiscard]] opStatus ata_SMART_Disable_Operations(tDevice* device)
{
    return ata_SMART_Command(device, ATA_SMART_DISABLE_OPERATIONS, 0, nullptr, 0,
                             ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS, false, 0);
}

// Asks for the returned registers, because the drive reports its health in LBA mid and high and
// sends no data.
[[nodiscard]] opStatus ata_SMART_Return_Status(tDevice* device)
{
    return ata_SMART_Command(device, ATA_SMART_RETURN_STATUS, 0, nullptr, 0, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS,
                             true, 0);
}

// This subcommand has no row in the table, so it takes the non-data path for unknown ones and is
// reported as plain "SMART". The count is 0xF8 to enable and 0x00 to disable.
[[nodiscard]] opStatus ata_SMART_Auto_Offline(tDevice* device, bool enable)
{
    return ata_SMART_Command(device, ATA_SMART_AUTO_OFFLINE, 0, nullptr, 0, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS,
                             false, enable ? 0xF8 : 0x00);
}

namespace
{
// Reads or writes whole log pages with the 48-bit form, in PIO or DMA. The feature value comes
// from the caller for reads and is 0 for writes, while forceRTFRs matters only for writes.
[[nodiscard]]
opStatus log_Ext(tDevice* device, bool read, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                 uint32_t size, bool useDMA, uint16_t feature, bool forceRTFRs)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const char* form = read ? (useDMA ? "Sending ATA Read Log Ext DMA command" : "Sending ATA Read Log Ext command")
                            : (useDMA ? "Sending ATA Write Log Ext DMA command" : "Sending ATA Write Log Ext command");
    if (verbose(device))
    {
        std::printf("%s - Log %02Xh, Page %u, Count %u\n", form, logAddress, pageNumber,
                    size / LEGACY_DRIVE_SEC_SIZE);
    }
    const uint32_t pages = size / LEGACY_DRIVE_SEC_SIZE;
    // The size must be 1 to 65535 whole pages. The remainder test matters because the division
    // above would silently drop a partial page.
    if (buffer == nullptr || size == 0 || size % LEGACY_DRIVE_SEC_SIZE != 0 || pages > MAX_48BIT_BLOCK_COUNT)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand c =
        data_Command(device, useDMA, read ? ATA_READ_LOG_EXT : ATA_WRITE_LOG_EXT,
                     read ? ATA_READ_LOG_EXT_DMA : ATA_WRITE_LOG_EXT_DMA, true, read ? XFER_DATA_IN : XFER_DATA_OUT,
                     static_cast<uint16_t>(pages), buffer, size);
    // The log address has one register, the page number two: page 0x0123 puts 0x23 in lbaMid and
    // 0x01 in lbaMidExt.
    c.tfr.lbaLo = logAddress;
    c.tfr.lbaMid = static_cast<uint8_t>(pageNumber);
    c.tfr.lbaMidExt = static_cast<uint8_t>(pageNumber >> 8);
    c.tfr.feature = static_cast<uint8_t>(feature);
    c.tfr.featureExt = static_cast<uint8_t>(feature >> 8);
    // Reads keep the setting that the init function gave.
    if (!read)
    {
        c.needRTFRs = forceRTFRs ? 1 : 0;
    }
    // Sent directly rather than through send_ATA_Announced, so that the status printed below
    // already includes the checksum result.
    opStatus status = ata_Passthrough_Command(device, &c);
    if (read && gpl_Log_Has_Checksum(logAddress))
    {
        status = check_Block_Checksums(device, status, buffer, size, nullptr);
    }
    if (verbose(device))
    {
        print_Function_Return_Status(read ? (useDMA ? "Read Log Ext DMA" : "Read Log Ext")
                                          : (useDMA ? "Write Log Ext DMA" : "Write Log Ext"),
                                     status);
    }
    return status;
}

// The callers pass no size: one legacy sector is moved, so the buffer must be at least that long.
[[nodiscard]] opStatus buffer_Command(tDevice* device, bool read, uint8_t* buffer, bool useDMA)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand c = data_Command(device, useDMA, read ? ATA_READ_BUFFER : ATA_WRITE_BUFFER,
                                           read ? ATA_READ_BUFFER_DMA : ATA_WRITE_BUFFER_DMA, false,
                                           read ? XFER_DATA_IN : XFER_DATA_OUT, 1, buffer, LEGACY_DRIVE_SEC_SIZE);
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const char* sending = read ? (useDMA ? "Sending ATA Read Buffer DMA" : "Sending ATA Read Buffer")
                               : (useDMA ? "Sending ATA Write Buffer DMA" : "Sending ATA Write Buffer");
    const char* label = read ? (useDMA ? "Read Buffer DMA" : "Read Buffer")
                             : (useDMA ? "Write Buffer DMA" : "Write Buffer");
    return send_ATA_Announced(device, c, sending, label);
}

// Moves security protocol data in either direction. The 16-bit block count is split, with its low
// byte in the count register and its high byte in lbaLo, which is why the non-extended form can
// carry more than 255 blocks.
[[nodiscard]]
opStatus trusted_Data(tDevice* device, bool receive, bool useDMA, uint8_t securityProtocol, uint16_t specific,
                      uint8_t* buffer, uint32_t size)
{
    // A null buffer is accepted only together with a size of 0.
    if (device == nullptr || (buffer == nullptr && size != 0))
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t blocks = size / LEGACY_DRIVE_SEC_SIZE;
    if (blocks > MAX_48BIT_BLOCK_COUNT)
    {
        return STATUS_BAD_PARAMETER;  // the count registers hold 16 bits
    }
    ataPassthroughCommand c = data_Command(device, useDMA, receive ? ATA_TRUSTED_RECEIVE : ATA_TRUSTED_SEND,
                                           receive ? ATA_TRUSTED_RECEIVE_DMA : ATA_TRUSTED_SEND_DMA, false,
                                           receive ? XFER_DATA_IN : XFER_DATA_OUT, static_cast<uint16_t>(blocks),
                                           buffer, size);
    c.tfr.feature = securityProtocol;
    // Only outgoing data is marked, and only for the protocols that security_Protocol_Holds_Secret
    // picks; received data is not.
    c.holdsSecret = !receive && security_Protocol_Holds_Secret(securityProtocol);
    // 300 blocks (0x012C) give 0x01 here and 0x2C in the count register.
    c.tfr.lbaLo = static_cast<uint8_t>(blocks >> 8);
    // The protocol-specific value goes low byte first: 0x1234 gives 0x34 in lbaMid and 0x12 in
    // lbaHi.
    c.tfr.lbaMid = static_cast<uint8_t>(specific);
    c.tfr.lbaHi = static_cast<uint8_t>(specific >> 8);
    if (blocks >= 256)
    {
        // the block count no longer fits the count register: the byte length
        // travels in the transport's transfer-length field
        c.lengthLocation = ATA_PT_LEN_TPSIU;
        c.transferUnits = ATA_PT_NUMBER_OF_BYTES;
    }
    const char* form = receive ? (useDMA ? "Sending ATA Trusted Receive DMA" : "Sending ATA Trusted Receive")
                               : (useDMA ? "Sending ATA Trusted Send DMA" : "Sending ATA Trusted Send");
    const char* label = receive ? (useDMA ? "Trusted Receive DMA" : "Trusted Receive")
                                : (useDMA ? "Trusted Send DMA" : "Trusted Send");
    return send_ATA_Announced(device, c,
                        ata_Sending_Line("%s - Security Protocol %02X, Specific: %04X\n", form, securityProtocol,
                                    specific),
                        label);
}
} // namespace

[[nodiscard]]
opStatus ata_Read_Log_Ext(tDevice* device, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer, uint32_t size,
                          bool useDMA, uint16_t featureRegister)
{
    return log_Ext(device, true, logAddress, pageNumber, buffer, size, useDMA, featureRegister, false);
}

[[nodiscard]]
opStatus ata_Write_Log_Ext(tDevice* device, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                           uint32_t size, bool useDMA, bool forceRTFRs)
{
    return log_Ext(device, false, logAddress, pageNumber, buffer, size, useDMA, 0, forceRTFRs);
}

[[nodiscard]] opStatus ata_Read_Buffer(tDevice* device, uint8_t* buffer, bool useDMA)
{
    return buffer_Command(device, true, buffer, useDMA);
}

[[nodiscard]] opStatus ata_Write_Buffer(tDevice* device, uint8_t* buffer, bool useDMA)
{
    return buffer_Command(device, false, buffer, useDMA);
}

// Sends a security protocol request without data. The direction is still part of it, as one bit in
// the device register.
[[nodiscard]]
opStatus ata_Trusted_Non_Data(tDevice* device, uint8_t securityProtocol, bool trustedReceive,
                              uint16_t securityProtocolSpecific)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand c = init_ATA_28bit_Non_Data_Command(device, ATA_TRUSTED_NON_DATA, false);
    c.tfr.feature = securityProtocol;
    c.tfr.lbaMid = static_cast<uint8_t>(securityProtocolSpecific);
    c.tfr.lbaHi = static_cast<uint8_t>(securityProtocolSpecific >> 8);
    if (trustedReceive)
    {
        // OR-ed in so that the device bits already set by the init function survive.
        c.tfr.deviceHead |= 0x01;  // LBA bit 24
    }
    return send_ATA_Announced(device, c,
                        ata_Sending_Line("Sending ATA Trusted Non-Data - Security Protocol %02X, Specific: %04X\n",
                                    securityProtocol, securityProtocolSpecific),
                        "Trusted Non-Data");
}

[[nodiscard]]
opStatus ata_Trusted_Receive(tDevice* device, bool useDMA, uint8_t securityProtocol,
                             uint16_t securityProtocolSpecific, uint8_t* buffer, uint32_t size)
{
    return trusted_Data(device, true, useDMA, securityProtocol, securityProtocolSpecific, buffer, size);
}

[[nodiscard]]
opStatus ata_Trusted_Send(tDevice* device, bool useDMA, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                          uint8_t* buffer, uint32_t size)
{
    return trusted_Data(device, false, useDMA, securityProtocol, securityProtocolSpecific, buffer, size);
}

// Sends one segment of a firmware image, or activates an image sent before. The block count and
// the size are passed on as given and not compared, so the caller must keep them in agreement. The
// caller also tracks offsets and marks the first and last segment.
[[nodiscard]]
opStatus ata_Download_Microcode(tDevice* device, uint8_t subcommand, uint16_t blockCount, uint16_t bufferOffset,
                                bool useDMA, uint8_t* buffer, uint32_t size, bool firstSegment, bool lastSegment,
                                uint32_t timeoutSeconds)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint8_t command = useDMA ? ATA_DOWNLOAD_MICROCODE_DMA : ATA_DOWNLOAD_MICROCODE;
    ataPassthroughCommand c{};
    // Activation moves no data: the buffer, block count, offset and segment flags are ignored, and
    // the returned registers are requested.
    if (subcommand == ATA_DL_MICROCODE_ACTIVATE)
    {
        c = init_ATA_28bit_Non_Data_Command(device, command, true);
    }
    else
    {
        if (buffer == nullptr && size != 0)
        {
            return STATUS_BAD_PARAMETER;
        }
        c = data_Command(device, useDMA, ATA_DOWNLOAD_MICROCODE, ATA_DOWNLOAD_MICROCODE_DMA, false, XFER_DATA_OUT,
                         blockCount, buffer, size);
        // The init function received only the low byte of the count. 0x0180 blocks give 0x80 there
        // and 0x01 here.
        c.tfr.lbaLo = static_cast<uint8_t>(blockCount >> 8);
        // The buffer offset is likewise split: 0x0240 gives 0x40 in lbaMid and 0x02 in lbaHi.
        c.tfr.lbaMid = static_cast<uint8_t>(bufferOffset);
        c.tfr.lbaHi = static_cast<uint8_t>(bufferOffset >> 8);
        c.fwdlFirstSegment = firstSegment ? 1 : 0;
        c.fwdlLastSegment = lastSegment ? 1 : 0;
        if (blockCount > 255)
        {
            c.lengthLocation = ATA_PT_LEN_TPSIU;
        }
    }
    // Set here for both forms, as each branch above replaces the record.
    c.tfr.feature = subcommand;
    c.timeout = timeoutSeconds != 0 ? timeoutSeconds : DOWNLOAD_MICROCODE_DEFAULT_TIMEOUT_SECONDS;
    return send_ATA_Announced(device, c,
                        ata_Sending_Line("Sending ATA Download Microcode%s, subcommand 0x%X\n", useDMA ? " DMA" : "",
                                    subcommand),
                        useDMA ? "Download Microcode DMA" : "Download Microcode");
}
