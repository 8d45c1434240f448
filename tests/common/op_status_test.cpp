/*
 * Checks the text printed for status codes and errno values by capturing standard output and
 * comparing it whole. A table of names indexed by code is compared with both the name lookup and
 * the printed line. Codes outside the table, a null function name and an unknown error number
 * cover the fallbacks.
 */
#include "op_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace
{
std::string capture_Status(const char* name, opStatus status)
{
    testing::internal::CaptureStdout();
    print_Function_Return_Status(name, status);
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST(OpStatus, EveryCodeHasItsPrintedName)
{
    // The position is the code: BAD PARAMETER at index 6 is the name of code 6. A code added
    // before STATUS_UNKNOWN needs its name at the same position, or the loop below would compare
    // shifted names and read past the end.
    const char* expected[] = {"SUCCESS", "FAILURE", "NOT SUPPORTED", "COMMAND FAILURE", "IN PROGRESS",
                              "ABORTED", "BAD PARAMETER", "MEMORY FAILURE", "OS PASSTHROUGH FAILURE",
                              "LIBRARY MISMATCH", "FROZEN", "PERMISSION DENIED", "FILE OPEN ERROR",
                              "WARNING INCOMPLETE RTFRS", "COMMAND TIMEOUT",
                              "WARNING NOT ALL DEVICES ENUMERATED", "WARN INVALID CHECKSUM",
                              "OS COMMAND NOT AVAILABLE", "OS COMMAND BLOCKED", "COMMAND INTERRUPTED",
                              "VALIDATION FAILURE", "STRIP HDR FOOTER FAILURE", "PARSE FAILURE",
                              "INVALID LENGTH", "ERROR WRITING FILE", "TIMEOUT", "OS TIMEOUT TOO LARGE",
                              "PARSING EXCEPTION FAILURE", "DIR CREATION FAILED", "FILE READ ERROR",
                              "POWER CYCLE REQUIRED", "DEVICE ACCESS DENIED", "NOT PARSED",
                              "MISSING INFORMATION", "TRUNCATED FILE", "INSECURE PATH", "UNKNOWN"};
    for (int status = 0; status <= STATUS_UNKNOWN; ++status)
    {
        EXPECT_EQ(op_Status_Name(status), expected[status]) << status;
        EXPECT_EQ(capture_Status("Foo", status), std::string("Foo returning: ") + expected[status] + "\n\n");
    }
}

TEST(OpStatus, ValuesWithoutNameLeaveOnlyThePrefix)
{
    // UNKNOWN is code 36, so 37 is the first value past the table and -1 the last before it. Both
    // lines end after one newline instead of two.
    EXPECT_EQ(capture_Status("Foo", 37), "Foo returning: \n");
    EXPECT_EQ(capture_Status("Foo", -1), "Foo returning: \n");
    EXPECT_EQ(capture_Status(nullptr, STATUS_BAD_PARAMETER), "Unknown function returning: BAD PARAMETER\n\n");
}

TEST(OpStatus, ErrnoTextUsesTheSystemText)
{
    testing::internal::CaptureStdout();
    print_Errno_Text(ENOENT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 - No such file or directory\n");
    testing::internal::CaptureStdout();
    print_Errno_Text(123456);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "123456 - <Unable to convert error to string>\n");
}
