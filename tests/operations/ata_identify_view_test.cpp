// The IDENTIFY view: sector sizes at and past their limits, capacities and the
// world wide name from their words; the drive information decodes the same
// image to the same sizes.
#include "ata_identify_view.h"

#include "ata_drive_info.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

namespace
{
sim::Bytes identify_With(std::initializer_list<std::pair<size_t, uint16_t>> values)
{
    sim::Bytes identify(512, 0);
    for (const auto& [word, value] : values)
    {
        sim::set_Identify_Word(identify, word, value);
    }
    return identify;
}

TEST(AtaIdentifyView, SectorSizesAtTheirLimits)
{
    struct Case
    {
        uint16_t word106, word117, word118;
        uint32_t logical, physical;
    };
    const Case cases[] = {
        {0x5000, 0x0001, 0x0000, 512, 512},              // 2 bytes: a corrupt word
        {0x5000, 0x00FF, 0x0000, 512, 512},              // 510 bytes: one word short of 512
        {0x5000, 0x0100, 0x0000, 512, 512},              // 512 bytes
        {0x5000, 0x0000, 0x0080, 16777216, 16777216},    // 16 MiB
        {0x5000, 0x0001, 0x0080, 512, 512},              // 16 MiB + 2: past the limit
        {0x6003, 0x0000, 0x0000, 512, 4096},             // 8 logical per physical
        {0x700F, 0x0000, 0x0080, 16777216, 16777216},    // a physical size past 32 bits
        {0x2003, 0x0800, 0x0000, 512, 512},              // no signature: nothing counts
    };
    for (const Case& c : cases)
    {
        const sim::Bytes identify = identify_With({{106, c.word106}, {117, c.word117}, {118, c.word118}});
        const ataIdentifyView view(identify);
        EXPECT_EQ(view.logical_Sector_Size(), c.logical) << std::hex << c.word106 << " " << c.word117;
        EXPECT_EQ(view.physical_Sector_Size(), c.physical) << std::hex << c.word106 << " " << c.word117;

        // The drive information reads the same words the same way.
        driveInformationSAS_SATA info{};
        idDataCapabilitiesForDriveInfo cap{};
        (void)get_ATA_Drive_Info_From_Identify(&info, &cap, identify.data());
        EXPECT_EQ(info.logicalSectorSize, c.logical) << std::hex << c.word106 << " " << c.word117;
        EXPECT_EQ(info.physicalSectorSize, c.physical) << std::hex << c.word106 << " " << c.word117;
    }
}

TEST(AtaIdentifyView, CapacitiesAndNameFromTheirWords)
{
    const sim::Bytes identify = identify_With({{60, 0x5678}, {61, 0x1234}, {100, 0x0001}, {101, 0x0002}, {102, 0x0003},
                                               {103, 0x0004}, {230, 0x0A0B}, {233, 0x0C0D}, {108, 0x5000},
                                               {109, 0x0C50}, {110, 0x1234}, {111, 0x5678}, {84, 0x4100},
                                               {87, 0x4000}});
    const ataIdentifyView view(identify);
    EXPECT_EQ(view.lba28_Sectors(), 0x12345678U);
    EXPECT_EQ(view.lba48_Sectors(), 0x0004000300020001ULL);
    EXPECT_TRUE(view.lba48_Words_Present());
    EXPECT_EQ(view.extended_Sectors(), 0x0C0D000000000A0BULL);
    EXPECT_TRUE(view.extended_Words_Present());
    EXPECT_EQ(view.world_Wide_Name(), 0x50000C5012345678ULL);
    EXPECT_TRUE(view.feature_Word_84_Or_87_Bit(8));
    EXPECT_FALSE(view.feature_Word_84_Or_87_Bit(5));

    const sim::Bytes blank(512, 0);
    EXPECT_FALSE(ataIdentifyView(blank).lba48_Words_Present());
    EXPECT_FALSE(ataIdentifyView(blank).extended_Words_Present());
    // A short image reads as zeros past its end.
    EXPECT_EQ(ataIdentifyView(std::span(identify).first(200)).word(100), 0);
    EXPECT_EQ(ataIdentifyView(std::span(identify).first(202)).word(100), 0x0001);
}
} // namespace
