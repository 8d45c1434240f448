// Exit codes of bellacrin_qovr (health results and brand classes come from
// their own steps).
//
// An exit code is a type of its own: a command's opStatus or any other number
// does not turn into one by accident, only through the two conversions below.
#pragma once

#include <cstdint>

enum class eQovrExitCode : int
{
    QOVR_EXIT_NO_ERROR = 0,
    QOVR_EXIT_ERROR_IN_COMMAND_LINE = 1,
    QOVR_EXIT_INVALID_DEVICE_HANDLE = 2,
    QOVR_EXIT_OPERATION_FAILURE = 3,
    QOVR_EXIT_OPERATION_NOT_SUPPORTED = 4,
    QOVR_EXIT_PATH_NOT_ALLOCATED = 7,
};
using enum eQovrExitCode;

// A health result or brand class of its own step as the exit code it is.
constexpr eQovrExitCode qovr_Exit_Code_Of_Result(int32_t result)
{
    return static_cast<eQovrExitCode>(result);
}

// The number the process ends with.
constexpr int qovr_Exit_Code_Number(eQovrExitCode code)
{
    return static_cast<int>(code);
}

// The run's status takes a new code, except that a success never replaces an
// earlier failure: a later drive or step that ends well must not hide it.
inline void qovr_Set_Status(eQovrExitCode& status, eQovrExitCode code)
{
    if (code != QOVR_EXIT_NO_ERROR || status == QOVR_EXIT_NO_ERROR)
    {
        status = code;
    }
}
