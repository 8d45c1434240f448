// The Ormid vendor SCT commands against a simulated SATA drive: panic-log
// count and pull, the SCT wait, the diagnostic pages and the tunable check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ata_block_checksum.h"
#include "ata_command_codes.h"
#include "korvane_ormid_operations.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

namespace fs = std::filesystem;
using sim::Bytes;

namespace
{

// Scripts a simulated drive's answers, runs the vendor operations against it through a real device
// open, and checks both the returned status and what reached the drive or the output folder. The
// helpers build 512-byte replies and file them in the drive spec under a packed key: action from
// bit 24, function in bits 8 to 23, byte4 in the low 8 bits. A test passes the spec to open(),
// calls the operation, then inspects the drive's command log, its recorded mode selects or the
// files written. open() has to come first, because drive is null until then.
uint64_t vendor_Key(uint16_t action, uint16_t function, uint8_t byte4 = 0)
{
    return static_cast<uint64_t>(action) << 24 | static_cast<uint64_t>(function) << 8 | byte4;
}

Bytes panic_Count(uint8_t count)
{
    Bytes data(512, 0);
    data[4] = 1;
    data[8] = count;
    return data;
}

// Byte 4 marks the last segment, and the payload starts at byte 8, leaving 504 bytes. The seed
// makes segments differ, so swapped or repeated ones show up: seed 1 starts its payload with 9,
// seed 2 with 10.
Bytes panic_Segment(uint8_t seed, bool last)
{
    Bytes data(512, 0);
    data[4] = last ? 1 : 0;
    for (size_t i = 8; i < 512; ++i)
    {
        data[i] = static_cast<uint8_t>(seed + i);
    }
    return data;
}

class Ormid : public testing::Test
{
protected:
    Ormid() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        // The mode is set separately so that the process umask has no say in it.
        fs::permissions(folder, fs::perms(0755));
    }

    // Each call adds another drive and points drive at it, so the checks that follow look at the
    // drive opened last.
    std::unique_ptr<tDevice> open(const sim::SimDriveSpec& spec)
    {
        drive = &host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_EQ(get_Lin_Device(("/dev/" + drive->spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        // Drops whatever opening the device logged, so that later counts cover only the operation
        // under test.
        drive->log.clear();
        return device;
    }

    // SCT commands written to log E0h.
    size_t sct_Commands() const
    {
        size_t count = 0;
        for (const sim::CommandRecord& r : drive->log)
        {
            // A log write arrives as WRITE LOG EXT, as its DMA form, or as SMART with feature D6h
            // (write log). Reads of log E0h, which fetch the SCT status, are not counted.
            const bool logWrite = r.protocol == sim::Protocol::Ata &&
                                  ((r.opcode == ATA_WRITE_LOG_EXT || r.opcode == ATA_WRITE_LOG_EXT_DMA) ||
                                   (r.opcode == ATA_SMART_CMD && r.bytes[1] == 0xD6));
            count += logWrite && r.bytes[3] == 0xE0;
        }
        return count;
    }

    // Directory order is unspecified, so index the result only after checking that it holds one
    // entry.
    std::vector<fs::path> files() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            found.push_back(entry.path());
        }
        return found;
    }

    std::string folder;
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};

sim::SimDriveSpec ormid_Drive(uint8_t count, std::vector<Bytes> segments)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.vendorSct[vendor_Key(KORVANE_SCT_ACTION_PANIC_LOG, KORVANE_SCT_PANIC_COUNT)] = {panic_Count(count)};
    // The segments sit under byte4 1, matching the log index 1 that the tests ask for; the count
    // uses the default 0.
    spec.vendorSct[vendor_Key(KORVANE_SCT_ACTION_PANIC_LOG, KORVANE_SCT_PANIC_READ, 1)] = std::move(segments);
    return spec;
}
// The informational exceptions test bit (page 1Ch byte 2 bit 2) goes back to
// the drive only inside the page it returned whole: the MODE SELECT (10)
// carries the drive's 20 bytes with that one bit changed. An answer cut inside
// the page sends nothing and fails.
TEST_F(Ormid, TheTestBitIsSetOnlyInAPageReturnedWhole)
{
    const Bytes page = {0x1C, 0x0A, 0x10, 0x05, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x07};
    struct row
    {
        const char* name;
        int moved;   // -1: the whole answer
        bool sent;
    };
    // The whole answer is 8 bytes of mode parameter header and a 12-byte page, 20 in all. The cuts
    // leave 19, 10 and 8 bytes.
    const row rows[] = {
        {"the whole page", -1, true},
        {"one byte short of the page", 8 + 12 - 1, false},
        {"the page header only", 8 + 2, false},
        {"the mode parameter header only", 8, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        spec.modePages[0x1C00] = page;
        auto device = open(spec);
        if (r.moved >= 0)
        {
            // 5Ah is MODE SENSE (10), so only the read of the page is cut short.
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(r.moved)).on_Scsi(0x5A));
        }
        const opStatus status = set_Informational_Exceptions_Test_Bit(device.get(), true);
        if (!r.sent)
        {
            EXPECT_EQ(status, STATUS_FAILURE);
            EXPECT_TRUE(drive->modeSelects.empty());
            continue;
        }
        EXPECT_EQ(status, STATUS_SUCCESS);
        ASSERT_EQ(drive->modeSelects.size(), 1u);
        // The header goes back as it came: 0012h is 18, the length of the 20 bytes without the
        // length field itself. No block descriptors follow, so the page starts at offset 8.
        Bytes expected = {0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        expected.insert(expected.end(), page.begin(), page.end());
        // Byte 2 of the page, at offset 10 of the data: 10h with bit 2 set gives 14h.
        expected[8 + 2] = 0x14;
        EXPECT_EQ(drive->modeSelects[0], expected);
    }
}

// The 20 bytes sent back must all have come back: a page the drive holds
// whole in 19 bytes (page length 09h) leaves a byte that was never read.
TEST_F(Ormid, TheTestBitIsNotSentFromAPageShorterThanTheBytesSentBack)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.modePages[0x1C00] = {0x1C, 0x09, 0x10, 0x05, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x00};
    auto device = open(spec);
    EXPECT_EQ(set_Informational_Exceptions_Test_Bit(device.get(), true), STATUS_FAILURE);
    EXPECT_TRUE(drive->modeSelects.empty());
}
} // namespace

TEST_F(Ormid, APanicLogOfThreeSegments)
{
    auto device = open(ormid_Drive(2, {panic_Segment(1, false), panic_Segment(2, false), panic_Segment(3, true)}));
    int32_t count = 0;
    ASSERT_EQ(get_Ormid_Panic_Log_Count(device.get(), &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(pull_Ormid_Panic_Log(device.get(), 1, folder.c_str()), STATUS_SUCCESS);
    ASSERT_EQ(files().size(), 1U);
    // rfind with position 0 tests for a prefix; the rest of the name is left open.
    EXPECT_EQ(files()[0].filename().string().rfind("ZA1TEST01_PANIC_1_", 0), 0U);
    std::ifstream in(files()[0], std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Three segments of 504 payload bytes, each without its 8-byte header. This has to be an
    // ASSERT, since the comparison below does not check the end of the file data.
    ASSERT_EQ(file.size(), 1512U);
    for (size_t segment = 0; segment < 3; ++segment)
    {
        const Bytes expected = panic_Segment(static_cast<uint8_t>(segment + 1), segment == 2);
        EXPECT_TRUE(std::equal(expected.begin() + 8, expected.end(), file.begin() + 504 * segment)) << segment;
    }
}

TEST_F(Ormid, IndexesAndReadsThatCannotGiveALog)
{
    auto device = open(ormid_Drive(1, {panic_Segment(1, false)}));
    // Index 1 of 1 log: refused after the count alone.
    EXPECT_EQ(pull_Ormid_Panic_Log(device.get(), 1, folder.c_str()), STATUS_BAD_PARAMETER);
    // One command means that only the count was asked for. Indexes start at 0, so a count of 1
    // allows index 0 alone.
    EXPECT_EQ(sct_Commands(), 1U);
    // A log whose segments end before the last one: no file.
    EXPECT_EQ(read_ATA_Ormid_Panic_Log(device.get(), 1, folder.c_str()), STATUS_FAILURE);
    EXPECT_TRUE(files().empty());
    // A log without any segment: no file either.
    auto empty = open(ormid_Drive(2, {}));
    // Called directly, the read does not stop at the count, so this reaches the segment list,
    // which is empty here.
    EXPECT_EQ(read_ATA_Ormid_Panic_Log(empty.get(), 1, folder.c_str()), STATUS_FAILURE);
    EXPECT_TRUE(files().empty());
}

TEST_F(Ormid, TheWaitWantsTheStatusOfItsOwnCommand)
{
    auto device = open(ormid_Drive(2, {}));
    int32_t count = 0;
    ASSERT_EQ(get_Ormid_Panic_Log_Count(device.get(), &count), STATUS_SUCCESS);
    // The last SCT command was the panic count, which is not the one this wait looks for. The next
    // call names that action and function and succeeds on the same status.
    EXPECT_EQ(wait_For_Ormid_SCT_Complete(device.get(), 5), STATUS_COMMAND_INTERRUPTED);
    EXPECT_EQ(wait_For_SCT_Action_Complete(device.get(), 5, KORVANE_SCT_ACTION_PANIC_LOG, KORVANE_SCT_PANIC_COUNT),
              STATUS_SUCCESS);
    // The same idle status in a layout no standard defines (before 0002h,
    // past 0003h, all ones) tells nothing of the command: no success.
    for (const uint16_t version : {0x0000, 0x0001, 0x0004, 0xFFFF})
    {
        SCOPED_TRACE(version);
        drive->sctStatusVersion = version;
        EXPECT_EQ(wait_For_SCT_Action_Complete(device.get(), 5, KORVANE_SCT_ACTION_PANIC_LOG, KORVANE_SCT_PANIC_COUNT),
                  STATUS_FAILURE);
    }
    // Going back to a defined version succeeds again with no new command sent, so the failures
    // above came from the version alone.
    drive->sctStatusVersion = 0x0002;
    EXPECT_EQ(wait_For_SCT_Action_Complete(device.get(), 5, KORVANE_SCT_ACTION_PANIC_LOG, KORVANE_SCT_PANIC_COUNT),
              STATUS_SUCCESS);
}

TEST_F(Ormid, DiagnosticPages)
{
    sim::SimDriveSpec spec = ormid_Drive(0, {});
    Bytes page(512, 0x3C);
    // Only the diagnostic information page gets an answer; the identify page has none, which is
    // why its call below must not succeed.
    spec.vendorSct[vendor_Key(KORVANE_SCT_ACTION_DIAG_INFO, 0)] = {page};
    auto device = open(spec);
    Bytes buffer(512, 0);
    ASSERT_EQ(get_ATA_Ormid_Diag_Info(device.get(), buffer.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(buffer, page);
    // A buffer smaller than the 512-byte page is refused.
    EXPECT_EQ(get_ATA_Ormid_Diag_Info(device.get(), buffer.data(), 100), STATUS_BAD_PARAMETER);
    EXPECT_NE(get_ATA_Ormid_Diag_Identify_Info(device.get(), buffer.data(), 512), STATUS_SUCCESS);
}

TEST(OrmidTunable, SevenAndTwentyEightPercent)
{
    int32_t newOP = 0;
    uint64_t capacity = 0;
    // The call offers the other of two settings. 2048 over 1920 is about 7 percent extra, so the
    // offer is 28 percent: 2048 / 1.28 = 1600. Starting from 1600 it goes back to 7 percent and
    // 1920.
    ASSERT_TRUE(ormid_Tunable_Capacity(2048, 1920, &newOP, &capacity));
    EXPECT_EQ(newOP, 28);
    EXPECT_EQ(capacity, 1600U);
    ASSERT_TRUE(ormid_Tunable_Capacity(2048, 1600, &newOP, &capacity));
    EXPECT_EQ(newOP, 7);
    EXPECT_EQ(capacity, 1920U);
    // 2048 over 1800 is about 14 percent, which matches neither setting, so there is nothing to
    // switch to. A current capacity of zero is refused too.
    EXPECT_FALSE(ormid_Tunable_Capacity(2048, 1800, &newOP, &capacity));
    EXPECT_FALSE(ormid_Tunable_Capacity(2048, 0, &newOP, &capacity));
}

TEST_F(Ormid, ALockedDriveIsRefusedBeforeAnyVendorCommand)
{
    sim::SimDriveSpec spec = ormid_Drive(0, {});
    sim::complete_Images(spec);
    // Byte 256 is the low byte of IDENTIFY word 128, where bit 2 reports that security is locked.
    // The edit changes the sector's sum, so the checksum is set again after it.
    spec.identify[2 * 128] = static_cast<uint8_t>(spec.identify[2 * 128] | 0x04);
    ASSERT_EQ(set_ATA_Checksum_Into_Data_Buffer(spec.identify.data(), 512), STATUS_SUCCESS);
    auto device = open(spec);
    device->verbosityLevel = 1;
    // Capture starts after open(), so the exact comparison below sees only what the check prints.
    testing::internal::CaptureStdout();
    int32_t newOP = 0;
    uint64_t newMaxLBA = 0;
    EXPECT_EQ(check_ATA_Ormid_Tunable(device.get(), &newOP, &newMaxLBA), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nDrive is in locked state\n");
    EXPECT_EQ(sct_Commands(), 0U);
}
