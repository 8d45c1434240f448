// The flat interface: making, reading, changing, converting and comparing
// nodes.
#include "json_node_model.h"
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

using namespace tessaly_json;

namespace
{
// Makes, reads, changes, converts and compares nodes through handles that point at counted data,
// which several handles may share. Reading parses the data when its value is needed and leaves it
// shared. Changes to a value go through changeNode, which unshares first, while setting a node
// from another, swapping and merging only redirect handles. Casting combines these: it reads the
// old value with the same helpers as the reading calls, then stores it in the new type.
constexpr double BOOL_TOLERANCE = 0.00001;

std::string_view textOrEmpty(const char *text)
{
    // A string_view must not be built from a null pointer, so null counts as the empty text.
    return text != nullptr ? std::string_view(text) : std::string_view();
}

jsonTreeNode *namedNode(const char *name, jsonNodeData *data)
{
    // The data is new and has no handle yet, so it can be written without unsharing.
    data->name.assign(textOrEmpty(name));
    data->nameEscaped = true;
    return adoptHandle(data);
}

// A whole text of decimal digits (with an optional minus) that fits 64 bits.
bool exactInteger(const std::string &text, int64_t &value)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Both tests are needed: "12.0" parses without error but stops at the point, and
    // 9223372036854775808 is read to its end but does not fit.
    return result.ec == std::errc() && result.ptr == end;
}

double valueAsFloat(jsonNodeData &data)
{
    ensureParsed(data);
    switch (data.type)
    {
    case JSON_TYPE_NULL:
        return 0.0;
    case JSON_TYPE_STRING:
        // Takes the longest numeric start: "12abc" gives 12 and "abc" gives 0.
        return std::strtod(data.text.c_str(), nullptr);
    case JSON_TYPE_BOOL:
        return data.boolean ? 1.0 : 0.0;
    default:
        return data.number; // numbers; 0 for containers
    }
}

int64_t valueAsInteger(jsonNodeData &data)
{
    ensureParsed(data);
    // Integer digits are read exactly: a double keeps only 53 bits of them.
    int64_t exact = 0;
    // 9007199254740993 comes back unchanged here, where a double would turn it into
    // 9007199254740992. A text like "1.5" fails the exact reading and goes through the double
    // below.
    if ((data.type == JSON_TYPE_NUMBER || data.type == JSON_TYPE_STRING) && exactInteger(data.text, exact))
    {
        return exact;
    }
    return truncateToInteger(valueAsFloat(data));
}

bool valueAsBool(jsonNodeData &data)
{
    ensureParsed(data);
    switch (data.type)
    {
    case JSON_TYPE_NUMBER:
        // Numbers closer to zero than the tolerance are false: 0.000001 is, 0.5 and -1 are not.
        return std::fabs(data.number) >= BOOL_TOLERANCE;
    case JSON_TYPE_BOOL:
        return data.boolean;
    // Strings are false whatever they hold, "true" included, as are nulls and containers.
    default:
        return false;
    }
}

// json_Node_As_Object / json_Node_As_Array.
jsonTreeNode *converted(jsonTreeNode *node, jsonNodeType target)
{
    jsonNodeData &data = *node->data;
    if (data.type == target)
    {
        // Nothing to convert: the result shares the node's data, which is not even parsed.
        return shareHandle(node);
    }
    const jsonNodeType other = target == JSON_TYPE_OBJECT ? JSON_TYPE_ARRAY : JSON_TYPE_OBJECT;
    if (data.type == other)
    {
        // Must come before the test below: a broken text turns the node null, and it is then
        // handled like a value that is no container.
        ensureParsed(data);
    }
    if (data.type != other)
    {
        // A fresh empty container: neither the value nor the name of the node is carried over.
        return adoptHandle(nodeOfType(target));
    }
    // The type is changed on a copy, so the node itself and the handles sharing its data keep
    // theirs.
    jsonNodeData *copy = copyNodeData(data);
    copy->type = target;
    if (target == JSON_TYPE_ARRAY)
    {
        for (uint32_t i = 0; i < copy->children->size; ++i)
        {
            // Array elements carry no names. Converting the result to an object later does not
            // bring them back.
            copy->children->slots[i]->data->name.clear();
        }
    }
    return adoptHandle(copy);
}

bool equalData(jsonNodeData &a, jsonNodeData &b)
{
    // Also spares the walk through subtrees that both sides share.
    if (&a == &b)
    {
        return true;
    }
    // Tested before parsing because it is cheap. Names count at the top level too, so equal values
    // under different names differ; comments are not compared.
    if (a.type != b.type || a.name != b.name)
    {
        return false;
    }
    ensureParsed(a);
    ensureParsed(b);
    if (a.type != b.type) // a container with a broken text has turned null
    {
        return false;
    }
    switch (a.type)
    {
    case JSON_TYPE_NUMBER:
        // An absolute difference: 1.0 equals 1.000005, but so does 0.000001 equal 0.000002.
        // Equality is therefore not transitive.
        return std::fabs(a.number - b.number) < BOOL_TOLERANCE;
    case JSON_TYPE_BOOL:
        return a.boolean == b.boolean;
    case JSON_TYPE_STRING:
        return a.text == b.text;
    case JSON_TYPE_ARRAY:
    case JSON_TYPE_OBJECT: {
        // A container without a child array equals one whose array is empty.
        const uint32_t size = a.children ? a.children->size : 0;
        if (size != (b.children ? b.children->size : 0))
        {
            return false;
        }
        for (uint32_t i = 0; i < size; ++i)
        {
            // Children are compared slot by slot, so objects with the same members in another
            // order are not equal.
            if (!equalData(*a.children->slots[i]->data, *b.children->slots[i]->data))
            {
                return false;
            }
        }
        return true;
    }
    default:
        return true;
    }
}

void preparse(jsonNodeData &data)
{
    ensureParsed(data);
    if (isContainer(data.type) && data.children)
    {
        // Parsing one level can leave its children unparsed, so each is visited in turn. The
        // recursion goes as deep as the nesting.
        for (uint32_t i = 0; i < data.children->size; ++i)
        {
            preparse(*data.children->slots[i]->data);
        }
    }
}

template <typename Change>
void changeNode(jsonTreeNode *node, Change &&change)
{
    if (node != nullptr)
    {
        // Must come before node->data is read for the change, so that the change lands in data no
        // other handle sees.
        unshare(node);
        change(*node->data);
    }
}

} // namespace

// ---- Making and releasing handles ------------------------------------------------

jsonTreeNode *json_Node_New(jsonNodeType type) noexcept
{
    // An unknown type makes a null node rather than one nothing can read.
    const jsonNodeType known = type <= JSON_TYPE_OBJECT ? type : jsonNodeType{JSON_TYPE_NULL};
    return adoptHandle(nodeOfType(known));
}

jsonTreeNode *json_Node_New_String(const char *name, const char *text) noexcept
{
    jsonNodeData *data = nodeOfType(JSON_TYPE_STRING);
    setString(*data, textOrEmpty(text));
    return namedNode(name, data);
}

jsonTreeNode *json_Node_New_Integer(const char *name, int64_t value) noexcept
{
    jsonNodeData *data = nodeOfType(JSON_TYPE_NUMBER);
    setInteger(*data, value);
    return namedNode(name, data);
}

jsonTreeNode *json_Node_New_Float(const char *name, double value) noexcept
{
    jsonNodeData *data = nodeOfType(JSON_TYPE_NUMBER);
    setFloat(*data, value);
    return namedNode(name, data);
}

jsonTreeNode *json_Node_New_Bool(const char *name, int value) noexcept
{
    jsonNodeData *data = nodeOfType(JSON_TYPE_BOOL);
    setBool(*data, value != 0);
    return namedNode(name, data);
}

jsonTreeNode *json_Node_Copy(jsonTreeNode *node) noexcept
{
    // A second handle to the same data, not a copy of the tree; the two part when one of them is
    // changed.
    return node != nullptr ? shareHandle(node) : nullptr;
}

jsonTreeNode *json_Node_Duplicate(jsonTreeNode *node) noexcept
{
    return node != nullptr ? duplicate(node) : nullptr;
}

jsonTreeNode *json_Node_As_Object(jsonTreeNode *node) noexcept
{
    return node != nullptr ? converted(node, JSON_TYPE_OBJECT) : nullptr;
}

jsonTreeNode *json_Node_As_Array(jsonTreeNode *node) noexcept
{
    return node != nullptr ? converted(node, JSON_TYPE_ARRAY) : nullptr;
}

void json_Node_Delete(jsonTreeNode *node) noexcept
{
    deleteHandle(node);
}

// ---- Reading ---------------------------------------------------------------------

jsonNodeType json_Node_Type(jsonTreeNode *node) noexcept
{
    // Reported without parsing, so a container with a broken text keeps its type here until
    // another call parses it.
    return node != nullptr ? node->data->type : jsonNodeType{JSON_TYPE_NULL};
}

int json_Node_Number_Kind(jsonTreeNode *node) noexcept
{
    return node != nullptr ? node->data->numberKind : 0;
}

uint32_t json_Node_Size(jsonTreeNode *node) noexcept
{
    if (node == nullptr || !isContainer(node->data->type))
    {
        return 0;
    }
    jsonNodeData &data = *node->data;
    ensureParsed(data);
    // A container whose text proved broken is no longer one and counts as size 0.
    return isContainer(data.type) && data.children ? data.children->size : 0;
}

bool json_Node_Empty(jsonTreeNode *node) noexcept
{
    // Null handles, strings, numbers and other nodes without children count as empty as well.
    return json_Node_Size(node) == 0;
}

char *json_Node_Name(jsonTreeNode *node) noexcept
{
    return newReturnedText(node != nullptr ? std::string_view(node->data->name) : std::string_view());
}

char *json_Node_Comment(jsonTreeNode *node) noexcept
{
    return newReturnedText(node != nullptr ? std::string_view(node->data->comment) : std::string_view());
}

char *json_Node_As_String(jsonTreeNode *node) noexcept
{
    if (node == nullptr)
    {
        return newReturnedText({});
    }
    ensureParsed(*node->data);
    return newReturnedText(node->data->text);
}

int64_t json_Node_As_Integer(jsonTreeNode *node) noexcept
{
    return node != nullptr ? valueAsInteger(*node->data) : 0;
}

double json_Node_As_Float(jsonTreeNode *node) noexcept
{
    return node != nullptr ? valueAsFloat(*node->data) : 0.0;
}

bool json_Node_As_Bool(jsonTreeNode *node) noexcept
{
    return node != nullptr && valueAsBool(*node->data);
}

char *json_Node_Write(jsonTreeNode *node) noexcept
{
    // Only arrays and objects are written; a single value gives an empty text.
    if (node == nullptr || !isContainer(node->data->type))
    {
        return newReturnedText({});
    }
    return newReturnedText(writeRoot(*node->data, false));
}

char *json_Node_Write_Formatted(jsonTreeNode *node) noexcept
{
    if (node == nullptr || !isContainer(node->data->type))
    {
        return newReturnedText({});
    }
    return newReturnedText(writeRoot(*node->data, true));
}

bool json_Node_Equal(jsonTreeNode *first, jsonTreeNode *second) noexcept
{
    // A null handle equals nothing, not even another null handle.
    return first != nullptr && second != nullptr && equalData(*first->data, *second->data);
}

// ---- Changing --------------------------------------------------------------------

void json_Node_Set_String(jsonTreeNode *node, const char *text) noexcept
{
    changeNode(node, [text](jsonNodeData &data) { setString(data, textOrEmpty(text)); });
}

void json_Node_Set_Integer(jsonTreeNode *node, int64_t value) noexcept
{
    changeNode(node, [value](jsonNodeData &data) { setInteger(data, value); });
}

void json_Node_Set_Float(jsonTreeNode *node, double value) noexcept
{
    changeNode(node, [value](jsonNodeData &data) { setFloat(data, value); });
}

void json_Node_Set_Bool(jsonTreeNode *node, int value) noexcept
{
    changeNode(node, [value](jsonNodeData &data) { setBool(data, value != 0); });
}

void json_Node_Set_Name(jsonTreeNode *node, const char *name) noexcept
{
    changeNode(node, [name](jsonNodeData &data) {
        data.name.assign(textOrEmpty(name));
        data.nameEscaped = true;
    });
}

void json_Node_Set_Comment(jsonTreeNode *node, const char *comment) noexcept
{
    changeNode(node, [comment](jsonNodeData &data) { data.comment.assign(textOrEmpty(comment)); });
}

void json_Node_Nullify(jsonTreeNode *node) noexcept
{
    changeNode(node, makeNull);
}

void json_Node_Set_Node(jsonTreeNode *node, jsonTreeNode *source) noexcept
{
    if (node != nullptr && source != nullptr)
    {
        // The data is shared, not copied, so name and comment come along with the value.
        pointHandleAt(node, source->data);
    }
}

void json_Node_Swap(jsonTreeNode *node, jsonTreeNode *other) noexcept
{
    if (node != nullptr && other != nullptr)
    {
        // Each data keeps as many handles as before, so no count changes. The handles stay in
        // their containers, while names and comments move with the data.
        std::swap(node->data, other->data);
    }
}

void json_Node_Merge(jsonTreeNode *node, jsonTreeNode *other) noexcept
{
    // The contents are not compared: the handle that gives way takes on the other's value,
    // whatever its own was.
    if (node == nullptr || other == nullptr || node->data == other->data)
    {
        return;
    }
    // The less shared data gives way; on a tie the second handle does.
    if (node->data->refCount < other->data->refCount)
    {
        // With counts 1 and 3 node moves to the data of other; with 2 and 2 other moves to the
        // data of node.
        pointHandleAt(node, other->data);
    }
    else
    {
        pointHandleAt(other, node->data);
    }
}

void json_Node_Cast(jsonTreeNode *node, jsonNodeType type) noexcept
{
    // A cast to the type the node already has returns without parsing or unsharing; an unknown
    // type is ignored.
    if (node == nullptr || type == node->data->type || type > JSON_TYPE_OBJECT)
    {
        return;
    }
    switch (type)
    {
    case JSON_TYPE_NULL:
        changeNode(node, makeNull);
        break;
    case JSON_TYPE_STRING: {
        ensureParsed(*node->data);
        // A copy, because setString overwrites the very text it would otherwise be reading from.
        const std::string text = node->data->text;
        changeNode(node, [&text](jsonNodeData &data) { setString(data, text); });
        break;
    }
    case JSON_TYPE_NUMBER: {
        // Read before the change, as setFloat replaces the value: the string "12abc" becomes 12
        // and a null becomes 0.
        const double value = valueAsFloat(*node->data);
        changeNode(node, [value](jsonNodeData &data) { setFloat(data, value); });
        break;
    }
    case JSON_TYPE_BOOL: {
        // By the rules of valueAsBool, casting a string always gives false.
        const bool value = valueAsBool(*node->data);
        changeNode(node, [value](jsonNodeData &data) { setBool(data, value); });
        break;
    }
    default: {
        jsonTreeNode *container = converted(node, type);
        // The node takes hold of the data before the temporary handle goes; the other way round,
        // the data could be released first.
        pointHandleAt(node, container->data);
        deleteHandle(container);
        break;
    }
    }
}

void json_Node_Preparse(jsonTreeNode *node) noexcept
{
    if (node != nullptr)
    {
        preparse(*node->data);
    }
}
