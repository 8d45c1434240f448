// Pending lists read from simulated drives, the error-list helpers, the
// repair of one LBA and the self-test-and-clean loop: exactly the named
// sectors are written, refusals and failures end without a write.
#include <gtest/gtest.h>

#include "background_scan.h"
#include "ata_opcodes.h"
#include "byte_order.h"
#include "defect_repair.h"
#include "dst_operations.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_defect_logs.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"
#include "sim_korvane_logs.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace
{
using Writes = std::vector<std::pair<uint64_t, uint32_t>>;

sim::SimDriveSpec sata_Spec(uint64_t pendingCount)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.smartData = sim::smart_Data_Sector(
        {{.id = 9, .flags = 0x32, .current = 90, .worst = 90}, {.id = 197, .flags = 0x12, .current = 100, .worst = 100,
                                                               .raw = pendingCount}});
    return spec;
}

// A drive of 28-bit addressing only (IDENTIFY words 83 and 86 without the
// 48-bit feature set, capacity within 28-bit LBAs): its verify is READ
// VERIFY SECTORS, whose error names LBA 27:24 in the device register.
sim::SimDriveSpec sata_28_Bit_Spec()
{
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.maxLba = 0x0FFFFFFE;
    sim::complete_Images(spec);
    for (const size_t word : {83, 86})
    {
        const auto value = static_cast<uint16_t>(spec.identify[2 * word] | spec.identify[2 * word + 1] << 8);
        sim::set_Identify_Word(spec.identify, word, static_cast<uint16_t>(value & ~0x0400));
    }
    sim::seal_Identify(spec.identify);
    return spec;
}

class DefectRepair : public testing::Test
{
protected:
    DefectRepair() : host(make_Test_Scratch_Dir()) {}

    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        return device;
    }

    Writes writes() const
    {
        Writes out;
        for (const auto& write : drive->writes)
        {
            out.emplace_back(write.lba, write.blocks);
        }
        return out;
    }

    size_t log_Reads(uint8_t address) const
    {
        size_t count = 0;
        for (const sim::CommandRecord& record : drive->log)
        {
            count += record.protocol == sim::Protocol::Ata && (record.opcode == 0x2F || record.opcode == 0x47) &&
                     record.bytes.size() > 4 && record.bytes[4] == address;
        }
        return count;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};
} // namespace

TEST_F(DefectRepair, AtaPendingListKeepsLbaZeroAndTheCapacity)
{
    sim::SimDriveSpec spec = sata_Spec(3);
    spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log({{10, 100}, {11, 0}, {12, 7814037167}});
    auto device = open(spec);
    std::vector<pendingDefect> list(4, pendingDefect{0xEEEE, 0xEEEE});
    uint32_t count = 99;
    ASSERT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count), STATUS_SUCCESS);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[0].lba, 100u);
    EXPECT_EQ(list[0].powerOnHours, 10u);
    EXPECT_EQ(list[1].lba, 0u);
    EXPECT_EQ(list[2].lba, 7814037167u);
    EXPECT_EQ(list[2].powerOnHours, 12u);

    EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count, 2), STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list[3].lba, 0xEEEEu);   // never written past the capacity
}

TEST_F(DefectRepair, AtaPendingCountDecidesWhetherTheLogIsRead)
{
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log({{10, 100}});
    auto device = open(spec);
    std::vector<pendingDefect> list(4);
    uint32_t count = 5;
    EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(log_Reads(0x0C), 0u);

    // Without attribute 197 the log is read when listed, else not supported.
    drive->spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
    EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    drive->spec.ataLogs.erase(0x0C);
    EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(count, 0u);
}

TEST(ScsiPendingList, PageWalk)
{
    struct row
    {
        const char* name;
        sim::Bytes page;
        opStatus status;
        std::vector<uint64_t> lbas;
    } rows[] = {
        {"count, then two defects",
         {0x55, 0x01, 0, 40, 0, 0, 0x03, 4, 0, 0, 0, 2,
          0, 1, 0x03, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10, 0x00,
          0, 2, 0x03, 12, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x20, 0x00},
         STATUS_SUCCESS, {0x1000, 0x2000}},
        {"a defect with no count ahead of it",
         {0x55, 0x01, 0, 32, 0, 1, 0x03, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10, 0x00,
          0, 2, 0x03, 12, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x20, 0x00},
         STATUS_SUCCESS, {0x1000}},
        {"subpage 00h in the header", {0x55, 0x00, 0, 8, 0, 0, 0x03, 4, 0, 0, 0, 2}, STATUS_NOT_SUPPORTED, {}},
        {"no SPF bit", {0x15, 0x01, 0, 8, 0, 0, 0x03, 4, 0, 0, 0, 2}, STATUS_NOT_SUPPORTED, {}},
        // A defect parameter cut short by the page end is not read past it.
        {"truncated defect", {0x55, 0x01, 0, 14, 0, 0, 0x03, 4, 0, 0, 0, 2, 0, 1, 0x03, 12, 0, 0}, STATUS_SUCCESS, {}},
        // Defects are parameters 0001h to F000h; another code ends the walk.
        {"defects at F000h and F001h",
         {0x55, 0x01, 0, 56, 0, 0, 0x03, 4, 0, 0, 0, 3,
          0, 1, 0x03, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10, 0x00,
          0xF0, 0x00, 0x03, 12, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x20, 0x00,
          0xF0, 0x01, 0x03, 12, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0x30, 0x00},
         STATUS_SUCCESS, {0x1000, 0x2000}},
        {"a defect that ends at the page end",
         {0x55, 0x01, 0, 16, 0, 1, 0x03, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10, 0x00}, STATUS_SUCCESS, {0x1000}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.scsiLogPages[0x1501] = r.page;
        fresh.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        std::vector<pendingDefect> list(8);
        uint32_t count = 0;
        EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count), r.status);
        std::vector<uint64_t> lbas;
        for (uint32_t index = 0; index < count; ++index)
        {
            lbas.push_back(list[index].lba);
        }
        EXPECT_EQ(lbas, r.lbas);
    }
}

// The grown list of a SCSI drive is asked for in the physical sector format
// (5) on hard drives; solid-state drives ask for long blocks (3) when their
// maximum LBA is above FFFFFFFFh, else short blocks (0).
TEST(GrownListCount, DefectFormatAsked)
{
    struct formatCase
    {
        uint16_t rotation;
        uint64_t maxLba;
        uint8_t format;
    };
    const std::vector<formatCase> cases {
        {7200, 0xFFFFFFFF, 5}, {1, 0xFFFFFFFF, 0}, {1, UINT64_C(0x100000000), 3},
    };
    for (const formatCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rotation) + " " + std::to_string(c.maxLba));
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZS0400NM001", "ZSS0001", "E004");
        spec.rotationRate = c.rotation;
        spec.maxLba = c.maxLba;
        sim::SimDrive& disk = host.add_Drive(spec);
        disk.grownDefectLbas.assign(6, 77);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        disk.log.clear();
        uint32_t count = 0;
        EXPECT_EQ(get_Grown_List_Count(device.get(), &count), STATUS_SUCCESS);
        EXPECT_EQ(count, 6u);
        ASSERT_FALSE(disk.log.empty());
        EXPECT_EQ(disk.log.front().opcode, 0xB7);
        EXPECT_EQ(disk.log.front().bytes[1], 0x08 | c.format);   // grown list only, the format asked
    }
}

TEST(ErrorLbaList, SortRemovesDuplicates)
{
    errorLBA list[] = {{5, REPAIR_FAILED}, {3, NOT_REPAIRED}, {5, SUCCESSFULLY_REPAIRED}};
    uint32_t count = 3;
    sort_Error_LBA_List(list, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[0].errorAddress, 3u);
    EXPECT_EQ(list[1].errorAddress, 5u);
    errorLBA pair[] = {{7, NOT_REPAIRED}, {7, NOT_REPAIRED}};
    count = 2;
    sort_Error_LBA_List(pair, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(is_LBA_In_Error_List(list, 2, 5));
    EXPECT_FALSE(is_LBA_In_Error_List(list, 1, 5));
}

TEST_F(DefectRepair, RepairWritesTheWholePhysicalSector)
{
    auto device = open(sata_Spec(0));
    drive->unreadableLbas = {1003};
    errorLBA entry{1003, NOT_REPAIRED};
    EXPECT_EQ(repair_LBA(device.get(), &entry, false, true, false), STATUS_SUCCESS);
    EXPECT_EQ(entry.errorAddress, 1000u);
    EXPECT_EQ(entry.repairStatus, SUCCESSFULLY_REPAIRED);
    EXPECT_EQ(writes(), (Writes{{1000, 8}}));

    // An LBA off the drive is not written.
    errorLBA beyond{7814037168, NOT_REPAIRED};
    EXPECT_EQ(repair_LBA(device.get(), &beyond, false, true, false), STATUS_BAD_PARAMETER);
    EXPECT_EQ(beyond.repairStatus, NOT_REPAIRED);
    EXPECT_EQ(writes().size(), 1u);
}

namespace
{
struct repairGeometry
{
    const char* name;
    bool sas;
    uint32_t logical;
    uint32_t physical;
    uint64_t maxLba;
    uint16_t lowestAligned = 0;   // the first LBA that starts a physical sector
};

sim::SimDriveSpec spec_Of(const repairGeometry& g)
{
    sim::SimDriveSpec spec = g.sas ? sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004") : sata_Spec(0);
    spec.logicalBlockSize = g.logical;
    spec.physicalBlockSize = g.physical;
    spec.maxLba = g.maxLba;
    spec.lowestAlignedLba = g.lowestAligned;
    if (!g.sas)
    {
        spec.identify.clear();   // built again for this geometry
        sim::complete_Images(spec);
    }
    return spec;
}

Writes writes(const sim::SimDrive& drive)
{
    Writes out;
    for (const auto& write : drive.writes)
    {
        out.emplace_back(write.lba, write.blocks);
    }
    return out;
}

using Entries = std::vector<std::pair<uint64_t, eRepairStatus>>;

// One self-test loop (error limit 10, a list of 8 entries): its result, the
// writes the drive received and the entries the loop listed.
struct loopRun
{
    opStatus status;
    Writes writes;
    Entries entries;
};

loopRun run_Loop(tDevice& device, const sim::SimDrive& drive)
{
    std::vector<errorLBA> list(8, errorLBA{UINT64_MAX, NOT_REPAIRED});
    uint64_t used = 0;
    dstAndCleanErrorList handle{list.data(), &used, list.size()};
    loopRun run{run_DST_And_Clean(&device, 10, &handle, nullptr), {}, {}};
    run.writes = writes(drive);
    for (uint64_t index = 0; index < used; ++index)
    {
        run.entries.emplace_back(list[index].errorAddress, list[index].repairStatus);
    }
    return run;
}

// The LBA range of one VERIFY (10) or (16) command.
std::pair<uint64_t, uint32_t> verified_Range(const sim::CommandRecord& record)
{
    const std::span<const uint8_t> cdb(record.bytes);
    if (record.opcode == 0x2F)
    {
        return {get_Be(cdb, 2, 4), static_cast<uint32_t>(get_Be(cdb, 7, 2))};
    }
    return {get_Be(cdb, 2, 8), static_cast<uint32_t>(get_Be(cdb, 10, 4))};
}

// The LBA ranges the drive was asked to verify: SCSI VERIFY (10) and (16),
// ATA READ VERIFY SECTOR(S) EXT.
Writes verified_Ranges(const sim::SimDrive& drive)
{
    Writes out;
    for (const sim::CommandRecord& record : drive.log)
    {
        if (record.protocol == sim::Protocol::Scsi && (record.opcode == 0x2F || record.opcode == 0x8F))
        {
            out.push_back(verified_Range(record));
        }
        if (record.protocol == sim::Protocol::Ata && record.opcode == 0x42)
        {
            const sim::Bytes& r = record.bytes;   // command, feature, count, LBA 7:0 .. 23:0, device, then the EXT bytes
            const uint64_t lba = uint64_t{r[3]} | uint64_t{r[4]} << 8 | uint64_t{r[5]} << 16 | uint64_t{r[9]} << 24 |
                                 uint64_t{r[10]} << 32 | uint64_t{r[11]} << 40;
            const uint32_t count = uint32_t{r[2]} | uint32_t{r[8]} << 8;
            out.emplace_back(lba, count == 0 ? 65536 : count);
        }
    }
    return out;
}
} // namespace

// The whole physical sector of the named LBA is written, on drives with 512-
// and 4096-byte logical sectors and on 512-byte sectors inside 4096-byte
// physical ones; the last physical sector of the drive is repaired like any
// other, and nothing past the last LBA is written. With LBA 0 one block into
// its physical sector (IDENTIFY word 209 4001h, lowest aligned LBA 7) the
// first sector holds LBAs 0-6 and the last (from 7814037167) the last LBA
// alone; with LBA 0 three blocks in (lowest aligned LBA 5) the first holds
// LBAs 0-4 and the last 7814037165-7814037167: each is written as the drive
// has it, never with an LBA of the sector beside it.
TEST(SectorRepairGeometry, WholePhysicalSectorUpToTheLastOne)
{
    struct repairCase
    {
        uint64_t requested;
        opStatus status;
        Writes writes;   // also the aligned LBA, when one was written
    };
    struct geometryCase
    {
        repairGeometry geometry;
        std::vector<repairCase> cases;
    };
    std::vector<geometryCase> geometries {
        {{"SATA 512 native", false, 512, 512, 7814037167},
         {{1003, STATUS_SUCCESS, {{1003, 1}}},
          {7814037167, STATUS_SUCCESS, {{7814037167, 1}}},
          {7814037168, STATUS_BAD_PARAMETER, {}}}},
        {{"SATA 512 on 4096", false, 512, 4096, 7814037167},
         {{1003, STATUS_SUCCESS, {{1000, 8}}},
          {7814037167, STATUS_SUCCESS, {{7814037160, 8}}},
          {7814037161, STATUS_SUCCESS, {{7814037160, 8}}},
          {7814037168, STATUS_BAD_PARAMETER, {}}}},
        {{"SATA 4096 native", false, 4096, 4096, 976754645},
         {{1003, STATUS_SUCCESS, {{1003, 1}}},
          {976754645, STATUS_SUCCESS, {{976754645, 1}}},
          {976754646, STATUS_BAD_PARAMETER, {}}}},
        {{"SAS 512 on 4096", true, 512, 4096, 7814037167},
         {{1003, STATUS_SUCCESS, {{1000, 8}}},
          {7814037167, STATUS_SUCCESS, {{7814037160, 8}}},
          {7814037168, STATUS_BAD_PARAMETER, {}}}},
        {{"SAS 4096 native", true, 4096, 4096, 976754645},
         {{1003, STATUS_SUCCESS, {{1003, 1}}},
          {976754645, STATUS_SUCCESS, {{976754645, 1}}},
          {976754646, STATUS_BAD_PARAMETER, {}}}},
    };
    for (const bool sas : {false, true})
    {
        geometries.push_back({{sas ? "SAS 512 on 4096, offset 1" : "SATA 512 on 4096, offset 1", sas, 512, 4096,
                               7814037167, 7},
                              {{0, STATUS_SUCCESS, {{0, 7}}},
                               {3, STATUS_SUCCESS, {{0, 7}}},
                               {6, STATUS_SUCCESS, {{0, 7}}},
                               {7, STATUS_SUCCESS, {{7, 8}}},
                               {1003, STATUS_SUCCESS, {{999, 8}}},
                               {7814037166, STATUS_SUCCESS, {{7814037159, 8}}},
                               {7814037167, STATUS_SUCCESS, {{7814037167, 1}}},
                               {7814037168, STATUS_BAD_PARAMETER, {}}}});
        geometries.push_back({{sas ? "SAS 512 on 4096, offset 3" : "SATA 512 on 4096, offset 3", sas, 512, 4096,
                               7814037167, 5},
                              {{4, STATUS_SUCCESS, {{0, 5}}},
                               {5, STATUS_SUCCESS, {{5, 8}}},
                               {7814037164, STATUS_SUCCESS, {{7814037157, 8}}},
                               {7814037166, STATUS_SUCCESS, {{7814037165, 3}}}}});
    }
    for (const geometryCase& g : geometries)
    {
        for (const repairCase& c : g.cases)
        {
            SCOPED_TRACE(std::string(g.geometry.name) + " LBA " + std::to_string(c.requested));
            sim::SimHost host(make_Test_Scratch_Dir());
            sim::SimDrive& drive = host.add_Drive(spec_Of(g.geometry));
            auto device = sim::new_Device_Record(0);
            ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
            ASSERT_EQ(device->drive_info.deviceBlockSize, g.geometry.logical);
            ASSERT_EQ(device->drive_info.devicePhysicalBlockSize, g.geometry.physical);
            drive.unreadableLbas = {c.requested};
            drive.log.clear();
            errorLBA entry{c.requested, NOT_REPAIRED};
            EXPECT_EQ(repair_LBA(device.get(), &entry, false, true, false), c.status);
            Writes written;
            for (const auto& write : drive.writes)
            {
                written.emplace_back(write.lba, write.blocks);
            }
            EXPECT_EQ(written, c.writes);
            if (c.status == STATUS_SUCCESS)
            {
                EXPECT_EQ(entry.errorAddress, c.writes.front().first);
                EXPECT_EQ(entry.repairStatus, SUCCESSFULLY_REPAIRED);
                EXPECT_TRUE(drive.unreadableLbas.empty());
                // The verify after the write covers the sector written, no more.
                EXPECT_EQ(verified_Ranges(drive), c.writes);
            }
            else
            {
                EXPECT_EQ(entry.repairStatus, NOT_REPAIRED);
            }
        }
    }
}

// A SCSI drive whose write fails is asked to reassign the sector's LBAs;
// a MEDIUM ERROR naming another LBA below the maximum LBA sends the list
// again with that LBA in its place, at most five times in all. A sector
// that ends above FFFFFFFFh goes in 8-byte entries with LONGLBA set.
TEST(SectorRepairReassign, ListsTheDriveWasSent)
{
    // A drive whose LBAs fit the 32-bit INFORMATION field of fixed-format
    // sense, and one with LBAs above FFFFFFFFh.
    constexpr uint64_t MAX_LBA = 1953525167;
    constexpr uint64_t LARGE_MAX_LBA = 7814037167;
    const std::vector<uint64_t> sector {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
    const auto with = [&sector](std::vector<uint64_t> extra) {
        std::vector<uint64_t> list = sector;
        list.insert(list.end(), extra.begin(), extra.end());
        std::sort(list.begin(), list.end());
        return list;
    };
    std::vector<uint64_t> highSector;
    std::vector<uint64_t> lastShortSector;
    for (uint64_t lba = 0; lba < 8; ++lba)
    {
        highSector.push_back(UINT64_C(0x100000000) + lba);
        lastShortSector.push_back(UINT64_C(0xFFFFFFF8) + lba);
    }
    struct reassignCase
    {
        const char* what;
        uint64_t maxLba;
        uint64_t requested;
        std::deque<uint64_t> mediumErrors;
        opStatus status;
        eRepairStatus repair;
        std::vector<std::vector<uint64_t>> lists;
        bool longLba;
    };
    const std::vector<reassignCase> cases {
        {"taken at once", MAX_LBA, 1003, {}, STATUS_SUCCESS, SUCCESSFULLY_REPAIRED, {sector}, false},
        {"named LBA after the sector", MAX_LBA, 1003, {2000}, STATUS_SUCCESS, SUCCESSFULLY_REPAIRED,
         {sector, with({2000})}, false},
        {"named LBA before the sector", MAX_LBA, 1003, {500}, STATUS_SUCCESS, SUCCESSFULLY_REPAIRED,
         {sector, with({500})}, false},
        {"named LBA one below the maximum", MAX_LBA, 1003, {MAX_LBA - 1}, STATUS_SUCCESS, SUCCESSFULLY_REPAIRED,
         {sector, with({MAX_LBA - 1})}, false},
        {"named LBA at the maximum, the drive's last", MAX_LBA, 1003, {MAX_LBA}, STATUS_SUCCESS,
         SUCCESSFULLY_REPAIRED, {sector, with({MAX_LBA})}, false},
        {"named LBA one past the maximum: not sent again", MAX_LBA, 1003, {MAX_LBA + 1}, STATUS_FAILURE,
         REPAIR_FAILED, {sector}, false},
        {"five commands at most", MAX_LBA, 1003, {2000, 2001, 2002, 2003, 2004, 2005}, STATUS_FAILURE, REPAIR_FAILED,
         {sector, with({2000}), with({2000, 2001}), with({2000, 2001, 2002}), with({2000, 2001, 2002, 2003})},
         false},
        {"sector ending at FFFFFFFFh", LARGE_MAX_LBA, 0xFFFFFFFB, {}, STATUS_SUCCESS, SUCCESSFULLY_REPAIRED,
         {lastShortSector}, false},
        {"sector starting at 100000000h", LARGE_MAX_LBA, 0x100000003, {}, STATUS_SUCCESS, SUCCESSFULLY_REPAIRED,
         {highSector}, true},
    };
    for (const reassignCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(spec_Of({"SAS 512 on 4096", true, 512, 4096, c.maxLba}));
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        for (const int write : {0x2A, 0x8A})
        {
            drive.add_Fault(sim::sense_Fault(0x03, 0x0C, 0x00).on_Scsi(write));   // write error
        }
        drive.unreadableLbas = {c.requested};
        drive.reassignMediumErrors = c.mediumErrors;
        drive.log.clear();
        errorLBA entry{c.requested, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, false, false, false), c.status);
        EXPECT_EQ(entry.repairStatus, c.repair);
        EXPECT_EQ(drive.reassignLists, c.lists);
        EXPECT_TRUE(drive.writes.empty());
        std::vector<bool> longLbaBits;
        std::vector<std::pair<uint64_t, uint32_t>> verified;
        for (const sim::CommandRecord& record : drive.log)
        {
            if (record.protocol != sim::Protocol::Scsi)
            {
                continue;
            }
            if (record.opcode == 0x07)
            {
                longLbaBits.push_back((record.bytes[1] & 0x02) != 0);
            }
            if (record.opcode == 0x2F || record.opcode == 0x8F)
            {
                verified.push_back(verified_Range(record));
            }
        }
        EXPECT_EQ(longLbaBits, std::vector<bool>(c.lists.size(), c.longLba));
        // After a reassignment the drive took, the sector is verified.
        ASSERT_FALSE(c.lists.empty());
        if (c.status == STATUS_SUCCESS)
        {
            ASSERT_FALSE(verified.empty());
            EXPECT_EQ(verified.back(), std::make_pair(c.lists.front().front(), 8u));
        }
    }
}

// On a drive whose LBA 0 lies one block into its physical sector (lowest
// aligned LBA 7), a write that fails has the drive reassign the LBAs of the
// sector it has: LBAs 0-6 for the partial first one, the last LBA alone for
// the last; the sector is verified as far as it goes.
TEST(SectorRepairReassign, ThePartialFirstAndLastSectorsAsTheDriveHasThem)
{
    constexpr uint64_t TOP = 7814037167;
    struct row
    {
        uint64_t requested;
        std::vector<uint64_t> list;
    };
    const row rows[] = {
        {3, {0, 1, 2, 3, 4, 5, 6}},
        {7, {7, 8, 9, 10, 11, 12, 13, 14}},
        {TOP, {TOP}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.requested);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(spec_Of({"SAS 512 on 4096, offset 1", true, 512, 4096, TOP, 7}));
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        for (const int write : {0x2A, 0x8A})
        {
            drive.add_Fault(sim::sense_Fault(0x03, 0x0C, 0x00).on_Scsi(write));   // write error
        }
        drive.unreadableLbas = {r.requested};
        drive.log.clear();
        errorLBA entry{r.requested, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, false, false, false), STATUS_SUCCESS);
        EXPECT_EQ(entry.errorAddress, r.list.front());
        EXPECT_EQ(drive.reassignLists, std::vector<std::vector<uint64_t>>{r.list});
        const Writes verified = verified_Ranges(drive);
        ASSERT_FALSE(verified.empty());
        EXPECT_EQ(verified.back(), std::make_pair(r.list.front(), static_cast<uint32_t>(r.list.size())));
    }
    // One past the last LBA lies in no sector of the drive: nothing is
    // written or reassigned for it.
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDrive& drive = host.add_Drive(spec_Of({"SAS 512 on 4096, offset 1", true, 512, 4096, TOP, 7}));
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    errorLBA past{TOP + 1, NOT_REPAIRED};
    EXPECT_EQ(repair_LBA(device.get(), &past, false, false, false), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(drive.writes.empty());
    EXPECT_TRUE(drive.reassignLists.empty());
}

// A MEDIUM ERROR to REASSIGN BLOCKS whose INFORMATION field is not marked
// valid (fixed-format sense with byte 0 70h, the field 0) names no LBA: the
// list is not sent again, with LBA 0 or any other added.
TEST(SectorRepairReassign, AMediumErrorWithoutValidInformationNamesNoLba)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDrive& drive = host.add_Drive(spec_Of({"SAS 512 on 4096", true, 512, 4096, 1953525167}));
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    for (const int command : {0x2A, 0x8A})
    {
        drive.add_Fault(sim::sense_Fault(0x03, 0x0C, 0x00).on_Scsi(command));   // write error
    }
    drive.add_Fault(sim::sense_Fault(0x03, 0x32, 0x00).on_Scsi(0x07));   // no defect spare location available
    drive.unreadableLbas = {1003};
    drive.log.clear();
    errorLBA entry{1003, NOT_REPAIRED};
    EXPECT_EQ(repair_LBA(device.get(), &entry, false, false, false), STATUS_FAILURE);
    EXPECT_EQ(entry.repairStatus, REPAIR_FAILED);
    EXPECT_EQ(std::count_if(drive.log.begin(), drive.log.end(),
                            [](const sim::CommandRecord& record) {
                                return record.protocol == sim::Protocol::Scsi && record.opcode == 0x07;
                            }),
              1);
    EXPECT_TRUE(drive.writes.empty());
}

// Whether a SCSI drive reallocates by itself: AWRE (write, bit 7) and ARRE
// (read, bit 6) of byte 2 of the read-write error recovery page 01h, whose
// code (bits 5:0) must be 01h and length 0Ah; from MODE SENSE (10), else
// (6). ATA drives reallocate on reads, NVMe drives on both.
TEST(AutomaticReallocation, FromTheErrorRecoveryPage)
{
    struct pageCase
    {
        const char* what;
        sim::Bytes page;   // empty: no page 01h
        bool sixByteOnly;
        opStatus status;
        bool read, write;
        int32_t returned = -1;   // bytes the MODE SENSE that answers moves; -1: all
    };
    const sim::Bytes both {0x01, 0x0A, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<pageCase> cases {
        {"AWRE and ARRE", {0x01, 0x0A, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, STATUS_SUCCESS, true, true},
        {"AWRE", {0x01, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, STATUS_SUCCESS, false, true},
        {"ARRE", {0x01, 0x0A, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, STATUS_SUCCESS, true, false},
        {"PS bit beside the code", {0x81, 0x0A, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, STATUS_SUCCESS, true, false},
        {"MODE SENSE (6) only", {0x01, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, STATUS_SUCCESS, false, true},
        {"page length 0Bh", {0x01, 0x0B, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, STATUS_NOT_SUPPORTED, false,
         false},
        {"no page", {}, false, STATUS_NOT_SUPPORTED, false, false},
        {"another page's code", {0x02, 0x0A, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, STATUS_NOT_SUPPORTED, false,
         false},
        {"header only", both, false, STATUS_FAILURE, false, false, 8},
        {"page header without the reallocation byte", both, false, STATUS_FAILURE, false, false, 10},
        {"reallocation byte the last one back", both, false, STATUS_SUCCESS, true, true, 11},
        {"MODE SENSE (6): header only", both, true, STATUS_FAILURE, false, false, 4},
        {"MODE SENSE (6): page header without the reallocation byte", both, true, STATUS_FAILURE, false, false, 6},
    };
    for (const pageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.modePages.erase(0x0100);
        if (!c.page.empty())
        {
            spec.modePages[0x0100] = c.page;
        }
        sim::SimDrive& drive = host.add_Drive(spec);
        if (c.sixByteOnly)
        {
            drive.add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x5A));
        }
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (c.returned >= 0)
        {
            drive.add_Fault(
                sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Scsi(c.sixByteOnly ? 0x1A : 0x5A));
        }
        bool read = true;
        bool write = true;
        EXPECT_EQ(get_Automatic_Reallocation_Support(device.get(), &read, &write), c.status);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(write, c.write);
    }
    for (const bool nvme : {false, true})
    {
        sim::SimHost host(make_Test_Scratch_Dir());
        host.add_Drive(nvme ? sim::nvme_Drive("KVN1000 NVMe", "NVREP001", "NV01") : sata_Spec(0));
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device(nvme ? "/dev/nvme0n1" : "/dev/sg0", device.get()), STATUS_SUCCESS);
        bool read = false;
        bool write = !nvme;
        EXPECT_EQ(get_Automatic_Reallocation_Support(device.get(), &read, &write), STATUS_SUCCESS);
        EXPECT_TRUE(read);
        EXPECT_EQ(write, nvme);
    }
}

// The repair path the reallocation flags choose: with write reallocation a
// sector that reads is only verified, never written; one that does not read
// is written; with read reallocation alone the sector is written without a
// read first.
TEST(SectorRepairPath, ChosenByTheReallocationFlags)
{
    struct pathCase
    {
        const char* what;
        bool readRealloc, writeRealloc;
        bool unreadable;
        Writes writes;
        bool readFirst;
    };
    const std::vector<pathCase> cases {
        {"write reallocation, sector reads", false, true, false, {}, true},
        {"write reallocation, sector does not read", false, true, true, {{1000, 8}}, true},
        {"read reallocation", true, false, true, {{1000, 8}}, false},
        {"read reallocation, sector reads", true, false, false, {{1000, 8}}, false},
    };
    for (const pathCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004"));
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (c.unreadable)
        {
            drive.unreadableLbas = {1003};
        }
        drive.log.clear();
        errorLBA entry{1003, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, false, c.readRealloc, c.writeRealloc), STATUS_SUCCESS);
        Writes written;
        for (const auto& write : drive.writes)
        {
            written.emplace_back(write.lba, write.blocks);
        }
        EXPECT_EQ(written, c.writes);
        bool read = false;
        std::vector<std::pair<uint64_t, uint32_t>> verified;
        for (const sim::CommandRecord& record : drive.log)
        {
            read = read || record.opcode == 0x28 || record.opcode == 0x88;
            if (record.opcode == 0x2F || record.opcode == 0x8F)
            {
                verified.push_back(verified_Range(record));
            }
        }
        EXPECT_EQ(read, c.readFirst);
        EXPECT_EQ(verified, (std::vector<std::pair<uint64_t, uint32_t>>{{1000, 8}}));
        EXPECT_EQ(entry.repairStatus, SUCCESSFULLY_REPAIRED);
    }
}

TEST_F(DefectRepair, RefusedWriteIsReportedNotWorkedAround)
{
    auto device = open(sata_Spec(0));
    drive->add_Fault(sim::ioctl_Error_Fault(EACCES).on_Scsi(0x85));
    const size_t before = drive->log.size();
    errorLBA entry{2000, NOT_REPAIRED};
    EXPECT_EQ(repair_LBA(device.get(), &entry, false, true, false), STATUS_PERMISSION_DENIED);
    EXPECT_EQ(entry.repairStatus, REPAIR_ACCESS_DENIED);
    EXPECT_TRUE(drive->writes.empty());
    size_t sent = 0;
    for (size_t index = before; index < drive->log.size(); ++index)
    {
        sent += drive->log[index].protocol == sim::Protocol::Scsi;
    }
    EXPECT_EQ(sent, 1u);   // one refused command, no second try by another road
}

TEST_F(DefectRepair, DstAndCleanRepairsWhatTheSelfTestNames)
{
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 5000003);
    auto device = open(spec);
    drive->unreadableLbas = {5000003, 5000100};
    drive->nextSelfTestScripts = {{0xF9, 0x70}, {0x00}};
    std::vector<errorLBA> list(8, errorLBA{UINT64_MAX, NOT_REPAIRED});
    uint64_t used = 0;
    dstAndCleanErrorList handle{list.data(), &used, list.size()};
    bool repaired = false;
    EXPECT_EQ(run_DST_And_Clean(device.get(), 10, &handle, &repaired), STATUS_SUCCESS);
    EXPECT_TRUE(repaired);
    ASSERT_EQ(used, 2u);
    EXPECT_EQ(list[0].errorAddress, 5000000u);
    EXPECT_EQ(list[0].repairStatus, SUCCESSFULLY_REPAIRED);
    EXPECT_EQ(list[1].errorAddress, 5000096u);   // found reading around the first
    EXPECT_EQ(list[1].repairStatus, SUCCESSFULLY_REPAIRED);
    EXPECT_EQ(writes(), (Writes{{5000000, 8}, {5000096, 8}}));
    EXPECT_EQ(drive->selfTestCommands, (std::vector<uint8_t>{0x01, 0x01}));
}

namespace
{
// run_DST_And_Clean on a SATA drive of 512-byte physical sectors whose first
// short self-test fails reading `failing` (unreadable until written) and whose
// next one passes: the loop's status, what it printed at verbosity 0, the
// drive's writes and the READ VERIFY SECTORS EXT commands it received (LBA
// in the six LBA registers, count in the count registers).
struct dstRun
{
    opStatus status;
    std::string text;
    Writes writes;
    std::vector<std::pair<uint64_t, uint32_t>> verified;
};

dstRun run_Dst_Failing_At(uint64_t failing)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.physicalBlockSize = 512;
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, failing);
    sim::SimDrive& drive = host.add_Drive(spec);
    auto device = sim::new_Device_Record(0);
    EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    drive.unreadableLbas = {failing};
    drive.nextSelfTestScripts = {{0x70}, {0x00}};
    std::vector<errorLBA> list(4, errorLBA{UINT64_MAX, NOT_REPAIRED});
    uint64_t used = 0;
    dstAndCleanErrorList handle{list.data(), &used, list.size()};
    drive.log.clear();
    dstRun run{};
    testing::internal::CaptureStdout();
    run.status = run_DST_And_Clean(device.get(), 10, &handle, nullptr);
    run.text = testing::internal::GetCapturedStdout();
    run.writes = writes(drive);
    for (const sim::CommandRecord& record : drive.log)
    {
        const sim::Bytes& r = record.bytes;
        if (record.protocol == sim::Protocol::Ata && record.opcode == 0x42 && r.size() > 11)
        {
            const uint64_t lba = r[3] | static_cast<uint64_t>(r[4]) << 8 | static_cast<uint64_t>(r[5]) << 16 |
                                 static_cast<uint64_t>(r[9]) << 24 | static_cast<uint64_t>(r[10]) << 32 |
                                 static_cast<uint64_t>(r[11]) << 40;
            run.verified.emplace_back(lba, static_cast<uint32_t>(r[8] << 8 | r[2]));
        }
    }
    return run;
}
} // namespace

// After a repair the 10000 LBAs around it are verified: from 5000 below it
// (0 for an LBA up to 5000), and near the end of the drive up to and with
// the maximum LBA, the drive's last sector.
TEST(DstAndCleanReadAround, RangeAtTheEndsOfTheDrive)
{
    constexpr uint64_t TOP = 7814037167;
    struct aroundCase
    {
        uint64_t failing;
        std::pair<uint64_t, uint32_t> verified;
    };
    const std::vector<aroundCase> cases {
        {100, {0, 10000}},
        {5000, {0, 10000}},
        {5001, {1, 10000}},
        {TOP - 5000, {TOP - 10000, 10000}},
        {TOP - 4999, {TOP - 9999, 10000}},
        {TOP - 1, {TOP - 5001, 5002}},
        {TOP, {TOP - 5000, 5001}},
    };
    for (const aroundCase& c : cases)
    {
        SCOPED_TRACE(c.failing);
        const dstRun run = run_Dst_Failing_At(c.failing);
        EXPECT_EQ(run.status, STATUS_SUCCESS);
        EXPECT_EQ(run.writes, (Writes{{c.failing, 1}}));
        // The repair's own verify of the sector, then the range around it.
        EXPECT_EQ(run.verified, (std::vector<std::pair<uint64_t, uint32_t>>{{c.failing, 1}, c.verified}));
    }
}

// A self-test that fails at the drive's last LBA has it rewritten; one that
// names an LBA past it ends the loop in failure with nothing written or
// verified, and says which LBA it left whatever the verbosity.
TEST(DstAndCleanReadAround, AFailingLbaPastTheLastOneIsNamedAndLeft)
{
    constexpr uint64_t TOP = 7814037167;
    const dstRun last = run_Dst_Failing_At(TOP);
    EXPECT_EQ(last.status, STATUS_SUCCESS);
    EXPECT_EQ(last.text, "");
    EXPECT_EQ(last.writes, (Writes{{TOP, 1}}));
    const dstRun past = run_Dst_Failing_At(TOP + 1);
    EXPECT_EQ(past.status, STATUS_FAILURE);
    EXPECT_EQ(past.text, "Self-test LBA 7814037168 lies past the drive's last LBA 7814037167: not rewritten.\n");
    EXPECT_EQ(past.writes, Writes{});
    EXPECT_TRUE(past.verified.empty());
}

TEST_F(DefectRepair, DstAndCleanFailuresWriteNothing)
{
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 5000003);
    auto device = open(spec);
    std::vector<errorLBA> list(4, errorLBA{UINT64_MAX, NOT_REPAIRED});
    uint64_t used = 0;
    dstAndCleanErrorList handle{list.data(), &used, list.size()};

    drive->refuseSelfTest = true;   // the test cannot start
    EXPECT_EQ(run_DST_And_Clean(device.get(), 10, &handle, nullptr), STATUS_FAILURE);

    drive->refuseSelfTest = false;   // the progress cannot be read
    drive->nextSelfTestScripts = {{0xF9, 0x70}};
    drive->add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Ata(0xB0, 0xD0).after(2));
    EXPECT_EQ(run_DST_And_Clean(device.get(), 10, &handle, nullptr), STATUS_FAILURE);
    drive->faults.clear();

    // An error limit of 0: the first failing LBA is listed, not repaired.
    drive->nextSelfTestScripts = {{0x70}};
    EXPECT_EQ(run_DST_And_Clean(device.get(), 0, &handle, nullptr), STATUS_FAILURE);
    ASSERT_EQ(used, 1u);
    EXPECT_EQ(list[0].errorAddress, 5000003u);
    EXPECT_EQ(list[0].repairStatus, NOT_REPAIRED);

    EXPECT_TRUE(drive->writes.empty());
}

// A verify that looks for bad sectors names one only when the drive answers
// with a medium error naming an LBA of the range (2000-2007 here, one
// physical sector): at its first and last LBA, not one below or one past;
// never for an abort, an uncorrectable error that is also an abort or comes
// with a device fault, a time-out or a failed ioctl. A medium error without
// an LBA (as some virtual SCSI disks answer) names the physical sector verified by
// its first LBA, never an LBA of a range whose answer was an abort. A 48-bit
// command's LBA takes bits 47:24 from the extended registers; a 28-bit
// command's takes bits 27:24 from the device register's low nibble,
// whichever sense form carries the registers.
TEST(BadSectorSearch, VerifyNamesABadSectorOnlyForAMediumErrorInItsRange)
{
    constexpr uint64_t NONE = UINT64_MAX;
    const struct
    {
        const char* name;
        bool scsi;
        std::vector<sim::FaultRule> faults;
        std::vector<uint64_t> unreadable;
        bool answered;   // SUCCESS: every block read, or a bad sector named
        uint64_t bad;
        uint64_t first = 2000;   // the range verified: 8 LBAs from here
        bool lba28 = false;       // a drive of 28-bit addressing
        bool fixedSense = false;  // SAT answers in fixed-format sense
    } rows[] = {
        {"ATA: every block reads", false, {}, {}, true, NONE},
        {"ATA: unreadable 2005", false, {}, {2005}, true, 2005},
        {"ATA: uncorrectable at the first LBA", false, {sim::ata_Error_Fault(0x51, 0x40).naming(2000)}, {},
         true, 2000},
        {"ATA: uncorrectable at the last LBA", false, {sim::ata_Error_Fault(0x51, 0x40).naming(2007)}, {},
         true, 2007},
        {"ATA: uncorrectable one below", false, {sim::ata_Error_Fault(0x51, 0x40).naming(1999)}, {},
         false, NONE},
        {"ATA: uncorrectable one past", false, {sim::ata_Error_Fault(0x51, 0x40).naming(2008)}, {},
         false, NONE},
        {"ATA: abort", false, {sim::ata_Error_Fault(0x51, 0x04).naming(2003)}, {}, false, NONE},
        {"ATA: uncorrectable and abort", false, {sim::ata_Error_Fault(0x51, 0x44).naming(2003)}, {}, false,
         NONE},
        {"ATA: uncorrectable with a device fault", false, {sim::ata_Error_Fault(0x71, 0x40).naming(2003)}, {},
         false, NONE},
        {"ATA: time-out", false, {sim::timeout_Fault()}, {}, false, NONE},
        {"ATA: failed ioctl", false, {sim::ioctl_Error_Fault(EIO)}, {}, false, NONE},
        {"SCSI: unreadable 2005", true, {}, {2005}, true, 2005},
        {"SCSI: medium error without an LBA", true, {sim::sense_Fault(0x03, 0x11, 0x00)}, {}, true, 2000},
        {"SCSI: aborted command", true, {sim::sense_Fault(0x0B, 0x00, 0x06)}, {}, false, NONE},
        // Over LBAs 0-7 an answer without an LBA must not read as LBA 0.
        {"ATA: abort over LBAs 0-7", false, {sim::ata_Error_Fault(0x51, 0x04)}, {}, false, NONE, 0},
        {"SCSI: medium error without an LBA over LBAs 0-7", true, {sim::sense_Fault(0x03, 0x11, 0x00)}, {}, true,
         0, 0},
        // 48-bit: LBA 31:24 ABh and 39:32 01h from the extended registers.
        {"ATA: unreadable 1ABCDEF05", false, {}, {0x1ABCDEF05}, true, 0x1ABCDEF05, 0x1ABCDEF00},
        {"ATA: uncorrectable at 1ABCDEF07", false, {sim::ata_Error_Fault(0x51, 0x40).naming(0x1ABCDEF07)}, {},
         true, 0x1ABCDEF07, 0x1ABCDEF00},
        {"ATA: uncorrectable at 1ABCDEF08, one past", false,
         {sim::ata_Error_Fault(0x51, 0x40).naming(0x1ABCDEF08)}, {}, false, NONE, 0x1ABCDEF00},
        // 28-bit: LBA 27:24 (Ah) from the device register, 23:0 from LBA
        // low, mid and high.
        {"ATA 28-bit: unreadable 0ABCDEF5", false, {}, {0x0ABCDEF5}, true, 0x0ABCDEF5, 0x0ABCDEF0, true},
        {"ATA 28-bit, fixed sense: unreadable 0ABCDEF5", false, {}, {0x0ABCDEF5}, true, 0x0ABCDEF5, 0x0ABCDEF0,
         true, true},
        {"ATA 28-bit: uncorrectable at the first LBA", false, {sim::ata_Error_Fault(0x51, 0x40).naming(0x0ABCDEF0)},
         {}, true, 0x0ABCDEF0, 0x0ABCDEF0, true},
        {"ATA 28-bit: uncorrectable at the last LBA", false, {sim::ata_Error_Fault(0x51, 0x40).naming(0x0ABCDEF7)},
         {}, true, 0x0ABCDEF7, 0x0ABCDEF0, true},
        {"ATA 28-bit: uncorrectable one below", false, {sim::ata_Error_Fault(0x51, 0x40).naming(0x0ABCDEEF)}, {},
         false, NONE, 0x0ABCDEF0, true},
        {"ATA 28-bit: uncorrectable one past", false, {sim::ata_Error_Fault(0x51, 0x40).naming(0x0ABCDEF8)}, {},
         false, NONE, 0x0ABCDEF0, true},
        // LBA 27:24 zero: the device register's upper nibble (the LBA bit
        // among it) is no part of the address.
        {"ATA 28-bit: unreadable 00BCDEF5", false, {}, {0x00BCDEF5}, true, 0x00BCDEF5, 0x00BCDEF0, true},
        {"ATA 28-bit, fixed sense: unreadable 00BCDEF5", false, {}, {0x00BCDEF5}, true, 0x00BCDEF5, 0x00BCDEF0,
         true, true},
        // The range crosses from LBA 27:24 Ah to Bh: the error names the
        // nibble of its own LBA, not the one the command was sent with.
        {"ATA 28-bit: unreadable 0B000001 over 0AFFFFFC-0B000003", false, {}, {0x0B000001}, true, 0x0B000001,
         0x0AFFFFFC, true},
        {"ATA 28-bit, fixed sense: unreadable 0B000001 over 0AFFFFFC-0B000003", false, {}, {0x0B000001}, true,
         0x0B000001, 0x0AFFFFFC, true, true},
        // 0ABCDEF3 shares bits 23:0 with the range 00BCDEF0-00BCDEF7 but lies
        // outside it.
        {"ATA 28-bit: uncorrectable at 0ABCDEF3 over 00BCDEF0-00BCDEF7", false,
         {sim::ata_Error_Fault(0x51, 0x40).naming(0x0ABCDEF3)}, {}, false, NONE, 0x00BCDEF0, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = row.scsi ? sim::nas_Sas_Hdd() : row.lba28 ? sata_28_Bit_Spec() : sata_Spec(0);
        spec.descriptorSense = !row.fixedSense;
        tDevice& device = bench.open(spec, "/dev/sg0");
        ASSERT_EQ(device.drive_info.ata_Options.fortyEightBitAddressSupported, !row.scsi && !row.lba28);
        sim::SimDrive& disk = *bench.drive;
        disk.unreadableLbas = {row.unreadable.begin(), row.unreadable.end()};
        for (sim::FaultRule fault : row.faults)
        {
            // READ VERIFY SECTORS (EXT)
            disk.add_Fault(row.scsi ? fault.on_Scsi(-1) : fault.on_Ata(row.lba28 ? 0x40 : 0x42));
        }
        uint64_t bad = 0;
        bool mediumError = !row.answered;
        EXPECT_EQ(verify_For_Bad_LBA(&device, false, row.first, 8, &bad, &mediumError) == STATUS_SUCCESS,
                  row.answered);
        EXPECT_EQ(bad, row.bad);
        EXPECT_EQ(mediumError, row.bad != NONE);
    }
}

// What an earlier command left in the registers names nothing: a verify
// that times out after one that met an uncorrectable sector names no sector.
TEST_F(DefectRepair, AVerifyIsJudgedByItsOwnAnswer)
{
    auto device = open(sata_Spec(0));
    drive->unreadableLbas = {2003};
    uint64_t bad = 0;
    bool mediumError = false;
    ASSERT_EQ(verify_For_Bad_LBA(device.get(), false, 2000, 8, &bad, &mediumError), STATUS_SUCCESS);
    ASSERT_EQ(bad, 2003u);
    drive->add_Fault(sim::timeout_Fault().on_Ata(0x42));
    EXPECT_NE(verify_For_Bad_LBA(device.get(), false, 2000, 8, &bad, &mediumError), STATUS_SUCCESS);
    EXPECT_EQ(bad, UINT64_MAX);
    EXPECT_FALSE(mediumError);
}

// A medium error whose answer names no LBA (SCSI sense without a valid
// INFORMATION field, every NVMe completion) names a sector only by the
// verify that met it, and only where that verify covers one physical sector:
// one LBA or all eight of 2000-2007 on the 512e drives, not nine, not 8 that
// straddle two sectors; over a longer range it tells only that a sector of
// it is bad. A failure that is no medium error names nothing, whatever the
// range: an NVMe abort, another media status (write fault, guard check), the
// Unrecovered Read Error's code under the generic status code type.
TEST(BadSectorSearch, AMediumErrorWithoutAnLbaNamesTheSectorVerified)
{
    constexpr uint64_t NONE = UINT64_MAX;
    const struct
    {
        const char* name;
        bool nvme;
        sim::FaultRule fault;
        uint64_t first;
        uint32_t count;
        bool answered;
        bool mediumError;
        uint64_t bad;
    } rows[] = {
        {"SCSI: one LBA", false, sim::sense_Fault(0x03, 0x11, 0x00), 2007, 1, true, true, 2007},
        {"SCSI: the physical sector 2000-2007", false, sim::sense_Fault(0x03, 0x11, 0x00), 2000, 8, true, true, 2000},
        {"SCSI: nine LBAs 2000-2008", false, sim::sense_Fault(0x03, 0x11, 0x00), 2000, 9, true, true, NONE},
        {"SCSI: 2004-2011 across two sectors", false, sim::sense_Fault(0x03, 0x11, 0x00), 2004, 8, true, true, NONE},
        {"SCSI: 7003 LBAs from 0", false, sim::sense_Fault(0x03, 0x11, 0x00), 0, 7003, true, true, NONE},
        {"SCSI: aborted command over one sector", false, sim::sense_Fault(0x0B, 0x00, 0x06), 2000, 8, false, false,
         NONE},
        {"NVMe: unrecovered read error over one block", true, sim::nvme_Status_Fault(2, 0x81), 2003, 1, true, true,
         2003},
        {"NVMe: unrecovered read error over 7003 blocks", true, sim::nvme_Status_Fault(2, 0x81), 0, 7003, true, true,
         NONE},
        {"NVMe: command abort requested", true, sim::nvme_Status_Fault(0, 0x07), 2003, 1, false, false, NONE},
        {"NVMe: write fault", true, sim::nvme_Status_Fault(2, 0x80), 2003, 1, false, false, NONE},
        {"NVMe: guard check error", true, sim::nvme_Status_Fault(2, 0x82), 2003, 1, false, false, NONE},
        {"NVMe: generic status 81h", true, sim::nvme_Status_Fault(0, 0x81), 2003, 1, false, false, NONE},
        {"NVMe: failed ioctl", true, sim::ioctl_Error_Fault(EIO), 2003, 1, false, false, NONE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = row.nvme ? sim::nvme_Ssd() : sim::nas_Sas_Hdd();
        tDevice& device = bench.open(spec, row.nvme ? "/dev/nvme0n1" : "/dev/sg0");
        sim::FaultRule fault = row.fault;
        bench.drive->add_Fault(row.nvme ? fault.on_Nvme_Io(-1) : fault.on_Scsi(-1));
        uint64_t bad = 0;
        bool mediumError = !row.mediumError;
        EXPECT_EQ(verify_For_Bad_LBA(&device, false, row.first, row.count, &bad, &mediumError) == STATUS_SUCCESS,
                  row.answered);
        EXPECT_EQ(mediumError, row.mediumError);
        EXPECT_EQ(bad, row.bad);
    }
}

// A SAT layer that answers a failed READ VERIFY with sense codes alone (no
// ATA Status Return descriptor, or fixed sense without one) gives no LBA: the
// registers it stands for hold the command's codes, not the drive's answer, so
// the medium error names only the one physical sector the verify covered.
TEST(BadSectorSearch, AMediumErrorFromSenseCodesAloneNamesNoLbaOfItsRegisters)
{
    constexpr uint64_t NONE = UINT64_MAX;
    const struct
    {
        const char* name;
        bool descriptorSense;
        uint64_t first;
        uint32_t count;
        bool answered;
        uint64_t bad;
    } rows[] = {
        {"descriptor sense, 7003 LBAs from 0", true, 0, 7003, true, NONE},
        {"descriptor sense, the physical sector 2000-2007", true, 2000, 8, true, 2000},
        {"descriptor sense, 2004-2011 across two sectors", true, 2004, 8, true, NONE},
        {"fixed sense, 7003 LBAs from 0", false, 0, 7003, true, NONE},
        {"fixed sense, the physical sector 2000-2007", false, 2000, 8, true, 2000},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.descriptorSense = row.descriptorSense;
        tDevice& device = bench.open(spec, "/dev/sg0");
        bench.drive->add_Fault(sim::sense_Fault(0x03, 0x11, 0x00).on_Ata(ATA_CMD_READ_VERIFY_SECTORS_EXT));
        uint64_t bad = 0;
        bool mediumError = false;
        EXPECT_EQ(verify_For_Bad_LBA(&device, false, row.first, row.count, &bad, &mediumError) == STATUS_SUCCESS,
                  row.answered);
        EXPECT_TRUE(mediumError);
        EXPECT_EQ(bad, row.bad);
    }
}

// A verify that is never sent (the capacity is unknown, so it is refused
// before any command) names nothing, whatever the command before it ended
// with: after a verify of the unreadable 2003 that met a medium error (NVMe
// Unrecovered Read Error, SCSI MEDIUM ERROR naming 2003) the refused one
// reads none of it as its own answer.
TEST(BadSectorSearch, AVerifyNeverSentNamesNothing)
{
    for (const bool nvme : {true, false})
    {
        SCOPED_TRACE(nvme ? "NVMe" : "SCSI");
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        tDevice& device = bench.open(nvme ? sim::nvme_Ssd() : sim::nas_Sas_Hdd(), nvme ? "/dev/nvme0n1" : "/dev/sg0");
        bench.drive->unreadableLbas = {2003};
        uint64_t bad = UINT64_MAX;
        bool mediumError = false;
        ASSERT_EQ(verify_For_Bad_LBA(&device, false, 2003, 1, &bad, &mediumError), STATUS_SUCCESS);
        ASSERT_TRUE(mediumError);
        ASSERT_EQ(bad, 2003u);
        device.drive_info.deviceMaxLBAUnknown = true;
        bench.drive->log.clear();
        EXPECT_NE(verify_For_Bad_LBA(&device, false, 2003, 1, &bad, &mediumError), STATUS_SUCCESS);
        EXPECT_FALSE(mediumError);
        EXPECT_EQ(bad, UINT64_MAX);
        EXPECT_TRUE(bench.drive->log.empty());
    }
}

// The self-test loop verifies LBAs 0-9999 around the repaired 3000 (named
// 3003 by the self-test); 100 is unreadable there. Only a medium error the
// drive reports makes a sector bad; any other failure of a verify, and a
// rewrite that fails, end the loop with FAILURE and nothing more written.
TEST(BadSectorSearch, DstAndCleanReadsAroundOnlyWhatTheDriveNames)
{
    const struct
    {
        const char* name;
        std::vector<sim::FaultRule> faults;
        opStatus status;
        Writes writes;
        std::vector<std::pair<uint64_t, eRepairStatus>> entries;
    } rows[] = {
        {"no fault", {}, STATUS_SUCCESS, {{3000, 8}, {96, 8}}, {{3000, SUCCESSFULLY_REPAIRED}, {96, SUCCESSFULLY_REPAIRED}}},
        // Verifies: [0] the rewrite of 3000, [1] LBAs 0-9999, [2] LBAs 0-7.
        {"range verify times out", {sim::timeout_Fault().on_Ata(0x42).after(1).times(1)}, STATUS_FAILURE,
         {{3000, 8}}, {{3000, SUCCESSFULLY_REPAIRED}}},
        {"range verify aborted", {sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x42).after(1).times(1)}, STATUS_FAILURE,
         {{3000, 8}}, {{3000, SUCCESSFULLY_REPAIRED}}},
        {"range verify uncorrectable past the range",
         {sim::ata_Error_Fault(0x51, 0x40).naming(10000).on_Ata(0x42).after(1).times(1)}, STATUS_FAILURE,
         {{3000, 8}}, {{3000, SUCCESSFULLY_REPAIRED}}},
        {"LBAs 0-7: failed ioctl", {sim::ioctl_Error_Fault(EIO).on_Ata(0x42).after(2).times(1)}, STATUS_FAILURE,
         {{3000, 8}}, {{3000, SUCCESSFULLY_REPAIRED}}},
        {"LBAs 0-7: aborted", {sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x42).after(2).times(1)}, STATUS_FAILURE,
         {{3000, 8}}, {{3000, SUCCESSFULLY_REPAIRED}}},
        {"LBAs 0-7: uncorrectable at 8", {sim::ata_Error_Fault(0x51, 0x40).naming(8).on_Ata(0x42).after(2).times(1)},
         STATUS_FAILURE, {{3000, 8}}, {{3000, SUCCESSFULLY_REPAIRED}}},
        {"LBAs 0-7: uncorrectable at 7", {sim::ata_Error_Fault(0x51, 0x40).naming(7).on_Ata(0x42).after(2).times(1)},
         STATUS_SUCCESS, {{3000, 8}, {0, 8}, {96, 8}},
         {{3000, SUCCESSFULLY_REPAIRED}, {0, SUCCESSFULLY_REPAIRED}, {96, SUCCESSFULLY_REPAIRED}}},
        {"the rewrite of 96 aborted", {sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x35).after(1).times(1)},
         STATUS_FAILURE, {{3000, 8}}, {{3000, SUCCESSFULLY_REPAIRED}, {96, NOT_REPAIRED}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sata_Spec(0);
        spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 3003);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        tDevice& device = bench.open(spec, "/dev/sg0");
        sim::SimDrive& disk = *bench.drive;
        disk.unreadableLbas = {3003, 100};
        disk.nextSelfTestScripts = {{0x70}, {0x00}};
        for (const sim::FaultRule& fault : row.faults)
        {
            disk.add_Fault(fault);
        }
        const loopRun run = run_Loop(device, disk);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.writes, row.writes);
        EXPECT_EQ(run.entries, row.entries);
    }
}

// The self-test loop on an NVMe drive (512-byte blocks, one per physical
// sector): its short self-test fails reading block 3003, which is rewritten;
// the verify of blocks 0-9999 around it fails with Unrecovered Read Error,
// which names no block, and the walk's verify of block 100 names 100, which
// is rewritten; the next self-test passes. A verify the host had aborted
// names nothing and ends the loop: in the range, or at block 100.
TEST(BadSectorSearch, DstAndCleanWalkOnAnNvmeDriveNamesTheBlockItVerified)
{
    // Reads (the drive has no Verify command): [0] block 3003 before its
    // rewrite, [1] its verify, [2] blocks 0-9999, [3 + b] block b.
    const sim::FaultRule aborted = sim::nvme_Status_Fault(0, 0x07).on_Nvme_Io(0x02).times(1);
    const struct
    {
        const char* name;
        std::vector<sim::FaultRule> faults;
        opStatus status;
        Writes writes;
        std::vector<std::pair<uint64_t, eRepairStatus>> entries;
    } rows[] = {
        {"no fault", {}, STATUS_SUCCESS, {{3003, 1}, {100, 1}},
         {{3003, SUCCESSFULLY_REPAIRED}, {100, SUCCESSFULLY_REPAIRED}}},
        {"range verify aborted", {sim::FaultRule(aborted).after(2)}, STATUS_FAILURE, {{3003, 1}},
         {{3003, SUCCESSFULLY_REPAIRED}}},
        {"block 100 aborted", {sim::FaultRule(aborted).after(103)}, STATUS_FAILURE, {{3003, 1}},
         {{3003, SUCCESSFULLY_REPAIRED}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        tDevice& device = bench.open(sim::nvme_Ssd(), "/dev/nvme0n1");
        sim::SimDrive& disk = *bench.drive;
        disk.unreadableLbas = {3003, 100};
        // Descriptors of 28 bytes from byte 4: the newest first.
        sim::Bytes failed(564, 0);
        failed[4] = 0x17;   // short test, a segment failed
        failed[6] = 0x03;   // NSID and failing LBA valid
        sim::put_Le_Bytes(failed, 16, 1, 4);
        sim::put_Le_Bytes(failed, 20, 3003, 8);
        sim::Bytes passed(564, 0);
        passed[4] = 0x10;   // short test, no error
        disk.nextSelfTestResultsPages = {failed, passed};
        for (const sim::FaultRule& fault : row.faults)
        {
            disk.add_Fault(fault);
        }
        const loopRun run = run_Loop(device, disk);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.writes, row.writes);
        EXPECT_EQ(run.entries, row.entries);
    }
}

// The self-test loop on a SAS drive whose lowest aligned LBA is 7 (its
// first physical sector holds LBAs 0-6) and whose medium errors name no LBA:
// its short self-test fails reading 3005, whose sector 2999-3006 is
// rewritten; the verify of LBAs 0-9999 fails, and the walk verifies 0-6,
// then 7-14, which holds the unreadable 10: that sector is rewritten, and
// the next self-test passes.
TEST(BadSectorSearch, DstAndCleanWalkVerifiesThePartialFirstSectorOnItsOwn)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.lowestAlignedLba = 7;
    sim::DeviceBench bench(make_Test_Scratch_Dir());
    tDevice& device = bench.open(spec, "/dev/sg0");
    sim::SimDrive& disk = *bench.drive;
    disk.unreadableLbas = {3005, 10};
    disk.unreadableUnnamed = true;
    // Short background tests (code 1): the read element failed at 3005, then none failed.
    disk.nextSelfTestResultsPages = {
        sim::scsi_Log_Page(0x10, 0x00, {sim::scsi_Self_Test_Result(0x0001, {0x27, 2, 1000, 3005, 0x03, 0x11, 0x00, 0})}),
        sim::scsi_Log_Page(0x10, 0x00,
                           {sim::scsi_Self_Test_Result(0x0001, {0x20, 3, 1001, UINT64_MAX, 0, 0, 0, 0}),
                            sim::scsi_Self_Test_Result(0x0002, {0x27, 2, 1000, 3005, 0x03, 0x11, 0x00, 0})})};
    const loopRun run = run_Loop(device, disk);
    EXPECT_EQ(run.status, STATUS_SUCCESS);
    EXPECT_EQ(run.writes, (Writes{{2999, 8}, {7, 8}}));
    EXPECT_EQ(run.entries, (Entries{{2999, SUCCESSFULLY_REPAIRED}, {7, SUCCESSFULLY_REPAIRED}}));
}

// A drive whose capacity ends part-way through a physical sector (last LBA
// 7814037163, left so by a maximum-LBA change). The self-test names
// 7814037063: its sector 7814037056 is rewritten, and as fewer than 5000
// LBAs lie above it the loop verifies 7814032056 up to and with the last
// LBA. 7814037100 fails there; the walk in steps of 8 rewrites its sector
// and ends with the 4 LBAs 7814037160-7814037163 of the last sector, never
// asking for a block past the drive's end, which the drive would refuse.
TEST(BadSectorSearch, DstAndCleanWalkEndsWithTheRange)
{
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.maxLba = 7814037163;
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 7814037063);
    sim::DeviceBench bench(make_Test_Scratch_Dir());
    tDevice& device = bench.open(spec, "/dev/sg0");
    sim::SimDrive& disk = *bench.drive;
    disk.unreadableLbas = {7814037063, 7814037100};
    disk.nextSelfTestScripts = {{0x70}, {0x00}};
    const loopRun run = run_Loop(device, disk);
    EXPECT_EQ(run.status, STATUS_SUCCESS);
    EXPECT_EQ(run.writes, (Writes{{7814037056, 8}, {7814037096, 8}}));
    EXPECT_EQ(run.entries.size(), 2u);
}

// The walk after a repair covers the range it verified and no sector past
// it: on the 512e drive the self-test names 3003, its sector 3000 is
// rewritten, LBAs 0-9999 fail at 100, and the walk verifies 0-7, 8-15, ...,
// its last sector 9992-9999 (never 10000), rewriting 96 on the way.
TEST(BadSectorSearch, DstAndCleanWalkEndsWithTheLastSectorOfTheRange)
{
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 3003);
    sim::DeviceBench bench(make_Test_Scratch_Dir());
    tDevice& device = bench.open(spec, "/dev/sg0");
    sim::SimDrive& disk = *bench.drive;
    disk.unreadableLbas = {3003, 100};
    disk.nextSelfTestScripts = {{0x70}, {0x00}};
    disk.log.clear();
    const loopRun run = run_Loop(device, disk);
    EXPECT_EQ(run.status, STATUS_SUCCESS);
    EXPECT_EQ(run.writes, (Writes{{3000, 8}, {96, 8}}));
    const Writes verified = verified_Ranges(disk);
    ASSERT_GE(verified.size(), 3u);
    EXPECT_EQ(verified[1], (std::pair<uint64_t, uint32_t>{0, 10000}));
    EXPECT_EQ(verified[2], (std::pair<uint64_t, uint32_t>{0, 8}));
    EXPECT_EQ(verified.back(), (std::pair<uint64_t, uint32_t>{9992, 8}));
}

// A drive of 8000 LBAs (last LBA 7999), fewer than the 10000 around a
// repaired LBA: the self-test names 1003, its sector 1000 is rewritten, and
// the loop verifies LBAs 0-7999, the whole drive and nothing past it. 7990
// fails there; the walk rewrites its sector 7984-7991, and the next
// self-test passes.
TEST(BadSectorSearch, DstAndCleanOnADriveOfFewerLbasThanTheRange)
{
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.maxLba = 7999;
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 1003);
    sim::DeviceBench bench(make_Test_Scratch_Dir());
    tDevice& device = bench.open(spec, "/dev/sg0");
    ASSERT_EQ(device.drive_info.deviceMaxLBA, 7999u);
    sim::SimDrive& disk = *bench.drive;
    disk.unreadableLbas = {1003, 7990};
    disk.nextSelfTestScripts = {{0x70}, {0x00}};
    disk.log.clear();
    const loopRun run = run_Loop(device, disk);
    EXPECT_EQ(run.status, STATUS_SUCCESS);
    EXPECT_EQ(run.writes, (Writes{{1000, 8}, {7984, 8}}));
    EXPECT_EQ(run.entries, (Entries{{1000, SUCCESSFULLY_REPAIRED}, {7984, SUCCESSFULLY_REPAIRED}}));
    const Writes verified = verified_Ranges(disk);
    ASSERT_GE(verified.size(), 2u);
    EXPECT_EQ(verified[1], (std::pair<uint64_t, uint32_t>{0, 8000}));
}

// On a drive whose LBA 0 lies one block into its physical sector (lowest
// aligned LBA 7; the last LBA 7814037167 alone in the last sector) the walk
// after a repair goes a physical sector at a time as the drive has them:
// LBAs 0-6, then 7-14, ...; up to the last LBA alone. Every sector a medium
// error names is written as it is, none with an LBA of its neighbour.
TEST(BadSectorSearch, DstAndCleanWalksThePhysicalSectorsTheDriveHas)
{
    constexpr uint64_t TOP = 7814037167;
    struct row
    {
        const char* name;
        uint64_t failing;              // the self-test's LBA
        uint64_t around;               // a bad LBA the walk finds
        Writes writes;
        std::pair<uint64_t, uint32_t> firstWalk;   // the walk's first verify
        std::pair<uint64_t, uint32_t> lastVerify;
    };
    const row rows[] = {
        {"near LBA 0", 2003, 7, {{1999, 8}, {7, 8}}, {0, 7}, {9999, 8}},
        {"at the last LBA", TOP, TOP - 1, {{TOP, 1}, {TOP - 8, 8}}, {TOP - 5000, 8}, {TOP, 1}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimDriveSpec spec = spec_Of({"SATA 512 on 4096, offset 1", false, 512, 4096, TOP, 7});
        spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, r.failing);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        tDevice& device = bench.open(spec, "/dev/sg0");
        sim::SimDrive& disk = *bench.drive;
        disk.unreadableLbas = {r.failing, r.around};
        disk.nextSelfTestScripts = {{0x70}, {0x00}};
        disk.log.clear();
        const loopRun run = run_Loop(device, disk);
        EXPECT_EQ(run.status, STATUS_SUCCESS);
        EXPECT_EQ(run.writes, r.writes);
        EXPECT_EQ(run.entries.size(), 2u);
        const Writes verified = verified_Ranges(disk);
        // The repair's verify, the range around it, then the walk.
        ASSERT_GE(verified.size(), 3u);
        EXPECT_EQ(verified[2], r.firstWalk);
        EXPECT_EQ(verified.back(), r.lastVerify);
        // The walk's sectors follow one another, each as the drive has it.
        for (size_t index = 3; index < verified.size(); ++index)
        {
            const auto& [lba, count] = verified[index];
            EXPECT_EQ((lba + 1) % 8, 0u) << lba;
            EXPECT_EQ(count, lba == TOP ? 1u : 8u) << lba;
        }
    }
}

// The self-test log: one the drive does not keep is absent (2), one it keeps
// but that cannot be read is a failure (1), so that the clean can tell them
// apart.
TEST(BadSectorSearch, SelfTestListAbsentOrUnreadable)
{
    const struct
    {
        const char* name;
        bool scsi;
        bool listed;
        std::vector<sim::FaultRule> faults;
        opStatus status;
    } rows[] = {
        {"ATA: listed and read", false, true, {}, STATUS_SUCCESS},
        {"ATA: not listed", false, false, {}, STATUS_NOT_SUPPORTED},
        {"ATA: listed, read times out", false, true, {sim::timeout_Fault().on_Log(0x07)}, STATUS_FAILURE},
        {"ATA: listed, read aborted", false, true, {sim::ata_Error_Fault(0x51, 0x04).on_Log(0x07)}, STATUS_FAILURE},
        {"SCSI: page read", true, true, {}, STATUS_SUCCESS},
        {"SCSI: page refused", true, true, {sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x4D)}, STATUS_NOT_SUPPORTED},
        {"SCSI: page read times out", true, true, {sim::timeout_Fault().on_Scsi(0x4D)}, STATUS_FAILURE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = row.scsi ? sim::nas_Sas_Hdd() : sata_Spec(0);
        if (!row.scsi && row.listed)
        {
            spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 3003);
        }
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        tDevice& device = bench.open(spec, "/dev/sg0");
        sim::SimDrive& disk = *bench.drive;
        for (const sim::FaultRule& fault : row.faults)
        {
            disk.add_Fault(fault);
        }
        std::vector<pendingDefect> list(MAX_DST_ENTRIES);
        uint32_t count = 0;
        EXPECT_EQ(get_LBAs_From_DST_Log(&device, list.data(), &count, MAX_DST_ENTRIES), row.status);
    }
}

namespace
{
// One 16-byte entry of the maker's defect logs, written by version.
void put_Maker_Entry(sim::Bytes& log, size_t index, uint16_t version, uint32_t hours, uint64_t lba)
{
    const size_t at = 16 + index * 16;
    const std::span<uint8_t> bytes(log);
    switch (version)
    {
    case 2:
        put_Le(bytes, at + 6, lba & 0xFFFFFFFF, 4);
        put_Le(bytes, at + 10, lba >> 32, 2);
        put_Le(bytes, at + 12, hours, 4);
        break;
    case 5:
        put_Le(bytes, at + 7, lba & 0xFFFFFFFF, 4);
        put_Le(bytes, at + 11, lba >> 32, 2);
        put_Le(bytes, at + 13, hours, 2);
        break;
    default:
        put_Le(bytes, at + 6, lba, 4);
        put_Le(bytes, at + 10, hours, 2);
        break;
    }
}

// The (hours, LBA) entries the reader gives from the maker's log A9h.
std::vector<std::pair<uint32_t, uint64_t>> maker_Pending_Entries(tDevice* device)
{
    std::vector<pendingDefect> list(8);
    uint32_t count = 0;
    EXPECT_EQ(get_LBAs_From_ATA_Korvane_Defect_Log(device, 0xA9, list.data(), &count), STATUS_SUCCESS);
    std::vector<std::pair<uint32_t, uint64_t>> got;
    for (uint32_t index = 0; index < count; ++index)
    {
        got.emplace_back(list[index].powerOnHours, list[index].lba);
    }
    return got;
}
} // namespace

TEST_F(DefectRepair, MakerDefectLogsByVersion)
{
    auto device = open(sata_Spec(0));
    struct row
    {
        uint16_t version;
        std::vector<std::pair<uint32_t, uint64_t>> expected;
    } rows[] = {
        {1, {{5, 0x2000}, {8, 0x3000}}},
        {2, {{5, 0x100002000}, {9, 0xFFFFFFFFFFFF}, {8, 0x3000}}},
        {3, {{5, 0x2000}, {8, 0x3000}}},
        {5, {{5, 0x100002000}, {9, 0xFFFFFFFFFFFF}, {8, 0x3000}}},
        {4, {}},   // a layout the reader does not know
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.version);
        const bool wide = r.version == 2 || r.version == 5;
        sim::Bytes log(1024, 0);
        put_Le(std::span<uint8_t>(log), 0, r.version, 2);
        put_Maker_Entry(log, 0, r.version, 5, wide ? 0x100002000 : 0x2000);
        put_Maker_Entry(log, 1, r.version, 7, 0);                                // only the hours: no LBA
        put_Maker_Entry(log, 2, r.version, 9, wide ? 0xFFFFFFFFFFFF : 0);        // off the drive, kept (wide forms)
        put_Maker_Entry(log, 3, r.version, 8, 0x3000);
        put_Maker_Entry(log, 5, r.version, 6, 0x4000);                           // after the empty entry 4
        drive->spec.ataLogs[0xA9] = log;
        EXPECT_EQ(maker_Pending_Entries(device.get()), r.expected);
    }
    // The pending list of the maker's drive without log 0Ch comes from A9h.
    std::vector<pendingDefect> list(8);
    uint32_t count = 0;
    drive->spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
    EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count), STATUS_NOT_SUPPORTED);
    drive->spec.ataLogs[0xA9] = sim::Bytes(512, 0);
    drive->spec.ataLogs[0xA9][0] = 1;
    put_Maker_Entry(drive->spec.ataLogs[0xA9], 0, 1, 3, 0x5000);
    EXPECT_EQ(get_LBAs_From_Korvane_Pending_List(device.get(), list.data(), &count), STATUS_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].lba, 0x5000u);
}

TEST_F(DefectRepair, MakerDefectLogBehindAnUnreadDirectoryIsNoAbsentLog)
{
    auto device = open(sata_Spec(0));
    drive->spec.ataLogs[0xA9] = sim::Bytes(512, 0);
    drive->spec.ataLogs[0xA9][0] = 1;
    std::vector<pendingDefect> list(8);
    uint32_t count = 0;
    drive->add_Fault(sim::timeout_Fault().on_Log(0x00));
    EXPECT_EQ(get_LBAs_From_ATA_Korvane_Defect_Log(device.get(), 0xA9, list.data(), &count), STATUS_FAILURE);
    drive->faults.clear();
    EXPECT_EQ(get_LBAs_From_ATA_Korvane_Defect_Log(device.get(), 0xA9, list.data(), &count), STATUS_SUCCESS);
    drive->spec.ataLogs.erase(0xA9);
    EXPECT_EQ(get_LBAs_From_ATA_Korvane_Defect_Log(device.get(), 0xA9, list.data(), &count), STATUS_NOT_SUPPORTED);
}

TEST(GrownListCount, FromAttributeFiveOrTheDefectListLength)
{
    {
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.smartData = sim::smart_Data_Sector({{.id = 5, .flags = 0x33, .current = 100, .worst = 100, .raw = 7}});
        sim::SimDrive& disk = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        uint32_t count = 0;
        EXPECT_EQ(get_Grown_List_Count(device.get(), &count), STATUS_SUCCESS);
        EXPECT_EQ(count, 7u);
        disk.spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
        EXPECT_EQ(get_Grown_List_Count(device.get(), &count), STATUS_NOT_SUPPORTED);
    }
    {
        // A hard drive: physical-sector format, 8-byte descriptors.
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& disk = host.add_Drive(sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004"));
        disk.grownDefectLbas.assign(10, 1234);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        uint32_t count = 0;
        EXPECT_EQ(get_Grown_List_Count(device.get(), &count), STATUS_SUCCESS);
        EXPECT_EQ(count, 10u);
    }
    {
        // A solid-state drive with a 32-bit capacity that answers only the 10-byte form: short blocks.
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZS0400NM001", "ZSS0001", "E004");
        spec.rotationRate = 1;
        spec.maxLba = 781422767;
        sim::SimDrive& disk = host.add_Drive(spec);
        disk.grownDefectLbas.assign(10, 99);
        disk.add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0xB7));
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        uint32_t count = 0;
        EXPECT_EQ(get_Grown_List_Count(device.get(), &count), STATUS_SUCCESS);
        EXPECT_EQ(count, 10u);
        ASSERT_FALSE(disk.log.empty());
        const sim::CommandRecord& last = disk.log.back();
        EXPECT_EQ(last.opcode, 0x37);
        EXPECT_EQ(last.bytes[2], 0x08);   // grown list only, short-block format
    }
}

// The grown count is the defect list length of the header: a header cut
// before that field is no count. The 12-byte form cut falls back to the
// 10-byte form; both cut, no source answers. Ten defects on a hard drive
// (physical-sector format, 8-byte descriptors): a list length of 80.
TEST(GrownListCount, OnlyFromAListLengthThatCameBack)
{
    struct cutCase
    {
        const char* what;
        int32_t twelve;   // bytes READ DEFECT DATA (12) moves; -1: all
        int32_t ten;
        opStatus status;
        uint32_t count;
    };
    const std::vector<cutCase> cases {
        {"12-byte header whole", -1, -1, STATUS_SUCCESS, 10},
        {"12-byte header one byte short: the 10-byte form", 7, -1, STATUS_SUCCESS, 10},
        {"12-byte header cut, 10-byte header whole", 4, 4, STATUS_SUCCESS, 10},
        {"12-byte cut, 10-byte header one byte short", 7, 3, STATUS_NOT_SUPPORTED, 12345},
        {"nothing back", 0, 0, STATUS_NOT_SUPPORTED, 12345},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& disk = host.add_Drive(sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004"));
        disk.grownDefectLbas.assign(10, 1234);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        for (const auto& [bytes, opcode] : {std::pair {c.twelve, 0xB7}, std::pair {c.ten, 0x37}})
        {
            if (bytes >= 0)
            {
                disk.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(bytes)).on_Scsi(opcode));
            }
        }
        uint32_t count = 12345;
        EXPECT_EQ(get_Grown_List_Count(device.get(), &count), c.status);
        EXPECT_EQ(count, c.count);
    }
}

// The pending list of a SCSI drive read from answers cut short: the count
// (the first parameter's value, bytes 8-11 of the 12 bytes asked) and the
// list, each read only where it came back; the list is two defects at LBAs
// 1000h and 2000h, after its count parameter (4 + 8 + 16 + 16 bytes). A list
// page cut short of its length is a failed read: no part of it is listed.
TEST(ScsiPendingList, ShortAnswers)
{
    const sim::Bytes page {0x55, 0x01, 0, 40, 0, 0, 0x03, 4, 0, 0, 0, 2,
                           0, 1, 0x03, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10, 0x00,
                           0, 2, 0x03, 12, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x20, 0x00};
    struct cutCase
    {
        const char* what;
        sim::Bytes page;
        std::optional<sim::FaultRule> fault;
        opStatus countStatus;
        uint32_t count;
        opStatus listStatus;
        std::vector<uint64_t> lbas;
    };
    const std::vector<cutCase> cases {
        {"whole", page, std::nullopt, STATUS_SUCCESS, 2, STATUS_SUCCESS, {0x1000, 0x2000}},
        {"count: part of the header", page, sim::short_Transfer_Fault(3).on_Log_Sense(0x15, 1), STATUS_FAILURE,
         99, STATUS_FAILURE, {}},
        {"count: header only", page, sim::short_Transfer_Fault(4).on_Log_Sense(0x15, 1), STATUS_FAILURE,
         99, STATUS_FAILURE, {}},
        {"count: one byte short of the count", page, sim::short_Transfer_Fault(11).on_Log_Sense(0x15, 1),
         STATUS_FAILURE, 99, STATUS_FAILURE, {}},
        {"count: the count the last byte back", page, sim::short_Transfer_Fault(12).on_Log_Sense(0x15, 1),
         STATUS_SUCCESS, 2, STATUS_FAILURE, {}},
        {"list cut one byte into the second defect's LBA end", page,
         sim::short_Transfer_Fault(43).on_Log_Sense(0x15, 1).after(1), STATUS_SUCCESS, 2, STATUS_FAILURE, {}},
        {"list cut after its header", page, sim::short_Transfer_Fault(4).on_Log_Sense(0x15, 1).after(2),
         STATUS_SUCCESS, 2, STATUS_FAILURE, {}},
        {"another page's code", sim::Bytes {0x56, 0x01, 0, 8, 0, 0, 0x03, 4, 0, 0, 0, 2}, std::nullopt,
         STATUS_NOT_SUPPORTED, 99, STATUS_NOT_SUPPORTED, {}},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.scsiLogPages[0x1501] = c.page;
        sim::SimDrive& disk = fresh.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (c.fault)
        {
            disk.add_Fault(sim::FaultRule(*c.fault).times(1));
        }
        uint32_t count = 99;
        EXPECT_EQ(get_Pending_List_Count(device.get(), &count), c.countStatus);
        EXPECT_EQ(count, c.count);
        disk.faults.clear();
        if (c.fault)
        {
            disk.add_Fault(*c.fault);
        }
        std::vector<pendingDefect> list(8);
        uint32_t listed = 0;
        EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &listed), c.listStatus);
        std::vector<uint64_t> lbas;
        for (uint32_t index = 0; index < listed; ++index)
        {
            lbas.push_back(list[index].lba);
        }
        EXPECT_EQ(lbas, c.lbas);
    }
}

// The background scan results read only where the page came back: its scan
// status parameter (16 bytes after the 4-byte header), then two results of
// 24 bytes, the last one naming the drive's last LBA. The size read goes
// through; a page then cut short of its length is a failed read with no
// results; a listed page answering as another has no size: not supported.
TEST(BackgroundScan, OnlyResultsThatCameBack)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
    const uint64_t last = spec.maxLba;
    sim::Bytes page {0x15, 0x00, 0x00, 64, 0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const auto& [code, lba] : {std::pair {0x01, UINT64_C(0x1000)}, std::pair {0x02, last}})
    {
        const sim::Bytes parameter {0, static_cast<uint8_t>(code), 0x03, 0x14, 0, 0, 0, 120, 0x13, 0x11, 0x01,
                                    0,  0, 0, 0, 0,
                                    static_cast<uint8_t>(lba >> 56), static_cast<uint8_t>(lba >> 48),
                                    static_cast<uint8_t>(lba >> 40), static_cast<uint8_t>(lba >> 32),
                                    static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 16),
                                    static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba)};
        page.insert(page.end(), parameter.begin(), parameter.end());
    }
    struct cutCase
    {
        const char* what;
        sim::Bytes page;
        int32_t returned;   // bytes the page read moves; -1: all
        opStatus status;
        std::vector<uint64_t> lbas;
    };
    sim::Bytes foreign = page;
    foreign[0] = 0x16;
    const std::vector<cutCase> cases {
        {"whole", page, -1, STATUS_SUCCESS, {0x1000, last}},
        {"one byte short of the page header", page, 3, STATUS_FAILURE, {}},
        {"one byte short of the first result's LBA end", page, 43, STATUS_FAILURE, {}},
        {"the first result whole", page, 44, STATUS_FAILURE, {}},
        {"one byte short of the last result", page, 67, STATUS_FAILURE, {}},
        {"another page's code", foreign, -1, STATUS_NOT_SUPPORTED, {}},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec drive = spec;
        drive.scsiLogPages[0x1500] = c.page;
        sim::SimDrive& disk = host.add_Drive(drive);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (c.returned >= 0)
        {
            disk.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Log_Sense(0x15, 0).after(1));
        }
        std::vector<pendingDefect> list(4);
        uint32_t count = 9;
        EXPECT_EQ(get_LBAs_From_SCSI_Background_Scan_Log(device.get(), list.data(), &count), c.status);
        std::vector<uint64_t> lbas;
        for (uint32_t index = 0; index < count; ++index)
        {
            lbas.push_back(list[index].lba);
        }
        EXPECT_EQ(lbas, c.lbas);
    }
}

// The maker's defect log at the drive's edge: the entries on the last LBA,
// one past it and one before it are all given as the drive lists them,
// whether the capacity was read or not; what lies past the last LBA is the
// repair's to leave, and to say so.
TEST_F(DefectRepair, MakerDefectLogEntryOnTheLastLba)
{
    auto device = open(sata_Spec(0));
    const uint64_t last = device->drive_info.deviceMaxLBA;
    ASSERT_EQ(last, drive->spec.maxLba);
    sim::Bytes log(1024, 0);
    put_Le(std::span<uint8_t>(log), 0, 2, 2);   // the 48-bit layout
    put_Maker_Entry(log, 0, 2, 5, last);
    put_Maker_Entry(log, 1, 2, 6, last + 1);
    put_Maker_Entry(log, 2, 2, 7, last - 1);
    drive->spec.ataLogs[0xA9] = log;
    for (const bool unknown : {false, true})
    {
        SCOPED_TRACE(unknown ? "capacity unknown" : "capacity known");
        device->drive_info.deviceMaxLBAUnknown = unknown;
        EXPECT_EQ(maker_Pending_Entries(device.get()),
                  (std::vector<std::pair<uint32_t, uint64_t>>{{5, last}, {6, last + 1}, {7, last - 1}}));
    }
}

// Results are parameters 0001h to 0800h: the last code is a result, the next
// one ends the walk.
TEST(BackgroundScan, ResultCodesUpToTheLast)
{
    sim::Bytes page {0x15, 0x00, 0x00, 64, 0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const auto& [code, lba] : {std::pair {0x0800, UINT64_C(0x1000)}, std::pair {0x0801, UINT64_C(0x2000)}})
    {
        const sim::Bytes parameter {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), 0x03, 0x14, 0, 0, 0,
                                    120, 0x13, 0x11, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba)};
        page.insert(page.end(), parameter.begin(), parameter.end());
    }
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
    spec.scsiLogPages[0x1500] = page;
    host.add_Drive(spec);
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    std::vector<pendingDefect> list(4);
    uint32_t count = 0;
    EXPECT_EQ(get_LBAs_From_SCSI_Background_Scan_Log(device.get(), list.data(), &count), STATUS_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].lba, 0x1000u);
    EXPECT_EQ(list[0].powerOnHours, 2u);
}

// An entry of the maker's defect log that is not all zeros names LBA 0 even
// when its hours are 0 too; the list goes on after it.
TEST_F(DefectRepair, MakerDefectLogEntryOnLbaZeroWithoutHours)
{
    auto device = open(sata_Spec(0));
    sim::Bytes log(1024, 0);
    put_Le(std::span<uint8_t>(log), 0, 2, 2);   // the 48-bit layout
    put_Maker_Entry(log, 0, 2, 0, 0);
    log[16] = 0x01;   // a byte outside the LBA and the hours
    put_Maker_Entry(log, 1, 2, 4, 1);
    drive->spec.ataLogs[0xA9] = log;
    std::vector<pendingDefect> list(8);
    uint32_t count = 0;
    ASSERT_EQ(get_LBAs_From_ATA_Korvane_Defect_Log(device.get(), 0xA9, list.data(), &count), STATUS_SUCCESS);
    std::vector<std::pair<uint32_t, uint64_t>> got;
    for (uint32_t index = 0; index < count; ++index)
    {
        got.emplace_back(list[index].powerOnHours, list[index].lba);
    }
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint64_t>>{{0, 0}, {4, 1}}));
}

// On a drive whose physical sectors start at LBA 3, the sector of FFFFFFFDh
// runs from FFFFFFFBh to 100000002h: its list needs the long LBA form, and
// the sector before it (ending at FFFFFFFAh) does not.
TEST(SectorRepairReassign, AlignedSectorAcrossTheShortLbaLimit)
{
    struct row
    {
        uint64_t requested;
        uint64_t first;
        bool longLba;
    };
    const row rows[] = {
        {0xFFFFFFFD, 0xFFFFFFFB, true},
        {0xFFFFFFF5, 0xFFFFFFF3, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.requested);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = spec_Of({"SAS 512 on 4096", true, 512, 4096, 7814037167});
        spec.lowestAlignedLba = 3;
        sim::SimDrive& drive = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        for (const int write : {0x2A, 0x8A})
        {
            drive.add_Fault(sim::sense_Fault(0x03, 0x0C, 0x00).on_Scsi(write));   // write error
        }
        drive.unreadableLbas = {r.requested};
        drive.log.clear();
        errorLBA entry{r.requested, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, false, false, false), STATUS_SUCCESS);
        std::vector<uint64_t> sector;
        for (uint64_t lba = r.first; lba < r.first + 8; ++lba)
        {
            sector.push_back(lba);
        }
        EXPECT_EQ(drive.reassignLists, std::vector<std::vector<uint64_t>>{sector});
        std::vector<bool> longLbaBits;
        for (const sim::CommandRecord& record : drive.log)
        {
            if (record.protocol == sim::Protocol::Scsi && record.opcode == 0x07)
            {
                longLbaBits.push_back((record.bytes[1] & 0x02) != 0);
            }
        }
        EXPECT_EQ(longLbaBits, std::vector<bool>{r.longLba});
    }
}

// The ATA pending defects log names LBAs in its used slots only: the count
// in bytes 0-3 is a bound, and the first slot whose hours and LBA are both
// zero ends the list (an unused slot, not LBA 0). Reserved bytes 4-7 of a
// slot play no part.
TEST(AtaPendingList, EndsAtItsFirstUnusedSlot)
{
    struct row
    {
        const char* name;
        uint32_t claimed;   // the log's count
        std::vector<std::pair<uint32_t, uint64_t>> slots;
        std::vector<uint64_t> lbas;
    } rows[] = {
        {"a count of 1000 over two entries", 1000, {{9, 100}, {9, 200}}, {100, 200}},
        {"a count of FFFFFFFFh over two entries", 0xFFFFFFFF, {{9, 100}, {9, 200}}, {100, 200}},
        {"the only slot all zero", 1, {{0, 0}}, {}},
        {"an unused slot ends the list", 3, {{9, 100}, {0, 0}, {9, 300}}, {100}},
        {"hours 0 with an LBA is a used slot", 2, {{0, 100}, {9, 200}}, {100, 200}},
        {"LBA 0 with hours is a used slot", 2, {{9, 0}, {9, 200}}, {0, 200}},
        {"the count ends the list before the log does", 1, {{9, 100}, {9, 200}}, {100}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sata_Spec(r.claimed);
        spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log(r.slots);
        sim::put_Le_Bytes(spec.ataLogs[0x0C], 0, r.claimed, 4);
        spec.ataLogs[0x0C][16 + 4] = 0xA5;   // reserved bytes of the first slot
        fresh.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        std::vector<pendingDefect> list(8, pendingDefect{0xEEEE, 0xEEEE});
        uint32_t count = 99;
        EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count), STATUS_SUCCESS);
        std::vector<uint64_t> lbas;
        for (uint32_t index = 0; index < count; ++index)
        {
            lbas.push_back(list[index].lba);
        }
        EXPECT_EQ(lbas, r.lbas);
    }
}

// A SCSI pending defects page back whole answers with the parameters it
// holds: without its count parameter (0000h) the count is not reported
// (get_Pending_List_Count has no count to give) and the defects answer, the
// first one as the walk takes one defect when no count says more; a count
// past the defects the page holds is bounded by them; an all-zero defect
// names no LBA and ends the list; a defect too short to hold its LBA names
// none and is passed over, the defects after it still read. A count
// parameter that the page's own length cuts is a count the page does not
// hold: not reported, as when it has none, and no failed read.
TEST(ScsiPendingList, WholePagesWithoutACountOrWithACountPastTheirDefects)
{
    const sim::Bytes first = {0, 1, 0x03, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10, 0x00};
    const sim::Bytes second = {0, 2, 0x03, 12, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x20, 0x00};
    const sim::Bytes zero = {0, 2, 0x03, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto page_Of = [](std::initializer_list<sim::Bytes> parameters) {
        sim::Bytes page = {0x55, 0x01, 0, 0};
        for (const sim::Bytes& parameter : parameters)
        {
            page.insert(page.end(), parameter.begin(), parameter.end());
        }
        sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
        return page;
    };
    const auto count_Of = [](uint32_t value) {
        sim::Bytes parameter = {0, 0, 0x03, 4, 0, 0, 0, 0};
        sim::put_Be_Bytes(parameter, 4, value, 4);
        return parameter;
    };
    struct row
    {
        const char* name;
        sim::Bytes page;
        opStatus countStatus;
        uint32_t count;
        std::vector<uint64_t> lbas;
    } rows[] = {
        {"the header only", page_Of({}), STATUS_NOT_SUPPORTED, 99, {}},
        {"defects only", page_Of({first, second}), STATUS_NOT_SUPPORTED, 99, {0x1000}},
        {"a count parameter too short for its count", page_Of({{0, 0, 0x03, 2, 0, 0}, first}), STATUS_NOT_SUPPORTED,
         99, {0x1000}},
        {"a count of 1000 over two defects", page_Of({count_Of(1000), first, second}), STATUS_SUCCESS, 1000,
         {0x1000, 0x2000}},
        // One rule finds the count for both readers: by its code, wherever
        // the page holds it; defects by their codes (0001h-F000h), a
        // parameter of another code passed over wherever it stands.
        {"a count placed after the first defect", page_Of({first, count_Of(2), second}), STATUS_SUCCESS, 2,
         {0x1000, 0x2000}},
        {"a count of 1 placed after the first defect", page_Of({first, count_Of(1)}), STATUS_SUCCESS, 1, {0x1000}},
        {"a parameter of code F001h first", page_Of({{0xF0, 0x01, 0x03, 4, 0, 0, 0, 9}, count_Of(2), first, second}),
         STATUS_SUCCESS, 2, {0x1000, 0x2000}},
        {"a parameter of code FFFFh between the defects",
         page_Of({count_Of(2), first, {0xFF, 0xFF, 0x03, 12, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0x30, 0x00}, second}),
         STATUS_SUCCESS, 2, {0x1000, 0x2000}},
        {"a count of FFFFFFFFh over two defects", page_Of({count_Of(0xFFFFFFFF), first, second}), STATUS_SUCCESS,
         0xFFFFFFFF, {0x1000, 0x2000}},
        {"an all-zero defect ends the list", page_Of({count_Of(3), first, zero, second}), STATUS_SUCCESS, 3,
         {0x1000}},
        {"the count reached before the page's end", page_Of({count_Of(1), first, second}), STATUS_SUCCESS, 1,
         {0x1000}},
        {"a count parameter longer than its count", page_Of({{0, 0, 0x03, 8, 0, 0, 0, 1, 0, 0, 0, 5}, first, second}),
         STATUS_SUCCESS, 1, {0x1000}},
        // A defect too short for its LBA names none: the whole one after it still counts.
        {"a defect too short to name an LBA is passed over",
         page_Of({count_Of(2), {0, 1, 0x03, 4, 0, 0, 0, 5}, second}), STATUS_SUCCESS, 2, {0x2000}},
        {"a defect one byte short of its LBA's end is passed over",
         page_Of({count_Of(2), {0, 1, 0x03, 11, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10}, second}), STATUS_SUCCESS, 2,
         {0x2000}},
        {"a defect of length 0 is passed over", page_Of({count_Of(2), {0, 1, 0x03, 0}, second}), STATUS_SUCCESS, 2,
         {0x2000}},
        // Only hours and LBA both zero name no LBA: LBA 0 is an LBA.
        {"hours 0 with an LBA, and LBA 0 with hours, are defects",
         page_Of({count_Of(2), {0, 1, 0x03, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00},
                  {0, 2, 0x03, 12, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0}}),
         STATUS_SUCCESS, 2, {0x1000, 0}},
        // The page's own end cuts what a parameter's length names: the page
        // holds no more than it says, and what it does not hold is absent.
        {"a count alone, the page ending with it", page_Of({count_Of(2)}), STATUS_SUCCESS, 2, {}},
        {"a count parameter the page's end cuts one byte short", {0x55, 0x01, 0, 7, 0, 0, 0x03, 4, 0, 0, 2},
         STATUS_NOT_SUPPORTED, 99, {}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.scsiLogPages[0x1501] = r.page;
        fresh.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        uint32_t count = 99;
        EXPECT_EQ(get_Pending_List_Count(device.get(), &count), r.countStatus);
        EXPECT_EQ(count, r.count);
        std::vector<pendingDefect> list(8);
        uint32_t listed = 0;
        EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &listed), STATUS_SUCCESS);
        std::vector<uint64_t> lbas;
        for (uint32_t index = 0; index < listed; ++index)
        {
            lbas.push_back(list[index].lba);
        }
        EXPECT_EQ(lbas, r.lbas);
    }
}

// The count read of a SCSI pending page: a drive that refuses the page
// (ILLEGAL REQUEST, whatever the additional sense) keeps no pending list; a
// read that fails any other way is a list that could not be read.
TEST(ScsiPendingList, ACountReadThatFailsIsRefusedOrUnread)
{
    const sim::Bytes page {0x55, 0x01, 0, 24, 0, 0, 0x03, 4, 0, 0, 0, 1,
                           0, 1, 0x03, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10, 0x00};
    struct row
    {
        const char* name;
        sim::FaultRule fault;
        opStatus status;
    } rows[] = {
        {"invalid field in the CDB", sim::sense_Fault(0x05, 0x24, 0x00), STATUS_NOT_SUPPORTED},
        {"invalid command operation code", sim::sense_Fault(0x05, 0x20, 0x00), STATUS_NOT_SUPPORTED},
        {"aborted command", sim::sense_Fault(0x0B, 0x00, 0x00), STATUS_FAILURE},
        {"time-out", sim::timeout_Fault(), STATUS_FAILURE},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.scsiLogPages[0x1501] = page;
        sim::SimDrive& disk = fresh.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        disk.add_Fault(sim::FaultRule(r.fault).on_Log_Sense(0x15, 0x01));
        uint32_t count = 99;
        EXPECT_EQ(get_Pending_List_Count(device.get(), &count), r.status);
        EXPECT_EQ(count, 99u);
        std::vector<pendingDefect> list(4);
        uint32_t listed = 9;
        EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &listed), r.status);
        EXPECT_EQ(listed, 0u);
    }
}

// A count parameter of 0 answers the list: the page is not read again, so a
// drive that then stops answering still has an empty list. A count of 1
// needs the page, and its read that times out is a list that could not be
// read.
TEST(ScsiPendingList, ACountOfZeroNeedsNoFurtherRead)
{
    struct row
    {
        uint32_t counted;
        opStatus status;
    } rows[] = {{0, STATUS_SUCCESS}, {1, STATUS_FAILURE}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.counted);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.scsiLogPages[0x1501] = {0x55, 0x01, 0, 24, 0, 0, 0x03, 4, 0, 0, 0, 0,
                                     0, 1, 0x03, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x10, 0x00};
        sim::put_Be_Bytes(spec.scsiLogPages[0x1501], 8, r.counted, 4);
        sim::SimDrive& disk = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        disk.add_Fault(sim::timeout_Fault().on_Log_Sense(0x15, 0x01).after(1));
        std::vector<pendingDefect> list(4);
        uint32_t count = 9;
        EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count), r.status);
        EXPECT_EQ(count, 0u);
    }
}

// A drive that lists the page code 15h (for its pending defects subpage)
// but refuses the background scan results (15h/00h) keeps no such results:
// NOT SUPPORTED whatever ILLEGAL REQUEST it answers; other failures are a
// page that could not be read.
TEST(BackgroundScan, AListedPageTheDriveRefusesIsNotKept)
{
    struct row
    {
        const char* name;
        sim::FaultRule fault;
        opStatus status;
    } rows[] = {
        {"invalid field in the CDB", sim::sense_Fault(0x05, 0x24, 0x00), STATUS_NOT_SUPPORTED},
        {"invalid command operation code", sim::sense_Fault(0x05, 0x20, 0x00), STATUS_NOT_SUPPORTED},
        {"aborted command", sim::sense_Fault(0x0B, 0x00, 0x00), STATUS_FAILURE},
        {"time-out", sim::timeout_Fault(), STATUS_FAILURE},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.scsiLogPages[0x1500] = {0x15, 0x00, 0x00, 0x00};
        spec.scsiLogPages[0x1501] = {0x55, 0x01, 0, 8, 0, 0, 0x03, 4, 0, 0, 0, 0};
        sim::SimDrive& disk = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        disk.add_Fault(sim::FaultRule(r.fault).on_Log_Sense(0x15, 0x00));
        std::vector<pendingDefect> list(4);
        uint32_t count = 9;
        EXPECT_EQ(get_LBAs_From_SCSI_Background_Scan_Log(device.get(), list.data(), &count), r.status);
        EXPECT_EQ(count, 0u);
    }
}

// A repair writes one physical sector of a plausible size: up to 64 logical
// blocks (IDENTIFY word 106 exponent 6); 128 (exponent 7) and 32768
// (exponent 15) are refused before anything is sent: nothing written, the
// entry not repaired.
TEST(SectorRepairGeometry, APhysicalSectorOfMoreThan64BlocksIsRefused)
{
    struct row
    {
        uint8_t exponent;
        opStatus status;
        Writes writes;
        eRepairStatus entry;
    } rows[] = {
        {6, STATUS_SUCCESS, {{960, 64}}, SUCCESSFULLY_REPAIRED},
        {7, STATUS_FAILURE, {}, NOT_REPAIRED},
        {15, STATUS_FAILURE, {}, NOT_REPAIRED},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(static_cast<int>(r.exponent));
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sata_Spec(0);
        spec.physicalBlockSize = 512u << r.exponent;
        sim::SimDrive& drive = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        ASSERT_EQ(device->drive_info.devicePhysicalBlockSize, 512u << r.exponent);
        drive.unreadableLbas = {1000};
        errorLBA entry{1000, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, false, true, false), r.status);
        EXPECT_EQ(writes(drive), r.writes);
        EXPECT_EQ(entry.repairStatus, r.entry);
    }
}

// Behind a bridge that translates block sizes (4096-byte blocks shown for a
// drive of 512-byte ones), the bridged drive's own physical sector counts:
// 64 of its logical blocks are rewritten as one, 128 are refused before
// anything is sent. A bridge that shows the drive's own block size
// translates nothing, and its record of the drive is not asked.
TEST(SectorRepairGeometry, ABridgedDrivesOwnPhysicalSectorCounts)
{
    struct row
    {
        const char* name;
        uint32_t childLogical;
        uint8_t childExponent;   // 2^exponent of the bridged drive's blocks per physical sector
        opStatus status;
    } rows[] = {
        {"translated, 64 blocks per physical sector", 512, 6, STATUS_SUCCESS},
        {"translated, 128 blocks per physical sector", 512, 7, STATUS_FAILURE},
        {"not translated, 128 in the bridge's record", 4096, 7, STATUS_SUCCESS},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sata_Spec(0);
        spec.logicalBlockSize = 4096;
        spec.physicalBlockSize = 4096;
        spec.maxLba = 976754645;
        spec.identify.clear();   // built again for this geometry
        sim::SimDrive& drive = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        ASSERT_EQ(device->drive_info.deviceBlockSize, 4096u);
        bridgeInfo& bridge = device->drive_info.bridge_info;
        bridge.isValid = true;
        bridge.childDeviceBlockSize = r.childLogical;
        bridge.childDevicePhysicalBlockSize = r.childLogical << r.childExponent;
        bridge.childDeviceMaxLBA = 7814037167;
        EXPECT_EQ(check_Repair_Geometry(device.get()), r.status);
        if (r.status != STATUS_SUCCESS)
        {
            drive.log.clear();
            errorLBA entry{1000, NOT_REPAIRED};
            EXPECT_EQ(repair_LBA(device.get(), &entry, true, true, false), STATUS_FAILURE);
            EXPECT_EQ(entry.repairStatus, NOT_REPAIRED);
            EXPECT_TRUE(drive.log.empty());
        }
    }
}

// A capacity that could not be read leaves no LBA known to be on the drive:
// the repair (its REASSIGN BLOCKS included) and the self-test-and-clean loop
// refuse before anything is sent to rewrite or test it.
TEST(SectorRepairGeometry, AnUnknownCapacityIsRefusedBeforeAnyWrite)
{
    for (const bool sas : {false, true})
    {
        SCOPED_TRACE(sas ? "SAS" : "SATA");
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sas ? sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004") : sata_Spec(0);
        spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 1003);
        sim::SimDrive& drive = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        device->drive_info.deviceMaxLBAUnknown = true;
        drive.unreadableLbas = {1003};
        drive.nextSelfTestScripts = {{0x70}, {0x00}};
        drive.log.clear();
        errorLBA entry{1003, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, false, false, false), STATUS_FAILURE);
        EXPECT_EQ(entry.repairStatus, NOT_REPAIRED);
        EXPECT_TRUE(drive.log.empty());
        std::vector<errorLBA> list(4, errorLBA{UINT64_MAX, NOT_REPAIRED});
        uint64_t used = 0;
        dstAndCleanErrorList handle{list.data(), &used, list.size()};
        EXPECT_EQ(run_DST_And_Clean(device.get(), 10, &handle, nullptr), STATUS_FAILURE);
        EXPECT_EQ(used, 0u);
        EXPECT_TRUE(drive.log.empty());
        EXPECT_TRUE(drive.writes.empty());
        EXPECT_TRUE(drive.reassignLists.empty());
        EXPECT_TRUE(drive.selfTestCommands.empty());
    }
}

// A pending page longer than one LOG SENSE asks (its length FFFFh, 65539
// bytes with its header, against the whole-page allocation of FFFCh) is not
// taken in part. With the last of its 4095 defects longer than the others,
// the allocation holds every LBA but the count asks for one defect more,
// which lies past the allocation; with the first one longer, the allocation
// ends inside the last defect's LBA (1 of its 8 bytes back), although the
// count asks for no more. Either way what lies past the allocation could not be
// read, so the list could not be read either. With no defect longer, the page
// is FFFCh bytes, the allocation exactly: whole, every defect taken.
TEST(ScsiPendingList, APageLongerThanOneReadIsNotTakenInPart)
{
    constexpr uint32_t DEFECTS = 4095;
    struct row
    {
        const char* name;
        uint32_t longer;   // the defect 7 bytes longer than the others, 0 for none
        uint32_t counted;
        size_t total;      // the page's bytes with its header
        opStatus status;
        uint32_t taken;
    } rows[] = {
        {"the last defect longer, one more counted", DEFECTS, DEFECTS + 1, 65539, STATUS_FAILURE, 0},
        {"the first defect longer, the last cut inside its LBA", 1, DEFECTS, 65539, STATUS_FAILURE, 0},
        {"no defect longer, the page FFFCh bytes", 0, DEFECTS, 0xFFFC, STATUS_SUCCESS, DEFECTS},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::Bytes page = {0x55, 0x01, 0, 0, 0, 0, 0x03, 4, 0, 0, 0, 0};
        sim::put_Be_Bytes(page, 8, r.counted, 4);
        for (uint32_t index = 1; index <= DEFECTS; ++index)
        {
            sim::Bytes parameter = {0, 0, 0x03, 12, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0};
            sim::put_Be_Bytes(parameter, 0, index, 2);
            sim::put_Be_Bytes(parameter, 8, 100000 + index, 8);
            if (index == r.longer)
            {
                parameter[3] = 19;   // the page's length reaches FFFFh
                parameter.resize(23, 0);
            }
            page.insert(page.end(), parameter.begin(), parameter.end());
        }
        ASSERT_EQ(page.size(), r.total);
        sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.scsiLogPages[0x1501] = page;
        host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        std::vector<pendingDefect> list(8192);
        uint32_t count = 9;
        EXPECT_EQ(get_LBAs_From_Pending_List(device.get(), list.data(), &count, 8192), r.status);
        ASSERT_EQ(count, r.taken);
        if (r.taken != 0)
        {
            EXPECT_EQ(list[0].lba, 100001u);
            EXPECT_EQ(list[r.taken - 1].lba, 100000u + DEFECTS);
        }
    }
}

namespace
{
// One drive record field set as discovery leaves it when the drive did not
// send it: the drive's own or, behind a bridge that shows 4096-byte blocks
// for a drive of 512-byte ones, the bridged drive's.
struct unreadGeometry
{
    const char* name;
    bool bridged;
    void (*mark)(tDriveInfo& info);
    const char* line;   // the refusal, at verbosity 1
};

constexpr const char* CAPACITY_LINE = "The drive's capacity could not be read: no sector is rewritten.\n";
constexpr const char* LOGICAL_LINE = "The drive's logical sector size could not be read: no sector is rewritten.\n";
constexpr const char* PHYSICAL_LINE = "The drive's physical sector size could not be read: no sector is rewritten.\n";
constexpr const char* ALIGNMENT_LINE = "The drive's sector alignment could not be read: no sector is rewritten.\n";

const unreadGeometry UNREAD_GEOMETRIES[] = {
    // The physical size is said before the alignment.
    {"physical sector and alignment not sent", false,
     [](tDriveInfo& i) {
         i.physicalBlockSizeUnknown = true;
         i.sectorAlignmentUnknown = true;
     },
     PHYSICAL_LINE},
    {"physical sector size not sent", false, [](tDriveInfo& i) { i.physicalBlockSizeUnknown = true; },
     PHYSICAL_LINE},
    {"alignment of eight logical per physical not sent", false,
     [](tDriveInfo& i) { i.sectorAlignmentUnknown = true; }, ALIGNMENT_LINE},
    {"physical sector size 0", false, [](tDriveInfo& i) { i.devicePhysicalBlockSize = 0; }, PHYSICAL_LINE},
    {"logical sector size 0", false, [](tDriveInfo& i) { i.deviceBlockSize = 0; }, LOGICAL_LINE},
    // The capacity is said first.
    {"capacity and physical sector not read", false,
     [](tDriveInfo& i) {
         i.deviceMaxLBAUnknown = true;
         i.physicalBlockSizeUnknown = true;
         i.sectorAlignmentUnknown = true;
     },
     CAPACITY_LINE},
    {"bridged drive's physical sector not sent", true,
     [](tDriveInfo& i) { i.bridge_info.childPhysicalBlockSizeUnknown = true; }, PHYSICAL_LINE},
    {"bridged drive's alignment not sent", true, [](tDriveInfo& i) { i.bridge_info.childSectorAlignmentUnknown = true; },
     ALIGNMENT_LINE},
    {"bridged drive's physical sector size 0", true,
     [](tDriveInfo& i) { i.bridge_info.childDevicePhysicalBlockSize = 0; }, PHYSICAL_LINE},
    {"bridged drive's logical sector size 0", true, [](tDriveInfo& i) { i.bridge_info.childDeviceBlockSize = 0; },
     LOGICAL_LINE},
    {"bridged drive's capacity not read", true, [](tDriveInfo& i) { i.bridge_info.childDeviceMaxLBAUnknown = true; },
     CAPACITY_LINE},
    // What a source that said nothing leaves, unmarked: no last LBA either.
    {"last LBA 0 left unmarked", false, [](tDriveInfo& i) { i.deviceMaxLBA = 0; }, CAPACITY_LINE},
    {"last LBA of all ones", false, [](tDriveInfo& i) { i.deviceMaxLBA = UINT64_MAX; }, CAPACITY_LINE},
    {"bridged drive's last LBA 0 left unmarked", true, [](tDriveInfo& i) { i.bridge_info.childDeviceMaxLBA = 0; },
     CAPACITY_LINE},
    // Behind a bridge that translates nothing the drive's own capacity
    // still bounds its LBAs.
    {"bridged drive's capacity not read, nothing translated", false,
     [](tDriveInfo& i) {
         i.bridge_info.isValid = true;
         i.bridge_info.childDeviceBlockSize = i.deviceBlockSize;
         i.bridge_info.childDevicePhysicalBlockSize = i.devicePhysicalBlockSize;
         i.bridge_info.childDeviceMaxLBAUnknown = true;
     },
     CAPACITY_LINE},
};

// A 512/4096 SATA drive with a failed self-test at 1003, opened; for a
// bridged row its record shows the bridge as one of 4096-byte blocks over it.
std::unique_ptr<tDevice> open_Geometry_Drive(sim::SimHost& host, sim::SimDrive*& drive, bool bridged)
{
    sim::SimDriveSpec spec = sata_Spec(0);
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 1003);
    drive = &host.add_Drive(spec);
    auto device = sim::new_Device_Record(1);
    EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    if (bridged)
    {
        tDriveInfo& info = device->drive_info;
        bridgeInfo& child = info.bridge_info;
        child = bridgeInfo{};
        child.isValid = true;
        child.childDeviceBlockSize = info.deviceBlockSize;
        child.childDevicePhysicalBlockSize = info.devicePhysicalBlockSize;
        child.childDeviceMaxLBA = info.deviceMaxLBA;
        info.deviceBlockSize = 4096;
        info.devicePhysicalBlockSize = 4096;
        info.deviceMaxLBA = info.deviceMaxLBA / 8;
    }
    drive->unreadableLbas = {1003};
    drive->nextSelfTestScripts = {{0x70}, {0x00}};
    drive->log.clear();
    return device;
}
} // namespace

// A geometry the drive did not send is no geometry to place a physical sector
// by: the repair and the self-test-and-clean loop refuse with the line that
// says what was not read before anything is sent. With every field read the
// repair goes on (the control row).
TEST(SectorRepairGeometry, AGeometryTheDriveDidNotSendIsRefusedBeforeAnyCommand)
{
    {
        SCOPED_TRACE("every field read");
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive* drive = nullptr;
        auto device = open_Geometry_Drive(host, drive, false);
        device->verbosityLevel = 0;
        errorLBA entry{1003, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, false, true, false), STATUS_SUCCESS);
        EXPECT_EQ(writes(*drive), (Writes{{1000, 8}}));
    }
    {
        // One logical sector per physical sector needs no alignment: LBA 1003 alone.
        SCOPED_TRACE("one logical per physical, alignment not sent");
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive* drive = nullptr;
        auto device = open_Geometry_Drive(host, drive, false);
        device->verbosityLevel = 0;
        device->drive_info.devicePhysicalBlockSize = device->drive_info.deviceBlockSize;
        device->drive_info.sectorAlignmentUnknown = true;
        errorLBA entry{1003, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, false, true, false), STATUS_SUCCESS);
        EXPECT_EQ(writes(*drive), (Writes{{1003, 1}}));
    }
    for (const unreadGeometry& row : UNREAD_GEOMETRIES)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive* drive = nullptr;
        auto device = open_Geometry_Drive(host, drive, row.bridged);
        row.mark(device->drive_info);
        testing::internal::CaptureStdout();
        errorLBA entry{1003, NOT_REPAIRED};
        EXPECT_EQ(repair_LBA(device.get(), &entry, row.bridged, true, false), STATUS_FAILURE);
        std::vector<errorLBA> list(4, errorLBA{UINT64_MAX, NOT_REPAIRED});
        uint64_t used = 0;
        dstAndCleanErrorList handle{list.data(), &used, list.size()};
        EXPECT_EQ(run_DST_And_Clean(device.get(), 10, &handle, nullptr), STATUS_FAILURE);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(row.line) + row.line);
        EXPECT_EQ(entry.errorAddress, 1003u);
        EXPECT_EQ(entry.repairStatus, NOT_REPAIRED);
        EXPECT_EQ(used, 0u);
        EXPECT_TRUE(drive->log.empty());
        EXPECT_TRUE(drive->writes.empty());
    }
}

// The repair's geometry, read from one place: behind a bridge that
// translates block sizes an ATA drive reached with ATA commands is written
// in its own geometry; a repair through the bridge's own commands, a drive
// on its own port, a SCSI drive and a bridge that translates nothing are
// written in the device's. Every field of the two differs.
TEST(SectorRepairGeometry, TheBridgedDrivesOwnFieldsWhereItsCommandsGoToIt)
{
    const tRepairGeometry own{false, 4096, 16384, 3, 1000000, false, true, false};
    const tRepairGeometry child{true, 512, 4096, 1, 8000007, true, false, true};
    struct row
    {
        const char* name;
        eDriveType driveType;
        eInterfaceType interfaceType;
        uint32_t childBlockSize;   // the device's is 4096
        bool forcePassthrough;
        bool bridgedDrive;
    } rows[] = {
        {"ATA commands to the bridged drive", ATA_DRIVE, USB_INTERFACE, 512, true, true},
        {"ATAPI drive", ATAPI_DRIVE, USB_INTERFACE, 512, true, true},
        {"the bridge's own commands", ATA_DRIVE, USB_INTERFACE, 512, false, false},
        {"a drive on its own port", ATA_DRIVE, IDE_INTERFACE, 512, true, false},
        {"a SCSI drive", SCSI_DRIVE, USB_INTERFACE, 512, true, false},
        {"no block size translated", ATA_DRIVE, USB_INTERFACE, 4096, true, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto device = std::make_unique<tDevice>();
        tDriveInfo& info = device->drive_info;
        info.driveType = r.driveType;
        info.interfaceType = r.interfaceType;
        info.deviceBlockSize = own.logicalBlockSize;
        info.devicePhysicalBlockSize = own.physicalBlockSize;
        info.sectorAlignment = own.sectorAlignment;
        info.deviceMaxLBA = own.maxLBA;
        info.deviceMaxLBAUnknown = own.maxLBAUnknown;
        info.physicalBlockSizeUnknown = own.physicalBlockSizeUnknown;
        info.sectorAlignmentUnknown = own.sectorAlignmentUnknown;
        info.bridge_info.isValid = true;
        info.bridge_info.childDeviceBlockSize = r.childBlockSize;
        info.bridge_info.childDevicePhysicalBlockSize = child.physicalBlockSize;
        info.bridge_info.childSectorAlignment = child.sectorAlignment;
        info.bridge_info.childDeviceMaxLBA = child.maxLBA;
        info.bridge_info.childDeviceMaxLBAUnknown = child.maxLBAUnknown;
        info.bridge_info.childPhysicalBlockSizeUnknown = child.physicalBlockSizeUnknown;
        info.bridge_info.childSectorAlignmentUnknown = child.sectorAlignmentUnknown;
        const tRepairGeometry got = get_Repair_Geometry(device.get(), r.forcePassthrough);
        const tRepairGeometry& expected = r.bridgedDrive ? child : own;
        EXPECT_EQ(got.bridgedDrive, expected.bridgedDrive);
        EXPECT_EQ(got.logicalBlockSize, expected.logicalBlockSize);
        EXPECT_EQ(got.physicalBlockSize, expected.physicalBlockSize);
        EXPECT_EQ(got.sectorAlignment, expected.sectorAlignment);
        EXPECT_EQ(got.maxLBA, expected.maxLBA);
        EXPECT_EQ(got.maxLBAUnknown, expected.maxLBAUnknown);
        EXPECT_EQ(got.physicalBlockSizeUnknown, expected.physicalBlockSizeUnknown);
        EXPECT_EQ(got.sectorAlignmentUnknown, expected.sectorAlignmentUnknown);
    }
}

// The physical sector of an LBA by the geometry's own alignment and last LBA:
// with LBA 0 one block into its sector (lowest aligned LBA 7 of 8-block
// sectors) the sectors start at 7, 15, ...; LBAs 0-6 form the partial first
// one, and on the 4 TB drive (last LBA 7814037167) the last one holds that
// LBA alone. With LBA 0 three blocks in (lowest aligned LBA 5) the last one
// holds 7814037165-7814037167.
TEST(SectorRepairGeometry, PhysicalSectorByTheGeometrysAlignmentAndLastLba)
{
    constexpr uint64_t TOP = 7814037167;
    struct row
    {
        uint32_t logical;
        uint32_t physical;
        uint16_t alignment;
        uint64_t lba;
        uint64_t first;
        uint32_t count;
    } rows[] = {
        {512, 4096, 0, 1000, 1000, 8},     {512, 4096, 0, 1007, 1000, 8},    {512, 4096, 0, 1008, 1008, 8},
        {512, 4096, 0, TOP, TOP - 7, 8},   {512, 4096, 0, TOP + 1, TOP + 1, 0},
        {512, 4096, 1, 999, 999, 8},       {512, 4096, 1, 1000, 999, 8},     {512, 4096, 1, 1006, 999, 8},
        {512, 4096, 1, 1007, 1007, 8},     {512, 4096, 1, 0, 0, 7},          {512, 4096, 1, 3, 0, 7},
        {512, 4096, 1, 6, 0, 7},           {512, 4096, 1, 7, 7, 8},          {512, 4096, 1, TOP - 1, TOP - 8, 8},
        {512, 4096, 1, TOP, TOP, 1},       {512, 4096, 1, TOP + 1, TOP, 0},
        {512, 4096, 3, TOP - 2, TOP - 2, 3}, {512, 4096, 3, TOP, TOP - 2, 3}, {512, 4096, 3, TOP - 3, TOP - 10, 8},
        {4096, 4096, 0, 1003, 1003, 1},    {512, 512, 0, 1003, 1003, 1},     {512, 512, 0, TOP + 1, TOP + 1, 0},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.physical / r.logical) + " blocks, alignment " + std::to_string(r.alignment) +
                     ", LBA " + std::to_string(r.lba));
        const tRepairGeometry geometry{false, r.logical, r.physical, r.alignment, TOP, false, false};
        const tPhysicalSector sector = repair_Sector(geometry, r.lba);
        EXPECT_EQ(sector.firstLBA, r.first);
        EXPECT_EQ(sector.count, r.count);
    }
}

// Behind a USB bridge that shows 4096-byte blocks (a last LBA of 488378645)
// for a drive of 512-byte ones in 4096-byte physical sectors (last LBA
// 3907029167), the repair with ATA commands and the self-test-and-clean loop
// take the bridged drive's own geometry: its LBAs up to 3907029167 lie on the
// drive, and a physical sector is placed by its alignment (LBA 0 one block
// into its sector: sectors start at 7, 15, ...), never by the bridge's (0).
TEST(SectorRepairGeometry, ABridgedDriveIsRepairedInItsOwnGeometry)
{
    struct row
    {
        const char* name;
        uint64_t lba;
        bool selfTestLoop;   // the loop finds the LBA, else repair_LBA is asked
        uint64_t aligned;
        uint32_t blocks;     // of the drive's own, written at the aligned LBA
    } rows[] = {
        {"repair of LBA 1000", 1000, false, 999, 8},
        {"repair past the bridge's last LBA", 3000000000, false, 2999999999, 8},
        {"self-test naming an LBA past the bridge's last LBA", 3000000000, true, 2999999999, 8},
        // The partial first sector (LBAs 0-6) and the last LBA alone in its sector.
        {"repair of LBA 3", 3, false, 0, 7},
        {"repair of the drive's last LBA", 3907029167, false, 3907029167, 1},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::usb_Sata_Hdd();
        spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, r.lba);
        sim::SimDrive& drive = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        tDriveInfo& info = device->drive_info;
        ASSERT_EQ(info.bridge_info.childDeviceBlockSize, 512u);
        ASSERT_EQ(info.bridge_info.childDevicePhysicalBlockSize, 4096u);
        ASSERT_EQ(info.bridge_info.childDeviceMaxLBA, 3907029167u);
        info.deviceBlockSize = 4096;
        info.devicePhysicalBlockSize = 4096;
        info.deviceMaxLBA = 488378645;
        info.sectorAlignment = 0;
        info.bridge_info.childSectorAlignment = 1;
        drive.unreadableLbas = {r.lba};
        drive.nextSelfTestScripts = {{0x70}, {0x00}};
        std::vector<errorLBA> list(4, errorLBA{r.lba, NOT_REPAIRED});
        uint64_t used = 0;
        if (r.selfTestLoop)
        {
            dstAndCleanErrorList handle{list.data(), &used, list.size()};
            (void)run_DST_And_Clean(device.get(), 10, &handle, nullptr);
            ASSERT_GE(used, 1u);
        }
        else
        {
            (void)repair_LBA(device.get(), &list[0], true, true, false);
        }
        EXPECT_EQ(list[0].errorAddress, r.aligned);
        ASSERT_FALSE(drive.writes.empty());
        for (const auto& write : drive.writes)
        {
            EXPECT_EQ(write.lba, r.aligned);
            EXPECT_EQ(write.blocks, r.blocks);
        }
    }
}
