// Block commands: READ, WRITE, VERIFY and WRITE AND VERIFY in their CDB
// sizes, SYNCHRONIZE CACHE and WRITE LONG, answered with the ATA read, write,
// verify, flush and write uncorrectable commands. Every transfer is checked
// against the drive's range and the caller's buffer before a byte moves.
#include "sat_internal.h"

#include <algorithm>
#include <span>

#include "ata_rw_cmds.h"
#include "byte_order.h"

namespace sat
{
namespace
{
// Turns block CDBs into ATA commands in stages. A table row says where a CDB keeps its fields,
// parse_Block_Cdb uses it to fill a tBlockRequest, and the block limit, range and buffer checks
// run before the matching ATA command is chosen by the drive's 48-bit and DMA support. WRITE and
// VERIFY pass through satl_Write_Command and satl_Read_Verify_Command, which take plain LBA and
// byte values and repeat the limit and range checks. SYNCHRONIZE CACHE and WRITE LONG read their
// CDB bytes directly. A refusal travels back as sense data in the context plus an opStatus, which
// can be STATUS_SUCCESS.
enum class eKind : uint8_t
{
    READ,
    WRITE,
    VERIFY,
    WRITE_AND_VERIFY,
};

// Where a block CDB keeps its fields (group byte 0: none).
struct tBlockCdb
{
    uint8_t opcode;
    eKind kind;
    uint8_t lbaOffset;
    uint8_t lbaWidth;
    uint8_t lengthOffset;
    uint8_t lengthWidth;
    uint8_t groupByte;
};

// Columns follow tBlockCdb. Opcode 0x28, for example, has a 4-byte LBA at byte 2, a 2-byte length
// at byte 7 and its group number in byte 6. Opcodes must stay unique, because find_Layout returns
// the first match.
constexpr tBlockCdb blockCdbs[] = {
    {0x08, eKind::READ, 1, 3, 4, 1, 0},
    {0x28, eKind::READ, 2, 4, 7, 2, 6},
    {0xA8, eKind::READ, 2, 4, 6, 4, 10},
    {0x88, eKind::READ, 2, 8, 10, 4, 14},
    {0x0A, eKind::WRITE, 1, 3, 4, 1, 0},
    {0x2A, eKind::WRITE, 2, 4, 7, 2, 6},
    {0xAA, eKind::WRITE, 2, 4, 6, 4, 10},
    {0x8A, eKind::WRITE, 2, 8, 10, 4, 14},
    {0x2F, eKind::VERIFY, 2, 4, 7, 2, 6},
    {0xAF, eKind::VERIFY, 2, 4, 6, 4, 10},
    {0x8F, eKind::VERIFY, 2, 8, 10, 4, 14},
    {0x2E, eKind::WRITE_AND_VERIFY, 2, 4, 7, 2, 6},
    {0xAE, eKind::WRITE_AND_VERIFY, 2, 4, 6, 4, 10},
    {0x8E, eKind::WRITE_AND_VERIFY, 2, 8, 10, 4, 14},
};

struct tBlockRequest
{
    // Points into the static blockCdbs table, so it needs no release. transfer_Allowed
    // dereferences it, so a request must come out of parse_Block_Cdb before it is used there.
    const tBlockCdb* layout = nullptr;
    uint64_t lba = 0;
    uint64_t blocks = 0;
    bool fua = false;
    uint8_t byteCheck = 0;
};

std::span<const uint8_t> cdb_Bytes(const ScsiIoCtx* ctx)
{
    return {ctx->cdb, ctx->cdbLength};
}

const tBlockCdb* find_Layout(const ScsiIoCtx* ctx)
{
    for (const tBlockCdb& row : blockCdbs)
    {
        if (row.opcode == ctx->cdb[0])
        {
            return &row;
        }
    }
    return nullptr;
}

// The CDB checks every block command shares. True with the request filled;
// false with *status set (the refusal's, or SUCCESS for a length of 0).
bool parse_Block_Cdb(ScsiIoCtx* ctx, tBlockRequest& request, opStatus refusedStatus, opStatus* status)
{
    const tBlockCdb* layout = find_Layout(ctx);
    // The CDB must reach the end of its length field: 7 + 2 = 9 bytes for opcode 0x28, 10 + 4 = 14
    // for 0x88.
    if (layout == nullptr || ctx->cdbLength < layout->lengthOffset + layout->lengthWidth)
    {
        *status = invalid_Operation_Code(ctx, STATUS_BAD_PARAMETER);
        return false;
    }
    request.layout = layout;
    const uint8_t byte1 = ctx->cdb[1];
    // Group byte 0 doubles as the mark of the 6-byte form, whose byte 1 carries high LBA bits
    // instead of flags.
    const bool sixByte = layout->groupByte == 0;
    const bool verifies = layout->kind == eKind::VERIFY || layout->kind == eKind::WRITE_AND_VERIFY;
    if (sixByte)
    {
        if ((byte1 & 0xE0) != 0)
        {
            *status = invalid_Cdb_Field(ctx, 1, highest_Bit(byte1 & 0xE0), refusedStatus);
            return false;
        }
    }
    else if (verifies && (byte1 & 0x08) != 0)
    {
        *status = invalid_Cdb_Field(ctx, 1, 3, refusedStatus);
        return false;
    }
    else if ((byte1 & 0x01) != 0)
    {
        *status = invalid_Cdb_Field(ctx, 1, highest_Bit(byte1), refusedStatus);
        return false;
    }
    else if (!verifies && (byte1 & 0x04) != 0)
    {
        *status = invalid_Cdb_Field(ctx, 1, 2, refusedStatus);
        return false;
    }
    if (!sixByte && (ctx->cdb[layout->groupByte] & 0xC0) != 0)
    {
        *status = invalid_Cdb_Field(ctx, layout->groupByte, highest_Bit(ctx->cdb[layout->groupByte] & 0xC0),
                                    refusedStatus);
        return false;
    }
    const std::span<const uint8_t> cdb = cdb_Bytes(ctx);
    request.lba = get_Be(cdb, layout->lbaOffset, layout->lbaWidth);
    request.blocks = get_Be(cdb, layout->lengthOffset, layout->lengthWidth);
    if (sixByte)
    {
        request.lba &= 0x1FFFFF;
        // A length of 0 in the 6-byte form means 256 blocks. This must run before the zero test
        // below, which would otherwise end such a command as a success with nothing transferred.
        if (request.blocks == 0)
        {
            request.blocks = 256;
        }
    }
    request.fua = !sixByte && !verifies && (byte1 & 0x08) != 0;
    // BYTCHK sits in bits 2-1 of byte 1, so 0x02 gives 1 and 0x06 gives 3. Reads and plain writes
    // carry 0.
    request.byteCheck = verifies ? static_cast<uint8_t>((byte1 >> 1) & 0x03) : 0;
    if (request.blocks == 0)
    {
        *status = STATUS_SUCCESS;
        // False here means the command is already finished, not refused: callers return the
        // SUCCESS at once, without a range or buffer check.
        return false;
    }
    // 65536 is the most a 16-bit count can express, with 0 standing for it. The refusal here
    // reports STATUS_SUCCESS with the sense, whatever refusedStatus the caller chose.
    if (request.blocks > 65536)
    {
        *status = invalid_Cdb_Field(ctx, layout->lengthOffset, 7, STATUS_SUCCESS);
        return false;
    }
    return true;
}

// The count register of a transfer: the largest transfer of the form goes as 0.
uint16_t count_Field(uint64_t blocks)
{
    // 65536 (0x10000) masks to 0, while 65535 passes unchanged. A block count of 0 would look like
    // the largest transfer, so it must be stopped earlier.
    return static_cast<uint16_t>(blocks & 0xFFFF);
}

opStatus read_Into(tDevice* device, uint64_t lba, uint8_t* buffer, uint32_t bytes)
{
    const bool extended = uses_48_Bit(device);
    return uses_DMA(device) ? ata_Read_DMA(device, lba, buffer, bytes, extended)
                            : ata_Read_Sectors(device, lba, buffer, bytes, extended);
}

// The range check and the caller's buffer check of a transfer: nothing is
// sent for a range off the drive (which would wrap or land elsewhere) or a
// buffer shorter than the blocks.
bool transfer_Allowed(ScsiIoCtx* ctx, const tBlockRequest& request, bool needsBuffer, opStatus* refusal)
{
    if (!range_On_Drive(ctx, request.lba, request.blocks, refusal))
    {
        return false;
    }
    // VERIFY passes false: without a byte check it moves no host data, and with one compare_Range
    // makes its own buffer check, which asks for a single block when BYTCHK is 3.
    if (needsBuffer)
    {
        return buffer_Holds(ctx, request.blocks * logical_Block_Size(ctx->device), request.layout->lengthOffset, refusal);
    }
    return true;
}

bool too_Many_Blocks(const tDevice* device, uint64_t blocks)
{
    return blocks > max_Transfer_Blocks(device);
}

// Reads the range back and compares it with the data-out buffer: the whole
// buffer (BYTCHK 1) or its first block against every block (BYTCHK 3).
opStatus compare_Range(ScsiIoCtx* ctx, uint64_t lba, uint32_t bytes, uint8_t byteCheck)
{
    tDevice* device = ctx->device;
    const uint32_t blockSize = logical_Block_Size(device);
    // For 8 blocks of 512 bytes, BYTCHK 1 needs 4096 bytes from the caller and BYTCHK 3 needs 512.
    // Callers pass only 1 or 3; any value other than 1 is handled as 3.
    const uint32_t expected = byteCheck == 1 ? bytes : blockSize;
    if (ctx->pdata == nullptr || ctx->dataLength < expected)
    {
        return invalid_Cdb(ctx, STATUS_BAD_PARAMETER);
    }
    // The drive's data goes into a separate buffer, because ctx->pdata holds the expected bytes
    // and must survive the read.
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(bytes, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return invalid_Cdb(ctx, STATUS_MEMORY_FAILURE);
    }
    const opStatus read = read_Into(device, lba, buffer.get(), bytes);
    if (read != STATUS_SUCCESS)
    {
        return ata_Result(ctx, read);
    }
    bool same = true;
    // Steps one block at a time and stops at the first difference. bytes must be a whole number of
    // blocks, or the last comparison would run past the buffer; the translate functions ensure
    // this by multiplying blocks by the block size.
    for (uint32_t offset = 0; offset < bytes && same; offset += blockSize)
    {
        const uint8_t* wanted = ctx->pdata + (byteCheck == 1 ? offset : 0);
        same = std::equal(buffer.get() + offset, buffer.get() + offset + blockSize, wanted);
    }
    if (!same)
    {
        // The read itself succeeded, so there is no ATA error to translate and the miscompare
        // sense is set by hand.
        set_Sense(ctx, SENSE_KEY_MISCOMPARE, 0x1D, 0x00);
        return STATUS_FAILURE;
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

// The drive reads the range and reports only whether it could; no data comes back, so neither a
// host buffer nor a byte count is needed.
opStatus medium_Verify(ScsiIoCtx* ctx, uint64_t lba, uint64_t blocks)
{
    tDevice* device = ctx->device;
    const opStatus status = ata_Read_Verify_Sectors(device, uses_48_Bit(device), count_Field(blocks), lba);
    return ata_Result(ctx, status);
}

// The refusal of WRITE AND VERIFY's fields is SUCCESS with the sense.
opStatus write_And_Verify_Body(ScsiIoCtx* ctx, const tBlockRequest& request)
{
    tDevice* device = ctx->device;
    opStatus refusal = STATUS_SUCCESS;
    if (too_Many_Blocks(device, request.blocks))
    {
        return invalid_Cdb(ctx, STATUS_SUCCESS);
    }
    if (!transfer_Allowed(ctx, request, true, &refusal))
    {
        return refusal;
    }
    const uint32_t bytes = static_cast<uint32_t>(request.blocks * logical_Block_Size(device));
    const bool extended = uses_48_Bit(device);
    const opStatus written = uses_DMA(device) ? ata_Write_DMA(device, request.lba, ctx->pdata, bytes, extended, false)
                                              : ata_Write_Sectors(device, request.lba, ctx->pdata, bytes, extended);
    // Verification starts only after a good write; a failed write is answered with its own result
    // and nothing is read back.
    if (written != STATUS_SUCCESS)
    {
        return ata_Result(ctx, written);
    }
    switch (request.byteCheck)
    {
    case 0:
        return medium_Verify(ctx, request.lba, request.blocks);
    case 2:
        return invalid_Cdb_Field(ctx, 1, 2, STATUS_SUCCESS);
    // Only 1 and 3 arrive here, as byteCheck is a two-bit value and 0 and 2 have their own cases.
    default:
        return compare_Range(ctx, request.lba, bytes, request.byteCheck);
    }
}
} // namespace

// Repeats the limit and range checks because it can be called without a parsed CDB. It does not
// check data, so the caller must supply at least bytes readable bytes; translate_Write does so
// through transfer_Allowed.
opStatus satl_Write_Command(ScsiIoCtx* ctx, uint64_t lba, uint8_t* data, uint32_t bytes, bool fua)
{
    tDevice* device = ctx->device;
    const uint32_t blockSize = logical_Block_Size(device);
    const uint64_t blocks = bytes / blockSize;
    if (blocks == 0 || bytes % blockSize != 0 || too_Many_Blocks(device, blocks))
    {
        return invalid_Cdb(ctx, STATUS_SUCCESS);
    }
    opStatus refusal = STATUS_SUCCESS;
    if (!range_On_Drive(ctx, lba, blocks, &refusal))
    {
        return refusal;
    }
    const bool extended = uses_48_Bit(device);
    opStatus status = STATUS_SUCCESS;
    // FUA takes one of two routes. The 48-bit DMA write carries it in the command itself. The
    // 28-bit DMA write and both sector writes have no such flag, so a successful write is followed
    // by a verify of the same range, whose status then becomes the answer.
    if (uses_DMA(device))
    {
        status = ata_Write_DMA(device, lba, data, bytes, extended, fua && extended);
        if (status == STATUS_SUCCESS && fua && !extended)
        {
            status = ata_Read_Verify_Sectors(device, false, count_Field(blocks), lba);
        }
    }
    else
    {
        status = ata_Write_Sectors(device, lba, data, bytes, extended);
        if (status == STATUS_SUCCESS && fua)
        {
            status = ata_Read_Verify_Sectors(device, extended, count_Field(blocks), lba);
        }
    }
    return ata_Result(ctx, status);
}

opStatus satl_Read_Verify_Command(ScsiIoCtx* ctx, uint64_t lba, uint32_t bytes, uint8_t byteCheck)
{
    tDevice* device = ctx->device;
    const uint64_t blocks = bytes / logical_Block_Size(device);
    if (too_Many_Blocks(device, blocks))
    {
        return invalid_Cdb(ctx, STATUS_SUCCESS);
    }
    opStatus refusal = STATUS_SUCCESS;
    if (!range_On_Drive(ctx, lba, blocks, &refusal))
    {
        return refusal;
    }
    switch (byteCheck)
    {
    case 0:
        return medium_Verify(ctx, lba, blocks);
    case 1:
    case 3:
        return compare_Range(ctx, lba, bytes, byteCheck);
    default:
        return invalid_Cdb(ctx, STATUS_SUCCESS);
    }
}

// Sizes are taken from device here but from ctx->device in the helpers, so both must name the same
// drive.
opStatus translate_Read(tDevice* device, ScsiIoCtx* ctx)
{
    tBlockRequest request;
    opStatus status = STATUS_SUCCESS;
    if (!parse_Block_Cdb(ctx, request, STATUS_NOT_SUPPORTED, &status))
    {
        return status;
    }
    if (too_Many_Blocks(device, request.blocks))
    {
        return invalid_Cdb(ctx, STATUS_SUCCESS);
    }
    if (!transfer_Allowed(ctx, request, true, &status))
    {
        return status;
    }
    // The product fits in 32 bits because the parser caps the count: 65536 blocks of 4096 bytes
    // are 268435456 bytes.
    const uint32_t bytes = static_cast<uint32_t>(request.blocks * logical_Block_Size(device));
    if (request.fua && write_Cache_Enabled(device))
    {
        // Only the read's outcome is the answer.
        (void)ata_Read_Verify_Sectors(device, uses_48_Bit(device), count_Field(request.blocks), request.lba);
    }
    const opStatus read = read_Into(device, request.lba, ctx->pdata, bytes);
    // Bytes are recorded as answered only after a good read, so a failed one does not claim data
    // in the caller's buffer.
    if (read == STATUS_SUCCESS)
    {
        record_Answered(ctx, bytes);
    }
    return ata_Result(ctx, read);
}

opStatus translate_Write(tDevice* device, ScsiIoCtx* ctx)
{
    tBlockRequest request;
    opStatus status = STATUS_SUCCESS;
    if (!parse_Block_Cdb(ctx, request, STATUS_NOT_SUPPORTED, &status))
    {
        return status;
    }
    if (too_Many_Blocks(device, request.blocks))
    {
        return invalid_Cdb(ctx, STATUS_SUCCESS);
    }
    if (!transfer_Allowed(ctx, request, true, &status))
    {
        return status;
    }
    const uint32_t bytes = static_cast<uint32_t>(request.blocks * logical_Block_Size(device));
    return satl_Write_Command(ctx, request.lba, ctx->pdata, bytes, request.fua);
}

opStatus translate_Verify(tDevice* device, ScsiIoCtx* ctx)
{
    tBlockRequest request;
    opStatus status = STATUS_SUCCESS;
    if (!parse_Block_Cdb(ctx, request, STATUS_NOT_SUPPORTED, &status))
    {
        return status;
    }
    // The reserved value 2 is refused before any range check, pointing at bit 2, the upper bit of
    // the field.
    if (request.byteCheck == 2)
    {
        return invalid_Cdb_Field(ctx, 1, 2, STATUS_NOT_SUPPORTED);
    }
    if (too_Many_Blocks(device, request.blocks))
    {
        return invalid_Cdb(ctx, STATUS_SUCCESS);
    }
    if (!transfer_Allowed(ctx, request, false, &status))
    {
        return status;
    }
    const uint32_t bytes = static_cast<uint32_t>(request.blocks * logical_Block_Size(device));
    return satl_Read_Verify_Command(ctx, request.lba, bytes, request.byteCheck);
}

opStatus translate_Write_And_Verify(tDevice*, ScsiIoCtx* ctx)
{
    const tBlockCdb* layout = find_Layout(ctx);
    // The shared parser accepts every opcode in the table, so without this test a READ or VERIFY
    // CDB arriving here would be carried out as a write.
    if (layout == nullptr || layout->kind != eKind::WRITE_AND_VERIFY)
    {
        return invalid_Operation_Code(ctx, STATUS_BAD_PARAMETER);
    }
    tBlockRequest request;
    opStatus status = STATUS_SUCCESS;
    // Unlike the other translate functions, this one passes STATUS_SUCCESS as the refused status,
    // so a bad field is visible only in the sense data.
    if (!parse_Block_Cdb(ctx, request, STATUS_SUCCESS, &status))
    {
        return status;
    }
    return write_And_Verify_Body(ctx, request);
}

// The CDB's LBA and block count are not looked at: the flush command takes no range and covers the
// drive's whole cache.
opStatus translate_Synchronize_Cache(tDevice* device, ScsiIoCtx* ctx)
{
    if (ctx->cdb[0] == 0x35)
    {
        if (ctx->cdb[1] != 0 || ctx->cdb[6] != 0)
        {
            return invalid_Cdb(ctx, STATUS_SUCCESS);
        }
    }
    else if (ctx->cdb[1] != 0)
    {
        return invalid_Cdb_Byte(ctx, 1, STATUS_SUCCESS);
    }
    else if (ctx->cdb[14] != 0)
    {
        return invalid_Cdb_Byte(ctx, 14, STATUS_SUCCESS);
    }
    // Word 83 bit 13 reports the 48-bit flush and bit 12 the 28-bit one. The extended form is used
    // when both are present, and a drive with neither gets SUCCESS with no command sent.
    const bool flushExt = word_Valid_14(device, 83) && word_Bit(device, 83, 13);
    const bool flush = word_Valid_14(device, 83) && word_Bit(device, 83, 12);
    if (!flushExt && !flush)
    {
        return STATUS_SUCCESS;
    }
    return ata_Result(ctx, ata_Flush_Cache_Command(device, flushExt));
}

opStatus translate_Write_Long(tDevice* device, ScsiIoCtx* ctx)
{
    const bool sixteen = ctx->cdb[0] == 0x9F;
    const uint8_t flags = ctx->cdb[1];
    if (!sixteen)
    {
        if ((flags & 0x1F) != 0)
        {
            return invalid_Cdb_Byte(ctx, 1);
        }
        if (ctx->cdb[6] != 0)
        {
            return invalid_Cdb_Byte(ctx, 6);
        }
    }
    else
    {
        for (uint8_t index : {10, 11, 14})
        {
            if (ctx->cdb[index] != 0)
            {
                return invalid_Cdb_Byte(ctx, index);
            }
        }
    }
    // Either word 119 or word 120 may report the command, each trusted only if its own validity
    // bits hold. Reserved CDB bytes are checked before this, so they are refused first even on a
    // drive without support.
    const bool supported = word_86_Extended(device) &&
                           ((word_Valid_14(device, 119) && word_Bit(device, 119, 2)) ||
                            (word_Valid_14(device, 120) && word_Bit(device, 120, 2)));
    if (!supported)
    {
        return invalid_Operation_Code(ctx);
    }
    const std::span<const uint8_t> cdb = cdb_Bytes(ctx);
    const uint16_t lengthField = sixteen ? 12 : 7;
    // No long data is accepted, so the byte transfer length must be 0. Together with the WR_UNCOR
    // test below, this leaves only the marking of a block as uncorrectable.
    if (be16_At(cdb, lengthField) != 0)
    {
        return invalid_Cdb_Field(ctx, lengthField, 7);
    }
    const bool correctionDisabled = (flags & 0x80) != 0;
    const bool writeUncorrectable = (flags & 0x40) != 0;
    const bool physicalBlock = (flags & 0x20) != 0;
    if (!writeUncorrectable)
    {
        return invalid_Cdb_Field(ctx, 1, 6);
    }
    // Bits 3-0 of word 106 give the power of two of logical sectors per physical sector, for
    // example 3 for eight 512-byte sectors in 4096 bytes. With a nonzero value, a request that
    // sets neither COR_DIS nor PBLOCK is refused.
    if (!correctionDisabled && !physicalBlock && (word(device, 106) & 0x000F) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 5);
    }
    const uint64_t lba = sixteen ? be64_At(cdb, 2) : be32_At(cdb, 2);
    opStatus refusal = STATUS_SUCCESS;
    if (!range_On_Drive(ctx, lba, 1, &refusal))
    {
        return refusal;
    }
    // COR_DIS alone selects the kind of error written: flagged when set, pseudo when clear.
    const uint8_t option = correctionDisabled ? ATA_WRITE_UNCORRECTABLE_FLAGGED : ATA_WRITE_UNCORRECTABLE_PSEUDO;
    const opStatus status = ata_Write_Uncorrectable_Ext(device, option, 1, lba);
    // Sense is built from the returned registers on success as well as on failure.
    rtfr_Sense(ctx);
    return status == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
}
} // namespace sat
