#include "appswitch_cli.h"

#include "vostrel_conf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace
{
constexpr char APP_ENABLE_KEY[] = "APP_ENABLE";
constexpr int VALUE_BUFFER_SIZE = 256;

enum eExitCode : int
{
    EXIT_DONE = 0,
    EXIT_NOT_CHANGED = 1,
};

struct TreeRelease
{
    void operator()(_T_STR_SECT_NODE_* tree) const { std::free(tree); }
};
using ConfTree = std::unique_ptr<_T_STR_SECT_NODE_, TreeRelease>;

// The tree of the file, or null with the library's status in *status.
ConfTree read_Tree(const char* configPath, int* status)
{
    _T_STR_SECT_NODE_* tree = nullptr;
    *status = Read_Conf_File(configPath, &tree);
    ConfTree owned(tree);
    if (*status < 0)
    {
        return nullptr;
    }
    if (owned == nullptr)
    {
        *status = -EINVAL;
    }
    return owned;
}

// The number is read as a decimal integer as strtol reads it: leading blanks
// and a sign allowed, reading stops at the first other character, no digits
// reads as 0. Its sign is taken from the whole value read, so a large
// positive number never wraps to zero or below.
bool wants_Enabled(const char* number)
{
    return std::strtol(number, nullptr, 10) > 0;
}

int fail(FILE* err, const char* what, const char* configPath, int status)
{
    std::fprintf(err, "appswitch: cannot %s %s: %s\n", what, configPath, std::strerror(-status));
    return EXIT_NOT_CHANGED;
}

int enable_App(const char* configPath, bool enabled, FILE* err)
{
    int status = 0;
    const ConfTree tree = read_Tree(configPath, &status);
    if (tree == nullptr)
    {
        return fail(err, "read", configPath, status);
    }
    status = Set_Pair_String_Value(&tree->pairs, APP_ENABLE_KEY, enabled ? "yes" : "no");
    if (status != 0)
    {
        return fail(err, "set APP_ENABLE in", configPath, status);
    }
    status = Write_Conf_File(configPath, tree.get());
    if (status != 0)
    {
        return fail(err, "write", configPath, status);
    }
    return EXIT_DONE;
}
} // namespace

bool is_App_Enabled(const char* configPath)
{
    int status = 0;
    const ConfTree tree = read_Tree(configPath, &status);
    if (tree == nullptr)
    {
        return false;
    }
    char value[VALUE_BUFFER_SIZE] = {};
    if (Get_Pair_String_Value(tree->pairs, APP_ENABLE_KEY, VALUE_BUFFER_SIZE, value) != 0)
    {
        return false;
    }
    return std::string_view(value) == "yes";
}

int appswitch_Main(int argc, const char* const* argv, const char* configPath, FILE* out, FILE* err)
{
    const std::string_view command = argc >= 2 ? argv[1] : "";
    if (argc == 2 && command == "is_app_enable")
    {
        std::fputs(is_App_Enabled(configPath) ? "yes\n" : "no\n", out);
        return EXIT_DONE;
    }
    if (argc == 3 && command == "enable_app")
    {
        return enable_App(configPath, wants_Enabled(argv[2]), err);
    }
    std::fputs("Usage:\n", out);
    return EXIT_DONE;
}
