// The translation's rows (the translator of each operation code and what it
// needs of the controller), what it reads before answering, and the identify
// data of the device.
#include "sntl_internal.h"
#include "scsi_target.h"

#include <algorithm>
#include <atomic>

#include "byte_order.h"
#include "device_geometry.h"
#include "scsi_opcodes.h"

namespace sntl
{
// ---- Sense --------------------------------------------------------------

void nvme_Status_Sense(ScsiIoCtx* ctx)
{
    // Translates the result of the most recent NVMe command on the device. It must be called
    // before another command replaces that result.
    set_Sense_Data_By_NVMe_Status(ctx->device, ctx->device->drive_info.lastNVMeResult.status, ctx->psense,
                                  ctx->senseDataSize);
}

// ---- Identify data ------------------------------------------------------

const nvmeIDCtrl& ctrl(const tDevice* device)
{
    // Returns a reference into the device record, not a copy. It holds useful data only once
    // prepare has seen to it that the record is filled.
    return device->drive_info.IdentifyData.nvme.ctrl;
}

const nvmeIDNameSpaces& ns(const tDevice* device)
{
    return device->drive_info.IdentifyData.nvme.ns;
}

std::span<const uint8_t> ctrl_Bytes(const tDevice* device)
{
    // A raw byte view of the same record, for callers that need offsets rather than fields. It is
    // valid as long as the device record is.
    return {reinterpret_cast<const uint8_t*>(&ctrl(device)), sizeof(nvmeIDCtrl)};
}

std::span<const uint8_t> ns_Bytes(const tDevice* device)
{
    return {reinterpret_cast<const uint8_t*>(&ns(device)), sizeof(nvmeIDNameSpaces)};
}

uint32_t logical_Block_Size(const tDevice* device)
{
    const nvmeIDNameSpaces& data = ns(device);
    // The low four bits of FLBAS hold the index of the format in use. With more than 16 formats,
    // bits 6 and 5 extend it: FLBAS 21h gives low part 1 and high part 10h, which is format 17.
    uint8_t formatIndex = data.flbas & 0x0F;
    if (data.nlbaf > 16)
    {
        formatIndex = static_cast<uint8_t>(formatIndex | ((data.flbas >> 1) & 0x30));
    }
    // The format stores the block size as a power of two: exponent 9 stands for 512 bytes and 12
    // for 4096.
    return nvme_Block_Size_From_Exponent(data.lbaf[formatIndex].lbaDS);
}

// The namespace's capacity by the one rule of a namespace (device_geometry.h).
tGeometryAnswer namespace_Capacity(const tDevice* device)
{
    return namespace_Geometry(ns(device).nsze, logical_Block_Size(device));
}

// Meaningful only when capacity_Named is true, since the last LBA can be unknown.
uint64_t max_Lba(const tDevice* device)
{
    return namespace_Capacity(device).lastLBA;
}

bool capacity_Named(const tDevice* device)
{
    return namespace_Capacity(device).lastLBAKnown;
}

// ---- NVMe helpers -------------------------------------------------------

[[nodiscard]]
opStatus read_Log(tDevice* device, uint8_t logIdentifier, uint32_t nsid, tAlignedBuffer& buffer, uint32_t length,
                  bool retainAsynchronousEvent)
{
    // The caller's buffer is replaced by a new zeroed one that meets the device's alignment, and
    // the caller owns it afterwards. After a failed allocation it is empty, so it may be read only
    // on STATUS_SUCCESS.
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

// Goes from cheap tests to costly ones: identify data first, then the list of supported logs, and
// only then the rotational log itself. An ordinary solid-state drive thus usually costs no log
// read. On false the rate is left as it was.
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
    // The supported-pages log has one four-byte entry per log identifier, hence the factor 4. Bit
    // 0 of an entry says the log is supported. The read stands first in the condition because the
    // buffer must be filled before it is indexed.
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
    // A null rate is allowed for a caller that only wants to know whether the media rotates.
    if (rate != nullptr)
    {
        *rate = le16_At({media.get(), 512}, 4);
    }
    return true;
}

namespace
{
// ---- Dispatch -----------------------------------------------------------

[[nodiscard]]
opStatus read_Capacity_10(tDevice* device, ScsiIoCtx* ctx)
{
    return translate_Read_Capacity(device, false, ctx);
}

// The service action sits in the low five bits of CDB byte 1, so the sense points at bit 4, its
// highest bit.
[[nodiscard]]
opStatus unsupported_Service_Action(ScsiIoCtx* ctx)
{
    return invalid_Cdb_Field(ctx, 1, 4);
}

[[nodiscard]]
opStatus service_Action_In_16(tDevice* device, ScsiIoCtx* ctx)
{
    // 10h is READ CAPACITY(16), the one service action answered under this operation code.
    if ((ctx->cdb[1] & 0x1F) == 0x10)
    {
        return translate_Read_Capacity(device, true, ctx);
    }
    return unsupported_Service_Action(ctx);
}

[[nodiscard]]
opStatus service_Action_Out_16(tDevice* device, ScsiIoCtx* ctx)
{
    // 11h is WRITE LONG(16). The action is judged before the capability, so an unknown action is
    // reported as a bad field and a known one the drive cannot do as an invalid operation code.
    if ((ctx->cdb[1] & 0x1F) != 0x11)
    {
        return unsupported_Service_Action(ctx);
    }
    if (!write_Uncorrectable_Supported(device))
    {
        return invalid_Operation_Code(ctx);
    }
    return translate_Write_Long(device, ctx);
}

[[nodiscard]]
opStatus maintenance_In(tDevice* device, ScsiIoCtx* ctx)
{
    // 0Ch is REPORT SUPPORTED OPERATION CODES.
    if ((ctx->cdb[1] & 0x1F) == 0x0C)
    {
        return translate_Report_Supported_Operation_Codes(device, ctx);
    }
    return unsupported_Service_Action(ctx);
}

// Forms of one command in different CDB lengths share a row when one translator handles them. The
// optional last entry is a test of the controller. The row for service action out has none,
// because its handler makes the test itself after it has looked at the action.
const tTargetRow translators[] = {
    {{SCSI_TEST_UNIT_READY}, translate_Test_Unit_Ready},
    {{SCSI_REQUEST_SENSE}, translate_Request_Sense},
    {{SCSI_READ_6, SCSI_READ_10, SCSI_READ_12, SCSI_READ_16}, translate_Read},
    {{SCSI_WRITE_6, SCSI_WRITE_10, SCSI_WRITE_12, SCSI_WRITE_16}, translate_Write},
    {{SCSI_INQUIRY}, translate_Inquiry},
    {{SCSI_MODE_SELECT_6, SCSI_MODE_SELECT_10}, translate_Mode_Select},
    {{SCSI_MODE_SENSE_6, SCSI_MODE_SENSE_10}, translate_Mode_Sense},
    {{SCSI_START_STOP_UNIT}, translate_Start_Stop_Unit},
    {{SCSI_SEND_DIAGNOSTIC}, translate_Send_Diagnostic},
    {{SCSI_READ_CAPACITY_10}, read_Capacity_10},
    {{SCSI_VERIFY_10, SCSI_VERIFY_12, SCSI_VERIFY_16}, translate_Verify},
    {{SCSI_SYNCHRONIZE_CACHE_10, SCSI_SYNCHRONIZE_CACHE_16}, translate_Synchronize_Cache},
    {{SCSI_WRITE_BUFFER}, translate_Write_Buffer, firmware_Supported},
    {{SCSI_WRITE_LONG_10}, translate_Write_Long, write_Uncorrectable_Supported},
    {{SCSI_UNMAP}, translate_Unmap, deallocate_Supported},
    {{SCSI_SANITIZE}, translate_Sanitize, sanitize_Supported},
    {{SCSI_LOG_SENSE}, translate_Log_Sense},
    {{SCSI_PERSISTENT_RESERVE_IN}, translate_Persistent_Reserve_In, reservations_Supported},
    {{SCSI_PERSISTENT_RESERVE_OUT}, translate_Persistent_Reserve_Out, reservations_Supported},
    {{SCSI_SERVICE_ACTION_IN_16}, service_Action_In_16},
    {{SCSI_SERVICE_ACTION_OUT_16}, service_Action_Out_16},
    {{SCSI_REPORT_LUNS}, translate_Report_Luns},
    {{SCSI_SECURITY_PROTOCOL_IN}, translate_Security_Protocol_In, security_Supported},
    {{SCSI_MAINTENANCE_IN}, maintenance_In},
    {{SCSI_SECURITY_PROTOCOL_OUT}, translate_Security_Protocol_Out, security_Supported},
};

// The drive identification discovery hands down (none until it does).
std::atomic<opStatus (*)(tDevice*)> driveIdentification{nullptr};

// The identify data the translators answer from is read when this device
// has none yet (its first 512 bytes all zero).
[[nodiscard]]
opStatus prepare(tDevice* device, ScsiIoCtx*)
{
    // 512 zero bytes are taken to mean that the record was never filled. Data found here is kept,
    // so identification is not repeated for each command.
    const std::span<const uint8_t> head = ctrl_Bytes(device).first(512);
    if (std::any_of(head.begin(), head.end(), [](uint8_t byte) { return byte != 0; }))
    {
        return STATUS_SUCCESS;
    }
    // The pointer is loaded once into a local, so the null test and the call use the same function
    // even if another thread stores a new one in between.
    opStatus (*const identify)(tDevice*) = driveIdentification.load();
    return identify != nullptr && identify(device) == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
}

bool descriptor_Sense_Asked(const tDevice* device)
{
    return device->drive_info.useDescriptorSense;
}

// An NVMe command that would come back as a SCSI command to translate (a
// record whose bridge wraps NVMe in CDBs while its interface says NVMe) is
// refused instead of recursing.
const tScsiTarget target{translators, descriptor_Sense_Asked, prepare, true};
} // namespace
} // namespace sntl

[[nodiscard]]
opStatus sntl_Translate_SCSI_Command(tDevice* device, ScsiIoCtx* scsiIoCtx)
{
    return scsi_target::answer_Command(sntl::target, device, scsiIoCtx);
}

// Until this is called, a command for a device without identify data fails in prepare. Devices
// whose record is already filled do not need it.
void set_SNTL_Drive_Identification(opStatus (*identify)(tDevice* device))
{
    sntl::driveIdentification.store(identify);
}
