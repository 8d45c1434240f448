// Items the log parsers' JSON reports share: counters that keep all 64 bits,
// plain numbers that never turn negative, texts, and metric-style nodes
// ("name", "labels", "value") with their metric source.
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
// The label as counter items name it.
std::string counter_Label(const char* label);
// Number item: the value as a number; a value that does not fit a signed
// 64-bit number is written as its unsigned decimal text instead.
void add_Number_JSON(jsonTreeNode* node, const char* label, uint64_t value);
// Text item.
void add_Text_JSON(jsonTreeNode* node, const char* label, const std::string& text);

// "0x" and the value in hexadecimal, at least `digits` digits padded with 0.
std::string hex_Text(uint64_t value, int digits, bool upperCase = true);
// The value with `decimals` decimals (6 when negative), as printf's "%.*f"
// writes it, at most 63 characters.
std::string fixed_Decimals_Text(double value, int decimals);
// value / 1000, ".", value % 1000 in three digits.
std::string thousandths_Text(uint32_t value);
// value / 10, ".", value % 10.
std::string tenths_Text(uint16_t value);
// The same of a signed value (a temperature): -50 is "-5.0", -1 "-0.1".
std::string signed_Tenths_Text(int16_t value);
// A log's interface type byte by name: "SCSI", "FC", "SAS", "SATA", else "UNKNOWN".
const char* interface_Type_Name(uint8_t type);

// "scsi-log-page:0x<page>,<subpage>:0x<code>:<index>", lower-case hexadecimal
// without leading zeros.
std::string metric_Source_Text(uint16_t logPage, uint8_t subpage, uint16_t parameterCode, uint32_t index);

// An unnamed metric node appended to target: "name", "labels" ("stat_type"
// when statType is not null, "units", "metric_source") and "value".
void add_Metric_Integer_JSON(jsonTreeNode* target, const char* name, const char* statType, const char* units,
                             uint64_t value, uint16_t logPage, uint8_t subpage, uint16_t parameterCode,
                             uint32_t index);
void add_Metric_Float_JSON(jsonTreeNode* target, const char* name, const char* statType, const char* units,
                           double value, uint16_t logPage, uint8_t subpage, uint16_t parameterCode, uint32_t index);
} // namespace tessaly_parser
