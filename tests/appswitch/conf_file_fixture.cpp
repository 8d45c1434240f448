/*
 * Makes the library's file calls fail or fall short on demand, and gives the tests small helpers
 * for files and folders. A FileFault or ShortWrites object stores its plan in one global and
 * installs a table of replacement calls; each replacement checks the plan and either reports the
 * planned error or goes on to the real call. The destructors clear the plan and pass a null table.
 * Because the plan is shared, a second such object replaces the first one's plan, and whichever is
 * destroyed first ends both.
 */
#include "conf_file_fixture.h"

#include "vostrel_file_ops.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
struct FaultPlan
{
    // Empty means no call fails, since an empty optional equals no step.
    std::optional<eFileStep> step;
    int error = 0;
    size_t writeChunk = 0; // 0: no limit
};
FaultPlan plan;

// Sets errno only on a match, so the caller must return its failure value straight away.
bool failing(eFileStep step)
{
    if (plan.step != step)
    {
        return false;
    }
    errno = plan.error;
    return true;
}

const vostrelFileOps& real()
{
    return vostrel_Real_File_Ops();
}

int open_Read(const char* path)
{
    return failing(eFileStep::OPEN_READ) ? -1 : real().openRead(path);
}

int make_Temp(char* pathTemplate)
{
    return failing(eFileStep::MAKE_TEMP) ? -1 : real().makeTemp(pathTemplate);
}

ssize_t write_Some(int fd, const void* data, size_t length)
{
    if (failing(eFileStep::WRITE))
    {
        return plan.error == 0 ? 0 : -1;
    }
    // With a chunk of 3, a request for 7 bytes passes on 3, and the caller has to come back for
    // the rest.
    return real().write(fd, data, plan.writeChunk == 0 ? length : std::min(length, plan.writeChunk));
}

int change_Owner(int fd, uid_t owner, gid_t group)
{
    return failing(eFileStep::FCHOWN) ? -1 : real().fchown(fd, owner, group);
}

int change_Mode(int fd, mode_t mode)
{
    return failing(eFileStep::FCHMOD) ? -1 : real().fchmod(fd, mode);
}

int sync_File(int fd)
{
    return failing(eFileStep::FSYNC) ? -1 : real().fsync(fd);
}

int close_File(int fd)
{
    // The real close runs even when a fault is planned, so no descriptor leaks, and the planned
    // errno is set after it.
    const int result = real().close(fd);
    return failing(eFileStep::CLOSE) ? -1 : result;
}

int rename_File(const char* from, const char* to)
{
    return failing(eFileStep::RENAME) ? -1 : real().rename(from, to);
}

// The entries are matched by position, so their order must follow the members of vostrelFileOps.
const vostrelFileOps faultyOps = {open_Read, make_Temp,  write_Some, change_Owner,
                                  change_Mode, sync_File, close_File, rename_File};

void install(const FaultPlan& wanted)
{
    plan = wanted;
    vostrel_Set_File_Ops(&faultyOps);
}

void restore()
{
    plan = {};
    vostrel_Set_File_Ops(nullptr);
}
} // namespace

std::optional<std::string> read_File_Text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_File_Text(const std::string& path, const std::string& text, mode_t mode)
{
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        ASSERT_TRUE(file.good()) << "cannot write " << path;
    }
    // An explicit chmod gives the exact mode, whatever the umask or an existing file's mode.
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::vector<std::string> folder_Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int file_Mode(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

FileFault::FileFault(eFileStep step, int error)
{
    install({step, error, 0});
}

FileFault::~FileFault()
{
    restore();
}

ShortWrites::ShortWrites(size_t chunk)
{
    install({std::nullopt, 0, chunk});
}

ShortWrites::~ShortWrites()
{
    restore();
}
