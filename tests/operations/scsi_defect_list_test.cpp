// The SCSI defect list against simulated drives: the 10-byte form for old
// drives, a long list read in pieces by descriptor index, replies without
// descriptors, and the printed list.
#include <gtest/gtest.h>

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "scsi_defect_list.h"
#include "sim_host.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class DefectList : public testing::Test
{
protected:
    DefectList() : host(make_Test_Scratch_Dir())
    {
        drive = &host.add_Drive(sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004"));
        device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    }

    // The descriptor index of every READ DEFECT DATA(12) with a large allocation.
    std::vector<uint32_t> piece_Indexes() const
    {
        std::vector<uint32_t> indexes;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.opcode == 0xB7 && record.bytes.size() >= 10 &&
                (record.bytes[6] << 24 | record.bytes[7] << 16 | record.bytes[8] << 8 | record.bytes[9]) == 65536)
            {
                indexes.push_back(static_cast<uint32_t>(record.bytes[2] << 24 | record.bytes[3] << 16 |
                                                        record.bytes[4] << 8 | record.bytes[5]));
            }
        }
        return indexes;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};
} // namespace

TEST_F(DefectList, LongListInPiecesByDescriptorIndex)
{
    for (uint64_t lba = 0; lba < 20000; ++lba)
    {
        drive->grownDefectLbas.push_back(0x100000000 + lba * 3);
    }
    scsiDefectList* defects = nullptr;
    ASSERT_EQ(get_SCSI_Defect_List(device.get(), AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
              STATUS_SUCCESS);
    ASSERT_NE(defects, nullptr);
    EXPECT_EQ(defects->numberOfElements, 20000u);
    EXPECT_TRUE(defects->containsGrownList);
    EXPECT_EQ(defects->format, AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR);
    EXPECT_EQ(defects->entry[0].longBlockAddress, 0x100000000u);
    EXPECT_EQ(defects->entry[19999].longBlockAddress, 0x100000000u + 19999u * 3);
    EXPECT_EQ(piece_Indexes(), (std::vector<uint32_t>{0, 8191, 16382}));
    free_Defect_List(&defects);
    EXPECT_EQ(defects, nullptr);
}

TEST_F(DefectList, ReplyWithoutDescriptorsEndsTheReading)
{
    drive->grownDefectLbas = {10, 20, 30};
    drive->defectDescriptorsPerReply = 0;
    scsiDefectList* defects = nullptr;
    EXPECT_EQ(get_SCSI_Defect_List(device.get(), AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
              STATUS_SUCCESS);
    ASSERT_NE(defects, nullptr);
    EXPECT_EQ(defects->numberOfElements, 0u);
    EXPECT_EQ(piece_Indexes().size(), 1u);
    free_Defect_List(&defects);
}

TEST_F(DefectList, OldDrivesTheTenByteFormAndEmptyLists)
{
    device->drive_info.scsiVersion = 2;
    drive->grownDefectLbas = {0x1234, 0x5678};
    scsiDefectList* defects = nullptr;
    ASSERT_EQ(get_SCSI_Defect_List(device.get(), AD_SHORT_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
              STATUS_SUCCESS);
    ASSERT_EQ(defects->numberOfElements, 2u);
    EXPECT_EQ(defects->entry[1].shortBlockAddress, 0x5678u);
    EXPECT_EQ(defects->generation, 0u);
    for (const sim::CommandRecord& record : drive->log)
    {
        EXPECT_NE(record.opcode, 0xB7);
    }
    free_Defect_List(&defects);

    drive->grownDefectLbas.clear();
    ASSERT_EQ(get_SCSI_Defect_List(device.get(), AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
              STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    print_SCSI_Defect_List(defects);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "===SCSI Defect List===\n\tList includes grown defects\n"
              "\tNOTE: At this time, reported defects are for the entire device, not a single logical unit\n"
              "---Long Block Format---\nNo Defects Found\n");
    free_Defect_List(&defects);

    drive->grownDefectLbas = {1};
    EXPECT_EQ(get_SCSI_Defect_List(device.get(), 6, true, false, &defects), STATUS_BAD_PARAMETER);
    EXPECT_EQ(defects, nullptr);
}

TEST_F(DefectList, AClaimedListLongerThanASixteenMiBReplyIsRefused)
{
    // The whole reply is the 8-byte header and the list: a list of 16 MiB - 8
    // bytes is read with an allocation of 16 MiB; one byte more is refused
    // before any buffer for it is made.
    const struct
    {
        uint32_t claimed;
        opStatus status;
        uint32_t largestAllocation;
    } rows[] = {
        {0x00FFFFF8, STATUS_SUCCESS, 0x01000000},
        {0x00FFFFF9, STATUS_MEMORY_FAILURE, 8},
        {0xFFFFFFF8, STATUS_MEMORY_FAILURE, 8},
    };
    drive->grownDefectLbas = {10, 20, 30};
    drive->ignoresDefectIndex = true;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.claimed);
        drive->claimedDefectListLength = row.claimed;
        drive->log.clear();
        scsiDefectList* defects = nullptr;
        EXPECT_EQ(get_SCSI_Defect_List(device.get(), AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
                  row.status);
        EXPECT_EQ(defects != nullptr, row.status == STATUS_SUCCESS);
        uint32_t largest = 0;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.opcode == 0xB7)
            {
                largest = std::max<uint32_t>(largest, static_cast<uint32_t>(record.bytes[6] << 24 | record.bytes[7] << 16 |
                                                                             record.bytes[8] << 8 | record.bytes[9]));
            }
        }
        EXPECT_EQ(largest, row.largestAllocation);
        free_Defect_List(&defects);
    }
}

TEST(DefectListPrint, PhysicalSectorsAndFullTracks)
{
    auto* record = static_cast<scsiDefectList*>(calloc(1, sizeof(scsiDefectList) + 2 * sizeof(scsiDefectEntry)));
    ASSERT_NE(record, nullptr);
    record->entry = reinterpret_cast<scsiDefectEntry*>(record + 1);
    record->format = AD_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR;
    record->numberOfElements = 2;
    record->containsPrimaryList = true;
    record->generation = 7;
    record->entry[0].cylinderNumber = 1200;
    record->entry[0].headNumber = 3;
    record->entry[0].sectorNumber = 45;
    record->entry[1].cylinderNumber = 88;
    record->entry[1].headNumber = 0;
    record->entry[1].sectorNumber = 0xFFFFFFFF;
    testing::internal::CaptureStdout();
    print_SCSI_Defect_List(record);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "===SCSI Defect List===\n"
                                                      "\tList includes primary defects\n"
                                                      "\tGeneration Code: 7\n"
                                                      "---Physical Sector Format---\n"
                                                      "Total Defects in list: 2\n"
                                                      "  Cylinder  Head      Sector \n"
                                                      "      1200    3          45\n"
                                                      "        88    0  Full Track\n");
    free_Defect_List(&record);
}
