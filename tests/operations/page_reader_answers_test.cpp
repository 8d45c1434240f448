// The three answers of the SCSI page readers, on the simulated SAS drive: a
// field past the bytes that came back could not be read; a field past the end
// of a page that came back whole is not reported, and the run goes on; a list
// cut before its own length, or a header whose total overstates what was
// sent, is no value of its own and no cut of a page that came back whole.
// Readers here: the mode pages and VPD pages of -i, the mode reads of the
// page configuration, the log page size and the background scan results.
#include "background_scan.h"
#include "drive_info.h"
#include "linux_device_open.h"
#include "logs_operations.h"
#include "mode_pages.h"
#include "scratch_dir.h"
#include "scsi_cmds.h"
#include "scsi_drive_info.h"
#include "scsi_opcodes.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using sim::Bytes;
using tPages = std::vector<uint8_t>;

// One command of a gather: the INQUIRY of a VPD page, or the MODE SENSE (10)
// of a page's (and subpage's) current values.
struct tCommandAt
{
    uint8_t opcode;
    uint8_t page;
    uint8_t subpage = 0;
};

bool is_Command(const sim::CommandRecord& record, tCommandAt at)
{
    if (record.protocol != sim::Protocol::Scsi || record.opcode != at.opcode)
    {
        return false;
    }
    if (at.opcode == SCSI_INQUIRY)
    {
        return (record.bytes[1] & 0x01) != 0 && record.bytes[2] == at.page;
    }
    return record.bytes[2] == at.page && record.bytes[3] == at.subpage;   // page control 00b: current values
}

struct tCut
{
    tCommandAt at;
    uint32_t moved;
};

struct tGathered
{
    driveInformationSAS_SATA info{};
    std::string report;   // what -i prints of the record
    tPages vpdAsked;      // the VPD pages the VPD step asked, in order
};

// The -i gather of a drive, the command at `cut` (the first of its kind)
// moving only `moved` bytes.
tGathered gather(const sim::SimDriveSpec& spec, std::optional<tCut> cut)
{
    tGathered out;
    unsigned before = 0;
    if (cut)
    {
        // Where the command falls among those of its opcode, in a gather without the cut.
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& disk = host.add_Drive(spec);
        auto device = sim::new_Device_Record();
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        disk.log.clear();
        driveInformationSAS_SATA info{};
        EXPECT_EQ(get_SCSI_Drive_Information(device.get(), &info), STATUS_SUCCESS);
        const auto found = std::find_if(disk.log.begin(), disk.log.end(),
                                        [&](const sim::CommandRecord& r) { return is_Command(r, cut->at); });
        EXPECT_NE(found, disk.log.end()) << "no such command";
        before = static_cast<unsigned>(std::count_if(disk.log.begin(), found, [&](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Scsi && r.opcode == cut->at.opcode;
        }));
        (void)close_Device_Handle(device.get());
    }
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDrive& disk = host.add_Drive(spec);
    auto device = sim::new_Device_Record();
    EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    disk.log.clear();
    if (cut)
    {
        disk.add_Fault(sim::short_Transfer_Fault(cut->moved).on_Scsi(cut->at.opcode).after(before).times(1));
    }
    EXPECT_EQ(get_SCSI_Drive_Information(device.get(), &out.info), STATUS_SUCCESS);
    // The VPD step's pages: those asked before READ CAPACITY, the step after it.
    for (const sim::CommandRecord& record : disk.log)
    {
        if (record.protocol != sim::Protocol::Scsi)
        {
            continue;
        }
        if (record.opcode == SCSI_READ_CAPACITY_10)
        {
            break;
        }
        if (record.opcode == SCSI_INQUIRY && (record.bytes[1] & 0x01) != 0)
        {
            out.vpdAsked.push_back(record.bytes[2]);
        }
    }
    (void)close_Device_Handle(device.get());
    testing::internal::CaptureStdout();
    print_SAS_SATA_Device_Information(&out.info);
    out.report = testing::internal::GetCapturedStdout();
    return out;
}

bool has_Feature(const driveInformationSAS_SATA& info, const std::string& name)
{
    return std::find(info.featuresSupported, info.featuresSupported + info.numberOfFeaturesSupported, name) !=
           info.featuresSupported + info.numberOfFeaturesSupported;
}

// The drive's caching page (08h) cut or grown to `bytes` with its own page length saying so.
std::function<void(sim::SimDriveSpec&)> caching_Page_Of(size_t bytes)
{
    return [bytes](sim::SimDriveSpec& spec) {
        spec.modePages[0x0800].resize(bytes, 0);
        spec.modePages[0x0800][1] = static_cast<uint8_t>(bytes - 2);
    };
}

std::function<void(sim::SimDriveSpec&)> mode_Data_Length_Error(int error)
{
    return [error](sim::SimDriveSpec& spec) { spec.modeDataLengthError = error; };
}

// The phy control and discover page (19h/01h) cut or grown to `bytes`, its
// page length saying so; it still counts two phys (byte 7).
std::function<void(sim::SimDriveSpec&)> phy_Page_Of(size_t bytes)
{
    return [bytes](sim::SimDriveSpec& spec) {
        spec.modePages[0x1901].resize(bytes, 0);
        spec.modePages[0x1901][2] = static_cast<uint8_t>((bytes - 4) >> 8);
        spec.modePages[0x1901][3] = static_cast<uint8_t>(bytes - 4);
    };
}

std::function<void(const tGathered&)> negotiated_Speeds(uint8_t port0, uint8_t port1)
{
    return [port0, port1](const tGathered& g) {
        EXPECT_EQ(g.info.interfaceSpeedInfo.serialSpeed.numberOfPorts, 2);
        EXPECT_EQ(g.info.interfaceSpeedInfo.serialSpeed.portSpeedsNegotiated[0], port0);
        EXPECT_EQ(g.info.interfaceSpeedInfo.serialSpeed.portSpeedsNegotiated[1], port1);
    };
}

// The caching page's current values with WCE clear and DRA set (both off),
// and its changeable values a page of `bytes` marking both changeable where
// it holds them.
std::function<void(sim::SimDriveSpec&)> caching_Off_Changeable_Of(size_t bytes)
{
    return [bytes](sim::SimDriveSpec& spec) {
        spec.modePages[0x0800][2] = 0x00;
        spec.modePages[0x0800][12] = 0x20;
        Bytes changeable = {0x08, static_cast<uint8_t>(bytes - 2), 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
        changeable.resize(bytes, 0);
        spec.changeableModePages[0x0800] = changeable;
    };
}

// The control mode page (0Ah) naming 7200 seconds (120 minutes) for the long
// self-test, and the extended INQUIRY page (86h, 600 minutes in bytes 10-11)
// with this page length.
constexpr uint64_t VPD_SELF_TEST_MINUTES = 600;
constexpr uint64_t MODE_SELF_TEST_MINUTES = 120;
std::function<void(sim::SimDriveSpec&)> extended_Inquiry_Of_Length(uint8_t pageLength)
{
    return [pageLength](sim::SimDriveSpec& spec) {
        sim::put_Be_Bytes(spec.modePages[0x0A00], 10, MODE_SELF_TEST_MINUTES * 60, 2);
        spec.vpdPages[0x86].resize(4 + pageLength, 0);
        spec.vpdPages[0x86][3] = pageLength;
    };
}

std::function<void(const tGathered&)> self_Test_Minutes(uint64_t minutes)
{
    return [minutes](const tGathered& g) { EXPECT_EQ(g.info.longDSTTimeMinutes, minutes); };
}

// A concurrent positioning ranges page (B9h) with this page length.
std::function<void(sim::SimDriveSpec&)> ranges_Of_Length(uint8_t pageLength)
{
    return [pageLength](sim::SimDriveSpec& spec) {
        spec.vpdPages[0xB9] = Bytes{0x00, 0xB9, 0x00, pageLength};
        spec.vpdPages[0xB9].resize(4 + pageLength, 0);
    };
}

std::function<void(const tGathered&)> ranges(uint8_t count)
{
    return [count](const tGathered& g) { EXPECT_EQ(g.info.concurrentPositioningRanges, count); };
}

// The block device characteristics page (B1h) with this page length.
std::function<void(sim::SimDriveSpec&)> characteristics_Of_Length(uint8_t pageLength)
{
    return [pageLength](sim::SimDriveSpec& spec) {
        Bytes page = {0x00, 0xB1, 0x00, pageLength, 0x1C, 0x20, 0x00, 0x02, 0x00};   // 7200 rpm, 3.5"
        page.resize(4 + pageLength, 0);
        spec.vpdPages[0xB1] = page;
    };
}

struct tGatherRow
{
    const char* name;
    std::function<void(sim::SimDriveSpec&)> edit;   // none: the drive as it is
    std::optional<tCut> cut;
    std::vector<std::string> lines;                 // whole lines -i prints
    std::function<void(const tGathered&)> check;    // none: the lines say it
};

constexpr tCommandAt CACHING = {SCSI_MODE_SENSE_10, 0x08};
constexpr tCommandAt PHY_CONTROL = {SCSI_MODE_SENSE_10, 0x19, 0x01};
constexpr tCommandAt SUPPORTED_VPD = {SCSI_INQUIRY, 0x00};
constexpr tCommandAt IDENTIFICATION = {SCSI_INQUIRY, 0x83};
constexpr tCommandAt CHARACTERISTICS = {SCSI_INQUIRY, 0xB1};
constexpr tCommandAt EXTENDED_INQUIRY = {SCSI_INQUIRY, 0x86};
constexpr tCommandAt RANGES = {SCSI_INQUIRY, 0xB9};
constexpr uint32_t CACHING_AT = 8 + 8;   // MODE SENSE (10) header, one block descriptor
// The list built in place of one that cannot be read, for a SAS drive of SPC-4
// or later whose discovery found no ATA Information page: 00h, 80h, 83h, B1h.
const tPages BUILT_LIST = {0x00, 0x80, 0x83, 0xB1};
} // namespace

// The mode pages and VPD pages of -i. The drive: caching page of 20 bytes
// with WCE set and DRA clear; VPD list 00h, 80h, 83h, 86h, B1h (5 entries);
// device identification of a logical unit NAA name (page bytes 4-15) and the
// target port's NAA name (16-27, port 0); 7200 rpm.
TEST(PageReaderAnswers, DriveInformationPages)
{
    const std::vector<tGatherRow> rows = {
        // Caching page (08h).
        {"caching page cut inside, before its DRA byte", nullptr, tCut{CACHING, CACHING_AT + 10},
         {"\tRead Look-Ahead: Not Supported", "\tWrite Cache: Not Supported"}, nullptr},
        {"every mode page under a header whose total is a byte short of the page's end",
         mode_Data_Length_Error(-1), std::nullopt,
         {"\tRead Look-Ahead: Not Supported", "\tWrite Cache: Not Supported"},
         [](const tGathered& g) { EXPECT_FALSE(has_Feature(g.info, "EPC [Enabled]")); }},
        {"every mode page under a header whose total is a byte past what was sent", mode_Data_Length_Error(1),
         std::nullopt, {"\tRead Look-Ahead: Enabled", "\tWrite Cache: Enabled"},
         [](const tGathered& g) {
             EXPECT_TRUE(has_Feature(g.info, "EPC [Enabled]"));
             EXPECT_TRUE(has_Feature(g.info, "Informational Exceptions [Mode 4]"));
             EXPECT_EQ(g.info.interfaceSpeedInfo.serialSpeed.numberOfPorts, 2);
         }},
        {"every mode page under a header whose total is 8 bytes past what was sent", mode_Data_Length_Error(8),
         std::nullopt, {"\tRead Look-Ahead: Enabled", "\tWrite Cache: Enabled"},
         [](const tGathered& g) { EXPECT_TRUE(has_Feature(g.info, "EPC [Enabled]")); }},
        {"caching page whole, ending before its NV_DIS byte", caching_Page_Of(13), std::nullopt,
         {"\tRead Look-Ahead: Enabled", "\tWrite Cache: Enabled"},
         [](const tGathered& g) { EXPECT_FALSE(g.info.nvCacheEnabled); }},
        {"caching page whole, holding its NV_DIS byte", caching_Page_Of(14), std::nullopt,
         {"\tRead Look-Ahead: Enabled", "\tWrite Cache: Enabled"},
         [](const tGathered& g) { EXPECT_TRUE(g.info.nvCacheEnabled); }},
        {"caching page whole, holding only its WCE byte", caching_Page_Of(3), std::nullopt,
         {"\tRead Look-Ahead: Not Supported", "\tWrite Cache: Enabled"}, nullptr},
        {"caching page whole, ending before its WCE byte", caching_Page_Of(2), std::nullopt,
         {"\tRead Look-Ahead: Not Supported", "\tWrite Cache: Not Supported"}, nullptr},
        {"caching page whole, ending before its DRA byte", caching_Page_Of(12), std::nullopt,
         {"\tRead Look-Ahead: Not Supported", "\tWrite Cache: Enabled"},
         [](const tGathered& g) { EXPECT_FALSE(g.info.readLookAheadEnabled); }},
        // The caching page's changeable values, read when the current values have both settings off.
        {"changeable values whole, ending before their DRA byte", caching_Off_Changeable_Of(12), std::nullopt,
         {"\tRead Look-Ahead: Not Supported", "\tWrite Cache: Disabled"}, nullptr},
        {"changeable values whole, holding their DRA byte", caching_Off_Changeable_Of(13), std::nullopt,
         {"\tRead Look-Ahead: Disabled", "\tWrite Cache: Disabled"}, nullptr},
        {"changeable values naming neither setting, the write cache on",
         [](sim::SimDriveSpec& spec) {
             spec.modePages[0x0800][12] = 0x20;   // read look-ahead off: the changeable values are asked
             Bytes changeable = spec.modePages[0x0800];
             std::fill(changeable.begin() + 2, changeable.end(), 0);
             spec.changeableModePages[0x0800] = changeable;
         },
         std::nullopt, {"\tRead Look-Ahead: Not Supported", "\tWrite Cache: Enabled"}, nullptr},
        // Phy control and discover (19h/01h): two phys counted, 48-byte descriptors from byte 8.
        {"phy page cut inside its second phy", nullptr, tCut{PHY_CONTROL, CACHING_AT + 8 + 48 + 10},
         {"\tInterface speed:", "\t\tNot Reported"}, nullptr},
        {"phy page whole, ending a byte short of its first phy's end", phy_Page_Of(8 + 48 - 1), std::nullopt,
         {"\t\t\tNegotiated Speed (Gb/s): Not Reported"}, negotiated_Speeds(0, 0)},
        {"phy page whole, holding one of the two phys it counts", phy_Page_Of(8 + 48), std::nullopt,
         {"\t\t\tNegotiated Speed (Gb/s): 12.0", "\t\t\tNegotiated Speed (Gb/s): Not Reported"},
         negotiated_Speeds(SERIAL_SPEED_12_GB, 0)},
        {"phy page whole, holding both phys", nullptr, std::nullopt, {"\t\t\tNegotiated Speed (Gb/s): 12.0"},
         negotiated_Speeds(SERIAL_SPEED_12_GB, SERIAL_SPEED_12_GB)},
        // Supported VPD pages (00h): a list cut before its own length is no list.
        {"VPD list cut before its own length, 2 of 5 entries back", nullptr, tCut{SUPPORTED_VPD, 4 + 2},
         {"\tWorld Wide Name: 5000C500B1B2C3D4", "\tRotation Rate (RPM): 7200"},
         [](const tGathered& g) { EXPECT_EQ(g.vpdAsked, BUILT_LIST); }},
        {"VPD list cut one entry short of its own length", nullptr, tCut{SUPPORTED_VPD, 4 + 4},
         {"\tWorld Wide Name: 5000C500B1B2C3D4", "\tRotation Rate (RPM): 7200"},
         [](const tGathered& g) { EXPECT_EQ(g.vpdAsked, BUILT_LIST); }},
        {"VPD list back whole", nullptr, tCut{SUPPORTED_VPD, 4 + 5},
         {"\tWorld Wide Name: 5000C500B1B2C3D4", "\tRotation Rate (RPM): 7200"},
         [](const tGathered& g) { EXPECT_EQ(g.vpdAsked, (tPages{0x00, 0x80, 0x83, 0x86, 0xB1})); }},
        // Device identification (83h): each descriptor that came back whole counts.
        {"device identification cut a byte short of the target port's name", nullptr, tCut{IDENTIFICATION, 27},
         {"\tWorld Wide Name: 5000C500B1B2C3D4"},
         [](const tGathered& g) { EXPECT_EQ(g.info.interfaceSpeedInfo.serialSpeed.activePortNumber, 0xFF); }},
        {"device identification back to the target port's last byte", nullptr, tCut{IDENTIFICATION, 28},
         {"\tWorld Wide Name: 5000C500B1B2C3D4"},
         [](const tGathered& g) { EXPECT_EQ(g.info.interfaceSpeedInfo.serialSpeed.activePortNumber, 0); }},
        {"device identification whole, naming no target port",
         [](sim::SimDriveSpec& spec) {
             spec.vpdPages[0x83].resize(16);
             spec.vpdPages[0x83][3] = 12;
         },
         std::nullopt, {"\tWorld Wide Name: 5000C500B1B2C3D4"},
         [](const tGathered& g) { EXPECT_EQ(g.info.interfaceSpeedInfo.serialSpeed.activePortNumber, 0xFF); }},
        // Extended INQUIRY (86h): the long self-test time, else the control mode page's.
        {"extended inquiry cut a byte short of the self-test minutes", extended_Inquiry_Of_Length(60),
         tCut{EXTENDED_INQUIRY, 11}, {}, self_Test_Minutes(MODE_SELF_TEST_MINUTES)},
        {"extended inquiry cut after the self-test minutes", extended_Inquiry_Of_Length(60),
         tCut{EXTENDED_INQUIRY, 12}, {}, self_Test_Minutes(VPD_SELF_TEST_MINUTES)},
        {"extended inquiry whole, ending before the self-test minutes", extended_Inquiry_Of_Length(6),
         std::nullopt, {}, self_Test_Minutes(MODE_SELF_TEST_MINUTES)},
        {"extended inquiry whole, holding the self-test minutes", extended_Inquiry_Of_Length(8), std::nullopt, {},
         self_Test_Minutes(VPD_SELF_TEST_MINUTES)},
        // Concurrent positioning ranges (B9h): (page length - 60) / 32 ranges, none under 60.
        {"concurrent ranges cut inside the header", ranges_Of_Length(92), tCut{RANGES, 3}, {}, ranges(0)},
        {"concurrent ranges whole, page length 0", ranges_Of_Length(0), std::nullopt, {}, ranges(0)},
        {"concurrent ranges whole, page length under 60", ranges_Of_Length(59), std::nullopt, {}, ranges(0)},
        {"concurrent ranges whole, a byte short of one range", ranges_Of_Length(91), std::nullopt, {}, ranges(0)},
        {"concurrent ranges whole, holding one range", ranges_Of_Length(92), std::nullopt,
         {"\tNumber of Concurrent Ranges: 1"}, ranges(1)},
        // Block device characteristics (B1h): each field from its own bytes.
        {"block device characteristics cut inside the rotation rate", characteristics_Of_Length(60),
         tCut{CHARACTERISTICS, 5}, {"\tRotation Rate (RPM): Not Reported", "\tForm Factor: Not Reported"},
         nullptr},
        {"block device characteristics whole, ending inside the rotation rate", characteristics_Of_Length(1),
         std::nullopt, {"\tRotation Rate (RPM): Not Reported", "\tForm Factor: Not Reported"}, nullptr},
        {"block device characteristics whole, ending after the rotation rate", characteristics_Of_Length(2),
         std::nullopt, {"\tRotation Rate (RPM): 7200", "\tForm Factor: Not Reported"}, nullptr},
        {"block device characteristics whole, ending after the form factor", characteristics_Of_Length(4),
         std::nullopt, {"\tRotation Rate (RPM): 7200", "\tForm Factor: 3.5\""}, nullptr},
    };
    for (const tGatherRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        if (row.edit)
        {
            row.edit(spec);
        }
        const tGathered gathered = gather(spec, row.cut);
        for (const std::string& line : row.lines)
        {
            EXPECT_NE(gathered.report.find(line + "\n"), std::string::npos) << line << "\n" << gathered.report;
        }
        if (row.check)
        {
            row.check(gathered);
        }
    }
}

namespace
{
class PageReaderAnswersOnDrive : public testing::Test
{
protected:
    PageReaderAnswersOnDrive() : host(make_Test_Scratch_Dir()) {}
    ~PageReaderAnswersOnDrive() override
    {
        if (device)
        {
            (void)close_Device_Handle(device.get());
        }
    }

    tDevice* open(sim::SimDriveSpec spec)
    {
        if (device)
        {
            (void)close_Device_Handle(device.get());
        }
        drive = &host.add_Drive(std::move(spec));
        device = sim::new_Device_Record();
        EXPECT_EQ(get_Lin_Device(("/dev/" + drive->spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device.get();
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};
} // namespace

// A whole mode page read (the page configuration and the pulls read through
// it): judged by the page's own length. The caching page is 20 bytes after an
// 8-byte header and one 8-byte block descriptor.
TEST_F(PageReaderAnswersOnDrive, WholeModePageReads)
{
    struct tRow
    {
        const char* name;
        bool six;                        // MODE SENSE (10) unknown to the drive: the 6-byte form answers
        int modeDataLengthError;
        std::optional<uint32_t> moved;   // the page read cut to this many bytes
        opStatus read;
    };
    const tRow rows[] = {
        {"header's total a byte short of the page's end", false, -1, std::nullopt, STATUS_FAILURE},
        {"header's total at the page's end", false, 0, std::nullopt, STATUS_SUCCESS},
        {"header's total a byte past what was sent", false, 1, std::nullopt, STATUS_SUCCESS},
        {"header's total 8 bytes past what was sent", false, 8, std::nullopt, STATUS_SUCCESS},
        {"header's total past what was sent, the page cut a byte short", false, 8, CACHING_AT + 19, STATUS_FAILURE},
        {"six-byte header's total a byte short of the page's end", true, -1, std::nullopt, STATUS_FAILURE},
        {"six-byte header's total a byte past what was sent", true, 1, std::nullopt, STATUS_SUCCESS},
        {"six-byte header's total past what was sent, the page cut a byte short", true, 8, 4 + 8 + 19,
         STATUS_FAILURE},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.modeDataLengthError = row.modeDataLengthError;
        tDevice* dev = open(spec);
        const Bytes caching = drive->spec.modePages.at(0x0800);
        const uint32_t pageAt = (row.six ? 4 : 8) + 8;   // header, one block descriptor
        const uint32_t whole = pageAt + static_cast<uint32_t>(caching.size());
        const uint8_t modeSense = row.six ? SCSI_MODE_SENSE_6 : SCSI_MODE_SENSE_10;
        // The faults of one read: the 10-byte form refused for good, the page read cut once (after `skip`).
        const auto faults = [&](unsigned skip) {
            drive->faults.clear();
            if (row.six)
            {
                drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(SCSI_MODE_SENSE_10));
            }
            if (row.moved)
            {
                drive->add_Fault(sim::short_Transfer_Fault(*row.moved).on_Scsi(modeSense).after(skip).times(1));
            }
        };
        faults(0);
        Bytes buffer(whole + 8, 0xEE);
        bool used6 = !row.six;
        EXPECT_EQ(get_SCSI_Mode_Page(dev, MPC_CURRENT_VALUES, 0x08, 0, nullptr, nullptr, true, buffer.data(),
                                     static_cast<uint32_t>(buffer.size()), nullptr, &used6),
                  row.read);
        if (row.read == STATUS_SUCCESS)
        {
            EXPECT_EQ(used6, row.six);
            EXPECT_TRUE(std::equal(caching.begin(), caching.end(), buffer.begin() + pageAt));
            // Past what came back, nothing of the drive: zero.
            EXPECT_TRUE(std::all_of(buffer.begin() + whole, buffer.end(), [](uint8_t b) { return b == 0; }));
        }
        else
        {
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
        }
        // The page set from what came back: sent back only over a page back
        // whole. The size question reads the header whole; the page read is cut.
        faults(1);
        drive->modeSelects.clear();
        Bytes page = caching;
        page[2] = 0x00;   // WCE off
        EXPECT_EQ(scsi_Set_Mode_Page(dev, page.data(), static_cast<uint16_t>(page.size()), false), row.read);
        ASSERT_EQ(drive->modeSelects.size(), row.read == STATUS_SUCCESS ? 1u : 0u);
        if (row.read == STATUS_SUCCESS)
        {
            const Bytes& sent = drive->modeSelects.front();
            ASSERT_EQ(sent.size(), whole);
            EXPECT_EQ(sent[0], 0);   // the mode data length is reserved in MODE SELECT
            if (!row.six)
            {
                EXPECT_EQ(sent[1], 0);
            }
            EXPECT_TRUE(std::equal(page.begin(), page.end(), sent.begin() + pageAt));
        }
    }
}

// The log page size from the page's header: the page asked (subpage 0 in
// either form), its size; a header naming another page, not supported (size
// 0) and no stop of the caller; a header that did not come back, the largest
// size.
TEST_F(PageReaderAnswersOnDrive, LogPageSize)
{
    struct tRow
    {
        const char* name;
        uint8_t byte0;
        std::optional<uint32_t> moved;   // the header read cut to this many bytes
        opStatus sized;
        uint32_t size;
    };
    const tRow rows[] = {
        {"the page asked", 0x0D, std::nullopt, STATUS_SUCCESS, 4 + 12},
        {"another page code", 0x0C, std::nullopt, STATUS_NOT_SUPPORTED, 0},
        {"the subpage form for subpage 0", 0x4D, std::nullopt, STATUS_SUCCESS, 4 + 12},
        {"the subpage form of another page", 0x4C, std::nullopt, STATUS_NOT_SUPPORTED, 0},
        {"header a byte short", 0x0D, 3, STATUS_SUCCESS, 0xFFFC},
        {"header back whole", 0x0D, 4, STATUS_SUCCESS, 4 + 12},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();   // temperature page 0Dh: two 6-byte parameters
        spec.scsiLogPages[0x0D00][0] = row.byte0;
        tDevice* dev = open(spec);
        if (row.moved)
        {
            drive->add_Fault(sim::short_Transfer_Fault(*row.moved).on_Log_Sense(0x0D, 0).times(1));
        }
        uint32_t size = 7;
        EXPECT_EQ(get_SCSI_Log_Size(dev, 0x0D, 0, &size), row.sized);
        EXPECT_EQ(size, row.size);
    }
}

// The background scan results: after the scan status (parameter 0000h, no
// result however long), results of 20 data bytes, the LBA in the last 8. A
// result too short to hold its LBA, by its own length or by the whole page's
// that ends inside it, names none and is passed over; the results before and
// after it stand. An answer that stopped before the page's end is a failed
// read: no result. So is a page longer than one LOG SENSE asks (FFFCh
// bytes) whose walk reaches the end of what came back, inside a result or at
// a parameter's end, with room for more results.
TEST(PageReaderAnswers, BackgroundScanResults)
{
    struct tResult
    {
        uint16_t code;
        uint8_t length;   // 20 (14h) holds the LBA
        uint64_t lba;
    };
    // The page: the scan status, then the results; its page length shortened by `shorter`.
    const auto page_Of = [](const std::vector<tResult>& results, size_t shorter, uint8_t statusLength = 0x0C) {
        Bytes page = {0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, statusLength};
        page.resize(8 + statusLength, 0x5A);
        for (const tResult& r : results)
        {
            Bytes parameter = {static_cast<uint8_t>(r.code >> 8), static_cast<uint8_t>(r.code), 0x03, r.length,
                               0, 0, 0, 120, 0x13, 0x11, 0x00, 0};
            parameter.resize(4 + r.length, 0);
            if (r.length >= 20)
            {
                sim::put_Be_Bytes(parameter, 16, r.lba, 8);
            }
            page.insert(page.end(), parameter.begin(), parameter.end());
        }
        sim::put_Be_Bytes(page, 2, page.size() - 4 - shorter, 2);
        return page;
    };
    // A page of 65539 bytes (page length FFFFh): parameters 0000h of these
    // lengths, then one result.
    const auto long_Page = [](const std::vector<uint8_t>& lengths) {
        Bytes page = {0x15, 0x00, 0xFF, 0xFF};
        for (const uint8_t length : lengths)
        {
            page.insert(page.end(), {0x00, 0x00, 0x03, length});
            page.resize(page.size() + length, 0);
        }
        const Bytes result = {0, 1, 0x03, 0x14, 0, 0, 0, 120, 0x13, 0x11, 0x00, 0,
                              0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0x10, 0x00};
        page.insert(page.end(), result.begin(), result.end());
        page.resize(4 + 0xFFFF, 0);
        return page;
    };
    // 65528 bytes: the result's header is the last that came back.
    std::vector<uint8_t> reachingTheEnd(252, 0xFF);
    reachingTheEnd.push_back(252);
    // 65532 bytes: the result lies past what came back.
    std::vector<uint8_t> endingAtTheEnd(252, 0xFF);
    endingAtTheEnd.insert(endingAtTheEnd.end(), {128, 124});
    struct tRow
    {
        const char* name;
        Bytes page;
        std::optional<uint32_t> moved;   // the page read cut to this many bytes
        opStatus status;
        std::vector<uint64_t> lbas;
    };
    const std::vector<tResult> two = {{1, 0x14, 0x1000}, {2, 0x14, 0x2000}};
    const std::vector<tRow> rows = {
        {"two whole results", page_Of(two, 0), std::nullopt, STATUS_SUCCESS, {0x1000, 0x2000}},
        {"the page's length one byte short of the second LBA's end", page_Of(two, 1), std::nullopt, STATUS_SUCCESS,
         {0x1000}},
        {"a first result one byte too short for its LBA", page_Of({{1, 0x13, 0x1000}, {2, 0x14, 0x2000}}, 0),
         std::nullopt, STATUS_SUCCESS, {0x2000}},
        {"a first result of 20 bytes and one more", page_Of({{1, 0x15, 0x1000}, {2, 0x14, 0x2000}}, 0),
         std::nullopt, STATUS_SUCCESS, {0x1000, 0x2000}},
        {"the answer a byte short of the page's end", page_Of(two, 0), 67, STATUS_FAILURE, {}},
        {"a scan status of 20 bytes", page_Of(two, 0, 0x14), std::nullopt, STATUS_SUCCESS, {0x1000, 0x2000}},
        {"a result cut at FFFCh bytes", long_Page(reachingTheEnd), std::nullopt, STATUS_FAILURE, {}},
        {"a result past FFFCh bytes", long_Page(endingAtTheEnd), std::nullopt, STATUS_FAILURE, {}},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.scsiLogPages[0x1500] = row.page;
        sim::SimDrive& disk = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (row.moved)
        {
            disk.add_Fault(sim::short_Transfer_Fault(*row.moved).on_Log_Sense(0x15, 0).after(1));
        }
        std::vector<pendingDefect> list(4);
        uint32_t count = 9;
        EXPECT_EQ(get_LBAs_From_SCSI_Background_Scan_Log(device.get(), list.data(), &count), row.status);
        std::vector<uint64_t> lbas;
        for (uint32_t index = 0; index < count; ++index)
        {
            lbas.push_back(list[index].lba);
        }
        EXPECT_EQ(lbas, row.lbas);
    }
}

// A supported-pages list longer than the allocation (255 bytes) is the part
// asked for, not a cut list: its entries stand and no list is built. Here the
// list names 00h, 80h, 83h and then vendor pages the step passes over; the
// built list would add B1h.
TEST_F(PageReaderAnswersOnDrive, VpdListFillingItsAllocation)
{
    for (const uint8_t pageLength : {251, 252})
    {
        SCOPED_TRACE(static_cast<int>(pageLength));
        tDevice* dev = open(sim::nas_Sas_Hdd());
        Bytes list = {0x00, 0x00, 0x00, pageLength, 0x00, 0x80, 0x83};
        list.resize(4 + pageLength, 0xC0);
        drive->spec.vpdPages[0x00] = list;
        scsiIdentifyInfo scsi{};
        scsi.version = 6;
        driveInformationSAS_SATA info{};
        ASSERT_EQ(get_SCSI_VPD_Data(dev, &info, &scsi), STATUS_SUCCESS);
        tPages asked;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.protocol == sim::Protocol::Scsi && record.opcode == SCSI_INQUIRY &&
                (record.bytes[1] & 0x01) != 0)
            {
                asked.push_back(record.bytes[2]);
            }
        }
        EXPECT_EQ(asked, (tPages{0x00, 0x80, 0x83}));
    }
}

// A page in the subpage form needs its 4-byte header inside the answer: one
// the allocation cuts inside it is no page; one the allocation reaches past
// it is the part of the page asked for.
TEST_F(PageReaderAnswersOnDrive, SubpageHeaderInsideTheAllocation)
{
    tDevice* dev = open(sim::nas_Sas_Hdd());
    for (const uint32_t length : {CACHING_AT + 3, CACHING_AT + 4})
    {
        SCOPED_TRACE(length);
        Bytes buffer(length, 0xEE);
        EXPECT_EQ(get_SCSI_Mode_Page(dev, MPC_CURRENT_VALUES, 0x19, 0x01, nullptr, nullptr, true, buffer.data(), length,
                                     nullptr, nullptr),
                  length == CACHING_AT + 4 ? STATUS_SUCCESS : STATUS_FAILURE);
    }
}
