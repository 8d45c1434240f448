// The JSON-text and plain-text printers of the report output switch.
#pragma once

#include "tessaly_json.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessaly_parser
{
// Keeps the formatted JSON text of a tree (tab indents, line ends). A root
// that is a plain value is written as its JSON value text.
class CPrintJSON
{
  public:
    CPrintJSON() = default;
    explicit CPrintJSON(jsonTreeNode *node);
    virtual ~CPrintJSON() = default;
    CPrintJSON(const CPrintJSON &) = delete;
    CPrintJSON &operator=(const CPrintJSON &) = delete;

    [[nodiscard]] const std::string &get_JSON_Text() const { return m_jsonText; }

  protected:
    jsonTreeNode *m_node = nullptr;
    std::string m_jsonText;
};

// Turns a tree into indented lines "key : value"; nesting shows as leading tabs.
class CPrintTXT
{
  public:
    CPrintTXT() = default;
    virtual ~CPrintTXT() = default;
    CPrintTXT(const CPrintTXT &) = delete;
    CPrintTXT &operator=(const CPrintTXT &) = delete;

    // Appends the lines of the node's members (of the node itself when it is
    // a plain value); level 0 for the root.
    int collect_Text_Lines(jsonTreeNode *node, uint16_t level);
    // Indents the key by level tabs (the caller's key changes too) and appends
    // the line.
    int add_Text_Line(std::string &key, const std::string &value, uint16_t level);
    // All lines, each "key : value\n"; the list is emptied.
    std::string get_Text();

  private:
    void collect_Member(jsonTreeNode *child, const std::string &name, uint16_t level);
    void collect_Array(jsonTreeNode *array, const std::string &name, uint16_t level);

    std::vector<std::pair<std::string, std::string>> m_lines;
};
} // namespace tessaly_parser
