// Configuration files for the appswitch and libvostrel tests: reading and
// writing fixture files, and making one file call of the library fail.
#pragma once

#include "vostrel_conf.h"

#include <sys/types.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A configuration tree, released as the library asks: free() on the first section.
struct TreeRelease
{
    void operator()(_T_STR_SECT_NODE_* tree) const { std::free(tree); }
};
using Tree = std::unique_ptr<_T_STR_SECT_NODE_, TreeRelease>;

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_File_Text(const std::string& path);

// Writes the file (created or truncated) with the given mode; fails the
// calling test when it cannot.
void write_File_Text(const std::string& path, const std::string& text, mode_t mode = 0644);

// The names in a folder, sorted.
std::vector<std::string> folder_Entries(const std::string& folder);

// The permission bits of a file (07777), or -1 when it cannot be examined.
int file_Mode(const std::string& path);

enum class eFileStep
{
    OPEN_READ,
    MAKE_TEMP,
    WRITE,
    FCHOWN,
    FCHMOD,
    FSYNC,
    CLOSE,
    RENAME,
};

// While alive, the library's call at step fails with error (a close closes
// first, as Linux does). A WRITE fault with error 0 makes write return 0,
// a write that takes nothing. Restores the real calls when destroyed.
class FileFault
{
public:
    FileFault(eFileStep step, int error);
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;
    ~FileFault();
};

// While alive, every write of the library takes at most chunk bytes.
class ShortWrites
{
public:
    explicit ShortWrites(size_t chunk);
    ShortWrites(const ShortWrites&) = delete;
    ShortWrites& operator=(const ShortWrites&) = delete;
    ~ShortWrites();
};
