// The generic command layer: one action on a drive whatever its command set.
// Each operation picks the ATA, SCSI or NVMe form by the record's drive type
// (or, where said, its interface) and the drive's abilities and quirks, and
// hands the work to the command builders. Every operation takes the device
// record first and returns an opStatus; builder statuses pass through.
//
// Forms of a command set this build has no builders for answer 2 (NOT
// SUPPORTED) with a note at verbosity 1 and above, never a success.
#pragma once

#include <cstdint>

#include "ata_lba_access.h"
#include "device_helpers.h"
#include "device_record.h"
#include "firmware_download_modes.h"
#include "op_status.h"

// ---------------------------------------------------------------------------
// Sanitize (other drive types: 36 with "Current device type not supported yet")
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus send_Sanitize_Block_Erase(tDevice* device, bool exitFailureMode, bool zoneNoReset);
[[nodiscard]] opStatus send_Sanitize_Crypto_Erase(tDevice* device, bool exitFailureMode, bool zoneNoReset);
[[nodiscard]]
opStatus send_Sanitize_Overwrite_Erase(tDevice* device, bool exitFailureMode, bool invertBetweenPasses,
                                       uint8_t numberOfPasses, uint8_t* pattern, uint32_t patternLength,
                                       bool zoneNoReset);
[[nodiscard]] opStatus send_Sanitize_Exit_Failure_Mode(tDevice* device);

// STANDBY (or SLEEP with sleepState) by the drive's command set.
[[nodiscard]] opStatus spin_down_drive(tDevice* device, bool sleepState);

// ---------------------------------------------------------------------------
// Firmware download and activation
// ---------------------------------------------------------------------------
enum eFirmwareDownloadCommandType : int
{
    FWDL_COMMAND_ACTIVATE = 0,
    FWDL_COMMAND_FULL = 1,
    FWDL_COMMAND_TEMPORARY = 2,
    FWDL_COMMAND_SEGMENTED = 3,
    FWDL_COMMAND_DEFERRED = 4,
    FWDL_COMMAND_DEFERRED_SELECT_ACTIVATE = 5,
};

[[nodiscard]]
opStatus send_Firmware_Download_Command(tDevice* device, int type, uint32_t offset, uint32_t transferLength,
                                        uint8_t* data, uint8_t slot, bool existingImage, bool firstSegment,
                                        bool lastSegment, uint32_t timeoutSeconds, bool useCommitAction,
                                        uint8_t commitAction, bool disableReset);
// Fills what the drive's command set tells of its download methods: ATA from
// IDENTIFY and the IDENTIFY DEVICE data log, SCSI from the Extended INQUIRY
// page, the WRITE BUFFER modes it reports and the READ BUFFER descriptor, NVMe
// from IDENTIFY CONTROLLER and the firmware slot log; recommendedMode is left
// to the caller. 0 for an ATA, SCSI or NVMe drive (a failed read leaves its
// part of the record as it was); 2 for any other drive type.
[[nodiscard]] opStatus read_Firmware_Download_Modes(tDevice* device, supportedDLModes* modes);

[[nodiscard]]
opStatus send_Firmware_Activate_Command(tDevice* device, uint8_t slot, bool existingImage, uint32_t timeoutSeconds,
                                        bool useCommitAction, uint8_t commitAction, bool disableReset);

// ---------------------------------------------------------------------------
// Security protocols
// ---------------------------------------------------------------------------
[[nodiscard]]
opStatus security_Send(tDevice* device, uint8_t securityProtocol, uint16_t protocolSpecific, uint8_t* data,
                       uint32_t dataSize);
[[nodiscard]]
opStatus security_Receive(tDevice* device, uint8_t securityProtocol, uint16_t protocolSpecific, uint8_t* data,
                          uint32_t dataSize);

// ---------------------------------------------------------------------------
// Write same and uncorrectable sectors (refused with FAILURE on a drive whose
// capacity is unknown). A write same of 0 blocks runs to the end of the
// medium (SCSI and SCT WRITE SAME); the legacy ATA form, whose count of 0
// would be 256 blocks, refuses it with 6 unless the whole drive is asked.
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus write_Same(tDevice* device, uint64_t startLBA, uint64_t numberOfLogicalBlocks, uint8_t* pattern);
bool is_Pseudo_Uncorrectable_Write_Supported(tDevice* device);
[[nodiscard]] opStatus write_Pseudo_Uncorrectable_LBA(tDevice* device, uint64_t lba);
bool is_Flagged_Uncorrectable_Write_Supported(tDevice* device);
[[nodiscard]] opStatus write_Flagged_Uncorrectable_LBA(tDevice* device, uint64_t lba);

// ---------------------------------------------------------------------------
// Zones
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus close_Zone(tDevice* device, bool closeAll, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus finish_Zone(tDevice* device, bool finishAll, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus open_Zone(tDevice* device, bool openAll, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus reset_Zone_Write_Pointers(tDevice* device, bool resetAll, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]]
opStatus report_Zones(tDevice* device, uint8_t reportingOptions, bool partial, uint64_t zoneLocator,
                      uint8_t* data, uint32_t dataSize);

// ---------------------------------------------------------------------------
// Cache flush (by interface)
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus flush_Cache(tDevice* device);
[[nodiscard]] opStatus ata_Flush_Cache(tDevice* device);
[[nodiscard]] opStatus scsi_Flush_Cache(tDevice* device);

// ---------------------------------------------------------------------------
// LBA read, write and verify (by interface). The block count of a request is
// dataSize / the logical block size; less than one block is refused with 6.
// Writes and verifies on a drive whose capacity is unknown are refused with
// FAILURE (refuse_Unknown_Capacity); reads are not bounded by it.
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus read_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]]
opStatus write_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]] opStatus verify_LBAs(tDevice* device, uint64_t lba, uint32_t count);
[[nodiscard]] opStatus scsi_Read(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]]
opStatus scsi_Write(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]] opStatus nvme_Verify_LBA(tDevice* device, uint64_t lba, uint32_t count);

// How the last command ended as far as the medium goes, whatever the drive
// type: did the drive answer that it could not read a block, and did it name
// that block's LBA?
enum eMediumError
{
    MEDIUM_ERROR_NONE,      // it read, or failed some other way: aborted, timed out, refused, never reached the drive
    MEDIUM_ERROR_UNNAMED,   // a medium error whose answer names no LBA
    MEDIUM_ERROR_NAMED,     // a medium error naming the LBA handed back
};
// The answer of the command the device record holds last: ATA registers with
// ERR and UNC (neither ABRT, BSY nor DF), the LBA they hold named; SCSI sense
// key MEDIUM ERROR, named by a valid INFORMATION field; an NVMe completion of
// status code type 2h, status code 81h (Unrecovered Read Error), which names
// no LBA. A caller that judges one command clears the registers, the sense
// data and the NVMe completion before it. *lba is set only for
// MEDIUM_ERROR_NAMED; NONE for a null pointer.
[[nodiscard]] eMediumError get_Medium_Error(const tDevice* device, uint64_t* lba);
