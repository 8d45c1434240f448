// The flat interface: parsing, checking and stripping JSON text, and freeing
// what the library hands out.
#include "json_node_model.h"
#include "json_parse.h"
#include "json_text_clean.h"

#include <cstring>

using namespace tessaly_json;

namespace
{
// Whether a text may be checked at all: not null, not over the length limit.
bool checkableLength(const char *text)
{
    return text != nullptr && ::strnlen(text, JSON_MAX_VALIDATED_LENGTH + 1) <= JSON_MAX_VALIDATED_LENGTH;
}

jsonTreeNode *rootHandle(jsonNodeData *root)
{
    return root != nullptr ? adoptHandle(root) : nullptr;
}
} // namespace

void json_Text_Free(void *text) noexcept
{
    delete[] static_cast<char *>(text);
}

jsonTreeNode *json_Text_Parse(const char *text) noexcept
{
    return text != nullptr ? rootHandle(parseText(text)) : nullptr;
}

jsonTreeNode *json_Text_Parse_Unformatted(const char *text) noexcept
{
    return text != nullptr ? rootHandle(parseUnformatted(text)) : nullptr;
}

jsonTreeNode *json_Text_Parse_If_Valid(const char *text) noexcept
{
    return json_Text_Is_Valid(text) ? json_Text_Parse(text) : nullptr;
}

char *json_Text_Strip_White_Space(const char *text) noexcept
{
    return text != nullptr ? newReturnedText(cleanText(text, CommentMode::Dropped, false)) : nullptr;
}

bool json_Text_Is_Valid(const char *text) noexcept
{
    return checkableLength(text) && validateRoot(cleanText(text, CommentMode::Dropped, false));
}

bool json_Text_Is_Valid_Unformatted(const char *text) noexcept
{
    // A missing text is no valid document.
    return checkableLength(text) && validateRoot(text);
}
