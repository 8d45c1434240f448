#include "print_csv.h"

#include "parser_globals.h"
#include "report_text.h"

#include <cstdio>

namespace tessaly_parser
{
using report_text::append_CSV_Field;
using report_text::arrayKind;
using report_text::children;
using report_text::csv_Field;
using report_text::is_Scalar;

namespace
{
// A value field: numbers as the tree keeps them, other texts as CSV fields.
void append_Value_Field(std::string &out, jsonTreeNode *node)
{
    const report_text::libraryText text = report_text::text_View(node);
    if (json_Node_Type(node) == JSON_TYPE_NUMBER)
    {
        out += text.view();
    }
    else
    {
        append_CSV_Field(out, text.view());
    }
}

std::string value_Field(jsonTreeNode *node)
{
    std::string field;
    append_Value_Field(field, node);
    return field;
}

std::string name_Of(jsonTreeNode *node)
{
    return std::string(report_text::name_View(node).view());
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
    switch (report_text::array_Kind(array))
    {
    case arrayKind::NUMBERS:
        // One line: every element as the tree keeps it, each followed by a comma.
        m_rowsText.append(level, ',');
        m_rowsText += field + ",";
        for (jsonTreeNode *element : elements)
        {
            m_rowsText += report_text::text_View(element).view();
            m_rowsText += ',';
        }
        m_rowsText += '\n';
        return;
    case arrayKind::VALUES: {
        // The name line, then one line of the element texts (none for an
        // empty array, or one whose only text is empty).
        m_rowsText.append(level, ',');
        m_rowsText += field + ",\n";
        std::string texts;
        for (jsonTreeNode *element : elements)
        {
            append_Value_Field(texts, element);
            texts += ',';
        }
        if (texts.size() > 1)
        {
            m_rowsText.append(next, ',');
            append_CSV_Field(m_rowsText, report_text::name_View(*elements.begin()).view());
            m_rowsText += ',';
            m_rowsText += texts;
            m_rowsText += '\n';
        }
        return;
    }
    default:
        // The name line, then every element two levels deeper by its own
        // kind: an object's members, an array as an unnamed array, a value as
        // an unnamed value.
        m_rowsText.append(level == 0 ? 0 : next, ',');
        m_rowsText += field + "\n";
        for (jsonTreeNode *element : elements)
        {
            if (json_Node_Type(element) == JSON_TYPE_OBJECT)
            {
                collect_CSV_Rows(element, static_cast<uint16_t>(level + 2));
            }
            else
            {
                collect_Row_Member(element, {}, static_cast<uint16_t>(level + 2));
            }
        }
        return;
    }
}

void CPrintCSV::collect_Row_Member(jsonTreeNode *child, const std::string &name, uint16_t level)
{
    const jsonNodeType type = json_Node_Type(child);
    if (is_Scalar(type))
    {
        m_rowsText.append(level, ',');
        append_CSV_Field(m_rowsText, name);
        m_rowsText += ',';
        append_Value_Field(m_rowsText, child);
        m_rowsText += '\n';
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
        collect_Row_Member(node, name_Of(node), level);
        return 1;
    }
    for (jsonTreeNode *child : children(node))
    {
        collect_Row_Member(child, name_Of(child), level);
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
    }
    else if (type == JSON_TYPE_OBJECT)
    {
        end_Column_Object(child, level);
    }
    else if (type == JSON_TYPE_ARRAY)
    {
        collect_Column_Array(child, name, level);
    }
}

// A nested object ends a line pair: its values join the pending ones and
// both lines are written.
void CPrintCSV::end_Column_Object(jsonTreeNode *object, uint16_t level)
{
    collect_CSV_Columns(object, static_cast<uint16_t>(level + 1));
    if (g_verbosity > 2)
    {
        std::printf("return from a new parse");
    }
    add_CSV_Row({}, {}, level);
}

// The values of an array are columns of the pending line pair, each named by
// its path from the array's name: "name[i]", "name[i][j]" inside an inner
// array. An object element ends a line pair.
void CPrintCSV::collect_Column_Array(jsonTreeNode *array, const std::string &name, uint16_t level)
{
    uint32_t index = 0;
    for (jsonTreeNode *element : children(array))
    {
        const std::string path = name + "[" + std::to_string(index) + "]";
        switch (json_Node_Type(element))
        {
        case JSON_TYPE_OBJECT: end_Column_Object(element, level); break;
        case JSON_TYPE_ARRAY: collect_Column_Array(element, path, level); break;
        case JSON_TYPE_NULL: break;
        default: add_CSV_Column(csv_Field(path), value_Field(element)); break;
        }
        ++index;
    }
}

int CPrintCSV::collect_CSV_Columns(jsonTreeNode *node, uint16_t level)
{
    if (node != nullptr && !report_text::is_Container(node))
    {
        collect_Column_Member(node, name_Of(node), level);
        return 1;
    }
    if (json_Node_Type(node) == JSON_TYPE_ARRAY)
    {
        // A root array: its values are named by position.
        collect_Column_Array(node, {}, level);
        return 1;
    }
    for (jsonTreeNode *child : children(node))
    {
        collect_Column_Member(child, name_Of(child), level);
    }
    return 1;
}
} // namespace tessaly_parser
