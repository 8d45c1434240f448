// The drive health check end to end: the test build of orvik (orvik_sim) on
// simulated hosts whose drives carry whole SM2 logs, SMART data and
// manufacture dates. Each run is a program run: the result line on standard
// output, the exit status, and the health CSV in the output folder.
#include "orvik_health_result.h"
#include "qov_fixture.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "sim_korvane_logs.h"
#include "sm2_health_scenarios.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using sim::Bytes;
using sm2_builder::logValues;

namespace
{
const std::string ATA_CSV_HEADER =
    "POH,MaxTemperature,MinTemperature,CumSectorRead,CumSectorWritten,LoadUnload,RetiredSect,PendingSpare,CRC,"
    "PwrCycle,Reset,CumGlist,12V,5V,RdTxfLen<4KB,RdTxfLen4-16KB,RdTxfLen16-128B,RdTxfLen>128KB,WrtTxfLen<4KB,"
    "WrtTxfLen4-16KB,WrtxfLen16-128KB,WrtTxfLen>128KB,CmdTimeout,CmdTimeoutOver5Sec,CmdTimeoutOver7.5Sec,"
    "SpinRetryCount,UncorrectableErrors,EmergencyRetractCount,Avg12VPower,Avg5VPower,CIVELowFreqScore,"
    "CIVEMidFreqScore,CIVEHighFreqScore,CIVEWorstLowFreqScore,CIVEWorstMidFreqScore,CIVEWorstHighFreqScore";
} // namespace

TEST(QovEndToEnd, EveryMetricAtEachLevelItsDataReaches)
{
    for (const sm2_builder::healthScenario& scenario : sm2_builder::metric_Level_Scenarios())
    {
        SCOPED_TRACE(scenario.what);
        const std::string folder = write_Fixture(fixture_Folder(std::to_string(scenario.code)), {nas_Hdd(scenario.log)});
        const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov", "--noCSV"});
        EXPECT_EQ(run.status, scenario.code);
        EXPECT_EQ(run.out, result_Output(scenario.code));
    }
}

TEST(QovEndToEnd, HealthyDriveFailedValidationAndTooFewFrames)
{
    logValues spoiled = sm2_builder::healthy_SATA_Log();
    spoiled.frames.front().serial = "00000000";
    logValues sasHot = sm2_builder::healthy_SAS_Log();
    sm2_builder::frame_Hours_Back(sasHot, 0).thirdTemperature = 650;
    const struct
    {
        const char* what;
        fixtureDrive drive;
        int code;
        const char* text;
        const char* note = ""; // what the log reader says before the result line
    } rows[] = {
        {"healthy", nas_Hdd(sm2_builder::healthy_SATA_Log()), 0, "HEALTHY DRIVE"},
        {"validation", nas_Hdd(spoiled), 80, "Log validation Failure", "\nValidation of the SM2 Log has failed.\n"},
        {"one-frame", nas_Hdd(sm2_builder::healthy_SATA_Log(1)), 81, "Insufficient Data Failure"},
        {"young", nas_Hdd(sm2_builder::healthy_SATA_Log(10, 5)), 81, "Insufficient Data Failure"},
        {"sas-healthy", nas_Sas(sm2_builder::healthy_SAS_Log()), 0, "HEALTHY DRIVE"},
        {"sas-hot", nas_Sas(sasHot), 131, "Temperature above 60C"},
        // Warranty of the NAS line: 3 years; time reached after 156 weeks,
        // beyond it after 182.
        {"warranty-reached", nas_Hdd(sm2_builder::healthy_SATA_Log(), "ZA1TEST01", 170), 145,
         "3 years warranty time reached"},
        {"out-of-warranty", nas_Hdd(sm2_builder::healthy_SATA_Log(), "ZA1TEST01", 200), 245,
         "Out of 3 years warranty"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string folder = write_Fixture(fixture_Folder(row.what), {row.drive});
        const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov", "--noCSV"});
        EXPECT_EQ(run.status, row.code);
        EXPECT_EQ(run.out, row.note + result_Output(row.text, row.code));
    }
}

TEST(QovEndToEnd, SimulatedErrors)
{
    const std::string folder = write_Fixture(fixture_Folder("host"), {nas_Hdd(sm2_builder::healthy_SATA_Log())});
    const std::string banner = "\n\t!!!\t SIMULATED ERROR: This output is part of an error simulation scenario \t!!!\n";
    const struct
    {
        const char* errorCode;
        int code;
        std::string out;
    } rows[] = {
        {"222", 222, banner + result_Output("Excessive CTO > 7.5s, please check system and drive", 222)},
        {"131", 131, banner + result_Output("Temperature above 60C", 131)},
        // The drive is taken to be past its warranty time for these.
        {"143", 143,
         banner + result_Output("Too many grown defects. Recommended to run long IDD. Warning: Drive out of warranty", 143)},
        {"245", 245, banner + result_Output("Out of 3 years warranty", 245)},
        {"999", 14, result_Output("Error Code For Simulation Not Supported", 14)},
        {"190", 14, result_Output("Error Code For Simulation Not Supported", 14)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.errorCode);
        const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov", "--noCSV", "--errorCode", row.errorCode});
        EXPECT_EQ(run.status, row.code);
        EXPECT_EQ(run.out, row.out);
    }
}

TEST(QovEndToEnd, HealthCSVOfTheCheck)
{
    const std::string folder = write_Fixture(fixture_Folder("host"), {nas_Hdd(sm2_builder::healthy_SATA_Log())});
    const checkRun first = run_On(folder, {"-d", "/dev/sg0", "--qov"});
    EXPECT_EQ(first.status, 0);
    ASSERT_EQ(first.files.size(), 1U);
    // The log parsers keep a verbosity of their own: the file is named also under -q.
    EXPECT_EQ(first.out, "Output - " + first.files[0].string() + ".\n" + result_Output("HEALTHY DRIVE", 0));
    const std::string name = first.files[0].filename().string();
    EXPECT_TRUE(name.starts_with("ZA1TEST01_SMART_") && name.ends_with(".csv")) << name;
    // The records of the day the grading looked at, newest first: 1000 hours
    // back to 976. A 1200h frame places no CIVE scores: those fields are empty.
    const std::vector<std::string> lines = lines_Of(first.files[0]);
    ASSERT_EQ(lines.size(), 26U);
    EXPECT_EQ(lines[0], ATA_CSV_HEADER);
    EXPECT_EQ(lines[1], "1000,40,25,0,0,0,0,0,0,0,0,0,12,5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,6.2,2.1,,,,,,");
    EXPECT_TRUE(lines[25].starts_with("976,40,25,")) << lines[25];

    // Runs that follow at once (often within the same second) write files of
    // their own; with noCSV none.
    EXPECT_EQ(run_On(folder, {"-d", "/dev/sg0", "--qov"}).status, 0);
    const checkRun third = run_On(folder, {"-d", "/dev/sg0", "--qov"});
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(third.files.size(), 3U);
    const checkRun quiet = run_On(folder, {"-d", "/dev/sg0", "--qov", "--noCSV"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.files.size(), 3U);
}

// An outputLog whose "." starts a name or a folder names its file as given,
// on the SM2 road of a hard drive and the SMART road of a solid-state drive.
TEST(QovEndToEnd, OutputLogsThatStartWithADotNameTheirFile)
{
    const struct
    {
        const char* outputLog;
        const char* file;
    } names[] = {
        {"./report", "report.csv"},
        {".report", ".report.csv"},
        {"./.report.csv", ".report.csv"},
    };
    const struct
    {
        const char* what;
        fixtureDrive drive;
        bool outputLine;   // the SM2 road names the file it wrote, also under -q
        int code;
        const char* text;
    } drives[] = {
        {"hard drive", nas_Hdd(sm2_builder::healthy_SATA_Log()), true, 0, "HEALTHY DRIVE"},
        {"solid-state drive", nas_Ssd(50), false, 0, "HEALTHY DRIVE"},
    };
    for (const auto& drive : drives)
    {
        const std::string folder = write_Fixture(fixture_Folder(drive.what), {drive.drive});
        for (const auto& name : names)
        {
            SCOPED_TRACE(std::string(drive.what) + ", " + name.outputLog);
            std::filesystem::remove_all(folder + "/out");
            const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov", "--outputLog", name.outputLog});
            const std::filesystem::path file = std::filesystem::path(folder) / "out" / name.file;
            EXPECT_EQ(run.status, drive.code);
            EXPECT_EQ(run.files, std::vector<std::filesystem::path>{file});
            EXPECT_EQ(run.out, (drive.outputLine ? "Output - " + file.string() + ".\n" : std::string()) +
                                   result_Output(drive.text, drive.code));
        }
    }
}

// Summary frames judged by what their layout holds: a healthy log whose
// newest frame is a 1280h summary, which holds no temperature and no supply
// reading, stays healthy (its zeros are no 0 C, no 0 V); a 1380h summary at
// 75.0 C is too hot like a 1200h frame at 75.0 C; a 1380h summary at the end
// of the day holds no G-list count, so the count of the frame after it
// stands there and a steady 1500 is no growth; a 1380h summary among frames
// with write faults holds none and adds none to their rate, nor its hour.
TEST(QovEndToEnd, SummaryFramesAreJudgedByWhatTheyHold)
{
    using sm2_builder::frame_Hours_Back;
    using sm2_builder::set_Frame_Version;
    logValues sata1280 = sm2_builder::healthy_SATA_Log();
    set_Frame_Version(frame_Hours_Back(sata1280, 0), 0x1280);
    logValues sas1280 = sm2_builder::healthy_SAS_Log();
    set_Frame_Version(frame_Hours_Back(sas1280, 0), 0x1280);
    logValues hot1380 = sm2_builder::healthy_SATA_Log();
    set_Frame_Version(frame_Hours_Back(hot1380, 0), 0x1380);
    frame_Hours_Back(hot1380, 0).maximumTemperature = 750;
    logValues hot1200 = sm2_builder::healthy_SATA_Log();
    frame_Hours_Back(hot1200, 0).thirdTemperature = 750;
    logValues steady = sm2_builder::healthy_SATA_Log();
    sm2_builder::set_Steady_G_List(steady, 1500);
    set_Frame_Version(frame_Hours_Back(steady, 24), 0x1380);
    // Write faults in every frame, a 1380h frame (which holds none) 5 hours
    // back: it adds none and its hour goes unread, so the 11 others' count
    // is read over 11 x 11 / 12 of the 11-hour window (the window's counts
    // reach record 12): 11 x 3668 / (121 / 12) = 4001 faults an hour (3667
    // give 4000, not above the warning's 4000; an hour read as no faults
    // would make it 11 x 3668 / 11 = 3668).
    const auto faults = [](uint16_t second) {
        logValues log = sm2_builder::healthy_SATA_Log();
        for (auto& frame : log.frames)
        {
            frame.heads[0].writeFaults = 1834;
            frame.heads[1].writeFaults = second;
        }
        set_Frame_Version(frame_Hours_Back(log, 5), 0x1380);
        return log;
    };
    const struct
    {
        const char* what;
        fixtureDrive drive;
        int code;
        const char* text;
    } rows[] = {
        {"sata-1280-newest", nas_Hdd(sata1280), 0, "HEALTHY DRIVE"},
        {"sas-1280-newest", nas_Sas(sas1280), 0, "HEALTHY DRIVE"},
        {"1380-at-75", nas_Hdd(hot1380), 231, "Temperature above 70C"},
        {"1200-at-75", nas_Hdd(hot1200), 231, "Temperature above 70C"},
        {"steady-glist-1380-day-end", nas_Hdd(steady), 0, "HEALTHY DRIVE"},
        {"write-faults-4001-beside-1380", nas_Hdd(faults(1834)), 132, "Vibration impacts drive. Please check CIVE"},
        {"write-faults-4000-beside-1380", nas_Hdd(faults(1833)), 0, "HEALTHY DRIVE"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string folder = write_Fixture(fixture_Folder(row.what), {row.drive});
        const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov", "--noCSV"});
        EXPECT_EQ(run.status, row.code);
        EXPECT_EQ(run.out, result_Output(row.text, row.code));
    }
}

// The health CSV prints frame temperatures as signed whole degrees (FFCEh,
// -5.0 C, is -5) and leaves empty what a frame does not hold: a summary frame
// its transfer bins, power telemetry and CIVE scores, a 1380h frame its
// G-list count, a 1280h frame also its temperatures and supplies; a 1200h
// frame its CIVE scores.
TEST(QovEndToEnd, HealthCSVOfSummaryFramesAndSignedTemperatures)
{
    using sm2_builder::frame_Hours_Back;
    logValues log = sm2_builder::healthy_SATA_Log();
    sm2_builder::set_Frame_Version(frame_Hours_Back(log, 0), 0x1380);
    frame_Hours_Back(log, 0).maximumTemperature = 0xFFCE;
    frame_Hours_Back(log, 0).minimumTemperature = static_cast<int16_t>(0xFFCE);
    sm2_builder::set_Frame_Version(frame_Hours_Back(log, 1), 0x1280);
    frame_Hours_Back(log, 2).thirdTemperature = static_cast<int16_t>(0xFFCE);
    const std::string folder = write_Fixture(fixture_Folder("host"), {nas_Hdd(log)});
    const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov"});
    EXPECT_EQ(run.status, 230);
    ASSERT_EQ(run.files.size(), 1U);
    EXPECT_EQ(run.out, "Output - " + run.files[0].string() + ".\n" + result_Output("Temperature below 0C", 230));
    const std::vector<std::string> lines = lines_Of(run.files[0]);
    ASSERT_EQ(lines.size(), 26U);
    EXPECT_EQ(lines[0], ATA_CSV_HEADER);
    EXPECT_EQ(lines[1], "1000,-5,-5,0,0,0,0,0,0,0,0,,12,5,,,,,,,,,0,0,0,0,0,0,,,,,,,,");
    EXPECT_EQ(lines[2], "999,,,0,0,0,0,0,0,0,0,,,,,,,,,,,,0,0,0,0,0,0,,,,,,,,");
    EXPECT_EQ(lines[3], "998,-5,25,0,0,0,0,0,0,0,0,0,12,5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,6.2,2.1,,,,,,");
}

TEST(QovEndToEnd, HealthCSVOverATimeFrame)
{
    const std::string folder = write_Fixture(fixture_Folder("host"), {nas_Hdd(sm2_builder::healthy_SATA_Log())});
    // No judgement, no result line: the records up to the first one 5 hours
    // older than the newest.
    const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qovCSV", "--timeFrame", "5"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.files.size(), 1U);
    EXPECT_EQ(run.out, "Output - " + run.files[0].string() + ".\n\n");
    const std::vector<std::string> lines = lines_Of(run.files[0]);
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_EQ(lines[0], ATA_CSV_HEADER);
    EXPECT_TRUE(lines[6].starts_with("995,")) << lines[6];
    // From a start to an end in power-on hours.
    const checkRun span = run_On(folder, {"-d", "/dev/sg0", "--qovCSV", "--startPOH", "990", "--endPOH", "998"});
    EXPECT_EQ(span.status, 0);
    ASSERT_EQ(span.files.size(), 2U);
}

TEST(QovEndToEnd, SolidStateDrivesAnswerFromTheirLifeLeft)
{
    const struct
    {
        int lifeLeft;
        int code;
        const char* text;
    } rows[] = {
        {3, 220, "ERROR: BACKUP IMMEDIATELY"},
        {8, 190, "CAUTION: PERFORM BACKUP"},
        {50, 0, "HEALTHY DRIVE"},
        // A drive that does not report its life left is not called healthy.
        {-1, 81, "Insufficient Data Failure"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.lifeLeft);
        const std::string folder = write_Fixture(fixture_Folder(std::to_string(row.lifeLeft)), {nas_Ssd(row.lifeLeft)});
        const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov"});
        EXPECT_EQ(run.status, row.code);
        EXPECT_EQ(run.out, result_Output(row.text, row.code));
        ASSERT_EQ(run.files.size(), 1U);
        const std::vector<std::string> lines = lines_Of(run.files[0]);
        ASSERT_EQ(lines.size(), 2U);
        EXPECT_EQ(lines[0], "POH,Temperature,SSDLifeLeft,CumWrites");
        // The drive reports no attribute 241: its field is empty.
        EXPECT_EQ(lines[1], row.lifeLeft < 0 ? "1234,31,," : "1234,31," + std::to_string(row.lifeLeft) + ",");
        EXPECT_EQ(run_On(folder, {"-d", "/dev/sg0", "--qov", "--noCSV"}).files.size(), 1U);
    }
}

// A solid-state drive is graded before its CSV is tried. When the CSV cannot
// be written (an output folder anyone may write to, a chosen name already
// taken) the file failure's result line is printed; a caution or critical
// verdict keeps its code and its result line after it, and a healthy drive
// answers the file failure, never 0 without its file.
TEST(QovEndToEnd, SolidStateDriveWhoseCSVCannotBeWritten)
{
    const std::string insecure = "\n\t!!!\tInsecure Output File Path 12\t!!!\n";
    const std::string cannotOpen = "\n\t!!!\tCannot Open File 5\t!!!\n";
    const std::string critical = "\n\t!!!\tERROR: BACKUP IMMEDIATELY 220\t!!!\n";
    const std::string caution = "\n\t!!!\tCAUTION: PERFORM BACKUP 190\t!!!\n";
    const std::string unknown = "\n\t!!!\tInsufficient Data Failure 81\t!!!\n";
    const struct
    {
        const char* what;
        int lifeLeft;
        bool nameTaken; // else the folder is open to anyone
        int code;
        std::string out;
    } rows[] = {
        {"healthy, insecure folder", 50, false, 12, insecure + "\n"},
        // The grade's thresholds: 11 % left is healthy, 10 % caution, 5 % critical.
        {"healthy at 11 %, insecure folder", 11, false, 12, insecure + "\n"},
        {"caution at 10 %, insecure folder", 10, false, 190, insecure + caution + "\n"},
        {"caution at 6 %, insecure folder", 6, false, 190, insecure + caution + "\n"},
        {"critical at 5 %, insecure folder", 5, false, 220, insecure + critical + "\n"},
        {"life left unknown, insecure folder", -1, false, 81, insecure + unknown + "\n"},
        {"healthy, chosen name taken", 50, true, 5, cannotOpen + "\n"},
        {"caution, chosen name taken", 8, true, 190, cannotOpen + caution + "\n"},
        {"critical, chosen name taken", 3, true, 220, cannotOpen + critical + "\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string folder =
            write_Fixture(fixture_Folder(std::to_string(row.lifeLeft) + (row.nameTaken ? "taken" : "open")),
                          {nas_Ssd(row.lifeLeft)});
        std::vector<std::string> arguments = {"-d", "/dev/sg0", "--qov"};
        fs::perms permissions = fs::perms(0777);
        if (row.nameTaken)
        {
            permissions = fs::perms(0755);
            fs::create_directories(folder + "/out");
            std::ofstream(folder + "/out/taken.csv") << "kept\n";
            arguments.insert(arguments.end(), {"--outputLog", "taken.csv"});
        }
        const checkRun run = run_On(folder, arguments, permissions);
        EXPECT_EQ(run.status, row.code);
        // The secure-file layer first says why the folder is refused.
        const std::string out = folder + "/out";
        const std::string refusal = row.nameTaken ? ""
                                                  : "Insecure path detected: Error: Directory (" + out +
                                                        ") writable by group. Disable write permissions for groups. "
                                                        "Recommended action: \"chmod u=rwx,g=rx,o=rx " +
                                                        out + "\"\n\n";
        EXPECT_EQ(run.out, refusal + row.out);
        // No CSV: only the taken name is there, and it keeps what it held.
        if (row.nameTaken)
        {
            ASSERT_EQ(run.files.size(), 1U);
            EXPECT_EQ(lines_Of(run.files[0]), std::vector<std::string>{"kept"});
        }
        else
        {
            EXPECT_TRUE(run.files.empty());
        }
    }
}

TEST(QovEndToEnd, PullFailures)
{
    // A drive without the vendor logs, and one that fails a read of log A2h.
    fixtureDrive withoutLogs = nas_Hdd(sm2_builder::healthy_SATA_Log());
    std::erase_if(withoutLogs.images, [](const auto& image) { return image.first.starts_with("ata_log."); });
    fixtureDrive failing = nas_Hdd(sm2_builder::healthy_SATA_Log());
    failing.settings += "fault = sense 3 11 0 on ata 2F after 1\n";
    const std::string folder = write_Fixture(fixture_Folder("host"), {withoutLogs, failing});
    const struct
    {
        const char* handle;
        int status;
        const char* line;
    } rows[] = {
        {"/dev/sg0", 4, "SM2 log not supported on this device.\n"},
        {"/dev/sg1", 3, "Failed to pull SM2 log.\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.handle);
        const checkRun quiet = run_On(folder, {"-d", row.handle, "--qov"});
        EXPECT_EQ(quiet.status, row.status);
        EXPECT_EQ(quiet.out, "\n");
        EXPECT_TRUE(quiet.files.empty());
        const programResult loud = run_Program(ORVIK_SIM, {"-d", row.handle, "--qov", "--noCSV"},
                                               {{"ORVIK_SIM_FIXTURE=" + folder}, {}});
        EXPECT_EQ(loud.exitStatus, row.status);
        EXPECT_TRUE(loud.out.ends_with(row.line + std::string("\n"))) << loud.out;
    }
}

TEST(QovEndToEnd, TheMostSevereStatusOfTheDrivesIsTheExitStatus)
{
    logValues hot = sm2_builder::healthy_SATA_Log();
    sm2_builder::frame_Hours_Back(hot, 0).thirdTemperature = 750;
    logValues retired = sm2_builder::healthy_SATA_Log();
    sm2_builder::attribute(retired.attributes, 5).current = 40;
    logValues shocked = sm2_builder::healthy_SATA_Log();
    sm2_builder::grow_Counter(shocked, 191, 60);
    fixtureDrive withoutLogs = nas_Hdd(sm2_builder::healthy_SATA_Log(), "ZA1TEST06");
    std::erase_if(withoutLogs.images, [](const auto& image) { return image.first.starts_with("ata_log."); });
    fixtureDrive failing = nas_Hdd(sm2_builder::healthy_SATA_Log(), "ZA1TEST07");
    failing.settings += "fault = sense 3 11 0 on ata 2F after 1\n";
    const fixtureDrive outsideTheLine {"kind = nvme\nmodel = QEMU NVMe Ctrl\nserial = NVTEST0001\nfirmware = 8.0.0\n", {}};
    // The drives and the status each one gives alone.
    const std::string folder = write_Fixture(
        fixture_Folder("host"), {nas_Hdd(hot, "ZA1TEST00"),                               // sg0: 231 critical
                                 nas_Hdd(retired, "ZA1TEST01"),                           // sg1: 126 warning
                                 nas_Ssd(10),                                             // sg2: 190 warning
                                 nas_Hdd(shocked, "ZA1TEST03"),                           // sg3: 102 caution
                                 nas_Ssd(-1),                                             // sg4: 81 insufficient data
                                 withoutLogs,                                             // sg5: 4 not supported
                                 failing,                                                 // sg6: 3 pull failure
                                 nas_Hdd(sm2_builder::healthy_SATA_Log(), "ZA1TEST08"),   // sg7: 0 healthy
                                 outsideTheLine});                                        // nvme0n1: 9 refused
    const struct
    {
        const char* handle;
        int status;
    } alone[] = {{"/dev/sg0", 231}, {"/dev/sg1", 126}, {"/dev/sg2", 190}, {"/dev/sg3", 102}, {"/dev/sg4", 81},
                 {"/dev/sg5", 4},   {"/dev/sg6", 3},   {"/dev/sg7", 0},   {"/dev/nvme0n1", 9}};
    for (const auto& drive : alone)
    {
        SCOPED_TRACE(drive.handle);
        EXPECT_EQ(run_On(folder, {"-d", drive.handle, "--qov", "--noCSV"}).status, drive.status);
    }
    // Two drives, in both orders: critical above warning above caution above
    // insufficient data above device and command errors above healthy; in one
    // band the higher code.
    const struct
    {
        const char* first;
        const char* second;
        int status;
    } pairs[] = {
        {"/dev/sg0", "/dev/sg1", 231},     {"/dev/sg0", "/dev/nvme0n1", 231}, {"/dev/sg0", "/dev/sg7", 231},
        {"/dev/sg1", "/dev/sg3", 126},     {"/dev/sg2", "/dev/sg1", 190},     {"/dev/sg3", "/dev/sg4", 102},
        {"/dev/sg4", "/dev/sg5", 81},      {"/dev/sg4", "/dev/nvme0n1", 81},  {"/dev/sg4", "/dev/sg6", 81},
        {"/dev/sg5", "/dev/sg6", 4},       {"/dev/nvme0n1", "/dev/sg5", 9},   {"/dev/sg6", "/dev/sg7", 3},
        {"/dev/nvme0n1", "/dev/sg7", 9},
    };
    for (const auto& pair : pairs)
    {
        for (const bool swapped : {false, true})
        {
            const std::string first = swapped ? pair.second : pair.first;
            const std::string second = swapped ? pair.first : pair.second;
            SCOPED_TRACE(first + " " + second);
            EXPECT_EQ(run_On(folder, {"-d", first, "-d", second, "--qov", "--noCSV"}).status, pair.status);
        }
    }
}
