// The Python-dictionary printer of the report output switch: the tree as a
// Python literal (a dictionary for an object root) that ast.literal_eval reads.
#pragma once

#include "tessaly_json.h"

#include <cstdint>
#include <string>

namespace tessaly_parser
{
class CPrintPyDiction
{
  public:
    explicit CPrintPyDiction(jsonTreeNode *node) : m_node(node) {}
    virtual ~CPrintPyDiction() = default;
    CPrintPyDiction(const CPrintPyDiction &) = delete;
    CPrintPyDiction &operator=(const CPrintPyDiction &) = delete;

    // The node given at construction.
    [[nodiscard]] jsonTreeNode *get_Node() const { return m_node; }
    // The literal of the tree; every call renders afresh.
    std::string get_Dictionary_Text(jsonTreeNode *node);
    // Appends the items of the node's members at this level; 1.
    int collect_Dictionary(jsonTreeNode *node, uint16_t level);
    // Appends one "key":value item (a separating comma first when needed).
    int add_Dictionary_Item(const std::string &keyItem, const std::string &valueItem);
    // Closes the dictionary or list of the level.
    int close_Dictionary_Level(uint16_t level);

  private:
    void append_Value(jsonTreeNode *node, uint16_t level);
    void open_Level(char opener);

    std::string m_outputText;
    std::string m_closers; // the closing bracket of every open level, innermost last
    bool m_firstItem = true;
    jsonTreeNode *m_node;
};
} // namespace tessaly_parser
