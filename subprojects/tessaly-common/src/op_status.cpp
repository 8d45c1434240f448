/*
 * Gives status codes and errno values a readable form on standard output. The status printer looks
 * its text up in a table indexed by the code, while the errno printer asks the C library.
 */
#include "op_status.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace
{
// The position is the numeric status, so the order must follow the enumeration. A missing entry
// would shift the later names and leave an empty one at the end.
constexpr std::array<std::string_view, STATUS_UNKNOWN + 1> statusNames = {
    "SUCCESS",
    "FAILURE",
    "NOT SUPPORTED",
    "COMMAND FAILURE",
    "IN PROGRESS",
    "ABORTED",
    "BAD PARAMETER",
    "MEMORY FAILURE",
    "OS PASSTHROUGH FAILURE",
    "LIBRARY MISMATCH",
    "FROZEN",
    "PERMISSION DENIED",
    "FILE OPEN ERROR",
    "WARNING INCOMPLETE RTFRS",
    "COMMAND TIMEOUT",
    "WARNING NOT ALL DEVICES ENUMERATED",
    "WARN INVALID CHECKSUM",
    "OS COMMAND NOT AVAILABLE",
    "OS COMMAND BLOCKED",
    "COMMAND INTERRUPTED",
    "VALIDATION FAILURE",
    "STRIP HDR FOOTER FAILURE",
    "PARSE FAILURE",
    "INVALID LENGTH",
    "ERROR WRITING FILE",
    "TIMEOUT",
    "OS TIMEOUT TOO LARGE",
    "PARSING EXCEPTION FAILURE",
    "DIR CREATION FAILED",
    "FILE READ ERROR",
    "POWER CYCLE REQUIRED",
    "DEVICE ACCESS DENIED",
    "NOT PARSED",
    "MISSING INFORMATION",
    "TRUNCATED FILE",
    "INSECURE PATH",
    "UNKNOWN",
};
} // namespace

std::string_view op_Status_Name(opStatus status)
{
    // Codes outside the table give an empty view, which the printer takes as having no name.
    if (status < 0 || static_cast<size_t>(status) >= statusNames.size())
    {
        return {};
    }
    return statusNames[static_cast<size_t>(status)];
}

void print_Function_Return_Status(const char* functionName, opStatus status)
{
    if (functionName != nullptr)
    {
        std::printf("%s returning: ", functionName);
    }
    else
    {
        std::printf("Unknown function returning: ");
    }
    const std::string_view name = op_Status_Name(status);
    if (!name.empty())
    {
        // A string_view promises no terminator, so its length is passed along. A known name is
        // followed by a blank line, because the newline below is printed as well.
        std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    }
    std::printf("\n");
}

void print_Errno_Text(int errorNumber)
{
    char text[1024] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* message = strerror_r(errorNumber, text, sizeof(text));
    // For a number it does not know, the GNU function returns "Unknown error" and the number; only
    // those first 13 characters are compared.
    if (message == nullptr || message[0] == '\0' ||
        std::strncmp(message, "Unknown error", 13) == 0)
    {
        std::printf("%d - <Unable to convert error to string>\n", errorNumber);
        return;
    }
    std::printf("%d - %.1023s\n", errorNumber, message);
}
