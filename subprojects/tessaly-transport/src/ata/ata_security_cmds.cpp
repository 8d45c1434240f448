// The ATA security commands and DEVICE CONFIGURATION OVERLAY.
#include "ata_security_cmds.h"

#include "ata_builder_kit.h"
#include "ata_cmds.h"
#include "ata_block_checksum.h"
#include "ata_opcodes.h"
#include "ata_passthrough.h"
#include "ata_send.h"

using namespace ata_kit;

namespace
{
// Sends the ATA security and DEVICE CONFIGURATION OVERLAY commands, both driven by constant rows.
// Each public security call picks a row and passes it to security(), which chooses between a
// non-data command and a 512-byte password block. The overlay calls go through ata_DCO_Feature,
// which looks up the feature and builds the non-data, PIO or DMA form. Bad arguments are refused
// before anything is built, and only identify looks at the data afterwards.
constexpr uint32_t SECURITY_BLOCK_SIZE = LEGACY_DRIVE_SEC_SIZE;

// One security command: its code, whether it carries a password block, and texts.
struct tSecurityCommand
{
    uint8_t command;
    // Decides three things in security(): whether a buffer is required, whether a block is sent
    // and which sender is used.
    bool carriesPassword;
    const char* sending;
    const char* label;
};
constexpr tSecurityCommand SET_PASSWORD = {ATA_CMD_SECURITY_SET_PASSWORD, true,
                                           "Sending ATA Security Set Password Command", "Security Set Password"};
constexpr tSecurityCommand UNLOCK = {ATA_CMD_SECURITY_UNLOCK, true, "Sending ATA Security Unlock Command",
                                     "Security Unlock"};
constexpr tSecurityCommand ERASE_PREPARE = {ATA_CMD_SECURITY_ERASE_PREPARE, false,
                                            "Sending ATA Security Erase Prepare Command", "Security Erase Prepare"};
constexpr tSecurityCommand ERASE_UNIT = {ATA_CMD_SECURITY_ERASE_UNIT, true, "Sending ATA Security Erase Unit Command",
                                         "Security Erase Unit"};
constexpr tSecurityCommand FREEZE_LOCK = {ATA_CMD_SECURITY_FREEZE_LOCK, false,
                                          "Sending ATA Security Freeze Lock Command", "Security Erase Freeze Lock"};
constexpr tSecurityCommand DISABLE_PASSWORD = {ATA_CMD_SECURITY_DISABLE_PASSWORD, true,
                                               "Sending ATA Security Disable Password Command",
                                               "Security Disable Password"};

// Without a password block, neither the buffer nor timeoutSeconds is used, and the init helper's
// timeout stands.
[[nodiscard]]
opStatus security(tDevice* device, const tSecurityCommand& row, uint8_t* buffer, uint32_t timeoutSeconds)
{
    if (device == nullptr || (row.carriesPassword && buffer == nullptr))
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!row.carriesPassword)
    {
        ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, row.command, false);
        return send_ATA_Announced(device, command, row.sending, row.label);
    }
    // Always sends one full block. No size is passed in, so the caller's buffer must hold at least
    // 512 bytes.
    ataPassthroughCommand command =
        init_ATA_28bit_PIO_Command(device, row.command, XFER_DATA_OUT, 1, buffer, SECURITY_BLOCK_SIZE);
    command.timeout = timeoutSeconds;
    // The block contains a password, so it takes the secret sender and not the ordinary one. Any
    // new command with a password needs carriesPassword set to get here.
    return send_ATA_Announced_Secret(device, command, row.sending, row.label);
}

// One DEVICE CONFIGURATION OVERLAY feature: its form and name.
struct tDcoFeature
{
    uint8_t feature;
    bool dma;
    // Tested before dma, so the dma flag has no effect on a row without data.
    eDataTransferDirection direction;
    const char* name;
    const char* label;
};
constexpr tDcoFeature DCO_FEATURES[] = {
    {ATA_DCO_RESTORE, false, XFER_NO_DATA, "Restore", "Device Configuration Overlay Command - Restore"},
    {ATA_DCO_FREEZE_LOCK, false, XFER_NO_DATA, "Freeze Lock", "Device Configuration Overlay Command - Freeze Lock"},
    {ATA_DCO_IDENTIFY, false, XFER_DATA_IN, "Identify", "Device Configuration Overlay Command - Identify"},
    {ATA_DCO_SET, false, XFER_DATA_OUT, "Set", "Device Configuration Overlay Command - Set"},
    {ATA_DCO_IDENTIFY_DMA, true, XFER_DATA_IN, "Identify DMA", "Device Configuration Overlay Command - Identify DMA"},
    {ATA_DCO_SET_DMA, true, XFER_DATA_OUT, "Set DMA", "Device Configuration Overlay Command - Set DMA"},
};
// The checksum routine wants a place for the first bad block; with a single block that index tells
// nothing and is dropped.
bool block_Checksum_Good(const uint8_t* block)
{
    uint32_t firstBad = 0;
    return verify_ATA_Block_Checksums(block, LEGACY_DRIVE_SEC_SIZE, &firstBad);
}
} // namespace

[[nodiscard]]
opStatus ata_Security_Set_Password(tDevice* device, uint8_t* buffer)
{
    return security(device, SET_PASSWORD, buffer, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS);
}

[[nodiscard]]
opStatus ata_Security_Unlock(tDevice* device, uint8_t* buffer)
{
    return security(device, UNLOCK, buffer, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS);
}

// The ATA standard requires this command directly before SECURITY ERASE UNIT, so nothing else
// should be sent to the drive in between.
[[nodiscard]]
opStatus ata_Security_Erase_Prepare(tDevice* device)
{
    return security(device, ERASE_PREPARE, nullptr, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS);
}

// The one security call whose caller picks the timeout, because the erase time depends on the
// drive.
[[nodiscard]]
opStatus ata_Security_Erase_Unit(tDevice* device, uint8_t* buffer, uint32_t timeoutSeconds)
{
    return security(device, ERASE_UNIT, buffer, timeoutSeconds);
}

// Once accepted, the drive refuses password changes, unlock and erase until its next power cycle,
// so do any such work first.
[[nodiscard]]
opStatus ata_Security_Freeze_Lock(tDevice* device)
{
    return security(device, FREEZE_LOCK, nullptr, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS);
}

[[nodiscard]]
opStatus ata_Security_Disable_Password(tDevice* device, uint8_t* buffer)
{
    return security(device, DISABLE_PASSWORD, buffer, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS);
}

[[nodiscard]]
opStatus ata_DCO_Feature(tDevice* device, uint8_t feature, uint8_t* buffer, uint32_t size)
{
    const tDcoFeature* row = nullptr;
    for (const tDcoFeature& candidate : DCO_FEATURES)
    {
        if (candidate.feature == feature)
        {
            row = &candidate;
        }
    }
    // The order matters: row is tested for null before its direction is read. Data features need
    // exactly 512 bytes, so 1024 is refused; non-data features ignore both buffer and size.
    if (device == nullptr || row == nullptr ||
        (row->direction != XFER_NO_DATA && (buffer == nullptr || size != LEGACY_DRIVE_SEC_SIZE)))
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command{};
    if (row->direction == XFER_NO_DATA)
    {
        command = init_ATA_28bit_Non_Data_Command(device, ATA_CMD_DEVICE_CONFIGURATION_OVERLAY, false);
    }
    else if (row->dma)
    {
        command = init_ATA_DMA_Command(device, ATA_CMD_DEVICE_CONFIGURATION_OVERLAY, false, row->direction, 1, buffer,
                                       size);
    }
    else
    {
        command = init_ATA_28bit_PIO_Command(device, ATA_CMD_DEVICE_CONFIGURATION_OVERLAY, row->direction, 1, buffer,
                                             size);
    }
    // Has to follow the three branches, because each assigns the whole command and would wipe the
    // feature.
    command.tfr.feature = feature;
    return send_ATA_Announced(device, command,
                              ata_Sending_Line("Sending ATA Device Configuration Overlay - %s", row->name),
                              row->label);
}

[[nodiscard]]
opStatus ata_DCO_Restore(tDevice* device)
{
    return ata_DCO_Feature(device, ATA_DCO_RESTORE, nullptr, 0);
}

[[nodiscard]]
opStatus ata_DCO_Freeze_Lock(tDevice* device)
{
    return ata_DCO_Feature(device, ATA_DCO_FREEZE_LOCK, nullptr, 0);
}

[[nodiscard]]
opStatus ata_DCO_Identify(tDevice* device, bool useDma, uint8_t* buffer, uint32_t size)
{
    const opStatus status = ata_DCO_Feature(device, useDma ? ATA_DCO_IDENTIFY_DMA : ATA_DCO_IDENTIFY, buffer, size);
    // Success is tested first, since only then is the buffer known to be non-null and 512 bytes
    // long. Without the signature in byte 510 the block carries no checksum to test and the plain
    // status is returned. After a checksum warning, the data is still in the buffer.
    if (status == STATUS_SUCCESS && buffer[510] == ATA_IDENTIFY_CHECKSUM_SIGNATURE &&
        !block_Checksum_Good(buffer))
    {
        return STATUS_WARN_INVALID_CHECKSUM;
    }
    return status;
}

// The block goes out as the caller left it; no checksum is computed here, so it must be complete
// beforehand.
[[nodiscard]]
opStatus ata_DCO_Set(tDevice* device, bool useDma, uint8_t* buffer, uint32_t size)
{
    return ata_DCO_Feature(device, useDma ? ATA_DCO_SET_DMA : ATA_DCO_SET, buffer, size);
}
