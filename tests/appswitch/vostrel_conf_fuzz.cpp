// Any text parses or is refused cleanly; a parsed tree renders back to the
// same text, and a changed pair reads back as set.
#include "vostrel_conf_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
[[noreturn]] void mismatch()
{
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    _T_STR_SECT_NODE_* tree = nullptr;
    if (vostrel_Parse_Conf_Text(text, &tree) != 0)
    {
        return 0;
    }
    std::string rendered;
    if (vostrel_Render_Conf_Text(tree, &rendered) != 0)
    {
        mismatch();
    }
    // Every line comes back, a last line without its line end with one.
    std::string expected(text);
    if (!expected.empty() && expected.back() != '\n')
    {
        expected.push_back('\n');
    }
    if (rendered != expected)
    {
        mismatch();
    }
    char value[256] = {};
    if (Set_Pair_String_Value(&tree->pairs, "APP_ENABLE", "yes") != 0 ||
        Get_Pair_String_Value(tree->pairs, "APP_ENABLE", sizeof value, value) != 0 || std::strcmp(value, "yes") != 0)
    {
        mismatch();
    }
    // The changed text parses again with the same value in its first section.
    if (vostrel_Render_Conf_Text(tree, &rendered) != 0)
    {
        mismatch();
    }
    std::free(tree);
    tree = nullptr;
    if (vostrel_Parse_Conf_Text(rendered, &tree) != 0 ||
        Get_Pair_String_Value(tree->pairs, "APP_ENABLE", sizeof value, value) != 0 || std::strcmp(value, "yes") != 0)
    {
        mismatch();
    }
    std::free(tree);
    return 0;
}
