// What the SCSI-to-NVMe translators share: the identify data of the record,
// the NVMe completion as sense and the NVMe commands they read with; the ways
// a command is refused are the SCSI target's.
#pragma once

#include <cstdint>
#include <span>

#include "checked_allocation.h"
#include "device_record.h"
#include "nvme_cmds.h"
#include "numeric_utils.h"
#include "op_status.h"
#include "scsi_io_context.h"
#include "scsi_target_sense.h"
#include "sntl_translation.h"

namespace sntl
{
// The SCSI target's sense, refusals and copies are the translators' own words.
using namespace scsi_target;

// ---- Sense --------------------------------------------------------------

// The record's last NVMe completion status as sense.
void nvme_Status_Sense(ScsiIoCtx* ctx);

// ---- Identify data ------------------------------------------------------

const nvmeIDCtrl& ctrl(const tDevice* device);
const nvmeIDNameSpaces& ns(const tDevice* device);
std::span<const uint8_t> ctrl_Bytes(const tDevice* device);
std::span<const uint8_t> ns_Bytes(const tDevice* device);
// Logical block size of the namespace's current LBA format (0 when its
// exponent is no block size a drive has, nvme_Block_Size_From_Exponent).
uint32_t logical_Block_Size(const tDevice* device);
// NSZE - 1 (0 for an empty namespace).
uint64_t max_Lba(const tDevice* device);
// The namespace names a capacity: a size (NSZE not 0) in blocks of a size.
bool capacity_Named(const tDevice* device);

inline bool oacs_Bit(const tDevice* device, unsigned bit)
{
    return ((ctrl(device).oacs >> bit) & 1U) != 0;
}
inline bool oncs_Bit(const tDevice* device, unsigned bit)
{
    return ((ctrl(device).oncs >> bit) & 1U) != 0;
}

// What the controller supports; the SCSI commands that need it are unknown
// without it.
inline bool security_Supported(const tDevice* device)   // Security Send and Receive
{
    return oacs_Bit(device, 0);
}
inline bool firmware_Supported(const tDevice* device)   // Firmware Image Download and Commit
{
    return oacs_Bit(device, 2);
}
inline bool write_Uncorrectable_Supported(const tDevice* device)
{
    return oncs_Bit(device, 1);
}
inline bool deallocate_Supported(const tDevice* device)   // Dataset Management
{
    return oncs_Bit(device, 2);
}
inline bool reservations_Supported(const tDevice* device)
{
    return oncs_Bit(device, 5);
}
inline bool sanitize_Supported(const tDevice* device)   // any sanitize method
{
    return ctrl(device).sanicap != 0;
}
// Each erase method of SANICAP: what SANITIZE runs and what the supported
// operation codes report for its service action.
inline bool sanitize_Crypto(const tDevice* device)
{
    return (ctrl(device).sanicap & 0x01) != 0;
}
inline bool sanitize_Block(const tDevice* device)
{
    return (ctrl(device).sanicap & 0x02) != 0;
}
inline bool sanitize_Overwrite(const tDevice* device)
{
    return (ctrl(device).sanicap & 0x04) != 0;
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
