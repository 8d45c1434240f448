#include "print_csv.h"

#include "parser_globals.h"
#include "report_text.h"

#include <cstdio>

namespace tessaly_parser
{
using report_text::children;
using report_text::csv_Field;
using report_text::node_Name;
using report_text::node_Text;

namespace
{
bool is_Scalar(jsonNodeType type)
{
    return type == JSON_TYPE_STRING || type == JSON_TYPE_NUMBER || type == JSON_TYPE_BOOL;
}

// A value field: numbers as the tree keeps them, other texts as CSV fields.
std::string value_Field(jsonTreeNode *node)
{
    const std::string text = node_Text(node);
    return json_Node_Type(node) == JSON_TYPE_NUMBER ? text : csv_Field(text);
}

// Moves a pending list ("a,b,") to the text as one line ("a,b\n").
void flush_Pending(std::string &pending, std::string &text)
{
    if (!pending.empty() && pending.back() == ',')
    {
        pending.pop_back();
    }
    text += pending;
    text += '\n';
    pending.clear();
}
} // namespace

std::string CPrintCSV::get_CSV_Rows_Text(jsonTreeNode *node)
{
    m_rowsForm = true;
    m_rowsText.clear();
    collect_CSV_Rows(node, 0);
    return m_rowsText;
}

std::string CPrintCSV::get_CSV_Columns_Text(jsonTreeNode *node)
{
    m_rowsForm = false;
    m_lineHead.clear();
    m_lineTail.clear();
    m_pendingKeys.clear();
    m_pendingValues.clear();
    collect_CSV_Columns(node, 0);
    // Values of the root after its last nested object are written too.
    if (!m_pendingKeys.empty())
    {
        add_CSV_Row({}, {}, 0);
    }
    std::string text = m_lineHead + "\n" + m_lineTail + "\n";
    m_lineHead.clear();
    m_lineTail.clear();
    return text;
}

int CPrintCSV::add_CSV_Row(const std::string &key, const std::string &value, uint16_t level)
{
    if (!m_rowsForm)
    {
        flush_Pending(m_pendingKeys, m_lineHead);
        flush_Pending(m_pendingValues, m_lineHead);
        return 1;
    }
    m_rowsText.append(level, ',');
    m_rowsText += key;
    m_rowsText += ',';
    m_rowsText += value;
    m_rowsText += '\n';
    return 1;
}

int CPrintCSV::add_CSV_Column(const std::string &key, const std::string &value)
{
    m_pendingKeys += key;
    m_pendingKeys += ',';
    m_pendingValues += value;
    m_pendingValues += ',';
    return 1;
}

// ---- Rows form ----------------------------------------------------------------

void CPrintCSV::collect_Row_Array(jsonTreeNode *array, const std::string &name, uint16_t level)
{
    const children elements(array);
    const std::string field = csv_Field(name);
    const auto next = static_cast<uint16_t>(level + 1);
    const jsonNodeType first = report_text::first_Child_Type(array);
    if (elements.empty())
    {
        m_rowsText.append(level, ',');
        m_rowsText += field + ",\n";
        return;
    }
    if (first == JSON_TYPE_NUMBER)
    {
        // One line: every element as a whole number, each followed by a comma.
        m_rowsText.append(level, ',');
        m_rowsText += field + ",";
        for (jsonTreeNode *element : elements)
        {
            m_rowsText += std::to_string(json_Node_As_Integer(element));
            m_rowsText += ',';
        }
        m_rowsText += '\n';
        return;
    }
    if (first == JSON_TYPE_OBJECT || first == JSON_TYPE_ARRAY)
    {
        // The name line, then every element's members two levels deeper.
        m_rowsText.append(level == 0 ? 0 : next, ',');
        m_rowsText += field + "\n";
        for (jsonTreeNode *element : elements)
        {
            collect_CSV_Rows(element, static_cast<uint16_t>(level + 2));
        }
        return;
    }
    // Strings and booleans: the name line, then one line of the element texts.
    m_rowsText.append(level, ',');
    m_rowsText += field + ",\n";
    std::string texts;
    for (jsonTreeNode *element : elements)
    {
        texts += value_Field(element);
        texts += ',';
    }
    if (texts.size() > 1)
    {
        m_rowsText.append(next, ',');
        m_rowsText += csv_Field(node_Name(*elements.begin())) + "," + texts + "\n";
    }
}

void CPrintCSV::collect_Row_Member(jsonTreeNode *child, const std::string &name, uint16_t level)
{
    const jsonNodeType type = json_Node_Type(child);
    if (is_Scalar(type))
    {
        add_CSV_Row(csv_Field(name), value_Field(child), level);
    }
    else if (type == JSON_TYPE_OBJECT)
    {
        m_rowsText.append(level, ',');
        m_rowsText += csv_Field(name) + "\n";
        collect_CSV_Rows(child, static_cast<uint16_t>(level + 1));
    }
    else if (type == JSON_TYPE_ARRAY)
    {
        collect_Row_Array(child, name, level);
    }
}

int CPrintCSV::collect_CSV_Rows(jsonTreeNode *node, uint16_t level)
{
    if (node != nullptr && !report_text::is_Container(node))
    {
        collect_Row_Member(node, node_Name(node), level);
        return 1;
    }
    for (jsonTreeNode *child : children(node))
    {
        collect_Row_Member(child, node_Name(child), level);
    }
    return 1;
}

// ---- Columns form --------------------------------------------------------------

void CPrintCSV::collect_Column_Member(jsonTreeNode *child, const std::string &name, uint16_t level)
{
    const jsonNodeType type = json_Node_Type(child);
    if (is_Scalar(type))
    {
        add_CSV_Column(csv_Field(name), value_Field(child));
        return;
    }
    // A nested object (and each object or array in an array) ends a line pair.
    const auto nested = [&](jsonTreeNode *node) {
        collect_CSV_Columns(node, static_cast<uint16_t>(level + 1));
        if (g_verbosity > 2)
        {
            std::printf("return from a new parse");
        }
        add_CSV_Row({}, {}, level);
    };
    if (type == JSON_TYPE_OBJECT)
    {
        nested(child);
    }
    else if (type == JSON_TYPE_ARRAY)
    {
        // Values of an array: one column each, named by the array and the
        // element's position.
        uint32_t index = 0;
        for (jsonTreeNode *element : children(child))
        {
            if (is_Scalar(json_Node_Type(element)))
            {
                add_CSV_Column(csv_Field(name + "[" + std::to_string(index) + "]"), value_Field(element));
            }
            else if (report_text::is_Container(element))
            {
                nested(element);
            }
            ++index;
        }
    }
}

int CPrintCSV::collect_CSV_Columns(jsonTreeNode *node, uint16_t level)
{
    if (node != nullptr && !report_text::is_Container(node))
    {
        collect_Column_Member(node, node_Name(node), level);
        return 1;
    }
    for (jsonTreeNode *child : children(node))
    {
        collect_Column_Member(child, node_Name(child), level);
    }
    return 1;
}
} // namespace tessaly_parser
