// bellacrin_qovr --qov on an NVMe drive of a supported product: the drive is
// qualified by the part number a configuration file gives its product, then
// judged from its SMART / health information log, with the four values in
// the CSV, the result line and the result as the exit code.
#include "qovr_run.h"

#include "qovr_config_scrambler.h"
#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// An NVMe edition of the built-in solid-state product 14 ("Orvane", which
// lists ZQ1000VN001): the configuration file gives the product the part
// number 3NV. An NVMe drive is looked up by its part number, not by its
// model alone.
const std::string NVME_CONFIG = "QOV1\n2.3.2\n1 0 Orvik\nPRODUCTS\n0\nOrvane\nZQ1000VN001\n-\n3NV\n\n\nEND\n";
const std::string NVME_MODEL = "ZQ1000VN001-3NV101";
const std::string NVME_SERIAL = "NVQTEST01";

// The health log: 310 K, the percentage used, 1,000,000 data units read and
// 2,000,000 written, 4000 power-on hours; the fields around them hold values
// of their own, so a field read from the wrong place shows.
sim::Bytes health_Log(uint8_t percentageUsed, uint64_t unitsWritten = 2000000)
{
    sim::Bytes log(512, 0);
    const auto put = [&log](size_t offset, uint64_t value) {
        for (size_t i = 0; i < 8; ++i)
        {
            log[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    log[1] = 310 & 0xFF;   // composite temperature
    log[2] = 310 >> 8;
    log[3] = 100;          // available spare
    log[4] = 10;           // its threshold
    log[5] = percentageUsed;
    put(32, 1000000);      // data units read
    put(48, unitsWritten);   // data units written
    put(64, 3000000);      // host read commands
    put(80, 4000000);      // host write commands
    put(96, 55);           // controller busy time
    put(112, 77);          // power cycles
    put(128, 4000);        // power-on hours
    put(144, 9);           // unsafe shutdowns
    return log;
}

class QovrNvmeHealthStep : public testing::Test
{
protected:
    QovrNvmeHealthStep()
    {
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        const std::optional<std::string> file = sim::scramble_Qovr_Config(NVME_CONFIG);
        EXPECT_TRUE(file.has_value());
        std::ofstream(config, std::ios::binary) << file.value_or("");
    }

    // A host of one NVMe drive, in place of an earlier one.
    sim::SimDrive& add_Nvme(uint8_t percentageUsed, uint64_t unitsWritten = 2000000)
    {
        host.reset();
        std::filesystem::remove_all(scratch + "/host");
        host = std::make_unique<sim::SimHost>(scratch + "/host");
        sim::SimDriveSpec spec = sim::nvme_Drive(NVME_MODEL, NVME_SERIAL, "NQ01");
        spec.nvmeLogPages[0x02] = health_Log(percentageUsed, unitsWritten);
        return host->add_Drive(std::move(spec));
    }

    const std::string scratch = make_Test_Scratch_Dir();
    const std::string folder = scratch + "/out";
    const std::string config = scratch + "/krvconfig";
    std::unique_ptr<sim::SimHost> host;
};

std::string result_Line(const std::string& text, int code)
{
    return "\n\t!!!\t" + text + " " + std::to_string(code) + "\t!!!\n\n";
}
} // namespace

// Life left is 100 less the percentage used: above 10 healthy, 6 to 10 a
// backup, 5 or less a backup at once. Every verdict writes its CSV (power-on
// hours, degrees Celsius, life left, data units written x 512 / 1,000,000
// rounded) and ends the run with its code.
TEST_F(QovrNvmeHealthStep, SupportedNvmeDriveJudgedFromItsHealthLog)
{
    const struct
    {
        uint8_t percentageUsed;
        int status;
        const char* text;
        const char* lifeLeft;
    } rows[] = {
        {89, 0, "HEALTHY DRIVE", "11"},
        {90, 190, "CAUTION: PERFORM BACKUP", "10"},
        {94, 190, "CAUTION: PERFORM BACKUP", "6"},
        {95, 220, "ERROR: BACKUP IMMEDIATELY", "5"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(int{r.percentageUsed});
        std::filesystem::remove(folder + "/NVQTEST01_prm.csv");
        add_Nvme(r.percentageUsed);
        const qovrRun run = run_Qovr({"-d", "/dev/nvme0n1", "--qov", "--cfg", config, "--outputPath", folder});
        EXPECT_EQ(run.status, r.status);
        const std::string csv = folder + "/NVQTEST01_prm.csv";
        EXPECT_EQ(run.out, qovr_Banner() + "\n/dev/nvme0n1 - " + NVME_MODEL + " - " + NVME_SERIAL + "\n" +
                               "Output - " + csv + ".\n" + result_Line(r.text, r.status) + "\n");
        // 4000 hours, 310 K - 273 = 37 C, 2,000,000 x 512 / 1,000,000 + 0.5 = 1024.5, cut to 1024.
        EXPECT_EQ(qovr_Read_File(csv),
                  "POH,Temperature,SSDLifeLeft,CumWrites\n4000,37," + std::string(r.lifeLeft) + ",1024\n");
    }
    // The result line is printed at any verbosity: quiet, it is all there is.
    add_Nvme(95);
    const qovrRun quiet = run_Qovr({"-q", "-d", "/dev/nvme0n1", "--qov", "--cfg", config, "--outputPath", folder});
    EXPECT_EQ(quiet.status, 220);
    EXPECT_EQ(quiet.out, result_Line("ERROR: BACKUP IMMEDIATELY", 220));
}

// The cumulative writes are the data units written x 512 / 1,000,000, plus
// a half, cut to a whole number: rounded at the half and one unit either
// side of it; printed in six significant digits, so a million shows as
// 1e+06 and one short of it whole.
TEST_F(QovrNvmeHealthStep, CumulativeWritesRoundedAtTheHalf)
{
    const struct
    {
        uint64_t unitsWritten;
        const char* cumWrites;
    } rows[] = {
        {2000976, "1024"},      // 1024.499712
        {2000977, "1025"},      // 1024.500224
        {1953124000, "999999"}, // 999999.488
        {1953125000, "1e+06"},  // 1000000 exactly
    };
    const std::string csv = folder + "/NVQTEST01_prm.csv";
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.unitsWritten);
        std::filesystem::remove(csv);
        add_Nvme(2, r.unitsWritten);
        const qovrRun run = run_Qovr({"-d", "/dev/nvme0n1", "--qov", "--cfg", config, "--outputPath", folder});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(qovr_Read_File(csv), "POH,Temperature,SSDLifeLeft,CumWrites\n4000,37,98," + std::string(r.cumWrites) +
                                           "\n");
    }
}

// The same drive without the file: its part number names no product, so the
// step skips it and the run ends unsupported with no file.
TEST_F(QovrNvmeHealthStep, WithoutTheConfigurationTheDriveIsNoSupportedProduct)
{
    add_Nvme(2);
    const qovrRun run = run_Qovr({"-d", "/dev/nvme0n1", "--qov", "--cfg", folder + "/none", "--outputPath", folder});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, qovr_Banner() + "\n/dev/nvme0n1 - " + NVME_MODEL + " - " + NVME_SERIAL + "\n" +
                           "Skipping /dev/nvme0n1 - This drive (" + NVME_MODEL +
                           ") is not a supported Korvane device.\n\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A health log the drive does not hand over is an operation failure: no
// verdict, no result line, no file.
TEST_F(QovrNvmeHealthStep, HealthLogReadFailureIsNoVerdict)
{
    add_Nvme(2).add_Fault(sim::nvme_Status_Fault(0, 0x06).on_Nvme_Admin(0x02, 0x02));   // internal error
    const qovrRun run = run_Qovr({"-d", "/dev/nvme0n1", "--qov", "--cfg", config, "--outputPath", folder});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, qovr_Banner() + "\n/dev/nvme0n1 - " + NVME_MODEL + " - " + NVME_SERIAL + "\n\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}
