// ATA commands that move user data or act on LBA ranges: READ and WRITE in
// their DMA, multiple and sector forms, READ VERIFY SECTOR(S), WRITE
// UNCORRECTABLE EXT and FLUSH CACHE; and the immediate power commands
// STANDBY IMMEDIATE and SLEEP. The caller picks the 28-bit or 48-bit form;
// the builders never switch on their own.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

// Transfers: the sector count is size / the device's logical block size; a
// count beyond the form's register (256 or 65536 and more) is sent as 0. A
// null buffer is refused with 6, nothing sent. FUA counts only in the 48-bit
// write forms.
opStatus ata_Read_DMA(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended);
opStatus ata_Read_Multiple(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended);
opStatus ata_Read_Sectors(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended);
opStatus ata_Write_DMA(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended, bool fua);
opStatus ata_Write_Multiple(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended,
                            bool fua);
opStatus ata_Write_Sectors(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t size, bool extended);

// READ VERIFY SECTOR(S) (EXT): count as sent (0 is the largest of the form).
opStatus ata_Read_Verify_Sectors(tDevice* device, bool extended, uint16_t count, uint64_t lba);

// WRITE UNCORRECTABLE EXT; option 55h, 5Ah, A5h or AAh (anything else 6).
constexpr uint8_t ATA_WRITE_UNCORRECTABLE_PSEUDO = 0x55;
constexpr uint8_t ATA_WRITE_UNCORRECTABLE_FLAGGED_NO_LOG = 0x5A;
constexpr uint8_t ATA_WRITE_UNCORRECTABLE_PSEUDO_NO_LOG = 0xA5;
constexpr uint8_t ATA_WRITE_UNCORRECTABLE_FLAGGED = 0xAA;
opStatus ata_Write_Uncorrectable_Ext(tDevice* device, uint8_t option, uint16_t count, uint64_t lba);

// FLUSH CACHE (EXT), with no time limit of its own (4294967 s).
opStatus ata_Flush_Cache_Command(tDevice* device, bool extended);

opStatus ata_Standby_Immediate(tDevice* device);
opStatus ata_Sleep(tDevice* device);
