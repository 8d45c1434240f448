// Formatting: FORMAT UNIT with its progress in REQUEST SENSE, the mode
// parameter block descriptor that changes capacity and block length, and
// Format NVM with the namespace's format progress indicator.
#include "scsi_service_actions.h"
#include "sim_bytes.h"
#include "sim_drive.h"

#include <algorithm>

namespace sim
{
namespace
{
// The short descriptor's count field is four bytes wide, so this value is both the cap when
// reporting and the request for the full capacity when selecting.
constexpr uint64_t ALL_BLOCKS_SHORT = 0xFFFFFFFF;

uint64_t full_Capacity_Max(const SimDrive& drive)
{
    return drive.spec.nativeMaxLba != 0 ? drive.spec.nativeMaxLba : drive.spec.maxLba;
}

// Shared by the SCSI, NVMe and ATA format commands. It copies the planned corrupt ending into
// formatCorrupt at once, so callers that must not end that way clear the flag afterwards.
void start_Format(SimDrive& drive)
{
    drive.medium.clear();
    drive.uncorrectableBlocks.clear();
    drive.formatProgressReadsLeft = drive.formatProgressReads;
    drive.formatCorrupt = drive.formatEndsCorrupt;
}
} // namespace

// The block descriptor counts the blocks the drive's face shows.
Bytes mode_Block_Descriptor(const SimDrive& drive, bool longLba)
{
    const FaceBlocks face(drive);
    const uint64_t blocks = face.to_Face(drive.spec.maxLba + 1);
    if (longLba)
    {
        Bytes descriptor(16, 0);
        put_Be(descriptor, 0, blocks, 8);
        put_Be(descriptor, 12, face.size, 4);
        return descriptor;
    }
    Bytes descriptor(8, 0);
    put_Be(descriptor, 0, std::min(blocks, ALL_BLOCKS_SHORT), 4);
    put_Be(descriptor, 5, face.size, 3);
    return descriptor;
}

// Every check comes before the first change, so a false return leaves the drive as it was.
// Capacity changes at once, while a new block length waits for FORMAT UNIT.
bool take_Mode_Block_Descriptor(SimDrive& drive, std::span<const uint8_t> descriptor)
{
    const bool longLba = descriptor.size() == 16;
    if (!longLba && descriptor.size() != 8)
    {
        return false;
    }
    const uint64_t blocks = longLba ? be64_At(descriptor, 0) : be32_At(descriptor, 0);
    const uint32_t blockLength = longLba ? be32_At(descriptor, 12) : static_cast<uint32_t>(get_Be(descriptor, 5, 3));
    const uint64_t fullMax = full_Capacity_Max(drive);
    const bool all = longLba ? blocks == UINT64_MAX : blocks == ALL_BLOCKS_SHORT;
    // In the blocks the face shows, as the descriptor the drive sends.
    const FaceBlocks face(drive);
    const uint64_t driveBlocks = all ? blocks : face.to_Drive(blocks);
    // maxLba is a last address, so the largest count accepted is fullMax + 1, and zero blocks
    // would leave no last address.
    if (!all && (driveBlocks == 0 || driveBlocks - 1 > fullMax))
    {
        return false;
    }
    // Stored before maxLba changes, or a later request for all blocks would take the reduced size
    // as full. With maxLba 999 and nativeMaxLba 0, asking for 500 drive blocks gives 499 and 999,
    // and the all-ones count then brings maxLba back to 999.
    drive.spec.nativeMaxLba = fullMax;
    drive.spec.maxLba = all ? fullMax : driveBlocks - 1;
    if (blockLength != 0 && blockLength != face.size)
    {
        drive.pendingBlockSize = blockLength;
    }
    return true;
}

void scsi_Format_Unit(SimDrive& drive, ScsiExchange& exchange)
{
    if (!drive.spec.formatUnit)
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    const bool formatData = (exchange.cdb[1] & 0x10) != 0;
    const std::span<const uint8_t> list = exchange.data_Out();
    if (formatData && list.size() < 4)
    {
        drive.invalid_Field(exchange);
        return;
    }
    drive.formatParameterLists.emplace_back(list.begin(), list.end());
    // Applied only once the command has passed its checks, so a rejected FORMAT UNIT keeps the
    // pending length.
    if (drive.pendingBlockSize != 0)
    {
        drive.spec.logicalBlockSize = drive.pendingBlockSize;
        drive.pendingBlockSize = 0;
    }
    exchange.transferred = static_cast<uint32_t>(list.size());
    start_Format(drive);
}

// NOT READY with this ASCQ of ASC 04h and a progress indication: reads of
// total done so far.
void not_Ready_With_Progress(Bytes& sense, bool descriptor, uint8_t ascq, unsigned total, unsigned left)
{
    // total must not be zero, and left must lie between 1 and total: with total 4, left 4 gives 0
    // and left 1 gives C000h, while left 0 would give 65536, which the cast cuts to 0.
    const uint16_t progress = static_cast<uint16_t>(65536ULL * (total - left) / total);
    if (descriptor)
    {
        sense = {0x72, 0x02, 0x04, ascq, 0, 0, 0, 8, 0x02, 0x06, 0, 0, 0x80, 0, 0, 0};
        put_Be(sense, 13, progress, 2);
    }
    else
    {
        // Fixed format is patched in place, so the caller's buffer must already hold at least 18
        // bytes.
        sense[2] = 0x02;
        sense[12] = 0x04;
        sense[13] = ascq;
        sense[15] = 0x80;
        put_Be(sense, 16, progress, 2);
    }
}

void medium_Error(Bytes& sense, bool descriptor, uint8_t asc, uint8_t ascq)
{
    (descriptor ? sense[1] : sense[2]) = 0x03;
    (descriptor ? sense[2] : sense[12]) = asc;
    (descriptor ? sense[3] : sense[13]) = ascq;
}

// True means that sense was filled in. Each call reports before it counts down, so four progress
// reads give 0, 4000h, 8000h and C000h; after them a corrupt format reports its medium error on
// each call until the flag is cleared.
bool format_Request_Sense(SimDrive& drive, Bytes& sense, bool descriptor)
{
    if (drive.formatProgressReadsLeft > 0)
    {
        not_Ready_With_Progress(sense, descriptor, 0x04, drive.formatProgressReads, drive.formatProgressReadsLeft);
        --drive.formatProgressReadsLeft;
        return true;
    }
    if (drive.formatCorrupt)
    {
        medium_Error(sense, descriptor, 0x31, 0x00);
        return true;
    }
    return false;
}

void scsi_Sanitize(SimDrive& drive, ScsiExchange& exchange)
{
    const uint8_t serviceAction = exchange.cdb[1] & 0x1F;
    if (!drive.spec.scsiSanitizeActions.contains(serviceAction))
    {
        drive.spec.scsiSanitizeActions.empty() ? drive.invalid_Opcode(exchange) : drive.invalid_Field(exchange);
        return;
    }
    const std::span<const uint8_t> list = exchange.data_Out();
    if (be16_At(exchange.cdb, 7) != list.size())
    {
        drive.invalid_Field(exchange);
        return;
    }
    if (serviceAction == SCSI_SANITIZE_OVERWRITE)
    {
        // Overwrite count (bits 4:0) 1-31, a pattern of 1 to one logical block.
        const size_t patternLength = list.size() >= 4 ? be16_At(list, 2) : 0;
        // The list must be exactly its 4-byte header plus the pattern: a pattern length of 4 needs
        // 8 bytes, and 9 are refused.
        if (list.size() < 4 || (list[0] & 0x1F) == 0 || patternLength == 0 ||
            patternLength > drive.spec.logicalBlockSize || list.size() != 4 + patternLength)
        {
            drive.invalid_Field(exchange);
            return;
        }
    }
    drive.scsiSanitizes.push_back({serviceAction, (exchange.cdb[1] & 0x80) != 0, (exchange.cdb[1] & 0x20) != 0,
                                   Bytes(list.begin(), list.end())});
    exchange.transferred = static_cast<uint32_t>(list.size());
    // Leaving failure mode only clears the flag; the medium is kept and no progress countdown
    // starts.
    if (serviceAction == SCSI_SANITIZE_EXIT_FAILURE_MODE)
    {
        drive.scsiSanitizeFailed = false;
        return;
    }
    drive.scsiSanitizeFailed = false;
    drive.scsiSanitizeReadsLeft = drive.scsiSanitizeRunsFor;
    // With no progress reads to wait for, the outcome is set here; otherwise
    // sanitize_Request_Sense sets it on the last one.
    if (drive.scsiSanitizeReadsLeft == 0)
    {
        drive.scsiSanitizeFailed = drive.scsiSanitizeFails;
    }
    drive.medium.clear();
    drive.uncorrectableBlocks.clear();
}

bool sanitize_Request_Sense(SimDrive& drive, Bytes& sense, bool descriptor)
{
    if (drive.scsiSanitizeReadsLeft > 0)
    {
        not_Ready_With_Progress(sense, descriptor, 0x1B, drive.scsiSanitizeRunsFor, drive.scsiSanitizeReadsLeft);
        if (--drive.scsiSanitizeReadsLeft == 0)
        {
            drive.scsiSanitizeFailed = drive.scsiSanitizeFails;
        }
        return true;
    }
    if (drive.scsiSanitizeFailed)
    {
        medium_Error(sense, descriptor, 0x31, 0x03);   // sanitize command failed
        return true;
    }
    return false;
}

void nvme_Format_Nvm(SimDrive& drive, NvmeExchange& exchange)
{
    Bytes& ns = drive.spec.nvmeIdentifyNamespace;
    const Bytes& controller = drive.spec.nvmeIdentifyController;
    const uint32_t cdw10 = exchange.cdw[10];
    // The format index is split: bits 3:0 stay in place and bits 13:12 become bits 5:4, so 1002h
    // selects format 12h.
    const uint8_t index = static_cast<uint8_t>((cdw10 & 0x0F) | ((cdw10 >> 8) & 0x30));
    const uint8_t ses = static_cast<uint8_t>((cdw10 >> 9) & 0x07);
    if (ns.size() < 4096 || controller.size() < 4096)
    {
        exchange.fail(0, 0x02);
        return;
    }
    if (exchange.nsid != drive.spec.namespaceId && exchange.nsid != 0xFFFFFFFF)
    {
        exchange.fail(0, 0x0B);   // invalid namespace or format
        return;
    }
    if (index > ns[25])
    {
        exchange.fail(1, 0x0A);   // invalid format
        return;
    }
    if (ses > 2 || (ses == 2 && (controller[524] & 0x04) == 0))
    {
        exchange.fail(0, 0x02);   // invalid field
        return;
    }
    // FLBAS: the index (bits 3:0, 6:5) and MSET (bit 4); DPS: PI and PIL.
    ns[26] = static_cast<uint8_t>((ns[26] & 0x80) | (index & 0x0F) | ((index & 0x30) << 1) | (cdw10 & 0x10));
    ns[29] = static_cast<uint8_t>((ns[29] & 0xF0) | ((cdw10 >> 5) & 0x07) | ((cdw10 >> 5) & 0x08));
    // Format entries are 4 bytes each from byte 128; their third byte is the block size as a power
    // of two, so 9 gives 512 and 12 gives 4096.
    const uint8_t lbads = ns[128 + 4 * index + 2];
    drive.spec.logicalBlockSize = 1u << lbads;
    start_Format(drive);
    // start_Format has just set this from formatEndsCorrupt, so the clearing must come after it.
    drive.formatCorrupt = false;
}

void ata_Set_Sector_Configuration(SimDrive& drive, AtaExchange& exchange)
{
    const auto log = drive.spec.ataLogs.find(0x2F);
    const uint32_t index = exchange.count & 0x07;
    const uint16_t check = static_cast<uint16_t>(exchange.featureExt << 8 | exchange.feature);
    // Each configuration takes 16 bytes of the log. The host has to repeat the check word from its
    // bytes 2-3 in the feature registers, and a zero check word is refused.
    if (log == drive.spec.ataLogs.end() || log->second.size() < 16 * (index + 1) ||
        le16_At(log->second, 16 * index + 2) != check || check == 0)
    {
        exchange.abort();
        return;
    }
    drive.spec.logicalBlockSize = le32_At(log->second, 16 * index + 4) * 2;
    start_Format(drive);
    drive.formatCorrupt = false;
    const auto identifyLog = drive.spec.ataLogs.find(0x30);
    if (drive.sectorChangeResets && identifyLog != drive.spec.ataLogs.end() && identifyLog->second.size() >= 4 * 512)
    {
        // The little-endian quadword starts at byte 8 of page 3, so bit 49 is bit 1 of its byte 6.
        identifyLog->second[3 * 512 + 8 + 6] &= static_cast<uint8_t>(~0x02);   // bit 49
    }
}

Bytes nvme_Namespace_Data(SimDrive& drive)
{
    // The progress byte goes into a copy, so the stored identify data, which nvme_Format_Nvm
    // edits, never carries a passing percentage.
    Bytes ns = drive.spec.nvmeIdentifyNamespace;
    if (ns.size() > 32 && drive.formatProgressReads > 0)
    {
        const uint32_t reads = drive.formatProgressReads;
        // With 4 reads the answers are 100, 75, 50 and 25 percent left, then 0.
        const uint32_t remaining = drive.formatProgressReadsLeft * 100 / reads;
        if (drive.formatProgressReadsLeft > 0)
        {
            --drive.formatProgressReadsLeft;
        }
        ns[32] = static_cast<uint8_t>(0x80 | std::min<uint32_t>(remaining, 100));
    }
    return ns;
}
} // namespace sim
