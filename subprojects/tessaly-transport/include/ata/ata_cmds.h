// ATA command builders: resets, IDENTIFY, diagnostics, REQUEST SENSE DATA
// EXT, SMART and its wrappers; general-purpose logs, buffers, trusted
// commands and DOWNLOAD MICROCODE. Each fills one ataPassthroughCommand, sends
// it with ata_Passthrough_Command and returns the status; returned registers
// are in the device record's lastCommandRTFRs afterwards.
#pragma once

#include <cstdint>

#include "ata_command_codes.h"
#include "ata_passthrough.h"
#include "device_record.h"
#include "op_status.h"

// The signature byte that says byte 511 of IDENTIFY data is a checksum.
constexpr uint8_t ATA_IDENTIFY_CHECKSUM_SIGNATURE = 0xA5;

// Resets: the timeout is capped at 14 seconds.
[[nodiscard]] opStatus ata_Soft_Reset(tDevice* device, uint8_t timeoutSeconds);
[[nodiscard]] opStatus ata_Hard_Reset(tDevice* device, uint8_t timeoutSeconds);

// IDENTIFY DEVICE / IDENTIFY PACKET DEVICE into a buffer of at least 512
// bytes; the data is also copied into the device record. 16 when the A5h
// signature is there and the checksum is wrong (the data is kept).
[[nodiscard]] opStatus ata_Identify(tDevice* device, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Identify_Packet_Device(tDevice* device, uint8_t* buffer, uint32_t size);

// EXECUTE DEVICE DIAGNOSTIC: the diagnostic code (returned error register)
// goes into diagnosticCode whatever the status.
[[nodiscard]] opStatus ata_Execute_Device_Diagnostic(tDevice* device, uint8_t* diagnosticCode);

// REQUEST SENSE DATA EXT: on success the sense key, ASC and ASCQ the drive holds.
[[nodiscard]] opStatus ata_Request_Sense_Data(tDevice* device, uint8_t* senseKey, uint8_t* asc, uint8_t* ascq);

// SMART (B0h) with the subcommand in the feature register. The data direction
// follows the subcommand: reads for D0h, D1h and D5h, writes for D6h, none
// for the others; a subcommand that moves no data cannot be given a buffer.
[[nodiscard]]
opStatus ata_SMART_Command(tDevice* device, uint8_t subcommand, uint8_t lbaLo, uint8_t* buffer, uint32_t size,
                           uint32_t timeoutSeconds, bool forceRTFRs, uint8_t count);
[[nodiscard]] opStatus ata_SMART_Read_Data(tDevice* device, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_SMART_Read_Thresholds(tDevice* device, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_SMART_Attribute_Autosave(tDevice* device, bool enable);
[[nodiscard]] opStatus ata_SMART_Save_Attributes(tDevice* device);
[[nodiscard]] opStatus ata_SMART_Offline(tDevice* device, uint8_t subcommand, uint32_t timeoutSeconds);
[[nodiscard]] opStatus ata_SMART_Read_Log(tDevice* device, uint8_t logAddress, uint8_t* buffer, uint32_t size);
[[nodiscard]]
opStatus ata_SMART_Write_Log(tDevice* device, uint8_t logAddress, uint8_t* buffer, uint32_t size, bool forceRTFRs);
[[nodiscard]] opStatus ata_SMART_Enable_Operations(tDevice* device);
[[nodiscard]] opStatus ata_SMART_Disable_Operations(tDevice* device);
// The verdict is in LBA mid and high of lastCommandRTFRs.
[[nodiscard]] opStatus ata_SMART_Return_Status(tDevice* device);
[[nodiscard]] opStatus ata_SMART_Auto_Offline(tDevice* device, bool enable);

// READ / WRITE LOG (DMA) EXT of whole 512-byte pages (at most 65535).
// Reads of logs 03h, 07h, 10h, 11h and 23h check every page's checksum (16).
[[nodiscard]]
opStatus ata_Read_Log_Ext(tDevice* device, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer, uint32_t size,
                          bool useDMA, uint16_t featureRegister);
[[nodiscard]]
opStatus ata_Write_Log_Ext(tDevice* device, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                           uint32_t size, bool useDMA, bool forceRTFRs);

// READ / WRITE BUFFER (DMA) of one 512-byte block.
[[nodiscard]] opStatus ata_Read_Buffer(tDevice* device, uint8_t* buffer, bool useDMA);
[[nodiscard]] opStatus ata_Write_Buffer(tDevice* device, uint8_t* buffer, bool useDMA);

// Trusted commands carrying a security protocol.
[[nodiscard]]
opStatus ata_Trusted_Non_Data(tDevice* device, uint8_t securityProtocol, bool trustedReceive,
                              uint16_t securityProtocolSpecific);
[[nodiscard]]
opStatus ata_Trusted_Receive(tDevice* device, bool useDMA, uint8_t securityProtocol,
                             uint16_t securityProtocolSpecific, uint8_t* buffer, uint32_t size);
[[nodiscard]]
opStatus ata_Trusted_Send(tDevice* device, bool useDMA, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                          uint8_t* buffer, uint32_t size);

// DOWNLOAD MICROCODE (DMA): block count and buffer offset in 512-byte blocks;
// subcommand 0Fh activates (non-data). Timeout 0 means 30 seconds.
constexpr uint8_t ATA_DL_MICROCODE_ACTIVATE = 0x0F;
[[nodiscard]]
opStatus ata_Download_Microcode(tDevice* device, uint8_t subcommand, uint16_t blockCount, uint16_t bufferOffset,
                                bool useDMA, uint8_t* buffer, uint32_t size, bool firstSegment, bool lastSegment,
                                uint32_t timeoutSeconds);
