// The new ATA builders against a simulated SATA drive through the real SG
// path: the security state machine, native maximum and HPA, the overlay,
// power modes and EPC, sanitize, zones and NCQ.
#include <gtest/gtest.h>

#include <vector>

#include "ata_cmds.h"
#include "ata_legacy_cmds.h"
#include "ata_max_address_cmds.h"
#include "ata_ncq_cmds.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "ata_rw_cmds.h"
#include "ata_sanitize_zone_cmds.h"
#include "ata_security_cmds.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"

namespace
{
using sim::Bytes;

// Gives each test its own simulated host with one drive, and lets it compare what a builder
// returns with what the drive then holds. A test calls open() first, since drive is null until
// then. The drive belongs to host, so the pointer is valid only as long as the fixture lives.
class AtaFeatureSim : public testing::Test
{
  protected:
    AtaFeatureSim() : host(make_Test_Scratch_Dir()) {}

    // Adds the drive to the host and opens it through its node. The node name is fixed at
    // /dev/sg0, so the helper suits one drive per test. A failed open is recorded with EXPECT, and
    // the record is still returned.
    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        auto device = sim::new_Device_Record(0, OPEN_HANDLE_ONLY);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        // The record is opened for its handle only, so the sector size is set by hand. With it, a
        // 4096-byte transfer is eight sectors.
        device->drive_info.deviceBlockSize = 512;
        return device;
    }

    // A drive with a hidden area: the accessible maximum lies 1000000 sectors below the native
    // one, so tests can move it both ways.
    static sim::SimDriveSpec disk()
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.maxLba = 1999999;
        spec.nativeMaxLba = 2999999;
        return spec;
    }

    // Reads the word from the simulator's own IDENTIFY data, low byte first, without sending a
    // command. Word 128, for example, is bytes 256 and 257. Valid only after open().
    uint16_t identify_Word(size_t word) const
    {
        return static_cast<uint16_t>(drive->spec.identify[word * 2] | drive->spec.identify[word * 2 + 1] << 8);
    }

    // A security password block: identifier (0 user, 1 master) and the password text.
    static std::vector<uint8_t> password(const char* text, bool master = false)
    {
        std::vector<uint8_t> block(512, 0);
        block[0] = master ? 0x01 : 0x00;
        // The text starts at byte 2, after the identifier word, and is cut at 32 characters. A
        // shorter password keeps the zero padding, so equal texts give equal blocks.
        for (size_t i = 0; text[i] != '\0' && i < 32; ++i)
        {
            block[2 + i] = static_cast<uint8_t>(text[i]);
        }
        return block;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};

TEST_F(AtaFeatureSim, SecurityLocksUnlocksAndErases)
{
    auto device = open(disk());
    std::vector<uint8_t> user = password("user-secret");
    std::vector<uint8_t> wrong = password("guess");
    std::vector<uint8_t> data(512, 0);
    ASSERT_EQ(ata_Security_Set_Password(device.get(), user.data()), STATUS_SUCCESS);
    EXPECT_EQ(identify_Word(128) & 0x0007, 0x0003);   // supported, enabled, not locked

    // Set straight in the simulator, since setting a password leaves the drive unlocked until its
    // next power-up.
    drive->ata.security.locked = true;   // as after a power cycle
    EXPECT_NE(ata_Read_Sectors(device.get(), 0, data.data(), 512, true), STATUS_SUCCESS);
    EXPECT_NE(ata_Security_Unlock(device.get(), wrong.data()), STATUS_SUCCESS);
    // The wrong guess costs one attempt but does not use up the count, so the right password still
    // unlocks the drive on the next line.
    EXPECT_EQ(drive->ata.security.failedAttempts, 1u);
    EXPECT_EQ(ata_Security_Unlock(device.get(), user.data()), STATUS_SUCCESS);
    EXPECT_EQ(ata_Read_Sectors(device.get(), 0, data.data(), 512, true), STATUS_SUCCESS);

    // ERASE UNIT counts only right after ERASE PREPARE.
    EXPECT_NE(ata_Security_Erase_Unit(device.get(), user.data(), 60), STATUS_SUCCESS);
    EXPECT_EQ(ata_Security_Erase_Prepare(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(ata_Security_Erase_Unit(device.get(), user.data(), 60), STATUS_SUCCESS);
    // A completed erase also drops the password. The drive's state and bit 1 of word 128 must both
    // show it.
    EXPECT_FALSE(drive->ata.security.enabled);
    EXPECT_EQ(identify_Word(128) & 0x0002, 0);

    // Frozen: no password can be set.
    EXPECT_EQ(ata_Security_Freeze_Lock(device.get()), STATUS_SUCCESS);
    // Bit 3 is the frozen flag. The password refused next is the one accepted at the start of the
    // test, so only the freeze explains the refusal.
    EXPECT_EQ(identify_Word(128) & 0x0008, 0x0008);
    EXPECT_NE(ata_Security_Set_Password(device.get(), user.data()), STATUS_SUCCESS);
}

TEST_F(AtaFeatureSim, FiveWrongPasswordsExpireTheCount)
{
    auto device = open(disk());
    std::vector<uint8_t> user = password("user-secret");
    std::vector<uint8_t> wrong = password("guess");
    ASSERT_EQ(ata_Security_Set_Password(device.get(), user.data()), STATUS_SUCCESS);
    // The drive is not locked here. Wrong passwords given to the disable command use up the
    // attempts just as failed unlocks would.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        EXPECT_NE(ata_Security_Disable_Password(device.get(), wrong.data()), STATUS_SUCCESS);
    }
    // After the fifth failure even the right password is refused, and bit 4 of word 128 reports
    // the expired count.
    EXPECT_NE(ata_Security_Disable_Password(device.get(), user.data()), STATUS_SUCCESS);
    EXPECT_EQ(identify_Word(128) & 0x0010, 0x0010);
}

TEST_F(AtaFeatureSim, NativeMaximumAndHiddenArea)
{
    auto device = open(disk());
    uint64_t native = 0;
    EXPECT_EQ(ata_Read_Native_Max_Address(device.get(), &native, true), STATUS_SUCCESS);
    EXPECT_EQ(native, 2999999u);
    EXPECT_EQ(ata_Get_Native_Max_Address_Ext(device.get(), &native), STATUS_SUCCESS);
    EXPECT_EQ(native, 2999999u);

    EXPECT_EQ(ata_Set_Native_Max_Address_Ext(device.get(), 2499999, false), STATUS_SUCCESS);
    // Words 100 and 101 hold a sector count, low word first, so it is one more than the maximum
    // address. 2500000 is 2625A0h: word 100 reads 25A0h and word 101 reads 0026h.
    EXPECT_EQ(identify_Word(100) | identify_Word(101) << 16, 2500000);
    EXPECT_NE(ata_Set_Accessible_Max_Address_Ext(device.get(), 3000000, 0), STATUS_SUCCESS);   // past native
    EXPECT_EQ(ata_Set_Max(device.get(), 1999999, false), STATUS_SUCCESS);
    EXPECT_EQ(drive->spec.maxLba, 1999999u);
    EXPECT_EQ(ata_Freeze_Accessible_Max_Address_Ext(device.get()), STATUS_SUCCESS);
    // 2999999 is the native maximum and would be in range, so this refusal comes from the freeze.
    // The accessible maximum has to stay where ata_Set_Max put it.
    EXPECT_NE(ata_Set_Accessible_Max_Address_Ext(device.get(), 2999999, 0), STATUS_SUCCESS);
    EXPECT_EQ(drive->spec.maxLba, 1999999u);
}

TEST_F(AtaFeatureSim, OverlayLowersAndRestoresTheNativeMaximum)
{
    auto device = open(disk());
    std::vector<uint8_t> block(512, 0);
    // The block is read from the drive first and then edited, so that the fields the test does not
    // touch go back unchanged.
    ASSERT_EQ(ata_DCO_Identify(device.get(), false, block.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(block[6] | block[7] << 8 | block[8] << 16, 2999999);   // words 3-4
    // Lower the maximum to 1000000 and seal the block again.
    const uint32_t lowered = 999999;
    // The address is stored low byte first: 999999 is 0F423Fh, so bytes 6 to 8 become 3Fh, 42h and
    // 0Fh.
    block[6] = static_cast<uint8_t>(lowered);
    block[7] = static_cast<uint8_t>(lowered >> 8);
    block[8] = static_cast<uint8_t>(lowered >> 16);
    uint8_t sum = 0;
    for (size_t i = 0; i < 511; ++i)
    {
        sum = static_cast<uint8_t>(sum + block[i]);
    }
    // The last byte is the two's complement of the sum of the other 511, which makes the whole
    // block add up to zero modulo 256. A sum of 2Ch, for example, needs D4h.
    block[511] = static_cast<uint8_t>(0 - sum);
    ASSERT_EQ(ata_DCO_Set(device.get(), true, block.data(), 512), STATUS_SUCCESS);
    uint64_t native = 0;
    (void)ata_Read_Native_Max_Address(device.get(), &native, true);
    EXPECT_EQ(native, lowered);
    // Lowering the native maximum pulls the accessible one down with it, here from 1999999 to
    // 999999, as it may not lie above the native one.
    EXPECT_EQ(drive->spec.maxLba, lowered);
    EXPECT_EQ(ata_DCO_Restore(device.get()), STATUS_SUCCESS);
    (void)ata_Read_Native_Max_Address(device.get(), &native, true);
    EXPECT_EQ(native, 2999999u);
    EXPECT_EQ(ata_DCO_Freeze_Lock(device.get()), STATUS_SUCCESS);
    EXPECT_NE(ata_DCO_Restore(device.get()), STATUS_SUCCESS);
    // A block whose checksum does not add up is refused by the drive.
    block[511] ^= 0xFF;
    EXPECT_NE(ata_DCO_Set(device.get(), false, block.data(), 512), STATUS_SUCCESS);
}

TEST_F(AtaFeatureSim, PowerModesAndEpc)
{
    auto device = open(disk());
    uint8_t mode = 0;
    ASSERT_EQ(ata_Check_Power_Mode(device.get(), &mode), STATUS_SUCCESS);
    // FFh means active or idle. After STANDBY IMMEDIATE the same query has to give 00h, standby.
    EXPECT_EQ(mode, 0xFF);
    ASSERT_EQ(ata_Standby_Immediate(device.get()), STATUS_SUCCESS);
    (void)ata_Check_Power_Mode(device.get(), &mode);
    EXPECT_EQ(mode, 0x00);
    // Refused because the EPC feature set is not enabled yet. The same condition is accepted once
    // it has been enabled below.
    EXPECT_NE(ata_EPC_Go_To_Power_Condition(device.get(), ATA_POWER_CONDITION_IDLE_B, false, false), STATUS_SUCCESS);
    ASSERT_EQ(ata_EPC_Enable_EPC_Feature_Set(device.get()), STATUS_SUCCESS);
    ASSERT_EQ(ata_EPC_Go_To_Power_Condition(device.get(), ATA_POWER_CONDITION_IDLE_B, false, true), STATUS_SUCCESS);
    (void)ata_Check_Power_Mode(device.get(), &mode);
    // 82h is the mode value for idle_b, so the query tells the EPC conditions apart and does not
    // just report idle.
    EXPECT_EQ(mode, 0x82);
    ASSERT_EQ(ata_EPC_Set_Power_Condition_Timer(device.get(), ATA_POWER_CONDITION_IDLE_A, 0x0258, false, true, false),
              STATUS_SUCCESS);
    EXPECT_EQ(drive->ata.epcTimers[ATA_POWER_CONDITION_IDLE_A], 0x0258u);
    EXPECT_TRUE(drive->ata.epcStates[ATA_POWER_CONDITION_IDLE_A]);
    EXPECT_NE(ata_EPC_Set_EPC_Power_Source(device.get(), 0x03), STATUS_SUCCESS);
    uint8_t legacy = 0;
    ASSERT_EQ(ata_Idle_Immediate(device.get(), true), STATUS_SUCCESS);
    ASSERT_EQ(ata_Legacy_Check_Power_Mode(device.get(), &legacy), STATUS_SUCCESS);
    // The legacy opcode reports the same drive state as the current one. 80h is idle, the state
    // IDLE IMMEDIATE leaves behind.
    EXPECT_EQ(legacy, 0x80);
}

TEST_F(AtaFeatureSim, SanitizeStateAndFreeze)
{
    auto device = open(disk());
    ASSERT_EQ(ata_Sanitize_Status(device.get(), 0), STATUS_SUCCESS);
    // The sanitize state comes back in the returned registers, not in data. Each command replaces
    // lastCommandRTFRs, so the check has to follow its status command directly.
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.countExt & 0x80, 0);
    ASSERT_EQ(ata_Sanitize_Block_Erase(device.get(), false, false), STATUS_SUCCESS);
    (void)ata_Sanitize_Status(device.get(), 0);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.countExt & 0x80, 0x80);   // completed
    // A wrong signature is refused by the drive.
    EXPECT_NE(ata_Sanitize_Command(device.get(), ATA_SANITIZE_CRYPTO_SCRAMBLE, 0x1234, 0), STATUS_SUCCESS);
    ASSERT_EQ(ata_Sanitize_Freeze_Lock(device.get()), STATUS_SUCCESS);
    EXPECT_NE(ata_Sanitize_Overwrite_Erase(device.get(), false, false, 1, 0, false, false), STATUS_SUCCESS);
    (void)ata_Sanitize_Status(device.get(), 0);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.countExt & 0x20, 0x20);   // frozen
}

TEST_F(AtaFeatureSim, ZonesOpenCloseFinishAndReset)
{
    sim::SimDriveSpec spec = disk();
    // Four zones of 80000h sectors each, so the last address is 1FFFFFh and the zones start at 0,
    // 80000h, 100000h and 180000h.
    spec.maxLba = 4 * 0x80000 - 1;
    spec.nativeMaxLba = 0;
    spec.zoneSizeLbas = 0x80000;
    auto device = open(spec);
    std::vector<uint8_t> report(1024, 0);
    ASSERT_EQ(ata_Report_Zones_Ext(device.get(), 0, false, 2, 0, report.data(), 1024), STATUS_SUCCESS);
    // The length counts the 64-byte zone descriptors without the 64-byte header. Descriptor n
    // therefore starts at 64 + 64 * n: zone 0 at byte 64, zone 1 at byte 128.
    EXPECT_EQ(report[0] | report[1] << 8, 4 * 64);   // list length
    EXPECT_EQ(report[64], 1);       // conventional first zone
    EXPECT_EQ(report[128], 2);      // then sequential write required
    EXPECT_EQ(report[129] >> 4, 1); // empty

    ASSERT_EQ(ata_Open_Zone_Ext(device.get(), false, 0x80000, 1), STATUS_SUCCESS);
    // Condition 3h is explicitly open. Further down, Eh is full and 1h is empty.
    EXPECT_EQ(drive->ata.zones[1].condition, 0x3);
    EXPECT_NE(ata_Open_Zone_Ext(device.get(), false, 0x80001, 1), STATUS_SUCCESS);   // not a zone start
    ASSERT_EQ(ata_Finish_Zone_Ext(device.get(), false, 0x100000, 1), STATUS_SUCCESS);
    EXPECT_EQ(drive->ata.zones[2].condition, 0xE);
    // With the all flag set the reset is not limited to the zone at the given address, so zone 2,
    // just finished, becomes empty too.
    ASSERT_EQ(ata_Reset_Write_Pointers_Ext(device.get(), true, 0x80000, 0), STATUS_SUCCESS);
    // Starts at 1 because zone 0 is conventional and has no write pointer to reset.
    for (size_t z = 1; z < 4; ++z)
    {
        EXPECT_EQ(drive->ata.zones[z].condition, 0x1) << z;
        EXPECT_EQ(drive->ata.zones[z].writePointer, drive->ata.zones[z].start) << z;
    }
}

TEST_F(AtaFeatureSim, QueuedCommands)
{
    sim::SimDriveSpec spec = disk();
    Bytes log(1024, 0);
    // Byte 512 is the first byte of page 1. Finding 5Ah at page[0] shows that the page number
    // reached the drive, as page 0 is all zeros.
    log[512] = 0x5A;
    spec.ataLogs[0x10] = log;
    auto device = open(spec);
    std::vector<uint8_t> page(512, 0);
    ASSERT_EQ(ata_NCQ_Read_Log_DMA_Ext(device.get(), 0x10, 1, page.data(), 512, 0, 0, 3), STATUS_SUCCESS);
    EXPECT_EQ(page[0], 0x5A);
    // Filled with FFh so that a read which delivers nothing cannot pass for the zeros of a sector
    // nobody has written.
    std::vector<uint8_t> data(4096, 0xFF);
    ASSERT_EQ(ata_NCQ_Read_FPDMA_Queued(device.get(), false, 100, data.data(), 4096, 0, 1, 0), STATUS_SUCCESS);
    EXPECT_EQ(data[4095], 0);
    // The complete form reaches the drive with its ICC.
    ASSERT_EQ(ata_NCQ_Write_FPDMA_Queued(device.get(), true, 100, data.data(), 4096, 0, 1, 7), STATUS_SUCCESS);
    EXPECT_EQ(drive->log.back().bytes[12], 7);
    (void)ata_NCQ_Deadline_Handling(device.get(), true, false, 2);
    // The whole list is compared: one non-data command was seen, and the queued read, write and
    // log read left no entry in it.
    EXPECT_EQ(drive->ata.ncqNonData, std::vector<uint8_t>({NCQ_NON_DATA_DEADLINE_HANDLING}));
}
} // namespace
