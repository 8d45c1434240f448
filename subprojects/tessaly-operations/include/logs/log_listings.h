// Listings of the logs a drive offers and their sizes, on standard output:
// the ATA log directories with their access types, the SCSI supported log
// pages and subpages, the NVMe supported log pages, and the SCSI
// error-history buffer IDs. Lengths the drive reports are bounded by the
// bytes read.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

inline constexpr size_t ATA_LOG_ACCESS_STRING_LENGTH = 10;
inline constexpr size_t DATA_FORMAT_STRING_LENGTH = 16;

// By drive type: ATA, SCSI or NVMe; 2 for any other.
[[nodiscard]]
opStatus print_Supported_Logs(tDevice* device);
// 0; 2 neither directory can be read; 7 memory.
[[nodiscard]]
opStatus print_Supported_ATA_Logs(tDevice* device);
// 0; 2 no supported-pages list; 7 memory.
[[nodiscard]]
opStatus print_Supported_SCSI_Logs(tDevice* device);
// 0 (a log read that fails falls back to the list deduced from identify); 7.
[[nodiscard]]
opStatus print_Supported_NVMe_Logs(tDevice* device);
// 0; 2 no directory; 7 memory.
[[nodiscard]]
opStatus print_Supported_SCSI_Error_History_Buffer_IDs(tDevice* device);

// The access text of an ATA log: "SL", "GPL" or "SL, GPL", and " !" when
// the log is listed where it does not belong. *marked tells which.
void format_ATA_Log_Access(uint8_t logAddress, bool inSmart, bool inGpl, char text[ATA_LOG_ACCESS_STRING_LENGTH + 1],
                           bool* marked);
// The data format text of an error-history directory entry.
const char* error_History_Data_Format(uint8_t format);
