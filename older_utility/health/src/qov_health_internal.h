// Shared pieces of the health run's files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "op_status.h"
#include "parser_globals.h"
#include "qov_health.h"
#include "tessaly_json.h"

inline constexpr int32_t QOV_TOO_FEW_FRAMES = 5;
inline constexpr uint32_t QOV_RATE_FRAME_COUNT = 60;
// The end of the CSV names the program builds.
inline constexpr std::string_view QOV_CSV_SUFFIX = "_prm.csv";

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

// Writes the bytes whole under a temporary name in the file's folder, then
// puts the file in place of an earlier one of the same name: 0; 12 when the
// file cannot be created (its folder is missing, unwritable or insecure); 24
// when a write, flush, close or the final rename failed. On failure no new
// file is left and an earlier file of that name is untouched. Nothing is
// printed.
opStatus replace_File_Whole(const std::string& path, std::span<const uint8_t> bytes);

// What becomes of an earlier file of a report's name.
enum class earlierReport
{
    replaced, // a name the program builds ("..._prm.csv"): a new run replaces the earlier CSV
    kept,     // a name the user chose: created exclusively, never overwritten
};

// Writes a report text, through replace_File_Whole or by an exclusive create
// as earlier says. Prints "Output - <path>." (verbosity above 0), or at any
// verbosity why the file was not written. True when written.
bool write_Report_File(const std::string& path, const std::string& text, earlierReport earlier);

// The result of a verdict whose CSV could not be written: a drive judged
// anything but healthy keeps its code (and its result line), so the warning
// is never lost to a file; a healthy verdict becomes QOV_CANNOT_OPEN_FILE,
// never a success with no file.
constexpr int32_t result_After_Unwritten_Report(int32_t verdict)
{
    return verdict == QOV_HEALTHY ? QOV_CANNOT_OPEN_FILE : verdict;
}
