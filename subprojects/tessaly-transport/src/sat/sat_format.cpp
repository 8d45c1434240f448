// FORMAT UNIT: an ATA drive has no such command, so the format is emulated:
// the initialization pattern is written over the medium (SCT WRITE SAME, or
// repeated writes) and the medium is certified by verifying it, chunk by
// chunk, rewriting a chunk that cannot be read a bounded number of times.
// Defect lists, protection information and IMMED are refused.
#include "sat_internal.h"

#include <algorithm>
#include <span>

#include "ata_log_sct.h"
#include "byte_order.h"

namespace sat
{
namespace
{
constexpr uint8_t CDB_FMTPINFO = 0xC0;
constexpr uint8_t CDB_LONGLIST = 0x20;
constexpr uint8_t CDB_FMTDATA = 0x10;
constexpr uint8_t CDB_CMPLST = 0x08;
constexpr uint8_t CDB_DEFECT_LIST_FORMAT = 0x07;

constexpr uint8_t HEADER_FOV = 0x80;
constexpr uint8_t HEADER_DCRT = 0x20;
constexpr uint8_t HEADER_STPF = 0x10;
constexpr uint8_t HEADER_IP = 0x08;
constexpr uint8_t HEADER_OBSOLETE = 0x04;
constexpr uint8_t HEADER_IMMED_AND_VENDOR = 0x03;

// Initialization pattern descriptor, byte 0 and byte 1.
constexpr uint8_t IP_MODIFIER = 0xC0;
constexpr uint8_t IP_SI = 0x20;
constexpr uint8_t PATTERN_TYPE_DEFAULT = 0x00;
constexpr uint8_t PATTERN_TYPE_REPEAT = 0x01;

constexpr uint8_t ATA_STATUS_DEVICE_FAULT = 0x20;
// How often an unreadable chunk is rewritten before the format gives up.
constexpr unsigned CHUNK_REWRITES = 3;
// One ATA command moves at most this many bytes.
constexpr uint32_t CHUNK_BYTES = 65535;

struct tFormatRequest
{
    uint32_t headerLength = 4;
    uint8_t flags = 0;
    std::span<const uint8_t> pattern;
};

opStatus list_Too_Short(ScsiIoCtx* ctx)
{
    set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x1A, 0x00);
    return STATUS_BAD_PARAMETER;
}

bool device_Fault(const tDevice* device)
{
    return (device->drive_info.lastCommandRTFRs.status & ATA_STATUS_DEVICE_FAULT) != 0;
}

// Blocks of one chunk, each starting with the pattern (zeros after it).
tAlignedBuffer pattern_Buffer(const tDevice* device, std::span<const uint8_t> pattern, uint32_t* length)
{
    const uint32_t blockSize = logical_Block_Size(device);
    const uint32_t blocks = std::max<uint32_t>(CHUNK_BYTES / blockSize, 1);
    *length = blocks * blockSize;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(*length, device->os_info.minimumAlignment);
    if (buffer && !pattern.empty())
    {
        for (uint32_t block = 0; block < blocks; ++block)
        {
            std::copy_n(pattern.begin(), std::min<size_t>(pattern.size(), blockSize), buffer.get() + block * blockSize);
        }
    }
    return buffer;
}

opStatus write_Fault(ScsiIoCtx* ctx, opStatus status)
{
    set_Sense(ctx, SENSE_KEY_MEDIUM_ERROR, 0x03, 0x00);
    return status;
}

// The initialization pattern over the whole medium. The drive's background
// SCT WRITE SAME is waited for: the format is not done before the pattern is.
opStatus write_Pattern(ScsiIoCtx* ctx, const tFormatRequest& request)
{
    tDevice* device = ctx->device;
    const uint64_t blocks = device->drive_info.deviceMaxLBA + 1;
    if (request.pattern.size() == 4 && sct_Write_Same_Supported(device))
    {
        uint8_t value[4];
        std::copy_n(request.pattern.begin(), 4, value);
        const opStatus started = send_ATA_SCT_Write_Same(device, 0x0001, 0, blocks, value, 4);
        if (started != STATUS_SUCCESS)
        {
            return started == STATUS_MEMORY_FAILURE ? started : ata_Result(ctx, STATUS_FAILURE);
        }
        switch (wait_For_SCT_Command(device, longest_Write_Seconds(device, blocks)))
        {
        case STATUS_SUCCESS:
            return STATUS_SUCCESS;
        case STATUS_IN_PROGRESS:
            // Still writing: LOGICAL UNIT NOT READY, FORMAT IN PROGRESS.
            set_Sense(ctx, SENSE_KEY_NOT_READY, 0x04, 0x04);
            return STATUS_IN_PROGRESS;
        case STATUS_MEMORY_FAILURE:
            return STATUS_MEMORY_FAILURE;
        default:
            return write_Fault(ctx, STATUS_FAILURE);
        }
    }
    if (request.pattern.size() > logical_Block_Size(device))
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(request.headerLength + 2), 7);
    }
    uint32_t length = 0;
    tAlignedBuffer buffer = pattern_Buffer(device, request.pattern, &length);
    if (!buffer)
    {
        return STATUS_FAILURE;
    }
    const opStatus status = satl_Write_Pattern_Command(ctx, 0, blocks, buffer.get(), length);
    return status == STATUS_SUCCESS ? STATUS_SUCCESS : write_Fault(ctx, status);
}

// Verifies the medium chunk by chunk; a chunk that fails is rewritten from
// the pattern buffer and verified again, at most CHUNK_REWRITES times, and a
// device fault ends the certification.
opStatus certify(ScsiIoCtx* ctx, const tFormatRequest& request)
{
    tDevice* device = ctx->device;
    const uint32_t blockSize = logical_Block_Size(device);
    uint32_t length = 0;
    tAlignedBuffer buffer = pattern_Buffer(device, request.pattern, &length);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const uint64_t chunk = length / blockSize;
    const uint64_t maxLba = device->drive_info.deviceMaxLBA;
    for (uint64_t lba = 0; lba <= maxLba;)
    {
        const uint64_t count = std::min(chunk, maxLba - lba + 1);
        const uint32_t bytes = static_cast<uint32_t>(count * blockSize);
        bool verified = satl_Read_Verify_Command(ctx, lba, bytes, 0) == STATUS_SUCCESS;
        for (unsigned attempt = 0; !verified && attempt < CHUNK_REWRITES && !device_Fault(device); ++attempt)
        {
            if (satl_Write_Command(ctx, lba, buffer.get(), bytes, false) != STATUS_SUCCESS && device_Fault(device))
            {
                break;
            }
            verified = satl_Read_Verify_Command(ctx, lba, bytes, 0) == STATUS_SUCCESS;
        }
        if (!verified)
        {
            // MEDIUM ERROR, RECORD NOT FOUND.
            set_Sense(ctx, SENSE_KEY_MEDIUM_ERROR, 0x14, 0x01);
            return STATUS_NOT_SUPPORTED;
        }
        if (maxLba - lba < count)
        {
            break;
        }
        lba += count;
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}
} // namespace

opStatus translate_Format_Unit(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t byte1 = ctx->cdb[1];
    if ((byte1 & CDB_FMTPINFO) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(byte1));
    }
    if ((byte1 & CDB_CMPLST) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 3);
    }
    for (uint16_t index = 2; index <= 4; ++index)
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    if ((byte1 & CDB_FMTDATA) == 0)
    {
        return STATUS_SUCCESS;
    }
    tFormatRequest request;
    const bool longList = (byte1 & CDB_LONGLIST) != 0;
    request.headerLength = longList ? 8 : 4;
    const uint32_t header = request.headerLength;
    // The parameter list is read only as far as the caller's buffer goes.
    if (ctx->pdata == nullptr || ctx->dataLength < header)
    {
        return list_Too_Short(ctx);
    }
    const std::span<const uint8_t> list(ctx->pdata, ctx->dataLength);
    if (list[0] != 0)
    {
        return invalid_Parameter_Field(ctx, 0, highest_Bit(list[0]));
    }
    const uint8_t flags = list[1];
    request.flags = flags;
    if ((flags & HEADER_FOV) != 0 && (flags & HEADER_STPF) != 0)
    {
        return invalid_Parameter_Field(ctx, 1, 4);
    }
    if ((flags & HEADER_OBSOLETE) != 0)
    {
        return invalid_Parameter_Field(ctx, 1, 2);
    }
    if ((flags & HEADER_IMMED_AND_VENDOR) != 0)
    {
        return invalid_Parameter_Field(ctx, 1, 1);
    }
    if (longList && list[2] != 0)
    {
        return invalid_Parameter_Field(ctx, 2, highest_Bit(list[2]));
    }
    if (longList && list[3] != 0)
    {
        return invalid_Parameter_Field(ctx, 3, 7);
    }
    const bool initializationPattern = (flags & HEADER_IP) != 0;
    uint32_t patternLength = 0;
    if (initializationPattern)
    {
        if (ctx->dataLength < header + 4)
        {
            return list_Too_Short(ctx);
        }
        patternLength = be16_At(list, header + 2);
        if (ctx->dataLength < header + 4 + patternLength)
        {
            return list_Too_Short(ctx);
        }
        request.pattern = list.subspan(header + 4, patternLength);
    }
    const uint64_t defectListLength = longList ? be32_At(list, 4) : be16_At(list, 2);
    const uint8_t defectListFormat = byte1 & CDB_DEFECT_LIST_FORMAT;
    if (defectListFormat == 0 || defectListFormat == 6)
    {
        if (defectListLength != 0)
        {
            return invalid_Parameter_Field(ctx, longList ? 4 : 2, 7);
        }
    }
    else if (!initializationPattern)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(header), 7);
    }
    else
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(header + 4 + patternLength), 0);
    }
    const bool certificationOff = (flags & HEADER_DCRT) != 0;
    if ((flags & HEADER_FOV) == 0)
    {
        if (certificationOff)
        {
            return invalid_Parameter_Field(ctx, 1, 5);
        }
        if (initializationPattern)
        {
            return invalid_Parameter_Field(ctx, 1, 3);
        }
        return STATUS_SUCCESS;
    }
    if (initializationPattern)
    {
        const uint8_t modifier = list[header];
        if ((modifier & IP_MODIFIER) != 0)
        {
            return invalid_Parameter_Field(ctx, static_cast<uint16_t>(header), 7);
        }
        if ((modifier & IP_SI) != 0)
        {
            return invalid_Parameter_Field(ctx, static_cast<uint16_t>(header), 5);
        }
        // Only the default pattern (00h) and the given pattern repeated (01h)
        // are understood: reserved and vendor-specific types are refused,
        // never written.
        const uint8_t type = list[header + 1];
        if (type != PATTERN_TYPE_DEFAULT && type != PATTERN_TYPE_REPEAT)
        {
            return invalid_Parameter_Field(ctx, static_cast<uint16_t>(header + 1), 7);
        }
    }
    // The pattern and the certification run over the whole medium, which a
    // drive without a known capacity does not name.
    opStatus refusal = STATUS_SUCCESS;
    if (!range_On_Drive(ctx, 0, device->drive_info.deviceMaxLBA + 1, &refusal))
    {
        return refusal;
    }
    if (initializationPattern)
    {
        const opStatus written = write_Pattern(ctx, request);
        if (written != STATUS_SUCCESS || certificationOff)
        {
            return written;
        }
    }
    else if (certificationOff)
    {
        return STATUS_SUCCESS;
    }
    return certify(ctx, request);
}
} // namespace sat
