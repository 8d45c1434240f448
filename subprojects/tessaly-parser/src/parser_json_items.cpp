/*
 * Builds named JSON nodes and appends them to a node of the caller. Unsigned values too large for
 * an integer node become decimal strings, with a lower limit for counters than for other numbers.
 * Both metric functions start from the same object of name and labels, add the value, and only
 * then attach it to the target. Labels are rewritten for g_parserUnderscoreNames on the counter
 * path alone.
 */
#include "parser_json_items.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "parser_globals.h"

namespace tessaly_parser
{
namespace
{
// The first counter value written as text: 576460752303423487 is still an integer,
// 576460752303423488 becomes a string.
constexpr uint64_t COUNTER_TEXT_FROM = uint64_t{1} << 59;

// The object comes back without a value and attached to nothing; the caller has to add both.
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

std::string counter_Label(const char* label)
{
    // Building a std::string from a null pointer is undefined, so a null label becomes an empty
    // name.
    std::string name(label != nullptr ? label : "");
    if (!g_parserUnderscoreNames)
    {
        return name;
    }
    for (char& c : name)
    {
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values. "Spin Retries" becomes "spin_retries".
        c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

void add_Counter_JSON(jsonTreeNode* node, const char* label, uint64_t value)
{
    const std::string name = counter_Label(label);
    if (value < COUNTER_TEXT_FROM)
    {
        json_Node_Push_Back(node, json_Node_New_Integer(name.c_str(), static_cast<int64_t>(value)));
        return;
    }
    const std::string digits = std::to_string(value);
    json_Node_Push_Back(node, json_Node_New_String(name.c_str(), digits.c_str()));
}

void add_Number_JSON(jsonTreeNode* node, const char* label, uint64_t value)
{
    // Here the limit is what int64_t can hold, so 2^63 is the first value written as a string.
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

std::string hex_Text(uint64_t value, int digits, bool upperCase)
{
    // Room for 0x, 21 digits and the closing zero. The digits argument is a minimum width: 10 with
    // 4 digits gives 0x000a, and 0x1A2B with 2 still prints whole.
    char text[24];
    std::snprintf(text, sizeof(text), upperCase ? "0x%0*" PRIX64 : "0x%0*" PRIx64, digits, value);
    return text;
}

std::string metric_Source_Text(uint16_t logPage, uint8_t subpage, uint16_t parameterCode, uint32_t index)
{
    char text[64] = {};
    // Page 0x30, subpage 0, parameter 5 and index 2 give "scsi-log-page:0x30,0:0x5:2"; only the
    // index is decimal.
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
