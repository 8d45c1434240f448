// The one place where the device layer meets the kernel: opening and closing
// device nodes, the ioctls (SG_IO, SG_GET_SCSI_ID, SG_GET_VERSION_NUM,
// SG_SCSI_RESET, the NVMe ioctls, BLKRRPART), descriptor flags, umount2 and
// directory scans. Nothing above this seam calls ioctl. The product uses the
// real system calls; tests install a simulated host.
//
// Every routine behaves like the system call it stands for: -1 with errno set
// on failure. Paths are host paths ("/dev/sg0", "/dev"); the real routines put
// the host root prefix (host_Path) in front of them.
#pragma once

#include <string>
#include <vector>

struct tOsDeviceSeam
{
    int (*openNode)(const char* path, int flags);
    int (*closeNode)(int fileDescriptor);
    int (*ioctlNode)(int fileDescriptor, unsigned long request, void* argument);
    int (*fcntlNode)(int fileDescriptor, int command, int argument);
    int (*unmountPath)(const char* target, int flags);
    // Entry names of a folder, without "." and "..", in no particular order.
    int (*scanDirectory)(const char* path, std::vector<std::string>* names);
};

// The routines in use; never null.
const tOsDeviceSeam& os_Device_Seam();

// Installs other routines (tests); null restores the real ones. The caller
// keeps the record alive while it is installed.
void set_Os_Device_Seam(const tOsDeviceSeam* seam);

// The real routines, for tests that replace only some of them.
const tOsDeviceSeam& real_Os_Device_Seam();

// Shorthands used by the device layer.
int os_Open_Node(const char* path, int flags);
int os_Close_Node(int fileDescriptor);
int os_Ioctl(int fileDescriptor, unsigned long request, void* argument);
