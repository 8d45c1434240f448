// The per-device loop of bellacrin_qovr on a simulated NAS host: drive
// information, the support test, the brand classes, the filters, TEST UNIT
// READY, --sm2 and the place of the health run.
#include "qovr_run.h"

#include "qovr_config_scrambler.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string operations_Golden(const std::string& name)
{
    std::ifstream file(std::string(TESSALY_SOURCE_DIR) + "/tests/operations/golden/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What follows the banner.
std::string after_Banner(const std::string& out)
{
    const std::string banner = qovr_Banner();
    return out.rfind(banner, 0) == 0 ? out.substr(banner.size()) : out;
}

size_t count_Of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}

class QovrDeviceLoop : public testing::Test
{
protected:
    QovrDeviceLoop() : host(make_Test_Scratch_Dir())
    {
        host.add_Drive(sim::nas_Sata_Hdd());   // sg0  ZQ4000VN006-3CW101  ZA1TEST01
        host.add_Drive(sim::nas_Sata_Ssd());   // sg1  ZQ500VN001-2ZH1     SSDTEST01
        host.add_Drive(sim::nas_Sas_Hdd());    // sg2  ZQ4000NE0001
        host.add_Drive(sim::usb_Sata_Hdd());   // sg3  ZQ2000VN004-2E4166 behind a bridge
        host.add_Drive(sim::nvme_Ssd());       // nvme0n1
    }

    sim::SimHost host;
};
} // namespace

TEST_F(QovrDeviceLoop, DriveInformationOfOneDrive)
{
    const qovrRun run = run_Qovr({"-d", "/dev/sg0", "-i"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(after_Banner(run.out),
              "\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01\n" + operations_Golden("nas_sata_hdd.txt") + "\n");
}

// The drive information of the SAS drive reads its log pages as orvik -i
// does: the list of pages and subpages (512 bytes), then each page the
// report shows, listed by the drive, in one LOG SENSE from its first
// parameter asking FFFCh bytes (the largest multiple of 4 the 16-bit
// allocation holds, never 65535): one command a page, none read twice.
TEST_F(QovrDeviceLoop, DriveInformationReadsEachLogPageWholeOnce)
{
    sim::SimDrive* sas = host.drive_For_Node("/dev/sg2");
    ASSERT_NE(sas, nullptr);
    const qovrRun run = run_Qovr({"-d", "/dev/sg2", "-i"});
    EXPECT_EQ(run.status, 0) << run.out;
    // Page (bits 5-0 of byte 2), subpage, parameter pointer, allocation.
    std::vector<std::array<uint32_t, 4>> asked;
    for (const sim::CommandRecord& r : sas->log)
    {
        if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x4D && r.bytes.size() >= 10)
        {
            asked.push_back({static_cast<uint32_t>(r.bytes[2] & 0x3F), r.bytes[3],
                             static_cast<uint32_t>(r.bytes[5] << 8 | r.bytes[6]),
                             static_cast<uint32_t>(r.bytes[7] << 8 | r.bytes[8])});
        }
    }
    const std::vector<std::array<uint32_t, 4>> expected = {
        {0x00, 0xFF, 0, 512},    // the list of pages and subpages
        {0x02, 0, 0, 0xFFFC},    // write error counters
        {0x03, 0, 0, 0xFFFC},    // read error counters
        {0x0D, 0, 0, 0xFFFC},    // temperature
        {0x0E, 0, 0, 0xFFFC},    // start-stop cycle counter
        {0x10, 0, 0, 0xFFFC},    // self-test results
        {0x15, 0, 0, 0xFFFC},    // background scan results
        {0x2F, 0, 0, 0xFFFC},    // informational exceptions
    };
    EXPECT_EQ(asked, expected);
}

TEST_F(QovrDeviceLoop, EveryDeviceWithoutAHandle)
{
    const qovrRun run = run_Qovr({"-i"});
    EXPECT_EQ(run.status, 0);
    for (const char* header : {"\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01\n", "\n/dev/sg1 - ZQ500VN001-2ZH1 - SSDTEST01\n",
                               "\n/dev/sg3 - ZQ2000VN004-2E4166 - USBTEST01\n", "\n/dev/nvme0n1 - Korvane NVMe 1TB - NVTEST0001\n"})
    {
        EXPECT_NE(run.out.find(header), std::string::npos) << header;
    }
    EXPECT_LT(run.out.find("\n/dev/sg0 - "), run.out.find("\n/dev/sg1 - "));
    EXPECT_LT(run.out.find("\n/dev/sg3 - "), run.out.find("\n/dev/nvme0n1 - "));

    // "all" is a handle like any other.
    const qovrRun all = run_Qovr({"-d", "all", "-i"});
    EXPECT_EQ(all.status, 2);
    EXPECT_TRUE(all.out.ends_with("\nError: Could not open handle to all\n\n"));
}

TEST_F(QovrDeviceLoop, SupportTestSkipsUnsupportedDrivesAndGoesOn)
{
    const qovrRun run = run_Qovr({"-t"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(after_Banner(run.out),
              "/dev/sg0 - This drive (ZQ4000VN006-3CW101 ~ ZA1TEST01) is a supported Korvane device.\n"
              "\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01\n"
              "/dev/sg1 - This drive (ZQ500VN001-2ZH1 ~ SSDTEST01) is a supported Korvane device.\n"
              "\n/dev/sg1 - ZQ500VN001-2ZH1 - SSDTEST01\n"
              "/dev/sg2 - This drive (ZQ4000NE0001) is not a supported drive type.\n"
              "/dev/sg3 - This drive (ZQ2000VN004-2E4166 ~ USBTEST01) is a supported Korvane device.\n"
              "\n/dev/sg3 - ZQ2000VN004-2E4166 - USBTEST01\n"
              "/dev/nvme0n1 - This drive (Korvane NVMe 1TB ~ NVTEST0001) is not a supported Korvane device.\n"
              "\n");
    // The last drive supported: the earlier refusal still sets the exit code.
    const qovrRun single = run_Qovr({"-t", "-d", "/dev/sg0"});
    EXPECT_EQ(single.status, 0);
}

TEST_F(QovrDeviceLoop, BrandClassesEndTheRunAtTheFirstDrive)
{
    struct
    {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    } const cases[] = {
        {{"-w"}, 50, "/dev/sg0 - This drive (ZQ4000VN006-3CW101 ~ ZA1TEST01) is a Korvane HALVEKOR device.\n\n"},
        {{"-w", "-d", "/dev/sg1"}, 54,
         "/dev/sg1 - This drive (ZQ500VN001-2ZH1 ~ SSDTEST01) is a Korvane HALVEKOR SSD device.\n\n"},
        {{"--isTulvo", "-d", "/dev/sg3"}, 50,
         "/dev/sg3 - This drive (ZQ2000VN004-2E4166 ~ USBTEST01) is a Korvane HALVEKOR device.\n\n"},
        {{"-w", "-d", "/dev/nvme0n1"}, 4,
         "/dev/nvme0n1 - This drive (Korvane NVMe 1TB ~ NVTEST0001) is not from the Korvane HALVEKOR nor "
         "HALVEKOR SSD devices.\n\n"},
        {{"-k"}, 4, "/dev/sg0 - This drive (ZQ4000VN006-3CW101 ~ ZA1TEST01) is not from the Korvane ZENTRUP devices.\n\n"},
        {{"-w", "-k", "-t"}, 50,
         "/dev/sg0 - This drive (ZQ4000VN006-3CW101 ~ ZA1TEST01) is a Korvane HALVEKOR device.\n\n"},
        // The build names no warranty service.
        {{"-g"}, 4, "The warranty look-up service is not configured in this build.\n\n"},
        {{"-g", "-d", "/dev/nvme0n1"}, 4,
         "/dev/nvme0n1 - This drive (Korvane NVMe 1TB ~ NVTEST0001) is not from the Korvane HALVEKOR nor "
         "HALVEKOR SSD devices.\n\n"},
        {{"-w", "--modelMatch", "ZQ500"}, 54,
         "/dev/sg1 - This drive (ZQ500VN001-2ZH1 ~ SSDTEST01) is a Korvane HALVEKOR SSD device.\n\n"},
    };
    for (const auto& row : cases)
    {
        const qovrRun run = run_Qovr(row.arguments);
        EXPECT_EQ(run.status, row.status) << row.arguments[0];
        EXPECT_EQ(after_Banner(run.out), row.out) << row.arguments[0];
    }
}

TEST_F(QovrDeviceLoop, SurveillanceClassFromTheConfigurationFile)
{
    const std::optional<std::string> file = sim::scramble_Qovr_Config(
        "QOV1\n2.3.2\n0 1 Orvik\nPRODUCTS\nBRANDS\nZENTRUP\nZQ4000VN006\nEND\n");
    ASSERT_TRUE(file.has_value());
    const std::string path = make_Scratch_Dir("QovrDeviceLoop.config") + "/krvconfig";
    std::ofstream(path, std::ios::binary) << *file;
    const qovrRun run = run_Qovr({"-k", "--cfg", path});
    EXPECT_EQ(run.status, 52);
    EXPECT_EQ(after_Banner(run.out),
              "/dev/sg0 - This drive (ZQ4000VN006-3CW101 ~ ZA1TEST01) is a Korvane ZENTRUP device.\n\n");
}

TEST_F(QovrDeviceLoop, FiltersSkipDrives)
{
    const qovrRun model = run_Qovr({"--modelMatch", "ZQ500", "--testUnitReady"});
    EXPECT_EQ(model.status, 0);
    EXPECT_EQ(after_Banner(model.out), "\n/dev/sg1 - ZQ500VN001-2ZH1 - SSDTEST01\nREADY\n\n");

    // A model that is a leading part of the match text matches too.
    const qovrRun longer = run_Qovr({"--modelMatch", "ZQ500VN001-2ZH1-EXTRA", "--testUnitReady", "-q"});
    EXPECT_EQ(longer.out, "READY\n");

    const qovrRun firmware = run_Qovr({"--onlyFW", "SN01", "--testUnitReady", "-d", "/dev/sg0"});
    EXPECT_EQ(firmware.status, 0);
    EXPECT_EQ(after_Banner(firmware.out),
              "/dev/sg0 - This drive's firmware (SC60) does not match the input firmware revision: SN01\n\n");
}

TEST_F(QovrDeviceLoop, OnlyDrivesOfTheMaker)
{
    const qovrRun run = run_Qovr({"--onlyKorvane", "--testUnitReady"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_Of(run.out, "\nREADY\n"), 4U);
    EXPECT_TRUE(after_Banner(run.out).ends_with(
        "\nREADY\nSkipping /dev/nvme0n1 - This drive (Korvane NVMe 1TB) is not a Korvane drive.\n\n"));
}

TEST_F(QovrDeviceLoop, TestUnitReadyAtAnyVerbosity)
{
    const qovrRun quiet = run_Qovr({"-q", "--testUnitReady", "-d", "/dev/sg0"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "READY\n");
}

TEST_F(QovrDeviceLoop, ReplacedSm2OptionOnEveryDrive)
{
    // The match looks at each device's own model: the USB bridge's is not a ZQ.
    const qovrRun run = run_Qovr({"--sm2", "--modelMatch", "ZQ"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(count_Of(run.out, "\nArguments --sm2 and --inputLog have been replaced by a single-step --qov.\n\n"), 3U);
    EXPECT_EQ(count_Of(run.out, "\n/dev/sg"), 3U);
}

TEST_F(QovrDeviceLoop, CommandLineChecksBeforeTheDevices)
{
    const qovrRun force = run_Qovr({"-d", "/dev/sg0", "-i", "--forceSCSI", "--forceATA"});
    EXPECT_EQ(force.status, 1);
    EXPECT_EQ(after_Banner(force.out), "\nError: Only one force flag can be used at a time.\n\n");

    const qovrRun nothing = run_Qovr({"-d", "/dev/sg0"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(after_Banner(nothing.out), qovr_Golden("usage_short.txt") + "\n");

    const qovrRun forced = run_Qovr({"-d", "/dev/sg0", "--forceATA", "--testUnitReady"});
    EXPECT_EQ(after_Banner(forced.out), "\tForcing ATA Drive\n\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01\nREADY\n\n");
}

TEST_F(QovrDeviceLoop, HealthRunOnADriveWithoutVendorLogs)
{
    // The drive lists no logs A2h and A1h: the SM2 pull is refused before any file exists.
    const qovrRun qov = run_Qovr({"-d", "/dev/sg0", "--qov"});
    EXPECT_EQ(qov.status, 4);
    EXPECT_EQ(after_Banner(qov.out),
              "\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01\nSM2 log not supported on this device\n\n");

    // A saved log that cannot be read: result 3 without a result line.
    const qovrRun input = run_Qovr({"--inputLog", "saved.SM2", "--qov"});
    EXPECT_EQ(input.status, 3);
    EXPECT_EQ(after_Banner(input.out), "Error: opening input file saved.SM2 failed\n\n");
}

TEST_F(QovrDeviceLoop, ScanEndsTheRun)
{
    const qovrRun run = run_Qovr({"-s", "-d", "/dev/sg0", "-i"});
    EXPECT_EQ(run.status, 0);
    const std::string table = after_Banner(run.out);
    EXPECT_EQ(table.rfind("Vendor   Handle       Model Number            Serial Number          FwRev", 0), 0U);
    EXPECT_EQ(table.find("\n/dev/sg0 - "), std::string::npos);
}

// Every drive of the machine without -d: a drive that fails its
// identification is reported in its turn and skipped, the others are worked,
// and the run ends with the operation failure 3 unless a later step sets its
// own code. A list of that one drive alone is no list.
TEST(QovrDeviceList, DriveThatCannotBeIdentifiedIsSkipped)
{
    enum class failing
    {
        usbScsiDisk,   // a USB disk that refuses the ATA identify of the light discovery
        everyIdentify, // ATA IDENTIFY and INQUIRY both fail: no discovery can name the drive
    };
    struct row
    {
        const char* what;
        failing how;
        bool alone;
        std::vector<std::string> arguments;
        int status;
        std::string out;   // after the banner
    } const rows[] = {
        {"test unit ready", failing::usbScsiDisk, false, {"--testUnitReady"}, 3,
         "\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01\nREADY\n"
         "Skipping /dev/sg1 - This drive could not be identified.\n"
         "\n/dev/sg2 - ZQ500VN001-2ZH1 - SSDTEST01\nREADY\n\n"},
        {"quiet", failing::usbScsiDisk, false, {"--testUnitReady", "-q"}, 3, "READY\nREADY\n"},
        // The full discovery of the other steps names the USB disk.
        {"support test", failing::usbScsiDisk, false, {"-t", "--modelMatch", "QEMU"}, 4,
         "/dev/sg1 - This drive (QEMU HARDDISK) is not a supported drive type.\n\n"},
        // No other drive matches: the skipped drive alone sets the status.
        {"drive information", failing::everyIdentify, false, {"-i", "--modelMatch", "XX"}, 3,
         "Skipping /dev/sg1 - This drive could not be identified.\n\n"},
        {"brand class of the next drive", failing::everyIdentify, false, {"-w", "--modelMatch", "ZQ500"}, 54,
         "Skipping /dev/sg1 - This drive could not be identified.\n"
         "/dev/sg2 - This drive (ZQ500VN001-2ZH1 ~ SSDTEST01) is a Korvane HALVEKOR SSD device.\n\n"},
        {"the only drive", failing::usbScsiDisk, true, {"--testUnitReady"}, 3, "Unable to get device list\n\n"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        if (!r.alone)
        {
            host.add_Drive(sim::nas_Sata_Hdd());   // sg0
        }
        sim::SimDrive& odd = host.add_Drive(
            sim::usb_Scsi_Drive("QEMU", "QEMU HARDDISK", "USBTEST01", "2.5+", 0x46F4, 0x0001));
        if (r.how == failing::everyIdentify)
        {
            odd.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
            odd.add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(0x12));
        }
        if (!r.alone)
        {
            host.add_Drive(sim::nas_Sata_Ssd());   // sg2
        }
        const qovrRun run = run_Qovr(r.arguments);
        EXPECT_EQ(run.status, r.status);
        EXPECT_EQ(after_Banner(run.out), r.out);
    }
}
