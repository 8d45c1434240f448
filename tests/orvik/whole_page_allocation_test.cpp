// Every LOG SENSE that reads a page whole asks FFFCh bytes, the largest
// multiple of 4 its 16-bit allocation length holds, never 65535: an odd
// length fails the DMA alignment of many host queues, and the kernel then
// copies the answer through a bounce buffer. Walked over every run that reads
// log pages, on the maker's SAS drive of the NAS line and on a SATA drive
// behind a USB SAT bridge: -i, --plba, --qov, --lct, --wlm, the self-test log
// and progress, the SMART check, the format status, the device statistics,
// the lists the clean reads, the pulls to file and the SAT results page. Each
// run's LOG SENSE commands are pinned in order (page, subpage, parameter
// pointer, allocation): FFFCh for a page read whole, 4 for a header, the
// page's own length where a reader sized the page first, the lists of pages
// at their fixed 255 or 512 bytes; no run sends more of them than it did
// with 65535. The runs' report files land in their own folder, none in the
// current one. Then a page longer than FFFCh bytes: read as far as it came,
// while a page of exactly FFFCh bytes is whole.
#include "orvik_in_process.h"

#include "ata_passthrough.h"
#include "background_scan.h"
#include "checked_allocation.h"
#include "defect_repair.h"
#include "dst_operations.h"
#include "format_unit.h"
#include "korvane_device_statistics.h"
#include "korvane_farm_logs.h"
#include "linux_device_open.h"
#include "log_pulls.h"
#include "scratch_dir.h"
#include "sim_bytes.h"
#include "sim_drive_info_fixtures.h"
#include "sim_event_logs.h"
#include "sim_host.h"
#include "sm2_builder.h"
#include "sm2_health_scenarios.h"
#include "smart_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using sim::Bytes;

constexpr uint32_t WHOLE = 0xFFFC;   // a page read whole
constexpr uint32_t HEADER = 4;       // a page's header, to size it
constexpr uint32_t EXACT = 0;        // marks the page's own length (the drive's page as it holds it)

// One LOG SENSE: the page (and subpage), the parameter pointer, the allocation.
struct tAsked
{
    uint16_t key;   // page << 8 | subpage
    uint16_t pointer;
    uint32_t allocation;

    bool operator==(const tAsked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const tAsked& asked)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%02Xh/%02Xh from %04Xh, %u bytes", asked.key >> 8, asked.key & 0xFF,
                  asked.pointer, asked.allocation);
    return out << text;
}

// The run's own output folder, inside the host's scratch folder (never the
// current folder, never the host's device tree).
std::string output_Folder(const sim::SimHost& host)
{
    const std::string folder = host.root() + "/out";
    fs::create_directories(folder);
    return folder;
}

// The report files of a drive in a folder, sorted: their names begin with
// the serial number the drive reports, of which the first 8 characters are
// sure (a SAS drive's INQUIRY carries no more).
std::vector<std::string> report_Files(const fs::path& folder, const std::string& serial)
{
    const std::string prefix = serial.substr(0, 8);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
        {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The LOG SENSE commands of a drive's log, in the order sent.
std::vector<tAsked> log_Senses(const sim::SimDrive& drive)
{
    std::vector<tAsked> asked;
    for (const sim::CommandRecord& r : drive.log)
    {
        if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x4D && r.bytes.size() >= 10)
        {
            asked.push_back({static_cast<uint16_t>((r.bytes[2] & 0x3F) << 8 | r.bytes[3]),
                             static_cast<uint16_t>(r.bytes[5] << 8 | r.bytes[6]),
                             static_cast<uint32_t>(r.bytes[7] << 8 | r.bytes[8])});
        }
    }
    return asked;
}

// A log parameter: its code, control byte 03h, its own length, its data.
Bytes parameter(uint16_t code, const Bytes& data)
{
    return sim::joined_Bytes(
        {{static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), 0x03, static_cast<uint8_t>(data.size())}, data});
}

// The workload log's header page, its record total (bytes 26-29) given.
Bytes workload_Header(uint32_t total)
{
    Bytes page = sim::wlm_Log({sim::wlm_Header_Parameter("03")}, true);
    sim::put_Be_Bytes(page, 26, total, 4);
    return page;
}

// The maker's SAS drive of the NAS line with every page the runs read: the
// NAS report's pages, the pending defects (a count of 2 and two defects), the
// format status (DS set), the FARM signature, the LCT log, a workload log of
// 25 records (10 to an answer) and the SM2 data.
sim::SimDriveSpec sas_Spec()
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.scsiLogPages[0x1501] = sim::scsi_Log_Page(
        0x55, 0x01,
        {parameter(0x0000, sim::be_Bytes(2, 4)),
         parameter(0x0001, sim::joined_Bytes({sim::be_Bytes(9, 4), sim::be_Bytes(2003, 8)})),
         parameter(0x0002, sim::joined_Bytes({sim::be_Bytes(9, 4), sim::be_Bytes(3003, 8)}))});
    spec.scsiLogPages[0x0800] = sim::scsi_Log_Page(0x88, 0x00, {parameter(0x0001, sim::be_Bytes(11, 8))});
    spec.scsiLogPages[0x3D03] =
        sim::scsi_Log_Page(0x7D, 0x03, {parameter(0x0000, sim::be_Bytes(UINT64_C(0xC0004641524D4552), 8))});
    spec.scsiLogPages[0x3D02] = sim::lct_Scsi_Log(sim::lctLogValues{});
    std::vector<Bytes> records;
    for (uint16_t code = 1; code <= 25; ++code)
    {
        records.push_back(sim::wlm_Parameter(code, 0x3C));
    }
    sim::add_Workload_Log(spec, workload_Header(25), records, 0xD3, 10);
    Bytes sm2 = sm2_builder::build_Log(sm2_builder::healthy_SAS_Log());
    sm2.resize(1024 + 1153024, 0);
    spec.customerSmartData[0] = sm2;
    return spec;
}

// A SATA drive of the NAS line behind a USB bridge that speaks SAT, answers
// in fixed sense and keeps the registers of 48-bit commands in its ATA
// PASS-THROUGH results log page.
sim::SimDriveSpec sat_Bridge_Spec()
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.kind = sim::DriveKind::UsbSat;
    spec.vendor = "Generic";
    spec.adapter = sim::AdapterSpec{0xABCD, 0x1234, 0x0100, "usb", ""};
    spec.inquiry.clear();
    spec.vpdPages.clear();
    spec.descriptorSense = false;
    spec.ataPassThroughResultsLog = true;
    return spec;
}

using tCall = std::function<void(tDevice*, const std::string& folder)>;

struct tRow
{
    const char* name;
    std::vector<std::string> arguments;   // orvik's, after -d /dev/sg0; empty: the call
    tCall call;
    std::vector<tAsked> asked;   // EXACT: the drive's page's own length
    bool satBridge = false;
    // The run's exit code; none for the health check, whose verdict follows
    // the drive's age: it only has to reach its report.
    std::optional<eUtilityExitCode> exit = UTIL_EXIT_NO_ERROR;
};

std::vector<tAsked> whole(std::initializer_list<uint16_t> keys)
{
    std::vector<tAsked> asked;
    for (const uint16_t key : keys)
    {
        asked.push_back({key, 0, WHOLE});
    }
    return asked;
}

std::vector<tAsked> joined(std::vector<tAsked> first, const std::vector<tAsked>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A page read to its size: the list of pages (subpages too when the page has
// one: 255 bytes), the page's header, the page at its own length.
std::vector<tAsked> sized(uint16_t key)
{
    return {{static_cast<uint16_t>((key & 0xFF) != 0 ? 0x00FF : 0x0000), 0, 255}, {key, 0, HEADER}, {key, 0, EXACT}};
}

std::vector<tRow> rows()
{
    // -i's pages, each read whole after the list of pages and subpages (512 bytes).
    const std::vector<tAsked> report =
        joined({{0x00FF, 0, 512}}, whole({0x0200, 0x0300, 0x0D00, 0x0E00, 0x1000, 0x1500, 0x2F00, 0x3D03}));
    return {
        {"-i", {"-i"}, nullptr, report},
        // The pending count read whole, then the list sized and read.
        {"--plba", {"--plba"}, nullptr, joined(whole({0x1501}), sized(0x1501))},
        // Page 30h at its layout's 704 bytes, then the report's pages.
        {"--qov", {"--qov"}, nullptr, joined({{0x3000, 0, 704}}, report), false, std::nullopt},
        {"--lct", {"--lct"}, nullptr, sized(0x3D02)},
        // The workload log by its records: the header page, then records
        // 1, 11 and 21, each answer asked at the most a page is read with.
        {"--wlm of 64 KiB answers",
         {"--wlm", "--logTransferLength", "64KiB"},
         nullptr,
         {{0x3600, 0, WHOLE}, {0x3600, 1, WHOLE}, {0x3600, 11, WHOLE}, {0x3600, 21, WHOLE}}},
        {"the self-test log", {}, [](tDevice* d, const std::string&) {
             dstLogEntries entries{};
             EXPECT_EQ(get_DST_Log_Entries(d, &entries), STATUS_SUCCESS);
         }, whole({0x1000})},
        {"the self-test progress", {}, [](tDevice* d, const std::string&) {
             uint32_t percent = 0;
             uint8_t status = 0;
             EXPECT_EQ(get_DST_Progress(d, &percent, &status), STATUS_SUCCESS);
         }, whole({0x1000})},
        {"the SMART check", {}, [](tDevice* d, const std::string&) {
             smartTripInfo trip{};
             EXPECT_EQ(run_SMART_Check(d, &trip), STATUS_SUCCESS);
         }, whole({0x2F00})},
        {"the format status", {}, [](tDevice* d, const std::string&) {
             formatStatus status{};
             EXPECT_EQ(get_Format_Status(d, &status), STATUS_SUCCESS);
         }, whole({0x0800})},
        {"the maker's device statistics", {}, [](tDevice* d, const std::string&) {
             korvaneScsiDeviceStatistics statistics{};
             EXPECT_EQ(get_Korvane_SCSI_DeviceStatistics(d, &statistics), STATUS_SUCCESS);
         }, sized(0x2F00)},
        {"the clean's self-test list", {}, [](tDevice* d, const std::string&) {
             std::vector<pendingDefect> list(8);
             uint32_t count = 0;
             EXPECT_EQ(get_LBAs_From_DST_Log(d, list.data(), &count, 8), STATUS_SUCCESS);
         }, whole({0x1000})},
        {"the clean's background scan list", {}, [](tDevice* d, const std::string&) {
             std::vector<pendingDefect> list(8);
             uint32_t count = 0;
             EXPECT_EQ(get_LBAs_From_SCSI_Background_Scan_Log(d, list.data(), &count, 8), STATUS_SUCCESS);
         }, sized(0x1500)},
        {"the self-test results pulled to a file", {}, [](tDevice* d, const std::string& folder) {
             EXPECT_EQ(pull_Self_Test_Results_Log(d, folder.c_str()), STATUS_SUCCESS);
         }, sized(0x1000)},
        {"a page pulled to a file", {}, [](tDevice* d, const std::string& folder) {
             EXPECT_EQ(pull_Generic_Log(d, 0x0D, 0, PULL_LOG_FILE, folder.c_str(), 0, 0), STATUS_SUCCESS);
         }, sized(0x0D00)},
        {"the FARM log pulled to a file", {}, [](tDevice* d, const std::string& folder) {
             EXPECT_EQ(pull_FARM_Log(d, folder.c_str(), 0, 0, 0, FARM_WRITE_FILE, 0), STATUS_SUCCESS);
         }, sized(0x3D03)},
        // READ NATIVE MAX ADDRESS EXT: the fixed sense says the upper
        // registers are not zero and names the results page's entry that
        // holds them; the page is read whole.
        {"the SAT results page", {}, [](tDevice* d, const std::string&) {
             ataPassthroughCommand native = init_ATA_48bit_Non_Data_Command(d, 0x27, true);
             EXPECT_EQ(ata_Passthrough_Command(d, &native), STATUS_SUCCESS);
             // The upper registers, from the entry: bits 31-24 and 39-32 of the capacity.
             EXPECT_EQ(native.rtfr.lbaLoExt, static_cast<uint8_t>(d->drive_info.deviceMaxLBA >> 24));
             EXPECT_EQ(native.rtfr.lbaMidExt, static_cast<uint8_t>(d->drive_info.deviceMaxLBA >> 32));
         }, whole({0x1600}), true},
    };
}

// The expected commands with each EXACT made the length of the drive's page.
std::vector<tAsked> resolved(std::vector<tAsked> asked, const sim::SimDriveSpec& spec)
{
    for (tAsked& one : asked)
    {
        if (one.allocation == EXACT)
        {
            one.allocation = static_cast<uint32_t>(spec.scsiLogPages.at(one.key).size());
        }
    }
    return asked;
}
} // namespace

TEST(WholePageAllocation, EveryWholePageReadAsksFFFCh)
{
    for (const tRow& row : rows())
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = output_Folder(host);
        const sim::SimDriveSpec spec = row.satBridge ? sat_Bridge_Spec() : sas_Spec();
        sim::SimDrive& drive = host.add_Drive(spec);
        // Every report file goes to the run's own folder: the current folder
        // (the checkout, when the tests are run by hand) gains none.
        const std::vector<std::string> here = report_Files(fs::current_path(), spec.serial);
        if (row.arguments.empty())
        {
            auto device = sim::new_Device_Record();
            ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
            EXPECT_TRUE(log_Senses(drive).empty());   // the open reads no log page
            row.call(device.get(), folder);
            (void)close_Device_Handle(device.get());
        }
        else
        {
            std::vector<std::string> arguments = {"-d", "/dev/sg0"};
            arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
            arguments.insert(arguments.end(), {"--outputPath", folder});
            const tRun run = run_Orvik(arguments);
            if (row.exit)
            {
                EXPECT_EQ(run.status, *row.exit) << run.out;
            }
            else
            {
                EXPECT_TRUE(contains(run.out, "Output - ")) << run.out;
            }
        }
        const std::vector<tAsked> sent = log_Senses(drive);
        EXPECT_EQ(sent, resolved(row.asked, spec));
        for (const tAsked& one : sent)
        {
            EXPECT_NE(one.allocation, 65535u) << one;
            EXPECT_LE(one.allocation, WHOLE) << one;
        }
        EXPECT_EQ(report_Files(fs::current_path(), spec.serial), here);
    }
}

namespace
{
// The informational exceptions page (2Fh) of `total` bytes (page length
// total - 4): the general parameter (0000h: failure prediction threshold
// exceeded, ASC 5Dh, ASCQ 10h) first or last, the bytes between filled with
// the maker's parameters (codes 8000h on, 255 data bytes, the last shorter).
Bytes exceptions_Page(size_t total, bool generalLast)
{
    const Bytes general = parameter(0x0000, {0x5D, 0x10});
    Bytes page = {0x2F, 0x00, 0x00, 0x00};
    sim::put_Be_Bytes(page, 2, total - 4, 2);
    if (!generalLast)
    {
        page.insert(page.end(), general.begin(), general.end());
    }
    uint16_t code = 0x8000;
    while (page.size() + (generalLast ? general.size() : 0) < total)
    {
        const size_t left = total - page.size() - (generalLast ? general.size() : 0);
        // 259 bytes a parameter, none left shorter than its own header.
        const size_t length = left <= 4 + 255 ? left : (left - (4 + 255) < 4 ? 4 + 250 : 4 + 255);
        const Bytes filler = parameter(code++, Bytes(length - 4, 0xEE));
        page.insert(page.end(), filler.begin(), filler.end());
    }
    if (generalLast)
    {
        page.insert(page.end(), general.begin(), general.end());
    }
    return page;
}

Bytes file_Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

// A page longer than the whole-page allocation is read as far as it came:
// what came back is read, what lies past FFFCh bytes could not be read, and
// neither is a failed read. The SMART check finds the failure prediction in
// the general parameter wherever it came back, and asks the drive itself
// (which reports nothing) where the parameter lies past the allocation; a
// page of exactly FFFCh bytes is whole, its last parameter read. The page
// pulled to a file is the page as far as FFFCh bytes, after the list, the
// header and one read of the page asking its length up to FFFCh.
TEST(WholePageAllocation, APageLongerThanFFFChIsReadAsFarAsItCame)
{
    struct tRow
    {
        const char* name;
        size_t total;
        bool generalLast;
        opStatus check;   // the SMART check: FAILURE when the failure prediction came back
    } rows[] = {
        {"FFFCh bytes, the general parameter last", 0xFFFC, true, STATUS_FAILURE},
        {"FFFDh bytes, the general parameter's last byte past the allocation", 0xFFFD, true, STATUS_SUCCESS},
        {"10003h bytes, the general parameter past the allocation", 0x10003, true, STATUS_SUCCESS},
        {"FFFDh bytes, the general parameter first", 0xFFFD, false, STATUS_FAILURE},
        {"10003h bytes, the general parameter first", 0x10003, false, STATUS_FAILURE},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Bytes page = exceptions_Page(row.total, row.generalLast);
        ASSERT_EQ(page.size(), row.total);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x2F00] = page;
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(spec);
        auto device = sim::new_Device_Record();
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);

        smartTripInfo trip{};
        EXPECT_EQ(scsi_SMART_Check(device.get(), &trip), row.check);
        ASSERT_FALSE(log_Senses(drive).empty());
        EXPECT_EQ(log_Senses(drive).front(), (tAsked{0x2F00, 0, WHOLE}));

        drive.log.clear();
        const std::string folder = output_Folder(host);
        EXPECT_EQ(pull_Informational_Exceptions_Log(device.get(), folder.c_str()), STATUS_SUCCESS);
        const auto asked = static_cast<uint32_t>(std::min<size_t>(row.total, WHOLE));
        const std::vector<tAsked> pulled = {{0x0000, 0, 255}, {0x2F00, 0, HEADER}, {0x2F00, 0, asked}};
        EXPECT_EQ(log_Senses(drive), pulled);
        std::vector<fs::path> files(fs::directory_iterator(folder), fs::directory_iterator{});
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(file_Bytes(files[0]), Bytes(page.begin(), page.begin() + std::min<size_t>(row.total, WHOLE)));
        (void)close_Device_Handle(device.get());
    }
}
