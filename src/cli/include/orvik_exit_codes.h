// Exit statuses of orvik that callers parse (the health results 80-82 and
// 100-245 come from the health check and are listed with their texts).
//
// An exit status is a type of its own: a command's opStatus or any other
// number does not turn into one by accident, only through the two
// conversions below.
#pragma once

#include <cstdint>

enum class eUtilityExitCode : int
{
    UTIL_EXIT_NO_ERROR = 0,
    UTIL_EXIT_ERROR_IN_COMMAND_LINE = 1,
    UTIL_EXIT_INVALID_DEVICE_HANDLE = 2,
    UTIL_EXIT_OPERATION_FAILURE = 3,
    UTIL_EXIT_OPERATION_NOT_SUPPORTED = 4,
    UTIL_EXIT_CANNOT_OPEN_FILE = 5,
    UTIL_EXIT_ERROR_READING_FILE = 6,
    UTIL_EXIT_NEED_ELEVATED_PRIVILEGES = 7,
    UTIL_EXIT_NOT_ENOUGH_RESOURCES = 8,
    UTIL_EXIT_DRIVE_NOT_SUPPORTED = 9,
    UTIL_EXIT_ERROR_WRITING_FILE = 10,
    UTIL_EXIT_OPERATION_ABORTED = 11,
    UTIL_EXIT_INSECURE_PATH = 12,
    UTIL_EXIT_INVALID_SERIAL_NUMBER = 13,
    UTIL_EXIT_SIMULATION_NOT_SUPPORTED = 14,
    UTIL_EXIT_HALVEKOR_NAS_HDD = 50,
    UTIL_EXIT_HALVEKOR_PRO_NAS_HDD = 51,
    UTIL_EXIT_HALVEKOR_NAS_SSD = 54,
    UTIL_EXIT_HALVEKOR_PRO_NAS_SSD = 55,
    UTIL_EXIT_LOG_VALIDATION_FAILURE = 80,
    UTIL_EXIT_INSUFFICIENT_DATA = 81,
    UTIL_EXIT_LOG_PARSING_NOT_AVAILABLE = 82,
    UTIL_EXIT_HANDLE_LIST_MEMORY = 255,
};
using enum eUtilityExitCode;

// A health result of the health check (80-82, 100-245) as the exit status it is.
constexpr eUtilityExitCode health_Result_Exit_Code(int32_t result)
{
    return static_cast<eUtilityExitCode>(result);
}

// The number the process ends with (or a health result's number).
constexpr int exit_Code_Number(eUtilityExitCode code)
{
    return static_cast<int>(code);
}
