/*
 * Routes the device layer's kernel calls through a table of function pointers, so that the real
 * system calls can be swapped for others at run time. The real routines put the host root prefix
 * in front of paths and pass the other arguments on; currentSeam points at the table in use, and
 * the shorthands read it anew on every call.
 */
#include "os_device_seam.h"

#include "host_seams.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
int real_Open_Node(const char* path, int flags)
{
    // O_CLOEXEC keeps device descriptors from passing into programs the process executes.
    return open(host_Path(path).c_str(), flags | O_CLOEXEC);
}

int real_Close_Node(int fileDescriptor)
{
    return close(fileDescriptor);
}

int real_Ioctl_Node(int fileDescriptor, unsigned long request, void* argument)
{
    return ioctl(fileDescriptor, request, argument);
}

int real_Fcntl_Node(int fileDescriptor, int command, int argument)
{
    return fcntl(fileDescriptor, command, argument);
}

int real_Unmount_Path(const char* target, int flags)
{
    return umount2(host_Path(target).c_str(), flags);
}

int real_Scan_Directory(const char* path, std::vector<std::string>* names)
{
    DIR* folder = opendir(host_Path(path).c_str());
    if (folder == nullptr)
    {
        return -1;
    }
    names->clear();
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    while (const dirent* entry = readdir(folder))
    {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        {
            names->emplace_back(entry->d_name);
        }
    }
    // closedir may change errno, so the readdir error is saved first.
    const int readError = errno;
    closedir(folder);
    if (readError != 0)
    {
        errno = readError;
        return -1;
    }
    return 0;
}

const tOsDeviceSeam realSeam = {real_Open_Node,  real_Close_Node,    real_Ioctl_Node,
                                real_Fcntl_Node, real_Unmount_Path, real_Scan_Directory};
const tOsDeviceSeam* currentSeam = &realSeam;
} // namespace

const tOsDeviceSeam& os_Device_Seam()
{
    return *currentSeam;
}

void set_Os_Device_Seam(const tOsDeviceSeam* seam)
{
    // Null selects realSeam, so the shorthands can dereference the pointer without a check.
    currentSeam = seam != nullptr ? seam : &realSeam;
}

const tOsDeviceSeam& real_Os_Device_Seam()
{
    return realSeam;
}

int os_Open_Node(const char* path, int flags)
{
    return currentSeam->openNode(path, flags);
}

int os_Close_Node(int fileDescriptor)
{
    return currentSeam->closeNode(fileDescriptor);
}

int os_Ioctl(int fileDescriptor, unsigned long request, void* argument)
{
    return currentSeam->ioctlNode(fileDescriptor, request, argument);
}
