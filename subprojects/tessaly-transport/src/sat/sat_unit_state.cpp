// TEST UNIT READY: CHECK POWER MODE tells whether the drive answers; when it
// does not, SANITIZE STATUS EXT tells whether a sanitize explains it.
#include "sat_internal.h"

#include <array>

#include "ata_power_cmds.h"
#include "ata_sanitize_zone_cmds.h"

namespace sat
{
namespace
{
constexpr uint8_t ATA_STATUS_DEVICE_FAULT = 0x20;
constexpr uint8_t SANITIZE_IN_PROGRESS = 0x40;   // count (15:8) bit 6

// NOT READY, SANITIZE IN PROGRESS with the progress of the returned LBA (15:0).
void sanitize_In_Progress(ScsiIoCtx* ctx)
{
    const ataReturnTFRs& rtfrs = ctx->device->drive_info.lastCommandRTFRs;
    const std::array<uint8_t, 8> progress{0x02, 0x06, 0x00, 0x00, 0x80, rtfrs.lbaMid, rtfrs.lbaLo, 0x00};
    set_Sense(ctx, SENSE_NOT_READY, 0x04, 0x1B, progress.data());
}
} // namespace

opStatus translate_Test_Unit_Ready(tDevice* device, ScsiIoCtx* ctx)
{
    for (uint8_t index = 1; index <= 4; ++index)
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    uint8_t powerMode = 0;
    if (ata_Check_Power_Mode(device, &powerMode) == STATUS_SUCCESS)
    {
        no_Sense(ctx);
        return STATUS_SUCCESS;
    }
    if ((device->drive_info.lastCommandRTFRs.status & ATA_STATUS_DEVICE_FAULT) != 0)
    {
        set_Sense(ctx, 0x04, 0x44, 0x00);
        return STATUS_SUCCESS;
    }
    if (ata_Sanitize_Status(device, 0) != STATUS_SUCCESS)
    {
        set_Sense(ctx, SENSE_NOT_READY, 0x05, 0x00);
        return STATUS_SUCCESS;
    }
    const uint8_t sanitizeState = device->drive_info.lastCommandRTFRs.countExt;
    if ((sanitizeState & SANITIZE_IN_PROGRESS) != 0)
    {
        sanitize_In_Progress(ctx);
        return STATUS_SUCCESS;
    }
    // A status that reports no sanitize running is no sanitize failure: a
    // drive that never sanitised, or whose last sanitize completed, answers
    // so. The power check failed with nothing that explains it, so the unit
    // does not communicate.
    set_Sense(ctx, SENSE_NOT_READY, 0x08, 0x00);
    return STATUS_SUCCESS;
}
} // namespace sat
