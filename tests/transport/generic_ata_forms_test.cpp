// The generic layer's ATA forms of sanitize, the zone actions, report zones
// and the legacy WRITE SAME: the ATA command each sends.
#include <gtest/gtest.h>

#include <vector>

#include "generic_command_layer.h"
#include "scripted_sg.h"

namespace
{
// Drives the generic layer against the requests ScriptedSg records. A test runs one operation,
// then takes its request with only_Request, which empties the list, so a later check that the list
// is empty proves a refused call sent nothing.
class GenericAtaForms : public ScriptedSg
{
  protected:
    // The one ATA request sent, as decoded from its CDB.
    sgRequest only_Request()
    {
        // A wrong number of requests fails the test without ending it; with none, the blank
        // request keeps the index below from reading an empty list.
        EXPECT_EQ(requests.size(), 1U);
        sgRequest r = requests.empty() ? sgRequest{} : requests[0];
        requests.clear();
        return r;
    }

    // Low three bytes first, then the extended three, so the result is the 48-bit LBA in
    // little-endian order.
    static std::vector<uint8_t> lba_Bytes(const sgRequest& r)
    {
        return {r.tfr.lbaLo, r.tfr.lbaMid, r.tfr.lbaHi, r.tfr.lbaLoExt, r.tfr.lbaMidExt, r.tfr.lbaHiExt};
    }
};
} // namespace

TEST_F(GenericAtaForms, EachOperationSendsItsAtaCommand)
{
    device->drive_info.deviceBlockSize = 512;
    ASSERT_EQ(send_Sanitize_Block_Erase(device.get(), true, true), STATUS_SUCCESS);
    sgRequest r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0x12);
    EXPECT_EQ(r.tfr.count, 0x10);
    // With both flags true the 16-bit count is 8010h: bit 4 in the low byte, bit 15 in the
    // extended one.
    EXPECT_EQ(r.tfr.countExt, 0x80);
    ASSERT_EQ(send_Sanitize_Crypto_Erase(device.get(), false, false), STATUS_SUCCESS);
    EXPECT_EQ(only_Request().tfr.feature, 0x11);
    device->drive_info.ata_Options.definitiveEndingPatternSupported = true;
    const uint8_t pattern[4] = {0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(send_Sanitize_Overwrite_Erase(device.get(), false, true, 2, const_cast<uint8_t*>(pattern), 4, false),
              STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0x14);
    // Inversion (80h), the definitive ending pattern enabled above (40h) and two passes (02h)
    // share the byte.
    EXPECT_EQ(r.tfr.count, 0x80 | 0x40 | 0x02);
    // The pattern fills LBA bits 0-31, first byte lowest; the upper 16 bits hold the overwrite
    // signature 4F57h.
    EXPECT_EQ(lba_Bytes(r), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x57, 0x4F}));
    respond = [](const sgRequest&) { return sgAnswer{ata_Return_Sense(0x50, 0)}; };
    ASSERT_EQ(send_Sanitize_Exit_Failure_Mode(device.get()), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0x00);
    EXPECT_EQ(r.tfr.count, 0x01);
    // Puts the plain answer back for the commands that follow.
    respond = [](const sgRequest&) { return sgAnswer{}; };

    ASSERT_EQ(open_Zone(device.get(), false, 0x40, 1), STATUS_SUCCESS);
    EXPECT_EQ(only_Request().tfr.feature, 0x03);
    std::vector<uint8_t> pages(1024, 0);
    ASSERT_EQ(report_Zones(device.get(), 0, false, 0, pages.data(), 1024), STATUS_SUCCESS);
    // 1024 bytes are two 512-byte pages; 1000 is no whole number of them and is refused.
    EXPECT_EQ(only_Request().tfr.count, 2);
    EXPECT_EQ(report_Zones(device.get(), 0, false, 0, pages.data(), 1000), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());

    // Legacy WRITE SAME: an ATA-2 drive (word 80 bit 2) without word 53's
    // DMA modes, word 69 bit 11; no SCT.
    uint16_t* words = reinterpret_cast<uint16_t*>(device->drive_info.IdentifyData.ata.rawData);
    words[80] = 0x0004;
    words[69] = 0x0800;
    device->drive_info.deviceMaxLBA = 99999;
    ASSERT_EQ(write_Same(device.get(), 100, 254, nullptr), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.command, 0xE9);
    EXPECT_EQ(r.tfr.feature, 0x22);
    EXPECT_EQ(r.tfr.count, 254);
    EXPECT_EQ(r.tfr.lbaLo, 100);
    EXPECT_EQ(write_Same(device.get(), 100, 255, nullptr), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(requests.empty());
    // Last LBA 99999 makes 100000 blocks the whole drive, which gets feature DDh instead of 22h
    // and escapes the 254-block limit.
    ASSERT_EQ(write_Same(device.get(), 0, 100000, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(only_Request().tfr.feature, 0xDD);
    // Word 53 valid with bit 1: not a drive of that kind.
    words[53] = 0x0002;
    EXPECT_EQ(write_Same(device.get(), 100, 1, nullptr), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(requests.empty());
}
