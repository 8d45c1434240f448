// IDENTIFY DEVICE data into the drive-information record, on byte images.
#include "ata_drive_info.h"

#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct tDecoded
{
    driveInformationSAS_SATA info{};
    idDataCapabilitiesForDriveInfo cap{};
};

tDecoded decode(const sim::Bytes& identify, uint32_t family = 0)
{
    tDecoded result;
    result.cap.driveFamily = family;
    (void)get_ATA_Drive_Info_From_Identify(&result.info, &result.cap, identify.data());
    return result;
}

std::vector<std::string> features(const driveInformationSAS_SATA& info)
{
    return {info.featuresSupported, info.featuresSupported + info.numberOfFeaturesSupported};
}

std::vector<std::string> specifications(const driveInformationSAS_SATA& info)
{
    return {info.specificationsSupported, info.specificationsSupported + info.numberOfSpecificationsSupported};
}

sim::Bytes words(std::initializer_list<std::pair<size_t, uint16_t>> values)
{
    sim::Bytes identify(512, 0);
    for (const auto& [word, value] : values)
    {
        sim::set_Identify_Word(identify, word, value);
    }
    return identify;
}
} // namespace

TEST(AtaIdentifyDecode, EmptyOrAllOnesDataGivesOnlyTheDefaults)
{
    for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}})
    {
        const tDecoded decoded = decode(sim::Bytes(512, fill));
        EXPECT_TRUE(decoded.cap.standardIdentifyDecoded);
        EXPECT_EQ(decoded.info.logicalSectorSize, 512U);
        EXPECT_EQ(decoded.info.physicalSectorSize, 512U);
        EXPECT_EQ(decoded.info.rotationRate, 0);
        EXPECT_EQ(decoded.info.maxLBA, 0U);
        EXPECT_TRUE(decoded.info.maxLBAUnknown);             // no count and no geometry: not a capacity of 0
        // No word 106: a drive from before it, one 512-byte sector per physical sector at 0.
        EXPECT_FALSE(decoded.info.physicalSectorSizeUnknown);
        EXPECT_FALSE(decoded.info.lowestAlignedSectorUnknown);
        EXPECT_EQ(decoded.info.lowestAlignedSector, 0U);
        EXPECT_EQ(specifications(decoded.info), std::vector<std::string>{"ATA-1 or Pre-ATA"});
        EXPECT_TRUE(features(decoded.info).empty());
        EXPECT_FALSE(decoded.info.interfaceSpeedInfo.speedIsValid);
        EXPECT_STREQ(decoded.info.modelNumber, "");
    }
}

// The record keeps the last LBA of the count the words give; where they give
// none (the 28-bit ceiling beside 48-bit words that are zero or all ones, or
// no count at all) the capacity is unknown, not 0 nor the ceiling. A drive
// addressed by CHS alone is known by its geometry.
TEST(AtaIdentifyDecode, CapacityFromItsWordsOrUnknown)
{
    struct
    {
        const char* name;
        uint16_t word49;
        uint32_t lba28;
        uint64_t lba48;
        bool fortyEightBit;
        uint64_t expectedMaxLBA;
        bool unknown;
    } const cases[] = {
        {"28-bit count saturated: the 48-bit count holds", 0x0200, 0x0FFFFFFF, 7814037168, false, 7814037167, false},
        {"below the limit the 28-bit count stands", 0x0200, 0x0FFFFFFE, 7814037168, false, 0x0FFFFFFD, false},
        {"a small 28-bit count", 0x0200, 1000, 0, false, 999, false},
        {"ceiling beside 48-bit words zero", 0x0200, 0x0FFFFFFF, 0, true, 0, true},
        {"ceiling beside 48-bit words all ones", 0x0200, 0x0FFFFFFF, UINT64_MAX, true, 0, true},
        {"28-bit words zero on a 48-bit drive", 0x0200, 0, 7814037168, true, 7814037167, false},
        {"all capacity words zero", 0x0200, 0, 0, true, 0, true},
        {"CHS alone", 0x0000, 0, 0, false, 0, false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        sim::Bytes identify = words({{1, 16383}, {3, 16}, {6, 63}, {49, row.word49}});
        sim::set_Identify_Word(identify, 60, static_cast<uint16_t>(row.lba28));
        sim::set_Identify_Word(identify, 61, static_cast<uint16_t>(row.lba28 >> 16));
        for (size_t word = 0; word < 4; ++word)
        {
            sim::set_Identify_Word(identify, 100 + word, static_cast<uint16_t>(row.lba48 >> (16 * word)));
        }
        if (row.fortyEightBit)
        {
            sim::set_Identify_Word(identify, 83, 0x4400);
            sim::set_Identify_Word(identify, 86, 0x0400);
        }
        const tDecoded decoded = decode(identify);
        EXPECT_EQ(decoded.info.maxLBA, row.expectedMaxLBA);
        EXPECT_EQ(decoded.info.maxLBAUnknown, row.unknown);
    }
}

// Word 106 gives the physical sector, word 209 its alignment, each alone: a
// field the words do not give is unknown on its own, the other still
// stands; a word 106 the drive does not carry gives what its standard
// implies.
TEST(AtaIdentifyDecode, SectorSizesFromWord106)
{
    struct Row
    {
        const char* name;
        std::vector<std::pair<size_t, uint16_t>> values;
        uint32_t logical;
        uint32_t physical;   // the record's value (the logical size where unknown)
        bool physicalUnknown;
        uint16_t alignment;
        bool alignmentUnknown;
    };
    const Row rows[] = {
        // 512-byte logical sectors, 2^3 per physical sector, LBA 0 one into its sector.
        {"512e, LBA 0 one into its sector", {{106, 0x6003}, {209, 0x4001}}, 512, 4096, false, 1, false},
        // Without word 209 the alignment of those sectors is not known; their size is.
        {"512e, word 209 without its signature", {{106, 0x6003}, {209, 0x0001}}, 512, 4096, false, 0, true},
        {"512e, no word 209", {{106, 0x6003}}, 512, 4096, false, 0, true},
        // 4096-byte logical sectors: words 117-118 count 16-bit words.
        {"4Kn", {{106, 0x5000}, {117, 0x0800}, {118, 0x0000}}, 4096, 4096, false, 0, false},
        // A long logical sector whose length words hold 0 has no size: not
        // 512, and nothing of the geometry is known.
        {"long sector without its length", {{106, 0x5000}}, 0, 0, true, 0, true},
        // Without the word's signature: the standard's 512, one per physical sector.
        {"word 106 without its signature", {{106, 0x2003}, {209, 0x4001}}, 512, 512, false, 0, false},
        // One logical sector per physical sector takes word 209 as it stands.
        {"one per physical, word 209 given", {{106, 0x4000}, {209, 0x4002}}, 512, 512, false, 2, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::Bytes identify(512, 0);
        for (const auto& [word, value] : row.values)
        {
            sim::set_Identify_Word(identify, word, value);
        }
        const tDecoded decoded = decode(identify);
        EXPECT_EQ(decoded.info.logicalSectorSize, row.logical);
        EXPECT_EQ(decoded.info.physicalSectorSize, row.physical);
        EXPECT_EQ(decoded.info.physicalSectorSizeUnknown, row.physicalUnknown);
        EXPECT_EQ(decoded.info.lowestAlignedSector, row.alignment);
        EXPECT_EQ(decoded.info.lowestAlignedSectorUnknown, row.alignmentUnknown);
    }
    // A long logical sector of no size has no capacity in bytes either.
    const tDecoded zero = decode(words({{49, 0x0200}, {60, 0x4240}, {61, 0x000F}, {106, 0x5000}}));
    EXPECT_TRUE(zero.info.maxLBAUnknown);
    EXPECT_EQ(zero.info.maxLBA, 0U);   // 1000000 sectors of no known size
}

TEST(AtaIdentifyDecode, ParallelModesRiseOnlyWhereTheWordsSay)
{
    // Word 51 sets PIO-2 outright; word 64 raises it to PIO-4; UDMA (word 88)
    // then overwrites the maximum and sets the negotiated mode.
    const tDecoded parallel = decode(words({{51, 0x0200}, {53, 0x0006}, {64, 0x0003}, {88, 0x207F}}));
    const parallelInterfaceSpeed& speed = parallel.info.interfaceSpeedInfo.parallelSpeed;
    EXPECT_EQ(parallel.info.interfaceSpeedInfo.speedType, INTERFACE_SPEED_PARALLEL);
    EXPECT_STREQ(speed.maxModeName, "UDMA-6");
    EXPECT_DOUBLE_EQ(speed.maxSpeed, 133);
    EXPECT_TRUE(speed.negotiatedValid);
    EXPECT_STREQ(speed.negModeName, "UDMA-5");

    // Word 68 never lowers a faster maximum.
    const tDecoded slower = decode(words({{51, 0x0200}, {53, 0x0002}, {64, 0x0002}, {68, 600}}));
    EXPECT_STREQ(slower.info.interfaceSpeedInfo.parallelSpeed.maxModeName, "PIO-4");

    // A SATA drive (word 76) keeps its serial speeds although word 88 names UDMA modes.
    const tDecoded serial = decode(words({{53, 0x0006}, {76, 0x010E}, {77, 0x0006}, {88, 0x407F}}));
    EXPECT_EQ(serial.info.interfaceSpeedInfo.speedType, INTERFACE_SPEED_SERIAL);
    EXPECT_EQ(serial.info.interfaceSpeedInfo.serialSpeed.portSpeedsMax[0], SERIAL_SPEED_6_GB);
    EXPECT_EQ(serial.info.interfaceSpeedInfo.serialSpeed.portSpeedsNegotiated[0], SERIAL_SPEED_6_GB);
}

TEST(AtaIdentifyDecode, MinorVersionsOnlyFromTheTable)
{
    EXPECT_EQ(specifications(decode(words({{81, 0x006D}})).info),
              (std::vector<std::string>{"ATA-1 or Pre-ATA", "ACS-3 (Revision 5)"}));
    EXPECT_EQ(specifications(decode(words({{81, 0x0020}})).info), std::vector<std::string>{"ATA-1 or Pre-ATA"});
    EXPECT_EQ(specifications(decode(words({{81, 0x011C}})).info), std::vector<std::string>{"ATA-1 or Pre-ATA"});
}

TEST(AtaIdentifyDecode, FeaturesCarryTheirEnabledMarks)
{
    // Words 82/85: security supported not enabled, SMART supported and enabled.
    // Words 83/86 with signature: APM enabled. Word 169 TRIM with both word-69 bits.
    const tDecoded decoded = decode(
        words({{82, 0x0003}, {85, 0x0001}, {83, 0x4008}, {86, 0x0008}, {53, 0x0002}, {69, 0x4020}, {169, 0x0001}}));
    EXPECT_EQ(features(decoded.info), (std::vector<std::string>{"Security", "SMART [Enabled]", "APM [Enabled]",
                                                                "TRIM [Deterministic, Zeroes]"}));
}

TEST(AtaIdentifyDecode, ASecondDecodeAppendsTheSameNamesAgain)
{
    const sim::Bytes identify = words({{82, 0x0001}, {85, 0x0001}, {80, 0x0020}});
    tDecoded decoded = decode(identify);
    (void)get_ATA_Drive_Info_From_Identify(&decoded.info, &decoded.cap, identify.data());
    EXPECT_EQ(features(decoded.info), (std::vector<std::string>{"SMART [Enabled]", "SMART [Enabled]"}));
    EXPECT_EQ(specifications(decoded.info), (std::vector<std::string>{"ATA/ATAPI-5", "ATA/ATAPI-5"}));
}

TEST(AtaIdentifyDecode, CapabilitiesForTheGatherer)
{
    // GPL and SMART error logging from word 87 alone, SCT from word 206, TCG from word 48.
    const tDecoded decoded = decode(words({{87, 0x4021}, {206, 0x0001}, {48, 0x4001}, {53, 0x0002}, {69, 0x0080}}));
    EXPECT_TRUE(decoded.cap.gplSupported);
    EXPECT_TRUE(decoded.cap.smartErrorLoggingSupported);
    EXPECT_TRUE(decoded.cap.sctSupported);
    EXPECT_TRUE(decoded.cap.tcgSupported);
    EXPECT_TRUE(decoded.cap.ieee1667Supported);
    // The same bits without the signature of word 87 count for nothing.
    const tDecoded unsigned87 = decode(words({{87, 0x0021}}));
    EXPECT_FALSE(unsigned87.cap.gplSupported);
    EXPECT_FALSE(unsigned87.cap.smartErrorLoggingSupported);
}

TEST(AtaIdentifyDecode, SecurityStateAndEraseTimes)
{
    const tDecoded decoded = decode(words({{128, 0x012B}, {89, 0x0050}, {90, 0x80FF}, {92, 0xFFFE}}));
    const ataSecurityStatus& security = decoded.info.ataSecurityInformation;
    EXPECT_TRUE(security.securitySupported);
    EXPECT_TRUE(security.securityEnabled);
    EXPECT_FALSE(security.securityLocked);
    EXPECT_TRUE(security.securityFrozen);
    EXPECT_TRUE(security.enhancedEraseSupported);
    EXPECT_TRUE(security.masterPasswordCapability);
    EXPECT_EQ(security.securityEraseUnitTimeMinutes, 160);
    EXPECT_TRUE(security.extendedTimeFormat);                       // word 90 bit 15
    EXPECT_EQ(security.enhancedSecurityEraseUnitTimeMinutes, 510);   // 255 x 2 in the extended format
    EXPECT_EQ(security.masterPasswordIdentifier, 0xFFFE);
}

TEST(AtaIdentifyDecode, MakerWord243OnlyForTheMakersDrives)
{
    const sim::Bytes identify = words({{243, 0x5000}});
    const tDecoded maker = decode(identify, 2);
    EXPECT_EQ(maker.info.encryptionSupport, ENCRYPTION_FULL_DISK);
    EXPECT_TRUE(maker.info.fwdlSupport.activationNeedsPowerCycle);
    const tDecoded other = decode(identify, 0);
    EXPECT_EQ(other.info.encryptionSupport, ENCRYPTION_NONE);
    EXPECT_FALSE(other.info.fwdlSupport.activationNeedsPowerCycle);
}
