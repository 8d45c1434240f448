// Korvane Clean on a SAS drive whose medium error at LBA 3003 only the
// background scan results (log page 15h, subpage 00h) name: the page is read
// by the header it answers with, in either form of subpage 00h and with or
// without DS, and the sector is rewritten. A header naming another page
// names no LBA: nothing is written.
#include "orvik_in_process.h"
#include "orvik_settings.h"

#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::string repair_Log(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().filename().string().find("_KORVANE_REPAIR_LOG_") != std::string::npos)
        {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            return text.str();
        }
    }
    return "";
}
} // namespace

TEST(BackgroundScanHeader, TheCleanReadsTheScanByItsHeaderAndRewritesLba3003)
{
    const struct
    {
        const char* name;
        uint8_t byte0;
        uint8_t byte1;
        std::vector<std::pair<uint64_t, uint32_t>> writes;
        bool rewritten;
    } rows[] = {
        {"15h 00h", 0x15, 0x00, {{3000, 8}}, true},
        {"55h 00h: the subpage form of subpage 00h", 0x55, 0x00, {{3000, 8}}, true},
        {"95h 00h: DS", 0x95, 0x00, {{3000, 8}}, true},
        {"D5h 00h: DS and SPF", 0xD5, 0x00, {{3000, 8}}, true},
        {"55h 01h: subpage 01h", 0x55, 0x01, {}, false},
        {"16h 00h: a foreign page", 0x16, 0x00, {}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        const std::string folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();   // 512-byte blocks, 4096-byte physical sectors
        // The scan status (parameter 0000h), then one medium error (sense key 3,
        // ASC 11h) at LBA 3003 (0BBBh, result bytes 16-23).
        spec.scsiLogPages[0x1500] = {row.byte0, row.byte1, 0x00, 0x28, 0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x03, 0x14, 0, 0, 0, 120, 0x13, 0x11, 0x00, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0xBB};
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
        drive.unreadableLbas = {3003};
        drive.nextSelfTestScripts = {{0x00}};
        const tRun run = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm",
                                    std::string(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION), "--outputPath", folder,
                                    "-v", "1"});
        std::vector<std::pair<uint64_t, uint32_t>> written;
        for (const auto& write : drive.writes)
        {
            written.emplace_back(write.lba, write.blocks);
        }
        EXPECT_EQ(written, row.writes) << run.out;
        if (row.rewritten)
        {
            EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
            EXPECT_EQ(repair_Log(folder), "Error Address,Repair Status\n3000,Repaired\n");
            EXPECT_TRUE(drive.unreadableLbas.empty());
        }
        else
        {
            EXPECT_EQ(drive.unreadableLbas, std::set<uint64_t>{3003});
        }
    }
}
