// Helpers around ATA commands: IDENTIFY words and strings, 512-byte block
// checksums, the SATA FIS builder and printer, the command and register
// printers, and LBA/CHS conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ata_passthrough.h"
#include "op_status.h"

struct tDevice;

// IDENTIFY word tests.
bool is_ATA_Identify_Word_Valid(uint16_t word);                   // neither 0000h nor FFFFh
bool is_ATA_Identify_Word_Valid_With_Bits_14_And_15(uint16_t word);  // valid, bit 14 set, bit 15 clear
bool is_ATA_Identify_Word_Valid_SATA(uint16_t word);              // valid, bit 0 clear

// Little-endian word N of an IDENTIFY (or any ATA) buffer of 512 bytes.
uint16_t get_ATA_Identify_Word(const uint8_t* identify, size_t wordIndex);

// ATA strings hold two characters per word, the first in the high byte.
// Copies `length` bytes from `source` into `destination` in reading order,
// non-printable characters as spaces, and ends the destination with a NUL
// in its last byte. False for a null pointer or a destination shorter than
// length + 1.
bool copy_ATA_Identify_String(const uint8_t* source, size_t length, char* destination, size_t destinationSize);

constexpr size_t ATA_MODEL_NUMBER_BUFFER_LEN = 41;
constexpr size_t ATA_SERIAL_NUMBER_BUFFER_LEN = 21;
constexpr size_t ATA_FIRMWARE_REVISION_BUFFER_LEN = 9;

// Model (words 27-46, always), serial (words 10-19, when word 10 is non-zero)
// and firmware revision (words 23-26, when word 23 is non-zero), trimmed. A
// null buffer pointer skips that string; a null IDENTIFY does nothing.
void fill_ATA_Strings_From_Identify_Data(const uint8_t* identify, char* modelNumber, char* serialNumber,
                                         char* firmwareRevision);

// Sum of bytes 0-510 of a 512-byte block, modulo 256 (0 for null).
uint8_t get_ATA_Block_Sum(const uint8_t* block);
// True when every whole 512-byte block sums to 0; false with the index of the
// first bad block stored, or false without storing for a null pointer or a
// length under 512.
bool verify_ATA_Block_Checksums(const uint8_t* buffer, uint32_t length, uint32_t* firstBadBlock);
// Stores the checksum byte of every whole 512-byte block; 6 for null.
[[nodiscard]] opStatus set_ATA_Checksum_Into_Data_Buffer(uint8_t* buffer, uint32_t length);

// SATA frame information structures.
constexpr uint32_t H2D_FIS_LENGTH = 20;
constexpr uint8_t FIS_TYPE_REG_H2D = 0x27;
constexpr uint8_t FIS_TYPE_REG_D2H = 0x34;
constexpr uint8_t FIS_TYPE_DMA_ACT = 0x39;
constexpr uint8_t FIS_TYPE_DMA_SETUP = 0x41;
constexpr uint8_t FIS_TYPE_DATA = 0x46;
constexpr uint8_t FIS_TYPE_BIST = 0x58;
constexpr uint8_t FIS_TYPE_PIO_SETUP = 0x5F;
constexpr uint8_t FIS_TYPE_DEV_BITS = 0xA1;

// A 20-byte host-to-device register FIS; 6 for a null pointer.
[[nodiscard]]
opStatus build_H2D_FIS_From_TFRs(uint8_t* fis, const ataTaskFileRegisters* registers, uint8_t portMultiplierPort);
void print_FIS(const uint8_t* fis, uint32_t length);

// The record of an outgoing command and the registers it returned.
void print_ATA_Passthrough_Command(const ataPassthroughCommand* command);
void print_ATA_Return_Registers(const ataPassthroughCommand* command, const tDevice* device);

// CHS addressing from the device's IDENTIFY data.
bool is_ATA_CHS_Geometry_Reported(const tDevice* device);
[[nodiscard]]
opStatus convert_CHS_To_LBA(const tDevice* device, uint16_t cylinder, uint8_t head, uint16_t sector, uint32_t* lba);
[[nodiscard]]
opStatus convert_LBA_To_CHS(const tDevice* device, uint32_t lba, uint16_t* cylinder, uint8_t* head, uint8_t* sector);
