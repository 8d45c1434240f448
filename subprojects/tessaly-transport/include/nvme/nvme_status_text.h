// NVMe status texts and their opStatus, opcode names, the command and
// completion printers.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "nvme_command_context.h"
#include "op_status.h"

inline constexpr uint32_t NVME_STATUS_CODE_TYPE_STRING_LENGTH = 32;
inline constexpr uint32_t NVME_STATUS_CODE_STRING_LENGTH = 62;

enum eNvmeStatusCodeType : uint8_t
{
    NVME_SCT_GENERIC_COMMAND_STATUS = 0,
    NVME_SCT_COMMAND_SPECIFIC_STATUS = 1,
    NVME_SCT_MEDIA_AND_DATA_INTEGRITY_ERRORS = 2,
    NVME_SCT_PATH_RELATED_STATUS = 3,
    NVME_SCT_VENDOR_SPECIFIC_STATUS = 7,
};

// One row of the NVMe status table: what a completion's SCT and SC mean.
struct nvmeStatus
{
    uint8_t statusCodeType;
    uint8_t statusCode;
    int32_t returnStatus;   // an opStatus
    const char* description;
};

// The row for the SCT and SC of a completion dword 3, or null.
const nvmeStatus* get_NVMe_Status(uint32_t statusDword);
// That row's status; 36 (UNKNOWN) when the table has no row.
[[nodiscard]] opStatus get_NVMe_Status_Result(uint32_t statusDword);
// Splits dword 3 into DNR, More, SCT and SC; nothing when any pointer is null.
void get_NVMe_Status_Fields(uint32_t statusDword, bool* doNotRetry, bool* more, uint8_t* statusCodeType,
                            uint8_t* statusCode);

// The command's name ("Identify", "Read", ...), "Unknown" for others.
const char* get_NVMe_Opcode_Name(bool isAdmin, uint8_t opcode);

void print_NVMe_Cmd_Verbose(const nvmeCmdCtx* cmd);
void print_NVMe_Cmd_Result_Verbose(const nvmeCmdCtx* cmd);
