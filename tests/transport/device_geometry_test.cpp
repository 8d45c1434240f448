// The capacity and the sector geometry: each source's rule (READ CAPACITY's
// two forms, IDENTIFY words 106, 117-118 and 209, an NVMe namespace) at its
// thresholds, and the one decision of the device record's fields from the
// sources, each field known or unknown on its own: a drive of its own beside
// a translator's READ CAPACITY, a drive behind a bridge (agreeing, wrapped,
// short, translating block sizes, giving only the 10-byte form, not asked at
// all), and the line that says where the two disagree.
#include "device_geometry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace
{
constexpr uint64_t TOP = 7814037167;          // the last LBA of a 4 TB drive of 512-byte sectors
constexpr uint64_t NATIVE_TOP = 976754645;    // the same drive in 4096-byte sectors
constexpr uint64_t WRAPPED = 3519069871;      // TOP + 1 past 2^32, less one: a count wrapped at 32 bits
constexpr uint64_t ONE_TB = 1953525167;       // the last LBA of a 1 TB drive of 512-byte sectors

// What a source says: a capacity (or none), its blocks, then each geometry
// field (nullopt: not known).
struct tSays
{
    std::optional<uint64_t> lastLBA;
    uint32_t logical = 0;
    std::optional<uint32_t> physical;
    std::optional<uint16_t> alignment;
    bool implied = false;
};

tGeometryAnswer answer(const tSays& says)
{
    tGeometryAnswer a{};
    a.given = true;
    a.lastLBAKnown = says.lastLBA.has_value();
    a.lastLBA = says.lastLBA.value_or(0);
    a.logicalBlockSize = says.logical;
    a.physicalKnown = says.physical.has_value();
    a.physicalBlockSize = says.physical.value_or(0);
    a.alignmentKnown = says.alignment.has_value();
    a.sectorAlignment = says.alignment.value_or(0);
    a.geometryImplied = says.implied;
    return a;
}

// The drive's own: a 4 TB 512e drive, LBA 0 one into its physical sector.
const tSays DRIVE_512E = {TOP, 512, 4096, 1};

void expect_Says(const tGeometryAnswer& a, const tSays& expected)
{
    EXPECT_TRUE(a.given);
    EXPECT_EQ(a.lastLBAKnown, expected.lastLBA.has_value());
    EXPECT_EQ(a.lastLBA, expected.lastLBA.value_or(0));
    EXPECT_EQ(a.logicalBlockSize, expected.logical);
    EXPECT_EQ(a.physicalKnown, expected.physical.has_value());
    if (expected.physical.has_value())
    {
        EXPECT_EQ(a.physicalBlockSize, *expected.physical);
    }
    EXPECT_EQ(a.alignmentKnown, expected.alignment.has_value());
    if (expected.alignment.has_value())
    {
        EXPECT_EQ(a.sectorAlignment, *expected.alignment);
    }
    EXPECT_EQ(a.geometryImplied, expected.implied);
}

// A record's fields (the device's own, or the bridged drive's) as it holds them.
void expect_Fields(const tGeometryFields& fields, const tSays& expected)
{
    EXPECT_EQ(fields.lastLBAUnknown, !expected.lastLBA.has_value());
    EXPECT_EQ(fields.lastLBA, expected.lastLBA.value_or(0));
    EXPECT_EQ(fields.logicalBlockSize, expected.logical);
    EXPECT_EQ(fields.physicalBlockSizeUnknown, !expected.physical.has_value());
    // Unknown: the logical size and 0 stand in, holding no value.
    EXPECT_EQ(fields.physicalBlockSize, expected.physical.value_or(expected.logical));
    EXPECT_EQ(fields.alignmentUnknown, !expected.alignment.has_value());
    EXPECT_EQ(fields.alignment, expected.alignment.value_or(0));
}

void expect_Device(tDriveInfo& info, const tSays& expected)
{
    expect_Fields({info.deviceMaxLBAUnknown, info.deviceMaxLBA, info.deviceBlockSize, info.physicalBlockSizeUnknown,
                   info.devicePhysicalBlockSize, info.sectorAlignmentUnknown, info.sectorAlignment},
                  expected);
}

void expect_Child(bridgeInfo& child, const tSays& expected)
{
    expect_Fields({child.childDeviceMaxLBAUnknown, child.childDeviceMaxLBA, child.childDeviceBlockSize,
                   child.childPhysicalBlockSizeUnknown, child.childDevicePhysicalBlockSize,
                   child.childSectorAlignmentUnknown, child.childSectorAlignment},
                  expected);
}

readCapacityAnswer ten_Byte(uint64_t lastLBA, uint32_t logical)
{
    readCapacityAnswer a{};
    a.capacityReturned = true;
    a.maxLBA = lastLBA;
    a.logicalBlockSize = logical;
    a.capacityNamed = lastLBA != 0 && lastLBA != 0xFFFFFFFF && logical != 0;
    return a;
}

// A 16-byte answer: the capacity, then the exponent and lowest aligned LBA
// when they came back.
readCapacityAnswer sixteen_Byte(uint64_t lastLBA, uint32_t logical, std::optional<uint8_t> exponent,
                                std::optional<uint16_t> lowestAligned)
{
    readCapacityAnswer a{};
    a.capacityReturned = true;
    a.maxLBA = lastLBA;
    a.logicalBlockSize = logical;
    a.capacityNamed = lastLBA != 0 && lastLBA != UINT64_MAX && logical != 0;
    a.exponentReturned = exponent.has_value();
    a.physicalBlockExponent = exponent.value_or(0);
    a.alignmentReturned = lowestAligned.has_value();
    a.lowestAlignedLBA = lowestAligned.value_or(0);
    return a;
}
} // namespace

// The two forms: the 16-byte answer's geometry only whole (its exponent and
// lowest aligned LBA 7, read as LBA 0 one block into its sector, or neither);
// the 10-byte form alone implies one block per physical block at LBA 0, and
// a 16-byte answer without a capacity of its own beside it leaves the
// geometry unsaid; no capacity keeps the first block length named.
TEST(DeviceGeometry, ReadCapacityFormsEachByTheirOwnFields)
{
    struct Row
    {
        const char* name;
        std::optional<readCapacityAnswer> ten;
        std::optional<readCapacityAnswer> sixteen;
        tSays says;
    };
    const Row rows[] = {
        {"16-byte whole", std::nullopt, sixteen_Byte(TOP, 512, 3, 7), {TOP, 512, 4096, 1}},
        {"16-byte whole, exponent 0", std::nullopt, sixteen_Byte(TOP, 512, 0, 0), {TOP, 512, 512, 0}},
        {"16-byte without the lowest aligned LBA", std::nullopt, sixteen_Byte(TOP, 512, 3, std::nullopt),
         {TOP, 512, std::nullopt, std::nullopt}},
        {"16-byte without the exponent", std::nullopt, sixteen_Byte(TOP, 512, std::nullopt, 7),
         {TOP, 512, std::nullopt, std::nullopt}},
        // 2^31-byte blocks: twice that is past 32 bits, the block itself is not.
        {"16-byte, a physical sector of 2^32 bytes", std::nullopt, sixteen_Byte(5, 0x80000000, 1, 0),
         {5, 0x80000000, std::nullopt, std::nullopt}},
        {"16-byte, a physical sector of 2^31 bytes", std::nullopt, sixteen_Byte(5, 0x80000000, 0, 0),
         {5, 0x80000000, 0x80000000, 0}},
        {"16-byte, blocks and physical sectors of 2^32 - 1 bytes", std::nullopt, sixteen_Byte(5, 0xFFFFFFFF, 0, 0),
         {5, 0xFFFFFFFF, 0xFFFFFFFF, 0}},
        {"10-byte alone", ten_Byte(ONE_TB, 512), std::nullopt, {ONE_TB, 512, 512, 0, true}},
        {"10-byte beside a 16-byte answer naming LBA 0", ten_Byte(ONE_TB, 512), sixteen_Byte(0, 512, 3, 0),
         {ONE_TB, 512, std::nullopt, std::nullopt}},
        {"10-byte FFFFFFFFh, 16-byte whole", ten_Byte(0xFFFFFFFF, 512), sixteen_Byte(TOP, 512, 3, 7),
         {TOP, 512, 4096, 1}},
        {"10-byte FFFFFFFFh alone", ten_Byte(0xFFFFFFFF, 512), std::nullopt,
         {std::nullopt, 512, std::nullopt, std::nullopt}},
        {"neither, the 16-byte block length kept", std::nullopt, sixteen_Byte(UINT64_MAX, 4096, 0, 0),
         {std::nullopt, 4096, std::nullopt, std::nullopt}},
        {"nothing answered", std::nullopt, std::nullopt, {std::nullopt, 0, std::nullopt, std::nullopt}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        expect_Says(read_Capacity_Geometry(row.ten ? &*row.ten : nullptr, row.sixteen ? &*row.sixteen : nullptr),
                    row.says);
    }
}

// Word 106 gives the physical size, word 209 the alignment, each alone; a
// word 106 that is not valid (0000h, FFFFh, or without bits 15:14 = 01b) is
// a drive from before it: 512-byte sectors, one per physical sector at 0
// (implied). A logical size words 117-118 give only inside 512 bytes ..
// 16 MiB; a physical size only where it fits 32 bits; one logical sector per
// physical needs no word 209.
TEST(DeviceGeometry, IdentifyWordsEachGiveTheirOwnField)
{
    struct Row
    {
        const char* name;
        uint16_t word106;
        uint32_t words117To118;
        uint16_t word209;
        tSays says;
    };
    constexpr uint32_t WORDS_16_MIB = 0x00800000;
    const Row rows[] = {
        {"512e, LBA 0 at the start", 0x6003, 0, 0x4000, {std::nullopt, 512, 4096, 0}},
        {"512e, LBA 0 one into its sector", 0x6003, 0, 0x4001, {std::nullopt, 512, 4096, 1}},
        {"512e, word 209 not valid", 0x6003, 0, 0x0000, {std::nullopt, 512, 4096, std::nullopt}},
        {"512e, word 209 all ones", 0x6003, 0, 0xFFFF, {std::nullopt, 512, 4096, std::nullopt}},
        {"512e, word 209 without bit 14", 0x6003, 0, 0x0001, {std::nullopt, 512, 4096, std::nullopt}},
        {"512e, word 209 with bit 15", 0x6003, 0, 0xC001, {std::nullopt, 512, 4096, std::nullopt}},
        {"word 209 bits 13-0 only", 0x6003, 0, 0x7FFF, {std::nullopt, 512, 4096, 0x3FFF}},
        {"exponent 1", 0x6001, 0, 0x0000, {std::nullopt, 512, 1024, std::nullopt}},
        {"exponent 0: one per physical, no word 209 needed", 0x6000, 0, 0x0000, {std::nullopt, 512, 512, 0}},
        {"bits 3-0 without bit 13", 0x4003, 0, 0x0000, {std::nullopt, 512, 512, 0}},
        {"one per physical, word 209 given", 0x4000, 0, 0x4002, {std::nullopt, 512, 512, 2}},
        {"word 106 zero", 0x0000, 0, 0x4001, {std::nullopt, 512, 512, 0, true}},
        {"word 106 all ones", 0xFFFF, 0, 0x4001, {std::nullopt, 512, 512, 0, true}},
        {"word 106 without bit 14", 0x2003, 0x0800, 0x4001, {std::nullopt, 512, 512, 0, true}},
        {"word 106 with bit 15", 0xE003, 0x0800, 0x4001, {std::nullopt, 512, 512, 0, true}},
        {"4Kn", 0x5000, 0x0800, 0x0000, {std::nullopt, 4096, 4096, 0}},
        {"long sector of 512 bytes", 0x5000, 0x0100, 0x0000, {std::nullopt, 512, 512, 0}},
        {"long sector of 510 bytes: no size", 0x5000, 0x00FF, 0x4000, {std::nullopt, 0, std::nullopt, std::nullopt}},
        {"long sector of 16 MiB", 0x5000, WORDS_16_MIB, 0x0000, {std::nullopt, 16777216, 16777216, 0}},
        {"long sector of 16 MiB + 2: no size", 0x5000, WORDS_16_MIB + 1, 0x4000,
         {std::nullopt, 0, std::nullopt, std::nullopt}},
        {"long sector without its length", 0x7003, 0, 0x4001, {std::nullopt, 0, std::nullopt, std::nullopt}},
        {"physical 2^31 bytes", 0x7007, WORDS_16_MIB, 0x4000, {std::nullopt, 16777216, 0x80000000, 0}},
        {"physical 2^32 bytes: no size, word 209 still the alignment", 0x7008, WORDS_16_MIB, 0x4001,
         {std::nullopt, 16777216, std::nullopt, 1}},
        {"physical 2^32 bytes without word 209", 0x7008, WORDS_16_MIB, 0x0000,
         {std::nullopt, 16777216, std::nullopt, std::nullopt}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        expect_Says(identify_Sector_Geometry(row.word106, row.words117To118, row.word209), row.says);
    }
}

// The count the words give into a last LBA: an LBA drive's count less one,
// a drive addressed by CHS alone its count itself; no count, or no logical
// size to put it in bytes, is no capacity.
TEST(DeviceGeometry, IdentifyCapacityFromItsCount)
{
    struct Row
    {
        const char* name;
        uint16_t word106;
        uint64_t sectors;
        bool chs;
        std::optional<uint64_t> lastLBA;
    };
    const Row rows[] = {
        {"an LBA count", 0x6003, TOP + 1, false, TOP},
        {"one sector", 0x6003, 1, false, 0},
        {"no count", 0x6003, 0, false, std::nullopt},
        {"CHS alone", 0x0000, 1008000, true, 1008000},
        {"CHS alone, no count", 0x0000, 0, true, std::nullopt},
        {"a count in sectors of no size", 0x5000, TOP + 1, false, std::nullopt},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const tGeometryAnswer a = identify_Geometry(row.word106, 0, 0x4000, row.sectors, row.chs);
        EXPECT_EQ(a.lastLBAKnown, row.lastLBA.has_value());
        EXPECT_EQ(a.lastLBA, row.lastLBA.value_or(0));
    }
}

// A namespace: its size less one and its block size, one block per physical
// block implied; a size of 0 names no capacity, a block size of 0 nothing.
TEST(DeviceGeometry, NamespaceSizeAndBlock)
{
    expect_Says(namespace_Geometry(TOP + 1, 512), {TOP, 512, 512, 0, true});
    expect_Says(namespace_Geometry(1, 4096), {0, 4096, 4096, 0, true});
    expect_Says(namespace_Geometry(0, 512), {std::nullopt, 512, 512, 0, true});
    expect_Says(namespace_Geometry(TOP + 1, 0), {std::nullopt, 0, std::nullopt, std::nullopt});
}

// The decision from the sources. Behind a bridge (bridge_info valid) the
// drive's own answer fills the child's fields and the device's are the
// bridge's blocks, bounded by the drive's bytes, with the drive's own
// geometry in the same blocks, known or not; a bridge not asked gives the
// drive's own answer. A drive of its own takes from a translator's READ
// CAPACITY only a capacity it left out. The line that says where bridge and drive disagree, at
// verbosity 1.
TEST(DeviceGeometry, OneDecisionFromEverySource)
{
    const std::string wrapLine = "The bridge reports a last LBA of 3519069871 in 512-byte blocks; the drive behind "
                                 "it reports 7814037167 in 512-byte sectors: the drive's own capacity bounds its "
                                 "LBAs.\n";
    const tSays nothing = {std::nullopt, 0, std::nullopt, std::nullopt};
    const tSays tenByte1TB = {ONE_TB, 512, 512, 0, true};
    const tSays drive1TB = {ONE_TB, 512, 4096, 0};
    struct Row
    {
        const char* name;
        bool bridged;
        std::optional<tSays> readCapacity;   // nullopt: not asked
        std::optional<tSays> drive;          // nullopt: no drive answer read
        tSays device;
        bool disagreeLine;
    };
    const Row rows[] = {
        // Behind a bridge.
        {"agreeing", true, tSays{TOP, 512, 4096, 1}, DRIVE_512E, DRIVE_512E, false},
        {"wrapped at 32 bits", true, tSays{WRAPPED, 512, 4096, 0}, DRIVE_512E, DRIVE_512E, true},
        {"one block short", true, tSays{TOP - 1, 512, 4096, 1}, DRIVE_512E, DRIVE_512E, true},
        {"one block past", true, tSays{TOP + 1, 512, 4096, 1}, DRIVE_512E, DRIVE_512E, true},
        {"the bridge names no capacity", true, tSays{std::nullopt, 512, std::nullopt, std::nullopt}, DRIVE_512E,
         {std::nullopt, 512, 4096, 1}, false},
        {"the bridge names nothing", true, nothing, DRIVE_512E, nothing, false},
        {"the drive's own capacity unknown", true, tSays{WRAPPED, 512, 4096, 0},
         tSays{std::nullopt, 512, 4096, 1}, {WRAPPED, 512, 4096, 1}, false},
        {"the drive's sectors of no size", true, tSays{WRAPPED, 512, 4096, 0}, nothing, {WRAPPED, 512, 4096, 0},
         false},
        {"a drive smaller than one bridge block", true, tSays{NATIVE_TOP, 4096, 4096, 0},
         tSays{6, 512, 4096, 0}, {std::nullopt, 4096, 4096, 0}, true},
        // A bridge with only the 10-byte form: the drive's own geometry stands.
        {"10-byte form, the drive's 4096 at 0", true, tenByte1TB, drive1TB, drive1TB, false},
        {"10-byte form, the drive's word 209 not valid", true, tenByte1TB, tSays{ONE_TB, 512, 4096, std::nullopt},
         {ONE_TB, 512, 4096, std::nullopt}, false},
        {"10-byte form, no physical size from either", true, tenByte1TB,
         tSays{ONE_TB, 512, std::nullopt, std::nullopt}, {ONE_TB, 512, std::nullopt, std::nullopt}, false},
        {"10-byte form, the drive from before word 106", true, tenByte1TB, tSays{ONE_TB, 512, 512, 0, true},
         tenByte1TB, false},
        // A bridge knows the drive's sectors only from the drive: the drive's own stand.
        {"16-byte whole beside a drive from before word 106", true, tSays{TOP, 512, 4096, 1},
         tSays{TOP, 512, 512, 0, true}, {TOP, 512, 512, 0, true}, false},
        {"16-byte whole beside the drive's own other alignment", true, tSays{TOP, 512, 4096, 1},
         tSays{TOP, 512, 4096, 2}, {TOP, 512, 4096, 2}, false},
        {"16-byte geometry unknown beside the drive's", true, tSays{TOP, 512, std::nullopt, std::nullopt},
         DRIVE_512E, DRIVE_512E, false},
        {"16-byte whole beside the drive's word 209 not valid", true, tSays{TOP, 512, 4096, 0},
         tSays{TOP, 512, 4096, std::nullopt}, {TOP, 512, 4096, std::nullopt}, false},
        // A bridge that shows other blocks: its own geometry, in its blocks.
        {"4096-byte blocks over a 512e drive", true, tSays{NATIVE_TOP, 4096, 4096, 0}, DRIVE_512E,
         {NATIVE_TOP, 4096, 4096, 0}, false},
        {"4096-byte blocks, fewer", true, tSays{500000000, 4096, 4096, 0}, DRIVE_512E,
         {NATIVE_TOP, 4096, 4096, 0}, true},
        {"512-byte blocks over a 4Kn drive", true, tSays{TOP, 512, 512, 0, true},
         tSays{NATIVE_TOP, 4096, 4096, 0}, {TOP, 512, 512, 0, true}, false},
        // The fast and serial levels ask no READ CAPACITY: the bridge's
        // blocks are unknown, whatever the drive's own.
        {"the bridge not asked", true, std::nullopt, DRIVE_512E, nothing, false},
        {"the bridge not asked, the drive's word 209 not valid", true, std::nullopt,
         tSays{TOP, 512, 4096, std::nullopt}, nothing, false},
        // A drive of its own beside a translator's READ CAPACITY.
        {"own drive beside a READ CAPACITY that named none", false,
         tSays{std::nullopt, 512, std::nullopt, std::nullopt}, DRIVE_512E, DRIVE_512E, false},
        {"own drive beside a wrapped READ CAPACITY", false, tSays{WRAPPED, 512, 4096, 0}, DRIVE_512E, DRIVE_512E,
         false},
        {"own drive without a count beside a READ CAPACITY", false, tSays{TOP, 512, 4096, 1},
         tSays{std::nullopt, 512, 4096, 1}, DRIVE_512E, false},
        {"own drive in other blocks without a count", false, tSays{TOP, 512, 4096, 1},
         tSays{std::nullopt, 4096, 4096, 0}, {std::nullopt, 4096, 4096, 0}, false},
        {"own drive from before word 106 beside a whole 16-byte answer", false, tSays{TOP, 512, 4096, 1},
         tSays{TOP, 512, 512, 0, true}, {TOP, 512, 512, 0, true}, false},
        {"own drive without word 209 beside a whole 16-byte answer", false, tSays{TOP, 512, 4096, 1},
         tSays{TOP, 512, 4096, std::nullopt}, {TOP, 512, 4096, std::nullopt}, false},
        {"own drive, no READ CAPACITY", false, std::nullopt, DRIVE_512E, DRIVE_512E, false},
        {"a SCSI drive alone", false, tSays{TOP, 512, 4096, 1}, std::nullopt, {TOP, 512, 4096, 1}, false},
        {"nothing read", false, std::nullopt, std::nullopt, nothing, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto device = std::make_unique<tDevice>();
        tDriveInfo& info = device->drive_info;
        // A record that held other values: every field is decided anew.
        info.deviceMaxLBA = 12345;
        info.devicePhysicalBlockSize = 8192;
        info.sectorAlignment = 5;
        info.bridge_info.isValid = row.bridged;
        if (row.readCapacity)
        {
            info.geometrySources.readCapacity = answer(*row.readCapacity);
        }
        if (row.drive)
        {
            info.geometrySources.drive = answer(*row.drive);
        }
        decide_Capacity_And_Geometry(device.get());
        expect_Device(info, row.device);
        if (row.bridged && row.drive)
        {
            expect_Child(info.bridge_info, *row.drive);
        }
        for (const uint32_t verbosity : {0U, 1U})
        {
            device->verbosityLevel = verbosity;
            testing::internal::CaptureStdout();
            report_Bridge_Capacity_Disagreement(device.get());
            const std::string said = testing::internal::GetCapturedStdout();
            EXPECT_EQ(!said.empty(), row.disagreeLine && verbosity == 1) << said;
            if (row.readCapacity && row.readCapacity->lastLBA == WRAPPED && row.disagreeLine && verbosity == 1)
            {
                EXPECT_EQ(said, wrapLine);
            }
        }
    }
    decide_Capacity_And_Geometry(nullptr);
    report_Bridge_Capacity_Disagreement(nullptr);
}

// A changed maximum read back: the source takes the new last LBA and the
// decision runs again (behind a bridge the drive's own bounds the device's);
// a record no source filled takes it in the device's own field.
TEST(DeviceGeometry, ReadBacksDecideAgain)
{
    auto device = std::make_unique<tDevice>();
    tDriveInfo& info = device->drive_info;
    info.bridge_info.isValid = true;
    info.geometrySources.readCapacity = answer({TOP, 512, 4096, 1});
    info.geometrySources.drive = answer(DRIVE_512E);
    decide_Capacity_And_Geometry(device.get());
    record_Drive_Last_LBA(device.get(), 999999);
    EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, 999999U);
    EXPECT_EQ(info.deviceMaxLBA, 999999U);   // the bridge's larger figure bounded by the drive's
    // The bridge shows one block fewer than the drive: the drive's own still bounds the LBAs.
    record_Read_Capacity_Last_LBA(device.get(), 999998);
    EXPECT_EQ(info.geometrySources.readCapacity.lastLBA, 999998U);
    EXPECT_EQ(info.deviceMaxLBA, 999999U);
    // Without a drive answer the READ CAPACITY read back is the device's.
    info.bridge_info.isValid = false;
    info.geometrySources.drive = tGeometryAnswer{};
    record_Read_Capacity_Last_LBA(device.get(), 999997);
    EXPECT_EQ(info.deviceMaxLBA, 999997U);

    // A record assembled by hand (4Kn, no source filled) keeps its sectors.
    auto byHand = std::make_unique<tDevice>();
    byHand->drive_info.deviceMaxLBAUnknown = true;
    byHand->drive_info.deviceBlockSize = 4096;
    byHand->drive_info.devicePhysicalBlockSize = 4096;
    record_Read_Capacity_Last_LBA(byHand.get(), 4242);
    EXPECT_EQ(byHand->drive_info.deviceMaxLBA, 4242U);
    EXPECT_FALSE(byHand->drive_info.deviceMaxLBAUnknown);
    record_Drive_Last_LBA(byHand.get(), 4241);
    EXPECT_EQ(byHand->drive_info.deviceMaxLBA, 4241U);
    EXPECT_EQ(byHand->drive_info.deviceBlockSize, 4096U);
    EXPECT_EQ(byHand->drive_info.devicePhysicalBlockSize, 4096U);
    EXPECT_FALSE(byHand->drive_info.physicalBlockSizeUnknown);
    record_Drive_Last_LBA(nullptr, 1);
}

// A READ CAPACITY read back beside the one read before: a capacity alone
// keeps the sectors as they were in the same blocks; a whole geometry, or
// other blocks, take the fresh answer's; no capacity leaves the earlier
// answer with its capacity unknown.
TEST(DeviceGeometry, ReadBackKeepsTheSectorsACapacityAloneDoesNotName)
{
    const tGeometryAnswer earlier = answer({TOP, 512, 4096, 1});
    struct Row
    {
        const char* name;
        tSays fresh;
        tSays taken;
    };
    const Row rows[] = {
        {"the 10-byte form alone", {999, 512, 512, 0, true}, {999, 512, 4096, 1}},
        {"a 16-byte capacity without its geometry", {999, 512, std::nullopt, std::nullopt}, {999, 512, 4096, 1}},
        {"a whole 16-byte answer", {999, 512, 1024, 0}, {999, 512, 1024, 0}},
        {"other blocks, the 10-byte form", {999, 4096, 4096, 0, true}, {999, 4096, 4096, 0, true}},
        {"other blocks without a geometry", {999, 4096, std::nullopt, std::nullopt},
         {999, 4096, std::nullopt, std::nullopt}},
        {"no capacity", {std::nullopt, 0, std::nullopt, std::nullopt}, {std::nullopt, 512, 4096, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        expect_Says(read_Capacity_Read_Back(earlier, answer(row.fresh)), row.taken);
    }
}
