// The IDENTIFY view: sector sizes at and past their limits, capacities and the
// world wide name from their words; the drive information decodes the same
// image to the same sizes.
#include "ata_identify_view.h"

#include "ata_drive_info.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

// A logical size word 106 announces is taken from words 117-118 only inside
// 512 bytes .. 16 MiB; outside it (0 and all ones among them) it is no size
// (0), never 512. The physical sector size comes from word 106 and the
// alignment from word 209, each known or not on its own (an unknown size
// reads as the logical one, an unknown alignment as 0); one logical sector
// per physical sector needs no word 209, and a word 106 without its
// signature is a drive from before it: one 512-byte sector per physical
// sector, aligned at 0.
TEST(AtaIdentifyView, SectorSizesAtTheirLimits)
{
    struct Case
    {
        uint16_t word106, word117, word118, word209;
        uint32_t logical, physical;
        bool physicalKnown;
        uint16_t alignment;
        bool alignmentKnown;
    };
    const Case cases[] = {
        {0x5000, 0x0000, 0x0000, 0x4000, 0, 0, false, 0, false},                 // long sector announced, no size
        {0x5000, 0xFFFF, 0xFFFF, 0x4000, 0, 0, false, 0, false},                 // all ones: far past 16 MiB
        {0x5000, 0x0001, 0x0000, 0x4000, 0, 0, false, 0, false},                 // 2 bytes: a corrupt word
        {0x5000, 0x00FF, 0x0000, 0x4000, 0, 0, false, 0, false},                 // 510 bytes: one word short of 512
        {0x5000, 0x0100, 0x0000, 0x4000, 512, 512, true, 0, true},               // 512 bytes
        {0x5000, 0x0800, 0x0000, 0x0000, 4096, 4096, true, 0, true},             // 4096 bytes, one per physical sector
        {0x5000, 0x0000, 0x0080, 0x4000, 16777216, 16777216, true, 0, true},     // 16 MiB
        {0x5000, 0x0001, 0x0080, 0x4000, 0, 0, false, 0, false},                 // 16 MiB + 2: past the limit
        {0x6003, 0x0000, 0x0000, 0x4000, 512, 4096, true, 0, true},              // 8 logical per physical, aligned at 0
        {0x6003, 0x0000, 0x0000, 0x4001, 512, 4096, true, 1, true},              // LBA 0 one into its sector
        {0x6003, 0x0000, 0x0000, 0x0001, 512, 4096, true, 0, false},             // word 209 without its signature
        {0x6003, 0x0000, 0x0000, 0x0000, 512, 4096, true, 0, false},             // no word 209
        {0x6000, 0x0000, 0x0000, 0x0000, 512, 512, true, 0, true},               // exponent 0: one per physical
        {0x4000, 0x0000, 0x0000, 0x0000, 512, 512, true, 0, true},               // one per physical, word 209 unused
        {0x700F, 0x0000, 0x0080, 0x4000, 16777216, 16777216, false, 0, true},    // a physical size past 32 bits
        {0x2003, 0x0800, 0x0000, 0x4000, 512, 512, true, 0, true},               // no signature: the older standard
        {0x0000, 0x0000, 0x0000, 0x4000, 512, 512, true, 0, true},               // no word 106: the same
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.word106 << " " << c.word117 << " " << c.word118 << " "
                                        << c.word209);
        const sim::Bytes identify =
            identify_With({{106, c.word106}, {117, c.word117}, {118, c.word118}, {209, c.word209}});
        const ataIdentifyView view(identify);
        EXPECT_EQ(view.logical_Sector_Size(), c.logical);
        EXPECT_EQ(view.physical_Sector_Size(), c.physical);
        EXPECT_EQ(view.physical_Sector_Size_Known(), c.physicalKnown);
        EXPECT_EQ(view.sector_Alignment(), c.alignment);
        EXPECT_EQ(view.sector_Alignment_Known(), c.alignmentKnown);

        // The drive information reads the same words the same way.
        driveInformationSAS_SATA info{};
        idDataCapabilitiesForDriveInfo cap{};
        (void)get_ATA_Drive_Info_From_Identify(&info, &cap, identify.data());
        EXPECT_EQ(info.logicalSectorSize, c.logical);
        EXPECT_EQ(info.physicalSectorSize, c.physical);
        EXPECT_EQ(info.physicalSectorSizeUnknown, !c.physicalKnown);
        EXPECT_EQ(info.lowestAlignedSector, c.alignment);
        EXPECT_EQ(info.lowestAlignedSectorUnknown, !c.alignmentKnown);
    }
}

// The count of an LBA-addressed drive: words 60-61 up to 0FFFFFFEh; past it
// words 100-103 when any is valid; on a 48-bit drive words 100-103 also where
// words 60-61 hold 0; a 28-bit ceiling beside 48-bit words that are zero or all
// ones is no count (0). Words 230-233 stand where word 69 says so.
TEST(AtaIdentifyView, CapacityCountFromItsWords)
{
    constexpr uint64_t COUNT_48 = 7814037168;
    struct Case
    {
        const char* name;
        uint32_t words60To61;
        uint64_t words100To103;
        bool fortyEightBit;
        uint64_t extended;   // words 230-233 with word 69 bit 3 (0: not announced)
        uint64_t sectors;
    };
    const Case cases[] = {
        {"28-bit count at the limit", 0x0FFFFFFE, COUNT_48, true, 0, 0x0FFFFFFE},
        {"28-bit ceiling, 48-bit count", 0x0FFFFFFF, COUNT_48, true, 0, COUNT_48},
        {"28-bit ceiling, 48-bit words zero", 0x0FFFFFFF, 0, true, 0, 0},
        {"28-bit ceiling, 48-bit words all ones", 0x0FFFFFFF, UINT64_MAX, true, 0, 0},
        {"28-bit words zero, 48-bit count", 0, COUNT_48, true, 0, COUNT_48},
        {"28-bit words zero, 48-bit count, no 48-bit addressing", 0, COUNT_48, false, 0, 0},
        {"all zero", 0, 0, true, 0, 0},
        {"one sector", 1, 0, false, 0, 1},
        {"extended count over all others", 0, 0, true, 20000000000, 20000000000},
        {"extended count, words 64-70 not flagged valid", 1000, 0, false, 20000000000, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::Bytes identify = identify_With({{60, static_cast<uint16_t>(c.words60To61)},
                                             {61, static_cast<uint16_t>(c.words60To61 >> 16)}});
        for (size_t word = 0; word < 4; ++word)
        {
            sim::set_Identify_Word(identify, 100 + word, static_cast<uint16_t>(c.words100To103 >> (16 * word)));
            sim::set_Identify_Word(identify, 230 + word, static_cast<uint16_t>(c.extended >> (16 * word)));
        }
        if (c.fortyEightBit)
        {
            sim::set_Identify_Word(identify, 83, 0x4400);
            sim::set_Identify_Word(identify, 86, 0x0400);
        }
        if (c.extended != 0)
        {
            // Words 64-70 valid, unless the row's 28-bit count is to stand.
            sim::set_Identify_Word(identify, 53, c.sectors == c.extended ? 0x0002 : 0x0004);
            sim::set_Identify_Word(identify, 69, 0x0008);
        }
        EXPECT_EQ(ataIdentifyView(identify).lba_Capacity_Sectors(), c.sectors);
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

// A drive is addressed by LBA with word 49 bit 9, or with a valid word 60 or
// 61 (a count there); else by CHS alone, whose count is cylinders x heads x
// sectors per track: of the current geometry (words 54-56, the low bytes of
// 55 and 56) where word 53 says it is valid (bit 0 with word 54 not 0, or
// words 54-58 all valid) and its heads and sectors are not 0, else of the
// default one (words 1, 3 and 6, all valid; the low bytes of 3 and 6). The
// last LBA of a CHS drive is that count itself, of an LBA drive its count
// less one.
TEST(AtaIdentifyView, AddressedByLbaOrByChsAlone)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<size_t, uint16_t>> words;
        bool lba;
        uint64_t chsSectors;
        std::optional<uint64_t> lastLBA;
    };
    const Case cases[] = {
        {"word 49 bit 9", {{49, 0x0200}, {60, 0x1000}}, true, 0, 0xFFF},
        {"word 60 valid alone", {{60, 0x1000}}, true, 0, 0xFFF},
        {"word 61 valid alone", {{61, 0x0001}}, true, 0, 0xFFFF},
        {"LBA without a count", {{49, 0x0200}}, true, 0, std::nullopt},
        {"the default geometry", {{1, 1000}, {3, 16}, {6, 63}}, false, 1008000, 1008000},
        {"the default geometry's low bytes", {{1, 1000}, {3, 0x0110}, {6, 0x013F}}, false, 1008000, 1008000},
        {"the default geometry, word 6 not valid", {{1, 1000}, {3, 16}}, false, 0, std::nullopt},
        {"the current geometry by word 53 bit 0",
         {{1, 1000}, {3, 16}, {6, 63}, {53, 0x0001}, {54, 500}, {55, 8}, {56, 32}}, false, 128000, 128000},
        {"the current geometry by words 54-58 valid",
         {{1, 1000}, {3, 16}, {6, 63}, {53, 0x0002}, {54, 500}, {55, 8}, {56, 32}, {57, 0x0001}, {58, 0x0002}},
         false, 128000, 128000},
        {"words 54-58, word 58 not valid",
         {{1, 1000}, {3, 16}, {6, 63}, {53, 0x0002}, {54, 500}, {55, 8}, {56, 32}, {57, 0x0001}}, false, 1008000,
         1008000},
        {"current heads 0", {{1, 1000}, {3, 16}, {6, 63}, {53, 0x0001}, {54, 500}, {55, 0x0100}, {56, 32}}, false,
         1008000, 1008000},
        {"current sectors 0", {{1, 1000}, {3, 16}, {6, 63}, {53, 0x0001}, {54, 500}, {55, 8}, {56, 0x0100}}, false,
         1008000, 1008000},
        {"word 53 bit 0 with word 54 zero", {{1, 1000}, {3, 16}, {6, 63}, {53, 0x0001}, {55, 8}, {56, 32}}, false,
         1008000, 1008000},
        {"no geometry at all", {}, false, 0, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::Bytes identify(512, 0);
        for (const auto& [word, value] : c.words)
        {
            sim::set_Identify_Word(identify, word, value);
        }
        const ataIdentifyView view(identify);
        EXPECT_EQ(view.lba_Addressed(), c.lba);
        if (!c.lba)
        {
            EXPECT_EQ(view.chs_Capacity_Sectors(), c.chsSectors);
        }
        const tGeometryAnswer geometry = view.geometry();
        EXPECT_EQ(geometry.lastLBAKnown, c.lastLBA.has_value());
        EXPECT_EQ(geometry.lastLBA, c.lastLBA.value_or(0));
    }
}

