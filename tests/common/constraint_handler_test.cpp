/*
 * Provokes constraint violations and compares the text the handlers write to stderr with the exact
 * report expected. Most reports start from copy_Too_Much, whose failing call leaves its own line
 * number in reportLine for the warn test; the layout test calls invoke_Constraint_Handler directly
 * with hand-made records. The installed handler outlives a single call, so tests change it through
 * a scoped object or put the original back themselves.
 */
#include "memory_safety.h"

#include <gtest/gtest.h>

#include "constraint_capture.h"

#include <cerrno>
#include <string>

namespace
{
int reportLine = 0;

// Asks for 8 bytes (seven digits and the terminator) to go into 4, so the call fails with count >
// destsz and returns ERANGE.
int copy_Too_Much()
{
    char dest[4] = {};
    const char src[8] = "1234567";
    // Names the line of the call below, so the two statements must stay adjacent.
    reportLine = __LINE__ + 1;
    return safe_memcpy(dest, sizeof(dest), src, sizeof(src));
}
} // namespace

// GoogleTest runs suites named *DeathTest first, before another test picks a handler. The
// statement runs in a child process, where reportLine is set and lost, so the line number is
// matched as [0-9]+. The expected text is a regular expression, hence the escaped parentheses.
TEST(ConstraintHandlerDeathTest, DefaultHandlerAbortsWithTheWholeReport)
{
    // No handler chosen: the first report installs the aborting one.
    EXPECT_DEATH(copy_Too_Much(),
                 "abort_handler_s: safe_memcpy: count > destsz\n"
                 "Error code: 34\n"
                 "\tAdditional Error info:\n"
                 "\t\tFile:       constraint_handler_test.cpp\n"
                 "\t\tLine:       [0-9]+\n"
                 "\t\tFunction:   copy_Too_Much\n"
                 "\t\tExpression: safe_memcpy\\(dest, sizeof\\(dest\\), src, sizeof\\(src\\)\\)\n");
}

TEST(ConstraintHandler, WarnReportsFileLineFunctionAndExpressionThenReturnsTheError)
{
    int result = 0;
    const std::string report = warn_Report_Of([&] { result = copy_Too_Much(); });
    EXPECT_EQ(result, ERANGE);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(report, "warn_handler: safe_memcpy: count > destsz\n"
                      "Error code: 34\n"
                      "\tAdditional Error info:\n"
                      "\t\tFile:       constraint_handler_test.cpp\n"
                      "\t\tLine:       " + std::to_string(reportLine) + "\n"
                      "\t\tFunction:   copy_Too_Much\n"
                      "\t\tExpression: safe_memcpy(dest, sizeof(dest), src, sizeof(src))\n");
}

TEST(ConstraintHandler, IgnoreReportsNothingButTheCallStillFails)
{
    // Set up by hand because warn_Report_Of would install the warn handler instead.
    ScopedConstraintHandler quiet(CONSTRAINT_HANDLER_IGNORE);
    testing::internal::CaptureStderr();
    EXPECT_EQ(copy_Too_Much(), ERANGE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ConstraintHandler, ReportShowsTheBaseNameAndOmitsMissingParts)
{
    struct Case
    {
        constraintErrorInfo info;
        const char* expected;
    } cases[] = {
        {{1, sizeof(constraintErrorInfo), "a/b/c.x", "f", "e()", 7},
         "\tAdditional Error info:\n\t\tFile:       c.x\n\t\tLine:       7\n\t\tFunction:   f\n\t\tExpression: e()\n"},
        {{1, sizeof(constraintErrorInfo), "a\\b\\win.cpp", nullptr, nullptr, 3},
         "\tAdditional Error info:\n\t\tFile:       win.cpp\n\t\tLine:       3\n"},
        {{1, sizeof(constraintErrorInfo), nullptr, "f", nullptr, 3}, "\tAdditional Error info:\n\t\tFunction:   f\n"},
        // A record of another version or size is not trusted.
        {{2, sizeof(constraintErrorInfo), "x.c", "f", "e", 1}, ""},
        {{1, sizeof(constraintErrorInfo) - 1, "x.c", "f", "e", 1}, ""},
    };
    for (const Case& c : cases)
    {
        const std::string report = warn_Report_Of([&] { invoke_Constraint_Handler("m", &c.info, 22); });
        EXPECT_EQ(report, std::string("warn_handler: m\nError code: 22\n") + c.expected);
    }
    EXPECT_EQ(warn_Report_Of([] { invoke_Constraint_Handler("m", nullptr, 34); }), "warn_handler: m\nError code: 34\n");
}

TEST(ConstraintHandler, ChoosingByNumberReturnsThePreviousNumber)
{
    // Passing nullptr selects the default handler, which the last check shows to be
    // abort_handler_s.
    const constraintHandler original = set_constraint_handler_s(nullptr);
    EXPECT_EQ(choose_Constraint_Handler(1), 0);  // abort counts as 0
    EXPECT_EQ(choose_Constraint_Handler(2), 1);
    EXPECT_EQ(choose_Constraint_Handler(5), 0);  // unknown: nothing installed
    EXPECT_EQ(choose_Constraint_Handler(0), 2);  // ignore was still installed
    set_constraint_handler_s(warn_handler);
    EXPECT_EQ(set_constraint_handler_s(nullptr), warn_handler);
    EXPECT_EQ(set_constraint_handler_s(original), abort_handler_s);
}
