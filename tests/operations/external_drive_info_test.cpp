// Merging a bridge's SCSI face with the drive behind it.
#include "drive_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace
{
void fill_Features(driveInformationSAS_SATA& info, int count, const char* prefix)
{
    for (int index = 0; index < count; ++index)
    {
        const std::string name = prefix + std::to_string(index);
        add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, name.c_str());
    }
}
} // namespace

TEST(ExternalDriveInfo, BridgeIdentityOverTheAtaDrive)
{
    auto bridge = std::make_unique<driveInformationSAS_SATA>();
    auto ata = std::make_unique<driveInformationSAS_SATA>();
    auto merged = std::make_unique<driveInformationSAS_SATA>();
    strcpy(bridge->modelNumber, "External Disk");
    strcpy(bridge->serialNumber, "BRIDGE01");
    bridge->maxLBA = 999;
    bridge->logicalSectorSize = 4096;
    bridge->rotationRate = 1;
    bridge->worldWideNameSupported = true;
    bridge->worldWideName = 0x6000C50011223344;
    bridge->worldWideNameExtensionValid = true;
    bridge->worldWideNameExtension = 0x5566778899AABBCC;
    add_Specification_To_Supported_List(bridge->specificationsSupported, &bridge->numberOfSpecificationsSupported,
                                        "SPC-4");
    strcpy(ata->modelNumber, "ZQ4000VN006-3CW101");
    ata->rotationRate = 7200;
    ata->powerOnMinutesValid = true;
    ata->powerOnMinutes = 600;
    add_Specification_To_Supported_List(ata->specificationsSupported, &ata->numberOfSpecificationsSupported, "ACS-4");

    generate_External_Drive_Information(merged.get(), bridge.get(), ata.get());
    EXPECT_STREQ(merged->modelNumber, "External Disk");
    EXPECT_STREQ(merged->serialNumber, "BRIDGE01");
    EXPECT_EQ(merged->maxLBA, 999U);
    EXPECT_EQ(merged->logicalSectorSize, 4096U);
    EXPECT_EQ(merged->rotationRate, 7200);   // the drive's own rotation stands
    EXPECT_EQ(merged->powerOnMinutes, 600U);
    EXPECT_TRUE(merged->worldWideNameSupported);   // the drive reports none: the bridge's 16-byte name
    EXPECT_EQ(merged->worldWideNameExtension, 0x5566778899AABBCCU);
    ASSERT_EQ(merged->numberOfSpecificationsSupported, 2);
    EXPECT_STREQ(merged->specificationsSupported[1], "SPC-4");

    // A full list takes nothing more.
    for (int index = 1; index < MAX_SUPPORTED_SPECIFICATIONS; ++index)
    {
        add_Specification_To_Supported_List(ata->specificationsSupported, &ata->numberOfSpecificationsSupported,
                                            "ACS");
    }
    generate_External_Drive_Information(merged.get(), bridge.get(), ata.get());
    EXPECT_EQ(merged->numberOfSpecificationsSupported, MAX_SUPPORTED_SPECIFICATIONS);
    EXPECT_STREQ(merged->specificationsSupported[MAX_SUPPORTED_SPECIFICATIONS - 1], "ACS");
}

// The bridge's capacity replaces the drive's, unknown with it: a bridge whose
// READ CAPACITY could not be read gives the merged record no last LBA, not
// the drive's nor a 0.
TEST(ExternalDriveInfo, AnUnknownBridgeCapacityStaysUnknown)
{
    auto bridge = std::make_unique<driveInformationSAS_SATA>();
    auto ata = std::make_unique<driveInformationSAS_SATA>();
    auto merged = std::make_unique<driveInformationSAS_SATA>();
    bridge->maxLBAUnknown = true;
    bridge->logicalSectorSize = 512;
    ata->maxLBA = 7814037167;
    generate_External_Drive_Information(merged.get(), bridge.get(), ata.get());
    EXPECT_TRUE(merged->maxLBAUnknown);
    EXPECT_EQ(merged->maxLBA, 0U);
    bridge->maxLBAUnknown = false;
    bridge->maxLBA = 999;
    ata->maxLBAUnknown = true;
    generate_External_Drive_Information(merged.get(), bridge.get(), ata.get());
    EXPECT_FALSE(merged->maxLBAUnknown);
    EXPECT_EQ(merged->maxLBA, 999U);
}

// Where the bridge and the drive behind it both know a capacity and differ in
// bytes (a count wrapped at 32 bits, fewer blocks than the drive holds), the
// drive's own capacity bounds the bridge's blocks; where they agree, the
// bridge's blocks stand. A bridge that names no block past LBA 0, or blocks
// of no size, gives no capacity. In the same blocks the drive's own physical
// sector and alignment stand, each known or not on its own, whatever the
// bridge said (a bridge that gave only the 10-byte form, or not both of its
// 16-byte fields, takes nothing from the drive's 4096); the bridge's stand
// where it shows other blocks.
TEST(ExternalDriveInfo, TheDrivesOwnCapacityWhereTheBridgeDisagrees)
{
    struct side
    {
        uint64_t maxLBA;
        bool unknown;
        uint32_t logical, physical;
        uint16_t alignment;
        bool physicalUnknown = false;
        bool alignmentUnknown = false;
    };
    constexpr uint64_t TOP = 7814037167;
    constexpr uint64_t NATIVE_TOP = 976754645;
    constexpr uint64_t ONE_TB = 1953525167;
    const side drive = {TOP, false, 512, 4096, 1};
    // The native maximums: the bridge's, and the drive's own 8000 sectors
    // (1000 of 4096 bytes) past its last LBA.
    constexpr uint64_t BRIDGE_NATIVE = 111;
    constexpr uint64_t DRIVE_NATIVE = TOP + 8000;
    // The merged record names the drive's alignment as the bridge's face
    // does: word 209's offset 1 in a sector of eight is lowest aligned LBA 7.
    const side driveMerged = {TOP, false, 512, 4096, 7};
    const side bridgeGeometryUnknown = {TOP, false, 512, 4096, 0, true, true};
    struct row
    {
        const char* name;
        side bridge;
        side ata;
        side merged;
        uint64_t native = BRIDGE_NATIVE;   // the two disagree: the drive's own, in the merged blocks
    } const rows[] = {
        {"the same blocks and count", bridgeGeometryUnknown, drive, driveMerged},
        {"4096-byte blocks, the same bytes", {NATIVE_TOP, false, 4096, 4096, 0}, drive,
         {NATIVE_TOP, false, 4096, 4096, 0}},
        {"wrapped at 32 bits", {3519069871, false, 512, 4096, 0, true, true}, drive, driveMerged, DRIVE_NATIVE},
        {"one block short", {TOP - 1, false, 512, 4096, 0}, drive, driveMerged, DRIVE_NATIVE},
        {"one block past", {TOP + 1, false, 512, 4096, 0}, drive, driveMerged, DRIVE_NATIVE},
        // TOP + 1 sectors of 512 bytes are NATIVE_TOP + 1 blocks of 4096; the
        // drive's native maximum 1000 blocks more.
        {"4096-byte blocks, fewer", {500000000, false, 4096, 4096, 0}, drive, {NATIVE_TOP, false, 4096, 4096, 0},
         NATIVE_TOP + 1000},
        {"last LBA 0, blocks of 0 bytes", {0, false, 0, 0, 0}, drive, {0, true, 0, 0, 0}},
        {"last LBA 0", {0, false, 512, 512, 0}, drive, {0, true, 512, 4096, 7}},
        {"blocks of 0 bytes", {TOP, false, 0, 0, 0}, drive, {0, true, 0, 0, 0}},
        {"the drive's own unknown", {3519069871, false, 512, 4096, 0}, {0, true, 512, 4096, 1},
         {3519069871, false, 512, 4096, 7}},
        {"the bridge's 10-byte form", {ONE_TB, false, 512, 512, 0}, {ONE_TB, false, 512, 4096, 0},
         {ONE_TB, false, 512, 4096, 0}},
        {"the bridge's 10-byte form, the drive's word 209 not valid", {ONE_TB, false, 512, 512, 0},
         {ONE_TB, false, 512, 4096, 0, false, true}, {ONE_TB, false, 512, 4096, 0, false, true}},
        {"the bridge's 10-byte form, no physical size from the drive", {ONE_TB, false, 512, 512, 0},
         {ONE_TB, false, 512, 512, 0, true, true}, {ONE_TB, false, 512, 512, 0, true, true}},
        // Word 209's offset without the physical size names no lowest aligned LBA.
        {"the bridge's 10-byte form, an offset without the physical size", {ONE_TB, false, 512, 512, 0},
         {ONE_TB, false, 512, 512, 1, true, false}, {ONE_TB, false, 512, 512, 0, true, true}},
        // A bridge knows the drive's sectors only from the drive.
        {"a drive from before word 106, the bridge's 16-byte form whole", {TOP, false, 512, 4096, 7},
         {TOP, false, 512, 512, 0}, {TOP, false, 512, 512, 0}},
        // In other blocks the bridge's sectors stand whole, each field known
        // or not as the bridge gave it, whatever the drive said of its own;
        // its lowest aligned LBA is already in the form the record names.
        {"4096-byte blocks, the bridge's sectors not given", {NATIVE_TOP, false, 4096, 4096, 0, true, true}, drive,
         {NATIVE_TOP, false, 4096, 4096, 0, true, true}},
        {"4096-byte blocks over a drive that gave no sectors", {NATIVE_TOP, false, 4096, 4096, 0},
         {TOP, false, 512, 512, 0, true, true}, {NATIVE_TOP, false, 4096, 4096, 0}},
        {"512-byte blocks over a 4Kn drive, lowest aligned LBA 7", {NATIVE_TOP * 8 + 7, false, 512, 4096, 7},
         {NATIVE_TOP, false, 4096, 4096, 0}, {NATIVE_TOP * 8 + 7, false, 512, 4096, 7}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto bridge = std::make_unique<driveInformationSAS_SATA>();
        auto ata = std::make_unique<driveInformationSAS_SATA>();
        auto merged = std::make_unique<driveInformationSAS_SATA>();
        const auto fill = [](driveInformationSAS_SATA& info, const side& s) {
            info.maxLBA = s.maxLBA;
            info.maxLBAUnknown = s.unknown;
            info.logicalSectorSize = s.logical;
            info.physicalSectorSize = s.physical;
            info.lowestAlignedSector = s.alignment;
            info.physicalSectorSizeUnknown = s.physicalUnknown;
            info.lowestAlignedSectorUnknown = s.alignmentUnknown;
        };
        fill(*bridge, r.bridge);
        fill(*ata, r.ata);
        bridge->nativeMaxLBA = BRIDGE_NATIVE;
        ata->nativeMaxLBA = DRIVE_NATIVE;
        generate_External_Drive_Information(merged.get(), bridge.get(), ata.get());
        EXPECT_EQ(merged->nativeMaxLBA, r.native);
        EXPECT_EQ(merged->maxLBA, r.merged.maxLBA);
        EXPECT_EQ(merged->maxLBAUnknown, r.merged.unknown);
        EXPECT_EQ(merged->logicalSectorSize, r.merged.logical);
        EXPECT_EQ(merged->physicalSectorSize, r.merged.physical);
        EXPECT_EQ(merged->lowestAlignedSector, r.merged.alignment);
        EXPECT_EQ(merged->physicalSectorSizeUnknown, r.merged.physicalUnknown);
        EXPECT_EQ(merged->lowestAlignedSectorUnknown, r.merged.alignmentUnknown);
    }
    // A native maximum the drive could not tell (all ones) stays not
    // reported in the bridge's other blocks, as one of 0 does.
    for (const uint64_t untold : {UINT64_MAX, UINT64_C(0)})
    {
        SCOPED_TRACE(untold);
        auto bridge = std::make_unique<driveInformationSAS_SATA>();
        auto ata = std::make_unique<driveInformationSAS_SATA>();
        auto merged = std::make_unique<driveInformationSAS_SATA>();
        bridge->maxLBA = 500000000;
        bridge->logicalSectorSize = 4096;
        bridge->nativeMaxLBA = BRIDGE_NATIVE;
        ata->maxLBA = TOP;
        ata->logicalSectorSize = 512;
        ata->nativeMaxLBA = untold;
        generate_External_Drive_Information(merged.get(), bridge.get(), ata.get());
        EXPECT_EQ(merged->maxLBA, NATIVE_TOP);
        EXPECT_EQ(merged->nativeMaxLBA, untold);
    }
}

TEST(ExternalDriveInfo, NvmeHealthOverTheBridge)
{
    auto bridge = std::make_unique<driveInformationSAS_SATA>();
    auto nvme = std::make_unique<driveInformationNVMe>();
    auto merged = std::make_unique<driveInformationSAS_SATA>();
    bridge->powerOnMinutesValid = true;
    bridge->powerOnMinutes = 5;
    bridge->smartStatus = 2;
    nvme->smartData.valid = true;
    nvme->smartData.compositeTemperatureKelvin = 300;
    nvme->smartData.powerOnHoursAsDouble = 10;
    nvme->smartData.dataUnitsReadAsDouble = 2;
    nvme->smartData.percentageUsed = 3;
    nvme->namespaceData.valid = true;
    nvme->namespaceData.logicalBlockSize = 512;
    nvme->dstInfo.dstInfoValid = true;
    nvme->dstInfo.testPowerOnHours = 7;
    nvme->controllerData.longDSTTimeMinutes = 30;
    nvme->controllerData.majorVersion = 1;
    nvme->controllerData.minorVersion = 4;
    generate_External_NVMe_Drive_Information(merged.get(), bridge.get(), nvme.get());
    EXPECT_EQ(merged->temperatureData.currentTemperature, 27);
    EXPECT_EQ(merged->powerOnMinutes, 600U);
    EXPECT_EQ(merged->totalBytesRead, 2U * 512 * 1000);
    EXPECT_EQ(merged->totalLBAsRead, 2U * 1000);
    EXPECT_DOUBLE_EQ(merged->percentEnduranceUsed, 3);
    EXPECT_EQ(merged->smartStatus, 0);
    EXPECT_EQ(merged->dstInfo.testPowerOnHours, 7U);
    EXPECT_EQ(merged->longDSTTimeMinutes, 30U);
    ASSERT_EQ(merged->numberOfSpecificationsSupported, 1);
    EXPECT_STREQ(merged->specificationsSupported[0], "NVMe 1.4.0\n");

    // Without valid health data the bridge's values stand; the self-test still comes over.
    nvme->smartData.valid = false;
    generate_External_NVMe_Drive_Information(merged.get(), bridge.get(), nvme.get());
    EXPECT_EQ(merged->powerOnMinutes, 5U);
    EXPECT_EQ(merged->smartStatus, 2);
    EXPECT_EQ(merged->dstInfo.testPowerOnHours, 7U);
}

// The block counts are in the namespace's own blocks: 4 units read are
// 2048000 bytes, 8 written 4096000. Without a readable namespace there is no
// block size: the bytes stand, the block counts stay unknown.
TEST(ExternalDriveInfo, BlockCountsInTheNamespacesOwnBlocks)
{
    const struct
    {
        const char* name;
        bool namespaceRead;
        uint32_t blockSize;
        uint64_t blocksRead;
        uint64_t blocksWritten;
    } rows[] = {
        {"namespace not read", false, 0, 0, 0},
        {"512-byte blocks", true, 512, 4000, 8000},
        {"4096-byte blocks", true, 4096, 500, 1000},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto bridge = std::make_unique<driveInformationSAS_SATA>();
        auto nvme = std::make_unique<driveInformationNVMe>();
        auto merged = std::make_unique<driveInformationSAS_SATA>();
        nvme->smartData.valid = true;
        nvme->smartData.dataUnitsReadAsDouble = 4;
        nvme->smartData.dataUnitsWrittenAsDouble = 8;
        nvme->namespaceData.valid = row.namespaceRead;
        nvme->namespaceData.logicalBlockSize = row.blockSize;
        generate_External_NVMe_Drive_Information(merged.get(), bridge.get(), nvme.get());
        EXPECT_EQ(merged->totalBytesRead, 4U * 512 * 1000);
        EXPECT_EQ(merged->totalBytesWritten, 8U * 512 * 1000);
        EXPECT_EQ(merged->totalLBAsRead, row.blocksRead);
        EXPECT_EQ(merged->totalLBAsWritten, row.blocksWritten);
    }
}

TEST(ExternalDriveInfo, FeaturesFillOnlyTheRoomLeft)
{
    auto bridge = std::make_unique<driveInformationSAS_SATA>();
    auto nvme = std::make_unique<driveInformationNVMe>();
    auto merged = std::make_unique<driveInformationSAS_SATA>();
    fill_Features(*bridge, 55, "bridge ");
    const char* controllerFeatures[] = {"Format NVM", "Firmware Update", "c3", "c4", "c5", "c6", "c7", "c8"};
    for (const char* name : controllerFeatures)
    {
        add_Feature_To_Supported_List(nvme->controllerData.controllerFeaturesSupported,
                                      &nvme->controllerData.numberOfControllerFeatures, name);
    }
    nvme->namespaceData.valid = true;
    add_Feature_To_Supported_List(nvme->namespaceData.namespaceFeaturesSupported,
                                  &nvme->namespaceData.numberOfNamespaceFeatures, "Dataset Management");
    generate_External_NVMe_Drive_Information(merged.get(), bridge.get(), nvme.get());
    ASSERT_EQ(merged->numberOfFeaturesSupported, MAX_SUPPORTED_FEATURES);
    EXPECT_STREQ(merged->featuresSupported[55], "Format NVM");
    EXPECT_STREQ(merged->featuresSupported[59], "c5");
    EXPECT_TRUE(merged->fwdlSupport.downloadSupported);
    EXPECT_TRUE(merged->fwdlSupport.deferredSupported);
}

// What the NVMe health log holds no reading of (a temperature of FFFFh or 0 K,
// a counter of all ones) leaves the bridge's own answer standing; a
// temperature too hot for the record's 16-bit Celsius is none it can hold.
TEST(ExternalDriveInfo, NvmeFieldsWithoutAReadingLeaveTheBridgesAnswer)
{
    struct Row
    {
        const char* what;
        std::function<void(nvmeHealthInformation&)> change;
        uint64_t minutes;
        int temperature;
        uint64_t bytesRead;
        uint64_t blocksRead;
        uint64_t bytesWritten;
    };
    // The bridge: 5 minutes, 33 C, 1000 bytes read in 2 blocks, 3000 bytes
    // written. The drive: 10 hours, 300 K, 2 units read, 4 written.
    const Row rows[] = {
        {"every field a reading", [](nvmeHealthInformation&) {}, 600, 27, 1024000, 2000, 2048000},
        {"hours unknown", [](nvmeHealthInformation& h) { h.powerOnHoursUnknown = true; }, 5, 27, 1024000, 2000,
         2048000},
        {"temperature unknown", [](nvmeHealthInformation& h) { h.compositeTemperatureUnknown = true; }, 600, 33,
         1024000, 2000, 2048000},
        {"units read unknown", [](nvmeHealthInformation& h) { h.dataUnitsReadUnknown = true; }, 600, 27, 1000, 2,
         2048000},
        {"units written unknown", [](nvmeHealthInformation& h) { h.dataUnitsWrittenUnknown = true; }, 600, 27,
         1024000, 2000, 3000},
        // 33040 K is 32767 C, the most the record holds; 33041 K is past it.
        {"33040 K", [](nvmeHealthInformation& h) { h.compositeTemperatureKelvin = 33040; }, 600, 32767, 1024000,
         2000, 2048000},
        {"33041 K", [](nvmeHealthInformation& h) { h.compositeTemperatureKelvin = 33041; }, 600, 33, 1024000, 2000,
         2048000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto bridge = std::make_unique<driveInformationSAS_SATA>();
        auto nvme = std::make_unique<driveInformationNVMe>();
        auto merged = std::make_unique<driveInformationSAS_SATA>();
        bridge->powerOnMinutesValid = true;
        bridge->powerOnMinutes = 5;
        bridge->temperatureData.temperatureDataValid = true;
        bridge->temperatureData.currentTemperature = 33;
        bridge->totalBytesRead = 1000;
        bridge->totalLBAsRead = 2;
        bridge->totalBytesWritten = 3000;
        nvme->smartData.valid = true;
        nvme->smartData.compositeTemperatureKelvin = 300;
        nvme->smartData.powerOnHoursAsDouble = 10;
        nvme->smartData.dataUnitsReadAsDouble = 2;
        nvme->smartData.dataUnitsWrittenAsDouble = 4;
        nvme->namespaceData.valid = true;
        nvme->namespaceData.logicalBlockSize = 512;
        row.change(nvme->smartData);
        generate_External_NVMe_Drive_Information(merged.get(), bridge.get(), nvme.get());
        EXPECT_TRUE(merged->powerOnMinutesValid);
        EXPECT_EQ(merged->powerOnMinutes, row.minutes);
        EXPECT_TRUE(merged->temperatureData.temperatureDataValid);
        EXPECT_EQ(merged->temperatureData.currentTemperature, row.temperature);
        EXPECT_EQ(merged->totalBytesRead, row.bytesRead);
        EXPECT_EQ(merged->totalLBAsRead, row.blocksRead);
        EXPECT_EQ(merged->totalBytesWritten, row.bytesWritten);
    }
    // Neither the drive nor the bridge has a temperature: none.
    auto bridge = std::make_unique<driveInformationSAS_SATA>();
    auto nvme = std::make_unique<driveInformationNVMe>();
    auto merged = std::make_unique<driveInformationSAS_SATA>();
    nvme->smartData.valid = true;
    nvme->smartData.compositeTemperatureKelvin = 0xFFFF;
    nvme->smartData.compositeTemperatureUnknown = true;
    generate_External_NVMe_Drive_Information(merged.get(), bridge.get(), nvme.get());
    EXPECT_FALSE(merged->temperatureData.temperatureDataValid);
}
