// WRITE SAME (10) and (16), UNMAP and REASSIGN BLOCKS: fills with the
// drive's own commands where it has them and with repeated writes where not,
// trims the listed ranges with DATA SET MANAGEMENT, and rewrites the blocks
// that cannot be read. Every range is checked against the drive and every
// parameter list against the caller's buffer before anything is sent.
#include "sat_internal.h"

#include <algorithm>
#include <array>
#include <span>

#include "ata_identify_view.h"
#include "ata_log_sct.h"
#include "ata_sct_codes.h"
#include "ata_rw_cmds.h"
#include "byte_order.h"
#include "ata_lba_access.h"
#include "time_utils.h"

namespace sat
{
namespace
{
// The fill buffer of the repeated writes: at most this many blocks a write.
constexpr uint64_t FILL_CHUNK_BLOCKS = 128;

// Refuses a value in the parameter list. fieldPointer is a byte offset into that list, and
// translate_Unmap passes the offset of the LBA or of the count it rejects. The descriptor is
// filled in either case but reaches the sense only when withPointer is set. The status comes back
// unchanged, so a caller can refuse in one return statement.
opStatus refuse_Parameter(ScsiIoCtx* ctx, uint8_t asc, uint16_t fieldPointer, bool withPointer, opStatus status)
{
    std::array<uint8_t, 8> descriptor{};
    set_Field_Pointer_Descriptor(descriptor.data(), false, 7, fieldPointer);
    set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, asc, 0x00, withPointer ? descriptor.data() : nullptr);
    return status;
}

// Fills blocks with one block of data, written as chunks of that block
// repeated.
// The default timeout of every command raised for the life of the object
// (restored afterwards): a foreground fill answers only when it is done.
class tTimeoutOverride
{
public:
    // Remembers the old timeout before the body changes it: members are initialised first, and the
    // body then reads previous. The device must outlive this object, because the destructor writes
    // to it.
    tTimeoutOverride(tDevice* target, uint64_t seconds)
        : device(target), previous(target->drive_info.defaultTimeoutSeconds)
    {
        // The limit is only ever raised: with a previous timeout of 60, a request for 15 keeps 60
        // and one for 900 sets 900. The comparison runs in 64 bits and is capped at UINT32_MAX, so
        // a huge estimate cannot wrap to a short timeout in the 32-bit field.
        target->drive_info.defaultTimeoutSeconds =
            static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(seconds, previous), UINT32_MAX));
    }
    ~tTimeoutOverride() { device->drive_info.defaultTimeoutSeconds = previous; }
    // A copy would restore the timeout a second time, possibly in the middle of another command,
    // so copying is ruled out.
    tTimeoutOverride(const tTimeoutOverride&) = delete;
    tTimeoutOverride& operator=(const tTimeoutOverride&) = delete;

private:
    tDevice* device;
    uint32_t previous;
};

// SCT WRITE SAME in the foreground: the drive answers when the range is
// written, so the command may take as long as the fill may.
opStatus sct_Fill(ScsiIoCtx* ctx, uint16_t function, uint64_t lba, uint64_t blocks, uint8_t* pattern,
                  uint64_t patternLength)
{
    tDevice* device = ctx->device;
    // This has to stay a named local. It lives until the return expression below has been
    // evaluated, so the raised timeout covers the whole command and is put back on success and
    // failure alike.
    const tTimeoutOverride limit(device, longest_Write_Seconds(device, blocks));
    return ata_Result(ctx, send_ATA_SCT_Write_Same(device, function, lba, blocks, pattern, patternLength));
}

// Builds a buffer holding the block many times over and lets satl_Write_Pattern_Command walk the
// range with it, which saves sending one command per block. The block must hold at least one
// logical block of bytes, since that much is copied for every repeat.
opStatus fill_With_Block(ScsiIoCtx* ctx, uint64_t lba, uint64_t blocks, std::span<const uint8_t> block)
{
    const uint32_t blockSize = logical_Block_Size(ctx->device);
    // A short fill gets a buffer no larger than itself, and the lower bound of 1 keeps the
    // allocation from being empty. Filling 10 blocks allocates 10; filling 1000 allocates 128,
    // which gives seven full writes and a last one of 104 blocks.
    const uint64_t chunkBlocks = std::min<uint64_t>(std::max<uint64_t>(blocks, 1), FILL_CHUNK_BLOCKS);
    tAlignedBuffer fill = make_Zeroed_Aligned_Buffer(chunkBlocks * blockSize, ctx->device->os_info.minimumAlignment);
    if (!fill)
    {
        return invalid_Cdb(ctx, STATUS_MEMORY_FAILURE);
    }
    for (uint64_t index = 0; index < chunkBlocks; ++index)
    {
        std::copy_n(block.begin(), blockSize, fill.get() + index * blockSize);
    }
    return satl_Write_Pattern_Command(ctx, lba, blocks, fill.get(), static_cast<uint32_t>(chunkBlocks * blockSize));
}
} // namespace

// Both bits of the mask must be set, bit 0 for SCT itself and bit 2 for its WRITE SAME. A word of
// 0x0001 has SCT but does not qualify, while 0x0025 does.
bool sct_Write_Same_Supported(const tDevice* device)
{
    const uint16_t value = word(device, 206);
    return is_ATA_Identify_Word_Valid(value) && (value & 0x0005) == 0x0005;
}

// Polls the drive's SCT status once a second until the last SCT command ends. STATUS_SUCCESS means
// it completed, STATUS_IN_PROGRESS that the time ran out while it was still running, and
// STATUS_FAILURE that the status could not be read or understood, or that it holds another code.
opStatus wait_For_SCT_Command(tDevice* device, uint64_t limitSeconds)
{
    constexpr uint16_t SCT_COMPLETED = 0x0000;
    constexpr uint16_t SCT_IN_PROGRESS = 0xFFFF;
    constexpr uint32_t POLL_SECONDS = 1;
    const tDeadline deadline(limitSeconds);
    tAlignedBuffer status = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (!status)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const std::span<const uint8_t> sector(status.get(), 512);
    for (;;)
    {
        if (send_ATA_SCT_Status(device, status.get(), 512) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        // The extended status code of the last SCT command, in a defined
        // layout only: a sector of another version tells nothing of it.
        if (!sct_Status_Layout_Known(le16_At(sector, 0)))
        {
            return STATUS_FAILURE;
        }
        const uint16_t code = le16_At(sector, 14);
        if (code == SCT_COMPLETED)
        {
            return STATUS_SUCCESS;
        }
        if (code != SCT_IN_PROGRESS)
        {
            return STATUS_FAILURE;
        }
        // The deadline is tested only after a status has been read, so even a limit of 0 seconds
        // gets one real answer from the drive.
        if (deadline.passed())
        {
            return STATUS_IN_PROGRESS;
        }
        (void)sleep_Seconds(POLL_SECONDS);
    }
}

// Writes the range in steps of as many whole blocks as the pattern holds, starting each write at
// the beginning of the pattern. Bytes beyond the last whole block of the pattern are not used. A
// failed write ends the fill at once, and the blocks written before it stay written.
opStatus satl_Write_Pattern_Command(ScsiIoCtx* ctx, uint64_t lba, uint64_t blocks, uint8_t* pattern,
                                    uint32_t patternLength)
{
    const uint32_t blockSize = logical_Block_Size(ctx->device);
    const uint64_t chunk = patternLength / blockSize;
    if (blocks == 0)
    {
        return STATUS_SUCCESS;
    }
    // A pattern of less than one block writes nothing and would never end.
    if (chunk == 0 || pattern == nullptr)
    {
        return invalid_Cdb(ctx, STATUS_BAD_PARAMETER);
    }
    opStatus refusal = STATUS_SUCCESS;
    if (!range_On_Drive(ctx, lba, blocks, &refusal))
    {
        return refusal;
    }
    // The sum is formed only after range_On_Drive has accepted the range.
    const uint64_t end = lba + blocks;
    opStatus status = STATUS_SUCCESS;
    for (uint64_t current = lba; current < end;)
    {
        // The last write is cut to what is left: 300 blocks with a pattern of 128 go out as 128,
        // 128 and 44.
        const uint64_t count = std::min(chunk, end - current);
        status = satl_Write_Command(ctx, current, pattern, static_cast<uint32_t>(count * blockSize), false);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
        current += count;
    }
    return status;
}

// Checks the CDB field by field, works out the range, then picks the way to fill it. A caller's
// block goes through SCT WRITE SAME if the drive has it, otherwise through repeated writes. For a
// zero fill without data, the zero command is tried first, then SCT, then repeated writes of a
// zeroed block.
opStatus translate_Write_Same(tDevice* device, ScsiIoCtx* ctx)
{
    const bool sixteen = ctx->cdb[0] == 0x93;
    const uint8_t flags = ctx->cdb[1];
    const bool unmap = (flags & 0x08) != 0;
    if ((flags & 0xE0) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 7);
    }
    if ((flags & 0x10) != 0 && !unmap)
    {
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    if (!unmap)
    {
        if ((flags & 0x04) != 0)
        {
            return invalid_Cdb_Field(ctx, 1, 2);
        }
        if ((flags & 0x02) != 0)
        {
            return invalid_Cdb_Field(ctx, 1, 1);
        }
    }
    else
    {
        if (!trims(device) || (flags & 0x02) != 0)
        {
            return invalid_Cdb_Field(ctx, 1, 3);
        }
        if ((flags & 0x04) != 0)
        {
            return invalid_Cdb_Field(ctx, 1, 2);
        }
    }
    if (!sixteen && (flags & 0x01) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 0);
    }
    const uint8_t groupByte = sixteen ? 14 : 6;
    const uint8_t group = ctx->cdb[groupByte];
    if (group != 0)
    {
        // Bits 7 and 6 are reported as themselves; anything lower belongs to the group number and
        // is reported at that field's top bit. A byte of 0x03 therefore points at bit 5.
        return invalid_Cdb_Field(ctx, groupByte, (group & 0x80) != 0 ? 7 : ((group & 0x40) != 0 ? 6 : 5));
    }
    if (unmap)
    {
        return invalid_Cdb_Field(ctx, 1, 3);
    }
    const std::span<const uint8_t> cdb(ctx->cdb, ctx->cdbLength);
    const uint64_t lba = sixteen ? be64_At(cdb, 2) : be32_At(cdb, 2);
    uint64_t blocks = sixteen ? be32_At(cdb, 10) : be16_At(cdb, 7);
    const uint64_t maxLba = device->drive_info.deviceMaxLBA;
    opStatus refusal = STATUS_SUCCESS;
    if (blocks == 0)
    {
        // A block count of 0 means up to the end of the drive. The LBA must be checked first, or
        // the subtraction below would wrap. With a last LBA of 999 and a start of 900, the count
        // becomes 100.
        if (lba > maxLba)
        {
            return lba_Out_Of_Range(ctx, STATUS_BAD_PARAMETER);
        }
        blocks = maxLba - lba + 1;
    }
    if (!range_On_Drive(ctx, lba, blocks, &refusal))
    {
        return refusal;
    }
    const bool noDataOut = sixteen && (flags & 0x01) != 0;
    const uint32_t blockSize = logical_Block_Size(device);
    if (!noDataOut)
    {
        // The data-out buffer must hold the one block that is repeated.
        if (ctx->pdata == nullptr || ctx->dataLength < blockSize)
        {
            return invalid_Cdb(ctx, STATUS_BAD_PARAMETER);
        }
        if (sct_Write_Same_Supported(device))
        {
            return sct_Fill(ctx, 0x0102, lba, blocks, ctx->pdata, 1);
        }
        return fill_With_Block(ctx, lba, blocks, {ctx->pdata, blockSize});
    }
    // The command takes a 16-bit count, so the bound keeps the cast from losing bits. Longer
    // ranges fall through to the methods below.
    if (device->drive_info.softSATFlags.zeroExtSupported && blocks < 65535)
    {
        return ata_Result(ctx, ata_Zeros_Ext(device, static_cast<uint16_t>(blocks), lba, false));
    }
    if (sct_Write_Same_Supported(device))
    {
        std::array<uint8_t, 4> zeros{};
        return sct_Fill(ctx, 0x0101, lba, blocks, zeros.data(), zeros.size());
    }
    tAlignedBuffer zeroBlock = make_Zeroed_Aligned_Buffer(blockSize, device->os_info.minimumAlignment);
    if (!zeroBlock)
    {
        return invalid_Cdb(ctx, STATUS_MEMORY_FAILURE);
    }
    return fill_With_Block(ctx, lba, blocks, {zeroBlock.get(), blockSize});
}

// Turns the list of 16-byte descriptors into DATA SET MANAGEMENT entries, collected in one buffer
// that is sent whenever it is full and once more at the end. Descriptors are checked as they are
// reached, and a refusal drops the entries still waiting in the buffer.
opStatus translate_Unmap(tDevice* device, ScsiIoCtx* ctx)
{
    for (uint8_t index = 1; index <= 6; ++index)
    {
        const uint8_t value = ctx->cdb[index];
        if (value != 0)
        {
            const uint8_t bit = highest_Bit(value);
            return invalid_Cdb_Field(ctx, index, index == 6 && bit <= 4 ? 5 : bit);
        }
    }
    const std::span<const uint8_t> cdb(ctx->cdb, ctx->cdbLength);
    const uint32_t listLength = be16_At(cdb, 7);
    if (listLength > 0 && listLength < 8)
    {
        return parameter_List_Length_Error(ctx, 7, STATUS_SUCCESS);
    }
    if (listLength == 0 || ctx->pdata == nullptr)
    {
        return STATUS_SUCCESS;
    }
    // The list is read only as far as the caller's buffer goes.
    if (ctx->dataLength < 8)
    {
        return parameter_List_Length_Error(ctx, 7, STATUS_BAD_PARAMETER);
    }
    const std::span<const uint8_t> list(ctx->pdata, ctx->dataLength);
    // Rounds down to whole descriptors: a length of 40 counts as 32, which is two of them.
    const uint32_t descriptorLength = be16_At(list, 2) & ~0x0FU;
    if (descriptorLength == 0)
    {
        return STATUS_SUCCESS;
    }
    // The shorter of the two lengths wins. A CDB length of 24 with 32 bytes of descriptors leaves
    // room for the header and one descriptor.
    const uint32_t used = std::min(listLength, descriptorLength + 8);
    if (used > ctx->dataLength)
    {
        return parameter_List_Length_Error(ctx, 7, STATUS_BAD_PARAMETER);
    }
    const bool xl = device->drive_info.softSATFlags.dataSetManagementXLSupported;
    const uint16_t trimWord = word(device, 105);
    // Word 105 gives how many 512-byte blocks of entries one command may carry; without a valid
    // word a single block is used. A value of 8 makes a 4096-byte buffer with 512 short entries or
    // 256 XL entries.
    const uint32_t trimBlocks = is_ATA_Identify_Word_Valid(trimWord) ? trimWord : 1;
    const uint32_t entrySize = xl ? 16 : 8;
    const uint64_t entriesTotal = static_cast<uint64_t>(512 / entrySize) * trimBlocks;
    const uint32_t bufferSize = trimBlocks * 512;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(bufferSize, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return parameter_List_Length_Error(ctx, 7, STATUS_MEMORY_FAILURE);
    }
    const std::span<uint8_t> entries(buffer.get(), bufferSize);
    uint64_t filled = 0;
    const auto send = [&]() -> opStatus {
        const opStatus status = ata_Data_Set_Management(device, true, buffer.get(), bufferSize, xl);
        if (status != STATUS_SUCCESS)
        {
            rtfr_Sense(ctx);
            return STATUS_FAILURE;
        }
        // The whole buffer is sent every time, so stale entries must be wiped or a later, partly
        // filled buffer would trim the earlier ranges again.
        std::fill(entries.begin(), entries.end(), uint8_t{0});
        filled = 0;
        return STATUS_SUCCESS;
    };
    const uint64_t maxLba = device->drive_info.deviceMaxLBA;
    uint64_t index = 0;
    for (uint32_t offset = 8; offset + 16 <= used; offset += 16, ++index)
    {
        const uint64_t lba = be64_At(list, offset);
        uint64_t count = be32_At(list, offset + 8);
        if (count == 0)
        {
            continue;
        }
        if (lba > maxLba)
        {
            return refuse_Parameter(ctx, 0x21, static_cast<uint16_t>(offset), true, STATUS_FAILURE);
        }
        // Written as a subtraction because lba + count could overflow; count is not 0 here and lba
        // is at most maxLba, so neither side wraps.
        if (count - 1 > maxLba - lba)
        {
            return refuse_Parameter(ctx, 0x21, static_cast<uint16_t>(offset + 8), true, STATUS_FAILURE);
        }
        if (index > entriesTotal || (!xl && count > 64ULL * 65535 * trimBlocks))
        {
            return refuse_Parameter(ctx, 0x26, 0, false, STATUS_FAILURE);
        }
        uint64_t start = lba;
        while (count > 0)
        {
            // The buffer is emptied only when another entry needs room, so a write below never
            // goes past its end, and a buffer filled exactly by the last entry is left for the
            // final send.
            if (filled == entriesTotal)
            {
                if (send() != STATUS_SUCCESS)
                {
                    return STATUS_FAILURE;
                }
            }
            // A short entry has 16 bits for its count, so longer ranges are split: 150000 blocks
            // become 65535, 65535 and 18930.
            const uint64_t piece = xl ? count : std::min<uint64_t>(count, 65535);
            if (xl)
            {
                put_Le(entries, filled * 16, start, 8);
                put_Le(entries, filled * 16 + 8, piece, 8);
            }
            else
            {
                // The count sits in the top 16 bits and the LBA in the lower 48, stored as one
                // little-endian number.
                put_Le(entries, filled * 8, (piece << 48) | start, 8);
            }
            ++filled;
            start += piece;
            count -= piece;
        }
    }
    if (send() != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

// Tests each listed block with a read and leaves readable ones untouched. An unreadable block is
// overwritten with zeros, so its old content is given up, and must then pass a second read.
// Entries are handled in order, so a bad LBA or a failed block stops the run after the earlier
// ones were already dealt with.
opStatus translate_Reassign_Blocks(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0xFC) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xFC));
    }
    for (uint8_t index = 2; index <= 4; ++index)
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    const bool longLba = (ctx->cdb[1] & 0x02) != 0;
    const bool longList = (ctx->cdb[1] & 0x01) != 0;
    // The header is read only when the caller's buffer has it.
    if (ctx->pdata == nullptr || ctx->dataLength < 4)
    {
        return parameter_List_Length_Error(ctx, 7, STATUS_BAD_PARAMETER);
    }
    const std::span<const uint8_t> list(ctx->pdata, ctx->dataLength);
    const uint64_t listLength = (longLba || longList) ? be32_At(list, 0) : be16_At(list, 2);
    const uint32_t step = longLba ? 8 : 4;
    const uint32_t blockSize = logical_Block_Size(device);
    tAlignedBuffer zeros = make_Zeroed_Aligned_Buffer(blockSize, device->os_info.minimumAlignment);
    if (!zeros)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const bool extended = word_Valid_14(device, 83) && word_Bit(device, 83, 10);
    // The list ends at the caller's buffer or at its own stated length after the 4-byte header,
    // whichever comes first. The loop takes whole entries only: with 4-byte entries and an end of
    // 14, those at 4 and 8 are used and the last two bytes ignored.
    const uint64_t end = std::min<uint64_t>(ctx->dataLength, listLength + 4);
    for (uint64_t offset = 4; offset + step <= end; offset += step)
    {
        const uint64_t lba = get_Be(list, offset, step);
        if (lba > device->drive_info.deviceMaxLBA)
        {
            return lba_Out_Of_Range(ctx, STATUS_FAILURE);
        }
        if (ata_Read_Verify_Sectors(device, extended, 1, lba) == STATUS_SUCCESS)
        {
            continue;
        }
        if (ata_Write_LBAs(device, lba, false, zeros.get(), blockSize) != STATUS_SUCCESS ||
            ata_Read_Verify_Sectors(device, extended, 1, lba) != STATUS_SUCCESS)
        {
            set_Sense(ctx, SENSE_KEY_MEDIUM_ERROR, 0x11, 0x04);
            return STATUS_FAILURE;
        }
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}
} // namespace sat
