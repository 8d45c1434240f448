// Power consumption, APM, Serial ATA link power, power-up in standby and SAS
// phy partial/slumber settings against simulated drives.
#include "power_settings.h"

#include "ata_command_codes.h"
#include "ata_opcodes.h"
#include "scratch_dir.h"
#include "scsi_opcodes.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

std::string capture_Stdout(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

uint16_t identify_Word(const uint8_t* identify, size_t word)
{
    return static_cast<uint16_t>(identify[word * 2] | identify[word * 2 + 1] << 8);
}

class PowerSettings : public testing::Test, public sim::DeviceBench
{
protected:
    PowerSettings() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned next = 0;

    tDevice& open_Drive(sim::SimDriveSpec spec) { return open(std::move(spec), "/dev/sg" + std::to_string(next++)); }

    tDevice& open_Sata(std::initializer_list<std::pair<size_t, uint16_t>> words)
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::complete_Images(spec);
        for (const auto& [word, value] : words)
        {
            sim::set_Identify_Word(spec.identify, word, value);
        }
        sim::seal_Identify(spec.identify);
        return open_Drive(spec);
    }

    // ATA commands sent: {command, feature, count}.
    std::vector<std::vector<int>> ata_Sent() const
    {
        std::vector<std::vector<int>> sent;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata)
            {
                sent.push_back({r.opcode, r.bytes[1], r.bytes[2]});
            }
        }
        return sent;
    }

    // A SAS drive with identifiers of 6 W, 9 W and 5000 mW and the power
    // consumption page at level 0 with identifier `current`.
    tDevice& open_Consumption_Drive(uint8_t level, uint8_t current)
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.vpdPages[0x8D] = {0x00, 0x8D, 0x00, 12, 1, 3, 0, 6, 2, 3, 0, 9, 3, 4, 0x13, 0x88};
        sim::Bytes page(16, 0);
        page[0] = 0x5A;
        page[1] = 0x01;
        page[3] = 12;
        page[6] = level;
        page[7] = current;
        spec.modePages[0x1A01] = page;
        sim::Bytes changeable(16, 0);
        changeable[0] = 0x5A;
        changeable[1] = 0x01;
        changeable[3] = 12;
        changeable[6] = 0x07;
        changeable[7] = 0xFF;
        spec.changeableModePages[0x1A01] = changeable;
        return open_Drive(spec);
    }
};

// The identifier each power asked for in watts maps to.
struct wattsRow
{
    double watts;
    uint8_t identifier;
};

void expect_Identifiers(tDevice& dev, std::initializer_list<wattsRow> rows)
{
    for (const wattsRow& row : rows)
    {
        SCOPED_TRACE(row.watts);
        uint8_t identifier = 0;
        EXPECT_EQ(map_Watt_Value_To_Power_Consumption_Identifier(&dev, &identifier, row.watts), STATUS_SUCCESS);
        EXPECT_EQ(identifier, row.identifier);
    }
}
} // namespace

TEST_F(PowerSettings, PowerConsumptionIdentifiersAndReport)
{
    tDevice& dev = open_Consumption_Drive(0, 3);
    powerConsumptionIdentifiers ids {};
    ASSERT_EQ(get_Power_Consumption_Identifiers(&dev, &ids), STATUS_SUCCESS);
    ASSERT_EQ(ids.numberOfPowerConsumptionIdentifiers, 3);
    EXPECT_EQ(ids.identifiers[2].units, POWER_CONSUMPTION_MILLIWATTS);
    EXPECT_EQ(ids.identifiers[2].value, 5000);
    EXPECT_TRUE(ids.currentIdentifierValid);
    EXPECT_EQ(ids.currentIdentifier, 2);
    EXPECT_TRUE(ids.activeLevelChangeable);
    // 5000 mW prints as 5 Watts.
    EXPECT_EQ(capture_Stdout([&] { print_Power_Consumption_Identifiers(&ids); }),
              "Current Power Consumption Value: 5 Watts\n"
              "Supported Max Power Consumption Set Points (Watts): \n\t[ 6 | 9 | 5 | highest | intermediate | lowest |"
              " default ]\n");

    powerConsumptionIdentifiers levelOnly {};
    levelOnly.activeLevel = 2;
    EXPECT_EQ(capture_Stdout([&] { print_Power_Consumption_Identifiers(&levelOnly); }),
              "Drive is currently configured with intermediate relative active power consumption\n"
              "Supported Max Power Consumption Set Points : \n\t[  default ]\n");
}

TEST_F(PowerSettings, WattsMapToTheLargestSetPointNotAbove)
{
    expect_Identifiers(open_Consumption_Drive(1, 0), {{7.6, 1}, {9.2, 2}, {5.4, 3}, {4.4, 0xFF}, {100, 2}});
}

TEST_F(PowerSettings, SetPowerConsumptionWritesThePage)
{
    struct setCase
    {
        uint8_t level, identifier;
        bool restore;
        opStatus status;
        int byte6, byte7;   // -1: nothing sent
    };
    const std::vector<setCase> cases {
        {2, 0, false, STATUS_SUCCESS, 0x02, 0x00},
        {0, 2, false, STATUS_SUCCESS, 0x00, 0x02},
        {4, 0, false, STATUS_FAILURE, -1, -1},
        {3, 0, true, STATUS_SUCCESS, 0x01, 0x00},   // the default values (as the current ones here)
    };
    for (const setCase& c : cases)
    {
        SCOPED_TRACE(c.level);
        tDevice& dev = open_Consumption_Drive(1, 0);
        EXPECT_EQ(set_Power_Consumption(&dev, c.level, c.identifier, c.restore), c.status);
        if (c.byte6 < 0)
        {
            EXPECT_TRUE(drive->modeSelects.empty());
            continue;
        }
        ASSERT_EQ(drive->modeSelects.size(), 1u);
        const sim::Bytes& list = drive->modeSelects[0];
        ASSERT_EQ(list.size(), 24u);
        EXPECT_EQ(list[14], c.byte6);
        EXPECT_EQ(list[15], c.byte7);
    }
    tDevice& ata = open_Sata({});
    EXPECT_EQ(set_Power_Consumption(&ata, 1, 0, false), STATUS_NOT_SUPPORTED);
    powerConsumptionIdentifiers ids {};
    EXPECT_EQ(get_Power_Consumption_Identifiers(&ata, &ids), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());
}

TEST_F(PowerSettings, ApmCommandsAndTheLevelTheDriveKeeps)
{
    tDevice& dev = open_Sata({{83, 0x7D09}, {91, 0x0000}});
    EXPECT_EQ(switch_APM_Feature(&dev, true), STATUS_SUCCESS);
    EXPECT_EQ(write_APM_Level(&dev, 0x40), STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<std::vector<int>> {{ATA_CMD_SET_FEATURES, 0x05, 0x7F}, {ATA_CMD_SET_FEATURES, 0x05, 0x40}}));
    EXPECT_EQ(identify_Word(drive->spec.identify.data(), 91) & 0xFF, 0x40);
    EXPECT_EQ(identify_Word(drive->spec.identify.data(), 86) & 0x0008, 0x0008);
    uint8_t level = 0;
    EXPECT_EQ(read_APM_Level(&dev, &level), STATUS_SUCCESS);
    EXPECT_EQ(level, 0xFF);   // word 91 was 0 when the drive was opened
    // A refused disable answers 2; a refused level passes the failure up.
    drive->faults = {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SET_FEATURES)};
    EXPECT_EQ(switch_APM_Feature(&dev, false), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(write_APM_Level(&dev, 0x80), STATUS_ABORTED);

    tDevice& without = open_Sata({{83, 0x7D01}});
    EXPECT_EQ(switch_APM_Feature(&without, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(read_APM_Level(&without, &level), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());
}

TEST_F(PowerSettings, SataLinkPowerRefreshesIdentify)
{
    // DIPM supported but disabled: DAPS can't be switched.
    tDevice& dev = open_Sata({{76, 0x4106}, {78, 0x0008}, {79, 0x0000}});
    EXPECT_EQ(switch_SATA_DAPS(&dev, true), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());
    bool supported = false;
    bool enabled = true;
    ASSERT_EQ(read_SATA_DIPM_State(&dev, &supported, &enabled), STATUS_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_FALSE(enabled);
    ASSERT_EQ(switch_SATA_DIPM(&dev, true), STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<std::vector<int>> {{ATA_CMD_SET_FEATURES, 0x10, 0x03}, {ATA_IDENTIFY, 0, 1}}));
    ASSERT_EQ(read_SATA_DIPM_State(&dev, &supported, &enabled), STATUS_SUCCESS);
    EXPECT_TRUE(enabled);   // the device record holds the new words
    drive->log.clear();
    ASSERT_EQ(switch_SATA_DAPS(&dev, true), STATUS_SUCCESS);
    ASSERT_EQ(read_SATA_DAPS_State(&dev, &supported, &enabled), STATUS_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(ata_Sent().front(), (std::vector<int> {ATA_CMD_SET_FEATURES, 0x10, 0x07}));

    // The drive refuses: its status comes back, the record is refreshed all the same.
    drive->faults = {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SET_FEATURES)};
    EXPECT_EQ(switch_SATA_DIPM(&dev, false), STATUS_ABORTED);
    ASSERT_EQ(read_SATA_DIPM_State(&dev, &supported, &enabled), STATUS_SUCCESS);
    EXPECT_TRUE(enabled);
}

TEST_F(PowerSettings, PowerUpInStandby)
{
    tDevice& dev = open_Sata({{83, 0x7D69}, {86, 0xBC01}});
    bool supported = false;
    bool enabled = true;
    bool spinUp = false;
    EXPECT_EQ(read_PUIS_State(&dev, &supported, &enabled, nullptr), STATUS_BAD_PARAMETER);
    ASSERT_EQ(read_PUIS_State(&dev, &supported, &enabled, &spinUp), STATUS_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(spinUp);
    EXPECT_EQ(switch_PUIS_Feature(&dev, true), STATUS_SUCCESS);
    EXPECT_EQ(spin_Up_From_PUIS(&dev), STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent(), (std::vector<std::vector<int>> {{ATA_CMD_SET_FEATURES, 0x06, 0}, {ATA_CMD_SET_FEATURES, 0x07, 0}}));
    EXPECT_EQ(identify_Word(drive->spec.identify.data(), 86) & 0x0020, 0x0020);

    tDevice& without = open_Sata({{83, 0x7D09}});
    EXPECT_EQ(switch_PUIS_Feature(&without, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(spin_Up_From_PUIS(&without), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());
}

namespace
{
// Enhanced Phy Control page 19h/03h with two 20-byte phy descriptors.
sim::Bytes enhanced_Phy_Page(uint8_t protocol)
{
    sim::Bytes page(48, 0);
    page[0] = 0x59;
    page[1] = 0x03;
    page[3] = 44;
    page[5] = protocol;
    page[7] = 2;
    for (size_t phy = 0; phy < 2; ++phy)
    {
        uint8_t* descriptor = &page[8 + 20 * phy];
        descriptor[1] = static_cast<uint8_t>(phy);
        descriptor[3] = 16;
        descriptor[19] = 0x06;   // partial and slumber on
    }
    return page;
}
} // namespace

TEST_F(PowerSettings, SasPartialSlumberPerPhy)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x1903] = enhanced_Phy_Page(6);
    tDevice& dev = open_Drive(spec);
    uint8_t phys = 0;
    ASSERT_EQ(get_SAS_Enhanced_Phy_Control_Number_Of_Phys(&dev, &phys), STATUS_SUCCESS);
    EXPECT_EQ(phys, 2);
    EXPECT_EQ(scsi_Set_Partial_Slumber(&dev, false, false, false, false, false, 1), STATUS_BAD_PARAMETER);
    ASSERT_EQ(scsi_Set_Partial_Slumber(&dev, false, true, true, false, false, 1), STATUS_SUCCESS);
    const sim::Bytes& page = drive->spec.modePages[0x1903];
    EXPECT_EQ(page[8 + 19], 0x06);        // phy 0 untouched
    EXPECT_EQ(page[8 + 20 + 19], 0x04);   // phy 1: partial off, slumber kept

    sasPhyPartialSlumber entries[2] {};
    EXPECT_EQ(get_SAS_Enhanced_Phy_Control_Partial_Slumber_Settings(&dev, true, 0, entries, 4), STATUS_BAD_PARAMETER);
    ASSERT_EQ(get_SAS_Enhanced_Phy_Control_Partial_Slumber_Settings(&dev, true, 0, entries, sizeof(entries)),
              STATUS_SUCCESS);
    EXPECT_TRUE(entries[0].partialEnabled);
    EXPECT_FALSE(entries[1].partialEnabled);
    EXPECT_TRUE(entries[1].slumberEnabled);
    EXPECT_EQ(capture_Stdout([&] { print_SAS_Partial_Slumber_Settings(entries, sizeof(entries), true, true); }),
              "Phy#\tPartial \tSlumber\n  0 \tEnabled \tEnabled \n  1 \tDisabled\tEnabled \n\n");

    sim::SimDriveSpec sata = sim::nas_Sas_Hdd();
    sata.modePages[0x1903] = enhanced_Phy_Page(1);   // another protocol
    tDevice& other = open_Drive(sata);
    EXPECT_EQ(scsi_Set_Partial_Slumber(&other, true, true, true, true, true, 0), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->modeSelects.empty());
}

// The power consumption page (1Ah/01h) answered short or with another
// subpage: its active level (byte 6) and identifier (byte 7) are read only
// where they came back, and the page goes back only when it came back whole.
// The drive's level is 0 with identifier 3 (the third set point, 5 W).
TEST_F(PowerSettings, PowerConsumptionPageShortOrForeign)
{
    struct cutCase
    {
        const char* what;
        int moved;            // bytes the MODE SENSE moves; -1: whole
        uint8_t subpage;      // the subpage the drive answers with
        opStatus read;        // get_Power_Consumption_Identifiers
    };
    const std::vector<cutCase> cases {
        {"whole", -1, 0x01, STATUS_SUCCESS},
        {"header only", 8, 0x01, STATUS_FAILURE},
        {"page header only", 8 + 4, 0x01, STATUS_FAILURE},
        {"one byte short of the active level", 8 + 6, 0x01, STATUS_FAILURE},
        {"one byte short of the identifier", 8 + 7, 0x01, STATUS_FAILURE},
        {"one byte short of the page's end", 8 + 15, 0x01, STATUS_SUCCESS},
        {"another subpage", -1, 0x02, STATUS_FAILURE},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Consumption_Drive(0, 3);
        drive->spec.modePages[0x1A01][1] = c.subpage;
        drive->spec.changeableModePages[0x1A01][1] = c.subpage;
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x5A));
        }
        powerConsumptionIdentifiers ids {};
        EXPECT_EQ(get_Power_Consumption_Identifiers(&dev, &ids), c.read);
        EXPECT_EQ(ids.currentIdentifierValid, c.read == STATUS_SUCCESS);
        EXPECT_EQ(ids.activeLevelChangeable, c.read == STATUS_SUCCESS);
        drive->modeSelects.clear();
        const opStatus set = set_Power_Consumption(&dev, 2, 0, false);
        EXPECT_EQ(set, c.moved < 0 && c.subpage == 0x01 ? STATUS_SUCCESS : STATUS_FAILURE);
        EXPECT_EQ(drive->modeSelects.size(), set == STATUS_SUCCESS ? 1u : 0u);
    }
}

// The power consumption VPD page: the size is read first, then the page; a
// listed page cut short of its length or answering as another is a failed
// read, with no descriptor counted.
TEST_F(PowerSettings, PowerConsumptionDescriptorsThatCameBack)
{
    struct cutCase
    {
        const char* what;
        int moved;
        uint8_t pageCode;
        opStatus status;
        uint8_t count;
    };
    for (const cutCase& c : {cutCase{"whole", -1, 0x8D, STATUS_SUCCESS, 3},
                             cutCase{"header only", 4, 0x8D, STATUS_FAILURE, 0},
                             cutCase{"one byte short of the second descriptor", 4 + 4 + 3, 0x8D, STATUS_FAILURE, 0},
                             cutCase{"one byte short of the last descriptor", 4 + 12 - 1, 0x8D, STATUS_FAILURE, 0},
                             cutCase{"another page's code", -1, 0x8C, STATUS_FAILURE, 0}})
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Consumption_Drive(0, 3);
        drive->spec.vpdPages[0x8D][1] = c.pageCode;
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x12).after(1));
        }
        powerConsumptionIdentifiers ids {};
        EXPECT_EQ(get_Power_Consumption_Identifiers(&dev, &ids), c.status);
        EXPECT_EQ(ids.numberOfPowerConsumptionIdentifiers, c.count);
        // Identifier 3 (the current one) is the third descriptor: valid only when it came back.
        EXPECT_EQ(ids.currentIdentifierValid, c.count == 3);
    }
}

// The enhanced phy control page answered short or as another subpage: no phy
// count, no settings of a phy whose descriptor did not come back, and no
// MODE SELECT. The page is 48 bytes after the 8-byte header: phy 0's settings
// at page byte 27, phy 1's at 47.
TEST_F(PowerSettings, EnhancedPhyPageShortOrForeign)
{
    struct cutCase
    {
        const char* what;
        int moved;
        uint8_t subpage;
        opStatus count;      // get_SAS_Enhanced_Phy_Control_Number_Of_Phys
        opStatus settings;   // get_..._Partial_Slumber_Settings (the header read first goes through)
        bool phyOneRead;
    };
    const std::vector<cutCase> cases {
        {"whole", -1, 0x03, STATUS_SUCCESS, STATUS_SUCCESS, true},
        {"header only", 8, 0x03, STATUS_FAILURE, STATUS_FAILURE, false},
        {"one byte short of the phy count", 8 + 7, 0x03, STATUS_FAILURE, STATUS_FAILURE, false},
        {"one byte short of phy 1's settings", 8 + 47, 0x03, STATUS_SUCCESS, STATUS_SUCCESS, false},
        {"another subpage", -1, 0x02, STATUS_FAILURE, STATUS_FAILURE, false},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes page = enhanced_Phy_Page(6);
        page[1] = c.subpage;
        spec.modePages[0x1903] = page;
        tDevice& dev = open_Drive(spec);
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x5A));
        }
        uint8_t phys = 0xEE;
        EXPECT_EQ(get_SAS_Enhanced_Phy_Control_Number_Of_Phys(&dev, &phys), c.count);
        EXPECT_EQ(phys, c.count == STATUS_SUCCESS ? 2 : 0xEE);
        drive->faults.clear();
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x5A).after(1));
        }
        sasPhyPartialSlumber entries[2] {{9, false, false}, {9, false, false}};
        EXPECT_EQ(get_SAS_Enhanced_Phy_Control_Partial_Slumber_Settings(&dev, true, 0, entries, sizeof(entries)),
                  c.settings);
        EXPECT_EQ(entries[1].phyIdentifier, c.phyOneRead ? 1 : 9);
        EXPECT_EQ(entries[1].slumberEnabled, c.phyOneRead);
        drive->faults.clear();
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x5A));
        }
        drive->modeSelects.clear();
        const bool whole = c.moved < 0 && c.subpage == 0x03;
        EXPECT_EQ(scsi_Set_Partial_Slumber(&dev, false, false, true, true, true, 0),
                  whole ? STATUS_SUCCESS : STATUS_FAILURE);
        EXPECT_EQ(drive->modeSelects.size(), whole ? 1u : 0u);
    }
}

// The current value printed moves to the next larger unit only while it is
// above 1000: 1000 mW stays in milliwatts, 1001 mW prints in watts; the
// largest unit has no larger one.
TEST(PowerConsumptionTexts, CurrentValueChangesUnitAbove1000)
{
    struct unitRow
    {
        uint8_t units;
        uint16_t value;
        const char* current;
        const char* setPoint;
    };
    const unitRow rows[] = {
        {POWER_CONSUMPTION_MILLIWATTS, 1000, "1000 Milliwatts", "1"},
        {POWER_CONSUMPTION_MILLIWATTS, 1001, "1.001 Watts", "1.001"},
        {POWER_CONSUMPTION_MICROWATTS, 1000, "1000 Microwatts", "0.001"},
        {POWER_CONSUMPTION_WATTS, 1001, "1.001 Kilowatts", "1001"},
        {POWER_CONSUMPTION_GIGAWATTS, 5000, "5000 Gigawatts", "5e+12"},
    };
    for (const unitRow& row : rows)
    {
        SCOPED_TRACE(row.current);
        powerConsumptionIdentifiers ids {};
        ids.numberOfPowerConsumptionIdentifiers = 1;
        ids.identifiers[0] = {7, row.units, row.value};
        ids.currentIdentifierValid = true;
        ids.currentIdentifier = 0;
        EXPECT_EQ(capture_Stdout([&] { print_Power_Consumption_Identifiers(&ids); }),
                  std::string("Current Power Consumption Value: ") + row.current +
                      "\nSupported Max Power Consumption Set Points (Watts): \n\t[ " + row.setPoint + " | default ]\n");
    }
}

// Watts asked for and milliwatt set points are each rounded to the nearest
// whole watt: 1499 mW is 1 W, 1500 mW is 2 W; 1.49 W asks for 1, 1.5 W for 2.
TEST_F(PowerSettings, WattsAndMilliwattsRoundAtTheHalf)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.vpdPages[0x8D] = {0x00, 0x8D, 0x00, 8, 1, 4, 0x05, 0xDB, 2, 4, 0x05, 0xDC};
    sim::Bytes page(16, 0);
    page[0] = 0x5A;
    page[1] = 0x01;
    page[3] = 12;
    page[6] = 1;
    spec.modePages[0x1A01] = page;
    expect_Identifiers(open_Drive(spec), {{1.0, 1}, {2.0, 2}, {1.49, 1}, {1.5, 2}});
}

// The bits of the power consumption page beside the two bits a level sets:
// a level 1-3 replaces bits 1:0 of page byte 6 and keeps the rest and the
// identifier; level 0 clears bits 1:0 and writes the identifier; PS is
// cleared in the MODE SELECT.
TEST_F(PowerSettings, SetPowerConsumptionKeepsTheOtherBits)
{
    struct keepRow
    {
        uint8_t level, identifier;
        uint8_t byte6, byte7;   // sent
    };
    for (const keepRow& row : {keepRow {2, 5, 0xF6, 0x03}, keepRow {1, 5, 0xF5, 0x03}, keepRow {0, 5, 0xF4, 0x05}})
    {
        SCOPED_TRACE(row.level);
        open_Consumption_Drive(3, 3);
        sim::Bytes& current = drive->spec.modePages[0x1A01];
        current[0] = 0xDA;   // PS
        current[6] = 0xF7;
        ASSERT_EQ(set_Power_Consumption(device.get(), row.level, row.identifier, false), STATUS_SUCCESS);
        ASSERT_EQ(drive->modeSelects.size(), 1u);
        const sim::Bytes& list = drive->modeSelects[0];
        ASSERT_EQ(list.size(), 24u);
        EXPECT_EQ(list[8], 0x5A);
        EXPECT_EQ(list[14], row.byte6);
        EXPECT_EQ(list[15], row.byte7);
    }
}

// The identifier in force is looked up only at active level 0; the active
// level is changeable when any of bits 2:0 of the changeable page byte 6 is.
TEST_F(PowerSettings, CurrentIdentifierOnlyAtLevelZero)
{
    for (const uint8_t level : {0, 1})
    {
        SCOPED_TRACE(level);
        open_Consumption_Drive(level, 2);
        drive->spec.changeableModePages[0x1A01][6] = 0x04;
        powerConsumptionIdentifiers ids {};
        ASSERT_EQ(get_Power_Consumption_Identifiers(device.get(), &ids), STATUS_SUCCESS);
        EXPECT_EQ(ids.activeLevel, level);
        EXPECT_EQ(ids.currentIdentifierValid, level == 0);
        EXPECT_TRUE(ids.activeLevelChangeable);
    }
}
