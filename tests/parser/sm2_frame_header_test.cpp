/*
 * Checks how the leading bytes of a frame decode into a header record and a base-frame record.
 * Byte arrays are filled by hand at fixed offsets, wrapped in a frameBytes view and passed to
 * CSMARTHeader or CSMARTBaseFrame, which fill a zeroed record. Multi-byte numbers are stored high
 * byte first, and a number that lies outside the view must read as zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sm2_frame_header.h"

using namespace tessaly_parser;

namespace
{
// 157 bytes is the smallest size that reaches byte 156, the last one the base-frame test sets.
std::vector<uint8_t> zero_Frame(size_t size = 157) { return std::vector<uint8_t>(size, 0); }
} // namespace

TEST(SM2FrameHeader, DecodesVersionTimeStampAndSerial)
{
    std::vector<uint8_t> f = zero_Frame();
    const uint8_t serial[8] = {0x41, 0x42, 0x00, 0x58, 0x59, 0x5A, 0x31, 0x32};
    std::memcpy(f.data(), serial, 8);
    // High byte first: the top 16 bits hold 1 and the low 48 bits hold 1, so a lost half would
    // show.
    const uint8_t stamp[8] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(f.data() + 8, stamp, 8);
    f[16] = 0x12;
    f[17] = 0x80;
    f[18] = 12;
    f[19] = 4;
    smartFrameHeader h{};
    CSMARTHeader(frameBytes(f.data(), f.size())).get_Header(h);
    EXPECT_EQ(h.frameVersion, 0x1280);
    EXPECT_EQ(h.timeStamp, 0x0001000000000001ULL); // kept whole; readers take bits 47..0
    EXPECT_EQ(h.smartSaveFlag, 12);
    EXPECT_EQ(h.headCount, 4);
    // Bytes after the first NUL never show.
    EXPECT_EQ(std::memcmp(h.serialNumber, "AB\0\0\0\0\0\0\0", 9), 0);
}

TEST(SM2FrameHeader, EmptyFrameGivesPlaceholderSerialAndZeros)
{
    smartBaseFrameRecord r{};
    CSMARTBaseFrame(frameBytes()).get_Base_Frame_Data(r);
    EXPECT_STREQ(r.header.serialNumber, "SerialN");
    EXPECT_EQ(r.header.frameVersion, 0);
    EXPECT_EQ(r.interfaceType, 0);
    EXPECT_EQ(r.volts12, 0);
}

TEST(SM2FrameHeader, BaseFrameFieldsAreBigEndianAndBytes28To31NeverDecoded)
{
    std::vector<uint8_t> f = zero_Frame();
    f[21] = 4;
    f[22] = 0x12;
    f[23] = 0x34;
    std::memcpy(f.data() + 24, "ABCD", 4);
    // Non-zero filler, so that decoding these bytes would show in dword28, which must stay 0.
    std::memset(f.data() + 28, 0xEE, 4);
    f[144] = 0x2E; // 12 V: 11950 mV
    f[145] = 0xAE;
    f[148] = 0xFF; // primary temperature -1 tenth
    f[149] = 0xFF;
    f[152] = 0x01; // third temperature word 27.0 degrees
    f[153] = 0x0E;
    f[156] = 7;
    smartBaseFrameRecord r{};
    CSMARTBaseFrame base(frameBytes(f.data(), f.size()));
    base.get_Base_Frame_Data(r);
    EXPECT_EQ(r.interfaceType, 4);
    EXPECT_EQ(r.customerID, 0x1234);
    EXPECT_EQ(r.firmwareRevision, 0x41424344U);
    EXPECT_EQ(r.dword28, 0U);
    EXPECT_EQ(base.get_Base_Frame_Value_7(), 11950);
    int16_t t = 0;
    EXPECT_EQ(base.get_Base_Frame_Value_4(t), 1);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(base.get_Base_Frame_Value_6(t), 1);
    EXPECT_EQ(t, 270);
    EXPECT_EQ(r.ripple12VRecoveryCount, 7);
}

TEST(SM2FrameHeader, ScaledCounters)
{
    struct
    {
        // Bit 15 marks a scaled word, whose low 15 bits count in units of 64: 0x8003 gives 3 * 64
        // = 192 and 0xFFFF gives 32767 * 64 = 2097088. With the bit clear the word is the value.
        uint16_t word;
        uint32_t value;
    } cases[] = {{0x0003, 3}, {0x7FFF, 32767}, {0x8001, 64}, {0x8003, 192}, {0xFFFF, 2097088}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(decode_Scaled_Word_16(c.word), c.value) << std::hex << c.word;
        std::vector<uint8_t> f = zero_Frame();
        f[98] = static_cast<uint8_t>(c.word >> 8);
        f[99] = static_cast<uint8_t>(c.word);
        frameBytes bytes(f.data(), f.size());
        EXPECT_EQ(CSMARTBaseFrame(bytes).get_Scaled_Counter_2(bytes), c.value);
    }
}

TEST(SM2FrameHeader, ShortViewReadsZerosInsteadOfPastItsEnd)
{
    std::vector<uint8_t> f(18, 0x11); // ends inside the version word
    smartFrameHeader h{};
    // The view stops one byte before the buffer does, so reading past the view would give version
    // 0x1111 instead of 0.
    CSMARTHeader(frameBytes(f.data(), 17)).get_Header(h);
    EXPECT_EQ(h.frameVersion, 0);
    EXPECT_EQ(h.timeStamp, 0x1111111111111111ULL);
    EXPECT_EQ(h.headCount, 0);
}
