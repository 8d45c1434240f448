// Checksums of 512-byte ATA data blocks.
#include "ata_block_checksum.h"

#include "ata_passthrough.h"

// Keeps 512-byte blocks summing to 0 modulo 256 through their last byte. Both the check and the
// store walk the whole blocks of a buffer and rely on the sum of the first 511 bytes; the check
// adds the stored byte, the store writes the sum's negative.
uint8_t get_ATA_Block_Sum(const uint8_t* block)
{
    if (block == nullptr)
    {
        return 0;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < LEGACY_DRIVE_SEC_SIZE - 1; ++i)
    {
        sum = static_cast<uint8_t>(sum + block[i]);
    }
    return sum;
}

bool verify_ATA_Block_Checksums(const uint8_t* buffer, uint32_t length, uint32_t* firstBadBlock)
{
    if (buffer == nullptr || firstBadBlock == nullptr || length < LEGACY_DRIVE_SEC_SIZE)
    {
        return false;
    }
    // Bytes after the last whole block are not checked: a length of 1300 covers blocks 0 and 1.
    for (uint32_t block = 0; (block + 1) * LEGACY_DRIVE_SEC_SIZE <= length; ++block)
    {
        const uint8_t* start = buffer + block * LEGACY_DRIVE_SEC_SIZE;
        if (static_cast<uint8_t>(get_ATA_Block_Sum(start) + start[LEGACY_DRIVE_SEC_SIZE - 1]) != 0)
        {
            *firstBadBlock = block;
            return false;
        }
    }
    return true;
}

[[nodiscard]] opStatus set_ATA_Checksum_Into_Data_Buffer(uint8_t* buffer, uint32_t length)
{
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    for (uint32_t offset = 0; offset + LEGACY_DRIVE_SEC_SIZE <= length; offset += LEGACY_DRIVE_SEC_SIZE)
    {
        // A sum of C3h stores 3Dh, since C3h + 3Dh = 100h.
        buffer[offset + LEGACY_DRIVE_SEC_SIZE - 1] = static_cast<uint8_t>(-get_ATA_Block_Sum(buffer + offset));
    }
    return STATUS_SUCCESS;
}
