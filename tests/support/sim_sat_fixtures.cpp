// The two drives of the translation page tests.
//
// sat_Hdd_512: "ZQ2000NM001-2KS103", serial "ZB5SAT512", firmware "SN04";
//   LBAs 0-3FFFFh of 512 bytes (4096-byte physical); world wide name
//   5000C500A1B2C3D4; no EPC (standby timer only), no TRIM, not zoned; SMART
//   with extended self-test time 90 minutes (byte 373), SCT status 41 C.
//   Device Statistics pages 01h (power-on hours 1000, logical sectors written
//   123456789Ah, write commands 5000, logical sectors read ABCDEF01h, read
//   commands 7000), 03h (read recovery attempts 17), 04h (reported
//   uncorrectable errors 3), 05h (current temperature -5 C, specified maximum
//   70 C). Extended self-test log: index 3; 1 short off-line passed at 900 h,
//   2 extended off-line passed at 950 h, 3 extended captive failed (status 7,
//   checkpoint 5) at 990 h at LBA 1234h. Current internal status log (24h),
//   host-specific logs 90h-9Fh (all zero).
// sat_Zoned_4k: "ZQ8000HA002-3ZN1", serial "ZC4KN0001", firmware "KN0123AB";
//   LBAs 0-7FFFFh of 4096 bytes; no world wide name; host aware (word 69),
//   TRIM (word 169, up to 8 blocks of ranges, deterministic zeroes), EPC with
//   the Power Conditions log below; WRITE UNCORRECTABLE and download with
//   offsets (word 119); APM enabled at level FEh; sanitize crypto and block
//   erase; SMART threshold exceeded, extended self-test time 320 minutes
//   (bytes 375-376). Device Statistics pages 01h (power-on hours 20, Date and
//   Time TimeStamp) and 07h (endurance used 7 %). No self-test ever ran. The
//   zoned device information (IDENTIFY DEVICE data log page 09h): URSWRZ,
//   optimal open 8, optimal non-sequential 4, maximum open unlimited.
#include "sim_sat_fixtures.h"

#include "sim_drive_info_fixtures.h"

#include <algorithm>

namespace sim
{
namespace
{
constexpr size_t PAGE = 512;

void page_Header(Bytes& log, size_t page)
{
    put_Le_Bytes(log, page * PAGE, UINT64_C(0x8000000000000000) | page << 16 | 0x0001, 8);
}

Bytes paged_Log(size_t pages, std::initializer_list<uint8_t> listed)
{
    Bytes log(pages * PAGE, 0);
    put_Le_Bytes(log, 0, 0x0001, 2);
    log[8] = static_cast<uint8_t>(listed.size());
    size_t at = 9;
    for (const uint8_t page : listed)
    {
        log[at++] = page;
    }
    return log;
}

// IDENTIFY DEVICE data log pages 00h, 01h (a copy of the IDENTIFY data) and,
// with zoned information, 09h.
Bytes identify_Data_Log(const Bytes& identify, bool zoned)
{
    Bytes log = zoned ? paged_Log(10, {0x00, 0x01, 0x09}) : paged_Log(2, {0x00, 0x01});
    std::copy(identify.begin(), identify.end(), log.begin() + PAGE);
    if (zoned)
    {
        page_Header(log, 9);
        put_Le_Bytes(log, 9 * PAGE + 8, UINT64_C(0x8000000000000001), 8);    // URSWRZ
        put_Le_Bytes(log, 9 * PAGE + 16, UINT64_C(0x8000000000000008), 8);   // optimal open
        put_Le_Bytes(log, 9 * PAGE + 24, UINT64_C(0x8000000000000004), 8);   // optimal non-sequential
        put_Le_Bytes(log, 9 * PAGE + 32, UINT64_C(0x80000000FFFFFFFF), 8);   // maximum open: unlimited
    }
    return log;
}

// One 26-byte descriptor of the extended self-test log.
void put_Self_Test(Bytes& log, unsigned number, uint8_t test, uint8_t status, uint8_t checkpoint, uint16_t hours,
                   uint64_t lba)
{
    const size_t at = 4 + 26 * (number - 1);
    log[at] = test;
    log[at + 1] = status;
    put_Le_Bytes(log, at + 2, hours, 2);
    log[at + 4] = checkpoint;
    put_Le_Bytes(log, at + 5, lba, 6);
}
} // namespace

Bytes power_Conditions_Log(const PowerConditionDescriptor (&conditions)[5])
{
    Bytes log(2 * PAGE, 0);
    constexpr size_t offsets[5] = {0, 64, 128, 896, 960};
    for (size_t index = 0; index < 5; ++index)
    {
        const PowerConditionDescriptor& c = conditions[index];
        const size_t at = offsets[index];
        log[at + 1] = c.flags;
        put_Le_Bytes(log, at + 4, c.defaultTimer, 4);
        put_Le_Bytes(log, at + 8, c.savedTimer, 4);
        put_Le_Bytes(log, at + 12, c.currentTimer, 4);
        put_Le_Bytes(log, at + 16, c.recovery, 4);
        put_Le_Bytes(log, at + 20, c.minimum, 4);
        put_Le_Bytes(log, at + 24, c.maximum, 4);
    }
    return log;
}

SimDriveSpec sat_Hdd_512()
{
    SimDriveSpec spec = sata_Drive("ZQ2000NM001-2KS103", "ZB5SAT512", "SN04");
    spec.maxLba = 0x3FFFF;
    spec.worldWideName = UINT64_C(0x5000C500A1B2C3D4);
    complete_Images(spec);
    Bytes& identify = spec.identify;
    set_Identify_Word(identify, 168, 0x0002);   // 3.5"
    set_Identify_Word(identify, 206, 0x0001);   // SCT
    seal_Identify(identify);

    Bytes statistics = paged_Log(6, {0x00, 0x01, 0x03, 0x04, 0x05});
    page_Header(statistics, 1);
    put_Le_Bytes(statistics, PAGE + 16, statistic(1000), 8);
    put_Le_Bytes(statistics, PAGE + 24, statistic(0x123456789A), 8);
    put_Le_Bytes(statistics, PAGE + 32, statistic(5000), 8);
    put_Le_Bytes(statistics, PAGE + 40, statistic(0xABCDEF01), 8);
    put_Le_Bytes(statistics, PAGE + 48, statistic(7000), 8);
    page_Header(statistics, 3);
    put_Le_Bytes(statistics, 3 * PAGE + 40, statistic(17), 8);
    page_Header(statistics, 4);
    put_Le_Bytes(statistics, 4 * PAGE + 8, statistic(3), 8);
    page_Header(statistics, 5);
    put_Le_Bytes(statistics, 5 * PAGE + 8, statistic(0xFB), 8);   // -5 C
    put_Le_Bytes(statistics, 5 * PAGE + 88, statistic(70), 8);
    spec.ataLogs[0x04] = statistics;

    Bytes selfTests(PAGE, 0);
    selfTests[0] = 0x01;
    put_Le_Bytes(selfTests, 2, 3, 2);
    put_Self_Test(selfTests, 1, 0x01, 0x00, 0x00, 900, 0);
    put_Self_Test(selfTests, 2, 0x02, 0x00, 0x00, 950, 0);
    put_Self_Test(selfTests, 3, 0x82, 0x70, 0x05, 990, 0x1234);
    seal_Page(selfTests);
    spec.ataLogs[0x07] = selfTests;

    Bytes sct(PAGE, 0);
    put_Le_Bytes(sct, 0, 3, 2);
    sct[200] = 41;
    spec.ataLogs[0xE0] = sct;
    spec.ataLogs[0x24] = Bytes(PAGE, 0);
    for (uint8_t log = 0x90; log <= 0x9F; ++log)
    {
        spec.ataLogs[log] = Bytes(16 * PAGE, 0);
    }
    spec.ataLogs[0x30] = identify_Data_Log(identify, false);

    Bytes smart(PAGE, 0);
    put_Le_Bytes(smart, 0, 0x000A, 2);
    smart[367] = 0x5B;
    put_Le_Bytes(smart, 368, 0x0003, 2);
    smart[372] = 0x01;
    smart[373] = 90;
    spec.smartData = smart;
    spec.smartThresholds = Bytes(PAGE, 0);
    return spec;
}

SimDriveSpec sat_Zoned_4k()
{
    SimDriveSpec spec = sata_Drive("ZQ8000HA002-3ZN1", "ZC4KN0001", "KN0123AB");
    spec.maxLba = 0x7FFFF;
    spec.logicalBlockSize = 4096;
    spec.physicalBlockSize = 4096;
    spec.rotationRate = 5400;
    complete_Images(spec);
    Bytes& identify = spec.identify;
    set_Identify_Word(identify, 59, 0xB110);    // sanitize: crypto, block erase
    set_Identify_Word(identify, 69, 0x4021);    // deterministic zeroes after TRIM, host aware
    set_Identify_Word(identify, 86, 0xBC09);    // APM enabled
    set_Identify_Word(identify, 87, 0x6063);    // no world wide name
    set_Identify_Word(identify, 91, 0x40FE);    // APM level FEh
    set_Identify_Word(identify, 105, 0x0008);
    set_Identify_Word(identify, 106, 0x5000);   // logical sector longer than 256 words
    set_Identify_Word(identify, 117, 0x0800);   // 2048 words
    set_Identify_Word(identify, 118, 0x0000);
    set_Identify_Word(identify, 119, 0x4094);   // EPC, download with offsets, write uncorrectable
    set_Identify_Word(identify, 120, 0x4094);
    set_Identify_Word(identify, 168, 0x0003);   // 2.5"
    set_Identify_Word(identify, 169, 0x0001);   // TRIM
    for (unsigned word = 108; word <= 111; ++word)
    {
        set_Identify_Word(identify, word, 0);
    }
    seal_Identify(identify);

    Bytes statistics = paged_Log(8, {0x00, 0x01, 0x07});
    page_Header(statistics, 1);
    put_Le_Bytes(statistics, PAGE + 16, statistic(20), 8);
    put_Le_Bytes(statistics, PAGE + 56, statistic(1700000000000), 8);
    page_Header(statistics, 7);
    put_Le_Bytes(statistics, 7 * PAGE + 8, statistic(7), 8);
    spec.ataLogs[0x04] = statistics;

    Bytes selfTests(PAGE, 0);
    selfTests[0] = 0x01;
    seal_Page(selfTests);
    spec.ataLogs[0x07] = selfTests;

    const PowerConditionDescriptor conditions[5] = {
        {0xBC, 20, 20, 20, 5, 1, 0x0FFFFFFF},          // Idle_a: changeable, enabled
        {0xB0, 1200, 1200, 1200, 50, 10, 0x0FFFFFFF},   // Idle_b: changeable, not enabled
        {0x84, 6000, 6000, 6000, 400, 6000, 6000},      // Idle_c: enabled, not changeable
        {0xB8, 9000, 9000, 9000, 3000, 100, 0x0FFFFFFF},   // Standby_y: changeable, saved enabled
        {0xBC, 18000, 18000, 18000, 0x12345, 100, 0x0FFFFFFF},   // Standby_z
    };
    spec.ataLogs[0x08] = power_Conditions_Log(conditions);
    spec.ataLogs[0x30] = identify_Data_Log(identify, true);

    Bytes smart(PAGE, 0);
    put_Le_Bytes(smart, 0, 0x000A, 2);
    smart[2] = 0x05;   // reallocated sectors: value 5 under threshold 10
    put_Le_Bytes(smart, 3, 0x0033, 2);
    smart[5] = 5;
    smart[6] = 5;
    smart[367] = 0x5B;
    smart[373] = 0xFF;
    put_Le_Bytes(smart, 375, 320, 2);
    spec.smartData = smart;
    Bytes thresholds(PAGE, 0);
    thresholds[2] = 0x05;
    thresholds[3] = 10;
    spec.smartThresholds = thresholds;
    return spec;
}
} // namespace sim
