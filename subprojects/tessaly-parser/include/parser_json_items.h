// Items the log parsers' JSON reports share.
#pragma once

#include <cstdint>
#include <string>

#include "tessaly_json.h"

namespace tessaly_parser
{
// Appends a counter item: the label (in underscore form when
// g_parserUnderscoreNames is set) with the value as a number below 2^59 and
// as its decimal digits in a string from 2^59 up.
void add_Counter_JSON(jsonTreeNode* node, const char* label, uint64_t value);

// "0x" and the value in hexadecimal, at least `digits` digits padded with 0.
std::string hex_Text(uint64_t value, int digits, bool upperCase = true);
} // namespace tessaly_parser
