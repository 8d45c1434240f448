// The translation's entry: the checks every CDB shares, the identify data of
// the device, and the translator of each operation code.
#include "sntl_internal.h"

#include <algorithm>
#include <array>

#include "byte_order.h"
#include "nvme_discovery.h"
#include "scsi_opcodes.h"

namespace sntl
{
// ---- Sense --------------------------------------------------------------

void set_Sense(ScsiIoCtx* ctx, uint8_t senseKey, uint8_t asc, uint8_t ascq, const uint8_t* descriptor)
{
    sntl_Set_Sense_Data_For_Translation(ctx->psense, ctx->senseDataSize, senseKey, asc, ascq,
                                        ctx->device->drive_info.useDescriptorSense, descriptor);
}

void set_Sense(ScsiIoCtx* ctx, uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    set_Sense(ctx, senseKey, asc, ascq, nullptr);
}

void no_Sense(ScsiIoCtx* ctx)
{
    set_Sense(ctx, SENSE_NO_SENSE, 0, 0);
}

void nvme_Status_Sense(ScsiIoCtx* ctx)
{
    set_Sense_Data_By_NVMe_Status(ctx->device, ctx->device->drive_info.lastNVMeResult.status, ctx->psense,
                                  ctx->senseDataSize);
}

uint8_t highest_Bit(uint8_t value)
{
    uint8_t bit = 0;
    for (uint8_t index = 0; index < 8; ++index)
    {
        if ((value & (1U << index)) != 0)
        {
            bit = index;
        }
    }
    return bit;
}

namespace
{
[[nodiscard]]
opStatus refuse(ScsiIoCtx* ctx, uint8_t asc, bool cdbField, uint16_t fieldPointer, uint8_t bitPointer,
                opStatus status)
{
    std::array<uint8_t, 8> descriptor{};
    sntl_Set_Sense_Key_Specific_Descriptor_Invalid_Field(descriptor.data(), cdbField, bitPointer, fieldPointer);
    set_Sense(ctx, SENSE_ILLEGAL_REQUEST, asc, 0x00, descriptor.data());
    return status;
}
} // namespace

[[nodiscard]]
opStatus invalid_Cdb_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer, opStatus status)
{
    return refuse(ctx, 0x24, true, fieldPointer, bitPointer, status);
}

[[nodiscard]]
opStatus invalid_Cdb_Byte(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status)
{
    const uint8_t value = fieldPointer < SCSI_IO_CTX_MAX_CDB_LEN ? ctx->cdb[fieldPointer] : 0;
    return invalid_Cdb_Field(ctx, fieldPointer, highest_Bit(value), status);
}

[[nodiscard]]
opStatus invalid_Parameter_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer, opStatus status)
{
    return refuse(ctx, 0x26, false, fieldPointer, bitPointer, status);
}

[[nodiscard]]
opStatus invalid_Operation_Code(ScsiIoCtx* ctx, opStatus status)
{
    return refuse(ctx, 0x20, true, 0, 7, status);
}

[[nodiscard]]
opStatus parameter_List_Length_Error(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status)
{
    return refuse(ctx, 0x1A, true, fieldPointer, 7, status);
}

int first_Set_Byte(const ScsiIoCtx* ctx, uint8_t first, uint8_t last, uint8_t mask)
{
    for (unsigned index = first; index <= last && index < SCSI_IO_CTX_MAX_CDB_LEN; ++index)
    {
        if ((ctx->cdb[index] & mask) != 0)
        {
            return static_cast<int>(index);
        }
    }
    return -1;
}

bool parameter_List_Fits(ScsiIoCtx* ctx, uint32_t length, uint16_t fieldPointer, opStatus* refusal)
{
    if (length == 0 || (ctx->pdata != nullptr && ctx->dataLength >= length))
    {
        return true;
    }
    *refusal = parameter_List_Length_Error(ctx, fieldPointer, STATUS_BAD_PARAMETER);
    return false;
}

void copy_To_Host(ScsiIoCtx* ctx, std::span<const uint8_t> answer, uint32_t limit)
{
    if (ctx->pdata == nullptr)
    {
        return;
    }
    const size_t length = std::min<size_t>({answer.size(), limit, ctx->dataLength});
    std::copy_n(answer.begin(), length, ctx->pdata);
}

// ---- Identify data ------------------------------------------------------

const nvmeIDCtrl& ctrl(const tDevice* device)
{
    return device->drive_info.IdentifyData.nvme.ctrl;
}

const nvmeIDNameSpaces& ns(const tDevice* device)
{
    return device->drive_info.IdentifyData.nvme.ns;
}

std::span<const uint8_t> ctrl_Bytes(const tDevice* device)
{
    return {reinterpret_cast<const uint8_t*>(&ctrl(device)), sizeof(nvmeIDCtrl)};
}

std::span<const uint8_t> ns_Bytes(const tDevice* device)
{
    return {reinterpret_cast<const uint8_t*>(&ns(device)), sizeof(nvmeIDNameSpaces)};
}

uint32_t logical_Block_Size(const tDevice* device)
{
    const nvmeIDNameSpaces& data = ns(device);
    uint8_t formatIndex = data.flbas & 0x0F;
    if (data.nlbaf > 16)
    {
        formatIndex = static_cast<uint8_t>(formatIndex | ((data.flbas >> 1) & 0x30));
    }
    const uint8_t power = data.lbaf[formatIndex].lbaDS;
    return power < 32 ? static_cast<uint32_t>(two_To_Power(power)) : 0;
}

uint64_t max_Lba(const tDevice* device)
{
    const uint64_t size = ns(device).nsze;
    return size != 0 ? size - 1 : 0;
}

// ---- NVMe helpers -------------------------------------------------------

[[nodiscard]]
opStatus read_Log(tDevice* device, uint8_t logIdentifier, uint32_t nsid, tAlignedBuffer& buffer, uint32_t length,
                  bool retainAsynchronousEvent)
{
    buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    nvmeGetLogPageCmdOpts options{};
    options.nsid = nsid;
    options.addr = buffer.get();
    options.dataLen = length;
    options.lid = logIdentifier;
    options.rae = retainAsynchronousEvent ? 1 : 0;
    return nvme_Get_Log_Page(device, &options);
}

bool rotational_Media_Rate(tDevice* device, uint16_t* rate)
{
    const nvmeIDCtrl& data = ctrl(device);
    const bool listsLogs = (data.lpa & 0x20) != 0;
    const bool enduranceGroups = (data.ctratt & 0x10) != 0;
    if (!listsLogs || !enduranceGroups || ns(device).endgid == 0)
    {
        return false;
    }
    constexpr uint32_t SUPPORTED_LOGS_LENGTH = 1024;
    tAlignedBuffer logs;
    if (read_Log(device, NVME_LOG_SUPPORTED_PAGES, 0, logs, SUPPORTED_LOGS_LENGTH) != STATUS_SUCCESS ||
        (logs[NVME_LOG_ROTATIONAL_MEDIA_INFORMATION * 4U] & 0x01) == 0)
    {
        return false;
    }
    tAlignedBuffer media;
    if (read_Log(device, NVME_LOG_ROTATIONAL_MEDIA_INFORMATION, 0, media, 512) != STATUS_SUCCESS)
    {
        return false;
    }
    if (rate != nullptr)
    {
        *rate = le16_At({media.get(), 512}, 4);
    }
    return true;
}

namespace
{
// ---- Dispatch -----------------------------------------------------------

enum class eGate : uint8_t
{
    NONE,
    OACS,      // identify controller OACS bit
    ONCS,      // identify controller ONCS bit
    SANICAP,   // any sanitize method
};

struct tTranslator
{
    uint8_t opcode;
    opStatus (*translate)(tDevice*, ScsiIoCtx*);
    eGate gate;
    uint8_t bit;
};

[[nodiscard]]
opStatus read_Capacity_10(tDevice* device, ScsiIoCtx* ctx)
{
    return translate_Read_Capacity(device, false, ctx);
}

[[nodiscard]]
opStatus unsupported_Service_Action(ScsiIoCtx* ctx)
{
    return invalid_Cdb_Field(ctx, 1, 4);
}

[[nodiscard]]
opStatus service_Action_In_16(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0x1F) == 0x10)
    {
        return translate_Read_Capacity(device, true, ctx);
    }
    return unsupported_Service_Action(ctx);
}

[[nodiscard]]
opStatus service_Action_Out_16(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0x1F) != 0x11)
    {
        return unsupported_Service_Action(ctx);
    }
    if (!oncs_Bit(device, 1))
    {
        return invalid_Operation_Code(ctx);
    }
    return translate_Write_Long(device, ctx);
}

[[nodiscard]]
opStatus maintenance_In(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0x1F) == 0x0C)
    {
        return translate_Report_Supported_Operation_Codes(device, ctx);
    }
    return unsupported_Service_Action(ctx);
}

constexpr tTranslator translators[] = {
    {SCSI_TEST_UNIT_READY, translate_Test_Unit_Ready, eGate::NONE, 0},
    {SCSI_REQUEST_SENSE, translate_Request_Sense, eGate::NONE, 0},
    {SCSI_READ_6, translate_Read, eGate::NONE, 0},
    {SCSI_READ_10, translate_Read, eGate::NONE, 0},
    {SCSI_READ_12, translate_Read, eGate::NONE, 0},
    {SCSI_READ_16, translate_Read, eGate::NONE, 0},
    {SCSI_WRITE_6, translate_Write, eGate::NONE, 0},
    {SCSI_WRITE_10, translate_Write, eGate::NONE, 0},
    {SCSI_WRITE_12, translate_Write, eGate::NONE, 0},
    {SCSI_WRITE_16, translate_Write, eGate::NONE, 0},
    {SCSI_INQUIRY, translate_Inquiry, eGate::NONE, 0},
    {SCSI_MODE_SELECT_6, translate_Mode_Select, eGate::NONE, 0},
    {SCSI_MODE_SELECT_10, translate_Mode_Select, eGate::NONE, 0},
    {SCSI_MODE_SENSE_6, translate_Mode_Sense, eGate::NONE, 0},
    {SCSI_MODE_SENSE_10, translate_Mode_Sense, eGate::NONE, 0},
    {SCSI_START_STOP_UNIT, translate_Start_Stop_Unit, eGate::NONE, 0},
    {SCSI_SEND_DIAGNOSTIC, translate_Send_Diagnostic, eGate::NONE, 0},
    {SCSI_READ_CAPACITY_10, read_Capacity_10, eGate::NONE, 0},
    {SCSI_VERIFY_10, translate_Verify, eGate::NONE, 0},
    {SCSI_VERIFY_12, translate_Verify, eGate::NONE, 0},
    {SCSI_VERIFY_16, translate_Verify, eGate::NONE, 0},
    {SCSI_SYNCHRONIZE_CACHE_10, translate_Synchronize_Cache, eGate::NONE, 0},
    {SCSI_SYNCHRONIZE_CACHE_16, translate_Synchronize_Cache, eGate::NONE, 0},
    {SCSI_WRITE_BUFFER, translate_Write_Buffer, eGate::OACS, 2},
    {SCSI_WRITE_LONG_10, translate_Write_Long, eGate::ONCS, 1},
    {SCSI_UNMAP, translate_Unmap, eGate::ONCS, 2},
    {SCSI_SANITIZE, translate_Sanitize, eGate::SANICAP, 0},
    {SCSI_LOG_SENSE, translate_Log_Sense, eGate::NONE, 0},
    {SCSI_PERSISTENT_RESERVE_IN, translate_Persistent_Reserve_In, eGate::ONCS, 5},
    {SCSI_PERSISTENT_RESERVE_OUT, translate_Persistent_Reserve_Out, eGate::ONCS, 5},
    {SCSI_SERVICE_ACTION_IN_16, service_Action_In_16, eGate::NONE, 0},
    {SCSI_SERVICE_ACTION_OUT_16, service_Action_Out_16, eGate::NONE, 0},
    {SCSI_REPORT_LUNS, translate_Report_Luns, eGate::NONE, 0},
    {SCSI_SECURITY_PROTOCOL_IN, translate_Security_Protocol_In, eGate::OACS, 0},
    {SCSI_MAINTENANCE_IN, maintenance_In, eGate::NONE, 0},
    {SCSI_SECURITY_PROTOCOL_OUT, translate_Security_Protocol_Out, eGate::OACS, 0},
};

bool gate_Open(const tDevice* device, const tTranslator& row)
{
    switch (row.gate)
    {
    case eGate::OACS:
        return oacs_Bit(device, row.bit);
    case eGate::ONCS:
        return oncs_Bit(device, row.bit);
    case eGate::SANICAP:
        return ctrl(device).sanicap != 0;
    case eGate::NONE:
        break;
    }
    return true;
}

// The identify data the translators answer from is read when this device
// has none yet (its first 512 bytes all zero).
[[nodiscard]]
opStatus ensure_Identify_Data(tDevice* device)
{
    const std::span<const uint8_t> head = ctrl_Bytes(device).first(512);
    if (std::any_of(head.begin(), head.end(), [](uint8_t byte) { return byte != 0; }))
    {
        return STATUS_SUCCESS;
    }
    return fill_In_NVMe_Device_Info(device) == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
}

// True while a command is being translated. An NVMe command that would come
// back as a SCSI command to translate (a record whose bridge wraps NVMe in
// CDBs while its interface says NVMe) is refused instead of recursing.
bool translating = false;

class tTranslationScope
{
public:
    tTranslationScope() { translating = true; }
    ~tTranslationScope() { translating = false; }
    tTranslationScope(const tTranslationScope&) = delete;
    tTranslationScope& operator=(const tTranslationScope&) = delete;
};
} // namespace
} // namespace sntl

[[nodiscard]]
opStatus sntl_Translate_SCSI_Command(tDevice* device, ScsiIoCtx* scsiIoCtx)
{
    using namespace sntl;
    if (device == nullptr || scsiIoCtx == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (translating)
    {
        return STATUS_BAD_PARAMETER;
    }
    const tTranslationScope scope;
    ScsiIoCtx* ctx = scsiIoCtx;
    ctx->device = device;
    if (ctx->psense == nullptr)
    {
        ctx->psense = device->drive_info.lastCommandSenseData;
        ctx->senseDataSize = SPC3_SENSE_LEN;
    }
    std::fill_n(ctx->psense, ctx->senseDataSize, uint8_t{0});
    // A CDB of no bytes, or of more than the context holds, is no command.
    if (ctx->cdbLength == 0 || ctx->cdbLength > SCSI_IO_CTX_MAX_CDB_LEN)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint8_t opcode = ctx->cdb[0];
    const uint8_t controlIndex =
        (opcode == 0x7E || opcode == SCSI_VARIABLE_LENGTH) ? 1 : static_cast<uint8_t>(ctx->cdbLength - 1);
    if (ctx->cdb[controlIndex] != 0)
    {
        return invalid_Cdb_Byte(ctx, controlIndex, STATUS_SUCCESS);
    }
    no_Sense(ctx);
    if (ensure_Identify_Data(device) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    no_Sense(ctx);
    for (const tTranslator& row : translators)
    {
        if (row.opcode == opcode)
        {
            if (!gate_Open(device, row))
            {
                break;
            }
            return row.translate(device, ctx);
        }
    }
    return invalid_Operation_Code(ctx);
}
