// The IDENTIFY view: words, validity rules and the values read from them.
#include "ata_identify_view.h"

#include <cstring>

#include "byte_order.h"
#include "device_record.h"
#include "memory_safety.h"
#include "string_utils.h"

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
    constexpr uint64_t MAX_28BIT_COUNT = 0x0FFFFFFE;
    uint64_t sectors = lba28_Sectors();
    const bool fortyEightBit = valid_With_Signature(83) && valid(86) && bit(83, 10);
    if (sectors > MAX_28BIT_COUNT || (sectors == 0 && fortyEightBit))
    {
        sectors = lba48_Words_Present() ? lba48_Sectors() : 0;
    }
    const bool extendedCount = valid(53) && bit(53, 1) && valid(69) && bit(69, 3);
    if (extendedCount && extended_Words_Present())
    {
        sectors = extended_Sectors();
    }
    return sectors;
}

uint32_t ataIdentifyView::logical_Sector_Size() const
{
    if (!valid_With_Signature(106) || !bit(106, 12))
    {
        return static_cast<uint32_t>(ATA_MIN_LOGICAL_SECTOR_SIZE);
    }
    const uint64_t reported = words_Value(117, 2) * 2;
    if (reported >= ATA_MIN_LOGICAL_SECTOR_SIZE && reported <= ATA_MAX_LOGICAL_SECTOR_SIZE)
    {
        return static_cast<uint32_t>(reported);
    }
    return 0;
}

namespace
{
// The logical size times 2^(word 106 bits 3-0) when word 106 says so, 0 past 32 bits.
uint64_t physical_Size_Of(const ataIdentifyView& view, uint32_t logical)
{
    if (!view.valid_With_Signature(106) || !view.bit(106, 13))
    {
        return logical;
    }
    const uint64_t larger = static_cast<uint64_t>(logical) << (view.word(106) & 0x000F);
    return larger <= UINT32_MAX ? larger : 0;
}
} // namespace

uint32_t ataIdentifyView::physical_Sector_Size() const
{
    const uint32_t logical = logical_Sector_Size();
    const uint64_t physical = physical_Size_Of(*this, logical);
    return physical != 0 ? static_cast<uint32_t>(physical) : logical;
}

bool ataIdentifyView::physical_Geometry_Known() const
{
    const uint32_t logical = logical_Sector_Size();
    if (logical == 0 || !valid_With_Signature(106))
    {
        return false;
    }
    const uint64_t physical = physical_Size_Of(*this, logical);
    return physical == logical || (physical != 0 && valid_With_Signature(209));
}

uint16_t ataIdentifyView::sector_Alignment() const
{
    return valid_With_Signature(209) ? static_cast<uint16_t>(word(209) & 0x3FFF) : 0;
}

uint64_t ataIdentifyView::world_Wide_Name() const
{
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
    return is_ATA_Identify_Word_Valid(word) && (word & 0xC000) == 0x4000;
}

bool is_ATA_Identify_Word_Valid_SATA(uint16_t word)
{
    return is_ATA_Identify_Word_Valid(word) && (word & 0x0001) == 0;
}

uint16_t get_ATA_Identify_Word(const uint8_t* identify, size_t wordIndex)
{
    return identify == nullptr ? 0 : le16_At(std::span(identify, ATA_IDENTIFY_DATA_LEN), 2 * wordIndex);
}

namespace
{
bool copy_Identify_String(const uint8_t* source, size_t length, char* destination, size_t destinationSize)
{
    if (destinationSize < length + 1)
    {
        return false;
    }
    const auto printable = [](uint8_t c) { return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' '; };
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
