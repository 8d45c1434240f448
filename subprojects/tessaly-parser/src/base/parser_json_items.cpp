/*
 * Turns counters, measurements and codes into JSON items and the texts they carry. The add
 * functions append one item to the caller's node; an unsigned value goes in as a signed 64-bit
 * integer up to the function's limit and as decimal text beyond it. Metric items begin as a shared
 * object of name and labels, which gets its value before it is appended to the target. The
 * g_parserUnderscoreNames setting is read on each call and changes counter labels alone.
 */
#include "parser_json_items.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "parser_globals.h"

namespace tessaly_parser
{
namespace
{
// Counters from 2^59 (576460752303423488) on are written as text, well before the signed 64-bit
// limit that add_Number_JSON uses.
constexpr uint64_t COUNTER_TEXT_FROM = uint64_t{1} << 59;
// The longest texts the formatting buffers of these items have held.
constexpr size_t HEX_TEXT_LONGEST = 23;
constexpr size_t FIXED_TEXT_LONGEST = 63;

// Builds the part that integer and float metrics share, with the members in the order name,
// labels. The node comes back unattached and without a value: the caller must add "value" and then
// append it to its target. A null statType leaves the "stat_type" label out.
jsonTreeNode* metric_Node(const char* name, const char* statType, const char* units, uint16_t logPage,
                          uint8_t subpage, uint16_t parameterCode, uint32_t index)
{
    jsonTreeNode* metric = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Push_Back(metric, json_Node_New_String("name", name));
    jsonTreeNode* labels = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(labels, "labels");
    if (statType != nullptr)
    {
        json_Node_Push_Back(labels, json_Node_New_String("stat_type", statType));
    }
    json_Node_Push_Back(labels, json_Node_New_String("units", units));
    json_Node_Push_Back(labels, json_Node_New_String(
                                    "metric_source",
                                    metric_Source_Text(logPage, subpage, parameterCode, index).c_str()));
    json_Node_Push_Back(metric, labels);
    return metric;
}
} // namespace

// With the setting on, "Power On Hours" becomes "power_on_hours"; otherwise the label is returned
// unchanged. A null label gives an empty string.
std::string counter_Label(const char* label)
{
    std::string name(label != nullptr ? label : "");
    if (!g_parserUnderscoreNames)
    {
        return name;
    }
    for (char& c : name)
    {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char above 127 may be.
        c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

void add_Counter_JSON(jsonTreeNode* node, const char* label, uint64_t value)
{
    // The label as it stands unless it takes the underscore form.
    std::string underscored;
    const char* name = label;
    if (g_parserUnderscoreNames)
    {
        underscored = counter_Label(label);
        // The string is declared outside this block so that the pointer stays valid until the node
        // is built.
        name = underscored.c_str();
    }
    if (value < COUNTER_TEXT_FROM)
    {
        json_Node_Push_Back(node, json_Node_New_Integer(name, static_cast<int64_t>(value)));
        return;
    }
    const std::string digits = std::to_string(value);
    json_Node_Push_Back(node, json_Node_New_String(name, digits.c_str()));
}

void add_Number_JSON(jsonTreeNode* node, const char* label, uint64_t value)
{
    // Above this limit the cast to int64_t would turn the value negative, so larger values go in
    // as text.
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    {
        json_Node_Push_Back(node, json_Node_New_Integer(label, static_cast<int64_t>(value)));
        return;
    }
    json_Node_Push_Back(node, json_Node_New_String(label, std::to_string(value).c_str()));
}

void add_Text_JSON(jsonTreeNode* node, const char* label, const std::string& text)
{
    json_Node_Push_Back(node, json_Node_New_String(label, text.c_str()));
}

// Writes "0x" and the digits, with the width counting digits only: 0x1A in upper case gives
// "0x001A" for 4 and "0x1A" plus two spaces for -4. A value longer than the width is not cut to
// it.
std::string hex_Text(uint64_t value, int digits, bool upperCase)
{
    constexpr char LOWER[] = "0123456789abcdef";
    constexpr char UPPER[] = "0123456789ABCDEF";
    const char* symbols = upperCase ? UPPER : LOWER;
    char hex[16];
    size_t length = 0;
    // Digits are filled in from the end of the array, lowest first; the loop runs at least once,
    // so 0 still gives one digit.
    do
    {
        hex[sizeof(hex) - ++length] = symbols[value & 0xFU];
        value >>= 4;
    } while (value != 0);
    // A negative width pads with spaces after the digits, as printf's does.
    const size_t width = static_cast<size_t>(digits < 0 ? -static_cast<int64_t>(digits) : digits);
    const size_t padding = width > length ? width - length : 0;
    char text[HEX_TEXT_LONGEST + 1];
    size_t at = 0;
    auto put = [&text, &at](char c) {
        // Characters past the longest text are dropped, so a huge width cannot overrun the buffer.
        if (at < HEX_TEXT_LONGEST)
        {
            text[at++] = c;
        }
    };
    put('0');
    put('x');
    for (size_t i = 0; digits >= 0 && i < padding; ++i)
    {
        put('0');
    }
    for (size_t i = sizeof(hex) - length; i < sizeof(hex); ++i)
    {
        put(hex[i]);
    }
    for (size_t i = 0; digits < 0 && i < padding; ++i)
    {
        put(' ');
    }
    return std::string(text, at);
}

std::string fixed_Decimals_Text(double value, int decimals)
{
    // Infinities and NaN take printf's spelling.
    if (!std::isfinite(value))
    {
        char text[FIXED_TEXT_LONGEST + 1];
        std::snprintf(text, sizeof(text), "%.*f", decimals, value);
        return text;
    }
    // Long enough for any finite double with the decimals asked for.
    char text[400];
    // A negative count means 6 decimals, as in printf. The cap of 60 keeps the largest double, 309
    // digits before the point, within the 400 characters.
    const int precision = decimals < 0 ? 6 : std::min(decimals, 60);
    const char* end = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, precision).ptr;
    // A text over 63 characters is cut off, not rounded.
    return std::string(text, std::min<size_t>(static_cast<size_t>(end - text), FIXED_TEXT_LONGEST));
}

// Works in integers, so no rounding enters: 12034 gives "12.034". The remainder is written digit
// by digit to keep its leading zeros.
std::string thousandths_Text(uint32_t value)
{
    char text[16];
    char* end = std::to_chars(text, text + 10, value / 1000U).ptr;
    const uint32_t rest = value % 1000U;
    *end++ = '.';
    *end++ = static_cast<char>('0' + rest / 100U);
    *end++ = static_cast<char>('0' + rest / 10U % 10U);
    *end++ = static_cast<char>('0' + rest % 10U);
    return std::string(text, end);
}

std::string tenths_Text(uint16_t value)
{
    return std::to_string(value / 10U) + "." + std::to_string(value % 10U);
}

std::string signed_Tenths_Text(int16_t value)
{
    // The sign is written separately because -5 / 10 is 0 and would lose it: -5 gives "-0.5". The
    // negation is done in int, so -32768 is handled too.
    const int magnitude = value < 0 ? -value : value;
    return (value < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

const char* interface_Type_Name(uint8_t type)
{
    // Only the exact codes match; a combination such as 3 gives "UNKNOWN".
    switch (type)
    {
    case 1:
        return "SCSI";
    case 2:
        return "FC";
    case 4:
        return "SAS";
    case 8:
        return "SATA";
    default:
        return "UNKNOWN";
    }
}

std::string metric_Source_Text(uint16_t logPage, uint8_t subpage, uint16_t parameterCode, uint32_t index)
{
    char text[64] = {};
    // Page, subpage and parameter code are in hexadecimal, the index in decimal: 0x11, 1, 0x1 and
    // 0 give "scsi-log-page:0x11,1:0x1:0". The longest result is 41 characters, which fits the
    // buffer.
    std::snprintf(text, sizeof(text), "scsi-log-page:0x%x,%x:0x%x:%u", static_cast<unsigned>(logPage),
                  static_cast<unsigned>(subpage), static_cast<unsigned>(parameterCode), index);
    return text;
}

void add_Metric_Integer_JSON(jsonTreeNode* target, const char* name, const char* statType, const char* units,
                             uint64_t value, uint16_t logPage, uint8_t subpage, uint16_t parameterCode,
                             uint32_t index)
{
    jsonTreeNode* metric = metric_Node(name, statType, units, logPage, subpage, parameterCode, index);
    add_Number_JSON(metric, "value", value);
    json_Node_Push_Back(target, metric);
}

void add_Metric_Float_JSON(jsonTreeNode* target, const char* name, const char* statType, const char* units,
                           double value, uint16_t logPage, uint8_t subpage, uint16_t parameterCode, uint32_t index)
{
    jsonTreeNode* metric = metric_Node(name, statType, units, logPage, subpage, parameterCode, index);
    json_Node_Push_Back(metric, json_Node_New_Float("value", value));
    json_Node_Push_Back(target, metric);
}
} // namespace tessaly_parser
