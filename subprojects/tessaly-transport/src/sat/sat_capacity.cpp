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

// The capacity and the sectors as the one rule of the IDENTIFY words reads
// them (the count of an LBA drive, or the CHS count of a drive addressed by
// CHS alone, whose last LBA is that count itself). No count, or no size of a
// sector, is no capacity. Where the drive gave no alignment the answer,
// which must name one, names LBA 0.
tCapacity capacity_From(const ataIdentifyView& id)
{
    tCapacity capacity;
    const bool words64To70 = id.valid(49) && id.bit(53, 1);
    if (words64To70 && id.valid(69))
    {
        capacity.lbpme = id.bit(69, 14);
        capacity.lbprz = id.bit(69, 5);
    }
    const tGeometryAnswer geometry = id.geometry();
    if (!geometry.lastLBAKnown)
    {
        return capacity;
    }
    capacity.blockLength = geometry.logicalBlockSize;
    if (id.valid_With_Signature(106) && id.bit(106, 13))
    {
        capacity.exponent = static_cast<uint8_t>(id.word(106) & 0x000F);
    }
    // Word 209 gives the offset of LBA 0 inside its physical sector; the
    // answer names the first LBA that starts a physical sector (the same
    // relation read the other way).
    if (geometry.physicalKnown && geometry.alignmentKnown)
    {
        capacity.lowestAligned = alignment_From_Lowest_Aligned_LBA(geometry.logicalBlockSize,
                                                                   geometry.physicalBlockSize,
                                                                   geometry.sectorAlignment);
    }
    capacity.lastLba = geometry.lastLBA;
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
