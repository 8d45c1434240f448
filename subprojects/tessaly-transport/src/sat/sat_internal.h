// What the SCSI-to-ATA translators share: the returned registers as sense, the
// drive's capabilities from IDENTIFY data and waiting on the drive; the ways a
// command is refused are the SCSI target's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "checked_allocation.h"
#include "device_helpers.h"
#include "device_record.h"
#include "op_status.h"
#include "sat_translation.h"
#include "scsi_io_context.h"
#include "scsi_target_sense.h"

namespace sat
{
// The SCSI target's sense, refusals and copies are the translators' own words.
using namespace scsi_target;

// ---- Sense --------------------------------------------------------------

// Sense from the record's last returned registers.
void rtfr_Sense(ScsiIoCtx* ctx);
// The status of an ATA command with its sense: the registers' sense, and
// the command's own status (never SUCCESS for a command the drive failed).
opStatus ata_Result(ScsiIoCtx* ctx, opStatus status);

// True when [lba, lba + blocks) lies on the drive (no wrap); otherwise
// answers LOGICAL BLOCK ADDRESS OUT OF RANGE into *refusal. No range lies on
// a drive whose record holds no capacity (capacity_Unknown).
bool range_On_Drive(ScsiIoCtx* ctx, uint64_t lba, uint64_t blocks, opStatus* refusal);

// The last LBA as the record's decision holds it, the bound of every LBA the
// translator picks itself; none when the record holds no capacity
// (capacity_Unknown).
std::optional<uint64_t> drive_Last_Lba(const tDevice* device);

// ---- Waiting on the drive -----------------------------------------------

// A time limit on the host's monotonic clock (the tests' clock moves only
// when commands run or code sleeps).
class tDeadline
{
public:
    explicit tDeadline(uint64_t seconds);
    bool passed() const;

private:
    uint64_t endNs;
};

// IDENTIFY word 206: SCT supported, with WRITE SAME.
bool sct_Write_Same_Supported(const tDevice* device);

// Polls the SCT status until the drive's background SCT command (a write
// same) ends: SUCCESS when it completed, FAILURE when it ended with an
// error or the status cannot be read, IN PROGRESS when the limit passed.
opStatus wait_For_SCT_Command(tDevice* device, uint64_t limitSeconds);

// ---- IDENTIFY data ------------------------------------------------------

uint16_t word(const tDevice* device, unsigned index);
inline bool word_Bit(const tDevice* device, unsigned index, unsigned bit)
{
    return ((word(device, index) >> bit) & 1U) != 0;
}
// Valid with bits 15:14 = 01b.
bool word_Valid_14(const tDevice* device, unsigned index);
// Word 86 valid with bit 15 (words 119-120 hold features).
bool word_86_Extended(const tDevice* device);
bool uses_DMA(const tDevice* device);
bool uses_48_Bit(const tDevice* device);
bool write_Cache_Enabled(const tDevice* device);
// TRIM as the commands read it: word 169 bit 0 (the pages that list
// commands and VPD pages also ask the word to be valid: trim_Supported).
bool trims(const tDevice* device);
// A host-aware or host-managed zoned drive.
bool zoned_Aware_Or_Managed(const tDevice* device);
// Most blocks one transfer carries (65536 or 256).
inline uint32_t max_Transfer_Blocks(const tDevice* device)
{
    return uses_48_Bit(device) ? 65536U : 256U;
}

// ---- The translators ----------------------------------------------------

opStatus translate_Read(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Write(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Verify(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Write_And_Verify(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Synchronize_Cache(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Write_Long(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Read_Capacity(tDevice* device, bool sixteenByte, ScsiIoCtx* ctx);
opStatus translate_Report_Luns(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Test_Unit_Ready(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Write_Same(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Unmap(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Reassign_Blocks(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Read_Media_Serial_Number(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Report_Timestamp(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Set_Timestamp(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Read_Buffer(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Write_Buffer(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Zone_Management_In(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Zone_Management_Out(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Request_Sense(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Send_Diagnostic(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Start_Stop_Unit(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Sanitize(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Format_Unit(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Ata_Passthrough(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Security_Protocol_In(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Security_Protocol_Out(tDevice* device, ScsiIoCtx* ctx);
// READ BUFFER mode 1Ch: the error history from the internal status logs.
opStatus translate_Read_Error_History(tDevice* device, ScsiIoCtx* ctx);

// Writes bytes (whole blocks) at the LBA; FUA as the CDB asks.
opStatus satl_Write_Command(ScsiIoCtx* ctx, uint64_t lba, uint8_t* data, uint32_t bytes, bool fua);
// Verifies bytes / block size blocks at the LBA: BYTCHK 0 medium only, 1
// compare with the data-out buffer, 3 compare each block with its first block.
opStatus satl_Read_Verify_Command(ScsiIoCtx* ctx, uint64_t lba, uint32_t bytes, uint8_t byteCheck);
// Writes the pattern (whole blocks of it) over the range again and again; a
// pattern of less than one block is refused rather than looped on.
opStatus satl_Write_Pattern_Command(ScsiIoCtx* ctx, uint64_t lba, uint64_t blocks, uint8_t* pattern,
                                    uint32_t patternLength);
} // namespace sat
