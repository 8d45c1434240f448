// Exit codes of bellacrin_qovr (health results and brand classes come from
// their own steps).
#pragma once

enum eQovrExitCode : int
{
    QOVR_EXIT_NO_ERROR = 0,
    QOVR_EXIT_ERROR_IN_COMMAND_LINE = 1,
    QOVR_EXIT_INVALID_DEVICE_HANDLE = 2,
    QOVR_EXIT_OPERATION_FAILURE = 3,
    QOVR_EXIT_OPERATION_NOT_SUPPORTED = 4,
    QOVR_EXIT_PATH_NOT_ALLOCATED = 7,
};

// The run's status takes a new code, except that a success never replaces an
// earlier failure: a later drive or step that ends well must not hide it.
inline void qovr_Set_Status(int& status, int code)
{
    if (code != QOVR_EXIT_NO_ERROR || status == QOVR_EXIT_NO_ERROR)
    {
        status = code;
    }
}
