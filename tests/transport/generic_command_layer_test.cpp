// The generic command layer against simulated drives: which command each
// command set gets, the limits of the ATA forms, the fallbacks (DMA to PIO,
// READ (10) to READ (6), forced unit access by verify), security transfers
// in whole blocks, uncorrectable sectors and the NVMe firmware activation.
#include "generic_command_layer.h"

#include "byte_order.h"
#include "scsi_cmds.h"

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
class GenericLayer : public testing::Test, public sim::DeviceBench
{
protected:
    GenericLayer() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    using sim::DeviceBench::open;
    tDevice& open(sim::SimDriveSpec spec)
    {
        const bool nvme = spec.kind == sim::DriveKind::Nvme;
        return open(std::move(spec), nvme ? "/dev/nvme0n1" : "/dev/sg0");
    }

    // The commands the drive received, as "opcode" (ATA command, CDB byte 0 or
    // NVMe opcode) in hex; SAT CDBs are shown by the ATA command they carry.
    std::vector<std::string> commands() const
    {
        std::vector<std::string> sent;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.protocol == sim::Protocol::Scsi && (record.opcode == 0x85 || record.opcode == 0xA1))
            {
                continue;   // the ATA record that follows names the command
            }
            char text[8];
            snprintf(text, sizeof(text), "%02X", record.opcode);
            sent.emplace_back(text);
        }
        return sent;
    }

    const sim::CommandRecord& last(sim::Protocol protocol) const
    {
        const auto found = std::find_if(drive->log.rbegin(), drive->log.rend(),
                                        [&](const sim::CommandRecord& r) { return r.protocol == protocol; });
        if (found == drive->log.rend())
        {
            // No such command: this test fails, and a blank record long
            // enough for any field a test reads keeps the suite running.
            ADD_FAILURE() << "no command of this protocol was sent";
            static const sim::CommandRecord none{sim::Protocol{}, 0, sim::Bytes(64, 0), 0};
            return none;
        }
        return *found;
    }
};

using Commands = std::vector<std::string>;

// ATA register bytes of a command record: command, feature, count, LBA
// low/mid/high, device, then the extended feature, count and LBA bytes.
uint32_t ata_Count(const sim::CommandRecord& r)
{
    return static_cast<uint32_t>(r.bytes[8]) << 8 | r.bytes[2];
}

uint64_t ata_Lba(const sim::CommandRecord& r)
{
    return static_cast<uint64_t>(r.bytes[3]) | static_cast<uint64_t>(r.bytes[4]) << 8 |
           static_cast<uint64_t>(r.bytes[5]) << 16 | static_cast<uint64_t>(r.bytes[9]) << 24 |
           static_cast<uint64_t>(r.bytes[10]) << 32 | static_cast<uint64_t>(r.bytes[11]) << 40;
}

// NVMe command dword n of a record (the 64-byte submission entry).
uint32_t cdw(const sim::CommandRecord& r, size_t n)
{
    return le32_At(r.bytes, n * 4);
}
} // namespace

TEST_F(GenericLayer, ReadWriteAndVerifyPickTheCommandSetsForm)
{
    host.add_Drive(sim::nas_Sata_Hdd());
    host.add_Drive(sim::nas_Sas_Hdd());
    host.add_Drive(sim::nvme_Ssd());
    struct formCase
    {
        const char* handle;
        Commands read;
        Commands write;
        Commands verify;
    };
    const std::vector<formCase> cases {
        // A 48-bit SATA drive: DMA EXT forms and READ VERIFY SECTORS EXT.
        {"/dev/sg0", {"25"}, {"35"}, {"42"}},
        // A SCSI drive above 32-bit LBAs: the 16-byte commands.
        {"/dev/sg1", {"88"}, {"8A"}, {"8F"}},
        // NVMe: Read and Write; a drive without Verify reads the range instead.
        {"/dev/nvme0n1", {"02"}, {"01"}, {"02"}},
    };
    for (const formCase& c : cases)
    {
        SCOPED_TRACE(c.handle);
        tDevice& dev = open(c.handle);
        std::vector<uint8_t> data(8 * 512, 0xA5);
        EXPECT_EQ(read_LBAs(&dev, 1000, false, data.data(), static_cast<uint32_t>(data.size())), STATUS_SUCCESS);
        EXPECT_EQ(commands(), c.read);
        EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; }));
        drive->log.clear();
        EXPECT_EQ(write_LBAs(&dev, 1000, false, data.data(), static_cast<uint32_t>(data.size())), STATUS_SUCCESS);
        EXPECT_EQ(commands(), c.write);
        drive->log.clear();
        EXPECT_EQ(verify_LBAs(&dev, 1000, 8), STATUS_SUCCESS);
        EXPECT_EQ(commands(), c.verify);
        // Less than one block is no request, and nothing is sent.
        drive->log.clear();
        EXPECT_EQ(read_LBAs(&dev, 0, false, data.data(), 511), STATUS_BAD_PARAMETER);
        EXPECT_EQ(write_LBAs(&dev, 0, false, data.data(), 0), STATUS_BAD_PARAMETER);
        EXPECT_EQ(verify_LBAs(&dev, 0, 0), STATUS_BAD_PARAMETER);
        EXPECT_EQ(commands(), Commands{});
    }
}

TEST_F(GenericLayer, AtaCountsAndAddressesWithinTheDrivesAddressing)
{
    tDevice& dev = open(sim::nas_Sata_Hdd());
    std::vector<uint8_t> data(257 * 512);
    // 48-bit: 65536 blocks are sent as a count of 0.
    std::vector<uint8_t> big(65536 * 512);
    EXPECT_EQ(ata_Read_LBAs(&dev, 0, false, big.data(), static_cast<uint32_t>(big.size())), STATUS_SUCCESS);
    EXPECT_EQ(ata_Count(last(sim::Protocol::Ata)), 0U);
    EXPECT_EQ(ata_Verify_LBAs(&dev, 0xFFFFFFFFFFFF, 65537), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Verify_LBAs(&dev, UINT64_C(0x1000000000000), 1), STATUS_BAD_PARAMETER);
    // The last 48-bit LBA is the drive's to judge (past its capacity here).
    drive->log.clear();
    EXPECT_NE(ata_Verify_LBAs(&dev, 0xFFFFFFFFFFFF, 1), STATUS_BAD_PARAMETER);
    EXPECT_EQ(commands(), Commands{"42"});
    EXPECT_EQ(ata_Lba(last(sim::Protocol::Ata)), 0xFFFFFFFFFFFFU);

    // 28-bit: READ DMA; 256 blocks are a count of 0, 257 or an LBA past
    // FFFFFFFh are refused before anything is sent.
    dev.drive_info.ata_Options.fortyEightBitAddressSupported = false;
    drive->log.clear();
    EXPECT_EQ(ata_Read_LBAs(&dev, 0x0FFFFF00 - 256, false, data.data(), 256 * 512), STATUS_SUCCESS);
    const sim::CommandRecord& read = last(sim::Protocol::Ata);
    EXPECT_EQ(read.opcode, 0xC8);
    EXPECT_EQ(read.bytes[2], 0);
    EXPECT_EQ(ata_Lba(read) | static_cast<uint64_t>(read.bytes[6] & 0x0F) << 24, 0x0FFFFF00U - 256);
    // FFFFFFFh is the last LBA 28 bits carry: sent.
    drive->log.clear();
    EXPECT_EQ(ata_Verify_LBAs(&dev, 0x0FFFFFFF, 1), STATUS_SUCCESS);
    EXPECT_EQ(commands(), Commands{"40"});
    const sim::CommandRecord& verify = last(sim::Protocol::Ata);
    EXPECT_EQ(ata_Lba(verify) | static_cast<uint64_t>(verify.bytes[6] & 0x0F) << 24, 0x0FFFFFFFU);
    drive->log.clear();
    EXPECT_EQ(ata_Read_LBAs(&dev, 0, false, data.data(), 257 * 512), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Write_LBAs(&dev, 0x10000000, false, data.data(), 512), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Verify_LBAs(&dev, 0, 257), STATUS_BAD_PARAMETER);
    // No count at all: a count of 0 would mean 256 (or 65536) blocks.
    EXPECT_EQ(ata_Verify_LBAs(&dev, 0, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_Write_LBAs(&dev, 0, false, data.data(), 100), STATUS_BAD_PARAMETER);
    EXPECT_EQ(commands(), Commands{});
    // A logical sector size the drive did not give counts no sectors: a
    // read of 4096 bytes is no count of 512-byte sectors then.
    dev.drive_info.deviceBlockSize = 0;
    EXPECT_EQ(ata_Read_LBAs(&dev, 0, false, data.data(), 4096), STATUS_BAD_PARAMETER);
    EXPECT_EQ(commands(), Commands{});
}

TEST_F(GenericLayer, AdapterRefusingDmaMakesTheDrivePio)
{
    tDevice& dev = open(sim::nas_Sata_Hdd());
    ASSERT_NE(dev.drive_info.ata_Options.dmaMode, 0U);
    std::vector<uint8_t> data(4096);
    // The translator refuses DMA pass-through: invalid field in the CDB.
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Ata(0x25));
    EXPECT_EQ(ata_Read_LBAs(&dev, 8, false, data.data(), 4096), STATUS_SUCCESS);
    // READ DMA EXT (the pass-through tries the DMA protocol after UDMA), then READ SECTORS EXT.
    EXPECT_EQ(commands(), (Commands {"25", "25", "24"}));
    EXPECT_EQ(dev.drive_info.ata_Options.dmaMode, 0U);
    drive->log.clear();
    EXPECT_EQ(ata_Write_LBAs(&dev, 8, false, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(commands(), Commands {"34"});   // PIO from now on

    // Any other failure is the drive's answer: no retry, DMA kept.
    tDevice& again = open("/dev/sg0");
    drive->faults.clear();
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x40).on_Ata(0x25));   // uncorrectable data
    EXPECT_NE(ata_Read_LBAs(&again, 8, false, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(commands(), Commands {"25"});
    EXPECT_NE(again.drive_info.ata_Options.dmaMode, 0U);

    // Invalid field under another sense key (ABORTED COMMAND) is no refusal of DMA either.
    tDevice& aborted = open("/dev/sg0");
    drive->faults.clear();
    drive->add_Fault(sim::sense_Fault(0x0B, 0x24, 0x00).on_Ata(0x25));
    EXPECT_NE(ata_Read_LBAs(&aborted, 8, false, data.data(), 4096), STATUS_SUCCESS);
    const Commands sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "24"), 0);   // no READ SECTORS EXT
    EXPECT_NE(aborted.drive_info.ata_Options.dmaMode, 0U);
}

TEST_F(GenericLayer, ForcedUnitAccessEmulatedByVerify)
{
    host.add_Drive(sim::nas_Sata_Hdd());
    host.add_Drive(sim::nas_Sas_Hdd());
    std::vector<uint8_t> data(4096);

    tDevice& sata = open("/dev/sg0");
    // The drive takes FUA itself (IDENTIFY word 84 bit 6): WRITE DMA FUA EXT alone.
    sata.drive_info.IdentifyData.ata.rawData[84 * 2] |= 0x40;
    EXPECT_EQ(ata_Write_LBAs(&sata, 8, true, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(commands(), Commands {"3D"});
    // Without it (word 87 too): write, then verify the range.
    sata.drive_info.IdentifyData.ata.rawData[84 * 2] &= static_cast<uint8_t>(~0x40);
    sata.drive_info.IdentifyData.ata.rawData[87 * 2] &= static_cast<uint8_t>(~0x40);
    drive->log.clear();
    EXPECT_EQ(ata_Write_LBAs(&sata, 8, true, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(commands(), (Commands {"35", "42"}));
    // A read with FUA verifies first.
    drive->log.clear();
    EXPECT_EQ(ata_Read_LBAs(&sata, 8, true, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(commands(), (Commands {"42", "25"}));

    // SCSI: DPOFUA is asked once from the caching page; the drive's header
    // leaves it clear, so the write goes without FUA and is verified.
    tDevice& sas = open("/dev/sg1");
    EXPECT_EQ(scsi_Write(&sas, 8, true, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(commands(), (Commands {"5A", "8A", "8F"}));
    EXPECT_EQ(drive->log[1].bytes[1] & 0x08, 0);
    drive->log.clear();
    EXPECT_EQ(scsi_Write(&sas, 8, true, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(commands(), (Commands {"8A", "8F"}));
    // A drive that takes FUA gets it in the command and nothing else.
    sas.drive_info.dpoFuaSupported = true;
    drive->log.clear();
    EXPECT_EQ(scsi_Read(&sas, 8, true, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(commands(), Commands {"88"});
    EXPECT_EQ(drive->log[0].bytes[1] & 0x08, 0x08);
}

TEST_F(GenericLayer, ScsiCommandsByQuirkVersionAndRange)
{
    sim::SimDriveSpec small = sim::nas_Sas_Hdd();
    small.maxLba = 0xFFFFFF;
    tDevice& dev = open(small);
    std::vector<uint8_t> data(256 * 512);
    // An older drive that does not know READ (10): READ (6) once, then for good.
    dev.drive_info.scsiVersion = 4;
    drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x28));
    EXPECT_EQ(scsi_Read(&dev, 0x1000, false, data.data(), 256 * 512), STATUS_SUCCESS);
    EXPECT_EQ(commands(), (Commands {"28", "08"}));
    EXPECT_EQ(drive->log[1].bytes[4], 0);   // 256 blocks in the 8-bit count
    EXPECT_TRUE(dev.drive_info.passThroughHackSet.RWVALID);
    EXPECT_TRUE(dev.drive_info.passThroughHackSet.RW6);
    drive->log.clear();
    EXPECT_EQ(scsi_Write(&dev, 0x1000, false, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(commands(), Commands {"0A"});
    // Another failure of READ (10) is the answer.
    tDevice& fresh = open("/dev/sg0");
    fresh.drive_info.scsiVersion = 4;
    drive->faults.clear();
    drive->add_Fault(sim::sense_Fault(0x03, 0x11, 0x00).on_Scsi(0x28));
    EXPECT_NE(scsi_Read(&fresh, 0x1000, false, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(commands(), Commands {"28"});
    EXPECT_FALSE(fresh.drive_info.passThroughHackSet.RWVALID);

    // Newer drives: READ (16) once the range or the count needs it.
    fresh.drive_info.scsiVersion = 6;
    drive->faults.clear();
    drive->log.clear();
    EXPECT_EQ(scsi_Read(&fresh, 0x1000, false, data.data(), 512), STATUS_SUCCESS);
    std::vector<uint8_t> many(65536 * 512);
    EXPECT_EQ(scsi_Read(&fresh, 0, false, many.data(), static_cast<uint32_t>(many.size())), STATUS_SUCCESS);
    EXPECT_EQ(commands(), (Commands {"28", "88"}));
    // A quirk naming no command form refuses the transfer.
    fresh.drive_info.passThroughHackSet.RWVALID = true;
    EXPECT_EQ(scsi_Read(&fresh, 0, false, data.data(), 512), STATUS_BAD_PARAMETER);
}

// A CDB form goes out only when its fields hold the whole LBA and count: a
// cut-down LBA or count would reach other blocks. A form a quirk forces
// refuses what it cannot carry; an older drive's READ (10) gives way to
// READ (16) for a range beyond it.
TEST_F(GenericLayer, ScsiFormsCarryTheWholeAddressAndCount)
{
    struct Case
    {
        const char* name;
        int quirk;   // the one form the quirks allow; 0: none
        uint8_t version;
        bool write;
        uint64_t lba;
        uint32_t blocks;
        opStatus status;
        Commands sent;
    };
    const Case cases[] = {
        {"(6) at the last 21-bit LBA", 6, 6, false, 0x1FFFFF, 1, STATUS_SUCCESS, {"08"}},
        {"(6) one past 21 bits", 6, 6, true, 0x200000, 1, STATUS_BAD_PARAMETER, {}},
        {"(6) of 256 blocks", 6, 6, false, 0, 256, STATUS_SUCCESS, {"08"}},
        {"(6) of 257 blocks", 6, 6, true, 0, 257, STATUS_BAD_PARAMETER, {}},
        {"(10) at the last 32-bit LBA", 10, 6, true, 0xFFFFFFFF, 1, STATUS_SUCCESS, {"2A"}},
        {"(10) one past 32 bits", 10, 6, true, UINT64_C(0x100000000), 1, STATUS_BAD_PARAMETER, {}},
        {"(10) of 65535 blocks", 10, 6, false, 0, 65535, STATUS_SUCCESS, {"28"}},
        {"(10) of 65536 blocks", 10, 6, true, 0, 65536, STATUS_BAD_PARAMETER, {}},
        {"(12) at the last 32-bit LBA", 12, 6, false, 0xFFFFFFFF, 1, STATUS_SUCCESS, {"A8"}},
        {"(12) one past 32 bits", 12, 6, true, UINT64_C(0x100000000), 1, STATUS_BAD_PARAMETER, {}},
        {"(16) past 32 bits", 16, 6, true, UINT64_C(0x100000000), 1, STATUS_SUCCESS, {"8A"}},
        {"version 4 at the last 32-bit LBA", 0, 4, true, 0xFFFFFFFF, 1, STATUS_SUCCESS, {"2A"}},
        {"version 4 one past 32 bits", 0, 4, true, UINT64_C(0x100000000), 1, STATUS_SUCCESS, {"8A"}},
        {"version 4, 65535 blocks", 0, 4, false, 0, 65535, STATUS_SUCCESS, {"28"}},
        {"version 4, 65536 blocks", 0, 4, false, 0, 65536, STATUS_SUCCESS, {"88"}},
    };
    std::vector<uint8_t> data(65536 * 512);
    tDevice& dev = open(sim::nas_Sas_Hdd());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        drive->log.clear();
        drive->writes.clear();
        dev.drive_info.scsiVersion = c.version;
        passthroughHacks& hacks = dev.drive_info.passThroughHackSet;
        hacks.RWVALID = c.quirk != 0;
        hacks.RW6 = c.quirk == 6;
        hacks.RW10 = c.quirk == 10;
        hacks.RW12 = c.quirk == 12;
        hacks.RW16 = c.quirk == 16;
        const uint32_t bytes = c.blocks * 512;
        const opStatus status = c.write ? scsi_Write(&dev, c.lba, false, data.data(), bytes)
                                        : scsi_Read(&dev, c.lba, false, data.data(), bytes);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(commands(), c.sent);
        if (c.status != STATUS_SUCCESS)
        {
            EXPECT_TRUE(drive->writes.empty());
            continue;
        }
        // The CDB carries the LBA and count whole.
        const sim::Bytes& cdb = drive->log[0].bytes;
        uint64_t lba = 0;
        uint32_t count = 0;
        switch (cdb.size())
        {
        case 6:
            lba = static_cast<uint64_t>(cdb[1] & 0x1F) << 16 | be16_At(cdb, 2);
            count = cdb[4] == 0 ? 256 : cdb[4];
            break;
        case 10:
            lba = be32_At(cdb, 2);
            count = be16_At(cdb, 7);
            break;
        case 12:
            lba = be32_At(cdb, 2);
            count = be32_At(cdb, 6);
            break;
        default:
            lba = be64_At(cdb, 2);
            count = be32_At(cdb, 10);
            break;
        }
        EXPECT_EQ(lba, c.lba);
        EXPECT_EQ(count, c.blocks);
    }
}

// From SCSI version 5 the 16-byte form serves a drive, an LBA or a count past
// the 10-byte fields; version 2 and up is asked whether it takes FUA.
TEST_F(GenericLayer, ScsiReadFormByVersionAndSize)
{
    struct Case
    {
        uint8_t version;
        uint64_t maxLba;
        uint64_t lba;
        Commands sent;
    };
    const Case cases[] = {
        {5, 0xFFFFFFFF, 0, {"28"}},
        {5, UINT64_C(0x100000000), 0, {"88"}},
        {4, UINT64_C(0x100000000), 0, {"28"}},
        {5, 0xFFFFFFFF, 0xFFFFFFFF, {"28"}},
        // An LBA past the 10-byte field goes whole, past the record's last LBA or not.
        {5, 0xFFFFFFFF, UINT64_C(0x100000000), {"88"}},
    };
    std::vector<uint8_t> data(512);
    tDevice& dev = open(sim::nas_Sas_Hdd());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << ", last LBA " << std::hex << c.maxLba);
        dev.drive_info.scsiVersion = c.version;
        dev.drive_info.deviceMaxLBA = c.maxLba;
        drive->log.clear();
        (void)scsi_Read(&dev, c.lba, false, data.data(), 512);
        EXPECT_EQ(commands(), c.sent);
    }
    // FUA: version 1 is not asked and verifies first; version 2 is asked.
    dev.drive_info.deviceMaxLBA = 0xFFFFFF;
    for (const auto& [version, sent] : {std::pair<uint8_t, Commands>{1, {"2F", "28"}}, {2, {"5A", "2F", "28"}}})
    {
        dev.drive_info.scsiVersion = version;
        dev.drive_info.dpoFuaSupportChecked = false;
        dev.drive_info.dpoFuaSupported = false;
        drive->log.clear();
        EXPECT_EQ(scsi_Read(&dev, 8, true, data.data(), 512), STATUS_SUCCESS);
        EXPECT_EQ(commands(), sent) << int(version);
    }
}

// NVMe transfers hold at most 65536 blocks; Verify takes up to 65535, and
// 65536 blocks are read with FUA instead.
TEST_F(GenericLayer, NvmeCountsAtTheirLimits)
{
    tDevice& dev = open(sim::nvme_Ssd());
    dev.drive_info.IdentifyData.nvme.ctrl.oncs |= 0x0080;
    std::vector<uint8_t> data(65537 * 512);
    const uint32_t block = dev.drive_info.deviceBlockSize;
    ASSERT_EQ(block, 512U);
    struct Case
    {
        const char* name;
        std::function<opStatus()> call;
        opStatus status;
        Commands sent;
        uint32_t zeroBasedCount;
    };
    const Case cases[] = {
        {"verify 65535 blocks", [&] { return verify_LBAs(&dev, 0, 65535); }, STATUS_SUCCESS, {"0C"}, 65534},
        {"verify 65536 blocks", [&] { return verify_LBAs(&dev, 0, 65536); }, STATUS_SUCCESS, {"02"}, 65535},
        {"verify 65537 blocks", [&] { return verify_LBAs(&dev, 0, 65537); }, STATUS_BAD_PARAMETER, {}, 0},
        {"read 65536 blocks", [&] { return read_LBAs(&dev, 0, false, data.data(), 65536 * 512); }, STATUS_SUCCESS,
         {"02"}, 65535},
        {"read 65537 blocks", [&] { return read_LBAs(&dev, 0, false, data.data(), 65537 * 512); },
         STATUS_BAD_PARAMETER, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        drive->log.clear();
        EXPECT_EQ(c.call(), c.status);
        ASSERT_EQ(commands(), c.sent);
        if (!c.sent.empty())
        {
            EXPECT_EQ(cdw(drive->log.back(), 12) & 0xFFFF, c.zeroBasedCount);
        }
    }
}

// PIO transfers use READ/WRITE MULTIPLE on a parallel drive whose DRQ block
// holds 1 to 128 sectors.
TEST_F(GenericLayer, MultipleModeUpTo128SectorsPerBlock)
{
    tDevice& dev = open(sim::nas_Sata_Hdd());
    ataOptions& options = dev.drive_info.ata_Options;
    options.dmaMode = 0;
    options.readWriteMultipleSupported = true;
    options.isParallelTransport = true;
    std::vector<uint8_t> data(512);
    for (const auto& [sectors, sent] : {std::pair<uint8_t, Commands>{128, {"29"}}, {129, {"24"}}, {0, {"24"}}})
    {
        options.logicalSectorsPerDRQBlock = sectors;
        drive->log.clear();
        (void)ata_Read_LBAs(&dev, 0, false, data.data(), 512);
        EXPECT_EQ(commands(), sent) << int(sectors);
    }
}

TEST_F(GenericLayer, NvmeVerifyWithoutTheCommandReadsWithFua)
{
    tDevice& dev = open(sim::nvme_Ssd());
    dev.drive_info.IdentifyData.nvme.ctrl.oncs &= static_cast<uint16_t>(~0x0080);
    EXPECT_EQ(nvme_Verify_LBA(&dev, 100, 16), STATUS_SUCCESS);
    const sim::CommandRecord& read = last(sim::Protocol::NvmeIo);
    EXPECT_EQ(read.opcode, 0x02);
    EXPECT_EQ(cdw(read, 10), 100U);
    EXPECT_EQ(cdw(read, 12), 15U | 1U << 30);   // 0's based count, FUA
    // With Verify: the command itself, FUA set.
    dev.drive_info.IdentifyData.nvme.ctrl.oncs |= 0x0080;
    EXPECT_EQ(nvme_Verify_LBA(&dev, 100, 16), STATUS_SUCCESS);
    EXPECT_EQ(last(sim::Protocol::NvmeIo).opcode, 0x0C);
    EXPECT_EQ(cdw(last(sim::Protocol::NvmeIo), 12), 15U | 1U << 30);
    EXPECT_EQ(nvme_Verify_LBA(&dev, 0, 65537), STATUS_BAD_PARAMETER);
    // A namespace whose capacity is unknown is not verified either.
    dev.drive_info.deviceMaxLBAUnknown = true;
    drive->log.clear();
    EXPECT_EQ(nvme_Verify_LBA(&dev, 100, 16), STATUS_FAILURE);
    EXPECT_TRUE(drive->log.empty());
}

TEST_F(GenericLayer, SecurityTransfersMoveWholeBlocks)
{
    sim::SimDriveSpec sata = sim::nas_Sata_Hdd();
    sim::Bytes reply(512);
    for (size_t i = 0; i < reply.size(); ++i)
    {
        reply[i] = static_cast<uint8_t>(i + 1);
    }
    sata.securityProtocolPages[0x00] = reply;
    host.add_Drive(sata);
    sim::SimDriveSpec sas = sim::nas_Sas_Hdd();
    sas.securityProtocolPages[0x00] = reply;
    host.add_Drive(sas);

    // ATA: 100 bytes asked, one 512-byte block received, 100 bytes handed back.
    tDevice& ata = open("/dev/sg0");
    std::vector<uint8_t> data(110, 0xEE);
    EXPECT_EQ(security_Receive(&ata, 0x00, 0, data.data(), 100), STATUS_SUCCESS);
    const sim::CommandRecord& trusted = last(sim::Protocol::Ata);
    EXPECT_EQ(trusted.bytes[2], 1);   // one block
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, reply.begin()));
    EXPECT_EQ(data[100], 0xEE);   // nothing written past the caller's size

    // SCSI: INC_512 for whole blocks only.
    struct scsiCase
    {
        uint32_t size;
        bool inc512;
        uint32_t length;
    };
    tDevice& scsi = open("/dev/sg1");
    std::vector<uint8_t> buffer(1024);
    for (const scsiCase& c : {scsiCase {100, false, 100}, scsiCase {1024, true, 2}, scsiCase {600, false, 600},
                              scsiCase {511, false, 511}, scsiCase {512, true, 1}})
    {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(security_Receive(&scsi, 0x00, 0, buffer.data(), c.size), STATUS_SUCCESS);
        const sim::CommandRecord& cdb = last(sim::Protocol::Scsi);
        EXPECT_EQ(cdb.opcode, 0xA2);
        EXPECT_EQ((cdb.bytes[4] & 0x80) != 0, c.inc512);
        EXPECT_EQ(static_cast<uint32_t>(cdb.bytes[6]) << 24 | cdb.bytes[7] << 16 | cdb.bytes[8] << 8 | cdb.bytes[9],
                  c.length);
    }
    // Behind the NVMe translation, whole blocks go by bytes unless the quirk allows INC_512.
    memcpy(scsi.drive_info.T10_vendor_ident, "NVMe    ", 8);
    EXPECT_EQ(security_Receive(&scsi, 0x00, 0, buffer.data(), 1024), STATUS_SUCCESS);
    EXPECT_EQ(last(sim::Protocol::Scsi).bytes[4] & 0x80, 0);
}

TEST_F(GenericLayer, UncorrectableSectorsCoverTheWholePhysicalSector)
{
    host.add_Drive(sim::nas_Sata_Hdd());   // 512-byte logical in 4096-byte physical sectors
    host.add_Drive(sim::nas_Sas_Hdd());
    tDevice& ata = open("/dev/sg0");
    ata.drive_info.ata_Options.writeUncorrectableExtSupported = true;
    EXPECT_TRUE(is_Pseudo_Uncorrectable_Write_Supported(&ata));
    EXPECT_EQ(write_Pseudo_Uncorrectable_LBA(&ata, 13), STATUS_SUCCESS);
    const sim::CommandRecord& pseudo = last(sim::Protocol::Ata);
    EXPECT_EQ(pseudo.opcode, 0x45);
    EXPECT_EQ(pseudo.bytes[1], 0x55);
    EXPECT_EQ(ata_Lba(pseudo), 8U);
    EXPECT_EQ(ata_Count(pseudo), 8U);
    // A flagged sector is one logical block where it is.
    EXPECT_EQ(write_Flagged_Uncorrectable_LBA(&ata, 13), STATUS_SUCCESS);
    EXPECT_EQ(last(sim::Protocol::Ata).bytes[1], 0xAA);
    EXPECT_EQ(ata_Lba(last(sim::Protocol::Ata)), 13U);
    EXPECT_EQ(ata_Count(last(sim::Protocol::Ata)), 1U);
    // Two logical blocks per physical block are a whole physical block too; one is not.
    for (const auto& [physical, lba, count] : {std::tuple<uint32_t, uint64_t, uint32_t>{1024, 12, 2}, {512, 13, 1}})
    {
        ata.drive_info.devicePhysicalBlockSize = physical;
        EXPECT_EQ(write_Pseudo_Uncorrectable_LBA(&ata, 13), STATUS_SUCCESS);
        EXPECT_EQ(ata_Lba(last(sim::Protocol::Ata)), lba) << physical;
        EXPECT_EQ(ata_Count(last(sim::Protocol::Ata)), count) << physical;
    }
    ata.drive_info.ata_Options.writeUncorrectableExtSupported = false;
    EXPECT_EQ(write_Pseudo_Uncorrectable_LBA(&ata, 13), STATUS_NOT_SUPPORTED);

    // SCSI above 32-bit LBAs: WRITE LONG (16) with WR_UNCOR and PBLOCK.
    tDevice& scsi = open("/dev/sg1");
    EXPECT_EQ(write_Pseudo_Uncorrectable_LBA(&scsi, 13), STATUS_SUCCESS);
    const sim::CommandRecord& writeLong = last(sim::Protocol::Scsi);
    EXPECT_EQ(writeLong.opcode, 0x9F);
    EXPECT_EQ(writeLong.bytes[1] & 0xE0, 0x40 | 0x20);   // WR_UNCOR, PBLOCK
    EXPECT_EQ(writeLong.bytes[9], 8);
}

// WRITE SAME, WRITE LONG and SYNCHRONIZE CACHE of a SCSI drive: the 16-byte
// forms past 32-bit LBAs (and, for WRITE SAME, past 16-bit counts on drives
// from version 4); a 10-byte form never goes out with a cut-down LBA.
TEST_F(GenericLayer, ScsiWriteSameUncorrectableAndFlushForms)
{
    constexpr uint64_t LAST_32 = 0xFFFFFFFF;
    constexpr uint64_t PAST_32 = UINT64_C(0x100000000);
    struct Case
    {
        const char* name;
        uint8_t version;
        uint64_t maxLba;
        std::function<opStatus(tDevice&)> operation;
        opStatus status;   // STATUS_SUCCESS: the command went out (the drive's answer is not judged)
        int opcode;        // -1: nothing sent
        uint64_t lba;
    };
    std::vector<uint8_t> block(512, 0);
    const auto writeSame = [&block](uint64_t lba, uint64_t count) {
        return [&block, lba, count](tDevice& d) { return write_Same(&d, lba, count, block.data()); };
    };
    const auto uncorrectable = [](uint64_t lba) {
        return [lba](tDevice& d) { return write_Flagged_Uncorrectable_LBA(&d, lba); };
    };
    const auto flush = [](tDevice& d) { return flush_Cache(&d); };
    const Case cases[] = {
        {"WRITE SAME, version 3, last 32-bit LBA", 3, PAST_32, writeSame(LAST_32, 1), STATUS_SUCCESS, 0x41, LAST_32},
        {"WRITE SAME, version 3, past 32 bits", 3, PAST_32, writeSame(PAST_32, 1), STATUS_BAD_PARAMETER, -1, 0},
        {"WRITE SAME, version 3, FFFFh blocks", 3, PAST_32, writeSame(0, 0xFFFF), STATUS_SUCCESS, 0x41, 0},
        {"WRITE SAME, version 3, 10000h blocks", 3, PAST_32, writeSame(0, 0x10000), STATUS_NOT_SUPPORTED, -1, 0},
        {"WRITE SAME, version 4, past 32 bits", 4, PAST_32, writeSame(PAST_32, 1), STATUS_SUCCESS, 0x93, PAST_32},
        {"WRITE SAME, small drive, FFFFh blocks", 6, LAST_32, writeSame(0, 0xFFFF), STATUS_SUCCESS, 0x41, 0},
        {"WRITE SAME, small drive, 10000h blocks", 6, LAST_32, writeSame(0, 0x10000), STATUS_SUCCESS, 0x93, 0},
        {"WRITE SAME, small drive, past 32 bits", 6, LAST_32, writeSame(PAST_32, 1), STATUS_BAD_PARAMETER, -1, 0},
        {"WRITE SAME, FFFFFFFFh blocks", 6, PAST_32, writeSame(0, UINT32_MAX), STATUS_SUCCESS, 0x93, 0},
        {"WRITE SAME, 100000000h blocks", 6, PAST_32, writeSame(0, UINT64_C(0x100000000)), STATUS_NOT_SUPPORTED, -1,
         0},
        {"WRITE LONG, small drive, last 32-bit LBA", 6, LAST_32, uncorrectable(LAST_32), STATUS_SUCCESS, 0x3F,
         LAST_32},
        {"WRITE LONG, small drive, past 32 bits", 6, LAST_32, uncorrectable(PAST_32), STATUS_BAD_PARAMETER, -1, 0},
        {"WRITE LONG, large drive", 6, PAST_32, uncorrectable(PAST_32), STATUS_SUCCESS, 0x9F, PAST_32},
        {"SYNCHRONIZE CACHE, last LBA FFFFFFFFh", 6, LAST_32, flush, STATUS_SUCCESS, 0x35, 0},
        {"SYNCHRONIZE CACHE, last LBA 100000000h", 6, PAST_32, flush, STATUS_SUCCESS, 0x91, 0},
    };
    tDevice& dev = open(sim::nas_Sas_Hdd());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dev.drive_info.scsiVersion = c.version;
        dev.drive_info.deviceMaxLBA = c.maxLba;
        drive->log.clear();
        const opStatus status = c.operation(dev);
        if (c.opcode < 0)
        {
            EXPECT_EQ(status, c.status);
            EXPECT_TRUE(drive->log.empty());
            continue;
        }
        ASSERT_FALSE(drive->log.empty());
        const sim::Bytes& cdb = drive->log[0].bytes;
        EXPECT_EQ(cdb[0], c.opcode);
        EXPECT_EQ(cdb.size() == 10 ? be32_At(cdb, 2) : be64_At(cdb, 2), c.lba);
    }
}

// The legacy WRITE SAME of an old ATA drive: the whole drive, or 1 to 254
// blocks below LBA 2^28; the SCSI sleep state from SCSI version 3.
TEST_F(GenericLayer, LegacyWriteSameAndSleepAtTheirLimits)
{
    sim::SimDriveSpec old = sim::nas_Sata_Hdd();
    old.maxLba = 0x0FFFFFFF;
    old.identify = {};
    sim::complete_Images(old);
    sim::set_Identify_Word(old.identify, 80, 0x0006);    // ATA-1 and ATA-2
    sim::set_Identify_Word(old.identify, 53, 0x0000);
    sim::set_Identify_Word(old.identify, 69, 0x0800);
    sim::set_Identify_Word(old.identify, 206, 0x0000);   // no SCT WRITE SAME
    sim::seal_Identify(old.identify);
    tDevice& dev = open(old);
    std::vector<uint8_t> block(512, 0x3C);
    struct Case
    {
        const char* name;
        uint64_t lba;
        uint64_t blocks;
        opStatus status;
        int feature;   // -1: nothing sent
        uint32_t count;
    };
    const Case cases[] = {
        {"254 blocks", 0x1000, 254, STATUS_SUCCESS, 0x22, 254},
        {"255 blocks", 0x1000, 255, STATUS_NOT_SUPPORTED, -1, 0},
        {"ending on LBA 2^28", 0x0FFFFFFF - 253, 254, STATUS_SUCCESS, 0x22, 254},
        {"the whole drive", 0, 0x10000000, STATUS_SUCCESS, 0xDD, 1},   // its builder sends DDh with count 1
        {"no blocks", 0x1000, 0, STATUS_BAD_PARAMETER, -1, 0},           // a count of 0 would be 256 blocks
    };
    ASSERT_EQ(dev.drive_info.deviceMaxLBA, 0x0FFFFFFFU);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        drive->log.clear();
        const opStatus status = write_Same(&dev, c.lba, c.blocks, block.data());
        if (c.feature < 0)
        {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(commands(), Commands{});
            continue;
        }
        const sim::CommandRecord& sent = last(sim::Protocol::Ata);
        EXPECT_EQ(sent.opcode, 0xE9);
        EXPECT_EQ(sent.bytes[1], c.feature);
        EXPECT_EQ(ata_Count(sent), c.count);
    }

    // SLEEP goes to SCSI drives from version 3 on.
    host.add_Drive(sim::nas_Sas_Hdd());
    tDevice& scsi = open("/dev/sg1");
    scsi.drive_info.scsiVersion = 2;
    drive->log.clear();
    EXPECT_EQ(spin_down_drive(&scsi, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(commands(), Commands{});
    scsi.drive_info.scsiVersion = 3;
    EXPECT_EQ(spin_down_drive(&scsi, true), STATUS_SUCCESS);
    EXPECT_EQ(commands(), Commands{"1B"});
}

TEST_F(GenericLayer, NvmeFirmwareActivationAndTheResetsItAsksFor)
{
    host.add_Drive(sim::nvme_Ssd());
    enum class outcome
    {
        success,
        powerCycle,   // 30: the new firmware runs after a power cycle
        commitFailed, // a failed commit's own status
    };
    struct commitFault
    {
        uint8_t type;
        uint8_t code;
    };
    struct activationCase
    {
        const char* name;
        bool activateWithoutReset;   // FRMW bit 4
        int commitAction;            // -1: the layer chooses
        bool existingImage;
        bool disableReset;
        std::vector<commitFault> faults;   // of the commits in turn
        std::vector<uint32_t> actionsSent;
        std::vector<int> resets;            // -1 controller reset, -2 subsystem reset
        outcome result;
    };
    const std::vector<activationCase> cases {
        {"activate without reset", true, -1, false, false, {}, {3}, {}, outcome::success},
        {"replace at reset", false, -1, false, false, {}, {1}, {-1}, outcome::success},
        {"existing image at reset", false, -1, true, false, {}, {2}, {-1}, outcome::success},
        {"resets disabled", false, -1, false, true, {}, {1}, {}, outcome::powerCycle},
        {"caller's action 3", false, 3, false, false, {}, {3}, {}, outcome::success},
        // "Reset required" and "maximum time violation" complete the commit: its
        // status is success, and the reset follows.
        {"conventional reset required", false, 3, false, false, {{1, 0x0B}}, {3}, {-1}, outcome::success},
        {"controller reset required, resets disabled", false, 1, false, true, {{1, 0x11}}, {1}, {},
         outcome::powerCycle},
        {"reset required after action 3, resets disabled", false, 3, false, true, {{1, 0x0B}}, {3}, {},
         outcome::success},
        {"subsystem reset required", false, 1, false, false, {{1, 0x10}}, {1}, {-2}, outcome::success},
        {"time violation, second commit works", true, -1, false, false, {{1, 0x12}}, {3, 1}, {},
         outcome::powerCycle},
        {"time violation, then a reset", true, -1, true, false, {{1, 0x12}, {1, 0x0B}}, {3, 2}, {-1},
         outcome::success},
        {"time violation with the caller's action is the answer", true, 3, false, false, {{1, 0x12}}, {3}, {},
         outcome::success},
        // A commit that fails for good is a failure, never a pending activation.
        {"invalid image", false, 1, false, true, {{1, 0x07}}, {1}, {}, outcome::commitFailed},
        {"time violation, second commit fails", true, -1, false, false, {{1, 0x12}, {1, 0x07}}, {3, 1}, {},
         outcome::commitFailed},
    };
    for (const activationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        tDevice& dev = open("/dev/nvme0n1");
        host.resetRequests.clear();
        drive->faults.clear();
        for (const commitFault& fault : c.faults)
        {
            drive->add_Fault(sim::nvme_Status_Fault(fault.type, fault.code).on_Nvme_Admin(0x10).times(1));
        }
        uint8_t& frmw = dev.drive_info.IdentifyData.nvme.ctrl.frmw;
        frmw = static_cast<uint8_t>(c.activateWithoutReset ? frmw | 0x10 : frmw & ~0x10);
        const opStatus status = send_Firmware_Activate_Command(&dev, 2, c.existingImage, 60, c.commitAction >= 0,
                                                               static_cast<uint8_t>(std::max(c.commitAction, 0)),
                                                               c.disableReset);
        std::vector<uint32_t> actions;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.protocol == sim::Protocol::NvmeAdmin && record.opcode == 0x10)
            {
                EXPECT_EQ(cdw(record, 10) & 0x07, 2U);   // the slot
                actions.push_back(cdw(record, 10) >> 3 & 0x07);
            }
        }
        EXPECT_EQ(actions, c.actionsSent);
        EXPECT_EQ(host.resetRequests, c.resets);
        switch (c.result)
        {
        case outcome::success:
            EXPECT_EQ(status, STATUS_SUCCESS);
            break;
        case outcome::powerCycle:
            EXPECT_EQ(status, STATUS_POWER_CYCLE_REQUIRED);
            break;
        case outcome::commitFailed:
            EXPECT_NE(status, STATUS_SUCCESS);
            EXPECT_NE(status, STATUS_POWER_CYCLE_REQUIRED);
            break;
        }
    }
}

namespace
{
// The commands a drive received, each as its opcode in hex (SAT CDBs by the
// ATA command they carry) and, where the operation's form shows there, the
// mode byte: DOWNLOAD MICROCODE subcommand, WRITE BUFFER mode, WRITE
// UNCORRECTABLE EXT feature, START STOP UNIT power condition, Firmware Commit
// action, Set Features identifier, the log of READ LOG EXT and Get Log Page,
// the VPD page of INQUIRY, READ BUFFER mode, and the service action REPORT
// SUPPORTED OPERATION CODES asks about (none when it asks for all commands).
std::string forms_Sent(const sim::SimDrive& drive)
{
    std::string sent;
    for (const sim::CommandRecord& r : drive.log)
    {
        if (r.protocol == sim::Protocol::Scsi && (r.opcode == 0x85 || r.opcode == 0xA1))
        {
            continue;
        }
        char text[16];
        int mode = -1;
        if (r.protocol == sim::Protocol::Ata && (r.opcode == 0x92 || r.opcode == 0x93 || r.opcode == 0x45))
        {
            mode = r.bytes[1];
        }
        else if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x3B)
        {
            mode = r.bytes[1] & 0x1F;
        }
        else if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x1B)
        {
            mode = r.bytes[4] >> 4;
        }
        else if (r.protocol == sim::Protocol::Ata && (r.opcode == 0x2F || r.opcode == 0x47))
        {
            mode = r.bytes[3];
        }
        else if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x12 && (r.bytes[1] & 0x01) != 0)
        {
            mode = r.bytes[2];
        }
        else if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x3C)
        {
            mode = r.bytes[1] & 0x1F;
        }
        else if (r.protocol == sim::Protocol::Scsi && r.opcode == 0xA3 && (r.bytes[2] & 0x07) >= 2)
        {
            mode = be16_At(r.bytes, 4);
        }
        else if (r.protocol == sim::Protocol::NvmeAdmin && r.opcode == 0x02)
        {
            mode = static_cast<int>(cdw(r, 10) & 0xFF);
        }
        else if (r.protocol == sim::Protocol::NvmeAdmin && r.opcode == 0x10)
        {
            mode = static_cast<int>((cdw(r, 10) >> 3) & 0x07);
        }
        else if (r.protocol == sim::Protocol::NvmeAdmin && r.opcode == 0x09)
        {
            mode = static_cast<int>(cdw(r, 10) & 0xFF);
        }
        if (mode >= 0)
        {
            snprintf(text, sizeof(text), "%s%02X/%02X", sent.empty() ? "" : " ", r.opcode, mode);
        }
        else
        {
            snprintf(text, sizeof(text), "%s%02X", sent.empty() ? "" : " ", r.opcode);
        }
        sent += text;
    }
    return sent;
}

struct tOutcome
{
    opStatus status;
    std::string sent;   // forms_Sent; empty: nothing reached the drive

    bool operator==(const tOutcome& other) const { return status == other.status && sent == other.sent; }
};

void PrintTo(const tOutcome& outcome, std::ostream* out)
{
    *out << "{" << outcome.status << ", \"" << outcome.sent << "\"}";
}

using tOperation = std::function<opStatus(tDevice&, uint8_t*)>;

opStatus firmware_Download(tDevice& dev, uint8_t* data, int type)
{
    return send_Firmware_Download_Command(&dev, type, 0, 512, data, 0, false, true, true, 60, true, 3, true);
}
// A SAS drive that names WRITE BUFFER and its download modes only in its
// full list of supported operation codes (the one-command forms refused):
// the modes come from the descriptors the drive returned, walked as listed.
TEST_F(GenericLayer, FirmwareDownloadModesFromTheFullOperationList)
{
    using listed = sim::SimDriveSpec::ListedOperation;
    const listed full{0x3B, 0x05, 10, 1};
    const listed segmented{0x3B, 0x07, 10, 1};
    const listed deferredSelect{0x3B, 0x0D, 10, 1};
    const listed deferred{0x3B, 0x0E, 10, 2};
    const listed unknownMode{0x3B, 0x0F, 10, 3};
    const listed withoutServiceAction{0x3B, -1, 10, 3};
    struct expectation
    {
        bool download, full, segmented, deferredSelect, deferred, incomplete;
        uint32_t maxSegment;
        uint32_t multipleLogicalUnits;
        uint16_t recommended;
    };
    enum class cut
    {
        none,
        headerOneByteShort,
        listOneByteShort,   // the last descriptor loses its last byte
    };
    struct row
    {
        const char* name;
        std::vector<listed> operations;
        cut answer;
        expectation expected;
    };
    const row rows[] = {
        {"every download mode", {full, segmented, deferredSelect, deferred}, cut::none,
         {true, true, true, true, true, false, 0xFFFF, 2, 64}},
        {"full only", {full}, cut::none, {true, true, false, false, false, false, 0, 1, 64}},
        {"a mode the walk does not know", {unknownMode}, cut::none, {false, false, false, false, false, false, 0, 0, 64}},
        {"write buffer without a service action", {withoutServiceAction}, cut::none,
         {true, true, true, false, false, true, 0, 0, 64}},
        {"the last descriptor one byte short", {full, deferred}, cut::listOneByteShort,
         {true, true, false, false, false, true, 0, 1, 64}},
        {"the list header one byte short", {full, deferred}, cut::headerOneByteShort,
         {false, false, false, false, false, true, 0, 0, 0}},
    };
    sim::SimDriveSpec spec = sim::sas_Drive("Gallint", "GL4000SAS", "GLSAS0001", "G001");
    spec.fullOperationListOnly = true;
    (void)open(spec);
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        drive->spec.listedOperations = r.operations;
        drive->faults.clear();
        tDevice& dev = open("/dev/sg0");
        if (r.answer != cut::none)
        {
            // The question for WRITE BUFFER goes in both one-command forms
            // first (refused), then the list header, then the whole list.
            std::vector<uint8_t> header(4, 0);
            ASSERT_EQ(scsi_Report_Supported_Operation_Codes(&dev, false, 0, 0, 0, 4, header.data()), STATUS_SUCCESS);
            const uint32_t listLength = be32_At(header, 0) + 4;
            drive->add_Fault(r.answer == cut::headerOneByteShort
                                 ? sim::short_Transfer_Fault(3).on_Scsi(0xA3).after(2).times(1)
                                 : sim::short_Transfer_Fault(listLength - 1).on_Scsi(0xA3).after(3).times(1));
        }
        supportedDLModes modes{};
        ASSERT_EQ(read_Firmware_Download_Modes(&dev, &modes), STATUS_SUCCESS);
        const expectation got{modes.downloadSupported,      modes.fullSupported,     modes.segmentedSupported,
                              modes.deferredSelectSupported, modes.deferredSupported, modes.infoPossiblyIncomplete,
                              modes.maxSegmentSize,         modes.multipleLogicalUnits, modes.recommendedSegmentSize};
        const expectation& want = r.expected;
        EXPECT_EQ(std::tie(got.download, got.full, got.segmented, got.deferredSelect, got.deferred, got.incomplete),
                  std::tie(want.download, want.full, want.segmented, want.deferredSelect, want.deferred,
                           want.incomplete));
        EXPECT_EQ(got.maxSegment, want.maxSegment);
        EXPECT_EQ(got.multipleLogicalUnits, want.multipleLogicalUnits);
        EXPECT_EQ(got.recommended, want.recommended);
    }
}
} // namespace

// Each operation of the generic layer on each kind of drive: the command (and
// its mode byte) the drive received, or NOT SUPPORTED with nothing sent.
TEST_F(GenericLayer, EachOperationTakesItsCommandSetsForm)
{
    struct tRow
    {
        const char* name;
        tOperation operation;
        tOutcome sata, sas, nvme, usb;
    };
    // Where a command went out, the status is the simulated drive's answer:
    // these drives take firmware downloads and power conditions but carry no
    // security features, so there an ATA drive aborts (5) and a SCSI or NVMe
    // drive rejects the operation code (2).
    constexpr opStatus OK = STATUS_SUCCESS;
    constexpr opStatus NOT_SUPPORTED = STATUS_NOT_SUPPORTED;
    constexpr opStatus BAD = STATUS_BAD_PARAMETER;
    constexpr opStatus ABORTED = STATUS_ABORTED;
    constexpr opStatus REJECTED = STATUS_NOT_SUPPORTED;
    const std::vector<tRow> rows = {
        {"download full", [](tDevice& d, uint8_t* b) { return firmware_Download(d, b, FWDL_COMMAND_FULL); },
         {OK, "92/07"}, {OK, "3B/05"}, {NOT_SUPPORTED, ""}, {OK, "92/07"}},
        {"download temporary", [](tDevice& d, uint8_t* b) { return firmware_Download(d, b, FWDL_COMMAND_TEMPORARY); },
         {OK, "92/01"}, {OK, "3B/04"}, {NOT_SUPPORTED, ""}, {OK, "92/01"}},
        {"download segmented", [](tDevice& d, uint8_t* b) { return firmware_Download(d, b, FWDL_COMMAND_SEGMENTED); },
         {OK, "92/03"}, {OK, "3B/07"}, {NOT_SUPPORTED, ""}, {OK, "92/03"}},
        {"download deferred", [](tDevice& d, uint8_t* b) { return firmware_Download(d, b, FWDL_COMMAND_DEFERRED); },
         {OK, "92/0E"}, {OK, "3B/0E"}, {OK, "11"}, {OK, "92/0E"}},
        {"download deferred select",
         [](tDevice& d, uint8_t* b) { return firmware_Download(d, b, FWDL_COMMAND_DEFERRED_SELECT_ACTIVATE); },
         {BAD, ""}, {OK, "3B/0D"}, {NOT_SUPPORTED, ""}, {BAD, ""}},
        {"download type 0 activates",
         [](tDevice& d, uint8_t* b) { return firmware_Download(d, b, FWDL_COMMAND_ACTIVATE); },
         {OK, "92/0F"}, {OK, "3B/0F"}, {OK, "10/03"}, {OK, "92/0F"}},
        {"activate",
         [](tDevice& d, uint8_t*) { return send_Firmware_Activate_Command(&d, 0, false, 60, true, 3, true); },
         {OK, "92/0F"}, {OK, "3B/0F"}, {OK, "10/03"}, {OK, "92/0F"}},
        // A drive with DMA takes the DMA form of TRUSTED RECEIVE.
        {"security receive", [](tDevice& d, uint8_t* b) { return security_Receive(&d, 0x00, 0, b, 512); },
         {ABORTED, "5D"}, {REJECTED, "A2"}, {REJECTED, "82"}, {ABORTED, "5D"}},
        {"standby", [](tDevice& d, uint8_t*) { return spin_down_drive(&d, false); },
         {OK, "E0"}, {OK, "1B/03"}, {OK, "09/02"}, {OK, "E0"}},
        {"sleep", [](tDevice& d, uint8_t*) { return spin_down_drive(&d, true); },
         {OK, "E6"}, {OK, "1B/05"}, {NOT_SUPPORTED, ""}, {OK, "E6"}},
        // By interface: the USB bridge gets the SCSI form; the SAS drive is
        // past 32-bit addresses and takes SYNCHRONIZE CACHE (16).
        {"flush", [](tDevice& d, uint8_t*) { return flush_Cache(&d); },
         {OK, "EA"}, {OK, "91"}, {OK, "00"}, {OK, "35"}},
        // These SATA drives do not offer WRITE UNCORRECTABLE EXT; the SAS drive
        // takes WRITE LONG (16) for its 64-bit addresses.
        {"flagged uncorrectable", [](tDevice& d, uint8_t*) { return write_Flagged_Uncorrectable_LBA(&d, 1000); },
         {NOT_SUPPORTED, ""}, {OK, "9F"}, {OK, "04"}, {NOT_SUPPORTED, ""}},
        // ATA: the IDENTIFY DEVICE data log; SCSI: the Extended INQUIRY page,
        // the WRITE BUFFER download mode asked alone (the drive answers REPORT
        // SUPPORTED OPERATION CODES, so it is never asked INQUIRY CmdDt) and
        // (this drive does not list it) the whole command list, then the READ
        // BUFFER descriptor;
        // NVMe: the firmware slot log.
        {"firmware download modes",
         [](tDevice& d, uint8_t*) {
             supportedDLModes modes{};
             return read_Firmware_Download_Modes(&d, &modes);
         },
         {OK, "2F/30"}, {OK, "12/86 A3/05 A3 A3 3C/03"}, {OK, "02/03"}, {OK, "2F/30"}},
    };
    host.add_Drive(sim::nas_Sata_Hdd());
    host.add_Drive(sim::nas_Sas_Hdd());
    host.add_Drive(sim::usb_Sata_Hdd());
    host.add_Drive(sim::nvme_Ssd());
    const char* handles[] = {"/dev/sg0", "/dev/sg1", "/dev/nvme0n1", "/dev/sg2"};
    for (const tRow& row : rows)
    {
        const tOutcome* expected[] = {&row.sata, &row.sas, &row.nvme, &row.usb};
        for (size_t kind = 0; kind < std::size(handles); ++kind)
        {
            tDevice& dev = open(handles[kind]);
            drive->log.clear();
            std::vector<uint8_t> buffer(512, 0);
            const opStatus status = row.operation(dev, buffer.data());
            EXPECT_EQ((tOutcome{status, forms_Sent(*drive)}), *expected[kind]) << row.name << " on " << handles[kind];
        }
    }
}

TEST_F(GenericLayer, FirmwareDownloadModesOfOtherDriveTypesAreNotSupported)
{
    tDevice& dev = open(sim::nas_Sas_Hdd());
    dev.drive_info.driveType = UNKNOWN_DRIVE;
    drive->log.clear();
    supportedDLModes modes{};
    EXPECT_EQ(read_Firmware_Download_Modes(&dev, &modes), STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(modes.downloadSupported);
    EXPECT_EQ(forms_Sent(*drive), "");
    EXPECT_EQ(read_Firmware_Download_Modes(&dev, nullptr), STATUS_BAD_PARAMETER);
}

namespace
{
// WRITE BUFFER usage data of a 10-byte CDB whose parameter list length
// (bytes 6-8) shows the bits in use.
sim::Bytes write_Buffer_Usage(uint32_t lengthBits)
{
    sim::Bytes usage{0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF};
    usage[6] = static_cast<uint8_t>(lengthBits >> 16);
    usage[7] = static_cast<uint8_t>(lengthBits >> 8);
    usage[8] = static_cast<uint8_t>(lengthBits);
    return usage;
}
} // namespace

// The segment sizes come from the CDB usage bits of the segmented mode's
// parameter list length: none or all bits in use state no limit; otherwise
// the bits give the largest size and the lowest bit the smallest. Bytes past
// the usage length the drive stated are bits not in use.
TEST_F(GenericLayer, FirmwareSegmentSizesFromTheSegmentedModesUsage)
{
    struct row
    {
        const char* name;
        sim::Bytes segmentedUsage;
        uint32_t maxSegment, minSegment;
    };
    sim::Bytes sevenBytes = write_Buffer_Usage(0xFFFFFF);
    sevenBytes.resize(7);
    const row rows[] = {
        {"every bit in use", write_Buffer_Usage(0xFFFFFF), FWDL_NO_MAXIMUM_SEGMENT, 0},
        {"all but the lowest bit", write_Buffer_Usage(0xFFFFFE), 0xFFFFFE, 2},
        {"no bit in use", write_Buffer_Usage(0), FWDL_NO_MAXIMUM_SEGMENT, 0},
        {"the lowest bit alone", write_Buffer_Usage(1), 1, 1},
        {"blocks of 512 up to 0x1FE00", write_Buffer_Usage(0x01FE00), 0x01FE00, 0x200},
        {"usage stated up to byte 6", sevenBytes, 0xFF0000, 0x010000},
    };
    (void)open(sim::sas_Drive("Gallint", "GL4000SAS", "GLSAS0001", "G001"));
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        drive->spec.oneCommandAnswers = {{0x3B, 0x05, 3, write_Buffer_Usage(0xFFFFFF)},
                                         {0x3B, 0x07, 3, r.segmentedUsage}};
        tDevice& dev = open("/dev/sg0");
        supportedDLModes modes{};
        ASSERT_EQ(read_Firmware_Download_Modes(&dev, &modes), STATUS_SUCCESS);
        EXPECT_TRUE(modes.fullSupported);
        EXPECT_TRUE(modes.segmentedSupported);
        EXPECT_FALSE(modes.deferredSupported);
        EXPECT_EQ(modes.maxSegmentSize, r.maxSegment) << forms_Sent(*drive);
        EXPECT_EQ(modes.minSegmentSize, r.minSegment);
    }
}

// WRITE BUFFER listed without a service action offers the segmented mode
// from SCSI version 3 on.
TEST_F(GenericLayer, FirmwareSegmentedModeOfAListedWriteBufferByVersion)
{
    for (const uint8_t version : {uint8_t{2}, uint8_t{3}})
    {
        SCOPED_TRACE(static_cast<int>(version));
        sim::SimDriveSpec spec = sim::sas_Drive("Gallint", "GL4000SAS", "GLSAS0001", "G001");
        spec.fullOperationListOnly = true;
        spec.listedOperations = {{0x3B, -1, 10, 0}};
        tDevice& dev = drive == nullptr ? open(spec) : open("/dev/sg0");
        dev.drive_info.scsiVersion = version;
        supportedDLModes modes{};
        ASSERT_EQ(read_Firmware_Download_Modes(&dev, &modes), STATUS_SUCCESS);
        EXPECT_TRUE(modes.fullSupported);
        EXPECT_TRUE(modes.infoPossiblyIncomplete);
        EXPECT_EQ(modes.segmentedSupported, version == 3);
    }
}

// The download bits of the Extended INQUIRY Data page (byte 19) count only
// when the drive returned that byte; byte 12 bit 4 says a download is offered.
TEST_F(GenericLayer, FirmwareModesFromTheExtendedInquiryPage)
{
    struct row
    {
        const char* name;
        size_t pageSize;     // bytes the drive sends
        uint8_t pageLength;  // byte 3
        uint8_t byte18, byte19;
        bool full, segmented, deferredSelect, deferred;
    };
    const row rows[] = {
        {"full mode in byte 19", 20, 16, 0x00, 0x40, true, false, false, false},
        {"every mode in byte 19", 20, 16, 0x00, 0x5C, true, true, true, true},
        {"the page ends before byte 19", 19, 15, 0x5C, 0x5C, false, false, false, false},
        {"byte 19 sent past the page length", 20, 15, 0x5C, 0x5C, false, false, false, false},
        {"modes in byte 18 only", 20, 16, 0x5C, 0x00, false, false, false, false},
    };
    (void)open(sim::sas_Drive("Gallint", "GL4000SAS", "GLSAS0001", "G001"));
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::Bytes page(20, 0);
        page[1] = 0x86;
        page[12] = 0x10;
        page[18] = r.byte18;
        page[19] = r.byte19;
        page.resize(r.pageSize);
        page[3] = r.pageLength;
        drive->spec.vpdPages[0x86] = page;
        tDevice& dev = open("/dev/sg0");
        dev.drive_info.passThroughHackSet.NRSUPOP = true;
        supportedDLModes modes{};
        ASSERT_EQ(read_Firmware_Download_Modes(&dev, &modes), STATUS_SUCCESS);
        EXPECT_TRUE(modes.downloadSupported);
        EXPECT_EQ(std::tie(modes.fullSupported, modes.segmentedSupported, modes.deferredSelectSupported,
                           modes.deferredSupported),
                  std::tie(r.full, r.segmented, r.deferredSelect, r.deferred)) << forms_Sent(*drive);
    }
}

// The offset boundary of the READ BUFFER descriptor counts only when its
// byte came back; otherwise the SCSI default of 512-byte offsets holds.
TEST_F(GenericLayer, FirmwareBufferOffsetFromTheReadBufferDescriptor)
{
    struct row
    {
        const char* name;
        uint8_t boundary;
        int returnedBytes;   // -1: all four
        uint32_t alignment, exponent;
    };
    const row rows[] = {
        {"boundary 2^4", 4, -1, 16, 4},
        {"boundary byte alone", 4, 1, 16, 4},
        {"nothing returned", 4, 0, 512, 9},
        {"byte boundary", 0, -1, 1, 0},
        {"2^31", 31, -1, UINT32_C(1) << 31, 31},
        {"2^32: past a 32-bit alignment", 32, -1, 0, 32},
        {"FFh", 0xFF, -1, 1, 0xFF},
    };
    (void)open(sim::sas_Drive("Gallint", "GL4000SAS", "GLSAS0001", "G001"));
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        drive->spec.bufferOffsetBoundary = r.boundary;
        tDevice& dev = open("/dev/sg0");
        dev.drive_info.passThroughHackSet.NRSUPOP = true;
        drive->faults.clear();
        if (r.returnedBytes >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(r.returnedBytes)).on_Scsi(0x3C));
        }
        supportedDLModes modes{};
        ASSERT_EQ(read_Firmware_Download_Modes(&dev, &modes), STATUS_SUCCESS);
        EXPECT_EQ(modes.bufferOffsetAlignment, r.alignment) << forms_Sent(*drive);
        EXPECT_EQ(modes.bufferOffsetExponent, r.exponent);
    }
}

// The maker's firmware page C3h completes an answer the operation list left
// incomplete only when byte 82 came back: byte 63 bit 6 offers the segmented
// mode, byte 82 bit 6 the deferred one.
TEST_F(GenericLayer, FirmwareModesCompletedByTheMakersFirmwarePage)
{
    struct row
    {
        const char* name;
        size_t pageSize;
        uint8_t byte81, byte82;
        bool incomplete, deferred;
    };
    const row rows[] = {
        {"deferred in byte 82", 83, 0x00, 0x40, false, true},
        {"byte 82 without deferred", 83, 0x40, 0x00, false, false},
        {"the page ends before byte 82", 82, 0x40, 0x40, true, false},
    };
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "KV4000SAS", "KVSAS0001", "K001");
    spec.fullOperationListOnly = true;
    spec.listedOperations = {{0x3B, -1, 10, 0}};
    (void)open(spec);
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::Bytes page(83, 0);
        page[1] = 0xC3;
        page[63] = 0x40;
        page[81] = r.byte81;
        page[82] = r.byte82;
        page.resize(r.pageSize);
        page[3] = static_cast<uint8_t>(page.size() - 4);
        drive->spec.vpdPages[0xC3] = page;
        tDevice& dev = open("/dev/sg0");
        dev.drive_info.scsiVersion = 2;   // the listed WRITE BUFFER alone does not offer segments
        supportedDLModes modes{};
        ASSERT_EQ(read_Firmware_Download_Modes(&dev, &modes), STATUS_SUCCESS);
        EXPECT_TRUE(modes.fullSupported);
        EXPECT_EQ(modes.infoPossiblyIncomplete, r.incomplete) << forms_Sent(*drive);
        EXPECT_EQ(modes.deferredSupported, r.deferred);
        EXPECT_EQ(modes.segmentedSupported, !r.incomplete);
    }
}

namespace
{
// A drive whose READ CAPACITY (16) is refused beside READ CAPACITY (10)'s
// FFFFFFFFh has no known last LBA: writes, verifies, write same and the
// uncorrectable writes are refused with FAILURE and one line, and no command
// leaves for them; reads are not bounded by the capacity and still go. The
// same drive answering READ CAPACITY (16) takes them all.
TEST_F(GenericLayer, UnknownCapacityRefusesWritesAndVerifies)
{
    for (const bool refused : {true, false})
    {
        SCOPED_TRACE(refused ? "READ CAPACITY (16) refused" : "READ CAPACITY (16) answered");
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.writeSame = true;
        sim::SimDrive& disk = host.add_Drive(spec);
        ASSERT_GT(disk.spec.maxLba, UINT32_MAX);
        if (refused)
        {
            disk.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
        }
        tDevice* dev = &open(refused ? "/dev/sg0" : "/dev/sg1");
        dev->verbosityLevel = 1;
        ASSERT_EQ(dev->drive_info.deviceMaxLBAUnknown, refused);
        const opStatus expected = refused ? STATUS_FAILURE : STATUS_SUCCESS;
        std::vector<uint8_t> block(512, 0);
        const uint64_t pending = UINT64_C(5000000000);
        const std::pair<const char*, std::function<opStatus()>> writes[] = {
            {"write", [&] { return write_LBAs(dev, pending, false, block.data(), 512); }},
            {"write with FUA", [&] { return write_LBAs(dev, 0, true, block.data(), 512); }},
            {"verify", [&] { return verify_LBAs(dev, pending, 1); }},
            {"SCSI write", [&] { return scsi_Write(dev, pending, false, block.data(), 512); }},
            {"write same", [&] { return write_Same(dev, 0, 1, nullptr); }},
        };
        for (const auto& [name, run] : writes)
        {
            SCOPED_TRACE(name);
            disk.log.clear();
            testing::internal::CaptureStdout();
            const opStatus status = run();
            const std::string text = testing::internal::GetCapturedStdout();
            EXPECT_EQ(status, expected);
            EXPECT_EQ(disk.log.empty(), refused);
            EXPECT_EQ(text == "The drive's capacity could not be read: its last LBA is unknown.\n", refused) << text;
        }
        for (const auto& uncorrectable : {write_Pseudo_Uncorrectable_LBA, write_Flagged_Uncorrectable_LBA})
        {
            disk.log.clear();
            testing::internal::CaptureStdout();
            const opStatus status = uncorrectable(dev, pending);
            testing::internal::GetCapturedStdout();
            if (refused)
            {
                EXPECT_EQ(status, STATUS_FAILURE);
                EXPECT_TRUE(disk.log.empty());
            }
        }
        disk.log.clear();
        EXPECT_EQ(read_LBAs(dev, pending, false, block.data(), 512), STATUS_SUCCESS);
        EXPECT_FALSE(disk.log.empty());
        // Quiet: the refusal still stands, without its line.
        dev->verbosityLevel = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(verify_LBAs(dev, pending, 1), expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}
} // namespace

namespace
{
// What leaves a record without a capacity to bound a write by: the mark, a
// last LBA of 0 or of all ones, a block size of 0, a bridged drive's own
// capacity marked unknown or 0; one step from each is a capacity. Only
// refuse_Unknown_Capacity speaks, and not at verbosity 0.
TEST(CapacityUnknown, FromWhatTheRecordHolds)
{
    struct recordCase
    {
        const char* what;
        void (*change)(tDriveInfo&);
        bool unknown;
    };
    const std::vector<recordCase> cases {
        {"known", [](tDriveInfo&) {}, false},
        {"marked unknown", [](tDriveInfo& i) { i.deviceMaxLBAUnknown = true; }, true},
        {"last LBA 0", [](tDriveInfo& i) { i.deviceMaxLBA = 0; }, true},
        {"last LBA 1", [](tDriveInfo& i) { i.deviceMaxLBA = 1; }, false},
        {"last LBA all ones", [](tDriveInfo& i) { i.deviceMaxLBA = UINT64_MAX; }, true},
        {"last LBA one below all ones", [](tDriveInfo& i) { i.deviceMaxLBA = UINT64_MAX - 1; }, false},
        {"block size 0", [](tDriveInfo& i) { i.deviceBlockSize = 0; }, true},
        {"block size 1", [](tDriveInfo& i) { i.deviceBlockSize = 1; }, false},
        {"bridged drive marked unknown",
         [](tDriveInfo& i) {
             i.bridge_info.isValid = true;
             i.bridge_info.childDeviceMaxLBA = 7814037167;
             i.bridge_info.childDeviceMaxLBAUnknown = true;
         },
         true},
        {"bridged drive of last LBA 0", [](tDriveInfo& i) { i.bridge_info.isValid = true; }, true},
        {"bridged drive of last LBA 1",
         [](tDriveInfo& i) {
             i.bridge_info.isValid = true;
             i.bridge_info.childDeviceMaxLBA = 1;
         },
         false},
        {"no bridged drive, its fields marked",
         [](tDriveInfo& i) { i.bridge_info.childDeviceMaxLBAUnknown = true; }, false},
    };
    for (const recordCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto device = std::make_unique<tDevice>();
        device->drive_info.deviceMaxLBA = 7814037167;
        device->drive_info.deviceBlockSize = 512;
        c.change(device->drive_info);
        EXPECT_EQ(capacity_Unknown(device.get()), c.unknown);
        for (const uint32_t verbosity : {0u, 1u})
        {
            device->verbosityLevel = verbosity;
            testing::internal::CaptureStdout();
            EXPECT_EQ(refuse_Unknown_Capacity(device.get()), c.unknown);
            EXPECT_EQ(testing::internal::GetCapturedStdout(),
                      c.unknown && verbosity != 0 ? "The drive's capacity could not be read: its last LBA is unknown.\n"
                                                  : "");
        }
    }
    EXPECT_FALSE(capacity_Unknown(nullptr));
}
} // namespace
