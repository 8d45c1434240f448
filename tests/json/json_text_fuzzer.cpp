// Fuzzes everything that reads JSON text: checking, stripping, parsing (with
// and without cleaning), reading every node of the tree, writing it both ways,
// parsing the written text again, and the text stream fed in two pieces.
#include "tessaly_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void release(char *text)
{
    json_Text_Free(text);
}

// Reads every value below a node, the way report writers walk a tree.
void walk(jsonTreeNode *node, int depth)
{
    if (node == nullptr)
    {
        return;
    }
    release(json_Node_Name(node));
    release(json_Node_Comment(node));
    release(json_Node_As_String(node));
    (void)json_Node_As_Integer(node);
    (void)json_Node_As_Float(node);
    (void)json_Node_As_Bool(node);
    uint64_t length = 0;
    json_Text_Free(json_Node_As_Binary(node, &length));
    if (depth > JSON_MAX_NESTING_DEPTH + 1)
    {
        abort(); // the library let a text nest deeper than its limit
    }
    for (jsonTreeNode **it = json_Node_Begin(node); it != json_Node_End(node); ++it)
    {
        walk(*it, depth + 1);
    }
}

void exerciseTree(jsonTreeNode *root)
{
    if (root == nullptr)
    {
        return;
    }
    // Unformatted first: parts never read are copied as they are.
    release(json_Node_Write(root));
    jsonTreeNode *copy = json_Node_Copy(root);
    jsonTreeNode *array = json_Node_As_Array(root);
    walk(root, 1);
    char *formatted = json_Node_Write_Formatted(root);
    char *compact = json_Node_Write(root);

    // What the writer wrote is read again.
    jsonTreeNode *again = json_Text_Parse(formatted);
    walk(again, 1);
    (void)json_Node_Equal(root, again);
    json_Node_Delete(again);
    jsonTreeNode *clean = json_Text_Parse_Unformatted(compact);
    walk(clean, 1);
    json_Node_Delete(clean);

    // Copy on write: changing the copy leaves the root's text alone.
    jsonTreeNode *extra = json_Node_New_Integer("extra", 1);
    json_Node_Push_Back(copy, extra);
    const jsonNodeType copyType = json_Node_Type(copy);
    if (copyType != JSON_TYPE_ARRAY && copyType != JSON_TYPE_OBJECT)
    {
        json_Node_Delete(extra); // a broken container read as null takes no child
    }
    json_Node_Erase(copy, json_Node_Begin(copy));
    char *after = json_Node_Write(root);
    if (std::string(after) != compact)
    {
        abort();
    }
    release(after);
    release(formatted);
    release(compact);
    json_Node_Delete(array);
    json_Node_Delete(copy);
}

void onValue(jsonTreeNode *value, void *)
{
    walk(value, 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size); // zero-terminated copy
    (void)json_Text_Is_Valid(text.c_str());
    (void)json_Text_Is_Valid_Unformatted(text.c_str());
    release(json_Text_Strip_White_Space(text.c_str()));

    jsonTreeNode *root = json_Text_Parse(text.c_str());
    exerciseTree(root);
    json_Node_Delete(root);
    jsonTreeNode *unformatted = json_Text_Parse_Unformatted(text.c_str());
    exerciseTree(unformatted);
    json_Node_Delete(unformatted);

    uint64_t length = 0;
    json_Text_Free(json_Text_Decode_Base64(text.c_str(), &length));

    jsonTextStream *stream = json_Stream_New(onValue, nullptr, nullptr);
    const std::string first = text.substr(0, text.size() / 2);
    json_Stream_Push(stream, first.c_str());
    json_Stream_Push(stream, text.c_str() + first.size());
    json_Stream_Delete(stream);
    return 0;
}
