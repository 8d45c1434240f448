#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
enum class eReach
{
    None,        // a folder on the way is unsafe (or cannot be read)
    Owner,       // safe, but a folder above it is closed to other users
    Everyone,    // safe, and every user may walk down to it
};

// How far a secure-path check and another user get with path: every folder
// from it up to / must be owned by the user or root and writable by neither
// group nor others. Folders still to be made count as made with mode 0755.
eReach reach_Of(const fs::path& path)
{
    fs::path walk = path;
    std::error_code error;
    while (!fs::exists(walk, error) && walk.has_relative_path())
    {
        walk = walk.parent_path();
    }
    eReach reach = eReach::Everyone;
    for (; ; walk = walk.parent_path())
    {
        struct stat info {};
        if (stat(walk.c_str(), &info) != 0)
        {
            return eReach::None;
        }
        if ((info.st_uid != 0 && info.st_uid != geteuid()) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        {
            return eReach::None;
        }
        if ((info.st_mode & S_IXOTH) == 0)
        {
            reach = eReach::Owner;
        }
        if (walk == walk.root_path())
        {
            return reach;
        }
    }
}

struct scratchPlace
{
    fs::path root;
    fs::path firstMade;   // the top folder of ours in it: made with mode 0755
};

// The build tree's scratch folder when it is safe; otherwise a folder of this
// build tree's own under $HOME/.cache or, for root, under /var/cache (a clone
// in /tmp lies below a world-writable folder, one in root's home is closed to
// the other users some tests run as). A folder every user may reach comes
// first, one only the user reaches next; among those, one whose path has no
// white space comes first (the programs take some paths as one word only).
fs::path scratch_Root()
{
    const fs::path buildTree = TESSALY_TEST_SCRATCH;
    std::ostringstream key;
    key << std::hex << std::hash<std::string>{}(buildTree.string());
    std::vector<scratchPlace> places {{buildTree, buildTree}};
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    {
        const fs::path top = fs::path(home) / ".cache" / "orvik-test-scratch";
        places.push_back({top / key.str(), top});
    }
    if (geteuid() == 0)
    {
        const fs::path top = "/var/cache/orvik-test-scratch";
        places.push_back({top / key.str(), top});
    }
    const auto has_White_Space = [](const fs::path& path) {
        return path.string().find_first_of(" \t\n\v\f\r") != std::string::npos;
    };
    for (const eReach wanted : {eReach::Everyone, eReach::Owner})
    {
        for (const bool whiteSpaceAllowed : {false, true})
        {
            for (const scratchPlace& place : places)
            {
                if (reach_Of(place.root) != wanted || (!whiteSpaceAllowed && has_White_Space(place.root)))
                {
                    continue;
                }
                std::error_code ignored;
                fs::create_directories(place.root, ignored);
                for (fs::path walk = place.root; walk != place.firstMade.parent_path(); walk = walk.parent_path())
                {
                    fs::permissions(walk, fs::perms(0755), ignored);
                }
                return place.root;
            }
        }
    }
    std::error_code ignored;
    fs::create_directories(buildTree, ignored);
    return buildTree;
}
} // namespace

std::string make_Scratch_Dir(std::string_view name)
{
    static const fs::path root = scratch_Root();
    const fs::path dir = root / std::string(name);
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir, error);
    if (!error)
    {
        fs::permissions(dir, fs::perms(0755), error);
    }
    if (error)
    {
        ADD_FAILURE() << "cannot make scratch folder " << dir << ": " << error.message();
        return {};
    }
    return dir.string();
}

std::string make_Test_Scratch_Dir()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
    for (char& c : name)
    {
        if (c == '/')
        {
            c = '_';
        }
    }
    return make_Scratch_Dir(name);
}
