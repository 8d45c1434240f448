// The SM2 log pull against a simulated Korvane SATA drive: the buffer and
// file layout byte for byte, the chunking, the DMA-to-PIO fallback, and every
// failure of the drive during the pull.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ata_block_checksum.h"
#include "ata_command_codes.h"
#include "checked_allocation.h"
#include "korvane_logs.h"
#include "korvane_logs_older.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "time_utils.h"

namespace fs = std::filesystem;

namespace
{
using sim::Bytes;
using sm2_builder::frameValues;

Bytes read_File(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A log of exactly `pages` pages made of frames of one version.
Bytes frames_Of_Pages(uint16_t version, size_t pages, uint8_t firstSerialDigit)
{
    std::vector<frameValues> frames;
    for (size_t bytes = 0; bytes < pages * 512; bytes += sm2_builder::frame_Size(version))
    {
        frameValues frame;
        frame.version = version;
        frame.serial = "ZA1TEST" + std::to_string(firstSerialDigit + frames.size());
        frame.powerOnMicroseconds = 3600000000ULL * (frames.size() + 1);
        frames.push_back(frame);
    }
    Bytes log = sim::frame_Log(frames);
    log.resize(pages * 512);
    return log;
}

uint16_t identify_Word(const Bytes& identify, size_t word)
{
    return static_cast<uint16_t>(identify[2 * word] | identify[2 * word + 1] << 8);
}

void set_Identify_Word(Bytes& identify, size_t word, uint16_t value)
{
    identify[2 * word] = static_cast<uint8_t>(value);
    identify[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

struct pulled
{
    opStatus status;
    uint8_t* buffer;
    uint32_t size;
    std::string printed;
};

class Sm2Pull : public testing::Test
{
protected:
    Sm2Pull() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
    }

    ~Sm2Pull() override
    {
        for (uint8_t* buffer : buffers)
        {
            free_Aligned_Buffer(buffer);
        }
    }

    // 20 pages of A2h (one 16-page chunk and 4 sectors), 3 pages of A1h.
    static sim::SimDriveSpec korvane_Drive(size_t a2Pages = 20, size_t a1Pages = 3)
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        sim::add_Korvane_Logs(spec, {.attributes = {{.id = 1, .flags = 0x000F, .current = 80, .worst = 70,
                                                     .raw = 12345, .threshold = 6},
                                                    {.id = 9, .flags = 0x0032, .current = 90, .raw = 20000},
                                                    {.id = 194, .flags = 0x0022, .current = 35, .raw = 35}}});
        spec.ataLogs[0xA2] = frames_Of_Pages(0x1200, a2Pages, 1);
        if (a1Pages != 0)
        {
            spec.ataLogs[0xA1] = frames_Of_Pages(0x1000, a1Pages, 5);
        }
        // The drive offers READ LOG DMA EXT (words 119 and 120 bit 3, valid by word 86 bit 15).
        sim::complete_Images(spec);
        set_Identify_Word(spec.identify, 86, static_cast<uint16_t>(identify_Word(spec.identify, 86) | 0x8000));
        set_Identify_Word(spec.identify, 119, 0x4008);
        set_Identify_Word(spec.identify, 120, 0x4008);
        (void)set_ATA_Checksum_Into_Data_Buffer(spec.identify.data(), 512);
        return spec;
    }

    // Adds the drive to the host (after any added before) and opens it.
    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        const std::string node = "/dev/" + (drive->is_Nvme() ? drive->spec.blockNode : drive->spec.genericNode);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device;
    }

    // What the drive holds, laid out as the pull lays it out.
    Bytes expected_Log(uint32_t a2Chunk, bool padRemainder) const
    {
        const sim::SimDriveSpec& spec = drive->spec;
        Bytes log(spec.smartThresholds.begin(), spec.smartThresholds.begin() + 368);
        log.insert(log.end(), spec.smartData.begin(), spec.smartData.end());
        log.resize(960, 0);
        uint8_t tester[64] = {};
        fill_SM2_Tester_Block(tester);
        log.insert(log.end(), std::begin(tester), std::end(tester));
        const Bytes& a2 = spec.ataLogs.at(0xA2);
        log.insert(log.end(), a2.begin(), a2.end());
        if (padRemainder && a2.size() % a2Chunk != 0)
        {
            log.resize(log.size() + a2Chunk - a2.size() % a2Chunk, 0);
        }
        const Bytes header = {0x00, 'A', '1', ' ', 'L', 'O', 'G'};
        log.insert(log.end(), header.begin(), header.end());
        log.resize(log.size() + 32 - header.size(), 0);
        const Bytes& a1 = spec.ataLogs.at(0xA1);
        log.insert(log.end(), a1.begin(), a1.end());
        return log;
    }

    pulled pull_To_Memory(tDevice* device, uint32_t transferLength = 0, uint8_t mode = SM2_PULL_MODE)
    {
        pulled result{STATUS_SUCCESS, nullptr, 0, ""};
        testing::internal::CaptureStdout();
        result.status = pull_SM2_Log(device, mode, nullptr, nullptr, transferLength, true, &result.buffer,
                                     &result.size, 0);
        result.printed = testing::internal::GetCapturedStdout();
        buffers.push_back(result.buffer);
        return result;
    }

    pulled pull_To_File(tDevice* device, uint32_t transferLength = 0, char* fileNameUsed = nullptr,
                        const char* toFolder = nullptr)
    {
        pulled result{STATUS_SUCCESS, nullptr, 0, ""};
        testing::internal::CaptureStdout();
        result.status = pull_SM2_Log(device, SM2_PULL_MODE, toFolder != nullptr ? toFolder : folder.c_str(),
                                     fileNameUsed, transferLength, false, nullptr, nullptr, 0);
        result.printed = testing::internal::GetCapturedStdout();
        return result;
    }

    // READ LOG commands of a log, as (opcode, page, count) in order.
    struct logRead
    {
        uint8_t opcode;
        uint32_t pages;
    };
    std::vector<logRead> reads_Of(uint8_t address) const
    {
        std::vector<logRead> reads;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && (r.opcode == ATA_READ_LOG_EXT || r.opcode == ATA_READ_LOG_EXT_DMA) &&
                r.bytes[3] == address)
            {
                reads.push_back({r.opcode, r.bytes[2]});
            }
        }
        return reads;
    }

    std::vector<fs::path> files() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            found.push_back(entry.path());
        }
        return found;
    }

    std::string folder;
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::vector<uint8_t*> buffers;
};
} // namespace

TEST_F(Sm2Pull, IntoMemoryTheLayoutByteForByte)
{
    auto device = open(korvane_Drive());
    const pulled result = pull_To_Memory(device.get());
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    const Bytes expected = expected_Log(8192, true);
    // 1024 + one 8192-byte chunk + the 4-sector remainder padded to a chunk + 32 + 3 pages.
    ASSERT_EQ(result.size, 1024u + 8192 + 8192 + 32 + 3 * 512);
    EXPECT_EQ(Bytes(result.buffer, result.buffer + result.size), expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.buffer) + 960), "Pimbrask");
    EXPECT_EQ(result.buffer[976], 0x09);

    const auto a2 = reads_Of(0xA2);
    ASSERT_EQ(a2.size(), 2u);
    EXPECT_EQ(a2[0].pages, 16u);
    EXPECT_EQ(a2[1].pages, 4u);
    const auto a1 = reads_Of(0xA1);
    ASSERT_EQ(a1.size(), 3u);   // one page per command
    for (const logRead& read : a1)
    {
        EXPECT_EQ(read.pages, 1u);
    }
}

TEST_F(Sm2Pull, IntoAFileNamedAfterTheDrive)
{
    auto device = open(korvane_Drive());
    device->verbosityLevel = 1;
    char fileNameUsed[TESSALY_PATH_MAX] = {};
    const pulled result = pull_To_File(device.get(), 0, fileNameUsed);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename().string(), std::string("ZA1TEST01_SMART_") + CURRENT_TIME_STRING + ".SM2");
    EXPECT_EQ(std::string(fileNameUsed), written[0].string());
    // In a file the remainder of A2h takes only its own sectors.
    EXPECT_EQ(read_File(written[0]), expected_Log(8192, false));
    EXPECT_NE(result.printed.find("\nSM2 saved to: " + written[0].string() + "\n"), std::string::npos);
}

// Every pull into a file - the older utility's and the current one's - holds
// the log as the drive holds it: the last part of A2h takes only the sectors
// it read, whether or not A2h is a whole number of chunks. 64 KiB transfers
// (128-page chunks), around one chunk and at the size of a real log.
TEST_F(Sm2Pull, FileHoldsTheLogAsTheDriveHoldsIt)
{
    constexpr uint32_t TRANSFER = 65536;
    const struct
    {
        size_t a2Pages;
        size_t a1Pages;
        std::vector<uint32_t> a2Reads;   // pages per command
        size_t fileLength;               // 1024 + 512 x A2 pages + 32 + 512 x A1 pages
    } rows[] = {
        {1, 2, {1}, 2592},
        {127, 2, {127}, 67104},
        {128, 2, {128}, 67616},
        {129, 2, {128, 1}, 68128},
        {1120, 20, {128, 128, 128, 128, 128, 128, 128, 128, 96}, 584736},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.a2Pages) + " pages of A2h");
        auto device = open(korvane_Drive(row.a2Pages, row.a1Pages));
        const Bytes expected = expected_Log(TRANSFER, false);
        ASSERT_EQ(expected.size(), row.fileLength);

        // The older utility's pull, into a file of the name it is given.
        std::string path;
        testing::internal::CaptureStdout();
        const opStatus older = pull_SM2_Log_To_File(device.get(), SM2_PULL_MODE, folder.c_str(), "log.SM2", TRANSFER,
                                                    &path);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(older, STATUS_SUCCESS);
        EXPECT_EQ(path, folder + "/log.SM2");
        EXPECT_EQ(read_File(path), expected);
        std::vector<uint32_t> a2;
        for (const logRead& read : reads_Of(0xA2))
        {
            a2.push_back(read.pages);
        }
        EXPECT_EQ(a2, row.a2Reads);
        fs::remove(path);

        // The current pull's file.
        const pulled current = pull_To_File(device.get(), TRANSFER);
        ASSERT_EQ(current.status, STATUS_SUCCESS);
        const auto written = files();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(read_File(written[0]), expected);
        fs::remove(written[0]);
    }
}

TEST_F(Sm2Pull, ChunkLengths)
{
    struct row
    {
        size_t a2Pages;
        size_t a1Pages;
        uint32_t transferLength;
        std::vector<uint32_t> a2Reads;   // pages per command
        std::vector<uint32_t> a1Reads;
    } rows[] = {
        {32, 2, 0, {16, 16}, {1, 1}},               // a whole number of chunks: no remainder read
        {20, 3, 4096, {8, 8, 4}, {3}},              // A1h in min(transfer, its size)
        {5, 9, 4096, {5}, {8, 1}},
        {3, 1, 512, {1, 1, 1}, {1}},
        // A chunk longer than a log reads it whole; nothing is reserved or
        // padded beyond the log.
        {3, 2, 33553920, {3}, {2}},
        {3, 2, 4294966784U, {3}, {2}},
    };
    for (const row& r : rows)
    {
        auto device = open(korvane_Drive(r.a2Pages, r.a1Pages));
        const pulled result = pull_To_Memory(device.get(), r.transferLength);
        ASSERT_EQ(result.status, STATUS_SUCCESS) << r.transferLength;
        std::vector<uint32_t> a2;
        for (const logRead& read : reads_Of(0xA2))
        {
            a2.push_back(read.pages);
        }
        std::vector<uint32_t> a1;
        for (const logRead& read : reads_Of(0xA1))
        {
            a1.push_back(read.pages);
        }
        EXPECT_EQ(a2, r.a2Reads) << r.a2Pages << " pages, transfer " << r.transferLength;
        EXPECT_EQ(a1, r.a1Reads) << r.a1Pages << " pages, transfer " << r.transferLength;
        const uint32_t chunk =
            r.transferLength != 0 ? std::min(r.transferLength, static_cast<uint32_t>(r.a2Pages * 512)) : 8192;
        EXPECT_EQ(Bytes(result.buffer, result.buffer + result.size), expected_Log(chunk, true));
    }
}

TEST_F(Sm2Pull, FallsBackFromDmaToPio)
{
    auto device = open(korvane_Drive());
    // The adapter refuses the DMA form of READ LOG EXT.
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Ata(ATA_READ_LOG_EXT_DMA));
    const pulled result = pull_To_Memory(device.get());
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    EXPECT_EQ(Bytes(result.buffer, result.buffer + result.size), expected_Log(8192, true));
    bool sawDma = false;
    bool sawPio = false;
    for (const sim::CommandRecord& r : drive->log)
    {
        sawDma = sawDma || (r.protocol == sim::Protocol::Ata && r.opcode == ATA_READ_LOG_EXT_DMA);
        sawPio = sawPio || (r.protocol == sim::Protocol::Ata && r.opcode == ATA_READ_LOG_EXT);
    }
    EXPECT_TRUE(sawDma);
    EXPECT_TRUE(sawPio);
    for (const logRead& read : reads_Of(0xA1))
    {
        EXPECT_EQ(read.opcode, ATA_READ_LOG_EXT);
    }
}

TEST_F(Sm2Pull, EveryFailureDuringThePullFailsItAndLeavesNothing)
{
    struct fault
    {
        const char* name;
        sim::FaultRule rule;
        opStatus expected;
    };
    const fault faults[] = {
        {"sense", sim::sense_Fault(0x03, 0x11, 0x00), STATUS_FAILURE},
        {"ata error", sim::ata_Error_Fault(0x51, 0x40), STATUS_FAILURE},
        {"timeout", sim::timeout_Fault(), STATUS_COMMAND_TIMEOUT},
        // The drive ends the read without error but sends only part of it.
        {"short transfer", sim::short_Transfer_Fault(100), STATUS_COMMAND_FAILURE},
    };
    // READ LOG commands: 1 directory, 2 of A2h, 1 directory (A1h size), 3 of A1h.
    struct where
    {
        const char* name;
        unsigned passes;
    } places[] = {{"first A2h chunk", 1}, {"A2h remainder", 2}, {"first A1h page", 4}, {"last A1h page", 6}};
    for (const fault& f : faults)
    {
        for (const where& w : places)
        {
            for (const bool toFile : {false, true})
            {
                auto device = open(korvane_Drive());
                for (const uint8_t opcode : {ATA_READ_LOG_EXT, ATA_READ_LOG_EXT_DMA})
                {
                    sim::FaultRule rule = f.rule;
                    drive->add_Fault(rule.on_Ata(opcode).after(w.passes).times(1));
                }
                const pulled result = toFile ? pull_To_File(device.get()) : pull_To_Memory(device.get());
                EXPECT_EQ(result.status, f.expected) << f.name << " at " << w.name << (toFile ? " (file)" : "");
                EXPECT_EQ(result.buffer, nullptr) << f.name << " at " << w.name;
                EXPECT_EQ(result.size, 0u) << f.name << " at " << w.name;
                EXPECT_TRUE(files().empty()) << f.name << " at " << w.name;
            }
        }
    }
}

TEST_F(Sm2Pull, DirectoryWithoutOneOfTheLogs)
{
    for (const uint8_t missing : {uint8_t{0xA1}, uint8_t{0xA2}})
    {
        sim::SimDriveSpec spec = korvane_Drive();
        spec.ataLogs.erase(missing);
        auto device = open(spec);
        EXPECT_EQ(pull_To_Memory(device.get()).status, STATUS_NOT_SUPPORTED);
        EXPECT_EQ(buffers.back(), nullptr);
        EXPECT_EQ(pull_To_File(device.get()).status, STATUS_NOT_SUPPORTED);
        EXPECT_TRUE(files().empty()) << std::hex << int(missing);
        EXPECT_TRUE(reads_Of(0xA2).empty());
    }
}

TEST_F(Sm2Pull, RefusalsBeforeAnythingIsRead)
{
    auto device = open(korvane_Drive());
    EXPECT_EQ(pull_To_Memory(device.get(), 1000).status, STATUS_BAD_PARAMETER);
    EXPECT_EQ(pull_To_Memory(device.get(), 0, 1).status, STATUS_NOT_SUPPORTED);
    // The older utility's pull into a named file refuses the same, leaving no file.
    EXPECT_EQ(pull_SM2_Log_To_File(device.get(), SM2_PULL_MODE, folder.c_str(), "log.SM2", 1000, nullptr),
              STATUS_BAD_PARAMETER);
    EXPECT_EQ(pull_SM2_Log_To_File(device.get(), 1, folder.c_str(), "log.SM2", 0, nullptr), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());
    EXPECT_TRUE(files().empty());

    const std::string openFolder = folder + "/open";
    fs::create_directory(openFolder);
    fs::permissions(openFolder, fs::perms(0777));
    EXPECT_EQ(pull_To_File(device.get(), 0, nullptr, openFolder.c_str()).status, STATUS_INSECURE_PATH);
    EXPECT_TRUE(fs::is_empty(openFolder));

    auto nvme = open(sim::nvme_Drive("KORVANE ZP1000", "NV1TEST01", "NV01"));
    const pulled result = pull_To_Memory(nvme.get());
    EXPECT_EQ(result.status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(result.printed, "Cannot Pull SM2 log on this drive type at this time. [4] \n");
}

TEST_F(Sm2Pull, AnUnreadableSmartSectorFailsThePull)
{
    // A sector that answers with a wrong checksum is taken, with a warning.
    auto device = open(korvane_Drive());
    drive->spec.smartData[511] ^= 0x01;
    pulled result = pull_To_Memory(device.get());
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    EXPECT_TRUE(std::equal(drive->spec.smartData.begin(), drive->spec.smartData.end(), result.buffer + 368));
    EXPECT_EQ(result.printed, "\nWARNING: Invalid checksum detected in SMART Read Data\n");

    // One that does not read fails the pull with the read's status, before
    // any log or file: the analysis must not grade zeros in its place. A
    // refusal is no missing SM2 log.
    const struct
    {
        const char* what;
        sim::FaultRule fault;
        opStatus status;
        const char* printed;
    } rows[] = {
        {"thresholds aborted", sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD1), STATUS_ABORTED,
         "\nWARNING: Unable to read SMART Thresholds!!!\n"},
        {"data uncorrectable", sim::ata_Error_Fault(0x51, 0x40).on_Ata(0xB0, 0xD0), STATUS_FAILURE,
         "\nWARNING: Unable to read SMART Attributes!!!\n"},
        {"data short", sim::short_Transfer_Fault(100).on_Ata(0xB0, 0xD0), STATUS_COMMAND_FAILURE,
         "\nWARNING: Unable to read SMART Attributes!!!\n"},
        {"data refused", sim::sense_Fault(0x05, 0x24, 0x00).on_Ata(0xB0, 0xD0), STATUS_FAILURE,
         "\nWARNING: Unable to read SMART Attributes!!!\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        drive->faults = {row.fault};
        drive->log.clear();
        result = pull_To_Memory(device.get());
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.buffer, nullptr);
        EXPECT_EQ(result.size, 0U);
        EXPECT_EQ(result.printed, row.printed);
        EXPECT_TRUE(std::none_of(drive->log.begin(), drive->log.end(),
                                 [](const sim::CommandRecord& c) { return c.opcode == 0x2F || c.opcode == 0x47; }));
        EXPECT_EQ(pull_To_File(device.get()).status, row.status);
        EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
    }
}

TEST(Sm2EquipmentId, HostText)
{
    struct row
    {
        int osType;
        std::vector<uint32_t> numbers;
        int architecture;
        const char* expected;
    } rows[] = {
        {2, {5, 10, 60, 1}, 2, "Linux        x86_64  5.10.60-1       "},
        {2, {65535, 65535, 65535, 65535}, 4, "Linux        ARM64   65535.65535.6553"},   // cut to 16
        {1, {10, 0, 19045}, 1, "Windows      x86     10.0.19045      "},
        {11, {6, 4}, 11, "DragonFly BSDMIPS    6.4             "},
        {13, {7, 0, 3}, 2, "ESX          x86_64                  "},
        {0, {1, 2}, 99, "Unknown      Unknown                 "},
    };
    for (const row& r : rows)
    {
        char id[SM2_EQUIPMENT_ID_MAX_LENGTH];
        std::memset(id, 'x', sizeof(id));
        ASSERT_EQ(format_SM2_Equipment_ID(id, r.osType, r.numbers.data(), r.numbers.size(), r.architecture),
                  STATUS_SUCCESS);
        EXPECT_STREQ(id, r.expected) << r.osType;
        EXPECT_TRUE(std::all_of(id + std::strlen(id), id + sizeof(id), [](char c) { return c == '\0'; }));
    }
    EXPECT_EQ(format_SM2_Equipment_ID(nullptr, 2, nullptr, 0, 2), STATUS_MEMORY_FAILURE);
}

TEST_F(Sm2Pull, ScsiDriveVendorDataUntilTheDriveSaysItEnded)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    Bytes data(1024 + 3 * 8192 + 100);
    for (size_t index = 0; index < data.size(); ++index)
    {
        data[index] = static_cast<uint8_t>(index * 13 + index / 256);
    }
    spec.customerSmartData[0] = data;
    spec.customerSmartData[5] = Bytes(1024 + 8192, 0x55);
    Bytes page30(500, 0x30);
    page30[0] = 0x30;
    page30[1] = 0;
    page30[2] = 0x01;
    page30[3] = 0xF0;   // 496 parameter bytes
    spec.scsiLogPages[0x3000] = page30;
    auto device = open(spec);

    const pulled result = pull_To_Memory(device.get());
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    Bytes expected(data.begin(), data.begin() + 256);
    expected.insert(expected.end(), page30.begin(), page30.end());
    expected.resize(960, 0);
    uint8_t tester[64] = {};
    fill_SM2_Tester_Block(tester);
    expected.insert(expected.end(), std::begin(tester), std::end(tester));
    expected.insert(expected.end(), data.begin() + 1024, data.end());
    expected.resize(1024 + 4 * 8192, 0);   // the last chunk as the drive answered it
    EXPECT_EQ(Bytes(result.buffer, result.buffer + result.size), expected);
    ASSERT_FALSE(drive->log.empty());
    EXPECT_EQ(drive->log.front().opcode, 0x00);   // TEST UNIT READY first

    // The SMART block of a SCSI drive on its own: log page 30h at offset 256.
    uint8_t block[SM2_ATTRIBUTES_AND_THRESHOLDS_LENGTH];
    std::memset(block, 0xFF, sizeof(block));
    ASSERT_EQ(get_SM2_Thresholds_And_Attributes(device.get(), block), STATUS_SUCCESS);
    EXPECT_TRUE(std::all_of(block, block + 256, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(page30.begin(), page30.end(), block + 256));

    // The summary data type into its own file.
    testing::internal::CaptureStdout();
    ASSERT_EQ(pull_SCSI_SSF_Log(device.get(), folder.c_str(), nullptr, 0, false, nullptr, nullptr, 0),
              STATUS_SUCCESS);
    testing::internal::GetCapturedStdout();
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename().string(),
              std::string(device->drive_info.serialNumber) + "_SMARTSum_" + CURRENT_TIME_STRING + ".SSF");
    EXPECT_EQ(fs::file_size(written[0]), 1024u + 8192);
}

// The SCSI SM2 log's fixed prefix: the vendor header (first E6h, 256 bytes)
// goes in only whole (else NOT SUPPORTED, nothing kept); log page 30h goes in
// as the drive returned it up to its page length, zeros after it; an answer
// that stops short of its page length or names another page is a failed
// read of the page: all 704 bytes zero, as the layout has it for a failure.
TEST_F(Sm2Pull, ScsiPrefixHoldsOnlyWhatTheDriveReturned)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    Bytes data(1024 + 8192);
    for (size_t index = 0; index < data.size(); ++index)
    {
        data[index] = static_cast<uint8_t>(index * 7 + 1);
    }
    spec.customerSmartData[0] = data;
    Bytes page30(500, 0x31);
    page30[0] = 0x30;
    page30[1] = 0;
    page30[2] = 0x01;
    page30[3] = 0xF0;   // 496 parameter bytes
    spec.scsiLogPages[0x3000] = page30;
    auto device = open(spec);
    const auto page_Of = [](const pulled& p) { return Bytes(p.buffer + 256, p.buffer + 960); };
    Bytes whole = page30;
    whole.resize(704, 0);
    const Bytes zeros(704, 0);
    struct row
    {
        const char* name;
        sim::FaultRule fault;
        const Bytes* page;   // nullptr: the pull is refused
    };
    const row rows[] = {
        {"whole answers", sim::short_Transfer_Fault(704).on_Log_Sense(0x30, 0), &whole},
        {"page 30h one byte short of its length", sim::short_Transfer_Fault(499).on_Log_Sense(0x30, 0), &zeros},
        {"page 30h header only", sim::short_Transfer_Fault(4).on_Log_Sense(0x30, 0), &zeros},
        {"vendor header one byte short", sim::short_Transfer_Fault(255).on_Scsi(0xE6).times(1), nullptr},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        drive->faults = {r.fault};
        const pulled result = pull_To_Memory(device.get());
        if (r.page == nullptr)
        {
            EXPECT_EQ(result.status, STATUS_NOT_SUPPORTED);
            EXPECT_EQ(result.buffer, nullptr);
            continue;
        }
        ASSERT_EQ(result.status, STATUS_SUCCESS);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 256, result.buffer));
        EXPECT_EQ(page_Of(result), *r.page);
    }
    // A page 30h of another page code is no page 30h.
    drive->faults.clear();
    drive->spec.scsiLogPages[0x3000][0] = 0x31;
    const pulled foreign = pull_To_Memory(device.get());
    ASSERT_EQ(foreign.status, STATUS_SUCCESS);
    EXPECT_EQ(page_Of(foreign), zeros);

    // Byte 0 carries the page code in bits 5-0 beside the DS and SPF flags:
    // page 30h with any flags is the page (with SPF set, subpage 0 in byte
    // 1); another code, or another subpage, is not, whatever the flags.
    const struct
    {
        uint8_t pageByte, subpage;
        const Bytes* page;
    } flagRows[] = {
        {0x30, 0x00, &whole}, {0x70, 0x00, &whole}, {0xB0, 0x00, &whole}, {0xF0, 0x00, &whole},
        {0xF1, 0x00, &zeros}, {0xB2, 0x00, &zeros}, {0x70, 0x01, &zeros}, {0xF0, 0x01, &zeros},
    };
    for (const auto& r : flagRows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int{r.pageByte} << "/" << int{r.subpage});
        drive->spec.scsiLogPages[0x3000][0] = r.pageByte;
        drive->spec.scsiLogPages[0x3000][1] = r.subpage;
        Bytes expected = *r.page;
        if (r.page == &whole)
        {
            expected[0] = r.pageByte;
        }
        const pulled flagged = pull_To_Memory(device.get());
        ASSERT_EQ(flagged.status, STATUS_SUCCESS);
        EXPECT_EQ(page_Of(flagged), expected);
    }
}

// A page 30h longer than the 704 bytes asked for comes back cut by the
// allocation length: the part asked for is the page, not a failed read.
TEST_F(Sm2Pull, ScsiPageLongerThanAskedKeepsThePartAskedFor)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.customerSmartData[0] = Bytes(1024 + 8192, 0x5A);
    auto device = open(spec);
    for (const size_t pageBytes : {size_t{704}, size_t{705}})
    {
        SCOPED_TRACE(pageBytes);
        Bytes page30(pageBytes);
        for (size_t index = 0; index < page30.size(); ++index)
        {
            page30[index] = static_cast<uint8_t>(index * 3 + 5);
        }
        page30[0] = 0x30;
        page30[1] = 0;
        page30[2] = static_cast<uint8_t>((pageBytes - 4) >> 8);
        page30[3] = static_cast<uint8_t>(pageBytes - 4);
        drive->spec.scsiLogPages[0x3000] = page30;
        const pulled result = pull_To_Memory(device.get());
        ASSERT_EQ(result.status, STATUS_SUCCESS);
        EXPECT_EQ(Bytes(result.buffer + 256, result.buffer + 960), Bytes(page30.begin(), page30.begin() + 704));
    }
}

TEST_F(Sm2Pull, ScsiDriveFailuresLeaveNothing)
{
    // Vendor data well past the least a whole SM2 log holds (1153024 chunk
    // bytes): a failure after that much data would pass as the end of the
    // data if it were judged by the amount read.
    constexpr uint32_t CHUNKS = 160;
    constexpr unsigned FAIL_AT_CHUNK = 150;   // 150 x 8192 = 1228800 bytes read before it
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.customerSmartData[0] = Bytes(1024 + CHUNKS * 8192, 0x42);
    auto device = open(spec);
    ASSERT_EQ(pull_To_Memory(device.get()).status, STATUS_SUCCESS);
    // A drive that stops answering part-way has not said its data ended, and
    // a chunk that came back short did not deliver it: the pull fails, in
    // memory and to a file, and leaves nothing.
    const struct
    {
        const char* what;
        sim::FaultRule fault;
        opStatus status;
    } rows[] = {
        {"timeout", sim::timeout_Fault(), STATUS_COMMAND_TIMEOUT},
        {"short chunk", sim::short_Transfer_Fault(100), STATUS_COMMAND_FAILURE},
        {"medium error", sim::sense_Fault(0x03, 0x11, 0x00), STATUS_FAILURE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The header is the first E6h, the chunks follow.
        drive->faults = {sim::FaultRule(row.fault).on_Scsi(0xE6).after(1 + FAIL_AT_CHUNK).times(1)};
        const pulled failed = pull_To_Memory(device.get());
        EXPECT_EQ(failed.status, row.status);
        EXPECT_EQ(failed.buffer, nullptr);
        drive->faults = {sim::FaultRule(row.fault).on_Scsi(0xE6).after(1 + FAIL_AT_CHUNK).times(1)};
        EXPECT_EQ(pull_To_File(device.get()).status, row.status);
        EXPECT_TRUE(files().empty());
    }
    drive->faults.clear();

    // Refused types and a drive without the vendor command.
    EXPECT_EQ(pull_SCSI_Customer_SMART_DATA(device.get(), 18, nullptr, nullptr, 0, false, nullptr, nullptr, 0),
              STATUS_NOT_SUPPORTED);
    auto other = open(sim::sas_Drive("KORVANE", "ZQ4000NE0002", "SASTEST02", "K001"));
    EXPECT_EQ(pull_To_Memory(other.get()).status, STATUS_NOT_SUPPORTED);
}
