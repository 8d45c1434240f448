// The per-device run through orvik's own entry, against simulated hosts: the
// product-line gate, the class and support tests, `-i`, the operations not in
// this build, and the exit status of runs over several drives.
#include "orvik_device_run.h"
#include "orvik_exit_codes.h"
#include "orvik_main.h"
#include "orvik_in_process.h"

#include "host_seams.h"
#include "nvme_opcodes.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "warranty_lookup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

std::string golden(const std::string& name)
{
    std::ifstream file(std::string(TESSALY_SOURCE_DIR) + "/tests/operations/golden/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What follows the banner: from the first line that names the handle.
std::string after_Banner(const std::string& out, const std::string& handle)
{
    const size_t at = out.find("\n" + handle + " - ");
    return at == std::string::npos ? out : out.substr(at);
}

class DeviceRun : public testing::Test
{
protected:
    DeviceRun() : host(make_Test_Scratch_Dir())
    {
        host.add_Drive(sim::nas_Sata_Hdd());   // sg0
        host.add_Drive(sim::nas_Sata_Ssd());   // sg1
        host.add_Drive(sim::nas_Sas_Hdd());    // sg2
        host.add_Drive(sim::usb_Sata_Hdd());   // sg3
        host.add_Drive(sim::nvme_Ssd());       // nvme0n1
        sim::SimDriveSpec eightCharacterSerial = sim::nas_Sas_Hdd();
        eightCharacterSerial.serial = "ZA1B2C3D";
        host.add_Drive(eightCharacterSerial);  // sg4
    }

    sim::SimHost host;
};
} // namespace

TEST_F(DeviceRun, DriveInformationOfEachKindOfDrive)
{
    struct
    {
        const char* handle;
        const char* line;
        const char* report;
    } const cases[] = {
        {"/dev/sg0", "/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01 - ATA", "nas_sata_hdd.txt"},
        {"/dev/sg1", "/dev/sg1 - ZQ500VN001-2ZH1 - SSDTEST01 - ATA", "nas_sata_ssd.txt"},
        {"/dev/sg2", "/dev/sg2 - ZQ4000NE0001 - SASTEST0 - SCSI", "nas_sas_hdd.txt"},
        {"/dev/sg3", "/dev/sg3 - External Disk - USBTEST01 - ATA", "usb_sata_hdd.txt"},
    };
    for (const auto& row : cases)
    {
        const tRun run = run_Orvik({"-d", row.handle, "-i"});
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << row.handle;
        EXPECT_EQ(after_Banner(run.out, row.handle), "\n" + std::string(row.line) + "\n" + golden(row.report) + "\n")
            << row.handle;
    }
}

TEST_F(DeviceRun, DrivesOutsideTheNasLineAreRefused)
{
    const tRun nvme = run_Orvik({"-d", "/dev/nvme0n1", "-i"});
    EXPECT_EQ(nvme.status, UTIL_EXIT_DRIVE_NOT_SUPPORTED);
    EXPECT_NE(nvme.out.find("/dev/nvme0n1 - This drive (Korvane NVMe 1TB) is not Korvane Halvekor NAS drive\n"),
              std::string::npos);
    EXPECT_EQ(nvme.out.find("NVMe Controller Information"), std::string::npos);

    // Several drives: the gate applies to each, and its status stays the exit
    // status (a later drive that sets none leaves it).
    const tRun mixed = run_Orvik({"-d", "/dev/nvme0n1", "-d", "/dev/sg0", "-i"});
    EXPECT_EQ(mixed.status, UTIL_EXIT_DRIVE_NOT_SUPPORTED);
    EXPECT_NE(mixed.out.find("is not Korvane Halvekor NAS drive"), std::string::npos);
    EXPECT_NE(mixed.out.find("\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01 - ATA\n"), std::string::npos);
}

TEST_F(DeviceRun, ClassAndSupportTestsEndTheRunAtTheFirstDrive)
{
    struct
    {
        std::initializer_list<const char*> arguments;
        eUtilityExitCode status;
        const char* line;
    } const cases[] = {
        {{"-d", "/dev/sg0", "-d", "/dev/sg1", "-w"}, UTIL_EXIT_HALVEKOR_NAS_HDD,
         "/dev/sg0 - This drive (ZQ4000VN006-3CW101) is Korvane Halvekor NAS HDD drive\n"},
        {{"-d", "/dev/sg1", "-w"}, UTIL_EXIT_HALVEKOR_NAS_SSD,
         "/dev/sg1 - This drive (ZQ500VN001-2ZH1) is Korvane Halvekor NAS SSD drive\n"},
        {{"-d", "/dev/sg2", "-w"}, UTIL_EXIT_HALVEKOR_PRO_NAS_HDD,
         "/dev/sg2 - This drive (ZQ4000NE0001) is Korvane Halvekor Pro NAS HDD drive\n"},
        {{"-d", "/dev/nvme0n1", "-d", "/dev/sg0", "-w"}, UTIL_EXIT_DRIVE_NOT_SUPPORTED,
         "/dev/nvme0n1 - This drive (Korvane NVMe 1TB) is not Korvane Halvekor NAS drive\n"},
        {{"-d", "/dev/sg0", "-t"}, UTIL_EXIT_NO_ERROR,
         "/dev/sg0 - This drive (ZQ4000VN006-3CW101 ~ ZA1TEST01) is a supported Korvane drive.\n"},
    };
    for (const auto& row : cases)
    {
        const tRun run = run_Orvik(row.arguments);
        EXPECT_EQ(run.status, row.status) << row.line;
        EXPECT_NE(run.out.find(row.line), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(" - This drive", run.out.find(row.line) + std::string(row.line).size()), std::string::npos) << "one device only";
    }
}

TEST_F(DeviceRun, WarrantyLookUpWithoutTheServiceIsNeverASilentSuccess)
{
    // Without the warranty service configured the look-up command is not printed.
    const tRun warranty = run_Orvik({"-d", "/dev/sg0", "--getWS"});
    EXPECT_EQ(warranty.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_EQ(warranty.out.find("curl"), std::string::npos);
}

TEST(WarrantyLookUp, TheLineNeverCarriesTheToken)
{
    const std::string token = "Abc123DEF456ghi789JKL012mn_o";   // 28 characters, one underscore
    ASSERT_EQ(token.size(), 28u);
    struct Case
    {
        const char* serial;
        const char* line;
    };
    const Case cases[] = {
        {"ZA1TEST01", "curl -s https://warranty.example:8443/nio/cid-nas-productlookup-api/1.0.0/"
                      "getServiceWarrantyNRescueContract/ZA1TEST01 -H "
                      "\"Authorization: Bearer $ORVIK_WARRANTY_SERVICE_TOKEN\""},
        {"ZA 1;x", "curl -s https://warranty.example:8443/nio/cid-nas-productlookup-api/1.0.0/"
                   "getServiceWarrantyNRescueContract/ZA%201%3Bx -H "
                   "\"Authorization: Bearer $ORVIK_WARRANTY_SERVICE_TOKEN\""},
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(print_Warranty_Lookup_Command("warranty.example:8443", token, c.serial));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, c.line);
        EXPECT_EQ(printed.find(token), std::string::npos);
    }
    // A token that is not one prints nothing.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(print_Warranty_Lookup_Command("warranty.example", token.substr(1), "ZA1TEST01"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DeviceRun, StepsThatNeedNoLaterWork)
{
    const tRun firmware = run_Orvik({"-d", "/dev/sg0", "--fwInfo"});
    EXPECT_EQ(firmware.status, UTIL_EXIT_NO_ERROR);
    EXPECT_NE(firmware.out.find("===Firmware Version information===\nModel Number: ZQ4000VN006-3CW101\n"
                                "Serial Number: ZA1TEST01\nFirmware Revision: SC60\n"),
              std::string::npos)
        << firmware.out;

    const tRun matched = run_Orvik({"-d", "/dev/sg4", "--validateSN", "za1b2c3d"});
    EXPECT_EQ(matched.status, UTIL_EXIT_NO_ERROR);
    EXPECT_NE(matched.out.find("Drive Serial Number matched.\n"), std::string::npos);
    // The typed serial keeps 8 characters: a longer drive serial never matches it.
    const tRun longer = run_Orvik({"-d", "/dev/sg0", "--validateSN", "za1test0"});
    EXPECT_EQ(longer.status, UTIL_EXIT_INVALID_SERIAL_NUMBER);
    EXPECT_NE(longer.out.find("Drive Serial Number doesn't match.\n"), std::string::npos);

    const tRun progress = run_Orvik({"-d", "/dev/sg0", "--progress", "DsT"});
    EXPECT_EQ(progress.status, UTIL_EXIT_ERROR_IN_COMMAND_LINE);
    EXPECT_NE(progress.out.find("Unknown test \"dst\" for requested progress\n"), std::string::npos);

    const tRun clean = run_Orvik({"-d", "/dev/sg0", "--korvaneClean"});
    EXPECT_EQ(clean.status, UTIL_EXIT_ERROR_IN_COMMAND_LINE);
    EXPECT_NE(clean.out.find("to the command line arguments to run a Korvane clean operation.\n"), std::string::npos);

    const tRun ssd = run_Orvik({"-d", "/dev/sg1", "--qovCSV"});
    EXPECT_EQ(ssd.status, UTIL_EXIT_ERROR_IN_COMMAND_LINE);
    EXPECT_NE(ssd.out.find("--qovCSV not supported for SSD.\n"), std::string::npos);
}

TEST_F(DeviceRun, AHandleThatCannotBeOpenedEndsTheRun)
{
    const tRun run = run_Orvik({"-d", "/dev/sg0", "-d", "/dev/sg9", "-i"});
    EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_NE(run.out.find("Error: Could not open handle to /dev/sg9\n"), std::string::npos);
    EXPECT_EQ(run.out.find("Model Number"), std::string::npos);   // no turn ran
    EXPECT_EQ(host.open_Descriptors(), 0U);
}

// An NVMe controller that answers Identify Controller with an error status
// could not be identified: its open fails as any other (exit 3 as root), and
// it gets no product-line verdict.
TEST_F(DeviceRun, AnNvmeControllerThatCannotBeIdentifiedIsAFailedOpen)
{
    const std::string refused = "Error: Could not open handle to /dev/nvme0n1\n";
    const struct
    {
        uint8_t type;
        uint8_t code;
    } statuses[] = {{0, 0x02}, {1, 0x09}, {0, 0x0B}};
    for (const auto& status : statuses)
    {
        SCOPED_TRACE(testing::Message() << int{status.type} << "/" << std::hex << int{status.code});
        sim::SimDrive* drive = host.drive_For_Node("/dev/nvme0n1");
        ASSERT_NE(drive, nullptr);
        drive->faults.clear();
        drive->add_Fault(sim::nvme_Status_Fault(status.type, status.code).on_Nvme_Admin(NVME_ADMIN_IDENTIFY, NVME_CNS_CONTROLLER));
        for (const char* operation : {"-i", "-w", "--qov"})
        {
            SCOPED_TRACE(operation);
            const tRun run = run_Orvik({"-d", "/dev/nvme0n1", operation});
            EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_FAILURE);
            const size_t at = run.out.find("Error:");
            ASSERT_NE(at, std::string::npos) << run.out;
            EXPECT_EQ(run.out.substr(at), refused + "\n");
            EXPECT_FALSE(contains(run.out, "Halvekor"));
            EXPECT_EQ(host.open_Descriptors(), 0U);
        }
        // Quiet: the same exit without the line.
        const tRun quiet = run_Orvik({"-q", "-d", "/dev/nvme0n1", "-i"});
        EXPECT_EQ(quiet.status, UTIL_EXIT_OPERATION_FAILURE);
        EXPECT_FALSE(contains(quiet.out, refused));
        // The drive's first open fails the run before a second drive's turn.
        const tRun two = run_Orvik({"-d", "/dev/sg0", "-d", "/dev/nvme0n1", "-i"});
        EXPECT_EQ(two.status, UTIL_EXIT_OPERATION_FAILURE);
        EXPECT_FALSE(contains(two.out, "Model Number"));
    }
    // Control: the controller answers, the drive is opened and judged.
    host.drive_For_Node("/dev/nvme0n1")->faults.clear();
    const tRun identified = run_Orvik({"-d", "/dev/nvme0n1", "-i"});
    EXPECT_EQ(identified.status, UTIL_EXIT_DRIVE_NOT_SUPPORTED);
    EXPECT_TRUE(contains(identified.out, "/dev/nvme0n1 - This drive (Korvane NVMe 1TB) is not Korvane Halvekor NAS drive\n"));
    EXPECT_FALSE(contains(identified.out, refused));
}

// Under "-d all" a drive whose open failed keeps its record, and its turn is
// the failed open's: the line naming its handle and status 3 (as root), no
// product-line verdict and no operation; the other drives still get theirs.
// The exit status is the last one set. Here the NVMe controller that cannot
// be identified comes after a good drive, the ATA drive whose IDENTIFY fails
// before one.
TEST(AllDrivesRun, ADriveThatCouldNotBeOpenedHasTheFailedOpenForItsTurn)
{
    const std::string goodLine = "\n/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01 - ATA\n";
    {
        sim::SimHost host(make_Test_Scratch_Dir());
        host.add_Drive(sim::nas_Sata_Hdd());                   // sg0
        sim::SimDrive& nvme = host.add_Drive(sim::nvme_Ssd());   // nvme0n1
        const std::string refused = "Error: Could not open handle to /dev/nvme0n1\n";
        nvme.add_Fault(
            sim::nvme_Status_Fault(0, 0x02).on_Nvme_Admin(NVME_ADMIN_IDENTIFY, NVME_CNS_CONTROLLER));
        const tRun run = run_Orvik({"-d", "all", "-i"});
        EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_FAILURE) << run.out;
        const size_t good = run.out.find(goodLine);
        ASSERT_NE(good, std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Model Number", good), std::string::npos) << run.out;   // sg0's report
        EXPECT_TRUE(run.out.ends_with(refused + "\n")) << run.out;
        EXPECT_FALSE(contains(run.out, "Halvekor")) << run.out;
        EXPECT_EQ(host.open_Descriptors(), 0U);
        // Quiet: the same status without the line.
        const tRun quiet = run_Orvik({"-q", "-d", "all", "-i"});
        EXPECT_EQ(quiet.status, UTIL_EXIT_OPERATION_FAILURE);
        EXPECT_FALSE(contains(quiet.out, refused)) << quiet.out;
        {
            // Without root the failed open's status is 7.
            const tHostServices* simulated = &host_Services();
            tHostServices user = *simulated;
            user.getUid = [] { return uid_t{1000}; };
            user.getEuid = user.getUid;
            set_Host_Services(&user);
            const tRun notRoot = run_Orvik({"-q", "-d", "all", "-i"});
            set_Host_Services(simulated);
            EXPECT_EQ(notRoot.status, UTIL_EXIT_NEED_ELEVATED_PRIVILEGES) << notRoot.out;
        }
        // Control: identified, the controller gets the product-line verdict.
        nvme.faults.clear();
        const tRun identified = run_Orvik({"-d", "all", "-i"});
        EXPECT_EQ(identified.status, UTIL_EXIT_DRIVE_NOT_SUPPORTED);
        EXPECT_TRUE(contains(identified.out,
                             "/dev/nvme0n1 - This drive (Korvane NVMe 1TB) is not Korvane Halvekor NAS drive\n"))
            << identified.out;
        EXPECT_FALSE(contains(identified.out, refused));
    }
    {
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& ata = host.add_Drive(sim::nas_Sata_Hdd());   // sg0
        host.add_Drive(sim::nas_Sata_Ssd());                          // sg1
        ata.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
        const tRun run = run_Orvik({"-d", "all", "-i"});
        EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_FAILURE) << run.out;
        const size_t refused = run.out.find("Error: Could not open handle to /dev/sg0\n");
        ASSERT_NE(refused, std::string::npos) << run.out;
        EXPECT_FALSE(contains(run.out, goodLine)) << run.out;
        EXPECT_FALSE(contains(run.out, "/dev/sg0 - This drive")) << run.out;
        // sg1 follows with its turn, which sets no status.
        EXPECT_NE(run.out.find("\n/dev/sg1 - ZQ500VN001-2ZH1 - SSDTEST01 - ATA\n", refused), std::string::npos)
            << run.out;
        EXPECT_EQ(host.open_Descriptors(), 0U);
    }
}

// An exit status is a type of its own: a command's status or a bare number
// never passes for one, nor it for a number, without saying so.
static_assert(!std::is_convertible_v<opStatus, eUtilityExitCode>);
static_assert(!std::is_convertible_v<int, eUtilityExitCode>);
static_assert(!std::is_convertible_v<eUtilityExitCode, int>);

TEST(RunStatus, TheMoreSevereBandWinsAtEveryBandEdge)
{
    // Each pair: the less severe status, then the more severe one; the answer
    // is the second whatever the order.
    const struct
    {
        int lesser;
        int greater;
    } pairs[] = {
        {0, 1},       {1, 3},       {3, 9},      {79, 80},     {9, 81},     {80, 81},   {81, 82},
        {99, 100},    {82, 100},    {100, 121},  {121, 122},   {14, 121},   {126, 190}, {145, 192},
        {199, 200},   {192, 200},   {126, 231},  {231, 245},   {0, 81},     {13, 200},  {-1, 80},
    };
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(std::to_string(pair.lesser) + " and " + std::to_string(pair.greater));
        const eUtilityExitCode lesser = health_Result_Exit_Code(pair.lesser);
        const eUtilityExitCode greater = health_Result_Exit_Code(pair.greater);
        EXPECT_EQ(device_run::more_Severe_Status(lesser, greater), greater);
        EXPECT_EQ(device_run::more_Severe_Status(greater, lesser), greater);
    }
    EXPECT_EQ(device_run::more_Severe_Status(UTIL_EXIT_INSUFFICIENT_DATA, UTIL_EXIT_INSUFFICIENT_DATA),
              UTIL_EXIT_INSUFFICIENT_DATA);
}

namespace
{
// The commands the drive received more than once, by protocol and bytes.
std::vector<std::string> repeated_Commands(const sim::SimDrive& drive)
{
    std::map<std::pair<int, sim::Bytes>, int> seen;
    std::vector<std::string> repeats;
    for (const sim::CommandRecord& record : drive.log)
    {
        if (++seen[{static_cast<int>(record.protocol), record.bytes}] == 2)
        {
            std::ostringstream text;
            text << "protocol " << static_cast<int>(record.protocol) << ":";
            for (uint8_t byte : record.bytes)
            {
                text << ' ' << std::hex << static_cast<int>(byte);
            }
            repeats.push_back(text.str());
        }
    }
    return repeats;
}
} // namespace

TEST_F(DeviceRun, DriveInformationSendsNoCommandTwice)
{
    for (const char* handle : {"/dev/sg0", "/dev/sg1", "/dev/sg2", "/dev/sg3"})
    {
        sim::SimDrive* drive = host.drive_For_Node(handle);
        ASSERT_NE(drive, nullptr) << handle;
        drive->log.clear();
        const tRun run = run_Orvik({"-d", handle, "-i"});
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << handle;
        const std::vector<std::string> repeats = repeated_Commands(*drive);
        EXPECT_TRUE(repeats.empty()) << handle << " sent " << drive->log.size() << " commands, again:\n"
                                     << testing::PrintToString(repeats);
    }
}

// A level of 0 or less silences the run as -q does: no verbose line and none
// of the drive command dumps a high level prints.
TEST_F(DeviceRun, VerbosityOfZeroOrLessIsQuiet)
{
    for (const char* handle : {"/dev/sg0", "/dev/sg2"})
    {
        SCOPED_TRACE(handle);
        const tRun quiet = run_Orvik({"-q", "-d", handle, "-i"});
        const tRun loud = run_Orvik({"-v", "4", "-d", handle, "-i"});
        ASSERT_EQ(quiet.status, UTIL_EXIT_NO_ERROR);
        ASSERT_NE(loud.out, quiet.out);  // the dumps exist at a high level
        for (const char* level : {"0", "-1", "-2147483648"})
        {
            SCOPED_TRACE(level);
            const tRun run = run_Orvik({"-v", level, "-d", handle, "-i"});
            EXPECT_EQ(run.status, quiet.status);
            EXPECT_EQ(run.out, quiet.out);
        }
    }
}
