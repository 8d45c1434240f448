// Small helpers around the device record: media and transport tests, block
// and transfer sizes, the 512-byte block checksum, command-time printers, the
// removal of a record from a device array and the removable-media test.
#pragma once

#include "device_record.h"

bool is_Solid_State_Media(const tDevice* device);

// An ATA drive whose IDENTIFY word 76 is valid with bit 0 clear.
bool is_Serial_ATA_Drive(const tDevice* device);

// A bridge is present and its drive's logical block size differs from the device's.
bool is_Bridge_Block_Size_Translated(const tDevice* device);

// Stores in byte 511 the value that makes the 512 bytes add up to 0. 6 for a
// null buffer or a block size outside 1-512; the buffer must hold 512 bytes.
[[nodiscard]] opStatus calculate_Checksum(uint8_t* buffer, uint32_t blockSize);

// The record's logical block size; 512 while it is not known.
uint32_t logical_Block_Size(const tDevice* device);

// The last command took longer than its time-out, in whole seconds.
bool last_Command_Outlasted(const tDevice* device, uint32_t timeoutSeconds);

// Blocks per transfer: 65536 / block size for IDE/ATA, SCSI, RAID and NVMe,
// 32768 / block size for USB, MMC, SD and IEEE 1394, 64 otherwise (and when
// the block size is not known).
uint32_t get_Default_Transfer_Blocks(const tDevice* device);

// "Command Time (<unit>): %0.02f\n\n" and " (<unit>): %0.02f\n".
void print_Command_Time(uint64_t nanoseconds);
void print_Time(uint64_t nanoseconds);

// Seconds a working drive may take to write blocks of its medium once: the
// time at the slowest rate such a drive writes (10 MiB/s, even on its inner
// tracks) and ten minutes more. A fill, format, write same or sanitize still
// running after this (once per pass) is reported, not waited on for ever.
uint64_t longest_Write_Seconds(const tDevice* device, uint64_t blocks);

// One physical sector as the drive has it: its first LBA and how many of its
// LBAs the drive has (at most the logical blocks a physical sector holds).
struct tPhysicalSector
{
    uint64_t firstLBA;
    uint32_t count;
};

// The physical sector that holds the LBA, in a geometry of logical and
// physical sector sizes, an alignment (the offset of LBA 0 inside its
// physical sector, as IDENTIFY word 209 gives it; an offset of a whole sector
// or more wraps into one) and a last LBA. With ratio logical blocks per
// physical sector and offset o, the boundaries sit at LBAs k * ratio - o: the
// first physical sector holds LBAs 0 .. ratio - o - 1 (the lowest aligned LBA
// less one), every other one ratio LBAs from its boundary, and the last one
// ends at the last LBA, so it may hold fewer. A logical size of 0, or a
// physical sector that holds at most one logical sector, places no boundary:
// the LBA alone. An LBA past the last LBA lies in no sector the drive has:
// a count of 0.
tPhysicalSector physical_Sector_Of(uint32_t logicalBlockSize, uint32_t physicalBlockSize, uint16_t sectorAlignment,
                                   uint64_t lastLBA, uint64_t lba);

// The same in the record's own geometry (its block sizes, alignment and last
// LBA). A record whose physical sector size or alignment is unknown places
// no boundary: the LBA alone. A record whose last LBA is unknown (or holds a
// default no drive answers) ends no sector early; every writer refuses such
// a record before it writes (capacity_Unknown).
tPhysicalSector device_Physical_Sector(const tDevice* device, uint64_t lba);

// The first LBA of that physical sector (device_Physical_Sector's).
uint64_t align_LBA_To_Physical_Sector(const tDevice* device, uint64_t lba);

// A capacity that could not be read (READ CAPACITY (10)'s FFFFFFFFh with the
// 16-byte form unreadable, neither form answered, IDENTIFY words that give
// no count) gives no last LBA: no range can be checked against it, and
// nothing that writes, verifies or erases one is sent. The one rule every
// writer asks, the ATA and translated paths as well as the generic layer.
//
// capacity_Unknown: true when the record holds no capacity to bound a write
// by: the capacity is marked unknown, or the record still holds what no drive
// answers (a last LBA of 0 or of all ones, a logical block size of 0: the
// defaults a source that said nothing leaves), or, for a drive behind a
// bridge, the drive's own capacity is marked unknown or holds such a default.
// refuse_Unknown_Capacity: the same answer, with the line "The drive's
// capacity could not be read: its last LBA is unknown." (unless the verbosity
// is 0) when it is true; the caller then fails with FAILURE, nothing sent.
[[nodiscard]] bool capacity_Unknown(const tDevice* device);
[[nodiscard]] bool refuse_Unknown_Capacity(const tDevice* device);

// The same question of the drive's own capacity, the one its own commands
// (ATA commands through a SAT layer or a bridge) count in: behind a bridge
// the bridged drive's fields, whatever the bridge's face shows or whether a
// discovery asked it at all; else the device's. For a command that reaches
// the drive in its own sectors, never one sent to the face.
[[nodiscard]] bool drive_Capacity_Unknown(const tDevice* device);
[[nodiscard]] bool refuse_Unknown_Drive_Capacity(const tDevice* device);

// The record's alignment (offset of LBA 0 inside its physical sector) from the
// lowest aligned LBA a SCSI drive reports (the first LBA that starts a
// physical sector): 0 when a physical sector holds one logical block. The
// same turn takes an offset back to its lowest aligned LBA.
uint16_t alignment_From_Lowest_Aligned_LBA(uint32_t logicalBlockSize, uint32_t physicalBlockSize,
                                           uint16_t lowestAlignedLBA);

// Drops one record of an array: the records after it move down, the last
// place is zeroed and the count shrinks. 1 when the index is not below the count.
[[nodiscard]] opStatus remove_Device(tDevice* deviceList, uint32_t index, uint32_t* count);

// Looks for records of one drive (same serial number) among the list; keeps
// every record. 0 for two or more records, 36 for one, 6 for bad arguments.
[[nodiscard]] opStatus remove_Duplicate_Devices(tDevice* deviceList, uint32_t* count, bool flag);

bool is_Removable_Media(const tDevice* device);

// Reads up to bufferSize bytes of the file (opened "rb" through the secure-file
// layer) into the buffer; the number of bytes read, 0 when it can't be opened.
size_t read_File_Into_Buffer(const char* fileName, uint8_t* buffer, size_t bufferSize);
