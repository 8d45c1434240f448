// Further vendor log pulls against simulated drives: the single-call pulls
// by drive type, the health log's chunks, and failures that leave no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ata_command_codes.h"
#include "korvane_vendor_logs.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"

namespace fs = std::filesystem;
using sim::Bytes;

namespace
{

// Builds test data whose 512-byte sectors differ from one another. 512 * 13 is 6656, a multiple of
// 256, so without the index / 512 term all sectors would be identical and swapped or repeated
// chunks would go unnoticed. With seed 1, byte 0 is 1 and byte 512 is 2.
Bytes patterned(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t index = 0; index < length; ++index)
    {
        bytes[index] = static_cast<uint8_t>(seed + index * 13 + index / 512);
    }
    return bytes;
}

// Pulls write into folder, and take_File empties it again, so a test can make several pulls in a
// row and still check that a failed one left nothing.
class VendorLogs : public testing::Test
{
protected:
    VendorLogs() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        // Set explicitly because the mode of a newly created directory otherwise depends on the
        // umask of the process.
        fs::permissions(folder, fs::perms(0755));
    }

    // Adds a drive and opens it, through the block node for NVMe and the generic node for the
    // rest. drive then points to the newest one, so log checks and faults after a second call
    // apply to that drive.
    std::unique_ptr<tDevice> open(const sim::SimDriveSpec& spec, uint32_t verbosity = 0)
    {
        drive = &host.add_Drive(spec);
        const std::string node = "/dev/" + (drive->is_Nvme() ? drive->spec.blockNode : drive->spec.genericNode);
        auto device = sim::new_Device_Record(verbosity);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device;
    }

    // Returns the content of the single file in folder and deletes it. With no file or several, it
    // records a failure and returns empty bytes, leaving the files in place.
    Bytes take_File(const std::string& prefix)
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
        // Searching backwards from position 0 can match only at the start, which makes this a
        // starts-with test.
        EXPECT_EQ(found[0].filename().string().rfind(prefix, 0), 0U) << found[0];
        std::ifstream in(found[0], std::ios::binary);
        Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove(found[0]);
        return bytes;
    }

    // Lists the first page of each read of one log, in the order sent, whether by the plain or the
    // DMA command. The page comes from a single register byte, so the result is meaningful only
    // for pages below 256.
    std::vector<uint32_t> reads_Of(uint8_t address) const
    {
        std::vector<uint32_t> pages;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && (r.opcode == ATA_READ_LOG_EXT || r.opcode == ATA_READ_LOG_EXT_DMA) &&
                r.bytes[3] == address)
            {
                pages.push_back(r.bytes[4]);
            }
        }
        return pages;
    }

    std::string folder;
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};

sim::SimDriveSpec sata()
{
    return sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
}
} // namespace

TEST_F(VendorLogs, HealthLogInChunksUpToTheLogsEnd)
{
    sim::SimDriveSpec spec = sata();
    spec.ataLogs[0xA2] = patterned(100 * 512, 1);
    auto device = open(spec);
    ASSERT_EQ(pull_Health_Log(device.get(), folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File("ZA1TEST01_KRVHEALTH_"), spec.ataLogs[0xA2]);
    // The log has 100 pages: six reads of 16 cover pages 0 to 95, and the one at 96 has just the
    // last four left to fetch.
    EXPECT_EQ(reads_Of(0xA2), (std::vector<uint32_t>{0, 16, 32, 48, 64, 80, 96}));
    EXPECT_EQ(pull_Health_Log(device.get(), folder.c_str(), 1000), STATUS_BAD_PARAMETER);

    // Both read commands get the fault because the pull may use either. Letting three through
    // first makes the failure come in the middle of the log, after data has already been received.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT).after(3).times(1));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT_DMA).after(3).times(1));
    EXPECT_NE(pull_Health_Log(device.get(), folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_TRUE(fs::is_empty(folder));

    auto bare = open(sata());
    // A drive without this log counts as success, so a caller cannot take STATUS_SUCCESS as proof
    // that a file exists.
    EXPECT_EQ(pull_Health_Log(bare.get(), folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(VendorLogs, SingleCallPullsByDriveType)
{
    sim::SimDriveSpec spec = sata();
    spec.ataLogs[0xFB] = patterned(3 * 512, 2);
    spec.ataLogs[0xE2] = patterned(2 * 512, 3);
    auto device = open(spec);
    ASSERT_EQ(pull_Trace_Event_Log(device.get(), folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File("ZA1TEST01_TRACE_EVENT_"), spec.ataLogs[0xFB]);
    // No log B1h: the field events come from log E2h.
    ASSERT_EQ(pull_Field_Event_Log(device.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_EQ(take_File("ZA1TEST01_Field_Event_Log_"), spec.ataLogs[0xE2]);
    EXPECT_EQ(pull_SSD_Stat_Log(device.get(), folder.c_str(), 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(pull_Panic_Log(device.get(), 0, folder.c_str()), STATUS_NOT_SUPPORTED);

    sim::SimDriveSpec sas = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    // 3000 is not a multiple of 512, so the comparison below also fails if the file is padded or
    // cut to whole sectors.
    sas.errorHistory[0x50] = patterned(3000, 4);
    // The four header bytes carry page 37h, subpage 00h and a length of 4, and the saved file must
    // include them along with the payload.
    sas.scsiLogPages[0x3700] = {0x37, 0x00, 0x00, 0x04, 1, 2, 3, 4};
    auto scsi = open(sas);
    ASSERT_EQ(pull_DHD_Log(scsi.get(), folder.c_str(), 0), STATUS_SUCCESS);
    // The file name carries only the first eight characters of the nine-character serial
    // SASTEST01.
    EXPECT_EQ(take_File("SASTEST0_DHD_"), sas.errorHistory[0x50]);
    ASSERT_EQ(pull_Cache_Log(scsi.get(), folder.c_str(), 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File("SASTEST0_CACHE_"), sas.scsiLogPages[0x3700]);
    EXPECT_EQ(pull_Trace_Event_Log(scsi.get(), folder.c_str(), 0), STATUS_NOT_SUPPORTED);

    // Verbosity 1 is passed here because the test compares the printed message as well as the
    // status.
    auto nvme = open(sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001"), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pull_IDD_Log(nvme.get(), folder.c_str(), 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The IDD log is not available on this drive type.\n");
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(VendorLogs, APanicDumpThatStopsLeavesNoFile)
{
    auto nvme = open(sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001"));
    testing::internal::CaptureStdout();
    EXPECT_NE(nvmePanicLogExtractAll(nvme.get(), folder.c_str()), STATUS_SUCCESS);
    // Ends the capture begun above; the text is discarded since only the status and the empty
    // folder matter.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_empty(folder));
}
