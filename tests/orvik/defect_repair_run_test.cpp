// --plba, --korvaneClean and --abortIDD through orvik's own entry against
// simulated drives: the pending-list file, the repair of exactly the listed
// sectors and its log, and failures that end without a write.
#include "orvik_exit_codes.h"
#include "orvik_main.h"
#include "orvik_settings.h"

#include "byte_order.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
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
sim::SimDriveSpec sata_With_Pending(const std::vector<std::pair<uint32_t, uint64_t>>& pending);

sim::Bytes pending_Log(const std::vector<std::pair<uint32_t, uint64_t>>& entries)
{
    sim::Bytes log(512, 0);
    put_Le(std::span<uint8_t>(log), 0, entries.size(), 4);
    for (size_t index = 0; index < entries.size(); ++index)
    {
        put_Le(std::span<uint8_t>(log), 16 + index * 16, entries[index].first, 4);
        put_Le(std::span<uint8_t>(log), 16 + index * 16 + 8, entries[index].second, 8);
    }
    return log;
}

sim::SimDriveSpec sata_With_Pending(const std::vector<std::pair<uint32_t, uint64_t>>& pending)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
                                             {.id = 197, .flags = 0x12, .current = 100, .worst = 100,
                                              .raw = pending.size()}});
    spec.smartThresholds = sim::smart_Threshold_Sector({});
    spec.ataLogs[0x0C] = pending_Log(pending);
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
    sim::Bytes log(512, 0);
    log[0] = 1;   // version 1: LBA at entry bytes 6-9, hours at 10-11
    put_Le(std::span<uint8_t>(log), 16 + 6, 3003, 4);
    put_Le(std::span<uint8_t>(log), 16 + 10, 4, 2);
    spec.ataLogs[0xA9] = log;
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
