// The Block Device Characteristics page decoder: every field from its own
// byte, and a short page reads its missing fields as 0 and marks them absent.
#include "scsi_vpd_pages.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
TEST(ScsiVpdPages, BlockDeviceCharacteristicsFieldsFromTheirBytes)
{
    std::array<uint8_t, 64> page{};
    page[1] = VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS;
    page[4] = 0x1C;  // 7200 rpm
    page[5] = 0x20;
    page[6] = 0x03;
    page[7] = 0xF2;  // bits 7-4 belong to other fields
    page[8] = 0xE0;  // zoned 2, with the neighbouring bits set
    const blockDeviceCharacteristics decoded = decode_Block_Device_Characteristics(page);
    EXPECT_EQ(decoded.rotationRate, 7200);
    EXPECT_EQ(decoded.productType, 3);
    EXPECT_EQ(decoded.formFactor, 2);
    EXPECT_EQ(decoded.zoned, 2);

    const blockDeviceCharacteristics shortPage = decode_Block_Device_Characteristics(std::span(page).first(7));
    EXPECT_EQ(shortPage.rotationRate, 7200);
    EXPECT_EQ(shortPage.productType, 3);
    EXPECT_EQ(shortPage.formFactor, 0);
    EXPECT_EQ(shortPage.zoned, 0);
    EXPECT_EQ(decode_Block_Device_Characteristics(std::span(page).first(5)).rotationRate, 0);
}

TEST(ScsiVpdPages, BlockDeviceCharacteristicsEraseFieldsFromTheirBits)
{
    std::array<uint8_t, 64> page{};
    page[1] = VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS;
    page[7] = 0x9A;  // block erase 2 (bits 7-6), cryptographic erase 1 (bits 5-4), form factor 10
    page[11] = 0xFF;  // the bytes around the depopulation time belong to other fields
    page[12] = 0x00;
    page[13] = 0x01;
    page[14] = 0x02;
    page[15] = 0x03;
    page[16] = 0xFF;
    const blockDeviceCharacteristics decoded = decode_Block_Device_Characteristics(page);
    EXPECT_EQ(decoded.blockEraseRequirement, 2);
    EXPECT_EQ(decoded.cryptoEraseRequirement, 1);
    EXPECT_EQ(decoded.formFactor, 10);
    EXPECT_EQ(decoded.depopulationTime, 0x00010203U);

    // The time needs all four of its bytes; the requirements only byte 7.
    EXPECT_EQ(decode_Block_Device_Characteristics(std::span(page).first(16)).depopulationTime, 0x00010203U);
    EXPECT_EQ(decode_Block_Device_Characteristics(std::span(page).first(15)).depopulationTime, 0U);
    EXPECT_EQ(decode_Block_Device_Characteristics(std::span(page).first(8)).blockEraseRequirement, 2);
    EXPECT_EQ(decode_Block_Device_Characteristics(std::span(page).first(7)).cryptoEraseRequirement, 0);
}
// Each field says whether the page held it: at its last byte and one short.
TEST(ScsiVpdPages, BlockDeviceCharacteristicsSayWhichFieldsThePageHeld)
{
    std::array<uint8_t, 64> page{};
    page[1] = VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS;
    struct row
    {
        size_t length;
        bool rotation, product, eraseAndFormFactor, zoned, depopulation;
    };
    const row rows[] = {
        {4, false, false, false, false, false},  {5, false, false, false, false, false},
        {6, true, false, false, false, false},   {7, true, true, false, false, false},
        {8, true, true, true, false, false},     {9, true, true, true, true, false},
        {15, true, true, true, true, false},     {16, true, true, true, true, true},
    };
    for (const row& r : rows)
    {
        const blockDeviceCharacteristics d = decode_Block_Device_Characteristics(std::span(page).first(r.length));
        EXPECT_EQ((std::array<bool, 5>{d.rotationRateReturned, d.productTypeReturned, d.eraseAndFormFactorReturned,
                                       d.zonedReturned, d.depopulationTimeReturned}),
                  (std::array<bool, 5>{r.rotation, r.product, r.eraseAndFormFactor, r.zoned, r.depopulation}))
            << r.length;
    }
}
} // namespace
