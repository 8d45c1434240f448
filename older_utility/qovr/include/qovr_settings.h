// Fixed names and numbers of the bellacrin_qovr build.
#pragma once

#include <string_view>

namespace qovr_settings
{
inline constexpr std::string_view UTILITY_NAME = "bellacrin_qovr";
inline constexpr std::string_view UTILITY_VERSION = "2.3.2";
inline constexpr std::string_view LIBRARY_VERSION = "2_2_3";
// Compiler date form (month abbreviation, day right-aligned in two, year),
// fixed so that two builds of the same sources print the same banner.
inline constexpr std::string_view BUILD_DATE = "Jun  6 2022";
// The banner's line that names the maker and the years of the release.
inline constexpr std::string_view MAKER_LINE = " Copyright (c) 2014-2022 Korvane, All Rights Reserved";

inline constexpr std::string_view USAGE_HANDLE = "<sg_device>";
inline constexpr std::string_view EXAMPLE_HANDLE = "/dev/sg?";

// The product configuration file read when --cfg names none (working directory).
inline constexpr std::string_view DEFAULT_CONFIG_FILE = "krvconfig";
} // namespace qovr_settings
