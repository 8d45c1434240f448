// The inputs of the Drive Health Check (product limits, drive age, simulated
// errors, output folder and name) and the SM2 analysis driver on whole SM2
// logs from the SM2 builder: result codes, result lines and health CSVs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_record.h"
#include "host_seams.h"
#include "linux_device_open.h"
#include "orvik_health_result.h"
#include "orvik_sm2_health_check.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "sm2_health_scenarios.h"

using sm2_builder::logValues;

namespace
{
std::unique_ptr<tDevice> drive_Named(const char* model)
{
    auto device = std::make_unique<tDevice>();
    std::snprintf(device->drive_info.product_identification, sizeof(device->drive_info.product_identification), "%s",
                  model);
    return device;
}

size_t files_In(const std::string& folder)
{
    size_t count = 0;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

struct checkResult
{
    int32_t code;
    std::string printed;
};

// Runs the driver on the log, capturing what it prints.
checkResult run_Check(const logValues& values, sm2HealthCheckRequest request)
{
    const std::vector<uint8_t> log = sm2_builder::build_Log(values);
    testing::internal::CaptureStdout();
    const int32_t code =
        exit_Code_Number(run_SM2_Health_Check(log.data(), static_cast<uint32_t>(log.size()), request));
    std::fflush(stdout);
    return {code, testing::internal::GetCapturedStdout()};
}

std::string result_Line(const char* text, int code)
{
    return "\n\t!!!\t" + std::string(text) + " " + std::to_string(code) + "\t!!!\n";
}

constexpr char SIMULATION_BANNER[] =
    "\n\t!!!\t SIMULATED ERROR: This output is part of an error simulation scenario \t!!!\n";

// A qov request for a NAS-line drive of the standard class, one year old,
// writing its CSV into the test's scratch folder.
sm2HealthCheckRequest qov_Request(const std::string& folder)
{
    sm2HealthCheckRequest request;
    request.serialForFileNames = "ZA1B2C3D";
    request.limits = {180.0, 198.0, 156.0, 182.0};
    request.driveAgeWeeks = 52;
    request.outputPath = folder;
    request.qov = true;
    return request;
}

class QovHealthCheck : public testing::Test
{
  protected:
    void TearDown() override { set_Health_Warranty_Years(m_savedYears); }

  private:
    uint8_t m_savedYears = health_Warranty_Years();
};
} // namespace

TEST_F(QovHealthCheck, ProductLimitsByProductLine)
{
    struct row
    {
        const char* model;
        healthLimits limits;
        uint8_t years;
    };
    const row rows[] = {
        {"ZQ4000VN006-3CW101", {180, 198, 156, 182}, 3}, // NAS line
        {"ZQ4000NE0001", {550, 605, 260, 286}, 5},       // NAS Pro line
        {"ZQ8000SJ001", {550, 605, 260, 286}, 5},        // surveillance line, second set
        {"ZQ8000SK001", {180, 198, 156, 182}, 3},        // surveillance line, first set
        {"ZQ16000MG000", {550, 605, 260, 286}, 5},       // enterprise line
        {"QEMU HARDDISK", {180, 198, 156, 182}, 3},      // no line
    };
    for (const row& r : rows)
    {
        healthLimits limits{};
        get_Health_Limits(drive_Named(r.model).get(), limits);
        EXPECT_EQ(limits.workloadWarningTBPerYear, r.limits.workloadWarningTBPerYear) << r.model;
        EXPECT_EQ(limits.workloadCriticalTBPerYear, r.limits.workloadCriticalTBPerYear) << r.model;
        EXPECT_EQ(limits.serviceTimeWarningWeeks, r.limits.serviceTimeWarningWeeks) << r.model;
        EXPECT_EQ(limits.serviceTimeCriticalWeeks, r.limits.serviceTimeCriticalWeeks) << r.model;
        EXPECT_EQ(health_Warranty_Years(), r.years) << r.model;
    }
}

TEST(QovDriveAge, ManufactureWeekFromTheVendorText)
{
    struct row
    {
        std::string_view text; // the 8 bytes of the page, or fewer
        uint8_t week;
        uint16_t year;
    };
    using namespace std::string_view_literals;
    const row rows[] = {
        {"2112", 12, 2021},     {"  2112  ", 12, 2021}, {"2112\0\0\0\0"sv, 12, 2021},
        {"03152022", 11, 2022}, // 15 March 2022: its "%Y%W" week
        {"01012022", 0, 0},     // week 00 of 2022: unknown, not age 0 of a new drive
        {"2100", 0, 0},         {"2153", 53, 2021},     {"2154", 0, 0}, // weeks 1-53
        {"2112    X", 12, 2021}, // the first 8 characters only
        {"21A2", 0, 0},         {"211234", 0, 0},
        {"", 0, 0},             {"1234567X", 0, 0},     {"+112", 0, 0},
    };
    for (const row& r : rows)
    {
        const manufactureWeek made = manufacture_Week_From_Vendor_Text(r.text);
        EXPECT_EQ(made.week, r.week) << r.text;
        EXPECT_EQ(made.year, r.year) << r.text;
    }
}

TEST(QovDriveAge, WeeksFromManufactureToToday)
{
    EXPECT_EQ(drive_Age_Weeks({10, 2020}, {10, 2023}), 156);
    EXPECT_EQ(drive_Age_Weeks({10, 2020}, {11, 2023}), 157);
    EXPECT_EQ(drive_Age_Weeks({0, 2020}, {11, 2023}), 0);
    EXPECT_EQ(drive_Age_Weeks({10, 0}, {11, 2023}), 0);
    EXPECT_EQ(drive_Age_Weeks({10, 2020}, {0, 0}), 0);

    // Today comes from the host clock: 15 March 2023 is week 11 of 2023.
    tHostServices services = real_Host_Services();
    services.wallClock = [] { return static_cast<time_t>(1678881600); };
    set_Host_Services(&services);
    const manufactureWeek today = current_Week();
    set_Host_Services(nullptr);
    EXPECT_EQ(today.year, 2023);
    EXPECT_EQ(today.week, 11);
}

TEST(QovDriveAge, GatheredFromTheDrive)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    // The drive information first (the FARM log of an ATA drive: week 7 of
    // 2023; log page 0Eh of a SCSI drive: week 7 of 2021), the vendor
    // identify page only for ATA drives whose information has no date.
    sim::SimDriveSpec farm = sim::nas_Sata_Hdd();
    farm.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page("2112");
    sim::SimDriveSpec yearOnly = farm;
    constexpr size_t FARM_WEEK = 32 * 512 + 362;
    yearOnly.ataLogs[0xA6][FARM_WEEK] = '0';
    yearOnly.ataLogs[0xA6][FARM_WEEK + 1] = '0';
    sim::SimDriveSpec vendorPage = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST05", "SC60");
    vendorPage.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page(" 2112 ");
    const struct
    {
        const char* what;
        sim::SimDriveSpec spec;
        int32_t age;
        bool vendorPageRead;
    } rows[] = {
        {"FARM date", farm, 4, false},
        // Week 00 is no date: the drive information has none, so the vendor
        // identify page (week 12 of 2021) gives the age.
        {"FARM week 00", yearOnly, 103, true},
        {"vendor identify date", vendorPage, 103, true},
        {"no date anywhere", sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST06", "SC60"), 0, true},
        {"SCSI manufacture date", sim::nas_Sas_Hdd(), 108, false},
    };
    // Today: 15 March 2023, week 11.
    const tHostServices simulated = host_Services();
    tHostServices services = simulated;
    services.wallClock = [] { return static_cast<time_t>(1678881600); };
    set_Host_Services(&services);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDrive& drive = host.add_Drive(row.spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device(("/dev/" + drive.spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        drive.log.clear();
        EXPECT_EQ(get_Drive_LifeTime(device.get()), row.age);
        const bool vendorPageRead = std::any_of(drive.log.begin(), drive.log.end(), [](const sim::CommandRecord& c) {
            return c.protocol == sim::Protocol::Ata && c.opcode == 0xEC && c.bytes.size() > 3 && c.bytes[3] == 0xDB;
        });
        EXPECT_EQ(vendorPageRead, row.vendorPageRead);
        (void)close_Device_Handle(device.get());
    }
    set_Host_Services(&simulated);
    EXPECT_EQ(get_Drive_LifeTime(nullptr), 0);
}

TEST(QovDriveAge, ADateTheDriveOffersButDidNotReadIsAFailure)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDriveSpec vendorPage = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST05", "SC60");
    vendorPage.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page("2112");
    // A FARM drive whose vendor identify page holds no date, or a date.
    sim::SimDriveSpec farmBlankPage = sim::nas_Sata_Hdd();
    farmBlankPage.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page("        ");
    sim::SimDriveSpec farmDatedPage = sim::nas_Sata_Hdd();
    farmDatedPage.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page("2112");
    const struct
    {
        const char* what;
        sim::SimDriveSpec spec;
        sim::FaultRule fault;
        opStatus status;
    } rows[] = {
        // The FARM log is listed: its pages must read.
        {"FARM header", sim::nas_Sata_Hdd(), sim::sense_Fault(0x03, 0x11, 0x00).on_Log(0xA6, 0), STATUS_FAILURE},
        {"FARM date page", sim::nas_Sata_Hdd(), sim::timeout_Fault().on_Log(0xA6, 32), STATUS_FAILURE},
        {"log directory", sim::nas_Sata_Hdd(), sim::ata_Error_Fault(0x51, 0x40).on_Log(0x00), STATUS_FAILURE},
        {"IDENTIFY", sim::nas_Sata_Hdd(), sim::timeout_Fault().on_Ata(0xEC, 0x00), STATUS_FAILURE},
        // The vendor identify page, which every drive of the maker keeps: any
        // failure, an abort included.
        {"vendor page uncorrectable", vendorPage, sim::ata_Error_Fault(0x51, 0x40).on_Ata(0xEC, 0x09), STATUS_FAILURE},
        {"vendor page short", vendorPage, sim::short_Transfer_Fault(100).on_Ata(0xEC, 0x09), STATUS_FAILURE},
        {"vendor page aborted", vendorPage, sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC, 0x09), STATUS_FAILURE},
        {"vendor page timeout", vendorPage, sim::timeout_Fault().on_Ata(0xEC, 0x09), STATUS_FAILURE},
        {"vendor page ioctl", vendorPage, sim::ioctl_Error_Fault(EIO).on_Ata(0xEC, 0x09), STATUS_FAILURE},
        // Each source is read a second time: one lost command costs nothing.
        {"vendor page aborted once", vendorPage, sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC, 0x09).times(1),
         STATUS_SUCCESS},
        {"vendor page timeout once", vendorPage, sim::timeout_Fault().on_Ata(0xEC, 0x09).times(1), STATUS_SUCCESS},
        {"vendor page short once", vendorPage, sim::short_Transfer_Fault(100).on_Ata(0xEC, 0x09).times(1),
         STATUS_SUCCESS},
        {"FARM header once", sim::nas_Sata_Hdd(), sim::sense_Fault(0x03, 0x11, 0x00).on_Log(0xA6, 0).times(1),
         STATUS_SUCCESS},
        {"IDENTIFY once", sim::nas_Sata_Hdd(), sim::timeout_Fault().on_Ata(0xEC, 0x00).times(1), STATUS_SUCCESS},
        // The FARM date did not read: a vendor page without a date does not
        // make the drive new; one with a date gives the age.
        {"FARM header, the vendor page blank", farmBlankPage, sim::sense_Fault(0x03, 0x11, 0x00).on_Log(0xA6, 0),
         STATUS_FAILURE},
        {"FARM header, the vendor page dated", farmDatedPage, sim::sense_Fault(0x03, 0x11, 0x00).on_Log(0xA6, 0),
         STATUS_SUCCESS},
        // A failure where no date is kept changes nothing.
        {"no FARM log listed", vendorPage, sim::timeout_Fault().on_Log(0xA6), STATUS_SUCCESS},
        // A SCSI drive's date: log page 0Eh, listed by the drive.
        {"SCSI date page", sim::nas_Sas_Hdd(), sim::sense_Fault(0x03, 0x11, 0x00).on_Log_Sense(0x0E, 0x00),
         STATUS_FAILURE},
        {"SCSI date page timeout", sim::nas_Sas_Hdd(), sim::timeout_Fault().on_Log_Sense(0x0E, 0x00), STATUS_FAILURE},
        {"SCSI date page once", sim::nas_Sas_Hdd(), sim::timeout_Fault().on_Log_Sense(0x0E, 0x00).times(1),
         STATUS_SUCCESS},
        {"SCSI utilization subpage", sim::nas_Sas_Hdd(), sim::timeout_Fault().on_Log_Sense(0x0E, 0x01),
         STATUS_SUCCESS},
        // Without INQUIRY's version nothing tells whether the drive lists the page.
        {"SCSI INQUIRY", sim::nas_Sas_Hdd(), sim::timeout_Fault().on_Scsi(0x12), STATUS_FAILURE},
        {"SCSI INQUIRY once", sim::nas_Sas_Hdd(), sim::timeout_Fault().on_Scsi(0x12).times(1), STATUS_SUCCESS},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDrive& drive = host.add_Drive(row.spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device(("/dev/" + drive.spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        drive.add_Fault(row.fault);
        int32_t weeks = -1;
        EXPECT_EQ(read_Drive_LifeTime(device.get(), weeks), row.status);
        if (row.status != STATUS_SUCCESS)
        {
            EXPECT_EQ(weeks, 0);
        }
        else
        {
            EXPECT_GT(weeks, 0);
        }
        // Without the fault the drive's date is there.
        drive.faults.clear();
        EXPECT_EQ(read_Drive_LifeTime(device.get(), weeks), STATUS_SUCCESS);
        EXPECT_GT(weeks, 0);
        (void)close_Device_Handle(device.get());
    }
}

TEST(QovDriveAge, ADriveThatOffersNoDateIsNew)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    // A drive of the maker whose page holds no date, and a drive of another
    // maker, which is never asked for the page (its refusal would fail).
    sim::SimDriveSpec blankPage = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST07", "SC60");
    blankPage.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page("        ");
    const sim::SimDriveSpec otherMaker = sim::sata_Drive("QEMU HARDDISK", "QM00001", "2.5+");
    const struct
    {
        const char* what;
        sim::SimDriveSpec spec;
        size_t vendorPageReads;
    } rows[] = {
        {"blank vendor page", blankPage, 1},
        {"another maker", otherMaker, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDrive& drive = host.add_Drive(row.spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device(("/dev/" + drive.spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        drive.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC, 0x09).after(row.vendorPageReads));
        drive.log.clear();
        int32_t weeks = -1;
        EXPECT_EQ(read_Drive_LifeTime(device.get(), weeks), STATUS_SUCCESS);
        EXPECT_EQ(weeks, 0);
        const auto vendorPageReads =
            std::count_if(drive.log.begin(), drive.log.end(), [](const sim::CommandRecord& c) {
                return c.protocol == sim::Protocol::Ata && c.opcode == 0xEC && c.bytes.size() > 3 && c.bytes[3] == 0xDB;
            });
        EXPECT_EQ(static_cast<size_t>(vendorPageReads), row.vendorPageReads);
        (void)close_Device_Handle(device.get());
    }
}

TEST(QovSimulation, EverySimulatedCodeComesBackFromTheRuleEngine)
{
    size_t simulated = 0;
    for (uint32_t code = 0; code < 300; ++code)
    {
        healthLevels levels{};
        if (set_Simulated_Health_Levels(code, levels))
        {
            ++simulated;
            EXPECT_EQ(evaluate_Health_Levels(levels), static_cast<int32_t>(code));
        }
        else
        {
            const healthLevels zero{};
            EXPECT_EQ(std::memcmp(&levels, &zero, sizeof(levels)), 0) << code;
        }
    }
    EXPECT_EQ(simulated, 51U); // the rows of the code table; 201 sets two fields
    healthLevels both{};
    ASSERT_TRUE(set_Simulated_Health_Levels(201, both));
    EXPECT_EQ(both.retiredSectNom, 1);
    EXPECT_EQ(both.retiredSect, 1);
    healthLevels none{};
    EXPECT_FALSE(set_Simulated_Health_Levels(190, none));
    EXPECT_FALSE(set_Simulated_Health_Levels(220, none));
}

TEST(QovOutput, FolderAndNameFromOutputPathAndLog)
{
    struct row
    {
        std::optional<std::string> path;
        std::optional<std::string> log;
        const char* folder;
        const char* name;
    };
    const row rows[] = {
        {std::nullopt, std::nullopt, "", ""},
        {"out", std::nullopt, "out", ""},
        {std::nullopt, "logs/run.1/health.csv", "logs/run.1", "health"},
        {"out", "logs/run.1/health.csv", "out", "health"},
        {std::nullopt, "logs.v2/health", "", "logs"},
        {std::nullopt, "health", "", "health"},
        // A "." with no name before it marks no extension: the name stands as given.
        {std::nullopt, "./report", ".", "report"},
        {"out", "./report", "out", "report"},
        {std::nullopt, ".report", "", ".report"},
        {std::nullopt, "logs/.report", "logs", ".report"},
        {std::nullopt, "./.report.csv", ".", ".report"},
        {std::nullopt, "report.", "", "report"},
        // Names of no file, which the command line refuses.
        {std::nullopt, "", "", ""},
        {std::nullopt, "logs/", "logs", ""},
    };
    for (const row& r : rows)
    {
        std::string folder;
        std::string name;
        get_Output_Folder_And_Name(r.path, r.log, folder, name);
        EXPECT_EQ(folder, r.folder) << r.log.value_or("-");
        EXPECT_EQ(name, r.name) << r.log.value_or("-");
    }
}

TEST(QovOutput, FirmwareVersionBlockNamesTheBridgedDrive)
{
    auto device = drive_Named("ZQ4000VN006-3CW101");
    tDriveInfo& drive = device->drive_info;
    std::snprintf(drive.serialNumber, sizeof(drive.serialNumber), "ZA1B2C3D");
    std::snprintf(drive.product_revision, sizeof(drive.product_revision), "SC60");
    std::snprintf(drive.bridge_info.childDriveMN, sizeof(drive.bridge_info.childDriveMN), "ZQ8000VN004");
    std::snprintf(drive.bridge_info.childDriveSN, sizeof(drive.bridge_info.childDriveSN), "ZB9C8D7E");
    std::snprintf(drive.bridge_info.childDriveFW, sizeof(drive.bridge_info.childDriveFW), "SC61");
    auto printed = [&device] {
        testing::internal::CaptureStdout();
        print_Firmware_Version_Info(device.get());
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    };
    drive.interfaceType = IDE_INTERFACE;
    EXPECT_EQ(printed(), "===Firmware Version information===\nModel Number: ZQ4000VN006-3CW101\n"
                         "Serial Number: ZA1B2C3D\nFirmware Revision: SC60\n");
    for (eInterfaceType bridge : {USB_INTERFACE, IEEE_1394_INTERFACE})
    {
        drive.interfaceType = bridge;
        EXPECT_EQ(printed(), "===Firmware Version information===\nModel Number: ZQ8000VN004\n"
                             "Serial Number: ZB9C8D7E\nFirmware Revision: SC61\n");
    }
}

TEST_F(QovHealthCheck, ResultCodesAndLinesOfTheScenarios)
{
    struct row
    {
        const char* what;
        logValues log;
        int32_t age;
        int32_t code;
        const char* text;
    };
    logValues hot = sm2_builder::healthy_SATA_Log();
    sm2_builder::frame_Hours_Back(hot, 0).thirdTemperature = 750;
    logValues hotAndTimeouts = hot;
    sm2_builder::attribute(hotAndTimeouts.attributes, 188).raw = (250ULL << 32) | (250ULL << 16);
    logValues warm = sm2_builder::healthy_SATA_Log();
    sm2_builder::frame_Hours_Back(warm, 0).thirdTemperature = 650;
    logValues retired = sm2_builder::healthy_SATA_Log();
    sm2_builder::attribute(retired.attributes, 5).current = 40;
    logValues pending = sm2_builder::healthy_SATA_Log();
    sm2_builder::attribute(pending.attributes, 197).current = 10;
    logValues freezing = sm2_builder::healthy_SATA_Log();
    sm2_builder::frame_Hours_Back(freezing, 0).secondTemperature = -50;
    logValues spoiled = sm2_builder::healthy_SATA_Log();
    spoiled.frames.front().serial = "00000000";
    logValues young = sm2_builder::healthy_SATA_Log(10, 5);
    logValues sasHot = sm2_builder::healthy_SAS_Log();
    sm2_builder::frame_Hours_Back(sasHot, 0).thirdTemperature = 650;
    // A CRC count of all ones in the newest frame leaves its delta unknown:
    // 6 new errors an hour in the frames before it still raise the caution.
    logValues crcGrowing = sm2_builder::healthy_SATA_Log();
    sm2_builder::grow_Counter(crcGrowing, 199, 6);
    sm2_builder::attribute(sm2_builder::frame_Hours_Back(crcGrowing, 0).attributes, 199).raw = 0xFFFFFFFF;
    // Two frames: the newest CRC count of all ones leaves the CRC metric
    // ungraded - no insufficient data, and the next caution decides: a
    // newest minimum of 5 C beside 0 C an hour before (a day's mean of 2.5).
    logValues crcUnknown = sm2_builder::healthy_SATA_Log(2, 1000);
    sm2_builder::attribute(sm2_builder::frame_Hours_Back(crcUnknown, 0).attributes, 199).raw = 0xFFFFFFFF;
    logValues crcUnknownCold = crcUnknown;
    sm2_builder::frame_Hours_Back(crcUnknownCold, 0).secondTemperature = 50;
    sm2_builder::frame_Hours_Back(crcUnknownCold, 1).secondTemperature = 0;
    // The same by the earlier frame's CRC count of all ones.
    logValues earlierUnknownCold = sm2_builder::healthy_SATA_Log(2, 1000);
    sm2_builder::attribute(sm2_builder::frame_Hours_Back(earlierUnknownCold, 1).attributes, 199).raw = 0xFFFFFFFF;
    sm2_builder::frame_Hours_Back(earlierUnknownCold, 0).secondTemperature = 50;
    sm2_builder::frame_Hours_Back(earlierUnknownCold, 1).secondTemperature = 0;
    // Counters of the frames by hours back (0 the newest), and the frames
    // whose counter is all ones: the counts the drive reported decide,
    // the change across a frame without a count falls on the next newer
    // frame that has one, and nothing stands in for it in a sum.
    const auto counted = [](uint8_t id, uint64_t (*byHoursBack)(size_t), std::vector<size_t> ones,
                            uint64_t placeholder = 0xFFFFFFFF) {
        logValues log = sm2_builder::healthy_SATA_Log();
        for (size_t back = 0; back < log.frames.size(); ++back)
        {
            sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, back).attributes, id).raw = byHoursBack(back);
        }
        for (const size_t back : ones)
        {
            sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, back).attributes, id).raw = placeholder;
        }
        return log;
    };
    // CRC errors of 2 + 24 + 24 = 50 in the 12 newest records (11 hours),
    // the count all ones 5 and 9 hours back: 50 / 11 = 4 an hour. Four
    // records that stood in with the mean of the others (6) made it 74 / 11.
    const auto crcShape = [](size_t back) -> uint64_t { return back == 0 ? 50 : back <= 6 ? 48 : back <= 10 ? 24 : 0; };
    // 116 retired (pending) sectors over the 29 hours, 4 an hour: 58 new in
    // the newest frame and 58 twenty-five hours back, the count all ones in
    // every second frame from 2 to 20 hours back. Twenty records without a
    // delta that stood in with the mean (11) made it 336 / 29 = 11.
    const auto fourAnHour = [](size_t back) -> uint64_t { return back == 0 ? 116 : back <= 25 ? 58 : 0; };
    const std::vector<size_t> evenBacks = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    const logValues crcShaped = counted(199, crcShape, {5, 9});
    const logValues retiredShaped = counted(5, fourAnHour, evenBacks);
    const logValues pendingShaped = counted(197, fourAnHour, evenBacks);
    // Shocks: 21 in the newest, 250 six and ten hours back: 521 / 11 = 47
    // an hour (the mean 65 in four records would make 71).
    const logValues shockShaped = counted(
        191, [](size_t back) -> uint64_t { return back == 0 ? 521 : back <= 6 ? 500 : back <= 10 ? 250 : 0; }, {5, 9});
    // IOEDC: 29 over 29 hours, 1 an hour (the mean in twenty records, 2).
    const logValues ioedcShaped = counted(
        184, [](size_t back) -> uint64_t { return back == 0 ? 29 : back <= 25 ? 14 : 0; }, evenBacks);
    // Command timeouts: 400 over the records (the mean in twenty, 1200);
    // the total's 16 bits all ones.
    const logValues timeoutShaped = counted(
        188, [](size_t back) -> uint64_t { return back == 0 ? 400 : back <= 25 ? 200 : 0; }, evenBacks, 0xFFFF);
    // 1000 new pending sectors in the newest frame; the frame before all
    // ones or 0, the others 0: the change is known from the two frames that
    // hold a count.
    const logValues pendingAcross = counted(
        197, [](size_t back) -> uint64_t { return back == 0 ? 1000 : 0; }, {1});
    const logValues pendingBeside = counted(197, [](size_t back) -> uint64_t { return back == 0 ? 1000 : 0; }, {});
    // A SAS frame's own counts of all ones in the newest frame: field 27,
    // the reallocated candidates, field 28's byte, the command-timeout byte.
    const auto sasNewest = [](void (*spoil)(sm2_builder::frameValues&)) {
        logValues log = sm2_builder::healthy_SAS_Log();
        spoil(sm2_builder::frame_Hours_Back(log, 0));
        return log;
    };
    // Six raw bytes of FFh beside a seventh of 00h, and all 56 bits.
    const logValues written48 = counted(241, [](size_t) -> uint64_t { return 0; }, {0}, 0x0000FFFFFFFFFFFF);
    const logValues written56 = counted(241, [](size_t) -> uint64_t { return 0; }, {0}, 0x00FFFFFFFFFFFFFF);
    const logValues spinRetries48 = counted(10, [](size_t) -> uint64_t { return 0; }, {0}, 0x0000FFFFFFFFFFFF);
    const row rows[] = {
        {"healthy", sm2_builder::healthy_SATA_Log(), 52, 0, "HEALTHY DRIVE"},
        {"healthy SAS drive", sm2_builder::healthy_SAS_Log(), 52, 0, "HEALTHY DRIVE"},
        {"one frame", sm2_builder::healthy_SATA_Log(1), 52, 81, "Insufficient Data Failure"},
        {"newest frame at 5 hours", young, 52, 81, "Insufficient Data Failure"},
        {"failed validation", spoiled, 52, 80, "Log validation Failure"},
        {"critical temperature", hot, 52, 231, nullptr},
        {"timeouts come before temperature", hotAndTimeouts, 52, 222, nullptr},
        {"warning temperature", warm, 52, 131, nullptr},
        {"retired sectors", retired, 52, 126, nullptr},
        {"retired sectors out of warranty", retired, 157, 143, nullptr},
        {"out of warranty", sm2_builder::healthy_SATA_Log(), 157, 145, nullptr},
        {"beyond warranty", sm2_builder::healthy_SATA_Log(), 183, 245, nullptr},
        {"pending sectors", pending, 52, 192, nullptr},
        {"below freezing", freezing, 52, 230, nullptr},
        {"SAS drive too warm", sasHot, 52, 131, nullptr},
        {"CRC errors growing, the newest count all ones", crcGrowing, 52, 101, "CAUTION: Check connection cable"},
        {"the only CRC delta unknown", crcUnknown, 52, 0, "HEALTHY DRIVE"},
        {"the only CRC delta unknown beside a cold day", crcUnknownCold, 52, 111,
         "CAUTION: Low temperature detected"},
        {"the only CRC delta unknown by the earlier frame beside a cold day", earlierUnknownCold, 52, 111,
         "CAUTION: Low temperature detected"},
        {"CRC errors 50 in 11 hours, two frames all ones", crcShaped, 52, 0, "HEALTHY DRIVE"},
        {"retired sectors 4 an hour, ten frames all ones", retiredShaped, 52, 0, "HEALTHY DRIVE"},
        {"pending sectors 4 an hour, ten frames all ones", pendingShaped, 52, 0, "HEALTHY DRIVE"},
        {"shocks 47 an hour, two frames all ones", shockShaped, 52, 0, "HEALTHY DRIVE"},
        {"IOEDC 1 an hour, ten frames all ones", ioedcShaped, 52, 0, "HEALTHY DRIVE"},
        {"400 command timeouts, ten frames all ones", timeoutShaped, 52, 0, "HEALTHY DRIVE"},
        {"1000 pending sectors across a frame of all ones", pendingAcross, 52, 202, nullptr},
        {"1000 pending sectors beside a frame of 0", pendingBeside, 52, 202, nullptr},
        {"SAS field 27 all ones", sasNewest([](sm2_builder::frameValues& f) { f.frameField27 = 0xFFFFFFFF; }), 52, 0,
         "HEALTHY DRIVE"},
        {"SAS candidates all ones",
         sasNewest([](sm2_builder::frameValues& f) { f.heads.at(0).reallocatedCandidates = 0xFFFFFFFF; }), 52, 0,
         "HEALTHY DRIVE"},
        {"SAS field 28 FFh", sasNewest([](sm2_builder::frameValues& f) { f.frameField28 = 0xFF; }), 52, 0,
         "HEALTHY DRIVE"},
        {"SAS command-timeout byte FFh", sasNewest([](sm2_builder::frameValues& f) { f.commandTimeout9 = 0xFF; }),
         52, 0, "HEALTHY DRIVE"},
        {"241 six bytes of FFh in the newest", written48, 52, 0, "HEALTHY DRIVE"},
        {"241 all 56 bits of ones in the newest", written56, 52, 0, "HEALTHY DRIVE"},
        {"10 six bytes of FFh in the newest", spinRetries48, 52, 0, "HEALTHY DRIVE"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        sm2HealthCheckRequest request = qov_Request(make_Test_Scratch_Dir());
        request.driveAgeWeeks = r.age;
        request.noCSV = true;
        const checkResult result = run_Check(r.log, request);
        EXPECT_EQ(result.code, r.code);
        const std::string text = r.text ? r.text : health_Result_Text(static_cast<uint32_t>(r.code));
        EXPECT_NE(result.printed.find(result_Line(text.c_str(), r.code)), std::string::npos) << result.printed;
        EXPECT_EQ(result.printed.find("SIMULATED"), std::string::npos);
    }
}

namespace
{
constexpr uint64_t COUNT_OF_ALL_ONES = 0xFFFFFFFF;
constexpr uint64_t SIX_BYTES_OF_ONES = 0x0000FFFFFFFFFFFF;

// A healthy SATA log of `frames` hourly frames whose attribute grows by
// `perHour` from frame to frame, with the count set to `placeholder` in the
// frames `from` to `to` hours back.
logValues grown_With_Placeholders(size_t frames, uint8_t id, uint64_t perHour, size_t from, size_t to,
                                  uint64_t placeholder = COUNT_OF_ALL_ONES)
{
    logValues log = sm2_builder::healthy_SATA_Log(frames, 1000);
    sm2_builder::grow_Counter(log, id, perHour);
    for (size_t back = from; back <= to; ++back)
    {
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, back).attributes, id).raw = placeholder;
    }
    return log;
}

logValues with_Newest_Count(logValues log, uint8_t id, uint64_t raw)
{
    sm2_builder::attribute(sm2_builder::frame_Hours_Back(log, 0).attributes, id).raw = raw;
    return log;
}

// Grown defects in the first head: +perHour an hour up to the newest, all
// ones from `from` to `to` hours back.
logValues g_List_With_Placeholders(uint32_t perHour, size_t from, size_t to)
{
    logValues log = sm2_builder::healthy_SATA_Log();
    for (size_t back = 0; back < log.frames.size(); ++back)
    {
        const auto hour = static_cast<uint32_t>(log.frames.size() - 1 - back);
        sm2_builder::frame_Hours_Back(log, back).heads[0].gListEntries =
            back >= from && back <= to ? 0xFFFFFFFFU : 1500 + perHour * hour;
    }
    return log;
}

// A frame's time stamp of all ones, `back` hours back.
logValues stamp_Of_All_Ones(logValues log, size_t back)
{
    sm2_builder::frame_Hours_Back(log, back).powerOnMicroseconds = 0xFFFFFFFFFFFFULL;
    return log;
}
} // namespace

// A window reads a count within its reach - its records and, for a sum of
// deltas, the frame next older than its end - over the hours that count was
// read across: the window's hours in the share of its reach read. Frames an
// hour apart: the 12 newest records span 11 hours and their deltas reach the
// frame 12 hours back; the day is the 25 newest records (24 hours); the long
// window of a log of 90 frames is the 60 newest (59 hours), reaching 60 hours
// back. 198 TB a year is the critical workload, 180 the warning.
TEST_F(QovHealthCheck, WindowsReadCountsWithinTheirReachOverTheHoursReadAcross)
{
    // A steady 120 TB a year written, 26755137 sectors an hour: 120.0000000.
    constexpr uint64_t STEADY_SECTORS = 26755137;
    logValues steadyWrites =
        grown_With_Placeholders(48, 241, STEADY_SECTORS, 24, 46, SIX_BYTES_OF_ONES);
    for (size_t back = 24; back <= 46; ++back)
    {
        sm2_builder::attribute(sm2_builder::frame_Hours_Back(steadyWrites, back).attributes, 242).raw =
            SIX_BYTES_OF_ONES;
    }
    // A SAS drive retiring 10 sectors in every hourly frame: 300 over the 30
    // records' 29 hours, 10 an hour beside 10 in the newest.
    logValues sasRetiring = sm2_builder::healthy_SAS_Log();
    for (auto& frame : sasRetiring.frames)
    {
        frame.frameField27 = 10;
    }
    // An ATA drive with 10 new pending sectors an hour.
    const logValues ataPending = grown_With_Placeholders(30, 197, 10, 1, 0);
    logValues zeroStamps = ataPending;
    for (auto& frame : zeroStamps.frames)
    {
        frame.powerOnMicroseconds = 0;
    }
    // The same drive, its frames in reverse log order with zero stamps:
    // ordered by attribute 9 all the same.
    logValues zeroStampsReversed = zeroStamps;
    std::reverse(zeroStampsReversed.frames.begin(), zeroStampsReversed.frames.end());
    // The same drive's retired sectors kept by the oldest frame alone (100),
    // all ones in the 29 newer: that frame's hours begin nowhere, so no hour
    // of the long window is read and nothing is judged (over the adjusted
    // hour of a window read across no hours, 100 an hour: 201).
    logValues sasOldestOnly = sasRetiring;
    for (size_t back = 0; back < sasOldestOnly.frames.size(); ++back)
    {
        sm2_builder::frame_Hours_Back(sasOldestOnly, back).frameField27 = back == 29 ? 100 : 0xFFFFFFFF;
    }
    struct row
    {
        const char* what;
        logValues log;
        int32_t code;
    };
    const row rows[] = {
        {"SAS retired sectors held by the oldest frame alone", sasOldestOnly, 0},
        // CRC errors 4 an hour, all ones 1 to 28 hours back: the newest delta
        // (116, since 29 hours back) comes from beyond the short window's
        // reach and enters no sum: not graded. (Divided by the window's 11
        // hours it made 10 an hour, 101.)
        {"CRC 4 an hour, all ones 1 to 28 hours back", grown_With_Placeholders(30, 199, 4, 1, 28), 0},
        // 1000 CRC errors at some time in the 29 hours the newest delta
        // spans: none known to lie in the window, none judged (over the 29
        // hours they would be 37 an hour, 101).
        {"1000 CRC errors since 29 hours back, all ones between",
         with_Newest_Count(grown_With_Placeholders(30, 199, 0, 1, 28), 199, 1000), 0},
        // Pending sectors 4 an hour on 90 frames, all ones 1 to 88 hours back:
        // 356 since 89 hours back, beyond the long window's reach (202 over
        // its 59 hours).
        {"pending 4 an hour, all ones 1 to 88 hours back", grown_With_Placeholders(90, 197, 4, 1, 88), 0},
        // 120 TB a year, 241 and 242 six FFh bytes 24 to 46 hours back: the
        // day reads 23 hours back to the newest, 23 x 26755137 sectors over 23
        // hours, 120 TB a year (from 47 hours back over 24: 235, 227).
        {"120 TB a year, the day's end and older without counts", steadyWrites, 0},
        // CRC errors 12 an hour, all ones in the 10 newest frames: the deltas
        // of the frames 10 and 11 hours back, 24 errors, read across the 2
        // hours from 12 hours back to 10, which are 11 x 2 / 12 of the
        // window's hours: 24 / 1.83 = 13 an hour beside 12 newest, 101 (over
        // the window's 11 hours, 2 an hour: 0).
        {"CRC 12 an hour, all ones in the 10 newest", grown_With_Placeholders(30, 199, 12, 0, 9), 101},
        // The G-list 50 more an hour in the 24 newest frames, all ones from 24
        // hours back on: 23 x 50 = 1150 from the oldest count of the day.
        {"G-list 50 an hour, all ones from the day's end on", g_List_With_Placeholders(50, 24, 29), 115},
        // 200000000 sectors written an hour in the 24 newest frames, six FFh
        // bytes from 24 hours back on: 200000000 x 512 x 8760 / 10^12 = 897
        // TB a year from the frames of the day.
        {"241 200000000 sectors an hour, no count from the day's end on",
         grown_With_Placeholders(30, 241, 200000000, 24, 29, SIX_BYTES_OF_ONES), 227},

        // Rows at each window's reach. CRC errors 6 an hour: the frame 12
        // hours back holds the count, 1 to 11 none: 72 / 11 = 6, as when every
        // frame holds it; the nearest count 13 hours back is not taken.
        {"CRC 6 an hour, counts 12 hours back and newer", grown_With_Placeholders(30, 199, 6, 1, 11), 101},
        {"CRC 6 an hour, counts 13 hours back and newer", grown_With_Placeholders(30, 199, 6, 1, 12), 0},
        {"CRC 5 an hour, counts 12 hours back and newer", grown_With_Placeholders(30, 199, 5, 1, 11), 0},
        // Pending sectors 6 an hour on 90 frames: 60 hours back holds the
        // count, 1 to 59 none: 360 / 59 = 6 (5 an hour: 300 / 59 = 5); 61
        // hours back is past the reach.
        {"pending 6 an hour, counts 60 hours back and newer", grown_With_Placeholders(90, 197, 6, 1, 59), 202},
        {"pending 5 an hour, counts 60 hours back and newer", grown_With_Placeholders(90, 197, 5, 1, 59), 0},
        {"pending 6 an hour, counts 61 hours back and newer", grown_With_Placeholders(90, 197, 6, 1, 60), 0},
        // The day's end: 24 hours back holds the count, 1 to 23 none: 1200
        // more grown defects (115), 40200000 sectors an hour, 180.3 TB a year
        // (127); 25 hours back is past the day.
        {"G-list 50 an hour, counts 24 hours back and newer", g_List_With_Placeholders(50, 1, 23), 115},
        {"G-list 50 an hour, counts 25 hours back and newer", g_List_With_Placeholders(50, 1, 24), 0},
        {"241 180.3 TB a year, counts 24 hours back and newer",
         grown_With_Placeholders(30, 241, 40200000, 1, 23, SIX_BYTES_OF_ONES), 127},
        {"241 180.3 TB a year, counts 25 hours back and newer",
         grown_With_Placeholders(30, 241, 40200000, 1, 24, SIX_BYTES_OF_ONES), 0},

        // A time stamp of all ones (78187.5 hours) is no time: a SAS frame
        // with one gives no record and the log grades as without it (29
        // frames of 10: 10 an hour); an ATA frame is placed by attribute 9.
        {"SAS retiring, no stamp", sasRetiring, 201},
        {"SAS retiring, a stamp of all ones in the newest", stamp_Of_All_Ones(sasRetiring, 0), 201},
        {"SAS retiring, a stamp of all ones 6 hours back", stamp_Of_All_Ones(sasRetiring, 6), 201},
        {"SAS retiring, a stamp of all ones 20 hours back", stamp_Of_All_Ones(sasRetiring, 20), 201},
        {"ATA pending 10 an hour", ataPending, 202},
        {"ATA pending, a stamp of all ones in the newest", stamp_Of_All_Ones(ataPending, 0), 202},
        {"ATA pending, a stamp of all ones 6 hours back", stamp_Of_All_Ones(ataPending, 6), 202},
        {"ATA pending, a stamp of all ones 20 hours back", stamp_Of_All_Ones(ataPending, 20), 202},
        // Stamps all 0: the frames go by attribute 9's hours.
        {"ATA pending, every stamp 0", zeroStamps, 202},
        {"ATA pending, every stamp 0, frames in reverse", zeroStampsReversed, 202},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        sm2HealthCheckRequest request = qov_Request(make_Test_Scratch_Dir());
        request.noCSV = true;
        const checkResult result = run_Check(r.log, request);
        EXPECT_EQ(result.code, r.code);
        const std::string text = r.code == 0 ? "HEALTHY DRIVE" : health_Result_Text(static_cast<uint32_t>(r.code));
        EXPECT_NE(result.printed.find(result_Line(text.c_str(), r.code)), std::string::npos) << result.printed;
    }
}

TEST_F(QovHealthCheck, HealthCSVIsWrittenUnlessNoCSV)
{
    const std::string folder = make_Test_Scratch_Dir();
    sm2HealthCheckRequest request = qov_Request(folder);
    EXPECT_EQ(run_Check(sm2_builder::healthy_SATA_Log(), request).code, 0);
    EXPECT_EQ(files_In(folder), 1U);
    request.noCSV = true;
    EXPECT_EQ(run_Check(sm2_builder::healthy_SATA_Log(), request).code, 0);
    EXPECT_EQ(files_In(folder), 1U);
    // A second run in the same second writes its own file.
    request.noCSV = false;
    EXPECT_EQ(run_Check(sm2_builder::healthy_SATA_Log(), request).code, 0);
    EXPECT_EQ(files_In(folder), 2U);
    // The named file exists already: "Cannot Open File".
    request.outputLog = "health.csv";
    EXPECT_EQ(run_Check(sm2_builder::healthy_SATA_Log(), request).code, 0);
    const checkResult again = run_Check(sm2_builder::healthy_SATA_Log(), request);
    EXPECT_EQ(again.code, 5);
    EXPECT_NE(again.printed.find(result_Line("Cannot Open File", 5)), std::string::npos);
    // An insecure folder.
    const std::string open = folder + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    request.outputLog.reset();
    request.outputPath = open;
    EXPECT_EQ(run_Check(sm2_builder::healthy_SATA_Log(), request).code, 12);
}

TEST_F(QovHealthCheck, SimulatedErrors)
{
    struct row
    {
        int32_t errorCode;
        bool sas;
        int32_t code;
        bool banner;
    };
    const row rows[] = {
        {222, false, 222, true}, {131, false, 131, true}, {100, false, 100, true}, {201, false, 201, true},
        {143, false, 143, true}, {245, false, 245, true}, {999, false, 14, false}, {190, false, 14, false},
        // The first and last codes of each service-time range take the drive
        // age one week past the limit.
        {139, false, 139, true}, {145, false, 145, true}, {239, false, 239, true}, {244, false, 244, true},
        {101, true, 14, false},  {131, true, 131, true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.errorCode);
        sm2HealthCheckRequest request = qov_Request(make_Test_Scratch_Dir());
        request.simulate = true;
        request.errorCode = r.errorCode;
        request.noCSV = true;
        const checkResult result =
            run_Check(r.sas ? sm2_builder::healthy_SAS_Log() : sm2_builder::healthy_SATA_Log(), request);
        EXPECT_EQ(result.code, r.code);
        EXPECT_EQ(result.printed.find(SIMULATION_BANNER) != std::string::npos, r.banner) << result.printed;
    }
}

TEST_F(QovHealthCheck, TimeFrameCSVAlone)
{
    const std::string folder = make_Test_Scratch_Dir();
    sm2HealthCheckRequest request = qov_Request(folder);
    request.qov = false;
    request.timeFrame = 48;
    const checkResult written = run_Check(sm2_builder::healthy_SATA_Log(60, 1000), request);
    EXPECT_EQ(written.code, 0);
    EXPECT_EQ(written.printed.find("!!!"), std::string::npos); // no result line
    EXPECT_EQ(files_In(folder), 1U);

    request.outputPath = folder + "/missing";
    const checkResult failed = run_Check(sm2_builder::healthy_SATA_Log(60, 1000), request);
    EXPECT_NE(failed.code, 0);
    EXPECT_NE(failed.printed.find("!!!"), std::string::npos);
}

// A health CSV that cannot be written (a missing folder, an insecure one, a
// chosen name already taken) never hides a warning: a drive graded caution
// (1xx) or critical (2xx) keeps its code, with the file failure's line
// printed and the verdict's line after it. A healthy drive without its file
// answers the file failure alone, never 0.
TEST_F(QovHealthCheck, UnwrittenCSVKeepsAWarningVerdict)
{
    logValues warm = sm2_builder::healthy_SATA_Log();
    sm2_builder::frame_Hours_Back(warm, 0).thirdTemperature = 650;
    logValues hot = sm2_builder::healthy_SATA_Log();
    sm2_builder::frame_Hours_Back(hot, 0).thirdTemperature = 750;
    enum class place
    {
        missing,
        insecure,
        nameTaken
    };
    struct row
    {
        const char* what;
        logValues log;
        int32_t age;
        place where;
        int32_t code;
        std::string printed;
    };
    const std::string cannotOpen = result_Line("Cannot Open File", 5);
    const std::string insecure = result_Line("Insecure Output File Path", 12);
    const std::string caution = result_Line("Temperature above 60C", 131);
    const std::string critical = result_Line("Temperature above 70C", 231);
    const std::string outOfWarranty = result_Line("Out of 3 years warranty", 245);
    const row rows[] = {
        {"healthy, missing folder", sm2_builder::healthy_SATA_Log(), 52, place::missing, 5, cannotOpen},
        {"caution, missing folder", warm, 52, place::missing, 131, cannotOpen + caution},
        {"critical, missing folder", hot, 52, place::missing, 231, cannotOpen + critical},
        {"beyond warranty, missing folder", sm2_builder::healthy_SATA_Log(), 183, place::missing, 245,
         cannotOpen + outOfWarranty},
        {"healthy, insecure folder", sm2_builder::healthy_SATA_Log(), 52, place::insecure, 12, insecure},
        {"caution, insecure folder", warm, 52, place::insecure, 131, insecure + caution},
        {"critical, insecure folder", hot, 52, place::insecure, 231, insecure + critical},
        {"healthy, chosen name taken", sm2_builder::healthy_SATA_Log(), 52, place::nameTaken, 5, cannotOpen},
        {"critical, chosen name taken", hot, 52, place::nameTaken, 231, cannotOpen + critical},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const std::string folder = make_Test_Scratch_Dir();
        sm2HealthCheckRequest request = qov_Request(folder);
        request.driveAgeWeeks = r.age;
        switch (r.where)
        {
        case place::missing: request.outputPath = folder + "/missing"; break;
        case place::insecure:
            request.outputPath = folder + "/open";
            ASSERT_EQ(mkdir(request.outputPath->c_str(), 0777), 0);
            ASSERT_EQ(chmod(request.outputPath->c_str(), 0777), 0);
            break;
        case place::nameTaken:
        {
            request.outputLog = "health.csv";
            FILE* taken = std::fopen((folder + "/health.csv").c_str(), "w");
            ASSERT_NE(taken, nullptr);
            std::fclose(taken);
            break;
        }
        }
        const checkResult result = run_Check(r.log, request);
        EXPECT_EQ(result.code, r.code);
        if (r.where == place::insecure)
        {
            // The secure-file layer tells why the folder is insecure first.
            ASSERT_TRUE(result.printed.ends_with(r.printed)) << result.printed;
            EXPECT_EQ(result.printed.find("!!!"), result.printed.size() - r.printed.size() + 2) << result.printed;
        }
        else
        {
            EXPECT_EQ(result.printed, r.printed);
        }
        // Only the taken name or the insecure folder is there: no CSV.
        EXPECT_EQ(files_In(folder), r.where == place::missing ? 0U : 1U);
    }
    // Without the health check asked for there is no verdict to keep: a hot
    // drive whose CSV could not be written answers the file failure alone.
    sm2HealthCheckRequest plain = qov_Request(make_Test_Scratch_Dir() + "/missing");
    plain.qov = false;
    plain.limits = {};
    plain.driveAgeWeeks = 0;
    const checkResult unjudged = run_Check(hot, plain);
    EXPECT_EQ(unjudged.code, 5);
    EXPECT_EQ(unjudged.printed, cannotOpen);
    // A simulated warning whose CSV could not be written is still the
    // simulation's answer, banner included.
    sm2HealthCheckRequest simulated = qov_Request(make_Test_Scratch_Dir() + "/missing");
    simulated.simulate = true;
    simulated.errorCode = 222;
    const checkResult result = run_Check(sm2_builder::healthy_SATA_Log(), simulated);
    EXPECT_EQ(result.code, 222);
    EXPECT_EQ(result.printed, cannotOpen + SIMULATION_BANNER + result_Line("Excessive CTO > 7.5s, please check system and drive", 222));
}

namespace
{
// The metrics a frame of another version may hold, each with the value a row
// writes into the frame under test (in the regular frame's place and in the
// summary frame's), the code a regular frame with that value gives at each
// place of the log, and the versions whose layout holds the metric.
enum framePlace : size_t
{
    NEWEST,     // record 0
    WINDOW_END, // 24 hours back: the end of the day the grading looks at
    OLDEST,     // 29 hours back, past the day
    PLACE_COUNT
};
constexpr size_t HOURS_BACK[PLACE_COUNT] = {0, 24, 29};
const char* const PLACE_NAMES[PLACE_COUNT] = {"newest", "24 hours back", "oldest"};

struct frameMetric
{
    const char* name;
    void (*set)(sm2_builder::frameValues&, framePlace);
    int32_t code[PLACE_COUNT];
    bool heldBy1280;
    bool heldBy1380;
};

const frameMetric FRAME_METRICS[] = {
    // 75.0 C: above 70 in the newest record; the day's average stays low.
    {"maximum temperature",
     [](sm2_builder::frameValues& f, framePlace) { f.thirdTemperature = f.maximumTemperature = 750; },
     {231, 0, 0},
     false,
     true},
    // -5.0 C: below 0 in the newest record; a negative minimum is left out of
    // the day's average.
    {"minimum temperature",
     [](sm2_builder::frameValues& f, framePlace) { f.secondTemperature = f.minimumTemperature = -50; },
     {230, 0, 0},
     false,
     true},
    // 10.7 V and 4.74 V: out of range anywhere in the day.
    {"12 V", [](sm2_builder::frameValues& f, framePlace) { f.volts12 = f.power12VLast = 10700; }, {118, 118, 0}, false,
     true},
    {"5 V", [](sm2_builder::frameValues& f, framePlace) { f.volts5 = f.power5VLast = 4740; }, {117, 117, 0}, false,
     true},
    // 1001 more defects over the day: the newest at 2501, or the day's end at
    // 499 against 1500 now.
    {"G-list",
     [](sm2_builder::frameValues& f, framePlace p) { f.heads[0].gListEntries = p == NEWEST ? 2501 : 499; },
     {115, 115, 0},
     false,
     false},
    // Half the MR head resistance: the older utility's trend, no metric here.
    {"head resistance", [](sm2_builder::frameValues& f, framePlace) { f.heads[0].mrResistance = 350; }, {0, 0, 0},
     true, false},
};

bool holds(uint16_t version, const frameMetric& m)
{
    return version == 0x1200 || (version == 0x1280 && m.heldBy1280) || (version == 0x1380 && m.heldBy1380);
}
} // namespace

// A frame of any version judged where it stands: one frame of a healthy log
// (SATA and SAS, 30 frames an hour apart) turned into a frame of version
// 1200h, 1280h, 1380h or 1180h, at the newest place, 24 hours back or the
// oldest, with one metric's value in it, gives the verdict of the same log
// with a regular 1200h frame there holding the same values: the value where
// the version holds the metric, the log's steady values where it does not.
// The metrics a summary frame lacks change no verdict (a 1180h frame holds
// none: its frame gives no record).
TEST_F(QovHealthCheck, AFrameOfEveryVersionCountsOnlyWithTheMetricsItHolds)
{
    for (bool sas : {false, true})
    {
        // Every frame keeps 1500 grown defects.
        logValues base = sas ? sm2_builder::healthy_SAS_Log() : sm2_builder::healthy_SATA_Log();
        sm2_builder::set_Steady_G_List(base, 1500);
        for (uint16_t version : {uint16_t{0x1200}, uint16_t{0x1280}, uint16_t{0x1380}, uint16_t{0x1180}})
        {
            for (size_t p = 0; p < PLACE_COUNT; ++p)
            {
                for (const frameMetric& m : FRAME_METRICS)
                {
                    char trace[96];
                    std::snprintf(trace, sizeof(trace), "%s %04Xh %s, %s", sas ? "SAS" : "SATA", version,
                                  PLACE_NAMES[p], m.name);
                    SCOPED_TRACE(trace);
                    const auto place = static_cast<framePlace>(p);
                    logValues summary = base;
                    sm2_builder::frameValues& tested = sm2_builder::frame_Hours_Back(summary, HOURS_BACK[p]);
                    sm2_builder::set_Frame_Version(tested, version);
                    m.set(tested, place);
                    logValues regular = base;
                    if (holds(version, m))
                    {
                        m.set(sm2_builder::frame_Hours_Back(regular, HOURS_BACK[p]), place);
                    }
                    // The reader takes a log by its first frame, which must be a
                    // regular one: the oldest frame stands second in the log.
                    if (place == OLDEST)
                    {
                        std::swap(summary.frames[0], summary.frames[1]);
                        std::swap(regular.frames[0], regular.frames[1]);
                    }
                    const int32_t expected = holds(version, m) ? m.code[p] : 0;
                    sm2HealthCheckRequest request = qov_Request(make_Test_Scratch_Dir());
                    request.noCSV = true;
                    EXPECT_EQ(run_Check(summary, request).code, expected);
                    EXPECT_EQ(run_Check(regular, request).code, expected);
                }
            }
        }
    }
}
