// The SM2 log pull: a drive's SMART history in one buffer or one file.
//
// ATA layout (offsets from the start):
//   0     368   SMART READ THRESHOLDS, its first 368 bytes (zero when unreadable)
//   368   512   SMART READ DATA (zero when unreadable)
//   880   80    zero
//   960   64    tester block (sm2_tester_block.h)
//   1024  ...   vendor log A2h, read in chunks; in a file the last part
//               takes only the sectors it read, in the health check's buffer
//               a whole chunk, its tail zero
//   then  32    A1 header: 00h, "A1 LOG", zeros
//   then  ...   vendor log A1h
// SCSI layout: the E6h vendor header (256 bytes), log page 30h (704 bytes),
// the tester block, then the E6h data from offset 1024.
//
// A pull either completes or leaves nothing: on failure no file remains and
// the caller's buffer pointer and size are left as they were.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device_record.h"
#include "op_status.h"
#include "secure_file.h"
#include "sm2_tester_block.h"

inline constexpr uint32_t SM2_ATTRIBUTES_AND_THRESHOLDS_LENGTH = 960;
inline constexpr uint32_t SM2_THRESHOLDS_LENGTH = 368;
inline constexpr uint32_t SM2_SMART_DATA_OFFSET = 368;
inline constexpr uint32_t SM2_LOG_DATA_OFFSET = 1024;
inline constexpr uint32_t SM2_A1_HEADER_LENGTH = 32;
inline constexpr uint8_t SM2_LOG_A2 = 0xA2;
inline constexpr uint8_t SM2_LOG_A1 = 0xA1;
inline constexpr uint32_t SM2_DEFAULT_A2_CHUNK = 8192;
inline constexpr uint32_t SM2_DEFAULT_A1_CHUNK = 512;
inline constexpr uint8_t SM2_PULL_MODE = 2;
inline constexpr uint32_t SM2_SCSI_HEADER_LENGTH = 256;
inline constexpr uint32_t SM2_SCSI_LOG_PAGE_30_LENGTH = 704;

struct a1LogHeader
{
    uint8_t zero;
    char name[6];   // "A1 LOG"
    uint8_t reserved[25];
};
static_assert(sizeof(a1LogHeader) == SM2_A1_HEADER_LENGTH);

// The health check's entry. mode must be 2. folder: output folder (null or
// empty: the working folder); fileNameUsed: optional TESSALY_PATH_MAX buffer
// for the path of the written file; transferLength: chunk bytes (0: the
// default); toBuffer: into *buffer (which must be null on entry; the caller
// frees the result with free_Aligned_Buffer) with its size in *bufferSize;
// nameMode: as open_Device_Log_File. ATA and SCSI drives; other drive types
// print "Cannot Pull SM2 log ..." and give 2.
[[nodiscard]]
opStatus pull_SM2_Log(tDevice* device, uint8_t mode, const char* folder, char* fileNameUsed, uint32_t transferLength,
                      bool toBuffer, uint8_t** buffer, uint32_t* bufferSize, int nameMode);
// The drive's SM2 file, pulled into memory: the arguments and results of
// pull_SM2_Log into a buffer, but laid out as the file is (nothing after the
// last part of A2h), so that the bytes can be written out whole.
[[nodiscard]]
opStatus pull_SM2_Log_File_Image(tDevice* device, uint8_t mode, uint32_t transferLength, uint8_t** buffer,
                                 uint32_t* bufferSize);
[[nodiscard]]
opStatus pull_ATA_SM2_Log(tDevice* device, uint8_t mode, const char* folder, char* fileNameUsed,
                          uint32_t transferLength, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize,
                          int nameMode);
[[nodiscard]]
opStatus pull_SCSI_SM2_Log(tDevice* device, uint8_t mode, const char* folder, char* fileNameUsed,
                           uint32_t transferLength, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize,
                           int nameMode);
[[nodiscard]]
opStatus pull_SCSI_SSF_Log(tDevice* device, const char* folder, char* fileNameUsed, uint32_t transferLength,
                           bool toBuffer, uint8_t** buffer, uint32_t* bufferSize, int nameMode);

// The ATA pull: transferLength must be a multiple of 512 (else 6, nothing
// sent); 2 when the log directory lacks A2h or A1h; any failed read of A2h or
// A1h is the pull's failure.
[[nodiscard]]
opStatus pull_SM2_ATA_Interface(tDevice* device, const char* folder, char* fileNameUsed, uint32_t transferLength,
                                bool toBuffer, uint8_t** buffer, uint32_t* bufferSize, int nameMode);

// The SCSI vendor SMART data of a type (0 SM2, 1 partial, 2 last N hours,
// 5 summary; 18 is refused with 2).
[[nodiscard]]
opStatus pull_SCSI_Customer_SMART_DATA(tDevice* device, uint8_t type, const char* folder, char* fileNameUsed,
                                       uint32_t transferLength, bool toBuffer, uint8_t** buffer,
                                       uint32_t* bufferSize, int nameMode);

// Appends the A1 header and log A1h to an open file (toFile) or to a buffer
// (toBuffer: *buffer, grown with the device's alignment, may be null). ATA
// only (else 2); a drive without log A1h gets nothing appended and 0.
[[nodiscard]]
opStatus pull_A1_Data_For_Korvane_SMART_Log(tDevice* device, secureFileInfo* file, bool toFile,
                                            uint32_t transferLength, bool toBuffer, uint8_t** buffer,
                                            uint32_t* bufferSize);

// The 960-byte SMART block: ATA thresholds and data (a sector that cannot be
// read is warned about and fails the block with the read's status, a refusal
// as FAILURE: the analysis never grades zeros in its place); SCSI log page
// 30h at offset 256. 7 for a null block.
[[nodiscard]] opStatus get_SATA_SM2_Thresholds_And_Attributes(tDevice* device, uint8_t* block);
[[nodiscard]] opStatus get_SAS_SM2_Thresholds_And_Attributes(tDevice* device, uint8_t* block);
[[nodiscard]] opStatus get_SM2_Thresholds_And_Attributes(tDevice* device, uint8_t* block);
