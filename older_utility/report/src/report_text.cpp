#include "report_text.h"

#include <array>
#include <cstdio>

namespace tessaly_parser::report_text
{
namespace
{
bool is_Digit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the valid UTF-8 sequence at the start of the text (0 when the
// first byte starts none).
std::size_t utf8_Length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
    {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i)
    {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
        {
            return 0;
        }
    }
    return length;
}

std::string hex_Escape(unsigned char byte)
{
    std::array<char, 8> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "\\x%02x", byte);
    return buffer.data();
}
} // namespace

std::string take_Text(char *text)
{
    std::string result = text != nullptr ? text : "";
    json_Text_Free(text);
    return result;
}

std::string node_Name(jsonTreeNode *node)
{
    return take_Text(json_Node_Name(node));
}

std::string node_Text(jsonTreeNode *node)
{
    return take_Text(json_Node_As_String(node));
}

jsonNodeType first_Child_Type(jsonTreeNode *node)
{
    const children list(node);
    return list.empty() ? static_cast<jsonNodeType>(JSON_TYPE_NULL) : json_Node_Type(*list.begin());
}

bool is_Container(jsonTreeNode *node)
{
    const jsonNodeType type = json_Node_Type(node);
    return type == JSON_TYPE_ARRAY || type == JSON_TYPE_OBJECT;
}

bool is_Decimal_Number(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        ++i;
    }
    std::size_t digits = 0;
    for (; i < text.size() && is_Digit(text[i]); ++i)
    {
        ++digits;
    }
    if (i < text.size() && text[i] == '.')
    {
        for (++i; i < text.size() && is_Digit(text[i]); ++i)
        {
            ++digits;
        }
    }
    if (digits == 0)
    {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        {
            ++i;
        }
        std::size_t exponentDigits = 0;
        for (; i < text.size() && is_Digit(text[i]); ++i)
        {
            ++exponentDigits;
        }
        if (exponentDigits == 0)
        {
            return false;
        }
    }
    return i == text.size();
}

std::string csv_Field(std::string_view text)
{
    std::string field;
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
                         !is_Decimal_Number(text);
    if (formula)
    {
        field += '\'';
    }
    field += text;
    if (field.find_first_of(",\"\n\r") == std::string::npos)
    {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field)
    {
        quoted += c;
        if (c == '"')
        {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string python_String(std::string_view text)
{
    std::string literal = "\"";
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
        {
            const std::size_t length = utf8_Length(text.substr(i));
            if (length == 0)
            {
                literal += hex_Escape(c);
                ++i;
            }
            else
            {
                literal += text.substr(i, length);
                i += length;
            }
            continue;
        }
        switch (c)
        {
        case '"': literal += "\\\""; break;
        case '\\': literal += "\\\\"; break;
        case '\n': literal += "\\n"; break;
        case '\r': literal += "\\r"; break;
        case '\t': literal += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F)
            {
                literal += hex_Escape(c);
            }
            else
            {
                literal += static_cast<char>(c);
            }
        }
        ++i;
    }
    literal += '"';
    return literal;
}

std::string metrics_Label_Value(std::string_view text)
{
    std::string value;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
        {
            const std::size_t length = utf8_Length(text.substr(i));
            value += length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(i, length);
            i += length == 0 ? 1 : length;
            continue;
        }
        switch (c)
        {
        case '"': value += "\\\""; break;
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        default: value += static_cast<char>(c);
        }
        ++i;
    }
    return value;
}
} // namespace tessaly_parser::report_text
