// The drive health check on a drive that fails one command along its road:
// at open, the SMART data and thresholds, the log directory, the vendor logs
// and the manufacture-date sources, once and for good, in the ways a failing
// drive or link fails. A health check must never grade what it could not
// read: every run ends either with the drive's true verdict (a retry got the
// data) or with a failure status, and leaves no file behind on failure.
#include "qov_fixture.h"
#include "run_program.h"
#include "sim_drive_info_fixtures.h"
#include "sm2_health_scenarios.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using sm2_builder::logValues;

namespace
{
// The statuses of a check that could not read the drive: a failed command
// (the open, the pull or the date) - never a health verdict, and never 80 or
// 81, which speak of a log that was read.
bool is_Failure_Status(int status)
{
    return status == 3;
}

logValues with(void (*change)(logValues&))
{
    logValues log = sm2_builder::healthy_SATA_Log();
    change(log);
    return log;
}

// Drives whose verdict rests on one source each, so that a verdict graded on
// missing data shows as another code.
fixtureDrive uncorrectable_Drive() // SMART data: 187 raw 100
{
    return nas_Hdd(with([](logValues& l) { sm2_builder::attribute(l.attributes, 187).raw = 100; }));
}

fixtureDrive threshold_Drive() // SMART data and thresholds: 5 at 55 over its threshold 50
{
    return nas_Hdd(with([](logValues& l) {
        sm2_builder::attribute(l.attributes, 5).threshold = 50;
        sm2_builder::attribute(l.attributes, 5).current = 55;
    }));
}

fixtureDrive hot_Drive() // the newest frame of log A2h: 75.0 C
{
    return nas_Hdd(with([](logValues& l) { sm2_builder::frame_Hours_Back(l, 0).thirdTemperature = 750; }));
}

constexpr int OUT_OF_WARRANTY_WEEKS = 200;

fixtureDrive old_Drive_Vendor_Date() // vendor identify page 9: made 200 weeks ago
{
    return nas_Hdd(sm2_builder::healthy_SATA_Log(), "ZA1TEST01", OUT_OF_WARRANTY_WEEKS);
}

fixtureDrive old_Drive_Farm_Date() // FARM log, no vendor page: made 200 weeks ago
{
    fixtureDrive drive = nas_Hdd(sm2_builder::healthy_SATA_Log());
    std::erase_if(drive.images, [](const auto& image) { return image.first == "vendor_identify.09"; });
    const std::string made = made_Weeks_Ago(OUT_OF_WARRANTY_WEEKS);
    drive.images.emplace_back("ata_log.A6", sim::farm_Log(made.substr(0, 2).c_str(), made.substr(2, 2).c_str()));
    return drive;
}

// Pages of a log image: its last page and one in its middle, in hexadecimal.
std::string log_Page(const fixtureDrive& drive, const std::string& key, bool last)
{
    size_t pages = 0;
    for (const auto& [name, bytes] : drive.images)
    {
        pages = name == key ? (bytes.size() + 511) / 512 : pages;
    }
    std::ostringstream text;
    text << std::hex << std::uppercase << (last ? pages - 1 : pages / 2);
    return text.str();
}
} // namespace

TEST(QovDriveFaults, EachFailedCommandOnTheRoadGivesTheTrueVerdictOrAFailure)
{
    const fixtureDrive hot = hot_Drive();
    const struct
    {
        const char* point;
        fixtureDrive drive;
        std::string target; // the fault's "on ..." part
        int verdict;        // the drive's true verdict
        bool dateSource;    // read twice: one failure gives the verdict, two fail the check
    } points[] = {
        {"IDENTIFY at open", uncorrectable_Drive(), "on ata EC 00", 225, false},
        {"SMART READ DATA", uncorrectable_Drive(), "on ata B0 D0", 225, false},
        {"SMART READ THRESHOLDS", threshold_Drive(), "on ata B0 D1", 201, false},
        {"log directory", hot, "on log 00", 231, false},
        {"A2h first page", hot, "on log A2 0", 231, false},
        {"A2h middle page", hot, "on log A2 " + log_Page(hot, "ata_log.A2", false), 231, false},
        {"A2h last page", hot, "on log A2 " + log_Page(hot, "ata_log.A2", true), 231, false},
        {"A1h first page", hot, "on log A1 0", 231, false},
        {"A1h middle page", hot, "on log A1 " + log_Page(hot, "ata_log.A1", false), 231, false},
        {"A1h last page", hot, "on log A1 " + log_Page(hot, "ata_log.A1", true), 231, false},
        {"vendor identify date page", old_Drive_Vendor_Date(), "on ata EC 09", 245, true},
        {"FARM log header", old_Drive_Farm_Date(), "on log A6 0", 245, true},
        {"FARM drive information page", old_Drive_Farm_Date(), "on log A6 20", 245, true},
    };
    // How the command fails: a medium error in the sense data, an uncorrectable
    // error in the ATA registers, the command aborted, a time-out, the ioctl
    // itself failing, a transfer cut short, the device busy.
    const char* const failures[] = {"sense 3 11 0", "ata_error 51 40", "ata_error 51 04", "timeout",
                                    "ioctl_error 5", "short 100",       "transport 0 0 04"};
    const char* const repeats[] = {" times 1", ""};

    const std::string folder = fixture_Folder("host");
    for (const auto& point : points)
    {
        {
            SCOPED_TRACE(std::string(point.point) + ": no fault");
            std::filesystem::remove_all(folder + "/out");
            write_Fixture(folder, {point.drive});
            const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov"});
            ASSERT_EQ(run.status, point.verdict) << run.out;
        }
        for (const char* failure : failures)
        {
            for (const char* repeat : repeats)
            {
                const std::string fault = std::string(failure) + " " + point.target + repeat;
                SCOPED_TRACE(std::string(point.point) + ": " + fault);
                fixtureDrive drive = point.drive;
                drive.settings += "fault = " + fault + "\n";
                std::filesystem::remove_all(folder + "/out");
                write_Fixture(folder, {drive});
                const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov"});
                if (point.dateSource)
                {
                    // Once: the second read gets the date. For good: the check fails.
                    const bool once = *repeat != '\0';
                    EXPECT_EQ(run.status, once ? point.verdict : 3) << run.out;
                    ASSERT_EQ(run.files.size(), once ? 1U : 0U);
                    EXPECT_EQ(run.out, once ? "Output - " + run.files[0].string() + ".\n" + result_Output(point.verdict)
                                            : "\n");
                    continue;
                }
                if (run.status == point.verdict)
                {
                    EXPECT_EQ(run.files.size(), 1U); // the health CSV of the verdict
                    EXPECT_TRUE(run.out.ends_with(result_Output(point.verdict))) << run.out;
                    continue;
                }
                EXPECT_TRUE(is_Failure_Status(run.status)) << "exit status " << run.status << "\n" << run.out;
                EXPECT_TRUE(run.files.empty());
            }
        }
    }
}

TEST(QovDriveFaults, EachFailureSaysWhatCouldNotBeRead)
{
    const struct
    {
        const char* what;
        fixtureDrive drive;
        const char* fault;
        const char* line;
    } rows[] = {
        {"SMART data", uncorrectable_Drive(), "sense 3 11 0 on ata B0 D0",
         "\nWARNING: Unable to read SMART Attributes!!!\nFailed to pull SM2 log.\n"},
        {"manufacture date", old_Drive_Vendor_Date(), "ata_error 51 40 on ata EC 09",
         "Failed to read the manufacture date of the drive.\n"},
        {"manufacture date aborted", old_Drive_Vendor_Date(), "ata_error 51 04 on ata EC 09",
         "Failed to read the manufacture date of the drive.\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        fixtureDrive drive = row.drive;
        drive.settings += std::string("fault = ") + row.fault + "\n";
        const std::string folder = write_Fixture(fixture_Folder(row.what), {drive});
        const programResult loud =
            run_Program(ORVIK_SIM, {"-d", "/dev/sg0", "--qov", "--noCSV"}, {{"ORVIK_SIM_FIXTURE=" + folder}, {}});
        EXPECT_EQ(loud.exitStatus, 3);
        EXPECT_TRUE(loud.out.ends_with(row.line + std::string("\n"))) << loud.out;
    }
}

// A SAS drive's manufacture date is parameter 0001h of log page 0Eh. A page
// the drive answers whole without it reports no date: the drive is taken as
// new and the check gives its verdict; so does a whole page whose own length
// ends inside the date. A date the page holds (300 weeks old: past the 5
// years of the Pro line and their 26 weeks) gives the age, wherever the
// page holds it; a date the drive cut before its week could not be read,
// and the check fails.
TEST(QovDriveFaults, ASasDatePageWithoutTheDateStillGivesTheVerdict)
{
    const std::string made = "20" + made_Weeks_Ago(300);
    sim::Bytes dated = {0x0E, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x03, 0x06};
    dated.insert(dated.end(), made.begin(), made.end());
    sim::Bytes cut = dated;
    cut.pop_back();   // the drive stops one byte short of the page its length names
    // The page's own length (8) ends two bytes inside the date: the week.
    sim::Bytes withoutWeek(dated.begin(), dated.begin() + 12);
    withoutWeek[3] = 0x08;
    // The accounting date (0002h, a week ago) first: the page is read whole,
    // and the date of manufacture found after it.
    const std::string accounted = "20" + made_Weeks_Ago(1);
    sim::Bytes afterAnother = {0x0E, 0x00, 0x00, 0x14, 0x00, 0x02, 0x03, 0x06};
    afterAnother.insert(afterAnother.end(), accounted.begin(), accounted.end());
    afterAnother.insert(afterAnother.end(), dated.begin() + 4, dated.end());
    const struct
    {
        const char* what;
        sim::Bytes page;
        int status;
        const char* verdict;
    } rows[] = {
        {"parameter 0004h only", {0x0E, 0x00, 0x00, 0x08, 0x00, 0x04, 0x03, 0x04, 0x00, 0x00, 0x00, 0x32}, 0,
         "HEALTHY DRIVE"},
        {"no parameter", {0x0E, 0x00, 0x00, 0x00}, 0, "HEALTHY DRIVE"},
        {"the date", dated, 245, "Out of 5 years warranty"},
        {"the date cut before the week's end", cut, 3, nullptr},
        {"the page's own length ends inside the date", withoutWeek, 0, "HEALTHY DRIVE"},
        {"the date after a later parameter", afterAnother, 245, "Out of 5 years warranty"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        fixtureDrive drive = nas_Sas(sm2_builder::healthy_SAS_Log());
        drive.images.emplace_back("scsi_log.0E.00", row.page);
        const std::string folder = write_Fixture(fixture_Folder(row.what), {drive});
        const checkRun run = run_On(folder, {"-d", "/dev/sg0", "--qov", "--noCSV"});
        EXPECT_EQ(run.status, row.status) << run.out;
        EXPECT_EQ(run.out, row.verdict != nullptr ? result_Output(row.verdict, row.status) : "\n");
        const programResult loud =
            run_Program(ORVIK_SIM, {"-d", "/dev/sg0", "--qov", "--noCSV"}, {{"ORVIK_SIM_FIXTURE=" + folder}, {}});
        EXPECT_EQ(loud.exitStatus, row.status);
        const std::string failed = "Failed to read the manufacture date of the drive.\n";
        if (row.verdict != nullptr)
        {
            EXPECT_EQ(loud.out.find(failed), std::string::npos) << loud.out;
            EXPECT_TRUE(loud.out.ends_with(result_Output(row.verdict, row.status))) << loud.out;
        }
        else
        {
            EXPECT_TRUE(loud.out.ends_with(failed + "\n")) << loud.out;
        }
    }
}
