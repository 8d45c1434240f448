// The erase-method list of simulated drives: which methods each drive offers,
// in which order, with which warning and class; the overwrite estimate; the
// printer.
#include "erase_methods.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What one slot of the filled list must hold. The method's name is not part of it: expect_List
// compares ids and prints the name only as a hint when an id differs.
struct expectedEntry
{
    int32_t id;
    // A fixed rank per method, lowest first, and the lists are expected in this order. Ranks leave
    // gaps when a drive lacks a method: 0, 1, 5, 9, 11, 13 in the fullest ATA case.
    uint8_t speedOrder;
    // In the printer test class 3 comes out as "(Purge)" and class 1 as "(Clear)"; the
    // cryptographic NVM format is expected to carry 2.
    int32_t sanitization;
    const char* warning;   // null: none
};

// GoogleTest builds a new fixture for each test, so every test starts with its own bench and with
// both node counters at 0. The tests open a simulated drive, in places alter the opened record,
// then ask for the erase list and compare it.
class EraseMethods : public testing::Test, public sim::DeviceBench
{
protected:
    EraseMethods() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    // Number of the next /dev/sg node, shared by SATA and SAS drives. It must step once per drive
    // added, because the path handed to open is built from it; NVMe drives count separately.
    unsigned scsiSide = 0;
    unsigned nvmeDrives = 0;

    // Stores an identify word low byte first, as the ATA identify data is laid out: word 59 =
    // 0xB000 puts 0x00 in byte 118 and 0xB0 in byte 119.
    static void put_Word(tDevice& dev, size_t word, uint16_t value)
    {
        dev.drive_info.IdentifyData.ata.rawData[word * 2] = static_cast<uint8_t>(value & 0xFF);
        dev.drive_info.IdentifyData.ata.rawData[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
    }

    // Sanitize word 59, security word 128 with the erase times of words 89
    // and 90, SCT word 206; the extended self-test time in SMART data 0.
    tDevice& open_Ata(uint16_t word59, uint16_t word128, uint16_t word89, uint16_t word90, uint16_t word206)
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        // Byte 373 is the extended self-test time in minutes, and 375 and 376 are the 16-bit form
        // used for longer times. All three are cleared so that the estimate comes from the
        // security erase time or the capacity.
        spec.smartData[373] = 0;
        spec.smartData[375] = 0;
        spec.smartData[376] = 0;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(scsiSide++));
        // The words are patched into the record after open, so they replace what was read from the
        // simulated drive; the drive itself still answers with its own identify data.
        put_Word(dev, 59, word59);
        put_Word(dev, 128, word128);
        put_Word(dev, 89, word89);
        put_Word(dev, 90, word90);
        put_Word(dev, 206, word206);
        return dev;
    }

    tDevice& open_Sas(bool solidState)
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.formatUnit = true;
        // A rotation rate of 1 is the SCSI and ATA code for a non-rotating medium, not a speed;
        // 7200 is a real rate in turns per minute.
        spec.rotationRate = solidState ? 1 : 7200;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(scsiSide++));
        return dev;
    }

    // Walks the whole array, not just the expected entries, so a surplus method or a slot left
    // unfilled fails too. The list must have MAX_SUPPORTED_ERASE_METHODS elements.
    static void expect_List(const eraseMethod* list, const std::vector<expectedEntry>& expected)
    {
        for (size_t i = 0; i < MAX_SUPPORTED_ERASE_METHODS; ++i)
        {
            SCOPED_TRACE(i);
            if (i >= expected.size())
            {
                EXPECT_EQ(list[i].methodId, ERASE_NOT_SUPPORTED);
                EXPECT_STREQ(list[i].eraseName, "");
                EXPECT_FALSE(list[i].usable);
                continue;
            }
            EXPECT_EQ(list[i].methodId, expected[i].id) << list[i].eraseName;
            EXPECT_EQ(list[i].speedOrder, expected[i].speedOrder);
            EXPECT_EQ(list[i].sanitizationClass, expected[i].sanitization);
            // A null expected warning demands both a false flag and an empty text, so the two
            // fields cannot disagree unnoticed.
            EXPECT_EQ(list[i].hasWarning, expected[i].warning != nullptr);
            EXPECT_STREQ(list[i].eraseWarning, expected[i].warning != nullptr ? expected[i].warning : "");
            EXPECT_TRUE(list[i].usable);
            EXPECT_STREQ(list[i].unavailableNote, "");
        }
    }
};

constexpr const char* PASSWORD = "Requires setting device password. Password cleared upon success.";
constexpr const char* UNSTOPPABLE = "Cannot be stopped, even with a power cycle.";
} // namespace

TEST_F(EraseMethods, AtaDrivesByTheirCapabilities)
{
    struct ataCase
    {
        const char* what;
        // Word 59 = 0xB000 sets the sanitize, crypto scramble and block erase bits. Word 128 uses
        // bit 0 for security supported, bit 1 for enabled and bit 5 for enhanced erase. Words 89
        // and 90 count the normal and enhanced erase in units of 2 minutes, so 30 means 60
        // minutes. Word 206 bit 2 is SCT write same.
        uint16_t word59, word128, word89, word90, word206;
        std::vector<expectedEntry> entries;
        // The overwrite estimate follows the normal erase time, not the enhanced one: words 89 =
        // 30 and 90 = 60 give 60. 0xFE gives 254 x 2 = 508, while 0xFF states no time and leaves
        // the capacity estimate of 423.
        uint32_t minutes;
    };
    // The enhanced erase moves between three ranks: 5 at exactly 2 minutes, 10 when it takes no
    // longer than the normal erase, 12 when it takes longer. With the normal erase at 60 minutes,
    // an enhanced one of 60 still ranks 10 and one of 62 ranks 12.
    const std::vector<ataCase> cases {
        {"nothing but overwrite", 0, 0, 0, 0, 0, {{ERASE_OVERWRITE, 13, 1, nullptr}}, 423},
        {"sanitize, 2-minute enhanced erase, write same", 0xB000, 0x0021, 30, 1, 0x0004,
         {{ERASE_SANITIZE_CRYPTO, 0, 3, UNSTOPPABLE},
          {ERASE_SANITIZE_BLOCK, 1, 3, UNSTOPPABLE},
          {ERASE_ATA_SECURITY_ENHANCED, 5, 3, PASSWORD},
          {ERASE_WRITE_SAME, 9, 1, "Host may abort erase with disc access."},
          {ERASE_ATA_SECURITY_NORMAL, 11, 1, PASSWORD},
          {ERASE_OVERWRITE, 13, 1, nullptr}},
         60},
        {"enhanced slower than normal", 0, 0x0021, 30, 60, 0,
         {{ERASE_ATA_SECURITY_NORMAL, 11, 1, PASSWORD},
          {ERASE_ATA_SECURITY_ENHANCED, 12, 3, PASSWORD},
          {ERASE_OVERWRITE, 13, 1, nullptr}},
         60},
        {"enhanced faster than normal, security enabled", 0, 0x0023, 60, 30, 0,
         {{ERASE_ATA_SECURITY_ENHANCED, 10, 3, "Use the password set in the BIOS/UEFI or disable it from BIOS/UEFI."},
          {ERASE_ATA_SECURITY_NORMAL, 11, 1, PASSWORD},
          {ERASE_OVERWRITE, 13, 1, nullptr}},
         120},
        {"erase time not reportable: the capacity estimate", 0, 0x0001, 0xFF, 0, 0,
         {{ERASE_ATA_SECURITY_NORMAL, 11, 1, PASSWORD}, {ERASE_OVERWRITE, 13, 1, nullptr}}, 423},
        {"the longest reportable erase time is the estimate", 0, 0x0001, 0xFE, 0, 0,
         {{ERASE_ATA_SECURITY_NORMAL, 11, 1, PASSWORD}, {ERASE_OVERWRITE, 13, 1, nullptr}}, 508},
        // Row 6 takes an enhanced erase of exactly 2 minutes; at 4 minutes the
        // enhanced erase is ordered against the normal one's time.
        {"4-minute enhanced erase", 0, 0x0021, 30, 2, 0,
         {{ERASE_ATA_SECURITY_ENHANCED, 10, 3, PASSWORD},
          {ERASE_ATA_SECURITY_NORMAL, 11, 1, PASSWORD},
          {ERASE_OVERWRITE, 13, 1, nullptr}},
         60},
        {"enhanced as slow as normal", 0, 0x0021, 30, 30, 0,
         {{ERASE_ATA_SECURITY_ENHANCED, 10, 3, PASSWORD},
          {ERASE_ATA_SECURITY_NORMAL, 11, 1, PASSWORD},
          {ERASE_OVERWRITE, 13, 1, nullptr}},
         60},
        {"enhanced 2 minutes slower than normal", 0, 0x0021, 30, 31, 0,
         {{ERASE_ATA_SECURITY_NORMAL, 11, 1, PASSWORD},
          {ERASE_ATA_SECURITY_ENHANCED, 12, 3, PASSWORD},
          {ERASE_OVERWRITE, 13, 1, nullptr}},
         60},
    };
    for (const ataCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Ata(c.word59, c.word128, c.word89, c.word90, c.word206);
        eraseMethod list[MAX_SUPPORTED_ERASE_METHODS];
        // Fills the list with a non-zero pattern, so a slot the call fails to write cannot pass
        // for an empty one.
        std::memset(list, 0xA5, sizeof(list));
        // No case expects 7, so an estimate that was never written shows up as a mismatch.
        uint32_t minutes = 7;
        ASSERT_EQ(get_Supported_Erase_Methods(&dev, list, &minutes), STATUS_SUCCESS);
        expect_List(list, c.entries);
        EXPECT_EQ(minutes, c.minutes);
    }
    // It is the null list that is refused: the format test below passes a null minutes pointer
    // with a real list and expects success.
    EXPECT_EQ(get_Supported_Erase_Methods(device.get(), nullptr, nullptr), STATUS_BAD_PARAMETER);
}

TEST_F(EraseMethods, FormatUnitByMediaAndNvmFormat)
{
    eraseMethod list[MAX_SUPPORTED_ERASE_METHODS];
    tDevice& ssd = open_Sas(true);
    ASSERT_EQ(get_Supported_Erase_Methods(&ssd, list, nullptr), STATUS_SUCCESS);
    // On solid-state media the format ranks 2 and must come first. The ASSERT stops the test here
    // if it does not, since the next checks read the same slot.
    ASSERT_EQ(list[0].methodId, ERASE_FORMAT_UNIT);
    EXPECT_EQ(list[0].speedOrder, 2);
    EXPECT_STREQ(list[0].eraseWarning, "If interrupted, must be restarted from the beginning.");
    tDevice& hdd = open_Sas(false);
    ASSERT_EQ(get_Supported_Erase_Methods(&hdd, list, nullptr), STATUS_SUCCESS);
    size_t format = 0;
    // On a hard drive the format ranks 8, so other methods may precede it and it has to be
    // searched for. The bound is tested before the slot is read, and the ASSERT_LT after the loop
    // keeps a failed search from indexing past the array.
    while (format < MAX_SUPPORTED_ERASE_METHODS && list[format].methodId != ERASE_FORMAT_UNIT)
    {
        ++format;
    }
    ASSERT_LT(format, MAX_SUPPORTED_ERASE_METHODS);
    EXPECT_EQ(list[format].speedOrder, 8);
    EXPECT_STREQ(list[format].eraseWarning, "If interupted, must be restarted from the beginning.");

    sim::SimDriveSpec spec = sim::nvme_Ssd();
    // Bit 2 of this identify controller byte announces cryptographic erase as part of Format NVM;
    // the expected list therefore has a cryptographic format ahead of the user data one.
    spec.nvmeIdentifyController[524] = 0x04;   // cryptographic erase
    tDevice& nvme = open(spec, "/dev/nvme" + std::to_string(nvmeDrives++) + "n1");
    ASSERT_EQ(get_Supported_Erase_Methods(&nvme, list, nullptr), STATUS_SUCCESS);
    // The array still holds the SAS drive's entries from the call before, so this also checks that
    // slots past the third are reset.
    expect_List(list, {{ERASE_NVM_FORMAT_CRYPTO_SECURE_ERASE, 0, 2, nullptr},
                       {ERASE_NVM_FORMAT_USER_SECURE_ERASE, 1, 1, nullptr},
                       {ERASE_OVERWRITE, 13, 1, nullptr}});
}

TEST_F(EraseMethods, PrintsTheLegendTheListAndTheTime)
{
    eraseMethod list[MAX_SUPPORTED_ERASE_METHODS] = {};
    for (eraseMethod& entry : list)
    {
        // Marks each slot empty explicitly, so the test does not depend on ERASE_NOT_SUPPORTED
        // being zero.
        entry.methodId = ERASE_NOT_SUPPORTED;
    }
    list[0] = {ERASE_SANITIZE_CRYPTO, "Sanitize Crypto Erase", true, "Cannot be stopped, even with a power cycle.", "",
               0, 3, true};
    // Slot 1 is left empty on purpose: the printer skips it but numbers by slot, so this entry
    // prints as 3, not 2. Being unusable, it is still listed, with its note beneath.
    list[2] = {ERASE_NVM_FORMAT_USER_SECURE_ERASE, "NVM Format: User Data Erase", false, "",
               "NVM Format: User Data Erase is not supported on this OS", 1, 1, false};
    const uint32_t minutes = 423;
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_Supported_Erase_Methods(nullptr, list, &minutes), STATUS_SUCCESS);
    const std::string legend =
        "Data sanitization capabilities:\n"
        "\tRecommendation - Restore the MaxLBA of the device prior to any erase in\n"
        "\t                 order to allow the drive to erase all user addressable\n"
        "\t                 sectors. For ATA devices this means restoring \n"
        "\t                 HPA + DCO / AMAC to restore the maxLBA.\n"
        "\t                 Restoring the MaxLBA also allows full verification of\n"
        "\t                 all user addressable space on the device without a\n"
        "\t                 limitation from a lower maxLBA.\n"
        "\tClear - Logical techniques are applied to all addressable storage\n"
        "\t        locations, protecting against simple, non-invasive data\n"
        "\t        recovery techniques.\n"
        "\tClear, Possible Purge - Cryptographic erase is a purge if the vendor\n"
        "\t        implementation meets the requirements in IEEE 2883-2022.\n"
        "\tPurge - Logical techniques that target user data, overprovisioning,\n"
        "\t        unused space, and bad blocks rendering data recovery infeasible\n"
        "\t        even with state-of-the-art laboratory techniques.\n"
        "\nErase Methods supported by this drive (listed fastest to slowest):\n";
    // The match is exact, padding included. Names fill 31 columns so that the classes line up (21
    // characters + 10 spaces, 27 + 4), and the trailing spaces after the warning must stay. 423
    // minutes splits into 7 x 60 + 3.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              legend +
                  " 1 Sanitize Crypto Erase          (Purge)\n"
                  "\tNOTE: Cannot be stopped, even with a power cycle.                                     \n"
                  " 3 NVM Format: User Data Erase    (Clear)\n\n"
                  "        NVM Format: User Data Erase is not supported on this OS\n\n"
                  "The minimum time to overwrite erase this drive is approximately:\n"
                  "\t 7 hours 3 minutes \n"
                  "The actual time to erase may take longer.\n"
                  "Cryptographic erase completes in seconds.\n\n");
    // Fetching the output ended the first capture, so the second print needs a new one. A null
    // minutes pointer is valid and drops the time estimate.
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_Supported_Erase_Methods(nullptr, list, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("minimum time"), std::string::npos);
}

// Without an extended self-test time or a security erase time the estimate
// is the capacity (block size x maximum LBA bytes) written at 472,050,000
// bytes a second on solid-state media and 157,350,000 on others.
TEST_F(EraseMethods, OverwriteEstimateFromTheCapacity)
{
    struct estimateCase
    {
        const char* what;
        uint32_t logical;
        uint64_t maxLba;
        uint16_t rotation;
        uint32_t minutes;
    };
    // Results are cut down to whole minutes, not rounded: 423.8 becomes 423. The bytes are block
    // size times the last LBA itself, without adding one, which is why the 4096-byte drive comes
    // out slightly smaller than the 512-byte one.
    const std::vector<estimateCase> cases {
        {"hard drive of 512-byte sectors", 512, 7814037167, 7200, 423},   // 4,000,787,029,504 B: 423.8 min
        {"hard drive of 4096-byte sectors", 4096, 976754645, 7200, 423},  // 4,000,787,025,920 B
        {"solid state", 512, 7814037167, 1, 141},                         // 141.3 min
        {"solid state, 4096-byte sectors", 4096, 976754645, 1, 141},
    };
    for (const estimateCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.logicalBlockSize = c.logical;
        spec.physicalBlockSize = 4096;
        spec.maxLba = c.maxLba;
        spec.rotationRate = c.rotation;
        sim::complete_Images(spec);
        // The bytes are cleared after complete_Images and before seal_Page; keep that order so the
        // page that gets sealed is the one with the zeros.
        for (const size_t byte : {373, 375, 376})   // no extended self-test time
        {
            spec.smartData[byte] = 0;
        }
        sim::seal_Page(spec.smartData);
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(scsiSide++));
        eraseMethod list[MAX_SUPPORTED_ERASE_METHODS];
        uint32_t minutes = 7;
        ASSERT_EQ(get_Supported_Erase_Methods(&dev, list, &minutes), STATUS_SUCCESS);
        EXPECT_EQ(minutes, c.minutes);
    }
}

// Write same and overwrite run to the last LBA: a SAS drive whose capacity
// is unknown (READ CAPACITY (16) refused beside READ CAPACITY (10)'s
// FFFFFFFFh, a last LBA or block length of 0 answered, or a capacity marked
// unknown beside the last LBA the record holds) is offered neither, and its
// capacity gives no overwrite time; the same drive
// answering its capacity is offered both, its time worked from the capacity
// (4,000,787,029,504 bytes at 157,350,000 a second: 423.8 minutes).
TEST_F(EraseMethods, UnknownCapacityOffersNoOverwriteNorWriteSame)
{
    struct capacityCase
    {
        const char* what;
        uint64_t maxLba;
        uint32_t logical;
        bool refuseSixteen;
        bool markedUnknown;
        bool known;
        uint32_t minutes;
        // Defaulted so that the rows not concerned with it can leave it out.
        bool recordLastZero = false;   // the record holds a last LBA of 0 with no mark
    };
    const std::vector<capacityCase> cases {
        {"READ CAPACITY (16) answered", 7814037167, 512, false, false, true, 423},
        {"READ CAPACITY (16) refused", 7814037167, 512, true, false, false, 0},
        {"last LBA 0", 0, 512, false, false, false, 0},
        {"block length 0", 7814037167, 0, false, false, false, 0},
        {"marked unknown", 7814037167, 512, false, true, false, 0},
        {"a last LBA of 0 left on the record", 7814037167, 512, false, false, false, 0, true},
    };
    for (const capacityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001");
        // Write same is supported in every row, so its absence from a list can be put down to the
        // capacity; the first row proves it is offered otherwise.
        spec.writeSame = true;
        spec.maxLba = c.maxLba;
        spec.logicalBlockSize = c.logical;
        const std::string node = "/dev/sg" + std::to_string(scsiSide++);
        // Added by hand, apart from open, because the fault must be in place before open reads the
        // capacity.
        sim::SimDrive& disk = host.add_Drive(spec);
        if (c.refuseSixteen)
        {
            // Sense 05/24/00 is an illegal request with an invalid field in the command. 9Eh is
            // the operation code that carries READ CAPACITY (16), the one able to report this last
            // LBA, which does not fit in 32 bits.
            disk.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
        }
        tDevice& dev = open(node);
        // Or-ed in, so a mark that open itself set survives in the rows that do not ask for one.
        dev.drive_info.deviceMaxLBAUnknown = dev.drive_info.deviceMaxLBAUnknown || c.markedUnknown;
        if (c.recordLastZero)
        {
            // Changed after open, with the mark left as open set it, so a last LBA of 0 has to be
            // recognised from the value alone.
            dev.drive_info.deviceMaxLBA = 0;
        }
        eraseMethod list[MAX_SUPPORTED_ERASE_METHODS];
        uint32_t minutes = 7;
        ASSERT_EQ(get_Supported_Erase_Methods(&dev, list, &minutes), STATUS_SUCCESS);
        // Searches all slots, because the drive may offer other methods and the position does not
        // matter here.
        const auto offered = [&list](int32_t id) {
            return std::any_of(list, list + MAX_SUPPORTED_ERASE_METHODS,
                               [id](const eraseMethod& m) { return m.methodId == id; });
        };
        EXPECT_EQ(offered(ERASE_WRITE_SAME), c.known);
        EXPECT_EQ(offered(ERASE_OVERWRITE), c.known);
        // An unknown capacity must write 0 to the estimate; the 7 set beforehand would reveal a
        // value left untouched.
        EXPECT_EQ(minutes, c.minutes);
    }
}
