// SMART fields of all ones through the program: `-i` and `--qov` on a SATA
// solid-state drive and an NVMe drive of the NAS line. A raw field of all
// ones (attributes 9, 194, 241, 242) and an NVMe counter of all ones or a
// composite temperature of FFFFh are no reading: where the drive keeps the
// value elsewhere (device statistics) -i shows that, else "Not Reported"; the
// SSD CSV leaves the field empty. Never the number the ones would make.
#include "orvik_in_process.h"

#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t RAW_ALL_ONES = UINT64_C(0x00FFFFFFFFFFFFFF);

struct runs
{
    std::string information;   // what -i printed
    std::string csvLine;       // the SSD CSV's value line
    eUtilityExitCode health;   // the health check's status
};

// `-i`, then `--qov` into a fresh output folder, on the one drive of a host.
runs run_Both(const sim::SimDriveSpec& spec)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    const sim::SimDrive& drive = host.add_Drive(spec);
    const std::string handle = "/dev/" + (drive.is_Nvme() ? drive.spec.blockNode : drive.spec.genericNode);
    runs result;
    result.information = run_Orvik({"-d", handle, "-i"}).out;
    result.health = run_Orvik({"-d", handle, "--qov", "--outputPath", folder}).status;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().extension() == ".csv")
        {
            std::ifstream file(entry.path());
            std::string header;
            std::getline(file, header);
            EXPECT_EQ(header, "POH,Temperature,SSDLifeLeft,CumWrites");
            std::getline(file, result.csvLine);
        }
    }
    return result;
}

struct row
{
    const char* what;
    std::function<void(sim::SimDriveSpec&)> change;
    std::vector<std::string> lines;   // in what -i prints
    const char* csvLine;
};

void check_Rows(const sim::SimDriveSpec& base, const std::vector<row>& rows)
{
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        sim::SimDriveSpec spec = base;
        r.change(spec);
        const runs run = run_Both(spec);
        for (const std::string& line : r.lines)
        {
            EXPECT_TRUE(contains(run.information, line)) << line << "\n--- in ---\n" << run.information;
        }
        for (const char* never : {"4294967", "53 years", "(C): -1\n", "-274", "65535", "e+"})
        {
            EXPECT_FALSE(contains(run.information, never)) << never;
            EXPECT_FALSE(contains(run.csvLine, never)) << never;
        }
        EXPECT_EQ(run.health, UTIL_EXIT_NO_ERROR);
        EXPECT_EQ(run.csvLine, r.csvLine);
    }
}
} // namespace

// The SATA solid-state drive: 800 power-on hours in its device statistics
// and attribute 9; attribute 194 31 now, 25 lowest, worst value 55; life
// left 96; 1.5e9 blocks written (241), 2e9 read (242). Its CSV as it keeps
// them: 800 hours, 31 C, 96 %, 1.5e9 x 1.074 + 0.5 GB written.
TEST(PlaceholderReadingsRun, SataSolidStateDrive)
{
    const auto ones = [](uint8_t id) {
        return [id](sim::SimDriveSpec& spec) { ASSERT_TRUE(sim::set_Attribute_Raw(spec.smartData, id, RAW_ALL_ONES)); };
    };
    const auto raw = [](uint8_t id, uint64_t value) {
        return [id, value](sim::SimDriveSpec& spec) { ASSERT_TRUE(sim::set_Attribute_Raw(spec.smartData, id, value)); };
    };
    const auto statistics = [](std::vector<std::pair<size_t, uint64_t>> general,
                               std::vector<std::pair<size_t, uint64_t>> temperature) {
        std::vector<sim::statisticsPage> pages = {{1, std::move(general)}};
        if (!temperature.empty())
        {
            pages.push_back({5, std::move(temperature)});
        }
        return sim::device_Statistics_Log(pages);
    };
    const std::vector<row> rows = {
        {"as the drive keeps them", [](sim::SimDriveSpec&) {},
         {"\tPower On Hours: 800.00\n", "\t\tCurrent Temperature (C): 31\n"}, "800,31,96,1611000000.50"},
        {"attribute 9, the statistic stands", ones(9), {"\tPower On Hours: 800.00\n"}, ",31,96,1611000000.50"},
        {"attribute 9, no statistic",
         [&](sim::SimDriveSpec& spec) {
             ones(9)(spec);
             spec.ataLogs.erase(0x04);
         },
         {"\tPower On Time: Not Reported\n\tPower On Hours: Not Reported\n"}, ",31,96,1611000000.50"},
        {"attribute 194, no statistic", ones(194),
         {"\t\tCurrent Temperature (C): Not Reported\n\t\tHighest Temperature (C): 55\n"
          "\t\tLowest Temperature (C): Not Reported\n"},
         "800,,96,1611000000.50"},
        {"attribute 194, the statistics stand",
         [&](sim::SimDriveSpec& spec) {
             ones(194)(spec);
             spec.ataLogs[0x04] = statistics({{0x10, 800}}, {{0x08, 33}, {0x20, 50}, {0x28, 20}});
         },
         {"\t\tCurrent Temperature (C): 33\n\t\tHighest Temperature (C): 50\n\t\tLowest Temperature (C): 20\n"},
         "800,,96,1611000000.50"},
        {"attribute 241, no statistic", ones(241), {"\tTotal Bytes Written (B): Not Reported\n"}, "800,31,96,"},
        // 1e9 sectors of 512 bytes.
        {"attribute 241, the statistic stands",
         [&](sim::SimDriveSpec& spec) {
             ones(241)(spec);
             spec.ataLogs[0x04] = statistics({{0x10, 800}, {0x18, 1000000000}}, {});
         },
         {"\tTotal Bytes Written (GB): 512.00\n"}, "800,31,96,"},
        // Attribute 241 counts blocks in raw bytes 0-5; byte 6 is no part of it.
        // Without it the workload of bytes read and written is not known either.
        {"attribute 241, bytes 0-5 FFh and byte 6 zero", raw(241, 0xFFFFFFFFFFFF),
         {"\tAnnualized Workload Rate (TB/yr): Not Reported\n", "\tTotal Bytes Written (B): Not Reported\n"},
         "800,31,96,"},
        {"attribute 241, bytes 0-5 FFh beside byte 6 01h", raw(241, 0x01FFFFFFFFFFFF),
         {"\tTotal Bytes Written (B): Not Reported\n"}, "800,31,96,"},
        // FFFFFFFFFFFEh = 281474976710654 blocks of 512 bytes: 1.44115e17
        // bytes; x 1.074 + 0.5 = 302304124987242.9375 in the CSV.
        {"attribute 241, bytes 0-5 one short of FFh", raw(241, 0xFFFFFFFFFFFE),
         {"\tTotal Bytes Written (PB): 144.12\n"}, "800,31,96,302304124987242.94"},
        // 10^12 blocks beside 01h in byte 6: 5.12e14 bytes; the workload
        // 10.95 x (1.024 + 512) = 5617.6128; 10^12 x 1.074 + 0.5 in the CSV.
        {"attribute 241, byte 6 beside a count", raw(241, UINT64_C(0x01) << 48 | 1000000000000),
         {"\tAnnualized Workload Rate (TB/yr): 5617.61\n", "\tTotal Bytes Written (TB): 512.00\n"},
         "800,31,96,1074000000000.50"},
        // 3000 GiB to flash beside 01h in byte 6: 6291456000 blocks over
        // the 1.5e9 written.
        {"attribute 234, byte 6 beside a count", raw(234, UINT64_C(0x01) << 48 | 3000),
         {"\tWrite Amplification (%): 4.19\n"}, "800,31,96,1611000000.50"},
        {"attribute 242, bytes 0-5 FFh beside byte 6 01h", raw(242, 0x01FFFFFFFFFFFF),
         {"\tTotal Bytes Read (B): Not Reported\n"}, "800,31,96,1611000000.50"},
        {"attribute 242, no statistic", ones(242), {"\tTotal Bytes Read (B): Not Reported\n"},
         "800,31,96,1611000000.50"},
        // 3e9 sectors of 512 bytes.
        {"attribute 242, the statistic stands",
         [&](sim::SimDriveSpec& spec) {
             ones(242)(spec);
             spec.ataLogs[0x04] = statistics({{0x10, 800}, {0x28, 3000000000}}, {});
         },
         {"\tTotal Bytes Read (TB): 1.54\n"}, "800,31,96,1611000000.50"},
    };
    check_Rows(sim::nas_Sata_Ssd(), rows);
}

// The NVMe drive of the NAS line: 310 K, 2 % used, 1e6 units read, 2e6
// written, 4000 hours. Its CSV as it keeps them: 4000 hours, 37 C, 98 %,
// 2e6 x 512 / 1e6 + 0.5 GB written.
TEST(PlaceholderReadingsRun, NvmeDrive)
{
    sim::SimDriveSpec base = sim::nvme_Drive("ZQ1000VN0001", "NVTEST0009", "NV01");
    sim::Bytes& health = base.nvmeLogPages[0x02];
    health.assign(512, 0);
    sim::put_Le_Bytes(health, 1, 310, 2);
    health[3] = 100;
    health[5] = 2;
    sim::put_Le_Bytes(health, 32, 1000000, 8);
    sim::put_Le_Bytes(health, 48, 2000000, 8);
    sim::put_Le_Bytes(health, 128, 4000, 8);
    const auto ones = [](size_t offset, size_t width) {
        return [offset, width](sim::SimDriveSpec& spec) {
            sim::Bytes& log = spec.nvmeLogPages[0x02];
            std::fill(log.begin() + static_cast<std::ptrdiff_t>(offset),
                      log.begin() + static_cast<std::ptrdiff_t>(offset + width), 0xFF);
        };
    };
    const std::vector<row> rows = {
        {"as the drive keeps them", [](sim::SimDriveSpec&) {},
         {"\tComposite Temperature (K): 310\n", "\tPower On Hours (hours): 4000\n"}, "4000,37,98,1024.50"},
        {"composite temperature FFFFh", ones(1, 2), {"\tComposite Temperature (K): Not Reported\n"},
         "4000,,98,1024.50"},
        {"power-on hours", ones(128, 16),
         {"\tPower On Time: Not Reported\n\tPower On Hours (hours): Not Reported\n",
          "\tAnnualized Workload Rate (TB/yr): Not Reported\n"},
         ",37,98,1024.50"},
        {"data units written", ones(48, 16), {"\tTotal Bytes Written (B): Not Reported\n"}, "4000,37,98,"},
        {"data units read", ones(32, 16), {"\tTotal Bytes Read (B): Not Reported\n"}, "4000,37,98,1024.50"},
    };
    check_Rows(base, rows);
}

// Numbers past the width they are kept in, and layouts no standard defines,
// through `-i` on the NAS line's SATA hard drive (12345 power-on hours in its
// device statistics and attribute 9; attribute 194 36 now, 20 lowest, worst
// value 47).
namespace
{
std::string information_Of(const sim::SimDriveSpec& spec)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const sim::SimDrive& drive = host.add_Drive(spec);
    const tRun run = run_Orvik({"-d", "/dev/" + drive.spec.genericNode, "-i"});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
    return run.out;
}
} // namespace

// Attribute 9 keeps hours (raw bytes 0-3) and the milliseconds of the hour
// begun (bytes 4-6) as minutes in 32 bits. Past 32 bits the attribute gives
// no reading and the device statistic stands; the most that fit, 71582788
// hours (4294967280 minutes) and then 15 minutes more (900000 ms), are used.
TEST(PlaceholderReadingsRun, PowerOnMinutesPastThirtyTwoBits)
{
    const struct
    {
        const char* what;
        uint64_t raw;
        bool statistic;
        const char* line;
    } rows[] = {
        {"FFFFFFFEh hours beside the statistic", 0xFFFFFFFE, true, "\tPower On Hours: 12345.00\n"},
        {"FFFFFFFEh hours, no statistic", 0xFFFFFFFE, false,
         "\tPower On Time: Not Reported\n\tPower On Hours: Not Reported\n"},
        // 71582788 hours: 2982616 days and 4 hours, 8171 years of 365 days
        // and 201 days; the years printed whole.
        {"the most hours that fit", 71582788, true,
         "\tPower On Time:  8171 years 201 days 4 hours \n\tPower On Hours: 71582788.00\n"},
        {"the most hours and minutes that fit", 71582788 | UINT64_C(900000) << 32, true,
         "\tPower On Hours: 71582788.25\n"},
        {"one minute past them", 71582788 | UINT64_C(960000) << 32, true, "\tPower On Hours: 12345.00\n"},
        {"one hour past the most that fit", 71582789, true, "\tPower On Hours: 12345.00\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        ASSERT_TRUE(sim::set_Attribute_Raw(spec.smartData, 9, row.raw));
        if (!row.statistic)
        {
            spec.ataLogs.erase(0x04);
        }
        const std::string information = information_Of(spec);
        EXPECT_TRUE(contains(information, row.line)) << information;
        EXPECT_FALSE(contains(information, "71582786")) << information;   // FFFFFFFEh x 60 wrapped in 32 bits
    }
}

// The SCT status is decoded only in the layouts ACS defines, format versions
// 0002h and 0003h; under any other version none of its bytes is taken and
// attribute 194 gives the temperatures, the drive's SMART check its status.
// The status here says 99 now, 60 highest, 15 lowest and a tripped SMART
// status (2CF4h, a field of version 0003h only); the device statistics keep
// no temperatures.
TEST(PlaceholderReadingsRun, SctStatusOnlyInItsDefinedVersions)
{
    const std::string fromAttribute = "\t\tCurrent Temperature (C): 36\n\t\tHighest Temperature (C): 47\n"
                                      "\t\tLowest Temperature (C): 20\n";
    const struct
    {
        uint16_t version;
        std::string temperatures;
        const char* smartStatus;
    } rows[] = {
        {0x0002,
         "\t\tCurrent Temperature (C): 99\n\t\tHighest Temperature (C): 60\n\t\tLowest Temperature (C): 20\n",
         "\tSMART Status: Good\n"},
        {0x0003,
         "\t\tCurrent Temperature (C): 99\n\t\tHighest Temperature (C): 60\n\t\tLowest Temperature (C): 15\n",
         "\tSMART Status: Tripped\n"},
        {0xFFFF, fromAttribute, "\tSMART Status: Good\n"},
        {0x0000, fromAttribute, "\tSMART Status: Good\n"},
        {0x0001, fromAttribute, "\tSMART Status: Good\n"},
        {0x0004, fromAttribute, "\tSMART Status: Good\n"},
        {0x0103, fromAttribute, "\tSMART Status: Good\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << row.version);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.ataLogs[0x04] = sim::device_Statistics_Log({{1, {{0x10, 12345}}}});
        sim::Bytes status(512, 0);
        sim::put_Le_Bytes(status, 0, row.version, 2);
        status[200] = 99;
        status[203] = 15;
        status[204] = 60;
        sim::put_Le_Bytes(status, 214, 0x2CF4, 2);
        spec.ataLogs[0xE0] = status;
        const std::string information = information_Of(spec);
        EXPECT_TRUE(contains(information, "\tTemperature Data:\n" + row.temperatures)) << information;
        EXPECT_TRUE(contains(information, row.smartStatus)) << information;
    }
}
