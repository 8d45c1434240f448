// TEST UNIT READY, REQUEST SENSE and SEND DIAGNOSTIC: CHECK POWER MODE tells
// whether the drive answers, SANITIZE STATUS EXT whether a sanitize explains
// it when it does not, SMART whether the drive predicts a failure or runs a
// self-test; SEND DIAGNOSTIC runs the drive's self-tests (or, without SMART,
// three read probes).
#include "sat_internal.h"

#include <array>
#include <span>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_power_cmds.h"
#include "ata_rw_cmds.h"
#include "ata_sanitize_zone_cmds.h"
#include "numeric_utils.h"

namespace sat
{
namespace
{
constexpr uint8_t ATA_STATUS_DEVICE_FAULT = 0x20;
constexpr uint8_t SANITIZE_COMPLETED = 0x80;     // count (15:8) bit 7
constexpr uint8_t SANITIZE_IN_PROGRESS = 0x40;   // count (15:8) bit 6
constexpr uint64_t PROBE_SEED = 12432545;

// The progress of the running sanitize: the returned LBA (15:0).
std::array<uint8_t, 8> sanitize_Progress(const tDevice* device)
{
    const ataReturnTFRs& rtfrs = device->drive_info.lastCommandRTFRs;
    return progress_Descriptor(static_cast<uint16_t>(rtfrs.lbaMid << 8 | rtfrs.lbaLo));
}

bool sanitize_Supported(const tDevice* device)
{
    return is_ATA_Identify_Word_Valid(word(device, 59)) && word_Bit(device, 59, 12);
}

bool smart_Enabled(const tDevice* device)
{
    return is_ATA_Identify_Word_Valid(word(device, 85)) && word_Bit(device, 85, 0);
}

bool self_Test_Supported(const tDevice* device)
{
    return (word_Valid_14(device, 84) && word_Bit(device, 84, 1)) ||
           (word_Valid_14(device, 87) && word_Bit(device, 87, 1));
}

// One answer of REQUEST SENSE, built in the format its CDB asks for.
struct tSenseAnswer
{
    uint8_t key = SENSE_KEY_NO_ERROR;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool withProgress = false;
    std::array<uint8_t, 8> progress{};
};

tSenseAnswer sanitize_Answer(const tDevice* device)
{
    return {SENSE_KEY_NOT_READY, 0x04, 0x1B, true, sanitize_Progress(device)};
}

// SANITIZE STATUS EXT reports a sanitize running (and not completed).
bool sanitize_Running(tDevice* device)
{
    if (!sanitize_Supported(device) || ata_Sanitize_Status(device, 0) != STATUS_SUCCESS)
    {
        return false;
    }
    const uint8_t state = device->drive_info.lastCommandRTFRs.countExt;
    return (state & SANITIZE_IN_PROGRESS) != 0 && (state & SANITIZE_COMPLETED) == 0;
}

// A drive that does not answer CHECK POWER MODE and runs no sanitize: its
// SMART verdict, or a unit that does not communicate.
tSenseAnswer unexplained_Answer(tDevice* device)
{
    if (!smart_Enabled(device) || ata_SMART_Return_Status(device) != STATUS_SUCCESS)
    {
        return {SENSE_KEY_NOT_READY, 0x08, 0x00};
    }
    const ataReturnTFRs& rtfrs = device->drive_info.lastCommandRTFRs;
    if (rtfrs.lbaMid == ATA_SMART_BAD_SIGNATURE_MID && rtfrs.lbaHi == ATA_SMART_BAD_SIGNATURE_HI)
    {
        return {SENSE_KEY_NO_ERROR, 0x5D, 0x10};
    }
    return {};
}

// A self-test the drive runs in the foreground: its progress in SMART data.
tSenseAnswer self_Test_Answer(tDevice* device)
{
    if (!smart_Enabled(device) || !word_Valid_14(device, 84) || !word_Bit(device, 84, 1))
    {
        return {};
    }
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (!data)
    {
        return {};
    }
    const opStatus read = ata_SMART_Read_Data(device, data.get(), 512);
    if (read != STATUS_SUCCESS && read != STATUS_WARN_INVALID_CHECKSUM)
    {
        return {};
    }
    const uint8_t execution = data.get()[363];
    if ((execution >> 4) != 0x0F)
    {
        return {};
    }
    return {SENSE_KEY_NOT_READY, 0x04, 0x09, true,
            progress_Descriptor(static_cast<uint16_t>((execution & 0x0F) * 656))};
}

tSenseAnswer request_Sense_Answer(tDevice* device)
{
    uint8_t powerMode = 0;
    if (ata_Check_Power_Mode(device, &powerMode) != STATUS_SUCCESS)
    {
        return sanitize_Running(device) ? sanitize_Answer(device) : unexplained_Answer(device);
    }
    if (sanitize_Running(device))
    {
        return sanitize_Answer(device);
    }
    if (powerMode == 0x00 || powerMode == 0x01)
    {
        return {SENSE_KEY_NO_ERROR, 0x5E, 0x43};   // low power condition on: standby
    }
    if (powerMode >= 0x80 && powerMode <= 0x83)
    {
        return {SENSE_KEY_NO_ERROR, 0x5E, 0x42};   // low power condition on: idle
    }
    return self_Test_Answer(device);
}

opStatus self_Test_Failed(ScsiIoCtx* ctx)
{
    // HARDWARE ERROR, LOGICAL UNIT FAILED SELF-TEST.
    set_Sense(ctx, SENSE_KEY_HARDWARE_ERROR, 0x3E, 0x03);
    return STATUS_FAILURE;
}

// Without SMART self-tests: one block at LBA 0, at the last LBA and at a
// pseudo-random LBA that is the same on every run for the same drive size.
// A drive whose capacity the record does not know has no last LBA to read:
// the test is not passed on blocks made up, nothing is read.
opStatus read_Probes(tDevice* device)
{
    const bool extended = uses_48_Bit(device);
    const std::optional<uint64_t> lastLba = drive_Last_Lba(device);
    if (!lastLba)
    {
        return STATUS_FAILURE;
    }
    const uint64_t maxLba = *lastLba;
    (void)init_Random_Generator_64(PROBE_SEED);
    const uint64_t probes[] = {0, maxLba, random_In_Range_64(0, maxLba)};
    for (const uint64_t lba : probes)
    {
        if (ata_Read_Verify_Sectors(device, extended, 1, lba) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
    }
    return STATUS_SUCCESS;
}

// The extended self-test's polling time in minutes from SMART data.
uint32_t extended_Polling_Minutes(tDevice* device)
{
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (!data)
    {
        return 65535;
    }
    const opStatus read = ata_SMART_Read_Data(device, data.get(), 512);
    if (read != STATUS_SUCCESS && read != STATUS_WARN_INVALID_CHECKSUM)
    {
        return 65535;
    }
    const uint8_t* bytes = data.get();
    return bytes[373] != 0xFF ? bytes[373] : static_cast<uint32_t>(bytes[375] | bytes[376] << 8);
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
        set_Sense(ctx, SENSE_KEY_HARDWARE_ERROR, 0x44, 0x00);
        return STATUS_SUCCESS;
    }
    if (ata_Sanitize_Status(device, 0) != STATUS_SUCCESS)
    {
        set_Sense(ctx, SENSE_KEY_NOT_READY, 0x05, 0x00);
        return STATUS_SUCCESS;
    }
    const uint8_t sanitizeState = device->drive_info.lastCommandRTFRs.countExt;
    if ((sanitizeState & SANITIZE_IN_PROGRESS) != 0)
    {
        const std::array<uint8_t, 8> progress = sanitize_Progress(device);
        set_Sense(ctx, SENSE_KEY_NOT_READY, 0x04, 0x1B, progress.data());
        return STATUS_SUCCESS;
    }
    // A status that reports no sanitize running is no sanitize failure: a
    // drive that never sanitised, or whose last sanitize completed, answers
    // so. The power check failed with nothing that explains it, so the unit
    // does not communicate.
    set_Sense(ctx, SENSE_KEY_NOT_READY, 0x08, 0x00);
    return STATUS_SUCCESS;
}

opStatus translate_Request_Sense(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t byte1 = ctx->cdb[1];
    if ((byte1 & 0xFE) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(byte1));
    }
    for (uint8_t index = 2; index <= 3; ++index)
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    const tSenseAnswer answer = request_Sense_Answer(device);
    std::array<uint8_t, SPC3_SENSE_LEN> data{};
    set_Sense_Data_For_Translation(data.data(), static_cast<uint32_t>(data.size()), answer.key, answer.asc,
                                   answer.ascq, (byte1 & 0x01) != 0,
                                   answer.withProgress ? answer.progress.data() : nullptr);
    copy_To_Host(ctx, data, ctx->cdb[4]);
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

opStatus translate_Send_Diagnostic(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t byte1 = ctx->cdb[1];
    if ((byte1 & 0x08) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 3);
    }
    if ((byte1 & 0x02) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 1);
    }
    if ((byte1 & 0x01) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(byte1));
    }
    if (ctx->cdb[2] != 0)
    {
        return invalid_Cdb_Byte(ctx, 2);
    }
    if (ctx->cdb[3] != 0 || ctx->cdb[4] != 0)
    {
        return invalid_Cdb_Field(ctx, 3, 7);
    }
    const bool smart = smart_Enabled(device);
    const bool selfTests = self_Test_Supported(device);
    if ((byte1 & 0x04) != 0)
    {
        const opStatus status = smart && selfTests ? ata_SMART_Offline(device, 0x81, 120) : read_Probes(device);
        return status == STATUS_SUCCESS ? STATUS_SUCCESS : self_Test_Failed(ctx);
    }
    if (!selfTests)
    {
        return invalid_Cdb_Field(ctx, 1, 7);
    }
    if (!smart)
    {
        // ABORTED COMMAND, ATA DEVICE FEATURE NOT ENABLED.
        set_Sense(ctx, SENSE_KEY_ABORTED_COMMAND, 0x67, 0x0B);
        return STATUS_NOT_SUPPORTED;
    }
    switch (byte1 >> 5)
    {
    case 0:
        return STATUS_SUCCESS;
    case 1:   // background short
    case 2: { // background extended
        // A self-test the drive refuses to start has not started.
        const opStatus status = ata_SMART_Offline(device, static_cast<uint8_t>(byte1 >> 5), 15);
        return status == STATUS_SUCCESS ? STATUS_SUCCESS : ata_Result(ctx, STATUS_FAILURE);
    }
    case 4:   // abort the background self-test
        return ata_SMART_Offline(device, 0x7F, 15) == STATUS_SUCCESS ? STATUS_SUCCESS : invalid_Cdb_Field(ctx, 1, 7);
    case 5:   // foreground short
        return ata_SMART_Offline(device, 0x81, 120) == STATUS_SUCCESS ? STATUS_SUCCESS : self_Test_Failed(ctx);
    case 6: { // foreground extended
        const uint32_t timeout = 60 * extended_Polling_Minutes(device);
        return ata_SMART_Offline(device, 0x82, timeout) == STATUS_SUCCESS ? STATUS_SUCCESS : self_Test_Failed(ctx);
    }
    default:
        return invalid_Cdb_Field(ctx, 1, 7);
    }
}
} // namespace sat
