// Pulls of single standard logs to files against simulated drives: each
// file equals the drive's bytes, the commands each pull sends, and failures
// that leave no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ata_command_codes.h"
#include "linux_device_open.h"
#include "log_pulls.h"
#include "scratch_dir.h"
#include "scsi_opcodes.h"
#include "sim_bytes.h"
#include "sim_host.h"

namespace fs = std::filesystem;

namespace
{
using sim::Bytes;

// The index / 512 term is what tells sectors apart: index * 7 alone repeats every 256 bytes, so
// each 512-byte page would look the same. With seed 4, page 0 starts with 4 and page 1 with 5, so
// a repeated or swapped page breaks the comparison.
Bytes patterned(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t index = 0; index < bytes.size(); ++index)
    {
        bytes[index] = static_cast<uint8_t>(seed + index * 7 + index / 512);
    }
    return bytes;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a mismatch against
// the expected bytes rather than as an error here.
Bytes read_File(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grown defect list of `count` long-block descriptors.
Bytes defects(size_t count)
{
    Bytes list(count * 8);
    for (size_t index = 0; index < count; ++index)
    {
        // Descriptors step by 3 (0x1000, 0x1003, 0x1006), so no two are alike and a block that
        // starts one descriptor off is noticed.
        put_Be(list, index * 8, 0x1000 + index * 3, 8);
    }
    return list;
}

// Fixture with one simulated host and an empty output folder. A test fills a spec, calls open(),
// pulls into the folder, then takes the result with only_File() or checks no_Files(). The helpers
// that look at commands work on the drive opened last.
class LogPulls : public testing::Test
{
protected:
    LogPulls() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        // Sets the mode explicitly so that the folder does not depend on the umask of the test
        // run.
        fs::permissions(folder, fs::perms(0755));
    }

    // Adds the drive to the host and opens it through the real device-open code. It also repoints
    // `drive`, so faults and log_Reads() after a second open() concern the new drive, while the
    // earlier device record stays with its own.
    std::unique_ptr<tDevice> open(const sim::SimDriveSpec& spec)
    {
        drive = &host.add_Drive(spec);
        // NVMe drives are opened by their block node, the others by their SCSI generic node.
        const std::string node = "/dev/" + (drive->is_Nvme() ? drive->spec.blockNode : drive->spec.genericNode);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        // Opening sends commands of its own; dropping them leaves the record with what the pull
        // sends.
        drive->log.clear();
        return device;
    }

    // The one file of the folder, whose name starts with the serial and the log name.
    Bytes only_File(const std::string& prefix, const std::string& extension)
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            found.push_back(entry.path());
        }
        EXPECT_EQ(found.size(), 1U);
        // ASSERT macros cannot be used in a function that returns a value, so the count is checked
        // again by hand before found[0] is touched.
        if (found.size() != 1)
        {
            return {};
        }
        const std::string name = found[0].filename().string();
        // rfind from position 0 can match only at the start, so this is a prefix test. The part of
        // the name between prefix and extension is left unchecked.
        EXPECT_EQ(name.rfind(prefix, 0), 0U) << name;
        EXPECT_TRUE(name.ends_with(extension)) << name;
        Bytes bytes = read_File(found[0]);
        // Removing the file lets one test pull several logs in turn and still find exactly one
        // file each time.
        fs::remove(found[0]);
        return bytes;
    }

    // Meaningful after earlier successes only because only_File() has removed their files.
    bool no_Files() const { return fs::is_empty(folder); }

    // READ LOG (DMA) EXT page counts sent for a log.
    std::vector<uint32_t> log_Reads(uint8_t address) const
    {
        std::vector<uint32_t> counts;
        for (const sim::CommandRecord& r : drive->log)
        {
            // Either opcode may carry the read, so both count. Byte 3 holds the log address and
            // byte 2 the page count.
            if (r.protocol == sim::Protocol::Ata && (r.opcode == ATA_READ_LOG_EXT || r.opcode == ATA_READ_LOG_EXT_DMA) &&
                r.bytes[3] == address)
            {
                counts.push_back(r.bytes[2]);
            }
        }
        return counts;
    }

    std::string folder;
    sim::SimHost host;
    // Not owned: it points into `host` and is null until open() has run, so log_Reads() must not
    // be called before that.
    sim::SimDrive* drive = nullptr;
};

sim::SimDriveSpec sata()
{
    return sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
}

// The serial has nine characters, but the SAS file names expected below start with SASTEST0, its
// first eight.
sim::SimDriveSpec sas()
{
    return sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
}
} // namespace

TEST_F(LogPulls, NamedAtaLogsAreTheDrivesBytes)
{
    sim::SimDriveSpec spec = sata();
    spec.ataLogs[0x03] = patterned(3 * 512, 1);
    spec.ataLogs[0x0C] = patterned(2 * 512, 2);
    spec.ataLogs[0x11] = patterned(512, 3);
    spec.ataLogs[0x08] = patterned(5 * 512, 4);
    auto device = open(spec);
    ASSERT_EQ(pull_SMART_Ext_Comp_Error_Log(device.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_EQ(only_File("ZA1TEST01_SMART_Ext_Comp_Error_Log_", ".bin"), spec.ataLogs[0x03]);
    ASSERT_EQ(pull_Pending_Defects_Log(device.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_EQ(only_File("ZA1TEST01_Pending_Defects_", ".plst"), spec.ataLogs[0x0C]);
    ASSERT_EQ(pull_SATA_Phy_Event_Counters_Log(device.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_EQ(only_File("ZA1TEST01_SATA_Phy_Event_Counters_", ".bin"), spec.ataLogs[0x11]);
    // The EPC log two pages per command.
    drive->log.clear();
    ASSERT_EQ(pull_EPC_Log(device.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_EQ(only_File("ZA1TEST01_EPC_", ".EPC"), spec.ataLogs[0x08]);
    // Five pages at two per command give 2, 2 and a last short read of 1.
    EXPECT_EQ(log_Reads(0x08), (std::vector<uint32_t>{2, 2, 1}));
    // Logs the drive does not have, or of another drive type: nothing.
    EXPECT_EQ(pull_Device_Statistics_Log(device.get(), folder.c_str()), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(pull_Informational_Exceptions_Log(device.get(), folder.c_str()), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(pull_SCSI_G_List(device.get(), folder.c_str()), STATUS_NOT_SUPPORTED);
    // A refused pull must not leave even an empty file behind.
    EXPECT_TRUE(no_Files());
}

TEST_F(LogPulls, AFailedReadPartWayLeavesNoFile)
{
    sim::SimDriveSpec spec = sata();
    spec.ataLogs[0x08] = patterned(5 * 512, 4);
    auto device = open(spec);
    // Both read opcodes get the fault because the pull may use either. The first two commands of
    // an opcode pass and the next one fails, so the error comes part way and not at the start.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT).after(2).times(1));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT_DMA).after(2).times(1));
    EXPECT_NE(pull_EPC_Log(device.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_TRUE(no_Files());
}

TEST_F(LogPulls, SelfTestLogsOfEachDriveType)
{
    sim::SimDriveSpec ata = sata();
    ata.ataLogs[0x07] = patterned(512, 5);
    ata.ataLogs[0x06] = patterned(512, 6);
    auto device = open(ata);
    // The drive has both 07h and 06h; the extended log 07h is the one expected here.
    ASSERT_EQ(pull_Self_Test_Results_Log(device.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_EQ(only_File("ZA1TEST01_Ext_SMART_Self_Test_Results_", ".bin"), ata.ataLogs[0x07]);

    // Log 06h through ATA_SMART_CMD READ LOG, also by number on a drive with
    // general-purpose logging.
    drive->log.clear();
    ASSERT_EQ(pull_Generic_Log(device.get(), 0x06, 0, PULL_LOG_FILE, folder.c_str(), 0, 0), STATUS_SUCCESS);
    EXPECT_EQ(only_File("ZA1TEST01_GENERIC_LOG-6_", ".bin"), ata.ataLogs[0x06]);
    EXPECT_TRUE(log_Reads(0x06).empty());
    bool smartReadLog = false;
    for (const sim::CommandRecord& r : drive->log)
    {
        // Feature D5h is SMART READ LOG. One such command among all those recorded is enough.
        smartReadLog = smartReadLog || (r.protocol == sim::Protocol::Ata && r.opcode == ATA_SMART_CMD && r.bytes[1] == 0xD5);
    }
    EXPECT_TRUE(smartReadLog);

    sim::SimDriveSpec scsi = sas();
    // The key is page code then subpage, so 0x1000 is page 10h, subpage 0. The 4-byte header gives
    // a length of 4, which makes the whole page 8 bytes, and the file must include the header.
    scsi.scsiLogPages[0x1000] = {0x10, 0x00, 0x00, 0x04, 0x00, 0x01, 0x03, 0x00};
    auto sasDevice = open(scsi);
    ASSERT_EQ(pull_Self_Test_Results_Log(sasDevice.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_EQ(only_File("SASTEST0_Self_Test_Results_", ".bin"), scsi.scsiLogPages[0x1000]);

    sim::SimDriveSpec nvme = sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001");
    nvme.nvmeLogPages[0x06] = patterned(564, 7);
    auto nvmeDevice = open(nvme);
    ASSERT_EQ(pull_Self_Test_Results_Log(nvmeDevice.get(), folder.c_str()), STATUS_SUCCESS);
    // On NVMe the file is named by page number, in the same form as the generic pull of page 2 in
    // the next test.
    EXPECT_EQ(only_File("NVMTEST01_LOG_PAGE_6_", ".bin"), nvme.nvmeLogPages[0x06]);
}

TEST_F(LogPulls, GenericScsiPagesAndNVMeLogs)
{
    sim::SimDriveSpec scsi = sas();
    // Byte 0 is page 18h with the subpage bit 40h set, giving 58h; byte 1 is subpage 3, and the
    // length of 8 brings the page to 12 bytes.
    Bytes page = {0x58, 0x03, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
    scsi.scsiLogPages[0x1803] = page;
    auto device = open(scsi);
    ASSERT_EQ(pull_Generic_Log(device.get(), 0x18, 0x03, PULL_LOG_FILE, folder.c_str(), 0, 0), STATUS_SUCCESS);
    // Page and subpage appear in decimal in the name: 18h becomes 24.
    EXPECT_EQ(only_File("SASTEST0_GENERIC_LOG-24-3_", ".bin"), page);
    // Mode 7 is neither file nor print. The generic pull answers not supported, whereas the NVMe
    // pull below answers bad parameter to an unknown mode.
    EXPECT_EQ(pull_Generic_Log(device.get(), 0x18, 0x03, 7, folder.c_str(), 0, 0), STATUS_NOT_SUPPORTED);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pull_Generic_Log(device.get(), 0x18, 0x03, PULL_LOG_PRINT, folder.c_str(), 0, 0), STATUS_SUCCESS);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("58 03 00 08 01 02 03 04"), std::string::npos);

    sim::SimDriveSpec nvme = sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001");
    nvme.nvmeLogPages[0x02] = patterned(512, 9);
    auto nvmeDevice = open(nvme);
    EXPECT_EQ(pull_Supported_NVMe_Logs(nvmeDevice.get(), 0x02, 5, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(pull_Supported_NVMe_Logs(nvmeDevice.get(), 0x77, PULL_LOG_FILE, 0), STATUS_NOT_SUPPORTED);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pull_Supported_NVMe_Logs(nvmeDevice.get(), 0x02, PULL_LOG_PRINT, 0), STATUS_SUCCESS);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Log Page 2 Buffer:\n================================\n", 0), 0U) << printed;
    ASSERT_EQ(pull_Generic_Log(nvmeDevice.get(), 0x02, 0, PULL_LOG_FILE, folder.c_str(), 0, 0), STATUS_SUCCESS);
    EXPECT_EQ(only_File("NVMTEST01_LOG_PAGE_2_", ".bin"), nvme.nvmeLogPages[0x02]);
}

TEST_F(LogPulls, GrownDefectListInBlocksOf511Descriptors)
{
    // 100 descriptors fit in one partial block; 1000 need a full block of 511 and a second one of
    // 489.
    for (const size_t count : {size_t{100}, size_t{1000}})
    {
        sim::SimDriveSpec spec = sas();
        spec.grownDefects = defects(count);
        auto device = open(spec);
        ASSERT_EQ(pull_SCSI_G_List(device.get(), folder.c_str()), STATUS_SUCCESS) << count;
        const Bytes file = only_File("SASTEST0_GLIST_", ".bin");
        // Rounds up: 610 / 511 is 1 and 1510 / 511 is 2.
        const size_t blocks = (count + 510) / 511;
        // Each block as the drive sent it: its own 8-byte header, then its
        // descriptors; nothing past what came back.
        ASSERT_EQ(file.size(), blocks * 8 + count * 8) << count;
        size_t blockStart = 0;
        for (size_t block = 0; block < blocks; ++block)
        {
            // Each block: its own header (the whole list's length), then its descriptors.
            const uint8_t* at = file.data() + blockStart;
            EXPECT_EQ(at[1], 0x0B) << block;
            // The length is big-endian and covers the whole list, so both blocks of the 1000-entry
            // list say 8000, not their own share.
            EXPECT_EQ(static_cast<size_t>(at[4] << 24 | at[5] << 16 | at[6] << 8 | at[7]), count * 8);
            const size_t first = block * 511;
            const size_t inBlock = std::min<size_t>(511, count - first);
            EXPECT_TRUE(std::equal(at + 8, at + 8 + inBlock * 8, spec.grownDefects.begin() + first * 8)) << block;
            // A full block takes 8 + 4088 = 4096 bytes, which is where the second header starts.
            blockStart += 8 + inBlock * 8;
        }
    }
    // The list's header cut one byte short of its length, or its second block
    // one byte short of its last descriptor: no file at all.
    for (const auto& [skip, moved] : {std::pair<unsigned, uint32_t>{0, 7}, std::pair<unsigned, uint32_t>{2, 3919}})
    {
        sim::SimDriveSpec cut = sas();
        cut.grownDefects = defects(1000);
        auto cutDevice = open(cut);
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(SCSI_READ_DEFECT_DATA_12).after(skip).times(1));
        EXPECT_EQ(pull_SCSI_G_List(cutDevice.get(), folder.c_str()), STATUS_FAILURE) << moved;
        EXPECT_TRUE(no_Files()) << moved;
    }
    // A block that cannot be read: no file at all.
    sim::SimDriveSpec spec = sas();
    spec.grownDefects = defects(1000);
    auto device = open(spec);
    // Skipping two commands again lands on the second block, so the first has already been read
    // when the error comes.
    drive->add_Fault(sim::sense_Fault(0x03, 0x19, 0x00).on_Scsi(SCSI_READ_DEFECT_DATA_12).after(2).times(1));
    EXPECT_NE(pull_SCSI_G_List(device.get(), folder.c_str()), STATUS_SUCCESS);
    EXPECT_TRUE(no_Files());
}
