// Setting and restoring the maximum LBA of simulated ATA drives through the
// Host Protected Area and the Accessible Max Address feature.
#include "set_max_lba.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{
enum class Feature
{
    None,
    Hpa,
    AccessibleMax
};

class MaxLba : public testing::Test, public sim::DeviceBench
{
protected:
    MaxLba() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned drives = 0;

    tDevice& open_Drive(Feature feature, uint64_t nativeMax, uint64_t currentMax, bool lba48 = true)
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.nativeMaxLba = nativeMax;
        spec.maxLba = currentMax;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        put_Word(dev, 82, static_cast<uint16_t>((word(dev, 82) & ~0x0400) | (feature == Feature::Hpa ? 0x0400 : 0)));
        put_Word(dev, 86, static_cast<uint16_t>(word(dev, 86) | (feature == Feature::AccessibleMax ? 0x8000 : 0)));
        put_Word(dev, 119, feature == Feature::AccessibleMax ? 0x4100 : 0x4000);
        dev.drive_info.deviceMaxLBA = currentMax;
        dev.drive_info.ata_Options.fortyEightBitAddressSupported = lba48;
        drive->log.clear();
        return dev;
    }

    static uint16_t word(const tDevice& dev, size_t index)
    {
        const uint8_t* id = dev.drive_info.IdentifyData.ata.rawData;
        return static_cast<uint16_t>(id[index * 2] | (id[index * 2 + 1] << 8));
    }
    static void put_Word(tDevice& dev, size_t index, uint16_t value)
    {
        dev.drive_info.IdentifyData.ata.rawData[index * 2] = static_cast<uint8_t>(value & 0xFF);
        dev.drive_info.IdentifyData.ata.rawData[index * 2 + 1] = static_cast<uint8_t>(value >> 8);
    }

    // Words 100-103 of the drive's IDENTIFY data hold the 48-bit count of
    // blocks; the checksum stays right.
    void set_Identify_Count(uint64_t count)
    {
        sim::Bytes& identify = drive->spec.identify;
        for (size_t byte = 0; byte < 8; ++byte)
        {
            identify[200 + byte] = static_cast<uint8_t>(count >> (8 * byte));
        }
        uint8_t sum = 0;
        for (size_t byte = 0; byte < 511; ++byte)
        {
            sum = static_cast<uint8_t>(sum + identify[byte]);
        }
        identify[511] = static_cast<uint8_t>(0x100 - sum);
    }

    // ATA commands sent as (command << 8 | feature low byte).
    std::vector<int> ata_Commands() const
    {
        std::vector<int> commands;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata)
            {
                commands.push_back(r.opcode << 8 | r.bytes[1]);
            }
        }
        return commands;
    }
};

constexpr int READ_NATIVE_MAX_EXT = 0x2700;
constexpr int READ_NATIVE_MAX = 0xF800;
constexpr int SET_MAX_EXT = 0x3700;
constexpr int SET_MAX = 0xF900;
constexpr int GET_NATIVE_MAX_EXT = 0x7800;
constexpr int SET_ACCESSIBLE_MAX_EXT = 0x7801;
} // namespace

TEST_F(MaxLba, SetAndResetByFeature)
{
    struct maxCase
    {
        const char* what;
        Feature feature;
        bool lba48;
        uint64_t current;
        uint64_t request;
        bool reset;
        bool changeId;
        opStatus status;
        std::vector<int> commands;
        uint64_t recordedAfter;
    };
    const uint64_t native = 0x1FFFFFFF;
    const std::vector<maxCase> cases {
        {"HPA, 48-bit: lowered", Feature::Hpa, true, native, 1000, false, false, STATUS_SUCCESS,
         {READ_NATIVE_MAX_EXT, SET_MAX_EXT}, 1000},
        {"HPA, 48-bit: reset", Feature::Hpa, true, 1000, 5, true, false, STATUS_SUCCESS,
         {READ_NATIVE_MAX_EXT, SET_MAX_EXT}, native},
        {"reset one short of native: no command", Feature::Hpa, true, native - 1, 0, true, false, STATUS_SUCCESS,
         {READ_NATIVE_MAX_EXT}, native},
        {"already at the target: no command", Feature::Hpa, true, 1000, 1000, false, false, STATUS_SUCCESS,
         {READ_NATIVE_MAX_EXT}, 1000},
        {"HPA, 28-bit: past 28 bits refused", Feature::Hpa, false, 1000, 0x10000000, false, false,
         STATUS_NOT_SUPPORTED, {READ_NATIVE_MAX}, 1000},
        {"HPA, 28-bit: lowered", Feature::Hpa, false, 0x0FFFFFFF, 2000, false, false, STATUS_SUCCESS,
         {READ_NATIVE_MAX, SET_MAX}, 2000},
        {"HPA: no model number change", Feature::Hpa, true, native, 1000, false, true, STATUS_NOT_SUPPORTED,
         {READ_NATIVE_MAX_EXT}, native},
        {"accessible max: lowered", Feature::AccessibleMax, true, native, 3000, false, true, STATUS_SUCCESS,
         {GET_NATIVE_MAX_EXT, SET_ACCESSIBLE_MAX_EXT}, 3000},
        {"neither feature", Feature::None, true, native, 1000, false, false, STATUS_NOT_SUPPORTED, {}, native},
    };
    for (const maxCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(c.feature, native, c.current, c.lba48);
        EXPECT_EQ(set_Max_LBA_2(&dev, c.request, c.reset, c.changeId), c.status);
        EXPECT_EQ(ata_Commands(), c.commands);
        EXPECT_EQ(dev.drive_info.deviceMaxLBA, c.recordedAfter);
    }
}

TEST_F(MaxLba, RefusedChangeLeavesTheRecord)
{
    tDevice& dev = open_Drive(Feature::AccessibleMax, 0x1FFFFFFF, 0x1FFFFFFF);
    drive->ata.accessibleMaxFrozen = true;
    EXPECT_NE(set_Max_LBA(&dev, 1000, false), STATUS_SUCCESS);
    EXPECT_EQ(dev.drive_info.deviceMaxLBA, 0x1FFFFFFFu);

    tDevice& none = open_Drive(Feature::None, 0x1FFFFFFF, 0x1FFFFFFF);
    uint64_t nativeMax = 0;
    EXPECT_EQ(get_Device_Native_Max_LBA(&none, &nativeMax), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(nativeMax, UINT64_MAX);
}

TEST_F(MaxLba, ScsiMaximumThroughTheBlockDescriptor)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.maxLba = 1999;
    tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
    ASSERT_EQ(set_Max_LBA(&dev, 999, false), STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    const sim::Bytes& lowered = drive->modeSelects[0];
    ASSERT_EQ(lowered.size(), 24u);
    EXPECT_EQ(lowered[4] & 0x01, 1);   // LONGLBA
    EXPECT_EQ(lowered[7], 16);
    EXPECT_EQ(sim::Bytes(lowered.begin() + 8, lowered.begin() + 16),
              (sim::Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(dev.drive_info.deviceMaxLBA, 999u);
    EXPECT_EQ(drive->spec.maxLba, 999u);

    // A reset writes all FFh and reads the capacity back.
    ASSERT_EQ(set_Max_LBA_2(&dev, 5, true, true), STATUS_SUCCESS);
    const sim::Bytes& reset = drive->modeSelects[1];
    EXPECT_EQ(reset[3], 0x20);   // change the model number
    EXPECT_EQ(sim::Bytes(reset.begin() + 8, reset.begin() + 16), sim::Bytes(8, 0xFF));
    EXPECT_EQ(dev.drive_info.deviceMaxLBA, 1999u);

    // A refused block descriptor leaves the record.
    drive->add_Fault(sim::sense_Fault(0x05, 0x26, 0x00).on_Scsi(0x55));
    EXPECT_NE(scsi_Set_Max_LBA(&dev, 100, false), STATUS_SUCCESS);
    EXPECT_EQ(dev.drive_info.deviceMaxLBA, 1999u);
    drive->faults.clear();
    drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x5A));
    EXPECT_EQ(scsi_Set_Max_LBA(&dev, 100, false), STATUS_FAILURE);
}

// The capacity read back after a reset of a drive beyond 32-bit LBAs
// (READ CAPACITY (10) says FFFFFFFFh, so the 16-byte form is read) keeps LBA
// 0's offset into its physical sector: lowest aligned LBA 7 on 512-byte
// blocks in 4096-byte sectors is offset 1 (sectors start at 7, 15, ...), as
// discovery has it.
TEST_F(MaxLba, ScsiResetKeepsTheOffsetOfLbaZero)
{
    // 512-byte blocks in 4096-byte sectors, lowest aligned LBA 7: LBA 0 lies
    // one block into its physical sector (offset 1). The reset reads the
    // capacity back with READ CAPACITY (16) past 32-bit LBAs, else with the
    // 10-byte form, which names no physical sector: the record keeps both.
    for (const uint64_t maxLba : {UINT64_C(0x1000007CF), UINT64_C(0x1FFFFFFF)})
    {
        SCOPED_TRACE(maxLba);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.maxLba = maxLba;
        spec.lowestAlignedLba = 7;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        ASSERT_EQ(dev.drive_info.sectorAlignment, 1u);
        ASSERT_EQ(set_Max_LBA(&dev, 999, false), STATUS_SUCCESS);
        ASSERT_EQ(set_Max_LBA_2(&dev, 5, true, true), STATUS_SUCCESS);
        EXPECT_EQ(dev.drive_info.deviceMaxLBA, maxLba);
        EXPECT_EQ(dev.drive_info.deviceBlockSize, 512u);
        EXPECT_EQ(dev.drive_info.devicePhysicalBlockSize, 4096u);
        EXPECT_EQ(dev.drive_info.sectorAlignment, 1u);
    }
}

TEST_F(MaxLba, RestoreBeforeAnErase)
{
    struct restoreCase
    {
        const char* what;
        uint64_t current;
        bool securityExtension;
        bool accessibleFrozen;
        uint64_t overlayMax;   // 0: no overlay set
        bool overlayFrozen;
        opStatus status;
        uint64_t recordedAfter;
    };
    const uint64_t native = 0x1FFFFFFF;
    const std::vector<restoreCase> cases {
        {"full already", native, false, false, 0, false, STATUS_SUCCESS, native},
        {"lowered: reset", 1000, false, false, 0, false, STATUS_SUCCESS, native},
        {"reset refused: power cycle", 1000, false, true, 0, false, STATUS_POWER_CYCLE_REQUIRED, 1000},
        {"reset refused with the SET MAX security extension", 1000, true, true, 0, false,
         STATUS_DEVICE_ACCESS_DENIED, 1000},
        {"overlay hides capacity: restored", 0x0FFFFFFF, false, false, 0x0FFFFFFF, false, STATUS_SUCCESS,
         0x0FFFFFFF},
        {"frozen overlay hiding capacity", 0x0FFFFFFF, false, false, 0x0FFFFFFF, true, STATUS_FROZEN, 0x0FFFFFFF},
    };
    for (const restoreCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(Feature::Hpa, native, c.current);
        put_Word(dev, 83, static_cast<uint16_t>(word(dev, 83) | 0x0800 | (c.securityExtension ? 0x0100 : 0)));
        put_Word(dev, 86, static_cast<uint16_t>(word(dev, 86) | (c.securityExtension ? 0x0100 : 0)));
        drive->ata.accessibleMaxFrozen = c.accessibleFrozen;
        drive->ata.dcoMaxLba = c.overlayMax;
        drive->ata.dcoFrozen = c.overlayFrozen;
        EXPECT_EQ(restore_Max_LBA_For_Erase(&dev), c.status);
        EXPECT_EQ(dev.drive_info.deviceMaxLBA, c.recordedAfter);
        if (c.overlayMax != 0 && !c.overlayFrozen)
        {
            EXPECT_EQ(drive->ata.dcoMaxLba, 0u);   // the factory overlay again
        }
    }
    tDevice& nvme = open(sim::nvme_Ssd(), "/dev/nvme0n1");
    EXPECT_EQ(restore_Max_LBA_For_Erase(&nvme), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(get_SCSI_MaxLBA(&nvme, false));
}

TEST_F(MaxLba, TranslatorCapacityAgainstTheAtaDrive)
{
    struct capacityCase
    {
        const char* what;
        int64_t ataMinusScsi;   // IDENTIFY's maximum against READ CAPACITY's
        bool agrees;
        bool resetSent;
    };
    const std::vector<capacityCase> cases {
        {"the same", 0, true, false},
        {"IDENTIFY one block more", 1, true, false},
        {"IDENTIFY two blocks more: checked again after a reset", 2, false, true},
        {"IDENTIFY one block less", -1, false, true},
    };
    for (const capacityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(Feature::Hpa, 0x1FFFFFFF, 0x1FFFFFFF);
        set_Identify_Count(drive->spec.maxLba + 1 + static_cast<uint64_t>(c.ataMinusScsi));
        host.resetRequests.clear();
        EXPECT_EQ(get_SCSI_MaxLBA(&dev, false), c.agrees);
        EXPECT_EQ(!host.resetRequests.empty(), c.resetSent);
    }
}

// A new capacity is written only over a mode parameter header and long-LBA
// block descriptor that came back whole: cut anywhere, nothing is selected.
TEST_F(MaxLba, ScsiShortBlockDescriptorSelectsNothing)
{
    struct shortCase
    {
        const char* what;
        uint32_t returned;
    };
    const std::vector<shortCase> cases {
        {"nothing", 0},
        {"header only", 8},
        {"one byte short of the block length", 23},
    };
    for (const shortCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.maxLba = 1999;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        drive->add_Fault(sim::short_Transfer_Fault(c.returned).on_Scsi(0x5A));
        EXPECT_EQ(set_Max_LBA(&dev, 999, false), STATUS_FAILURE);
        EXPECT_EQ(set_Max_LBA_2(&dev, 0, true, false), STATUS_FAILURE);
        EXPECT_TRUE(drive->modeSelects.empty());
        EXPECT_EQ(dev.drive_info.deviceMaxLBA, 1999u);
        EXPECT_EQ(drive->spec.maxLba, 1999u);
    }
}

// After a reset the capacity is read back from READ CAPACITY (10), or from
// the 16-byte form when the 10-byte answer did not come back whole; the
// 16-byte form's capacity is its first 12 bytes, and an exponent and lowest
// aligned LBA that did not both come back leave the record's geometry (the
// logical block being the same). Neither capacity back: the one recorded
// before the reset is no longer the drive's, the capacity is unknown (the
// reset itself succeeded). A read-back that names another logical block size
// than the record's takes the geometry as the answer settles it: whole from
// the 16-byte form, the 10-byte form's one block per sector from LBA 0, or
// unknown when the 16-byte form did not bring both fields (the logical block
// and offset 0 kept as placeholders). The drive: 512-byte blocks in 4096-byte
// sectors, lowest aligned LBA 7 (offset 1), maximum 1999, lowered to 999
// first.
TEST_F(MaxLba, ScsiResetReadsBackOnlyWhatCameBack)
{
    struct readBackCase
    {
        const char* what;
        int32_t capacity10;   // bytes READ CAPACITY (10) moves; -1: all
        int32_t capacity16;
        uint32_t recordBlock;   // the record's block size before the reset; 0: as opened
        uint64_t maxLba;
        uint32_t block;
        bool geometry;
        uint32_t physical;
        uint16_t alignment;
    };
    const std::vector<readBackCase> cases {
        {"10-byte form whole", -1, -1, 0, 1999, 512, true, 4096, 1},
        {"10-byte form without the block length's last byte: the 16-byte form", 7, -1, 0, 1999, 512, true, 4096, 1},
        {"10-byte form with the maximum only, 16-byte form whole", 4, -1, 0, 1999, 512, true, 4096, 1},
        {"both cut, the 16-byte form one byte short of the lowest aligned LBA", 4, 15, 0, 1999, 512, true, 4096, 1},
        {"16-byte form without the exponent", 6, 13, 0, 1999, 512, true, 4096, 1},
        {"16-byte form with the maximum and block length only", 6, 12, 0, 1999, 512, true, 4096, 1},
        {"16-byte form one byte short of the block length: unknown", 6, 11, 0, 0, 512, true, 4096, 1},
        {"16-byte form with the maximum only: unknown", 0, 8, 0, 0, 512, true, 4096, 1},
        {"a new block size, 10-byte form whole", -1, -1, 4096, 1999, 512, true, 512, 0},
        {"a new block size, 16-byte form whole", 4, -1, 4096, 1999, 512, true, 4096, 1},
        {"a new block size, 16-byte form to the lowest aligned LBA", 4, 16, 4096, 1999, 512, true, 4096, 1},
        {"a new block size, 16-byte form one byte short of the lowest aligned LBA", 4, 15, 4096, 1999, 512, false,
         512, 0},
        {"a new block size, 16-byte form with the exponent only", 4, 14, 4096, 1999, 512, false, 512, 0},
    };
    for (const readBackCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.maxLba = 1999;
        spec.lowestAlignedLba = 7;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        ASSERT_EQ(set_Max_LBA(&dev, 999, false), STATUS_SUCCESS);
        if (c.recordBlock != 0)
        {
            // The READ CAPACITY answered before the reset named other blocks.
            dev.drive_info.geometrySources.readCapacity.logicalBlockSize = c.recordBlock;
            dev.drive_info.deviceBlockSize = c.recordBlock;
        }
        if (c.capacity10 >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.capacity10)).on_Scsi(0x25));
        }
        if (c.capacity16 >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.capacity16)).on_Scsi(0x9E));
        }
        EXPECT_EQ(set_Max_LBA(&dev, 0, true), STATUS_SUCCESS);
        EXPECT_EQ(drive->spec.maxLba, 1999u);
        EXPECT_EQ(dev.drive_info.deviceMaxLBA, c.maxLba);
        EXPECT_EQ(dev.drive_info.deviceMaxLBAUnknown, c.maxLba == 0);
        EXPECT_EQ(dev.drive_info.deviceBlockSize, c.block);
        EXPECT_EQ(dev.drive_info.physicalBlockSizeUnknown, !c.geometry);
        EXPECT_EQ(dev.drive_info.sectorAlignmentUnknown, !c.geometry);
        EXPECT_EQ(dev.drive_info.devicePhysicalBlockSize, c.physical);
        EXPECT_EQ(dev.drive_info.sectorAlignment, c.alignment);
    }
}

// A read-back that names a last LBA of 0, the 16-byte form's all ones or a
// block length of 0 (in both forms) names no capacity: unknown, never known
// as 0 or as 18446744073709551615. One step past each is a capacity.
TEST_F(MaxLba, ScsiResetReadsBackNoPlaceholder)
{
    struct placeholderCase
    {
        const char* what;
        uint64_t fullMax;   // the drive's maximum after the reset
        uint32_t block;
        bool known;
    };
    const std::vector<placeholderCase> cases {
        {"last LBA 0", 0, 512, false},
        {"last LBA 1", 1, 512, true},
        {"all ones", UINT64_MAX, 512, false},
        {"one below all ones", UINT64_MAX - 1, 512, true},
        {"block length 0", 1999, 0, false},
    };
    for (const placeholderCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.maxLba = 1999;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        ASSERT_EQ(set_Max_LBA(&dev, 999, false), STATUS_SUCCESS);
        drive->spec.nativeMaxLba = c.fullMax;
        drive->spec.maxLba = c.fullMax;
        drive->spec.logicalBlockSize = c.block;
        drive->log.clear();
        EXPECT_EQ(set_Max_LBA(&dev, 0, true), STATUS_SUCCESS);
        EXPECT_EQ(dev.drive_info.deviceMaxLBAUnknown, !c.known);
        EXPECT_EQ(dev.drive_info.deviceMaxLBA, c.known ? c.fullMax : 0u);
        // The 16-byte form is asked whenever the 10-byte one named no capacity.
        const bool sixteenAsked = std::any_of(drive->log.begin(), drive->log.end(), [](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Scsi && r.opcode == 0x9E;
        });
        EXPECT_EQ(sixteenAsked, !c.known || c.fullMax > UINT32_MAX);
    }
}

// A translator's capacity that did not come back whole is no capacity: the
// 10-byte answer with its maximum but not its block length does not agree
// with the ATA drive, whatever its maximum says.
TEST_F(MaxLba, TranslatorCapacityOnlyFromWholeAnswers)
{
    struct agreeCase
    {
        const char* what;
        int32_t capacity10;
        int32_t capacity16;
        bool agrees;
    };
    const std::vector<agreeCase> cases {
        {"both whole", -1, -1, true},
        {"10-byte form cut, 16-byte form whole", 4, -1, true},
        {"10-byte form cut, 16-byte form cut before its exponent", 4, 12, true},
        {"10-byte form cut, 16-byte form one byte short of its block length", 4, 11, false},
        {"10-byte form whole, 16-byte form cut: the 10-byte maximum", -1, 15, true},
        {"nothing back", 0, 0, false},
    };
    for (const agreeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(Feature::Hpa, 0x1FFFFFFF, 0x1FFFFFFF);
        set_Identify_Count(drive->spec.maxLba + 1);
        if (c.capacity10 >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.capacity10)).on_Scsi(0x25));
        }
        if (c.capacity16 >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.capacity16)).on_Scsi(0x9E));
        }
        EXPECT_EQ(get_SCSI_MaxLBA(&dev, false), c.agrees);
    }
}

// A drive larger than READ CAPACITY (10) can say (it names FFFFFFFFh) whose
// READ CAPACITY (16) is refused after the reset: the capacity is unknown,
// never 4294967295. A new maximum set afterwards is known again.
TEST_F(MaxLba, ScsiResetWithoutTheSixteenByteFormLeavesTheCapacityUnknown)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    ASSERT_GT(spec.maxLba, UINT32_MAX);
    tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
    ASSERT_EQ(set_Max_LBA(&dev, 999, false), STATUS_SUCCESS);
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
    EXPECT_EQ(set_Max_LBA(&dev, 0, true), STATUS_SUCCESS);
    EXPECT_EQ(dev.drive_info.deviceMaxLBA, 0u);
    EXPECT_TRUE(dev.drive_info.deviceMaxLBAUnknown);
    ASSERT_EQ(set_Max_LBA(&dev, 999, false), STATUS_SUCCESS);
    EXPECT_EQ(dev.drive_info.deviceMaxLBA, 999u);
    EXPECT_FALSE(dev.drive_info.deviceMaxLBAUnknown);

    // A capacity unknown before the reset is read back from the 10-byte form.
    sim::SimDriveSpec small = sim::nas_Sas_Hdd();
    small.maxLba = 1999;
    tDevice& smallDev = open(small, "/dev/sg" + std::to_string(drives++));
    smallDev.drive_info.deviceMaxLBA = 0;
    smallDev.drive_info.deviceMaxLBAUnknown = true;
    EXPECT_EQ(set_Max_LBA(&smallDev, 0, true), STATUS_SUCCESS);
    EXPECT_EQ(smallDev.drive_info.deviceMaxLBA, 1999u);
    EXPECT_FALSE(smallDev.drive_info.deviceMaxLBAUnknown);
}

// A translator whose capacity cannot be read never agrees with the ATA
// drive, not even with one whose IDENTIFY failed (no maximum either).
TEST_F(MaxLba, UnreadableTranslatorCapacityNeverAgrees)
{
    tDevice& dev = open_Drive(Feature::Hpa, 0x1FFFFFFF, 0x1FFFFFFF);
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
    drive->add_Fault(sim::short_Transfer_Fault(0).on_Scsi(0x25));
    drive->add_Fault(sim::short_Transfer_Fault(0).on_Scsi(0x9E));
    EXPECT_FALSE(get_SCSI_MaxLBA(&dev, false));
}

// A drive without 48-bit addressing takes SET MAX ADDRESS up to the 28-bit
// limit 0FFFFFFFh; one past it is refused without a command.
TEST_F(MaxLba, TwentyEightBitLimit)
{
    tDevice& atLimit = open_Drive(Feature::Hpa, 0x0FFFFFFF, 1000, false);
    EXPECT_EQ(set_Max_LBA(&atLimit, 0x0FFFFFFF, false), STATUS_SUCCESS);
    EXPECT_EQ(atLimit.drive_info.deviceMaxLBA, 0x0FFFFFFFu);
    EXPECT_EQ(ata_Commands(), (std::vector<int> {READ_NATIVE_MAX, SET_MAX}));

    tDevice& past = open_Drive(Feature::Hpa, 0x0FFFFFFF, 1000, false);
    EXPECT_EQ(set_Max_LBA(&past, 0x10000000, false), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(past.drive_info.deviceMaxLBA, 1000u);
    EXPECT_EQ(ata_Commands(), (std::vector<int> {READ_NATIVE_MAX}));
}

// Behind a USB bridge that shows a 4Kn drive in 512-byte blocks, the
// maximum-address commands count in the drive's own 4096-byte sectors:
// whether the drive already holds the target, or stands one short of its
// native maximum, is read from its own last LBA, never from the bridge's
// eight times larger one. The bridge's last LBA taken as a target is a new
// capacity of the drive, sent; the drive's own is no change.
TEST_F(MaxLba, BehindABridgeOfOtherBlocksTheDrivesOwnLastLbaCounts)
{
    constexpr uint64_t DRIVE_TOP = 99999;    // the drive's own last LBA, 4096-byte sectors
    constexpr uint64_t BRIDGE_TOP = 799999;  // the same bytes in the bridge's 512-byte blocks
    const struct
    {
        const char* what;
        uint64_t native;
        uint64_t request;
        bool reset;
        std::vector<int> commands;
        uint64_t driveAfter;
    } rows[] = {
        {"the bridge's last LBA as the target", 1000000, BRIDGE_TOP, false,
         {GET_NATIVE_MAX_EXT, SET_ACCESSIBLE_MAX_EXT}, BRIDGE_TOP},
        {"the drive's own last LBA as the target", 1000000, DRIVE_TOP, false, {GET_NATIVE_MAX_EXT}, DRIVE_TOP},
        {"reset, the bridge's last LBA one short of the native maximum", BRIDGE_TOP + 1, 0, true,
         {GET_NATIVE_MAX_EXT, SET_ACCESSIBLE_MAX_EXT}, BRIDGE_TOP + 1},
        {"reset, the drive's own last LBA one short of the native maximum", DRIVE_TOP + 1, 0, true,
         {GET_NATIVE_MAX_EXT}, DRIVE_TOP + 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::usb_Sata_Hdd();
        spec.logicalBlockSize = 4096;
        spec.physicalBlockSize = 4096;
        spec.maxLba = DRIVE_TOP;
        spec.nativeMaxLba = row.native;
        spec.identify.clear();
        sim::complete_Images(spec);
        sim::set_Identify_Word(spec.identify, 106, 0x5000);   // a long logical sector ...
        sim::set_Identify_Word(spec.identify, 117, 0x0800);   // ... of 2048 words
        sim::set_Identify_Word(spec.identify, 118, 0x0000);
        sim::set_Identify_Word(spec.identify, 86, 0x8000);    // words 119-120 valid
        sim::set_Identify_Word(spec.identify, 119, 0x4100);   // accessible max address
        sim::seal_Identify(spec.identify);
        spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{BRIDGE_TOP, 512, 512};
        tDevice& dev = open(std::move(spec), "/dev/sg" + std::to_string(drives++));
        ASSERT_EQ(dev.drive_info.deviceMaxLBA, BRIDGE_TOP);
        ASSERT_EQ(dev.drive_info.bridge_info.childDeviceMaxLBA, DRIVE_TOP);
        drive->log.clear();
        EXPECT_EQ(set_Max_LBA_2(&dev, row.request, row.reset, false), STATUS_SUCCESS);
        EXPECT_EQ(ata_Commands(), row.commands);
        EXPECT_EQ(dev.drive_info.bridge_info.childDeviceMaxLBA, row.driveAfter);
    }
}

// Behind a USB bridge that shows the drive's own blocks, a drive whose own
// IDENTIFY gives no count has no known last LBA: the bridge's READ CAPACITY
// (the device's figure) is no proof that the drive already stands at the
// target, nor one short of its native maximum, so the change is sent and the
// drive's own last LBA is the one it took.
TEST_F(MaxLba, ADriveWithoutItsOwnCapacityIsSentTheChange)
{
    constexpr uint64_t NATIVE = 1999999;
    const struct
    {
        const char* what;
        uint64_t current;   // the device's last LBA (the bridge's READ CAPACITY)
        uint64_t request;
        bool reset;
        uint64_t target;
    } rows[] = {
        {"the device's last LBA as the target", 999999, 999999, false, 999999},
        {"reset, the device's last LBA one short of the native maximum", NATIVE - 1, 0, true, NATIVE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::usb_Sata_Hdd();
        spec.maxLba = row.current;
        spec.nativeMaxLba = NATIVE;
        spec.identify.clear();
        sim::complete_Images(spec);
        for (const size_t countWord : {60, 61, 100, 101, 102, 103, 230, 231, 232, 233})
        {
            sim::set_Identify_Word(spec.identify, countWord, 0x0000);
        }
        const uint16_t word86 = static_cast<uint16_t>(spec.identify[172] | spec.identify[173] << 8);
        sim::set_Identify_Word(spec.identify, 86, static_cast<uint16_t>(word86 | 0x8000));   // words 119-120 valid
        sim::set_Identify_Word(spec.identify, 119, 0x4100);                                  // accessible max address
        sim::seal_Identify(spec.identify);
        spec.vpdPages.erase(0x89);   // the bridge's ATA Information page carries the same words
        sim::complete_Images(spec);
        tDevice& dev = open(std::move(spec), "/dev/sg" + std::to_string(drives++));
        ASSERT_TRUE(dev.drive_info.bridge_info.childDeviceMaxLBAUnknown);
        ASSERT_EQ(dev.drive_info.deviceMaxLBA, row.current);
        drive->log.clear();
        EXPECT_EQ(set_Max_LBA_2(&dev, row.request, row.reset, false), STATUS_SUCCESS);
        EXPECT_EQ(ata_Commands(), (std::vector<int>{GET_NATIVE_MAX_EXT, SET_ACCESSIBLE_MAX_EXT}));
        EXPECT_EQ(drive->spec.maxLba, row.target);
        EXPECT_FALSE(dev.drive_info.bridge_info.childDeviceMaxLBAUnknown);
        EXPECT_EQ(dev.drive_info.bridge_info.childDeviceMaxLBA, row.target);
    }
}

// Behind a bridge of the drive's own blocks whose face could not tell its
// capacity (a SAT layer that knows no READ CAPACITY (16)), the drive's own
// last LBA from its IDENTIFY still says whether it stands at the target: at
// it, no change is sent; one past it, the change is sent.
TEST_F(MaxLba, BehindAFaceWithoutCapacityTheDrivesOwnLastLbaCounts)
{
    constexpr uint64_t DRIVE_TOP = 999999;
    const struct
    {
        const char* what;
        uint64_t request;
        std::vector<int> commands;
    } rows[] = {
        {"the drive's own last LBA as the target", DRIVE_TOP, {GET_NATIVE_MAX_EXT}},
        {"one past it", DRIVE_TOP + 1, {GET_NATIVE_MAX_EXT, SET_ACCESSIBLE_MAX_EXT}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::usb_Sata_Hdd();
        spec.maxLba = DRIVE_TOP;
        spec.nativeMaxLba = 1999999;
        spec.identify.clear();
        sim::complete_Images(spec);
        const uint16_t word86 = static_cast<uint16_t>(spec.identify[172] | spec.identify[173] << 8);
        sim::set_Identify_Word(spec.identify, 86, static_cast<uint16_t>(word86 | 0x8000));   // words 119-120 valid
        sim::set_Identify_Word(spec.identify, 119, 0x4100);                                  // accessible max address
        sim::seal_Identify(spec.identify);
        sim::complete_Images(spec);
        tDevice& dev = open(std::move(spec), "/dev/sg" + std::to_string(drives++));
        ASSERT_TRUE(dev.drive_info.bridge_info.isValid);
        ASSERT_EQ(dev.drive_info.bridge_info.childDeviceMaxLBA, DRIVE_TOP);
        dev.drive_info.deviceMaxLBA = 0;
        dev.drive_info.deviceMaxLBAUnknown = true;
        drive->log.clear();
        EXPECT_EQ(set_Max_LBA_2(&dev, row.request, false, false), STATUS_SUCCESS);
        EXPECT_EQ(ata_Commands(), row.commands);
    }
}

// Before an erase, a drive already at one below its native maximum needs no
// reset (the record stays), and an overlay whose maximum is exactly one above
// the drive's hides nothing: neither is touched.
TEST_F(MaxLba, RestoreAtTheEdgesChangesNothing)
{
    const uint64_t native = 0x1FFFFFFF;
    tDevice& oneBelow = open_Drive(Feature::Hpa, native, native - 1);
    EXPECT_EQ(restore_Max_LBA_For_Erase(&oneBelow), STATUS_SUCCESS);
    EXPECT_EQ(oneBelow.drive_info.deviceMaxLBA, native - 1);
    constexpr int DCO_IDENTIFY = 0xB1C2;
    EXPECT_EQ(ata_Commands(), (std::vector<int> {READ_NATIVE_MAX_EXT, DCO_IDENTIFY}));   // no SET MAX

    tDevice& atOverlay = open_Drive(Feature::Hpa, native, native);
    put_Word(atOverlay, 83, static_cast<uint16_t>(word(atOverlay, 83) | 0x0800));
    drive->ata.dcoMaxLba = native + 1;
    EXPECT_EQ(restore_Max_LBA_For_Erase(&atOverlay), STATUS_SUCCESS);
    EXPECT_EQ(drive->ata.dcoMaxLba, native + 1);
    EXPECT_EQ(atOverlay.drive_info.deviceMaxLBA, native);
}
