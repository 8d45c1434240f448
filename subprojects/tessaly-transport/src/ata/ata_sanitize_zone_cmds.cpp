// Sanitize, zone management, storage-element, mutate, sector-configuration
// and NV cache commands.
#include "ata_sanitize_zone_cmds.h"

#include <string>

#include "ata_builder_kit.h"
#include "ata_opcodes.h"
#include "ata_passthrough.h"
#include "ata_send.h"

using namespace ata_kit;

namespace
{
// Builds the sanitize, zone, storage element, mutate, sector configuration and NV cache commands
// and sends each through send_ATA_Announced. The public sanitize calls meet in
// ata_Sanitize_Command, the NV cache calls in ata_NV_Cache_Feature, the zone reports and queries
// in zone_In and the zone actions in ata_ZAC_Management_Out; the remaining commands build their
// own. The order is fixed: refuse a null device, let an init helper assign the whole command, then
// write the registers and any longer timeout over it, then send. The only shared state is constant
// tables, so calls affect each other only through the device record.
constexpr uint32_t SECTOR_CONFIGURATION_TIMEOUT_SECONDS = 3600;

// ---- SANITIZE DEVICE -------------------------------------------------------

struct tSanitizeFeature
{
    uint16_t feature;
    const char* name;
    const char* label;
};
// Used only to find log text. The feature sent to the drive is the caller's value, so adding or
// removing a row changes messages and not commands.
constexpr tSanitizeFeature SANITIZE_FEATURES[] = {
    {ATA_SANITIZE_STATUS, "Status", "Sanitize - Status"},
    {ATA_SANITIZE_CRYPTO_SCRAMBLE, "Crypto Scramble", "Sanitize - Crypto Scramble"},
    {ATA_SANITIZE_BLOCK_ERASE, "Block Erase", "Sanitize - Block Erase"},
    {ATA_SANITIZE_OVERWRITE_ERASE, "Overwrite Erase", "Sanitize - Overwrite"},
    {ATA_SANITIZE_FREEZE_LOCK, "Freeze Lock", "Sanitize - Freeze Lock"},
    {ATA_SANITIZE_ANTI_FREEZE_LOCK, "Anti Freeze Lock", "Sanitize - Anti Freeze Lock"},
};
// Fallback row for a feature that the table does not list. Such a feature is still sent, only
// under this name.
constexpr tSanitizeFeature SANITIZE_UNKNOWN = {0xFFFF, "Unknown", "Sanitize - Unknown"};

// The result refers to a constant with static lifetime, so it can be held without copying, and
// there is no null case for callers to handle.
const tSanitizeFeature& sanitize_Row(uint16_t feature)
{
    for (const tSanitizeFeature& row : SANITIZE_FEATURES)
    {
        if (row.feature == feature)
        {
            return row;
        }
    }
    return SANITIZE_UNKNOWN;
}

// These flags share the sanitize count register with the overwrite pass count. That count takes
// bits 3:0, so any new flag has to stay at bit 4 or above.
constexpr uint16_t SANITIZE_FAILURE_MODE = 0x0010;
constexpr uint16_t SANITIZE_DEFINITIVE_ENDING_PATTERN = 0x0040;
constexpr uint16_t SANITIZE_INVERT_PATTERN = 0x0080;
constexpr uint16_t SANITIZE_ZONED_NO_RESET = 0x8000;

// Covers the two flags that crypto scramble, block erase and overwrite have in common. Both set
// gives 0x8010, neither gives 0.
uint16_t erase_Count(bool failureMode, bool zonedNoReset)
{
    return static_cast<uint16_t>((failureMode ? SANITIZE_FAILURE_MODE : 0) | (zonedNoReset ? SANITIZE_ZONED_NO_RESET : 0));
}

// ---- ZONE MANAGEMENT -------------------------------------------------------

constexpr uint8_t ZM_ALL = 0x01;
// Joins the reporting options in feature 15:8, not the action byte.
constexpr uint8_t ZM_PARTIAL = 0x80;
// This bit and the next go beside the action in feature 7:0, inside the 0xE0 mask that zone_In
// applies. ZM_ALL, by contrast, belongs to the out actions and travels in feature 15:8.
constexpr uint8_t ZM_ACTIVATE_ALL = 0x80;
constexpr uint8_t ZM_ACTIVATE_NOT_DEFAULT_ZONES = 0x20;

// The range test relies on the codes from REPORT REALMS to ZONE QUERY being consecutive. REPORT
// ZONES sits apart from them because the out actions 01h-05h lie between.
bool is_In_Action(uint8_t action)
{
    return action == ZM_ACTION_REPORT_ZONES || (action >= ZM_ACTION_REPORT_REALMS && action <= ZM_ACTION_ZONE_QUERY);
}

// Fills the registers that both zone directions share. It must run after the init helper, which
// assigns the whole command and would wipe these values.
void zone_Registers(tDevice* device, ataPassthroughCommand& command, uint8_t feature, uint8_t actionSpecific,
                    uint16_t count, uint64_t lba, uint16_t aux)
{
    command.tfr.feature = feature;
    command.tfr.featureExt = actionSpecific;
    // Written here for both directions because the non-data init helper is not given a count.
    set_Count_16(command, count);
    set_LBA_48(command, lba);
    command.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | DEVICE_LBA_MODE);
    // Only a non-zero aux switches to the complete form; otherwise the command type chosen by the
    // init helper stays. An aux of 0x1234 puts 0x34 in aux3 and 0x12 in aux4.
    if (aux != 0)
    {
        command.commandType = ATA_CMD_TYPE_COMPLETE_TASKFILE;
        command.tfr.aux3 = static_cast<uint8_t>(aux);
        command.tfr.aux4 = static_cast<uint8_t>(aux >> 8);
    }
}

// Common path of every ZONE MANAGEMENT IN request. It does not check the action, so a caller
// passing one from outside has to test it first, as ata_ZAC_Management_In does. Count and size
// arrive separately and the caller keeps them in step: 8 pages go with a 4096-byte buffer.
[[nodiscard]]
opStatus zone_In(tDevice* device, uint8_t action, uint8_t actionSpecific, uint8_t featureBits, uint16_t count,
                 uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_DMA_Command(device, ATA_CMD_ZONE_MANAGEMENT_IN, true, XFER_DATA_IN, count, buffer, size);
    // The action keeps bits 4:0 and the option bits 7:5, so neither can spill into the other.
    // Action 08h with option bits 0xA0 gives 0xA8.
    zone_Registers(device, command, static_cast<uint8_t>((action & 0x1F) | (featureBits & 0xE0)), actionSpecific,
                   count, lba, aux);
    return send_ATA_Announced(device, command, "Sending ATA Zone Management In", "Zone Management In");
}

// ZONE ACTIVATE and ZONE QUERY take the same registers and differ only in the action code. The
// domain ID takes the feature 15:8 place that the reports use for their options.
[[nodiscard]]
opStatus zone_Activate_Or_Query(tDevice* device, uint8_t action, bool all, uint16_t count, uint64_t zoneId,
                                bool defaultZones, uint16_t numberOfZones, uint8_t zoneDomainId, uint8_t* buffer,
                                uint32_t size)
{
    // Bit 20h is inverted against the parameter: it is set when the caller does not want the
    // default number of zones.
    const uint8_t bits = static_cast<uint8_t>((all ? ZM_ACTIVATE_ALL : 0) | (defaultZones ? 0 : ZM_ACTIVATE_NOT_DEFAULT_ZONES));
    // With default zones the caller's number is dropped and aux is 0, which also keeps the command
    // out of the complete form.
    return zone_In(device, action, zoneDomainId, bits, count, zoneId, defaultZones ? 0 : numberOfZones, buffer, size);
}

// Shared by the five zone actions. With all set, the zone ID is replaced by 0 while the zone count
// still goes out as given. The null buffer is fine because these actions carry no data.
[[nodiscard]]
opStatus zone_Out_Action(tDevice* device, uint8_t action, bool all, uint64_t zoneId, uint16_t zoneCount)
{
    return ata_ZAC_Management_Out(device, action, all ? ZM_ALL : 0, zoneCount, all ? 0 : zoneId, 0, nullptr, 0);
}

// ---- NV CACHE ---------------------------------------------------------------

enum class eNvForm
{
    NonData,
    DataOut,
    DataIn,
};
struct tNvCacheFeature
{
    uint16_t feature;
    eNvForm form;
    const char* name;
};
// The form decides whether ata_NV_Cache_Feature needs a buffer and which way data moves. Unlike
// the sanitize table, this one is also a filter: a feature without a row is refused.
constexpr tNvCacheFeature NV_CACHE_FEATURES[] = {
    {NV_SET_NV_CACHE_POWER_MODE, eNvForm::NonData, "Set NV Cache Power Mode"},
    {NV_RETURN_FROM_NV_CACHE_POWER_MODE, eNvForm::NonData, "Return from NV Cache Power Mode"},
    {NV_ADD_LBAS_TO_NV_CACHE_PINNED_SET, eNvForm::DataOut, "Add LBA(s) to NV Cache Pinned Set"},
    {NV_REMOVE_LBAS_FROM_NV_CACHE_PINNED_SET, eNvForm::DataOut, "Remove LBA(s) from NV Cache Pinned Set"},
    {NV_QUERY_NV_CACHE_PINNED_SET, eNvForm::DataIn, "Query NV Cache Pinned Set"},
    {NV_QUERY_NV_CACHE_MISSES, eNvForm::DataIn, "Query NV Cache Misses"},
    {NV_FLUSH_NV_CACHE, eNvForm::NonData, "Flush NV Cache"},
    {NV_CACHE_ENABLE, eNvForm::NonData, "NV Cache Enable"},
    {NV_CACHE_DISABLE, eNvForm::NonData, "NV Cache Disable"},
};
// Both flags are bit 0 of the LBA registers. Which one it means depends on the feature being sent,
// so they are kept as separate names.
constexpr uint64_t NV_UNPIN_ALL = 0x1;
constexpr uint64_t NV_POPULATE_IMMEDIATELY = 0x1;

// Count 15:0 = element ID 15:0, feature = ID 23:16, feature 15:8 = ID 31:24.
void element_Registers(ataPassthroughCommand& command, uint32_t elementId)
{
    // An ID of 0x12345678 gives count 0x5678, feature 0x34 and feature 15:8 0x12. The LBA
    // registers stay free for the command's own argument.
    set_Count_16(command, static_cast<uint16_t>(elementId));
    command.tfr.feature = static_cast<uint8_t>(elementId >> 16);
    command.tfr.featureExt = static_cast<uint8_t>(elementId >> 24);
}

// The size in 512-byte blocks for a 16-bit count: false for no buffer or a
// size that is not whole blocks or too large.
bool block_Count_16(const uint8_t* buffer, uint32_t size, uint16_t& count)
{
    uint32_t blocks = 0;
    // The limit is 0xFFFF and not 65536, so the narrowing below cannot wrap to 0. A 4096-byte
    // buffer gives 8; on failure the caller's count is left untouched.
    if (buffer == nullptr || !transfer_Count(size, LEGACY_DRIVE_SEC_SIZE, 0xFFFF, blocks))
    {
        return false;
    }
    count = static_cast<uint16_t>(blocks);
    return true;
}
} // namespace

// Sends the feature, LBA and count as given; the named wrappers supply the signature that belongs
// to each operation. No timeout is set here, so the init helper's value applies. Under the ATA
// standard an erase goes on in the background after the command completes, so success here means
// it was started; follow it with ata_Sanitize_Status.
[[nodiscard]]
opStatus ata_Sanitize_Command(tDevice* device, uint16_t feature, uint64_t lba, uint16_t count)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const tSanitizeFeature& row = sanitize_Row(feature);
    // The last argument asks for returned registers, which is where the status feature reports its
    // progress and outcome.
    ataPassthroughCommand command =
        init_ATA_48bit_Non_Data_Command(device, ATA_CMD_SANITIZE_DEVICE, feature == ATA_SANITIZE_STATUS);
    set_Feature_16(command, feature);
    set_LBA_48(command, lba);
    set_Count_16(command, count);
    return send_ATA_Announced(device, command, std::string("Sending ATA Sanitize command - ") + row.name, row.label);
}

// The signature place in the LBA stays 0, since a status request starts nothing.
[[nodiscard]]
opStatus ata_Sanitize_Status(tDevice* device, uint8_t count)
{
    return ata_Sanitize_Command(device, ATA_SANITIZE_STATUS, 0, count);
}

[[nodiscard]]
opStatus ata_Sanitize_Crypto_Scramble(tDevice* device, bool failureMode, bool zonedNoReset)
{
    return ata_Sanitize_Command(device, ATA_SANITIZE_CRYPTO_SCRAMBLE, ATA_SANITIZE_CRYPTO_SCRAMBLE_SIGNATURE,
                                erase_Count(failureMode, zonedNoReset));
}

[[nodiscard]]
opStatus ata_Sanitize_Block_Erase(tDevice* device, bool failureMode, bool zonedNoReset)
{
    return ata_Sanitize_Command(device, ATA_SANITIZE_BLOCK_ERASE, ATA_SANITIZE_BLOCK_ERASE_SIGNATURE,
                                erase_Count(failureMode, zonedNoReset));
}

[[nodiscard]]
opStatus ata_Sanitize_Overwrite_Erase(tDevice* device, bool failureMode, bool invertPattern, uint8_t overwriteCount,
                                      uint32_t pattern, bool zonedNoReset, bool definitiveEndingPattern)
{
    // Only the low 4 bits of the pass count survive: 3 stays 3, 16 becomes 0 and 17 becomes 1.
    // Three passes with failure mode and inversion give 0x03 | 0x10 | 0x80 = 0x93.
    const uint16_t count = static_cast<uint16_t>(
        (overwriteCount & 0x0F) | erase_Count(failureMode, zonedNoReset) |
        (definitiveEndingPattern ? SANITIZE_DEFINITIVE_ENDING_PATTERN : 0) | (invertPattern ? SANITIZE_INVERT_PATTERN : 0));
    // The shift binds tighter than the OR, so the signature lands above bit 31 and the pattern
    // fills LBA 31:0. The signature constant has to be a 64-bit type for this shift.
    return ata_Sanitize_Command(device, ATA_SANITIZE_OVERWRITE_ERASE,
                                ATA_SANITIZE_OVERWRITE_SIGNATURE << 32 | pattern, count);
}

[[nodiscard]]
opStatus ata_Sanitize_Freeze_Lock(tDevice* device)
{
    return ata_Sanitize_Command(device, ATA_SANITIZE_FREEZE_LOCK, ATA_SANITIZE_FREEZE_LOCK_SIGNATURE, 0);
}

[[nodiscard]]
opStatus ata_Sanitize_Anti_Freeze_Lock(tDevice* device)
{
    return ata_Sanitize_Command(device, ATA_SANITIZE_ANTI_FREEZE_LOCK, ATA_SANITIZE_ANTI_FREEZE_LOCK_SIGNATURE, 0);
}

// Checks the action before handing over. Without this an out action such as 01h would be sent with
// the IN opcode. A null device is caught in zone_In.
[[nodiscard]]
opStatus ata_ZAC_Management_In(tDevice* device, uint8_t action, uint8_t actionSpecific, uint8_t featureBits,
                               uint16_t count, uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size)
{
    if (!is_In_Action(action))
    {
        return STATUS_BAD_PARAMETER;
    }
    return zone_In(device, action, actionSpecific, featureBits, count, lba, aux, buffer, size);
}

[[nodiscard]]
opStatus ata_Report_Zones_Ext(tDevice* device, uint8_t reportingOptions, bool partial, uint16_t returnPageCount,
                              uint64_t zoneLocator, uint8_t* buffer, uint32_t size)
{
    // Options 0x02 with the partial flag go out as 0x82. The option bits beside the action stay 0
    // for all three reports.
    return zone_In(device, ZM_ACTION_REPORT_ZONES, static_cast<uint8_t>(reportingOptions | (partial ? ZM_PARTIAL : 0)),
                   0, returnPageCount, zoneLocator, 0, buffer, size);
}

[[nodiscard]]
opStatus ata_Report_Realms_Ext(tDevice* device, uint8_t reportingOptions, uint16_t count, uint64_t startingLba,
                               uint8_t* buffer, uint32_t size)
{
    return zone_In(device, ZM_ACTION_REPORT_REALMS, reportingOptions, 0, count, startingLba, 0, buffer, size);
}

[[nodiscard]]
opStatus ata_Report_Zone_Domains_Ext(tDevice* device, uint8_t reportingOptions, uint16_t count, uint64_t startingLba,
                                     uint8_t* buffer, uint32_t size)
{
    return zone_In(device, ZM_ACTION_REPORT_ZONE_DOMAINS, reportingOptions, 0, count, startingLba, 0, buffer, size);
}

[[nodiscard]]
opStatus ata_Zone_Activate_Ext(tDevice* device, bool all, uint16_t count, uint64_t zoneId, bool defaultZones,
                               uint16_t numberOfZones, uint8_t zoneDomainId, uint8_t* buffer, uint32_t size)
{
    return zone_Activate_Or_Query(device, ZM_ACTION_ZONE_ACTIVATE, all, count, zoneId, defaultZones, numberOfZones,
                                  zoneDomainId, buffer, size);
}

[[nodiscard]]
opStatus ata_Zone_Query_Ext(tDevice* device, bool all, uint16_t count, uint64_t zoneId, bool defaultZones,
                            uint16_t numberOfZones, uint8_t zoneDomainId, uint8_t* buffer, uint32_t size)
{
    return zone_Activate_Or_Query(device, ZM_ACTION_ZONE_QUERY, all, count, zoneId, defaultZones, numberOfZones,
                                  zoneDomainId, buffer, size);
}

// Also the endpoint of the five zone actions through zone_Out_Action. Unlike the IN side it
// accepts any action code and puts the whole byte into the feature register.
[[nodiscard]]
opStatus ata_ZAC_Management_Out(tDevice* device, uint8_t action, uint8_t actionSpecific, uint16_t count,
                                uint64_t lba, uint16_t aux, uint8_t* buffer, uint32_t size)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Relies on the codes from CLOSE ZONE to SEQUENTIALIZE ZONE being consecutive. These actions
    // stay non-data even when a buffer is passed.
    const bool nonDataAction = action >= ZM_ACTION_CLOSE_ZONE && action <= ZM_ACTION_SEQUENTIALIZE_ZONE;
    // Another action needs both a buffer and a size to become DMA; with either one absent it also
    // goes out as non-data.
    ataPassthroughCommand command =
        !nonDataAction && buffer != nullptr && size != 0
            ? init_ATA_DMA_Command(device, ATA_CMD_ZONE_MANAGEMENT_OUT, true, XFER_DATA_OUT, count, buffer, size)
            : init_ATA_48bit_Non_Data_Command(device, ATA_CMD_ZONE_MANAGEMENT_OUT, false);
    zone_Registers(device, command, action, actionSpecific, count, lba, aux);
    return send_ATA_Announced(device, command, "Sending ATA Zone Management Out", "Zone Management Out");
}

[[nodiscard]]
opStatus ata_Close_Zone_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount)
{
    return zone_Out_Action(device, ZM_ACTION_CLOSE_ZONE, all, zoneId, zoneCount);
}

[[nodiscard]]
opStatus ata_Finish_Zone_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount)
{
    return zone_Out_Action(device, ZM_ACTION_FINISH_ZONE, all, zoneId, zoneCount);
}

[[nodiscard]]
opStatus ata_Open_Zone_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount)
{
    return zone_Out_Action(device, ZM_ACTION_OPEN_ZONE, all, zoneId, zoneCount);
}

// Destructive: by the zoned device model, the data in a zone is no longer readable once its write
// pointer is reset. With all set, the zone ID given does not limit the effect.
[[nodiscard]]
opStatus ata_Reset_Write_Pointers_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount)
{
    return zone_Out_Action(device, ZM_ACTION_RESET_WRITE_POINTERS, all, zoneId, zoneCount);
}

[[nodiscard]]
opStatus ata_Sequentialize_Zone_Ext(tDevice* device, bool all, uint64_t zoneId, uint16_t zoneCount)
{
    return zone_Out_Action(device, ZM_ACTION_SEQUENTIALIZE_ZONE, all, zoneId, zoneCount);
}

// Every NV cache call ends here. The row supplies the form and the text, and the LBA registers
// carry whatever the feature needs: a flag, a starting address or a block amount.
[[nodiscard]]
opStatus ata_NV_Cache_Feature(tDevice* device, uint16_t feature, uint16_t count, uint64_t lba, uint8_t* buffer,
                              uint32_t size)
{
    const tNvCacheFeature* row = nullptr;
    // The loop runs to the end without stopping at a match, so if two rows ever shared a code, the
    // later one would win.
    for (const tNvCacheFeature& candidate : NV_CACHE_FEATURES)
    {
        if (candidate.feature == feature)
        {
            row = &candidate;
        }
    }
    if (device == nullptr || row == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    eNvForm form = row->form;
    // Removing everything needs no list of ranges, so the data-out form from the table is
    // overruled. This has to happen before the buffer check below, because the unpin-all call
    // passes a null buffer.
    if (feature == NV_REMOVE_LBAS_FROM_NV_CACHE_PINNED_SET && (lba & NV_UNPIN_ALL) != 0)
    {
        form = eNvForm::NonData;
    }
    ataPassthroughCommand command{};
    if (form == eNvForm::NonData)
    {
        // The count argument is not used on this path; it reaches a command only through the DMA
        // helper below.
        command = init_ATA_48bit_Non_Data_Command(device, ATA_CMD_NV_CACHE, false);
    }
    else
    {
        if (buffer == nullptr || size == 0)
        {
            return STATUS_BAD_PARAMETER;
        }
        command = init_ATA_DMA_Command(device, ATA_CMD_NV_CACHE, true,
                                       form == eNvForm::DataIn ? XFER_DATA_IN : XFER_DATA_OUT, count, buffer, size);
    }
    set_Feature_16(command, feature);
    set_LBA_48(command, lba);
    // The temporary string behind c_str() lives until the end of this full expression, so the
    // pointer is valid for the whole send.
    return send_ATA_Announced(device, command,
                              ata_Sending_Line("Sending ATA Non-Volatile Cache - %s", row->name),
                              (std::string("Non-Volatile Cache - ") + row->name).c_str());
}

[[nodiscard]]
opStatus ata_NV_Cache_Add_LBAs(tDevice* device, bool populateImmediately, uint8_t* buffer, uint32_t size)
{
    uint16_t count = 0;
    if (!block_Count_16(buffer, size, count))
    {
        return STATUS_BAD_PARAMETER;
    }
    // The ranges come from the buffer, which leaves the LBA registers free for the populate flag.
    return ata_NV_Cache_Feature(device, NV_ADD_LBAS_TO_NV_CACHE_PINNED_SET, count,
                                populateImmediately ? NV_POPULATE_IMMEDIATELY : 0, buffer, size);
}

[[nodiscard]]
opStatus ata_NV_Cache_Remove_LBAs(tDevice* device, bool unpinAll, uint8_t* buffer, uint32_t size)
{
    // Buffer and size are ignored in this case, so a caller may pass null and 0.
    if (unpinAll)
    {
        return ata_NV_Cache_Feature(device, NV_REMOVE_LBAS_FROM_NV_CACHE_PINNED_SET, 0, NV_UNPIN_ALL, nullptr, 0);
    }
    uint16_t count = 0;
    if (!block_Count_16(buffer, size, count))
    {
        return STATUS_BAD_PARAMETER;
    }
    return ata_NV_Cache_Feature(device, NV_REMOVE_LBAS_FROM_NV_CACHE_PINNED_SET, count, 0, buffer, size);
}

[[nodiscard]]
opStatus ata_NV_Cache_Query_Pinned_Set(tDevice* device, uint64_t startingLba, uint8_t* buffer, uint32_t size)
{
    uint16_t count = 0;
    if (!block_Count_16(buffer, size, count))
    {
        return STATUS_BAD_PARAMETER;
    }
    // A 1024-byte buffer asks for 2 blocks, beginning at the address in the LBA registers.
    return ata_NV_Cache_Feature(device, NV_QUERY_NV_CACHE_PINNED_SET, count, startingLba, buffer, size);
}

// Reads exactly one block, and no size is passed in, so the buffer must hold 512 bytes. A null
// buffer is refused further down.
[[nodiscard]]
opStatus ata_NV_Cache_Query_Misses(tDevice* device, uint8_t* buffer)
{
    return ata_NV_Cache_Feature(device, NV_QUERY_NV_CACHE_MISSES, 1, 0, buffer, LEGACY_DRIVE_SEC_SIZE);
}

// The minimum goes into the LBA registers and not the count, since the non-data form sends no
// count argument.
[[nodiscard]]
opStatus ata_NV_Cache_Flush(tDevice* device, uint64_t minimumBlocks)
{
    return ata_NV_Cache_Feature(device, NV_FLUSH_NV_CACHE, 0, minimumBlocks, nullptr, 0);
}

[[nodiscard]]
opStatus ata_NV_Cache_Enable(tDevice* device)
{
    return ata_NV_Cache_Feature(device, NV_CACHE_ENABLE, 0, 0, nullptr, 0);
}

[[nodiscard]]
opStatus ata_NV_Cache_Disable(tDevice* device)
{
    return ata_NV_Cache_Feature(device, NV_CACHE_DISABLE, 0, 0, nullptr, 0);
}

[[nodiscard]]
opStatus ata_Get_Physical_Element_Status(tDevice* device, uint8_t filter, uint8_t reportType,
                                         uint64_t startingElement, uint8_t* buffer, uint32_t size)
{
    uint16_t count = 0;
    if (device == nullptr || !block_Count_16(buffer, size, count))
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_DMA_Command(device, ATA_CMD_GET_PHYSICAL_ELEMENT_STATUS, true, XFER_DATA_IN, count, buffer, size);
    // The cast keeps only the low two bits of the filter, and the report type is cut to four.
    // Filter 1 with type 1 gives 0x41; filter 5 loses its high bit and acts as filter 1.
    command.tfr.featureExt = static_cast<uint8_t>(filter << 6 | (reportType & 0x0F));
    // The LBA registers hold an element number here, not a block address.
    set_LBA_48(command, startingElement);
    return send_ATA_Announced(device, command, "Sending ATA Get Physical Element Status",
                              "Get Physical Element Status");
}

[[nodiscard]]
opStatus ata_Remove_Element_And_Truncate(tDevice* device, uint32_t elementId, uint64_t requestedMaxLba)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_48bit_Non_Data_Command(device, ATA_CMD_REMOVE_ELEMENT_AND_TRUNCATE, false);
    element_Registers(command, elementId);
    // The element ID sits entirely in count and feature, so the new maximum LBA can use the full
    // 48 bits.
    set_LBA_48(command, requestedMaxLba);
    command.tfr.deviceHead = static_cast<uint8_t>(get_Default_Device_Head(device) | DEVICE_LBA_MODE);
    // Set after the init helper, which would otherwise overwrite it. The removal can run far
    // longer than an ordinary command.
    command.timeout = long_Command_Timeout();
    return send_ATA_Announced(device, command, "Sending ATA Remove And Truncate", "Remove And Truncate");
}

[[nodiscard]]
opStatus ata_Remove_Element_And_Modify_Zones(tDevice* device, uint32_t elementId)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_48bit_Non_Data_Command(device, ATA_CMD_REMOVE_ELEMENT_AND_MODIFY_ZONES, false);
    // There is no capacity to request in this variant, so the LBA registers keep what the init
    // helper put there.
    element_Registers(command, elementId);
    command.timeout = long_Command_Timeout();
    return send_ATA_Announced(device, command, "Sending ATA Remove And Modify Zones", "Remove And Modify Zones");
}

// Takes no argument besides the device: the opcode alone tells the drive what to do, and only the
// timeout is changed.
[[nodiscard]]
opStatus ata_Restore_Elements_And_Rebuild(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_48bit_Non_Data_Command(device, ATA_CMD_RESTORE_ELEMENTS_AND_REBUILD, false);
    command.timeout = long_Command_Timeout();
    return send_ATA_Announced(device, command, "Sending ATA Restore Elements and Rebuild",
                              "Restore Elements and Rebuild");
}

[[nodiscard]]
opStatus ata_Mutate_Ext(tDevice* device, bool flag, uint32_t configuration)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command = init_ATA_48bit_Non_Data_Command(device, ATA_CMD_MUTATE_EXT, false);
    command.tfr.feature = flag ? 0x01 : 0x00;
    // The 32-bit configuration value is widened to fill the LBA registers, so their top 16 bits
    // are 0.
    set_LBA_48(command, configuration);
    command.timeout = long_Command_Timeout();
    return send_ATA_Announced(device, command, "Sending ATA Mutate Ext", "Mutate Ext");
}

[[nodiscard]]
opStatus ata_Set_Sector_Configuration_Ext(tDevice* device, uint16_t commandCheck, uint8_t descriptorIndex)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand command =
        init_ATA_48bit_Non_Data_Command(device, ATA_CMD_SET_SECTOR_CONFIGURATION_EXT, false);
    // The check value takes the full 16-bit feature register; the drive compares it with the
    // chosen descriptor and aborts on a mismatch.
    set_Feature_16(command, commandCheck);
    // Only indexes 0 to 7 fit: 9 would go out as 1. A caller with an index from outside has to
    // check its range first.
    command.tfr.count = static_cast<uint8_t>(descriptorIndex & 0x07);
    command.timeout = SECTOR_CONFIGURATION_TIMEOUT_SECONDS;
    return send_ATA_Announced(device, command, "Sending ATA Set Sector Configuration Ext",
                              "Set Sector Configuration Ext");
}
