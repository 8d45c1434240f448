// Legacy ATA commands: the CHS forms of read, write and verify, READ/WRITE
// LONG, legacy WRITE SAME (E9h), WRITE VERIFY, SEEK, RECALIBRATE, FORMAT
// TRACK, SET MAX by CHS, IDENTIFY DMA and CHECK POWER MODE (98h).
//
// A CHS address goes in as sector (LBA 7:0), cylinder (LBA 23:8) and head
// (device register bits 3:0, without 40h). Transfers derive their sector count
// from the size as the LBA forms do, and refuse the same sizes (6).
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

// FORMAT TRACK (50h): the three address bytes as given; the device register
// A0h (B0h device 1) in CHS mode, E0h (F0h) in LBA mode. A buffer with a data
// protocol goes to the drive (data out).
[[nodiscard]] opStatus ata_Legacy_Format_Track(tDevice* device, uint8_t feature, uint8_t count, uint8_t sectorOrLba0,
                                 uint8_t cylinderLowOrLba1, uint8_t cylinderHighOrLba2, uint8_t* buffer,
                                 uint32_t size, int32_t protocol, bool lbaMode);
[[nodiscard]] opStatus ata_Legacy_Recalibrate(tDevice* device, uint8_t stepBits, bool chsMode);

// The CHS transfers. The read forms take a value they do not use (kept for
// their callers).
[[nodiscard]] opStatus ata_Legacy_Read_DMA_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t* buffer,
                                 uint32_t unused, uint32_t size, bool extended);
[[nodiscard]] opStatus ata_Legacy_Read_Multiple_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                      uint8_t* buffer, uint32_t unused, uint32_t size, bool extended);
[[nodiscard]] opStatus ata_Legacy_Read_Sectors_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                     uint8_t* buffer, uint32_t unused, uint32_t size, bool extended);
[[nodiscard]] opStatus ata_Legacy_Write_DMA_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t* buffer,
                                  uint32_t size, bool extended, bool fua);
[[nodiscard]] opStatus ata_Legacy_Write_Multiple_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                       uint8_t* buffer, uint32_t size, bool extended, bool fua);
[[nodiscard]] opStatus ata_Legacy_Write_Sectors_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                      uint8_t* buffer, uint32_t size, bool extended);

[[nodiscard]] opStatus ata_Legacy_Read_Verify_Sectors_CHS(tDevice* device, bool extended, uint16_t count, uint16_t cylinder,
                                            uint8_t head, uint8_t sector);
[[nodiscard]] opStatus ata_Legacy_Read_Verify_Sectors_No_Retry_CHS(tDevice* device, uint8_t count, uint16_t cylinder, uint8_t head,
                                                     uint8_t sector);
[[nodiscard]] opStatus ata_Legacy_Read_Verify_Sectors_No_Retry(tDevice* device, uint8_t count, uint32_t lba);

[[nodiscard]] opStatus ata_Legacy_Write_Verify_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                     uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Legacy_Write_Verify(tDevice* device, uint32_t lba, uint8_t* buffer, uint32_t size);

[[nodiscard]] opStatus ata_Legacy_Seek_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t stepBits);
[[nodiscard]] opStatus ata_Legacy_Seek(tDevice* device, uint32_t lba, uint8_t stepBits);

// READ / WRITE LONG: one sector with its ECC bytes, the byte length through
// the transport; 22h/32h with retries, 23h/33h without.
[[nodiscard]] opStatus ata_Legacy_Read_Long_CHS(tDevice* device, bool retry, uint16_t cylinder, uint8_t head, uint8_t sector,
                                  uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Legacy_Read_Long(tDevice* device, bool retry, uint32_t lba, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Legacy_Write_Long_CHS(tDevice* device, bool retry, uint16_t cylinder, uint8_t head, uint8_t sector,
                                   uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Legacy_Write_Long(tDevice* device, bool retry, uint32_t lba, uint8_t* buffer, uint32_t size);

// Legacy WRITE SAME (E9h): subcommand 22h writes the pattern over count
// sectors from the address; DDh over the whole drive; any other gives 6.
constexpr uint8_t LEGACY_WRITE_SAME_RANGE = 0x22;
constexpr uint8_t LEGACY_WRITE_SAME_ALL = 0xDD;
[[nodiscard]] opStatus ata_Legacy_Write_Same_CHS(tDevice* device, uint8_t subcommand, uint8_t count, uint16_t cylinder,
                                   uint8_t head, uint8_t sector, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Legacy_Write_Same(tDevice* device, uint8_t subcommand, uint8_t count, uint32_t lba, uint8_t* buffer,
                               uint32_t size);

[[nodiscard]] opStatus ata_Legacy_Set_Max_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector, bool volatileValue);
[[nodiscard]] opStatus ata_Legacy_Set_Native_Max_Address_Ext_CHS(tDevice* device, uint16_t cylinder, uint8_t head, uint8_t sector,
                                                   bool volatileValue);

// IDENTIFY DMA (EEh): copied into the device record; 16 for a bad checksum.
[[nodiscard]] opStatus ata_Legacy_Identify_DMA(tDevice* device, uint8_t* buffer, uint32_t size);
// CHECK POWER MODE (98h): the power mode into *mode on success only.
[[nodiscard]] opStatus ata_Legacy_Check_Power_Mode(tDevice* device, uint8_t* mode);
