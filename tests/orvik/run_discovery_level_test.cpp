// What a run reads of its drive follows every operation the run holds: a
// run of power transitions and power-mode checks alone opens the drive at the
// fast level (no READ CAPACITY, nothing that wakes it), any other operation
// beside them opens it at the full level. So an operation acts on the same
// facts whatever shares its run: the clean and -i beside --checkPowerMode or
// --transitionPower do what they do alone, on a SAS drive, behind USB bridges
// that translate block sizes (either way) and behind a SAT layer that names
// SCSI-2. And a drive behind a bridge is judged by its own identity at every
// level: the maker's NAS NVMe drive behind a USB-to-NVMe bridge passes the
// product-line gate at the fast level and takes every power operation.
//
// Every write is checked in the drive's own record, in its own LBAs.
#include "orvik_command_line.h"
#include "orvik_device_run.h"
#include "orvik_in_process.h"
#include "orvik_settings.h"

#include "device_record.h"
#include "drive_family.h"
#include "linux_device_open.h"

#include "scratch_dir.h"
#include "sim_defect_logs.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
using Writes = std::vector<std::pair<uint64_t, uint32_t>>;

constexpr uint64_t PENDING = 2003;   // the one LBA each drive names: its pending list, or its failed self-test
constexpr const char* CLEANED = "Korvane Clean completed successfully.\n";
constexpr const char* NO_CAPACITY = "The drive's capacity could not be read: no sector is rewritten.\n";
constexpr const char* TRANSITIONED = "\nPower Mode Transition Successful.\nPlease give device a few seconds to "
                                     "transition.\n";
constexpr const char* POWER_MODE = "Device is in ";
constexpr const char* NOT_NAS = "is not Korvane Halvekor NAS drive";

enum class eDrive
{
    Sas,               // the maker's NAS SAS drive, 4 TB 512e
    Usb4096Over512e,   // the maker's 8 TB 512e drive behind a USB bridge of 4096-byte blocks
    Usb512Over4Kn,     // a 4 TB 4Kn drive behind a USB bridge of 512-byte blocks
    Scsi2SatLayer,     // a 4 TB 512e SATA drive behind a SAS host adapter's SAT layer naming SCSI-2,
                       // which knows no READ CAPACITY (16)
};

struct tDrive
{
    const char* name;
    eDrive kind;
    eUtilityExitCode cleanStatus;
    Writes cleaned;                  // in the drive's own LBAs
    std::string cleanLine;           // the line the clean ends with
    std::vector<std::string> info;   // lines -i prints of the capacity and the sectors
};

// A self-test results page (10h) whose newest entry is a short background
// test (code 1) with this result: 7, failed in its read element, naming the
// first LBA that failed; 0, completed without error, naming none (all ones).
sim::Bytes self_Test_Page(uint8_t result, uint64_t lba)
{
    sim::Bytes page(24, 0);
    page[0] = 0x10;
    page[3] = 0x14;   // one 20-byte parameter
    page[5] = 0x01;   // parameter 0001h, the newest entry
    page[6] = 0x03;
    page[7] = 0x10;
    page[8] = static_cast<uint8_t>(0x20 | result);
    page[9] = 0x01;
    sim::put_Be_Bytes(page, 10, 21000, 2);
    sim::put_Be_Bytes(page, 12, lba, 8);
    return page;
}

// The maker's NAS SATA drive of this geometry, its pending defects log and
// attribute 197 naming LBA 2003, EPC on so that every power condition is one
// it goes to.
sim::SimDriveSpec sata_Spec(uint64_t lastLba, uint32_t logical, uint32_t physical)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.maxLba = lastLba;
    spec.logicalBlockSize = logical;
    spec.physicalBlockSize = physical;
    spec.identify.clear();
    spec.ataLogs.erase(0x30);   // its copy of IDENTIFY is the drive as first described
    return spec;
}

void seal_Sata(sim::SimDriveSpec& spec, const std::vector<std::pair<size_t, uint16_t>>& words = {})
{
    for (const auto& [word, value] : words)
    {
        sim::set_Identify_Word(spec.identify, word, value);
    }
    sim::seal_Epc_Sata_With_Pending(spec, PENDING);
}

void in_Usb_Enclosure(sim::SimDriveSpec& spec)
{
    spec.kind = sim::DriveKind::UsbSat;
    spec.vendor = "Generic";
    spec.adapter = sim::AdapterSpec{0xABCD, 0x1234, 0x0100, "usb", ""};
    spec.inquiry.clear();
    spec.vpdPages.clear();
}

sim::SimDriveSpec spec_Of(eDrive kind)
{
    switch (kind)
    {
    case eDrive::Sas:
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.maxLba = 7814037167;
        spec.logicalBlockSize = 512;
        spec.physicalBlockSize = 4096;
        spec.lowestAlignedLba = 0;
        spec.scsiLogPages[0x1000] = self_Test_Page(7, PENDING);
        return spec;
    }
    case eDrive::Usb4096Over512e:
    {
        sim::SimDriveSpec spec = sata_Spec(15628053167, 512, 4096);
        in_Usb_Enclosure(spec);
        // 15628053168 x 512 bytes = 1953506646 blocks of 4096 bytes.
        spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{1953506645, 4096, 4096};
        sim::complete_Images(spec);
        seal_Sata(spec);
        return spec;
    }
    case eDrive::Usb512Over4Kn:
    {
        sim::SimDriveSpec spec = sata_Spec(976754645, 4096, 4096);
        in_Usb_Enclosure(spec);
        // 976754646 x 4096 bytes = 7814037168 blocks of 512 bytes.
        spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{7814037167, 512, 512};
        sim::complete_Images(spec);
        // Word 106: long logical sectors (bit 12) of words 117-118 = 0800h words (4096 bytes).
        seal_Sata(spec, {{106, 0x5000}, {117, 0x0800}, {118, 0}});
        return spec;
    }
    case eDrive::Scsi2SatLayer:
    {
        sim::SimDriveSpec spec = sata_Spec(7814037167, 512, 4096);
        spec.onScsiHostAdapter = true;
        spec.adapter = sim::AdapterSpec{0x1000, 0x0097, 0x02, "mpt3sas", ""};
        sim::complete_Images(spec);
        spec.inquiry[2] = 0x02;   // SCSI-2: READ CAPACITY (16) is never asked
        seal_Sata(spec);
        return spec;
    }
    }
    return {};
}

// The lines -i prints of a capacity, as the drive's SCSI face counts it:
// logical sector size x last LBA in decimal and binary units.
std::vector<std::string> sizes(const char* capacity, uint64_t lastLba, uint32_t logical, uint32_t physical)
{
    return {std::string("\tDrive Capacity ") + capacity + "\n", "\tMaxLBA: " + std::to_string(lastLba) + "\n",
            "\tLogical Sector Size (B): " + std::to_string(logical) + "\n",
            "\tPhysical Sector Size (B): " + std::to_string(physical) + "\n", "\tSector Alignment: 0\n"};
}

// What each drive's clean does alone, worked out from its geometry: the
// physical sector of LBA 2003 in the drive's own sectors (2000-2007 of a
// 512e drive, 2003 alone of a 4Kn drive); a 4 TB drive behind a SAT layer
// naming SCSI-2 and knowing no READ CAPACITY (16) has only READ CAPACITY
// (10)'s FFFFFFFFh for its face, no capacity, and nothing is written.
//   512 x 7814037167 = 4000787029504 B: 4.00 TB, 3.64 TiB
//   4096 x 1953506645 = 8001563217920 B: 8.00 TB, 7.28 TiB
const std::vector<tDrive>& drives()
{
    static const std::vector<tDrive> rows = {
        {"SAS drive, a failed self-test naming LBA 2003", eDrive::Sas, UTIL_EXIT_NO_ERROR, {{2000, 8}}, CLEANED,
         sizes("(TB/TiB): 4.00/3.64", 7814037167, 512, 4096)},
        {"8 TB 512e drive behind a bridge of 4096-byte blocks", eDrive::Usb4096Over512e, UTIL_EXIT_NO_ERROR,
         {{2000, 8}}, CLEANED, sizes("(TB/TiB): 8.00/7.28", 1953506645, 4096, 4096)},
        {"4Kn drive behind a bridge of 512-byte blocks", eDrive::Usb512Over4Kn, UTIL_EXIT_NO_ERROR, {{2003, 1}},
         CLEANED, sizes("(TB/TiB): 4.00/3.64", 7814037167, 512, 512)},
        {"4 TB drive behind a SAT layer naming SCSI-2", eDrive::Scsi2SatLayer, UTIL_EXIT_OPERATION_FAILURE, {},
         NO_CAPACITY, {}},
    };
    return rows;
}

// The drive's own sectors that hold LBA 2003 read bad until written.
std::set<uint64_t> unreadable_Of(eDrive kind)
{
    if (kind == eDrive::Usb512Over4Kn)
    {
        return {PENDING};
    }
    return {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007};
}

struct tOutcome
{
    eUtilityExitCode status{-1};
    std::string out;
    Writes writes;
    size_t capacityReads = 0;   // READ CAPACITY (10) and (16) sent
    bool stillBad = false;      // a sector of the pending LBA's physical sector still reads bad
};

tOutcome run_On(eDrive kind, const std::vector<std::string>& given)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDrive& drive = host.add_Drive(spec_Of(kind));
    drive.unreadableLbas = unreadable_Of(kind);
    drive.nextSelfTestScripts = {{0x00}};   // the closing self-test passes
    drive.ata.epcEnabled = true;
    if (kind == eDrive::Sas)
    {
        drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
        drive.nextSelfTestResultsPages = {self_Test_Page(0, UINT64_MAX)};
    }
    if (kind == eDrive::Scsi2SatLayer)
    {
        drive.add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x9E));   // an operation code it does not know
    }
    std::vector<std::string> arguments = {"-d", "/dev/sg0"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    arguments.insert(arguments.end(), {"--outputPath", folder, "-v", "1"});
    const tRun run = run_Orvik(arguments);
    tOutcome outcome{run.status, run.out, {}, 0, !drive.unreadableLbas.empty()};
    for (const auto& write : drive.writes)
    {
        outcome.writes.emplace_back(write.lba, write.blocks);
    }
    // READ CAPACITY (10), and (16): SERVICE ACTION IN (16) with service action 10h.
    outcome.capacityReads = static_cast<size_t>(std::count_if(drive.log.begin(), drive.log.end(), [](const sim::CommandRecord& r) {
        return r.protocol == sim::Protocol::Scsi &&
               (r.opcode == 0x25 || (r.opcode == 0x9E && r.bytes.size() > 1 && (r.bytes[1] & 0x1F) == 0x10));
    }));
    return outcome;
}

// The output without the banner's wall-clock line.
std::string without_Clock(std::string text)
{
    const std::string today = "\n Today: ";
    if (const size_t at = text.find(today); at != std::string::npos)
    {
        text.erase(at + 1, text.find('\n', at + 1) - at);
    }
    return text;
}

struct tCompanion
{
    const char* name;
    std::vector<std::string> arguments;
    const char* line;   // what the power operation prints when it ran
};

const tCompanion COMPANIONS[] = {
    {"--checkPowerMode", {"--checkPowerMode"}, POWER_MODE},
    {"--transitionPower active", {"--transitionPower", "active"}, TRANSITIONED},
};
} // namespace

// The clean beside each power option does what it does alone: the same
// sectors in the drive's own LBAs, the same status and line; where it
// succeeds the power operation runs after it, where it is refused the turn
// ends there as it does alone.
TEST(RunDiscoveryLevel, CleanBesideAPowerOptionDoesWhatItDoesAlone)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    const std::vector<std::string> clean = {"--korvaneClean", "--confirm", confirm};
    for (const tDrive& d : drives())
    {
        {
            SCOPED_TRACE(std::string(d.name) + ", the clean alone");
            const tOutcome alone = run_On(d.kind, clean);
            EXPECT_EQ(alone.status, d.cleanStatus) << alone.out;
            EXPECT_EQ(alone.writes, d.cleaned) << alone.out;
            EXPECT_TRUE(contains(alone.out, d.cleanLine)) << alone.out;
            EXPECT_EQ(alone.stillBad, d.cleaned.empty());
        }
        for (const tCompanion& c : COMPANIONS)
        {
            SCOPED_TRACE(std::string(d.name) + ", the clean beside " + c.name);
            std::vector<std::string> arguments = clean;
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const tOutcome beside = run_On(d.kind, arguments);
            EXPECT_EQ(beside.status, d.cleanStatus) << beside.out;
            EXPECT_EQ(beside.writes, d.cleaned) << beside.out;
            EXPECT_TRUE(contains(beside.out, d.cleanLine)) << beside.out;
            EXPECT_EQ(beside.stillBad, d.cleaned.empty());
            EXPECT_GT(beside.capacityReads, 0u) << "the drive's face was not asked its capacity";
            EXPECT_EQ(contains(beside.out, c.line), d.cleanStatus == UTIL_EXIT_NO_ERROR) << beside.out;
        }
    }
}

// -i beside a power option prints exactly what it prints alone (the power
// operation's lines follow it), and alone it prints the face's sizes.
TEST(RunDiscoveryLevel, DeviceInfoBesideAPowerOptionPrintsWhatItPrintsAlone)
{
    for (const tDrive& d : drives())
    {
        SCOPED_TRACE(d.name);
        const tOutcome alone = run_On(d.kind, {"-i"});
        EXPECT_EQ(alone.status, UTIL_EXIT_NO_ERROR) << alone.out;
        for (const std::string& line : d.info)
        {
            EXPECT_TRUE(contains(alone.out, line)) << line << alone.out;
        }
        // Less the newline that ends every run.
        std::string printed = without_Clock(alone.out);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), '\n');
        printed.pop_back();
        for (const tCompanion& c : COMPANIONS)
        {
            SCOPED_TRACE(std::string("-i beside ") + c.name);
            std::vector<std::string> arguments = {"-i"};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const tOutcome beside = run_On(d.kind, arguments);
            EXPECT_EQ(beside.status, UTIL_EXIT_NO_ERROR) << beside.out;
            const std::string both = without_Clock(beside.out);
            const size_t power = both.find(c.line);
            ASSERT_NE(power, std::string::npos) << both;
            // The power operation's lines come after -i's whole text.
            EXPECT_EQ(both.substr(0, printed.size()), printed);
            EXPECT_GE(power, printed.size()) << both;
            EXPECT_EQ(beside.writes, Writes{});
        }
    }
}

// Every other operation of the command line beside a power-mode check opens
// the drive at the full level: the SAS drive is asked its capacity, and the
// device line names the serial number the full level reads (the fast level
// reads none of a SCSI drive).
TEST(RunDiscoveryLevel, EveryOtherOperationBesideAPowerCheckOpensAtTheFullLevel)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    const std::string image = make_Scratch_Dir("RunDiscoveryLevelFirmware") + "/image.bin";
    {
        std::ofstream out(image, std::ios::binary);
        out << std::string(4096, '\x5A');
    }
    const std::vector<std::vector<std::string>> operations = {
        {"-i"},
        {"-t"},
        {"-w"},
        {"--getWS"},
        {"--validateSN", "SASTEST0"},
        {"--fwInfo"},
        {"--fwdlInfo"},
        {"--downloadFW", image},
        {"--activateFW"},
        {"--korvaneClean", "--confirm", confirm},
        {"--korvaneClean"},
        {"--plba"},
        {"--qov"},
        {"--qovCSV"},
        {"--lct"},
        {"--wlm"},
        {"--EPCfeature", "enable"},
        {"--showEPCSettings"},
        {"--idle_a", "100"},
        {"--kelmsteadFeature", "info"},
        {"--progress", "idd"},
        {"--idd", "short"},
        {"--abortIDD"},
    };
    for (const std::vector<std::string>& operation : operations)
    {
        std::string name;
        for (const std::string& word : operation)
        {
            name += word + " ";
        }
        SCOPED_TRACE(name + "beside --checkPowerMode");
        std::vector<std::string> arguments = operation;
        arguments.emplace_back("--checkPowerMode");
        const tOutcome run = run_On(eDrive::Sas, arguments);
        EXPECT_GT(run.capacityReads, 0u) << run.out;
        EXPECT_FALSE(contains(run.out, "/dev/sg0 - ZQ4000NE0001 -  - SCSI")) << run.out;
    }
    {
        SCOPED_TRACE("--checkPowerMode alone");
        const tOutcome run = run_On(eDrive::Sas, {"--checkPowerMode"});
        EXPECT_EQ(run.capacityReads, 0u) << run.out;
        EXPECT_TRUE(contains(run.out, "/dev/sg0 - ZQ4000NE0001 -  - SCSI")) << run.out;
    }
}

// Every option of the command line's table, given beside --checkPowerMode
// and beside --transitionPower active: an operation other than the two power
// operations opens the drive at the full level (0); what only picks the
// drives, shapes the commands or the messages, or tunes an operation not
// given leaves the fast level (2). Alone, each operation opens at the full
// level. An option of the table missing here fails the row, so a new option
// is placed on purpose.
TEST(RunDiscoveryLevel, EveryOptionOfTheTableBesideAPowerOperationGetsItsLevel)
{
    constexpr uint64_t FULL = 0;
    constexpr uint64_t FAST = 2;
    const std::string folder = make_Scratch_Dir("RunDiscoveryLevelOptions");
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    struct tOption
    {
        std::string name;
        std::optional<std::string> argument;
        std::optional<uint64_t> level;   // none: the run ends while the options are read
    };
    const std::vector<tOption> table = {
        {"device", "/dev/sg0", FAST},
        {"help", std::nullopt, std::nullopt},
        {"deviceInfo", std::nullopt, FULL},
        {"SATInfo", std::nullopt, FULL},
        {"usbChildInfo", std::nullopt, FULL},
        {"scan", std::nullopt, FAST},
        {"Scan", std::nullopt, FAST},
        {"scanFlags", "ata", FAST},
        {"version", std::nullopt, FAST},
        {"verbose", "3", FAST},
        {"quiet", std::nullopt, FAST},
        {"outputPath", folder, FAST},
        {"outputLog", "report", FAST},
        {"license", std::nullopt, FAST},
        {"isSupported", std::nullopt, FULL},
        {"echoCommandLine", std::nullopt, FAST},
        {"forceSCSI", std::nullopt, FAST},
        {"forceATA", std::nullopt, FAST},
        {"forceATAPIO", std::nullopt, FAST},
        {"forceATADMA", std::nullopt, FAST},
        {"forceATAUDMA", std::nullopt, FAST},
        {"fwInfo", std::nullopt, FULL},
        {"getWS", std::nullopt, FULL},
        {"confirm", confirm, FAST},
        {"korvaneClean", std::nullopt, FULL},
        {"errorLimit", "10", FAST},
        {"downloadFW", "image.bin", FULL},
        {"downloadMode", "full", FAST},
        {"fwdlSegSize", "32", FAST},
        {"fwdlInfo", std::nullopt, FULL},
        {"activateFW", std::nullopt, FULL},
        {"firmwareSlot", "1", FAST},
        {"fwBufferID", "1", FAST},
        {"fwdlIgnoreFinalSegment", std::nullopt, FAST},
        {"plba", std::nullopt, FULL},
        {"qov", std::nullopt, FULL},
        {"qovCSV", std::nullopt, FULL},
        {"timeFrame", "24", FAST},
        {"startPOH", "1", FAST},
        {"endPOH", "2", FAST},
        {"delayCMDSegment", "10", FAST},
        {"logTransferLength", "4096", FAST},
        {"EPCfeature", "enable", FULL},
        {"transitionPower", "standby_z", FAST},
        {"showEPCSettings", std::nullopt, FULL},
        {"idle_a", "100", FULL},
        {"idle_b", "default", FULL},
        {"idle_c", "enable", FULL},
        {"standby_z", "disable", FULL},
        {"standby_y", "100", FULL},
        {"checkPowerMode", std::nullopt, FAST},
        {"kelmsteadFeature", "info", FULL},
        {"lct", std::nullopt, FULL},
        {"wlm", std::nullopt, FULL},
        {"poll", std::nullopt, FAST},
        {"progress", "idd", FULL},
        {"idd", "short", FULL},
        {"abortIDD", std::nullopt, FULL},
        {"validateSN", "ZQ40", FULL},
        {"errorCode", "1", FAST},
        {"isHalvekor", std::nullopt, FULL},
        {"noCSV", std::nullopt, FAST},
    };
    std::vector<std::string> named;
    for (const tOption& option : table)
    {
        named.push_back(option.name);
    }
    std::vector<std::string> inTable;
    for (const std::string_view name : long_Option_Names())
    {
        inTable.emplace_back(name);
    }
    EXPECT_EQ(named, inTable) << "every option of the table, in its order";

    const auto level_Of = [](const std::vector<std::string>& words) -> std::optional<uint64_t> {
        std::vector<const char*> argv = {"orvik"};
        for (const std::string& word : words)
        {
            argv.push_back(word.c_str());
        }
        commandLine line;
        testing::internal::CaptureStdout();
        const std::optional<eUtilityExitCode> ended =
            parse_Utility_Options(static_cast<int>(argv.size()), argv.data(), line);
        (void)testing::internal::GetCapturedStdout();
        if (ended.has_value())
        {
            return std::nullopt;
        }
        return device_run::discovery_Level(line.options);
    };
    const std::vector<std::vector<std::string>> powers = {{"--checkPowerMode"}, {"--transitionPower", "active"}};
    for (const tOption& option : table)
    {
        std::vector<std::string> words = {"--" + option.name};
        if (option.argument)
        {
            words.push_back(*option.argument);
        }
        for (const std::vector<std::string>& power : powers)
        {
            SCOPED_TRACE("--" + option.name + " beside " + power[0]);
            std::vector<std::string> both = words;
            both.insert(both.end(), power.begin(), power.end());
            EXPECT_EQ(level_Of(both), option.level);
        }
        SCOPED_TRACE("--" + option.name + " alone");
        const bool power = option.name == "checkPowerMode" || option.name == "transitionPower";
        EXPECT_EQ(level_Of(words), option.level ? std::optional<uint64_t>(power ? FAST : FULL) : std::nullopt);
    }
    // Two power operations together, and the two with an operation.
    EXPECT_EQ(level_Of({"--checkPowerMode", "--transitionPower", "idle_a", "-d", "/dev/sg0", "-v", "4"}), FAST);
    EXPECT_EQ(level_Of({"--checkPowerMode", "--transitionPower", "idle_a", "-i"}), FULL);
    EXPECT_EQ(level_Of({"--checkPowerMode", "--transitionPower", "idle_a", "--plba"}), FULL);
}

// The power options alone still open at the fast level: no READ CAPACITY.
TEST(RunDiscoveryLevel, PowerOptionsAloneAskNoCapacity)
{
    for (const tDrive& d : drives())
    {
        for (const tCompanion& c : COMPANIONS)
        {
            SCOPED_TRACE(std::string(d.name) + ", " + c.name);
            const tOutcome alone = run_On(d.kind, c.arguments);
            EXPECT_EQ(alone.status, UTIL_EXIT_NO_ERROR) << alone.out;
            EXPECT_TRUE(contains(alone.out, c.line)) << alone.out;
            EXPECT_EQ(alone.capacityReads, 0u);
            EXPECT_EQ(alone.writes, Writes{});
        }
    }
}

// The maker's NAS NVMe drive behind a USB-to-NVMe bridge (USB IDs
// 174Ch:2362h), with five power states (NPSS 4) and its power state readable.
sim::SimDriveSpec nas_Nvme_Behind_Usb()
{
    sim::SimDriveSpec spec =
        sim::usb_Nvme_Drive("ZQ1000VN0A1", "NVUSB0001", "NV02", sim::NvmeBridge::ASMedia, 0x174C, 0x2362);
    sim::complete_Images(spec);
    spec.nvmeIdentifyController[263] = 4;
    for (size_t state = 1; state <= 4; ++state)
    {
        sim::put_Le_Bytes(spec.nvmeIdentifyController, 2048 + 32 * state, 2500 - 500 * state, 2);
    }
    spec.nvmeFeatures[0x02] = 0;
    return spec;
}

// The maker's NAS NVMe drive behind a USB-to-NVMe bridge: the
// power operations alone open it at the fast level, where it is judged by its
// own identity (the NVMe identify through the bridge), not the bridge's
// "ASM236X NVME", and every transition and the check reach it.
TEST(RunDiscoveryLevel, NasNvmeDriveBehindAUsbBridgeTakesEveryPowerOperation)
{
    // Each transition as START STOP UNIT to the bridge: the power condition
    // (byte 4 bits 7-4) and its modifier (byte 3 bits 3-0) the word names.
    struct tOperation
    {
        std::vector<std::string> arguments;
        std::optional<std::pair<uint8_t, uint8_t>> startStop;   // condition, modifier; none: the check
    };
    const tOperation operations[] = {
        {{"--transitionPower", "active"}, std::pair{1, 0}},    {{"--transitionPower", "idle_a"}, std::pair{2, 0}},
        {{"--transitionPower", "idle_b"}, std::pair{2, 1}},    {{"--transitionPower", "idle_c"}, std::pair{2, 2}},
        {{"--transitionPower", "standby_y"}, std::pair{3, 1}}, {{"--transitionPower", "standby_z"}, std::pair{3, 0}},
        {{"--transitionPower", "sleep"}, std::pair{5, 0}},     {{"--checkPowerMode"}, std::nullopt},
    };
    for (const tOperation& operation : operations)
    {
        const std::vector<std::string>& given = operation.arguments;
        SCOPED_TRACE(given.size() == 1 ? given[0] : given[0] + " " + given[1]);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(nas_Nvme_Behind_Usb());
        std::vector<std::string> arguments = {"-d", "/dev/sg0"};
        arguments.insert(arguments.end(), given.begin(), given.end());
        const tRun run = run_Orvik(arguments);
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
        EXPECT_FALSE(contains(run.out, NOT_NAS)) << run.out;
        EXPECT_TRUE(contains(run.out, operation.startStop ? TRANSITIONED : POWER_MODE)) << run.out;
        std::vector<std::pair<uint8_t, uint8_t>> moves;
        for (const sim::CommandRecord& r : drive.log)
        {
            if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x1B)
            {
                moves.emplace_back(static_cast<uint8_t>(r.bytes[4] >> 4), static_cast<uint8_t>(r.bytes[3] & 0x0F));
            }
        }
        using tMoves = std::vector<std::pair<uint8_t, uint8_t>>;
        const tMoves wanted = operation.startStop ? tMoves{*operation.startStop} : tMoves{};
        EXPECT_EQ(moves, wanted);
        // The fast level: no READ CAPACITY.
        EXPECT_EQ(sim::commands_Sent(drive.log, sim::Protocol::Scsi, {0x25, 0x9E}), 0u);
        EXPECT_TRUE(drive.writes.empty());
    }
}

// The power-mode check of the NAS NVMe drive behind the USB-to-NVMe bridge,
// which carries NVMe identify and log commands and no Get Features: the
// bridge's SCSI face answers, as it takes the transitions. A low-power
// condition its REQUEST SENSE names (ASC 5Eh) is printed as named; without
// one, a ready face says no more than active or unknown. No power state
// number is printed that no Get Features read, none is sent to the drive.
TEST(RunDiscoveryLevel, PowerCheckBehindABridgeWithoutGetFeaturesReadsTheFace)
{
    struct tFace
    {
        int ascq;   // of ASC 5Eh; -1 none
        const char* line;
    };
    const tFace faces[] = {
        {-1, "Device is in active state or an unknown power state.\n"},
        {0x04, "Device is in the Standby_Z state activated by host command\n"},
        {0x0A, "Device is in the Standby_Y state activated by host command\n"},
    };
    for (const tFace& face : faces)
    {
        SCOPED_TRACE(face.line);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(nas_Nvme_Behind_Usb());
        drive.scsiPowerAscq = face.ascq;
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--checkPowerMode"});
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
        EXPECT_TRUE(contains(run.out, face.line)) << run.out;
        EXPECT_FALSE(contains(run.out, "Power State ")) << run.out;
        EXPECT_EQ(sim::commands_Sent(drive.log, sim::Protocol::NvmeAdmin, {0x0A}), 0u);   // Get Features
        EXPECT_EQ(sim::commands_Sent(drive.log, sim::Protocol::Scsi, {0x03}), 1u);        // REQUEST SENSE
    }
}

// The product-line gate at each discovery level judges a bridged drive by
// its own identity: the NAS NVMe drive behind the USB-to-NVMe bridge and the
// NAS SATA drive behind a USB-to-SATA bridge are the drive of the NAS line
// at the full, serial and fast levels alike, the bridged drive's model its
// own (the bridge names "ASM236X NVME" and "External Disk").
TEST(RunDiscoveryLevel, BridgedDrivesAreJudgedByTheirOwnIdentityAtEveryLevel)
{
    struct tBridged
    {
        const char* name;
        sim::SimDriveSpec (*spec)();
        const char* model;
    };
    const tBridged rows[] = {
        {"NAS NVMe drive behind a USB-to-NVMe bridge", nas_Nvme_Behind_Usb, "ZQ1000VN0A1"},
        {"NAS SATA drive behind a USB-to-SATA bridge",
         [] {
             sim::SimDriveSpec spec = sata_Spec(7814037167, 512, 4096);
             in_Usb_Enclosure(spec);
             sim::complete_Images(spec);
             seal_Sata(spec);
             return spec;
         },
         "ZQ4000VN006-3CW101"},
    };
    for (const tBridged& row : rows)
    {
        for (const uint64_t level : {UINT64_C(0), UINT64_C(1), UINT64_C(2)})
        {
            SCOPED_TRACE(std::string(row.name) + ", level " + std::to_string(level));
            sim::SimHost host(make_Test_Scratch_Dir());
            host.add_Drive(row.spec());
            auto device = sim::new_Device_Record(0, level);
            ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
            EXPECT_TRUE(device->drive_info.bridge_info.isValid);
            EXPECT_STREQ(device->drive_info.bridge_info.childDriveMN, row.model);
            EXPECT_EQ(is_Halvekor_Drive(device.get(), false), 1);
            (void)close_Device_Handle(device.get());
        }
    }
}

namespace
{
// The power operation's own commands a run sends (START STOP UNIT, REQUEST
// SENSE; the waking READ VERIFY SECTORS, CHECK POWER MODE, the ATA idle,
// standby and sleep commands, SET FEATURES EPC), each with its bytes, in
// order; and the run's status. Every run reads the one wall clock, so the
// waking verifies of two runs draw the same LBAs.
std::pair<eUtilityExitCode, std::vector<sim::Bytes>> power_Commands(eDrive kind, const std::vector<std::string>& given)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDrive& drive = host.add_Drive(spec_Of(kind));
    drive.ata.epcEnabled = true;
    std::vector<std::string> arguments = {"-d", "/dev/sg0"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    arguments.insert(arguments.end(), {"--outputPath", folder});
    const tRun run = run_Orvik(arguments);
    std::vector<sim::Bytes> sent;
    for (const sim::CommandRecord& r : drive.log)
    {
        const bool scsi = r.protocol == sim::Protocol::Scsi && (r.opcode == 0x1B || r.opcode == 0x03);
        const bool ata = r.protocol == sim::Protocol::Ata &&
                         (r.opcode == 0x40 || r.opcode == 0x42 ||   // the waking READ VERIFY SECTORS
                          r.opcode == 0xE5 || r.opcode == 0x98 || r.opcode == 0xE0 || r.opcode == 0xE1 ||
                          r.opcode == 0xE2 || r.opcode == 0xE3 || r.opcode == 0xE6 ||
                          (r.opcode == 0xEF && r.bytes.size() > 1 && r.bytes[1] == 0x4A));
        if (scsi || ata)
        {
            sent.push_back(r.bytes);
        }
    }
    return {run.status, sent};
}

// The waking verifies among a run's power commands, "" when they are what
// "active" sends an ATA drive: five READ VERIFY SECTORS EXT of one sector,
// each inside the drive's own capacity (in its own sectors, whatever blocks a
// bridge in front of it shows).
std::string waking_Verifies_Wrong(eDrive kind, const std::vector<sim::Bytes>& sent)
{
    const uint64_t lastLba = spec_Of(kind).maxLba;
    std::string wrong;
    size_t verifies = 0;
    for (const sim::Bytes& b : sent)
    {
        if (b[0] != 0x40 && b[0] != 0x42)
        {
            continue;
        }
        ++verifies;
        if (b[0] != 0x42 || sim::ata_Count_48(b) != 1 || sim::ata_Lba_48(b) > lastLba)
        {
            wrong += "a verify of " + std::to_string(sim::ata_Count_48(b)) + " at LBA " +
                     std::to_string(sim::ata_Lba_48(b)) + " (last " + std::to_string(lastLba) + "); ";
        }
    }
    if (verifies != 5)
    {
        wrong += std::to_string(verifies) + " verifies sent";
    }
    return wrong;
}
} // namespace

// Each power operation sends the drive the same commands beside -i or --plba
// (which open the drive at the full level) as it sends alone at the fast
// level, on every drive where the companion itself succeeds; both runs under
// the same wall clock. "active" wakes an ATA drive with its five verifies.
TEST(RunDiscoveryLevel, PowerOperationSendsTheSameCommandsBesideAnotherOperation)
{
    const std::vector<std::vector<std::string>> powers = {
        {"--checkPowerMode"},         {"--transitionPower", "active"},    {"--transitionPower", "idle_a"},
        {"--transitionPower", "idle_c"}, {"--transitionPower", "standby_z"}, {"--transitionPower", "standby_y"},
        {"--transitionPower", "sleep"}};
    const std::vector<std::vector<std::string>> companions = {{"-i"}, {"--plba"}};
    for (const tDrive& d : drives())
    {
        for (const std::vector<std::string>& c : companions)
        {
            if (power_Commands(d.kind, c).first != UTIL_EXIT_NO_ERROR)
            {
                continue;   // a companion refused ends the turn before the power operation
            }
            for (const std::vector<std::string>& p : powers)
            {
                SCOPED_TRACE(std::string(d.name) + ": " + p.back() + " beside " + c[0]);
                const auto alone = power_Commands(d.kind, p);
                EXPECT_EQ(alone.first, UTIL_EXIT_NO_ERROR);
                EXPECT_FALSE(alone.second.empty());   // the operation reached the drive
                if (p.back() == "active" && d.kind != eDrive::Sas)
                {
                    EXPECT_EQ(waking_Verifies_Wrong(d.kind, alone.second), "");
                }
                std::vector<std::string> both = c;
                both.insert(both.end(), p.begin(), p.end());
                const auto beside = power_Commands(d.kind, both);
                EXPECT_EQ(beside.first, UTIL_EXIT_NO_ERROR);
                EXPECT_EQ(beside.second, alone.second);
            }
        }
    }
}
