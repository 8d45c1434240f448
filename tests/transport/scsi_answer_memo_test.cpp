// The answers one run remembers: a question asked twice reaches the drive
// once, a refusal is remembered as such, a command that may change the drive
// makes it ask again, SMART READ DATA is asked again after five seconds, an
// ATA answer that came back short is asked again, and nothing is remembered
// unless the opener asked for it.
#include "ata_cmds.h"
#include "scsi_cmds.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"
#include "time_utils.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
class AnswerMemo : public testing::Test, public sim::DeviceBench
{
protected:
    AnswerMemo() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    tDevice& open_Remembering(sim::SimDriveSpec spec)
    {
        tDevice& opened = open(std::move(spec), "/dev/sg0");
        opened.deviceFlags |= REMEMBER_ANSWERS;
        return opened;
    }

    // How many commands with this CDB byte 0 the drive received.
    size_t sent(uint8_t opcode, sim::Protocol protocol = sim::Protocol::Scsi) const
    {
        size_t count = 0;
        for (const sim::CommandRecord& record : drive->log)
        {
            count += record.protocol == protocol && record.opcode == opcode ? 1 : 0;
        }
        return count;
    }
};

TEST_F(AnswerMemo, AQuestionAskedTwiceReachesTheDriveOnce)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    std::array<uint8_t, 96> first{};
    std::array<uint8_t, 96> second{};
    ASSERT_EQ(scsi_Inquiry(&opened, first.data(), 96, 0, false, false), STATUS_SUCCESS);
    ASSERT_EQ(scsi_Inquiry(&opened, second.data(), 96, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x12), 1U);
    EXPECT_EQ(first, second);
    // Another length is another question.
    ASSERT_EQ(scsi_Inquiry(&opened, second.data(), 36, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x12), 2U);
}

TEST_F(AnswerMemo, ARefusalIsRememberedAsARefusal)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    std::array<uint8_t, 64> page{};
    const opStatus refused = scsi_Inquiry(&opened, page.data(), 64, 0xC7, true, false);   // a page it lacks
    ASSERT_NE(refused, STATUS_SUCCESS);
    const uint8_t senseKey = opened.drive_info.lastCommandSenseData[2] & 0x0F;
    std::fill(std::begin(opened.drive_info.lastCommandSenseData), std::end(opened.drive_info.lastCommandSenseData), 0);
    EXPECT_EQ(scsi_Inquiry(&opened, page.data(), 64, 0xC7, true, false), refused);
    EXPECT_EQ(opened.drive_info.lastCommandSenseData[2] & 0x0F, senseKey);
    EXPECT_EQ(sent(0x12), 1U);
}

TEST_F(AnswerMemo, ACommandThatMayChangeTheDriveMakesItAskAgain)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    std::array<uint8_t, 32> capacity{};
    ASSERT_EQ(scsi_Read_Capacity_16(&opened, capacity.data(), 32), STATUS_SUCCESS);
    std::array<uint8_t, 96> inquiry{};
    ASSERT_EQ(scsi_Inquiry(&opened, inquiry.data(), 96, 0, false, false), STATUS_SUCCESS);   // only reads
    ASSERT_EQ(scsi_Read_Capacity_16(&opened, capacity.data(), 32), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x9E), 1U);
    (void)scsi_Synchronize_Cache_10(&opened, false, 0, 0, 0);   // any status: it was sent
    ASSERT_EQ(scsi_Read_Capacity_16(&opened, capacity.data(), 32), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x9E), 2U);
}

TEST_F(AnswerMemo, SmartDataIsAskedAgainAfterFiveSeconds)
{
    tDevice& opened = open_Remembering(sim::nas_Sata_Hdd());
    std::array<uint8_t, 512> data{};
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_SMART_CMD, sim::Protocol::Ata), 1U);
    sleep_Milliseconds(4900);
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_SMART_CMD, sim::Protocol::Ata), 1U);
    sleep_Milliseconds(200);
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_SMART_CMD, sim::Protocol::Ata), 2U);
}

TEST_F(AnswerMemo, NothingIsRememberedUnlessTheOpenerAsks)
{
    tDevice& opened = open(sim::nas_Sas_Hdd(), "/dev/sg0");
    std::array<uint8_t, 96> inquiry{};
    ASSERT_EQ(scsi_Inquiry(&opened, inquiry.data(), 96, 0, false, false), STATUS_SUCCESS);
    ASSERT_EQ(scsi_Inquiry(&opened, inquiry.data(), 96, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x12), 2U);
}
} // namespace

namespace
{
TEST_F(AnswerMemo, TheObsoleteDeviceBitsMakeNoOtherQuestion)
{
    tDevice& opened = open_Remembering(sim::nas_Sata_Hdd());
    std::array<uint8_t, 512> identify{};
    opened.drive_info.ata_Options.noLegacyDeviceHeadBits = false;   // device register A0h
    ASSERT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    opened.drive_info.ata_Options.noLegacyDeviceHeadBits = true;    // 00h
    ASSERT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_IDENTIFY, sim::Protocol::Ata), 1U);
    opened.drive_info.ata_Options.isDevice1 = true;                 // 10h: another device
    ASSERT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_IDENTIFY, sim::Protocol::Ata), 2U);
}
} // namespace

namespace
{
// An ATA command names its length exactly: a short answer is a failed
// command, and the next ask must reach the drive and may get it whole.
TEST_F(AnswerMemo, AShortAtaAnswerIsAskedAgain)
{
    tDevice& opened = open_Remembering(sim::nas_Sata_Hdd());
    drive->add_Fault(sim::short_Transfer_Fault(100).on_Ata(ATA_IDENTIFY).times(1));
    std::array<uint8_t, 512> identify{};
    EXPECT_NE(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_IDENTIFY, sim::Protocol::Ata), 2U);   // the whole answer is remembered
}
} // namespace
