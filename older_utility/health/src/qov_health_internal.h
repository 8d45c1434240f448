// Shared pieces of the health run's files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parser_globals.h"
#include "qov_health.h"
#include "tessaly_json.h"

inline constexpr int32_t QOV_TOO_FEW_FRAMES = 5;
inline constexpr uint32_t QOV_RATE_FRAME_COUNT = 60;

// Owner of a JSON tree root.
struct jsonNodeDeleter
{
    void operator()(jsonTreeNode* node) const { json_Node_Delete(node); }
};
using tJsonTree = std::unique_ptr<jsonTreeNode, jsonNodeDeleter>;

// Owner of a text the JSON library returned.
struct jsonTextDeleter
{
    void operator()(char* text) const { json_Text_Free(text); }
};
using tJsonText = std::unique_ptr<char, jsonTextDeleter>;

inline std::string node_Name(jsonTreeNode* node) { return tJsonText(json_Node_Name(node)).get(); }

// The children of an object or array node, first to last.
template <typename Visit> void for_Each_Child(jsonTreeNode* node, Visit visit)
{
    jsonTreeNode** end = json_Node_End(node);
    for (jsonTreeNode** at = json_Node_Begin(node); at != nullptr && at != end; ++at)
    {
        visit(*at);
    }
}

inline bool is_Verbose() { return tessaly_parser::g_verbosity > 0; }

// Creates the report file exclusively and writes the text whole; prints
// "Output - <path>." (verbosity above 0), or why the file was not written
// (it then does not exist). True when written.
bool write_Report_File(const std::string& path, const std::string& text);
