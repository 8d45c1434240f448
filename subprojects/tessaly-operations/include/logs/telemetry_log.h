// Telemetry (device internal status) data of a drive, host- or
// controller-initiated, up to a chosen data area: ATA logs 24h and 25h, NVMe
// log pages 07h and 08h, SCSI internal-status buffers of the error history.
// Into a file "TELEMETRY" / ".bin" named after the drive, or into a caller's
// buffer, which must hold every block pulled.
//
// 0; 1 a command failed; 2 no telemetry, or only an empty one; 6 transfer
// size not a multiple of 512, or a caller's buffer too small; 7 memory; 12
// the file cannot be created; 24 it could not be written. A pull that fails
// leaves no file.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

[[nodiscard]]
opStatus pull_Telemetry_Log(tDevice* device, bool hostInitiated, uint8_t dataArea, bool saveToFile, uint8_t* buffer,
                            uint32_t bufferSize, const char* folder, uint32_t transferSizeBytes);
[[nodiscard]]
opStatus ata_Pull_Telemetry_Log(tDevice* device, bool hostInitiated, uint8_t dataArea, bool saveToFile,
                                uint8_t* buffer, uint32_t bufferSize, const char* folder, uint32_t transferSizeBytes);
[[nodiscard]]
opStatus nvme_Pull_Telemetry_Log(tDevice* device, bool hostInitiated, uint8_t dataArea, bool saveToFile,
                                 uint8_t* buffer, uint32_t bufferSize, const char* folder,
                                 uint32_t transferSizeBytes);
[[nodiscard]]
opStatus scsi_Pull_Telemetry_Log(tDevice* device, bool hostInitiated, uint8_t dataArea, bool saveToFile,
                                 uint8_t* buffer, uint32_t bufferSize, const char* folder,
                                 uint32_t transferSizeBytes);

// The last block of the chosen data area: area 1's for 1; for 2 area 2's
// when non-zero, else as for 1; for 3 area 3's, else as for 2; for 4 and any
// other value area 4's when the drive has one and it is non-zero, else as
// for 3.
uint64_t telemetry_Last_Block(uint8_t dataArea, const uint64_t lastBlocks[4], bool hasArea4);
