// ATA commands that report a drive's native maximum address: the Accessible
// Max Address Configuration feature set and the legacy READ NATIVE MAX
// ADDRESS commands. The LBA is assembled from the returned registers.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

constexpr uint8_t ATA_ACCESSIBLE_MAX_ADDRESS_CONFIGURATION = 0x78;
constexpr uint8_t ATA_READ_NATIVE_MAX_ADDRESS = 0xF8;
constexpr uint8_t ATA_READ_NATIVE_MAX_ADDRESS_EXT = 0x27;

constexpr uint16_t AMAC_GET_NATIVE_MAX_ADDRESS = 0x0000;
constexpr uint16_t AMAC_SET_ACCESSIBLE_MAX_ADDRESS = 0x0001;
constexpr uint16_t AMAC_FREEZE_ACCESSIBLE_MAX_ADDRESS = 0x0002;

// ACCESSIBLE MAX ADDRESS CONFIGURATION (78h) with a 16-bit feature, a 48-bit
// LBA and a 16-bit count; the returned registers are copied to the caller's
// record (when given) whatever the status.
[[nodiscard]]
opStatus ata_Accessible_Max_Address_Feature(tDevice* device, uint16_t feature, uint64_t lba,
                                            ataReturnTFRs* returnRegisters, uint16_t count);

// GET NATIVE MAX ADDRESS EXT: on success the 48-bit native maximum LBA.
[[nodiscard]] opStatus ata_Get_Native_Max_Address_Ext(tDevice* device, uint64_t* nativeMaxLBA);

// READ NATIVE MAX ADDRESS (F8h, 28-bit) or, with ext, READ NATIVE MAX ADDRESS
// EXT (27h, 48-bit): on success the native maximum LBA.
[[nodiscard]] opStatus ata_Read_Native_Max_Address(tDevice* device, uint64_t* nativeMaxLBA, bool ext);

// ACCESSIBLE MAX ADDRESS CONFIGURATION's SET ACCESSIBLE MAX ADDRESS EXT (the
// count byte in count 7:0) and FREEZE ACCESSIBLE MAX ADDRESS EXT.
[[nodiscard]] opStatus ata_Set_Accessible_Max_Address_Ext(tDevice* device, uint64_t lba, uint8_t count);
[[nodiscard]] opStatus ata_Freeze_Accessible_Max_Address_Ext(tDevice* device);

// SET MAX (F9h): subcommands 0 ADDRESS, 2 LOCK, 4 FREEZE LOCK non-data (count
// 1 when volatile); 1 SET PASSWORD and 3 UNLOCK send the caller's 512-byte
// buffer (count 1; a password block is never dumped). LBA 27:0 with 40h in
// the device register. A subcommand above 4, or a data form without a
// 512-byte buffer, is refused with 6.
[[nodiscard]] opStatus ata_Set_Max_Feature(tDevice* device, uint8_t subcommand, uint32_t lba, bool volatileValue, uint8_t* buffer,
                             uint32_t size);
[[nodiscard]] opStatus ata_Set_Max(tDevice* device, uint32_t lba, bool volatileValue);
[[nodiscard]] opStatus ata_Set_Max_Password(tDevice* device, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Set_Max_Lock(tDevice* device);
[[nodiscard]] opStatus ata_Set_Max_Unlock(tDevice* device, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Set_Max_Freeze_Lock(tDevice* device);
// SET MAX ADDRESS EXT (37h): LBA 47:0, count bit 0 = volatile.
[[nodiscard]] opStatus ata_Set_Native_Max_Address_Ext(tDevice* device, uint64_t lba, bool volatileValue);
