// READ CAPACITY (10) and (16) from a fresh IDENTIFY DEVICE, and REPORT LUNS
// (the translated drive is LUN 0 alone).
#include "sat_internal.h"

#include <array>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "byte_order.h"

namespace sat
{
namespace
{
struct tCapacity
{
    uint64_t lastLba = 0;
    uint32_t blockLength = 512;
    uint8_t exponent = 0;
    bool lbpme = false;
    bool lbprz = false;
    uint8_t lowestAligned = 0;
};

bool valid(uint16_t value)
{
    return is_ATA_Identify_Word_Valid(value);
}

uint64_t words_Value(std::span<const uint16_t> words, unsigned first, unsigned count)
{
    uint64_t value = 0;
    for (unsigned index = count; index > 0; --index)
    {
        value = value << 16 | words[first + index - 1];
    }
    return value;
}

tCapacity capacity_From(std::span<const uint16_t> w)
{
    tCapacity capacity;
    uint64_t cylinders = 0;
    uint64_t heads = 0;
    uint64_t sectors = 0;
    if (valid(w[1]) && valid(w[3]) && valid(w[6]))
    {
        cylinders = w[1];
        heads = w[3];
        sectors = w[6];
    }
    if (valid(w[53]) && ((w[53] & 0x0001) != 0 || (valid(w[54]) && valid(w[55]) && valid(w[56]) && valid(w[57]) &&
                                                    valid(w[58]))) &&
        w[54] != 0 && w[55] != 0 && w[56] != 0)
    {
        cylinders = w[54];
        heads = w[55];
        sectors = w[56];
    }
    bool lbaSupported = false;
    bool words64To70 = false;
    if (valid(w[49]))
    {
        lbaSupported = (w[49] & 0x0200) != 0;
        words64To70 = (w[53] & 0x0002) != 0;
    }
    const bool lbaCounts = lbaSupported || valid(w[60]) || valid(w[61]);
    uint64_t count = lbaCounts ? words_Value(w, 60, 2) : cylinders * heads * sectors;
    if (lbaCounts && count == 0x0FFFFFFF &&
        (valid(w[100]) || valid(w[101]) || valid(w[102]) || valid(w[103])))
    {
        count = words_Value(w, 100, 4);
    }
    if (words64To70 && valid(w[69]))
    {
        capacity.lbpme = (w[69] & 0x4000) != 0;
        capacity.lbprz = (w[69] & 0x0020) != 0;
        if ((w[69] & 0x0008) != 0)
        {
            count = words_Value(w, 230, 4);
        }
    }
    if (is_ATA_Identify_Word_Valid_With_Bits_14_And_15(w[106]))
    {
        if ((w[106] & 0x1000) != 0)
        {
            capacity.blockLength = static_cast<uint32_t>(2 * words_Value(w, 117, 2));
        }
        if ((w[106] & 0x2000) != 0)
        {
            capacity.exponent = static_cast<uint8_t>(w[106] & 0x000F);
        }
    }
    if (valid(w[209]) && (w[209] & 0x4000) != 0)
    {
        capacity.lowestAligned = static_cast<uint8_t>(w[209] & 0x003F);
    }
    capacity.lastLba = lbaCounts ? (count != 0 ? count - 1 : 0) : count;
    return capacity;
}
} // namespace

opStatus translate_Read_Capacity(tDevice* device, bool sixteenByte, ScsiIoCtx* ctx)
{
    const uint8_t last = sixteenByte ? 14 : 8;
    for (uint8_t index = 1; index <= last; ++index)
    {
        uint8_t mask = 0xFF;
        if (sixteenByte)
        {
            if (index >= 10 && index <= 13)
            {
                continue;   // allocation length
            }
            mask = index == 1 ? 0xE0 : 0xFF;
        }
        if ((ctx->cdb[index] & mask) != 0)
        {
            return invalid_Cdb_Field(ctx, index, highest_Bit(ctx->cdb[index] & mask));
        }
    }
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (!identify)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (ata_Identify(device, identify.get(), 512) != STATUS_SUCCESS)
    {
        return ata_Result(ctx, STATUS_FAILURE);
    }
    std::array<uint16_t, 256> words{};
    for (size_t index = 0; index < words.size(); ++index)
    {
        words[index] = le16_At({identify.get(), 512}, index * 2);
    }
    const tCapacity capacity = capacity_From(words);
    if (ctx->pdata == nullptr || ctx->dataLength == 0)
    {
        return STATUS_SUCCESS;
    }
    if (sixteenByte)
    {
        std::array<uint8_t, 32> answer{};
        put_Be(answer, 0, capacity.lastLba, 8);
        put_Be(answer, 8, capacity.blockLength, 4);
        answer[13] = capacity.exponent;
        answer[14] = static_cast<uint8_t>((capacity.lbpme ? 0x80 : 0) | (capacity.lbprz ? 0x40 : 0));
        answer[15] = capacity.lowestAligned;
        copy_To_Host(ctx, answer);
        return STATUS_SUCCESS;
    }
    if (ctx->dataLength < 8)
    {
        return STATUS_MEMORY_FAILURE;
    }
    std::array<uint8_t, 8> answer{};
    put_Be(answer, 0, capacity.lastLba > UINT32_MAX ? UINT32_MAX : capacity.lastLba, 4);
    put_Be(answer, 4, capacity.blockLength, 4);
    copy_To_Host(ctx, answer);
    return STATUS_SUCCESS;
}

opStatus translate_Report_Luns(tDevice*, ScsiIoCtx* ctx)
{
    for (uint8_t index : {1, 3, 4, 5, 10})
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    std::array<uint8_t, 16> answer{};
    switch (ctx->cdb[2])
    {
    case 0x00:
        answer[3] = 8;
        break;
    case 0x01:
    case 0x02:
    case 0x10:
    case 0x11:
    case 0x12:
        break;
    default:
        set_Sense(ctx, SENSE_ILLEGAL_REQUEST, 0x25, 0x00);
        return STATUS_NOT_SUPPORTED;
    }
    copy_To_Host(ctx, answer, be32_At({ctx->cdb, 16}, 6));
    return STATUS_SUCCESS;
}
} // namespace sat
