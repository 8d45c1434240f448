// Sense data of the software SCSI targets: fixed or descriptor format, the
// descriptors folded into fixed format, and the refusals built from them.
#include "scsi_target_sense.h"

#include <algorithm>

#include "byte_order.h"
#include "scsi_sense.h"

namespace
{
// Builds sense bytes and hands them to the command in one chain: the refusal helpers fill an
// 8-byte field pointer descriptor where they have a field to name, set_Sense picks the format for
// the device, and set_Sense_Data_For_Translation lays out the image and copies it to the command's
// buffer. The refusals return the status they were given, so a caller can refuse and return in one
// statement. The remaining helpers scan for reserved bits, check buffer sizes before data moves,
// and keep the residual in step with what was answered.
constexpr size_t SENSE_IMAGE_LENGTH = SPC3_SENSE_LEN;
// Counts the bytes after byte 7: 8 + 10 gives the usual 18 bytes of fixed-format sense.
constexpr uint8_t FIXED_ADDITIONAL_LENGTH = 0x0A;
} // namespace

void set_Sense_Data_For_Translation(uint8_t* sensePtr, uint32_t senseDataLength, uint8_t senseKey, uint8_t asc,
                                    uint8_t ascq, bool descriptorFormat, const uint8_t* descriptor)
{
    std::array<uint8_t, SENSE_IMAGE_LENGTH> image{};
    if (descriptorFormat)
    {
        image[0] = 0x72;
        image[1] = static_cast<uint8_t>(senseKey & 0x0F);
        image[2] = asc;
        image[3] = ascq;
        if (descriptor != nullptr)
        {
            // Byte 1 of a descriptor counts the bytes after itself, so 2 is added for the whole:
            // 06h means 8 bytes. The cap keeps the copy inside the image behind the 8-byte header.
            const size_t length = std::min<size_t>(static_cast<size_t>(descriptor[1]) + 2, SENSE_IMAGE_LENGTH - 8);
            std::copy_n(descriptor, length, image.begin() + 8);
            image[7] = static_cast<uint8_t>(length);
        }
    }
    else
    {
        image[0] = 0x70;
        image[2] = static_cast<uint8_t>(senseKey & 0x0F);
        image[7] = FIXED_ADDITIONAL_LENGTH;
        image[12] = asc;
        image[13] = ascq;
        if (descriptor != nullptr)
        {
            fold_Sense_Descriptor_Into_Fixed(image, descriptor);
        }
    }
    if (sensePtr != nullptr)
    {
        // A short sense buffer gets a truncated image; in one longer than the image, the bytes
        // past it stay as they were.
        std::copy_n(image.begin(), std::min<size_t>(senseDataLength, SENSE_IMAGE_LENGTH), sensePtr);
    }
}

void set_Field_Pointer_Descriptor(uint8_t* descriptor, bool cdbField, uint8_t bitPointer, uint16_t fieldPointer)
{
    if (descriptor == nullptr)
    {
        return;
    }
    descriptor[0] = 0x02;
    descriptor[1] = 0x06;
    descriptor[2] = 0;
    descriptor[3] = 0;
    // 80h marks the sense-key-specific bytes valid, 40h is C/D and 08h marks the bit pointer
    // valid. Bit 7 of a CDB byte gives CFh, bit 4 of a parameter list byte gives 8Ch.
    descriptor[4] = static_cast<uint8_t>(0x80 | (cdbField ? 0x40 : 0) | 0x08 | (bitPointer & 0x07));
    descriptor[5] = static_cast<uint8_t>(fieldPointer >> 8);
    descriptor[6] = static_cast<uint8_t>(fieldPointer);
    descriptor[7] = 0;
}

void set_Command_Timeouts_Descriptor(uint8_t* buffer, uint32_t bufferLength, uint32_t* offset)
{
    // Checked before any write, so a descriptor that does not fit leaves both the buffer and the
    // offset untouched.
    if (buffer == nullptr || offset == nullptr || !field_Fits(bufferLength, *offset, COMMAND_TIMEOUTS_DESCRIPTOR_LENGTH))
    {
        return;
    }
    std::fill_n(buffer + *offset, COMMAND_TIMEOUTS_DESCRIPTOR_LENGTH, uint8_t{0});
    // Low byte of the two-byte length, which does not count itself: 12 - 2 = 10.
    buffer[*offset + 1] = 0x0A;
    *offset += COMMAND_TIMEOUTS_DESCRIPTOR_LENGTH;
}

namespace scsi_target
{
void set_Sense(ScsiIoCtx* ctx, uint8_t senseKey, uint8_t asc, uint8_t ascq, const uint8_t* descriptor)
{
    set_Sense_Data_For_Translation(ctx->psense, ctx->senseDataSize, senseKey, asc, ascq, descriptor_Sense(ctx),
                                   descriptor);
}

void no_Sense(ScsiIoCtx* ctx)
{
    set_Sense(ctx, SENSE_KEY_NO_ERROR, 0, 0);
}

void clear_Sense(ScsiIoCtx* ctx)
{
    std::fill_n(ctx->psense, ctx->senseDataSize, uint8_t{0});
}

uint8_t highest_Bit(uint8_t value)
{
    uint8_t bit = 0;
    for (uint8_t index = 0; index < 8; ++index)
    {
        // Scans upward without stopping, so the last hit wins: 28h has bits 3 and 5 set and gives
        // 5.
        if ((value & (1U << index)) != 0)
        {
            bit = index;
        }
    }
    return bit;
}

namespace
{
opStatus refuse(ScsiIoCtx* ctx, uint8_t asc, bool cdbField, uint16_t fieldPointer, uint8_t bitPointer,
                opStatus status)
{
    std::array<uint8_t, 8> descriptor{};
    set_Field_Pointer_Descriptor(descriptor.data(), cdbField, bitPointer, fieldPointer);
    set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, asc, 0x00, descriptor.data());
    return status;
}
} // namespace

opStatus invalid_Cdb_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer, opStatus status)
{
    return refuse(ctx, 0x24, true, fieldPointer, bitPointer, status);
}

opStatus invalid_Cdb_Byte(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status)
{
    // An index past the CDB array is not read; it counts as 0 and yields bit pointer 0, while the
    // field pointer is still reported as given.
    const uint8_t value = fieldPointer < SCSI_IO_CTX_MAX_CDB_LEN ? ctx->cdb[fieldPointer] : 0;
    return invalid_Cdb_Field(ctx, fieldPointer, highest_Bit(value), status);
}

opStatus invalid_Cdb(ScsiIoCtx* ctx, opStatus status)
{
    set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x24, 0x00);
    return status;
}

opStatus invalid_Operation_Code(ScsiIoCtx* ctx, opStatus status)
{
    return refuse(ctx, 0x20, true, 0, 7, status);
}

opStatus invalid_Parameter_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer, opStatus status)
{
    return refuse(ctx, 0x26, false, fieldPointer, bitPointer, status);
}

opStatus parameter_List_Length_Error(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status)
{
    // C/D is set although the list is at fault, because the pointer names the length field in the
    // CDB.
    return refuse(ctx, 0x1A, true, fieldPointer, 7, status);
}

opStatus lba_Out_Of_Range(ScsiIoCtx* ctx, opStatus status)
{
    set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x21, 0x00);
    return status;
}

int first_Set_Byte(std::span<const uint8_t> bytes, size_t first, size_t last, uint8_t mask)
{
    // last is inclusive, and the size test ends the scan early when the span is shorter than the
    // range.
    for (size_t index = first; index <= last && index < bytes.size(); ++index)
    {
        if ((bytes[index] & mask) != 0)
        {
            return static_cast<int>(index);
        }
    }
    return -1;
}

int first_Set_Byte(const ScsiIoCtx* ctx, uint8_t first, uint8_t last, uint8_t mask)
{
    return first_Set_Byte({ctx->cdb, SCSI_IO_CTX_MAX_CDB_LEN}, first, last, mask);
}

bool buffer_Holds(ScsiIoCtx* ctx, uint64_t bytes, uint16_t lengthField, opStatus* refusal)
{
    // A transfer of zero bytes passes even without a buffer.
    if (bytes == 0 || (ctx->pdata != nullptr && ctx->dataLength >= bytes))
    {
        return true;
    }
    *refusal = invalid_Cdb_Field(ctx, lengthField, 7, STATUS_BAD_PARAMETER);
    return false;
}

bool parameter_List_Fits(ScsiIoCtx* ctx, uint32_t length, uint16_t fieldPointer, opStatus* refusal)
{
    if (length == 0 || (ctx->pdata != nullptr && ctx->dataLength >= length))
    {
        return true;
    }
    *refusal = parameter_List_Length_Error(ctx, fieldPointer, STATUS_BAD_PARAMETER);
    return false;
}

void copy_To_Host(ScsiIoCtx* ctx, std::span<const uint8_t> answer, uint32_t limit)
{
    if (ctx->pdata == nullptr)
    {
        record_Answered(ctx, 0);
        return;
    }
    const size_t length = std::min<size_t>({answer.size(), limit, ctx->dataLength});
    std::copy_n(answer.begin(), length, ctx->pdata);
    record_Answered(ctx, length);
}

void record_Answered(ScsiIoCtx* ctx, uint64_t bytes)
{
    // Clamped before the cast and the subtraction, so the residual cannot wrap: with a 512-byte
    // buffer, 36 bytes leave 476 and 4096 bytes leave 0.
    ctx->residual = ctx->dataLength - static_cast<uint32_t>(std::min<uint64_t>(bytes, ctx->dataLength));
}

std::array<uint8_t, 8> progress_Descriptor(uint16_t progress)
{
    // Only the valid bit is set in byte 4, since bytes 5 and 6 hold progress, high byte first,
    // instead of a field pointer: 8000h is halfway.
    return {0x02, 0x06, 0x00, 0x00, 0x80, static_cast<uint8_t>(progress >> 8), static_cast<uint8_t>(progress), 0x00};
}
} // namespace scsi_target
