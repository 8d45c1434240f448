// The capacity and the sector geometry of a drive: what each source the run
// read says of them, and the one decision of the device record's last LBA,
// logical block size, physical block size and alignment from those sources,
// each field known or unknown on its own.
//
// The sources, each read by its own rule below: READ CAPACITY (10) and (16),
// the drive's IDENTIFY words, an NVMe namespace. The discovery (at every
// level) and every read-back (a changed maximum LBA) store what they read in
// the record's geometrySources and call decide_Capacity_And_Geometry; the
// drive information, the repair and the clean, the ATA commands through
// bridges, the translators and the power operations read the record it
// fills, or a source of their own by the same rules. Which source stands:
//   - a drive's own answer (its IDENTIFY or namespace) over a bridge's or a
//     translator's READ CAPACITY in the same logical blocks: its physical
//     size and alignment, known or not, whatever the other says (a bridge
//     knows a drive's sectors only from what the drive told it), and its
//     capacity where it gave one;
//   - behind a bridge, the bridge's READ CAPACITY names the device's blocks
//     (the blocks the bridge takes commands in); where it and the drive
//     behind it differ in bytes, the drive's own capacity bounds the LBAs;
//     where the bridge does not translate block sizes the drive's own
//     physical size and alignment stand; a bridge not asked for its capacity
//     (the fast and serial discovery levels) leaves the device's capacity
//     and geometry unknown, the drive's own answer filling only the bridged
//     drive's fields (never standing in for blocks the bridge did not name);
//   - READ CAPACITY (16)'s geometry only whole: its exponent and lowest
//     aligned LBA both, or neither;
//   - IDENTIFY word 106 gives the physical size, word 209 the alignment,
//     each alone; a drive without a valid word 106 (a drive from before that
//     word) has what its standard implies, one logical sector per physical
//     sector aligned at LBA 0, as READ CAPACITY (10) alone implies for a
//     SCSI drive;
//   - a physical sector of one logical block needs no alignment (0); a
//     field the drive has and did not give is unknown;
//   - a READ CAPACITY read back after the capacity changed keeps the
//     sectors the earlier answer gave where it names a capacity alone.
#pragma once

#include <cstdint>

#include "device_record.h"

// ---------------------------------------------------------------------------
// READ CAPACITY
// ---------------------------------------------------------------------------

// The protection fields of READ CAPACITY (16) data.
struct readCapacityProtection
{
    bool enabled;                    // byte 12, bit 0
    uint8_t type;                    // byte 12, bits 3-1 (the protection type less 1)
    uint8_t intervalExponent;        // byte 13, bits 7-4: 2^n protection intervals per block
};

// A READ CAPACITY answer, read from the bytes that came back. The capacity
// (the last LBA and the logical block length: bytes 0-7 of the 10-byte form,
// bytes 0-11 of the 16-byte form) counts only when all of it came back; each
// further field of the 16-byte form only when its own bytes came back.
// capacityNamed: the capacity came back and is no placeholder, its last LBA
// neither 0 nor the form's all ones (FFFFFFFFh, FFFFFFFFFFFFFFFFh) and its
// block length not 0.
struct readCapacityAnswer
{
    bool capacityReturned;
    bool capacityNamed;
    uint64_t maxLBA;
    uint32_t logicalBlockSize;
    bool protectionReturned;            // byte 12 (the interval exponent with byte 13)
    readCapacityProtection protection;
    bool exponentReturned;              // byte 13
    uint8_t physicalBlockExponent;      // byte 13, bits 3-0
    bool alignmentReturned;             // bytes 14-15
    uint16_t lowestAlignedLBA;          // bits 13-0
};

// What two READ CAPACITY answers say (null: not asked, or the command
// failed): the 16-byte answer's capacity when it named one, its physical
// size and alignment when its exponent and lowest aligned LBA both came back
// and the size fits 32 bits (else unknown); otherwise the 10-byte answer's
// capacity, with the geometry its form implies (one block per physical
// block, aligned at LBA 0) where no 16-byte answer came back beside it
// (unknown where one came back without a capacity of its own); otherwise no
// capacity and no geometry, and the block length of the first answer that
// named one beside a placeholder. given: set (the device was asked).
[[nodiscard]] tGeometryAnswer read_Capacity_Geometry(const readCapacityAnswer* tenByte,
                                                     const readCapacityAnswer* sixteenByte);

// ---------------------------------------------------------------------------
// IDENTIFY and NVMe namespaces
// ---------------------------------------------------------------------------

// Logical sector sizes outside this range are taken as a corrupt IDENTIFY word.
inline constexpr uint64_t ATA_MIN_LOGICAL_SECTOR_SIZE = 512;
inline constexpr uint64_t ATA_MAX_LOGICAL_SECTOR_SIZE = 16 * 1024 * 1024;

// The sector geometry of IDENTIFY words 106, 117-118 (one number, word 117
// least significant) and 209. Word 106 valid with its signature: the logical
// size is 512 unless bit 12 says longer, then words 117-118 in 16-bit words
// when that lies in 512 bytes .. 16 MiB (else not known); the physical size
// is the logical size, or 2^(bits 3-0) of them with bit 13 when that fits 32
// bits (else not known). Word 106 not valid: 512-byte sectors, one per
// physical sector aligned at LBA 0 (implied). The alignment: word 209 bits
// 13-0 when the word carries its signature; else 0 for one logical sector
// per physical sector; not known otherwise. With no logical size nothing of
// the geometry is known. lastLBA is left unknown (given set).
[[nodiscard]] tGeometryAnswer identify_Sector_Geometry(uint16_t word106, uint32_t words117To118, uint16_t word209);

// The same with the capacity: `sectors` the count the words give (0: none),
// `addressedByChs` a drive addressed by CHS alone, whose last LBA is its CHS
// count itself (an LBA drive's is the count less one). No count, or no
// logical size (nothing it says can be put in bytes), is no capacity.
[[nodiscard]] tGeometryAnswer identify_Geometry(uint16_t word106, uint32_t words117To118, uint16_t word209,
                                                uint64_t sectors, bool addressedByChs);

// An NVMe namespace of `namespaceSize` blocks of `blockSize` bytes (0: the
// LBA format names no size a drive uses): its last LBA and block size when
// both are not 0, one block per physical block aligned at LBA 0 (implied).
[[nodiscard]] tGeometryAnswer namespace_Geometry(uint64_t namespaceSize, uint32_t blockSize);

// ---------------------------------------------------------------------------
// The record's fields
// ---------------------------------------------------------------------------

// The fields of a record that one answer fills: the capacity, the logical
// block size, the physical sector size and the alignment, each beside its
// unknown flag (the device's own, the bridged drive's, a drive information
// record's).
struct tGeometryFields
{
    bool& lastLBAUnknown;
    uint64_t& lastLBA;
    uint32_t& logicalBlockSize;
    bool& physicalBlockSizeUnknown;
    uint32_t& physicalBlockSize;
    bool& alignmentUnknown;
    uint16_t& alignment;
};

// Writes the answer into the fields. Where a field is unknown it holds the
// record's placeholder (a last LBA of 0, physical = logical, alignment 0):
// a value that keeps old readers in range and names nothing.
void write_Geometry_Fields(const tGeometryFields& to, const tGeometryAnswer& from);

// ---------------------------------------------------------------------------
// The decision
// ---------------------------------------------------------------------------

// The device's capacity and geometry behind a bridge (or a translator) from
// its READ CAPACITY and the drive's own answer, by the rules above: the
// bridge's blocks, bounded by the drive's own bytes; where both are in the
// same blocks, the drive's own physical size and alignment. A bridge not
// asked (not given) leaves its capacity and geometry unknown.
[[nodiscard]] tGeometryAnswer geometry_Behind_Bridge(const tGeometryAnswer& bridge, const tGeometryAnswer& drive);

// Whether, behind a bridge, the physical size and alignment are the drive's
// own (geometry_Behind_Bridge takes them from it) rather than the bridge's:
// both answered, in the same blocks.
[[nodiscard]] bool drive_Geometry_Stands(const tGeometryAnswer& bridge, const tGeometryAnswer& drive);

// Whether the bridge and the drive behind it both name a capacity and
// differ in bytes (then geometry_Behind_Bridge bounds the bridge's by the
// drive's).
[[nodiscard]] bool bridge_And_Drive_Disagree(const tGeometryAnswer& bridge, const tGeometryAnswer& drive);

// Fills deviceMaxLBA, deviceBlockSize, devicePhysicalBlockSize,
// sectorAlignment and their unknown flags (and, for a drive behind a
// bridge, the child's) from the record's geometrySources: the drive's own
// answer fills the bridged drive's fields where bridge_info is valid, and
// the device's by geometry_Behind_Bridge; on a drive of its own (IDE/ATA,
// RAID, NVMe handles) its own answer fills the device's fields, taking from
// a READ CAPACITY in the same blocks only a capacity it left out. Nothing is
// sent and nothing printed; a null device does nothing.
void decide_Capacity_And_Geometry(tDevice* device);

// At verbosity 1 and above, when the bridge and its drive disagree: one
// line that says what each reported ("The bridge reports a last LBA of %llu
// in %u-byte blocks; the drive behind it reports %llu in %u-byte sectors: the
// drive's own capacity bounds its LBAs.").
void report_Bridge_Capacity_Disagreement(const tDevice* device);

// A READ CAPACITY read back after the capacity changed, beside the answer
// read before: the fresh capacity; its geometry where it brought one whole,
// else, in the same logical blocks, the earlier answer's (a capacity read
// alone leaves the sectors as they were); in other blocks the fresh answer's
// (implied or unknown). A fresh answer that names no capacity leaves the
// earlier answer with its last LBA unknown: the one known before is no
// longer the drive's.
[[nodiscard]] tGeometryAnswer read_Capacity_Read_Back(const tGeometryAnswer& earlier, const tGeometryAnswer& fresh);

// The read-backs of a changed maximum LBA: a READ CAPACITY read back
// (read_Capacity_Read_Back with the record's READ CAPACITY source), or a new
// last LBA the drive took (its IDENTIFY source, or the READ CAPACITY one, now
// names it). The source takes it and the decision runs again; a record no
// source filled (assembled by hand) takes a last LBA in the device's field.
void record_Read_Capacity_Read_Back(tDevice* device, const tGeometryAnswer& fresh);
void record_Drive_Last_LBA(tDevice* device, uint64_t lastLBA);
void record_Read_Capacity_Last_LBA(tDevice* device, uint64_t lastLBA);

// The drive's own answer read again (a fresh IDENTIFY): the record's drive
// source takes it whole and the decision runs again, so that the fields
// follow the IDENTIFY data the record now holds. A null device does nothing.
void record_Drive_Answer(tDevice* device, const tGeometryAnswer& fresh);

// The device's capacity and geometry as the decision left them in its
// fields, read back with their unknown flags: the last LBA known as
// capacity_Unknown (device_helpers.h) answers, the physical size and the
// alignment where their flags are clear (the alignment only beside a
// physical size), nothing of them without a logical block size. given is
// set. A null device gives nothing known.
[[nodiscard]] tGeometryAnswer decided_Geometry(const tDevice* device);
