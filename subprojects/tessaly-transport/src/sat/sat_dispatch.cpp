// The translation's entry: the checks every CDB shares, the IDENTIFY data of
// the device, the translator of each operation code, and the helpers the
// translators share.
#include "sat_internal.h"
#include "sat_pages.h"

#include <algorithm>
#include <array>

#include "ata_identify_view.h"
#include "ata_identify.h"
#include "host_seams.h"
#include "scsi_opcodes.h"

namespace sat
{
// ---- Sense --------------------------------------------------------------

void set_Sense(ScsiIoCtx* ctx, uint8_t senseKey, uint8_t asc, uint8_t ascq, const uint8_t* descriptor)
{
    set_Sense_Data_For_Translation(ctx->psense, ctx->senseDataSize, senseKey, asc, ascq,
                                   ctx->device->drive_info.softSATFlags.senseDataDescriptorFormat, descriptor);
}

void no_Sense(ScsiIoCtx* ctx)
{
    set_Sense(ctx, SENSE_NO_SENSE, 0, 0);
}

void rtfr_Sense(ScsiIoCtx* ctx)
{
    set_Sense_Data_By_RTFRs(ctx->device, &ctx->device->drive_info.lastCommandRTFRs, ctx->psense, ctx->senseDataSize);
}

opStatus ata_Result(ScsiIoCtx* ctx, opStatus status)
{
    rtfr_Sense(ctx);
    return status;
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

opStatus invalid_Cdb_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer, opStatus status)
{
    std::array<uint8_t, 8> descriptor{};
    set_Field_Pointer_Descriptor(descriptor.data(), true, bitPointer, fieldPointer);
    set_Sense(ctx, SENSE_ILLEGAL_REQUEST, 0x24, 0x00, descriptor.data());
    return status;
}

opStatus invalid_Cdb_Byte(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status)
{
    const uint8_t value = fieldPointer < SCSI_IO_CTX_MAX_CDB_LEN ? ctx->cdb[fieldPointer] : 0;
    return invalid_Cdb_Field(ctx, fieldPointer, highest_Bit(value), status);
}

opStatus invalid_Cdb(ScsiIoCtx* ctx, opStatus status)
{
    set_Sense(ctx, SENSE_ILLEGAL_REQUEST, 0x24, 0x00);
    return status;
}

opStatus invalid_Operation_Code(ScsiIoCtx* ctx, opStatus status)
{
    std::array<uint8_t, 8> descriptor{};
    set_Field_Pointer_Descriptor(descriptor.data(), true, 7, 0);
    set_Sense(ctx, SENSE_ILLEGAL_REQUEST, 0x20, 0x00, descriptor.data());
    return status;
}

opStatus invalid_Parameter_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer, opStatus status)
{
    std::array<uint8_t, 8> descriptor{};
    set_Field_Pointer_Descriptor(descriptor.data(), false, bitPointer, fieldPointer);
    set_Sense(ctx, SENSE_ILLEGAL_REQUEST, 0x26, 0x00, descriptor.data());
    return status;
}

std::array<uint8_t, 8> progress_Descriptor(uint16_t progress)
{
    return {0x02, 0x06, 0x00, 0x00, 0x80, static_cast<uint8_t>(progress >> 8), static_cast<uint8_t>(progress), 0x00};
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

opStatus lba_Out_Of_Range(ScsiIoCtx* ctx)
{
    set_Sense(ctx, SENSE_ILLEGAL_REQUEST, 0x21, 0x00);
    return STATUS_BAD_PARAMETER;
}

bool range_On_Drive(ScsiIoCtx* ctx, uint64_t lba, uint64_t blocks, opStatus* refusal)
{
    const uint64_t maxLba = ctx->device->drive_info.deviceMaxLBA;
    if (lba > maxLba || blocks > maxLba - lba + 1)
    {
        *refusal = lba_Out_Of_Range(ctx);
        return false;
    }
    return true;
}

bool buffer_Holds(ScsiIoCtx* ctx, uint64_t bytes, uint16_t lengthField, opStatus* refusal)
{
    if (bytes == 0 || (ctx->pdata != nullptr && ctx->dataLength >= bytes))
    {
        return true;
    }
    *refusal = invalid_Cdb_Field(ctx, lengthField, 7, STATUS_BAD_PARAMETER);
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

uint32_t block_Size(const tDevice* device)
{
    const uint32_t size = device->drive_info.deviceBlockSize;
    return size != 0 ? size : 512;
}

namespace
{
// ---- Dispatch -----------------------------------------------------------

struct tTranslator
{
    uint8_t opcode;
    opStatus (*translate)(tDevice*, ScsiIoCtx*);
};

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

constexpr tTranslator translators[] = {
    {SCSI_TEST_UNIT_READY, translate_Test_Unit_Ready},
    {SCSI_READ_6, translate_Read},
    {SCSI_READ_10, translate_Read},
    {SCSI_READ_12, translate_Read},
    {SCSI_READ_16, translate_Read},
    {SCSI_WRITE_6, translate_Write},
    {SCSI_WRITE_10, translate_Write},
    {SCSI_WRITE_12, translate_Write},
    {SCSI_WRITE_16, translate_Write},
    {SCSI_READ_CAPACITY_10, read_Capacity_10},
    {SCSI_WRITE_AND_VERIFY_10, translate_Write_And_Verify},
    {SCSI_WRITE_AND_VERIFY_12, translate_Write_And_Verify},
    {SCSI_WRITE_AND_VERIFY_16, translate_Write_And_Verify},
    {SCSI_VERIFY_10, translate_Verify},
    {SCSI_VERIFY_12, translate_Verify},
    {SCSI_VERIFY_16, translate_Verify},
    {SCSI_SYNCHRONIZE_CACHE_10, translate_Synchronize_Cache},
    {SCSI_SYNCHRONIZE_CACHE_16, translate_Synchronize_Cache},
    {SCSI_WRITE_LONG_10, translate_Write_Long},
    {SCSI_SERVICE_ACTION_IN_16, service_Action_In_16},
    {SCSI_SERVICE_ACTION_OUT_16, service_Action_Out_16},
    {SCSI_REPORT_LUNS, translate_Report_Luns},
    {SCSI_REASSIGN_BLOCKS, translate_Reassign_Blocks},
    {SCSI_READ_BUFFER, translate_Read_Buffer},
    {SCSI_WRITE_BUFFER, translate_Write_Buffer},
    {SCSI_MAINTENANCE_IN, maintenance_In},
    {SCSI_MAINTENANCE_OUT, maintenance_Out},
    {SCSI_SERVICE_ACTION_IN_12, service_Action_In_12},
    {SCSI_WRITE_SAME_10, translate_Write_Same},
    {SCSI_WRITE_SAME_16, translate_Write_Same},
    // What the drive is and how it is set up: INQUIRY, mode and log pages.
    {SCSI_INQUIRY, translate_Inquiry},
    {SCSI_MODE_SENSE_6, translate_Mode_Sense},
    {SCSI_MODE_SENSE_10, translate_Mode_Sense},
    {SCSI_MODE_SELECT_6, translate_Mode_Select},
    {SCSI_MODE_SELECT_10, translate_Mode_Select},
    {SCSI_LOG_SENSE, translate_Log_Sense},
    {SCSI_LOG_SELECT, translate_Log_Select},
    // Unit state, format, sanitize, ATA pass-through and security.
    {SCSI_REQUEST_SENSE, translate_Request_Sense},
    {SCSI_FORMAT_UNIT, translate_Format_Unit},
    {SCSI_START_STOP_UNIT, translate_Start_Stop_Unit},
    {SCSI_SEND_DIAGNOSTIC, translate_Send_Diagnostic},
    {SCSI_SANITIZE, translate_Sanitize},
    {SCSI_VARIABLE_LENGTH, ata_Passthrough_32},
    {SCSI_ATA_PASS_THROUGH_16, translate_Ata_Passthrough},
    {SCSI_ATA_PASS_THROUGH_12, translate_Ata_Passthrough},
    {SCSI_SECURITY_PROTOCOL_IN, translate_Security_Protocol_In},
    {SCSI_SECURITY_PROTOCOL_OUT, translate_Security_Protocol_Out},
};

// The IDENTIFY data the translators answer from is read for each device
// that has none yet (its 512 bytes all zero): a second drive is identified
// as the first was.
opStatus ensure_Identify_Data(tDevice* device)
{
    const auto& raw = device->drive_info.IdentifyData.ata.rawData;
    if (std::any_of(std::begin(raw), std::end(raw), [](uint8_t byte) { return byte != 0; }))
    {
        return STATUS_SUCCESS;
    }
    return fill_In_ATA_Drive_Info(device) == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
}
} // namespace
} // namespace sat

opStatus translate_SCSI_Command(tDevice* device, ScsiIoCtx* scsiIoCtx)
{
    using namespace sat;
    if (device == nullptr || scsiIoCtx == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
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
        std::fill_n(ctx->psense, ctx->senseDataSize, uint8_t{0});
        return STATUS_FAILURE;
    }
    no_Sense(ctx);
    if (device->drive_info.driveType == ATAPI_DRIVE)
    {
        std::fill_n(ctx->psense, ctx->senseDataSize, uint8_t{0});
        return STATUS_NOT_SUPPORTED;
    }
    // UNMAP needs TRIM; without it the code is unknown.
    if (opcode == SCSI_UNMAP && word_Bit(device, 169, 0))
    {
        return translate_Unmap(device, ctx);
    }
    // The zone commands need a host-aware or host-managed drive.
    const eZonedDeviceType zoned = device->drive_info.zonedDeviceType;
    if ((opcode == SCSI_ZBC_OUT || opcode == SCSI_ZBC_IN) &&
        (zoned == ZONED_TYPE_HOST_AWARE || zoned == ZONED_TYPE_HOST_MANAGED))
    {
        return opcode == SCSI_ZBC_IN ? translate_Zone_Management_In(device, ctx)
                                                 : translate_Zone_Management_Out(device, ctx);
    }
    for (const tTranslator& row : translators)
    {
        if (row.opcode == opcode)
        {
            return row.translate(device, ctx);
        }
    }
    return invalid_Operation_Code(ctx);
}
