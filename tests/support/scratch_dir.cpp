#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
bool chain_Is_Secure(const fs::path& path)
{
    for (fs::path walk = path; ; walk = walk.parent_path())
    {
        struct stat info {};
        if (stat(walk.c_str(), &info) != 0)
        {
            return false;
        }
        if ((info.st_uid != 0 && info.st_uid != geteuid()) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        {
            return false;
        }
        if (walk == walk.root_path())
        {
            return true;
        }
    }
}

fs::path scratch_Root()
{
    std::error_code ignored;
    fs::path root = TESSALY_TEST_SCRATCH;
    fs::create_directories(root, ignored);
    if (chain_Is_Secure(root))
    {
        return root;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    {
        fs::path fallback = fs::path(home) / ".cache" / "orvik-test-scratch";
        fs::create_directories(fallback, ignored);
        fs::permissions(fallback, fs::perms(0755), ignored);
        return fallback;
    }
    return root;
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
