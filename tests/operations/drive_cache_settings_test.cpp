// Write cache and read look-ahead against simulated ATA, SCSI and NVMe drives.
#include "drive_cache_settings.h"

#include "ata_opcodes.h"
#include "nvme_opcodes.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class CacheSettings : public testing::Test, public sim::DeviceBench
{
protected:
    CacheSettings() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned scsiSide = 0;
    unsigned nvme = 0;

    tDevice& open_Scsi_Side(sim::SimDriveSpec spec)
    {
        return open(std::move(spec), "/dev/sg" + std::to_string(scsiSide++));
    }
    tDevice& open_Nvme(uint8_t vwc)
    {
        tDevice& dev = open(sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01"),
                            "/dev/nvme" + std::to_string(nvme++) + "n1");
        dev.drive_info.IdentifyData.nvme.ctrl.vwc = vwc;
        return dev;
    }
    // SET FEATURES subcommands sent, in order.
    std::vector<int> set_Features_Sent() const
    {
        std::vector<int> sent;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_SET_FEATURES)
            {
                sent.push_back(r.bytes[1]);
            }
        }
        return sent;
    }
};

void put_Identify_Word(tDevice& dev, size_t word, uint16_t value)
{
    dev.drive_info.IdentifyData.ata.rawData[word * 2] = static_cast<uint8_t>(value & 0xFF);
    dev.drive_info.IdentifyData.ata.rawData[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
}
} // namespace

TEST_F(CacheSettings, AtaSetFeaturesSubcommands)
{
    struct ataCase
    {
        bool writeCache;
        bool enable;
        bool fail;
        int subcommand;
        opStatus status;
    };
    const std::vector<ataCase> cases {
        {true, true, false, 0x02, STATUS_SUCCESS},   {true, false, false, 0x82, STATUS_SUCCESS},
        {false, true, false, 0xAA, STATUS_SUCCESS},  {false, false, false, 0x55, STATUS_SUCCESS},
        {true, true, true, 0x02, STATUS_ABORTED},
    };
    for (const ataCase& c : cases)
    {
        SCOPED_TRACE(c.subcommand);
        tDevice& dev = open_Scsi_Side(sim::nas_Sata_Hdd());
        if (c.fail)
        {
            drive->faults = {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SET_FEATURES)};
        }
        const opStatus status = c.writeCache ? apply_Write_Cache(&dev, c.enable) : apply_Read_Look_Ahead(&dev, c.enable);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(set_Features_Sent(), std::vector<int> {c.subcommand});
    }
}

TEST_F(CacheSettings, AtaStateFromIdentifyWords)
{
    tDevice& dev = open_Scsi_Side(sim::nas_Sata_Hdd());
    put_Identify_Word(dev, 82, 0x0060);
    put_Identify_Word(dev, 85, 0x0020);
    EXPECT_TRUE(query_Write_Cache_Supported(&dev));
    EXPECT_TRUE(query_Read_Look_Ahead_Supported(&dev));
    EXPECT_TRUE(query_Write_Cache_Enabled(&dev));
    EXPECT_FALSE(query_Read_Look_Ahead_Enabled(&dev));
    put_Identify_Word(dev, 85, 0xFFFF);   // not a valid word
    EXPECT_FALSE(query_Write_Cache_Enabled(&dev));
}

TEST_F(CacheSettings, NvmeVolatileWriteCache)
{
    tDevice& without = open_Nvme(0);
    EXPECT_EQ(apply_Write_Cache(&without, true), STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(query_Write_Cache_Supported(&without));
    EXPECT_TRUE(drive->log.empty());
    EXPECT_EQ(apply_Read_Look_Ahead(&without, true), STATUS_NOT_SUPPORTED);

    tDevice& with = open_Nvme(1);
    drive->spec.nvmeFeatures[0x06] = 0x1;
    EXPECT_TRUE(query_Write_Cache_Enabled(&with));
    drive->log.clear();
    EXPECT_EQ(apply_Write_Cache(&with, false), STATUS_SUCCESS);
    ASSERT_EQ(drive->log.size(), 1u);
    const sim::CommandRecord& set = drive->log[0];
    EXPECT_EQ(set.opcode, NVME_ADMIN_SET_FEATURES);
    EXPECT_EQ(set.bytes[40], 0x06);   // CDW10: feature identifier
    EXPECT_EQ(set.bytes[44], 0x00);   // CDW11: WCE clear
}

TEST_F(CacheSettings, ScsiCachingPageBits)
{
    struct pageCase
    {
        uint8_t byte2, byte12;
        bool writeCache, readAhead;
    };
    for (const pageCase& c : {pageCase {0x04, 0x00, true, true}, pageCase {0x00, 0x20, false, false}})
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes page(20, 0);
        page[0] = 0x08;
        page[1] = 0x12;
        page[2] = c.byte2;
        page[12] = c.byte12;
        spec.modePages[0x0800] = page;
        tDevice& dev = open_Scsi_Side(spec);
        EXPECT_EQ(query_Write_Cache_Enabled(&dev), c.writeCache);
        EXPECT_EQ(query_Read_Look_Ahead_Enabled(&dev), c.readAhead);
    }
}

// A SCSI setting is supported when its bit (WCE, DRA) is changeable; else
// the default values decide: WCE set, or DRA clear.
TEST_F(CacheSettings, ScsiSupportFromChangeableThenDefaultValues)
{
    struct supportCase
    {
        const char* what;
        uint8_t changeable2, changeable12;   // WCE (byte 2 bit 2), DRA (byte 12 bit 5)
        uint8_t default2, default12;
        bool writeCache, readAhead;
    };
    const std::vector<supportCase> cases {
        {"both changeable, defaults against them", 0x04, 0x20, 0x00, 0x20, true, true},
        {"fixed, on by default (WCE set, DRA clear)", 0x00, 0x00, 0x04, 0x00, true, true},
        {"fixed, off by default (WCE clear, DRA set)", 0x00, 0x00, 0x00, 0x20, false, false},
    };
    for (const supportCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        const auto page = [](uint8_t byte2, uint8_t byte12) {
            sim::Bytes bytes(20, 0);
            bytes[0] = 0x08;
            bytes[1] = 0x12;
            bytes[2] = byte2;
            bytes[12] = byte12;
            return bytes;
        };
        spec.modePages[0x0800] = page(0x00, 0x20);
        spec.changeableModePages[0x0800] = page(c.changeable2, c.changeable12);
        spec.defaultModePages[0x0800] = page(c.default2, c.default12);
        tDevice& dev = open_Scsi_Side(spec);
        EXPECT_EQ(query_Write_Cache_Supported(&dev), c.writeCache);
        EXPECT_EQ(query_Read_Look_Ahead_Supported(&dev), c.readAhead);
    }
}

// A caching page answered short or foreign is no value and no write: the bit
// read (WCE byte 2, DRA byte 12) is used only when its byte came back, and the
// page goes back by MODE SELECT only when it came back whole. Answers after the
// 8-byte header (block descriptors disabled).
TEST_F(CacheSettings, ScsiCachingPageShortOrForeignAnswers)
{
    struct answerCase
    {
        const char* what;
        int moved;            // bytes the MODE SENSE moves; -1: all
        uint8_t pageCode;     // the page code the drive answers with
        bool wceRead, draRead;   // the bit's byte came back
        bool sent;            // a MODE SELECT goes
    };
    const std::vector<answerCase> cases {
        {"whole page", -1, 0x08, true, true, true},
        {"header only", 8, 0x08, false, false, false},
        {"one byte of the page", 9, 0x08, false, false, false},
        {"one byte short of WCE", 10, 0x08, false, false, false},
        {"WCE, one byte short of DRA", 20, 0x08, true, false, false},
        {"DRA, one byte short of the whole page", 27, 0x08, true, true, false},
        {"the control page's code", -1, 0x0A, false, false, false},
    };
    for (const answerCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes page(20, 0);
        page[0] = c.pageCode;
        page[1] = 0x12;
        page[2] = 0x04;   // WCE set: write cache on
        page[12] = 0x00;  // DRA clear: read look-ahead on
        spec.modePages[0x0800] = page;
        tDevice& dev = open_Scsi_Side(spec);
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x5A));
        }
        EXPECT_EQ(query_Write_Cache_Enabled(&dev), c.wceRead);
        EXPECT_EQ(query_Read_Look_Ahead_Enabled(&dev), c.draRead);
        drive->modeSelects.clear();
        EXPECT_EQ(apply_Write_Cache(&dev, false), c.sent ? STATUS_SUCCESS : STATUS_FAILURE);
        EXPECT_EQ(apply_Read_Look_Ahead(&dev, false), c.sent ? STATUS_SUCCESS : STATUS_FAILURE);
        EXPECT_EQ(drive->modeSelects.size(), c.sent ? 2u : 0u);
        if (c.sent)
        {
            EXPECT_EQ(drive->modeSelects[0].size(), 28u);
            // The header rewritten: mode data length 001Ah, every other byte 0.
            EXPECT_EQ(sim::Bytes(drive->modeSelects[0].begin(), drive->modeSelects[0].begin() + 8),
                      (sim::Bytes {0, 0x1A, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(drive->spec.modePages[0x0800][2] & 0x04, 0);       // WCE cleared
            EXPECT_EQ(drive->spec.modePages[0x0800][12] & 0x20, 0x20);   // DRA set
        }
    }
}

// Supported reads the changeable bit, else the default's: a default page that
// came back without the bit's byte says nothing is supported.
TEST_F(CacheSettings, ScsiSupportNotFromBytesThatDidNotComeBack)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::Bytes page(20, 0);
    page[0] = 0x08;
    page[1] = 0x12;
    spec.modePages[0x0800] = page;
    spec.changeableModePages[0x0800] = page;   // nothing changeable
    page[2] = 0x04;                            // WCE on by default
    spec.defaultModePages[0x0800] = page;
    tDevice& dev = open_Scsi_Side(spec);
    EXPECT_TRUE(query_Write_Cache_Supported(&dev));
    EXPECT_TRUE(query_Read_Look_Ahead_Supported(&dev));   // DRA clear by default
    drive->add_Fault(sim::short_Transfer_Fault(10).on_Scsi(0x5A));   // up to the page header
    EXPECT_FALSE(query_Write_Cache_Supported(&dev));
    // DRA clear by default reads as supported only when byte 12 came back.
    EXPECT_FALSE(query_Read_Look_Ahead_Supported(&dev));
}
