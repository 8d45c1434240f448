// The maker's link rate, SSC, low-current spin-up, SAS vendor modes and the
// erase-history statistics against simulated drives.
#include "korvane_device_statistics.h"
#include "korvane_link_settings.h"
#include "korvane_quick_format.h"

#include "ata_opcodes.h"
#include "drive_family.h"
#include "maker_values_scope.h"
#include "product_identity_data.h"
#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Runs the maker's vendor commands against simulated SATA, SAS and NVMe drives and checks three
// things: the returned status, the commands the drive logged, and the state or text left behind. A
// test fills a drive spec, opens it through the fixture, may add faults, and then calls the
// operation. Many cases expect a refusal, and there the command log matters as much as the status,
// since a refused operation must not have sent its command. The later tests cut replies at exact
// byte counts to show that values are taken, or written back, only from data that arrived.
constexpr uint32_t SCT_FEATURE_CONTROL_KEY = 0x0004U << 16;

// The body may hold EXPECT checks, but gtest reports their failures on stdout, so a failure inside
// it also shows up in the returned text. Calls must not nest, as one capture can be active at a
// time.
std::string capture_Stdout(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

// The bench's drive member changes with every open, so the helpers below look at the drive opened
// last. Check one drive's log before opening the next.
class KorvaneVendorSettings : public testing::Test, public sim::DeviceBench
{
protected:
    KorvaneVendorSettings() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned next = 0;

    tDevice& open_Drive(sim::SimDriveSpec spec) { return open(std::move(spec), "/dev/sg" + std::to_string(next++)); }

    // The maker's SATA hard drive with IDENTIFY word 206 as given.
    tDevice& open_Sata(uint16_t word206, const std::string& model = "")
    {
        // An empty model picks the maker's own drive. Any other name builds a drive of another
        // maker with the same word 206, so a refusal can be put down to the maker and not to a
        // missing feature bit.
        sim::SimDriveSpec spec = model.empty() ? sim::nas_Sata_Hdd() : sim::sata_Drive(model, "OTHER01", "OT01");
        sim::complete_Images(spec);
        // The word is written into the completed image, and the sealing runs last, on the data as
        // changed.
        sim::set_Identify_Word(spec.identify, 206, word206);
        sim::seal_Identify(spec.identify);
        return open_Drive(spec);
    }

    bool nothing_Sent() const { return drive->log.empty(); }

    std::vector<std::vector<int>> set_Features_Sent() const
    {
        std::vector<std::vector<int>> sent;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_SET_FEATURES)
            {
                // Bytes 1-5 are feature, count, LBA low, LBA mid and LBA high. The opcode in byte
                // 0 is left out because the filter has already fixed it.
                sent.push_back({r.bytes[1], r.bytes[2], r.bytes[3], r.bytes[4], r.bytes[5]});
            }
        }
        return sent;
    }
};
} // namespace

TEST_F(KorvaneVendorSettings, SataPhySpeedThroughTheVendorSctAction)
{
    // 0091h sets bits 0, 4 and 7. The value 0011h used further down lacks bit 7 and so differs
    // from it only in the phy speed bit.
    tDevice& dev = open_Sata(0x0091);   // word 206: SCT, feature control, phy speed
    ASSERT_EQ(get_Korvane_Family(&dev), KORVANE);
    dev.verbosityLevel = 1;
    // 4 is the first value past the accepted range 0-3, and it is refused before a command goes
    // out.
    std::string text = capture_Stdout([&] { EXPECT_EQ(change_Phy_Link_Rate(&dev, 4, false, 0), STATUS_BAD_PARAMETER); });
    EXPECT_EQ(text, "Invalid PHY generation speed input. Please use 0 - 3.\n");
    EXPECT_TRUE(nothing_Sent());

    // The key holds 0007h from bit 24 and 0003h from bit 8, 07000300h. The entry is added to the
    // drive that is already open, ahead of the call that is to succeed.
    drive->spec.vendorSct[UINT64_C(0x0007) << 24 | 0x0003 << 8] = {};
    ASSERT_EQ(change_Phy_Link_Rate(&dev, 2, false, 0), STATUS_SUCCESS);
    // The command sector as written to log E0h.
    bool found = false;
    for (const sim::CommandRecord& r : drive->log)
    {
        // Byte 3 is LBA low, the register that carries the log address in a log command.
        found = found || (r.protocol == sim::Protocol::Ata && r.bytes[3] == 0xE0);
    }
    EXPECT_TRUE(found);

    tDevice& ssdLess = open_Sata(0x0011);   // no phy speed bit
    EXPECT_EQ(change_Phy_Link_Rate(&ssdLess, 1, false, 0), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(nothing_Sent());
    // Word 206 has every bit the first drive had, so only the maker can be the reason for the
    // refusal.
    tDevice& other = open_Sata(0x0091, "OTHER MAKER DISK");
    other.verbosityLevel = 1;
    text = capture_Stdout([&] { EXPECT_EQ(change_Phy_Link_Rate(&other, 1, false, 0), STATUS_NOT_SUPPORTED); });
    EXPECT_EQ(text, "Setting the PHY speed of a device is only available on Korvane Drives.\n");
}

TEST_F(KorvaneVendorSettings, SasPhySpeedRewritesTheProgrammedMaximum)
{
    struct speedCase
    {
        uint8_t code;
        bool all;
        uint8_t phy0, phy1;
    };
    // The high digit of descriptor byte 33 is the programmed maximum, the low digit the hardware
    // maximum. Code 3 programs Ah and code 5 programs Ch, while code 0 copies the low digit, so
    // 9Bh becomes BBh. Without the all flag only phy 0 changes and phy 1 keeps 9Ah.
    const std::vector<speedCase> cases {
        {0, false, 0xBB, 0x9A},   // phy 0 takes its hardware maximum Bh
        {3, true, 0xAB, 0xAA},
        {5, false, 0xCB, 0x9A},
    };
    for (const speedCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        // An 8-byte page header is followed by two 48-byte descriptors, which puts them at offsets
        // 8 and 56 and makes 104 bytes in all.
        sim::Bytes page(8 + 2 * 48, 0);
        // Page code 19h with bit 6 set, the SCSI mark for a page that has a subpage; the subpage
        // number follows in byte 1.
        page[0] = 0x59;
        page[1] = 0x01;
        // The page length does not count the first 4 bytes: 104 - 4 = 100.
        page[3] = static_cast<uint8_t>(page.size() - 4);
        page[5] = 6;
        page[7] = 2;
        page[8 + 1] = 0;
        page[8 + 33] = 0x9B;
        page[56 + 1] = 1;
        page[56 + 33] = 0x9A;
        // The key is the page code in the high byte and the subpage in the low byte.
        spec.modePages[0x1901] = page;
        tDevice& dev = open_Drive(spec);
        ASSERT_EQ(scsi_Set_Phy_Speed(&dev, c.code, c.all, 0), STATUS_SUCCESS);
        // Reads the page as the drive holds it after the MODE SELECT, so the change must have
        // reached the drive and not just a local buffer.
        const sim::Bytes& now = drive->spec.modePages[0x1901];
        EXPECT_EQ(now[8 + 33], c.phy0);
        EXPECT_EQ(now[56 + 33], c.phy1);
    }
    sim::SimDriveSpec without = sim::nas_Sas_Hdd();
    without.modePages.erase(0x1901);
    tDevice& dev = open_Drive(without);
    // Code 6 is past the highest rate. The status differs from the next call's although the page
    // is absent for both, so the code is judged before the page's absence is reported.
    EXPECT_EQ(scsi_Set_Phy_Speed(&dev, 6, true, 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(scsi_Set_Phy_Speed(&dev, 1, true, 0), STATUS_FAILURE);   // no such page
}

TEST_F(KorvaneVendorSettings, LowCurrentSpinupAndSsc)
{
    // The supplied values stay in force until this object goes out of scope at the end of the
    // test.
    const sim::MakerValuesScope supplied(sim::SUPPLIED_MAKER_VALUES);   // vendor value 5A3Ch
    tDevice& dev = open_Sata(0x0011);
    // The states begin at 1; 0 is a bad parameter, not a way to switch the feature off.
    EXPECT_EQ(write_Low_Current_Spinup_State(&dev, false, 0), STATUS_BAD_PARAMETER);
    ASSERT_EQ(write_Low_Current_Spinup_State(&dev, false, 1), STATUS_SUCCESS);
    ASSERT_EQ(write_Low_Current_Spinup_State(&dev, false, 2), STATUS_SUCCESS);
    // State 1 puts 1 in LBA low and state 2 puts 0 there. LBA mid and high carry the vendor value
    // low byte first, 3Ch then 5Ah.
    EXPECT_EQ(set_Features_Sent(), (std::vector<std::vector<int>> {{0x5B, 0, 1, 0x3C, 0x5A}, {0x5B, 0, 0, 0x3C, 0x5A}}));
    // State 3 exists only on the SCT path, which the second argument selects; the same state
    // succeeds in the next call.
    EXPECT_EQ(write_Low_Current_Spinup_State(&dev, false, 3), STATUS_NOT_SUPPORTED);

    ASSERT_EQ(write_Low_Current_Spinup_State(&dev, true, 3), STATUS_SUCCESS);
    // The drive files the setting under 00040000h | D001h = 0004D001h, the SCT action in the upper
    // half and the feature code in the lower.
    EXPECT_EQ(drive->sctSettings[SCT_FEATURE_CONTROL_KEY | 0xD001], 3);
    ASSERT_EQ(write_SSC_State(&dev, 2), STATUS_SUCCESS);
    uint16_t ssc = 0;
    ASSERT_EQ(read_SSC_State(&dev, &ssc), STATUS_SUCCESS);
    EXPECT_EQ(ssc, 2);

    // Status 51h with error 04h is an aborted command. The same call succeeded above, so the fault
    // alone turns the answer into NOT SUPPORTED.
    drive->faults = {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SET_FEATURES)};
    EXPECT_EQ(write_Low_Current_Spinup_State(&dev, false, 1), STATUS_NOT_SUPPORTED);

    // Bit 0 says the drive has SCT, but bit 4 for feature control is clear, and both calls have to
    // stop there without sending anything.
    tDevice& noSct = open_Sata(0x0001);
    EXPECT_EQ(write_Low_Current_Spinup_SCT(&noSct, 1), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(read_SSC_State(&noSct, &ssc), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(nothing_Sent());
    tDevice& other = open_Sata(0x0011, "OTHER MAKER DISK");
    other.verbosityLevel = 1;
    EXPECT_EQ(capture_Stdout([&] { EXPECT_EQ(write_SSC_State(&other, 1), STATUS_NOT_SUPPORTED); }),
              "Setting the SSC feature of a device is only available on Korvane Drives.\n");
    EXPECT_EQ(write_Low_Current_Spinup_State(&other, false, 1), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(nothing_Sent());
}

TEST_F(KorvaneVendorSettings, SasVendorModes)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::Bytes page(12, 0);
    // A mode page's length leaves out its first 2 bytes: 12 - 2 = 10.
    page[1] = 10;
    page[4] = 0x71;   // bits 6:4 kept; mode 0
    spec.modePages[0x0000] = page;
    sim::Bytes defaults = page;
    defaults[4] = 0x04;   // enabled, mode 2
    spec.defaultModePages[0x0000] = defaults;
    tDevice& dev = open_Drive(spec);
    vendorModeSettings settings {};
    ASSERT_EQ(get_Korvane_SAS_Vendor_Modes(&dev, &settings), STATUS_SUCCESS);
    EXPECT_TRUE(settings.valid);
    EXPECT_FALSE(settings.modeDisabled);
    EXPECT_TRUE(settings.mode0Bit);
    // From 71h, bits 6:4 are kept (70h), the mode 0 bit is cleared, mode 2 sets bit 2 (04h) and
    // the write also sets bit 3 (08h): 7Ch.
    ASSERT_EQ(set_Korvane_SAS_Vendor_Modes(&dev, true, 2, false, false), STATUS_SUCCESS);
    EXPECT_EQ(drive->spec.modePages[0x0000][4], 0x7C);
    // F8h keeps 70h, sets bits 7 and 3 and leaves bits 2:0 clear, so no bit of an earlier mode
    // stays behind.
    ASSERT_EQ(set_Korvane_SAS_Vendor_Modes(&dev, false, 3, false, true), STATUS_SUCCESS);
    EXPECT_EQ(drive->spec.modePages[0x0000][4], 0xF8);
    // With the third argument set, the state and mode passed here are ignored in favour of the
    // default page. Its byte is 04h with bits 6:4 clear, yet the result has them set, so those
    // bits still come from the current page.
    ASSERT_EQ(set_Korvane_SAS_Vendor_Modes(&dev, false, 0, true, false), STATUS_SUCCESS);   // defaults: on, mode 2
    EXPECT_EQ(drive->spec.modePages[0x0000][4], 0x7C);
    // Mode 3 is the highest; 4 is refused as a bad parameter.
    EXPECT_EQ(set_Korvane_SAS_Vendor_Modes(&dev, true, 4, false, false), STATUS_BAD_PARAMETER);

    tDevice& ata = open_Sata(0x0011);
    EXPECT_EQ(get_Korvane_SAS_Vendor_Modes(&ata, &settings), STATUS_NOT_SUPPORTED);
}

namespace
{
// Bit 63 is set in every entry, bit 62 marks the value valid, bit 39 gives the unit as minutes
// instead of hours, and the low 32 bits hold the value. For example, 7 valid minutes is
// C000008000000007h. A uint32_t value cannot reach the flag bits.
uint64_t statistic_Qword(uint32_t value, bool valid, bool minutes)
{
    return (UINT64_C(1) << 63) | (valid ? UINT64_C(1) << 62 : 0) | (minutes ? UINT64_C(1) << 39 : 0) | value;
}
} // namespace

TEST_F(KorvaneVendorSettings, AtaEraseStatisticsReport)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::Bytes log(512, 0);
    sim::put_Le_Bytes(log, 0, 1, 8);                                      // version 1: 8 statistics
    // The statistics are 8-byte entries from byte 16 on, a count followed by its time, so entry n
    // is at 16 + 8 * n.
    sim::put_Le_Bytes(log, 16, statistic_Qword(2, true, false), 8);        // crypto erase count
    sim::put_Le_Bytes(log, 24, statistic_Qword(3, true, false), 8);        // its time, in hours
    sim::put_Le_Bytes(log, 32, statistic_Qword(0, false, false), 8);
    sim::put_Le_Bytes(log, 40, statistic_Qword(7, true, true), 8);         // overwrite time, minutes
    sim::put_Le_Bytes(log, 16 + 8 * 8, statistic_Qword(9, true, false), 8);   // entry 8 is not read
    spec.ataLogs[0xC7] = log;
    tDevice& dev = open_Drive(spec);
    ASSERT_TRUE(is_Korvane_Device_Statistics_Supported(&dev));
    korvaneDeviceStatistics statistics {};
    ASSERT_EQ(get_Korvane_Device_Statistics(&dev, &statistics), STATUS_SUCCESS);
    ASSERT_EQ(statistics.ata.count, 8);
    // Entry 8 is valid in the log, but version 1 ends at entry 7. Reading on would mark this one
    // valid.
    EXPECT_FALSE(statistics.ata.statistic[8].valid);
    std::string expected = "===Korvane Device Statistics===\n";
    expected += " " + std::string("Statistic Name:") + std::string(45, ' ') + " Value:          \n";
    // Values start in column 60. A name longer than that would make the unsigned padding length
    // wrap.
    auto row = [&](const std::string& name, const std::string& value) {
        expected += name + std::string(60 - name.size(), ' ') + value + "\n";
    };
    row("Sanitize Crypto Erase Count", "2");
    // The log gives 3 without the minutes flag, so it is hours and prints as 3 * 60 = 180 minutes.
    row("Sanitize Crypto Erase Timestamp", "180 minutes");
    // The count is not valid but its time below is: on the ATA side each entry is judged by its
    // own valid bit.
    row("Sanitize Overwrite Count", "Not Available");
    row("Sanitize Overwrite Timestamp", "7 minutes");
    row("Sanitize Block Erase Count", "Not Available");
    row("Sanitize Block Erase Timestamp", "Not Available");
    row("ATA Security Erase Unit Count", "Not Available");
    row("ATA Security Erase Unit Timestamp", "Not Available");
    expected += "\n\nLast Sanitize Crypto Erase Passed.\n";
    EXPECT_EQ(capture_Stdout([&] { print_Korvane_Device_Statistics(&dev, &statistics); }), expected);

    sim::SimDriveSpec badVersion = sim::nas_Sata_Hdd();
    sim::Bytes other(512, 0);
    // Version 3 is not accepted, so the read ends as NOT SUPPORTED although the log page itself is
    // there.
    other[0] = 3;
    badVersion.ataLogs[0xC7] = other;
    tDevice& bad = open_Drive(badVersion);
    EXPECT_EQ(get_Korvane_Device_Statistics(&bad, &statistics), STATUS_NOT_SUPPORTED);
    tDevice& none = open_Drive(sim::nas_Sata_Hdd());
    EXPECT_FALSE(is_Korvane_Device_Statistics_Supported(&none));
    EXPECT_EQ(get_Korvane_Device_Statistics(&none, &statistics), STATUS_NOT_SUPPORTED);
}

TEST_F(KorvaneVendorSettings, ScsiEraseStatisticsFromLogPage2F)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::Bytes page {0x2F, 0x00, 0x00, 0x00};
    // Appends one 12-byte parameter: a big-endian code, a zero control byte, the length 8, then
    // count and time of 4 bytes each. The offset is taken before the resize, so it points at the
    // new parameter.
    auto parameter = [&](uint16_t code, uint32_t count, uint32_t time) {
        const size_t at = page.size();
        page.resize(at + 12, 0);
        page[at] = static_cast<uint8_t>(code >> 8);
        page[at + 1] = static_cast<uint8_t>(code);
        page[at + 3] = 8;
        sim::put_Be_Bytes(page, at + 4, count, 4);
        sim::put_Be_Bytes(page, at + 8, time, 4);
    };
    parameter(0x0040, 5, 100);
    parameter(0x0041, 0, 200);   // count 0: its time stays not valid
    parameter(0x0030, 9, 9);     // not one of ours
    parameter(0x0050, 1, 42);
    // Can be set only after the last parameter is appended: 4 * 12 = 48 bytes follow the header.
    page[3] = static_cast<uint8_t>(page.size() - 4);
    spec.scsiLogPages[0x2F00] = page;
    tDevice& dev = open_Drive(spec);
    korvaneDeviceStatistics statistics {};
    ASSERT_EQ(get_Korvane_Device_Statistics(&dev, &statistics), STATUS_SUCCESS);
    // A parameter fills two entries, count then time: 0040h goes to 0 and 1, 0041h to 2 and 3,
    // 0050h to 6 and 7. The place follows from the code and not from the order in the page, so the
    // foreign 0030h shifts nothing.
    const korvaneStatistic* s = statistics.scsi.statistic;
    EXPECT_EQ(s[0].value, 5u);
    EXPECT_EQ(s[1].value, 100u);
    // The SCSI parameter has no unit flag; its time is taken as minutes.
    EXPECT_TRUE(s[1].valueInMinutes);
    // A count of 0 is a valid value, while the time that belongs to it is not.
    EXPECT_TRUE(s[2].valid);
    EXPECT_FALSE(s[3].valid);
    // Nothing was reported for this entry, so it keeps the state it had in the zeroed structure.
    EXPECT_FALSE(s[4].valid);
    EXPECT_EQ(s[7].value, 42u);
    const std::string text = capture_Stdout([&] { print_Korvane_Device_Statistics(&dev, &statistics); });
    // The name has 39 characters, and 21 spaces bring it to the value column at 60.
    EXPECT_NE(text.find("Sanitize Overwrite Erase Requested Time" + std::string(21, ' ') + "Not Available\n"),
              std::string::npos);
    // A search backwards from position 0 can match only at the start, so this checks that the
    // report begins with two newlines, which the ATA report does not have.
    EXPECT_EQ(text.rfind("\n\n===Korvane Device Statistics===\n", 0), 0u);
}

TEST_F(KorvaneVendorSettings, FirmwareNumbersAndOfflineD3)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::Bytes c0(60, ' ');
    c0[0] = 0;
    c0[1] = 0xC0;
    c0[2] = 0;
    // The length leaves out the 4-byte header: 60 - 4 = 56.
    c0[3] = 56;
    for (size_t at = 4; at < 12; ++at)
    {
        c0[at] = static_cast<uint8_t>('A' + at - 4);
    }
    // Copies the four digits without a terminator, as the page has none. The string comparisons
    // below therefore also show that the reader ends its fields itself.
    std::copy_n("2024", 4, &c0[48]);
    spec.vpdPages[0xC0] = c0;
    tDevice& dev = open_Drive(spec);
    korvaneScsiFirmwareNumbers numbers {};
    ASSERT_EQ(get_Korvane_SCSI_Firmware_Numbers(&dev, &numbers), STATUS_SUCCESS);
    EXPECT_STREQ(numbers.scsiFirmwareReleaseNumber, "ABCDEFGH");
    EXPECT_STREQ(numbers.sapFirmwareReleaseYear, "2024");
    EXPECT_EQ(start_Korvane_Offline_D3(&dev), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(clr_Pcie_Correctable_Errs(&dev), STATUS_NOT_SUPPORTED);

    tDevice& ata = open_Drive(sim::nas_Sata_Hdd());
    EXPECT_EQ(get_Korvane_SCSI_Firmware_Numbers(&ata, &numbers), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(start_Korvane_Offline_D3(&ata), STATUS_SUCCESS);
    std::vector<std::vector<int>> smart;
    for (const sim::CommandRecord& r : drive->log)
    {
        // B0h is the SMART command. Other ATA commands in the log are passed over, so the list
        // shows how many SMART commands went out as well as their contents.
        if (r.protocol == sim::Protocol::Ata && r.opcode == 0xB0)
        {
            smart.push_back({r.bytes[1], r.bytes[3]});
        }
    }
    // EXECUTE OFF-LINE IMMEDIATE with the subcommand in LBA low.
    EXPECT_EQ(smart, (std::vector<std::vector<int>> {{0xD4, 0xD3}}));
}

// A value the maker has not supplied stays a placeholder in the product data:
// the operation that would send it answers NOT SUPPORTED and the drive sees
// no command at all. With the maker's value the command carries it.
TEST_F(KorvaneVendorSettings, PlaceholderValuesAreNeverSent)
{
    // What each drive received: ATA (command, feature, count, LBA low, mid,
    // high) or NVMe admin (opcode, CDW10, CDW11).
    auto received = [this] {
        std::vector<std::vector<uint32_t>> commands;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata)
            {
                commands.push_back({r.bytes[0], r.bytes[1], r.bytes[2], r.bytes[3], r.bytes[4], r.bytes[5]});
            }
            else if (r.protocol == sim::Protocol::NvmeAdmin)
            {
                // NVMe command dwords are little-endian and dword n starts at byte 4 * n, so CDW10
                // is at 40 and CDW11 at 44.
                auto dword = [&](size_t at) {
                    return static_cast<uint32_t>(r.bytes[at] | r.bytes[at + 1] << 8 | r.bytes[at + 2] << 16 |
                                                 r.bytes[at + 3] << 24);
                };
                commands.push_back({r.bytes[0], dword(40), dword(44)});
            }
            else if (!(r.protocol == sim::Protocol::Scsi && (r.opcode == 0xA1 || r.opcode == 0x85)))
            {
                // No expected row starts with FFFFFFFFh, so a stray command makes the comparison
                // fail instead of being dropped unseen.
                commands.push_back({0xFFFFFFFF, r.opcode});   // anything else (the SAT CDBs carry the ATA rows)
            }
        }
        return commands;
    };
    enum class Op
    {
        SPINUP_ENABLE,
        SPINUP_DISABLE,
        PCIE_CLEAR,
    };
    struct Case
    {
        const char* what;
        Op op;
        bool supplied;
        opStatus status;
        std::vector<std::vector<uint32_t>> commands;
    };
    // The placeholder rows and the supplied rows run the same operations, so only the product data
    // can account for the difference in result.
    const Case cases[] = {
        {"spin-up enable, placeholder", Op::SPINUP_ENABLE, false, STATUS_NOT_SUPPORTED, {}},
        {"spin-up disable, placeholder", Op::SPINUP_DISABLE, false, STATUS_NOT_SUPPORTED, {}},
        {"PCIe counter clear, placeholder", Op::PCIE_CLEAR, false, STATUS_NOT_SUPPORTED, {}},
        // SET FEATURES (EFh) 5Bh, count 0, LBA 7:0 = 1 enable / 0 disable, LBA 23:8 = 5A3Ch.
        {"spin-up enable, maker's value", Op::SPINUP_ENABLE, true, STATUS_SUCCESS, {{0xEF, 0x5B, 0, 1, 0x3C, 0x5A}}},
        {"spin-up disable, maker's value", Op::SPINUP_DISABLE, true, STATUS_SUCCESS, {{0xEF, 0x5B, 0, 0, 0x3C, 0x5A}}},
        // Set Features (09h), feature E1h, value 07h.
        {"PCIe counter clear, maker's value", Op::PCIE_CLEAR, true, STATUS_SUCCESS, {{0x09, 0xE1, 0x07}}},
    };
    unsigned nvmeDrives = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared outside the if so that the values last for the whole iteration. It is destroyed
        // before the next row starts, which brings the placeholders back.
        std::optional<sim::MakerValuesScope> supplied;
        if (c.supplied)
        {
            supplied.emplace(sim::SUPPLIED_MAKER_VALUES);
        }
        opStatus status = STATUS_UNKNOWN;
        if (c.op == Op::PCIE_CLEAR)
        {
            sim::SimDriveSpec spec = sim::nvme_Drive("SSDD0000001", "NV01", "1.0");   // SSD list D
            spec.adapter.vendorId = product_Identity_Data().makerPciVendorID;
            tDevice& dev = open(spec, "/dev/nvme" + std::to_string(nvmeDrives++) + "n1");
            // A drive outside this family could answer NOT SUPPORTED as well, and the placeholder
            // row would then pass for the wrong reason.
            ASSERT_EQ(get_Korvane_Family(&dev), KORVANE_SSD_LIST_D);
            status = clr_Pcie_Correctable_Errs(&dev);
        }
        else
        {
            tDevice& dev = open_Sata(0x0011);
            // Leaves the SCT path off, because the vendor value travels in the SET FEATURES
            // command.
            status = write_Low_Current_Spinup_State(&dev, false, c.op == Op::SPINUP_ENABLE ? 1 : 2);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(received(), c.commands);
    }
}

// The quick format erases the whole drive: only the maker's ATA hard drives
// take it, and only once every file system of the drive is unmounted.
TEST_F(KorvaneVendorSettings, QuickFormatOnlyOnTheMakersHardDrivesOffLine)
{
    struct quickFormatCase
    {
        const char* what;
        sim::SimDriveSpec spec;
        bool stayMounted;
        opStatus status;
        std::vector<std::string> commands;
        // Mount points on which an unmount was tried. A failed attempt counts too, as the last row
        // expects /data here.
        std::vector<std::string> unmounted;
        std::string printed;
        unsigned rereads;   // partition table re-read after the erase
    };
    // SMART EXECUTE OFF-LINE IMMEDIATE (B0h/D4h) with subcommand D3h in LBA
    // low and the SMART signature 4Fh/C2h in LBA mid and high.
    const std::string QUICK_FORMAT = "ata B0h 00D4h C24FD3h";
    // The unsuitable drives expect an empty unmount list: the drive type is checked first, and a
    // refused drive keeps its file systems mounted. In the last row the failed unmount comes
    // before the erase, so no command goes out.
    const std::vector<quickFormatCase> cases {
        {"the maker's SATA hard drive", sim::nas_Sata_Hdd(), false, STATUS_SUCCESS, {QUICK_FORMAT}, {"/data"}, "", 1},
        {"the maker's SATA solid-state drive", sim::nas_Sata_Ssd(), false, STATUS_NOT_SUPPORTED, {}, {}, "", 0},
        {"another maker's hard drive", sim::sata_Drive("OTHERCO HD1000", "OC000001", "1.00"), false,
         STATUS_NOT_SUPPORTED, {}, {}, "", 0},
        {"the maker's SAS drive", sim::nas_Sas_Hdd(), false, STATUS_NOT_SUPPORTED, {}, {}, "", 0},
        {"/data stays mounted", sim::nas_Sata_Hdd(), true, STATUS_FAILURE, {}, {"/data"},
         "ERROR: Unable to unmount /data; the operation was stopped.\n", 0},
    };
    for (const quickFormatCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(c.spec);
        dev.verbosityLevel = 1;
        // The host belongs to the fixture and outlives the row, so its records and the EBUSY entry
        // must be cleared before the next drive.
        host.unmounted.clear();
        host.unmountErrors.clear();
        host.partitionRereads = 0;
        // Mounts the drive's first partition, so the code has to find the mounts of a partition
        // and not just those of the whole-disk node.
        host.add_Mount("/dev/" + drive->spec.blockNode + "1", "/data");
        if (c.stayMounted)
        {
            host.unmountErrors["/data"] = EBUSY;
        }
        const std::string printed = capture_Stdout([&] { EXPECT_EQ(start_Korvane_Offline_D3(&dev), c.status); });
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(sim::sent_Commands(*drive), c.commands);
        EXPECT_EQ(host.unmounted, c.unmounted);
        // The partition table is read again only after an erase that was started; the refused and
        // failed rows expect 0.
        EXPECT_EQ(host.partitionRereads, c.rereads);
    }
}

namespace
{
// Page 2Fh with four parameters of 12 bytes: 0040h (count 5 at bytes 8-11,
// time 100 at 12-15), 0041h (count 7, time 200), 0030h (not ours), 0050h
// (count 1 at 44-47, time 42 at 48-51).
sim::Bytes erase_Statistics_Page(uint8_t pageCode)
{
    sim::Bytes page {pageCode, 0x00, 0x00, 0x00};
    const auto parameter = [&](uint16_t code, uint32_t count, uint32_t time) {
        const size_t at = page.size();
        page.resize(at + 12, 0);
        sim::put_Be_Bytes(page, at, code, 2);
        page[at + 3] = 8;
        sim::put_Be_Bytes(page, at + 4, count, 4);
        sim::put_Be_Bytes(page, at + 8, time, 4);
    };
    parameter(0x0040, 5, 100);
    parameter(0x0041, 7, 200);
    parameter(0x0030, 9, 9);
    parameter(0x0050, 1, 42);
    // Four parameters of 12 bytes give 48, and the whole page is 52 bytes long, which is why a
    // reply of 51 is one byte short.
    page[3] = static_cast<uint8_t>(page.size() - 4);
    return page;
}
} // namespace

// The statistics page cut at each value the code reads: a page that did
// not come back whole is a failed read, never values of 0; another page is
// not the statistics page.
TEST_F(KorvaneVendorSettings, ScsiEraseStatisticsOnlyFromReturnedBytes)
{
    // The cuts lie on both sides of a value's edge. The first count ends at byte 11, so 11
    // returned bytes miss its last byte and 12 include it, yet both fail because the page is not
    // whole.
    const struct
    {
        const char* name;
        uint8_t pageCode;
        int returned;   // -1: all
        opStatus status;
        bool firstCount, firstTime, lastCount, lastTime;
    } rows[] = {
        {"whole", 0x2F, -1, STATUS_SUCCESS, true, true, true, true},
        {"part of the header", 0x2F, 3, STATUS_FAILURE, false, false, false, false},
        {"header only", 0x2F, 4, STATUS_FAILURE, false, false, false, false},
        {"one byte short of the first count", 0x2F, 11, STATUS_FAILURE, false, false, false, false},
        {"up to the first count", 0x2F, 12, STATUS_FAILURE, false, false, false, false},
        {"one byte short of the last time", 0x2F, 51, STATUS_FAILURE, false, false, false, false},
        // Another page is already refused by the size read.
        {"another page", 0x2E, -1, STATUS_NOT_SUPPORTED, false, false, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        // The page is filed under 2Fh even where its own first byte says 2Eh, so the drive answers
        // the request with a page that names another.
        spec.scsiLogPages[0x2F00] = erase_Statistics_Page(row.pageCode);
        tDevice& dev = open_Drive(spec);
        if (row.returned >= 0)
        {
            // The size read comes back whole; the read of the page is cut.
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(row.returned)).on_Log_Sense(0x2F).after(1));
        }
        korvaneDeviceStatistics statistics {};
        const opStatus status = get_Korvane_Device_Statistics(&dev, &statistics);
        EXPECT_EQ(status, row.status);
        // A failed read has no values to compare. The status check above has already recorded any
        // mismatch.
        if (status != STATUS_SUCCESS || row.status != STATUS_SUCCESS)
        {
            continue;
        }
        const korvaneStatistic* s = statistics.scsi.statistic;
        EXPECT_EQ(s[0].valid, row.firstCount);
        EXPECT_EQ(s[0].value, row.firstCount ? 5u : 0u);
        EXPECT_EQ(s[1].valid, row.firstTime);
        EXPECT_EQ(s[1].value, row.firstTime ? 100u : 0u);
        EXPECT_EQ(s[6].valid, row.lastCount);
        EXPECT_EQ(s[6].value, row.lastCount ? 1u : 0u);
        EXPECT_EQ(s[7].valid, row.lastTime);
        EXPECT_EQ(s[7].value, row.lastTime ? 42u : 0u);
    }
}

// The firmware numbers page cut before its last field, inside its header,
// or naming another page: no numbers at all.
TEST_F(KorvaneVendorSettings, FirmwareNumbersOnlyFromAWholeReturnedPage)
{
    // The last field is bytes 56-59, so 60 returned bytes are the whole page and 59 lose one
    // character. The cuts at 11, 4 and 3 fall in the first field, right after the header and
    // inside the header.
    const struct
    {
        uint8_t pageCode;
        int returned;
        opStatus status;
    } rows[] = {{0xC0, -1, STATUS_SUCCESS}, {0xC0, 60, STATUS_SUCCESS}, {0xC0, 59, STATUS_FAILURE},
                {0xC0, 11, STATUS_FAILURE}, {0xC0, 4, STATUS_FAILURE},   {0xC0, 3, STATUS_FAILURE},
                {0xC1, -1, STATUS_FAILURE}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int(row.pageCode) << " " << std::dec << row.returned);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes c0(60, ' ');
        c0[0] = 0;
        // Only the page's own code changes; it stays filed under C0h, so the reply to a request
        // for C0h can name C1h.
        c0[1] = row.pageCode;
        c0[2] = 0;
        c0[3] = 56;
        std::copy_n("ABCDEFGH", 8, &c0[4]);
        std::copy_n("WXYZ", 4, &c0[56]);
        spec.vpdPages[0xC0] = c0;
        tDevice& dev = open_Drive(spec);
        if (row.returned >= 0)
        {
            // Added after the drive is open, so the INQUIRY commands of opening it are not cut.
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(row.returned)).on_Scsi(0x12));
        }
        korvaneScsiFirmwareNumbers numbers {};
        EXPECT_EQ(get_Korvane_SCSI_Firmware_Numbers(&dev, &numbers), row.status);
        // On failure the first and the last field both stay empty: a short page must not leave the
        // part that did arrive in the result.
        EXPECT_STREQ(numbers.scsiFirmwareReleaseNumber, row.status == STATUS_SUCCESS ? "ABCDEFGH" : "");
        EXPECT_STREQ(numbers.servoFirmwareProductFamilyAndProductFamilyMemberIDs,
                     row.status == STATUS_SUCCESS ? "WXYZ" : "");
    }
}

namespace
{
// Counts both forms, MODE SELECT (10) as 55h and MODE SELECT (6) as 15h, so a write cannot go
// unnoticed by using the other one.
size_t mode_Selects_Sent(const sim::SimDrive& drive)
{
    return static_cast<size_t>(std::count_if(drive.log.begin(), drive.log.end(), [](const sim::CommandRecord& r) {
        return r.protocol == sim::Protocol::Scsi && (r.opcode == 0x55 || r.opcode == 0x15);
    }));
}

// Phy control and discover page 19h/01h with two descriptors (104 bytes).
sim::Bytes phy_Page()
{
    sim::Bytes page(8 + 2 * 48, 0);
    page[0] = 0x59;
    page[1] = 0x01;
    page[3] = static_cast<uint8_t>(page.size() - 4);
    page[5] = 6;
    page[7] = 2;
    page[8 + 1] = 0;
    page[8 + 33] = 0x9B;
    page[56 + 1] = 1;
    page[56 + 33] = 0x9A;
    return page;
}
} // namespace

// The link rate is sent back in a MODE SELECT only from a phy page that came
// back whole and is 19h/01h: cut at the header, before the protocol byte,
// one byte short of the last descriptor, or another page, nothing is sent.
TEST_F(KorvaneVendorSettings, SasPhySpeedOnlyFromAWholeReturnedPage)
{
    // The byte counts include the 8-byte mode parameter header in front of the 104-byte page, so
    // the whole reply is 112. The phy count is page byte 7, reply byte 15, and a reply of 15 bytes
    // ends just before it.
    const struct
    {
        const char* name;
        uint8_t pageCode, subpage;
        int returned;   // -1: all
        opStatus status;
    } rows[] = {
        {"whole", 0x59, 0x01, -1, STATUS_SUCCESS},
        {"exactly the page", 0x59, 0x01, 112, STATUS_SUCCESS},
        {"one byte short of the last descriptor", 0x59, 0x01, 111, STATUS_FAILURE},
        {"one byte short of the phy count", 0x59, 0x01, 15, STATUS_FAILURE},
        {"page header only", 0x59, 0x01, 12, STATUS_FAILURE},
        {"mode parameter header only", 0x59, 0x01, 8, STATUS_FAILURE},
        {"another subpage", 0x59, 0x02, -1, STATUS_FAILURE},
        {"another page", 0x58, 0x01, -1, STATUS_FAILURE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes page = phy_Page();
        page[0] = row.pageCode;
        page[1] = row.subpage;
        spec.modePages[0x1901] = page;
        tDevice& dev = open_Drive(spec);
        if (row.returned >= 0)
        {
            // Cuts MODE SENSE (10), and is added once the drive is open so that the mode sense of
            // the speed change meets it.
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(row.returned)).on_Scsi(0x5A));
        }
        EXPECT_EQ(scsi_Set_Phy_Speed(&dev, 3, true, 0), row.status);
        // The status alone would not show a page that was written before the failure was noticed,
        // hence the count of the commands sent.
        EXPECT_EQ(mode_Selects_Sent(*drive), row.status == STATUS_SUCCESS ? 1u : 0u);
        if (row.status == STATUS_SUCCESS)
        {
            ASSERT_EQ(drive->modeSelects.size(), 1u);
            // The data sent is a parameter header of zeros and then the page as it was read, with
            // nothing changed but the rate digits.
            sim::Bytes expected(8, 0);
            expected.insert(expected.end(), page.begin(), page.end());
            // Parameter header 8, page header 8, then byte 33 of the first descriptor. Code 3
            // turns 9Bh into ABh and, in the second descriptor, 9Ah into AAh.
            expected[8 + 8 + 33] = 0xAB;
            expected[8 + 56 + 33] = 0xAA;
            EXPECT_EQ(drive->modeSelects[0], expected);
        }
    }
}

// The vendor mode byte (page 00h byte 4) is read only where it came back;
// a MODE SELECT goes only from a current page that came back whole.
TEST_F(KorvaneVendorSettings, SasVendorModesOnlyFromTheReturnedPage)
{
    // The parameter header is 8 bytes in the 10-byte form and 4 in the 6-byte form. With the
    // 12-byte page, whole replies are 20 and 16 bytes, and the mode byte is reply byte 12 or 8. A
    // reply of 13 bytes therefore serves the read but not the write, which needs the rest of the
    // page to send back.
    const struct
    {
        const char* name;
        uint8_t opcode;     // the MODE SENSE cut
        int returned;
        bool refuseTen;     // MODE SENSE (10) refused: the 6-byte form is used
        // Closes the fallback to the 6-byte form, so that a (10) row shows the result of the cut
        // reply alone.
        bool refuseSix;
        opStatus get;
        opStatus set;
        // Parameter header plus page, 8 + 12 = 20 or 4 + 12 = 16, which shows that the write uses
        // the same form as the read that succeeded.
        size_t selectLength;
    } rows[] = {
        {"(10) whole", 0x5A, -1, false, true, STATUS_SUCCESS, STATUS_SUCCESS, 20},
        {"(10) up to the mode byte", 0x5A, 13, false, true, STATUS_SUCCESS, STATUS_FAILURE, 0},
        {"(10) one byte short of the page", 0x5A, 19, false, true, STATUS_SUCCESS, STATUS_FAILURE, 0},
        {"(10) one byte short of the mode byte", 0x5A, 12, false, true, STATUS_FAILURE, STATUS_FAILURE, 0},
        {"(10) header only", 0x5A, 8, false, true, STATUS_FAILURE, STATUS_FAILURE, 0},
        {"(10) cut before the mode byte, (6) whole", 0x5A, 12, false, false, STATUS_SUCCESS, STATUS_SUCCESS, 16},
        {"(6) whole", 0x1A, -1, true, false, STATUS_SUCCESS, STATUS_SUCCESS, 16},
        {"(6) one byte short of the page", 0x1A, 15, true, false, STATUS_SUCCESS, STATUS_FAILURE, 0},
        {"(6) one byte short of the mode byte", 0x1A, 8, true, false, STATUS_FAILURE, STATUS_FAILURE, 0},
        {"(6) header only", 0x1A, 4, true, false, STATUS_FAILURE, STATUS_FAILURE, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes page(12, 0);
        page[1] = 10;
        page[4] = 0x71;
        spec.modePages[0x0000] = page;
        tDevice& dev = open_Drive(spec);
        // Sets the row's faults from scratch. It runs before the read and again before the write,
        // so both calls meet the same conditions.
        const auto faults = [&] {
            drive->faults.clear();
            if (row.refuseTen)
            {
                // Sense 05h/20h/00h is ILLEGAL REQUEST, invalid command operation code: the reply
                // of a drive that does not know this form.
                drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x5A));
            }
            if (row.refuseSix)
            {
                drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x1A));
            }
            if (row.returned >= 0)
            {
                drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(row.returned)).on_Scsi(row.opcode));
            }
        };
        faults();
        vendorModeSettings settings {};
        EXPECT_EQ(get_Korvane_SAS_Vendor_Modes(&dev, &settings), row.get);
        EXPECT_EQ(settings.valid, row.get == STATUS_SUCCESS);
        // The page's 71h has the mode 0 bit set, so the flag is true after a good read and stays
        // false in the zeroed structure after a failed one.
        EXPECT_EQ(settings.mode0Bit, row.get == STATUS_SUCCESS);
        faults();
        // Drops the commands of the read above, so that the counts below belong to the write
        // alone.
        drive->log.clear();
        drive->modeSelects.clear();
        EXPECT_EQ(set_Korvane_SAS_Vendor_Modes(&dev, true, 2, false, false), row.set);
        EXPECT_EQ(mode_Selects_Sent(*drive), row.set == STATUS_SUCCESS ? 1u : 0u);
        if (row.set == STATUS_SUCCESS)
        {
            // Guards the index in the next line, which would be undefined on an empty list.
            ASSERT_EQ(drive->modeSelects.size(), 1u);
            EXPECT_EQ(drive->modeSelects[0].size(), row.selectLength);
            EXPECT_EQ(drive->spec.modePages[0x0000][4], 0x7C);
        }
    }
}
