// DMA-to-PIO fallback wrappers and the SCT transport.
#include "ata_log_sct.h"

#include <cstdio>
#include <cstring>

#include "ata_cmds.h"
#include "checked_allocation.h"
#include "scsi_sense.h"

namespace
{
// Whether the DMA forms of the trusted commands work; learned once for every
// device of the run.
bool trustedSendDMAWorks = true;
// Both flags start true, so the first trusted command on a DMA-capable device tries DMA. What one
// device teaches then steers the devices after it, until reset_ATA_Trusted_DMA_Flags sets both
// back.
bool trustedReceiveDMAWorks = true;

// Sends in DMA when tryDMA, falling back to PIO once the adapter refuses the
// DMA form. The refusal clears dmaWorks; a PIO failure afterwards sets it
// again, since then the DMA form was not what failed.
template <typename Send>
[[nodiscard]] opStatus with_DMA_Fallback(const tDevice* device, bool tryDMA, bool& dmaWorks, Send send)
{
    // Starting in PIO teaches nothing about the DMA form, so dmaWorks keeps its value on this
    // path.
    if (!tryDMA)
    {
        return send(false);
    }
    const opStatus dmaStatus = send(true);
    // Sense 24h/00h is the SCSI code for an invalid field in the CDB and is taken as a refusal of
    // the DMA form. A failure for another reason is returned as it is, so that command is not sent
    // twice. The test reads the sense of the command just sent and must therefore come before the
    // PIO attempt.
    if (dmaStatus == STATUS_SUCCESS || !last_Sense_Is_Illegal_Request(device, 0x24, 0x00))
    {
        return dmaStatus;
    }
    dmaWorks = false;
    // If DMA is refused and PIO succeeds, the caller gets success and dmaWorks stays false, so a
    // caller that derives tryDMA from the flag goes straight to PIO next time. If PIO fails too,
    // the PIO status is returned and dmaWorks is true again, so DMA gets another chance.
    const opStatus pioStatus = send(false);
    if (pioStatus != STATUS_SUCCESS)
    {
        dmaWorks = true;
    }
    return pioStatus;
}

bool has_DMA(const tDevice* device)
{
    return device->drive_info.ata_Options.dmaMode != ATA_DMA_MODE_NO_DMA;
}

// READ LOG DMA EXT is trusted with logs 10h and 11h only when the drive says
// its DMA and PIO forms behave alike.
bool log_DMA_Allowed(const tDevice* device, uint8_t logAddress)
{
    const ataOptions& options = device->drive_info.ata_Options;
    // With readLogDMASameAsPIO false, log 10h is read in PIO while log 30h may still go in DMA.
    // Writes do not pass through this test.
    if ((logAddress == 0x10 || logAddress == 0x11) && !options.readLogDMASameAsPIO)
    {
        return false;
    }
    return has_DMA(device) && options.readLogWriteLogDMASupported;
}
} // namespace

namespace
{
// READ or WRITE LOG (DMA) EXT with the fallback; the two share one DMA flag.
[[nodiscard]]
opStatus log_Ext_Command(tDevice* device, bool read, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                         uint32_t size, uint16_t featureRegister, bool forceRTFRs)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataOptions& options = device->drive_info.ata_Options;
    // Both commands belong to the general-purpose logging feature, so without it nothing is sent.
    // SCT callers avoid this exit by choosing the SMART route first.
    if (!options.generalPurposeLoggingSupported)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const bool tryDMA = read ? log_DMA_Allowed(device, logAddress)
                             : has_DMA(device) && options.readLogWriteLogDMASupported;
    // The flag is passed by reference into the device's own options, so a refusal met while
    // reading a log also turns DMA off for later log writes, and the other way round.
    return with_DMA_Fallback(device, tryDMA, options.readLogWriteLogDMASupported, [&](bool useDMA) {
        // The feature register reaches the read form alone and forceRTFRs the write form alone.
        // The public wrappers fill the argument that does not apply with 0 or false.
        return read ? ata_Read_Log_Ext(device, logAddress, pageNumber, buffer, size, useDMA, featureRegister)
                    : ata_Write_Log_Ext(device, logAddress, pageNumber, buffer, size, useDMA, forceRTFRs);
    });
}
} // namespace

[[nodiscard]]
opStatus send_ATA_Read_Log_Ext_Cmd(tDevice* device, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                                   uint32_t size, uint16_t featureRegister)
{
    return log_Ext_Command(device, true, logAddress, pageNumber, buffer, size, featureRegister, false);
}

[[nodiscard]]
opStatus send_ATA_Write_Log_Ext_Cmd(tDevice* device, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                                    uint32_t size, bool forceRTFRs)
{
    return log_Ext_Command(device, false, logAddress, pageNumber, buffer, size, 0, forceRTFRs);
}

[[nodiscard]]
opStatus send_ATA_Download_Microcode_Cmd(tDevice* device, uint8_t subcommand, uint16_t blockCount,
                                         uint16_t bufferOffset, uint8_t* buffer, uint32_t size, bool firstSegment,
                                         bool lastSegment, uint32_t timeoutSeconds)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataOptions& options = device->drive_info.ata_Options;
    // The fallback works per call, so each segment of a download is sent by itself. Once a segment
    // has been refused in DMA and accepted in PIO, the cleared option makes the following segments
    // start in PIO.
    return with_DMA_Fallback(device, has_DMA(device) && options.downloadMicrocodeDMASupported,
                             options.downloadMicrocodeDMASupported, [&](bool useDMA) {
                                 return ata_Download_Microcode(device, subcommand, blockCount, bufferOffset, useDMA,
                                                               buffer, size, firstSegment, lastSegment,
                                                               timeoutSeconds);
                             });
}

namespace
{
// The trusted commands learn their DMA forms once for every device of the run.
[[nodiscard]]
opStatus trusted_Command(tDevice* device, bool send, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                         uint8_t* buffer, uint32_t size)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Sending and receiving keep separate flags, so a refused DMA send does not stop DMA receives.
    // The reference lets the fallback write its finding back to the flag of the run.
    bool& dmaWorks = send ? trustedSendDMAWorks : trustedReceiveDMAWorks;
    // The shared flag is not enough by itself: this device must have a DMA mode and report DMA
    // support too. A PIO-only device therefore uses PIO without clearing the flag for the others.
    const bool tryDMA = has_DMA(device) && dmaWorks && device->drive_info.ata_Options.dmaSupported;
    return with_DMA_Fallback(device, tryDMA, dmaWorks, [&](bool useDMA) {
        return send ? ata_Trusted_Send(device, useDMA, securityProtocol, securityProtocolSpecific, buffer, size)
                    : ata_Trusted_Receive(device, useDMA, securityProtocol, securityProtocolSpecific, buffer, size);
    });
}

[[nodiscard]] opStatus buffer_Command(tDevice* device, bool read, uint8_t* buffer)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataOptions& options = device->drive_info.ata_Options;
    // Unlike the trusted commands, the buffer commands keep what they learn in the device's
    // options, with one flag per direction, so one device's refusal does not affect another.
    bool& dmaWorks = read ? options.readBufferDMASupported : options.writeBufferDMASupported;
    return with_DMA_Fallback(device, has_DMA(device) && dmaWorks, dmaWorks, [&](bool useDMA) {
        return read ? ata_Read_Buffer(device, buffer, useDMA) : ata_Write_Buffer(device, buffer, useDMA);
    });
}
} // namespace

[[nodiscard]]
opStatus send_ATA_Trusted_Send_Cmd(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                                   uint8_t* buffer, uint32_t size)
{
    return trusted_Command(device, true, securityProtocol, securityProtocolSpecific, buffer, size);
}

[[nodiscard]]
opStatus send_ATA_Trusted_Receive_Cmd(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                                      uint8_t* buffer, uint32_t size)
{
    return trusted_Command(device, false, securityProtocol, securityProtocolSpecific, buffer, size);
}

// Forgets what the run has learnt, so the next trusted command in either direction tries DMA again
// where the device allows it.
void reset_ATA_Trusted_DMA_Flags()
{
    trustedSendDMAWorks = true;
    trustedReceiveDMAWorks = true;
}

[[nodiscard]] opStatus send_ATA_Read_Buffer_Cmd(tDevice* device, uint8_t* buffer)
{
    return buffer_Command(device, true, buffer);
}

[[nodiscard]] opStatus send_ATA_Write_Buffer_Cmd(tDevice* device, uint8_t* buffer)
{
    return buffer_Command(device, false, buffer);
}

// ---------------------------------------------------------------------------
// SCT
// ---------------------------------------------------------------------------

namespace
{
// These values serve as the direction of a log access and also go to the drive as the function
// code of a read or write long, so they cannot be renumbered freely.
constexpr uint8_t SCT_READ = 1;
constexpr uint8_t SCT_WRITE = 2;

// SCT goes through the SMART log commands when the adapter needs that or the
// drive has no general-purpose logging.
bool sct_Through_SMART(const tDevice* device)
{
    return device->drive_info.passThroughHackSet.SCTSM || !device->drive_info.ata_Options.generalPurposeLoggingSupported;
}

// Low byte first, as SCT sectors require: 0x1234 at offset 2 puts 34h in byte 2 and 12h in byte 3.
// The caller must leave room for both bytes.
void put_Le16(uint8_t* block, size_t offset, uint16_t value)
{
    block[offset] = static_cast<uint8_t>(value);
    block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Writes the lowest bytes of value, low byte first, and drops the rest. An LBA stored with 6 bytes
// loses bits 63:48. The count must not exceed 8, since a larger one would shift past the width of
// value.
void put_Le(uint8_t* block, size_t offset, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
    {
        block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The 16-bit value an SCT action returns: count low, LBA low high.
uint16_t returned_Value(const tDevice* device)
{
    // Count 46h with LBA low 01h gives 0146h, or 326. The registers belong to the last command
    // sent, so a caller must fetch the value before it sends another one.
    const ataReturnTFRs& r = device->drive_info.lastCommandRTFRs;
    return static_cast<uint16_t>(r.count | (r.lbaLo << 8));
}

// A zeroed SCT command sector holding its action and function code; empty
// (after the failure message, when one is given) when memory is short.
tAlignedBuffer sct_Command_Block(const tDevice* device, uint16_t action, uint16_t function,
                                 const char* failureMessage)
{
    // Starting from zeros means that a field the caller does not fill goes out as 0. The alignment
    // comes from the device's OS information, as the sector is handed to the pass-through layer.
    tAlignedBuffer block = make_Zeroed_Aligned_Buffer(LEGACY_DRIVE_SEC_SIZE, device->os_info.minimumAlignment);
    if (!block)
    {
        if (failureMessage != nullptr)
        {
            std::printf("%s", failureMessage);
        }
        return block;
    }
    put_Le16(block.get(), 0, action);
    put_Le16(block.get(), 2, function);
    return block;
}
} // namespace

[[nodiscard]]
opStatus send_ATA_SCT_Log_Access(tDevice* device, uint8_t direction, uint8_t logAddress, uint8_t* buffer,
                                 uint32_t size, bool forceRTFRs)
{
    // The null test comes first because the later steps read the device's options. Other log
    // addresses are turned away here, so this route cannot be used as a general log command.
    if (device == nullptr ||
        (logAddress != ATA_LOG_SCT_COMMAND_STATUS && logAddress != ATA_LOG_SCT_DATA_TRANSFER) ||
        (direction != SCT_READ && direction != SCT_WRITE))
    {
        return STATUS_BAD_PARAMETER;
    }
    // The SMART calls are made directly, without the DMA fallback. The extended log route goes
    // through the wrappers above and inherits their DMA choice. Both routes take the same log
    // address and buffer.
    if (sct_Through_SMART(device))
    {
        return direction == SCT_READ ? ata_SMART_Read_Log(device, logAddress, buffer, size)
                                     : ata_SMART_Write_Log(device, logAddress, buffer, size, forceRTFRs);
    }
    return direction == SCT_READ ? send_ATA_Read_Log_Ext_Cmd(device, logAddress, 0, buffer, size, 0)
                                 : send_ATA_Write_Log_Ext_Cmd(device, logAddress, 0, buffer, size, forceRTFRs);
}

// A larger buffer is accepted, but one 512-byte sector is requested and the rest stays untouched.
// A null device is caught by the log access below.
[[nodiscard]] opStatus send_ATA_SCT_Status(tDevice* device, uint8_t* buffer, uint32_t size)
{
    if (size < LEGACY_DRIVE_SEC_SIZE)
    {
        return STATUS_FAILURE;
    }
    return send_ATA_SCT_Log_Access(device, SCT_READ, ATA_LOG_SCT_COMMAND_STATUS, buffer, LEGACY_DRIVE_SEC_SIZE,
                                   false);
}

// Writing the command sector to the command/status log is what starts an SCT action. Exactly one
// sector is sent, whatever the size given, provided that it holds at least 512 bytes.
[[nodiscard]] opStatus send_ATA_SCT_Command(tDevice* device, uint8_t* buffer, uint32_t size, bool forceRTFRs)
{
    if (size < LEGACY_DRIVE_SEC_SIZE)
    {
        return STATUS_FAILURE;
    }
    return send_ATA_SCT_Log_Access(device, SCT_WRITE, ATA_LOG_SCT_COMMAND_STATUS, buffer, LEGACY_DRIVE_SEC_SIZE,
                                   forceRTFRs);
}

// Moves the data of an SCT action that a command has already started. It must follow that command,
// as the drive otherwise has no action to tie the data to.
[[nodiscard]] opStatus send_ATA_SCT_Data_Transfer(tDevice* device, uint8_t direction, uint8_t* buffer, uint32_t size)
{
    return send_ATA_SCT_Log_Access(device, direction, ATA_LOG_SCT_DATA_TRANSFER, buffer, size, false);
}

[[nodiscard]]
opStatus send_ATA_SCT_Read_Write_Long(tDevice* device, uint8_t mode, uint64_t lba, uint8_t* buffer, uint32_t size,
                                      uint16_t* blockCount, uint16_t* secondValue)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (mode != SCT_READ && mode != SCT_WRITE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The mode doubles as the SCT function code, so 1 asks for a read long and 2 for a write long.
    // No message is passed, so a memory failure is reported by status alone.
    tAlignedBuffer block = sct_Command_Block(device, SCT_ACTION_READ_WRITE_LONG, mode, nullptr);
    if (!block)
    {
        return STATUS_MEMORY_FAILURE;
    }
    put_Le(block.get(), 4, lba, 6);
    // The LBA fills bytes 4 to 9 of the sector. The return registers are forced because the
    // results below come from them. A failed command ends as STATUS_UNKNOWN whatever its own
    // status was, and no data is transferred.
    if (send_ATA_SCT_Command(device, block.get(), LEGACY_DRIVE_SEC_SIZE, true) != STATUS_SUCCESS)
    {
        return STATUS_UNKNOWN;
    }
    // This is a reference to the live registers, not a copy. Both outputs must be filled before
    // the data transfer, which is a new command with registers of its own.
    const ataReturnTFRs& r = device->drive_info.lastCommandRTFRs;
    if (blockCount != nullptr)
    {
        *blockCount = returned_Value(device);
    }
    if (secondValue != nullptr)
    {
        *secondValue = static_cast<uint16_t>(r.lbaMid | (r.lbaHi << 8));
    }
    return send_ATA_SCT_Data_Transfer(device, mode, buffer, size);
}

[[nodiscard]]
opStatus send_ATA_SCT_Write_Same(tDevice* device, uint16_t functionCode, uint64_t startLBA, uint64_t fillCount,
                                 uint8_t* pattern, uint64_t patternLength)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The low byte alone selects the pattern form, so 0002h and 0102h both mean function 2 here.
    // The full code still goes into the command sector.
    const uint16_t function = functionCode & 0x00FF;
    const bool patternInSectors = function == 2 || function == 3;
    // For functions 2 and 3 patternLength counts device blocks: 8 blocks of 512 bytes make 4096
    // bytes. For function 1 it counts bytes, and this product is not used.
    const uint64_t patternBytes = patternLength * device->drive_info.deviceBlockSize;
    // The pattern sectors must be there before the drive is told to wait for them.
    if (patternInSectors && (pattern == nullptr || patternBytes == 0 || patternBytes > UINT32_MAX))
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer block = sct_Command_Block(device, SCT_ACTION_WRITE_SAME, functionCode, "Calloc failure!\n");
    if (!block)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The start LBA takes bytes 4 to 9, bytes 10 and 11 stay zero, and the fill count takes bytes
    // 12 to 19.
    put_Le(block.get(), 4, startLBA, 6);
    put_Le(block.get(), 12, fillCount, 8);
    if (function == 1)
    {
        // A 32-bit pattern, its first byte most significant. A shorter pattern
        // repeats to fill the four bytes.
        uint32_t value = 0;
        // Without a pattern the value stays 0, so the drive is asked to write zeros. The length
        // test also keeps the remainder below from dividing by zero.
        if (pattern != nullptr && patternLength > 0)
        {
            for (uint64_t i = 0; i < 4; ++i)
            {
                // The bytes 12h 34h 56h are taken in the order 12, 34, 56, 12 and give 12345612h.
                // Stored low byte first at offset 20, that becomes 12h 56h 34h 12h.
                value = (value << 8) | pattern[i % patternLength];
            }
        }
        put_Le(block.get(), 20, value, 4);
    }
    else if (function == 3)
    {
        put_Le(block.get(), 24, patternLength, 8);
    }
    const opStatus status = send_ATA_SCT_Command(device, block.get(), LEGACY_DRIVE_SEC_SIZE, false);
    // A refused command waits for no pattern: its failure stands, and the
    // pattern transfer that would follow cannot turn it into success.
    if (status != STATUS_SUCCESS || !patternInSectors)
    {
        return status;
    }
    // The cast loses nothing, because a size above UINT32_MAX was rejected before the command was
    // sent.
    return send_ATA_SCT_Data_Transfer(device, SCT_WRITE, pattern, static_cast<uint32_t>(patternBytes));
}

[[nodiscard]]
opStatus send_ATA_SCT_Error_Recovery_Control(tDevice* device, uint16_t functionCode, uint16_t selectionCode,
                                             uint16_t* currentValue, uint16_t value)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer block =
        sct_Command_Block(device, SCT_ACTION_ERROR_RECOVERY_CONTROL, functionCode, "Calloc failure!\n");
    if (!block)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // Function codes 2 and 4 return a value and need somewhere to put it. For the other codes
    // currentValue may be null and is never written.
    const bool reads = functionCode == 2 || functionCode == 4;
    if (reads && currentValue == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    put_Le16(block.get(), 4, selectionCode);
    put_Le16(block.get(), 6, value);
    // The return registers are forced because a queried value comes back in them and not in a data
    // transfer.
    const opStatus status = send_ATA_SCT_Command(device, block.get(), LEGACY_DRIVE_SEC_SIZE, true);
    if (reads)
    {
        *currentValue = returned_Value(device);
    }
    return status;
}

[[nodiscard]]
opStatus send_ATA_SCT_Feature_Control(tDevice* device, uint16_t functionCode, uint16_t featureCode, uint16_t* state,
                                      uint16_t* optionFlags)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer block = sct_Command_Block(device, SCT_ACTION_FEATURE_CONTROL, functionCode, "Calloc Failure!\n");
    if (!block)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (state == nullptr || optionFlags == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Function 1 sends the caller's state and option flags. For other codes both are outputs and
    // are cleared first, so no old value goes to the drive and a failed query leaves zeros behind.
    if (functionCode != 1)
    {
        *state = 0;
        *optionFlags = 0;
    }
    put_Le16(block.get(), 4, featureCode);
    put_Le16(block.get(), 6, *state);
    put_Le16(block.get(), 8, *optionFlags);
    const opStatus status = send_ATA_SCT_Command(device, block.get(), LEGACY_DRIVE_SEC_SIZE, true);
    if (status == STATUS_SUCCESS)
    {
        // Both queries answer through the same registers, so the function code decides which
        // output gets the value: 2 fills the state and 3 the option flags. The other output stays
        // 0.
        if (functionCode == 2)
        {
            *state = returned_Value(device);
        }
        else if (functionCode == 3)
        {
            *optionFlags = returned_Value(device);
        }
    }
    return status;
}

[[nodiscard]]
opStatus send_ATA_SCT_Data_Table(tDevice* device, uint16_t functionCode, uint16_t tableID, uint8_t* buffer,
                                 uint32_t size)
{
    // The caller's buffer first carries the command sector and later receives the table, so it
    // must hold at least one sector even before data is read.
    if (device == nullptr || buffer == nullptr || size < LEGACY_DRIVE_SEC_SIZE)
    {
        return STATUS_BAD_PARAMETER;
    }
    put_Le16(buffer, 0, SCT_ACTION_DATA_TABLE);
    put_Le16(buffer, 2, functionCode);
    put_Le16(buffer, 4, tableID);
    opStatus status = send_ATA_SCT_Command(device, buffer, LEGACY_DRIVE_SEC_SIZE, false);
    if (status == STATUS_SUCCESS && functionCode == 1)
    {
        // The command bytes are wiped before the table is read, so a failed transfer does not
        // leave them looking like table data. If the command itself is refused, this step is
        // skipped and they remain in the buffer.
        std::memset(buffer, 0, size);
        status = send_ATA_SCT_Data_Transfer(device, SCT_READ, buffer, size);
    }
    return status;
}
