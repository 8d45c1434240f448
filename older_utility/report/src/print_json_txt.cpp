/*
 * Turns a JSON tree into two kinds of text: JSON again, and an indented listing of "name : value"
 * lines. The JSON side composes its text on first request and hands out the kept copy afterwards.
 * The listing side walks the tree by mutual recursion: collect_Text_Lines goes over children,
 * collect_Member picks the form by type, and collect_Array lays out arrays. Lines gather in
 * m_text, so collecting has to come before get_Text, which takes them away.
 */
#include "print_json_txt.h"

#include "parser_globals.h"
#include "report_text.h"

#include <cstdio>
#include <utility>

namespace tessaly_parser
{
using report_text::arrayKind;
using report_text::children;
using report_text::libraryText;

namespace
{
// The JSON text of a tree; a plain value is written as it stands inside an
// array, without the brackets.
std::string json_Value_Text(jsonTreeNode *node)
{
    if (node == nullptr)
    {
        return {};
    }
    if (report_text::is_Container(node))
    {
        return report_text::take_Text(json_Node_Write_Formatted(node));
    }
    jsonTreeNode *wrapper = json_Node_New(JSON_TYPE_ARRAY);
    // A copy goes into the wrapper, so the caller's node stays in its own tree when the wrapper is
    // deleted below.
    json_Node_Push_Back(wrapper, json_Node_Copy(node));
    std::string written = report_text::take_Text(json_Node_Write(wrapper));
    json_Node_Delete(wrapper);
    // For the number 5 the written text is "[5]" and the result "5"; the size test keeps the
    // subtraction from wrapping around.
    if (written.size() >= 2 && written.front() == '[' && written.back() == ']')
    {
        written = written.substr(1, written.size() - 2);
    }
    return written;
}
} // namespace

CPrintJSON::CPrintJSON(jsonTreeNode *node) : m_node(node)
{
    if (g_verbosity > 3)
    {
        std::printf("\n%s", get_JSON_Text().c_str());
    }
}

const std::string &CPrintJSON::get_JSON_Text() const
{
    // A flag is tested rather than an empty text, because a null node composes to an empty text
    // too. Changes made to the tree after the first call don't show.
    if (!m_jsonComposed)
    {
        m_jsonText = json_Value_Text(m_node);
        m_jsonComposed = true;
    }
    return m_jsonText;
}

void CPrintTXT::append_Line(std::string_view key, std::string_view value, uint16_t level)
{
    m_text.append(level, '\t');
    m_text += key;
    m_text += " : ";
    m_text += value;
    m_text += '\n';
}

int CPrintTXT::add_Text_Line(std::string &key, const std::string &value, uint16_t level)
{
    // The caller's key itself gains the tabs, so level 0 is passed on; reusing the same key would
    // indent it twice.
    key.insert(0, level, '\t');
    append_Line(key, value, 0);
    return 1;
}

std::string CPrintTXT::get_Text()
{
    // Leaves m_text empty, so a second walk starts afresh instead of adding to the first.
    return std::exchange(m_text, std::string());
}

void CPrintTXT::collect_Array(jsonTreeNode *array, std::string_view name, uint16_t level)
{
    const children elements(array);
    const auto next = static_cast<uint16_t>(level + 1);
    switch (report_text::array_Kind(array))
    {
    // An array "t" of 1 and 2 at level 0 gives "t : 1,2," with the last comma kept.
    case arrayKind::NUMBERS:
        // One line: every element as the tree keeps it, each followed by a comma.
        m_text.append(level, '\t');
        m_text += name;
        m_text += " : ";
        for (jsonTreeNode *element : elements)
        {
            m_text += report_text::text_View(element).view();
            m_text += ',';
        }
        m_text += '\n';
        return;
    case arrayKind::OBJECTS:
        // The name on a line of its own, then each element's members.
        m_text += name;
        m_text += "\n : \n";
        for (jsonTreeNode *element : elements)
        {
            collect_Text_Lines(element, next);
        }
        return;
    default:
        // The name line, then every element one level deeper by its own kind
        // (a null too, so that positions stay).
        append_Line(name, {}, level);
        for (jsonTreeNode *element : elements)
        {
            // collect_Member writes nothing for a null, so the line has to be made here.
            if (json_Node_Type(element) == JSON_TYPE_NULL)
            {
                append_Line({}, report_text::text_View(element).view(), next);
            }
            else
            {
                collect_Member(element, {}, next);
            }
        }
        return;
    }
}

void CPrintTXT::collect_Member(jsonTreeNode *child, std::string_view name, uint16_t level)
{
    switch (json_Node_Type(child))
    {
    case JSON_TYPE_ARRAY: collect_Array(child, name, level); break;
    case JSON_TYPE_OBJECT:
        append_Line(name, {}, level);
        collect_Text_Lines(child, static_cast<uint16_t>(level + 1));
        break;
    case JSON_TYPE_STRING:
    case JSON_TYPE_BOOL:
    case JSON_TYPE_NUMBER: append_Line(name, report_text::text_View(child).view(), level); break;
    default: break;
    }
}

int CPrintTXT::collect_Text_Lines(jsonTreeNode *node, uint16_t level)
{
    if (node != nullptr && !report_text::is_Container(node))
    {
        collect_Member(node, report_text::name_View(node).view(), level);
        return 1;
    }
    for (jsonTreeNode *child : children(node))
    {
        collect_Member(child, report_text::name_View(child).view(), level);
    }
    return 1;
}
} // namespace tessaly_parser
