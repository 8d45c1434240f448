// Inside the JSON document library: writing a tree as JSON text.
#pragma once

#include "json_node_model.h"

#include <string>
#include <string_view>

namespace tessaly_json
{

// A container as the root of a document: unformatted (no white space, no
// comments; parts never read are copied as their source text) or formatted
// (one child per line, tab indents, comments as JSON comments).
std::string writeRoot(jsonNodeData &root, bool formatted);

// Bytes as they stand inside a JSON string.
std::string escapeText(std::string_view bytes);

} // namespace tessaly_json
