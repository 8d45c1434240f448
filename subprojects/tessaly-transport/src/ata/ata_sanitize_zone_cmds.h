// ATA SANITIZE DEVICE, ZONE MANAGEMENT IN/OUT and the legacy WRITE SAME (E9h)
// builders. Each fills one ataPassthroughCommand, sends it with
// ata_Passthrough_Command and returns the status; returned registers are in
// the device record's lastCommandRTFRs afterwards.
#pragma once

#include <cstdint>

#include "ata_passthrough.h"
#include "device_record.h"
#include "op_status.h"

constexpr uint8_t ATA_SANITIZE = 0xB4;
constexpr uint8_t ATA_ZAC_MANAGEMENT_IN = 0x4A;
constexpr uint8_t ATA_ZAC_MANAGEMENT_OUT = 0x9F;
constexpr uint8_t ATA_LEGACY_WRITE_SAME = 0xE9;

// SANITIZE DEVICE features.
constexpr uint16_t ATA_SANITIZE_STATUS = 0x0000;
constexpr uint16_t ATA_SANITIZE_CRYPTO_SCRAMBLE = 0x0011;
constexpr uint16_t ATA_SANITIZE_BLOCK_ERASE = 0x0012;
constexpr uint16_t ATA_SANITIZE_OVERWRITE_ERASE = 0x0014;
constexpr uint16_t ATA_SANITIZE_FREEZE_LOCK = 0x0020;
constexpr uint16_t ATA_SANITIZE_ANTI_FREEZE_LOCK = 0x0040;
// Count bit of the status feature: leave the failure mode.
constexpr uint8_t ATA_SANITIZE_CLEAR_FAILURE_MODE = 0x01;

// ZONE MANAGEMENT actions.
constexpr uint8_t ATA_ZAC_REPORT_ZONES = 0x00;
constexpr uint8_t ATA_ZAC_CLOSE_ZONE = 0x01;
constexpr uint8_t ATA_ZAC_FINISH_ZONE = 0x02;
constexpr uint8_t ATA_ZAC_OPEN_ZONE = 0x03;
constexpr uint8_t ATA_ZAC_RESET_WRITE_POINTERS = 0x04;
constexpr uint8_t ATA_ZAC_SEQUENTIALIZE_ZONE = 0x05;
constexpr uint8_t ATA_ZAC_REPORT_REALMS = 0x06;
constexpr uint8_t ATA_ZAC_REPORT_ZONE_DOMAINS = 0x07;
constexpr uint8_t ATA_ZAC_ZONE_ACTIVATE = 0x08;
constexpr uint8_t ATA_ZAC_ZONE_QUERY = 0x09;

// Legacy WRITE SAME subcommands (feature register).
constexpr uint8_t ATA_LEGACY_WRITE_SAME_RANGE = 0x22;
constexpr uint8_t ATA_LEGACY_WRITE_SAME_WHOLE_DRIVE = 0xDD;

// SANITIZE DEVICE: 48-bit non-data B4h, the operation's ACS signature in the
// LBA registers, timeout 15 s. The feature-driven form requests returned
// registers for the status feature only.
[[nodiscard]] opStatus ata_Sanitize_Command(tDevice* device, uint16_t feature, uint64_t lba, uint16_t count);
// The status feature with the caller's count byte (bit 0: clear the failure
// mode); the registers are requested.
[[nodiscard]] opStatus ata_Sanitize_Status(tDevice* device, uint8_t count);
[[nodiscard]] opStatus ata_Sanitize_Crypto_Scramble(tDevice* device, bool failureMode, bool zonedNoReset);
[[nodiscard]] opStatus ata_Sanitize_Block_Erase(tDevice* device, bool failureMode, bool zonedNoReset);
// Overwrite count: its low 4 bits.
[[nodiscard]] opStatus ata_Sanitize_Overwrite_Erase(tDevice* device, bool failureMode, bool invertBetweenPasses,
                                                    uint8_t overwriteCount, uint32_t pattern, bool zonedNoReset,
                                                    bool definitiveEndingPattern);
[[nodiscard]] opStatus ata_Sanitize_Freeze_Lock(tDevice* device);
[[nodiscard]] opStatus ata_Sanitize_Anti_Freeze_Lock(tDevice* device);

// ZONE MANAGEMENT IN (4Ah): DMA (UDMA by the device's mode) data in, 512-byte
// blocks in the count register. Actions 00h and 06h-09h; any other gives 6,
// nothing sent. A non-zero aux goes into AUX 31:16 (complete form).
[[nodiscard]] opStatus ata_ZAC_Management_In(tDevice* device, uint8_t action, uint8_t actionSpecific,
                                             uint8_t featureBits, uint16_t count, uint64_t lba, uint16_t aux,
                                             uint8_t* buffer, uint32_t size);
// REPORT ZONES EXT: count = the pages to return; reporting options in
// feature 15:8, plus 80h with the partial flag.
[[nodiscard]] opStatus ata_Report_Zones_Ext(tDevice* device, uint8_t reportingOptions, bool partial, uint16_t count,
                                            uint64_t zoneLocator, uint8_t* buffer, uint32_t size);

// ZONE MANAGEMENT OUT (9Fh): DMA data out for actions outside 01h-05h with a
// buffer of non-zero size, otherwise non-data.
[[nodiscard]] opStatus ata_ZAC_Management_Out(tDevice* device, uint8_t action, uint8_t actionSpecific, uint16_t count,
                                              uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size);
// The zone actions: ALL (feature bit 8) with LBA 0, or the zone ID.
[[nodiscard]] opStatus ata_Close_Zone_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus ata_Finish_Zone_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus ata_Open_Zone_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus ata_Reset_Write_Pointers_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus ata_Sequentialize_Zone_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);

// Legacy WRITE SAME (E9h), PIO data out of one pattern block. Subcommand 22h:
// the caller's count and address, the pattern as bytes in the transport;
// DDh (whole drive): count 1, no address, one 512-byte block. Any other
// subcommand, or a null buffer, gives 6. The timeout is unbounded.
[[nodiscard]] opStatus ata_Legacy_Write_Same(tDevice* device, uint8_t subcommand, uint8_t count, uint32_t lba,
                                             uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_Legacy_Write_Same_CHS(tDevice* device, uint8_t subcommand, uint8_t count, uint16_t cylinder,
                                                 uint8_t head, uint8_t sector, uint8_t* buffer, uint32_t size);
