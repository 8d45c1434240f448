#include "parser_json_items.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "parser_globals.h"

namespace tessaly_parser
{
namespace
{
constexpr uint64_t COUNTER_TEXT_FROM = uint64_t{1} << 59;

std::string underscore_Form(const char* label)
{
    std::string name(label != nullptr ? label : "");
    for (char& c : name)
    {
        c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}
} // namespace

void add_Counter_JSON(jsonTreeNode* node, const char* label, uint64_t value)
{
    const std::string name = g_parserUnderscoreNames ? underscore_Form(label) : std::string(label != nullptr ? label : "");
    if (value < COUNTER_TEXT_FROM)
    {
        json_Node_Push_Back(node, json_Node_New_Integer(name.c_str(), static_cast<int64_t>(value)));
        return;
    }
    const std::string digits = std::to_string(value);
    json_Node_Push_Back(node, json_Node_New_String(name.c_str(), digits.c_str()));
}

std::string hex_Text(uint64_t value, int digits, bool upperCase)
{
    char text[24];
    std::snprintf(text, sizeof(text), upperCase ? "0x%0*" PRIX64 : "0x%0*" PRIx64, digits, value);
    return text;
}
} // namespace tessaly_parser
