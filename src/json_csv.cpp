/*
 * Turns a JSON tree into CSV text and saves that text as a log file. add_Node walks an object's
 * children and hands arrays to add_Array, which calls add_Node again for objects inside them, so
 * the two recurse through the whole tree. Depth becomes leading commas, which shift nested data to
 * the right. Finished lines collect in m_output, while the elements of an array without containers
 * wait in m_pendingRow until flush moves them over. write_JSON_Log_CSV builds the complete text
 * before it opens the file, then writes, flushes and closes it, and discards the file when a write
 * or flush fails.
 */
#include "orvik_json_csv.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#include "logs_operations.h"
#include "orvik_sm2_health_check.h"
#include "secure_file.h"

namespace
{
// A text returned by the JSON library, released with it.
std::string take_Text(char* text)
{
    // The copy has to be made before the release, because the library's text is gone afterwards; a
    // null text becomes an empty string.
    std::string copy = text != nullptr ? text : "";
    json_Text_Free(text);
    return copy;
}

std::string name_Of(jsonTreeNode* node)
{
    return take_Text(json_Node_Name(node));
}

std::string value_Of(jsonTreeNode* node)
{
    return take_Text(json_Node_As_String(node));
}

// A value as a field: numbers as they stand (a minus sign is no formula).
std::string value_Field(jsonTreeNode* node)
{
    // Without the exception for numbers, csv_Field would turn -5 into a quoted field with an
    // apostrophe, and a spreadsheet would read it as text.
    const std::string text = value_Of(node);
    return json_Node_Type(node) == JSON_TYPE_NUMBER ? text : csv_Field(text);
}

std::string commas(uint16_t count)
{
    return std::string(count, ',');
}

bool is_Container(jsonTreeNode* node)
{
    const jsonNodeType type = json_Node_Type(node);
    return type == JSON_TYPE_ARRAY || type == JSON_TYPE_OBJECT;
}

// What the elements of an array are, taken together.
enum class arrayKind
{
    NUMBERS,    // all numbers
    VALUES,     // strings, bools, nulls and numbers, not all numbers
    CONTAINERS, // at least one object or array
};

// The order of the tests matters: [1,2] is NUMBERS, [1,"a"] is VALUES and [1,[2]] is CONTAINERS.
// An empty array would count as NUMBERS, as all_of is true for no elements, but the callers skip
// empty arrays.
arrayKind array_Kind(std::span<jsonTreeNode*> elements)
{
    const auto numbers = std::all_of(elements.begin(), elements.end(),
                                     [](jsonTreeNode* e) { return json_Node_Type(e) == JSON_TYPE_NUMBER; });
    if (numbers)
    {
        return arrayKind::NUMBERS;
    }
    return std::any_of(elements.begin(), elements.end(), is_Container) ? arrayKind::CONTAINERS : arrayKind::VALUES;
}
} // namespace

// Quotes a text that would break the row or that a spreadsheet could run as a formula; other texts
// come back unchanged. A formula start also gets an apostrophe inside the quotes, and inner quotes
// are doubled: =A"1 becomes "'=A""1", while a,b becomes "a,b".
std::string csv_Field(const std::string& text)
{
    constexpr std::string_view FORMULA_STARTS = "=+-@\t\r";
    const bool formula = !text.empty() && FORMULA_STARTS.find(text.front()) != std::string_view::npos;
    const bool special = text.find_first_of(",\"\r\n") != std::string::npos;
    if (!formula && !special)
    {
        return text;
    }
    std::string field = "\"";
    if (formula)
    {
        field += '\'';
    }
    for (char c : text)
    {
        if (c == '"')
        {
            field += '"';
        }
        field += c;
    }
    field += '"';
    return field;
}

// Writes both texts as they are, so callers must have passed them through csv_Field or value_Field
// first. At depth 2, name x and value 7 give ",,x,7".
void CPrintCSV::add_Pair(const std::string& name, const std::string& value, uint16_t depth)
{
    m_output += commas(depth) + name + "," + value + "\n";
}

// Joins prefix and row into one line and empties both for the next array. An array's row holds at
// least a comma per element, so an empty or one-character row has nothing worth a line and is left
// alone.
void CPrintCSV::flush()
{
    if (m_pendingRow.size() > 1)
    {
        m_output += m_pendingPrefix + m_pendingRow + "\n";
        m_pendingPrefix.clear();
        m_pendingRow.clear();
    }
}

// Each element by its own kind: numbers alone make one line, values one row
// each, and an array holding a container gives its name line and then every
// element two levels deeper (an object's members, an array as an unnamed
// array, a value as an unnamed pair).
void CPrintCSV::add_Array(jsonTreeNode* array, const std::string& name, uint16_t depth)
{
    jsonTreeNode** first = json_Node_Begin(array);
    jsonTreeNode** last = json_Node_End(array);
    std::span<jsonTreeNode*> elements(first, static_cast<size_t>(last - first));
    // Two levels, since the array's own name line is already indented by one more than its depth
    // when it is nested.
    const auto deeper = static_cast<uint16_t>(depth + 2);
    switch (array_Kind(elements))
    {
    case arrayKind::NUMBERS:
        // The line is put together only in flush: at depth 1, an array n of 3 and 4 comes out as
        // ",n,3,4," with a trailing comma.
        m_pendingPrefix = commas(depth) + name + ",";
        for (jsonTreeNode* element : elements)
        {
            m_pendingRow += value_Field(element) + ",";
        }
        break;
    case arrayKind::VALUES:
        // The name line goes straight to m_output, ahead of the rows that flush appends later. The
        // rows end in line breaks of their own and flush adds one more, so a blank line follows
        // the block: at depth 0, an array a of "x" and true gives "a,", ",x,", ",true," and the
        // blank line.
        m_output += commas(depth) + name + ",\n";
        for (jsonTreeNode* element : elements)
        {
            m_pendingRow += commas(static_cast<uint16_t>(depth + 1)) + value_Field(element) + ",\n";
        }
        break;
    case arrayKind::CONTAINERS:
        // Must be written before the elements, whose recursive calls append to the same m_output.
        // At depth 0 the name stands in the first column; at depth 1 it gets two commas.
        m_output += (depth == 0 ? std::string() : commas(static_cast<uint16_t>(depth + 1))) + name + "\n";
        for (jsonTreeNode* element : elements)
        {
            if (json_Node_Type(element) == JSON_TYPE_OBJECT)
            {
                add_Node(element, deeper);
            }
            else if (json_Node_Type(element) == JSON_TYPE_ARRAY)
            {
                // The same rule as in add_Node: an empty array leaves no line.
                if (json_Node_Size(element) != 0)
                {
                    add_Array(element, std::string(), deeper);
                }
            }
            else if (json_Node_Type(element) != JSON_TYPE_NULL)
            {
                add_Pair(std::string(), value_Field(element), deeper);
            }
        }
        break;
    }
    flush();
}

// Writes an object's members in tree order. A nested object gets a line with its name, and its
// members follow one level deeper: {"a":{"b":1}} gives "a" and then ",b,1".
void CPrintCSV::add_Node(jsonTreeNode* node, uint16_t depth)
{
    jsonTreeNode** end = json_Node_End(node);
    for (jsonTreeNode** it = json_Node_Begin(node); it != end; ++it)
    {
        jsonTreeNode* child = *it;
        const jsonNodeType type = json_Node_Type(child);
        if (is_Container(child) && json_Node_Size(child) == 0)
        {
            continue;   // nothing to write; the siblings after it still are
        }
        const std::string name = csv_Field(name_Of(child));
        switch (type)
        {
        case JSON_TYPE_ARRAY: add_Array(child, name, depth); break;
        case JSON_TYPE_OBJECT:
            m_output += (depth == 0 ? std::string() : commas(depth)) + name + "\n";
            add_Node(child, static_cast<uint16_t>(depth + 1));
            break;
        case JSON_TYPE_STRING:
        case JSON_TYPE_BOOL:
        case JSON_TYPE_NUMBER: add_Pair(name, value_Field(child), depth); break;
        default: break;   // null
        }
    }
}

// The text is added to what m_output already holds and is not reset, so use a fresh printer for
// each tree.
std::string CPrintCSV::get_CSV_Text(jsonTreeNode* root)
{
    add_Node(root, 0);
    return m_output;
}

// Saves the tree under a name from outputLog when that is given, and otherwise under the serial
// number; without either it answers STATUS_BAD_PARAMETER before doing any work. The tree stays the
// caller's. Messages about failures depend on verbosity, the "Log saved to" line does not.
[[nodiscard]]
opStatus write_JSON_Log_CSV(int32_t verbosity, const char* serialNumber, jsonTreeNode* root, const char* logName,
                            const char* outputPath, const char* outputLog)
{
    const bool verbose = verbosity >= 1;
    if (serialNumber == nullptr && outputLog == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The inner scope releases the printer's own copy of the text before the file is opened.
    std::string text;
    {
        CPrintCSV printer;
        text = printer.get_CSV_Text(root);
    }
    tLogFileHandle file;
    opStatus opened = STATUS_SUCCESS;
    if (outputLog != nullptr)
    {
        std::string folder;
        std::string name;
        const auto path = outputPath != nullptr ? std::optional<std::string>(outputPath) : std::nullopt;
        // The folder part of outputLog counts just when there is no outputPath, which is why an
        // absent path must arrive as nullopt and not as an empty string.
        get_Output_Folder_And_Name(path, std::optional<std::string>(outputLog), folder, name);
        opened = file.open_With_Identifier(name.c_str(), LOG_NAME_USER_CHOSEN, folder.c_str(), logName, "csv");
    }
    else
    {
        opened = file.open_With_Identifier(serialNumber, LOG_NAME_IDENTIFIER_LOG_TIME,
                                           outputPath != nullptr ? outputPath : "", logName, "csv");
    }
    // An insecure path keeps its own status because callers give it its own exit code; other
    // failures to open, including a handle that is not open despite success, become
    // STATUS_FILE_OPEN_ERROR.
    if (opened != STATUS_SUCCESS || !file.is_Open())
    {
        if (opened == STATUS_INSECURE_PATH)
        {
            if (verbose)
            {
                std::printf("The path for output file is not secure.\n");
            }
            return STATUS_INSECURE_PATH;
        }
        if (verbose)
        {
            std::printf("Error in opening the file!\n");
        }
        return STATUS_FILE_OPEN_ERROR;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!file.write(bytes) || !file.flush())
    {
        if (verbose)
        {
            std::printf("Error in writing to file!\n");
        }
        // Drops the partial file, so that no truncated log remains under the final name.
        file.discard();
        return STATUS_ERROR_WRITING_FILE;
    }
    // Taken while the file is still open, so the message does not depend on what the handle keeps
    // after close.
    const std::string path = file.path();
    if (!file.close())
    {
        // The file could not be closed whole and is gone: no saved log.
        if (verbose)
        {
            std::printf("Error closing file!\n");
        }
        return STATUS_ERROR_WRITING_FILE;
    }
    std::printf("\nLog saved to: %s\n", path.c_str());
    return STATUS_SUCCESS;
}
