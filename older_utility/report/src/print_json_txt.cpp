#include "print_json_txt.h"

#include "parser_globals.h"
#include "report_text.h"

#include <cstdio>

namespace tessaly_parser
{
using report_text::children;
using report_text::node_Name;
using report_text::node_Text;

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
    json_Node_Push_Back(wrapper, json_Node_Copy(node));
    std::string written = report_text::take_Text(json_Node_Write(wrapper));
    json_Node_Delete(wrapper);
    if (written.size() >= 2 && written.front() == '[' && written.back() == ']')
    {
        written = written.substr(1, written.size() - 2);
    }
    return written;
}
} // namespace

CPrintJSON::CPrintJSON(jsonTreeNode *node) : m_node(node), m_jsonText(json_Value_Text(node))
{
    if (g_verbosity > 3)
    {
        std::printf("\n%s", m_jsonText.c_str());
    }
}

int CPrintTXT::add_Text_Line(std::string &key, const std::string &value, uint16_t level)
{
    key.insert(0, level, '\t');
    m_lines.emplace_back(key, value);
    return 1;
}

std::string CPrintTXT::get_Text()
{
    std::string text;
    for (const auto &[key, value] : m_lines)
    {
        text += key;
        text += " : ";
        text += value;
        text += '\n';
    }
    m_lines.clear();
    return text;
}

void CPrintTXT::collect_Array(jsonTreeNode *array, const std::string &name, uint16_t level)
{
    const children elements(array);
    const auto next = static_cast<uint16_t>(level + 1);
    std::string key = name;
    switch (report_text::first_Child_Type(array))
    {
    case JSON_TYPE_NUMBER: {
        // One line: every element as a whole number, each followed by a comma.
        std::string list;
        for (jsonTreeNode *element : elements)
        {
            list += std::to_string(json_Node_As_Integer(element));
            list += ',';
        }
        add_Text_Line(key, list, level);
        return;
    }
    case JSON_TYPE_OBJECT:
        // The name on a line of its own, then each element's members.
        key += '\n';
        add_Text_Line(key, "", 0);
        for (jsonTreeNode *element : elements)
        {
            collect_Text_Lines(element, next);
        }
        return;
    default:
        // Empty arrays give the name line only; other elements one line each
        // (a null one too, so that positions stay).
        add_Text_Line(key, "", level);
        for (jsonTreeNode *element : elements)
        {
            if (json_Node_Type(element) == JSON_TYPE_NULL)
            {
                std::string empty;
                add_Text_Line(empty, node_Text(element), next);
            }
            else
            {
                collect_Member(element, "", next);
            }
        }
        return;
    }
}

void CPrintTXT::collect_Member(jsonTreeNode *child, const std::string &name, uint16_t level)
{
    std::string key = name;
    switch (json_Node_Type(child))
    {
    case JSON_TYPE_ARRAY: collect_Array(child, name, level); break;
    case JSON_TYPE_OBJECT:
        add_Text_Line(key, "", level);
        collect_Text_Lines(child, static_cast<uint16_t>(level + 1));
        break;
    case JSON_TYPE_STRING:
    case JSON_TYPE_BOOL:
    case JSON_TYPE_NUMBER: add_Text_Line(key, node_Text(child), level); break;
    default: break;
    }
}

int CPrintTXT::collect_Text_Lines(jsonTreeNode *node, uint16_t level)
{
    if (node != nullptr && !report_text::is_Container(node))
    {
        collect_Member(node, node_Name(node), level);
        return 1;
    }
    for (jsonTreeNode *child : children(node))
    {
        collect_Member(child, node_Name(child), level);
    }
    return 1;
}
} // namespace tessaly_parser
