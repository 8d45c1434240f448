// The file calls libvostrel makes to read and replace a configuration file.
// The library uses the real calls; tests swap in their own to make a step
// fail (a folder the user may not write, a full disk, a failed fsync).
// Each call answers like the system call it stands for: -1 and errno on
// failure.
#pragma once

#include <sys/types.h>

struct vostrelFileOps
{
    int (*openRead)(const char* path);                  // open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)
    int (*makeTemp)(char* pathTemplate);                // mkostemp(pathTemplate, O_CLOEXEC)
    ssize_t (*write)(int fd, const void* data, size_t length);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
};

// Calls in use; never null.
const vostrelFileOps& vostrel_File_Ops();

// Replaces the calls (tests); null restores the real ones.
void vostrel_Set_File_Ops(const vostrelFileOps* ops);

// The real calls, for tests that replace only some of them.
const vostrelFileOps& vostrel_Real_File_Ops();
