// Attribute names by drive family: one table per family (some families share
// one), looked up by attribute number.
#include "smart_attributes.h"

#include <algorithm>
#include <cstring>

#include "drive_family.h"

namespace
{
// The name points at a string literal, so the pointers the lookups hand out stay valid for the
// whole run and nobody frees them. The raw and hybrid views pad names to 35 characters, and the
// longest one here, "Unused Reserved Block Count (Total)", fills that width exactly. A longer name
// would push the columns after it to the right.
struct attributeNameRow
{
    uint8_t id;
    const char* name;
};

// The rows stand in ascending order for the reader only, since the search runs from front to back
// and would work in any order. Each number named here is also handled by a case in
// analyze_Family_2; a row added here without one there would be printed as a raw dump under its
// name.
constexpr attributeNameRow KORVANE_NAMES[] = {
    {1, "Read Error Rate"},
    {3, "Spin Up Time"},
    {4, "Start/Stop Count"},
    {5, "Retired Sectors Count"},
    {7, "Seek Error Rate"},
    {9, "Power On Hours"},
    {10, "Spin Retry Count"},
    {12, "Drive Power Cycle Count"},
    {18, "Head Health Self Assessment"},
    {174, "Unexpected Power Loss Count"},
    {183, "PHY Counter Events"},
    {184, "IOEDC Count"},
    {187, "Reported Un-correctable"},
    {188, "Command Timeout"},
    {189, "High Fly Writes"},
    {190, "Airflow Temperature"},
    {191, "Shock Sensor Counter"},
    {192, "Emergency Retract Count"},
    {193, "Load-Unload Count"},
    {194, "Temperature"},
    {195, "ECC On The Fly Count"},
    {197, "Pending-Sparing Count"},
    {198, "Offline Uncorrectable Sector Count"},
    {199, "Ultra DMA CRC Error"},
    {200, "Pressure Measurement Limit"},
    {230, "Life Curve Status"},
    {231, "SSD Life Left"},
    {235, "SSD Power Less Mgmt Life Left"},
    {240, "Head Flight Hours"},
    {241, "Lifetime Writes From Host"},
    {242, "Lifetime Reads From Host"},
    {254, "Free Fall Event"},
};

// Families without a table of their own.
constexpr attributeNameRow GENERIC_NAMES[] = {
    {1, "Read Error Rate"},
    {3, "Spin Up Time"},
    {4, "Start/Stop Count"},
    {5, "Retired Sectors Count"},
    {7, "Seek Error Rate"},
    {9, "Power On Hours"},
    {10, "Spin Retry Count "},
    {12, "Drive Power Cycle Count"},
    {187, "Reported Un-correctable"},
    {194, "Temperature"},
    {197, "Pending-Sparing Count"},
};

// Names are not unique keys: 4 and 6 share one text, as do 13 and 201, and 193 and 225. Code that
// has to tell attributes apart must use the number.
constexpr attributeNameRow PELVAX_NAMES[] = {
    {1, "Raw Read Error Rate"},
    {2, "Throughput Performance"},
    {3, "Spin-Up Time"},
    {4, "Start/Stop Count"},
    {5, "Reallocated Sector Count"},
    {6, "Start/Stop Count"},
    {7, "Seek Error Rate"},
    {8, "Seek Time Performance"},
    {9, "Power-On Hours"},
    {10, "Spin Retry Count"},
    {11, "Calibration Retry Count"},
    {12, "Power Cycle Count"},
    {13, "Soft Read Error Rate"},
    {192, "Power-Off Retract Count"},
    {193, "Load/Unload Cycle Count"},
    {194, "HDA Temperature"},
    {195, "Hardware ECC Recovered"},
    {196, "Reallocation Event Count"},
    {197, "Current Pending Sector Count"},
    {198, "Offline Uncorrectable Sector Count"},
    {199, "UltraDMA CRC Error Count"},
    {200, "Write Error Rate"},
    {201, "Soft Read Error Rate"},
    {202, "Data Address Mark Errors"},
    {203, "Run Out Cancel"},
    {204, "Soft ECC Correction"},
    {205, "Thermal Asperity Rate"},
    {206, "Flying Height"},
    {207, "Spin High Current"},
    {208, "Spin Buzz"},
    {209, "Offline Seek Performance"},
    {210, "Vibration During Write"},
    {211, "Vibration During Read"},
    {212, "Shock During Write"},
    {220, "Disk Shift"},
    {221, "G-Sense Error Rate"},
    {222, "Loaded Hours"},
    {223, "Load/Unload Retry Count"},
    {224, "Load Friction"},
    {225, "Load/Unload Cycle Count"},
    {226, "Load-In Time"},
    {227, "Torque Amplification Count"},
    {228, "Power-Off Retract Cycle"},
    {230, "GMR Head Amplitude"},
    {231, "Temperature"},
    {240, "Head Flying Hours"},
    {250, "Read Error Retry Rate"},
};

// Many numbers also occur in PELVAX_NAMES, but the wording differs, for example "Temperature" for
// 194 here against "HDA Temperature" there. Merging the two tables would change the printed names.
constexpr attributeNameRow GALLINT_NAMES[] = {
    {1, "Raw Read Error Rate"},
    {2, "Throughput Performance"},
    {3, "Spin Up Time"},
    {4, "Start/Stop Count"},
    {5, "Reallocated Sector Count"},
    {7, "Seek Error Rate"},
    {8, "Seek Time Performance"},
    {9, "Power On Hours"},
    {10, "Spin Retry Count"},
    {11, "Calibration Retry Count"},
    {12, "Power Cycle Count"},
    {180, "End to End Error Detection"},
    {181, "Program Fail Count"},
    {183, "SATA Downshift Count"},
    {184, "End To End Detection"},
    {187, "Reported Uncorrectable Errors"},
    {188, "Command Timeout"},
    {190, "Airflow Temperature"},
    {191, "G-Sense Error Rate"},
    {192, "Power-Off Retract Count"},
    {193, "Load/Unload Cycle Count"},
    {194, "Temperature"},
    {195, "Hardware ECC Recovered"},
    {196, "Reallocation Event Count"},
    {197, "Current Pending Sector Count"},
    {198, "Offline Uncorrectable Sector Count"},
    {199, "UltraDMA CRC Error Count"},
    {200, "Write Error Rate"},
    {201, "Soft Read Error Rate"},
    {223, "Load/Unload Retry Count"},
    {225, "Load/Unload Cycle Count"},
    {240, "Head Flying Hours"},
    {241, "Total Write Count"},
    {242, "Total Read Count"},
    {254, "Free Fall Count"},
};

// The SSD line (family 64).
constexpr attributeNameRow SSD_LINE_NAMES[] = {
    {1, "Raw Read Error Rate"},
    {5, "Retired Block Count"},
    {9, "Power On Hours"},
    {12, "Power Cycle Count"},
    {100, "Gigabytes Erased"},
    {168, "Min Power Cycle Count"},
    {169, "Max Power Cycle Count"},
    {171, "Program Fail Count"},
    {172, "Erase Fail Count"},
    {174, "Unexpected Power Loss Count"},
    {175, "Power Loss Protection Failure"},
    {176, "Erase Fail Count (Chip)"},
    {177, "Wear Leveling Count"},
    {178, "Used Reserve Block Count (Chip)"},
    {179, "Used Reserve Block Count (Total)"},
    {180, "Unused Reserved Block Count (Total)"},
    {181, "Program Fail Count"},
    {182, "Erase Fail Count"},
    {183, "SATA Downshift Count"},
    {184, "End To End Error Detection Count"},
    {187, "Reported Uncorrectable Errors"},
    {188, "Command Timeout"},
    {190, "SATA Error Counters"},
    {194, "Temperature"},
    {195, "ECC Recovered Count"},
    {196, "Reallocation Event Count"},
    {197, "Current Pending Sector Count"},
    {198, "Offline Uncorrectable Sector Count"},
    {199, "UltraDMA CRC Error Count"},
    {201, "Soft Read Error Rate"},
    {204, "Soft ECC Correction Rate"},
    {212, "SATA PHY Error Count"},
    {231, "SSD Life Left"},
    {234, "NAND GiB Written"},
    {241, "Lifetime Writes From Host in GiB"},
    {242, "Lifetime Reads From Host in GiB"},
    {245, "SSD Life Left %%"},
    {250, "Lifetime NAND Read Retries"},
};

// The SSD model list of family 128: the SSD line's table with these rows in place.
constexpr attributeNameRow SSD_LIST_A_DIFFERENCES[] = {
    {177, "Endurance Used"},
    {180, "End To End Error Detection Rate"},
    {234, "Vendor Specific"},
    {241, "Total LBAs Written"},
    {242, "Total LBAs Read"},
    {250, "Read Error Retry Rate"},
};

// These are exactly the numbers that hybrid_Rule_Family_256_512 has cases for. A row added here
// alone would name the attribute in the raw and analyzed views while the hybrid view still left it
// out.
constexpr attributeNameRow SSD_LIST_B_C_NAMES[] = {
    {1, "Raw Read Error Rate"},
    {5, "Retired Block Count"},
    {9, "Power On Hours"},
    {12, "Power Cycle Count"},
    {171, "Program Fail Count"},
    {172, "Erase Fail Count"},
    {181, "Program Fail Count"},
    {182, "Erase Fail Count"},
    {194, "Temperature"},
    {201, "Soft Read Error Rate"},
    {204, "Soft ECC Correction Rate"},
    {231, "SSD Life Left"},
    {234, "Lifetime Writes To Flash in GiB"},
    {241, "Lifetime Writes From Host in GiB"},
    {242, "Lifetime Reads From Host in GiB"},
    {250, "Read Error Retry Rate"},
};

// The table ends at 12, so a higher number such as 194 gets no name for this family, even though
// GENERIC_NAMES has one.
constexpr attributeNameRow OSTREVO_NAMES[] = {
    {1, "Raw Read Error Rate"},
    {3, "Spin Up Time"},
    {4, "Start-Stop Count"},
    {5, "Reallocated Sector Count"},
    {7, "Seek Error Rate"},
    {9, "Power On Hours"},
    {11, "Recalibration Retry Count"},
    {12, "Power Cycle Count"},
};

// There is no row for 9, and a family with its own table does not fall back on the generic one, so
// attribute 9 stays nameless here.
constexpr attributeNameRow PRUVET_NAMES[] = {
    {1, "Firm Error Rate"},
    {3, "Spin Up Time"},
    {4, "Spin Up Count"},
    {5, "Retired Sectors"},
    {7, "Seek Error Rate"},
    {10, "Spin Retries"},
    {12, "Power Cycle Count"},
};

// 174 and 192 differ only in the case of one letter, so the number beside the name is what tells
// them apart in the output.
constexpr attributeNameRow SSD_CODE_LINE_A_NAMES[] = {
    {1, "UECC Error count"},
    {9, "Power On Hours"},
    {12, "Power Cycle Count"},
    {16, "Spare Blocks Available"},
    {17, "Remaining Spare Blocks"},
    {168, "SATA PHY Error Count"},
    {170, "Bad Block Count"},
    {173, "Erase Count"},
    {174, "Unexpected Power Loss Count"},
    {177, "Wear Range Delta"},
    {192, "Unexpected Power loss Count"},
    {194, "Primary Temperature"},
    {218, "SATA CRC Error Count"},
    {231, "SSD Life Left"},
    {232, "Available Reserved Space"},
    {233, "Lifetime NAND Writes"},
    {235, "NAND sectors Written"},
    {241, "Lifetime Writes From Host"},
    {242, "Lifetime Reads From Host"},
    {246, "Write Protect Detail"},
};

// 5, 170, 230 and 232 have names here but no case in analyze_Family_80000 or
// hybrid_Rule_Family_80000, so both views show their raw bytes in hexadecimal.
constexpr attributeNameRow SSD_CODE_LINE_B_NAMES[] = {
    {1, "Raw Read Error Rate"},
    {5, "Retired Block Count"},
    {9, "Power On Hours"},
    {11, "Power Fail Event Count"},
    {12, "Power Cycle Count"},
    {100, "Flash Gigabytes Erased"},
    {101, "Lifetime DevSleep Exit Count"},
    {102, "Lifetime PS4 Entry Count"},
    {103, "Lifetime PS3 Exit Count"},
    {170, "Grown Bad Block Count"},
    {171, "Program Fail Count"},
    {172, "Erase Fail Count"},
    {173, "Average Program/Erase Count"},
    {174, "Unexpected Power Loss Count"},
    {177, "Wear Range Delta"},
    {183, "SATA Interface Downshift"},
    {184, "End To End CRC Errors"},
    {187, "Reported Uncorrectable Errors"},
    {194, "Primary Temperature"},
    {195, "RAISE ECC Correctable Count"},
    {198, "Uncorrectable Read Errors"},
    {199, "SATA R-Errors Error Count"},
    {230, "Drive Life Protection Status"},
    {231, "SSD Life Left"},
    {232, "Available Reserved Space"},
    {233, "Lifetime Writes To Flash"},
    {241, "Lifetime Writes From Host"},
    {242, "Lifetime Reads From Host"},
    {243, "Free Space"},
};

// Erase counts appear under two sets of numbers: total, maximum and average are 164, 165 and 167,
// and again 246, 245 and 244. Only the lower set has a minimum, at 166.
constexpr attributeNameRow VARCO_SSD_NAMES[] = {
    {1, "Raw Read Error Rate"},
    {5, "Reallocated Sector Count"},
    {9, "Power On Hours"},
    {12, "Power Cycle Count"},
    {160, "Uncorrectable Sector Count - R/W"},
    {161, "Valid Spare Blocks"},
    {163, "Initial Invalid Blocks"},
    {164, "Total Erase Count"},
    {165, "Maximum Erase Count"},
    {166, "Minimum Erase Count"},
    {167, "Average Erase Count"},
    {168, "Max Erase Count Of Spec"},
    {169, "Remaining Life"},
    {172, "Erase Fail Count"},
    {173, "Reserved"},
    {181, "Program Fail Count"},
    {182, "Erase Fail Count"},
    {187, "Reported Uncorrectable Errors"},
    {192, "Power-Off Retract Count"},
    {194, "Temperature"},
    {196, "Reallocation Event Count"},
    {218, "USB 3.0 Recovery Count"},
    {231, "SSD Life Left"},
    {233, "NAND Written"},
    {241, "Total LBAs Written"},
    {242, "Total LBAs Read"},
    {244, "Average Erase Count"},
    {245, "Maximum Erase Count"},
    {246, "Total Erase Count"},
};

// Ties a family code to its names. The spans only refer to the constant arrays above, so several
// families can share one array without copying it.
struct familyNameTable
{
    uint32_t family;
    std::span<const attributeNameRow> rows;
    // An entry that gives no third initializer gets an empty span, in which a lookup finds
    // nothing, so the search goes straight on to rows.
    std::span<const attributeNameRow> differences;   // looked up before rows
};

// A family listed here is served from its own entry alone; one that is not listed gets
// GENERIC_NAMES. The search stops at the first entry with a matching code, so a second entry for
// the same family would never be reached.
constexpr familyNameTable FAMILY_TABLES[] = {
    {KORVANE, KORVANE_NAMES},
    {PELVAX, PELVAX_NAMES},
    {GALLINT, GALLINT_NAMES},
    {PEXIL_100_SSD, SSD_LINE_NAMES},
    {KORVANE_SSD_LIST_A, SSD_LINE_NAMES, SSD_LIST_A_DIFFERENCES},
    {KORVANE_SSD_LIST_B, SSD_LIST_B_C_NAMES},
    {KORVANE_SSD_LIST_C, SSD_LIST_B_C_NAMES},
    {OSTREVO, OSTREVO_NAMES},
    {PRUVET, PRUVET_NAMES},
    {KORVANE_SSD_CODE_LINE_A, SSD_CODE_LINE_A_NAMES},
    {KORVANE_SSD_CODE_LINE_B, SSD_CODE_LINE_B_NAMES},
    {VARCO_SSD, VARCO_SSD_NAMES},
};

// Returns the name from the first row with this number, or null when there is none. An empty span
// is valid input and gives null, which attribute_Name_For_Family relies on for families without
// differences.
const char* find_Name(std::span<const attributeNameRow> rows, uint8_t attributeNumber)
{
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [attributeNumber](const attributeNameRow& r) { return r.id == attributeNumber; });
    return row != rows.end() ? row->name : nullptr;
}
} // namespace

// Picks the table by family, then the name by number. For KORVANE_SSD_LIST_A, 177 is found among
// the differences and gives "Endurance Used" instead of the "Wear Leveling Count" in the shared
// table, while 9 is not among them and gives "Power On Hours" from the shared table. The result is
// null when the chosen table has no row for the number.
const char* attribute_Name_For_Family(uint32_t familyCode, uint8_t attributeNumber)
{
    const auto table = std::find_if(std::begin(FAMILY_TABLES), std::end(FAMILY_TABLES),
                                    [familyCode](const familyNameTable& t) { return t.family == familyCode; });
    if (table == std::end(FAMILY_TABLES))
    {
        // Reached only for a family without an entry. A number missing from a listed family's
        // table never comes here.
        return find_Name(GENERIC_NAMES, attributeNumber);
    }
    // The differences have to be searched first, because the shared rows hold the same numbers
    // with other texts and would otherwise win.
    const char* difference = find_Name(table->differences, attributeNumber);
    return difference != nullptr ? difference : find_Name(table->rows, attributeNumber);
}

// Copies the name into the buffer that *attributeName points to. The buffer belongs to the caller
// and must hold at least MAX_ATTRIBUTE_NAME_LENGTH bytes, since all of them are written whatever
// the length of the name.
void get_Attribute_Name(const tDevice* device, uint8_t attributeNumber, char** attributeName)
{
    if (attributeName == nullptr || *attributeName == nullptr)
    {
        return;
    }
    // Clearing comes before the device check, so a null device or an unknown attribute leaves an
    // empty string and not the name from an earlier call. print_Analyzed_View tests for that empty
    // string to print "Unknown Attribute".
    std::memset(*attributeName, 0, MAX_ATTRIBUTE_NAME_LENGTH);
    if (device == nullptr)
    {
        return;
    }
    const char* name = attribute_Name_For_Family(get_Korvane_Family(device), attributeNumber);
    if (name != nullptr)
    {
        // strncpy adds no terminator when it fills its limit. Stopping one byte short keeps the
        // last zero written by memset, so a name that is too long is cut but still terminated.
        std::strncpy(*attributeName, name, MAX_ATTRIBUTE_NAME_LENGTH - 1);
    }
}
