// The commands that read, write, check or release logical blocks, and READ
// CAPACITY, as NVMe I/O commands of the namespace.
#include "sntl_internal.h"

#include <algorithm>
#include <array>

#include "byte_order.h"
#include "scsi_opcodes.h"

namespace sntl
{
namespace
{
// Turns SCSI block commands into NVMe Read, Write, Compare, Verify, Write Uncorrectable, Flush and
// Dataset Management, and answers READ CAPACITY from identify data. READ, WRITE and VERIFY share
// one path: layout_For finds the CDB's field positions, range_Of extracts the LBA and count, and
// buffer_Holds and range_On_Namespace guard the transfer. Checks run before a command is sent, so
// a refused command leaves the medium untouched. Block counts stay one-based until the call into
// the NVMe layer, which takes them zero-based.
constexpr uint32_t MOST_BLOCKS = 65536;   // the NVMe block count is 16 bits, zero-based

// Where the fields of a READ, WRITE or VERIFY CDB lie, by its length.
struct tRwLayout
{
    uint8_t cdbLength;
    uint8_t readOpcode;
    uint8_t writeOpcode;
    uint8_t verifyOpcode;   // 0: no VERIFY of this length
    uint8_t lbaOffset;
    uint8_t lbaWidth;
    uint8_t lengthOffset;
    uint8_t lengthWidth;
    uint8_t groupOffset;
};

// In the 10-byte row, for example, the LBA is bytes 2 to 5, the length bytes 7 to 8 and the group
// number byte 6. The 6-byte form has no group number, and its group offset goes unused.
constexpr tRwLayout rwLayouts[] = {
    {6, SCSI_READ_6, SCSI_WRITE_6, 0, 1, 3, 4, 1, 0},
    {10, SCSI_READ_10, SCSI_WRITE_10, SCSI_VERIFY_10, 2, 4, 7, 2, 6},
    {12, SCSI_READ_12, SCSI_WRITE_12, SCSI_VERIFY_12, 2, 4, 6, 4, 10},
    {16, SCSI_READ_16, SCSI_WRITE_16, SCSI_VERIFY_16, 2, 8, 10, 4, 14},
};

enum class eRw : uint8_t
{
    READ,
    WRITE,
    VERIFY,
};

// Length and opcode must both match. The test for 0 keeps a 6-byte CDB with opcode 00h from
// passing as a VERIFY. The result points into the static table, or is null when no form fits.
const tRwLayout* layout_For(const ScsiIoCtx* ctx, eRw kind)
{
    for (const tRwLayout& layout : rwLayouts)
    {
        const uint8_t opcode = kind == eRw::READ ? layout.readOpcode
                               : kind == eRw::WRITE ? layout.writeOpcode
                                                    : layout.verifyOpcode;
        if (layout.cdbLength == ctx->cdbLength && opcode != 0 && opcode == ctx->cdb[0])
        {
            return &layout;
        }
    }
    return nullptr;
}

// blocks is the real count, not zero-based, and may still be 0 for the longer forms.
struct tRange
{
    uint64_t lba;
    uint32_t blocks;
};

// A READ or WRITE of 6 bytes has a 21-bit LBA, and its length byte 0 means 256 blocks. In the
// longer forms 0 stays 0 and callers finish without a transfer.
tRange range_Of(const ScsiIoCtx* ctx, const tRwLayout& layout)
{
    if (layout.cdbLength == 6)
    {
        const uint32_t length = ctx->cdb[4];
        return {get_Be(ctx->cdb, 1, 3) & 0x1FFFFF, length == 0 ? 256 : length};
    }
    return {get_Be(ctx->cdb, layout.lbaOffset, layout.lbaWidth),
            static_cast<uint32_t>(get_Be(ctx->cdb, layout.lengthOffset, layout.lengthWidth))};
}

// A range that does not lie on the namespace (also one whose end would
// wrap, and any range of a namespace that names no capacity) is refused
// before anything is sent.
bool range_On_Namespace(const tDevice* device, uint64_t lba, uint64_t blocks)
{
    const uint64_t maxLba = max_Lba(device);
    // The order matters: blocks != 0 keeps blocks - 1 from wrapping, and lba <= maxLba does so for
    // maxLba - lba. With a last LBA of 99, 2 blocks at 98 pass (1 <= 1) and 3 do not (2 > 1).
    // capacity_Named is needed because max_Lba gives 0 for an empty namespace as well as for one
    // of a single block.
    return capacity_Named(device) && blocks != 0 && lba <= maxLba && blocks - 1 <= maxLba - lba;
}

// The host's buffer must hold every byte the drive moves.
bool buffer_Holds(const tDevice* device, const ScsiIoCtx* ctx, uint32_t blocks)
{
    // Widened before multiplying so that the product cannot overflow 32 bits. An unknown block
    // size makes it 0, which is refused as well.
    const uint64_t bytes = static_cast<uint64_t>(blocks) * logical_Block_Size(device);
    return bytes != 0 && ctx->pdata != nullptr && bytes <= ctx->dataLength;
}

// The common checks of the 10, 12 and 16-byte READ and WRITE forms: -1 when
// they pass, else the field pointer and bit of the first failure.
bool check_Rw_Flags(ScsiIoCtx* ctx, const tRwLayout& layout, opStatus* refusal)
{
    // Returns true when the checks pass; on false, refusal holds the status the caller must
    // return. Bit 3 (FUA) and the protection bits 5 to 7 are not tested here, as read_Or_Write
    // interprets them itself.
    const uint8_t flags = ctx->cdb[1];
    if ((flags & 0x01) != 0)
    {
        *refusal = invalid_Cdb_Byte(ctx, 1);
        return false;
    }
    if ((flags & 0x02) != 0)
    {
        *refusal = invalid_Cdb_Field(ctx, 1, 1);
        return false;
    }
    if ((flags & 0x04) != 0)
    {
        *refusal = invalid_Cdb_Field(ctx, 1, 2);
        return false;
    }
    if ((ctx->cdb[layout.groupOffset] & 0xC0) != 0)
    {
        *refusal = invalid_Cdb_Byte(ctx, layout.groupOffset);
        return false;
    }
    return true;
}

// PRINFO of a READ or WRITE from RDPROTECT / WRPROTECT; -1 for 6 and 7.
int read_Write_Protection(uint8_t protect, bool write)
{
    // Indexed by the protect field. Bit 3 lets the controller add or strip the protection
    // information; bits 2 to 0 ask for guard, application tag and reference tag checks. So value 4
    // checks the guard alone and value 3 checks nothing.
    constexpr int readValues[] = {0x0F, 0x07, 0x03, 0x00, 0x04, 0x07};
    if (protect >= std::size(readValues))
    {
        return -1;
    }
    // A write with protect 0 brings no protection information to check, so the controller is just
    // told to generate it.
    return protect == 0 && write ? 0x08 : readValues[protect];
}

// Shared body of READ and WRITE. The order of the checks decides which error a host sees when
// several apply: CDB flags first, then length, protection, buffer and at last the range.
[[nodiscard]]
opStatus read_Or_Write(tDevice* device, ScsiIoCtx* ctx, bool write)
{
    const tRwLayout* layout = layout_For(ctx, write ? eRw::WRITE : eRw::READ);
    if (layout == nullptr)
    {
        if (write)
        {
            set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x20, 0x00);
            return STATUS_BAD_PARAMETER;
        }
        return invalid_Operation_Code(ctx, STATUS_BAD_PARAMETER);
    }
    bool fua = false;
    uint8_t protection = 0;
    if (layout->cdbLength == 6)
    {
        if ((ctx->cdb[1] & 0xE0) != 0)
        {
            return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xE0));
        }
    }
    else
    {
        opStatus refusal = STATUS_SUCCESS;
        if (!check_Rw_Flags(ctx, *layout, &refusal))
        {
            return refusal;
        }
        fua = (ctx->cdb[1] & 0x08) != 0;
    }
    const tRange range = range_Of(ctx, *layout);
    // Comes ahead of the buffer and range checks, so a zero-length command succeeds whatever its
    // LBA or buffer.
    if (range.blocks == 0)
    {
        return STATUS_SUCCESS;
    }
    if (range.blocks > MOST_BLOCKS)
    {
        return invalid_Cdb_Field(ctx, layout->lengthOffset, 7, STATUS_SUCCESS);
    }
    // The 6-byte form has no protect field. On a namespace formatted without protection the field
    // is ignored and PRINFO stays 0.
    if (layout->cdbLength != 6 && ns(device).dps != 0)
    {
        const int prinfo = read_Write_Protection(static_cast<uint8_t>(ctx->cdb[1] >> 5), write);
        if (prinfo < 0)
        {
            return invalid_Cdb_Field(ctx, 1, 7);
        }
        protection = static_cast<uint8_t>(prinfo);
    }
    if (!buffer_Holds(device, ctx, range.blocks))
    {
        return invalid_Cdb_Field(ctx, layout->lengthOffset, 7, STATUS_BAD_PARAMETER);
    }
    if (!range_On_Namespace(device, range.lba, range.blocks))
    {
        return lba_Out_Of_Range(ctx, STATUS_FAILURE);
    }
    // The checks above leave 1 to 65536 blocks, so the cast loses nothing: 65536 becomes FFFFh.
    const uint16_t count = static_cast<uint16_t>(range.blocks - 1);
    const opStatus status =
        write ? nvme_Write(device, range.lba, count, false, fua, protection, 0, ctx->pdata, ctx->dataLength)
              : nvme_Read(device, range.lba, count, false, fua, protection, ctx->pdata, ctx->dataLength);
    // Runs on success and failure alike, straight after the command, because it reads the record's
    // last completion.
    nvme_Status_Sense(ctx);
    // A write returns no data to the host, so just a successful read reports a byte count.
    if (!write && status == STATUS_SUCCESS)
    {
        record_Answered(ctx, static_cast<uint64_t>(range.blocks) * logical_Block_Size(device));
    }
    return status;
}
} // namespace

[[nodiscard]]
opStatus translate_Read(tDevice* device, ScsiIoCtx* ctx)
{
    return read_Or_Write(device, ctx, false);
}

[[nodiscard]]
opStatus translate_Write(tDevice* device, ScsiIoCtx* ctx)
{
    return read_Or_Write(device, ctx, true);
}

// The byte check field picks the NVMe command: 1 compares the medium with the host's data through
// Compare, 0 checks the medium alone through Verify.
[[nodiscard]]
opStatus translate_Verify(tDevice* device, ScsiIoCtx* ctx)
{
    const tRwLayout* layout = layout_For(ctx, eRw::VERIFY);
    if (layout == nullptr)
    {
        return invalid_Operation_Code(ctx, STATUS_BAD_PARAMETER);
    }
    const uint8_t flags = ctx->cdb[1];
    if ((flags & 0x08) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 3);
    }
    if ((flags & 0x01) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 0);
    }
    if ((ctx->cdb[layout->groupOffset] & 0xC0) != 0)
    {
        return invalid_Cdb_Byte(ctx, layout->groupOffset);
    }
    const tRange range = range_Of(ctx, *layout);
    if (range.blocks == 0)
    {
        return STATUS_SUCCESS;
    }
    if (range.blocks > MOST_BLOCKS)
    {
        return invalid_Cdb_Field(ctx, layout->lengthOffset, 7, STATUS_SUCCESS);
    }
    const uint8_t protect = static_cast<uint8_t>(flags >> 5);
    const uint8_t byteCheck = static_cast<uint8_t>((flags >> 1) & 0x03);
    const bool protectedNamespace = ns(device).dps != 0;
    const uint16_t count = static_cast<uint16_t>(range.blocks - 1);
    if (byteCheck == 1)
    {
        const uint8_t prinfo = !protectedNamespace ? 0 : (protect != 0 ? 0x08 : 0x0F);
        // Only this branch moves host data, so the Verify branch does without a buffer check.
        if (!buffer_Holds(device, ctx, range.blocks))
        {
            return invalid_Cdb_Field(ctx, layout->lengthOffset, 7, STATUS_BAD_PARAMETER);
        }
        if (!range_On_Namespace(device, range.lba, range.blocks))
        {
            return lba_Out_Of_Range(ctx, STATUS_FAILURE);
        }
        const opStatus status = nvme_Compare(device, range.lba, count, false, true, prinfo, ctx->pdata, ctx->dataLength);
        nvme_Status_Sense(ctx);
        return status;
    }
    // ONCS bit 7 says the controller has the Verify command.
    if (byteCheck == 0 && oncs_Bit(device, 7))
    {
        constexpr uint8_t verifyValues[] = {0x0F, 0x0F, 0x0B, 0x08, 0x0C, 0x0F};
        const uint8_t prinfo = protectedNamespace && protect < std::size(verifyValues) ? verifyValues[protect] : 0;
        if (!range_On_Namespace(device, range.lba, range.blocks))
        {
            return lba_Out_Of_Range(ctx, STATUS_FAILURE);
        }
        return nvme_Verify(device, range.lba, false, false, prinfo, count);
    }
    // Reached for byte check values 2 and 3, and for 0 on a controller without Verify.
    return invalid_Cdb_Field(ctx, 1, 2);
}

// Both forms are reduced to marking one block uncorrectable. They differ in where the LBA and
// length lie and in which reserved bytes must be zero.
[[nodiscard]]
opStatus translate_Write_Long(tDevice* device, ScsiIoCtx* ctx)
{
    const bool sixteen = ctx->cdb[0] == SCSI_SERVICE_ACTION_OUT_16;
    uint64_t lba = 0;
    uint32_t length = 0;
    if (sixteen)
    {
        for (uint8_t index : {10, 11, 14})
        {
            if (ctx->cdb[index] != 0)
            {
                return invalid_Cdb_Byte(ctx, index);
            }
        }
        lba = be64_At(ctx->cdb, 2);
        length = be16_At(ctx->cdb, 12);
    }
    else
    {
        // Tested in the 10-byte form alone: in the 16-byte form these five bits hold the service
        // action.
        if ((ctx->cdb[1] & 0x1F) != 0)
        {
            return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0x1F));
        }
        if (ctx->cdb[6] != 0)
        {
            return invalid_Cdb_Byte(ctx, 6);
        }
        lba = be32_At(ctx->cdb, 2);
        length = be16_At(ctx->cdb, 7);
    }
    // Marking a block carries no data, so a transfer length other than zero is refused.
    if (length != 0)
    {
        return invalid_Cdb_Field(ctx, 7, 7);
    }
    const uint8_t flags = ctx->cdb[1];
    // Bits 7 and 6 must be set and bit 5 clear: what gets through is a request to mark one logical
    // block, not a whole physical one.
    if ((flags & 0x80) == 0)
    {
        return invalid_Cdb_Field(ctx, 1, 7);
    }
    if ((flags & 0x40) == 0)
    {
        return invalid_Cdb_Field(ctx, 1, 6);
    }
    if ((flags & 0x20) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 5);
    }
    if (!range_On_Namespace(device, lba, 1))
    {
        return lba_Out_Of_Range(ctx, STATUS_FAILURE);
    }
    const opStatus status = nvme_Write_Uncorrectable(device, lba, 0);
    nvme_Status_Sense(ctx);
    return status;
}

// Flush takes no range, so the CDB's LBA and block count are not looked at. Byte 1 and the group
// number must be zero, which also turns away a request for an immediate return.
[[nodiscard]]
opStatus translate_Synchronize_Cache(tDevice* device, ScsiIoCtx* ctx)
{
    const bool sixteen = ctx->cdb[0] == SCSI_SYNCHRONIZE_CACHE_16;
    const uint8_t groupOffset = sixteen ? 14 : 6;
    for (uint8_t index : {uint8_t{1}, groupOffset})
    {
        if (ctx->cdb[index] != 0)
        {
            return sixteen ? invalid_Cdb_Byte(ctx, index, STATUS_SUCCESS)
                           : invalid_Cdb_Field(ctx, index, 0, STATUS_SUCCESS);
        }
    }
    const opStatus status = nvme_Flush(device);
    nvme_Status_Sense(ctx);
    return status;
}

// The parameter list is an 8-byte header followed by 16-byte descriptors. The whole list is
// checked and converted before the one Dataset Management command goes out, so a bad descriptor at
// the end means none of the ranges is released.
[[nodiscard]]
opStatus translate_Unmap(tDevice* device, ScsiIoCtx* ctx)
{
    for (uint8_t index = 1; index <= 6; ++index)
    {
        const uint8_t value = ctx->cdb[index];
        if (value != 0)
        {
            // In byte 6 the pointer is held at bit 5 or above: a value of 03h reports bit 5, 80h
            // reports bit 7.
            const uint8_t bit = index == 6 ? std::max<uint8_t>(highest_Bit(value), 5) : highest_Bit(value);
            return invalid_Cdb_Field(ctx, index, bit);
        }
    }
    const uint32_t listLength = be16_At(ctx->cdb, 7);
    if (listLength > 0 && listLength < 8)
    {
        return parameter_List_Length_Error(ctx, 7, STATUS_SUCCESS);
    }
    if (listLength == 0 || ctx->pdata == nullptr)
    {
        return STATUS_SUCCESS;
    }
    // Must precede the span below, which trusts listLength as the size of the host's buffer.
    if (ctx->dataLength < listLength)
    {
        return parameter_List_Length_Error(ctx, 7, STATUS_BAD_PARAMETER);
    }
    const std::span<const uint8_t> list(ctx->pdata, listLength);
    // Rounds down to whole descriptors: 40 bytes count as 32.
    const uint32_t descriptorBytes = be16_At(list, 2) & ~UINT32_C(15);
    if (descriptorBytes == 0)
    {
        return STATUS_SUCCESS;
    }
    constexpr uint32_t RANGE_BUFFER_LENGTH = 4096;
    constexpr size_t RANGE_LENGTH = 16;
    constexpr size_t MOST_RANGES = RANGE_BUFFER_LENGTH / RANGE_LENGTH;
    // Zeroed because the loop writes just the length and LBA of a range; the attributes and the
    // unused entries have to be 0.
    tAlignedBuffer ranges = make_Zeroed_Aligned_Buffer(RANGE_BUFFER_LENGTH, device->os_info.minimumAlignment);
    if (!ranges)
    {
        return parameter_List_Length_Error(ctx, 7, STATUS_MEMORY_FAILURE);
    }
    const std::span<uint8_t> rangeBytes(ranges.get(), RANGE_BUFFER_LENGTH);
    // The shorter of the two lengths wins. A 40-byte list that claims 48 descriptor bytes ends at
    // 40, giving descriptors at 8 and 24.
    const size_t end = std::min<size_t>(listLength, descriptorBytes + 8);
    const uint64_t maxLba = max_Lba(device);
    size_t accepted = 0;
    for (size_t offset = 8, index = 0; offset + RANGE_LENGTH <= end; offset += RANGE_LENGTH, ++index)
    {
        const uint64_t lba = be64_At(list, offset);
        const uint32_t blocks = be32_At(list, offset + 8);
        if (blocks == 0)
        {
            continue;
        }
        // 256 ranges fill the buffer and are the most one command can name. index counts
        // zero-length descriptors too, so accepted cannot pass it.
        if (index >= MOST_RANGES)
        {
            return invalid_Parameter_Field(ctx, static_cast<uint16_t>(offset), 7, STATUS_FAILURE);
        }
        if (!range_On_Namespace(device, lba, blocks))
        {
            std::array<uint8_t, 8> descriptor{};
            // The field pointer goes to the LBA when the start itself is off the namespace, and to
            // the count at offset + 8 when the range merely runs past the end.
            const size_t field = lba > maxLba || !capacity_Named(device) ? offset : offset + 8;
            set_Field_Pointer_Descriptor(descriptor.data(), false, 7, static_cast<uint16_t>(field));
            set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x21, 0x00, descriptor.data());
            return STATUS_FAILURE;
        }
        // The byte order and the field order both change: SCSI has a big-endian LBA then the
        // count, NVMe little-endian attributes, count, LBA.
        put_Le(rangeBytes, accepted * RANGE_LENGTH + 4, blocks, 4);
        put_Le(rangeBytes, accepted * RANGE_LENGTH + 8, lba, 8);
        ++accepted;
    }
    // Also keeps accepted - 1 below from wrapping to 255, which would announce 256 ranges.
    if (accepted == 0)
    {
        return STATUS_SUCCESS;   // every count was zero: nothing to release
    }
    if (nvme_Dataset_Management(device, static_cast<uint8_t>(accepted - 1), true, false, false, ranges.get(),
                                RANGE_BUFFER_LENGTH) != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
        return STATUS_FAILURE;
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus translate_Read_Capacity(tDevice* device, bool sixteenByte, ScsiIoCtx* ctx)
{
    // In the 16-byte form the low five bits of byte 1 are the service action and bytes 10 to 13
    // the allocation length, so neither is tested.
    const bool refused = sixteenByte ? ((ctx->cdb[1] & 0xE0) != 0 || first_Set_Byte(ctx, 2, 9) >= 0 || ctx->cdb[14] != 0)
                                     : first_Set_Byte(ctx, 1, 8) >= 0;
    if (refused)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1]));
    }
    if (!capacity_Named(device))
    {
        // A capacity the namespace never gave is not answered.
        return lba_Out_Of_Range(ctx, STATUS_FAILURE);
    }
    if (ctx->pdata == nullptr)
    {
        return STATUS_SUCCESS;
    }
    const uint64_t lastLba = max_Lba(device);
    const uint32_t blockSize = logical_Block_Size(device);
    if (!sixteenByte)
    {
        if (ctx->dataLength < 8)
        {
            return STATUS_MEMORY_FAILURE;
        }
        std::array<uint8_t, 8> data{};
        // A last LBA beyond 32 bits is reported as FFFFFFFFh, which tells the host to ask again
        // with the 16-byte form.
        put_Be(data, 0, lastLba > UINT32_MAX ? UINT32_MAX : lastLba, 4);
        put_Be(data, 4, blockSize, 4);
        copy_To_Host(ctx, data);
        return STATUS_SUCCESS;
    }
    std::array<uint8_t, 32> data{};
    put_Be(data, 0, lastLba, 8);
    put_Be(data, 8, blockSize, 4);
    const nvmeIDNameSpaces& n = ns(device);
    // Bit 7 of byte 14 tells the host that blocks can be unmapped. It takes both the Dataset
    // Management command and a thin-provisioned namespace.
    if (oncs_Bit(device, 2) && (n.nsfeat & 0x01) != 0)
    {
        data[14] = static_cast<uint8_t>(data[14] | 0x80);
    }
    // Value 1 means deallocated blocks read back as zeros, which bit 6 passes on to the host.
    if ((n.dlfeat & 0x07) == 1)
    {
        data[14] = static_cast<uint8_t>(data[14] | 0x40);
    }
    copy_To_Host(ctx, data);
    return STATUS_SUCCESS;
}
} // namespace sntl
