// Helpers for the JSON library tests: owned handles and returned texts.
#pragma once

#include "tessaly_json.h"

#include <string>
#include <utility>

// A handle the test owns; deleted at the end of the scope.
class OwnedNode
{
public:
    explicit OwnedNode(jsonTreeNode *node = nullptr) : node_(node) {}
    OwnedNode(const OwnedNode &) = delete;
    OwnedNode &operator=(const OwnedNode &) = delete;
    OwnedNode(OwnedNode &&other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    ~OwnedNode() { json_Node_Delete(node_); }

    jsonTreeNode *get() const { return node_; }
    operator jsonTreeNode *() const { return node_; }
    // Hands the handle over (to a container).
    jsonTreeNode *release() { return std::exchange(node_, nullptr); }

private:
    jsonTreeNode *node_;
};

// Copies a text returned by the library (embedded zero bytes included when the
// length is known) and frees it.
inline std::string taken(char *text)
{
    std::string copy = text != nullptr ? text : "";
    json_Text_Free(text);
    return copy;
}

inline std::string asString(jsonTreeNode *node)
{
    return taken(json_Node_As_String(node));
}

inline std::string nameOf(jsonTreeNode *node)
{
    return taken(json_Node_Name(node));
}

inline std::string written(jsonTreeNode *node)
{
    return taken(json_Node_Write(node));
}

inline std::string writtenFormatted(jsonTreeNode *node)
{
    return taken(json_Node_Write_Formatted(node));
}

inline OwnedNode parsed(const std::string &text)
{
    return OwnedNode(json_Text_Parse(text.c_str()));
}
