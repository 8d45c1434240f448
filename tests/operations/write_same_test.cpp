// Write same against simulated drives: support and the per-command limit,
// refusals before anything is sent, the progress of an ATA background write
// same read from the SCT status, and the end of the wait for a drive that
// stays busy.
#include "write_same.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class WriteSame : public testing::Test, public sim::DeviceBench
{
protected:
    WriteSame() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned drives = 0;

    // SCT status: device state (byte 10), extended status (14-15), action
    // code (16-17), current LBA (40-47).
    tDevice& open_Ata(bool sctWriteSame, uint8_t state = 0, uint16_t extended = 0, uint16_t action = 0,
                      uint64_t lba = 0)
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::Bytes status(512, 0);
        status[0] = 3;   // format version
        status[10] = state;
        status[14] = static_cast<uint8_t>(extended & 0xFF);
        status[15] = static_cast<uint8_t>(extended >> 8);
        status[16] = static_cast<uint8_t>(action & 0xFF);
        status[17] = static_cast<uint8_t>(action >> 8);
        for (size_t byte = 0; byte < 8; ++byte)
        {
            status[40 + byte] = static_cast<uint8_t>(lba >> (8 * byte));
        }
        spec.ataLogs[0xE0] = status;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        uint8_t* id = dev.drive_info.IdentifyData.ata.rawData;
        id[206 * 2] = sctWriteSame ? 0x05 : 0x01;   // SCT transport, and write same
        id[206 * 2 + 1] = 0;
        drive->log.clear();
        return dev;
    }
};
} // namespace

TEST_F(WriteSame, AtaSupportCoversTheWholeDrive)
{
    tDevice& dev = open_Ata(true);
    uint64_t largest = 0;
    EXPECT_TRUE(is_Write_Same_Supported(&dev, 0, dev.drive_info.deviceMaxLBA + 1, &largest));
    EXPECT_EQ(largest, dev.drive_info.deviceMaxLBA + 1);
    tDevice& without = open_Ata(false);
    EXPECT_FALSE(is_Write_Same_Supported(&without, 0, 10, &largest));
    EXPECT_EQ(writesame(&without, 0, 10, false, nullptr, 0), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());

    // A SAS drive without WRITE SAME: refused before anything is written.
    tDevice& sas = open(sim::nas_Sas_Hdd(), "/dev/sg" + std::to_string(drives++));
    drive->log.clear();
    EXPECT_EQ(writesame(&sas, 0, 100000, false, nullptr, 0), STATUS_NOT_SUPPORTED);
    for (const sim::CommandRecord& r : drive->log)
    {
        EXPECT_NE(r.opcode, 0x93);
        EXPECT_NE(r.opcode, 0x41);
    }
}

TEST_F(WriteSame, ProgressFromTheSctStatus)
{
    struct progressCase
    {
        const char* what;
        uint8_t state;
        uint16_t extended;
        uint16_t action;
        uint64_t lba;
        opStatus status;
        bool inProgress;
        double progress;
        const char* shown;
        opStatus shownStatus;
    };
    const std::vector<progressCase> cases {
        {"running at LBA 1500 of 1000-2999", 5, 0xFFFF, 2, 1500, STATUS_SUCCESS, true, 25.0,
         "\tA Write same is currently processing LBA 1500\n"
         "\tTo calculate write same progress, use the following formula:\n\t\t( 1500 - startLBA ) / range\n",
         STATUS_IN_PROGRESS},
        {"done", 0, 0, 2, 3000, STATUS_SUCCESS, false, 0.0,
         "\tA Write same is not currently in progress or has completed successfully\n", STATUS_SUCCESS},
        {"aborted by a host command", 0, 8, 2, 1200, STATUS_ABORTED, false, 0.0,
         "\tA write same was aborted due to interupting host command\n", STATUS_ABORTED},
        {"aborted by a security lock", 0, 18, 2, 1200, STATUS_ABORTED, false, 0.0,
         "\tA write same was aborted due to device being security locked\n", STATUS_ABORTED},
        {"another SCT command runs", 5, 0xFFFF, 5, 0, STATUS_SUCCESS, false, 0.0,
         "\tA Write same is not currently in progress or has completed successfully\n", STATUS_SUCCESS},
    };
    for (const progressCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Ata(true, c.state, c.extended, c.action, c.lba);
        double progress = 0.0;
        bool inProgress = true;
        EXPECT_EQ(get_Writesame_Progress(&dev, &progress, &inProgress, 1000, 2000), c.status);
        EXPECT_EQ(inProgress, c.inProgress);
        EXPECT_DOUBLE_EQ(progress, c.progress);
        testing::internal::CaptureStdout();
        const opStatus shown = show_Write_Same_Current_LBA(&dev);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown);
        EXPECT_EQ(shown, c.shownStatus);
    }
    // A range of 0: the LBAs done.
    tDevice& dev = open_Ata(true, 5, 0xFFFF, 2, 1500);
    double progress = 0.0;
    bool inProgress = false;
    EXPECT_EQ(get_Writesame_Progress(&dev, &progress, &inProgress, 1000, 0), STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(progress, 500.0);
}

// 1,249,280 blocks of 512 bytes (610 MiB): polled every 5 s, and written at
// the slowest rate a working drive writes (10 MiB/s) in 61 s, ten minutes
// more: the wait ends at 661 s. Reads come 1 s after the start, then every
// 5 s: the 133rd at 661 s.
TEST_F(WriteSame, WaitEndsOnceTheLongestWriteTheDriveMayTakeHasPassed)
{
    constexpr uint64_t BLOCKS = 1249280;
    struct waitCase
    {
        unsigned busyReads;   // SCT status reads that still show the write same running
        opStatus status;
        const char* last;     // the line after the progress lines
    };
    const std::vector<waitCase> cases {
        {132, STATUS_SUCCESS, "\tWrite Same progress: 0.00%\n"},
        {133, STATUS_IN_PROGRESS,
         "\tThe drive is still busy: the write same is still in progress after 11 minutes 1 second of waiting.\n"},
    };
    for (const waitCase& c : cases)
    {
        SCOPED_TRACE(c.busyReads);
        tDevice& dev = open_Ata(true);
        dev.verbosityLevel = 1;
        host.commandTimeNs = 0;
        drive->sctWriteSameRunsFor = c.busyReads;
        testing::internal::CaptureStdout();
        EXPECT_EQ(writesame(&dev, 0, BLOCKS, true, nullptr, 0), c.status);
        const std::string printed = testing::internal::GetCapturedStdout();

        // The SCT WRITE SAME command (WRITE LOG EXT of log E0h; the drive
        // offers no DMA log commands), then the SCT status reads.
        std::vector<std::string> expected {"ata 3Fh 0000h E0h"};
        expected.insert(expected.end(), 133, "ata 2Fh 0000h E0h");
        EXPECT_EQ(sim::sent_Commands(*drive), expected);
        std::string lines = "Write same progress will be updated every 5 seconds \n";
        for (unsigned read = 0; read < c.busyReads; ++read)
        {
            lines += "\tWrite Same progress: 0.00%\n";
        }
        EXPECT_EQ(printed, lines + c.last);
        ASSERT_EQ(drive->sctWriteSames.size(), 1u);
        EXPECT_EQ(drive->sctWriteSames[0].count, BLOCKS);
    }
}
