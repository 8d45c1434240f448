// READ CAPACITY (10) and (16) from a fresh IDENTIFY DEVICE, as the record's
// one decision of the capacity and the sectors reads it, and REPORT LUNS
// (the translated drive is LUN 0 alone).
#include "sat_internal.h"

#include <array>
#include <bit>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "byte_order.h"
#include "device_geometry.h"

namespace sat
{
namespace
{
struct tCapacity
{
    uint64_t lastLba = 0;
    uint32_t blockLength = 0;
    uint8_t exponent = 0;
    bool lbpme = false;
    bool lbprz = false;
    uint16_t lowestAligned = 0;
};

constexpr uint8_t MAX_EXPONENT = 0x0F;            // byte 13, bits 3-0
constexpr uint16_t MAX_LOWEST_ALIGNED = 0x3FFF;   // bytes 14-15, bits 13-0

// The physical sector of the decided geometry as READ CAPACITY (16) names
// it: the exponent of the logical blocks in it and the first LBA that starts
// one (word 209's offset of LBA 0 read the other way). Both or neither, as
// the answer is read: a physical size without its alignment, or one the
// fields cannot hold, is reported as exponent 0 and LBA 0, the code of a
// physical block no larger than a logical one, under which a host never
// widens an access past the blocks it names.
void physical_Sector_Fields(const tGeometryAnswer& decided, tCapacity& capacity)
{
    if (!decided.physicalKnown || !decided.alignmentKnown || decided.logicalBlockSize == 0 ||
        decided.physicalBlockSize % decided.logicalBlockSize != 0)
    {
        return;
    }
    const uint32_t ratio = decided.physicalBlockSize / decided.logicalBlockSize;
    if (!std::has_single_bit(ratio) || std::countr_zero(ratio) > MAX_EXPONENT)
    {
        return;
    }
    const uint16_t lowestAligned = alignment_From_Lowest_Aligned_LBA(decided.logicalBlockSize,
                                                                     decided.physicalBlockSize,
                                                                     decided.sectorAlignment);
    if (lowestAligned > MAX_LOWEST_ALIGNED)
    {
        return;
    }
    capacity.exponent = static_cast<uint8_t>(std::countr_zero(ratio));
    capacity.lowestAligned = lowestAligned;
}

// The capacity and the sectors as the record's one decision holds them once
// the fresh IDENTIFY is recorded as the drive's answer; the provisioning
// bits from the IDENTIFY words themselves. false: the decision holds no
// capacity to answer.
bool capacity_From(tDevice* device, const ataIdentifyView& id, tCapacity& capacity)
{
    const bool words64To70 = id.valid(49) && id.bit(53, 1);
    if (words64To70 && id.valid(69))
    {
        capacity.lbpme = id.bit(69, 14);
        capacity.lbprz = id.bit(69, 5);
    }
    record_Drive_Answer(device, id.geometry());
    const tGeometryAnswer decided = decided_Geometry(device);
    if (!decided.lastLBAKnown)
    {
        return false;
    }
    capacity.lastLba = decided.lastLBA;
    capacity.blockLength = decided.logicalBlockSize;
    physical_Sector_Fields(decided, capacity);
    return true;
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
    tCapacity capacity;
    if (!capacity_From(device, ataIdentifyView({identify.get(), 512}), capacity))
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
