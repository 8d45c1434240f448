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
        EXPECT_EQ(specifications(decoded.info), std::vector<std::string>{"ATA-1 or Pre-ATA"});
        EXPECT_TRUE(features(decoded.info).empty());
        EXPECT_FALSE(decoded.info.interfaceSpeedInfo.speedIsValid);
        EXPECT_STREQ(decoded.info.modelNumber, "");
    }
}

TEST(AtaIdentifyDecode, CapacityTakesThe48BitCountOnlyBeyondThe28BitLimit)
{
    struct
    {
        uint32_t lba28;
        uint64_t lba48;
        uint64_t expectedMaxLBA;
    } const cases[] = {
        {0x0FFFFFFF, 7814037168, 7814037167},   // 28-bit count saturated: the 48-bit count holds
        {0x0FFFFFFE, 7814037168, 0x0FFFFFFD},   // below the limit the 28-bit count stands
        {1000, 0, 999},
    };
    for (const auto& row : cases)
    {
        sim::Bytes identify = words({{49, 0x0200}});   // LBA supported
        sim::set_Identify_Word(identify, 60, static_cast<uint16_t>(row.lba28));
        sim::set_Identify_Word(identify, 61, static_cast<uint16_t>(row.lba28 >> 16));
        for (size_t word = 0; word < 4; ++word)
        {
            sim::set_Identify_Word(identify, 100 + word, static_cast<uint16_t>(row.lba48 >> (16 * word)));
        }
        EXPECT_EQ(decode(identify).info.maxLBA, row.expectedMaxLBA) << row.lba28;
    }
}

TEST(AtaIdentifyDecode, SectorSizesFromWord106)
{
    // 512-byte logical sectors, 2^3 per physical sector.
    EXPECT_EQ(decode(words({{106, 0x6003}})).info.physicalSectorSize, 4096U);
    // 4096-byte logical sectors: words 117-118 count 16-bit words.
    const tDecoded large = decode(words({{106, 0x5000}, {117, 0x0800}, {118, 0x0000}}));
    EXPECT_EQ(large.info.logicalSectorSize, 4096U);
    EXPECT_EQ(large.info.physicalSectorSize, 4096U);
    // A logical size the drive states as 0 keeps 512: nothing later divides by 0.
    const tDecoded zero = decode(words({{106, 0x5000}, {117, 0x0000}, {118, 0x0000}}));
    EXPECT_EQ(zero.info.logicalSectorSize, 512U);
    // Without the word's signature the default sizes stand.
    EXPECT_EQ(decode(words({{106, 0x2003}})).info.physicalSectorSize, 512U);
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
