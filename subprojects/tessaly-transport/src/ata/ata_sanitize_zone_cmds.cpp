// ATA SANITIZE DEVICE, ZONE MANAGEMENT IN/OUT and legacy WRITE SAME builders.
#include "ata_sanitize_zone_cmds.h"

#include "ata_send.h"
#include "command_route.h"

namespace
{
constexpr uint8_t LBA_MODE = 0x40;
// The legacy WRITE SAME of a whole drive may run for hours: bounded only when
// the OS layer cannot wait without a bound.
constexpr uint32_t LONGEST_BOUNDED_TIMEOUT_SECONDS = 4294967;

void set_LBA_48(ataPassthroughCommand& c, uint64_t lba)
{
    c.tfr.lbaLo = static_cast<uint8_t>(lba);
    c.tfr.lbaMid = static_cast<uint8_t>(lba >> 8);
    c.tfr.lbaHi = static_cast<uint8_t>(lba >> 16);
    c.tfr.lbaLoExt = static_cast<uint8_t>(lba >> 24);
    c.tfr.lbaMidExt = static_cast<uint8_t>(lba >> 32);
    c.tfr.lbaHiExt = static_cast<uint8_t>(lba >> 40);
}

void set_Count_16(ataPassthroughCommand& c, uint16_t count)
{
    c.tfr.count = static_cast<uint8_t>(count);
    c.tfr.countExt = static_cast<uint8_t>(count >> 8);
}

// ---------------------------------------------------------------------------
// SANITIZE DEVICE
// ---------------------------------------------------------------------------
struct sanitizeOperation
{
    uint16_t feature;
    uint64_t signature;  // the LBA the operation carries
    const char* name;
    const char* label;
};

constexpr sanitizeOperation SANITIZE_OPERATIONS[] = {
    {ATA_SANITIZE_STATUS, 0, "Status", "Sanitize - Status"},
    {ATA_SANITIZE_CRYPTO_SCRAMBLE, 0x000043727970ULL, "Crypto Scramble", "Sanitize - Crypto Scramble"},
    {ATA_SANITIZE_BLOCK_ERASE, 0x0000426B4572ULL, "Block Erase", "Sanitize - Block Erase"},
    {ATA_SANITIZE_OVERWRITE_ERASE, 0x4F5700000000ULL, "Overwrite Erase", "Sanitize - Overwrite"},
    {ATA_SANITIZE_FREEZE_LOCK, 0x000046724C6BULL, "Freeze Lock", "Sanitize - Freeze Lock"},
    {ATA_SANITIZE_ANTI_FREEZE_LOCK, 0x0000416E7469ULL, "Anti Freeze Lock", "Sanitize - Anti Freeze Lock"},
};
constexpr sanitizeOperation UNKNOWN_SANITIZE = {0, 0, "Unknown", "Sanitize - Unknown"};

const sanitizeOperation& sanitize_Operation(uint16_t feature)
{
    for (const sanitizeOperation& operation : SANITIZE_OPERATIONS)
    {
        if (operation.feature == feature)
        {
            return operation;
        }
    }
    return UNKNOWN_SANITIZE;
}

constexpr uint8_t SANITIZE_FAILURE_MODE = 0x10;
constexpr uint8_t SANITIZE_DEFINITIVE_ENDING_PATTERN = 0x40;
constexpr uint8_t SANITIZE_INVERT_PATTERN = 0x80;
constexpr uint16_t SANITIZE_ZONED_NO_RESET = 0x8000;

[[nodiscard]] opStatus sanitize(tDevice* device, uint16_t feature, uint64_t lba, uint16_t count)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const sanitizeOperation& operation = sanitize_Operation(feature);
    ataPassthroughCommand c = init_ATA_48bit_Non_Data_Command(device, ATA_SANITIZE, feature == ATA_SANITIZE_STATUS);
    c.tfr.feature = static_cast<uint8_t>(feature);
    c.tfr.featureExt = static_cast<uint8_t>(feature >> 8);
    set_LBA_48(c, lba);
    set_Count_16(c, count);
    return send_ATA_Announced(device, c, ata_Sending_Line("Sending ATA Sanitize command - %s\n", operation.name),
                              operation.label);
}

uint16_t erase_Count(bool failureMode, bool zonedNoReset)
{
    return static_cast<uint16_t>((failureMode ? SANITIZE_FAILURE_MODE : 0) |
                                 (zonedNoReset ? SANITIZE_ZONED_NO_RESET : 0));
}

// ---------------------------------------------------------------------------
// ZONE MANAGEMENT
// ---------------------------------------------------------------------------
constexpr uint8_t ZONE_ALL = 0x01;
constexpr uint8_t REPORT_ZONES_PARTIAL = 0x80;

bool is_Zone_In_Action(uint8_t action)
{
    return action == ATA_ZAC_REPORT_ZONES || (action >= ATA_ZAC_REPORT_REALMS && action <= ATA_ZAC_ZONE_QUERY);
}

// The registers both directions share; a non-zero AUX makes the record the
// complete form with AUX 31:16 set.
void set_Zone_Registers(tDevice* device, ataPassthroughCommand& c, uint8_t feature, uint8_t actionSpecific,
                        uint16_t count, uint64_t lba, uint16_t aux)
{
    c.tfr.feature = feature;
    c.tfr.featureExt = actionSpecific;
    set_Count_16(c, count);
    set_LBA_48(c, lba);
    c.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | LBA_MODE);
    if (aux != 0)
    {
        c.commandType = ATA_CMD_TYPE_COMPLETE_TASKFILE;
        c.tfr.aux3 = static_cast<uint8_t>(aux);
        c.tfr.aux4 = static_cast<uint8_t>(aux >> 8);
    }
}

[[nodiscard]] opStatus zone_In(tDevice* device, uint8_t action, uint8_t actionSpecific, uint8_t featureBits,
                               uint16_t count, uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size)
{
    ataPassthroughCommand c = init_ATA_DMA_Command(device, ATA_ZAC_MANAGEMENT_IN, true, XFER_DATA_IN, count, buffer,
                                                   size);
    set_Zone_Registers(device, c, static_cast<uint8_t>(action | (featureBits & 0xE0)), actionSpecific, count, lba,
                       aux);
    return send_ATA_Announced(device, c, "Sending ATA Zone Management In\n", "Zone Management In");
}

[[nodiscard]] opStatus zone_Action(tDevice* device, uint8_t action, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return ata_ZAC_Management_Out(device, action, all ? ZONE_ALL : 0, zoneCount, all ? 0 : zoneID, 0, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Legacy WRITE SAME
// ---------------------------------------------------------------------------
// The record of either form; the address is the caller's to place. False for a
// subcommand the command does not have.
bool legacy_Write_Same_Record(tDevice* device, uint8_t subcommand, uint8_t count, uint8_t* buffer, uint32_t size,
                              ataPassthroughCommand& c)
{
    if (subcommand != ATA_LEGACY_WRITE_SAME_RANGE && subcommand != ATA_LEGACY_WRITE_SAME_WHOLE_DRIVE)
    {
        return false;
    }
    const bool wholeDrive = subcommand == ATA_LEGACY_WRITE_SAME_WHOLE_DRIVE;
    c = init_ATA_28bit_PIO_Command(device, ATA_LEGACY_WRITE_SAME, XFER_DATA_OUT, wholeDrive ? 1 : count, buffer,
                                   size);
    c.tfr.feature = subcommand;
    if (!wholeDrive)
    {
        // The pattern block goes as bytes; the count register names the blocks to write.
        c.transferUnits = ATA_PT_NUMBER_OF_BYTES;
        c.lengthLocation = ATA_PT_LEN_TPSIU;
    }
    c.timeout = route_Supports_Infinite_Timeout() ? UINT32_MAX : LONGEST_BOUNDED_TIMEOUT_SECONDS;
    return true;
}

[[nodiscard]] opStatus send_Legacy_Write_Same(tDevice* device, ataPassthroughCommand& c, uint8_t subcommand, bool chs)
{
    return send_ATA_Announced(device, c,
                              ata_Sending_Line("Sending ATA Write Same%s, subcommand %Xh\n", chs ? " (CHS)" : "",
                                               subcommand),
                              chs ? "Write Same (CHS)" : "Write Same");
}
} // namespace

opStatus ata_Sanitize_Command(tDevice* device, uint16_t feature, uint64_t lba, uint16_t count)
{
    return sanitize(device, feature, lba, count);
}

opStatus ata_Sanitize_Status(tDevice* device, uint8_t count)
{
    return sanitize(device, ATA_SANITIZE_STATUS, 0, count);
}

opStatus ata_Sanitize_Crypto_Scramble(tDevice* device, bool failureMode, bool zonedNoReset)
{
    return sanitize(device, ATA_SANITIZE_CRYPTO_SCRAMBLE, sanitize_Operation(ATA_SANITIZE_CRYPTO_SCRAMBLE).signature,
                    erase_Count(failureMode, zonedNoReset));
}

opStatus ata_Sanitize_Block_Erase(tDevice* device, bool failureMode, bool zonedNoReset)
{
    return sanitize(device, ATA_SANITIZE_BLOCK_ERASE, sanitize_Operation(ATA_SANITIZE_BLOCK_ERASE).signature,
                    erase_Count(failureMode, zonedNoReset));
}

opStatus ata_Sanitize_Overwrite_Erase(tDevice* device, bool failureMode, bool invertBetweenPasses,
                                      uint8_t overwriteCount, uint32_t pattern, bool zonedNoReset,
                                      bool definitiveEndingPattern)
{
    const uint16_t count =
        static_cast<uint16_t>(erase_Count(failureMode, zonedNoReset) | (overwriteCount & 0x0F) |
                              (definitiveEndingPattern ? SANITIZE_DEFINITIVE_ENDING_PATTERN : 0) |
                              (invertBetweenPasses ? SANITIZE_INVERT_PATTERN : 0));
    return sanitize(device, ATA_SANITIZE_OVERWRITE_ERASE,
                    sanitize_Operation(ATA_SANITIZE_OVERWRITE_ERASE).signature | pattern, count);
}

opStatus ata_Sanitize_Freeze_Lock(tDevice* device)
{
    return sanitize(device, ATA_SANITIZE_FREEZE_LOCK, sanitize_Operation(ATA_SANITIZE_FREEZE_LOCK).signature, 0);
}

opStatus ata_Sanitize_Anti_Freeze_Lock(tDevice* device)
{
    return sanitize(device, ATA_SANITIZE_ANTI_FREEZE_LOCK,
                    sanitize_Operation(ATA_SANITIZE_ANTI_FREEZE_LOCK).signature, 0);
}

opStatus ata_ZAC_Management_In(tDevice* device, uint8_t action, uint8_t actionSpecific, uint8_t featureBits,
                               uint16_t count, uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size)
{
    if (device == nullptr || !is_Zone_In_Action(action))
    {
        return STATUS_BAD_PARAMETER;
    }
    return zone_In(device, action, actionSpecific, featureBits, count, lba, aux, buffer, size);
}

opStatus ata_Report_Zones_Ext(tDevice* device, uint8_t reportingOptions, bool partial, uint16_t count,
                              uint64_t zoneLocator, uint8_t* buffer, uint32_t size)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint8_t options = static_cast<uint8_t>(reportingOptions | (partial ? REPORT_ZONES_PARTIAL : 0));
    return zone_In(device, ATA_ZAC_REPORT_ZONES, options, 0, count, zoneLocator, 0, buffer, size);
}

opStatus ata_ZAC_Management_Out(tDevice* device, uint8_t action, uint8_t actionSpecific, uint16_t count,
                                uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool zoneAction = action >= ATA_ZAC_CLOSE_ZONE && action <= ATA_ZAC_SEQUENTIALIZE_ZONE;
    ataPassthroughCommand c = !zoneAction && buffer != nullptr && size != 0
                                  ? init_ATA_DMA_Command(device, ATA_ZAC_MANAGEMENT_OUT, true, XFER_DATA_OUT, count,
                                                         buffer, size)
                                  : init_ATA_48bit_Non_Data_Command(device, ATA_ZAC_MANAGEMENT_OUT, false);
    set_Zone_Registers(device, c, action, actionSpecific, count, lba, aux);
    return send_ATA_Announced(device, c, "Sending ATA Zone Management Out\n", "Zone Management Out");
}

opStatus ata_Close_Zone_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ATA_ZAC_CLOSE_ZONE, all, zoneID, zoneCount);
}

opStatus ata_Finish_Zone_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ATA_ZAC_FINISH_ZONE, all, zoneID, zoneCount);
}

opStatus ata_Open_Zone_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ATA_ZAC_OPEN_ZONE, all, zoneID, zoneCount);
}

opStatus ata_Reset_Write_Pointers_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ATA_ZAC_RESET_WRITE_POINTERS, all, zoneID, zoneCount);
}

opStatus ata_Sequentialize_Zone_Ext(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ATA_ZAC_SEQUENTIALIZE_ZONE, all, zoneID, zoneCount);
}

opStatus ata_Legacy_Write_Same(tDevice* device, uint8_t subcommand, uint8_t count, uint32_t lba, uint8_t* buffer,
                               uint32_t size)
{
    ataPassthroughCommand c{};
    if (device == nullptr || buffer == nullptr || !legacy_Write_Same_Record(device, subcommand, count, buffer, size, c))
    {
        return STATUS_BAD_PARAMETER;
    }
    if (subcommand == ATA_LEGACY_WRITE_SAME_RANGE)
    {
        c.tfr.lbaLo = static_cast<uint8_t>(lba);
        c.tfr.lbaMid = static_cast<uint8_t>(lba >> 8);
        c.tfr.lbaHi = static_cast<uint8_t>(lba >> 16);
        c.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | LBA_MODE | ((lba >> 24) & 0x0F));
    }
    return send_Legacy_Write_Same(device, c, subcommand, false);
}

opStatus ata_Legacy_Write_Same_CHS(tDevice* device, uint8_t subcommand, uint8_t count, uint16_t cylinder,
                                   uint8_t head, uint8_t sector, uint8_t* buffer, uint32_t size)
{
    ataPassthroughCommand c{};
    if (device == nullptr || buffer == nullptr || !legacy_Write_Same_Record(device, subcommand, count, buffer, size, c))
    {
        return STATUS_BAD_PARAMETER;
    }
    if (subcommand == ATA_LEGACY_WRITE_SAME_RANGE)
    {
        c.tfr.lbaLo = sector;
        c.tfr.lbaMid = static_cast<uint8_t>(cylinder);
        c.tfr.lbaHi = static_cast<uint8_t>(cylinder >> 8);
        c.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | (head & 0x0F));
    }
    return send_Legacy_Write_Same(device, c, subcommand, true);
}
