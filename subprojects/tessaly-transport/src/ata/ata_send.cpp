// Sending an ATA command with its sending and status lines.
#include "ata_send.h"

#include <cstdarg>
#include <cstdio>

// Prints an optional line, hands the command to the pass-through call, then prints an optional
// status line and returns the send's status unchanged. The secret variant sets a flag and takes
// the same path.
[[nodiscard]]
opStatus send_ATA_Announced(tDevice* device, ataPassthroughCommand& command, std::string_view sendingLine,
                            const char* label)
{
    // A null device only silences both lines; the send is still attempted and its status returned.
    const bool verbose = device != nullptr && device->verbosityLevel >= 2;
    if (verbose && !sendingLine.empty())
    {
        std::printf("%.*s", static_cast<int>(sendingLine.size()), sendingLine.data());
        if (sendingLine.back() != '\n')
        {
            std::printf("\n");
        }
    }
    const opStatus status = ata_Passthrough_Command(device, &command);
    if (verbose && label != nullptr)
    {
        print_Function_Return_Status(label, status);
    }
    return status;
}

[[nodiscard]]
opStatus send_ATA_Announced_Secret(tDevice* device, ataPassthroughCommand& command, std::string_view sendingLine,
                                   const char* label)
{
    // Has to be set before the send, and stays set on the caller's record afterwards.
    command.holdsSecret = true;
    return send_ATA_Announced(device, command, sendingLine, label);
}

std::string ata_Sending_Line(const char* format, ...)
{
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}
