// ATA commands that move user data or act on LBA ranges: READ and WRITE in
// their DMA, multiple and sector forms, READ VERIFY SECTOR(S), WRITE
// UNCORRECTABLE EXT, FLUSH CACHE, the stream commands, ZEROS EXT, DATA SET
// MANAGEMENT and SET MULTIPLE MODE. The caller picks the 28-bit or 48-bit
// form; the builders never switch on their own. (STANDBY IMMEDIATE and SLEEP
// are declared here for their old callers and built with the power commands.)
#pragma once

#include <cstdint>

#include "ata_opcodes.h"
#include "device_record.h"
#include "op_status.h"

// Transfers: the sector count is size / the device's logical block size. A
// null buffer, a size of 0, a size that is not whole blocks or more blocks
// than the form carries (256 in 28 bits, 65536 in 48 bits) is refused with 6
// and nothing is sent; the largest transfer goes as count 0. FUA counts only
// in the 48-bit write forms.
[[nodiscard]] opStatus ata_Read_DMA(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended);
[[nodiscard]] opStatus ata_Read_Multiple(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended);
[[nodiscard]] opStatus ata_Read_Sectors(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended);
[[nodiscard]] opStatus ata_Write_DMA(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended, bool fua);
[[nodiscard]]
opStatus ata_Write_Multiple(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended,
                            bool fua);
[[nodiscard]] opStatus ata_Write_Sectors(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended);

// READ VERIFY SECTOR(S) (EXT): count as sent (0 is the largest of the form).
[[nodiscard]] opStatus ata_Read_Verify_Sectors(tDevice* device, bool extended, uint16_t count, uint64_t lba);

// WRITE UNCORRECTABLE EXT; option 55h, 5Ah, A5h or AAh (eAtaWriteUncorrectableFeature;
// anything else 6).
[[nodiscard]] opStatus ata_Write_Uncorrectable_Ext(tDevice* device, uint8_t option, uint16_t count, uint64_t lba);

// FLUSH CACHE (EXT), with no time limit of its own (4294967 s).
[[nodiscard]] opStatus ata_Flush_Cache_Command(tDevice* device, bool extended);

[[nodiscard]] opStatus ata_Standby_Immediate(tDevice* device);
[[nodiscard]] opStatus ata_Sleep(tDevice* device);

// READ SECTOR(S) without retry (21h): the caller's count byte (0: 256); the
// buffer must hold exactly those sectors. WRITE SECTOR(S) without retry (31h):
// the count from the size, as for the transfers above.
[[nodiscard]] opStatus ata_Read_Sectors_No_Retry(tDevice* device, uint64_t lba, uint8_t* buffer, uint8_t count, uint32_t size);
[[nodiscard]] opStatus ata_Write_Sectors_No_Retry(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size);

// READ / WRITE STREAM (DMA) EXT: stream ID in feature 2:0, the two flags in
// bits 5 and 6, command CCTL in feature 15:8; the count as the 48-bit transfers.
[[nodiscard]] opStatus ata_Read_Stream_Ext(tDevice* device, bool useDma, uint8_t streamId, bool notSequential, bool readContinuous,
                             uint8_t commandCCTL, uint64_t lba, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Write_Stream_Ext(tDevice* device, bool useDma, uint8_t streamId, bool flush, bool writeContinuous,
                              uint8_t commandCCTL, uint64_t lba, uint8_t* buffer, uint32_t size);
// CONFIGURE STREAM (returned registers requested).
[[nodiscard]] opStatus ata_Configure_Stream(tDevice* device, uint8_t streamId, bool addRemove, bool readWrite, uint8_t defaultCCTL,
                              uint16_t allocationUnit);

// ZEROS EXT; feature bit 0 = TRIM.
[[nodiscard]] opStatus ata_Zeros_Ext(tDevice* device, uint16_t count, uint64_t lba, bool trim);

// DATA SET MANAGEMENT (XL): whole 512-byte blocks of range entries, at most 65535.
[[nodiscard]] opStatus ata_Data_Set_Management(tDevice* device, bool trim, uint8_t* buffer, uint32_t size, bool xl);

[[nodiscard]] opStatus ata_Set_Multiple_Mode(tDevice* device, uint8_t drqBlockCount);
