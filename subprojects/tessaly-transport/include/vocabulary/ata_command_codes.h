// The codes of the ATA identification, SMART, log, buffer, trusted and
// DOWNLOAD MICROCODE commands and of the SMART subcommands: the builders'
// (ata_cmds.h) and the SCSI send path's answer memo, which tells by them
// which questions a SAT CDB asks. (The other command codes are in
// ata_opcodes.h.)
#pragma once

#include <cstdint>

constexpr uint8_t ATA_IDENTIFY = 0xEC;
constexpr uint8_t ATA_IDENTIFY_PACKET_DEVICE = 0xA1;
constexpr uint8_t ATA_EXECUTE_DEVICE_DIAGNOSTIC = 0x90;
constexpr uint8_t ATA_REQUEST_SENSE_DATA = 0x0B;
constexpr uint8_t ATA_SMART_CMD = 0xB0;
constexpr uint8_t ATA_READ_LOG_EXT = 0x2F;
constexpr uint8_t ATA_READ_LOG_EXT_DMA = 0x47;
constexpr uint8_t ATA_WRITE_LOG_EXT = 0x3F;
constexpr uint8_t ATA_WRITE_LOG_EXT_DMA = 0x57;
constexpr uint8_t ATA_READ_BUFFER = 0xE4;
constexpr uint8_t ATA_READ_BUFFER_DMA = 0xE9;
constexpr uint8_t ATA_WRITE_BUFFER = 0xE8;
constexpr uint8_t ATA_WRITE_BUFFER_DMA = 0xEB;
constexpr uint8_t ATA_TRUSTED_NON_DATA = 0x5B;
constexpr uint8_t ATA_TRUSTED_RECEIVE = 0x5C;
constexpr uint8_t ATA_TRUSTED_RECEIVE_DMA = 0x5D;
constexpr uint8_t ATA_TRUSTED_SEND = 0x5E;
constexpr uint8_t ATA_TRUSTED_SEND_DMA = 0x5F;
constexpr uint8_t ATA_DOWNLOAD_MICROCODE = 0x92;
constexpr uint8_t ATA_DOWNLOAD_MICROCODE_DMA = 0x93;

// SMART subcommands (feature register).
constexpr uint8_t ATA_SMART_READ_DATA = 0xD0;
constexpr uint8_t ATA_SMART_READ_THRESHOLDS = 0xD1;
constexpr uint8_t ATA_SMART_ATTRIBUTE_AUTOSAVE = 0xD2;
constexpr uint8_t ATA_SMART_SAVE_ATTRIBUTES = 0xD3;
constexpr uint8_t ATA_SMART_EXECUTE_OFFLINE_IMMEDIATE = 0xD4;
constexpr uint8_t ATA_SMART_READ_LOG = 0xD5;
constexpr uint8_t ATA_SMART_WRITE_LOG = 0xD6;
constexpr uint8_t ATA_SMART_ENABLE_OPERATIONS = 0xD8;
constexpr uint8_t ATA_SMART_DISABLE_OPERATIONS = 0xD9;
constexpr uint8_t ATA_SMART_RETURN_STATUS = 0xDA;
constexpr uint8_t ATA_SMART_AUTO_OFFLINE = 0xDB;
constexpr uint8_t ATA_SMART_SIGNATURE_MID = 0x4F;
constexpr uint8_t ATA_SMART_SIGNATURE_HI = 0xC2;
// What SMART RETURN STATUS leaves in LBA mid and high when a threshold is exceeded.
constexpr uint8_t ATA_SMART_BAD_SIGNATURE_MID = 0xF4;
constexpr uint8_t ATA_SMART_BAD_SIGNATURE_HI = 0x2C;
