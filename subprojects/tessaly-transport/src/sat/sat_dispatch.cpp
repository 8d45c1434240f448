// The translation's rows (the translator of each operation code) and what it
// reads before answering, the IDENTIFY data of the device, and the helpers
// the translators share.
#include "sat_internal.h"
#include "sat_pages.h"
#include "scsi_target.h"

#include <algorithm>
#include <atomic>

#include "ata_identify_view.h"
#include "device_geometry.h"
#include "host_seams.h"
#include "scsi_opcodes.h"

namespace sat
{
// ---- Sense --------------------------------------------------------------

void rtfr_Sense(ScsiIoCtx* ctx)
{
    set_Sense_Data_By_RTFRs(ctx->device, &ctx->device->drive_info.lastCommandRTFRs, ctx->psense, ctx->senseDataSize);
}

opStatus ata_Result(ScsiIoCtx* ctx, opStatus status)
{
    rtfr_Sense(ctx);
    return status;
}

tDeadline::tDeadline(uint64_t seconds)
    : endNs(host_Services().monotonicNanoseconds() + std::min<uint64_t>(seconds, UINT64_MAX / 4000000000ULL) *
                                                          1000000000ULL)
{
}

bool tDeadline::passed() const
{
    return host_Services().monotonicNanoseconds() >= endNs;
}

bool range_On_Drive(ScsiIoCtx* ctx, uint64_t lba, uint64_t blocks, opStatus* refusal)
{
    const uint64_t maxLba = ctx->device->drive_info.deviceMaxLBA;
    if (capacity_Unknown(ctx->device) || lba > maxLba || blocks > maxLba - lba + 1)
    {
        *refusal = lba_Out_Of_Range(ctx, STATUS_BAD_PARAMETER);
        return false;
    }
    return true;
}

std::optional<uint64_t> drive_Last_Lba(const tDevice* device)
{
    const tGeometryAnswer decided = decided_Geometry(device);
    if (!decided.lastLBAKnown)
    {
        return std::nullopt;
    }
    return decided.lastLBA;
}

// ---- IDENTIFY data ------------------------------------------------------

uint16_t word(const tDevice* device, unsigned index)
{
    return index < 256 ? device->drive_info.IdentifyData.ata.Word[index] : 0;
}

bool word_Valid_14(const tDevice* device, unsigned index)
{
    return is_ATA_Identify_Word_Valid_With_Bits_14_And_15(word(device, index));
}

bool word_86_Extended(const tDevice* device)
{
    return is_ATA_Identify_Word_Valid(word(device, 86)) && word_Bit(device, 86, 15);
}

bool uses_DMA(const tDevice* device)
{
    return word_Bit(device, 49, 8) && ((word(device, 63) & 0x0007) != 0 || (word(device, 88) & 0x00FF) != 0);
}

bool uses_48_Bit(const tDevice* device)
{
    return word_Bit(device, 83, 10);
}

bool write_Cache_Enabled(const tDevice* device)
{
    return word_Bit(device, 85, 5);
}

bool trims(const tDevice* device)
{
    return word_Bit(device, 169, 0);
}

bool zoned_Aware_Or_Managed(const tDevice* device)
{
    const eZonedDeviceType type = device->drive_info.zonedDeviceType;
    return type == ZONED_TYPE_HOST_AWARE || type == ZONED_TYPE_HOST_MANAGED;
}

namespace
{
// ---- Dispatch -----------------------------------------------------------

opStatus read_Capacity_10(tDevice* device, ScsiIoCtx* ctx)
{
    return translate_Read_Capacity(device, false, ctx);
}

opStatus service_Action_In_16(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0x1F) == 0x10)
    {
        return translate_Read_Capacity(device, true, ctx);
    }
    return invalid_Cdb_Field(ctx, 1, 4);
}

opStatus service_Action_Out_16(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0x1F) == 0x11)
    {
        return translate_Write_Long(device, ctx);
    }
    return invalid_Cdb_Field(ctx, 1, 4);
}

// REPORT SUPPORTED OPERATION CODES always; REPORT TIMESTAMP only on a
// drive with the Date and Time TimeStamp.
opStatus maintenance_In(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0x1F) == 0x0C)
    {
        return translate_Report_Supported_Operation_Codes(device, ctx);
    }
    if ((ctx->cdb[1] & 0x1F) == 0x0F && device->drive_info.softSATFlags.dateAndTimeTimestampSupported)
    {
        return translate_Report_Timestamp(device, ctx);
    }
    return invalid_Cdb_Field(ctx, 1, 4);
}

// Without the Date and Time TimeStamp no MAINTENANCE OUT is known.
opStatus maintenance_Out(tDevice* device, ScsiIoCtx* ctx)
{
    if (!device->drive_info.softSATFlags.dateAndTimeTimestampSupported)
    {
        return invalid_Operation_Code(ctx);
    }
    if ((ctx->cdb[1] & 0x1F) == 0x0F)
    {
        return translate_Set_Timestamp(device, ctx);
    }
    return invalid_Cdb_Field(ctx, 1, 4);
}

opStatus service_Action_In_12(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0x1F) == 0x01)
    {
        return translate_Read_Media_Serial_Number(device, ctx);
    }
    return invalid_Cdb_Field(ctx, 1, 4);
}

// ATA PASS-THROUGH (32) is the variable-length CDB of service action 1FF0h.
opStatus ata_Passthrough_32(tDevice* device, ScsiIoCtx* ctx)
{
    if (ctx->cdbLength >= 32 && ctx->cdb[8] == 0x1F && ctx->cdb[9] == 0xF0)
    {
        return translate_Ata_Passthrough(device, ctx);
    }
    return invalid_Cdb_Field(ctx, 8, 7);
}

const tTargetRow translators[] = {
    {{SCSI_TEST_UNIT_READY}, translate_Test_Unit_Ready},
    {{SCSI_READ_6, SCSI_READ_10, SCSI_READ_12, SCSI_READ_16}, translate_Read},
    {{SCSI_WRITE_6, SCSI_WRITE_10, SCSI_WRITE_12, SCSI_WRITE_16}, translate_Write},
    {{SCSI_READ_CAPACITY_10}, read_Capacity_10},
    {{SCSI_WRITE_AND_VERIFY_10, SCSI_WRITE_AND_VERIFY_12, SCSI_WRITE_AND_VERIFY_16}, translate_Write_And_Verify},
    {{SCSI_VERIFY_10, SCSI_VERIFY_12, SCSI_VERIFY_16}, translate_Verify},
    {{SCSI_SYNCHRONIZE_CACHE_10, SCSI_SYNCHRONIZE_CACHE_16}, translate_Synchronize_Cache},
    {{SCSI_WRITE_LONG_10}, translate_Write_Long},
    {{SCSI_SERVICE_ACTION_IN_16}, service_Action_In_16},
    {{SCSI_SERVICE_ACTION_OUT_16}, service_Action_Out_16},
    {{SCSI_REPORT_LUNS}, translate_Report_Luns},
    {{SCSI_REASSIGN_BLOCKS}, translate_Reassign_Blocks},
    {{SCSI_READ_BUFFER}, translate_Read_Buffer},
    {{SCSI_WRITE_BUFFER}, translate_Write_Buffer},
    {{SCSI_MAINTENANCE_IN}, maintenance_In},
    {{SCSI_MAINTENANCE_OUT}, maintenance_Out},
    {{SCSI_SERVICE_ACTION_IN_12}, service_Action_In_12},
    {{SCSI_WRITE_SAME_10, SCSI_WRITE_SAME_16}, translate_Write_Same},
    // UNMAP needs TRIM; without it the code is unknown.
    {{SCSI_UNMAP}, translate_Unmap, trims},
    // The zone commands need a host-aware or host-managed drive.
    {{SCSI_ZBC_IN}, translate_Zone_Management_In, zoned_Aware_Or_Managed},
    {{SCSI_ZBC_OUT}, translate_Zone_Management_Out, zoned_Aware_Or_Managed},
    // What the drive is and how it is set up: INQUIRY, mode and log pages.
    {{SCSI_INQUIRY}, translate_Inquiry},
    {{SCSI_MODE_SENSE_6, SCSI_MODE_SENSE_10}, translate_Mode_Sense},
    {{SCSI_MODE_SELECT_6, SCSI_MODE_SELECT_10}, translate_Mode_Select},
    {{SCSI_LOG_SENSE}, translate_Log_Sense},
    {{SCSI_LOG_SELECT}, translate_Log_Select},
    // Unit state, format, sanitize, ATA pass-through and security.
    {{SCSI_REQUEST_SENSE}, translate_Request_Sense},
    {{SCSI_FORMAT_UNIT}, translate_Format_Unit},
    {{SCSI_START_STOP_UNIT}, translate_Start_Stop_Unit},
    {{SCSI_SEND_DIAGNOSTIC}, translate_Send_Diagnostic},
    {{SCSI_SANITIZE}, translate_Sanitize},
    {{SCSI_VARIABLE_LENGTH}, ata_Passthrough_32},
    {{SCSI_ATA_PASS_THROUGH_16, SCSI_ATA_PASS_THROUGH_12}, translate_Ata_Passthrough},
    {{SCSI_SECURITY_PROTOCOL_IN}, translate_Security_Protocol_In},
    {{SCSI_SECURITY_PROTOCOL_OUT}, translate_Security_Protocol_Out},
};

// The drive identification discovery hands down (none until it does).
std::atomic<opStatus (*)(tDevice*)> driveIdentification{nullptr};

// The IDENTIFY data the translators answer from is read for each device
// that has none yet (its 512 bytes all zero): a second drive is identified
// as the first was. A drive that cannot be identified, or a packet device,
// is answered with no sense at all.
opStatus prepare(tDevice* device, ScsiIoCtx* ctx)
{
    const auto& raw = device->drive_info.IdentifyData.ata.rawData;
    const bool identified = std::any_of(std::begin(raw), std::end(raw), [](uint8_t byte) { return byte != 0; });
    opStatus (*const identify)(tDevice*) = driveIdentification.load();
    if (!identified && (identify == nullptr || identify(device) != STATUS_SUCCESS))
    {
        clear_Sense(ctx);
        return STATUS_FAILURE;
    }
    if (device->drive_info.driveType == ATAPI_DRIVE)
    {
        clear_Sense(ctx);
        return STATUS_NOT_SUPPORTED;
    }
    return STATUS_SUCCESS;
}

bool descriptor_Sense_Asked(const tDevice* device)
{
    return device->drive_info.softSATFlags.senseDataDescriptorFormat;
}

const tScsiTarget target{translators, descriptor_Sense_Asked, prepare, false};
} // namespace
} // namespace sat

opStatus translate_SCSI_Command(tDevice* device, ScsiIoCtx* scsiIoCtx)
{
    return scsi_target::answer_Command(sat::target, device, scsiIoCtx);
}

void set_SAT_Drive_Identification(opStatus (*identify)(tDevice* device))
{
    sat::driveIdentification.store(identify);
}
