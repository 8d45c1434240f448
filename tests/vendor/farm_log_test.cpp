// FARM log pulls against simulated drives: the FARM page pull's chunking and
// its file, the whole-log pull by type, the support tests, and failures that
// leave no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "ata_command_codes.h"
#include "korvane_farm_logs.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"

namespace fs = std::filesystem;
using sim::Bytes;

namespace
{

Bytes patterned(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t index = 0; index < length; ++index)
    {
        bytes[index] = static_cast<uint8_t>(seed + index * 3 + index / 512);
    }
    return bytes;
}

Bytes farm_Page(uint8_t subpage, size_t length)
{
    Bytes page = patterned(length, subpage);
    page[0] = 0x40 | 0x3D;
    page[1] = subpage;
    page[2] = static_cast<uint8_t>((length - 4) >> 8);
    page[3] = static_cast<uint8_t>(length - 4);
    return page;
}

class FarmLogs : public testing::Test
{
protected:
    FarmLogs() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
    }

    std::unique_ptr<tDevice> open(const sim::SimDriveSpec& spec)
    {
        drive = &host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(("/dev/" + drive->spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device;
    }

    // The one file, removed after reading; its name must start with the prefix.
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
        EXPECT_EQ(found[0].filename().string().rfind(prefix, 0), 0U) << found[0];
        std::ifstream in(found[0], std::ios::binary);
        Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove(found[0]);
        return bytes;
    }

    // (page, count, feature) of each READ LOG of a log, each in its 16 bits.
    struct logRead
    {
        uint32_t page;
        uint32_t count;
        uint32_t feature;
        bool operator==(const logRead&) const = default;
    };
    std::vector<logRead> reads(uint8_t address) const
    {
        std::vector<logRead> found;
        for (const sim::CommandRecord& r : drive->log)
        {
            // Registers: command, feature, count, lba lo, lba mid, lba hi, device, then feature ext,
            // count ext, lba lo ext, lba mid ext, ...
            if (r.protocol == sim::Protocol::Ata && (r.opcode == ATA_READ_LOG_EXT || r.opcode == ATA_READ_LOG_EXT_DMA) &&
                r.bytes[3] == address)
            {
                found.push_back({static_cast<uint32_t>(r.bytes[10] << 8 | r.bytes[4]),
                                 static_cast<uint32_t>(r.bytes[8] << 8 | r.bytes[2]),
                                 static_cast<uint32_t>(r.bytes[7] << 8 | r.bytes[1])});
            }
        }
        return found;
    }

    // The subpage of each LOG SENSE of page 3Dh, in order.
    std::vector<uint8_t> farm_Subpages_Asked() const
    {
        std::vector<uint8_t> found;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x4D && (r.bytes[2] & 0x3F) == 0x3D)
            {
                found.push_back(r.bytes[3]);
            }
        }
        return found;
    }

    // The one file's name, serial, log name and time stamp of the run.
    std::string only_File_Name() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            names.push_back(entry.path().filename().string());
        }
        return names.size() == 1 ? names[0] : "";
    }

    std::string folder;
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};

sim::SimDriveSpec sata_With_Farm()
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.ataLogs[KORVANE_ATA_LOG_FARM] = patterned(64 * 512, 1);
    return spec;
}
} // namespace

TEST_F(FarmLogs, OneFarmPageInChunks)
{
    auto device = open(sata_With_Farm());
    EXPECT_EQ(pull_FARM_LogPage(device.get(), folder.c_str(), 0, 0, 1, KORVANE_ATA_LOG_FARM, 0, 0), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());
    ASSERT_EQ(pull_FARM_LogPage(device.get(), folder.c_str(), 8192, 0, 1, KORVANE_ATA_LOG_FARM, 1, 0), STATUS_SUCCESS);
    const Bytes& log = drive->spec.ataLogs[KORVANE_ATA_LOG_FARM];
    EXPECT_EQ(take_File("ZA1TEST01_FARM_PAGE_1_"), Bytes(log.begin() + 32 * 512, log.end()));
    EXPECT_EQ(reads(KORVANE_ATA_LOG_FARM), (std::vector<logRead>{{32, 16, 0}, {48, 16, 0}}));
    EXPECT_EQ(pull_FARM_LogPage(device.get(), folder.c_str(), 1000, 0, 1, KORVANE_ATA_LOG_FARM, 1, 0), STATUS_BAD_PARAMETER);

    // A read that fails part-way: no file.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT).after(1).times(1));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_READ_LOG_EXT_DMA).after(1).times(1));
    EXPECT_EQ(pull_FARM_LogPage(device.get(), folder.c_str(), 8192, 0, 0, KORVANE_ATA_LOG_FARM, 1, 0), STATUS_FAILURE);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(FarmLogs, BridgedDrivesReadOnePagePerCommand)
{
    sim::SimDriveSpec spec = sim::usb_Sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60", 0x0BC2, 0x2322);
    spec.ataLogs[KORVANE_ATA_LOG_FARM] = patterned(32 * 512, 2);
    auto device = open(spec);
    ASSERT_EQ(pull_FARM_LogPage(device.get(), folder.c_str(), 0, 0, 0, KORVANE_ATA_LOG_FARM, 1, 0), STATUS_SUCCESS);
    EXPECT_EQ(reads(KORVANE_ATA_LOG_FARM).size(), 32U);
    EXPECT_EQ(take_File(""), drive->spec.ataLogs[KORVANE_ATA_LOG_FARM]);
}

TEST_F(FarmLogs, WholeLogsByType)
{
    auto device = open(sata_With_Farm());
    EXPECT_TRUE(is_FARM_Log_Supported(device.get()));
    EXPECT_FALSE(is_FARM_Time_Series_Log_Supported(device.get()));
    drive->log.clear();
    ASSERT_EQ(pull_FARM_Log(device.get(), folder.c_str(), 0, 3, KORVANE_ATA_LOG_FARM, FARM_WRITE_FILE, 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File("ZA1TEST01_FACTORY_FARM_"), drive->spec.ataLogs[KORVANE_ATA_LOG_FARM]);
    EXPECT_EQ(reads(KORVANE_ATA_LOG_FARM).front().feature, 3U);
    EXPECT_EQ(pull_FARM_Log(device.get(), folder.c_str(), 0, 0, KORVANE_ATA_LOG_FARM_TIME_SERIES, 1, 0),
              STATUS_NOT_SUPPORTED);
    EXPECT_STREQ(farm_Log_Name(true, KORVANE_ATA_LOG_FARM_TIME_SERIES, 2), "FARM_TIME_SERIES_FLASH");
    EXPECT_STREQ(farm_Log_Name(true, KORVANE_ATA_LOG_FARM, 1), "P_AND_S_FARM");

    // A SCSI drive with subpage 03h only: the FARM log is read and sized by
    // its own subpage; the factory FARM log is not there.
    sim::SimDriveSpec sas = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    sas.scsiLogPages[0x3D03] = farm_Page(0x03, 600);
    auto scsi = open(sas);
    EXPECT_TRUE(is_FARM_Log_Supported(scsi.get()));
    EXPECT_FALSE(is_Factory_FARM_Log_Supported(scsi.get()));
    ASSERT_EQ(pull_FARM_Log(scsi.get(), folder.c_str(), 0, 0, 0, FARM_WRITE_FILE, 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File("SASTEST0_FARM_"), sas.scsiLogPages[0x3D03]);
    EXPECT_EQ(pull_FARM_Log(scsi.get(), folder.c_str(), 0, 4, 0, FARM_WRITE_FILE, 0), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(fs::is_empty(folder));

    sim::SimDriveSpec factory = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST02", "K001");
    factory.scsiLogPages[0x3D04] = farm_Page(0x04, 300);
    auto withFactory = open(factory);
    EXPECT_TRUE(is_Factory_FARM_Log_Supported(withFactory.get()));
    ASSERT_EQ(pull_FARM_Log(withFactory.get(), folder.c_str(), 0, 4, 0, FARM_WRITE_FILE, 0), STATUS_SUCCESS);
    EXPECT_EQ(take_File("SASTEST0_FACTORY_FARM_"), factory.scsiLogPages[0x3D04]);
}

// The header of the listed FARM page names page 3Dh in byte 0 bits 5-0,
// beside the DS flag in bit 7, and its subpage in byte 1 in the subpage form
// (SPF, bit 6). Another page code or subpage, flags or not, or a header
// without the subpage form, does not match: not supported.
TEST_F(FarmLogs, TheScsiHeaderIsToldByItsPageCodeWithoutTheFlagBits)
{
    const struct
    {
        uint8_t pageByte, subpage;
        bool supported;
    } rows[] = {
        {0x7D, 0x03, true},  {0xFD, 0x03, true},  {0x3D, 0x00, false}, {0xBD, 0x00, false},
        {0x3D, 0x03, false}, {0xFD, 0x04, false}, {0x7E, 0x03, false}, {0xFC, 0x03, false}, {0x3E, 0x00, false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int{r.pageByte} << "/" << int{r.subpage});
        sim::SimDriveSpec sas = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        sas.scsiLogPages[0x3D03] = farm_Page(0x03, 600);
        sas.scsiLogPages[0x3D03][0] = r.pageByte;
        sas.scsiLogPages[0x3D03][1] = r.subpage;
        auto scsi = open(sas);
        EXPECT_EQ(is_FARM_Log_Supported(scsi.get()), r.supported);
    }
}

// Each FARM log type is read with its own feature register from its own log
// (A6h, or C6h for the time series; any other address asks A6h), or, on a
// SCSI drive, with its own subpage of page 3Dh, and saved under its own name;
// the types on each side of a table's rows take the default. The logs and
// subpages hold different bytes, so a read of the wrong one shows in the file.
TEST_F(FarmLogs, EachTypeIsReadWithItsOwnFeatureAndLog)
{
    const struct
    {
        const char* what;
        uint8_t address;
        int type;
        uint8_t readAddress;
        uint32_t feature;
        const char* name;
    } ataRows[] = {
        {"time series, type 1", 0xC6, 1, 0xC6, 0, "FARM_TIME_SERIES_DISC"},
        {"time series, type 2", 0xC6, 2, 0xC6, 1, "FARM_TIME_SERIES_FLASH"},
        {"time series, type 3", 0xC6, 3, 0xC6, 2, "FARM_WLTR"},
        {"time series, type 4", 0xC6, 4, 0xC6, 3, "FARM_NEURAL_NW"},
        {"time series, type 5", 0xC6, 5, 0xC6, 0, "FARM_TIME_SERIES_DISC"},
        {"FARM, type 0", 0xA6, 0, 0xA6, 0, "FARM"},
        {"FARM, type 1", 0xA6, 1, 0xA6, 1, "P_AND_S_FARM"},
        {"FARM, type 2", 0xA6, 2, 0xA6, 2, "PREVIOUS_FARM"},
        {"FARM, type 3", 0xA6, 3, 0xA6, 3, "FACTORY_FARM"},
        {"FARM, type 4", 0xA6, 4, 0xA6, 0, "FARM"},
        {"another address asks A6h, type 2", 0xA7, 2, 0xA6, 2, "PREVIOUS_FARM"},
    };
    sim::SimDriveSpec sata = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    sata.ataLogs[0xA6] = patterned(64 * 512, 1);
    sata.ataLogs[0xA7] = patterned(64 * 512, 7);
    sata.ataLogs[0xC6] = patterned(48 * 512, 5);
    auto device = open(sata);
    for (const auto& r : ataRows)
    {
        SCOPED_TRACE(r.what);
        drive->log.clear();
        ASSERT_EQ(pull_FARM_Log(device.get(), folder.c_str(), 0, r.type, r.address, FARM_WRITE_FILE, 0),
                  STATUS_SUCCESS);
        const std::vector<logRead> sent = reads(r.readAddress);
        ASSERT_FALSE(sent.empty());
        uint32_t nextPage = 0;
        for (const logRead& read : sent)
        {
            EXPECT_EQ(read.feature, r.feature);
            EXPECT_EQ(read.page, nextPage);
            nextPage += read.count;
        }
        EXPECT_EQ(nextPage, drive->spec.ataLogs[r.readAddress].size() / 512);
        for (const uint8_t other : {uint8_t{0xA6}, uint8_t{0xA7}, uint8_t{0xC6}})
        {
            if (other != r.readAddress)
            {
                EXPECT_TRUE(reads(other).empty()) << std::hex << int{other};
            }
        }
        EXPECT_TRUE(std::regex_match(only_File_Name(),
                                     std::regex(std::string("ZA1TEST01_") + r.name + "_[0-9]{8}T[0-9]{6}\\.bin")))
            << only_File_Name();
        EXPECT_EQ(take_File("ZA1TEST01_"), drive->spec.ataLogs[r.readAddress]);
    }

    const struct
    {
        int type;
        uint8_t subpage;
        const char* name;
    } scsiRows[] = {
        {0, 0x03, "FARM"},
        {3, 0x03, "FARM"},
        {4, 0x04, "FACTORY_FARM"},
        {5, 0x03, "FARM"},
    };
    sim::SimDriveSpec sas = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS00001", "K001");
    sas.scsiLogPages[0x3D03] = farm_Page(0x03, 600);
    sas.scsiLogPages[0x3D04] = farm_Page(0x04, 300);
    auto scsi = open(sas);
    for (const auto& r : scsiRows)
    {
        SCOPED_TRACE(testing::Message() << "SCSI type " << r.type);
        drive->log.clear();
        ASSERT_EQ(pull_FARM_Log(scsi.get(), folder.c_str(), 0, r.type, 0, FARM_WRITE_FILE, 0), STATUS_SUCCESS);
        const std::vector<uint8_t> asked = farm_Subpages_Asked();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked, std::vector<uint8_t>(asked.size(), r.subpage));
        EXPECT_TRUE(std::regex_match(only_File_Name(),
                                     std::regex(std::string("SAS00001_") + r.name + "_[0-9]{8}T[0-9]{6}\\.bin")))
            << only_File_Name();
        EXPECT_EQ(take_File("SAS00001_"), drive->spec.scsiLogPages[static_cast<uint16_t>(0x3D00 | r.subpage)]);
    }
}

// A FARM page is read with the caller's feature register, all 16 bits of it,
// and its own pages: FARM page n from log page n x 32, the page number's high
// byte beside its low one.
TEST_F(FarmLogs, AFarmPageIsReadWithTheCallersFeatureAndItsOwnPages)
{
    const struct
    {
        const char* what;
        uint8_t address;
        uint16_t feature;
        uint16_t farmPage;
        std::vector<logRead> sent;
    } rows[] = {
        {"time series, feature 1, FARM page 0", 0xC6, 1, 0, {{0, 16, 1}, {16, 16, 1}}},
        {"FARM, feature 3, FARM page 1", 0xA6, 3, 1, {{32, 16, 3}, {48, 16, 3}}},
        {"FARM, feature 0102h, FARM page 8", 0xA6, 0x0102, 8, {{256, 16, 0x0102}, {272, 16, 0x0102}}},
    };
    sim::SimDriveSpec sata = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    sata.ataLogs[0xA6] = patterned(9 * 32 * 512, 1);
    sata.ataLogs[0xC6] = patterned(32 * 512, 5);
    auto device = open(sata);
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        drive->log.clear();
        ASSERT_EQ(pull_FARM_LogPage(device.get(), folder.c_str(), 8192, r.feature, r.farmPage, r.address, 1, 0),
                  STATUS_SUCCESS);
        EXPECT_EQ(reads(r.address), r.sent);
        EXPECT_TRUE(reads(r.address == 0xA6 ? 0xC6 : 0xA6).empty());
        const Bytes& log = drive->spec.ataLogs[r.address];
        const auto first = static_cast<ptrdiff_t>(r.farmPage) * 32 * 512;
        EXPECT_EQ(take_File("ZA1TEST01_FARM_PAGE_" + std::to_string(r.farmPage) + "_"),
                  Bytes(log.begin() + first, log.begin() + first + 32 * 512));
    }
}
