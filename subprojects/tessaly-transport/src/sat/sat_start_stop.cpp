// START STOP UNIT: the power conditions of SCSI as the drive's Extended
// Power Conditions (when it has them) or as IDLE, STANDBY and their
// immediate forms, with a flush before the drive goes to a lower power
// condition. A power command the drive fails is a failure, IMMED or not: the
// caller cannot tell an accepted request from a refused one otherwise.
#include "sat_internal.h"

#include <optional>
#include <span>

#include "ata_identify_view.h"
#include "ata_log_addresses.h"
#include "ata_log_sct.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "ata_rw_cmds.h"
#include "numeric_utils.h"

namespace sat
{
namespace
{

enum eCondition : uint8_t
{
    START_VALID = 0x0,
    ACTIVE = 0x1,
    IDLE = 0x2,
    STANDBY = 0x3,
    LU_CONTROL = 0x7,
    FORCE_IDLE_0 = 0xA,
    FORCE_STANDBY_0 = 0xB,
};

struct tStartStop
{
    tDevice* device;
    ScsiIoCtx* ctx;
    uint8_t condition;
    uint8_t modifier;
    bool noFlush;
    bool loadEject;
    bool start;
};

// ABORTED COMMAND, COMMAND SEQUENCE ERROR.
opStatus sequence_Error(ScsiIoCtx* ctx)
{
    set_Sense(ctx, SENSE_KEY_ABORTED_COMMAND, 0x2C, 0x00);
    return STATUS_ABORTED;
}

opStatus done(ScsiIoCtx* ctx)
{
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

bool flush(const tStartStop& request)
{
    if (request.noFlush)
    {
        return true;
    }
    tDevice* device = request.device;
    const bool extended = word_Valid_14(device, 83) && word_Bit(device, 83, 13);
    return ata_Flush_Cache_Command(device, extended) == STATUS_SUCCESS;
}

// A start is confirmed by reading one block at a pseudo-random LBA of the
// drive. Without a capacity the record knows there is no LBA to draw: such
// a request is refused before the drive is sent anything, the way a probe
// that failed is answered, and no block is read at an LBA made up.
bool probe_Possible(const tDevice* device)
{
    return drive_Last_Lba(device).has_value();
}

// One block read at a pseudo-random LBA picked by the seed.
bool probe_Read(tDevice* device, uint64_t seed, bool extended)
{
    const std::optional<uint64_t> lastLba = drive_Last_Lba(device);
    if (!lastLba)
    {
        return false;
    }
    (void)init_Random_Generator_64(seed);
    const uint64_t lba = random_In_Range_64(0, *lastLba);
    return ata_Read_Verify_Sectors(device, extended, 1, lba) == STATUS_SUCCESS;
}

bool epc_Supported(const tDevice* device)
{
    return word_86_Extended(device) && word_Valid_14(device, 119) && word_Bit(device, 119, 7);
}

// The EPC power condition a modifier selects, from the Power Conditions log:
// 0 when it is not there (refused as INVALID FIELD IN CDB).
bool epc_Condition(const tStartStop& request, uint8_t* condition, bool* logRead)
{
    tDevice* device = request.device;
    const bool idle = request.condition == IDLE || request.condition == FORCE_IDLE_0;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    *logRead = page && send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_POWER_CONDITIONS, idle ? 0 : 1, page.get(), 512, 0) ==
                           STATUS_SUCCESS;
    if (!*logRead)
    {
        return false;
    }
    uint32_t offset = 0;
    if (idle && request.modifier <= 2)
    {
        *condition = static_cast<uint8_t>(0x81 + request.modifier);
        offset = request.modifier * 64U;
    }
    else if (!idle && request.modifier <= 1)
    {
        *condition = request.modifier == 0 ? 0x00 : 0x01;   // Standby_z, Standby_y
        offset = request.modifier == 0 ? 448 : 384;
    }
    else
    {
        return false;
    }
    return (page.get()[offset + 1] & 0x80) != 0;
}

opStatus epc_Start_Stop(const tStartStop& request)
{
    tDevice* device = request.device;
    ScsiIoCtx* ctx = request.ctx;
    switch (request.condition)
    {
    case START_VALID:
        if (request.loadEject)
        {
            return invalid_Cdb_Field(ctx, 4, 1);
        }
        if (!probe_Possible(device))
        {
            // No read was sent: no returned registers to explain.
            return sequence_Error(ctx);
        }
        if (!probe_Read(device, 12432545, uses_48_Bit(device)))
        {
            return ata_Result(ctx, STATUS_FAILURE);
        }
        return done(ctx);
    case ACTIVE:
        if (!probe_Possible(device) ||
            ata_EPC_Set_Power_Condition_State(device, ATA_POWER_CONDITION_ALL, false, false) != STATUS_SUCCESS ||
            !probe_Read(device, 1985733, uses_48_Bit(device)))
        {
            return sequence_Error(ctx);
        }
        return done(ctx);
    case IDLE:
    case FORCE_IDLE_0:
    case STANDBY:
    case FORCE_STANDBY_0: {
        uint8_t condition = 0;
        bool logRead = false;
        if (!epc_Condition(request, &condition, &logRead))
        {
            return logRead ? invalid_Cdb_Field(ctx, 3, 3) : sequence_Error(ctx);
        }
        const bool force = request.condition == FORCE_IDLE_0 || request.condition == FORCE_STANDBY_0;
        if (!flush(request) ||
            ata_EPC_Set_Power_Condition_State(device, ATA_POWER_CONDITION_ALL, force, false) != STATUS_SUCCESS ||
            ata_EPC_Go_To_Power_Condition(device, condition, false, false) != STATUS_SUCCESS)
        {
            return sequence_Error(ctx);
        }
        return done(ctx);
    }
    case LU_CONTROL:
        if (request.modifier != 0)
        {
            return invalid_Cdb_Field(ctx, 3, 3);
        }
        if (ata_EPC_Set_Power_Condition_State(device, ATA_POWER_CONDITION_ALL, true, false) != STATUS_SUCCESS)
        {
            return sequence_Error(ctx);
        }
        return done(ctx);
    default:
        return invalid_Cdb_Field(ctx, 4, 7);
    }
}

opStatus stop_Or_Eject(const tStartStop& request)
{
    tDevice* device = request.device;
    ScsiIoCtx* ctx = request.ctx;
    if (request.loadEject)
    {
        if (!word_Bit(device, 0, 7))
        {
            return invalid_Cdb_Field(ctx, 4, 1);
        }
        if (ata_Media_Eject(device) != STATUS_SUCCESS)
        {
            // ABORTED COMMAND, MEDIA LOAD OR EJECT FAILED.
            set_Sense(ctx, SENSE_KEY_ABORTED_COMMAND, 0x53, 0x00);
            return STATUS_NOT_SUPPORTED;
        }
        return done(ctx);
    }
    if (!flush(request) || ata_Standby_Immediate(device) != STATUS_SUCCESS)
    {
        return sequence_Error(ctx);
    }
    return done(ctx);
}

opStatus logical_Unit_Control(const tStartStop& request)
{
    tDevice* device = request.device;
    ScsiIoCtx* ctx = request.ctx;
    uint8_t mode = 0;
    if (ata_Check_Power_Mode(device, &mode) != STATUS_SUCCESS)
    {
        return sequence_Error(ctx);
    }
    bool ok = true;
    switch (mode)
    {
    case 0x00:
        ok = ata_Standby(device, 0) == STATUS_SUCCESS;
        break;
    case 0x40:
    case 0x41:
    case 0xFF:
        ok = probe_Possible(device) && ata_Idle(device, 0) == STATUS_SUCCESS &&
             probe_Read(device, 4894653, word_Valid_14(device, 83) && word_Bit(device, 83, 10));
        break;
    case 0x80:
        ok = ata_Idle(device, 0) == STATUS_SUCCESS;
        break;
    default:
        return invalid_Cdb(ctx, STATUS_NOT_SUPPORTED);
    }
    return ok ? done(ctx) : sequence_Error(ctx);
}

opStatus legacy_Start_Stop(const tStartStop& request)
{
    tDevice* device = request.device;
    ScsiIoCtx* ctx = request.ctx;
    bool ok = true;
    switch (request.condition)
    {
    case START_VALID:
        if (!request.start)
        {
            return stop_Or_Eject(request);
        }
        if (request.loadEject)
        {
            return invalid_Cdb_Field(ctx, 4, 1);
        }
        ok = probe_Read(device, 1985733, uses_48_Bit(device));
        break;
    case ACTIVE:
        ok = probe_Possible(device) && ata_Idle(device, 0) == STATUS_SUCCESS &&
             probe_Read(device, 189843, uses_48_Bit(device));
        break;
    case IDLE:
        ok = flush(request) && ata_Idle(device, 0) == STATUS_SUCCESS;
        if (ok && request.modifier != 0 && word_Valid_14(device, 84) && word_Bit(device, 84, 13))
        {
            ok = ata_Idle_Immediate(device, true) == STATUS_SUCCESS;
        }
        break;
    case STANDBY:
        ok = flush(request) && ata_Standby(device, 0) == STATUS_SUCCESS;
        break;
    case LU_CONTROL:
        return logical_Unit_Control(request);
    case FORCE_STANDBY_0:
        if (!is_ATA_Identify_Word_Valid(word(device, 49)) || !word_Bit(device, 49, 13))
        {
            return invalid_Cdb_Field(ctx, 4, 7);
        }
        ok = flush(request) && ata_Standby_Immediate(device) == STATUS_SUCCESS;
        break;
    default:
        return invalid_Cdb_Field(ctx, 4, 7);
    }
    return ok ? done(ctx) : sequence_Error(ctx);
}
} // namespace

opStatus translate_Start_Stop_Unit(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t byte1 = ctx->cdb[1];
    if ((byte1 & 0xFE) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(byte1));
    }
    if (ctx->cdb[2] != 0)
    {
        return invalid_Cdb_Byte(ctx, 2);
    }
    if ((ctx->cdb[3] & 0xF0) != 0)
    {
        return invalid_Cdb_Field(ctx, 3, highest_Bit(ctx->cdb[3]));
    }
    const uint8_t byte4 = ctx->cdb[4];
    if ((byte4 & 0x08) != 0)
    {
        return invalid_Cdb_Field(ctx, 4, 3);
    }
    const tStartStop request{device,
                             ctx,
                             static_cast<uint8_t>(byte4 >> 4),
                             static_cast<uint8_t>(ctx->cdb[3] & 0x0F),
                             (byte4 & 0x04) != 0,
                             (byte4 & 0x02) != 0,
                             (byte4 & 0x01) != 0};
    if (request.condition > FORCE_STANDBY_0)
    {
        return invalid_Cdb_Field(ctx, 4, 7);
    }
    if (epc_Supported(device) && !(request.condition == START_VALID && !request.start))
    {
        return epc_Start_Stop(request);
    }
    return legacy_Start_Stop(request);
}
} // namespace sat
