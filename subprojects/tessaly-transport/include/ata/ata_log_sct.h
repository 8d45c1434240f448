// ATA commands with a PIO and a DMA form, sent in DMA when the drive and the
// adapter take it, and in PIO once the DMA form has been refused (ILLEGAL
// REQUEST / INVALID FIELD IN CDB); the refusal is remembered for the rest of
// the run. Also the SCT transport (command sector in log E0h, data in log
// E1h) and the SCT actions built on it.
#pragma once

#include <cstdint>

#include "ata_log_addresses.h"   // the SCT logs E0h and E1h
#include "ata_sct_codes.h"
#include "device_record.h"
#include "op_status.h"

// General-purpose logs: 2 without general-purpose logging, 6 for a buffer
// that is not a non-zero multiple of 512 bytes.
[[nodiscard]]
opStatus send_ATA_Read_Log_Ext_Cmd(tDevice* device, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                                   uint32_t size, uint16_t featureRegister);
[[nodiscard]]
opStatus send_ATA_Write_Log_Ext_Cmd(tDevice* device, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                                    uint32_t size, bool forceRTFRs);
[[nodiscard]]
opStatus send_ATA_Download_Microcode_Cmd(tDevice* device, uint8_t subcommand, uint16_t blockCount,
                                         uint16_t bufferOffset, uint8_t* buffer, uint32_t size, bool firstSegment,
                                         bool lastSegment, uint32_t timeoutSeconds);
// The trusted DMA forms are learned once for all devices of the run.
[[nodiscard]]
opStatus send_ATA_Trusted_Send_Cmd(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                                   uint8_t* buffer, uint32_t size);
[[nodiscard]]
opStatus send_ATA_Trusted_Receive_Cmd(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                                      uint8_t* buffer, uint32_t size);
// Forgets what the run has learned about the trusted DMA forms.
void reset_ATA_Trusted_DMA_Flags();
[[nodiscard]] opStatus send_ATA_Read_Buffer_Cmd(tDevice* device, uint8_t* buffer);
[[nodiscard]] opStatus send_ATA_Write_Buffer_Cmd(tDevice* device, uint8_t* buffer);

// SCT transport. Status and command sectors are 512 bytes (1 for less).
[[nodiscard]] opStatus send_ATA_SCT_Status(tDevice* device, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus send_ATA_SCT_Command(tDevice* device, uint8_t* buffer, uint32_t size, bool forceRTFRs);
// Which way an SCT log is moved.
enum eSctDirection : uint8_t
{
    SCT_DIRECTION_READ = 1,
    SCT_DIRECTION_WRITE = 2,
};

// direction SCT_DIRECTION_READ (1) reads log E1h, SCT_DIRECTION_WRITE (2)
// writes it; anything else 6.
[[nodiscard]] opStatus send_ATA_SCT_Data_Transfer(tDevice* device, uint8_t direction, uint8_t* buffer, uint32_t size);
// The same for log E0h or E1h; any other log 6.
[[nodiscard]]
opStatus send_ATA_SCT_Log_Access(tDevice* device, uint8_t direction, uint8_t logAddress, uint8_t* buffer,
                                 uint32_t size, bool forceRTFRs);

// mode SCT_READ_LONG (1) or SCT_WRITE_LONG (2); 2 for another mode, 36 when the command
// sector is refused. blockCount receives the returned count of 512-byte
// blocks of the long sector, secondValue the second returned value.
[[nodiscard]]
opStatus send_ATA_SCT_Read_Write_Long(tDevice* device, uint8_t mode, uint64_t lba, uint8_t* buffer, uint32_t size,
                                      uint16_t* blockCount, uint16_t* secondValue);
// patternLength: bytes for function 1, logical sectors for functions 2 and 3.
[[nodiscard]]
opStatus send_ATA_SCT_Write_Same(tDevice* device, uint16_t functionCode, uint64_t startLBA, uint64_t fillCount,
                                 uint8_t* pattern, uint64_t patternLength);
// Functions 2 and 4 read the value back (they need the out pointer).
[[nodiscard]]
opStatus send_ATA_SCT_Error_Recovery_Control(tDevice* device, uint16_t functionCode, uint16_t selectionCode,
                                             uint16_t* currentValue, uint16_t value);
// Function 1 sets; 2 returns the state, 3 the option flags.
[[nodiscard]]
opStatus send_ATA_SCT_Feature_Control(tDevice* device, uint16_t functionCode, uint16_t featureCode, uint16_t* state,
                                      uint16_t* optionFlags);
[[nodiscard]]
opStatus send_ATA_SCT_Data_Table(tDevice* device, uint16_t functionCode, uint16_t tableID, uint8_t* buffer,
                                 uint32_t size);
