/*
 * Copies the JSON library's texts into owned strings, classifies nodes and arrays, and quotes text
 * for CSV, Python and metrics output. The quoting functions work byte by byte and keep no state
 * between calls. utf8_Length decides for both the Python and the metrics form whether bytes from
 * 80h up may pass unchanged, and is_Decimal_Number keeps signed numbers in CSV from being treated
 * as formulas.
 */
#include "report_text.h"

#include <algorithm>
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
    // Byte 0 is read before any size check, so the text must not be empty; both callers pass a
    // rest that starts inside their text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Bounds of the second byte, narrowed for four lead bytes: E0 and F0 would otherwise admit
    // overlong forms, ED the surrogates U+D800-U+DFFF, and F4 values above U+10FFFF. C0 and C1
    // start only overlong forms and so get no length.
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
    // The size test stands before byte(1), so a sequence cut off at the end of the text counts as
    // invalid instead of being read past its end.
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
    // Two digits are needed even for small values, since Python's \x takes exactly two: 07h
    // becomes \x07.
    std::snprintf(buffer.data(), buffer.size(), "\\x%02x", byte);
    return buffer.data();
}
} // namespace

std::string take_Text(char *text)
{
    // The copy has to be made before the library's text is released in the next step.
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

bool is_Container(jsonTreeNode *node)
{
    const jsonNodeType type = json_Node_Type(node);
    return type == JSON_TYPE_ARRAY || type == JSON_TYPE_OBJECT;
}

bool is_Scalar(jsonNodeType type)
{
    return type == JSON_TYPE_STRING || type == JSON_TYPE_NUMBER || type == JSON_TYPE_BOOL;
}

arrayKind array_Kind(jsonTreeNode *array)
{
    const children elements(array);
    // Starting from false for an empty array lets it fall through to VALUES. With elements, both
    // flags start true and are cleared by the first one that does not fit: [1,"a"] ends as VALUES,
    // [1,{}] and [[1],[2]] as MIXED.
    bool numbers = !elements.empty();
    bool objects = !elements.empty();
    bool container = false;
    for (jsonTreeNode *element : elements)
    {
        const jsonNodeType type = json_Node_Type(element);
        numbers = numbers && type == JSON_TYPE_NUMBER;
        objects = objects && type == JSON_TYPE_OBJECT;
        container = container || type == JSON_TYPE_OBJECT || type == JSON_TYPE_ARRAY;
    }
    if (numbers)
    {
        return arrayKind::NUMBERS;
    }
    if (objects)
    {
        return arrayKind::OBJECTS;
    }
    return container ? arrayKind::MIXED : arrayKind::VALUES;
}

bool is_Decimal_Number(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        ++i;
    }
    // Digits on both sides of the point share this count, so "5." and ".5" pass while "." and "-"
    // do not.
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
    // Anything left over refuses the text: "1.2.3" stops at the second point, "12 " at the blank.
    return i == text.size();
}

void append_CSV_Field(std::string &out, std::string_view text)
{
    // The number test spares negative values: "-5" stays as it is, while "-5+2" becomes '-5+2.
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
                         !is_Decimal_Number(text);
    if (text.find_first_of(",\"\n\r") == std::string_view::npos)
    {
        if (formula)
        {
            out += '\'';
        }
        out += text;
        return;
    }
    out += '"';
    // The apostrophe goes inside the quotes, so that it is the first character of the field's
    // content: =A1,B1 becomes "'=A1,B1".
    if (formula)
    {
        out += '\'';
    }
    for (const char c : text)
    {
        out += c;
        if (c == '"')
        {
            out += '"';
        }
    }
    out += '"';
}

std::string csv_Field(std::string_view text)
{
    std::string field;
    append_CSV_Field(field, text);
    return field;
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
            // Just the one bad byte is escaped and reading resumes at the next, so C3h followed by
            // "(" gives \xc3( and the parenthesis is kept.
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

void append_Metrics_Label_Value(std::string &out, std::string_view text)
{
    constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    // C1 control characters: U+0080-U+009F, C2h 80h-9Fh in UTF-8.
    const auto c1_Control = [](std::string_view sequence) {
        // utf8_Length has already accepted the sequence, so its second byte is at least 80h and
        // only the upper bound needs a test.
        return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
               static_cast<unsigned char>(sequence[1]) <= 0x9F;
    };
    // Text is copied in runs, not byte by byte. For a"b the quote is met at i = 1: "a" is
    // appended, then the escaped quote, plain moves to 2, and the final append adds "b".
    std::size_t plain = 0; // start of the run copied as it stands
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
        {
            ++i;
            continue;
        }
        std::size_t length = 1;
        // The default serves control characters, 7Fh, C1 controls and invalid bytes; the quote,
        // backslash and line feed branches below override it.
        std::string_view replacement = REPLACEMENT;
        if (c >= 0x80)
        {
            const std::size_t sequence = utf8_Length(text.substr(i));
            if (sequence != 0 && !c1_Control(text.substr(i, sequence)))
            {
                i += sequence;
                continue;
            }
            // A C1 control is skipped as a whole two-byte sequence and gives one replacement. An
            // invalid byte has length 0, which is raised to 1 so that the loop moves on.
            length = std::max<std::size_t>(sequence, 1);
        }
        else if (c == '"')
        {
            replacement = "\\\"";
        }
        else if (c == '\\')
        {
            replacement = "\\\\";
        }
        else if (c == '\n')
        {
            replacement = "\\n";
        }
        out.append(text.substr(plain, i - plain));
        out += replacement;
        i += length;
        plain = i;
    }
    out.append(text.substr(plain));
}
} // namespace tessaly_parser::report_text
