// ATA log sizes and reads against simulated SATA drives: the directories,
// the chunking, the page-list skip of logs 04h and 30h, the bridges' one page
// per command, and what a failed read leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "linux_device_open.h"
#include "logs_operations.h"
#include "scratch_dir.h"
#include "sim_host.h"

namespace fs = std::filesystem;

namespace
{
using sim::Bytes;

// index * 7 repeats within a page, so the index / 512 term is needed to make neighbouring pages
// differ by one in every byte. A chunk written at the wrong page offset then fails the comparison.
Bytes patterned_Log(size_t pages, uint8_t seed)
{
    Bytes log(pages * 512);
    for (size_t index = 0; index < log.size(); ++index)
    {
        log[index] = static_cast<uint8_t>(seed + index / 512 + index * 7);
    }
    return log;
}

Bytes read_File(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fixture around one simulated host, an output folder and the drive opened last. Tests compare
// three things: the returned status, the number of read commands the drive recorded, and the bytes
// that reached the file or buffer.
class AtaLogs : public testing::Test
{
protected:
    AtaLogs() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
    }

    // Log 80h gets 40 pages so that it does not fit in one 32-page command and reads must be
    // split.
    static sim::SimDriveSpec sata()
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.ataLogs[0x80] = patterned_Log(40, 3);
        return spec;
    }

    // The node must belong to the drive just added; the default serves the tests here, which add
    // one drive each. Clearing the record afterwards keeps the commands sent during opening out of
    // the counts.
    std::unique_ptr<tDevice> open(const sim::SimDriveSpec& spec, const char* node = "/dev/sg0")
    {
        drive = &host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device;
    }

    // Counts READ LOG EXT (2Fh) and READ LOG DMA EXT (47h) for one address. Reads of the
    // directory, log 00h, have another address and so do not disturb the expected numbers.
    size_t read_Log_Commands(uint8_t address) const
    {
        size_t count = 0;
        for (const sim::CommandRecord& r : drive->log)
        {
            // Registers: command, feature, count, lba lo ...
            count += r.protocol == sim::Protocol::Ata && (r.opcode == 0x2F || r.opcode == 0x47) &&
                     r.bytes.size() > 3 && r.bytes[3] == address;
        }
        return count;
    }

    // Directory order is unspecified, so callers check that there is one file before using the
    // first entry.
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
    // Points into `host`, which owns the drive; null until open() is called.
    sim::SimDrive* drive = nullptr;
};
} // namespace

TEST_F(AtaLogs, SizesFromTheDirectories)
{
    auto device = open(sata());
    // Starts at a nonzero value so that the zero expected for the absent log 81h below must have
    // been written by the call.
    uint32_t size = 1;
    EXPECT_EQ(get_ATA_Log_Size(device.get(), 0x80, &size, true, false), STATUS_SUCCESS);
    EXPECT_EQ(size, 40u * 512);
    EXPECT_EQ(get_ATA_Log_Size(device.get(), 0x81, &size, true, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(size, 0u);

    // The general-purpose directory refused: the SMART directory answers when asked.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x2F));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x47));
    // The last two arguments choose the general-purpose and the SMART directory. With the second
    // one off there is no fallback, so the refusal becomes not supported.
    EXPECT_EQ(get_ATA_Log_Size(device.get(), 0x80, &size, true, false), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(get_ATA_Log_Size(device.get(), 0x80, &size, true, true), STATUS_SUCCESS);
    EXPECT_EQ(size, 40u * 512);
}

TEST_F(AtaLogs, SmartLogSizesDeducedWhenNoDirectoryAnswers)
{
    auto device = open(sata());
    // Limited to feature D5h, so the other SMART commands still work while the SMART directory
    // cannot be read.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD5));   // SMART READ LOG
    uint32_t size = 0;
    // SMART is enabled and the drive logs errors (IDENTIFY words 84/85).
    EXPECT_EQ(get_ATA_Log_Size(device.get(), 0x01, &size, false, true), STATUS_SUCCESS);
    // Log 01h is taken to be one 512-byte page without any directory. Log 03h gets no such
    // deduction, and neither does 01h when the SMART argument is false.
    EXPECT_EQ(size, 512u);
    EXPECT_EQ(get_ATA_Log_Size(device.get(), 0x03, &size, false, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(get_ATA_Log_Size(device.get(), 0x01, &size, false, false), STATUS_NOT_SUPPORTED);
}

TEST_F(AtaLogs, ReadToFileInChunksOfThirtyTwoPages)
{
    const sim::SimDriveSpec spec = sata();
    auto device = open(spec);
    // The transfer size of 0 leaves the chunk size to the library, which gives the 32 pages
    // counted below.
    EXPECT_EQ(get_ATA_Log(device.get(), 0x80, "HOSTLOG", "bin", true, false, false, nullptr, 0, folder.c_str(), 0, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(read_Log_Commands(0x80), 2u);   // pages 0-31, then 32-39
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename().string().rfind("ZA1TEST01_HOSTLOG_", 0), 0u);
    EXPECT_EQ(read_File(written[0]), spec.ataLogs.at(0x80));
}

TEST_F(AtaLogs, ReadToBufferWithTheCallersTransferSize)
{
    const sim::SimDriveSpec spec = sata();
    auto device = open(spec);
    Bytes buffer(40 * 512, 0xEE);
    EXPECT_EQ(get_ATA_Log(device.get(), 0x80, nullptr, nullptr, true, false, true, buffer.data(),
                          static_cast<uint32_t>(buffer.size()), nullptr, 8 * 512, 0),
              STATUS_SUCCESS);
    // Eight pages per command over 40 pages makes five reads.
    EXPECT_EQ(read_Log_Commands(0x80), 5u);
    EXPECT_EQ(buffer, spec.ataLogs.at(0x80));
    EXPECT_TRUE(files().empty());

    // The log needs 20480 bytes, so a 1000-byte buffer must be refused.
    EXPECT_EQ(get_ATA_Log(device.get(), 0x80, nullptr, nullptr, true, false, true, buffer.data(), 1000, nullptr, 0,
                          0),
              STATUS_BAD_PARAMETER);
    // Here the buffer is large enough, but a transfer size of 1000 is not a whole number of
    // 512-byte pages.
    EXPECT_EQ(get_ATA_Log(device.get(), 0x80, nullptr, nullptr, true, false, true, buffer.data(),
                          static_cast<uint32_t>(buffer.size()), nullptr, 1000, 0),
              STATUS_BAD_PARAMETER);
}

TEST_F(AtaLogs, BridgeReadsOnePagePerCommand)
{
    sim::SimDriveSpec spec = sim::usb_Sata_Drive("ZQ2000LM003", "ZA1USB01", "SM14", 0x0BC2, 0x2322);
    spec.ataLogs[0x80] = patterned_Log(3, 9);
    auto device = open(spec);
    // Stops the test if the drive was not recognised as USB, since the count below would then say
    // nothing about bridges.
    ASSERT_EQ(device->drive_info.interfaceType, USB_INTERFACE);
    Bytes buffer(3 * 512);
    EXPECT_EQ(get_ATA_Log(device.get(), 0x80, nullptr, nullptr, true, false, true, buffer.data(),
                          static_cast<uint32_t>(buffer.size()), nullptr, 0, 0),
              STATUS_SUCCESS);
    // Three pages would fit in one 32-page command on a SATA drive; behind the bridge they take
    // three.
    EXPECT_EQ(read_Log_Commands(0x80), 3u);
    EXPECT_EQ(buffer, spec.ataLogs.at(0x80));
}

TEST_F(AtaLogs, PagesNotListedInPageZeroAreNotRead)
{
    sim::SimDriveSpec spec = sata();
    // 64 pages are exactly two chunks of 32, so the second holds no listed page at all.
    Bytes identifyData(64 * 512, 0);
    for (size_t page = 0; page < 64; ++page)
    {
        identifyData[page * 512 + 2] = static_cast<uint8_t>(page);   // page number, so reads show
    }
    // Byte 8 is the number of entries and the page numbers follow from byte 9, here bytes 9 to 17.
    identifyData[8] = 9;   // page 0 lists pages 0-8
    for (uint8_t page = 0; page < 9; ++page)
    {
        identifyData[9 + page] = page;
    }
    spec.ataLogs[0x30] = identifyData;
    auto device = open(spec);
    EXPECT_EQ(get_ATA_Log(device.get(), 0x30, "IDDATA", "bin", true, false, false, nullptr, 0, folder.c_str(), 0, 0),
              STATUS_SUCCESS);
    // Skipping works by chunk: pages 9 to 31 are unlisted but share a chunk with listed ones and
    // are still read, while pages 32 to 63 cost no command.
    EXPECT_EQ(read_Log_Commands(0x30), 1u);
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    const Bytes file = read_File(written[0]);
    // The file keeps the log's full size, with zeros in place of the skipped chunk, so later
    // offsets do not shift.
    ASSERT_EQ(file.size(), identifyData.size());
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 32 * 512, identifyData.begin()));
    EXPECT_TRUE(std::all_of(file.begin() + 32 * 512, file.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(AtaLogs, AFailedChunkLeavesNoFile)
{
    auto device = open(sata());
    // One command of each opcode passes before the fault applies; both opcodes are covered because
    // the read may use either.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x2F).after(1));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x47).after(1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_ATA_Log(device.get(), 0x80, "HOSTLOG", "bin", true, false, false, nullptr, 0, folder.c_str(), 0, 0),
              STATUS_FAILURE);
    // Ends the capture begun above; the text itself is not checked.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(files().empty());
}

TEST_F(AtaLogs, SmartReadLogPath)
{
    sim::SimDriveSpec spec = sata();
    spec.ataLogs[0x81] = patterned_Log(2, 0x40);
    auto device = open(spec);
    // The message compared at the end is expected at this verbosity level.
    device->verbosityLevel = 1;
    testing::internal::CaptureStdout();
    // General-purpose logging is off and SMART on, so the two pages have to come through SMART
    // READ LOG.
    EXPECT_EQ(get_ATA_Log(device.get(), 0x81, "SMARTLOG", "bin", false, true, false, nullptr, 0, folder.c_str(), 0, 0),
              STATUS_SUCCESS);
    const std::string printed = testing::internal::GetCapturedStdout();
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(read_File(written[0]), spec.ataLogs.at(0x81));
    // The whole output must match, so any extra line printed during the pull fails the test, as
    // does a path that differs from the file found.
    EXPECT_EQ(printed, "\nBinary log saved to: " + written[0].string() + "\n");
}
