#include "device_helpers.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
std::string printed_Time(void (*printer)(uint64_t), uint64_t nanoseconds)
{
    testing::internal::CaptureStdout();
    printer(nanoseconds);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(TimePrinters, ClimbToTheLargestUnitAtLeastOne)
{
    struct Case
    {
        uint64_t nanoseconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "Command Time (ns): 0.00\n\n"},
        {1, "Command Time (ns): 1.00\n\n"},
        {999, "Command Time (ns): 999.00\n\n"},
        {1000, "Command Time (us): 1.00\n\n"},
        {1500000, "Command Time (ms): 1.50\n\n"},
        {UINT64_C(90000000000), "Command Time (m): 1.50\n\n"},
        {UINT64_C(259200000000000), "Command Time (d): 3.00\n\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(printed_Time(print_Command_Time, c.nanoseconds), c.text);
    }
    EXPECT_EQ(printed_Time(print_Time, 2500), " (us): 2.50\n");
}

TEST(Checksum, MakesTheBlockAddUpToZero)
{
    std::vector<uint8_t> block(512, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(calculate_Checksum(block.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(block[511], 0);
    block[17] = 1;
    EXPECT_EQ(calculate_Checksum(block.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(block[511], 0xFF);
    for (uint8_t& b : block)
    {
        b = 0x5A;
    }
    EXPECT_EQ(calculate_Checksum(block.data(), 1), STATUS_SUCCESS);
    EXPECT_EQ(std::accumulate(block.begin(), block.end(), 0U) % 256, 0U);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("calculate_Checksum: blksize 512, pBuf "), std::string::npos);
    EXPECT_NE(printed.find("calculate_Checksum: counter 511\n"), std::string::npos);

    block[511] = 0x77;
    EXPECT_EQ(calculate_Checksum(block.data(), 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(calculate_Checksum(block.data(), 513), STATUS_BAD_PARAMETER);
    EXPECT_EQ(calculate_Checksum(nullptr, 512), STATUS_BAD_PARAMETER);
    EXPECT_EQ(block[511], 0x77);
}

TEST(DeviceHelpers, TransferBlocksAndSectorAlignment)
{
    auto device = std::make_unique<tDevice>();
    struct Case
    {
        eInterfaceType interface;
        uint32_t blockSize;
        uint32_t blocks;
    };
    const Case cases[] = {
        {USB_INTERFACE, 4096, 8},       {IDE_INTERFACE, 512, 128},
        {NVME_INTERFACE, 4096, 16},     {IEEE_1394_INTERFACE, 512, 64},
        {UNKNOWN_INTERFACE, 512, 64},   {SCSI_INTERFACE, 0, 64},
    };
    for (const Case& c : cases)
    {
        device->drive_info.interfaceType = c.interface;
        device->drive_info.deviceBlockSize = c.blockSize;
        EXPECT_EQ(get_Default_Transfer_Blocks(device.get()), c.blocks) << c.interface << "/" << c.blockSize;
    }

    device->drive_info.deviceBlockSize = 512;
    device->drive_info.devicePhysicalBlockSize = 4096;
    EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), 13), 8U);
    device->drive_info.sectorAlignment = 1;
    EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), 13), 7U);
    device->drive_info.devicePhysicalBlockSize = 512;
    EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), 13), 13U);
}

// A record whose block size is not known yet counts in 512-byte blocks. A
// write of the medium may take as long as 10 MiB (10485760 bytes) a second
// and ten minutes more: whole seconds, the last part-second dropped.
TEST(DeviceHelpers, BlockSizeAndTheLongestWrite)
{
    auto device = std::make_unique<tDevice>();
    struct Case
    {
        uint32_t recordBlockSize;
        uint32_t logical;
        uint64_t blocks;
        uint64_t seconds;
    };
    const Case cases[] = {
        {0, 512, 0, 600},
        {0, 512, 20480, 601},    // 10 MiB in 512-byte blocks
        {0, 512, 20479, 600},
        {4096, 4096, 2560, 601},  // 10 MiB in 4096-byte blocks
        {4096, 4096, 2559, 600},
        {4096, 4096, 25600, 610},
        {4096, 4096, UINT64_MAX, UINT64_MAX / 10485760 + 600},   // no wrap past the largest count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.recordBlockSize << "-byte record, " << c.blocks << " blocks");
        device->drive_info.deviceBlockSize = c.recordBlockSize;
        EXPECT_EQ(logical_Block_Size(device.get()), c.logical);
        EXPECT_EQ(longest_Write_Seconds(device.get(), c.blocks), c.seconds);
    }
}

// A 512-byte-logical drive with 4096-byte physical sectors whose LBA 0 sits
// one block into its physical sector (IDENTIFY word 209 offset 1; a SCSI
// drive reports the same layout as lowest aligned LBA 7): physical sectors
// start at LBAs 7, 15, 23 ..., and LBAs 0-6 are the partial first sector.
TEST(DeviceHelpers, PhysicalSectorStartFollowsTheAlignment)
{
    auto device = std::make_unique<tDevice>();
    device->drive_info.deviceBlockSize = 512;
    device->drive_info.devicePhysicalBlockSize = 4096;
    struct Case
    {
        uint16_t offset;
        uint64_t lba;
        uint64_t start;
    };
    const Case cases[] = {
        {0, 7, 0},   {0, 8, 8},   {0, 15, 8},  {0, 16, 16},
        {1, 0, 0},   {1, 6, 0},   {1, 7, 7},   {1, 14, 7},  {1, 15, 15}, {1, 22, 15}, {1, 23, 23},
        {7, 0, 0},   {7, 1, 1},   {7, 8, 1},   {7, 9, 9},
        // An offset as large as a physical sector wraps into it.
        {9, 15, 15}, {9, 14, 7},
        {1, UINT64_MAX, UINT64_MAX}, {1, UINT64_MAX - 1, UINT64_MAX - 8}, {0, UINT64_MAX, UINT64_MAX - 7},
    };
    for (const Case& c : cases)
    {
        device->drive_info.sectorAlignment = c.offset;
        EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), c.lba), c.start) << c.offset << "/" << c.lba;
    }
    // A physical size the drive did not send, the alignment of a physical
    // sector of several logical blocks it did not send, or a logical block
    // size that is not known, places no boundary: even a record that still
    // holds a physical size and an offset leaves every LBA its own block.
    struct Unknown
    {
        const char* name;
        bool physicalUnknown;
        bool alignmentUnknown;
        uint32_t logical;
    };
    for (const Unknown& u : {Unknown{"physical size unknown", true, false, 512},
                             Unknown{"alignment unknown", false, true, 512},
                             Unknown{"both unknown", true, true, 512}, Unknown{"no logical size", false, false, 0}})
    {
        SCOPED_TRACE(u.name);
        device->drive_info.physicalBlockSizeUnknown = u.physicalUnknown;
        device->drive_info.sectorAlignmentUnknown = u.alignmentUnknown;
        device->drive_info.deviceBlockSize = u.logical;
        device->drive_info.sectorAlignment = 1;
        for (const uint64_t lba : {UINT64_C(0), UINT64_C(6), UINT64_C(7), UINT64_C(14), UINT64_C(1007)})
        {
            EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), lba), lba);
        }
    }
    // Both known again: the boundaries are back (LBA 14 lies in the sector from 7).
    device->drive_info.physicalBlockSizeUnknown = false;
    device->drive_info.sectorAlignmentUnknown = false;
    device->drive_info.deviceBlockSize = 512;
    EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), 14), 7U);

    struct Lowest
    {
        uint32_t logical;
        uint32_t physical;
        uint16_t lowestAligned;
        uint16_t offset;
    };
    const Lowest lowest[] = {
        {512, 4096, 0, 0}, {512, 4096, 7, 1}, {512, 4096, 1, 7}, {512, 4096, 8, 0},
        {512, 512, 3, 0},  {4096, 4096, 0, 0}, {0, 4096, 1, 0},  {512, 2048, 3, 1},
    };
    for (const Lowest& l : lowest)
    {
        EXPECT_EQ(alignment_From_Lowest_Aligned_LBA(l.logical, l.physical, l.lowestAligned), l.offset)
            << l.logical << "/" << l.physical << "/" << l.lowestAligned;
    }
}

// A physical sector as the drive has it, at its edges. The 4 TB drive of
// 512-byte LBAs in 4096-byte physical sectors (last LBA 7814037167) with LBA
// 0 one block into its sector (word 209 offset 1, lowest aligned LBA 7): the
// first sector is LBAs 0-6, the others start at 7, 15, ..., and the last one
// (from 7814037167) holds that LBA alone. With offset 3 (lowest aligned LBA
// 5) the first is LBAs 0-4 and the last 7814037165-7814037167; with offset 0
// every sector holds 8.
TEST(DeviceHelpers, PhysicalSectorAsTheDriveHasIt)
{
    constexpr uint64_t TOP = 7814037167;
    struct Case
    {
        uint32_t logical;
        uint32_t physical;
        uint16_t offset;
        uint64_t last;
        uint64_t lba;
        uint64_t first;
        uint32_t count;
    };
    const Case cases[] = {
        // Offset 1: LBA 0, the lowest aligned LBA less one, the lowest aligned LBA.
        {512, 4096, 1, TOP, 0, 0, 7},
        {512, 4096, 1, TOP, 3, 0, 7},
        {512, 4096, 1, TOP, 6, 0, 7},
        {512, 4096, 1, TOP, 7, 7, 8},
        {512, 4096, 1, TOP, 14, 7, 8},
        {512, 4096, 1, TOP, 15, 15, 8},
        {512, 4096, 1, TOP, 2003, 1999, 8},
        // The last sectors: the one before the last, then the last LBA alone,
        // then one past it (no LBA of the drive).
        {512, 4096, 1, TOP, TOP - 8, TOP - 8, 8},
        {512, 4096, 1, TOP, TOP - 1, TOP - 8, 8},
        {512, 4096, 1, TOP, TOP, TOP, 1},
        {512, 4096, 1, TOP, TOP + 1, TOP, 0},
        // Offset 3: a first sector of 5, a last one of 3.
        {512, 4096, 3, TOP, 4, 0, 5},
        {512, 4096, 3, TOP, 5, 5, 8},
        {512, 4096, 3, TOP, TOP - 3, TOP - 10, 8},
        {512, 4096, 3, TOP, TOP - 2, TOP - 2, 3},
        {512, 4096, 3, TOP, TOP, TOP - 2, 3},
        // Offset 7: LBA 0 alone in the first sector.
        {512, 4096, 7, TOP, 0, 0, 1},
        {512, 4096, 7, TOP, 1, 1, 8},
        // Offset 0: whole sectors from LBA 0 to the last LBA.
        {512, 4096, 0, TOP, 0, 0, 8},
        {512, 4096, 0, TOP, 7, 0, 8},
        {512, 4096, 0, TOP, 8, 8, 8},
        {512, 4096, 0, TOP, TOP, TOP - 7, 8},
        {512, 4096, 0, TOP, TOP + 1, TOP + 1, 0},
        // A last LBA that ends a sector early without an offset.
        {512, 4096, 0, 1002, 1001, 1000, 3},
        // An offset of a whole sector or more wraps into one.
        {512, 4096, 9, TOP, 6, 0, 7},
        {512, 4096, 8, TOP, 7, 0, 8},
        // One logical block per physical sector, or no logical size: the LBA alone.
        {4096, 4096, 0, 976754645, 976754645, 976754645, 1},
        {4096, 4096, 0, 976754645, 976754646, 976754646, 0},
        {0, 4096, 1, TOP, 13, 13, 1},
        // The top of the LBA range: no sum wraps.
        {512, 4096, 0, UINT64_MAX, UINT64_MAX, UINT64_MAX - 7, 8},
        {512, 4096, 1, UINT64_MAX, UINT64_MAX, UINT64_MAX, 1},
        {512, 4096, 1, UINT64_MAX, UINT64_MAX - 1, UINT64_MAX - 8, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.logical << "/" << c.physical << " offset " << c.offset << " last "
                                        << c.last << " LBA " << c.lba);
        const tPhysicalSector sector = physical_Sector_Of(c.logical, c.physical, c.offset, c.last, c.lba);
        EXPECT_EQ(sector.firstLBA, c.first);
        EXPECT_EQ(sector.count, c.count);
    }

    // The record's own geometry and last LBA; one whose last LBA is not known
    // ends no sector early.
    auto device = std::make_unique<tDevice>();
    device->drive_info.deviceBlockSize = 512;
    device->drive_info.devicePhysicalBlockSize = 4096;
    device->drive_info.sectorAlignment = 1;
    device->drive_info.deviceMaxLBA = TOP;
    for (const auto& [lba, first, count] : {std::tuple<uint64_t, uint64_t, uint32_t>{3, 0, 7}, {TOP, TOP, 1},
                                            {TOP + 1, TOP, 0}})
    {
        const tPhysicalSector sector = device_Physical_Sector(device.get(), lba);
        EXPECT_EQ(sector.firstLBA, first) << lba;
        EXPECT_EQ(sector.count, count) << lba;
        EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), lba), first) << lba;
    }
    device->drive_info.deviceMaxLBAUnknown = true;
    EXPECT_EQ(device_Physical_Sector(device.get(), TOP).count, 8u);
    device->drive_info.deviceMaxLBAUnknown = false;
    device->drive_info.sectorAlignmentUnknown = true;
    EXPECT_EQ(device_Physical_Sector(device.get(), 3).firstLBA, 3u);
    EXPECT_EQ(device_Physical_Sector(device.get(), 3).count, 1u);
}

TEST(DeviceHelpers, RemoveDeviceClosesTheGap)
{
    auto list = std::make_unique<tDevice[]>(3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        list[i].drive_info.namespaceID = i + 1;
    }
    uint32_t count = 3;
    EXPECT_EQ(remove_Device(list.get(), 3, &count), STATUS_FAILURE);
    EXPECT_EQ(remove_Device(list.get(), 0, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 2U);
    EXPECT_EQ(list[0].drive_info.namespaceID, 2U);
    EXPECT_EQ(list[1].drive_info.namespaceID, 3U);
    EXPECT_EQ(list[2].drive_info.namespaceID, 0U);
    EXPECT_EQ(remove_Device(list.get(), 1, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1U);
    EXPECT_EQ(list[1].drive_info.namespaceID, 0U);
    EXPECT_EQ(remove_Duplicate_Devices(list.get(), &count, false), STATUS_UNKNOWN);
}

TEST(DeviceHelpers, MediaAndTransportTests)
{
    auto device = std::make_unique<tDevice>();
    device->drive_info.mediaType = MEDIA_NVM;
    EXPECT_TRUE(is_Solid_State_Media(device.get()));
    device->drive_info.mediaType = MEDIA_SSHD;
    EXPECT_FALSE(is_Solid_State_Media(device.get()));

    device->drive_info.driveType = ATA_DRIVE;
    for (const auto& [word76, serial] : {std::pair<uint16_t, bool>{0x0006, true}, {0x0007, false},
                                         {0xFFFF, false}, {0x0000, false}})
    {
        device->drive_info.IdentifyData.ata.Word[76] = word76;
        EXPECT_EQ(is_Serial_ATA_Drive(device.get()), serial) << word76;
    }

    device->drive_info.deviceBlockSize = 4096;
    device->drive_info.bridge_info.childDeviceBlockSize = 512;
    EXPECT_FALSE(is_Bridge_Block_Size_Translated(device.get()));
    device->drive_info.bridge_info.isValid = true;
    EXPECT_TRUE(is_Bridge_Block_Size_Translated(device.get()));
}

TEST(DeviceHelpers, RemovableMedia)
{
    auto device = std::make_unique<tDevice>();
    device->drive_info.interfaceType = SCSI_INTERFACE;
    device->drive_info.scsiVpdData.inquiryData[0] = 0x00;
    EXPECT_FALSE(is_Removable_Media(device.get()));
    device->drive_info.scsiVpdData.inquiryData[1] = 0x80;
    EXPECT_TRUE(is_Removable_Media(device.get()));
    device->drive_info.scsiVpdData.inquiryData[0] = 0x05;   // optical: removable whatever RMB says
    device->drive_info.scsiVpdData.inquiryData[1] = 0x00;
    EXPECT_TRUE(is_Removable_Media(device.get()));

    device->drive_info.interfaceType = IDE_INTERFACE;
    device->drive_info.driveType = ATA_DRIVE;
    device->drive_info.mediaType = MEDIA_HDD;
    device->drive_info.IdentifyData.ata.Word[0] = 0x0040;
    EXPECT_FALSE(is_Removable_Media(device.get()));
    device->drive_info.IdentifyData.ata.Word[0] = 0x0080;
    EXPECT_TRUE(is_Removable_Media(device.get()));
    device->drive_info.driveType = ATAPI_DRIVE;
    device->drive_info.IdentifyData.ata.Word[0] = 0;
    EXPECT_TRUE(is_Removable_Media(device.get()));

    device->drive_info.interfaceType = NVME_INTERFACE;
    device->verbosityLevel = 3;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(is_Removable_Media(device.get()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("function : is_Removable_Media line : "), std::string::npos);
    EXPECT_NE(printed.find("This is not a Removable Media"), std::string::npos);
}
TEST(DeviceHelpers, ReadFileIntoBuffer)
{
    const std::string folder = make_Test_Scratch_Dir();
    std::ofstream(folder + "/image.bin", std::ios::binary) << "0123456789";
    uint8_t buffer[32] = {};
    EXPECT_EQ(read_File_Into_Buffer((folder + "/image.bin").c_str(), buffer, sizeof(buffer)), 10U);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 10), "0123456789");
    EXPECT_EQ(read_File_Into_Buffer((folder + "/image.bin").c_str(), buffer, 4), 4U);
    EXPECT_EQ(read_File_Into_Buffer((folder + "/missing.bin").c_str(), buffer, sizeof(buffer)), 0U);
    EXPECT_EQ(read_File_Into_Buffer(nullptr, buffer, sizeof(buffer)), 0U);
}
} // namespace
