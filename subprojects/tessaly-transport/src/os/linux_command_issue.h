// Where every command leaves the process: send_sg_io for SCSI CDBs (ATA
// PASS-THROUGH and vendor CDBs included) and send_NVMe_IO for NVMe commands,
// with their timeouts, status mapping, timing and the inter-command delay;
// and the device, bus, host and NVMe resets.
#pragma once

#include "device_record.h"
#include "nvme_command_context.h"
#include "scsi_io_context.h"

// Default SG timeout when neither the command nor the device gives one.
inline constexpr uint32_t DEFAULT_COMMAND_TIMEOUT_MS = 15000;

// The most sense data SG_IO takes: a larger buffer is offered as this many bytes.
inline constexpr uint32_t SG_MAX_SENSE_LENGTH = 255;

// The SG_IO route of send_IO (without the delay and without decoding the
// sense): issues the context's CDB and says whether sense data came back
// (ScsiIoCtx::senseReturned); a null or empty sense buffer gets a buffer of its own.
[[nodiscard]] opStatus send_sg_io(ScsiIoCtx* scsiIoCtx);

// Sleeps the device's commandDelayMs after a command, when it is set.
void os_Command_Delay(const tDevice* device);

// Sends one NVMe command: admin through NVME_IOCTL_ADMIN_CMD, NVM Read and
// Write through NVME_IOCTL_SUBMIT_IO, other NVM commands through
// NVME_IOCTL_IO_CMD; the completion dwords go into the context.
//   0 the drive completed the command with status 0, 3 the drive answered
//   with a non-zero status (dword 3 holds it), 6 a bad context, or a Read or
//   Write whose buffer is smaller than the blocks it moves, 8 the ioctl failed.
[[nodiscard]] opStatus send_NVMe_IO(nvmeCmdCtx* nvmeIoCtx);

// SG_SCSI_RESET of the device, bus or host; waits (bounded) while the reset
// keeps the device busy. 0, 17 when the OS has no such reset, 18 refused or
// still busy.
[[nodiscard]] opStatus os_Reset_Device(tDevice* device);
[[nodiscard]] opStatus os_Reset_Bus(tDevice* device);
[[nodiscard]] opStatus os_Reset_Host(tDevice* device);

// NVMe controller reset, or with subsystemReset an NVM subsystem reset,
// through the controller node of the handle (/dev/nvme0n1 -> /dev/nvme0).
// 0, 1 the handle names no namespace, 8 the ioctl failed, 11 access denied.
[[nodiscard]] opStatus linux_NVMe_Reset(tDevice* device, bool subsystemReset);

// True: a timeout of UINT32_MAX seconds means "no limit" on this OS layer.
bool os_Supports_Infinite_Timeout();

// SG_IO timeout in milliseconds from the command's and the device's seconds.
uint32_t sg_Timeout_Milliseconds(uint32_t commandTimeoutSeconds, uint32_t deviceDefaultSeconds);
