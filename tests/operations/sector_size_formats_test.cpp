// Supported logical block sizes of simulated ATA, NVMe and SAS drives, the
// mapping of a size to its ATA descriptor, the printed table, and the quick
// sector size change with a drive that comes back unusable.
#include "sector_size_formats.h"

#include "ata_opcodes.h"
#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace
{

// A descriptor of the Sector Configuration log.
struct descriptor
{
    uint16_t check;
    uint32_t bytes;
};

class SectorSizes : public testing::Test, public sim::DeviceBench
{
protected:
    SectorSizes() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned scsiSide = 0;
    unsigned nvmeDrives = 0;

    // IDENTIFY DEVICE data log page 03h offering the change (bit 49), and
    // the Sector Configuration log with these descriptors.
    tDevice& open_Ata(bool offered, const std::vector<descriptor>& descriptors, uint32_t logical = 512,
                      uint32_t physical = 4096, uint64_t maxLba = 7814037167)
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.logicalBlockSize = logical;
        spec.physicalBlockSize = physical;
        spec.maxLba = maxLba;
        spec.identify.clear();   // built again for this geometry
        sim::Bytes identifyLog(4 * 512, 0);
        identifyLog[0] = 0x01;
        identifyLog[8] = 2;
        identifyLog[9] = 0x00;
        identifyLog[10] = 0x03;
        uint8_t* page3 = &identifyLog[3 * 512];
        page3[0] = 0x01;
        page3[2] = 0x03;
        page3[7] = 0x80;
        page3[15] = 0x80;
        page3[14] = offered ? 0x02 : 0x00;   // bit 49
        spec.ataLogs[0x30] = identifyLog;
        sim::Bytes log(512, 0);
        for (size_t i = 0; i < descriptors.size(); ++i)
        {
            log[16 * i + 2] = static_cast<uint8_t>(descriptors[i].check & 0xFF);
            log[16 * i + 3] = static_cast<uint8_t>(descriptors[i].check >> 8);
            const uint32_t words = descriptors[i].bytes / 2;
            for (size_t b = 0; b < 4; ++b)
            {
                log[16 * i + 4 + b] = static_cast<uint8_t>(words >> (8 * b));
            }
        }
        spec.ataLogs[0x2F] = log;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(scsiSide++));
        drive->log.clear();
        return dev;
    }

    std::vector<sim::CommandRecord> sector_Changes() const
    {
        std::vector<sim::CommandRecord> found;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_SET_SECTOR_CONFIGURATION_EXT)
            {
                found.push_back(r);
            }
        }
        return found;
    }
};

const std::vector<descriptor> ATA_DESCRIPTORS = {
    {0x1111, 512}, {0x2222, 4096}, {0x0000, 520}, {0x4444, 528}};

// What the change explains before it starts (verbosity above 0).
const std::string CHANGE_NOTICE = "Setting the drive sector size quickly.\n"
                                  "This command may appear to hang the utiliy. Do NOT interrupt this\n"
                                  "command for at least 1 hour if it appears hung. The drive is busy\n"
                                  "performing the sector size change and is not able to indicate its\n"
                                  "progress during this time.\n"
                                  "This often only takes a few minutes to complete and return completion\n"
                                  "of this command to the utility but in some cases it may take this full\n"
                                  "hour before the drive is ready to use.\n"
                                  "After this command has completed successfully the drive is ready to\n"
                                  "read and write data.\n"
                                  "Be aware that the drive may begin performing vendor unique background\n"
                                  "activity which may prevent idle and standby timers from taking affect\n"
                                  "until the background activity has completed.\n"
                                  "If this command takes an hour or the command reports a failure due to\n"
                                  "interruption by the system with a reset, recovery will be attempted\n"
                                  "automatically. You may attempt to run this command again if recovery\n"
                                  "does not appear successfull.\n";
} // namespace

TEST_F(SectorSizes, AtaDescriptorsAndTheirMapping)
{
    tDevice& dev = open_Ata(true, ATA_DESCRIPTORS);
    EXPECT_EQ(get_Number_Of_Supported_Sector_Sizes(&dev), 32u);
    std::vector<sectorSize> entries(32);
    supportedFormats formats {};
    formats.numberOfSectorSizes = 32;
    formats.sectorSizes = entries.data();
    ASSERT_EQ(get_Supported_Formats(&dev, &formats), STATUS_SUCCESS);
    EXPECT_TRUE(formats.deviceSupportsOtherFormats);
    EXPECT_EQ(formats.numberOfSectorSizes, 3u);   // the zero check is stored, not counted
    EXPECT_TRUE(entries[0].valid && entries[0].currentFormat);
    EXPECT_EQ(entries[1].logicalBlockLength, 4096u);
    EXPECT_FALSE(entries[2].valid);
    EXPECT_EQ(entries[2].logicalBlockLength, 520u);
    EXPECT_TRUE(entries[3].valid);

    struct mapCase
    {
        uint32_t size;
        opStatus status;
        uint16_t check;
        uint8_t index;
    };
    const std::vector<mapCase> cases {
        {4096, STATUS_SUCCESS, 0x2222, 1},
        {520, STATUS_NOT_SUPPORTED, 0, 0},
        {528, STATUS_NOT_SUPPORTED, 0, 0},   // the search ends at the descriptor without a check
    };
    for (const mapCase& c : cases)
    {
        SCOPED_TRACE(c.size);
        uint16_t check = 0xFFFF;
        uint8_t index = 0xFF;
        EXPECT_EQ(ata_Map_Sector_Size_To_Descriptor_Check(&dev, c.size, &check, &index), c.status);
        EXPECT_EQ(check, c.check);
        if (c.status == STATUS_SUCCESS)
        {
            EXPECT_EQ(index, c.index);
        }
    }

    tDevice& without = open_Ata(false, ATA_DESCRIPTORS);
    formats.numberOfSectorSizes = 32;
    ASSERT_EQ(get_Supported_Formats(&without, &formats), STATUS_SUCCESS);
    EXPECT_FALSE(formats.deviceSupportsOtherFormats);
    EXPECT_EQ(formats.numberOfSectorSizes, 1u);
    EXPECT_EQ(entries[0].logicalBlockLength, 512u);
}

TEST_F(SectorSizes, AtaSectorSizeChange)
{
    struct changeCase
    {
        const char* what;
        bool offered;
        bool force;
        bool resets;
        uint32_t size;
        opStatus status;
        size_t commands;
        uint32_t blockSizeAfter;
    };
    const std::vector<changeCase> cases {
        {"512 to 4096", true, false, false, 4096, STATUS_SUCCESS, 1, 4096},
        {"size without a descriptor: nothing changed", true, false, false, 1024, STATUS_NOT_SUPPORTED, 0, 512},
        {"change not offered: nothing done", false, false, false, 4096, STATUS_NOT_SUPPORTED, 0, 512},
        {"the drive comes back without the feature: may not be usable", true, false, true, 4096, STATUS_FAILURE, 1,
         4096},
        {"forced change that went through", true, true, false, 4096, STATUS_SUCCESS, 1, 4096},
        {"forced change the drive comes back from without the feature", true, true, true, 4096, STATUS_FAILURE, 1,
         4096},
    };
    for (const changeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Ata(c.offered, ATA_DESCRIPTORS);
        drive->sectorChangeResets = c.resets;
        drive->writes.clear();
        dev.verbosityLevel = 1;
        testing::internal::CaptureStdout();
        const opStatus status = set_Sector_Configuration_With_Force(&dev, c.size, c.force);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        const std::vector<sim::CommandRecord> sent = sector_Changes();
        ASSERT_EQ(sent.size(), c.commands);
        if (!sent.empty())
        {
            EXPECT_EQ(sent[0].bytes[1], 0x22);   // the descriptor check, low byte
            EXPECT_EQ(sent[0].bytes[2], 1);      // the descriptor index
            // LBA 0 and the last LBA were cleared first.
            ASSERT_EQ(drive->writes.size(), 2u);
            EXPECT_EQ(drive->writes[0].lba, 0u);
        }
        EXPECT_EQ(drive->spec.logicalBlockSize, c.blockSizeAfter);
        EXPECT_EQ(printed.find("Device may not be usable!") != std::string::npos, c.resets);
        // The maker's quick format (SMART off-line D3h) only recovers a drive left reset.
        bool quickFormat = false;
        for (const sim::CommandRecord& r : drive->log)
        {
            quickFormat = quickFormat || (r.protocol == sim::Protocol::Ata && r.opcode == 0xB0 && r.bytes[1] == 0xD4);
        }
        EXPECT_EQ(quickFormat, c.resets);
        EXPECT_EQ(printed.find("Attempting Korvane quick format") != std::string::npos, c.resets);
    }
}

TEST_F(SectorSizes, NvmeFormatsAndTheirTable)
{
    sim::SimDriveSpec spec = sim::nvme_Ssd();
    sim::Bytes& ns = spec.nvmeIdentifyNamespace;
    ns[25] = 2;      // three formats
    ns[26] = 0x01;   // format 1 in use
    ns[28] = 0x01;   // DPC: type 1
    const uint8_t formats[3][4] = {{0, 0, 9, 2}, {0, 0, 12, 0}, {8, 0, 12, 1}};
    for (size_t i = 0; i < 3; ++i)
    {
        std::copy(std::begin(formats[i]), std::end(formats[i]), ns.begin() + 128 + 4 * static_cast<long>(i));
    }
    tDevice& dev = open(spec, "/dev/nvme" + std::to_string(nvmeDrives++) + "n1");
    ASSERT_EQ(get_Number_Of_Supported_Sector_Sizes(&dev), 3u);
    std::vector<sectorSize> entries(3);
    supportedFormats list {};
    list.numberOfSectorSizes = 3;
    list.sectorSizes = entries.data();
    ASSERT_EQ(get_Supported_Formats(&dev, &list), STATUS_SUCCESS);
    EXPECT_EQ(list.numberOfSectorSizes, 3u);
    EXPECT_TRUE(list.protectionType1Supported && list.protectionInformationSupported);
    EXPECT_TRUE(entries[1].currentFormat);
    EXPECT_EQ(entries[2].metadataSize, 8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_Supported_Formats(&list), STATUS_SUCCESS);
    const std::string line80(80, '-');
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nSupported Logical Block Sizes and Protection Types:\n" + std::string(51, '-') +
                  "\n  * - current device format\nPI Key:\n"
                  "  Y - protection type supported at specified block size\n"
                  "  N - protection type not supported at specified block size\n"
                  "  ? - unable to determine support for protection type at specified block size\n"
                  "Relative performance key:\n  N/A - relative performance not available.\n"
                  "  Best    \n  Better  \n  Good    \n  Degraded\n" +
                  line80 + "\n" + " Logical Block Size  PI-0  PI-1  PI-2  PI-3  Relative Performance  Metadata Size\n" +
                  line80 + "\n" +
                  "                512     Y     ?     N     N                  Good              0\n"
                  "*              4096     Y     ?     N     N                  Best              0\n"
                  "               4096     Y     ?     N     N                Better              8\n" +
                  line80 + "\n" +
                  "NOTE: This device supports protection information (PI) (a.k.a. End to End protection).\n"
                  "\tType 0 - No protection beyond transport protocol\n"
                  "\tType 1 - Logical Block Guard and Logical Block Reference Tag\n"
                  "      Not all forms of PI are supported on all sector sizes unless otherwise indicated\n"
                  "      in the device product manual.\n");
}

TEST_F(SectorSizes, ScsiCommonSizesAndTheFastFormatChange)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.formatUnit = true;
    spec.fastFormatModes = 0x03;
    spec.logicalBlockSize = 520;
    tDevice& dev = open(spec, "/dev/sg" + std::to_string(scsiSide++));
    ASSERT_EQ(get_Number_Of_Supported_Sector_Sizes(&dev), 6u);
    std::vector<sectorSize> entries(6);
    supportedFormats list {};
    list.numberOfSectorSizes = 6;
    list.sectorSizes = entries.data();
    ASSERT_EQ(get_Supported_Formats(&dev, &list), STATUS_SUCCESS);
    EXPECT_TRUE(list.commonSizesOnly && list.fastFormatSupported);
    ASSERT_EQ(list.numberOfSectorSizes, 6u);
    EXPECT_TRUE(entries[1].currentFormat);   // 520
    EXPECT_FALSE(entries[0].currentFormat);

    // 520 to 4096 is not a multiple: FFMT 2; to 4160 (8 x 520) FFMT 1.
    drive->log.clear();
    EXPECT_EQ(set_Sector_Configuration(&dev, 4096), STATUS_SUCCESS);
    std::vector<uint8_t> ffmt;
    for (const sim::CommandRecord& r : drive->log)
    {
        if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x04)
        {
            ffmt.push_back(r.bytes[4]);
        }
    }
    EXPECT_EQ(ffmt, std::vector<uint8_t>{2});
    EXPECT_EQ(drive->spec.logicalBlockSize, 4096u);

    sim::SimDriveSpec plain = sim::nas_Sas_Hdd();
    tDevice& none = open(plain, "/dev/sg" + std::to_string(scsiSide++));
    EXPECT_EQ(get_Number_Of_Supported_Sector_Sizes(&none), 0u);
    EXPECT_EQ(set_Sector_Configuration(&none, 4096), STATUS_NOT_SUPPORTED);
}

// The size is mapped before anything else: a size the drive cannot take, a
// drive that never offered the change (forced or not) and a file system that
// stays mounted leave the drive as it was; the quick format only recovers a
// drive that offered the change before it.
TEST_F(SectorSizes, AtaChangeTouchesNothingForASizeTheDriveCannotTake)
{
    // Reads of the IDENTIFY DEVICE data log page 03h (the support test) and
    // of the Sector Configuration log (the mapping).
    const std::string SUPPORT_PAGE = "ata 2Fh 0000h 330h";
    const std::string SECTOR_CONFIGURATION = "ata 2Fh 0000h 2Fh";
    const std::string RESET = "ERROR: The device was reset during sector size change. Device may not be usable!\n";
    struct changeCase
    {
        const char* what;
        bool offered;
        bool force;
        bool resets;
        bool stayMounted;
        uint32_t size;
        opStatus status;
        std::vector<std::string> commands;   // compared whole when the change stops before it starts
        bool changed;                        // LBA 0 and the last LBA cleared, SET SECTOR CONFIGURATION EXT sent
        bool quickFormat;
        std::string printed;
    };
    const std::vector<changeCase> cases {
        {"512 to 4096", true, false, false, false, 4096, STATUS_SUCCESS, {}, true, false, CHANGE_NOTICE},
        {"1024: no descriptor", true, false, false, false, 1024, STATUS_NOT_SUPPORTED,
         {SUPPORT_PAGE, SUPPORT_PAGE, SECTOR_CONFIGURATION}, false, false, ""},
        {"528: listed after the descriptor without a check", true, false, false, false, 528, STATUS_NOT_SUPPORTED,
         {SUPPORT_PAGE, SUPPORT_PAGE, SECTOR_CONFIGURATION}, false, false, ""},
        {"never offered, forced: no size maps", false, true, true, false, 4096, STATUS_NOT_SUPPORTED,
         {SUPPORT_PAGE, SUPPORT_PAGE}, false, false, ""},
        {"never offered, not forced", false, false, false, false, 4096, STATUS_NOT_SUPPORTED, {SUPPORT_PAGE}, false,
         false, ""},
        {"/data stays mounted", true, false, false, true, 4096, STATUS_FAILURE,
         {SUPPORT_PAGE, SUPPORT_PAGE, SECTOR_CONFIGURATION}, false, false,
         CHANGE_NOTICE + "ERROR: Unable to unmount /data; the operation was stopped.\n"},
        {"offered, comes back without it: recovered by the quick format", true, false, true, false, 4096,
         STATUS_FAILURE, {}, true, true,
         CHANGE_NOTICE + RESET + "Attempting Korvane quick format to recover the device.\n" +
             "ERROR: Quick format did not recover the device. The device may not be usable!\n"},
        {"offered, forced, goes through: no quick format", true, true, false, false, 4096, STATUS_SUCCESS, {}, true,
         false, CHANGE_NOTICE},
    };
    for (const changeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Ata(c.offered, ATA_DESCRIPTORS);
        const uint64_t lastLba = dev.drive_info.deviceMaxLBA;
        host.unmounted.clear();
        host.unmountErrors.clear();
        host.add_Mount("/dev/" + drive->spec.blockNode + "1", "/data");
        if (c.stayMounted)
        {
            host.unmountErrors["/data"] = EBUSY;
        }
        drive->sectorChangeResets = c.resets;
        drive->writes.clear();
        dev.verbosityLevel = 1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(set_Sector_Configuration_With_Force(&dev, c.size, c.force), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        if (!c.changed)
        {
            EXPECT_EQ(sim::sent_Commands(*drive), c.commands);
        }
        std::vector<uint64_t> written;
        for (const sim::SimDrive::BlockWrite& w : drive->writes)
        {
            written.push_back(w.lba);
        }
        const std::vector<uint64_t> cleared = c.changed ? std::vector<uint64_t> {0, lastLba} : std::vector<uint64_t> {};
        EXPECT_EQ(written, cleared);
        EXPECT_EQ(sector_Changes().size(), c.changed ? 1u : 0u);
        EXPECT_EQ(drive->spec.logicalBlockSize, c.changed ? 4096u : 512u);
        bool quickFormat = false;
        for (const std::string& line : sim::sent_Commands(*drive))
        {
            quickFormat = quickFormat || line == "ata B0h 00D4h C24FD3h";   // SMART EXECUTE OFF-LINE IMMEDIATE D3h
        }
        EXPECT_EQ(quickFormat, c.quickFormat);
        // Only an operation that starts takes the file systems off line.
        const std::vector<std::string> unmounted =
            c.changed || c.stayMounted ? std::vector<std::string> {"/data"} : std::vector<std::string> {};
        EXPECT_EQ(host.unmounted, unmounted);
    }
}

// A forced change on a drive whose support page did not read at the first
// look: the change runs, and when the drive comes back without the feature
// the quick format (an erase of the whole drive) is not tried, since the
// drive was never seen to offer the change.
TEST_F(SectorSizes, ForcedChangeOnADriveNotSeenToOfferItGetsNoQuickFormat)
{
    tDevice& dev = open_Ata(true, ATA_DESCRIPTORS);
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Log(0x30, 3).times(1));
    drive->sectorChangeResets = true;
    dev.verbosityLevel = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(set_Sector_Configuration_With_Force(&dev, 4096, true), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              CHANGE_NOTICE + "ERROR: The device was reset during sector size change. Device may not be usable!\n");
    EXPECT_EQ(sector_Changes().size(), 1u);
    for (const std::string& line : sim::sent_Commands(*drive))
    {
        EXPECT_NE(line, "ata B0h 00D4h C24FD3h");   // SMART EXECUTE OFF-LINE IMMEDIATE D3h
    }
}

// The quick change on drives of 512-byte, 512-on-4096 and 4096-byte
// sectors. ATA: one logical block of zeros at LBA 0 and at the last LBA,
// then the descriptor of the new size. SCSI: a fast format, FFMT 1 when the
// larger size is a multiple of the smaller, else 2; the size goes in 16 bits.
TEST_F(SectorSizes, ChangeOnEachGeometry)
{
    struct geometryCase
    {
        const char* what;
        bool ata;
        uint32_t logical;
        uint32_t physical;
        uint64_t maxLba;
        uint32_t newSize;
        opStatus status;
        std::vector<std::pair<uint64_t, uint32_t>> writes;   // ATA: the blocks cleared
        int sent;   // ATA: the descriptor index sent; SCSI: FFMT; -1: nothing sent
    };
    const std::vector<geometryCase> cases {
        {"ATA 512 on 4096 to 4096", true, 512, 4096, 7814037167, 4096, STATUS_SUCCESS,
         {{0, 1}, {7814037167, 1}}, 1},
        {"ATA 4096 to 512", true, 4096, 4096, 976754645, 512, STATUS_SUCCESS, {{0, 1}, {976754645, 1}}, 0},
        {"SCSI 512 on 4096 to 4096", false, 512, 4096, 7814037167, 4096, STATUS_SUCCESS, {}, 1},
        {"SCSI 4096 to 512", false, 4096, 4096, 976754645, 512, STATUS_SUCCESS, {}, 1},
        {"SCSI 512 to 520", false, 512, 512, 7814037167, 520, STATUS_SUCCESS, {}, 2},
        {"SCSI 520 to 4160", false, 520, 520, 7814037167, 4160, STATUS_SUCCESS, {}, 1},
        {"SCSI 4096 to 4160", false, 4096, 4096, 976754645, 4160, STATUS_SUCCESS, {}, 2},
        {"SCSI 512 to 65535", false, 512, 512, 7814037167, 65535, STATUS_SUCCESS, {}, 2},
        {"SCSI 512 to 65536: refused", false, 512, 512, 7814037167, 65536, STATUS_BAD_PARAMETER, {}, -1},
    };
    for (const geometryCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.ata)
        {
            open_Ata(true, ATA_DESCRIPTORS, c.logical, c.physical, c.maxLba);
        }
        else
        {
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            spec.formatUnit = true;
            spec.fastFormatModes = 0x03;
            spec.logicalBlockSize = c.logical;
            spec.physicalBlockSize = c.physical;
            spec.maxLba = c.maxLba;
            open(spec, "/dev/sg" + std::to_string(scsiSide++));
        }
        ASSERT_EQ(device->drive_info.deviceBlockSize, c.logical);
        drive->writes.clear();
        EXPECT_EQ(set_Sector_Configuration(device.get(), c.newSize), c.status);
        std::vector<std::pair<uint64_t, uint32_t>> writes;
        for (const auto& write : drive->writes)
        {
            writes.emplace_back(write.lba, write.blocks);
        }
        EXPECT_EQ(writes, c.writes);
        std::vector<int> sent;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (c.ata && r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_SET_SECTOR_CONFIGURATION_EXT)
            {
                sent.push_back(r.bytes[2]);
            }
            if (!c.ata && r.protocol == sim::Protocol::Scsi && r.opcode == 0x04)
            {
                sent.push_back(r.bytes[4]);
            }
        }
        EXPECT_EQ(sent, c.sent < 0 ? std::vector<int>{} : std::vector<int>{c.sent});
        EXPECT_EQ(drive->spec.logicalBlockSize, c.sent < 0 ? c.logical : c.newSize);
    }
}

// The block lengths a SCSI drive offers are read only from descriptors of
// its Supported Block Lengths and Protection Types page (B4h) that came back
// whole: 512 (types 0 and 1) and 4096 (type 0), 8 bytes each after the
// 4-byte header. The page read is the last INQUIRY; a page cut before its
// header or of another code is a failure.
TEST_F(SectorSizes, ScsiBlockLengthsOnlyFromWhatCameBack)
{
    const sim::Bytes page {0x00, 0xB4, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x00,
                           0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00, 0x00};
    struct cutCase
    {
        const char* what;
        uint8_t pageCode;
        int32_t returned;   // bytes the page read moves; -1: all
        opStatus status;
        std::vector<uint32_t> lengths;
    };
    const std::vector<cutCase> cases {
        {"whole", 0xB4, -1, STATUS_SUCCESS, {512, 4096}},
        {"one byte short of the second descriptor", 0xB4, 19, STATUS_SUCCESS, {512}},
        {"one byte short of the first descriptor", 0xB4, 11, STATUS_SUCCESS, {}},
        {"one byte short of the header", 0xB4, 3, STATUS_FAILURE, {}},
        {"another page's code", 0xB5, -1, STATUS_FAILURE, {}},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.formatUnit = true;
        spec.vpdPages[0xB4] = page;
        spec.vpdPages[0xB4][1] = c.pageCode;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(scsiSide++));
        if (c.returned >= 0)
        {
            // The standard answer, the page list and the page's size come first.
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Scsi(0x12).after(3));
        }
        std::vector<sectorSize> entries(4);
        supportedFormats list {};
        list.numberOfSectorSizes = 4;
        list.sectorSizes = entries.data();
        EXPECT_EQ(get_Supported_Formats(&dev, &list), c.status);
        if (c.status != STATUS_SUCCESS)
        {
            continue;
        }
        std::vector<uint32_t> lengths;
        for (uint32_t index = 0; index < list.numberOfSectorSizes; ++index)
        {
            lengths.push_back(entries[index].logicalBlockLength);
        }
        EXPECT_EQ(lengths, c.lengths);
    }
}

// The supported-formats list of a SAS drive takes its protection types from
// the SPT field (Extended INQUIRY Data byte 4 bits 5:3) only when PROTECT
// (standard INQUIRY byte 5 bit 0) is set: 000b type 1; 001b types 1 and 2;
// 010b type 2; 011b types 1 and 3; 100b type 3; 101b types 2 and 3; 110b
// the types by block length (none here: the drive has no Supported Block
// Lengths and Protection Types page); 111b all three. ACTIVATE_MICROCODE and
// the three check bits are set around the field. Without PROTECT the page
// gives nothing and no protection is supported.
TEST_F(SectorSizes, ScsiProtectionTypesFromTheSptField)
{
    struct typeRow
    {
        uint8_t spt;
        bool type1, type2, type3;
    };
    const typeRow rows[] = {
        {0, true, false, false}, {1, true, true, false}, {2, false, true, false}, {3, true, false, true},
        {4, false, false, true}, {5, false, true, true}, {6, false, false, false}, {7, true, true, true},
    };
    for (const typeRow& row : rows)
    {
        for (const bool protect : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "SPT " << unsigned{row.spt} << (protect ? ", PROTECT" : ", no PROTECT"));
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            spec.formatUnit = true;
            sim::complete_Images(spec);
            spec.inquiry[5] = static_cast<uint8_t>(protect ? 0x01 : 0x00);
            spec.vpdPages[0x86][4] = static_cast<uint8_t>(0xC7 | row.spt << 3);
            tDevice& dev = open(spec, "/dev/sg" + std::to_string(scsiSide++));
            std::vector<sectorSize> entries(6);
            supportedFormats list {};
            list.numberOfSectorSizes = 6;
            list.sectorSizes = entries.data();
            ASSERT_EQ(get_Supported_Formats(&dev, &list), STATUS_SUCCESS);
            EXPECT_EQ(list.protectionInformationSupported, protect);
            EXPECT_EQ(list.protectionType1Supported, protect && row.type1);
            EXPECT_EQ(list.protectionType2Supported, protect && row.type2);
            EXPECT_EQ(list.protectionType3Supported, protect && row.type3);
            EXPECT_EQ(list.protectionReportedPerSectorSize, protect && row.spt == 6);
        }
    }
}

// The supported-formats list of an NVMe namespace takes protection from DPC
// (Identify Namespace byte 28): bits 0, 1, 2 types 1, 2, 3, any of them
// protection information; bits 3 and 4 (protection information in the first
// or the last eight bytes of the metadata) alone are no type, yet their
// location is known whenever DPC is not 0.
TEST_F(SectorSizes, NvmeProtectionFromDpc)
{
    struct dpcRow
    {
        uint8_t dpc;
        bool type1, type2, type3, supported;
        bool locationValid, firstEight, lastEight;
    };
    const dpcRow rows[] = {
        {0x00, false, false, false, false, false, false, false},
        {0x01, true, false, false, true, true, false, false},
        {0x02, false, true, false, true, true, false, false},
        {0x04, false, false, true, true, true, false, false},
        {0x07, true, true, true, true, true, false, false},
        {0x08, false, false, false, false, true, true, false},
        {0x10, false, false, false, false, true, false, true},
        {0x1C, false, false, true, true, true, true, true},
    };
    for (const dpcRow& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "DPC " << std::hex << unsigned{row.dpc});
        sim::SimDriveSpec spec = sim::nvme_Ssd();
        spec.nvmeIdentifyNamespace[28] = row.dpc;
        tDevice& dev = open(spec, "/dev/nvme" + std::to_string(nvmeDrives++) + "n1");
        std::vector<sectorSize> entries(4);
        supportedFormats list {};
        list.numberOfSectorSizes = 4;
        list.sectorSizes = entries.data();
        ASSERT_EQ(get_Supported_Formats(&dev, &list), STATUS_SUCCESS);
        EXPECT_EQ(list.protectionType1Supported, row.type1);
        EXPECT_EQ(list.protectionType2Supported, row.type2);
        EXPECT_EQ(list.protectionType3Supported, row.type3);
        EXPECT_EQ(list.protectionInformationSupported, row.supported);
        EXPECT_EQ(list.nvmeProtectionLocationValid, row.locationValid);
        EXPECT_EQ(list.piFirstEightBytes, row.firstEight);
        EXPECT_EQ(list.piLastEightBytes, row.lastEight);
    }
}
