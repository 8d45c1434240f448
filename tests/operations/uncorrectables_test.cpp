// Uncorrectable sectors made on purpose against simulated drives that keep
// long sectors: what is read and written long, and which sectors end up
// unreadable.
#include <gtest/gtest.h>

#include "byte_order.h"
#include "generic_command_layer.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "uncorrectables.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace
{
size_t commands(const sim::SimDrive& drive, sim::Protocol protocol, uint8_t opcode, int feature = -1)
{
    return static_cast<size_t>(std::count_if(drive.log.begin(), drive.log.end(), [&](const sim::CommandRecord& r) {
        return r.protocol == protocol && r.opcode == opcode &&
               (feature < 0 || (r.bytes.size() > 1 && r.bytes[1] == feature));
    }));
}

class Uncorrectables : public testing::Test
{
protected:
    Uncorrectables() : host(make_Test_Scratch_Dir()) {}

    void open(sim::SimDriveSpec spec, uint32_t checkBytes)
    {
        drive = &host.add_Drive(std::move(spec));
        drive->longSectorCheckBytes = checkBytes;
        device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    }

    // A SATA drive of 512-byte sectors with the legacy long commands of
    // vendorBytes check bytes (IDENTIFY word 22) and no SCT.
    void open_Legacy_Ata(uint16_t vendorBytes)
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.physicalBlockSize = 512;
        open(spec, vendorBytes);
        device->drive_info.IdentifyData.ata.Word[22] = vendorBytes;
        device->drive_info.IdentifyData.ata.Word[206] = 0;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};
} // namespace

TEST_F(Uncorrectables, ScsiDamagesTheWholePhysicalBlock)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001");   // 512/4096
    spec.maxLba = 1953525167;   // 32-bit LBAs: the 10-byte commands
    open(spec, 64);
    ASSERT_TRUE(is_Read_Long_Write_Long_Supported(device.get()));
    ASSERT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 1003, 10), STATUS_SUCCESS);
    // Asked for 4096 bytes, told 64 more, read again and written back.
    std::vector<sim::Bytes> reads;
    for (const sim::CommandRecord& record : drive->log)
    {
        if (record.protocol == sim::Protocol::Scsi && record.opcode == 0x3E)
        {
            reads.push_back(record.bytes);
        }
    }
    ASSERT_EQ(reads.size(), 2u);
    for (const sim::Bytes& cdb : reads)
    {
        EXPECT_EQ(cdb[1] & 0x06, 0x06);   // PBLOCK and CORRCT
        EXPECT_EQ(cdb[2] << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5], 1000);
    }
    EXPECT_EQ(reads[0][7] << 8 | reads[0][8], 4096);
    EXPECT_EQ(reads[1][7] << 8 | reads[1][8], 4160);
    ASSERT_EQ(drive->longWrites.size(), 1u);
    const sim::Bytes& written = drive->longWrites[0].bytes;
    EXPECT_EQ(drive->longWrites[0].lba, 1000u);
    ASSERT_EQ(written.size(), 4160u);
    EXPECT_TRUE(std::all_of(written.begin(), written.begin() + 10, [](uint8_t b) { return b == 0xA6; }));
    EXPECT_TRUE(std::all_of(written.begin() + 10, written.begin() + 4096, [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(written.begin() + 4096, written.end(), [](uint8_t b) { return b == 0xEC; }));
    EXPECT_EQ(drive->unreadableLbas, (std::set<uint64_t>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007}));
}

TEST_F(Uncorrectables, NoBytesToCorruptWritesTheSectorBackUnchanged)
{
    open(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001"), 64);
    ASSERT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 8, 0), STATUS_SUCCESS);
    ASSERT_EQ(drive->longWrites.size(), 1u);
    EXPECT_TRUE(drive->unreadableLbas.empty());
    // 64-bit LBAs: the 16-byte commands, READ LONG (16) asked as a service action.
    ASSERT_TRUE(is_Read_Long_Write_Long_Supported(device.get()));
    ASSERT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 4294967300, 1), STATUS_SUCCESS);
    EXPECT_EQ(drive->unreadableLbas.size(), 8u);
    EXPECT_EQ(*drive->unreadableLbas.begin(), 4294967296u);
}

TEST_F(Uncorrectables, ScsiDriveWithoutLongSectors)
{
    open(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001"), 0);
    EXPECT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 8, 10), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->longWrites.empty());
}

TEST_F(Uncorrectables, LegacyAtaWithFourCheckBytes)
{
    open_Legacy_Ata(4);
    ASSERT_TRUE(is_Read_Long_Write_Long_Supported(device.get()));
    ASSERT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 1003, 2), STATUS_SUCCESS);
    EXPECT_EQ(commands(*drive, sim::Protocol::Ata, 0x22), 1u);
    EXPECT_EQ(commands(*drive, sim::Protocol::Ata, 0xEF), 0u);
    ASSERT_EQ(drive->longWrites.size(), 1u);
    EXPECT_EQ(drive->longWrites[0].lba, 1003u);
    EXPECT_EQ(drive->longWrites[0].bytes.size(), 516u);
    EXPECT_EQ(drive->unreadableLbas, std::set<uint64_t>{1003});
}

TEST_F(Uncorrectables, VendorCheckByteCountIsSetAndPutBack)
{
    open_Legacy_Ata(8);
    ASSERT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 50, 2), STATUS_SUCCESS);
    EXPECT_EQ(commands(*drive, sim::Protocol::Ata, 0xEF, 0x44), 1u);
    EXPECT_EQ(commands(*drive, sim::Protocol::Ata, 0xEF, 0xBB), 1u);
    EXPECT_EQ(drive->longWrites.at(0).bytes.size(), 520u);

    // A failed read still puts the count back, and writes nothing.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x22));
    EXPECT_NE(corrupt_LBA_Read_Write_Long(device.get(), 60, 2), STATUS_SUCCESS);
    EXPECT_EQ(commands(*drive, sim::Protocol::Ata, 0xEF, 0xBB), 2u);
    EXPECT_EQ(drive->longWrites.size(), 1u);
    // Beyond 28-bit addresses the legacy commands cannot go.
    EXPECT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 0x0FFFFFFF, 2), STATUS_NOT_SUPPORTED);
}

TEST_F(Uncorrectables, RangeOnAnAtaDriveStepsThroughEveryLba)
{
    open_Legacy_Ata(4);
    ASSERT_EQ(create_Uncorrectables(device.get(), 100, 3, false), STATUS_SUCCESS);
    EXPECT_EQ(drive->unreadableLbas, (std::set<uint64_t>{100, 101, 102}));
    ASSERT_EQ(corrupt_LBAs(device.get(), 200, 2, true, 1), STATUS_SUCCESS);
    EXPECT_EQ(drive->unreadableLbas, (std::set<uint64_t>{100, 101, 102, 200, 201}));
    const size_t before = drive->log.size();
    EXPECT_EQ(corrupt_LBAs(device.get(), 300, 0, false, 1), STATUS_SUCCESS);
    EXPECT_EQ(drive->log.size(), before);
}

TEST_F(Uncorrectables, PseudoUncorrectableWritesNeedNoLongCommands)
{
    open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"), 4);   // 512/4096
    device->drive_info.IdentifyData.ata.Word[22] = 4;
    device->drive_info.ata_Options.writeUncorrectableExtSupported = true;
    ASSERT_EQ(create_Uncorrectables(device.get(), 1000, 16, true), STATUS_SUCCESS);
    EXPECT_EQ(commands(*drive, sim::Protocol::Ata, 0x45), 2u);   // physical sectors 1000 and 1008
    EXPECT_EQ(commands(*drive, sim::Protocol::Ata, 0x22), 0u);
    EXPECT_TRUE(drive->longWrites.empty());
}

TEST_F(Uncorrectables, FlaggingNeedsSupport)
{
    open(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001"), 0);
    EXPECT_EQ(flag_Uncorrectables(device.get(), 0, 8), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(create_Random_Uncorrectables(device.get(), 2, false, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(corrupt_LBAs(device.get(), 0, 8, false, 1), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(create_Random_Uncorrectables(device.get(), 0, false, false), STATUS_SUCCESS);
}

TEST_F(Uncorrectables, AFailedPseudoWriteFallsBackToLongSectorsForGood)
{
    open_Legacy_Ata(4);
    device->drive_info.ata_Options.writeUncorrectableExtSupported = true;
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x45));
    ASSERT_EQ(create_Uncorrectables(device.get(), 100, 3, false), STATUS_SUCCESS);
    EXPECT_EQ(commands(*drive, sim::Protocol::Ata, 0x45), 1u);   // tried once only
    EXPECT_EQ(drive->unreadableLbas, (std::set<uint64_t>{100, 101, 102}));
}

// The long command form a SCSI drive gets: READ LONG (10) while the maximum
// LBA is below 2^32, else (16); PBLOCK and the physical block when a
// physical block holds two logical blocks or more.
TEST(UncorrectableLongForms, ScsiAtItsEdges)
{
    struct formCase
    {
        const char* what;
        uint32_t logical, physical;
        uint64_t maxLba;
        bool sixteen;
        bool physicalBlock;
        uint64_t lba;       // the LBA read and written long
        uint32_t asked;     // bytes the first read asks for
    };
    const std::vector<formCase> cases {
        {"512, 32-bit capacity", 512, 512, 0xFFFFFFFF, false, false, 1003, 512},
        {"512, past 32 bits", 512, 512, UINT64_C(0x100000000), true, false, 1003, 512},
        {"512 on 1024", 512, 1024, 0xFFFFFFFF, false, true, 1002, 1024},
        {"4096", 4096, 4096, 976754645, false, false, 1003, 4096},
    };
    for (const formCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001");
        spec.logicalBlockSize = c.logical;
        spec.physicalBlockSize = c.physical;
        spec.maxLba = c.maxLba;
        sim::SimDrive& disk = fresh.add_Drive(spec);
        disk.longSectorCheckBytes = 64;
        auto dev = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", dev.get()), STATUS_SUCCESS);
        ASSERT_EQ(corrupt_LBA_Read_Write_Long(dev.get(), 1003, 10), STATUS_SUCCESS);
        std::vector<sim::Bytes> reads;
        for (const sim::CommandRecord& record : disk.log)
        {
            if (record.protocol == sim::Protocol::Scsi &&
                (record.opcode == 0x3E || (record.opcode == 0x9E && (record.bytes[1] & 0x1F) == 0x11)))
            {
                reads.push_back(record.bytes);
            }
        }
        ASSERT_EQ(reads.size(), 2u);
        const sim::Bytes& first = reads[0];
        EXPECT_EQ(first[0], c.sixteen ? 0x9E : 0x3E);
        const std::span<const uint8_t> cdb(first);
        const uint64_t lba = c.sixteen ? get_Be(cdb, 2, 8) : get_Be(cdb, 2, 4);
        const uint64_t asked = c.sixteen ? get_Be(cdb, 12, 2) : get_Be(cdb, 7, 2);
        const uint8_t flags = c.sixteen ? first[14] : first[1];
        EXPECT_EQ(lba, c.lba);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ((flags & 0x04) != 0, c.physicalBlock);   // PBLOCK
        ASSERT_EQ(disk.longWrites.size(), 1u);
        EXPECT_EQ(disk.longWrites[0].lba, c.lba);
        EXPECT_EQ(disk.longWrites[0].bytes.size(), c.asked + 64u);
    }
}

// The legacy ATA long commands reach 28-bit LBAs up to 0FFFFFFEh.
TEST_F(Uncorrectables, LegacyAtaUpToTheLast28BitLba)
{
    open_Legacy_Ata(4);
    EXPECT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 0x0FFFFFFE, 2), STATUS_SUCCESS);
    EXPECT_EQ(corrupt_LBA_Read_Write_Long(device.get(), 0x0FFFFFFF, 2), STATUS_NOT_SUPPORTED);
    ASSERT_EQ(drive->longWrites.size(), 1u);
    EXPECT_EQ(drive->longWrites[0].lba, 0x0FFFFFFEu);
}

// The long sector is written back only when all of it came back: a second
// READ LONG one byte short of the 4160-byte long sector (or with nothing)
// writes nothing; the whole sector is written back.
TEST(UncorrectableLongForms, ScsiLongSectorWrittenBackOnlyWhole)
{
    struct cutCase
    {
        const char* what;
        uint32_t returned;
        opStatus status;
        size_t writes;
    };
    const std::vector<cutCase> cases {
        {"whole", 4160, STATUS_SUCCESS, 1},
        {"one byte short", 4159, STATUS_FAILURE, 0},
        {"the data bytes only", 4096, STATUS_FAILURE, 0},
        {"nothing", 0, STATUS_FAILURE, 0},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001");
        spec.maxLba = 1953525167;   // 32-bit LBAs: READ LONG (10)
        sim::SimDrive& disk = fresh.add_Drive(spec);
        disk.longSectorCheckBytes = 64;
        auto dev = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", dev.get()), STATUS_SUCCESS);
        disk.add_Fault(sim::short_Transfer_Fault(c.returned).on_Scsi(0x3E).after(1));
        EXPECT_EQ(corrupt_LBA_Read_Write_Long(dev.get(), 1003, 10), c.status);
        EXPECT_EQ(disk.longWrites.size(), c.writes);
    }
}

// Random uncorrectables and random corrupted LBAs are drawn from LBA 0 to the
// last LBA: on a SAS drive whose capacity is unknown (READ CAPACITY (16)
// refused beside READ CAPACITY (10)'s FFFFFFFFh) none is drawn and nothing is
// sent; asking for none still answers SUCCESS.
TEST_F(Uncorrectables, RandomLbasNeedAKnownCapacity)
{
    drive = &host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001"));
    drive->longSectorCheckBytes = 64;
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
    device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    ASSERT_TRUE(device->drive_info.deviceMaxLBAUnknown);
    drive->log.clear();
    EXPECT_EQ(create_Random_Uncorrectables(device.get(), 1, false, false), STATUS_FAILURE);
    EXPECT_EQ(create_Random_Uncorrectables(device.get(), 1, false, true), STATUS_FAILURE);
    EXPECT_EQ(corrupt_Random_LBAs(device.get(), 2, false, 1), STATUS_FAILURE);
    EXPECT_TRUE(drive->log.empty());
    EXPECT_TRUE(drive->longWrites.empty());
    EXPECT_EQ(create_Random_Uncorrectables(device.get(), 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(corrupt_Random_LBAs(device.get(), 0, false, 1), STATUS_SUCCESS);
    EXPECT_TRUE(drive->log.empty());
}

// A SATA drive with pseudo-uncorrectable writes and long sectors whose
// capacity is unknown: uncorrectables are refused before the first support
// question, so no pseudo write is refused and none falls back to WRITE LONG
// (at LBA 1000, nor at LBA 0); a range of no LBA asks for nothing, and
// answers SUCCESS.
TEST_F(Uncorrectables, UnknownCapacityIsNoFailedPseudoWrite)
{
    open_Legacy_Ata(4);
    device->drive_info.ata_Options.writeUncorrectableExtSupported = true;
    device->drive_info.deviceMaxLBAUnknown = true;
    drive->log.clear();
    struct rangeCase
    {
        const char* what;
        std::function<opStatus()> run;
        opStatus status;
    };
    const std::vector<rangeCase> cases {
        {"uncorrectables at 1000", [&] { return create_Uncorrectables(device.get(), 1000, 8, true); }, STATUS_FAILURE},
        {"uncorrectables at 0", [&] { return create_Uncorrectables(device.get(), 0, 1, false); }, STATUS_FAILURE},
        {"uncorrectables over no LBA", [&] { return create_Uncorrectables(device.get(), 1000, 0, false); },
         STATUS_SUCCESS},
        {"flagged over no LBA", [&] { return flag_Uncorrectables(device.get(), 1000, 0); }, STATUS_SUCCESS},
        {"corrupted over no LBA", [&] { return corrupt_LBAs(device.get(), 1000, 0, false, 1); }, STATUS_SUCCESS},
    };
    for (const rangeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.status);
        EXPECT_TRUE(drive->log.empty());
    }
    EXPECT_TRUE(drive->longWrites.empty());
    EXPECT_TRUE(drive->unreadableLbas.empty());
}

namespace
{
// The LBA and count of every command of the protocol with this opcode: ATA
// registers (48-bit LBA and count), or a SCSI CDB of 10 bytes (LBA in bytes
// 2-5, no count).
std::vector<std::pair<uint64_t, uint32_t>> addressed(const sim::SimDrive& drive, sim::Protocol protocol,
                                                     uint8_t opcode)
{
    std::vector<std::pair<uint64_t, uint32_t>> out;
    for (const sim::CommandRecord& record : drive.log)
    {
        if (record.protocol != protocol || record.opcode != opcode)
        {
            continue;
        }
        const sim::Bytes& r = record.bytes;
        if (protocol == sim::Protocol::Ata)
        {
            const uint64_t lba = uint64_t{r[3]} | uint64_t{r[4]} << 8 | uint64_t{r[5]} << 16 | uint64_t{r[9]} << 24 |
                                 uint64_t{r[10]} << 32 | uint64_t{r[11]} << 40;
            out.emplace_back(lba, uint32_t{r[2]} | uint32_t{r[8]} << 8);
        }
        else
        {
            out.emplace_back(get_Be(std::span<const uint8_t>(r), 2, 4), 0);
        }
    }
    return out;
}
} // namespace

// On a drive whose LBA 0 lies one block into its physical sector (IDENTIFY
// word 209 4001h, lowest aligned LBA 7; the last LBA 7814037167 alone in the
// last sector) a pseudo-uncorrectable write marks the physical sector as the
// drive has it: LBAs 0-6 for the first, 7-14 for the next, the last LBA
// alone; never an LBA of the sector beside it.
TEST_F(Uncorrectables, PseudoWritesMarkThePhysicalSectorsTheDriveHas)
{
    constexpr uint64_t TOP = 7814037167;
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");   // 512/4096
    spec.maxLba = TOP;
    spec.lowestAlignedLba = 7;
    spec.identify.clear();   // built again for this geometry
    sim::complete_Images(spec);
    open(spec, 4);
    ASSERT_EQ(device->drive_info.sectorAlignment, 1u);
    device->drive_info.ata_Options.writeUncorrectableExtSupported = true;
    struct row
    {
        uint64_t start;
        uint64_t range;
        std::vector<std::pair<uint64_t, uint32_t>> marked;
    };
    const row rows[] = {
        {3, 1, {{0, 7}}},
        {6, 2, {{0, 7}, {7, 8}}},
        {0, 16, {{0, 7}, {7, 8}, {15, 8}}},
        {2003, 1, {{1999, 8}}},
        {TOP - 1, 2, {{TOP - 8, 8}, {TOP, 1}}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "from " << r.start << ", " << r.range << " LBAs");
        drive->log.clear();
        drive->uncorrectableBlocks.clear();
        ASSERT_EQ(create_Uncorrectables(device.get(), r.start, r.range, false), STATUS_SUCCESS);
        EXPECT_EQ(addressed(*drive, sim::Protocol::Ata, 0x45), r.marked);
        std::set<uint64_t> blocks;
        for (const auto& [lba, count] : r.marked)
        {
            for (uint64_t block = lba; block < lba + count; ++block)
            {
                blocks.insert(block);
            }
        }
        EXPECT_EQ(drive->uncorrectableBlocks, blocks);
    }
    // Past the last LBA nothing is marked, not even the last LBA's sector;
    // nor is a sector for a range of no LBAs that starts inside it.
    for (const auto& [start, range, status] : {std::tuple<uint64_t, uint64_t, opStatus>{TOP + 1, 1, STATUS_BAD_PARAMETER},
                                               {1003, 0, STATUS_SUCCESS}})
    {
        SCOPED_TRACE(testing::Message() << "from " << start << ", " << range << " LBAs");
        drive->log.clear();
        EXPECT_EQ(create_Uncorrectables(device.get(), start, range, false), status);
        EXPECT_TRUE(addressed(*drive, sim::Protocol::Ata, 0x45).empty());
    }
    // Nor by the write itself: the last LBA's sector holds no LBA past it.
    drive->log.clear();
    EXPECT_EQ(write_Pseudo_Uncorrectable_LBA(device.get(), TOP + 1), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(addressed(*drive, sim::Protocol::Ata, 0x45).empty());
}

// The SCSI physical-block forms (WRITE LONG with WR_UNCOR, READ LONG and
// WRITE LONG of the long sector) name a physical sector by its first LBA as
// the drive has it: LBA 7 starts a sector when LBA 0 lies one block into
// its own, and LBAs 0-6 are the first sector.
TEST_F(Uncorrectables, ScsiPhysicalBlockFormsNameTheSectorTheLbaLiesIn)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001");   // 512/4096
    spec.maxLba = 1953525167;   // 32-bit LBAs: the 10-byte commands
    spec.lowestAlignedLba = 7;
    open(spec, 64);
    ASSERT_EQ(device->drive_info.sectorAlignment, 1u);
    struct row
    {
        uint64_t lba;
        uint64_t first;
    };
    for (const row& r : {row{3, 0}, row{7, 7}, row{14, 7}, row{15, 15}})
    {
        SCOPED_TRACE(r.lba);
        drive->log.clear();
        (void)write_Pseudo_Uncorrectable_LBA(device.get(), r.lba);
        const auto marked = addressed(*drive, sim::Protocol::Scsi, 0x3F);
        ASSERT_EQ(marked.size(), 1u);
        EXPECT_EQ(marked[0].first, r.first);
        drive->log.clear();
        ASSERT_EQ(corrupt_LBA_Read_Write_Long(device.get(), r.lba, 10), STATUS_SUCCESS);
        for (const auto& [lba, count] : addressed(*drive, sim::Protocol::Scsi, 0x3E))
        {
            EXPECT_EQ(lba, r.first);
        }
        ASSERT_FALSE(drive->longWrites.empty());
        EXPECT_EQ(drive->longWrites.back().lba, r.first);
    }
}

// Random LBAs come from one seeding per run: with the simulated host's wall
// clock standing at 1710504000 the 64-bit generator is seeded once with it,
// and the LBAs are its next draws in 0..7814037167 (bucket 2^64 / 7814037168
// rounded up), each rounded down to its 4096-byte physical sector (8 LBAs).
// Worked by hand from the xorshift-plus step and seeding: draws 5768821387,
// 5730271637, 4196522666, 4874643619, 7477502726. A generator seeded again
// before each draw would put every one on the first LBA.
TEST(UncorrectableRandomLbas, SuccessiveDrawsOfOneSeeding)
{
    const std::vector<uint64_t> drawn {5768821384, 5730271632, 4196522664, 4874643616, 7477502720};
    struct runCase
    {
        const char* what;
        bool sas;
        std::function<opStatus(tDevice*)> run;
        // The LBAs the run reached, in order.
        std::function<std::vector<uint64_t>(const sim::SimDrive&)> reached;
    };
    const auto ataFirsts = [](uint8_t feature, uint32_t count) {
        return [feature, count](const sim::SimDrive& disk) {
            std::vector<uint64_t> lbas;
            for (const sim::CommandRecord& record : disk.log)
            {
                if (record.protocol == sim::Protocol::Ata && record.opcode == 0x45 && record.bytes[1] == feature)
                {
                    const auto& r = record.bytes;
                    EXPECT_EQ(uint32_t{r[2]} | uint32_t{r[8]} << 8, count);
                    lbas.push_back(uint64_t{r[3]} | uint64_t{r[4]} << 8 | uint64_t{r[5]} << 16 |
                                   uint64_t{r[9]} << 24 | uint64_t{r[10]} << 32 | uint64_t{r[11]} << 40);
                }
            }
            return lbas;
        };
    };
    const std::vector<runCase> cases {
        // Pseudo-uncorrectable writes (feature 55h) of the whole physical sector.
        {"random uncorrectables", false,
         [](tDevice* dev) { return create_Random_Uncorrectables(dev, 5, false, false); }, ataFirsts(0x55, 8)},
        // Flagged uncorrectables (feature AAh) of one sector.
        {"random flagged uncorrectables", false,
         [](tDevice* dev) { return create_Random_Uncorrectables(dev, 5, false, true); }, ataFirsts(0xAA, 1)},
        // The long sector of the physical block, written back damaged.
        {"random corrupted LBAs", true, [](tDevice* dev) { return corrupt_Random_LBAs(dev, 5, false, 10); },
         [](const sim::SimDrive& disk) {
             std::vector<uint64_t> lbas;
             for (const auto& write : disk.longWrites)
             {
                 lbas.push_back(write.lba);
             }
             return lbas;
         }},
    };
    for (const runCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        ASSERT_EQ(fresh.wallClock, sim::SIM_WALL_CLOCK);
        sim::SimDrive& disk = fresh.add_Drive(c.sas ? sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001")
                                                    : sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
        disk.longSectorCheckBytes = 64;
        auto dev = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", dev.get()), STATUS_SUCCESS);
        ASSERT_EQ(dev->drive_info.deviceMaxLBA, 7814037167u);
        dev->drive_info.ata_Options.writeUncorrectableExtSupported = !c.sas;
        disk.log.clear();
        ASSERT_EQ(c.run(dev.get()), STATUS_SUCCESS);
        EXPECT_EQ(c.reached(disk), drawn);
    }
}
