// Text helpers shared by the report printers: reading names and values of JSON
// nodes into owned strings, and quoting a text for each output form.
#pragma once

#include "tessaly_json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly_parser::report_text
{
// A C text of the JSON library as a string; the C text is released.
std::string take_Text(char *text);

// A C text of the JSON library, read in place and released when it goes.
class libraryText
{
  public:
    explicit libraryText(char *text) : m_text(text) {}
    ~libraryText() { json_Text_Free(m_text); }
    libraryText(const libraryText &) = delete;
    libraryText &operator=(const libraryText &) = delete;

    [[nodiscard]] std::string_view view() const { return m_text != nullptr ? std::string_view(m_text) : std::string_view(); }

  private:
    char *m_text;
};
// The node's name / value text, read in place.
inline libraryText name_View(jsonTreeNode *node)
{
    return libraryText(json_Node_Name(node));
}
inline libraryText text_View(jsonTreeNode *node)
{
    return libraryText(json_Node_As_String(node));
}

// The node's name / value text (json_Node_Name, json_Node_As_String), the
// library's C text released at once.
std::string node_Name(jsonTreeNode *node);
std::string node_Text(jsonTreeNode *node);

// The children of an array or object, as a range of child slots (empty for
// any other node).
struct children
{
    jsonTreeNode **first;
    jsonTreeNode **last;
    explicit children(jsonTreeNode *node) : first(json_Node_Begin(node)), last(json_Node_End(node))
    {
        if (first == nullptr || last == nullptr)
        {
            first = last = nullptr;
        }
    }
    [[nodiscard]] jsonTreeNode **begin() const { return first; }
    [[nodiscard]] jsonTreeNode **end() const { return last; }
    [[nodiscard]] bool empty() const { return first == last; }
};

bool is_Container(jsonTreeNode *node);
bool is_Scalar(jsonNodeType type); // string, number or bool

// What the elements of an array are, taken together: all numbers, all
// objects, all values (strings, numbers, bools and nulls, at least one no
// number), or a mix holding a container. An empty array counts as values.
enum class arrayKind
{
    NUMBERS,
    OBJECTS,
    VALUES,
    MIXED,
};
arrayKind array_Kind(jsonTreeNode *array);

// Whether the text is a plain decimal number that every consumer reads the
// same way: an optional sign, digits with at most one point (digits on at
// least one side of it) and an optional exponent.
bool is_Decimal_Number(std::string_view text);

// One CSV field: quoted (quotes doubled) when it holds a comma, a quote or a
// line end; a text that a spreadsheet would take as a formula (first
// character = + - @, tab or carriage return, and no plain number) gets a
// leading apostrophe so that it stays text.
std::string csv_Field(std::string_view text);
void append_CSV_Field(std::string &out, std::string_view text);

// A Python string literal in double quotes: backslash escapes for the quote,
// the backslash and control characters; bytes that are no valid UTF-8 as \xNN.
std::string python_String(std::string_view text);

// Appends a label value of the metrics exposition text: backslash, double quote and
// line feed escaped (the only escapes the format has); every other control
// character (00h-1Fh, 7Fh and U+0080-U+009F) and every byte that is no valid
// UTF-8 replaced by U+FFFD, so that no reader of the page splits a line or
// meets an escape it does not know.
void append_Metrics_Label_Value(std::string &out, std::string_view text);
} // namespace tessaly_parser::report_text
