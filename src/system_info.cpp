// TEMPORARY until the common utilities provide OS detection.
#include "orvik_system_info.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>

#include "host_seams.h"

bool is_Running_As_Root()
{
    // Either id is enough, so a process with an effective id of 0 counts as root even when an
    // ordinary user started it.
    return host_Services().getUid() == 0 || host_Services().getEuid() == 0;
}

void print_Build_Architecture_Name()
{
    std::printf("X86_64");
}

void print_System_Info_Block()
{
    std::printf("\tCompiled Architecture: X86_64");
    std::printf("\n\tDetected Endianness: Little Endian");
    std::printf("\n\tCompiler Used: GCC");
    std::printf("\n\tCompiler Version: %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
    std::printf("\n\tOperating System Type: Linux");
    std::printf("\n\tOperating System Version: x");
    std::printf("\n\tOperating System Name: %s", "y");
}

bool output_Folder_Exists(const char* path)
{
    struct stat info {};
    // The null test must stay first, since stat needs a path. stat follows symbolic links, so a
    // link to a directory counts, while a plain file does not.
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
