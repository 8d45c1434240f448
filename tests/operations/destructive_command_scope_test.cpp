// Whole-drive erases and changes against simulated drives whose file systems
// are mounted: each runs only once every one is unmounted; one that stays
// mounted stops it before it sends its erase, named in the message. (The
// sector size change and the maker's quick format have rows of their own in
// their tables.)
#include "ata_Security.h"
#include "depopulate.h"
#include "format_unit.h"
#include "nvme_format.h"
#include "sanitize.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr size_t PAGE = 512;
constexpr uint64_t VALID = UINT64_C(1) << 63;

class WholeDriveErase : public testing::Test, public sim::DeviceBench
{
public:
    WholeDriveErase() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned scsiSide = 0;
    unsigned nvmeDrives = 0;

    tDevice& open_Scsi_Side(sim::SimDriveSpec spec)
    {
        tDevice& dev = open(std::move(spec), "/dev/sg" + std::to_string(scsiSide++));
        partitions = "/dev/" + drive->spec.blockNode;
        return dev;
    }

    // The maker's SATA hard drive with the sanitize feature set (word 59).
    tDevice& sanitize_Drive()
    {
        tDevice& dev = open_Scsi_Side(sim::nas_Sata_Hdd());
        dev.drive_info.IdentifyData.ata.rawData[59 * 2 + 1] = 0xF4;
        return dev;
    }

    // An ATA drive whose IDENTIFY DEVICE data log offers depopulation and
    // repopulation (no time reported), element 1 depopulated and restorable.
    tDevice& depopulation_Drive()
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::put_Le_Bytes(spec.ataLogs[0x30], 3 * PAGE + 152, VALID | 0x7, 8);
        tDevice& dev = open_Scsi_Side(spec);
        drive->depopulation.elements = {{1, 1, 0xFF, 6000, true}, {2, 1, 0x10, 5000, false}};
        return dev;
    }

    tDevice& format_Unit_Drive()
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.formatUnit = true;
        return open_Scsi_Side(spec);
    }

    tDevice& nvme_Drive()
    {
        const std::string node = "/dev/nvme" + std::to_string(nvmeDrives++) + "n1";
        tDevice& dev = open(sim::nvme_Ssd(), node);
        partitions = node + "p";
        return dev;
    }

    // The node the mount table names the drive's partitions by, without the number.
    std::string partitions;
};

struct eraseCase
{
    const char* what;
    std::function<tDevice&(WholeDriveErase&)> open;
    std::function<opStatus(tDevice&)> run;
    std::vector<std::string> before;   // the queries sent before the unmount
    std::string erase;                 // the start of the line of the command that changes the drive
    std::string notice;                // printed before the unmount
};

const std::string DEPOPULATION_WARNING = "Do not remove power or attempt other access as interrupting it may make\n"
                                         "the drive unusable or require performing this command again!!\n";
// Page 03h of the IDENTIFY DEVICE data log: the depopulation support test.
const std::string SUPPORTED_CAPABILITIES = "ata 2Fh 0000h 330h";

ataSecurityPassword user_Password()
{
    ataSecurityPassword password {};
    password.passwordType = ATA_PASSWORD_USER;
    password.passwordLength = 4;
    std::memcpy(password.password, "erase", 4);
    return password;
}
} // namespace

TEST_F(WholeDriveErase, AFileSystemThatStaysMountedStopsItBeforeTheErase)
{
    const std::vector<eraseCase> cases {
        {"sanitize block erase", [](WholeDriveErase& f) -> tDevice& { return f.sanitize_Drive(); },
         [](tDevice& dev) { return run_Sanitize_Operation(&dev, SANITIZE_OPERATION_BLOCK_ERASE, false, nullptr, 0); },
         {"ata B4h 0000h 0h"}, "ata B4h 0012h ", ""},
        {"format unit", [](WholeDriveErase& f) -> tDevice& { return f.format_Unit_Drive(); },
         [](tDevice& dev) {
             runFormatUnitParameters p {};
             p.defaultFormat = true;
             p.currentBlockSize = true;
             return run_Format_Unit(&dev, false, p);
         },
         // REPORT SUPPORTED OPERATION CODES for FORMAT UNIT (a drive that
         // answers it is not asked INQUIRY CmdDt).
         {"scsi A3h/0Ch"}, "scsi 04h", ""},
        {"NVMe format", [](WholeDriveErase& f) -> tDevice& { return f.nvme_Drive(); },
         [](tDevice& dev) {
             runNVMFormatParameters p {};
             p.currentNamespace = true;
             p.formatNumberProvided = true;
             p.formatNumber = 0;
             return run_NVMe_Format(&dev, false, p);
         },
         {}, "admin 80h ", ""},
        {"depopulation", [](WholeDriveErase& f) -> tDevice& { return f.depopulation_Drive(); },
         [](tDevice& dev) { return perform_Depopulate_Physical_Element(&dev, 2, 0, false); }, {SUPPORTED_CAPABILITIES},
         "ata 7Ch ",
         "Starting depopulation. Approximate time until completion is not available.\n" + DEPOPULATION_WARNING},
        {"repopulation", [](WholeDriveErase& f) -> tDevice& { return f.depopulation_Drive(); },
         [](tDevice& dev) { return perform_Repopulate_Physical_Element(&dev, false); }, {SUPPORTED_CAPABILITIES},
         "ata 7Dh ",
         "Starting repopulation. Approximate time until completion is not available.\n" + DEPOPULATION_WARNING},
        {"depopulation, plain command", [](WholeDriveErase& f) -> tDevice& { return f.depopulation_Drive(); },
         [](tDevice& dev) { return depopulate_Physical_Element(&dev, 2, 0); }, {}, "ata 7Ch ", ""},
        {"ATA security erase", [](WholeDriveErase& f) -> tDevice& { return f.open_Scsi_Side(sim::nas_Sata_Hdd()); },
         [](tDevice& dev) { return run_ATA_Security_Erase(&dev, 0, false, false, user_Password()); },
         // The security state: the log directory, then page 00h of the
         // IDENTIFY DEVICE data log (it lists no Security page).
         {"ata 2Fh 0000h 0h", "ata 2Fh 0000h 30h"}, "ata F1h ", ""},
    };
    for (const eraseCase& c : cases)
    {
        for (const bool stayMounted : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (stayMounted ? ", /data stays mounted" : ""));
            tDevice& dev = c.open(*this);
            dev.verbosityLevel = 1;
            drive->log.clear();
            host.unmounted.clear();
            host.unmountErrors.clear();
            host.add_Mount(partitions + "1", "/data");
            host.add_Mount(partitions + "2", "/backup");
            if (stayMounted)
            {
                host.unmountErrors["/data"] = EBUSY;
            }
            testing::internal::CaptureStdout();
            const opStatus status = c.run(dev);
            const std::string printed = testing::internal::GetCapturedStdout();
            const std::vector<std::string> sent = sim::sent_Commands(*drive);
            // Every file system is tried, the one that stays mounted too.
            EXPECT_EQ(host.unmounted, (std::vector<std::string> {"/data", "/backup"}));
            if (stayMounted)
            {
                EXPECT_EQ(status, STATUS_FAILURE);
                EXPECT_EQ(sent, c.before);
                EXPECT_EQ(printed, c.notice + "ERROR: Unable to unmount /data; the operation was stopped.\n");
                continue;
            }
            EXPECT_EQ(status, STATUS_SUCCESS);
            ASSERT_GT(sent.size(), c.before.size());
            EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(c.before.size())),
                      c.before);
            EXPECT_EQ(sent[c.before.size()].rfind(c.erase, 0), 0u) << sent[c.before.size()];
            EXPECT_EQ(printed.rfind(c.notice, 0), 0u);
            EXPECT_EQ(printed.find("ERROR: Unable to unmount"), std::string::npos);
        }
    }
}

// At verbosity 0 a file system that stays mounted still stops the erase with
// a failure, and nothing is printed.
TEST_F(WholeDriveErase, QuietRunIsStoppedWithoutAWord)
{
    tDevice& dev = sanitize_Drive();
    dev.verbosityLevel = 0;
    drive->log.clear();
    host.add_Mount(partitions + "1", "/data");
    host.unmountErrors["/data"] = EBUSY;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_Sanitize_Operation(&dev, SANITIZE_OPERATION_BLOCK_ERASE, false, nullptr, 0), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sim::sent_Commands(*drive), (std::vector<std::string> {"ata B4h 0000h 0h"}));
}
