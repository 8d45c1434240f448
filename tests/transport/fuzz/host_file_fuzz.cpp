// Fuzzes the readers of host files: the sysfs walk that learns a device
// node's bus, adapter identity, driver and version and its partner node
// (links and their targets, number files, modalias lines), the mount table,
// the kernel's identification and the release files under /etc. The input
// lays out a small host tree below a scratch root, which the readers see as
// "/" (the host root prefix); the tree is emptied after every run.
//
// Input: byte 0 flags (bit 0 the handle is the block node /dev/sda, else
// the generic node /dev/sg0; bit 1 the kernel names itself "Linux"), the
// kernel release (a two-byte big-endian length and the text), then entries
// to the end: a kind byte (0 file, 1 symbolic link, 2 folder), a path below
// the root and the file's bytes or the link's target, each a two-byte
// length and the text. A path with a ".." part or a NUL is skipped; links are
// made after every file and folder, so no file is written through one.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "device_record.h"
#include "fuzz_drive.h"
#include "host_seams.h"
#include "os_info.h"
#include "os_partitions.h"
#include "sysfs_device_info.h"

namespace
{
namespace fs = std::filesystem;

enum eEntryKind : uint8_t
{
    ENTRY_FILE = 0,
    ENTRY_LINK = 1,
    ENTRY_FOLDER = 2,
};

// The root of the tree, made for each run (in memory where /dev/shm is, for
// speed; else below the working folder) and removed after it.
fs::path treeRoot;

const fs::path& scratch_Root()
{
    return treeRoot;
}

void make_Root()
{
    std::error_code ignored;
    const fs::path parent = fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::current_path();
    std::string pattern = (parent / "host_file_fuzz.XXXXXX").string();
    treeRoot = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
}

void remove_Root()
{
    std::error_code ignored;
    if (!treeRoot.empty())
    {
        fs::remove_all(treeRoot, ignored);
    }
}

// A path below the root, or empty for one that could leave it.
fs::path below_Root(std::string_view text)
{
    if (text.empty() || text.find('\0') != std::string_view::npos)
    {
        return {};
    }
    const fs::path relative = fs::path(text).relative_path();
    for (const fs::path& part : relative)
    {
        if (part == "..")
        {
            return {};
        }
    }
    return relative.empty() ? fs::path() : scratch_Root() / relative;
}

std::string_view text_Of(std::span<const uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void lay_Out_Tree(fuzz::Input& input)
{
    std::vector<std::pair<fs::path, std::string>> links;
    std::error_code ignored;
    while (input.remaining() != 0)
    {
        const uint8_t kind = input.byte() % 3;
        const fs::path path = below_Root(text_Of(input.take_Sized()));
        const std::string_view content = text_Of(input.take_Sized());
        if (path.empty())
        {
            continue;
        }
        fs::create_directories(path.parent_path(), ignored);
        if (kind == ENTRY_FOLDER)
        {
            fs::create_directories(path, ignored);
        }
        else if (kind == ENTRY_LINK)
        {
            links.emplace_back(path, std::string(content));
        }
        else if (!fs::is_directory(path, ignored))
        {
            std::ofstream(path, std::ios::binary) << content;
        }
    }
    for (const auto& [path, target] : links)
    {
        if (target.find('\0') == std::string::npos)
        {
            (void)symlink(target.c_str(), path.c_str());   // a name taken already stays what it is
        }
    }
}

bool linuxKernel = true;
std::string kernelRelease;

int fuzz_Uname(struct utsname* name)
{
    std::memset(name, 0, sizeof(*name));
    std::strcpy(name->sysname, linuxKernel ? "Linux" : "FreeBSD");
    std::strncpy(name->release, kernelRelease.c_str(), sizeof(name->release) - 1);
    std::strcpy(name->machine, "x86_64");
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::silence_Standard_Output();
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    linuxKernel = (flags & 0x02) != 0;
    const std::string_view release = text_Of(input.take_Sized());
    kernelRelease.assign(release.substr(0, std::min(release.find('\0'), release.size())));
    make_Root();
    if (scratch_Root().empty())
    {
        return 0;
    }
    lay_Out_Tree(input);

    static const tHostServices services = [] {
        tHostServices s = real_Host_Services();
        s.getUname = fuzz_Uname;
        return s;
    }();
    set_Host_Services(&services);
    set_Host_Root_Prefix(scratch_Root().string());

    const char* handle = (flags & 0x01) != 0 ? "/dev/sda" : "/dev/sg0";
    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);
    set_Device_Fields_From_Handle(handle, device.get());
    std::string generic;
    std::string block;
    (void)map_Device_Handle(handle, &generic, &block);   // only faults are of interest

    spartitionInfo partitions[4] = {};
    (void)get_Partition_Count("sda");
    (void)get_Partition_List("sda", partitions, 4);
    (void)set_Device_Partition_Info(device.get());

    OSVersionNumber version{};
    char name[OS_NAME_SIZE] = {};
    (void)get_Operating_System_Version_And_Name(&version, name);
    std::free(read_Linux_etc_File_For_OS_Info("os-release"));

    set_Host_Root_Prefix("");
    set_Host_Services(nullptr);
    remove_Root();
    return 0;
}
