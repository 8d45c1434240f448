// The IDENTIFY view: words, validity rules and the values read from them.
#include "ata_identify_view.h"

#include <cstring>

#include "byte_order.h"
#include "device_record.h"
#include "memory_safety.h"
#include "string_utils.h"

// Turns the raw little-endian words of ATA IDENTIFY data into capacities, sector sizes, alignment,
// names and feature answers. The class members read through word(), and the validity tests decide
// whether a word's bits may count before a value is built on them. Capacity comes from LBA words
// or from cylinders, heads and sectors, and geometry() chooses between the two. The free functions
// after the class hold the validity rules themselves and do the same work on a plain pointer,
// including the byte-swapped text fields.
uint16_t ataIdentifyView::word(size_t index) const
{
    return le16_At(bytes, 2 * index);
}

bool ataIdentifyView::valid(size_t index) const
{
    return is_ATA_Identify_Word_Valid(word(index));
}

bool ataIdentifyView::valid_With_Signature(size_t index) const
{
    return is_ATA_Identify_Word_Valid_With_Bits_14_And_15(word(index));
}

bool ataIdentifyView::valid_SATA(size_t index) const
{
    return is_ATA_Identify_Word_Valid_SATA(word(index));
}

// The lowest word comes first, so the loop runs from the last word down and shifts earlier ones in
// below. Words 5678h, 1234h give 12345678h. More than four words would push the highest out of the
// 64 bits.
uint64_t ataIdentifyView::words_Value(size_t first, size_t count) const
{
    uint64_t value = 0;
    for (size_t i = count; i > 0; --i)
    {
        value = (value << 16) | word(first + i - 1);
    }
    return value;
}

uint64_t ataIdentifyView::lba_Capacity_Sectors() const
{
    // A 28-bit count above this is the marker that the real size stands in the 48-bit words.
    constexpr uint64_t MAX_28BIT_COUNT = 0x0FFFFFFE;
    uint64_t sectors = lba28_Sectors();
    const bool fortyEightBit = valid_With_Signature(83) && valid(86) && bit(83, 10);
    // A zero 28-bit count sends a 48-bit drive here too. If the 48-bit words are missing the
    // answer is 0, not the marker value.
    if (sectors > MAX_28BIT_COUNT || (sectors == 0 && fortyEightBit))
    {
        sectors = lba48_Words_Present() ? lba48_Sectors() : 0;
    }
    // This test comes last because the extended count, when announced and present, replaces
    // whatever the two steps above found.
    const bool extendedCount = valid(53) && bit(53, 1) && valid(69) && bit(69, 3);
    if (extendedCount && extended_Words_Present())
    {
        sectors = extended_Sectors();
    }
    return sectors;
}

bool ataIdentifyView::lba_Addressed() const
{
    // A nonzero, non-FFFFh word 60 or 61 is enough, so a drive that gives an LBA count without the
    // word 49 bit still counts as LBA addressed.
    return (valid(49) && bit(49, 9)) || valid(60) || valid(61);
}

uint64_t ataIdentifyView::chs_Capacity_Sectors() const
{
    uint64_t cylinders = 0;
    uint64_t heads = 0;
    uint64_t sectorsPerTrack = 0;
    if (valid(1) && valid(3) && valid(6))
    {
        cylinders = word(1);
        heads = word(3) & 0xFF;
        sectorsPerTrack = word(6) & 0xFF;
    }
    if (valid(53))
    {
        // With bit 0 of word 53 set only the cylinder count must be nonzero; without it words 54
        // to 58 must each look filled in before the current geometry replaces the default one.
        const bool currentValid =
            bit(53, 0) ? word(54) != 0 : (valid(54) && valid(55) && valid(56) && valid(57) && valid(58));
        if ((word(55) & 0xFF) != 0 && (word(56) & 0xFF) != 0 && currentValid)
        {
            cylinders = word(54);
            heads = word(55) & 0xFF;
            sectorsPerTrack = word(56) & 0xFF;
        }
    }
    // Without a usable geometry the factors stay 0 and so does the result. 16383 cylinders, 16
    // heads and 63 sectors give 16514064.
    return cylinders * heads * sectorsPerTrack;
}

tGeometryAnswer ataIdentifyView::sector_Geometry() const
{
    return identify_Sector_Geometry(word(106), static_cast<uint32_t>(words_Value(117, 2)), word(209));
}

tGeometryAnswer ataIdentifyView::geometry() const
{
    const bool lba = lba_Addressed();
    return identify_Geometry(word(106), static_cast<uint32_t>(words_Value(117, 2)), word(209),
                             lba ? lba_Capacity_Sectors() : chs_Capacity_Sectors(), !lba);
}

uint32_t ataIdentifyView::logical_Sector_Size() const
{
    return sector_Geometry().logicalBlockSize;
}

uint32_t ataIdentifyView::physical_Sector_Size() const
{
    const tGeometryAnswer sectors = sector_Geometry();
    // An unknown physical size is answered with the logical one; physical_Sector_Size_Known()
    // tells the two cases apart.
    return sectors.physicalKnown ? sectors.physicalBlockSize : sectors.logicalBlockSize;
}

bool ataIdentifyView::physical_Sector_Size_Known() const
{
    return sector_Geometry().physicalKnown;
}

uint16_t ataIdentifyView::sector_Alignment() const
{
    const tGeometryAnswer sectors = sector_Geometry();
    // Zero means either aligned at LBA 0 or not known, so ask sector_Alignment_Known() before
    // relying on it.
    return sectors.alignmentKnown ? sectors.sectorAlignment : 0;
}

bool ataIdentifyView::sector_Alignment_Known() const
{
    return sector_Geometry().alignmentKnown;
}

uint64_t ataIdentifyView::world_Wide_Name() const
{
    // Here the first word is the most significant, the reverse of words_Value(). Words 5000h,
    // 1234h, 5678h, 9ABCh give 5000123456789ABCh.
    return static_cast<uint64_t>(word(108)) << 48 | static_cast<uint64_t>(word(109)) << 32 |
           static_cast<uint64_t>(word(110)) << 16 | word(111);
}

bool ataIdentifyView::feature_Word_84_Or_87_Bit(unsigned bitNumber) const
{
    return (valid_With_Signature(84) && bit(84, bitNumber)) || (valid_With_Signature(87) && bit(87, bitNumber));
}

bool is_ATA_Identify_Word_Valid(uint16_t word)
{
    return word != 0x0000 && word != 0xFFFF;
}

bool is_ATA_Identify_Word_Valid_With_Bits_14_And_15(uint16_t word)
{
    // Bit 14 must be set and bit 15 clear: 4001h passes, C001h and 0001h do not.
    return is_ATA_Identify_Word_Valid(word) && (word & 0xC000) == 0x4000;
}

bool is_ATA_Identify_Word_Valid_SATA(uint16_t word)
{
    return is_ATA_Identify_Word_Valid(word) && (word & 0x0001) == 0;
}

uint16_t get_ATA_Identify_Word(const uint8_t* identify, size_t wordIndex)
{
    // A null pointer reads as 0, which the validity tests above reject.
    return identify == nullptr ? 0 : le16_At(std::span(identify, ATA_IDENTIFY_DATA_LEN), 2 * wordIndex);
}

namespace
{
bool copy_Identify_String(const uint8_t* source, size_t length, char* destination, size_t destinationSize)
{
    // One byte beyond the text is needed for the terminator.
    if (destinationSize < length + 1)
    {
        return false;
    }
    const auto printable = [](uint8_t c) { return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' '; };
    // ATA text holds the second character of each word in the lower byte, so pairs are swapped:
    // bytes "BA" come out as "AB".
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        destination[i] = printable(source[i + 1]);
        destination[i + 1] = printable(source[i]);
    }
    if (length % 2 != 0)
    {
        destination[length - 1] = ' ';
    }
    destination[destinationSize - 1] = '\0';
    return true;
}

void fill_One_String(const uint8_t* identify, size_t firstWord, size_t characters, char* buffer, size_t size)
{
    // The copy writes a terminator only in the buffer's last byte, so clearing first leaves zeros
    // between the text and the end.
    std::memset(buffer, 0, size);
    copy_Identify_String(identify + 2 * firstWord, characters, buffer, size);
    remove_Leading_And_Trailing_Whitespace_Len(buffer, size);
}
} // namespace

bool copy_ATA_Identify_String(const uint8_t* source, size_t length, char* destination, size_t destinationSize)
{
    if (source == nullptr || destination == nullptr)
    {
        return false;
    }
    return copy_Identify_String(source, length, destination, destinationSize);
}

void fill_ATA_Strings_From_Identify_Data(const uint8_t* identify, char* modelNumber, char* serialNumber,
                                         char* firmwareRevision)
{
    if (identify == nullptr)
    {
        return;
    }
    // A zero first word means no serial number, and the caller's buffer is then left untouched.
    if (serialNumber != nullptr && get_ATA_Identify_Word(identify, 10) != 0)
    {
        fill_One_String(identify, 10, 20, serialNumber, ATA_SERIAL_NUMBER_BUFFER_LEN);
    }
    if (firmwareRevision != nullptr && get_ATA_Identify_Word(identify, 23) != 0)
    {
        fill_One_String(identify, 23, 8, firmwareRevision, ATA_FIRMWARE_REVISION_BUFFER_LEN);
    }
    if (modelNumber != nullptr)
    {
        fill_One_String(identify, 27, 40, modelNumber, ATA_MODEL_NUMBER_BUFFER_LEN);
    }
}
