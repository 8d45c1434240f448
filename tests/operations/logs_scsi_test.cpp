// SCSI log pages, VPD pages, mode pages and error-history buffers against a
// simulated SAS drive: sizes from the supported lists and headers, the reads
// into buffers and files, the MODE SENSE fall-backs, and the bounds.
#include <optional>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "linux_device_open.h"
#include "logs_operations.h"
#include "scratch_dir.h"
#include "scsi_cmds.h"
#include "scsi_log_page_30.h"
#include "sim_host.h"

namespace fs = std::filesystem;

namespace
{
using sim::Bytes;

Bytes log_Page(uint8_t page, uint8_t subpage, size_t parameterBytes)
{
    Bytes bytes(4 + parameterBytes, 0);
    bytes[0] = static_cast<uint8_t>(page | (subpage != 0 ? 0x40 : 0));
    bytes[1] = subpage;
    bytes[2] = static_cast<uint8_t>(parameterBytes >> 8);
    bytes[3] = static_cast<uint8_t>(parameterBytes);
    for (size_t index = 4; index < bytes.size(); ++index)
    {
        bytes[index] = static_cast<uint8_t>(index * 3 + page);
    }
    return bytes;
}

Bytes read_File(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScsiLogs : public testing::Test
{
protected:
    ScsiLogs() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
    }

    static sim::SimDriveSpec sas()
    {
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        spec.scsiLogPages[0x3000] = log_Page(0x30, 0, 60);
        spec.scsiLogPages[0x1901] = log_Page(0x19, 0x01, 20);
        spec.vpdPages[0xB0] = {0x00, 0xB0, 0x00, 0x3C};
        spec.vpdPages[0xB0].resize(0x40, 0x11);
        return spec;
    }

    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(("/dev/" + drive->spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device;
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

    size_t commands(uint8_t opcode) const
    {
        return static_cast<size_t>(std::count_if(drive->log.begin(), drive->log.end(), [opcode](const auto& r) {
            return r.protocol == sim::Protocol::Scsi && r.opcode == opcode;
        }));
    }

    std::string folder;
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};
} // namespace

TEST_F(ScsiLogs, LogPageSizes)
{
    auto device = open(sas());
    uint32_t size = 0;
    EXPECT_EQ(get_SCSI_Log_Size(device.get(), 0x30, 0, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(get_SCSI_Log_Size(device.get(), 0x19, 0x01, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(get_SCSI_Log_Size(device.get(), 0x19, 0x02, &size), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(get_SCSI_Log_Size(device.get(), 0x2F, 0, &size), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(size, 0u);

    // Listed, but the page itself cannot be read: the size of a whole-page
    // read, FFFCh (the largest multiple of 4 a LOG SENSE asks).
    drive->add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(0x4D).after(1).times(1));
    EXPECT_EQ(get_SCSI_Log_Size(device.get(), 0x30, 0, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 0xFFFCu);
}

TEST_F(ScsiLogs, LogPageToFileAndBuffer)
{
    const sim::SimDriveSpec spec = sas();
    auto device = open(spec);
    device->verbosityLevel = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_SCSI_Log(device.get(), 0x30, 0, "LOG30", "bin", false, nullptr, 0, folder.c_str()), STATUS_SUCCESS);
    const std::string printed = testing::internal::GetCapturedStdout();
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(read_File(written[0]), spec.scsiLogPages.at(0x3000));
    EXPECT_EQ(printed, "\nBinary log saved to: " + written[0].string() + "\n");

    Bytes buffer(100, 0xEE);
    EXPECT_EQ(get_SCSI_Log(device.get(), 0x30, 0, nullptr, nullptr, true, buffer.data(), 100, nullptr),
              STATUS_SUCCESS);
    EXPECT_TRUE(std::equal(spec.scsiLogPages.at(0x3000).begin(), spec.scsiLogPages.at(0x3000).end(), buffer.begin()));
    EXPECT_EQ(get_SCSI_Log(device.get(), 0x2F, 0, nullptr, nullptr, true, buffer.data(), 100, nullptr),
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(get_SCSI_Log(device.get(), 0x30, 0, nullptr, nullptr, true, nullptr, 100, nullptr),
              STATUS_BAD_PARAMETER);
}

TEST_F(ScsiLogs, PageLongerThanLogSenseCanCarry)
{
    sim::SimDriveSpec spec = sas();
    spec.scsiLogPages[0x3000] = log_Page(0x30, 0, 0xFFFF);   // size 65539
    auto device = open(spec);
    EXPECT_EQ(get_SCSI_Log(device.get(), 0x30, 0, "LOG30", "bin", false, nullptr, 0, folder.c_str()), STATUS_SUCCESS);
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    // Asked FFFCh bytes, the page is taken as far as they reach.
    const Bytes file = read_File(written[0]);
    ASSERT_EQ(file.size(), 0xFFFCu);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), spec.scsiLogPages.at(0x3000).begin()));
    ASSERT_FALSE(drive->log.empty());
    EXPECT_EQ(drive->log.back().bytes[7] << 8 | drive->log.back().bytes[8], 0xFFFC);
}

TEST_F(ScsiLogs, VpdPages)
{
    const sim::SimDriveSpec spec = sas();
    auto device = open(spec);
    uint32_t size = 0;
    EXPECT_EQ(get_SCSI_VPD_Page_Size(device.get(), 0xB0, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 0x40u);
    EXPECT_EQ(get_SCSI_VPD_Page_Size(device.get(), 0xB2, &size), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(get_SCSI_VPD(device.get(), 0xB0, "VPDB0", "bin", false, nullptr, 0, folder.c_str()), STATUS_SUCCESS);
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(read_File(written[0]), drive->spec.vpdPages.at(0xB0));

    // A page the drive does not answer is a failure: the buffer stays as it was, no file.
    fs::remove(written[0]);
    Bytes buffer(64, 0xEE);
    EXPECT_NE(get_SCSI_VPD(device.get(), 0xB2, nullptr, nullptr, true, buffer.data(), 64, nullptr), STATUS_SUCCESS);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    drive->add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(0x12).after(2));
    EXPECT_NE(get_SCSI_VPD(device.get(), 0xB0, "VPDB0", "bin", false, nullptr, 0, folder.c_str()), STATUS_SUCCESS);
    EXPECT_TRUE(files().empty());
}

TEST_F(ScsiLogs, ModePagesAndTheirFallBacks)
{
    sim::SimDriveSpec spec = sas();
    Bytes caching(20, 0);
    caching[0] = 0x08;
    caching[1] = 0x12;
    caching[2] = 0x04;
    spec.modePages[0x0800] = caching;
    auto device = open(spec);

    uint32_t size = 0;
    ASSERT_EQ(get_SCSI_Mode_Page_Size(device.get(), MPC_CURRENT_VALUES, 0x08, 0, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 8u + 8 + 20);   // header, one block descriptor, the page
    Bytes page(size, 0);
    bool used6 = true;
    ASSERT_EQ(get_SCSI_Mode_Page(device.get(), MPC_CURRENT_VALUES, 0x08, 0, nullptr, nullptr, true, page.data(), size,
                                 nullptr, &used6),
              STATUS_SUCCESS);
    EXPECT_FALSE(used6);
    EXPECT_TRUE(std::equal(caching.begin(), caching.end(), page.begin() + 16));
    EXPECT_EQ(get_SCSI_Mode_Page_Size(device.get(), MPC_CURRENT_VALUES, 0x08, 0x01, &size), STATUS_NOT_SUPPORTED);

    // MODE SENSE(10) unknown to the drive: the 6-byte form answers.
    drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x5A));
    ASSERT_EQ(get_SCSI_Mode_Page_Size(device.get(), MPC_CURRENT_VALUES, 0x08, 0, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 4u + 8 + 20);
    page.assign(size, 0);
    ASSERT_EQ(get_SCSI_Mode_Page(device.get(), MPC_CURRENT_VALUES, 0x08, 0, nullptr, nullptr, true, page.data(), size,
                                 nullptr, &used6),
              STATUS_SUCCESS);
    EXPECT_TRUE(used6);
    EXPECT_TRUE(std::equal(caching.begin(), caching.end(), page.begin() + 12));

    device->drive_info.passThroughHackSet.NMP = true;
    EXPECT_EQ(get_SCSI_Mode_Page_Size(device.get(), MPC_CURRENT_VALUES, 0x08, 0, &size), STATUS_NOT_SUPPORTED);
}

TEST_F(ScsiLogs, InvalidFieldWithoutPointerRetriesInSixBytesAndLearns)
{
    sim::SimDriveSpec spec = sas();
    Bytes caching(20, 0);
    caching[0] = 0x08;
    caching[1] = 0x12;
    spec.modePages[0x0800] = caching;
    spec.descriptorSense = false;
    auto device = open(spec);
    device->drive_info.passThroughHackSet.modeSense6NoSubpageSuccesses = 0;
    device->drive_info.passThroughHackSet.useModeSense6ForPages = false;
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x5A));
    uint32_t size = 0;
    ASSERT_EQ(get_SCSI_Mode_Page_Size(device.get(), MPC_CURRENT_VALUES, 0x08, 0, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 4u + 8 + 20);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.useModeSense6ForPages);
    drive->log.clear();
    ASSERT_EQ(get_SCSI_Mode_Page_Size(device.get(), MPC_CURRENT_VALUES, 0x08, 0, &size), STATUS_SUCCESS);
    EXPECT_EQ(commands(0x5A), 0u);   // straight to MODE SENSE(6) now
}

TEST_F(ScsiLogs, ErrorHistoryInChunks)
{
    sim::SimDriveSpec spec = sas();
    Bytes history(200000);
    for (size_t index = 0; index < history.size(); ++index)
    {
        history[index] = static_cast<uint8_t>(index / 7);
    }
    spec.errorHistory[0x10] = history;
    auto device = open(spec);
    uint32_t size = 0;
    ASSERT_EQ(get_SCSI_Error_History_Size(device.get(), 0x10, &size, false, false), STATUS_SUCCESS);
    EXPECT_EQ(size, 200000u);
    EXPECT_EQ(get_SCSI_Error_History_Size(device.get(), 0x11, &size, false, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(get_SCSI_Error_History_Size(device.get(), 0x10, nullptr, false, false), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(is_SCSI_Read_Buffer_16_Supported(device.get()));

    drive->log.clear();
    char fileNameUsed[TESSALY_PATH_MAX] = {};
    ASSERT_EQ(get_SCSI_Error_History(device.get(), 0x10, "HISTORY", false, false, "bin", false, nullptr, 0,
                                     folder.c_str(), 0, fileNameUsed),
              STATUS_SUCCESS);
    EXPECT_EQ(commands(0x3C), 1u + 4);   // the directory, then 64 KiB chunks
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::string(fileNameUsed), written[0].string());
    EXPECT_EQ(read_File(written[0]), history);

    Bytes buffer(history.size());
    ASSERT_EQ(get_SCSI_Error_History(device.get(), 0x10, nullptr, false, true, nullptr, true, buffer.data(),
                                     static_cast<uint32_t>(buffer.size()), nullptr, 100000, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(buffer, history);
    EXPECT_EQ(get_SCSI_Error_History(device.get(), 0x10, nullptr, false, true, nullptr, true, buffer.data(), 1000,
                                     nullptr, 0, nullptr),
              STATUS_BAD_PARAMETER);

    // A failed chunk: no file remains.
    fs::remove(written[0]);
    drive->add_Fault(sim::sense_Fault(0x03, 0x11, 0x00).on_Scsi(0x3C).after(2));
    EXPECT_EQ(get_SCSI_Error_History(device.get(), 0x10, "HISTORY", false, false, "bin", false, nullptr, 0,
                                     folder.c_str(), 0, nullptr),
              STATUS_FAILURE);
    EXPECT_TRUE(files().empty());
}

TEST_F(ScsiLogs, ErrorHistoryBeyondReadBuffer10Reach)
{
    sim::SimDriveSpec spec = sas();
    Bytes history(0x1000000 + 4096, 0x5A);
    spec.errorHistory[0x10] = history;
    auto device = open(spec);
    Bytes buffer(history.size(), 0);
    EXPECT_EQ(get_SCSI_Error_History(device.get(), 0x10, nullptr, false, false, nullptr, true, buffer.data(),
                                     static_cast<uint32_t>(buffer.size()), nullptr, 0x100000, nullptr),
              STATUS_TRUNCATED_FILE);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 0x1000000, [](uint8_t b) { return b == 0x5A; }));
    EXPECT_EQ(get_SCSI_Error_History(device.get(), 0x10, nullptr, false, true, nullptr, true, buffer.data(),
                                     static_cast<uint32_t>(buffer.size()), nullptr, 0x100000, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(buffer, history);
}

// A page read whose answer is cut: at the header (none of it, one byte short,
// the header only) or one byte short of the page's end. Each is a failed read
// and leaves no file; nothing of the page is a value.
TEST_F(ScsiLogs, CutLogPageIsAFailedPullAndLeavesNoFile)
{
    for (const uint32_t moved : {0u, 3u, 4u, 63u})
    {
        SCOPED_TRACE(moved);
        auto device = open(sas());
        // The list and the 4-byte header are read whole; the page read is cut.
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Log_Sense(0x30, 0).after(1).times(1));
        EXPECT_EQ(get_SCSI_Log(device.get(), 0x30, 0, "LOG30", "bin", false, nullptr, 0, folder.c_str()),
                  STATUS_FAILURE);
        EXPECT_TRUE(files().empty());
        // The same cut into a caller's buffer: failure, the buffer untouched.
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Log_Sense(0x30, 0).times(1));
        Bytes buffer(64, 0xEE);
        EXPECT_EQ(get_SCSI_Log(device.get(), 0x30, 0, nullptr, nullptr, true, buffer.data(), 64, nullptr),
                  STATUS_FAILURE);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    }
    // A page that fills the allocation asked is whole as far as it was asked.
    auto device = open(sas());
    Bytes buffer(16, 0xEE);
    EXPECT_EQ(get_SCSI_Log(device.get(), 0x30, 0, nullptr, nullptr, true, buffer.data(), 16, nullptr), STATUS_SUCCESS);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), drive->spec.scsiLogPages.at(0x3000).begin()));
}

// One rule names the page of a log page's header, and every reader answers
// by it alike: the size question, the read (the page view) and the log
// parsers (here the page 30h parser, given the same header bytes with its own
// page code). The page code is byte 0 bits 5-0, the DS (bit 7) and SPF (bit
// 6) flags masked off; subpage 0 is named in either form, another subpage
// only in the subpage form with that subpage in byte 1. A header naming
// anything else gives no size (the page is not supported, size 0), no page
// read and no parse.
TEST_F(ScsiLogs, OneHeaderRuleForTheSizeTheReadAndTheParser)
{
    struct tRow
    {
        const char* name;
        uint16_t key;   // the page and subpage the drive lists and is asked
        uint8_t byte0;
        uint8_t byte1;
        bool named;
    };
    const tRow rows[] = {
        {"15h 00h", 0x1500, 0x15, 0x00, true},
        {"55h 00h: SPF", 0x1500, 0x55, 0x00, true},
        {"95h 00h: DS", 0x1500, 0x95, 0x00, true},
        {"D5h 00h: DS and SPF", 0x1500, 0xD5, 0x00, true},
        {"55h 01h: subpage 01h for subpage 00h", 0x1500, 0x55, 0x01, false},
        {"15h 01h: byte 1 without SPF for subpage 00h", 0x1500, 0x15, 0x01, false},
        {"16h 00h: a foreign page", 0x1500, 0x16, 0x00, false},
        {"D6h 00h: a foreign page with every flag", 0x1500, 0xD6, 0x00, false},
        {"55h 01h for subpage 01h", 0x1501, 0x55, 0x01, true},
        {"D5h 01h for subpage 01h", 0x1501, 0xD5, 0x01, true},
        {"15h 01h for subpage 01h: without SPF", 0x1501, 0x15, 0x01, false},
        {"15h 00h for subpage 01h", 0x1501, 0x15, 0x00, false},
        {"55h 02h for subpage 01h", 0x1501, 0x55, 0x02, false},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sas();
        spec.scsiLogPages[row.key] = log_Page(0x15, static_cast<uint8_t>(row.key), 8);
        spec.scsiLogPages[row.key][0] = row.byte0;
        spec.scsiLogPages[row.key][1] = row.byte1;
        auto device = open(spec);
        const auto page = static_cast<uint8_t>(row.key >> 8);
        const auto subpage = static_cast<uint8_t>(row.key);
        uint32_t size = 7;
        EXPECT_EQ(get_SCSI_Log_Size(device.get(), page, subpage, &size),
                  row.named ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED);
        EXPECT_EQ(size, row.named ? 12u : 0u);
        Bytes buffer(64, 0xEE);
        EXPECT_EQ(get_SCSI_Log(device.get(), page, subpage, nullptr, nullptr, true, buffer.data(), 64, nullptr),
                  row.named ? STATUS_SUCCESS : STATUS_FAILURE);
        if (subpage == 0)
        {
            // The same header on page 30h (a foreign page: 31h).
            Bytes page30 = {static_cast<uint8_t>((row.byte0 & 0xC0) | ((row.byte0 & 0x3F) == 0x15 ? 0x30 : 0x31)),
                            row.byte1, 0x00, 0x08, 0x00, 0x05, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04};
            tessaly_parser::CScsiLogPage30 parsed(page30.data(), page30.size(), 3);
            EXPECT_EQ(parsed.parse_Log_Page_30(), row.named ? 0 : static_cast<int>(STATUS_FAILURE));
        }
    }
}

// The size question: a header that came back short is a header that could
// not be read (the whole-page read's FFFCh, as for a failed command); a
// header naming another page is no size.
TEST_F(ScsiLogs, LogPageSizeFromAHeaderThatCameBack)
{
    for (const uint32_t moved : {0u, 3u})
    {
        auto device = open(sas());
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Log_Sense(0x30, 0).times(1));
        uint32_t size = 0;
        EXPECT_EQ(get_SCSI_Log_Size(device.get(), 0x30, 0, &size), STATUS_SUCCESS) << moved;
        EXPECT_EQ(size, 0xFFFCu) << moved;
    }
}

// The list of pages the size question reads first (page 00h, subpage 00h for
// a page, FFh for a subpage): a list the drive refuses does not list the page;
// one that could not be read (a time-out, a failed ioctl, an answer cut before
// the header or before the entry) leaves it unknown: a failure, never "not
// supported". Nothing more is asked then.
TEST_F(ScsiLogs, ALogPageListThatCouldNotBeReadIsAFailure)
{
    const struct
    {
        const char* name;
        sim::FaultRule fault;
        opStatus status;
    } rows[] = {
        {"refused", sim::sense_Fault(0x05, 0x24, 0x00), STATUS_NOT_SUPPORTED},
        {"time-out", sim::timeout_Fault(), STATUS_FAILURE},
        {"failed ioctl", sim::ioctl_Error_Fault(EIO), STATUS_FAILURE},
        {"cut inside the header", sim::short_Transfer_Fault(3), STATUS_FAILURE},
        {"cut after the header", sim::short_Transfer_Fault(4), STATUS_FAILURE},
    };
    for (const auto& row : rows)
    {
        for (const auto& [page, subpage] : {std::pair<uint8_t, uint8_t>{0x30, 0x00}, {0x19, 0x01}})
        {
            SCOPED_TRACE(std::string(row.name) + (subpage == 0 ? ", a page" : ", a subpage"));
            auto device = open(sas());
            sim::FaultRule fault = row.fault;
            drive->add_Fault(fault.on_Log_Sense(0x00, subpage == 0 ? 0x00 : 0xFF));
            uint32_t size = 0;
            EXPECT_EQ(get_SCSI_Log_Size(device.get(), page, subpage, &size), row.status);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(commands(0x4D), 1u);
        }
    }
}

// VPD pages the same way: cut at the header or one byte short of the end is
// a failed pull with no file; a page answering with another code is no page.
TEST_F(ScsiLogs, CutOrForeignVpdPageIsAFailedPull)
{
    for (const uint32_t moved : {0u, 3u, 4u, 63u})
    {
        SCOPED_TRACE(moved);
        auto device = open(sas());
        // The list, then the page's size, are read whole; the page read is cut.
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(0x12).after(2).times(1));
        EXPECT_EQ(get_SCSI_VPD(device.get(), 0xB0, "VPDB0", "bin", false, nullptr, 0, folder.c_str()),
                  STATUS_FAILURE);
        EXPECT_TRUE(files().empty());
    }
    for (const uint32_t moved : {0u, 3u})
    {
        auto device = open(sas());
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(0x12).after(1).times(1));
        uint32_t size = 7;
        EXPECT_EQ(get_SCSI_VPD_Page_Size(device.get(), 0xB0, &size), STATUS_SUCCESS) << moved;
        EXPECT_EQ(size, 0u) << moved;   // listed, its header did not come back
    }
    sim::SimDriveSpec spec = sas();
    spec.vpdPages[0xB0][1] = 0xB1;
    auto device = open(spec);
    uint32_t size = 7;
    EXPECT_EQ(get_SCSI_VPD_Page_Size(device.get(), 0xB0, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 0u);
    Bytes buffer(64, 0xEE);
    EXPECT_EQ(get_SCSI_VPD(device.get(), 0xB0, nullptr, nullptr, true, buffer.data(), 64, nullptr), STATUS_FAILURE);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
}

// A mode page read whose answer is cut: the header only, one byte short of
// the page's own two-byte header, one byte short of the page's end. None is a
// page; the caller's buffer holds nothing of it.
TEST_F(ScsiLogs, CutModePageIsAFailedRead)
{
    sim::SimDriveSpec spec = sas();
    Bytes caching(20, 0x5A);
    caching[0] = 0x08;
    caching[1] = 0x12;
    spec.modePages[0x0800] = caching;
    constexpr uint32_t WHOLE = 8 + 8 + 20;   // header, one block descriptor, the page
    for (const uint32_t moved : {7u, 8u, 16u, 17u, WHOLE - 1})
    {
        SCOPED_TRACE(moved);
        auto device = open(spec);
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(0x5A).times(1));
        Bytes page(WHOLE, 0xEE);
        EXPECT_NE(get_SCSI_Mode_Page(device.get(), MPC_CURRENT_VALUES, 0x08, 0, nullptr, nullptr, true, page.data(),
                                     WHOLE, nullptr, nullptr),
                  STATUS_SUCCESS);
        EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0xEE; }));
    }
    // The size question reads the header: one byte short of it is no size.
    auto device = open(spec);
    drive->add_Fault(sim::short_Transfer_Fault(7).on_Scsi(0x5A).times(1));
    uint32_t size = 0;
    EXPECT_NE(get_SCSI_Mode_Page_Size(device.get(), MPC_CURRENT_VALUES, 0x08, 0, &size), STATUS_SUCCESS);
    // To a file: a size header cut short is a failed read, a page the drive
    // refuses (ILLEGAL REQUEST, INVALID FIELD IN CDB, to both forms) is not
    // supported; neither leaves a file.
    struct sizeCase
    {
        const char* what;
        sim::FaultRule ten;
        std::optional<sim::FaultRule> six;
        opStatus status;
    };
    for (const sizeCase& c : {sizeCase{"size header cut", sim::short_Transfer_Fault(7), std::nullopt, STATUS_FAILURE},
                              sizeCase{"refused", sim::sense_Fault(0x05, 0x24, 0x00),
                                       sim::sense_Fault(0x05, 0x24, 0x00), STATUS_NOT_SUPPORTED}})
    {
        SCOPED_TRACE(c.what);
        auto pulled = open(spec);
        drive->add_Fault(sim::FaultRule(c.ten).on_Scsi(0x5A).times(1));
        if (c.six)
        {
            drive->add_Fault(sim::FaultRule(*c.six).on_Scsi(0x1A));
        }
        EXPECT_EQ(get_SCSI_Mode_Page(pulled.get(), MPC_CURRENT_VALUES, 0x08, 0, "MODE08", "bin", false, nullptr, 0,
                                     folder.c_str(), nullptr),
                  c.status);
        EXPECT_TRUE(files().empty());
    }
}

// The error-history directory cut inside its header, and a chunk cut one
// byte short: failures, no file.
TEST_F(ScsiLogs, CutErrorHistoryIsAFailedPull)
{
    sim::SimDriveSpec spec = sas();
    Bytes history(1000);
    for (size_t index = 0; index < history.size(); ++index)
    {
        history[index] = static_cast<uint8_t>(index * 7);
    }
    spec.errorHistory[0x10] = history;
    {
        auto device = open(spec);
        drive->add_Fault(sim::short_Transfer_Fault(31).on_Scsi(0x3C).times(1));
        uint32_t size = 0;
        EXPECT_EQ(get_SCSI_Error_History_Size(device.get(), 0x10, &size, false, false), STATUS_FAILURE);
    }
    auto device = open(spec);
    drive->add_Fault(sim::short_Transfer_Fault(999).on_Scsi(0x3C).after(1).times(1));
    EXPECT_EQ(get_SCSI_Error_History(device.get(), 0x10, "HIST", false, false, "bin", false, nullptr, 0,
                                     folder.c_str(), 0, nullptr),
              STATUS_FAILURE);
    EXPECT_TRUE(files().empty());
}
