// Mode parameter headers and the first block descriptor.
#include <gtest/gtest.h>

#include <vector>

#include "scsi_mode_header.h"

// Feeds hand-built big-endian replies to the mode header and block descriptor readers and checks
// what they write through their output pointers. The combined reader takes a flag for the 6-byte
// (true) or 10-byte (false) header, finds the descriptor behind it and decodes it; later cases cut
// the input short, then call the single readers directly. An output's start value matters, since
// it tells a field that was written from one that was left alone.
TEST(ModeHeader, SixByteHeaderWithShortDescriptor)
{
    // Four header bytes, then an 8-byte descriptor: 000F4240h is 1000000 blocks and 0200h is 512
    // bytes. The stated data length, 17h = 23, exceeds the 12 bytes held here, yet the descriptor
    // is still decoded because it fits in the size passed in.
    const std::vector<uint8_t> answer = {0x17, 0x00, 0x10, 0x08, 0x00, 0x0F, 0x42, 0x40, 0x00, 0x00, 0x02, 0x00};
    uint16_t dataLength = 0, descriptorLength = 0;
    // Medium starts at 0xFF because the reply holds 0 there; a start of 0 would hide a missing
    // write.
    uint8_t medium = 0xFF, deviceSpecific = 0;
    bool longLba = true;
    uint64_t blocks = 0, blockLength = 0;
    get_Mode_Header_And_Block_Descriptor(true, answer.data(), static_cast<uint32_t>(answer.size()), &dataLength,
                                         &medium, &deviceSpecific, &longLba, &descriptorLength, &blocks,
                                         &blockLength);
    EXPECT_EQ(dataLength, 23);
    EXPECT_EQ(medium, 0);
    EXPECT_EQ(deviceSpecific, 0x10);
    EXPECT_EQ(descriptorLength, 8);
    EXPECT_EQ(blocks, 1000000u);
    EXPECT_EQ(blockLength, 512u);
    EXPECT_TRUE(longLba);  // the 6-byte form has no LONGLBA and leaves it alone
}

TEST(ModeHeader, TenByteHeaderWithLongDescriptor)
{
    // 8 header bytes plus a 16-byte descriptor.
    std::vector<uint8_t> answer(24, 0);
    // The data length does not count its own two bytes: 24 - 2 = 22 = 16h.
    answer[1] = 0x16;
    answer[4] = 0x01;  // LONGLBA
    answer[7] = 16;
    // The block count fills descriptor bytes 0-7, so a 1 in byte 3 is 2^32, a value that a 32-bit
    // count would lose.
    answer[8 + 3] = 0x01;  // 0000000100000000h blocks
    answer[8 + 14] = 0x10; // 00001000h bytes
    uint16_t dataLength = 0, descriptorLength = 0;
    bool longLba = false;
    uint64_t blocks = 0, blockLength = 0;
    get_Mode_Header_And_Block_Descriptor(false, answer.data(), static_cast<uint32_t>(answer.size()), &dataLength,
                                         nullptr, nullptr, &longLba, &descriptorLength, &blocks, &blockLength);
    EXPECT_EQ(dataLength, 0x16);
    EXPECT_TRUE(longLba);
    EXPECT_EQ(descriptorLength, 16);
    EXPECT_EQ(blocks, 4294967296u);
    EXPECT_EQ(blockLength, 4096u);
}

TEST(ModeHeader, MissingOrShortDescriptors)
{
    // Block descriptor length 0: blocks and length untouched.
    std::vector<uint8_t> answer(16, 0);
    // Nonzero start values, since the all-zero reply would turn them into 0 if a descriptor were
    // decoded.
    uint64_t blocks = 77, blockLength = 88;
    uint16_t descriptorLength = 5;
    get_Mode_Header_And_Block_Descriptor(false, answer.data(), 16, nullptr, nullptr, nullptr, nullptr,
                                         &descriptorLength, &blocks, &blockLength);
    EXPECT_EQ(descriptorLength, 0);
    EXPECT_EQ(blocks, 77u);
    EXPECT_EQ(blockLength, 88u);

    // LONGLBA with a descriptor length under 16 ends the call.
    answer[4] = 1;
    answer[7] = 8;
    get_Mode_Header_And_Block_Descriptor(false, answer.data(), 16, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &blocks, &blockLength);
    EXPECT_EQ(blocks, 77u);

    // A header that claims a descriptor the answer does not hold gives zeros.
    const std::vector<uint8_t> truncated = {0x17, 0x00, 0x10, 0x08, 0x00, 0x0F};
    // The header needs 4 + 8 = 12 bytes and only 6 are there. Unlike the two cases above, the
    // outputs are overwritten with 0 instead of keeping 77 and 88.
    get_Mode_Header_And_Block_Descriptor(true, truncated.data(), static_cast<uint32_t>(truncated.size()), nullptr,
                                         nullptr, nullptr, nullptr, nullptr, &blocks, &blockLength);
    EXPECT_EQ(blocks, 0u);
    EXPECT_EQ(blockLength, 0u);

    // Too short for any header: zero lengths are reported.
    uint16_t dataLength = 9;
    // The length argument decides, not the array: 3 is one byte under the 6-byte form's 4-byte
    // header.
    get_Mode_Header_And_Block_Descriptor(true, truncated.data(), 3, &dataLength, nullptr, nullptr, nullptr,
                                         &descriptorLength, nullptr, nullptr);
    EXPECT_EQ(dataLength, 0);
    EXPECT_EQ(descriptorLength, 0);
}

TEST(ModeHeader, DescriptorReadersRefuseShortInput)
{
    // Density is byte 0, the block count bytes 1-3 (000100h = 256) and the block length bytes 5-7
    // (001000h = 4096).
    const uint8_t general[8] = {0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00};
    uint8_t density = 0;
    uint32_t blocks = 1, length = 1;
    get_General_Block_Descriptor(general, 8, &density, &blocks, &length);
    EXPECT_EQ(density, 5);
    EXPECT_EQ(blocks, 256u);
    EXPECT_EQ(length, 4096u);
    blocks = 1;
    get_Short_LBA_Block_Descriptor(general, 7, &blocks, &length);
    EXPECT_EQ(blocks, 1u);
    uint64_t longBlocks = 3;
    get_Long_LBA_Block_Descriptor(general, 8, &longBlocks, nullptr);
    EXPECT_EQ(longBlocks, 3u);

    // Each reader takes input of exactly its length and none a byte shorter.
    get_General_Block_Descriptor(general, 7, &density, &blocks, &length);
    EXPECT_EQ(blocks, 1u);
    get_Short_LBA_Block_Descriptor(general, 8, &blocks, &length);
    // The short LBA layout counts blocks in all of bytes 0-3, so the byte read as density above
    // becomes the top byte of the count.
    EXPECT_EQ(blocks, 0x05000100u);
    const uint8_t longDescriptor[16] = {0, 0, 0, 0, 0, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0x02, 0x00};
    uint64_t longLength = 0;
    longBlocks = 3;
    get_Long_LBA_Block_Descriptor(longDescriptor, 15, &longBlocks, &longLength);
    EXPECT_EQ(longBlocks, 3u);
    get_Long_LBA_Block_Descriptor(longDescriptor, 16, &longBlocks, &longLength);
    EXPECT_EQ(longBlocks, 0x1234u);
    EXPECT_EQ(longLength, 512u);
    // Serves both header forms: read from byte 0, the 10-byte form finds 002Ah in bytes 0-1 and
    // 0010h in bytes 6-7; read from byte 1, the 6-byte form finds 2Ah as its one-byte length.
    const uint8_t header[8] = {0x00, 0x2A, 0x05, 0x10, 0x01, 0x00, 0x00, 0x10};
    uint8_t sixLength = 0;
    get_Mode_Parameter_Header_6(header, 3, &sixLength, nullptr, nullptr, nullptr);
    EXPECT_EQ(sixLength, 0u);
    get_Mode_Parameter_Header_6(header + 1, 4, &sixLength, nullptr, nullptr, nullptr);
    EXPECT_EQ(sixLength, 0x2Au);
    uint16_t tenLength = 0;
    uint16_t descriptorLength = 0;
    get_Mode_Parameter_Header_10(header, 7, &tenLength, nullptr, nullptr, nullptr, &descriptorLength);
    EXPECT_EQ(tenLength, 0u);
    get_Mode_Parameter_Header_10(header, 8, &tenLength, nullptr, nullptr, nullptr, &descriptorLength);
    EXPECT_EQ(tenLength, 0x2Au);
    EXPECT_EQ(descriptorLength, 0x10u);
}
