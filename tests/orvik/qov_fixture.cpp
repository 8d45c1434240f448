// Fixture hosts of the drive health check end to end (see qov_fixture.h).
#include "qov_fixture.h"

#include "orvik_health_result.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

namespace fs = std::filesystem;
using sim::Bytes;
using sm2_builder::logValues;

// Writes host.txt and the images into the folder; the folder.
std::string write_Fixture(const std::string& folder, const std::vector<fixtureDrive>& drives)
{
    std::ofstream host(folder + "/host.txt");
    for (size_t d = 0; d < drives.size(); ++d)
    {
        host << "[drive]\n" << drives[d].settings;
        for (const auto& [key, bytes] : drives[d].images)
        {
            const std::string file = "drive" + std::to_string(d) + "_" + key + ".bin";
            std::ofstream image(folder + "/" + file, std::ios::binary);
            image.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            host << key << " = " << file << "\n";
        }
    }
    return folder;
}

// The summary log A1h that the drive keeps beside its frames.
Bytes summary_Log()
{
    sm2_builder::frameValues summary;
    summary.version = 0x1280;
    summary.powerOnMicroseconds = 1000ULL * 3600000000ULL;
    return sim::frame_Log({summary});
}

// "YYWW" of the week `weeks` before the simulated host's today, as the
// vendor identify page keeps a manufacture date.
std::string made_Weeks_Ago(int weeks)
{
    const time_t now = sim::SIM_WALL_CLOCK;
    tm local{};
    localtime_r(&now, &local);
    char text[8] = {};
    strftime(text, sizeof(text), "%Y%W", &local);
    const int year = std::stoi(std::string(text, 4));
    const int week = std::stoi(std::string(text + 4, 2));
    int total = 52 * year + week - weeks;
    int madeYear = total / 52;
    int madeWeek = total % 52;
    if (madeWeek == 0)
    {
        madeWeek = 52;
        --madeYear;
    }
    char date[8] = {};
    snprintf(date, sizeof(date), "%02d%02d", madeYear % 100, madeWeek);
    return date;
}

// A SATA hard drive of the NAS line holding the log; manufactured a year ago
// unless another age is given.
fixtureDrive nas_Hdd(const logValues& log, const std::string& serial, int ageWeeks)
{
    return {"kind = sata\nmodel = ZQ4000VN006-3CW101\nserial = " + serial + "\nfirmware = SC60\n",
            {{"smart_data", sim::smart_Data_Sector(log.attributes)},
             {"smart_thresholds", sim::smart_Threshold_Sector(log.attributes)},
             {"ata_log.A2", sim::frame_Log(log.frames)},
             {"ata_log.A1", summary_Log()},
             {"vendor_identify.09", sim::vendor_Identify_Date_Page(made_Weeks_Ago(ageWeeks))}}};
}

// A SAS drive of the NAS Pro line: its vendor SMART data (type 0) holds the
// log from offset 1024 on, as much as a whole SM2 log of such a drive.
fixtureDrive nas_Sas(const logValues& log)
{
    Bytes data = sm2_builder::build_Log(log);
    data.resize(1024 + 1153024, 0);
    return {"kind = sas\nvendor = KORVANE\nmodel = ZQ4000NE0001\nserial = SASTEST01\nfirmware = K001\n",
            {{"customer_smart.00", data}}};
}

// A SATA solid-state drive of the NAS line; lifeLeft < 0: no attribute 231.
fixtureDrive nas_Ssd(int lifeLeft)
{
    std::vector<sm2_builder::attributeValues> attributes = {{9, 0x0032, 100, 100, 1234, 0},
                                                            {194, 0x0022, 31, 55, 31, 0}};
    if (lifeLeft >= 0)
    {
        attributes.push_back({231, 0x0013, static_cast<uint8_t>(lifeLeft), static_cast<uint8_t>(lifeLeft), 0, 0});
    }
    return {"kind = sata\nmodel = ZQ500VN001-2ZH1\nserial = ZB2TEST02\nfirmware = SU01\nrotation = 1\n",
            {{"smart_data", sim::smart_Data_Sector(attributes)},
             {"smart_thresholds", sim::smart_Threshold_Sector(attributes)}}};
}

// orvik -q with the arguments on the host, writing into <folder>/out.
checkRun run_On(const std::string& folder, std::vector<std::string> arguments, fs::perms outPermissions)
{
    const std::string out = folder + "/out";
    fs::create_directories(out);
    fs::permissions(out, outPermissions);
    arguments.insert(arguments.begin(), "-q");
    arguments.push_back("--outputPath");
    arguments.push_back(out);
    const programEnvironment host{{"ORVIK_SIM_FIXTURE=" + folder, "ORVIK_SIM_ROOT=" + folder + "/root"},
                                  {"POSIXLY_CORRECT"}};
    const programResult result = run_Program(ORVIK_SIM, arguments, host);
    EXPECT_EQ(result.err, "");
    checkRun run{result.exitStatus, result.out, {}};
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
    {
        run.files.push_back(entry.path());
    }
    return run;
}

// A fresh fixture folder of the running test.
std::string fixture_Folder(const std::string& name)
{
    return make_Scratch_Dir(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + name);
}

// What -q prints for a result: the result line and the closing empty line.
std::string result_Output(const std::string& text, int code)
{
    return "\n\t!!!\t" + text + " " + std::to_string(code) + "\t!!!\n\n";
}

std::string result_Output(int code)
{
    return result_Output(health_Result_Text(static_cast<uint32_t>(code)), code);
}

std::vector<std::string> lines_Of(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

