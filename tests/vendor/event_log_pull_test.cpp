// The LCT and workload (EPL) log pulls against simulated drives: the buffer
// and the file equal the drive's bytes, the requests the pulls make, and each
// failure leaves neither a file nor a buffer.
#include <gtest/gtest.h>

#include <optional>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ata_command_codes.h"
#include "checked_allocation.h"
#include "korvane_event_logs.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "scsi_opcodes.h"
#include "secure_file.h"
#include "sim_bytes.h"
#include "sim_event_logs.h"
#include "sim_host.h"

namespace fs = std::filesystem;
using sim::Bytes;

namespace
{

// Reads in binary so the bytes compare exactly with the drive's. A file that cannot be opened
// gives an empty result rather than an error, so a test that expects content fails on the
// comparison.
Bytes read_File(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The outcome of one pull, in the same shape for both destinations, so a file and a buffer can be
// compared directly.
struct pulled
{
    opStatus status = STATUS_UNKNOWN;
    Bytes bytes;
    // Kept apart from the bytes, because a failed pull must leave no buffer at all and an empty
    // one would look the same in the bytes alone.
    bool buffer = false;
    std::string printed;
};

// A data record of the workload log: `length` bytes after its header, each
// byte naming the record.
Bytes record(uint16_t code, uint8_t length = 0x3C)
{
    Bytes bytes = sim::wlm_Parameter(code, length);
    // Starts after the four header bytes, which must stay a valid parameter header. Byte 4 of
    // record 11 is 15 and byte 5 is 16, so a record that is lost, repeated or shifted changes the
    // comparison.
    for (size_t i = 4; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<uint8_t>(code + i);
    }
    return bytes;
}

// Codes start at 1 because index 0 is the header's, so element i of the list is record i + 1. The
// default length of 3Ch gives records of 64 bytes with their header.
std::vector<Bytes> records(uint16_t count, uint8_t length = 0x3C)
{
    std::vector<Bytes> list;
    for (uint16_t code = 1; code <= count; ++code)
    {
        list.push_back(record(code, length));
    }
    return list;
}

// The ATA header page: the header parameter (L = 7Ch) with the total record
// count at bytes 28-29, padded to a page.
Bytes ata_Header_Page(uint16_t total)
{
    Bytes page = sim::wlm_Header_Parameter("03");
    put_Be(page, 28, total, 2);
    // The EEh filler would show up in a comparison if a pull kept more of the page than the header
    // parameter's 128 bytes.
    page.resize(512, 0xEE);   // bytes past L + 4 are not the log's
    return page;
}

// The SCSI header page: page header, header parameter, total at bytes 26-29.
Bytes scsi_Header_Page(uint32_t total)
{
    Bytes page = sim::wlm_Log({sim::wlm_Header_Parameter("03")}, true);
    // The total is four bytes wide here and two in the ATA page, and it sits at another offset, so
    // the two header pages cannot stand in for each other.
    put_Be(page, 26, total, 4);
    return page;
}

// Builds the bytes a correct pull should return: the head, then at most count records from index
// first on.
Bytes joined(const Bytes& head, const std::vector<Bytes>& list, size_t first = 0, size_t count = SIZE_MAX)
{
    Bytes all = head;
    // Comparing i - first with count, and not i with first + count, keeps the default count of
    // SIZE_MAX from overflowing.
    for (size_t i = first; i < list.size() && i - first < count; ++i)
    {
        all.insert(all.end(), list[i].begin(), list[i].end());
    }
    return all;
}

// A test describes a drive, opens it, runs a pull through to_Buffer or to_File and then looks at
// the result, the output folder and the drive's command log.
class EventLogPull : public testing::Test
{
protected:
    // The pulls write into a subfolder of their own, so everything listed there came from a pull.
    EventLogPull() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        // The mode is set explicitly because the one create_directory gives depends on the
        // process's umask.
        fs::permissions(folder, fs::perms(0755));
    }

    // Adds the drive to the host and opens it through its device node. From here on the drive
    // member means this drive, so a second open in the same test turns the later log and fault
    // calls to the new one.
    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec, uint32_t verbosity = 1)
    {
        drive = &host.add_Drive(std::move(spec));
        // An NVMe drive is opened by its block node, the others by their generic node.
        const std::string node = "/dev/" + (drive->is_Nvme() ? drive->spec.blockNode : drive->spec.genericNode);
        auto device = sim::new_Device_Record(verbosity);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        // Opening sends commands of its own. Dropping them lets a test say that a pull sent
        // nothing, or list exactly what it sent.
        drive->log.clear();
        return device;
    }

    // Runs the pull with a memory destination, copies what it returned and frees the buffer, so
    // the caller owns nothing. The pointer starts null, which makes a buffer left behind by a
    // failed pull visible.
    template <typename tPull>
    pulled to_Buffer(tPull pull)
    {
        pulled result;
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        testing::internal::CaptureStdout();
        result.status = pull(true, &buffer, &size);
        result.printed = testing::internal::GetCapturedStdout();
        result.buffer = buffer != nullptr;
        if (buffer != nullptr)
        {
            result.bytes.assign(buffer, buffer + size);
            free_Aligned_Buffer(buffer);
        }
        return result;
    }

    // Runs the pull with a file destination and null output pointers. The status and the folder
    // are separate evidence: a test of a failure has to check both.
    template <typename tPull>
    pulled to_File(tPull pull)
    {
        pulled result;
        testing::internal::CaptureStdout();
        result.status = pull(false, nullptr, nullptr);
        result.printed = testing::internal::GetCapturedStdout();
        const std::vector<fs::path> written = files();
        // Bytes are read only if the folder holds exactly one file. With none, or with one left
        // from an earlier pull, they stay empty and the comparison fails.
        if (written.size() == 1)
        {
            result.bytes = read_File(written[0]);
        }
        return result;
    }

    std::vector<fs::path> files() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            found.push_back(entry.path());
        }
        return found;
    }

    // The record index of every workload request, in order.
    std::vector<uint32_t> workload_Requests() const
    {
        std::vector<uint32_t> indexes;
        for (const sim::CommandRecord& r : drive->log)
        {
            // Either READ LOG opcode counts, as the pull may use the DMA one. Byte 3 is the log
            // address, which keeps the directory and other logs out, and byte 1 carries the record
            // index.
            if (r.protocol == sim::Protocol::Ata && (r.opcode == ATA_READ_LOG_EXT || r.opcode == ATA_READ_LOG_EXT_DMA) &&
                r.bytes[3] == drive->spec.workload.ataLog)
            {
                indexes.push_back(r.bytes[1]);
            }
            // The mask drops the page control bits above the page code. The index is the
            // big-endian parameter pointer in bytes 5 and 6, so 00h 0Bh is record 11.
            if (r.protocol == sim::Protocol::Scsi && r.opcode == SCSI_LOG_SENSE && (r.bytes[2] & 0x3F) == 0x36)
            {
                indexes.push_back(static_cast<uint32_t>(r.bytes[5] << 8 | r.bytes[6]));
            }
        }
        return indexes;
    }

    std::string folder;
    sim::SimHost host;
    // Refers to the drive added last and is null until open has run.
    sim::SimDrive* drive = nullptr;
};

sim::SimDriveSpec sata_With_Lct(const Bytes& log)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.ataLogs[0xAD] = log;
    return spec;
}

// Slot 0 keeps its defaults, so latestIndex 2 names the slot that holds event 2.
sim::lctLogValues two_Events()
{
    sim::lctLogValues values;
    values.latestIndex = 2;
    values.events[1].eventNumber = 1;
    values.events[2].eventNumber = 2;
    return values;
}
} // namespace

// The buffer pull names a transfer size of 2048 and the file pull passes 0. Both must give the
// same log, so the size of a read may not show in the result.
TEST_F(EventLogPull, LctFromAnAtaDriveIntoABufferAndAFile)
{
    const Bytes log = sim::lct_Ata_Log(two_Events());
    auto device = open(sata_With_Lct(log));
    const pulled memory = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_Long_Command_Timeout_Debug_Log(device.get(), nullptr, 2048, nullptr, toBuffer, buffer, size);
    });
    ASSERT_EQ(memory.status, STATUS_SUCCESS);
    EXPECT_EQ(memory.bytes, log);

    // Receives the path the pull chose. The printed message is checked against it, since the file
    // name is only partly predictable.
    char used[TESSALY_PATH_MAX] = {};
    const pulled file = to_File([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_Long_Command_Timeout_Debug_Log(device.get(), folder.c_str(), 0, used, toBuffer, buffer, size);
    });
    ASSERT_EQ(file.status, STATUS_SUCCESS);
    EXPECT_EQ(file.bytes, log);
    ASSERT_EQ(files().size(), 1U);
    const std::string name = files()[0].filename().string();
    // The name starts with the drive's serial number, and only its fixed start and its ending are
    // compared.
    EXPECT_EQ(name.rfind("ZA1TEST01_LCT_", 0), 0U) << name;
    EXPECT_TRUE(name.ends_with(".lct")) << name;
    EXPECT_EQ(file.printed, "\nLCT saved to: " + std::string(used) + "\n");
}

TEST_F(EventLogPull, LctFromAScsiDrive)
{
    const Bytes log = sim::lct_Scsi_Log(two_Events());
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    // The key joins page 3Dh and subpage 02h.
    spec.scsiLogPages[0x3D02] = log;
    auto device = open(spec);
    const pulled memory = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_Long_Command_Timeout_Debug_Log(device.get(), nullptr, 0, nullptr, toBuffer, buffer, size);
    });
    ASSERT_EQ(memory.status, STATUS_SUCCESS);
    EXPECT_EQ(memory.bytes, log);
}

TEST_F(EventLogPull, LctRefusalsAndFailuresLeaveNothing)
{
    auto device = open(sata_With_Lct(sim::lct_Ata_Log(two_Events())));
    const pulled badLength = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_Long_Command_Timeout_Debug_Log(device.get(), nullptr, 1000, nullptr, toBuffer, buffer, size);
    });
    EXPECT_EQ(badLength.status, STATUS_BAD_PARAMETER);
    // 1000 is not a multiple of 512, and the refusal has to come before any command reaches the
    // drive.
    EXPECT_TRUE(drive->log.empty());

    // A read that fails part-way: no file, no buffer.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT).after(3).times(1));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT_DMA).after(3).times(1));
    const pulled failed = to_File([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_Long_Command_Timeout_Debug_Log(device.get(), folder.c_str(), 512, nullptr, toBuffer, buffer, size);
    });
    EXPECT_NE(failed.status, STATUS_SUCCESS);
    EXPECT_TRUE(files().empty());

    // This drive has no LCT log, which is reported as not supported and not as a failure.
    auto bare = open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST02", "SC60"));
    const pulled missing = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_Long_Command_Timeout_Debug_Log(bare.get(), nullptr, 0, nullptr, toBuffer, buffer, size);
    });
    EXPECT_EQ(missing.status, STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(missing.buffer);

    auto nvme = open(sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001"));
    // A buffer is asked for with null output pointers, yet the answer is not supported: for an
    // NVMe drive both pulls are decided by the drive type.
    EXPECT_EQ(pull_Long_Command_Timeout_Debug_Log(nvme.get(), nullptr, 0, nullptr, true, nullptr, nullptr),
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(pull_EPL_Log(nvme.get(), EPL_FORM_EPL, nullptr, 0, nullptr, true, nullptr, nullptr),
              STATUS_NOT_SUPPORTED);
}

TEST_F(EventLogPull, AnUnreadableLogDirectoryIsAFailure)
{
    // A directory the drive does not give says nothing about the logs: both
    // pulls fail. A directory that lists neither log: both not supported.
    struct row
    {
        const char* what;
        bool directoryFails;
        opStatus expected;
    };
    const row rows[] = {
        {"directory read fails", true, STATUS_FAILURE},
        {"directory without the logs", false, STATUS_NOT_SUPPORTED},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        auto device = open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST04", "SC60"));
        if (r.directoryFails)
        {
            // Log address 00h is the directory itself, so the drive still opens and only the
            // question of which logs exist goes unanswered.
            drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Log(0x00));
        }
        const pulled lct = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
            return pull_Long_Command_Timeout_Debug_Log(device.get(), nullptr, 0, nullptr, toBuffer, buffer, size);
        });
        EXPECT_EQ(lct.status, r.expected);
        EXPECT_FALSE(lct.buffer);
        const pulled wlm = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
            return pull_EPL_Log(device.get(), EPL_FORM_EPL, nullptr, 0, nullptr, toBuffer, buffer, size);
        });
        EXPECT_EQ(wlm.status, r.expected);
        EXPECT_FALSE(wlm.buffer);
        // No log but the directory was read.
        for (const sim::CommandRecord& sent : drive->log)
        {
            // The log still holds the commands of both pulls, so this covers the LCT and the
            // workload attempt together.
            if (sent.protocol == sim::Protocol::Ata && (sent.opcode == ATA_READ_LOG_EXT || sent.opcode == ATA_READ_LOG_EXT_DMA))
            {
                EXPECT_EQ(sent.bytes[3], 0x00);
            }
        }
    }
}

// The total of 40 counts the header as index 0, which leaves records 1 to 39 to fetch.
TEST_F(EventLogPull, AtaWorkloadLogInAnswersOfTenRecords)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    const std::vector<Bytes> list = records(39);
    sim::add_Workload_Log(spec, ata_Header_Page(40), list, 0xD3, 10);
    spec.ataLogs[0xB6] = Bytes(512, 0);   // both listed: D3h is read
    auto device = open(spec);
    const pulled memory = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_EPL_Log(device.get(), EPL_FORM_EPL, nullptr, 0, nullptr, toBuffer, buffer, size);
    });
    ASSERT_EQ(memory.status, STATUS_SUCCESS);
    const Bytes header = ata_Header_Page(40);
    // The header parameter is 7Ch bytes plus its four-byte header, 128 in all. The rest of the
    // 512-byte page must not appear in the result.
    EXPECT_EQ(memory.bytes, joined(Bytes(header.begin(), header.begin() + 128), list));
    // Index 0 is the header page. Each answer then moves the index on by ten: 1, 11, 21 and 31.
    // The last one brings nine records, 31 to 39, and the next index, 40, equals the total, so the
    // pull stops.
    EXPECT_EQ(workload_Requests(), (std::vector<uint32_t>{0, 1, 11, 21, 31}));

    // Into a file: the same bytes.
    drive->log.clear();
    const pulled file = to_File([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_EPL_Log(device.get(), EPL_FORM_EPL, folder.c_str(), 0, nullptr, toBuffer, buffer, size);
    });
    ASSERT_EQ(file.status, STATUS_SUCCESS);
    EXPECT_EQ(file.bytes, memory.bytes);
    EXPECT_TRUE(files()[0].filename().string().ends_with(".EPL"));
}

TEST_F(EventLogPull, AnAnswerThatEndsInsideARecordKeepsOnlyTheWholeOnes)
{
    // 512-byte answers hold 7 records of 68 bytes (476 of 508 bytes).
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    // A length of 40h plus the four-byte header gives the 68-byte records, a size that does not
    // divide the room in an answer.
    const std::vector<Bytes> list = records(15, 0x40);
    sim::add_Workload_Log(spec, ata_Header_Page(16), list);
    auto device = open(spec);
    const pulled memory = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
        return pull_EPL_Log(device.get(), EPL_FORM_EPL, nullptr, 512, nullptr, toBuffer, buffer, size);
    });
    ASSERT_EQ(memory.status, STATUS_SUCCESS);
    const Bytes header = ata_Header_Page(16);
    EXPECT_EQ(memory.bytes, joined(Bytes(header.begin(), header.begin() + 128), list));
    // Each full answer moves the index on by 7 whole records, from 1 to 8 to 15. The piece of an
    // eighth record at the end of an answer is dropped and read again from its start by the next
    // request.
    EXPECT_EQ(workload_Requests(), (std::vector<uint32_t>{0, 1, 8, 15}));
}

TEST_F(EventLogPull, AtaWorkloadFailuresLeaveNoFile)
{
    struct row
    {
        const char* what;
        uint16_t total;
        std::vector<Bytes> list;
        int failAfter;   // the READ LOG that fails (-1 none)
        opStatus expected;
    };
    // A total of 1 covers the header alone, so the pull fails although the drive would serve three
    // records: the total decides, not the data.
    const std::vector<row> rows = {
        {"one record in all", 1, records(3), -1, STATUS_FAILURE},
        {"a record read that fails", 40, records(39), 3, STATUS_FAILURE},
    };
    for (const row& r : rows)
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        sim::add_Workload_Log(spec, ata_Header_Page(r.total), r.list, 0xD3, 10);
        auto device = open(spec);
        // A fault that fires once is used up by the file pull, so the faults are cleared and set
        // again before the buffer pull meets the same failure.
        const auto arm = [&] {
            drive->faults.clear();
            if (r.failAfter >= 0)
            {
                drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT).after(r.failAfter).times(1));
                drive->add_Fault(
                    sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT_DMA).after(r.failAfter).times(1));
            }
        };
        arm();
        const pulled file = to_File([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
            return pull_EPL_Log(device.get(), EPL_FORM_EPL, folder.c_str(), 256 * 2, nullptr, toBuffer, buffer, size);
        });
        EXPECT_EQ(file.status, r.expected) << r.what;
        EXPECT_TRUE(files().empty()) << r.what;
        // The second pull repeats the case with a memory destination, where the half-filled buffer
        // must not reach the caller.
        arm();
        const pulled memory = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
            return pull_EPL_Log(device.get(), EPL_FORM_EPL, nullptr, 512, nullptr, toBuffer, buffer, size);
        });
        EXPECT_FALSE(memory.buffer) << r.what;
    }
    auto device = open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST03", "SC60"));
    EXPECT_EQ(pull_EPL_Log(device.get(), EPL_FORM_EPL, folder.c_str(), 0, nullptr, false, nullptr, nullptr),
              STATUS_NOT_SUPPORTED);
    // The same drive, without a workload log, now gives a bad parameter: the length is checked
    // ahead of whether the log exists.
    EXPECT_EQ(pull_EPL_Log(device.get(), EPL_FORM_EPL, folder.c_str(), 1000, nullptr, false, nullptr, nullptr),
              STATUS_BAD_PARAMETER);
}

// Unlike the ATA pull, which stops when the index reaches the total, this one still asks for the
// record at the total. 40 and 41 lie on either side of the point where that costs one more
// request.
TEST_F(EventLogPull, ScsiWorkloadLogAsksUpToTheTotal)
{
    for (const uint32_t total : {40U, 41U})
    {
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        // There are more records than either total, so stopping is up to the pull and not to the
        // drive running out.
        const std::vector<Bytes> list = records(45);
        sim::add_Workload_Log(spec, scsi_Header_Page(total), list, 0xD3, 10);
        auto device = open(spec);
        const pulled memory = to_Buffer([&](bool toBuffer, uint8_t** buffer, uint32_t* size) {
            return pull_EPL_Log(device.get(), EPL_FORM_EPL, nullptr, 100000, nullptr, toBuffer, buffer, size);
        });
        ASSERT_EQ(memory.status, STATUS_SUCCESS) << total;
        // After index 31 the next is 41. With a total of 40 that is past the end; with 41 it is
        // still asked for.
        const std::vector<uint32_t> expected =
            total == 40 ? std::vector<uint32_t>{0, 1, 11, 21, 31} : std::vector<uint32_t>{0, 1, 11, 21, 31, 41};
        EXPECT_EQ(workload_Requests(), expected) << total;
        // Whole answers are kept, even past the total: with 41 the last answer starts at record 41
        // and brings all up to 45.
        EXPECT_EQ(memory.bytes, joined(scsi_Header_Page(total), list, 0, total == 40 ? 40 : 45)) << total;
        EXPECT_NE(memory.printed.find("\nBeginning EPL log pull...this may take a while.\n"), std::string::npos);
        // The allocation length is capped at FFFCh, as a whole page's is.
        EXPECT_EQ(drive->log.back().bytes[7], 0xFF);
        EXPECT_EQ(drive->log.back().bytes[8], 0xFC);
    }
    // A total of 0 means there is no log to pull, even though the drive holds three records.
    sim::SimDriveSpec none = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST02", "K001");
    sim::add_Workload_Log(none, scsi_Header_Page(0), records(3));
    auto device = open(none);
    EXPECT_EQ(pull_EPL_Log(device.get(), EPL_FORM_EPL, folder.c_str(), 0, nullptr, false, nullptr, nullptr),
              STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(files().empty());
}

// The LCT settings page goes back to a SCSI drive only as it came from the
// drive: the whole 136-byte page 3Dh/02h. An answer cut short, a page of
// another subpage or one shorter than the settings sends no LOG SELECT.
TEST_F(EventLogPull, LctSettingsOnAScsiDriveAreBuiltOnlyFromTheWholePage)
{
    Bytes settings(LCT_SCSI_SETTINGS_PAGE_LENGTH, 0);
    for (size_t i = 4; i < settings.size(); ++i)
    {
        settings[i] = static_cast<uint8_t>(0x80 + i);
    }
    // Bit 6 marks a page in subpage format; without it byte 1 would not be read as a subpage code.
    settings[0] = 0x40 | 0x3D;
    settings[1] = 0x02;
    // The length field counts what follows the four-byte header, so the 136-byte page holds 132
    // there.
    put_Be(settings, 2, LCT_SCSI_SETTINGS_PAGE_LENGTH - 4, 2);
    Bytes otherSubpage = settings;
    otherSubpage[1] = 0x03;
    Bytes shorter = settings;
    // Only the length field changes, to 131. The answer still carries 136 bytes, so this row fails
    // on what the page says of itself and not on the transfer.
    put_Be(shorter, 2, LCT_SCSI_SETTINGS_PAGE_LENGTH - 5, 2);
    struct row
    {
        const char* name;
        Bytes page;
        // Empty means the answer arrives in full. A number cuts the transfer there while the
        // page's own length field still promises the whole.
        std::optional<uint32_t> moved;   // bytes of the LOG SENSE that came back
        bool selectSent;
    };
    const row rows[] = {
        {"the whole page", settings, std::nullopt, true},
        {"one byte short", settings, LCT_SCSI_SETTINGS_PAGE_LENGTH - 1, false},
        {"header only", settings, 4, false},
        {"another subpage", otherSubpage, std::nullopt, false},
        {"a page one byte shorter than the settings", shorter, std::nullopt, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        spec.scsiLogPages[0x3D02] = r.page;
        auto device = open(spec);
        if (r.moved)
        {
            drive->add_Fault(sim::short_Transfer_Fault(*r.moved).on_Log_Sense(0x3D, 0x02));
        }
        testing::internal::CaptureStdout();
        const opStatus status = set_LCT_Debug(device.get(), LCT_ENABLE, 0, false);
        const std::string printed = testing::internal::GetCapturedStdout();
        // The whole command log is searched for LOG SELECT (4Ch), so other commands before or
        // after it do not matter.
        const bool selectSent = std::any_of(drive->log.begin(), drive->log.end(),
                                            [](const sim::CommandRecord& c) { return c.opcode == 0x4C; });
        EXPECT_EQ(selectSent, r.selectSent);
        if (!r.selectSent)
        {
            // A refused page has to end in a failure with nothing printed, so no success message
            // can appear for settings that were never sent.
            EXPECT_EQ(status, STATUS_FAILURE);
            EXPECT_EQ(printed, "");
        }
    }
}

// The SCSI workload log's answers count only as the workload page returned up
// to its page length: the total (bytes 26-29 of the first answer) cut short,
// an answer cut inside its records or one naming another page is a failed
// pull with no file.
TEST_F(EventLogPull, ScsiWorkloadAnswersCutShortAreAFailedPull)
{
    struct row
    {
        const char* name;
        sim::FaultRule fault;
        opStatus status;
    };
    // The total ends at byte 29, so 30 bytes are needed and 29 are one too few. A record answer is
    // a 4-byte header and ten 64-byte records, 644 bytes, cut here to 643. A bad first answer
    // reads as no log at all, hence not supported; a bad later one is a failure, since the log is
    // known to exist by then.
    const row rows[] = {
        {"first answer one byte short of the total", sim::short_Transfer_Fault(29).on_Log_Sense(0x36, 0).times(1),
         STATUS_NOT_SUPPORTED},
        {"first answer header only", sim::short_Transfer_Fault(4).on_Log_Sense(0x36, 0).times(1), STATUS_NOT_SUPPORTED},
        {"a record answer one byte short of its page", sim::short_Transfer_Fault(4 + 10 * 64 - 1)
                                                           .on_Log_Sense(0x36, 0)
                                                           .after(1)
                                                           .times(1),
         STATUS_FAILURE},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        sim::add_Workload_Log(spec, scsi_Header_Page(40), records(45), 0xD3, 10);
        auto device = open(spec);
        drive->add_Fault(r.fault);
        testing::internal::CaptureStdout();
        EXPECT_EQ(pull_EPL_Log(device.get(), EPL_FORM_EPL, folder.c_str(), 100000, nullptr, false, nullptr, nullptr),
                  r.status);
        // The text is not compared, but the capture has to be ended: googletest allows one at a
        // time and the next row starts another.
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(files().empty());
    }
}

// Checks both limits and the value next to each. The last input is 2^32 + 50: cut to 32 bits
// before the comparison it would pass as 50, so the clamp has to work on the full 64 bits.
TEST(LctThreshold, ClampedToTheDrivesRange)
{
    EXPECT_EQ(lct_Threshold_Sent(49), 50U);
    EXPECT_EQ(lct_Threshold_Sent(50), 50U);
    EXPECT_EQ(lct_Threshold_Sent(65535), 65535U);
    EXPECT_EQ(lct_Threshold_Sent(65536), 65535U);
    EXPECT_EQ(lct_Threshold_Sent(0x100000032ULL), 65535U);
}

TEST_F(EventLogPull, LctSettingsOnAnAtaDrive)
{
    sim::lctLogValues values = two_Events();
    Bytes log = sim::lct_Ata_Log(values);
    log[16] = 1;   // recording on
    auto device = open(sata_With_Lct(log));
    struct row
    {
        uint64_t threshold;
        uint8_t lbaLo;
        uint8_t lbaMid;
        const char* printed;
    };
    // The threshold travels low byte first: 50 fits in the low LBA byte with 0 in the middle one,
    // and 65535 fills both. An input outside the range is still a success; it prints a notice
    // first and then reports the value really sent.
    const row rows[] = {
        {49, 50, 0,
         "The LCT Threshold input is less than 50 milliseconds, the threshold will be set to minimum "
         "value(50 milliseconds)\nLCT debug is successfully configured to the new threshold value 50!\n\n"},
        {50, 50, 0, "LCT debug is successfully configured to the new threshold value 50!\n\n"},
        {65535, 0xFF, 0xFF, "LCT debug is successfully configured to the new threshold value 65535!\n\n"},
        {65536, 0xFF, 0xFF,
         "The LCT Threshold input is greater than 0xFFFF milliseconds, the threshold will be set to maximum "
         "value(0xFFFF milliseconds)\nLCT debug is successfully configured to the new threshold value 65535!\n\n"},
    };
    for (const row& r : rows)
    {
        drive->log.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(set_LCT_Debug(device.get(), LCT_SET_THRESHOLD, r.threshold, false), STATUS_SUCCESS);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.printed);
        // Stops the test here if nothing was sent, because taking the last element of an empty log
        // is undefined.
        ASSERT_FALSE(drive->log.empty());
        const sim::CommandRecord& sent = drive->log.back();
        // EFh is SET FEATURES. It is looked for as the last command, as the pull of the current
        // state may come before it.
        EXPECT_EQ(sent.opcode, 0xEF);
        EXPECT_EQ(sent.bytes[1], 0x59);   // feature
        EXPECT_EQ(sent.bytes[2], 0);      // count: the action
        EXPECT_EQ(sent.bytes[3], r.lbaLo) << r.threshold;
        EXPECT_EQ(sent.bytes[4], r.lbaMid) << r.threshold;
    }
    // Already enabled: no command, its own message.
    bool already = false;
    // The flag tells whether the drive is already in the state asked for. With recording on it is
    // true for enable and, further down, false for disable.
    ASSERT_EQ(is_LCT_Supported(device.get(), LCT_ENABLE, &already), STATUS_SUCCESS);
    EXPECT_TRUE(already);
    // The support check reads from the drive, so its commands are dropped before the test that
    // enabling again sends none.
    drive->log.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(set_LCT_Debug(device.get(), LCT_ENABLE, 0, already), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LCT debug is already in enable status!\n");
    EXPECT_TRUE(drive->log.empty());
    ASSERT_EQ(is_LCT_Supported(device.get(), LCT_DISABLE, &already), STATUS_SUCCESS);
    EXPECT_FALSE(already);

    auto nvme = open(sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001"));
    // The two calls differ for an NVMe drive: the check says not supported, while the setter
    // reports a plain failure.
    EXPECT_EQ(is_LCT_Supported(nvme.get(), LCT_ENABLE, &already), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(set_LCT_Debug(nvme.get(), LCT_ENABLE, 0, false), STATUS_FAILURE);
}
