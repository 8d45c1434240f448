// Inside the JSON document library: turning JSON text into node data.
#pragma once

#include "json_node_model.h"

#include <string>
#include <string_view>
#include <utility>

namespace tessaly_json
{

// The root of a tree made from JSON text: an unparsed array or object that is
// split into children only when they are asked for. Null when the text (after
// its leading comments) is no bracketed array or object, or nests deeper than
// JSON_MAX_NESTING_DEPTH.
jsonNodeData *parseText(std::string_view text);      // cleans the text first
jsonNodeData *parseUnformatted(std::string_view text); // takes clean text as it is

// Escaped bytes → unescaped bytes, and whether a backslash was met.
std::pair<std::string, bool> unescapeText(std::string_view escaped);

} // namespace tessaly_json
