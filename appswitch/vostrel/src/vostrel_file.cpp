// Reading a configuration file and replacing it whole.
#include "vostrel_conf_text.h"
#include "vostrel_file_ops.h"
#include "vostrel_no_throw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace
{
int real_Open_Read(const char* path)
{
    return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int real_Make_Temp(char* pathTemplate)
{
    return mkostemp(pathTemplate, O_CLOEXEC);
}

const vostrelFileOps realOps = {real_Open_Read, real_Make_Temp, ::write, ::fchown, ::fchmod, ::fsync, ::close, ::rename};
const vostrelFileOps* currentOps = &realOps;

// A descriptor closed on every way out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The new file beside the old one: removed unless it replaced the old file.
class TempFile
{
public:
    explicit TempFile(std::string path) : m_path(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (m_fd >= 0)
        {
            vostrel_File_Ops().close(m_fd);
        }
        if (m_made && !m_renamed)
        {
            unlink(m_path.c_str());
        }
    }

    // Each step answers 0 or a negative errno value.
    int make()
    {
        m_fd = vostrel_File_Ops().makeTemp(m_path.data());
        m_made = m_fd >= 0;
        return m_made ? 0 : -errno;
    }

    int write_All(std::string_view data)
    {
        while (!data.empty())
        {
            const ssize_t written = vostrel_File_Ops().write(m_fd, data.data(), data.size());
            if (written < 0 && errno == EINTR)
            {
                continue;
            }
            if (written <= 0)
            {
                return written < 0 ? -errno : -EIO;
            }
            data.remove_prefix(static_cast<size_t>(written));
        }
        return 0;
    }

    int set_Owner_And_Mode(const struct stat& old)
    {
        struct stat mine {};
        if (fstat(m_fd, &mine) != 0)
        {
            return -errno;
        }
        if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            vostrel_File_Ops().fchown(m_fd, old.st_uid, old.st_gid) != 0)
        {
            return -errno;
        }
        return vostrel_File_Ops().fchmod(m_fd, old.st_mode & 07777) == 0 ? 0 : -errno;
    }

    int set_Mode(mode_t mode) { return vostrel_File_Ops().fchmod(m_fd, mode) == 0 ? 0 : -errno; }

    int sync_And_Close()
    {
        if (vostrel_File_Ops().fsync(m_fd) != 0)
        {
            return -errno;
        }
        const int fd = m_fd;
        m_fd = -1; // closed even when close reports an error
        return vostrel_File_Ops().close(fd) == 0 ? 0 : -errno;
    }

    int replace(const std::string& target)
    {
        if (vostrel_File_Ops().rename(m_path.c_str(), target.c_str()) != 0)
        {
            return -errno;
        }
        m_renamed = true;
        return 0;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_made = false;
    bool m_renamed = false;
};

// The configuration path must name the file itself: a symbolic link there
// would have the write replace whatever file the link points to (ELOOP, as
// an open that does not follow links answers).
int refuse_Link(const char* path)
{
    struct stat link {};
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
    {
        return -ELOOP;
    }
    return 0;
}

// Makes the rename itself durable. The new file is already in place, so a
// failure here changes nothing the caller could act on.
void sync_Folder_Of(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const FileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
    {
        fsync(fd.get());
    }
}

int read_Whole_File(const char* path, std::string* text)
{
    const FileDescriptor fd(vostrel_File_Ops().openRead(path));
    if (fd.get() < 0)
    {
        return -errno;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
    {
        return -errno;
    }
    if (!S_ISREG(info.st_mode))
    {
        return -EINVAL;
    }
    if (static_cast<unsigned long long>(info.st_size) > VOSTREL_MAX_FILE_SIZE)
    {
        return -EFBIG;
    }
    // One byte more than allowed shows a file that grew past the limit.
    text->resize(VOSTREL_MAX_FILE_SIZE + 1);
    size_t used = 0;
    while (used < text->size())
    {
        const ssize_t got = read(fd.get(), text->data() + used, text->size() - used);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0)
        {
            return -errno;
        }
        if (got == 0)
        {
            break;
        }
        used += static_cast<size_t>(got);
    }
    text->resize(used);
    return used > VOSTREL_MAX_FILE_SIZE ? -EFBIG : 0;
}

// A file that Read_Conf_File could not take again (larger than the read
// limit, say) is never written: the old one stays as it was.
int check_Readable_Back(std::string_view text)
{
    _T_STR_SECT_NODE_* tree = nullptr;
    const int status = vostrel_Parse_Conf_Text(text, &tree);
    std::free(tree);
    return status;
}

int write_Whole_File(const char* path, const std::string& text)
{
    if (const int status = refuse_Link(path); status != 0)
    {
        return status;
    }
    const std::string target = path;
    struct stat old {};
    bool exists = stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
    {
        return -errno;
    }
    if (exists && !S_ISREG(old.st_mode))
    {
        return -EINVAL;
    }

    TempFile temp(target + ".XXXXXX");
    int status = temp.make();
    if (status == 0)
    {
        status = temp.write_All(text);
    }
    if (status == 0)
    {
        status = exists ? temp.set_Owner_And_Mode(old) : temp.set_Mode(0644);
    }
    if (status == 0)
    {
        status = temp.sync_And_Close();
    }
    if (status == 0)
    {
        status = temp.replace(target);
    }
    if (status == 0)
    {
        sync_Folder_Of(target);
    }
    return status;
}
} // namespace

const vostrelFileOps& vostrel_File_Ops()
{
    return *currentOps;
}

void vostrel_Set_File_Ops(const vostrelFileOps* ops)
{
    currentOps = ops != nullptr ? ops : &realOps;
}

const vostrelFileOps& vostrel_Real_File_Ops()
{
    return realOps;
}

int Read_Conf_File(const char* path, _T_STR_SECT_NODE_** tree)
{
    if (tree != nullptr)
    {
        *tree = nullptr;
    }
    if (path == nullptr || tree == nullptr)
    {
        return -EINVAL;
    }
    return vostrel_No_Throw([&] {
        std::string text;
        const int status = read_Whole_File(path, &text);
        return status != 0 ? status : vostrel_Parse_Conf_Text(text, tree);
    });
}

int Write_Conf_File(const char* path, _T_STR_SECT_NODE_* tree)
{
    if (path == nullptr || tree == nullptr)
    {
        return -EINVAL;
    }
    return vostrel_No_Throw([&] {
        std::string text;
        int status = vostrel_Render_Conf_Text(tree, &text);
        if (status == 0)
        {
            status = check_Readable_Back(text);
        }
        return status != 0 ? status : write_Whole_File(path, text);
    });
}
