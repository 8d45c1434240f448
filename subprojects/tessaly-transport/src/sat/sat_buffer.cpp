// READ BUFFER and WRITE BUFFER: the drive's 512-byte data buffer, the echo
// buffer descriptor, and firmware download and activation by DOWNLOAD
// MICROCODE. A download or buffer write the drive fails is a failure.
#include "sat_internal.h"

#include <algorithm>
#include <array>
#include <span>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "byte_order.h"

namespace sat
{
namespace
{
// Decodes the mode of a READ BUFFER or WRITE BUFFER CDB and runs the matching ATA buffer or
// microcode command. Both entry points call parse first and then switch on the mode. In the write
// direction, each download mode checks drive support, then its CDB fields, and then calls download
// with its own subcommand and rule for reporting changed microcode. An unsupported download mode
// is refused the same way as an unknown one.
constexpr uint32_t DATA_BUFFER_LENGTH = 512;

struct tBufferCdb
{
    uint8_t modeSpecific;
    uint8_t mode;
    uint8_t bufferId;
    uint32_t offset;
    uint32_t length;
};

// Byte 1 holds two fields: 0xAD splits into mode specific 5 and mode 0x0D. Offset and length are
// 3-byte big-endian values at bytes 3 and 6, so neither exceeds 0xFFFFFF.
tBufferCdb parse(const ScsiIoCtx* ctx)
{
    const std::span<const uint8_t> cdb(ctx->cdb, ctx->cdbLength);
    return {static_cast<uint8_t>(ctx->cdb[1] >> 5), static_cast<uint8_t>(ctx->cdb[1] & 0x1F), ctx->cdb[2],
            static_cast<uint32_t>(get_Be(cdb, 3, 3)), static_cast<uint32_t>(get_Be(cdb, 6, 3))};
}

// One of the three sources is enough: word 83, word 86 or the DMA download option.
bool download_Supported(const tDevice* device)
{
    return (word_Valid_14(device, 83) && word_Bit(device, 83, 0)) ||
           (is_ATA_Identify_Word_Valid(word(device, 86)) && word_Bit(device, 86, 0)) ||
           device->drive_info.ata_Options.downloadMicrocodeDMASupported;
}

bool segmented_Supported(const tDevice* device)
{
    if (!word_86_Extended(device))
    {
        return false;
    }
    // Word 120 is consulted only when word 119 is not valid. A valid word 119 with bit 4 clear
    // therefore settles the answer as no.
    const unsigned index = word_Valid_14(device, 119) ? 119 : 120;
    return word_Valid_14(device, index) && word_Bit(device, index, 4);
}

// The block count of an offset download: whole 512-byte blocks within the
// drive's segment limits (words 234-235 where valid).
bool segment_Fits(const tDevice* device, const tBufferCdb& request)
{
    if (request.offset % 512 != 0 || request.length % 512 != 0)
    {
        return false;
    }
    const uint32_t blocks = request.length / 512;
    const uint16_t minimum = word(device, 234);
    const uint16_t maximum = word(device, 235);
    // Each limit applies only if its word is valid. With a minimum of 8 and a maximum of 128, a
    // length of 4096 bytes (8 blocks) fits and 2048 bytes (4 blocks) does not.
    if (is_ATA_Identify_Word_Valid(minimum) && blocks < minimum)
    {
        return false;
    }
    return !(is_ATA_Identify_Word_Valid(maximum) && blocks > maximum);
}

// The command has succeeded, so the status stays SUCCESS while a unit attention sense tells the
// host that the microcode is different.
opStatus microcode_Changed(ScsiIoCtx* ctx)
{
    set_Sense(ctx, 0x06, 0x3F, 0x01);
    return STATUS_SUCCESS;
}

// The two flags decide the sense after a good download: alwaysChanged reports new microcode
// unconditionally, changedOnCount2 only when the drive's returned count register is 2. With
// neither, the answer is no sense.
opStatus download(tDevice* device, ScsiIoCtx* ctx, uint8_t subcommand, const tBufferCdb& request, bool changedOnCount2,
                  bool alwaysChanged)
{
    const uint32_t blocks = request.length / 512;
    // The image comes only from the caller's buffer, and only as far as it goes.
    if (request.length != 0 && (ctx->pdata == nullptr || ctx->dataLength < request.length))
    {
        return invalid_Cdb_Field(ctx, 6, 7, STATUS_BAD_PARAMETER);
    }
    if (blocks > 0xFFFF || request.offset / 512 > 0xFFFF)
    {
        return invalid_Cdb_Field(ctx, 6, 7);
    }
    // Activation carries no image, so a length of 0 sends a null pointer. The drive takes block
    // count and offset in 512-byte units: an offset of 0x10000 goes as 128.
    const opStatus status = ata_Download_Microcode(
        device, subcommand, static_cast<uint16_t>(blocks), static_cast<uint16_t>(request.offset / 512),
        device->drive_info.ata_Options.downloadMicrocodeDMASupported, request.length != 0 ? ctx->pdata : nullptr,
        request.length, ctx->firstSegment != 0, ctx->lastSegment != 0, ctx->timeout);
    if (status != STATUS_SUCCESS)
    {
        rtfr_Sense(ctx);
        return STATUS_FAILURE;
    }
    if (alwaysChanged || (changedOnCount2 && device->drive_info.lastCommandRTFRs.count == 0x02))
    {
        return microcode_Changed(ctx);
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}
} // namespace

opStatus translate_Read_Buffer(tDevice* device, ScsiIoCtx* ctx)
{
    const tBufferCdb request = parse(ctx);
    switch (request.mode)
    {
    case 0x02: {
        if (request.bufferId != 0)
        {
            return invalid_Cdb_Field(ctx, 2, 7);
        }
        if (request.offset != 0)
        {
            return invalid_Cdb_Field(ctx, 3, 7);
        }
        tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(DATA_BUFFER_LENGTH, device->os_info.minimumAlignment);
        if (!buffer)
        {
            return invalid_Cdb(ctx, STATUS_MEMORY_FAILURE);
        }
        if (ata_Read_Buffer(device, buffer.get(), device->drive_info.ata_Options.readBufferDMASupported) !=
            STATUS_SUCCESS)
        {
            return ata_Result(ctx, STATUS_FAILURE);
        }
        const std::span<const uint8_t> data(buffer.get(), DATA_BUFFER_LENGTH);
        // An allocation length of 0 still returns the data if the host buffer is exactly 512
        // bytes; with another size nothing is copied and the command succeeds.
        if (request.length != 0)
        {
            copy_To_Host(ctx, data, request.length);
        }
        else if (ctx->dataLength == DATA_BUFFER_LENGTH)
        {
            copy_To_Host(ctx, data);
        }
        return STATUS_SUCCESS;
    }
    case 0x03: {
        // An allocation length too short for the 4-byte descriptor is refused, not answered with a
        // shortened one.
        if (request.length < 4)
        {
            return invalid_Cdb_Field(ctx, 6, 7);
        }
        if (request.bufferId != 0)
        {
            return invalid_Cdb_Field(ctx, 2, 7);
        }
        const std::array<uint8_t, 4> descriptor{0x09, 0x00, 0x00, 0x00};
        copy_To_Host(ctx, descriptor, request.length);
        return STATUS_SUCCESS;
    }
    case 0x1C:
        return translate_Read_Error_History(device, ctx);
    default:
        return invalid_Cdb_Field(ctx, 1, 5);
    }
}

opStatus translate_Write_Buffer(tDevice* device, ScsiIoCtx* ctx)
{
    const tBufferCdb request = parse(ctx);
    const bool deferred = device->drive_info.softSATFlags.deferredMicrocodeSupported;
    // Returns the CDB byte of the first field that should be zero but is not, or 0 if all pass.
    // Byte 0 is the opcode, so 0 cannot be mistaken for a field.
    const auto zero_Fields = [&](bool offsetToo, bool lengthZero) -> int {
        if (request.modeSpecific != 0)
        {
            return 1;
        }
        if (request.bufferId != 0)
        {
            return 2;
        }
        if (offsetToo && request.offset != 0)
        {
            return 3;
        }
        if (lengthZero && request.length != 0)
        {
            return 6;
        }
        return 0;
    };
    int badField = 0;
    switch (request.mode)
    {
    case 0x02: {
        badField = zero_Fields(true, false);
        // The length is tested only when the earlier fields passed, so the sense points at the
        // first bad field.
        if (badField == 0 && request.length != DATA_BUFFER_LENGTH)
        {
            badField = 6;
        }
        if (badField != 0)
        {
            return invalid_Cdb_Field(ctx, static_cast<uint16_t>(badField), 7);
        }
        if (ctx->pdata == nullptr || ctx->dataLength < DATA_BUFFER_LENGTH)
        {
            return invalid_Cdb_Field(ctx, 6, 7, STATUS_BAD_PARAMETER);
        }
        tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(DATA_BUFFER_LENGTH, device->os_info.minimumAlignment);
        if (!buffer)
        {
            return invalid_Cdb(ctx, STATUS_MEMORY_FAILURE);
        }
        // The caller's memory may not meet the drive's minimum alignment, so the data is sent from
        // an aligned copy.
        std::copy_n(ctx->pdata, DATA_BUFFER_LENGTH, buffer.get());
        const opStatus status =
            ata_Write_Buffer(device, buffer.get(), device->drive_info.ata_Options.writeBufferDMASupported);
        rtfr_Sense(ctx);
        return status == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
    }
    case 0x05:
        // Leaving the switch leads to the shared refusal at the end, which points at the mode
        // field in byte 1.
        if (!download_Supported(device))
        {
            break;
        }
        badField = zero_Fields(true, false);
        if (badField != 0)
        {
            return invalid_Cdb_Field(ctx, static_cast<uint16_t>(badField), 7);
        }
        return download(device, ctx, 0x07, request, false, true);
    case 0x07:
        if (!download_Supported(device) || !segmented_Supported(device))
        {
            break;
        }
        badField = zero_Fields(false, false);
        if (badField != 0)
        {
            return invalid_Cdb_Field(ctx, static_cast<uint16_t>(badField), 7);
        }
        if (!segment_Fits(device, request))
        {
            return invalid_Cdb_Field(ctx, 6, 7);
        }
        return download(device, ctx, 0x03, request, true, false);
    case 0x0D:
    case 0x0E:
        if (!download_Supported(device) || !deferred)
        {
            break;
        }
        // Mode 0x0D needs bit 2 of mode specific set and bit 1 clear, so 4 and 5 pass while 6 is
        // refused. Mode 0x0E needs the whole field to be 0.
        if (request.mode == 0x0D ? (request.modeSpecific & 0x06) != 0x04 : request.modeSpecific != 0)
        {
            return invalid_Cdb_Field(ctx, 1, 7);
        }
        if (request.bufferId != 0)
        {
            return invalid_Cdb_Field(ctx, 2, 7);
        }
        if (!segment_Fits(device, request))
        {
            return invalid_Cdb_Field(ctx, 6, 7);
        }
        // These modes only store the image for later activation, so neither flag is set and a good
        // download does not report changed microcode.
        return download(device, ctx, 0x0E, request, false, false);
    case 0x0F:
        if (!download_Supported(device) || !deferred)
        {
            break;
        }
        // Activation works on an image the drive already holds, so offset and length must be zero
        // too; download then sends no data.
        badField = zero_Fields(true, true);
        if (badField != 0)
        {
            return invalid_Cdb_Field(ctx, static_cast<uint16_t>(badField), 7);
        }
        return download(device, ctx, 0x0F, request, true, false);
    default:
        break;
    }
    return invalid_Cdb_Field(ctx, 1, 4);
}
} // namespace sat
