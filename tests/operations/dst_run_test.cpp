// Device self-tests against simulated drives on the simulated clock: start,
// already running, the poll's doubling delays and its abort when the test
// stalls, and failures that must never read as a completed test.
#include <gtest/gtest.h>

#include "dst_operations.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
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

TEST_F(SelfTest, RunningTestIsNotStartedAgain)
{
    drive->selfTestStarted = true;
    drive->selfTestScript = {0xF5, 0xF5, 0x00};   // the support test reads the sector too
    EXPECT_EQ(run_DST(device.get(), DST_TYPE_SHORT, false, false, false), STATUS_IN_PROGRESS);
    EXPECT_TRUE(drive->selfTestCommands.empty());
    EXPECT_EQ(abort_DST(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(drive->selfTestCommands, std::vector<uint8_t>{0x7F});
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
