// SANITIZE DEVICE, ZONE MANAGEMENT and legacy WRITE SAME: the registers each
// builder sends, and the generic layer's ATA forms that use them.
#include <gtest/gtest.h>

#include <vector>

#include "ata_sanitize_zone_cmds.h"
#include "generic_command_layer.h"
#include "scripted_sg.h"

namespace
{
// Checks the registers of each ATA builder by sending it through a scripted SG layer and comparing
// the request that arrives there. A test makes one call, takes the recorded request with
// only_Request(), which also empties the list, and only then makes the next call. Refused calls
// are checked by their status and by the list still being empty. Where a command reads registers
// back, the test first sets respond to an answer that carries them. The last test enters through
// the generic layer and expects the same registers.
class AtaSanitizeZone : public ScriptedSg
{
  protected:
    // The one ATA request sent, as decoded from its CDB.
    sgRequest only_Request()
    {
        // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
        // value. With nothing sent, a default request is returned, so the caller's comparisons
        // fail instead of reading past the vector.
        EXPECT_EQ(requests.size(), 1U);
        sgRequest r = requests.empty() ? sgRequest{} : requests[0];
        requests.clear();
        return r;
    }

    // Gives the 48-bit LBA lowest byte first: the three current registers, then the three extended
    // ones. LBA 1000h therefore reads 00 10 00 00 00 00.
    static std::vector<uint8_t> lba_Bytes(const sgRequest& r)
    {
        return {r.tfr.lbaLo, r.tfr.lbaMid, r.tfr.lbaHi, r.tfr.lbaLoExt, r.tfr.lbaMidExt, r.tfr.lbaHiExt};
    }
};

// Protocol numbers of the SAT pass-through CDB. DMA has one number for both directions, so tests
// that expect it also check r.direction.
constexpr uint8_t SAT_NON_DATA = 3;
constexpr uint8_t SAT_PIO_OUT = 5;
constexpr uint8_t SAT_DMA = 6;
} // namespace

TEST_F(AtaSanitizeZone, SanitizeSignaturesAndCounts)
{
    ASSERT_EQ(ata_Sanitize_Overwrite_Erase(device.get(), true, true, 3, 0x12345678, false, false), STATUS_SUCCESS);
    sgRequest r = only_Request();
    EXPECT_EQ(r.tfr.command, 0xB4);
    EXPECT_EQ(r.protocol, SAT_NON_DATA);
    EXPECT_TRUE(r.extend);
    EXPECT_EQ(r.tfr.feature, 0x14);
    EXPECT_EQ(r.tfr.featureExt, 0x00);
    // The 32-bit pattern fills LBA 31:0, low byte first, and the fixed signature 4F57h stays in
    // LBA 47:32 whatever the pattern is.
    EXPECT_EQ(lba_Bytes(r), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0x57, 0x4F}));
    // 93h is 80h and 10h from the two leading flags, plus the overwrite count 3.
    EXPECT_EQ(r.tfr.count, 0x93);
    EXPECT_EQ(r.tfr.countExt, 0x00);
    EXPECT_EQ(r.tfr.deviceHead & 0x40, 0);
    // Zoned no-reset, definitive ending pattern; an overwrite count of 13h keeps 3h.
    ASSERT_EQ(ata_Sanitize_Overwrite_Erase(device.get(), false, false, 0x13, 0, true, true), STATUS_SUCCESS);
    r = only_Request();
    // 13h is cut to its low four bits before 40h is added. Uncut, its bit 4 would land on the 10h
    // flag that the erases below set with their first argument.
    EXPECT_EQ(r.tfr.count, 0x43);
    EXPECT_EQ(r.tfr.countExt, 0x80);

    const struct
    {
        opStatus (*send)(tDevice*, bool, bool);
        uint8_t feature;
        std::vector<uint8_t> signature;
    } erases[] = {
        {ata_Sanitize_Crypto_Scramble, 0x11, {0x70, 0x79, 0x72, 0x43, 0, 0}},
        {ata_Sanitize_Block_Erase, 0x12, {0x72, 0x45, 0x6B, 0x42, 0, 0}},
    };
    for (const auto& e : erases)
    {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int{e.feature});
        ASSERT_EQ(e.send(device.get(), true, false), STATUS_SUCCESS);
        r = only_Request();
        EXPECT_EQ(r.tfr.feature, e.feature);
        EXPECT_EQ(lba_Bytes(r), e.signature);
        EXPECT_EQ(r.tfr.count, 0x10);
        EXPECT_EQ(r.tfr.countExt, 0x00);
        EXPECT_FALSE(r.ckCond);
        ASSERT_EQ(e.send(device.get(), false, true), STATUS_SUCCESS);
        r = only_Request();
        EXPECT_EQ(r.tfr.count, 0x00);
        EXPECT_EQ(r.tfr.countExt, 0x80);
    }
    ASSERT_EQ(ata_Sanitize_Freeze_Lock(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(lba_Bytes(only_Request()), (std::vector<uint8_t>{0x6B, 0x4C, 0x72, 0x46, 0, 0}));
    ASSERT_EQ(ata_Sanitize_Anti_Freeze_Lock(device.get()), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0x40);
    EXPECT_EQ(lba_Bytes(r), (std::vector<uint8_t>{0x69, 0x74, 0x6E, 0x41, 0, 0}));

    // The status feature asks for the returned registers; the others do not.
    respond = [](const sgRequest&) { return sgAnswer{ata_Return_Sense(0x50, 0)}; };
    ASSERT_EQ(ata_Sanitize_Status(device.get(), 0x01), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0x00);
    EXPECT_EQ(r.tfr.count, 0x01);
    EXPECT_TRUE(r.ckCond);
    // The scripted answer is still the one with registers, so the cleared ckCond follows from the
    // feature sent and not from the reply.
    ASSERT_EQ(ata_Sanitize_Command(device.get(), 0x0012, 0, 0), STATUS_SUCCESS);
    EXPECT_FALSE(only_Request().ckCond);
}

TEST_F(AtaSanitizeZone, ZoneManagementRegisters)
{
    // ALL: action-specific 01h and LBA 0 whatever zone ID is given.
    ASSERT_EQ(ata_Close_Zone_Ext(device.get(), true, 0x123456, 0x0203), STATUS_SUCCESS);
    sgRequest r = only_Request();
    EXPECT_EQ(r.tfr.command, 0x9F);
    EXPECT_EQ(r.protocol, SAT_NON_DATA);
    EXPECT_EQ(r.tfr.feature, 0x01);
    EXPECT_EQ(r.tfr.featureExt, 0x01);
    EXPECT_EQ(lba_Bytes(r), (std::vector<uint8_t>(6, 0)));
    // The zone count 0203h is split over the two count registers and, unlike the zone ID, is still
    // sent when ALL is set.
    EXPECT_EQ(r.tfr.count, 0x03);
    EXPECT_EQ(r.tfr.countExt, 0x02);
    EXPECT_EQ(r.tfr.deviceHead & 0x40, 0x40);
    const struct
    {
        opStatus (*send)(tDevice*, bool, uint64_t, uint16_t);
        uint8_t action;
    } actions[] = {{ata_Finish_Zone_Ext, 0x02},
                   {ata_Open_Zone_Ext, 0x03},
                   {ata_Reset_Write_Pointers_Ext, 0x04},
                   {ata_Sequentialize_Zone_Ext, 0x05}};
    for (const auto& a : actions)
    {
        SCOPED_TRACE(int{a.action});
        // Six different bytes are used so that two swapped LBA registers would show.
        ASSERT_EQ(a.send(device.get(), false, 0x0000AABBCCDDEEFFULL, 1), STATUS_SUCCESS);
        r = only_Request();
        EXPECT_EQ(r.tfr.feature, a.action);
        EXPECT_EQ(r.tfr.featureExt, 0x00);
        EXPECT_EQ(lba_Bytes(r), (std::vector<uint8_t>{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}));
    }
    // OUT with data only outside the zone actions.
    std::vector<uint8_t> block(512, 0);
    ASSERT_EQ(ata_ZAC_Management_Out(device.get(), 0x06, 0, 1, 0, 0, block.data(), 512), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.protocol, SAT_DMA);
    EXPECT_EQ(r.direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(r.tfr.count, 1);
    // The same buffer and length are passed as before. Action 03h still goes out as non-data, so
    // the action decides the protocol, not the presence of a buffer.
    ASSERT_EQ(ata_ZAC_Management_Out(device.get(), 0x03, 0, 1, 0, 0, block.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(only_Request().protocol, SAT_NON_DATA);

    // IN: report zones, partial, two pages; an action IN does not have is refused unsent.
    std::vector<uint8_t> pages(1024, 0);
    ASSERT_EQ(ata_Report_Zones_Ext(device.get(), 0x3F, true, 2, 0x1000, pages.data(), 1024), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.command, 0x4A);
    EXPECT_EQ(r.protocol, SAT_DMA);
    EXPECT_EQ(r.direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(r.tfr.feature, 0x00);
    // BFh is the reporting option 3Fh with the partial flag in bit 7.
    EXPECT_EQ(r.tfr.featureExt, 0xBF);
    EXPECT_EQ(r.tfr.count, 2);
    EXPECT_EQ(lba_Bytes(r), (std::vector<uint8_t>{0x00, 0x10, 0, 0, 0, 0}));
    EXPECT_EQ(ata_ZAC_Management_In(device.get(), 0x05, 0, 0, 1, 0, 0, pages.data(), 512), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
    // A non-zero AUX takes the complete form: AUX 31:16.
    ASSERT_EQ(ata_ZAC_Management_In(device.get(), 0x08, 0x02, 0xA0, 1, 0x10, 0x0008, pages.data(), 512),
              STATUS_SUCCESS);
    r = only_Request();
    // 7Fh opens a variable-length CDB, the 32-byte pass-through form, which has room for AUX; the
    // 12-byte and 16-byte forms have none.
    EXPECT_EQ(r.cdb[0], 0x7F);
    // The action 08h shares this register with the action-specific bits: A0h | 08h.
    EXPECT_EQ(r.tfr.feature, 0xA8);
    EXPECT_EQ(r.tfr.featureExt, 0x02);
    EXPECT_EQ(r.tfr.aux3, 0x08);
    EXPECT_EQ(r.tfr.aux4, 0x00);
}

TEST_F(AtaSanitizeZone, LegacyWriteSameForms)
{
    std::vector<uint8_t> block(512, 0xA5);
    ASSERT_EQ(ata_Legacy_Write_Same(device.get(), 0x22, 8, 0x0ABCDEF1, block.data(), 512), STATUS_SUCCESS);
    sgRequest r = only_Request();
    EXPECT_EQ(r.tfr.command, 0xE9);
    EXPECT_EQ(r.protocol, SAT_PIO_OUT);
    EXPECT_FALSE(r.extend);
    EXPECT_EQ(r.tfr.feature, 0x22);
    EXPECT_EQ(r.tfr.count, 8);
    EXPECT_EQ(r.tfr.lbaLo, 0xF1);
    EXPECT_EQ(r.tfr.lbaMid, 0xDE);
    EXPECT_EQ(r.tfr.lbaHi, 0xBC);
    // A 28-bit command has no extended registers, so LBA 27:24 (0Ah) goes into the low half of
    // this register, beside the LBA mode bit 40h.
    EXPECT_EQ(r.tfr.deviceHead, 0xA0 | 0x40 | 0x0A);
    EXPECT_EQ(r.tLength, 3);  // the pattern's bytes in the transport
    EXPECT_FALSE(r.byteBlock);
    // Only the one pattern block is transferred, although the count register asks the drive to
    // write 8 sectors.
    EXPECT_EQ(r.length, 512U);
    EXPECT_EQ(r.timeoutMs, UINT32_MAX);

    ASSERT_EQ(ata_Legacy_Write_Same_CHS(device.get(), 0xDD, 0, 700, 3, 9, block.data(), 512), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0xDD);
    // Feature DDh drops the given address. The count becomes 1 because this form takes its
    // transfer length from the count register, and one 512-byte pattern block has to move.
    EXPECT_EQ(r.tfr.count, 1);
    EXPECT_EQ(r.tfr.lbaLo, 0);
    EXPECT_EQ(r.tfr.lbaMid, 0);
    EXPECT_EQ(r.tfr.deviceHead, 0xA0);
    EXPECT_EQ(r.tLength, 2);  // count register, 512-byte blocks
    ASSERT_EQ(ata_Legacy_Write_Same_CHS(device.get(), 0x22, 4, 0x0102, 3, 9, block.data(), 512), STATUS_SUCCESS);
    r = only_Request();
    // The sector goes to the low register, cylinder 0102h to the middle and high ones, and head 3
    // to the device register with the LBA mode bit clear.
    EXPECT_EQ(r.tfr.lbaLo, 9);
    EXPECT_EQ(r.tfr.lbaMid, 0x02);
    EXPECT_EQ(r.tfr.lbaHi, 0x01);
    EXPECT_EQ(r.tfr.deviceHead, 0xA3);

    EXPECT_EQ(ata_Legacy_Write_Same(device.get(), 0x00, 1, 0, block.data(), 512), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Legacy_Write_Same(device.get(), 0x22, 1, 0, nullptr, 512), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
}

TEST_F(AtaSanitizeZone, GenericLayerUsesTheAtaForms)
{
    device->drive_info.deviceBlockSize = 512;
    ASSERT_EQ(send_Sanitize_Block_Erase(device.get(), true, true), STATUS_SUCCESS);
    sgRequest r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0x12);
    EXPECT_EQ(r.tfr.count, 0x10);
    EXPECT_EQ(r.tfr.countExt, 0x80);
    ASSERT_EQ(send_Sanitize_Crypto_Erase(device.get(), false, false), STATUS_SUCCESS);
    EXPECT_EQ(only_Request().tfr.feature, 0x11);
    // The overwrite call below has a single true flag, yet its count holds 80h and 40h; the 40h
    // comes from this capability.
    device->drive_info.ata_Options.definitiveEndingPatternSupported = true;
    const uint8_t pattern[4] = {0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(send_Sanitize_Overwrite_Erase(device.get(), false, true, 2, const_cast<uint8_t*>(pattern), 4, false),
              STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0x14);
    EXPECT_EQ(r.tfr.count, 0x80 | 0x40 | 0x02);
    // The pattern bytes keep their memory order in the LBA registers, so 01h, the first byte, is
    // in the lowest.
    EXPECT_EQ(lba_Bytes(r), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x57, 0x4F}));
    respond = [](const sgRequest&) { return sgAnswer{ata_Return_Sense(0x50, 0)}; };
    ASSERT_EQ(send_Sanitize_Exit_Failure_Mode(device.get()), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.feature, 0x00);
    EXPECT_EQ(r.tfr.count, 0x01);
    // Back to a plain answer, since the zone and write commands that follow ask for no registers.
    respond = [](const sgRequest&) { return sgAnswer{}; };

    ASSERT_EQ(open_Zone(device.get(), false, 0x40, 1), STATUS_SUCCESS);
    EXPECT_EQ(only_Request().tfr.feature, 0x03);
    std::vector<uint8_t> pages(1024, 0);
    ASSERT_EQ(report_Zones(device.get(), 0, false, 0, pages.data(), 1024), STATUS_SUCCESS);
    EXPECT_EQ(only_Request().tfr.count, 2);
    // The page count is the buffer length divided by 512: 1024 bytes gave 2, while 1000 is no
    // whole number of pages and is refused.
    EXPECT_EQ(report_Zones(device.get(), 0, false, 0, pages.data(), 1000), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());

    // Legacy WRITE SAME: an ATA-2 drive (word 80 bit 2) without word 53's
    // DMA modes, word 69 bit 11; no SCT.
    uint16_t* words = reinterpret_cast<uint16_t*>(device->drive_info.IdentifyData.ata.rawData);
    words[80] = 0x0004;
    words[69] = 0x0800;
    device->drive_info.deviceMaxLBA = 99999;
    // The ATA builder refuses a null pattern, so the generic layer has to bring a block of its own
    // here.
    ASSERT_EQ(write_Same(device.get(), 100, 254, nullptr), STATUS_SUCCESS);
    r = only_Request();
    EXPECT_EQ(r.tfr.command, 0xE9);
    EXPECT_EQ(r.tfr.feature, 0x22);
    EXPECT_EQ(r.tfr.count, 254);
    EXPECT_EQ(r.tfr.lbaLo, 100);
    EXPECT_EQ(write_Same(device.get(), 100, 255, nullptr), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(requests.empty());
    // Blocks 0 to 99999 are the whole drive. That selects feature DDh, which needs no range, so
    // the limit of 254 blocks does not apply.
    ASSERT_EQ(write_Same(device.get(), 0, 100000, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(only_Request().tfr.feature, 0xDD);
    // Word 53 valid with bit 1: not a drive of that kind.
    words[53] = 0x0002;
    EXPECT_EQ(write_Same(device.get(), 100, 1, nullptr), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(requests.empty());
}
