// Drive settings besides the caches, against simulated ATA and SCSI drives:
// the SET FEATURES each setting sends and the state the drive keeps, the
// read-modify-write of the SCSI pages, the concurrent positioning ranges and
// the attachment predicates.
#include "drive_attachment.h"
#include "drive_cache_settings.h"
#include "drive_feature_settings.h"
#include "drive_operations.h"

#include "ata_opcodes.h"
#include "drive_family.h"
#include "maker_values_scope.h"
#include "scratch_dir.h"
#include "scsi_opcodes.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Words are little-endian: bytes 09h 7Fh at word * 2 give 7F09h. There is no bounds check, so the
// image must hold both bytes of the word.
uint16_t identify_Word(const sim::Bytes& identify, size_t word)
{
    return static_cast<uint16_t>(identify[word * 2] | identify[word * 2 + 1] << 8);
}

// The tests read log, faults, modeSelects and spec through drive, which stands for the drive
// opened last. Whatever a test wants to know about an earlier drive has to be checked before the
// next open.
class DriveSettings : public testing::Test, public sim::DeviceBench
{
protected:
    DriveSettings() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    // Numbers the device paths, so that several drives opened in one test get /dev/sg0, /dev/sg1
    // and so on instead of sharing a name.
    unsigned next = 0;

    tDevice& open_Drive(sim::SimDriveSpec spec) { return open(std::move(spec), "/dev/sg" + std::to_string(next++)); }

    // A SATA drive whose IDENTIFY words are set before it is opened.
    tDevice& open_Sata(std::initializer_list<std::pair<size_t, uint16_t>> words)
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        // The order counts: the images are completed first, then the words are patched, and the
        // sealing comes last so that it covers the final words.
        sim::complete_Images(spec);
        for (const auto& [word, value] : words)
        {
            sim::set_Identify_Word(spec.identify, word, value);
        }
        sim::seal_Identify(spec.identify);
        return open_Drive(spec);
    }

    // SET FEATURES sent: {subcommand, count, LBA low}.
    std::vector<std::vector<int>> set_Features_Sent() const
    {
        // Records are kept in the order they were sent. An empty result means that no SET FEATURES
        // went out, which the refusal tests rely on.
        std::vector<std::vector<int>> sent;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_SET_FEATURES)
            {
                sent.push_back({r.bytes[1], r.bytes[2], r.bytes[3]});
            }
        }
        return sent;
    }

    size_t scsi_Commands(uint8_t opcode) const
    {
        return sim::commands_Sent(drive->log, sim::Protocol::Scsi, {opcode});
    }
};

// GoogleTest allows one stdout capture at a time, so body must not start a capture of its own.
std::string capture_Stdout(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

// A zeroed mode page with its two header bytes filled in. The length byte does not count those
// two: a 20-byte page carries 18 (12h). length must be at least 2 and at most 257 to fit that
// byte.
sim::Bytes page_Of(uint8_t code, size_t length)
{
    sim::Bytes page(length, 0);
    page[0] = code;
    page[1] = static_cast<uint8_t>(length - 2);
    return page;
}
} // namespace

// Each ATA setting: its subcommand, and the IDENTIFY word the drive changes.
TEST_F(DriveSettings, AtaSettingsChangeTheDrivesIdentifyWords)
{
    // One row is one setter call. The word is masked before it is compared, so expected holds only
    // bits inside mask and the neighbouring bits of the word play no part.
    struct settingCase
    {
        const char* name;
        opStatus (*apply)(tDevice*);
        std::vector<int> sent;   // subcommand, count, LBA low
        size_t word;
        uint16_t mask;
        uint16_t expected;
    };
    // For free fall the level sits in the high byte of word 53, so 33h is expected as 3300h; the
    // AAM level sits in the low byte of word 94. Write-Read-Verify for 1000 sectors goes out as
    // mode 3 with count 1, because the count is in units of 1024 sectors, rounded up.
    const std::vector<settingCase> cases {
        {"write cache off", [](tDevice* d) { return apply_Write_Cache(d, false); }, {0x82, 0, 0}, 85, 0x0020, 0},
        {"look-ahead off", [](tDevice* d) { return apply_Read_Look_Ahead(d, false); }, {0x55, 0, 0}, 85, 0x0040, 0},
        {"AAM level", [](tDevice* d) { return set_AAM_Level(d, 0xFE); }, {0x42, 0xFE, 0}, 94, 0x00FF, 0x00FE},
        {"free fall", [](tDevice* d) { return set_Free_Fall_Sensitivity(d, 0x33); }, {0x41, 0x33, 0}, 53, 0xFF00,
         0x3300},
        {"free fall off", [](tDevice* d) { return set_Free_Fall_Control_Off(d); }, {0xC1, 0, 0}, 120, 0x0020, 0},
        {"WRV mode 3", [](tDevice* d) { return set_Write_Read_Verify_Mode(d, false, false, 1000); }, {0x0B, 1, 3},
         220, 0x00FF, 3},
        {"WRV off", [](tDevice* d) { return set_Write_Read_Verify_Off(d); }, {0x8B, 0, 0}, 120, 0x0002, 0},
    };
    // Each row opens its own drive, because a setting changes the IDENTIFY words and the command
    // list is expected to hold exactly one entry.
    for (const settingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // AAM and free-fall and WRV supported; free-fall and WRV enabled.
        tDevice& dev = open_Sata({{83, 0x7F09}, {86, 0xBC01}, {119, 0x4022}, {120, 0x4022}, {94, 0x8080}});
        EXPECT_EQ(c.apply(&dev), STATUS_SUCCESS);
        EXPECT_EQ(set_Features_Sent(), std::vector<std::vector<int>> {c.sent});
        // Looks at the simulated drive's own IDENTIFY image, not at the copy in dev, so the check
        // is on what the drive kept after the command.
        EXPECT_EQ(identify_Word(drive->spec.identify, c.word) & c.mask, c.expected);
    }
}

TEST_F(DriveSettings, AtaSettingsRefusedWithoutACommandOrByTheDrive)
{
    // Free-fall and AAM not claimed in IDENTIFY: 2, nothing sent.
    tDevice& plain = open_Sata({{83, 0x7D09}, {119, 0x4000}});
    // Compared with the table test above, word 83 lacks bit 9 (7D09h against 7F09h) and word 119
    // lacks bits 5 and 1 (4000h against 4022h). Those are the claims for AAM, free fall and
    // Write-Read-Verify.
    uint16_t sensitivity = 0;
    EXPECT_EQ(get_Free_Fall_Sensitivity(&plain, &sensitivity), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(set_Free_Fall_Sensitivity(&plain, 1), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(set_AAM_Enabled(&plain, true), STATUS_NOT_SUPPORTED);
    // All sectors and the vendor's choice exclude each other. The pair is answered as a bad
    // parameter although this drive does not claim the feature either.
    EXPECT_EQ(set_Write_Read_Verify_Mode(&plain, true, true, 0), STATUS_BAD_PARAMETER);
    // Has to come before the next open_Sata, after which drive is another drive with its own log.
    EXPECT_TRUE(set_Features_Sent().empty());

    // The drive aborts: enabling passes the failure up, disabling AAM answers 2.
    tDevice& aam = open_Sata({{83, 0x7F09}, {94, 0xFFFF}});
    // Set after opening, and it answers both SET FEATURES below. Status 51h with error 04h is the
    // ATA way of reporting an aborted command.
    drive->faults = {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SET_FEATURES)};
    EXPECT_EQ(set_AAM_Enabled(&aam, true), STATUS_ABORTED);
    EXPECT_EQ(set_AAM_Enabled(&aam, false), STATUS_NOT_SUPPORTED);
    // Word 94 not valid: the enable uses level 80h.
    EXPECT_EQ(set_Features_Sent(), (std::vector<std::vector<int>> {{0x42, 0x80, 0}, {0xC2, 0, 0}}));
    uint8_t level = 0;
    // The getter does not judge word 94: FFFFh is handed out as level FFh with success, while the
    // enable above replaced the same word by 80h.
    EXPECT_EQ(get_AAM_Level(&aam, &level), STATUS_SUCCESS);
    EXPECT_EQ(level, 0xFF);
}

TEST_F(DriveSettings, WriteReadVerifyModesAndCounts)
{
    // The expected mode is the third number of sent: all gives 0, vendor gives 2, and otherwise
    // the sector count chooses between 1 and 3.
    struct modeCase
    {
        bool all, vendor;
        uint32_t sectors;
        std::vector<int> sent;
    };
    // Exactly 65536 sectors is mode 1, which needs no count. Other numbers use mode 3 in units of
    // 1024 sectors, rounded up: 1000 gives 1, 1025 gives 2, 261119 gives 255. 261120 is 255 *
    // 1024, the most that the one-byte count can express.
    const std::vector<modeCase> cases {
        {true, false, 0, {0x0B, 0, 0}},       {false, true, 0, {0x0B, 0, 2}},
        {false, false, 65536, {0x0B, 0, 1}}, {false, false, 1000, {0x0B, 1, 3}},
        {false, false, 261119, {0x0B, 255, 3}}, {false, false, 261120, {0x0B, 255, 3}},
        {false, false, 1025, {0x0B, 2, 3}},
    };
    for (const modeCase& c : cases)
    {
        SCOPED_TRACE(c.sectors);
        tDevice& dev = open_Sata({{86, 0xBC01}, {119, 0x4002}});
        EXPECT_EQ(set_Write_Read_Verify_Mode(&dev, c.all, c.vendor, c.sectors), STATUS_SUCCESS);
        EXPECT_EQ(set_Features_Sent(), std::vector<std::vector<int>> {c.sent});
    }
}

TEST_F(DriveSettings, WriteReadVerifyInfoAndReport)
{
    // Word 220 holds the current mode in its low byte. The mode 3 sector count is split over words
    // 210 (low) and 211 (high): 0001h and 0010h make 10010h, which is 65552.
    tDevice& dev = open_Sata({{86, 0xBC01}, {119, 0x4002}, {120, 0x4002}, {220, 0x0003}, {210, 0x0010},
                              {211, 0x0001}});
    // Fixes the factor for verifiedBytes: 65552 sectors * 512 = 33562624 bytes.
    dev.drive_info.deviceBlockSize = 512;
    wrvSettings settings {};
    ASSERT_EQ(read_Write_Read_Verify_Info(&dev, &settings), STATUS_SUCCESS);
    EXPECT_TRUE(settings.supported);
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.currentMode, 3);
    EXPECT_EQ(settings.mode3Sectors, 65552u);
    EXPECT_EQ(settings.verifiedBytes, 65552u * 512);
    const std::string text = capture_Stdout([&] { print_Write_Read_Verify_Info(&settings); });
    // 33562624 bytes: 32.01 MiB, 33.56 MB.
    EXPECT_EQ(text, "\n=====Write-Read-Verify=====\nEnabled\nMode: 3\nVerifying: First 65552 written sectors.\n"
                    "Verify Capacity (MiB/MB): 32.01/33.56\n");

    // WRV_ALL_SECTORS stands in place of a count. The report then names all sectors and leaves out
    // the capacity line, as there is no number to convert.
    wrvSettings all {true, true, 0, WRV_ALL_SECTORS, 0, 0};
    EXPECT_EQ(capture_Stdout([&] { print_Write_Read_Verify_Info(&all); }),
              "\n=====Write-Read-Verify=====\nEnabled\nMode: 0\nVerifying: All Sectors\n");
    // When the feature is not enabled the report stops after the state line; mode and sectors are
    // not printed.
    wrvSettings off {true, false, 0, 0, 0, 0};
    EXPECT_EQ(capture_Stdout([&] { print_Write_Read_Verify_Info(&off); }),
              "\n=====Write-Read-Verify=====\nSupported, but not Enabled\n");
}

TEST_F(DriveSettings, ScsiNonVolatileCacheBit)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::Bytes caching = page_Of(0x08, 20);
    caching[12] = 0x01;   // NV_DIS
    // The page maps are keyed with the page code in the high byte, so page 08h is 0800h.
    spec.modePages[0x0800] = caching;
    sim::Bytes extended(64, 0);
    extended[1] = 0x86;
    // The VPD length does not count the page's 4-byte header: 64 - 4 = 60.
    extended[3] = 60;
    extended[6] = 0x02;   // NV_SUP
    spec.vpdPages[0x86] = extended;
    tDevice& dev = open_Drive(spec);
    EXPECT_TRUE(query_NV_Cache_Supported(&dev));
    EXPECT_FALSE(query_NV_Cache_Enabled(&dev));
    drive->log.clear();
    // The argument speaks of the cache, not of the bit: true asks for the cache to be on, so
    // NV_DIS goes from 1 to 0.
    ASSERT_EQ(scsi_Set_NV_DIS(&dev, true), STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    const sim::Bytes& list = drive->modeSelects[0];
    // The list is the 8-byte header of the (10) form followed by the 20-byte page, with no block
    // descriptor between them. Byte 12 of the page is therefore byte 20 of the list, and the
    // header's length is 28 - 2 = 1Ah.
    ASSERT_EQ(list.size(), 28u);
    EXPECT_EQ(sim::Bytes(list.begin(), list.begin() + 8), (sim::Bytes {0, 0x1A, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list[8 + 12] & 0x01, 0);
    EXPECT_EQ(drive->spec.savedModePages[0x0800][12] & 0x01, 0);   // SP: saved
    EXPECT_TRUE(query_NV_Cache_Enabled(&dev));

    // A drive without the caching page: enabled (nothing says otherwise); the setter passes the failure up.
    tDevice& bare = open_Drive(sim::nas_Sas_Hdd());
    drive->spec.modePages.erase(0x0800);
    EXPECT_TRUE(query_NV_Cache_Enabled(&bare));
    // Setting the bit needs the page to be read first. With no page to modify the setter fails,
    // and the next check shows that it did so before any MODE SELECT.
    EXPECT_NE(scsi_Set_NV_DIS(&bare, false), STATUS_SUCCESS);
    EXPECT_EQ(scsi_Commands(SCSI_MODE_SELECT_10), 0u);

    // For an ATA drive both answers come without a single command, as the empty log shows.
    tDevice& ata = open_Sata({});
    EXPECT_FALSE(query_NV_Cache_Enabled(&ata));
    EXPECT_EQ(scsi_Set_NV_DIS(&ata, true), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());
}

TEST_F(DriveSettings, ReadyLedFromThePortPage)
{
    // The current page has the bit (10h in byte 2) clear and the default page has it set. The two
    // must differ, or the test could not tell which of them the setter took its value from.
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x1900] = page_Of(0x19, 16);
    sim::Bytes defaults = page_Of(0x19, 16);
    defaults[2] = 0x10;
    spec.defaultModePages[0x1900] = defaults;
    tDevice& dev = open_Drive(spec);
    // Starts as the opposite of the expected answer, so a getter that succeeds without storing a
    // value would be noticed.
    bool on = true;
    ASSERT_EQ(get_Ready_LED_State(&dev, &on), STATUS_SUCCESS);
    EXPECT_FALSE(on);
    // The second argument asks for the default and overrules the third. The false passed here
    // would have left the LED bit clear, yet the state read back below is on.
    ASSERT_EQ(change_Ready_LED(&dev, true, false), STATUS_SUCCESS);   // the default's bit wins
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_EQ(sim::Bytes(drive->modeSelects[0].begin(), drive->modeSelects[0].begin() + 8),
              (sim::Bytes {0, 0x10, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(get_Ready_LED_State(&dev, &on), STATUS_SUCCESS);
    EXPECT_TRUE(on);

    tDevice& without = open_Drive(sim::nas_Sas_Hdd());
    EXPECT_EQ(get_Ready_LED_State(&without, &on), STATUS_FAILURE);
    // The getter and the setter answer a missing page differently, FAILURE against UNKNOWN.
    // Callers that tell the codes apart depend on this.
    EXPECT_EQ(change_Ready_LED(&without, false, true), STATUS_UNKNOWN);
    EXPECT_EQ(scsi_Commands(SCSI_MODE_SELECT_10), 0u);
}

TEST_F(DriveSettings, DescriptorSenseFallsBackToSixByteCommands)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x0A00] = page_Of(0x0A, 12);
    tDevice& dev = open_Drive(spec);
    // Sense 05h/20h/00h is ILLEGAL REQUEST with an invalid operation code, the answer of a drive
    // that does not know MODE SENSE(10). MODE SENSE(6) is left to work.
    drive->faults = {sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(SCSI_MODE_SENSE_10)};
    ASSERT_EQ(set_Control_Page_D_SENSE(&dev, false, true, false), STATUS_SUCCESS);
    EXPECT_EQ(scsi_Commands(SCSI_MODE_SELECT_6), 1u);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    // The (6) form has a 4-byte header where the (10) form has 8: 4 + 12 page bytes = 16.
    EXPECT_EQ(drive->modeSelects[0].size(), 16u);
    EXPECT_EQ(drive->spec.modePages[0x0A00][2] & 0x04, 0x04);
    EXPECT_FALSE(drive->spec.savedModePages[0x0A00][2] & 0x04);   // not saved

    sim::SimDriveSpec bare = sim::nas_Sas_Hdd();
    // With no control page, neither form can bring one back, and the setter reports the setting as
    // not supported instead of passing a command failure up.
    bare.modePages.erase(0x0A00);
    tDevice& none = open_Drive(bare);
    EXPECT_EQ(set_Control_Page_D_SENSE(&none, false, true, true), STATUS_NOT_SUPPORTED);
}

TEST_F(DriveSettings, ConcurrentPositioningRanges)
{
    // SCSI: page length 124 gives 2 ranges, big-endian.
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    // The page has 64 bytes before the first range and 32 for each range, so the two descriptors
    // start at 64 and 96. The length field leaves out the 4-byte header: 124 + 4 - 64 = 64 bytes,
    // or 2 ranges. In a descriptor, byte 0 is the range number, byte 1 the storage elements, byte
    // 8 starts the lowest LBA and byte 16 the number of LBAs.
    sim::Bytes page(128, 0);
    page[1] = 0xB9;
    page[3] = 124;
    page[64] = 0;
    page[65] = 1;
    sim::put_Be_Bytes(page, 64 + 8, 0, 8);
    sim::put_Be_Bytes(page, 64 + 16, 1000, 8);
    page[96] = 1;
    // Zero storage elements is printed as N/A in the report below.
    page[97] = 0;
    sim::put_Be_Bytes(page, 96 + 8, 1000, 8);
    sim::put_Be_Bytes(page, 96 + 16, 2000, 8);
    spec.vpdPages[0xB9] = page;
    tDevice& sas = open_Drive(spec);
    concurrentRanges ranges {};
    // The caller has to fill in size and version before the call. The zeroed structure has neither
    // and is refused.
    EXPECT_EQ(get_Concurrent_Positioning_Ranges(&sas, &ranges), STATUS_BAD_PARAMETER);
    ranges.size = sizeof(ranges);
    ranges.version = CONCURRENT_RANGES_VERSION;
    ASSERT_EQ(get_Concurrent_Positioning_Ranges(&sas, &ranges), STATUS_SUCCESS);
    ASSERT_EQ(ranges.numberOfRanges, 2);
    EXPECT_EQ(ranges.range[1].lowestLBA, 1000u);
    EXPECT_EQ(ranges.range[1].numberOfLBAs, 2000u);
    EXPECT_EQ(capture_Stdout([&] { show_Concurrent_Positioning_Ranges(&ranges); }),
              "====Concurrent Positioning Ranges====\n"
              "\nRange#\t#Elements\t          Lowest LBA     \t   # of LBAs      \n"
              "   0  \t     1   \t                   0\t                1000\n"
              "   1  \t   N/A   \t                1000\t                2000\n");

    // The page read whole ends at byte 128 with the second range; one byte
    // short of it is a failed read, not a page with one range.
    for (const auto& [moved, expected] : {std::pair<uint32_t, opStatus> {128, STATUS_SUCCESS}, {127, STATUS_FAILURE}})
    {
        SCOPED_TRACE(moved);
        tDevice& cut = open_Drive(spec);
        // Lets the first two INQUIRY commands through, so that the cut falls on the read of the
        // whole page. If the number of INQUIRYs sent before that read changes, this count has to
        // change with it.
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(SCSI_INQUIRY).after(2));
        concurrentRanges cutRanges {sizeof(concurrentRanges), CONCURRENT_RANGES_VERSION, 0, {}};
        EXPECT_EQ(get_Concurrent_Positioning_Ranges(&cut, &cutRanges), expected);
    }
    // ATA: log 47h, little-endian 48-bit lowest LBA.
    sim::SimDriveSpec ataSpec = sim::nas_Sata_Hdd();
    // The log uses the same offsets as the SCSI page, but the number of ranges stands in byte 0
    // instead of being worked out from a length.
    sim::Bytes log(512, 0);
    log[0] = 1;
    log[64] = 0;
    log[65] = 2;
    sim::put_Le_Bytes(log, 64 + 8, 0x0000AB123456789AULL, 8);   // bytes 14-15 not part of the LBA
    // Byte 14 would be bits 48 to 55 of an 8-byte number. If it were read as part of the LBA, the
    // result would be 00FFAB123456789Ah and not the AB123456789Ah expected below.
    log[64 + 14] = 0xFF;
    sim::put_Le_Bytes(log, 64 + 16, 5000, 8);
    ataSpec.ataLogs[0x47] = log;
    tDevice& ata = open_Drive(ataSpec);
    concurrentRanges ataRanges {sizeof(concurrentRanges), 1, 0, {}};
    ASSERT_EQ(get_Concurrent_Positioning_Ranges(&ata, &ataRanges), STATUS_SUCCESS);
    ASSERT_EQ(ataRanges.numberOfRanges, 1);
    EXPECT_EQ(ataRanges.range[0].numberOfStorageElements, 2);
    EXPECT_EQ(ataRanges.range[0].lowestLBA, 0x0000AB123456789AULL);
    EXPECT_EQ(ataRanges.range[0].numberOfLBAs, 5000u);

    tDevice& without = open_Drive(sim::nas_Sas_Hdd());
    // ataRanges still carries a valid size and version from the call before, so the refusal comes
    // from the drive and not from the parameter check.
    EXPECT_EQ(get_Concurrent_Positioning_Ranges(&without, &ataRanges), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(capture_Stdout([] { show_Concurrent_Positioning_Ranges(nullptr); }),
              "ERROR: Incompatible concurrent ranges data structure. Cannot print the data.\n");
}

TEST(DriveAttachment, ClassifiesByDriveTypeInterfaceAndBridge)
{
    // The first six fields are put into a bare tDevice; the last four are the answers expected
    // from the classifiers. No simulated drive is needed, because the classifiers are given
    // nothing but this structure.
    struct attachmentCase
    {
        eDriveType drive;
        eInterfaceType interface;
        ePassthroughType passthrough;
        bool ata28;
        uint32_t adapterVendor;
        const char* t10Vendor;
        uint8_t nvmeAttachment, bridgeAttachment, nvmeBridge;
        bool direct;
    };
    // Some rows form pairs that differ in one input. With PASSTHROUGH_NONE on USB, the ATA28 flag
    // alone moves the NVMe attachment from 0 to 3. In the last two rows the T10 vendor must be
    // exactly NVMe for bridge 2; NVMe2 gives 1, though the bridge attachment is 1 for both.
    const attachmentCase cases[] = {
        {ATA_DRIVE, SCSI_INTERFACE, ATA_PASSTHROUGH_SAT, false, 0, "ATA", 1, 4, 1, false},
        {NVME_DRIVE, NVME_INTERFACE, ATA_PASSTHROUGH_SAT, false, 0, "NVMe", 1, 1, 1, true},
        // The table's maker USB vendor ID is a placeholder: no adapter is the maker's.
        {NVME_DRIVE, USB_INTERFACE, NVME_PASSTHROUGH_JMICRON, false, maker_Product_Values().makerUsbVendorID.value, "",
         1, 4, 1, true},
        {NVME_DRIVE, USB_INTERFACE, NVME_PASSTHROUGH_JMICRON, false, 0x1234, "", 1, 4, 1, true},
        {NVME_DRIVE, USB_INTERFACE, NVME_PASSTHROUGH_ASMEDIA, false, 0, "", 1, 4, 1, true},
        {NVME_DRIVE, USB_INTERFACE, PASSTHROUGH_NONE, true, 0, "", 3, 4, 0, false},
        {NVME_DRIVE, USB_INTERFACE, PASSTHROUGH_NONE, false, 0, "", 0, 4, 0, false},
        {NVME_DRIVE, SCSI_INTERFACE, ATA_PASSTHROUGH_SAT, false, 0, "NVMe", 1, 1, 2, true},
        {NVME_DRIVE, SCSI_INTERFACE, ATA_PASSTHROUGH_SAT, false, 0, "NVMe2", 1, 1, 1, true},
    };
    for (const attachmentCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.interface) + "/" + std::to_string(c.passthrough));
        auto dev = std::make_unique<tDevice>();
        dev->drive_info.driveType = c.drive;
        dev->drive_info.interfaceType = c.interface;
        dev->drive_info.passThroughHackSet.passthroughType = c.passthrough;
        dev->drive_info.passThroughHackSet.ATA28 = c.ata28;
        // A vendor of 0 in the table means that the adapter has no valid ID.
        dev->drive_info.adapter_info.vendorIDValid = c.adapterVendor != 0;
        dev->drive_info.adapter_info.vendorID = c.adapterVendor;
        std::snprintf(dev->drive_info.T10_vendor_ident, sizeof(dev->drive_info.T10_vendor_ident), "%s", c.t10Vendor);
        EXPECT_EQ(classify_NVMe_Attachment(dev.get()), c.nvmeAttachment);
        EXPECT_EQ(classify_Bridge_Attachment(dev.get()), c.bridgeAttachment);
        EXPECT_EQ(classify_NVMe_Bridge(dev.get()), c.nvmeBridge);
        EXPECT_EQ(is_NVMe_Command_Path_Direct(dev.get()), c.direct);
        EXPECT_EQ(return_One(dev.get()), 1);
    }
    auto system = std::make_unique<tDevice>();
    system->drive_info.driveType = NVME_DRIVE;
    system->drive_info.interfaceType = NVME_INTERFACE;
    // The second row of the table is also an NVMe drive on the NVMe interface and gives 1. With
    // the file system flags set the answer becomes 2.
    system->os_info.fileSystemInfo = {true, true, true};
    EXPECT_EQ(classify_NVMe_Attachment(system.get()), 2);
}

TEST(DriveAttachment, OnlyTheMakersSuppliedUsbVendorIdIsTheMakersBridge)
{
    // Behind a JMicron-type NVMe bridge: 3 for the maker's own USB vendor
    // ID, 1 for any other; a placeholder ID is no one's.
    const uint32_t placeholder = maker_Product_Values().makerUsbVendorID.value;
    const uint32_t supplied = sim::SUPPLIED_MAKER_VALUES.makerUsbVendorID.value;
    struct Case
    {
        bool makerValuesSupplied;
        uint32_t adapterVendor;
        bool vendorValid;
        uint8_t nvmeBridge;
    };
    // The maker's bridge needs three things at once: supplied maker values, an ID marked valid,
    // and equality with the supplied ID. Each of the other rows breaks at least one of them, and
    // supplied + 1 shows that a near miss does not count.
    const Case cases[] = {
        {false, placeholder, true, 1},
        {false, supplied, true, 1},
        {true, supplied, true, 3},
        {true, supplied, false, 1},
        {true, supplied + 1, true, 1},
        {true, placeholder, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.makerValuesSupplied) + "/" + std::to_string(c.adapterVendor));
        // Declared outside the if so that the supplied values stay in force until both checks are
        // done, and inside the loop so that they end with the row. A row without supplied values
        // leaves it empty.
        std::optional<sim::MakerValuesScope> scope;
        if (c.makerValuesSupplied)
        {
            scope.emplace(sim::SUPPLIED_MAKER_VALUES);
        }
        auto dev = std::make_unique<tDevice>();
        dev->drive_info.driveType = NVME_DRIVE;
        dev->drive_info.interfaceType = USB_INTERFACE;
        dev->drive_info.passThroughHackSet.passthroughType = NVME_PASSTHROUGH_JMICRON;
        dev->drive_info.adapter_info.vendorIDValid = c.vendorValid;
        dev->drive_info.adapter_info.vendorID = c.adapterVendor;
        // Bridge 3 is expected exactly when the ID is the maker's, so the table needs no separate
        // column for this predicate.
        EXPECT_EQ(is_Maker_USB_Vendor_ID(dev->drive_info.adapter_info), c.nvmeBridge == 3);
        EXPECT_EQ(classify_NVMe_Bridge(dev.get()), c.nvmeBridge);
    }
}

// The pages these settings read and write back, answered short or with another
// page's code: the bit is read only when its byte came back, and no MODE
// SELECT goes unless the page came back whole. Answers after the 8-byte
// header (block descriptors disabled); the control page's (6) fallback is cut
// the same way.
TEST_F(DriveSettings, ScsiPagesShortOrForeignSendNothing)
{
    // Describes one page and the bit its setting uses: where the page is kept, how long it is, and
    // which byte and bit matter. read may be empty when the setting has no getter; write must be
    // present.
    struct settingFamily
    {
        const char* what;
        uint16_t key;
        size_t length;
        size_t fieldByte;
        uint8_t fieldBit;
        // Reads the bit: true when it could be read, with its value.
        std::function<bool(tDevice&, bool&)> read;
        std::function<opStatus(tDevice&)> write;
        opStatus unreadWrite;   // the writer's answer when the page did not come back whole
    };
    // Every page is built with its bit set. For NV_DIS this is essential, since its getter answers
    // false both for a clear bit and for a page it could not read.
    const std::vector<settingFamily> families {
        {"NV_DIS", 0x0800, 20, 12, 0x01,
         [](tDevice& dev, bool& set) {
             set = scsi_is_NV_DIS_Bit_Set(&dev);
             return set;   // only a set bit tells that it was read
         },
         [](tDevice& dev) { return scsi_Set_NV_DIS(&dev, true); }, STATUS_FAILURE},
        {"READY LED", 0x1900, 16, 2, 0x10,
         [](tDevice& dev, bool& set) { return get_Ready_LED_State(&dev, &set) == STATUS_SUCCESS; },
         [](tDevice& dev) { return change_Ready_LED(&dev, false, false); }, STATUS_UNKNOWN},
        {"D_SENSE", 0x0A00, 12, 2, 0x04, nullptr,
         // Both forms failing to bring the page back whole: 2.
         [](tDevice& dev) { return set_Control_Page_D_SENSE(&dev, false, false, false); }, STATUS_NOT_SUPPORTED},
    };
    // Only 8 is a real byte count here. The negative values are markers, turned into counts
    // further down once the page's length and field are known; -3 means that nothing is cut.
    struct cutCase
    {
        const char* what;
        int moved;   // -1: the field's byte and all but the page's last byte
        bool foreign;
    };
    const std::vector<cutCase> cuts {
        {"header only", 8, false},
        {"one byte short of the field", -2, false},
        {"all but the page's last byte", -1, false},
        {"another page's code", -3, true},
    };
    for (const settingFamily& f : families)
    {
        for (const cutCase& cut : cuts)
        {
            SCOPED_TRACE(std::string(f.what) + ": " + cut.what);
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            sim::Bytes page(f.length, 0);
            page.at(0) = static_cast<uint8_t>(f.key >> 8);
            page.at(1) = static_cast<uint8_t>(f.length - 2);
            page.at(f.fieldByte) = f.fieldBit;
            // Only the page code is changed. Length and bit stay right and the page arrives whole,
            // so the code is the only thing that can get the answer rejected.
            if (cut.foreign)
            {
                page.at(0) = 0x01;
            }
            spec.modePages[f.key] = page;
            spec.defaultModePages[f.key] = page;
            tDevice& dev = open_Drive(spec);
            // A transfer of n bytes brings bytes 0 to n - 1. For NV_DIS in byte 12, 8 + 12 = 20
            // bytes end just before the field, and 8 + 20 - 1 = 27 bytes lack only the page's last
            // byte. For D_SENSE the same two cuts are 10 and 19.
            const uint32_t moved = cut.moved == 8    ? 8u
                                   : cut.moved == -2 ? static_cast<uint32_t>(8 + f.fieldByte)
                                   : cut.moved == -1 ? static_cast<uint32_t>(8 + f.length - 1)
                                                     : 0u;
            if (!cut.foreign)
            {
                // Added after the drive is opened, so only the calls under test meet the cut.
                drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(SCSI_MODE_SENSE_10));
                // The (6) answer is cut as short: its 4-byte header and the same page bytes.
                drive->add_Fault(sim::short_Transfer_Fault(moved - 4).on_Scsi(SCSI_MODE_SENSE_6));
            }
            if (f.read)
            {
                bool set = false;
                const bool read = f.read(dev, set);
                // Among the four cuts, only the one that loses just the last byte still delivers
                // the field under the right page code. As the bit is set in the page, the value
                // read must be true in that case as well.
                EXPECT_EQ(read, cut.moved == -1) << "the bit is read only when its byte came back";
                EXPECT_EQ(set, cut.moved == -1);
            }
            // Drops what the getter left behind, so the checks below see only the writer's
            // commands.
            drive->log.clear();
            drive->modeSelects.clear();
            // The writer is stricter than the getter: with only the last byte missing the bit can
            // be read, but writing the page back would send a byte the drive never delivered.
            EXPECT_EQ(f.write(dev), f.unreadWrite);
            EXPECT_TRUE(drive->modeSelects.empty());
            EXPECT_EQ(scsi_Commands(SCSI_MODE_SELECT_10) + scsi_Commands(SCSI_MODE_SELECT_6), 0u);
        }
    }
}

// NV_SUP (byte 6 of the extended INQUIRY page) counts only when it came back
// in the page asked for.
TEST_F(DriveSettings, NonVolatileCacheSupportOnlyFromThePageThatCameBack)
{
    struct vpdCase
    {
        const char* what;
        int moved;
        uint8_t pageCode;
        bool supported;
    };
    // NV_SUP is in byte 6, so 6 bytes stop just before it and 7 are the fewest that suffice. The
    // rest of the page is not needed, unlike for the settings that write their page back.
    for (const vpdCase& c : {vpdCase{"whole", -1, 0x86, true}, vpdCase{"header only", 4, 0x86, false},
                             vpdCase{"one byte short of NV_SUP", 6, 0x86, false},
                             vpdCase{"NV_SUP and no more", 7, 0x86, true},
                             vpdCase{"another page's code", -1, 0x87, false}})
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes extended(64, 0);
        extended[1] = c.pageCode;
        extended[3] = 60;
        extended[6] = 0x02;   // NV_SUP
        spec.vpdPages[0x86] = extended;
        tDevice& dev = open_Drive(spec);
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(SCSI_INQUIRY));
        }
        EXPECT_EQ(query_NV_Cache_Supported(&dev), c.supported);
    }
}

// The number of logical units comes from the LUN list length only when those
// four bytes came back: a cut answer counts one unit, as a refused one does,
// whatever the rest of the buffer holds.
TEST_F(DriveSettings, LogicalUnitsOnlyFromAListLengthThatCameBack)
{
    // All rows expect 1, the whole answer included. What tells a right result from a wrong one is
    // the fill pattern used below.
    const struct
    {
        const char* name;
        int moved;   // -1: the whole answer
        uint32_t units;
    } rows[] = {
        {"whole list", -1, 1},
        {"the length's last byte missing", 3, 1},
        {"nothing", 0, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        tDevice& dev = open_Drive(sim::nas_Sas_Hdd());
        if (row.moved >= 0)
        {
            // The part that was not transferred is filled with FFh. With 3 bytes moved, a length
            // taken anyway would read 000000FFh, and 255 / 8 bytes per LUN would give 31 units
            // instead of 1.
            drive->add_Fault(
                sim::short_Transfer_Fault(static_cast<uint32_t>(row.moved)).on_Scsi(SCSI_REPORT_LUNS).poisoned(0xFF));
        }
        EXPECT_EQ(get_Number_Of_Logical_Units(&dev), row.units);
    }
}
