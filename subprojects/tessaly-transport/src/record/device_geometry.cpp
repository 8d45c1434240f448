// The capacity and the sector geometry: each source's rule and the one
// decision of the device record's fields from the sources the run read.
#include "device_geometry.h"

#include "device_helpers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace
{
// IDENTIFY word tests: a word is valid when it is neither 0000h nor FFFFh,
// and carries its signature when, valid, its bit 14 is set and bit 15 clear.
constexpr bool has_Signature(uint16_t word)
{
    return word != 0x0000 && word != 0xFFFF && (word & 0xC000) == 0x4000;
}

constexpr uint16_t WORD_106_LONG_LOGICAL = 0x1000;    // bit 12: words 117-118 give the logical size
constexpr uint16_t WORD_106_LARGER_PHYSICAL = 0x2000; // bit 13: bits 3-0 give the exponent
constexpr uint16_t WORD_209_OFFSET = 0x3FFF;          // bits 13-0

// One logical block per physical block aligned at LBA 0: what a source whose
// standard has no word for a larger physical sector implies.
void imply_One_Per_Physical(tGeometryAnswer& answer)
{
    answer.physicalKnown = true;
    answer.physicalBlockSize = answer.logicalBlockSize;
    answer.alignmentKnown = true;
    answer.sectorAlignment = 0;
    answer.geometryImplied = true;
}

void take_Geometry(tGeometryAnswer& to, const tGeometryAnswer& from)
{
    to.physicalKnown = from.physicalKnown;
    to.physicalBlockSize = from.physicalBlockSize;
    to.alignmentKnown = from.alignmentKnown;
    to.sectorAlignment = from.sectorAlignment;
    to.geometryImplied = from.geometryImplied;
}

// Both answers count in the same logical blocks.
bool same_Blocks(const tGeometryAnswer& one, const tGeometryAnswer& other)
{
    return one.logicalBlockSize != 0 && one.logicalBlockSize == other.logicalBlockSize;
}

// A physical size and alignment the source reported together, not implied.
bool reported_Whole(const tGeometryAnswer& answer)
{
    return !answer.geometryImplied && answer.physicalKnown && answer.alignmentKnown;
}

// A drive of its own (its answer fills the device's fields) beside a READ
// CAPACITY a translator gave: the drive's own fields stand, its geometry
// whatever it is; in the same blocks the other gives a capacity the drive
// left out.
tGeometryAnswer drive_Over(const tGeometryAnswer& drive, const tGeometryAnswer& other)
{
    tGeometryAnswer decided = drive;
    if (other.given && same_Blocks(drive, other) && !drive.lastLBAKnown && other.lastLBAKnown)
    {
        decided.lastLBAKnown = true;
        decided.lastLBA = other.lastLBA;
    }
    return decided;
}

__extension__ using tBytes = unsigned __int128;

tBytes bytes_Of(const tGeometryAnswer& answer)
{
    return (static_cast<tBytes>(answer.lastLBA) + 1) * answer.logicalBlockSize;
}

tGeometryFields device_Fields(tDriveInfo& info)
{
    return {info.deviceMaxLBAUnknown,      info.deviceMaxLBA,           info.deviceBlockSize,
            info.physicalBlockSizeUnknown, info.devicePhysicalBlockSize, info.sectorAlignmentUnknown,
            info.sectorAlignment};
}

tGeometryFields child_Fields(bridgeInfo& child)
{
    return {child.childDeviceMaxLBAUnknown,      child.childDeviceMaxLBA,           child.childDeviceBlockSize,
            child.childPhysicalBlockSizeUnknown, child.childDevicePhysicalBlockSize, child.childSectorAlignmentUnknown,
            child.childSectorAlignment};
}

bool behind_Bridge(const tDriveInfo& info)
{
    return info.bridge_info.isValid && info.geometrySources.drive.given;
}
} // namespace

void write_Geometry_Fields(const tGeometryFields& to, const tGeometryAnswer& from)
{
    to.lastLBAUnknown = !from.lastLBAKnown;
    to.lastLBA = from.lastLBAKnown ? from.lastLBA : 0;
    to.logicalBlockSize = from.logicalBlockSize;
    to.physicalBlockSizeUnknown = !from.physicalKnown;
    to.physicalBlockSize = from.physicalKnown ? from.physicalBlockSize : from.logicalBlockSize;
    to.alignmentUnknown = !from.alignmentKnown;
    to.alignment = from.alignmentKnown ? from.sectorAlignment : 0;
}

tGeometryAnswer read_Capacity_Geometry(const readCapacityAnswer* tenByte, const readCapacityAnswer* sixteenByte)
{
    tGeometryAnswer answer{};
    answer.given = true;
    if (sixteenByte != nullptr && sixteenByte->capacityNamed)
    {
        answer.lastLBAKnown = true;
        answer.lastLBA = sixteenByte->maxLBA;
        answer.logicalBlockSize = sixteenByte->logicalBlockSize;
        const uint64_t physical = uint64_t{answer.logicalBlockSize} << sixteenByte->physicalBlockExponent;
        // The exponent alone would place no physical sector: both fields, or neither.
        if (sixteenByte->exponentReturned && sixteenByte->alignmentReturned && physical <= UINT32_MAX)
        {
            answer.physicalKnown = true;
            answer.physicalBlockSize = static_cast<uint32_t>(physical);
            answer.alignmentKnown = true;
            answer.sectorAlignment = alignment_From_Lowest_Aligned_LBA(answer.logicalBlockSize,
                                                                       answer.physicalBlockSize,
                                                                       sixteenByte->lowestAlignedLBA);
        }
        return answer;
    }
    if (tenByte != nullptr && tenByte->capacityNamed)
    {
        answer.lastLBAKnown = true;
        answer.lastLBA = tenByte->maxLBA;
        answer.logicalBlockSize = tenByte->logicalBlockSize;
        // The 10-byte form has no physical sector: its reading is one block
        // per physical block, unless a 16-byte answer came back beside it
        // without a capacity of its own and so left the sector unsaid.
        if (sixteenByte == nullptr)
        {
            imply_One_Per_Physical(answer);
        }
        return answer;
    }
    // No capacity; a block length the drive named beside a placeholder stands.
    for (const readCapacityAnswer* form : {tenByte, sixteenByte})
    {
        if (form != nullptr && form->capacityReturned && form->logicalBlockSize != 0)
        {
            answer.logicalBlockSize = form->logicalBlockSize;
            break;
        }
    }
    return answer;
}

tGeometryAnswer identify_Sector_Geometry(uint16_t word106, uint32_t words117To118, uint16_t word209)
{
    tGeometryAnswer answer{};
    answer.given = true;
    if (!has_Signature(word106))
    {
        // A drive from before word 106: its standard knows sectors of 512
        // bytes, one per physical sector.
        answer.logicalBlockSize = static_cast<uint32_t>(ATA_MIN_LOGICAL_SECTOR_SIZE);
        imply_One_Per_Physical(answer);
        return answer;
    }
    uint64_t logical = ATA_MIN_LOGICAL_SECTOR_SIZE;
    if ((word106 & WORD_106_LONG_LOGICAL) != 0)
    {
        logical = uint64_t{words117To118} * 2;   // counted in 16-bit words
        if (logical < ATA_MIN_LOGICAL_SECTOR_SIZE || logical > ATA_MAX_LOGICAL_SECTOR_SIZE)
        {
            return answer;   // a long sector without its length: no size, nothing in bytes
        }
    }
    answer.logicalBlockSize = static_cast<uint32_t>(logical);
    const uint64_t physical =
        (word106 & WORD_106_LARGER_PHYSICAL) != 0 ? logical << (word106 & 0x000F) : logical;
    if (physical <= UINT32_MAX)
    {
        answer.physicalKnown = true;
        answer.physicalBlockSize = static_cast<uint32_t>(physical);
    }
    if (has_Signature(word209))
    {
        answer.alignmentKnown = true;
        answer.sectorAlignment = static_cast<uint16_t>(word209 & WORD_209_OFFSET);
    }
    else if (answer.physicalKnown && physical == logical)
    {
        answer.alignmentKnown = true;   // one logical sector per physical sector needs no alignment
    }
    return answer;
}

tGeometryAnswer identify_Geometry(uint16_t word106, uint32_t words117To118, uint16_t word209, uint64_t sectors,
                                  bool addressedByChs)
{
    tGeometryAnswer answer = identify_Sector_Geometry(word106, words117To118, word209);
    if (sectors != 0 && answer.logicalBlockSize != 0)
    {
        answer.lastLBAKnown = true;
        answer.lastLBA = addressedByChs ? sectors : sectors - 1;
    }
    return answer;
}

tGeometryAnswer namespace_Geometry(uint64_t namespaceSize, uint32_t blockSize)
{
    tGeometryAnswer answer{};
    answer.given = true;
    answer.logicalBlockSize = blockSize;
    if (blockSize == 0)
    {
        return answer;
    }
    imply_One_Per_Physical(answer);
    if (namespaceSize != 0)
    {
        answer.lastLBAKnown = true;
        answer.lastLBA = namespaceSize - 1;
    }
    return answer;
}

bool bridge_And_Drive_Disagree(const tGeometryAnswer& bridge, const tGeometryAnswer& drive)
{
    return bridge.given && drive.given && bridge.lastLBAKnown && drive.lastLBAKnown && bridge.logicalBlockSize != 0 &&
           drive.logicalBlockSize != 0 && bytes_Of(bridge) != bytes_Of(drive);
}

tGeometryAnswer geometry_Behind_Bridge(const tGeometryAnswer& bridge, const tGeometryAnswer& drive)
{
    if (!bridge.given)
    {
        // The bridge was not asked: its blocks are not known, and the
        // drive's own (which may differ from them) never stand in for them.
        return tGeometryAnswer{};
    }
    if (!drive.given)
    {
        return bridge;
    }
    tGeometryAnswer decided = bridge;
    if (bridge_And_Drive_Disagree(bridge, drive))
    {
        // The bridge's blocks that lie on the drive.
        const tBytes blocks = bytes_Of(drive) / bridge.logicalBlockSize;
        decided.lastLBAKnown = blocks != 0;
        decided.lastLBA = blocks != 0 ? static_cast<uint64_t>(std::min<tBytes>(blocks - 1, UINT64_MAX)) : 0;
    }
    if (drive_Geometry_Stands(bridge, drive))
    {
        take_Geometry(decided, drive);
    }
    return decided;
}

bool drive_Geometry_Stands(const tGeometryAnswer& bridge, const tGeometryAnswer& drive)
{
    return bridge.given && drive.given && same_Blocks(bridge, drive);
}

void decide_Capacity_And_Geometry(tDevice* device)
{
    if (device == nullptr)
    {
        return;
    }
    tDriveInfo& info = device->drive_info;
    const tGeometrySources& sources = info.geometrySources;
    if (behind_Bridge(info))
    {
        write_Geometry_Fields(child_Fields(info.bridge_info), sources.drive);
        write_Geometry_Fields(device_Fields(info), geometry_Behind_Bridge(sources.readCapacity, sources.drive));
        return;
    }
    write_Geometry_Fields(device_Fields(info), sources.drive.given ? drive_Over(sources.drive, sources.readCapacity)
                                                                   : sources.readCapacity);
}

void report_Bridge_Capacity_Disagreement(const tDevice* device)
{
    if (device == nullptr || device->verbosityLevel < 1 || !behind_Bridge(device->drive_info))
    {
        return;
    }
    const tGeometrySources& sources = device->drive_info.geometrySources;
    const tGeometryAnswer& bridge = sources.readCapacity;
    const tGeometryAnswer& drive = sources.drive;
    if (!bridge_And_Drive_Disagree(bridge, drive))
    {
        return;
    }
    printf("The bridge reports a last LBA of %" PRIu64 " in %" PRIu32 "-byte blocks; the drive behind it "
           "reports %" PRIu64 " in %" PRIu32 "-byte sectors: the drive's own capacity bounds its LBAs.\n",
           bridge.lastLBA, bridge.logicalBlockSize, drive.lastLBA, drive.logicalBlockSize);
}

tGeometryAnswer read_Capacity_Read_Back(const tGeometryAnswer& earlier, const tGeometryAnswer& fresh)
{
    if (!fresh.lastLBAKnown)
    {
        tGeometryAnswer kept = earlier;
        kept.given = true;
        kept.lastLBAKnown = false;
        kept.lastLBA = 0;
        return kept;
    }
    tGeometryAnswer taken = fresh;
    if (!reported_Whole(fresh) && same_Blocks(fresh, earlier))
    {
        take_Geometry(taken, earlier);
    }
    return taken;
}

void record_Read_Capacity_Read_Back(tDevice* device, const tGeometryAnswer& fresh)
{
    if (device == nullptr)
    {
        return;
    }
    tGeometryAnswer& source = device->drive_info.geometrySources.readCapacity;
    source = read_Capacity_Read_Back(source, fresh);
    decide_Capacity_And_Geometry(device);
}

namespace
{
// A new last LBA into one source; a record no source filled (assembled by
// hand) takes it in the device's own field.
void record_Last_LBA(tDevice* device, tGeometryAnswer tGeometrySources::*source, uint64_t lastLBA)
{
    if (device == nullptr)
    {
        return;
    }
    tDriveInfo& info = device->drive_info;
    tGeometryAnswer& answer = info.geometrySources.*source;
    if (!answer.given)
    {
        info.deviceMaxLBA = lastLBA;
        info.deviceMaxLBAUnknown = false;
        return;
    }
    answer.lastLBAKnown = true;
    answer.lastLBA = lastLBA;
    decide_Capacity_And_Geometry(device);
}
} // namespace

void record_Drive_Last_LBA(tDevice* device, uint64_t lastLBA)
{
    record_Last_LBA(device, &tGeometrySources::drive, lastLBA);
}

void record_Read_Capacity_Last_LBA(tDevice* device, uint64_t lastLBA)
{
    record_Last_LBA(device, &tGeometrySources::readCapacity, lastLBA);
}

void record_Drive_Answer(tDevice* device, const tGeometryAnswer& fresh)
{
    if (device == nullptr)
    {
        return;
    }
    device->drive_info.geometrySources.drive = fresh;
    device->drive_info.geometrySources.drive.given = true;
    decide_Capacity_And_Geometry(device);
}

tGeometryAnswer decided_Geometry(const tDevice* device)
{
    tGeometryAnswer decided{};
    decided.given = true;
    if (device == nullptr)
    {
        return decided;
    }
    const tDriveInfo& info = device->drive_info;
    decided.logicalBlockSize = info.deviceBlockSize;
    if (info.deviceBlockSize == 0)
    {
        return decided;
    }
    decided.lastLBAKnown = !capacity_Unknown(device);
    decided.lastLBA = decided.lastLBAKnown ? info.deviceMaxLBA : 0;
    decided.physicalKnown = !info.physicalBlockSizeUnknown && info.devicePhysicalBlockSize != 0;
    decided.physicalBlockSize = decided.physicalKnown ? info.devicePhysicalBlockSize : 0;
    decided.alignmentKnown = decided.physicalKnown && !info.sectorAlignmentUnknown;
    decided.sectorAlignment = decided.alignmentKnown ? info.sectorAlignment : 0;
    return decided;
}
