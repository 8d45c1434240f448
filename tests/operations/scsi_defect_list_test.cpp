// The SCSI defect list against simulated drives: the 10-byte form for old
// drives, a long list read in pieces by descriptor index, replies without
// descriptors, and the printed list.
#include <gtest/gtest.h>

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "scsi_defect_list.h"
#include "sim_host.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Each test gets a fresh simulated host with one SAS drive and a device record opened on it as
// /dev/sg0. Tests set up the drive's defects and faults through drive, run the library through
// device, then check both the returned list and the commands that reached drive->log. Changing a
// field of device->drive_info after the open steers the library without touching the simulated
// drive.
class DefectList : public testing::Test
{
protected:
    DefectList() : host(make_Test_Scratch_Dir())
    {
        drive = &host.add_Drive(sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004"));
        device = sim::new_Device_Record(0);
        // The check is an EXPECT because a fatal ASSERT returns from the function, which a
        // constructor does not permit.
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    }

    // The descriptor index of every READ DEFECT DATA(12) with a large allocation.
    std::vector<uint32_t> piece_Indexes() const
    {
        std::vector<uint32_t> indexes;
        for (const sim::CommandRecord& record : drive->log)
        {
            // The size test comes first because bytes up to index 9 are read next. The allocation
            // length is big-endian in bytes 6 to 9, and matching exactly 65536 leaves out the
            // 8-byte header and index probe requests, so just the reads of the pieces are counted.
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
    // Points at the drive that host.add_Drive returned and is not owned here. Members are
    // destroyed in reverse order, so device goes away before host does.
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};
} // namespace

TEST_F(DefectList, LongListInPiecesByDescriptorIndex)
{
    // 20000 descriptors of 8 bytes make 160000 bytes, too many for one 65536-byte reply. The
    // addresses start at 2^32, so an entry cut to 32 bits would fail the comparisons below, and
    // the step of 3 makes each address distinct.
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
    // One piece holds (65536 - 8) / 8 = 8191 descriptors after its header. The second piece
    // therefore starts at 8191 and the third at 16382, which leaves 3618 descriptors and ends the
    // reading at 20000.
    EXPECT_EQ(piece_Indexes(), (std::vector<uint32_t>{0, 8191, 16382}));
    free_Defect_List(&defects);
    // free_Defect_List takes the address of the pointer and resets it, so the same variable can be
    // used for another read.
    EXPECT_EQ(defects, nullptr);
}

TEST_F(DefectList, ReplyWithoutDescriptorsEndsTheReading)
{
    drive->grownDefectLbas = {10, 20, 30};
    // The drive has three defects but returns none of them in a reply. A reader that waited for
    // the full count would never advance its index.
    drive->defectDescriptorsPerReply = 0;
    scsiDefectList* defects = nullptr;
    EXPECT_EQ(get_SCSI_Defect_List(device.get(), AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
              STATUS_SUCCESS);
    ASSERT_NE(defects, nullptr);
    EXPECT_EQ(defects->numberOfElements, 0u);
    // One large read was sent and not repeated. The call still succeeds, with a list of zero
    // elements rather than an error.
    EXPECT_EQ(piece_Indexes().size(), 1u);
    free_Defect_List(&defects);
}

TEST_F(DefectList, OldDrivesTheTenByteFormAndEmptyLists)
{
    // A scsiVersion of 2 makes the library choose the 10-byte command, and it stays set for the
    // later reads in this test.
    device->drive_info.scsiVersion = 2;
    drive->grownDefectLbas = {0x1234, 0x5678};
    scsiDefectList* defects = nullptr;
    ASSERT_EQ(get_SCSI_Defect_List(device.get(), AD_SHORT_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
              STATUS_SUCCESS);
    ASSERT_EQ(defects->numberOfElements, 2u);
    EXPECT_EQ(defects->entry[1].shortBlockAddress, 0x5678u);
    // The 4-byte header of the 10-byte form carries no generation code, so the field stays zero.
    EXPECT_EQ(defects->generation, 0u);
    for (const sim::CommandRecord& record : drive->log)
    {
        // The log is not cleared after the fixture opened the device, so this also covers the
        // commands sent while opening it.
        EXPECT_NE(record.opcode, 0xB7);
    }
    free_Defect_List(&defects);

    // With no defects the read still succeeds and gives a record that can be printed. The expected
    // text has "No Defects Found" in place of a total and no generation line.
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
    // An unsupported format value is refused as a bad parameter and leaves defects null, as the
    // preceding free left it.
    EXPECT_EQ(get_SCSI_Defect_List(device.get(), 6, true, false, &defects), STATUS_BAD_PARAMETER);
    EXPECT_EQ(defects, nullptr);
}

TEST(DefectListPrint, PhysicalSectorsAndFullTracks)
{
    // One zeroed block holds the record and room for two entries behind it, so fields not set
    // below, such as containsGrownList, read as zero and print nothing.
    auto* record = static_cast<scsiDefectList*>(calloc(1, sizeof(scsiDefectList) + 2 * sizeof(scsiDefectEntry)));
    ASSERT_NE(record, nullptr);
    // record + 1 is the first byte after the record, where the two entries begin.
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
    // A sector number with all bits set marks the whole track as defective, and the printer writes
    // "Full Track" instead of the number.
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

TEST_F(DefectList, ListLongerThanTheDriveCanHoldIsAFailureBeforeItIsRead)
{
    // READ DEFECT DATA (12) asks 8 bytes for the header, 8 more at the index
    // one past the list to learn whether the drive honours the index, then
    // the whole list (its length + 8). The 10-byte form asks 4 bytes, then
    // the list + 4. A list past the bound stops after the header.
    constexpr uint32_t CEILING = SCSI_DEFECT_LIST_MAX_DESCRIPTORS;
    constexpr uint64_t LARGE_DRIVE = UINT64_C(0x3FFFFFFFF);   // 16 Gi blocks: the ceiling binds
    struct Case
    {
        const char* what;
        uint64_t maxLBA;
        uint8_t scsiVersion;
        uint32_t defects;
        std::optional<uint32_t> claimed;   // the header's list length, when not the true one
        opStatus status;
        std::vector<uint32_t> allocations;
    };
    // A maxLBA of 999 means 1000 blocks, so 1000 defects pass and 1001 fail. The passing list is
    // 8000 bytes, giving a last allocation of 8008 in the 12-byte form and 8004 in the 10-byte
    // form. In the last row, adding the 8-byte header to 0xFFFFFFF8 would wrap to 0 in 32 bits, so
    // the length has to be refused before any such sum is used.
    const Case cases[] = {
        {"one defect per block", 999, 6, 1000, std::nullopt, STATUS_SUCCESS, {8, 8, 1000 * 8 + 8}},
        {"one defect more than blocks", 999, 6, 1001, std::nullopt, STATUS_FAILURE, {8}},
        {"10-byte form, one per block", 999, 2, 1000, std::nullopt, STATUS_SUCCESS, {4, 1000 * 8 + 4}},
        {"10-byte form, one more than blocks", 999, 2, 1001, std::nullopt, STATUS_FAILURE, {4}},
        {"at the ceiling", LARGE_DRIVE, 6, CEILING, std::nullopt, STATUS_SUCCESS, {8, 8, CEILING * 8 + 8}},
        {"one past the ceiling", LARGE_DRIVE, 6, CEILING + 1, std::nullopt, STATUS_FAILURE, {8}},
        {"a header claiming 4 GiB", LARGE_DRIVE, 6, 1, UINT32_C(0xFFFFFFF8), STATUS_FAILURE, {8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        drive->grownDefectLbas.resize(c.defects);
        for (uint32_t i = 0; i < c.defects; ++i)
        {
            // Each address equals its own index, so the last entry of a complete list must be
            // c.defects - 1.
            drive->grownDefectLbas[i] = i;
        }
        // Assigned in every round, also when empty, so a claimed length cannot carry over to the
        // next case.
        drive->claimedDefectListLength = c.claimed;
        drive->ignoresDefectIndex = true;   // the whole list in one reply
        device->drive_info.deviceMaxLBA = c.maxLBA;
        device->drive_info.scsiVersion = c.scsiVersion;
        // The drive is shared by all cases, so the log is emptied to leave just this case's
        // commands for the comparison.
        drive->log.clear();
        scsiDefectList* defects = nullptr;
        EXPECT_EQ(get_SCSI_Defect_List(device.get(), AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
                  c.status);
        std::vector<uint32_t> allocations;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.opcode == 0xB7 && record.bytes.size() >= 10)
            {
                allocations.push_back(static_cast<uint32_t>(record.bytes[6] << 24 | record.bytes[7] << 16 |
                                                            record.bytes[8] << 8 | record.bytes[9]));
            }
            // The 10-byte form has a two-byte allocation length in bytes 7 and 8, so it is decoded
            // apart from the four-byte field above.
            if (record.opcode == 0x37 && record.bytes.size() >= 9)
            {
                allocations.push_back(static_cast<uint32_t>(record.bytes[7] << 8 | record.bytes[8]));
            }
        }
        // Comparing whole vectors checks the number and order of the requests as well as their
        // sizes, so a refused list must show the header request and nothing after it.
        EXPECT_EQ(allocations, c.allocations);
        if (c.status == STATUS_SUCCESS)
        {
            ASSERT_NE(defects, nullptr);
            EXPECT_EQ(defects->numberOfElements, c.defects);
            EXPECT_EQ(defects->entry[c.defects - 1].longBlockAddress, c.defects - 1);
        }
        else
        {
            EXPECT_EQ(defects, nullptr);
        }
        // Runs for the refused cases too, where defects is still null.
        free_Defect_List(&defects);
    }
}

TEST_F(DefectList, OnlyTheBytesTheDriveMovedHoldDescriptors)
{
    // Five long-block defects (8 bytes each after an 8-byte header, or a
    // 4-byte header in the 10-byte form). A reply cut short keeps its list
    // length, so only the residual tells how far the descriptors go.
    const std::vector<uint64_t> lbas = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555};
    struct Case
    {
        const char* what;
        uint8_t scsiVersion;
        bool honoursIndex;
        sim::FaultRule fault;
        std::vector<uint64_t> expected;
    };
    // after(2) lets the header and index probe through in the 12-byte form, and after(1) lets the
    // header through in the 10-byte form, so the cut lands on the list itself. With 36 bytes
    // moved, (36 - 8) / 8 gives 3 whole descriptors and the 4 spare bytes are dropped. In the last
    // row 24 bytes bring 2 descriptors, times(1) ends the fault, and reading on from index 2
    // collects all five.
    const Case cases[] = {
        {"whole list, three descriptors back", 6, false, sim::short_Transfer_Fault(8 + 3 * 8).on_Scsi(0xB7).after(2),
         {0x1111, 0x2222, 0x3333}},
        {"whole list, a descriptor cut in two", 6, false,
         sim::short_Transfer_Fault(8 + 3 * 8 + 4).on_Scsi(0xB7).after(2), {0x1111, 0x2222, 0x3333}},
        {"whole list, only part of the header", 6, false, sim::short_Transfer_Fault(4).on_Scsi(0xB7).after(2), {}},
        {"10-byte form, two descriptors back", 2, false, sim::short_Transfer_Fault(4 + 2 * 8).on_Scsi(0x37).after(1),
         {0x1111, 0x2222}},
        {"10-byte form, header only", 2, false, sim::short_Transfer_Fault(4).on_Scsi(0x37).after(1), {}},
        {"pieces, the next piece starts after the last whole one", 6, true,
         sim::short_Transfer_Fault(8 + 2 * 8).on_Scsi(0xB7).after(2).times(1), lbas},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        drive->grownDefectLbas = lbas;
        drive->ignoresDefectIndex = !c.honoursIndex;
        // Faults from the previous case are removed first, as add_Fault adds to those already
        // present.
        drive->faults.clear();
        drive->add_Fault(c.fault);
        device->drive_info.scsiVersion = c.scsiVersion;
        scsiDefectList* defects = nullptr;
        // A list cut short after its header was read still counts as success, even when no whole
        // descriptor arrived.
        ASSERT_EQ(get_SCSI_Defect_List(device.get(), AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
                  STATUS_SUCCESS);
        ASSERT_NE(defects, nullptr);
        std::vector<uint64_t> read;
        for (uint32_t i = 0; i < defects->numberOfElements; ++i)
        {
            // Just numberOfElements entries are read, so a count that includes descriptors the
            // drive never moved shows up as extra values.
            read.push_back(defects->entry[i].longBlockAddress);
        }
        EXPECT_EQ(read, c.expected);
        // The grown flag must hold in the rows without descriptors as well.
        EXPECT_TRUE(defects->containsGrownList);
        free_Defect_List(&defects);
    }
}

// The first header names the list length: cut before it (or one byte into
// it), the list could not be read and no record is made.
TEST_F(DefectList, AHeaderCutBeforeItsListLengthIsNoList)
{
    struct Case
    {
        const char* what;
        uint8_t scsiVersion;
        sim::FaultRule fault;
        opStatus status;
    };
    // With no after(), the fault strikes the first command, the header request. The list length
    // ends at byte 7 in the 12-byte form and at byte 3 in the 10-byte form, so moving 7 or 3 bytes
    // loses its last byte. Moving 4 bytes in the last row delivers the whole 10-byte header, and
    // times(1) leaves the list read after it uncut.
    const Case cases[] = {
        {"12-byte form, nothing back", 6, sim::short_Transfer_Fault(0).on_Scsi(0xB7).times(1), STATUS_FAILURE},
        {"12-byte form, one byte short of the list length", 6, sim::short_Transfer_Fault(7).on_Scsi(0xB7).times(1),
         STATUS_FAILURE},
        {"10-byte form, one byte short of the list length", 2, sim::short_Transfer_Fault(3).on_Scsi(0x37).times(1),
         STATUS_FAILURE},
        {"10-byte form, the header whole", 2, sim::short_Transfer_Fault(4).on_Scsi(0x37).times(1), STATUS_SUCCESS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        drive->grownDefectLbas = {0x1111, 0x2222};
        drive->faults.clear();
        drive->add_Fault(c.fault);
        device->drive_info.scsiVersion = c.scsiVersion;
        scsiDefectList* defects = nullptr;
        EXPECT_EQ(get_SCSI_Defect_List(device.get(), AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR, true, false, &defects),
                  c.status);
        // A record exists exactly when the call succeeds, so a caller never gets a partly built
        // list with a failure.
        EXPECT_EQ(defects != nullptr, c.status == STATUS_SUCCESS);
        if (defects != nullptr)
        {
            EXPECT_EQ(defects->numberOfElements, 2u);
        }
        free_Defect_List(&defects);
    }
}
