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
#include <utility>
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
                      uint64_t lba = 0, uint16_t version = 3)
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::Bytes status(512, 0);
        status[0] = static_cast<uint8_t>(version);   // format version
        status[1] = static_cast<uint8_t>(version >> 8);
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

// Word 206 counts only when it is valid (neither 0000h nor FFFFh): FFFFh
// has bit 2 set and still offers nothing, so nothing is written.
TEST_F(WriteSame, AtaSupportNeedsAValidWord206)
{
    struct wordCase
    {
        uint16_t word206;
        bool supported;
    };
    const std::vector<wordCase> cases {
        {0x0004, true}, {0x0003, false}, {0xFFFE, true}, {0xFFFF, false}, {0x0000, false},
    };
    for (const wordCase& c : cases)
    {
        SCOPED_TRACE(c.word206);
        tDevice& dev = open_Ata(true);
        uint8_t* id = dev.drive_info.IdentifyData.ata.rawData;
        id[206 * 2] = static_cast<uint8_t>(c.word206 & 0xFF);
        id[206 * 2 + 1] = static_cast<uint8_t>(c.word206 >> 8);
        EXPECT_EQ(is_Write_Same_Supported(&dev, 0, 10, nullptr), c.supported);
        if (!c.supported)
        {
            EXPECT_EQ(writesame(&dev, 0, 10, false, nullptr, 0), STATUS_NOT_SUPPORTED);
            EXPECT_TRUE(drive->log.empty());
        }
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

// The write's progress is read from the SCT status only in the layouts ACS
// defines (format versions 0002h and 0003h); a status of any other version
// tells nothing of the write: no progress, no "completed", a failure.
TEST_F(WriteSame, ProgressOnlyFromADefinedSctStatusLayout)
{
    const std::string running = "\tA Write same is currently processing LBA 1500\n"
                                "\tTo calculate write same progress, use the following formula:\n"
                                "\t\t( 1500 - startLBA ) / range\n";
    const std::string unread = "\tAn error occured while trying to retrieve write same progress\n";
    const struct
    {
        uint16_t version;
        opStatus status;
        bool inProgress;
        double progress;
        const std::string& shown;
        opStatus shownStatus;
    } rows[] = {
        {0x0002, STATUS_SUCCESS, true, 25.0, running, STATUS_IN_PROGRESS},
        {0x0003, STATUS_SUCCESS, true, 25.0, running, STATUS_IN_PROGRESS},
        {0x0000, STATUS_FAILURE, false, 0.0, unread, STATUS_FAILURE},
        {0x0001, STATUS_FAILURE, false, 0.0, unread, STATUS_FAILURE},
        {0x0004, STATUS_FAILURE, false, 0.0, unread, STATUS_FAILURE},
        {0xFFFF, STATUS_FAILURE, false, 0.0, unread, STATUS_FAILURE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        tDevice& dev = open_Ata(true, 5, 0xFFFF, 2, 1500, row.version);
        double progress = 0.0;
        bool inProgress = false;
        EXPECT_EQ(get_Writesame_Progress(&dev, &progress, &inProgress, 1000, 2000), row.status);
        EXPECT_EQ(inProgress, row.inProgress);
        EXPECT_DOUBLE_EQ(progress, row.progress);
        testing::internal::CaptureStdout();
        const opStatus shown = show_Write_Same_Current_LBA(&dev);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.shown);
        EXPECT_EQ(shown, row.shownStatus);
    }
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

namespace
{
// Block Limits page: WSNZ (byte 4 bit 0) and MAXIMUM WRITE SAME LENGTH
// (bytes 36-43), with the page length given.
sim::Bytes block_Limits(uint64_t maximumLength, bool wsnz, uint16_t pageLength = 0x3C)
{
    sim::Bytes page(64, 0);
    page[1] = 0xB0;
    page[2] = static_cast<uint8_t>(pageLength >> 8);
    page[3] = static_cast<uint8_t>(pageLength);
    page[4] = wsnz ? 0x01 : 0x00;
    sim::put_Be_Bytes(page, 36, maximumLength, 8);
    return page;
}

// A SAS drive with WRITE SAME, its Block Limits page and geometry.
sim::SimDriveSpec write_Same_Sas(sim::Bytes limits, uint32_t logical = 512, uint64_t maxLba = 7814037167)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.writeSame = true;
    spec.logicalBlockSize = logical;
    spec.maxLba = maxLba;
    spec.vpdPages[0xB0] = std::move(limits);
    return spec;
}
} // namespace

// A SAS drive with WRITE SAME: the command and block it gets (WRITE SAME
// (16) past 32-bit LBAs or 65535 blocks), the limit of one command from the
// Block Limits page (a page shorter than 60 bytes says nothing), and a range
// that reaches the last LBA sent with a count of 0; a range one block past the
// last LBA, or of no blocks, is refused with nothing sent.
TEST_F(WriteSame, ScsiWriteSameSent)
{
    constexpr uint64_t LARGE = 7814037167;
    constexpr uint64_t SMALL = 1953525167;
    struct sentCase
    {
        const char* what;
        uint32_t logical;
        uint64_t maxLba;
        sim::Bytes limits;
        uint64_t start;
        uint64_t count;
        opStatus status;
        uint8_t opcode;      // the command sent, when one was
        uint64_t sentCount;
    };
    const std::vector<sentCase> cases {
        {"whole drive, no limit", 512, LARGE, block_Limits(0, false), 0, LARGE + 1, STATUS_SUCCESS, 0x93, 0},
        {"whole 4096-byte drive of 32-bit LBAs, no limit", 4096, 976754645, block_Limits(0, false), 0, 976754646,
         STATUS_SUCCESS, 0x41, 0},
        {"WSNZ: no count of 0", 512, LARGE, block_Limits(0, true), 0, LARGE + 1, STATUS_NOT_SUPPORTED, 0, 0},
        {"limit 65535: 65535 blocks", 512, LARGE, block_Limits(65535, false), 0, 65535, STATUS_SUCCESS, 0x93, 65535},
        {"limit 65535: 65536 blocks", 512, LARGE, block_Limits(65535, false), 0, 65536, STATUS_NOT_SUPPORTED, 0, 0},
        {"limit 65535: 100000 blocks from LBA 0", 512, LARGE, block_Limits(65535, false), 0, 100000,
         STATUS_NOT_SUPPORTED, 0, 0},
        // The page refuses more blocks than its limit, up to the last LBA too.
        {"limit 65535: 100000 blocks up to the last LBA", 512, LARGE, block_Limits(65535, false), LARGE + 1 - 100000,
         100000, STATUS_NOT_SUPPORTED, 0, 0},
        {"limit 65535: 65535 blocks up to the last LBA", 512, LARGE, block_Limits(65535, false), LARGE + 1 - 65535,
         65535, STATUS_SUCCESS, 0x93, 0},
        {"page length 59: not read", 512, LARGE, block_Limits(1000, false, 59), 0, 100000, STATUS_SUCCESS, 0x93,
         100000},
        {"page length 60: limit 1000, 1000 blocks", 512, LARGE, block_Limits(1000, false, 60), 0, 1000,
         STATUS_SUCCESS, 0x93, 1000},
        {"page length 60: limit 1000, 1001 blocks", 512, LARGE, block_Limits(1000, false, 60), 0, 1001,
         STATUS_NOT_SUPPORTED, 0, 0},
        {"32-bit drive, 65535 blocks: WRITE SAME (10)", 512, SMALL, block_Limits(0, false), 5, 65535,
         STATUS_SUCCESS, 0x41, 65535},
        {"32-bit drive, 65536 blocks: WRITE SAME (16)", 512, SMALL, block_Limits(0, false), 5, 65536,
         STATUS_SUCCESS, 0x93, 65536},
        {"the last LBA alone", 512, LARGE, block_Limits(0, false), LARGE, 1, STATUS_SUCCESS, 0x93, 0},
        {"the last LBA and one past it", 512, LARGE, block_Limits(0, false), LARGE, 2, STATUS_BAD_PARAMETER, 0, 0},
        {"one block past the whole drive", 512, LARGE, block_Limits(0, false), 0, LARGE + 2, STATUS_BAD_PARAMETER,
         0, 0},
        {"from the LBA after the last", 512, LARGE, block_Limits(0, false), LARGE + 1, 1, STATUS_BAD_PARAMETER, 0,
         0},
        {"from far past the last LBA", 512, LARGE, block_Limits(0, false), LARGE + 1000, 1, STATUS_BAD_PARAMETER, 0,
         0},
        {"32-bit drive, 100 blocks up to the last LBA", 512, SMALL, block_Limits(0, false), SMALL - 99, 100,
         STATUS_SUCCESS, 0x41, 0},
        {"32-bit drive, 101 blocks from there", 512, SMALL, block_Limits(0, false), SMALL - 99, 101,
         STATUS_BAD_PARAMETER, 0, 0},
        {"32-bit drive, 99 blocks from there, one short of the last LBA", 512, SMALL, block_Limits(0, false),
         SMALL - 99, 99, STATUS_SUCCESS, 0x41, 99},
        {"no blocks", 512, LARGE, block_Limits(0, false), 0, 0, STATUS_BAD_PARAMETER, 0, 0},
    };
    for (const sentCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open(write_Same_Sas(c.limits, c.logical, c.maxLba), "/dev/sg" + std::to_string(drives++));
        drive->unreadableLbas = {c.start};
        EXPECT_EQ(writesame(&dev, c.start, c.count, false, nullptr, 0), c.status);
        if (c.status != STATUS_SUCCESS)
        {
            EXPECT_EQ(sim::commands_Sent(drive->log, sim::Protocol::Scsi, {0x41, 0x93}), 0u);
            continue;
        }
        ASSERT_EQ(drive->scsiWriteSames.size(), 1u);
        const sim::SimDrive::ScsiWriteSame& sent = drive->scsiWriteSames[0];
        EXPECT_EQ(sent.opcode, c.opcode);
        EXPECT_EQ(sent.lba, c.start);
        EXPECT_EQ(sent.count, c.sentCount);
        EXPECT_EQ(sent.block, sim::Bytes(c.logical, 0));   // one block of zeros
        EXPECT_TRUE(drive->unreadableLbas.empty());
    }

    // A pattern of one logical block goes as it is; another length does not.
    for (const size_t length : {size_t{512}, size_t{511}})
    {
        SCOPED_TRACE(length);
        tDevice& dev = open(write_Same_Sas(block_Limits(0, false)), "/dev/sg" + std::to_string(drives++));
        const sim::Bytes pattern(length, 0xA5);
        EXPECT_EQ(writesame(&dev, 100, 8, false, pattern.data(), static_cast<uint32_t>(length)), STATUS_SUCCESS);
        ASSERT_EQ(drive->scsiWriteSames.size(), 1u);
        EXPECT_EQ(drive->scsiWriteSames[0].block, length == 512 ? pattern : sim::Bytes(512, 0));
    }
}

// The answer of the Block Limits page: a request above MAXIMUM WRITE SAME
// LENGTH only when that length is 0 and WSNZ is clear; a length above
// FFFFFFFFh only with WSNZ clear.
TEST_F(WriteSame, ScsiSupportFromTheBlockLimits)
{
    struct limitCase
    {
        uint64_t maximumLength;
        bool wsnz;
        uint64_t blocks;
        bool supported;
    };
    const std::vector<limitCase> cases {
        {1000, false, 1000, true},          {1000, false, 1001, false},
        {0, false, 1001, true},             {0, true, 1001, false},
        {0xFFFFFFFF, true, 10, true},       {UINT64_C(0x100000000), true, 10, false},
        {UINT64_C(0x100000000), false, 10, true},
    };
    for (const limitCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.maximumLength) + (c.wsnz ? " WSNZ " : " ") + std::to_string(c.blocks));
        tDevice& dev =
            open(write_Same_Sas(block_Limits(c.maximumLength, c.wsnz)), "/dev/sg" + std::to_string(drives++));
        uint64_t largest = 7;
        EXPECT_EQ(is_Write_Same_Supported(&dev, 0, c.blocks, &largest), c.supported);
        EXPECT_EQ(largest, c.maximumLength);
    }
}

// The poll of an ATA write same is spaced by its size: 1 s up to 180 MiB,
// 5 s below 10,800 MiB, 30 s below 108,000 MiB, 5 minutes from there on.
TEST_F(WriteSame, AtaPollDelayBySize)
{
    struct delayCase
    {
        uint32_t logical;
        uint64_t blocks;
        const char* every;
    };
    const std::vector<delayCase> cases {
        {512, 368640, " 1 second "},        // 180 MiB
        {512, 370687, " 1 second "},        // 180 MiB and 1023 blocks
        {512, 370688, " 5 seconds "},       // 181 MiB
        {512, 22116352, " 5 seconds "},     // 10,799 MiB
        {512, 22118400, " 30 seconds "},    // 10,800 MiB
        {512, 221181952, " 30 seconds "},   // 107,999 MiB
        {512, 221184000, " 5 minutes "},    // 108,000 MiB
        {4096, 46080, " 1 second "},        // 180 MiB
        {4096, 46336, " 5 seconds "},       // 181 MiB
    };
    for (const delayCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.logical) + " x " + std::to_string(c.blocks));
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.logicalBlockSize = c.logical;
        spec.maxLba = c.logical == 4096 ? 976754645 : 7814037167;
        if (c.logical != 512)
        {
            spec.identify.clear();   // built again for this geometry
        }
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        uint8_t* id = dev.drive_info.IdentifyData.ata.rawData;
        id[206 * 2] = 0x05;   // SCT transport, and write same
        id[206 * 2 + 1] = 0;
        dev.verbosityLevel = 1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(writesame(&dev, 0, c.blocks, true, nullptr, 0), STATUS_SUCCESS);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.substr(0, printed.find('\n') + 1),
                  std::string("Write same progress will be updated every") + c.every + "\n");
        ASSERT_EQ(drive->sctWriteSames.size(), 1u);
        EXPECT_EQ(drive->sctWriteSames[0].count, c.blocks);
    }
}

// The limit of one command is read only from a Block Limits page that came
// back through its MAXIMUM WRITE SAME LENGTH: cut before its last byte, or
// another page, the page says nothing (the opcode's own limit, FFFFFFFFh,
// stays), never a value built from bytes the drive did not send.
TEST_F(WriteSame, ScsiLimitOnlyFromWhatCameBack)
{
    struct cutCase
    {
        const char* what;
        uint8_t pageCode;
        int32_t returned;   // -1: all
        uint64_t largest;
    };
    const std::vector<cutCase> cases {
        {"whole", 0xB0, -1, 1000},
        {"the length the last bytes back", 0xB0, 44, 1000},
        {"one byte short of the length", 0xB0, 43, UINT32_MAX},
        {"header only", 0xB0, 4, UINT32_MAX},
        {"another page's code", 0xB1, -1, UINT32_MAX},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::Bytes limits = block_Limits(1000, false);
        limits[1] = c.pageCode;
        tDevice& dev = open(write_Same_Sas(limits), "/dev/sg" + std::to_string(drives++));
        if (c.returned >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Scsi(0x12));
        }
        uint64_t largest = 7;
        EXPECT_TRUE(is_Write_Same_Supported(&dev, 0, 1000, &largest));
        EXPECT_EQ(largest, c.largest);
    }
}

// A write same "to the end of the drive" on a SAS drive whose capacity is
// unknown would send a count of 0 to an end no one knows, and a request for
// one block on a record whose last LBA is 0 would be that very request:
// FAILURE, nothing sent, whether READ CAPACITY (16) was refused beside READ
// CAPACITY (10)'s FFFFFFFFh or the drive answered a last LBA or a block
// length of 0.
TEST_F(WriteSame, UnknownCapacityRefusedBeforeAnythingIsSent)
{
    struct unknownCase
    {
        const char* what;
        uint64_t maxLba;
        uint32_t logical;
        bool refuseSixteen;
    };
    const std::vector<unknownCase> cases {
        {"READ CAPACITY (16) refused", 7814037167, 512, true},
        {"last LBA 0", 0, 512, false},
        {"block length 0", 7814037167, 0, false},
    };
    for (const unknownCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string node = "/dev/sg" + std::to_string(drives++);
        sim::SimDrive& disk = host.add_Drive(write_Same_Sas(block_Limits(0, false), c.logical, c.maxLba));
        if (c.refuseSixteen)
        {
            disk.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
        }
        tDevice& dev = open(node);
        disk.log.clear();
        EXPECT_EQ(writesame(&dev, 0, 1, false, nullptr, 0), STATUS_FAILURE);
        EXPECT_EQ(writesame(&dev, 100, 8, false, nullptr, 0), STATUS_FAILURE);
        EXPECT_TRUE(disk.scsiWriteSames.empty());
        EXPECT_TRUE(disk.log.empty());
    }
}

// An ATA write same lies on the drive: up to its last LBA it is sent with its
// own count (never 0); one block past it, from past it, or of no blocks it is
// refused with nothing sent.
TEST_F(WriteSame, AtaRangeEndsAtTheLastLba)
{
    struct rangeCase
    {
        const char* what;
        uint64_t start;   // from the last LBA when fromEnd
        bool fromEnd;
        uint64_t count;
        opStatus status;
    };
    const std::vector<rangeCase> cases {
        {"the last LBA", 0, true, 1, STATUS_SUCCESS},
        {"the last LBA and one past it", 0, true, 2, STATUS_BAD_PARAMETER},
        {"from the LBA after the last", 1, true, 1, STATUS_BAD_PARAMETER},
        {"no blocks", 100, false, 0, STATUS_BAD_PARAMETER},
    };
    for (const rangeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Ata(true);
        const uint64_t last = dev.drive_info.deviceMaxLBA;
        const uint64_t start = c.fromEnd ? last + c.start : c.start;
        EXPECT_EQ(writesame(&dev, start, c.count, false, nullptr, 0), c.status);
        if (c.status != STATUS_SUCCESS)
        {
            EXPECT_TRUE(drive->log.empty());
            continue;
        }
        ASSERT_EQ(drive->sctWriteSames.size(), 1u);
        EXPECT_EQ(drive->sctWriteSames[0].lba, last);
        EXPECT_EQ(drive->sctWriteSames[0].count, 1u);
    }
    // The whole drive: its own count too.
    tDevice& dev = open_Ata(true);
    EXPECT_EQ(writesame(&dev, 0, dev.drive_info.deviceMaxLBA + 1, false, nullptr, 0), STATUS_SUCCESS);
    ASSERT_EQ(drive->sctWriteSames.size(), 1u);
    EXPECT_EQ(drive->sctWriteSames[0].count, dev.drive_info.deviceMaxLBA + 1);
}

namespace
{
tAlignedBuffer no_Memory(size_t, size_t)
{
    return tAlignedBuffer();
}

// The block source of writesame replaced for one test.
struct blockSourceScope
{
    explicit blockSourceScope(tWriteSameBlockSource source) { set_Write_Same_Block_Source(source); }
    ~blockSourceScope() { set_Write_Same_Block_Source(nullptr); }
    blockSourceScope(const blockSourceScope&) = delete;
    blockSourceScope& operator=(const blockSourceScope&) = delete;
};
} // namespace

// The block of zeros a SCSI write same repeats cannot be had: the failure is
// reported, MEMORY FAILURE answered and nothing sent (no WRITE SAME without
// the block it names). A pattern of one logical block needs none; an ATA
// drive's SCT write same carries its own pattern.
TEST_F(WriteSame, NoZeroBlockNothingSent)
{
    const blockSourceScope scope(no_Memory);
    struct patternCase
    {
        const char* what;
        size_t patternLength;   // 0: no pattern
        opStatus status;
    };
    const std::vector<patternCase> cases {
        {"no pattern", 0, STATUS_MEMORY_FAILURE},
        {"a pattern one byte short of the block", 511, STATUS_MEMORY_FAILURE},
        {"a pattern of one block", 512, STATUS_SUCCESS},
    };
    for (const patternCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open(write_Same_Sas(block_Limits(0, false)), "/dev/sg" + std::to_string(drives++));
        const sim::Bytes pattern(c.patternLength, 0xA5);
        testing::internal::CaptureStderr();
        EXPECT_EQ(writesame(&dev, 100, 8, false, c.patternLength == 0 ? nullptr : pattern.data(),
                            static_cast<uint32_t>(c.patternLength)),
                  c.status);
        const std::string reported = testing::internal::GetCapturedStderr();
        if (c.status == STATUS_SUCCESS)
        {
            EXPECT_EQ(reported, "");
            ASSERT_EQ(drive->scsiWriteSames.size(), 1u);
            EXPECT_EQ(drive->scsiWriteSames[0].block, pattern);
            continue;
        }
        EXPECT_EQ(reported,
                  "Error allocating logical sector sized buffer for zero pattern\n: Cannot allocate memory\n");
        EXPECT_EQ(sim::commands_Sent(drive->log, sim::Protocol::Scsi, {0x41, 0x93}), 0u);
        EXPECT_TRUE(drive->scsiWriteSames.empty());
    }
    tDevice& ata = open_Ata(true);
    EXPECT_EQ(writesame(&ata, 100, 8, false, nullptr, 0), STATUS_SUCCESS);
    ASSERT_EQ(drive->sctWriteSames.size(), 1u);
    EXPECT_EQ(drive->sctWriteSames[0].count, 8u);
}
