// The 64-byte tester block of an SM2 log: which software pulled the log, its
// version, and the host it ran on (the equipment ID).
#pragma once

#include <cstddef>
#include <cstdint>

#include "op_status.h"

inline constexpr size_t SM2_SOFTWARE_NAME_LENGTH = 16;
inline constexpr size_t SM2_SOFTWARE_VERSION_LENGTH = 4;
inline constexpr size_t SM2_TESTER_RESERVED_LENGTH = 4;
inline constexpr size_t SM2_EQUIPMENT_ID_MAX_LENGTH = 40;
inline constexpr size_t SM2_TESTER_INFORMATION_LENGTH = 64;

struct sm2TesterInformation
{
    char softwareName[SM2_SOFTWARE_NAME_LENGTH];
    uint8_t softwareVersion[SM2_SOFTWARE_VERSION_LENGTH];
    uint8_t reserved[SM2_TESTER_RESERVED_LENGTH];
    char equipmentID[SM2_EQUIPMENT_ID_MAX_LENGTH];
};
static_assert(sizeof(sm2TesterInformation) == SM2_TESTER_INFORMATION_LENGTH);

// The software that writes its name into pulled SM2 logs, and its version bytes.
inline constexpr char SM2_SOFTWARE_NAME[] = "Pimbrask";
inline constexpr uint8_t SM2_SOFTWARE_VERSION[SM2_SOFTWARE_VERSION_LENGTH] = {0x09, 0x00, 0x00, 0x00};

// Copies 16, 4, 4 and 40 bytes to offsets 0, 16, 20 and 24 of the 64-byte block; 0.
[[nodiscard]]
opStatus set_SM2_Tester_Data_In_Memory(uint8_t* block, const char* softwareName, const uint8_t* softwareVersion,
                                       const uint8_t* reserved, const char* equipmentID);

// The host text "%-13s%-8s%-16s" (OS type name, architecture, OS version cut
// to 16 characters) into a zeroed 40-byte field. 7 for a null field or a
// formatting error, else 0.
[[nodiscard]] opStatus set_Pimbrask_SM2_Equipment_ID_Data(char* equipmentID);

// The same text from given codes and version numbers (the OS type code and
// its numbers as the common OS detection fills them, the architecture code).
// versionNumbers holds up to four numbers in the order the OS type prints them.
[[nodiscard]]
opStatus format_SM2_Equipment_ID(char* equipmentID, int osType, const uint32_t* versionNumbers, size_t count,
                                 int architecture);

// The whole block for this host: name, version, zero reserved bytes, equipment ID.
void fill_SM2_Tester_Block(uint8_t* block);
