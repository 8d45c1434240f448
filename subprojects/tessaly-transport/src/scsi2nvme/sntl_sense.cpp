// Sense data of the translated commands: fixed or descriptor format, the
// descriptors they carry, and the sense an NVMe completion status stands for.
#include "sntl_translation.h"

#include <algorithm>
#include <array>
#include <span>

#include "byte_order.h"
#include "scsi_sense.h"

namespace
{
constexpr size_t SENSE_IMAGE_LENGTH = SPC3_SENSE_LEN;
constexpr uint8_t FIXED_ADDITIONAL_LENGTH = 0x0A;

// The length a descriptor says it has (its byte 1 + 2), for the types known.
size_t descriptor_Length(const uint8_t* descriptor)
{
    return static_cast<size_t>(descriptor[1]) + 2;
}

struct tStatusSense
{
    uint8_t sct;
    uint8_t scFirst;
    uint8_t scLast;
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
};

// Rows are searched in order; the catch-all rows of a status code type come
// after its specific rows.
constexpr tStatusSense statusSenseTable[] = {
    {0, 0x00, 0x00, 0x00, 0x00, 0x00},   // success
    {0, 0x01, 0x01, 0x05, 0x20, 0x00},   // invalid command opcode
    {0, 0x02, 0x02, 0x05, 0x24, 0x00},   // invalid field in command
    {0, 0x04, 0x04, 0x03, 0x00, 0x00},   // data transfer error
    {0, 0x05, 0x05, 0x0B, 0x0B, 0x08},   // aborted, power loss notification
    {0, 0x06, 0x06, 0x04, 0x44, 0x00},   // internal error
    {0, 0x07, 0x0A, 0x0B, 0x00, 0x00},   // aborted (requested, SQ deletion, fused)
    {0, 0x0B, 0x0B, 0x05, 0x00, 0x00},   // invalid namespace or format
    {0, 0x0C, 0x0C, 0x05, 0x2C, 0x00},   // command sequence error
    {0, 0x1C, 0x1C, 0x03, 0x31, 0x03},   // sanitize failed
    {0, 0x1D, 0x1D, 0x02, 0x04, 0x1B},   // sanitize in progress
    {0, 0x80, 0x80, 0x05, 0x21, 0x00},   // LBA out of range
    {0, 0x81, 0x81, 0x03, 0x00, 0x00},   // capacity exceeded
    {0, 0x82, 0x82, 0x02, 0x04, 0x01},   // namespace not ready (ASCQ 00h with DNR)
    {0, 0x84, 0x84, 0x02, 0x04, 0x04},   // format in progress
    {0, 0x00, 0xBF, 0x0B, 0x00, 0x00},
    {1, 0x00, 0x00, 0x05, 0x00, 0x00},
    {1, 0x03, 0x03, 0x05, 0x00, 0x00},
    {1, 0x0A, 0x0A, 0x03, 0x31, 0x01},   // invalid format
    {1, 0x1D, 0x1D, 0x02, 0x04, 0x09},   // device self-test in progress
    {1, 0x80, 0x80, 0x05, 0x24, 0x00},   // conflicting attributes
    {1, 0x82, 0x82, 0x07, 0x27, 0x00},   // write to a read-only range
    {1, 0x00, 0xBF, 0x05, 0x00, 0x00},
    {2, 0x80, 0x80, 0x03, 0x03, 0x00},   // write fault
    {2, 0x81, 0x81, 0x03, 0x11, 0x00},   // unrecovered read error
    {2, 0x82, 0x82, 0x03, 0x10, 0x01},   // end-to-end guard check
    {2, 0x83, 0x83, 0x03, 0x10, 0x02},   // end-to-end application tag check
    {2, 0x84, 0x84, 0x03, 0x10, 0x03},   // end-to-end reference tag check
    {2, 0x85, 0x85, 0x0E, 0x1D, 0x00},   // compare failure
    {2, 0x86, 0x86, 0x07, 0x20, 0x02},   // access denied
    {2, 0x00, 0xBF, 0x03, 0x00, 0x00},
};
} // namespace

void sntl_Set_Sense_Data_For_Translation(uint8_t* sensePtr, uint32_t senseDataLength, uint8_t senseKey, uint8_t asc,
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
            const size_t length = std::min(descriptor_Length(descriptor), image.size() - 8);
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
        std::copy_n(image.begin(), std::min<size_t>(senseDataLength, image.size()), sensePtr);
    }
}

void sntl_Set_Sense_Key_Specific_Descriptor_Invalid_Field(uint8_t* descriptor, bool cdbField, uint8_t bitPointer,
                                                          uint16_t fieldPointer)
{
    if (descriptor == nullptr)
    {
        return;
    }
    descriptor[0] = 0x02;
    descriptor[1] = 0x06;
    descriptor[2] = 0;
    descriptor[3] = 0;
    descriptor[4] = static_cast<uint8_t>(0x80 | (cdbField ? 0x40 : 0) | 0x08 | (bitPointer & 0x07));
    descriptor[5] = static_cast<uint8_t>(fieldPointer >> 8);
    descriptor[6] = static_cast<uint8_t>(fieldPointer);
    descriptor[7] = 0;
}

void sntl_Set_Command_Timeouts_Descriptor(uint8_t* buffer, uint32_t bufferLength, uint32_t* offset)
{
    constexpr uint32_t DESCRIPTOR_LENGTH = 12;
    if (buffer == nullptr || offset == nullptr || !field_Fits(bufferLength, *offset, DESCRIPTOR_LENGTH))
    {
        return;
    }
    std::fill_n(buffer + *offset, DESCRIPTOR_LENGTH, uint8_t{0});
    buffer[*offset + 1] = 0x0A;
    *offset += DESCRIPTOR_LENGTH;
}

void set_Sense_Data_By_NVMe_Status(const tDevice* device, uint32_t nvmeStatus, uint8_t* sensePtr,
                                   uint32_t senseDataLength)
{
    const uint8_t sct = static_cast<uint8_t>((nvmeStatus >> 25) & 0x07);
    const uint8_t sc = static_cast<uint8_t>((nvmeStatus >> 17) & 0xFF);
    const bool doNotRetry = (nvmeStatus & (UINT32_C(1) << 31)) != 0;
    uint8_t key = 0x0C;   // status code types 3-6
    uint8_t asc = 0;
    uint8_t ascq = 0;
    if (sct == 7 || (sct <= 2 && sc >= 0xC0))
    {
        key = 0x09;   // vendor specific
    }
    else if (sct <= 2)
    {
        for (const tStatusSense& row : statusSenseTable)
        {
            if (row.sct == sct && sc >= row.scFirst && sc <= row.scLast)
            {
                key = row.senseKey;
                asc = row.asc;
                ascq = row.ascq;
                break;
            }
        }
        if (sct == 0 && sc == 0x82 && doNotRetry)
        {
            ascq = 0x00;
        }
    }
    const bool descriptorFormat = device != nullptr && device->drive_info.useDescriptorSense;
    sntl_Set_Sense_Data_For_Translation(sensePtr, senseDataLength, key, asc, ascq, descriptorFormat, nullptr);
}
