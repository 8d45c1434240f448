// Mode parameter headers and block descriptors.
#include "scsi_mode_header.h"

#include <cstddef>

#include "type_conversion.h"

namespace
{
// Big-endian value of bytes [first, last] of a buffer of the given length;
// 0 when the range does not fit.
uint64_t be_Range(const uint8_t* buffer, uint32_t length, uint32_t first, uint32_t last)
{
    uint64_t value = 0;
    // A field outside the buffer and a field that holds zero give the same answer, so callers that
    // must tell them apart have to check the length first.
    return get_Byte_Range_As_Uint64(buffer, length, first, last, &value) ? value : 0;
}

// Makes an output optional: a null pointer is skipped. The cast narrows without a check, which
// holds because the byte ranges read in this file are no wider than the outputs they go to.
template <typename T, typename V>
void put(T* out, V value)
{
    if (out != nullptr)
    {
        *out = static_cast<T>(value);
    }
}
} // namespace

// On a null or short buffer the outputs keep what they held, so a caller should set them
// beforehand.
void get_Mode_Parameter_Header_6(const uint8_t* buffer, uint32_t length, uint8_t* modeDataLength,
                                 uint8_t* mediumType, uint8_t* deviceSpecificParameter,
                                 uint8_t* blockDescriptorLength)
{
    if (buffer == nullptr || length < MODE_PARAMETER_HEADER_6_LEN)
    {
        return;
    }
    put(modeDataLength, buffer[0]);
    put(mediumType, buffer[1]);
    put(deviceSpecificParameter, buffer[2]);
    put(blockDescriptorLength, buffer[3]);
}

// Same contract as the 6-byte form, but both lengths are two bytes wide, high byte first: 0x01
// 0x0A reads as 266. Byte 5 is passed over.
void get_Mode_Parameter_Header_10(const uint8_t* buffer, uint32_t length, uint16_t* modeDataLength,
                                  uint8_t* mediumType, uint8_t* deviceSpecificParameter, bool* longLBA,
                                  uint16_t* blockDescriptorLength)
{
    if (buffer == nullptr || length < MODE_PARAMETER_HEADER_10_LEN)
    {
        return;
    }
    put(modeDataLength, be_Range(buffer, length, 0, 1));
    put(mediumType, buffer[2]);
    put(deviceSpecificParameter, buffer[3]);
    put(longLBA, (buffer[4] & 0x01) != 0);
    put(blockDescriptorLength, be_Range(buffer, length, 6, 7));
}

// Here byte 0 is the density code, which leaves three bytes for the block count, at most 0xFFFFFF.
void get_General_Block_Descriptor(const uint8_t* descriptor, uint32_t length, uint8_t* densityCode,
                                  uint32_t* numberOfBlocks, uint32_t* blockLength)
{
    if (descriptor == nullptr || length < SHORT_LBA_BLOCK_DESCRIPTOR_LEN)
    {
        return;
    }
    put(densityCode, descriptor[0]);
    put(numberOfBlocks, be_Range(descriptor, length, 1, 3));
    put(blockLength, be_Range(descriptor, length, 5, 7));
}

// Has the same size as the general descriptor but counts blocks in bytes 0 to 3. Bytes 01 00 00 00
// are 16777216 blocks here, and density code 1 with no blocks in the general form, so the caller
// must know which one applies.
void get_Short_LBA_Block_Descriptor(const uint8_t* descriptor, uint32_t length, uint32_t* numberOfBlocks,
                                    uint32_t* blockLength)
{
    if (descriptor == nullptr || length < SHORT_LBA_BLOCK_DESCRIPTOR_LEN)
    {
        return;
    }
    put(numberOfBlocks, be_Range(descriptor, length, 0, 3));
    put(blockLength, be_Range(descriptor, length, 5, 7));
}

// The count takes eight bytes and the block length bytes 12 to 15; bytes 8 to 11 are skipped.
void get_Long_LBA_Block_Descriptor(const uint8_t* descriptor, uint32_t length, uint64_t* numberOfBlocks,
                                   uint64_t* blockLength)
{
    if (descriptor == nullptr || length < LONG_LBA_BLOCK_DESCRIPTOR_LEN)
    {
        return;
    }
    put(numberOfBlocks, be_Range(descriptor, length, 0, 7));
    put(blockLength, be_Range(descriptor, length, 12, 15));
}

// Reads the header and the first block descriptor only. Outputs that are not reached keep their
// old values, and longLBA is not written for a 6-byte header.
void get_Mode_Header_And_Block_Descriptor(bool isSixByteHeader, const uint8_t* buffer, uint32_t length,
                                          uint16_t* modeDataLength, uint8_t* mediumType,
                                          uint8_t* deviceSpecificParameter, bool* longLBA,
                                          uint16_t* blockDescriptorLength, uint64_t* numberOfBlocks,
                                          uint64_t* blockLength)
{
    if (buffer == nullptr)
    {
        return;
    }
    if (isSixByteHeader)
    {
        // Starting from 0 makes a header that is too short look like one without descriptors, so
        // the function stops at the check below and reports both lengths as 0.
        uint8_t dataLength = 0;
        uint8_t descriptorLength = 0;
        get_Mode_Parameter_Header_6(buffer, length, &dataLength, mediumType, deviceSpecificParameter,
                                    &descriptorLength);
        put(modeDataLength, dataLength);
        put(blockDescriptorLength, descriptorLength);
        if (descriptorLength == 0)
        {
            return;
        }
        // the short LBA descriptor follows the 4-byte header
        const uint32_t first = MODE_PARAMETER_HEADER_6_LEN;
        // With the 4-byte header the count comes from bytes 4 to 7 and the block length from bytes
        // 9 to 11. be_Range turns a descriptor past the buffer's end into 0.
        put(numberOfBlocks, be_Range(buffer, length, first, first + 3));
        put(blockLength, be_Range(buffer, length, first + 5, first + 7));
        return;
    }
    bool isLongLBA = false;
    uint16_t descriptorLength = 0;
    // modeDataLength goes straight through and stays untouched if the header is too short, while
    // longLBA and blockDescriptorLength are then written as false and 0.
    get_Mode_Parameter_Header_10(buffer, length, modeDataLength, mediumType, deviceSpecificParameter, &isLongLBA,
                                 &descriptorLength);
    put(longLBA, isLongLBA);
    put(blockDescriptorLength, descriptorLength);
    if (descriptorLength == 0)
    {
        return;
    }
    const uint32_t first = MODE_PARAMETER_HEADER_10_LEN;
    if (isLongLBA)
    {
        // Reading on would take bytes of the following mode page for the block length, so the
        // count and length outputs are left alone.
        if (descriptorLength < LONG_LBA_BLOCK_DESCRIPTOR_LEN)
        {
            return;
        }
        // After the 8-byte header these are bytes 8 to 15 and 20 to 23.
        put(numberOfBlocks, be_Range(buffer, length, first, first + 7));
        put(blockLength, be_Range(buffer, length, first + 12, first + 15));
        return;
    }
    put(numberOfBlocks, be_Range(buffer, length, first, first + 3));
    put(blockLength, be_Range(buffer, length, first + 5, first + 7));
}
