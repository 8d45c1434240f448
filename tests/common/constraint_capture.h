// Runs code under the warn handler and hands back what it reported.
#pragma once

#include "memory_safety.h"

#include <gtest/gtest.h>

#include <string>

template <typename Action>
std::string warn_Report_Of(Action action)
{
    ScopedConstraintHandler warn(CONSTRAINT_HANDLER_WARN);
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// The first line of a warn report: "warn_handler: <message>\n", or "" when
// nothing was reported.
template <typename Action>
std::string warn_Message_Of(Action action)
{
    const std::string report = warn_Report_Of(action);
    const std::string prefix = "warn_handler: ";
    if (report.compare(0, prefix.size(), prefix) != 0)
    {
        return report;
    }
    return report.substr(prefix.size(), report.find('\n') - prefix.size());
}
