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
    uint32_t blockLength = 0;   // 0: the drive gave no capacity to answer
    uint8_t exponent = 0;
    bool lbpme = false;
    bool lbprz = false;
    uint16_t lowestAligned = 0;
};

// The capacity as the IDENTIFY view's rules read it (the count of an LBA
// drive, its logical sector size), or the CHS count of a drive addressed by
// CHS alone, whose last LBA is that count itself. No count, or no size of a
// sector, is no capacity.
tCapacity capacity_From(const ataIdentifyView& id)
{
    tCapacity capacity;
    uint64_t cylinders = 0;
    uint64_t heads = 0;
    uint64_t sectors = 0;
    if (id.valid(1) && id.valid(3) && id.valid(6))
    {
        cylinders = id.word(1);
        heads = id.word(3);
        sectors = id.word(6);
    }
    if (id.valid(53) &&
        (id.bit(53, 0) || (id.valid(54) && id.valid(55) && id.valid(56) && id.valid(57) && id.valid(58))) &&
        id.word(54) != 0 && id.word(55) != 0 && id.word(56) != 0)
    {
        cylinders = id.word(54);
        heads = id.word(55);
        sectors = id.word(56);
    }
    const bool lbaSupported = id.valid(49) && id.bit(49, 9);
    const bool words64To70 = id.valid(49) && id.bit(53, 1);
    const bool lbaCounts = lbaSupported || id.valid(60) || id.valid(61);
    const uint64_t count = lbaCounts ? id.lba_Capacity_Sectors() : cylinders * heads * sectors;
    if (words64To70 && id.valid(69))
    {
        capacity.lbpme = id.bit(69, 14);
        capacity.lbprz = id.bit(69, 5);
    }
    const uint32_t logical = id.logical_Sector_Size();
    if (count == 0 || logical == 0)
    {
        return capacity;
    }
    capacity.blockLength = logical;
    if (id.valid_With_Signature(106) && id.bit(106, 13))
    {
        capacity.exponent = static_cast<uint8_t>(id.word(106) & 0x000F);
    }
    // Word 209 gives the offset of LBA 0 inside its physical sector; the
    // answer names the first LBA that starts a physical sector (the same
    // relation read the other way).
    capacity.lowestAligned =
        alignment_From_Lowest_Aligned_LBA(logical, id.physical_Sector_Size(), id.sector_Alignment());
    capacity.lastLba = lbaCounts ? count - 1 : count;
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
    const tCapacity capacity = capacity_From(ataIdentifyView({identify.get(), 512}));
    if (capacity.blockLength == 0)
    {
        // A capacity the drive never gave is not answered.
        return lba_Out_Of_Range(ctx, STATUS_FAILURE);
    }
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
        answer[14] = static_cast<uint8_t>((capacity.lbpme ? 0x80 : 0) | (capacity.lbprz ? 0x40 : 0) |
                                          ((capacity.lowestAligned >> 8) & 0x3F));
        answer[15] = static_cast<uint8_t>(capacity.lowestAligned);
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
        set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x25, 0x00);
        return STATUS_NOT_SUPPORTED;
    }
    copy_To_Host(ctx, answer, be32_At({ctx->cdb, 16}, 6));
    return STATUS_SUCCESS;
}
} // namespace sat
