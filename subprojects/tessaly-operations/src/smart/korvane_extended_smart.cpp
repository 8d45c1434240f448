// The maker's extended SMART log of NVMe drives and its report.
#include "korvane_extended_smart.h"

#include "byte_order.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "nvme_cmds.h"

#include <cinttypes>
#include <cstdio>
#include <span>

namespace
{
// Turns the 512-byte extended SMART log of one NVMe drive family into a printed table.
// get_Ext_Smrt_Log checks the drive, reads the log and passes its slots in order to
// print_smart_log, which decodes the values and looks up their names. Counters split over two
// identifiers are not printed when met: their halves collect in one extendedSmartPairHalves shared
// by the calls, and the call for the last slot prints them joined. The name and value decoders
// also work on their own, and the supercap printer only formats a record its caller has already
// filled.
constexpr uint32_t EXTENDED_SMART_LOG_LENGTH = 512;

struct attributeName
{
    uint8_t identifier;
    const char* name;
};

// The rows are in no sorted order, so the lookup has to scan them. Some texts appear under two
// identifiers, such as 1 and 188, so a name does not lead back to a single identifier.
constexpr attributeName NAMES[] = {
    {1, "Soft ECC error count"},
    {188, "Soft ECC error count"},
    {5, "Bad NAND block count"},
    {40, "Bad NAND block count"},
    {9, "Power On Hours"},
    {11, "Power Fail Event Count"},
    {12, "Device Power Cycle Count"},
    {13, "Uncorrectable read error count"},
    {198, "Uncorrectable read error count"},
    {41, "SSD End to end correction counts"},
    {42, "User data erase counts"},
    {43, "Refresh count"},
    {44, "User data erase fail count"},
    {45, "System area erase fail count"},
    {46, "Thermal throttling status and count"},
    {47, "PCIe Correctable Error count"},
    {48, "PCIe Uncorrectable Error count"},
    {49, "Incomplete shutdowns"},
    {100, "LSB of Flash GB erased"},
    {101, "MSB of Flash GB erased"},
    {102, "LIFETIME_ENTERING_PS4_COUNT"},
    {103, "LIFETIME_ENTERING_PS3_COUNT"},
    {104, "LIFETIME_DEV_SLEEP_EXIT_COUNT"},
    {170, "Retired block count"},
    {171, "Program fail count"},
    {172, "Erase Fail Count"},
    {173, "System data % used"},
    {174, "Unexpected power loss count"},
    {177, "Wear range delta"},
    {183, "PCIE_INTF_DOWNSHIFT_COUNT"},
    {184, "E2E_CRC_ERROR_COUNT"},
    {194, "Max lifetime temperature"},
    {195, "RAIS_ECC_CORRECT_ERR_COUNT"},
    {230, "DRIVE_LIFE_PROTECTION_STATUS"},
    {231, "Remaining SSD life"},
    {233, "LSB of Physical (NAND) bytes written"},
    {234, "MSB of Physical (NAND) bytes written"},
    {241, "LSB of Physical (HOST) bytes written"},
    {242, "MSB of Physical (HOST) bytes written"},
    {243, "LSB of Physical (NAND) bytes read"},
    {244, "MSB of Physical (NAND) bytes read"},
    {245, "Free Space"},
    {250, "LSB of Trim count"},
    {251, "MSB of Trim count"},
    {252, "OP percentage"},
    {253, "Max lifetime SOC temperature"},
};

// Counter pairs: low and high identifier.
constexpr uint8_t PAIRS[EXTENDED_SMART_PAIRS][2] = {{100, 101}, {233, 234}, {241, 242}, {243, 244}, {250, 251}};
// "LSB of " before the counter's own name.
constexpr size_t PAIR_NAME_PREFIX = 7;
} // namespace

// Returns a string literal that the caller must not free. An identifier without a row gives
// "Un-Known", never null.
const char* get_Ext_Smart_Attribute_Name(uint8_t identifier)
{
    for (const attributeName& entry : NAMES)
    {
        if (entry.identifier == identifier)
        {
            return entry.name;
        }
    }
    return "Un-Known";
}

// The entry must point at a whole slot of EXTENDED_SMART_ENTRY_LENGTH bytes, since the span is
// built without knowing the real size. A null entry yields 0, which looks the same as a counter
// that stands at 0.
uint64_t get_Extended_SMART_Attribute_Raw_Value(uint16_t version, const uint8_t* entry)
{
    if (entry == nullptr)
    {
        return 0;
    }
    const std::span<const uint8_t> bytes(entry, EXTENDED_SMART_ENTRY_LENGTH);
    // The place of the value depends on the log version: versions 0 and 1 use the narrower field
    // picked by 5 and 7, later ones a full 64-bit little-endian value from byte 4. A wrong version
    // therefore gives a wrong number without an error.
    return version <= 1 ? get_Le(bytes, 5, 7) : le64_At(bytes, 4);
}

// Call it once per slot with the same halves, which must start zeroed, and set printPairs only on
// the last call; earlier, the pairs would print with halves still missing.
void print_smart_log(uint16_t version, bool printPairs, const uint8_t* entry, extendedSmartPairHalves* halves)
{
    // Identifier 0 marks an unused slot, which prints no row.
    if (entry != nullptr && halves != nullptr && entry[0] != 0)
    {
        const uint8_t identifier = entry[0];
        const uint64_t raw = get_Extended_SMART_Attribute_Raw_Value(version, entry);
        bool half = false;
        for (size_t pair = 0; pair < EXTENDED_SMART_PAIRS; ++pair)
        {
            if (identifier == PAIRS[pair][0])
            {
                halves->low[pair] = raw;
                half = true;
            }
            else if (identifier == PAIRS[pair][1])
            {
                halves->high[pair] = raw;
                half = true;
            }
        }
        // Halves of a pair are held back here because one half alone is not the counter's value.
        if (!half)
        {
            printf("%-40s", get_Ext_Smart_Attribute_Name(identifier));
            printf("%-15d", identifier);
            printf(" 0x%016" PRIX64 "\n", raw);
        }
    }
    // This stands apart from the slot test above so that the pairs still print when the last slot
    // is unused.
    if (printPairs && halves != nullptr)
    {
        for (size_t pair = 0; pair < EXTENDED_SMART_PAIRS; ++pair)
        {
            // Skipping the prefix turns "LSB of Flash GB erased" into "Flash GB erased". The low
            // name of every pair must begin with that prefix, or the label is cut in the wrong
            // place.
            printf("%-40s", get_Ext_Smart_Attribute_Name(PAIRS[pair][0]) + PAIR_NAME_PREFIX);
            // Both identifiers show as one number with the high one in the upper byte: 101 * 256 +
            // 100 prints 25956.
            printf("%-15d", PAIRS[pair][1] * 256 + PAIRS[pair][0]);
            char value[40];
            // The high half goes first, so the two read as one 128-bit number. The text takes 2 +
            // 32 characters and the terminator, 35 of the 40 bytes. A half the log lacked shows as
            // zeros.
            snprintf(value, sizeof(value), "0x%016" PRIX64 "%016" PRIX64, halves->high[pair], halves->low[pair]);
            printf(" %s\n", value);
        }
        printf("\n");
    }
}

opStatus get_Ext_Smrt_Log(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The drive type is tested first, so the family lookup runs for NVMe drives only.
    if (device->drive_info.driveType != NVME_DRIVE || get_Korvane_Family(device) != KORVANE_SSD_LIST_D)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(EXTENDED_SMART_LOG_LENGTH, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = nvme_Read_Ext_Smt_Log(device, log.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // The version fills the first two bytes, which is why the slots below start at offset 2.
    const uint16_t version = le16_At({log.get(), EXTENDED_SMART_LOG_LENGTH}, 0);
    printf("%-39s %-15s %-19s \n", "Description", "Ext-Smart-Id", "Ext-Smart-Value");
    for (int column = 0; column < 80; ++column)
    {
        printf("-");
    }
    printf("\n");
    extendedSmartPairHalves halves {};
    for (size_t index = 0; index < EXTENDED_SMART_ATTRIBUTES; ++index)
    {
        // The comparison is true for the final index only, which makes that call print the pairs.
        print_smart_log(version, index + 1 == EXTENDED_SMART_ATTRIBUTES,
                        log.get() + 2 + index * EXTENDED_SMART_ENTRY_LENGTH, &halves);
    }
    return STATUS_SUCCESS;
}

void print_DRAM_Supercap_Attributes(const dramSupercapAttributes* attributes)
{
    if (attributes == nullptr)
    {
        return;
    }
    printf("\n\nKorvane DRAM Supercap SMART Attributes :\n");
    printf("%-39s %-19s \n", "Description", "Supercap Attributes");
    auto row = [](const char* name, uint64_t value) { printf("%-40s 0x%016" PRIX64 "\n", name, value); };
    // Prints the two 64-bit halves without a gap, high half first, as 32 hexadecimal digits.
    auto wide = [](const char* name, uint64_t high, uint64_t low) {
        printf("%-40s 0x%016" PRIX64 "%016" PRIX64 "\n", name, high, low);
    };
    row("Super-cap current temperature", attributes->supercapCurrentTemperature);
    row("Super-cap maximum temperature", attributes->supercapMaximumTemperature);
    row("Super-cap status", attributes->supercapStatus);
    wide("Data units read to DRAM namespace", attributes->dataUnitsReadToDramNamespaceHigh,
         attributes->dataUnitsReadToDramNamespaceLow);
    wide("Data units written to DRAM namespace", attributes->dataUnitsWrittenToDramNamespaceHigh,
         attributes->dataUnitsWrittenToDramNamespaceLow);
    row("DRAM correctable error count", attributes->dramCorrectableErrorCount);
    row("DRAM uncorrectable error count", attributes->dramUncorrectableErrorCount);
}
