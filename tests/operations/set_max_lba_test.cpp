// Setting and restoring the maximum LBA of simulated ATA drives through the
// Host Protected Area and the Accessible Max Address feature.
#include "set_max_lba.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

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
