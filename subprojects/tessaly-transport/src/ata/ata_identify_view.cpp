// The IDENTIFY view: words, validity rules and the values read from them.
#include "ata_identify_view.h"

#include "ata_helper.h"
#include "byte_order.h"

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

uint32_t ataIdentifyView::logical_Sector_Size() const
{
    if (valid_With_Signature(106) && bit(106, 12))
    {
        const uint64_t reported = words_Value(117, 2) * 2;
        if (reported >= ATA_MIN_LOGICAL_SECTOR_SIZE && reported <= ATA_MAX_LOGICAL_SECTOR_SIZE)
        {
            return static_cast<uint32_t>(reported);
        }
    }
    return static_cast<uint32_t>(ATA_MIN_LOGICAL_SECTOR_SIZE);
}

uint32_t ataIdentifyView::physical_Sector_Size() const
{
    const uint32_t logical = logical_Sector_Size();
    if (valid_With_Signature(106) && bit(106, 13))
    {
        const uint64_t larger = static_cast<uint64_t>(logical) << (word(106) & 0x000F);
        if (larger <= UINT32_MAX)
        {
            return static_cast<uint32_t>(larger);
        }
    }
    return logical;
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
