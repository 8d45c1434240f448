// What the page builders share: log reads, the capability tests of IDENTIFY
// data and the power conditions.
#include "sat_pages.h"

#include <array>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "byte_order.h"

namespace sat
{
// The buffer the caller passes in is replaced before the drive is asked, so whatever it held is
// gone even when the read fails. Its contents count only on STATUS_SUCCESS.
opStatus read_Gpl_Log(tDevice* device, uint8_t log, uint16_t page, tAlignedBuffer& buffer, uint32_t pages)
{
    buffer = make_Zeroed_Aligned_Buffer(static_cast<size_t>(pages) * 512, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    return ata_Read_Log_Ext(device, log, page, buffer.get(), pages * 512,
                            device->drive_info.ata_Options.readLogWriteLogDMASupported, 0);
}

bool word_Valid(const tDevice* device, unsigned index)
{
    return is_ATA_Identify_Word_Valid(word(device, index));
}

bool epc_Supported(const tDevice* device)
{
    return word_86_Extended(device) && word_Valid_14(device, 119) && word_Bit(device, 119, 7);
}

bool apm_Supported(const tDevice* device)
{
    return word_Valid_14(device, 83) && word_Bit(device, 83, 3);
}

bool smart_Supported(const tDevice* device)
{
    return word_Valid(device, 82) && word_Bit(device, 82, 0);
}

bool smart_Enabled(const tDevice* device)
{
    // Word 85 alone decides here; support is not checked, so a caller that needs both answers asks
    // smart_Supported as well.
    return word_Valid(device, 85) && word_Bit(device, 85, 0);
}

bool trim_Supported(const tDevice* device)
{
    return word_Valid(device, 169) && word_Bit(device, 169, 0);
}

bool extended_Self_Test_Minutes(tDevice* device, uint16_t* minutes)
{
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    // On either failure *minutes is left untouched, so the caller must look at the result first.
    if (!data || ata_SMART_Read_Data(device, data.get(), 512) != STATUS_SUCCESS)
    {
        return false;
    }
    // FFh in byte 373 sends the reader to the wider field: bytes 375-376 of 2Ch 01h give 012Ch,
    // 300 minutes.
    const std::span<const uint8_t> bytes{data.get(), 512};
    *minutes = bytes[373] == 0xFF ? le16_At(bytes, 375) : bytes[373];
    return true;
}

std::span<const tPowerCondition> power_Conditions()
{
    // Static, because the returned span points into it. Offsets count from the start of page 0:
    // Standby_y at 896 is byte 384 of page 1.
    static constexpr tPowerCondition conditions[] = {
        {0x81, 0, 3, 1, 4},     // Idle_a
        {0x82, 64, 3, 2, 12},   // Idle_b
        {0x83, 128, 3, 3, 16},  // Idle_c
        {0x01, 896, 2, 0, 20},  // Standby_y
        {0x00, 960, 3, 0, 8},   // Standby_z
    };
    return conditions;
}
} // namespace sat
