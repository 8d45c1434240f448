// Fuzzes the words of logged ATA commands and errors: every register image
// must give a terminated text that fits (a cut text aborts through the
// constraint handler).
#include "ata_command_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t registers[16] = {};
    std::memcpy(registers, data, size < sizeof(registers) ? size : sizeof(registers));
    uint64_t lba = 0;
    for (size_t index = 0; index < 6; ++index)
    {
        lba |= static_cast<uint64_t>(registers[5 + index]) << (8 * index);
    }
    const uint16_t feature = static_cast<uint16_t>(registers[1] | registers[2] << 8);
    const uint16_t count = static_cast<uint16_t>(registers[3] | registers[4] << 8);
    char command[ATA_COMMAND_INFO_MAX_LENGTH];
    std::memset(command, 0x7F, sizeof(command));
    get_Command_Info(registers[0], feature, count, lba, registers[11], command);
    char error[ATA_ERROR_INFO_MAX_LENGTH];
    std::memset(error, 0x7F, sizeof(error));
    get_Error_Info(registers[0], registers[11], registers[12], registers[13], lba, registers[14], error);
    if (std::memchr(command, '\0', sizeof(command)) == nullptr || std::memchr(error, '\0', sizeof(error)) == nullptr ||
        command[0] == '\0' || error[0] == '\0')
    {
        abort();
    }
    return 0;
}
