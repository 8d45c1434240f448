// What a piece of code prints on standard output.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

inline std::string captured(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}
