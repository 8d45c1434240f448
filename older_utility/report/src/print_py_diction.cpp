/*
 * Renders a JSON tree as the text of one Python literal, built up in m_outputText by recursion.
 * append_Value writes a single value and hands an object's members to collect_Dictionary, which
 * calls append_Value again for the value behind a key. m_closers is a stack of the brackets still
 * to be written, and m_firstItem tells whether the next item goes without a comma.
 * get_Dictionary_Text resets these three fields first, so one printer object can serve several
 * calls.
 */
#include "print_py_diction.h"

#include "report_text.h"

namespace tessaly_parser
{
using report_text::children;
using report_text::node_Name;
using report_text::node_Text;
using report_text::python_String;

namespace
{
// A number text as a Python literal: plain decimal numbers bare (leading
// zeros of a whole number dropped, which Python refuses), any other text quoted.
std::string python_Number(const std::string &text)
{
    if (!report_text::is_Decimal_Number(text))
    {
        return python_String(text);
    }
    if (text.find_first_of(".eE") != std::string::npos)
    {
        return text;
    }
    // Only a sign and digits can be left here, so "-007" gives digits 1 and significant 3 and
    // becomes "-7", while "-000" finds no significant digit and becomes "-0".
    const std::size_t digits = text.find_first_not_of("+-");
    const std::size_t significant = text.find_first_not_of('0', digits);
    if (significant == std::string::npos)
    {
        return text.substr(0, digits) + "0";
    }
    return text.substr(0, digits) + text.substr(significant);
}
} // namespace

std::string CPrintPyDiction::get_Dictionary_Text(jsonTreeNode *node)
{
    m_outputText.clear();
    m_closers.clear();
    m_firstItem = true;
    if (node != nullptr && !report_text::is_Container(node))
    {
        append_Value(node, 0);
        return m_outputText;
    }
    const bool array = json_Node_Type(node) == JSON_TYPE_ARRAY;
    open_Level(array ? '[' : '{');
    if (array)
    {
        for (jsonTreeNode *element : children(node))
        {
            // Empty key and value write just the separating comma; the element itself follows
            // through append_Value.
            add_Dictionary_Item({}, {});
            append_Value(element, 1);
        }
    }
    else
    {
        collect_Dictionary(node, 0);
    }
    close_Dictionary_Level(0);
    return m_outputText;
}

void CPrintPyDiction::open_Level(char opener)
{
    m_outputText += opener;
    m_closers += opener == '[' ? ']' : '}';
    m_firstItem = true;
}

int CPrintPyDiction::close_Dictionary_Level(uint16_t /*level*/)
{
    if (!m_closers.empty())
    {
        m_outputText += m_closers.back();
        m_closers.pop_back();
    }
    // The closed container was itself an item of the level around it. Without this reset, an empty
    // {} would leave the flag true and the next sibling would lose its comma.
    m_firstItem = false;
    return 1;
}

int CPrintPyDiction::add_Dictionary_Item(const std::string &keyItem, const std::string &valueItem)
{
    if (!m_firstItem)
    {
        m_outputText += ',';
    }
    m_firstItem = false;
    // An empty JSON name still passes this test, because python_String turns it into two quotes;
    // only list elements come with no key.
    if (!keyItem.empty())
    {
        m_outputText += keyItem;
        m_outputText += ':';
    }
    m_outputText += valueItem;
    return 1;
}

// Appends one value: strings and booleans as quoted text, numbers bare (as
// text when they are no plain decimal number), objects as dictionaries,
// arrays as lists, null as None.
void CPrintPyDiction::append_Value(jsonTreeNode *node, uint16_t level)
{
    const auto next = static_cast<uint16_t>(level + 1);
    switch (json_Node_Type(node))
    {
    case JSON_TYPE_OBJECT:
        open_Level('{');
        collect_Dictionary(node, next);
        close_Dictionary_Level(level);
        return;
    case JSON_TYPE_ARRAY:
        open_Level('[');
        for (jsonTreeNode *element : children(node))
        {
            add_Dictionary_Item({}, {});
            append_Value(element, next);
        }
        close_Dictionary_Level(level);
        return;
    case JSON_TYPE_NUMBER: m_outputText += python_Number(node_Text(node)); return;
    case JSON_TYPE_STRING:
    case JSON_TYPE_BOOL: m_outputText += python_String(node_Text(node)); return;
    default: m_outputText += "None"; return;
    }
}

int CPrintPyDiction::collect_Dictionary(jsonTreeNode *node, uint16_t level)
{
    for (jsonTreeNode *child : children(node))
    {
        // This test has to precede add_Dictionary_Item, which already writes the comma and key.
        // {"a":null,"b":[null]} gives {"b":[None]}, as lists keep their nulls.
        if (json_Node_Type(child) == JSON_TYPE_NULL)
        {
            continue; // a null member gives no item
        }
        add_Dictionary_Item(python_String(node_Name(child)), {});
        append_Value(child, level);
    }
    return 1;
}
} // namespace tessaly_parser
