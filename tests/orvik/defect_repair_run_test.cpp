// --plba, --korvaneClean and --abortIDD through orvik's own entry against
// simulated drives: the pending-list file, the repair of exactly the listed
// sectors and its log, and failures that end without a write.
#include "orvik_exit_codes.h"
#include "orvik_main.h"
#include "orvik_settings.h"

#include "scratch_dir.h"
#include "sim_defect_logs.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct tRun
{
    eUtilityExitCode status{-1};
    std::string out;
};

tRun run_Orvik(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments(1, std::string("orvik"));
    for (const std::string& argument : given)
    {
        arguments.push_back(argument);
    }
    std::vector<char*> argv;
    for (std::string& text : arguments)
    {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    tRun run;
    testing::internal::CaptureStdout();
    run.status = eUtilityExitCode{orvik_Main(static_cast<int>(arguments.size()), argv.data())};
    run.out = testing::internal::GetCapturedStdout();
    return run;
}

std::string confirm_Phrase()
{
    return std::string(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
}

// A NAS drive whose pending defects log lists these (hours, LBA) entries and
// whose attribute 197 counts them.
sim::SimDriveSpec sata_With_Pending(const std::vector<std::pair<uint32_t, uint64_t>>& pending)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
                                             {.id = 197, .flags = 0x12, .current = 100, .worst = 100,
                                              .raw = pending.size()}});
    spec.smartThresholds = sim::smart_Threshold_Sector({});
    spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log(pending);
    return spec;
}

// The one file in the folder whose name holds this text.
std::string file_With(const std::string& folder, const std::string& part)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().filename().string().find(part) != std::string::npos)
        {
            return entry.path().string();
        }
    }
    return "";
}

std::string read_File(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class DefectRun : public testing::Test
{
protected:
    DefectRun() : host(make_Test_Scratch_Dir()), output(host.root() + "/out")
    {
        std::filesystem::create_directories(output);
    }

    sim::SimDrive& add_Sata(const std::vector<std::pair<uint32_t, uint64_t>>& pending)
    {
        drive = &host.add_Drive(sata_With_Pending(pending));
        return *drive;
    }

    std::vector<std::pair<uint64_t, uint32_t>> writes() const
    {
        std::vector<std::pair<uint64_t, uint32_t>> out;
        for (const auto& write : drive->writes)
        {
            out.emplace_back(write.lba, write.blocks);
        }
        return out;
    }

    sim::SimHost host;
    std::string output;
    sim::SimDrive* drive = nullptr;
};
} // namespace

TEST_F(DefectRun, PendingListFile)
{
    add_Sata({{5, 100}, {5, 101}, {6, 200}, {7, 0}});
    const tRun run = run_Orvik({"-d", "/dev/sg0", "--plba", "--outputPath", output, "-v", "1"});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR);
    EXPECT_NE(run.out.find("Defect list file created successfully.\n"), std::string::npos);
    const std::string path = file_With(output, "_DEFECT_LIST_");
    ASSERT_FALSE(path.empty());
    EXPECT_NE(run.out.find("Output : " + path + "\n"), std::string::npos);
    EXPECT_EQ(path.substr(path.size() - 4), ".bin");
    const std::string file = read_File(path);
    const std::vector<uint8_t> expected = {
        'Q', 'D', 'M', '_', 'D', 'E', 'F', 'E', 'C', 'T', '_', 'L', 'I', 'S', 'T', ' ',
        0, 0, 1, 0, 0, 0, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0,                                       // three runs
        0x64, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,                        // 100, 101
        0xC8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,                        // 200
        0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,                           // LBA 0
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), expected);
    EXPECT_TRUE(drive->writes.empty());
}

TEST_F(DefectRun, EmptyAndUnsupportedPendingLists)
{
    add_Sata({});
    const tRun empty = run_Orvik({"-d", "/dev/sg0", "--plba", "--outputPath", output});
    EXPECT_EQ(empty.status, UTIL_EXIT_NO_ERROR);
    EXPECT_EQ(read_File(file_With(output, "_DEFECT_LIST_")).size(), 48u);

    drive->spec.ataLogs.erase(0x0C);
    drive->spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
    const tRun unsupported = run_Orvik({"-d", "/dev/sg0", "--plba", "--outputPath", output, "-v", "1"});
    EXPECT_EQ(unsupported.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_NE(unsupported.out.find("Pending list is not supported on this device.\n"), std::string::npos);

    // Attribute 197 there but holding no count (its raw field all ones, or a
    // count of all ones), still no pending log: the drive named no pending
    // sector and counted none, as without the attribute; never an empty list
    // given as the drive's answer.
    for (const uint64_t raw : {UINT64_C(0x0000FFFFFFFFFFFF), UINT64_C(0xFFFFFFFF)})
    {
        SCOPED_TRACE(raw);
        drive->spec.smartData = sim::smart_Data_Sector(
            {{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
             {.id = 197, .flags = 0x12, .current = 100, .worst = 100, .raw = raw}});
        const tRun placeholder = run_Orvik({"-d", "/dev/sg0", "--plba", "--outputPath", output, "-v", "1"});
        EXPECT_EQ(placeholder.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED) << placeholder.out;
        EXPECT_NE(placeholder.out.find("Pending list is not supported on this device.\n"), std::string::npos);
        EXPECT_EQ(placeholder.out.find("Warning: the drive counts"), std::string::npos) << placeholder.out;
    }
}

TEST_F(DefectRun, KorvaneCleanRepairsExactlyTheListedSectors)
{
    add_Sata({{9, 2003}, {9, 2004}});
    drive->unreadableLbas = {2003, 2004};
    drive->nextSelfTestScripts = {{0xF9, 0x00}};
    const tRun run =
        run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", output, "-v", "1"});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
    EXPECT_EQ(writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{2000, 8}}));
    EXPECT_NE(run.out.find("Korvane Clean completed. Now writing the results in log file.\n"), std::string::npos);
    const std::string path = file_With(output, "_KORVANE_REPAIR_LOG_");
    ASSERT_FALSE(path.empty());
    EXPECT_NE(run.out.find("Output - " + path + ".\n"), std::string::npos);
    // 2004 shares the physical sector of 2003: it reads again once 2000-2007 are written.
    EXPECT_EQ(read_File(path), "Error Address,Repair Status\n2000,Repaired\n2004,Repair Not Required\n");
}

TEST(DefectRunFailures, KorvaneCleanFailuresWriteNothing)
{
    struct row
    {
        const char* name;
        bool refuseWrites;
        bool refuseSelfTest;
        bool progressFails;
    } rows[] = {
        {"the operating system refuses the write", true, false, false},
        {"the self-test cannot start", false, true, false},
        {"the self-test progress cannot be read", false, false, true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        const std::string folder = fresh.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDrive& disk = fresh.add_Drive(sata_With_Pending(
            r.refuseWrites ? std::vector<std::pair<uint32_t, uint64_t>>{{9, 4000}}
                           : std::vector<std::pair<uint32_t, uint64_t>>{}));
        disk.nextSelfTestScripts = {{0xF9, 0x00}};
        disk.refuseSelfTest = r.refuseSelfTest;
        if (r.refuseWrites)
        {
            disk.add_Fault(sim::ioctl_Error_Fault(EACCES).on_Ata(0x35));
            disk.add_Fault(sim::ioctl_Error_Fault(EACCES).on_Ata(0x34));
        }
        disk.selfTestProgressUnreadable = r.progressFails;
        const tRun run = run_Orvik(
            {"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", folder, "-v", "1"});
        EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_FAILURE) << run.out;
        EXPECT_NE(run.out.find("Korvane Clean Failed!\n"), std::string::npos);
        EXPECT_TRUE(disk.writes.empty());
        EXPECT_EQ(run.out.find("100%"), std::string::npos);
    }
}

TEST_F(DefectRun, KorvaneCleanTakesTheMakersPendingLog)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
    spec.smartThresholds = sim::smart_Threshold_Sector({});
    spec.ataLogs[0xA9] = sim::maker_Defect_Log({{4, 3003}});   // 4 hours, LBA 3003
    drive = &host.add_Drive(spec);
    drive->unreadableLbas = {3003};
    drive->nextSelfTestScripts = {{0x00}};
    const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", output});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
    EXPECT_EQ(writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{3000, 8}}));
    EXPECT_EQ(read_File(file_With(output, "_KORVANE_REPAIR_LOG_")), "Error Address,Repair Status\n3000,Repaired\n");
}

TEST_F(DefectRun, AbortSendsTheSelfTestAbort)
{
    add_Sata({});
    const tRun run = run_Orvik({"-d", "/dev/sg0", "--abortIDD", "-v", "1"});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR);
    EXPECT_NE(run.out.find("Successfully aborted IDD.\n"), std::string::npos);
    EXPECT_EQ(drive->selfTestCommands, std::vector<uint8_t>{0x7F});
}

TEST_F(DefectRun, KorvaneCleanTakesTheBackgroundScanOfScsiDrives)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    // Background Scan Results: the scan status, then one medium error at LBA 5003.
    sim::Bytes page = {0x15, 0x00, 0x00, 0x28, 0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0x00, 0x01, 0x03, 0x14, 0, 0, 0, 120, 0x13, 0x11, 0x00, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0, 0, 0x13, 0x8B};
    spec.scsiLogPages[0x1500] = page;
    drive = &host.add_Drive(spec);
    // No in-drive diagnostic (its status page is refused): the suspects are read around.
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));
    drive->unreadableLbas = {5003};
    drive->nextSelfTestScripts = {{0x00}};
    const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", output});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
    ASSERT_FALSE(drive->writes.empty());
    for (const auto& write : drive->writes)
    {
        EXPECT_LE(write.lba, 5003u);
        EXPECT_GT(write.lba + write.blocks, 5003u);
    }
    EXPECT_TRUE(drive->unreadableLbas.empty());
}

// The clean asks for the in-drive diagnostic: a drive that offers the long
// run does it first, and after a clean run of it the pending sector is still
// rewritten but nothing around it is read.
TEST_F(DefectRun, KorvaneCleanRunsTheLongInDriveDiagnosticFirst)
{
    add_Sata({{9, 2003}});
    drive->spec.smartData[494] = 0x02;   // long in-drive diagnostic
    sim::seal_Page(drive->spec.smartData);
    drive->unreadableLbas = {2003, 4000};   // 4000 lies within reach of a read-around of 2003
    drive->nextSelfTestScripts = {{0x00}};
    const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", output});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
    EXPECT_EQ(writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{2000, 8}}));
    EXPECT_EQ(std::count_if(drive->log.begin(), drive->log.end(),
                            [](const sim::CommandRecord& c) {
                                return c.protocol == sim::Protocol::Ata && c.opcode == 0xB0 && c.bytes.size() > 3 &&
                                       c.bytes[1] == 0xD4 && (c.bytes[3] == 0x71 || c.bytes[3] == 0xD1);
                            }),
              1);
}

// ---------------------------------------------------------------------------
// Korvane Clean on a drive that fails one command at one point of the clean.
// A sector is written only where a list of the drive or a medium error it
// reports names it; every other failure stops the clean with exit 3, nothing
// more written, and the repair log keeps whatever was written before.
// ---------------------------------------------------------------------------
namespace
{
using Writes = std::vector<std::pair<uint64_t, uint32_t>>;
using Entries = std::vector<std::pair<uint64_t, const char*>>;

constexpr const char* REPAIRED = "Repaired";
constexpr const char* NOT_REQUIRED = "Repair Not Required";
constexpr const char* NOT_REPAIRED_TEXT = "Not Repaired";
constexpr const char* FAILED = "Repair Failed";
constexpr const char* DENIED = "Access Denied";

// The maker's NAS drive of the table (4096-byte physical sectors of 8
// logical blocks, or of one): pending LBAs 2003 and 2004, a short self-test
// that failed reading 3003, an empty grown list (log A8h), unreadable
// sectors at 2003, 2004 and 5000, and a next self-test that passes.
//
// Its clean, undisturbed: 2003 (with 2004 in the same physical sector, or
// each in its own) is rewritten; the read-around window of 2000/2003, 2004
// and 3003 is LBAs 0-8002, where 5000 fails with a medium error and is
// rewritten; the self-test then passes.
sim::SimDriveSpec clean_Table_Drive(uint32_t logicalBlockSize)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.logicalBlockSize = logicalBlockSize;
    spec.physicalBlockSize = 4096;
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
                                             {.id = 197, .flags = 0x12, .current = 100, .worst = 100, .raw = 2}});
    spec.smartThresholds = sim::smart_Threshold_Sector({});
    spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log({{9, 2003}, {9, 2004}});
    spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, 3003);
    spec.ataLogs[0xA8] = sim::maker_Defect_Log({});
    return spec;
}

std::string error_Found(uint64_t lba)
{
    char line[64];
    snprintf(line, sizeof(line), "Error found at LBA %20lu\n", static_cast<unsigned long>(lba));
    return line;
}

std::string attempt(uint64_t aligned, const char* outcome)
{
    return "\n\tAttempting repair on LBA " + std::to_string(aligned) + " (aligned)..." + outcome + "\n";
}

// The repair report of the clean at verbosity 1.
std::string bad_LBA_Table(const Entries& entries)
{
    std::string text = "                            Bad LBAs                            \n"
                       "Defect Number          Defect LBA                            Repair Status\n";
    bool denied = false;
    for (size_t index = 0; index < entries.size(); ++index)
    {
        char line[128];
        snprintf(line, sizeof(line), "%5lu                  %-20lu       %19s\n", static_cast<unsigned long>(index + 1),
                 static_cast<unsigned long>(entries[index].first), entries[index].second);
        text += line;
        denied = denied || std::string(entries[index].second) == DENIED;
    }
    if (denied)
    {
        text += "\nNOTE: Some LBAs could not be repaired because access to them was denied.\n"
                "This may happen when a secondary drive with a file system installed on\n"
                "it is recognized by the current host OS, but the current host doesn't have\n"
                "permission to change the contents of the second drive.\n\n";
    }
    return text;
}

// What a clean ends with: its exit status, the writes the drive took, the
// repair log's entries (and whether there is a log file), and what it
// printed from "Korvane Clean" on, the log's path shown as PATH.
struct cleanEnd
{
    eUtilityExitCode status;
    Writes writes;
    bool logFile;
    Entries entries;
    std::string text;
};

constexpr const char* HEAD = "Korvane Clean\nReviewing Logs.\n";
constexpr const char* AROUND = "Reading around suspect LBAs for additional errors.\n";
constexpr const char* COMPLETED = "Korvane Clean completed. Now writing the results in log file.\n"
                                  "Korvane Clean completed successfully.\nOutput - PATH.\n";
constexpr const char* FAILED_WITH_LOG = "Korvane Clean Failed!\nOutput - PATH.\n";

cleanEnd stopped(const Writes& writes, const Entries& entries, const std::string& printed)
{
    return {UTIL_EXIT_OPERATION_FAILURE, writes, true, entries, printed + bad_LBA_Table(entries) + FAILED_WITH_LOG};
}

cleanEnd list_Unreadable(const char* list)
{
    return {UTIL_EXIT_OPERATION_FAILURE, {}, false, {},
            std::string(HEAD) + "Unable to read the " + list + ".\nKorvane Clean Failed!\n"};
}

// The course of the undisturbed clean on one geometry, in pieces the rows
// put together.
struct cleanCourse
{
    uint32_t logicalBlockSize;
    uint32_t blocksPerSector;
    std::string pendingText;   // the pending stage, every rewrite succeeding
    Entries pendingEntries;
    Writes pendingWrites;
    uint64_t firstSector;      // the physical sector of 2003
};

cleanCourse course_512()
{
    return {512, 8, error_Found(2003) + attempt(2000, "repaired!"), {{2000, REPAIRED}, {2004, NOT_REQUIRED}},
            {{2000, 8}}, 2000};
}

cleanCourse course_4096()
{
    return {4096,
            1,
            error_Found(2003) + attempt(2003, "repaired!") + error_Found(2004) + attempt(2004, "repaired!"),
            {{2003, REPAIRED}, {2004, REPAIRED}},
            {{2003, 1}, {2004, 1}},
            2003};
}

Entries plus(Entries entries, const std::pair<uint64_t, const char*>& more)
{
    entries.push_back(more);
    return entries;
}

Writes plus(Writes writes, const std::pair<uint64_t, uint32_t>& more)
{
    writes.push_back(more);
    return writes;
}

cleanEnd undisturbed(const cleanCourse& c)
{
    const Entries entries = plus(c.pendingEntries, {5000, REPAIRED});
    return {UTIL_EXIT_NO_ERROR, plus(c.pendingWrites, {5000, c.blocksPerSector}), true, entries,
            HEAD + c.pendingText + AROUND + attempt(5000, "repaired!") + "Running DST.\n" + bad_LBA_Table(entries) +
                COMPLETED};
}

// The rewrite of 2003's physical sector fails (its write, flush or verify).
cleanEnd first_Rewrite_Fails(const cleanCourse& c, const char* status, bool written)
{
    return stopped(written ? Writes{{c.firstSector, c.blocksPerSector}} : Writes{}, {{c.firstSector, status}},
                   HEAD + error_Found(2003) + attempt(c.firstSector, "failed!"));
}

// The read-around stops at a verify that failed without naming a sector.
cleanEnd verify_Stops(const cleanCourse& c, uint32_t blocks)
{
    return stopped(c.pendingWrites, c.pendingEntries,
                   HEAD + c.pendingText + AROUND + "Verify of " + std::to_string(blocks) +
                       " LBAs from LBA 0 failed without a medium error naming one of them.\n");
}

cleanEnd around_Rewrite_Fails(const cleanCourse& c, const char* status)
{
    return stopped(c.pendingWrites, plus(c.pendingEntries, {5000, status}),
                   HEAD + c.pendingText + AROUND + attempt(5000, "failed!"));
}

// How a command fails: the drive times out, aborts it, reports an
// uncorrectable error at an LBA the command did not cover, the ioctl fails,
// or the data comes in short. The status text of a rewrite that failed so.
struct faultKind
{
    const char* name;
    sim::FaultRule rule;
    bool needsData;
    const char* rewriteStatus;
};

std::vector<faultKind> fault_Kinds()
{
    return {
        {"time-out", sim::timeout_Fault(), false, NOT_REPAIRED_TEXT},
        {"abort", sim::ata_Error_Fault(0x51, 0x04), false, NOT_REPAIRED_TEXT},
        {"uncorrectable at LBA 9000", sim::ata_Error_Fault(0x51, 0x40).naming(9000), false, FAILED},
        {"failed ioctl", sim::ioctl_Error_Fault(EIO), false, NOT_REPAIRED_TEXT},
        {"short transfer", sim::short_Transfer_Fault(100), true, NOT_REPAIRED_TEXT},
    };
}

// One point of the clean: where the fault strikes and how the clean ends.
struct cleanPoint
{
    std::string name;
    sim::FaultRule (*narrow)(sim::FaultRule rule, unsigned passes);
    unsigned passes;   // matching commands let through first
    bool carriesData;  // the command moves data
    cleanEnd (*end)(const cleanCourse& course, const faultKind& kind);
};

struct cleanRun
{
    tRun run;
    Writes writes;
    std::string log;   // empty: no repair log file
    std::string text;
};

// The clean through orvik on the drive at this handle, made ready by
// `prepare` (its unreadable sectors, its next self-test, its faults).
cleanRun run_Clean_On(const std::string& handle, sim::SimDriveSpec spec,
                      const std::function<void(sim::SimDrive&)>& prepare, const std::vector<std::string>& more = {})
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDrive& drive = host.add_Drive(std::move(spec));
    prepare(drive);
    std::vector<std::string> arguments = {"-d",        handle,         "--korvaneClean", "--confirm",
                                          confirm_Phrase(), "--outputPath", folder,          "-v",
                                          "1"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    cleanRun result;
    result.run = run_Orvik(arguments);
    for (const auto& write : drive.writes)
    {
        result.writes.emplace_back(write.lba, write.blocks);
    }
    const std::string path = file_With(folder, "_KORVANE_REPAIR_LOG_");
    result.log = path.empty() ? "" : read_File(path);
    const size_t from = result.run.out.find("\nKorvane Clean\n");
    result.text = from == std::string::npos ? result.run.out : result.run.out.substr(from + 1);
    if (!path.empty())
    {
        for (size_t at = result.text.find(path); at != std::string::npos; at = result.text.find(path))
        {
            result.text.replace(at, path.size(), "PATH");
        }
    }
    return result;
}

cleanRun run_Clean(sim::SimDriveSpec spec, const std::vector<sim::FaultRule>& faults,
                   const std::vector<std::string>& more = {}, bool refuseSelfTest = false)
{
    return run_Clean_On(
        "/dev/sg0", std::move(spec),
        [&](sim::SimDrive& drive) {
            drive.unreadableLbas = {2003, 2004, 5000};
            drive.nextSelfTestScripts = {{0x00}};
            drive.refuseSelfTest = refuseSelfTest;
            for (const sim::FaultRule& fault : faults)
            {
                drive.add_Fault(fault);
            }
        },
        more);
}

std::string log_Text(const Entries& entries)
{
    std::string text = "Error Address,Repair Status\n";
    for (const auto& [lba, status] : entries)
    {
        text += std::to_string(lba) + "," + status + "\n";
    }
    return text;
}

void expect_End(const cleanRun& result, const cleanEnd& expected)
{
    EXPECT_EQ(result.run.status, expected.status);
    EXPECT_EQ(result.writes, expected.writes);
    EXPECT_EQ(result.log, expected.logFile ? log_Text(expected.entries) : "");
    EXPECT_EQ(result.text, expected.text + "\n");   // the run ends with an empty line
}

sim::FaultRule on_Log_Read(uint8_t address, sim::FaultRule rule, unsigned passes)
{
    return rule.on_Log(address).after(passes);   // every read from there on: no retry reads it
}

// The table's points. A rewrite's write, flush and verify and the verifies
// of the read-around fail once; the list reads fail for good.
std::vector<cleanPoint> clean_Points(const cleanCourse& course)
{
    const bool sharedSector = course.blocksPerSector > 1;
    std::vector<cleanPoint> points = {
        // The log directory, read first to find the pending list.
        {"log directory", [](sim::FaultRule r, unsigned p) { return on_Log_Read(0x00, r, p); }, 0, true,
         [](const cleanCourse&, const faultKind&) { return list_Unreadable("pending list"); }},
        {"pending list", [](sim::FaultRule r, unsigned p) { return on_Log_Read(0x0C, r, p); }, 0, true,
         [](const cleanCourse&, const faultKind&) { return list_Unreadable("pending list"); }},
        {"self-test log", [](sim::FaultRule r, unsigned p) { return on_Log_Read(0x07, r, p); }, 0, true,
         [](const cleanCourse&, const faultKind&) { return list_Unreadable("self-test log"); }},
        {"grown list", [](sim::FaultRule r, unsigned p) { return on_Log_Read(0xA8, r, p); }, 0, true,
         [](const cleanCourse&, const faultKind&) { return list_Unreadable("grown defect list"); }},
        {"rewrite of 2003: write", [](sim::FaultRule r, unsigned p) { return r.on_Ata(0x35).after(p).times(1); }, 0,
         true,
         [](const cleanCourse& c, const faultKind& k) {
             // A write whose data went out short is judged by the verify after it.
             return k.needsData ? undisturbed(c) : first_Rewrite_Fails(c, k.rewriteStatus, false);
         }},
        {"rewrite of 2003: flush", [](sim::FaultRule r, unsigned p) { return r.on_Ata(0xEA).after(p).times(1); }, 0,
         false, [](const cleanCourse& c, const faultKind& k) { return first_Rewrite_Fails(c, k.rewriteStatus, true); }},
        {"rewrite of 2003: verify", [](sim::FaultRule r, unsigned p) { return r.on_Ata(0x42).after(p).times(1); }, 0,
         false, [](const cleanCourse& c, const faultKind& k) { return first_Rewrite_Fails(c, k.rewriteStatus, true); }},
        {"pending list read again", [](sim::FaultRule r, unsigned p) { return on_Log_Read(0x0C, r, p); }, 1, true,
         [](const cleanCourse& c, const faultKind&) {
             return stopped(c.pendingWrites, c.pendingEntries,
                            HEAD + c.pendingText + "Unable to read the pending list again.\n");
         }},
        // Verifies: [0] the rewrite of 2003, [1] 2004 (its check, or its
        // rewrite), [2] the read-around window 0-8002, [3] its first sector.
        {"read-around window", [](sim::FaultRule r, unsigned p) { return r.on_Ata(0x42).after(p).times(1); }, 2,
         false, [](const cleanCourse& c, const faultKind&) { return verify_Stops(c, 8003); }},
        {"read-around at LBA 0", [](sim::FaultRule r, unsigned p) { return r.on_Ata(0x42).after(p).times(1); }, 3,
         false, [](const cleanCourse& c, const faultKind&) { return verify_Stops(c, c.blocksPerSector); }},
        {"rewrite of 5000: write", [](sim::FaultRule r, unsigned p) { return r.on_Ata(0x35).after(p).times(1); },
         static_cast<unsigned>(course.pendingWrites.size()), true,
         [](const cleanCourse& c, const faultKind& k) {
             return k.needsData ? undisturbed(c) : around_Rewrite_Fails(c, k.rewriteStatus);
         }},
    };
    if (sharedSector)
    {
        // 2004 shares 2003's physical sector: its check fails, so it is
        // rewritten as the list names it, and the clean goes on.
        points.push_back({"check of 2004", [](sim::FaultRule r, unsigned p) { return r.on_Ata(0x42).after(p).times(1); },
                          1, false, [](const cleanCourse&, const faultKind&) {
                              const Entries entries = {{2000, REPAIRED}, {2000, REPAIRED}, {5000, REPAIRED}};
                              return cleanEnd{UTIL_EXIT_NO_ERROR, {{2000, 8}, {2000, 8}, {5000, 8}}, true, entries,
                                              HEAD + error_Found(2003) + attempt(2000, "repaired!") +
                                                  error_Found(2004) + attempt(2000, "repaired!") + AROUND +
                                                  attempt(5000, "repaired!") + "Running DST.\n" +
                                                  bad_LBA_Table(entries) + COMPLETED};
                          }});
    }
    else
    {
        points.push_back({"rewrite of 2004: write", [](sim::FaultRule r, unsigned p) { return r.on_Ata(0x35).after(p).times(1); },
                          1, true, [](const cleanCourse& c, const faultKind& k) {
                              if (k.needsData)
                              {
                                  return undisturbed(c);
                              }
                              return stopped({{2003, 1}}, {{2003, REPAIRED}, {2004, k.rewriteStatus}},
                                             HEAD + error_Found(2003) + attempt(2003, "repaired!") +
                                                 error_Found(2004) + attempt(2004, "failed!"));
                          }});
    }
    return points;
}

void run_Clean_Table(const cleanCourse& course)
{
    {
        SCOPED_TRACE("no fault");
        expect_End(run_Clean(clean_Table_Drive(course.logicalBlockSize), {}), undisturbed(course));
    }
    for (const cleanPoint& point : clean_Points(course))
    {
        for (const faultKind& kind : fault_Kinds())
        {
            if (kind.needsData && !point.carriesData)
            {
                continue;   // no data moves: nothing to cut short
            }
            SCOPED_TRACE(point.name + ": " + kind.name);
            const cleanRun result =
                run_Clean(clean_Table_Drive(course.logicalBlockSize), {point.narrow(kind.rule, point.passes)});
            expect_End(result, point.end(course, kind));
        }
    }
}
} // namespace

TEST(KorvaneCleanFaults, EachFaultAtEachPointOnA512ByteSectorDrive)
{
    run_Clean_Table(course_512());
}

TEST(KorvaneCleanFaults, EachFaultAtEachPointOnA4096ByteSectorDrive)
{
    run_Clean_Table(course_4096());
}

// A medium error the drive reports names the sector to rewrite, wherever it
// lies: reading around 2000, the drive's uncorrectable error at LBA 3 while
// LBAs 0-7 are verified has the physical sector 0-7 rewritten.
TEST(KorvaneCleanFaults, AMediumErrorNamesTheSectorToRewrite)
{
    const cleanCourse c = course_512();
    const Entries entries = {{2000, REPAIRED}, {2004, NOT_REQUIRED}, {0, REPAIRED}, {5000, REPAIRED}};
    const cleanEnd expected{UTIL_EXIT_NO_ERROR, {{2000, 8}, {0, 8}, {5000, 8}}, true, entries,
                            HEAD + c.pendingText + AROUND + attempt(0, "repaired!") + attempt(5000, "repaired!") +
                                "Running DST.\n" + bad_LBA_Table(entries) + COMPLETED};
    expect_End(run_Clean(clean_Table_Drive(512), {sim::ata_Error_Fault(0x51, 0x40).naming(3).on_Ata(0x42).after(3).times(1)}),
               expected);
}

// Sectors written before the clean ends without success keep their record:
// the repair log is written whatever the end. A write the operating system
// refuses, the error limit, a self-test that will not start.
TEST(KorvaneCleanFaults, TheRepairLogKeepsWhatWasWrittenWhateverTheEnd)
{
    const cleanCourse c = course_512();
    const Entries denied = {{2000, REPAIRED}, {2004, NOT_REQUIRED}, {5000, DENIED}};
    const Entries limited = {{2000, REPAIRED}, {2004, NOT_REQUIRED}, {5000, NOT_REPAIRED_TEXT}};
    const Entries all = {{2000, REPAIRED}, {2004, NOT_REQUIRED}, {5000, REPAIRED}};
    const struct
    {
        const char* name;
        std::vector<sim::FaultRule> faults;
        std::vector<std::string> arguments;
        bool refuseSelfTest;
        cleanEnd expected;
    } rows[] = {
        {"the second write is refused",
         {sim::ioctl_Error_Fault(EACCES).on_Ata(0x35).after(1)},
         {},
         false,
         stopped({{2000, 8}}, denied,
                 HEAD + c.pendingText + AROUND + attempt(5000, "access denied!") + "Running DST.\n")},
        // Limit 1: 2003 counts 1; 5000 makes 2, listed and not rewritten.
        {"the error limit",
         {},
         {"--errorLimit", "1"},
         false,
         stopped({{2000, 8}}, limited, HEAD + c.pendingText + AROUND + "\nError Limit 1 reached!\n")},
        {"the self-test will not start",
         {},
         {},
         true,
         stopped({{2000, 8}, {5000, 8}}, all, HEAD + c.pendingText + AROUND + attempt(5000, "repaired!") + "Running DST.\n")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        expect_End(run_Clean(clean_Table_Drive(512), row.faults, row.arguments, row.refuseSelfTest), row.expected);
    }
}

// A drive as the QEMU guest emulates one: no general-purpose logs, no pending
// attribute, no self-test, and reads of chosen sectors aborted (a READ VERIFY
// is not). The clean cannot run its closing self-test: before it reviews a
// log it answers that it cannot clean this drive, writes nothing and keeps
// no log.
TEST(KorvaneCleanFaults, ADriveWithoutListsOrSelfTestIsNotCleaned)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ2000VN004-2E4166", "ZA1BADRD1", "2.5+");
    sim::complete_Images(spec);
    sim::set_Identify_Word(spec.identify, 84, 0x4000);   // no self-test, no general-purpose logging
    sim::set_Identify_Word(spec.identify, 87, 0x4000);
    sim::seal_Identify(spec.identify);
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 100, .worst = 100}}, 0x19);
    spec.smartThresholds = sim::smart_Threshold_Sector({});
    const cleanRun result = run_Clean(spec, {sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x25)});
    expect_End(result, {UTIL_EXIT_OPERATION_NOT_SUPPORTED, {}, false, {},
                        "Korvane Clean\nKorvane Clean is not supported on this device\n"});
}

// ---------------------------------------------------------------------------
// The read-around of an NVMe drive, whose completions name no LBA: the scan's
// verify of one block that ends in Unrecovered Read Error names that block.
// ---------------------------------------------------------------------------
namespace
{
// One result of an NVMe self-test log: byte 0 (the test's code << 4 | its
// result) and the failing LBA, when the result names one.
struct nvmeSelfTest
{
    uint8_t codeAndResult;
    std::optional<uint64_t> failingLba;
};

// The self-test log (06h): no test running, these results newest first.
// A result naming an LBA gives it with the namespace (1) and the status it
// met, Unrecovered Read Error (2h/81h), all four marked valid.
sim::Bytes nvme_Self_Test_Log(const std::vector<nvmeSelfTest>& results)
{
    sim::Bytes log(564, 0);
    for (size_t index = 0; index < results.size(); ++index)
    {
        const size_t at = 4 + 28 * index;
        log[at] = results[index].codeAndResult;
        sim::put_Le_Bytes(log, at + 4, 1200 - index, 8);   // power-on hours
        if (results[index].failingLba.has_value())
        {
            log[at + 1] = 2;      // segment 2, the read scan
            log[at + 2] = 0x0F;   // NSID, FLBA, SCT and SC valid
            sim::put_Le_Bytes(log, at + 12, 1, 4);
            sim::put_Le_Bytes(log, at + 16, *results[index].failingLba, 8);
            log[at + 24] = 0x02;
            log[at + 25] = 0x81;
        }
    }
    return log;
}

constexpr uint8_t SHORT_FAILED_SEGMENT = 0x17;   // short test, completed with a failed segment
constexpr uint8_t SHORT_PASSED = 0x10;

// The NAS line's NVMe drive formatted in blocks of this size (its physical
// sector one block): its last short self-test failed reading block 2003.
sim::SimDriveSpec nvme_Clean_Drive(uint32_t blockSize)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("ZQ1000VN0A1", "NVCLEAN01", "NV01");
    spec.logicalBlockSize = blockSize;
    spec.physicalBlockSize = blockSize;
    spec.maxLba = blockSize == 512 ? 1953525167 : 244190645;
    sim::complete_Images(spec);
    spec.nvmeLogPages[0x06] = nvme_Self_Test_Log({{SHORT_FAILED_SEGMENT, 2003}});
    return spec;
}

// Block 2003 unreadable; the next short self-test passes; these faults.
cleanRun run_Nvme_Clean(uint32_t blockSize, const std::vector<sim::FaultRule>& faults)
{
    return run_Clean_On("/dev/nvme0n1", nvme_Clean_Drive(blockSize), [&](sim::SimDrive& drive) {
        drive.unreadableLbas = {2003};
        drive.nextSelfTestResultsPages = {
            nvme_Self_Test_Log({{SHORT_PASSED, std::nullopt}, {SHORT_FAILED_SEGMENT, 2003}})};
        for (const sim::FaultRule& fault : faults)
        {
            drive.add_Fault(fault);
        }
    });
}

// The clean's verifies are NVMe Reads (the drive has no Verify command): [0]
// the window 0-7002 around 2003, then one block at a time from 0, [2004]
// block 2003.
sim::FaultRule on_Nvme_Read(sim::FaultRule rule, unsigned passes)
{
    return rule.on_Nvme_Io(0x02).after(passes).times(1);
}

cleanEnd nvme_Verify_Stops(uint64_t first, uint32_t blocks)
{
    return {UTIL_EXIT_OPERATION_FAILURE, {}, false, {},
            std::string(HEAD) + AROUND + "Verify of " + std::to_string(blocks) + " LBAs from LBA " +
                std::to_string(first) + " failed without a medium error naming one of them.\nKorvane Clean Failed!\n"};
}
} // namespace

// Block 2003 is read around: the window 0-7002 fails with Unrecovered Read
// Error, the scan's verify of block 2003 fails with it too and names it;
// block 2003 alone is rewritten, the self-test passes, exit 0. The same on
// both formats.
TEST(KorvaneCleanNvme, TheScanNamesTheUnreadableBlock)
{
    for (const uint32_t blockSize : {512u, 4096u})
    {
        SCOPED_TRACE(blockSize);
        const Entries entries = {{2003, REPAIRED}};
        expect_End(run_Nvme_Clean(blockSize, {}),
                   {UTIL_EXIT_NO_ERROR, {{2003, 1}}, true, entries,
                    std::string(HEAD) + AROUND + attempt(2003, "repaired!") + "Running DST.\n" +
                        bad_LBA_Table(entries) + COMPLETED});
    }
}

// A verify that fails without a medium error names nothing, in the window or
// at block 2003 itself: an abort the host asked for, a time-out, a failed
// ioctl, another media status (a write fault). The clean stops, nothing
// written, no repair log.
TEST(KorvaneCleanNvme, AVerifyThatFailsOtherwiseNamesNothing)
{
    const struct
    {
        const char* name;
        sim::FaultRule fault;
    } kinds[] = {
        {"command abort requested", sim::nvme_Status_Fault(0, 0x07)},
        {"time-out", sim::timeout_Fault()},
        {"failed ioctl", sim::ioctl_Error_Fault(EIO)},
        {"write fault", sim::nvme_Status_Fault(2, 0x80)},
    };
    for (const uint32_t blockSize : {512u, 4096u})
    {
        for (const auto& kind : kinds)
        {
            {
                SCOPED_TRACE(std::to_string(blockSize) + ", the window: " + kind.name);
                expect_End(run_Nvme_Clean(blockSize, {on_Nvme_Read(kind.fault, 0)}), nvme_Verify_Stops(0, 7003));
            }
            {
                SCOPED_TRACE(std::to_string(blockSize) + ", block 2003: " + kind.name);
                expect_End(run_Nvme_Clean(blockSize, {on_Nvme_Read(kind.fault, 2004)}), nvme_Verify_Stops(2003, 1));
            }
        }
    }
}

// The SAS drive's background scan names one unreadable LBA. Its window fails,
// and the scan's verify of the physical sector that holds the LBA meets the
// medium error, which names that sector whether the sense names the LBA in
// its INFORMATION field or names no LBA at all: that sector alone is
// rewritten, exit 0. On a drive whose lowest aligned LBA is 7 the scan
// verifies LBAs 0-6 (the partial first sector), then 7-14, which holds 10.
TEST(KorvaneCleanScsi, AMediumErrorNamesTheSectorWithOrWithoutItsLba)
{
    const struct
    {
        const char* name;
        uint16_t lowestAligned;
        bool unnamed;
        uint8_t lbaHigh;   // the scan result's LBA, bits 15:8 and 7:0
        uint8_t lbaLow;
        uint64_t unreadable;
        Writes writes;
        const char* log;
    } rows[] = {
        {"sense naming 5003", 0, false, 0x13, 0x8B, 5003, {{5000, 8}}, "5000,Repaired\n"},
        {"sense without INFORMATION, 5003", 0, true, 0x13, 0x8B, 5003, {{5000, 8}}, "5000,Repaired\n"},
        {"sense without INFORMATION, lowest aligned LBA 7, LBA 10", 7, true, 0x00, 0x0A, 10, {{7, 8}},
         "7,Repaired\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.lowestAlignedLba = row.lowestAligned;
        // Background Scan Results: the scan status, then one medium error at the row's LBA.
        spec.scsiLogPages[0x1500] = {0x15, 0x00, 0x00, 0x28, 0x00, 0x00, 0x03, 0x0C, 0,    0,    0, 0, 0, 0, 0,
                                     0,    0,    0,    0,    0,    0x00, 0x01, 0x03, 0x14, 0,    0, 0, 120,
                                     0x13, 0x11, 0x00, 0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
                                     row.lbaHigh, row.lbaLow};
        const cleanRun result = run_Clean_On("/dev/sg0", spec, [&row](sim::SimDrive& drive) {
            drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
            drive.unreadableLbas = {row.unreadable};
            drive.unreadableUnnamed = row.unnamed;
        });
        EXPECT_EQ(result.run.status, UTIL_EXIT_NO_ERROR) << result.text;
        EXPECT_EQ(result.writes, row.writes);
        EXPECT_EQ(result.log, std::string("Error Address,Repair Status\n") + row.log);
    }
}

// The maker's SATA drive whose LBA 0 lies one block into its physical sector
// (lowest aligned LBA 7; the last LBA 7814037167 alone in the last sector):
// its pending list names LBAs 3 and 5 of the partial first sector (0-6) and
// the last LBA. LBA 3 has the sector 0-6 rewritten once, 5 then reads and is
// not rewritten again, and the last LBA is rewritten alone: the repair log
// and the report name 0, 5 and 7814037167, exit 0.
TEST(KorvaneCleanPartialSectors, EachIsRewrittenOnceAndNamed)
{
    constexpr uint64_t TOP = 7814037167;
    sim::SimDriveSpec spec = clean_Table_Drive(512);
    spec.maxLba = TOP;
    spec.lowestAlignedLba = 7;
    spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log({{9, 3}, {9, 5}, {9, TOP}});
    spec.identify.clear();   // built again for this geometry
    sim::complete_Images(spec);
    const cleanRun result = run_Clean_On("/dev/sg0", spec, [](sim::SimDrive& drive) {
        drive.unreadableLbas = {3, 5, TOP};
        drive.nextSelfTestScripts = {{0x00}};
    });
    const Entries entries = {{0, REPAIRED}, {5, NOT_REQUIRED}, {TOP, REPAIRED}};
    expect_End(result, {UTIL_EXIT_NO_ERROR, {{0, 7}, {TOP, 1}}, true, entries,
                        std::string(HEAD) + error_Found(3) + attempt(0, "repaired!") + error_Found(TOP) +
                            attempt(TOP, "repaired!") + AROUND + "Running DST.\n" + bad_LBA_Table(entries) +
                            COMPLETED});
}

// ---------------------------------------------------------------------------
// What the drive's own pending count, its pages and its self-test support
// tell the clean and --plba.
// ---------------------------------------------------------------------------
namespace
{
constexpr const char* PLBA_DONE = "Defect list file created successfully.\n";

// The NAS drive with attribute 197 counting `counted` and a pending log of
// these entries (none: no log 0Ch at all).
sim::SimDriveSpec counted_Drive(uint64_t counted, const std::vector<std::pair<uint32_t, uint64_t>>& pending)
{
    sim::SimDriveSpec spec = sata_With_Pending(pending);
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
                                             {.id = 197, .flags = 0x12, .current = 100, .worst = 100, .raw = counted}});
    if (pending.empty())
    {
        spec.ataLogs.erase(0x0C);
    }
    return spec;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    {
        ++found;
    }
    return found;
}
} // namespace

// A drive that counts more pending sectors than its pending list names says
// so in one line, in --plba and in the clean alike; their ends stay as they
// were. A count equal to the list's entries is no warning, one more is.
// Attribute 197 keeps its count in raw bytes 0-3, whatever bytes 4-5 hold:
// bytes 0-3 of all ones (FFFFFFFFh, the whole 48-bit field of all ones
// among them) are no count and warn of nothing; FFFFFFFEh is a count.
TEST(PendingCount, SectorsTheDriveCountsThatNoListNames)
{
    struct row
    {
        const char* name;
        uint64_t counted;
        std::vector<std::pair<uint32_t, uint64_t>> pending;
        std::string warning;   // empty: none
        Writes writes;
    } rows[] = {
        {"counted, no pending log", 2, {}, "Warning: the drive counts 2 pending sectors that no pending list names.\n",
         {}},
        {"counted and listed alike", 2, {{9, 2003}, {9, 2004}}, "", {{2000, 8}}},
        {"one more counted than listed", 3, {{9, 2003}, {9, 2004}},
         "Warning: the drive counts 1 pending sector that no pending list names.\n", {{2000, 8}}},
        {"the 48-bit raw field all ones", UINT64_C(0x0000FFFFFFFFFFFF), {{9, 2003}, {9, 2004}}, "", {{2000, 8}}},
        {"every raw byte FFh", UINT64_C(0x00FFFFFFFFFFFFFF), {{9, 2003}, {9, 2004}}, "", {{2000, 8}}},
        {"the 32-bit count all ones", UINT64_C(0xFFFFFFFF), {{9, 2003}, {9, 2004}}, "", {{2000, 8}}},
        {"the largest count", UINT64_C(0xFFFFFFFE), {{9, 2003}, {9, 2004}},
         "Warning: the drive counts 4294967292 pending sectors that no pending list names.\n", {{2000, 8}}},
        {"count 2 beside 01h in byte 4", UINT64_C(0x0100000002), {{9, 2003}, {9, 2004}}, "", {{2000, 8}}},
        {"count 3 beside 01h in byte 4", UINT64_C(0x0100000003), {{9, 2003}, {9, 2004}},
         "Warning: the drive counts 1 pending sector that no pending list names.\n", {{2000, 8}}},
        {"count 3 beside vendor bits in byte 5", UINT64_C(0xA50000000003), {{9, 2003}, {9, 2004}},
         "Warning: the drive counts 1 pending sector that no pending list names.\n", {{2000, 8}}},
        {"bytes 0-3 all ones beside other bytes 4-5", UINT64_C(0x0000AB12FFFFFFFF), {{9, 2003}, {9, 2004}}, "",
         {{2000, 8}}},
        {"the 48-bit raw field one short of all ones", UINT64_C(0x0000FFFFFFFFFFFE), {{9, 2003}, {9, 2004}},
         "Warning: the drive counts 4294967292 pending sectors that no pending list names.\n", {{2000, 8}}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDrive& drive = host.add_Drive(counted_Drive(r.counted, r.pending));
        const tRun listed = run_Orvik({"-d", "/dev/sg0", "--plba", "--outputPath", folder, "-v", "1"});
        EXPECT_EQ(listed.status, UTIL_EXIT_NO_ERROR);
        EXPECT_EQ(occurrences(listed.out, PLBA_DONE), 1u);
        EXPECT_EQ(occurrences(listed.out, "Warning: the drive counts"), r.warning.empty() ? 0u : 1u) << listed.out;
        if (!r.warning.empty())
        {
            EXPECT_LT(listed.out.find(r.warning), listed.out.find(PLBA_DONE)) << listed.out;
        }

        drive.unreadableLbas = {2003, 2004};
        drive.nextSelfTestScripts = {{0x00}};
        const tRun cleaned = run_Orvik(
            {"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", folder, "-v", "1"});
        EXPECT_EQ(cleaned.status, UTIL_EXIT_NO_ERROR) << cleaned.out;
        EXPECT_EQ(occurrences(cleaned.out, "Warning: the drive counts"), r.warning.empty() ? 0u : 1u) << cleaned.out;
        if (!r.warning.empty())
        {
            EXPECT_NE(cleaned.out.find("Reviewing Logs.\n" + r.warning), std::string::npos) << cleaned.out;
        }
        Writes written;
        for (const auto& write : drive.writes)
        {
            written.emplace_back(write.lba, write.blocks);
        }
        EXPECT_EQ(written, r.writes);
    }
}

// A USB-bridged SATA drive of the maker that cannot run a self-test, the
// clean's last step: it is not cleaned at all, its listed pending sectors
// are not written, and no repair log is kept.
TEST(KorvaneCleanSupport, ABridgedDriveWithoutSelfTestIsNotWrittenAtAll)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDriveSpec spec = sim::usb_Sata_Hdd();
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
                                             {.id = 197, .flags = 0x12, .current = 100, .worst = 100, .raw = 2}});
    spec.ataLogs[0x0C] = sim::ata_Pending_Defects_Log({{9, 2003}, {9, 3003}});
    sim::complete_Images(spec);
    sim::set_Identify_Word(spec.identify, 84, 0x6161);   // logs kept, no self-test
    sim::set_Identify_Word(spec.identify, 87, 0x6161);
    sim::seal_Identify(spec.identify);
    sim::SimDrive& drive = host.add_Drive(spec);
    drive.unreadableLbas = {2003, 3003};
    const tRun run = run_Orvik(
        {"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", folder, "-v", "1"});
    EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED) << run.out;
    EXPECT_NE(run.out.find("Korvane Clean\nKorvane Clean is not supported on this device\n"), std::string::npos)
        << run.out;
    EXPECT_TRUE(drive.writes.empty());
    EXPECT_TRUE(drive.selfTestCommands.empty());
    EXPECT_EQ(file_With(folder, "_KORVANE_REPAIR_LOG_"), "");
}

// SAS pending pages that come back whole: one without its count parameter
// answers with its defects (one a pass, as the walk takes one defect where
// no count says more; the drive drops a rewritten one, so the next pass
// takes the next), a header alone names none. A drive that lists page code
// 15h for its pending defects but refuses the background scan results
// (15h/00h) is cleaned without that list.
TEST(KorvaneCleanScsiPages, WholePagesAndARefusedBackgroundScan)
{
    const sim::Bytes defect5003 = {0, 1, 0x03, 12, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0x13, 0x8B};
    const sim::Bytes defect6003 = {0, 2, 0x03, 12, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0x17, 0x73};
    const auto page_Of = [](std::initializer_list<sim::Bytes> parameters) {
        sim::Bytes page = {0x55, 0x01, 0, 0};
        for (const sim::Bytes& parameter : parameters)
        {
            page.insert(page.end(), parameter.begin(), parameter.end());
        }
        sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
        return page;
    };
    struct row
    {
        const char* name;
        sim::Bytes pending;
        bool refusedScan;
        std::vector<uint8_t> listFile;   // the entries of the pending list file, 16 bytes each
        Writes writes;
        std::string log;
    } rows[] = {
        {"defects without a count", page_Of({defect5003, defect6003}), false,
         {0x8B, 0x13, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         {{5000, 8}, {6000, 8}},
         "Error Address,Repair Status\n5000,Repaired\n6000,Repaired\n"},
        {"the header alone", page_Of({}), false, {}, {}, "Error Address,Repair Status\n"},
        // 6003 lies in the read-around window of 5000: the clean got that far.
        {"the background scan refused", page_Of({{0, 0, 0x03, 4, 0, 0, 0, 1}, defect5003}), true,
         {0x8B, 0x13, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         {{5000, 8}, {6000, 8}},
         "Error Address,Repair Status\n5000,Repaired\n6000,Repaired\n"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1501] = r.pending;
        if (r.refusedScan)
        {
            spec.scsiLogPages[0x1500] = {0x15, 0x00, 0x00, 0x00};   // listed, never given
        }
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
        if (r.refusedScan)
        {
            drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Log_Sense(0x15, 0x00));
        }
        const tRun listed = run_Orvik({"-d", "/dev/sg0", "--plba", "--outputPath", folder, "-v", "1"});
        EXPECT_EQ(listed.status, UTIL_EXIT_NO_ERROR) << listed.out;
        EXPECT_NE(listed.out.find(PLBA_DONE), std::string::npos) << listed.out;
        const std::string file = read_File(file_With(folder, "_DEFECT_LIST_"));
        EXPECT_EQ(file.size(), 48u + r.listFile.size());
        if (file.size() >= 48)
        {
            EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32, file.end() - 16), r.listFile);
        }

        drive.unreadableLbas = {5003, 6003};
        drive.nextSelfTestScripts = {{0x00}};
        const tRun cleaned = run_Orvik(
            {"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", folder, "-v", "1"});
        EXPECT_EQ(cleaned.status, UTIL_EXIT_NO_ERROR) << cleaned.out;
        Writes written;
        for (const auto& write : drive.writes)
        {
            written.emplace_back(write.lba, write.blocks);
        }
        EXPECT_EQ(written, r.writes);
        EXPECT_EQ(read_File(file_With(folder, "_KORVANE_REPAIR_LOG_")), r.log);
    }
}

// ---------------------------------------------------------------------------
// Pending LBAs a clean leaves as the drive lists them: past the error limit
// (a limit of 0 is passed by the first one) or past the drive's last LBA.
// Each is named in one line whatever the verbosity; the clean then ends as
// at the limit, with its failure, and never says it found no bad LBA or
// completed successfully.
// ---------------------------------------------------------------------------
namespace
{
using Pending = std::vector<std::pair<uint32_t, uint64_t>>;

constexpr uint64_t LAST_LBA = 7814037167;   // of the NAS drives, 512-byte sectors in 4096-byte ones

// The maker's NAS SAS drive whose pending defects page counts and lists
// these (hours, LBA) entries.
sim::SimDriveSpec sas_With_Pending(const Pending& pending)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::Bytes page = {0x55, 0x01, 0, 0, 0, 0, 0x03, 4, 0, 0, 0, 0};
    sim::put_Be_Bytes(page, 8, pending.size(), 4);
    uint16_t code = 1;
    for (const auto& [hours, lba] : pending)
    {
        sim::Bytes parameter = {0, 0, 0x03, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        sim::put_Be_Bytes(parameter, 0, code++, 2);
        sim::put_Be_Bytes(parameter, 4, hours, 4);
        sim::put_Be_Bytes(parameter, 8, lba, 8);
        page.insert(page.end(), parameter.begin(), parameter.end());
    }
    sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
    spec.scsiLogPages[0x1501] = page;
    return spec;
}

// What the run printed after the line that names the drive (at verbosity 0
// neither the banner nor that line is printed: all of it), the repair log's
// path shown as PATH.
std::string after_Device_Line(std::string out, const std::string& path)
{
    const size_t line = out.find("\n/dev/sg0 - ");
    const size_t end = line == std::string::npos ? std::string::npos : out.find('\n', line + 1);
    if (end != std::string::npos)
    {
        out = out.substr(end + 1);
    }
    if (!path.empty())
    {
        for (size_t at = out.find(path); at != std::string::npos; at = out.find(path))
        {
            out.replace(at, path.size(), "PATH");
        }
    }
    return out;
}

// The background scan results page of a SAS drive: the scan status
// (parameter 0000h), then one medium error (sense key 3, ASC 11h) at the LBA
// (result bytes 16-23).
sim::Bytes background_Scan_Naming(uint64_t lba)
{
    sim::Bytes page = {0x15, 0x00, 0x00, 0x28, 0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0x00, 0x01, 0x03, 0x14, 0, 0, 0, 120, 0x13, 0x11, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0};
    sim::put_Be_Bytes(page, 36, lba, 8);
    return page;
}

// The maker's NAS drive (SAS or ATA) whose pending list names these LBAs. A
// suspect other than UINT64_MAX is named by the self-test log of the ATA
// drive, by the background scan of the SAS one.
sim::SimDriveSpec listed_Drive(bool sas, const Pending& pending, uint64_t suspect = UINT64_MAX)
{
    sim::SimDriveSpec spec = sas ? sas_With_Pending(pending) : sata_With_Pending(pending);
    if (suspect != UINT64_MAX && sas)
    {
        spec.scsiLogPages[0x1500] = background_Scan_Naming(suspect);
    }
    else if (suspect != UINT64_MAX)
    {
        spec.ataLogs[0x07] = sim::ata_Extended_Self_Test_Log(0x70, suspect);
    }
    return spec;
}

// The clean of the drive, with the error limit and verbosity given, after
// `prepare` has set the drive's state; the closing self-test passes.
cleanRun run_Drive_Clean(sim::SimDriveSpec spec, bool sas, const std::function<void(sim::SimDrive&)>& prepare,
                         const std::string& limit, const std::string& verbosity)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDrive& drive = host.add_Drive(std::move(spec));
    if (sas)
    {
        drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
    }
    prepare(drive);
    drive.nextSelfTestScripts = {{0x00}};
    cleanRun result;
    result.run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", folder,
                            "--errorLimit", limit, "-v", verbosity});
    for (const auto& write : drive.writes)
    {
        result.writes.emplace_back(write.lba, write.blocks);
    }
    const std::string path = file_With(folder, "_KORVANE_REPAIR_LOG_");
    result.log = path.empty() ? "" : read_File(path);
    result.text = after_Device_Line(result.run.out, path);
    return result;
}

// The clean of a drive whose listed LBAs on the drive are unreadable.
cleanRun run_Listed_Clean(bool sas, const Pending& pending, const std::string& limit, const std::string& verbosity,
                          uint64_t suspect = UINT64_MAX)
{
    const auto unreadable = [&pending](sim::SimDrive& drive) {
        for (const auto& [hours, lba] : pending)
        {
            if (lba <= LAST_LBA)
            {
                drive.unreadableLbas.insert(lba);
            }
        }
    };
    return run_Drive_Clean(listed_Drive(sas, pending, suspect), sas, unreadable, limit, verbosity);
}

std::string left_By_Limit(uint64_t lba)
{
    return "Pending LBA " + std::to_string(lba) + " is left by the error limit: not rewritten.\n";
}

std::string past_Last_Lba(uint64_t lba)
{
    return "Pending LBA " + std::to_string(lba) + " lies past the drive's last LBA " + std::to_string(LAST_LBA) +
           ": not rewritten.\n";
}

std::string rewritten(uint64_t lba, uint64_t aligned)
{
    return error_Found(lba) + attempt(aligned, "repaired!");
}

// The end at the limit, at verbosity 1: the limit line, the table, the
// failure, and the repair log's line when a sector was written.
std::string limit_End(int limit, const Entries& entries, bool logged)
{
    return "\nError Limit " + std::to_string(limit) + " reached!\n" + bad_LBA_Table(entries) +
           "Korvane Clean Failed!\n" + (logged ? "Output - PATH.\n" : "");
}

std::string completed(const Entries& entries)
{
    return AROUND + std::string("Running DST.\n") + bad_LBA_Table(entries) + COMPLETED;
}
} // namespace

TEST(KorvaneCleanLeftLbas, TheErrorLimitAndTheLastLbaEndTheCleanInFailure)
{
    const std::string completedQuietly = "Korvane Clean completed. Now writing the results in log file.\n";
    // 2003, then `readable` LBAs of its physical sector 2000-2007 (readable
    // once it is rewritten: "Repair Not Required"), then 3003.
    const auto neighbour = [](size_t index) { return uint64_t{2000} + index % 7 + (index % 7 < 3 ? 0 : 1); };
    const auto filling = [&neighbour](size_t readable) {
        Pending pending = {{9, 2003}};
        for (size_t index = 0; index < readable; ++index)
        {
            pending.emplace_back(9, neighbour(index));
        }
        pending.emplace_back(9, 3003);
        return pending;
    };
    const auto filled = [&neighbour](size_t readable) {
        Entries entries = {{2000, REPAIRED}};
        for (size_t index = 0; index < readable; ++index)
        {
            entries.emplace_back(neighbour(index), NOT_REQUIRED);
        }
        return entries;
    };
    const struct
    {
        const char* name;
        Pending pending;
        const char* limit;
        const char* verbosity;
        eUtilityExitCode status;
        Writes writes;
        Entries logged;     // the repair log's lines; none: no log
        std::string text;   // from the line after the drive's
        bool sasOnly = false;   // a list longer than the ATA log's page of 31 entries
    } rows[] = {
        // One pending LBA: limit 0 is passed by it, limit 1 holds it.
        {"one LBA, limit 0", {{9, 2003}}, "0", "1", UTIL_EXIT_OPERATION_FAILURE, {}, {},
         HEAD + left_By_Limit(2003) + limit_End(0, {{2003, NOT_REPAIRED_TEXT}}, false)},
        {"one LBA, limit 1", {{9, 2003}}, "1", "1", UTIL_EXIT_NO_ERROR, {{2000, 8}}, {{2000, REPAIRED}},
         HEAD + rewritten(2003, 2000) + completed({{2000, REPAIRED}})},
        // Two: limit 1 rewrites the first and leaves the second, limit 2 holds both.
        {"two LBAs, limit 0", {{9, 2003}, {9, 3003}}, "0", "1", UTIL_EXIT_OPERATION_FAILURE, {}, {},
         HEAD + left_By_Limit(2003) + left_By_Limit(3003) + limit_End(0, {{2003, NOT_REPAIRED_TEXT}}, false)},
        {"two LBAs, limit 1", {{9, 2003}, {9, 3003}}, "1", "1", UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}},
         {{2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}},
         HEAD + rewritten(2003, 2000) + left_By_Limit(3003) +
             limit_End(1, {{2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}}, true)},
        {"two LBAs, limit 2", {{9, 2003}, {9, 3003}}, "2", "1", UTIL_EXIT_NO_ERROR, {{2000, 8}, {3000, 8}},
         {{2000, REPAIRED}, {3000, REPAIRED}},
         HEAD + rewritten(2003, 2000) + rewritten(3003, 3000) + completed({{2000, REPAIRED}, {3000, REPAIRED}})},
        // "1l": one per logical block of a physical sector, 8 here.
        {"two LBAs, limit 1 per logical block", {{9, 2003}, {9, 3003}}, "1l", "1", UTIL_EXIT_NO_ERROR,
         {{2000, 8}, {3000, 8}}, {{2000, REPAIRED}, {3000, REPAIRED}},
         HEAD + rewritten(2003, 2000) + rewritten(3003, 3000) + completed({{2000, REPAIRED}, {3000, REPAIRED}})},
        // Left at the limit: what follows in a sector rewritten already is not.
        {"a third LBA in the first one's sector", {{9, 2003}, {9, 3003}, {9, 2004}}, "1", "1",
         UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}}, {{2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}},
         HEAD + rewritten(2003, 2000) + left_By_Limit(3003) +
             limit_End(1, {{2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}}, true)},
        // ... and what follows in the sector of one the limit left is left too.
        {"two LBAs of one sector left", {{9, 2003}, {9, 3000}, {9, 3003}}, "1", "1", UTIL_EXIT_OPERATION_FAILURE,
         {{2000, 8}}, {{2000, REPAIRED}, {3000, NOT_REPAIRED_TEXT}},
         HEAD + rewritten(2003, 2000) + left_By_Limit(3000) + left_By_Limit(3003) +
             limit_End(1, {{2000, REPAIRED}, {3000, NOT_REPAIRED_TEXT}}, true)},
        // The repair list (16 entries per LBA of the limit) full ends the
        // clean as the limit does: at a listed LBA that verifies (limit 1:
        // the 16th readable one), and at a bad one while the count is below
        // the limit (limit 2: 3003 after 31 readable ones, a list only the
        // SAS page holds); 3003 is left.
        {"the repair list full at a readable LBA", filling(16), "1", "1", UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}},
         filled(15), HEAD + rewritten(2003, 2000) + left_By_Limit(3003) + limit_End(1, filled(15), true)},
        {"the repair list full below the limit", filling(31), "2", "1", UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}},
         filled(31), HEAD + rewritten(2003, 2000) + left_By_Limit(3003) + limit_End(2, filled(31), true), true},
        // The last LBA lies on the drive: the limit leaves it, at the limit
        // and after it.
        {"the last LBA, limit 0", {{9, LAST_LBA}}, "0", "1", UTIL_EXIT_OPERATION_FAILURE, {}, {},
         HEAD + left_By_Limit(LAST_LBA) + limit_End(0, {{LAST_LBA, NOT_REPAIRED_TEXT}}, false)},
        {"the last LBA after the limit", {{9, 2003}, {9, 3003}, {9, LAST_LBA}}, "1", "1",
         UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}}, {{2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}},
         HEAD + rewritten(2003, 2000) + left_By_Limit(3003) + left_By_Limit(LAST_LBA) +
             limit_End(1, {{2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}}, true)},
        // One past the last LBA after the one the limit leaves is named as
        // past it, not as left by the limit: at the limit and after it.
        {"one past the last LBA at the limit", {{9, 2003}, {9, LAST_LBA + 1}}, "0", "1",
         UTIL_EXIT_OPERATION_FAILURE, {}, {},
         HEAD + left_By_Limit(2003) + past_Last_Lba(LAST_LBA + 1) +
             limit_End(0, {{2003, NOT_REPAIRED_TEXT}}, false)},
        {"one past the last LBA after the limit", {{9, 2003}, {9, 3003}, {9, LAST_LBA + 1}}, "1", "1",
         UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}}, {{2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}},
         HEAD + rewritten(2003, 2000) + left_By_Limit(3003) + past_Last_Lba(LAST_LBA + 1) +
             limit_End(1, {{2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}}, true)},
        // Verbosity 0: only the lines that name what was left, or the result line.
        {"two LBAs, limit 0, quiet", {{9, 2003}, {9, 3003}}, "0", "0", UTIL_EXIT_OPERATION_FAILURE, {}, {},
         left_By_Limit(2003) + left_By_Limit(3003)},
        {"two LBAs, limit 2, quiet", {{9, 2003}, {9, 3003}}, "2", "0", UTIL_EXIT_NO_ERROR, {{2000, 8}, {3000, 8}},
         {{2000, REPAIRED}, {3000, REPAIRED}}, completedQuietly},
        // Past the last LBA: named and left, at verbosity 1 and 0.
        {"past the last LBA", {{9, LAST_LBA + 1}}, "50", "1", UTIL_EXIT_OPERATION_FAILURE, {}, {},
         HEAD + past_Last_Lba(LAST_LBA + 1) + "Korvane Clean Failed!\n"},
        {"past the last LBA, quiet", {{9, LAST_LBA + 1}}, "50", "0", UTIL_EXIT_OPERATION_FAILURE, {}, {},
         past_Last_Lba(LAST_LBA + 1)},
        // Beside one on the drive: that one is rewritten and kept in the log.
        {"one on the drive, one past it", {{9, 2003}, {9, LAST_LBA + 1}}, "50", "1", UTIL_EXIT_OPERATION_FAILURE,
         {{2000, 8}}, {{2000, REPAIRED}},
         HEAD + rewritten(2003, 2000) + past_Last_Lba(LAST_LBA + 1) + bad_LBA_Table({{2000, REPAIRED}}) +
             FAILED_WITH_LOG},
        {"one on the drive, one past it, quiet", {{9, 2003}, {9, LAST_LBA + 1}}, "50", "0",
         UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}}, {{2000, REPAIRED}}, past_Last_Lba(LAST_LBA + 1)},
    };
    for (const bool sas : {false, true})
    {
        for (const auto& row : rows)
        {
            if (row.sasOnly && !sas)
            {
                continue;
            }
            SCOPED_TRACE(std::string(sas ? "SAS, " : "ATA, ") + row.name);
            const cleanRun result = run_Listed_Clean(sas, row.pending, row.limit, row.verbosity);
            EXPECT_EQ(result.run.status, row.status) << result.run.out;
            EXPECT_EQ(result.writes, row.writes);
            EXPECT_EQ(result.log, row.logged.empty() ? "" : log_Text(row.logged));
            EXPECT_EQ(result.text, row.text + "\n");   // the run ends with an empty line
        }
    }
}

// A suspect LBA of another list than the pending one (the self-test log of
// the ATA drive, the background scan of the SAS one) past the drive's last
// LBA is named whatever the verbosity, and the clean ends in failure after
// its pending stage, without the read-around and the self-test: never "No
// bad LBAs detected" or "completed successfully". The repair log keeps the
// sector the pending stage rewrote. A suspect at the last LBA is read around.
TEST(KorvaneCleanLeftLbas, ASuspectPastTheLastLbaEndsTheCleanInFailure)
{
    const auto past = [](bool sas, uint64_t lba) {
        return std::string(sas ? "Background scan" : "Self-test") + " LBA " + std::to_string(lba) +
               " lies past the drive's last LBA " + std::to_string(LAST_LBA) + ": not read around.\n";
    };
    const struct
    {
        const char* name;
        Pending pending;
        uint64_t suspect;
        const char* verbosity;
        eUtilityExitCode status;
        Writes writes;
        Entries logged;
        bool named;   // the suspect's line comes after the head
        std::string rest;   // what follows it
    } rows[] = {
        {"at the last LBA", {{9, 2003}}, LAST_LBA, "1", UTIL_EXIT_NO_ERROR, {{2000, 8}}, {{2000, REPAIRED}}, false,
         rewritten(2003, 2000) + completed({{2000, REPAIRED}})},
        {"one past it, beside a pending LBA", {{9, 2003}}, LAST_LBA + 1, "1", UTIL_EXIT_OPERATION_FAILURE,
         {{2000, 8}}, {{2000, REPAIRED}}, true,
         rewritten(2003, 2000) + bad_LBA_Table({{2000, REPAIRED}}) + FAILED_WITH_LOG},
        {"one past it, beside a pending LBA, quiet", {{9, 2003}}, LAST_LBA + 1, "0", UTIL_EXIT_OPERATION_FAILURE,
         {{2000, 8}}, {{2000, REPAIRED}}, true, ""},
        {"one past it, alone", {}, LAST_LBA + 1, "1", UTIL_EXIT_OPERATION_FAILURE, {}, {}, true,
         "Korvane Clean Failed!\n"},
        {"one past it, alone, quiet", {}, LAST_LBA + 1, "0", UTIL_EXIT_OPERATION_FAILURE, {}, {}, true, ""},
    };
    for (const bool sas : {false, true})
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::string(sas ? "SAS, " : "ATA, ") + row.name);
            const cleanRun result = run_Listed_Clean(sas, row.pending, "50", row.verbosity, row.suspect);
            EXPECT_EQ(result.run.status, row.status) << result.run.out;
            EXPECT_EQ(result.writes, row.writes);
            EXPECT_EQ(result.log, row.logged.empty() ? "" : log_Text(row.logged));
            const bool quiet = std::string(row.verbosity) == "0";
            const std::string expected =
                (quiet ? "" : HEAD) + (row.named ? past(sas, row.suspect) : "") + row.rest;
            EXPECT_EQ(result.text, expected + "\n");   // the run ends with an empty line
        }
    }
}
// A SAS drive's lists of log pages (page 00h, subpages 00h and FFh) are read
// before the pages they list: one that could not be read (a time-out) leaves
// its page unknown, and the clean stops with nothing written, never leaving
// the pending defects (15h/01h, listed in the subpage list) or the
// background scan (15h/00h, in the page list) out as absent. A list the drive
// refuses lists nothing: the clean goes on without that page.
TEST(KorvaneCleanScsiPages, AListOfPagesThatCouldNotBeReadStopsTheClean)
{
    const struct
    {
        const char* name;
        sim::FaultRule fault;
        eUtilityExitCode status;
        Writes writes;
        std::string text;
    } rows[] = {
        {"subpage list timed out", sim::timeout_Fault().on_Log_Sense(0x00, 0xFF), UTIL_EXIT_OPERATION_FAILURE, {},
         "Unable to read the pending list.\nKorvane Clean Failed!\n"},
        {"page list timed out", sim::timeout_Fault().on_Log_Sense(0x00, 0x00), UTIL_EXIT_OPERATION_FAILURE, {},
         "Unable to read the background scan results.\nKorvane Clean Failed!\n"},
        {"page list refused", sim::sense_Fault(0x05, 0x24, 0x00).on_Log_Sense(0x00, 0x00), UTIL_EXIT_NO_ERROR,
         {{2000, 8}}, rewritten(2003, 2000) + completed({{2000, REPAIRED}})},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDriveSpec spec = sas_With_Pending({{9, 2003}});
        spec.scsiLogPages[0x1500] = background_Scan_Naming(30003);
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.add_Fault(row.fault);
        drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
        drive.unreadableLbas = {2003, 30003};
        drive.nextSelfTestScripts = {{0x00}};
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(),
                                    "--outputPath", folder, "-v", "1"});
        EXPECT_EQ(run.status, row.status) << run.out;
        Writes written;
        for (const auto& write : drive.writes)
        {
            written.emplace_back(write.lba, write.blocks);
        }
        EXPECT_EQ(written, row.writes);
        const std::string path = file_With(folder, "_KORVANE_REPAIR_LOG_");
        EXPECT_EQ(after_Device_Line(run.out, path), HEAD + row.text + "\n");
    }
}

// Behind a USB bridge that shows the maker's 512e drive in 4096-byte blocks,
// the clean rewrites the drive's own sectors of 8 logical blocks, so an error
// limit per logical block ("1l") counts 8 per listed LBA: both pending LBAs
// are rewritten. A limit of 1 holds one: the second is left.
TEST(KorvaneCleanLeftLbas, ALimitPerLogicalBlockCountsTheBridgedDrivesOwnSectors)
{
    const struct
    {
        const char* limit;
        eUtilityExitCode status;
        Writes writes;
        std::string named;   // a line the run prints
    } rows[] = {
        {"1l", UTIL_EXIT_NO_ERROR, {{2000, 8}, {3000, 8}}, "Korvane Clean completed successfully.\n"},
        {"1", UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}}, left_By_Limit(3003)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.limit);
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDriveSpec spec = sata_With_Pending({{9, 2003}, {9, 3003}});
        spec.kind = sim::DriveKind::UsbSat;
        spec.vendor = "Generic";
        spec.adapter = sim::AdapterSpec{0xABCD, 0x1234, 0x0100, "usb", ""};
        spec.inquiry.clear();
        spec.vpdPages.clear();
        spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{976754645, 4096, 4096};
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.unreadableLbas = {2003, 3003};
        drive.nextSelfTestScripts = {{0x00}};
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(),
                                    "--outputPath", folder, "--errorLimit", row.limit, "-v", "1"});
        EXPECT_EQ(run.status, row.status) << run.out;
        Writes written;
        for (const auto& write : drive.writes)
        {
            written.emplace_back(write.lba, write.blocks);
        }
        EXPECT_EQ(written, row.writes);
        EXPECT_NE(run.out.find(row.named), std::string::npos) << run.out;
    }
}

namespace
{
constexpr uint64_t PROTECTED_LAST_LBA = 999999;   // a drive whose last LBA leaves a protected area above it

std::string still_Listed(uint64_t lba)
{
    return "Pending LBA " + std::to_string(lba) + " was repaired and is still listed as pending.\n";
}

// The maker's NAS drive (ATA or SAS) whose last LBA is 999999, its pending
// list naming these LBAs, and the suspect 20003 named by its self-test log
// (ATA) or background scan (SAS).
sim::SimDriveSpec protected_Area_Drive(bool sas, const Pending& pending)
{
    sim::SimDriveSpec spec = listed_Drive(sas, pending, 20003);
    spec.maxLba = PROTECTED_LAST_LBA;
    if (!sas)
    {
        spec.identify.clear();   // built again for this capacity
        sim::complete_Images(spec);
    }
    return spec;
}
} // namespace

// A grown defect the drive lists past its last LBA (999999; a sector it
// reassigned inside a host protected area) is a sector the drive has dealt
// with: the ATA drive's grown list (log A8h) names it whatever the
// verbosity, it is not read around, and the clean goes on with its other
// stages, whose result is the run's: the suspect 20003 is read around and
// LBA 24000 there is rewritten; the clean succeeds. A grown defect at the
// last LBA is read around as any suspect (998000 found in its window). The
// SAS drive's grown list (READ DEFECT DATA) gives the clean no LBA at all:
// one past the last LBA there changes nothing. A pending LBA past the last
// LBA beside it still fails the clean, with nothing written.
TEST(KorvaneCleanLeftLbas, AGrownDefectPastTheLastLbaIsNamedAndTheCleanGoesOn)
{
    const std::string protectedArea =
        "Grown defect LBA 5000000 lies past the drive's last LBA 999999: not read around.\n";
    const std::string onePast = "Grown defect LBA 1000000 lies past the drive's last LBA 999999: not read around.\n";
    const std::string pendingPast = "Pending LBA 1000000 lies past the drive's last LBA 999999: not rewritten.\n";
    const std::string completedQuietly = "Korvane Clean completed. Now writing the results in log file.\n";
    const struct
    {
        const char* name;
        bool sas;
        Pending pending;
        uint32_t grown;
        std::set<uint64_t> unreadable;
        const char* verbosity;
        eUtilityExitCode status;
        Writes writes;
        bool logFile;
        Entries logged;
        std::string text;   // from the line after the drive's
    } rows[] = {
        {"ATA, in the protected area", false, {}, 5000000, {24000}, "1", UTIL_EXIT_NO_ERROR, {{24000, 8}}, true,
         {{24000, REPAIRED}},
         HEAD + protectedArea + AROUND + attempt(24000, "repaired!") + "Running DST.\n" +
             bad_LBA_Table({{24000, REPAIRED}}) + COMPLETED},
        {"ATA, in the protected area, quiet", false, {}, 5000000, {24000}, "0", UTIL_EXIT_NO_ERROR, {{24000, 8}}, true,
         {{24000, REPAIRED}}, protectedArea + completedQuietly},
        {"ATA, in the protected area, beside a pending LBA", false, {{9, 2003}}, 5000000, {2003, 24000}, "1",
         UTIL_EXIT_NO_ERROR, {{2000, 8}, {24000, 8}}, true, {{2000, REPAIRED}, {24000, REPAIRED}},
         HEAD + protectedArea + rewritten(2003, 2000) + AROUND + attempt(24000, "repaired!") + "Running DST.\n" +
             bad_LBA_Table({{2000, REPAIRED}, {24000, REPAIRED}}) + COMPLETED},
        {"ATA, at the last LBA", false, {}, PROTECTED_LAST_LBA, {998000}, "1", UTIL_EXIT_NO_ERROR, {{998000, 8}},
         true, {{998000, REPAIRED}},
         std::string(HEAD) + AROUND + attempt(998000, "repaired!") + "Running DST.\n" +
             bad_LBA_Table({{998000, REPAIRED}}) + COMPLETED},
        {"ATA, one past the last LBA", false, {}, PROTECTED_LAST_LBA + 1, {998000}, "1", UTIL_EXIT_NO_ERROR, {}, true,
         {}, HEAD + onePast + AROUND + "Running DST.\nNo bad LBAs detected during Korvane Clean.\n" + COMPLETED},
        {"ATA, beside a pending LBA past the last LBA", false, {{9, PROTECTED_LAST_LBA + 1}}, 5000000, {24000}, "1",
         UTIL_EXIT_OPERATION_FAILURE, {}, false, {}, HEAD + protectedArea + pendingPast + "Korvane Clean Failed!\n"},
        {"ATA, beside a pending LBA past the last LBA, quiet", false, {{9, PROTECTED_LAST_LBA + 1}}, 5000000,
         {24000}, "0", UTIL_EXIT_OPERATION_FAILURE, {}, false, {}, protectedArea + pendingPast},
        {"SAS, in the protected area", true, {}, 5000000, {24000}, "1", UTIL_EXIT_NO_ERROR, {{24000, 8}}, true,
         {{24000, REPAIRED}},
         std::string(HEAD) + AROUND + attempt(24000, "repaired!") + "Running DST.\n" +
             bad_LBA_Table({{24000, REPAIRED}}) + COMPLETED},
        {"SAS, beside a pending LBA past the last LBA", true, {{9, PROTECTED_LAST_LBA + 1}}, 5000000, {24000}, "1",
         UTIL_EXIT_OPERATION_FAILURE, {}, false, {}, HEAD + pendingPast + "Korvane Clean Failed!\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = protected_Area_Drive(row.sas, row.pending);
        if (!row.sas)
        {
            spec.ataLogs[0xA8] = sim::maker_Defect_Log({{9, row.grown}});
        }
        const auto prepare = [&row](sim::SimDrive& drive) {
            drive.unreadableLbas = row.unreadable;
            drive.grownDefectLbas = {row.grown};
        };
        const cleanRun result = run_Drive_Clean(spec, row.sas, prepare, "50", row.verbosity);
        EXPECT_EQ(result.run.status, row.status) << result.run.out;
        EXPECT_EQ(result.writes, row.writes);
        EXPECT_EQ(result.log, row.logFile ? log_Text(row.logged) : "");
        EXPECT_EQ(result.text, row.text + "\n");   // the run ends with an empty line
    }
}

// A pending LBA whose sector the clean repaired and that the drive still
// lists when the list is read again is named as such, whatever the
// verbosity, and not written again; the clean fails (the drive still lists
// a sector), without an error limit reached. The repair log keeps the
// sector as it was written. A limit of 1 is no different from 50: the
// still-listed LBA does not count again. An LBA after one the limit leaves
// is named by what happened to it.
TEST(KorvaneCleanLeftLbas, ARepairedLbaStillListedIsNamedAsRepaired)
{
    const struct
    {
        const char* name;
        Pending pending;
        std::set<uint64_t> unreadable;
        std::set<uint64_t> stillListed;
        const char* limit;
        const char* verbosity;
        eUtilityExitCode status;
        Writes writes;
        Entries logged;     // none: no log
        std::string text;   // from the line after the drive's
    } rows[] = {
        {"one LBA, limit 50", {{9, 2003}}, {2003}, {2003}, "50", "1", UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}},
         {{2000, REPAIRED}},
         HEAD + rewritten(2003, 2000) + still_Listed(2003) + bad_LBA_Table({{2000, REPAIRED}}) + FAILED_WITH_LOG},
        {"one LBA, limit 1", {{9, 2003}}, {2003}, {2003}, "1", "1", UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}},
         {{2000, REPAIRED}},
         HEAD + rewritten(2003, 2000) + still_Listed(2003) + bad_LBA_Table({{2000, REPAIRED}}) + FAILED_WITH_LOG},
        {"one LBA, quiet", {{9, 2003}}, {2003}, {2003}, "50", "0", UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}},
         {{2000, REPAIRED}}, still_Listed(2003)},
        // 2004 reads once 2000-2007 is rewritten, and stays listed.
        {"a neighbour in the repaired sector", {{9, 2003}, {9, 2004}}, {2003, 2004}, {2004}, "50", "1",
         UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}}, {{2000, REPAIRED}, {2004, NOT_REQUIRED}},
         HEAD + rewritten(2003, 2000) + still_Listed(2004) +
             bad_LBA_Table({{2000, REPAIRED}, {2004, NOT_REQUIRED}}) + FAILED_WITH_LOG},
        {"beside one the rewrite clears", {{9, 2003}, {9, 3003}}, {2003, 3003}, {2003}, "50", "1",
         UTIL_EXIT_OPERATION_FAILURE, {{2000, 8}, {3000, 8}}, {{2000, REPAIRED}, {3000, REPAIRED}},
         HEAD + rewritten(2003, 2000) + rewritten(3003, 3000) + still_Listed(2003) +
             bad_LBA_Table({{2000, REPAIRED}, {3000, REPAIRED}}) + FAILED_WITH_LOG},
        // 3003 reads (not written, still listed); the second pass reaches the
        // limit of 2 at it, and names 2003 after it as repaired.
        {"after one the limit leaves", {{9, 4003}, {9, 3003}, {9, 2003}}, {4003, 2003}, {2003}, "2", "1",
         UTIL_EXIT_OPERATION_FAILURE, {{4000, 8}, {2000, 8}},
         {{4000, REPAIRED}, {3003, NOT_REQUIRED}, {2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}},
         HEAD + rewritten(4003, 4000) + rewritten(2003, 2000) + left_By_Limit(3003) + still_Listed(2003) +
             limit_End(2, {{4000, REPAIRED}, {3003, NOT_REQUIRED}, {2000, REPAIRED}, {3003, NOT_REPAIRED_TEXT}},
                       true)},
    };
    for (const bool sas : {false, true})
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::string(sas ? "SAS, " : "ATA, ") + row.name);
            const auto prepare = [&row](sim::SimDrive& drive) {
                drive.unreadableLbas = row.unreadable;
                drive.stillListedLbas = row.stillListed;
            };
            const cleanRun result =
                run_Drive_Clean(listed_Drive(sas, row.pending), sas, prepare, row.limit, row.verbosity);
            EXPECT_EQ(result.run.status, row.status) << result.run.out;
            EXPECT_EQ(result.writes, row.writes);
            EXPECT_EQ(result.log, row.logged.empty() ? "" : log_Text(row.logged));
            EXPECT_EQ(result.text, row.text + "\n");   // the run ends with an empty line
        }
    }
}
