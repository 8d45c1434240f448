// The ATA commands of the newer feature sets: SANITIZE DEVICE, ZONE
// MANAGEMENT IN and OUT (ZAC), the storage-element depopulation commands,
// MUTATE EXT, SET SECTOR CONFIGURATION EXT and NV CACHE. All are 48-bit. The
// builders place the signatures and fixed feature values themselves.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

// SANITIZE DEVICE (B4h). ata_Sanitize_Command sends the caller's feature,
// LBA and count (returned registers requested for STATUS); the others place
// their signature.
[[nodiscard]] opStatus ata_Sanitize_Command(tDevice* device, uint16_t feature, uint64_t lba, uint16_t count);
[[nodiscard]] opStatus ata_Sanitize_Status(tDevice* device, uint8_t count);
[[nodiscard]] opStatus ata_Sanitize_Crypto_Scramble(tDevice* device, bool failureMode, bool zonedNoReset);
[[nodiscard]] opStatus ata_Sanitize_Block_Erase(tDevice* device, bool failureMode, bool zonedNoReset);
[[nodiscard]] opStatus ata_Sanitize_Overwrite_Erase(tDevice* device, bool failureMode, bool invertPattern, uint8_t overwriteCount,
                                      uint32_t pattern, bool zonedNoReset, bool definitiveEndingPattern);
[[nodiscard]] opStatus ata_Sanitize_Freeze_Lock(tDevice* device);
[[nodiscard]] opStatus ata_Sanitize_Anti_Freeze_Lock(tDevice* device);

// ZONE MANAGEMENT IN (4Ah), DMA in: actions 00h and 06h-09h (others 6).
// A non-zero AUX makes the complete form with AUX 31:16 = aux.
[[nodiscard]] opStatus ata_ZAC_Management_In(tDevice* device, uint8_t action, uint8_t actionSpecific, uint8_t featureBits,
                               uint16_t count, uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Report_Zones_Ext(tDevice* device, uint8_t reportingOptions, bool partial, uint16_t returnPageCount,
                              uint64_t zoneLocator, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Report_Realms_Ext(tDevice* device, uint8_t reportingOptions, uint16_t count, uint64_t startingLba,
                               uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Report_Zone_Domains_Ext(tDevice* device, uint8_t reportingOptions, uint16_t count, uint64_t startingLba,
                                     uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Zone_Activate_Ext(tDevice* device, bool all, uint16_t count, uint64_t zoneId, bool defaultZones,
                               uint16_t numberOfZones, uint8_t zoneDomainId, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Zone_Query_Ext(tDevice* device, bool all, uint16_t count, uint64_t zoneId, bool defaultZones,
                            uint16_t numberOfZones, uint8_t zoneDomainId, uint8_t* buffer, uint32_t size);
// ZONE MANAGEMENT OUT (9Fh): DMA out only for an action outside 01h-05h
// with a buffer and a size; otherwise non-data.
[[nodiscard]] opStatus ata_ZAC_Management_Out(tDevice* device, uint8_t action, uint8_t actionSpecific, uint16_t count,
                                uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size);
// With ALL the action-specific byte is 01h and the LBA 0.
[[nodiscard]] opStatus ata_Close_Zone_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount);
[[nodiscard]] opStatus ata_Finish_Zone_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount);
[[nodiscard]] opStatus ata_Open_Zone_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount);
[[nodiscard]] opStatus ata_Reset_Write_Pointers_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount);
[[nodiscard]] opStatus ata_Sequentialize_Zone_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount);

// NV CACHE (B6h): the nine features of the feature set (others 6).
[[nodiscard]] opStatus ata_NV_Cache_Feature(tDevice* device, uint16_t feature, uint16_t count, uint64_t lba, uint8_t* buffer,
                              uint32_t size);
[[nodiscard]] opStatus ata_NV_Cache_Add_LBAs(tDevice* device, bool populateImmediately, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_NV_Cache_Remove_LBAs(tDevice* device, bool unpinAll, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_NV_Cache_Query_Pinned_Set(tDevice* device, uint64_t startingLba, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_NV_Cache_Query_Misses(tDevice* device, uint8_t* buffer);
[[nodiscard]] opStatus ata_NV_Cache_Flush(tDevice* device, uint64_t minimumBlocks);
[[nodiscard]] opStatus ata_NV_Cache_Enable(tDevice* device);
[[nodiscard]] opStatus ata_NV_Cache_Disable(tDevice* device);

// Storage elements: 32-bit element IDs travel in count 15:0, feature 7:0
// (ID 23:16) and feature 15:8 (ID 31:24).
[[nodiscard]] opStatus ata_Get_Physical_Element_Status(tDevice* device, uint8_t filter, uint8_t reportType,
                                         uint64_t startingElement, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Remove_Element_And_Truncate(tDevice* device, uint32_t elementId, uint64_t requestedMaxLba);
[[nodiscard]] opStatus ata_Remove_Element_And_Modify_Zones(tDevice* device, uint32_t elementId);
[[nodiscard]] opStatus ata_Restore_Elements_And_Rebuild(tDevice* device);
[[nodiscard]] opStatus ata_Mutate_Ext(tDevice* device, bool flag, uint32_t configuration);
[[nodiscard]] opStatus ata_Set_Sector_Configuration_Ext(tDevice* device, uint16_t commandCheck, uint8_t descriptorIndex);
