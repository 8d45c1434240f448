// The text of data/telemetry_keys.txt, compiled into the library.
#pragma once

#include <string_view>

namespace tessaly_parser
{
std::string_view telemetry_Key_Rows_Text();
} // namespace tessaly_parser
