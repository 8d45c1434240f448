// Korvane Clean on simulated drives of the maker's family: the read-around of
// suspect LBAs (its window widened backwards from a bad first sector and
// forwards past a bad sector near its end) and the long in-drive diagnostic,
// whose clean run leaves nothing for the read-around to do.
#include "korvane_clean.h"

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_defect_logs.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using Writes = std::vector<std::pair<uint64_t, uint32_t>>;

// A maker's SATA drive (8 logical blocks per physical sector) whose pending
// list names these LBAs and whose self-test log names a failure at suspect.
sim::SimDriveSpec clean_Drive(const std::vector<uint64_t>& pending, uint64_t suspect, uint8_t iddSupport = 0)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.smartData = sim::smart_Data_Sector(
        {{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
         {.id = 197, .flags = 0x12, .current = 100, .worst = 100, .raw = pending.size()}});
    spec.smartData[494] = iddSupport;
    sim::seal_Page(spec.smartData);
    if (!pending.empty())
    {
        std::vector<std::pair<uint32_t, uint64_t>> entries;
        for (const uint64_t lba : pending)
        {
            entries.emplace_back(9, lba);
        }
        spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log(entries);
    }
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, suspect);
    return spec;
}

// One simulated host with one drive, opened.
struct tBench
{
    tBench(sim::SimDriveSpec spec, const std::vector<uint64_t>& unreadable) : host(make_Test_Scratch_Dir())
    {
        drive = &host.add_Drive(std::move(spec));
        drive->unreadableLbas = {unreadable.begin(), unreadable.end()};
        drive->nextSelfTestScripts = {{0x00}};   // the final self-test passes
        device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    }

    opStatus clean(bool runIDD)
    {
        list.assign(64, errorLBA{UINT64_MAX, NOT_REPAIRED});
        used = 0;
        dstAndCleanErrorList handle{list.data(), &used, list.size()};
        bool repaired = false;
        return korvane_Clean(device.get(), 20, runIDD, &repaired, &handle);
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

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
    std::vector<errorLBA> list;
    uint64_t used = 0;
};
} // namespace

// The self-test suspect 20003 gives the window 15000-25002. Its first sector
// is bad, so the window starts again 5000 blocks earlier (10000) and finds
// 12000 too, unless the window of the previous suspect reaches past 10000.
TEST(KorvaneClean, BadFirstSectorWidensTheWindowBackwards)
{
    struct row
    {
        const char* name;
        std::vector<uint64_t> pending;
        Writes expected;
    } rows[] = {
        {"no window before it", {}, {{12000, 8}, {15000, 8}}},
        // 4000's window ends at 9000: 10000 lies past it.
        {"the previous window ends before the wider start", {4000}, {{4000, 8}, {12000, 8}, {15000, 8}}},
        // 6000's window ends at 11000: the start stays, 12000 is not looked at.
        {"the previous window reaches the wider start", {6000}, {{6000, 8}, {15000, 8}}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        std::vector<uint64_t> unreadable = {12000, 15000};
        unreadable.insert(unreadable.end(), r.pending.begin(), r.pending.end());
        tBench bench(clean_Drive(r.pending, 20003), unreadable);
        EXPECT_EQ(bench.clean(false), STATUS_SUCCESS);
        EXPECT_EQ(bench.writes(), r.expected);
        EXPECT_EQ(bench.used, r.expected.size());
    }
}

// A bad sector past the suspect carries the window's end 5000 blocks past it:
// 24000 moves the end from 25003 to 29000, where 28000 is found.
TEST(KorvaneClean, BadSectorNearTheEndWidensTheWindowForwards)
{
    tBench bench(clean_Drive({}, 20003), {24000, 28000, 34000});
    EXPECT_EQ(bench.clean(false), STATUS_SUCCESS);
    EXPECT_EQ(bench.writes(), (Writes{{24000, 8}, {28000, 8}}));
    ASSERT_EQ(bench.used, 2u);
    EXPECT_EQ(bench.list[1].errorAddress, 28000u);
    EXPECT_EQ(bench.list[1].repairStatus, SUCCESSFULLY_REPAIRED);
}

// With the in-drive diagnostic asked for, a drive that supports the long run
// runs it first; a run that ends without error leaves out the read-around.
TEST(KorvaneClean, LongInDriveDiagnosticReplacesTheReadAround)
{
    struct row
    {
        const char* name;
        bool runIDD;
        uint8_t support;
        uint8_t result;
        bool iddRuns;
        Writes expected;
    } rows[] = {
        {"completes without error", true, 0x03, 0, true, {}},
        {"ends with a failure", true, 0x03, 7, true, {{24000, 8}}},
        {"only the short run is supported", true, 0x01, 0, false, {{24000, 8}}},
        {"not asked for", false, 0x03, 0, false, {{24000, 8}}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        tBench bench(clean_Drive({}, 20003, r.support), {24000});
        bench.drive->iddResult = r.result;
        EXPECT_EQ(bench.clean(r.runIDD), STATUS_SUCCESS);
        EXPECT_EQ(bench.writes(), r.expected);
        const bool longRunStarted = std::any_of(bench.drive->log.begin(), bench.drive->log.end(), [](const sim::CommandRecord& c) {
            return c.protocol == sim::Protocol::Ata && c.opcode == 0xB0 && c.bytes.size() > 3 && c.bytes[1] == 0xD4 &&
                   (c.bytes[3] == 0x71 || c.bytes[3] == 0xD1);
        });
        EXPECT_EQ(longRunStarted, r.iddRuns);
    }
}

// A drive whose capacity ends part-way through a physical sector (its last
// LBA 7814037163, set so by a maximum-LBA change: the last sector holds
// LBAs 7814037160-7814037163): the read-around of the suspect 7814037100
// scans up to the last LBA and verifies no block past it, where the drive
// would refuse the command. Only the sector of 7814037100 is rewritten.
TEST(KorvaneClean, ReadAroundStopsAtTheLastLba)
{
    sim::SimDriveSpec spec = clean_Drive({}, 7814037100);
    spec.maxLba = 7814037163;
    tBench bench(spec, {7814037100});
    EXPECT_EQ(bench.clean(false), STATUS_SUCCESS);
    EXPECT_EQ(bench.writes(), (Writes{{7814037096, 8}}));
    EXPECT_EQ(bench.used, 1u);
}

// Every step the clean needs is asked about before its first write. A drive
// whose capacity could not be read, whose physical sector would hold more
// than 64 logical blocks, or that cannot run the closing self-test is not
// cleaned: nothing is written, no self-test started, no LBA listed. Up to 64
// blocks per physical sector the clean runs (the pending LBA 1000 rewritten
// as the physical sector 960-1023).
TEST(KorvaneClean, RefusesBeforeItsFirstWrite)
{
    struct row
    {
        const char* name;
        uint8_t exponent;   // IDENTIFY word 106: 2^exponent logical blocks per physical one
        bool capacityUnknown;
        bool selfTest;
        opStatus status;
        Writes expected;
    } rows[] = {
        {"64 blocks per physical sector", 6, false, true, STATUS_SUCCESS, {{960, 64}}},
        {"128 blocks per physical sector", 7, false, true, STATUS_FAILURE, {}},
        {"32768 blocks per physical sector", 15, false, true, STATUS_FAILURE, {}},
        {"capacity unknown", 3, true, true, STATUS_FAILURE, {}},
        {"no self-test", 3, false, false, STATUS_NOT_SUPPORTED, {}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimDriveSpec spec = clean_Drive({1000}, 1000);
        spec.physicalBlockSize = 512u << r.exponent;
        if (!r.selfTest)
        {
            sim::complete_Images(spec);
            sim::set_Identify_Word(spec.identify, 84, 0x6161);   // logs kept, no self-test
            sim::set_Identify_Word(spec.identify, 87, 0x6161);
            sim::seal_Identify(spec.identify);
        }
        tBench bench(spec, {1000});
        bench.device->drive_info.deviceMaxLBAUnknown = r.capacityUnknown;
        EXPECT_EQ(bench.clean(false), r.status);
        EXPECT_EQ(bench.writes(), r.expected);
        EXPECT_EQ(bench.used, r.expected.size());
        EXPECT_EQ(bench.drive->selfTestCommands.empty(), r.status != STATUS_SUCCESS);
    }
}

// A physical geometry the drive did not send (its READ CAPACITY (16) cut
// before the exponent and lowest aligned LBA, or a size of 0 in the record)
// places no physical sector: the clean refuses with the line that says so
// before the in-drive diagnostic and before it reviews a log. Nothing is
// sent to the drive, no LBA is listed.
TEST(KorvaneClean, AnUnreadGeometryIsRefusedBeforeTheLogsAreReviewed)
{
    const std::string physical = "The drive's physical sector size could not be read: no sector is rewritten.\n";
    const std::string logical = "The drive's logical sector size could not be read: no sector is rewritten.\n";
    const std::string alignment = "The drive's sector alignment could not be read: no sector is rewritten.\n";
    struct row
    {
        const char* name;
        void (*mark)(tDriveInfo& info);
        const std::string* line;
    } rows[] = {
        {"physical sector and alignment not sent",
         [](tDriveInfo& i) {
             i.physicalBlockSizeUnknown = true;
             i.sectorAlignmentUnknown = true;
         },
         &physical},
        {"alignment of a physical sector of eight logical not sent",
         [](tDriveInfo& i) { i.sectorAlignmentUnknown = true; }, &alignment},
        {"physical sector size 0", [](tDriveInfo& i) { i.devicePhysicalBlockSize = 0; }, &physical},
        {"logical sector size 0", [](tDriveInfo& i) { i.deviceBlockSize = 0; }, &logical},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        tBench bench(clean_Drive({1000, 2003}, 1000, 0x03), {1000, 2003});
        r.mark(bench.device->drive_info);
        bench.device->verbosityLevel = 1;
        bench.drive->log.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(bench.clean(true), STATUS_FAILURE);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), *r.line);
        EXPECT_TRUE(bench.drive->log.empty());
        EXPECT_EQ(bench.writes(), Writes{});
        EXPECT_EQ(bench.used, 0u);
    }
}

namespace
{
// A maker's SATA drive behind a USB bridge whose record shows the bridge as
// one of 4096-byte blocks (a last LBA of 488378645) over the drive's 512-byte
// ones (last LBA 3907029167, 4096-byte physical sectors), the drive's LBA 0
// one block into its physical sector (sectors start at 7, 15, ...), the
// bridge's at 0. Its pending list names these LBAs; its self-test log a
// failure at suspect.
struct tBridgedBench
{
    tBridgedBench(const std::vector<uint64_t>& pending, uint64_t suspect) : host(make_Test_Scratch_Dir())
    {
        sim::SimDriveSpec spec = sim::usb_Sata_Hdd();
        spec.smartData = sim::smart_Data_Sector(
            {{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
             {.id = 197, .flags = 0x12, .current = 100, .worst = 100, .raw = pending.size()}});
        std::vector<std::pair<uint32_t, uint64_t>> entries;
        for (const uint64_t lba : pending)
        {
            entries.emplace_back(9, lba);
        }
        spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log(entries);
        spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, suspect);
        drive = &host.add_Drive(spec);
        drive->unreadableLbas = {pending.begin(), pending.end()};
        drive->nextSelfTestScripts = {{0x00}};
        device = sim::new_Device_Record(1);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        tDriveInfo& info = device->drive_info;
        EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, 3907029167u);
        info.deviceBlockSize = 4096;
        info.devicePhysicalBlockSize = 4096;
        info.deviceMaxLBA = 488378645;
        info.sectorAlignment = 0;
        info.bridge_info.childSectorAlignment = 1;
    }

    std::string clean()
    {
        list.assign(16, errorLBA{UINT64_MAX, NOT_REPAIRED});
        used = 0;
        dstAndCleanErrorList handle{list.data(), &used, list.size()};
        testing::internal::CaptureStdout();
        (void)korvane_Clean(device.get(), 5, false, nullptr, &handle);
        return testing::internal::GetCapturedStdout();
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
    std::vector<errorLBA> list;
    uint64_t used = 0;
};

// LBA and block count of an ATA command the drive received.
std::pair<uint64_t, uint32_t> ata_Range(const sim::CommandRecord& c)
{
    const auto byte = [&c](size_t at) { return static_cast<uint64_t>(c.bytes[at]); };
    return {byte(3) | byte(4) << 8 | byte(5) << 16 | byte(9) << 24 | byte(10) << 32 | byte(11) << 40,
            static_cast<uint32_t>(byte(2) | byte(8) << 8)};
}
} // namespace

// The clean reads the bridged drive's own geometry: its pending LBA
// 3000000000 lies on it, not past the bridge's last LBA, and its physical
// sector is 2999999999-3000000006.
TEST(KorvaneClean, ABridgedDriveIsCleanedInItsOwnGeometry)
{
    tBridgedBench bench({3000000000}, 3000000000);
    const std::string out = bench.clean();
    EXPECT_EQ(out.find("lies past"), std::string::npos) << out;
    EXPECT_NE(out.find("Reviewing Logs.\nError found at LBA           3000000000\n"), std::string::npos) << out;
    ASSERT_GE(bench.used, 1u);
    EXPECT_EQ(bench.list[0].errorAddress, 2999999999u);
    for (const auto& write : bench.drive->writes)
    {
        EXPECT_EQ(write.lba, 2999999999u);
    }
}

// With nothing pending the clean reads around the self-test suspect
// 3000000000 of the bridged drive: the window starts at the physical sector
// of 2999995000 by the drive's own alignment (2999994999) and ends 5000
// blocks past the suspect, one READ VERIFY of 10001 of its blocks.
TEST(KorvaneClean, ABridgedDrivesReadAroundStartsAtItsOwnSector)
{
    tBridgedBench bench({}, 3000000000);
    (void)bench.clean();
    std::vector<std::pair<uint64_t, uint32_t>> verified;
    for (const sim::CommandRecord& c : bench.drive->log)
    {
        if (c.protocol == sim::Protocol::Ata && c.opcode == 0x42 && c.bytes.size() > 11)
        {
            verified.push_back(ata_Range(c));
        }
    }
    ASSERT_FALSE(verified.empty());
    EXPECT_EQ(verified.front(), (std::pair<uint64_t, uint32_t>{2999994999, 10001}));
}

// On a drive whose LBA 0 lies one block into its physical sector (lowest
// aligned LBA 7) the read-around of the self-test suspect 2003 starts at LBA
// 0 and scans a physical sector at a time as the drive has them: LBAs 0-6,
// then 7-14, 15-22, ...; the bad LBA 7 has its own sector rewritten, LBAs
// 0-6 are left as they are.
TEST(KorvaneClean, TheReadAroundScansThePhysicalSectorsTheDriveHas)
{
    sim::SimDriveSpec spec = clean_Drive({}, 2003);
    spec.lowestAlignedLba = 7;
    spec.identify.clear();   // built again for this geometry
    sim::complete_Images(spec);
    tBench bench(spec, {7});
    ASSERT_EQ(bench.device->drive_info.sectorAlignment, 1u);
    bench.drive->log.clear();
    EXPECT_EQ(bench.clean(false), STATUS_SUCCESS);
    EXPECT_EQ(bench.writes(), (Writes{{7, 8}}));
    std::vector<std::pair<uint64_t, uint32_t>> verified;
    for (const sim::CommandRecord& c : bench.drive->log)
    {
        if (c.protocol == sim::Protocol::Ata && c.opcode == 0x42 && c.bytes.size() > 11)
        {
            verified.push_back(ata_Range(c));
        }
    }
    // The window 0-7002 in one, then the scan from LBA 0.
    ASSERT_GE(verified.size(), 4u);
    EXPECT_EQ(verified[0], (std::pair<uint64_t, uint32_t>{0, 7003}));
    EXPECT_EQ(verified[1], (std::pair<uint64_t, uint32_t>{0, 7}));
    EXPECT_EQ(verified[2], (std::pair<uint64_t, uint32_t>{7, 8}));
    for (size_t index = 3; index < verified.size(); ++index)
    {
        EXPECT_EQ(verified[index].second, 8u) << verified[index].first;
        EXPECT_EQ((verified[index].first + 1) % 8, 0u) << verified[index].first;
    }
}

// An LBA that the grown list (log A8h) or the self-test log names past the
// drive's last LBA (999999 here) is named whatever the verbosity, once
// however many lists name it, the first list that names it deciding. A grown
// defect there is a sector the drive has reassigned already (inside a host
// protected area): it is not read around and the clean goes on, its result
// that of its stages. A failed self-test read there is a sector the clean
// cannot reach: the clean fails as at the limit, the pending LBA 2003 still
// rewritten, but there is no read-around (which would find 4000 unreadable
// in the window of 2003) and no closing self-test. A suspect at the last LBA
// is read around as any other.
TEST(KorvaneClean, ASuspectPastTheLastLbaIsNamed)
{
    constexpr uint64_t LAST = 999999;
    const std::string pastGrown = "Grown defect LBA 1000000 lies past the drive's last LBA 999999: not read around.\n";
    const std::string pastSelfTest = "Self-test LBA 1000000 lies past the drive's last LBA 999999: not read around.\n";
    const std::string protectedArea =
        "Grown defect LBA 5000000 lies past the drive's last LBA 999999: not read around.\n";
    struct row
    {
        const char* name;
        std::vector<uint64_t> pending;
        std::vector<std::pair<uint16_t, uint32_t>> grown;   // (hours, LBA)
        uint64_t selfTest;
        std::vector<uint64_t> unreadable;
        opStatus status;
        Writes writes;
        std::string text;
    } rows[] = {
        {"self-test LBA at the last LBA", {2003}, {}, LAST, {2003, 4000}, STATUS_SUCCESS, {{2000, 8}, {4000, 8}}, ""},
        {"self-test LBA one past it", {2003}, {}, LAST + 1, {2003, 4000}, STATUS_FAILURE, {{2000, 8}}, pastSelfTest},
        {"grown LBA at the last LBA", {2003}, {{9, LAST}}, 3000, {2003, 4000}, STATUS_SUCCESS, {{2000, 8}, {4000, 8}},
         ""},
        {"grown LBA one past it", {2003}, {{9, LAST + 1}}, 3000, {2003, 4000}, STATUS_SUCCESS,
         {{2000, 8}, {4000, 8}}, pastGrown},
        {"both lists name it: the grown list says so", {2003}, {{9, LAST + 1}}, LAST + 1, {2003, 4000},
         STATUS_SUCCESS, {{2000, 8}, {4000, 8}}, pastGrown},
        {"both lists name one each", {2003}, {{9, LAST + 2}}, LAST + 1, {2003, 4000}, STATUS_FAILURE, {{2000, 8}},
         "Grown defect LBA 1000001 lies past the drive's last LBA 999999: not read around.\n" + pastSelfTest},
        // Nothing pending: the self-test suspect 20003 is read around, its
        // window carried forward past 24000 to 29000.
        {"grown LBA in a protected area, a self-test suspect on the drive", {}, {{9, 5000000}}, 20003,
         {24000, 28000}, STATUS_SUCCESS, {{24000, 8}, {28000, 8}}, protectedArea},
        // A pending LBA past the last LBA still fails the clean.
        {"grown LBA in a protected area, a pending LBA past the last LBA", {LAST + 1}, {{9, 5000000}}, 20003,
         {24000}, STATUS_FAILURE, {},
         protectedArea + "Pending LBA 1000000 lies past the drive's last LBA 999999: not rewritten.\n"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimDriveSpec spec = clean_Drive(r.pending, r.selfTest);
        spec.maxLba = LAST;
        if (!r.grown.empty())
        {
            spec.ataLogs[0xA8] = sim::maker_Defect_Log(r.grown);
        }
        tBench bench(spec, r.unreadable);
        ASSERT_EQ(bench.device->drive_info.deviceMaxLBA, LAST);
        testing::internal::CaptureStdout();
        EXPECT_EQ(bench.clean(false), r.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.text);
        EXPECT_EQ(bench.writes(), r.writes);
        EXPECT_EQ(bench.drive->selfTestCommands.empty(), r.status != STATUS_SUCCESS);
    }
}
