// One NVMe command in flight: zeroed and filled by its builder for one call
// and handed to send_NVMe_IO.
#pragma once

#include "device_record.h"

enum eNvmeCmdType : uint32_t
{
    NVM_ADMIN_CMD = 0,
    NVM_CMD = 1,
    NVM_UNKNOWN_CMD_SET = 2,
};

// Submission entry, admin view.
struct nvmeAdminCommand
{
    uint8_t opcode;
    uint8_t flags;
    uint16_t rsvd1;
    uint32_t nsid;
    uint32_t cdw2;
    uint32_t cdw3;
    uint64_t metadata;
    uint64_t addr;   // data buffer address
    uint32_t metadataLen;
    uint32_t dataLen;
    uint32_t cdw10;
    uint32_t cdw11;
    uint32_t cdw12;
    uint32_t cdw13;
    uint32_t cdw14;
    uint32_t cdw15;
};

// Submission entry, NVM (I/O) view.
struct nvmCommand
{
    uint8_t opcode;
    uint8_t flags;
    uint16_t commandId;
    uint32_t nsid;
    uint32_t cdw2;
    uint32_t cdw3;
    uint64_t metadata;   // CDW4-5
    uint64_t prp1;       // CDW6-7, data address
    uint64_t prp2;       // CDW8-9
    uint32_t cdw10;
    uint32_t cdw11;
    uint32_t cdw12;
    uint32_t cdw13;
    uint32_t cdw14;
    uint32_t cdw15;
};

union nvmeCommands
{
    nvmeAdminCommand adminCmd;
    nvmCommand nvmCmd;
    uint32_t dwords[16];
};
static_assert(sizeof(nvmeCommands) == 64);

// What the sender could read back of the completion entry.
struct nvmeCompletionData
{
    bool dw0Valid;
    bool dw1Valid;
    bool dw2Valid;
    bool dw3Valid;
    uint32_t dw0;
    uint32_t dw1;
    uint32_t dw2;
    uint32_t dw3;   // bit 31 DNR, bit 30 More, bits 27-25 SCT, bits 24-17 SC
};

struct nvmeCmdCtx
{
    tDevice* device;
    eNvmeCmdType commandType;
    eDataTransferDirection commandDirection;
    nvmeCommands cmd;
    uint8_t* ptrData;
    uint32_t dataSize;
    uint32_t timeout;   // seconds; 0 selects the default
    nvmeCompletionData commandCompletionData;
    uint8_t fwdlFirstSegment;
    uint8_t fwdlLastSegment;
    bool holdsSecret;   // the data is never shown (secret_data.h)
};
