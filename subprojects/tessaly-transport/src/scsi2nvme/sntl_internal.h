// What the SCSI-to-NVMe translators share: the identify data of the record,
// the ways a command is refused, the NVMe completion as sense, and copying an
// answer to the host within both the answer and the host's buffer.
#pragma once

#include <cstdint>
#include <span>

#include "checked_allocation.h"
#include "device_record.h"
#include "nvme_cmds.h"
#include "numeric_utils.h"
#include "op_status.h"
#include "scsi_io_context.h"
#include "sntl_translation.h"

namespace sntl
{
// ---- Sense --------------------------------------------------------------

inline constexpr uint8_t SENSE_NO_SENSE = 0x00;
inline constexpr uint8_t SENSE_NOT_READY = 0x02;
inline constexpr uint8_t SENSE_MEDIUM_ERROR = 0x03;
inline constexpr uint8_t SENSE_ILLEGAL_REQUEST = 0x05;

// Plain sense (no descriptor) into the command's sense buffer.
void set_Sense(ScsiIoCtx* ctx, uint8_t senseKey, uint8_t asc, uint8_t ascq);
// Sense with one sense-key-specific descriptor (8 bytes).
void set_Sense(ScsiIoCtx* ctx, uint8_t senseKey, uint8_t asc, uint8_t ascq, const uint8_t* descriptor);
void no_Sense(ScsiIoCtx* ctx);
// The record's last NVMe completion status as sense.
void nvme_Status_Sense(ScsiIoCtx* ctx);

// Highest set bit of a byte (0 for 0).
uint8_t highest_Bit(uint8_t value);

// INVALID FIELD IN CDB (05h/24h/00h) at the field and bit; returns status.
[[nodiscard]]
opStatus invalid_Cdb_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer,
                           opStatus status = STATUS_NOT_SUPPORTED);
// The same with the highest set bit of that CDB byte as bit pointer.
[[nodiscard]]
opStatus invalid_Cdb_Byte(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status = STATUS_NOT_SUPPORTED);
// INVALID FIELD IN PARAMETER LIST (05h/26h/00h), C/D clear.
[[nodiscard]]
opStatus invalid_Parameter_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer,
                                 opStatus status = STATUS_NOT_SUPPORTED);
// INVALID COMMAND OPERATION CODE (05h/20h/00h), field 0, bit 7.
[[nodiscard]]
opStatus invalid_Operation_Code(ScsiIoCtx* ctx, opStatus status = STATUS_NOT_SUPPORTED);
// PARAMETER LIST LENGTH ERROR (05h/1Ah/00h) at the length field, bit 7.
[[nodiscard]]
opStatus parameter_List_Length_Error(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status);

// The first CDB byte of [first, last] that has a bit of mask set, or -1.
int first_Set_Byte(const ScsiIoCtx* ctx, uint8_t first, uint8_t last, uint8_t mask = 0xFF);

// True when the data-out buffer holds length bytes; otherwise answers
// PARAMETER LIST LENGTH ERROR at fieldPointer and sets *refusal.
bool parameter_List_Fits(ScsiIoCtx* ctx, uint32_t length, uint16_t fieldPointer, opStatus* refusal);

// ---- Answers ------------------------------------------------------------

// Copies the smaller of the answer, the limit and the host's buffer to pdata.
void copy_To_Host(ScsiIoCtx* ctx, std::span<const uint8_t> answer, uint32_t limit = UINT32_MAX);

// ---- Identify data ------------------------------------------------------

const nvmeIDCtrl& ctrl(const tDevice* device);
const nvmeIDNameSpaces& ns(const tDevice* device);
std::span<const uint8_t> ctrl_Bytes(const tDevice* device);
std::span<const uint8_t> ns_Bytes(const tDevice* device);
// Logical block size of the namespace's current LBA format (0 when its power
// is no block size).
uint32_t logical_Block_Size(const tDevice* device);
// NSZE - 1 (0 for an empty namespace).
uint64_t max_Lba(const tDevice* device);

inline bool oacs_Bit(const tDevice* device, unsigned bit)
{
    return ((ctrl(device).oacs >> bit) & 1U) != 0;
}
inline bool oncs_Bit(const tDevice* device, unsigned bit)
{
    return ((ctrl(device).oncs >> bit) & 1U) != 0;
}

// ---- NVMe helpers -------------------------------------------------------

// Reads a log page into a zeroed aligned buffer of length bytes.
[[nodiscard]]
opStatus read_Log(tDevice* device, uint8_t logIdentifier, uint32_t nsid, tAlignedBuffer& buffer, uint32_t length,
                  bool retainAsynchronousEvent = false);
// The rotation rate of the Rotational Media Information log when the drive
// has endurance groups, lists its logs and lists that one; false otherwise
// (nothing of it becomes sense).
bool rotational_Media_Rate(tDevice* device, uint16_t* rate);

// ---- The translators ----------------------------------------------------

[[nodiscard]]
opStatus translate_Inquiry(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Mode_Sense(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Mode_Select(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Test_Unit_Ready(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Request_Sense(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Start_Stop_Unit(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Send_Diagnostic(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Write_Buffer(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Sanitize(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Security_Protocol_In(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Security_Protocol_Out(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Report_Luns(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Persistent_Reserve_In(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Persistent_Reserve_Out(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Report_Supported_Operation_Codes(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Log_Sense(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Read(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Write(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Verify(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Write_Long(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Synchronize_Cache(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Unmap(tDevice* device, ScsiIoCtx* ctx);
[[nodiscard]]
opStatus translate_Read_Capacity(tDevice* device, bool sixteenByte, ScsiIoCtx* ctx);

// Longest a sanitize without IMMED is waited for (the poll's deadline).
inline constexpr uint64_t SANITIZE_POLL_LIMIT_SECONDS = UINT64_C(48) * 3600;
inline constexpr uint32_t SANITIZE_POLL_INTERVAL_SECONDS = 5;
} // namespace sntl
