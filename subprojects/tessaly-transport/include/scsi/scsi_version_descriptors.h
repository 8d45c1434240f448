// Printable names of the version descriptors of standard INQUIRY data.
#pragma once

#include <cstdint>

// Buffer size for a version descriptor name (63 characters and a terminator, rounded).
inline constexpr uint32_t MAX_VERSION_DESCRIPTOR_STRING_LENGTH = 65;

// Standard numbers (descriptor >> 5) that discovery looks for.
enum eScsiStandardNumber : uint16_t
{
    SCSI_STANDARD_ATA_ATAPI_6 = 175,
    SCSI_STANDARD_ATA_ATAPI_7 = 176,
    SCSI_STANDARD_ATA8_ACS = 177,
    SCSI_STANDARD_USB = 185,
    SCSI_STANDARD_UAS = 186,
    SCSI_STANDARD_ACS = 187,
    SCSI_STANDARD_UAS_2 = 188,
    SCSI_STANDARD_SAT = 245,
    SCSI_STANDARD_SAT_2 = 246,
    SCSI_STANDARD_SAT_3 = 247,
    SCSI_STANDARD_SAT_4 = 248,
};

// One row of the descriptor table, also the search key.
struct versionDescriptorKey
{
    uint16_t versionDescriptor;
    const char* name;
};

// Orders rows by code.
int cmp_Version_Descriptor(const versionDescriptorKey* key, const versionDescriptorKey* row);

// The table's name of a code (without padding), or null when it has no row.
const char* scsi_Version_Descriptor_Table_Name(uint16_t descriptor);

// Writes the name of a descriptor into a buffer of
// MAX_VERSION_DESCRIPTOR_STRING_LENGTH bytes: a table row's name padded with
// blanks to 63 characters, or the name of the descriptor's standard ("----"
// for a standard without one).
void decypher_SCSI_Version_Descriptors(uint16_t descriptor, char* versionString);

// True when bits 15-5 of the descriptor are the standard number.
bool is_Version_Descriptor_Of_Standard(uint16_t descriptor, uint16_t standardNumber);
