// The drive's internal trace dump (UDS) and buffer dump (IBT) saved to files
// over the SDBP request channel, the UDS control command or (SCSI) the
// error-history buffers, the saved UDS dump checked afterwards; and the
// triggers that make a drive capture a UDS dump.
//
// Lengths in the drive's answers are bounded by the bytes the answer holds,
// a segment size of 0 is an invalid answer, and every loop over the drive's
// segments has a bound. A dump that ends in a failure leaves no file.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

inline constexpr uint32_t UDS_SDBP_REQUEST_LENGTH = 512;
inline constexpr uint32_t UDS_SELECTION_FLAGS = 49;
inline constexpr uint32_t IBT_MAX_SECTORS = 1040316;
inline constexpr uint32_t SLTF_ANSWER_LENGTH = 33280;
inline constexpr uint8_t UDS_RETRIEVE_KIND_40 = 0x40;
inline constexpr uint8_t UDS_RETRIEVE_KIND_50 = 0x50;
inline constexpr uint32_t UDS_SESSION_FIRST = 0xF0000000;
inline constexpr uint32_t UDS_SESSION_RESTART = 0x01400000;

enum eUDSMethod
{
    UDS_METHOD_SDBP = 1,
    UDS_METHOD_ERROR_HISTORY = 2,
    UDS_METHOD_ERROR_HISTORY_16 = 3,
};

// Answer checks.
bool check_UDS_Header_Valid(const uint8_t* answer);
bool is_IBT_Header_Valid(const tDevice* device, const uint8_t* header);
// (length + 512) / 512 sectors, at most IBT_MAX_SECTORS.
uint32_t get_IBT_Sector_Count(const uint8_t* header);
bool is_SLTF_Signature_Valid(const uint8_t* answer);
// Segment count of an answer: total / segment size rounded up; 0 when the
// segment size is 0.
uint32_t get_UDS_Segment_Count(const uint8_t* answer);

// The SDBP requests; the answer goes to the caller's buffer (6 without one).
[[nodiscard]]
opStatus korvane_UDS_SDBP_Retrieve_Trace(tDevice* device, uint8_t retrievalKind, uint16_t segmentIndex,
                                         uint32_t transferLength, uint32_t sessionValue, const bool* selection,
                                         uint8_t* answer, uint32_t answerLength);
[[nodiscard]]
opStatus korvane_UDS_SDBP_Force_Disc_Save(tDevice* device, uint8_t* answer, uint32_t answerLength);
[[nodiscard]]
opStatus korvane_UDS_SDBP_Close_Session(tDevice* device, uint8_t* answer, uint32_t answerLength);
// The 512-byte request of a trace retrieval (selection: 49 flags or null).
void build_UDS_Retrieve_Request(uint8_t* request, uint8_t retrievalKind, uint16_t segmentIndex,
                                uint32_t transferLength, uint32_t sessionValue, const bool* selection);

// validationResult (may be null) receives CheckUDSDump's verdict on the
// saved file (1 when it cannot be reopened) after a successful pull.
[[nodiscard]]
opStatus pull_UDS_Log(tDevice* device, const char* folder, char* fileNameUsed, uint8_t* validationResult,
                      uint32_t transferLength, int method, bool retrievalKindFlag, const bool* selection,
                      int nameMode);
[[nodiscard]]
opStatus pull_UDS_SDBP(tDevice* device, bool retrievalKindFlag, const bool* selection, const char* folder,
                       char* fileNameUsed, uint32_t transferLength, int nameMode);
[[nodiscard]]
opStatus pull_UDS_With_UDS_Control(tDevice* device, const char* folder, char* fileNameUsed, uint32_t transferLength,
                                   int nameMode);
[[nodiscard]]
opStatus pull_UDS_Control_Command(tDevice* device, uint8_t requestCode, const char* folder, char* fileNameUsed);
[[nodiscard]]
opStatus pull_IBT_Command(tDevice* device, uint8_t requestCode, const char* folder, char* fileNameUsed);
// kind 1: force disc save; 2 and 3: SCSI error-history capture; other: UDS control.
[[nodiscard]]
opStatus korvane_Trigger_UDS(tDevice* device, int kind);
