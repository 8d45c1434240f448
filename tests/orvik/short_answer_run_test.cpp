// orvik against a SAS drive that answers one command short: the in-drive
// diagnostic and the clean's self-test poll end as failures, with no line
// saying the drive passed.
#include "orvik_exit_codes.h"
#include "orvik_main.h"
#include "orvik_in_process.h"
#include "orvik_settings.h"

#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
} // namespace

// RECEIVE DIAGNOSTIC RESULTS of page 98h comes back as its 4 header bytes,
// or one byte short of a longer cut: the IDD status could not be read.
TEST(ShortAnswerRun, IddStatusThatDidNotComeBack)
{
    for (const uint32_t returned : {0u, 4u})
    {
        SCOPED_TRACE(returned);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(sim::nas_Sas_Hdd());
        drive.iddResult = 7;
        // Support and the status before the start come back whole.
        drive.add_Fault(sim::short_Transfer_Fault(returned).on_Scsi(0x1C).after(2));
        const tRun idd = run_Orvik({"-d", "/dev/sg0", "--idd", "short"});
        EXPECT_EQ(idd.status, UTIL_EXIT_OPERATION_FAILURE) << idd.out;
        EXPECT_FALSE(contains(idd.out, "completed without error")) << idd.out;
        EXPECT_TRUE(contains(idd.out, "IDD Failed!\n")) << idd.out;

        drive.faults.clear();
        drive.add_Fault(sim::short_Transfer_Fault(returned).on_Scsi(0x1C));
        const tRun progress = run_Orvik({"-d", "/dev/sg0", "--progress", "idd"});
        EXPECT_EQ(progress.status, UTIL_EXIT_OPERATION_FAILURE) << progress.out;
        EXPECT_FALSE(contains(progress.out, "completed without error")) << progress.out;
    }
}

// The clean's self-test results page comes back as its header only: the
// clean cannot tell how the test went and says so.
TEST(ShortAnswerRun, CleanWhoseSelfTestPollDidNotComeBack)
{
    for (const uint32_t returned : {4u, 8u})
    {
        SCOPED_TRACE(returned);
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        // The newest result: a short background test that failed (read element).
        spec.scsiLogPages[0x1000] = {0x10, 0x00, 0x00, 0x14, 0x00, 0x01, 0x03, 0x10, 0x27, 0x01, 0x00, 0x30,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x03, 0x11, 0x00, 0x00};
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.add_Fault(sim::short_Transfer_Fault(returned).on_Log_Sense(0x10));
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm",
                                    std::string(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION), "--outputPath", folder,
                                    "-v", "1"});
        EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_FAILURE) << run.out;
        EXPECT_FALSE(contains(run.out, "No bad LBAs detected")) << run.out;
        EXPECT_FALSE(contains(run.out, "completed without error")) << run.out;
        EXPECT_FALSE(contains(run.out, "100% complete")) << run.out;
        EXPECT_TRUE(contains(run.out, "Korvane Clean Failed!\n")) << run.out;
        EXPECT_TRUE(drive.writes.empty());
    }
}

// The power consumption page comes back as its mode parameter header only:
// the state is not printed, and no setting is sent.
TEST(ShortAnswerRun, KelmsteadPageThatDidNotComeBack)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    // Level form: the active level changeable with mask 3; on (level 3).
    spec.modePages[0x1A01] = {0x5A, 0x01, 0x00, 0x0C, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    spec.changeableModePages[0x1A01] = {0x5A, 0x01, 0x00, 0x0C, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    sim::SimDrive& drive = host.add_Drive(spec);
    drive.add_Fault(sim::short_Transfer_Fault(8).on_Scsi(0x5A).after(1));
    const tRun info = run_Orvik({"-d", "/dev/sg0", "--kelmsteadFeature", "info"});
    EXPECT_EQ(info.status, UTIL_EXIT_OPERATION_FAILURE) << info.out;
    EXPECT_TRUE(contains(info.out, "Failed to get the Korvane Kelmstead info!")) << info.out;
    EXPECT_FALSE(contains(info.out, "Korvane Kelmstead: ")) << info.out;

    drive.faults.clear();
    drive.add_Fault(sim::short_Transfer_Fault(8).on_Scsi(0x5A).after(1));
    const tRun set = run_Orvik({"-d", "/dev/sg0", "--kelmsteadFeature", "disable"});
    EXPECT_EQ(set.status, UTIL_EXIT_OPERATION_FAILURE) << set.out;
    EXPECT_TRUE(contains(set.out, "Failed to set the Korvane Kelmstead feature!")) << set.out;
    EXPECT_TRUE(drive.modeSelects.empty());
}

// The clean's long in-drive diagnostic on a SAS drive whose status page comes
// back as its 4 header bytes once the run is started: the status could not
// be read, so the diagnostic did not end without error, and the suspect's
// neighbourhood is still read around (7000 lies within reach of 5003).
TEST(ShortAnswerRun, CleanReadsAroundWhenTheDiagnosticStatusDidNotComeBack)
{
    for (const bool cut : {false, true})
    {
        SCOPED_TRACE(cut ? "status cut" : "status whole");
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        // Background Scan Results: the scan status, then one medium error at LBA 5003.
        spec.scsiLogPages[0x1500] = {0x15, 0x00, 0x00, 0x28, 0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0x00, 0x01, 0x03, 0x14, 0, 0, 0, 120, 0x13, 0x11, 0x00, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0x13, 0x8B};
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.unreadableLbas = {5003, 7000};
        drive.nextSelfTestScripts = {{0x00}};
        if (cut)
        {
            // Support and the status before the start come back whole.
            drive.add_Fault(sim::short_Transfer_Fault(4).on_Scsi(0x1C).after(2));
        }
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm",
                                    std::string(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION), "--outputPath", folder});
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
        const bool aroundRewritten = std::any_of(drive.writes.begin(), drive.writes.end(), [](const auto& write) {
            return write.lba <= 7000 && write.lba + write.blocks > 7000;
        });
        EXPECT_EQ(aroundRewritten, cut);
    }
}

// The clean's self-test log on a SAS drive: the newest result passed, the
// one before it names a read failure at LBA 5003, the oldest passed. The
// drive stops one byte short of the oldest: the two newer came back whole
// and name the suspect, so the clean goes on and repairs it, as with the
// whole page. Cut one byte short of the second, the suspect it names could
// not be read: the clean goes on with the newest alone and writes nothing
// there. Cut inside the newest, the log could not be read and the clean
// stops with nothing written.
TEST(ShortAnswerRun, CleanTakesTheResultsThatCameBackWhole)
{
    sim::Bytes page = {0x10, 0x00, 0x00, 0x3C};
    const auto result = [&page](uint8_t number, uint8_t outcome, uint64_t lba) {
        sim::Bytes parameter = {0x00, number, 0x03, 0x10, static_cast<uint8_t>(0x20 | outcome), number, 0x4E, 0x20};
        for (int shift = 56; shift >= 0; shift -= 8)
        {
            parameter.push_back(static_cast<uint8_t>(lba >> shift));
        }
        parameter.insert(parameter.end(), {static_cast<uint8_t>(outcome == 7 ? 0x03 : 0x00),
                                           static_cast<uint8_t>(outcome == 7 ? 0x11 : 0x00), 0x00, 0x00});
        page.insert(page.end(), parameter.begin(), parameter.end());
    };
    result(1, 0, UINT64_MAX);   // a short background test, completed without error
    result(2, 7, 5003);         // read element failed
    result(3, 0, UINT64_MAX);
    const struct
    {
        const char* what;
        size_t sent;   // bytes of the page the drive sends
        eUtilityExitCode status;
        bool suspectWritten;
    } rows[] = {
        {"whole", page.size(), UTIL_EXIT_NO_ERROR, true},
        {"one byte short of the oldest result", page.size() - 1, UTIL_EXIT_NO_ERROR, true},
        {"one byte short of the failed result", 43, UTIL_EXIT_NO_ERROR, false},
        {"one byte short of the newest result", 23, UTIL_EXIT_OPERATION_FAILURE, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1000] = sim::Bytes(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(row.sent));
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.unreadableLbas = {5003};
        drive.iddResult = 7;   // the long in-drive diagnostic leaves the suspects to the clean
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm",
                                    std::string(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION), "--outputPath", folder,
                                    "-v", "1"});
        EXPECT_EQ(run.status, row.status) << run.out;
        EXPECT_EQ(contains(run.out, "Unable to read the self-test log.\n"), row.status != UTIL_EXIT_NO_ERROR)
            << run.out;
        const bool suspectWritten = std::any_of(drive.writes.begin(), drive.writes.end(), [](const auto& write) {
            return write.lba <= 5003 && write.lba + write.blocks > 5003;
        });
        EXPECT_EQ(suspectWritten, row.suspectWritten);
        if (row.status != UTIL_EXIT_NO_ERROR)
        {
            EXPECT_TRUE(drive.writes.empty());
        }
    }
}
