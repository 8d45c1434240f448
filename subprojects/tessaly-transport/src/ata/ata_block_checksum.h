// Checksums of 512-byte ATA data blocks (IDENTIFY data, logs, SCT data):
// byte 511 makes the bytes of the block add up to 0.
#pragma once

#include <cstdint>

#include "op_status.h"

// Sum of bytes 0-510 of a 512-byte block, modulo 256 (0 for null).
uint8_t get_ATA_Block_Sum(const uint8_t* block);
// True when every whole 512-byte block sums to 0; false with the index of the
// first bad block stored, or false without storing for a null pointer or a
// length under 512.
bool verify_ATA_Block_Checksums(const uint8_t* buffer, uint32_t length, uint32_t* firstBadBlock);
// Stores the checksum byte of every whole 512-byte block; 6 for null.
[[nodiscard]] opStatus set_ATA_Checksum_Into_Data_Buffer(uint8_t* buffer, uint32_t length);
