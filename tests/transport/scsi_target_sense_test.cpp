// The sense images of the software SCSI targets: fixed format with the
// descriptors folded into its fields, descriptor format with the descriptor
// appended, and the descriptors the targets build.
#include "scsi_target_sense.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes slice(const Bytes& bytes, size_t offset, size_t length)
{
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.begin() + static_cast<ptrdiff_t>(offset + length));
}

TEST(ScsiTargetSense, FixedFormatFoldsTheDescriptorTypes)
{
    Bytes sense(SPC3_SENSE_LEN, 0xEE);
    // Information with VALID and a value past 32 bits.
    const std::array<uint8_t, 12> information{0x00, 0x0A, 0x80, 0x00, 0, 0, 0, 0x01, 0, 0, 0, 0};
    set_Sense_Data_For_Translation(sense.data(), 18, 0x03, 0x11, 0x00, false, information.data());
    EXPECT_EQ(sense[0], 0xF0);
    EXPECT_EQ(Bytes(sense.begin() + 3, sense.begin() + 7), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(sense[18], 0xEE) << "only the length asked for is copied";

    // ATA status return with its log index.
    const std::array<uint8_t, 15> ataReturn{0x09, 0x0C, 0x01, 0x04, 0x01, 0x22, 0x00, 0x33,
                                            0x05, 0x44, 0x00, 0x55, 0xE0, 0x51, 0x03};
    set_Sense_Data_For_Translation(sense.data(), SPC3_SENSE_LEN, 0x0B, 0x00, 0x00, false, ataReturn.data());
    EXPECT_EQ(sense[0], 0xF0);
    EXPECT_EQ(sense[3], 0x04);
    EXPECT_EQ(sense[4], 0x51);
    EXPECT_EQ(sense[5], 0xE0);
    EXPECT_EQ(sense[6], 0x22);
    EXPECT_EQ(sense[8], 0x80 | 0x40 | 0x20 | 0x03);
    EXPECT_EQ(sense[9], 0x33);
    EXPECT_EQ(sense[10], 0x44);
    EXPECT_EQ(sense[11], 0x55);
    EXPECT_EQ(sense[251], 0x00);

    // Descriptor format carries the field pointer unchanged.
    std::array<uint8_t, 8> pointer{};
    set_Field_Pointer_Descriptor(pointer.data(), true, 0x0D, 0x0102);
    EXPECT_EQ(pointer, (std::array<uint8_t, 8>{0x02, 0x06, 0, 0, 0xCD, 0x01, 0x02, 0}));
    set_Sense_Data_For_Translation(sense.data(), SPC3_SENSE_LEN, 0x05, 0x24, 0x00, true, pointer.data());
    EXPECT_EQ(Bytes(sense.begin(), sense.begin() + 16),
              Bytes({0x72, 0x05, 0x24, 0x00, 0, 0, 0, 8, 0x02, 0x06, 0, 0, 0xCD, 0x01, 0x02, 0}));
}

TEST(ScsiTargetSense, DescriptorsLandInTheirFixedFormatFields)
{
    Bytes sense(SPC3_SENSE_LEN, 0);
    // Information that does not fit 32 bits reads FFFFFFFFh; VALID is set.
    const uint8_t information[] = {0x00, 0x0A, 0x80, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00, 0x02};
    set_Sense_Data_For_Translation(sense.data(), 18, 0x03, 0x11, 0x00, false, information);
    EXPECT_EQ(slice(sense, 0, 8), (Bytes{0xF0, 0, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A}));
    const uint8_t fitting[] = {0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
    set_Sense_Data_For_Translation(sense.data(), 18, 0x03, 0x11, 0x00, false, fitting);
    EXPECT_EQ(slice(sense, 3, 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
    // Field replaceable unit and block commands (ILI).
    const uint8_t fru[] = {0x03, 0x02, 0x00, 0x5A};
    set_Sense_Data_For_Translation(sense.data(), 18, 0x04, 0x44, 0x00, false, fru);
    EXPECT_EQ(sense[14], 0x5A);
    const uint8_t block[] = {0x05, 0x02, 0x00, 0x20};
    set_Sense_Data_For_Translation(sense.data(), 18, 0x05, 0x24, 0x00, false, block);
    EXPECT_EQ(sense[2], 0x25);
    // Descriptor format appends the descriptor and counts it.
    uint8_t specific[8] = {};
    set_Field_Pointer_Descriptor(specific, true, 0x0C, 0x0102);
    EXPECT_EQ(Bytes(specific, specific + 8), (Bytes{0x02, 0x06, 0, 0, 0xCC, 0x01, 0x02, 0}));
    set_Sense_Data_For_Translation(sense.data(), static_cast<uint32_t>(sense.size()), 0x05, 0x24, 0x00, true, specific);
    EXPECT_EQ(slice(sense, 0, 16), (Bytes{0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0x08, 0x02, 0x06, 0, 0, 0xCC, 0x01, 0x02, 0}));
    // Only the buffer's own length is written.
    Bytes shortSense(4, 0xEE);
    set_Sense_Data_For_Translation(shortSense.data(), 3, 0x05, 0x24, 0x00, false, nullptr);
    EXPECT_EQ(shortSense, (Bytes{0x70, 0x00, 0x05, 0xEE}));
    // The timeouts descriptor advances the offset and never writes past the buffer.
    uint8_t buffer[14] = {};
    uint32_t offset = 2;
    set_Command_Timeouts_Descriptor(buffer, sizeof(buffer), &offset);
    EXPECT_EQ(offset, 14U);
    EXPECT_EQ(buffer[3], 0x0A);
    set_Command_Timeouts_Descriptor(buffer, sizeof(buffer), &offset);
    EXPECT_EQ(offset, 14U);
}
} // namespace
