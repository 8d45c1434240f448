// Fixed texts and numbers of the orvik build, kept in one place: the names
// and versions it reports, the example handles of its help, and the texts
// that are ours to word (support address, banner notice).
#pragma once

#include <string_view>

namespace orvik_settings
{
inline constexpr std::string_view UTILITY_NAME = "Orvik 3.1";
inline constexpr std::string_view UTILITY_VERSION = "3.1.6";
inline constexpr std::string_view LIBRARY_VERSION_SUFFIX = "9_0_0";
// Compiler date form (month abbreviation, day, four-digit year); the build
// year at its end closes the banner's year range.
inline constexpr std::string_view BUILD_DATE = "Apr 29 2025";

inline constexpr std::string_view COMMON_LIBRARY_VERSION = "6.0.0";
inline constexpr int TRANSPORT_LIBRARY_VERSION_MAJOR = 9;
inline constexpr int TRANSPORT_LIBRARY_VERSION_MINOR = 0;
inline constexpr int TRANSPORT_LIBRARY_VERSION_PATCH = 0;
inline constexpr std::string_view OPERATIONS_LIBRARY_VERSION = "9.0.0";

// Example handles: the usage line, and the examples and hints.
inline constexpr std::string_view USAGE_HANDLE = "<sg_device>";
inline constexpr std::string_view EXAMPLE_HANDLE = "/dev/sg?";

// The banner's notice line; it follows the utility line on the same line.
inline constexpr std::string_view COPYRIGHT_FIRST_YEAR = "2014";
inline constexpr std::string_view COPYRIGHT_HOLDER = "Korvane";

// Where users send bug reports and suggestions (help option).
inline constexpr std::string_view SUPPORT_EMAIL = "drive.tools.support@korvane.example";

// The date printed after the end-user licence agreement.
inline constexpr std::string_view LICENSE_AGREEMENT_DATE = "5.4.2016";

// The warranty look-up service whose command line --getWS prints: its host
// and the bearer token (28 letters and digits with one underscore). They are
// settings of the deployment, given when the build is configured
// (ORVIK_WARRANTY_SERVICE_HOST, ORVIK_WARRANTY_SERVICE_TOKEN); the sources carry
// no value, and without them --getWS says the service is not configured.
#ifndef ORVIK_WARRANTY_SERVICE_HOST
#define ORVIK_WARRANTY_SERVICE_HOST ""
#endif
#ifndef ORVIK_WARRANTY_SERVICE_TOKEN
#define ORVIK_WARRANTY_SERVICE_TOKEN ""
#endif
inline constexpr std::string_view WARRANTY_SERVICE_HOST = ORVIK_WARRANTY_SERVICE_HOST;
inline constexpr std::string_view WARRANTY_SERVICE_TOKEN = ORVIK_WARRANTY_SERVICE_TOKEN;

// The text that --confirm must carry before a data destructive command runs.
inline constexpr std::string_view DATA_DESTRUCTIVE_CONFIRMATION =
    "Q-ooggxkgefu-wfkw-nmkvwdc-amq-nbpri-rvtlrz-oigfnvq-la-unsd-cgj-fpwzcls-newwgujacc";
} // namespace orvik_settings
