// Telemetry pulls against simulated drives: the data area chosen from the
// header, the blocks read, the file or buffer equal to the drive's bytes,
// and failures that leave no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ata_command_codes.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_bytes.h"
#include "sim_host.h"
#include "telemetry_log.h"

namespace fs = std::filesystem;
using sim::Bytes;

namespace
{

// A telemetry log of `blocks` blocks whose header names the last block of
// each data area (little- or big-endian 16-bit at bytes 8, 10, 12).
Bytes telemetry(size_t blocks, uint16_t area1, uint16_t area2, uint16_t area3, bool bigEndian = false)
{
    Bytes log(blocks * 512);
    for (size_t index = 0; index < log.size(); ++index)
    {
        log[index] = static_cast<uint8_t>(index / 512 + index * 5);
    }
    std::fill(log.begin(), log.begin() + 32, 0);
    log[0] = bigEndian ? 0 : 1;
    const uint16_t areas[3] = {area1, area2, area3};
    for (size_t area = 0; area < 3; ++area)
    {
        if (bigEndian)
        {
            put_Be(log, 8 + area * 2, areas[area], 2);
        }
        else
        {
            put_Le(log, 8 + area * 2, areas[area], 2);
        }
    }
    return log;
}

Bytes first_Blocks(const Bytes& log, size_t blocks)
{
    return Bytes(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(blocks * 512));
}

class Telemetry : public testing::Test
{
protected:
    Telemetry() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
    }

    std::unique_ptr<tDevice> open(const sim::SimDriveSpec& spec)
    {
        drive = &host.add_Drive(spec);
        const std::string node = "/dev/" + (drive->is_Nvme() ? drive->spec.blockNode : drive->spec.genericNode);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device;
    }

    Bytes take_File()
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            found.push_back(entry.path());
        }
        EXPECT_EQ(found.size(), 1U);
        if (found.size() != 1)
        {
            return {};
        }
        EXPECT_NE(found[0].filename().string().find("_TELEMETRY_"), std::string::npos);
        std::ifstream in(found[0], std::ios::binary);
        Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove(found[0]);
        return bytes;
    }

    std::string folder;
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};
} // namespace

TEST(TelemetryAreas, EachAreaFallsBackToTheOneBefore)
{
    const uint64_t blocks[4] = {5, 0, 0, 40};
    EXPECT_EQ(telemetry_Last_Block(3, blocks, true), 5U);
    EXPECT_EQ(telemetry_Last_Block(4, blocks, true), 40U);
    EXPECT_EQ(telemetry_Last_Block(4, blocks, false), 5U);
    const uint64_t all[4] = {5, 9, 12, 0};
    EXPECT_EQ(telemetry_Last_Block(1, all, true), 5U);
    EXPECT_EQ(telemetry_Last_Block(2, all, true), 9U);
    EXPECT_EQ(telemetry_Last_Block(7, all, true), 12U);
}

TEST_F(Telemetry, AtaPagesUpToTheChosenArea)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.ataLogs[0x24] = telemetry(16, 5, 9, 0);
    auto device = open(spec);
    EXPECT_EQ(pull_Telemetry_Log(device.get(), true, 1, true, nullptr, 0, folder.c_str(), 1000), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(drive->log.empty());
    ASSERT_EQ(pull_Telemetry_Log(device.get(), true, 1, true, nullptr, 0, folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File(), first_Blocks(spec.ataLogs[0x24], 6));
    // Area 3 is empty: area 2's nine blocks, into a buffer, two blocks per read.
    Bytes buffer(10 * 512, 0xEE);
    ASSERT_EQ(pull_Telemetry_Log(device.get(), true, 3, false, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                 nullptr, 1024),
              STATUS_SUCCESS);
    EXPECT_EQ(buffer, first_Blocks(spec.ataLogs[0x24], 10));
    // A buffer too small for the blocks.
    Bytes small(4 * 512);
    EXPECT_EQ(pull_Telemetry_Log(device.get(), true, 2, false, small.data(), static_cast<uint32_t>(small.size()),
                                 nullptr, 0),
              STATUS_BAD_PARAMETER);
    // No controller-initiated log; a read failing part-way leaves no file.
    EXPECT_EQ(pull_Telemetry_Log(device.get(), false, 1, true, nullptr, 0, folder.c_str(), 0), STATUS_NOT_SUPPORTED);
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT).after(3).times(1));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT_DMA).after(3).times(1));
    EXPECT_EQ(pull_Telemetry_Log(device.get(), true, 2, true, nullptr, 0, folder.c_str(), 512), STATUS_FAILURE);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Telemetry, NVMeBlocksByOffset)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001");
    sim::complete_Images(spec);
    spec.nvmeIdentifyController[261] = 0x08;   // telemetry, no data area 4
    spec.nvmeLogPages[0x08] = telemetry(12, 3, 7, 11);
    put_Le(spec.nvmeLogPages[0x08], 16, 100, 4);   // ignored without data area 4
    auto device = open(spec);
    ASSERT_EQ(pull_Telemetry_Log(device.get(), false, 4, true, nullptr, 0, folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File(), first_Blocks(spec.nvmeLogPages[0x08], 12));
}

TEST_F(Telemetry, ScsiInternalStatusBuffer)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.errorHistory[0x10] = Bytes{};
    spec.errorHistoryFormats[0x10] = 0x01;   // host-initiated, empty
    spec.errorHistory[0x11] = telemetry(8, 6, 0, 0, true);
    spec.errorHistoryFormats[0x11] = 0x01;
    auto device = open(spec);
    device->verbosityLevel = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(pull_Telemetry_Log(device.get(), true, 1, true, nullptr, 0, folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("length is 0"), std::string::npos);
    // Blocks 0 to one before the value the header names.
    EXPECT_EQ(take_File(), first_Blocks(spec.errorHistory[0x11], 6));
    EXPECT_EQ(pull_Telemetry_Log(device.get(), false, 1, true, nullptr, 0, folder.c_str(), 0), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(fs::is_empty(folder));
}

// READ BUFFER (10) holds the offset and the length in three bytes each: the
// last block it can start at is 32767 (offset FFFE00h), and a chunk can be at
// most FFFFFFh bytes. A pull that needs more fails and leaves no file rather
// than saving the data of a cut-down offset or length.
TEST_F(Telemetry, ScsiReadsStayInsideTheThreeByteFields)
{
    constexpr uint32_t SEVEN_CHUNKS = 4681 * 512;   // the eighth chunk starts at block 1 + 7 * 4681 = 32768
    constexpr uint32_t SIXTEEN_MIB = 0x1000000;
    struct Row
    {
        uint16_t headerValue;   // blocks 0 to this value - 1 are pulled
        uint32_t transferSize;
        opStatus expected;
    };
    const Row rows[] = {
        {32768, SEVEN_CHUNKS, STATUS_SUCCESS},   // the last read starts at block 28087, the last block is 32767
        {32769, SEVEN_CHUNKS, STATUS_FAILURE},   // block 32768 would start at offset 1000000h
        {32768, SIXTEEN_MIB, STATUS_SUCCESS},    // blocks 1 to 32767 in one read of FFFE00h bytes
        {32769, SIXTEEN_MIB, STATUS_FAILURE},    // blocks 1 to 32768 would be 1000000h bytes
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.headerValue << " / " << row.transferSize);
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        spec.errorHistory[0x11] = telemetry(32769, row.headerValue, 0, 0, true);
        spec.errorHistoryFormats[0x11] = 0x01;
        auto device = open(spec);
        EXPECT_EQ(pull_Telemetry_Log(device.get(), true, 1, true, nullptr, 0, folder.c_str(), row.transferSize),
                  row.expected);
        if (row.expected == STATUS_SUCCESS)
        {
            EXPECT_EQ(take_File(), first_Blocks(spec.errorHistory[0x11], row.headerValue));
        }
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// Data area 4: NVMe bytes 16-19 little-endian when the controller reports it
// (log page attributes bit 6); SCSI bytes 14-17 big-endian in a big-endian
// header, none in a little-endian one.
TEST_F(Telemetry, DataArea4WhereTheHeaderHasOne)
{
    sim::SimDriveSpec nvme = sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001");
    sim::complete_Images(nvme);
    nvme.nvmeIdentifyController[261] = 0x48;   // telemetry with data area 4
    nvme.nvmeLogPages[0x07] = telemetry(16, 3, 7, 11);
    put_Le(nvme.nvmeLogPages[0x07], 16, 14, 4);
    auto nvmeDevice = open(nvme);
    ASSERT_EQ(pull_Telemetry_Log(nvmeDevice.get(), true, 4, true, nullptr, 0, folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File(), first_Blocks(nvme.nvmeLogPages[0x07], 15));   // blocks 0 to 14

    for (const bool bigEndian : {true, false})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        sim::SimDriveSpec scsi = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        scsi.errorHistory[0x11] = telemetry(10, 3, 5, 0, bigEndian);
        put_Be(scsi.errorHistory[0x11], 14, 7, 4);
        scsi.errorHistoryFormats[0x11] = 0x01;
        auto device = open(scsi);
        ASSERT_EQ(pull_Telemetry_Log(device.get(), true, 4, true, nullptr, 0, folder.c_str(), 0), STATUS_SUCCESS);
        // Blocks 0 to one before area 4's value 7, or area 2's value 5 where area 4 is not in the header.
        EXPECT_EQ(take_File(), first_Blocks(scsi.errorHistory[0x11], bigEndian ? 7 : 5));
    }
}

// A SCSI telemetry pull from answers cut short: the directory inside its
// header, the header block one byte short, a data block one byte short.
// Each is a failed pull that leaves no file.
TEST_F(Telemetry, ScsiCutAnswersAreFailedPulls)
{
    struct tRow
    {
        const char* name;
        unsigned skip;     // READ BUFFER commands let through first
        uint32_t moved;
    };
    const tRow rows[] = {
        {"directory one byte short of its header", 0, 31},
        {"directory with no entry back", 0, 32},
        {"header block one byte short", 1, 511},
        {"first data block one byte short", 2, 511},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        spec.errorHistory[0x11] = telemetry(8, 6, 0, 0, true);
        spec.errorHistoryFormats[0x11] = 0x01;
        auto device = open(spec);
        drive->add_Fault(sim::short_Transfer_Fault(row.moved).on_Scsi(0x3C).after(row.skip).times(1));
        EXPECT_NE(pull_Telemetry_Log(device.get(), true, 1, true, nullptr, 0, folder.c_str(), 512),
                  STATUS_SUCCESS);
        EXPECT_TRUE(fs::is_empty(folder));
    }
}
