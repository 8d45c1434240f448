// Status codes returned by every operation of the device libraries.
#pragma once

#include <string_view>

enum eReturnValues : int
{
    STATUS_SUCCESS = 0,
    STATUS_FAILURE = 1,
    STATUS_NOT_SUPPORTED = 2,
    STATUS_COMMAND_FAILURE = 3,
    STATUS_IN_PROGRESS = 4,
    STATUS_ABORTED = 5,
    STATUS_BAD_PARAMETER = 6,
    STATUS_MEMORY_FAILURE = 7,
    STATUS_OS_PASSTHROUGH_FAILURE = 8,
    STATUS_LIBRARY_MISMATCH = 9,
    STATUS_FROZEN = 10,
    STATUS_PERMISSION_DENIED = 11,
    STATUS_FILE_OPEN_ERROR = 12,
    STATUS_WARNING_INCOMPLETE_RTFRS = 13,
    STATUS_COMMAND_TIMEOUT = 14,
    STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED = 15,
    STATUS_WARN_INVALID_CHECKSUM = 16,
    STATUS_OS_COMMAND_NOT_AVAILABLE = 17,
    STATUS_OS_COMMAND_BLOCKED = 18,
    STATUS_COMMAND_INTERRUPTED = 19,
    STATUS_VALIDATION_FAILURE = 20,
    STATUS_STRIP_HDR_FOOTER_FAILURE = 21,
    STATUS_PARSE_FAILURE = 22,
    STATUS_INVALID_LENGTH = 23,
    STATUS_ERROR_WRITING_FILE = 24,
    STATUS_TIMEOUT = 25,
    STATUS_OS_TIMEOUT_TOO_LARGE = 26,
    STATUS_PARSING_EXCEPTION_FAILURE = 27,
    STATUS_DIR_CREATION_FAILED = 28,
    STATUS_FILE_READ_ERROR = 29,
    STATUS_POWER_CYCLE_REQUIRED = 30,
    STATUS_DEVICE_ACCESS_DENIED = 31,
    STATUS_NOT_PARSED = 32,
    STATUS_MISSING_INFORMATION = 33,
    STATUS_TRUNCATED_FILE = 34,
    STATUS_INSECURE_PATH = 35,
    STATUS_UNKNOWN = 36,
};

// Status codes travel as plain integers.
typedef int opStatus;

// Printed name of a status, or an empty view for a value without a name.
std::string_view op_Status_Name(opStatus status);

// "<name> returning: <STATUS>\n\n" (or "Unknown function returning: ...").
void print_Function_Return_Status(const char* functionName, opStatus status);

// "<errno> - <system text>\n".
void print_Errno_Text(int errorNumber);
