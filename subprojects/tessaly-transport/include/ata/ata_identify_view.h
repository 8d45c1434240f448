// One reading of IDENTIFY (PACKET) DEVICE data: the words, their validity
// rules and the values several callers need (sector sizes, capacities, world
// wide name, feature words), so the device record and the drive information
// can never read the same word two ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "device_geometry.h"
#include "device_record.h"

class ataIdentifyView
{
  public:
    // The 512 bytes of IDENTIFY data; a word past the bytes given reads as 0.
    explicit ataIdentifyView(std::span<const uint8_t> identify) : bytes(identify) {}

    uint16_t word(size_t index) const;
    bool bit(size_t index, unsigned bitNumber) const { return ((word(index) >> bitNumber) & 1u) != 0; }
    // Neither 0000h nor FFFFh.
    bool valid(size_t index) const;
    // Valid with bit 14 set and bit 15 clear.
    bool valid_With_Signature(size_t index) const;
    // Valid with bit 0 clear (the SATA capability words).
    bool valid_SATA(size_t index) const;
    // Words first .. first + count - 1 as one number, the first word least significant.
    uint64_t words_Value(size_t first, size_t count) const;

    // Words 60-61: sectors addressable with 28-bit commands.
    uint64_t lba28_Sectors() const { return words_Value(60, 2); }
    // Words 100-103: sectors addressable with 48-bit commands.
    uint64_t lba48_Sectors() const { return words_Value(100, 4); }
    bool lba48_Words_Present() const { return valid(100) || valid(101) || valid(102) || valid(103); }
    // Words 230-233: the extended number of user addressable sectors.
    uint64_t extended_Sectors() const { return words_Value(230, 4); }
    bool extended_Words_Present() const { return valid(230) || valid(231) || valid(232) || valid(233); }
    // The sectors an LBA-addressed drive reports, 0 when its words give none:
    // words 60-61, or words 100-103 (when any of them is valid) where words
    // 60-61 stand at the 28-bit ceiling (above 0FFFFFFEh, "look at the 48-bit
    // count") or hold 0 on a drive with 48-bit addressing (word 83 bit 10). A
    // ceiling beside 48-bit words that are zero or all ones is a placeholder,
    // no count. Words 230-233 stand for all of these where word 69 (with words
    // 64-70 valid) says they hold the count and any of them is valid.
    uint64_t lba_Capacity_Sectors() const;
    // Whether the drive is addressed by LBA: word 49 bit 9, or a valid word
    // 60 or 61. A drive that is not is addressed by CHS alone.
    bool lba_Addressed() const;
    // The sectors of a drive addressed by CHS alone: cylinders x heads x
    // sectors per track of the current geometry (words 54-56, low bytes of
    // 55-56) where word 53 says it is valid and its heads and sectors are not
    // 0, else of the default geometry (words 1, 3 and 6, all valid), else 0.
    uint64_t chs_Capacity_Sectors() const;
    // The capacity and the sector geometry these words give, by the rules of
    // identify_Geometry (device_geometry.h): the count of an LBA-addressed
    // drive, or the CHS count of one addressed by CHS alone; words 106,
    // 117-118 and 209 for the sectors.
    tGeometryAnswer geometry() const;
    // The sector geometry alone (identify_Sector_Geometry): the one reading
    // of words 106, 117-118 and 209 the accessors below give parts of.
    tGeometryAnswer sector_Geometry() const;
    // Bytes per logical sector: 512 unless word 106 (with its signature) says
    // the sector is longer than 256 words; then words 117-118 (in 16-bit
    // words) when the size lies in 512 bytes .. 16 MiB, and 0 (no size) when
    // they hold none or one out of that range.
    uint32_t logical_Sector_Size() const;
    // Bytes per physical sector when known (physical_Sector_Size_Known); the
    // logical size otherwise (0 with it).
    uint32_t physical_Sector_Size() const;
    bool physical_Sector_Size_Known() const;
    // The offset of LBA 0 in its physical sector when known
    // (sector_Alignment_Known); 0 otherwise.
    uint16_t sector_Alignment() const;
    bool sector_Alignment_Known() const;
    // Words 108-111, the NAA first.
    uint64_t world_Wide_Name() const;
    // Word 84 or 87 (with their signature) sets the bit.
    bool feature_Word_84_Or_87_Bit(unsigned bitNumber) const;

  private:
    std::span<const uint8_t> bytes;
};

// The view of the IDENTIFY data a device record holds.
inline ataIdentifyView identify_View(const tDevice* device)
{
    return ataIdentifyView(device->drive_info.IdentifyData.ata.rawData);
}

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
