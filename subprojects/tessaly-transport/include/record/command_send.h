// The send entry: the one way a command leaves for the drive, whatever
// carries it. The command sets and the senders (the bridges, the translators,
// the RAID pass-through) call these; the route tables (route/) implement them
// and pick the sender by the device's interface or pass-through type. Nothing
// below the route tables sees them but through this entry.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "nvme_command_context.h"
#include "op_status.h"
#include "scsi_io_context.h"

struct ataPassthroughCommand;   // ata_passthrough.h

// Sends a filled context by the device's interface type: IDE/ATA, SCSI, USB
// and IEEE 1394 through SG_IO, RAID through the record's issue_io routine,
// NVMe through the SCSI-to-NVMe translation (whose status it returns at once).
// After an SG_IO or RAID command, sleeps commandDelayMs when it is set. The data bytes the
// command did not move go into the context's residual and the record's
// lastCommandResidual; a short data phase alone is no failure here.
//   0 delivered and completed (a CHECK CONDITION with sense included: the
//   sense decides), 1 an interface it cannot serve or no RAID routine,
//   2 a command the NVMe translation does not support, 6 a bad context
//   or direction, 8 the OS or transport failed without sense data,
//   18 a security protocol command blocked by the host adapter.
[[nodiscard]] opStatus send_IO(ScsiIoCtx* scsiIoCtx);

// True when the device's pass-through type has an NVMe sender.
bool has_NVMe_Sender(ePassthroughType type);

// Sends an NVMe command by the pass-through type of cmd->device: the OS NVMe
// driver, or a USB-to-NVMe bridge. 6 for a type without an NVMe sender.
[[nodiscard]] opStatus route_NVMe_Command(nvmeCmdCtx* cmd);

// NVMe controller (or with subsystem, NVM subsystem) reset by the
// pass-through type. 17 for a bridge that cannot reset, 6 for a type
// without an NVMe sender or no device.
[[nodiscard]] opStatus route_NVMe_Reset(tDevice* device, bool subsystem);

// Copies dataSize bytes of the NVMe controller's register window. 0, 1, 6.
[[nodiscard]] opStatus route_Read_NVMe_Registers(tDevice* device, uint8_t* pData, uint32_t dataSize);

// True: a timeout of UINT32_MAX seconds means "no limit" on the way out.
bool route_Supports_Infinite_Timeout();

// Sends the command by the device's pass-through type; 6 for a type without
// an ATA sender (nothing is sent).
[[nodiscard]] opStatus ata_Passthrough_Command(tDevice* device, ataPassthroughCommand* command);
