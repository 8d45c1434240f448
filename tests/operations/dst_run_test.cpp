// Device self-tests against simulated drives on the simulated clock: start,
// already running, the poll's doubling delays and its abort when the test
// stalls, and failures that must never read as a completed test.
#include <gtest/gtest.h>

#include "dst_operations.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_drive_info_fixtures.h"
#include "sim_korvane_logs.h"

#include <string>
#include <vector>

namespace
{
constexpr uint64_t SECOND = UINT64_C(1000000000);

class SelfTest : public testing::Test
{
protected:
    SelfTest() : host(make_Test_Scratch_Dir())
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
        drive = &host.add_Drive(spec);
        device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    }

    // The poll sleeps after the first (one second) in whole seconds.
    std::vector<uint64_t> poll_Sleeps() const
    {
        std::vector<uint64_t> seconds;
        for (uint64_t sleep : host.sleeps)
        {
            if (sleep % SECOND == 0)
            {
                seconds.push_back(sleep / SECOND);
            }
        }
        return seconds;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};
} // namespace

TEST_F(SelfTest, ShortTestRunsToItsEnd)
{
    drive->selfTestScript = {0xF9, 0xF5, 0xF1, 0x00};
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_DST(device.get(), DST_TYPE_SHORT, true, false, false), STATUS_SUCCESS);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(drive->selfTestCommands, std::vector<uint8_t>{0x01});
    EXPECT_EQ(poll_Sleeps(), (std::vector<uint64_t>{1, 5, 5, 5}));
    EXPECT_NE(out.find("\r    Test progress: 100% complete   "), std::string::npos);
}

TEST_F(SelfTest, StalledTestDoublesItsDelayAndIsAbortedPastTheMaximum)
{
    drive->selfTestScript = {0xF9};   // 10 % and never more
    EXPECT_EQ(run_DST(device.get(), DST_TYPE_SHORT, true, false, false), STATUS_ABORTED);
    EXPECT_EQ(drive->selfTestCommands, (std::vector<uint8_t>{0x01, 0x7F}));
    std::vector<uint64_t> distinct;
    for (uint64_t seconds : poll_Sleeps())
    {
        if (distinct.empty() || distinct.back() != seconds)
        {
            distinct.push_back(seconds);
        }
    }
    EXPECT_EQ(distinct, (std::vector<uint64_t>{1, 5, 10, 20, 40}));
    // Stall checks at 35, 105, 245 (third doubling), 525 and 805 s after the
    // start: the first one past 600 s aborts.
    uint64_t total = 0;
    for (uint64_t seconds : poll_Sleeps())
    {
        total += seconds;
    }
    EXPECT_EQ(total, 1u + 805u);
}

TEST_F(SelfTest, IgnoringTheMaximumWaitsForTheStalledTest)
{
    drive->selfTestScript.assign(45, 0xF9);
    drive->selfTestScript.push_back(0x00);
    EXPECT_EQ(run_DST(device.get(), DST_TYPE_SHORT, true, false, true), STATUS_SUCCESS);
    EXPECT_EQ(drive->selfTestCommands, std::vector<uint8_t>{0x01});
}

TEST_F(SelfTest, FailuresNeverReadAsComplete)
{
    // A failed progress read while polling.
    drive->selfTestScript = {0xF9};
    drive->add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Ata(0xB0, 0xD0).after(2));   // the third read
    testing::internal::CaptureStdout();
    const opStatus failed = run_DST(device.get(), DST_TYPE_SHORT, true, false, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed, STATUS_FAILURE);
    EXPECT_EQ(out.find("100%"), std::string::npos) << out;

    uint32_t percent = 77;
    uint8_t status = 0;
    EXPECT_NE(get_DST_Progress(device.get(), &percent, &status), STATUS_SUCCESS);
    EXPECT_EQ(percent, 0u);
    EXPECT_EQ(status, 0xFF);

    // A start the drive refuses is not polled.
    drive->faults.clear();
    drive->selfTestStarted = false;
    drive->refuseSelfTest = true;
    const size_t slept = host.sleeps.size();
    EXPECT_NE(run_DST(device.get(), DST_TYPE_SHORT, true, false, false), STATUS_SUCCESS);
    EXPECT_EQ(host.sleeps.size(), slept);
}

// How a polled test ends is judged from the result nibble it ends with:
// completed, aborted by the host or interrupted by a reset (both aborted),
// or any failure. Results 0-7 end the poll at once; 8 (handling damage) is
// no such result: the poll sleeps once more before it sees the test ended.
TEST_F(SelfTest, EndingResultDecidesTheOutcome)
{
    struct endCase
    {
        uint8_t finalByte;   // SMART data byte 363 once the test ended
        opStatus status;
        std::vector<uint64_t> sleeps;
        const char* text;    // the result as the test that just ran
    };
    const std::vector<endCase> cases {
        {0x00, STATUS_SUCCESS, {1, 5}, "The self-test routine completed without error."},
        {0x10, STATUS_ABORTED, {1, 5}, "The self-test routine was aborted by the host."},
        {0x20, STATUS_ABORTED, {1, 5},
         "The self-test routine was interrupted by the host with a hardware or software reset."},
        {0x30, STATUS_FAILURE, {1, 5},
         "A fatal error or unknown test error occurred while the device was executing its self-test routine and the "
         "device was unable to complete the self-test routine."},
        {0x70, STATUS_FAILURE, {1, 5}, "The self-test completed having the read element of the test failed."},
        {0x80, STATUS_FAILURE, {1, 5, 5},
         "The self-test completed having a test element that failed and the device is suspected of having handling "
         "damage."},
    };
    for (const endCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.finalByte));
        host.sleeps.clear();
        drive->selfTestCommands.clear();
        drive->selfTestStarted = false;
        drive->selfTestScript = {0xF9, c.finalByte};
        device->verbosityLevel = 1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_DST(device.get(), DST_TYPE_SHORT, true, false, false), c.status);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(drive->selfTestCommands, std::vector<uint8_t>{0x01});
        EXPECT_EQ(poll_Sleeps(), c.sleeps);
        const std::string tail = std::string("\n") + c.text + "\n";
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
        EXPECT_EQ(out.find("100% complete   ") != std::string::npos, c.finalByte == 0x00) << out;
    }
}

// An extended test of a known duration: the poll gives up past five times
// the duration, checked only when a stall doubles the delay past its six
// doublings (at 13335 s, then every 13440 s); the warning comes once the
// delay has doubled four times and the duration has passed.
TEST_F(SelfTest, ExtendedTestLimitsFollowItsDuration)
{
    struct limitCase
    {
        uint8_t minutes;   // SMART data byte 373; 0: no duration known (72000 s)
        uint64_t abortedAt;
    };
    const std::vector<limitCase> cases {
        {44, 13335},   // 13200 s
        {45, 26775},   // 13500 s
        {0, 80535},    // 72000 s
    };
    for (const limitCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.minutes));
        drive->spec.smartData[373] = c.minutes;
        sim::seal_Page(drive->spec.smartData);
        host.sleeps.clear();
        drive->selfTestCommands.clear();
        drive->selfTestStarted = false;
        drive->selfTestScript = {0xF9};
        EXPECT_EQ(run_DST(device.get(), DST_TYPE_LONG, true, false, false), STATUS_ABORTED);
        EXPECT_EQ(drive->selfTestCommands, (std::vector<uint8_t>{0x02, 0x7F}));
        uint64_t total = 0;
        for (uint64_t seconds : poll_Sleeps())
        {
            total += seconds;
        }
        EXPECT_EQ(total, 1 + c.abortedAt);
    }

    // One minute: the doublings reach four at 1575 s; the read after it is
    // the first to carry the warning.
    drive->spec.smartData[373] = 1;
    sim::seal_Page(drive->spec.smartData);
    drive->selfTestStarted = false;
    drive->selfTestScript.assign(29, 0xF9);
    drive->selfTestScript.push_back(0x00);   // the 30th read, at 1815 s
    device->verbosityLevel = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_DST(device.get(), DST_TYPE_LONG, true, false, false), STATUS_SUCCESS);
    const std::string out = testing::internal::GetCapturedStdout();
    size_t warnings = 0;
    for (size_t at = out.find("WARNING: DST is taking longer than expected."); at != std::string::npos;
         at = out.find("WARNING: DST is taking longer than expected.", at + 1))
    {
        ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << out;
}

// NVMe progress from the self-test log: a running test's completion
// percent, else the newest result, an unused entry (Fh) reading as 0.
TEST(NvmeSelfTestProgress, FromTheSelfTestLog)
{
    struct progressCase
    {
        uint8_t operation;   // byte 0: the test running, 0 none
        uint8_t percent;     // byte 1
        uint8_t newest;      // bits 3:0 of byte 4
        uint32_t percentOut;
        uint8_t statusOut;
    };
    const std::vector<progressCase> cases {
        {1, 37, 0x0, 37, 0xF},
        {0, 37, 0xF, 0, 0x0},
        {0, 37, 0x2, 0, 0x2},
        {0, 37, 0x7, 0, 0x7},
    };
    for (const progressCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.operation) * 100 + c.newest);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::nvme_Drive("KVN1000 NVMe", "NVDST001", "NV01");
        sim::Bytes log(564, 0);
        log[0] = c.operation;
        log[1] = c.percent;
        log[4] = static_cast<uint8_t>(0x10 | c.newest);
        spec.nvmeLogPages[0x06] = log;
        host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/nvme0n1", device.get()), STATUS_SUCCESS);
        uint32_t percent = 99;
        uint8_t status = 0x55;
        EXPECT_EQ(get_DST_Progress(device.get(), &percent, &status), STATUS_SUCCESS);
        EXPECT_EQ(percent, c.percentOut);
        EXPECT_EQ(status, c.statusOut);
    }
}

TEST_F(SelfTest, RunningTestIsNotStartedAgain)
{
    drive->selfTestStarted = true;
    drive->selfTestScript = {0xF5, 0xF5, 0x00};   // the support test reads the sector too
    EXPECT_EQ(run_DST(device.get(), DST_TYPE_SHORT, false, false, false), STATUS_IN_PROGRESS);
    EXPECT_TRUE(drive->selfTestCommands.empty());
    EXPECT_EQ(abort_DST(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(drive->selfTestCommands, std::vector<uint8_t>{0x7F});
}

// A captive (foreground) test on a SCSI drive ends when SEND DIAGNOSTIC
// returns; the newest entry of the self-test results page then says how it
// went.
TEST(CaptiveSelfTest, NewestLogEntryDecidesTheOutcome)
{
    const std::vector<std::pair<uint8_t, opStatus>> cases {
        {0, STATUS_SUCCESS}, {1, STATUS_ABORTED}, {2, STATUS_ABORTED}, {3, STATUS_FAILURE}, {7, STATUS_FAILURE},
    };
    for (const auto& [result, status] : cases)
    {
        SCOPED_TRACE(static_cast<int>(result));
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        // One 20-byte parameter: foreground short test (code 5) and its result.
        spec.scsiLogPages[0x1000] = {0x10, 0x00, 0x00, 0x14, 0x00, 0x01, 0x03, 0x10,
                                     static_cast<uint8_t>(0xA0 | result), 0x01, 0x00, 0x30,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
        sim::SimDrive& drive = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        drive.log.clear();
        EXPECT_EQ(run_DST(device.get(), DST_TYPE_SHORT, false, true, false), status);
        std::vector<uint8_t> codes;
        for (const sim::CommandRecord& record : drive.log)
        {
            if (record.protocol == sim::Protocol::Scsi && record.opcode == 0x1D)
            {
                codes.push_back(static_cast<uint8_t>(record.bytes[1] >> 5));
            }
        }
        EXPECT_EQ(codes, std::vector<uint8_t>{5});   // short, foreground
    }
}

TEST(SelfTestText, StatusTexts)
{
    char text[MAX_DST_STATUS_STRING_LENGTH];
    translate_DST_Status_To_String(0x16, text, true, false);
    EXPECT_STREQ(text, "Error, unknown status: 16h.");
    translate_DST_Status_To_String(0, text, false, false);
    EXPECT_STREQ(text, "The previous self-test routine completed without error or no self-test has ever been run.");
    translate_DST_Status_To_String(7, text, true, false);
    EXPECT_STREQ(text, "The self-test completed having the read element of the test failed.");
    translate_DST_Status_To_String(12, text, true, false);
    EXPECT_STREQ(text, "Reserved Status.");
    translate_DST_Status_To_String(15, text, false, true);
    EXPECT_STREQ(text, "Operation in progress.");
    translate_DST_Status_To_String(9, text, false, true);
    EXPECT_STREQ(text, "Error, unknown status: 9h.");
}

namespace
{
// A SAS drive whose self-test results page names, in its first parameter, a
// background short test that failed with result 7 (read element).
sim::SimDriveSpec failed_Test_Sas_Drive(uint8_t pageByte0 = 0x10)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
    spec.scsiLogPages[0x1000] = {pageByte0, 0x00, 0x00, 0x14, 0x00, 0x01, 0x03, 0x10,
                                 0x27, 0x01, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x10, 0x00, 0x03, 0x11, 0x00, 0x00};
    return spec;
}
} // namespace

// The poll takes the newest result from byte 8 of the self-test results page
// only when that byte came back and the page is the one asked for: a short
// answer or another page is a failed read, never a test that passed.
TEST(ScsiSelfTestPoll, StatusOnlyFromTheReturnedResultsPage)
{
    const struct
    {
        const char* name;
        uint8_t pageByte0;
        int returned;   // bytes of LOG SENSE 10h that move; -1 all
        opStatus progress;
        uint8_t status;
        // A results page that does not answer as itself leaves the drive
        // without a self-test: nothing is started.
        opStatus ran;
    } rows[] = {
        {"whole page", 0x10, -1, STATUS_SUCCESS, 7, STATUS_FAILURE},
        {"up to the result byte", 0x10, 9, STATUS_SUCCESS, 7, STATUS_FAILURE},
        {"one byte short of the result", 0x10, 8, STATUS_FAILURE, 0xFF, STATUS_FAILURE},
        {"header only", 0x10, 4, STATUS_FAILURE, 0xFF, STATUS_FAILURE},
        {"part of the header", 0x10, 3, STATUS_FAILURE, 0xFF, STATUS_NOT_SUPPORTED},
        {"nothing", 0x10, 0, STATUS_FAILURE, 0xFF, STATUS_NOT_SUPPORTED},
        {"another page", 0x2F, -1, STATUS_FAILURE, 0xFF, STATUS_NOT_SUPPORTED},
        {"DS and SPF bits set on the page code", 0xD0, -1, STATUS_SUCCESS, 7, STATUS_FAILURE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDrive& drive = host.add_Drive(failed_Test_Sas_Drive(row.pageByte0));
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (row.returned >= 0)
        {
            drive.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(row.returned)).on_Log_Sense(0x10));
        }
        uint32_t percent = 0;
        uint8_t status = 0xFF;
        EXPECT_EQ(scsi_Get_DST_Progress(device.get(), &percent, &status), row.progress);
        EXPECT_EQ(status, row.status);
        device->verbosityLevel = 1;
        testing::internal::CaptureStdout();
        const opStatus ran = run_DST(device.get(), DST_TYPE_SHORT, true, false, false);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ran, row.ran);   // result 7, a poll that could not be read, or no self-test page
        EXPECT_EQ(out.find("100% complete"), std::string::npos) << out;
        EXPECT_EQ(out.find("completed without error"), std::string::npos) << out;
    }
}

// REQUEST SENSE gives the progress (bytes 16-17) only when those bytes came
// back; the result read before stands.
TEST(ScsiSelfTestPoll, ProgressOnlyFromReturnedSenseBytes)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDrive& drive = host.add_Drive(failed_Test_Sas_Drive());
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    drive.add_Fault(sim::short_Transfer_Fault(17).on_Scsi(0x03));
    uint32_t percent = 55;
    uint8_t status = 0xFF;
    EXPECT_EQ(scsi_Get_DST_Progress(device.get(), &percent, &status), STATUS_SUCCESS);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(percent, 55u);
}

// A SMART data sector that fails its checksum carries no self-test status,
// even one that reads as a failed test.
TEST(AtaSelfTestPoll, SectorWithABadChecksumIsRefused)
{
    for (const bool broken : {false, true})
    {
        SCOPED_TRACE(broken ? "bad checksum" : "good checksum");
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
        spec.smartData[363] = 0x73;   // read element failed, 30 % remaining
        sim::seal_Page(spec.smartData);
        sim::SimDrive& drive = host.add_Drive(spec);
        if (broken)
        {
            drive.spec.smartData[511] ^= 0x01;
        }
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        uint32_t remaining = 0;
        uint8_t status = 0xFF;
        EXPECT_EQ(ata_Get_DST_Progress(device.get(), &remaining, &status), broken ? STATUS_FAILURE : STATUS_SUCCESS);
        EXPECT_EQ(status, broken ? 0xFF : 7);
        EXPECT_EQ(remaining, broken ? 0u : 30u);
        uint32_t percent = 0;
        status = 0xFF;
        EXPECT_EQ(get_DST_Progress(device.get(), &percent, &status), broken ? STATUS_FAILURE : STATUS_SUCCESS);
    }
}

// The result nibble is bits 3-0 of byte 8 whole: results 8 (handling
// damage) and 15 (in progress) come back as they are, under any test code.
TEST(ScsiSelfTestPoll, ResultNibbleAsReturned)
{
    for (const uint8_t byte8 : {uint8_t{0x28}, uint8_t{0x2F}, uint8_t{0xE8}})
    {
        SCOPED_TRACE(static_cast<int>(byte8));
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = failed_Test_Sas_Drive();
        spec.scsiLogPages[0x1000][8] = byte8;
        host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        uint32_t percent = 0;
        uint8_t status = 0xFF;
        EXPECT_EQ(scsi_Get_DST_Progress(device.get(), &percent, &status), STATUS_SUCCESS);
        EXPECT_EQ(status, byte8 & 0x0F);
    }
}

// ATA progress is 100 minus the remaining percent (bits 3-0 x 10): a
// remaining count past 100 (nibbles Bh-Fh) gives 0, never a wrapped or a
// complete test.
TEST(AtaSelfTestPoll, PercentCompleteAtTheEdgeOfTheRemainingCount)
{
    const std::pair<uint8_t, uint32_t> rows[] = {{0xF9, 10}, {0xFA, 0}, {0xFB, 0}, {0xFF, 0}, {0xF1, 90}};
    for (const auto& [byte363, percent] : rows)
    {
        SCOPED_TRACE(static_cast<int>(byte363));
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
        spec.smartData[363] = byte363;
        sim::seal_Page(spec.smartData);
        host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        uint32_t complete = 77;
        uint8_t status = 0;
        EXPECT_EQ(get_DST_Progress(device.get(), &complete, &status), STATUS_SUCCESS);
        EXPECT_EQ(status, 0x0F);
        EXPECT_EQ(complete, percent);
    }
}

// The poll's status is the newest result the page holds, by its code: 0001h
// wherever it stands, the next result when 0001h has no result byte (length
// 0) or is missing. A whole page without a result gives no status; an unused
// (all-zero) 0001h reads 0, its own result byte. A newest result cut before
// its result byte gives none, never the older result the page held first.
TEST(ScsiSelfTestPoll, NewestResultByItsOwnParameter)
{
    const sim::Bytes newest = {0x00, 0x01, 0x03, 0x10, 0x27, 0x01, 0x00, 0x30, 0, 0, 0, 0, 0, 0, 0x10, 0x00,
                               0x03, 0x11, 0x00, 0x00};
    const sim::Bytes older = {0x00, 0x02, 0x03, 0x10, 0x41, 0x02, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    const sim::Bytes empty = {0x00, 0x01, 0x03, 0x00};
    const sim::Bytes unused = {0x00, 0x01, 0x03, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const sim::Bytes vendor = {0x80, 0x00, 0x03, 0x02, 0x2F, 0x2F};
    const auto page_Of = [](std::initializer_list<sim::Bytes> parameters) {
        return sim::scsi_Log_Page(0x10, 0x00, parameters);
    };
    const struct
    {
        const char* name;
        sim::Bytes page;
        opStatus progress;
        uint8_t status;
        int returned = -1;   // bytes of LOG SENSE 10h that move; -1 all
    } rows[] = {
        {"the newest, then the older", page_Of({newest, older}), STATUS_SUCCESS, 7},
        {"the newest placed after the older", page_Of({older, newest}), STATUS_SUCCESS, 7},
        {"the newest after a vendor parameter", page_Of({vendor, newest}), STATUS_SUCCESS, 7},
        {"the newest of length 0, then the older", page_Of({empty, older}), STATUS_SUCCESS, 1},
        {"only the older", page_Of({older}), STATUS_SUCCESS, 1},
        {"the newest unused", page_Of({unused, older}), STATUS_SUCCESS, 0},
        {"no result", page_Of({vendor}), STATUS_FAILURE, 0xFF},
        {"the newest placed after the older, cut before its result byte", page_Of({older, newest}), STATUS_FAILURE,
         0xFF, 4 + 20 + 4},
        {"the newest placed after the older, cut after its result byte", page_Of({older, newest}), STATUS_SUCCESS, 7,
         4 + 20 + 5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = failed_Test_Sas_Drive();
        spec.scsiLogPages[0x1000] = row.page;
        sim::SimDrive& drive = host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        if (row.returned >= 0)
        {
            drive.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(row.returned)).on_Log_Sense(0x10));
        }
        uint32_t percent = 0;
        uint8_t status = 0xFF;
        EXPECT_EQ(scsi_Get_DST_Progress(device.get(), &percent, &status), row.progress);
        EXPECT_EQ(status, row.status);
    }
}
