// The configuration steps of the per-device run through orvik's own entry:
// download-support report, firmware download and activation, power modes,
// EPC and the in-drive diagnostic, with their result lines and statuses.
#include "ata_opcodes.h"
#include "orvik_exit_codes.h"
#include "orvik_main.h"
#include "orvik_in_process.h"

#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

class DeviceRunConfiguration : public testing::Test
{
protected:
    DeviceRunConfiguration() : scratch(make_Test_Scratch_Dir()), host(make_Test_Scratch_Dir())
    {
        sata = &host.add_Drive(sim::nas_Sata_Hdd());   // sg0
        // sg1: full and segmented WRITE BUFFER downloads, no deferred one.
        sim::SimDriveSpec sasSpec = sim::nas_Sas_Hdd();
        sim::offer_Scsi_Download(sasSpec, sim::SCSI_DOWNLOAD_FULL | sim::SCSI_DOWNLOAD_SEGMENTED);
        sas = &host.add_Drive(std::move(sasSpec));
    }

    std::string firmware_File(size_t length)
    {
        const std::string path = scratch + "/image.bin";
        std::ofstream out(path, std::ios::binary);
        for (size_t index = 0; index < length; ++index)
        {
            out.put(static_cast<char>(index * 31 + 5));
        }
        return path;
    }

    std::string scratch;
    sim::SimHost host;
    sim::SimDrive* sata = nullptr;
    sim::SimDrive* sas = nullptr;
};
} // namespace

TEST_F(DeviceRunConfiguration, DownloadSupportReport)
{
    const tRun run = run_Orvik({"-d", "/dev/sg0", "--fwdlInfo"});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR);
    EXPECT_TRUE(contains(run.out, "===Download Support information===\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Modes Supported:\n\tFull\n")) << run.out;
}

TEST_F(DeviceRunConfiguration, FirmwareDownloadFromAFile)
{
    const std::string image = firmware_File(40000);
    const tRun run = run_Orvik({"-d", "/dev/sg0", "--downloadFW", image, "--downloadMode", "segmented"});
    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
    EXPECT_TRUE(contains(run.out, "Firmware Download successful\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "New firmware version is ")) << run.out;
    ASSERT_EQ(sata->firmwareSegments.size(), 2u);
    EXPECT_EQ(sata->firmwareSegments[1].offset, 32768u);
    EXPECT_EQ(sata->firmwareSegments[1].bytes.size(), 7680u);   // 7232 bytes rounded up to 15 blocks

    const tRun missing = run_Orvik({"-d", "/dev/sg0", "--downloadFW", scratch + "/none.bin"});
    EXPECT_EQ(missing.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_TRUE(contains(missing.out, "Couldn't open file " + scratch + "/none.bin\n")) << missing.out;
}

// A drive that offers no firmware download is told so before anything is
// sent: exit 4 and "Firmware Download not supported". The drive sees the
// commands a support report (--fwdlInfo) sends, and nothing more. The same
// drive with DOWNLOAD MICROCODE takes the image.
TEST_F(DeviceRunConfiguration, FirmwareDownloadByWhatTheDriveOffers)
{
    const std::string image = firmware_File(40000);
    const struct
    {
        const char* name;
        sim::SimDriveSpec spec;
        eUtilityExitCode status;
        const char* line;
    } rows[] = {
        {"sata, IDENTIFY words 83 and 86 bit 0 clear",
         [] {
             sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
             sim::set_Ata_Download_Bits(spec, false, false);
             return spec;
         }(),
         UTIL_EXIT_OPERATION_NOT_SUPPORTED, "Firmware Download not supported\n"},
        {"sata, IDENTIFY word 83 bit 0 set",
         [] {
             sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
             sim::set_Ata_Download_Bits(spec, true, false);
             return spec;
         }(),
         UTIL_EXIT_NO_ERROR, "Firmware Download successful\n"},
        {"sas, no download mode in its extended INQUIRY page", sim::nas_Sas_Hdd(), UTIL_EXIT_OPERATION_NOT_SUPPORTED,
         "Firmware Download not supported\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDrive& drive = host.add_Drive(row.spec);
        const std::string handle = "/dev/" + (drive.is_Nvme() ? drive.spec.blockNode : drive.spec.genericNode);
        (void)run_Orvik({"-d", handle, "--fwdlInfo"});
        const std::vector<sim::CommandRecord> report = drive.log;
        drive.log.clear();

        const tRun run = run_Orvik({"-d", handle, "--downloadFW", image, "--downloadMode", "segmented"});
        EXPECT_EQ(run.status, row.status) << run.out;
        EXPECT_TRUE(contains(run.out, row.line)) << run.out;
        if (row.status == UTIL_EXIT_NO_ERROR)
        {
            EXPECT_EQ(drive.firmwareSegments.size(), 2u);
            continue;
        }
        EXPECT_TRUE(drive.firmwareSegments.empty());
        ASSERT_EQ(drive.log.size(), report.size());
        for (size_t index = 0; index < report.size(); ++index)
        {
            EXPECT_EQ(drive.log[index].bytes, report[index].bytes) << "command " << index;
        }
    }
}

TEST_F(DeviceRunConfiguration, RefusedAndFailingDownloadAndActivation)
{
    const std::string image = firmware_File(1024);
    auto fault = sas->faults.insert(sas->faults.end(), sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x3B));
    const tRun refused = run_Orvik({"-d", "/dev/sg1", "--downloadFW", image, "--downloadMode", "full"});
    EXPECT_EQ(refused.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_TRUE(contains(refused.out, "Firmware Download not supported\n")) << refused.out;
    // This drive reports no deferred download: nothing to activate.
    const tRun notActivated = run_Orvik({"-d", "/dev/sg1", "--activateFW"});
    EXPECT_EQ(notActivated.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_TRUE(contains(notActivated.out, "This drive does not support the activate command.\n")) << notActivated.out;

    *fault = sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(0x3B);
    const tRun failed = run_Orvik({"-d", "/dev/sg1", "--downloadFW", image, "--downloadMode", "full"});
    EXPECT_EQ(failed.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_TRUE(contains(failed.out, "Firmware Download failed\n")) << failed.out;
    EXPECT_TRUE(sas->firmwareSegments.empty());

    // A drive error on the activation of a SATA drive (device fault).
    sata->add_Fault(sim::ata_Error_Fault(0x61, 0x00).on_Ata(0x92));
    sata->add_Fault(sim::ata_Error_Fault(0x61, 0x00).on_Ata(0x93));
    const tRun activate = run_Orvik({"-d", "/dev/sg0", "--activateFW"});
    EXPECT_EQ(activate.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_TRUE(contains(activate.out, "Firmware activation failed\n")) << activate.out;
}

TEST_F(DeviceRunConfiguration, PowerModeTransitionAndCheck)
{
    const tRun check = run_Orvik({"-d", "/dev/sg0", "--checkPowerMode"});
    EXPECT_EQ(check.status, UTIL_EXIT_NO_ERROR);
    EXPECT_TRUE(contains(check.out, "Device is in the PM0: Active state or PM1: Idle State\n")) << check.out;

    const tRun standby = run_Orvik({"-d", "/dev/sg1", "--transitionPower", "standby_z"});
    EXPECT_EQ(standby.status, UTIL_EXIT_NO_ERROR) << standby.out;
    EXPECT_TRUE(contains(standby.out, "\nPower Mode Transition Successful.\nPlease give device a few seconds to "
                                      "transition.\n\nHint:Use --checkPowerMode option to check the new Power "
                                      "Mode.\n\n"))
        << standby.out;
    const tRun after = run_Orvik({"-d", "/dev/sg1", "--checkPowerMode"});
    EXPECT_TRUE(contains(after.out, "Device is in the Standby_Z state activated by host command\n")) << after.out;

    // A drive that refuses the move.
    sas->add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(0x1B));
    const tRun refused = run_Orvik({"-d", "/dev/sg1", "--transitionPower", "idle_a"});
    EXPECT_EQ(refused.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_TRUE(contains(refused.out, "ERROR: Could not transition to the new power state\n")) << refused.out;
}

TEST_F(DeviceRunConfiguration, EpcSettingsShownAndSet)
{
    const tRun show = run_Orvik({"-d", "/dev/sg1", "--showEPCSettings"});
    EXPECT_EQ(show.status, UTIL_EXIT_NO_ERROR) << show.out;
    EXPECT_TRUE(contains(show.out, "\n===EPC Settings===\n")) << show.out;
    const tRun set = run_Orvik({"-d", "/dev/sg1", "--idle_a", "50"});
    EXPECT_EQ(set.status, UTIL_EXIT_NO_ERROR) << set.out;
    EXPECT_TRUE(contains(set.out, "Successfully configured the requested EPC settings.\n")) << set.out;
    ASSERT_EQ(sas->modeSelects.size(), 1u);
    // The SATA drive has no EPC feature.
    const tRun none = run_Orvik({"-d", "/dev/sg0", "--idle_a", "50"});
    EXPECT_EQ(none.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_TRUE(contains(none.out, "Configuring EPC Settings is not supported on this device.\n")) << none.out;
}

// An ATA EPC timer longer than FFFFh minutes is refused before any condition
// is sent, so the run does not say that some settings may have changed; a
// failure after the drive took a condition says it.
TEST_F(DeviceRunConfiguration, EpcTimerTooLongChangesNothing)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::complete_Images(spec);
    const uint16_t word86 = static_cast<uint16_t>(spec.identify[172] | spec.identify[173] << 8);
    sim::set_Identify_Word(spec.identify, 86, static_cast<uint16_t>(0x8000 | word86));
    sim::set_Identify_Word(spec.identify, 119, 0x4080);
    sim::set_Identify_Word(spec.identify, 120, 0x4080);
    sim::seal_Identify(spec.identify);
    sim::SimDrive& epc = host.add_Drive(std::move(spec));   // sg2
    const auto setFeatures = [&epc] { return sim::commands_Sent(epc.log, sim::Protocol::Ata, {ATA_CMD_SET_FEATURES}); };
    const std::string failed = "An Error occurred while trying to configure the EPC settings.\n";
    const std::string note = "NOTE: Some settings may have been changed, but at least one failed.\n";

    // 65535 minutes in milliseconds is the longest timer; one minute more is refused.
    const tRun longest = run_Orvik({"-d", "/dev/sg2", "--idle_a", "50", "--standby_z", "3932159900"});
    EXPECT_EQ(longest.status, UTIL_EXIT_NO_ERROR) << longest.out;
    EXPECT_EQ(setFeatures(), 2u);
    epc.log.clear();
    const tRun tooLong = run_Orvik({"-d", "/dev/sg2", "--idle_a", "50", "--standby_z", "3932160000"});
    EXPECT_EQ(tooLong.status, UTIL_EXIT_OPERATION_FAILURE) << tooLong.out;
    EXPECT_TRUE(contains(tooLong.out, failed)) << tooLong.out;
    EXPECT_FALSE(contains(tooLong.out, note)) << tooLong.out;
    EXPECT_EQ(setFeatures(), 0u);

    // The drive takes Idle_a and refuses Standby_z.
    epc.log.clear();
    epc.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SET_FEATURES).after(1));
    const tRun refused = run_Orvik({"-d", "/dev/sg2", "--idle_a", "50", "--standby_z", "9000"});
    EXPECT_EQ(refused.status, UTIL_EXIT_OPERATION_FAILURE) << refused.out;
    EXPECT_TRUE(contains(refused.out, failed + note)) << refused.out;
}

// The EPC feature turned on and off: each way has its own result line.
TEST_F(DeviceRunConfiguration, EpcFeatureEnabledAndDisabled)
{
    const struct
    {
        const char* mode;
        const char* line;
    } rows[] = {
        {"enable", "Successfully Enabled EPC Feature Set on /dev/sg1.\n"},
        {"disable", "Successfully Disabled EPC Feature Set on /dev/sg1.\n"},
    };
    for (const auto& row : rows)
    {
        const size_t selects = sas->modeSelects.size();
        const tRun run = run_Orvik({"-d", "/dev/sg1", "--EPCfeature", row.mode});
        EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << row.mode << "\n" << run.out;
        EXPECT_TRUE(contains(run.out, row.line)) << row.mode << "\n" << run.out;
        EXPECT_EQ(sas->modeSelects.size(), selects + 1) << row.mode;
    }
}

// The long IDD's estimate before it starts: 120 seconds and 3 for each
// sector attributes 197 and 5 count, each in raw bytes 0-3 (3 beside 01h in
// byte 4 and 5 beside vendor bits in byte 5: 8 sectors, 144 s). A raw field
// that holds no count (all ones) adds none; the largest count is a count,
// its years printed whole:
// (4294967294 x 3 + 120) s is 408 years 210 days 19 hours 26 minutes 42 s.
TEST_F(DeviceRunConfiguration, LongIddEstimate)
{
    sata->spec.smartData[494] = 0x03;   // short and long IDD
    const struct
    {
        uint64_t pending;
        uint64_t retired;
        const char* estimate;
    } rows[] = {
        {10, 20, " 3 minutes 30 seconds "},
        {UINT64_C(0x0100000003), UINT64_C(0xA50000000005), " 2 minutes 24 seconds "},
        {UINT64_C(0x0000FFFFFFFFFFFF), UINT64_C(0x0000FFFFFFFFFFFF), " 2 minutes "},
        {UINT64_C(0xFFFFFFFE), 0, " 408 years 210 days 19 hours 26 minutes 42 seconds "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.estimate);
        ASSERT_TRUE(sim::set_Attribute_Raw(sata->spec.smartData, 197, row.pending));
        ASSERT_TRUE(sim::set_Attribute_Raw(sata->spec.smartData, 5, row.retired));
        host.nowNs += sata->iddLongNs;   // any earlier run has ended
        const tRun idd = run_Orvik({"-d", "/dev/sg0", "--idd", "long"});
        EXPECT_TRUE(contains(idd.out, std::string("The In Drive Diagnostics (IDD) test will take approximately ") +
                                          row.estimate + "\n"))
            << idd.out;
    }
}

TEST_F(DeviceRunConfiguration, KelmsteadAndIdd)
{
    const tRun info = run_Orvik({"-d", "/dev/sg0", "--kelmsteadFeature", "info"});
    EXPECT_EQ(info.status, UTIL_EXIT_NO_ERROR) << info.out;
    EXPECT_TRUE(contains(info.out, "Korvane Kelmstead: Not Supported\n")) << info.out;

    const tRun idd = run_Orvik({"-d", "/dev/sg0", "--idd", "short"});
    EXPECT_EQ(idd.status, UTIL_EXIT_NO_ERROR) << idd.out;
    EXPECT_TRUE(contains(idd.out, "The In Drive Diagnostics (IDD) test will take approximately  2 minutes \n"))
        << idd.out;
    EXPECT_TRUE(contains(idd.out, "IDD - short - completed without error!\n")) << idd.out;
    // The SAS drive refuses the diagnostic page.
    sas->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));
    const tRun refused = run_Orvik({"-d", "/dev/sg1", "--idd", "long"});
    EXPECT_EQ(refused.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_TRUE(contains(refused.out, "IDD not supported\n")) << refused.out;

    const tRun progress = run_Orvik({"-d", "/dev/sg0", "--progress", "idd"});
    EXPECT_EQ(progress.status, UTIL_EXIT_NO_ERROR) << progress.out;
    EXPECT_TRUE(contains(progress.out, "Getting IDD progress.\nThe previous IDD routine completed without error or "
                                       "no IDD has ever been run.\n"))
        << progress.out;
    sata->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD0));
    const tRun unread = run_Orvik({"-d", "/dev/sg0", "--progress", "idd"});
    EXPECT_EQ(unread.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_FALSE(contains(unread.out, "in progress")) << unread.out;
}

// The IDD progress step prints the status text only for a status it read: a
// read that failed (the drive refusing the diagnostic page, an answer cut
// inside its header, the ATA SMART data refused) prints no status text and
// ends the run with the failure code.
TEST_F(DeviceRunConfiguration, IddProgressPrintsOnlyAStatusItRead)
{
    // The last run on the SAS drive ended, failed in its read element.
    static const uint64_t clock = 2;
    sas->clockNs = &clock;
    sas->iddEndsNs = 1;
    sas->iddResult = 7;
    const std::string readFailed = "The previous IDD completed having the read element of the test failed.\n";
    struct row
    {
        const char* what;
        const char* handle;
        std::vector<sim::FaultRule> faults;
        eUtilityExitCode status;
        std::string out;
    };
    const row rows[] = {
        {"SAS, whole page", "/dev/sg1", {}, UTIL_EXIT_NO_ERROR, readFailed},
        {"SAS, answer cut one byte short of the header", "/dev/sg1", {sim::short_Transfer_Fault(3).on_Scsi(0x1C)},
         UTIL_EXIT_OPERATION_FAILURE, ""},
        {"SAS, nothing moved", "/dev/sg1", {sim::short_Transfer_Fault(0).on_Scsi(0x1C)}, UTIL_EXIT_OPERATION_FAILURE,
         ""},
        {"SAS, medium error", "/dev/sg1", {sim::sense_Fault(0x03, 0x11, 0x00).on_Scsi(0x1C)},
         UTIL_EXIT_OPERATION_FAILURE, ""},
        {"SAS, page refused", "/dev/sg1", {sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C)},
         UTIL_EXIT_OPERATION_FAILURE, ""},
        {"SATA, whole data", "/dev/sg0", {}, UTIL_EXIT_NO_ERROR,
         "The previous IDD routine completed without error or no IDD has ever been run.\n"},
        {"SATA, SMART data refused", "/dev/sg0", {sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD0)},
         UTIL_EXIT_OPERATION_FAILURE, ""},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        sim::SimDrive& drive = std::string(r.handle) == "/dev/sg1" ? *sas : *sata;
        drive.faults.clear();
        for (const sim::FaultRule& fault : r.faults)
        {
            drive.add_Fault(fault);
        }
        const tRun quiet = run_Orvik({"-q", "-d", r.handle, "--progress", "idd"});
        EXPECT_EQ(quiet.status, r.status);
        EXPECT_EQ(quiet.out, r.out + "\n");   // the run's closing empty line
        // Verbose: the banner, the drive's line, the step's own line, then
        // only what was read.
        const tRun loud = run_Orvik({"-v", "1", "-d", r.handle, "--progress", "idd"});
        EXPECT_EQ(loud.status, r.status);
        EXPECT_TRUE(loud.out.ends_with(" - SCSI\nGetting IDD progress.\n" + r.out + "\n") ||
                    loud.out.ends_with(" - ATA\nGetting IDD progress.\n" + r.out + "\n"))
            << loud.out;
    }
}
