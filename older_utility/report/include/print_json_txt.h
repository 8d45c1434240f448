// The JSON-text and plain-text printers of the report output switch.
#pragma once

#include "tessaly_json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly_parser
{
// The formatted JSON text of a tree (tab indents, line ends). A root that is
// a plain value is written as its JSON value text. The text is composed when
// it is first asked for (at once at verbosity 4 and above, which prints it).
class CPrintJSON
{
  public:
    CPrintJSON() = default;
    explicit CPrintJSON(jsonTreeNode *node);
    virtual ~CPrintJSON() = default;
    CPrintJSON(const CPrintJSON &) = delete;
    CPrintJSON &operator=(const CPrintJSON &) = delete;

    // The tree must still be there the first time.
    [[nodiscard]] const std::string &get_JSON_Text() const;

  protected:
    jsonTreeNode *m_node = nullptr;

  private:
    mutable std::string m_jsonText;
    mutable bool m_jsonComposed = false;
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
    void append_Line(std::string_view key, std::string_view value, uint16_t level);
    void collect_Member(jsonTreeNode *child, std::string_view name, uint16_t level);
    void collect_Array(jsonTreeNode *array, std::string_view name, uint16_t level);

    std::string m_text; // the lines collected, rendered
};
} // namespace tessaly_parser
